// Entities of every kind the drawing holds under move, rotation, scale, mirror and copy: their
// geometry lands where the transform puts the original's, as this model and as ezdxf see it.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "cad/geometry/acis.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/model/dxf_writer.h"
#include "cad/model/modeler_body.h"
#include "cad/model/undo.h"
#include "ezdxf_check.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;
namespace g = geom;

// The drawing with one entity of each kind, and a region (whose body this model writes).
std::unique_ptr<Drawing> kinds() {
  auto d = Drawing::read(varnoth::test::fixture("cad/transform/kinds.dxf"));
  RegionCurve c;
  c.vertices = {{{300, 0, 0}, 0}, {{320, 0, 0}, 1}, {{320, 10, 0}, 0}, {{300, 10, 0}, 0}};
  Entity &r = d->add("REGION");
  r.pairs().push_back({100, "AcDbModelerGeometry"});
  r.pairs().push_back({70, "1"});
  for (const std::string &line : RegionSat(c, "Sat Dec 12 10:00:00 2026"))
    r.pairs().push_back({1, EncodeSatLine(line)});
  return d;
}

// The entity's outline as this model draws it, in world coordinates (an entity of another plane
// where its plane puts it), under the transform given.
g::Path outline(const Entity &e, const g::Affine &m = {}) {
  g::Path out;
  for (const g::Edge &x : entityShape(e).path) {
    out.push_back({m.apply(x.a), m.apply(x.b), m.mirrors() ? -x.bulge : x.bulge});
  }
  return out;
}

struct TransformCase {
  const char *name;
  g::Affine m;
};

const TransformCase kCases[] = {
    {"move", g::Affine::translation({12.5, -7, 3})},
    {"rotate", g::Affine::rotation({10, 20}, 30 * g::kPi / 180)},
    {"scale", g::Affine::scaling(g::Point3{5, -5, 0}, 2.5)},
    {"mirror", g::Affine::mirror({0, 3}, {4, 7})},
};

const fs::path &tempDir() {
  static varnoth::test::TempDir dir("varnoth_transform");
  return dir.path;
}

