#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/textfile.h"
#include "inflating_package.h"
#include "office/docx.h"
#include "office/package.h"
#include "office/word_document.h"
#include "office/word_paste.h"
#include "office/workbook.h"
#include "test_support.h"

namespace varnoth::office {
namespace {

namespace fs = std::filesystem;
using test::DocumentParts;
using test::kDecl;
using test::kRel;
using test::kWordMain;
using test::Parts;
using test::Utf16;
using test::WorkbookParts;

// A part's text with its declaration naming `encoding`.
std::string Declared(std::string text, const std::string &encoding) {
  const size_t at = text.find("encoding=\"UTF-8\"");
  text.replace(at, 16, "encoding='" + encoding + "'");
  return text;
}

bool Ascii(const std::string &text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// A part's text in an encoding some program writes; nullopt for a part that
// cannot be so (characters besides ASCII in an 8-bit encoding).
struct Encoding {
  const char *what;
  std::function<std::optional<std::string>(const std::string &)> encode;
};
const Encoding kSoundEncodings[] = {
    {"declared UTF8", [](const std::string &t) { return std::optional(Declared(t, "UTF8")); }},
    {"UTF-16LE with its mark",
     [](const std::string &t) { return std::optional(Utf16(Declared(t, "UTF-16"), true)); }},
    {"UTF-16BE with its mark",
     [](const std::string &t) { return std::optional(Utf16(Declared(t, "UTF-16"), false)); }},
    {"ASCII declared ISO-8859-1",
     [](const std::string &t) {
       return Ascii(t) ? std::optional(Declared(t, "ISO-8859-1")) : std::nullopt;
     }},
};

std::optional<std::string> Part(const fs::path &package, const std::string &name) {
  ZipReader zr(package.string());
  return zr.z ? ReadEntry(zr.z, name) : std::nullopt;
}

// Every part of the package at `out` is either that of `source` as it was,
// or UTF-8 text under a declaration of UTF-8: "" when so, else the first
// part that is not.
std::string WrittenAsUtf8(const fs::path &source, const fs::path &out) {
  ZipReader zr(out.string());
  for (const std::string &name : EntryNames(zr.z)) {
    const std::optional<std::string> bytes = ReadEntry(zr.z, name);
    if (!bytes) return name + " unreadable";
    if (bytes == Part(source, name)) continue;
    try {
      CheckUtf8(*bytes);
    } catch (const ConversionError &) {
      return name + " no UTF-8";
    }
    if (!bytes->starts_with("<?xml") ||
        bytes->substr(0, bytes->find("?>")).find("encoding=\"UTF-8\"") == std::string::npos)
      return name + " declared " + bytes->substr(0, bytes->find("?>"));
  }
  return {};
}

// The parts with part `name` replaced by `data`.
Parts With(Parts parts, const std::string &name, const std::string &data) {
  for (auto &p : parts)
    if (p.first == name) p.second = data;
  return parts;
}

bool HavePython(const char *module) {
  return test::RunShell(std::string("/usr/bin/python3 -c 'import ") + module + "' >/dev/null 2>&1")
      .ok();
}

// What the outside library `module` reads of each of `files`: the lines of
// Python `each` print, run with `f` naming the file; and `line` once for
// each file, as the test wants it.
std::string ReadEach(const char *module, const std::vector<fs::path> &files,
                     const std::string &each) {
  std::string list;
  for (const fs::path &p : files) list.append("'").append(p.string()).append("',");
  return test::RunPython(std::string("import warnings, ") + module +
                         "\nwarnings.simplefilter('ignore')\nfor f in [" + list + "]:\n" + each);
}
std::string EachFile(const std::vector<fs::path> &files, const std::string &line) {
  std::string all;
  for (size_t i = 0; i < files.size(); ++i) all += line;
  return all;
}

// What LibreOffice makes of each of `files` converted by `filter` into files
// of extension `ext` beside them, one line each (its first); empty when it
// is not installed.
std::string ConvertEach(const std::vector<fs::path> &files, const std::string &filter,
                        const std::string &ext) {
  if (!test::RunShell("command -v soffice >/dev/null 2>&1").ok()) return {};
  std::vector<std::string> args = {"--convert-to", filter};
  for (const fs::path &p : files) args.push_back(p.filename().string());
  const test::ProgramRun lo = test::RunSoffice(args, files.front().parent_path());
  if (!lo.ok()) return "soffice failed: " + lo.err;
  std::string all;
  for (fs::path p : files) {
    std::ifstream in(p.replace_extension(ext));
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    all += line + "\n";
  }
  return all;
}

const char *const kRows =
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>2.5</v></c></row>";

// Each part of a workbook, in each encoding other programs read, is read:
// the workbook opens with its sheet, texts and formats, takes a change and
// is saved with every part it writes in UTF-8 under a UTF-8 declaration,
// which the spreadsheet programs read back.
TEST(PartEncoding, WorkbookPartsInEveryEncodingAReaderReadsOpenAndSaveAsUtf8) {
  test::TempDir dir("office_encodings");
  const Parts parts = WorkbookParts(kRows);
  std::vector<fs::path> saved;
  for (const char *name : {"[Content_Types].xml", "xl/workbook.xml", "xl/styles.xml",
                           "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
    for (const Encoding &e : kSoundEncodings) {
      const std::string text = std::find_if(parts.begin(), parts.end(), [&](const auto &p) {
                                 return p.first == name;
                               })->second;
      const std::optional<std::string> encoded = e.encode(text);
      if (!encoded) continue;
      SCOPED_TRACE(std::string(name) + ", " + e.what);
      const fs::path in = dir.path / ("站3 " + std::to_string(saved.size()) + ".xlsx");
      const fs::path out = dir.path / ("路 " + std::to_string(saved.size()) + ".xlsx");
      ASSERT_TRUE(test::WriteInflating(in, With(parts, name, *encoded), {}));
      Application app;
      auto r = app.OpenWorkbook(in.string());
      ASSERT_TRUE(r.ok()) << r.error;
      Worksheet *s = r.value->ActiveSheet();
      EXPECT_EQ(s->Name(), "地块");
      EXPECT_EQ(s->GetRange("A1").Text(), "地类");
      EXPECT_DOUBLE_EQ(s->GetRange("B1").FontSize(), 14);
      ASSERT_TRUE(s->GetRange("C1").SetValue(CellValue::Text("平潭")).ok());
      ASSERT_TRUE(s->GetRange("B1").SetFontSize(16).ok());
      ASSERT_TRUE(r.value->SaveAs(out.string()).ok());
      EXPECT_EQ(WrittenAsUtf8(in, out), "");
      Application again;
      auto back = again.OpenWorkbook(out.string());
      ASSERT_TRUE(back.ok()) << back.error;
      EXPECT_EQ(back.value->ActiveSheet()->GetRange("C1").Text(), "平潭");
      saved.push_back(out);
    }
  }
  ASSERT_EQ(saved.size(), 18u);
  if (const std::string csv = ConvertEach(
          saved, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true", ".csv");
      !csv.empty()) {
    EXPECT_EQ(csv, EachFile(saved, "地类,2.5,平潭\n"));
  }
  if (!HavePython("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
  EXPECT_EQ(ReadEach("openpyxl", saved,
                     "    ws = openpyxl.load_workbook(f).active\n"
                     "    print(ws.title, ws['A1'].value, ws['B1'].value, ws['B1'].font.sz, "
                     "ws['C1'].value)\n"),
            EachFile(saved, "地块 地类 2.5 16.0 平潭\n"));
}

// The parts of a document (its body, its relationships) in each encoding
// are read; the changed body is saved in UTF-8, and the outside library
// reads it.
TEST(PartEncoding, DocumentPartsInEveryEncodingAReaderReadsOpenAndSaveAsUtf8) {
  test::TempDir dir("office_doc_encodings");
  const Parts parts = DocumentParts("<w:p><w:r><w:t>测站</w:t></w:r></w:p>");
  std::vector<fs::path> saved;
  for (const auto &[name, text] : parts) {
    for (const Encoding &e : kSoundEncodings) {
      const std::optional<std::string> encoded = e.encode(text);
      if (!encoded || name == "[Content_Types].xml") continue;  // read by a paste only
      SCOPED_TRACE(name + ", " + e.what);
      const fs::path in = dir.path / ("站3 " + std::to_string(saved.size()) + ".docx");
      const fs::path out = dir.path / ("路 " + std::to_string(saved.size()) + ".docx");
      ASSERT_TRUE(test::WriteInflating(in, With(parts, name, *encoded), {}));
      word::Application app;
      word::Document *d = nullptr;
      const word::WordStatus s = app.Open(in.string(), &d);
      ASSERT_TRUE(s) << s.message;
      EXPECT_EQ(d->Content().Text(), "测站\r");
      ASSERT_TRUE(d->Content().SetText("平潭"));
      ASSERT_TRUE(d->SaveAs(out.string()));
      EXPECT_EQ(WrittenAsUtf8(in, out), "");
      saved.push_back(out);
    }
  }
  ASSERT_EQ(saved.size(), 7u);
  if (const std::string txt = ConvertEach(saved, "txt:Text (encoded):UTF8", ".txt"); !txt.empty()) {
    EXPECT_EQ(txt, EachFile(saved, "\xEF\xBB\xBF平潭\n"));
  }
  if (!HavePython("docx")) GTEST_SKIP() << "python3-docx is not installed";
  EXPECT_EQ(ReadEach("docx", saved, "    print([p.text for p in docx.Document(f).paragraphs])\n"),
            EachFile(saved, "['平潭']\n"));
}

// A paste goes into styles and content types of any encoding a reader
// reads, and writes them back in UTF-8.
TEST(PartEncoding, APasteWritesStylesAndContentTypesOfAnyEncodingInUtf8) {
  test::TempDir dir("office_paste_encodings");
  const std::string rels =
      std::string(kDecl) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      kRel + "/styles\" Target=\"styles.xml\"/></Relationships>";
  const auto styled = [&](const std::string &id, const std::string &body, const char *def) {
    Parts parts = DocumentParts(body);
    parts.push_back({"word/_rels/document.xml.rels", rels});
    parts.push_back({"word/styles.xml", std::string(kDecl) + "<w:styles xmlns:w=\"" + kWordMain +
                                            "\"><w:style w:type=\"paragraph\"" + def +
                                            " w:styleId=\"" + id + "\"><w:name w:val=\"" + id +
                                            "\"/></w:style></w:styles>"});
    return parts;
  };
  const fs::path from = dir.path / "源.docx";
  ASSERT_TRUE(test::WriteInflating(
      from,
      styled("Station",
             "<w:p><w:pPr><w:pStyle w:val=\"Station\"/></w:pPr><w:r><w:t>K1</w:t></w:r></w:p>", ""),
      {}));
  word::Application app;
  word::Document *src = nullptr;
  ASSERT_TRUE(app.Open(from.string(), &src));
  src->GetSelection().WholeStory();
  src->GetSelection().Copy();
  const Parts target =
      styled("Normal", "<w:p><w:r><w:t>原文</w:t></w:r></w:p>", " w:default=\"1\"");
  std::vector<fs::path> saved;
  for (const char *name : {"word/styles.xml", "[Content_Types].xml"}) {
    for (const Encoding &e : kSoundEncodings) {
      const std::optional<std::string> encoded =
          e.encode(std::find_if(target.begin(), target.end(), [&](const auto &p) {
                     return p.first == name;
                   })->second);
      SCOPED_TRACE(std::string(name) + ", " + e.what);
      ASSERT_TRUE(encoded);
      const fs::path in = dir.path / ("目标" + std::to_string(saved.size()) + ".docx");
      const fs::path out = dir.path / ("结果" + std::to_string(saved.size()) + ".docx");
      ASSERT_TRUE(test::WriteInflating(in, With(target, name, *encoded), {}));
      word::Document *d = nullptr;
      ASSERT_TRUE(app.Open(in.string(), &d));
      const word::WordStatus checked = word::CheckPasteTarget(*d);
      ASSERT_TRUE(checked) << checked.message;
      long start = 0, end = 0;
      const word::WordStatus pasted = word::PasteClipboard(*d, &start, &end);
      ASSERT_TRUE(pasted) << pasted.message;
      ASSERT_TRUE(d->SaveAs(out.string()));
      app.Close(d);
      EXPECT_EQ(WrittenAsUtf8(in, out), "");
      saved.push_back(out);
    }
  }
  if (!HavePython("docx")) GTEST_SKIP() << "python3-docx is not installed";
  EXPECT_EQ(ReadEach("docx", saved,
                     "    print([(p.text, p.style.name) for p in docx.Document(f).paragraphs])\n"),
            EachFile(saved, "[('K1', 'Station'), ('原文', 'Normal')]\n"));
}

// Parts that no reader reads as they say, or that are not what they declare,
// are refused naming the file, the part and the line, workbooks and
// documents alike.
TEST(PartEncoding, PartsReallyInAnotherEncodingOrDeclaredAfterBlanksAreRefused) {
  test::TempDir dir("office_encoding_refused");
  struct Case {
    const char *what;
    std::string workbookPart, documentPart;
    std::function<std::string(const std::string &)> damage;
    std::string says;
  };
  const Case cases[] = {
      {"a blank before a Big5 declaration", "xl/styles.xml", "word/document.xml",
       [](const std::string &t) { return std::string(" ").append(Declared(t, "Big5")); },
       "第 1 行：XML 格式不对（XML 声明不在部件的开头）"},
      {"a line break before a GBK declaration", "xl/sharedStrings.xml", "_rels/.rels",
       [](const std::string &t) { return "\r\n" + Declared(t, "GBK"); },
       "第 2 行：XML 格式不对（XML 声明不在部件的开头）"},
      {"a declaration after a comment", "xl/worksheets/sheet1.xml", "word/document.xml",
       [](const std::string &t) { return "<!-- 平潭 -->\n" + t; },
       "第 2 行：XML 格式不对（XML 声明不在部件的开头）"},
      {"GBK text declared GBK", "xl/sharedStrings.xml", "word/document.xml",
       [](const std::string &t) { return Utf8ToGbk(Declared(t, "GBK")); },
       "第 1 行：声明的编码是 GBK，只能读取 UTF-8 或 UTF-16 的文字"},
      {"GBK text declared UTF-8", "xl/workbook.xml", "word/document.xml",
       [](const std::string &t) { return Utf8ToGbk(t); }, "文字不是有效的 UTF-8"},
      {"UTF-16 cut inside a character", "xl/styles.xml", "_rels/.rels",
       [](const std::string &t) { return Utf16(Declared(t, "UTF-16"), true).substr(0, 101); },
       "文字不是有效的 UTF-16"},
      {"ASCII declared UTF-16", "xl/styles.xml", "_rels/.rels",
       [](const std::string &t) { return Declared(t, "UTF-16"); },
       "第 1 行：声明的编码是 UTF-16，文字却不是这种编码"},
      {"an encoding nothing knows", "[Content_Types].xml", "_rels/.rels",
       [](const std::string &t) { return Declared(t, "X-SURVEY-7"); },
       "第 1 行：声明的编码 X-SURVEY-7 无法识别"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Parts book = WorkbookParts(kRows);
    const fs::path xlsx = dir.path / "站3.xlsx";
    for (const auto &[name, text] : book)
      if (name == c.workbookPart) {
        ASSERT_TRUE(test::WriteInflating(xlsx, With(book, name, c.damage(text)), {}));
      }
    Application app;
    const std::string error = app.OpenWorkbook(xlsx.string()).error;
    EXPECT_EQ(error.rfind("工作簿“" + xlsx.string() + "”已损坏：部件 " + c.workbookPart + " ", 0),
              0u)
        << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;

    const Parts doc = DocumentParts("<w:p><w:r><w:t>测站</w:t></w:r></w:p>");
    const fs::path docx = dir.path / "路.docx";
    for (const auto &[name, text] : doc)
      if (name == c.documentPart) {
        ASSERT_TRUE(test::WriteInflating(docx, With(doc, name, c.damage(text)), {}));
      }
    word::Application words;
    word::Document *d = nullptr;
    const std::string message = words.Open(docx.string(), &d).message;
    EXPECT_EQ(message.rfind("文档“" + docx.string() + "”已损坏：部件 " + c.documentPart + " ", 0),
              0u)
        << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
}

// A part's text with its declaration (its first line) replaced by `declaration`.
std::string Redeclared(const std::string &text, const std::string &declaration) {
  return declaration + text.substr(text.find('\n'));
}

// Declarations are read by XML's grammar. One within it, in any form the
// grammar allows, is read, and the parts written anew from it (the sheet,
// the workbook, the body) carry a declaration the outside libraries and
// LibreOffice read. One outside it, or one that says another encoding than
// the part's bytes, is refused naming the file, the part, the line and what
// is wrong, workbooks and documents alike: no part is read under a
// declaration no other program reads, nor written back with it.
TEST(PartEncoding, DeclarationsAreReadByTheirGrammar) {
  test::TempDir dir("office_declarations");
  struct Case {
    std::string declaration;
    std::string workbookPart, documentPart;
    std::string says;  // empty for a declaration that is read
  };
  const char *const kSheet = "xl/worksheets/sheet1.xml", *const kBody = "word/document.xml";
  const std::string kName = "不是有效的名称：应以字母开头，只含字母、数字和 . _ -）";
  const Case cases[] = {
      {"<?xml version='1.0' encoding='UTF-8' standalone='yes'?>", kSheet, kBody, ""},
      {"<?xml version = \"1.0\"\tencoding\r\n=\r\n'utf8'  standalone= \"no\" ?>", kSheet, kBody,
       ""},
      {"<?xml version=\"1.0\"?>", "xl/workbook.xml", kBody, ""},
      {"<?xml version=\"1.1\" standalone=\"yes\"?>", kSheet, kBody, ""},
      {"<?xml version=\"1.0\" encoding=\"\" standalone=\"yes\"?>", kSheet, kBody,
       "第 1 行：XML 声明不对（编码名是空的）"},
      {"<?xml version=\"1.0encoding\" encoding=\"UTF-16\"?>", "xl/workbook.xml", kBody,
       "第 1 行：XML 声明不对（版本号“1.0encoding”不对，应为“1.”后跟数字，如 1.0）"},
      {"<?xml version=\"1.0\" ENCODING=\"UTF-16\"?>", "xl/styles.xml", "_rels/.rels",
       "第 1 行：XML 声明不对（属性 ENCODING 应为小写的 encoding）"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8 \"?>", "[Content_Types].xml", "_rels/.rels",
       "第 1 行：XML 声明不对（编码名“UTF-8 ”" + kName},
      {"<?xml version=\"1.0\"\nencoding=\"UTF 8\"?>", kSheet, kBody,
       "第 2 行：XML 声明不对（编码名“UTF 8”" + kName},
      {"<?xml version=\"1.0\"encoding=\"UTF-8\"?>", "xl/_rels/workbook.xml.rels", "_rels/.rels",
       "第 1 行：XML 声明不对（属性 encoding 之前缺少空白）"},
      {"<?xml encoding=\"UTF-8\" version=\"1.0\"?>", "xl/sharedStrings.xml", kBody,
       "第 1 行：XML 声明不对（缺少 version，它应在最前）"},
      {"<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?>", "xl/workbook.xml", kBody,
       "第 1 行：XML 声明不对（属性 encoding 应在 standalone 之前）"},
      {"<?xml version=\"1.0\" version=\"1.0\"?>", "xl/workbook.xml", kBody,
       "第 1 行：XML 声明不对（属性 version 重复）"},
      {"<?xml version=1.0?>", "xl/styles.xml", kBody,
       "第 1 行：XML 声明不对（属性 version 的值应在引号中）"},
      {"<?xml version=\"1.0\" standalone=\"YES\"?>", "xl/styles.xml", kBody,
       "第 1 行：XML 声明不对（standalone 的值“YES”不对，应为 yes 或 no）"},
      {"<?xml version=\"1.0\" lang=\"zh\"?>", "xl/styles.xml", kBody,
       "第 1 行：XML 声明不对（不能有属性“lang”，只能依次有 version、encoding、standalone）"},
      {"<?XML version=\"1.0\"?>", "xl/workbook.xml", kBody,
       "第 1 行：XML 声明不对（应以小写的“<?xml”开头）"},
      {"<?xml?>", "xl/workbook.xml", kBody, "第 1 行：XML 声明不对（缺少 version）"},
      // What the declaration says against the bytes.
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "xl/sharedStrings.xml", kBody,
       "第 1 行：声明的编码是 UTF-16，与字节顺序标记（UTF-8）不符"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "xl/workbook.xml",
       "_rels/.rels", "第 1 行：声明的编码是 ISO-8859-1，与字节顺序标记（UTF-8）不符"},
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "xl/sharedStrings.xml", kBody,
       "第 1 行：声明的编码是 UTF-16，文字却不是这种编码"},
  };
  std::vector<fs::path> books, documents;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.declaration);
    Parts book = WorkbookParts(kRows);
    for (auto &[name, text] : book)
      if (name == c.workbookPart) text = Redeclared(text, c.declaration);
    const fs::path xlsx = dir.path / ("站" + std::to_string(books.size()) + ".xlsx");
    ASSERT_TRUE(test::WriteInflating(xlsx, book, {}));
    Application app;
    auto r = app.OpenWorkbook(xlsx.string());
    Parts doc = DocumentParts("<w:p><w:r><w:t>测站</w:t></w:r></w:p>");
    for (auto &[name, text] : doc)
      if (name == c.documentPart) text = Redeclared(text, c.declaration);
    const fs::path docx = dir.path / ("路" + std::to_string(documents.size()) + ".docx");
    ASSERT_TRUE(test::WriteInflating(docx, doc, {}));
    word::Application words;
    word::Document *d = nullptr;
    const word::WordStatus opened = words.Open(docx.string(), &d);
    if (!c.says.empty()) {
      EXPECT_EQ(r.error,
                "工作簿“" + xlsx.string() + "”已损坏：部件 " + c.workbookPart + " " + c.says);
      EXPECT_EQ(opened.message,
                "文档“" + docx.string() + "”已损坏：部件 " + c.documentPart + " " + c.says);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_TRUE(r.value->ActiveSheet()->GetRange("C1").SetValue(CellValue::Text("平潭")).ok());
    const fs::path xlsxOut = dir.path / ("改" + xlsx.filename().string());
    ASSERT_TRUE(r.value->SaveAs(xlsxOut.string()).ok());
    ASSERT_TRUE(opened) << opened.message;
    ASSERT_TRUE(d->Content().SetText("平潭"));
    const fs::path docxOut = dir.path / ("改" + docx.filename().string());
    ASSERT_TRUE(d->SaveAs(docxOut.string()));
    // A part declared without its encoding is UTF-8, and stays so declared.
    if (c.declaration.find("encoding") != std::string::npos) {
      EXPECT_EQ(WrittenAsUtf8(xlsx, xlsxOut), "");
      EXPECT_EQ(WrittenAsUtf8(docx, docxOut), "");
    }
    books.push_back(xlsxOut);
    documents.push_back(docxOut);
  }
  ASSERT_EQ(books.size(), 4u);
  if (const std::string csv = ConvertEach(
          books, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true", ".csv");
      !csv.empty()) {
    EXPECT_EQ(csv, EachFile(books, "地类,2.5,平潭\n"));
  }
  if (const std::string txt = ConvertEach(documents, "txt:Text (encoded):UTF8", ".txt");
      !txt.empty()) {
    EXPECT_EQ(txt, EachFile(documents, "\xEF\xBB\xBF平潭\n"));
  }
  if (HavePython("openpyxl")) {
    EXPECT_EQ(ReadEach("openpyxl", books,
                       "    ws = openpyxl.load_workbook(f).active\n"
                       "    print(ws.title, ws['A1'].value, ws['C1'].value)\n"),
              EachFile(books, "地块 地类 平潭\n"));
  }
  if (HavePython("docx")) {
    EXPECT_EQ(
        ReadEach("docx", documents, "    print([p.text for p in docx.Document(f).paragraphs])\n"),
        EachFile(documents, "['平潭']\n"));
  }
}

}  // namespace
}  // namespace varnoth::office
