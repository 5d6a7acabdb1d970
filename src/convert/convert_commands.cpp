#include "convert/convert_commands.h"

#include <filesystem>
#include <functional>
#include <unordered_map>

#include "cad/automation/acad_link.h"
#include "cad/automation/session.h"
#include "cad/model/drawing.h"
#include "common/chosen_path.h"
#include "common/command_write.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "common/vberror.h"
#include "convert/e500.h"
#include "convert/gps.h"
#include "convert/levelling.h"
#include "convert/point_scripts.h"

namespace varnoth::convert {

namespace fs = std::filesystem;

namespace {

constexpr const char *kProgramTitle = "Varnoth";

// The one message of a file command that stopped: the file in use, a read
// past the end, or "Err:" with the run-time error number and its meaning;
// the second line names the file and line.
void ReportFailure(Session &s, int number, const std::string &place) {
  if (number == kErrFileAlreadyOpen)
    s.ui.messageBox("文件正在使用！", "错误", MsgIcon::Stop);
  else if (number == kErrInputPastEnd)
    s.ui.messageBox("文件数据为空或格式不对！\n" + place, "错误", MsgIcon::Stop);
  else
    s.ui.messageBox("Err:" + ErrorNumberText(number) + "\n" + place, kProgramTitle);
}

// The cause of a file command's failure in a list of failures, as
// ReportFailure says it.
std::string FailureCause(int number) {
  if (number == kErrFileAlreadyOpen) return "文件正在使用！";
  if (number == kErrInputPastEnd) return "文件数据为空或格式不对！";
  return "Err:" + ErrorNumberText(number);
}

using FailureReport = std::function<void(Session &, int, const std::string &)>;

// Runs a file command's body over `file`; a failure ends it with its one
// message, said by `report` from the run-time error number and the place.
void RunFileCommand(Session &s, const std::string &file, FailureReport report,
                    const std::function<void()> &body) {
  try {
    body();
  } catch (const VbError &e) {
    report(s, e.number, FailurePlace(e.file.empty() ? file : e.file, e.line));
  } catch (const FileError &e) {
    report(s, FileErrorNumber(e), FileErrorPlace(e));
  } catch (const ConversionError &) {
    report(s, kErrInputPastEnd, FailurePlace(file, 0));
  } catch (const cad::DxfError &e) {
    // A drawing the reader refuses: where, then what it found there.
    report(s, kErrInputPastEnd, FailurePlace(file, int(e.line())) + "\n" + e.what());
  }
}

void RunFileCommand(Session &s, const std::string &file, const std::function<void()> &body) {
  RunFileCommand(s, file, ReportFailure, body);
}

// The chosen file of an open (or save) dialog; empty on cancel.
std::string ChooseFile(Session &s, const std::string &title, const std::string &filter,
                       bool clearName, bool save = false) {
  FileDialogRequest request;
  request.title = title;
  request.filter = filter;
  request.filterIndex = 1;
  request.clearFileName = clearName;
  request.save = save;
  auto chosen = s.ui.fileDialog(request);
  return chosen.empty() ? std::string() : chosen.front();
}

// A fixed Windows path mapped here, its folder made when missing.
fs::path FixedPath(Session &s, std::string_view windowsPath) {
  fs::path p = s.paths.MapWindowsPath(windowsPath);
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  return p;
}

// The box of a file these commands cannot write: the run-time error 75 as
// ReportFailure shows it ("Err: 75" for the exchange-file commands), with the
// file and the reason.
WriteFailureBox AccessErrorBox(std::string_view err = "Err:") {
  return {std::string(err) + ErrorNumberText(kErrPathFileAccess), kProgramTitle, MsgIcon::None};
}

// The field book converted and written: the scratch files and the point file
// beside the book, all or none. Returns the point file's path; nullopt after
// the box when they could not be written.
std::optional<std::string> ConvertFieldBook(Session &s, const std::string &book) {
  E500Conversion c = ConvertE500(ReadLines(book));
  std::string out = CassDatPath(book);
  if (!WriteAllOrSay(s.ui,
                     {{FixedPath(s, "C:\\gc.TMP"), GbkFileBytes(c.elevation)},
                      {FixedPath(s, "C:\\kzd.TMP"), GbkFileBytes(c.control)},
                      {out, GbkFileBytes(c.pointFile)}},
                     AccessErrorBox()))
    return std::nullopt;
  return out;
}

// Plots one line of a point file when its code letter is plotted.
void PlotCassPoint(cad::ModelSpace &ms, const std::string &line, std::string_view passedOver) {
  // A point without a code (the usual uncoded point) is passed over rather
  // than ending the plotting.
  if (auto code = TryGetField(line, 2); code && code->empty()) return;
  CassDatPoint first = ReadCassDatLine(line, false);
  if (!PlotsLetter(first.codeLetter, passedOver)) return;
  CassDatPoint p = ReadCassDatLine(line, true);
  cad::Point3 at{p.x, p.y, 0};
  for (auto made : {ms.AddPoint(at), ms.AddText(std::string(1, p.codeLetter), at, 0.3)}) {
    if (!made) continue;
    made.value.SetLayer("ZDH");
    made.value.SetColor(7);
  }
}

// Plots the points of a point file whose code letter is plotted: a point and
// the letter (height 0.3) on layer ZDH with colour 7. A failing line stops
// the plotting, named by its file and line.
void PlotCassPoints(cad::Document &doc, const std::string &file,
                    const std::vector<std::string> &lines, std::string_view passedOver) {
  cad::ModelSpace ms = doc.GetModelSpace();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    try {
      PlotCassPoint(ms, lines[i], passedOver);
    } catch (VbError &e) {
      e.file = file;
      e.line = int(i + 1);
      throw;
    }
  }
}

// Makes the layer of the plotted points when the drawing lacks it.
void EnsureLayer(cad::Document &doc, const std::string &name) { doc.GetLayers().Add(name); }

// What of a list point's height reaches the script.
enum class ListHeight { Unused, Copied };

// Checks a list point about to be copied into a script: X and Y place the
// point, so each must be a coordinate (CheckCoordinateText: a missing or blank
// one, text, no finite number or one beyond the coordinates' range fails, as
// in the point file of a field book). A height copied as written fails only
// when it reads as no finite number; one the script never holds is not
// looked at. The failure names `file` and the 1-based `line`.
void CheckListPoint(const ListPoint &p, ListHeight height, const std::string &file,
                    std::size_t line) {
  ReadingFile(file, int(line), [&] {
    for (const std::string *v : {&p.x, &p.y}) CheckCoordinateText(*v, int(line));
    if (height == ListHeight::Copied) CheckCopiedNumberText(p.h, int(line));
  });
}

// A point list without a line: the message, then the file.
void SayEmptyList(Session &s, const std::string &file) {
  s.ui.messageBox("文件为空或格式不对！\n文件：" + file, "错误", MsgIcon::Stop);
}

// A located failure as one line: "Err:13 类型不匹配" and where.
std::string FailureText(const VbError &e) {
  return "Err:" + ErrorNumberText(e.number) + "\n" + FailurePlace(e.file, e.line);
}

}  // namespace

