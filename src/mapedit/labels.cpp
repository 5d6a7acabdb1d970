/*
 * These commands label control points and polyline vertices with leader coordinates, correct and
 * rescale control-point notes, write grid coordinates, annotate side lengths, sort the side-ends
 * file, and report distances and sequence numbers. Most of them attach to the document, select
 * entities through scratch selection sets, ask for points, and add texts to model space. The label
 * commands share ScaleDenominator, with k = denominator / 500, and LabelPoint. The length commands
 * write d:\1.txt, and shandianpaixu later reads that file and writes x.txt and 2.txt from it.
 */
#include "mapedit/labels.h"

#include <filesystem>
#include <set>

#include "common/command_write.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "mapedit/computations.h"
#include "mapedit/support.h"

namespace varnoth::mapedit {

namespace fs = std::filesystem;

namespace {

// A scale denominator: asked again while it is 0 or below; none on cancel.
std::optional<double> ScaleDenominator(Document &doc) {
  // Zero and negative answers ask again; only a cancel ends the loop. For example, 1000 gives k =
  // 2 in the callers.
  while (true) {
    auto d = doc.GetUtility().GetReal("请输入比例尺分母：");
    if (!d) return std::nullopt;
    if (d.value > 0) return d.value;
  }
}

// Makes "ZB_ZJ" the current layer.
void LabelLayer(Document &doc) {
  // The layer is added before it is made active, so it exists when it becomes current.
  doc.GetLayers().Add("ZB_ZJ");
  doc.SetActiveLayer("ZB_ZJ");
}

// The leader and its two texts for one labelled point, in the colour of their
// layer; the marker circle stays while the label point is asked and goes on
// every way out. Returns the three entities, or none when the pick is
// cancelled.
std::optional<std::vector<EntityRef>> LabelPoint(Session &s, Document &doc, const Point3 &p,
                                                 double k, double lowerDrop, const Point3 &zoomLow,
                                                 const Point3 &zoomHigh, const std::string &upper) {
  cad::ModelSpace ms = doc.GetModelSpace();
  // The easting is formatted to three decimals before it is passed to LeaderLayout with the label
  // point.
  const std::string easting = NumberPattern(p.x, "0.000");
  cad::ZoomWindow(s, zoomLow, zoomHigh);
  // The marker circle has a fixed radius of 0.5, whatever k is.
  auto circle = ms.AddCircle({p.x, p.y, 0}, 0.5);
  if (circle) {
    circle.value.SetColor(cad::kMarkByLayer);
    circle.value.Update();
  }
  auto l = doc.GetUtility().GetPoint(std::nullopt, "注记位置：");
  // A cancel deletes the marker and returns none, and every caller then ends its command.
  if (!l) {
    if (circle) circle.value.Delete();
    return std::nullopt;
  }
  const LeaderLabel lay = LeaderLayout(p, l.value, k, lowerDrop, easting);
  std::vector<EntityRef> made;
  if (auto leader =
          ms.AddPolyline({p.x, p.y, 0, l.value.x, l.value.y, 0, lay.bendEnd.x, lay.bendEnd.y, 0})) {
    leader.value.SetColor(cad::kMarkByLayer);
    leader.value.Update();
    made.push_back(leader.value);
  }
  for (const auto &[text, y] :
       {std::pair{upper, lay.upperY}, std::pair{EastingText(p.x), lay.lowerY}}) {
    if (auto t = ms.AddText(text, {lay.textX, y, 0}, 1.2 * k)) {
      t.value.SetColor(cad::kMarkByLayer);
      t.value.Update();
      made.push_back(t.value);
    }
  }
  if (circle) circle.value.Delete();
  return made;
}

}  // namespace

// ---- control points ----------------------------------------------------------

void biaozhukzdcoord_Click(Session &s) {
  Document *doc = Attach(s, false, Show::Visible);
  if (!doc) return;
  auto d = ScaleDenominator(*doc);
  if (!d) return;
  LabelLayer(*doc);
  const double k = *d / 500;
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text");
  if (!ss) return;
  // Group code 2 limits the selection to these block names and code 8 to the KZD layer; the zoom
  // window below is fixed and does not scale with k.
  ss->SelectOnScreen({{2, std::string("gc113,gc114,gc115,gc116,gc168")}, {8, std::string("KZD")}});
  for (EntityRef sym : ss->Items()) {
    const Point3 p = sym.InsertionPoint().value;
    if (!LabelPoint(s, *doc, p, k, 2, {p.x - 40, p.y - 36, 0}, {p.x + 43, p.y + 36, 0},
                    ControlUpperText(p.y, p.z)))
      return;
  }
}

void changekzdheight_Click(Session &s) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text");
  if (!ss) return;
  // Every gc115 block in the drawing is checked. A 20-unit window around its insertion point
  // selects the text on the kzd layer that may be its height note.
  ss->Select(cad::SelectMode::All, {}, {}, {{2, std::string("gc115")}});
  int n = 0;
  for (EntityRef sym : ss->Items()) {
    const Point3 p = sym.InsertionPoint().value;
    const Point3 lo{p.x - 10, p.y - 10, 0}, hi{p.x + 10, p.y + 10, 0};
    cad::ZoomWindow(s, lo, hi);
    cad::SelectionSet *li = cad::ScratchSelectionSet(doc, "li");
    if (!li) continue;
    li->Select(cad::SelectMode::Window, lo, hi,
               {{0, std::string("text")}, {8, std::string("kzd")}});
    for (EntityRef t : li->Items()) {
      if (!NeedsHeightCorrection(t.TextString().value, p.z)) continue;
      // A corrected note gets the symbol's z as PlainNumber and turns white, and the counter
      // reports how many were changed.
      t.SetTextString(PlainNumber(p.z));
      t.SetColor(cad::kMarkWhite);
      t.Update();
      ++n;
    }
  }
  doc->GetSelectionSets().Delete("li");
  doc->GetSelectionSets().Delete("text");
  Say(*doc,
      n == 0 ? "\r\n操作完成，没有可修改的数据!" : "\r\n共处理 " + std::to_string(n) + " 个数据!");
}

