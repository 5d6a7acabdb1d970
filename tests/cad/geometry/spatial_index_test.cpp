#include "cad/geometry/spatial_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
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

// Shapes of every kind the index keeps apart, near the point (x0, y0): plain and bulged
// polylines (one arc, all arcs alike, arcs of several sizes), circles, boxes along the axes
// (both ways round) and turned, points, open lines, shapes of several runs, shapes with heights,
// filled or not.
std::vector<SpatialIndex::Shape> shapeKinds(double x0, double y0, std::mt19937_64 &rng) {
  std::uniform_real_distribution<double> at(0, 60), size(0.5, 8), unit(0, 1);
  std::vector<SpatialIndex::Shape> out;
  for (int kind = 0; kind < 12; ++kind) {
    const double x = x0 + at(rng), y = y0 + at(rng), r = size(rng);
    SpatialIndex::Shape s;
    s.filled = unit(rng) < 0.3;
    const int n = 3 + kind % 4;
    std::vector<Point2> ring;
    for (int k = 0; k < n; ++k)
      ring.push_back(
          {x + r * std::cos(2 * geom::kPi * k / n), y + r * std::sin(2 * geom::kPi * k / n)});
    switch (kind) {
      case 0:
      case 1:
        s.path = geom::polygon_path(ring);
        break;
      case 2:  // one arc side
        s.path = geom::polygon_path(ring);
        s.path[1].bulge = unit(rng) - 0.5;
        break;
      case 3:  // a circle
        s.path = geom::to_path(geom::Circle{{x, y, 0}, r});
        break;
      case 4:  // arcs of several sizes on a long outline
        for (int k = 0; k < 70; ++k)
          s.path.push_back({{x + k, y, 0}, {x + k + 1, y + (k % 2), 0}, k % 3 ? 0.0 : unit(rng)});
        break;
      case 5:  // a box along the axes, first side along x
        s.path = geom::polygon_path({{x, y}, {x + r, y}, {x + r, y + r / 2}, {x, y + r / 2}});
        break;
      case 6:  // and first side along y
        s.path = geom::polygon_path({{x, y}, {x, y + r}, {x + r / 3, y + r}, {x + r / 3, y}});
        break;
      case 7: {  // a turned box
        auto c = geom::text_corners({x, y, 0}, r, r / 3, unit(rng) * geom::kPi);
        s.path = geom::polygon_path({c[0].xy(), c[1].xy(), c[2].xy(), c[3].xy()});
        break;
      }
      case 8:  // a point
        s.path = {{{x, y, 0}, {x, y, 0}, 0}};
        break;
      case 9:  // an open line with an arc
        s.path = {{{x, y, 0}, {x + r, y, 0}, 0}, {{x + r, y, 0}, {x + r, y + r, 0}, 0.4}};
        break;
      case 10:  // two runs: a ring and a stem apart from it
        s.path = geom::polygon_path(ring);
        s.path.push_back({{x, y - r - 1, 0}, {x, y - 2 * r, 0}, 0});
        break;
      default:  // with heights
        for (int k = 0; k < n; ++k)
          s.path.push_back({geom::with_z(ring[k], k), geom::with_z(ring[(k + 1) % n], k + 1),
                            k == 0 ? 0.2 : 0.0});
    }
    out.push_back(std::move(s));
  }
  return out;
}

// What the index must answer, from the shapes themselves: each query tried on every shape.
struct Plain {
  std::map<SpatialIndex::Id, SpatialIndex::Shape> shapes;

  Ids where(const Box2 &rect, const std::function<bool(const SpatialIndex::Shape &)> &test) const {
    Ids out;
    for (const auto &[id, s] : shapes) {
      const Box2 b = geom::bbox(s.path).xy();
      const bool meets = b.min.x <= rect.max.x && rect.min.x <= b.max.x && b.min.y <= rect.max.y &&
                         rect.min.y <= b.max.y;
      if (!rect.empty() && meets && test(s)) out.push_back(id);
    }
    return out;
  }
  Ids candidates(const Box2 &rect) const {
    return where(rect, [](const SpatialIndex::Shape &) { return true; });
  }
  Ids window(const Box2 &rect) const {
    return where(
        rect, [&](const SpatialIndex::Shape &s) { return rect.contains(geom::bbox(s.path).xy()); });
  }
  Ids crossing(const Box2 &rect) const {
    const geom::Path outline = geom::box_path(rect);
    return where(rect, [&](const SpatialIndex::Shape &s) {
      return rect.contains(geom::bbox(s.path).xy()) || geom::touches_polygon(s.path, outline) ||
             (s.filled && geom::inside_or_on(s.path, rect.min));
    });
  }
  Ids fence(const std::vector<Point2> &points) const {
    geom::Path line;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
      line.push_back({geom::with_z(points[i], 0), geom::with_z(points[i + 1], 0), 0});
    return where(geom::bbox(line).xy(), [&](const SpatialIndex::Shape &s) {
      return !geom::intersect(s.path, line).empty() ||
             (s.filled && geom::inside_or_on(s.path, points[0]));
    });
  }
  Ids window_polygon(const std::vector<Point2> &polygon) const {
    const geom::Path outline = geom::polygon_path(polygon);
    const Box2 rect = geom::bbox(outline).xy();
    return where(rect, [&](const SpatialIndex::Shape &s) {
      return rect.contains(geom::bbox(s.path).xy()) &&
             geom::strictly_within_polygon(s.path, outline);
    });
  }
  Ids crossing_polygon(const std::vector<Point2> &polygon) const {
    const geom::Path outline = geom::polygon_path(polygon);
    return where(geom::bbox(outline).xy(), [&](const SpatialIndex::Shape &s) {
      return geom::touches_polygon(s.path, outline) ||
             (s.filled && geom::inside_or_on(s.path, polygon[0]));
    });
  }
};

