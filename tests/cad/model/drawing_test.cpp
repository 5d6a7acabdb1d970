#include <gtest/gtest.h>

#include <filesystem>
#include <numbers>
#include <set>

#include "cad/model/drawing.h"
#include "cad/model/dxf_writer.h"
#include "cad/model/undo.h"
#include "ezdxf_check.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

fs::path tempFile(const std::string &name) {
  static varnoth::test::TempDir dir("varnoth_drawing");
  return dir.path / name;
}

// Saves, checks with ezdxf, and reads back.
std::unique_ptr<Drawing> saveAndReread(const Drawing &d, const std::string &name) {
  const fs::path f = tempFile(name);
  d.save(f);
  auto r = test::ezdxfAudit(f);
  if (r.available) {
    EXPECT_TRUE(r.ok) << name << "\n" << r.output;
  }
  return Drawing::read(f);
}

TEST(DrawingHeader, VariablesReadAndWrite) {
  Drawing d;
  EXPECT_EQ(d.realVariable("USERR1"), 0);
  d.setRealVariable("USERR1", 1000);
  d.setIntVariable("OSMODE", 512);
  d.setIntVariable("$PDMODE", 35);
  d.setRealVariable("PDSIZE", 0.75);
  d.setIntVariable("PICKSTYLE", 0);
  d.setIntVariable("FILEDIA", 0);  // not in the template: added at the end
  auto b = saveAndReread(d, "header.dxf");
  EXPECT_EQ(b->realVariable("$USERR1"), 1000);
  EXPECT_EQ(b->intVariable("osmode"), 512);
  EXPECT_EQ(b->intVariable("PDMODE"), 35);
  EXPECT_EQ(b->realVariable("PDSIZE"), 0.75);
  EXPECT_EQ(b->intVariable("PICKSTYLE", 1), 0);
  EXPECT_EQ(b->intVariable("FILEDIA", 1), 0);
  EXPECT_EQ(b->stringVariable("$DWGCODEPAGE"), "ANSI_936");
}

TEST(DrawingTables, LayersStylesAndApplications) {
  Drawing d;
  Layer &a = d.addLayer("地类_011");
  a.setColor(3);
  Layer &off = d.addLayer("宗地岛_011_012");
  off.setColor(5);
  off.setOn(false);
  d.addLayer("冻结").setFrozen(true);
  EXPECT_EQ(&d.addLayer("地类_011"), &a);  // an existing name gives the entry
  d.addTableEntry("STYLE", "等线体");
  d.registerApp("SOUTH");
  d.addTableEntry("LTYPE", "X5");
  auto b = saveAndReread(d, "tables.dxf");
  ASSERT_NE(b->layer("地类_011"), nullptr);
  EXPECT_EQ(b->layer("地类_011")->color(), 3);
  EXPECT_TRUE(b->layer("地类_011")->isOn());
  EXPECT_FALSE(b->layer("宗地岛_011_012")->isOn());
  EXPECT_EQ(b->layer("宗地岛_011_012")->color(), 5);
  EXPECT_TRUE(b->layer("冻结")->frozen());
  EXPECT_TRUE(b->isRegisteredApp("south"));
  EXPECT_NE(b->tableEntry("STYLE", "等线体"), nullptr);
  EXPECT_EQ(b->layers().size(), 4u);
}