void gaibiankzdbili_Click(Session &s) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text");
  if (!ss) return;
  ss->SelectOnScreen();
  cad::Utility &u = doc->GetUtility();
  auto mm = u.GetInteger("控制点注记搜索倍数，如果出现个别控制点改变不正确，建设增加倍数<默认2>]:");
  // A cancelled or zero multiplier becomes 2; the search rectangle is 17m by 10m, so m = 2 gives
  // 34 by 20 around each block.
  const double m = mm && mm.value != 0 ? static_cast<double>(mm.value) : 2;
  auto f = u.GetReal("控制点放大或缩少倍数]:");
  if (!f || f.value == 0) return;
  // Each entity is scaled once, also when it lies in the rectangles of two symbols.
  std::set<std::uint64_t> scaled;
  for (EntityRef b : ss->Items()) {
    // Only block references act as symbol centres, and each scales what lies in its rectangle
    // about its own insertion point.
    if (UpperAscii(b.ObjectName().value) != "ACDBBLOCKREFERENCE" || !b.valid()) continue;
    cad::SelectionSet *t1 = cad::ScratchSelectionSet(doc, "text1");
    if (!t1) continue;
    const Point3 p = b.InsertionPoint().value;
    const double w = 8.5 * m, h = 5 * m;
    t1->SelectByPolygon(cad::SelectMode::WindowPolygon,
                        {p.x - w, p.y + h, 0, p.x - w, p.y - h, 0, p.x + w, p.y - h, 0, p.x + w,
                         p.y + h, 0, p.x - w, p.y + h, 0});
    for (EntityRef e : t1->Items())
      if (scaled.insert(e.handleValue()).second) e.ScaleEntity(p, f.value);
  }
}

// ---- coordinate annotation ---------------------------------------------------

