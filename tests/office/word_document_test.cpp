/*
 * Exercises the word-processor layer over a document body held as XML. Positions count characters,
 * with each "\r\a" cell or row mark counting as one. Ranges and cells read and replace text, and
 * saving rewrites the main part while other parts are carried unchanged. Fixture loads kBody into
 * a new document. Other tests open files written by python-docx or converted by LibreOffice, and
 * skip when those tools are missing. Also covered are error numbers and messages on opening, the
 * naming of result files, whole-word search without wrapping, and page numbers derived from breaks
 * and line heights.
 */
#include "office/word_document.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "office/docx.h"
#include "office/package.h"
#include "test_support.h"

namespace varnoth::office::word {
namespace {

namespace fs = std::filesystem;

// A paragraph, a table (a cell of two paragraphs, a merged cell, a nested
// table, a vertically merged column) and a closing paragraph.
const char *const kBody =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
    R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>导线</w:t></w:r><w:r><w:tab/><w:t xml:space="preserve">A 1</w:t></w:r></w:p>)"
    R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>点号</w:t></w:r></w:p></w:tc>)"
    R"(<w:tc><w:tcPr><w:vMerge w:val="restart"/></w:tcPr><w:p><w:r><w:t>X</w:t></w:r></w:p><w:p><w:r><w:t>Y</w:t></w:r></w:p></w:tc></w:tr>)"
    R"(<w:tr><w:tc><w:tcPr><w:gridSpan w:val="1"/></w:tcPr><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p><w:r><w:t>K1</w:t></w:r></w:p></w:tc>)"
    R"(<w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc></w:tr></w:tbl>)"
    R"(<w:p><w:r><w:t>末</w:t><w:br w:type="page"/><w:t>尾</w:t></w:r></w:p><w:sectPr/></w:body></w:document>)";

// Holds a fresh temporary directory for one test; dir refers to that directory's path.
struct TempDir {
  test::TempDir t{"word_test"};
  const fs::path &dir = t.path;
};

// Replaces the new document's XML with kBody, then resets the model's index so nothing is carried
// over from the empty document it replaced.
Document *Fixture(Application &app) {
  Document *d = app.Add();
  d->model().xml.load_string(kBody, kPackageParse);
  d->model().index.reset();
  return d;
}

TEST(WordPositions, MarksCellsAndBreaksCountOneEach) {
  Application app;
  Document *d = Fixture(app);
  const std::string all = d->Content().Text();
  EXPECT_EQ(all, "导线\tA 1\r点号\r\aX\rY\r\a\r\a\r\a\r\aK1\r\a\r\a末\f尾\r");
  // The text has 32 characters. Seven of them are "\r\a" pairs, each counting as a single
  // position, so End is 32 - 7 = 25.
  EXPECT_EQ(d->Content().End(), 25);
  EXPECT_EQ(d->TableCount(), 1);  // the nested table is not top-level
  // Paragraphs in cells and the row ends count; a vertical merge's
  // continuation does not.
  EXPECT_EQ(d->ParagraphCount(), 10);
  Table t;
  ASSERT_TRUE(d->GetTable(1, &t));
  EXPECT_EQ(t.RowCount(), 2);
  EXPECT_EQ(t.ColumnCount(), 2);
  Cell c;
  ASSERT_TRUE(t.GetCell(1, 2, &c));
  Range r = c.GetRange();
  EXPECT_EQ(r.Text(), "X\rY\r\a");
  // The cell mark "\r\a" is one character, so moving the end back by one leaves "X\rY".
  EXPECT_EQ(r.MoveEnd(kUnitCharacter, -1), -1);
  EXPECT_EQ(r.Text(), "X\rY");
  // Row 2 column 2 is the continuation of a vertical merge and has no cell. Row 3 does not exist,
  // and the nested table is not table 2.
  EXPECT_EQ(t.GetCell(2, 2, &c).number, kErrNoMember);
  EXPECT_EQ(t.GetCell(3, 1, &c).number, kErrNoMember);
  EXPECT_EQ(d->GetTable(2, &t).number, kErrNoMember);
  Paragraph p;
  ASSERT_TRUE(d->GetParagraph(1, &p));
  EXPECT_EQ(p.range.Text(), "导线\tA 1\r");
}

