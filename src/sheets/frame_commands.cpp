#include "sheets/frame_commands.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <set>
#include <vector>

#include "cad/automation/acad_link.h"
#include "cad/automation/session.h"
#include "common/chosen_path.h"
#include "common/command_write.h"
#include "common/fields.h"
#include "common/parts.h"
#include "common/paths.h"
#include "common/textfile.h"
#include "sheets/sheet_commands.h"
#include "sheets/sheet_files.h"

namespace varnoth::sheets {

namespace fs = std::filesystem;
using cad::Document;
using cad::EntityRef;
using cad::Filter;
using cad::ModelSpace;
using cad::SelectMode;

namespace {

// The drawing window in front of the program's other windows.
void Front(Session &session, bool maximised) {
  if (session.hostWindow) session.hostWindow->bringHostToFront(maximised);
  if (maximised) cad::ShowAcad(session, false);
}

// Visible, in front and maximised.
void ShowMaximised(Session &session) {
  cad::ShowAcad(session, true);
  Front(session, true);
}

void Prompt(Document &doc, const std::string &text) { doc.GetUtility().Prompt(text); }

// A list of names on the command line after a heading, one a line.
void PromptList(Document &doc, const std::string &heading, const std::vector<std::string> &names) {
  if (names.empty()) return;
  std::string text = "\r\n" + heading;
  for (const std::string &n : names) text += "\r\n  " + n;
  Prompt(doc, text);
}

// The one entity that an offset made, checked against model space: it must
// be the only new entity and the last one. Copies the offset made besides
// are deleted again; without such a copy nothing is returned.
std::optional<EntityRef> OffsetCopy(Document &doc, EntityRef &curve, double distance) {
  ModelSpace ms = doc.GetModelSpace();
  const long before = ms.Count();
  auto made = curve.Offset(distance);
  if (!made) return std::nullopt;
  const long after = ms.Count();
  auto last = ms.Item(after - 1);
  if (made.value.size() == 1 && after == before + 1 && last && last.value == made.value[0])
    return made.value[0];
  for (EntityRef &e : made.value) e.Delete();
  return std::nullopt;
}

// The first four vertices of an entity that is either kind of polyline.
std::optional<std::array<Point3, 4>> FrameVertices(const EntityRef &e) {
  auto kind = e.EntityName();
  auto coords = e.WorldCoordinates();
  if (!kind || !coords) return std::nullopt;
  if (kind.value != "LWPOLYLINE" && kind.value != "POLYLINE") return std::nullopt;
  return FirstFourVertices(coords.value, kind.value == "LWPOLYLINE");
}

// The drawing file to insert, as it lies on disk; the path given when missing.
std::string ExistingFile(Session &session, const std::string &path) {
  return session.paths.MapExistingPath(path).string();
}

// The file could not be inserted: the drawing reader's refusal (which names
// the file and the line) where there is one.
void CannotInsert(Session &session, const std::string &path, const std::string &why) {
  session.ui.messageBox(why.empty() ? "无法插入文件（不存在或不是可读的DXF图形）：\r" + path
                                    : "无法插入文件：\r" + why,
                        "错误", MsgIcon::Stop);
}

// Inserts the file at p turned by `angle`, explodes the reference and
// deletes it. The failure of the insert, or success.
cad::Status InsertExploded(Document &doc, const std::string &path, const Point3 &p, double angle) {
  auto ref = doc.GetModelSpace().InsertBlock(p, path, 1, 1, 1, angle);
  if (!ref) return ref;
  ref.value.Explode();
  ref.value.Delete();
  return {};
}

// Both sheet-output commands: frames picked into "text", each frame's
// contents written to a file of its own.
void SheetOutput(Session &session, bool numbered) {
  if (!cad::AttachAcad(session)) return;
  const std::string folder = getpath(session, "请选择要存放分幅图的目录");
  if (folder.empty() || !FolderOrSay(session.ui, folder)) return;
  ShowMaximised(session);
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  if (auto old = doc->GetSelectionSets().Item("text")) old.value->Clear();
  cad::SelectionSet *frames = cad::ScratchSelectionSet(doc, "text");
  Front(session, false);
  if (!numbered) Prompt(*doc, "选择图幅的图框线：");
  if (frames)
    frames->SelectOnScreen(
        {{0, std::string(numbered ? "POLYLINE,LWPOLYLINE" : "lwPOLYLINE,POLYLINE")}});
  double counter = 0;
  if (numbered) {
    auto answer = doc->GetUtility().GetString(true, "请输入开始编号:");
    counter = StartNumber(answer ? answer.value : std::string()) - 1;
  }
  RunNames names;
  std::vector<std::string> skipped, renamed, failed;
  for (const EntityRef &frame : frames ? frames->Items() : std::vector<EntityRef>{}) {
    const auto v = FrameVertices(frame);
    const auto box = frame.GetBoundingBox();
    if (!v || !box) {
      // No complete polygon: never cut with another frame's outline.
      skipped.push_back("句柄 " + frame.Handle());
      continue;
    }
    cad::ZoomWindow(session, box.value.first, box.value.second);
    cad::SelectionSet *contents = cad::ScratchSelectionSet(doc, "text1");
    if (!contents) continue;
    contents->SelectByPolygon(SelectMode::CrossingPolygon, CrossingPolygon(*v));
    counter += 1;
    const std::string file =
        numbered ? TrimFileName(counter) : SheetFileName({box.value.first.x, box.value.first.y});
    const std::string given = names.take(file);
    if (given != file) renamed.push_back(file + " -> " + given);
    const std::string path = JoinFolder(folder, given);
    Prompt(*doc, "正在输出文件:" + path);
    if (!doc->Wblock(path, *contents)) failed.push_back(path);
    doc->GetSelectionSets().Delete("text1");
  }
  Prompt(*doc, FinishText(counter));
  PromptList(*doc, "同名图幅已另存为：", renamed);
  PromptList(*doc, "顶点不足四个的图框，已跳过：", skipped);
  PromptList(*doc, "以下文件未能写出：", failed);
}

// One file of the output by layer: where it goes and the entities it holds.
struct LayerFile {
  std::string path;
  cad::SelectionSet set;
  bool fileName = true;  // false: the layer's name cannot be a file's name
  bool written = false;
  std::string failure{};  // why it was not written
};

// Writes each file (Wblock) on several cores. `announce` is called on this
// thread for each file in order, before its outcome is known; the drawing
// must not change until the call returns.
template <class Announce>
void WriteLayerFiles(Document &doc, const cad::GroupMembers &members, std::vector<LayerFile> &files,
                     Announce announce) {
  std::vector<std::promise<void>> done(files.size());
  std::vector<std::future<void>> outcomes;
  for (auto &d : done) outcomes.push_back(d.get_future());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < files.size();) {
      LayerFile &f = files[i];
      try {
        if (!f.fileName) {
          f.failure = "图层名中有路径分隔符，不能用作文件名";
        } else {
          const cad::Status st = doc.Wblock(f.path, f.set, &members);
          f.written = st.ok();
          if (!f.written) f.failure = st.message;
        }
        done[i].set_value();
      } catch (...) {
        done[i].set_exception(std::current_exception());
      }
    }
  };
  // Two layers whose files are one file (names differing only in case, on a
  // file system that ignores it) are written one after the other, as the
  // layers stand: the later layer's file is the one that stays.
  std::set<std::string> paths;
  bool shared = false;
  for (const LayerFile &f : files) shared = !paths.insert(UpperAscii(f.path)).second || shared;
  const size_t threads = shared ? 1 : std::min<size_t>(WorkCores(), files.size());
  // Part 0, on this thread, announces the files and waits for each.
  RunInParts(threads + 1, [&](size_t k) {
    if (k > 0) return work();
    for (size_t i = 0; i < files.size(); ++i) {
      announce(files[i]);
      try {
        outcomes[i].get();
      } catch (...) {
        next = files.size();  // the files not yet begun are not written
        throw;
      }
    }
  });
}

