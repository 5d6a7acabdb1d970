#include "traverse/hello_files.h"

#include <gtest/gtest.h>

#include "common/vberror.h"

namespace varnoth::traverse {
namespace {

TEST(HelloCoordinates, NumbersAfterTheEqualsSignsPastBlanks) {
  struct Case {
    const char *line;
    bool ok;
    const char *x, *y;
  };
  const Case cases[] = {
      {"  X = 253.456    Y =  438.123  ", true, "253.456", "438.123"},
      // No blank after either "=": no digit is lost.
      {"X=253.456 Y= 438.123", true, "253.456", "438.123"},
      {"X =3512345.678 Y =498765.432", true, "3512345.678", "498765.432"},
      {"X 253.456 Y 438.123", false, "", ""},
      {"X = 253.456", false, "", ""},
      {"X = 253.456 Y 438.123", false, "", ""},
  };
  for (const Case &c : cases) {
    std::string x, y;
    EXPECT_EQ(HelloCoordinates(c.line, &x, &y), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(x, c.x) << c.line;
    EXPECT_EQ(y, c.y) << c.line;
  }
}

std::vector<std::string> Plane(int points) {
  std::vector<std::string> lines = {"        导 线 平 差 计 算"};
  for (int i = 2; i <= 9; ++i) lines.push_back("");
  lines.push_back("   K1                  K2                ");
  lines.push_back("   X= 3000.100         DX= 3100.200      ");
  lines.push_back("   Y= 500.300          DY= 600.400       ");
  lines.push_back("平  差  成  果");
  lines.push_back("  K2");
  lines.push_back("  X = 3100.2    Y = 600.4");
  for (int i = 1; i <= points; ++i) {
    lines.push_back("  T" + std::to_string(i));
    lines.push_back("  边长 100.000");
    lines.push_back("  X = " + std::to_string(3100 + i) + ".5  Y=" + std::to_string(600 + i) +
                    ".25");
  }
  lines.push_back("");
  return lines;
}

TEST(HelloTable, RowsAndScriptOfAnyNumberOfPoints) {
  std::vector<std::string> heights = {"K2       12.3456", "T1       20.000", "T1       21.004"};
  for (int i = 2; i <= 25; ++i)
    heights.push_back(std::string("T").append(std::to_string(i)).append("      30.5"));
  HelloTableOptions o;
  HelloTable t = MakeHelloTable(Plane(25), heights, o);
  ASSERT_TRUE(t.ok()) << t.message;
  ASSERT_EQ(t.rows.size(), 26u);
  EXPECT_EQ(t.rows[0], "K2        3100.200     600.400     12.35");
  // The last height line of a name wins.
  EXPECT_EQ(t.rows[1], "T1        3101.500     601.250     21.00");
  // The script: all 25 points, then their texts.
  ASSERT_EQ(t.script.size(), 1u + 25 + 1 + 25 * 5);
  EXPECT_EQ(t.script[0], "pline");
  EXPECT_EQ(t.script[1], "601.25,3101.5");
  EXPECT_EQ(t.script[26], "");
  EXPECT_EQ(std::vector<std::string>(t.script.begin() + 27, t.script.begin() + 32),
            (std::vector<std::string>{"TEXt", "601.25,3101.5", "10", "0", "T1        "}));
  // Header and orientation rows.
  o.header = o.orientation = true;
  t = MakeHelloTable(Plane(1), heights, o);
  ASSERT_TRUE(t.ok()) << t.message;
  ASSERT_EQ(t.rows.size(), 5u);
  EXPECT_EQ(t.rows[0], kHelloTableHeader);
  EXPECT_EQ(t.rows[1], "K1    3000.100    500.300           (定向点)");
  EXPECT_EQ(t.rows[4], "K2    3100.200     600.400      (定向点)");
  // The first Y takes L12 / 2 - p characters, that count rounded: 21 / 2 - 3
  // gives 8 (7.5 to the even neighbour), the blank after "=" and seven digits.
  std::vector<std::string> plane = Plane(1);
  plane[11] = "Y = 12345678DY= 600.4";
  t = MakeHelloTable(plane, heights, o);
  ASSERT_TRUE(t.ok()) << t.message;
  EXPECT_EQ(t.rows[1], "K1    3000.100    1234567 (定向点)");
  EXPECT_EQ(t.rows[4], "K2    3100.200     600      (定向点)");
}

TEST(HelloTable, OrientationRowsKeepTheirBytes) {
  // The first Y is taken by its count, blanks and all; the second X is the
  // rest of its line after "= ", or after a bare "=" without losing a digit.
  struct Case {
    const char *line11, *line12, *first, *second;
  };
  const Case cases[] = {
      {"   X= 3200.000         DX= 3300.000      ", "Y= 500.000      DY= 600.000    ",
       "K1    3200.000    500.000       (定向点)", "K2    3300.000     600.000      (定向点)"},
      {"X= 3200.000 DX=  3300.000", "Y= 500.000      DY= 600.000    ",
       "K1    3200.000    500.000       (定向点)", "K2     3300.000     600.000      (定向点)"},
      {"X= 3200.000 DX=3300.000", "Y= 500.000      DY= 600.000    ",
       "K1    3200.000    500.000       (定向点)", "K2    3300.000     600.000      (定向点)"},
  };
  HelloTableOptions o;
  o.orientation = true;
  for (const Case &c : cases) {
    std::vector<std::string> plane = Plane(1);
    plane[10] = c.line11;
    plane[11] = c.line12;
    const HelloTable t = MakeHelloTable(plane, {"K2       1.0", "T1       2.0"}, o);
    ASSERT_TRUE(t.ok()) << t.message;
    EXPECT_EQ(t.rows.front(), c.first) << c.line11;
    EXPECT_EQ(t.rows.back(), c.second) << c.line11;
  }
}

TEST(HelloTable, NamesAndFailures) {
  EXPECT_EQ(HelloPointRow("ABCDEFGHIJKL", "1", "2", "", 3, 2), "ABCDEFGHIJKL1.000     2.000     ");
  EXPECT_EQ(HelloTablePath("D:\\导线\\A12.OUT"), "D:\\导线\\A12.XYH");
  EXPECT_EQ(HelloTablePath("/w/a.b/A12"), "/w/a.b/A12.XYH");
  const std::vector<std::string> heights = {"K2       12.3456"};
  // The first point may miss its height; a later one may not.
  HelloTable t = MakeHelloTable(Plane(1), {"T1      1.0"}, {});
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t.rows[0], "K2        3100.200     600.400     ");
  t = MakeHelloTable(Plane(1), heights, {});
  EXPECT_EQ(t.message, "系统检测到该文件不是正确的高程数据文件，请核准！！");
  EXPECT_EQ(t.title, "重要提示");
  t = MakeHelloTable({"a", "b"}, heights, {});
  EXPECT_EQ(t.message, "系统检测到该文件不是正确的导线文件，请核准！！");
  std::vector<std::string> cut = Plane(2);
  cut.pop_back();
  cut.pop_back();  // ends inside a record
  t = MakeHelloTable(cut, {"T1      1.0", "T2      2.0"}, {});
  EXPECT_EQ(t.message, "错误的文件或文件名！");
  EXPECT_TRUE(t.critical);
  EXPECT_TRUE(t.rows.empty());
}

}  // namespace
}  // namespace varnoth::traverse

