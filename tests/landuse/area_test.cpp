/*
 * Checks the text and arithmetic behind the area commands. It covers report strings in square
 * metres with mu and hectare conversions, the per-class area table with islands moving their area,
 * and the downward search for a code row in a column. It also covers the sorted area records with
 * their near-equal pairs and zoom windows, and the lines and texts of a drawn table. Every check
 * is a plain function call on numbers or strings, so each case can be traced by hand.
 * LandClassTotals feeds both ClassTableTotal and the local Rows helper, which turns a table into
 * code-to-hectare text for comparison.
 */
#include "landuse/area.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace varnoth::landuse {
namespace {

TEST(AreaReports, TextsOfTheMeasurementAndTotalCommands) {
  // Mu are square metres over 666.67 (1000 m² gives 1.500 in MuText below), so 250.5 m² reports as
  // 0.376 mu. The arguments are the entity count, the invalid count and the area, in that order.
  EXPECT_EQ(MeasureReport(3, 1, 250.5),
            "\r\n共获取实体数: 3 个 : 其中无效实体: 1\r\n\r\n面积:250.50平方米(合0.376亩)");
  EXPECT_EQ(MeasureReport(0, 0, 0),
            "\r\n共获取实体数: 0 个 : 其中无效实体: 0\r\n\r\n面积:0.00平方米(合0.000亩)");
  // The flag only picks the separator after the index: false gives a colon, true a full stop. Both
  // print mu to two places, 123.45 / 666.67 ≈ 0.19.
  EXPECT_EQ(FormulaAreaLine(1, 123.45, false), " 1:面积:123.45平方米(合0.19亩)");
  EXPECT_EQ(FormulaAreaLine(11, 123.45, true), " 11.面积:123.45平方米(合0.19亩)");
  EXPECT_EQ(FormulaTotalLine(250), " 总面积:250.00平方米(合0.38亩)");
  // The area takes up to four decimals with trailing zeros dropped, so 123.45f stays 123.45,
  // 123.456789f becomes 123.4568, and zero prints as a bare 0. Mu keep three places.
  EXPECT_EQ(ColourTotalText(123.45f), "面积总计：123.45(0.185亩)");
  EXPECT_EQ(ColourTotalText(123.456789f), "面积总计：123.4568(0.185亩)");
  EXPECT_EQ(ColourTotalText(0), "面积总计：0(0.000亩)");
  EXPECT_EQ(DifferenceText(3), "差别:3平方米");
  EXPECT_EQ(ReconcileEndText(0), "没有发现面积有错误！");
  EXPECT_EQ(ReconcileEndText(3), "共发现:3个。红色线为面积不相符!");
  EXPECT_EQ(AreaNoteText(200), "0.300(亩)");
  // Hectares are square metres over 10 000, printed to four places with the sign kept: 11500 gives
  // 1.1500 and -200 gives -0.0200.
  EXPECT_EQ(HectaresText(11500), "1.1500");
  EXPECT_EQ(HectaresText(-200), "-0.0200");
  EXPECT_EQ(MuText(1000), "1.500");
  // Strictly more than the tolerance; negative tolerances mark every polygon.
  EXPECT_FALSE(AreasDisagree(103, 100, 3));
  EXPECT_TRUE(AreasDisagree(103, 100, 2));
  EXPECT_TRUE(AreasDisagree(100, 100, -1));
  // AreaMatches holds while the two areas differ by less than 10. Differences of 9.5 and 9.9 pass,
  // and an exact 10 either way fails.
  EXPECT_TRUE(AreaMatches(490.5, 500));
  EXPECT_TRUE(AreaMatches(509.9, 500));
  EXPECT_FALSE(AreaMatches(510, 500));
  EXPECT_FALSE(AreaMatches(490, 500));
}

// Entries of zero area are left out, so tables that differ only by empty classes compare equal. A
// repeated code keeps the text of its last entry.
std::map<std::string, std::string> Rows(const std::vector<ClassEntry> &t) {
  std::map<std::string, std::string> m;
  for (const ClassEntry &e : t)
    if (e.area != 0) m[e.code] = HectaresText(e.area);
  return m;
}

TEST(LandClassTotals, ClassesIslandsAndCodes) {
  struct Case {
    const char *name;
    std::vector<std::string> layers;
    std::vector<ClassPolygon> polygons;
    std::map<std::string, std::string> expected;
    float total;
  };
  // In the first case the island 012 inside 011 moves its 500 m². 011 drops from 12000 to 11500
  // (1.1500 ha) and 012 rises from 3000 to 3500, while the total stays 15000. An island whose
  // enclosing code has no entry only adds, as in the 777 case.
  const Case cases[] = {
      {"islands move their area",
       {"0", "地类_011", "地类_012", "宗地岛_012_011"},
       {{"地类_011", 12000}, {"地类_012", 3000}, {"宗地岛_012_011", 500}},
       {{"011", "1.1500"}, {"012", "0.3500"}},
       15000},
      {"one layer", {"地类_0101"}, {{"地类_0101", 25000}}, {{"0101", "2.5000"}}, 25000},
      {"nine characters",
       {"地类_123456789"},
       {{"地类_123456789", 10000}},
       {{"12345678", "1.0000"}},
       10000},
      {"codes agree in eight characters: one entry, each polygon once",
       {"地类_12345678A", "地类_12345678B"},
       {{"地类_12345678A", 10000}, {"地类_12345678B", 20000}},
       {{"12345678", "3.0000"}},
       30000},
      {"case ignored", {"地类_a1"}, {{"地类_a1", 10000}}, {{"A1", "1.0000"}}, 10000},
      {"island class without a layer",
       {"地类_011", "宗地岛_099_011"},
       {{"地类_011", 10000}, {"宗地岛_099_011", 2000}},
       {{"011", "0.8000"}, {"099", "0.2000"}},
       10000},
      {"enclosing class not listed",
       {"宗地岛_099_777"},
       {{"宗地岛_099_777", 2000}},
       {{"099", "0.2000"}},
       2000},
      {"island layer without field 2 only adds",
       {"地类_011", "宗地岛_099"},
       {{"地类_011", 10000}, {"宗地岛_099", 2000}},
       {{"011", "1.0000"}, {"099", "0.2000"}},
       12000},
      {"empty island field",
       {"地类_011", "宗地岛__011"},
       {{"宗地岛__011", 500}},
       {{"", "0.0500"}, {"011", "-0.0500"}},
       0},
      {"empty enclosing field: the first free entry loses the area",
       {"地类_011", "宗地岛_011_"},
       {{"宗地岛_011_", 500}},
       {{"", "-0.0500"}, {"011", "0.0500"}},
       0},
      {"negative class",
       {"地类_011", "宗地岛_012_011"},
       {{"地类_011", 100}, {"宗地岛_012_011", 300}},
       {{"011", "-0.0200"}, {"012", "0.0300"}},
       100},
      {"other convention", {"地类_011"}, {{"DL_011", 1000}}, {{"011", "0.1000"}}, 1000},
      {"short names", {"地类_011", "AB"}, {{"AB", 1000}}, {}, 0},
      {"short names and the bare prefix", {"地类_"}, {{"AB", 1000}}, {{"", "0.1000"}}, 1000},
      {"no polygons", {"地类_011"}, {}, {}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Areas accumulate in single precision, each addition rounded once. 16777216 + 1.00000001 is
    // added first and then rounded, giving 16777218.0f. Rounding 1.00000001 to 1.0f first would
    // tie back to 16777216.
    const std::vector<ClassEntry> t = LandClassTotals(c.layers, c.polygons);
    EXPECT_EQ(Rows(t), c.expected);
    // ClassTableTotal adds every entry, negative ones included, so island area moved between
    // classes cancels out of the total.
    EXPECT_FLOAT_EQ(ClassTableTotal(t), c.total);
  }
  // Order: class layers in layer order, then island classes.
  const auto t = LandClassTotals({"宗地岛_099_011", "地类_012", "地类_011"}, {});
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].code, "012");
  EXPECT_EQ(t[1].code, "011");
  EXPECT_EQ(t[2].code, "099");
  // An empty island class is the first free entry, after every island class.
  const auto free =
      LandClassTotals({"宗地岛__011", "宗地岛_099_011", "地类_011"}, {{"宗地岛__011", 500}});
  ASSERT_EQ(free.size(), 3u);
  EXPECT_EQ(free[1].code, "099");
  EXPECT_EQ(free[2].code, "");
  EXPECT_EQ(free[2].area, 500.0f);
  // Each addition of a polygon's area is rounded to single precision once.
  EXPECT_EQ(
      LandClassTotals({"地类_011"}, {{"地类_011", 16777216}, {"地类_011", 1.00000001}})[0].area,
      16777218.0f);
  // More island classes than the old table had room for: each keeps its area.
  std::vector<std::string> layers{"地类_001"};
  // Twenty-five island classes under 001, each 100 m², plus 001 itself at -2500, give 26 nonzero
  // rows.
  std::vector<ClassPolygon> polygons;
  for (int i = 0; i < 25; ++i) {
    layers.push_back("宗地岛_I" + std::to_string(i) + "_001");
    polygons.push_back({layers.back(), 100});
  }
  EXPECT_EQ(Rows(LandClassTotals(layers, polygons)).size(), 26u);
}

