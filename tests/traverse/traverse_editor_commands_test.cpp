/*
 * Drives the traverse editor commands end to end through a TraverseEnv, whose fake UI serves
 * queued answers (input, message-box and file-dialog answers) and records every message, prompt,
 * dialog request and opened file, and through a MemoryEditor holding the known-data and
 * observation grids. Each test queues its answers before calling a command, because the command
 * takes them in order as it asks. It then checks the recorded UI traffic and the files left under
 * env.root. Covered here are the adjustment report and its golden copy, how refusals name a bad
 * cell, clearing, the temporary file, save-as and open, adding a constant to a block and deleting
 * one.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/textfile.h"
#include "common/vberror.h"
#include "traverse/traverse_editor_commands.h"
#include "traverse_test_util.h"

namespace varnoth::traverse {
namespace {

using test::LoadFixture;
using test::TraverseEnv;

// Shared refusal text: the adjustment, forward-backward and angle-search commands give exactly
// this, then append "\r首个有误的单元格：…。" when they can name the cell.
const char kDataError[] = "数据为空或非法的数字或字符。\r请检查数字是否包括了字符或缺少数据！";

// The sound traverse with a grade and a contour interval chosen.
void LoadReadyToAdjust(MemoryEditor &ed) {
  // The fixture grids plus the grade and contour interval the adjustment tests fill before
  // Command4_Click; GbkStationNameKeepsItsName sets the same two values by hand after opening its
  // own file.
  LoadFixture(ed, "ok.CHD");
  ed.grade = "一级图根";
  ed.contour = "0.5";
}

TEST(AdjustmentCommand, WritesTheReportAsTheGoldenFile) {
  TraverseEnv env;
  MemoryEditor ed;
  LoadReadyToAdjust(ed);
  Command4_Click(env.ctx, ed);
  ASSERT_TRUE(env.ui.messages.empty()) << env.ui.messages[0].text;
  // The report takes its name from the station in column 1, row 3 of the observations, as the GBK
  // and "../../x" tests below show.
  auto report = env.root / "work" / "P1.CG";
  ASSERT_EQ(env.ui.opened, std::vector<std::string>{report.string()});
  std::string bytes = ReadBytes(report);
  auto golden = varnoth::test::fixture("traverse/ok.CG");
  // With VARNOTH_UPDATE_GOLDEN set the golden file is rewritten from this run, so the comparison
  // after it passes trivially; unset, the report must match byte for byte.
  if (std::getenv("VARNOTH_UPDATE_GOLDEN")) WriteBytes(golden, bytes);
  EXPECT_EQ(bytes, ReadBytes(golden));
  // The temporary file holds the grids as written.
  EXPECT_EQ(ReadLines(env.paths.dataDir() / "read.dx"),
            ReadLines(varnoth::test::fixture("traverse/ok.CHD")));
}

// A station named in GBK whose bytes are also valid UTF-8 (站 D5 BE) keeps
// its name from the opened file through the temporary file to the report,
// the forward-backward result and the report's file name.
TEST(AdjustmentCommand, GbkStationNameKeepsItsName) {
  TraverseEnv env;
  std::string chd = ReadBytes(varnoth::test::fixture("traverse/ok.CHD"));
  const std::string station =
      "\xD5\xBE"
      "3";  // 站3
  // find lands on the CR of "\r\nP1,", so +2 skips CR LF and the two bytes "P1" are replaced by
  // the raw GBK bytes D5 BE 33.
  chd.replace(chd.find("\r\nP1,") + 2, 2, station);
  const auto file = env.root / "t.CHD";
  WriteBytes(file, chd);
  MemoryEditor ed;
  env.ui.fileAnswers = {{file.string()}};
  dxjs_openfiles_Click(env.ctx, ed);
  // D5 BE is also a valid UTF-8 sequence, yet the cell reads 站3, so the opened bytes were taken as
  // GBK.
  EXPECT_EQ(ed.observations().text(1, 3), "站3");
  ed.grade = "一级图根";
  ed.contour = "0.5";
  Command4_Click(env.ctx, ed);
  ASSERT_TRUE(env.ui.messages.empty()) << env.ui.messages[0].text;
  const auto report = env.root / "work" / "站3.CG";
  ASSERT_EQ(env.ui.opened, std::vector<std::string>{report.string()});
  EXPECT_NE(ReadBytes(report).find(station), std::string::npos);
  // The temporary file reproduces the opened bytes exactly, so the name is written back in GBK.
  EXPECT_EQ(ReadBytes(env.paths.dataDir() / "read.dx"), chd);
  dxjs_fenxi_zhengfanjishuang_Click(env.ctx, ed);
  ASSERT_EQ(env.ui.messages.size(), 1u);
  EXPECT_EQ(env.ui.messages[0].title, "正反路线计算各点坐标位移");
  EXPECT_NE(ReadBytes(env.paths.resultFile()).find(station), std::string::npos);
}

TEST(AdjustmentCommand, EmptyGridsAreToldTwice) {
  TraverseEnv env;
  MemoryEditor ed;
  // Both grids are empty, so two identical "无有效数据！" errors are given and no temporary file is
  // written.
  Command4_Click(env.ctx, ed);
  ASSERT_EQ(env.ui.messages.size(), 2u);
  for (const auto &m : env.ui.messages) {
    EXPECT_EQ(m.text, "无有效数据！");
    EXPECT_EQ(m.title, "错误");
  }
  EXPECT_FALSE(std::filesystem::exists(env.paths.dataDir() / "read.dx"));
}

TEST(AdjustmentCommand, StationNameCannotSendTheReportElsewhere) {
  TraverseEnv env;
  MemoryEditor ed;
  LoadReadyToAdjust(ed);
  ed.observations().setText(1, 3, "../../x");
  Command4_Click(env.ctx, ed);
  // Each '.' and '/' of "../../x" becomes '_', six characters in all, so the report stays in work.
  auto report = env.root / "work" / "______x.CG";
  EXPECT_TRUE(std::filesystem::exists(report));
  // Unlike the sound run, this one tells the user where the report went, naming the full path.
  ASSERT_EQ(env.ui.messages.size(), 1u);
  EXPECT_NE(env.ui.messages[0].text.find(report.string()), std::string::npos);
  EXPECT_EQ(env.ui.opened, std::vector<std::string>{report.string()});
}

TEST(AdjustmentCommand, CommaInACellIsRefusedNamingTheCell) {
  TraverseEnv env;
  MemoryEditor ed;
  LoadReadyToAdjust(ed);
  // A comma would split the cell in the comma-separated traverse file, so the refusal comes before
  // read.dx is written.
  ed.observations().setText(3, 4, "100,000");
  Command4_Click(env.ctx, ed);
  ASSERT_EQ(env.ui.messages.size(), 1u);
  EXPECT_EQ(env.ui.messages[0].text,
            "观测数据第4行第3列的内容含有逗号，逗号是导线文件的分隔符，请删除后再试！");
  EXPECT_TRUE(env.ui.opened.empty());
  EXPECT_FALSE(std::filesystem::exists(env.paths.dataDir() / "read.dx"));
}

TEST(AdjustmentCommand, BadNumberStopsBeforeTheReport) {
  TraverseEnv env;
  MemoryEditor ed;
  LoadReadyToAdjust(ed);
  // The letter O in place of a zero makes column 2 unreadable as a number.
  ed.observations().setText(2, 3, "18O.0010");
  Command4_Click(env.ctx, ed);
  ASSERT_EQ(env.ui.messages.size(), 1u);
  EXPECT_EQ(env.ui.messages[0].text,
            std::string(kDataError) + "\r首个有误的单元格：观测数据第3行第2列。");
  EXPECT_TRUE(env.ui.opened.empty());
}

// A value past the coordinates' range reads as a number but no computation
// takes it: the adjustment and every search refuse it naming its cell.
TEST(EditorCommands, EveryRefusalNamesTheCellPastTheRange) {
  // The distance search words its refusal differently, but it appends the same cell suffix.
  const std::string jlgsError = "非法的数字或字符，请检查数字是否包括了字符或缺少数据！";
  const struct {
    const char *name;
    void (*run)(TraverseContext &, TraverseEditor &);
    const char *answer;  // the input box's answer, if it asks
    std::string refusal;
  } commands[] = {
      {"adjust", Command4_Click, nullptr, kDataError},
      {"forward and back", dxjs_fenxi_zhengfanjishuang_Click, nullptr, kDataError},
      {"angle search", dxjs_fenxi_jdgs_Click, "10", kDataError},
      {"distance search", dxjs_fenxi_jlgs_Click, "20", jlgsError},
  };
  // Each text parses as a double but lies far outside any coordinate, on both grids and with
  // either sign.
  const struct {
    int grid, col, row;
    const char *text, *cell;
  } cells[] = {
      {2, 2, 3, "1e200", "观测数据第3行第2列"},
      {2, 3, 4, "-1e300", "观测数据第4行第3列"},
      {1, 6, 2, "1e200", "已知数据第2行第6列"},
  };
  for (const auto &c : commands) {
    for (const auto &cell : cells) {
      SCOPED_TRACE(std::string(c.name) + " " + cell.cell);
      TraverseEnv env;
      MemoryEditor ed;
      LoadReadyToAdjust(ed);
      (cell.grid == 1 ? ed.known() : ed.observations()).setText(cell.col, cell.row, cell.text);
      // Only the two searches prompt; the other commands would leave a queued answer unused.
      if (c.answer) env.ui.inputAnswers = {c.answer};
      c.run(env.ctx, ed);
      ASSERT_FALSE(env.ui.messages.empty());
      // Only the last message is checked, so a command may say other things before its refusal.
      EXPECT_EQ(env.ui.messages.back().text, c.refusal + "\r首个有误的单元格：" + cell.cell + "。");
    }
    SCOPED_TRACE(std::string(c.name) + " sound");
    TraverseEnv env;
    MemoryEditor ed;
    LoadReadyToAdjust(ed);
    if (c.answer) env.ui.inputAnswers = {c.answer};
    c.run(env.ctx, ed);
    // A sound run must show something, a message or an opened report, and no message may name a
    // bad cell.
    ASSERT_FALSE(env.ui.messages.empty() && env.ui.opened.empty());
    for (const auto &m : env.ui.messages) EXPECT_EQ(m.text.find("首个有误"), std::string::npos);
  }
}

TEST(EditorCommands, ClearEmptiesEveryRowAndAsksAfterAnImport) {
  TraverseEnv env;
  MemoryEditor ed;
  LoadFixture(ed, "ok.CHD");
  ed.observations().setText(2, 40, "stale");
  ed.observations().setText(10, 3, "kept");  // column 10 is outside the traverse
  ed.label = "4";
  // The first answer, No, leaves every cell; with the queue then empty the second call clears.
  env.ui.msgAnswers = {MsgResult::No};
  EXPECT_FALSE(dxjs_chaozhuao_qingkong_Click(env.ctx, ed));
  EXPECT_EQ(ed.observations().text(2, 40), "stale");
  EXPECT_EQ(env.ui.messages.at(0).text, "是否清除数据？");
  EXPECT_TRUE(dxjs_chaozhuao_qingkong_Click(env.ctx, ed));
  EXPECT_EQ(ed.observations().text(2, 40), "");
  EXPECT_EQ(ed.known().text(1, 2), "");
  // Column 10 lies outside the traverse columns and row 1 holds the headers, so neither is
  // cleared.
  EXPECT_EQ(ed.observations().text(10, 3), "kept");
  EXPECT_EQ(ed.observations().text(1, 1), "测站");
  EXPECT_EQ(ed.label, "");
}

TEST(EditorCommands, OpenTempLeavesNoStaleRows) {
  TraverseEnv env;
  MemoryEditor ed;
  LoadFixture(ed, "ok.CHD");
  Dxjs_files_savetempfile_Click(env.ctx, ed);
  MemoryEditor other;
  LoadFixture(other, "wrong_angle.CHD");  // one station more
  other.known().setText(9, 2, "remark");
  dxjs_opendxfiles_Click(env.ctx, other);
  // The rows of the opened file replace the grid rows, leaving row 6 empty, while known column 9
  // keeps its remark.
  EXPECT_EQ(other.observations().lastDataRow(), 5);
  EXPECT_EQ(other.observations().text(1, 5), "C");
  EXPECT_EQ(other.observations().text(1, 6), "");
  EXPECT_EQ(other.known().text(9, 2), "remark");
  EXPECT_TRUE(env.ui.messages.empty());
}

TEST(EditorCommands, OpenTempWithoutFile) {
  TraverseEnv env;
  MemoryEditor ed;
  dxjs_opendxfiles_Click(env.ctx, ed);
  ASSERT_EQ(env.ui.messages.size(), 1u);
  EXPECT_EQ(env.ui.messages[0].text, "无法找到临时文件！");
  EXPECT_EQ(env.ui.messages[0].title, "设定路径");
}

TEST(EditorCommands, SaveAsAndOpenRoundTrip) {
  TraverseEnv env;
  MemoryEditor ed;
  LoadFixture(ed, "wrong_angle.CHD");
  auto file = env.root / "t.CHD";
  env.ui.fileAnswers = {{file.string()}};
  Dxjs_files_saveas_Click(env.ctx, ed);
  EXPECT_EQ(env.ui.fileRequests.at(0).title, "另存为");
  EXPECT_EQ(env.ui.fileRequests.at(0).filter, "数据文件(*.CHD)|*.CHD");
  // The dialog request sets no overwrite prompt, so an existing file is replaced silently.
  EXPECT_FALSE(env.ui.fileRequests.at(0).confirmOverwrite);  // replaced without asking
  EXPECT_TRUE(std::filesystem::exists(file));
  MemoryEditor back;
  // A stale row past the saved data must be gone once the file is opened.
  back.observations().setText(1, 30, "stale");
  env.ui.fileAnswers = {{file.string()}};
  dxjs_openfiles_Click(env.ctx, back);
  for (int r = 1; r <= 30; ++r)
    for (int c = 1; c <= 9; ++c)
      EXPECT_EQ(back.observations().text(c, r), ed.observations().text(c, r));
  // An empty answer queue acts as a cancelled dialog; the request still offers the last file name.
  env.ui.fileAnswers = {};
  dxjs_openfiles_Click(env.ctx, ed);
  EXPECT_EQ(env.ui.fileRequests.back().fileName, file.string());  // offered again
  // A name typed without the extension gets the traverse file's, so that
  // 打开 finds it again; a cancelled dialog writes nothing, though a name was
  // chosen before.
  env.ui.fileAnswers = {{(env.root / "t2").string()}};
  Dxjs_files_saveas_Click(env.ctx, ed);
  EXPECT_TRUE(std::filesystem::remove(env.root / "t2.CHD"));
  EXPECT_FALSE(std::filesystem::exists(env.root / "t2"));
  env.ui.fileAnswers = {};
  Dxjs_files_saveas_Click(env.ctx, ed);
  EXPECT_EQ(env.ui.fileRequests.back().fileName, (env.root / "t2.CHD").string());
  EXPECT_FALSE(std::filesystem::exists(env.root / "t2.CHD"));
  // A file without the exact end marker, or one that is no text file, is
  // refused naming the file, the line and what is wrong; the grids stay.
  const std::string refused = "该文件不是正确的导线文件！\n文件：" + file.string();
  const struct {
    const char *name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"cut off", "A,1,2,3,B,4,5,6\r\neof\r\n",
       refused + "，第2行\n文件在此行结束，没有结束行“EOF”（文件不完整）"},
      {"empty", "", refused + "\n文件为空"},
      {"bad byte on line 3", "A,1,2,3,B,4,5,6\r\nC\r\n\x81\x20\r\nEOF\r\n",
       refused + "，第3行\n文字的编码不对，无法转换"},
      {"16 MiB line", "A\r\n" + std::string(16 << 20, '1') + "\r\nEOF\r\n",
       refused + "，第2行\n行太长（超过1048576字节），不是文本文件"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(file, c.bytes);
    env.ui.fileAnswers = {{file.string()}};
    dxjs_openfiles_Click(env.ctx, back);
    EXPECT_EQ(env.ui.messages.back().text, c.message);
    // Every refusal leaves the grid as it was loaded before.
    EXPECT_EQ(back.observations().text(1, 2), "A");
  }
}

TEST(EditorCommands, AddConstantAndDelete) {
  TraverseEnv env;
  MemoryGrid g;
  g.setText(3, 2, "100.1234");
  g.setText(3, 4, "-0.5");
  env.ui.inputAnswers = {std::string("0.01")};
  AddConstantCommand(env.ctx, g, {3, 3, 2, 4});
  // 100.1234 + 0.01 = 100.1334, written with a leading space for the sign and no leading zero, so
  // the empty row 3 becomes " .01" and -0.5 becomes "-.49".
  EXPECT_EQ(g.text(3, 2), " 100.1334");
  EXPECT_EQ(g.text(3, 3), " .01");
  EXPECT_EQ(g.text(3, 4), "-.49");
  // A cancelled input changes nothing and shows no message; "abc" shows exactly one.
  env.ui.inputAnswers = {std::nullopt};
  AddConstantCommand(env.ctx, g, {3, 3, 2, 4});
  EXPECT_EQ(g.text(3, 3), " .01");
  env.ui.inputAnswers = {std::string("abc")};
  AddConstantCommand(env.ctx, g, {3, 3, 2, 4});
  EXPECT_EQ(g.text(3, 3), " .01");
  EXPECT_EQ(env.ui.messages.size(), 1u);
  // A constant, or a sum, beyond the double range changes no cell.
  env.ui.inputAnswers = {std::string("1e999")};
  AddConstantCommand(env.ctx, g, {3, 3, 2, 4});
  EXPECT_EQ(env.ui.messages.back().text, "输入的常数不是数字！");
  g.setText(3, 3, "1.7e308");
  env.ui.inputAnswers = {std::string("1e308")};
  // 1.7e308 + 1e308 overflows, and the throw leaves even row 2 unchanged, so every sum is checked
  // before any cell is written.
  EXPECT_THROW(AddConstantCommand(env.ctx, g, {3, 3, 2, 4}), VbError);
  EXPECT_EQ(g.text(3, 2), " 100.1334");
  EXPECT_EQ(g.text(3, 3), "1.7e308");
  // Rows below the grid's size are held: the grid grows.
  g.setText(1, 700, "S699");
  EXPECT_EQ(g.text(1, 700), "S699");
  EXPECT_EQ(g.lastDataRow(), 700);
  g.setText(1, 1, "测站");
  // The block covers columns 1 to 3 and rows 1 to 3, but the header in row 1 survives and row 4 is
  // outside it.
  DeleteBlock(g, {1, 3, 1, 3});
  EXPECT_EQ(g.text(1, 1), "测站");
  EXPECT_EQ(g.text(3, 2), "");
  EXPECT_EQ(g.text(3, 4), "-.49");
}

}  // namespace
}  // namespace varnoth::traverse