// The per-drawing steps of the colour job.
cad::FolderStep UnifyColours(Session &session, Document &doc) {
  Front(session, true);
  doc.SendCommand("-layer\rs\r0\r\r");
  doc.SendCommand("change\rall\r\rp\rcolor\rbylayer\r\r");
  return {};
}

}  // namespace

fs::path FrameTemplatePath(Session &session) {
  return Paths::ResolveExisting(session.paths.workDir() / kFrameTemplateName);
}

fs::path InsertScriptPath(Session &session) {
  return session.paths.ProgramFolder() / kInsertScriptName;
}

// ---- the engineering frame and its template -------------------------------------

void shengchenggongchengtk_Click(Session &session) {
  if (!cad::AttachAcad(session)) return;
  Front(session, true);
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  // Enter alone takes the default; Esc ends the command before anything is
  // drawn, so no frame without a size is saved over the template.
  long values[3] = {kFrameDefaultWidth, kFrameDefaultHeight, kFrameDefaultScale};
  const char *prompts[3] = {kFrameWidthPrompt, kFrameHeightPrompt, kFrameScalePrompt};
  for (int i = 0; i < 3; ++i) {
    auto r = doc->GetUtility().GetInteger(prompts[i]);
    if (r) {
      values[i] = r.value;
    } else if (r.hr != cad::kHrEFail) {
      return;
    }
  }
  const EngineeringFrame f = EngineeringFrameOf(values[0], values[1], values[2]);
  ModelSpace ms = doc->GetModelSpace();
  if (auto inner = ms.AddPolyline(f.inner)) {
    if (auto outer = OffsetCopy(*doc, inner.value, f.k)) {
      outer->SetConstantWidth(f.outerWidth);
      outer->Update();
    }
  }
  ms.AddPolyline(f.titleOutline);
  for (const auto &d : f.dividers) ms.AddLine(d[0], d[1]);
  auto addText = [&](const FrameText &t) {
    auto e = ms.AddText(t.text, t.at, t.height);
    if (!e) return;
    e.value.SetStyleName(t.style);  // a style the drawing lacks: the text keeps its own
    if (t.widthFactor) e.value.SetScaleFactor(1.0);
  };
  for (const FrameText &t : f.titleTexts) addText(t);
  ms.AddPolyline(f.numberBox);
  addText(f.numberText);
  doc->SendCommand(kFrameLayerCommand);
  cad::ZoomExtents(session);
  const fs::path target = session.paths.workDir() / kFrameTemplateName;
  if (doc->SaveAs(target.string())) {
    Prompt(*doc, kFrameSaved);
  } else {
    Prompt(*doc, "工程图框已生成，但模板未能保存[" + target.string() + "]");
  }
}

