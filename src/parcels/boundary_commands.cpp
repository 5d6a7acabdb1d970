/*
 * Connects the parcel boundary tools to a running AutoCAD. The commands read polyline vertices
 * from the drawing, label boundary points with texts and symbols, read coordinate files and write
 * the result file, build and fill a coordinate-table template, and write a plot script. Most
 * commands attach to the host, show it, take the active document and talk to the person through
 * its prompts; a failed step returns without drawing more. Between points, KeyIsDown is polled for
 * Esc, and each command says what it keeps from the points done before Esc. The form's values live
 * in FrmzbState, are set by control name through SetFrmzbValue, and are passed into the commands.
 */
#include "parcels/boundary_commands.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>

#include "cad/automation/acad_link.h"
#include "cad/automation/drawn_points.h"
#include "common/command_write.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"

namespace varnoth::parcels {

namespace {

using cad::Document;
using cad::EntityRef;
using cad::Point3;

// The vertices of a lightweight or old-style 2D polyline where they are
// drawn; nullopt for any other entity.
std::optional<std::vector<Vertex>> PolylineVertices(const EntityRef &e, bool lightweightOnly) {
  // An entity whose class name cannot be read gives nullopt, as any other entity does.
  auto name = e.ObjectName();
  if (!name) return std::nullopt;
  // Upper-casing makes the class-name test ignore case; with lightweightOnly only ACDBPOLYLINE
  // passes, otherwise ACDB2DPOLYLINE passes too.
  const std::string kind = UpperAscii(name.value);
  if (kind != "ACDBPOLYLINE" && (kind != "ACDB2DPOLYLINE" || lightweightOnly)) return std::nullopt;
  std::vector<Vertex> v;
  // Only x and y are kept; the drawn z of each vertex is dropped.
  for (const Point3 &p : cad::DrawnVertices(e)) v.push_back({p.x, p.y});
  return v;
}

// Gives the local date as YYYY-MM-DD; the ten characters and the terminator fit in the 16-byte
// buffer.
std::string Today() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// What the result file holds besides the program's own values.
enum class Copied { Nothing, DrawingText };

// Writes the lines to the result file and opens it in the editor; a failed
// write is said with its path and reason.
bool WriteResult(Session &s, const std::vector<std::string> &lines, bool open = true,
                 Copied copied = Copied::Nothing) {
  // Copied::DrawingText picks the writer for lines that carry texts taken from the drawing;
  // FrmzbCommand3 asks for it.
  const std::filesystem::path out = s.paths.resultFile();
  const bool written = copied == Copied::DrawingText ? WriteDrawingTextOrSay(s.ui, out, lines)
                                                     : WriteOrSay(s.ui, out, lines);
  // The writer has already shown the path and reason, so the editor is simply not opened.
  if (!written) return false;
  if (open) s.ui.openInEditor(out.string());
  return true;
}

// The lines of a coordinate file without the blank lines at its end; a file
// that cannot be read, or holds no line, is named in a message.
std::optional<std::vector<std::string>> ReadCoordinateFile(Session &s, const std::string &file) {
  std::vector<std::string> lines;
  try {
    // The Windows-style name is mapped first; any exception from reading or splitting becomes one
    // message naming the file.
    lines = SplitLines(ReadText(s.paths.MapWindowsPath(file)));
  } catch (const std::exception &e) {
    s.ui.messageBox(file + "\r\n" + e.what(), "错误", MsgIcon::Stop);
    return std::nullopt;
  }
  while (!lines.empty() && TrimBlanks(lines.back()).empty()) lines.pop_back();
  if (lines.empty()) {
    s.ui.messageBox(file + "\r\n坐标文件中没有数据。", "错误", MsgIcon::Stop);
    return std::nullopt;
  }
  return lines;
}

// The host for the commands that need it running: the standard message of
// the area commands when none runs.
Document *RunningHost(Session &s) {
  // The silent attach leaves this box as the only message the person sees.
  if (!cad::AttachAcad(s, cad::AttachReport::Silent)) {
    s.ui.messageBox("AutoCAD 没有运行或版本不符合！", "本功能需先启动AutoCAD系统", MsgIcon::Stop);
    return nullptr;
  }
  cad::ShowAcad(s);
  // This can still be null, and every caller checks it.
  return cad::ActiveDocument(s);
}

void InsertSymbol(Document *doc, const FrmzbValues &values, const Vertex &v) {
  // Nothing is inserted when the checkbox is off or no block name results; otherwise the block
  // goes at the vertex with z 0, scale 1 and rotation 0.
  const std::string block = SymbolBlockName(values);
  if (!values.insertSymbol || block.empty()) return;
  doc->GetModelSpace().InsertBlock({v.x, v.y, 0}, block, 1, 1, 1, 0);
}

}  // namespace

// A function-local static: one set of values for the program's life, built on the first call.
FrmzbValues &FrmzbState() {
  static FrmzbValues values;
  return values;
}

LineCoordinateLists &FrmzbLists() {
  static LineCoordinateLists lists;
  return lists;
}

// Every early exit returns the lists empty; they are filled only once vertices have been read.
LineCoordinateLists FrmzbCommand1(Session &s, const FrmzbValues &values) {
  LineCoordinateLists lists;
  if (!cad::AttachAcad(s)) return lists;
  Document *doc = cad::ActiveDocument(s);
  if (!doc) return lists;
  // With eraseTexts on, every entity of type text (filter group 0) is erased before the person
  // selects anything.
  if (values.eraseTexts) {
    if (cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text")) {
      ss->Select(cad::SelectMode::All, {}, {}, {{0, std::string("text")}});
      ss->Erase();
    }
  }
  cad::ShowAcad(s);
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text");
  if (!ss) return lists;
  doc->GetUtility().Prompt("请选择一根据多义线：");
  ss->SelectOnScreen({});
  doc->GetUtility().Prompt("\n请稍候！");
  std::optional<std::vector<Vertex>> vertices;
  int polylines = 0;
  // Only the first polyline in the selection is used and coloured 3; the rest are only counted,
  // for the notice below.
  for (EntityRef &e : ss->Items()) {
    auto v = PolylineVertices(e, false);
    if (!v) continue;
    if (++polylines == 1) {
      vertices = v;
      e.SetColor(3);
    }
  }
  // Esc, an empty selection or no polyline: nothing is written or opened.
  if (!vertices) return lists;
  if (polylines > 1) doc->GetUtility().Prompt("\n只处理了所选的第一条多义线。");
  // Esc during the vertex loop keeps the vertices read so far in the lists
  // and the files, and ends there.
  std::size_t read = 0;
  while (read < vertices->size() && !KeyIsDown(s)) ++read;
  const bool stopped = read < vertices->size();
  // Stopped before the first vertex: the files stay as they were.
  if (read == 0) return lists;
  // Drops the vertices past the point where Esc was seen, so the lists and both files hold only
  // those read.
  vertices->resize(read);
  const LineCoordinateRows rows = LineCoordinates(*vertices, values);
  lists.longer = rows.longer;
  lists.shorter = rows.shorter;
  // The scratch file carries the vertices to the labelling. A file that
  // cannot be written ends the command, said: nothing is labelled and no
  // success follows.
  const std::filesystem::path bak = s.paths.MapWindowsPath("d:\\bak1.txt");
  std::error_code ec;
  std::filesystem::create_directories(bak.parent_path(), ec);
  if (!WriteOrSay(s.ui, bak, JoinLines(rows.scratch))) return lists;
  // The result file is written without opening the editor; it is opened only after all labels are
  // drawn.
  if (!WriteResult(s, rows.result, false)) return lists;
  // After an Esc the files hold the partial points, but nothing is labelled.
  if (stopped) return lists;
  const double height = BoxNumber(values.height);
  for (std::size_t i = 0; i < vertices->size(); ++i) {
    // Esc while labelling keeps the texts drawn so far and skips both the closing prompt and the
    // editor.
    if (KeyIsDown(s)) return lists;
    const Vertex &v = (*vertices)[i];
    // Names are indexed in step with the vertices; each text sits 2 units right of its vertex at
    // the form's height.
    auto text = doc->GetModelSpace().AddText(rows.names[i], {v.x + 2, v.y, 0}, height);
    InsertSymbol(doc, values, v);
    if (text) text.value.SetColor(3);
  }
  doc->GetUtility().Prompt(
      "\n\n已完成工作！界址点的坐标记录在Watch.txt文件中。边长为*的行是有重点(除第一行外)。\n");
  s.ui.openInEditor(s.paths.resultFile().string());
  return lists;
}

// Takes lightweight polylines only; an area that cannot be read is passed as 0, together with the
// zbxt= coordinate-system setting and today's date.
void FrmzbCommand6(Session &s, const FrmzbValues &values) {
  if (!cad::AttachAcad(s, cad::AttachReport::Silent)) return;
  cad::ShowAcad(s);
  Document *doc = cad::ActiveDocument(s);
  if (!doc) return;
  auto pick = doc->GetUtility().GetEntity("选择线:");
  if (!pick) return;
  auto vertices = PolylineVertices(pick.value.first, true);
  if (!vertices) return;
  auto area = pick.value.first.Area();
  WriteResult(s, LandApprovalFile(*vertices, area ? area.value : 0, values,
                                  s.settings.GetCsSet("zbxt="), Today()));
}

void FrmzbCommand5(Session &s, const FrmzbValues &values) {
  Document *doc = RunningHost(s);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  auto pick = u.GetEntity("请选择范围线：");
  std::optional<std::vector<Vertex>> vertices;
  if (pick) vertices = PolylineVertices(pick.value.first, false);
  // A miss, a non-polyline and a polyline without vertices all get the same prompt.
  if (!vertices || vertices->empty()) {
    u.Prompt("选择错误!\r\n");
    return;
  }
  // The test is an exact equality: a closing vertex equal to the first is reported and dropped, so
  // 5 vertices with last equal to first give 4 numbered points.
  if (vertices->size() > 1 && vertices->back().x == vertices->front().x &&
      vertices->back().y == vertices->front().y) {
    s.ui.messageBox("线段首、尾点重合！", "检查", MsgIcon::Stop);
    vertices->pop_back();
  }
  const double h = BoxNumber(values.height);
  // The offset is a multiple of the text height: height 2 and offset 1.5 put labels 3 units away.
  const double d = h * BoxNumber(values.offset);
  const double start = BoxNumber(values.start);
  const std::vector<Vertex> labels = BoundaryLabelPoints(*vertices, d);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < vertices->size(); ++i) {
    if (KeyIsDown(s)) break;
    const Vertex &v = (*vertices)[i];
    // Names count from the start number: start 7 gives 7, 8, 9 for the first three vertices.
    const std::string name =
        BoundaryPointName(start + static_cast<double>(i), values.digits, values.prefix);
    // A height of zero or less draws no text, but the symbol and the file line still follow.
    if (h > 0) {
      const Point3 at{labels[i].x, labels[i].y, 0};
      if (auto t = doc->GetModelSpace().AddText(name, at, h)) {
        t.value.SetHorizontalAlignment(1);
        t.value.SetVerticalAlignment(2);
        // Setting the alignment point to the label point keeps the aligned text at that point.
        t.value.SetTextAlignmentPoint(at);
      }
    }
    InsertSymbol(doc, values, v);
    // This command writes name, Y, X, unlike FrmzbCommand3, which writes X before Y.
    lines.push_back(name + "," + NumberPattern(v.y, "0.000") + "," + NumberPattern(v.x, "0.000"));
  }
  // Esc keeps the lines so far and opens no editor; an Esc before the first
  // point leaves the result file as it was.
  if (!lines.empty()) WriteResult(s, lines, lines.size() == vertices->size());
}