void zhuanhuanwyczwj_Click(Session &s) {
  std::string book =
      ChooseFile(s, "打开E500数据文件", "E500数据文件(*.500)|*.500|所有文件(*.*)|*.*", true);
  if (book.empty()) return;
  RunFileCommand(s, book, [&] {
    const auto out = ConvertFieldBook(s, book);
    if (!out) return;
    s.ui.messageBox(
        "已经转换完成！输出文件：" + *out + "\r\n\r\n注意使用[展绘单点点位]对单点进行展点。",
        "提示", MsgIcon::Exclamation);
  });
}

void shujujianhuiyijiantong_Click(Session &s) {
  if (!cad::AttachAcad(s)) return;
  cad::Document *doc = cad::ActiveDocument(s);
  if (!doc) return;
  std::string book =
      ChooseFile(s, "打开E500碎部点数据文件", "E500数据文件(*.500)|*.500|所有文件(*.*)|*.*", true);
  if (book.empty()) return;
  RunFileCommand(s, book, [&] {
    const auto converted = ConvertFieldBook(s, book);
    if (!converted) return;
    const std::string &out = *converted;
    std::string bytes = ReadBytes(out);
    if (!WriteOrSay(s.ui, FixedPath(s, "d:\\展绘一键通数据.dat"), bytes, AccessErrorBox())) return;
    cad::Utility &u = doc->GetUtility();
    // CASS's copy goes to the DEMO folder beside the drawing's folder, where
    // there is one: the folder's last six characters (SYSTEM) give way to
    // DEMO, counted in characters, not bytes, as a Chinese folder name reads.
    std::string folder = doc->Path();
    const int chars = TextLength(folder);
    std::error_code ec;
    fs::path demo = chars >= 6 ? fs::path(CharLeft(folder, chars - 6)) / "DEMO" : fs::path();
    if (!demo.empty() && fs::is_directory(demo, ec)) {
      if (!WriteOrSay(s.ui, demo / "展绘一键通数据.dat", bytes, AccessErrorBox())) return;
    } else {
      u.Prompt("未找到图形目录旁的DEMO目录，未复制展绘一键通数据.dat。\r\n");
    }
    cad::ShowAcad(s);
    u.Prompt("正在展绘单点，请等候...... ");
    doc->SetVariable("PDMODE", 2L);
    doc->SetVariable("PDSIZE", 0.2);
    EnsureLayer(*doc, "ZDH");
    PlotCassPoints(*doc, out, ReadOwnLines(out), "CHUXG");
    cad::ZoomExtents(s);
    doc->SendCommand("GBBLC1 ");
    doc->SendCommand("BMSB ");
    doc->SendCommand(std::string("linewidth ") + "jmd " + "1 " + "0 ");
    u.Prompt("一键通数据展绘完成！");
  });
}

