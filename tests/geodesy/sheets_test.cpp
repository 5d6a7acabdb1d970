/*
 * Tests map sheet numbers. MAPname turns a packed longitude, a latitude and a scale into a
 * ten-character number: row letter, zone, scale letter, then three-digit row and column.
 * NewTfhToOld and oldTOnewMAP convert to and from the old hyphenated form, and both report bad
 * input as one stop message through a ScriptedUi. Later tests take a number to its extent in
 * degrees, project its corners, format the corner list and compute the history-book header with
 * its neighbouring sheets.
 */
#include "geodesy/sheets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "common/ui.h"

namespace varnoth::geodesy {
namespace {

// One point at one scale, with the longitude and latitude as packed angles.
struct PointCase {
  double l, b;
  int scale;
  const char *number;
  const char *old;  // old-style form, or "" where the scale has none
};

// The worked example of GB/T 13989 (114°33′45″E, 39°22′30″N, J-50 at
// 1:1 000 000) and a point in Beijing, at every scale. Each number was
// checked by hand against the row and column rules: for the first point
// b = 3.375° and l = 0.5625° inside J-50, so at 1:10 000 (ΔB = 2′30″,
// ΔL = 3′45″) the row is 96 − 81 = 15 and the column 9 + 1 = 10, the point
// lying on both sheet lines and going north and east of them.
const PointCase kPointCases[] = {
    {114.3345, 39.2230, 500000, "J50B001001", ""},
    {114.3345, 39.2230, 250000, "J50C001001", ""},
    {114.3345, 39.2230, 100000, "J50D002002", "J-50-14"},
    {114.3345, 39.2230, 50000, "J50E004003", "J-50-14-C"},
    {114.3345, 39.2230, 25000, "J50F008005", "J-50-14-C-3"},
    {114.3345, 39.2230, 10000, "J50G015010", "J-50-14-(50)"},
    {114.3345, 39.2230, 5000, "J50H030019", ""},
    {116.2330, 39.5420, 500000, "J50B001001", ""},
    {116.2330, 39.5420, 250000, "J50C001002", ""},
    {116.2330, 39.5420, 100000, "J50D001005", "J-50-5"},
    {116.2330, 39.5420, 50000, "J50E001010", "J-50-5-B"},
    {116.2330, 39.5420, 25000, "J50F002020", "J-50-5-B-4"},
    {116.2330, 39.5420, 10000, "J50G003039", "J-50-5-(23)"},
    {116.2330, 39.5420, 5000, "J50H005077", ""},
};

TEST(SheetNumbers, PointToNewAndOldAndBack) {
  for (const PointCase &c : kPointCases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(MAPname(c.l, c.b, c.scale), c.number);
    const std::optional<std::string> old = NewTfhToOld(c.number);
    // Scales with no old form (1:500 000, 1:250 000 and 1:5 000 here) must give no value from
    // NewTfhToOld.
    if (*c.old == '\0') {
      EXPECT_FALSE(old.has_value());
      continue;
    }
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(*old, c.old);
    // Converting the old form back, at the same scale, must give the number again.
    EXPECT_EQ(oldTOnewMAP(c.old, c.scale), c.number);
  }
  // The row and the column are read as numbers: a blank after the number
  // (the converter checks the length without it) does not spoil it.
  EXPECT_EQ(NewTfhToOld("f40e010010 "), "F-40-53-D");
}

TEST(SheetNumbers, SheetLinesAndEdges) {
  // 1:250 000 columns start at 0°, 1°30′, 3° and 4°30′ inside the zone.
  EXPECT_EQ(MAPname(115.3000, 30, 250000).substr(7), "002");
  EXPECT_EQ(MAPname(115.3018, 30, 250000).substr(7), "002");
  EXPECT_EQ(MAPname(115.2959, 30, 250000).substr(7), "001");
  // On the 40° line: the K row, its southernmost sheet row.
  EXPECT_EQ(MAPname(116.2330, 40.0000, 10000).substr(0, 7), "K50G096");
  // A hair south of 40°: the tolerance carries it north into K as well,
  // never into a row "000" of J.
  EXPECT_EQ(MAPname(116.2330, 39.595999999, 10000).substr(0, 7), "K50G096");
  // A hair west of 120°: the first column of zone 51, not column 097.
  EXPECT_EQ(MAPname(119.595999999, 39.5420, 10000).substr(1, 2), "51");
  EXPECT_EQ(MAPname(119.595999999, 39.5420, 10000).substr(7), "001");
  // The text overload parses the packed angles and gives the same number as the numeric one.
  EXPECT_EQ(MAPname("116.2330", "39.5420", 10000), "J50G003039");
}

TEST(SheetNumbers, OldToNewExamples) {
  struct Case {
    const char *old;
    int scale;
    const char *number;
  } cases[] = {
      {"F-49-12-(10)", 10000, "F49G002090"}, {"f-49-12-(10)", 10000, "F49G002090"},
      {"F-49-12-A-1", 25000, "F49F001045"},  {"F-49-12-A", 50000, "F49E001023"},
      {"F-49-12", 100000, "F49D001012"},     {"J-49-21-(21)", 10000, "J49G011069"},
      {"F-49-12-A", 100000, "F49D001012"},   {"F-49-88-(61)", 10000, "F49G064029"},
      {"F-40-53-D", 50000, "F40E010010"},
  };
  // A 1:50 000 old number asked for at 1:100 000 gives its 1:100 000 sheet (F-49-12-A to
  // F49D001012), and a lower-case letter is accepted.
  for (const Case &c : cases) EXPECT_EQ(oldTOnewMAP(c.old, c.scale), c.number) << c.old;
  EXPECT_EQ(NewTfhToOld("F49G002090"), "F-49-12-(10)");
  EXPECT_EQ(NewTfhToOld("f40e010010"), "F-40-53-D");
  EXPECT_EQ(NewTfhToOld("F49G064029"), "F-49-88-(61)");
}

// These four scales have 12, 24, 48 and 96 rows and columns per 1:1 000 000 sheet. So 144 + 576 +
// 2 304 + 9 216 = 12 240 numbers are each taken to the old form and back.
TEST(SheetNumbers, EveryOldStyleSheetRoundTrips) {
  const struct {
    char letter;
    int scale, grid;
  } scales[] = {{'D', 100000, 12}, {'E', 50000, 24}, {'F', 25000, 48}, {'G', 10000, 96}};
  for (const auto &s : scales) {
    for (int r = 1; r <= s.grid; ++r) {
      for (int c = 1; c <= s.grid; ++c) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "F49%c%03d%03d", s.letter, r, c);
        const std::optional<std::string> old = NewTfhToOld(buf);
        ASSERT_TRUE(old.has_value()) << buf;
        ASSERT_EQ(oldTOnewMAP(*old, s.scale), buf) << *old;
      }
    }
  }
}