void FrmzbCommand3(Session &s) {
  Document *doc = RunningHost(s);
  if (!doc) return;
  s.ui.messageBox("AutoCAD图面中只显示界址线及点号，其余的图层关闭。", "提示",
                  MsgIcon::Exclamation);
  cad::Utility &u = doc->GetUtility();
  // Esc or a miss is told by the prompt's outcome: a pick at the origin counts.
  auto pick = u.GetEntity("请选择边界线:");
  if (!pick) return;
  auto vertices = PolylineVertices(pick.value.first, true);
  if (!vertices) {
    u.Prompt("选择错误!\r\n");
    return;
  }
  // An empty or failed reply keeps the search radius at 2.
  long radius = 2;
  if (auto r = u.GetInteger("请输入大约搜索范围<2>:")) radius = r.value;
  // Zooming to extents first brings each vertex's square into view for the crossing selection.
  cad::ZoomExtents(s);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < vertices->size(); ++i) {
    const Vertex &v = (*vertices)[i];
    const double r = static_cast<double>(radius);
    // A closed ring of five points, the first repeated, with sides of 2r: r 2 at (10,20) gives
    // corners (8,18), (12,18), (12,22) and (8,22).
    const std::vector<double> square = {v.x - r, v.y - r, 0,       v.x + r, v.y - r,
                                        0,       v.x + r, v.y + r, 0,       v.x - r,
                                        v.y + r, 0,       v.x - r, v.y - r, 0};
    cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text1");
    std::string name = "无法确认";
    if (ss) {
      ss->SelectByPolygon(cad::SelectMode::CrossingPolygon, square, {{0, std::string("text")}});
      // Only a single text inside the square names the point, and that text is coloured 4; none or
      // several leave the placeholder.
      if (ss->Count() == 1) {
        EntityRef t = ss->Items().front();
        if (auto text = t.TextString()) name = text.value;
        t.SetColor(4);
      }
    }
    // Each point left unnamed gets its search square drawn, to mark it in the drawing.
    if (name == "无法确认") doc->GetModelSpace().AddPolyline(square);
    lines.push_back(name + "," + NumberPattern(v.x, "0.000") + "," + NumberPattern(v.y, "0.000"));
  }
  WriteResult(s, lines, true, Copied::DrawingText);
}