TEST(DrawingEntities, NewEntitiesAreAppendedWithFreshHandlesAndReadBack) {
  Drawing d;
  d.setStringVariable("CLAYER", "JMD", 8);
  d.addLayer("JMD");
  std::set<std::uint64_t> handles;
  auto check = [&](Entity &e) {
    EXPECT_EQ(d.modelSpace().back(), &e);  // the last item is the one just made
    EXPECT_TRUE(handles.insert(e.handle()).second);
    EXPECT_EQ(d.handleToObject(e.handle()), &e);
    EXPECT_EQ(e.layer(), "JMD");
  };

  auto &lw = d.add<LwPolyline>("LWPOLYLINE");
  lw.setVertices({{0, 0, 0, 0, 0}, {10, 0, 0.5, 1, 1}, {10, 10, 0, 0, 0}});
  lw.setClosed(true);
  lw.setConstantWidth(0.05);
  lw.setElevation(12.5);
  lw.setColor(1);
  lw.setLinetype("X5");
  lw.setXData("SOUTH", {{1000, "141101"}});
  check(lw);

  // The marker line of a point: an old-style 3-D polyline down to the x axis.
  auto &flag = d.add<Polyline>("POLYLINE");
  flag.initShape(Polyline::Shape::Polyline3d);
  flag.setVertices({{{400, 0, 0}}, {{400, 300, 0}}});
  check(flag);
  ASSERT_EQ(flag.children().size(), 2u);
  for (auto &v : flag.children()) EXPECT_TRUE(handles.insert(v->handle()).second);
  ASSERT_NE(flag.seqEnd(), nullptr);
  EXPECT_TRUE(handles.insert(flag.seqEnd()->handle()).second);

  auto &p2 = d.add<Polyline>("POLYLINE");
  p2.setVertices({{{0, 0, 0}, 0, 0, 1}, {{5, 0, 0}}, {{5, 5, 0}}});
  p2.setClosed(true);
  check(p2);

  auto &t = d.add<Text>("TEXT");
  t.setText("砼");
  t.setPosition({1, 2, 0});
  t.setHeight(1.75);
  t.setStyleName("STANDARD");
  t.setWidthFactor(0.8);
  t.setRotation(std::numbers::pi / 2);
  t.setAlignment(TextAlignment::MiddleCenter);
  t.setAlignmentPoint({3, 4, 0});
  check(t);

  Block &blk = d.addBlock("gc200");
  d.add<Circle>("CIRCLE", &blk.entities).setRadius(0.5);
  auto &ad = d.add<AttDef>("ATTDEF", &blk.entities);
  ad.setTag("GC");
  ad.setPrompt("高程");
  auto &ins = d.add<Insert>("INSERT");
  ins.setBlockName("gc200");
  ins.setPosition({5, 6, 7});
  ins.setScale({2, 2, 1});
  ins.setRotation(std::numbers::pi);
  ins.addAttrib("GC", "7.00");
  check(ins);

  auto &arc = d.add<Arc>("ARC");
  arc.setCenter({1, 1, 0});
  arc.setRadius(2);
  arc.setStartAngle(0);
  arc.setEndAngle(std::numbers::pi);
  check(arc);

  auto &bound = d.add<LwPolyline>("LWPOLYLINE");
  bound.setVertices({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  bound.setClosed(true);
  auto &h = d.add<Hatch>("HATCH");
  HatchLoop loop;
  loop.flags = 1;
  loop.vertices = {{0, 0}, {4, 0, 0, 0, 0.5}, {4, 4}, {0, 4}};
  loop.boundaryHandles = {bound.handle()};
  h.setPolylineLoops({loop});
  h.setColor(2);
  check(h);
  EXPECT_EQ(bound.reactors(), std::vector<std::uint64_t>{h.handle()});

  std::string longText(300, 'a');
  longText += "界址";
  auto &mt = d.add<MText>("MTEXT");
  mt.setText(longText);
  check(mt);

  d.add<PointEntity>("POINT").setPosition({9, 9, 1});
  d.add<Line>("LINE").setEnd({3, 4, 0});
  d.add<Circle>("CIRCLE").setRadius(3);
  d.add<Ellipse>("ELLIPSE");
  d.add<Solid>("SOLID");
  EXPECT_GT(parseHandle(d.stringVariable("HANDSEED")), *handles.rbegin());

  auto b = saveAndReread(d, "entities.dxf");
  ASSERT_EQ(b->modelSpace().size(), d.modelSpace().size());
  for (size_t i = 0; i < d.modelSpace().size(); ++i) {
    EXPECT_EQ(b->modelSpace().at(i).handle(), d.modelSpace().at(i).handle());
    EXPECT_EQ(b->modelSpace().at(i).objectName(), d.modelSpace().at(i).objectName());
  }
  auto *lw2 = as<LwPolyline>(&b->modelSpace().at(0));
  ASSERT_NE(lw2, nullptr);
  EXPECT_EQ(lw2->vertices(), lw.vertices());
  EXPECT_EQ(lw2->vertices()[1], (LwVertex{10, 0, 0.5, 1, 1}));
  EXPECT_TRUE(lw2->closed());
  EXPECT_EQ(lw2->constantWidth(), 0.05);
  EXPECT_EQ(lw2->elevation(), 12.5);
  EXPECT_EQ(lw2->color(), 1);
  EXPECT_EQ(lw2->linetype(), "X5");
  EXPECT_EQ(lw2->xdata("SOUTH"), (Pairs{{1000, "141101"}}));

  auto *f2 = as<Polyline>(&b->modelSpace().at(1));
  EXPECT_EQ(f2->objectName(), "AcDb3dPolyline");
  ASSERT_EQ(f2->vertices().size(), 2u);
  EXPECT_EQ(f2->vertices()[0].p, (Point3{400, 0, 0}));
  EXPECT_EQ(f2->vertices()[1].p, (Point3{400, 300, 0}));
  auto *p22 = as<Polyline>(&b->modelSpace().at(2));
  EXPECT_EQ(p22->objectName(), "AcDb2dPolyline");
  EXPECT_TRUE(p22->closed());
  EXPECT_EQ(p22->vertices()[0].bulge, 1);

  auto *t2 = as<Text>(&b->modelSpace().at(3));
  EXPECT_EQ(t2->text(), "砼");
  EXPECT_EQ(t2->alignment(), TextAlignment::MiddleCenter);
  EXPECT_EQ(t2->alignmentPoint(), (Point3{3, 4, 0}));
  EXPECT_EQ(t2->height(), 1.75);
  EXPECT_EQ(t2->widthFactor(), 0.8);
  EXPECT_NEAR(t2->rotation(), std::numbers::pi / 2, 1e-12);

  auto *i2 = as<Insert>(&b->modelSpace().at(4));
  EXPECT_EQ(i2->blockName(), "gc200");
  EXPECT_EQ(i2->scale(), (Point3{2, 2, 1}));
  ASSERT_EQ(i2->attribs().size(), 1u);
  EXPECT_EQ(i2->attribs()[0]->text(), "7.00");
  ASSERT_NE(b->block("gc200"), nullptr);
  EXPECT_EQ(b->block("gc200")->entities.size(), 2u);

  auto *a2 = as<Arc>(&b->modelSpace().at(5));
  EXPECT_NEAR(a2->endAngle(), std::numbers::pi, 1e-12);

  auto *h2 = as<Hatch>(&b->modelSpace().at(7));
  ASSERT_NE(h2, nullptr);
  EXPECT_TRUE(h2->associative());
  ASSERT_EQ(h2->loops().size(), 1u);
  EXPECT_EQ(h2->loops()[0].vertices, loop.vertices);
  EXPECT_EQ(h2->loops()[0].boundaryHandles, loop.boundaryHandles);

  EXPECT_EQ(as<MText>(&b->modelSpace().at(8))->text(), longText);
}

TEST(DrawingXData, ReplacingKeepsTheOrderOfApplications) {
  Drawing d;
  auto &e = d.add<Line>("LINE");
  e.setXData("SOUTH", {{1000, "300000"}});
  e.setXData("ZD02", {{1000, "a"}});
  e.setXData("ZD01", {{1040, "1.5"}});
  e.setXData("south", {{1000, "300000"}, {1000, "G001"}});  // replaced where it stands
  auto xd = e.xdata();
  ASSERT_EQ(xd.size(), 3u);
  EXPECT_EQ(xd[0].app, "SOUTH");
  EXPECT_EQ(xd[0].items.size(), 2u);
  EXPECT_EQ(xd[1].app, "ZD02");
  EXPECT_EQ(xd[2].app, "ZD01");
  e.setXData("ZD02", {});
  EXPECT_EQ(e.xdata().size(), 2u);
  EXPECT_EQ(e.xdata()[1].app, "ZD01");
}

TEST(DrawingObjects, ExtensionDictionaryXRecordsAndGroups) {
  Drawing d;
  auto &p = d.add<LwPolyline>("LWPOLYLINE");
  auto &t1 = d.add<Text>("TEXT");
  auto &t2 = d.add<Text>("TEXT");
  Dictionary &xd = d.extensionDictionary(p);
  EXPECT_EQ(&d.extensionDictionary(p), &xd);
  d.setXRecord(xd, "CASSDJ", {{1, "a"}, {1, "b"}, {1, "c"}});
  d.setXRecord(xd, "CASSDJ", {{1, "x"}, {1, "y"}, {1, "z"}});  // replaced
  d.addGroup("20240101120000001", {t1.handle(), t2.handle()});
  auto b = saveAndReread(d, "objects.dxf");
  Dictionary *bx = b->dictionary(b->modelSpace().at(0).extensionDictionary());
  ASSERT_NE(bx, nullptr);
  ASSERT_NE(b->xrecord(*bx, "CASSDJ"), nullptr);
  EXPECT_EQ(b->xrecord(*bx, "CASSDJ")->data(), (Pairs{{1, "x"}, {1, "y"}, {1, "z"}}));
  ASSERT_EQ(b->groups().size(), 1u);
  EXPECT_EQ(b->groups()[0].first, "20240101120000001");
  EXPECT_EQ(b->group("20240101120000001")->entities(),
            (std::vector<std::uint64_t>{t1.handle(), t2.handle()}));
}

// Dictionary keys are found without regard to case, in stored order, the
// first entry of a key winning, also after the groups were edited directly,
// an entry removed, or the change undone.
TEST(DrawingObjects, DictionaryKeysFollowEveryKindOfChange) {
  Drawing d;
  Dictionary &x = d.namedDictionary("TESTDICT");
  x.set("Alpha", 0xA1);
  x.set("beta", 0xB1);
  x.set("ALPHA", 0xA2);  // the same key: replaced in place
  EXPECT_EQ(x.get("alpha"), 0xA2u);
  EXPECT_EQ(x.get("BETA"), 0xB1u);
  EXPECT_EQ(x.get("gamma"), 0u);
  // A second entry of a key, written straight into the groups, stays behind the first.
  Pairs &p = x.pairs();
  p.insert(p.end(), {{3, "Beta"}, {350, "B2"}, {3, "Gamma"}, {350, "C1"}});
  EXPECT_EQ(x.get("beta"), 0xB1u);
  EXPECT_EQ(x.get("gamma"), 0xC1u);
  EXPECT_TRUE(x.remove("BETA"));
  EXPECT_EQ(x.get("beta"), 0xB2u);
  x.set("delta", 0xD1);
  using Entries = std::vector<std::pair<std::string, std::uint64_t>>;
  EXPECT_EQ(x.entries(),
            (Entries{{"Alpha", 0xA2}, {"Beta", 0xB2}, {"Gamma", 0xC1}, {"delta", 0xD1}}));

  // Groups: found by any case; the first free anonymous name follows
  // additions and removals.
  auto &l = d.add<Line>("LINE");
  d.journal().setRecording(true);
  for (int i = 1; i <= 3; ++i) d.addGroup(d.freeAnonymousGroupName(), {l.handle()});
  EXPECT_EQ(d.freeAnonymousGroupName(), "*A4");
  ASSERT_NE(d.group("*a2"), nullptr);
  d.eraseObject(d.group("*A2")->handle());
  EXPECT_EQ(d.group("*A2"), nullptr);
  EXPECT_EQ(d.freeAnonymousGroupName(), "*A2");
  d.journal().endStep();
  d.journal().undo(1);
  EXPECT_EQ(d.groups().size(), 0u);
  EXPECT_EQ(d.group("*A1"), nullptr);
  EXPECT_EQ(d.freeAnonymousGroupName(), "*A1");
}

TEST(DrawingEntities, CopyAppendsAtTheEndAndEraseForgetsTheHandle) {
  Drawing d;
  auto &p = d.add<Polyline>("POLYLINE");
  p.setVertices({{{0, 0, 0}}, {{1, 1, 0}}});
  d.extensionDictionary(p);
  auto &l = d.add<Line>("LINE");
  Entity &c = d.copy(p);
  EXPECT_EQ(d.modelSpace().back(), &c);
  EXPECT_NE(c.handle(), p.handle());
  EXPECT_EQ(c.extensionDictionary(), 0u);
  ASSERT_EQ(c.children().size(), 2u);
  EXPECT_NE(c.children()[0]->handle(), p.children()[0]->handle());
  EXPECT_EQ(d.handleToObject(c.children()[0]->handle()), c.children()[0].get());
  const auto h = l.handle();
  EXPECT_TRUE(d.erase(l));
  EXPECT_EQ(d.handleToObject(h), nullptr);
  EXPECT_EQ(d.modelSpace().size(), 2u);
}

TEST(DrawingEdits, AnEditedCassDrawingKeepsEverythingElse) {
  auto d = Drawing::read(varnoth::test::fixture("cad/parcels_gbk_r2000.dxf"));
  auto &parcel = d->modelSpace().at(0);
  const auto before = d->modelSpace().at(1).pairs();
  parcel.setColor(1);
  parcel.setLayer("地类_011");
  parcel.setXData("ZD10", {{1000, "改"}});
  d->add<Text>("TEXT").setText("新");
  auto b = saveAndReread(*d, "edited.dxf");
  EXPECT_EQ(b->modelSpace().at(0).color(), 1);
  EXPECT_EQ(b->modelSpace().at(0).layer(), "地类_011");
  auto xd = b->modelSpace().at(0).xdata();
  ASSERT_EQ(xd.size(), 33u);
  EXPECT_EQ(xd[23].app, "ZD10");
  EXPECT_EQ(xd[23].items, (Pairs{{1000, "改"}}));
  EXPECT_EQ(b->modelSpace().at(1).pairs(), before);
  EXPECT_EQ(as<Text>(b->modelSpace().back())->text(), "新");
}

}  // namespace
}  // namespace varnoth::cad

