// Selections, the group switch, boundaries, regions and polyline tools in the host.

#include <gtest/gtest.h>

#include "cad/automation/acad_link.h"
#include "mapedit_host.h"

namespace varnoth::mapedit {
namespace {

using cad::EntityRef;
using test::MapEditHost;

TEST(MapEditTools, SelectionsAndTheGroupSwitch) {
  MapEditHost h;
  EntityRef a = h.Ms().AddLine({0, 0, 0}, {1, 1, 0}).value;
  a.SetLayer("DLSS");
  EntityRef b = h.Ms().AddText("t", {0, 0, 0}, 1).value;
  h.Answers({"entity " + a.Handle()});
  h.Run("Select_layer_Click");
  EXPECT_EQ(h.doc->GetSelectionSets().Item("text").value->Count(), 1);
  EXPECT_EQ(h.input.commandLine.back(), "[DLSS]选择指定图层中的实体已完成！");

  h.Answers({"select " + a.Handle() + " " + b.Handle()});
  h.Run("Selectline_Click");
  EXPECT_EQ(h.doc->GetSelectionSets().Item("text").value->Items(), std::vector<EntityRef>{a});
  EXPECT_EQ(h.input.commandLine.back(), "已完成选择!");

  // ByLayer picks select ByLayer entities only.
  b.SetColor(1);
  h.Answers({"entity " + a.Handle(), "select " + a.Handle() + " " + b.Handle()});
  h.Run("selectforcass_color_Click");
  EXPECT_EQ(h.doc->GetSelectionSets().Item("text").value->Items(), std::vector<EntityRef>{a});

  // Esc at the pick leaves the set as it was; the text item takes no MTEXT.
  h.Answers({"esc"});
  h.Run("Select_layer_Click");
  EXPECT_EQ(h.doc->GetSelectionSets().Item("text").value->Items(), std::vector<EntityRef>{a});
  EntityRef m = h.Ms().AddMText({0, 0, 0}, 10, "m").value;
  h.Answers({"select " + a.Handle() + " " + b.Handle() + " " + m.Handle()});
  h.Run("selectforcass_text_Click");
  EXPECT_EQ(h.doc->GetSelectionSets().Item("text").value->Items(), std::vector<EntityRef>{b});

  h.doc->SetVariable("PICKSTYLE", 3L);
  h.Run("entitybianzhou_Click");
  EXPECT_EQ(h.session.captions["entitybianzhou"], "实体编组控制(开)");
  h.Run("entitybianzhou_Click");
  EXPECT_EQ(h.session.captions["entitybianzhou"], "实体编组控制(关)");
  EXPECT_EQ(std::get<long>(h.doc->GetVariable("PICKSTYLE").value), 0);
  EXPECT_EQ(h.input.commandLine.back(), "实体编组控制(关)\r\n");
}

TEST(MapEditTools, BoundaryTagsTheOuterLoopAndNotesTheRegionArea) {
  MapEditHost h;
  EntityRef outer = h.Ms().AddLightWeightPolyline({0, 0, 40, 0, 40, 30, 0, 30}).value;
  outer.SetClosed(true);
  EntityRef island = h.Ms().AddLightWeightPolyline({10, 10, 20, 10, 20, 20, 10, 20}).value;
  island.SetClosed(true);
  h.Answers({"string y", "point 5,5", "point 500,500", "esc"});
  h.Run("addareaatboxboundary_Click");
  const long n = h.Ms().Count();
  ASSERT_GE(n, 5);
  // The area note (the outer loop less its island) and, among the new loops,
  // the outer one green and tagged.
  EntityRef note = h.Ms().Item(n - 1).value;
  EXPECT_EQ(note.TextString().value, "1100.00平方米(合1.650亩)");
  int tagged = 0;
  for (long i = 2; i < n - 1; ++i) {
    EntityRef e = h.Ms().Item(i).value;
    if (e.GetXData().value.empty()) continue;
    ++tagged;
    EXPECT_NEAR(e.Area().value, 1200, 1e-6);
    EXPECT_EQ(e.Color().value, 3);
    EXPECT_EQ(e.GetXData().value.size(), 3u);
  }
  EXPECT_EQ(tagged, 1);
  EXPECT_EQ(h.input.commandLine.back(), "\r\n未发现有效的边界。\r\n");
}

TEST(MapEditTools, WidthAndCurveConversion) {
  MapEditHost h;
  EntityRef lw = h.Ms().AddLightWeightPolyline({0, 0, 10, 0, 10, 8}).value;
  EntityRef old = h.Ms().AddPolyline({0, 0, 0, 5, 5, 0}).value;
  h.Answers({"select " + lw.Handle() + " " + old.Handle(), "real 0.5"});
  h.Run("polylinewidth_Click");
  EXPECT_EQ(lw.ConstantWidth().value, 0.5);
  EXPECT_EQ(old.ConstantWidth().value, 0.5);
  EXPECT_EQ(h.input.commandLine.back(), "已修改线型宽度为：0.5");
  h.Answers({"select"});
  h.Run("polylinewidth_Click");
  EXPECT_EQ(h.input.commandLine.back(), "没有选择任何线型！");

  h.Answers({"select " + lw.Handle() + " " + old.Handle()});
  h.Run("plineatspline_Click", 1);
  const auto &sent = h.doc->sentCommands();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2], "_PEDIT\r" + cad::axEnt2lspEnt(lw) + "\rs\r\r");
  EXPECT_EQ(h.input.commandLine.back(), "已完成操作!");
}

}  // namespace
}  // namespace varnoth::mapedit
