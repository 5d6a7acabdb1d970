#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "inflating_package.h"
#include "office/package.h"
#include "office/word_document.h"
#include "office/workbook.h"
#include "test_support.h"

namespace varnoth::office {
namespace {

namespace fs = std::filesystem;
using test::kDecl;
using test::kRel;
using test::Parts;

// How a part stored with LZMA is refused, after its name.
const std::string kLzma = " 的压缩方法 LZMA 不受支持，无法解压";

std::string Bytes(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// `text` with its first `what` replaced by `with`.
std::string Replaced(std::string text, const std::string &what, const std::string &with) {
  const size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// Writes at `path` the package of `parts` as Python's zipfile writes it,
// each part compressed by the zipfile method `methods` names for it
// (ZIP_LZMA, ZIP_BZIP2, ZIP_STORED), the others by `others`. Empty, or what
// Python said.
std::string WriteByMethods(const fs::path &path, const Parts &parts,
                           const std::map<std::string, std::string> &methods,
                           const std::string &others = "ZIP_DEFLATED") {
  if (!test::WriteInflating(path, parts, {})) return "libzip failed";
  std::string table;
  for (const auto &[part, method] : methods) table += "'" + part + "': '" + method + "', ";
  return test::RunPython(
      "import zipfile\n"
      "with zipfile.ZipFile('" +
      path.string() +
      "') as z:\n"
      "    parts = [(i.filename, z.read(i)) for i in z.infolist()]\n"
      "methods = {" +
      table +
      "}\n"
      "with zipfile.ZipFile('" +
      path.string() +
      "', 'w') as z:\n"
      "    for name, data in parts:\n"
      "        z.writestr(zipfile.ZipInfo(name), data, compress_type="
      "getattr(zipfile, methods.get(name, '" +
      others + "')))\n");
}

// A workbook of two sheets, 地块 (A1 1) and 第二 (C5 the code 011), with a
// picture and a theme the program only carries.
Parts TwoSheets() {
  Parts parts = test::WorkbookParts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
  const std::string main = test::kMain;
  for (auto &[name, data] : parts) {
    if (name == "[Content_Types].xml")
      data = Replaced(data, "</Types>",
                      "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                      "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"application/"
                      "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                      "<Override PartName=\"/xl/theme/theme1.xml\" ContentType=\"application/"
                      "vnd.openxmlformats-officedocument.theme+xml\"/></Types>");
    if (name == "xl/workbook.xml")
      data = Replaced(data, "</sheets>",
                      "<sheet name=\"第二\" sheetId=\"2\" r:id=\"rId4\"/></sheets>");
    if (name == "xl/_rels/workbook.xml.rels")
      data = Replaced(data, "</Relationships>",
                      "<Relationship Id=\"rId4\" Type=\"" + std::string(kRel) +
                          "/worksheet\" Target=\"worksheets/sheet2.xml\"/><Relationship "
                          "Id=\"rId5\" Type=\"" +
                          kRel + "/theme\" Target=\"theme/theme1.xml\"/></Relationships>");
  }
  parts.push_back({"xl/worksheets/sheet2.xml",
                   std::string(kDecl) + "<worksheet xmlns=\"" + main +
                       "\"><sheetData><row r=\"5\"><c r=\"C5\" t=\"inlineStr\"><is><t>011</t></is>"
                       "</c></row></sheetData></worksheet>"});
  parts.push_back({"xl/theme/theme1.xml",
                   std::string(kDecl) + "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/"
                                        "drawingml/2006/main\" name=\"主题\"/>"});
  parts.push_back({"xl/media/image1.png", test::PictureBytes()});
  return parts;
}

// A document whose body uses its styles and numbering, with a header and a
// picture the program only carries.
Parts StyledDocument() {
  const std::string w = test::kWordMain;
  Parts parts = test::DocumentParts(
      "<w:p><w:pPr><w:pStyle w:val=\"1\"/><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
      "<w:r><w:t>测站</w:t></w:r></w:p>"
      "<w:sectPr><w:headerReference xmlns:r=\"" +
      std::string(kRel) + "\" w:type=\"default\" r:id=\"rId3\"/></w:sectPr>");
  const std::string wml = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
  parts[0].second = Replaced(
      parts[0].second, "</Types>",
      "<Default Extension=\"png\" ContentType=\"image/png\"/><Override "
      "PartName=\"/word/styles.xml\" ContentType=\"" +
          wml + "styles+xml\"/><Override PartName=\"/word/numbering.xml\" ContentType=\"" + wml +
          "numbering+xml\"/><Override PartName=\"/word/header1.xml\" ContentType=\"" + wml +
          "header+xml\"/></Types>");
  const auto rel = [](const char *id, const char *type, const char *target) {
    return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + kRel + "/" + type +
           "\" Target=\"" + target + "\"/>";
  };
  parts.push_back({"word/_rels/document.xml.rels",
                   std::string(kDecl) +
                       "<Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                       rel("rId1", "styles", "styles.xml") +
                       rel("rId2", "numbering", "numbering.xml") +
                       rel("rId3", "header", "header1.xml") +
                       rel("rId4", "image", "media/image1.png") + "</Relationships>"});
  parts.push_back({"word/styles.xml", std::string(kDecl) + "<w:styles xmlns:w=\"" + w +
                                          "\"><w:style w:styleId=\"1\"/></w:styles>"});
  parts.push_back(
      {"word/numbering.xml", std::string(kDecl) + "<w:numbering xmlns:w=\"" + w +
                                 "\"><w:abstractNum w:abstractNumId=\"0\"/><w:num w:numId=\"1\">"
                                 "<w:abstractNumId w:val=\"0\"/></w:num></w:numbering>"});
  parts.push_back({"word/header1.xml", std::string(kDecl) + "<w:hdr xmlns:w=\"" + w +
                                           "\"><w:p><w:r><w:t>页眉</w:t></w:r></w:p></w:hdr>"});
  parts.push_back({"word/media/image1.png", test::PictureBytes()});
  return parts;
}

// A part the program reads (the sheets, the shared strings, the styles, the
// workbook and its relationships, the content types) that cannot be
// inflated refuses the workbook as it opens, naming the file, the part and
// why: a method this build cannot inflate by its name, damaged data by its
// damage. Nothing is opened, so that nothing is written into another sheet
// and saved over the sheet left unread; the file stays as it was.
TEST(UnreadablePart, AWorkbookPartTheProgramReadsIsRefusedAsItOpens) {
  test::TempDir dir("office_unreadable_book");
  const fs::path p = dir.path / "两表.xlsx";
  struct Case {
    const char *what, *part;
    std::string others, says;
  };
  const Case cases[] = {
      {"first sheet of two", "xl/worksheets/sheet1.xml", "ZIP_DEFLATED", kLzma},
      {"second sheet", "xl/worksheets/sheet2.xml", "ZIP_DEFLATED", kLzma},
      {"shared strings", "xl/sharedStrings.xml", "ZIP_DEFLATED", kLzma},
      {"styles", "xl/styles.xml", "ZIP_DEFLATED", kLzma},
      {"workbook", "xl/workbook.xml", "ZIP_DEFLATED", kLzma},
      {"workbook relationships", "xl/_rels/workbook.xml.rels", "ZIP_DEFLATED", kLzma},
      {"package relationships", "_rels/.rels", "ZIP_DEFLATED", kLzma},
      {"content types", "[Content_Types].xml", "ZIP_DEFLATED", kLzma},
      // Zipped wholly with LZMA: the first part read is named.
      {"every part", "[Content_Types].xml", "ZIP_LZMA", kLzma},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(WriteByMethods(p, TwoSheets(), {{c.part, "ZIP_LZMA"}}, c.others), "");
    const std::string before = Bytes(p);
    Application app;
    auto r = app.OpenWorkbook(p.string());
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, "不能读取“" + p.string() + "”：部件 " + c.part + c.says);
    EXPECT_EQ(app.WorkbookCount(), 0);
    EXPECT_EQ(Bytes(p), before);
  }
  // The first sheet's data damaged, or placed past the end of the file.
  const struct {
    test::Damage damage;
    const char *says;
  } damages[] = {
      {test::Damage::PlacePastTheEnd, "数据的位置在文件末尾之后"},
      {test::Damage::WrongChecksum, "数据与校验和不符"},
      {test::Damage::DamagedData, "压缩数据已损坏，无法解压"},
      {test::Damage::SizePastTheData, "数据不完整（记录的长度超出了数据）"},
  };
  for (const auto &d : damages) {
    SCOPED_TRACE(d.says);
    ASSERT_TRUE(test::WriteDamaged(p, TwoSheets(), "xl/worksheets/sheet1.xml", true, d.damage));
    Application app;
    auto r = app.OpenWorkbook(p.string());
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, "不能读取“" + p.string() + "”：部件 xl/worksheets/sheet1.xml 已损坏（" +
                           d.says + "）");
    EXPECT_EQ(app.WorkbookCount(), 0);
  }
}

// The same of a document: the body, its relationships, the styles and the
// numbering a paste reads, and the content types, are told as it opens; the
// merge's refusal of a template names the same part and reason.
TEST(UnreadablePart, ADocumentPartTheProgramReadsIsRefusedAsItOpens) {
  test::TempDir dir("office_unreadable_document");
  const fs::path p = dir.path / "模板.docx";
  const struct {
    const char *part, *others;
  } cases[] = {
      {"word/document.xml", "ZIP_DEFLATED"},
      {"word/_rels/document.xml.rels", "ZIP_DEFLATED"},
      {"word/styles.xml", "ZIP_DEFLATED"},
      {"word/numbering.xml", "ZIP_DEFLATED"},
      {"[Content_Types].xml", "ZIP_DEFLATED"},
      {"_rels/.rels", "ZIP_DEFLATED"},
      {"_rels/.rels", "ZIP_LZMA"},  // every part
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.part) + " " + c.others);
    ASSERT_EQ(WriteByMethods(p, StyledDocument(), {{c.part, "ZIP_LZMA"}}, c.others), "");
    word::Application app;
    word::Document *d = nullptr;
    const word::WordStatus s = app.Open(p.string(), &d);
    EXPECT_EQ(s.number, word::kErrCannotOpen);
    EXPECT_EQ(s.message, "不能打开文件:" + p.string() + "\n部件 " + c.part + kLzma);
    EXPECT_EQ(s.damage, "部件 " + std::string(c.part) + kLzma);
    EXPECT_EQ(app.Count(), 0);
  }
  ASSERT_TRUE(test::WriteDamaged(p, StyledDocument(), "word/styles.xml", true,
                                 test::Damage::PlacePastTheEnd));
  word::Application app;
  word::Document *d = nullptr;
  const word::WordStatus s = app.Open(p.string(), &d);
  EXPECT_EQ(s.message, "不能打开文件:" + p.string() +
                           "\n部件 word/styles.xml 已损坏（数据的位置在文件末尾之后）");
  // Styles inflating past the bound are inflated no further than it.
  Parts large = StyledDocument();
  for (auto &[name, data] : large)
    if (name == "word/styles.xml") data = Replaced(data, "</w:styles>", "\x01</w:styles>");
  ASSERT_TRUE(test::WriteInflating(p, large, {{"word/styles.xml", "<a/>", kMaxInflatedBytes}}));
  const word::WordStatus tooLarge = app.Open(p.string(), &d);
  EXPECT_EQ(tooLarge.message,
            "不能打开文件:" + p.string() + "\n" + InflatedTooMuch("word/styles.xml"));
}

