#include "traverse/traverse_editor_commands.h"

#include <cmath>

#include "common/command_write.h"
#include "common/fields.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "common/vberror.h"
#include "traverse/adjustment.h"
#include "traverse/pcy_import.h"
#include "traverse/searches.h"
#include "traverse/traverse_file.h"

namespace varnoth::traverse {

namespace {

const char kNoData[] = "无有效数据！";
const char kDataError[] = "数据为空或非法的数字或字符。\r请检查数字是否包括了字符或缺少数据！";
const char kChdFilter[] = "数据文件(*.CHD)|*.CHD";

bool GridsEmpty(TraverseEditor &ed) {
  return ed.observations().lastDataRow() <= 1 || ed.known().lastDataRow() <= 1;
}

// A chosen file name, or empty when the dialog was cancelled or the name is blank.
std::string AskFile(TraverseContext &ctx, TraverseEditor &ed, const std::string &title,
                    const std::string &filter, bool save) {
  FileDialogRequest req;
  req.title = title;
  req.filter = filter;
  req.filterIndex = 1;
  req.fileName = ed.dialogFileName;
  req.save = save;
  req.confirmOverwrite = false;  // a traverse file chosen for saving is replaced without asking
  auto chosen = ctx.ui.fileDialog(req);
  if (chosen.empty()) return {};
  ed.dialogFileName = chosen.front();
  return chosen.front();
}

// Writes the traverse file; reports a grid without data, a cell with a comma
// and a failure to write. `quietEmpty`: the caller reports empty grids.
bool WriteTraverse(TraverseContext &ctx, TraverseEditor &ed, const std::filesystem::path &path) {
  TraverseLines tl = MakeTraverseLines(ed.known(), ed.observations());
  if (tl.empty) {
    ctx.ui.messageBox(kNoData, "错误", MsgIcon::Stop);
    return false;
  }
  if (tl.commaCell) {
    ctx.ui.messageBox(CommaCellMessage(*tl.commaCell), "错误", MsgIcon::Stop);
    return false;
  }
  return WriteOrSay(ctx.ui, path, tl.lines);
}

// Reads the traverse the computations work on. Reports empty grids (a second
// time, after the writer) and returns nullopt when the command is to end.
std::optional<std::vector<std::string>> RefreshAndRead(TraverseContext &ctx, TraverseEditor &ed) {
  bool written = Savebiaoge(ctx, ed);
  if (GridsEmpty(ed)) {
    ctx.ui.messageBox(kNoData, "错误", MsgIcon::Stop);
    return std::nullopt;
  }
  if (!written) return std::nullopt;
  try {
    return ReadOwnLines(TempTraversePath(ctx));
  } catch (const FileError &e) {
    ctx.ui.messageBox(
        "无法读取临时文件：" + TempTraversePath(ctx).string() + "\n" + FileErrorText(e), "错误",
        MsgIcon::Stop);
    return std::nullopt;
  }
}

// The plane data of the searches with the two orientation azimuths; nullopt
// after the data error message (or silently for a missing field). The
// orientation azimuths come from the known rows' texts: coordinates that are
// no numbers or coincide give no azimuth. `deferNumbers`: an angle, distance
// or coordinate that is no number is only marked (`numbersBad`), for a
// search that reports it when its trials start.
struct SearchInput {
  PlaneTraverse t;
  double azAB = 0, azCD = 0;
  bool numbersBad = false;
  std::string refusal;  // what a search says when numbersBad
};
std::optional<SearchInput> LoadSearchInput(TraverseContext &ctx, TraverseEditor &ed,
                                           const std::string &dataError, bool cdRequired,
                                           bool deferNumbers = false) {
  auto lines = RefreshAndRead(ctx, ed);
  if (!lines) return std::nullopt;
  // Each refusal names the first cell that holds no number it can take.
  auto refuse = [&] {
    ctx.ui.messageBox(NamingFirstBadCell(dataError, *lines), "提示", MsgIcon::Stop);
  };
  TraverseRecord rec;
  try {
    rec = ReadTraverseRecord(*lines);
  } catch (const VbError &) {
    if (!cdRequired) return std::nullopt;  // a missing field ends the search quietly
    refuse();
    return std::nullopt;
  }
  SearchInput in;
  auto ab = RoundedAzimuth(rec.start);
  auto cd = RoundedAzimuth(rec.end);
  if (!ab || (cdRequired && !cd)) {
    refuse();
    return std::nullopt;
  }
  in.azAB = *ab;
  in.azCD = cd.value_or(0);
  try {
    in.t = ReadPlaneTraverse(rec);
  } catch (const VbError &) {
    if (!deferNumbers) {
      refuse();
      return std::nullopt;
    }
    in.numbersBad = true;
    in.refusal = NamingFirstBadCell(dataError, *lines);
    in.t.n = rec.n();
  }
  return in;
}

void ClearForTempLoad(TraverseEditor &ed) {
  TextGrid &k = ed.known();
  for (int c = 1; c <= 8; ++c)
    for (int r = 2, last = k.lastDataRow(); r <= last; ++r) k.setText(c, r, "");
  TextGrid &o = ed.observations();
  for (int c = 1; c <= 9; ++c)
    for (int r = 2, last = o.lastDataRow(); r <= last; ++r) o.setText(c, r, "");
}

}  // namespace

MemoryEditor::MemoryEditor() { WriteCaptions(known_, obs_); }

std::filesystem::path TempTraversePath(const TraverseContext &ctx) {
  return ctx.paths.dataDir() / "read.dx";
}

bool Savebiaoge(TraverseContext &ctx, TraverseEditor &ed) {
  return WriteTraverse(ctx, ed, TempTraversePath(ctx));
}

void dxjs_newfiles_Click(TraverseContext &ctx, TraverseEditor &ed) {
  dxjs_chaozhuao_qingkong_Click(ctx, ed);
}

void dxjs_openfiles_Click(TraverseContext &ctx, TraverseEditor &ed) {
  std::string file = AskFile(ctx, ed, "打开", kChdFilter, false);
  if (file.empty()) return;
  // A file that is no traverse file is said with where and why.
  const auto refuse = [&](const std::string &why) {
    ctx.ui.messageBox("该文件不是正确的导线文件！\n" + why, "", MsgIcon::Stop);
  };
  std::optional<std::vector<std::string>> lines;
  try {
    const std::vector<std::string> all = ReadOwnLines(file);
    lines = LinesToMarker(all, true);
    if (!lines) {
      return refuse(all.empty() ? FailurePlace(file, 0) + "\n文件为空"
                                : FailurePlace(file, int(all.size())) +
                                      "\n文件在此行结束，没有结束行“EOF”（文件不完整）");
    }
  } catch (const FileError &e) {
    return refuse(FileErrorPlace(e));
  }
  dxjs_chaozhuao_qingkong_Click(ctx, ed);
  LoadTraverseLines(*lines, ed.known(), ed.observations());
}

void Dxjs_files_saveas_Click(TraverseContext &ctx, TraverseEditor &ed) {
  std::string file = AskFile(ctx, ed, "另存为", kChdFilter, true);
  if (file.empty()) return;
  // A name typed without an extension gets the traverse file's own, so that
  // 打开 finds the file again.
  if (std::filesystem::path(file).extension().empty()) {
    file += ".CHD";
    ed.dialogFileName = file;  // offered again as written
  }
  WriteTraverse(ctx, ed, file);
}

void dxjs_opendxfiles_Click(TraverseContext &ctx, TraverseEditor &ed) {
  std::filesystem::path path = TempTraversePath(ctx);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    ctx.ui.messageBox("无法找到临时文件！", "设定路径", MsgIcon::Stop);
    return;
  }
  std::vector<std::string> lines;
  try {
    lines = ReadOwnLines(path);
  } catch (const FileError &e) {
    ctx.ui.messageBox("无法读取临时文件：" + path.string() + "\n" + FileErrorText(e), "设定路径",
                      MsgIcon::Stop);
    return;
  }
  if (auto upTo = LinesToMarker(lines, false)) lines = *upTo;
  // Rows of an earlier traverse must not stay below the loaded one.
  ClearForTempLoad(ed);
  LoadTraverseLines(lines, ed.known(), ed.observations());
}

