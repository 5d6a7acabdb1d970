#include <gtest/gtest.h>

#include <functional>

#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "common/paths.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "convert/convert_commands.h"
#include "session_host.h"
#include "test_support.h"

namespace varnoth::convert {
namespace {

namespace fs = std::filesystem;

struct Desk : test::SessionHost {
  explicit Desk(bool host = false) : SessionHost("convert_damaged", host) {}
  fs::path Bytes(const std::string &name, const std::string &bytes) {
    fs::path p = root / name;
    WriteBytes(p, bytes);
    return p;
  }
  void Choose(const fs::path &p) { ui.fileAnswers.push_back({p.string()}); }
};

TEST(DamagedInputs, PointFilesNameTheFileAndLine) {
  Desk d(true);
  const struct {
    const char *name;
    std::string bytes;
    std::string message;  // "" for none; the file stands for "@"
    long plotted;
  } cases[] = {
      {"empty", "", "文件数据为空或格式不对！\n文件：@", 0},
      {"NUL bytes", std::string(6, '\0'),
       "文件数据为空或格式不对！\n文件：@，第1行\n行中有空字符（NUL），不是文本文件", 0},
      {"not GBK", "1,F1,1,2,0\r\n\x81\x20\r\n",
       "文件数据为空或格式不对！\n文件：@，第2行\n文字的编码不对，无法转换", 0},
      {"nan", "1,F1,1,2,0\r\n2,F1,nan,2,0\r\n", "Err:13 类型不匹配\n文件：@，第2行", 2},
      {"inf", "1,F1,-inf,2,0\r\n", "Err:13 类型不匹配\n文件：@，第1行", 0},
      {"1e999", "1,F1,1,1e999,0\r\n", "Err:6 溢出\n文件：@，第1行", 0},
      {"a missing field", "1,F1,1\r\n", "Err:9 下标越界\n文件：@，第1行", 0},
      {"Linux line ends", "1,F1,1,2,0\n2,F1,3,4,0\n", "", 4},
      {"old Mac line ends", "1,F1,1,2,0\r2,F1,3,4,0\r", "", 4},
      {"a bare comma", ",\r\n", "", 0},
  };
  cad::ModelSpace ms = d.doc->GetModelSpace();
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    d.ui.messages.clear();
    const long before = ms.Count();
    const fs::path file =
        d.Bytes(std::string("p").append(std::to_string(++n)).append(".DAT"), c.bytes);
    d.Choose(file);
    zhanhuidandianwei_Click(d.session);
    std::string expected = c.message;
    if (auto at = expected.find('@'); at != std::string::npos)
      expected.replace(at, 1, file.string());
    if (expected.empty()) {
      EXPECT_TRUE(d.ui.messages.empty()) << d.ui.messages.front().text;
    } else {
      ASSERT_EQ(d.ui.messages.size(), 1u);
      EXPECT_EQ(d.ui.messages[0].text, expected);
    }
    EXPECT_EQ(ms.Count() - before, c.plotted);
  }
}

TEST(DamagedInputs, FieldBookNamesWhereItBrokeOff) {
  Desk d;
  const fs::path book = d.Bytes("cut.500", "H\r\nF 1\r\n1\r\n");
  d.Choose(book);
  zhuanhuanwyczwj_Click(d.session);
  ASSERT_EQ(d.ui.messages.size(), 1u);
  EXPECT_EQ(d.ui.messages[0].text, "文件数据为空或格式不对！\n文件：" + book.string() + "，第3行");
  // A book typed on Linux converts like one from Windows.
  d.ui.messages.clear();
  d.Choose(d.Bytes("lf.500", "H\nF 12\n100.5\n200.25\nKXY\n"));
  zhuanhuanwyczwj_Click(d.session);
  EXPECT_EQ(ReadLines(d.root / "lf.DAT"), std::vector<std::string>{"1,F1,200.25,100.5,0"});
}

TEST(DamagedInputs, GpsResultCutOffAfterItsMarkerKeepsTheLastList) {
  Desk d;
  WriteLines(d.paths.resultFile(), {"OLD   1.000   2.000"});
  const struct {
    const char *name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"cut off after the marker", "x\r\n二维平差最后的结果\r\n1\r\n2\r\n", "结果为空：@"},
      {"only headings and baselines",
       "二维平差最后的结果\r\n1\r\n2\r\n3\r\n4\r\n5\r\n" + std::string(22, ' ') + "G01 G02\r\n",
       "结果为空：@"},
      {"a coordinate that is no number",
       "二维平差最后的结果\r\n1\r\n2\r\n3\r\n4\r\n5\r\nG01  nan  200\r\n",
       "Err:13 类型不匹配\n文件：@，第7行"},
      {"a coordinate beyond range",
       "二维平差最后的结果\r\n1\r\n2\r\n3\r\n4\r\n5\r\nG01  1e999  200\r\n",
       "Err:6 溢出\n文件：@，第7行"},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = d.Bytes("r" + std::to_string(++n) + ".RES", Utf8ToGbk(c.bytes));
    d.Choose(file);
    dwar_gpsjx_pmcg_Click(d.session);
    std::string expected = c.message;
    expected.replace(expected.find('@'), 1, file.string());
    EXPECT_EQ(d.ui.messages.back().text, expected);
    EXPECT_EQ(ReadLines(d.paths.resultFile()), std::vector<std::string>{"OLD   1.000   2.000"});
  }
  // A whole file written on Linux gives its list.
  d.Choose(d.Bytes("lf.RES",
                   Utf8ToGbk("二维平差最后的结果\n1\n2\n3\n4\n5\nG01  100  200\nG02  3  4\n")));
  dwar_gpsjx_pmcg_Click(d.session);
  EXPECT_EQ(d.ui.messages.back().text, "平面成果输出到Watch.txt文件中！");
  EXPECT_EQ(ReadLines(d.paths.resultFile()),
            (std::vector<std::string>{"G01   100.000   200.000", "G02   3.000   4.000"}));
}