TEST(EntityTransform, EveryKindLandsWhereTheTransformPutsIt) {
  for (const TransformCase &tc : kCases) {
    SCOPED_TRACE(tc.name);
    auto before = kinds();
    auto after = kinds();
    std::set<std::string> types;
    for (std::size_t i = 0; i < after->modelSpace().size(); ++i) {
      const Entity &was = before->modelSpace().at(i);
      Entity &e = after->modelSpace().at(i);
      types.insert(e.type());
      EXPECT_TRUE(transformEntity(e, tc.m)) << e.type() << " " << e.handleText();
      if (const auto line = endlessLineOf(was)) {
        // A line without end has no box: its base moves, its direction turns with it.
        const auto moved = endlessLineOf(e);
        ASSERT_TRUE(moved) << e.type();
        const g::Point3 base = tc.m.apply(line->base);
        EXPECT_NEAR(g::distance(moved->base.xy(), base.xy()), 0, 1e-9) << e.type();
        const g::Point2 d = tc.m.apply_vector(line->direction.xy());
        EXPECT_NEAR(g::cross(moved->direction.xy(), d) / g::norm(d), 0, 1e-9) << e.type();
        EXPECT_GT(g::dot(moved->direction.xy(), d), 0) << e.type();
        continue;
      }
      // The outline this model draws: its box is the box of the original's outline moved.
      const g::Path want = outline(was, tc.m);
      if (want.empty()) continue;
      const g::Box3 a = g::bbox(outline(e)), b = g::bbox(want);
      const double tol = 1e-6 * std::max(1.0, b.max.x - b.min.x + b.max.y - b.min.y);
      EXPECT_NEAR(a.min.x, b.min.x, tol) << e.type() << " " << e.handleText();
      EXPECT_NEAR(a.min.y, b.min.y, tol) << e.type() << " " << e.handleText();
      EXPECT_NEAR(a.max.x, b.max.x, tol) << e.type() << " " << e.handleText();
      EXPECT_NEAR(a.max.y, b.max.y, tol) << e.type() << " " << e.handleText();
    }
    for (const char *kind : {"HATCH", "DIMENSION", "MULTILEADER", "WIPEOUT", "IMAGE", "REGION",
                             "MLINE", "LEADER", "XLINE", "RAY", "TRACE", "3DFACE", "MTEXT"})
      EXPECT_TRUE(types.count(kind)) << kind << " missing from the fixture";

    // ezdxf's own transform of the original gives every entity the same extents.
    if (!test::ezdxfAvailable()) continue;
    const fs::path out = tempDir() / (std::string(tc.name) + ".dxf");
    saveDxf(*after, out);
    test::expectEzdxfReads(out);
    std::ostringstream args;
    args.precision(17);
    const g::Affine &m = tc.m;
    args << m.a << " " << m.b << " " << m.c << " " << m.d << " " << m.e << " " << m.f << " " << m.sz
         << " " << m.dz;
    const std::string got =
        test::commandOutput(test::python() + " '" +
                            varnoth::test::fixture("cad/transform/compare_extents.py").string() +
                            "' '" + varnoth::test::fixture("cad/transform/kinds.dxf").string() +
                            "' '" + out.string() + "' " + args.str() + " 2>&1");
    std::set<std::string> compared;
    std::istringstream lines(got);
    // ezdxf builds a mirrored multiline afresh from its style, its lines on the other side of
    // the vertices; this model keeps the mirror image.
    const bool mlineRebuilt = tc.m.mirrors();
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("OK ", 0) == 0) compared.insert(line.substr(3));
      if (mlineRebuilt && line.rfind("DIFF MLINE", 0) == 0) continue;
      EXPECT_EQ(line.rfind("DIFF", 0), std::string::npos) << line;
    }
    for (const char *kind : {"HATCH", "DIMENSION", "MULTILEADER", "WIPEOUT", "IMAGE", "INSERT",
                             "TEXT", "MTEXT", "LEADER", "ELLIPSE", "SPLINE", "ARC", "CIRCLE",
                             "LWPOLYLINE", "POLYLINE", "SOLID", "TRACE", "3DFACE"})
      EXPECT_TRUE(compared.count(kind)) << kind << " not compared:\n" << got;
    if (!mlineRebuilt) {
      EXPECT_TRUE(compared.count("MLINE")) << got;
    }

    // The region's body as ezdxf's ACIS reader places it: the corners moved.
    const char *script =
        "import sys, ezdxf\n"
        "from ezdxf.acis import api\n"
        "e = ezdxf.readfile(sys.argv[1]).modelspace().query('REGION')[0]\n"
        "b = api.load_dxf(e)[0]\n"
        "m = b.transform.matrix\n"
        "for c in b.lumps()[0].shells()[0].faces()[0].loops()[0].coedges():\n"
        "    p = m.transform(c.edge.start_vertex.point.location)\n"
        "    print('%.9f %.9f' % (p.x, p.y))\n";
    std::istringstream corners(
        test::commandOutput(test::python() + " -c \"" + script + "\" '" + out.string() + "' 2>&1"));
    std::vector<g::Point2> want = {{300, 0}, {320, 0}, {320, 10}, {300, 10}};
    for (const g::Point2 &p : want) {
      g::Point2 q;
      ASSERT_TRUE(corners >> q.x >> q.y) << corners.str();
      const g::Point2 w = tc.m.apply(p);
      EXPECT_NEAR(q.x, w.x, 1e-6);
      EXPECT_NEAR(q.y, w.y, 1e-6);
    }
  }
}

// A copy is the original moved: the same groups but the handle.
TEST(EntityTransform, CopyIsTheOriginalMoved) {
  auto d = kinds();
  auto moved = kinds();
  const std::size_t n = d->modelSpace().size();
  for (std::size_t i = 0; i < n; ++i) {
    Entity &e = d->modelSpace().at(i);
    Entity &c = d->copy(e);
    moveEntity(c, {1, 2, 0}, {31, -8, 0});
    Entity &m = moved->modelSpace().at(i);
    moveEntity(m, {1, 2, 0}, {31, -8, 0});
    Pairs a = c.pairs(), b = m.pairs();
    // Handles, owners and the links a copy does not share.
    auto plain = [](Pairs p) {
      std::erase_if(p, [](const Pair &x) {
        return x.code == 5 || x.code == 330 || x.code == 102 || x.code == 360 || x.code == 340;
      });
      return p;
    };
    EXPECT_EQ(plain(a), plain(b)) << e.type() << " " << e.handleText();
  }
}

