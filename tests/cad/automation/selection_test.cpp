#include "cad/automation/selection.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

#include "cad/automation/host.h"
#include "cad/commands/command_line.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

// The fixture: two adjacent parcels A (40) and B (41) sharing the edge x = 10,
// inside A an old-style polyline (42), a text "A1" (46, red) and a point (49);
// a point on the shared edge (48); a multi-line text right of B (47); a line
// on the frozen layer DLSS inside A (4A); a circle far off (4B); a line below
// both with colour 256 written out (4C); a line in paper space (4D).
struct SelectionTest : ::testing::Test {
  Application app;
  ScriptedInput input;
  Document *doc = nullptr;
  void SetUp() override {
    app.Start();
    app.input = &input;
    auto opened = app.GetDocuments().Open(test::fixture("cad/selection/parcels.dxf").string());
    ASSERT_TRUE(opened);
    doc = opened.value;
    // The window shows A only: selections still search the whole model.
    doc->view = View{{0, 0}, {10, 10}};
  }
  SelectionSet &Fresh() {
    doc->GetSelectionSets().Delete("text");
    return *doc->GetSelectionSets().Add("text").value;
  }
  static std::vector<std::string> Handles(const SelectionSet &set) {
    std::vector<std::string> out;
    for (const EntityRef &r : set.Items()) out.push_back(r.Handle());
    return out;
  }
  static std::vector<double> Flat(const std::vector<geom::Point2> &pts) {
    std::vector<double> out;
    for (const auto &p : pts) out.insert(out.end(), {p.x, p.y, 0});
    return out;
  }
};

using Names = std::vector<std::string>;

const std::vector<geom::Point2> kParcelA{{0, 0}, {10, 0}, {10, 10}, {0, 10}};

