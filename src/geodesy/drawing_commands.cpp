#include "geodesy/drawing_commands.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>

#include "cad/automation/acad_link.h"
#include "cad/automation/session.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/paths.h"
#include "common/ui.h"
#include "common/vberror.h"
#include "geodesy/calculators.h"
#include "geodesy/dxf_zone.h"

namespace varnoth::geodesy {

namespace fs = std::filesystem;
using cad::Document;
using cad::EntityRef;
using cad::Point3;

namespace {

// A box text as a number; 0 when it does not convert as a whole.
double NumberOr0(std::string_view text) { return ReadNumberOrNone(text).value_or(0); }

cad::Document *AttachedDocument(Session &session, cad::AttachReport report) {
  if (!cad::AttachAcad(session, report)) return nullptr;
  return cad::ActiveDocument(session);
}

// A text of a box used as part of a file name: path separators cannot take
// the file elsewhere.
std::string FileNamePart(std::string_view text) {
  std::string s = TrimBlanks(text);
  std::replace(s.begin(), s.end(), '/', '_');
  std::replace(s.begin(), s.end(), '\\', '_');
  return s;
}

}  // namespace

cad::InputResult<Point3> PickPoint(Session &session, const std::string &prompt) {
  Document *doc = AttachedDocument(session, cad::AttachReport::Silent);
  if (!doc) {
    cad::InputResult<Point3> none;
    none.hr = cad::kHrNoHost;
    return none;
  }
  return doc->GetUtility().GetPoint(std::nullopt, prompt);
}

// ---- projection calculator ---------------------------------------------------

std::optional<std::array<std::string, 2>> HdcalPick(Session &session) {
  const auto p = PickPoint(session, "拾取坐标:");
  if (!p) return std::nullopt;
  return std::array<std::string, 2>{NumberPattern(p.value.y, "0.000"),
                                    NumberPattern(p.value.x, "0.000")};
}

bool HdcalDraw(Session &session, const HdcalDrawInput &in) {
  if (!cad::AttachAcad(session)) return false;
  cad::ShowAcad(session);
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return true;
  const Point3 before{NumberOr0(in.text3), NumberOr0(in.text2), 0};
  const Point3 after{NumberOr0(in.text6), NumberOr0(in.text5), 0};
  cad::ModelSpace ms = doc->GetModelSpace();
  ms.Add3DPoly({before.x, before.y, before.z, after.x, after.y, after.z});
  ms.AddText(in.combo + in.text7, before, kZoneLineTextHeight);
  ms.AddText(in.combo + in.text8, after, kZoneLineTextHeight);
  return true;
}

// ---- sheet frames ------------------------------------------------------------

bool DrawSheetFrame(Session &session, const SheetFrame &frame) {
  if (!cad::AttachAcad(session)) return false;
  cad::ShowAcad(session);
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return true;
  const SheetCorners &c = frame.corners;
  cad::ModelSpace ms = doc->GetModelSpace();
  if (auto pl = ms.AddPolyline(
          {c.sw.y, c.sw.x, 0, c.se.y, c.se.x, 0, c.ne.y, c.ne.x, 0, c.nw.y, c.nw.x, 0})) {
    pl.value.SetClosed(true);
  }
  const PlanePoint centre = c.centre();
  const Point3 at{centre.y, centre.x, 0};
  if (auto text = ms.AddText(frame.number, at, frame.textHeight)) {
    text.value.SetAlignment(10);  // middle centre
    text.value.SetTextAlignmentPoint(at);
  }
  return true;
}

bool SheetLabelCommand(Session &session, std::string_view caption, std::string_view text7,
                       const ProjectionSettings &settings, bool draw) {
  if (!draw) return WriteSheetCornerList(caption, text7, settings, session.paths, session.ui);
  const std::optional<SheetFrame> frame = SheetFrameOf(caption, text7, settings);
  if (!frame) {
    session.ui.messageBox("数据不完整！", "提示", MsgIcon::Stop);
    return false;
  }
  return DrawSheetFrame(session, *frame);
}

// ---- DXF zone change ---------------------------------------------------------

CurrentDrawingFiles CurrentDrawingZoneFiles(const Session &session, const DxfZoneRequest &r) {
  const fs::path dir = session.paths.dataDir();
  const std::string l0 = FileNamePart(r.text7), l0New = FileNamePart(r.text8);
  return {(dir / ("CurDXF" + l0)).string(), (dir / (l0 + "TO" + l0New + ".DXF")).string(),
          cad::DrawingPath((dir / (FileNamePart(r.combo) + l0New + ".dwg")).string()).string()};
}

namespace {

// The end of a rewrite as the person is told it: done only when every point
// the file holds was carried to the new zone.
void SayRewritten(UiServices &ui, const DxfZoneChangeStats &st, std::string_view next = {}) {
  if (st.entitiesFound && st.pointsLeft == 0) {
    ui.messageBox("DXF文件已完成换带。" + std::string(next), "完成", MsgIcon::Exclamation);
    return;
  }
  std::string text = "DXF文件换带未完成：";
  if (!st.entitiesFound)
    text += "文件中没有ENTITIES段，没有点被换带。";
  else
    text += "有 " + std::to_string(st.pointsLeft) +
            " 个点的坐标不是数字、超出投影范围，或 X 值（组码 10、11）后没有紧跟 Y 值（组码 "
            "20、21），未能换带（第一个在第 " +
            std::to_string(st.leftLine) + " 行），已按原样写出。";
  ui.messageBox(text + std::string(next), "提示", MsgIcon::Exclamation);
}

std::optional<DxfZoneChangeStats> Rewrite(const std::string &in, const std::string &out,
                                          const DxfZoneRequest &r, UiServices &ui) {
  DxfZoneChange change;
  change.settings = {EllipsoidFromText(r.combo), r.falseEasting};
  try {
    change.l0 = LeadingNumber(r.text7);
    change.l0New = LeadingNumber(r.text8);
    // The input is read in full before the output is written (through a
    // temporary file), so an output named like the input is safe and a
    // failure leaves the output untouched.
    return RewriteDxfZoneFile(in, out, change);
  } catch (const std::exception &e) {
    ui.messageBox(std::string("DXF文件换带失败：") + e.what(), "错误", MsgIcon::Stop);
    return std::nullopt;
  }
}

// Whether a drawing other than `self` open in the host was read from or
// saved to `path`.
bool OpenElsewhere(cad::Application &app, const Document *self, const fs::path &path) {
  std::error_code ec;
  for (const auto &doc : app.documents()) {
    if (doc.get() == self || doc->FullName().empty()) continue;
    const fs::path other = doc->FullName();
    if (other == path || fs::equivalent(other, path, ec)) return true;
  }
  return false;
}

}  // namespace

void CurrentDrawingZoneChange(DxfZoneRequest &r, Session &session) {
  if (!cad::AttachAcad(session)) return;
  cad::Application &app = *session.acadApp;
  // Without a drawing the export of an earlier run would be read in its
  // place.
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return;
  cad::ShowAcad(session);
  const CurrentDrawingFiles files = CurrentDrawingZoneFiles(session, r);
  cad::SelectionSet *set = cad::ScratchSelectionSet(doc, "text");
  if (set) set->Select(cad::SelectMode::All);
  doc->Export(files.exportBase, "DXF", set);
  doc->GetUtility().Prompt("文件输出成功能...");
  // The export gives the name its ".dxf"; names are case-sensitive here, so
  // the file is read back under that spelling.
  const std::string input = files.exportBase + ".dxf";
  if (session.shell) session.shell->bringToFront();
  const std::optional<DxfZoneChangeStats> done = Rewrite(input, files.rewritten, r, session.ui);
  if (!done) return;
  SayRewritten(session.ui, *done, "正准备读入转换后的文件！");

  const fs::path templ = session.paths.workDir() / "acad.dwt";
  auto added = app.GetDocuments().Add(templ.string());
  if (!added) return;
  Document *fresh = added.value;
  fresh->Import(files.rewritten, {0, 0, 0}, 1);
  cad::ShowAcad(session);
  cad::ZoomExtents(session);
  fresh->GetUtility().Prompt(r.combo + "：" + r.text7 + "->" + r.text8 + "转换读入成功...");
  // A drawing of that name left open by an earlier run is not overwritten
  // behind its back; that, and any other failed save, is told.
  std::string why;
  if (OpenElsewhere(app, fresh, files.newDrawing)) {
    why = "该文件已在绘图中打开。";
  } else if (const cad::Status saved = fresh->SaveAs(files.newDrawing); !saved.ok()) {
    why = saved.message.empty() ? std::string("该文件不能写入。") : saved.message;
  }
  if (!why.empty())
    session.ui.messageBox(
        "转换后的图形未能保存：" + files.newDrawing + "\n" + why + "\n请另行保存。", "错误",
        MsgIcon::Stop);
}

void RunDxfZoneChange(DxfZoneRequest &r, Session &session,
                      const std::function<void(DxfZoneRequest &)> &currentDrawing) {
  UiServices &ui = session.ui;
  if (r.mode != HdcalMode::ZoneChange) {
    ui.messageBox("此功能只应用于图形换带，请选择计算方案！", "提示", MsgIcon::Stop);
    return;
  }
  if (TrimBlanks(r.text7).empty() || TrimBlanks(r.text8).empty()) {
    ui.messageBox("中央子午线错误！", "提示", MsgIcon::Stop);
    return;
  }
  if (!r.falseEasting && ui.messageBox("图形Y坐标是否加500公里？", "提问", MsgIcon::Exclamation,
                                       MsgButtons::YesNo) == MsgResult::Yes) {
    r.falseEasting = true;
  }
  const MsgResult way = ui.messageBox("是否应用于当前图形文档？", "选择方式", MsgIcon::Exclamation,
                                      MsgButtons::YesNoCancel);
  if (way == MsgResult::Cancel) return;
  if (way == MsgResult::Yes) {
    if (currentDrawing)
      currentDrawing(r);
    else
      CurrentDrawingZoneChange(r, session);
    return;
  }
  FileDialogRequest open;
  open.title = "选择文件Dxf文件";
  open.filter = "数据文件(*.DXF)|*.DXF";
  const std::vector<std::string> in = ui.fileDialog(open);
  if (in.empty()) return;
  FileDialogRequest save;
  save.title = "保存转换后的Dxf文件";
  save.filter = "DXF图形文件(*.DXF)|*.DXF";
  save.save = true;
  const std::vector<std::string> out = ui.fileDialog(save);
  if (out.empty()) return;
  if (session.shell) session.shell->bringToFront();
  if (const std::optional<DxfZoneChangeStats> done = Rewrite(in[0], out[0], r, ui))
    SayRewritten(ui, *done);
}

// ---- stake-out calculator ----------------------------------------------------

std::optional<std::array<std::string, 2>> StakeOutPick(Session &session, int index) {
  if (index < 0 || index > 2) return std::nullopt;
  const auto p = PickPoint(session, kStakeOutPrompts[index]);
  if (p) return std::array<std::string, 2>{FormatDec(p.value.y, 4), FormatDec(p.value.x, 4)};
  if (p.hr == cad::kHrEFail || p.hr == cad::kHrDispException) {
    // Enter alone, Esc, or a pick that gave no point
    session.ui.messageBox("没有获取坐标值。", "提示", MsgIcon::Exclamation);
  } else if (p.hr == cad::kHrNoHost) {
    session.ui.messageBox("AutoCAD 系统未启动或其它的错误！", "提示", MsgIcon::Stop);
  } else {
    session.ui.messageBox("未知的错误！", "错误", MsgIcon::Stop);
  }
  return std::nullopt;
}

// ---- coordinate transformation -----------------------------------------------

std::optional<std::array<std::string, 2>> PlanePointPick(Session &session) {
  if (!cad::AttachAcad(session, cad::AttachReport::Silent)) return std::nullopt;
  session.acadApp->Visible = true;
  const auto p = PickPoint(session, std::string(kPlanePickPrompt));
  if (!p) return std::nullopt;
  return std::array<std::string, 2>{PlainNumber(p.value.y), PlainNumber(p.value.x)};
}

// ---- common calculators ------------------------------------------------------

std::optional<EntityRef> PlotNamedPoint(Session &session, std::string_view text10) {
  Document *doc = AttachedDocument(session, cad::AttachReport::Silent);
  if (!doc) return std::nullopt;
  cad::ShowAcad(session);
  if (const std::string why = PointLineRefusal(text10); !why.empty()) {
    session.ui.messageBox(why, "错误", MsgIcon::Stop);
    return std::nullopt;
  }
  const NamedPoint p = ParsePointLine(text10);
  cad::ModelSpace ms = doc->GetModelSpace();
  const Point3 at{p.y, p.x, 0};
  const std::string block(kPointSymbolBlock);
  auto symbol = ms.InsertBlock(at, block, 1, 1, 1, 0);
  if (!symbol) {
    // Not defined in the drawing: loaded from a drawing of that name in the
    // work folder, where the office keeps its symbol drawings.
    const fs::path file = session.paths.workDir() / (block + ".dxf");
    std::error_code ec;
    if (fs::exists(file, ec)) symbol = ms.InsertBlock(at, file.string(), 1, 1, 1, 0);
  }
  auto text = ms.AddText(p.name, {p.y + kPointNameOffset, p.x, 0}, kPointNameHeight);
  if (symbol) symbol.value.Update();
  if (!text) return std::nullopt;
  text.value.Update();
  if (auto box = text.value.GetBoundingBox()) {
    cad::ZoomWindow(session, box.value.first, box.value.second);
  }
  return text.value;
}

}  // namespace varnoth::geodesy