void tukuang2000_Click(Session &session) {
  cad::AttachAcad(session, cad::AttachReport::Silent);
  std::string path = FrameTemplatePath(session).string();
  if (!fs::exists(path)) {
    if (session.publicFileName.empty()) {
      session.ui.messageBox(std::string(kNoFrameFile) + "\r\n" + kNoTemplateHint, "错误",
                            MsgIcon::Stop);
      return;
    }
    path = ExistingFile(session, TrimBlanks(session.publicFileName));
  }
  Document *doc = cad::ActiveDocument(session);
  cad::SelectionSet *set = cad::ScratchSelectionSet(doc, "text");
  if (!set) return;
  Front(session, false);
  set->SelectOnScreen({{0, std::string("LWPOLYLINE")}});
  std::optional<cad::Status> failed;
  for (EntityRef &pl : set->Items()) {
    auto c = pl.WorldCoordinates();
    if (!c || c.value.size() < 4) continue;
    const Point3 p1{c.value[0], c.value[1], 0}, p2{c.value[2], c.value[3], 0};
    // A polyline whose frame could not be inserted stays where it was drawn.
    if (cad::Status s = InsertExploded(*doc, path, p1, cad::Utility::AngleFromXAxis(p1, p2)); !s) {
      failed = s;
      continue;
    }
    pl.Delete();
  }
  if (failed) CannotInsert(session, path, failed->message);
}

void insertdwgfiles_Click(Session &session) {
  cad::AttachAcad(session, cad::AttachReport::Silent);
  if (session.publicFileName.empty()) {
    session.ui.messageBox(kNoFrameFile, "错误", MsgIcon::Stop);
    return;
  }
  const std::string path = ExistingFile(session, TrimBlanks(session.publicFileName));
  Front(session, false);
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  if (cad::Status s = InsertExploded(*doc, path, {0, 0, 0}, 0); !s)
    CannotInsert(session, path, s.message);
}

