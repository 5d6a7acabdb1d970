#include "traverse/word_books.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../office/inflating_package.h"
#include "common/textfile.h"
#include "common/vberror.h"
#include "office/docx.h"
#include "office/package.h"
#include "office/word_document.h"
#include "office/word_session.h"
#include "outside_program.h"
#include "test_support.h"
#include "traverse_test_util.h"
#include "word_fixture.h"

namespace varnoth::traverse {
namespace {

namespace fs = std::filesystem;
namespace word = office::word;

std::string P(const std::string &text, const std::string &props = "") {
  return "<w:p>" + (props.empty() ? "" : "<w:pPr>" + props + "</w:pPr>") +
         R"(<w:r><w:t xml:space="preserve">)" + text + "</w:t></w:r></w:p>";
}
const std::string kBreak = R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)";

std::string Table(int rows, int columns, const std::string &rowProps = "") {
  std::string t = "<w:tbl>";
  for (int r = 0; r < rows; ++r) {
    t += "<w:tr>" + rowProps;
    for (int c = 0; c < columns; ++c) t += "<w:tc><w:p/></w:tc>";
    t += "</w:tr>";
  }
  return t + "</w:tbl>";
}

// A record book: its title, two tables, the index tables, then the stations,
// each block on a page of its own.
std::string RecordBook(int stations, int indexTables) {
  std::string body = P("观测记录手簿") + Table(1, 2) + Table(1, 2);
  for (int i = 0; i < indexTables; ++i) body += Table(26, 11) + P("");
  for (int i = 1; i <= stations; ++i)
    body += kBreak + P("  观测记录手簿  ") +
            P("测站：K" + std::to_string(i) + std::string(20, ' ') + "仪器：J2");
  return body;
}

struct WordBooksTest : ::testing::Test {
  test::TraverseEnv env;
  word::RunningWord running{env.ui, env.paths.workDir().string(), env.paths.dataDir().string()};
  std::vector<std::string> captions;

  WordBooksTest() {
    env.ctx.word = &running;
    env.ctx.showCaption = [this](const std::string &c) { captions.push_back(c); };
    fs::create_directories(env.paths.workDir());
  }

  std::string Save(const std::string &name, const std::string &body) {
    const std::string path = (env.root / name).string();
    EXPECT_TRUE(varnoth::test::SaveWordDocument(path, body, false));
    return path;
  }

  // Runs the merge of the documents of `list` in `folder` into the template
  // `tmpl`, its messages only kept; the template is taken afresh after.
  void Merge(const fs::path &list, const fs::path &folder, const fs::path &tmpl) {
    env.ui.messages.clear();
    env.ui.fileAnswers.push_back({list.string()});
    env.ui.folderAnswers.push_back(folder.string());
    env.ui.fileAnswers.push_back({tmpl.string()});
    hebingworddoc_Click(env.ctx);
    if (running.app.Count()) running.app.Close(running.app.Item(1));
  }

  // The result document written beside `source`, opened afresh.
  word::Document *Result(word::Application &app, const std::string &source) {
    const fs::path p =
        fs::path(source).parent_path() / (fs::path(source).stem().string() + "-结果.docx");
    word::Document *d = nullptr;
    EXPECT_TRUE(app.Open(p.string(), &d)) << p;
    return d;
  }

  static std::string CellText(word::Document *d, int table, int row, int column) {
    word::Table t;
    word::Cell c;
    if (!d->GetTable(table, &t) || !t.GetCell(row, column, &c)) return "<none>";
    std::string s = c.GetRange().Text();
    return s.substr(0, s.size() - 2);  // without the end-of-cell mark
  }

  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> out;
    for (const auto &m : env.ui.messages) out.push_back(m.text);
    return out;
  }
};

