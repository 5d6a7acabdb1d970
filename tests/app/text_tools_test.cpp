/*
 * Tests the text tools: the duplicate finder, line numbering, folder listing and file merging as
 * plain functions, then the menu commands that drive them through a Session. The function tests
 * feed tables of lines or files written into a TempDir and compare the results byte for byte, with
 * expected text converted to GBK through G. The command tests use TextCommandTest, which builds a
 * Session over a temporary data, work and config tree. Each one queues answers in ScriptedUi,
 * calls a click handler, and then checks the dialogs requested, the messages shown, the bytes of
 * work/watch.txt and the files opened.
 */
#include "app/text_tools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cad/automation/session.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "test_support.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;

// Converts the UTF-8 literals of this source to GBK, because the tools read and write GBK byte
// strings; every expected report containing Chinese text goes through it.
std::string G(const std::string &utf8) { return Utf8ToGbk(utf8); }
const std::string kDup = G("数据重复");
// Report keys are padded with spaces to 30 characters, so a 6-character key such as "P1 1 2" needs
// Blanks(24).
std::string Blanks(int n) { return std::string(n, ' '); }

// Each instance owns a fresh folder that is deleted in its destructor; the process id plus a
// counter keeps two instances from sharing a path, and remove_all first clears anything left under
// the same name.
class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() /
            ("varnoth_tt_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path &path() const { return path_; }
  // Binary mode keeps CR and LF bytes as given; the temporary stream is closed at the end of the
  // statement, so the file is complete before its path is returned.
  fs::path write(const std::string &name, const std::string &bytes) const {
    fs::path p = path_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

 private:
  // Shared by all TempDir objects and incremented once per construction.
  static inline int counter_ = 0;
  fs::path path_;
};

// --- Duplicate finder ---------------------------------------------------------

struct DupCase {
  const char *name;
  std::vector<std::string> lines;
  DuplicateKeyMode mode;
  std::vector<std::string> report;
  // Expected number of equal pairs: each group of n lines adds n*(n-1)/2, so three equal lines
  // give 3.
  std::int64_t pairs;
};

// The lines of a group as the report gives them: " 第1、3、4行".
std::string At(const std::string &numbers) { return G(" 第" + numbers + "行"); }

TEST(FindDuplicates, Cases) {
  const std::string longA = "1234567890123456789012345678901-A";
  const std::string longB = "1234567890123456789012345678901-B";
  const DupCase cases[] = {
      {"three equal lines are one group of three pairs",
       {"P1 1 2", "x", "P1 1 2", "P1 1 2"},
       DuplicateKeyMode::WholeLine,
       {"P1 1 2" + Blanks(24) + kDup + At("1、3、4")},
       3},
      // Whole lines are compared, not only their first 29 characters.
      {"lines equal in 29 characters only are different",
       {longA, longB},
       DuplicateKeyMode::WholeLine,
       {},
       0},
      {"long lines equal to the end are reported whole",
       {longA, longB, longA},
       DuplicateKeyMode::WholeLine,
       {longA + kDup + At("1、3")},
       1},
      {"trailing blanks do not count",
       {"A 1", "A 1   "},
       DuplicateKeyMode::WholeLine,
       {"A 1" + Blanks(27) + kDup + At("1、2")},
       1},
      {"leading blanks count", {"A 1", " A 1"}, DuplicateKeyMode::WholeLine, {}, 0},
      {"two empty lines",
       {"", "", "x"},
       DuplicateKeyMode::WholeLine,
       {Blanks(30) + kDup + At("1、2")},
       1},
      {"no duplicates", {"a", "b", "c"}, DuplicateKeyMode::WholeLine, {}, 0},
      {"first column",
       {"A1 100.0 200.0", "A1 300.0 400.0", "A2 1 1"},
       DuplicateKeyMode::FirstColumn,
       {"A1" + Blanks(28) + kDup + At("1、2")},
       1},
      {"first column of a trimmed line",
       {"  A1  5", "A1"},
       DuplicateKeyMode::FirstColumn,
       {"A1" + Blanks(28) + kDup + At("1、2")},
       1},
      {"a line without blanks is cut to 30 characters",
       {longA, longB},
       DuplicateKeyMode::FirstColumn,
       {longA.substr(0, 30) + kDup + At("1、2")},
       1},
      // Groups come in the order of their first lines.
      {"keys a b a b a",
       {"a 1", "b 1", "a 2", "b 2", "a 3"},
       DuplicateKeyMode::FirstColumn,
       {"a" + Blanks(29) + kDup + At("1、3、5"), "b" + Blanks(29) + kDup + At("2、4")},
       4},
  };
  // The case name is streamed into each failure message to tell the table rows apart.
  for (const auto &c : cases) {
    DuplicateReport r = FindDuplicates(c.lines, c.mode);
    EXPECT_EQ(r.lines, c.report) << c.name;
    EXPECT_EQ(r.count, c.pairs) << c.name;
  }
}

TEST(FindDuplicates, ManyEqualLinesGiveOneLineNotEveryPair) {
  // 3 000 equal lines once made 4.5 million report lines.
  const std::vector<std::string> lines(3000, "0 0 0");
  // The count is 3000*2999/2 = 4498500 pairs, but the whole group must still come out as a single
  // report line.
  DuplicateReport r = FindDuplicates(lines, DuplicateKeyMode::WholeLine);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.count, 3000LL * 2999 / 2);
  // 3000 line numbers with a 2-byte GBK separator between each pair come to roughly 17 000 bytes,
  // so this bound holds only if each number appears once.
  EXPECT_LT(r.lines[0].size(), 20000u);
  EXPECT_TRUE(r.lines[0].ends_with(G("、3000行")));
}

