// Attribute tools, balconies and feature redraw on a drawing in the host.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cad/automation/acad_link.h"
#include "mapedit_host.h"

namespace varnoth::mapedit {
namespace {

using cad::EntityRef;
using cad::Point3;
using test::MapEditHost;

// The answers pick the house as source, then a and b as targets, then cancel at the next target
// prompt; a and b must already carry the house's layer, linetype, colour and full extended data,
// a's own 999 code gone.
TEST(MapEditFeatures, AttributeCopyKeepsTargetsDoneBeforeTheCancel) {
  MapEditHost h;
  EntityRef house = h.Ms().AddLightWeightPolyline({0, 0, 10, 0, 10, 8}).value;
  house.SetLayer("JMD");
  house.SetLinetype("x5");
  house.SetColor(2);
  // Two applications' data: every target gets both, its own code replaced.
  h.doc->RegisteredApplications().Add("OTHER");
  house.SetXData({{1001, std::string("SOUTH")},
                  {1000, std::string("141101")},
                  {1001, std::string("OTHER")},
                  {1000, std::string("x")}});
  EntityRef a = h.Ms().AddLine({0, 0, 0}, {1, 1, 0}).value;
  a.SetXData({{1001, std::string("SOUTH")}, {1000, std::string("999")}});
  EntityRef b = h.Ms().AddLine({0, 5, 0}, {1, 6, 0}).value;
  h.Answers({"entity " + house.Handle(), "entity " + a.Handle(), "entity " + b.Handle(), "esc"});
  ASSERT_TRUE(h.Run("addcassshuxing_Click"));
  for (const EntityRef &t : {a, b}) {
    EXPECT_EQ(t.Layer().value, "JMD");
    EXPECT_EQ(t.Linetype().value, "x5");
    EXPECT_EQ(t.Color().value, 2);
    EXPECT_EQ(t.GetXData().value, house.GetXData().value);
  }
  // One source prompt, then one target prompt per pick plus the one answered by the cancel.
  EXPECT_EQ(h.input.prompts, (std::vector<std::string>{"请选择源目标:", "选择要更改的目标:",
                                                       "选择要更改的目标:", "选择要更改的目标:"}));
}

TEST(MapEditFeatures, ListingAndLayerAlone) {
  MapEditHost h;
  EntityRef plain = h.Ms().AddLine({0, 0, 0}, {1, 1, 0}).value;
  EntityRef coded = h.Ms().AddLine({0, 5, 0}, {1, 6, 0}).value;
  coded.SetXData({{1001, std::string("SOUTH")}, {1000, std::string("140001")}});
  coded.SetLayer("DLSS");
  h.Answers({"entity " + plain.Handle()});
  // A line with no extended data writes only a blank line and the no-data message.
  h.Run("findxdataxtype_Click");
  EXPECT_EQ(h.input.commandLine, (std::vector<std::string>{"\r\n", "无扩展数据!"}));
  h.input.commandLine.clear();
  h.Answers({"entity " + coded.Handle()});
  h.Run("findxdataxtype_Click");
  // Each group is written as its index, its group code and its value, matching XDataListingLine.
  EXPECT_EQ(h.input.commandLine,
            (std::vector<std::string>{"\r\n", " 0  1001->SOUTH\r\n", " 1  1000->140001\r\n"}));
  h.Answers({"entity " + coded.Handle()});
  h.Run("mubiaoweidangqian_Click");
  // The picked entity's layer goes into the layer command, and afterwards the active layer is that
  // layer.
  EXPECT_EQ(h.doc->sentCommands().back(), "-layer\rs\rDLSS\roff\r*\r\r\r");
  EXPECT_EQ(h.doc->ActiveLayer().value, "DLSS");
}

TEST(MapEditFeatures, EntityMarking) {
  MapEditHost h;
  EntityRef pl = h.Ms().AddLightWeightPolyline({100, 50, 120, 60}).value;
  EntityRef line = h.Ms().AddLine({3, 4, 0}, {9, 1, 0}).value;
  EntityRef below = h.Ms().AddCircle({20, -30, 0}, 2).value;
  h.Answers({"select " + pl.Handle() + " " + line.Handle() + " " + below.Handle()});
  // Three picked entities and 6 in model space afterwards: one new two-point mark per pick,
  // appended at items 3 to 5 in pick order.
  h.Run("biaojiwushuxingdiwu_Click");
  const long n = h.Ms().Count();
  ASSERT_EQ(n, 6);
  // Expected reference points: the polyline's first vertex, the line's start point, and for the
  // circle of centre (20,-30) and radius 2, the centre less the radius on each axis, (18,-32).
  const std::vector<std::pair<double, double>> flags{{100, 50}, {3, 4}, {18, -32}};
  for (std::size_t i = 0; i < 3; ++i) {
    auto v = h.Points(h.Ms().Item(3 + static_cast<long>(i)).value);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[0].x, flags[i].first, 1e-9);
    // Each mark starts at y 0 exactly and ends at the reference point's y.
    EXPECT_EQ(v[0].y, 0);
    EXPECT_NEAR(v[1].y, flags[i].second, 1e-9);
  }
}

TEST(MapEditFeatures, MultiSideBalcony) {
  MapEditHost h;
  // Three wall points, enter, a width of 1.5 and a direction point to the upper left of the walls.
  h.Answers({"point 0,0", "point 0,10", "point 10,10", "enter", "string 1.5", "point -5,20"});
  h.Run("breakpolytype2_Click");
  ASSERT_EQ(h.Ms().Count(), 1);
  EntityRef b = h.Ms().Item(0).value;
  auto v = h.Points(b);
  // The wall x=0 moves out by 1.5 to x=-1.5 and the wall y=10 to y=11.5, meeting at (-1.5,11.5);
  // the outline starts and ends on the first and last picked points.
  const std::vector<Point3> want{
      {0, 0, 0}, {-1.5, 0, 0}, {-1.5, 11.5, 0}, {10, 11.5, 0}, {10, 10, 0}};
  ASSERT_EQ(v.size(), want.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    EXPECT_NEAR(v[i].x, want[i].x, 1e-9);
    EXPECT_NEAR(v[i].y, want[i].y, 1e-9);
  }
  EXPECT_EQ(b.Layer().value, "JMD");
  EXPECT_EQ(b.Linetype().value, "x5");
  // The balcony is drawn on layer JMD with linetype x5, and its last extended-data value is the
  // code 140001.
  EXPECT_EQ(b.GetXData().value.back().value, cad::Variant(std::string("140001")));
  EXPECT_EQ(h.input.prompts.back(), "阳台方向:");

  // A width with a blank inside draws nothing and leaves nothing behind.
  h.Answers({"point 0,0", "point 0,10", "enter", "string 1.5 2"});
  h.Run("breakpolytype2_Click");
  // Still only the first balcony in model space.
  EXPECT_EQ(h.Ms().Count(), 1);
  EXPECT_NE(h.input.commandLine.back().find("1.5 2"), std::string::npos);
  // Enter at the first prompt ends without drawing.
  h.Answers({"enter"});
  h.Run("breakpolytype2_Click");
  EXPECT_EQ(h.Ms().Count(), 1);
}

TEST(MapEditFeatures, SingleSideBalconyWithNearestOverride) {
  MapEditHost h;
  EntityRef house = h.Ms().AddLightWeightPolyline({0, 0, 10, 0, 10, 8, 0, 8}).value;
  house.SetClosed(true);
  // Answer "nea" first, then a pick near the top edge, a through point 1.5 above it, then a pick
  // inside the house that hits no edge, then cancel.
  h.Answers({"string nea", "entity " + house.Handle() + " 4,8.2", "point 4,9.5",
             "entity " + house.Handle() + " 5,5", "esc"});
  h.Run("danbianyangtai_Click");
  ASSERT_EQ(h.Ms().Count(), 2);
  auto v = h.Points(h.Ms().Item(1).value);
  // The top edge runs from (10,8) to (0,8), so the balcony starts at (10,8), rises to the through
  // point's y of 9.5 and returns to (0,8).
  const std::vector<Point3> want{{10, 8, 0}, {10, 9.5, 0}, {0, 9.5, 0}, {0, 8, 0}};
  ASSERT_EQ(v.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(v[i].x, want[i].x, 1e-9);
    EXPECT_NEAR(v[i].y, want[i].y, 1e-9);
  }
  // The inside pick at (5,5) lies on no house edge, which is reported before the cancel ends the
  // run.
  EXPECT_EQ(h.input.commandLine.back(), "未捕捉到房屋边线!");

  // Esc at the through point: the blue wall polyline goes, "程序退出!".
  h.input.commandLine.clear();
  h.Answers({"string nea", "entity " + house.Handle() + " 4,8.2", "esc"});
  h.Run("danbianyangtai_Click");
  // The house and the first balcony only: nothing from this run is left.
  EXPECT_EQ(h.Ms().Count(), 2);
  EXPECT_EQ(h.input.commandLine.back(), "程序退出!");
}

TEST(MapEditFeatures, CircleReversalKeepsTheFeature) {
  MapEditHost h;
  EntityRef c = h.Ms().AddCircle({100, 200, 0}, 5.004).value;
  c.SetLayer("JMD");
  c.SetColor(4);
  c.SetXData({{1001, std::string("SOUTH")}, {1000, std::string("180301")}});
  const auto xdata = c.GetXData().value;
  h.Answers({"entity " + c.Handle()});
  h.Run("circlechange_Click");
  // The circle is erased and a closed polyline with linetype generation on takes its place,
  // keeping layer, colour and extended data.
  EXPECT_FALSE(c.valid());
  ASSERT_EQ(h.Ms().Count(), 1);
  EntityRef p = h.Ms().Item(0).value;
  EXPECT_TRUE(p.Closed().value);
  EXPECT_TRUE(p.LinetypeGeneration().value);
  EXPECT_EQ(p.Layer().value, "JMD");
  EXPECT_EQ(p.Color().value, 4);
  EXPECT_EQ(p.GetXData().value, xdata);
  // The last command sent runs _PEDIT on the new polyline by its entity name with the f option.
  EXPECT_EQ(h.doc->sentCommands().back(), "_PEDIT\r" + cad::axEnt2lspEnt(p) + "\rf\r\r");

  // A linetype the drawing lacks: the circle stays, one line names what is missing.
  MapEditHost bare(false);
  EntityRef c2 = bare.Ms().AddCircle({0, 0, 0}, 1).value;
  bare.doc->Linetypes().Add("x9");
  c2.SetLinetype("x9");
  // Removing the table entry after assigning it leaves the circle naming a linetype the drawing no
  // longer has.
  bare.doc->drawing().eraseTableEntry("LTYPE", "x9");
  bare.Answers({"entity " + c2.Handle()});
  bare.Run("circlechange_Click");
  EXPECT_TRUE(c2.valid());
  EXPECT_EQ(bare.Ms().Count(), 1);
  ASSERT_EQ(bare.input.commandLine.size(), 1u);
  // Exactly one command-line line, naming the missing linetype x9.
  EXPECT_EQ(bare.input.commandLine[0], "\r\n图中缺少：线型 x9");
}

TEST(MapEditFeatures, ThreePointFeatureAndWallGate) {
  MapEditHost h;
  EntityRef s = h.Ms().AddLightWeightPolyline({0, 0, 4, 3, 10, 3}).value;
  s.SetLayer("JMD");
  h.Answers({"entity " + s.Handle()});
  h.Run("sdcassobj_Click");
  EXPECT_FALSE(s.valid());
  auto v = h.Points(h.Ms().Item(0).value);
  ASSERT_EQ(v.size(), 4u);
  // The fourth corner is first plus third less second point: (0+10-4, 0+3-3) = (6,0).
  EXPECT_NEAR(v[3].x, 6, 1e-9);
  EXPECT_NEAR(v[3].y, 0, 1e-9);

  // Object snap is set to 0 beforehand; the last check shows the run leaves it at 0.
  h.doc->SetVariable("OSMODE", 0L);
  h.Answers({"point 0,0", "point 2,0", "point 5,5", "esc"});
  h.Run("weiqiangmen_Click");
  EntityRef gate = h.Ms().Item(1).value;
  auto g = h.Points(gate);
  // The gate is expected to run from x -2 to x 4, on layer JMD with code 143601.
  EXPECT_NEAR(g[0].x, -2, 1e-9);
  EXPECT_NEAR(g[1].x, 4, 1e-9);
  EXPECT_EQ(gate.Layer().value, "JMD");
  EXPECT_EQ(gate.GetXData().value.back().value, cad::Variant(std::string("143601")));
  EXPECT_EQ(h.Ms().Count(), 2);
  EXPECT_EQ(std::get<long>(h.doc->GetVariable("OSMODE").value), 0);
}

// Every record of model space as it stands: its groups, in order.
std::vector<std::string> ModelRecords(MapEditHost &h) {
  std::vector<std::string> out;
  for (EntityRef e : h.Ms().Items()) {
    std::string text;
    // One string per entity, one "code=value" line per group, so two snapshots are equal only when
    // every group of every entity and the entities' order match.
    for (const auto &p : e.get()->pairs()) text += std::to_string(p.code) + "=" + p.value + "\n";
    out.push_back(text);
  }
  return out;
}

// A procedure whose result lies beyond the range of numbers is taken back
// whole and says so once; a sound run keeps its change and says nothing of it.
TEST(MapEditFeatures, AResultBeyondRangeTakesTheWholeProcedureBack) {
  // Each procedure has one case whose result overflows a double and one ordinary case: a circle at
  // x 1.7e308 with radius 1e308 reaches 2.7e308, past the largest double.
  const struct {
    const char *name;
    const char *procedure;
    double x, radius;    // the circle turned about, or none
    const char *factor;  // the scale of the control points' notes, or none
    bool beyond;
  } cases[] = {
      {"circle at the edge of the range", "circlechange_Click", 1.7e308, 1e308, nullptr, true},
      {"circle", "circlechange_Click", 10, 1, nullptr, false},
      {"notes scaled past the range", "gaibiankzdbili_Click", 0, 0, "real 1e308", true},
      {"notes scaled", "gaibiankzdbili_Click", 0, 0, "real 2", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MapEditHost h;
    if (c.factor) {
      EntityRef sym = h.Ms().InsertBlock({0, 0, 0}, "gc115", 1, 1, 1, 0).value;
      EntityRef line = h.Ms().AddLine({1, 1, 0}, {3, 2, 0}).value;
      // Select the block and the line, end the selection, then answer the scale factor.
      h.Answers({"select " + sym.Handle() + " " + line.Handle(), "enter", c.factor});
    } else {
      EntityRef circle = h.Ms().AddCircle({c.x, 0, 0}, c.radius).value;
      circle.SetLayer("JMD");
      h.Answers({"entity " + circle.Handle()});
    }
    const std::vector<std::string> before = ModelRecords(h);
    // Cleared after the snapshot so that the count below sees only this run's messages.
    h.input.commandLine.clear();
    h.Run(c.procedure);
    // Counts only lines equal to the range message, so a repeated message shows as more than 1.
    const auto told = std::count(h.input.commandLine.begin(), h.input.commandLine.end(),
                                 std::string(cad::kNumberBeyondRangeText));
    if (c.beyond) {
      // Unchanged records mean every step was taken back, the circle's erasure included.
      EXPECT_EQ(ModelRecords(h), before);
      EXPECT_EQ(told, 1);
    } else {
      EXPECT_NE(ModelRecords(h), before);
      EXPECT_EQ(told, 0);
      if (c.factor) {
        EntityRef line = h.Ms().Item(1).value;
        // The line's end at x 3 scaled by 2 gives 6, as for scaling about the block's insertion
        // point at the origin.
        EXPECT_EQ(h.Points(line)[1].x, 6);
      } else {
        EXPECT_EQ(h.Ms().Item(0).value.ObjectName().value, "AcDbPolyline");
      }
    }
  }
}

}  // namespace
}  // namespace varnoth::mapedit
