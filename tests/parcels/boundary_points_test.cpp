#include "parcels/boundary_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace varnoth::parcels {
namespace {

const std::vector<Vertex> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

TEST(BoundaryPointNameTest, DigitsPrefixAndNumber) {
  struct Case {
    double number;
    const char *digits;
    const char *prefix;
    const char *expected;
  };
  const Case cases[] = {
      {1, "4", "J", "J0001"},      {3, "4", "J", "J0003"},    {9, "2", "", "09"},
      {10, "2", "", "10"},         {1, "2.0", "", "01"},      {1, "5", "", "0001"},
      {1, "0", "", "0001"},        {1, "", "", "0001"},       {1, "2.5", "", "0001"},
      {101, "2", "", "101"},       {12345, "4", "", "12345"}, {1, " 1", "", "1"},
      {1, "3", " j1- ", "j1-001"}, {2.6, "4", "", "0003"},    {7, "12ab", "", "0007"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(BoundaryPointName(c.number, c.digits, c.prefix), c.expected)
        << c.number << " [" << c.digits << "] [" << c.prefix << "]";
}

TEST(BoundaryPointNameTest, SymbolBlockIsCharactersNineToTwentyEight) {
  FrmzbValues v;
  EXPECT_EQ(SymbolBlockName(v), "");
  v.blockCaption = std::string(kBlockCaptionHead) + " 界址点 ";
  EXPECT_EQ(SymbolBlockName(v), "界址点");
  v.blockCaption = std::string(kBlockCaptionHead) + "ABCDEFGHIJKLMNOPQRSTUVWXY";
  EXPECT_EQ(SymbolBlockName(v), "ABCDEFGHIJKLMNOPQRST");
}

TEST(LineCoordinatesTest, SquareRowsWithAndWithoutLengths) {
  FrmzbValues v;
  v.prefix = "J";
  auto rows = LineCoordinates(kSquare, v);
  EXPECT_EQ(rows.result, (std::vector<std::string>{"J0001,.000,.000", "J0002,.000,10.000",
                                                   "J0003,10.000,10.000", "J0004,10.000,.000"}));
  EXPECT_TRUE(rows.longer.empty());
  EXPECT_TRUE(rows.shorter.empty());
  EXPECT_EQ(rows.scratch, (std::vector<std::string>{"0", "0", "0", "10", "10", "10", "10", "0"}));

  v.withLength = true;
  v.everyOther = true;
  v.lowerBound = "10";
  v.upperBound = "5";
  rows = LineCoordinates(kSquare, v);
  EXPECT_EQ(rows.result,
            (std::vector<std::string>{"J0001,.000,.000,***", "J0003,.000,10.000,10.00",
                                      "J0005,10.000,10.000,10.00", "J0007,10.000,.000,10.00"}));
  EXPECT_EQ(rows.longer,
            (std::vector<std::string>{"J0003,.000,10.000, S:10.00", "J0005,10.000,10.000, S:10.00",
                                      "J0007,10.000,.000, S:10.00"}));
  // "***" counts as 0, which lies under any upper bound.
  EXPECT_EQ(rows.shorter, (std::vector<std::string>{"J0001,.000,.000, S:***"}));
}

TEST(LineCoordinatesTest, BoundsCompareTheWrittenLength) {
  FrmzbValues v;
  v.lowerBound = "10";
  v.upperBound = "5";
  auto rows = LineCoordinates({{0, 0}, {9.996, 0}, {9.996, 0}, {9.996, 5}}, v);
  ASSERT_EQ(rows.longer.size(), 1u);
  EXPECT_EQ(rows.longer[0], "0002,.000,9.996, S:10.00");
  // The first point, the repeated vertex (***) and the side of exactly 5.
  EXPECT_EQ(rows.shorter,
            (std::vector<std::string>{"0001,.000,.000, S:***", "0003,.000,9.996, S:***",
                                      "0004,5.000,9.996, S:5.00"}));
}

TEST(LandApprovalFileTest, FiveThousandSquareMetreParcel) {
  const std::vector<Vertex> parcel = {{50, 30}, {150, 30}, {150, 80}, {50, 80}};
  FrmzbValues v;
  v.prefix = " j ";
  v.everyOther = true;  // not used here
  const std::vector<std::string> head = {"[属性描述]",
                                         "格式版本号=2．5版本",
                                         "数据产生单位=",
                                         "数据产生日期= 2026-12-12",
                                         "坐标系=1980西安坐标系",
                                         "几度分带=3",
                                         "投影类型=高斯克吕格",
                                         "计量单位=米",
                                         "带号=38",
                                         "精度=3",
                                         "转换参数=0,0,0,0,0,0,1",
                                         "[地块坐标]"};
  auto expected = head;
  for (const char *l :
       {"4,0.5000,J,地块J,面,F50-??,公路城市道路,,@", "J0001,1,30.000,50.000",
        "J0002,1,30.000,150.000", "J0003,1,80.000,150.000", "J0004,1,80.000,50.000"})
    expected.push_back(l);
  EXPECT_EQ(LandApprovalFile(parcel, 5000, v, "1980西安坐标系", "2026-12-12"), expected);

  v.prefix = "  ";
  auto blank = LandApprovalFile(parcel, 5000, v, "", "2026-12-12");
  ASSERT_EQ(blank.size(), 17u);
  EXPECT_EQ(blank[4], "坐标系=");
  EXPECT_EQ(blank[12], "4,0.5000,地块编号,地块地块编号,面,F50-??,公路城市道路,,@");
  EXPECT_EQ(blank[13], "0001,1,30.000,50.000");
}

TEST(CoordinateFileTest, SeparatorAndFields) {
  struct Case {
    const char *line;
    CoordinateSeparator sep;
  };
  const std::string late = std::string(54, 'a') + ",1,2";
  const Case cases[] = {
      {"J1,10.5,20.25", CoordinateSeparator::Comma},
      {"J1, 10.5, 20.25", CoordinateSeparator::Comma},
      {"J1  10.5 20.25", CoordinateSeparator::Blanks},
      {"J1 \t10.5\t20.25", CoordinateSeparator::Blanks},
      {"J1\t10.5\t20.25", CoordinateSeparator::Tab},
      {late.c_str(), CoordinateSeparator::None},
      {"", CoordinateSeparator::None},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(DecideSeparator(c.line), c.sep) << c.line;
    // A tab is a field character of a blank-separated line.
    if (c.sep == CoordinateSeparator::None || (c.sep == CoordinateSeparator::Blanks &&
                                               std::string(c.line).find('\t') != std::string::npos))
      continue;
    auto p = ReadCoordinateLine(c.line, c.sep);
    EXPECT_EQ(p.name, "J1");
    EXPECT_EQ(p.x, 10.5) << c.line;
    EXPECT_EQ(p.y, 20.25) << c.line;
  }
  // A heading or a blank line is no point.
  auto heading = ReadCoordinateLine("点名,X,Y", CoordinateSeparator::Comma);
  EXPECT_FALSE(heading.x);
  EXPECT_FALSE(ReadCoordinateLine("", CoordinateSeparator::Comma).y);
  EXPECT_FALSE(ReadCoordinateLine("J1\t5", CoordinateSeparator::Tab).y);
}

void ExpectPoints(const std::vector<Vertex> &got, const std::vector<Vertex> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-3) << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-3) << i;
  }
}

