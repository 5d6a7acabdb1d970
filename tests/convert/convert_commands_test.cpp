#include "convert/convert_commands.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../cad/ezdxf_check.h"
#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "cad/model/drawing.h"
#include "common/fields.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "common/vberror.h"
#include "convert/levelling.h"
#include "convert/point_scripts.h"
#include "session_host.h"
#include "test_support.h"

namespace varnoth::convert {
namespace {

namespace fs = std::filesystem;

// A scripted person, folders of the test's own and, when asked, a running
// host with one new drawing.
struct Desk : test::SessionHost {
  explicit Desk(bool host = false) : SessionHost("convert", host) {}
  fs::path Write(const std::string &name, const std::vector<std::string> &lines) {
    fs::path p = root / name;
    WriteLines(p, lines);
    return p;
  }
  void Choose(const fs::path &p) { ui.fileAnswers.push_back({p.string()}); }
};

const std::vector<std::string> kBook = {"HEADER", "F 12", "100.5", "200.25", "F 12", "101", "201",
                                        "W 01",   "102",  "202",   "KXY",    "1",    "2",   "3",
                                        "K001",   "DXY",  "HXY",   "10",     "20",   "5.5", "END"};

TEST(ConvertCommands, FieldBookToPointFile) {
  Desk d;
  fs::path book = d.Write("site.500", kBook);
  d.Choose(book);
  zhuanhuanwyczwj_Click(d.session);
  EXPECT_EQ(ReadLines(d.root / "site.DAT"),
            (std::vector<std::string>{"1,F1,200.25,100.5,0", "2,+,201,101,0", "3,W1,202,102,0",
                                      "4,H1,20,10,5.5", "5,C1-K001,2,1,3"}));
  ASSERT_EQ(d.ui.messages.size(), 1u);
  EXPECT_EQ(d.ui.messages[0].title, "提示");
  EXPECT_EQ(d.ui.messages[0].text, "已经转换完成！输出文件：" + (d.root / "site.DAT").string() +
                                       "\r\n\r\n注意使用[展绘单点点位]对单点进行展点。");
  EXPECT_EQ(d.ui.fileRequests[0].title, "打开E500数据文件");
  // A damaged book: one message, no point file replaced.
  d.ui.messages.clear();
  d.Write("bad.500", {"H", "F 1", "1"});
  d.Choose(d.root / "bad.500");
  zhuanhuanwyczwj_Click(d.session);
  ASSERT_EQ(d.ui.messages.size(), 1u);
  EXPECT_EQ(d.ui.messages[0].text,
            "文件数据为空或格式不对！\n文件：" + (d.root / "bad.500").string() + "，第3行");
  EXPECT_FALSE(fs::exists(d.root / "bad.DAT"));
  // Cancel: nothing.
  d.ui.messages.clear();
  zhuanhuanwyczwj_Click(d.session);
  EXPECT_TRUE(d.ui.messages.empty());
}

TEST(ConvertCommands, OneStepPlottingAndPointFilePlotting) {
  Desk d(true);
  // CASS's copy: the drawing folder less its last six characters, then DEMO.
  fs::create_directories(d.root / "CASS" / "DEMO");
  fs::create_directories(d.root / "CASS" / "系统图形目录");
  ASSERT_TRUE(d.doc->SaveAs((d.root / "CASS" / "系统图形目录" / "a.dxf").string()));
  d.Choose(d.Write("site.500", kBook));
  shujujianhuiyijiantong_Click(d.session);
  EXPECT_TRUE(d.ui.messages.empty());
  EXPECT_TRUE(fs::exists(d.paths.workDir() / "展绘一键通数据.dat"));
  EXPECT_EQ(ReadLines(d.root / "CASS" / "DEMO" / "展绘一键通数据.dat").size(), 5u);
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
  EXPECT_EQ(ms.Count(), 4 + 6);  // F, U and X: an uncoded point is passed over
  EXPECT_EQ(std::get<long>(d.doc->GetVariable("PDMODE").value), 34);
  d.Choose(d.Write("q.DAT", {"1,F1,1,2,0", "", "3,F1,1,1,0"}));
  zhanhuidandianwei_Click(d.session);
  ASSERT_EQ(d.ui.messages.size(), 1u);
  EXPECT_EQ(d.ui.messages[0].text,
            "Err:9 下标越界\n文件：" + (d.root / "q.DAT").string() + "，第2行");
  EXPECT_EQ(ms.Count(), 12);  // the point before the blank line stays
}

// A point file plotted from the menu is one step: "undo 1" takes back every
// point and letter of it, the point settings and the layer it made, and
// nothing of the plot before it.
TEST(ConvertCommands, PlottingIsUndoneAsOneStep) {
  Desk d(true);
  CommandRegistry registry;
  RegisterConvertCommands(registry);
  cad::ModelSpace ms = d.doc->GetModelSpace();
  d.Choose(d.Write("one.DAT", {"1,F1,1,2,0"}));
  ASSERT_TRUE(registry.run(d.session, "zhanhuidandianwei_Click"));
  ASSERT_EQ(ms.Count(), 2);
  const std::string last = ms.Item(1).value.Handle();
  std::vector<std::string> many;
  for (int i = 0; i < 5000; ++i)
    many.push_back(std::to_string(i + 2) + ",X" + std::to_string(i) + "," + std::to_string(i) +
                   ",7,0");
  d.Choose(d.Write("站3.DAT", many));
  d.doc->SetVariable("PDMODE", 0L);
  ASSERT_TRUE(registry.run(d.session, "zhanhuidandianwei_Click"));
  EXPECT_TRUE(d.ui.messages.empty());
  ASSERT_EQ(ms.Count(), 2 + 10000);
  d.doc->SendCommand("undo 1 ");
  ASSERT_EQ(ms.Count(), 2);
  EXPECT_EQ(ms.Item(1).value.Handle(), last);
  EXPECT_EQ(std::get<long>(d.doc->GetVariable("PDMODE").value), 0);
  // The plot before it goes with the next undo, and its layer with it.
  d.doc->SendCommand("undo 2 ");
  EXPECT_EQ(ms.Count(), 0);
  EXPECT_EQ(d.doc->drawing().layer("ZDH"), nullptr);
}

TEST(ConvertCommands, PlottingWithoutAHost) {
  Desk d;
  zhanhuidandianwei_Click(d.session);
  ASSERT_EQ(d.ui.messages.size(), 1u);
  EXPECT_EQ(d.ui.messages[0].text, "操作AutoCAD无效！");
  shujujianhuiyijiantong_Click(d.session);
  EXPECT_EQ(d.ui.messages.back().title, "本功能需先启动AutoCAD系统");
  EXPECT_TRUE(d.ui.fileRequests.empty());
  // The network drawing says nothing of the missing drawing: both lists are
  // written and the closing message follows.
  const std::string pad(20, ' ');
  d.Choose(d.Write("net.txt", {"二维平差最后的结果", "1", "2", "3", "4", "5", "G01  100  200",
                               pad + "  G01 G02", "G02  300  400", ""}));
  dwar_gpsjx_Click(d.session);
  EXPECT_EQ(ReadLines(d.paths.workDir() / "66.txt").size(), 1u);
  EXPECT_EQ(d.ui.messages.back().text, "已经完成操作！,生成Watch.txt坐标文件。");
}

TEST(ConvertCommands, ScriptsAndLists) {
  Desk d;
  fs::path list = d.Write(
      "pts.txt", {"I1055   2532163.233   496573.073    27.24", "", "i10 1 2 3", "AI1 4 5 6"});
  d.Choose(list);
  outfilezb_Click(d.session);
  auto script = ReadLines(d.paths.ProgramFolder() / "zd.scr");
  EXPECT_EQ(script.size(), 33u);  // three points, the blank line passed over
  EXPECT_EQ(script[1], "496573.073,2532163.233");
  EXPECT_EQ(d.ui.messages.back().title, "成果");

  d.Choose(list);
  d.ui.inputAnswers = {std::string("i1"), std::string("1")};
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
  EXPECT_EQ(ReadLines(d.paths.ProgramFolder() / "zd.scr").size(), 10u);
  // Layout 3 (the answer read as a number) with a field missing: said once,
  // and the point written with an empty height.
  d.Choose(d.Write("tab3.txt", {"P1\t1\t2"}));
  d.ui.inputAnswers = {std::string("所有"), std::string(" 3.0 ")};
  djdaoxiao_Click(d.session, 1);
  EXPECT_EQ(d.ui.messages[d.ui.messages.size() - 2].text, "指定的字符串没有第 4个！");
  EXPECT_EQ(ReadLines(d.paths.ProgramFolder() / "zd.scr"),
            (std::vector<std::string>{"DD", "131800", "2,1", "", "P1"}));
  // An empty file is found after both questions, whatever the layout answer.
  std::size_t asked = d.ui.inputPrompts.size();
  const fs::path empty = d.Write("empty.txt", {});
  d.Choose(empty);
  d.ui.inputAnswers = {std::string("所有"), std::string("x")};
  djdaoxiao_Click(d.session, 0);
  EXPECT_EQ(d.ui.inputPrompts.size(), asked + 2);
  EXPECT_EQ(d.ui.messages.back().text, "文件为空或格式不对！\n文件：" + empty.string());

  d.Choose(list);
  zhuobiaozhuanhuan_Click(d.session);
  EXPECT_EQ(ReadLines(d.paths.resultFile()),
            (std::vector<std::string>{"I1055,131100,2532163.233,496573.073,27.24",
                                      "i10,131100,1,2,3", "AI1,131100,4,5,6"}));
  EXPECT_EQ(d.ui.opened.back(), d.paths.resultFile().string());
}

// A field the script or the point file copies as written, or never holds,
// passes as it stands ("*****" for a height not measured, a code in the
// unused fourth field); a height that reads as no finite number is refused
// where it would be written, and so is an X or Y that is no number, a blank
// or tab-only one included, naming the file and line, the last file kept.
TEST(ConvertCommands, CopiedFieldsPassAsWritten) {
  Desk d;
  const fs::path scr = d.paths.ProgramFolder() / "zd.scr";
  const auto pointScript = [&](const fs::path &f) {
    d.Choose(f);
    outfilezb_Click(d.session);
    return scr;
  };
  const auto controlScriptIn = [&](const char *layout) {
    return [&d, &scr, layout](const fs::path &f) {
      d.Choose(f);
      d.ui.inputAnswers = {std::string("所有"), std::string(layout)};
      djdaoxiao_Click(d.session, 0);
      return scr;
    };
  };
  const auto controlScript = controlScriptIn("1");
  const auto pointFile = [&](const fs::path &f) {
    d.Choose(f);
    zhuanhuanwyczwj_Click(d.session);
    return fs::path(f).replace_extension(".DAT");
  };
  const auto plotted = [](const std::string &name, const std::string &at) {
    return std::vector<std::string>{"text",     at, "10", "0", name, "insert",
                                    "点位符号", at, "",   "",  ""};
  };
  std::vector<std::string> twoPoints = plotted("站3", "502480.612,3401800.235");
  for (const auto &l : plotted("路", "2,1")) twoPoints.push_back(l);
  const struct {
    const char *name;
    std::vector<std::string> input;
    std::function<fs::path(const fs::path &)> run;
    std::vector<std::string> written;  // the target's lines afterwards
    std::string refused{};             // the message, "@" standing for the input
  } cases[] = {
      {"point script: unused fourth field",
       {"站3 3401800.235 502480.612 *****", "路 1 2 K12"},
       pointScript,
       twoPoints},
      {"point script: unused fourth field no number",
       {"站3 3401800.235 502480.612 nan", "路 1 2 1e999"},
       pointScript,
       twoPoints},
      {"control script: heights as written",
       {"站3 3401800.235 502480.612 *****", "梅陇 1 2 K12"},
       controlScript,
       {"DD", "131500", "502480.612,3401800.235", "*****", "站3", "DD", "131500", "2,1", "K12",
        "梅陇"}},
      {"control script: height nan",
       {"平潭 1 2 3", "路 1 2 nan"},
       controlScript,
       {"OLD"},
       "Err:13 类型不匹配\n文件：@，第2行"},
      {"control script: height 1e999",
       {"路 1 2 1e999"},
       controlScript,
       {"OLD"},
       "Err:6 溢出\n文件：@，第1行"},
      {"point file: heights as written",
       {"HEADER", "F 12", "3401800.235", "502480.612", "KXY", "3401800.235", "502480.612", "*****",
        "站3", "DXY", "HXY", "3401810.5", "502490.5", "*****  ", "END"},
       pointFile,
       {"1,F1,502480.612,3401800.235,0", "2,H1,502490.5,3401810.5,*****  ",
        "3,C1-站3,502480.612,3401800.235,*****"}},
      {"point file: elevation height 1e999",
       {"HEADER", "KXY", "1", "2", "3", "梅陇", "DXY", "HXY", "1", "2", "1e999", "END"},
       pointFile,
       {"OLD"},
       "Err:6 溢出\n文件：@，第11行"},
      // X and Y place the point: blanks or a tab are no number.
      {"point script: a tab for X",
       {"站3 \t 502480.612 1"},
       pointScript,
       {"OLD"},
       "未知的错误。\nErr:13 类型不匹配\n文件：@，第1行"},
      {"control script: a tab for Y",
       {"平潭 1 2 3", "路 1 \t 3"},
       controlScript,
       {"OLD"},
       "Err:13 类型不匹配\n文件：@，第2行"},
      {"control script in commas: a blank X",
       {"平潭, ,2,3"},
       controlScriptIn("2"),
       {"OLD"},
       "Err:13 类型不匹配\n文件：@，第1行"},
      {"control script in tabs: a blank Y",
       {"平潭\t1\t \t3"},
       controlScriptIn("3"),
       {"OLD"},
       "Err:13 类型不匹配\n文件：@，第1行"},
      {"point file: a blank detail X",
       {"HEADER", "F 12", "", "502480.612", "KXY"},
       pointFile,
       {"OLD"},
       "Err:13 类型不匹配\n文件：@，第3行"},
      {"point file: a tab for an elevation Y",
       {"HEADER", "KXY", "1", "2", "3", "站3", "DXY", "HXY", "3401810.5", "\t", "1", "END"},
       pointFile,
       {"OLD"},
       "Err:13 类型不匹配\n文件：@，第10行"},
      {"point file: blanks for a control X",
       {"HEADER", "KXY", "   ", "2", "3", "站3", "DXY", "HXY", "1", "2", "3", "END"},
       pointFile,
       {"OLD"},
       "Err:13 类型不匹配\n文件：@，第3行"},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    d.ui.messages.clear();
    const fs::path input = d.Write("in" + std::to_string(++n) + ".txt", c.input);
    WriteLines(scr, {"OLD"});
    WriteLines(fs::path(input).replace_extension(".DAT"), {"OLD"});
    const fs::path target = c.run(input);
    EXPECT_EQ(ReadBytes(target), Utf8ToGbk(JoinLines(c.written)));
    ASSERT_FALSE(d.ui.messages.empty());
    if (c.refused.empty()) {
      EXPECT_EQ(d.ui.messages.back().text.find("已经"), 0u) << d.ui.messages.back().text;
      continue;
    }
    std::string expected = c.refused;
    expected.replace(expected.find('@'), 1, input.string());
    EXPECT_EQ(d.ui.messages.back().text, expected);
  }
}

TEST(ConvertCommands, ListToCassLinesCopiesEveryLine) {
  Desk d;
  d.Choose(d.Write("list.txt", {"I1055   2532163.233   496573.073    27.24",
                                "T1\t2532000.1\t496500.2\t28.0", "P5 1 2", "P6 a b h x"}));
  zhuobiaozhuanhuan_Click(d.session);
  EXPECT_TRUE(d.ui.messages.empty());
  EXPECT_EQ(ReadLines(d.paths.resultFile()),
            (std::vector<std::string>{"I1055,131100,2532163.233,496573.073,27.24",
                                      "T1\t2532000.1\t496500.2\t28.0,131100,,,", "P5,131100,1,2,",
                                      "P6,131100,a,b,h"}));
  EXPECT_EQ(d.ui.opened.back(), d.paths.resultFile().string());
}

TEST(ConvertCommands, GuideFile) {
  Desk d;
  // The install folder as a Windows answer (mapped under the work folder)
  // and as a folder of this system; without its system folder nothing is
  // written and the full path is named.
  const std::string here = (d.root / "cass").string();
  struct Case {
    std::string answer, shown;
    fs::path system;
  };
  const Case cases[] = {
      {"C:\\CASS", "C:\\CASS\\system\\jcode.def", d.paths.workDir() / "C" / "CASS" / "SYSTEM"},
      {here, here + "/system/jcode.def", d.root / "cass" / "system"},
  };
  for (const Case &c : cases) {
    fs::create_directories(c.system.parent_path());
    d.ui.inputAnswers = {c.answer};
    updatejm_Click(d.session);
    EXPECT_EQ(d.ui.messages.back().text,
              "不能建立" + c.shown + "文件，请确定输入Cass安装的目录是否正确。");
    EXPECT_EQ(d.ui.messages.back().title, "错误");
    EXPECT_EQ(fs::directory_iterator(c.system.parent_path()), fs::directory_iterator());
    fs::create_directories(c.system);
    d.ui.inputAnswers = {c.answer};
    updatejm_Click(d.session);
    EXPECT_EQ(d.ui.messages.back().text, "已成功更新文件！");
    EXPECT_EQ(ReadLines(c.system / "jcode.def"), JcodeDefLines()) << c.answer;
  }
  d.ui.inputAnswers = {std::string("   ")};
  auto before = d.ui.messages.size();
  updatejm_Click(d.session);
  EXPECT_EQ(d.ui.messages.size(), before);
}

TEST(ConvertCommands, LevellingAndRoutesIntoTheDrawing) {
  Desk d(true);
  cad::ModelSpace ms = d.doc->GetModelSpace();
  ms.AddText(" bm1 ", {1000, 2000, 0}, 5);
  ms.AddText("BM1", {0, 0, 0}, 5);  // the first of the name wins
  ms.AddText("BM2", {1100, 2200, 0}, 5);
  fs::path file = d.Write("lev.txt", {"Bm1\tbm2 x 0.01234", "a b 123.6", "c", "BM2 BM9 x 1",
                                      "a b 1", "c", "BM1 BM2 x"});
  d.Choose(file);
  NASEWnumtoCAD_Click(d.session);
  EXPECT_EQ(ReadLines(file)[0], "Bm1 bm2 x 0.01234");  // tabs gone from the file
  ASSERT_EQ(ms.Count(), 3 + 3);
  EXPECT_EQ(ms.Item(3).value.Coordinates().value,
            (std::vector<double>{1000, 2000, 0, 1100, 2200, 0}));
  EXPECT_EQ(ms.Item(4).value.TextString().value, "H=0.0123");
  EXPECT_EQ(ms.Item(5).value.InsertionPoint().value.y, 2100 - 72);
  EXPECT_EQ(ms.Item(5).value.Layer().value, "BAK1");
  std::vector<std::string> texts;
  for (auto &m : d.ui.messages) texts.push_back(m.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "无法找到BM9\n" + FailurePlace(file.string(), 4)),
            texts.end());
  EXPECT_NE(texts.back().find("第7行起的测段不完整"), std::string::npos);
  EXPECT_FALSE(d.ui.fileRequests.back().clearFileName);  // the name chosen last is shown
  // Words the sections do not draw are no concern: a third line "nan" and a
  // name spelled Inf; a height that is no finite number leaves its section
  // undrawn and named, and the others are drawn.
  ms.AddText("Inf", {1200, 2400, 0}, 5);
  fs::path words =
      d.Write("words.txt", {"BM1 inf x 0.5", "a b 10", "nan", "BM2 BM1 x 1e999", "a b 10", "c"});
  d.Choose(words);
  long count = ms.Count();
  NASEWnumtoCAD_Click(d.session);
  EXPECT_EQ(ms.Count(), count + 3);
  EXPECT_EQ(ms.Item(count + 1).value.TextString().value, "H=0.5000");
  EXPECT_NE(d.ui.messages.back().text.find("第4行起的测段不完整"), std::string::npos);
  // A table without any section is refused with the file, nothing drawn.
  const long drawn = ms.Count();
  fs::path none = d.Write("none.txt", {"", " "});
  d.Choose(none);
  PCYnumbertoAutocad_Click(d.session);
  EXPECT_EQ(d.ui.messages.back().text,
            "文件数据为空或格式不对！\n" + FailurePlace(none.string(), 0));
  EXPECT_EQ(ms.Count(), drawn);

