/*
 * Five field-check commands that work on the active document of the drawing host: picking map
 * points into a check line, plane accuracy of vertex pairs, comparing two lines vertex by vertex,
 * and two elevation checks (automatic and manual). Each command attaches first and returns quietly
 * when there is no host or document. It then drives prompts, picks and selections, passes the
 * vertices or texts to the check helpers, and writes their lines to the session's result file.
 * Depending on the outcome, the result file may be opened in the editor. The two-line comparison
 * shares its vertex labels across runs through the group kTwoLineLabelGroup: each run erases the
 * group and may refill it.
 */
#include "qc/field_commands.h"

#include <string>
#include <vector>

#include "cad/automation/acad_link.h"
#include "cad/automation/drawn_points.h"
#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "common/command_write.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "mapedit/mapedit.h"
#include "qc/field_checks.h"

namespace varnoth::qc {

using cad::Document;
using cad::EntityRef;
using cad::InputOutcome;
using cad::Point3;

namespace {

// The same pick prompt serves the point insertion and the plane accuracy command, which both ask
// for one check line.
constexpr const char *kCheckLinePrompt = "请选择检测线:";

// A failed name read counts as not lightweight, so callers skip the entity rather than guess its
// type.
bool IsLightweight(const EntityRef &e) {
  auto name = e.EntityName();
  return name.ok() && name.value == "LWPOLYLINE";
}

// The vertices of a polyline (lightweight or old-style) in their order, where
// they are drawn; empty for any other entity.
std::vector<FieldVertex> PolylineVertices(const EntityRef &e) {
  // Both polyline kinds are accepted here, unlike IsLightweight, because the two-line comparison
  // may take old-style polylines too.
  auto name = e.EntityName();
  if (!name.ok() || (name.value != "LWPOLYLINE" && name.value != "POLYLINE")) return {};
  std::vector<FieldVertex> out;
  // Only x and y of each drawn vertex are kept; z is dropped before the list goes through
  // ScratchVertices.
  for (const Point3 &p : cad::DrawnVertices(e)) out.push_back({p.x, p.y});
  return ScratchVertices(out);
}

void MainToFront(Session &session) {
  // Without a shell (no main window) nothing happens, so callers can call this unconditionally.
  if (session.shell) session.shell->bringToFront();
}

// Writes the result file of what the drawing holds; a file that cannot be
// written is named in a message and gives false.
bool WriteReport(Session &session, const std::vector<std::string> &lines) {
  // A write failure is already reported to the person here, so callers only need the bool to skip
  // opening the editor.
  return WriteDrawingTextOrSay(session.ui, session.paths.resultFile(), lines,
                               {"", "提示", MsgIcon::Exclamation});
}

// The text sits at z 0 in model space. An empty EntityRef comes back when AddText fails, which is
// why AddLabels checks valid() before keeping a label.
EntityRef Label(Document &doc, const std::string &text, const FieldVertex &at, double height,
                int color) {
  auto t = doc.GetModelSpace().AddText(text, Point3{at.x, at.y, 0}, height);
  if (!t.ok()) return {};
  t.value.SetColor(color);
  return t.value;
}

}  // namespace

// ---- 拾取图面点 -------------------------------------------------------------

void lwpolyinsertpoint_Click(Session &session) {
  if (!cad::AttachAcad(session)) return;
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  cad::ShowAcad(session, true);
  auto &util = doc->GetUtility();
  auto picked = util.GetEntity(kCheckLinePrompt);
  // Object snap is set to 1 (endpoint) after the pick but before its outcome is checked, so even a
  // cancelled pick leaves this snap mode in place.
  doc->SetVariable("OSMODE", 1L);
  if (picked.outcome != InputOutcome::Value) return;
  EntityRef line = picked.value.first;
  // Lightweight polylines only: any other entity is left as it is.
  if (!IsLightweight(line)) return;
  // Zoomed to, marked and picked where the line stands in the world; a point
  // picked goes into the line in its plane.
  auto flat = line.WorldCoordinates();
  if (!flat.ok()) return;
  // The vertices are walked from this snapshot because AddVertex grows the line during the loop.
  // Iterating the live list would make i drift over inserted points. For example, 6 doubles give n
  // = 3 original vertices, each visited once.
  const std::vector<double> copy = flat.value;
  const std::size_t n = copy.size() / 2;
  std::size_t inserted = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = copy[2 * i], y = copy[2 * i + 1];
    // Each vertex is framed in a 2 by 2 window and marked with a yellow circle of radius 0.1, so
    // the person sees which vertex the next pick pairs with.
    cad::ZoomWindow(session, Point3{x - 1, y - 1, 0}, Point3{x + 1, y + 1, 0});
    auto circle = doc->GetModelSpace().AddCircle(Point3{x, y, 0}, 0.1);
    if (circle.ok()) circle.value.SetColor(cad::kMarkYellow);
    auto point = util.GetPoint(std::nullopt, "图面点位:");
    // Esc is taken either from the input outcome or from key 27 held down, so a held Esc also
    // stops a pick that returned some other outcome.
    const bool esc = point.outcome == InputOutcome::Esc || KeyIsDown(session, 27);
    if (esc) {
      // Esc ends the pairing; the points inserted so far stay, the marker goes.
      if (circle.ok()) circle.value.Delete();
      return;
    }
    // Any outcome that is neither Esc nor a value (a bare Enter, for example) inserts the pair
    // point on the vertex itself.
    double mx = x, my = y;
    if (point.outcome == InputOutcome::Value) {
      mx = point.value.x;
      my = point.value.y;
    }
    // PairInsertPosition gets both the original index and the count inserted so far, because every
    // earlier insertion shifts later vertex indices by one.
    line.AddVertex(static_cast<int>(PairInsertPosition(i, inserted)),
                   line.WorldToPlane({mx, my}, 2).value);
    ++inserted;
    // The marker goes after every vertex, so at most one circle is in the drawing at a time.
    if (circle.ok()) circle.value.Delete();
  }
}