TEST(IndexPlacement, HundredStationsATableTwentyFiveAColumnPair) {
  struct Case {
    int station, table, row, nameColumn;
  };
  const Case cases[] = {{1, 3, 2, 1},
                        {25, 3, 26, 1},
                        {26, 3, 2, 4},
                        {51, 3, 2, 7},
                        {100, 3, 26, 10},
                        {101, 4, 2, 1},
                        {800, 10, 26, 10},
                        // past the eighth index table the rule goes on
                        {801, 11, 2, 1},
                        {1000, 12, 26, 10}};
  for (const Case &c : cases) {
    const IndexCell at = StationIndexCell(c.station);
    EXPECT_EQ(at.table, c.table) << c.station;
    EXPECT_EQ(at.row, c.row) << c.station;
    EXPECT_EQ(at.nameColumn, c.nameColumn) << c.station;
    EXPECT_EQ(at.pageColumn, c.nameColumn + 1) << c.station;
  }
  EXPECT_EQ(RequiredIndexTables(0), 1);
  EXPECT_EQ(RequiredIndexTables(99), 1);
  EXPECT_EQ(RequiredIndexTables(100), 2);  // exactly 100 stations need two
  EXPECT_EQ(RequiredIndexTables(801), 9);
}

TEST_F(WordBooksTest, IndexFillsNamesAndPagesPastTheEighthTable) {
  const std::string book = Save("book.docx", RecordBook(801, 9));
  env.ui.fileAnswers.push_back({book});
  cezhanymtobiaoge_Click(env.ctx);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"已成功处理！请检查。"});
  ASSERT_EQ(env.ui.opened.size(), 1u);  // the result, on the desktop
  EXPECT_EQ(captions.front(), "处理前检查...");
  EXPECT_EQ(captions.back(), "");

  word::Application app;
  word::Document *d = Result(app, book);
  ASSERT_NE(d, nullptr);
  const int first = std::stoi(CellText(d, 3, 2, 2));
  EXPECT_GT(first, 1);
  struct Case {
    int station, table, row, column;
  };
  for (const Case &c : {Case{1, 3, 2, 1},
                        {26, 3, 2, 4},
                        {100, 3, 26, 10},
                        {101, 4, 2, 1},
                        {800, 10, 26, 10},
                        {801, 11, 2, 1}}) {
    EXPECT_EQ(CellText(d, c.table, c.row, c.column),
              std::string("K").append(std::to_string(c.station)))
        << c.station;
    // Each station's block starts a page.
    EXPECT_EQ(CellText(d, c.table, c.row, c.column + 1), std::to_string(first + c.station - 1))
        << c.station;
  }
  EXPECT_EQ(CellText(d, 10, 26, 10), "K800");  // not written over by 801
  EXPECT_EQ(captions[captions.size() - 2],
            "处理第:801站；K801位于第：" + std::to_string(first + 800) + "页");
}

TEST_F(WordBooksTest, AFailedSaveIsNeverFollowedBySuccess) {
  const std::string book = Save("full.docx", RecordBook(3, 1));
  env.ui.fileAnswers.push_back({book});
  {
    // A file size limit stands in for a full disk: the result cannot be written.
    varnoth::test::FileSizeLimit limit(512);
    if (!limit.set()) GTEST_SKIP() << "no file size limit here";
    cezhanymtobiaoge_Click(env.ctx);
  }
  ASSERT_EQ(env.ui.messages.size(), 1u);  // the save's own failure, nothing after it
  EXPECT_NE(env.ui.messages[0].text, "已成功处理！请检查。");
  EXPECT_TRUE(env.ui.opened.empty());
  EXPECT_EQ(captions.back(), "");
}

TEST_F(WordBooksTest, AFailedSaveIsToldAndNeverAnnouncedAsSuccess) {
  // The result's name is a link into a folder that does not exist.
  const std::string book = Save("book.docx", RecordBook(3, 1));
  fs::create_symlink(env.root / "no-such-folder" / "x.docx", env.root / "book-结果.docx");
  env.ui.fileAnswers.push_back({book});
  cezhanymtobiaoge_Click(env.ctx);
  ASSERT_EQ(env.ui.messages.size(), 1u) << env.ui.messages[0].text;
  EXPECT_NE(env.ui.messages[0].text.find("无法保存文档"), std::string::npos)
      << env.ui.messages[0].text << " " << env.ui.opened[0];
  EXPECT_EQ(env.ui.messages[0].text.find("写入失败"), std::string::npos) << env.ui.messages[0].text;
  EXPECT_TRUE(env.ui.opened.empty());
  EXPECT_EQ(captions.back(), "");
}

