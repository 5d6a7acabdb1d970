#include "traverse/result_docs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/textfile.h"
#include "common/vberror.h"
#include "office/word_session.h"
#include "traverse/result_doc_commands.h"
#include "traverse_test_util.h"
#include "word_fixture.h"

namespace varnoth::traverse {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using test::TraverseEnv;
using varnoth::test::SaveWordDocument;
using varnoth::test::WordParagraph;
using varnoth::test::WordTable;

const Lines kHeader = {"点名", "X", "Y", "H", "备注"};

// A coordinate table: the header, then one row per point.
std::string CoordinateTable(const std::vector<Lines> &points) {
  std::vector<Lines> rows{kHeader};
  rows.insert(rows.end(), points.begin(), points.end());
  return WordTable(rows);
}

Lines Flatten(const std::vector<Lines> &rows) {
  Lines cells;
  for (const Lines &r : rows) cells.insert(cells.end(), r.begin(), r.end());
  return cells;
}

TEST(ResultDocs, RowsKnownPointsAndFormats) {
  // Eleven rows: the header, then rows 2 to 4 known points (one remark with a
  // leading blank), a remark that merely contains the words, heights to
  // format, a name with a trailing blank.
  const std::vector<Lines> rows = {kHeader,
                                   {"P1 ", "100.5", "200.25", "12.3456", ""},
                                   {"K1", "1", "2", "3", "已知点"},
                                   {"K2", "1", "2", "3", " 已知点A"},
                                   {"K3", "1", "2", "3", "已知点"},
                                   {"P2", "101", "201", "7", "非已知点"},
                                   {"P3", "102", "202", "", "\t已知点"},
                                   {"P4", "103", "203", "高程", ""},
                                   {"P5", "104", "204", "-0.0004", ""},
                                   {"P6", "105", "205", "1e2", ""},
                                   {"P7", "106", "206", "0", ""}};
  const Lines cells = Flatten(rows);
  ASSERT_EQ(cells.size(), 55u);
  EXPECT_EQ(AdjustedPointLines(cells, 3),
            (Lines{"P1    100.5  200.25  12.346", "P2   101  201  7.000", "P3   102  202  ",
                   "P4   103  203  高程", "P5   104  204  -0.000", "P6   105  205  100.000",
                   "P7   106  206  0.000"}));
  EXPECT_EQ(AdjustedPointLines(cells, 2).front(), "P1   100.5  200.25  12.346");
  // Twelve cells: one row, cells 6 to 10; 11 and 12 are not read.
  const Lines twelve = {"a", "b", "c", "d", "e", "N", "X", "Y", "H", "", "Z", "Z"};
  EXPECT_EQ(AdjustedPointLines(twelve, 2), Lines{"N  X  Y  H"});
  EXPECT_TRUE(AdjustedPointLines({"a", "b", "c", "d"}, 2).empty());
  EXPECT_EQ(TableCountLogLine(1, "DX01.doc", 3), "1DX01.doc成果表格:3");
  // Known points are listed whatever their remark.
  const Lines known = Flatten(
      {kHeader, {"K1", "100.5", "200.25", "12.3", "已知点"}, {"K2", " 7 ", "8", "45.6", ""}});
  EXPECT_EQ(DocKnownPointList("DX01.doc", known),
            (Lines{"K1,100.5,200.25,12.300,导线:DX01.doc", "K2, 7 ,8,45.600,导线:DX01.doc"}));
  EXPECT_EQ(KnownPointCheckLines("DX01.doc", true, known),
            (Lines{"", "导线:DX01.doc", "K1   100.5  200.25  12.300", "K2    7   8  45.600"}));
  EXPECT_EQ(KnownPointCheckLines("DX02.doc", false, {}), (Lines{"", "导线:DX02.doc"}));
}

TEST(ResultDocs, CellTextsInDocumentOrderWithoutTheirMarks) {
  varnoth::test::TempDir tmp("result_cells");
  const std::string path = (tmp.path / "a.docx").string();
  ASSERT_TRUE(SaveWordDocument(path, WordParagraph("成果") + WordTable({{"点名", " X "}}) +
                                         CoordinateTable({{"P1 ", "1", "2", "3", ""}})));
  office::word::Application app;
  office::word::Document *d = nullptr;
  ASSERT_TRUE(app.Open(path, &d));
  office::word::Table t;
  ASSERT_TRUE(d->GetTable(1, &t));
  EXPECT_EQ(TableCellTexts(t), (Lines{"点名", " X "}));
  ASSERT_TRUE(d->GetTable(2, &t));
  EXPECT_EQ(TableCellTexts(t), Flatten({kHeader, {"P1 ", "1", "2", "3", ""}}));
}

TEST(ResultDocs, OutsideLibrarysDocumentReads) {
  if (!varnoth::test::RunShell("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1").ok())
    GTEST_SKIP() << "python3-docx is not installed";
  varnoth::test::TempDir tmp("result_py");
  const fs::path made = tmp.path / "py.docx";
  const std::string out = varnoth::test::RunPython(
      "import docx\n"
      "d = docx.Document()\n"
      "d.add_paragraph('平差结果')\n"
      "t = d.add_table(rows=3, cols=5)\n"
      "for r, row in enumerate([['点名','X','Y','H','备注'],"
      "['K1','1.0','2.0','3','已知点'],['P1 ','10.5','20.5','4.56789','']]):\n"
      "    for c, v in enumerate(row): t.cell(r, c).text = v\n"
      "d.save('" +
      made.string() + "')\n");
  ASSERT_TRUE(fs::exists(made)) << out;
  office::word::Application app;
  office::word::Document *d = nullptr;
  ASSERT_TRUE(app.Open(made.string(), &d));
  office::word::Table t;
  ASSERT_TRUE(d->GetTable(d->TableCount(), &t));
  EXPECT_EQ(AdjustedPointLines(TableCellTexts(t), 2), Lines{"P1   10.5  20.5  4.568"});
}

TEST(ResultDocs, PrecisionPhrasesAndRoute) {
  PrecisionFigures f;
  const struct {
    const char *paragraph;
    bool goOn;
  } scan[] = {
      {"未知坐标点个数：5\r", true},
      {"  路径：-G1-G2-G3-G4-\r", true},
      {"路径：-X1-X2-X3-\r", true},  // only the first route counts
      {"方位角闭合差=-7.84(s),限差=±24.49(s)\r", true},
      {"总边长[s]=1234.567(m),全长相对闭合差K=1/12345,平均边长=123.456(m)\r", true},
      {"高程路线闭合差=-12.3(mm),高程路线允许闭合差（等外水准±40√L）= ±34.6(mm)\r", false},
  };
  for (const auto &s : scan) EXPECT_EQ(ScanPrecisionParagraph(s.paragraph, f), s.goOn);
  EXPECT_EQ(PrecisionLine(f), "G1→G2…G3→G4 1234.567 6 123.46 5 -7.84 ±24.49 1/12345 -12.3 ±34.6");
  PrecisionFigures g;
  EXPECT_FALSE(ScanPrecisionParagraph(" 序号:<2>:无定向导线 \r", g));
  EXPECT_TRUE(ScanPrecisionParagraph("序号:<2>:无定向导线。\r", g));
  // A route of three fields; the figures not found stay empty.
  g.route = "-A-B-C";
  EXPECT_EQ(PrecisionLine(g), "A→B…A→B" + std::string(9, ' '));
  for (const char *route : {"", "A-B"}) {
    try {
      RouteDisplay(route);
      ADD_FAILURE() << route;
    } catch (const VbError &e) {
      EXPECT_EQ(e.number, kErrSubscript);
    }
  }
  // A field too short for its lengths.
  PrecisionFigures h;
  try {
    ScanPrecisionParagraph("方位角闭合差=1,2\r", h);
    ADD_FAILURE();
  } catch (const VbError &e) {
    EXPECT_EQ(e.number, kErrInvalidCall);
  }
}

// Result documents in the work folder and the commands' runs over them.
struct DocsEnv : TraverseEnv {
  std::vector<std::string> captions;
  DocsEnv() {
    ctx.showCaption = [this](const std::string &c) { captions.push_back(c); };
  }
  std::string Doc(const std::string &name, const std::string &body) {
    const fs::path dir = root / "work" / "成果";
    fs::create_directories(dir);
    const std::string path = (dir / name).string();
    EXPECT_TRUE(SaveWordDocument(path, body));
    return path;
  }
  Lines Watch() { return ReadLines(paths.resultFile()); }
  fs::path Bak() { return root / "work" / "bak1.txt"; }
};

TEST(ResultDocCommands, BatchSkipsDocumentsWithoutTablesAndLogsTables) {
  DocsEnv env;
  const std::string a = env.Doc("DX01.docx", CoordinateTable({{"K1", "1", "2", "3", "已知点"}}) +
                                                 CoordinateTable({{"P1", "10", "20", "1.5", ""},
                                                                  {"K2", "11", "21", "2", "已知点"},
                                                                  {"P2 ", "12", "22", "2.5", ""}}));
  const std::string b = env.Doc("DX02.docx", WordParagraph("无表格"));
  const std::string c = env.Doc("DX03.docx", CoordinateTable({{"P3", "13", "23", "7", ""}}));
  env.ui.fileAnswers = {{a, b, c}};
  piliangoutcg_Click(env.ctx);
  EXPECT_EQ(env.ui.fileRequests.back().title, "选择平差易成果文件");
  EXPECT_TRUE(env.ui.fileRequests.back().multiSelect);
  EXPECT_EQ(env.Watch(), (Lines{"P1  10  20  1.500", "P2   12  22  2.500", "P3  13  23  7.000"}));
  EXPECT_EQ(ReadLines(env.Bak()), (Lines{"1DX01.docx成果表格:2", "3DX03.docx成果表格:1"}));
  EXPECT_EQ(env.ui.opened, (Lines{env.paths.resultFile().string(), env.Bak().string()}));
  EXPECT_EQ(env.captions, (Lines{"处理：DX01.docx", "处理：DX02.docx", "处理：DX03.docx", ""}));
  EXPECT_TRUE(env.ui.messages.empty());

  // The known points of the first tables, in both forms.
  env.ui.fileAnswers = {{a, b, c}};
  DXcheckprintout_yzd_Click(env.ctx);
  EXPECT_EQ(env.Watch(), (Lines{"", "导线:DX01.docx", "K1   1  2  3.000", "", "导线:DX02.docx", "",
                                "导线:DX03.docx", "P3   13  23  7.000"}));
  env.ui.fileAnswers = {{c, a}};
  DXcheckprintout_outputyzd_Click(env.ctx);
  EXPECT_EQ(env.Watch(), (Lines{"P3,13,23,7.000,导线:DX03.docx", "K1,1,2,3.000,导线:DX01.docx"}));

  // Only documents without tables: nothing announced, the result file left.
  env.ui.opened.clear();
  env.ui.fileAnswers = {{b}};
  piliangoutcg_Click(env.ctx);
  EXPECT_EQ(env.ui.messages.back().text, "找不到指定的内容！");
  EXPECT_TRUE(env.ui.opened.empty());
  EXPECT_EQ(env.Watch().size(), 2u);

  // A document the word processor cannot read stops the run after the
  // first's lines; so does a missing one, named with why; neither is shown.
  const fs::path broken = env.root / "work" / "成果" / "坏.docx";
  WriteText(broken, "no zip");
  env.ui.messages.clear();
  env.ui.fileAnswers = {{c, broken.string(), a}, {c, (env.root / "none.docx").string(), a}};
  piliangoutcg_Click(env.ctx);
  EXPECT_EQ(env.ui.messages.back().text, "不能打开文件:" + broken.string());
  EXPECT_EQ(env.ui.messages.back().icon, MsgIcon::Stop);
  EXPECT_EQ(env.Watch(), Lines{"P3  13  23  7.000"});
  EXPECT_EQ(ReadLines(env.Bak()), Lines{"1DX03.docx成果表格:1"});
  piliangoutcg_Click(env.ctx);
  ASSERT_EQ(env.ui.messages.size(), 2u);
  EXPECT_EQ(env.ui.messages.back().text,
            "不能打开文件:" + (env.root / "none.docx").string() + "\n文件不存在");
  EXPECT_TRUE(env.ui.opened.empty());
  EXPECT_EQ(env.captions.back(), "");
}

// The cells are copied on as they stand: a coordinate that is no number,
// a missing one (a known point with a height only) and a height that is no
// finite number pass unchanged; a height that is a number takes "0.000".
TEST(ResultDocCommands, CellsAreCopiedAsTheyStand) {
  DocsEnv env;
  const std::string doc = env.Doc("DX01.docx", CoordinateTable({{"P1", "10", "20", "1.5", ""},
                                                                {"BM9", "", "", "45.6", "已知点"},
                                                                {"P2", "nan", "1e999", "inf", ""},
                                                                {"P3", "abc", "20", "无", ""}}));
  env.ui.fileAnswers = {{doc}};
  DXcheckprintout_outputyzd_Click(env.ctx);
  EXPECT_EQ(env.Watch(), (Lines{"P1,10,20,1.500,导线:DX01.docx", "BM9,,,45.600,导线:DX01.docx",
                                "P2,nan,1e999,inf,导线:DX01.docx", "P3,abc,20,无,导线:DX01.docx"}));
  // The adjusted points pass over the known point.
  env.ui.fileAnswers = {{doc}};
  piliangoutcg_Click(env.ctx);
  EXPECT_EQ(env.Watch(), (Lines{"P1  10  20  1.500", "P2  nan  1e999  inf", "P3  abc  20  无"}));
  EXPECT_EQ(env.ui.opened.size(), 3u);  // watch.txt twice, then the log
}

TEST(ResultDocCommands, ActiveDocumentListsItsLastTable) {
  DocsEnv env;
  office::word::RunningWord word(env.ui, (env.root / "work").string(),
                                 (env.root / "data").string());
  env.ctx.word = &word;
  const std::string none = env.Doc("空.docx", WordParagraph("无表格"));
  const std::string doc = env.Doc(
      "DX.docx",
      CoordinateTable({{"K0", "0", "0", "0", "已知点"}}) +
          CoordinateTable({{"P1 ", "10", "20", "1.5", ""}, {"K1", "1", "2", "3", "已知点"}}));
  env.ui.fileAnswers = {{none}};
  shuchudangqiancg_Click(env.ctx);
  ASSERT_EQ(env.ui.messages.size(), 2u);
  EXPECT_EQ(env.ui.messages[0].text, "找不到指定的内容！");
  EXPECT_EQ(env.ui.messages[1].text, "错误号：9 下标越界");
  EXPECT_FALSE(fs::exists(env.paths.resultFile()));
  env.ui.fileAnswers = {{doc}};
  shuchudangqiancg_Click(env.ctx);
  EXPECT_EQ(env.Watch(), Lines{"P1    10  20  1.500"});
  EXPECT_EQ(env.ui.opened, Lines{env.paths.resultFile().string()});
  shuchudangqiancg_Click(env.ctx);  // cancelled: nothing more
  EXPECT_EQ(env.ui.messages.size(), 2u);
  EXPECT_EQ(env.ui.opened.size(), 1u);
}

TEST(ResultDocCommands, PrecisionOfTheListedTraverses) {
  DocsEnv env;
  Lines filler(4, "平差报告");
  std::string dx1;
  for (const std::string &p : filler) dx1 += WordParagraph(p);
  for (const char *p :
       {"未知坐标点个数：5", "路径：-G1-G2-G3-G4-", "方位角闭合差=-7.84(s),限差=±24.49(s)",
        "总边长[s]=1234.567(m),全长相对闭合差K=1/12345,平均边长=123.456(m)",
        "高程路线闭合差=-12.3(mm),高程路线允许闭合差（等外水准±40√L）= ±34.6(mm)"})
    dx1 += WordParagraph(p);
  env.Doc("DX1.docx", dx1);
  // Another letter case; it lacks the azimuth and stops at the orientation-free traverse.
  env.Doc("DX2.DOCX", WordParagraph("未知坐标点个数：3") + WordParagraph("路径：-A-B-C") +
                          WordParagraph("序号:<2>:无定向导线") +
                          WordParagraph("方位角闭合差=-1.00(s),限差=±2.00(s)"));
  // Forty paragraphs and no height phrase.
  std::string dx3 = WordParagraph("路径：-A-B-C");
  for (int i = 0; i < 38; ++i) dx3 += WordParagraph("行");
  env.Doc("DX3.docx", dx3);
  const fs::path list = env.root / "work" / "list.txt";
  WriteLines(list, {"DX1", " DX2 "});
  env.ui.fileAnswers = {{list.string()}, {list.string()}};
  env.ui.folderAnswers = {(env.root / "work" / "成果").string(), "d:\\成果"};
  outputpcynumber_Click(env.ctx);
  EXPECT_EQ(env.ui.messages.front().text,
            "根据序列文件及文档所在的目录，查找精度数据！搜索1-60行。");
  EXPECT_EQ(env.ui.folderPrompts.front(), "请选择要操作的目录");
  const Lines expected = {"G1→G2…G3→G4 1234.567 6 123.46 5 -7.84 ±24.49 1/12345 -12.3 ±34.6",
                          "A→B…A→B  4  3     "};
  EXPECT_EQ(env.Watch(), expected);
  EXPECT_EQ(env.ui.opened, Lines{env.paths.resultFile().string()});
  EXPECT_EQ(env.captions.front().rfind("处理>>", 0), 0u);
  EXPECT_EQ(env.captions.back(), "");
  // The third stops the run with the number of the missing paragraph.
  WriteLines(list, {"DX1", "DX2", "DX3", "DX1"});
  outputpcynumber_Click(env.ctx);
  EXPECT_EQ(env.ui.messages.back().text,
            "5941 所要求的集合成员不存在\n" +
                FailurePlace((env.root / "work" / "成果" / "DX3.docx").string(), 0) + "\n" +
                FailurePlace(list.string(), 3));
  EXPECT_EQ(env.Watch(), expected);
  EXPECT_EQ(env.ui.opened.size(), 1u);
  // A listed document that is missing is named with its line in the list;
  // a missing list is named with why.
  const fs::path folder = env.root / "work" / "成果";
  WriteLines(list, {"DX1", "DX9"});
  const fs::path none = env.root / "none.txt";
  env.ui.fileAnswers = {{list.string()}, {none.string()}};
  env.ui.folderAnswers = {folder.string(), folder.string()};
  outputpcynumber_Click(env.ctx);
  EXPECT_EQ(env.ui.messages.back().text, "不能打开文件:" + (folder / "DX9.doc").string() +
                                             "\n文件不存在\n" + FailurePlace(list.string(), 2));
  outputpcynumber_Click(env.ctx);
  EXPECT_EQ(env.ui.messages.back().text, "53 文件未找到：" + none.string() + "\n文件不存在");
  EXPECT_EQ(env.ui.opened.size(), 1u);
}

#ifdef VARNOTH_CMDRUN
TEST(ResultDocCommands, BatchRunsByNameInTheCommandRunner) {
  DocsEnv env;
  const std::string a =
      env.Doc("DX01.docx",
              CoordinateTable({{"P1", "10", "20", "1.5", ""}, {"K2", "11", "21", "2", "已知点"}}));
  const std::string b = env.Doc("DX02.docx", WordParagraph("无表格"));
  const fs::path answers = env.root / "batch.answers";
  std::ofstream(answers) << "file " << a << " " << b << "\n";
  const fs::path work = env.root / "run";
  const varnoth::test::ProgramRun p = varnoth::test::RunProgram(
      VARNOTH_CMDRUN,
      {"--answers", answers.string(), "--work", work.string(), "piliangoutcg_Click"});
  ASSERT_EQ(p.exitCode, 0) << p.err;
  const std::string transcript = p.out;
  EXPECT_NE(transcript.find("opened: " + (work / "watch.txt").string()), std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("opened: " + (work / "bak1.txt").string()), std::string::npos);
  EXPECT_EQ(ReadLines(work / "watch.txt"), Lines{"P1  10  20  1.500"});
  EXPECT_EQ(ReadLines(work / "bak1.txt"), Lines{"1DX01.docx成果表格:1"});
}
#endif

}  // namespace
}  // namespace varnoth::traverse
