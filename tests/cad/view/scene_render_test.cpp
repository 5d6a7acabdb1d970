// Linetypes, pattern hatches and runaway blocks as the scene builds and the
// renderer paints them, read back by pixel from small drawings.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cad/geometry/entity_geometry.h"
#include "cad/model/drawing.h"
#include "cad/view/drawing_view.h"
#include "clipped_points.h"
#include "linetype_entry.h"
#include "picture.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

using test::addLinetype;
using test::kBackground;
using test::Picture;
using test::setGroup;

Line &addLine(Drawing &d, Point3 a, Point3 b, const std::string &linetype) {
  auto &l = d.add<Line>("LINE");
  l.setStart(a);
  l.setEnd(b);
  if (!linetype.empty()) l.setLinetype(linetype);
  return l;
}

// A line along x from 0 to 30 in a dash-gap pattern of 4 and 2 (at the
// scales given): where a dash and where a gap fall.
TEST(Linetypes, DashesAndGapsFallWhereThePatternPutsThem) {
  struct Case {
    const char *what;
    double ltscale, entityScale;
    bool byLayer;
    double dashAt, gapAt;
  };
  const Case cases[] = {
      {"own linetype", 1, 1, false, 2, 5},
      {"LTSCALE doubles the pattern", 2, 1, false, 4, 10},
      {"the entity's scale halves it", 1, 0.5, false, 1, 2.5},
      {"ByLayer takes the layer's", 1, 1, true, 2, 5},
      {"a pattern too fine to see draws continuous", 0.01, 1, false, 2, 5.05},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Drawing d;
    addLinetype(d, "DASH42", {4, -2});
    d.addLayer("FENCE").setLinetype("DASH42");
    d.setVariable("$LTSCALE", {{40, std::to_string(c.ltscale)}});
    Line &l = addLine(d, {0, 0, 0}, {30, 0, 0}, c.byLayer ? "" : "DASH42");
    if (c.byLayer) l.setLayer("FENCE");
    if (c.entityScale != 1) setGroup(l, 48, std::to_string(c.entityScale));
    Picture pic(d);
    EXPECT_TRUE(pic.lit(c.dashAt, 0));
    if (c.ltscale < 0.1)
      EXPECT_TRUE(pic.lit(c.gapAt, 0));
    else
      EXPECT_FALSE(pic.lit(c.gapAt, 0));
  }
}

TEST(Linetypes, ByBlockTakesTheReferencesLinetype) {
  Drawing d;
  addLinetype(d, "DASH42", {4, -2});
  Block &b = d.addBlock("FENCEPOST");
  auto &l = d.add<Line>("LINE", &b.entities);
  l.setEnd({30, 0, 0});
  l.setLinetype("ByBlock");
  auto &in = d.add<Insert>("INSERT");
  in.setBlockName("FENCEPOST");
  in.setLinetype("DASH42");
  Picture pic(d);
  EXPECT_TRUE(pic.lit(2, 0));
  EXPECT_FALSE(pic.lit(5, 0));
}

TEST(Linetypes, GenerationRunsThePatternOnAcrossAVertex) {
  // (0,0) → (14,0) → (14,14) in a 10-on, 10-off pattern: with generation
  // the second segment starts 4 into the gap; without, with a dash.
  for (bool generation : {false, true}) {
    SCOPED_TRACE(generation ? "generation on" : "generation off");
    Drawing d;
    addLinetype(d, "LONG", {10, -10});
    auto &p = d.add<LwPolyline>("LWPOLYLINE");
    p.setVertices({{0, 0}, {14, 0}, {14, 14}});
    p.setLinetype("LONG");
    if (generation) setGroup(p, 70, "128");
    Picture pic(d);
    EXPECT_TRUE(pic.lit(5, 0));
    EXPECT_EQ(pic.lit(14, 3), !generation);
    EXPECT_EQ(pic.lit(14, 8), true);  // off: still the first dash; on: the next dash from 6
  }
}

TEST(Linetypes, MissingOrEmptyPatternsDrawContinuousAndSaySoOnce) {
  Drawing d;
  addLinetype(d, "ZEROS", {0, 0});
  addLine(d, {0, 0, 0}, {30, 0, 0}, "NOSUCH");
  addLine(d, {0, 5, 0}, {30, 5, 0}, "NOSUCH");
  addLine(d, {0, 10, 0}, {30, 10, 0}, "ZEROS");
  Picture pic(d);
  for (double x : {1.0, 5.0, 15.0, 29.0}) {
    EXPECT_TRUE(pic.lit(x, 0));
    EXPECT_TRUE(pic.lit(x, 10));
  }
  std::vector<std::string> said = pic.scene.takeMessages();
  ASSERT_EQ(said.size(), 2u);
  EXPECT_NE(said[0].find("NOSUCH"), std::string::npos);
  EXPECT_NE(said[1].find("ZEROS"), std::string::npos);
  EXPECT_TRUE(pic.scene.takeMessages().empty());
}