// ---- 统计平面精度 -----------------------------------------------------------

void fangfano2_Click(Session &session) {
  if (!cad::AttachAcad(session)) return;
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  auto &util = doc->GetUtility();
  // With no input restrictions, a bare Enter comes back as its own outcome and selects the 10 cm
  // default below.
  util.InitializeUserInput(0);
  auto typed = util.GetInteger("请输入限差值<厘米>]:");
  // A value replaces the default tolerance of 10; Enter keeps it; any other outcome (such as Esc)
  // clears asked. In that case the check line is still asked for, and only then does the command
  // return.
  bool asked = true;
  float tolerance = 10;
  if (typed.outcome == InputOutcome::Value)
    tolerance = static_cast<float>(typed.value);
  else if (typed.outcome != InputOutcome::Enter)
    asked = false;
  auto picked = util.GetEntity(kCheckLinePrompt);
  if (!asked || picked.outcome != InputOutcome::Value) return;
  EntityRef line = picked.value.first;
  if (!IsLightweight(line)) return;
  line.SetColor(cad::kMarkGreen);
  const std::vector<FieldVertex> vertices = PolylineVertices(line);
  const std::size_t c = vertices.size();
  // An odd count other than 1 means a vertex lacks its pair. Each vertex is labelled by its
  // 1-based number with OddCountLabel at height 0.2, and the report still runs afterwards. For
  // example, 5 vertices give the message and five labels, while a single vertex gives neither.
  if (c % 2 == 1 && c != 1) {
    MainToFront(session);
    session.ui.messageBox("两点数据不一致或目录选择错误！", "提示", MsgIcon::Exclamation);
    for (std::size_t k = 1; k <= c; ++k) {
      const PairLabel l = OddCountLabel(k);
      Label(*doc, l.text, vertices[k - 1], 0.2, l.color);
    }
  }
  // Each pair the report flags gets a flag line drawn at its position in the drawing.
  const PlaneReport report = PlaneAccuracyReport(vertices, tolerance);
  for (const FieldVertex &f : report.flagged) cad::FlagLine(*doc, f.x, f.y);
  // When the result file cannot be written, the editor is not opened; the flags drawn above stay
  // in the drawing.
  if (!WriteReport(session, report.lines)) return;
  MainToFront(session);
  session.ui.openInEditor(session.paths.resultFile().string());
}

