#include "cad/model/undo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cad/automation/host.h"
#include "cad/commands/command_line.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/model/drawing.h"
#include "cad/model/dxf_writer.h"
#include "host_fixture.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

// The drawing's text, $HANDSEED included: undo gives the header back as it
// was (the drawing's own seed stays where it got to, so that no handle is
// given twice).
std::string TextOf(const Drawing &d) { return d.toDxf(); }

class Undo : public HostFixture {
 public:
  void SetUp() override {
    HostFixture::SetUp();
    // Five lines; the middle one with extended data, an extension dictionary
    // holding an xrecord, and in a group with the next one.
    for (int i = 0; i < 5; ++i) {
      auto &l = d().add<Line>("LINE");
      l.setEnd({10.0 + i, 1, 0});
      lines.push_back(l.handle());
    }
    d().registerApp("SOUTH");
    Entity &mid = at(2);
    mid.setXData("SOUTH", {{1000, "300000"}, {1040, "12.5"}});
    Dictionary &x = d().extensionDictionary(mid);
    d().setXRecord(x, "CODE", {{1, "界址线"}});
    d().addGroup("G1", {lines[2], lines[3]});
    Polyline &pl = d().add<Polyline>("POLYLINE");
    pl.initShape(Polyline::Shape::Polyline2d);
    pl.setVertices({{{0, 0, 0}}, {{5, 0, 0}}, {{5, 5, 0}}, {{0, 5, 0}}});
    poly = pl.handle();
    LwPolyline &lw = d().add<LwPolyline>("LWPOLYLINE");
    lw.setVertices({{0, 0}, {2, 0}, {2, 2}});
    lwpoly = lw.handle();
    // The command line starts recording from its first command on.
    interp.state(*doc);
  }
  Drawing &d() { return doc->drawing(); }
  Entity &at(size_t i) { return d().modelSpace().at(i); }
  Entity *byHandle(std::uint64_t h) { return dynamic_cast<Entity *>(d().handleToObject(h)); }
  std::string H(std::uint64_t h) { return HandentText(handleText(h)); }
  UndoJournal &journal() { return interp.state(*doc).undo; }

  std::vector<std::uint64_t> lines;
  std::uint64_t poly = 0, lwpoly = 0;
};

// Each change, by a command or through the automation interface between
// commands, is undone by "undo 1" to the drawing as it was, group codes,
// handles, order, extended data, groups and dictionaries included.
TEST_F(Undo, EveryKindOfChangeIsUndoneExactly) {
  struct Case {
    const char *what;
    std::function<void(Undo &)> change;
  } cases[] = {
      {"erase two, grouped, with xdata and an xrecord",
       [](Undo &t) {
         t.doc->SendCommand("erase " + t.H(t.lines[2]) + " " + t.H(t.lines[3]) + "  ");
       }},
      {"erase through the automation interface",
       [](Undo &t) { EntityRef(t.doc, t.lines[2]).Delete(); }},
      {"rectangle added", [](Undo &t) { t.doc->SendCommand("rectang 0,0 3,3 "); }},
      {"lines added through the automation interface",
       [](Undo &t) {
         for (int i = 0; i < 3; ++i) t.doc->GetModelSpace().AddLine({0, 0, 0}, {1, 1.0 * i, 0});
       }},
      {"moved lightweight polyline",
       [](Undo &t) { t.doc->SendCommand("move " + t.H(t.lwpoly) + "  0,0 5,7 "); }},
      {"layer changed to a new layer",
       [](Undo &t) { t.doc->SendCommand("change " + t.H(t.lines[1]) + "  p la 新图层\r\r"); }},
      {"colour changed", [](Undo &t) { t.doc->SendCommand("change all  p c 1  "); }},
      {"current layer made", [](Undo &t) { t.doc->SendCommand("-layer m BAK1\r\r"); }},
      {"vertices dropped",
       [](Undo &t) {
         as<Polyline>(t.byHandle(t.poly))->setVertices({{{1, 1, 0}}, {{2, 2, 0}}});
       }},
      {"vertices added",
       [](Undo &t) {
         std::vector<PolyVertex> v(9);
         for (int i = 0; i < 9; ++i) v[i].p = {1.0 * i, 2.0 * i, 0};
         as<Polyline>(t.byHandle(t.poly))->setVertices(v);
       }},
      {"erase, then draw order", [](Undo &t) {
         t.doc->SendCommand("erase " + t.H(t.lines[0]) + "  ");
         t.doc->SendCommand("draworder " + t.H(t.lines[4]) + "  b ");
       }}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    interp.transcript.clear();
    const std::string before = TextOf(d());
    const size_t steps = journal().size();
    c.change(*this);
    ASSERT_NE(TextOf(d()), before);
    const size_t undos = journal().size() - steps + (journal().openBytes() > 0 ? 1 : 0);
    doc->SendCommand("undo " + std::to_string(std::max<size_t>(undos, 1)) + " ");
    EXPECT_EQ(TextOf(d()), before);
    for (std::uint64_t h : lines) ASSERT_NE(byHandle(h), nullptr);
    EXPECT_EQ(d().modelSpace().indexOf(*byHandle(lines[2])), 2);
    EXPECT_EQ(d().group("G1")->entities(), (std::vector<std::uint64_t>{lines[2], lines[3]}));
    EXPECT_EQ(byHandle(lines[2])->xdata("SOUTH").size(), 2u);
  }
}