void zhanhuidandianwei_Click(Session &s) {
  if (!cad::AttachAcad(s, cad::AttachReport::Silent)) {
    s.ui.messageBox("操作AutoCAD无效！", "错误", MsgIcon::Stop);
    return;
  }
  cad::Document *doc = cad::ActiveDocument(s);
  if (!doc) return;
  std::string file = ChooseFile(s, "打开数据文件", "数据文件(*.DAT)|*.DAT", true);
  if (file.empty()) return;
  RunFileCommand(s, file, [&] {
    cad::ShowAcad(s);
    doc->SetVariable("PDMODE", 34L);
    doc->SetVariable("PDSIZE", 0.2);
    auto lines = ReadLines(file);
    if (lines.empty()) throw VbError(kErrInputPastEnd, "Input past end of file");
    EnsureLayer(*doc, "ZDH");
    PlotCassPoints(*doc, file, lines, "CH");
  });
}

void updatejm_Click(Session &s) {
  auto answer = s.ui.inputBox("请输入Cass安装的目录 。", "输入目录名", "C:\\Program Files\\CASS60");
  // A typed folder is taken as a chosen one: as typed when it exists, else
  // trimmed; blanks or tabs alone end the command as a cancel does.
  const std::string cass = answer ? ChosenPath(*answer) : std::string();
  if (cass.empty()) return;
  const std::string typed = CassSystemFile(cass, "jcode.def");
  const fs::path path = s.paths.MapWindowsPath(typed);
  std::error_code ec;
  fs::path folder = Paths::ResolveExisting(path.parent_path());
  if (!fs::is_directory(folder, ec)) {
    s.ui.messageBox("不能建立" + typed + "文件，请确定输入Cass安装的目录是否正确。", "错误",
                    MsgIcon::Exclamation);
    return;
  }
  // A file that cannot be written ends the command, said.
  if (!WriteOrSay(s.ui, folder / path.filename(), JcodeDefLines())) return;
  s.ui.messageBox("已成功更新文件！", "", MsgIcon::Information);
}

void dmyd_Click(Session &s) {
  s.ui.messageBox(FieldCodeConvention(), "外业记录代码约定", MsgIcon::Information);
}

void zhuobiaozhuanhuan_Click(Session &s) {
  std::string file = ChooseFile(s, "打开坐标文件", "文件(*.txt)|*.txt", false);
  if (file.empty()) return;
  LineWriter out(s.paths.resultFile());
  try {
    // Every line is copied as its tokens stand, checked for nothing: a line
    // of tab-separated fields is one token, its name. A blank line is passed
    // over rather than ending the list, so that no point after it is lost.
    for (const std::string &line : ReadLines(file))
      if (!TrimBlanks(line).empty()) out.line(CassFormatLine(BlankListPoint(line)));
  } catch (const FileError &e) {
    // The last result stays: nothing was read.
    s.ui.messageBox(FileErrorText(e), "错误", MsgIcon::Stop);
    return;
  }
  if (!WriteOrSay(s.ui, out.path(), out.lines(), {"结果文件未能写入"})) return;
  s.ui.openInEditor(s.paths.resultFile().string());
}

void outfilezb_Click(Session &s) {
  std::string file = ChooseFile(s, "", "坐标文件(*.*)|*.*", false);
  if (file.empty()) return;
  LineWriter out(s.paths.ProgramFolder() / "zd.scr");
  try {
    auto lines = ReadLines(file);
    if (lines.empty()) {
      SayEmptyList(s, file);
      return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (TrimBlanks(lines[i]).empty()) continue;  // a blank line would feed "," as a point
      const ListPoint p = BlankListPoint(lines[i]);
      CheckListPoint(p, ListHeight::Unused, file, i + 1);
      for (auto &l : PointScriptLines(p)) out.line(l);
    }
  } catch (const FileError &e) {
    s.ui.messageBox("未知的错误。\n" + FileErrorText(e), "错误", MsgIcon::Stop);
    return;
  } catch (const VbError &e) {
    s.ui.messageBox("未知的错误。\n" + FailureText(e), "错误", MsgIcon::Stop);
    return;
  }
  if (!WriteOrSay(s.ui, out.path(), out.lines(), {"未知的错误。"})) return;
  s.ui.messageBox(
      "已经生成在本程序目录下的[Zd.scr]展点文件！\r请在Autocad系统命令行下用Script命令调用该文件。"
      "\r展点时需要名为“点位符号”的内部块。",
      "成果");
}

