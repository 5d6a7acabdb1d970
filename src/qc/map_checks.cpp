/*
 * Map quality commands over the host drawing. Together they reclass or audit entities by their
 * CASS code against code tables, clean up a topographic map (vegetation boundaries, lost codes,
 * old layer names, stray points, purge, place-name text size), and check house outlines. Most
 * commands fill the scratch set "text" through a DXF filter (0 type, 6 linetype, 8 layer), walk
 * the entities and change them in place. Code tables are read only through TableLines, which
 * refuses missing, unreadable or rowless tables with a message. Progress goes to a process-wide
 * bar that ProgressScope swaps in and out, and results go to the session's result file.
 */
#include "qc/map_checks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <unordered_set>

#include "cad/automation/acad_link.h"
#include "cad/automation/cass_code.h"
#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "common/command_write.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "qc/code_tables.h"
#include "qc/map_rules.h"

namespace varnoth::qc {

namespace fs = std::filesystem;
using cad::Document;
using cad::EntityRef;
using cad::Filter;
using cad::SelectionSet;
using cad::SelectMode;

namespace {

// The feature layers whose entities the attribute check takes, as a comma list inside one layer
// filter.
constexpr const char *kFeatureLayers = "DLDW,DLSS,DMTZ,GXYZ,JMD,KZD,SXSS,ZBTZ";

Filter LayerFilter(const std::string &layers) { return {{8, layers}}; }
Filter TypeLayerFilter(const std::string &types, const std::string &layers) {
  return {{0, types}, {8, layers}};
}

// Counts are printed through PlainNumber, as a double with no decimals of its own.
std::string Count(long n) { return PlainNumber(static_cast<double>(n)); }

// Attaches with the standard message when no host runs; the active document,
// or null.
Document *AttachedDocument(Session &session) {
  if (!cad::AttachAcad(session)) return nullptr;
  return cad::ActiveDocument(session);
}

void Prompt(Document &doc, const std::string &text) { doc.GetUtility().Prompt(text); }
// Line ends the prompt with CRLF so the next host prompt starts on a fresh line.
void Line(Document &doc, const std::string &text) { Prompt(doc, text + "\r\n"); }

// The scratch set "text" filled with every entity the filter takes.
std::vector<EntityRef> SelectAll(Document &doc, const Filter &filter) {
  // Every caller shares the scratch set named "text"; when it cannot be had, the selection is
  // empty.
  SelectionSet *set = cad::ScratchSelectionSet(&doc, "text");
  if (!set) return {};
  set->Select(SelectMode::All, {}, {}, filter);
  return set->Items();
}

// The scratch set "text" filled by the person on screen, the host in front.
std::vector<EntityRef> SelectOnScreen(Session &session, Document &doc, const Filter &filter) {
  SelectionSet *set = cad::ScratchSelectionSet(&doc, "text");
  cad::ShowAcad(session);
  if (!set) return {};
  set->SelectOnScreen(filter);
  return set->Items();
}

// The common start of the commands on an on-screen selection: attach (the
// standard message when no host runs), the host shown, the person's
// selection with the filter. nullopt when no host runs.
struct OnScreen {
  Document *doc;
  std::vector<EntityRef> items;
};
// nullopt means no document. An empty on-screen selection still comes back as an OnScreen, so
// callers run their loop over nothing and print a count of 0.
std::optional<OnScreen> StartOnScreen(Session &session, const Filter &filter) {
  Document *doc = AttachedDocument(session);
  if (!doc) return std::nullopt;
  cad::ShowAcad(session, true);
  return OnScreen{doc, SelectOnScreen(session, *doc, filter)};
}

// Erases the entities. They are brought to the end of the drawing order
// first and erased from the last, so each erase finds its entity at the end
// of the list instead of searching the whole drawing.
void EraseAll(Document &doc, const std::vector<EntityRef> &items) {
  if (items.empty()) return;
  std::vector<std::uint64_t> handles;
  handles.reserve(items.size());
  // Handles are gathered first because the reorder works on handle values, not on entity
  // references.
  for (const EntityRef &e : items) handles.push_back(e.handleValue());
  cad::Drawing &d = doc.drawing();
  d.reorder(d.modelSpace(), handles, cad::Drawing::OrderPlace::Front);
  for (auto it = items.rbegin(); it != items.rend(); ++it) EntityRef(*it).Delete();
}

// Reads a code table; a missing file or one that cannot be read is
// reported (the path on a second line) and gives nullopt.
std::optional<std::vector<std::string>> TableLines(Session &session, const fs::path &path,
                                                   std::string_view missingText) {
  if (!fs::is_regular_file(path)) {
    session.ui.messageBox(std::string(missingText) + "\n" + path.string(),
                          std::string(kTablePathTitle), MsgIcon::Stop);
    return std::nullopt;
  }
  std::vector<std::string> lines;
  try {
    lines = ReadLines(path);
  } catch (const FileError &e) {
    session.ui.messageBox(FileErrorText(e), std::string(kTablePathTitle), MsgIcon::Stop);
    return std::nullopt;
  }
  // A table is rows of comma-separated fields led by a code: an empty or
  // garbled one would check nothing and report everything as fine.
  const bool anyRow = std::any_of(lines.begin(), lines.end(), [](const std::string &l) {
    // A row counts only when it has a comma and a non-empty field 1. A table with one such row
    // passes, however many other lines are garbage.
    const auto code = TryGetField(l, 1);
    return l.find(',') != std::string::npos && code && !code->empty();
  });
  if (!anyRow) {
    session.ui.messageBox("代码表为空或格式不对，没有一行代码：\n" + path.string(),
                          std::string(kTablePathTitle), MsgIcon::Stop);
    return std::nullopt;
  }
  return lines;
}

// Limits how often a display repaints: at most about 20 times a second.
class Throttle {
 public:
  // The first call is always due because last_ starts at the clock's epoch. Calls at 0, 30 and 60
  // ms return true, false and true.
  bool due() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(50)) return false;
    last_ = now;
    return true;
  }

