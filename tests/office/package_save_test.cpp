#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "office/word_document.h"
#include "office/workbook.h"
#include "test_support.h"
#include "word_fixture.h"

namespace varnoth::office {
namespace {

namespace fs = std::filesystem;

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
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  struct Case {
    const char *what;
    std::string path;
    const char *reason;
  };
  const Case cases[] = {
      {"a folder", folder.string(), "文件夹"},
      {"a read-only file", locked.string(), "只读"},
      {"a full disk", "/dev/full", "磁盘已满"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Application app;
    Workbook *book = app.AddWorkbook();
    book->ActiveSheet()->GetRange("A1").SetValue(CellValue::Text("面积"));
    const Status s = book->SaveAs(c.path);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error.find("无法保存工作簿“" + c.path + "”："), std::string::npos) << s.error;
    EXPECT_NE(s.error.find(c.reason), std::string::npos) << s.error;
    EXPECT_EQ(s.error.find("Success"), std::string::npos) << s.error;
    EXPECT_FALSE(book->Saved());

    word::Application words;
    word::Document *d = words.Add();
    const word::WordStatus w = d->SaveAs(c.path);
    ASSERT_FALSE(w);
    EXPECT_NE(w.message.find(c.reason), std::string::npos) << w.message;
  }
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
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("real.xlsx", link);
  book->ActiveSheet()->GetRange("B2").SetValue(CellValue::Number(12.5));
  ASSERT_TRUE(book->SaveAs(link.string()).ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Application again;
  auto r = again.OpenWorkbook(real.string());
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.value->ActiveSheet()->GetRange("B2").Value(), CellValue::Number(12.5));
}

}  // namespace
}  // namespace varnoth::office
