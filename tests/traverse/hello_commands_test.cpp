/*
 * Tests the hello commands against a TraverseEnv whose work folder stands for drive D:. Each case
 * writes its input files there and queues the answers on the fake UI (message, file and input
 * answers) before calling a command. Each case then checks the messages, the files written and
 * which files were opened. The answers are consumed in order, so they must match the order of the
 * command's questions.
 */
#include "traverse/hello_commands.h"

#include <gtest/gtest.h>

#include "common/textfile.h"
#include "common/vberror.h"
#include "traverse_test_util.h"

namespace varnoth::traverse {
namespace {

using test::TraverseEnv;
namespace fs = std::filesystem;

std::vector<std::string> PlaneFile() {
  std::vector<std::string> l = {"        导 线 平 差 计 算"};
  for (int i = 2; i <= 12; ++i) l.push_back("");
  l.push_back("平  差  成  果");
  l.push_back("  K2");
  l.push_back("  X = 3100.2    Y = 600.4");
  l.push_back("  T1");
  l.push_back("  边长");
  l.push_back("  X=3101.5 Y=601.25");
  return l;
}

TEST(HelloCommands, CoordinateTableResultAndScript) {
  TraverseEnv env;
  const fs::path work = env.root / "work";
  fs::create_directories(work / "导线");
  WriteLines(work / "导线" / "A12.OUT", PlaneFile());
  WriteLines(work / "导线" / "A12.H", {"K2       12.3456", "T1       20.004"});
  HelloBoxes boxes;
  // The blanks around the path are trimmed, since the run succeeds with them.
  boxes.planePath = " d:\\导线\\A12.OUT ";
  boxes.heightPath = "d:\\导线\\A12.H";
  // Two No answers go to the two questions; the first is titled 定向点, with its second button as the
  // default.
  env.ui.msgAnswers = {MsgResult::No, MsgResult::No};
  hello_Command8_Click(env.ctx, boxes);
  ASSERT_EQ(env.ui.messages.size(), 2u);  // the two questions only
  EXPECT_EQ(env.ui.messages[0].title, "定向点");
  EXPECT_EQ(env.ui.messages[0].defaultButton, MsgDefault::Second);
  // Each row is the name padded to ten columns, then X, Y and H to three decimals; the height
  // 12.3456 becomes 12.346.
  const std::vector<std::string> rows = {"K2        3100.200     600.400     12.346",
                                         "T1        3101.500     601.250     20.004"};
  EXPECT_EQ(ReadLines(work / "导线" / "A12.XYH"), rows);
  EXPECT_EQ(ReadLines(env.paths.resultFile()), rows);
  // The script goes to the program folder and gives the point as Y,X: 601.25,3101.5 for T1's
  // X=3101.5, Y=601.25.
  EXPECT_EQ(ReadLines(env.paths.ProgramFolder() / "ZD.scr"),
            (std::vector<std::string>{"pline", "601.25,3101.5", "", "TEXt", "601.25,3101.5", "10",
                                      "0", "T1        "}));
  EXPECT_EQ(env.ui.opened, std::vector<std::string>{(work / "导线" / "A12.XYH").string()});
  // An empty plane path, a missing height file.
  boxes.planePath = "";
  hello_Command8_Click(env.ctx, boxes);
  EXPECT_EQ(env.ui.messages.back().text, "文件名不能为空！");
  boxes.planePath = "d:\\导线\\A12.OUT";
  boxes.heightPath = "d:\\导线\\none";
  hello_Command8_Click(env.ctx, boxes);
  EXPECT_EQ(env.ui.messages.back().text, "错误的文件或文件名！");
  // A plane file in a folder that is not there fails before the questions.
  const size_t asked = env.ui.messages.size();
  boxes.planePath = "d:\\无此目录\\A12.OUT";
  hello_Command8_Click(env.ctx, boxes);
  ASSERT_EQ(env.ui.messages.size(), asked + 1);
  EXPECT_EQ(env.ui.messages.back().text, "错误的文件或文件名！");
}

TEST(HelloCommands, TraverseListStatisticsAndPrintFiles) {
  TraverseEnv env;
  const fs::path work = env.root / "work";
  for (const char *n : {"T1", "T2"}) {
    fs::create_directories(work / n);
    WriteLines(work / n / (std::string(n) + ".ou"), {std::string("plane ") + n});
    WriteLines(work / n / (std::string(n) + "G.ou"), {"g"});
    WriteLines(work / n / (std::string(n) + "H.ou"), {"[路线] F=  2.5  mm  F允= 12.3  mm"});
  }
  // A plain file at the work root, which the list below must leave out.
  WriteLines(work / "file.txt", {"x"});
  hello_Command19_Click(env.ctx);
  EXPECT_EQ(ReadLines(env.paths.resultFile()), (std::vector<std::string>{"T1", "T2"}));
  // An empty project setting is the root of the current drive: the work folder.
  env.settings.SaveCsSet("MydxfileSavepath=", "");
  fs::remove(env.paths.resultFile());
  hello_Command19_Click(env.ctx);
  EXPECT_EQ(ReadLines(env.paths.resultFile()), (std::vector<std::string>{"T1", "T2"}));
  env.settings.SaveCsSet("MydxfileSavepath=", "d:\\");
  // The blanks around T2 are trimmed, and both traverses are found in list order.
  WriteLines(work / "list.txt", {" T2 ", "T1"});
  env.ui.fileAnswers = {{(work / "list.txt").string()}};
  env.ui.inputAnswers = {std::string("9")};
  hello_Command14_Click(env.ctx);
  EXPECT_EQ(ReadLines(env.paths.resultFile()),
            (std::vector<std::string>{"1   ±123.0", "2   ±123.0"}));
  env.ui.fileAnswers = {{(work / "list.txt").string()}};
  // The answer 10 only brings a message titled 说明. The result file keeps its two lines and nothing
  // is opened.
  env.ui.inputAnswers = {std::string("10")};
  hello_Command14_Click(env.ctx);
  EXPECT_EQ(env.ui.messages.back().title, "说明");
  EXPECT_EQ(ReadLines(env.paths.resultFile()).size(), 2u);  // no file opened
  // An empty list stops the run before anything is written: the last result stays.
  WriteBytes(work / "empty.txt", "");
  env.ui.fileAnswers = {{(work / "empty.txt").string()}};
  env.ui.inputAnswers = {std::string("3")};
  hello_Command14_Click(env.ctx);
  EXPECT_EQ(env.ui.messages.back().text,
            "处理时发生错误,请检查目录及文件名的正确性,发生在第1 行的。错误号：62 输入超出文件尾");
  EXPECT_EQ(ReadLines(env.paths.resultFile()),
            (std::vector<std::string>{"1   ±123.0", "2   ±123.0"}));
  env.ui.fileAnswers = {{(work / "list.txt").string()}};
  // CG-1.txt is for the first listed traverse, T2, and holds its plane, G and H files in that
  // order.
  hello_Command15_Click(env.ctx);
  EXPECT_EQ(ReadLines(work / "CG-1.txt"),
            (std::vector<std::string>{"plane T2", "g", "[路线] F=  2.5  mm  F允= 12.3  mm"}));
  EXPECT_EQ(env.ui.messages.back().text, "处理完成！文件保存在[d:\\]目录下的以CG开头的文本文件。");
  // A blank line is a traverse of an empty name: no such files.
  WriteLines(work / "blank.txt", {"T1", "", "T2"});
  env.ui.fileAnswers = {{(work / "blank.txt").string()}};
  hello_Command15_Click(env.ctx);
  EXPECT_EQ(env.ui.messages.back().text,
            "处理时发生错误,请检查目录及文件名的正确性,发生在2 行的。错误号：53 文件未找到");
  // A missing result file names the traverse and its position.
  fs::remove(work / "T1" / "T1G.ou");
  env.ui.fileAnswers = {{(work / "list.txt").string()}};
  hello_Command15_Click(env.ctx);
  EXPECT_EQ(env.ui.messages.back().text.rfind(
                "处理时发生错误,请检查目录及文件名的正确性,发生在2 行的T1。错误号：", 0),
            0u);
  // Its print file holds what was copied before the missing file.
  EXPECT_EQ(ReadLines(work / "CG-2.txt"), std::vector<std::string>{"plane T1"});
}

// A figure that is no finite number stops the statistics with the general
// message naming the file and line; a print file that cannot be written is
// named with the reason.
TEST(HelloCommands, StatisticsFigureBeyondRangeAndUnwritablePrintFile) {
  TraverseEnv env;
  const fs::path work = env.root / "work";
  fs::create_directories(work / "T1");
  WriteLines(work / "T1" / "T1.ou", {"plane"});
  WriteLines(work / "T1" / "T1G.ou", {"g"});
  WriteLines(work / "T1" / "T1H.ou", {"标题", "[路线] F=  1e999abcd  F允= 12.3  mm"});
  WriteLines(work / "list.txt", {"T1"});
  WriteLines(env.paths.resultFile(), {"earlier"});
  env.ui.fileAnswers = {{(work / "list.txt").string()}};
  env.ui.inputAnswers = {std::string("8")};
  hello_Command14_Click(env.ctx);
  EXPECT_EQ(env.ui.messages.back().text,
            "处理时发生错误,请检查目录及文件名的正确性,发生在第1 行的T1。错误号：6 溢出\n" +
                FailurePlace((work / "T1" / "T1H.ou").string(), 2));
  // The earlier result stays and nothing is opened.
  EXPECT_EQ(ReadLines(env.paths.resultFile()), std::vector<std::string>{"earlier"});
  EXPECT_TRUE(env.ui.opened.empty());

  // A folder with the print file's name makes the write fail with error 75.
  fs::create_directories(work / "CG-1.txt");  // a folder where the print file goes
  env.ui.fileAnswers = {{(work / "list.txt").string()}};
  hello_Command15_Click(env.ctx);
  const std::string said = env.ui.messages.back().text;
  EXPECT_EQ(said.rfind("处理时发生错误,请检查目录及文件名的正确性,发生在1 行的T1。错误号：75", 0),
            0u)
      << said;
  EXPECT_NE(said.find((work / "CG-1.txt").string()), std::string::npos) << said;
  // Requires at least one character after the path and its separator, so a reason follows.
  EXPECT_GT(said.size(),
            said.find((work / "CG-1.txt").string()) + (work / "CG-1.txt").string().size() + 1)
      << "the reason follows the file";
}

TEST(HelloCommands, RenameReplacesTheFileAndHeightInputIsWritten) {
  TraverseEnv env;
  const fs::path work = env.root / "work";
  fs::create_directories(work);
  std::vector<std::string> plane = {"导 线 平 差 计 算"};
  for (int i = 2; i <= 9; ++i) plane.push_back("");
  plane.push_back("   K1                  K2                ");
  plane.push_back("X= 3000.100         DX= 3100.200");
  plane.push_back("Y= 500.300          DY= 600.400");
  WriteLines(work / "A.OU", plane);
  WriteLines(work / "yzdcg.txt", {"G1 3000.1 500.3 1", "G2 3100.2 600.4 2"});
  HelloBoxes boxes;
  boxes.knownFile = "d:\\yzdcg.txt";
  env.ui.fileAnswers = {{(work / "A.OU").string()}};
  hello_Command60_Click(env.ctx, boxes);
  ASSERT_TRUE(env.ui.messages.empty()) << env.ui.messages[0].text;
  // The name line is rebuilt with new spacing: eleven blanks, G1, twenty-one blanks, G2.
  EXPECT_EQ(ReadLines(work / "A.OU")[9], std::string(11, ' ') + "G1" + std::string(21, ' ') + "G2");
  EXPECT_EQ(env.ui.opened.back(), (work / "A.OU").string());

  WriteLines(work / "A12H.ou", {"A1------ B2    >D9", "x", "   12.345    0.523", "x", "x", "x", "x",
                                "x", "  0.5      -0.5  "});
  boxes.height1 = "10";
  boxes.height2 = "11";
  env.ui.fileAnswers = {{(work / "A12H.ou").string()}};
  hello_Command7_Click(env.ctx, boxes);
  // Leading zeros are dropped (0.5 to .5, 0.523 to .523). The two boxed heights follow D9.
  EXPECT_EQ(ReadLines(work / "A12H.IN"),
            (std::vector<std::string>{"A", "3,A1,.5,12.345,B2,-.5,.523", "D9,10,11", "B"}));
  // read.tmp's second line repeats the data part of the input line.
  EXPECT_EQ(ReadLines(env.paths.dataDir() / "read.tmp")[1], "A1,.5,12.345,B2,-.5,.523");
  EXPECT_EQ(env.ui.messages.back().text, "已经生成文件：" + (work / "A12H.IN").string());
  // An empty plane file is a failure, not a file of another layout.
  WriteBytes(work / "B.OU", "");
  env.ui.fileAnswers = {{(work / "B.OU").string()}};
  hello_Command60_Click(env.ctx, boxes);
  EXPECT_EQ(env.ui.messages.back().text, "未知的错误！");
}

}  // namespace
}  // namespace varnoth::traverse