TEST_F(WordBooksTest, IndexChecksTheTableCountAndNamesTakeTwentyCharacters) {
  // 100 stations need two index tables; the book has one.
  const std::string wrong = Save("wrong.docx", RecordBook(100, 1));
  env.ui.fileAnswers.push_back({wrong});
  cezhanymtobiaoge_Click(env.ctx);
  ASSERT_EQ(env.ui.messages.size(), 1u);
  EXPECT_EQ(env.ui.messages[0].text, "索引表个数不正确！应为2个。\r\n检查模板是否正确。");
  EXPECT_EQ(env.ui.messages[0].title, "错误");
  EXPECT_TRUE(env.ui.opened.empty());  // nothing changed, nothing saved

  // A short name takes what follows it, the next paragraph included; an
  // index table of too few rows ends with 5941, the cells before written.
  env.ui.messages.clear();
  const std::string body = P("观测记录手簿") + Table(1, 2) + Table(1, 2) + Table(2, 11) +
                           P("测站：短") + P("下一行内容一二三四五六七八九十") +
                           P("测站：K2" + std::string(20, ' '));
  const std::string small = Save("small.docx", body);
  env.ui.fileAnswers.push_back({small});
  cezhanymtobiaoge_Click(env.ctx);
  EXPECT_EQ(MessageTexts(),
            std::vector<std::string>{"错误号：5941。已到达数据结尾(5941)！请检查。"});
  word::Application app;
  word::Document *d = Result(app, small);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(CellText(d, 3, 2, 1), "短\r下一行内容一二三四五六七八九十\r测站");
  EXPECT_EQ(CellText(d, 3, 2, 2), "0");
}

TEST_F(WordBooksTest, PaginationBreaksBeforeEveryTitleButTheFirstAndCentresIt) {
  const std::string body = P("观测记录手簿") + P("测站：K1") + P("   观测记录手簿   ") +
                           P("测站：K2") + P("观测记录手簿", R"(<w:jc w:val="left"/>)") +
                           P("测站：K3");
  const std::string book = Save("pages.docx", body);
  env.ui.fileAnswers.push_back({book});
  guanceshoubufy_Click(env.ctx);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"已完成处理！请检查。"});
  word::Application app;
  word::Document *d = Result(app, book);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Content().Text(),
            "观测记录手簿\r测站：K1\r\f观测记录手簿   \r测站：K2\r\f观测记录手簿\r测站：K3\r");
  const long count = d->ParagraphCount();
  std::vector<int> pages;
  for (long i = 1; i <= count; ++i) {
    word::Paragraph p;
    ASSERT_TRUE(d->GetParagraph(i, &p));
    pages.push_back(int(p.range.Information(word::kInfoPage)));
  }
  EXPECT_EQ(pages, (std::vector<int>{1, 1, 2, 2, 3, 3}));
  const pugi::xml_node b = d->model().xml.child("w:document").child("w:body");
  std::vector<std::string> jc;
  for (pugi::xml_node p : b.children("w:p"))
    jc.push_back(p.child("w:pPr").child("w:jc").attribute("w:val").value());
  // The 36 characters after each break reach into the next paragraph,
  // which is centred with the title.
  EXPECT_EQ(jc, (std::vector<std::string>{"", "", "center", "center", "center", "center"}));

  // Blocks far enough apart are done in one pass, with the same result; a
  // title after other text of its line gets the break at the line's start.
  env.ui.messages.clear();
  const std::string line = "测站：K1，仪器：J2，天气：晴，成像：清晰，观测者：张三，记录者：李四";
  const std::string far = Save("far.docx", P("观测记录手簿") + P(line) + P("    观测记录手簿") +
                                               P(line) + P("记事 观测记录手簿   ") + P(line));
  env.ui.fileAnswers.push_back({far});
  guanceshoubufy_Click(env.ctx);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"已完成处理！请检查。"});
  word::Document *f = Result(app, far);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Content().Text(), "观测记录手簿\r" + line + "\r\f观测记录手簿\r" + line +
                                     "\r\f记事 观测记录手簿   \r" + line + "\r");
  jc.clear();
  for (pugi::xml_node p : f->model().xml.child("w:document").child("w:body").children("w:p"))
    jc.push_back(p.child("w:pPr").child("w:jc").attribute("w:val").value());
  EXPECT_EQ(jc, (std::vector<std::string>{"", "", "center", "center", "center", "center"}));
  word::Paragraph last;
  ASSERT_TRUE(f->GetParagraph(6, &last));
  EXPECT_EQ(last.range.Information(word::kInfoPage), 3);

  // A book whose only title is its first paragraph: nothing to do.
  env.ui.messages.clear();
  env.ui.opened.clear();
  const std::string one = Save("one.docx", P("观测记录手簿") + P("测站：K1"));
  env.ui.fileAnswers.push_back({one});
  guanceshoubufy_Click(env.ctx);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"已完成处理！请检查。"});
  EXPECT_TRUE(env.ui.opened.empty());
}