// A number the commands copy from a file into another (field book, exchange
// file, fitted heights) that is text, nan, inf or beyond the coordinates'
// range is refused naming the file and its line; nothing is written.
TEST(DamagedInputs, NumbersCopiedOnNameTheFileAndLine) {
  Desk d;
  std::string rowA = "G01  30 114 20";
  rowA.resize(51, ' ');
  const std::string heading =
      "点号            纬度              经度    大地高    正常高      差值";
  const fs::path dxf = d.Bytes("in.dxf",
                               "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n1.5\n20\n2.5\n"
                               "0\nENDSEC\n0\nEOF\n");
  const fs::path out = d.root / "out.dxf";
  const auto book = [&](const fs::path &f) {
    d.Choose(f);
    zhuanhuanwyczwj_Click(d.session);
  };
  const auto exchange = [&](const fs::path &f) {
    d.Choose(dxf);
    d.Choose(f);
    d.Choose(out);
    zhuobiaohuandai1schdhwj_Click(d.session);
  };
  const struct {
    const char *name;
    std::string file, bytes;  // the damaged file
    std::function<void(const fs::path &)> run;
    std::string message;  // "@" stands for the damaged file
    fs::path unwritten;
  } cases[] = {
      {"field book: nan", "nan.500", "H\r\nF 1\r\nnan\r\n2\r\nKXY\r\n", book,
       "Err:13 类型不匹配\n文件：@，第3行", d.root / "nan.DAT"},
      {"field book: control height inf", "inf.500", "H\r\nKXY\r\n1\r\n2\r\ninf\r\nK1\r\nDXY\r\n",
       book, "Err:13 类型不匹配\n文件：@，第5行", d.root / "inf.DAT"},
      {"field book: beyond range", "big.500", "H\r\nF 1\r\n1\r\n-1.79e308\r\nKXY\r\n", book,
       "Err:6 溢出\n文件：@，第4行", d.root / "big.DAT"},
      {"exchange file: text", "abc.txt", "[EARTHUNKNOWNDATA]\r\n8,abc,2\r\n", exchange,
       "Err: 13 类型不匹配\n文件：@，第2行", out},
      {"exchange file: empty", "empty.txt", "", exchange, "文件数据为空或格式不对！\n文件：@", out},
      // Table A's height is copied as text; table B's is formatted.
      {"fitted heights: nan in table B",
       "h.RES",
       Utf8ToGbk(heading + "\r\n" + "G05" + rowA.substr(3) + "  *****\r\n\r\n" +
                 "点号           概略纬度           概略经度      大地高      正常高\r\n"
                 "----\r\nG09  30 114 20  25.0       nan\r\nG01  30 114 20  25.0       nan\r\n"),
       [&](const fs::path &f) {
         d.ui.msgAnswers.push_back(MsgResult::Yes);
         d.Choose(f);
         dwar_gpsjx_gc_Click(d.session);
       },
       "Err:13 类型不匹配\n文件：@，第7行",
       {}},
  };
  WriteLines(d.paths.resultFile(), {"G01   100.000   200.000"});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    d.ui.messages.clear();
    const fs::path file = d.Bytes(c.file, c.bytes);
    c.run(file);
    std::string expected = c.message;
    expected.replace(expected.find('@'), 1, file.string());
    ASSERT_FALSE(d.ui.messages.empty());
    EXPECT_EQ(d.ui.messages.back().text, expected);
    if (!c.unwritten.empty()) {
      EXPECT_FALSE(fs::exists(c.unwritten));
    }
  }
  EXPECT_EQ(ReadLines(d.paths.resultFile()), std::vector<std::string>{"G01   100.000   200.000"});
}

