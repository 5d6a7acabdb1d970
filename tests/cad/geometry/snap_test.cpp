#include "cad/geometry/snap.h"

#include <gtest/gtest.h>

#include "cad/model/drawing.h"
#include "cad/model/dxf_writer.h"

namespace varnoth::cad {
namespace {

struct SnapTest : ::testing::Test {
  Drawing d;
  ModelIndex index;
  std::optional<SnapPoint> at(double x, double y, int mode, double tol = 1) {
    return findSnap(d, index.of(d), {x, y}, tol, mode);
  }
};

TEST_F(SnapTest, PointsKeepTheirHeight) {
  auto &l = d.add<Line>("LINE");
  l.setStart({0, 0, 10});
  l.setEnd({10, 0, 20});
  auto &pl = d.add<LwPolyline>("LWPOLYLINE");
  pl.setVertices({{50, 0}, {60, 0}, {60, 10}});
  pl.setElevation(7.5);
  auto &l2 = d.add<Line>("LINE");
  l2.setStart({0, -5, 3});
  l2.setEnd({0, 5, 3});

  struct Case {
    double x, y;
    int mode;
    int found;
    double px, py, pz;
  };
  const Case cases[] = {
      {2.5, 0.3, kSnapNearest, kSnapNearest, 2.5, 0, 12.5},  // plan-nearest, height interpolated
      {9.8, 0.1, kSnapEnd, kSnapEnd, 10, 0, 20},
      {5.2, 0.1, kSnapMid, kSnapMid, 5, 0, 15},
      {55, 0.2, kSnapNearest, kSnapNearest, 55, 0, 7.5},  // the polyline's elevation
      {60.3, 9.8, kSnapEnd, kSnapEnd, 60, 10, 7.5},
      {0.2, 0.2, kSnapIntersection, kSnapIntersection, 0, 0, 10},  // z of the first
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    auto s = at(c.x, c.y, c.mode);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->mode, c.found);
    EXPECT_NEAR(s->p.x, c.px, 1e-9);
    EXPECT_NEAR(s->p.y, c.py, 1e-9);
    EXPECT_NEAR(s->p.z, c.pz, 1e-9);
  }
  EXPECT_FALSE(at(30, 30, kSnapNearest));
  EXPECT_FALSE(at(2.5, 0.3, kSnapNearest | kSnapOff));
}

TEST_F(SnapTest, IndexFollowsTheDrawing) {
  auto &l = d.add<Line>("LINE");
  l.setStart({0, 0, 0});
  l.setEnd({10, 0, 0});
  ASSERT_TRUE(at(5, 0.5, kSnapNearest));
  l.setEnd({10, 100, 0});  // moved away from the pick
  d.noteChange(l.handle());
  EXPECT_FALSE(at(10, 0.5, kSnapEnd));
  auto &c = d.add<Circle>("CIRCLE");
  c.setCenter({100, 100, 4});
  c.setRadius(5);
  auto s = at(100.2, 100.1, kSnapCenter);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->p.z, 4);
  d.erase(c);
  EXPECT_FALSE(at(100.2, 100.1, kSnapCenter));
}

