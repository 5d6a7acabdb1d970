// The land-class commands on small drawings with a scripted person: what each
// leaves in the drawing, what it says, and the faults it no longer has.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../geodesy/geodesy_host.h"
#include "cad/automation/acad_link.h"
#include "cad/geometry/entity_geometry.h"
#include "landuse/landclass.h"
#include "landuse/landclass_commands.h"

namespace varnoth::landuse {
namespace {

using cad::EntityRef;
using cad::InputAnswer;
using cad::Point3;
using Host = geodesy::test::GeodesyHost;

// Each test runs a command against an in-memory drawing from the geodesy test host. Answers queued
// with the helpers below are consumed in order by the command's prompts. Whatever the command
// prints lands in the host's command-line list, which Said searches.
class LandClass : public ::testing::Test {
 protected:
  Host h;
  cad::Document &doc() { return *h.doc; }
  cad::ModelSpace ms() { return doc().GetModelSpace(); }
  // The layer is added before it is assigned, so tests may name layers the drawing lacks. By
  // default the polyline is closed and on layer 0.
  EntityRef Lw(std::vector<double> xy, bool closed = true, const std::string &layer = "0") {
    EntityRef e = ms().AddLightWeightPolyline(xy).value;
    e.SetClosed(closed);
    doc().GetLayers().Add(layer);
    e.SetLayer(layer);
    return e;
  }
  void Answer(InputAnswer a) { h.input.answers.push_back(std::move(a)); }
  void Pick(const EntityRef &e, double x = 0, double y = 0) {
    Answer(InputAnswer::Pick(e.handleValue(), Point3{x, y, 0}));
  }
  void Text(const std::string &t) { Answer(InputAnswer::Text(t)); }
  void Select(std::vector<EntityRef> es) {
    std::vector<std::uint64_t> hs;
    for (auto &e : es) hs.push_back(e.handleValue());
    Answer(InputAnswer::Selection(hs));
  }
  bool Said(const std::string &text) const {
    return std::any_of(h.input.commandLine.begin(), h.input.commandLine.end(),
                       [&](const std::string &l) { return l.find(text) != std::string::npos; });
  }
  // Entities come back in model-space order, so indexes into the result follow the order in which
  // the command drew them.
  std::vector<EntityRef> OfType(const std::string &name) {
    std::vector<EntityRef> out;
    for (auto &e : ms().Items())
      if (e.ObjectName().value == name) out.push_back(e);
    return out;
  }
};

// ---- classification and display ------------------------------------------------

TEST_F(LandClass, ClassifyKeepsTheCodeAsTypedAndGivesColoursBack) {
  EntityRef a = Lw({0, 0, 10, 0, 10, 10});
  a.SetColor(4);
  EntityRef b = Lw({20, 0, 30, 0, 30, 10});
  EntityRef c = Lw({40, 0, 50, 0, 50, 10});
  c.SetColor(6);
  Pick(a), Text(" 021");
  Pick(b), Text("a<b");  // a name no layer can have: asked again
  Pick(c), Text("  ");   // an empty code ends
  BHXtoSX_Click(h.session);
  // The code goes into the layer name as typed, leading space kept, and the new class layer is
  // created switched off. Each picked line gets back the colour it had before, ByLayer (256) in
  // b's case.
  EXPECT_EQ(a.Layer().value, "地类_ 021");
  EXPECT_FALSE(doc().GetLayers().Item("地类_ 021").value.LayerOn);
  EXPECT_EQ(a.Color().value, 4);
  EXPECT_TRUE(Said("图层名无效：a<b"));
  EXPECT_EQ(b.Layer().value, "0");
  EXPECT_EQ(b.Color().value, 256);
  EXPECT_EQ(c.Color().value, 6);  // no longer left red

  // Island runs take the island code, then the enclosing code. c's empty enclosing answer still
  // names a layer, one ending in a bare low line, and Esc ends the run.
  Pick(b), Text(" 031"), Text(" 021"), Pick(c), Text(" 040"), Text(""), Answer(InputAnswer::Esc());
  ZDDtoSx_Click(h.session);
  EXPECT_EQ(b.Layer().value, "宗地岛_031_021");
  EXPECT_EQ(c.Layer().value, "宗地岛_040_");
}

TEST_F(LandClass, DisplayPresetsAndShowAll) {
  auto layers = doc().GetLayers();
  for (auto n : {"地类_021", "宗地岛_031_021", "图斑号", "Hatch", "地类", "JZD"}) layers.Add(n);
  doc().SetActiveLayer("JZD");
  layers.SetLayerOn("0", false);
  auto on = [&](const char *n) { return layers.Item(std::string(n)).value.LayerOn; };
  ZHIxiandlx_Click(h.session);
  // Choosing a preset makes layer 0 current but leaves it off as it was. It turns off every layer
  // the preset does not show, including the one that was current.
  EXPECT_EQ(doc().ActiveLayer().value, "0");
  EXPECT_FALSE(on("0"));
  EXPECT_TRUE(on("地类_021"));
  for (auto n : {"宗地岛_031_021", "图斑号", "Hatch", "地类", "JZD"}) EXPECT_FALSE(on(n)) << n;
  ZHIxianzdd_Click(h.session);
  EXPECT_TRUE(on("宗地岛_031_021"));
  EXPECT_FALSE(on("地类_021"));
  xiangdlzj_Click(h.session);
  for (auto n : {"地类_021", "宗地岛_031_021", "图斑号"}) EXPECT_TRUE(on(n)) << n;
  EXPECT_FALSE(on("Hatch"));
  xianshiquanbu_Click(h.session);
  // Show all turns every layer on, layer 0 included.
  for (auto n : {"0", "Hatch", "地类", "JZD"}) EXPECT_TRUE(on(n)) << n;
}

TEST_F(LandClass, SearchFindsTheCodeWithoutCase) {
  EntityRef a = Lw({0, 0, 10, 0, 10, 10}, true, "地类_abc");
  EntityRef b = Lw({20, 5, 30, 0, 30, 10}, true, "宗地岛_ABC_040");
  EntityRef c = Lw({40, 0, 50, 0, 50, 10}, true, "宗地岛_040_abc");
  // The typed code is trimmed and compared without case against each class code and each island's
  // own code. c carries abc only as its enclosing code, so it is not marked.
  Select({a, b, c}), Text(" abc ");
  Findzddl_Click(h.session);
  // Each match is marked with width 0.5 and gets a flag polyline of its own.
  EXPECT_EQ(a.ConstantWidth().value, 0.5);
  EXPECT_EQ(b.ConstantWidth().value, 0.5);
  EXPECT_EQ(c.ConstantWidth().value, 0);
  auto flags = OfType("AcDb2dPolyline");
  ASSERT_EQ(flags.size(), 2u);
  // b's flag drops 5 units straight down from its first vertex, (20,5).
  EXPECT_EQ(flags[1].Coordinates().value, (std::vector<double>{20, 5, 0, 20, 0, 0}));
  EXPECT_TRUE(Said("程序运行完成！"));
}

// ---- labels --------------------------------------------------------------------

TEST_F(LandClass, LabelsAtTheCentreOrByHand) {
  EntityRef rect = Lw({0, 0, 10, 0, 10, 10, 0, 10}, true, "地类_021");
  // An L whose box centre lies outside it.
  EntityRef ell = Lw({20, 0, 40, 0, 40, 4, 24, 4, 24, 20, 20, 20}, true, "宗地岛_031_021");
  ell.SetColor(3);
  ell.SetConstantWidth(0.2);
  // The rectangle is labelled at its box centre (5,5). The L's box centre (30,10) lies outside the
  // L, so the scripted point is used for it instead.
  Select({rect, ell}), Answer(InputAnswer::AtPoint({22, 10, 0}));
  Adddlzj1_Click(h.session);
  auto texts = OfType("AcDbText");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].TextString().value, "021");
  EXPECT_EQ(texts[0].TextAlignmentPoint().value, (Point3{5, 5, 0}));
  EXPECT_EQ(texts[0].Layer().value, "图斑号");
  // Labels go to the 图斑号 layer in colour 1, at height 5.
  EXPECT_EQ(texts[0].Color().value, 1);
  EXPECT_EQ(texts[1].TextString().value, "031");
  EXPECT_EQ(texts[1].Height().value, 5);
  // The L keeps its colour, but its width ends at 0 rather than its earlier 0.2.
  EXPECT_EQ(ell.Color().value, 3);
  EXPECT_EQ(ell.ConstantWidth().value, 0);