TEST(AreaTable, CodeRowSearch) {
  // Rows absent from the map read as empty text. The nullopt at row 20 is a cell holding an error
  // value.
  std::map<int, std::optional<std::string>> columnC{{2, "011"}, {10, " a1 "},       {12, "a1"},
                                                    {15, "11"}, {20, std::nullopt}, {200, "999"}};
  auto text = [&](int row) -> std::optional<std::string> {
    auto it = columnC.find(row);
    return it == columnC.end() ? std::optional<std::string>("") : it->second;
  };
  // The search runs downward from the given row, trims each cell and ignores case. From row 3 the
  // first hit for A1 is row 10's " a1 ", and from row 11 it is row 12. The start row itself
  // counts, as row 200 shows.
  EXPECT_EQ(FindCodeRow(3, "A1", text), 10);
  EXPECT_EQ(FindCodeRow(11, "A1", text), 12);
  EXPECT_EQ(FindCodeRow(3, "011", text), std::nullopt);  // above the active row
  EXPECT_EQ(FindCodeRow(1, "011", text), 2);
  EXPECT_EQ(FindCodeRow(200, "999", text), 200);
  EXPECT_EQ(FindCodeRow(201, "999", text), std::nullopt);
  EXPECT_EQ(FindCodeRow(1, "#N/A", text), std::nullopt);  // an error value matches nothing
}

