/*
 * Exercises the plan geometry routines through tables and single cases: polylines are built as
 * vertex lists whose bulge bends the segment to the next vertex, then measured, exploded into
 * segments and arcs, intersected, offset, located against, boxed and transformed. Small helpers
 * build the shared square and stadium and compare vertex lists. Each table loop streams its case
 * name into failing expectations, so a failure names its row. Expected values are worked by hand
 * from the geometry, as traced in the comments below.
 */
#include "cad/geometry/geom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnoth::cad::geom {
namespace {

BulgePolyline poly(std::vector<PolyVertex> v, bool closed) {
  BulgePolyline p;
  p.vertices = std::move(v);
  p.closed = closed;
  return p;
}

// Vertices sit at height 0. Bulge 0 keeps the segment to the next vertex straight; bulge 1 turns
// it into a half circle on that chord, as the stadium and area cases show.
PolyVertex V(double x, double y, double bulge = 0) { return {{x, y, 0}, bulge}; }

// 10 × 10 square, counter-clockwise.
BulgePolyline square(bool closed = true) {
  // Corners are listed counter-clockwise, so the signed area is +100; the cw case lists them the
  // other way and gets -100.
  return poly({V(0, 0), V(10, 0), V(10, 10), V(0, 10)}, closed);
}

// Stadium: two straight sides of 10 and two half circles of radius 5, counter-clockwise.
BulgePolyline stadium() { return poly({V(0, 0), V(10, 0, 1), V(10, 10), V(0, 10, 1)}, true); }

// ---- Area and length -----------------------------------------------------------------------

TEST(GeomArea, TableOfPolylines) {
  struct Case {
    const char *name;
    BulgePolyline p;
    double signed_area;
  };
  // Half disc of radius 5, 25π/2 ≈ 39.27: a bulge of ±1 on a 10-long edge adds or removes exactly
  // this.
  const double half_disc = kPi * 25 / 2;
  // Two bulge-1 arcs between (0,0) and (10,0) make a full circle of radius 5. A bulge of tan(π/8)
  // sweeps a quarter turn (sweep = 4·atan(bulge)), so (10,0)→(0,10) is a quarter of the circle of
  // radius 10 about the origin. The unit square far from the origin checks that large coordinates
  // do not swamp an area of 1.
  std::vector<Case> cases = {
      {"ccw square", square(), 100},
      {"cw square", poly({V(0, 0), V(0, 10), V(10, 10), V(10, 0)}, true), -100},
      {"open square measured as if closed", square(false), 100},
      {"arc bulging out", poly({V(0, 0), V(10, 0, 1), V(10, 10), V(0, 10)}, true), 100 + half_disc},
      {"arc bulging in", poly({V(0, 0), V(10, 0, -1), V(10, 10), V(0, 10)}, true), 100 - half_disc},
      {"circle of two half arcs", poly({V(0, 0, 1), V(10, 0, 1)}, true), kPi * 25},
      {"open: last bulge does not bend the closure",
       poly({V(0, 0), V(10, 0), V(10, 10), V(0, 10, 1)}, false), 100},
      {"quarter-circle bulge", poly({V(0, 0), V(10, 0, std::tan(kPi / 8)), V(0, 10)}, true),
       kPi * 100 / 4},
      {"two vertices", poly({V(0, 0), V(10, 0)}, false), 0},
      {"far from the origin",
       poly({V(500000, 3000000), V(500001, 3000000), V(500001, 3000001), V(500000, 3000001)}, true),
       1},
  };
  for (const Case &c : cases) {
    // The tolerance scales with the area for large positive areas and is 1e-9 absolute otherwise,
    // since max takes 1 for negative and small values.
    EXPECT_NEAR(signed_area(c.p), c.signed_area, 1e-9 * std::max(1.0, c.signed_area)) << c.name;
    EXPECT_NEAR(area(c.p), std::fabs(c.signed_area), 1e-9 * std::max(1.0, c.signed_area)) << c.name;
  }
}

TEST(GeomLength, SegmentsArcsAndClosure) {
  // A 3-4-5 chord: straight it is 5; with bulge ±1 it is a half circle of diameter 5, π·2.5
  // whichever way it bends.
  EXPECT_DOUBLE_EQ(bulge_segment_length({0, 0, 0}, {3, 4, 0}, 0, false), 5);
  EXPECT_NEAR(bulge_segment_length({0, 0, 0}, {3, 4, 0}, 1, false), kPi * 2.5, 1e-12);
  EXPECT_NEAR(bulge_segment_length({0, 0, 0}, {3, 4, 0}, -1, false), kPi * 2.5, 1e-12);
  // A closed square counts its closing edge (40); an open one stops at three edges (30).
  EXPECT_DOUBLE_EQ(length(square(true)), 40);
  EXPECT_DOUBLE_EQ(length(square(false)), 30);
  // Two sides of 10 plus two half circles of radius 5: 20 + 10π.
  EXPECT_NEAR(length(stadium()), 20 + 10 * kPi, 1e-9);
  BulgePolyline p3 = poly({{{0, 0, 0}, 5}, {{3, 4, 12}, 0}}, false);
  p3.is3d = true;  // bulges do not count on a 3-D polyline; heights do
  // Plan run 5 and rise 12 give √(9+16+144) = 13; the bulge of 5 is ignored.
  EXPECT_DOUBLE_EQ(length(p3), 13);
  // Counter-clockwise from 0 to π/2 is a quarter of radius 2 (π); clockwise between the same
  // angles is the other three quarters (3π).
  EXPECT_NEAR(length(Arc{{0, 0, 0}, 2, 0, kPi / 2, true}), kPi, 1e-12);
  EXPECT_NEAR(length(Arc{{0, 0, 0}, 2, 0, kPi / 2, false}), 3 * kPi, 1e-12);
  // Major axis (2,0) with ratio 1 over a full parameter turn is a circle of radius 2, 4π long.
  EXPECT_NEAR(length(Ellipse{{0, 0, 0}, {2, 0}, 1, 0, 2 * kPi}), 4 * kPi, 1e-9);
}

TEST(GeomArea, CentroidWithArc) {
  // Both shapes are symmetric, so the centroid is the centre of the circle (5,0) and the middle of
  // the stadium (5,5).
  auto c = centroid(to_path(poly({V(0, 0, 1), V(10, 0, 1)}, true)));
  ASSERT_TRUE(c);
  EXPECT_NEAR(c->x, 5, 1e-9);
  EXPECT_NEAR(c->y, 0, 1e-9);
  auto s = centroid(to_path(stadium()));
  EXPECT_NEAR(s->x, 5, 1e-9);
  EXPECT_NEAR(s->y, 5, 1e-9);
}

// ---- Explode -------------------------------------------------------------------------------

TEST(GeomExplode, SegmentOrderArcsAndZeroLengthKept) {
  // Five vertices closed give five pieces, the closing one included. The repeated (10,10) yields a
  // zero-length segment that is kept, and the elevation 3 becomes each piece's z.
  BulgePolyline p = poly({V(0, 0), V(10, 0, 1), V(10, 10), V(10, 10), V(0, 10, -0.5)}, true);
  p.elevation = 3;
  std::vector<Piece> pieces = explode(p);
  ASSERT_EQ(pieces.size(), 5u);
  ASSERT_TRUE(std::holds_alternative<Segment>(pieces[0]));
  ASSERT_TRUE(std::holds_alternative<Arc>(pieces[1]));
  ASSERT_TRUE(std::holds_alternative<Segment>(pieces[2]));  // between the repeated vertices
  ASSERT_TRUE(std::holds_alternative<Segment>(pieces[3]));
  ASSERT_TRUE(std::holds_alternative<Arc>(pieces[4]));  // the closing segment
  const Arc &a = std::get<Arc>(pieces[1]);
  EXPECT_NEAR(a.center.x, 10, 1e-12);
  EXPECT_NEAR(a.center.y, 5, 1e-12);
  EXPECT_NEAR(a.radius, 5, 1e-12);
  EXPECT_TRUE(a.ccw);
  EXPECT_NEAR(a.start_point().x, 10, 1e-12);
  EXPECT_NEAR(a.start_point().y, 0, 1e-12);
  EXPECT_NEAR(a.end_point().y, 10, 1e-12);
  EXPECT_DOUBLE_EQ(a.center.z, 3);
  const Segment &z = std::get<Segment>(pieces[2]);
  EXPECT_EQ(z.a, z.b);
  EXPECT_EQ(z.a, (Point3{10, 10, 3}));
  const Arc &cw = std::get<Arc>(pieces[4]);
  EXPECT_FALSE(cw.ccw);
  EXPECT_NEAR(cw.start_point().x, 0, 1e-12);
  EXPECT_NEAR(cw.start_point().y, 10, 1e-12);
  EXPECT_NEAR(cw.end_point().y, 0, 1e-12);
  // Bulge -0.5 gives a clockwise sweep of 4·atan(0.5) ≈ 1.855 rad from (0,10) back to (0,0).
  EXPECT_NEAR(cw.sweep(), 4 * std::atan(0.5), 1e-12);
  // Open: four vertices, three pieces, with no closing piece.
  EXPECT_EQ(explode(square(false)).size(), 3u);
}

// ---- Intersections -------------------------------------------------------------------------

Path line(double x1, double y1, double x2, double y2) {
  // Plan segment at z 0, wrapped as a path so it can be crossed with any other path.
  return to_path(Segment{{x1, y1, 0}, {x2, y2, 0}});
}

TEST(GeomIntersect, TableOfCases) {
  struct Case {
    const char *name;
    Path a, b;
    std::vector<Point2> expected;  // in order
  };
  Circle c5{{0, 0, 0}, 5};
  // Two circles of radius 5 with centres 8 apart meet at x = 4, y = ±√(25-16) = ±3. The radius-3
  // circle at (2,0) reaches x = 5 and touches the outer one there. The arcs [0,π] and [π/2,3π/2]
  // overlap over [π/2,π], whose ends are (0,5) and (-5,0).
  std::vector<Case> cases = {
      {"crossing lines", line(0, 0, 10, 10), line(0, 10, 10, 0), {{5, 5}}},
      {"meeting at an end", line(0, 0, 10, 0), line(10, 0, 10, 5), {{10, 0}}},
      {"T without reaching", line(0, 0, 10, 0), line(5, 1, 5, 5), {}},
      {"parallel", line(0, 0, 10, 0), line(0, 1, 10, 1), {}},
      {"collinear overlap gives its ends", line(0, 0, 10, 0), line(12, 0, 4, 0), {{4, 0}, {10, 0}}},
      {"collinear touching end to end", line(0, 0, 10, 0), line(10, 0, 20, 0), {{10, 0}}},
      {"line through circle, in line order", line(10, 0, -10, 0), to_path(c5), {{5, 0}, {-5, 0}}},
      {"line tangent to circle", line(-10, 5, 10, 5), to_path(c5), {{0, 5}}},
      {"line misses the arc but not its circle",
       line(-10, 0, 10, 0),
       to_path(Arc{{0, 0, 0}, 5, kPi / 4, 3 * kPi / 4, true}),
       {}},
      {"line crosses a clockwise arc",
       line(0, 0, 0, 10),
       to_path(Arc{{0, 0, 0}, 5, 3 * kPi / 4, kPi / 4, false}),
       {{0, 5}}},
      {"two circles", to_path(c5), to_path(Circle{{8, 0, 0}, 5}), {{4, 3}, {4, -3}}},
      {"circles touching outside", to_path(c5), to_path(Circle{{10, 0, 0}, 5}), {{5, 0}}},
      {"circles touching inside", to_path(c5), to_path(Circle{{2, 0, 0}, 3}), {{5, 0}}},
      {"arcs on one circle overlapping",
       to_path(Arc{{0, 0, 0}, 5, 0, kPi, true}),
       to_path(Arc{{0, 0, 0}, 5, kPi / 2, 3 * kPi / 2, true}),
       {{0, 5}, {-5, 0}}},
      {"square and a line through its middle: order along the square",
       to_path(square()),
       line(-1, 5, 11, 5),
       {{10, 5}, {0, 5}}},
      {"line through a vertex is reported once", to_path(square()), line(5, -5, 15, 5), {{10, 0}}},
      {"square against itself gives its corners once",
       to_path(square()),
       to_path(square()),
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
  };
  for (const Case &c : cases) {
    std::vector<Point3> got = intersect(c.a, c.b);
    // meet must agree with whether intersect finds any point.
    EXPECT_EQ(meet(c.a, c.b), !c.expected.empty()) << c.name;
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, c.expected[i].x, 1e-7) << c.name << " point " << i;
      EXPECT_NEAR(got[i].y, c.expected[i].y, 1e-7) << c.name << " point " << i;
    }
  }
}