// DRAWORDER moves entities within model space in place: the moved ones
// keep their handles, groups, extended data and extension dictionary, and
// "undo 1" puts the order back.
TEST_F(Undo, DrawOrderMovesInPlace) {
  // Model space: L0 L1 L2 L3 L4 P LW; L2 and L4 are moved.
  const auto L = [this](int i) { return lines[i]; };
  struct Case {
    const char *answer;
    std::vector<std::uint64_t> reference;
    std::vector<std::uint64_t> order;
  } cases[] = {
      {"f", {}, {L(0), L(1), L(3), poly, lwpoly, L(2), L(4)}},
      {"b", {}, {L(2), L(4), L(0), L(1), L(3), poly, lwpoly}},
      {"", {}, {L(2), L(4), L(0), L(1), L(3), poly, lwpoly}},
      {"a", {L(0)}, {L(0), L(2), L(4), L(1), L(3), poly, lwpoly}},
      {"u", {lwpoly}, {L(0), L(1), L(3), poly, L(2), L(4), lwpoly}},
      {"A", {L(1), poly}, {L(0), L(1), L(3), poly, L(2), L(4), lwpoly}},
      {"U", {L(1), poly}, {L(0), L(2), L(4), L(1), L(3), poly, lwpoly}},
  };
  const std::string before = TextOf(d());
  const Dictionary *ext = d().dictionary(byHandle(L(2))->extensionDictionary());
  ASSERT_NE(ext, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    std::string cmd = "draworder " + H(L(2)) + " " + H(L(4)) + "  " + c.answer + " ";
    if (!c.reference.empty()) {
      for (auto h : c.reference) cmd += H(h) + " ";
      cmd += " ";
    }
    const std::uint64_t rev = d().revision();
    doc->SendCommand(cmd);
    // Followers of the change log look at everything again after a reorder.
    std::vector<std::uint64_t> log;
    EXPECT_FALSE(d().changesSince(rev, log));
    std::vector<std::uint64_t> order;
    for (const auto &e : d().modelSpace()) order.push_back(e->handle());
    EXPECT_EQ(order, c.order);
    Entity *mid = byHandle(L(2));
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(d().group("G1")->entities(), (std::vector<std::uint64_t>{L(2), L(3)}));
    EXPECT_EQ(mid->xdata("SOUTH").size(), 2u);
    EXPECT_EQ(d().dictionary(mid->extensionDictionary()), ext);
    ASSERT_NE(d().xrecord(*ext, "CODE"), nullptr);
    doc->SendCommand("undo 1 ");
    EXPECT_EQ(TextOf(d()), before);
  }
  // A reference that is not there moves nothing.
  doc->SendCommand("draworder " + H(L(2)) + "  a  ");
  EXPECT_EQ(TextOf(d()), before);
}