// ---- 两线比较 --------------------------------------------------------------

namespace {

// Erases the labels an earlier comparison left.
void EraseOldLabels(Document &doc) {
  auto groups = doc.GetGroups();
  // No readable group means no earlier labels, so there is nothing to erase. Stale member
  // references that are no longer valid are skipped before the group itself is removed.
  auto members = groups.Members(kTwoLineLabelGroup);
  if (!members.ok()) return;
  for (EntityRef &e : members.value)
    if (e.valid()) e.Delete();
  groups.Delete(kTwoLineLabelGroup);
}

void AddLabels(Document &doc, const std::vector<FieldVertex> &line1,
               const std::vector<FieldVertex> &line2, const LabelHeights &heights) {
  std::vector<EntityRef> made;
  made.reserve(line1.size() + line2.size());
  auto add = [&](const std::vector<FieldVertex> &line, double height, int color) {
    for (std::size_t k = 0; k < line.size(); ++k) {
      EntityRef t = Label(doc, PlainNumber(static_cast<double>(k + 1)), line[k], height, color);
      if (t.valid()) made.push_back(t);
    }
  };
  add(line1, heights.first, cad::kMarkGreen);
  add(line2, heights.second, cad::kMarkRed);
  auto groups = doc.GetGroups();
  if (!groups.Members(kTwoLineLabelGroup).ok()) groups.Add(kTwoLineLabelGroup);
  groups.AppendItems(kTwoLineLabelGroup, made);
}

}  // namespace

void dadianshujijianche_Click(Session &session) {
  if (!cad::AttachAcad(session)) return;
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  // Old labels are erased before anything else, so they are gone even when this run stops at a
  // selection error.
  EraseOldLabels(*doc);

  // The scratch set "Text" lives only for this selection and is deleted right after its items are
  // read.
  cad::SelectionSet *set = cad::ScratchSelectionSet(doc, "Text");
  // The drawing window keeps the state the person left it in.
  doc->GetUtility().Prompt("请选择两根线段：");
  std::vector<EntityRef> items;
  if (set) {
    set->SelectOnScreen({});
    items = set->Items();
  }
  std::vector<FieldVertex> line1, line2;
  // Only the first two selected entities are used: the first is marked green and the second red.
  // With fewer selected, the missing line stays empty, and a non-polyline gives an empty vertex
  // list too.
  if (items.size() >= 1) {
    items[0].SetColor(cad::kMarkGreen);
    line1 = PolylineVertices(items[0]);
  }
  if (items.size() >= 2) {
    items[1].SetColor(cad::kMarkRed);
    line2 = PolylineVertices(items[1]);
  }
  doc->GetSelectionSets().Delete("Text");

  MainToFront(session);
  const std::size_t c1 = TwoLineCount(line1), c2 = TwoLineCount(line2);
  // A count of 1 on either line stops the run before any report. The title reads as an error when
  // line1 is at fault and as a warning otherwise.
  if (c1 == 1 || c2 == 1) {
    session.ui.messageBox(TwoLineSelectionError(), c1 == 1 ? "错误" : "警告", MsgIcon::Stop);
    return;
  }
  // Differing counts ask a three-way question. Cancel ends the run, Yes labels both lines with the
  // heights for unequal counts, and No goes on to the report without labels.
  if (c1 != c2) {
    const MsgResult answer = session.ui.messageBox(TwoLineCountQuestion(c1, c2), "警告",
                                                   MsgIcon::Stop, MsgButtons::YesNoCancel);
    session.ui.processEvents();
    if (answer == MsgResult::Cancel) return;
    if (answer == MsgResult::Yes) AddLabels(*doc, line1, line2, TwoLineLabelHeights(false));
  }
  if (!WriteReport(session, TwoLineReport(line1, line2))) return;
  session.ui.processEvents();
  // Labels are offered here only for equal counts; with unequal counts the choice was already made
  // above.
  if (c1 == c2 && session.ui.messageBox(std::string(kTwoLineLabelQuestion), "提示",
                                        MsgIcon::Exclamation, MsgButtons::YesNo) == MsgResult::Yes)
    AddLabels(*doc, line1, line2, TwoLineLabelHeights(true));
  // The second button is the default, so a bare Enter answers No and the result file is not
  // opened.
  if (session.ui.messageBox(std::string(kTwoLineViewQuestion), "调试过程中的说明",
                            MsgIcon::Exclamation, MsgButtons::YesNo,
                            MsgDefault::Second) == MsgResult::Yes)
    session.ui.openInEditor(session.paths.resultFile().string());
}