TEST(SheetNumbers, MalformedNumbersAreRefusedWithTheMessage) {
  for (const char *n : {"F49H001001", "F49C001001", "F49B001001", "F49Z001001", " F40E01001",
                        "F49G000001", "F49G097001", "F49GABC001", ""}) {
    // Scale letters H, C and B have no old form and Z names no scale. The rest are a leading
    // blank, row 000, row 097 beyond the 96 of G, letters in the row and an empty number. Each
    // must give exactly one message with this text, title and icon.
    ScriptedUi ui;
    EXPECT_EQ(NewTfhToOld(n, ui), "") << n;
    ASSERT_EQ(ui.messages.size(), 1u) << n;
    EXPECT_EQ(ui.messages[0].text, "图号可能有错误！");
    EXPECT_EQ(ui.messages[0].title, "错误");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Stop);
  }
  const struct {
    const char *old;
    int scale;
  } bad[] = {{"F-49-12-(10", 10000},    {"F-49-12-E", 50000},  {"F-49-12-A1", 25000},
             {"F-49-12-A-5", 25000},    {"F-49", 100000},      {"", 10000},
             {"F-49-12-(10)", 50000},   {"F-49-145", 100000},  {"F-49-12-(65)", 10000},
             {"F-49-12-A-0", 25000},    {"F-49-X-(1)", 10000}, {"F-49-1E999", 100000},
             {"F-49-12-(1E999)", 10000}};
  // The old forms cover an unclosed bracket, a letter beyond D, a missing hyphen, a quarter of 0
  // or 5, a number cut short and a form that does not match the scale. They also cover numbers
  // beyond 144 or 64, a letter for a number and exponent forms. Each gives exactly one message.
  for (const auto &b : bad) {
    ScriptedUi ui;
    EXPECT_EQ(oldTOnewMAP(b.old, b.scale, ui), "") << b.old;
    EXPECT_EQ(ui.messages.size(), 1u) << b.old;
  }
}