// DRAWORDER on a drawing whose draw-order table names every entity puts
// the list in the table's order, empties the table and moves the entities
// chosen: the step keeps the table's entries and the orders it changed in
// far less than the table's groups take, so that it stays within the
// journal's bound, and "undo 1" gives the drawing back byte for byte.
TEST_F(Undo, DrawOrderOnALargeDrawOrderTableIsUndoneExactly) {
  constexpr int kLines = 20000;
  for (int i = 0; i < kLines; ++i) d().add<Line>("LINE").setEnd({1.0 * i, 1, 0});
  std::vector<std::uint64_t> handles;
  for (const auto &e : d().modelSpace()) handles.push_back(e->handle());
  Record *space = d().handleToObject(d().modelSpace().ownerHandle());
  ASSERT_NE(space, nullptr);
  Dictionary &ext = d().extensionDictionary(*space);
  // Each entity takes the sort handle of its mirror in the list: the table
  // draws the list backwards.
  Pairs groups{{0, "SORTENTSTABLE"}, {5, "0"}, {100, "AcDbSortentsTable"}, {330, "0"}};
  for (size_t i = 0; i < handles.size(); ++i) {
    groups.push_back({331, handleText(handles[i])});
    groups.push_back({5, handleText(handles[handles.size() - 1 - i])});
  }
  Record &table = d().addObject(groups, ext.handle());
  table.set(330, handleText(space->handle()), "AcDbSortentsTable");
  ext.set("ACAD_SORTENTS", table.handle());
  UndoJournal &j = journal();
  j.endStep();
  // A bound below what the table's groups take in a list of their own.
  const size_t tableBytes = UndoJournal::recordBytes(table);
  j.setLimits(16, tableBytes * 2 / 3);
  const size_t steps = j.size();
  const std::string before = TextOf(d());

  doc->SendCommand("draworder l  f ");
  std::vector<std::uint64_t> order;
  for (const auto &e : d().modelSpace()) order.push_back(e->handle());
  std::vector<std::uint64_t> drawn(handles.rbegin(), handles.rend());
  std::rotate(drawn.begin(), drawn.begin() + 1, drawn.end());  // the last made to the front
  ASSERT_EQ(order, drawn);
  const Pairs &entries = std::as_const(table).pairs();
  EXPECT_EQ(
      std::count_if(entries.begin(), entries.end(), [](const Pair &g) { return g.code == 331; }),
      0);
  ASSERT_EQ(j.size(), steps + 1);
  EXPECT_LT(j.lastStepBytes(), tableBytes / 2);
  doc->SendCommand("undo 1 ");
  EXPECT_NE(interp.transcript.back(), "没有可放弃的操作。");
  EXPECT_TRUE(TextOf(d()) == before);
}

// What the drawing window follows sees the records that came back.
TEST_F(Undo, RestoredRecordsAreNotedAsChanges) {
  doc->SendCommand("erase " + H(lines[1]) + "  ");
  doc->SendCommand("change " + H(lines[4]) + "  p c 3  ");
  const std::uint64_t rev = d().revision();
  doc->SendCommand("undo 2 ");
  std::vector<std::uint64_t> changed;
  ASSERT_TRUE(d().changesSince(rev, changed));
  for (std::uint64_t h : {lines[1], lines[4]})
    EXPECT_NE(std::find(changed.begin(), changed.end(), h), changed.end()) << handleText(h);
  EXPECT_EQ(at(4).color(), kColorByLayer);
}

// What the drawing window follows sees the records an erase takes out, and
// those the U of OOPS takes out again, gone, and the list they went from
// changed (its owner noted).
TEST_F(Undo, ErasedRecordsAndTheirListAreNotedAsChanges) {
  const std::uint64_t owner = d().modelSpace().ownerHandle();
  ASSERT_NE(owner, 0u);
  const std::vector<std::uint64_t> gone{lines[0], lines[3], poly};
  auto expectGone = [&](const std::string &command) {
    SCOPED_TRACE(command);
    const std::uint64_t rev = d().revision();
    doc->SendCommand(command);
    std::vector<std::uint64_t> log;
    ASSERT_TRUE(d().changesSince(rev, log));
    for (std::uint64_t h : gone)
      EXPECT_NE(std::find(log.begin(), log.end(), h | Drawing::kRemoved), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), owner), log.end());
  };
  expectGone("erase " + H(lines[0]) + " " + H(lines[3]) + " " + H(poly) + "  ");
  doc->SendCommand("oops ");
  ASSERT_NE(byHandle(lines[3]), nullptr);
  expectGone("undo 1 ");
  EXPECT_EQ(byHandle(lines[3]), nullptr);
}

