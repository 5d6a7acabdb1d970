#include "mapedit/tools.h"

#include "common/numfmt.h"
#include "common/vberror.h"
#include "mapedit/computations.h"
#include "mapedit/support.h"

namespace varnoth::mapedit {

// ---- selection tools ---------------------------------------------------------

namespace {

void SelectKind(Session &s, const char *types) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text");
  if (!ss) return;
  ss->SelectOnScreen({{0, std::string(types)}});
  Say(*doc, "已完成选择!");
}

}  // namespace

void selectforcass_polyline_Click(Session &s) { SelectKind(s, "polyline,lwpolyline"); }
void Selectline_Click(Session &s) { SelectKind(s, "line"); }
void selectforcass_text_Click(Session &s) { SelectKind(s, "text"); }
void selectforcass_block_Click(Session &s) { SelectKind(s, "insert"); }
void Selectpoint_Click(Session &s) { SelectKind(s, "point"); }

void selectforcass_color_Click(Session &s) {
  Document *doc = Attach(s, false, Show::Visible);
  if (!doc) return;
  auto pick = doc->GetUtility().GetEntity("选择实体颜色后选择实体:");
  if (!pick) return;
  auto colour = pick.value.first.Color();
  if (!colour) return;
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text");
  if (!ss) return;
  ss->SelectOnScreen({{62, std::to_string(colour.value)}});
}

void Select_layer_Click(Session &s) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  auto pick = doc->GetUtility().GetEntity("选择图层:");
  if (!pick) return;
  const std::string layer = pick.value.first.Layer().value;
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text");
  if (!ss) return;
  ss->Select(cad::SelectMode::All, {}, {}, {{8, layer}});
  Say(*doc, "[" + layer + "]" + "选择指定图层中的实体已完成！");
}

void entitybianzhou_Click(Session &s) {
  Document *doc = Attach(s, false, Show::Visible);
  long style = 0;
  if (doc) {
    if (auto v = doc->GetVariable("pickstyle"))
      style = static_cast<long>(cad::VariantNumber(v.value).value_or(0));
  }
  const bool on = style != 1;
  const std::string caption = std::string("实体编组控制") + (on ? "(开)" : "(关)");
  if (doc) doc->SetVariable("pickstyle", on ? 1L : 0L);
  s.captions["entitybianzhou"] = caption;
  if (s.shell) s.shell->refreshCaptions();
  if (doc) Say(*doc, caption + "\r\n");
}

// ---- boundaries, regions, polylines ------------------------------------------

void addareaatboxboundary_Click(Session &s) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  const cad::XItems tag{
      {1001, std::string("south")}, {1000, std::string("310000")}, {1000, std::string("112")}};
  cad::Utility &u = doc->GetUtility();
  auto answer = u.GetString(false, "是否注记面积值？[Y/N]<N>:");
  const bool note = answer && (answer.value == "Y" || answer.value == "y");
  doc->SetVariable("osmode", 0L);
  cad::ModelSpace ms = doc->GetModelSpace();
  bool checked = false;
  while (true) {
    const long count = ms.Count();
    auto p = PickPoint(*doc, "指定图形内部点: ");
    if (!p) return;
    doc->SendCommand("_-Boundary\r" + PlainNumber(p->x) + "," + PlainNumber(p->y) + "\r\r");
    if (ms.Count() <= count) {
      Say(*doc, "\r\n未发现有效的边界。\r\n");
      continue;
    }
    // With islands the boundary made is several loops: the outer one is
    // tagged, the note gives the area of the region picked.
    auto region = cad::BoundaryRegionArea(ms, count, ms.Count());
    if (!region) continue;
    EntityRef outer = region->outer;
    if (note) {
      if (auto t = ms.AddText(AreaNote(region->area), *p, 2)) {
        t.value.SetColor(cad::kMarkGreen);
        t.value.SetAlignment(10);
        t.value.SetTextAlignmentPoint(*p);
      }
    }
    outer.SetColor(cad::kMarkGreen);
    if (!outer.SetXData(tag) && !checked) {
      CheckCassObjects(*doc, {{"app", "south"}});
      checked = true;
    }
  }
}

void AddRegFromPLline(Session &s) {
  cad::SelectionSet *ss = cad::CreateSelectionSet(s, "ss");
  Document *doc = cad::ActiveDocument(s);
  if (!ss || !doc) return;
  if (!ss->SelectOnScreen(cad::BuildFilter({0L, std::string("*POLYLINE")}))) return;
  cad::ModelSpace ms = doc->GetModelSpace();
  for (EntityRef e : ss->Items()) ms.AddRegion({e});
}

void addnewgroup_Click(Session &s) {
  if (!Attach(s, false, Show::Not)) return;
  AddRegFromPLline(s);
}

void plineatspline_Click(Session &s, int index) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text");
  if (!ss) return;
  ss->SelectOnScreen({{0, std::string("POLYLINE,lwPOLYLINE")}});
  const std::string option = index == 0 ? "d" : "s";
  for (EntityRef e : ss->Items())
    doc->SendCommand("_PEDIT\r" + cad::axEnt2lspEnt(e) + "\r" + option + "\r\r");
  Say(*doc, "已完成操作!");
}

void polylinewidth_Click(Session &s) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text");
  if (!ss) return;
  ss->SelectOnScreen({{0, std::string("LWPOLYLINE,POLYLINE")}});
  if (ss->Count() == 0) {
    Say(*doc, "没有选择任何线型！");
    return;
  }
  auto w = doc->GetUtility().GetReal("输入要修改的线宽值:");
  const std::string text = w ? PlainNumber(w.value) : std::string();
  for (EntityRef e : ss->Items()) {
    e.SetConstantWidth(text.empty() ? 0 : LeadingNumber(text));
    e.Update();
  }
  Say(*doc, "已修改线型宽度为：" + text);
}

}  // namespace varnoth::mapedit