 private:
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

namespace {
// The do-nothing bar lets WindowProgress always return a usable bar. Each ProgressScope installs
// its bar and restores the one before it on destruction, so nested scopes unwind like a stack.
ProgressBar gNoBar;
ProgressBar *gWindowBar = &gNoBar;
}  // namespace

ProgressBar &WindowProgress() { return *gWindowBar; }
ProgressScope::ProgressScope(ProgressBar &bar) : previous_(gWindowBar) { gWindowBar = &bar; }
ProgressScope::~ProgressScope() { gWindowBar = previous_; }

// ---- 属性数据检查 ----------------------------------------------------------

void Command1_Click(Session &session, ProgressBar &progress) {
  // The code table is read before attaching, so a missing or empty table stops the command without
  // touching the host.
  const auto lines =
      TableLines(session, CassTablePath(session.settings, session.paths, kWorkDef), kNoWorkDefText);
  if (!lines) return;
  const LayerTable table(*lines);
  Document *doc = AttachedDocument(session);
  if (!doc) return;
  cad::ShowAcad(session, true);
  const std::vector<EntityRef> items = SelectAll(*doc, LayerFilter(kFeatureLayers));
  // The bar runs from 1 to the number of entities and is set to the 1-based count of entities
  // taken.
  progress.SetRange(1, static_cast<int>(items.size()));
  progress.BringToFront();
  cad::Layers layers = doc->GetLayers();
  int taken = 0;
  for (EntityRef e : items) {
    // Any key press ends the run with the interrupt message; entities already moved stay on their
    // repair layers.
    if (KeyIsDown(session)) {
      session.ui.messageBox("被用户中断！", "提示", MsgIcon::Stop);
      return;
    }
    progress.SetValue(++taken);
    const std::optional<std::string> code = cad::ReadCassCode(e);
    if (!code) continue;
    const auto layer = e.Layer();
    // Entities without a code, or whose layer cannot be read, are left alone. A move happens only
    // when the table says the code does not belong on the current layer.
    if (!layer || !table.Misplaced(*code, layer.value)) continue;
    // The entity moves to the layer named in the result of the Add call for the repair name, and
    // only when Add succeeds.
    if (auto repair = layers.Add(RepairLayer(layer.value))) {
      e.SetLayer(repair.value.Name);
      e.Update();
    }
  }
  session.ui.messageBox("程序已处理完成！\r请注意检查图层中后带_1的地物属性数据是否正确。", "提示",
                        MsgIcon::Exclamation);
  progress.Clear();
}

// ---- 骨架层异常处理 --------------------------------------------------------

void Command7_Click(Session &session) {
  Document *doc = AttachedDocument(session);
  if (!doc) return;
  const fs::path workDef = CassTablePath(session.settings, session.paths, kWorkDef);
  const fs::path indexIni = CassTablePath(session.settings, session.paths, kIndexIni);
  // A missing work table is reported through TableLines with its own message, so this check runs
  // before the index table is even read.
  if (!fs::is_regular_file(workDef)) {
    TableLines(session, workDef, kNoWorkDefText);
    return;
  }
  const auto index = TableLines(session, indexIni, kNoIndexIniText);
  if (!index) return;
  const auto work = TableLines(session, workDef, kNoWorkDefText);
  if (!work) return;
  cad::ShowAcad(session, true);
  const std::vector<EntityRef> items = SelectOnScreen(session, *doc, LayerFilter("ASSIST"));

  SkeletonAudit audit(*index);
  const std::string savedCaption = session.shell ? session.shell->caption() : std::string();
  Throttle throttle;
  const long n = static_cast<long>(items.size());
  long taken = 0;
  for (EntityRef e : items) {
    ++taken;
    // The caption is refreshed on the last entity or when the throttle allows. Taking 1 of 3 shows
    // "33%[共3]", because 33.33 rounds to 33. n is at least 1 inside the loop, so the division is
    // defined.
    if (session.shell && (taken == n || throttle.due())) {
      const double percent = std::nearbyint(100.0 * static_cast<double>(taken) / n);
      session.shell->setCaption(PlainNumber(percent) + "%[共" + Count(n) + "]");
    }
    // Entities the audit rejects go to layer "0".
    if (!audit.Take(cad::ReadCassCode(e))) e.SetLayer("0");
  }

  const fs::path report = session.paths.resultFile();
  const bool written = WriteDrawingTextOrSay(session.ui, report, audit.Report(*work), {"", "提示"});
  // The caption is restored whether or not the report was written, before the editor opens.
  if (session.shell) session.shell->setCaption(savedCaption);
  if (written) session.ui.openInEditor(report.string());
}

// ---- 地形图质量控制 --------------------------------------------------------

void assistfz(Session &session) {
  Document *doc = AttachedDocument(session);
  if (!doc) return;
  cad::ShowAcad(session, true);
  Line(*doc, "[植被填充层处理]");
  auto answer = doc->GetUtility().GetString(true, "<1>.将植被边界线放入Assist图层<2>.还原:");
  // Esc turns into the text "Esc", which matches neither choice, so nothing moves. A bare Enter
  // (empty text) picks choice 1.
  const bool typed = answer.outcome != cad::InputOutcome::Esc;
  const std::string a = typed ? answer.value : std::string("Esc");
  std::string from, to;
  if (a == "1" || a.empty()) {
    from = "Zbtz,gxyz";
    to = "ASSIST";
  } else if (a == "2") {
    from = "Assist";
    to = "ZBTZ";
  }
  if (!from.empty()) {
    // Only lightweight polylines with a vegetation-boundary code move; a failed SetLayer skips the
    // Update.
    for (EntityRef e : SelectAll(*doc, TypeLayerFilter("LWPOLYLINE", from))) {
      const auto code = cad::ReadCassCode(e);
      if (!code || !IsVegetationBoundary(*code)) continue;
      if (e.SetLayer(to)) e.Update();
    }
  }
  Prompt(*doc, "OK！finish。");
}

void mapsxws(Session &session) {
  Document *doc = AttachedDocument(session);
  if (!doc) return;
  cad::ShowAcad(session, true);
  Line(*doc, "[地形图属性完善]");
  // Codes are given back only where they were lost: an entity that has a
  // code keeps it ("144400-1" stays), and contour codes go to curves only.
  auto lost = [](const EntityRef &e) {
    auto code = cad::ReadCassCode(e);
    return !code || code->empty();
  };
  auto curve = [](const EntityRef &e) {
    const std::string kind = e.ObjectName().value;
    return kind == "AcDbPolyline" || kind == "AcDb2dPolyline" || kind == "AcDb3dPolyline" ||
           kind == "AcDbLine" || kind == "AcDbArc" || kind == "AcDbSpline";
  };
  // The contour row comes last: an uncoded contour drawn with a listed
  // linetype ends with the contour code, so the rows before it pass it by.
  std::vector<EntityRef> contours;
  std::unordered_set<std::string> contourHandles;
  // Uncoded curves on dgx are held back, and their handles recorded, so the linetype rows below
  // skip them and they get a colour-based contour code at the end.
  for (EntityRef e : SelectAll(*doc, LayerFilter("dgx")))
    if (curve(e) && lost(e)) {
      contours.push_back(e);
      contourHandles.insert(e.Handle());
    }
  for (const LinetypeCode &row : kRestoredLinetypes) {
    // Group code 6 selects by linetype. Each row re-selects the drawing for its own linetype and
    // prints its line even when nothing matches.
    const auto items = SelectAll(*doc, {{6, std::string(row.linetype)}});
    Line(*doc, std::string(row.line));
    for (EntityRef e : items)
      if (lost(e) && !contourHandles.contains(e.Handle()))
        cad::WriteCassCode(e, std::string(row.code));
  }
  Line(*doc, "处理等高线无属性状态...");
  for (EntityRef e : contours) {
    // The contour code is chosen from the entity's colour.
    cad::WriteCassCode(e, std::string(ContourCode(e.Color().value)));
    e.Update();
  }
  Prompt(*doc, "OK！已恢复以上地物所丢失的属性。");
}

void Command8_Click(Session &session) {
  // Both cleanup steps run first and attach on their own, so each one prints its own header and
  // finish line before the layer work starts.
  assistfz(session);
  mapsxws(session);
  Document *doc = AttachedDocument(session);
  if (!doc) return;
  cad::ScratchSelectionSet(doc, "text");
  cad::ShowAcad(session, true);
  cad::Layers layers = doc->GetLayers();
  // Each group's old layers are selected together and moved to its target layer. A group with no
  // entities is passed by without creating its layer.
  for (const LayerGroup &g : kLayerGroups) {
    const auto items = SelectAll(*doc, LayerFilter(std::string(g.oldLayers)));
    Line(*doc, std::string(g.line));
    // A drawing of the old names lacks the CASS layers: the target is made.
    if (!items.empty() && !layers.Add(std::string(g.target))) continue;
    for (EntityRef e : items)
      if (e.SetLayer(std::string(g.target))) e.Update();
  }
  Line(*doc, "删除单点......");
  // Every point entity in the drawing is erased through EraseAll's reorder-then-erase path.
  EraseAll(*doc, SelectAll(*doc, {{0, std::string("point")}}));
  Line(*doc, "正在处理图形垃圾(空图层、块)");
  doc->PurgeAll();
  const auto texts = SelectAll(*doc, TypeLayerFilter("text", "zj"));
  Line(*doc, "[处理村名、厂名注记大小]");
  for (EntityRef e : texts) {
    const auto text = e.TextString();
    if (!text) continue;
    bool resize = false;
    // Automatic names are resized without asking. Asked names resize only on a typed Y in either
    // case; Enter, Esc or anything else keeps the text.
    switch (PlaceNameRuleOf(text.value)) {
      case PlaceNameRule::kAutomatic:
        Line(*doc, "处理[厂名/村名]:" + text.value);
        resize = true;
        break;
      case PlaceNameRule::kAsked: {
        auto answer = doc->GetUtility().GetString(
            false, "是否将[" + text.value + "]更改为高1.75、宽1.0Y/N/<N>");
        resize = answer.outcome == cad::InputOutcome::Value && UpperAscii(answer.value) == "Y";
        break;
      }
      case PlaceNameRule::kNone:
        break;
    }
    if (!resize) continue;
    // The resize sets a width factor of 1.0 and a height of 1.75.
    e.SetScaleFactor(1.0);
    e.SetHeight(1.75);
    e.Update();
  }
  Prompt(*doc, "\r操作结束。");
}

// ---- 居民地数据检查 --------------------------------------------------------

namespace {

// The house under review in the drawing.
class DrawingHouse : public ReviewedHouse {
 public:
  // Forwards the review's actions to one outline and its document; x and y are the outline's first
  // vertex, where flag lines go.
  DrawingHouse(Document &doc, EntityRef e, double x, double y) : doc_(doc), e_(e), x_(x), y_(y) {}
  std::optional<std::string> Ask(const std::string &prompt) override {
    auto a = doc_.GetUtility().GetString(false, prompt);
    // Esc gives nullopt, which lets the review tell a cancel apart from a bare Enter (an empty
    // answer).
    if (a.outcome == cad::InputOutcome::Esc) return std::nullopt;
    return a.outcome == cad::InputOutcome::Value ? a.value : std::string();
  }
  void SetLinetype(const std::string &name) override { e_.SetLinetype(name); }
  void SetConstantWidth(double w) override { e_.SetConstantWidth(w); }
  void SetClosed() override { e_.SetClosed(true); }
  void SetVisible(bool v) override { e_.SetVisible(v); }
  void Delete() override { e_.Delete(); }
  void SetLayer(const std::string &name) override { e_.SetLayer(name); }
  void WriteCode(const std::string &code) override { cad::WriteCassCode(e_, code); }
  void DrawFlagLine() override { cad::FlagLine(doc_, x_, y_); }
  void SendCommand(const std::string &text) override { doc_.SendCommand(text); }