// OOPS brings back what ERASE took, with its handle and at its place;
// undo takes OOPS back, then the erase.
TEST_F(Undo, OopsAndUndo) {
  doc->SendCommand("erase " + H(lines[1]) + "  ");
  ASSERT_EQ(byHandle(lines[1]), nullptr);
  doc->SendCommand("oops ");
  ASSERT_NE(byHandle(lines[1]), nullptr);
  EXPECT_EQ(d().modelSpace().indexOf(*byHandle(lines[1])), 1);
  doc->SendCommand("undo 1 ");
  EXPECT_EQ(byHandle(lines[1]), nullptr);
  doc->SendCommand("undo 1 ");
  ASSERT_NE(byHandle(lines[1]), nullptr);
  EXPECT_EQ(d().modelSpace().indexOf(*byHandle(lines[1])), 1);
  doc->SendCommand("undo 1 ");
  EXPECT_EQ(interp.transcript.back(), "没有可放弃的操作。");
}

// Commands and the automation's calls between them are separate steps, in
// order: each call a step of its own, as in CAD.
TEST_F(Undo, AutomationCallsBetweenCommandsAreAStepEach) {
  doc->SendCommand("rectang 0,0 1,1 ");
  const size_t n = d().modelSpace().size();
  EntityRef(doc, lines[2]).Delete();
  EntityRef(doc, lines[3]).SetColor(2);
  doc->GetModelSpace().AddCircle({0, 0, 0}, 1);
  doc->SendCommand("undo 1 ");
  EXPECT_EQ(d().modelSpace().size(), n - 1);
  EXPECT_EQ(byHandle(lines[3])->color(), 2);
  doc->SendCommand("undo 1 ");
  EXPECT_EQ(byHandle(lines[3])->color(), kColorByLayer);
  EXPECT_EQ(byHandle(lines[2]), nullptr);
  doc->SendCommand("undo 1 ");
  ASSERT_NE(byHandle(lines[2]), nullptr);
  EXPECT_EQ(d().modelSpace().size(), n);
  EXPECT_EQ(d().group("G1")->entities(), (std::vector<std::uint64_t>{lines[2], lines[3]}));
  doc->SendCommand("undo 1 ");
  EXPECT_EQ(d().modelSpace().size(), n - 1);
}

// A step opened around commands and automation changes (a program command
// run by the command registry) is one step: the commands' own steps nest.
TEST_F(Undo, NestedStepsAreOneStep) {
  const size_t n = d().modelSpace().size();
  journal().beginStep();
  doc->SendCommand("rectang 0,0 1,1 ");
  EntityRef(doc, lines[3]).SetColor(2);
  doc->SendCommand("rectang 2,2 3,3 ");
  journal().endStep();
  EXPECT_EQ(journal().nesting(), 0);
  EXPECT_EQ(d().modelSpace().size(), n + 2);
  doc->SendCommand("undo 1 ");
  EXPECT_EQ(d().modelSpace().size(), n);
  EXPECT_EQ(byHandle(lines[3])->color(), kColorByLayer);
}

// Taking back the tail of the open step: what follows the mark goes, what
// came before stays, and a record changed again later is saved anew.
TEST_F(Undo, RollbackToAMark) {
  const std::string before = TextOf(d());
  journal().beginStep();
  EntityRef(doc, lines[1]).SetColor(3);
  const size_t mark = journal().rollbackPoint();
  EntityRef(doc, lines[2]).SetColor(4);
  EntityRef(doc, lines[2]).SetXData({{1001, std::string("SOUTH")}, {1000, std::string("x")}});
  doc->GetModelSpace().AddCircle({0, 0, 0}, 1);
  EntityRef(doc, lines[4]).Delete();
  ASSERT_TRUE(journal().rollback(mark));
  EXPECT_EQ(byHandle(lines[1])->color(), 3);
  EXPECT_EQ(byHandle(lines[2])->color(), kColorByLayer);
  ASSERT_NE(byHandle(lines[4]), nullptr);
  EntityRef(doc, lines[2]).SetColor(5);
  journal().endStep();
  journal().undo(1);
  EXPECT_EQ(TextOf(d()), before);
}