void FrmzbCommand4(Session &s) {
  FileDialogRequest request;
  request.title = "打开文本文件";
  request.filter = "Txt fileS(*.txt)|*.txt|所有文件(*.*)|*.*";
  request.filterIndex = 1;
  auto chosen = s.ui.fileDialog(request);
  // A cancelled dialog or a blank name ends the command before AutoCAD is touched.
  if (chosen.empty() || TrimBlanks(chosen.front()).empty()) return;
  const std::string file = chosen.front();
  // When none is attached, AutoCAD is started and kept in the session for the steps that follow.
  if (!cad::AttachAcad(s, cad::AttachReport::Silent)) {
    s.ui.messageBox("AutoCAD尝未启动，下面将强制启动系统\r建仪:手动启动系统", "",
                    MsgIcon::Information);
    s.acadApp = StartAcad(s);
    if (!s.acadApp) {
      s.ui.messageBox(
          "不能运行Autocad，可能由于您的计算机安装了多个版本的Cad系统，请检查是否正确安装了合适的"
          "Autocad版本,或先运行一次Autocad程序",
          "", MsgIcon::Stop);
      return;
    }
  }
  auto read = ReadCoordinateFile(s, file);
  if (!read) return;
  const std::vector<std::string> &lines = *read;
  // The separator is decided from the first line alone and then used for every line.
  const CoordinateSeparator sep = DecideSeparator(lines.front());
  if (sep == CoordinateSeparator::None) {
    s.ui.messageBox("数据格式不正确！", "错误", MsgIcon::Stop);
    return;
  }
  // A line whose X or Y is no number is no point; they are named afterwards.
  std::vector<std::pair<std::string, Vertex>> points;
  std::string skipped;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const CoordinateLine c = ReadCoordinateLine(lines[i], sep);
    // The file's X becomes the vertex's y and its Y becomes x; skipped lines are listed with
    // 1-based numbers.
    if (c.x && c.y)
      points.push_back({c.name, {*c.y, *c.x}});
    else
      skipped += "\r\n" + std::to_string(i + 1) + ": " + lines[i];
  }
  Document *doc = cad::ActiveDocument(s);
  if (!doc) return;
  cad::ShowAcad(s);
  std::vector<double> xyz;
  for (const auto &[name, v] : points) xyz.insert(xyz.end(), {v.x, v.y, 0});
  // A polyline needs at least two points; the view is then zoomed to its bounding box.
  if (points.size() >= 2) {
    if (auto line = doc->GetModelSpace().AddPolyline(xyz)) {
      if (auto box = line.value.GetBoundingBox())
        cad::ZoomWindow(s, box.value.first, box.value.second);
    }
  }
  cad::Utility &u = doc->GetUtility();
  // An empty reply, Y in any case, or a prompt that returns nothing all count as yes.
  auto yes = [&u](const std::string &prompt) {
    auto a = u.GetString(true, prompt);
    const std::string t = a ? UpperAscii(TrimBlanks(a.value)) : "";
    return t.empty() || t == "Y";
  };
  // Every exit after drawing goes through finish, so the skipped lines are always reported.
  auto finish = [&] {
    if (!skipped.empty())
      s.ui.messageBox("以下行没有坐标，未作为点：" + skipped, "提示", MsgIcon::Exclamation);
  };
  if (!yes("是否注记界址点编号[Y/N]/<Y>:")) {
    u.Prompt("<线未闭合>已完成绘图！");
    return finish();
  }
  double height = 4.0;
  // The reply is narrowed to float: 2.5 gives 2.5, while zero or no reply keeps 4.0.
  if (auto h = u.GetReal("请输入文字大小<4.0>:"); h && static_cast<float>(h.value) != 0)
    height = static_cast<float>(h.value);
  const bool symbols = yes("是否插入界址点符号（点位符号）[Y/N]/<Y>:");
  u.Prompt("请稍后...[ESC退出]。\r\n");
  for (const auto &[name, v] : points) {
    if (KeyIsDown(s)) return finish();
    doc->GetModelSpace().AddText(name, {v.x, v.y, 0}, height);
    if (symbols) doc->GetModelSpace().InsertBlock({v.x, v.y, 0}, "点位符号", 1, 1, 1, 0);
  }
  u.Prompt("<线未闭合>已完成绘图！");
  finish();
}