void Dxjs_files_savetempfile_Click(TraverseContext &ctx, TraverseEditor &ed) {
  Savebiaoge(ctx, ed);
}

bool dxjs_chaozhuao_qingkong_Click(TraverseContext &ctx, TraverseEditor &ed) {
  if (!TrimBlanks(ed.stationCountText()).empty()) {
    if (ctx.ui.messageBox("是否清除数据？", "", MsgIcon::Exclamation, MsgButtons::YesNo) !=
        MsgResult::Yes)
      return false;
  }
  ClearTraverseGrids(ed.known(), ed.observations());
  ed.setStationCountText("");
  return true;
}

void dxjs_openkzjlfile_Click(TraverseContext &ctx, TraverseEditor &ed) {
  std::string file = AskFile(ctx, ed, "选择文件", "数据文件(*.Txt)|*.Txt", false);
  if (file.empty()) return;
  std::vector<std::string> lines;
  std::string why;  // a file that cannot be read: where and why
  try {
    lines = ReadLines(file);
  } catch (const FileError &e) {
    why = "\n" + FileErrorPlace(e);
  }
  if (!why.empty() || !IsPcyDataFile(lines)) {
    ctx.ui.messageBox("该文件不是正确的南方平差易文件!,请检查。" + why, "错误", MsgIcon::Stop);
    return;
  }
  ed.setStationCountText("");
  // A field that is no number names the file it came from.
  PcyImportResult r =
      ReadingFile(file, 0, [&] { return ImportPcyDataFile(lines, ed.known(), ed.observations()); });
  if (r.stationCount > 0) ed.setStationCountText(std::to_string(r.stationCount));
  if (r.stationCount == 0)
    ctx.ui.messageBox("观测数据中找不到从已知点出发的导线！", "打开控制精灵文件",
                      MsgIcon::Exclamation);
  else if (!r.complete)
    ctx.ui.messageBox("观测数据中的导线未能到达已知点，导入的数据不完整！", "打开控制精灵文件",
                      MsgIcon::Exclamation);
}

