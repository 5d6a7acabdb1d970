#include "landuse/area_commands.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>

#include "cad/automation/acad_link.h"
#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "cad/view/window_button.h"
#include "common/command_write.h"
#include "common/numfmt.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "common/vberror.h"
#include "landuse/area_check_window.h"
#include "landuse/landclass_host.h"
#include "landuse/landuse.h"
#include "office/workbook.h"

namespace varnoth::landuse {

using cad::Document;
using cad::EntityRef;
using cad::Point3;

namespace {

constexpr const char *kPickColourPrompt = "选择实体颜色后选择实体:";
constexpr const char *kNoSheetText = "表格窗口没有打开，面积没有写入工作表。";
constexpr const char *kNoSheetTitle = "提示";

// Visible and, when asked, maximised; the window comes to the front. An
// empty window is not shown.
void BringAcadForward(Session &session, bool maximise) {
  cad::Application *app = session.acadApp;
  if (!cad::ActiveDocumentIfAny(session)) return;
  app->Visible = true;
  if (maximise) app->WindowState = 3;
  if (session.hostWindow) session.hostWindow->bringHostToFront(maximise);
}

// The scratch set "text" filled by the person's selection with the filter;
// empty when there is no drawing.
std::vector<EntityRef> SelectPolylines(Document *doc, const cad::Filter &filter) {
  cad::SelectionSet *set = cad::ScratchSelectionSet(doc, "text");
  if (!set) return {};
  set->SelectOnScreen(filter);
  return set->Items();
}

double AreaOf(const EntityRef &e) {
  const auto a = e.Area();
  return a ? a.value : 0;
}

std::vector<double> CoordinatesOf(const EntityRef &e) {
  auto c = e.Coordinates();
  return c ? c.value : std::vector<double>{};
}

std::string LayerOf(const EntityRef &e) {
  auto l = e.Layer();
  return l ? l.value : std::string();
}

// What a listing says of a figure beyond a number's range, in place of the
// figure ("地类“011”的面积数值超出范围，未计入总面积。"): `aside` tells what
// became of it.
constexpr const char *kBeyondRangeText = "的面积数值超出范围";
std::string BeyondRangeLine(const std::string &parcel, std::string_view aside = "") {
  return parcel + kBeyondRangeText + std::string(aside) + "。";
}
constexpr std::string_view kLeftOutOfTotal = "，未计入总面积";
constexpr std::string_view kNotReconciled = "，未能核对";
constexpr std::string_view kNotListed = "，未列出";
constexpr std::string_view kNotSearched = "，未参与查找";

// A polyline as a refusal names it: its place in the selection (from 1) and
// its handle, "第2条多义线（句柄 1F）".
std::string PolylineNamed(size_t place, const EntityRef &e) {
  return "第" + std::to_string(place) + "条多义线（句柄 " + e.Handle() + "）";
}

// The one check of every area a command computes, by the drawing or by the
// coordinate formula: a figure that is no number within the range (a
// polyline too large for it, coordinates whose products overflow) is never
// shown, written or added. It counts 0, and `refusal` names the polyline in
// its place, `aside` telling what became of it. A command that keeps each
// figure in single precision takes only those single precision holds.
struct AreaFigure {
  double value = 0;
  std::string refusal;  // empty for a sound figure
  bool sound() const { return refusal.empty(); }
};
enum class Precision { Double, Single };
AreaFigure CheckedArea(double area, size_t place, const EntityRef &e, std::string_view aside,
                       Precision precision = Precision::Double) {
  if (std::isfinite(area) && (precision == Precision::Double || std::isfinite(float(area))))
    return {area, {}};
  return {0, BeyondRangeLine(PolylineNamed(place, e), aside)};
}
AreaFigure SystemArea(const EntityRef &e, size_t place, std::string_view aside,
                      Precision precision = Precision::Double) {
  return CheckedArea(AreaOf(e), place, e, aside, precision);
}
AreaFigure CoordinateArea(const EntityRef &e, size_t place, std::string_view aside) {
  return CheckedArea(FormulaArea(CoordinatesOf(e)), place, e, aside);
}

void Prompt(Document *doc, const std::string &text) {
  if (doc) doc->GetUtility().Prompt(text);
}

// The picked entity's colour number; nullopt when the pick fails.
std::optional<int> PickColour(Document *doc) {
  if (!doc) return std::nullopt;
  auto pick = doc->GetUtility().GetEntity(kPickColourPrompt);
  if (!pick) return std::nullopt;
  auto colour = pick.value.first.Color();
  if (!colour) return std::nullopt;
  return colour.value;
}

cad::Filter ColourFilter(int colour) {
  return cad::BuildFilter({62L, std::to_string(colour), 0L, std::string("LWPOLYLINE")});
}

// ---- the sheet -------------------------------------------------------------------

// The active sheet and its active cell, of a running spreadsheet.
struct SheetTarget {
  office::Worksheet *sheet = nullptr;
  int row = 1, col = 1;
};

SheetTarget TargetOf(office::Application *excel) {
  SheetTarget t;
  if (!excel) return t;
  excel->Visible = true;
  t.sheet = excel->ActiveSheet();
  if (t.sheet) {
    t.row = t.sheet->activeCell().row;
    t.col = t.sheet->activeCell().col;
  }
  return t;
}

bool InSheet(const SheetTarget &t, int row, int col) {
  return t.sheet && row >= 1 && col >= 1 && row <= office::kMaxRows && col <= office::kMaxCols;
}

void Put(const SheetTarget &t, int row, int col, const office::CellValue &v) {
  if (InSheet(t, row, col)) t.sheet->Cells(row, col).SetValue(v);
}

// Whether a figure's text stands for a value beyond a number's range ("inf",
// "-inf", "nan": an area too large for the precision it is summed in).
bool BeyondRange(const std::string &text) {
  char *end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0' && !std::isfinite(v);
}

// The total line of a listing: `line`, or for a total beyond a number's range
// (the sum of figures each within it) the words that say so.
std::string TotalLine(double total, const std::string &line) {
  return std::isfinite(total) ? line : "\r\n" + std::string(kTotalBeyondRange);
}

// A figure beyond a number's range is refused, naming `parcel` (whose area it
// is) and the cell, which keeps what it held.
void RefuseFigure(Session &session, const SheetTarget &t, int row, int col,
                  const std::string &parcel) {
  if (InSheet(t, row, col))
    session.ui.messageBox(parcel + kBeyondRangeText + "，不能写入单元格“" +
                              t.sheet->Cells(row, col).Address() + "”。",
                          "错误", MsgIcon::Stop);
}

// A figure written with its pattern goes into the sheet as the number its
// text shows, under the pattern as the cell's number format: the cell reads
// as the text and adds up as a number. A text no number reads from stays text.
// A figure beyond a number's range is refused, naming `parcel` (whose area it
// is) and the cell, which keeps what it held.
void PutFigure(Session &session, const SheetTarget &t, int row, int col, const std::string &text,
               std::string_view pattern, const std::string &parcel) {
  if (BeyondRange(text)) {
    RefuseFigure(session, t, row, col, parcel);
    return;
  }
  const std::optional<double> figure = ReadNumberOrNone(text);
  if (!figure) {
    Put(t, row, col, office::CellValue::Text(text));
    return;
  }
  if (!InSheet(t, row, col)) return;
  const office::Range cell = t.sheet->Cells(row, col);
  cell.SetNumberFormat(std::string(pattern));
  cell.SetValue(office::CellValue::Number(*figure));
}

// The parcel of a class total, as a refusal names it: "地类“011”".
std::string ClassNamed(const std::string &code) { return "地类“" + code + "”"; }

// A cell's value as text for the code comparison; nullopt for an error.
std::optional<std::string> CodeTextOf(const office::CellValue &v) {
  using K = office::CellValue::Kind;
  switch (v.kind) {
    case K::Text:
      return v.text;
    case K::Number:
      return PlainNumber(v.number);
    case K::Boolean:
      return std::string(v.boolean ? "True" : "False");
    case K::Error:
      return std::nullopt;
    default:
      return std::string();
  }
}

// ---- land-class totals --------------------------------------------------------------

struct ClassRun {
  Document *doc = nullptr;
  std::vector<ClassEntry> table;
};

// Steps A4 to A6 of the totals: select, OSMODE 0 and layer "0", the table.
ClassRun ClassTotals(Document *doc, const cad::Filter &filter) {
  ClassRun run;
  run.doc = doc;
  if (!doc) return run;
  const std::vector<EntityRef> picked = SelectPolylines(doc, filter);
  doc->SetVariable("OSMODE", 0L);
  doc->SetActiveLayer("0");
  std::vector<std::string> layers;
  cad::Layers table = doc->GetLayers();
  for (long i = 0; i < table.Count(); ++i)
    if (auto l = table.Item(i)) layers.push_back(l.value.Name);
  std::vector<ClassPolygon> polygons;
  polygons.reserve(picked.size());
  for (size_t i = 0; i < picked.size(); ++i) {
    const AreaFigure a = SystemArea(picked[i], i + 1, kLeftOutOfTotal);
    if (a.sound())
      polygons.push_back({LayerOf(picked[i]), a.value});
    else
      Prompt(doc, "\r\n" + a.refusal);
  }
  run.table = LandClassTotals(layers, polygons);
  return run;
}

void ClassTotalsCommand(Session &session, bool byColour) {
  cad::AttachAcad(session, cad::AttachReport::Silent);
  BringAcadForward(session, false);
  Document *doc = cad::ActiveDocument(session);
  if (!doc && cad::HostRunning(session)) return;
  cad::Filter filter = TypeFilter("LWPOLYLINE");
  if (byColour) {
    const std::optional<int> colour = PickColour(doc);
    if (!colour) return;
    filter = ColourFilter(*colour);
  }
  if (!doc) {
    if (session.excelApp) session.excelApp->Visible = true;
    return;
  }
  const ClassRun run = ClassTotals(doc, filter);
  office::Application *excel = StartExcel(session);
  const SheetTarget target = TargetOf(excel);
  int k = 0;
  for (const ClassEntry &e : run.table) {
    if (e.area == 0) continue;
    Put(target, target.row + k, target.col, office::CellValue::Text(e.code));
    PutFigure(session, target, target.row + k, target.col + 1, HectaresText(e.area),
              kHectaresPattern, ClassNamed(e.code));
    ++k;
    Prompt(doc, "\r\n" +
                    (ClassAreaUsable(e) ? e.code + "," + HectaresText(e.area)
                                        : BeyondRangeLine(ClassNamed(e.code), kLeftOutOfTotal)) +
                    "\r");
  }
  const float total = ClassTableTotal(run.table);
  if (byColour) {
    Prompt(doc, TotalLine(total, "\r\n总面积：" + PlainSingle(total)));
  } else {
    Prompt(doc, TotalLine(total, "\r\n总面积:" + NumberPattern(double(total / 10000.0f), "0.0000") +
                                     "公顷"));
  }
  if (!target.sheet && k > 0)
    session.ui.messageBox(kNoSheetText, kNoSheetTitle, MsgIcon::Information);
}

// ---- reconciliation ------------------------------------------------------------------

// The polygons found to mismatch, and those whose areas could not be compared.
struct ReconcileCount {
  long mismatches = 0, unchecked = 0;
};

// The mismatch test and marks of the `place`-th polygon, its area by the
// drawing `system`: a polygon whose two areas are not both numbers is named
// on the command line and counted as not compared.
void Reconcile(Session &session, Document *doc, EntityRef &e, size_t place,
               const AreaFigure &system, float tolerance, ReconcileCount &count) {
  const AreaFigure formula = CoordinateArea(e, place, kNotReconciled);
  if (!system.sound() || !formula.sound()) {
    Prompt(doc, "\r\n" + (system.sound() ? formula : system).refusal);
    ++count.unchecked;
    return;
  }
  const double f = formula.value, s = system.value;
  if (!AreasDisagree(f, s, tolerance)) return;
  session.ui.messageBox(DifferenceText(std::fabs(f - s)), "", MsgIcon::Exclamation);
  e.SetColor(cad::kMarkRed);
  e.SetConstantWidth(2);
  ++count.mismatches;
}

void ReconcileEnd(Session &session, const ReconcileCount &count) {
  session.ui.messageBox(ReconcileEndText(count.mismatches, count.unchecked),
                        count.mismatches == 0 ? std::string(kReconcileTitle) : "",
                        MsgIcon::Exclamation);
}

// Attach with the standard message, show the host and re-create the set
// "text"; false (the command ends) without a host or a drawing.
bool StartReconcile(Session &session, Document *&doc) {
  doc = nullptr;
  if (!cad::AttachAcad(session)) return false;
  cad::ShowAcad(session);
  doc = cad::ActiveDocument(session);
  if (!doc) return false;
  cad::ScratchSelectionSet(doc, "text");
  return true;
}

float AskTolerance(Document *doc, const char *prompt) {
  if (!doc) return 0;
  auto r = doc->GetUtility().GetReal(prompt);
  return r ? float(r.value) : 0.0f;
}

// ---- table to drawing ------------------------------------------------------------------

landuse::TableCell TableCellOf(const office::Range &cell) {
  const office::Range block = cell.MergeArea();
  TableCell t;
  t.left = block.Left(), t.top = block.Top(), t.width = block.Width(), t.height = block.Height();
  t.text = cell.Text();
  t.fontSize = cell.FontSize();
  t.alignment = cell.HorizontalAlignment();
  t.edgeLeft = block.BorderLineStyle(office::kEdgeLeft);
  t.edgeTop = block.BorderLineStyle(office::kEdgeTop);
  t.edgeBottom = block.BorderLineStyle(office::kEdgeBottom);
  t.edgeRight = block.BorderLineStyle(office::kEdgeRight);
  return t;
}

// The cells of a block as the drawing reads them: a merged block once, at
// its first cell.
std::vector<TableCell> TableCellsOf(const office::Range &range) {
  std::vector<TableCell> out;
  std::set<std::pair<int, int>> seen;
  for (const office::Range &c : range.CellsInOrder()) {
    const office::Range block = c.MergeArea();
    if (!seen.insert({block.Row(), block.Column()}).second) continue;
    out.push_back(TableCellOf(block.Cells(1, 1)));
  }
  return out;
}

}  // namespace

// ---- measurement and totals -------------------------------------------------------------

void arealiangshan_Click(Session &session) {
  if (!cad::AttachAcad(session)) return;
  cad::ShowAcad(session);
  Document *doc = cad::ActiveDocument(session);
  long count = 0, invalid = 0;
  double total = 0;
  for (const EntityRef &e : SelectPolylines(doc, TypeFilter("LWPOLYLINE,polyline"))) {
    ++count;
    const AreaFigure a = SystemArea(e, size_t(count), kLeftOutOfTotal);
    if (!a.sound()) Prompt(doc, "\r\n" + a.refusal);
    total += a.value;
    if (a.sound() && a.value == 0) ++invalid;
  }
  Prompt(doc, MeasureReport(count, invalid, total));
}

void arealiangshan_coord_Click(Session &session) {
  if (!cad::AttachAcad(session)) return;
  cad::ShowAcad(session);
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  std::vector<AreaFigure> areas;
  double total = 0;
  for (const EntityRef &e : SelectPolylines(doc, TypeFilter("LWPOLYLINE"))) {
    areas.push_back(CoordinateArea(e, areas.size() + 1, kLeftOutOfTotal));
    total += areas.back().value;
  }
  // A polyline whose area is no number is named in its line's place.
  const auto line = [&](size_t i, bool forFile) {
    return areas[i].sound() ? FormulaAreaLine(long(i + 1), areas[i].value, forFile)
                            : areas[i].refusal;
  };
  const std::string totalLine = FormulaTotalLine(total);
  if (areas.size() <= 10) {
    std::string text;
    for (size_t i = 0; i < areas.size(); ++i) text += line(i, false) + "\r\n";
    text += "\r\n" + totalLine;
    session.ui.messageBox(text, "根据坐标计算的面积结果", MsgIcon::Exclamation);
    return;
  }
  LineWriter out(session.paths.resultFile());
  for (size_t i = 0; i < areas.size(); ++i) out.line(line(i, true));
  out.line("");
  out.line(totalLine);
  if (!WriteOrSay(session.ui, out.path(), out.lines())) return;
  session.ui.openInEditor(out.path().string());
}

namespace {

void ColourTotal(Session &session, Document *doc, const cad::Filter &filter) {
  float total = 0;
  const std::vector<EntityRef> picked = SelectPolylines(doc, filter);
  if (doc) doc->SetVariable("osmode", 0L);
  // The polylines whose areas are no number, each on a line before the total.
  std::string text;
  for (size_t i = 0; i < picked.size(); ++i) {
    const AreaFigure a = SystemArea(picked[i], i + 1, kLeftOutOfTotal, Precision::Single);
    if (!a.sound()) text += a.refusal + "\r\n";
    total = float(double(total) + a.value);
  }
  text += ColourTotalText(total);
  session.ui.messageBox(text, "面积", MsgIcon::Exclamation);
}

}  // namespace

void Areazhongjicolor_Click(Session &session) {
  cad::AttachAcad(session, cad::AttachReport::Silent);
  BringAcadForward(session, false);
  Document *doc = cad::ActiveDocument(session);
  const std::optional<int> colour = PickColour(doc);
  if (!colour) return;
  ColourTotal(session, doc, ColourFilter(*colour));
}

void AreazhongjicolorSelect_Click(Session &session) {
  cad::AttachAcad(session, cad::AttachReport::Silent);
  BringAcadForward(session, false);
  Document *doc = cad::ActiveDocument(session);
  if (!doc && cad::HostRunning(session)) return;
  ColourTotal(session, doc, TypeFilter("LWPOLYLINE"));
}

// ---- reconciliation, notes, search ----------------------------------------------------------

void Areahedui_Click(Session &session) {
  Document *doc = nullptr;
  if (!StartReconcile(session, doc)) return;
  BringAcadForward(session, true);
  const float tolerance = AskTolerance(doc, "请输入面积限差值:");
  ReconcileCount count;
  std::vector<EntityRef> picked = SelectPolylines(doc, TypeFilter("LWPOLYLINE"));
  for (size_t i = 0; i < picked.size(); ++i)
    Reconcile(session, doc, picked[i], i + 1, SystemArea(picked[i], i + 1, kNotReconciled),
              tolerance, count);
  ReconcileEnd(session, count);
}

void fengbixianzhuji_Click(Session &session) {
  Document *doc = nullptr;
  if (!StartReconcile(session, doc)) return;
  BringAcadForward(session, true);
  const float tolerance = AskTolerance(doc, "请输入计算面积的限差(平方米):");
  ReconcileCount count;
  std::vector<EntityRef> picked = SelectPolylines(doc, TypeFilter("LWPOLYLINE"));
  for (size_t i = 0; i < picked.size(); ++i) {
    EntityRef &e = picked[i];
    // No note of an area that is no number.
    const AreaFigure area = SystemArea(e, i + 1, kNotReconciled);
    if (auto box = e.GetBoundingBox(); box && area.sound()) {
      const Point3 c{(box.value.first.x + box.value.second.x) / 2,
                     (box.value.first.y + box.value.second.y) / 2, 0};
      if (auto note = doc->GetModelSpace().AddText(AreaNoteText(area.value), c, 4)) {
        note.value.SetAlignment(10);
        note.value.SetTextAlignmentPoint(c);
        note.value.Update();
      }
    }
    Reconcile(session, doc, e, i + 1, area, tolerance, count);
  }
  ReconcileEnd(session, count);
}

void Tongjizddlmj_Click(Session &session) {
  if (!cad::AttachAcad(session)) return;
  cad::ShowAcad(session);
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  auto value = doc->GetUtility().GetInteger("请输入面积值:");
  if (!value || value.value == 0) return;
  const std::vector<EntityRef> picked = SelectPolylines(doc, TypeFilter("LWPOLYLINE"));
  if (picked.empty()) return;
  for (size_t i = 0; i < picked.size(); ++i) {
    const EntityRef &e = picked[i];
    const AreaFigure a = SystemArea(e, i + 1, kNotSearched);
    if (!a.sound()) Prompt(doc, a.refusal + "\r\n");
    if (!a.sound() || !AreaMatches(a.value, value.value)) continue;
    const std::vector<double> xy = e.WorldCoordinates().value;
    if (xy.size() >= 2) cad::FlagLine(*doc, xy[0], xy[1], cad::FlagLineForm::kLightweight);
  }
  Prompt(doc, "操作已完成");
}

// ---- land-class totals into the sheet ----------------------------------------------------------

void TongjiareaGD_Click(Session &session) { ClassTotalsCommand(session, true); }
void TongjiareaSelect_Click(Session &session) { ClassTotalsCommand(session, false); }

void AreascExcel_Click(Session &session) {
  cad::AttachAcad(session, cad::AttachReport::Silent);
  Document *doc = cad::ActiveDocument(session);
  if (!doc && cad::HostRunning(session)) return;
  // The sheet opens first, so that its active cell can be set while the
  // reminder waits.
  office::Application *excel = StartExcel(session);
  session.ui.messageBox("请确定光标是否放在Excel面积表相应的位置", "提示", MsgIcon::Exclamation);
  BringAcadForward(session, false);
  const std::optional<int> colour = PickColour(doc);
  if (!colour) return;
  const ClassRun run = ClassTotals(doc, ColourFilter(*colour));
  excel = session.excelApp ? session.excelApp : excel;
  const SheetTarget target = TargetOf(excel);
  bool wanted = false;
  for (const ClassEntry &e : run.table) {
    if (e.area == 0) continue;
    wanted = true;
    if (!ClassAreaUsable(e))
      Prompt(doc, "\r\n" + BeyondRangeLine(ClassNamed(e.code), kLeftOutOfTotal));
    if (!target.sheet) continue;
    const std::optional<int> row = FindCodeRow(target.row, e.code, [&](int r) {
      const std::optional<office::Cell> c = target.sheet->cell(r, 3);
      return c ? CodeTextOf(c->value) : std::optional<std::string>("");
    });
    if (row) {
      PutFigure(session, target, *row, target.col, HectaresText(e.area), kHectaresPattern,
                ClassNamed(e.code));
    } else {
      session.ui.messageBox("无法找到地类代码：" + e.code, "错误", MsgIcon::Stop);
    }
  }
  const float total = ClassTableTotal(run.table);
  Prompt(doc, TotalLine(total, "\r\n总面积：" + PlainSingle(total)));
  if (!target.sheet && wanted)
    session.ui.messageBox(kNoSheetText, kNoSheetTitle, MsgIcon::Information);
}

void PrintoutOtherArea_Click(Session &session) {
  if (!cad::AttachAcad(session)) return;
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  cad::ScratchSelectionSet(doc, "text");
  BringAcadForward(session, true);
  const std::vector<EntityRef> picked = SelectPolylines(doc, TypeFilter("LWPOLYLINE,polyline"));
  const SheetTarget target = TargetOf(picked.empty() ? session.excelApp : StartExcel(session));
  int k = 0;
  for (const EntityRef &e : picked) {
    // An area the host cannot give counts 0.
    const AreaFigure a = SystemArea(e, size_t(k + 1), "");
    const std::string parcel = PolylineNamed(size_t(k + 1), e);
    if (a.sound()) {
      const std::string mu = MuText(a.value);
      Prompt(doc, mu + "亩\r\n");
      PutFigure(session, target, target.row + k, target.col + 1, mu, kMuPattern, parcel);
    } else {
      Prompt(doc, a.refusal + "\r\n");
      RefuseFigure(session, target, target.row + k, target.col + 1, parcel);
    }
    Put(target, target.row + k, target.col, office::CellValue::Number(k + 1));
    ++k;
  }
  if (!target.sheet && k > 0)
    session.ui.messageBox(kNoSheetText, kNoSheetTitle, MsgIcon::Information);
}

// ---- table to drawing ---------------------------------------------------------------------

void exceltoautocad_Click(Session &session) {
  if (!cad::AttachAcad(session)) return;
  cad::ShowAcad(session);
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  office::Application *excel = session.excelApp;
  const office::Range sel = excel ? excel->Selection() : office::Range();
  if (!sel.valid()) {
    session.ui.messageBox("表格窗口没有打开或没有选中的单元格：请先打开表格窗口并选择要画的区域。",
                          "提示", MsgIcon::Exclamation);
    return;
  }
  excel->Visible = true;
  // A number beyond the range (1e999 in the file) is no value to draw.
  for (const office::Range &c : sel.CellsInOrder()) {
    const office::CellValue v = c.Value();
    if (v.kind == office::CellValue::Kind::Number && !std::isfinite(v.number)) {
      session.ui.messageBox("类型不匹配：工作表“" + sel.sheet()->Name() + "”的单元格 " +
                                c.Address() + " 的数值超出范围，表格未画出。",
                            "错误", MsgIcon::Stop);
      return;
    }
  }
  const int rows = sel.RowsCount(), cols = sel.ColumnsCount();
  const double h = sel.Rows(rows).Top() - sel.Rows(1).Top();
  const TableDrawing drawing =
      DrawTable(h, TableCellsOf(sel), TableCellsOf(sel.Offset(rows - 1, 0).Resize(1, cols)),
                TableCellsOf(sel.Offset(0, cols - 1).Resize(rows, 1)));
  cad::ModelSpace ms = doc->GetModelSpace();
  for (const TableLine &l : drawing.lines) ms.AddLine({l.x1, l.y1, 0}, {l.x2, l.y2, 0});
  for (const TableText &t : drawing.texts) {
    const Point3 p{t.x, t.y, 0};
    if (auto text = ms.AddText(t.text, p, t.height)) {
      text.value.SetAlignment(t.alignment);
      text.value.SetTextAlignmentPoint(p);
    }
  }
}

// ---- area analysis ---------------------------------------------------------------------------

AreaCheckRun AreaCheckCommand1(Session &session, const std::string &toleranceText) {
  AreaCheckRun run;
  cad::AttachAcad(session, cad::AttachReport::Silent);
  Document *doc = cad::ActiveDocument(session);
  if (!doc && cad::HostRunning(session)) return run;
  BringAcadForward(session, false);
  std::vector<std::string> records;
  const std::vector<EntityRef> picked = SelectPolylines(doc, TypeFilter("polyline,lwpolyline"));
  for (size_t place = 1; place <= picked.size(); ++place) {
    const EntityRef &e = picked[place - 1];
    if (long(records.size()) >= kAreaCheckCapacity) {
      ++run.leftOut;
      continue;
    }
    auto box = e.GetBoundingBox();
    if (!box) continue;
    const AreaFigure a = SystemArea(e, place, kNotListed, Precision::Single);
    if (!a.sound()) {
      run.refused.push_back(a.refusal);
      continue;
    }
    records.push_back(AreaRecord(a.value, box.value.first.x, box.value.first.y, box.value.second.x,
                                 box.value.second.y));
  }
  run.lists = AnalyseAreas(std::move(records), ToleranceOf(toleranceText));
  return run;
}

void AreaCheck_Command1_Click(Session &session, AreaCheckState &state) {
  const AreaCheckRun run = AreaCheckCommand1(session, state.Text1);
  state.List1 = run.lists.all;
  state.List2 = run.lists.similar;
  if (state.changed) state.changed();
  if (run.leftOut > 0)
    session.ui.messageBox(LeftOutText(run.leftOut), "面积分析", MsgIcon::Information);
  if (!run.refused.empty()) {
    std::string text;
    for (const std::string &line : run.refused) text += (text.empty() ? "" : "\r\n") + line;
    session.ui.messageBox(text, "面积分析", MsgIcon::Information);
  }
}

void AreaCheck_List_DblClick(Session &session, const AreaCheckState &state, int list, int row) {
  const std::vector<std::string> &lines = list == 2 ? state.List2 : state.List1;
  if (row < 0 || row >= static_cast<int>(lines.size())) return;
  AreaCheckZoom(session, lines[static_cast<size_t>(row)], list == 2);
}

std::string LeftOutText(long leftOut) {
  if (leftOut <= 0) return {};
  return "选中的多义线超过 " + std::to_string(kAreaCheckCapacity) + " 条，另有 " +
         std::to_string(leftOut) + " 条未列出。";
}

void AreaCheckCommand3(Session &session) {
  cad::AttachAcad(session, cad::AttachReport::Silent);
  BringAcadForward(session, false);
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  while (true) {
    auto pick = doc->GetUtility().GetEntity("请选择文字:");
    if (!pick) return;
    auto kind = pick.value.first.EntityName();
    if (!kind || kind.value != "TEXT") return;
    auto at = doc->GetUtility().GetPoint(std::nullopt, "指向位置:");
    if (!at) return;
    auto box = pick.value.first.GetBoundingBox();
    if (!box) return;
    doc->GetModelSpace().AddPolyline(LeaderVertices(at.value.x, at.value.y, box.value.first.x,
                                                    box.value.first.y, box.value.second.x,
                                                    box.value.second.y));
  }
}

void AreaCheckZoom(Session &session, const std::string &line, bool fromSimilarList) {
  cad::AttachAcad(session, cad::AttachReport::Silent);
  BringAcadForward(session, false);
  const std::optional<ZoomBox> z = ZoomOfLine(line, fromSimilarList);
  if (!z) return;
  cad::ZoomWindow(session, {z->x1, z->y1, 0}, {z->x2, z->y2, 0});
}

void RegisterAreaProcedures(CommandRegistry &registry) {
  using Fn = void (*)(Session &);
  const std::pair<const char *, Fn> procedures[] = {
      {"arealiangshan_Click", &arealiangshan_Click},
      {"arealiangshan_coord_Click", &arealiangshan_coord_Click},
      {"Areazhongjicolor_Click", &Areazhongjicolor_Click},
      {"AreazhongjicolorSelect_Click", &AreazhongjicolorSelect_Click},
      {"Areahedui_Click", &Areahedui_Click},
      {"fengbixianzhuji_Click", &fengbixianzhuji_Click},
      {"Tongjizddlmj_Click", &Tongjizddlmj_Click},
      {"TongjiareaGD_Click", &TongjiareaGD_Click},
      {"TongjiareaSelect_Click", &TongjiareaSelect_Click},
      {"AreascExcel_Click", &AreascExcel_Click},
      {"PrintoutOtherArea_Click", &PrintoutOtherArea_Click},
      {"exceltoautocad_Click", &exceltoautocad_Click},
  };
  for (const auto &[name, fn] : procedures)
    RegisterCommand(
        registry, name, [fn](Session &s, int) { fn(s); }, CommandNeeds::Drawing);

  // The area analysis dialog and its buttons, over one state: the pressing
  // dialog's, else the one the dialog opened by name shows.
  auto state = std::make_shared<AreaCheckState>();
  for (const char *name : {"Areafenxi_Click", "AreaCheck"})
    RegisterCommand(registry, name, [state](Session &s, int) { ShowAreaCheck(s, state); });
  auto stateOf = [state]() -> AreaCheckState & {
    if (AreaCheck *w = PressingWindow<AreaCheck>()) return w->state();
    return *state;
  };
  // The list button runs with no drawing open too: it says so once, as the
  // registry would, and leaves both lists empty rather than those of a
  // drawing since closed.
  RegisterCommand(registry, kAreaCheckListProcedure,
                  [stateOf](Session &s, int) { AreaCheck_Command1_Click(s, stateOf()); });
  RegisterCommand(
      registry, kAreaCheckLeaderProcedure, [](Session &s, int) { AreaCheckCommand3(s); },
      CommandNeeds::Drawing);
  for (int list : {1, 2})
    RegisterCommand(
        registry, list == 1 ? kAreaCheckList1Procedure : kAreaCheckList2Procedure,
        [stateOf, list](Session &s, int row) { AreaCheck_List_DblClick(s, stateOf(), list, row); },
        CommandNeeds::Drawing);
}

}  // namespace varnoth::landuse