TEST_F(WordBooksTest, MergeAppendsListedDocumentsEachOnANewPageThenPageNumbers) {
  const fs::path folder = env.root / "results";
  fs::create_directories(folder);
  for (const std::string name : {"A1", "B2", "C3"}) {
    const std::string path = Save(name + ".docx", P("控 制 网") + P("导线" + name));
    // Any letter case of the extension.
    fs::rename(path, folder / (name + (name == "B2" ? ".DOCX" : ".docx")));
  }
  const fs::path list = env.root / "list.txt";
  WriteLines(list, {"A1", "  B2  ", "C3"});
  const std::string tmpl =
      Save("book.docx", P("计算手簿") + Table(1, 4) + Table(1, 4) + Table(4, 4) + P(""));
  env.ui.fileAnswers.push_back({list.string()});
  env.ui.folderAnswers.push_back(folder.string());
  env.ui.fileAnswers.push_back({tmpl});
  hebingworddoc_Click(env.ctx);
  ASSERT_EQ(
      MessageTexts(),
      std::vector<std::string>{
          "首先打开模板文件，选择序列文件及DOC所在的目录，将目录中的doc文件合并到模板文件中。"});
  EXPECT_EQ(env.ui.folderPrompts, std::vector<std::string>{"请选择要操作的目录"});
  EXPECT_EQ(env.ui.fileRequests[0].title, "数据序列");
  EXPECT_EQ(env.ui.fileRequests[0].filter, "数据文件(*.txt)");
  EXPECT_EQ(env.ui.fileRequests[1].title, "选择Word文档");

  word::Application app;
  word::Document *d = Result(app, tmpl);
  ASSERT_NE(d, nullptr);
  const std::string text = d->Content().Text();
  const std::string tail = text.substr(text.rfind("\r\a") + 2);
  EXPECT_EQ(tail, "\f控 制 网\r导线A1\r\f控 制 网\r导线B2\r\f控 制 网\r导线C3\r\r");
  // Find steps through the pasted documents, each on its page.
  word::Selection &sel = d->GetSelection();
  sel.SetRange(0, 0);
  std::vector<long> pages;
  while (sel.FindExecute("导线")) pages.push_back(sel.Information(word::kInfoPage));
  EXPECT_EQ(pages, (std::vector<long>{2, 3, 4}));

  // The page numbers of the headings go to table 3, column 4.
  env.ui.messages.clear();
  const std::string merged = (fs::path(tmpl).parent_path() / "book-结果.docx").string();
  env.ui.fileAnswers.push_back({merged});
  tiquyimapcsj_Click(env.ctx);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"程序处理完成！请检查。"});
  word::Document *n = Result(app, merged);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(CellText(n, 3, 2, 4), "1");
  EXPECT_EQ(CellText(n, 3, 3, 4), "2");
  EXPECT_EQ(CellText(n, 3, 4, 4), "3");
  // The search starts at the second paragraph: a heading only in the first
  // writes no page number, so nothing is saved.
  const std::string first =
      Save("first.docx", P("控 制 网") + Table(1, 4) + Table(1, 4) + Table(2, 4) + P(""));
  env.ui.fileAnswers.push_back({first});
  tiquyimapcsj_Click(env.ctx);
  EXPECT_EQ(MessageTexts().back(), "程序处理完成！请检查。");
  EXPECT_FALSE(fs::exists(fs::path(first).parent_path() / "first-结果.docx"));
}

