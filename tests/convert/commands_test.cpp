/*
 * Drives the conversion commands end to end through a Session whose person is a ScriptedUi. Each
 * test queues the files and answers a command will ask for, calls its click handler, then checks
 * the files written, the messages shown and, with a host, what the drawing's model space holds.
 * Answers are taken in the order the command asks, so each Choose must come before its click; with
 * the queue empty the file dialog gives nothing, which the commands treat as a cancel.
 */
#include "convert/commands.h"

#include <gtest/gtest.h>

#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "test_support.h"

namespace varnoth::convert {
namespace {

namespace fs = std::filesystem;

// A scripted person, folders of the test's own and, when asked, a running
// host with one new drawing.
struct Desk {
  // Members are built in declaration order, so the folder must come before the paths, and the
  // paths before the settings and the session that use them.
  test::TempDir dir{"convert_commands"};
  ScriptedUi ui;
  Paths paths{dir.path / "data", dir.path / "work", dir.path / "config"};
  CsSet settings{paths.settingsFile()};
  Session session{ui, settings, paths};
  cad::Application app;
  cad::ScriptedInput input;
  cad::Document *doc = nullptr;
  explicit Desk(bool host = false) {
    // The scripted input is wired whether or not the host is started.
    app.input = &input;
    if (!host) return;
    app.Start();
    doc = app.GetDocuments().Add().value;
    // Without this link the plotting commands report that no host is running, as
    // PlottingWithoutAHost checks.
    session.acadApp = &app;
  }
  fs::path Write(const std::string &name, const std::vector<std::string> &lines) {
    fs::path p = dir.path / name;
    WriteLines(p, lines);
    return p;
  }
  // One answer per file dialog, holding a single chosen name.
  void Choose(const fs::path &p) { ui.fileAnswers.push_back({p.string()}); }
};

// A field book: "F 12" with 100.5 and 200.25 becomes point "1,F1,200.25,100.5,0", the second
// number written first; the H point of DXY/HXY is numbered before the KXY control point, though it
// comes later in the book.
const std::vector<std::string> kBook = {"HEADER", "F 12", "100.5", "200.25", "F 12", "101", "201",
                                        "W 01",   "102",  "202",   "KXY",    "1",    "2",   "3",
                                        "K001",   "DXY",  "HXY",   "10",     "20",   "5.5", "END"};

TEST(ConvertCommands, FieldBookToPointFile) {
  Desk d;
  fs::path book = d.Write("site.500", kBook);
  d.Choose(book);
  zhuanhuanwyczwj_Click(d.session);
  EXPECT_EQ(ReadLines(d.dir.path / "site.DAT"),
            (std::vector<std::string>{"1,F1,200.25,100.5,0", "2,+,201,101,0", "3,W1,202,102,0",
                                      "4,H1,20,10,5.5", "5,C1-K001,2,1,3"}));
  ASSERT_EQ(d.ui.messages.size(), 1u);
  EXPECT_EQ(d.ui.messages[0].title, "提示");
  EXPECT_EQ(d.ui.messages[0].text, "已经转换完成！输出文件：" + (d.dir.path / "site.DAT").string() +
                                       "\r\n\r\n注意使用[展绘单点点位]对单点进行展点。");
  EXPECT_EQ(d.ui.fileRequests[0].title, "打开E500数据文件");
  // A damaged book: one message, no point file replaced.
  d.ui.messages.clear();
  d.Write("bad.500", {"H", "F 1", "1"});
  d.Choose(d.dir.path / "bad.500");
  zhuanhuanwyczwj_Click(d.session);
  ASSERT_EQ(d.ui.messages.size(), 1u);
  EXPECT_EQ(d.ui.messages[0].text, "文件数据为空或格式不对！");
  // The refused book writes no point file beside it.
  EXPECT_FALSE(fs::exists(d.dir.path / "bad.DAT"));
  // Cancel: nothing.
  d.ui.messages.clear();
  zhuanhuanwyczwj_Click(d.session);
  EXPECT_TRUE(d.ui.messages.empty());
}

TEST(ConvertCommands, OneStepPlottingAndPointFilePlotting) {
  Desk d(true);
  d.Choose(d.Write("site.500", kBook));
  shujujianhuiyijiantong_Click(d.session);
  EXPECT_TRUE(d.ui.messages.empty());
  EXPECT_TRUE(fs::exists(d.paths.workDir() / "展绘一键通数据.dat"));
  cad::ModelSpace ms = d.doc->GetModelSpace();
  // F and W plotted (two points, two letters); links, H and C never.
  ASSERT_EQ(ms.Count(), 4);
  EXPECT_EQ(ms.Item(1).value.TextString().value, "F");
  EXPECT_EQ(ms.Item(1).value.Layer().value, "ZDH");
  EXPECT_EQ(ms.Item(3).value.TextString().value, "W");
  EXPECT_EQ(std::get<long>(d.doc->GetVariable("PDMODE").value), 2);

  d.Choose(d.Write("p.DAT", {"1,F1,1,2,0", "2,U1,3,4,0", "3,,5,6,7", "4,H1,1,1,1", "5,f1,1,1,0",
                             "6,C1-A,1,1,1", "7,X1,8,9,0"}));
  zhanhuidandianwei_Click(d.session);
  EXPECT_TRUE(d.ui.messages.empty());
  // Of the seven lines only F1, U1 and X1 add a point and a letter each; the H, C and lower-case
  // f1 lines add nothing either.
  EXPECT_EQ(ms.Count(), 4 + 6);  // F, U and X: an uncoded point is passed over
  EXPECT_EQ(std::get<long>(d.doc->GetVariable("PDMODE").value), 34);
  d.Choose(d.Write("q.DAT", {"1,F1,1,2,0", "", "3,F1,1,1,0"}));
  zhanhuidandianwei_Click(d.session);
  ASSERT_EQ(d.ui.messages.size(), 1u);
  EXPECT_EQ(d.ui.messages[0].text, "Err:9");
  EXPECT_EQ(ms.Count(), 12);  // the point before the blank line stays
}

TEST(ConvertCommands, PlottingWithoutAHost) {
  Desk d;
  zhanhuidandianwei_Click(d.session);
  ASSERT_EQ(d.ui.messages.size(), 1u);
  EXPECT_EQ(d.ui.messages[0].text, "操作AutoCAD无效！");
  shujujianhuiyijiantong_Click(d.session);
  EXPECT_EQ(d.ui.messages.back().title, "本功能需先启动AutoCAD系统");
  EXPECT_TRUE(d.ui.fileRequests.empty());
}

TEST(ConvertCommands, ScriptsAndLists) {
  Desk d;
  fs::path list = d.Write(
      "pts.txt", {"I1055   2532163.233   496573.073    27.24", "", "i10 1 2 3", "AI1 4 5 6"});
  d.Choose(list);
  outfilezb_Click(d.session);
  auto script = ReadLines(d.paths.ProgramFolder() / "zd.scr");
  // Each point gives eleven script lines.
  EXPECT_EQ(script.size(), 33u);  // three points, the blank line passed over
  // The list's second and third fields are written swapped: "496573.073,2532163.233".
  EXPECT_EQ(script[1], "496573.073,2532163.233");
  EXPECT_EQ(d.ui.messages.back().title, "成果");

  d.Choose(list);
  d.ui.inputAnswers = {std::string("i1"), std::string("1")};
  // The name answer "i1" takes I1055 and i10 but leaves out AI1; each point gives five lines: DD,
  // the code, Y,X, the height and the name.
  djdaoxiao_Click(d.session, 2);
  EXPECT_EQ(ReadLines(d.paths.ProgramFolder() / "zd.scr"),
            (std::vector<std::string>{"DD", "131700", "496573.073,2532163.233", "27.24", "I1055",
                                      "DD", "131700", "2,1", "3", "i10"}));
  // A cancel or a refused layout leaves the previous script as it was.
  d.Choose(list);
  d.ui.inputAnswers = {std::nullopt};
  djdaoxiao_Click(d.session, 0);
  d.Choose(list);
  d.ui.inputAnswers = {std::string("所有"), std::string("4")};
  djdaoxiao_Click(d.session, 0);
  EXPECT_EQ(d.ui.messages.back().text, "文件格式只能是1、2或3！");
  d.Choose(d.Write("tab.txt", {"A 1\t2\t3\t4"}));
  d.ui.inputAnswers = {std::string("所有"), std::string("3")};
  djdaoxiao_Click(d.session, 0);
  EXPECT_NE(d.ui.messages.back().text.find("第1行的字段中含有空格"), std::string::npos);
  // Still the ten lines of the script written above: neither refusal replaced it.
  EXPECT_EQ(ReadLines(d.paths.ProgramFolder() / "zd.scr").size(), 10u);

  d.Choose(list);
  zhuobiaozhuanhuan_Click(d.session);
  // Unlike the script, the result file keeps the list's field order, and the blank line gives no
  // row.
  EXPECT_EQ(ReadLines(d.paths.resultFile()),
            (std::vector<std::string>{"I1055,131100,2532163.233,496573.073,27.24",
                                      "i10,131100,1,2,3", "AI1,131100,4,5,6"}));
  EXPECT_EQ(d.ui.opened.back(), d.paths.resultFile().string());
}

TEST(ConvertCommands, GuideFile) {
  Desk d;
  d.ui.inputAnswers = {std::string("C:\\CASS")};
  updatejm_Click(d.session);
  // The Windows folder is mapped under the work folder, and until its SYSTEM folder exists the
  // guide file cannot be written.
  EXPECT_NE(d.ui.messages.back().text.find("不能建立C:\\CASS\\system\\jcode.def文件"),
            std::string::npos);
  fs::create_directories(d.paths.workDir() / "C" / "CASS" / "SYSTEM");
  d.ui.inputAnswers = {std::string("C:\\CASS")};
  updatejm_Click(d.session);
  EXPECT_EQ(d.ui.messages.back().text, "已成功更新文件！");
  auto lines = ReadLines(d.paths.workDir() / "C" / "CASS" / "SYSTEM" / "jcode.def");
  EXPECT_EQ(lines.size(), 23u);
  d.ui.inputAnswers = {std::string("   ")};
  auto before = d.ui.messages.size();
  updatejm_Click(d.session);
  // A blank install folder is taken as a cancel: no message at all.
  EXPECT_EQ(d.ui.messages.size(), before);
}

}  // namespace
}  // namespace varnoth::convert
