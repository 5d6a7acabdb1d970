/*
 * Implements the sheet commands on top of the junction writer and the automation layer. Each
 * junction command takes one JunctionParams family (JhbParams, CassSingleParams, CassBatchParams
 * or CompanyParams). It then either works on the active document or builds a FolderJob whose
 * decide callback runs on each drawing and returns a FolderStep verdict. Folder runs finish with
 * EndBatch, which reports failures and prompts only when drawings were actually picked. The
 * remaining commands derive sheet outlines, file names, marks and labels from picked points
 * through the sheet_files helpers.
 */
#include "sheets/sheet_commands.h"

#include <filesystem>
#include <vector>

#include "cad/automation/acad_link.h"
#include "cad/automation/session.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/ui.h"
#include "sheets/sheet_files.h"
#include "sheets/sheets.h"

namespace varnoth::sheets {

namespace fs = std::filesystem;
using cad::Document;
using cad::FolderReport;
using cad::FolderStep;
using cad::FolderVerdict;
using cad::Point3;

namespace {

constexpr const char *kProgramTitle = "Varnoth";
constexpr const char *kCassFrame = "actkf1";
constexpr const char *kCassSingleFrame = "ACDJTK6B";
constexpr const char *kNoCassFrame = "无法找到Actkf1的块定义,操作无法进行！";
constexpr const char *kNoSingleFrame = "无法找到ACDJTK6B的块定义,操作无法进行！";

// The drawing window in front of the program's other windows.
void Front(Session &session) {
  // Without a host window this does nothing.
  if (session.hostWindow) session.hostWindow->bringHostToFront(false);
}

void Prompt(Session &session, const std::string &text) {
  // With no active document the prompt is dropped.
  if (Document *doc = cad::ActiveDocumentIfAny(session)) doc->GetUtility().Prompt(text);
}

// The steps before a drawing of a batch is worked on: AutoCAD in front,
// visible, OSMODE 1.
void BatchFront(Session &session, Document &doc) {
  Front(session);
  doc.SetVariable("OSMODE", 1L);
  // Front runs again after Visible is set, so the window is raised once it is shown; a missing
  // acadApp skips the visibility step.
  if (session.acadApp) session.acadApp->Visible = true;
  Front(session);
}

// The per-drawing work of the dialog's batch runs: the table, then saved in place.
cad::FolderJob JhbBatchJob(Session &session, FrameOption frame) {
  cad::FolderJob job;
  job.zoomExtents = true;
  // The callback keeps a reference to session, so the job must not outlive it. The writer's result
  // is not checked, so a drawing without the frame block gets the same default step as one that
  // got its table.
  job.decide = [&session, frame](Document &doc) {
    BatchFront(session, doc);
    WriteJunctionTable(doc, JhbParams(frame));
    cad::ZoomExtents(session);
    return FolderStep{};
  };
  return job;
}

// A message of the missing frame; the batch stops at this drawing.
FolderStep NoFrame(Session &session) {
  session.ui.messageBox(kNoCassFrame, "错误", MsgIcon::Stop);
  // kStop with an empty target path.
  return {FolderVerdict::kStop, {}};
}

// The end of a folder run: the failures named, and the end prompt unless
// the run stopped at a drawing without a frame.
void EndBatch(Session &session, const FolderReport &r) {
  // Nothing at all when no drawings were picked, which covers a cancelled folder choice.
  if (!r.picked) return;
  ReportFolderFailures(session, r);
  // A stopped run already showed its own message, so the done prompt is left out.
  if (!r.stopped) Prompt(session, kBatchDone);
}

}  // namespace

void ReportFolderFailures(Session &session, const FolderReport &r) {
  // Nothing is shown when every drawing was worked on.
  if (!r.failed()) return;
  std::string text;
  // One heading and its drawings, each with why where it is known (a reason
  // that names the drawing stands for both).
  const auto part = [&text](const char *heading, const std::vector<cad::FolderFailure> &items) {
    if (items.empty()) return;
    // Headings after the first are separated from the previous block by a line break.
    if (!text.empty()) text += "\r";
    text += heading;
    for (const cad::FolderFailure &f : items) {
      text += "\r";
      // E.g. path "a.dxf" with reason "cannot open a.dxf" prints the reason alone, while reason
      // "locked" prints "a.dxf：locked".
      if (f.reason.empty())
        text += f.path;
      else if (f.reason.find(f.path) != std::string::npos)
        text += f.reason;
      else
        text += f.path + "：" + f.reason;
    }
  };
  part("以下图形未能列入图形列表，未作处理：", r.notListed);
  std::vector<cad::FolderFailure> notOpened;
  // Unopened drawings come as bare paths, so they are wrapped with empty reasons and printed as
  // the path alone.
  for (const std::string &p : r.notOpened) notOpened.push_back({p, {}});
  part("以下图形无法打开，未作处理：", notOpened);
  part("以下图形无法保存，已关闭而未保存：", r.notSaved);
  session.ui.messageBox(text, kProgramTitle, MsgIcon::Exclamation);
}

JunctionParams JhbParams(FrameOption frame) {
  JunctionParams p;
  const bool square = frame == FrameOption::k5050;
  p.frameBlock = square ? "ac50tk" : "ac45tk";
  // The table base is 7.5 above a 250 m sheet and 7.7 above a 200 m one, with no corner offset for
  // the dialog's frames.
  p.geometry = {0, square ? 250.0 : 200.0, square ? 257.5 : 207.7};
  p.textHeight = 0.7;
  return p;
}

JunctionParams CassSingleParams(FrameOption frame) {
  JunctionParams p;
  const bool square = frame == FrameOption::k5050;
  p.frameBlock = kCassSingleFrame;
  // The CASS frames use the same heights but shift the corner by kCassFrameOffset.
  p.geometry = {kCassFrameOffset, square ? 250.0 : 200.0, square ? 257.5 : 207.7};
  p.textHeight = 0.8;
  return p;
}

JunctionParams CassBatchParams() {
  // The folder run always uses the 50-40 geometry, whatever the dialog shows.
  JunctionParams p = CassSingleParams(FrameOption::k5040);
  p.frameBlock = kCassFrame;
  p.eraseOldTable = true;
  return p;
}

JunctionParams CompanyParams() {
  JunctionParams p = CassBatchParams();
  // Company numbering reuses the batch values, old-table erase included.
  p.numbers = NumberFunction::kCompany;
  return p;
}

// ---- the junction-table dialog's runs ----------------------------------------

void jhbdangqian(Session &session, FrameOption frame) {
  // A silent attach, so the message below is the only report of failure.
  if (!cad::AttachAcad(session, cad::AttachReport::Silent)) {
    session.ui.messageBox("AutoCAD系统不可用！", "错误", MsgIcon::Stop);
    return;
  }
  Front(session);
  Document *doc = cad::ActiveDocument(session);
  // Without an active document it returns without a message.
  if (!doc) return;
  WriteJunctionTable(*doc, JhbParams(frame));
  doc->GetUtility().Prompt(kOneDrawingDone);
}

void jhbpiliang(Session &session, FrameOption frame) {
  if (!cad::AttachAcad(session, cad::AttachReport::Silent)) {
    session.ui.messageBox("Autocad 未启动！", "提示", MsgIcon::Stop);
    return;
  }
  FileDialogRequest request;
  request.title = "批量注记接合表数据";
  // Only DXF files are offered, and several may be chosen.
  request.filter = "所有文件(*.Dxf)|*.Dxf";
  request.multiSelect = true;
  request.clearFileName = true;
  const std::vector<std::string> paths = session.ui.fileDialog(request);
  // An empty result, as after a cancel, ends the run with nothing done.
  if (paths.empty()) return;
  FolderReport report;
  // picked is set here because the paths came from this dialog and not from a folder choice.
  report.picked = true;
  cad::RunDrawingJob(session, paths, JhbBatchJob(session, frame), report);
  EndBatch(session, report);
}

void jhbFolderRun(Session &session, FrameOption frame) {
  FolderReport report;
  // FolderDwgBatch fills the report, picked flag included.
  cad::FolderDwgBatch(session, JhbBatchJob(session, frame), &report);
  EndBatch(session, report);
}

// ---- junction tables on CASS frames ------------------------------------------

void addtujhbgongshi_Click(Session &session) {
  // The attach result is not checked: with no document, p stays none and the missing-frame message
  // below is shown.
  cad::AttachAcad(session, cad::AttachReport::Silent);
  Front(session);
  Document *doc = cad::ActiveDocument(session);
  const std::optional<Point3> p =
      doc ? WriteJunctionTable(*doc, CassSingleParams(kJhbStartFrame)) : std::nullopt;
  if (!p) {
    session.ui.messageBox(kNoSingleFrame, "错误", MsgIcon::Stop);
    return;
  }
  doc->GetUtility().Prompt(kOneDrawingDone);
}

void addtujhbgongshipl_Click(Session &session) {
  cad::FolderJob job;
  job.zoomExtents = true;
  job.decide = [&session](Document &doc) {
    BatchFront(session, doc);
    // A drawing without the frame block stops the whole batch at that drawing.
    if (!WriteJunctionTable(doc, CassBatchParams())) return NoFrame(session);
    cad::ZoomExtents(session);
    return FolderStep{};
  };
  FolderReport report;
  cad::FolderDwgBatch(session, job, &report);
  EndBatch(session, report);
}

// ---- company renumbering -------------------------------------------------------

void cehuigongshidingyi_Click(Session &session) {
  // Off-grid drawings are collected over the whole run and reported once after it.
  std::vector<std::string> offGrid;
  cad::FolderJob job;
  job.zoomExtents = true;
  job.decide = [&session, &offGrid](Document &doc) {
    BatchFront(session, doc);
    const JunctionParams params = CompanyParams();
    const std::optional<Point3> p = FindFrameReference(doc, params.frameBlock);
    if (!p) return NoFrame(session);
    const double e0 = p->x, n0 = p->y + params.geometry.cornerOffset;
    // A frame off the sheet grid has no company number: it would be saved
    // over another sheet's file. Nothing is changed in it.
    const std::optional<std::string> own = CompanyTfh500(e0, n0);
    if (!own) {
      offGrid.push_back(doc.FullName());
      // Closed unsaved, so the file keeps its old contents and name.
      return FolderStep{FolderVerdict::kCloseUnsaved, {}};
    }
    WriteJunctionTableAt(doc, params, *p);
    // The number drawn from the corner, e.g. the one written by earlier runs, is replaced by the
    // company number.
    const bool renamed = ReplaceOwnNumber(doc, FormatTfh500(e0, n0), *own);
    if (!renamed) session.ui.messageBox("无法更改本幅图的图幅号", kProgramTitle, MsgIcon::Stop);
    cad::ZoomExtents(session);
    // Without its own number the sheet is closed unsaved: the file under the
    // old name stays as it was.
    if (!renamed) return FolderStep{FolderVerdict::kCloseUnsaved, {}};
    // Saved as a new file next to the old one, named after the company number; the old file
    // remains.
    const fs::path target = fs::path(doc.FullName()).parent_path() / (*own + ".dxf");
    return FolderStep{FolderVerdict::kSaveAs, target.string()};
  };
  FolderReport report;
  cad::FolderDwgBatch(session, job, &report);
  if (!offGrid.empty()) {
    std::string text = "以下图形的图框不在250*200的分幅格网上，无法定义公司图幅号，未作更改：";
    for (const std::string &p : offGrid) text += "\r" + p;
    session.ui.messageBox(text, kProgramTitle, MsgIcon::Exclamation);
  }
  EndBatch(session, report);
}

// ---- sheet outlines, sheet files and sheet labels ----------------------------

void add250200tk_Click(Session &session) {
  if (!cad::AttachAcad(session, cad::AttachReport::Silent)) return;
  Front(session);
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  // Loops until a pick is cancelled or a polyline cannot be added; each point adds one closed
  // outline of the grid sheet it falls in.
  while (true) {
    auto p = doc->GetUtility().GetPoint(std::nullopt, kPickInSheet);
    if (!p) return;
    // Twelve values, four x, y, z corners.
    const std::array<double, 12> outline = SheetOutline(SnapTfh500(p.value.x, p.value.y));
    auto pl = doc->GetModelSpace().AddPolyline({outline.begin(), outline.end()});
    if (!pl) return;
    pl.value.SetClosed(true);
    pl.value.Update();
  }
}

void openzhidingtufu_Click(Session &session) {
  // Every failure below shows this same message about the sheet folder setting.
  auto fail = [&session] {
    session.ui.messageBox(
        "无法找到文件或其它错误!\r- 请在参数设定中设定图幅所在的目录\r- "
        "参数设定->项目处理->项目工作目录",
        "提示", MsgIcon::Stop);
  };
  if (!cad::AttachAcad(session, cad::AttachReport::Silent)) return fail();
  Front(session);
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return fail();
  auto p = doc->GetUtility().GetPoint(std::nullopt, kPickInSheet);
  if (!p) return fail();
  const fs::path folder =
      session.paths.MapExistingPath(session.settings.GetCsSet("Hellodxfilesavepath="));
  // An empty result here means the setting maps to no existing folder.
  if (folder.empty()) return fail();
  const fs::path file =
      Paths::ResolveExisting(folder / SheetFileName(SnapTfh500(p.value.x, p.value.y)));
  if (!session.acadApp->GetDocuments().Open(file.string())) return fail();
}

void biaohuitufushu_Click(Session &session) {
  // Front runs even when no listing is returned.
  std::optional<cad::FolderListing> listing = cad::ListFolderDrawings(session);
  Front(session);
  if (!listing) return;
  FolderReport left;
  // Drawings that could not be listed are reported before any mark is drawn.
  left.notListed = listing->unlisted;
  ReportFolderFailures(session, left);
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  for (const std::string &path : listing->paths) {
    // Each mark's centre is derived from the file's name, not from the drawing's contents.
    auto c = doc->GetModelSpace().AddCircle(SheetCentre(SheetFileCorner(path)), kSheetMarkRadius);
    if (!c) continue;
    c.value.SetColor(cad::kMarkMagenta);
    c.value.Update();
  }
}

void zhutufuhao_Click(Session &session) {
  // This attach is not silent, unlike the other commands.
  if (!cad::AttachAcad(session)) return;
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  if (session.acadApp) session.acadApp->Visible = true;
  cad::SelectionSet *set = cad::ScratchSelectionSet(doc, "text");
  Front(session);
  cad::ShowAcad(session);
  if (set) {
    // The user picks on screen; only lightweight and old-style polylines are kept.
    set->SelectOnScreen({{0, std::string("LWPOLYLINE,polyline")}});
    for (const cad::EntityRef &pl : set->Items()) {
      auto box = pl.GetBoundingBox();
      if (!box) continue;
      // The label follows from the first point of the polyline's bounding box.
      const SheetLabel label = SheetLabelOf(box.value.first);
      auto t = doc->GetModelSpace().AddText(label.text, label.at, kSheetLabelHeight);
      if (!t) continue;
      t.value.SetScaleFactor(kSheetLabelWidthFactor);
      t.value.SetColor(cad::kMarkCyan);
      t.value.Update();
    }
  }
  // The end prompt shows even when the scratch set could not be made.
  doc->GetUtility().Prompt(kLabelsDone);
}

}  // namespace varnoth::sheets