// Every query, on rectangles and lines placed at random and on the shapes' own boxes (whose
// edges the answers must take exactly), against the plain answers.
void ExpectSameAnswers(const SpatialIndex &ix, const Plain &plain, double x0, double y0,
                       const std::string &how) {
  ASSERT_EQ(ix.size(), plain.shapes.size()) << how;
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> at(-5, 65), side(0.01, 30);
  std::vector<Box2> rects;
  for (int i = 0; i < 30; ++i) {
    const double x = x0 + at(rng), y = y0 + at(rng);
    rects.push_back({{x, y}, {x + side(rng), y + side(rng) / 2}});
  }
  for (const auto &[id, s] : plain.shapes) {
    const Box2 b = geom::bbox(s.path).xy();
    EXPECT_EQ(ix.box(id).min.x, b.min.x) << how << " id " << id;
    EXPECT_EQ(ix.box(id).max.y, b.max.y) << how << " id " << id;
    rects.push_back(b);                                                     // just around the shape
    rects.push_back({b.min, {b.max.x, std::nextafter(b.max.y, b.min.y)}});  // a hair short
    rects.push_back({{b.max.x, b.min.y}, {b.max.x + 1, b.max.y}});          // touching its side
    rects.push_back(
        {{b.min.x - 1, b.min.y}, {std::nextafter(b.min.x, -1e300), b.max.y}});  // a hair off
  }
  for (const Box2 &r : rects) {
    ASSERT_EQ(ix.candidates(r), plain.candidates(r)) << how;
    ASSERT_EQ(ix.window(r), plain.window(r)) << how;
    ASSERT_EQ(ix.crossing(r), plain.crossing(r)) << how;
    const std::vector<Point2> fence{r.min, r.max, {r.max.x, r.min.y - 3}};
    ASSERT_EQ(ix.fence(fence), plain.fence(fence)) << how;
    const std::vector<Point2> polygon{
        r.min, {r.max.x, r.min.y}, {(r.min.x + r.max.x) / 2, r.max.y}};
    ASSERT_EQ(ix.window_polygon(polygon), plain.window_polygon(polygon)) << how;
    ASSERT_EQ(ix.crossing_polygon(polygon), plain.crossing_polygon(polygon)) << how;
  }
}

