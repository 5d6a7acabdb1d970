// The pieces a block reference draws stand where exploding it puts them, whatever the planes of
// the reference, of a reference nested in it and of the pieces themselves: the window draws
// and picks their outlines there and snaps to their ends, middles, centres and crossings
// there, height included. PER on a tilted curve takes its foot on the curve itself.
#include <gtest/gtest.h>

#include <algorithm>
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

// The block (of the name) referenced in the world's plane, mirrored, tilted, and nested in a
// tilted reference (by a tilted reference in block N).
std::vector<Row> Rows(const char *name, const std::string &b) {
  const std::string nested = Block("N", {0, 0, 0}, Insert(name, {3, 4, 1}, 1.5, 20, {0, 0.6, 0.8}));
  return {
      {"world", b, Insert(name, {600, 10, 0}, 2, 30, {0, 0, 1})},
      {"mirrored", b, Insert(name, {600, 10, 0}, 2, 30, {0, 0, -1})},
      {"tilted", b, Insert(name, {600, 10, 5}, 2, 30, {0.6, 0, 0.8})},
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

// A reference of a block of one piece, read, and that piece exploded beside it.
struct OnePiece {
  std::unique_ptr<Drawing> d;
  const Entity *ref = nullptr, *piece = nullptr;
};
OnePiece ReadOnePiece(const Row &row) {
  OnePiece out;
  out.d = Read(row.blocks, row.reference);
  if (!out.d) return out;
  const std::vector<const Entity *> pieces = Exploded(*out.d, out.d->modelSpace().at(0));
  if (pieces.size() != 1) return out;
  out.ref = &out.d->modelSpace().at(0);
  out.piece = pieces[0];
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

double SegmentGap(Point2 a, Point2 b, Point2 q) {
  const Point2 d = b - a;
  const double l2 = geom::dot(d, d);
  const double t = l2 > 0 ? std::clamp(geom::dot(q - a, d) / l2, 0.0, 1.0) : 0;
  return geom::distance(a + d * t, q);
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
      } else if (p.kind == ScenePrim::Fill) {
        for (std::uint32_t r = p.a; r < p.a + p.n; ++r) {
          const auto [first, count] = scene.rings()[r];
          for (std::uint32_t i = 0; i < count; ++i)
            best = std::min(best, SegmentGap(scene.points()[first + i],
                                             scene.points()[first + (i + 1) % count], q));
        }
      } else if (p.kind == ScenePrim::Stroke) {
        const auto pts = scene.strokePoints(p, buffer);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
          best = std::min(best, SegmentGap(pts[i], pts[i + 1], q));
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
  for (const Row &row : Rows("B", PiecesBlock())) {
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

// A multileader of one leader with a landing and a text, in the plane of its context through
// `o` along `x` and `y`: each of its points given in that plane's coordinates (at o + x·u + y·v).
std::string MultileaderText(Point3 o, Point3 x, Point3 y) {
  const Point3 n = geom::cross(x, y);
  auto at = [&](int code, double u, double v) { return At(code, o + x * u + y * v); };
  return "0\nMULTILEADER\n100\nAcDbEntity\n8\n0\n100\nAcDbMLeader\n270\n2\n300\nCONTEXT_DATA{\n"
         "40\n1\n" +
         at(10, 158, 159) + "41\n2\n140\n4\n145\n2\n174\n1\n175\n1\n176\n0\n177\n0\n290\n1\n" +
         "304\nNote\n" + At(11, n) + at(12, 160, 160) + At(13, x) +
         "42\n0\n43\n0\n44\n0\n45\n1\n170\n1\n90\n-1056964608\n171\n1\n172\n1\n91\n-939524096\n"
         "141\n1.5\n92\n0\n291\n0\n292\n0\n173\n0\n293\n0\n142\n0\n143\n0\n294\n0\n295\n1\n296\n"
         "0\n" +
         At(110, o) + At(111, x) + At(112, y) + "297\n0\n302\nLEADER{\n290\n1\n291\n1\n" +
         at(10, 150, 159) + At(11, x) + "90\n0\n40\n8\n304\nLEADER_LINE{\n" + at(10, 150, 150) +
         "91\n0\n92\n-1056964608\n305\n}\n271\n0\n"
         "303\n}\n272\n9\n273\n9\n301\n}\n90\n2147483647\n170\n1\n91\n-1056964608\n171\n-2\n290\n"
         "1\n291\n1\n41\n8\n42\n4\n172\n2\n173\n1\n95\n1\n174\n1\n175\n0\n92\n-1056964608\n292\n"
         "0\n93\n-1056964608\n10\n1\n20\n1\n30\n1\n43\n0\n176\n0\n293\n0\n294\n0\n178\n0\n179\n1\n"
         "45\n1\n271\n0\n272\n9\n273\n9\n";
}

// An image (when `image`) or a wipeout at `o` whose pixels run along u and v.
std::string ImageText(bool image, Point3 o, Point3 u, Point3 v, int w, int h) {
  return std::string(image ? "0\nIMAGE\n8\n0\n100\nAcDbEntity\n100\nAcDbRasterImage\n90\n0\n"
                           : "0\nWIPEOUT\n8\n0\n100\nAcDbEntity\n100\nAcDbWipeout\n90\n0\n") +
         At(10, o) + At(11, u) + At(12, v) + "13\n" + std::to_string(w) + "\n23\n" +
         std::to_string(h) + "\n70\n7\n280\n0\n";
}

// A leader without an arrowhead through the points, in the plane of the normal.
std::string LeaderText(const std::vector<Point3> &points, Point3 normal) {
  std::string out =
      "0\nLEADER\n8\n0\n100\nAcDbEntity\n100\nAcDbLeader\n3\nStandard\n71\n0\n72\n0\n73\n3\n"
      "76\n" +
      std::to_string(points.size()) + "\n";
  for (const Point3 &p : points) out += At(10, p);
  return out + Normal(normal);
}

// A block of kinds that keep world points but are drawn in a plane of their own: a multi-line
// text at height 2, another in a tilted plane, a leader without an arrowhead at height 1, an
// image and a wipeout at height 3, and a multileader at height 1.
std::string PlanarBlock() {
  return Block("P", {1, 2, 0},
               "0\nMTEXT\n8\n0\n100\nAcDbEntity\n100\nAcDbMText\n" + At(10, {2, 3, 2}) +
                   "40\n1.5\n41\n0\n71\n1\n1\nAB\n" +
                   "0\nMTEXT\n8\n0\n100\nAcDbEntity\n100\nAcDbMText\n" + At(10, {-3, -2, 1}) +
                   "40\n1\n41\n0\n71\n7\n50\n20\n1\nCD\n" + Normal({0, 0.6, 0.8}) +
                   "0\nLEADER\n8\n0\n100\nAcDbEntity\n100\nAcDbLeader\n3\nStandard\n71\n0\n72\n0\n"
                   "73\n3\n76\n3\n" +
                   At(10, {0, 0, 1}) + At(10, {4, 2, 1}) + At(10, {9, 2, 1}) +
                   ImageText(true, {-6, 4, 3}, {0.1, 0, 0}, {0, 0.1, 0}, 40, 30) +
                   ImageText(false, {-12, 4, 3}, {0.1, 0, 0}, {0, 0.1, 0}, 20, 20) +
                   MultileaderText({0, 0, 1}, {1, 0, 0}, {0, 1, 0}));
}

// The same kinds each in a plane standing upright in the block (its normal level): seen edge on
// from above in the block, and not in a reference standing tilted. The multileader's axes rise
// out of the world's plane.
std::string UprightBlock() {
  return Block("P", {1, 2, 0},
               "0\nMTEXT\n8\n0\n100\nAcDbEntity\n100\nAcDbMText\n" + At(10, {2, 3, 2}) +
                   "40\n1.5\n41\n0\n71\n1\n1\nEF\n" + Normal({1, 0, 0}) +
                   "0\nMTEXT\n8\n0\n100\nAcDbEntity\n100\nAcDbMText\n" + At(10, {-3, -2, 1}) +
                   "40\n1\n41\n0\n71\n7\n50\n20\n1\nGH\n" + Normal({0, -1, 0}) +
                   LeaderText({{0, 4, 0}, {4, 4, 2}, {9, 4, 2}}, {0, -1, 0}) +
                   ImageText(true, {-6, 4, 3}, {0, 0.1, 0}, {0, 0, 0.1}, 40, 30) +
                   ImageText(false, {-12, 4, 3}, {0.1, 0, 0}, {0, 0, 0.1}, 20, 20) +
                   MultileaderText({3, 0, 0}, {0, 0.6, 0.8}, {0, -0.8, 0.6}));
}

// The points of the lines (and, with `fills`, of the filled outlines) and the texts the scene
// draws for the item of the handle.
struct DrawnPieces {
  std::vector<Point2> points;
  std::vector<SceneText> texts;
};
DrawnPieces DrawnOf(const DrawingScene &scene, std::uint64_t handle, bool fills) {
  DrawnPieces out;
  std::vector<Point2> buffer;
  for (const SceneItem &item : scene.items()) {
    if (item.handle != handle) continue;
    for (std::uint32_t k = item.primBegin; k < item.primEnd; ++k) {
      const ScenePrim &p = scene.prims()[k];
      if (p.kind == ScenePrim::Stroke) {
        for (const Point2 &q : scene.strokePoints(p, buffer)) out.points.push_back(q);
      } else if (p.kind == ScenePrim::Fill && fills) {
        for (std::uint32_t r = p.a; r < p.a + p.n; ++r) {
          const auto [first, count] = scene.rings()[r];
          for (std::uint32_t i = 0; i < count; ++i) out.points.push_back(scene.points()[first + i]);
        }
      } else if (p.kind == ScenePrim::Text) {
        out.texts.push_back(scene.texts()[p.a]);
      }
    }
  }
  return out;
}

// A drawing read and its scene built, with what the scene draws for its first entity (lines,
// filled outlines and texts) and the outline that picks it.
struct Seen {
  std::unique_ptr<Drawing> d;
  DrawingScene scene;
  DrawnPieces drawn;
  geom::Path outline;
  const Entity &first() const { return d->modelSpace().at(0); }
};
// `turn`: the first entity turned so much about the world's origin first (as ROTATE turns it).
std::unique_ptr<Seen> See(const std::string &blocks, const std::string &entities, double turn = 0) {
  auto out = std::make_unique<Seen>();
  out->d = Read(blocks, entities);
  if (!out->d || out->d->modelSpace().size() == 0) return nullptr;
  if (turn != 0 && !rotateEntity(out->d->modelSpace().at(0), {0, 0, 0}, turn)) return nullptr;
  out->scene.build(out->d.get(), 1);
  out->drawn = DrawnOf(out->scene, out->first().handle(), true);
  out->outline = entityShape(out->first()).path;
  return out;
}

// A leader's vertices (groups 10, 20, 30 in turn), or a multileader's leaders' landings and
// line vertices, in its own record.
std::vector<Point3> LeaderVertices(const Entity &e) {
  std::vector<Point3> out;
  bool inLeader = e.type() == "LEADER";
  for (const Pair &g : e.pairs()) {
    if (g.code == 302 || g.code == 303) inLeader = g.code == 302;
    if (!inLeader) continue;
    if (g.code == 10) out.push_back({std::stod(g.value), 0, 0});
    if (g.code == 20 && !out.empty()) out.back().y = std::stod(g.value);
    if (g.code == 30 && !out.empty()) out.back().z = std::stod(g.value);
  }
  return out;
}

// Texts, leaders, multileaders, images and wipeouts of a reference are drawn, picked and snapped
// where exploding it puts them, in planes level, tilted and upright in the block: the scene
// draws the reference's pieces as it draws the exploded ones (a multileader's landing,
// arrowheads and text in its plane), its outline passes through the exploded pieces' outlines,
// and a leader's ends snap to their world points, height included, on the reference and on the
// exploded leader.
TEST(ReferencePieces, TextsLeadersAndImagesAreDrawnWhereExplodingPutsThem) {
  for (const auto &[planes, block] :
       {std::pair{"level and tilted", PlanarBlock()}, std::pair{"upright", UprightBlock()}})
    for (const Row &row : Rows("P", block)) {
      SCOPED_TRACE(std::string(planes) + ", " + row.what);
      std::unique_ptr<Drawing> x = Read(row.blocks, row.reference);
      ASSERT_TRUE(x);
      const std::vector<const Entity *> pieces = Exploded(*x, x->modelSpace().at(0));
      ASSERT_EQ(pieces.size(), 6u);
      DrawingScene exploded;
      exploded.build(x.get(), 1);

      const std::unique_ptr<Seen> seen = See(row.blocks, row.reference);
      ASSERT_TRUE(seen);
      const Entity &ref = seen->first();
      const DrawingScene &scene = seen->scene;
      const DrawnPieces &drawn = seen->drawn;
      const geom::Path &outline = seen->outline;
      for (const Entity *piece : pieces) {
        SCOPED_TRACE(piece->type());
        const DrawnPieces want = DrawnOf(exploded, piece->handle(), true);
        ASSERT_FALSE(want.points.empty() && want.texts.empty());
        for (const Point2 &p : want.points) {
          SCOPED_TRACE("drawn at " + Num(p.x) + "," + Num(p.y));
          EXPECT_LT(DrawnGap(scene, ref.handle(), p), 1e-9 * (1 + geom::norm(p)));
        }
        for (const SceneText &t : want.texts) {
          SCOPED_TRACE("text at " + Num(t.x) + "," + Num(t.y));
          const auto same = [&](const SceneText &u) {
            const double tol = 1e-9 * (1 + std::fabs(t.x) + std::fabs(t.y));
            return u.text == t.text && std::fabs(u.x - t.x) < tol && std::fabs(u.y - t.y) < tol &&
                   std::fabs(std::remainder(u.rotation - t.rotation, 2 * geom::kPi)) < 1e-9 &&
                   std::fabs(u.height - t.height) < 1e-9 &&
                   std::fabs(u.widthFactor - t.widthFactor) < 1e-6 && u.upsideDown == t.upsideDown;
          };
          EXPECT_TRUE(std::any_of(drawn.texts.begin(), drawn.texts.end(), same));
        }
        for (const geom::Edge &e : entityShape(*piece).path) {
          SCOPED_TRACE("outline at " + Num(e.a.x) + "," + Num(e.a.y));
          const auto near = geom::nearest(outline, e.a.xy());
          ASSERT_TRUE(near);
          EXPECT_LT(near->distance, 1e-9 * (1 + geom::norm(e.a.xy())));
        }
        if (piece->type() != "LEADER") continue;
        const std::vector<Point3> vertices = LeaderVertices(*piece);
        ASSERT_EQ(vertices.size(), 3u);
        for (const Point3 &p : {vertices.front(), vertices.back()})
          for (const Entity *on : {&ref, piece}) {
            SCOPED_TRACE("end at " + Num(p.x) + "," + Num(p.y) + "," + Num(p.z) + " on the " +
                         on->type());
            const std::optional<SnapPoint> s = findSnap({on}, p.xy(), 0.01, kSnapEnd);
            ASSERT_TRUE(s);
            EXPECT_LT(Gap(s->p, p), 1e-9 * (1 + Gap(p, {})));
          }
      }
    }
}

// A multileader whose context plane is not level is drawn, picked and snapped in that plane:
// what the window draws (its leader line, landing, arrowhead and text), its outline and its
// ends are those of its level twin (the same multileader in the world's plane) turned into the
// plane, and its outline lies in the plane; also once ROTATE has turned it.
TEST(ReferencePieces, MultileadersInTiltedPlanesAreDrawnInTheirPlane) {
  struct Plane {
    const char *what;
    Point3 o, x, y;
    double rotated = 0;  // by ROTATE about the origin, after it is read
  };
  const double c = std::cos(0.4), s = std::sin(0.4);
  const Plane planes[] = {
      {"tilted", {3, -2, 7}, {0.8, 0, -0.6}, {0, 1, 0}},
      {"tilted and turned", {3, -2, 7}, {0.8 * c, s, -0.6 * c}, {-0.8 * s, c, 0.6 * s}},
      {"upright", {0, 5, 0}, {1, 0, 0}, {0, 0, 1}},
      {"seen from below", {1, 1, 4}, {1, 0, 0}, {0, -0.6, 0.8}},
      {"tilted, then rotated", {3, -2, 7}, {0.8, 0, -0.6}, {0, 1, 0}, 0.4},
  };
  const std::unique_ptr<Seen> level = See("", MultileaderText({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
  ASSERT_TRUE(level);
  const DrawnPieces &levelDrawn = level->drawn;
  const geom::Path &levelOutline = level->outline;
  ASSERT_EQ(levelDrawn.texts.size(), 1u);
  ASSERT_GT(levelOutline.size(), 4u);
  for (Plane pl : planes) {
    SCOPED_TRACE(pl.what);
    const std::unique_ptr<Seen> seen = See("", MultileaderText(pl.o, pl.x, pl.y), pl.rotated);
    ASSERT_TRUE(seen);
    // Where the plane stands once rotated.
    const double rc = std::cos(pl.rotated), rs = std::sin(pl.rotated);
    for (Point3 *v : {&pl.o, &pl.x, &pl.y})
      *v = {rc * v->x - rs * v->y, rs * v->x + rc * v->y, v->z};
    const Point3 n = geom::cross(pl.x, pl.y);
    auto place = [&](Point3 p) { return pl.o + pl.x * p.x + pl.y * p.y + n * p.z; };
    auto along = [&](Point2 v) { return (pl.x * v.x + pl.y * v.y).xy(); };
    const Entity &ml = seen->first();
    const DrawnPieces &drawn = seen->drawn;
    ASSERT_EQ(drawn.points.size(), levelDrawn.points.size());
    for (std::size_t i = 0; i < drawn.points.size(); ++i) {
      const Point2 want = place(geom::with_z(levelDrawn.points[i], 0)).xy();
      SCOPED_TRACE("drawn at " + Num(want.x) + "," + Num(want.y));
      EXPECT_LT(geom::distance(drawn.points[i], want), 1e-9 * (1 + geom::norm(want)));
    }
    ASSERT_EQ(drawn.texts.size(), 1u);
    const SceneText &t = drawn.texts[0], &lt = levelDrawn.texts[0];
    const Point2 at = place({lt.x, lt.y, 0}).xy(),
                 dir = along({std::cos(lt.rotation), std::sin(lt.rotation)}),
                 up = along({-std::sin(lt.rotation), std::cos(lt.rotation)});
    EXPECT_LT(geom::distance({t.x, t.y}, at), 1e-9 * (1 + geom::norm(at)));
    EXPECT_LT(std::fabs(std::remainder(t.rotation - std::atan2(dir.y, dir.x), 2 * geom::kPi)),
              1e-9);
    EXPECT_EQ(t.upsideDown, lt.upsideDown != (geom::cross(dir, up) < 0));

    const geom::Path &outline = seen->outline;
    ASSERT_EQ(outline.size(), levelOutline.size());
    for (std::size_t i = 0; i < outline.size(); ++i) {
      const Point3 want = place(levelOutline[i].a);
      SCOPED_TRACE("outline at " + Num(want.x) + "," + Num(want.y) + "," + Num(want.z));
      EXPECT_LT(Gap(outline[i].a, want), 1e-9 * (1 + Gap(want, {})));
      const Point3 off = outline[i].a - pl.o;
      EXPECT_LT(std::fabs(off.x * n.x + off.y * n.y + off.z * n.z), 1e-9 * (1 + Gap(want, {})));
    }
    for (const Point3 &end : {levelOutline.front().a, levelOutline.back().b}) {
      const Point3 want = place(end);
      SCOPED_TRACE("end at " + Num(want.x) + "," + Num(want.y) + "," + Num(want.z));
      const std::optional<SnapPoint> snap = findSnap({&ml}, want.xy(), 0.01, kSnapEnd);
      ASSERT_TRUE(snap);
      EXPECT_LT(Gap(snap->p, want), 1e-9 * (1 + Gap(want, {})));
    }
  }
}

// An ellipse's groups: centre, major axis and ratio, and its sweep, in the plane of the normal.
std::string EllipseText(Point3 centre, Point3 major, double ratio, double t0, double t1,
                        Point3 normal) {
  return "0\nELLIPSE\n8\n0\n100\nAcDbEntity\n100\nAcDbEllipse\n" + At(10, centre) + At(11, major) +
         Normal(normal) + "40\n" + Num(ratio) + "\n41\n" + Num(t0) + "\n42\n" + Num(t1) + "\n";
}

// Where a world point stands against an ellipse: (u, v) along its semi-axes (u² + v² = 1 on
// the curve) and its distance off its plane.
Point3 OnEllipse(const Entity &e, Point3 p) {
  const auto &el = static_cast<const Ellipse &>(e);
  const Point3 c{el.center().x, el.center().y, el.center().z};
  const Point3 mj{el.majorAxis().x, el.majorAxis().y, el.majorAxis().z};
  const Point3 n = geom::ocs_axes(extrusionOf(e)).z;
  const Point3 mn = geom::cross(n, mj) * el.ratio(), d = p - c;
  auto dot = [](Point3 a, Point3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  return {dot(d, mj) / dot(mj, mj), dot(d, mn) / dot(mn, mn), dot(d, n)};
}

// The point of an ellipse at parameter t, in the world.
Point3 EllipseAt(const Entity &e, double t) {
  const auto &el = static_cast<const Ellipse &>(e);
  const Point3 c{el.center().x, el.center().y, el.center().z};
  const Point3 mj{el.majorAxis().x, el.majorAxis().y, el.majorAxis().z};
  const Point3 mn = geom::cross(geom::ocs_axes(extrusionOf(e)).z, mj) * el.ratio();
  return c + mj * std::cos(t) + mn * std::sin(t);
}

// The parameter of the point of the ellipse's sweep t0..t1 nearest to q (a point of its plane),
// by sampling.
double NearestSample(const Entity &e, double t0, double t1, Point3 q) {
  double best = INFINITY, at = t0;
  for (int i = 0; i <= 20000; ++i) {
    const double t = t0 + (t1 - t0) * i / 20000;
    const double gap = Gap(EllipseAt(e, t), q);
    if (gap < best) best = gap, at = t;
  }
  return at;
}

// NEA and PER on an ellipse take their feet on the ellipse itself, in its plane, wherever that
// plane stands: a tilted ellipse's feet are its level twin's turned into its plane, and those
// of an ellipse a tilted reference draws (nested or not) are those of its exploded piece.
TEST(ReferencePieces, NearestAndPerpendicularOnEllipsesLieOnTheEllipse) {
  const Point3 tilt{0.6, 0.3, 0.74};
  const geom::OcsAxes ax = geom::ocs_axes(tilt);
  const Point3 centre{5, 5, 1}, major{3, 1, 0};
  struct Arc {
    const char *what;
    double t0, t1;
  };
  const Arc arcs[] = {{"whole", 0, 2 * geom::kPi}, {"arc", 0.3, 4}};
  // Points of the plane: typed points for PER, and picks just off the curve for NEA.
  const Point2 typed[] = {{13, 9}, {6, 12}, {4, 5.5}};
  const double picks[] = {0.5, 2, 3.5};
  for (const Arc &arc : arcs) {
    SCOPED_TRACE(arc.what);
    const Point3 tiltedMajor = geom::ocs_to_world(ax, major) - geom::ocs_to_world(ax, {});
    std::unique_ptr<Drawing> level =
        Read("", EllipseText(centre, major, 0.5, arc.t0, arc.t1, {0, 0, 1}));
    std::unique_ptr<Drawing> tilted = Read(
        "", EllipseText(geom::ocs_to_world(ax, centre), tiltedMajor, 0.5, arc.t0, arc.t1, tilt));
    ASSERT_TRUE(level && tilted);
    const Entity &flat = level->modelSpace().at(0), &e = tilted->modelSpace().at(0);
    // What the level twin gives at `at` (its foot from `toward`: a right angle there), turned
    // into the tilted plane, and what the tilted one gives there.
    auto check = [&](int mode, Point2 at, Point2 toward, bool typed) {
      const std::optional<Point2> from = typed ? std::optional<Point2>(toward) : std::nullopt;
      const std::optional<SnapPoint> onFlat = findSnap({&flat}, at, 0.01, mode, false, from);
      ASSERT_TRUE(onFlat);
      const Point3 uv = OnEllipse(flat, onFlat->p);
      EXPECT_NEAR(uv.x * uv.x + uv.y * uv.y, 1, 1e-9);
      const double t = std::atan2(uv.y, uv.x);
      const Point3 tangent =
          geom::cross({0, 0, 1}, major) * (0.5 * std::cos(t)) - major * std::sin(t);
      const Point2 off = toward - onFlat->p.xy();
      EXPECT_NEAR(geom::dot(off, tangent.xy()), 0,
                  1e-9 * geom::norm(off) * geom::norm(tangent.xy()));
      const Point3 want = geom::ocs_to_world(ax, onFlat->p);
      auto turned = [&](Point2 q) {
        return geom::ocs_to_world(ax, geom::with_z(q, centre.z)).xy();
      };
      const std::optional<SnapPoint> s =
          findSnap({&e}, turned(at), 0.01, mode, false,
                   from ? std::optional<Point2>(turned(*from)) : std::nullopt);
      ASSERT_TRUE(s);
      EXPECT_LT(Gap(s->p, want), 1e-9 * (1 + Gap(want, {})));
      const Point3 inPlane = OnEllipse(e, s->p);
      EXPECT_NEAR(inPlane.x * inPlane.x + inPlane.y * inPlane.y, 1, 1e-9);
      EXPECT_NEAR(inPlane.z, 0, 1e-9);
    };
    for (const Point2 from : typed) {
      SCOPED_TRACE("PER from " + Num(from.x) + "," + Num(from.y));
      // Near the foot nearest the typed point.
      const double t = NearestSample(flat, arc.t0, arc.t1, geom::with_z(from, centre.z));
      if (t == arc.t0 || t == arc.t1) continue;  // an end, no foot
      check(kSnapPerpendicular, EllipseAt(flat, t).xy(), from, true);
    }
    for (const double t : picks) {
      if (t < arc.t0 || t > arc.t1) continue;
      SCOPED_TRACE("NEA at " + Num(t));
      const Point2 pick = EllipseAt(flat, t).xy() + Point2{0.003, -0.002};
      check(kSnapNearest, pick, pick, false);
    }

    // The level twin in a block, referenced in the four ways: the feet of the reference's
    // ellipse are those of its exploded piece, on the ellipse.
    for (const Row &row :
         Rows("E",
              Block("E", {1, 2, 0}, EllipseText(centre, major, 0.5, arc.t0, arc.t1, {0, 0, 1})))) {
      SCOPED_TRACE(row.what);
      const OnePiece one = ReadOnePiece(row);
      ASSERT_TRUE(one.piece);
      const Entity &ref = *one.ref, &piece = *one.piece;
      // The piece's own sweep (a mirror turns it round).
      const double t0 = static_cast<const Ellipse &>(piece).startParameter();
      double t1 = static_cast<const Ellipse &>(piece).endParameter();
      while (t1 <= t0) t1 += 2 * geom::kPi;
      auto same = [&](int mode, Point2 at, std::optional<Point2> from) {
        const std::optional<SnapPoint> want = findSnap({&piece}, at, 0.01, mode, false, from);
        const std::optional<SnapPoint> s = findSnap({&ref}, at, 0.01, mode, false, from);
        ASSERT_TRUE(want && s);
        EXPECT_LT(Gap(s->p, want->p), 1e-9 * (1 + Gap(want->p, {})));
        const Point3 uv = OnEllipse(piece, s->p);
        EXPECT_NEAR(uv.x * uv.x + uv.y * uv.y, 1, 1e-9);
        EXPECT_NEAR(uv.z, 0, 1e-9);
      };
      for (const Point2 from : typed) {
        // A typed point of the piece's plane, where it stands in plan.
        const Point3 o = EllipseAt(piece, 0);
        const Point3 at = o + (EllipseAt(piece, 2.5) - o) * (from.x / 10) +
                          (EllipseAt(piece, 1.2) - o) * (from.y / 10);
        SCOPED_TRACE("PER from " + Num(at.x) + "," + Num(at.y));
        const double t = NearestSample(piece, t0, t1, at);
        if (t == t0 || t == t1) continue;
        same(kSnapPerpendicular, EllipseAt(piece, t).xy(), at.xy());
      }
      for (const double share : {0.1, 0.5, 0.9}) {
        SCOPED_TRACE("NEA at " + Num(share));
        const double t = t0 + (t1 - t0) * share;
        same(kSnapNearest, EllipseAt(piece, t).xy() + Point2{0.003, -0.002}, std::nullopt);
      }
    }
  }
}

// A spline's groups: its control points with knots and weights, or its fit points only, its
// plane's normal given (flag 8, planar).
std::string SplineText(int degree, const std::vector<double> &knots,
                       const std::vector<double> &weights, const std::vector<Point3> &control,
                       const std::vector<Point3> &fit, Point3 normal) {
  std::string t = "0\nSPLINE\n8\n0\n100\nAcDbEntity\n100\nAcDbSpline\n" + Normal(normal) +
                  "70\n8\n71\n" + std::to_string(degree) + "\n72\n" + std::to_string(knots.size()) +
                  "\n73\n" + std::to_string(control.size()) + "\n74\n" +
                  std::to_string(fit.size()) + "\n";
  for (const double k : knots) t += "40\n" + Num(k) + "\n";
  for (const double w : weights) t += "41\n" + Num(w) + "\n";
  for (const Point3 &p : control) t += At(10, p);
  for (const Point3 &p : fit) t += At(11, p);
  return t;
}

// A spline's curve evaluated here on its own, from the basis functions' recurrence: the
// rational curve of its groups, or the curve the program makes through its fit points.
struct SplineOf {
  int p = 3;
  std::vector<double> U, W;
  std::vector<Point3> P;
  explicit SplineOf(const Entity &e) {
    const auto &sp = static_cast<const Spline &>(e);
    for (const auto &q : sp.controlPoints()) P.push_back({q.x, q.y, q.z});
    U = sp.knots();
    W = sp.weights();
    p = sp.degree();
    if (P.empty()) {
      const std::optional<geom::BSpline> fit = fitCurve(sp);
      if (!fit) return;
      P = fit->control;
      U = fit->knots;
      p = fit->degree;
    }
    if (W.empty()) W.assign(P.size(), 1);
  }
  double N(std::size_t i, int k, double t) const {
    if (k == 0) {
      const bool last = t == U[P.size()] && U[i] < U[i + 1] && U[i + 1] == U[P.size()];
      return (U[i] <= t && t < U[i + 1]) || last ? 1 : 0;
    }
    const std::size_t kk = static_cast<std::size_t>(k);
    const double a = U[i + kk] - U[i], b = U[i + kk + 1] - U[i + 1];
    return (a > 0 ? (t - U[i]) / a * N(i, k - 1, t) : 0) +
           (b > 0 ? (U[i + kk + 1] - t) / b * N(i + 1, k - 1, t) : 0);
  }
  double t0() const { return U[static_cast<std::size_t>(p)]; }
  double t1() const { return U[P.size()]; }
  bool atAnEnd(double t) const { return std::min(t - t0(), t1() - t) <= 1e-6 * (t1() - t0()); }
  Point3 at(double t) const {
    Point3 sum{};
    double w = 0;
    for (std::size_t i = 0; i < P.size(); ++i) {
      const double b = N(i, p, t) * W[i];
      sum = sum + P[i] * b;
      w += b;
    }
    return sum * (1 / w);
  }
  // The parameter of the curve's point nearest q (in space): sampled, then narrowed.
  double nearest(Point3 q) const {
    double at0 = t0(), best = INFINITY;
    for (int i = 0; i <= 4000; ++i) {
      const double t = t0() + (t1() - t0()) * i / 4000;
      if (Gap(at(t), q) < best) best = Gap(at(t), q), at0 = t;
    }
    double lo = std::max(t0(), at0 - (t1() - t0()) / 2000);
    double hi = std::min(t1(), at0 + (t1() - t0()) / 2000);
    for (int i = 0; i < 200; ++i) {
      const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
      if (Gap(at(a), q) < Gap(at(b), q))
        hi = b;
      else
        lo = a;
    }
    return (lo + hi) / 2;
  }
  Point3 slope(double t) const {
    const double h = 1e-6 * (t1() - t0());
    return (at(std::min(t + h, t1())) - at(std::max(t - h, t0()))) * (1 / (2 * h));
  }
};

// NEA and PER on a spline take their feet on its curve itself, in its plane, in any plane: a
// rational one of control points and a fit-point one, level, mirrored and tilted (the feet its
// level twin's turned into the plane), and drawn by a reference (those of its exploded piece).
TEST(ReferencePieces, NearestAndPerpendicularOnSplinesLieOnTheCurve) {
  const double z = 1;
  struct Shape {
    const char *what;
    int degree;
    std::vector<double> knots, weights;
    std::vector<Point3> control, fit;
  };
  const Shape shapes[] = {
      {"rational",
       3,
       {0, 0, 0, 0, 1, 2, 3, 3, 3, 3},
       {1, 0.5, 2, 1, 1.5, 1},
       {{0, 0, z}, {3, 5, z}, {7, -2, z}, {10, 4, z}, {14, 1, z}, {16, 6, z}},
       {}},
      {"fit points", 3, {}, {}, {}, {{0, 0, z}, {4, 3, z}, {8, -1, z}, {12, 2, z}, {15, 0, z}}},
  };
  const Point3 planes[] = {{0, 0, 1}, {0, 0, -1}, {0.6, 0, 0.8}};
  const Point2 typed[] = {{6, 9}, {9, -4}, {3, 4}};
  const double shares[] = {0.15, 0.5, 0.85};
  auto text = [&](const Shape &sh, const geom::OcsAxes &ax, Point3 n) {
    std::vector<Point3> control, fit;
    for (const Point3 &q : sh.control) control.push_back(geom::ocs_to_world(ax, q));
    for (const Point3 &q : sh.fit) fit.push_back(geom::ocs_to_world(ax, q));
    return SplineText(sh.degree, sh.knots, sh.weights, control, fit, n);
  };
  // Where the snap lies on the curve, and whether the line from `from` meets it square there.
  auto onCurve = [](const SplineOf &c, Point3 p, std::optional<Point3> from) {
    const double t = c.nearest(p);
    EXPECT_LT(Gap(c.at(t), p), 1e-9 * (1 + Gap(p, {})));
    if (!from) return;
    const Point3 off = *from - p, d = c.slope(t);
    EXPECT_NEAR(off.x * d.x + off.y * d.y + off.z * d.z, 0, 1e-7 * Gap(off, {}) * Gap(d, {}));
  };
  for (const Shape &sh : shapes) {
    SCOPED_TRACE(sh.what);
    const geom::OcsAxes level = geom::ocs_axes({0, 0, 1});
    std::unique_ptr<Drawing> flatDrawing = Read("", text(sh, level, {0, 0, 1}));
    ASSERT_TRUE(flatDrawing);
    const Entity &flat = flatDrawing->modelSpace().at(0);
    const SplineOf curve(flat);
    ASSERT_GE(curve.P.size(), 2u);
    // The level twin's snaps, each checked on its curve, with the point picked and typed.
    struct Snap {
      int mode;
      Point2 at;
      std::optional<Point2> from;
      Point3 p;
    };
    std::vector<Snap> snaps;
    for (const Point2 from : typed) {
      const double t = curve.nearest(geom::with_z(from, z));
      if (curve.atAnEnd(t)) continue;  // no foot
      snaps.push_back({kSnapPerpendicular, curve.at(t).xy(), from, {}});
    }
    for (const double share : shares)
      snaps.push_back(
          {kSnapNearest,
           curve.at(curve.t0() + (curve.t1() - curve.t0()) * share).xy() + Point2{0.003, -0.002},
           std::nullopt,
           {}});
    for (Snap &sn : snaps) {
      SCOPED_TRACE("level, mode " + std::to_string(sn.mode) + " at " + Num(sn.at.x));
      const std::optional<SnapPoint> s = findSnap({&flat}, sn.at, 0.01, sn.mode, false, sn.from);
      ASSERT_TRUE(s);
      sn.p = s->p;
      onCurve(curve, s->p,
              sn.from ? std::optional<Point3>(geom::with_z(*sn.from, z)) : std::nullopt);
    }
    for (const Point3 &n : planes) {
      SCOPED_TRACE("plane " + Num(n.x) + "," + Num(n.y) + "," + Num(n.z));
      const geom::OcsAxes ax = geom::ocs_axes(n);
      std::unique_ptr<Drawing> d = Read("", text(sh, ax, n));
      ASSERT_TRUE(d);
      const Entity &e = d->modelSpace().at(0);
      auto turned = [&](Point2 q) { return geom::ocs_to_world(ax, geom::with_z(q, z)).xy(); };
      for (const Snap &sn : snaps) {
        SCOPED_TRACE("mode " + std::to_string(sn.mode) + " at " + Num(sn.at.x));
        const std::optional<SnapPoint> s =
            findSnap({&e}, turned(sn.at), 0.01, sn.mode, false,
                     sn.from ? std::optional<Point2>(turned(*sn.from)) : std::nullopt);
        ASSERT_TRUE(s);
        const Point3 want = geom::ocs_to_world(ax, sn.p);
        EXPECT_LT(Gap(s->p, want), 1e-9 * (1 + Gap(want, {})));
      }
    }
    // The level twin in a block, referenced in the four ways: the feet on the reference's
    // spline are those on its exploded piece, on the piece's curve.
    for (const Row &row : Rows("S", Block("S", {1, 2, 0}, text(sh, level, {0, 0, 1})))) {
      SCOPED_TRACE(row.what);
      const OnePiece one = ReadOnePiece(row);
      ASSERT_TRUE(one.piece);
      const Entity &ref = *one.ref, &piece = *one.piece;
      const SplineOf c(piece);
      auto same = [&](int mode, Point2 at, std::optional<Point3> from) {
        const std::optional<Point2> typedAt =
            from ? std::optional<Point2>(from->xy()) : std::nullopt;
        const std::optional<SnapPoint> want = findSnap({&piece}, at, 0.01, mode, false, typedAt);
        const std::optional<SnapPoint> s = findSnap({&ref}, at, 0.01, mode, false, typedAt);
        ASSERT_TRUE(want);
        ASSERT_TRUE(s);
        EXPECT_LT(Gap(s->p, want->p), 1e-9 * (1 + Gap(want->p, {})));
        onCurve(c, s->p, from);
      };
      // Typed points of the piece's plane, where they stand.
      const Point3 o = c.at(c.t0()), u = c.at(c.t1()) - o,
                   v = c.at(c.t0() + (c.t1() - c.t0()) * 0.3) - o;
      for (const Point2 from : typed) {
        const Point3 at = o + u * (from.x / 16) + v * (from.y / 3);
        SCOPED_TRACE("PER from " + Num(at.x) + "," + Num(at.y));
        const double t = c.nearest(at);
        if (c.atAnEnd(t)) continue;
        same(kSnapPerpendicular, c.at(t).xy(), at);
      }
      for (const double share : shares) {
        SCOPED_TRACE("NEA at " + Num(share));
        same(kSnapNearest, c.at(c.t0() + (c.t1() - c.t0()) * share).xy() + Point2{0.003, -0.002},
             std::nullopt);
      }
    }
  }
}

// A reference of block C (handle A1) whose extension dictionary A2 holds the clip of
// ClipObjects().
std::string ClippedInsert(Point3 at, double scale, double degrees, Point3 normal) {
  return "0\nINSERT\n5\nA1\n102\n{ACAD_XDICTIONARY\n360\nA2\n102\n}\n8\n0\n2\nC\n" + At(10, at) +
         "41\n" + Num(scale) + "\n42\n" + Num(scale) + "\n43\n" + Num(scale) + "\n50\n" +
         Num(degrees) + "\n" + Normal(normal);
}

// The clip of that reference: the box (-1, -1) to (5, 5) of the block, on.
std::string ClipObjects() {
  return "0\nSECTION\n2\nOBJECTS\n"
         "0\nDICTIONARY\n5\nA2\n330\nA1\n100\nAcDbDictionary\n3\nACAD_FILTER\n360\nA3\n"
         "0\nDICTIONARY\n5\nA3\n330\nA2\n100\nAcDbDictionary\n3\nSPATIAL\n360\nA4\n"
         "0\nSPATIAL_FILTER\n5\nA4\n330\nA3\n100\nAcDbFilter\n100\nAcDbSpatialFilter\n70\n2\n"
         "10\n-1\n20\n-1\n10\n5\n20\n5\n210\n0\n220\n0\n230\n1\n11\n0\n21\n0\n31\n0\n71\n1\n72\n0\n"
         "73\n0\n0\nENDSEC\n";
}

// A reference clipped to a box, nested in a tilted reference, keeps out of the picks and snaps
// what its clip cuts away, as it is drawn: a pick and a snap on its piece outside the clip find
// nothing, and its piece inside is still found there.
TEST(ReferencePieces, ClipOfANestedReferenceKeepsItsCutPiecesOutOfPicksAndSnaps) {
  const std::string clipped = ClippedInsert({3, 4, 1}, 1.5, 20, {0, 0, 1});
  const std::string blocks =
      Block("C", {0, 0, 0}, LineText({0, 0, 0}, {4, 0, 2}) + LineText({20, 0, 0}, {24, 0, 2})) +
      Block("N", {0, 0, 0}, clipped);
  const std::string text =
      "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
      Insert("N", {600, 10, 5}, 2, 30, {0.6, 0, 0.8}) + "0\nENDSEC\n" + ClipObjects() + "0\nEOF\n";
  std::unique_ptr<Drawing> d = Drawing::readFromMemory(text, "clipped.dxf");
  ASSERT_TRUE(d);
  const Entity &ref = d->modelSpace().at(0);
  // Where the two lines stand: exploded (exploding keeps both), on a copy.
  std::unique_ptr<Drawing> x = Drawing::readFromMemory(text, "clipped.dxf");
  ASSERT_TRUE(x);
  const std::vector<const Entity *> pieces = Exploded(*x, x->modelSpace().at(0));
  ASSERT_EQ(pieces.size(), 2u);
  DrawingScene scene;
  scene.build(d.get(), 1);
  const geom::Path outline = entityShape(ref).path;
  ModelIndex index;
  for (std::size_t k = 0; k < 2; ++k) {
    const bool kept = k == 0;
    SCOPED_TRACE(kept ? "inside the clip" : "outside the clip");
    const auto &l = static_cast<const Line &>(*pieces[k]);
    const Point3 a{l.start().x, l.start().y, l.start().z}, b{l.end().x, l.end().y, l.end().z};
    const Point2 middle = ((a + b) * 0.5).xy();
    const auto near = geom::nearest(outline, middle);
    ASSERT_TRUE(near);
    const double drawn = DrawnGap(scene, ref.handle(), middle);
    const std::optional<SnapPoint> end = findSnap(*d, index.of(*d), a.xy(), 0.01, kSnapEnd);
    if (kept) {
      EXPECT_LT(near->distance, 1e-6);
      EXPECT_LT(drawn, 1e-6);
      ASSERT_TRUE(end);
      EXPECT_LT(Gap(end->p, a), 1e-9 * (1 + Gap(a, {})));
    } else {
      EXPECT_GT(near->distance, 1);
      EXPECT_GT(drawn, 1);
      EXPECT_FALSE(end);
    }
  }
}

// A reference's snaps near what its clip cuts away give only what it keeps, where another of its
// pieces within the aperture is kept: END, MID, INT, CEN and NEA, for a reference clipped in the
// world's plane, mirrored, tilted, and nested in a tilted one.
TEST(ReferencePieces, SnapsOfAClippedReferenceOfferOnlyItsKeptPieces) {
  // Kept within the box (-1, -1) to (5, 5): two lines crossing at (2, 2) and a circle; cut away:
  // their twins 8 to the right (the circle also 5 up).
  const std::string pieces = LineText({0, 0, 0}, {4, 4, 0}) + LineText({0, 4, 0}, {4, 0, 0}) +
                             "0\nCIRCLE\n8\n0\n" + At(10, {0.5, 2, 0}) + "40\n0.4\n" +
                             LineText({8, 0, 0}, {12, 4, 0}) + LineText({8, 4, 0}, {12, 0, 0}) +
                             "0\nCIRCLE\n8\n0\n" + At(10, {10, 7, 0}) + "40\n1\n";
  const std::string block = Block("C", {0, 0, 0}, pieces);
  const Row rows[] = {
      {"world", block, ClippedInsert({600, 10, 0}, 2, 30, {0, 0, 1})},
      {"mirrored", block, ClippedInsert({600, 10, 0}, 2, 30, {0, 0, -1})},
      {"tilted", block, ClippedInsert({600, 10, 5}, 2, 30, {0.6, 0, 0.8})},
      {"nested in a tilted one",
       block + Block("N", {0, 0, 0}, ClippedInsert({3, 4, 1}, 1.5, 20, {0, 0, 1})),
       Insert("N", {600, 10, 5}, 2, 30, {0.6, 0, 0.8})},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    const std::string text = "0\nSECTION\n2\nBLOCKS\n" + row.blocks +
                             "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + row.reference +
                             "0\nENDSEC\n" + ClipObjects() + "0\nEOF\n";
    std::unique_ptr<Drawing> d = Drawing::readFromMemory(text, "clipped.dxf");
    std::unique_ptr<Drawing> x = Drawing::readFromMemory(text, "clipped.dxf");
    ASSERT_TRUE(d && x);
    // Where the pieces stand: exploded (exploding keeps them all), on a copy.
    const std::vector<const Entity *> exploded = Exploded(*x, x->modelSpace().at(0));
    ASSERT_EQ(exploded.size(), 6u);
    std::vector<std::pair<Point3, Point3>> lines;
    std::vector<std::pair<Point3, double>> circles;  // centre and radius, in the world
    for (const Entity *e : exploded)
      if (const auto *l = dynamic_cast<const Line *>(e)) {
        lines.push_back(
            {{l->start().x, l->start().y, l->start().z}, {l->end().x, l->end().y, l->end().z}});
      } else {
        const auto &c = static_cast<const Circle &>(*e);
        circles.push_back(
            {objectToWorld(c, {c.center().x, c.center().y, c.center().z}), c.radius()});
      }
    ASSERT_EQ(lines.size(), 4u);
    ASSERT_EQ(circles.size(), 2u);
    const auto middle = [](const std::pair<Point3, Point3> &l) {
      return (l.first + l.second) * 0.5;
    };
    const std::vector<Point3> keptEnds = {lines[0].first, lines[0].second, lines[1].first,
                                          lines[1].second};
    const auto nearestTo = [](const std::vector<Point3> &pts, Point2 q) {
      return *std::min_element(pts.begin(), pts.end(), [&](Point3 a, Point3 b) {
        return geom::distance(a.xy(), q) < geom::distance(b.xy(), q);
      });
    };
    struct Case {
      const char *what;
      int mode;
      Point2 at;      // on a piece cut away
      Point3 wanted;  // the kept piece's point
    };
    const Point2 cutCross = middle(lines[2]).xy();
    const Case cases[] = {
        {"END", kSnapEnd, lines[2].first.xy(), nearestTo(keptEnds, lines[2].first.xy())},
        {"MID", kSnapMid, cutCross, middle(lines[0])},
        {"INT", kSnapIntersection, cutCross, middle(lines[0])},
        {"CEN", kSnapCenter, circles[1].first.xy(), circles[0].first},
    };
    ModelIndex index;
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      const std::optional<SnapPoint> s = findSnap(*d, index.of(*d), c.at, 100, c.mode);
      ASSERT_TRUE(s);
      EXPECT_LT(Gap(s->p, c.wanted), 1e-9 * (1 + Gap(c.wanted, {})));
    }
    // NEA: a point of a kept line, or of the kept circle.
    const std::optional<SnapPoint> s =
        findSnap(*d, index.of(*d), cutCross + Point2{0.01, 0.02}, 100, kSnapNearest);
    ASSERT_TRUE(s);
    const auto off = [&](const std::pair<Point3, Point3> &l) {
      const Point3 u = l.second - l.first, w = s->p - l.first;
      const double t = (u.x * w.x + u.y * w.y + u.z * w.z) / (u.x * u.x + u.y * u.y + u.z * u.z);
      return Gap(l.first + u * std::clamp(t, 0.0, 1.0), s->p);
    };
    const double onKept = std::min(
        {off(lines[0]), off(lines[1]), std::fabs(Gap(s->p, circles[0].first) - circles[0].second)});
    EXPECT_LT(onKept, 1e-9 * (1 + Gap(s->p, {})));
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
