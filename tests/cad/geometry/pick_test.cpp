/*
 * Checks how ChoosePick picks one hit from candidates in drawing order, each with a distance and a
 * flag that the cases use for fills, against a box size of 1.0. It returns the chosen index, or
 * -1. A distance up to and including 1 counts, so 1.2 and 1.5 do not. The nearer hit wins and a
 * tie goes to the later one on top. A fill's inside, at infinite distance, yields to any counted
 * hit, even a farther fill edge.
 */
#include "cad/geometry/pick.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace varnoth::cad {
namespace {

TEST(PickRanking, LinesEdgesAndTextsComeBeforeTheInsideOfAFill) {
  constexpr double kNone = std::numeric_limits<double>::infinity();
  const PickHit fillInside{kNone, true};  // the pick deep inside a fill
  struct Case {
    const char *what;
    std::vector<PickHit> hits;  // in drawing order, the last on top
    long expected;
  };
  const Case cases[] = {
      {"a line over a fill", {fillInside, {0.4, false}}, 1},
      {"a line under a fill", {{0.4, false}, fillInside}, 0},
      {"a fill alone", {fillInside}, 0},
      {"a line just outside the box, on a fill", {fillInside, {1.2, false}}, 0},
      {"a text on a fill (inside the text)", {fillInside, {0, false}}, 1},
      {"a fill's own edge before another fill's inside", {fillInside, {0.3, true}}, 1},
      {"a fill's edge before a line farther off", {{0.2, true}, {0.6, false}}, 0},
      {"the nearer of two lines", {{0.2, false}, {0.6, false}}, 0},
      {"equally near lines: the one on top", {{0.5, false}, {0.5, false}}, 1},
      {"two fills: the one on top", {fillInside, fillInside}, 1},
      {"a line on the box's edge", {{1, false}}, 0},
      {"nothing within the box", {{1.5, false}, {kNone, false}}, -1},
      {"no candidates", {}, -1},
  };
  // The box size is 1.0, so 1 is on the edge and counts while 1.2 does not.
  for (const Case &c : cases) EXPECT_EQ(ChoosePick(c.hits, 1.0), c.expected) << c.what;
}

}  // namespace
}  // namespace varnoth::cad