  // The middle chord labels the L itself; a line crossing it once has no point
  // of its own, and a cancelled position skips it.
  EntityRef u = Lw({60, 0, 70, 10}, false, "JZD");
  // The line y 10, the middle of the L's box, meets the L's edges at x 20 and 24, which places the
  // label at (22,10). The Esc cancels the position for the open line u.
  Select({ell, u}), Answer(InputAnswer::Esc());
  Adddlzj2_Click(h.session);
  texts = OfType("AcDbText");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[2].TextAlignmentPoint().value, (Point3{22, 10, 0}));
  EXPECT_EQ(u.Color().value, 256);
  EXPECT_EQ(u.ConstantWidth().value, 0);

  // Only single-line texts on the label layer go.
  EntityRef note = ms().AddMText({0, 0, 0}, 10, "021").value;
  note.SetLayer("图斑号");
  EntityRef elsewhere = ms().AddText("021", {0, 0, 0}, 1).value;
  // Of the four texts, the three on 图斑号 go, and the text on layer 0 is the one left.
  Deletedlzj_Click(h.session);
  texts = OfType("AcDbText");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].Layer().value, "0");
  EXPECT_TRUE(note.valid());
  EXPECT_TRUE(elsewhere.valid());
}

// ---- fills ---------------------------------------------------------------------