namespace varnoth::traverse {
namespace {

// A block: header, then 8 lines (line 2: P and Q, line 8: R and S).
std::vector<std::string> Block(const std::string &header, const std::string &l2,
                               const std::string &l8) {
  return {header, "x", l2, "x", "x", "x", "x", "x", l8};
}

TEST(HelloHeightInput, RecordsCountAndClosingLine) {
  std::vector<std::string> lines = {"标题"};
  for (auto &l : Block("  A1------ B2    >D9  ", "   12.345    0.523", "  0.5      -0.5  "))
    lines.push_back(l);
  lines.push_back("中间行");
  HelloHeightInput h = MakeHelloHeightInput(lines, " 10.5 ", "");
  ASSERT_TRUE(h.error.empty()) << h.error;
  EXPECT_EQ(h.lines,
            (std::vector<std::string>{"A", "3,A1,.5,12.345,B2,-.5,.523", "D9,10.5,", "B"}));
  EXPECT_EQ(h.scratch,
            (std::vector<std::string>{"A", "A1,.5,12.345,B2,-.5,.523", "D9,10.5,", "B"}));
  // A closing last block: twice the blocks, and the two heights only.
  for (auto &l : Block("B2-0   0   >K9", "1.000     2.000", "1.25             2.5"))
    lines.push_back(l);
  h = MakeHelloHeightInput(lines, "1", "2");
  ASSERT_TRUE(h.error.empty()) << h.error;
  EXPECT_EQ(h.lines, (std::vector<std::string>{"A", "4,A1,.5,12.345,B2,-.5,.523", "B2,1.25,1,K9",
                                               "1,2", "B"}));
  // Without the known heights: one comma closes it (two after a normal last block).
  EXPECT_EQ(MakeHelloHeightInput(lines, "", "").lines.at(3), ",");
  // Other layouts.
  EXPECT_EQ(MakeHelloHeightInput({"no blocks"}, "", "").error, "数据结构不对或其它。");
  lines.pop_back();  // ends inside a block
  h = MakeHelloHeightInput(lines, "", "");
  EXPECT_EQ(h.error, "数据结构不对或其它。");
  // The scratch copy keeps the records read before the failure.
  EXPECT_EQ(h.scratch, (std::vector<std::string>{"A", "A1,.5,12.345,B2,-.5,.523"}));
  EXPECT_EQ(MakeHelloHeightInput(Block("A1-B2  ---->  B2", "abc 1", "1 2"), "", "").error,
            "数据结构不对或其它。");
  EXPECT_EQ(HelloHeightInputPath("D:\\高差\\A12H.ou"), "D:\\高差\\A12H.IN");
  EXPECT_EQ(HelloHeightInputPath("/w/高差/A12.ou"), "/w/高差/A1H.IN");
  EXPECT_EQ(HelloHeightInputPath("/w/.ou"), "");
}

TEST(HelloRename, NamesOfTheKnownPointsWithTheSameX) {
  std::vector<std::string> plane = {"  导 线 平 差 计 算 "};
  for (int i = 2; i <= 9; ++i) plane.push_back("line " + std::to_string(i) + "  ");
  plane.push_back("   K1                  K2                ");
  plane.push_back("X= 3000.100         DX= 3100.200");
  plane.push_back("Y= 500.300          DY= 600.400");
  plane.push_back(" rest  ");
  const std::vector<std::string> known = {"G1 3000.1000 500.3 1", "G7\tA 3100.2 600.4 2",
                                          "G2 3000.1 500.3 1", "G3 3000.1001 0 0"};
  HelloRename r = RenameOrientationPoints(plane, known);
  ASSERT_TRUE(r.error.empty()) << r.error;
  std::vector<std::string> expected = plane;
  expected[9] = std::string(11, ' ') + "G2" + std::string(21, ' ') + "G7\tA";
  EXPECT_EQ(r.lines, expected);
  EXPECT_TRUE(r.notFound.empty());
  // One known point may name both when the two X are the same.
  plane[10] = "X= 3000.100         DX= 3000.1";
  EXPECT_EQ(RenameOrientationPoints(plane, known).lines[9],
            std::string(11, ' ') + "G2" + std::string(21, ' ') + "G2");
  plane[10] = "X= 3000.100         DX= 3100.200";
  // An X no known point has keeps its old name and is named.
  r = RenameOrientationPoints(plane, {"G1 3000.1 0 0"});
  EXPECT_EQ(r.lines[9], std::string(11, ' ') + "G1" + std::string(21, ' ') + "K2");
  EXPECT_EQ(r.notFound, std::vector<std::string>{"3100.2"});
  EXPECT_EQ(RenameOrientationPoints({"其他"}, known).error, "不是正确的导线结果文件！请核实。");
  EXPECT_EQ(RenameOrientationPoints({}, known).error, "未知的错误！");  // no line 1 to read
  plane.resize(11);
  EXPECT_EQ(RenameOrientationPoints(plane, known).error, "未知的错误！");
}

}  // namespace
}  // namespace varnoth::traverse