TEST(WordPositions, SettingTextReplacesAndStartsParagraphs) {
  Application app;
  Document *d = Fixture(app);
  Table t;
  ASSERT_TRUE(d->GetTable(1, &t));
  Cell c;
  ASSERT_TRUE(t.GetCell(1, 1, &c));
  Range r = c.GetRange();
  ASSERT_TRUE(r.SetText("253.456"));
  ASSERT_TRUE(t.GetCell(1, 1, &c));
  EXPECT_EQ(c.GetRange().Text(), "253.456\r\a");
  // Across the two paragraphs of a cell, then "\r" splits again.
  ASSERT_TRUE(t.GetCell(1, 2, &c));
  Range r2 = c.GetRange();
  ASSERT_TRUE(r2.SetText("甲\r乙\r丙"));
  ASSERT_TRUE(t.GetCell(1, 2, &c));
  EXPECT_EQ(c.GetRange().Text(), "甲\r乙\r丙\r\a");
  EXPECT_EQ(r2.Text(), "甲\r乙\r丙");
  // Inside a paragraph: the run's look stays.
  Range head = d->GetRange(0, 2);
  ASSERT_TRUE(head.SetText("图根"));
  EXPECT_EQ(d->GetRange(0, 7).Text(), "图根\tA 1\r");
  EXPECT_NE(std::string(d->model()
                            .xml.child("w:document")
                            .child("w:body")
                            .child("w:p")
                            .child("w:r")
                            .child("w:rPr")
                            .child("w:b")
                            .name()),
            "");
  // The closing paragraph split at its page break.
  const long size = d->Content().End();
  // With End 25, 末 is at position 21. The replacement "1\r2" is two positions longer, so the range
  // reaching size + 2 still ends at the closing paragraph mark.
  Range tail = d->GetRange(size - 4, size - 3);  // "末"
  ASSERT_TRUE(tail.SetText("1\r2"));
  EXPECT_EQ(d->GetRange(size - 4, size + 2).Text(), "1\r2\f尾\r");
  EXPECT_FALSE(d->Saved());
}