TEST_F(LandClass, FillsCycleTheirColoursOnTheHatchLayer) {
  doc().GetLayers().Add("HATCH");
  doc().GetLayers().SetLayerOn("HATCH", false);
  std::vector<EntityRef> patches;
  // Patch 3 is left open; the others are closed triangles.
  for (int i = 0; i < 11; ++i)
    patches.push_back(Lw({i * 20.0, 0, i * 20.0 + 10, 0, i * 20.0, 10}, i != 3));
  // An empty answer to the colour question keeps the cycling colours.
  Select(patches), Text("");
  CHONGxtbm_Click(h.session);
  std::vector<int> colours;
  for (auto &hatch : OfType("AcDbHatch")) {
    colours.push_back(hatch.Color().value);
    EXPECT_EQ(hatch.Layer().value, "HATCH");
  }
  // The open polyline takes no fill and still takes its colour's turn.
  EXPECT_EQ(colours, (std::vector<int>{1, 2, 3, 5, 6, 7, 8, 9, 1, 2}));
  // Layer names compare without case: the HATCH layer, created switched off, is the one found as
  // Hatch, and it is on after filling.
  EXPECT_TRUE(doc().GetLayers().Item("Hatch").value.LayerOn);

  // The answer n gives the fixed grey 8.
  Select({patches[0]}), Text("n");
  CHONGxtbm_Click(h.session);
  EXPECT_EQ(OfType("AcDbHatch").back().Color().value, 8);
  EntityRef foreign = ms().AddHatch(0, "SOLID", false).value;
  foreign.SetLayer("0");
  EntityRef line = ms().AddLine({0, 0, 0}, {1, 1, 0}).value;
  line.SetLayer("HATCH");
  // DeleteTBM removes hatches only when they sit on the HATCH layer. The hatch on layer 0 and the
  // line on HATCH both remain, so one hatch is left.
  DeleteTBM_Click(h.session);
  ASSERT_EQ(OfType("AcDbHatch").size(), 1u);
  EXPECT_TRUE(foreign.valid());
  EXPECT_TRUE(line.valid());

  // An empty selection ends with the no-selection message.
  Select({});
  CHONGxtbm_Click(h.session);
  EXPECT_TRUE(Said("没有选择任何线型！"));
}

