#include "cad/geometry/entity_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "cad/model/dxf_writer.h"
#include "cad/view/drawing_view.h"
#include "counted_measure.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

constexpr double kPi = geom::kPi;

LwPolyline &addLw(Drawing &d, std::vector<LwVertex> v, bool closed) {
  auto &p = d.add<LwPolyline>("LWPOLYLINE");
  p.setVertices(v);
  p.setClosed(closed);
  return p;
}

LwVertex LV(double x, double y, double bulge = 0) {
  LwVertex v;
  v.x = x;
  v.y = y;
  v.bulge = bulge;
  return v;
}

Line &addLine(Drawing &d, Point3 a, Point3 b, EntityList *where = nullptr) {
  auto &l = d.add<Line>("LINE", where);
  l.setStart(a);
  l.setEnd(b);
  return l;
}

void expectPoint(const Point3 &p, double x, double y, double z = 0, const char *what = "") {
  EXPECT_NEAR(p.x, x, 1e-9) << what;
  EXPECT_NEAR(p.y, y, 1e-9) << what;
  EXPECT_NEAR(p.z, z, 1e-9) << what;
}

TEST(EntityGeometry, LengthAndArea) {
  Drawing d;
  auto &open = addLw(d, {LV(0, 0), LV(10, 0, 1), LV(10, 10), LV(0, 10)}, false);
  EXPECT_NEAR(*entityArea(open), 100 + kPi * 25 / 2, 1e-9);  // measured as if closed
  EXPECT_NEAR(*entityLength(open), 10 + 5 * kPi + 10, 1e-9);
  auto &p3 = d.add<Polyline>("POLYLINE");
  p3.initShape(Polyline::Shape::Polyline3d);
  PolyVertex a, b;
  b.p = {3, 4, 12};
  p3.setVertices({a, b});
  EXPECT_NEAR(*entityLength(p3), 13, 1e-12);
  auto &c = d.add<Circle>("CIRCLE");
  c.setRadius(2);
  EXPECT_NEAR(*entityArea(c), 4 * kPi, 1e-12);
  EXPECT_NEAR(*entityLength(c), 4 * kPi, 1e-12);
  EXPECT_FALSE(entityArea(addLine(d, {0, 0, 0}, {1, 1, 0})));
}

TEST(EntityGeometry, ExplodePolylineIntoModelSpace) {
  Drawing d;
  auto &p = addLw(d, {LV(0, 0), LV(10, 0, -1), LV(10, 10), LV(10, 10), LV(0, 10)}, true);
  p.setLayer("地类_011");
  p.setColor(3);
  p.setElevation(5);
  std::size_t before = d.modelSpace().size();
  auto pieces = explodeEntity(d, p);
  ASSERT_EQ(pieces.size(), 5u);
  ASSERT_EQ(d.modelSpace().size(), before + 5);
  EXPECT_EQ(&d.modelSpace().at(before), pieces[0]);
  const char *names[] = {"AcDbLine", "AcDbArc", "AcDbLine", "AcDbLine", "AcDbLine"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pieces[i]->objectName(), names[i]) << i;
    EXPECT_EQ(pieces[i]->layer(), "地类_011");
    EXPECT_EQ(pieces[i]->color(), 3);
  }
  // The clockwise segment from (10,0) to (10,10) is kept as a counter-clockwise arc.
  const auto *arc = as<Arc>(pieces[1]);
  expectPoint(arc->center(), 10, 5, 5, "centre");
  EXPECT_NEAR(arc->radius(), 5, 1e-12);
  EXPECT_NEAR(arc->startAngle(), kPi / 2, 1e-9);
  EXPECT_NEAR(arc->endAngle(), 3 * kPi / 2, 1e-9);
  const auto *zero = as<Line>(pieces[2]);
  expectPoint(zero->start(), 10, 10, 5, "zero-length start");
  expectPoint(zero->end(), 10, 10, 5, "zero-length end");
  expectPoint(as<Line>(pieces[4])->end(), 0, 0, 5, "closing segment");
  EXPECT_EQ(d.modelSpace().indexOf(p), static_cast<long>(before - 1));  // the original stays
}

TEST(EntityGeometry, ExplodeAndBoxOfBlockReference) {
  const varnoth::test::CountedMeasure counted;  // the attribute's box by its characters
  Drawing d;
  Block &blk = d.addBlock("SYM", {1, 0, 0});
  addLine(d, {1, 0, 0}, {2, 0, 0}, &blk.entities);
  auto &c = d.add<Circle>("CIRCLE", &blk.entities);
  c.setCenter({2, 0, 0});
  c.setRadius(0.5);
  auto &ins = d.add<Insert>("INSERT");
  ins.setBlockName("SYM");
  ins.setPosition({10, 10, 0});
  ins.setScale({2, 2, 2});
  ins.setRotation(kPi / 2);
  auto &tag = ins.addAttrib("NO", "12");
  tag.setPosition({20, 20, 0});
  tag.setHeight(1);
  auto box = boundingBox(ins);
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->min.x, 9, 1e-9);
  EXPECT_NEAR(box->min.y, 10, 1e-9);
  EXPECT_NEAR(box->max.x, 20 + 1.4, 1e-9);  // the attribute counts
  EXPECT_NEAR(box->max.y, 21, 1e-9);

  std::size_t before = d.modelSpace().size();
  auto pieces = explodeEntity(d, ins);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(d.modelSpace().size(), before + 2);
  EXPECT_NE(pieces[0]->handle(), blk.entities.at(0).handle());
  const auto *l = as<Line>(pieces[0]);
  expectPoint(l->start(), 10, 10, 0, "line start");
  expectPoint(l->end(), 10, 12, 0, "line end");
  const auto *ci = as<Circle>(pieces[1]);
  expectPoint(ci->center(), 10, 12, 0, "circle");
  EXPECT_NEAR(ci->radius(), 1, 1e-12);
  EXPECT_EQ(blk.entities.size(), 2u);
  expectPoint(as<Line>(&blk.entities.at(0))->end(), 2, 0, 0, "block untouched");
}