namespace {

// Gives `to` the settings new entities of `from` take (current layer,
// colour, linetype and text style), with the table entries they name (the
// layer with its linetype, the linetype, the text style), so that what is
// drawn into `to` looks as it would drawn into `from`. An entry `to` has
// already stays as `to` spells it; a setting whose entry `from` lacks stays
// as `to` had it.
void TakeCurrentSettings(Document &from, Document &to) {
  // Gives the variable's value as text, or an empty name when it cannot be read.
  const auto named = [&from](const char *variable) {
    auto v = from.GetVariable(variable);
    return v ? cad::VariantText(v.value) : std::string();
  };
  const std::string layer = named("CLAYER");
  // CopyFrom yields the name as `to` spells it; the layer's linetype is copied too, so the layer's
  // linetype exists in `to`.
  if (auto kept = cad::NamedTable(&to, "LAYER").CopyFrom(from, layer)) {
    if (auto info = from.GetLayers().Item(layer))
      to.Linetypes().CopyFrom(from, info.value.Linetype);
    to.SetActiveLayer(kept.value);
  }
  const std::string linetype = named("CELTYPE");
  auto linetypeKept = to.Linetypes().CopyFrom(from, linetype);
  // When no entry is copied, the name as `from` spells it is set.
  to.SetVariable("CELTYPE", linetypeKept ? linetypeKept.value : linetype);
  if (auto colour = from.GetVariable("CECOLOR")) to.SetVariable("CECOLOR", colour.value);
  if (auto style = to.TextStyles().CopyFrom(from, named("TEXTSTYLE")))
    to.SetVariable("TEXTSTYLE", style.value);
}

}  // namespace

