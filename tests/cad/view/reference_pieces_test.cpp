// The pieces a block reference draws stand where exploding it puts them, whatever the planes of
// the reference, of a reference nested in it and of the pieces themselves: the window draws
// and picks their outlines there and snaps to their ends, middles, centres and crossings
// there, height included. PER on a tilted curve takes its foot on the curve itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cad/geometry/entity_geometry.h"
#include "cad/geometry/snap.h"
#include "cad/model/drawing.h"
#include "cad/view/drawing_view.h"
#include "cad/view/scene_geometry.h"

namespace varnoth::cad {
namespace {

using geom::Point2;
using geom::Point3;

std::string Num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Groups 10/20/30 (or 11/21/31 …) of a point.
std::string At(int code, Point3 p) {
  return std::to_string(code) + "\n" + Num(p.x) + "\n" + std::to_string(code + 10) + "\n" +
         Num(p.y) + "\n" + std::to_string(code + 20) + "\n" + Num(p.z) + "\n";
}

std::string Normal(Point3 n) { return At(210, n); }

std::unique_ptr<Drawing> Read(const std::string &blocks, const std::string &entities) {
  const std::string text = "0\nSECTION\n2\nBLOCKS\n" + blocks +
                           "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities +
                           "0\nENDSEC\n0\nEOF\n";
  return Drawing::readFromMemory(text, "pieces.dxf");
}

std::string Block(const char *name, Point3 base, const std::string &entities) {
  return std::string("0\nBLOCK\n8\n0\n2\n") + name + "\n70\n0\n" + At(10, base) + "3\n" + name +
         "\n" + entities + "0\nENDBLK\n8\n0\n";
}

std::string Insert(const char *name, Point3 at, double scale, double degrees, Point3 normal) {
  return std::string("0\nINSERT\n8\n0\n2\n") + name + "\n" + At(10, at) + "41\n" + Num(scale) +
         "\n42\n" + Num(scale) + "\n43\n" + Num(scale) + "\n50\n" + Num(degrees) + "\n" +
         Normal(normal);
}

std::string LineText(Point3 a, Point3 b) { return "0\nLINE\n8\n0\n" + At(10, a) + At(11, b); }

const Point3 kCircleNormal{0.6, 0, 0.8};

// A block of a 3-D line, a tilted arc, a tilted circle, a tilted polyline with an arc, and a
// line through the circle's plane at a point of the circle (between the chords it is drawn in).
std::string PiecesBlock() {
  const geom::OcsAxes ax = geom::ocs_axes(kCircleNormal);
  const Point3 rim = geom::ocs_to_world(ax, {20 + 2 * std::cos(0.3), 2 * std::sin(0.3), 3});
  return Block("B", {1, 2, 0},
               LineText({0, 0, 2}, {10, 0, 5}) + "0\nARC\n8\n0\n" + At(10, {5, 5, 1}) + "40\n3\n" +
                   Normal({0, 0.6, 0.8}) + "50\n0\n51\n90\n" + "0\nCIRCLE\n8\n0\n" +
                   At(10, {20, 0, 3}) + "40\n2\n" + Normal(kCircleNormal) +
                   "0\nLWPOLYLINE\n100\nAcDbEntity\n8\n0\n100\nAcDbPolyline\n90\n3\n70\n0\n38\n2\n"
                   "10\n0\n20\n-5\n10\n10\n20\n-5\n42\n0.5\n10\n10\n20\n-10\n" +
                   Normal({0, -0.6, 0.8}) +
                   LineText(rim - kCircleNormal * 3, rim + kCircleNormal * 3));
}

struct Row {
  const char *what;
  std::string blocks, reference;
};

std::vector<Row> Rows() {
  const std::string b = PiecesBlock();
  const std::string nested = Block("N", {0, 0, 0}, Insert("B", {3, 4, 1}, 1.5, 20, {0, 0.6, 0.8}));
  return {
      {"world", b, Insert("B", {600, 10, 0}, 2, 30, {0, 0, 1})},
      {"mirrored", b, Insert("B", {600, 10, 0}, 2, 30, {0, 0, -1})},
      {"tilted", b, Insert("B", {600, 10, 5}, 2, 30, {0.6, 0, 0.8})},
      {"nested in a tilted one", b + nested, Insert("N", {600, 10, 5}, 2, 30, {0.6, 0, 0.8})},
  };
}

// The reference exploded down to its pieces, in the drawing.
std::vector<const Entity *> Exploded(Drawing &d, const Entity &ref) {
  std::vector<const Entity *> out;
  for (Entity *p : explodeEntity(d, ref)) {
    if (p->kind() == EntityKind::Insert) {
      const std::vector<const Entity *> inner = Exploded(d, *p);
      out.insert(out.end(), inner.begin(), inner.end());
    } else {
      out.push_back(p);
    }
  }
  return out;
}

struct Expected {
  int mode;
  Point3 p;
};

// The world points of the exploded pieces: each line's ends and middle, each arc's ends, middle
// and centre, a circle's centre, the polyline's vertices, its straight segment's middle and its
// arc's middle and centre. `drawn` gathers points on their outlines.
std::vector<Expected> SnapPoints(const std::vector<const Entity *> &pieces,
                                 std::vector<Point3> &drawn) {
  std::vector<Expected> out;
  auto add = [&](int mode, Point3 p, bool onOutline) {
    out.push_back({mode, p});
    if (onOutline) drawn.push_back(p);
  };
  for (const Entity *e : pieces) {
    if (const auto *l = dynamic_cast<const Line *>(e)) {
      const Point3 a{l->start().x, l->start().y, l->start().z},
          b{l->end().x, l->end().y, l->end().z};
      add(kSnapEnd, a, true);
      add(kSnapEnd, b, true);
      add(kSnapMid, (a + b) * 0.5, true);
    } else if (const auto *a = dynamic_cast<const Arc *>(e)) {
      const Point3 c{a->center().x, a->center().y, a->center().z};
      double sweep = a->endAngle() - a->startAngle();
      while (sweep <= 0) sweep += 2 * geom::kPi;
      auto on = [&](double t) {
        return objectToWorld(*a, c + Point3{std::cos(t), std::sin(t), 0} * a->radius());
      };
      add(kSnapEnd, on(a->startAngle()), true);
      add(kSnapEnd, on(a->startAngle() + sweep), true);
      add(kSnapMid, on(a->startAngle() + sweep / 2), true);
      add(kSnapCenter, objectToWorld(*a, c), false);
    } else if (const auto *ci = dynamic_cast<const Circle *>(e)) {
      const Point3 c{ci->center().x, ci->center().y, ci->center().z};
      add(kSnapCenter, objectToWorld(*ci, c), false);
      for (double t : {0.0, 1.0, 2.5})
        drawn.push_back(objectToWorld(*ci, c + Point3{std::cos(t), std::sin(t), 0} * ci->radius()));
    } else if (const auto *pl = dynamic_cast<const LwPolyline *>(e)) {
      const std::vector<Point3> w = worldVerticesOf(*pl);
      for (const Point3 &v : w) add(kSnapEnd, v, true);
      add(kSnapMid, (w[0] + w[1]) * 0.5, true);
      // The arc from the second vertex to the third, in its plane.
      const std::vector<LwVertex> vs = pl->vertices();
      const Point2 p{vs[1].x, vs[1].y}, q{vs[2].x, vs[2].y}, d = q - p;
      const double bulge = vs[1].bulge, chord = geom::norm(d);
      const Point2 left{-d.y / chord, d.x / chord}, mid = (p + q) * 0.5;
      const Point2 middle = mid - left * (bulge * chord / 2);
      const Point2 centre = mid + left * ((1 - bulge * bulge) / (4 * bulge) * chord);
      add(kSnapMid, objectToWorld(*pl, geom::with_z(middle, pl->elevation())), false);
      add(kSnapCenter, objectToWorld(*pl, geom::with_z(centre, pl->elevation())), false);
    }
  }
  return out;
}

double Gap(Point3 a, Point3 b) {
  const Point3 d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The distance in plan from q to what the scene draws for the item of the handle.
double DrawnGap(const DrawingScene &scene, std::uint64_t handle, Point2 q) {
  double best = INFINITY;
  std::vector<Point2> buffer;
  for (const SceneItem &item : scene.items()) {
    if (item.handle != handle) continue;
    for (std::uint32_t k = item.primBegin; k < item.primEnd; ++k) {
      const ScenePrim &p = scene.prims()[k];
      if (p.kind == ScenePrim::Arc) {
        const ArcGeom g = arcOf(scene.points(), p.a);
        const double det = g.u.x * g.v.y - g.u.y * g.v.x;
        if (std::fabs(det) < 1e-12) continue;
        const Point2 r = q - g.c;
        const double c = (r.x * g.v.y - r.y * g.v.x) / det, s = (g.u.x * r.y - g.u.y * r.x) / det;
        double t = std::atan2(s, c) - g.t0;
        while (t < -1e-9) t += 2 * geom::kPi;  // at its start, rounding either way
        if (t <= g.sweep + 1e-9) best = std::min(best, geom::distance(g.at(g.t0 + t), q));
      } else if (p.kind == ScenePrim::Stroke) {
        const auto pts = scene.strokePoints(p, buffer);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
          const Point2 a = pts[i], d = pts[i + 1] - a;
          const double l2 = geom::dot(d, d);
          const double t = l2 > 0 ? std::clamp(geom::dot(q - a, d) / l2, 0.0, 1.0) : 0;
          best = std::min(best, geom::distance(a + d * t, q));
        }
      }
    }
  }
  return best;
}

// Where a line meets the plane of a circle.
Point3 ThroughPlane(const Line &l, const Circle &c) {
  const Point3 n = geom::ocs_axes(extrusionOf(c)).z;
  const Point3 a{l.start().x, l.start().y, l.start().z}, b{l.end().x, l.end().y, l.end().z};
  const Point3 o = objectToWorld(c, {c.center().x, c.center().y, c.center().z});
  auto dot = [](Point3 u, Point3 v) { return u.x * v.x + u.y * v.y + u.z * v.z; };
  return a + (b - a) * (dot(n, o - a) / dot(n, b - a));
}

TEST(ReferencePieces, AreDrawnAndSnappedWhereExplodingPutsThem) {
  for (const Row &row : Rows()) {
    SCOPED_TRACE(row.what);
    // The pieces where exploding the reference puts them.
    std::unique_ptr<Drawing> x = Read(row.blocks, row.reference);
    ASSERT_TRUE(x);
    const std::vector<const Entity *> pieces = Exploded(*x, x->modelSpace().at(0));
    ASSERT_EQ(pieces.size(), 5u);
    std::vector<Point3> drawn;
    std::vector<Expected> expected = SnapPoints(pieces, drawn);
    const auto *circle = dynamic_cast<const Circle *>(pieces[2]);
    const auto *through = dynamic_cast<const Line *>(pieces[4]);
    ASSERT_TRUE(circle && through);
    // The line through the circle's plane meets the circle there; an ordinary line of the
    // drawing through another point of the circle meets it there.
    const Point3 crossing = ThroughPlane(*through, *circle);
    const Point3 other = objectToWorld(
        *circle, {circle->center().x + circle->radius() * std::cos(1.1),
                  circle->center().y + circle->radius() * std::sin(1.1), circle->center().z});
    expected.push_back({kSnapIntersection, crossing});
    expected.push_back({kSnapIntersection, other});

    std::unique_ptr<Drawing> d = Read(
        row.blocks, row.reference + LineText(other - Point3{3, 2, 1}, other + Point3{3, 2, 1}));
    ASSERT_TRUE(d);
    const Entity &ref = d->modelSpace().at(0), &line = d->modelSpace().at(1);
    for (const Expected &e : expected) {
      SCOPED_TRACE("mode " + std::to_string(e.mode) + " at " + Num(e.p.x) + "," + Num(e.p.y) + "," +
                   Num(e.p.z));
      const std::optional<SnapPoint> s = findSnap({&ref, &line}, e.p.xy(), 0.01, e.mode);
      ASSERT_TRUE(s);
      EXPECT_LT(Gap(s->p, e.p), 1e-9 * (1 + Gap(e.p, {})));
    }

    // Drawn there, and picked there: the outline picks and the index take passes by, within
    // the chords it keeps of the arcs.
    DrawingScene scene;
    scene.build(d.get(), 1);
    const geom::Path outline = entityShape(ref).path;
    for (const Point3 &p : drawn) {
      SCOPED_TRACE("drawn at " + Num(p.x) + "," + Num(p.y));
      EXPECT_LT(DrawnGap(scene, ref.handle(), p.xy()), 1e-9 * (1 + Gap(p, {})));
      const auto near = geom::nearest(outline, p.xy());
      ASSERT_TRUE(near);
      EXPECT_LT(near->distance, 2e-3);
    }
  }
}

// PER from a typed point to a tilted arc or to a tilted polyline's arc segment: the foot stands
// on the curve itself, where the foot on the same curve in the world's plane stands once that
// plane is tilted.
TEST(ReferencePieces, PerpendicularFeetOnTiltedCurvesLieOnTheCurve) {
  struct Curve {
    const char *what;
    std::string groups;  // before the plane's
    Point3 centre;       // in its plane
    double radius;
    Point2 from[2];  // typed points whose feet lie on the curve's near side
  };
  const Curve curves[] = {
      {"arc",
       "0\nARC\n8\n0\n10\n5\n20\n5\n30\n1\n40\n3\n50\n0\n51\n90\n",
       {5, 5, 1},
       3,
       {{13, 9}, {6, 20}}},
      // The segment (10, -5) to (10, -10) of bulge 0.5: its centre 1.875 left of the chord.
      {"polyline",
       "0\nLWPOLYLINE\n100\nAcDbEntity\n8\n0\n100\nAcDbPolyline\n90\n3\n70\n0\n38\n2\n"
       "10\n0\n20\n-5\n10\n10\n20\n-5\n42\n0.5\n10\n10\n20\n-10\n",
       {11.875, -7.5, 2},
       3.125,
       {{0, -6}, {2, -12}}},
  };
  const Point3 tilt{0.6, 0.3, 0.74};
  for (const Curve &c : curves) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Drawing> level = Read("", c.groups);
    std::unique_ptr<Drawing> tilted = Read("", c.groups + Normal(tilt));
    ASSERT_TRUE(level && tilted);
    const Entity &flat = level->modelSpace().at(0), &e = tilted->modelSpace().at(0);
    for (const Point2 from : c.from) {
      SCOPED_TRACE(Num(from.x) + "," + Num(from.y));
      // The foot in the world's plane: on the line from the centre through the point.
      const Point2 toward = from - c.centre.xy();
      const Point2 foot = c.centre.xy() + toward * (c.radius / geom::norm(toward));
      const Point3 want = objectToWorld(e, geom::with_z(foot, c.centre.z));
      const std::optional<SnapPoint> onFlat =
          findSnap({&flat}, foot, 0.01, kSnapPerpendicular, false, from);
      ASSERT_TRUE(onFlat);
      EXPECT_LT(geom::distance(onFlat->p.xy(), foot), 1e-9);
      const Point2 typed = objectToWorld(e, geom::with_z(from, c.centre.z)).xy();
      const std::optional<SnapPoint> s =
          findSnap({&e}, want.xy(), 0.01, kSnapPerpendicular, false, typed);
      ASSERT_TRUE(s);
      EXPECT_LT(Gap(s->p, want), 1e-9 * (1 + Gap(want, {})));
      const Point3 inPlane = worldToObject(e, s->p);
      EXPECT_NEAR(geom::distance(inPlane.xy(), c.centre.xy()), c.radius, 1e-9);
    }
  }
}

}  // namespace
}  // namespace varnoth::cad