void djdaoxiao_Click(Session &s, int index) {
  std::string file = ChooseFile(s, "打开坐标数据文件", "坐标文件(*.*)|*.*", true);
  if (file.empty()) return;
  std::vector<std::string> lines;
  try {
    lines = ReadLines(file);
  } catch (const FileError &e) {
    s.ui.messageBox(FileErrorText(e), "错误", MsgIcon::Stop);
    return;
  }
  auto mark = s.ui.inputBox(
      "请输入要绘制的符号标识(控制点坐标以空格分隔，且必须带高程值。)\r\r"
      "选择“所有”则按此点位符号展绘全部控制点。",
      "符号标识", "所有");
  if (!mark || TrimBlanks(*mark).empty()) return;
  auto layoutAnswer =
      s.ui.inputBox("请输入文件格式:\r  1.以空格分隔\r  2.以导号分隔 \r  3.Word、Excel转换的分隔",
                    "选择格式1-3", "1");
  // The first line is read before the layout is looked at.
  if (lines.empty()) {
    SayEmptyList(s, file);
    return;
  }
  if (!layoutAnswer) return;
  auto layout = ReadNumberOrNone(*layoutAnswer);
  if (!layout) return;  // not a number: the command ends
  if (*layout != 1 && *layout != 2 && *layout != 3) {
    s.ui.messageBox("文件格式只能是1、2或3！", "错误", MsgIcon::Exclamation);
    return;
  }
  const std::string code = ControlPointCode(index);
  LineWriter out(s.paths.ProgramFolder() / "zd.scr");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    if (TrimBlanks(line).empty()) continue;  // a blank line would feed "," as a point
    ListPoint p;
    if (*layout == 1) {
      p = BlankListPoint(line);
    } else if (*layout == 2) {
      auto f = [&](int n) { return TryGetField(line, n); };
      if (!f(4)) {  // fewer than four fields: the command ends, writing nothing
        VbError e = SubscriptError();
        e.file = file;
        e.line = int(i + 1);
        s.ui.messageBox(FailureText(e), "错误", MsgIcon::Stop);
        return;
      }
      p = {*f(1), *f(2), *f(3), *f(4)};
    } else {
      auto f = [&](int n) { return TrimBlanks(GetTabField(line, n, s.ui).value_or("")); };
      p = {f(1), f(2), f(3), f(4)};
    }
    // Each script line is one answer: a blank inside a field would answer the
    // next prompt too.
    if (*layout != 1 &&
        (p.name.find(' ') != std::string::npos || p.x.find(' ') != std::string::npos ||
         p.y.find(' ') != std::string::npos || p.h.find(' ') != std::string::npos)) {
      s.ui.messageBox(
          "第" + std::to_string(i + 1) + "行的字段中含有空格，无法生成脚本文件：" + file, "错误",
          MsgIcon::Stop);
      return;
    }
    if (!MarkSelects(*mark, p.name)) continue;
    try {
      CheckListPoint(p, ListHeight::Copied, file, i + 1);
    } catch (const VbError &e) {
      s.ui.messageBox(FailureText(e), "错误", MsgIcon::Stop);
      return;
    }
    for (auto &l : ControlPointScriptLines(p, code)) out.line(l);
  }
  if (!WriteOrSay(s.ui, out.path(), out.lines())) return;
  s.ui.messageBox(
      "已经生成在本程序目录下的[Zd.scr]展点文件！\r请在CASS系统下命令行下用Script命令调用该文件。"
      "\r同时需预先设定绘图比例尺。",
      "CASS功能", MsgIcon::Information);
}