TEST_F(WordBooksTest, MergeStopsAtADocumentItCannotOpenKeepingTheOnesBefore) {
  const fs::path folder = env.root / "results";
  fs::create_directories(folder);
  fs::rename(Save("A1.docx", P("导线A1")), folder / "A1.docx");
  const fs::path list = env.root / "list.txt";
  WriteLines(list, {"A1", "无此", "A1"});
  const std::string tmpl = Save("book.docx", P("计算手簿"));
  env.ui.fileAnswers.push_back({list.string()});
  env.ui.folderAnswers.push_back(folder.string());
  env.ui.fileAnswers.push_back({tmpl});
  hebingworddoc_Click(env.ctx);
  ASSERT_EQ(env.ui.messages.size(), 2u);
  EXPECT_EQ(env.ui.messages[1].text, "不能打开文件:" + (folder / "无此.doc").string() +
                                         "\n文件不存在\n" + FailurePlace(list.string(), 2));
  EXPECT_EQ(env.ui.messages[1].icon, MsgIcon::Stop);
  word::Application app;
  word::Document *d = Result(app, tmpl);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Content().Text(), "计算手簿\f导线A1\r\r");

  // Cancelling the folder ends quietly, before any document is asked for.
  env.ui.messages.clear();
  env.ui.fileAnswers.push_back({list.string()});
  hebingworddoc_Click(env.ctx);
  EXPECT_EQ(env.ui.messages.size(), 1u);
  EXPECT_EQ(env.ui.fileRequests.size(), 3u);
}

// A template whose body ends with a table (as python-docx writes one, and
// LibreOffice keeps it) takes the documents after the table, in the
// paragraph Word holds there: the result reads in python-docx and in
// LibreOffice with the table and every document's text after it.
TEST_F(WordBooksTest, MergeIntoATemplateEndingWithATable) {
  if (!varnoth::test::RunShell("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1").ok())
    GTEST_SKIP() << "python3-docx is not installed";
  const fs::path folder = env.root / "results";
  fs::create_directories(folder);
  for (const std::string name : {"A1", "B2"})
    fs::rename(Save(name + ".docx", P("导线" + name)), folder / (name + ".docx"));
  const fs::path list = env.root / "list.txt";
  WriteLines(list, {"A1", "B2"});
  const fs::path tmpl = env.root / "站3 手簿.docx";
  const std::string made = varnoth::test::RunPython(
      "import docx\n"
      "d = docx.Document()\n"
      "d.add_paragraph('计算手簿')\n"
      "t = d.add_table(rows=2, cols=2)\n"
      "t.cell(0, 0).text = '点名'\n"
      "d.save('" +
      tmpl.string() + "')\n");
  ASSERT_TRUE(fs::exists(tmpl)) << made;
  Merge(list, folder, tmpl);
  EXPECT_EQ(MessageTexts().size(), 1u) << MessageTexts().back();
  const fs::path result = env.root / "站3 手簿-结果.docx";
  ASSERT_TRUE(fs::exists(result));
  const std::string read = varnoth::test::RunPython(
      "import docx\n"
      "d = docx.Document('" +
      result.string() +
      "')\n"
      "print(len(d.tables), d.tables[0].cell(0, 0).text)\n"
      "print('|'.join(p.text.strip() for p in d.paragraphs if p.text.strip()))\n");
  EXPECT_EQ(read, "1 点名\n计算手簿|导线A1|导线B2\n");
  if (!varnoth::test::RunShell("command -v soffice >/dev/null 2>&1").ok()) return;
  const varnoth::test::ProgramRun lo =
      varnoth::test::RunSoffice({"--convert-to", "txt:Text", result.filename().string()}, env.root);
  ASSERT_TRUE(lo.ok()) << lo.err;
  const std::vector<std::string> text = ReadLines(env.root / "站3 手簿-结果.txt");
  std::string all;
  for (const std::string &line : text) all += line + "|";
  EXPECT_NE(all.find("点名"), std::string::npos) << all;
  EXPECT_NE(all.find("导线A1"), std::string::npos) << all;
  EXPECT_NE(all.find("导线B2"), std::string::npos) << all;
}