TEST(SpatialIndex, AnswersAsEachShapeTriedInTurn) {
  struct Case {
    const char *how;
    double x0, y0;
  };
  // Near the origin, and where survey drawings lie: single precision there is coarser than
  // the drawing's detail.
  const Case places[] = {{"near 0", -30, -30}, {"survey grid", 500000.125, 3000000.375}};
  for (const Case &c : places) {
    std::mt19937_64 rng(11);
    std::vector<std::pair<SpatialIndex::Id, SpatialIndex::Shape>> all;
    for (int round = 0; round < 4; ++round)
      for (SpatialIndex::Shape &s : shapeKinds(c.x0, c.y0, rng))
        all.emplace_back(static_cast<SpatialIndex::Id>(all.size()), std::move(s));
    // Ids as items number them, and as drawings' handles: large and sparse.
    std::vector<std::pair<SpatialIndex::Id, SpatialIndex::Shape>> handles = all;
    for (auto &[id, s] : handles) id = 0x7000000000ull + id * 977;
    for (const auto &shapes : {all, handles}) {
      const std::string how = std::string(c.how) + (shapes[0].first ? ", handles" : ", items");
      Plain plain;
      for (const auto &[id, s] : shapes) plain.shapes[id] = s;
      {
        SpatialIndex ix;
        ix.rebuild(shapes);
        ExpectSameAnswers(ix, plain, c.x0, c.y0, how + ", built at once");
      }
      {
        SpatialIndex ix;
        for (const auto &[id, s] : shapes) ix.insert(id, s);
        ExpectSameAnswers(ix, plain, c.x0, c.y0, how + ", one at a time");
      }
      {
        // In parts as the drawing window makes them, each part numbering its shapes from 0.
        std::vector<SpatialIndex::Batch> parts(3);
        std::vector<SpatialIndex::Id> firsts;
        for (std::size_t k = 0; k < parts.size(); ++k) {
          const std::size_t from = shapes.size() * k / 3, to = shapes.size() * (k + 1) / 3;
          firsts.push_back(shapes[from].first);
          for (std::size_t i = from; i < to; ++i)
            parts[k].add(shapes[i].first - firsts[k], shapes[i].second);
        }
        SpatialIndex ix;
        ix.rebuild(std::move(parts), firsts);
        ExpectSameAnswers(ix, plain, c.x0, c.y0, how + ", from parts");
        // Then changed: shapes taken out, moved, put back, taken out again.
        for (std::size_t i = 0; i < shapes.size(); i += 3) {
          const SpatialIndex::Id id = shapes[i].first;
          EXPECT_TRUE(ix.remove(id));
          plain.shapes.erase(id);
          if (i % 2) continue;
          SpatialIndex::Shape moved = shapes[(i * 7 + 5) % shapes.size()].second;
          ix.insert(id, moved);
          plain.shapes[id] = moved;
        }
        ExpectSameAnswers(ix, plain, c.x0, c.y0, how + ", changed");
      }
      {
        // Joined into one batch, a repeated id keeping its last shape.
        SpatialIndex::Batch first, second;
        for (std::size_t i = 0; i < shapes.size() / 2; ++i)
          first.add(shapes[i].first, shapes[i].second);
        for (std::size_t i = shapes.size() / 2; i < shapes.size(); ++i)
          second.add(shapes[i].first, shapes[i].second);
        second.add(shapes[0].first, shapes[5].second);
        Plain repeated = plain;
        for (const auto &[id, s] : shapes) repeated.shapes[id] = s;
        repeated.shapes[shapes[0].first] = shapes[5].second;
        first.append(std::move(second));
        SpatialIndex ix;
        ix.rebuild(std::move(first));
        ExpectSameAnswers(ix, repeated, c.x0, c.y0, how + ", repeated id");
      }
    }
  }
}

TEST(SpatialIndex, KeepsOutlinesOfManyPoints) {
  // A contour of 40 000 points between small shapes, built at once and one at a time.
  std::vector<Point2> contour;
  for (int k = 0; k < 40000; ++k) contour.push_back({k * 0.01, std::sin(k * 0.001)});
  geom::Path open = geom::polygon_path(contour);
  open.pop_back();
  for (bool bulk : {true, false}) {
    SpatialIndex ix;
    std::vector<std::pair<SpatialIndex::Id, SpatialIndex::Shape>> shapes{
        {1, line(-5, -5, -4, -4)}, {2, {open, false}}, {3, line(500, 5, 501, 6)}};
    if (bulk) {
      ix.rebuild(shapes);
    } else {
      for (auto &[id, s] : shapes) ix.insert(id, s);
    }
    EXPECT_EQ(ix.box(2).max.x, 399.99);
    EXPECT_EQ(ix.window({{-1, -2}, {400, 2}}), Ids{2});
    EXPECT_EQ(ix.window({{-1, -2}, {399.98, 2}}), Ids{});
    EXPECT_EQ(ix.crossing({{-6, -6}, {1, 1}}), (Ids{1, 2}));
    EXPECT_EQ(ix.fence({{250, -3}, {250, 3}, {500.5, 5.5}}), (Ids{2, 3}));
  }
}

TEST(SpatialIndex, KeepsShapesWhoseIdsTheTableGrowsOver) {
  // An id too large for the table at first is kept apart; it must still be found once the
  // table has grown past it.
  SpatialIndex ix;
  ix.insert(100000, line(0, 0, 1, 1));
  for (SpatialIndex::Id id = 0; id < 70000; ++id) ix.insert(id, line(5, 5, 6, 6));
  EXPECT_TRUE(ix.contains(100000));
  EXPECT_EQ(ix.size(), 70001u);
  EXPECT_EQ(ix.window({{-1, -1}, {2, 2}}), Ids{100000});
  EXPECT_TRUE(ix.remove(100000));
  EXPECT_FALSE(ix.contains(100000));
  EXPECT_EQ(ix.window({{-1, -1}, {2, 2}}), Ids{});
}

}  // namespace
}  // namespace varnoth::cad
