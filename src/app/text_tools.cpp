#include "app/text_tools.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "cad/automation/session.h"
#include "common/chosen_path.h"
#include "common/command_write.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/textfile.h"
#include "common/ui.h"

namespace varnoth {

namespace fs = std::filesystem;

// --- GBK helpers -------------------------------------------------------------

namespace {

std::string_view TrimRightBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string FillToWidth(std::string key) {
  std::size_t len = GbkLength(key);
  if (len < static_cast<std::size_t>(kDuplicateKeyWidth)) key.append(kDuplicateKeyWidth - len, ' ');
  return key;
}

}  // namespace

// --- Duplicate finder --------------------------------------------------------

std::string DuplicateKey(std::string_view line, DuplicateKeyMode mode) {
  if (mode == DuplicateKeyMode::WholeLine) {
    // Whole lines are compared; trailing blanks carry no data.
    return std::string(TrimRightBlanks(line));
  }
  // First blank-separated field of the trimmed line. A blank never occurs as
  // the second byte of a GBK character, so splitting the bytes is safe.
  return GbkLeft(GetBlankField(line, 1), kDuplicateKeyWidth);
}

DuplicateReport FindDuplicates(const std::vector<std::string> &lines, DuplicateKeyMode mode) {
  // The lines of each key, in line order, and the keys in the order of their
  // first line.
  std::unordered_map<std::string, std::vector<std::size_t>> where;
  std::vector<const std::string *> order;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto [it, added] = where.try_emplace(DuplicateKey(lines[i], mode));
    if (added) order.push_back(&it->first);
    it->second.push_back(i);
  }

  const std::string suffix = Utf8ToGbk("数据重复");
  const std::string before = Utf8ToGbk(" 第"), between = Utf8ToGbk("、"), after = Utf8ToGbk("行");
  DuplicateReport report;
  for (const std::string *key : order) {
    const auto &at = where.at(*key);
    if (at.size() < 2) continue;
    std::string line = FillToWidth(*key) + suffix + before;
    for (std::size_t k = 0; k < at.size(); ++k) {
      if (k > 0) line += between;
      line += std::to_string(at[k] + 1);
    }
    report.lines.push_back(line + after);
    report.count += static_cast<std::int64_t>(at.size()) * (at.size() - 1) / 2;
  }
  return report;
}

// --- Line numbering ----------------------------------------------------------

std::vector<std::string> NumberLines(const std::vector<std::string> &lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out.push_back(PadRightW(PlainNumber(static_cast<double>(i + 1)), 5) + "   " + lines[i]);
  }
  return out;
}

// --- Folder file list --------------------------------------------------------

namespace {}  // namespace

bool EndingMatches(std::string_view path, std::string_view ending) {
  const std::string e = TrimBlanks(ending);
  if (e == "*.*" || e.empty()) return true;
  if (path.size() < e.size()) return false;
  return UpperAscii(path.substr(path.size() - e.size())) == UpperAscii(e);
}

std::string FolderPrefix(const std::string &folder) {
  if (!folder.empty() && folder.back() == '/') return folder;
  return folder + "/";
}

std::vector<std::string> ListFolderFiles(const std::string &folder, const FolderEntries &entries,
                                         std::string_view ending,
                                         std::vector<LeftOutFile> *leftOut) {
  const std::string prefix = FolderPrefix(folder);
  std::vector<LeftOutFile> left;
  std::vector<std::string> out;
  for (const auto &name : PlainFileNames(entries, leftOut ? &left : nullptr)) {
    std::string full = prefix + name;
    if (EndingMatches(full, ending)) out.push_back(std::move(full));
  }
  for (LeftOutFile &f : left)
    if (EndingMatches(prefix + f.name, ending)) leftOut->push_back({prefix + f.name, f.why});
  return out;
}

// --- Merge -------------------------------------------------------------------

std::vector<std::string> ReadByteLines(const fs::path &path) {
  return SplitLines(ReadTextBytes(path));
}