void Command4_Click(TraverseContext &ctx, TraverseEditor &ed) {
  bool written = Savebiaoge(ctx, ed);
  if (GridsEmpty(ed)) {
    ctx.ui.messageBox(kNoData, "错误", MsgIcon::Stop);
    return;
  }
  if (!written) return;
  DXPC(ctx, ed, TempTraversePath(ctx));
}

void DXPC(TraverseContext &ctx, TraverseEditor &ed, const std::filesystem::path &filename_pub) {
  auto setting = [&](std::string_view key) { return ctx.settings.GetCsSet(key); };
  std::vector<std::string> lines;
  try {
    lines = ReadOwnLines(filename_pub);
  } catch (const FileError &e) {
    ctx.ui.messageBox("无法读取导线文件：" + filename_pub.string() + "\n" + FileErrorText(e),
                      "错误", MsgIcon::Stop);
    return;
  }
  AdjustmentResult r;
  try {
    r = ComputeAdjustment(lines, ed.gradeText(), ed.contourText(), setting);
  } catch (const AdjustmentStop &stop) {
    ctx.ui.messageBox(stop.text, stop.title, MsgIcon::Stop);
    return;
  }
  std::vector<std::string> report = ReportLines(r, setting);
  std::filesystem::path work = ctx.paths.workDir();  // created on first use
  std::filesystem::path folder = ctx.paths.MapExistingPath(setting("MydxfileSavepath="));
  if (folder.empty()) folder = work;
  const std::string &name = r.rec.stations[1].name;
  std::string safe = SafeFileName(name);
  std::filesystem::path path = folder / (safe + ".CG");
  if (!WriteOrSay(ctx.ui, path, report,
                  {"无法写入平差报告文件：" + path.string() + "\r请检查项目工作目录的设置！"}))
    return;
  if (safe != name)
    ctx.ui.messageBox(
        "测站名[" + name + "]含有不能用于文件名的字符，平差报告已写入：" + path.string(),
        "平差计算", MsgIcon::Information);
  ctx.ui.openInEditor(path.string());
}