// The package of `parts` with part `name`'s two-byte field at `local` in its
// local header and at `central` in its directory entry made `change` of it.
std::string WithField(const Parts &parts, const std::string &name, size_t local, size_t central,
                      std::uint16_t (*change)(std::uint16_t)) {
  std::vector<std::string> names;
  std::map<std::string, std::string> bytes;
  for (const auto &[n, data] : parts) names.push_back(n), bytes[n] = data;
  std::string zip;
  EXPECT_EQ(BuildPackage(nullptr, names, bytes, &zip), "");
  int set = 0;
  for (const auto &[signature, at, nameAt] :
       {std::tuple{std::string("PK\x03\x04"), local, size_t(30)},
        std::tuple{std::string("PK\x01\x02"), central, size_t(46)}})
    for (size_t h = zip.find(signature); h != std::string::npos; h = zip.find(signature, h + 4))
      if (zip.compare(h + nameAt, name.size(), name) == 0) {
        const std::uint16_t value =
            change(std::uint16_t(std::uint8_t(zip[h + at]) | std::uint8_t(zip[h + at + 1]) << 8));
        zip[h + at] = char(value & 0xFF), zip[h + at + 1] = char(value >> 8);
        ++set;
      }
  EXPECT_EQ(set, 2);
  return zip;
}