// A 40 × 20 rectangle with a 10 × 10 island, hatched with 45° lines 1 apart.
Hatch &addHatch(Drawing &d, int islandStyle, const std::string &spacing = "0.7071068") {
  auto &h = d.add<Hatch>("HATCH");
  HatchLoop outer, island;
  outer.flags = 1;
  outer.isPolyline = true;
  outer.vertices = {{0, 0}, {40, 0}, {40, 20}, {0, 20}};
  island.isPolyline = true;
  island.vertices = {{15, 5}, {25, 5}, {25, 15}, {15, 15}};
  h.setPolylineLoops({outer, island});
  h.initPattern("ANSI31", false);
  setGroup(h, 75, std::to_string(islandStyle));
  setGroup(h, 76, "1");
  for (Pair p : Pairs{{78, "1"},
                      {53, "45"},
                      {43, "0"},
                      {44, "0"},
                      {45, "-" + spacing},
                      {46, spacing},
                      {79, "0"}})
    h.pairs().push_back(p);
  return h;
}

int litIn(const Picture &pic, double x0, double y0, double x1, double y1) {
  int n = 0;
  QPointF a = pic.view.toScreen(x0, y1), b = pic.view.toScreen(x1, y0);
  for (int y = static_cast<int>(a.y()) + 2; y < static_cast<int>(b.y()) - 2; ++y)
    for (int x = static_cast<int>(a.x()) + 2; x < static_cast<int>(b.x()) - 2; ++x)
      if ((pic.image.pixel(x, y) & 0xFFFFFF) != kBackground) ++n;
  return n;
}

TEST(PatternHatches, LinesFillTheRingAndLeaveTheIslandAsTheStyleSays) {
  for (int style : {0, 2}) {
    SCOPED_TRACE(style);
    Drawing d;
    addHatch(d, style);
    Picture pic(d);
    EXPECT_GT(litIn(pic, 2, 2, 13, 18), 300);  // between the outer loop and the island
    if (style == 0)
      EXPECT_EQ(litIn(pic, 15, 5, 25, 15), 0);
    else
      EXPECT_GT(litIn(pic, 15, 5, 25, 15), 300);  // "ignore": the island hatched over
    EXPECT_EQ(litIn(pic, 41, 2, 46, 18), 0);      // nothing outside
  }
}

TEST(PatternHatches, ZeroSpacingOrNoLinesNeverHang) {
  Drawing d;
  addHatch(d, 0, "0");
  auto &bare = d.add<Hatch>("HATCH");
  HatchLoop l;
  l.isPolyline = true;
  l.vertices = {{0, 30}, {10, 30}, {10, 40}, {0, 40}};
  bare.setPolylineLoops({l});
  bare.initPattern("NOLINES", false);
  Picture pic(d);
  // The one without lines draws solid.
  EXPECT_TRUE(pic.lit(5, 35));
  std::vector<std::string> said = pic.scene.takeMessages();
  ASSERT_EQ(said.size(), 2u);
  EXPECT_NE(said[0].find("ANSI31"), std::string::npos);
  EXPECT_NE(said[1].find("NOLINES"), std::string::npos);
}