// Draws the coordinate-table page and saves it as the template file that jzdbgxxxxx_Click inserts.
void Autosavejzmk_Click(Session &s) {
  Document *mine = RunningHost(s);
  // With AutoCAD attached but no document open, mine is null and the page is drawn without copying
  // any settings.
  if (!s.acadApp) return;
  // The page is drawn in a drawing of its own: the person's drawing stays
  // active and unchanged. Its entities take the person's drawing's current
  // settings, and its texts 宋体 where that drawing has it (a new drawing
  // lacks it), else that drawing's current style.
  auto added = s.acadApp->GetDocuments().Add();
  if (!added) return;
  Document *doc = added.value;
  if (mine) {
    TakeCurrentSettings(*mine, *doc);
    doc->TextStyles().CopyFrom(*mine, "宋体");
  }
  cad::ModelSpace ms = doc->GetModelSpace();
  const TableTemplate &t = BoundaryTableTemplate();
  std::vector<double> frame;
  for (const Vertex &v : t.frame) frame.insert(frame.end(), {v.x, v.y, 0});
  if (auto f = ms.AddPolyline(frame)) f.value.SetConstantWidth(0.2);
  ms.AddPoint({t.topLeft.x, t.topLeft.y, 0});
  ms.AddPoint({t.bottomRight.x, t.bottomRight.y, 0});
  for (const TemplateText &text : t.texts) {
    if (auto e = ms.AddText(text.text, {text.at.x, text.at.y, 0}, text.height)) {
      e.value.SetStyleName("宋体");
      e.value.SetScaleFactor(1);
    }
  }
  for (const auto &[a, b] : t.lines) ms.AddLine({a.x, a.y, 0}, {b.x, b.y, 0});
  const std::filesystem::path target = s.paths.MapWindowsPath(kTableTemplateName);
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  const std::string path = target.string();
  // The zoom comes before saving, so the file is stored with the whole page in view.
  cad::ZoomExtents(s);
  const cad::Status saved = doc->SaveAs(path);
  doc->Close(false);
  // The person's drawing is made active again before any failure is reported.
  if (mine) s.acadApp->SetActiveDocument(mine);
  if (!saved)
    s.ui.messageBox("模板文件保存失败：" + path + "\r\n" + saved.message, "错误", MsgIcon::Stop);
}