TEST_F(LandClass, ColourEraseTakesOnlyLightweightPolylinesOfThatColour) {
  EntityRef red = Lw({0, 0, 1, 0, 1, 1});
  red.SetColor(1);
  EntityRef other = Lw({2, 0, 3, 0, 3, 1});
  EntityRef redLine = ms().AddLine({0, 5, 0}, {1, 5, 0}).value;
  redLine.SetColor(1);
  EntityRef redOld = ms().AddPolyline({0, 9, 0, 1, 9, 0, 1, 10, 0}).value;
  redOld.SetColor(1);
  EntityRef redText = ms().AddText("1", {0, 20, 0}, 1).value;
  redText.SetColor(1);
  // The pick sets the colour to match, here red (1). From the selection only lightweight polylines
  // of that colour go, so the red line, the red old-style polyline and the red text stay.
  Pick(red), Select({red, other, redLine, redOld, redText}), Answer(InputAnswer::Esc());
  DeleteTsst_Click(h.session);
  EXPECT_FALSE(red.valid());
  EXPECT_TRUE(other.valid());
  for (const EntityRef &e : {redLine, redOld, redText}) EXPECT_TRUE(e.valid());

  // ByLayer: those of colour ByLayer, whatever their layer shows; not a
  // polyline that merely looks like them.
  doc().GetLayers().Add("RED");
  doc().GetLayers().SetColor("RED", 1);
  EntityRef byLayer = Lw({5, 0, 6, 0, 6, 1}, true, "RED");
  EntityRef alike = Lw({7, 0, 8, 0, 8, 1});
  alike.SetColor(1);
  // byLayer's own colour is ByLayer (256), so it is erased along with other, which is also ByLayer
  // on layer 0. alike stays, red by its own colour, though it looks the same as byLayer.
  Pick(byLayer), Select({byLayer, alike, other}), Answer(InputAnswer::Esc());
  DeleteTsst_Click(h.session);
  EXPECT_FALSE(byLayer.valid());
  EXPECT_FALSE(other.valid());
  EXPECT_TRUE(alike.valid());
}

// ---- enhanced boundary ---------------------------------------------------------

TEST_F(LandClass, BoundaryMarksEveryLoopAndWritesTheRegionArea) {
  // The SOUTH application is registered so that each boundary can carry its extended data.
  doc().RegisteredApplications().Add("SOUTH");
  Lw({0, 0, 30, 0, 30, 50, 0, 50});
  ms().AddCircle({15, 25, 0}, 5);
  // OSMODE starts at 33 and must read 0 after the command.
  doc().SetVariable("OSMODE", cad::Variant(33L));
  // The answer y asks for the area text. The point inside the rectangle yields the outer loop and
  // the circle's island; the point outside yields no boundary and a message.
  Text("y"), Answer(InputAnswer::AtPoint({1, 1, 0})), Answer(InputAnswer::AtPoint({99, 99, 0}));
  BoundaryZQ_Click(h.session);
  auto polylines = OfType("AcDbPolyline");
  ASSERT_EQ(polylines.size(), 3u);  // the drawn one, the outer boundary, the island
  for (size_t i = 1; i < 3; ++i) {
    // Each loop found is green (3) and carries three extended-data items, the second being the
    // string 310000.
    EXPECT_EQ(polylines[i].Color().value, 3);
    auto x = polylines[i].GetXData("SOUTH").value;
    ASSERT_EQ(x.size(), 3u);
    EXPECT_EQ(x[1].value, cad::Variant(std::string("310000")));
  }
  auto text = OfType("AcDbText");
  ASSERT_EQ(text.size(), 1u);
  // 30 × 50 less the island of radius 5.
  EXPECT_EQ(text[0].TextString().value, "1421.46平方米(合2.132亩)");
  // The area is 1500 − 25π = 1421.46 m², which over 666.67 is 2.132 mu. The text stands at the
  // picked point.
  EXPECT_EQ(text[0].TextAlignmentPoint().value, (Point3{1, 1, 0}));
  EXPECT_TRUE(Said("未发现有效的边界。"));
  EXPECT_EQ(std::get<long>(doc().GetVariable("OSMODE").value), 0);
}

TEST_F(LandClass, BoundaryAreaQuestionAndMissingApplication) {
  Lw({0, 0, 10, 0, 10, 10, 0, 10});
  // Only a bare y or Y turns the area text on here: yes, N, a spaced Y and an empty answer all
  // leave none. For the fill colours, by contrast, an empty answer counts as yes.
  for (const char *answer : {"yes", "N", " Y", ""}) {
    Text(answer), Answer(InputAnswer::AtPoint({1, 1, 0}));
    BoundaryZQ_Click(h.session);
  }
  EXPECT_TRUE(OfType("AcDbText").empty());
  // Without SOUTH registered, each of the four runs says so once on the command line.
  EXPECT_EQ(
      std::count_if(h.input.commandLine.begin(), h.input.commandLine.end(),
                    [](const std::string &l) { return l.find("SOUTH") != std::string::npos; }),
      4);  // once per run
}

