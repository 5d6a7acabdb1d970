#include "traverse/hello_commands.h"

#include <cmath>
#include <filesystem>

#include "common/command_write.h"
#include "common/fields.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "common/vberror.h"
#include "traverse/hello_files.h"

namespace varnoth::traverse {

namespace fs = std::filesystem;

std::string ChooseFile(TraverseContext &ctx, const std::string &title, const std::string &filter) {
  FileDialogRequest r;
  r.title = title;
  r.filter = filter;
  const std::vector<std::string> chosen = ctx.ui.fileDialog(r);
  return chosen.empty() ? std::string() : chosen.front();
}

namespace {

std::optional<int> Decimals(TraverseContext &ctx, std::string_view key) {
  const auto v = ReadNumberOrNone(ctx.settings.GetCsSet(key));
  if (!v) return std::nullopt;
  return int(std::nearbyint(*v));
}

fs::path ProjectFolder(TraverseContext &ctx) {
  // An empty setting stands for the root of the current drive: the work folder.
  const std::string folder = ctx.settings.GetCsSet("MydxfileSavepath=");
  return folder.empty() ? ctx.paths.workDir() : ctx.paths.MapExistingPath(folder);
}

}  // namespace

void hello_Command8_Click(TraverseContext &ctx, HelloBoxes &boxes) {
  const std::string planePath = TrimBlanks(boxes.planePath);
  const std::string heightPath = TrimBlanks(boxes.heightPath);
  if (planePath.empty()) {
    ctx.ui.messageBox("文件名不能为空！", "提示", MsgIcon::Stop);
    return;
  }
  const auto bad = [&] { ctx.ui.messageBox("错误的文件或文件名！", "提示", MsgIcon::Stop); };
  const fs::path plane = ctx.paths.MapExistingPath(planePath);
  const fs::path heights = ctx.paths.MapExistingPath(heightPath);
  // The table goes beside the plane file: a folder that is not there fails
  // before anything is asked.
  std::error_code ec;
  if (!plane.parent_path().empty() && !fs::is_directory(plane.parent_path(), ec)) return bad();
  HelloTableOptions o;
  o.orientation =
      ctx.ui.messageBox(
          "此选项在导线成果表中会出现已知定向点坐标,"
          "对成果表的输出没有用处。\r如需用此文件展点则建议,"
          "并请在以下的问答中选择 <否> 。\r提示：由于Hello中的处理点号有错误,"
          "定向点点号可能错误，但本导线定向的坐标是对的。\r是否生成定向点的数据！！！(不推荐)",
          "定向点", MsgIcon::Exclamation, MsgButtons::YesNo, MsgDefault::Second) == MsgResult::Yes;
  o.header = ctx.ui.messageBox("是否要坐标表的表头！！", "表头", MsgIcon::Exclamation,
                               MsgButtons::YesNo) == MsgResult::Yes;
  const auto pm = Decimals(ctx, "QW_PM="), gc = Decimals(ctx, "QW_GC=");
  if (!pm || !gc) return bad();
  o.planeDecimals = *pm;
  o.heightDecimals = *gc;
  HelloTable t;
  try {
    if (heightPath.empty()) return bad();
    t = MakeHelloTable(ReadLines(plane), ReadLines(heights), o);
  } catch (const FileError &) {
    return bad();
  } catch (const VbError &e) {  // a coordinate or height that is no finite number
    ctx.ui.messageBox("错误的文件或文件名！\n错误号：" + ErrorNumberText(e.number) + "\n" +
                          FailurePlace(plane.string(), 0) + "\n" +
                          FailurePlace(heights.string(), 0),
                      "提示", MsgIcon::Stop);
    return;
  }
  if (!t.ok()) {
    ctx.ui.messageBox(t.message, t.title, t.critical ? MsgIcon::Stop : MsgIcon::Information);
    return;
  }
  const fs::path table = HelloTablePath(plane.string());
  // The script, the result file and the table: all of them or none.
  try {
    const std::string rows = GbkFileBytes(t.rows);
    if (!WriteAllOrSay(ctx.ui,
                       {{ctx.paths.ProgramFolder() / "ZD.scr", GbkFileBytes(t.script)},
                        {ctx.paths.resultFile(), rows},
                        {table, rows}},
                       {"错误的文件或文件名！", "提示"}))
      return;
  } catch (const ConversionError &) {
    return bad();
  }
  ctx.ui.openInEditor(table.string());
}

void hello_Command7_Click(TraverseContext &ctx, HelloBoxes &boxes) {
  const std::string chosen = ChooseFile(ctx, "", "高差计算结果文件(*.ou)|*.ou");
  if (chosen.empty()) return;
  const auto fail = [&](const char *text) { ctx.ui.messageBox(text, "错误", MsgIcon::Stop); };
  const fs::path file = ctx.paths.MapExistingPath(chosen);
  std::error_code ec;
  if (!fs::is_directory(file.parent_path(), ec))
    return fail("路径没找到！可能是目录名与导线第一个点名不相符！！");
  HelloHeightInput h;
  try {
    h = MakeHelloHeightInput(ReadLines(file), boxes.height1, boxes.height2);
  } catch (const FileError &) {
    return fail("数据结构不对或其它。");
  }
  const std::string out = HelloHeightInputPath(file.string());
  // The records first pass through read.tmp in WinDir, as the outside
  // program's users expect to find it there; it keeps what was read also
  // when the file breaks off.
  const WriteFailureBox notFound{"路径没找到！可能是目录名与导线第一个点名不相符！！"};
  if (!WriteOrSay(ctx.ui, ctx.paths.dataDir() / "read.tmp", h.scratch, notFound)) return;
  if (!h.error.empty() || out.empty()) return fail("数据结构不对或其它。");
  if (!WriteOrSay(ctx.ui, out, h.lines, notFound)) return;
  ctx.ui.messageBox("已经生成文件：" + out, "提醒", MsgIcon::Exclamation);
}

void hello_Command60_Click(TraverseContext &ctx, HelloBoxes &boxes) {
  const std::string chosen = ChooseFile(ctx, "选择文件", "平面结果文件(*.OU)|*.OU");
  if (chosen.empty()) return;
  const auto unknown = [&] { ctx.ui.messageBox("未知的错误！", "错误", MsgIcon::Stop); };
  const fs::path file = ctx.paths.MapExistingPath(chosen);
  std::vector<std::string> plane, known;
  try {
    plane = ReadLines(file);
  } catch (const FileError &) {
    return unknown();
  }
  if (plane.empty()) return unknown();
  if (TrimBlanks(plane[0]) != kHelloTitleLine) {
    ctx.ui.messageBox("不是正确的导线结果文件！请核实。", "错误", MsgIcon::Stop);
    return;
  }
  try {
    known = ReadLines(ctx.paths.MapExistingPath(TrimBlanks(boxes.knownFile)));
  } catch (const FileError &) {
    return unknown();
  }
  const HelloRename r = RenameOrientationPoints(plane, known);
  if (!r.error.empty()) {
    ctx.ui.messageBox(r.error, r.title, MsgIcon::Stop);
    return;
  }
  // The new file replaces the old one by a rename: never deleted first. The
  // result file and the person's file change together or not at all.
  try {
    const std::string bytes = GbkFileBytes(r.lines);
    if (!WriteAllOrSay(ctx.ui, {{ctx.paths.resultFile(), bytes}, {file, bytes}}, {"未知的错误！"}))
      return;
  } catch (const ConversionError &) {
    return unknown();
  }
  for (const std::string &x : r.notFound)
    ctx.ui.messageBox("已知点成果中没有X坐标为" + x + "的点，定向点保留原点号。", "提示",
                      MsgIcon::Information);
  ctx.ui.openInEditor(file.string());
}

void hello_Command19_Click(TraverseContext &ctx) {
  // A project folder that is not there gives an empty list; one that cannot
  // be listed is said, and the list is left as it was.
  const fs::path project = ProjectFolder(ctx);
  std::error_code ec;
  FolderEntries entries;
  if (fs::exists(project, ec) || ec) {
    std::optional<FolderEntries> listed = ListFolderOrSay(ctx.ui, project);
    if (!listed) return;
    entries = std::move(*listed);
  }
  const fs::path watch = ctx.paths.resultFile();
  if (WriteOrSay(ctx.ui, watch, TraverseFolders(entries))) ctx.ui.openInEditor(watch.string());
}

namespace {

// The chosen traverse list, or nullopt when cancelled.
std::optional<std::vector<std::string>> ChooseTraverseList(TraverseContext &ctx,
                                                           std::string *error) {
  const std::string chosen = ChooseFile(ctx, "打开导线目录数列文件", "数据序列文件(*.*)|*.*");
  if (chosen.empty()) return std::nullopt;
  try {
    return ReadLines(ctx.paths.MapExistingPath(chosen));
  } catch (const FileError &e) {
    *error = std::to_string(FileErrorNumber(e));
    return std::vector<std::string>{};
  }
}

}  // namespace

void hello_Command14_Click(TraverseContext &ctx) {
  std::string listError;
  const auto list = ChooseTraverseList(ctx, &listError);
  if (!list) return;
  const auto answer = ctx.ui.inputBox(kPrecisionItemPrompt, "生成的数据项", "1");
  // The place of a figure that is no number goes on a line of its own.
  const auto general = [&](size_t n, const std::string &name, const std::string &number,
                           const std::string &place = {}) {
    ctx.ui.messageBox("处理时发生错误,请检查目录及文件名的正确性,发生在第" + std::to_string(n + 1) +
                          " 行的" + name + "。错误号：" + ErrorNumberText(std::stoi(number)) +
                          (place.empty() ? "" : "\n" + place),
                      "提示", MsgIcon::Stop);
  };
  const auto value = answer ? ReadNumberOrNone(*answer) : std::nullopt;
  if (!value) return general(0, "", "13");
  const int item = int(std::nearbyint(*value));
  if (item < 1 || item > 9) {
    ctx.ui.messageBox("请输入1到9之间的项目类型。", "说明", MsgIcon::Information);
    return;
  }
  ctx.ui.processEvents();
  // The result file is written only when every traverse has been read: a
  // run that stops early leaves the last result as it was.
  const fs::path watch = ctx.paths.resultFile();
  std::vector<std::string> out;
  if (!listError.empty() || list->empty())
    return general(0, "", listError.empty() ? "62" : listError);
  const fs::path project = ProjectFolder(ctx);
  for (size_t n = 0; n < list->size(); ++n) {
    const std::string name = TrimBlanks((*list)[n]);
    const fs::path planePath = TraverseResultPath(project.string(), name, ".ou");
    std::error_code ec;
    if (!fs::is_directory(planePath.parent_path(), ec)) {
      ctx.ui.messageBox(
          "文件路径不正确！！发生在第" + std::to_string(n + 1) + " 行的" + name + "。", "错误",
          MsgIcon::Stop);
      return;
    }
    const fs::path heightPath = TraverseResultPath(project.string(), name, "H.ou");
    TraversePlaneFigures plane;
    TraverseHeightFigures height;
    try {
      if (!ReadTraversePlane(ReadLines(Paths::ResolveExisting(planePath)), &plane))
        return general(n, name, "5");
      height = ReadTraverseHeight(ReadLines(Paths::ResolveExisting(heightPath)));
      // Items 1 to 7 come from the plane file, 8 and 9 from the height file.
      const fs::path &source = item <= 7 ? planePath : heightPath;
      out.push_back(std::to_string(n + 1) + "   " + ReadingFile(source.string(), 0, [&] {
                      return TraversePrecisionItem(item, plane, height);
                    }));
    } catch (const FileError &e) {
      return general(n, name, std::to_string(FileErrorNumber(e)));
    } catch (const VbError &e) {
      return general(n, name, std::to_string(e.number), FailurePlace(e.file, e.line));
    }
  }
  if (WriteOrSay(ctx.ui, watch, out)) ctx.ui.openInEditor(watch.string());
}

void hello_Command15_Click(TraverseContext &ctx) {
  std::string listError;
  const auto list = ChooseTraverseList(ctx, &listError);
  if (!list) return;
  ctx.ui.processEvents();
  const auto general = [&](size_t i, const std::string &name, const std::string &number) {
    ctx.ui.messageBox("处理时发生错误,请检查目录及文件名的正确性,发生在" + std::to_string(i) +
                          " 行的" + name + "。错误号：" + ErrorNumberText(std::stoi(number)),
                      "提示", MsgIcon::Stop);
  };
  if (!listError.empty() || list->empty())
    return general(1, "", listError.empty() ? "62" : listError);
  const fs::path project = ProjectFolder(ctx);
  for (size_t n = 0; n < list->size(); ++n) {
    const std::string name = TrimBlanks((*list)[n]);
    const fs::path print = TraversePrintPath(project.string(), int(n + 1));
    std::vector<std::string> lines;
    // The print file is begun before its sources are read: a traverse that
    // fails leaves its print file with what was copied so far.
    const auto keepCopied = [&] {
      try {
        WriteLines(print, lines);
      } catch (const FileError &) {
      }
    };
    std::error_code ec;
    if (!fs::is_directory(project / name, ec)) {
      if (fs::is_directory(project, ec)) keepCopied();
      ctx.ui.messageBox("文件路径不正确,发生在" + std::to_string(n + 1) + " 行的" + name + "。",
                        "错误", MsgIcon::Stop);
      return;
    }
    try {
      for (const char *suffix : {".ou", "G.ou", "H.ou"}) {
        const auto part =
            ReadLines(Paths::ResolveExisting(TraverseResultPath(project.string(), name, suffix)));
        if (part.empty()) {
          keepCopied();
          return general(n + 1, name, "62");
        }
        lines.insert(lines.end(), part.begin(), part.end());
      }
    } catch (const FileError &e) {
      keepCopied();
      return general(n + 1, name, std::to_string(FileErrorNumber(e)));
    }
    // A print file that cannot be written is named with the reason.
    const WriteFailureBox unwritable{"处理时发生错误,请检查目录及文件名的正确性,发生在" +
                                         std::to_string(n + 1) + " 行的" + name + "。错误号：" +
                                         ErrorNumberText(kErrPathFileAccess),
                                     "提示"};
    if (!WriteOrSay(ctx.ui, print, lines, unwritable)) return;
  }
  ctx.ui.messageBox("处理完成！文件保存在[" + ctx.settings.GetCsSet("MydxfileSavepath=") +
                        "]目录下的以CG开头的文本文件。",
                    "提示", MsgIcon::Exclamation);
}

}  // namespace varnoth::traverse