// A package is refused as it opens, naming the part, when a part is flagged
// encrypted (one only carried too: no save could copy it) or is marked with
// WinZip's AES method (99) that no reading takes, whether the package ends
// in the classic end record or the zip64 one: the file is never opened for a
// save to refuse, and stays as it was.
TEST(UnreadablePart, APartEncryptedOrOfTheAesMethodIsRefusedAsThePackageOpens) {
  test::TempDir dir("office_encrypted_part");
  constexpr size_t kFlagsLocal = 6, kFlagsCentral = 8, kMethodLocal = 8, kMethodCentral = 10;
  const std::string encrypted = " 已加密，无法读取";
  const std::string aes = " 的压缩方法 WinZip AES 不受支持，无法解压";
  const struct {
    const char *part;
    bool workbook, method;  // the method, else the encryption flag
    std::string says;
    const char *fixture = nullptr;  // a package of the fixtures, else one made here
  } cases[] = {
      {"xl/theme/theme1.xml", true, false, encrypted},  // only carried
      {"xl/media/image1.png", true, false, encrypted},
      {"xl/worksheets/sheet1.xml", true, false, encrypted},
      {"word/header1.xml", false, false, encrypted},
      {"xl/workbook.xml", true, true, aes},
      {"xl/media/image1.png", true, true, aes},
      {"word/document.xml", false, true, aes},
      {"word/header1.xml", false, true, aes},
      {"xl/workbook.xml", true, true, aes, "zip64_aes.xlsx"},
      {"word/document.xml", false, true, aes, "zip64_aes.docx"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.part) + (c.method ? " 99" : " encrypted") +
                 (c.fixture ? std::string(" in ") + c.fixture : ""));
    const fs::path p = dir.path / (c.workbook ? "两表.xlsx" : "模板.docx");
    const Parts parts = c.workbook ? TwoSheets() : StyledDocument();
    const std::string zip =
        c.fixture  ? Bytes(fs::path(VARNOTH_FIXTURES) / "office" / c.fixture)
        : c.method ? WithField(parts, c.part, kMethodLocal, kMethodCentral,
                               [](std::uint16_t) { return std::uint16_t(99); })
                   : WithField(parts, c.part, kFlagsLocal, kFlagsCentral,
                               [](std::uint16_t flags) { return std::uint16_t(flags | 1); });
    std::ofstream(p, std::ios::binary | std::ios::trunc) << zip;
    const std::string named = "部件 " + std::string(c.part) + c.says;
    if (c.workbook) {
      Application app;
      auto r = app.OpenWorkbook(p.string());
      EXPECT_EQ(r.error, "不能读取“" + p.string() + "”：" + named);
      EXPECT_EQ(app.WorkbookCount(), 0);
    } else {
      word::Application app;
      word::Document *d = nullptr;
      const word::WordStatus s = app.Open(p.string(), &d);
      EXPECT_EQ(s.message, "不能打开文件:" + p.string() + "\n" + named);
      EXPECT_EQ(s.damage, named);
      EXPECT_EQ(app.Count(), 0);
    }
    EXPECT_EQ(Bytes(p), zip);
  }
}