void jzdbgxxxxx_Click(Session &s) {
  auto ask = [&s](const char *title, const char *filter) -> std::string {
    FileDialogRequest r;
    r.title = title;
    r.filter = filter;
    r.filterIndex = 1;
    auto chosen = s.ui.fileDialog(r);
    return chosen.empty() ? std::string() : chosen.front();
  };
  // The stored template is used when it exists; only otherwise is the person asked for one.
  std::string templ =
      Paths::ResolveExisting(cad::DrawingPath(s.paths.MapWindowsPath(kTableTemplateName).string()))
          .string();
  std::error_code ec;
  if (!std::filesystem::exists(templ, ec))
    templ = ask("界址点坐标表模板文件", "模板文件(*.DWG)|*.DWG;*.dxf;*.DXF");
  if (templ.empty()) return;
  const std::string file = ask("界址点坐标文件", "坐标文件(*.txt)|*.txt");
  if (file.empty()) return;
  auto read = ReadCoordinateFile(s, file);
  if (!read) return;
  const std::vector<std::string> &lines = *read;
  // Gives the 1-based number of the first bad line, or 0 when all are good: 3 shows lines[2].
  if (const std::size_t bad = FirstBadTableLine(lines)) {
    s.ui.messageBox(
        file + " 第" + std::to_string(bad) + "行格式不对：应为“点名,X,Y”。\r\n" + lines[bad - 1],
        "错误", MsgIcon::Stop);
    return;
  }
  Document *doc = RunningHost(s);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  // Esc is told by the prompt's outcome: the origin is a start point like any.
  auto p = u.GetPoint(std::nullopt, "\r\n请输入起点：");
  if (!p) return;
  auto page = u.GetReal("输入起始页码:");
  // Esc or a page number of 0 ends the command before anything is drawn.
  if (!page || page.value == 0) return;
  const TableLayout t = BoundaryTable(lines, {p.value.x, p.value.y}, page.value);
  cad::ModelSpace ms = doc->GetModelSpace();
  for (const Vertex &at : t.pages) {
    // The template file is inserted as a block at each page origin; the first failed insert stops
    // the command and keeps the pages already placed.
    auto e = ms.InsertBlock({at.x, at.y, p.value.z}, templ, 1, 1, 1, 0);
    if (!e) {
      s.ui.messageBox("模板文件不是可读的图形：" + templ + "\r\n" + e.message, "错误",
                      MsgIcon::Stop);
      return;
    }
  }
  for (const TableBox &b : t.boxes) {
    const double x = b.topLeft.x, y = b.topLeft.y;
    // Only the first corner takes the start point's z; the other three lie at 0.
    if (auto box = ms.AddPolyline(
            {x, y, p.value.z, x + b.width, y, 0, x + b.width, y - b.height, 0, x, y - b.height, 0}))
      box.value.SetClosed(true);
  }
  for (const TemplateText &text : t.texts)
    ms.AddText(text.text, {text.at.x, text.at.y, 0}, text.height);
  u.Prompt("\r\n程序运行结束!");
}