void zhuobiaozhuji_Click(Session &s) {
  Document *doc = Attach(s, false, Show::Visible);
  if (!doc) return;
  auto pick = doc->GetUtility().GetEntity("选择多义线：");
  // The object name must match AcDbPolyline exactly, so other polyline kinds end the command.
  if (!pick || pick.value.first.ObjectName().value != "AcDbPolyline") return;
  const std::vector<Point3> v = Vertices(pick.value.first);
  auto d = ScaleDenominator(*doc);
  if (!d) return;
  const double k = *d / 500;
  LabelLayer(*doc);
  cad::Groups groups = doc->GetGroups();
  // The group is filled only after every vertex has its label; a cancel returns first and leaves
  // the labels already made outside any group.
  auto group = groups.Add("*");
  std::vector<EntityRef> slots;
  for (const Point3 &p : v) {
    auto made = LabelPoint(s, *doc, p, k, 2.4, {p.x - 20 * k, p.y - 16 * k, 0},
                           {p.x + 23 * k, p.y + 16 * k, 0}, NorthingText(p.y));
    if (!made) return;
    slots.insert(slots.end(), made->begin(), made->end());
  }
  if (group) groups.AppendItems(group.value, slots);
}

void zjzbfangge_Click(Session &s) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  const double k = cad::MapScaleFactor(*doc);
  // OSMODE 32 (intersection snap) is used for the picks, and the check runs once, before the first
  // texts.
  doc->SetVariable("OSMODE", 32L);
  bool checked = false;
  while (auto p = PickPoint(*doc, "\r\n注记的位置:")) {
    if (!checked) CheckCassObjects(*doc, {{"layer", "tk"}, {"style", "hz"}});
    checked = true;
    cad::ModelSpace ms = doc->GetModelSpace();
    auto look = [](EntityRef t) {
      t.SetLayer("tk");
      t.SetStyleName("hz");
      t.SetColor(cad::kMarkWhite);
    };
    if (auto t = ms.AddText(" Y " + GridCoordinate(p->x), {p->x + k, p->y, p->z}, 1.2 * k))
      look(t.value);
    if (auto t =
            ms.AddText(" X " + GridCoordinate(p->y), {p->x + k, p->y - 1.5 * k, p->z}, 1.2 * k)) {
      // The X text starts 1.5k below the Y text and is turned 1.5708 radians (about 90 degrees)
      // about the pick point.
      t.value.Rotate(*p, 1.5708);
      look(t.value);
    }
  }
  doc->SetVariable("OSMODE", 1L);
}

// ---- lengths -----------------------------------------------------------------

namespace {

void AnnotateSides(Session &s, bool houses) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text");
  if (!ss) return;
  // House mode takes every continuous lightweight polyline on jmd, uses the map scale factor as
  // text height and always measures the closing side. Otherwise polylines are picked on screen,
  // the height is 0.5, and only closed polylines get a closing side.
  double height = 0.5;
  if (houses) {
    height = cad::MapScaleFactor(*doc);
    ss->Select(
        cad::SelectMode::All, {}, {},
        {{0, std::string("LWPOLYLINE")}, {6, std::string("CONTINUOUS")}, {8, std::string("jmd")}});
  } else {
    ss->SelectOnScreen({{0, std::string("LWPOLYLINE,polyline")}});
  }
  cad::ModelSpace ms = doc->GetModelSpace();
  std::vector<std::string> lines;
  for (EntityRef pl : ss->Items()) {
    const std::vector<Point3> v = Vertices(pl);
    // The side-end lines of every polyline are collected for d:\1.txt, whether or not a side gets
    // a text.
    const std::vector<std::string> ends = SideEndLines(v);
    lines.insert(lines.end(), ends.begin(), ends.end());
    for (const SideText &st : SideTexts(v, houses || pl.Closed().value)) {
      auto t = ms.AddText(st.text, st.at, height);
      if (!t) continue;
      t.value.SetColor(cad::kMarkByLayer);
      // Turned first, so that the bottom-centred text is placed once.
      t.value.SetRotation(st.rotation);
      if (!st.closing) {
        // Alignment 13 is the bottom-centred placement used for open sides; the midpoint then
        // becomes the alignment point.
        t.value.SetAlignment(13);
        t.value.SetTextAlignmentPoint(st.at);
      }
      t.value.Update();
    }
  }
  // The file is rewritten on each run with the lines of this selection only.
  WriteFileLines(s, s.paths.MapWindowsPath("d:\\1.txt"), lines);
}

}  // namespace