namespace {

// The texts of the drawing by their string (upper-cased and trimmed as
// `key` makes it), in selection order, gathered once into the set "text".
std::vector<cad::EntityRef> DrawingTexts(cad::Document &doc) {
  cad::SelectionSet *set = cad::ScratchSelectionSet(&doc, "text");
  if (!set) return {};
  set->Select(cad::SelectMode::All, {}, {}, cad::BuildFilter({0L, std::string("text")}));
  return set->Items();
}

// Reads a text file, or says which file could not be read.
std::optional<std::vector<std::string>> ReadOrSay(Session &s, const std::string &path) {
  try {
    return ReadLines(path);
  } catch (const std::exception &e) {
    s.ui.messageBox(std::string("文件无法读取：") + e.what(), "错误", MsgIcon::Stop);
    return std::nullopt;
  }
}

void LevellingToDrawing(Session &s, bool nasew) {
  std::string file =
      ChooseFile(s, nasew ? "选择NASEW高程数据文件" : "选择文件", "数据文件(*.Txt)|*.Txt", false);
  if (file.empty()) return;
  auto lines = ReadOrSay(s, file);
  if (!lines) return;
  // Only the heights and distances drawn are read as numbers: one that is no
  // finite number leaves its section undrawn and named; the file's other
  // words pass as they stand.
  if (nasew) {
    // Tabs become blanks; the person's file is replaced only by the whole
    // cleaned copy, and watch.txt keeps the same text.
    std::vector<std::string> cleaned = *lines;
    for (auto &l : cleaned) std::replace(l.begin(), l.end(), '\t', ' ');
    try {
      const std::string bytes = GbkFileBytes(cleaned);
      if (WriteAllOrSay(s.ui, {{s.paths.resultFile(), bytes}, {file, bytes}},
                        {"数据文件中的制表符未能改为空格", "错误", MsgIcon::Exclamation}))
        lines = cleaned;
    } catch (const ConversionError &e) {
      s.ui.messageBox(std::string("数据文件中的制表符未能改为空格：") + e.what(), "错误",
                      MsgIcon::Exclamation);
    }
  }
  int incomplete = 0;
  auto sections = nasew ? NasewSections(*lines, &incomplete) : PcySections(*lines, &incomplete);
  if (sections.empty() && !incomplete) {
    // Nothing to draw: said with the file before the drawing is asked for.
    ReportFailure(s, kErrInputPastEnd, FailurePlace(file, 0));
    return;
  }
  if (!cad::AttachAcad(s)) return;
  cad::Document *doc = cad::ActiveDocument(s);
  if (!doc) return;
  s.ui.messageBox(nasew
                      ? "确定NASEW中的点号与CAD图形点号相同。\r所有空字符改为空格，每三行为一测段。"
                      : "确定文件中的点号与CAD图形点号相同。\r将表头数据行删除，数据以导号分隔。",
                  "提示", MsgIcon::Exclamation);
  cad::ShowAcad(s);
  // The first text of each name wins.
  std::unordered_map<std::string, cad::Point3> at;
  for (const auto &t : DrawingTexts(*doc)) {
    auto text = t.TextString();
    auto p = t.InsertionPoint();
    if (text && p) at.emplace(UpperAscii(TrimBlanks(text.value)), p.value);
  }
  doc->SendCommand("-layer\rm\rBAK1\r\r");
  const double h = nasew ? 60 : 50;
  cad::ModelSpace ms = doc->GetModelSpace();
  for (const auto &sec : sections) {
    auto p1 = at.find(sec.from), p2 = at.find(sec.to);
    // A name the drawing lacks is said with the line of the file it stands on.
    const std::string place = "\n" + FailurePlace(file, sec.line);
    if (p1 == at.end()) s.ui.messageBox("无法找到" + sec.from + place, "提示", MsgIcon::Stop);
    if (p2 == at.end()) s.ui.messageBox("无法找到" + sec.to + place, "提示", MsgIcon::Stop);
    if (p1 == at.end() || p2 == at.end()) continue;
    const cad::Point3 a = p1->second, b = p2->second;
    ms.AddPolyline({a.x, a.y, 0, b.x, b.y, 0});
    const cad::Point3 m{(a.x + b.x) / 2, (a.y + b.y) / 2, 0};
    ms.AddText(sec.heightText, m, h);
    ms.AddText(sec.distanceText, {m.x, m.y - 1.2 * h, 0}, h);
  }
  if (incomplete)
    s.ui.messageBox("第" + std::to_string(incomplete) + "行起的测段不完整，未绘制：" + file, "提示",
                    MsgIcon::Exclamation);
  doc->GetUtility().Prompt("程序运行结束.\r");
}

// The GPS result file chosen and read, its section body and its point list
// written to watch.txt; nullopt when the command ends (cancel or a failure,
// which is said).
std::optional<std::vector<std::string>> GpsPointListRun(Session &s, const std::string &filter) {
  const std::string file = ChooseFile(s, "选择二维平差计算结果文件", filter, false);
  if (file.empty()) return std::nullopt;
  auto lines = ReadOrSay(s, file);
  if (!lines) return std::nullopt;
  bool found = false;
  int firstLine = 0;
  std::vector<std::string> body = GpsSectionBody(*lines, &found, &firstLine);
  if (!found) {
    s.ui.messageBox("文件中没有“二维平差最后的结果”一节，未生成坐标文件：" + file, "错误",
                    MsgIcon::Stop);
    return std::nullopt;
  }
  std::vector<std::string> list;
  try {
    list = GpsPointList(body);
  } catch (VbError &e) {  // a coordinate that is no finite number
    e.file = file;
    if (e.line > 0) e.line += firstLine - 1;
    s.ui.messageBox(FailureText(e), "错误", MsgIcon::Stop);
    return std::nullopt;
  }
  if (list.empty()) {
    // A file cut off after its marker: the last list stays.
    s.ui.messageBox("结果为空：" + file, "提示", MsgIcon::Exclamation);
    return std::nullopt;
  }
  if (!WriteOrSay(s.ui, s.paths.resultFile(), list, {"坐标文件未能写入"})) return std::nullopt;
  return body;
}

}  // namespace

void NASEWnumtoCAD_Click(Session &s) { LevellingToDrawing(s, true); }
void PCYnumbertoAutocad_Click(Session &s) { LevellingToDrawing(s, false); }

