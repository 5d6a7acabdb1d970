/*
 * Tests the application shell: the main window form1 built from the command table, with its menus,
 * single keys, launcher tiles and icons; the splash's version decision; the single-instance lock;
 * the Qt UI helpers; the subsystem windows; and the drawing host started beside the main window.
 * ShellFixture gives each test a session over a temporary folder with a scripted UI.
 * RecordEverything swaps the table's procedures for recorders, so a test can compare the
 * (procedure, index) calls it caused, while other tests register the real commands through
 * RegisterAllCommands. HostStartTest builds on the fixture with StartDrawingHost and drops the
 * host before the fixture drops the window and session.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "app/command_table.h"
#include "app/float_bar.h"
#include "app/host_window.h"
#include "app/main_window.h"
#include "app/qt_ui.h"
#include "app/shell_commands.h"
#include "app/splash.h"
#include "app/startup.h"
#include "cad/automation/acad_link.h"
#include "cad/automation/host.h"
#include "cad/automation/host_menu.h"
#include "cad/automation/session.h"
#include "cad/view/command_panel.h"
#include "cad/view/drawing_window.h"
#include "cad/view/window_input.h"
#include "common/paths.h"
#include "common/settings.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;

// A session over a temporary settings folder and a scripted UI.
class ShellFixture : public ::testing::Test {
 protected:
  // Named after the test, so each test reads a settings folder of its own and leftovers from an
  // earlier run are removed first.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("varnoth_shell_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Built in this order because each object takes a reference to the one before it: the settings
    // to the paths, and the session to both.
    paths_ = std::make_unique<Paths>(dir_ / "data", dir_ / "work", dir_ / "config");
    settings_ = std::make_unique<CsSet>(*paths_);
    session_ = std::make_unique<Session>(ui_, *settings_, *paths_);
    session_->commands = &registry_;
    DescribeTableCommands(registry_);
  }
  // The window is dropped first: it was built over *session_ and is stored in session_->shell, so
  // the session must outlive it.
  void TearDown() override {
    window_.reset();
    session_.reset();
    fs::remove_all(dir_);
  }

  // Registers a recording function for every procedure of the table, the
  // launcher windows and the floating bar's opening.
  void RecordEverything() {
    // Each recorder stores the name and the index it is called with, so the order of calls and the
    // indices can be compared as a whole.
    auto record = [this](const std::string &name) {
      RegisterCommand(registry_, name,
                      [this, name](Session &, int index) { calls_.emplace_back(name, index); });
    };
    for (const auto &p : TableProcedures(true)) record(p);
    for (const auto &w : LauncherWindows()) record(std::string(w.name));
  }

  // Built on first use, after the test has registered its commands; setting session_->shell lets
  // commands that report to the shell reach this window.
  form1 &Window() {
    if (!window_) {
      window_ = std::make_unique<form1>(*session_, registry_);
      session_->shell = window_.get();
    }
    return *window_;
  }

  fs::path dir_;
  ScriptedUi ui_;
  std::unique_ptr<Paths> paths_;
  std::unique_ptr<CsSet> settings_;
  std::unique_ptr<Session> session_;
  CommandRegistry registry_;
  std::unique_ptr<form1> window_;
  std::vector<std::pair<std::string, int>> calls_;
};

// The menu titles are compared exactly as the window builds them, including their leading '|'
// marks and the access keys.
TEST_F(ShellFixture, MenuBarHoldsNineMenusAndTheHiddenPopUp) {
  form1 &w = Window();
  std::vector<QString> bar;
  for (QAction *a : w.menuBar()->actions()) bar.push_back(a->text());
  EXPECT_EQ(bar, (std::vector<QString>{"| 文件(&F)", "|工具(&T)", "|导线(&D)", "|转换(&H)",
                                       "|CASS开发(&S)", "|AutoCAD辅助(&A)", "|工程内业(&R)",
                                       "|输 出", "|关 于"}));
  ASSERT_NE(w.menu("CASSbiantu"), nullptr);
  EXPECT_EQ(w.menu("CASSbiantu")->title(), "CASS编图");
  EXPECT_EQ(w.menu("CASSbiantu")->actions().size(), 17);  // 14 commands, 2 lines, 1 submenu
  EXPECT_EQ(w.action("quit_Click")->shortcut(), QKeySequence("Ctrl+Q"));
  EXPECT_EQ(w.action("shujujianhuiyijiantong_Click")->shortcut(), QKeySequence("F12"));
  EXPECT_EQ(w.statusPanel(2)->text(), "版本:2010");
  EXPECT_EQ(w.statusPanel(3)->text(), "支持AutoCAD2000或更高版本、Word 2003、Excel2003");
  // The floating-bar selector starts at "0" in a fresh session.
  EXPECT_EQ(session_->FloatMenuSelector, "0");
  EXPECT_FALSE(w.Picture11()->isVisibleTo(&w));
}

// Every Command entry of the table is triggered in table order; an entry whose index is negative
// reaches its procedure with index 0.
TEST_F(ShellFixture, EveryMenuItemRunsItsProcedureWithItsIndex) {
  RecordEverything();
  form1 &w = Window();
  std::vector<std::pair<std::string, int>> expected;
  for (const auto &e : CommandTable()) {
    if (e.kind != EntryKind::Command) continue;
    QAction *a = w.action(std::string(e.procedure), e.index);
    ASSERT_NE(a, nullptr) << e.procedure;
    a->trigger();
    expected.emplace_back(std::string(e.procedure), e.index < 0 ? 0 : e.index);
  }
  EXPECT_EQ(calls_, expected);
  // One recorded call for each Command entry, and no message: each of them found its registered
  // procedure.
  EXPECT_EQ(calls_.size(), 194u);
  EXPECT_TRUE(ui_.messages.empty());
}

// Every table command left unregistered by RegisterAllCommands must show exactly one message,
// naming the caption from the table.
TEST_F(ShellFixture, UnbuiltCommandsShowOneMessageNamingThem) {
  RegisterAllCommands(registry_, [] {});
  form1 &w = Window();
  std::set<std::string> registered;
  for (const auto &n : registry_.names()) registered.insert(n);
  for (const auto &e : CommandTable()) {
    if (e.kind != EntryKind::Command || registered.count(std::string(e.procedure))) continue;
    if (e.procedure == "publicfiles_Click" || e.procedure == "quit_Click") continue;
    ui_.messages.clear();
    w.action(std::string(e.procedure), e.index)->trigger();
    ASSERT_EQ(ui_.messages.size(), 1u) << e.procedure;
    EXPECT_EQ(ui_.messages[0].text, "该功能尚未完成：" + std::string(e.caption));
    EXPECT_EQ(ui_.messages[0].title, "提示");
  }
  // The 导线 menu's own click does nothing.
  ui_.messages.clear();
  // dx_Click is registered yet shows nothing, so it is not among the unbuilt commands.
  EXPECT_TRUE(registry_.run(*session_, "dx_Click"));
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(ShellFixture, SingleKeysOfTheMainWindow) {
  RecordEverything();
  form1 &w = Window();
  const std::string keys = "WwIiAaOoSsZzQqVJx1";
  for (char k : keys) {
    // The event carries key code 0 and only text, so the window matches the typed character and
    // not the key code.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(k)));
    QCoreApplication::sendEvent(&w, &press);
  }
  // Ctrl and Alt chords are shortcuts and access keys, never single keys.
  for (auto mod : {Qt::ControlModifier, Qt::AltModifier}) {
    // The same letter that runs an item on its own runs nothing when held with Ctrl or Alt.
    QKeyEvent chord(QEvent::KeyPress, Qt::Key_W, mod, "w");
    QCoreApplication::sendEvent(&w, &chord);
  }
  const std::vector<std::pair<std::string, int>> expected = {
      {"shengchenglinshikuai_Click", 0},
      {"shengchenglinshikuai_Click", 0},
      {"shengchenglinshikuai_Click", 1},
      {"shengchenglinshikuai_Click", 1},
      {"arealiangshan_Click", 0},
      {"arealiangshan_Click", 0},
      {"mubiaoweidangqian_Click", 0},
      {"mubiaoweidangqian_Click", 0},
      {"addcassshuxing_Click", 0},
      {"addcassshuxing_Click", 0},
      {"CASSDJ", 0},
      {"CASSDJ", 0},
      {"mubiaoweidangqian_Click", 0},
      {"mubiaoweidangqian_Click", 0},
  };
  EXPECT_EQ(calls_, expected);
}

TEST_F(ShellFixture, LauncherTilesAndIcons) {
  RecordEverything();
  form1 &w = Window();
  // Tile 4 is skipped. Tiles 0, 1, 2, 3, 5 and 6 give the six calls at the head of the expected
  // list, and each of the seven pictures' double-click opens the floating bar.
  for (int i : {0, 1, 2, 3, 5, 6}) w.Lab1_Click(i);
  for (int i = 0; i < 7; ++i) w.Picture1_DblClick(i);
  w.showHintPanel(true);
  // Icons 0 to 4 run AreaCheck, zbfy, hello, tool and systemset_Click, in that order.
  w.Image1_Click(0);
  EXPECT_TRUE(w.Picture11()->isVisibleTo(&w));  // icon 0 leaves the hint panel alone
  for (int i = 1; i < 5; ++i) {
    w.showHintPanel(true);
    w.Image1_Click(i);
    EXPECT_FALSE(w.Picture11()->isVisibleTo(&w)) << i;
  }
  std::vector<std::pair<std::string, int>> expected = {{"openfudongqiao_Click", 0},
                                                       {"insdwg", 0},
                                                       {"CASSCHECK", 0},
                                                       {"frmzb", 0},
                                                       {"HDcal", 0},
                                                       {"Ment_sz", 0}};
  for (int i = 0; i < 7; ++i) expected.emplace_back("openfudongqiao_Click", 0);
  for (const char *p : {"AreaCheck", "zbfy", "hello", "tool", "systemset_Click"})
    expected.emplace_back(p, 0);
  EXPECT_EQ(calls_, expected);

  // Hover: the frame and the highlighted icon; the background resets them.
  auto moveOver = [](QWidget *target) {
    // The move is sent straight to the widget at its centre, so no real pointer or shown window is
    // needed.
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
  };
  moveOver(w.Image1(2));
  EXPECT_TRUE(w.Shape1()->isVisibleTo(&w));
  EXPECT_EQ(w.hoveredIcon(), 2);
  w.Label1_MouseMove();
  EXPECT_TRUE(w.Picture11()->isVisibleTo(&w));
  EXPECT_FALSE(w.Label2()->text().isEmpty());
  // Moving over the background hides the frame and the hint panel and sets the hovered icon back
  // to -1.
  moveOver(w.centralWidget());
  EXPECT_FALSE(w.Shape1()->isVisibleTo(&w));
  EXPECT_FALSE(w.Picture11()->isVisibleTo(&w));
  EXPECT_EQ(w.hoveredIcon(), -1);
}

TEST_F(ShellFixture, CommonFileIsOneValueThatTheCaptionShows) {
  RegisterAllCommands(registry_, [] {});
  form1 &w = Window();
  QAction *item = w.action("publicfiles_Click");
  EXPECT_EQ(item->text(), "通用文件名为空");
  ui_.fileAnswers.push_back({});  // cancelled
  // A cancelled choice leaves the name empty and the item's text unchanged.
  item->trigger();
  EXPECT_EQ(session_->publicFileName, "");
  ASSERT_EQ(ui_.fileRequests.size(), 1u);
  EXPECT_EQ(ui_.fileRequests[0].title, "选择文件");
  EXPECT_EQ(ui_.fileRequests[0].filter, "所有文件(*.*)|*.*");

  ui_.fileAnswers.push_back({"/srv/图纸/A&B 框.dxf"});
  item->trigger();
  EXPECT_EQ(session_->publicFileName, "/srv/图纸/A&B 框.dxf");
  EXPECT_EQ(session_->publicFilesCaption(), "/srv/图纸/A&B 框.dxf");
  // The item's text doubles the '&' so that Qt shows it and does not take it as an access key; the
  // session and the settings keep the single '&'.
  EXPECT_EQ(item->text(), "/srv/图纸/A&&B 框.dxf");
  EXPECT_EQ(settings_->GetCsSet("PUBLICFILENAME="), "/srv/图纸/A&B 框.dxf");

  // A caption that a command changes at run time.
  session_->captions["entitybianzhou"] = "实体编组控制(开)";
  // refreshCaptions reads session_->captions again, so a caption that a command changes shows up
  // in the menu.
  w.refreshCaptions();
  EXPECT_EQ(w.action("entitybianzhou_Click")->text(), "实体编组控制(开)");
}

TEST_F(ShellFixture, QuitAndHelp) {
  bool ended = false;
  // quit_Click calls the end callback handed to RegisterAllCommands, which is how `ended` turns
  // true.
  RegisterAllCommands(registry_, [&] { ended = true; });
  RecordingLauncher launcher;
  session_->launcher = &launcher;
  registry_.run(*session_, "tishi_Click");
  EXPECT_EQ(launcher.calls, std::vector<std::string>{"help"});
  registry_.run(*session_, "quit_Click");
  EXPECT_TRUE(ended);
  EXPECT_TRUE(ui_.messages.empty());

  // The help page lists every menu and command of the table.
  const std::string page = HelpPageHtml();
  for (const auto &e : CommandTable()) {
    if (e.kind == EntryKind::Separator) continue;
    std::string caption = StripAccessMarker(e.caption);
    std::string escaped;
    // Only '>' is escaped for the search, the one character whose escaped form these checks look
    // for in the page.
    for (char c : caption) escaped += c == '>' ? std::string("&gt;") : std::string(1, c);
    EXPECT_NE(page.find(escaped), std::string::npos) << caption;
  }
  const std::string file = WriteHelpPage(dir_ / "help" / "Varnoth.html");
  ASSERT_FALSE(file.empty());
  // The file on disk is exactly as long as the page text, so the page is written without any
  // change.
  EXPECT_EQ(fs::file_size(file), page.size());
}

// The tile 快捷功能 opens the bar, which hides the main window; the window
// system's close of the bar (Alt+F4, the window manager) brings it back.
TEST_F(ShellFixture, ClosingTheFloatingBarBringsBackTheMainWindow) {
  RegisterAllCommands(registry_, [] {});
  form1 &w = Window();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // Tile 0 opens the floating bar, which hides the main window; qWaitFor allows for the hiding to
  // happen after the click returns.
  w.Lab1_Click(0);
  FloatBar *bar = FloatBar::Find();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 5000));
  // Closing through the window handle takes the path of a window-system close, not a call into
  // FloatBar.
  bar->windowHandle()->close();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(FloatBar::Find(), nullptr);
  // Runs the pending deferred deletions now, so that nothing of the bar is left for the fixture's
  // teardown or a later test.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The version decision end to end through the splash's load sequence.
TEST_F(ShellFixture, SplashRunsTheVersionDecision) {
  struct Case {
    const char *record;  // nullptr: nothing stored
    bool dateKey;        // "版本更新日期=" present before the start
    const char *message;
    const char *title;
    const char *recordAfter;
    bool defaults;
  };
  // An empty or blank record is treated as a first use: the 使用 message and the defaults. An older
  // record or one that cannot be read gives the 更新 message and the defaults. The current record
  // with the date key present gives no message and keeps the user's QW_PM. Without that key the
  // defaults are written silently. A newer record gives the lower-version message and keeps the
  // user's values. The record always ends as 20100311.
  const Case cases[] = {
      {nullptr, false, "欢迎使用Varnoth！", "使用", "20100311", true},
      {"   ", true, "欢迎使用Varnoth！", "使用", "20100311", true},
      {"20090101", true, "欢迎使用Varnoth！", "更新", "20100311", true},
      {"abc", true, "欢迎使用Varnoth！", "更新", "20100311", true},
      {"20100311", true, nullptr, nullptr, "20100311", false},
      {"20100311", false, nullptr, nullptr, "20100311", true},
      {"20990101", true, "将要使用的Varnoth版本比之前的要低！", "使用", "20100311", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.record ? c.record : "(none)");
    // Each case starts with no config folder, so only what the case itself stores is there.
    fs::remove_all(dir_ / "config");
    CsSet settings(*paths_);
    if (c.record) settings.setVersionRecord(c.record);
    if (c.dateKey) settings.SaveCsSet("版本更新日期=", "20090623");
    settings.SaveCsSet("QW_PM=", "4");  // the user's own value
    ScriptedUi ui;
    Session session(ui, settings, *paths_);

    star splash(session);
    bool finished = false;
    QObject::connect(&splash, &star::finished, [&] { finished = true; });
    splash.Form_Load();
    EXPECT_EQ(splash.Label1()->text(), "欢迎使用，请稍候...");
    EXPECT_EQ(splash.Label2()->text(), "更新于:20100311");
    EXPECT_TRUE(splash.fadingIn());
    if (c.message) {
      ASSERT_EQ(ui.messages.size(), 1u);
      EXPECT_EQ(ui.messages[0].text, c.message);
      EXPECT_EQ(ui.messages[0].title, c.title);
      EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
    } else {
      EXPECT_TRUE(ui.messages.empty());
    }
    EXPECT_EQ(settings.versionRecord(), c.recordAfter);
    EXPECT_EQ(settings.GetCsSet("QW_PM="), c.defaults ? "3" : "4");
    // 版本更新日期= reads 20090623 in every case, also where it was absent, so writing the defaults puts
    // that value there.
    EXPECT_EQ(settings.GetCsSet("版本更新日期="), "20090623");

    // The timers close the splash and hand over to the main window.
    QEventLoop loop;
    QObject::connect(&splash, &star::finished, &loop, &QEventLoop::quit);
    // Ends the wait after 3 s, so a splash that never finishes fails the check below instead of
    // hanging the run.
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    if (!finished) loop.exec();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_LT(splash.alpha(), 255);  // closed at the first tick, not held
  }
}

TEST_F(ShellFixture, SplashFadeSteps) {
  star splash(*session_);
  splash.Form_Load();
  // With Timer1 stopped, only the manual ticks below move alpha.
  splash.Timer1()->stop();
  for (int i = 0; i < 84; ++i) splash.Timer1_Timer();
  EXPECT_EQ(splash.alpha(), 252);
  splash.Timer1_Timer();
  EXPECT_EQ(splash.alpha(), 255);
  // Reaching 255 stops Timer1 from inside the tick itself.
  EXPECT_FALSE(splash.Timer1()->isActive());
}

TEST(SingleInstance, SecondCopyIsRefused) {
  const QString path =
      QString::fromStdString((fs::temp_directory_path() / "varnoth_instance_test.lock").string());
  // Removes a lock file left by an earlier run, so that the first lock taken here succeeds.
  QFile::remove(path);
  ScriptedUi ui;
  QLockFile first(path);
  ASSERT_TRUE(CheckSingleInstance(first, ui, "varnoth"));
  EXPECT_TRUE(ui.messages.empty());

  QLockFile second(path);
  EXPECT_FALSE(CheckSingleInstance(second, ui, "varnoth"));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "[varnoth]应用程序已在运行中！！！");
  EXPECT_EQ(ui.messages[0].title, "程序处理结果");
  EXPECT_EQ(ui.messages[0].icon, MsgIcon::Exclamation);

  // Once the first copy has ended, a new one starts.
  first.unlock();
  QLockFile third(path);
  EXPECT_TRUE(CheckSingleInstance(third, ui, "varnoth"));
  third.unlock();
}

TEST(QtUiParts, FiltersFoldersAndEsc) {
  // Each "description|pattern" pair becomes "description (patterns)", and pairs are joined with
  // ";;". *.* becomes *, and a file extension is listed in both cases. A description with no '|'
  // takes its pattern from its own parentheses.
  EXPECT_EQ(QtFilterFrom("所有文件(*.*)|*.*"), "所有文件(*.*) (*)");
  EXPECT_EQ(QtFilterFrom("文本文件(*.txt)|*.txt|所有文件(*.*)|*.*"),
            "文本文件(*.txt) (*.txt *.TXT);;所有文件(*.*) (*)");
  EXPECT_EQ(QtFilterFrom("数据文件(*.DAT)|*.DAT"), "数据文件(*.DAT) (*.DAT *.dat)");
  EXPECT_EQ(QtFilterFrom("数据文件(*.txt)"), "数据文件(*.txt) (*.txt *.TXT)");
  EXPECT_EQ(QtFilterFrom(""), "");

  EXPECT_EQ(FolderResult(""), "");
  // A trailing slash is dropped, except from the root "/".
  EXPECT_EQ(FolderResult("/"), "/");
  EXPECT_EQ(FolderResult("/home/me/项目/"), "/home/me/项目");
  EXPECT_EQ(FolderResult("/home/me/项目"), "/home/me/项目");

  EXPECT_EQ(DisplayText("a\rb\r\nc"), "a\nb\nc");

  EscLatch latch;
  qApp->installEventFilter(&latch);
  QWidget target;
  EXPECT_FALSE(latch.poll());
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &esc);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &release);
  // Press and release both arrive between two polls, and the latch reports the pair only once.
  EXPECT_TRUE(latch.poll());   // pressed and released between two polls
  EXPECT_FALSE(latch.poll());  // and only once
  qApp->removeEventFilter(&latch);
}

// Enter presses the button the caller names as default; without one, the first.
TEST(QtUiParts, MessageBoxDefaultButton) {
  RecordingLauncher launcher;
  QtUi ui(launcher);
  struct Case {
    MsgButtons buttons;
    MsgDefault def;
    MsgResult enter;
  } cases[] = {{MsgButtons::YesNoCancel, MsgDefault::Second, MsgResult::No},
               {MsgButtons::YesNoCancel, MsgDefault::First, MsgResult::Yes},
               {MsgButtons::AbortRetryIgnore, MsgDefault::First, MsgResult::Abort},
               {MsgButtons::OkCancel, MsgDefault::Second, MsgResult::Cancel},
               {MsgButtons::YesNo, MsgDefault::Third, MsgResult::Yes}};
  for (const Case &c : cases) {
    bool seen = false;
    // Posted before the call because messageBox blocks in its own loop; the timer fires inside
    // that loop, and `seen` stays false if no box with a default button is up.
    QTimer::singleShot(0, [&] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (!box || !box->defaultButton()) return;
      seen = true;
      box->defaultButton()->click();
    });
    EXPECT_EQ(ui.messageBox("?", "选项", MsgIcon::Exclamation, c.buttons, c.def), c.enter)
        << static_cast<int>(c.buttons) << "/" << static_cast<int>(c.def);
    EXPECT_TRUE(seen);
  }
}

}  // namespace
}  // namespace varnoth

namespace varnoth {
namespace {

// The computing subsystems' windows open from the menus and the launcher
// panel, as modal windows parented to the main window.
TEST_F(ShellFixture, SubsystemWindowsOpenFromTheMenusAndPanel) {
  RegisterAllCommands(registry_, [] {});
  form1 &w = Window();
  struct Case {
    const char *name;
    const char *caption;
  } cases[] = {{"DX_diaoxianfenxi_Click", ""},
               {"fangshi2zbzh_Click", ""},
               {"HDcal", "投影计算"},
               {"zbfy", "角度计算"},
               {"tool", "常用工具"}};
  for (const Case &c : cases) {
    QString seen;
    QWidget *parent = nullptr;
    // The timer goes with the case: one that shows no window leaves nothing behind.
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      QWidget *modal = QApplication::activeModalWidget();
      if (!modal) return;
      seen = modal->windowTitle();
      parent = modal->parentWidget();
      modal->close();
    });
    closer.start(0);
    ui_.messages.clear();
    EXPECT_TRUE(registry_.run(*session_, c.name, 0)) << c.name;
    EXPECT_TRUE(ui_.messages.empty()) << c.name;
    EXPECT_FALSE(seen.isEmpty()) << c.name;
    // The first two commands show a window whose title is not checked; only that it has one.
    if (*c.caption) {
      EXPECT_EQ(seen.toStdString(), c.caption);
    }
    EXPECT_EQ(parent, &w) << c.name;
  }
}

// ---- the drawing host beside the main window -------------------------------

TEST(HostPlacement, BesideTheMainWindowWhereThereIsRoom) {
  struct Case {
    int mainLeft, mainWidth;
    HostPlace expected;
  } cases[] = {
      {0, 660, {660, 0, 1260, 1050}},   // room on the right
      {1200, 660, {0, 0, 1200, 1050}},  // none on the right, room on the left
      {400, 1100, {0, 0, 1920, 1050}},  // room on neither side: the whole screen
      {1440, 480, {0, 0, 1440, 1050}},  // flush with the right edge
  };
  for (const Case &c : cases) {
    EXPECT_EQ(PlaceBeside(c.mainLeft, 100, c.mainWidth, 520, 0, 0, 1920, 1050), c.expected)
        << c.mainLeft;
  }
  // A screen that does not start at the origin.
  EXPECT_EQ(PlaceBeside(1920, 0, 660, 520, 1920, 30, 1920, 1050),
            (HostPlace{2580, 30, 1260, 1050}));
}

class HostStartTest : public ShellFixture {
 protected:
  // The host goes before the fixture drops the window it was started beside.
  void TearDown() override {
    host_.reset();
    ShellFixture::TearDown();
  }
  // The start-up: the main window, then the drawing host.
  EmbeddedHost *Start() {
    // Resetting first drops a host from an earlier Start, so a test can go through a second
    // start-up within one test.
    host_.reset();
    Window().show();
    host_ = StartDrawingHost(*session_, &Window(), [this] { ++escapes_; });
    return host_.get();
  }
  cad::Document *Active() { return host_->application().ActiveDocument(); }

  std::unique_ptr<EmbeddedHost> host_;
  int escapes_ = 0;
};

TEST_F(HostStartTest, StartUpShowsTheDrawingWindowWithANewDrawing) {
  EmbeddedHost *host = Start();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(session_->acadApp, &host->application());
  EXPECT_EQ(session_->hostWindow, host);
  ASSERT_NE(host->window(), nullptr);
  EXPECT_TRUE(host->window()->isVisible());
  EXPECT_TRUE(Window().isVisible());
  ASSERT_NE(Active(), nullptr);
  EXPECT_EQ(Active()->FullName(), "");
  EXPECT_EQ(host->application().GetDocuments().Count(), 1);
  // Plot files go to the work folder's plot subfolder, and the File dialogs start in the work
  // folder while the drawing has no file.
  EXPECT_EQ(host->application().plotFolder, dir_ / "work" / "plot");
  // The File menu's dialogs start in the work folder while the drawing has
  // no file.
  host->window()->openDialog();
  ASSERT_EQ(ui_.fileRequests.size(), 1u);
  EXPECT_EQ(ui_.fileRequests[0].initialDir, (dir_ / "work").string());
  // A drawing command finds the host running and its drawing.
  EXPECT_TRUE(cad::AttachAcad(*session_).ok());
  EXPECT_EQ(cad::ActiveDocument(*session_), Active());
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(HostStartTest, TheLastDrawingIsRememberedAndReopened) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(cad::FlagLine(*Active(), 400, 300).ok());
  const fs::path file = dir_ / "site.dxf";
  ASSERT_TRUE(host_->window()->saveAs(file.string()));
  // Saving under a name records it as the last drawing, which the next start opens.
  EXPECT_EQ(settings_->GetCsSet(kLastDrawingKey), file.string());

  ASSERT_NE(Start(), nullptr);  // the next start
  ASSERT_NE(Active(), nullptr);
  EXPECT_EQ(Active()->FullName(), file.string());
  EXPECT_EQ(Active()->GetModelSpace().Count(), 1);
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(HostStartTest, AnUnreadableLastDrawingGivesANewDrawing) {
  std::ofstream(dir_ / "damaged.dxf", std::ios::binary)
      << "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nx";
  fs::create_directories(dir_ / "folder.dxf");
  // A damaged file, a missing one and a folder each lead to a new, unnamed drawing and one message
  // naming the path.
  for (const char *name : {"damaged.dxf", "missing.dxf", "folder.dxf"}) {
    const std::string path = (dir_ / name).string();
    settings_->SaveCsSet(kLastDrawingKey, path);
    ui_.messages.clear();
    ASSERT_NE(Start(), nullptr) << name;
    ASSERT_NE(Active(), nullptr) << name;
    EXPECT_EQ(Active()->FullName(), "") << name;
    EXPECT_TRUE(host_->window()->isVisible()) << name;
    ASSERT_EQ(ui_.messages.size(), 1u) << name;
    EXPECT_NE(ui_.messages[0].text.find(path), std::string::npos) << ui_.messages[0].text;
    // The remembered path stays for when the drawing is back.
    EXPECT_EQ(settings_->GetCsSet(kLastDrawingKey), path);
  }
}

TEST_F(HostStartTest, QuitClosesTheDrawingWindowAfterOfferingChangedDrawings) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(cad::FlagLine(*Active(), 1, 2).ok());
  int ended = 0;
  auto end = [&] { ++ended; };

  // Cancel at the save question stops the quit: end is not called and the host keeps running.
  ui_.msgAnswers = {MsgResult::Cancel};
  quit_Click(*session_, end);
  EXPECT_EQ(ended, 0);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "是否将改动保存到 " + Active()->Name() + "？");
  EXPECT_EQ(ui_.messages[0].buttons, MsgButtons::YesNoCancel);
  EXPECT_TRUE(host_->window()->isVisible());
  EXPECT_NE(session_->acadApp, nullptr);

  // No closes the drawing without saving, calls end and clears session_->acadApp.
  ui_.msgAnswers = {MsgResult::No};
  quit_Click(*session_, end);
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(host_->closed());
  EXPECT_FALSE(host_->window()->isVisible());
  EXPECT_EQ(session_->acadApp, nullptr);
  EXPECT_TRUE(host_->window()->close());  // as the application quits, it closes

  // Closing the main window closes an unchanged drawing's window at once.
  ASSERT_NE(Start(), nullptr);
  ui_.messages.clear();
  // The drawing is unchanged, so closing the main window closes the host's window without a
  // question.
  Window().close();
  EXPECT_TRUE(host_->closed());
  EXPECT_FALSE(host_->window()->isVisible());
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(HostStartTest, TheHostOutlivesItsDrawingsAndItsWindowsCloseBox) {
  EmbeddedHost *host = Start();
  ASSERT_NE(host, nullptr);
  cad::DrawingWindow *w = host->window();

  // Closing the drawing leaves the window running with no drawing.
  w->closeDrawing();
  EXPECT_EQ(Active(), nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(cad::AttachAcad(*session_, cad::AttachReport::Silent).ok());
  EXPECT_EQ(cad::ActiveDocument(*session_), nullptr);

  // The close box hides the window; a command that shows the host brings it
  // back maximised.
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(host->application().Visible);
  // ShowAcad only asks for the window; applyHostState is what shows it, maximised.
  cad::ShowAcad(*session_);
  host->applyHostState();
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->isMaximized());
  // What the person does to the window is what the host reports.
  w->showNormal();
  EXPECT_EQ(host->application().WindowState, 1);

  // The close box offers a changed drawing for saving, as quitting does:
  // Cancel keeps the window open, No closes it and throws that drawing
  // away; the next drawing command shows the window again.
  RegisterAllCommands(registry_, [] {});
  // A changed drawing is added, so that the close box has something to ask about.
  ASSERT_TRUE(host->application().GetDocuments().Add());
  ASSERT_TRUE(cad::FlagLine(*Active(), 1, 2).ok());
  ui_.messages.clear();
  ui_.msgAnswers = {MsgResult::Cancel};
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->isVisible());
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "是否将改动保存到 " + Active()->Name() + "？");
  ui_.msgAnswers = {MsgResult::No};
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(ui_.messages.size(), 2u);
  EXPECT_EQ(Active(), nullptr);
  EXPECT_EQ(host->application().GetDocuments().Count(), 0);
  // Registered commands are needed for CADtogongjulan_Click, which brings the hidden window back
  // once the host state is applied.
  EXPECT_TRUE(registry_.run(*session_, "CADtogongjulan_Click"));
  host->applyHostState();
  EXPECT_TRUE(w->isVisible());

  // A host that quit is not running until it is started again.
  host->application().Quit();
  host->applyHostState();
  EXPECT_FALSE(w->isVisible());
  ui_.messages.clear();
  EXPECT_FALSE(cad::AttachAcad(*session_).ok());
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, cad::kNoHostText);
  EXPECT_EQ(StartAcad(*session_), &host->application());
  EXPECT_TRUE(w->isVisible());
  EXPECT_NE(Active(), nullptr);
  EXPECT_TRUE(cad::AttachAcad(*session_).ok());
}

// The close box closes every drawing in the window, as a CAD program's close
// does, asking for each changed one (the one on screen first): Cancel keeps
// them all open, a No given before it included; once all are answered none
// is left for the next drawing command to plot into.
TEST_F(HostStartTest, TheCloseBoxClosesEveryDrawingInTheWindow) {
  RegisterAllCommands(registry_, [] {});
  EmbeddedHost *host = Start();
  ASSERT_NE(host, nullptr);
  cad::DrawingWindow *w = host->window();
  const fs::path file = dir_ / "站3.dxf";
  ASSERT_TRUE(w->saveAs(file.string()));  // the start's drawing
  cad::Document *site = Active();
  ASSERT_TRUE(host->application().GetDocuments().Add());  // a drawing left unchanged
  ASSERT_TRUE(cad::FlagLine(*site, 1, 2).ok());
  ASSERT_TRUE(host->application().GetDocuments().Add());
  cad::Document *fresh = Active();
  ASSERT_TRUE(cad::FlagLine(*fresh, 3, 4).ok());
  const std::string freshName = fresh->Name(), siteName = site->Name();
  const auto count = [&] { return host->application().GetDocuments().Count(); };
  const long open = count();

  ui_.messages.clear();
  // The questions come newest first: the fresh drawing, then site; the unchanged drawing added in
  // between is not asked about. Cancel at site keeps every drawing open, even fresh, which already
  // got a No.
  ui_.msgAnswers = {MsgResult::No, MsgResult::Cancel};
  EXPECT_FALSE(w->close());
  ASSERT_EQ(ui_.messages.size(), 2u);
  EXPECT_EQ(ui_.messages[0].text, "是否将改动保存到 " + freshName + "？");
  EXPECT_EQ(ui_.messages[1].text, "是否将改动保存到 " + siteName + "？");
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(count(), open);
  EXPECT_FALSE(fresh->Saved());  // the No before the Cancel threw nothing away

  // The drawing asked about last is on screen now, and asked first.
  ui_.messages.clear();
  // site is now active and asked first: Yes saves it, then No throws fresh away, so no drawing is
  // left.
  ui_.msgAnswers = {MsgResult::Yes, MsgResult::No};
  w->close();
  ASSERT_EQ(ui_.messages.size(), 2u);
  EXPECT_EQ(ui_.messages[0].text, "是否将改动保存到 " + siteName + "？");
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(Active(), nullptr);
  auto reread = host->application().GetDocuments().Open(file.string());
  ASSERT_TRUE(reread);
  EXPECT_EQ(Active()->GetModelSpace().Count(), 1);  // Yes saved it first
  Active()->Close(false);

  // The next drawing command finds no drawing to bring back.
  ui_.messages.clear();
  // With no drawing left, the command opens none and asks for no file, and the window stays
  // hidden.
  EXPECT_TRUE(registry_.run(*session_, "zhanhuidandianwei_Click"));
  EXPECT_EQ(count(), 0);
  EXPECT_TRUE(ui_.fileRequests.empty());
  host->applyHostState();
  EXPECT_FALSE(w->isVisible());
}

TEST_F(HostStartTest, ACommandThatDrawsBringsTheDrawingWindowForward) {
  EmbeddedHost *host = Start();
  ASSERT_NE(host, nullptr);
  cad::DrawingWindow *w = host->window();
  // "reads" only reads the model space and "draws" adds an entity; only the change brings the
  // hidden window forward and sets Visible.
  RegisterCommand(registry_, "reads",
                  [](Session &s, int) { (void)cad::ActiveDocument(s)->GetModelSpace().Count(); });
  RegisterCommand(registry_, "draws", [](Session &s, int) {
    ASSERT_TRUE(cad::FlagLine(*cad::ActiveDocument(s), 1, 2).ok());
  });
  w->hide();
  host->applyHostState();
  ASSERT_FALSE(w->isVisible());
  EXPECT_TRUE(registry_.run(*session_, "reads"));
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(registry_.run(*session_, "draws"));
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(host->application().Visible);
}

TEST_F(HostStartTest, EscAtAPromptOfTheDrawingWindowSetsTheLatch) {
  ASSERT_NE(Start(), nullptr);
  host_->window()->hide();
  host_->applyHostState();
  bool shownAtPrompt = false;
  // Runs inside Ask's wait: it records whether the prompt showed the window, then types Esc into
  // the command line.
  QTimer::singleShot(0, [&] {
    shownAtPrompt = host_->window()->isVisible();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(host_->window()->commandPanel().lineEdit(), &esc);
  });
  cad::InputRequest ask;
  ask.kind = cad::InputKind::String;
  ask.prompt = "输入:";
  cad::InputAnswer answer = host_->window()->input().Ask(ask);
  EXPECT_EQ(answer.kind, cad::InputAnswer::Kind::Esc);
  // The Esc callback passed to StartDrawingHost ran once.
  EXPECT_EQ(escapes_, 1);
  EXPECT_TRUE(shownAtPrompt);  // a prompt never waits in a hidden window
}

TEST_F(HostStartTest, TheIntegrationMenuStandsLastOnTheHostsMenuBar) {
  RegisterAllCommands(registry_, [] {});
  EmbeddedHost *host = Start();
  ASSERT_NE(host, nullptr);
  cad::DrawingWindow *w = host->window();
  cad::HostMenus &menus = host->application().MenuGroups();
  auto barTitles = [&] {
    std::vector<QString> out;
    for (QAction *a : w->menuBar()->actions()) out.push_back(a->text());
    return out;
  };
  const std::vector<QString> ownMenus = barTitles();

  EXPECT_TRUE(registry_.run(*session_, "CADtogongjulan_Click"));
  EXPECT_TRUE(ui_.messages.empty());
  host->applyHostState();
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->isMaximized());
  std::vector<QString> expectedBar = ownMenus;
  expectedBar.push_back("集成功能");
  EXPECT_EQ(barTitles(), expectedBar);

  // The menu in the host's model: labels and the exact macros.
  ASSERT_EQ(menus.MenuBarCount(), 1);
  const cad::PopupMenu *popup = menus.MenuBarItem(0);
  // The new popup is the last item of the first menu group as well as the first menu-bar item.
  EXPECT_EQ(popup, menus.Item(0)->Item(menus.Item(0)->Count() - 1));
  // Each macro starts with two Escape characters, and the label and macro are compared exactly.
  const std::string esc = "\x1b\x1b";
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"T图像透明度", esc + "_transparency "},
      {"K图像框架", esc + "_imageframe "},
      {"", ""},
      {"实体显示顺序", esc + "Draworder "},
      {"绘制矩形", esc + "Rectang "},
      {"设置实心文字", esc + "textfill "},
      {"设置鼠标中键", esc + "MBUTTONPAN "},
      {"命令对话模式", esc + "filedia "}};
  std::vector<std::pair<std::string, std::string>> items;
  for (const auto &it : popup->Items()) items.emplace_back(it.label, it.macro);
  EXPECT_EQ(items, expected);
  EXPECT_EQ(popup->Items()[2].kind, cad::PopupMenuItem::Kind::Separator);

  // The window shows it; 绘制矩形 starts RECTANG, whose corners the person
  // gives at the window's command line.
  ASSERT_EQ(w->hostMenus().size(), 1u);
  QMenu *shown = w->hostMenus()[0];
  std::vector<QString> labels;
  for (QAction *a : shown->actions()) labels.push_back(a->isSeparator() ? "--" : a->text());
  EXPECT_EQ(labels,
            (std::vector<QString>{"T图像透明度", "K图像框架", "--", "实体显示顺序", "绘制矩形",
                                  "设置实心文字", "设置鼠标中键", "命令对话模式"}));
  std::vector<QString> answers = {"100,200", "130,240"};
  QTimer typist;
  // Every 5 ms it types the next answer, but only while the window's input waits, so answers are
  // not lost between the two corner prompts.
  QObject::connect(&typist, &QTimer::timeout, [&] {
    if (answers.empty() || !w->input().waiting()) return;
    w->commandPanel().lineEdit()->setText(answers.front());
    answers.erase(answers.begin());
    w->commandPanel().submitLine();
  });
  typist.start(5);
  ASSERT_NE(Active(), nullptr);
  const long before = Active()->GetModelSpace().Count();
  shown->actions()[4]->trigger();
  typist.stop();
  ASSERT_EQ(Active()->GetModelSpace().Count(), before + 1);
  EXPECT_TRUE(w->commandPanel().history().contains("命令: Rectang"));
  auto rect = Active()->GetModelSpace().Item(before).value;
  EXPECT_EQ(rect.EntityName().value, "LWPOLYLINE");
  // The corners 100,200 and 130,240 give the four vertices in order: (100,200), (130,200),
  // (130,240), (100,240).
  EXPECT_EQ(rect.Coordinates().value,
            (std::vector<double>{100, 200, 130, 200, 130, 240, 100, 240}));
  // 设置实心文字 asks for the new value of TEXTFILL.
  answers = {"0"};
  typist.start(5);
  shown->actions()[5]->trigger();
  typist.stop();
  EXPECT_EQ(Active()->GetVariable("TEXTFILL").value, cad::Variant(0L));

  // Every run asks for a new menu of that name.
  EXPECT_TRUE(registry_.run(*session_, "CADtogongjulan_Click"));
  expectedBar.push_back("集成功能");
  EXPECT_EQ(barTitles(), expectedBar);
  // The second run added a second menu of the same name with eight items; it did not replace the
  // first.
  EXPECT_EQ(menus.MenuBarItem(1)->Count(), 8);
  EXPECT_TRUE(ui_.messages.empty());

  // With no drawing open nothing is added.
  ui_.msgAnswers = {MsgResult::No};
  w->closeDrawing();
  ASSERT_EQ(Active(), nullptr);
  EXPECT_TRUE(registry_.run(*session_, "CADtogongjulan_Click"));
  // With no drawing open the run adds nothing, and the count stays at two.
  EXPECT_EQ(menus.MenuBarCount(), 2);
}

TEST_F(ShellFixture, WithoutAHostDrawingCommandsSayItIsNotRunning) {
  EXPECT_EQ(session_->acadApp, nullptr);
  // No host was started in this fixture, so StartAcad returns null and AttachAcad reports the
  // no-host message.
  EXPECT_EQ(StartAcad(*session_), nullptr);
  EXPECT_FALSE(cad::AttachAcad(*session_).ok());
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].title, cad::kNoHostTitle);
  // The integration menu says the same, and only that.
  ui_.messages.clear();
  CADtogongjulan_Click(*session_);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, cad::kNoHostText);
  EXPECT_EQ(ui_.messages[0].title, cad::kNoHostTitle);
  EXPECT_EQ(ui_.messages[0].icon, MsgIcon::Stop);
  int ended = 0;
  // Quitting without a host asks nothing and ends at once.
  quit_Click(*session_, [&] { ++ended; });
  EXPECT_EQ(ended, 1);
}

}  // namespace
}  // namespace varnoth