// A solid fill whose loop closes with an elliptic arc or a spline edge, as other writers make
// them round curves: the fill and the box take the curve, bowing out to the left of x 20, and
// nothing runs off towards the origin.
TEST(HatchEdges, EllipticAndSplineEdgesBoundTheFill) {
  // Three sides of the box x 20…30, y 0…8: from (20, 0) round to (20, 8), and back.
  const std::string round =
      " 72\n1\n 10\n20\n 20\n0\n 11\n30\n 21\n0\n"
      " 72\n1\n 10\n30\n 20\n0\n 11\n30\n 21\n8\n"
      " 72\n1\n 10\n30\n 20\n8\n 11\n20\n 21\n8\n";
  const std::string back =
      " 72\n1\n 10\n20\n 20\n8\n 11\n30\n 21\n8\n"
      " 72\n1\n 10\n30\n 20\n8\n 11\n30\n 21\n0\n"
      " 72\n1\n 10\n30\n 20\n0\n 11\n20\n 21\n0\n";
  struct Row {
    const char *what;
    std::string edges;
    double leftmost;  // where the curve bows out to, at y 4
  };
  const Row rows[] = {
      // From (20, 8) over (18, 4) to (20, 0).
      {"elliptic arc, counter-clockwise",
       round + " 72\n3\n 10\n20\n 20\n4\n 11\n0\n 21\n4\n 40\n0.5\n 50\n0\n 51\n180\n 73\n1\n", 18},
      // From (20, 0) over (18, 4) to (20, 8): a clockwise edge keeps its angles mirrored.
      {"elliptic arc, clockwise",
       " 72\n3\n 10\n20\n 20\n4\n 11\n0\n 21\n4\n 40\n0.5\n 50\n180\n 51\n360\n 73\n0\n" + back,
       18},
      // A cubic from (20, 8) to (20, 0) pulled to x 16: at its middle x is 17.
      {"spline",
       round + " 72\n4\n 94\n3\n 73\n0\n 74\n0\n 95\n8\n 96\n4\n" +
           " 40\n0\n 40\n0\n 40\n0\n 40\n0\n 40\n1\n 40\n1\n 40\n1\n 40\n1\n" +
           " 10\n20\n 20\n8\n 10\n16\n 20\n6\n 10\n16\n 20\n2\n 10\n20\n 20\n0\n",
       17},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dxf =
        "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n"
        "  0\nSECTION\n  2\nENTITIES\n  0\nHATCH\n  5\nA0\n  8\n0\n100\nAcDbEntity\n"
        "100\nAcDbHatch\n 10\n0\n 20\n0\n 30\n0\n210\n0\n220\n0\n230\n1\n  2\nSOLID\n"
        " 70\n1\n 71\n0\n 91\n1\n 92\n1\n 93\n4\n" +
        r.edges + " 97\n0\n 75\n0\n 76\n1\n 98\n0\n  0\nENDSEC\n  0\nEOF\n";
    auto d = Drawing::readFromMemory(dxf, "edges.dxf");
    ASSERT_EQ(d->modelSpace().size(), 1u);
    Picture pic(*d);
    EXPECT_TRUE(pic.lit(r.leftmost + 0.6, 4));
    EXPECT_TRUE(pic.lit(25, 4));
    EXPECT_EQ(pic.ink(2, 1, 15, 7), 0);  // between the origin and the fill
    const auto box = boundingBox(d->modelSpace().at(0));
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->min.x, r.leftmost, 0.05);
    EXPECT_NEAR(box->max.x, 30, 1e-9);
  }
}

// Blocks that insert themselves are drawn one level deep; a deep legal
// nesting stops at the piece limit of one reference.
TEST(BlockNesting, SelfInsertionCyclesAndDeepNestingStayBounded) {
  struct Case {
    const char *what;
    int selfInsertions;  // of block A in itself
    bool cycleThroughB;
    int legalDepth;  // levels of ten references each
    const char *said;
  };
  const Case cases[] = {
      {"inserts itself once", 1, false, 0, "引用了它自己"},
      {"twice", 2, false, 0, "引用了它自己"},
      {"three times", 3, false, 0, "引用了它自己"},
      {"four times", 4, false, 0, "引用了它自己"},
      {"five times", 5, false, 0, "引用了它自己"},
      {"six times", 6, false, 0, "引用了它自己"},
      {"a cycle through two blocks", 0, true, 0, "引用了它自己"},
      {"ten to the seventh pieces by legal nesting", 0, false, 7, "过多"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Drawing d;
    std::string top = "A";
    if (c.legalDepth > 0) {
      Block &leaf = d.addBlock("L0");
      d.add<Line>("LINE", &leaf.entities).setEnd({1, 0, 0});
      for (int k = 1; k <= c.legalDepth; ++k) {
        Block &b = d.addBlock(std::string("L").append(std::to_string(k)));
        for (int i = 0; i < 10; ++i) {
          auto &in = d.add<Insert>("INSERT", &b.entities);
          in.setBlockName(std::string("L").append(std::to_string(k - 1)));
          in.setPosition({0, i * 2.0, 0});
        }
      }
      top = std::string("L").append(std::to_string(c.legalDepth));
    } else {
      Block &a = d.addBlock("A");
      d.add<Line>("LINE", &a.entities).setEnd({10, 0, 0});
      for (int i = 0; i < c.selfInsertions; ++i) {
        auto &in = d.add<Insert>("INSERT", &a.entities);
        in.setBlockName("A");
        in.setPosition({0, i + 1.0, 0});
      }
      if (c.cycleThroughB) {
        d.add<Insert>("INSERT", &a.entities).setBlockName("B");
        Block &b = d.addBlock("B");
        d.add<Line>("LINE", &b.entities).setEnd({0, 10, 0});
        d.add<Insert>("INSERT", &b.entities).setBlockName("A");
      }
    }
    d.add<Insert>("INSERT").setBlockName(top);
    DrawingScene scene;
    scene.build(&d);
    ASSERT_EQ(scene.liveItems(), 1u);
    const SceneItem &it = scene.items()[0];
    if (c.legalDepth == 0) {
      // The block's own line, and B's once, drawn.
      EXPECT_EQ(it.primEnd - it.primBegin, c.cycleThroughB ? 2u : 1u);
    } else {
      EXPECT_LE(it.primEnd - it.primBegin, 200000u);
      EXPECT_GT(it.primEnd - it.primBegin, 1000u);
    }
    std::vector<std::string> said = scene.takeMessages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(c.said), std::string::npos);
  }
}

}  // namespace
}  // namespace varnoth::cad

