#include "mapedit/computations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "common/textfile.h"
#include "mapedit/mapedit.h"

namespace varnoth::mapedit {
namespace {

TEST(MapEditText, ListingLinesAndLayerCommand) {
  EXPECT_EQ(XDataListingLine(0, 1001, std::string("SOUTH")), " 0  1001->SOUTH");
  EXPECT_EQ(XDataListingLine(10, 1000, std::string("140001")), " 10  1000->140001");
  EXPECT_EQ(XDataListingLine(2, 1040, 2.5), " 2  1040->2.5");
  EXPECT_FALSE(XDataListingLine(3, 1010, Point3{1, 2, 3}));
  EXPECT_EQ(LayerAloneCommand(" DLSS "), "-layer\rs\rDLSS\roff\r*\r\r\r");
  EXPECT_EQ(LayerAloneCommand(""), "-layer\rs\r\roff\r*\r\r\r");
}

TEST(MapEditBalcony, WallEdgeAndWidth) {
  const std::vector<Point3> house{{0, 0, 0}, {10, 0, 0}, {10, 8, 0}, {0, 8, 0}};
  struct Case {
    Point3 pick;
    std::optional<std::size_t> edge;
  };
  const Case cases[] = {
      {{4, 8, 0}, 2},   // top edge, from (10, 8) to (0, 8)
      {{0, 3, 0}, 3},   // the closing edge back to the first vertex
      {{5, 0, 0}, 0},   //
      {{5, 5, 0}, {}},  // inside, on no edge
  };
  for (const Case &c : cases) EXPECT_EQ(WallEdge(house, c.pick), c.edge);
  EXPECT_EQ(BalconyWidth(" 1.5 "), "1.5");
  EXPECT_FALSE(BalconyWidth("1.5 2"));
  EXPECT_FALSE(BalconyWidth("0"));
  EXPECT_FALSE(BalconyWidth("-1"));
  EXPECT_FALSE(BalconyWidth("abc"));
}

TEST(MapEditRedraw, CircleAndParallelogram) {
  auto v = ReversedCircle({100, 200, 0}, 5.004);
  EXPECT_EQ(v[0].y, 205);
  EXPECT_EQ(v[1].x, 105);
  EXPECT_EQ(v[2].y, 195);
  EXPECT_EQ(v[3].x, 95);
  auto p = ParallelogramCorner({0, 0, 0}, {10, 0, 0}, {10, 5, 0});
  EXPECT_NEAR(p.x, 0, 1e-9);
  EXPECT_NEAR(p.y, 5, 1e-9);
  p = ParallelogramCorner({0, 0, 0}, {4, 3, 0}, {10, 3, 0});
  EXPECT_NEAR(p.x, 6, 1e-9);
  EXPECT_NEAR(p.y, 0, 1e-9);
}

TEST(MapEditNotes, MenuAndCleanup) {
  EXPECT_FALSE(NoteMenuItem(3));
  EXPECT_FALSE(NoteMenuItem(15));
  EXPECT_EQ(NoteMenuItem(0)->code, "141101-2");
  EXPECT_EQ(NoteMenuItem(2)->height, 1.75);
  EXPECT_EQ(NoteMenuItem(5)->text, "荔（幼）");
  EXPECT_EQ(NoteMenuItem(14)->text, "地砖");
  EXPECT_TRUE(NoteMenuItem(9)->code.empty());

  auto c = CleanupNote(1.0, " 鱼 ");
  EXPECT_EQ(c.text, "（鱼）");
  EXPECT_FALSE(c.height);
  EXPECT_FALSE(CleanupNote(1.0, "（鱼）").text);
  EXPECT_FALSE(CleanupNote(1.0, "鱼塘").text);
  c = CleanupNote(2.5, "水泥");
  EXPECT_EQ(c.height, 1.5);
  EXPECT_EQ(c.rotation, 0);
  EXPECT_FALSE(CleanupNote(1.75, "路").height);
  EXPECT_EQ(CleanupNote(1.76, "路").height, 1.75);
  EXPECT_EQ(WaterNoteDate(2026, 3, 7), "2026.03.07");
}

TEST(MapEditRoad, DirectionRows) {
  auto deg = [](double x, double y) {
    double a = std::atan2(y, x);
    if (a < 0) a += 2 * M_PI;
    return a * 180 / kRoadPi;
  };
  struct Case {
    double x, y;
    int row;
  };
  const Case cases[] = {
      {30, 0, 1},      {10, 10, 8},  // 45.0000008: steep
      {1000, -0.1, 0},               // 359.9943: in no row
      {1000, -0.2, 2},               // 359.9885
      {-30, 0, 9},                   // just above 180 through the constant
      {0, 10, 7},      {-10, -10, 5}, {10, -10, 2}, {5, -10, 3},
      {-10, 10, 6},    {-10, 5, 6},   {-5, 10, 7},
  };
  for (const Case &c : cases)
    EXPECT_EQ(RoadDirectionRow(deg(c.x, c.y)), c.row) << c.x << "," << c.y;
  EXPECT_NEAR(deg(10, 10), 45.0000008, 1e-7);
}

TEST(MapEditRoad, Placement) {
  // Four characters spread over a horizontal line, either way drawn.
  for (int i = 0; i < 4; ++i) {
    auto a = RoadCharacter({0, 0, 0}, {30, 0, 0}, i, 4, 0, 1.5);
    auto b = RoadCharacter({30, 0, 0}, {0, 0, 0}, i, 4, 0, 1.5);
    EXPECT_NEAR(a.point.x, 10 * i, 1e-9);
    EXPECT_NEAR(b.point.x, 10 * i, 1e-9);
    EXPECT_NEAR(b.rotation, 0, 1e-9);
    EXPECT_TRUE(a.centred);
  }
  // Spacing 1, height 2: a pitch of 4 from the start, whatever the length.
  EXPECT_NEAR(RoadCharacter({0, 0, 0}, {5, 0, 0}, 3, 4, 1, 2).point.x, 12, 1e-9);
  // Steep: from the upper end down; row 5 is not centred.
  auto up = RoadCharacter({0, 0, 0}, {0, 10, 0}, 0, 2, 0, 1.5);
  EXPECT_NEAR(up.point.y, 10, 1e-9);
  EXPECT_NEAR(up.rotation, 3 * M_PI / 2 + 1.5708, 1e-6);
  EXPECT_FALSE(RoadCharacter({0, 0, 0}, {-10, -10, 0}, 0, 2, 0, 1.5).centred);
  EXPECT_FALSE(RoadCharacter({0, 0, 0}, {1000, -0.1, 0}, 0, 2, 0, 1.5).drawn);
  EXPECT_NEAR(RoadCharacter({5, 5, 0}, {9, 5, 0}, 0, 1, 0, 1.5).point.x, 5, 1e-9);
  EXPECT_EQ(RoadGroupName(2026, 3, 7, 9, 5, 4, 2), "03-07-2026-9-5-42");
  EXPECT_EQ(Characters("中 文a").size(), 4u);
}

TEST(MapEditElevation, ScaleAnswersAndInterpolation) {
  struct Case {
    const char *answer;
    double h, s;
  };
  const Case cases[] = {{"", 1, 0.5}, {"1", 1, 0.5}, {"a", 1, 0.5}, {"2", 2, 1},    {"b", 2, 1},
                        {"3", 4, 2},  {"c", 4, 2},   {"A", 1, 0.5}, {"2 ", 1, 0.5}, {"C", 1, 0.5}};
  for (const Case &c : cases) {
    auto sc = ElevationScaleOf(c.answer);
    EXPECT_EQ(sc.textHeight, c.h) << c.answer;
    EXPECT_EQ(sc.symbolScale, c.s) << c.answer;
  }
  const Point3 a{0, 0, 10}, b{10, 0, 20};
  EXPECT_EQ(ContourInterpolation(a, b, {2.5, 3, 0}).z, 12.5);
  EXPECT_EQ(ContourInterpolation(a, b, {-5, 0, 0}).z, 10);
  EXPECT_EQ(ContourInterpolation(a, b, {15, 0, 0}).z, 20);
  EXPECT_EQ(ContourHeightText(12.3), "12.30");
  EXPECT_EQ(ContourHeightText(-1.2), "-1.20");
  EXPECT_EQ(ContourHeightText(0), "0.00");
}

TEST(MapEditElevation, NoteTools) {
  EXPECT_TRUE(BeginsWithNumber(" 12.3m"));
  EXPECT_TRUE(BeginsWithNumber("-.5"));
  EXPECT_FALSE(BeginsWithNumber("名称"));
  EXPECT_FALSE(BeginsWithNumber(""));
  EXPECT_EQ(DecimalPattern(2), "0.00");
  EXPECT_EQ(DecimalPattern(4), "");
  EXPECT_EQ(ReformatNote("12.345", "0.0"), "12.3");
  EXPECT_EQ(ReformatNote("12", "0.000"), "12.000");
  EXPECT_EQ(ReformatNote("路名", "0.00"), "路名");
  EXPECT_EQ(ReformatNote("12.3", ""), "12.3");
  EXPECT_TRUE(NeedsHeightCorrection("12.30", 12.345));
  EXPECT_FALSE(NeedsHeightCorrection("12.345", 12.345));
  EXPECT_FALSE(NeedsHeightCorrection("13.5", 12.345));
}

TEST(MapEditLabels, LeaderLayouts) {
  struct Case {
    double d;          // scale denominator
    Point3 label;      // label point
    double lowerDrop;  // 2 control points, 2.4 vertices
    double bendX, textX, upperY, lowerY;
  };
  const Point3 p{500.123, 300.456, 12.3};
  const Case cases[] = {
      {500, {510, 310, 0}, 2, 521, 510, 311, 308},
      {500, {510, 290, 0}, 2, 521, 510, 291, 288},  // below: same shape
      {1000, {510, 310, 0}, 2, 532, 510, 312, 306},
      {500, {490, 310, 0}, 2, 479, 479, 311, 308},              // left
      {500, {490, 300.456, 0}, 2, 501, 490, 301.456, 298.456},  // level: right
      {1000, {510, 310, 0}, 2.4, 532, 510, 312, 305.2},
  };
  for (const Case &c : cases) {
    const double k = c.d / 500;
    auto l = LeaderLayout(p, c.label, k, c.lowerDrop, "500.123");
    EXPECT_NEAR(l.bendEnd.x, c.bendX, 1e-9);
    EXPECT_NEAR(l.textX, c.textX, 1e-9);
    EXPECT_NEAR(l.upperY, c.upperY, 1e-9);
    EXPECT_NEAR(l.lowerY, c.lowerY, 1e-9);
  }
  EXPECT_EQ(ControlUpperText(300.456, 12.3), "X=300.456  H=12.30");
  EXPECT_EQ(EastingText(512.25), "Y=512.250");
  EXPECT_EQ(NorthingText(123.4567), "X=123.457");
  EXPECT_EQ(GridCoordinate(500), "500");
  EXPECT_EQ(GridCoordinate(0.5), ".5");
  EXPECT_EQ(GridCoordinate(512.25), "512.25");
}

TEST(MapEditLengths, SidesAndTheirFile) {
  const std::vector<Point3> v{{0, 0, 0}, {3, 4, 0}, {3, 10, 0}};
  auto open = SideTexts(v, false);
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open[0].text, "5.00");
  EXPECT_NEAR(open[0].at.x, 1.5, 1e-12);
  EXPECT_NEAR(open[0].rotation, std::atan2(4, 3), 1e-12);
  EXPECT_EQ(open[1].text, "6.00");
  EXPECT_NEAR(open[1].rotation, M_PI / 2, 1e-12);
  auto closed = SideTexts(v, true);
  ASSERT_EQ(closed.size(), 3u);
  EXPECT_EQ(closed[2].text, "10.44");
  EXPECT_TRUE(closed[2].closing);
  EXPECT_NEAR(closed[2].rotation, 1.2793, 1e-4);
  EXPECT_EQ(SideEndLines(v),
            (std::vector<std::string>{" 0 ", " 0 ", " 3 ", " 4 ", " 3 ", " 4 ", " 3 ", " 10 "}));
  EXPECT_EQ(SideEndLine(-0.5), "-.5 ");
  // 0.504 is written 0.50: no text; 0.506 is written 0.51.
  EXPECT_TRUE(SideTexts({{0, 0, 0}, {0.504, 0, 0}}, false).empty());
  EXPECT_EQ(SideTexts({{0, 0, 0}, {0.506, 0, 0}}, false).size(), 1u);
  EXPECT_TRUE(SideTexts({{0, 0, 0}, {5, 0, 0}, {0, 0, 0}}, true).size() == 2u);
}

TEST(MapEditLengths, RecordSort) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> sorted;
    bool bytes = false;  // the lines are the file's bytes as given, not UTF-8
  };
  const Case cases[] = {
      {{"3", "10", "2", "10"}, {"0000 10", "0000 10", "0000 3", "0000 2"}},
      {{"5,a", "7,b"}, {"0000 7,b", "0000 5,a"}},
      {{}, {"0000 "}},
      {{"x", "1"}, {"0000 1", "0000 x"}},
      {{std::string(35, '9')}, {"0000 " + std::string(30, '9')}},
      // Records are 30 bytes of the file's code page, where a Chinese
      // character takes two and is never cut in half.
      {{"1,一二三四五六七八九十", "2"}, {"0000 2", "0000 1,一二三四五六七八九十"}},
      {{"9,一二三四五六七八九十一二三四五六七八九十"}, {"0000 9,一二三四五六七八九十一二三四"}},
      {{"1一二三四五六七八九十一二三四五六七八九十"}, {"0000 1一二三四五六七八九十一二三四"}},
      // A lead byte without its second byte is one byte of the record: a
      // line saved in UTF-8 (站3 路), a GBK line cut inside a character, one
      // whose last byte is the 30th.
      {{"\xE7\xAB\x99"
        "3 \xE8\xB7\xAF",
        "12"},
       {"0000 12",
        "0000 \xE7\xAB\x99"
        "3 \xE8\xB7\xAF"},
       true},
      {{"3,\xD5\xBE\xC2"}, {"0000 3,\xD5\xBE\xC2"}, true},
      {{std::string(29, '7') + "\xC2"}, {"0000 " + std::string(29, '7') + "\xC2"}, true},
      {{std::string(29, '7') + "\xC2\xB7"}, {"0000 " + std::string(29, '7')}, true},
      // A GB18030 character of four bytes is never cut either.
      {{"5," + std::string(26, 'a') + "\x81\x30\x81\x30", "3,x"},
       {"0000 5," + std::string(26, 'a'), "0000 3,x"},
       true},
      {{"5," + std::string(24, 'a') + "\x81\x30\x81\x30"},
       {"0000 5," + std::string(24, 'a') + "\x81\x30\x81\x30"},
       true},
  };
  // Lines and records are the file's GBK bytes.
  const auto gbk = [](const std::vector<std::string> &lines) {
    std::vector<std::string> out;
    for (const std::string &l : lines) out.push_back(Utf8ToGbk(l));
    return out;
  };
  for (const Case &c : cases) {
    std::string records = RecordFile(c.bytes ? c.lines : gbk(c.lines));
    EXPECT_EQ(records.size() % 30, 0u);
    EXPECT_EQ(records.find('\0'), std::string::npos) << c.lines.front();
    SortRecords(records);
    EXPECT_EQ(SortedLines(records), c.bytes ? c.sorted : gbk(c.sorted));
  }
  // Bytes are copied as they are: 路 (C2 B7) stays C2 B7, also where the same
  // bytes would read as another character in UTF-8.
  std::string bytes = RecordFile({"3,\xC2\xB7", "4"});
  SortRecords(bytes);
  EXPECT_EQ(SortedLines(bytes), (std::vector<std::string>{"0000 4", "0000 3,\xC2\xB7"}));
  // Equal keys are never exchanged with each other; the exchange with the
  // larger key moves the first one behind the second.
  std::string r = RecordFile({"2,first", "2,second", "3"});
  SortRecords(r);
  EXPECT_EQ(SortedLines(r), (std::vector<std::string>{"0000 3", "0000 2,second", "0000 2,first"}));
}

