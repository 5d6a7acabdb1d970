#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "office/package.h"
#include "office/word_document.h"
#include "office/workbook.h"
#include "test_support.h"

namespace varnoth::office {
namespace {

namespace fs = std::filesystem;

// Writes a package of the given parts (in that order) at `path`.
void WriteParts(const fs::path &path,
                const std::vector<std::pair<std::string, std::string>> &parts) {
  std::vector<std::string> names;
  std::map<std::string, std::string> bytes;
  for (const auto &[name, data] : parts) names.push_back(name), bytes[name] = data;
  std::string zip;
  ASSERT_EQ(BuildPackage("", names, bytes, &zip), "");
  std::ofstream(path, std::ios::binary) << zip;
}

const char *const kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char *const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char *const kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A workbook of one sheet whose rows are `rows` (XML), two shared strings
// and two cell formats (the second of font 1 and border 1) unless `xfs`
// gives others; `sstTarget` is where the shared strings' relationship points.
void WriteWorkbook(const fs::path &path, const std::string &rows,
                   const std::string &xfs = "<xf fontId=\"0\"/><xf fontId=\"1\" borderId=\"1\"/>",
                   const std::string &sstTarget = "sharedStrings.xml") {
  const std::string ct =
      std::string(kDecl) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "<Override PartName=\"/xl/sharedStrings.xml\" "
      "ContentType=\"application/"
      "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>";
  const std::string rootRels =
      std::string(kDecl) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      kRel +
      "/officeDocument\" Target=\"xl/workbook.xml\"/>"
      "</Relationships>";
  const std::string book = std::string(kDecl) + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" +
                           kRel +
                           "\"><sheets><sheet name=\"地块\" sheetId=\"1\" r:id=\"rId1\"/>"
                           "</sheets></workbook>";
  const std::string bookRels =
      std::string(kDecl) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      kRel +
      "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"" +
      kRel +
      "/styles\" Target=\"styles.xml\"/>"
      "<Relationship Id=\"rId3\" Type=\"" +
      kRel + "/sharedStrings\" Target=\"" + sstTarget +
      "\"/>"
      "</Relationships>";
  const std::string styles =
      std::string(kDecl) + "<styleSheet xmlns=\"" + kMain +
      "\">\n<fonts count=\"2\"><font><sz val=\"11\"/></font><font><sz val=\"14\"/></font></fonts>\n"
      "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>\n"
      "<borders count=\"2\"><border/><border><left style=\"thin\"/></border></borders>\n"
      "<cellXfs>" +
      xfs + "</cellXfs>\n</styleSheet>";
  const std::string sst = std::string(kDecl) + "<sst xmlns=\"" + kMain +
                          "\"><si><t>地类</t></si><si><t>面积</t></si></sst>";
  const std::string sheet = std::string(kDecl) + "<worksheet xmlns=\"" + kMain +
                            "\">\n<sheetData>\n" + rows + "\n</sheetData>\n</worksheet>";
  WriteParts(path, {{"[Content_Types].xml", ct},
                    {"_rels/.rels", rootRels},
                    {"xl/workbook.xml", book},
                    {"xl/_rels/workbook.xml.rels", bookRels},
                    {"xl/styles.xml", styles},
                    {"xl/sharedStrings.xml", sst},
                    {"xl/worksheets/sheet1.xml", sheet}});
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
  if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0)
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

TEST(DamagedDocument, ARelationshipToAMissingPartIsRefusedByPartAndLine) {
  test::TempDir dir("office_docx_damaged");
  const std::string w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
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
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml",
       std::string(kDecl) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
      {"_rels/.rels",
       std::string(kDecl) +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"" +
           kRel + "/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
      {"word/document.xml", std::string(kDecl) + "<w:document xmlns:w=\"" + w +
                                "\"><w:body><w:p><w:pPr><w:pStyle w:val=\"1\"/></w:pPr><w:r>"
                                "<w:t>测站：A</w:t></w:r></w:p></w:body></w:document>"},
      {"word/_rels/document.xml.rels", rels}};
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

}  // namespace
}  // namespace varnoth::office
