#include "convert/commands.h"

#include <filesystem>
#include <functional>

#include "cad/automation/acad_link.h"
#include "cad/automation/session.h"
#include "common/fields.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "common/vberror.h"
#include "convert/e500.h"
#include "convert/point_scripts.h"

namespace varnoth::convert {

namespace fs = std::filesystem;

namespace {

constexpr const char *kProgramTitle = "Varnoth";

// The one message of a file command that stopped: the file in use, a read
// past the end, or "Err:" with the run-time error number.
void ReportFailure(Session &s, int number) {
  if (number == kErrFileAlreadyOpen)
    s.ui.messageBox("文件正在使用！", "错误", MsgIcon::Stop);
  else if (number == kErrInputPastEnd)
    s.ui.messageBox("文件数据为空或格式不对！", "错误", MsgIcon::Stop);
  else
    s.ui.messageBox("Err:" + std::to_string(number), kProgramTitle);
}

// Runs a file command's body; a failure ends it with its one message.
void RunFileCommand(Session &s, const std::function<void()> &body) {
  try {
    body();
  } catch (const VbError &e) {
    ReportFailure(s, e.number);
  } catch (const FileError &e) {
    ReportFailure(s, FileErrorNumber(e));
  } catch (const ConversionError &) {
    ReportFailure(s, kErrInputPastEnd);
  }
}

// The chosen file of an open dialog, trimmed; empty on cancel.
std::string ChooseFile(Session &s, const std::string &title, const std::string &filter,
                       bool clearName) {
  FileDialogRequest request;
  request.title = title;
  request.filter = filter;
  request.filterIndex = 1;
  request.clearFileName = clearName;
  auto chosen = s.ui.fileDialog(request);
  return chosen.empty() ? std::string() : TrimBlanks(chosen.front());
}

// A fixed Windows path mapped here, its folder made when missing.
fs::path FixedPath(Session &s, std::string_view windowsPath) {
  fs::path p = s.paths.MapWindowsPath(windowsPath);
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  return p;
}

// The field book converted and written: the scratch files, then the point
// file beside the book. Returns the point file's path.
std::string ConvertFieldBook(Session &s, const std::string &book) {
  E500Conversion c = ConvertE500(ReadLines(book));
  WriteLines(FixedPath(s, "C:\\gc.TMP"), c.elevation);
  WriteLines(FixedPath(s, "C:\\kzd.TMP"), c.control);
  std::string out = CassDatPath(book);
  WriteLines(out, c.pointFile);
  return out;
}

// Plots the points of a point file whose code letter is plotted: a point and
// the letter (height 0.3) on layer ZDH with colour 7.
void PlotCassPoints(cad::Document &doc, const std::vector<std::string> &lines,
                    std::string_view passedOver) {
  cad::ModelSpace ms = doc.GetModelSpace();
  for (const std::string &line : lines) {
    // A point without a code (the usual uncoded point) is passed over.
    if (auto code = TryGetField(line, 2); code && code->empty()) continue;
    CassDatPoint first = ReadCassDatLine(line, false);
    if (!PlotsLetter(first.codeLetter, passedOver)) continue;
    CassDatPoint p = ReadCassDatLine(line, true);
    cad::Point3 at{p.x, p.y, 0};
    for (auto made : {ms.AddPoint(at), ms.AddText(std::string(1, p.codeLetter), at, 0.3)}) {
      if (!made) continue;
      made.value.SetLayer("ZDH");
      made.value.SetColor(7);
    }
  }
}

// Makes the layer of the plotted points when the drawing lacks it.
void EnsureLayer(cad::Document &doc, const std::string &name) { doc.GetLayers().Add(name); }

}  // namespace

void zhuanhuanwyczwj_Click(Session &s) {
  std::string book =
      ChooseFile(s, "打开E500数据文件", "E500数据文件(*.500)|*.500|所有文件(*.*)|*.*", true);
  if (book.empty()) return;
  RunFileCommand(s, [&] {
    std::string out = ConvertFieldBook(s, book);
    s.ui.messageBox(
        "已经转换完成！输出文件：" + out + "\r\n\r\n注意使用[展绘单点点位]对单点进行展点。", "提示",
        MsgIcon::Exclamation);
  });
}

void shujujianhuiyijiantong_Click(Session &s) {
  if (!cad::AttachAcad(s)) return;
  cad::Document *doc = cad::ActiveDocument(s);
  if (!doc) return;
  std::string book =
      ChooseFile(s, "打开E500碎部点数据文件", "E500数据文件(*.500)|*.500|所有文件(*.*)|*.*", true);
  if (book.empty()) return;
  RunFileCommand(s, [&] {
    std::string out = ConvertFieldBook(s, book);
    std::string bytes = ReadBytes(out);
    WriteBytes(FixedPath(s, "d:\\展绘一键通数据.dat"), bytes);
    cad::Utility &u = doc->GetUtility();
    // CASS's copy goes to the DEMO folder beside the drawing's folder, where
    // there is one.
    std::string folder = doc->Path();
    std::error_code ec;
    fs::path demo =
        folder.size() >= 6 ? fs::path(folder.substr(0, folder.size() - 6)) / "DEMO" : fs::path();
    if (!demo.empty() && fs::is_directory(demo, ec))
      WriteBytes(demo / "展绘一键通数据.dat", bytes);
    else
      u.Prompt("未找到图形目录旁的DEMO目录，未复制展绘一键通数据.dat。\r\n");
    cad::ShowAcad(s);
    u.Prompt("正在展绘单点，请等候...... ");
    doc->SetVariable("PDMODE", 2L);
    doc->SetVariable("PDSIZE", 0.2);
    EnsureLayer(*doc, "ZDH");
    PlotCassPoints(*doc, ReadLines(out), "CHUXG");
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
  RunFileCommand(s, [&] {
    cad::ShowAcad(s);
    doc->SetVariable("PDMODE", 34L);
    doc->SetVariable("PDSIZE", 0.2);
    auto lines = ReadLines(file);
    if (lines.empty()) throw VbError(kErrInputPastEnd, "Input past end of file");
    EnsureLayer(*doc, "ZDH");
    PlotCassPoints(*doc, lines, "CH");
  });
}

void updatejm_Click(Session &s) {
  auto answer = s.ui.inputBox("请输入Cass安装的目录 。", "输入目录名", "C:\\Program Files\\CASS60");
  if (!answer || TrimBlanks(*answer).empty()) return;
  std::string typed = *answer + "\\system\\jcode.def";
  fs::path path = s.paths.MapWindowsPath(typed);
  std::error_code ec;
  fs::path folder = Paths::ResolveExisting(path.parent_path());
  if (!fs::is_directory(folder, ec)) {
    s.ui.messageBox("不能建立" + typed + "文件，请确定输入Cass安装的目录是否正确。", "错误",
                    MsgIcon::Exclamation);
    return;
  }
  try {
    WriteLines(folder / path.filename(), JcodeDefLines());
  } catch (const std::exception &) {
    return;  // a file that cannot be written ends the command
  }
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
    for (const std::string &line : ReadLines(file)) {
      if (TrimBlanks(line).empty()) continue;  // blank lines are passed over
      out.line(CassFormatLine(BlankListPoint(line)));
    }
  } catch (const std::exception &) {
    // An unreadable list gives an empty result, as the person sees it.
  }
  try {
    out.commit();
  } catch (const FileError &e) {
    s.ui.messageBox(std::string("结果文件未能写入：") + e.what(), "错误", MsgIcon::Stop);
    return;
  }
  s.ui.openInEditor(s.paths.resultFile().string());
}

void outfilezb_Click(Session &s) {
  std::string file = ChooseFile(s, "", "坐标文件(*.*)|*.*", false);
  if (file.empty()) return;
  try {
    auto lines = ReadLines(file);
    if (lines.empty()) {
      s.ui.messageBox("文件为空或格式不对！", "错误", MsgIcon::Stop);
      return;
    }
    LineWriter out(s.paths.ProgramFolder() / "zd.scr");
    for (const std::string &line : lines) {
      if (TrimBlanks(line).empty()) continue;  // a blank line would feed "," as a point
      for (auto &l : PointScriptLines(BlankListPoint(line))) out.line(l);
    }
    out.commit();
  } catch (const std::exception &) {
    s.ui.messageBox("未知的错误。", "错误", MsgIcon::Stop);
    return;
  }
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
  } catch (const std::exception &) {
    return;  // a file that cannot be opened ends the command
  }
  if (lines.empty()) {
    s.ui.messageBox("文件为空或格式不对！", "错误", MsgIcon::Stop);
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
      if (!f(4)) return;  // fewer than four fields: the command ends, writing nothing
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
    for (auto &l : ControlPointScriptLines(p, code)) out.line(l);
  }
  try {
    out.commit();
  } catch (const std::exception &) {
    return;
  }
  s.ui.messageBox(
      "已经生成在本程序目录下的[Zd.scr]展点文件！\r请在CASS系统下命令行下用Script命令调用该文件。"
      "\r同时需预先设定绘图比例尺。",
      "CASS功能", MsgIcon::Information);
}

void RegisterConvertCommands(CommandRegistry &registry) {
  using Fn = void (*)(Session &);
  const std::pair<const char *, Fn> commands[] = {
      {"zhuanhuanwyczwj_Click", &zhuanhuanwyczwj_Click},
      {"shujujianhuiyijiantong_Click", &shujujianhuiyijiantong_Click},
      {"zhanhuidandianwei_Click", &zhanhuidandianwei_Click},
      {"updatejm_Click", &updatejm_Click},
      {"dmyd_Click", &dmyd_Click},
      {"zhuobiaozhuanhuan_Click", &zhuobiaozhuanhuan_Click},
      {"outfilezb_Click", &outfilezb_Click},
  };
  for (const auto &[name, fn] : commands)
    RegisterCommand(registry, name, [fn](Session &s, int) { fn(s); });
  RegisterCommand(registry, "djdaoxiao_Click", [](Session &s, int i) { djdaoxiao_Click(s, i); });
}

}  // namespace varnoth::convert