TEST(EntityGeometry, OffsetAppendsTheCopyLast) {
  Drawing d;
  auto &sq = addLw(d, {LV(0, 0), LV(10, 0), LV(10, 10), LV(0, 10)}, true);
  sq.setXData("SOUTH", {{1000, "300000"}});
  sq.setConstantWidth(0.5);
  auto r = offsetEntity(d, sq, 1);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(d.modelSpace().back(), r[0]);
  EXPECT_NEAR(*entityArea(*r[0]), 144, 1e-9);
  EXPECT_EQ(r[0]->xdata("SOUTH"), sq.xdata("SOUTH"));
  EXPECT_DOUBLE_EQ(as<LwPolyline>(r[0])->constantWidth(), 0.5);
  EXPECT_NE(r[0]->handle(), sq.handle());

  // Old-style frame polyline whose last vertex is its first: positive goes outward.
  auto &fr = d.add<Polyline>("POLYLINE");
  fr.initShape(Polyline::Shape::Polyline2d);
  std::vector<PolyVertex> fv(5);
  fv[1].p = {434, 0, 0};
  fv[2].p = {434, 189, 0};
  fv[3].p = {0, 189, 0};
  fr.setVertices(fv);
  auto o = offsetEntity(d, fr, 1);
  ASSERT_EQ(o.size(), 1u);
  auto ov = as<Polyline>(o[0])->vertices();
  ASSERT_EQ(ov.size(), 5u);
  expectPoint(ov[0].p, -1, -1, 0, "frame 0");
  expectPoint(ov[2].p, 435, 190, 0, "frame 2");
  expectPoint(ov[4].p, -1, -1, 0, "frame 4");

  auto &ln = addLine(d, {0, 0, 0}, {10, 0, 0});
  auto lo = offsetEntityThrough(d, ln, {5, 3});
  ASSERT_EQ(lo.size(), 1u);
  expectPoint(as<Line>(lo[0])->start(), 0, 3, 0, "line through");
  auto &c = d.add<Circle>("CIRCLE");
  c.setRadius(2);
  std::size_t n = d.modelSpace().size();
  EXPECT_TRUE(offsetEntity(d, c, -2).empty());  // would vanish: nothing added
  EXPECT_EQ(d.modelSpace().size(), n);
  EXPECT_TRUE(offsetEntity(d, d.add<Text>("TEXT"), 1).empty());
}

TEST(EntityGeometry, TextBoxes) {
  // The layout's own rules, its characters counted.
  const varnoth::test::CountedMeasure counted;
  Drawing d;
  auto &t = d.add<Text>("TEXT");
  t.setText("测试");
  t.setHeight(2);
  t.setPosition({100, 50, 0});
  t.setRotation(kPi / 2);
  auto b = boundingBox(t);
  ASSERT_TRUE(b);
  EXPECT_NEAR(b->min.x, 98, 1e-9);
  EXPECT_NEAR(b->max.x, 100, 1e-9);
  EXPECT_NEAR(b->min.y, 50, 1e-9);
  EXPECT_NEAR(b->max.y, 54, 1e-9);

  auto &m = d.add<Text>("TEXT");
  m.setText("AB");
  m.setHeight(1);
  m.setWidthFactor(0.8);
  m.setAlignment(TextAlignment::MiddleCenter);
  m.setAlignmentPoint({10, 10, 0});
  auto mb = boundingBox(m);
  double w = 1.4 * 0.8;
  EXPECT_NEAR(mb->min.x, 10 - w / 2, 1e-9);
  EXPECT_NEAR(mb->max.y, 10.5, 1e-9);

  auto &mt = d.add<MText>("MTEXT");
  mt.setText("{\\H1.5x;宗地}\\P12");
  mt.setHeight(2);
  mt.setPosition({0, 0, 0});  // attachment top left
  auto tb = boundingBox(mt);
  // The first line at 1.5 times the height: wider, and the second line further down.
  EXPECT_NEAR(tb->max.x, 6, 1e-9);
  EXPECT_NEAR(tb->min.y, -(3 + 3 * 2.0 / 3 + 2), 1e-9);
  EXPECT_NEAR(tb->max.y, 0, 1e-9);
}

TEST(EntityGeometry, IntersectAndNearest) {
  Drawing d;
  auto &sq = addLw(d, {LV(0, 0), LV(10, 0), LV(10, 10, 1), LV(0, 10)}, true);
  auto &ln = addLine(d, {-1, 5, 0}, {20, 5, 0});
  auto pts = intersectWith(sq, ln);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_NEAR(pts[0].x, 10, 1e-9);  // along the polyline: the right side first
  EXPECT_NEAR(pts[1].x, 0, 1e-9);
  auto rev = intersectWith(ln, sq);
  EXPECT_NEAR(rev[0].x, 0, 1e-9);  // along the line
  auto &top = addLine(d, {5, 8, 0}, {5, 30, 0});
  auto arcHit = intersectWith(sq, top);  // the half circle bulges up to y = 15
  ASSERT_EQ(arcHit.size(), 1u);
  EXPECT_NEAR(arcHit[0].y, 15, 1e-9);

  auto &slope = addLine(d, {0, 0, 100}, {10, 0, 102});
  auto np = nearestPoint(slope, {2.5, 4});
  ASSERT_TRUE(np);
  EXPECT_NEAR(np->x, 2.5, 1e-12);
  EXPECT_NEAR(np->z, 100.5, 1e-12);
}