void WriteByteLines(const fs::path &path, const std::vector<std::string> &lines) {
  WriteBytes(path, JoinLines(lines));
}

MergeResult MergeFiles(const std::vector<fs::path> &files, bool stopAtFailure) {
  MergeResult result;
  for (const auto &file : files) {
    std::vector<std::string> lines;
    try {
      lines = ReadByteLines(file);
    } catch (const std::exception &) {
      result.unread.push_back(file);
      if (stopAtFailure) break;
      continue;
    }
    result.lines.insert(result.lines.end(), std::make_move_iterator(lines.begin()),
                        std::make_move_iterator(lines.end()));
  }
  return result;
}

// --- The menu commands ---------------------------------------------------------

namespace {

// The one chosen file of a dialog, or "" on Cancel or a blank name.
std::string ChosenFile(const std::vector<std::string> &chosen) {
  return chosen.empty() ? std::string() : chosen.front();
}

// The one file picked in an open dialog titled "选择文件", or "" on Cancel.
std::string ChooseFile(Session &session, std::string filter) {
  FileDialogRequest request;
  request.title = "选择文件";
  request.filter = std::move(filter);
  return ChosenFile(session.ui.fileDialog(request));
}

void ShowWriteFailure(Session &session, const fs::path &path) {
  session.ui.messageBox("无法写入文件：" + path.string(), "错误", MsgIcon::Stop);
}

// The lines as they are (their own bytes), or a box saying why not.
bool WriteResult(Session &session, const fs::path &path, const std::vector<std::string> &lines) {
  return WriteOrSay(session.ui, path, JoinLines(lines));
}

}  // namespace

void opentextfile_Click(Session &session) {
  FileDialogRequest request;
  request.filter = "text files(*.txt)|*.txt";
  request.filterIndex = 1;
  request.clearFileName = true;
  std::string file = ChosenFile(session.ui.fileDialog(request));
  if (!file.empty()) session.ui.openInEditor(file, ShownFile::Read);
}

void newfiles_Click(Session &session) {
  fs::path folder;
  try {
    folder = session.paths.workDir();
  } catch (const std::exception &) {
    ShowWriteFailure(session, session.paths.MapWindowsPath("d:\\"));
    return;
  }
  fs::path file = folder / "新建文本文件.txt";
  for (int n = 2; fs::exists(file); ++n) {
    file = folder / ("新建文本文件(" + std::to_string(n) + ").txt");
  }
  if (WriteResult(session, file, {})) session.ui.openInEditor(file.string());
}

void checkshu_Click(Session &session) {
  std::string file = ChooseFile(session, "数据文件(*.Txt)|*.Txt");
  if (file.empty()) return;

  std::vector<std::string> lines;
  try {
    lines = ReadByteLines(file);
  } catch (const FileError &e) {
    session.ui.messageBox("文件无法读取：" + FileErrorText(e), "查找结果", MsgIcon::Stop);
    return;
  }

  MsgResult mode =
      session.ui.messageBox("按整行比较请选择'是'\r\n按第一列比较请选择'否'！", "选项",
                            MsgIcon::Exclamation, MsgButtons::YesNoCancel, MsgDefault::Second);
  if (mode == MsgResult::Cancel) return;
  DuplicateReport report = FindDuplicates(
      lines, mode == MsgResult::Yes ? DuplicateKeyMode::WholeLine : DuplicateKeyMode::FirstColumn);

  const fs::path out = session.paths.resultFile();
  if (!WriteResult(session, out, report.lines)) return;
  if (report.count == 0) {
    session.ui.messageBox("没发现重复数据！", "查找结果", MsgIcon::Exclamation);
    return;
  }
  session.ui.messageBox("共发现 " + PlainNumber(static_cast<double>(report.count)) + "个重复数据！",
                        "查找结果", MsgIcon::Exclamation);
  MsgResult view = session.ui.messageBox("已经生成数据文件" + out.string() + "\r需要查看吗？",
                                         "重要提示", MsgIcon::Information, MsgButtons::OkCancel);
  if (view == MsgResult::Ok) session.ui.openInEditor(out.string());
}