// The pattern of a hatch turns, scales and moves with its boundary.
TEST(EntityTransform, HatchPatternAndSeedPoints) {
  auto d = kinds();
  Hatch *h = nullptr;
  for (const auto &e : d->modelSpace())
    if (e->type() == "HATCH" && e->str(2) == "ANSI31") h = static_cast<Hatch *>(e.get());
  ASSERT_TRUE(h);
  const g::Affine m =
      g::Affine::rotation({10, 20}, g::kPi / 6) * g::Affine::scaling(g::Point3{}, 2);
  // The pattern's values before.
  auto values = [](const Entity &e, int code) {
    std::vector<double> out;
    for (const Pair &p : e.pairs())
      if (p.code == code) out.push_back(parseReal(p.value));
    return out;
  };
  const auto x43 = values(*h, 43), y44 = values(*h, 44), x45 = values(*h, 45), y46 = values(*h, 46),
             a53 = values(*h, 53);
  const double angle = h->real(52), scale = h->real(41);
  ASSERT_FALSE(x43.empty());
  ASSERT_TRUE(transformEntity(*h, m));
  EXPECT_NEAR(h->real(52), angle + 30, 1e-9);
  EXPECT_NEAR(h->real(41), scale * 2, 1e-12);
  for (std::size_t i = 0; i < x43.size(); ++i) {
    EXPECT_NEAR(values(*h, 53)[i], a53[i] + 30, 1e-9);
    const g::Point2 base = m.apply(g::Point2{x43[i], y44[i]});
    EXPECT_NEAR(values(*h, 43)[i], base.x, 1e-9);
    EXPECT_NEAR(values(*h, 44)[i], base.y, 1e-9);
    const g::Point2 step = m.apply_vector({x45[i], y46[i]});
    EXPECT_NEAR(values(*h, 45)[i], step.x, 1e-9);
    EXPECT_NEAR(values(*h, 46)[i], step.y, 1e-9);
  }
  // Seed points: the groups 10 after the count 98.
  std::vector<g::Point2> seeds;
  const Pairs &p = h->pairs();
  bool after98 = false;
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    if (p[i].code == 98) after98 = true;
    if (after98 && p[i].code == 10)
      seeds.push_back({parseReal(p[i].value), parseReal(p[i + 1].value)});
  }
  ASSERT_EQ(seeds.size(), 2u);
  const g::Point2 s0 = m.apply(g::Point2{81, 1}), s1 = m.apply(g::Point2{89, 2});
  EXPECT_NEAR(seeds[0].x, s0.x, 1e-9);
  EXPECT_NEAR(seeds[0].y, s0.y, 1e-9);
  EXPECT_NEAR(seeds[1].x, s1.x, 1e-9);
  EXPECT_NEAR(seeds[1].y, s1.y, 1e-9);
}

// A table turns about its insertion point and scales with its rows, columns and picture; a
// viewport keeps its view and moves and scales on the sheet.
TEST(EntityTransform, TableAndViewport) {
  Drawing d;
  Block &picture = d.addBlock("*T1");
  auto &cell = d.add<Line>("LINE", &picture.entities);
  cell.setEnd({10, -5, 0});
  Entity &table = d.add("ACAD_TABLE");
  table.pairs().insert(table.pairs().end(), {{100, "AcDbBlockReference"},
                                             {2, "*T1"},
                                             {10, "5"},
                                             {20, "5"},
                                             {30, "0"},
                                             {100, "AcDbTable"},
                                             {11, "1"},
                                             {21, "0"},
                                             {31, "0"},
                                             {141, "5"},
                                             {142, "10"}});
  ASSERT_TRUE(transformEntity(table, g::Affine::rotation({0, 0}, g::kPi / 2)));
  EXPECT_NEAR(table.real(10), -5, 1e-12);
  EXPECT_NEAR(table.real(20), 5, 1e-12);
  EXPECT_NEAR(table.real(11), 0, 1e-12);
  EXPECT_NEAR(table.real(21), 1, 1e-12);
  EXPECT_EQ(cell.end(), (Point3{10, -5, 0}));  // drawn along the direction: unchanged
  ASSERT_TRUE(transformEntity(table, g::Affine::scaling(g::Point3{}, 2)));
  EXPECT_NEAR(table.real(10), -10, 1e-12);
  EXPECT_EQ(table.real(141), 10);
  EXPECT_EQ(table.real(142), 20);
  EXPECT_EQ(cell.end(), (Point3{20, -10, 0}));

  Entity &vp = d.add("VIEWPORT", &d.paperSpace());
  vp.pairs().insert(vp.pairs().end(), {{100, "AcDbViewport"},
                                       {10, "100"},
                                       {20, "100"},
                                       {30, "0"},
                                       {40, "150"},
                                       {41, "100"},
                                       {12, "50"},
                                       {22, "50"}});
  ASSERT_TRUE(transformEntity(vp, g::Affine::scaling(g::Point3{0, 0, 0}, 0.5)));
  EXPECT_EQ(vp.real(10), 50);
  EXPECT_EQ(vp.real(40), 75);
  EXPECT_EQ(vp.real(41), 50);
  EXPECT_EQ(vp.real(12), 50);  // the view centre
}