void zhengshijiezhixian_Click(Session &s) {
  if (!cad::AttachAcad(s)) return;
  cad::ShowAcad(s);
  Document *doc = cad::ActiveDocument(s);
  if (!doc) return;
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text");
  if (!ss) return;
  // Only circles are selected; each circle's centre is taken as the middle of its bounding box.
  ss->SelectOnScreen({{0, std::string("CIRCLE")}});
  for (EntityRef &e : ss->Items()) {
    auto box = e.GetBoundingBox();
    auto r = e.Radius();
    if (!box || !r) continue;
    const double cx = (box.value.first.x + box.value.second.x) / 2;
    const double cy = (box.value.first.y + box.value.second.y) / 2;
    const std::string fence = TrimFenceCommand(cx, cy, r.value);
    // The same trim-fence command is sent to the document twice for each circle.
    doc->SendCommand(fence);
    doc->SendCommand(fence);
  }
}

void jzdtoprints_Click(Session &s) {
  if (!cad::AttachAcad(s, cad::AttachReport::Silent)) return;
  cad::ShowAcad(s);
  Document *doc = cad::ActiveDocument(s);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  auto a = u.GetPoint(std::nullopt, "第一页左上角:");
  if (!a) return;
  auto b = u.GetPoint(std::nullopt, "最后页左上角:");
  if (!b) return;
  long copies = 1;
  // Asks again until the reply is at least 1; no reply keeps 1 copy.
  for (;;) {
    auto c = u.GetInteger("打印份数<1>:");
    if (!c) break;
    if (c.value >= 1) {
      copies = c.value;
      break;
    }
  }
  bool backward = true;
  // Y or an empty reply keeps backward true, N sets it false, and any other answer asks again.
  for (;;) {
    auto order = u.GetString(false, "是否顺序排列[Y/N]<Y>:");
    const std::string answer = order ? UpperAscii(TrimBlanks(order.value)) : "";
    if (answer.empty() || answer == "Y") break;
    if (answer == "N") {
      backward = false;
      break;
    }
  }
  const auto path = s.paths.ProgramFolder() / "jzd.scr";
  const std::string script = TablePlotScript({a.value.x, a.value.y}, {b.value.x, b.value.y},
                                             static_cast<int>(copies), backward);
  if (!WriteOrSay(s.ui, path, script)) return;
  u.Prompt("已经生成文件(调用命令[Script])：" + path.string());
}

// Control names map to form fields; a checkbox is on only for "1", and an unknown name changes
// nothing and gives false.
bool SetFrmzbValue(FrmzbValues &v, const std::string &name, const std::string &value) {
  const std::map<std::string, std::string *> texts = {
      {"Text1(0)", &v.digits},     {"Text1(1)", &v.prefix},      {"Text1(2)", &v.height},
      {"Text1(3)", &v.start},      {"Text2(0)", &v.offset},      {"Text3(0)", &v.lowerBound},
      {"Text3(1)", &v.upperBound}, {"Command2", &v.blockCaption}};
  const std::map<std::string, bool *> checks = {{"Check1(0)", &v.everyOther},
                                                {"Check1(1)", &v.insertSymbol},
                                                {"Check1(2)", &v.withLength},
                                                {"Check1(3)", &v.eraseTexts}};
  if (auto t = texts.find(name); t != texts.end()) {
    *t->second = value;
    return true;
  }
  if (auto c = checks.find(name); c != checks.end()) {
    *c->second = value == "1";
    return true;
  }
  return false;
}

}  // namespace varnoth::parcels