TEST(GeomIntersect, HeightFromTheFirstCurveAndSelfCrossing) {
  // The slope rises from z 10 to 20 over x 0..10, so the crossing at x = 4 has z = 14, taken from
  // the first path, not from the flat second.
  Path slope = to_path(Segment{{0, 0, 10}, {10, 0, 20}});
  auto p = intersect(slope, line(4, -1, 4, 1));
  ASSERT_EQ(p.size(), 1u);
  EXPECT_NEAR(p[0].z, 14, 1e-12);
  // A figure of eight crosses itself once; a square does not.
  Path eight = to_path(poly({V(0, 0), V(10, 10), V(10, 0), V(0, 10)}, true));
  auto s = self_intersections(eight);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_NEAR(s[0].x, 5, 1e-12);
  EXPECT_TRUE(self_intersections(to_path(square())).empty());
}

// ---- Nearest point -------------------------------------------------------------------------

TEST(GeomNearest, LinesArcsAndHeights) {
  // The plan foot of (2.5,5) is (2.5,0), a quarter along, so z = 10 + 0.25·10 = 12.5.
  Point3 p = nearest(Segment{{0, 0, 10}, {10, 0, 20}}, {2.5, 5});
  EXPECT_NEAR(p.x, 2.5, 1e-12);
  EXPECT_NEAR(p.z, 12.5, 1e-12);  // height by plan distance
  // A point before the start clamps to the start point with its own height.
  EXPECT_EQ(nearest(Segment{{0, 0, 10}, {10, 0, 20}}, {-3, 1}), (Point3{0, 0, 10}));
  Arc quarter{{0, 0, 0}, 5, 0, kPi / 2, true};
  // (10,10) lies at 45°, inside the sweep, so the radius-5 arc gives (5/√2, 5/√2).
  Point3 q = nearest(quarter, {10, 10});
  EXPECT_NEAR(q.x, 5 / std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(q.y, 5 / std::sqrt(2.0), 1e-12);
  // From (-1,-10) the start (5,0) is √136 ≈ 11.7 away and the end (0,5) is √226 ≈ 15.0, so the
  // start wins.
  Point3 e = nearest(quarter, {-1, -10});  // outside the sweep: the nearer end
  EXPECT_NEAR(e.x, 5, 1e-12);
  EXPECT_NEAR(e.y, 0, 1e-12);
  auto n = nearest(to_path(square()), {5, 5});  // four equal distances: the first edge
  ASSERT_TRUE(n);
  EXPECT_EQ(n->edge, 0u);
  EXPECT_NEAR(n->point.y, 0, 1e-12);
  EXPECT_NEAR(n->distance, 5, 1e-12);
  // The circle point toward (1,10) is the centre plus radius 2 in +y; z comes from the centre.
  Point3 c = nearest(Circle{{1, 1, 2}, 2}, {1, 10});
  EXPECT_EQ(c, (Point3{1, 3, 2}));
}

// ---- Offset --------------------------------------------------------------------------------

void expect_vertices(const BulgePolyline &p, const std::vector<PolyVertex> &v, const char *name) {
  ASSERT_EQ(p.vertices.size(), v.size()) << name;
  for (std::size_t i = 0; i < v.size(); ++i) {
    EXPECT_NEAR(p.vertices[i].p.x, v[i].p.x, 1e-9) << name << " vertex " << i;
    EXPECT_NEAR(p.vertices[i].p.y, v[i].p.y, 1e-9) << name << " vertex " << i;
    EXPECT_NEAR(p.vertices[i].bulge, v[i].bulge, 1e-9) << name << " vertex " << i;
  }
}

TEST(GeomOffset, LinesArcsCircles) {
  // A positive distance moves to the right of travel: an eastward line drops to y = -2.
  auto l = offset(Segment{{0, 0, 0}, {10, 0, 0}}, 2);  // right of travel
  ASSERT_TRUE(l);
  EXPECT_EQ(l->a, (Point3{0, -2, 0}));
  EXPECT_EQ(l->b, (Point3{10, -2, 0}));
  EXPECT_EQ(offset(Segment{{0, 0, 0}, {10, 0, 0}}, -2)->a, (Point3{0, 2, 0}));
  EXPECT_DOUBLE_EQ(offset(Circle{{0, 0, 0}, 5}, 2)->radius, 7);
  EXPECT_DOUBLE_EQ(offset(Circle{{0, 0, 0}, 5}, -2)->radius, 3);
  // Shrinking radius 5 by 5 leaves no curve, so the result is empty; likewise -6 on the radius-5
  // arc.
  EXPECT_FALSE(offset(Circle{{0, 0, 0}, 5}, -5));
  Arc a{{0, 0, 0}, 5, 0, kPi / 2, true};
  EXPECT_DOUBLE_EQ(offset(a, 1)->radius, 6);
  // A clockwise arc also grows with +1, so for arcs the sign means out from the centre, whatever
  // the direction.
  EXPECT_DOUBLE_EQ(offset(Arc{{0, 0, 0}, 5, 0, kPi / 2, false}, 1)->radius, 6);
  EXPECT_FALSE(offset(a, -6));
  // Through a point: the side is the point's.
  EXPECT_EQ(offset_through(Segment{{0, 0, 0}, {10, 0, 0}}, {3, 3})->a, (Point3{0, 3, 0}));
  EXPECT_EQ(offset_through(Segment{{0, 0, 0}, {10, 0, 0}}, {3, -4})->b, (Point3{10, -4, 0}));
  // A circle through (3,8) has radius hypot(3,8) ≈ 8.544.
  EXPECT_DOUBLE_EQ(offset_through(Circle{{0, 0, 0}, 5}, {3, 4.0 * 2})->radius,
                   std::hypot(3.0, 8.0));
  EXPECT_DOUBLE_EQ(offset_through(a, {0, 2})->radius, 2);
  EXPECT_FALSE(offset_through(Segment{{0, 0, 0}, {10, 0, 0}}, {3, 0}));
}

TEST(GeomOffset, PolylinesTable) {
  struct Case {
    const char *name;
    BulgePolyline p;
    double d;
    std::vector<PolyVertex> expected;
  };
  // For closed polylines a positive distance goes outward whatever the orientation; the cw square
  // shows this.
  BulgePolyline cw = poly({V(0, 0), V(0, 10), V(10, 10), V(10, 0)}, true);
  BulgePolyline frame = poly({V(0, 0), V(10, 0), V(10, 10), V(0, 10), V(0, 0)}, false);
  // The frame is open but ends where it began, so its corners are mitred as a loop. For the open
  // path, the corner (10,0) turning left moves out to (11,-1) on the right. In the stadium,
  // straight sides shift and the half-circle bulges stay 1 while the radii become 6 or 3.
  std::vector<Case> cases = {
      {"closed ccw square, positive goes out",
       square(),
       1,
       {V(-1, -1), V(11, -1), V(11, 11), V(-1, 11)}},
      {"closed ccw square, negative goes in", square(), -1, {V(1, 1), V(9, 1), V(9, 9), V(1, 9)}},
      {"closed cw square, positive goes out too",
       cw,
       1,
       {V(-1, -1), V(-1, 11), V(11, 11), V(11, -1)}},
      {"open path, positive to the right of travel",
       poly({V(0, 0), V(10, 0), V(10, 10)}, false),
       1,
       {V(0, -1), V(11, -1), V(11, 10)}},
      {"open path, negative to the left",
       poly({V(0, 0), V(10, 0), V(10, 10)}, false),
       -1,
       {V(0, 1), V(9, 1), V(9, 10)}},
      {"frame whose ends meet is offset as a loop",
       frame,
       2,
       {V(-2, -2), V(12, -2), V(12, 12), V(-2, 12), V(-2, -2)}},
      {"stadium outward, half circles grow",
       stadium(),
       1,
       {V(0, -1), V(10, -1, 1), V(10, 11), V(0, 11, 1)}},
      {"stadium inward", stadium(), -2, {V(0, 2), V(10, 2, 1), V(10, 8), V(0, 8, 1)}},
      {"clockwise arc turning into a line",
       poly({V(0, 0, -1), V(10, 0), V(20, 0)}, false),
       1,
       // The arc (centre to the right of travel) shrinks to radius 4 and is carried on round
       // to where it meets the shifted line y = -1.
       {V(1, 0, -std::tan((kPi + std::asin(0.25)) / 4)), V(5 + std::sqrt(15.0), -1), V(20, -1)}},
  };
  for (const Case &c : cases) {
    auto r = offset(c.p, c.d);
    ASSERT_TRUE(r) << c.name;
    // Offsetting keeps the open or closed flag of the input.
    EXPECT_EQ(r->closed, c.p.closed) << c.name;
    expect_vertices(*r, c.expected, c.name);
  }
}

TEST(GeomOffset, PolylineAreasAndThroughPoint) {
  // A 10×12 rectangle plus a full circle of radius 6: 120 + 36π.
  EXPECT_NEAR(area(*offset(stadium(), 1)), 120 + 36 * kPi, 1e-9);
  // Inward further than the half width leaves nothing.
  EXPECT_FALSE(offset(poly({V(0, 0), V(10, 0), V(10, 2), V(0, 2)}, true), -1.5));
  // (5,12) lies 2 outside, so the square grows to 14×14 = 196 with sharp corners.
  auto t = offset_through(square(), {5, 12});
  ASSERT_TRUE(t);
  EXPECT_NEAR(area(*t), 196, 1e-9);
  // The signed distance to a point is negative inside the square (2 in) and negative to the left
  // of an open path's travel (3 up from an eastward line).
  EXPECT_NEAR(offset_distance_through(square(), {5, 8}), -2, 1e-12);
  EXPECT_NEAR(offset_distance_through(poly({V(0, 0), V(10, 0)}, false), {5, 3}), -3, 1e-12);
  // A point on the outline gives no offset.
  EXPECT_FALSE(offset_through(square(), {5, 10}));
  // A step keeps its shape inward.
  BulgePolyline step = poly({V(0, 0), V(10, 0), V(10, 1), V(11, 1), V(11, 10), V(0, 10)}, true);
  auto in = offset(step, -2);
  ASSERT_TRUE(in);
  EXPECT_NEAR(area(*in), 6 * 6 + 5, 1e-9);
  // A tab narrower than twice the distance is swallowed by an inward offset.
  BulgePolyline tab =
      poly({V(0, 0), V(10, 0), V(10, 10), V(6, 10), V(6, 11), V(5, 11), V(5, 10), V(0, 10)}, true);
  auto t2 = offset(tab, -1);
  ASSERT_TRUE(t2);
  EXPECT_NEAR(area(*t2), 64, 1e-9);
  EXPECT_NEAR(bbox(*t2).max.y, 9, 1e-9);
}

// ---- Point in polygon ----------------------------------------------------------------------

TEST(GeomLocate, PolygonsWithArcs) {
  // The stadium's half circles are centred at (0,5) and (10,5), so it spans x -5..15. (-3,8) is
  // √18 ≈ 4.24 from (0,5), inside; (-4,0.5) is ≈ 6.02, outside. The bite removes the half disc
  // about (10,5): (8,5) is 2 from it and outside the shape, while (6,0.5) is ≈ 6.02 from it and
  // inside.
  Path st = to_path(stadium());
  Path bite = to_path(poly({V(0, 0), V(10, 0, -1), V(10, 10), V(0, 10)}, true));
  struct Case {
    const Path *poly;
    Point2 q;
    Location want;
  };
  std::vector<Case> cases = {
      {&st, {5, 5}, Location::kInside},     {&st, {12, 5}, Location::kInside},
      {&st, {16, 5}, Location::kOutside},   {&st, {15, 5}, Location::kBoundary},
      {&st, {-3, 8}, Location::kInside},    {&st, {-4, 0.5}, Location::kOutside},
      {&bite, {8, 5}, Location::kOutside},  {&bite, {4, 5}, Location::kInside},
      {&bite, {6, 0.5}, Location::kInside}, {&st, {5, 0}, Location::kBoundary},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(locate(*c.poly, c.q), c.want) << c.q.x << "," << c.q.y;
  }
  // An open outline is closed by a straight line.
  EXPECT_EQ(locate(to_path(square(false)), {5, 5}), Location::kInside);
}

TEST(GeomLocate, PathsAgainstPolygons) {
  Path win = box_path({{0, 0}, {10, 10}});
  EXPECT_TRUE(within_polygon(line(1, 1, 9, 9), win));
  EXPECT_TRUE(within_polygon(line(0, 0, 10, 0), win));  // on the outline counts
  EXPECT_FALSE(within_polygon(line(1, 1, 11, 9), win));
  EXPECT_TRUE(touches_polygon(line(1, 1, 11, 9), win));
  EXPECT_FALSE(touches_polygon(line(11, 1, 12, 9), win));
  // A circle around the window neither lies in it nor touches it.
  EXPECT_FALSE(touches_polygon(to_path(Circle{{5, 5, 0}, 20}), win));
  // An arc whose ends are inside but which bulges out of a concave polygon.
  Path u = polygon_path({{0, 0}, {10, 0}, {10, 10}, {7, 10}, {7, 3}, {3, 3}, {3, 10}, {0, 10}});
  // The clockwise arc from π to 0 about (5,8) passes (5,11.5), above the top, although both ends
  // (1.5,8) and (8.5,8) lie in the arms.
  EXPECT_FALSE(within_polygon(to_path(Arc{{5, 8, 0}, 3.5, kPi, 0, false}), u));
  // y = 8 crosses the notch; y = 2 runs below it.
  EXPECT_FALSE(within_polygon(line(1, 8, 9, 8), u));
  EXPECT_TRUE(within_polygon(line(1, 2, 9, 2), u));
}

// ---- Boxes, text, transforms ---------------------------------------------------------------

TEST(GeomBox, ArcsEllipsesAndPolylines) {
  // A quarter of radius 5 boxes to 0..5 in x and y; z comes from the centre.
  Box3 q = bbox(Arc{{0, 0, 1}, 5, 0, kPi / 2, true});
  EXPECT_NEAR(q.min.x, 0, 1e-12);
  EXPECT_NEAR(q.max.x, 5, 1e-12);
  EXPECT_NEAR(q.max.y, 5, 1e-12);
  EXPECT_DOUBLE_EQ(q.min.z, 1);
  // The arc runs 350° to 10° counter-clockwise through 0, so max x is the full radius and min x is
  // 5·cos 10° at the ends.
  Box3 wrap = bbox(Arc{{0, 0, 0}, 5, 350 * kPi / 180, 10 * kPi / 180, true});
  EXPECT_NEAR(wrap.max.x, 5, 1e-12);  // passes angle 0
  EXPECT_NEAR(wrap.min.x, 5 * std::cos(10 * kPi / 180), 1e-12);
  Box3 st = bbox(stadium());
  EXPECT_NEAR(st.min.x, -5, 1e-12);
  EXPECT_NEAR(st.max.x, 15, 1e-12);
  Ellipse e{{0, 0, 0}, {3, 3}, 0.5, 0, 2 * kPi};  // major axis along 45°
  Box3 eb = bbox(e);
  // Semi-axes are a = √18 and b = a/2 at 45°, so the half extent is √(a²/2 + b²/2) = √11.25.
  double half = std::sqrt(9 + 9) * std::sqrt((1 + 0.25) / 2);
  EXPECT_NEAR(eb.max.x, half, 1e-9);
  EXPECT_NEAR(eb.min.y, -half, 1e-9);
}

TEST(GeomText, WidthRuleAndRotatedBox) {
  struct Case {
    std::string text;
    double units;
  };
  // The widths imply 0.7 per ASCII character, 1 per CJK or full-width character and 0 for "%%u".
  // "%%d" counts as one character, and "100%%%" as four.
  std::vector<Case> cases = {{"ABC", 2.1},      {"测试", 2}, {"a测", 1.7}, {"12%%d", 2.1},
                             {"%%uAB%%u", 1.4}, {"１２", 2}, {"", 0},      {"100%%%", 2.8}};
  for (const Case &c : cases) EXPECT_NEAR(text_width_units(c.text), c.units, 1e-12) << c.text;
  // 1 + 1 + 0.7 = 2.7 units, times height 2 and width factor 0.8.
  EXPECT_NEAR(text_width("地类A", 2, 0.8), 2 * 0.8 * 2.7, 1e-12);
  // With a quarter turn, the 6-long baseline runs up to (10,26) and the height of 2 points to -x,
  // giving (8,20).
  auto k = text_corners({10, 20, 0}, 6, 2, kPi / 2);
  EXPECT_NEAR(k[1].x, 10, 1e-12);
  EXPECT_NEAR(k[1].y, 26, 1e-12);
  EXPECT_NEAR(k[3].x, 8, 1e-12);
  EXPECT_NEAR(k[3].y, 20, 1e-12);
}

// The arbitrary axis rule: an object point (x, y, elevation) of each normal, in plan.
TEST(GeomOcs, ArbitraryAxisPlacesObjectPoints) {
  struct Case {
    Point3 normal;
    Point3 p;
    Point2 plan;
  };
  for (const Case &c : std::vector<Case>{
           {{0, 0, 1}, {10, 5, 3}, {10, 5}},
           {{0, 0, -1}, {10, 5, 3}, {-10, 5}},
           {{0, 0, -2}, {10, 5, 0}, {-10, 5}},  // any length
           // Near the world's z the x axis comes from the world's y.
           {{0.01, 0, 1}, {1, 0, 0}, {1, 0}},
           // x = Wz × N = (-0.8, 0.6, 0), y = N × x = (-0.5196, -0.6928, 0.5).
           {{0.3, 0.4, 0.8660254}, {10, 5, 0}, {-10.598, 2.536}},
           {{0.3, 0.4, 0.8660254}, {0, 0, 10}, {3, 4}},
           {{1, 0, 0}, {2, 3, 4}, {4, 2}},  // seen from the side: x = y world, y = z
       }) {
    // The object z is passed as elevation, and the result maps object x, y into plan. A tolerance
    // of 2e-3 allows for the rounded normal and three-decimal answers.
    const Point2 q = ocs_to_plan(c.normal, c.p.z).apply(Point2{c.p.x, c.p.y});
    EXPECT_NEAR(q.x, c.plan.x, 2e-3) << c.normal.x << " " << c.normal.z;
    EXPECT_NEAR(q.y, c.plan.y, 2e-3) << c.normal.x << " " << c.normal.z;
  }
  EXPECT_TRUE(is_world_normal({0, 0, 1}));
  // A zero normal counts as the world normal; a reversed one does not.
  EXPECT_TRUE(is_world_normal({0, 0, 0}));
  EXPECT_FALSE(is_world_normal({0, 0, -1}));
}

TEST(GeomTransform, MoveRotateScaleMirrorCompose) {
  // (2,1) is (1,0) from the pivot (1,1); a quarter turn makes it (0,1), so (1,2).
  Affine r = Affine::rotation({1, 1}, kPi / 2);
  Point2 p = r.apply(Point2{2, 1});
  EXPECT_NEAR(p.x, 1, 1e-12);
  EXPECT_NEAR(p.y, 2, 1e-12);
  // Scaling about (1,1,0) by 3 also scales z: 1 becomes 3.
  Affine s = Affine::scaling(Point3{1, 1, 0}, 3);
  EXPECT_EQ(s.apply(Point3{2, 1, 1}), (Point3{4, 1, 3}));
  Affine t = Affine::translation({5, -5, 2});
  // t * r applies r first: (1,2,0) plus (5,-5,2).
  Point3 c = (t * r).apply(Point3{2, 1, 0});
  EXPECT_NEAR(c.x, 6, 1e-12);
  EXPECT_NEAR(c.y, -3, 1e-12);
  EXPECT_NEAR(c.z, 2, 1e-12);

  Arc a{{0, 0, 0}, 2, 0, kPi / 2, true};
  Arc ra = transform(a, Affine::rotation({0, 0}, kPi / 2));
  EXPECT_NEAR(ra.start_angle, kPi / 2, 1e-12);
  EXPECT_NEAR(ra.end_angle, kPi, 1e-12);
  // Mirroring flips the direction to clockwise and sends the start (2,0) to (-2,0), while the end
  // (0,2) stays; the length π is kept.
  Arc ma = transform(a, Affine::mirror({0, 0}, {0, 1}));  // mirror in the y axis
  EXPECT_FALSE(ma.ccw);
  EXPECT_NEAR(ma.start_point().x, -2, 1e-12);
  EXPECT_NEAR(ma.end_point().y, 2, 1e-12);
  EXPECT_NEAR(length(ma), kPi, 1e-12);
  BulgePolyline mp = transform(stadium(), Affine::mirror({0, 0}, {0, 1}));
  // A mirrored outline reverses its orientation, so the signed area changes sign.
  EXPECT_NEAR(signed_area(mp), -signed_area(stadium()), 1e-9);

  // A block placed at (100, 50), scale 2, turned a quarter: a unit arc becomes radius 2.
  Affine place = Affine::placement({100, 50, 0}, 2, 2, 2, kPi / 2);
  EXPECT_TRUE(place.is_similarity());
  // Centre (1,0) scaled by 2 is (2,0), turned a quarter to (0,2) and moved to (100,52); the start
  // angle turns by π/2.
  Arc pa = transform(Arc{{1, 0, 0}, 1, 0, kPi, true}, place);
  EXPECT_NEAR(pa.center.x, 100, 1e-12);
  EXPECT_NEAR(pa.center.y, 52, 1e-12);
  EXPECT_NEAR(pa.radius, 2, 1e-12);
  EXPECT_NEAR(pa.start_angle, kPi / 2, 1e-12);

  // Unequal scale turns a circle into an ellipse.
  Affine stretch = Affine::placement({0, 0, 0}, 1, 3, 1, 0);
  EXPECT_FALSE(stretch.is_similarity());
  // Stretching y by 3 makes radius 2 into a major axis of 6 along y and a ratio of 2/6.
  Ellipse el = to_ellipse(Circle{{0, 0, 0}, 2}, stretch);
  EXPECT_NEAR(norm(el.major), 6, 1e-12);
  EXPECT_NEAR(el.ratio, 1.0 / 3, 1e-12);
  Box3 eb = bbox(el);
  EXPECT_NEAR(eb.max.x, 2, 1e-9);
  EXPECT_NEAR(eb.max.y, 6, 1e-9);
  // A quarter arc stretched keeps its ends.
  Ellipse qa = to_ellipse(Arc{{0, 0, 0}, 1, 0, kPi / 2, true}, stretch);
  Point3 s0 = qa.point_at(qa.start_param), s1 = qa.point_at(qa.end_param);
  EXPECT_NEAR(s0.x, 1, 1e-9);
  EXPECT_NEAR(s0.y, 0, 1e-9);
  EXPECT_NEAR(s1.x, 0, 1e-9);
  EXPECT_NEAR(s1.y, 3, 1e-9);
  // Mirrored quarter arc: ends swapped so that the ellipse runs counter-clockwise.
  Ellipse mq = to_ellipse(Arc{{0, 0, 0}, 1, 0, kPi / 2, true}, Affine::placement({}, -1, 3, 1, 0));
  Point3 m0 = mq.point_at(mq.start_param), m1 = mq.point_at(mq.end_param);
  EXPECT_NEAR(m0.x, 0, 1e-9);
  EXPECT_NEAR(m0.y, 3, 1e-9);
  EXPECT_NEAR(m1.x, -1, 1e-9);
  EXPECT_NEAR(m1.y, 0, 1e-9);
}

}  // namespace
}  // namespace varnoth::cad::geom