TEST(DocxFile, EditedMainPartSavesAndOtherPartsStayByteForByte) {
  TempDir tmp;
  Application app;
  Document *d = Fixture(app);
  // An extra stored part the layer does not read.
  d->model().entries.push_back("word/media/image1.bin");
  // The stored bytes include a zero, so the string is built with an explicit length of 7.
  d->model().held["word/media/image1.bin"] = std::string("\x89PNG\0\1\2", 7);
  const std::string first = (tmp.dir / "a.docx").string();
  ASSERT_TRUE(d->SaveAs(first));
  Document *e = nullptr;
  ASSERT_TRUE(app.Open(first, &e));
  EXPECT_EQ(e->Content().Text(), Fixture(app)->Content().Text());
  Table t;
  Cell c;
  ASSERT_TRUE(e->GetTable(1, &t));
  ASSERT_TRUE(t.GetCell(2, 1, &c));
  Range r = c.GetRange();
  // A cell holding a nested table keeps it: its marks cannot be deleted.
  EXPECT_EQ(r.SetText("K2").number, kErrBadRange);
  ASSERT_TRUE(t.GetCell(1, 1, &c));
  r = c.GetRange();
  ASSERT_TRUE(r.SetText("K2"));
  const std::string second = (tmp.dir / "a-结果.docx").string();
  ASSERT_TRUE(e->SaveAs(second));
  Document *f = nullptr;
  ASSERT_TRUE(app.Open(second, &f));
  ASSERT_TRUE(f->GetTable(1, &t));
  ASSERT_TRUE(t.GetCell(1, 1, &c));
  EXPECT_EQ(c.GetRange().Text(), "K2\r\a");
  int err = 0;
  zip_t *z = zip_open(second.c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(ReadEntry(z, "word/media/image1.bin").value_or(""), std::string("\x89PNG\0\1\2", 7));
  zip_discard(z);
  // No temporary file is left beside it.
  int files = 0;
  for ([[maybe_unused]] auto &entry : fs::directory_iterator(tmp.dir)) ++files;
  // Only a.docx and a-结果.docx are expected: saving leaves no other file in the directory.
  EXPECT_EQ(files, 2);
}

TEST(DocxFile, FailuresCarryTheWordProcessorsNumbers) {
  TempDir tmp;
  Application app;
  Document *d = nullptr;
  // A missing file and a file that is not a zip package give different error numbers, and a failed
  // open adds no document.
  EXPECT_EQ(app.Open((tmp.dir / "none.docx").string(), &d).number, kErrFileNotFound);
  const std::string bad = (tmp.dir / "bad.docx").string();
  std::ofstream(bad) << "not a zip";
  const WordStatus s = app.Open(bad, &d);
  EXPECT_EQ(s.number, kErrCannotOpen);
  EXPECT_EQ(s.message, "不能打开文件:" + bad);
  EXPECT_EQ(app.Count(), 0);
  EXPECT_EQ(
      MissingConverterMessage("/x/a.doc"),
      "读取Word 97-2003文档（.doc）需要LibreOffice（软件包 libreoffice-writer-nogui）：/x/a.doc");
  // A changed document goes beside its source under a free name.
  const std::string src = (tmp.dir / "书.DOC").string();
  // The result goes beside the source as "<name>-结果.docx". The upper-case .DOC extension is
  // replaced as well.
  EXPECT_EQ(ResultDocumentPath(src, "/w"), (tmp.dir / "书-结果.docx").string());
  std::ofstream(tmp.dir / "书-结果.docx") << "x";
  // When that name is taken, a number is added: 书-结果2.docx.
  EXPECT_EQ(ResultDocumentPath(src, "/w"), (tmp.dir / "书-结果2.docx").string());
  // Root ignores directory permissions, so the read-only case runs only for other users. When the
  // source directory cannot be written, the name is placed in the second argument's directory.
  // Permissions are restored afterwards so the directory can be removed.
  if (::geteuid() != 0) {
    fs::create_directories(tmp.dir / "ro");
    fs::permissions(tmp.dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(ResultDocumentPath((tmp.dir / "ro" / "a.docx").string(), "/w"), "/w/a-结果.docx");
    fs::permissions(tmp.dir / "ro", fs::perms::owner_all);
  }
  // The converter gets its arguments as a list: a path with blanks and
  // quotes stays one argument.
  const auto args = DocConvertArguments("/d/lo-profile", "/t", "/x/a b'\";.doc");
  ASSERT_EQ(args.size(), 8u);
  // The profile directory becomes a file URL inside the -env:UserInstallation option.
  EXPECT_EQ(args[2], "-env:UserInstallation=file:///d/lo-profile");
  EXPECT_EQ(args.back(), "/x/a b'\";.doc");
}

// Runs a shell command and keeps only its exit status.
int Shell(const std::string &command) { return test::RunShell(command).exitCode; }

using test::RunPython;

TEST(DocxFile, OutsideLibraryReadsOursAndWeReadItsDocument) {
  if (Shell("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-docx is not installed";
  TempDir tmp;
  const fs::path made = tmp.dir / "made.docx";
  const std::string out = RunPython(
      "import docx\n"
      "d = docx.Document()\n"
      "d.add_paragraph('首行')\n"
      "t = d.add_table(rows=2, cols=3)\n"
      "t.cell(0,0).text = 'A'\n"
      "t.cell(0,1).merge(t.cell(0,2)).text = 'BC'\n"
      "t.cell(1,2).text = 'Z'\n"
      "d.save('" +
      made.string() + "')\n");
  ASSERT_TRUE(fs::exists(made)) << out;
  Application app;
  Document *d = nullptr;
  ASSERT_TRUE(app.Open(made.string(), &d));
  Table t;
  ASSERT_TRUE(d->GetTable(1, &t));
  EXPECT_EQ(t.ColumnCount(), 2);  // the merged cell counts once
  Cell c;
  // The first row's merged cell is cell 2 there, holding "BC". Row 2 keeps three cells, so
  // GetCell(2, 3) is valid even though ColumnCount is 2.
  ASSERT_TRUE(t.GetCell(1, 2, &c));
  EXPECT_EQ(c.GetRange().Text(), "BC\r\a");
  ASSERT_TRUE(t.GetCell(2, 3, &c));
  Range r = c.GetRange();
  ASSERT_TRUE(r.SetText("新\r行"));
  const fs::path saved = tmp.dir / "saved.docx";
  ASSERT_TRUE(d->SaveAs(saved.string()));
  // python-docx joins a cell's paragraphs with "\n", so the two paragraphs made by "\r" read back
  // as '新\n行'.
  EXPECT_EQ(RunPython("import docx\n"
                      "d = docx.Document('" +
                      saved.string() +
                      "')\n"
                      "print(d.paragraphs[0].text, repr(d.tables[0].cell(1,2).text))\n"),
            "首行 '新\\n行'\n");
}

TEST(DocxFile, DocIsReadThroughLibreOffice) {
  if (Shell("command -v soffice >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "LibreOffice (libreoffice-writer-nogui) is not installed";
  TempDir tmp;
  Application app;
  Document *d = Fixture(app);
  const fs::path docx = tmp.dir / "book.docx";
  ASSERT_TRUE(d->SaveAs(docx.string()));
  // The .doc is written by LibreOffice from the fixture. The test skips rather than fails when
  // this build cannot convert it.
  if (!test::RunSoffice({"--convert-to", "doc", "book.docx"}, tmp.dir).ok() ||
      !fs::exists(tmp.dir / "book.doc"))
    GTEST_SKIP() << "LibreOffice Writer (libreoffice-writer-nogui) cannot write .doc here";
  app.setDataDir(tmp.dir.string());
  Document *e = nullptr;
  ASSERT_TRUE(app.Open((tmp.dir / "book.doc").string(), &e));
  // The nested-table cell text K1 survives the round trip through .doc.
  EXPECT_NE(e->Content().Text().find("K1\r\a"), std::string::npos);
  EXPECT_EQ(e->TableCount(), 1);
}

}  // namespace
}  // namespace varnoth::office::word

namespace varnoth::office::word {
namespace {

TEST(WordFind, StepsForwardWithoutWrapping) {
  Application app;
  Document *d = app.Add();
  Range all = d->Content();
  ASSERT_TRUE(all.SetText("K1 k12 K1\r测站 K1"));
  Selection &sel = d->GetSelection();
  std::vector<long> starts;
  while (sel.FindExecute("k1", true)) starts.push_back(sel.Start());
  EXPECT_EQ(starts, (std::vector<long>{0, 7, 13}));  // "k12" is not the whole word
  EXPECT_EQ(sel.Start(), 13);                        // a failed search leaves it
  sel.SetRange(0, 0);
  // Without the whole-word flag, "K12" matches "k12" at position 3, and the selection becomes that
  // match.
  ASSERT_TRUE(sel.FindExecute("K12"));
  EXPECT_EQ(sel.Text(), "k12");
  ASSERT_TRUE(sel.FindExecute("站 k"));
  EXPECT_EQ(sel.Start(), 11);
  // The search starts from the current selection at 11. 测站 begins at 10, behind it, so the search
  // fails instead of wrapping.
  EXPECT_FALSE(sel.FindExecute("测站"));  // behind the selection: no wrap
}

}  // namespace
}  // namespace varnoth::office::word

namespace varnoth::office::word {
namespace {

TEST(WordPages, BreaksAndOverflowCountPages) {
  std::string body =
      R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
      R"(<w:p><w:r><w:t>一</w:t></w:r></w:p>)"
      R"(<w:p><w:r><w:t>二</w:t><w:br w:type="page"/><w:t>三</w:t></w:r></w:p>)"
      R"(<w:p><w:pPr><w:pageBreakBefore/></w:pPr><w:r><w:t>四</w:t></w:r></w:p>)";
  // Sixty paragraphs with an exact line height of 400 twips each; they are paragraphs 4 to 63.
  for (int i = 0; i < 60; ++i)
    body +=
        R"(<w:p><w:pPr><w:spacing w:line="400" w:lineRule="exact"/></w:pPr><w:r><w:t>行</w:t></w:r></w:p>)";
  body += R"(<w:sectPr/></w:body></w:document>)";
  Application app;
  Document *d = app.Add();
  d->model().xml.load_string(body.c_str(), kPackageParse);
  d->model().index.reset();
  struct Case {
    long paragraph;
    int page;
  };
  // 13958 twips of text height: "四" (273) and 34 lines of 400 fill page 3.
  const Case cases[] = {{1, 1}, {3, 3}, {4, 3}, {37, 3}, {38, 4}, {63, 4}};
  for (const Case &c : cases) {
    Paragraph p;
    ASSERT_TRUE(d->GetParagraph(c.paragraph, &p));
    EXPECT_EQ(p.range.Information(3), c.page) << c.paragraph;
  }
  // PageOf takes a character position. "一\r" is positions 0 and 1, 二 is 2, the page break is 3 and
  // 三 is 4.
  EXPECT_EQ(d->PageOf(2), 1);  // "二", before the break
  EXPECT_EQ(d->PageOf(4), 2);  // "三", after it
}

}  // namespace
}  // namespace varnoth::office::word