// ---- checks --------------------------------------------------------------------

TEST_F(LandClass, ClosureCheck) {
  EntityRef open1 = Lw({0, 0, 1, 0, 1, 1}, false);
  EntityRef open2 = Lw({0, 0, 1, 0, 0, 0}, false);  // ends together but not closed
  EntityRef shut = Lw({0, 0, 1, 0, 1, 1});
  Select({open1, open2, shut});
  Xbhxjc_Click(h.session);
  // One message box sums up the unclosed lines. open2's coincident ends still count as open, which
  // gives 2.
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.messages[0].text, "共发现: 2条不封闭的线！");
  EXPECT_EQ(h.ui.messages[0].icon, MsgIcon::Stop);
  // Unclosed lines are marked red at width 10; closed ones keep ByLayer.
  EXPECT_EQ(open1.Color().value, 1);
  EXPECT_EQ(open1.ConstantWidth().value, 10);
  EXPECT_EQ(shut.Color().value, 256);
  Select({shut});
  // JCDYX reports a selection with no unclosed line with the exclamation icon instead of stop.
  JCDYX_Click(h.session);
  EXPECT_EQ(h.ui.messages[1].text, "没发现不封闭的线！");
  EXPECT_EQ(h.ui.messages[1].icon, MsgIcon::Exclamation);

  // A host built with false has no CAD connection, and the command reports that instead.
  Host none(false);
  Xbhxjc_Click(none.session);
  EXPECT_EQ(none.ui.messages.at(0).text, "AutoCAD 没有运行或版本不符合！");
}

TEST_F(LandClass, RetraceFlagsTheTurningPoint) {
  // The vertices run A(0,5), B(10,5), C(10,15), back to B, then D(20,5), so the B–C piece is
  // retraced.
  EntityRef p = Lw({0, 5, 10, 5, 10, 15, 10, 5, 20, 5}, false);
  const long before = ms().Count();
  Pick(p);
  Jccfxd_Click(h.session);
  // Exactly one entity, the flag, is added, and the polyline keeps its five vertices.
  ASSERT_EQ(ms().Count(), before + 1);
  EntityRef flag = ms().Item(before).value;
  EXPECT_EQ(flag.ObjectName().value, "AcDbPolyline");
  EXPECT_EQ(flag.Coordinates().value, (std::vector<double>{10, 5, 10, 0}));  // at B
  EXPECT_EQ(p.Coordinates().value.size(), 10u);
  EXPECT_TRUE(Said("程序运行结束"));
}

TEST_F(LandClass, OverlapFlagsVerticesInsideAndLeavesPointsAlone) {
  EntityRef a = Lw({0, 0, 10, 0, 10, 10, 0, 10});
  EntityRef b = Lw({10, 0, 20, 0, 20, 10, 10, 10});  // shares an edge only
  Lw({8, 5, 30, 5, 30, 8});                          // reaches into a and b
  EntityRef mine = ms().AddPoint({5, 5, 0}).value;
  // The point entity lies inside a yet is left as it is.
  Select({a, b});
  Lwpolylinejiao_Click(h.session);
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.messages[0].text,
            "根据选择多边形的多少,可能需要较长时间。\r操作前请将图面最大化。");
  EXPECT_TRUE(mine.valid());
  std::vector<std::vector<double>> flags;
  for (auto &f : OfType("AcDb2dPolyline")) flags.push_back(f.Coordinates().value);
  // Only the third polyline's vertex (8,5) lies inside a selected polygon, and its flag rises 5
  // units to it from (8,0). The edge shared by a and b flags nothing.
  EXPECT_EQ(flags, (std::vector<std::vector<double>>{{8, 0, 0, 8, 5, 0}}));
  EXPECT_TRUE(Said("程序运行结束.|开始:"));
}