namespace varnoth::cad {
namespace {

std::string Hex(const std::string &bytes) {
  static const char *digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

template <class T>
void Put(std::string &b, T v) {
  b.append(reinterpret_cast<const char *>(&v), sizeof v);
}

// Proxy graphics of one triangle, (100, 0), (110, 0), (100, 10).
std::string TriangleGraphics() {
  std::string g;
  Put<std::int32_t>(g, 0);
  Put<std::int32_t>(g, 1);
  Put<std::int32_t>(g, 8 + 4 + 3 * 24);
  Put<std::int32_t>(g, 7);
  Put<std::int32_t>(g, 3);
  for (double v : {100.0, 0.0, 0.0, 110.0, 0.0, 0.0, 100.0, 10.0, 0.0}) Put(g, v);
  return g;
}

// Tables, multileaders and solids of other CAD programs' drawings: each
// draws what it holds.
TEST(OtherKinds, TablesMultileadersAndSolidsDraw) {
  Drawing d;
  Block &t = d.addBlock("*T1");
  d.add<Line>("LINE", &t.entities).setEnd({20, 5, 0});
  Entity &table = d.add("ACAD_TABLE");
  for (Pair p : Pairs{{2, "*T1"}, {10, "50"}, {20, "0"}, {30, "0"}}) table.pairs().push_back(p);

  Entity &ml = d.add("MULTILEADER");
  for (Pair p : Pairs{{300, "CONTEXT_DATA{"},
                      {41, "2"},
                      {304, "界址点 J1"},
                      {12, "12"},
                      {22, "12"},
                      {32, "0"},
                      {302, "LEADER{"},
                      {10, "10"},
                      {20, "10"},
                      {30, "0"},
                      {304, "LEADER_LINE{"},
                      {10, "0"},
                      {20, "0"},
                      {30, "0"},
                      {305, "}"},
                      {303, "}"},
                      {301, "}"}})
    ml.pairs().push_back(p);

  // A solid whose proxy graphics hold one triangle, and one whose data is
  // cut short.
  const std::string g = TriangleGraphics();
  Entity &solid = d.add("3DSOLID");
  solid.pairs().push_back({92, std::to_string(g.size())});
  solid.pairs().push_back({310, Hex(g)});
  Entity &cut = d.add("3DSOLID");
  cut.pairs().push_back({310, Hex(g.substr(0, 30))});

  DrawingScene scene;
  scene.build(&d);
  auto box = [&](const Entity &e) { return scene.items()[scene.itemOf(e.handle())].box; };
  ASSERT_GE(scene.itemOf(table.handle()), 0);
  EXPECT_NEAR(box(table).min.x, 50, 1e-9);
  EXPECT_NEAR(box(table).max.x, 70, 1e-9);
  ASSERT_GE(scene.itemOf(ml.handle()), 0);
  const SceneItem &it = scene.items()[scene.itemOf(ml.handle())];
  bool leaderLine = false, note = false;
  for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k) {
    const ScenePrim &p = scene.prims()[k];
    if (p.kind == ScenePrim::Stroke && p.n == 2 && scene.points()[p.a] == geom::Point2{0, 0} &&
        scene.points()[p.a + 1] == geom::Point2{10, 10})
      leaderLine = true;
    if (p.kind == ScenePrim::Text && scene.texts()[p.a].text == QStringLiteral("界址点 J1"))
      note = true;
  }
  EXPECT_TRUE(leaderLine);
  EXPECT_TRUE(note);
  ASSERT_GE(scene.itemOf(solid.handle()), 0);
  EXPECT_NEAR(box(solid).max.x, 110, 1e-9);
  EXPECT_LT(scene.itemOf(cut.handle()), 0);
}

// A solid is drawn by its body's edges where it carries no picture of its own (its body kept in
// the modeller's section), and by them once moved, its writer's picture of where it stood let
// go: a moved solid is not drawn where it was.
TEST(SceneEntities, SolidsAreDrawnWhereTheirBodiesStand) {
  auto d = Drawing::read(varnoth::test::fixture("cad/solid_r2013.dxf"));
  Entity *solid = nullptr;
  for (const auto &e : d->modelSpace())
    if (e->type() == "3DSOLID") solid = e.get();
  ASSERT_NE(solid, nullptr);
  DrawingScene scene;
  using Box = std::decay_t<decltype(scene.items()[0].box)>;
  auto box = [&] {
    scene.build(d.get());
    const int at = scene.itemOf(solid->handle());
    return at < 0 ? std::optional<Box>() : std::optional<Box>(scene.items()[at].box);
  };
  const auto plain = box();  // the unit cube about the origin
  ASSERT_TRUE(plain);
  EXPECT_NEAR(plain->min.x, -0.5, 1e-9);
  EXPECT_NEAR(plain->max.y, 0.5, 1e-9);
  // Its writer's picture: a triangle from (100, 0) to (110, 10).
  const std::string g = TriangleGraphics();
  Pairs &p = solid->pairs();
  const auto body = std::find_if(p.begin(), p.end(), [](const Pair &x) {
    return x.code == 100 && x.value == "AcDbModelerGeometry";
  });
  ASSERT_NE(body, p.end());
  p.insert(p.insert(body, {92, std::to_string(g.size())}) + 1, {310, Hex(g)});
  const auto pictured = box();
  ASSERT_TRUE(pictured);
  EXPECT_NEAR(pictured->max.x, 110, 1e-9);
  ASSERT_TRUE(moveEntity(*solid, {0, 0, 0}, {500, 0, 0}));
  const auto moved = box();
  ASSERT_TRUE(moved);
  EXPECT_NEAR(moved->min.x, 499.5, 1e-9);
  EXPECT_NEAR(moved->max.x, 500.5, 1e-9);
  EXPECT_FALSE(solid->has(310));
}

}  // namespace
}  // namespace varnoth::cad