void setnumber_Click(Session &session) {
  std::string file = ChooseFile(session, "所有文件(*.*)|*.*");
  if (file.empty()) return;

  std::vector<std::string> lines;
  try {
    lines = ReadByteLines(file);
  } catch (const FileError &e) {
    session.ui.messageBox("文件无法读取：" + FileErrorText(e), "错误", MsgIcon::Stop);
    return;
  }
  const fs::path out = session.paths.resultFile();
  if (!WriteResult(session, out, NumberLines(lines))) return;
  if (!lines.empty()) session.ui.openInEditor(out.string());
}

void shengchengfilespath_Click(Session &session) {
  std::string folder = getpath(session, "请选择目录");
  std::string ending =
      session.ui
          .inputBox(
              "请输入要输出的文件扩展名(如:Dwg,则输出以Dwg为扩展名的文件。)以作过滤,"
              "输出全部请输入*.*！",
              "文件扩展名", "*.*")
          .value_or("");
  if (folder.empty()) return;
  const std::optional<FolderEntries> entries = ListFolderOrSay(session.ui, folder);
  if (!entries) return;

  std::vector<LeftOutFile> noFiles;
  std::vector<std::string> names = ListFolderFiles(folder, *entries, ending, &noFiles);
  // A name the list cannot hold as one line of GBK is left out and named,
  // so that every line of the list is a file of the folder; so is a name
  // the listing gave that is no file.
  std::vector<std::string> listed;
  std::string left;
  for (std::string &name : names) {
    const std::string why = WhyNotAGbkLine(name);
    if (why.empty())
      listed.push_back(std::move(name));
    else
      left.append("\r").append(ShownOnOneLine(name)).append("（").append(why).append("）");
  }
  for (const LeftOutFile &f : noFiles)
    left.append("\r").append(ShownOnOneLine(f.name)).append("（").append(f.why).append("）");
  const fs::path out = session.paths.resultFile();
  if (!WriteOrSay(session.ui, out, listed)) return;
  if (!left.empty())
    session.ui.messageBox("以下文件未能列入文件列表：" + left, "生成文件路径列表",
                          MsgIcon::Exclamation);
  session.ui.openInEditor(out.string());
}

void addfilepl_Click(Session &session) {
  FileDialogRequest request;
  request.title = "选择坐标文件";
  request.filter = "坐标文件(*.xyh)|*.xyh|文本文件(*.TXT)|*.txt";
  request.multiSelect = true;
  request.clearFileName = true;
  std::vector<std::string> chosen = session.ui.fileDialog(request);
  if (chosen.empty()) return;

  std::vector<fs::path> files(chosen.begin(), chosen.end());
  MergeResult merged = MergeFiles(files);
  const fs::path out = session.paths.resultFile();
  if (!WriteResult(session, out, merged.lines)) return;
  if (!merged.unread.empty()) {
    std::string text = "以下文件未能读取，未合并：";
    for (const auto &f : merged.unread) text.append("\r").append(f.string());
    session.ui.messageBox(text, "文件合并", MsgIcon::Exclamation);
  }
  session.ui.openInEditor(out.string());
}

void RegisterTextTools(CommandRegistry &registry) {
  registry.add("opentextfile_Click", [](Session &s, int) { opentextfile_Click(s); });
  registry.add("newfiles_Click", [](Session &s, int) { newfiles_Click(s); });
  registry.add("checkshu_Click", [](Session &s, int) { checkshu_Click(s); });
  registry.add("setnumber_Click", [](Session &s, int) { setnumber_Click(s); });
  registry.add("shengchengfilespath_Click", [](Session &s, int) { shengchengfilespath_Click(s); });
  registry.add("addfilepl_Click", [](Session &s, int) { addfilepl_Click(s); });
}

}  // namespace varnoth