TEST(AreaCheck, RecordsSortAndMarks) {
  // The area goes into a left-aligned eight-character field with at most two decimals, so 100.004
  // prints as 100. The four box values are rounded to whole numbers, so 20.6 becomes 21. An area
  // too wide for the field switches to scientific notation.
  EXPECT_EQ(AreaRecord(100.004, 10.4, 20.6, 30, 40), "100     , 10, 21, 30, 40");
  EXPECT_EQ(AreaRecord(123.4, 0, 0, 1, 1), "123.4   , 0, 0, 1, 1");
  EXPECT_EQ(AreaRecord(123456789.5, 0, 0, 1, 1), "1.234568E+08, 0, 0, 1, 1");

  // Two of 101.5 and 100 within 2: both listed with the separator; mark only
  // for the equal minx.
  auto two = AnalyseAreas({AreaRecord(100, 5, 6, 7, 8), AreaRecord(101.5, 5, 9, 7, 8)}, 2);
  // Records come back sorted by area from largest down, so 101.5 leads.
  ASSERT_EQ(two.all.size(), 2u);
  EXPECT_EQ(two.all[0], "101.5   , 5, 9, 7, 8,*");
  EXPECT_EQ(two.similar, (std::vector<std::string>{"101.5   , 5, 9, 7, 8,*", "100     , 5, 6, 7, 8",
                                                   std::string(kPairSeparator)}));
  // Equal areas: " ,*" then one ",*" per equal minx and miny.
  auto equal = AnalyseAreas({AreaRecord(50, 1, 2, 3, 4), AreaRecord(50, 1, 2, 5, 6)}, 1);
  EXPECT_EQ(equal.all[0], "50      , 1, 2, 3, 4 ,*,*,*");
  // Only neighbours are compared; the middle record appears twice in List2.
  auto chain = AnalyseAreas(
      {AreaRecord(100, 0, 0, 1, 1), AreaRecord(102, 3, 3, 4, 4), AreaRecord(101, 5, 5, 6, 6)}, 3);
  // Sorted, the records run 102, 101, 100. Each neighbour pair lies within 3 and adds two records
  // and a separator, six lines in all. 102 and 100, also within 3 of each other, are never
  // compared.
  ASSERT_EQ(chain.similar.size(), 6u);
  EXPECT_EQ(chain.similar[0].substr(0, 3), "102");
  EXPECT_EQ(chain.similar[1].substr(0, 3), "101");
  EXPECT_EQ(chain.similar[3].substr(0, 3), "101");
  EXPECT_EQ(chain.similar[4].substr(0, 3), "100");
  // Tolerance 0 or text without a number: no pairs, the list still sorted.
  for (const char *t : {"0", "", "abc"}) {
    auto none =
        AnalyseAreas({AreaRecord(1, 0, 0, 1, 1), AreaRecord(2, 0, 0, 1, 1)}, ToleranceOf(t));
    EXPECT_TRUE(none.similar.empty());
    EXPECT_EQ(none.all[0].substr(0, 1), "2");
  }
  // Only the leading number is read, so a unit written after it is ignored.
  EXPECT_DOUBLE_EQ(ToleranceOf("2.5米"), 2.5);
  auto one = AnalyseAreas({AreaRecord(9, 0, 0, 1, 1)}, 2);
  EXPECT_EQ(one.all.size(), 1u);
  EXPECT_TRUE(one.similar.empty());

  // Record values 10, 20, 30, 40 open to a window from (-40, -10) to (60, 70). A marked line read
  // with the flag set gives a different left edge, and the separator gives no window at all.
  auto z1 = ZoomOfLine("100     , 10, 20, 30, 40", false);
  ASSERT_TRUE(z1);
  EXPECT_DOUBLE_EQ(z1->x1, -40);
  EXPECT_DOUBLE_EQ(z1->y1, -10);
  EXPECT_DOUBLE_EQ(z1->x2, 60);
  EXPECT_DOUBLE_EQ(z1->y2, 70);
  auto z2 = ZoomOfLine("100     , 10, 20, 30, 40 ,*", true);
  ASSERT_TRUE(z2);
  EXPECT_DOUBLE_EQ(z2->x1, -10);
  EXPECT_FALSE(ZoomOfLine(kPairSeparator, true));
  // The leader comes back as flat xyz triples: three vertices, starting at the first given point.
  EXPECT_EQ(LeaderVertices(0, 0, 10, 10, 20, 15),
            (std::vector<double>{0, 0, 0, 9, 9, 0, 21, 9, 0}));
}