// The exchange sort as the records' order is defined: for each i, each later
// record with a greater key is exchanged with the one at i.
void ExchangeSort(std::string &records) {
  const std::size_t n = records.size() / 30;
  auto at = [&](std::size_t r) { return std::string_view(records).substr(r * 30, 30); };
  for (std::size_t i = 0; i + 1 < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (RecordKey(at(i)) < RecordKey(at(j)))
        std::swap_ranges(records.begin() + static_cast<std::ptrdiff_t>(i * 30),
                         records.begin() + static_cast<std::ptrdiff_t>((i + 1) * 30),
                         records.begin() + static_cast<std::ptrdiff_t>(j * 30));
}

// The fast sort leaves every record where the exchange sort leaves it, the
// order of equal keys included: small files of few distinct keys (each
// record named by its line, so that equal keys are told apart), keys as the
// records read them ("-0", "1.0", "x", "2,站3", blank), and runs up and down.
TEST(MapEditLengths, RecordSortAsTheExchangeSort) {
  const std::vector<std::string> keys = {"1",  "2", "3",   "1.0", "-0", "0", "x",
                                         "-1", "",  "2e0", "3,",  "10", "+2"};
  std::mt19937 rng(20261213);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t n = rng() % 40;
    const std::size_t distinct = 1 + rng() % keys.size();
    std::vector<std::string> lines;
    for (std::size_t r = 0; r < n; ++r) {
      std::string key = keys[rng() % distinct];
      // Runs: a quarter of the files ascend or descend by their number.
      if (round % 4 == 1) key = std::to_string(r / (1 + round % 3));
      if (round % 4 == 2) key = std::to_string(n - r / (1 + round % 3));
      lines.push_back(key + (key.empty() || key.back() == ',' ? "" : ",") + "站3#" +
                      std::to_string(r));
    }
    std::vector<std::string> gbk;
    for (const std::string &l : lines) gbk.push_back(Utf8ToGbk(l));
    std::string fast = RecordFile(gbk), plain = fast;
    SortRecords(fast);
    ExchangeSort(plain);
    ASSERT_EQ(fast, plain) << "round " << round << ", " << n << " records";
  }
}

TEST(MapEditMisc, DistanceSequenceArea) {
  for (const char *on : {"", "y", "Y", " y "}) EXPECT_TRUE(DistanceAnnotationOn(on));
  for (const char *off : {"N", "n", "yes", "1"}) EXPECT_FALSE(DistanceAnnotationOn(off));
  EXPECT_EQ(DistanceText(5), "5.00");
  EXPECT_EQ(DistanceText(0.123), "0.12");
  const std::pair<double, const char *> labels[] = {
      {1, " 1"},  {2.5, " 2.5"}, {3.5, " 3.5"},        {-2, "-2"},
      {-1, "-1"}, {0, " 0"},     {1000000, " 1000000"}};
  for (const auto &[i, text] : labels) EXPECT_EQ(SequenceLabel(i), text);
  EXPECT_EQ(AreaNote(666.67), "666.67平方米(合1.000亩)");
}

}  // namespace
}  // namespace varnoth::mapedit
