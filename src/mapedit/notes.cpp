#include "mapedit/notes.h"

#include <algorithm>
#include <cmath>

#include "common/fields.h"
#include "common/numfmt.h"
#include "common/vberror.h"
#include "mapedit/computations.h"
#include "mapedit/mapedit.h"
#include "mapedit/support.h"

namespace varnoth::mapedit {

// ---- CASS text notes ---------------------------------------------------------

void CASSTEXTZJ1_Click(Session &s, int index) {
  const auto item = NoteMenuItem(index);
  if (!item) return;
  Document *doc = Attach(s, false);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  const double k = cad::MapScaleFactor(*doc);
  std::string text = item->text;
  if (item->input == NoteInput::Real) {
    auto v = u.GetReal("\r\n" + item->prompt);
    if (!v) return;
    text = PlainNumber(v.value);
  } else if (item->input == NoteInput::Word) {
    auto w = u.GetString(false, "\r\n" + item->prompt);
    if (w.outcome == cad::InputOutcome::Esc) return;
    text = w.value;
  }
  auto p = u.GetPoint(std::nullopt, "\r\n注记的位置:");
  if (!p) return;
  auto t = doc->GetModelSpace().AddText(text, p.value, item->height * k);
  if (!t) return;
  EntityRef note = t.value;
  if (item->colour) note.SetColor(item->colour);
  if (item->widthOne) note.SetScaleFactor(1);
  note.SetAlignment(10);
  note.SetTextAlignmentPoint({p.value.x, p.value.y, 0});
  if (!item->code.empty()) {
    if (!note.SetXData(CassCode("South", item->code))) {
      CheckCassObjects(*doc, {{"app", "South"}});
      return;
    }
    Say(*doc, item->message);
  }
  if (!note.SetLayer("ZJ")) {
    CheckCassObjects(*doc, {{"layer", "ZJ"}});
    return;
  }
  note.Update();
}

void yuaddkuaohao_Click(Session &s) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text");
  if (!ss) return;
  Say(*doc, "\r\n请稍候......");
  ss->Select(cad::SelectMode::All, {}, {}, {{0, std::string("text")}, {8, std::string("ZJ,sxss")}});
  for (EntityRef t : ss->Items()) {
    if (KeyIsDown(s)) return;
    const NoteCleanup c = CleanupNote(t.Height().value, t.TextString().value);
    if (c.height) t.SetHeight(*c.height);
    if (c.rotation) t.SetRotation(*c.rotation);
    if (c.text) t.SetTextString(*c.text);
  }
  Say(*doc, "操作完成！");
}

void shuimiangaochenzj_Click(Session &s) {
  Document *doc = Attach(s, false);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  cad::ModelSpace ms = doc->GetModelSpace();
  while (true) {
    auto p = u.GetPoint(std::nullopt, "高程点位:");
    if (!p || (p.value.x == 0 && p.value.y == 0)) return;
    Point3 q = p.value;
    if (p.value.z != 0) {
      auto at = u.GetPoint(std::nullopt, "请输入注记位置:");
      if (!at) return;
      q = {at.value.x, at.value.y, p.value.z};
    }
    auto line = ms.AddLine({q.x - 3.5, q.y, 0}, {q.x + 3.5, q.y, 0});
    if (!line || !line.value.SetLayer("zj")) {
      CheckCassObjects(*doc, {{"layer", "zj"}});
      return;
    }
    const Now now = LocalNow();
    for (const auto &[text, at] :
         {std::pair{WaterNoteDate(now.year, now.month, now.day),
                    Point3{q.x - 3.3, q.y - 1.35, q.z}},
          std::pair{NumberPattern(q.z, "0.00"), Point3{q.x - 1.8, q.y + 0.35, 0}}}) {
      auto t = ms.AddText(text, at, 1);
      if (!t) return;
      t.value.SetScaleFactor(0.8);
      t.value.SetLayer("zj");
    }
  }
}

// ---- road-name lettering -----------------------------------------------------

void crooslinetext_Click(Session &s) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  cad::ScratchSelectionSet(doc, "text");
  auto answer = u.GetString(true, "请输入要注记的文字(默认字体名为[等线体]):");
  const std::string name = TrimBlanks(answer ? answer.value : std::string());
  if (name.empty()) return;
  const std::vector<std::string> chars = Characters(name);
  const int n = static_cast<int>(chars.size());
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text");
  if (!ss) return;
  Say(*doc, "请选择方向线(线段):");
  ss->SelectOnScreen({{0, std::string("LWPOLYLINE")}});
  std::vector<EntityRef> lines = ss->Items();
  if (lines.empty()) return;
  auto sp = u.GetInteger("请输入字间隔[按线平分<默认>]:");
  const int spacing = sp ? static_cast<int>(sp.value) : 0;
  double h = 0;
  while (true) {
    auto hh = u.GetReal("请输入文字高度<默人1.50>:");
    h = hh ? hh.value : 0;
    if (h >= 0) break;
  }
  if (h == 0) h = 1.5;
  const bool styled = CheckCassObjects(*doc, {{"style", "等线体"}});
  const Now now = LocalNow();
  cad::Groups groups = doc->GetGroups();
  for (std::size_t j = 0; j < lines.size(); ++j) {
    const std::string group = RoadGroupName(now.year, now.month, now.day, now.hour, now.minute,
                                            now.second, static_cast<int>(j) + 1);
    groups.Add(group);
    const std::vector<Point3> v = Vertices(lines[j]);
    if (v.size() < 2) continue;
    std::vector<EntityRef> texts;
    for (int i = 0; i < n; ++i) {
      const RoadChar c = RoadCharacter(v[0], v[1], i, n, spacing, h);
      if (!c.drawn) {
        Say(*doc, "线方向不正确！");
        continue;
      }
      auto t = doc->GetModelSpace().AddText(chars[static_cast<std::size_t>(i)], c.point, h);
      if (!t) continue;
      t.value.SetRotation(c.rotation);
      if (c.widthOne) t.value.SetScaleFactor(1);
      if (styled) t.value.SetStyleName("等线体");
      if (c.centred) {
        t.value.SetAlignment(10);
        t.value.SetTextAlignmentPoint(c.point);
      }
      texts.push_back(t.value);
    }
    groups.AppendItems(group, texts);
    // A line lettered with nothing stays, so that it can be drawn again.
    if (!texts.empty() || n == 0) lines[j].Delete();
  }
}

