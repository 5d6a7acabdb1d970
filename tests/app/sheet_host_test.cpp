#include "app/sheet_host.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>

#include "common/paths.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "office/sheet_window.h"
#include "office/workbook.h"
#include "test_support.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;

// A session over folders of the test's own, and the workbook it used last:
// 面积表.xlsx there, with "011" in C5.
struct LastWorkbook {
  explicit LastWorkbook(const char *name) : dir(name) {}
  test::TempDir dir;
  ScriptedUi ui;
  Paths paths{dir.path / "data", dir.path / "work", dir.path / "config"};
  CsSet settings{paths.settingsFile()};
  Session session{ui, settings, paths};
  const fs::path last = dir.path / "面积表.xlsx";
  // Saves the workbook; whether it was saved.
  bool save() {
    office::Application app;
    app.AddWorkbook()->ActiveSheet()->GetRange("C5").SetValue(office::CellValue::Text("011"));
    return app.ActiveWorkbook()->SaveAs(last.string()).ok();
  }
};

TEST(SheetHost, OpensWithTheWorkbookUsedLastAndLetsGoWhenClosed) {
  LastWorkbook w("sheet_host");
  ScriptedUi &ui = w.ui;
  Session &session = w.session;
  const std::string last = w.last.string();
  ASSERT_TRUE(w.save());
  w.settings.SaveCsSet(kLastWorkbookKey, last);

  EmbeddedSheets sheets(session);
  EXPECT_EQ(session.sheetWindow, &sheets);
  office::Application *excel = StartExcel(session);
  EXPECT_EQ(excel, session.excelApp);
  ASSERT_TRUE(session.excelApp);
  EXPECT_EQ(session.excelApp->ActiveWorkbook()->FullName(), last);
  EXPECT_EQ(session.excelApp->ActiveSheet()->GetRange("C5").Text(), "011");
  ASSERT_TRUE(sheets.window());
  EXPECT_TRUE(sheets.window()->isVisible());

  // A changed workbook is offered for saving when the window closes.
  session.excelApp->ActiveSheet()->GetRange("D5").SetValue(office::CellValue::Text("1.1500"));
  ui.msgAnswers.push_back(MsgResult::No);
  sheets.window()->close();
  QApplication::processEvents();
  EXPECT_EQ(session.excelApp, nullptr);
  EXPECT_EQ(ui.messages.back().text, "是否保存对“面积表.xlsx”的更改？");

  // Opened again: the file as it was; a missing file gives a new workbook.
  ASSERT_TRUE(StartExcel(session));
  EXPECT_TRUE(session.excelApp->ActiveSheet()->GetRange("D5").Value().isEmpty());
  ASSERT_TRUE(sheets.closeSheets());
  fs::remove(last);
  ASSERT_TRUE(StartExcel(session));
  EXPECT_EQ(session.excelApp->ActiveWorkbook()->FullName(), "");
  EXPECT_EQ(session.excelApp->ActiveSheet()->Name(), "Sheet1");
}

// The workbook used last, refused as it opens (its sheet stored with a
// method this build cannot inflate), is told once, naming the part and the
// method; the window opens on a new workbook, and the file stays as it was.
TEST(SheetHost, AWorkbookUsedLastThatIsRefusedIsToldOnce) {
  LastWorkbook w("sheet_host_refused");
  ScriptedUi &ui = w.ui;
  Session &session = w.session;
  const fs::path &last = w.last;
  ASSERT_TRUE(w.save());
  ASSERT_EQ(test::RunPython("import zipfile\nf = '" + last.string() +
                            "'\nwith zipfile.ZipFile(f) as z:\n"
                            "    parts = [(i.filename, z.read(i)) for i in z.infolist()]\n"
                            "with zipfile.ZipFile(f, 'w') as z:\n"
                            "    for name, data in parts:\n"
                            "        z.writestr(zipfile.ZipInfo(name), data, compress_type="
                            "zipfile.ZIP_LZMA if name == 'xl/worksheets/sheet1.xml' else "
                            "zipfile.ZIP_DEFLATED)\n"),
            "");
  const std::string before = ReadBytes(last, 1 << 20, "工作簿");
  w.settings.SaveCsSet(kLastWorkbookKey, last.string());

  EmbeddedSheets sheets(session);
  ASSERT_TRUE(StartExcel(session));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "不能读取“" + last.string() +
                                     "”：部件 xl/worksheets/sheet1.xml 的压缩方法 LZMA "
                                     "不受支持，无法解压");
  EXPECT_EQ(session.excelApp->WorkbookCount(), 1);
  EXPECT_EQ(session.excelApp->ActiveWorkbook()->FullName(), "");
  ASSERT_TRUE(sheets.closeSheets());
  EXPECT_EQ(ReadBytes(last, 1 << 20, "工作簿"), before);
}

// A settings file that cannot be written costs only the remembering of the
// workbook used: it is said, and the window goes on.
TEST(SheetHost, UnwritableSettingsFileIsToldWhenAWorkbookIsUsed) {
  test::TempDir dir("sheet_host_readonly");
  ScriptedUi ui;
  Paths paths(dir.path / "data", dir.path / "work", dir.path / "config");
  CsSet settings(paths.settingsFile());
  settings.SaveCsSet("QW_PM=", "3");
  Session session(ui, settings, paths);
  EmbeddedSheets sheets(session);
  ASSERT_TRUE(StartExcel(session));
  fs::permissions(paths.settingsFile(),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string used = (dir.path / "表.xlsx").string();
  sheets.window()->workbookUsed(used);
  fs::permissions(paths.settingsFile(), fs::perms::owner_write, fs::perm_options::add);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text.rfind("工作簿“" + used + "”无法记入设置文件：", 0), 0u)
      << ui.messages[0].text;
  EXPECT_TRUE(sheets.window()->isVisible());
  EXPECT_TRUE(sheets.closeSheets());
}

}  // namespace
}  // namespace varnoth