// Blocks, table entries and objects made or removed in a step.
TEST_F(Undo, BlocksEntriesAndObjects) {
  const std::string before = TextOf(d());
  UndoJournal &j = journal();
  j.beginStep();
  Block &b = d().addBlock("JZD", {1, 2, 0});
  d().add("CIRCLE", &b.entities);
  d().addLayer("新层");
  d().namedDictionary("VARNOTH");
  j.endStep();
  j.beginStep();
  d().eraseBlock("JZD");
  d().eraseTableEntry("LAYER", "新层");
  d().erase(*byHandle(lines[2]));
  j.endStep();
  ASSERT_EQ(d().block("JZD"), nullptr);
  ASSERT_EQ(j.undo(1), 1u);
  ASSERT_NE(d().block("JZD"), nullptr);
  EXPECT_EQ(d().block("JZD")->entities.size(), 1u);
  EXPECT_NE(d().layer("新层"), nullptr);
  EXPECT_NE(byHandle(lines[2]), nullptr);
  ASSERT_EQ(j.undo(1), 1u);
  EXPECT_EQ(TextOf(d()), before);
  EXPECT_EQ(d().block("JZD"), nullptr);
  EXPECT_EQ(d().tableEntry("BLOCK_RECORD", "JZD"), nullptr);
}

// The history keeps its byte cap: old steps go first, and a step larger
// than the cap alone cannot be undone (nor anything before it).
TEST_F(Undo, HistoryKeepsItsByteCap) {
  UndoJournal &j = journal();
  j.setLimits(16, 20000);
  for (int i = 0; i < 40; ++i)
    doc->SendCommand("change all  p c " + std::to_string(i % 7 + 1) + "  ");
  EXPECT_LE(j.bytes(), 20000u);
  EXPECT_GT(j.size(), 0u);
  EXPECT_LT(j.size(), 16u);
  // One step of 3 000 lines is more than the cap.
  j.beginStep();
  for (int i = 0; i < 3000; ++i) d().add<Line>("LINE").setEnd({1.0 * i, 0, 0});
  j.endStep();
  EXPECT_EQ(j.size(), 0u);
  EXPECT_EQ(j.bytes(), 0u);
  const size_t n = d().modelSpace().size();
  doc->SendCommand("undo 1 ");
  EXPECT_EQ(interp.transcript.back(), "没有可放弃的操作。");
  EXPECT_EQ(d().modelSpace().size(), n);
  // Later steps are recorded again.
  doc->SendCommand("erase " + H(lines[0]) + "  ");
  doc->SendCommand("undo 1 ");
  EXPECT_NE(byHandle(lines[0]), nullptr);
}

// Entities added one after another through the automation interface, as a
// command plots a point file, cost the step a few bytes each (their handles),
// however they are changed after; "undo 1" takes back exactly that step, and
// a rollback point within the additions takes back those after it alone.
TEST_F(Undo, AddedEntitiesCostTheirHandlesAndGoAsOneStep) {
  doc->GetLayers().Add("ZDH");
  doc->SendCommand("rectang 0,0 1,1 ");
  // Most of them kept as text while the step goes on, as in a larger plot.
  d().setHeldChanges(1024);
  const std::string before = TextOf(d());
  const size_t n = d().modelSpace().size();
  ModelSpace ms = doc->GetModelSpace();
  auto plot = [&](int count) {
    for (int i = 0; i < count; ++i) {
      for (auto made : {ms.AddPoint({1.0 * i, 2.0, 0}), ms.AddText("F", {1.0 * i, 2.0, 0}, 0.3)}) {
        made.value.SetLayer("ZDH");
        made.value.SetColor(7);
      }
    }
  };
  journal().beginStep();
  plot(10000);
  const size_t mark = journal().rollbackPoint();
  plot(500);
  ASSERT_TRUE(journal().rollback(mark));
  EXPECT_EQ(d().modelSpace().size(), n + 20000);
  plot(10000);
  journal().endStep();
  EXPECT_EQ(d().modelSpace().size(), n + 40000);
  EXPECT_LT(journal().lastStepBytes(), 40000u * 24);
  doc->SendCommand("undo 1 ");
  EXPECT_EQ(TextOf(d()), before);
  // The step before it is still there.
  doc->SendCommand("undo 1 ");
  EXPECT_EQ(d().modelSpace().size(), n - 1);
}