TEST(EntityGeometry, MoveRotateScaleCopy) {
  Drawing d;
  auto &ln = addLine(d, {1, 0, 0}, {2, 0, 0});
  ASSERT_TRUE(rotateEntity(ln, {0, 0, 0}, kPi / 2));
  expectPoint(ln.end(), 0, 2, 0, "rotated line");
  ASSERT_TRUE(scaleEntity(ln, {0, 0, 0}, 3));
  expectPoint(ln.end(), 0, 6, 0, "scaled line");

  auto &a = d.add<Arc>("ARC");
  a.setCenter({0, 0, 0});
  a.setRadius(1);
  a.setStartAngle(0);
  a.setEndAngle(kPi / 2);
  ASSERT_TRUE(transformEntity(a, geom::Affine::mirror({0, 0}, {0, 1})));
  // Mirrored in the y axis the quarter runs from 90° to 180°, still counter-clockwise.
  EXPECT_NEAR(a.startAngle(), kPi / 2, 1e-9);
  EXPECT_NEAR(a.endAngle(), kPi, 1e-9);

  auto &ins = d.add<Insert>("INSERT");
  ins.setBlockName("X");
  ins.setPosition({10, 0, 0});
  auto &att = ins.addAttrib("H", "1");
  att.setPosition({11, 0, 0});
  att.setHeight(1);
  ASSERT_TRUE(rotateEntity(ins, {0, 0, 0}, kPi / 2));
  expectPoint(ins.position(), 0, 10, 0, "insert");
  EXPECT_NEAR(ins.rotation(), kPi / 2, 1e-12);
  expectPoint(att.position(), 0, 11, 0, "attribute");
  EXPECT_NEAR(att.rotation(), kPi / 2, 1e-12);
  ASSERT_TRUE(scaleEntity(ins, {0, 0, 0}, 2));
  expectPoint(ins.scale(), 2, 2, 2, "insert scale");
  EXPECT_NEAR(att.height(), 2, 1e-12);

  auto &lw = addLw(d, {LV(0, 0, 0.5), LV(4, 0)}, false);
  double len = *entityLength(lw);
  ASSERT_TRUE(transformEntity(lw, geom::Affine::mirror({0, 0}, {1, 0})));
  EXPECT_NEAR(lw.vertices()[0].bulge, -0.5, 1e-15);
  EXPECT_NEAR(*entityLength(lw), len, 1e-12);

  std::size_t n = d.modelSpace().size();
  Entity &c = d.copy(ln);
  moveEntity(c, {0, 0, 0}, {5, 5, 1});
  EXPECT_EQ(d.modelSpace().size(), n + 1);
  EXPECT_EQ(d.modelSpace().back(), &c);
  expectPoint(as<Line>(&c)->end(), 5, 11, 1, "copy");
  expectPoint(ln.end(), 0, 6, 0, "original");
}

TEST(EntityGeometry, SelectionOverEntityShapes) {
  Drawing d;
  auto &a = addLine(d, {0, 0, 0}, {5, 5, 0});
  auto &t = d.add<Text>("TEXT");
  t.setText("宗地");
  t.setHeight(2);
  t.setPosition({20, 0, 0});
  auto &c = d.add<Circle>("CIRCLE");
  c.setCenter({50, 50, 0});
  c.setRadius(10);
  SpatialIndex ix;
  for (const auto &e : d.modelSpace()) ix.insert(e->handle(), entityShape(*e));
  using Ids = std::vector<SpatialIndex::Id>;
  EXPECT_EQ(ix.window({{-1, -1}, {30, 30}}), (Ids{a.handle(), t.handle()}));
  EXPECT_EQ(ix.crossing({{21, 0.5}, {22, 1}}), Ids{t.handle()});  // inside the text
  EXPECT_EQ(ix.crossing({{45, 45}, {55, 55}}), Ids{});            // inside the circle
  EXPECT_EQ(ix.fence({{35, 50}, {45, 50}}), Ids{c.handle()});
  moveEntity(t, {0, 0, 0}, {100, 0, 0});
  ix.insert(t.handle(), entityShape(t));
  EXPECT_EQ(ix.window({{-1, -1}, {30, 30}}), Ids{a.handle()});
}

}  // namespace
}  // namespace varnoth::cad

namespace varnoth::cad {
namespace {

// The extents of a drawing large enough to be measured in parts: the box of
// every entity's box, whichever part measured it, and the entities still kept
// as the file's text are so again afterwards.
TEST(EntityGeometry, ModelSpaceExtentsOfADrawingReadFromItsText) {
  Drawing made;
  EXPECT_TRUE(modelSpaceExtents(made).empty());
  geom::Box3 expected;
  for (long long i = 0; i < 30000; ++i) {
    const double x = (i * 7919) % 1000, y = (i * 104729) % 700;
    auto &l = made.add<Line>("LINE");
    l.setStart({x, y, 0});
    l.setEnd({x + 1.5, y - 2.25, i == 12345 ? 9.0 : 0.0});
    expected.add(*boundingBox(l));
  }
  auto d = Drawing::readFromMemory(writeDxf(made), "extents.dxf");
  const geom::Box3 box = modelSpaceExtents(*d);
  EXPECT_EQ(box.min.x, expected.min.x);
  EXPECT_EQ(box.min.y, expected.min.y);
  EXPECT_EQ(box.max.x, expected.max.x);
  EXPECT_EQ(box.max.y, expected.max.y);
  EXPECT_EQ(box.max.z, 9.0);
  for (const auto &e : d->modelSpace()) EXPECT_TRUE(e->groupsUnread());
}

}  // namespace
}  // namespace varnoth::cad

