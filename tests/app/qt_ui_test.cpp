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
#include "cad/automation/host.h"
#include "cad/view/drawing_window.h"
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(list->rootIndex()) > 0; }));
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

// The shared dialog keeps its folder and name between users, not its title:
// a dialog that gives none (生成展点文件) after the drawing window's 打开图形
// shows the standard title of its kind.
TEST_F(QtUiTest, EachFileDialogShowsItsOwnTitle) {
  FileDialogState shared;
  ui_.setDialogState(&shared);
  struct Case {
    const char *requested;  // the request's title
    const char *filter;
    bool save;
    const char *title;
  } const cases[] = {
      {"打开图形", "DXF 图形文件(*.dxf)|*.dxf", false, "打开图形"},
      {"", "坐标文件(*.*)|*.*", false, "打开"},
      {"图形另存为", "", true, "图形另存为"},
      {"", "", true, "另存为"},
  };
  for (const Case &c : cases) {
    FileDialogRequest request;
    request.title = c.requested;
    request.filter = c.filter;
    request.save = c.save;
    QString title;
    QTimer::singleShot(0, [&] {
      auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      title = dialog->windowTitle();
      dialog->reject();
    });
    ui_.fileDialog(request);
    EXPECT_EQ(title.toStdString(), c.title);
  }
  ui_.setDialogState(nullptr);
}

// The drawing window's open and save dialogs are its own: a drawing opened
// or saved there leaves the shared dialog's folder and file name as the
// commands left them (生成展点文件 after Ctrl+O never offers the drawing).
TEST_F(QtUiTest, TheDrawingWindowsDialogsLeaveTheSharedOneAlone) {
  test::TempDir dir("qtui_own_dialogs");
  const std::filesystem::path other = dir.path / "站3" / "路.dxf";
  std::filesystem::create_directories(other.parent_path());
  FileDialogState shared;
  shared.initialDir = dir.path.string();
  shared.fileName = (dir.path / "平潭.txt").string();
  ui_.setDialogState(&shared);
  cad::Application app;
  cad::DrawingWindow w(app, &ui_);
  ASSERT_TRUE(app.GetDocuments().Add());
  const auto choose = [](const std::filesystem::path &file) {
    QTimer::singleShot(0, [file] {
      auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->selectFile(QString::fromStdString(file.string()));
      static_cast<QDialog *>(dialog)->accept();
    });
  };
  choose(other);
  ASSERT_TRUE(w.saveAsDialog());
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_EQ(shared.fileName, (dir.path / "平潭.txt").string());
  EXPECT_EQ(shared.initialDir, dir.path.string());
  w.discardDrawing(*app.ActiveDocument());
  choose(other);
  w.openDialog();
  ASSERT_NE(app.ActiveDocument(), nullptr);
  EXPECT_EQ(app.ActiveDocument()->FullName(), other.string());
  EXPECT_EQ(shared.fileName, (dir.path / "平潭.txt").string());
  EXPECT_EQ(shared.initialDir, dir.path.string());
  ui_.setDialogState(nullptr);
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

// The drawing window in use, the main window shown behind it: the drawing
// window's Open dialog closes, and before the window manager gives the
// focus back no window is active. Whatever comes next (the message that the
// drawing is open already, an input box, another dialog) stands centred
// over the drawing window, and the main window stays where it was.
TEST_F(QtUiTest, BoxesAfterADialogStandOverTheWindowTheDialogStoodOver) {
  QWidget main, drawing;
  main.setGeometry(0, 0, 200, 500);
  drawing.setGeometry(220, 0, 560, 500);
  main.show();
  drawing.show();
  ui_.setOwner(&main);
  QApplication::setActiveWindow(&drawing);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&drawing));
  int mainActivated = 0;
  struct Count : QObject {
    int &n;
    explicit Count(int &n) : n(n) {}
    bool eventFilter(QObject *, QEvent *e) override {
      if (e->type() == QEvent::WindowActivate) ++n;
      return false;
    }
  } count(mainActivated);
  main.installEventFilter(&count);

  // Each box centred on the drawing window; a file dialog larger than the
  // room beside it stays on the screen, still over the drawing window.
  FileDialogRequest open;
  open.title = "打开图形";
  const struct {
    const char *what;
    std::function<void()> ask;
    bool centred;
  } boxes[] = {
      {"message", [&] { ui_.messageBox("图形“宗地.dxf”已经打开。", "绘图窗口"); }, true},
      {"input", [&] { ui_.inputBox("图层名:", "图层", ""); }, true},
      {"file", [&] { ui_.fileDialog(open); }, false},
      {"folder", [&] { ui_.pickFolder("选择目录"); }, false},
  };
  for (const auto &box : boxes) {
    // The Open dialog, over the drawing window in use; closed, nothing active.
    QWidget *openParent = nullptr;
    QTimer::singleShot(0, [&] {
      QWidget *dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      openParent = dialog->parentWidget();
      static_cast<QDialog *>(dialog)->reject();
    });
    ui_.fileDialog(open);
    EXPECT_EQ(openParent, &drawing) << box.what;
    QApplication::setActiveWindow(nullptr);

    QWidget *parent = nullptr;
    QPoint centre;
    QTimer::singleShot(0, [&] {
      auto *shown = qobject_cast<QDialog *>(QApplication::activeModalWidget());
      ASSERT_NE(shown, nullptr) << box.what;
      parent = shown->parentWidget();
      centre = shown->geometry().center();
      shown->reject();
    });
    box.ask();
    EXPECT_EQ(parent, &drawing) << box.what;
    EXPECT_TRUE(drawing.geometry().contains(centre)) << box.what;
    if (box.centred) {
      EXPECT_LE((centre - drawing.geometry().center()).manhattanLength(), 2) << box.what;
    }
  }
  EXPECT_EQ(mainActivated, 0);
  EXPECT_FALSE(main.isActiveWindow());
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

