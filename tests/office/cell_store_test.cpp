#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "office/workbook.h"

namespace varnoth::office {
namespace {

// Writes in any order (rows and columns before, between and after the ones
// held) read back as a plain map of cells holds them.
TEST(CellStore, HoldsWhatAMapOfCellsHolds) {
  CellStore store;
  std::map<CellRef, Cell> model;
  std::mt19937 rng(7);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  const CellValue values[] = {
      CellValue{},
      CellValue::Number(-0.5),
      CellValue::Number(1e300),
      CellValue::Text(""),
      CellValue::Text("地类 0101"),
      CellValue::Text("一段很长的说明文字，长过短串"),
      CellValue::Boolean(true),
      CellValue::Boolean(false),
      CellValue::Error("#N/A"),
  };
  for (int i = 0; i < 4000; ++i) {
    const int row = 1 + pick(60) * (pick(4) == 0 ? 17000 : 1), col = 1 + pick(40) * 400;
    Cell &want = model[{row, col}];
    switch (pick(4)) {
      case 0:
        want.value = values[pick(std::size(values))];
        store.setValue(row, col, want.value);
        break;
      case 1:
        want.style = pick(300);
        store.setStyle(row, col, want.style);
        break;
      case 2:
        // A formula, none, or the empty one of a shared formula's member.
        want.formula = std::vector<std::string>{"SUM(A1:A" + std::to_string(row) + ")", "",
                                                " "}[size_t(pick(3))];
        store[{row, col}].formula = want.formula;
        break;
      default:
        want.value = values[pick(std::size(values))];
        store[{row, col}].value = want.value;
        break;
    }
  }
  ASSERT_EQ(store.size(), model.size());
  Area span{kMaxRows, kMaxCols, 1, 1};
  for (const auto &[ref, want] : model) {
    const std::optional<Cell> got = store.get(ref.row, ref.col);
    ASSERT_TRUE(got) << CellName(ref.row, ref.col);
    EXPECT_EQ(got->value, want.value) << CellName(ref.row, ref.col);
    EXPECT_EQ(got->style, want.style) << CellName(ref.row, ref.col);
    EXPECT_EQ(got->formula, want.formula) << CellName(ref.row, ref.col);
    EXPECT_EQ(store.hasFormula(ref.row, ref.col), !want.formula.empty());
    span = {std::min(span.row1, ref.row), std::min(span.col1, ref.col),
            std::max(span.row2, ref.row), std::max(span.col2, ref.col)};
  }
  EXPECT_EQ(store.bounds(), span);
  EXPECT_FALSE(store.get(2, 2)) << "a cell never written is not held";
  EXPECT_EQ(store.style(2, 2), 0);

  // Row by row, each row in column order, as the map orders them.
  auto next = model.begin();
  store.forEach([&](const CellRef &ref, const Cell &c) {
    ASSERT_NE(next, model.end());
    EXPECT_EQ(ref, next->first);
    EXPECT_EQ(c.value, next->second.value);
    ++next;
  });
  EXPECT_EQ(next, model.end());
  store.shrinkToFit();
  EXPECT_EQ(store.get(model.rbegin()->first.row, model.rbegin()->first.col)->value,
            model.rbegin()->second.value);
}

// A cell written over and over with new texts: the texts of the other cells
// stay as they were.
TEST(CellStore, TextsWrittenOverLeaveTheOthersAsTheyWere) {
  CellStore store;
  store.setValue(1, 1, CellValue::Text("面积"));
  store.setValue(3, 2, CellValue::Error("#REF!"));
  for (int i = 0; i < 20000; ++i) store.setValue(2, 1, CellValue::Text("第" + std::to_string(i)));
  store.setValue(4, 1, CellValue::Text("面积"));
  EXPECT_EQ(store.get(1, 1)->value, CellValue::Text("面积"));
  EXPECT_EQ(store.get(2, 1)->value, CellValue::Text("第19999"));
  EXPECT_EQ(store.get(3, 2)->value, CellValue::Error("#REF!"));
  EXPECT_EQ(store.get(4, 1)->value, CellValue::Text("面积"));
}

// Formulas written over and over, and cleared: the formulas of the other
// cells stay as they were, whatever becomes of the texts let go.
TEST(CellStore, FormulasWrittenOverLeaveTheOthersAsTheyWere) {
  CellStore store;
  store[{1, 1}].formula = "SUM(B1:B9)";
  store[{1, 3}].formula = " ";
  store[{5, 2}].formula = "平潭!A1";
  for (int i = 0; i < 200000; ++i) {
    store[{2, 1}].formula = std::string("A").append(std::to_string(i)).append("*2+站3!B7");
    store[{3, 1 + i % 50}].formula = i % 3 ? "" : "C1";
  }
  store[{2, 2}].formula = " ";
  store.setFormula(1, 3, "");
  EXPECT_EQ(store.formula(1, 1), "SUM(B1:B9)");
  EXPECT_EQ(store.formula(2, 1), "A199999*2+站3!B7");
  EXPECT_EQ(store.formula(2, 2), " ");
  EXPECT_EQ(store.formula(5, 2), "平潭!A1");
  EXPECT_FALSE(store.hasFormula(1, 3));
  EXPECT_EQ(store.formula(3, 1 + 199998 % 50), "C1");
  EXPECT_FALSE(store.hasFormula(3, 1 + 199999 % 50));
  store.shrinkToFit();
  EXPECT_EQ(store.get(5, 2)->formula, "平潭!A1");
}

}  // namespace
}  // namespace varnoth::office