void lenghtbiaozhu_Click(Session &s) { AnnotateSides(s, false); }
void setjmdlenght_Click(Session &s) { AnnotateSides(s, true); }

void shandianpaixu_Click(Session &s) {
  const fs::path in = s.paths.MapExistingPath("d:\\1.txt");
  const fs::path records = s.paths.MapWindowsPath("d:\\x.txt");
  const fs::path sorted = s.paths.MapWindowsPath("d:\\2.txt");
  std::vector<std::string> lines;
  std::error_code ec;
  // A missing d:\1.txt leaves lines empty, and the record file is then built from no lines.
  if (fs::exists(in, ec)) {
    try {
      lines = SplitLines(ReadTextBytes(in));  // copied as bytes, never decoded
    } catch (const FileError &e) {
      s.ui.messageBox("无法读取文件：" + in.string() + "\n" + FileErrorText(e), "错误",
                      MsgIcon::Stop);
      return;
    }
  }
  std::string file = RecordFile(lines);
  SortRecords(file);
  // The directory error is only kept in ec; a write that then fails is reported by WriteOrSay.
  fs::create_directories(records.parent_path(), ec);
  // x.txt is written before 2.txt, and a failed first write skips the second.
  if (!WriteOrSay(s.ui, records, file)) return;
  if (!WriteOrSay(s.ui, sorted, JoinLines(SortedLines(file)))) return;
}

// ---- distances and sequence numbers ------------------------------------------

void caldist_Click(Session &s) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  auto answer = u.GetString(false, "是不注记距离(Y/N)<Y>");
  const bool annotate = DistanceAnnotationOn(answer ? answer.value : std::string());
  double size = 0;
  if (annotate) {
    auto sz = u.GetInteger("文字注记大小<0.7>");
    // The size is read as an integer, so 0.7 comes only from a zero or cancelled answer.
    size = sz ? static_cast<double>(sz.value) : 0;
    if (size == 0) size = 0.7;
  }
  while (true) {
    doc->SetVariable("OSMODE", 1L);
    auto p1 = PickPoint(*doc, "\r\n选择点1:");
    if (!p1) break;
    auto p2 = PickPoint(*doc, "选择点2");
    if (!p2) break;
    std::optional<Point3> l;
    if (annotate) {
      // Snapping stays at 1 for the two measured points and is off only while the label point is
      // picked.
      doc->SetVariable("OSMODE", 0L);
      l = PickPoint(*doc, "注记位置:");
      if (!l) break;
    }
    // The distance is plan distance only: (0,0) to (3,4) gives 5, written "5.00".
    const std::string text = DistanceText(std::hypot(p1->x - p2->x, p1->y - p2->y));
    if (annotate) {
      cad::ModelSpace ms = doc->GetModelSpace();
      // The leader bends at the label point: p1, then the label point, then p2.
      auto leader = ms.AddPolyline({p1->x, p1->y, 0, l->x, l->y, 0, p2->x, p2->y, 0});
      auto label = ms.AddText(text, {l->x, l->y, 0}, size);
      if (label) label.value.Update();
      if (leader) leader.value.Update();
    } else {
      Say(*doc, "\r\n距离:" + text + "米\r");
    }
  }
  if (s.shell) s.shell->bringToFront();
}

void xunxu_zhu_Click(Session &s) {
  Document *doc = Attach(s, false);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  auto start = u.GetReal("\r\n请输入初始值:");
  if (!start) return;
  // The numbers count up by 1 from the start value, so 2.5 gives " 2.5", " 3.5" and so on, and the
  // loop stops after 1000000. Each text is 60 high.
  for (double i = start.value; i <= 1000000; i += 1) {
    auto p = u.GetPoint(std::nullopt, "\r\n注记的位置:");
    if (!p) return;
    auto t = doc->GetModelSpace().AddText(SequenceLabel(i), p.value, 60);
    if (!t) return;
    t.value.Update();
  }
}

}  // namespace varnoth::mapedit