// ---- 高程检查 --------------------------------------------------------------

namespace {

// Group code 0 filters by entity type and 8 by layer: check heights are texts on gcd1, and map
// notes are texts on gcd.
const cad::Filter kCheckTexts{{0, std::string("text")}, {8, std::string("gcd1")}};
const cad::Filter kMapNotes{{0, std::string("text")}, {8, std::string("gcd")}};

// The check texts the person selects on screen, the host in front.
std::vector<EntityRef> SelectCheckTexts(Session &session, Document &doc) {
  cad::ShowAcad(session, true);
  // The scratch set "text" is created after the host is shown; if it cannot be had, no check texts
  // come back.
  cad::SelectionSet *set = cad::ScratchSelectionSet(&doc, "text");
  if (!set) return {};
  set->SelectOnScreen(kCheckTexts);
  return set->Items();
}

void ZoomAround(Session &session, const Point3 &p) {
  cad::ZoomWindow(session, Point3{p.x - 20, p.y - 20, 0}, Point3{p.x + 20, p.y + 20, 0});
}

// Writes what a run found; the editor opens only on a run that was not
// stopped and whose file was written.
void FinishElevationReport(Session &session, const std::vector<std::string> &lines, bool open) {
  // Stopped before any line: the result file stays as it was.
  if (!open && lines.empty()) return;
  if (WriteReport(session, lines) && open)
    session.ui.openInEditor(session.paths.resultFile().string());
}

}  // namespace

void heightzhidong_Click(Session &session) {
  if (!cad::AttachAcad(session)) return;
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  if (session.ui.messageBox(
          "注意：\r1.检测的高程点图层应为Gcd1\r2.检测、原测高程点必须打散且不编组。", "提示",
          MsgIcon::Exclamation, MsgButtons::OkCancel) == MsgResult::Cancel)
    return;
  const std::vector<EntityRef> checks = SelectCheckTexts(session, *doc);
  auto &util = doc->GetUtility();
  if (checks.empty()) {
    util.Prompt("错误!,GCD1图层中无实体或其它错误.");
    return;
  }
  // The typed search range replaces the default 20 and serves as the half-side of a square. For a
  // check point at (100, 200) and r = 20, the crossing square runs from (80, 180) to (120, 220).
  float r = 20;
  auto typed = util.GetInteger("搜索范围(米)/<20>:");
  if (typed.outcome == InputOutcome::Value) r = static_cast<float>(typed.value);
  const double half = r;
  cad::SelectionSet *fw = cad::ScratchSelectionSet(doc, "FW");
  std::vector<std::string> lines;
  bool stopped = false;
  for (const EntityRef &t : checks) {
    // Esc is polled before each check point. A stop keeps the lines found so far for the report
    // but suppresses opening the editor.
    if (KeyIsDown(session, 27)) {
      stopped = true;
      break;
    }
    auto at = t.InsertionPoint();
    if (!at.ok()) continue;
    const Point3 p = at.value;
    // The check height is the numeric value of the check text.
    const double h = TextValue(t.TextString().value);
    ZoomAround(session, p);
    // Without the "FW" set the view still moves to each check point, but no point is matched.
    if (!fw) continue;
    // The set is cleared per check point so that notes from the previous square do not join this
    // one.
    fw->Clear();
    fw->SelectByPolygon(cad::SelectMode::CrossingPolygon,
                        {p.x - half, p.y - half, 0, p.x + half, p.y - half, 0, p.x + half,
                         p.y + half, 0, p.x - half, p.y + half, 0},
                        kMapNotes);
    std::vector<ElevationNote> notes;
    for (const EntityRef &n : fw->Items()) {
      auto np = n.InsertionPoint();
      notes.push_back({n.TextString().value, np.value.x, np.value.y});
    }
    auto match = AutoElevationMatch(h, notes);
    // A check point with no matching note adds nothing to the report.
    if (!match) continue;
    if (match->flagged) cad::FlagLine(*doc, match->note.x, match->note.y);
    lines.push_back(match->line);
  }
  FinishElevationReport(session, lines, !stopped);
}