namespace varnoth::cad {
namespace {

// Every kind the drawing window draws has extents (ZOOM E, the plot's extents and the
// automation's ZoomExtents go through them), and they frame what the window draws of it:
// the box of each entity of every_kind.dxf (made by make_recent_cad.py with ezdxf), a table
// and a solid's proxy graphics against the box of the scene's item.
TEST(EntityGeometry, EveryKindDrawnHasTheExtentsTheViewDraws) {
  auto d = Drawing::read(varnoth::test::fixture("cad/every_kind.dxf"));
  Block &t = d->addBlock("*T1");
  auto &cell = d->add<Line>("LINE", &t.entities);
  cell.setEnd({20, 5, 0});
  Entity &table = d->add("ACAD_TABLE");
  for (Pair p : Pairs{{2, "*T1"}, {10, "350"}, {20, "0"}, {30, "0"}, {11, "0"}, {21, "1"}})
    table.pairs().push_back(p);
  // A solid whose proxy graphics hold one triangle.
  std::string g;
  auto put = [&g](auto v) { g.append(reinterpret_cast<const char *>(&v), sizeof v); };
  for (std::int32_t v : {0, 1, 8 + 4 + 3 * 24, 7, 3}) put(v);
  for (double v : {380.0, 0.0, 0.0, 390.0, 0.0, 0.0, 380.0, 10.0, 0.0}) put(v);
  std::string hex;
  for (unsigned char c : g) {
    hex += "0123456789ABCDEF"[c >> 4];
    hex += "0123456789ABCDEF"[c & 15];
  }
  Entity &solid = d->add("3DSOLID");
  solid.pairs().push_back({310, hex});
  // The multileader again with its text plane turned over (normal along −z): its lines hang
  // on the other side of the baseline, drawn turned over.
  Entity *mirrored = nullptr;
  for (const auto &e : d->modelSpace())
    if (e->type() == "MULTILEADER") {
      mirrored = &d->add("MULTILEADER");
      mirrored->pairs() = e->pairs();
      break;
    }
  ASSERT_NE(mirrored, nullptr);
  Pairs &ps = mirrored->pairs();
  for (std::size_t i = 0; i + 2 < ps.size(); ++i)
    if (ps[i].code == 11 && ps[i + 2].code == 31) {
      ps[i + 2].value = "-1.0";
      break;
    }

  // How far the box may stand from the drawn one: curves are drawn as chords, texts are
  // measured by an estimate of their font, the drawn box by the glyphs of the font the window
  // draws with (a Chinese character's em 1.2 times the text's height, where the estimate
  // takes it as wide as the text is high: 0.4 more for each of the 2 high tag's two; a capital's
  // advance about 0.75 of the height, where the estimate counts 0.7).
  const std::map<std::string, double> loose{
      {"TEXT", 1}, {"MTEXT", 2}, {"ATTDEF", 0.8}, {"INSERT", 0.5}, {"MULTILEADER", 2.5}};
  DrawingScene scene;
  scene.build(d.get());
  std::set<std::string> kinds;
  for (const auto &e : d->modelSpace()) {
    SCOPED_TRACE(e->type());
    const long item = scene.itemOf(e->handle());
    ASSERT_GE(item, 0);
    const geom::Box2 drawn = scene.items()[std::size_t(item)].box;
    const auto box = boundingBox(*e);
    ASSERT_TRUE(box);
    const double tol = loose.count(e->type()) ? loose.at(e->type()) : 1e-3;
    EXPECT_NEAR(box->min.x, drawn.min.x, tol);
    EXPECT_NEAR(box->min.y, drawn.min.y, tol);
    EXPECT_NEAR(box->max.x, drawn.max.x, tol);
    EXPECT_NEAR(box->max.y, drawn.max.y, tol);
    kinds.insert(e->type());
  }
  EXPECT_EQ(kinds.size(), 22u);
  // The dimension's line stands far above its points.
  for (const auto &e : d->modelSpace())
    if (e->type() == "DIMENSION") {
      EXPECT_NEAR(boundingBox(*e)->max.y, 30, 0.5);
    }
  // Its text, 2 high at y 8, rises from there instead of hanging down, on screen too.
  EXPECT_NEAR(boundingBox(*mirrored)->max.y, 10, 1e-9);
  EXPECT_NEAR(scene.items()[std::size_t(scene.itemOf(mirrored->handle()))].box.max.y, 10, 1e-9);
  EXPECT_NEAR(boundingBox(table)->max.x, 350, 1e-9);  // turned a quarter: y becomes -x
  EXPECT_NEAR(boundingBox(table)->max.y, 20, 1e-9);
}

// A text wrapped at its reference width has the height of all its lines as the window wraps
// them, so that ZOOM E shows the last line too.
TEST(EntityGeometry, WrappedMTextExtentsHoldEveryLine) {
  Drawing d;
  auto &wrapped = d.add<MText>("MTEXT");
  wrapped.setPosition({400, 100, 0});
  wrapped.setHeight(2.5);
  wrapped.setText("控制网平差 导线点T15 站3 梅陇路");
  wrapped.setWidth(20);  // three lines, hanging from the top left
  DrawingScene scene;
  scene.build(&d);
  const long item = scene.itemOf(wrapped.handle());
  ASSERT_GE(item, 0);
  const geom::Box2 drawn = scene.items()[std::size_t(item)].box;
  const auto box = boundingBox(wrapped);
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->max.y, 100, 1e-9);
  EXPECT_NEAR(box->min.y, 100 - 2.5 - 2 * 2.5 * 5 / 3, 1e-9);
  EXPECT_NEAR(box->min.y, drawn.min.y, 2);
  EXPECT_NEAR(box->max.y, drawn.max.y, 2);
  // Without a reference width the paragraph stands on one line.
  wrapped.setWidth(0);
  EXPECT_NEAR(boundingBox(wrapped)->min.y, 97.5, 1e-9);
}

// The lines of a multi-line text stand the line spacing factor times 5/3 of the height apart;
// exact spacing keeps that pitch for a line of taller text, at-least spacing makes room for it;
// the attachment point places the whole height; static columns flow at their height and the
// last one holds the rest. The window's box for the pick is the same.
TEST(EntityGeometry, MTextLineSpacingSetsItsExtents) {
  // The layout's own rules, its characters counted.
  const varnoth::test::CountedMeasure counted;
  const double pitch = 2.5 * 5 / 3;
  struct Case {
    const char *name, *text;
    double factor;
    int style, attachment;
    bool columns;
    double minX, minY, maxX, maxY;
  };
  const Case cases[] = {
      {"factor 1", "EFH\\PEFH\\PEFH", 1, 1, 1, false, 0, -2.5 - 2 * pitch, 5.25, 0},
      {"factor 2", "EFH\\PEFH\\PEFH", 2, 1, 1, false, 0, -2.5 - 4 * pitch, 5.25, 0},
      {"exact, a taller line", "EFH\\P{\\H2x;EFH}\\PEFH", 1, 2, 1, false, 0, -2.5 - 2 * pitch,
       10.5, 0},
      {"at least, a taller line", "EFH\\P{\\H2x;EFH}\\PEFH", 1, 1, 1, false, 0,
       -2.5 - (5 + 2.5 * 2 / 3) - (2.5 + 5.0 * 2 / 3), 10.5, 0},
      {"bottom right, factor 2", "EFH\\PEFH\\PEFH", 2, 1, 9, false, -5.25, 0, 0, 2.5 + 4 * pitch},
      {"middle centre, factor 2", "EFH\\PEFH\\PEFH", 2, 1, 5, false, -2.625,
       -(2.5 + 4 * pitch) / 2, 2.625, (2.5 + 4 * pitch) / 2},
      // Six lines in columns 10 high: two fit the first, the second holds four.
      {"static columns", "A\\PB\\PC\\PD\\PE\\PF", 1, 1, 1, true, 0, -2.5 - 3 * pitch, 23.75, 0},
      {"a column break", "A\\NB\\PC", 1, 1, 1, true, 0, -2.5 - pitch, 23.75, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Drawing d;
    auto &m = d.add<MText>("MTEXT");
    m.setPosition({0, 0, 0});
    m.setHeight(2.5);
    m.setText(c.text);
    m.setInt(71, c.attachment, "AcDbMText");
    m.setReal(44, c.factor, "AcDbMText");
    m.setInt(73, c.style, "AcDbMText");
    if (c.columns) {
      m.setWidth(20);
      m.setReal(46, 10, "AcDbMText");
      // Two static columns 20 wide, 2 apart, as files from 2018 on keep them.
      for (const Pair &p : Pairs{{101, "Embedded Object"}, {70, "1"}, {71, "1"}, {72, "2"},
                                 {44, "20"}, {45, "2"}, {73, "0"}, {74, "0"}})
        m.pairs().push_back(p);
    }
    const auto box = boundingBox(m);
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->min.x, c.minX, 1e-9);
    EXPECT_NEAR(box->min.y, c.minY, 1e-9);
    EXPECT_NEAR(box->max.x, c.maxX, 1e-9);
    EXPECT_NEAR(box->max.y, c.maxY, 1e-9);
    DrawingScene scene;
    scene.build(&d);
    const long item = scene.itemOf(m.handle());
    ASSERT_GE(item, 0);
    const geom::Box2 picked = scene.items()[std::size_t(item)].box;
    EXPECT_NEAR(picked.min.y, c.minY, 1e-6);
    EXPECT_NEAR(picked.max.y, c.maxY, 1e-6);
    EXPECT_NEAR(picked.min.x, c.minX, 1e-6);
    EXPECT_NEAR(picked.max.x, c.maxX, 1e-6);
  }
}

// A multi-column text as files before 2018 write it, an MTEXT a column (the first naming the
// others in its extended data, each later one at its column's top left with the whole block's
// width as its own), is laid out as the same text in one MTEXT lays out each column: the same
// lines at the same places, wrapped at the columns' width; a column break in a column's own
// MTEXT moves nothing further right. Each column's box holds its lines.
TEST(EntityGeometry, LinkedMTextColumnsAreLaidOutAsOneMText) {
  const double width = 23.1, gutter = 5.5, step = width + gutter;
  struct Case {
    const char *name;
    std::vector<std::string> columns;
    double height;
  };
  const Case cases[] = {
      {"column breaks", {"Line 1\\PLine 2\\N", "\\N", "\\N\\PLine 3\\N\\PLine 4"}, 7.09},
      {"a paragraph wider than its column", {"AB\\N", "EF GH IJ KL MN OP\\N", "\\NWX"}, 30},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto columnInfo = [&](Pairs &ps) {
      for (const Pair &p : Pairs{{1000, "ACAD_MTEXT_COLUMN_INFO_BEGIN"},
                                 {1070, "75"},
                                 {1070, "1"},
                                 {1070, "76"},
                                 {1070, "3"},
                                 {1070, "48"},
                                 {1040, "23.1"},
                                 {1070, "49"},
                                 {1040, "5.5"},
                                 {1000, "ACAD_MTEXT_COLUMN_INFO_END"}})
        ps.push_back(p);
    };
    auto definedHeight = [&](Pairs &ps) {
      for (const Pair &p : Pairs{{1000, "ACAD_MTEXT_DEFINED_HEIGHT_BEGIN"},
                                 {1070, "46"},
                                 {1040, std::to_string(c.height)},
                                 {1000, "ACAD_MTEXT_DEFINED_HEIGHT_END"}})
        ps.push_back(p);
    };
    auto add = [](Drawing &d, double x, double w, const std::string &text) -> MText & {
      auto &m = d.add<MText>("MTEXT");
      m.setPosition({x, 50, 0});
      m.setHeight(2.5);
      m.setWidth(w);
      m.setText(text);
      return m;
    };
    // One MTEXT: the whole text, the columns in its embedded object.
    Drawing one;
    MText &whole = add(one, 10, width, c.columns[0] + c.columns[1] + c.columns[2]);
    whole.setReal(46, c.height, "AcDbMText");
    for (const Pair &p : Pairs{{101, "Embedded Object"},
                               {70, "1"},
                               {71, "1"},
                               {72, "3"},
                               {44, "23.1"},
                               {45, "5.5"},
                               {73, "0"},
                               {74, "0"}})
      whole.pairs().push_back(p);
    const MTextLayout single = mtextLayout(whole);
    // An MTEXT a column, the first naming the later ones.
    Drawing many;
    MText &first = add(many, 10, width, c.columns[0]);
    std::vector<const MText *> linked{&first};
    Pairs firstData;
    columnInfo(firstData);
    firstData.push_back({1000, "ACAD_MTEXT_COLUMNS_BEGIN"});
    for (int k = 1; k < 3; ++k) {
      MText &m = add(many, 10 + k * step, 3 * width + 2 * gutter, c.columns[std::size_t(k)]);
      Pairs own;
      definedHeight(own);
      m.setXData("ACAD", own);
      firstData.push_back({1005, m.handleText()});
      linked.push_back(&m);
    }
    firstData.push_back({1000, "ACAD_MTEXT_COLUMNS_END"});
    definedHeight(firstData);
    first.setXData("ACAD", firstData);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      const MTextLayout own = mtextLayout(*linked[std::size_t(k)]);
      std::vector<MTextLine> expected;
      for (const MTextLine &l : single.lines)
        if (l.column == k) expected.push_back(l);
      ASSERT_EQ(own.lines.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(own.lines[i].text, expected[i].text);
        EXPECT_EQ(own.lines[i].column, 0);
        EXPECT_NEAR(own.lines[i].baseline, expected[i].baseline, 1e-9);
        EXPECT_NEAR(own.lines[i].x + k * step, expected[i].x, 1e-9);
      }
      const auto box = boundingBox(*linked[std::size_t(k)]);
      ASSERT_TRUE(box);
      EXPECT_NEAR(box->max.y, 50, 1e-9);
      EXPECT_NEAR(box->min.y, 50 - expected.back().baseline, 1e-9);
      EXPECT_NEAR(box->min.x, 10 + k * step, 1e-9);
      EXPECT_LE(box->max.x, 10 + k * step + width + 1e-9);
    }
    if (std::string(c.name) != "column breaks") {
      // The wide paragraph wraps in its column.
      EXPECT_GT(mtextLayout(*linked[1]).lines.size(), 1u);
    }
  }
}