TEST(FindDuplicates, GbkFixtureFirstColumn) {
  // ReadByteLines returns raw bytes per line, so the GBK names reach FindDuplicates undecoded.
  auto lines = ReadByteLines(test::fixture("app/points.txt"));
  ASSERT_EQ(lines.size(), 5u);
  DuplicateReport r = FindDuplicates(lines, DuplicateKeyMode::FirstColumn);
  // "控制点1" is 4 characters (7 GBK bytes), filled to 30 characters.
  EXPECT_EQ(r.lines, (std::vector<std::string>{"A1" + Blanks(28) + kDup + At("1、3"),
                                               G("控制点1") + Blanks(26) + kDup + At("2、5")}));
}

TEST(FindDuplicates, GbkFixtureLongLinesWholeLine) {
  // The key is longer than 30 characters, so it is written out whole with no padding.
  DuplicateReport r = FindDuplicates(ReadByteLines(test::fixture("app/long_lines.txt")),
                                     DuplicateKeyMode::WholeLine);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_TRUE(r.lines[0].starts_with("1234567890123456789012345678901-A" + kDup + G(" 第")));
}

// --- Line numbering -----------------------------------------------------------

TEST(NumberLines, NumbersFilledToFiveThenThreeBlanks) {
  // 123456 lines push the numbers past five digits; a six-digit number still gets three blanks,
  // and "1" gets seven so the text starts in column 9.
  std::vector<std::string> lines(123456, "t");
  lines[11] = "";
  auto out = NumberLines(lines);
  ASSERT_EQ(out.size(), lines.size());
  EXPECT_EQ(out[0], "1" + Blanks(7) + "t");
  EXPECT_EQ(out[11], "12" + Blanks(6));  // empty lines are numbered too
  EXPECT_EQ(out[12344], "12345" + Blanks(3) + "t");
  EXPECT_EQ(out[123455], "123456" + Blanks(3) + "t");
  EXPECT_TRUE(NumberLines({}).empty());
}

// --- Folder list --------------------------------------------------------------

TEST(FolderList, EndingMatch) {
  // Endings match case-insensitively at the end of the path after trimming blanks, and no dot is
  // needed; "*.*" and an empty ending match everything; "*.txt" is taken literally and fails; an
  // ending longer than the path fails.
  struct {
    const char *path, *ending;
    bool match;
  } cases[] = {
      {"/d/a.DWG", "dwg", true},    {"/d/xdwg", "dwg", true},  {"/d/a.dwg.bak", "dwg", false},
      {"/d/a.txt", "*.*", true},    {"/d/a.txt", "", true},    {"/d/a.txt", " .TXT ", true},
      {"/d/a.txt", "*.txt", false}, {"/d/t", "longer", false},
  };
  for (const auto &c : cases) EXPECT_EQ(EndingMatches(c.path, c.ending), c.match) << c.path;
}