// ---- elevation points --------------------------------------------------------

Point3 ContourInterpolation(const Point3 &p1, const Point3 &p2, const Point3 &cursor) {
  const double dx = p2.x - p1.x, dy = p2.y - p1.y;
  const double l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((cursor.x - p1.x) * dx + (cursor.y - p1.y) * dy) / l2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return {p1.x + t * dx, p1.y + t * dy, p1.z + t * (p2.z - p1.z)};
}

std::string ContourHeightText(double z) { return NumberPattern(z, "0.00"); }

std::optional<ContourPoint> InterpolateContour(Document &doc) {
  auto p1 = PickPoint(doc, "选择等高线:");
  if (!p1) return std::nullopt;
  auto p2 = PickPoint(doc, "选择相邻等高线:");
  if (!p2) return std::nullopt;
  auto line = doc.GetModelSpace().AddLine(*p1, *p2);
  auto p = PickPoint(doc, "在线段间点一下:");
  if (line) line.value.Delete();
  if (!p) return std::nullopt;
  return ContourPoint{*p, ContourHeightText(p->z)};
}

void addgcd_Click(Session &s) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  auto answer =
      doc->GetUtility().GetString(true, "输入绘图比例尺: (<1> 1:500 /<2> 1:1000 / <3> 1:2000):");
  const ElevationScale sc = ElevationScaleOf(answer ? answer.value : std::string());
  doc->SetVariable("OSMODE", 512L);
  bool checked = false;
  while (auto cp = InterpolateContour(*doc)) {
    if (!checked) {
      CheckCassObjects(*doc, {{"layer", "gcd"}, {"block", "gc200"}, {"app", "south"}});
      checked = true;
    }
    const Point3 p = cp->point;
    if (auto t = doc->GetModelSpace().AddText(cp->heightText, p, sc.textHeight)) {
      EntityRef note = t.value;
      note.SetLayer("gcd");
      note.SetAlignment(9);
      note.SetTextAlignmentPoint({p.x + 0.6, p.y, p.z});
      note.SetScaleFactor(0.8);
      note.Update();
      note.SetXData(CassCode("south", "202111"));
      note.Update();
    }
    if (auto b =
            doc->GetModelSpace().InsertBlock(p, "gc200", sc.symbolScale, sc.symbolScale, 1.0, 0)) {
      b.value.SetLayer("gcd");
      b.value.SetXData(CassCode("south", "202101"));
    }
  }
}

// ---- elevation note tools ----------------------------------------------------

void laheightaddnumber_Click(Session &s) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text");
  if (!ss) return;
  ss->SelectOnScreen({{8, std::string("gcd,laheight")}});
  if (ss->Count() == 0) return;
  auto d = doc->GetUtility().GetReal(
      "该功能只能选择GCD和Laheight两个层的高程点。输入要更该的高差常数(+/-):");
  if (!d) return;
  for (EntityRef e : ss->Items()) {
    const std::string name = UpperAscii(e.ObjectName().value);
    if (name == "ACDBBLOCKREFERENCE") {
      e.Move({0, 0, 0}, {0, 0, d.value});
      e.Update();
    } else if (name == "ACDBTEXT") {
      const std::string old = e.TextString().value;
      // A note that is no number (a name on the layer) is left as it is, and
      // so is one whose number is beyond the double range: the others go on.
      if (!BeginsWithNumber(old)) continue;
      const std::optional<double> v = NoteNumber(old);
      if (!v) continue;
      e.SetTextString(NumberPattern(*v + d.value, "0.00"));
      e.SetColor(cad::kMarkCyan);
      const Point3 at = e.InsertionPoint().value;
      cad::ZoomWindow(s, {at.x - 10, at.y - 6, 0}, {at.x + 13, at.y + 6, 0});
      e.Update();
    }
  }
  doc->GetSelectionSets().Delete("text");
}

void laheightgcdqw_Click(Session &s) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  auto layer = u.GetString(true, "请输入要处理的图层:");
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text");
  if (!ss) return;
  ss->SelectOnScreen({{0, std::string("text")}, {8, layer ? layer.value : std::string()}});
  if (ss->Count() == 0) {
    Say(*doc, "没有选择的文字");
    return;
  }
  auto n = u.GetReal("更改的高程点位数：");
  const std::string pattern = n ? DecimalPattern(n.value) : std::string();
  for (EntityRef t : ss->Items()) t.SetTextString(ReformatNote(t.TextString().value, pattern));
}

}  // namespace varnoth::mapedit