TEST(TableDrawing, TwoByTwoCells) {
  // A1:B2, columns 48 pt, rows 13.5 pt, every edge continuous.
  auto cell = [](int r, int c, const char *text, int align) {
    TableCell t;
    t.left = (c - 1) * 48, t.top = (r - 1) * 13.5, t.width = 48, t.height = 13.5;
    t.text = text, t.alignment = align, t.fontSize = 11;
    t.edgeLeft = t.edgeTop = t.edgeBottom = t.edgeRight = 1;
    return t;
  };
  std::vector<TableCell> cells{cell(1, 1, "地类", 1), cell(1, 2, "1.15", 1),
                               cell(2, 1, "  ", -4108), cell(2, 2, "中", -4108)};
  cells[3].edgeTop = -4115;  // dashed: no line
  const double h = 13.5;     // top of the last row less the top of the first
  // The last two arguments are the cells of the last row and of the last column, and only these
  // add bottom and right edges. Text y is h less the cell top less half its height, so row 1
  // centres at 6.75 and row 2 at -6.75.
  TableDrawing d = DrawTable(h, cells, {cells[2], cells[3]}, {cells[1], cells[3]});
  // 4 tops less the dashed one, 4 lefts, 2 bottoms, 2 rights.
  EXPECT_EQ(d.lines.size(), 11u);
  // The blank cell A2 draws no text, which leaves three texts.
  ASSERT_EQ(d.texts.size(), 3u);
  EXPECT_EQ(d.texts[0].alignment, 9);  // a word: left
  EXPECT_DOUBLE_EQ(d.texts[0].x, 2);
  EXPECT_DOUBLE_EQ(d.texts[0].y, 13.5 - 6.75);
  EXPECT_EQ(d.texts[1].alignment, 11);  // a number: right
  // Left-aligned text sits 2 in from the cell's left edge, and right-aligned text sits 2 in from
  // its right edge at 96.
  EXPECT_DOUBLE_EQ(d.texts[1].x, 96 - 2);
  EXPECT_EQ(d.texts[2].alignment, 10);
  // The text of the -4108 cell sits at 72, midway across 48 to 96.
  EXPECT_DOUBLE_EQ(d.texts[2].x, 72);
  EXPECT_DOUBLE_EQ(d.texts[2].y, -6.75);
  // The single cell A1: H = 0.
  TableDrawing one = DrawTable(0, {cells[0]}, {cells[0]}, {cells[0]});
  ASSERT_EQ(one.lines.size(), 4u);
  EXPECT_DOUBLE_EQ(one.lines[0].x2, 48);
  EXPECT_DOUBLE_EQ(one.lines[1].y2, -13.5);
}

}  // namespace
}  // namespace varnoth::landuse