namespace varnoth::cad {
namespace {

// The view of the fill tests: 400 × 300 pixels, 8 a unit, about (10, 10).
ViewTransform fillView() {
  ViewTransform v;
  v.width = 400;
  v.height = 300;
  v.scale = 8;
  v.cx = 10;
  v.cy = 10;
  return v;
}

// A selected solid fill shows a screen of dots in a colour that stands out
// from it (its dashed outline alone would vanish into it); an island stays
// clear of the dots, and a fill not selected is plain.
TEST(Highlight, ASelectedFillShowsDotsOverItsArea) {
  Drawing d;
  Hatch &h = test::addSolidFill(d, {{0, 0}, {20, 0}, {20, 20}, {0, 20}},
                                {{12, 12}, {18, 12}, {18, 18}, {12, 18}});
  h.setColor(2);  // yellow
  DrawingScene scene;
  scene.build(&d);
  ASSERT_GE(scene.itemOf(h.handle()), 0);
  const std::set<std::size_t> chosen{std::size_t(scene.itemOf(h.handle()))};
  QImage image(400, 300, QImage::Format_RGB32);
  const ViewTransform v = fillView();
  // Pixels of the world box [x0, x1] × [y0, y1] that are yellow, black, other.
  auto count = [&](double x0, double y0, double x1, double y1) {
    const QPoint a = v.toScreen(x0, y1).toPoint(), b = v.toScreen(x1, y0).toPoint();
    int yellow = 0, black = 0, other = 0;
    for (int y = a.y(); y <= b.y(); ++y)
      for (int x = a.x(); x <= b.x(); ++x) {
        const QRgb c = image.pixel(x, y) & 0xFFFFFF;
        (c == 0xFFFF00 ? yellow : c == 0 ? black : other)++;
      }
    return std::array<int, 3>{yellow, black, other};
  };
  for (const bool selected : {false, true}) {
    SCOPED_TRACE(selected ? "selected" : "not selected");
    RenderOptions o;
    o.background = 0x212830;
    if (selected) o.highlighted = &chosen;
    renderScene(image, scene, v, o);
    const auto [yellow, black, other] = count(1, 1, 10, 10);  // inside the fill
    EXPECT_EQ(other, 0);
    if (selected) {
      EXPECT_GT(black, (yellow + black) / 20);  // a screen of dots
      EXPECT_GT(yellow, black);                 // over the fill, which still shows
    } else {
      EXPECT_EQ(black, 0);
    }
    const auto hole = count(13, 13, 17, 17);  // the island: background only
    EXPECT_EQ(hole[0] + hole[1], 0);
  }
}

// A drawing large enough to be built in parts on several cores: every
// piece keeps its entity's layer, linetype and place in the drawing order,
// and what the parts found wrong is said once.
TEST(SceneInParts, PartsJoinAsOneScene) {
  Drawing d;
  test::addLinetype(d, "DASH1", {1, -1});
  test::addLinetype(d, "DASH2", {2, -1});
  const int n = 24000;
  for (int i = 0; i < n; ++i) {
    auto &l = d.add<Line>("LINE");
    l.setStart({double(i), 0, 0});
    l.setEnd({double(i), 1, 0});
    // Layers not in the table, met first in different parts.
    l.setLayer(std::string("L").append(std::to_string((i * 7) % 13 + (i > n / 2 ? 13 : 0))));
    l.setLinetype("DASH" + std::to_string(i % 3));
  }
  DrawingScene scene;
  scene.build(&d);
  ASSERT_EQ(scene.liveItems(), std::size_t(n));
  int i = 0;
  for (const auto &e : d.modelSpace()) {
    const long item = scene.itemOf(e->handle());
    ASSERT_EQ(item, i);
    const ScenePrim &p = scene.prims()[scene.items()[std::size_t(item)].primBegin];
    ASSERT_EQ(scene.layers()[std::size_t(p.layer)].name, e->layer());
    const std::string lt = scene.linetypes()[p.linetype].name;
    ASSERT_EQ(lt, i % 3 == 0 ? "CONTINUOUS" : "DASH" + std::to_string(i % 3)) << i;
    ASSERT_EQ(scene.points()[p.a].x, double(i));
    ++i;
  }
  const std::vector<std::string> said = scene.takeMessages();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("DASH0"), std::string::npos);
  EXPECT_NEAR(scene.extents().max.x, n - 1, 1e-9);
  // The index finds each part's items where they are.
  for (int k : {5, n / 3 + 1, n - 2}) EXPECT_EQ(pickItem(scene, {double(k), 0.5}, 0.1), k);
}

}  // namespace
}  // namespace varnoth::cad