void deletetextfortk_Click(Session &session) {
  if (!cad::AttachAcad(session)) return;
  ShowMaximised(session);
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  auto pick = doc->GetUtility().GetEntity("请选择检测线:");
  if (!pick) return;
  EntityRef frame = pick.value.first;
  // Without a complete fence of the picked frame nothing is erased.
  if (!FrameVertices(frame)) return;
  const Filter texts{{0, std::string("text")}};
  auto pass = [&](const EntityRef &line) {
    const auto v = FrameVertices(line);
    const auto box = line.GetBoundingBox();
    if (!v) return;
    if (box) cad::ZoomWindow(session, box.value.first, box.value.second);
    cad::SelectionSet *set = cad::ScratchSelectionSet(doc, "text1");
    if (!set) return;
    set->SelectByPolygon(SelectMode::Fence, ClosedFence(*v), texts);
    set->Erase();
  };
  pass(frame);
  for (double d : {0.5, 1.5}) {
    std::optional<EntityRef> copy = OffsetCopy(*doc, frame, d);
    if (!copy) continue;
    pass(*copy);
    copy->Delete();
  }
}

// ---- sheet output --------------------------------------------------------------

void zhenggui_fenfu_Click(Session &session) { SheetOutput(session, false); }
void piliangfenfu_Click(Session &session) { SheetOutput(session, true); }

// ---- trimming, rotation, print frames --------------------------------------------

void trimdwgfile_Click(Session &session) {
  if (!cad::AttachAcad(session)) return;
  Front(session, true);
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  cad::SelectionSet *contours = cad::ScratchSelectionSet(doc, "text");
  auto pick = doc->GetUtility().GetEntity(kTrimPrompt);
  if (!pick) return;
  EntityRef boundary = pick.value.first;
  auto kind = boundary.ObjectName();
  if (!kind || UpperAscii(kind.value) != "ACDBPOLYLINE") return;
  if (contours) {
    contours->Select(SelectMode::All, {}, {}, {{8, std::string("dgx")}});
    for (EntityRef &e : contours->Items()) {
      e.SetElevation(0);
      e.Update();
    }
  }
  const std::string h = cad::axEnt2lspEnt(boundary);
  auto first = boundary.WorldCoordinates();
  if (!first) return;
  std::vector<double> v = first.value;
  ModelSpace ms = doc->GetModelSpace();
  for (double d : kTrimShifts) {
    const long before = ms.Count();
    doc->SendCommand(OffsetString(h, ThroughPoint(v, d)));
    // The copy must be the one new entity; without it the run ends, and no
    // entity it did not make is read or deleted.
    if (ms.Count() != before + 1) return;
    auto copy = ms.Item(before);
    if (!copy) return;
    auto c = copy.value.WorldCoordinates();
    copy.value.Delete();
    if (!c) return;
    v = c.value;
    const std::string trim = TrimString(h, FenceText(v));
    doc->SendCommand(trim);
    doc->SendCommand(trim);
  }
}

void rotatedwgfile_Click(Session &session) {
  if (!cad::AttachAcad(session)) return;
  Front(session, true);
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  doc->SetVariable("osmode", 1L);
  auto p1 = doc->GetUtility().GetPoint(std::nullopt, "\r\n方向点1:");
  if (!p1) return;
  auto p2 = doc->GetUtility().GetPoint(std::nullopt, "\r\n方向点2:");
  if (!p2 || p1.value.x == 0 || p2.value.x == 0) return;
  doc->SendCommand(RotateString(cad::axPoint2lspPoint(p1.value), cad::axPoint2lspPoint(p2.value)));
}

