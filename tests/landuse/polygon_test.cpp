/*
 * Checks three polygon helpers on small hand-worked cases: the azimuth of a direction from a start
 * point, whether a point lies in a polygon given as separate x and y vectors, and the area of a
 * flat list of alternating x, y values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "landuse/landuse.h"

namespace varnoth::landuse {
namespace {

// The table shows azimuth running clockwise from the positive y axis: (1,1) gives pi/4, (-1,1)
// gives 2pi - pi/4, and a zero-length direction gives 0.
TEST(PtAzimuth, QuadrantsAndDegenerateDirections) {
  const double pi = kAreaPi;
  struct Case {
    double x, y, expected;
  };
  const Case cases[] = {
      {1, 1, pi / 4},
      {1, -1, pi - pi / 4},
      {-1, -1, pi + pi / 4},
      {-1, 1, 2 * pi - pi / 4},
      {0, 5, 0},
      {0, -5, pi},
      {0, 0, 0},
  };
  for (const Case &c : cases) EXPECT_NEAR(PtAzimuth(0, 0, c.x, c.y), c.expected, 1e-14) << c.x;
  // Due east and due west fall just beside the axis.
  EXPECT_LT(PtAzimuth(0, 0, 1, 0), pi / 2);
  EXPECT_GT(PtAzimuth(0, 0, -1, 0), 3 * pi / 2);
}

// Both vector pairs trace the same 10 by 10 square in opposite turning directions, so each case
// must agree for both; (5,0) lies on the bottom edge and counts as inside.
TEST(PointInPoly, InsideOutsideAndOnTheOutlineInEitherOrder) {
  std::vector<double> x = {0, 10, 10, 0}, y = {0, 0, 10, 10};
  std::vector<double> cx = {0, 0, 10, 10}, cy = {0, 10, 10, 0};
  struct Case {
    double px, py;
    bool inside;
  };
  const Case cases[] = {{5, 5, true}, {15, 5, false}, {5, 0, true}, {-1, 5, false}};
  for (const Case &c : cases) {
    EXPECT_EQ(PointInPoly(3, x, y, c.px, c.py), c.inside) << c.px << "," << c.py;
    EXPECT_EQ(PointInPoly(3, cx, cy, c.px, c.py), c.inside) << "clockwise " << c.px;
  }
  std::vector<double> one = {3};
  EXPECT_FALSE(PointInPoly(0, one, one, 3, 3));
  EXPECT_FALSE(PointInPoly(0, one, one, 4, 4));
}

// A 100 by 100 square gives 10000 whichever way it is listed and with or without its first point
// repeated at the end; two points or one point give 0.
TEST(FormulaArea, ClosesTheOutlineAndIgnoresOrder) {
  EXPECT_DOUBLE_EQ(FormulaArea(std::vector<double>{0, 0, 100, 0, 100, 100, 0, 100}), 10000);
  EXPECT_DOUBLE_EQ(FormulaArea(std::vector<double>{0, 100, 100, 100, 100, 0, 0, 0}), 10000);
  EXPECT_DOUBLE_EQ(FormulaArea(std::vector<double>{0, 0, 100, 0, 100, 100, 0, 100, 0, 0}), 10000);
  EXPECT_EQ(FormulaArea(std::vector<double>{1, 2, 3, 4}), 0);
  EXPECT_EQ(FormulaArea(std::vector<double>{1, 2}), 0);
}

}  // namespace
}  // namespace varnoth::landuse