void heightshougong_Click(Session &session) {
  if (!cad::AttachAcad(session)) return;
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  if (session.ui.messageBox("检测的高程点图层应为Gcd1，是否确定？", "提示", MsgIcon::Exclamation,
                            MsgButtons::OkCancel) == MsgResult::Cancel)
    return;
  const std::vector<EntityRef> checks = SelectCheckTexts(session, *doc);
  auto &util = doc->GetUtility();
  std::vector<std::string> lines;
  bool stopped = false;
  for (EntityRef t : checks) {
    if (KeyIsDown(session, 27)) {
      stopped = true;
      break;
    }
    auto at = t.InsertionPoint();
    if (!at.ok()) continue;
    // The original colour is kept so the check point can be restored at the end of its turn. A
    // point whose insertion point cannot be read is skipped before it is recoloured.
    const int colour = t.Color().value;
    t.SetColor(cad::kMarkGreen);
    ZoomAround(session, at.value);
    // Object snap 512 (nearest) is set before each pick, so the pick lands on the note or contour
    // the person clicks.
    doc->SetVariable("OSMODE", 512L);
    const std::string checkText = t.TextString().value;
    auto picked = util.GetEntity("高程注记:");
    // A failed pick skips the check point.
    if (picked.outcome == InputOutcome::Value) {
      EntityRef e = picked.value.first;
      auto name = e.ObjectName();
      // An old-style 2D polyline is taken as a contour and interpolated. The type name is
      // upper-cased, so the comparison ignores case. Any other entity is read as a height note.
      if (name.ok() && UpperAscii(name.value) == "ACDB2DPOLYLINE") {
        doc->SetVariable("OSMODE", 512L);
        // A cancelled contour pick skips the check point as well.
        if (auto cp = mapedit::InterpolateContour(*doc)) {
          const std::string line = HillyElevationLine(checkText, cp->heightText);
          util.Prompt("\r\n" + line);
          lines.push_back(line);
          // Snap is switched off for the pause, so the right click that continues does not snap.
          // The pause keeps the printed line visible before the next point.
          doc->SetVariable("OSMODE", 0L);
          util.GetString(true, "  暂停！右键继续");
        }
      } else if (auto note = e.TextString(); note.ok()) {
        if (auto line = FlatElevationLine(checkText, note.value)) {
          util.Prompt(*line);
          lines.push_back(*line);
        }
      }
    }
    t.SetColor(colour);
  }
  FinishElevationReport(session, lines, !stopped);
}

void RegisterFieldCheckCommands(CommandRegistry &registry) {
  using Fn = void (*)(Session &);
  // Each command is registered under its own function name. The wrapper drops the int argument,
  // and every command is marked as needing a drawing.
  const std::pair<const char *, Fn> commands[] = {
      {"heightzhidong_Click", &heightzhidong_Click},
      {"heightshougong_Click", &heightshougong_Click},
      {"lwpolyinsertpoint_Click", &lwpolyinsertpoint_Click},
      {"fangfano2_Click", &fangfano2_Click},
      {"dadianshujijianche_Click", &dadianshujijianche_Click},
  };
  for (const auto &[name, fn] : commands)
    RegisterCommand(
        registry, name, [fn](Session &s, int) { fn(s); }, CommandNeeds::Drawing);
}

}  // namespace varnoth::qc
