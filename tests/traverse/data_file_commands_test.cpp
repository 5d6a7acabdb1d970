#include "traverse/data_file_commands.h"

#include <gtest/gtest.h>

#include "common/textfile.h"
#include "common/vberror.h"
#include "traverse_test_util.h"

namespace varnoth::traverse {
namespace {

using test::TraverseEnv;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// The environment with the fixture files copied into its work folder (drive D:).
struct FilesEnv : TraverseEnv {
  fs::path work = root / "work";
  FilesEnv() {
    fs::create_directories(work);
    for (const char *name :
         {"pcy_data.txt", "yzdcg.txt", "gsz.txt", "T1gc.txt", "T2gc.txt", "check.SJ"})
      fs::copy_file(varnoth::test::fixture(std::string("traverse/") + name), work / name);
    settings.SaveCsSet("已知点成果=", "d:\\YZDCG.TXT");
  }
  void Choose(std::initializer_list<std::string> names) {
    for (const std::string &n : names) ui.fileAnswers.push_back({n});
  }
  std::string LastMessage() const { return ui.messages.empty() ? "" : ui.messages.back().text; }
};

TEST(DataFileCommands, KnownPointsReplaceTheFileOnlyWhenAllIsRead) {
  FilesEnv env;
  const std::string before = ReadBytes(env.work / "pcy_data.txt");
  env.Choose({"d:\\pcy_data.txt"});
  huoquyichengguo_Click(env.ctx);
  ASSERT_EQ(env.ui.messages.size(), 2u);
  EXPECT_EQ(env.ui.messages[0].text, "不能找到已知点：未知");
  EXPECT_EQ(env.LastMessage(), "处理完成！更改后的文件为原来的文件名。");
  const Lines now = ReadLines(env.work / "pcy_data.txt");
  EXPECT_EQ(now[3], "K1,11,101.000,201.000,11.00,1,2,3");
  EXPECT_EQ(ReadLines(env.paths.resultFile()), now);
  EXPECT_NE(ReadBytes(env.work / "pcy_data.txt"), before);

  // A station line without its kind: the error number, the file as it was.
  WriteLines(env.work / "bad.txt", {"[STATION]", "K1,11,0,0,0,1,2,3", "K2"});
  env.Choose({"d:\\bad.txt"});
  huoquyichengguo_Click(env.ctx);
  EXPECT_EQ(env.LastMessage(), "9 下标越界\n文件：" + (env.work / "bad.txt").string() + "，第3行");
  EXPECT_EQ(ReadLines(env.work / "bad.txt")[1], "K1,11,0,0,0,1,2,3");
  // No known-point file: the setting's message, no dialog.
  env.settings.SaveCsSet("已知点成果=", "d:\\none.txt");
  const size_t dialogs = env.ui.fileRequests.size();
  huoquyichengguo_Click(env.ctx);
  EXPECT_EQ(env.LastMessage(), "不能找到已知点坐标文件，请在参数设定中更改！");
  EXPECT_EQ(env.ui.fileRequests.size(), dialogs);
}

TEST(DataFileCommands, ApproxValuesOrAMessageNamingFileAndLine) {
  FilesEnv env;
  env.Choose({"d:\\gsz.txt", "d:\\pcy_data.txt"});
  printoutgxb_Click(env.ctx);
  EXPECT_TRUE(env.ui.messages.empty());
  EXPECT_EQ(ReadLines(env.work / "pcy_data.txt")[11], "K1,T1,1,100.200,5,6,7,8,9,10,11,12,13,14");
  EXPECT_EQ(ReadLines(env.work / "bak1.txt"), ReadLines(env.work / "pcy_data.txt"));
  EXPECT_EQ(env.ui.opened, Lines{(env.work / "pcy_data.txt").string()});

  WriteLines(env.work / "obs.txt", {"[OBSER]", "A,B,1,2", "[NET]"});
  env.Choose({"d:\\gsz.txt", "d:\\obs.txt"});
  printoutgxb_Click(env.ctx);
  EXPECT_EQ(env.LastMessage(), "d:\\obs.txt 第2行格式不对：观测数据不足14项，导线文件未改动。");
  EXPECT_EQ(ReadLines(env.work / "obs.txt")[1], "A,B,1,2");
}

// The known points and the approximate values are copied into the data file
// as their files write them: text, nan or a value beyond range alike.
TEST(DataFileCommands, CopiedValuesPassAsTheyStand) {
  const Lines data = {"[STATION]", "K1,11,0,0,0,1,2,3", "", "[OBSER]",
                      "K1,T1,1,2,5,6,7,8,9,10,11,12,13,14"};
  const struct {
    const char *name;
    bool known;  // huoquyichengguo over the known points, else printoutgxb
    Lines values;
    std::size_t line;  // of the data file, rewritten
    std::string written;
  } cases[] = {
      {"known X nan", true, {"K2 1 2 3", "K1 nan 2 3"}, 1, "K1,11,nan,2,3,1,2,3"},
      {"known H text", true, {"K1 1 2 abc"}, 1, "K1,11,1,2,abc,1,2,3"},
      {"known Y beyond range", true, {"K1 1 1.79e308 3"}, 1, "K1,11,1,1.79e308,3,1,2,3"},
      {"approximate value inf",
       false,
       {"x,y,3,4,5,6,7,8,9", "K1,T1,3,4,5,6,7,8,inf"},
       4,
       "K1,T1,1,inf,5,6,7,8,9,10,11,12,13,14"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FilesEnv env;
    WriteLines(env.work / "data.txt", data);
    WriteLines(env.work / (c.known ? "YZDCG.TXT" : "gsz2.txt"), c.values);
    if (c.known) {
      env.Choose({"d:\\data.txt"});
      huoquyichengguo_Click(env.ctx);
      EXPECT_EQ(env.LastMessage(), "处理完成！更改后的文件为原来的文件名。");
    } else {
      env.Choose({"d:\\gsz2.txt", "d:\\data.txt"});
      printoutgxb_Click(env.ctx);
      EXPECT_TRUE(env.ui.messages.empty());
    }
    Lines expected = data;
    expected[c.line] = c.written;
    EXPECT_EQ(ReadLines(env.work / "data.txt"), expected);
  }
}

// Both commands go line by line: a word that spells no finite number where
// nothing is read as a number (a station named NaN, a note "inf") is copied
// on; a value that is read and is no finite number stops the conversion at
// its line, and in the comparison only its own line, which the report names.
TEST(DataFileCommands, WordsThatAreNoFiniteNumberStopOnlyWhereTheyAreRead) {
  FilesEnv env;
  const Lines data = {"[NET]",
                      "REMARK,inf",
                      "[STATION]",
                      "NaN,11,1,2,3,0,0,0",
                      "",
                      "[OBSER]",
                      "NaN,梅陇,1,2,5,6,7,8,9,10,11,12,13,1e999"};
  WriteLines(env.work / "data.txt", data);
  WriteLines(env.work / "gs.txt", {"nan,梅陇,3,4,5,6,7,8,123.4567"});
  env.Choose({"d:\\gs.txt", "d:\\data.txt"});
  printoutgxb_Click(env.ctx);
  EXPECT_TRUE(env.ui.messages.empty());
  Lines converted = data;
  converted[6] = "NaN,梅陇,1,123.4567,5,6,7,8,9,10,11,12,13,1e999";
  EXPECT_EQ(ReadLines(env.work / "data.txt"), converted);

  WriteLines(env.work / "known.txt", {"点号,X坐标,Y坐标,高程", "NAN,1,2,3", "K2,1,2,3"});
  WriteLines(env.work / "list.txt",
             {"nan,1,2,3,导线:图幅.doc", "K2,1,1e999,3,导线:图幅.doc", "K2,1,2,4,导线:宗地.doc"});
  env.Choose({"d:\\known.txt", "d:\\list.txt"});
  DXcheckprintout_checkyzdzb_Click(env.ctx);
  EXPECT_EQ(ReadLines(env.paths.resultFile()),
            (Lines{"导线已知点文件第2行数据不全，未检查：K2,1,1e999,3,导线:图幅.doc",
                   "导线:宗地.doc  错误点:K2  -H"}));
  EXPECT_EQ(env.ui.opened.size(), 2u);
}

TEST(DataFileCommands, ComparisonNamesAListItCannotOpen) {
  FilesEnv env;
  WriteLines(env.work / "known.txt", {"K1,1,2,3"});
  WriteLines(env.work / "list.txt", {"K1,1,2,4,导线:A.doc"});
  env.Choose({"d:\\known.txt", "d:\\list.txt"});
  DXcheckprintout_checkyzdzb_Click(env.ctx);
  EXPECT_EQ(env.ui.messages[0].title, "查错");
  EXPECT_EQ(ReadLines(env.paths.resultFile()), Lines{"导线:A.doc  错误点:K1  -H"});
  EXPECT_EQ(env.ui.opened.size(), 1u);
  env.Choose({"d:\\known.txt", "d:\\nolist.txt"});
  DXcheckprintout_checkyzdzb_Click(env.ctx);
  // The message keeps its text; its second line gives the number with its meaning and the file.
  EXPECT_EQ(env.LastMessage(), "不能打开文件：d:\\nolist.txt\n53 文件未找到：" +
                                   (env.work / "nolist.txt").string() + "\n文件不存在");
  EXPECT_EQ(env.ui.opened.size(), 1u);
}

TEST(DataFileCommands, MergeCountAndDuplicates) {
  FilesEnv env;
  WriteLines(env.work / "list.txt", {"T1", "T2"});
  env.Choose({"d:\\list.txt"});
  env.ui.folderAnswers = {env.work.string()};
  hubinggcsj_Click(env.ctx);
  EXPECT_EQ(env.ui.folderPrompts, Lines{"请选择要操作的目录"});
  EXPECT_EQ(env.LastMessage(), "总测站7个");  // 3 + 4
  EXPECT_EQ(ReadLines(env.paths.resultFile()).size(), 10u);
  // A cancelled folder: the texts at the root of the drive; a name without its text.
  WriteLines(env.work / "list.txt", {"T1", "T3"});
  env.Choose({"d:\\list.txt"});
  hubinggcsj_Click(env.ctx);
  EXPECT_EQ(env.LastMessage(), "d:\\list.txt 第2行格式不对：不能读取观测数据文件" +
                                   (env.work / "T3gc.txt").string() + "。");
  EXPECT_EQ(ReadLines(env.paths.resultFile()).size(), 10u);  // the report as it was

  env.Choose({"d:\\T1gc.txt"});
  huoqucezhanshu_Click(env.ctx);
  EXPECT_EQ(env.LastMessage(), "总测站3个");
  EXPECT_EQ(env.ui.opened.back(), (env.work / "T1gc.txt").string());
  EXPECT_EQ(env.ui.openedAs.back(), ShownFile::Read);  // the person's file, only read

  env.Choose({"d:\\T1gc.txt"});
  findchongfucezhan_Click(env.ctx);
  EXPECT_EQ(ReadLines(env.paths.resultFile()), Lines{"1A1重站"});
  EXPECT_EQ(env.ui.openedAs.back(), ShownFile::Written);
}

TEST(DataFileCommands, SjCheckSaysWhereItStopped) {
  FilesEnv env;
  env.Choose({"d:\\check.SJ"});
  dxchecksjfile_Click(env.ctx);
  const std::string stopped = "检查在第24行中止：指标差不是数字，其后的数据未检查。";
  EXPECT_EQ(env.LastMessage(), stopped + "\n" + FailurePlace("d:\\check.SJ", 24));
  const Lines report = ReadLines(env.work / "watch.txt");
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.back(), stopped);
  EXPECT_EQ(env.ui.opened, Lines{(env.work / "watch.txt").string()});
}

TEST(DataFileCommands, DamagedObservationFilesAreSaidAndTheResultKept) {
  const struct {
    const char *name;
    std::string bytes;
    const char *says;  // the start of the one message
  } cases[] = {
      {"empty", "", "文件数据为空：d:\\bad.SJ"},
      {"NUL bytes", std::string(40, '\0'), "不能打开文件：d:\\bad.SJ\n62 输入超出文件尾："},
      {"text without stations", "1,F1,1,2,0\r\nabc\r\n", "文件中没有测站数据"},
      {"not GBK", "ML\r\n\x81\x20\r\n", "不能打开文件：d:\\bad.SJ\n62 输入超出文件尾："},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FilesEnv env;
    WriteLines(env.work / "watch.txt", {"OLD"});
    WriteBytes(env.work / "bad.SJ", c.bytes);
    env.Choose({"d:\\bad.SJ"});
    dxchecksjfile_Click(env.ctx);
    ASSERT_EQ(env.ui.messages.size(), 1u);
    EXPECT_EQ(env.LastMessage().rfind(c.says, 0), 0u) << env.LastMessage();
    EXPECT_EQ(ReadLines(env.work / "watch.txt"), Lines{"OLD"});
    EXPECT_TRUE(env.ui.opened.empty());
  }
}

TEST(DataFileCommands, OutputMenuFiles) {
  FilesEnv env;
  outfilew_Click(env.ctx, 1);
  EXPECT_EQ(env.ui.opened, Lines{(env.work / "yzdcg.txt").string()});
  EXPECT_EQ(env.ui.openedAs.back(), ShownFile::Read);  // the known points, the person's
  WriteLines(env.paths.resultFile(), {"x"});
  outfilew_Click(env.ctx, 0);
  EXPECT_EQ(env.ui.opened.back(), env.paths.resultFile().string());
  EXPECT_EQ(env.ui.openedAs.back(), ShownFile::Written);  // the program's result file
  outfilew_Click(env.ctx, 3);
  EXPECT_EQ(env.ui.opened.size(), 2u);
  env.settings.SaveCsSet("已知点成果=", "d:\\none.txt");
  outfilew_Click(env.ctx, 1);
  EXPECT_EQ(env.LastMessage(),
            "不能找到文件！,请核准是否存在该文件并\r确认是否设定已知点文件的名称和目录。");
}

}  // namespace
}  // namespace varnoth::traverse