 private:
  Document &doc_;
  EntityRef e_;
  double x_, y_;
};

}  // namespace

void Command2_Click(Session &session) {
  const auto run = StartOnScreen(session, TypeLayerFilter("POLYLINE,lwPOLYLINE", "JMD,laf"));
  if (!run) return;
  Document *doc = run->doc;
  const std::vector<EntityRef> &items = run->items;
  // The layer LAP is added up front, before any outline is reviewed.
  doc->GetLayers().Add("LAP");
  int reviewed = 0;
  Prompt(*doc, "处理中...");
  for (EntityRef e : items) {
    const auto code = cad::ReadCassCode(e);
    if (!code || !IsHouseCode(*code)) continue;
    const auto coords = e.WorldCoordinates();
    // Outlines with fewer than two coordinates give no anchor point, so they are skipped.
    if (!coords || coords.value.size() < 2) continue;
    const double x = coords.value[0], y = coords.value[1];
    // Every house outline that gets this far is marked white. Closed ones stop there; only open
    // ones are counted and reviewed.
    e.SetColor(cad::kMarkWhite);
    e.Update();
    if (e.Closed().value) continue;
    Prompt(*doc, "正在处理第" + Count(++reviewed) + "个");
    e.SetColor(cad::kMarkRed);
    e.SetConstantWidth(0.05);
    cad::ZoomWindow(session, {x - 20, y - 20, 0}, {x + 20, y + 20, 0});
    const std::string oldLinetype = e.Linetype().value;
    // The outline is shown in linetype X5 during review, and its old linetype is handed to the
    // review.
    e.SetLinetype("X5");
    DrawingHouse house(*doc, e, x, y);
    // A false review result ends the whole run, not just this house.
    if (!ReviewHouse(house, oldLinetype)) break;
  }
  Prompt(*doc, "\r已完成,共处理" + Count(reviewed) + "个");
}

// ---- 检查房屋结构与属性 ----------------------------------------------------

void Command3_Click(Session &session) {
  const auto run = StartOnScreen(session, TypeLayerFilter("POLYLINE,lwPOLYLINE", "jmd,laf"));
  if (!run) return;
  Document *doc = run->doc;
  const std::vector<EntityRef> &items = run->items;
  const Filter textFilter{{0, std::string("text")}};
  int flagged = 0;
  for (EntityRef e : items) {
    const auto code = cad::ReadCassCode(e);
    const auto coords = e.WorldCoordinates();
    if (!code || !coords) continue;
    const auto note = StructureNote(*code);
    if (!note) continue;
    // A lightweight outline lists x, y; an old-style one x, y, z.
    const std::size_t stride = e.EntityName().value == "LWPOLYLINE" ? 2 : 3;
    const std::vector<double> &c = coords.value;
    // Outlines of fewer than 4 vertices are not checked.
    if (c.size() / stride < 4) continue;
    std::vector<double> polygon;
    for (std::size_t i = 0; i + 1 < c.size(); i += stride)
      polygon.insert(polygon.end(), {c[i], c[i + 1], 0.0});
    // The separate set "text1" keeps the texts inside each outline apart from the outline
    // selection held in "text".
    SelectionSet *set = cad::ScratchSelectionSet(doc, "text1");
    if (!set) continue;
    set->SelectByPolygon(SelectMode::WindowPolygon, polygon, textFilter);
    std::vector<std::string> texts;
    for (const EntityRef &t : set->Items()) texts.push_back(t.TextString().value);
    // An outline whose inside texts disagree with its structure note is marked red at width 0.2
    // and counted.
    if (!StructureMismatch(*note, texts)) continue;
    e.SetColor(cad::kMarkRed);
    e.SetConstantWidth(0.2);
    e.Update();
    ++flagged;
  }
  Prompt(*doc, "共找到" + Count(flagged) + "个不相符的房屋(红色)!");
}

// ---- 删除冗余点, 分层线配属性, 检查少于3点的房屋线 -------------------------

void Command4_Click(Session &session) {
  const auto run = StartOnScreen(session, {{0, std::string("POLYLINE,lwPOLYLINE")}});
  if (!run) return;
  Document *doc = run->doc;
  const std::vector<EntityRef> &items = run->items;
  int deleted = 0;
  for (EntityRef e : items) {
    const auto coords = e.WorldCoordinates();
    // Only polylines IsRedundantPolyline accepts are deleted; the view jumps to the first vertex
    // of each one before it goes.
    if (!coords || !IsRedundantPolyline(coords.value)) continue;
    if (coords.value.size() >= 2) {
      const double x = coords.value[0], y = coords.value[1];
      cad::ZoomWindow(session, {x - 10, y - 10, 0}, {x + 10, y + 10, 0});
    }
    ++deleted;
    e.Delete();
  }
  Prompt(*doc, "共处理:" + Count(deleted) + "个");
}

void Command5_Click(Session &session) {
  const auto run = StartOnScreen(session, {{0, std::string("POLYLINE,lwPOLYLINE")}});
  if (!run) return;
  Document *doc = run->doc;
  const std::vector<EntityRef> &items = run->items;
  int done = 0;
  Prompt(*doc, "处理中...");
  for (EntityRef e : items) {
    ++done;
    // Every selected polyline gets this code, whatever code it had before.
    cad::WriteCassCode(e, "141101-1");
  }
  Prompt(*doc, "已完成，共处理" + Count(done) + "个");
}

void Command6_Click(Session &session) {
  const auto run = StartOnScreen(session, TypeLayerFilter("POLYLINE,lwPOLYLINE", "JMD,laf"));
  if (!run) return;
  Document *doc = run->doc;
  const std::vector<EntityRef> &items = run->items;
  for (EntityRef e : items) {
    // Unlike the other checks, this one uses the entity's own coordinates rather than world ones.
    const auto coords = e.Coordinates();
    const auto linetype = e.Linetype();
    if (!coords || !linetype) continue;
    if (!IsShortHouseLine(coords.value, linetype.value, cad::ReadCassCode(e))) continue;
    // Short house lines are marked with width 1 and red.
    e.SetConstantWidth(1);
    e.SetColor(cad::kMarkRed);
    e.Update();
  }
  Prompt(*doc, "已完成!红色的为检查小于3个点的房边线");
}

}  // namespace varnoth::qc