// Under a mirror a text reads upside down along the mirrored direction; its box is the
// mirror image. A multi-line text keeps reading the right way inside the mirrored box.
TEST(EntityTransform, MirroredTexts) {
  Drawing d;
  auto &t = d.add<Text>("TEXT");
  t.setText("ABC");
  t.setPosition({10, 0, 0});
  t.setHeight(2);
  auto &mt = static_cast<MText &>(d.add("MTEXT"));
  mt.setText("ABC");
  mt.setPosition({10, 10, 0});
  mt.setHeight(2);
  const g::Affine m = g::Affine::mirror({0, 0}, {0, 1});
  for (Entity *e : std::vector<Entity *>{&t, &mt}) {
    const g::Box3 b = g::bbox(outline(*e, m));
    ASSERT_TRUE(transformEntity(*e, m));
    const g::Box3 a = g::bbox(outline(*e));
    EXPECT_NEAR(a.min.x, b.min.x, 1e-9) << e->type();
    EXPECT_NEAR(a.max.x, b.max.x, 1e-9) << e->type();
    EXPECT_NEAR(a.min.y, b.min.y, 1e-9) << e->type();
    EXPECT_NEAR(a.max.y, b.max.y, 1e-9) << e->type();
  }
  EXPECT_EQ(t.integer(71), 4);
  EXPECT_NEAR(t.rotation(), g::kPi, 1e-12);
  EXPECT_NEAR(mt.rotation(), 0, 1e-12);
  EXPECT_EQ(mt.attachment(), 3);  // top right: the box stays left of the mirrored point
}

