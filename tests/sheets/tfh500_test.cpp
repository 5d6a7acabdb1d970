/*
 * Checks the TFH500 sheet helpers against fixed coordinates: the sheet number written from a
 * corner, the company number and the index within the kilometre square, and the snap of any point
 * to the corner below and left of it. Each case table is looped with its coordinates streamed on
 * failure, so the failing row is named.
 */
#include <gtest/gtest.h>

#include <optional>

#include "sheets/sheets.h"

namespace varnoth::sheets {
namespace {

TEST(Tfh500, NumbersCornersAndCompanyNumbers) {
  struct Case {
    double e0, n0;
    const char *number;
    std::optional<std::string> company;
  };
  // The expected company numbers fit four 250 m columns and five 200 m rows counted from the
  // north-west corner: 438500,2530200 is row (800-200)/200 = 3, column 500/250 = 2, so 3*4+2+1 =
  // 15.
  const Case cases[] = {
      {438500, 2530200, "2530.20-438.50", "2530-438-15"},
      {438250, 2530200, "2530.20-438.25", "2530-438-14"},
      // 3 m off the grid: written rounded to 10 m, indexed from that corner.
      {438503, 2530198, "2530.20-438.50", "2530-438-15"},
      {438000, 2530800, "2530.80-438.00", "2530-438-01"},
      // Off the grid: no company number.
      {438100, 2530200, "2530.20-438.10", std::nullopt},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(FormatTfh500(c.e0, c.n0), c.number) << c.e0 << "," << c.n0;
    EXPECT_EQ(CompanyTfh500(c.e0, c.n0), c.company) << c.e0 << "," << c.n0;
  }
}

TEST(Tfh500, SheetIndexWithinTheKilometreSquare) {
  struct Case {
    double x, y;
    std::optional<int> k;
  };
  const Case cases[] = {
      {438000, 2530800, 1},
      {438750, 2530000, 20},
      {438250, 2530600, 6},
      {438500, 2530200, 15},
      {438100, 2530200, std::nullopt},
      // The easting fraction rounds to 1.00: no column.
      {438998, 2530200, std::nullopt},
      // Within 5 m of a corner.
      {438502, 2530196, 15},
  };
  for (const Case &c : cases) EXPECT_EQ(findtfh(c.x, c.y), c.k) << c.x << "," << c.y;
  // The string overload takes blanks around a number and a decimal point, and gives nothing for
  // text that is not a number.
  EXPECT_EQ(findtfh("438500", "2530200"), 15);
  EXPECT_EQ(findtfh(" 438500 ", "2530200.0"), 15);
  EXPECT_EQ(findtfh("abc", "2530200"), std::nullopt);
}

TEST(Tfh500, SnapsDownwardAlsoBelowZero) {
  EXPECT_EQ(SnapTfh500(438612.3, 2530399.9), (SheetCorner{438500, 2530200}));
  EXPECT_EQ(SnapTfh500(438500, 2530400), (SheetCorner{438500, 2530400}));
  // -0.5 snaps to -250 and -200.1 to -400: down to the multiple of 250 and of 200 below, not
  // toward zero.
  EXPECT_EQ(SnapTfh500(-0.5, -200.1), (SheetCorner{-250, -400}));
}

}  // namespace
}  // namespace varnoth::sheets