// A template that cannot take the documents is a failure of the template:
// told by its own number with the template and why, before any document is
// opened; nothing is inserted and no result written. A sound template takes
// the documents with the heading style they use.
TEST_F(WordBooksTest, MergeRefusesATemplateThatCannotTakeThePasteBeforeInsertingAnything) {
  const std::string kStyles =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
      R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/>)"
      R"(<w:rPr><w:b/></w:rPr></w:style></w:styles>)";
  const std::string kNumbering =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      R"(<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"/>)";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // The main part's relationships, the styles' target as given.
  const auto relsTo = [&](const std::string &stylesTarget) {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
           R"(<Relationship Id="rId1" Type=")" +
           rel + R"(styles" Target=")" + stylesTarget + R"("/><Relationship Id="rId2" Type=")" +
           rel + R"(numbering" Target="numbering.xml"/></Relationships>)";
  };
  const std::string kRels = relsTo("styles.xml");
  // A document of `body` with its styles and numbering parts (bytes as given,
  // XML or not; no styles part for nullopt), related to its main part by
  // `rels` (as a word processor relates them, unless given otherwise).
  const auto saveStyled = [&](const fs::path &path, const std::string &body,
                              std::optional<std::string> styles, const std::string &numbering,
                              const std::string &rels) {
    ASSERT_TRUE(varnoth::test::SaveWordDocument(path.string(), body, false));
    word::Application app;
    word::Document *d = nullptr;
    ASSERT_TRUE(app.Open(path.string(), &d));
    office::word::PutPart(*d, "word/_rels/document.xml.rels", rels);
    if (styles) office::word::PutPart(*d, "word/styles.xml", std::move(*styles));
    office::word::PutPart(*d, "word/numbering.xml", numbering);
    ASSERT_TRUE(d->SaveAs(path.string()));
  };
  const fs::path folder = env.root / "results";
  fs::create_directories(folder);
  for (const std::string name : {"站3", "路"})
    saveStyled(folder / (name + ".docx"),
               P("控 制 网 " + name, R"(<w:pStyle w:val="Heading1"/>)") + P("导线" + name), kStyles,
               kNumbering, kRels);
  const fs::path list = env.root / "list.txt";
  WriteLines(list, {"站3", "路"});

  const std::string kStylesHead =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)";
  const std::string kRelsPart = "word/_rels/document.xml.rels";
  const struct {
    const char *what;
    std::optional<std::string> styles;
    std::string numbering, rels;
    std::string says;           // the reason told; empty for a sound template
    std::uint64_t comment = 0;  // bytes of a comment the styles begin with
  } cases[] = {
      {"sound", kStyles, kNumbering, kRels, ""},
      {"styles no XML", "<w:styles this is not xml", kNumbering, kRels,
       "部件 word/styles.xml 第 1 行：XML 格式不对（属性不对）"},
      {"numbering no XML", kStyles, "<w:numbering", kRels,
       "部件 word/numbering.xml 第 1 行：XML 格式不对（开始标记不完整）"},
      {"styles no UTF-8",
       kStylesHead + "\n" + R"(<w:style w:styleId="a"><w:name w:val="Norm)" + "\xff\xfe" +
           R"(l"/></w:style></w:styles>)",
       kNumbering, kRels, "部件 word/styles.xml 第 2 行：文字不是有效的 UTF-8"},
      {"styles in another encoding",
       Utf8ToGbk(
           R"(<?xml version="1.0" encoding="GBK"?>)"
           R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
           R"(<w:style w:styleId="a"><w:name w:val="标题"/></w:style></w:styles>)"),
       kNumbering, kRels,
       "部件 word/styles.xml 第 1 行：声明的编码是 GBK，只能读取 UTF-8 或 UTF-16 的文字"},
      {"styles declared with an empty encoding",
       R"(<?xml version="1.0" encoding="" standalone="yes"?>)" + kStyles.substr(55), kNumbering,
       kRels, "部件 word/styles.xml 第 1 行：XML 声明不对（编码名是空的）"},
      {"numbering declared UTF-16 after the mark of UTF-8", kStyles,
       "\xEF\xBB\xBF" + std::string(R"(<?xml version="1.0" encoding="UTF-16"?>)") +
           kNumbering.substr(55),
       kRels, "部件 word/numbering.xml 第 1 行：声明的编码是 UTF-16，与字节顺序标记（UTF-8）不符"},
      {"styles in UTF-16",
       varnoth::test::Utf16(
           R"(<?xml version="1.0" encoding="UTF-16" standalone="yes"?>)" + kStyles.substr(55),
           true),
       kNumbering, kRels, ""},
      {"styles after a blank, declared Big5",
       " " + std::string(R"(<?xml version="1.0" encoding="Big5"?>)") + kStyles.substr(55),
       kNumbering, kRels, "部件 word/styles.xml 第 1 行：XML 格式不对（XML 声明不在部件的开头）"},
      {"styles of another root", R"(<?xml version="1.0"?><foo/>)", kNumbering, kRels,
       "部件 word/styles.xml 的根元素是 foo，应为 w:styles"},
      {"numbering of the styles' root", kStyles, kStyles, kRels,
       "部件 word/numbering.xml 的根元素是 w:styles，应为 w:numbering"},
      {"styles past the bounds", kStyles, kNumbering, kRels,
       office::InflatedTooMuch("word/styles.xml"), 300ull << 20},
      {"relationships no XML", kStyles, kNumbering, "<Relationships",
       "部件 " + kRelsPart + " 第 1 行：XML 格式不对（开始标记不完整）"},
      {"relationships of another root", kStyles, kNumbering, R"(<?xml version="1.0"?><Relation/>)",
       "部件 " + kRelsPart + " 的根元素是 Relation，应为 Relationships"},
      {"styles named but missing", std::nullopt, kNumbering, kRels,
       kRelsPart + " 第 1 行：所指的部件 word/styles.xml 不在文件中"},
      {"styles outside the package", kStyles, kNumbering, relsTo("../../styles.xml"),
       kRelsPart + " 第 1 行：所指的部件 styles.xml 不在文件中"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path tmpl = env.root / "模板.docx";
    const fs::path result = env.root / "模板-结果.docx";
    fs::remove(result);
    std::optional<std::string> styles = c.styles;
    if (c.comment) {
      std::string big = kStylesHead.substr(0, kStylesHead.find("<w:styles")) + "<!--";
      big.append(c.comment, 'x');
      big += "-->" + styles->substr(kStylesHead.find("<w:styles"));
      styles = std::move(big);
    }
    saveStyled(tmpl, P("计算手簿"), std::move(styles), c.numbering, c.rels);
    Merge(list, folder, tmpl);
    if (c.says.empty()) {
      EXPECT_EQ(env.ui.messages.size(), 1u);  // the opening notice only
      word::Application app;
      word::Document *d = Result(app, tmpl.string());
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->Content().Text(), "计算手簿\f控 制 网 站3\r导线站3\r\f控 制 网 路\r导线路\r\r");
      // The heading keeps its style, brought into the template.
      EXPECT_NE(office::Serialize(d->model().xml).find(R"(<w:pStyle w:val="Heading1"/>)"),
                std::string::npos);
      const auto styles = office::word::PartBytes(*d, office::word::RelatedPart(*d, "/styles"));
      ASSERT_TRUE(styles);
      EXPECT_NE(styles->find(R"(w:styleId="Heading1")"), std::string::npos);
      continue;
    }
    ASSERT_EQ(env.ui.messages.size(), 2u);
    const auto &m = env.ui.messages[1];
    EXPECT_EQ(m.text, "4198\n无法粘贴到文档“" + tmpl.string() + "”：" + c.says);
    EXPECT_EQ(m.icon, MsgIcon::Stop);
    EXPECT_FALSE(fs::exists(result));
  }
}

