// Entities on locked layers at the command line: the commands that change
// what they are given leave them out, the selection saying how many were on
// a locked layer, and a single pick of one is refused with a word; the
// commands that only read (LIST, ZOOM's objects, TRIM's cutting edges,
// OFFSET's source) still take them. The toolbox's own calls are untouched.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cad/automation/host.h"
#include "cad/commands/command_line.h"
#include "cad/geometry/entity_geometry.h"
#include "common/numfmt.h"
#include "host_fixture.h"

namespace varnoth::cad {
namespace {

// The figure each case starts from: `free` from (0,0) to (10,0) on a layer
// that is not locked, `locked` from (0,5) to (10,5) and the upright line
// `cutter` from (5,-1) to (5,6), both on a locked layer; in that order.
struct Figure {
  std::uint64_t free = 0, locked = 0, cutter = 0;
  std::string F, K;  // (handent) texts of `free` and `locked`
};

class LockedLayers : public HostFixture {
 public:
  Figure Draw(const std::string &freeLayer, const std::string &lockedLayer) {
    doc->GetLayers().Add(freeLayer);
    doc->GetLayers().Add(lockedLayer);
    LwPolyline &f = Lw({{0, 0}, {10, 0}});
    f.setLayer(freeLayer);
    LwPolyline &k = Lw({{0, 5}, {10, 5}});
    k.setLayer(lockedLayer);
    Line &c = Ln(5, -1, 5, 6);
    c.setLayer(lockedLayer);
    d().layer(lockedLayer)->setLocked(true);
    return {f.handle(), k.handle(), c.handle(), H(f), H(k)};
  }
  bool Said(const std::string &text) const {
    return std::find(interp.transcript.begin(), interp.transcript.end(), text) !=
           interp.transcript.end();
  }
  Entity *Get(std::uint64_t h) { return dynamic_cast<Entity *>(d().handleToObject(h)); }
  // The entity's box as "x0 y0 x1 y1", to 1e-9 ("" when it is gone).
  std::string Box(std::uint64_t h) {
    const Entity *e = Get(h);
    const auto b = e ? boundingBox(*e) : std::nullopt;
    if (!b) return "";
    std::string out;
    for (double v : {b->min.x, b->min.y, b->max.x, b->max.y})
      out += (out.empty() ? "" : " ") + PlainNumber(std::round(v * 1e9) / 1e9 + 0.0);
    return out;
  }
  // Whether some entity of model space has the box.
  bool Has(const std::string &box) {
    return std::any_of(d().modelSpace().begin(), d().modelSpace().end(),
                       [&](const auto &e) { return Box(e->handle()) == box; });
  }
  // The locked entities are as drawn.
  void LockedKept(const Figure &f) {
    EXPECT_EQ(Box(f.locked), "0 5 10 5");
    EXPECT_EQ(Box(f.cutter), "5 -1 5 6");
    const auto *k = as<LwPolyline>(Get(f.locked));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->color(), 256);
    EXPECT_FALSE(k->closed());
  }
};

// Each editing command on the figure: the free entity changed as the
// command changes it, the locked ones as drawn, and the word said.
TEST_F(LockedLayers, EditingCommandsLeaveOutEntitiesOnLockedLayers) {
  using Check = std::function<void(LockedLayers &, const Figure &)>;
  struct Case {
    const char *name;
    std::string freeLayer, lockedLayer;
    std::function<std::string(const Figure &)> send;
    std::function<std::deque<InputAnswer>(const Figure &)> picks;  // answered after the string
    std::vector<std::string> said;
    Check check;
  };
  const std::vector<std::string> twoOfThree = {"找到 3 个", "2 个在锁定的图层上。"};
  const std::vector<std::string> refused = {"对象位于锁定的图层上。"};
  const Case cases[] = {
      {"MOVE ALL", "0", "LK", [](const Figure &) { return "_move\rall\r\r0,0\r0,100\r"; }, nullptr,
       twoOfThree,
       [](LockedLayers &t, const Figure &f) { EXPECT_EQ(t.Box(f.free), "0 100 10 100"); }},
      {"MOVE ALL on GBK layers", "路", "站3",
       [](const Figure &) { return "_move\rall\r\r0,0\r0,100\r"; }, nullptr, twoOfThree,
       [](LockedLayers &t, const Figure &f) {
         EXPECT_EQ(t.Box(f.free), "0 100 10 100");
         EXPECT_EQ(t.Get(f.locked)->layer(), "站3");
       }},
      {"COPY ALL", "0", "LK", [](const Figure &) { return "_copy\rall\r\r0,0\r0,100\r\r"; },
       nullptr, twoOfThree,
       [](LockedLayers &t, const Figure &f) {
         EXPECT_EQ(t.Count(), 4u);
         EXPECT_EQ(t.Box(t.Last().handle()), "0 100 10 100");
         EXPECT_EQ(t.Box(f.free), "0 0 10 0");
       }},
      {"ROTATE ALL", "0", "LK", [](const Figure &) { return "_rotate\rall\r\r0,0\r90\r"; }, nullptr,
       twoOfThree, [](LockedLayers &t, const Figure &f) { EXPECT_EQ(t.Box(f.free), "0 0 0 10"); }},
      {"ERASE ALL", "0", "LK", [](const Figure &) { return "_erase\rall\r\r"; }, nullptr,
       twoOfThree,
       [](LockedLayers &t, const Figure &f) {
         EXPECT_EQ(t.Get(f.free), nullptr);
         EXPECT_EQ(t.Count(), 2u);
       }},
      {"EXPLODE ALL", "0", "LK", [](const Figure &) { return "_explode\rall\r\r"; }, nullptr,
       twoOfThree,
       [](LockedLayers &t, const Figure &f) {
         EXPECT_EQ(t.Get(f.free), nullptr);
         EXPECT_TRUE(t.Has("0 0 10 0"));
         EXPECT_EQ(t.Count(), 3u);
         EXPECT_FALSE(t.Said("1 个对象无法分解。"));
       }},
      {"CHANGE ALL", "0", "LK", [](const Figure &) { return "_change\rall\r\rp\rc\r1\r\r"; },
       nullptr, twoOfThree,
       [](LockedLayers &t, const Figure &f) {
         ASSERT_NE(t.Get(f.free), nullptr);
         EXPECT_EQ(t.Get(f.free)->color(), 1);
       }},
      {"DRAWORDER ALL", "0", "LK", [](const Figure &) { return "_draworder\rall\r\rf\r"; }, nullptr,
       twoOfThree,
       [](LockedLayers &t, const Figure &f) {
         EXPECT_EQ(t.d().modelSpace().at(0).handle(), f.locked);
         EXPECT_EQ(t.Last().handle(), f.free);
       }},
      {"a pick at 选择对象",
       "0",
       "LK",
       [](const Figure &) { return "_move\r"; },
       [](const Figure &f) {
         return std::deque<InputAnswer>{InputAnswer::SelectionStep({f.locked}),
                                        InputAnswer::SelectionStep({f.free}), InputAnswer::Enter(),
                                        InputAnswer::AtPoint({0, 0, 0}),
                                        InputAnswer::AtPoint({0, 100, 0})};
       },
       {"找到 1 个", "1 个在锁定的图层上。"},
       [](LockedLayers &t, const Figure &f) { EXPECT_EQ(t.Box(f.free), "0 100 10 100"); }},
      {"ERASE by handle",
       "0",
       "LK",
       [](const Figure &f) { return "_erase\r" + f.K + "\r" + f.F + "\r\r"; },
       nullptr,
       {"1 个在锁定的图层上。"},
       [](LockedLayers &t, const Figure &f) { EXPECT_EQ(t.Get(f.free), nullptr); }},
      {"PEDIT", "0", "LK",
       [](const Figure &f) { return "_pedit\r" + f.K + "\r" + f.F + "\rc\r\r"; }, nullptr, refused,
       [](LockedLayers &t, const Figure &f) {
         const auto *p = as<LwPolyline>(t.Get(f.free));
         ASSERT_NE(p, nullptr);
         EXPECT_TRUE(p->closed());
       }},
      {"BREAK", "0", "LK",
       [](const Figure &f) { return "_break\r" + f.K + "\r" + f.F + "\r4,0\r6,0\r"; }, nullptr,
       refused,
       [](LockedLayers &t, const Figure &) {
         EXPECT_EQ(t.Count(), 4u);
         EXPECT_TRUE(t.Has("0 0 4 0"));
         EXPECT_TRUE(t.Has("6 0 10 0"));
       }},
      {"TRIM picks", "0", "LK", [](const Figure &) { return "_trim\r\r"; },
       [](const Figure &f) {
         return std::deque<InputAnswer>{InputAnswer::Pick(f.locked, Point3{8, 5, 0}),
                                        InputAnswer::Pick(f.free, Point3{8, 0, 0}),
                                        InputAnswer::Enter()};
       },
       refused,
       // The locked upright line cuts: it is only read.
       [](LockedLayers &t, const Figure &) {
         EXPECT_TRUE(t.Has("0 0 5 0"));
         EXPECT_EQ(t.Count(), 3u);
       }},
      {"TRIM fence",
       "0",
       "LK",
       [](const Figure &) { return "_trim\r\rf\r8,-1\r8,6\r\r\r"; },
       nullptr,
       {},
       [](LockedLayers &t, const Figure &) {
         EXPECT_TRUE(t.Has("0 0 5 0"));
         EXPECT_EQ(t.Count(), 3u);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    doc = app.GetDocuments().Add().value;
    interp.transcript.clear();
    const Figure f = Draw(c.freeLayer, c.lockedLayer);
    if (c.picks) input.answers = c.picks(f);
    doc->SendCommand(c.send(f));
    EXPECT_TRUE(input.answers.empty());
    for (const std::string &line : c.said) EXPECT_TRUE(Said(line)) << line;
    c.check(*this, f);
    LockedKept(f);
    input.answers.clear();
  }
}

// The commands that only read see the entities on locked layers, and say
// nothing of locks: LIST lists them, ZOOM's objects show them, OFFSET makes
// a copy of one.
TEST_F(LockedLayers, ReadingCommandsStillSeeThem) {
  const Figure f = Draw("路", "站3");
  doc->SendCommand("_list\rall\r\r");
  EXPECT_TRUE(Said("LWPOLYLINE    图层: \"站3\""));
  EXPECT_TRUE(Said("找到 3 个"));
  doc->SendCommand("_zoom\ro\r" + f.K + "\r\r");
  EXPECT_FALSE(Said("1 个在锁定的图层上。"));
  EXPECT_NEAR((doc->view.min.x + doc->view.max.x) / 2, 5, 1e-9);
  EXPECT_NEAR((doc->view.min.y + doc->view.max.y) / 2, 5, 1e-9);
  doc->SendCommand("_offset\r1\r" + f.K + "\r0,10\r\r");
  EXPECT_EQ(Count(), 4u);
  EXPECT_EQ(Box(Last().handle()), "0 6 10 6");
  EXPECT_FALSE(Said("对象位于锁定的图层上。"));
  LockedKept(f);
}

// The toolbox's calls are its own: an entity on a locked layer moved and
// erased through them is moved and erased, as before.
TEST_F(LockedLayers, TheToolboxsOwnCallsStillChangeThem) {
  const Figure f = Draw("0", "LK");
  EntityRef k = doc->HandleToObject(handleText(f.locked)).value;
  ASSERT_TRUE(k.Move({0, 0, 0}, {0, 1, 0}).ok());
  EXPECT_EQ(Box(f.locked), "0 6 10 6");
  ASSERT_TRUE(k.Delete().ok());
  EXPECT_EQ(Get(f.locked), nullptr);
}

}  // namespace
}  // namespace varnoth::cad