// A step keeps of each changed record only the groups that differ, however
// the groups changed; undoing it gives every record back exactly.
TEST_F(Undo, ChangedGroupsAloneAreKeptAndGiveBackTheRecord) {
  struct Case {
    const char *what;
    std::function<void(Undo &)> change;
  } cases[] = {
      {"colour before, extended data at the end",
       [](Undo &t) {
         t.at(2).setColor(3);
         t.at(2).setXData("SOUTH", {{1000, "300000"}, {1040, "12.5"}, {1000, "新"}});
       }},
      {"groups dropped in the middle, a value changed after them",
       [](Undo &t) {
         t.at(2).erase(11);
         t.at(2).setLayer("L2");
         t.at(2).setXData("SOUTH", {{1000, "9"}, {1040, "12.5"}});
       }},
      {"several values changed in place",
       [](Undo &t) {
         as<Line>(&t.at(1))->setStart({7, 8, 9});
         as<Line>(&t.at(1))->setEnd({1, 2, 3});
       }},
      {"more and fewer vertices",
       [](Undo &t) {
         as<LwPolyline>(t.byHandle(t.lwpoly))
             ->setVertices({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {3, 3}});
         as<LwPolyline>(t.byHandle(t.lwpoly))->setVertices({{5, 5}});
       }},
      {"sub-entities changed and the polyline's own groups",
       [](Undo &t) {
         as<Polyline>(t.byHandle(t.poly))->setVertices({{{1, 1, 0}}, {{2, 2, 0}}, {{3, 1, 0}}});
         t.byHandle(t.poly)->setColor(5);
       }},
      {"sub-entities kept, the polyline's colour changed",
       [](Undo &t) { t.byHandle(t.poly)->setColor(5); }},
      {"groups taken for writing and left as they were",
       [](Undo &t) {
         t.at(3).pairs();
         t.at(4).setColor(2);
       }},
  };
  UndoJournal &j = journal();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = TextOf(d());
    j.beginStep("T");
    c.change(*this);
    j.endStep();
    ASSERT_NE(TextOf(d()), before);
    EXPECT_LT(j.lastStepBytes(), 4000u);
    ASSERT_EQ(j.undo(1), 1u);
    EXPECT_EQ(TextOf(d()), before);
  }
}

// A command that changes every record of a large drawing, some twice, keeps
// a step far below the drawing's size: records are cut down to their
// changes while the step runs, and a record changed again saves its state
// anew. Taking back part of the step (records changed on both sides of the
// mark go back to their state at the mark) and undoing the whole give back
// the drawing exactly.
TEST_F(Undo, LargeStepsAreCutDownWhileTheyRun) {
  Pairs big;
  for (int k = 0; k < 60; ++k) big.push_back({1000, "parcel item " + std::to_string(k)});
  std::vector<std::uint64_t> parcels;
  for (int i = 0; i < 400; ++i) {
    auto &l = d().add<Line>("LINE");
    l.setXData("SOUTH", big);
    parcels.push_back(l.handle());
  }
  UndoJournal &j = journal();
  j.endStep();
  const size_t steps = j.size();
  j.setLimits(16, 512 << 10);
  size_t whole = 0;
  for (std::uint64_t h : parcels) whole += UndoJournal::recordBytes(*byHandle(h));
  ASSERT_GT(whole, size_t{512} << 10);
  const std::string before = TextOf(d());
  j.beginStep("CHECK");
  for (std::uint64_t h : parcels) byHandle(h)->setColor(1);
  const std::string marked = TextOf(d());
  const size_t mark = j.rollbackPoint();
  for (std::uint64_t h : parcels) {
    Pairs x = big;
    x[59].value = "checked";
    byHandle(h)->setXData("SOUTH", x);
  }
  ASSERT_TRUE(j.rollback(mark));
  EXPECT_TRUE(TextOf(d()) == marked);
  for (std::uint64_t h : parcels) byHandle(h)->setLayer("CHECKED");
  j.endStep();
  ASSERT_EQ(j.size(), steps + 1);
  EXPECT_LT(j.lastStepBytes(), whole / 2);
  ASSERT_EQ(j.undo(1), 1u);
  EXPECT_TRUE(TextOf(d()) == before);
}