TEST(SheetCorners, ExtentProjectionAndList) {
  // At 1:10 000 a sheet is 2′30″ by 3′45″. Row 3 of J (36° to 40°) has its north edge 2 × 2′30″
  // below 40°, and column 39 starts 38 × 3′45″ = 142′30″ east of 114°.
  const std::optional<SheetExtent> e = SheetExtentOf("J50G003039");
  ASSERT_TRUE(e.has_value());
  EXPECT_NEAR(e->south, 39 + 52.5 / 60, 1e-7);
  EXPECT_NEAR(e->north, 39 + 55.0 / 60, 1e-7);
  EXPECT_NEAR(e->west, 116 + 22.5 / 60, 1e-7);
  EXPECT_NEAR(e->east, 116 + 26.25 / 60, 1e-7);
  const std::optional<SheetExtent> big = SheetExtentOf("J50B001001");
  ASSERT_TRUE(big.has_value());
  EXPECT_NEAR(big->south, 38, 1e-7);
  EXPECT_NEAR(big->north, 40, 1e-7);
  EXPECT_NEAR(big->west, 114, 1e-7);
  EXPECT_NEAR(big->east, 117, 1e-7);
  // The extent carries a scale record; the 1:500 000 one is checked by its textHeight.
  EXPECT_EQ(big->scale->textHeight, 12800);
  EXPECT_FALSE(SheetExtentOf("").has_value());
  // An empty number and the letter A, which names no scale here, give no extent.
  EXPECT_FALSE(SheetExtentOf("J50A001001").has_value());

  const ProjectionSettings bj{Ellipsoid::Krassovsky, true};
  const SheetCorners c = ProjectSheetCorners(*e, 117, bj);
  // The sheet's south-west corner, 39°52′30″ and 116°22′30″, projected directly.
  const PlanePoint sw = ZuoBiaoZhengSuan(39.5230, 116.2230, 117, bj);
  // the sheet sizes carry the packed-angle guard of 1e-10: about a millimetre
  EXPECT_NEAR(c.sw.x, sw.x, 0.005);
  EXPECT_NEAR(c.sw.y, sw.y, 0.005);
  // East corners have the larger y and north corners the larger x.
  EXPECT_LT(c.sw.y, c.se.y);
  EXPECT_LT(c.se.x, c.ne.x);
  // the corners follow the ellipsoid and the false easting
  const SheetCorners c80 = ProjectSheetCorners(*e, 117, {Ellipsoid::Iag75, false});
  // Another ellipsoid moves the northing by metres; dropping the false easting takes 500000 off y.
  EXPECT_GT(std::fabs(c80.sw.x - c.sw.x), 10);
  EXPECT_NEAR(c80.sw.y, c.sw.y - 500000, 1);

  // Corners in the order the list prints them: south-west, south-east, north-east, north-west.
  SheetCorners fixed{{2530000.1234, 438500.5}, {0.5, -12.25}, {1, 2}, {3, 4}};
  const auto lines = CornerListLines("J50G003039", fixed);
  EXPECT_EQ(lines[0], "图号：J50G003039");
  EXPECT_EQ(lines[1], "西南：   X：2530000.123   Y：438500.500");
  // Three decimals each; a value under one prints without its leading zero.
  EXPECT_EQ(lines[2], "东南：   X：.500   Y：-12.250");
  EXPECT_EQ(lines[3], "东北：   X：1.000   Y：2.000");
  EXPECT_EQ(lines[4], "西北：   X：3.000   Y：4.000");
}