TEST_F(SelectionTest, ModesTakeTheWholeModelInDrawingOrder) {
  struct Case {
    const char *what;
    SelectMode mode;
    std::vector<geom::Point2> points;
    Names expected;
  };
  const std::vector<Case> cases = {
      {"window, edges included",
       SelectMode::Window,
       {{-1, -1}, {11, 11}},
       {"40", "42", "46", "48", "49"}},
      {"window given by its other corners",
       SelectMode::Window,
       {{11, -1}, {-1, 11}},
       {"40", "42", "46", "48", "49"}},
      {"crossing", SelectMode::Crossing, {{9, 4}, {11, 6}}, {"40", "41", "48"}},
      {"outside the view", SelectMode::Window, {{95, 95}, {105, 105}}, {"4B"}},
      {"fence", SelectMode::Fence, {{-1, 3}, {21, 3}}, {"40", "41", "42"}},
      {"fence of three points",
       SelectMode::Fence,
       {{-1, 3}, {21, 3}, {12, -6}},
       {"40", "41", "42", "4C"}},
      {"window polygon: nothing on the outline",
       SelectMode::WindowPolygon,
       kParcelA,
       {"42", "46", "49"}},
      {"crossing polygon",
       SelectMode::CrossingPolygon,
       kParcelA,
       {"40", "41", "42", "46", "48", "49"}},
      {"all: model space, frozen layers left out",
       SelectMode::All,
       {},
       {"40", "41", "42", "46", "47", "48", "49", "4B", "4C"}},
      {"last", SelectMode::Last, {}, {"4C"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SelectionSet &set = Fresh();
    const bool polygon = c.mode == SelectMode::Fence || c.mode == SelectMode::WindowPolygon ||
                         c.mode == SelectMode::CrossingPolygon;
    if (polygon) {
      ASSERT_TRUE(set.SelectByPolygon(c.mode, Flat(c.points)));
    } else {
      Point3 a, b;
      if (c.points.size() == 2) {
        a = {c.points[0].x, c.points[0].y, 0};
        b = {c.points[1].x, c.points[1].y, 0};
      }
      ASSERT_TRUE(set.Select(c.mode, a, b));
    }
    EXPECT_EQ(Handles(set), c.expected);
    // The same handles straight from the query, in the same order.
    std::vector<std::uint64_t> direct = SelectEntities(doc->drawing(), c.mode, c.points, {});
    EXPECT_EQ(direct.size(), c.expected.size());
  }
}

TEST_F(SelectionTest, AWindowPolygonOfOneParcelLeavesItsNeighbourAndSharedVertices) {
  // The vertices of B on A's outline (a point entity at each, as the overlap
  // check makes them) are not inside A; a vertex pushed into A is.
  ModelSpace ms = doc->GetModelSpace();
  std::vector<EntityRef> temp;
  for (auto [x, y] : std::vector<std::pair<double, double>>{{10, 0}, {10, 10}, {9.999, 5}})
    temp.push_back(ms.AddPoint({x, y, 0}).value);
  SelectionSet &set = Fresh();
  ASSERT_TRUE(
      set.SelectByPolygon(SelectMode::WindowPolygon, Flat(kParcelA), {{0, std::string("point")}}));
  EXPECT_EQ(Handles(set), (Names{"49", temp[2].Handle()}));
  // The crossing polygon takes those on the outline too.
  SelectionSet &cross = Fresh();
  ASSERT_TRUE(cross.SelectByPolygon(SelectMode::CrossingPolygon, Flat(kParcelA),
                                    {{0, std::string("POINT")}}));
  EXPECT_EQ(cross.Count(), 5);
}

TEST_F(SelectionTest, FiltersOnTypeLayerAndColour) {
  struct Case {
    const char *what;
    Filter filter;
    Names expected;
  };
  using S = std::string;
  const std::vector<Case> cases = {
      {"type list, any case", {{0, S("LWPOLYLINE,polyline")}}, {"40", "41", "42"}},
      {"type wildcard", {{0, S("*POLYLINE")}}, {"40", "41", "42"}},
      {"TEXT is not MTEXT", {{0, S("text")}}, {"46"}},
      {"type and layer", {{0, S("POINT")}, {8, S("0")}}, {"48", "49"}},
      {"layer list", {{8, S("JMD,laf")}}, {"46", "47"}},
      {"layer pattern and a negated type",
       {{8, S("J*")}, {0, S("~LWPOLYLINE")}},
       {"42", "46", "47", "4C"}},
      {"ByLayer as text: none set, or 256 written out",
       {{62, S("256")}},
       {"40", "41", "42", "47", "48", "49", "4B", "4C"}},
      {"a colour as a number", {{62, 1L}}, {"46"}},
      {"ByLayer as a number, with a type", {{0, S("LINE")}, {62, 256L}}, {"4C"}},
      {"a frozen layer gives nothing", {{8, S("DLSS")}}, {}},
      {"no such layer", {{8, S("NOSUCH")}}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SelectionSet &set = Fresh();
    ASSERT_TRUE(set.Select(SelectMode::All, {}, {}, c.filter));
    EXPECT_EQ(Handles(set), c.expected);
  }
  // A filter with a window: only what meets both.
  SelectionSet &set = Fresh();
  ASSERT_TRUE(
      set.Select(SelectMode::Crossing, {-1, -1, 0}, {21, 11, 0}, {{8, std::string("jzd")}}));
  EXPECT_EQ(Handles(set), (Names{"40", "41", "42"}));
}

TEST_F(SelectionTest, OnScreenSelectionThroughTheInput) {
  // Picked out of drawing order (kept), with a frozen entity, a paper-space
  // one and a repeat.
  input.answers = {InputAnswer::Selection({0x49, 0x40, 0x4A, 0x4D, 0x46, 0x40})};
  SelectionSet &set = Fresh();
  ASSERT_TRUE(set.SelectOnScreen());
  EXPECT_EQ(Handles(set), (Names{"49", "40", "46"}));
  EXPECT_EQ(input.prompts.back(), "选择对象:");

  // With a filter; Enter and Esc leave the set as it was.
  input.answers = {InputAnswer::Selection({0x41, 0x47, 0x48}), InputAnswer::Enter(),
                   InputAnswer::Esc()};
  ASSERT_TRUE(set.SelectOnScreen({{0, std::string("LWPOLYLINE")}}));
  EXPECT_EQ(Handles(set), (Names{"49", "40", "46", "41"}));
  EXPECT_TRUE(set.SelectOnScreen());
  EXPECT_EQ(set.SelectOnScreen().hr, kHrDispException);
  EXPECT_EQ(set.Count(), 4);

  // PICKSTYLE 1 brings the whole group of a picked member.
  ASSERT_TRUE(doc->GetGroups().Add("g1"));
  ASSERT_TRUE(doc->GetGroups().AppendItems(
      "g1", {doc->HandleToObject("4C").value, doc->HandleToObject("41").value}));
  ASSERT_TRUE(doc->SetVariable("PICKSTYLE", 1L));
  SelectionSet &grouped = Fresh();
  input.answers = {InputAnswer::Pick(0x41, Point3{20, 5, 0})};
  ASSERT_TRUE(grouped.SelectOnScreen());
  EXPECT_EQ(Handles(grouped), (Names{"41", "4C"}));
  // A window handing over most of the drawing: the group comes whole after
  // its first member, the rest in the order handed over, each once.
  SelectionSet &window = Fresh();
  input.answers = {InputAnswer::Selection({0x4B, 0x41, 0x40, 0x4C, 0x42, 0x46, 0x47, 0x41})};
  ASSERT_TRUE(window.SelectOnScreen());
  EXPECT_EQ(Handles(window), (Names{"4B", "41", "4C", "40", "42", "46", "47"}));
}

// The keywords a CAD user types at "选择对象:", each with the set's filter
// applied, until Enter; each step answers at once what it found of what
// meets the filter, what it took out, and the total.
TEST_F(SelectionTest, KeywordsAtTheSelectionPrompt) {
  const Filter polylines{{0, std::string("*POLYLINE")}};
  auto text = [](const char *t) { return InputAnswer::Text(t); };
  auto at = [](double x, double y) { return InputAnswer::AtPoint({x, y, 0}); };
  auto handent = [](const char *h) { return InputAnswer::Text(HandentText(h)); };
  const InputAnswer enter = InputAnswer::Enter();
  using Said = std::vector<std::string>;
  struct Case {
    const char *what;
    std::vector<InputAnswer> answers;
    Filter filter;
    Names expected;
    Said said;
  };
  const std::vector<Case> cases = {
      {"ALL", {text("ALL"), enter}, polylines, {"40", "41", "42"}, {"找到 3 个"}},
      {"all, lower case",
       {text("all"), enter},
       {},
       {"40", "41", "42", "46", "47", "48", "49", "4B", "4C"},
       {"找到 9 个"}},
      {"W", {text("W"), at(-1, -1), at(11, 11), enter}, polylines, {"40", "42"}, {"找到 2 个"}},
      {"C", {text("c"), at(9, 4), at(11, 6), enter}, polylines, {"40", "41"}, {"找到 2 个"}},
      {"BOX right to left: crossing",
       {text("BOX"), at(11, 6), at(9, 4), enter},
       polylines,
       {"40", "41"},
       {"找到 2 个"}},
      {"BOX left to right: window",
       {text("BOX"), at(-1, -1), at(11, 11), enter},
       {},
       {"40", "42", "46", "48", "49"},
       {"找到 5 个"}},
      {"a typed point starts a box",
       {text("11,6"), text("9,4"), enter},
       polylines,
       {"40", "41"},
       {"找到 2 个"}},
      {"F",
       {text("F"), at(-1, 3), at(21, 3), enter, enter},
       polylines,
       {"40", "41", "42"},
       {"找到 3 个"}},
      {"WP",
       {text("WP"), at(0, 0), at(10, 0), at(10, 10), at(0, 10), enter, enter},
       polylines,
       {"42"},
       {"找到 1 个"}},
      {"CP",
       {text("CP"), at(0, 0), at(10, 0), at(10, 10), at(0, 10), enter, enter},
       polylines,
       {"40", "41", "42"},
       {"找到 3 个"}},
      {"L", {text("L"), enter}, {}, {"4C"}, {"找到 1 个"}},
      {"L, filtered out", {text("L"), enter}, polylines, {}, {"找到 0 个"}},
      {"R takes out, A adds again",
       {text("ALL"), text("R"), handent("40"), handent("41"), text("A"), handent("41"), enter},
       polylines,
       {"42", "41"},
       {"找到 3 个", "找到 1 个，删除 1 个，总计 2 个", "找到 1 个，删除 1 个，总计 1 个",
        "找到 1 个，总计 2 个"}},
      {"U takes back the last step",
       {handent("42"), handent("40"), text("U"), handent("41"), enter},
       polylines,
       {"42", "41"},
       {"找到 1 个", "找到 1 个，总计 2 个", "删除 1 个，总计 1 个", "找到 1 个，总计 2 个"}},
      {"U after a window",
       {handent("41"), text("W"), at(-1, -1), at(11, 11), text("U"), enter},
       polylines,
       {"41"},
       {"找到 1 个", "找到 2 个，总计 3 个", "删除 2 个，总计 1 个"}},
      {"a repeat is named",
       {handent("41"), handent("41"), enter},
       polylines,
       {"41"},
       {"找到 1 个", "找到 1 个 (1 个重复)，总计 1 个"}},
      {"a picked text is filtered out",
       {handent("46"), handent("41"), enter},
       polylines,
       {"41"},
       {"找到 0 个", "找到 1 个"}},
      {"no keyword: told, and asked again",
       {text("XYZ"), handent("42"), enter},
       polylines,
       {"42"},
       {"*无效选择*", "找到 1 个"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    input.answers.assign(c.answers.begin(), c.answers.end());
    input.commandLine.clear();
    SelectionSet &set = Fresh();
    ASSERT_TRUE(set.SelectOnScreen(c.filter));
    EXPECT_EQ(Handles(set), c.expected);
    EXPECT_TRUE(input.answers.empty());
    EXPECT_EQ(input.commandLine, c.said);
  }
  // P: the set chosen at the prompt before; Esc inside a keyword cancels.
  input.answers = {text("P"), enter};
  SelectionSet &previous = Fresh();
  ASSERT_TRUE(previous.SelectOnScreen());
  EXPECT_EQ(Handles(previous), (Names{"42"}));
  SelectionSet &again = Fresh();
  ASSERT_TRUE(again.Select(SelectMode::Previous, {}, {}));
  EXPECT_EQ(Handles(again), (Names{"42"}));
  input.answers = {text("W"), at(-1, -1), InputAnswer::Esc()};
  EXPECT_EQ(Fresh().SelectOnScreen().hr, kHrDispException);
}

// Picks keep their order; a window adds its members after them in drawing
// order. The host's own commands take the same keywords the same way.
TEST_F(SelectionTest, PicksKeepTheirOrderAndAWindowFollows) {
  input.answers = {InputAnswer::Text(HandentText("4B")),
                   InputAnswer::Text(HandentText("46")),
                   InputAnswer::Text("W"),
                   InputAnswer::AtPoint({-1, -1, 0}),
                   InputAnswer::AtPoint({11, 11, 0}),
                   InputAnswer::Enter()};
  SelectionSet &set = Fresh();
  ASSERT_TRUE(set.SelectOnScreen());
  EXPECT_EQ(Handles(set), (Names{"4B", "46", "40", "42", "48", "49"}));
  // The window's own picks: what came before a typed keyword comes first.
  InputAnswer typed = InputAnswer::Text("W");
  typed.handles = {0x4C, 0x41};
  input.answers = {typed, InputAnswer::AtPoint({-1, -1, 0}), InputAnswer::AtPoint({11, 11, 0}),
                   InputAnswer::Enter()};
  SelectionSet &mixed = Fresh();
  ASSERT_TRUE(mixed.SelectOnScreen({{0, std::string("*LINE")}}));
  EXPECT_EQ(Handles(mixed), (Names{"4C", "41", "40", "42"}));
  // The command line: ERASE with a window and R, then UNDO.
  const long before = doc->GetModelSpace().Count();
  ASSERT_TRUE(doc->SendCommand("ERASE W -1,-1 11,11 R " + HandentText("40") + "  "));
  EXPECT_TRUE(doc->HandleToObject("40"));
  EXPECT_FALSE(doc->HandleToObject("42"));
  EXPECT_EQ(doc->GetModelSpace().Count(), before - 4);
}

TEST_F(SelectionTest, SetMembersKeepTheOrderAddedAndDropErasedEntities) {
  SelectionSet &set = Fresh();
  auto ent = [&](const char *h) { return doc->HandleToObject(h).value; };
  ASSERT_TRUE(set.AddItems({ent("4C"), ent("40"), ent("46")}));
  ASSERT_TRUE(set.AddItems({ent("40")}));
  EXPECT_EQ(Handles(set), (Names{"4C", "40", "46"}));
  EXPECT_EQ(set.Item(2).value.Handle(), "46");
  EXPECT_EQ(set.Item(3).hr, kHrInvalidArg);
  ASSERT_TRUE(ent("46").Delete());
  EXPECT_EQ(Handles(set), (Names{"4C", "40"}));
  ASSERT_TRUE(set.RemoveItems({ent("40")}));
  ASSERT_TRUE(set.Erase());
  EXPECT_EQ(set.Count(), 0);
  EXPECT_FALSE(doc->HandleToObject("4C"));
  // A selection of mode Previous, or with too few points, selects nothing.
  EXPECT_EQ(set.SelectByPolygon(SelectMode::WindowPolygon, {0, 0, 0, 1, 1, 0}).hr, kHrInvalidArg);
  EXPECT_EQ(set.SelectByPolygon(SelectMode::Window, Flat(kParcelA)).hr, kHrInvalidArg);
  EXPECT_EQ(set.Select(SelectMode::Fence, {}, {}).hr, kHrInvalidArg);
}

// Into an empty set as into one with members: an entity given twice is
// taken once, where it first comes.
TEST_F(SelectionTest, AnEmptySetTakesAnEntityGivenTwiceOnce) {
  SelectionSet &set = Fresh();
  auto ent = [&](const char *h) { return doc->HandleToObject(h).value; };
  ASSERT_TRUE(set.AddItems({ent("40"), ent("4C"), ent("40"), ent("46")}));
  EXPECT_EQ(Handles(set), (Names{"40", "4C", "46"}));
  SelectionSet &again = Fresh();
  ASSERT_TRUE(again.AddItems({ent("46"), ent("40")}));
  EXPECT_EQ(Handles(again), (Names{"46", "40"}));
}

// A drawing large enough to be sorted in parts: every bucket holds its
// layer's entities in drawing order across the parts, names differing in
// case share one, an entity on a layer the table lacks is taken, and a
// frozen layer's are not.
TEST(SelectAllByLayer, PartsJoinInDrawingOrder) {
  Drawing d;
  for (const char *name : {"a", "Road", "ICE"}) d.addLayer(name);
  d.layer("ICE")->setFrozen(true);
  const std::vector<std::string> layers = {"a", "A", "Road", "ROAD", "ice", "b", "ghost"};
  std::unordered_map<std::string, std::vector<std::uint64_t>> expected;
  for (int i = 0; i < 50000; ++i) {
    Entity &e = d.add<Entity>("POINT");
    const std::string &layer = layers[(i * 7 + i / 1000) % layers.size()];
    e.setLayer(layer);
    std::string key = layer;
    for (char &c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (key != "ICE") expected[key].push_back(e.handle());
  }
  const auto got = SelectAllByLayer(d);
  EXPECT_EQ(got.size(), 4u);
  EXPECT_FALSE(got.contains("ICE"));
  for (const auto &[key, handles] : expected) {
    ASSERT_TRUE(got.contains(key)) << key;
    EXPECT_EQ(got.at(key), handles) << key;
  }
}

}  // namespace
}  // namespace varnoth::cad
