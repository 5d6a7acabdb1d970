#include "cad/geometry/spatial_index.h"

#include <gtest/gtest.h>

#include <vector>

namespace varnoth::cad {
namespace {

using geom::Box2;
using geom::Point2;
using Ids = std::vector<SpatialIndex::Id>;

SpatialIndex::Shape line(double x1, double y1, double x2, double y2) {
  return {geom::to_path(geom::Segment{{x1, y1, 0}, {x2, y2, 0}}), false};
}

// A small drawing: lines, a square, a circle, a text box, a point and an arc.
std::vector<std::pair<SpatialIndex::Id, SpatialIndex::Shape>> sample() {
  return {
      {1, line(1, 1, 4, 4)},
      {2, {geom::polygon_path({{5, 5}, {8, 5}, {8, 8}, {5, 8}}), false}},
      {3, {geom::to_path(geom::Circle{{20, 20, 0}, 5}), false}},
      {4, {geom::polygon_path({{30, 0}, {40, 0}, {40, 2}, {30, 2}}), true}},
      {5, line(-5, 5, 15, 5)},
      {6, line(2, 8, 2, 8)},
      {7, {geom::to_path(geom::Arc{{10, 0, 0}, 3, 0, geom::kPi, true}), false}},
  };
}

SpatialIndex built(bool bulk) {
  SpatialIndex ix;
  if (bulk) {
    ix.rebuild(sample());
  } else {
    for (auto &[id, s] : sample()) ix.insert(id, s);
  }
  return ix;
}

TEST(SpatialIndex, SelectionModes) {
  for (bool bulk : {false, true}) {
    SpatialIndex ix = built(bulk);
    EXPECT_EQ(ix.size(), 7u);
    EXPECT_EQ(ix.window({{0, 0}, {10, 10}}), (Ids{1, 2, 6}));
    EXPECT_EQ(ix.crossing({{0, 0}, {10, 10}}), (Ids{1, 2, 5, 6, 7}));
    EXPECT_EQ(ix.crossing({{18, 18}, {22, 22}}), Ids{});  // inside the circle, touching nothing
    EXPECT_EQ(ix.crossing({{24, 19}, {26, 21}}), Ids{3});
    EXPECT_EQ(ix.crossing({{32, 0.5}, {33, 1}}), Ids{4});  // inside the text box
    EXPECT_EQ(ix.candidates({{12, 2.5}, {13, 3}}), Ids{7});
    EXPECT_EQ(ix.crossing({{12, 2.5}, {13, 3}}), Ids{});  // in the arc's box, off the arc
    EXPECT_EQ(ix.fence({{0, 6}, {10, 6}}), Ids{2});
    EXPECT_EQ(ix.fence({{0, 6}, {10, 6}, {10, -1}}), (Ids{2, 5, 7}));
    EXPECT_EQ(ix.fence({{31, 1}, {32, 1}}), Ids{4});
    std::vector<Point2> tri{{0, 0}, {10, 0}, {0, 10}};
    EXPECT_EQ(ix.window_polygon(tri), Ids{1});  // the point 6 lies on the outline
    EXPECT_EQ(ix.window_polygon({{0, 0}, {10, 0}, {0, 10.5}}), (Ids{1, 6}));
    EXPECT_EQ(ix.crossing_polygon(tri), (Ids{1, 2, 5, 6, 7}));
  }
}

TEST(SpatialIndex, FollowsChanges) {
  SpatialIndex ix = built(false);
  EXPECT_TRUE(ix.remove(2));
  EXPECT_FALSE(ix.remove(2));
  EXPECT_FALSE(ix.contains(2));
  ix.insert(1, line(101, 101, 104, 104));  // moved: the old place no longer answers
  EXPECT_EQ(ix.window({{0, 0}, {10, 10}}), Ids{6});
  EXPECT_EQ(ix.window({{100, 100}, {110, 110}}), Ids{1});
  EXPECT_EQ(ix.box(1).min.x, 101);
  EXPECT_EQ(ix.size(), 6u);
  ix.insert(1, {});  // an empty outline takes the id out
  EXPECT_FALSE(ix.contains(1));
  ix.clear();
  EXPECT_EQ(ix.crossing({{-100, -100}, {100, 100}}), Ids{});
  // Rebuilding with a repeated id keeps its last shape only.
  ix.rebuild({{9, line(0, 0, 1, 1)}, {9, line(50, 50, 51, 51)}});
  EXPECT_EQ(ix.size(), 1u);
  EXPECT_EQ(ix.candidates({{-1, -1}, {2, 2}}), Ids{});
  EXPECT_EQ(ix.candidates({{49, 49}, {52, 52}}), Ids{9});
}

}  // namespace
}  // namespace varnoth::cad