TEST_F(LandClass, OverlapOverADrawingReadInPartsFlagsAsOverASmallOne) {
  // The same patches alone and spread over a drawing of many points, which
  // the check reads in parts on several cores: the same flags, in order.
  auto flagsOf = [](int filler) {
    // Each call builds its own host, so the two drawings share nothing.
    Host host;
    cad::ModelSpace space = host.doc->GetModelSpace();
    auto lw = [&](std::vector<double> xy) {
      EntityRef e = space.AddLightWeightPolyline(xy).value;
      e.SetClosed(true);
      return e;
    };
    auto points = [&](int n) {
      for (int i = 0; i < n; ++i) space.AddPoint({100.0 + i, 100, 0});
    };
    EntityRef a = lw({0, 0, 10, 0, 10, 10, 0, 10});
    points(filler);
    lw({8, 5, 30, 5, 30, 8});  // reaches into a
    EntityRef b = lw({10, 0, 20, 0, 20, 10, 10, 10});
    points(filler);
    lw({15, 2, 25, 2, 25, 4});  // reaches into b
    // b is selected before a, and the flags follow the selection order: b's at (15,2) first, then
    // a's at (8,5).
    host.input.answers.push_back(InputAnswer::Selection({b.handleValue(), a.handleValue()}));
    Lwpolylinejiao_Click(host.session);
    std::vector<std::vector<double>> flags;
    for (auto &f : space.Items())
      if (f.ObjectName().value == "AcDb2dPolyline") flags.push_back(f.Coordinates().value);
    return flags;
  };
  const auto alone = flagsOf(0);
  EXPECT_EQ(alone, (std::vector<std::vector<double>>{{15, 0, 0, 15, 2, 0}, {8, 0, 0, 8, 5, 0}}));
  // With 15000 filler points between the patches, the list must match the small drawing's exactly,
  // order included.
  EXPECT_EQ(flagsOf(15000), alone);
}

// ---- merge and break -----------------------------------------------------------

TEST_F(LandClass, MergeTwoSquaresAndRefuseOnePickedTwice) {
  EntityRef a = Lw({0, 0, 1, 0, 1, 1, 0, 1});
  EntityRef b = Lw({1, 1, 1, 0, 2, 0, 2, 1});
  // The second and third picks of a are the refused repeats. b's pick then merges, and Esc ends
  // the command.
  Pick(a, 0.5, 0), Pick(a, 0.5, 0), Pick(a, 0.5, 0), Pick(b, 2, 0.5), Answer(InputAnswer::Esc());
  HB2FHX_Click(h.session);
  EXPECT_TRUE(Said("不能合并"));
  EXPECT_FALSE(a.valid());
  EXPECT_FALSE(b.valid());
  auto left = OfType("AcDbPolyline");
  ASSERT_EQ(left.size(), 1u);
  // The merged outline is closed with six vertices, the shared edge gone, and its area is 2, the
  // two unit squares together.
  EXPECT_TRUE(left[0].Closed().value);
  EXPECT_EQ(left[0].Coordinates().value.size(), 12u);
  EXPECT_NEAR(left[0].Area().value, 2, 1e-12);
}

TEST_F(LandClass, BreakTakesThePickedSegment) {
  // A rectangle drawn from its lower-left corner: the last vertex's x is the
  // first segment's start x, and the first segment is still what breaks.
  EntityRef r = Lw({0, 0, 10, 0, 10, 5, 0, 5});
  // The pick at (5,0.2) lies by the first segment, so the polyline is opened there. It now starts
  // at that segment's end (10,0) and ends at its start (0,0).
  Pick(r, 5, 0.2), Answer(InputAnswer::Esc());
  DKXD_Click(h.session);
  EXPECT_FALSE(r.Closed().value);
  EXPECT_EQ(r.Coordinates().value, (std::vector<double>{10, 0, 10, 5, 0, 5, 0, 0}));

  EntityRef s = Lw({0, 20, 10, 20, 10, 25, 0, 25});
  Pick(s, -0.1, 22), Pick(s, 50, 50), Answer(InputAnswer::Esc());
  DKXD_Click(h.session);  // the closing segment opens it; a far pick sends nothing
  EXPECT_EQ(s.Coordinates().value, (std::vector<double>{0, 20, 10, 20, 10, 25, 0, 25}));
  EXPECT_FALSE(s.Closed().value);
}

// ---- arcs and frames -----------------------------------------------------------