// One multi-column text in the two forms AutoCAD writes it (made by make_mtext_columns.py): as
// an MTEXT a column (files before 2018) and as one MTEXT with the columns in its embedded object
// (files from 2018 on). Both lay out each column's lines at the same places, worked out from the
// columns: the n-th column's left n times the width and the gutter right of the first, a line
// 2.5 tall, the next 5/3 of that lower; and the extents (LIST, ZOOM E) are the block's. Each
// line of text is 0.7 × 2.5 wide a character.
TEST(EntityGeometry, MultiColumnMTextIsLaidOutAlikeInBothForms) {
  // The layout's own rules, its characters counted.
  const varnoth::test::CountedMeasure counted;
  const double b1 = 2.5, pitch = 2.5 * 5 / 3, b2 = b1 + pitch, b3 = b2 + pitch, b4 = b3 + pitch,
               b5 = b4 + pitch;
  struct Line {
    int column;
    const char *text;
    double baseline;
  };
  struct Case {
    const char *name;  // of the files, mtext_columns<name>_r2007.dxf and …_r2018.dxf
    double step;       // the columns' width and gutter
    std::vector<Line> lines;
    double maxX, minY;  // the block's right and bottom; its top left (100, 106.12)
  };
  const Case cases[] = {
      // Column breaks, one after another, and beyond the last column only ending paragraphs:
      // the empty paragraphs between them hold lines.
      {"",
       23.1 + 5.5,
       {{0, "Line 1", b1},
        {0, "Line 2", b2},
        {1, "", b1},
        {2, "", b1},
        {2, "", b2},
        {2, "Line 3", b3},
        {2, "", b4},
        {2, "Line 4", b5}},
       100 + 2 * 28.6 + 6 * 1.75,
       106.12 - b5},
      // Static columns 7.09 high: two lines each, the third column empty.
      {"_static",
       23.1 + 5.5,
       {{0, "Line 1", b1}, {0, "Line 2", b2}, {1, "Line 3", b1}, {1, "Line 4", b2}},
       100 + 28.6 + 10.5,
       106.12 - b2},
      // Dynamic columns of automatic height 12: three lines each.
      {"_auto",
       24.6 + 1.2,
       {{0, "Line 1", b1},
        {0, "Line 2", b2},
        {0, "Line 3", b3},
        {1, "Line 4", b1},
        {1, "Line 5", b2},
        {1, "Line 6", b3},
        {2, "Line 7", b1},
        {2, "Line 8", b2},
        {2, "Line 9", b3}},
       100 + 2 * 25.8 + 10.5,
       106.12 - b3},
      // Dynamic columns of manual height 11.78, 3.79 and 19.59: three lines, one, the rest.
      {"_manual",
       21.7 + 1.2,
       {{0, "Line 1", b1},
        {0, "Line 2", b2},
        {0, "Line 3", b3},
        {1, "Line 4", b1},
        {2, "Line 5", b1},
        {2, "Line 6", b2}},
       100 + 2 * 22.9 + 10.5,
       106.12 - b3},
      // A column break before a line end: the second column starts with the empty paragraph
      // between them, and Line 4 no longer fits it.
      {"_empty",
       23.1 + 5.5,
       {{0, "Line 1", b1}, {0, "Line 2", b2}, {1, "", b1}, {1, "Line 3", b2}, {2, "Line 4", b1}},
       100 + 2 * 28.6 + 10.5,
       106.12 - b2},
      // Words wider than their columns 4.28 and (no limit) high: side by side, overlapping.
      {"_overlap",
       9.3 + 0.1,
       {{0, "LongestLineEver1", b1}, {1, "LongestLineEver2", b1}},
       100 + 9.4 + 16 * 1.75,
       106.12 - b1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = std::string("cad/mtext_columns") + c.name;
    auto single = Drawing::read(varnoth::test::fixture(base + "_r2018.dxf"));
    auto linked = Drawing::read(varnoth::test::fixture(base + "_r2007.dxf"));
    ASSERT_TRUE(single && linked);
    // The block's extents, of the one MTEXT, of the columns' MTEXTs together, and ZOOM E's.
    auto expectBlock = [&](const geom::Box3 &box) {
      EXPECT_NEAR(box.min.x, 100, 1e-9);
      EXPECT_NEAR(box.max.x, c.maxX, 1e-9);
      EXPECT_NEAR(box.min.y, c.minY, 1e-9);
      EXPECT_NEAR(box.max.y, 106.12, 1e-9);
    };
    const auto &whole = dynamic_cast<const MText &>(**single->modelSpace().begin());
    ASSERT_TRUE(boundingBox(whole));
    expectBlock(*boundingBox(whole));
    expectBlock(modelSpaceExtents(*single));
    expectBlock(modelSpaceExtents(*linked));
    // The lines, in the one MTEXT and each in its column's MTEXT.
    const MTextLayout one = mtextLayout(whole);
    ASSERT_EQ(one.lines.size(), c.lines.size());
    std::vector<std::vector<MTextLine>> byColumn;
    for (const auto &e : linked->modelSpace())
      byColumn.push_back(mtextLayout(dynamic_cast<const MText &>(*e)).lines);
    std::vector<std::size_t> taken(byColumn.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const Line &want = c.lines[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(one.lines[i].text, want.text);
      EXPECT_EQ(one.lines[i].column, want.column);
      EXPECT_NEAR(one.lines[i].x, want.column * c.step, 1e-9);
      EXPECT_NEAR(one.lines[i].baseline, want.baseline, 1e-9);
      ASSERT_LT(std::size_t(want.column), byColumn.size());
      const std::vector<MTextLine> &own = byColumn[std::size_t(want.column)];
      const std::size_t k = taken[std::size_t(want.column)]++;
      ASSERT_LT(k, own.size());
      EXPECT_EQ(own[k].text, want.text);
      EXPECT_NEAR(own[k].x, 0, 1e-9);
      EXPECT_NEAR(own[k].baseline, want.baseline, 1e-9);
    }
    for (std::size_t k = 0; k < byColumn.size(); ++k) EXPECT_EQ(taken[k], byColumn[k].size()) << k;
    // Each column's MTEXT stands at its column's left.
    for (const auto &e : linked->modelSpace()) {
      const auto box = boundingBox(*e);
      ASSERT_TRUE(box);
      const double left = box->min.x - 100;
      EXPECT_NEAR(left - c.step * std::round(left / c.step), 0, 1e-9);
      EXPECT_NEAR(box->max.y, 106.12, 1e-9);
    }
  }
}

// Dynamic columns of automatic height whose embedded object gives no count (72 is 0): as many
// columns as the width of the whole block (42) holds.
TEST(EntityGeometry, DynamicColumnsWithoutCountTakeTheBlocksWidth) {
  Drawing d;
  auto &m = d.add<MText>("MTEXT");
  m.setPosition({0, 0, 0});
  m.setHeight(2.5);
  m.setWidth(50);
  m.setText("A\\PB\\PC\\PD\\PE\\PF\\PG");
  m.setReal(46, 7, "AcDbMText");
  for (const Pair &p : Pairs{{101, "Embedded Object"},
                             {70, "1"},
                             {41, "7"},
                             {42, "46"},
                             {71, "2"},
                             {72, "0"},
                             {44, "14"},
                             {45, "2"},
                             {73, "1"},
                             {74, "0"}})
    m.pairs().push_back(p);
  // Three columns of 14 and gutters of 2 make 46: two lines a column, the last holds the rest.
  std::vector<int> columns;
  for (const MTextLine &l : mtextLayout(m).lines) columns.push_back(l.column);
  EXPECT_EQ(columns, (std::vector<int>{0, 0, 1, 1, 2, 2, 2}));
}

}  // namespace
// A polyline's box and the drawing's extents are where it is drawn, in any plane: the
// square of x 600…650, y 10…60 in each plane stands as drawn (mirrored: at x −650…−600;
// tilted, normal (0.6, 0, 0.8): object x along the world's y, object y along −0.8 x).
TEST(EntityGeometry, BoxesAndExtentsOfAPolylineInAnyPlaneAreWhereItIsDrawn) {
  struct Case {
    const char *plane;
    double nx, ny, nz;
    geom::Point2 lo, hi;
  };
  const Case cases[] = {
      {"world", 0, 0, 1, {600, 10}, {650, 60}},
      {"mirrored", 0, 0, -1, {-650, 10}, {-600, 60}},
      {"tilted", 0.6, 0, 0.8, {-48, 600}, {-8, 650}},
  };
  for (const Case &c : cases) {
    Drawing d;
    auto &p = addLw(d, {LV(600, 10), LV(650, 10), LV(650, 60), LV(600, 60)}, true);
    p.setReal(210, c.nx);
    p.setReal(220, c.ny);
    p.setReal(230, c.nz);
    const auto box = boundingBox(p);
    ASSERT_TRUE(box) << c.plane;
    const geom::Box3 all = modelSpaceExtents(d);
    for (const geom::Box3 &b : {*box, all}) {
      EXPECT_NEAR(b.min.x, c.lo.x, 1e-9) << c.plane;
      EXPECT_NEAR(b.min.y, c.lo.y, 1e-9) << c.plane;
      EXPECT_NEAR(b.max.x, c.hi.x, 1e-9) << c.plane;
      EXPECT_NEAR(b.max.y, c.hi.y, 1e-9) << c.plane;
    }
  }
}

}  // namespace varnoth::cad