namespace varnoth::cad {
namespace {

// The positions an entity list keeps of its entities follow every change of
// the list: erase, append, reorder and undo.
TEST(EntityPositions, FollowErasureAppendReorderAndUndo) {
  Drawing d;
  std::vector<Entity *> lines;
  for (int i = 0; i < 300; ++i) lines.push_back(&d.add<Line>("LINE"));
  EntityList &ms = d.modelSpace();
  auto expectInOrder = [&] {
    for (size_t i = 0; i < ms.size(); ++i) ASSERT_EQ(ms.indexOf(ms.at(i)), static_cast<long>(i));
  };
  EXPECT_EQ(ms.indexOf(*lines[7]), 7);
  expectInOrder();
  // Erase near the front: the entities after it move up, the erased one is gone.
  const std::uint64_t gone = lines[3]->handle();
  ASSERT_TRUE(d.erase(*lines[3]));
  EXPECT_EQ(d.handleToObject(gone), nullptr);
  EXPECT_EQ(ms.indexOf(*lines[4]), 3);
  expectInOrder();
  Entity &added = d.add<Line>("LINE");
  EXPECT_EQ(ms.indexOf(added), 299);
  // Reversed order.
  std::vector<std::uint64_t> order;
  for (size_t i = ms.size(); i-- > 0;) order.push_back(ms.at(i).handle());
  ASSERT_TRUE(d.setOrder(ms, order));
  EXPECT_EQ(ms.indexOf(added), 0);
  expectInOrder();
  // An erase undone puts the entity back where it stood.
  d.journal().setRecording(true);
  d.journal().beginStep();
  Entity *middle = &ms.at(150);
  const std::uint64_t h = middle->handle();
  ASSERT_TRUE(d.erase(*middle));
  d.journal().endStep();
  expectInOrder();
  ASSERT_EQ(d.journal().undo(1), 1u);
  auto *back = dynamic_cast<Entity *>(d.handleToObject(h));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(ms.indexOf(*back), 150);
  expectInOrder();
  // An entity of another list is not found.
  Drawing elsewhere;
  EXPECT_EQ(ms.indexOf(elsewhere.add<Line>("LINE")), -1);
}

}  // namespace
}  // namespace varnoth::cad