namespace varnoth::cad {
namespace {

// A complex linetype writes its text element in its gap: "G" after every
// dash of 10, in a gap of 4.
TEST(Linetypes, TextElementsAreWrittenInTheirGap) {
  for (bool withText : {false, true}) {
    SCOPED_TRACE(withText ? "with text" : "plain");
    Drawing d;
    TableEntry &lt = d.addTableEntry("LTYPE", "GAS");
    setGroup(lt, 73, "2");
    setGroup(lt, 40, "14");
    for (Pair p : Pairs{{49, "10"}, {74, "0"}, {49, "-4"}}) lt.pairs().push_back(p);
    if (withText)
      for (Pair p : Pairs{{74, "2"}, {46, "2"}, {50, "0"}, {44, "1"}, {45, "-1"}, {9, "G"}})
        lt.pairs().push_back(p);
    else
      lt.pairs().push_back({74, "0"});
    addLine(d, {0, 0, 0}, {40, 0, 0}, "GAS");
    Picture pic(d);
    EXPECT_TRUE(pic.lit(5, 0));
    EXPECT_EQ(litIn(pic, 10.2, -1.2, 13.8, 1.2) > 10, withText);
  }
}

}  // namespace
}  // namespace varnoth::cad

namespace varnoth::cad {
namespace {

TEST(Linetypes, WidePolylinesDrawTheirDashesWide) {
  Drawing d;
  addLinetype(d, "DASH42", {4, -2});
  auto &p = d.add<LwPolyline>("LWPOLYLINE");
  p.setVertices({{0, 0}, {30, 0}});
  p.setConstantWidth(0.5);
  p.setLinetype("DASH42");
  Picture pic(d);
  EXPECT_TRUE(pic.lit(2, 0.2));  // inside the dash, off the centre line
  EXPECT_FALSE(pic.lit(5, 0));
  EXPECT_TRUE(pic.lit(8, 0));
}

}  // namespace
}  // namespace varnoth::cad

namespace varnoth::cad {
namespace {

// RECTANG 38399900,2500000 @20,10 zoomed in: each thin edge is unbroken
// from corner to corner, wherever the corners fall inside their pixels.
TEST(ThinLines, EdgesRunUnbrokenFromCornerToCorner) {
  Drawing d;
  auto &p = d.add<LwPolyline>("LWPOLYLINE");
  const double x0 = 38399900, y0 = 2500000;
  p.setVertices({{x0, y0}, {x0 + 20, y0}, {x0 + 20, y0 + 10}, {x0, y0 + 10}});
  p.setClosed(true);
  DrawingScene scene;
  scene.build(&d);
  QImage image(800, 500, QImage::Format_RGB32);
  auto lit = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() &&
           (image.pixel(x, y) & 0xFFFFFF) != test::kBackground;
  };
  for (double scale : {31.7, 33.3, 35.9, 36.55}) {
    for (double shift : {0.0, 0.013, 0.021, 0.037}) {
      SCOPED_TRACE("scale " + std::to_string(scale) + " shift " + std::to_string(shift));
      ViewTransform v;
      v.width = image.width();
      v.height = image.height();
      v.scale = scale;
      v.cx = x0 + 10 + shift;
      v.cy = y0 + 5 + shift;
      RenderOptions o;
      o.background = test::kBackground;
      renderScene(image, scene, v, o);
      const QPointF a = v.toScreen(x0, y0), b = v.toScreen(x0 + 20, y0 + 10);
      int gaps = 0;
      // Every column between the corners has the bottom and top edges; every
      // row between them the left and right edges (a pixel either side of
      // the true place).
      auto near = [&](int x, int y, bool alongX) {
        return lit(x, y) ||
               (alongX ? lit(x, y - 1) || lit(x, y + 1) : lit(x - 1, y) || lit(x + 1, y));
      };
      for (int x = int(a.x()) + 1; x < int(b.x()); ++x)
        gaps += !near(x, int(a.y()), true) + !near(x, int(b.y()), true);
      for (int y = int(b.y()) + 1; y < int(a.y()); ++y)
        gaps += !near(int(a.x()), y, false) + !near(int(b.x()), y, false);
      EXPECT_EQ(gaps, 0);
    }
  }
}

}  // namespace
}  // namespace varnoth::cad

