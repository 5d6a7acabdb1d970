// The Qt face of the UI services: Chinese standard buttons, messages over
// the window in use and above the splash screen.

#include "app/qt_ui.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <filesystem>
#include <functional>

#include "app/splash.h"
#include "common/paths.h"
#include "common/settings.h"
#include "test_support.h"

namespace varnoth {
namespace {

// Runs `look` on the message box once it is open, then presses its button
// `press`.
void WhenBoxOpens(std::function<void(QMessageBox &)> look, QMessageBox::StandardButton press) {
  QTimer::singleShot(0, [look, press] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    look(*box);
    box->button(press)->click();
  });
}

class QtUiTest : public ::testing::Test {
 protected:
  RecordingLauncher launcher_;
  QtUi ui_{launcher_};
};

TEST_F(QtUiTest, StandardButtonsSpeakChinese) {
  QTranslator *chinese = LoadQtChinese(*QCoreApplication::instance());
  if (!chinese) GTEST_SKIP() << "Qt's Chinese translation (qt6-translations-l10n) is not installed";
  QStringList texts;
  WhenBoxOpens(
      [&](QMessageBox &box) {
        for (QAbstractButton *b : box.buttons()) texts << b->text();
      },
      QMessageBox::Yes);
  EXPECT_EQ(ui_.messageBox("按整行比较请选择'是'", "选项", MsgIcon::Question, MsgButtons::YesNo),
            MsgResult::Yes);
  QCoreApplication::removeTranslator(chinese);
  delete chinese;
  ASSERT_EQ(texts.size(), 2);
  texts.sort();
  EXPECT_TRUE(texts[0].startsWith("否")) << texts[0].toStdString();
  EXPECT_TRUE(texts[1].startsWith("是")) << texts[1].toStdString();
}

TEST_F(QtUiTest, FileDialogsShowEveryColumnInChinese) {
  // Qt's own catalogue leaves the file type column's words in English, and
  // the list writes its dates in the system's language.
  if (!LoadQtChinese(*QCoreApplication::instance()))
    GTEST_SKIP() << "Qt's Chinese translation (qt6-translations-l10n) is not installed";
  test::TempDir dir("varnoth_qtui_dialog");
  std::filesystem::create_directories(dir.path / "测区");
  QStringList row;
  int width = 0;
  std::vector<int> columns;
  QTimer::singleShot(0, [&] {
    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto *list = dialog->findChild<QTreeView *>("treeView");
    ASSERT_NE(list, nullptr);
    width = dialog->width();
    QAbstractItemModel *model = list->model();
    QTest::qWaitFor([&] { return model->rowCount(list->rootIndex()) > 0; });
    for (int c = 0; c < model->columnCount(list->rootIndex()); ++c) {
      row << model->index(0, c, list->rootIndex()).data().toString();
      columns.push_back(list->header()->sectionSize(c));
    }
    dialog->reject();
  });
  FileDialogRequest r;
  r.title = "打开";
  r.initialDir = dir.path.string();
  EXPECT_TRUE(ui_.fileDialog(r).empty());
  ASSERT_EQ(row.size(), 4);
  EXPECT_EQ(row[0], "测区");
  EXPECT_EQ(row[2], "文件夹");
  EXPECT_FALSE(row[3].contains(QRegularExpression("[A-Za-z]"))) << row[3].toStdString();
  EXPECT_GE(width, 800);
  // Each column as wide as what it shows.
  for (int c = 1; c < 4; ++c)
    EXPECT_GE(columns[c], QFontMetrics(QApplication::font()).horizontalAdvance(row[c])) << c;
}

TEST_F(QtUiTest, MessagesBelongToTheDialogInUse) {
  QWidget main;
  main.show();
  ui_.setOwner(&main);
  QDialog dialog;
  QWidget *parent = nullptr;
  QTimer::singleShot(0, [&] {
    WhenBoxOpens([&](QMessageBox &box) { parent = box.parentWidget(); }, QMessageBox::Ok);
    ui_.messageBox("数据为空", "提示");
    dialog.reject();
  });
  dialog.exec();
  EXPECT_EQ(parent, &dialog);
}

TEST_F(QtUiTest, ABoxStandsOverTheWindowItIsAboutWithItsWholeTitle) {
  QWidget main, drawing;
  main.show();
  drawing.show();
  ui_.setOwner(&main);
  for (const char *title : {"", "绘图窗口", "本功能需先启动AutoCAD系统"}) {
    QWidget *parent = nullptr;
    int width = 0, titleWidth = 0;
    WhenBoxOpens(
        [&](QMessageBox &box) {
          parent = box.parentWidget();
          width = box.width();
          QFont bold = box.font();
          bold.setBold(true);
          titleWidth = QFontMetrics(bold).horizontalAdvance(box.windowTitle());
        },
        QMessageBox::Ok);
    {
      QtUi::Over over(ui_, &drawing);
      ui_.messageBox("完成", title);
    }
    EXPECT_EQ(parent, &drawing) << title;
    // Room for the title in a window manager's bold font beside its icon and
    // its three buttons.
    EXPECT_GE(width, titleWidth + 100) << title;
  }
}

TEST_F(QtUiTest, AStartUpMessageStandsAboveTheSplash) {
  test::TempDir dir("varnoth_qt_ui");
  Paths paths(dir.path / "data", dir.path / "work", dir.path / "config");
  CsSet settings(paths);
  Session session(ui_, settings, paths);
  star splash(session);
  splash.show();
  bool splashShown = true;
  WhenBoxOpens([&](QMessageBox &) { splashShown = splash.isVisible(); }, QMessageBox::Ok);
  ui_.messageBox("欢迎使用", "提示");
  EXPECT_FALSE(splashShown);  // out of the way while the message is open
  EXPECT_TRUE(splash.isVisible());
}

TEST(DesktopLauncher, AFileTheDesktopCannotShowIsReportedWithItsPlace) {
  // No desktop at all: no xdg-open on the path, no platform service.
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", "/nonexistent");
  DesktopLauncher launcher(nullptr, {});
  std::vector<std::string> told;
  launcher.onNotShown = [&](const std::string &file) { told.push_back(file); };
  EXPECT_FALSE(launcher.openInEditor("/tmp/varnoth/P1.CG"));
  launcher.openWithDesktop("https://example.org/");  // an address: nothing to point at
  qputenv("PATH", path);
  EXPECT_EQ(told, std::vector<std::string>{"/tmp/varnoth/P1.CG"});
}

}  // namespace
}  // namespace varnoth