TEST(HistoryBook, HeaderCellsOfASheet) {
  // The number is given in lower case with a trailing blank and comes back in upper case.
  const auto h = ComputeHistoryBookHeader("f49g064029 ", {Ellipsoid::Krassovsky, true});
  ASSERT_TRUE(h.has_value());
  // Cells()[1] is the central meridian, 2 to 5 the edges with X: and Y: labels, and 6 to 11 the
  // side lengths in millimetres. The east neighbour is the next column, the south one the next
  // row, and so on.
  const std::pair<const char *, std::string> expected[] = {{"F49G064029", h->number},
                                                           {"111°00′00″", h->Cells()[1].text},
                                                           {"X:109°45′00″", h->Cells()[2].text},
                                                           {"Y:21°20′00″", h->Cells()[3].text},
                                                           {"X:109°48′45″", h->Cells()[4].text},
                                                           {"Y:21°22′30″", h->Cells()[5].text},
                                                           {"648.32mm", h->Cells()[6].text},
                                                           {"648.50mm", h->Cells()[7].text},
                                                           {"461.44mm", h->Cells()[8].text},
                                                           {"461.43mm", h->Cells()[9].text},
                                                           {"795.84mm", h->Cells()[10].text},
                                                           {"795.84mm", h->Cells()[11].text},
                                                           {"F49G064030", h->eastSheet},
                                                           {"F49G065029", h->southSheet},
                                                           {"F49G064028", h->westSheet},
                                                           {"F49G063029", h->northSheet}};
  for (const auto &[want, got] : expected) EXPECT_EQ(got, want);
  // The last header cell goes to row 21, column 6 of the form.
  EXPECT_EQ(h->Cells()[15].row, 21);
  EXPECT_EQ(h->Cells()[15].column, 6);

  const auto h80 = ComputeHistoryBookHeader("F49G064029", {Ellipsoid::Iag75, false});
  ASSERT_TRUE(h80.has_value());
  // Only the lengths differ from the Krassovsky header, some by 0.01 mm.
  const char *lengths80[] = {"648.31mm", "648.49mm", "461.44mm",
                             "461.43mm", "795.83mm", "795.83mm"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(h80->Cells()[6 + i].text, lengths80[i]);

  const auto small = ComputeHistoryBookHeader("J50H001001", {Ellipsoid::Krassovsky, true});
  ASSERT_TRUE(small.has_value());
  // At 1:5 000 a sheet is 1′52.5″ wide; the east edge prints as 114°01′52″.
  EXPECT_EQ(small->west, "114°00′00″");
  EXPECT_EQ(small->south, "39°58′45″");
  EXPECT_EQ(small->east, "114°01′52″");
  EXPECT_EQ(small->north, "40°00′00″");
  // West edges of 111° and 108° give those meridians.
  EXPECT_EQ(ComputeHistoryBookHeader("F49B001002", {})->centralMeridian, 111);
  EXPECT_EQ(ComputeHistoryBookHeader("F49E001001", {})->centralMeridian, 108);
  // West edges at 111°52′30″ (counted as 112) and 111°45′ (counted as 111).
  EXPECT_EQ(ComputeHistoryBookHeader("F49G001063", {})->centralMeridian, 114);
  EXPECT_EQ(ComputeHistoryBookHeader("F49G001061", {})->centralMeridian, 111);
  EXPECT_EQ(ComputeHistoryBookHeader("F49G001063", {})->Cells()[1].text, "114°00′00″");
  EXPECT_FALSE(ComputeHistoryBookHeader("F49A001001", {}).has_value());
}

}  // namespace
}  // namespace varnoth::geodesy
