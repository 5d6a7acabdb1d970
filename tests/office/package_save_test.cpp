/*
 * Tests saving workbooks and documents. A failed save reports its reason and leaves the target
 * file as it was. A save through a symbolic link writes the file the link names. A save writes
 * back what was read at open even if the file was replaced or deleted in between. Pictures stored
 * in a package, large, damaged or of any compression method, are carried as stored or refuse the
 * save. Packages are built with libzip through the inflating_package.h helpers, or with Python's
 * zipfile, and each test works in its own temporary directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/textfile.h"
#include "inflating_package.h"
#include "office/docx.h"
#include "office/package.h"
#include "office/word_document.h"
#include "office/workbook.h"
#include "test_support.h"
#include "word_fixture.h"

namespace varnoth::office {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as binary; a file that cannot be opened yields an empty string, since the
// stream iterator range is then empty.
std::string Bytes(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Workbooks and documents saved where they cannot be: the message gives the
// real reason (never "Success", never none), the file there stays as it was,
// and the workbook stays unsaved.
TEST(PackageSave, AFailedSaveGivesItsReasonAndLeavesTheFileAsItWas) {
  test::TempDir dir("office_save");
  const fs::path folder = dir.path / "folder.xlsx";
  fs::create_directories(folder);
  const fs::path locked = dir.path / "locked.xlsx";
  std::ofstream(locked) << "old";
  // The write bits are removed from a file holding "old", so a save must fail to write it and the
  // test can later check that neither its bytes nor its mode changed.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  struct Case {
    const char *what;
    std::string path;
    const char *reason;
  };
  // Three ways a save fails: a directory at the path, a read-only file, and /dev/full, on which
  // writes fail for lack of space; each reason is the phrase the error must contain.
  const Case cases[] = {
      {"a folder", folder.string(), "文件夹"},
      {"a read-only file", locked.string(), "只读"},
      {"a full disk", "/dev/full", "磁盘已满"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh Application each round, so the workbook has never been saved and Saved() staying
    // false shows the failed save did not mark it saved.
    Application app;
    Workbook *book = app.AddWorkbook();
    book->ActiveSheet()->GetRange("A1").SetValue(CellValue::Text("面积"));
    const Status s = book->SaveAs(c.path);
    ASSERT_FALSE(s.ok());
    // The message must start with the path in its quoted form and a colon, and the reason must
    // follow somewhere after it.
    EXPECT_NE(s.error.find("无法保存工作簿“" + c.path + "”："), std::string::npos) << s.error;
    EXPECT_NE(s.error.find(c.reason), std::string::npos) << s.error;
    EXPECT_EQ(s.error.find("Success"), std::string::npos) << s.error;
    EXPECT_FALSE(book->Saved());

    // The same path is tried with a word document, whose message is checked only for the reason.
    word::Application words;
    word::Document *d = words.Add();
    const word::WordStatus w = d->SaveAs(c.path);
    ASSERT_FALSE(w);
    EXPECT_NE(w.message.find(c.reason), std::string::npos) << w.message;
  }
  // Checked after all cases: the folder is still a directory and the locked file keeps both its
  // contents and its read-only mode.
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(Bytes(locked), "old");
  EXPECT_EQ(fs::status(locked).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

TEST(PackageSave, AWorkbookSavedOntoALinkWritesTheFileItNames) {
  test::TempDir dir("office_save_link");
  const fs::path real = dir.path / "real.xlsx", link = dir.path / "link.xlsx";
  Application app;
  Workbook *book = app.AddWorkbook();
  ASSERT_TRUE(book->SaveAs(real.string()).ok());
  // A distinctive mode is set on real.xlsx so that the check after saving through the link shows
  // the file kept the mode it had.
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A relative target, resolved against the link's own directory.
  fs::create_symlink("real.xlsx", link);
  book->ActiveSheet()->GetRange("B2").SetValue(CellValue::Number(12.5));
  ASSERT_TRUE(book->SaveAs(link.string()).ok());
  // The link is still a link, so the save went to the file it names rather than putting a regular
  // file in the link's place.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Reopening real.xlsx, not the link, shows the new value landed in the named file.
  Application again;
  auto r = again.OpenWorkbook(real.string());
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.value->ActiveSheet()->GetRange("B2").Value(), CellValue::Number(12.5));
}

// A workbook or document keeps the package it was opened from: replacing
// or deleting its file before the save neither mixes another's parts into it
// nor stops the save.
TEST(PackageSave, WhatWasOpenedIsSavedWhateverBecameOfItsFile) {
  test::TempDir dir("office_source");
  const fs::path book = dir.path / "甲.xlsx", other = dir.path / "乙.xlsx";
  const fs::path doc = dir.path / "甲.docx", otherDoc = dir.path / "乙.docx";
  {
    Application app;
    Workbook *a = app.AddWorkbook();
    a->ActiveSheet()->GetRange("A1").SetValue(CellValue::Text("控制点"));
    ASSERT_TRUE(a->SaveAs(book.string()).ok());
    Workbook *b = app.AddWorkbook();
    b->ActiveSheet()->GetRange("A1").SetValue(CellValue::Text("别的"));
    b->ActiveSheet()->GetRange("D4").SetValue(CellValue::Text("图幅"));
    ASSERT_TRUE(b->SaveAs(other.string()).ok());
    word::Application words;
    // Each document gets its own word/extra.xml, so the reread can tell whose parts were written.
    for (const auto &[path, extra] : {std::pair{doc, "<a>宗地</a>"}, {otherDoc, "<b>梅陇</b>"}}) {
      word::Document *d = words.Add();
      word::PutPart(*d, "word/extra.xml", extra);
      ASSERT_TRUE(d->SaveAs(path.string()));
    }
  }
  struct Case {
    const char *what;
    std::function<void(const fs::path &, const fs::path &)> meanwhile;
  };
  const Case cases[] = {
      {"replaced by another",
       [](const fs::path &p, const fs::path &o) {
         fs::copy_file(o, p, fs::copy_options::overwrite_existing);
       }},
      {"deleted", [](const fs::path &p, const fs::path &) { fs::remove(p); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh copies each round, because the meanwhile step overwrites or deletes them.
    const fs::path bookCopy = dir.path / "book.xlsx", docCopy = dir.path / "doc.docx";
    fs::copy_file(book, bookCopy, fs::copy_options::overwrite_existing);
    fs::copy_file(doc, docCopy, fs::copy_options::overwrite_existing);

    Application app;
    auto opened = app.OpenWorkbook(bookCopy.string());
    ASSERT_TRUE(opened.ok()) << opened.error;
    opened.value->ActiveSheet()->GetRange("C1").SetValue(CellValue::Text("平潭"));
    word::Application words;
    word::Document *d = nullptr;
    ASSERT_TRUE(words.Open(docCopy.string(), &d));
    ASSERT_TRUE(d->Content().SetText("界址点"));
    // Done after opening and editing, so each save can rely only on what was read at open.
    c.meanwhile(bookCopy, other);
    c.meanwhile(docCopy, otherDoc);

    const Status saved = opened.value->Save();
    ASSERT_TRUE(saved.ok()) << saved.error;
    const word::WordStatus docSaved = d->Save();
    ASSERT_TRUE(docSaved) << docSaved.message;

    Application again;
    auto back = again.OpenWorkbook(bookCopy.string());
    ASSERT_TRUE(back.ok()) << back.error;
    Worksheet *sheet = back.value->ActiveSheet();
    EXPECT_EQ(sheet->GetRange("A1").Value(), CellValue::Text("控制点"));
    EXPECT_EQ(sheet->GetRange("C1").Value(), CellValue::Text("平潭"));
    // D4 empty: nothing of 乙 reached the saved workbook.
    EXPECT_EQ(sheet->GetRange("D4").Value(), CellValue{});
    word::Application wordsAgain;
    word::Document *reread = nullptr;
    ASSERT_TRUE(wordsAgain.Open(docCopy.string(), &reread));
    // Nine bytes are the three 3-byte UTF-8 characters of the new text.
    EXPECT_EQ(reread->Content().Text().substr(0, 9), "界址点");
    // The extra part is still 甲's, though 乙 had replaced the file on disk.
    EXPECT_EQ(word::PartBytes(*reread, "word/extra.xml"),
              std::optional<std::string>("<a>宗地</a>"));
  }
}

// A part's size, checksum and stored bytes' size as the package at `path` holds it.
std::string StoredPart(const fs::path &path, const std::string &name) {
  // Opens read-only and discards the handle, so nothing is written; "no zip" and "missing" make a
  // failed comparison show why, and the method is also part of the string.
  zip_t *z = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
  if (!z) return "no zip";
  zip_stat_t st;
  std::string out = "missing";
  if (zip_stat(z, name.c_str(), 0, &st) == 0)
    out = std::to_string(st.size) + " " + std::to_string(st.crc) + " " +
          std::to_string(st.comp_size) + " " + std::to_string(st.comp_method);
  zip_discard(z);
  return out;
}

// A workbook or document holding a picture larger than a text file may be
// opens, takes a change and is saved with the picture as it was stored; a
// package past its own bound is refused with its size and the bound.
TEST(PackageSave, AnOfficeFileWithALargePictureOpensAndKeepsIt) {
  test::TempDir dir("office_large");
  // AddStoredPicture writes size >> 20 pieces of one MiB, so the stored picture is at least 3 MiB
  // past kMaxTextFileBytes and the package exceeds the bound, as the size assertion requires.
  const std::uint64_t picture = kMaxTextFileBytes + (4u << 20);
  const fs::path book = dir.path / "站3.xlsx", doc = dir.path / "路.docx";
  {
    Application app;
    Workbook *a = app.AddWorkbook();
    a->ActiveSheet()->GetRange("A1").SetValue(CellValue::Text("控制点"));
    ASSERT_TRUE(a->SaveAs(book.string()).ok());
    word::Application words;
    ASSERT_TRUE(words.Add()->SaveAs(doc.string()));
  }
  struct Case {
    const char *what;
    fs::path path;
    std::string picture;
    std::function<std::string(const fs::path &)> changeAndSave, reread;
  };
  // changeAndSave returns the error text, empty on success; reread joins old and new text, so
  // "控制点平潭" checks both the kept A1 and the written B2 or paragraph.
  const Case cases[] = {
      {"workbook", book, "xl/media/image1.png",
       [](const fs::path &p) {
         Application app;
         auto opened = app.OpenWorkbook(p.string());
         if (!opened.ok()) return opened.error;
         opened.value->ActiveSheet()->GetRange("B2").SetValue(CellValue::Text("平潭"));
         return opened.value->Save().error;
       },
       [](const fs::path &p) {
         Application app;
         auto opened = app.OpenWorkbook(p.string());
         if (!opened.ok()) return opened.error;
         return opened.value->ActiveSheet()->GetRange("A1").Value().text +
                opened.value->ActiveSheet()->GetRange("B2").Value().text;
       }},
      {"document", doc, "word/media/image1.png",
       [](const fs::path &p) {
         word::Application words;
         word::Document *d = nullptr;
         if (word::WordStatus s = words.Open(p.string(), &d); !s) return s.message;
         if (word::WordStatus s = d->Content().SetText("控制点平潭"); !s) return s.message;
         return d->Save().message;
       },
       [](const fs::path &p) {
         word::Application words;
         word::Document *d = nullptr;
         if (word::WordStatus s = words.Open(p.string(), &d); !s) return s.message;
         // Fifteen bytes are the five 3-byte characters written.
         return d->Content().Text().substr(0, 15);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(test::AddStoredPicture(c.path, c.picture, picture));
    // Recorded before the change so the comparison after the save shows the picture was carried,
    // not recompressed.
    const std::string stored = StoredPart(c.path, c.picture);
    ASSERT_GT(fs::file_size(c.path), kMaxTextFileBytes);
    EXPECT_EQ(c.changeAndSave(c.path), "");
    EXPECT_EQ(c.reread(c.path), "控制点平潭");
    EXPECT_EQ(StoredPart(c.path, c.picture), stored);

    // Taken after the save, which rewrote the file and may have changed its size.
    const std::string size = std::to_string(fs::file_size(c.path));
    try {
      // Reading with the text bound must throw FileError; reaching the next line means the bound
      // was passed.
      ReadPackage(c.path.string(), kMaxTextFileBytes);
      ADD_FAILURE() << "read past the bound";
    } catch (const FileError &e) {
      EXPECT_EQ(e.detail(), "文件太大（" + size + "字节），工作簿或文档（.xlsx、.docx）最多" +
                                std::to_string(kMaxTextFileBytes) + "字节");
    }
  }
}

// Opens the workbook at `in`, writes "平潭" into B2 and saves it as `out`,
// then with `again` over `in`: the refusals of the saves, a line each.
std::string ChangeWorkbook(const fs::path &in, const fs::path &out, bool again) {
  // Open failures are prefixed with "open: " to set them apart from save refusals; a successful
  // save has an empty error, so a clean run gives "" or "\n".
  Application app;
  auto r = app.OpenWorkbook(in.string());
  if (!r.ok()) return "open: " + r.error;
  r.value->ActiveSheet()->GetRange("B2").SetValue(CellValue::Text("平潭"));
  const std::string saved = r.value->SaveAs(out.string()).error;
  // The damage test expects the second refusal to name `in`, so after a refused SaveAs the
  // workbook still saves to the file it was opened from.
  return again ? saved + "\n" + r.value->Save().error : saved;
}
// The same of the document at `in`, its text made "平潭".
std::string ChangeDocument(const fs::path &in, const fs::path &out, bool again) {
  word::Application words;
  word::Document *d = nullptr;
  // A failing SetText is returned without a prefix, like a save refusal.
  if (word::WordStatus s = words.Open(in.string(), &d); !s) return "open: " + s.message;
  if (word::WordStatus s = d->Content().SetText("平潭"); !s) return s.message;
  const std::string saved = d->SaveAs(out.string()).message;
  return again ? saved + "\n" + d->Save().message : saved;
}

// A part carried as it is stored (a picture) whose data is damaged is found
// as the package is saved, deflated or stored alike: the save is refused
// naming the file read and the part, and nothing is written, neither the
// file saved to nor the file read.
TEST(PackageSave, ADamagedPartCarriedIsNamedAndNothingIsWritten) {
  test::TempDir dir("office_damaged_carried");
  struct Kind {
    const char *what;
    bool deflated;
    test::Damage damage;
    const char *words;
  };
  // Damaged data in a stored part shows only as a checksum mismatch, since nothing is inflated; in
  // a deflated part the overwritten 0xFF first byte begins a block of reserved type, so inflating
  // fails first.
  const Kind kinds[] = {
      {"deflated, checksum wrong", true, test::Damage::WrongChecksum, "数据与校验和不符"},
      {"deflated, data damaged", true, test::Damage::DamagedData, "压缩数据已损坏，无法解压"},
      {"stored, checksum wrong", false, test::Damage::WrongChecksum, "数据与校验和不符"},
      {"stored, data damaged", false, test::Damage::DamagedData, "数据与校验和不符"},
      {"stored, sizes past the data", false, test::Damage::SizePastTheData,
       "数据不完整（记录的长度超出了数据）"},
      {"deflated, sizes past the data", true, test::Damage::SizePastTheData,
       "数据不完整（记录的长度超出了数据）"},
      {"stored, placed past the end", false, test::Damage::PlacePastTheEnd,
       "数据的位置在文件末尾之后"},
      {"deflated, placed past the end", true, test::Damage::PlacePastTheEnd,
       "数据的位置在文件末尾之后"},
  };
  struct Office {
    const char *what, *picture;
    test::Parts parts;
    // Opens `in`, changes it and saves it as `out`, then over `in`: the
    // saves' refusals.
    std::string (*changeAndSave)(const fs::path &in, const fs::path &out, bool again);
  };
  const Office offices[] = {
      {"workbook", "xl/media/image1.png",
       test::WorkbookParts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"), ChangeWorkbook},
      {"document", "word/media/image1.png",
       test::DocumentParts("<w:p><w:r><w:t>测站</w:t></w:r></w:p>"), ChangeDocument},
  };
  for (const Office &o : offices) {
    test::Parts parts = o.parts;
    // The picture is appended after the package's own parts and is the only part WriteDamaged
    // damages and may leave stored.
    parts.push_back({o.picture, test::PictureBytes()});
    for (const Kind &k : kinds) {
      SCOPED_TRACE(std::string(o.what) + ": " + k.what);
      // The same two paths serve every kind: WriteDamaged truncates `in`, and `out` is never
      // created because each save is refused.
      const fs::path in = dir.path / "站3.pkg", out = dir.path / "路.pkg";
      ASSERT_TRUE(test::WriteDamaged(in, parts, o.picture, k.deflated, k.damage));
      const std::string before = Bytes(in);
      // With again set, both the save as `out` and the save over `in` are tried, and both must be
      // refused.
      const std::string said = o.changeAndSave(in, out, true);
      const std::string refused =
          std::string("无法保存") + (o.what == std::string("workbook") ? "工作簿" : "文档") + "“";
      const std::string damaged =
          "”：原文件“" + in.string() + "”的部件 " + o.picture + " 已损坏（" + k.words + "）";
      // Two lines are expected: the first names `out` as the target, the second names `in`, and
      // both name `in` as the file the damaged part came from.
      EXPECT_EQ(said, refused + out.string() + damaged + "\n" + refused + in.string() + damaged);
      EXPECT_FALSE(fs::exists(out));
      EXPECT_EQ(Bytes(in), before);
    }
  }
}

// A picture stored by any method a zip may hold, LZMA and bzip2 as Python's
// zipfile writes them among them, is carried as it was stored (its method,
// compressed size and checksum kept) whether this build inflates the method
// or not: the workbook or document takes a change and is saved, and the
// outside libraries read it, the picture whole.
TEST(PackageSave, APartOfAnyCompressionMethodIsCarriedAsItWasStored) {
  test::TempDir dir("office_carried_methods");
  // The picture bytes are written once to a file that Python both adds to the package and compares
  // against.
  const fs::path pictureFile = dir.path / "picture.bin";
  std::ofstream(pictureFile, std::ios::binary) << test::PictureBytes();
  struct Office {
    const char *what, *picture, *module, *reads;
    test::Parts parts;
    std::string (*changeAndSave)(const fs::path &in, const fs::path &out, bool again);
  };
  const Office offices[] = {
      {"xlsx", "xl/media/image1.png", "openpyxl",
       "print(openpyxl.load_workbook(f).active['B2'].value)",
       test::WorkbookParts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"), ChangeWorkbook},
      {"docx", "word/media/image1.png", "docx", "print(docx.Document(f).paragraphs[0].text)",
       test::DocumentParts("<w:p><w:r><w:t>测站</w:t></w:r></w:p>"), ChangeDocument},
  };
  for (const Office &o : offices) {
    std::vector<fs::path> saved;
    // LZMA and bzip2 are written by Python's zipfile, whatever this build can inflate, and stored
    // entries are included alongside them.
    for (const char *method : {"ZIP_LZMA", "ZIP_BZIP2", "ZIP_STORED"}) {
      SCOPED_TRACE(std::string(o.what) + ", " + method);
      const fs::path in = dir.path / (std::string("站3 ") + method + "." + o.what);
      const fs::path out = dir.path / (std::string("路 ") + method + "." + o.what);
      // No fillings, so the parts are only written deflated.
      ASSERT_TRUE(test::WriteInflating(in, o.parts, {}));
      // Python appends the picture with the given method, and the script is expected to print
      // nothing.
      ASSERT_EQ(test::RunPython("import zipfile\nwith zipfile.ZipFile('" + in.string() +
                                "', 'a') as z:\n    z.writestr(zipfile.ZipInfo('" + o.picture +
                                "'), open('" + pictureFile.string() +
                                "', 'rb').read(), compress_type=zipfile." + method + ")\n"),
                "");
      const std::string stored = StoredPart(in, o.picture);
      // With again false, only the save as `out` happens, so `in` stays the source for the
      // comparison.
      EXPECT_EQ(o.changeAndSave(in, out, false), "");
      // The same size, checksum, compressed size and method in `out` as in `in`.
      EXPECT_EQ(StoredPart(out, o.picture), stored);
      saved.push_back(out);
    }
    std::string list;
    // Builds a Python list of quoted paths; the trailing comma is allowed in Python.
    for (const fs::path &p : saved) list += "'" + p.string() + "',";
    // For each saved file, Python prints whether the picture reads back byte for byte and then the
    // B2 value or first paragraph read by openpyxl or python-docx; warnings are silenced so only
    // these six lines appear.
    EXPECT_EQ(
        test::RunPython("import zipfile, warnings, " + std::string(o.module) +
                        "\nwarnings.simplefilter('ignore')\nfor f in [" + list +
                        "]:\n    print(zipfile.ZipFile(f).read('" + o.picture + "') == open('" +
                        pictureFile.string() + "', 'rb').read())\n    " + o.reads + "\n"),
        "True\n平潭\nTrue\n平潭\nTrue\n平潭\n");
  }
}

}  // namespace
}  // namespace varnoth::office