// Parts stored with bzip2 are read; the parts only carried (a picture, a
// theme, a header) may be stored with a method this build cannot inflate:
// the file opens, takes a change and is saved with them as they were
// stored, and the outside libraries read what was saved. (LibreOffice opens
// no package holding a part of any method but deflate or none, a picture
// alone among them: neither the file read nor the file saved.)
TEST(UnreadablePart, Bzip2PartsAreReadAndPartsOnlyCarriedMayBeOfAnyMethod) {
  test::TempDir dir("office_carried_lzma");
  const fs::path book = dir.path / "面积.xlsx", doc = dir.path / "报告.docx";
  ASSERT_EQ(
      WriteByMethods(book, TwoSheets(),
                     {{"xl/media/image1.png", "ZIP_LZMA"}, {"xl/theme/theme1.xml", "ZIP_LZMA"}},
                     "ZIP_BZIP2"),
      "");
  ASSERT_EQ(
      WriteByMethods(doc, StyledDocument(),
                     {{"word/media/image1.png", "ZIP_LZMA"}, {"word/header1.xml", "ZIP_LZMA"}},
                     "ZIP_BZIP2"),
      "");
  {
    Application app;
    auto r = app.OpenWorkbook(book.string());
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.value->SheetCount(), 2);
    Worksheet *second = r.value->Sheet("第二");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetRange("C5").Text(), "011");
    EXPECT_EQ(r.value->Sheet("地块")->GetRange("A1").Text(), "1");
    r.value->Sheet("地块")->GetRange("D5").SetValue(CellValue::Number(15));
    ASSERT_TRUE(r.value->Save().ok());
    word::Application words;
    word::Document *d = nullptr;
    ASSERT_TRUE(words.Open(doc.string(), &d));
    EXPECT_EQ(d->Content().Text(), "测站\r");
    ASSERT_TRUE(d->Content().SetText("平潭"));
    ASSERT_TRUE(d->Save());
  }
  EXPECT_EQ(
      test::RunPython("import zipfile, warnings, openpyxl, docx\nwarnings.simplefilter('ignore')\n"
                      "for f, parts in [('" +
                      book.string() + "', ['xl/media/image1.png', 'xl/theme/theme1.xml']), ('" +
                      doc.string() +
                      "', ['word/media/image1.png', 'word/header1.xml'])]:\n"
                      "    z = zipfile.ZipFile(f)\n"
                      "    print([z.getinfo(p).compress_type == zipfile.ZIP_LZMA for p in parts], "
                      "z.testzip())\n"
                      "b = openpyxl.load_workbook('" +
                      book.string() +
                      "')\nprint(b.sheetnames, b['地块']['D5'].value, b['第二']['C5'].value)\n"
                      "d = docx.Document('" +
                      doc.string() +
                      "')\nprint(d.paragraphs[0].text, d.sections[0].header.paragraphs[0].text)\n"),
      "[True, True] None\n[True, True] None\n['地块', '第二'] 15 011\n平潭 页眉\n");
}

}  // namespace
}  // namespace varnoth::office