TEST(FolderList, ListsOrdinaryFilesWithPrefix) {
  TempDir dir;
  dir.write("b.DWG", "");
  dir.write("a.dwg", "");
  dir.write("xdwg", "");
  dir.write("a.dwg.bak", "");
  // The hidden file, the .bak file and the directory named sub.dwg must all be left out of the
  // "dwg" list, which is sorted by name.
  dir.write(".hidden.dwg", "");
  fs::create_directories(dir.path() / "sub.dwg");
  const std::string folder = dir.path().string();
  std::string fault;
  const auto entries = ListFolder(folder, fault);
  ASSERT_TRUE(entries) << fault;
  EXPECT_EQ(ListFolderFiles(folder, *entries, "dwg"),
            (std::vector<std::string>{folder + "/a.dwg", folder + "/b.DWG", folder + "/xdwg"}));
  // With "*.*" the four ordinary files are listed (a.dwg, a.dwg.bak, b.DWG, xdwg), and the
  // trailing "/" in the folder is not doubled in the paths.
  EXPECT_EQ(ListFolderFiles(folder + "/", *entries, "*.*").size(), 4u);  // one separator only
  EXPECT_EQ(ListFolderFiles(folder + "/", *entries, "*.*").front(), folder + "/a.dwg");
  EXPECT_EQ(FolderPrefix("/"), "/");
  // A missing folder yields an empty result and fills fault with the message checked next.
  EXPECT_FALSE(ListFolder(folder + "/missing", fault));
  EXPECT_EQ(fault, "目录不存在：" + folder + "/missing");
}

// --- Merge --------------------------------------------------------------------

TEST(MergeFiles, JoinsFilesInOrderAndSkipsEmptyOnes) {
  TempDir dir;
  auto a = dir.write("a.txt", "a1\r\na2\r\n");
  auto b = dir.write("b.txt", "b1\rb2\r\nb3");  // lone CR ends a line; last line without end
  auto empty = dir.write("empty.txt", "");
  // The empty file in the middle adds no lines and is not counted as unread.
  MergeResult r = MergeFiles({a, empty, b});
  EXPECT_EQ(r.lines, (std::vector<std::string>{"a1", "a2", "b1", "b2", "b3"}));
  EXPECT_TRUE(r.unread.empty());

  auto out = dir.path() / "watch.txt";
  // WriteByteLines ends every line with CRLF, including the last one, which had no line end in
  // b.txt.
  WriteByteLines(out, r.lines);
  EXPECT_EQ(ReadBytes(out), "a1\r\na2\r\nb1\r\nb2\r\nb3\r\n");
}

TEST(MergeFiles, NamesFilesThatCouldNotBeRead) {
  TempDir dir;
  auto a = dir.write("a.txt", "a1\r\n");
  auto missing = dir.path() / "missing.txt";
  auto folder = dir.path() / "folder.txt";
  fs::create_directories(folder);
  auto b = dir.write("b.txt", "b1\r\n");

  // A missing file and a directory both count as unread; reading goes on past them, and unread
  // keeps their input order.
  MergeResult all = MergeFiles({a, missing, folder, b});
  EXPECT_EQ(all.lines, (std::vector<std::string>{"a1", "b1"}));
  EXPECT_EQ(all.unread, (std::vector<fs::path>{missing, folder}));

  // With stopAtFailure the merge ends at the folder, so b.txt is never read and only a1 is
  // returned.
  MergeResult stop = MergeFiles({a, folder, b}, /*stopAtFailure=*/true);
  EXPECT_EQ(stop.lines, (std::vector<std::string>{"a1"}));
  EXPECT_EQ(stop.unread, (std::vector<fs::path>{folder}));
}

TEST(MergeFiles, KeepsBytesUnchanged) {
  TempDir dir;
  // The trailing bytes are not valid GBK, which checks that merging copies bytes without decoding
  // them.
  const std::string gbk = G("控制点 1.000") + "\n" + "\xff\xfe";  // not valid GBK at the end
  auto f = dir.write("raw.txt", gbk + "\r\n");
  MergeResult r = MergeFiles({f});
  // The bytes of each line stay as they were; a lone LF ends a line, as in every text file read.
  EXPECT_EQ(r.lines, (std::vector<std::string>{G("控制点 1.000"), "\xff\xfe"}));
}

}  // namespace
}  // namespace varnoth

// --- The menu commands -----------------------------------------------------------