void greatusersize_Click(Session &session) {
  if (!cad::AttachAcad(session)) return;
  cad::ShowAcad(session, true);
  Front(session, false);
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  // Enter alone takes the default; Esc ends the command, drawing nothing.
  auto real = [&u](const char *prompt, bool &cancelled) -> std::optional<double> {
    auto r = u.GetReal(prompt);
    if (r) return r.value;
    cancelled = r.outcome == cad::InputOutcome::Esc;
    return std::nullopt;
  };
  bool esc = false;
  const double paper = real(kPaperPrompt, esc).value_or(1);
  if (esc) return;
  PrintFrameSize size;
  if (paper == 1 || paper == 2) {
    auto rev = u.GetString(false, kReversePrompt);
    if (!rev && rev.outcome == cad::InputOutcome::Esc) return;
    const std::optional<double> den = real(kDenominatorPrompt, esc);
    if (esc) return;
    size = PrintFrameSizeOf(paper, rev ? rev.value : std::string(), den);
  } else if (paper == 3) {
    const std::optional<double> w = real(kCustomWidthPrompt, esc);
    if (esc) return;
    const std::optional<double> h = real(kCustomHeightPrompt, esc);
    if (esc) return;
    size = PrintFrameSizeOf(paper, {}, std::nullopt, w, h);
  }
  auto c1 = u.GetPoint(std::nullopt, "\r\n点取所打印范围的左下角:");
  if (!c1) return;
  auto c2 = u.GetPoint(std::nullopt, "\r\n点取所打印范围的右上角:");
  if (!c2) return;
  for (const std::vector<double> &frame : PrintFrames(c1.value, c2.value, size)) {
    auto pl = doc->GetModelSpace().AddPolyline(frame);
    if (!pl) continue;
    pl.value.SetClosed(true);
    pl.value.SetLayer("0");
  }
}

// ---- batch insertion -------------------------------------------------------------

void MergeDrawings(Session &session, const DrawingList &list, bool explode) {
  if (list.markedCount() == 0) return;
  if (!cad::AttachAcad(session, cad::AttachReport::Silent)) return;
  Front(session, false);
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  // E_UNEXPECTED is passed over; any other failure ends the merge.
  auto goOn = [](const cad::Status &s) { return s.ok() || s.hr == cad::kHrUnexpected; };
  int count = 0;
  session.ui.processEvents();
  if (session.shell) session.shell->showHintPanel(true);
  auto stop = [&session](const std::string &path, const cad::Status &why) {
    if (session.shell) session.shell->showHintPanel(false);
    CannotInsert(session, path, why.message);
  };
  for (size_t i = 0; i < list.entries.size(); ++i) {
    if (!list.marked[i]) continue;
    const std::string path = TrimBlanks(list.entries[i]);
    ++count;
    auto ref = doc->GetModelSpace().InsertBlock({0, 0, 0}, path, 1, 1, 1, 0);
    if (!goOn(ref)) return stop(path, ref);
    if (!explode) continue;
    // The update of the reference just deleted answers E_UNEXPECTED.
    if (cad::Status s = ref.value.Explode(); !goOn(s)) return stop(path, s);
    if (cad::Status s = ref.value.Delete(); !goOn(s)) return stop(path, s);
    if (cad::Status s = ref.value.Update(); !goOn(s)) return stop(path, s);
  }
  Prompt(*doc, kMergeDone + std::to_string(count));
  if (session.shell) session.shell->showHintPanel(false);
}

void InsertByScript(Session &session) {
  if (!cad::AttachAcad(session)) return;
  FileDialogRequest request;
  request.title = "选择待插入的文件";
  request.filter = "坐标文件(*.DXF)|*.DXF;*.Dxf";
  request.filterIndex = 1;
  request.clearFileName = true;
  request.multiSelect = true;
  const std::vector<std::string> paths = session.ui.fileDialog(request);
  if (paths.empty()) return;
  // A line break in a name would feed the script lines of its own.
  for (const std::string &p : paths) {
    if (p.find_first_of("\r\n") != std::string::npos) {
      session.ui.messageBox("文件名中含有换行符，不能写入插图脚本：\r" + p, "错误", MsgIcon::Stop);
      return;
    }
  }
  const fs::path script = InsertScriptPath(session);
  // An older script must not run in place of this one.
  const WriteFailureBox failed{"无法写入脚本文件：\r" + script.string()};
  std::string bytes;
  try {
    bytes = Utf8ToGbk(InsertScript(paths));
  } catch (const ConversionError &) {
    session.ui.messageBox(WriteFailureText(failed.text, script, "文件名中有GBK编码中没有的字"),
                          failed.title, failed.icon);
    return;
  }
  if (!WriteOrSay(session.ui, script, bytes, failed)) return;
  Front(session, true);
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  doc->SetVariable("filedia", 0L);
  doc->SendCommand("script " + script.string() + "\r\n");
  Prompt(*doc, kScriptDone);
  doc->SetVariable("filedia", 1L);
}

// ---- folder jobs and output by layer ----------------------------------------------