namespace varnoth::cad {
namespace {

// An attribute on layer 0 takes its reference's layer, as the block's own layer-0 entities
// do: hidden with it when that layer is off or frozen, in its colour when ByLayer, in the
// reference's colour when ByBlock. One on a layer of its own keeps that layer.
TEST(Attributes, OnLayerZeroTheyFollowTheirReference) {
  for (const char *state : {"on", "off", "frozen"}) {
    SCOPED_TRACE(state);
    Drawing d;
    d.addLayer("房屋").setColor(1);
    d.addLayer("注记").setColor(5);
    Block &b = d.addBlock("门牌");
    d.add<Line>("LINE", &b.entities).setEnd({4, 0, 0});
    auto &in = d.add<Insert>("INSERT");
    in.setBlockName("门牌");
    in.setLayer("房屋");
    in.setColor(3);
    auto addAttrib = [&](const std::string &tag, double y, const std::string &layer, int color) {
      Attrib &a = in.addAttrib(tag, "12");
      a.setPosition({0, y, 0});
      a.setHeight(2);
      a.setLayer(layer);
      a.setColor(color);
      return a.handle();
    };
    addAttrib("号", 5, "0", kColorByLayer);
    addAttrib("幢", 10, "0", kColorByBlock);
    addAttrib("层", 15, "注记", kColorByLayer);
    if (std::string(state) == "off") d.layer("房屋")->setOn(false);
    if (std::string(state) == "frozen") d.layer("房屋")->setFrozen(true);
    test::Picture pic(d);
    const bool shown = std::string(state) == "on";
    // The texts' colours as painted, row by row: ByLayer takes the reference's layer's red,
    // ByBlock the reference's green, the own layer's blue stays.
    // (Each lit pixel by its strongest channel: the text's edges are smoothed.)
    auto colours = [&](double y) {
      std::set<char> out;
      const QPoint a = pic.view.toScreen(0, y + 2).toPoint(), c = pic.view.toScreen(4, y).toPoint();
      for (int py = a.y(); py <= c.y(); ++py)
        for (int px = a.x(); px <= c.x(); ++px) {
          const QColor q = QColor::fromRgb(pic.image.pixel(px, py));
          if ((q.rgb() & 0xFFFFFF) == test::kBackground) continue;
          out.insert(q.red() >= std::max(q.green(), q.blue())   ? 'r'
                     : q.green() >= std::max(q.red(), q.blue()) ? 'g'
                                                                : 'b');
        }
      return out;
    };
    EXPECT_EQ(colours(5), shown ? std::set<char>{'r'} : std::set<char>{});
    EXPECT_EQ(colours(10), shown ? std::set<char>{'g'} : std::set<char>{});
    EXPECT_EQ(colours(15), std::set<char>{'b'});
  }
}

}  // namespace
}  // namespace varnoth::cad

namespace varnoth::cad {
namespace {

// The dots of a selected fill lie on the fill, under what crosses it: a line not selected
// drawn after the fill keeps its own colour along its whole length; one drawn before it lies
// under the fill, as the drawing's order has it.
TEST(Highlight, ALineAcrossASelectedFillDoesNotLookSelected) {
  for (const bool lineFirst : {true, false}) {
    SCOPED_TRACE(lineFirst ? "line drawn first" : "fill drawn first");
    Drawing d;
    auto addLine = [&] {
      Line &l = d.add<Line>("LINE");
      l.setStart({-5, 5, 0});
      l.setEnd({25, 5, 0});
      l.setColor(1);
    };
    if (lineFirst) addLine();
    Hatch &h = test::addSolidFill(d, {{0, 0}, {20, 0}, {20, 20}, {0, 20}});
    h.setColor(2);
    if (!lineFirst) addLine();
    DrawingScene scene;
    scene.build(&d);
    const std::set<std::size_t> chosen{std::size_t(scene.itemOf(h.handle()))};
    RenderOptions o;
    o.background = 0x212830;
    o.highlighted = &chosen;
    const ViewTransform v = fillView();
    QImage image(400, 300, QImage::Format_RGB32);
    renderScene(image, scene, v, o);
    // The line lies on one of the rows next to its true place: that row is red all along.
    const int row = v.toScreen(0, 5).toPoint().y(), x0 = v.toScreen(1, 5).toPoint().x(),
              x1 = v.toScreen(19, 5).toPoint().x();
    int red = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      int n = 0;
      for (int x = x0; x <= x1; ++x) n += (image.pixel(x, row + dy) & 0xFFFFFF) == 0xFF0000;
      red = std::max(red, n);
    }
    EXPECT_EQ(red, lineFirst ? 0 : x1 - x0 + 1);
    // The fill's dots still show beside it.
    int dots = 0;
    for (int y = v.toScreen(0, 12).toPoint().y(); y <= v.toScreen(0, 8).toPoint().y(); ++y)
      for (int x = x0; x <= x1; ++x) dots += (image.pixel(x, y) & 0xFFFFFF) == 0;
    EXPECT_GT(dots, 10);
  }
}

}  // namespace
}  // namespace varnoth::cad