  // Two routes of a traverse table each; the heading line is no station.
  auto a = d.Write("a.xyh", {" 点名          X坐标         Y坐标          H高程",
                             "A1        100     200     1", "", "A2        110     210     1"});
  auto b = d.Write("b.xyh", {"B1 300 400 0", "B2 310 410 0"});
  d.ui.fileAnswers.push_back({a.string(), b.string()});
  d.ui.inputAnswers = {std::string("-1"), std::string("2.5")};
  long before = ms.Count();
  zhdxlxpl_Click(d.session);
  // Two lines joining stations, four labels; no block 8m in the drawing or
  // the work folder.
  EXPECT_EQ(ms.Count() - before, 2 + 4);
  EXPECT_EQ(d.ui.messages.back().text, "已经完成导线路线的绘制工作！");
  EXPECT_EQ(d.ui.inputPrompts.size(), 2u);  // a size of -1 is asked again
  // A route holding a station that is no coordinate, or none at all, is not
  // drawn: the others are, and the failed ones are named with file, line and
  // cause, with no word of success. With none to draw nothing is asked.
  auto c = d.Write("c.xyh", {"C1 1 2", "C2 nan 3"});
  auto e = d.Write("e.xyh", {});
  d.ui.fileAnswers = {{a.string(), c.string(), e.string()}, {c.string(), e.string()}};
  d.ui.inputAnswers = {std::string("2.5")};
  before = ms.Count();
  zhdxlxpl_Click(d.session);
  EXPECT_EQ(ms.Count() - before, 1 + 2);  // route a alone
  EXPECT_EQ(d.ui.messages.back().text, "以下文件未能绘制：\r" + FailurePlace(c.string(), 2) +
                                           "：Err:13 类型不匹配\r" + FailurePlace(e.string(), 0) +
                                           "：文件数据为空或格式不对！");
  EXPECT_EQ(d.ui.inputPrompts.size(), 3u);
  before = ms.Count();
  zhdxlxpl_Click(d.session);
  EXPECT_EQ(d.ui.messages.back().text.rfind("以下文件未能绘制：", 0), 0u);
  EXPECT_EQ(ms.Count(), before);
  EXPECT_EQ(d.ui.inputPrompts.size(), 3u);
}

TEST(ConvertCommands, GpsChain) {
  Desk d(true);
  const std::string pad(20, ' ');
  auto result =
      d.Write("net.txt", {"二维平差最后的结果", "1", "2", "3", "4", "5", "G01  100.0001  200",
                          pad + "  G01 G02", "G02  300  400.4", ""});
  d.Choose(result);
  dwar_gpsjx_Click(d.session);
  EXPECT_EQ(ReadLines(d.paths.resultFile()),
            (std::vector<std::string>{"G01   100.000   200.000", "G02   300.000   400.400"}));
  EXPECT_EQ(ReadLines(d.paths.workDir() / "66.txt").size(), 1u);
  EXPECT_EQ(d.doc->GetModelSpace().Count(), 1);
  EXPECT_EQ(d.ui.messages.back().text, "已经完成操作！,生成Watch.txt坐标文件。");

  std::string rowA = "G01  30 114 20";
  rowA.resize(51, ' ');
  rowA += "  15.6789  -0.0001";
  auto heights = d.Write(
      "h.RES", {"点号            纬度              经度    大地高    正常高      差值", rowA});
  d.ui.msgAnswers.push_back(MsgResult::Yes);
  d.Choose(heights);
  dwar_gpsjx_gc_Click(d.session);
  EXPECT_EQ(ReadLines(d.paths.resultFile()),
            (std::vector<std::string>{"G01   100.000   200.000    15.6789*",
                                      "G02   300.000   400.400没找到高程值"}));
  EXPECT_EQ(d.ui.messages.back().text, "不能找到点:;G02");
  // The question names the result file that Yes takes.
  EXPECT_EQ(d.ui.messages[d.ui.messages.size() - 2].text,
            d.paths.resultFile().string() + "是否为坐标文件？\r选择{ 否 }则另外选择坐标文件!");

  cad::ModelSpace ms = d.doc->GetModelSpace();
  ms.AddText("g01", {1, 1, 0}, 1);
  d.Choose(heights);
  dwar_gpsjx_nh_Click(d.session);
  EXPECT_EQ(ms.Item(ms.Count() - 1).value.TextString().value, "g01*");
  EXPECT_EQ(d.ui.messages.back().text, "全部的数据已处理,共 1 个！");
  // A file without table A marks nothing and says so, naming the file.
  const fs::path other = d.Write("other.txt", {"G01  100  200"});
  d.Choose(other);
  dwar_gpsjx_nh_Click(d.session);
  EXPECT_EQ(ms.Item(ms.Count() - 1).value.TextString().value, "g01*");
  EXPECT_EQ(
      d.ui.messages.back().text,
      "文件中没有拟合结果表（“点号            纬度              经度    大地高    正常高      "
      "差值”），未标记任何点。\n" +
          FailurePlace(other.string(), 0));

  // No marker: said, naming the file; watch.txt untouched.
  d.Choose(d.Write("none.RES", {"nothing"}));
  dwar_gpsjx_pmcg_Click(d.session);
  EXPECT_NE(d.ui.messages.back().text.find("none.RES"), std::string::npos);
  EXPECT_EQ(ReadLines(d.paths.resultFile()).size(), 2u);
}

// Table A's heights are copied as text, whatever they hold and whether their
// row is asked for or not; the marking reads the names alone.
TEST(ConvertCommands, GpsHeightsOfTableAAreCopiedAsText) {
  Desk d(true);
  const auto row = [](std::string name, const std::string &height) {
    name.resize(8, ' ');
    return name + std::string(43, 'x') + std::string(11 - height.size(), ' ') + height;
  };
  const fs::path heights =
      d.Write("h.RES", {"点号            纬度              经度    大地高    正常高      差值",
                        row("G01", "12.345"), row("G09", "*****"), ""});
  const fs::path coordinates = d.Write("c.RES", {"G01   1.000   2.000"});
  d.ui.msgAnswers.push_back(MsgResult::No);
  d.Choose(coordinates);
  d.Choose(heights);
  dwar_gpsjx_gc_Click(d.session);
  EXPECT_EQ(ReadLines(d.paths.resultFile()),
            std::vector<std::string>{"G01   1.000   2.000    12.345*"});
  cad::ModelSpace ms = d.doc->GetModelSpace();
  ms.AddText("G01", {1, 1, 0}, 1);
  ms.AddText("G09", {2, 1, 0}, 1);
  d.Choose(heights);
  dwar_gpsjx_nh_Click(d.session);
  EXPECT_EQ(ms.Item(ms.Count() - 2).value.TextString().value, "G01*");
  EXPECT_EQ(ms.Item(ms.Count() - 1).value.TextString().value, "G09*");
}

TEST(ConvertCommands, ZoneChangeRoundTrip) {
  Desk d(true);
  cad::ModelSpace ms = d.doc->GetModelSpace();
  ms.AddLine({438000.5, 2530000.25, 0}, {438100, 2530100, 0});
  ms.AddMText({438050, 2530050, 0}, 40, "注记");
  fs::path dxf = d.root / "dwg.dxf";
  ASSERT_TRUE(d.doc->SaveAs(dxf.string()));
  fs::path exchange = d.root / "jh.txt";
  d.Choose(dxf);
  d.ui.fileAnswers.push_back({exchange.string()});
  zhuobiaohuandai1scjhwj_Click(d.session);
  auto lines = ReadLines(exchange);
  ASSERT_EQ(lines.size(), 2u + 3u);  // LINE start, LINE end, MTEXT insertion (not its direction)

  // The outside program's answer: every point moved 1000 m east.
  std::vector<std::string> converted = {"[EARTHUNKNOWNDATA]"};
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    std::string n = GetField(lines[i], 1);
    double y = std::stod(GetField(lines[i], 2)), x = std::stod(GetField(lines[i], 3));
    converted.push_back(n + "," + std::to_string(y) + "," + std::to_string(x + 1000));
  }
  auto back = d.Write("out.txt", converted);
  fs::path out = d.root / "out.dxf";
  d.Choose(dxf);
  d.Choose(back);
  d.ui.fileAnswers.push_back({out.string()});
  zhuobiaohuandai1schdhwj_Click(d.session);
  EXPECT_NE(d.ui.messages.back().text.find("已经转换完成！"), std::string::npos);
  const std::string before = ReadBytes(dxf), after = ReadBytes(out);
  ASSERT_EQ(cad::CountDxfLines(before), cad::CountDxfLines(after));
  int changed = 0;
  for (std::size_t b = 0, a = 0; b < before.size() && a < after.size();) {
    const std::size_t be = std::min(before.find('\n', b), before.size());
    const std::size_t ae = std::min(after.find('\n', a), after.size());
    changed += before.substr(b, be - b) != after.substr(a, ae - a);
    b = be + 1, a = ae + 1;
  }
  EXPECT_EQ(changed, 6);
  auto check = cad::test::ezdxfAudit(out);
  if (check.available) {
    EXPECT_TRUE(check.ok) << check.output;
  }
  cad::Application app;
  app.Start();
  auto reread = app.GetDocuments().Open(out.string());
  ASSERT_TRUE(reread);
  auto line = reread.value->GetModelSpace().Item(0).value;
  EXPECT_NEAR(line.Coordinates().value[0], 439000.5, 1e-6);
}