// Replacing the drawing (load) empties the history; a journal that does
// not record keeps nothing.
TEST(UndoJournalAlone, OffUntilTurnedOn) {
  Drawing d;
  d.add("LINE");
  d.journal().endStep();
  EXPECT_EQ(d.journal().size(), 0u);
  EXPECT_EQ(d.journal().undo(1), 0u);
  EXPECT_EQ(d.modelSpace().size(), 1u);
  d.journal().setRecording(true);
  d.journal().beginStep();
  d.add("LINE");
  d.journal().endStep();
  EXPECT_EQ(d.journal().size(), 1u);
  EXPECT_EQ(d.journal().undo(5), 1u);
  EXPECT_EQ(d.modelSpace().size(), 1u);
}

// The records of a drawing read from its file, each changed as the file gave
// it (one step keeps their texts as read): taken back to a rollback point
// within the step, changed again (references given an attribute) and undone,
// every record is written as read, byte for byte; so are those with
// sub-entities.
TEST(UndoJournalAlone, RecordsChangedAsReadComeBackAsRead) {
  int given = 0;
  for (const char *name :
       {"cad/every_kind.dxf", "cad/parcels_gbk_r2000.dxf", "cad/references/erase_r2013.dxf"}) {
    SCOPED_TRACE(name);
    auto d = Drawing::read(varnoth::test::fixture(name));
    const std::string plain = TextOf(*d);
    std::vector<Entity *> all;
    for (const auto &e : d->modelSpace()) all.push_back(e.get());
    ASSERT_GE(all.size(), 5u);
    UndoJournal &j = d->journal();
    j.setRecording(true);
    j.beginStep("ROTATE");
    const size_t mark = j.rollbackPoint();
    for (Entity *e : all) rotateEntity(*e, {10, 20, 0}, 0.5);
    ASSERT_NE(TextOf(*d), plain);
    ASSERT_TRUE(j.rollback(mark));
    EXPECT_TRUE(TextOf(*d) == plain);
    for (Entity *e : all) moveEntity(*e, {0, 0, 0}, {5, -5, 0});
    const std::string moved = TextOf(*d);
    for (Entity *e : all) moveEntity(*e, {0, 0, 0}, {-5, 5, 0});
    for (Entity *e : all)
      if (auto *ref = as<Insert>(e); ref && std::as_const(*ref).children().empty()) {
        ref->addAttrib("TAG", "1");
        ++given;
      }
    j.endStep();
    EXPECT_NE(TextOf(*d), moved);
    ASSERT_EQ(j.undo(1), 1u);
    EXPECT_TRUE(TextOf(*d) == plain);
  }
  EXPECT_GT(given, 0);
}