// A desktop with no programs at all: nothing on the path (no xdg-open, no
// calculator), no platform service.
class BareDesktop : public ::testing::Test {
 protected:
  BareDesktop() { qputenv("PATH", "/nonexistent"); }
  ~BareDesktop() override { qputenv("PATH", path_); }
  DesktopLauncher launcher_{nullptr, {}};
  std::vector<std::string> told_;

 private:
  QByteArray path_ = qgetenv("PATH");
};

// A file written is told as written there; the person's file a command only
// read, as being there.
TEST_F(BareDesktop, AFileTheDesktopCannotShowIsReportedWithItsPlace) {
  launcher_.onNotShown = [&](const std::string &file, ShownFile shown) {
    told_.push_back(NotShownText(file, shown));
  };
  EXPECT_FALSE(launcher_.openInEditor("/tmp/varnoth/P1.CG"));
  EXPECT_FALSE(launcher_.openInEditor("/tmp/varnoth/站3gc.txt", ShownFile::Read));
  launcher_.openWithDesktop("https://example.org/");  // an address: nothing to point at
  EXPECT_EQ(told_, (std::vector<std::string>{
                       "桌面上没有能打开此文件的程序，文件已写到：\n/tmp/varnoth/P1.CG",
                       "桌面上没有能打开此文件的程序，文件在：\n/tmp/varnoth/站3gc.txt"}));
}

// J on the floating bar with no calculator installed: the person is told
// that none was found, and which were looked for.
TEST_F(BareDesktop, NoCalculatorInstalledIsSaid) {
  launcher_.onNoCalculator = [&](const std::string &text) { told_.push_back(text); };
  EXPECT_FALSE(launcher_.startCalculator());
  EXPECT_EQ(told_, std::vector<std::string>{"没有找到计算器程序，已查找：\n"
                                            "gnome-calculator、kcalc、galculator、mate-calc、"
                                            "qalculate-gtk、xcalc"});
}

}  // namespace
}  // namespace varnoth