void zhdxlxpl_Click(Session &s) {
  if (!cad::AttachAcad(s, cad::AttachReport::Silent)) {
    s.ui.messageBox(std::string("AutoCad未启动！程序不能继续。\r") + "本功能只限于在AutoCad" +
                        "2000版" + "和" + "2002版" + "中使用。",
                    "提示", MsgIcon::Stop);
    return;
  }
  cad::Document *doc = cad::ActiveDocument(s);
  if (!doc) return;
  FileDialogRequest request;
  request.title = "选择坐标文件";
  request.filter = "坐标文件(*.xyh)|*.xyh|所有文件(*.*)|*.*";
  request.filterIndex = 1;
  request.clearFileName = true;
  request.multiSelect = true;
  std::vector<std::string> files = s.ui.fileDialog(request);
  if (files.empty()) return;
  // Every route is read and checked before anything is asked or drawn. A
  // file that cannot be read, holds no station or a coordinate that is no
  // finite number is not drawn; the others are, and the failed ones are
  // named at the end with the line and the cause.
  std::vector<std::vector<XyhStation>> routes;
  std::string failed;
  const FailureReport note = [&](Session &, int number, const std::string &place) {
    failed += "\r" + place + "：" + FailureCause(number);
  };
  for (const std::string &f : files)
    RunFileCommand(s, f, note, [&] {
      routes.push_back(ReadingFile(f, 0, [&] { return XyhRoute(ReadLines(f)); }));
    });
  const auto sayFailed = [&] {
    s.ui.messageBox("以下文件未能绘制：" + failed, "提示", MsgIcon::Exclamation);
  };
  if (routes.empty()) return sayFailed();
  double size = 0;
  while (true) {
    auto answer = s.ui.inputBox("请输入控制点注记的大小！！ ", kProgramTitle, "10");
    if (!answer || answer->empty()) return;
    auto v = ReadNumberOrNone(*answer);
    if (v && *v > 0) {
      size = static_cast<float>(*v);
      break;
    }
    s.ui.messageBox("注记的大小应为正数。", "提示", MsgIcon::Exclamation);
  }
  cad::ShowAcad(s);
  cad::ModelSpace ms = doc->GetModelSpace();
  for (const std::vector<XyhStation> &route : routes) {
    const XyhStation *previous = nullptr;
    for (const XyhStation &st : route) {
      if (previous) ms.AddLightWeightPolyline({previous->y, previous->x, st.y, st.x});
      ms.InsertBlock({st.y, st.x, 0}, "8m", 1, 1, 1, 0);
      ms.AddText(st.name, {st.y + 3, st.x, 0}, size);
      previous = &st;
    }
    cad::ZoomExtents(s);
  }
  if (s.shell) s.shell->bringToFront();
  if (!failed.empty()) return sayFailed();
  s.ui.messageBox("已经完成导线路线的绘制工作！", "完成", MsgIcon::Exclamation);
}

void dwar_gpsjx_Click(Session &s) {
  auto body = GpsPointListRun(s, "数据文件|*.txt");
  if (!body) return;
  // Without a drawing the lists are still written and nothing is drawn.
  cad::AttachAcad(s, cad::AttachReport::Silent);
  cad::Document *doc = cad::ActiveDocumentIfAny(s);
  if (doc) cad::ShowAcad(s);
  // The point list just written to watch.txt, made again rather than read back.
  const std::vector<std::string> list = GpsPointList(*body);
  std::vector<std::string> baselines, missing;
  int count = 0;
  for (const GpsBaseline &b : GpsBaselines(*body)) {
    auto p1 = FindListedPoint(list, b.nearName), p2 = FindListedPoint(list, b.farName);
    if (!p1 || !p2) {
      missing.push_back(b.nearName + "-" + b.farName);
      continue;
    }
    ++count;
    double x1 = ReadNumberOrNone(p1->x).value_or(0), y1 = ReadNumberOrNone(p1->y).value_or(0);
    double x2 = ReadNumberOrNone(p2->x).value_or(0), y2 = ReadNumberOrNone(p2->y).value_or(0);
    if (doc) {
      cad::ZoomWindow(s, {y1, x1, 0}, {y2, x2, 0});
      doc->GetModelSpace().AddLightWeightPolyline({y1, x1, y2, x2});
    }
    baselines.push_back(BaselineListLine(b, *p1, *p2));
  }
  if (!WriteOrSay(s.ui, FixedPath(s, "d:\\66.txt"), baselines, {"基线文件未能写入"})) return;
  if (doc) {
    cad::ZoomExtents(s);
    doc->GetUtility().Prompt("\r\n共处理 " + std::to_string(count) + " 条基线!");
    doc->Regen(1);
  }
  if (s.shell) s.shell->bringToFront();
  if (!missing.empty()) {
    std::string text = "以下基线的端点不在坐标文件中，未绘制：";
    for (const auto &m : missing) text += "\r\n" + m;
    s.ui.messageBox(text, "提示", MsgIcon::Exclamation);
  }
  s.ui.messageBox("已经完成操作！,生成Watch.txt坐标文件。", "提示", MsgIcon::Exclamation);
}

void dwar_gpsjx_pmcg_Click(Session &s) {
  if (!GpsPointListRun(s, "数据文件|*.RES")) return;
  s.ui.messageBox("平面成果输出到Watch.txt文件中！", "提示");
}

void dwar_gpsjx_gc_Click(Session &s) {
  const std::string watch = s.paths.resultFile().string();
  auto answer = s.ui.messageBox(watch + "是否为坐标文件？\r选择{ 否 }则另外选择坐标文件!", "操作",
                                MsgIcon::Exclamation, MsgButtons::YesNoCancel);
  std::string coordinates;
  if (answer == MsgResult::Yes) {
    coordinates = watch;
  } else if (answer == MsgResult::No) {
    coordinates = ChooseFile(s, "打开坐标文件", "坐标文件|*.RES", false);
    if (coordinates.empty()) return;
  } else {
    return;
  }
  std::string heights = ChooseFile(s, "打开高程拟合数据文件", "高程文件|*.RES", false);
  if (heights.empty()) return;
  auto coordLines = ReadOrSay(s, coordinates);
  if (!coordLines) return;
  auto heightLines = ReadOrSay(s, heights);
  if (!heightLines) return;
  if (coordLines->empty() || heightLines->empty()) {
    // The empty file is named after the message.
    const std::string &empty = coordLines->empty() ? coordinates : heights;
    s.ui.messageBox("文件结构不正确！\n文件：" + empty, "错误", MsgIcon::Stop);
    return;
  }
  int decimals = static_cast<int>(ReadNumberOrNone(s.settings.GetCsSet("QW_GC=")).value_or(2));
  std::string missing;
  std::vector<std::string> merged;
  try {
    // The coordinate lines are copied on whole, as text, and so are table
    // A's heights; a height of table B is checked where it is formatted.
    merged = ReadingFile(heights, 0, [&] {
      return MergeHeights(*coordLines, HeightTable(*heightLines, kHeightTableA, 0),
                          HeightTable(*heightLines, kHeightTableB, 1), decimals, &missing);
    });
  } catch (const VbError &e) {
    s.ui.messageBox(FailureText(e), "错误", MsgIcon::Stop);
    return;
  }
  if (!WriteOrSay(s.ui, watch, merged, {"结果文件未能写入"})) return;
  if (!TrimBlanks(missing).empty())
    s.ui.messageBox("不能找到点:" + TrimBlanks(missing), kProgramTitle);
  s.ui.openInEditor(watch);
}

