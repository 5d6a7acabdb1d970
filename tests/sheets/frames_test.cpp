// The computations of the engineering-frame and drawing-output commands:
// the frame at three scales, fences and polygons of both polyline kinds, file
// names, command strings, print-frame tiling, the insertion script and the
// list rules of the batch insertion window.

#include "sheets/frames.h"
#include "sheets/sheet_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cad/automation/filter.h"
#include "sheets_host.h"

namespace varnoth::sheets {
namespace {

struct FrameCase {
  long w, h, s;
  double k;
  double titleLeft;                  // x of the title block's left end
  std::array<double, 5> dividers;    // x of the dividers, right to left
  Point3 client, date, sheetNumber;  // insertion points
  double bigHeight, smallHeight;     // title texts of 4 and 3 mm
  std::string scale;
};

TEST(EngineeringFrame, GeometryAtThreeScales) {
  const FrameCase cases[] = {
      {434,
       189,
       500,
       0.5,
       284,
       {404, 391, 376, 344, 306},
       {404.86425, 1.5031, 0},
       {392.56255, 3.0921, 0},
       {426.1427, 186.52285, 0},
       2,
       1.5,
       "比例：1：500"},
      {434,
       189,
       1000,
       1,
       134,
       {374, 348, 318, 254, 178},
       {375.7285, 3.0062, 0},
       {351.1251, 6.1842, 0},
       {418.2854, 184.0457, 0},
       4,
       3,
       "比例：1：1000"},
      {434,
       189,
       1500,
       1.5,
       -16,
       {344, 305, 260, 164, 50},
       {346.59275, 4.5093, 0},
       {309.68765, 9.2763, 0},
       {410.4281, 181.56855, 0},
       6,
       4.5,
       "比例：1：1500"},
  };
  for (const FrameCase &c : cases) {
    SCOPED_TRACE(c.s);
    const EngineeringFrame f = EngineeringFrameOf(c.w, c.h, c.s);
    EXPECT_DOUBLE_EQ(f.k, c.k);
    EXPECT_EQ(f.inner, (std::vector<double>{0, 0, 0, 434, 0, 0, 434, 189, 0, 0, 189, 0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(f.outerWidth, c.k / 2);
    EXPECT_EQ(f.titleOutline,
              (std::vector<double>{434, 10 * c.k, 0, c.titleLeft, 10 * c.k, 0, c.titleLeft, 0, 0}));
    ASSERT_EQ(f.dividers.size(), 5u);
    for (int i = 0; i < 5; ++i) {
      EXPECT_DOUBLE_EQ(f.dividers[i][0].x, c.dividers[i]);
      EXPECT_DOUBLE_EQ(f.dividers[i][1].y, 10 * c.k);
    }
    ASSERT_EQ(f.titleTexts.size(), 8u);
    EXPECT_NEAR(f.titleTexts[0].at.x, c.client.x, 1e-9);
    EXPECT_NEAR(f.titleTexts[0].at.y, c.client.y, 1e-9);
    EXPECT_NEAR(f.titleTexts[4].at.x, c.date.x, 1e-9);
    EXPECT_NEAR(f.titleTexts[4].at.y, c.date.y, 1e-9);
    EXPECT_NEAR(f.numberText.at.x, c.sheetNumber.x, 1e-9);
    EXPECT_NEAR(f.numberText.at.y, c.sheetNumber.y, 1e-9);
    EXPECT_DOUBLE_EQ(f.titleTexts[0].height, c.bigHeight);
    EXPECT_DOUBLE_EQ(f.titleTexts[4].height, c.smallHeight);
    EXPECT_DOUBLE_EQ(f.numberText.height, c.bigHeight);
    EXPECT_EQ(f.titleTexts[6].text, c.scale);
    EXPECT_EQ(f.numberBox, (std::vector<double>{434, 189 - 6 * c.k, 0, 434 - 16 * c.k,
                                                189 - 6 * c.k, 0, 434 - 16 * c.k, 189, 0}));
  }
  // Only the drawing title is in 等线体 with a width factor.
  const EngineeringFrame f = EngineeringFrameOf(434, 189, 500);
  for (size_t i = 0; i < f.titleTexts.size(); ++i) {
    EXPECT_EQ(f.titleTexts[i].style, i == 1 ? "等线体" : "仿宋体") << i;
    EXPECT_EQ(f.titleTexts[i].widthFactor, i == 1) << i;
  }
  EXPECT_EQ(f.titleTexts[1].text, "公路用地图");
  EXPECT_EQ(f.numberText.text, "图号001");
  EXPECT_EQ(f.numberText.style, "仿宋体");
}

TEST(PickedFrames, FirstFourVerticesOfBothKinds) {
  const std::array<Point3, 4> quad{{{1, 2, 0}, {3, 4, 0}, {5, 6, 0}, {7, 8, 0}}};
  // Lightweight: pairs; old-style: triples whose z (an elevation) is dropped;
  // a fifth vertex repeating the first is ignored.
  EXPECT_EQ(FirstFourVertices({1, 2, 3, 4, 5, 6, 7, 8, 1, 2}, true), quad);
  EXPECT_EQ(FirstFourVertices({1, 2, 9, 3, 4, 9, 5, 6, 9, 7, 8, 9}, false), quad);
  EXPECT_FALSE(FirstFourVertices({1, 2, 3, 4, 5, 6}, true));
  EXPECT_FALSE(FirstFourVertices({1, 2, 0, 3, 4, 0, 5, 6, 0, 7, 8}, false));
  EXPECT_EQ(ClosedFence(quad), (std::vector<double>{1, 2, 0, 3, 4, 0, 5, 6, 0, 7, 8, 0, 1, 2, 0}));
  EXPECT_EQ(CrossingPolygon(quad), (std::vector<double>{1, 2, 0, 3, 4, 0, 5, 6, 0, 7, 8, 0}));
}

TEST(SheetOutputNames, NamesNumbersAndFinish) {
  struct {
    std::string got, want;
  } cases[] = {
      {JoinFolder("/tmp/sheets", SheetFileName({438500, 2530200})),
       "/tmp/sheets/2530.20-438.50.dxf"},
      {JoinFolder("/", SheetFileName({438500, 2530200})), "/2530.20-438.50.dxf"},
      {JoinFolder("D:\\", "a.dxf"), "D:\\a.dxf"},
      {SheetFileName({438504.9, 2530195.1}), "2530.20-438.50.dxf"},  // rounded, not snapped
      {TrimFileName(StartNumber("12")), "Trim12.dxf"},
      {TrimFileName(StartNumber(" 3.5")), "Trim3.5.dxf"},
      {TrimFileName(StartNumber("abc")), "Trim0.dxf"},
      {TrimFileName(StartNumber("")), "Trim0.dxf"},
      {FinishText(14), "\r\nfinish: 14"},
      {FinishText(0), "\r\nfinish: 0"},
      {FinishText(-1), "\r\nfinish:-1"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.got, c.want);
  RunNames names;
  EXPECT_EQ(names.take("2530.20-438.50.dxf"), "2530.20-438.50.dxf");
  EXPECT_EQ(names.take("2530.20-438.50.dxf"), "2530.20-438.50(2).dxf");
  EXPECT_EQ(names.take("2530.20-438.50.dxf"), "2530.20-438.50(3).dxf");
  EXPECT_EQ(names.take("Trim1.dxf"), "Trim1.dxf");
}

TEST(CommandStrings, TrimRotateAndThroughPoint) {
  const std::string h = "(handent \"2A\")";
  // First vertex at the lower left: the point of the first pass.
  const std::vector<double> lowerLeftFirst{438500, 2530200, 438750, 2530200,
                                           438750, 2530400, 438500, 2530400};
  EXPECT_EQ(ThroughPoint(lowerLeftFirst, 0.05), "438499.95,2530199.95");
  // First vertex at the upper right: still outside, below and left of the box.
  const std::vector<double> upperRightFirst{438750, 2530400, 438500, 2530400,
                                            438500, 2530200, 438750, 2530200};
  EXPECT_EQ(ThroughPoint(upperRightFirst, 1), "438499,2530199");
  EXPECT_EQ(OffsetString(h, "1,2"), "_offset\rThrough\r(handent \"2A\")\r1,2\r\r");
  // n vertices give n + 1 fence points and three CRs.
  EXPECT_EQ(FenceText({0, 0, 10, 0, 10, 5}), "0,0\r10,0\r10,5\r0,0\r\r\r");
  EXPECT_EQ(TrimString(h, "F"), "_trim\r(handent \"2A\")\r\rf\rF");
  EXPECT_EQ(RotateString("100,100,0", "200,200,0"),
            "Rotate\rAll\r\r100,100,0\rR\r100,100,0\r200,200,0\r0\r");
}

TEST(PrintFrames, SizesAndCounts) {
  struct {
    double paper;
    std::string reverse;
    std::optional<double> den, cw, ch;
    double w, h;
  } sizes[] = {
      {1, "", std::nullopt, {}, {}, 400, 285},
      {1, "y", std::nullopt, {}, {}, 285, 400},
      {1, "N", 500, {}, {}, 200, 142.5},
      {2, "Y", 5000, {}, {}, 1005, 1395},
      {2, "", 1000, {}, {}, 279, 201},
      {3, "", 500, 100, 50, 100, 50},
      {3, "", std::nullopt, 100, {}, 0, 0},
      {4, "", 1000, {}, {}, 0, 0},
      {1, "", 0, {}, {}, 0, 0},
  };
  for (const auto &c : sizes) {
    const PrintFrameSize s = PrintFrameSizeOf(c.paper, c.reverse, c.den, c.cw, c.ch);
    EXPECT_DOUBLE_EQ(s.w, c.w) << c.paper << c.reverse;
    EXPECT_DOUBLE_EQ(s.h, c.h) << c.paper << c.reverse;
  }
  const PrintFrameSize a3{200, 142.5};
  EXPECT_EQ(PrintFrames({0, 0, 0}, {400, 285, 0}, a3).size(), 9u);  // exact multiple: one more
  EXPECT_EQ(PrintFrames({0, 0, 0}, {399, 284, 0}, a3).size(), 4u);
  EXPECT_TRUE(PrintFrames({0, 0, 0}, {-1, 100, 0}, a3).empty());
  EXPECT_TRUE(PrintFrames({0, 0, 0}, {100, 100, 0}, {}).empty());
  // Column by column from the west, each from the bottom up, counter-clockwise.
  const auto frames = PrintFrames({10, 20, 0}, {250, 30, 0}, a3);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], (std::vector<double>{10, 20, 0, 210, 20, 0, 210, 162.5, 0, 10, 162.5, 0}));
  EXPECT_EQ(frames[1][0], 210);
}

TEST(BatchInsertion, ScriptLines) {
  EXPECT_EQ(ScriptPathForm("C:\\/a.dwg"), "*C:/a.dwg");
  EXPECT_EQ(ScriptPathForm("/home/me/maps/a.dxf"), "*/home/me/maps/a.dxf");
  EXPECT_EQ(InsertScript({"D:\\maps/a.dwg", "D:\\maps/b.dwg"}),
            "-insert\r\n*D:/maps/a.dwg\r\n0,0,0\r\n\r\n\r\n"
            "-insert\r\n*D:/maps/b.dwg\r\n0,0,0\r\n\r\n\r\n");
}

TEST(BatchInsertion, ListRules) {
  DrawingList l;
  for (const char *e : {"A", "B", "C", "D"}) l.append(e, false);
  l.current = 2;
  l.moveUp();  // no entry marked: nothing
  EXPECT_EQ(l.entries[1], "B");
  l.marked[3] = true;
  l.moveUp();
  EXPECT_EQ(l.entries, (std::vector<std::string>{"A", "C", "B", "D"}));
  EXPECT_EQ(l.current, 1);
  EXPECT_TRUE(l.marked[3]);  // marks stay with their positions
  l.moveDown();
  EXPECT_EQ(l.entries, (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(l.current, 2);
  l.current = 0;
  l.moveUp();
  l.current = 3;
  l.moveDown();
  EXPECT_EQ(l.entries, (std::vector<std::string>{"A", "B", "C", "D"}));
  l.markAll();
  l.current = 1;
  l.removeCurrent();  // only the current entry
  EXPECT_EQ(l.entries, (std::vector<std::string>{"A", "C", "D"}));
  EXPECT_EQ(l.markedCount(), 3);
  EXPECT_EQ(EntryTip("abcdefghijklmnopqrstuvwxy"), "..\\fghijklmnopqrstuvwxy");
  EXPECT_EQ(EntryTip("/地图/甲.dxf"), "..\\/地图/甲.dxf");
  EXPECT_EQ(EntryTip("一二三四五六七八九十一二三四五六七八九十甲"),
            "..\\二三四五六七八九十一二三四五六七八九十甲");
}

TEST(BatchInsertion, FolderListing) {
  namespace fs = std::filesystem;
  const fs::path dir = test::TempRoot();
  fs::create_directories(dir / "f.dxf");
  for (const char *n : {"b.dxf", "A.DXF", "c.dxf.bak", "d.txt", ".e.dxf", "g.Dxf"})
    std::ofstream(dir / n) << "0\nEOF\n";
  const std::string folder = dir.string();
  std::string fault;
  const auto entries = ListFolder(folder, fault);
  ASSERT_TRUE(entries) << fault;
  EXPECT_EQ(FolderDrawings(folder, *entries),
            (std::vector<std::string>{folder + "/A.DXF", folder + "/b.dxf", folder + "/g.Dxf"}));
  EXPECT_EQ(FolderDrawings(folder + "/", *entries).front(), folder + "/A.DXF");
  fs::remove_all(dir);
}

TEST(LayerOutput, NamesMatchLiterally) {
  for (const std::string name : {"A#", "JMD", "a*b", "x,y", "[1]", "~Q", "a`b", "点.1"}) {
    EXPECT_TRUE(cad::WcMatch(name, LiteralPattern(name))) << name;
  }
  EXPECT_FALSE(cad::WcMatch("A1", LiteralPattern("A#")));
  EXPECT_FALSE(cad::WcMatch("ab", LiteralPattern("a*b")));
  EXPECT_FALSE(cad::WcMatch("x", LiteralPattern("x,y")));
}

}  // namespace
}  // namespace varnoth::sheets
