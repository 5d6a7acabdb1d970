#include "office/formula.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace varnoth::office {
namespace {

TEST(Formula, AreaTableFormulasComputeAsTheSpreadsheetDoes) {
  // A1 2, A2 3.5, A3 a text, A4 empty, B1 TRUE, B2 #N/A, C1 a numeric text.
  const std::map<std::pair<int, int>, CellValue> cells = {
      {{1, 1}, CellValue::Number(2)},      {{2, 1}, CellValue::Number(3.5)},
      {{3, 1}, CellValue::Text("地类")},   {{1, 2}, CellValue::Boolean(true)},
      {{2, 2}, CellValue::Error("#N/A")},  {{1, 3}, CellValue::Text("10")},
      {{5, 4}, CellValue::Number(666.67)},
  };
  const CellLookup lookup = [&](int r, int c) {
    auto it = cells.find({r, c});
    return it == cells.end() ? CellValue{} : it->second;
  };
  struct Case {
    const char *formula;
    std::optional<CellValue> want;
  };
  const auto N = CellValue::Number;
  const auto E = CellValue::Error;
  const Case cases[] = {
      {"1+2*3", N(7)},
      {"(1+2)*3", N(9)},
      {"-A1+10/4", N(0.5)},
      {"--A1", N(2)},
      {"A1*A4", N(0)},         // an empty cell is 0
      {"$A$1+A$2+$A2", N(9)},  // absolute references
      {"SUM(A1:A4)", N(5.5)},  // texts in a range are left out
      {"SUM(A1:A4, 1, A1*2)", N(10.5)},
      {"sum(A1,B1)", N(2)},  // a boolean cell is left out of SUM
      {"SUM()", N(0)},
      {"B1+1", N(2)},                     // TRUE counts 1 in arithmetic
      {"C1*2", N(20)},                    // a numeric text counts
      {"D5*0.0015", N(666.67 * 0.0015)},  // 亩 from square metres
      {"ROUND(D5*0.0015,2)", N(1)},
      {"ROUND(2.675,2)", N(2.68)},  // the shown decimal decides a half
      {"ROUND(-2.5,0)", N(-3)},     // halves away from zero
      {"ROUND(1234.5,-2)", N(1200)},
      {"A1/0", E("#DIV/0!")},
      {"A3+1", E("#VALUE!")},
      {"SUM(A1:B2)", E("#N/A")},  // an error in the range
      {"B2*0", E("#N/A")},
      {"AVERAGE(A1:A2)", std::nullopt},  // functions not computed here
      {"A1:A2", std::nullopt},
      {"Sheet2!A1", std::nullopt},
      {"A1^2", std::nullopt},
      {"(1+2", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.formula);
    const std::optional<CellValue> got = EvaluateFormula(c.formula, lookup);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_EQ(got->kind, c.want->kind);
    EXPECT_DOUBLE_EQ(got->number, c.want->number);
    EXPECT_EQ(got->text, c.want->text);
  }
}

TEST(Formula, SheetCellsWithoutResultsComputeThroughOtherFormulas) {
  Application app;
  Worksheet *s = app.AddWorkbook()->ActiveSheet();
  auto formula = [&](const char *at, const char *text) {
    const CellRef r = *ParseCellRef(at);
    s->cellMap()[r].formula = text;
  };
  s->GetRange("B2").SetValue(CellValue::Number(1000));
  s->GetRange("B3").SetValue(CellValue::Number(333.33));
  formula("C2", "B2*0.0015");
  formula("C3", "B3*0.0015");
  formula("C4", "SUM(C2:C3)");  // the 合计 row over the 亩 column
  formula("D1", "D2+1");        // a cycle
  formula("D2", "D1+1");
  formula("E1", "VLOOKUP(1,B2:B3,1)");
  EXPECT_DOUBLE_EQ(ShownValue(*s, 4, 3)->number, 1.999995);
  EXPECT_EQ(s->GetRange("C4").Text(), "1.999995");
  EXPECT_FALSE(ShownValue(*s, 1, 4).has_value());
  EXPECT_FALSE(ShownValue(*s, 1, 5).has_value());
  EXPECT_EQ(ShownValue(*s, 9, 9), CellValue{});
}

}  // namespace
}  // namespace varnoth::office