void dwar_gpsjx_nh_Click(Session &s) {
  std::string file = ChooseFile(s, "选择GPS拟合数据文件", "数据文件|*.txt", false);
  if (file.empty()) return;
  auto lines = ReadOrSay(s, file);
  if (!lines) return;
  cad::AttachAcad(s, cad::AttachReport::Silent);
  cad::Document *doc = cad::ActiveDocumentIfAny(s);
  // Each name's texts in selection order; a marked text no longer matches.
  std::unordered_map<std::string, std::vector<cad::EntityRef>> texts;
  if (doc) {
    cad::ShowAcad(s);
    for (const auto &t : DrawingTexts(*doc))
      if (auto str = t.TextString()) texts[UpperAscii(str.value)].push_back(t);
    s.ui.processEvents();
    doc->GetUtility().Prompt("计算机正在处理数据,请稍候......");
  }
  std::vector<HeightRow> rows;
  // A file without table A is no fitting result: that is said, naming it,
  // rather than "all processed" with nothing marked.
  bool hasTable = false;
  try {
    rows = ReadingFile(file, 0, [&] { return HeightTable(*lines, kHeightTableA, 0, &hasTable); });
  } catch (const VbError &e) {
    s.ui.messageBox(FailureText(e), "错误", MsgIcon::Stop);
    return;
  }
  int count = 0;
  std::string missing;
  for (const HeightRow &row : rows) {
    auto &candidates = texts[UpperAscii(row.name)];
    if (candidates.empty()) {
      missing += "   " + row.name;
      continue;
    }
    cad::EntityRef t = candidates.front();
    candidates.erase(candidates.begin());
    if (auto str = t.TextString()) {
      t.SetTextString(str.value + "*");
      t.Update();
      ++count;
    }
  }
  if (doc) doc->GetUtility().Prompt("\r共处理了 " + std::to_string(count) + "个数据");
  if (s.shell) s.shell->bringToFront();
  if (!hasTable)
    s.ui.messageBox("文件中没有拟合结果表（“" + std::string(kHeightTableA) +
                        "”），未标记任何点。\n" + FailurePlace(file, 0),
                    "说明", MsgIcon::Exclamation);
  else if (TrimBlanks(missing).empty())
    s.ui.messageBox("全部的数据已处理,共 " + std::to_string(count) + " 个！", "说明",
                    MsgIcon::Exclamation);
  else
    s.ui.messageBox("共处理的数据有 " + std::to_string(count) +
                        " 个！\r\n没找到的点号为:" + TrimBlanks(missing),
                    "说明", MsgIcon::Stop);
}

void zhuobiaohuandai1czsm_Click(Session &s) {
  s.ui.messageBox(
      "--------本功能利用平差易的坐标换带功能，对DXF文件进行换带计算------\r\n"
      "操作步骤：\r\n"
      "1.将需转换的文件输出DXF格式[例如为dwg.dxf]\r\n"
      "2.利用第 1 步功能生成坐标交换文件[例如为jh.txt]\r\n"
      "3.应用平差易坐标转换功能导入坐标文件[jh.txt]，转换后转出坐标文件[out.txt]\r\n"
      "4.利用第 2 "
      "步功能，分别选择需转换的[dwg.dxf]文件、交换文件[out.txt]、输出的DXF文件[out.dxf]\r\n"
      "5.生成的[out.dxf]，在AutoCAD中使用Dxfin命令调入。",
      kProgramTitle);
}

namespace {
std::string SaveFile(Session &s, const std::string &title, const std::string &filter) {
  return ChooseFile(s, title, filter, true, true);
}

// "Err: 9" as these two commands show a run-time error, with its meaning
// and place.
void ReportExchangeFailure(Session &s, int number, const std::string &place) {
  if (number == kErrFileAlreadyOpen || number == kErrInputPastEnd)
    ReportFailure(s, number, place);
  else
    s.ui.messageBox("Err: " + ErrorNumberText(number) + "\n" + place, kProgramTitle);
}
}  // namespace

