#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "inflating_package.h"
#include "office/package.h"
#include "office/word_document.h"
#include "office/word_index.h"
#include "office/word_session.h"
#include "office/workbook.h"
#include "office/xlsx.h"
#include "test_support.h"

namespace varnoth::office {
namespace {

namespace fs = std::filesystem;
using test::DocumentParts;
using test::Filling;
using test::kDecl;
using test::kMain;
using test::kRel;
using test::kWordMain;
using test::Parts;
using test::WorkbookParts;

// Writes a package of the given parts (in that order) at `path`.
void WriteParts(const fs::path &path,
                const std::vector<std::pair<std::string, std::string>> &parts) {
  std::vector<std::string> names;
  std::map<std::string, std::string> bytes;
  for (const auto &[name, data] : parts) names.push_back(name), bytes[name] = data;
  std::string zip;
  ASSERT_EQ(BuildPackage(nullptr, names, bytes, &zip), "");
  std::ofstream(path, std::ios::binary) << zip;
}

void WriteWorkbook(const fs::path &path, const std::string &rows,
                   const std::string &xfs = "<xf fontId=\"0\"/><xf fontId=\"1\" borderId=\"1\"/>",
                   const std::string &sstTarget = "sharedStrings.xml") {
  WriteParts(path, WorkbookParts(rows, xfs, sstTarget));
}

// `parts` with part `name` replaced by `data` (dropped when data is null).
Parts With(Parts parts, const std::string &name, const char *data) {
  std::erase_if(parts, [&](const auto &p) { return p.first == name && !data; });
  for (auto &p : parts)
    if (p.first == name) p.second = data;
  return parts;
}
Parts With(Parts parts, const std::string &name, const std::string &data) {
  return With(std::move(parts), name, data.c_str());
}

// `open` and `close` repeated `n` times around `inner`.
std::string Nested(const std::string &open, const std::string &inner, const std::string &close,
                   int n) {
  std::string s;
  s.reserve((open.size() + close.size()) * size_t(n) + inner.size());
  for (int i = 0; i < n; ++i) s += open;
  s += inner;
  for (int i = 0; i < n; ++i) s += close;
  return s;
}

TEST(DamagedWorkbook, IndexesPastTheirTablesAreRefusedByPartAndLine) {
  test::TempDir dir("office_damaged");
  struct Case {
    const char *what;
    std::string rows, xfs;
    std::vector<std::string> says;
    std::string sstTarget = "sharedStrings.xml";
  };
  const std::string xfs = "<xf fontId=\"0\"/><xf fontId=\"1\" borderId=\"1\"/>";
  const Case cases[] = {
      {"string index past the strings",
       "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>\n<row r=\"2\"><c r=\"B2\" "
       "t=\"s\"><v>7</v></c></row>",
       xfs,
       {"xl/worksheets/sheet1.xml 第 5 行", "B2", "共享字符串序号 7"}},
      {"negative string index",
       "<row r=\"1\"><c r=\"C1\" t=\"s\"><v>-1</v></c></row>",
       xfs,
       {"xl/worksheets/sheet1.xml 第 4 行", "C1", "-1"}},
      {"format index past the formats",
       "\n\n<row r=\"3\"><c r=\"A3\" s=\"2\"><v>1</v></c></row>",
       xfs,
       {"xl/worksheets/sheet1.xml 第 6 行", "A3", "格式序号 2"}},
      {"font past the fonts",
       "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
       "<xf fontId=\"0\"/><xf fontId=\"5\"/>",
       {"xl/styles.xml 第 6 行", "fontId 5", "fonts"}},
      {"border past the borders",
       "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
       "<xf fontId=\"0\" borderId=\"2\"/>",
       {"xl/styles.xml 第 6 行", "borderId 2"}},
      {"shared strings pointing at the styles",
       "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
       xfs,
       {"xl/styles.xml 不是共享字符串表"},
       "styles.xml"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = dir.path / "damaged.xlsx";
    WriteWorkbook(p, c.rows, c.xfs, c.sstTarget);
    Application app;
    auto r = app.OpenWorkbook(p.string());
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error.find(p.string()), std::string::npos) << r.error;
    for (const std::string &s : c.says) EXPECT_NE(r.error.find(s), std::string::npos) << r.error;
    EXPECT_EQ(app.WorkbookCount(), 0);
  }
}

TEST(DamagedWorkbook, NumbersBeyondTheRangeAreReadButNeverWritten) {
  test::TempDir dir("office_inf");
  const fs::path p = dir.path / "inf.xlsx";
  WriteWorkbook(p,
                "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\"><v>1e999</v></c>"
                "<c r=\"C1\"><v>-1e999</v></c><c r=\"D1\"><v>2.5</v></c>"
                "<c r=\"F1\"><f>ROUND(D1*2,0)</f><v></v></c></row>");
  Application app;
  auto r = app.OpenWorkbook(p.string());
  ASSERT_TRUE(r.ok()) << r.error;
  Worksheet *s = r.value->ActiveSheet();
  EXPECT_EQ(s->GetRange("A1").Text(), "面积");
  EXPECT_TRUE(std::isinf(s->GetRange("B1").Value().number));  // never a silent 0
  EXPECT_LT(s->GetRange("C1").Value().number, 0);
  // A formula stored with an empty result has none (never 0): it is computed.
  EXPECT_TRUE(s->GetRange("F1").Value().isEmpty());
  EXPECT_EQ(s->GetRange("F1").Text(), "5");
  EXPECT_FALSE(s->GetRange("D1").SetValue(CellValue::Number(INFINITY)).ok());
  EXPECT_FALSE(s->GetRange("D1").SetValue(CellValue::Number(NAN)).ok());
  EXPECT_EQ(s->GetRange("D1").Value(), CellValue::Number(2.5));
  // A changed look rewrites the cell without its value becoming "inf".
  ASSERT_TRUE(s->GetRange("B1:C1").SetFontSize(14).ok());
  ASSERT_TRUE(s->GetRange("E1").SetValue(CellValue::Text("新")).ok());
  const std::string out = (dir.path / "out.xlsx").string();
  ASSERT_TRUE(r.value->SaveAs(out).ok());
  if (!test::RunShell("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1").ok())
    GTEST_SKIP() << "python3-openpyxl is not installed";
  const std::string check = test::RunPython(R"(
import openpyxl, warnings, zipfile
warnings.simplefilter('ignore')
xml = zipfile.ZipFile(')" + out + R"(').read('xl/worksheets/sheet1.xml').decode()
assert 'inf' not in xml and 'nan' not in xml, xml
ws = openpyxl.load_workbook(')" + out + R"(').active
print(ws['A1'].value, ws['B1'].value, ws['D1'].value, ws['E1'].value, ws['B1'].font.sz)
)");
  EXPECT_EQ(check, "面积 inf 2.5 新 14.0\n");
}

// A row number or a cell given twice: what is read is what comes last, and a
// change is saved into it, so that the saved file reads back with the change.
TEST(DamagedWorkbook, APlaceStoredTwiceReadsAndSavesAsTheLast) {
  test::TempDir dir("office_twice");
  const struct {
    const char *name, *rows, *read;
  } cases[] = {
      {"row number twice",
       "<row r=\"2\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"
       "<row r=\"2\"><c r=\"A2\"><v>3</v></c><c r=\"B2\"><v>4</v></c></row>",
       "4"},
      {"a later row naming its cell by another row",
       "<row r=\"2\"><c r=\"B2\"><v>4</v></c></row><row r=\"2\"><c r=\"B3\"><v>5</v></c></row>",
       "5"},
      {"cell twice in its row",
       "<row r=\"2\"><c r=\"B2\"><v>6</v></c><c r=\"B2\"><v>7</v></c></row>", "7"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = dir.path / "twice.xlsx";
    WriteWorkbook(p, c.rows);
    Application app;
    auto r = app.OpenWorkbook(p.string());
    ASSERT_TRUE(r.ok()) << r.error;
    Worksheet *s = r.value->ActiveSheet();
    EXPECT_EQ(s->GetRange("B2").Text(), c.read);
    ASSERT_TRUE(s->GetRange("B2").SetValue(CellValue::Text("改")).ok());
    ASSERT_TRUE(s->GetRange("A1").SetValue(CellValue::Text("新")).ok());  // a row before them
    const std::string out = (dir.path / "out.xlsx").string();
    ASSERT_TRUE(r.value->SaveAs(out).ok());
    Application again;
    auto back = again.OpenWorkbook(out);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.value->ActiveSheet()->GetRange("B2").Text(), "改");
    EXPECT_EQ(back.value->ActiveSheet()->GetRange("A1").Text(), "新");
  }
}

TEST(DamagedWorkbook, StylesWithoutCellFormatsTakeNewLooksAndOpenAgain) {
  test::TempDir dir("office_no_xfs");
  const fs::path p = dir.path / "noxf.xlsx";
  WriteWorkbook(p, "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "");
  Application app;
  auto r = app.OpenWorkbook(p.string());
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_TRUE(r.value->ActiveSheet()->GetRange("A1:B1").SetFontSize(14).ok());
  const std::string out = (dir.path / "out.xlsx").string();
  ASSERT_TRUE(r.value->SaveAs(out).ok());
  Application again;
  auto back = again.OpenWorkbook(out);
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_DOUBLE_EQ(back.value->ActiveSheet()->GetRange("B1").FontSize(), 14);
}

// 0 when the entry "a.xml" of the package at `path` is refused, read with an
// address space of 512 MB.
int ReadWithLittleMemory(const std::string &path) {
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = rlim_t(512) << 20;
  ::setrlimit(RLIMIT_AS, &limit);
  ZipReader zr(path);
  return zr.z && !ReadEntry(zr.z, "a.xml").has_value() ? 0 : 1;
}

TEST(DamagedPackage, AnEntryClaimingAHugeSizeIsNotBelieved) {
  test::TempDir dir("office_zip_size");
  std::string zip;
  ASSERT_EQ(BuildPackage(nullptr, {"a.xml"}, {{"a.xml", "<a>测站</a>"}}, &zip), "");
  const size_t central = zip.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  // The central directory's uncompressed size of the entry, and then its
  // compressed size too: 4 GB less a little.
  for (const size_t field : {24, 20}) {
    SCOPED_TRACE(field);
    zip.replace(central + field, 4, "\xF0\xFF\xFF\xFF");
    const fs::path p = dir.path / "lying.zip";
    std::ofstream(p, std::ios::binary | std::ios::trunc) << zip;
    // Read with a small address space: the claimed size is never allocated.
    EXPECT_EXIT(std::exit(ReadWithLittleMemory(p.string())), ::testing::ExitedWithCode(0), "");
  }
}

// An entry is read whole and as it is, and refused when its data is longer
// or shorter than the directory says, small or of many MB.
TEST(DamagedPackage, AnEntryIsReadOnlyWhenItsDataBearsOutItsSize) {
  test::TempDir dir("office_zip_claims");
  std::string big = "<a>";
  for (int i = 0; big.size() < (size_t(3) << 20); ++i)
    big += "<r n=\"" + std::to_string(i * 7919 % 100003) + "\">界址点</r>";
  big += "</a>";
  for (const std::string &data : {std::string("<a>测站</a>"), big}) {
    std::string zip;
    ASSERT_EQ(BuildPackage(nullptr, {"a.xml"}, {{"a.xml", data}}, &zip), "");
    const size_t central = zip.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    for (const long off : {0L, -1L, 1L}) {
      SCOPED_TRACE(std::to_string(data.size()) + " bytes claimed " + std::to_string(off) + " off");
      std::string lying = zip;
      const auto claim = std::uint32_t(long(data.size()) + off);
      for (int i = 0; i < 4; ++i) lying[central + 24 + size_t(i)] = char(claim >> (8 * i));
      const fs::path p = dir.path / "claims.zip";
      std::ofstream(p, std::ios::binary | std::ios::trunc) << lying;
      ZipReader zr(p.string());
      ASSERT_TRUE(zr.z);
      const std::optional<std::string> read = ReadEntry(zr.z, "a.xml");
      if (off == 0) {
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(*read == data);
      } else {
        EXPECT_FALSE(read.has_value());
      }
    }
  }
}

// Runs `open` with the address space it may take limited to `mib` MiB past
// what the test program takes; exits 0 when it returns true.
template <typename F>
void ExitWithLittleMemory(F open, rlim_t mib = 768) {
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (mib << 20);
  ::setrlimit(RLIMIT_AS, &limit);
  std::exit(open() ? 0 : 1);
}

TEST(DamagedDocument, ARelationshipToAMissingPartIsRefusedByPartAndLine) {
  test::TempDir dir("office_docx_damaged");
  const std::string w = kWordMain;
  const std::string rels =
      std::string(kDecl) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
      "<Relationship Id=\"rId9\" Type=\"" +
      kRel +
      "/hyperlink\" "
      "Target=\"http://example.invalid/\" TargetMode=\"External\"/>\n"
      "<Relationship Id=\"rId1\" Type=\"" +
      kRel +
      "/styles\" Target=\"styles.xml\"/>\n"
      "</Relationships>";
  Parts parts = DocumentParts(
      "<w:p><w:pPr><w:pStyle w:val=\"1\"/></w:pPr><w:r><w:t>测站：A</w:t></w:r></w:p>");
  parts.push_back({"word/_rels/document.xml.rels", rels});
  const fs::path p = dir.path / "nostyles.docx";
  WriteParts(p, parts);
  word::Application app;
  word::Document *d = nullptr;
  const word::WordStatus s = app.Open(p.string(), &d);
  EXPECT_EQ(s.number, word::kErrCannotOpen);
  EXPECT_NE(s.message.find("word/_rels/document.xml.rels 第 4 行"), std::string::npos) << s.message;
  EXPECT_NE(s.message.find("word/styles.xml"), std::string::npos) << s.message;
  EXPECT_EQ(app.Count(), 0);

  // With the styles part there, the same file opens.
  auto whole = parts;
  whole.push_back({"word/styles.xml", std::string(kDecl) + "<w:styles xmlns:w=\"" + w + "\"/>"});
  WriteParts(p, whole);
  EXPECT_TRUE(app.Open(p.string(), &d)) << app.Count();
}

// Every way a document's package can be damaged is refused with the part
// and, where it has one, the line; the word processor's sessions show it.
TEST(DamagedDocument, EveryDamageIsRefusedNamingThePart) {
  test::TempDir dir("office_docx_parts");
  const std::string text = "<w:r><w:t>测站</w:t></w:r>";
  const Parts good = DocumentParts("<w:p>" + text + "</w:p>");
  struct Case {
    const char *what;
    Parts parts;
    std::vector<std::string> says;
  };
  const std::string bodyOpen =
      std::string(kDecl) + "<w:document xmlns:w=\"" + kWordMain + "\"><w:body>\n";
  const Case cases[] = {
      {"no root relationships", With(good, "_rels/.rels", nullptr), {"缺少部件 _rels/.rels"}},
      {"root relationships cut off",
       With(good, "_rels/.rels", std::string(kDecl) + "<Relationships><Relationship"),
       {"_rels/.rels 第 2 行"}},
      {"no relationship to the body",
       With(good, "_rels/.rels", std::string(kDecl) + "<Relationships/>"),
       {"_rels/.rels 中没有指向文档正文的关系"}},
      {"body missing",
       With(good, "word/document.xml", nullptr),
       {"_rels/.rels 第 2 行", "word/document.xml 不在文件中"}},
      {"body cut off",
       With(good, "word/document.xml", bodyOpen + "<w:p>\n<w:r>"),
       {"word/document.xml 第 4 行：XML 格式不对（开始标记和结束标记不配对）"}},
      {"a NUL in the body",
       With(good, "word/document.xml",
            bodyOpen + "<w:p>\n<w:r><w:t>P" + std::string(1, '\0') + "</w:t></w:r></w:p>"),
       {"word/document.xml 第 4 行：XML 格式不对"}},
      {"bytes that are no UTF-8 in the body",
       With(good, "word/document.xml", bodyOpen + "<w:p>\n<w:r><w:t>P\x81\x20</w:t></w:r></w:p>"),
       {"word/document.xml 第 4 行：文字不是有效的 UTF-8"}},
      {"body of another kind",
       With(good, "word/document.xml", std::string(kDecl) + "<x/>"),
       {"word/document.xml 不是 Word 文档正文"}},
      {"50 000 nested content controls",
       DocumentParts(Nested("<w:sdt><w:sdtContent>", "<w:p/>", "</w:sdtContent></w:sdt>", 50000)),
       {"word/document.xml 第 2 行：元素嵌套超过 1000 层"}},
      {"60 000 nested hyperlinks",
       DocumentParts("<w:p>" + Nested("<w:hyperlink>", text, "</w:hyperlink>", 60000) + "</w:p>"),
       {"word/document.xml 第 2 行：元素嵌套超过 1000 层"}},
      {"30 000 nested tables",
       DocumentParts(Nested("<w:tbl><w:tr><w:tc>", "<w:p/>", "</w:tc></w:tr></w:tbl>", 30000)),
       {"word/document.xml 第 2 行：元素嵌套超过 1000 层"}},
  };
  const fs::path p = dir.path / "坏.docx";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    WriteParts(p, c.parts);
    word::Application app;
    word::Document *d = nullptr;
    const word::WordStatus s = app.Open(p.string(), &d);
    EXPECT_EQ(s.number, word::kErrCannotOpen);
    EXPECT_EQ(s.message.rfind("文档“" + p.string() + "”已损坏：", 0), 0u) << s.message;
    for (const std::string &say : c.says)
      EXPECT_NE(s.message.find(say), std::string::npos) << s.message;
    EXPECT_EQ(word::RunningWord::OpenFailureText(s, p.string()), s.message);
    EXPECT_EQ(app.Count(), 0);
  }
  WriteParts(p, good);
  word::Application app;
  word::Document *d = nullptr;
  EXPECT_TRUE(app.Open(p.string(), &d));
}

// Deep nesting short of the bound is read through: content controls,
// hyperlinks and tables inside each other, each level seen.
TEST(DamagedDocument, DeepNestingShortOfTheBoundIsRead) {
  test::TempDir dir("office_docx_deep");
  const std::string text = "<w:r><w:t>测站</w:t></w:r>";
  const std::string body = Nested(
      "<w:sdt><w:sdtContent>",
      "<w:p>" + Nested("<w:hyperlink>", text, "</w:hyperlink>", 300) + "</w:p>" +
          Nested("<w:tbl><w:tr><w:tc>", "<w:p>" + text + "</w:p>", "</w:tc></w:tr></w:tbl>", 150),
      "</w:sdtContent></w:sdt>", 200);
  const fs::path p = dir.path / "deep.docx";
  WriteParts(p, DocumentParts(body));
  word::Application app;
  word::Document *d = nullptr;
  ASSERT_TRUE(app.Open(p.string(), &d));
  const std::string all = d->Content().Text();
  EXPECT_EQ(all.rfind("测站\r测站\r\a", 0), 0u) << all.substr(0, 40);
  EXPECT_EQ(d->TableCount(), 1);
  const std::string out = (dir.path / "out.docx").string();
  ASSERT_TRUE(d->SaveAs(out));
  word::Application again;
  word::Document *back = nullptr;
  ASSERT_TRUE(again.Open(out, &back));
  EXPECT_EQ(back->Content().Text(), all);
}

// What a sheet's sizes and row and column numbers cannot be (text, nan,
// 1e999, beyond an int or the sheet) is refused by part and line, never
// drawn or saved as something else.
TEST(DamagedWorkbook, SizesAndNumbersBeyondASheetAreRefusedByPartAndLine) {
  test::TempDir dir("office_layout");
  struct Case {
    const char *what;
    std::string head, rows;
    std::vector<std::string> says;
  };
  const std::string a1 = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
  const Case cases[] = {
      {"row height beyond the range",
       "",
       "<row r=\"1\" ht=\"1e999\" customHeight=\"1\"><c r=\"A1\"><v>1</v></c></row>",
       {"第 4 行", "row 的 ht=\"1e999\" 不是 0 到 409 之间的数"}},
      {"row height as text", "", "<row r=\"1\" ht=\"abc\"/>", {"第 4 行", "ht=\"abc\""}},
      {"negative row height", "", "<row r=\"1\" ht=\"-3\"/>", {"第 4 行", "ht=\"-3\""}},
      {"column width nan",
       "<cols>\n<col min=\"1\" max=\"3\" width=\"nan\"/></cols>\n",
       a1,
       {"第 4 行", "col 的 width=\"nan\" 不是 0 到 255 之间的数"}},
      {"default row height inf",
       "<sheetFormatPr defaultRowHeight=\"inf\"/>\n",
       a1,
       {"第 3 行", "defaultRowHeight=\"inf\""}},
      {"base width past an int",
       "<sheetFormatPr baseColWidth=\"2147483647\"/>\n",
       a1,
       {"第 3 行", "baseColWidth=\"2147483647\" 不是 0 到 255 之间的整数"}},
      {"column from the lowest int",
       "<cols><col min=\"-2147483648\" max=\"2\" width=\"9\"/></cols>\n",
       a1,
       {"第 3 行", "min=\"-2147483648\" 不是 1 到 16384 之间的整数"}},
      {"row at the highest int",
       "",
       "<row r=\"2147483647\"><c r=\"A1\"><v>1</v></c></row>",
       {"第 4 行", "r=\"2147483647\" 不是 1 到 1048576 之间的整数"}},
      {"row after the last",
       "",
       "<row r=\"1048576\"/>\n<row><c><v>1</v></c></row>",
       {"第 5 行", "最后一行"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = dir.path / "damaged.xlsx";
    WriteParts(p, WorkbookParts(c.rows, "<xf fontId=\"0\"/>", "sharedStrings.xml", c.head));
    Application app;
    auto r = app.OpenWorkbook(p.string());
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error.find(p.string()), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("xl/worksheets/sheet1.xml"), std::string::npos) << r.error;
    for (const std::string &say : c.says)
      EXPECT_NE(r.error.find(say), std::string::npos) << r.error;
  }
  // Sizes within reach are read as they are.
  const fs::path p = dir.path / "sizes.xlsx";
  WriteParts(p, WorkbookParts("<row r=\"2\" ht=\"409\"/><row ht=\"0\"/>", "<xf fontId=\"0\"/>",
                              "sharedStrings.xml",
                              "<sheetFormatPr baseColWidth=\"10\" defaultRowHeight=\"15\"/>"
                              "<cols><col min=\"2\" max=\"16384\" width=\"255\"/></cols>"));
  Application app;
  auto r = app.OpenWorkbook(p.string());
  ASSERT_TRUE(r.ok()) << r.error;
  Worksheet *s = r.value->ActiveSheet();
  EXPECT_DOUBLE_EQ(s->rowHeightPoints(2), 409);
  EXPECT_DOUBLE_EQ(s->rowHeightPoints(3), 0);
  EXPECT_DOUBLE_EQ(s->rowHeightPoints(4), 15);
  EXPECT_DOUBLE_EQ(s->columnWidthChars(16384), 255);
  EXPECT_TRUE(std::isfinite(s->columnLeft(kMaxCols)));
}

// A workbook whose sheets cannot be read says which sheet and why.
TEST(DamagedWorkbook, AWorkbookLeftWithoutSheetsSaysWhy) {
  test::TempDir dir("office_no_sheets");
  const Parts good = WorkbookParts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
  const std::string book = std::string(kDecl) + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" +
                           kRel + "\">\n<sheets>\n";
  struct Case {
    const char *what;
    Parts parts;
    std::vector<std::string> says;
  };
  const Case cases[] = {
      {"sheet part missing",
       With(good, "xl/worksheets/sheet1.xml", nullptr),
       {"xl/workbook.xml 第 2 行：工作表“地块”的部件 xl/worksheets/sheet1.xml 不在文件中"}},
      {"relationship missing",
       With(good, "xl/workbook.xml",
            book + "<sheet name=\"甲\" sheetId=\"1\" r:id=\"rId7\"/></sheets></workbook>"),
       {"xl/workbook.xml 第 4 行：工作表“甲”的关系 rId7 不在 xl/_rels/workbook.xml.rels 中"}},
      {"no sheets",
       With(good, "xl/workbook.xml", book + "</sheets></workbook>"),
       {"xl/workbook.xml 中没有 sheet 元素"}},
      {"50 000 nested elements in a sheet",
       With(good, "xl/worksheets/sheet1.xml",
            std::string(kDecl) + "<worksheet xmlns=\"" + kMain + "\">\n<sheetData>" +
                Nested("<x>", "", "</x>", 50000) + "</sheetData></worksheet>"),
       {"xl/worksheets/sheet1.xml 第 3 行：元素嵌套超过 1000 层"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = dir.path / "damaged.xlsx";
    WriteParts(p, c.parts);
    Application app;
    auto r = app.OpenWorkbook(p.string());
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error.find(p.string()), std::string::npos) << r.error;
    for (const std::string &say : c.says)
      EXPECT_NE(r.error.find(say), std::string::npos) << r.error;
  }
}

// Two sheets of one part would be saved one over the other: the workbook is
// refused naming the file, the line of the second sheet, and the part.
TEST(DamagedWorkbook, TwoSheetsOfOnePartAreRefusedNamingThePart) {
  test::TempDir dir("office_one_part_two_sheets");
  const std::string book = std::string(kDecl) + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" +
                           kRel +
                           "\">\n<sheets>\n<sheet name=\"甲\" sheetId=\"1\" r:id=\"rId1\"/>\n";
  const std::string rels =
      std::string(kDecl) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      kRel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId4\" Type=\"" +
      kRel + "/worksheet\" Target=\"/xl/worksheets/sheet1.xml\"/></Relationships>";
  const Parts good = With(WorkbookParts("<row r=\"1\"><c r=\"A1\"><f>1+1</f><v>2</v></c></row>"),
                          "xl/_rels/workbook.xml.rels", rels);
  const struct {
    const char *what, *sheet;
  } cases[] = {
      {"one relationship twice", "<sheet name=\"乙\" sheetId=\"2\" r:id=\"rId1\"/>"},
      {"two relationships to one part", "<sheet name=\"乙\" sheetId=\"2\" r:id=\"rId4\"/>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = dir.path / "站3.xlsx";
    WriteParts(p, With(good, "xl/workbook.xml", book + c.sheet + "\n</sheets></workbook>"));
    Application app;
    EXPECT_EQ(app.OpenWorkbook(p.string()).error,
              "工作簿“" + p.string() +
                  "”已损坏：xl/workbook.xml 第 5 行：工作表“乙”与工作表“甲”是同一部件 "
                  "xl/worksheets/sheet1.xml");
  }
}

// Writes the package of `parts` at `path` with the part named `second` given
// the name `first` (of as many bytes): a package holding two parts of one
// name, which no zip writer makes on purpose.
void WriteNamedTwice(const fs::path &path, const Parts &parts, const std::string &first,
                     const std::string &second) {
  std::vector<std::string> names;
  std::map<std::string, std::string> bytes;
  for (const auto &[name, data] : parts) names.push_back(name), bytes[name] = data;
  std::string zip;
  ASSERT_EQ(BuildPackage(nullptr, names, bytes, &zip), "");
  ASSERT_EQ(first.size(), second.size());
  int renamed = 0;
  for (size_t at = zip.find(second); at != std::string::npos; at = zip.find(second, at + 1))
    zip.replace(at, second.size(), first), ++renamed;
  ASSERT_EQ(renamed, 2);  // in the part's local header and in the directory
  std::ofstream(path, std::ios::binary) << zip;
}

// A package holding two parts of one name is refused as it opens, naming the
// file and the part: which of them a reader takes, and which one a save
// would keep, cannot be told. Part names are compared without case: two
// names that differ in case alone name one part, and both are named. A
// folder's entries of such names hold no part and are no matter.
TEST(DamagedPackage, TwoPartsOfOneNameAreRefusedAsThePackageOpens) {
  test::TempDir dir("office_named_twice");
  const struct {
    std::string part, other;  // the part named twice, and the name it is given again in place of
    bool workbook;
    bool alike = false;  // `other` is the part's name in other case, and stays so
  } cases[] = {
      {"xl/media/image1.png", "xl/media/image2.png", true},
      {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet9.xml", true},
      {"word/media/image1.png", "word/media/image2.png", false},
      {"word/document.xml", "word/documenX.xml", false},
      {"xl/worksheets/sheet1.xml", "XL/worksheets/Sheet1.xml", true, true},
      {"word/document.xml", "WORD/Document.xml", false, true},
      {"word/media/image1.png", "word/media/IMAGE1.PNG", false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.part);
    Parts parts = c.workbook ? WorkbookParts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")
                             : DocumentParts("<w:p><w:r><w:t>测站</w:t></w:r></w:p>");
    parts.push_back(
        {c.workbook ? "xl/media/image1.png" : "word/media/image1.png", test::PictureBytes()});
    for (const auto &[name, data] : Parts(parts))
      if (name == c.part) parts.push_back({c.other, data});
    const fs::path p = dir.path / (c.workbook ? "站3.xlsx" : "路.docx");
    if (c.alike)
      WriteParts(p, parts);
    else
      WriteNamedTwice(p, parts, c.part, c.other);
    std::string error;
    if (c.workbook) {
      Application app;
      error = app.OpenWorkbook(p.string()).error;
    } else {
      word::Application words;
      word::Document *d = nullptr;
      error = words.Open(p.string(), &d).message;
    }
    EXPECT_EQ(error, (c.workbook ? "工作簿“" : "文档“") + p.string() +
                         "”已损坏：包中有两个同名的部件 " +
                         (c.alike ? c.other + " 与 " + c.part + "（部件名不分大小写）" : c.part));
  }
  EXPECT_EQ(PartNamedTwice({"xl/", "XL/", "xl/a.xml", "XL/b.xml"}), "");
}

// A package of a few hundred kilobytes whose parts inflate past the bound,
// alone or only together, is refused as they inflate, naming the file and
// the bound, within a small multiple of the bound in memory.
TEST(DamagedPackage, PartsInflatingPastTheBoundAreRefused) {
  test::TempDir dir("office_zip_bomb");
  const std::string bound = std::to_string(kMaxInflatedBytes) + "字节";
  const fs::path docx = dir.path / "bomb.docx", xlsx = dir.path / "bomb.xlsx";
  ASSERT_TRUE(test::WriteInflating(docx, DocumentParts("\x01"),
                                   {{"word/document.xml", "<w:p/>", kMaxInflatedBytes}}));
  ASSERT_TRUE(test::WriteInflating(xlsx, WorkbookParts("\x01"),
                                   {{"xl/worksheets/sheet1.xml", "<row/>", kMaxInflatedBytes}}));
  EXPECT_LT(fs::file_size(docx), 1u << 20);
  EXPECT_EXIT(ExitWithLittleMemory([&] {
                word::Application app;
                word::Document *d = nullptr;
                const word::WordStatus s = app.Open(docx.string(), &d);
                std::cerr << s.message;
                return !s && s.message.find(docx.string()) != std::string::npos &&
                       s.message.find(bound) != std::string::npos && app.Count() == 0;
              }),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(ExitWithLittleMemory([&] {
                Application app;
                auto r = app.OpenWorkbook(xlsx.string());
                std::cerr << r.error;
                return !r.ok() && r.error.find(xlsx.string()) != std::string::npos &&
                       r.error.find(bound) != std::string::npos;
              }),
              ::testing::ExitedWithCode(0), "");

  // Under the bound alone, past it together: the second reading is refused.
  const fs::path half = dir.path / "half.zip";
  ASSERT_TRUE(test::WriteInflating(half, {{"a.xml", "<a>\x01</a>"}},
                                   {{"a.xml", "<b/>", kMaxInflatedBytes * 5 / 8}}));
  ZipReader zr(half.string());
  ASSERT_TRUE(zr.z);
  const std::optional<std::string> first = ReadEntry(zr, "a.xml");
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->ends_with("<b/></a>"));
  EXPECT_FALSE(zr.tooLarge);
  EXPECT_FALSE(ReadEntry(zr, "a.xml").has_value());
  EXPECT_TRUE(zr.tooLarge);
}

// The nodes of a tree as the parser made them: its nodes and their attributes.
std::uint64_t TreeNodes(const pugi::xml_node &root) {
  std::uint64_t n = 0;
  for (pugi::xml_node c : root.children()) {
    n += 1 + TreeNodes(c);
    for (pugi::xml_attribute a : c.attributes()) n += a ? 1 : 0;
  }
  return n;
}

// The nodes of a part are counted from its text as the parser makes them:
// markup inside quotes, comments and CDATA sections is no node.
TEST(PackageXml, NodesAreCountedFromTheTextAsTheParserMakesThem) {
  const struct {
    const char *xml;
    std::uint64_t nodes;
  } cases[] = {
      {"<a/>", 1},
      {"<a><b/><b/></a>", 3},
      {"<si><t>测站</t></si>", 3},
      {"<a>\n  <b/>\n</a>", 4},  // the spaces between are texts
      // The line end after the declaration counts, though the parser keeps
      // no text outside the root.
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a x=\"1\" y='2'/>", 7},
      {"<a v=\"x>y=z\" w='<b/>'/>", 3},
      {"<a><!-- <b/><b/> --><![CDATA[<b/>]]></a>", 3},
      {"<a><?pi <b/>?>t&amp;u</a>", 3},
      {"<c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c>", 6},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(XmlNodes(c.xml), c.nodes);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(c.xml, kPackageParse));
    EXPECT_EQ(TreeNodes(doc) + (c.xml[1] == '?' ? 1 : 0), c.nodes);
  }
  // Text the parser stops at counts no more than it reads.
  EXPECT_EQ(XmlNodes("<a><b x=\"<c/><c/>"), 3u);
  EXPECT_EQ(XmlNodes(std::string(1000, 'x') + "<a/>" + std::string(1000, 'x')), 3u);
  // The count stops once past its bound.
  std::string many;
  for (int i = 0; i < 1000; ++i) many += "<a/>";
  EXPECT_EQ(XmlNodes(many), 1000u);
  EXPECT_EQ(XmlNodes(many, 10), 11u);
}

// Shared strings of `strings` empty items.
std::string SharedStrings(std::uint64_t strings) {
  std::string sst = std::string(kDecl) + "<sst xmlns=\"" + kMain + "\">";
  sst.reserve(sst.size() + strings * 5 + 6);
  for (std::uint64_t i = 0; i < strings; ++i) sst += "<si/>";
  return sst + "</sst>";
}
// The number of empty shared strings that takes the nodes of a workbook of
// `parts` to the bound: with its sheets (read after the shared strings,
// each with the parts held), or without.
std::uint64_t StringsToTheBound(const Parts &parts, bool sheets) {
  std::uint64_t held = XmlNodes(SharedStrings(0));
  for (const auto &[name, data] : parts)
    if (name != "xl/sharedStrings.xml" && (sheets || name.find("worksheets") == std::string::npos))
      held += XmlNodes(data);
  return kMaxXmlNodes - held;
}

// Parts whose elements would take gigabytes as trees, in a package within
// the bound of what it inflates to, are refused before they are parsed,
// naming the file, the part and the bound: the parts of a package count
// together, a sheet's rows a piece at a time.
TEST(DamagedPackage, PartsOfTooManyElementsAreRefusedBeforeTheyAreParsed) {
  test::TempDir dir("office_xml_nodes");
  // 250 MiB as the worst of them came, the others as much as passes the
  // bound well.
  const std::uint64_t size = 250ull << 20, some = 96ull << 20;
  const std::string sst = "xl/sharedStrings.xml", sheet = "xl/worksheets/sheet1.xml";
  const std::string sstOpen = std::string(kDecl) + "<sst xmlns=\"" + kMain + "\">";
  Parts rowsAfter = WorkbookParts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
  for (auto &[name, data] : rowsAfter)
    if (name == sheet) data.replace(data.find("</worksheet>"), 0, "<extLst>\x01</extLst>");
  Parts docRels = DocumentParts("\x01");
  docRels.push_back({"word/_rels/document.xml.rels",
                     std::string(kDecl) +
                         "<Relationships "
                         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "\x01</Relationships>"});
  struct Case {
    const char *what;
    Parts parts;
    std::vector<Filling> fillings;
    std::string part;
  };
  const Case cases[] = {
      {"250 MiB of empty shared strings",
       With(WorkbookParts(""), sst, sstOpen + "\x01</sst>"),
       {{sst, "<si/>", size}},
       sst},
      {"other elements in the shared strings",
       With(WorkbookParts(""), sst, sstOpen + "\x01</sst>"),
       {{sst, "<a/>", some}},
       sst},
      {"styles and shared strings each under the bound, not together",
       With(With(WorkbookParts(""), sst, sstOpen + "\x01</sst>"), "xl/styles.xml",
            std::string(kDecl) + "<styleSheet xmlns=\"" + kMain + "\"><extLst>\x01</extLst>" +
                "<cellXfs><xf/></cellXfs></styleSheet>"),
       {{"xl/styles.xml", "<a/>", 24u << 20}, {sst, "<si/>", 30u << 20}},
       sst},
      {"a sheet's elements after its rows", rowsAfter, {{sheet, "<a/>", some}}, sheet},
      {"a row of 96 MiB", WorkbookParts("<row r=\"1\">\x01</row>"), {{sheet, "<c/>", some}}, sheet},
      {"empty paragraphs",
       DocumentParts("\x01"),
       {{"word/document.xml", "<w:p/>", some}},
       "word/document.xml"},
      {"150 MiB of relationships and 150 MiB of paragraphs",
       docRels,
       {{"word/_rels/document.xml.rels", "<Relationship Id=\"r\" Target=\"x\"/>", 150u << 20},
        {"word/document.xml", "<w:p/>", 150u << 20}},
       "word/_rels/document.xml.rels"},
  };
  const std::string bound = "XML 元素、属性和文字累计超过" + std::to_string(kMaxXmlNodes) + "个";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const bool word = c.part.starts_with("word/");
    const fs::path p = dir.path / (word ? "大.docx" : "大.xlsx");
    ASSERT_TRUE(test::WriteInflating(p, c.parts, c.fillings));
    EXPECT_LT(fs::file_size(p), 1u << 20);
    EXPECT_EXIT(ExitWithLittleMemory([&] {
                  std::string message;
                  if (word) {
                    word::Application app;
                    word::Document *d = nullptr;
                    message = app.Open(p.string(), &d).message;
                  } else {
                    Application app;
                    message = app.OpenWorkbook(p.string()).error;
                  }
                  std::cerr << message;
                  return message.find(p.string()) != std::string::npos &&
                         message.find("文件太大：读到部件 " + c.part + " 时，" + bound) !=
                             std::string::npos;
                }),
                ::testing::ExitedWithCode(0), "");
  }
}

// Parts taking the nodes of a package to the bound open within 2 GiB, and
// are read, changed and saved whole; one node more is refused.
TEST(DamagedPackage, PartsUpToTheBoundOpenWithinTwoGigabytes) {
  test::TempDir dir("office_xml_bound");
  const Parts parts = WorkbookParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
  const std::uint64_t strings = StringsToTheBound(parts, true);
  const fs::path xlsx = dir.path / "表.xlsx", savedPath = dir.path / "存.xlsx";
  WriteParts(xlsx, With(parts, "xl/sharedStrings.xml", SharedStrings(strings)));
  EXPECT_EXIT(ExitWithLittleMemory(
                  [&] {
                    Application app;
                    auto r = app.OpenWorkbook(xlsx.string());
                    if (!r.ok()) std::cerr << r.error;
                    if (!r.ok()) return false;
                    Worksheet *s = r.value->ActiveSheet();
                    const Status saved = s->GetRange("B1").SetValue(CellValue::Text("地类"));
                    const Status written = r.value->SaveAs(savedPath.string());
                    std::cerr << saved.error << written.error;
                    return s->GetRange("A1").Text().empty() && saved.ok() && written.ok();
                  },
                  2048),
              ::testing::ExitedWithCode(0), "");
  // The new text is the saved table's last.
  ZipReader saved(savedPath.string());
  const std::optional<std::string> table = ReadEntry(saved, "xl/sharedStrings.xml");
  ASSERT_TRUE(table.has_value());
  EXPECT_TRUE(table->ends_with("<si/><si><t>地类</t></si></sst>")) << table->substr(0, 200);
  WriteParts(xlsx, With(parts, "xl/sharedStrings.xml",
                        SharedStrings(StringsToTheBound(parts, false) + 1)));
  Application app;
  auto r = app.OpenWorkbook(xlsx.string());
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error.find("xl/sharedStrings.xml"), std::string::npos) << r.error;

  // A document of empty paragraphs up to the bound, its positions indexed.
  const std::string body = "<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>";
  // The root relationships and the body are read; the content types are not.
  const Parts wrapper = DocumentParts(body);
  const std::uint64_t held = XmlNodes(wrapper[1].second) + XmlNodes(wrapper[2].second);
  std::string paragraphs;
  paragraphs.reserve(size_t(kMaxXmlNodes - held) * 6);
  for (std::uint64_t i = held; i < kMaxXmlNodes; ++i) paragraphs += "<w:p/>";
  const fs::path docx = dir.path / "文.docx";
  WriteParts(docx, DocumentParts(body + paragraphs));
  EXPECT_EXIT(ExitWithLittleMemory(
                  [&] {
                    word::Application app;
                    word::Document *d = nullptr;
                    if (word::WordStatus s = app.Open(docx.string(), &d); !s)
                      std::cerr << s.message;
                    return d && d->TableCount() == 1;
                  },
                  2048),
              ::testing::ExitedWithCode(0), "");
  WriteParts(docx, DocumentParts(body + paragraphs + "<w:p/>"));
  word::Application word;
  word::Document *d = nullptr;
  const word::WordStatus s = word.Open(docx.string(), &d);
  EXPECT_FALSE(s);
  EXPECT_NE(s.message.find("word/document.xml"), std::string::npos) << s.message;
}

// Every kind of content a workbook keeps, in a package of `n` units: what
// reading it holds grows with `n`, charged to the part holding it.
struct HeldContent {
  const char *what;
  std::string part;
  Parts (*parts)(int n);
};

std::string Repeated(int n, std::string (*unit)(int i)) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit(i);
  return s;
}

// A sheet whose rows are `rows`, after `head` (its views) and before `tail`
// (its merges and links).
Parts SheetParts(const std::string &rows, const std::string &head = "",
                 const std::string &tail = "") {
  Parts parts = WorkbookParts("<row r=\"1\">" + rows + "</row>", "<xf fontId=\"0\"/>",
                              "sharedStrings.xml", head);
  for (auto &[name, data] : parts)
    if (name == "xl/worksheets/sheet1.xml") data.replace(data.find("</worksheet>"), 0, tail);
  return parts;
}

const HeldContent kHeldContents[] = {
    {"cells", "xl/worksheets/sheet1.xml",
     [](int n) {
       return SheetParts(Repeated(n, [](int i) {
         return "<c r=\"" + CellName(1, i + 1) + "\"><v>" + std::to_string(i) + "</v></c>";
       }));
     }},
    {"empty formulas", "xl/worksheets/sheet1.xml",
     [](int n) { return SheetParts(Repeated(n, [](int) { return std::string("<c><f/></c>"); })); }},
    {"formulas", "xl/worksheets/sheet1.xml",
     [](int n) {
       return SheetParts(Repeated(
           n, [](int i) { return "<c><f>A" + std::to_string(i + 2) + "*2</f><v>0</v></c>"; }));
     }},
    {"texts of cells", "xl/worksheets/sheet1.xml",
     [](int n) {
       return SheetParts(Repeated(n, [](int i) {
         return "<c t=\"inlineStr\"><is><t>站3 路 " + std::to_string(i) + "</t></is></c>";
       }));
     }},
    {"a selection of blocks", "xl/worksheets/sheet1.xml",
     [](int n) {
       return SheetParts("", "<sheetViews><sheetView workbookViewId=\"0\"><selection sqref=\"" +
                                 Repeated(n, [](int i) { return CellName(i + 1, 2) + " "; }) +
                                 "\"/></sheetView></sheetViews>");
     }},
    {"merged blocks", "xl/worksheets/sheet1.xml",
     [](int n) {
       return SheetParts(
           "", "", "<mergeCells>" + Repeated(n, [](int i) {
                     return "<mergeCell ref=\"" + AreaName({2 * i + 1, 1, 2 * i + 2, 3}) + "\"/>";
                   }) + "</mergeCells>");
     }},
    {"links", "xl/worksheets/sheet1.xml",
     [](int n) {
       return SheetParts("", "", "<hyperlinks>" + Repeated(n, [](int i) {
                                   return "<hyperlink ref=\"" + CellName(i + 1, 1) +
                                          "\" location=\"平潭!A1\" display=\"平潭\"/>";
                                 }) + "</hyperlinks>");
     }},
    {"cell formats", "xl/styles.xml",
     [](int n) {
       return WorkbookParts("", Repeated(n, [](int) { return std::string("<xf fontId=\"1\"/>"); }));
     }},
    {"shared strings", "xl/sharedStrings.xml",
     [](int n) {
       return With(WorkbookParts(""), "xl/sharedStrings.xml",
                   std::string(kDecl) + "<sst xmlns=\"" + kMain + "\">" + Repeated(n, [](int i) {
                     return "<si><t>站3 路 平潭 第" + std::to_string(i) + "项</t></si>";
                   }) + "</sst>");
     }},
};

// What reading the workbook at `path` holds at most, read within `most`;
// the reading's refusal in `*error`.
std::uint64_t HeldReading(const fs::path &path, std::uint64_t most, std::string *error) {
  Application app;
  Workbook book(&app);
  *error = LoadXlsx(book, path.string(), most).error;
  return book.stored().heldPeak;
}

// Everything a workbook keeps of its package is counted as it is read: a
// package holding exactly as much as the bound opens, one holding more of any
// content is refused naming the file and the part holding it.
TEST(DamagedWorkbook, PackagesHoldingMoreThanTheBoundAreRefusedNamingThePart) {
  test::TempDir dir("office_held");
  const fs::path p = dir.path / "站3.xlsx";
  for (const HeldContent &c : kHeldContents) {
    SCOPED_TRACE(c.what);
    std::string error;
    WriteParts(p, c.parts(200));
    const std::uint64_t some = HeldReading(p, ~std::uint64_t(0), &error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(HeldReading(p, some, &error), some);
    EXPECT_EQ(error, "") << "a package holding exactly the bound opens";
    WriteParts(p, c.parts(4000));
    const std::uint64_t more = HeldReading(p, ~std::uint64_t(0), &error);
    EXPECT_GT(more, some + 4000);
    HeldReading(p, some, &error);
    EXPECT_EQ(error, "不能读取“" + p.string() + "”：文件太大：读到部件 " + c.part +
                         " 时，读入内存的内容累计超过" + std::to_string(some) + "字节（最多" +
                         std::to_string(some >> 20) + " MB）");
  }
  // The bound that every workbook is read within.
  WriteParts(p, kHeldContents[0].parts(10));
  Application app;
  auto r = app.OpenWorkbook(p.string());
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.value->stored().heldBound, kMaxHeldBytes);
  EXPECT_EQ(r.value->ActiveSheet()->GetRange("J1").Value(), CellValue::Number(9));
}

// A selection naming the same block over and over keeps it once; the areas of
// a selection are kept in their order, split at any space.
TEST(Workbook, ASelectionKeepsEachBlockOnceInItsOrder) {
  test::TempDir dir("office_selection");
  const fs::path p = dir.path / "路.xlsx", saved = dir.path / "平潭.xlsx";
  std::string sqref;
  for (int i = 0; i < 100000; ++i) sqref += "A1 ";
  sqref += "C3:D4\tb2\n A1 $E$5 X0 C3:D4";
  WriteParts(p, SheetParts("<c r=\"A1\"><v>1</v></c>",
                           "<sheetViews><sheetView workbookViewId=\"0\"><selection "
                           "activeCell=\"B2\" sqref=\"" +
                               sqref + "\"/></sheetView></sheetViews>"));
  Application app;
  auto r = app.OpenWorkbook(p.string());
  ASSERT_TRUE(r.ok()) << r.error;
  Worksheet *s = r.value->ActiveSheet();
  EXPECT_EQ(s->activeCell(), (CellRef{2, 2}));
  EXPECT_EQ(s->selection(),
            (std::vector<Area>{{1, 1, 1, 1}, {3, 3, 4, 4}, {2, 2, 2, 2}, {5, 5, 5, 5}}));
  // Saved with a change of a cell, the sheet keeps its selection as read.
  ASSERT_TRUE(s->GetRange("A2").SetValue(CellValue::Number(2)).ok());
  ASSERT_TRUE(r.value->SaveAs(saved.string()).ok());
  ZipReader zr(saved.string());
  const std::optional<std::string> sheet = ReadEntry(zr, "xl/worksheets/sheet1.xml");
  ASSERT_TRUE(sheet.has_value());
  EXPECT_NE(sheet->find("sqref=\"" + sqref.substr(0, 300000) + "C3:D4"), std::string::npos);
  EXPECT_NE(sheet->find("<v>2</v>"), std::string::npos);
}

// A selection of blocks chosen so that a table keyed by a fixed mixing of
// their numbers puts them all into a few neighbouring slots (as the mixing
// this program once used did) opens in linear time: the crafted list costs
// no more than any other. The blocks are found by trying that mixing.
TEST(Workbook, ASelectionOfBlocksChosenToCollideOpensInLinearTime) {
  test::TempDir dir("office_flood");
  const auto mix = [](std::uint64_t k) {
    k = (k ^ k >> 30) * 0xbf58476d1ce4e5b9u;
    k = (k ^ k >> 27) * 0x94d049bb133111ebu;
    return k ^ k >> 31;
  };
  // Blocks A1:<col><row> whose slot, but for the far column's last three
  // bits, falls among the first 1/64 as many slots as there are blocks.
  constexpr int kBlocks = 300'000;
  std::string sqref;
  int found = 0;
  for (std::uint64_t i = 0; found < kBlocks; ++i) {
    const auto row = std::uint32_t(i % kMaxRows + 1), col = std::uint32_t(i / kMaxRows + 1);
    const std::uint64_t k = mix(mix(std::uint64_t(1) << 32 | row) ^
                                (std::uint64_t(col - 1) << 32 | std::uint32_t(col >> 3)));
    if ((k >> 3 & ((1u << 17) - 1)) >= kBlocks / 64) continue;
    sqref += "A1:" + CellName(int(row), int(col)) + " ";
    ++found;
  }
  const fs::path p = dir.path / "路.xlsx";
  WriteParts(p, SheetParts("<c r=\"A1\"><v>1</v></c>",
                           "<sheetViews><sheetView workbookViewId=\"0\"><selection sqref=\"" +
                               sqref + "\"/></sheetView></sheetViews>"));
  // Opened in a few tenths of a second; the bound judges a hang only.
  EXPECT_EXIT(
      {
        ::alarm(30);
        Application app;
        auto r = app.OpenWorkbook(p.string());
        std::exit(r.ok() && r.value->ActiveSheet()->selection().size() == size_t(kBlocks) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A story of more characters than its index may hold is refused as the
// document opens, before anything indexes it; one a little shorter opens
// and is indexed within 2 GiB.
TEST(DamagedDocument, AStoryPastTheBoundOfItsIndexIsRefused) {
  test::TempDir dir("office_docx_story");
  const fs::path p = dir.path / "长.docx";
  const std::string run = "<w:p><w:r><w:t>\x01</w:t></w:r></w:p>";
  for (const bool past : {true, false}) {
    SCOPED_TRACE(past ? "past the bound" : "short of it");
    // Three bytes a character.
    const std::uint64_t size =
        3 * (past ? word::kMaxStoryUnits : word::kMaxStoryUnits - (2u << 20));
    ASSERT_TRUE(test::WriteInflating(p, DocumentParts(run), {{"word/document.xml", "测", size}}));
    EXPECT_EXIT(
        ExitWithLittleMemory(
            [&] {
              word::Application app;
              word::Document *d = nullptr;
              const word::WordStatus s = app.Open(p.string(), &d);
              std::cerr << s.message;
              if (!past) return s && d->ParagraphCount() == 1;
              return !s && s.message.find("文件太大：部件 word/document.xml 的正文字符和元素超过" +
                                          std::to_string(word::kMaxStoryUnits) + "个") !=
                               std::string::npos;
            },
            2048),
        ::testing::ExitedWithCode(0), "");
  }
}

// A paste into a document whose styles cannot be read (no XML, or too
// large) is refused with why, and the document is left as it was.
TEST(DamagedDocument, APasteIntoUnreadableStylesIsRefusedAndChangesNothing) {
  test::TempDir dir("office_paste_styles");
  const std::string rels =
      std::string(kDecl) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      kRel + "/styles\" Target=\"styles.xml\"/></Relationships>";
  const std::string stylesOpen = std::string(kDecl) + "<w:styles xmlns:w=\"" + kWordMain + "\">";
  Parts source =
      DocumentParts("<w:p><w:pPr><w:pStyle w:val=\"1\"/></w:pPr><w:r><w:t>测站</w:t></w:r></w:p>");
  source.push_back({"word/_rels/document.xml.rels", rels});
  source.push_back({"word/styles.xml", stylesOpen + "<w:style w:styleId=\"1\"/></w:styles>"});
  const fs::path from = dir.path / "源.docx";
  WriteParts(from, source);
  word::Application app;
  word::Document *src = nullptr;
  ASSERT_TRUE(app.Open(from.string(), &src));
  src->GetSelection().WholeStory();
  src->GetSelection().Copy();

  Parts target = DocumentParts("<w:p><w:r><w:t>原文</w:t></w:r></w:p>");
  target.push_back({"word/_rels/document.xml.rels", rels});
  target.push_back({"word/styles.xml", stylesOpen + "\x01</w:styles>"});
  const struct {
    const char *what, *filler;
    std::uint64_t size;
    std::string says;
  } cases[] = {
      {"styles cut off", "<w:style>", 100,
       "部件 word/styles.xml 第 2 行：XML 格式不对（开始标记和结束标记不配对）"},
      {"styles past the bound", "<a/>", 48u << 20,
       "文件太大：读到部件 word/styles.xml 时，XML 元素、属性和文字累计超过"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path to = dir.path / "目标.docx";
    ASSERT_TRUE(test::WriteInflating(to, target, {{"word/styles.xml", c.filler, c.size}}));
    word::Document *dst = nullptr;
    ASSERT_TRUE(app.Open(to.string(), &dst));
    const word::WordStatus s = dst->GetSelection().Paste();
    EXPECT_FALSE(s);
    EXPECT_EQ(s.message.rfind("无法粘贴到文档“" + to.string() + "”：", 0), 0u) << s.message;
    EXPECT_NE(s.message.find(c.says), std::string::npos) << s.message;
    EXPECT_EQ(dst->Content().Text(), "原文\r");
    EXPECT_TRUE(dst->Saved());
    app.Close(dst);
  }
}

}  // namespace
}  // namespace varnoth::office