// The exchange file holds the points of the ENTITIES section in file order,
// as GBK text with CR LF; the names of the drawing (GBK here) are no part of it.
TEST(ConvertCommands, ExchangeFileHoldsTheDrawingsPointsLineByLine) {
  Desk d;
  const fs::path dxf = d.root / "平潭.dxf";
  WriteBytes(dxf, Utf8ToGbk("  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"
                            "  0\r\nPOINT\r\n  8\r\n站3\r\n 10\r\n438000.12345\r\n"
                            " 20\r\n2530000.00005\r\n 30\r\n0\r\n"
                            "  0\r\nLINE\r\n  8\r\n路\r\n 10\r\n-1.5e3\r\n 20\r\n+7\r\n"
                            " 11\r\n0\r\n 21\r\n5\r\n"
                            "  0\r\nTEXT\r\n  1\r\n平潭\r\n 10\r\n  12.3456789\r\n 20\r\n9\r\n"
                            "  0\r\nENDSEC\r\n  0\r\nEOF\r\n"));
  const fs::path exchange = d.root / "路" / "jh.txt";
  fs::create_directories(exchange.parent_path());
  d.Choose(dxf);
  d.Choose(exchange);
  zhuobiaohuandai1scjhwj_Click(d.session);
  EXPECT_EQ(ReadBytes(exchange),
            "[EARTHKNOWNDATA]\r\n10,2530000.0001,438000.1235,\r\n20,7.0000,-1500.0000,\r\n"
            "32,9.0000,12.3457,\r\n[EARTHUNKNOWNDATA]\r\n");
  ASSERT_EQ(d.ui.messages.size(), 1u);
  EXPECT_EQ(d.ui.messages[0].text, "已经生成平差易交数据文件" + exchange.string() +
                                       "\r\n请在使用[平差易->工具->大地正反算]调入该文件。");
}

