#include "traverse/data_file_commands.h"

#include <filesystem>

#include "common/chosen_path.h"
#include "common/command_write.h"
#include "common/fields.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "common/vberror.h"
#include "traverse/hello_commands.h"
#include "traverse/traverse_data_files.h"

namespace varnoth::traverse {

namespace fs = std::filesystem;

namespace {

// The title of a message box that names none: the program's.
constexpr const char *kProgramTitle = "Varnoth";

// A file that cannot be read: the name as chosen, then the number with its
// meaning, the file (and the line that does not decode) and why.
void CannotOpen(TraverseContext &ctx, const std::string &name, const FileError &e) {
  ctx.ui.messageBox("不能打开文件：" + name + "\n" + FileErrorText(e), "错误", MsgIcon::Stop);
}

// A file that breaks its layout: the file and the line, and that nothing changed.
void BadLayout(TraverseContext &ctx, const std::string &name, int line, const std::string &what,
               const std::string &title) {
  ctx.ui.messageBox(name + " 第" + std::to_string(line) + "行格式不对：" + what, title,
                    MsgIcon::Stop);
}

// Reads a chosen file; nullopt (after the message) when it cannot be read.
std::optional<std::vector<std::string>> ReadChosen(TraverseContext &ctx,
                                                   const std::string &chosen) {
  try {
    return ReadLines(ctx.paths.MapExistingPath(chosen));
  } catch (const FileError &e) {
    CannotOpen(ctx, chosen, e);
    return std::nullopt;
  }
}

// Whether any line holds more than blanks, tabs and NUL bytes.
bool HasData(const std::vector<std::string> &lines) {
  for (const std::string &l : lines)
    if (l.find_first_not_of(std::string(" \t\0", 3)) != std::string::npos) return true;
  return false;
}

}  // namespace

void huoquyichengguo_Click(TraverseContext &ctx) {
  const std::string knownSetting = ctx.settings.GetCsSet("已知点成果=");
  const fs::path knownPath = ctx.paths.MapExistingPath(knownSetting);
  std::error_code ec;
  if (knownSetting.empty() || !fs::is_regular_file(knownPath, ec)) {
    ctx.ui.messageBox("不能找到已知点坐标文件，请在参数设定中更改！", "错误", MsgIcon::Stop);
    return;
  }
  const std::string chosen = ChooseFile(ctx, "选择文件", "所有文件(*.*)|*.*");
  if (chosen.empty()) return;
  const fs::path data = ctx.paths.MapExistingPath(chosen);
  // A run-time error names its number, the file and the line.
  const auto number = [&](const KnownPointUpdate &r) {
    ctx.ui.messageBox(ErrorNumberText(r.error) + "\n" + FailurePlace(data.string(), r.line),
                      kProgramTitle);
  };
  const auto failed = [&](const FileError &e) {
    ctx.ui.messageBox(FileErrorText(e), kProgramTitle);
  };
  KnownPointUpdate r;
  try {
    r = UpdateKnownStations(ReadLines(data), ReadLines(knownPath));
  } catch (const FileError &e) {
    return failed(e);
  }
  for (const std::string &name : r.notFound)
    ctx.ui.messageBox("不能找到已知点：" + name, "提示", MsgIcon::Exclamation);
  if (r.error) return number(r);
  try {
    // The new copy is also left in the result file, as the office finds it
    // there; the data file is replaced by a rename, never rewritten in place.
    WriteLines(ctx.paths.resultFile(), r.lines);
    WriteLines(data, r.lines);
  } catch (const FileError &e) {
    return failed(e);
  }
  ctx.ui.messageBox("处理完成！更改后的文件为原来的文件名。", "提示", MsgIcon::Exclamation);
}

void printoutgxb_Click(TraverseContext &ctx) {
  const std::string approxName = ChooseFile(ctx, "选择概算值文件", "文本文件(*.txt)|*.txt");
  if (approxName.empty()) return;
  const std::string dataName = ChooseFile(ctx, "选择导线文件", "文本文件(*.txt)|*.txt");
  if (dataName.empty()) return;
  const auto approx = ReadChosen(ctx, approxName);
  if (!approx) return;
  const auto data = ReadChosen(ctx, dataName);
  if (!data) return;
  const char *title = "概算表转换";
  // The data file's lines and the approximate values taken over are copied
  // on as text, whatever words they hold.
  const ApproxConversion r = ConvertApproxValues(*data, *approx);
  if (r.dataLine)
    return BadLayout(ctx, dataName, r.dataLine.number, "观测数据不足14项，导线文件未改动。", title);
  if (r.approxLine)
    return BadLayout(ctx, approxName, r.approxLine.number, "概算值数据不足9项，导线文件未改动。",
                     title);
  const fs::path dataPath = ctx.paths.MapExistingPath(dataName);
  try {
    WriteLines(ctx.paths.MapWindowsPath("d:\\bak1.txt"), r.lines);
    WriteLines(dataPath, r.lines);
  } catch (const FileError &e) {
    ctx.ui.messageBox(e.what(), title, MsgIcon::Stop);
    return;
  }
  ctx.ui.openInEditor(dataPath.string());
}

void DXcheckprintout_checkyzdzb_Click(TraverseContext &ctx) {
  ctx.ui.messageBox("已知点查错:\r1.已知点格式 点号,X坐标,Y坐标,高程", "查错",
                    MsgIcon::Exclamation);
  const std::string knownName = ChooseFile(ctx, "已知点文件", "数据文件(*.txt)|*.txt");
  if (knownName.empty()) return;
  const std::string listName = ChooseFile(ctx, "导线输出的已知点文件", "数据文件(*.Txt)|*.Txt");
  if (listName.empty()) return;
  const auto known = ReadChosen(ctx, knownName);
  if (!known) return;
  const auto list = ReadChosen(ctx, listName);
  if (!list) return;
  // Line by line: a line whose X, Y or H is no finite number is named in
  // the report, and the others are compared.
  const fs::path watch = ctx.paths.resultFile();
  if (!WriteOrSay(ctx.ui, watch, CompareKnownPoints(*known, *list).report, {"", "查错"})) return;
  ctx.ui.openInEditor(watch.string());
}

void hubinggcsj_Click(TraverseContext &ctx) {
  const std::string listName = ChooseFile(ctx, "观测数据合并", "数据文件(*.txt)");
  if (listName.empty()) return;
  const std::string folder = ctx.ui.pickFolder("请选择要操作的目录");
  const fs::path texts = folder.empty() ? fs::path() : ctx.paths.MapExistingPath(folder);
  if (!folder.empty() && !FolderOrSay(ctx.ui, texts)) return;
  const auto list = ReadChosen(ctx, listName);
  if (!list) return;
  std::vector<std::string> merged;
  for (std::size_t n = 0; n < list->size(); ++n) {
    // Each list line as read names the traverse; without a folder the texts
    // are looked for at the root of the current drive.
    const std::string file = (*list)[n] + "gc.txt";
    const fs::path path = folder.empty() ? ctx.paths.MapExistingPath("\\" + file)
                                         : Paths::ResolveExisting(texts / file);
    std::vector<std::string> text;
    try {
      text = ReadLines(path);
    } catch (const FileError &) {
      return BadLayout(ctx, listName, int(n + 1), "不能读取观测数据文件" + path.string() + "。",
                       "观测数据合并");
    }
    if (text.empty())
      return BadLayout(ctx, listName, int(n + 1), "观测数据文件" + path.string() + "为空。",
                       "观测数据合并");
    merged.insert(merged.end(), text.begin(), text.end());
  }
  const fs::path watch = ctx.paths.resultFile();
  if (!WriteOrSay(ctx.ui, watch, merged, {"", "观测数据合并"})) return;
  ctx.ui.messageBox("总测站" + std::to_string(CountStations(merged)) + "个", kProgramTitle);
  ctx.ui.openInEditor(watch.string());
}

void huoqucezhanshu_Click(TraverseContext &ctx) {
  const std::string chosen = ChooseFile(ctx, "观测数据合并", "数据文件(*.txt)");
  if (chosen.empty()) return;
  const fs::path path = ctx.paths.MapExistingPath(chosen);
  // A file that is missing, cannot be read or decoded is said, with why.
  const auto lines = ReadChosen(ctx, chosen);
  if (!lines) return;
  ctx.ui.messageBox("总测站" + std::to_string(CountStations(*lines)) + "个", kProgramTitle);
  ctx.ui.openInEditor(path.string(), ShownFile::Read);
}

void findchongfucezhan_Click(TraverseContext &ctx) {
  const std::string chosen = ChooseFile(ctx, "观测数据", "数据文件(*.txt)");
  if (chosen.empty()) return;
  const fs::path watch = ctx.paths.resultFile();
  std::vector<std::string> lines;
  try {
    lines = ReadLines(ctx.paths.MapExistingPath(chosen));
  } catch (const FileError &e) {
    ctx.ui.messageBox(FileErrorText(e), kProgramTitle);
    return;
  }
  if (!WriteOrSay(ctx.ui, watch, DuplicateStations(lines), {"", kProgramTitle, MsgIcon::None}))
    return;
  ctx.ui.openInEditor(watch.string());
}

void dxchecksjfile_Click(TraverseContext &ctx) {
  const std::string chosen = ChooseFile(ctx, "选择文件", "所有文件(*.SJ)|*.SJ");
  if (chosen.empty()) return;
  const auto lines = ReadChosen(ctx, chosen);
  if (!lines) return;
  if (!HasData(*lines)) {
    ctx.ui.messageBox("文件数据为空：" + chosen, "检查SJ文件", MsgIcon::Stop);
    return;
  }
  SjCheck r = CheckSjFile(*lines);
  if (r.report.empty() && !r.stoppedAt) {
    // Every station block found gives report lines: this file holds none.
    ctx.ui.messageBox("文件中没有测站数据（ML 或 < 1 >）：" + chosen, "检查SJ文件", MsgIcon::Stop);
    return;
  }
  std::string stopped;
  if (r.stoppedAt) {
    // A check that stops early says so, in the report and on the screen.
    stopped =
        "检查在第" + std::to_string(r.stoppedAt) + "行中止：" + r.reason + "，其后的数据未检查。";
    r.report.push_back(stopped);
  }
  const fs::path watch = ctx.paths.MapWindowsPath("d:\\watch.txt");
  if (!WriteOrSay(ctx.ui, watch, r.report, {"", "检查SJ文件"})) return;
  if (!stopped.empty())
    ctx.ui.messageBox(stopped + "\n" + FailurePlace(chosen, r.stoppedAt), "检查SJ文件",
                      MsgIcon::Exclamation);
  ctx.ui.openInEditor(watch.string());
}

void outfilew_Click(TraverseContext &ctx, int index) {
  std::error_code ec;
  if (index == 0) {
    const fs::path watch = ctx.paths.resultFile();
    if (fs::exists(watch, ec)) ctx.ui.openInEditor(watch.string());
  } else if (index == 1) {
    const std::string known = TrimBlanks(ctx.settings.GetCsSet("已知点成果="));
    const fs::path path = ctx.paths.MapExistingPath(known);
    if (!known.empty() && fs::exists(path, ec)) {
      ctx.ui.openInEditor(path.string(), ShownFile::Read);
    } else {
      ctx.ui.messageBox(
          "不能找到文件！,请核准是否存在该文件并\r确认是否设定已知点文件的名称和目录。", "错误",
          MsgIcon::Stop);
    }
  }
  // 2 is the separator; 3 (导线成果文件) names the second entry of the 文件
  // menu's list of files, which has none.
}

}  // namespace varnoth::traverse