// An ellipse and a multi-line text keep world points and a direction in their plane: in the
// mirrored and a tilted plane the transform takes every point of the ellipse to the image of
// the point, and the text's direction to the image of its direction (reversed by a mirror, as
// in the world's plane), a world vector of the image plane.
TEST(EntityTransform, EllipsesAndMultiLineTextsTurnInTheirPlane) {
  auto setNormal = [](Entity &e, g::Point3 n) {
    e.setReal(210, n.x);
    e.setReal(220, n.y);
    e.setReal(230, n.z);
  };
  // Where the ellipse draws the point of parameter t.
  auto at = [](const Ellipse &el, double t) {
    const g::Point3 c{el.real(10), el.real(20), el.real(30)};
    const g::Point3 mj{el.real(11), el.real(21), el.real(31)};
    const g::Point3 mn = g::cross(g::ocs_axes(extrusionOf(el)).z, mj) * el.ratio();
    return c + mj * std::cos(t) + mn * std::sin(t);
  };
  auto dot3 = [](g::Point3 a, g::Point3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  auto dist3 = [&](g::Point3 a, g::Point3 b) { return std::sqrt(dot3(a - b, a - b)); };
  auto linear = [](const g::Affine &m, g::Point3 v) {
    return g::Point3{m.a * v.x + m.b * v.y, m.d * v.x + m.e * v.y, m.sz * v.z};
  };
  for (const g::Point3 n : {g::Point3{0, 0, -1}, g::Point3{0.6, 0, 0.8}}) {
    const g::OcsAxes o = g::ocs_axes(n);
    for (const TransformCase &tc : kCases) {
      SCOPED_TRACE(std::string(tc.name) + (n.x != 0 ? " tilted" : " mirrored"));
      Drawing d;
      auto &el = static_cast<Ellipse &>(d.add("ELLIPSE"));
      const g::Point3 c = g::ocs_to_world(o, {40, 30, 5}), mj = g::ocs_to_world(o, {6, 8, 0});
      for (int k = 0; k < 3; ++k) {
        el.setReal(10 + 10 * k, k == 0 ? c.x : k == 1 ? c.y : c.z, "AcDbEllipse");
        el.setReal(11 + 10 * k, k == 0 ? mj.x : k == 1 ? mj.y : mj.z, "AcDbEllipse");
      }
      el.setReal(40, 0.5, "AcDbEllipse");
      el.setReal(41, 0.3, "AcDbEllipse");
      el.setReal(42, 2.0, "AcDbEllipse");
      setNormal(el, n);
      std::vector<g::Point3> want;
      for (double t : {0.3, 1.1, 2.0}) want.push_back(tc.m.apply(at(el, t)));
      ASSERT_TRUE(transformEntity(el, tc.m));
      const double t0 = el.real(41), t1 = el.real(42);
      std::vector<g::Point3> got = {at(el, t0), at(el, t1)};
      if (tc.m.mirrors()) std::swap(got[0], got[1]);
      for (int i = 0; i < 2; ++i) EXPECT_NEAR(dist3(got[i], want[i * 2]), 0, 1e-9) << "end " << i;
      // The middle point lies on the image: at a parameter between the ends.
      double best = 1e9;
      for (int i = 0; i <= 2000; ++i)
        best = std::min(best, dist3(at(el, t0 + (t1 - t0) * i / 2000), want[1]));
      EXPECT_LT(best, 1e-2);

      auto &mt = static_cast<MText &>(d.add("MTEXT"));
      mt.setText("ABC");
      mt.setPosition({c.x, c.y, c.z});
      mt.setHeight(2);
      const g::Point3 dir = g::ocs_to_world(o, {0.6, 0.8, 0});
      for (int k = 0; k < 3; ++k)
        mt.setReal(11 + 10 * k, k == 0 ? dir.x : k == 1 ? dir.y : dir.z, "AcDbMText");
      setNormal(mt, n);
      ASSERT_TRUE(transformEntity(mt, tc.m));
      const g::Point3 p{mt.real(10), mt.real(20), mt.real(30)};
      EXPECT_NEAR(dist3(p, tc.m.apply(c)), 0, 1e-9);
      g::Point3 w = linear(tc.m, dir);
      w = w * ((tc.m.mirrors() ? -1 : 1) / std::sqrt(dot3(w, w)));
      const g::Point3 now = mtextDirection(mt);
      EXPECT_NEAR(dist3(now, w), 0, 1e-9);
      EXPECT_NEAR(dot3(now, g::ocs_axes(extrusionOf(mt)).z), 0, 1e-9);
      EXPECT_NEAR(mt.height(), 2 * tc.m.linear_scale(), 1e-9);
    }
  }
}

// A solid whose body is kept in binary (R2013 and later) goes where the transform puts it: the
// body's transform record is made (the cube has none), then combined with the next transform;
// U gives the body back as it was.
TEST(EntityTransform, BodiesKeptInBinaryGoWithTheTransform) {
  for (const TransformCase &c : kCases) {
    SCOPED_TRACE(c.name);
    auto d = Drawing::read(varnoth::test::fixture("cad/solid_r2013.dxf"));
    Entity *solid = nullptr;
    for (const auto &e : d->modelSpace())
      if (e->type() == "3DSOLID") solid = e.get();
    ASSERT_NE(solid, nullptr);
    const std::string was = d->modelerBody(solid->handle());
    const auto before = AcisEdges(was);
    ASSERT_FALSE(before.empty());
    d->journal().setRecording(true);
    ASSERT_TRUE(transformEntity(*solid, c.m));
    ASSERT_TRUE(transformEntity(*solid, c.m));
    d->journal().endStep();
    const auto after = AcisEdges(d->modelerBody(solid->handle()));
    ASSERT_EQ(after.size(), before.size());
    const g::Affine twice = c.m * c.m;
    for (std::size_t i = 0; i < before.size(); ++i)
      for (std::size_t k = 0; k < before[i].size() && k < after[i].size(); ++k) {
        const g::Point3 want = twice.apply(before[i][k]);
        EXPECT_NEAR(after[i][k].x, want.x, 1e-9);
        EXPECT_NEAR(after[i][k].y, want.y, 1e-9);
        EXPECT_NEAR(after[i][k].z, want.z, 1e-9);
      }
    d->journal().undo(1);
    EXPECT_EQ(d->modelerBody(solid->handle()), was);
  }
}

}  // namespace
}  // namespace varnoth::cad