TEST(BoundaryLabelPointsTest, LabelsStandOutsideOnTheBisector) {
  const double c = 6 / std::sqrt(2.0);
  ExpectPoints(BoundaryLabelPoints(kSquare, 6),
               {{-c, -c}, {10 + c, -c}, {10 + c, 10 + c}, {-c, 10 + c}});
  ExpectPoints(BoundaryLabelPoints({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 6),
               {{-c, -c}, {-c, 10 + c}, {10 + c, 10 + c}, {10 + c, -c}});
  ExpectPoints(BoundaryLabelPoints({{0, 0}, {10, 0}}, 6), {{-6, 0}, {16, 0}});
  auto straight = BoundaryLabelPoints({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, 6);
  EXPECT_NEAR(straight[1].x, 5, 1e-9);
  EXPECT_NEAR(straight[1].y, -6, 1e-9);
}

TEST(TrimFenceTest, SquareInsideTheCircle) {
  EXPECT_EQ(TrimFenceCommand(5, 6, 1), "_trim\r\rf\r5,5.1\r5.9,6\r5,6.9\r4.1,6\r5,5.1\r\r\r");
  EXPECT_EQ(TrimFenceCommand(100, 200, 2.5),
            "_trim\r\rf\r100,197.6\r102.4,200\r100,202.4\r97.6,200\r100,197.6\r\r\r");
  // A circle of radius 0.1: every fence point at its centre.
  const std::string c = "3456.789,2345678.123\r";
  EXPECT_EQ(TrimFenceCommand(3456.789, 2345678.123, 0.1),
            "_trim\r\rf\r" + c + c + c + c + c + "\r\r");
}

std::vector<std::string> PointLines(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i)
    lines.push_back(std::string("J").append(std::to_string(i)) + "," + std::to_string(100 + i) +
                    ",200");
  return lines;
}

TEST(BoundaryTableTest, PagesRowsBoxesAndPrintedDistances) {
  auto one = BoundaryTable(PointLines(40), {0, 0}, 1);
  EXPECT_EQ(one.pages.size(), 1u);
  EXPECT_EQ(one.boxes.size(), 40u * 5 - 1);  // the fortieth row has no distance cell
  auto two = BoundaryTable(PointLines(41), {0, 0}, 5);
  ASSERT_EQ(two.pages.size(), 2u);
  EXPECT_EQ(two.pages[1].x, 105);
  // Point 1 at row 0 of the page at the origin, the page number, point 2's distance.
  auto has = [&](const std::string &text, double x, double y) {
    for (const auto &t : two.texts)
      if (t.text == text && std::abs(t.at.x - x) < 1e-9 && std::abs(t.at.y - y) < 1e-9) return true;
    return false;
  };
  EXPECT_TRUE(has("J1", 2.5, -2));
  EXPECT_TRUE(has("101.000", 13, -2));
  EXPECT_TRUE(has("200.000", 32, -2));
  EXPECT_TRUE(has("5", 36, -126));
  EXPECT_TRUE(has("1.000", 51, -3.5));
  EXPECT_TRUE(has("J41", 107.5, -2));    // row 0 of page 1
  EXPECT_TRUE(has("1.000", 156, -0.5));  // its distance from point 40
  EXPECT_TRUE(has("6", 141, -126));

  // Distances come from the printed coordinates.
  auto printed = BoundaryTable({"A,100.0004,200", "B,103.0006,204"}, {0, 0}, 1);
  EXPECT_EQ(printed.texts[3].text, "1");  // the page number after point A's row
  bool found = false;
  for (const auto &t : printed.texts) found |= t.text == "5.001";
  EXPECT_TRUE(found);
  // The name is printed as the line holds it, blanks included.
  auto blanks = BoundaryTable({" J 7 , 12.5,3"}, {0, 0}, 1);
  EXPECT_EQ(blanks.texts[0].text, " J 7 ");
  EXPECT_EQ(blanks.texts[1].text, "12.500");
}

std::vector<std::string> FirstCorners(const std::string &script) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = script.find(" W\r\n", at)) != std::string::npos) {
    at += 4;
    out.push_back(script.substr(at, script.find("\r\n", at) - at));
  }
  return out;
}

TEST(TablePlotScriptTest, PagesCopiesAndOrder) {
  const std::string block =
      "-PLOT Y \r\nmodel\r\n\r\r\n\r\nm\r\np\r\n W\r\n5,7\r\n110,-141.5\r\r\n"
      "0,10\r\n\r\r\n\r\r\n\r\r\nY\r\n";
  EXPECT_EQ(TablePlotScript({5, 7}, {5, 7}, 1, false), block);
  EXPECT_EQ(FirstCorners(TablePlotScript({5, 7}, {215, 7}, 2, true)),
            (std::vector<std::string>{"215,7", "110,7", "5,7", "215,7", "110,7", "5,7"}));
  EXPECT_EQ(FirstCorners(TablePlotScript({5, 7}, {215, 7}, 2, false)),
            (std::vector<std::string>{"5,7", "110,7", "215,7", "5,7", "110,7", "215,7"}));
  // Picks a hair short of three pages still give three.
  EXPECT_EQ(TablePageCount({0, 0}, {209.999, 0.001}), 3);
  EXPECT_EQ(TablePageCount({0, 0}, {0, 0}), 1);
}

}  // namespace
}  // namespace varnoth::parcels