// MOVE and ROTATE (with a rise) of every entity of a drawing read and not looked at, in one
// step: of each kind in the world's plane and in a tilted one, of a light polyline with bulges,
// widths and an elevation, a 2-D polyline, a fill, a reference with and without attributes, an
// aligned text in GBK and a multi-line text, the saved file is that of the same drawing moved
// after every group was read, and U gives the file back as read. The kinds moved as their text
// hold no groups afterwards.
TEST(UndoJournalAlone, EntitiesMovedAsTheirTextSaveAsThoseMovedAsGroups) {
  Drawing made;
  made.addLayer("宗地");
  made.addBlock("gc200");
  made.add<Circle>("CIRCLE", &made.block("gc200")->entities).setRadius(0.5);
  for (const bool tilted : {false, true}) {
    auto &l = made.add<Line>("LINE");
    l.setStart({1, 2, 0});
    l.setEnd({7.5, 3.25, 1});
    auto &p = made.add<LwPolyline>("LWPOLYLINE");
    p.setLayer("宗地");
    p.setVertices({{0, 0, 0.5, 0.25, 0}, {5, 0, 0, 0, 0.5}, {5, 5, 0, 0, -1}});
    p.setElevation(3);
    auto &a = made.add<Arc>("ARC");
    a.setCenter({3, 4, 0});
    a.setRadius(2);
    a.setStartAngle(0.5);
    a.setEndAngle(2);
    auto &c = made.add<Circle>("CIRCLE");
    c.setCenter({-3, 4, 2});
    c.setRadius(1.5);
    made.add<PointEntity>("POINT").setPosition({9, 9, 0});
    auto &t = made.add<Text>("TEXT");
    t.setText("站3 平潭");
    t.setPosition({1.5, 2.25, 0});
    t.setAlignment(TextAlignment::MiddleCenter);
    t.setAlignmentPoint({4, 5, 0});
    t.setRotation(0.3);
    auto &r = made.add<Insert>("INSERT");
    r.setBlockName("gc200");
    r.setPosition({3.5, 4.75, 35.125});
    r.setRotation(1);
    auto &ra = made.add<Insert>("INSERT");
    ra.setBlockName("gc200");
    ra.setPosition({8, 1, 0});
    ra.addAttrib("路", "2530");
    if (tilted)
      for (Entity *e : std::initializer_list<Entity *>{&l, &p, &a, &c, &t, &r, &ra}) {
        e->setReal(210, 0);
        e->setReal(220, 0.6);
        e->setReal(230, 0.8);
      }
  }
  std::vector<std::string> texts{writeDxf(made)};
  for (const char *name : {"cad/every_kind.dxf", "cad/parcels_gbk_r2000.dxf"})
    texts.push_back(writeDxf(*Drawing::read(varnoth::test::fixture(name))));
  int asText = 0;
  for (const std::string &text : texts) {
    auto d = Drawing::readFromMemory(text, "moved.dxf");
    auto held = Drawing::readFromMemory(text, "held.dxf");
    held->readAllGroups();
    ASSERT_TRUE(writeDxf(*d) == text);
    UndoJournal &j = d->journal();
    j.setRecording(true);
    j.beginStep("MOVE");
    for (Drawing *x : {d.get(), held.get()})
      for (const auto &e : x->modelSpace()) {
        moveEntity(*e, {0, 0, 0}, {500000, 3000000, 1.5});
        rotateEntity(*e, {500010, 3000020, 0}, 0.5);
      }
    j.endStep();
    for (const auto &e : d->modelSpace()) asText += e->groupsUnread() ? 1 : 0;
    EXPECT_TRUE(writeDxf(*d) == writeDxf(*held));
    ASSERT_EQ(j.undo(1), 1u);
    EXPECT_TRUE(writeDxf(*d) == text);
  }
  EXPECT_GE(asText, 20);
}

// MOVE of many thousands of entities kept as their text (runs of held texts
// longer than one block), taken back to a rollback point within the step,
// then ROTATE and MOVE of each again and U: the file comes back byte for
// byte. With handles given in sequence and far apart (the step marks those
// it saved otherwise).
TEST(UndoJournalAlone, LongRunsOfTextsHeldAreTakenBackAndUndoneExactly) {
  for (const std::uint64_t stride : {std::uint64_t{0}, std::uint64_t{1} << 20}) {
    SCOPED_TRACE(stride);
    Drawing made;
    for (int i = 0; i < 10000; ++i) {
      if (stride) made.seedPast(made.handleSeed() + stride);
      auto &l = made.add<Line>("LINE");
      l.setStart({i * 1.5, 0, 0});
      l.setEnd({i * 1.5, 5.25, 0});
    }
    const std::string text = writeDxf(made);
    auto d = Drawing::readFromMemory(text, "many.dxf");
    UndoJournal &j = d->journal();
    j.setRecording(true);
    j.beginStep("MOVE");
    const size_t mark = j.rollbackPoint();
    for (const auto &e : d->modelSpace()) moveEntity(*e, {0, 0, 0}, {5, 5, 0});
    ASSERT_TRUE(j.rollback(mark));
    EXPECT_TRUE(writeDxf(*d) == text);
    for (const auto &e : d->modelSpace()) {
      rotateEntity(*e, {3, 4, 0}, 0.5);
      moveEntity(*e, {0, 0, 0}, {500000, 3000000, 0});
    }
    j.endStep();
    EXPECT_FALSE(writeDxf(*d) == text);
    ASSERT_EQ(j.undo(1), 1u);
    EXPECT_TRUE(writeDxf(*d) == text);
  }
}

}  // namespace
}  // namespace varnoth::cad