void dxjs_fenxi_jdgs_Click(TraverseContext &ctx, TraverseEditor &ed) {
  auto in = LoadSearchInput(ctx, ed, kDataError, false, true);
  if (!in) return;
  auto answer = ctx.ui.inputBox("请输入要更改的秒数值(可正负号)！！ ", "更改的秒值", "10");
  std::string entry = answer.value_or("");
  double lead = 0;
  try {
    lead = LeadingNumber(entry);
  } catch (const VbError &) {
    lead = 1e300;
  }
  if (!(lead > -200 && lead < 200)) {
    ctx.ui.messageBox("更改的秒数值太大，不建议使用！！", "说明", MsgIcon::Information);
    return;
  }
  if (TrimBlanks(entry).empty()) return;
  auto v = TryReadNumber(entry);
  if (!v) {
    ctx.ui.messageBox(kDataError, "提示", MsgIcon::Stop);
    return;
  }
  if (in->t.n <= 1) return;
  if (in->numbersBad) {  // the trials read the angles, distances and coordinates
    ctx.ui.messageBox(in->refusal, "提示", MsgIcon::Stop);
    return;
  }
  double delta = RoundTo(*v / 3600, 5);
  AngleSearchResult r = AngleSearch(in->t, in->azAB, in->azCD, delta);
  ctx.ui.messageBox(AngleSearchMessage(r, *v), "分析报告", MsgIcon::Information);
}

void dxjs_fenxi_jlgs_Click(TraverseContext &ctx, TraverseEditor &ed) {
  const std::string dataError = "非法的数字或字符，请检查数字是否包括了字符或缺少数据！";
  auto in = LoadSearchInput(ctx, ed, dataError, false);
  if (!in) return;
  auto answer = ctx.ui.inputBox("请输入距离改正值上限(区分正负)！！ ", "距离改正", "20");
  if (!answer || answer->empty()) return;
  double limit = 0;
  try {
    limit = LeadingNumber(*answer);
  } catch (const VbError &) {
    return;
  }
  // A limit of 100 m or more ends the command; a negative limit of any size is
  // scanned, and Esc stops a scan that takes too long.
  if (limit >= 100) return;
  if (ctx.showBusy) ctx.showBusy(true);
  ctx.ui.processEvents();
  DistanceSearchResult r =
      DistanceSearch(in->t, in->azAB, in->azCD, limit, [&] { return ctx.ui.keyIsDown(); });
  if (ctx.showBusy) ctx.showBusy(false);
  if (r.aborted) {
    ctx.ui.messageBox("距离估算已按Esc键中止。", "距离改正", MsgIcon::Information);
    return;
  }
  SearchMessage m = DistanceSearchMessage(r, limit);
  ctx.ui.messageBox(m.text, m.title, m.warning ? MsgIcon::Exclamation : MsgIcon::Information);
}

void dxjs_fenxi_zhengfanjishuang_Click(TraverseContext &ctx, TraverseEditor &ed) {
  auto in = LoadSearchInput(ctx, ed, kDataError, true);
  if (!in) return;
  ForwardBackwardResult r = ForwardBackward(in->t, in->azAB, in->azCD);
  std::filesystem::path watch = ctx.paths.resultFile();
  if (!WriteOrSay(ctx.ui, watch, r.watchLines, {std::string(kDataError), "提示"})) return;
  ctx.ui.messageBox(ForwardBackwardMessage(r, watch.string()), "正反路线计算各点坐标位移",
                    MsgIcon::Exclamation);
}

void AddConstantCommand(TraverseContext &ctx, TextGrid &grid, GridBlock block) {
  auto answer = ctx.ui.inputBox("请输入常数(米)", "加一常数", "0.01");
  if (!answer || TrimBlanks(*answer).empty()) return;
  if (!AddConstant(grid, block, *answer))
    ctx.ui.messageBox("输入的常数不是数字！", "加一常数", MsgIcon::Exclamation);
}

}  // namespace varnoth::traverse