// The exchange file, and the drawing written back from the converted one,
// are written while the drawing is read: a drawing refused anywhere, after
// its last point too, leaves no file and no temporary copy beside it, and a
// file that was there stays as it was. The refusal is told in the drawing
// reader's words; a converted point that fails, as that.
TEST(ConvertCommands, ExchangeFileOfARefusedDrawingLeavesNothing) {
  Desk d;
  // Points enough that their lines fill several blocks of the file's copy
  // before the refusal comes.
  const auto points = [](int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i)
      text +=
          "  0\r\nPOINT\r\n  8\r\n\xD5\xBE"
          "3\r\n 10\r\n" +
          std::to_string(438000 + i) + ".25\r\n 20\r\n" + std::to_string(2530000 + i) + ".5\r\n";
    return text;
  };
  const std::string head = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  const std::string end = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  const struct {
    const char *name;
    std::string dxf;
    std::string converted;  // the point the write-back reads
    const char *says;       // the failure of a sound drawing; null for the reader's words
  } cases[] = {
      {"no ENDSEC", head + points(0, 80000) + "  0\r\nEOF\r\n", "10,1,2", nullptr},
      {"no number halfway",
       head + points(0, 40000) + "  0\r\nPOINT\r\n 10\r\n1\r\n 20\r\nx2\r\n" +
           points(40000, 80000) + end,
       "10,1", nullptr},
      {"no EOF", head + points(0, 80000) + "  0\r\nENDSEC\r\n", "10,1,2", nullptr},
      {"a number beyond the range, too long to hold",
       head + points(0, 40000) + "  0\r\nPOINT\r\n 10\r\n1" +
           std::string(cad::kDxfHeldLineBytes, '0') + "\r\n 20\r\n2\r\n" + points(40000, 80000) +
           end,
       "10,1,2", nullptr},
      {"a point short of its x", head + points(0, 80000) + end, "10,1", "Err: 9"},
      {"a point past the end", head + points(0, 80000) + end,
       std::to_string(4 + 8 * 80000 + 3) + ",1,2", "文件数据为空或格式不对！"},
  };
  for (const auto &c : cases) {
    for (const bool back : {false, true}) {
      for (const bool existed : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (back ? ", written back" : ", exchange file") +
                     (existed ? ", over a file" : ""));
        const fs::path dir = d.root / "refused";
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path dxf = dir / "站3.dxf", written = dir / (back ? "out.dxf" : "jh.txt");
        WriteBytes(dxf, c.dxf);
        const fs::path converted = d.root / "out.txt";
        WriteLines(converted, {"[EARTHUNKNOWNDATA]", c.converted});
        if (existed) WriteBytes(written, "old");
        d.ui.messages.clear();
        d.Choose(dxf);
        if (back) {
          d.Choose(converted);
          d.Choose(written);
          zhuobiaohuandai1schdhwj_Click(d.session);
        } else {
          d.Choose(written);
          zhuobiaohuandai1scjhwj_Click(d.session);
        }
        ASSERT_EQ(d.ui.messages.size(), 1u);
        const std::string &text = d.ui.messages[0].text;
        if (c.says) {
          if (!back) continue;  // the exchange file is written
          EXPECT_TRUE(text.starts_with(c.says)) << text;
        } else {
          try {
            cad::Drawing::readFromMemory(c.dxf, dxf.string());
            ADD_FAILURE() << "taken";
          } catch (const cad::DxfError &e) {
            EXPECT_EQ(text, "文件数据为空或格式不对！\n" +
                                FailurePlace(dxf.string(), int(e.line())) + "\n" + e.what());
          }
        }
        if (existed)
          EXPECT_EQ(ReadBytes(written), "old");
        else
          EXPECT_FALSE(fs::exists(written));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
                  existed ? 2 : 1);
      }
    }
  }
}

