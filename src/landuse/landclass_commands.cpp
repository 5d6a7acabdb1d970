// The land-class commands of the menus 地类界线处理 (classification),
// 图斑面处理 (search, labels, fills) and 图层显示 (display presets).

#include "landuse/landclass_commands.h"

#include <string>
#include <vector>

#include "cad/automation/acad_link.h"
#include "cad/automation/session.h"
#include "common/fields.h"
#include "landuse/landclass.h"
#include "landuse/landclass_host.h"
#include "landuse/landuse.h"

namespace varnoth::landuse {

using cad::Document;
using cad::EntityRef;
using cad::Point3;

namespace {

constexpr std::string_view kDone = "\n程序运行完成！";

// One classification loop: pick, mark red, ask the layer name; an empty
// answer ends (the entity gets its colour back).
template <class AskName>
void ClassifyLoop(Session &s, AskName askName) {
  Document *doc = AttachedShown(s);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  cad::Layers layers = doc->GetLayers();
  while (true) {
    auto pick = u.GetEntity("请选择地类边界:");
    if (!pick) return;
    EntityRef e = pick.value.first;
    const int colour = e.Color().value;
    e.SetColor(cad::kMarkRed);
    std::optional<std::pair<std::string, std::string>> named = askName(u);
    if (!named) {
      e.SetColor(colour);
      return;
    }
    const auto &[name, code] = *named;
    if (!layers.Add(name)) {
      // A name the drawing cannot take: the entity stays where it was.
      u.Prompt("图层名无效：" + code + "\n");
      e.SetColor(colour);
      continue;
    }
    layers.SetLayerOn(name, false);
    e.SetLayer(name);
    e.SetColor(colour);
    e.Update();
  }
}

std::string Answer(cad::Utility &u, const std::string &prompt) {
  auto a = u.GetString(true, prompt);
  return a ? a.value : std::string();
}

void ShowPreset(Session &s, DisplayPreset preset) {
  Document *doc = AttachedQuiet(s);
  if (!doc) return;
  cad::Layers layers = doc->GetLayers();
  doc->SetActiveLayer("0");
  for (long i = 1; i < layers.Count(); ++i) {
    auto layer = layers.Item(i);
    if (!layer) continue;
    layers.SetLayerOn(layer.value.Name, PresetShowsLayer(preset, layer.value.Name));
  }
}

// A class label at p: middle centre, red, on the label layer.
void AddLabel(Document &doc, const std::string &code, const Point3 &p, double height) {
  auto t = doc.GetModelSpace().AddText(code, p, height);
  if (!t) return;
  t.value.SetAlignment(10);
  t.value.SetTextAlignmentPoint(p);
  t.value.SetColor(cad::kMarkRed);
  t.value.SetLayer(std::string(kLabelLayer));
}

bool Inside(const std::vector<double> &xy, double px, double py) {
  std::vector<double> x, y;
  for (size_t k = 0; k + 1 < xy.size(); k += 2) {
    x.push_back(xy[k]);
    y.push_back(xy[k + 1]);
  }
  if (x.empty()) return false;
  return PointInPoly(static_cast<int>(x.size()) - 1, x, y, px, py);
}

// The labels of both label commands; `middleChord` chooses the point tried
// first and what becomes of a polyline labelled by hand.
void LabelPatches(Session &s, bool middleChord) {
  Document *doc = AttachedShown(s);
  if (!doc) return;
  cad::SelectionSet *set = ScreenSelection(doc, "text", "LWPOLYLINE");
  if (!set) return;
  doc->GetLayers().Add(std::string(kLabelLayer));
  cad::Utility &u = doc->GetUtility();
  for (EntityRef e : set->Items()) {
    auto box = e.GetBoundingBox();
    if (!box) continue;
    const int colour = e.Color().value;
    const double width = e.ConstantWidth().value;
    const auto [lo, hi] = box.value;
    cad::ZoomWindow(s, lo, hi);
    std::optional<Point3> p;
    if (!middleChord) {
      p = Point3{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, 0};
    } else {
      const double ym = (lo.y + hi.y) / 2;
      auto line = doc->GetModelSpace().AddLightWeightPolyline({lo.x, ym, hi.x, ym});
      if (line) {
        auto crossings = e.IntersectWith(line.value);
        line.value.Delete();
        // Under two crossings there is no point of its own: the person places it.
        if (auto m = crossings ? MiddleChordLabelPoint(crossings.value) : std::nullopt)
          p = Point3{(*m)[0], (*m)[1], 0};
      }
    }
    const std::string code = LayerClassCode(e.Layer().value);
    const auto xy = e.WorldCoordinates().value;
    if (p && Inside(xy, p->x, p->y)) {
      AddLabel(*doc, code, *p, 5);
      if (!middleChord) {
        e.SetConstantWidth(0);
        e.SetColor(colour);
      }
      continue;
    }
    e.SetColor(cad::kMarkWhite);
    e.SetConstantWidth(0.5);
    auto at = u.GetPoint(std::nullopt, "请输入注记位置：");
    if (!at) {
      // Cancelled: no label; the polyline as it was.
      e.SetConstantWidth(middleChord ? width : 0);
      e.SetColor(colour);
      continue;
    }
    AddLabel(*doc, code, at.value, middleChord ? 2 : 5);
    if (!middleChord) {
      e.SetConstantWidth(0);
      e.SetColor(colour);
    }
  }
  if (!middleChord) u.Prompt(std::string(kDone));
}

}  // namespace

// ---- classification ----------------------------------------------------------

void BHXtoSX_Click(Session &s) {
  ClassifyLoop(s, [](cad::Utility &u) -> std::optional<std::pair<std::string, std::string>> {
    std::string code = Answer(u, "请输入地类编码：");
    if (TrimBlanks(code).empty()) return std::nullopt;
    return std::pair{ClassLayerName(code), code};
  });
}

void ZDDtoSx_Click(Session &s) {
  ClassifyLoop(s, [](cad::Utility &u) -> std::optional<std::pair<std::string, std::string>> {
    std::string island = TrimBlanks(Answer(u, "请输入地类编码："));
    std::string around = TrimBlanks(Answer(u, "所属地类内部："));
    if (island.empty()) return std::nullopt;
    return std::pair{IslandLayerName(island, around), island};
  });
}

// ---- display -----------------------------------------------------------------

void ZHIxiandlx_Click(Session &s) { ShowPreset(s, DisplayPreset::ClassLines); }
void ZHIxianzdd_Click(Session &s) { ShowPreset(s, DisplayPreset::Islands); }
void xiangdlzj_Click(Session &s) { ShowPreset(s, DisplayPreset::AllClasses); }

void xianshiquanbu_Click(Session &s) {
  if (Document *doc = AttachedQuiet(s)) doc->SendCommand("-layer\ron\r*\r\r");
}

// ---- search ------------------------------------------------------------------

void Findzddl_Click(Session &s) {
  Document *doc = AttachedShown(s);
  if (!doc) return;
  cad::SelectionSet *set = ScreenSelection(doc, "text", "LWPOLYLINE");
  if (!set) return;
  cad::Utility &u = doc->GetUtility();
  const std::string wanted = UpperAscii(TrimBlanks(Answer(u, "请输入地类代码：")));
  for (EntityRef e : set->Items()) {
    if (LayerClassCode(e.Layer().value) != wanted) continue;
    if (auto box = e.GetBoundingBox()) cad::ZoomWindow(s, box.value.first, box.value.second);
    e.SetConstantWidth(0.5);
    auto xy = e.WorldCoordinates();
    if (xy && xy.value.size() >= 2)
      cad::FlagLine(*doc, xy.value[0], xy.value[1], cad::FlagLineForm::kOldStyleDown);
  }
  u.Prompt(std::string(kDone));
}

// ---- labels ------------------------------------------------------------------

void Adddlzj1_Click(Session &s) { LabelPatches(s, false); }
void Adddlzj2_Click(Session &s) { LabelPatches(s, true); }

void Deletedlzj_Click(Session &s) {
  Document *doc = AttachedShown(s);
  if (!doc) return;
  cad::SelectionSet *set = cad::ScratchSelectionSet(doc, "text");
  if (!set) return;
  cad::Filter f = TypeFilter("TEXT");
  f.push_back({8, std::string(kLabelLayer)});
  set->Select(cad::SelectMode::All, {}, {}, f);
  set->Erase();
  doc->GetUtility().Prompt(std::string(kDone));
}

// ---- fills -------------------------------------------------------------------

void CHONGxtbm_Click(Session &s) {
  Document *doc = AttachedShown(s);
  if (!doc) return;
  cad::SelectionSet *set = ScreenSelection(doc, "text", "LWPOLYLINE,POLYLINE");
  if (!set) return;
  cad::Utility &u = doc->GetUtility();
  if (set->Count() == 0) {
    u.Prompt("没有选择任何线型！");
    return;
  }
  doc->GetLayers().Add(std::string(kHatchLayer));
  doc->SendCommand("-layer\ron\rhatch\r\r");
  auto answer = u.GetString(false, "是否需要不同的颜色区分图斑(Y/N)<Y>");
  HatchColourCycle colours(answer ? answer.value : std::string());
  cad::ModelSpace ms = doc->GetModelSpace();
  for (EntityRef e : set->Items()) {
    auto hatch = ms.AddHatch(0, "SOLID", true);
    if (!hatch) continue;
    const int colour = colours.next();
    if (!hatch.value.AppendOuterLoop({e})) {
      // A boundary the fill cannot take (an open polyline): no empty hatch is left.
      hatch.value.Delete();
      continue;
    }
    hatch.value.SetColor(colour);
    hatch.value.SetLayer(std::string(kHatchLayer));
  }
}

void DeleteTBM_Click(Session &s) {
  Document *doc = AttachedShown(s);
  if (!doc) return;
  cad::SelectionSet *set = cad::ScratchSelectionSet(doc, "text");
  if (!set) return;
  cad::Filter f = TypeFilter("HATCH");
  f.push_back({8, std::string("HATCH")});
  set->Select(cad::SelectMode::All, {}, {}, f);
  set->Erase();
}

void DeleteTsst_Click(Session &s) {
  Document *doc = AttachedQuiet(s);
  if (!doc) return;
  if (s.acadApp) s.acadApp->Visible = true;
  cad::Utility &u = doc->GetUtility();
  while (true) {
    auto pick = u.GetEntity("选择实体颜色后选择实体:");
    if (!pick) return;
    const int colour = pick.value.first.Color().value;
    cad::SelectionSet *set = cad::ScratchSelectionSet(doc, "text");
    if (!set) return;
    cad::Filter f{{62, std::to_string(colour)}};
    f.push_back({0, std::string("LWPOLYLINE")});
    set->SelectOnScreen(f);
    set->Erase();
  }
}

}  // namespace varnoth::landuse