namespace varnoth {
namespace {

class TextCommandTest : public ::testing::Test {
 protected:
  // The settings file and all three Session folders sit under dir_, so every file a command writes
  // is removed with the fixture.
  TextCommandTest()
      : settings_(dir_.path() / "config" / "Varnoth.ini"),
        session_(ui_, settings_,
                 Paths(dir_.path() / "data", dir_.path() / "work", dir_.path() / "config")) {}

  // Every command writes its output to this file.
  fs::path resultFile() const { return dir_.path() / "work" / "watch.txt"; }

  // Declared first because members are initialised in declaration order, and settings_ and
  // session_ take paths from dir_ in the constructor.
  TempDir dir_;
  ScriptedUi ui_;
  CsSet settings_;
  Session session_;
};

TEST_F(TextCommandTest, MergeNamesUnreadFilesAndStillShowsTheResult) {
  auto a = dir_.write("a.xyh", "1,2,3\r\n4,5,6");
  auto empty = dir_.write("empty.xyh", "");
  auto folder = dir_.path() / "sub.xyh";
  fs::create_directories(folder);
  auto b = dir_.write("b.xyh", "7,8,9\r\n");
  // One file answer carrying four selected paths; the empty file is merged silently, while the
  // folder is named in the single message and the result is still written and opened.
  ui_.fileAnswers = {{a.string(), empty.string(), folder.string(), b.string()}};
  addfilepl_Click(session_);

  ASSERT_EQ(ui_.fileRequests.size(), 1u);
  EXPECT_EQ(ui_.fileRequests[0].title, "选择坐标文件");
  EXPECT_EQ(ui_.fileRequests[0].filter, "坐标文件(*.xyh)|*.xyh|文本文件(*.TXT)|*.txt");
  EXPECT_TRUE(ui_.fileRequests[0].multiSelect);
  EXPECT_EQ(ReadBytes(resultFile()), "1,2,3\r\n4,5,6\r\n7,8,9\r\n");
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "以下文件未能读取，未合并：\r" + folder.string());
  EXPECT_EQ(ui_.opened, (std::vector<std::string>{resultFile().string()}));
}

TEST_F(TextCommandTest, CancelledDialogsDoNothing) {
  // Each handler runs twice: once with a selection of blanks only and once with no queued answer;
  // both must end without a message, an opened file or a result file.
  for (auto fn : {addfilepl_Click, checkshu_Click, setnumber_Click, opentextfile_Click}) {
    ui_.fileAnswers = {{"  "}};
    fn(session_);
    fn(session_);  // cancelled: no answer queued
  }
  shengchengfilespath_Click(session_);  // folder picker cancelled
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_TRUE(ui_.opened.empty());
  EXPECT_FALSE(fs::exists(resultFile()));
}

TEST_F(TextCommandTest, DuplicateFinderWholeLines) {
  auto f = dir_.write("d.txt",
                      "1234567890123456789012345678901-A\r\n"
                      "1234567890123456789012345678901-B\r\n"
                      "1234567890123456789012345678901-A\r\n");
  ui_.fileAnswers = {{f.string()}};
  // Yes picks whole-line comparison, the first Ok closes the count message, and the second Ok
  // answers the viewing question so the report is opened.
  ui_.msgAnswers = {MsgResult::Yes, MsgResult::Ok, MsgResult::Ok};
  checkshu_Click(session_);
  ASSERT_EQ(ui_.messages.size(), 3u);
  EXPECT_EQ(ui_.messages[0].text, "按整行比较请选择'是'\r\n按第一列比较请选择'否'！");
  EXPECT_EQ(ui_.messages[0].buttons, MsgButtons::YesNoCancel);
  EXPECT_EQ(ui_.messages[0].defaultButton, MsgDefault::Second);  // No
  EXPECT_EQ(ui_.messages[1].defaultButton, MsgDefault::First);
  EXPECT_EQ(ui_.messages[1].text, "共发现 1个重复数据！");
  EXPECT_EQ(ui_.messages[1].title, "查找结果");
  EXPECT_EQ(ui_.messages[2].title, "重要提示");
  EXPECT_EQ(ui_.messages[2].text, "已经生成数据文件" + resultFile().string() + "\r需要查看吗？");
  EXPECT_EQ(ReadBytes(resultFile()),
            "1234567890123456789012345678901-A" + kDup + G(" 第1、3行") + "\r\n");
  EXPECT_EQ(ui_.opened, (std::vector<std::string>{resultFile().string()}));
  // Nothing but the report is left in the work folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path() / "work"), fs::directory_iterator()),
            1);
}