void tongyituyanse_Click(Session &session) {
  if (!cad::AttachAcad(session)) return;
  cad::FolderJob job;
  job.zoomExtents = true;
  job.decide = [&session](Document &doc) { return UnifyColours(session, doc); };
  cad::FolderReport report;
  cad::FolderDwgBatch(session, job, &report);
  // No closing message; only what could not be done is said.
  ReportFolderFailures(session, report);
}

void zoomalldwg_Click(Session &session) {
  // Without a host nothing could be opened: the standard message, as the
  // colour job shows it, instead of a closing message over no work.
  if (!cad::AttachAcad(session)) return;
  Front(session, false);
  cad::FolderJob job;
  job.zoomExtents = true;
  job.work = [](Document &doc) { doc.PurgeAll(); };
  cad::FolderReport report;
  cad::FolderDwgBatch(session, job, &report);
  if (!report.picked) return;
  if (session.shell) session.shell->bringToFront();
  if (report.failed()) {
    ReportFolderFailures(session, report);
  } else {
    session.ui.messageBox(kPurgeDone, "提示", MsgIcon::Exclamation);
  }
}

void layeratoutputfile_Click(Session &session) {
  if (!cad::AttachAcad(session)) return;
  const std::string folder = getpath(session, "请择要保存文件的目录");
  if (folder.empty() || !FolderOrSay(session.ui, folder)) return;
  ShowMaximised(session);
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  cad::Layers layers = doc->GetLayers();
  std::vector<std::string> names;
  for (long i = 0, n = layers.Count(); i < n; ++i)
    if (auto l = layers.Item(i)) names.push_back(l.value.Name);
  // Model space sorted by layer once, not searched again for every layer.
  auto byLayer = cad::SelectAllByLayer(doc->drawing());
  // Layers the entities stand on that the table lacks (a drawing written
  // without its tables): each named as its first entity spells it, after
  // the table's, in drawing order. CAD makes such layers as it opens the
  // drawing; each file names its layer in its own table.
  {
    std::set<std::string> listed;
    for (const std::string &name : names) listed.insert(UpperAscii(name));
    std::vector<std::pair<std::uint64_t, std::string>> missing;
    for (const auto &[key, handles] : byLayer)
      if (!handles.empty() && !listed.count(key))
        if (const auto *e =
                dynamic_cast<const cad::Entity *>(doc->drawing().handleToObject(handles[0])))
          missing.emplace_back(handles[0], e->layer());
    std::sort(missing.begin(), missing.end());
    for (auto &[first, name] : missing) names.push_back(std::move(name));
  }
  const cad::GroupMembers members(doc->drawing());
  std::vector<LayerFile> files;
  for (const std::string &name : names) {
    cad::SelectionSet *set = cad::ScratchSelectionSet(doc, "text");
    if (!set) continue;
    // The name matched as it is, not as a pattern ("A#" is not "A1").
    const std::string pattern = LiteralPattern(name);
    bool any = false;
    if (pattern == name) {
      std::vector<cad::EntityRef> items;
      if (auto it = byLayer.find(UpperAscii(name)); it != byLayer.end())
        for (std::uint64_t h : it->second) items.push_back({doc, h});
      // Entities of the drawing, each once: the set holds them all or, when
      // one is refused, none.
      any = set->AddItems(items) && !items.empty();
    } else {
      set->Select(SelectMode::All, {}, {}, {{8, pattern}});
      any = set->Count() > 0;
    }
    if (!any) continue;
    files.push_back({JoinFolder(folder, name + ".dxf"), *set});
    // A name holding a separator is no file name: it would write elsewhere.
    files.back().fileName = name.find_first_of("/\\") == std::string::npos;
  }
  // The files are written side by side; the drawing is only read meanwhile.
  // Each is announced, and its failure listed, in the order of the layers.
  WriteLayerFiles(*doc, members, files,
                  [&](const LayerFile &f) { Prompt(*doc, "正在输出文件:" + f.path + ",请稍候!"); });
  // A file that could not be written is said, with why, before the end.
  std::vector<std::string> failed;
  for (const LayerFile &f : files)
    if (!f.written) failed.push_back(f.failure.empty() ? f.path : f.path + "：" + f.failure);
  PromptList(*doc, "以下文件未能写出：", failed);
  Prompt(*doc, "\r\n结束操作！");
}

}  // namespace varnoth::sheets