// A template holding a part the save would copy damaged (a picture with
// its data or sizes wrong, deflated or stored) is refused naming it before
// any document is opened: nothing is pasted and no result written.
TEST_F(WordBooksTest, MergeRefusesATemplateWithADamagedPartBeforeOpeningAnyDocument) {
  const fs::path folder = env.root / "results";
  fs::create_directories(folder);
  fs::rename(Save("A1.docx", P("导线A1")), folder / "A1.docx");
  const fs::path list = env.root / "list.txt";
  WriteLines(list, {"A1"});
  namespace t = varnoth::test;
  const struct {
    const char *what;
    bool deflated;
    t::Damage damage;
    const char *words;
  } kinds[] = {
      {"deflated, checksum wrong", true, t::Damage::WrongChecksum, "数据与校验和不符"},
      {"deflated, data damaged", true, t::Damage::DamagedData, "压缩数据已损坏，无法解压"},
      {"stored, checksum wrong", false, t::Damage::WrongChecksum, "数据与校验和不符"},
      {"stored, sizes past the data", false, t::Damage::SizePastTheData,
       "数据不完整（记录的长度超出了数据）"},
      {"deflated, placed past the end", true, t::Damage::PlacePastTheEnd,
       "数据的位置在文件末尾之后"},
  };
  t::Parts parts = t::DocumentParts(P("计算手簿"));
  parts.push_back({"word/media/image1.png", t::PictureBytes()});
  const fs::path tmpl = env.root / "模板.docx";
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(t::WriteDamaged(tmpl, parts, "word/media/image1.png", k.deflated, k.damage));
    Merge(list, folder, tmpl);
    ASSERT_EQ(env.ui.messages.size(), 2u);
    EXPECT_EQ(env.ui.messages[1].text, "4198\n无法粘贴到文档“" + tmpl.string() +
                                           "”：部件 word/media/image1.png 已损坏（" + k.words +
                                           "）");
    EXPECT_FALSE(fs::exists(env.root / "模板-结果.docx"));
  }

  // A listed document whose picture is damaged is refused by its name and
  // the part, never pasted without the picture; the documents before it
  // stay merged.
  t::Parts damaged =
      t::DocumentParts(P("导线B2") + R"(<w:p><w:r><w:pict r:id="rId9"/></w:r></w:p>)");
  damaged.push_back(
      {"word/_rels/document.xml.rels",
       std::string(t::kDecl) +
           R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
           R"(<Relationship Id="rId9" Type=")" +
           t::kRel + R"(/image" Target="media/image1.png"/></Relationships>)"});
  damaged.push_back({"word/media/image1.png", t::PictureBytes()});
  ASSERT_TRUE(t::WriteDamaged(folder / "B2.docx", damaged, "word/media/image1.png", true,
                              t::Damage::WrongChecksum));
  WriteLines(list, {"A1", "B2"});
  ASSERT_TRUE(varnoth::test::SaveWordDocument(tmpl.string(), P("计算手簿"), false));
  Merge(list, folder, tmpl);
  ASSERT_EQ(env.ui.messages.size(), 2u);
  EXPECT_EQ(env.ui.messages[1].text,
            "4198\n无法粘贴文档“" + (folder / "B2.docx").string() +
                "”的内容：部件 word/media/image1.png 已损坏（数据与校验和不符）\n" +
                FailurePlace(list.string(), 2));
  word::Application app;
  word::Document *d = Result(app, tmpl.string());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Content().Text().substr(0, 22), "计算手簿\f导线A1\r");
}