void zhuobiaohuandai1scjhwj_Click(Session &s) {
  std::string dxf = ChooseFile(s, "打开DXF文件", "DXF文件(*.DXF)|*.DXF|所有文件(*.*)|*.*", true);
  if (dxf.empty()) return;
  std::string exchange =
      SaveFile(s, "需保存的平差易坐标转换源文件", "平差易文件(*.txt)|*.txt|所有文件(*.*)|*.*");
  if (exchange.empty()) return;
  RunFileCommand(s, dxf, ReportExchangeFailure, [&] {
    // Read a piece at a time as the drawing reader reads it: a drawing of any
    // size it opens gives its points.
    cad::DxfLineStream in{fs::path(dxf)};
    // The lines go to the file as the points are read: a refused drawing
    // leaves no file.
    if (!WriteLinesOrSay(
            s.ui, exchange, [&](const LineSink &line) { ExchangeFileLines(in, line); },
            AccessErrorBox("Err: ")))
      return;
    s.ui.messageBox("已经生成平差易交数据文件" + exchange +
                        "\r\n请在使用[平差易->工具->大地正反算]调入该文件。",
                    "提示", MsgIcon::Exclamation);
  });
}

void zhuobiaohuandai1schdhwj_Click(Session &s) {
  std::string dxf =
      ChooseFile(s, "打开需转换DXF文件", "DXF文件(*.DXF)|*.DXF|所有文件(*.*)|*.*", true);
  if (dxf.empty()) return;
  std::string exchange =
      ChooseFile(s, "打开平差易交换的结果文件", "TXT文件(*.TXT)|*.TXT|所有文件(*.*)|*.*", true);
  if (exchange.empty()) return;
  std::string out =
      SaveFile(s, "保存坐标转换后的DXF文件", "DXF文件(*.dxf)|*.dxf|所有文件(*.*)|*.*");
  if (out.empty()) return;
  RunFileCommand(s, dxf, ReportExchangeFailure, [&] {
    // A failure of the exchange file names it, not the DXF.
    auto points =
        ReadingFile(exchange, 0, [&] { return ReadConvertedPoints(ReadLines(exchange)); });
    // The drawing goes to the new file as it is read, a piece at a time, and
    // is checked as the drawing reader reads it (a value that is no number
    // refused with its line): a drawing of any size is rewritten, and one
    // refused leaves no file.
    int unused = 0;
    if (!WritePiecesOrSay(
            s.ui, out,
            [&](const PieceWriter &piece) {
              unused = RewriteDxfFile(fs::path(dxf), points, piece);
            },
            AccessErrorBox("Err: ")))
      return;
    std::string text = "已经转换完成！在Autocad中使用Dxfin命令调入：" + out;
    if (unused)
      text += "\r\n有 " + std::to_string(unused) +
              " 个换带后的坐标行次序颠倒或行号不符，未能写入DXF文件。";
    s.ui.messageBox(text, "提示", MsgIcon::Exclamation);
  });
}

void RegisterConvertCommands(CommandRegistry &registry) {
  using Fn = void (*)(Session &);
  const std::pair<const char *, Fn> commands[] = {
      {"zhuanhuanwyczwj_Click", &zhuanhuanwyczwj_Click},
      {"updatejm_Click", &updatejm_Click},
      {"dmyd_Click", &dmyd_Click},
      {"zhuobiaozhuanhuan_Click", &zhuobiaozhuanhuan_Click},
      {"outfilezb_Click", &outfilezb_Click},
      {"dwar_gpsjx_Click", &dwar_gpsjx_Click},
      {"dwar_gpsjx_pmcg_Click", &dwar_gpsjx_pmcg_Click},
      {"dwar_gpsjx_gc_Click", &dwar_gpsjx_gc_Click},
      {"dwar_gpsjx_nh_Click", &dwar_gpsjx_nh_Click},
      {"zhuobiaohuandai1czsm_Click", &zhuobiaohuandai1czsm_Click},
      {"zhuobiaohuandai1scjhwj_Click", &zhuobiaohuandai1scjhwj_Click},
      {"zhuobiaohuandai1schdhwj_Click", &zhuobiaohuandai1schdhwj_Click},
  };
  for (const auto &[name, fn] : commands)
    RegisterCommand(registry, name, [fn](Session &s, int) { fn(s); });
  RegisterCommand(registry, "djdaoxiao_Click", [](Session &s, int i) { djdaoxiao_Click(s, i); });
  // Those that draw into the open drawing.
  const std::pair<const char *, Fn> onDrawing[] = {
      {"shujujianhuiyijiantong_Click", &shujujianhuiyijiantong_Click},
      {"zhanhuidandianwei_Click", &zhanhuidandianwei_Click},
      {"NASEWnumtoCAD_Click", &NASEWnumtoCAD_Click},
      {"PCYnumbertoAutocad_Click", &PCYnumbertoAutocad_Click},
      {"zhdxlxpl_Click", &zhdxlxpl_Click},
  };
  for (const auto &[name, fn] : onDrawing)
    RegisterCommand(
        registry, name, [fn](Session &s, int) { fn(s); }, CommandNeeds::Drawing);
}

}  // namespace varnoth::convert