namespace varnoth::traverse {
namespace {

// A plane result table of `sides` sides; the summary row is row sides + 10.
std::vector<std::string> PlaneTable(int sides) {
  std::vector<std::string> l = {"导线", "  [ 点  号 ]    [ 左 折 角 ]    [ 边  长 ]  "};
  for (int i = 1; i <= sides + 1; ++i)
    l.push_back(" G" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "            1 2 3");
  l.push_back(" x");  // k-8
  // rows k-9 .. k-1 (the last point's name is row k-9)
  l.push_back(" 方位角闭合差        -12.34\"");  // k-7: last 8 without the last character
  l.push_back(" 限差               24.5");       // k-6: last 7
  l.push_back(" 导线全长        0.5000 km ");    // k-5: last 12 without the last 4
  l.push_back(" 平均边长      123.456 km ");     // k-4: last 11 without the last 3
  l.push_back(" x"), l.push_back(" x"), l.push_back(" x");
  l.push_back(" 全长相对闭合差1/12345678");
  l.push_back("after");
  return l;
}

TEST(TraverseStatistics, NineItemsOfOneTraverse) {
  TraversePlaneFigures p;
  // Rows 1 .. sides+1 are points; rows k-10 and k-9 the last two.
  ASSERT_TRUE(ReadTraversePlane(PlaneTable(1), &p));
  ASSERT_TRUE(p.found);
  const TraverseHeightFigures h = ReadTraverseHeight(
      {"[路线1] F= -1.0  mm  F允=  9.9  mm", "[路线2] F=  2.5  mm  F允= 12.3  mm"});
  struct Case {
    int item;
    const char *value;
  };
  const Case cases[] = {{1, "G01→G02…G01→G02"}, {2, "500"},   {3, "1"},          {4, "123.46"},
                        {5, "-12.34"},          {6, "24.50"}, {7, "1/12345678"}, {8, "+25.0"},
                        {9, "±123.0"},          {10, ""}};
  for (const Case &c : cases) EXPECT_EQ(TraversePrecisionItem(c.item, p, h), c.value) << c.item;
  // No header: the plane items stay empty.
  ASSERT_TRUE(ReadTraversePlane({"a", "b"}, &p));
  EXPECT_EQ(TraversePrecisionItem(3, p, h), "");
  // A summary row past row 23 breaks the layout.
  EXPECT_FALSE(ReadTraversePlane(PlaneTable(14), &p));
  EXPECT_EQ(TraverseResultPath("/p", "T1", "H.ou"), "/p/T1/T1H.ou");
  EXPECT_EQ(TraversePrintPath("/p", 2), "/p/CG-2.txt");
}

}  // namespace
}  // namespace varnoth::traverse