TEST_F(LandClass, ArcsBecomeChordsUnlessTooShort) {
  const double q = 3.14159265358979 / 2;
  EntityRef arc = ms().AddArc({0, 0, 0}, 10, 0, q).value;
  EntityRef wide = ms().AddArc({50, 0, 0}, 2, 0, 3.14159265358979 / 3).value;
  Select({arc, wide}), Answer(InputAnswer::Enter());
  HutoXD_Click(h.session);
  EXPECT_FALSE(arc.valid());
  EXPECT_TRUE(wide.valid());  // no chord count: left as it is
  auto chords = OfType("AcDbPolyline");
  ASSERT_EQ(chords.size(), 1u);
  // 16 values make 8 vertices, the 7 chords that ChordCount gives a radius-10 quarter arc at chord
  // length 2.
  EXPECT_EQ(chords[0].Coordinates().value.size(), 16u);

  Select({});
  // A second run with nothing selected ends with a message.
  HutoXD_Click(h.session);
  EXPECT_TRUE(Said("没有选择弧段"));
}

TEST_F(LandClass, ArcSegmentsOfAPolylineBecomeChordsJoinedAgain) {
  cad::Document &d = doc();
  EntityRef p = Lw({0, 0, 20, 0, 20, 10}, false);
  // Bulge 0.5 turns the segment from (20,0) to (20,10) into an arc, and the command runs with the
  // typed 2.
  p.SetBulge(1, 0.5);
  Pick(p), Text("2");
  DhxdTOzxd_Click(h.session);
  auto left = OfType("AcDbPolyline");
  ASSERT_EQ(left.size(), 1u);
  // One blue (5) polyline remains, x 0 at its start and y 10 at its end, with the chords in
  // between. Exactly one command was sent to the drawing to join the pieces.
  EXPECT_EQ(left[0].Color().value, 5);
  const auto c = left[0].Coordinates().value;
  EXPECT_GT(c.size(), 6u);
  EXPECT_EQ(c.front(), 0);
  EXPECT_EQ(c[c.size() - 1], 10);
  EXPECT_EQ(d.sentCommands().size(), 1u);
}

TEST_F(LandClass, LineToFrame) {
  EntityRef sq = Lw({0, 0, 10, 0, 10, 10, 0, 10});
  // The pick point (3,4) becomes the frame's first corner. With width 2 and the square's length of
  // 40, the side is √80 ≈ 8.944.
  Pick(sq, 3, 4), Answer(InputAnswer::Text("2"));
  xianzhuangzhuankuang_Click(h.session);
  auto frames = OfType("AcDb2dPolyline");
  ASSERT_EQ(frames.size(), 1u);
  const auto c = frames[0].Coordinates().value;
  EXPECT_EQ(c[0], 3);
  EXPECT_EQ(c[1], 4);
  EXPECT_NEAR(c[3], 3 + 8.944, 1e-3);
  EXPECT_TRUE(frames[0].Closed().value);

  // A negative width is refused with a message and adds no frame.
  Pick(sq, 3, 4), Answer(InputAnswer::Text("-1"));
  xianzhuangzhuankuang_Click(h.session);
  EXPECT_EQ(OfType("AcDb2dPolyline").size(), 1u);
  EXPECT_TRUE(Said("不能为负数"));
}

}  // namespace
}  // namespace varnoth::landuse

namespace varnoth::landuse {
namespace {

TEST(RegisterLandClassCommands, EveryMenuItemHasItsProcedure) {
  // Registration must cover every menu procedure under these exact names and add no others: 23 in
  // all.
  CommandRegistry registry;
  RegisterLandClassCommands(registry);
  for (const char *name : {"BHXtoSX_Click",
                           "ZDDtoSx_Click",
                           "Findzddl_Click",
                           "ZHIxiandlx_Click",
                           "ZHIxianzdd_Click",
                           "xiangdlzj_Click",
                           "xianshiquanbu_Click",
                           "Adddlzj1_Click",
                           "Adddlzj2_Click",
                           "Deletedlzj_Click",
                           "CHONGxtbm_Click",
                           "DeleteTBM_Click",
                           "DeleteTsst_Click",
                           "BoundaryZQ_Click",
                           "Xbhxjc_Click",
                           "JCDYX_Click",
                           "Jccfxd_Click",
                           "Lwpolylinejiao_Click",
                           "HB2FHX_Click",
                           "DKXD_Click",
                           "HutoXD_Click",
                           "DhxdTOzxd_Click",
                           "xianzhuangzhuankuang_Click"})
    EXPECT_TRUE(registry.contains(name)) << name;
  EXPECT_EQ(registry.names().size(), 23u);
}

}  // namespace
}  // namespace varnoth::landuse