namespace varnoth::cad {
namespace {

// Block references clipped by XCLIP (plotting/clipped.dxf): ink only within each clip's
// outline, its text too, the reference whose clip is off whole; a pick finds a reference only
// where it is drawn, and its box and the extents are those of what is drawn.
TEST(ClippedReferences, DrawPickAndMeasureOnlyWithinTheirClip) {
  auto d = Drawing::read(test::fixture("cad/plotting/clipped.dxf"));
  ASSERT_TRUE(d);
  const test::Picture pic(*d, {}, {}, 3.5, std::pair{135.0, 38.0});
  for (const test::ClippedPoint &c : test::kClippedPoints)
    EXPECT_EQ(pic.lit(c.x, c.y), c.drawn) << c.what;
  EXPECT_EQ(pic.ink(111, 1.5, 116, 4), 0) << "the text outside the rectangle";
  EXPECT_GT(pic.ink(111, 51.5, 116, 54), 10) << "the text of the reference whose clip is off";
  const long rectangle = pic.scene.itemOf(d->modelSpace().at(0).handle());
  ASSERT_GE(rectangle, 0);
  EXPECT_EQ(pickItem(pic.scene, {110, 10}, 0.3), rectangle);
  EXPECT_EQ(pickItem(pic.scene, {110, 2.5}, 0.3), -1);
  EXPECT_EQ(pickItem(pic.scene, {100, 10}, 0.3), -1);
  // The boxes: the rectangle's clip, and the whole block where the clip is off.
  struct Box {
    std::size_t entity;
    geom::Point2 min, max;
  } const boxes[] = {{0, {105, 5}, {115, 15}}, {2, {100, 50}, {120, 70}}};
  for (const Box &b : boxes) {
    SCOPED_TRACE(b.entity);
    const Entity &e = d->modelSpace().at(b.entity);
    const geom::Box2 &drawn =
        pic.scene.items()[static_cast<std::size_t>(pic.scene.itemOf(e.handle()))].box;
    const std::optional<geom::Box3> measured = boundingBox(e);
    ASSERT_TRUE(measured);
    for (const geom::Box2 &box : {drawn, measured->xy()}) {
      EXPECT_NEAR(box.min.x, b.min.x, 1e-9);
      EXPECT_NEAR(box.min.y, b.min.y, 1e-9);
      EXPECT_NEAR(box.max.x, b.max.x, 1e-9);
      EXPECT_NEAR(box.max.y, b.max.y, 1e-9);
    }
  }
}

}  // namespace
}  // namespace varnoth::cad

namespace varnoth::cad {
namespace {

// Names a record spells otherwise than its table or block (a letter's other
// case beyond ASCII) name the same entry, as the drawing folds them: the
// line on "ä图层" hides with the frozen "Ä图层", the one on "ö图层" with
// "Ö图层" turned off, a reference of "ä14" draws the block "Ä14", and a line
// in the linetype "ä虚线" takes the pattern of "Ä虚线".
TEST(NameFolding, TheSceneTakesNamesAsTheDrawingFoldsThem) {
  Drawing d;
  d.setStringVariable("$ACADVER", "AC1021", 1);  // Unicode: every letter has both cases
  d.addLayer("Ä图层").setFrozen(true);
  d.addLayer("Ö图层").setOn(false);
  addLinetype(d, "Ä虚线", {4, -2});
  addLine(d, {0, 0, 0}, {30, 0, 0}, "").setLayer("ä图层");
  addLine(d, {0, 4, 0}, {30, 4, 0}, "").setLayer("ö图层");
  Block &b = d.addBlock("Ä14");
  d.add<Line>("LINE", &b.entities).setEnd({30, 0, 0});
  auto &in = d.add<Insert>("INSERT");
  in.setBlockName("ä14");
  in.setPosition({0, 8, 0});
  addLine(d, {0, 12, 0}, {30, 12, 0}, "ä虚线");
  Picture pic(d);
  EXPECT_EQ(pic.ink(0, -1, 30, 1), 0);
  EXPECT_EQ(pic.ink(0, 3, 30, 5), 0);
  EXPECT_TRUE(pic.lit(15, 8));
  EXPECT_TRUE(pic.lit(2, 12));
  EXPECT_FALSE(pic.lit(5, 12));
}

}  // namespace
}  // namespace varnoth::cad