// CEN takes the centre of the circle or arc under the cursor (a polyline's
// arc too), however far the centre lies, as it takes a centre near the
// cursor; a point near the cursor comes first, and the part of a circle an
// arc leaves out, a straight piece or empty space give none.
TEST_F(SnapTest, CentreComesFromTheCurveUnderTheCursor) {
  auto &c = d.add<Circle>("CIRCLE");
  c.setCenter({0, 0, 4});
  c.setRadius(10);
  auto &a = d.add<Arc>("ARC");  // the quarter from 0° to 90°
  a.setCenter({50, 0, 0});
  a.setRadius(5);
  a.setStartAngle(0);
  a.setEndAngle(geom::kPi / 2);
  auto &pl = d.add<LwPolyline>("LWPOLYLINE");  // a half circle below (105, 0), then up
  pl.setVertices({{100, 0, 0, 0, 1}, {110, 0, 0, 0, 0}, {110, 10, 0, 0, 0}});
  pl.setElevation(2);
  auto &l = d.add<Line>("LINE");  // ends on the circle
  l.setStart({10, 0, 0});
  l.setEnd({20, 0, 0});

  const int cen = kSnapCenter;
  struct Case {
    double x, y;
    int mode;
    int found;  // 0: none
    double px, py, pz;
  };
  const Case cases[] = {
      {7.2, 7.3, cen, cen, 0, 0, 4},                   // on the circle
      {-0.5, -10.4, cen, cen, 0, 0, 4},                // just outside it
      {0.3, 0.2, cen, cen, 0, 0, 4},                   // near the centre, as ever
      {7.2, 7.3, cen | kSnapNearest, cen, 0, 0, 4},    // before the nearest point
      {53.6, 3.4, cen, cen, 50, 0, 0},                 // on the arc
      {50.2, -5.1, cen, 0, 0, 0, 0},                   // where the arc leaves the circle out
      {105.3, -5.2, cen, cen, 105, 0, 2},              // the polyline's arc, at its elevation
      {110.3, 5, cen, 0, 0, 0, 0},                     // its straight piece
      {5, 5, cen, 0, 0, 0, 0},                         // inside the circle, off its edge
      {7.2, 7.3, kSnapEnd, 0, 0, 0, 0},                // the circle without CEN
      {9.9, 0.8, kSnapEnd | cen, kSnapEnd, 10, 0, 0},  // a point near comes first
      {9.9, 0.8, cen, cen, 0, 0, 4},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y) + " mode " +
                 std::to_string(k.mode));
    auto s = at(k.x, k.y, k.mode);
    if (!k.found) {
      EXPECT_FALSE(s);
      continue;
    }
    ASSERT_TRUE(s);
    EXPECT_EQ(s->mode, k.found);
    EXPECT_NEAR(s->p.x, k.px, 1e-9);
    EXPECT_NEAR(s->p.y, k.py, 1e-9);
    EXPECT_NEAR(s->p.z, k.pz, 1e-9);
  }
}

TEST(SnapOverrideTest, Words) {
  EXPECT_EQ(SnapOverride("nea"), kSnapNearest);
  EXPECT_EQ(SnapOverride("_END"), kSnapEnd);
  EXPECT_EQ(SnapOverride(" Int "), kSnapIntersection);
  EXPECT_EQ(SnapOverride("non"), kSnapOff);
  EXPECT_EQ(SnapOverride("near"), 0);
  EXPECT_EQ(SnapOverride("12,3"), 0);
}

// A drawing large enough to be indexed in parts, read from its file's text: the index answers
// as one made from the same drawing held whole, and the entities read for it go back to their
// text.
TEST(ModelIndexTest, ALargeDrawingIsIndexedInPartsAndItsGroupsLetGo) {
  Drawing whole;
  for (int i = 0; i < 30000; ++i) {
    const double x = (i % 300) * 3.0, y = (i / 300) * 3.0;
    if (i % 2) {
      auto &l = whole.add<Line>("LINE");
      l.setStart({x, y, 0});
      l.setEnd({x + 2, y + 1, 0});
    } else {
      auto &p = whole.add<LwPolyline>("LWPOLYLINE");
      p.setVertices({{x, y, 0, 0, 0.5}, {x + 2, y, 0, 0, 0}, {x + 2, y + 2, 0, 0, 0}});
    }
  }
  auto lazy = Drawing::readFromMemory(writeDxf(whole), "city.dxf");
  ModelIndex fromText, held;
  const SpatialIndex &a = fromText.of(*lazy);
  const SpatialIndex &b = held.of(whole);
  std::size_t unread = 0;
  for (const auto &e : lazy->modelSpace()) unread += e->groupsUnread() ? 1 : 0;
  EXPECT_EQ(unread, lazy->modelSpace().size());
  for (const geom::Box2 &r : {geom::Box2{{10, 10}, {40, 31}}, geom::Box2{{-1, -1}, {900, 400}},
                              geom::Box2{{451.5, 150.5}, {452.5, 151.5}}}) {
    const auto wa = a.window(r), wb = b.window(r), ca = a.crossing(r), cb = b.crossing(r);
    EXPECT_FALSE(ca.empty());
    // Handles are the same in both drawings: the file keeps them.
    EXPECT_EQ(wa, wb);
    EXPECT_EQ(ca, cb);
  }
}

}  // namespace
}  // namespace varnoth::cad