namespace varnoth::cad {
namespace {

const geom::Point3 kNormals[] = {{0, 0, 1}, {0, 0, -1}, {0.6, 0, 0.8}};

void setNormal(Entity &e, geom::Point3 n) {
  e.setReal(210, n.x);
  e.setReal(220, n.y);
  e.setReal(230, n.z);
}

void expectNear(geom::Point3 got, geom::Point3 want, const std::string &what) {
  EXPECT_NEAR(got.x, want.x, 1e-9) << what;
  EXPECT_NEAR(got.y, want.y, 1e-9) << what;
  EXPECT_NEAR(got.z, want.z, 1e-9) << what;
}

// Explode leaves its lines at the world points of the polyline's vertices (height included)
// and its arcs in its plane, their ends on those points, in any plane.
TEST(EntityGeometry, ExplodedPiecesStandWhereThePolylineIsDrawnInAnyPlane) {
  for (const geom::Point3 &n : kNormals) {
    Drawing d;
    auto &p = addLw(d, {LV(600, 10), LV(650, 10, 0.5), LV(650, 60)}, false);
    p.setElevation(5);
    setNormal(p, n);
    auto world = [&](double x, double y) { return objectToWorld(p, {x, y, 5}); };
    const std::string at = std::to_string(n.x) + "," + std::to_string(n.z);
    const std::vector<Entity *> pieces = explodeEntity(d, p);
    ASSERT_EQ(pieces.size(), 2u) << at;
    const auto *l = as<Line>(pieces[0]);
    const auto *a = as<Arc>(pieces[1]);
    ASSERT_TRUE(l && a) << at;
    expectNear({l->start().x, l->start().y, l->start().z}, world(600, 10), at);
    expectNear({l->end().x, l->end().y, l->end().z}, world(650, 10), at);
    expectNear(extrusionOf(*a), n, at);
    const geom::Point3 c{a->center().x, a->center().y, a->center().z};
    auto onArc = [&](double ang) {
      return objectToWorld(*a, {c.x + a->radius() * std::cos(ang),
                                c.y + a->radius() * std::sin(ang), c.z});
    };
    expectNear(onArc(a->startAngle()), world(650, 10), at);
    expectNear(onArc(a->endAngle()), world(650, 60), at);
  }
}

// A move, a quarter turn about the world's z, a scale and a mirror take what is drawn where
// the world transform takes it, and the plane's normal with it: a circle's centre and a
// point of its rim, in any plane.
TEST(EntityGeometry, TransformsTakeEntitiesOfAnyPlaneWhereTheWorldTransformTakesThem) {
  struct Move {
    const char *what;
    geom::Affine m;
    geom::Point3 (*apply)(geom::Point3);
  };
  const Move moves[] = {
      {"move", geom::Affine::translation({3, -4, 2}),
       [](geom::Point3 p) { return geom::Point3{p.x + 3, p.y - 4, p.z + 2}; }},
      {"turn", geom::Affine::rotation({0, 0}, geom::kPi / 2),
       [](geom::Point3 p) { return geom::Point3{-p.y, p.x, p.z}; }},
      {"scale", geom::Affine::scaling(geom::Point3{1, 2, 0}, 2),
       [](geom::Point3 p) { return geom::Point3{1 + 2 * (p.x - 1), 2 + 2 * (p.y - 2), 2 * p.z}; }},
      {"mirror", geom::Affine::mirror({0, 0}, {0, 1}),
       [](geom::Point3 p) { return geom::Point3{-p.x, p.y, p.z}; }},
  };
  for (const Move &mv : moves) {
    for (const geom::Point3 &n : kNormals) {
      Drawing d;
      auto &c = d.add<Circle>("CIRCLE");
      c.setCenter({30, 40, 7});
      c.setRadius(5);
      setNormal(c, n);
      const geom::Point3 centre = objectToWorld(c, {30, 40, 7}),
                         edge = objectToWorld(c, {35, 40, 7});
      const std::string at = std::string(mv.what) + " " + std::to_string(n.x) + "," +
                             std::to_string(n.z);
      ASSERT_TRUE(transformEntity(c, mv.m)) << at;
      expectNear(objectToWorld(c, {c.center().x, c.center().y, c.center().z}), mv.apply(centre),
                 at);
      // The image of a point of its rim lies on the circle: as far from the centre as its
      // radius, in its plane, whose normal is the image of the normal.
      const geom::Point3 nc = mv.apply(centre), r = mv.apply(edge) - nc, nn = extrusionOf(c);
      EXPECT_NEAR(std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z), c.radius(), 1e-9) << at;
      EXPECT_NEAR(nn.x * r.x + nn.y * r.y + nn.z * r.z, 0, 1e-9) << at;
      const geom::Point3 want = mv.apply(n) - mv.apply({0, 0, 0});
      expectNear(nn, want * (1 / std::sqrt(want.x * want.x + want.y * want.y + want.z * want.z)),
                 at);
    }
  }
}

// An outline, and so a box, stands at the world's heights where the entity is drawn, in any
// plane: every point of a circle's, a bulged polyline's, a text's and a solid's outline lies in
// the entity's plane in the world (a mirrored circle at elevation 5 is drawn at z −5), and a
// reference's box, level, mirrored or tilted, is that of its exploded pieces.
TEST(EntityGeometry, OutlinesAndBoxesStandAtTheWorldHeightsWhereTheyAreDrawn) {
  for (const geom::Point3 &n : kNormals) {
    const std::string at = std::to_string(n.x) + "," + std::to_string(n.z);
    Drawing d;
    auto &c = d.add<Circle>("CIRCLE");
    c.setCenter({600, 10, 5});
    c.setRadius(3);
    auto &p = addLw(d, {LV(600, 10), LV(650, 10, 0.5), LV(650, 60)}, false);
    p.setElevation(5);
    auto &t = d.add<Text>("TEXT");
    t.setPosition({600, 10, 5});
    t.setHeight(2);
    t.setText("站3");
    auto &so = d.add<Solid>("SOLID");
    for (const auto &[code, x, y] : {std::tuple{10, 600.0, 10.0}, std::tuple{11, 610.0, 10.0},
                                     std::tuple{12, 600.0, 20.0}, std::tuple{13, 610.0, 20.0}}) {
      so.setReal(code, x);
      so.setReal(code + 10, y);
      so.setReal(code + 20, 5);
    }
    for (Entity *e : std::initializer_list<Entity *>{&c, &p, &t, &so}) {
      setNormal(*e, n);
      const geom::Point3 u = geom::ocs_axes(n).z;
      const geom::Path outline = entityShape(*e).path;
      ASSERT_FALSE(outline.empty()) << at << " " << e->type();
      for (const geom::Edge &ed : outline)
        for (const geom::Point3 &q : {ed.a, ed.b})
          EXPECT_NEAR(u.x * q.x + u.y * q.y + u.z * q.z, 5, 1e-9) << at << " " << e->type();
    }
    const auto box = boundingBox(c);
    ASSERT_TRUE(box) << at;
    if (n.z < 0) {
      EXPECT_EQ(box->min.z, -5) << at;
    }
  }
  // A reference of a block of two lines at different heights.
  for (const geom::Point3 &n : kNormals) {
    const std::string at = std::to_string(n.x) + "," + std::to_string(n.z);
    Drawing d;
    Block &b = d.addBlock("B");
    addLine(d, {0, 0, 2}, {10, 0, 2}, &b.entities);
    addLine(d, {0, 5, -1}, {4, 8, 3}, &b.entities);
    auto &ins = d.add<Insert>("INSERT");
    ins.setBlockName("B");
    ins.setPosition({600, 10, 3});
    ins.setRotation(0.5);
    setNormal(ins, n);
    const auto box = boundingBox(ins);
    ASSERT_TRUE(box) << at;
    geom::Box3 want;
    for (const Entity *piece : explodeEntity(d, ins)) want.add(*boundingBox(*piece));
    expectNear(box->min, want.min, at + " min");
    expectNear(box->max, want.max, at + " max");
  }
}

}  // namespace
}  // namespace varnoth::cad