// A drawing that changes while it is read is read as it was when it was
// opened, as the drawing reader reads it: one completed meanwhile (its last
// groups written after the first piece was read) is refused as it stood, in
// the reader's words, and neither the exchange file nor the drawing written
// back is left.
TEST(ConvertCommands, ADrawingCompletedWhileItIsReadIsRefusedAsItStood) {
  Desk d;
  const std::string end = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  const std::string opened = Utf8ToGbk(
      "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"
      "  0\r\nPOINT\r\n  8\r\n站3\r\n 10\r\n438000.25\r\n 20\r\n2530000.5\r\n"
      "  0\r\nTEXT\r\n  1\r\n平潭\r\n 10\r\n438001\r\n 20\r\n2530001\r\n");
  std::string words;
  int line = 0;
  try {
    cad::Drawing::readFromMemory(opened, (d.root / "路.dxf").string());
  } catch (const cad::DxfError &e) {
    words = e.what();
    line = int(e.line());
  }
  ASSERT_NE(words.find("缺少 EOF"), std::string::npos) << words;
  static fs::path growing;
  static std::string rest;
  growing = d.root / "路.dxf";
  rest = end;
  g_readPieceHook = [](const fs::path &read) {
    if (read != growing || rest.empty()) return;
    std::ofstream(read, std::ios::binary | std::ios::app) << rest;
    rest.clear();
  };
  const fs::path converted = d.Write("out.txt", {"[EARTHUNKNOWNDATA]", "10,1,2"});
  for (const bool back : {false, true}) {
    SCOPED_TRACE(back ? "written back" : "exchange file");
    WriteBytes(growing, opened);
    rest = end;
    const fs::path written = d.root / (back ? "out.dxf" : "jh.txt");
    d.ui.messages.clear();
    d.Choose(growing);
    if (back) d.Choose(converted);
    d.Choose(written);
    if (back)
      zhuobiaohuandai1schdhwj_Click(d.session);
    else
      zhuobiaohuandai1scjhwj_Click(d.session);
    EXPECT_TRUE(rest.empty());  // completed while it was read
    ASSERT_EQ(d.ui.messages.size(), 1u);
    EXPECT_EQ(d.ui.messages[0].text,
              "文件数据为空或格式不对！\n" + FailurePlace(growing.string(), line) + "\n" + words);
    EXPECT_FALSE(fs::exists(written));
  }
  g_readPieceHook = nullptr;
}

}  // namespace
}  // namespace varnoth::convert