TEST_F(TextCommandTest, DuplicateFinderWithoutDuplicatesAndCancel) {
  auto f = dir_.write("d.txt", "a 1\r\nb 1\r\n");
  ui_.fileAnswers = {{f.string()}, {f.string()}};
  // First run: No picks first-column mode and Ok closes the "none found" message; second run:
  // Cancel at the mode question ends it before a second count message.
  ui_.msgAnswers = {MsgResult::No, MsgResult::Ok, MsgResult::Cancel};
  checkshu_Click(session_);
  checkshu_Click(session_);
  ASSERT_EQ(ui_.messages.size(), 3u);
  EXPECT_EQ(ui_.messages[1].text, "没发现重复数据！");
  // With no duplicates the result file is still written, but it is empty and never opened.
  EXPECT_EQ(ReadBytes(resultFile()), "");
  EXPECT_TRUE(ui_.opened.empty());
}

TEST_F(TextCommandTest, NumberingAndFolderList) {
  auto f = dir_.write("n.txt", "x\r\n\r\ny");
  ui_.fileAnswers = {{f.string()}};
  setnumber_Click(session_);
  // The empty middle line is numbered, and the unterminated last line gains CRLF.
  EXPECT_EQ(ReadBytes(resultFile()), "1       x\r\n2       \r\n3       y\r\n");

  fs::create_directories(dir_.path() / "dwgs");
  // Only a.DWG matches the ending "dwg", since matching ignores case and b.dxf has a different
  // ending.
  std::ofstream(dir_.path() / "dwgs" / "a.DWG") << "";
  std::ofstream(dir_.path() / "dwgs" / "b.dxf") << "";
  ui_.folderAnswers = {(dir_.path() / "dwgs").string()};
  ui_.inputAnswers = {std::string("dwg")};
  shengchengfilespath_Click(session_);
  EXPECT_EQ(ReadBytes(resultFile()), (dir_.path() / "dwgs" / "a.DWG").string() + "\r\n");
  EXPECT_EQ(ui_.folderPrompts, (std::vector<std::string>{"请选择目录"}));
  // Both commands write to the same result file and open it, so it appears twice.
  EXPECT_EQ(ui_.opened, (std::vector<std::string>{resultFile().string(), resultFile().string()}));
}

// Names a line of the GBK list cannot hold are left out and named; the
// rest, GBK names and a trailing blank included, are listed as they are.
TEST_F(TextCommandTest, FolderListLeavesOutNamesNoLineCanHold) {
  // The Chinese folder name puts non-ASCII text into every listed path as well as into the file
  // names.
  const fs::path folder = dir_.path() / "平潭";
  fs::create_directories(folder);
  for (const char *name : {"站3.dxf", "two\nlines.dxf", "面积m².dxf", "blank.dxf ", "bad\xFF.dxf"})
    std::ofstream(folder / name) << "";
  ui_.folderAnswers = {folder.string()};
  ui_.inputAnswers = {std::string("*.*")};
  shengchengfilespath_Click(session_);
  const std::string prefix = folder.string() + "/";
  // The file is read back through GbkToUtf8 so it can be compared with UTF-8 literals; the name
  // with a trailing blank keeps that blank.
  EXPECT_EQ(GbkToUtf8(ReadBytes(resultFile())), prefix + "blank.dxf \r\n" + prefix + "站3.dxf\r\n");
  ASSERT_EQ(ui_.messages.size(), 1u);
  // The message shows the invalid byte as "?" and the newline as "⏎", and it follows the same name
  // order as the listing.
  EXPECT_EQ(ui_.messages[0].text, "以下文件未能列入文件列表：\r" + prefix +
                                      "bad?.dxf（文件名的编码无法识别）\r" + prefix +
                                      "two⏎lines.dxf（文件名中有换行符）\r" + prefix +
                                      "面积m².dxf（文件名中有GBK编码中没有的字）");
  EXPECT_EQ(ui_.opened, (std::vector<std::string>{resultFile().string()}));
}

}  // namespace
}  // namespace varnoth