namespace varnoth::traverse {
namespace {

// A figure beyond the double range, or one whose product is, is never
// written as "inf" or as 0: it fails as overflow naming its line.
TEST(TraverseStatistics, FigureBeyondRangeFailsOnItsLine) {
  struct Case {
    int item;
    int planeLine;  // 0-based line of PlaneTable(1) replaced, -1 for none
    const char *planeText;
    const char *heightLine;
    int failLine;  // 1-based line named; 0 when the item is written
    const char *value;
  };
  const Case cases[] = {
      {2, 7, " 导线全长          1e308  km ", "", 8, ""},
      {2, 7, " 导线全长      1e308abcd ", "", 8, ""},
      {5, 5, " fb=   1e999x", "", 6, ""},
      {8, -1, "", "[路线1] F=  1e999abcd  F允= 12.3  mm", 1, ""},
      {8, -1, "", "[路线1] F= 1e308  mm  F允= 12.3  mm", 1, ""},
      {9, -1, "", "[路线1] F=  2.5  mm  F允= 1e308  mm", 1, ""},
      // The sound figures beside them.
      {2, 7, " 导线全长        1.25  km ", "", 0, "1250"},
      {9, -1, "", "[路线1] F=  2.5  mm  F允= 12.3  mm", 0, "±123.0"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> plane = PlaneTable(1);
    if (c.planeLine >= 0) plane[size_t(c.planeLine)] = c.planeText;
    TraversePlaneFigures p;
    ASSERT_TRUE(ReadTraversePlane(plane, &p));
    const TraverseHeightFigures h = ReadTraverseHeight({"标题", c.heightLine});
    if (c.failLine == 0) {
      EXPECT_EQ(TraversePrecisionItem(c.item, p, h), c.value) << c.item;
      continue;
    }
    try {
      const std::string written = TraversePrecisionItem(c.item, p, h);
      ADD_FAILURE() << c.item << " wrote " << written;
    } catch (const VbError &e) {
      EXPECT_EQ(e.number, kErrOverflow) << c.item;
      // The height lines follow a title line.
      EXPECT_EQ(e.line, c.item >= 8 ? c.failLine + 1 : c.failLine) << c.item;
    }
  }
}

}  // namespace
}  // namespace varnoth::traverse