// The control-point script ends on a damaged list with a message naming the
// file (and the line), never silently; the last script stays.
TEST(DamagedInputs, ControlPointScriptSaysWhyItEnds) {
  Desk d;
  WriteLines(d.paths.ProgramFolder() / "zd.scr", {"OLD"});
  const struct {
    const char *name;
    std::string bytes;
    const char *layout;
    std::string message;  // "@" stands for the file
  } cases[] = {
      {"NUL", std::string("P1 1 2 3\r\nP2 1\0 2 3\r\n", 22), "1",
       "62 输入超出文件尾：@ 第2行\n行中有空字符（NUL），不是文本文件"},
      {"a field missing", "P1,1,2,3\r\nP2,1,2\r\n", "2", "Err:9 下标越界\n文件：@，第2行"},
      {"text for a number", "P1 1 abc 3\r\n", "1", "Err:13 类型不匹配\n文件：@，第1行"},
      {"beyond range", "P1 1.79e308 2 3\r\n", "1", "Err:6 溢出\n文件：@，第1行"},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = d.Bytes("k" + std::to_string(++n) + ".txt", c.bytes);
    d.Choose(file);
    d.ui.inputAnswers = {std::string("所有"), std::string(c.layout)};
    djdaoxiao_Click(d.session, 0);
    std::string expected = c.message;
    expected.replace(expected.find('@'), 1, file.string());
    ASSERT_FALSE(d.ui.messages.empty());
    EXPECT_EQ(d.ui.messages.back().text, expected);
    EXPECT_EQ(ReadLines(d.paths.ProgramFolder() / "zd.scr"), std::vector<std::string>{"OLD"});
  }
  d.Choose(d.root);
  djdaoxiao_Click(d.session, 0);
  EXPECT_NE(d.ui.messages.back().text.find("这是文件夹，不是文件"), std::string::npos);
}

TEST(DamagedInputs, GpsBaselinesThatCannotBeWrittenEndTheCommandSaid) {
  Desk d(true);
  const fs::path blocked = d.paths.MapWindowsPath("d:\\66.txt");
  fs::create_directories(blocked);  // a folder where the baseline list goes
  d.Choose(d.Bytes("b.txt", Utf8ToGbk("二维平差最后的结果\r\n1\r\n2\r\n3\r\n4\r\n5\r\n"
                                      "G01  100  200\r\nG02  3  4\r\n")));
  dwar_gpsjx_Click(d.session);
  ASSERT_EQ(d.ui.messages.size(), 1u);
  EXPECT_EQ(d.ui.messages[0].text,
            "基线文件未能写入\n文件：" + blocked.string() + "\n那是一个文件夹");
  for (const std::string &said : d.input.commandLine)
    EXPECT_EQ(said.find("共处理"), std::string::npos) << said;
  EXPECT_TRUE(fs::is_directory(blocked));
}

}  // namespace
}  // namespace varnoth::convert