TEST_F(WordBooksTest, MergeMapsATypedWindowsListAndFolder) {
  const fs::path folder = env.paths.workDir() / "results";
  fs::create_directories(folder);
  fs::rename(Save("A1.docx", P("导线A1")), folder / "A1.docx");
  WriteLines(env.paths.workDir() / "list.txt", {"A1"});
  const std::string tmpl = Save("book.docx", P("计算手簿"));
  env.ui.fileAnswers.push_back({"d:\\LIST.txt"});
  env.ui.folderAnswers.push_back("D:\\results");
  env.ui.fileAnswers.push_back({tmpl});
  hebingworddoc_Click(env.ctx);
  EXPECT_EQ(env.ui.messages.size(), 1u);  // the opening notice only
  word::Application app;
  word::Document *d = Result(app, tmpl);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Content().Text(), "计算手簿\f导线A1\r\r");
}

TEST_F(WordBooksTest, FitTablesLetsEveryTableFollowItsTextAndBreak) {
  const std::string fixed =
      R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/><w:tblLayout w:type="fixed"/><w:tblLook w:val="04A0"/></w:tblPr>)"
      R"(<w:tr><w:trPr><w:cantSplit/><w:trHeight w:val="400"/></w:trPr><w:tc><w:p/></w:tc></w:tr></w:tbl>)";
  const std::string book = Save(
      "fit.docx", P("表") + fixed + P("") + Table(2, 2, "<w:trPr><w:cantSplit/></w:trPr>") + P(""));
  env.ui.fileAnswers.push_back({book});
  tableshiying_Click(env.ctx);
  EXPECT_EQ(captions, (std::vector<std::string>{"处理第1个表格", "处理第2个表格", ""}));
  EXPECT_TRUE(env.ui.messages.empty());
  word::Application app;
  word::Document *d = Result(app, book);
  ASSERT_NE(d, nullptr);
  for (int i = 1; i <= 2; ++i) {
    word::Table t;
    ASSERT_TRUE(d->GetTable(i, &t));
    EXPECT_TRUE(t.AllowAutoFit());
    EXPECT_TRUE(t.AllowPageBreaks());
  }
  // The properties keep the schema's order.
  EXPECT_NE(office::Serialize(d->model().xml).find(R"(<w:tblLayout w:type="autofit"/><w:tblLook)"),
            std::string::npos);

  // Without a document the title still comes back.
  captions.clear();
  tableshiying_Click(env.ctx);
  EXPECT_EQ(captions, std::vector<std::string>{""});
}

}  // namespace
}  // namespace varnoth::traverse
