/*
 * Tests a floating command bar in two layers: first its free rule functions (edge snapping, first
 * placement, the single-key command table, opacity parsing, key help text and main-menu choice),
 * then the FloatBar widget itself against a Session wired to fakes. The fixture builds that
 * Session over a per-process temporary directory and points its shell, command registry and
 * launcher at recording fakes, so effects are checked through recorded calls, messages and files.
 * Window tests open the bar through openfudongqiao_Click, look it up with FloatBar::Find and fire
 * timer1's timeout by hand to run the deferred main-window hide. Closing tests then expect exactly
 * one matching show.
 */
#include "app/float_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/host_window.h"
#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "cad/view/command_panel.h"
#include "cad/view/drawing_window.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;

// Each row gives a released position and where the bar must end up on a 1000 x 800 screen with a
// 100 x 100 bar.
TEST(FloatBarRules, SnapToEdges) {
  // Screen 1000 x 800, bar 100 x 100, snap 200... in the bar's own units.
  const SnapMetrics m{20, 50};
  struct {
    BarPlace released, expected;
  } cases[] = {
      {{300, 300}, {300, 300}},  // in the middle: stays
      {{300, 15}, {300, 0}},     // near the top
      {{15, 300}, {0, 300}},     // near the left edge
      {{885, 300}, {900, 300}},  // right edge 15 from the screen's right edge
      {{950, 300}, {900, 300}},  // beyond the right edge
      {{300, 700}, {300, 650}},  // low: lifted to 50 above the bottom
      {{-40, -40}, {0, 0}},     {{880, 300}, {880, 300}},  // 20 from the right edge: no snap
  };
  for (const auto &c : cases) {
    // The released coordinates are streamed so that a failing row identifies itself.
    EXPECT_EQ(SnapBar(c.released, 100, 100, 1000, 800, m), c.expected)
        << c.released.left << "," << c.released.top;
  }
  // It opens clear of the bottom of the screen, where the drawing window has
  // its command line.
  EXPECT_EQ(InitialBarPlace(100, 100, 1000, 800), (BarPlace{900, 350}));
}

// Letters match in either case, and two keys may share a procedure: 'w' and 'I' both name
// shengchenglinshikuai_Click but pass index 0 and 1, while 'o' and 'Q' run the same procedure with
// the same index.
TEST(FloatBarRules, KeysUpperAndLowerCase) {
  using K = FloatKeyAction::Kind;
  struct {
    char key;
    FloatKeyAction action;
  } cases[] = {
      {'V', {K::Procedure, "xiangdlzj_Click", 0}},
      {'r', {K::Procedure, "CHONGxtbm_Click", 0}},
      {'D', {K::Procedure, "DeleteTBM_Click", 0}},
      {'f', {K::Procedure, "BHXtoSX_Click", 0}},
      {'H', {K::Procedure, "HB2FHX_Click", 0}},
      {'b', {K::Procedure, "BoundaryZQ_Click", 0}},
      {'w', {K::Procedure, "shengchenglinshikuai_Click", 0}},
      {'I', {K::Procedure, "shengchenglinshikuai_Click", 1}},
      {'a', {K::Procedure, "arealiangshan_Click", 0}},
      {'S', {K::Procedure, "addcassshuxing_Click", 0}},
      {'o', {K::Procedure, "mubiaoweidangqian_Click", 0}},
      {'Q', {K::Procedure, "mubiaoweidangqian_Click", 0}},
      {'j', {K::Calculator, "", 0}},
      {'z', {K::Window, "CASSDJ", 0}},
  };
  for (const auto &c : cases) {
    auto got = FloatKeyCommand(c.key);
    ASSERT_TRUE(got.has_value()) << c.key;
    EXPECT_EQ(*got, c.action) << c.key;
  }
  // Unmapped keys give an empty optional, whatever their case, and the same holds for digits,
  // space and punctuation.
  for (char other : {'C', 'x', '1', ' ', '['}) EXPECT_FALSE(FloatKeyCommand(other)) << other;
}

// Only flag "1" enables translucency, and the value is scaled by ten: "25" gives 250 and "12.5"
// gives 125, so fractions are accepted. Empty or non-numeric values, and out-of-range values such
// as 0 and 30, fall back to nullopt, meaning opaque.
TEST(FloatBarRules, OpacityFallsBackToOpaque) {
  struct {
    const char *flag, *value;
    std::optional<int> opacity;
  } cases[] = {
      {"1", "25", 250},          {"1", "10", 100},         {"0", "25", std::nullopt},
      {"", "25", std::nullopt},  {"1", "", std::nullopt},  {"1", "abc", std::nullopt},
      {"1", "30", std::nullopt}, {"1", "0", std::nullopt}, {"1", "12.5", 125},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(FloatOpacity(c.flag, c.value), c.opacity) << c.flag << " " << c.value;
  }
}

TEST(FloatBarRules, KeyHelpAndMainMenu) {
  std::string help = FloatKeyHelpText();
  // Twelve bare carriage returns and no line feed means the help entries are joined with CR alone.
  EXPECT_EQ(std::count(help.begin(), help.end(), '\r'), 12);
  EXPECT_EQ(help.find('\n'), std::string::npos);
  EXPECT_EQ(help.substr(0, help.find('\r')), "V: 显示全部地类界");
  // The help text has no Z entry, even though 'z' is mapped in the key table.
  EXPECT_EQ(help.find("Z:"), std::string::npos);
  EXPECT_EQ(FloatMainMenu("0"), "south");
  EXPECT_EQ(FloatMainMenu("1"), "guangwugaoshu");
  EXPECT_EQ(FloatMainMenu("2"), "tools");
  // Any selector other than "0", "1" or "2" gives an empty menu name; ButtonsPopUpTheMenus relies
  // on this when it expects "x" to show nothing.
  EXPECT_EQ(FloatMainMenu("3"), "");
}

// Records only show, hide and popup requests, in call order, so tests can compare the sequence
// exactly; the other overrides do nothing.
class FakeShell : public ShellWindow {
 public:
  std::vector<std::string> calls;
  void showMainWindow() override { calls.push_back("show"); }
  void hideMainWindow() override { calls.push_back("hide"); }
  void showHintPanel(bool) override {}
  std::string caption() const override { return {}; }
  void setCaption(const std::string &) override {}
  void bringToFront() override {}
  void popupMenu(const std::string &menu) override { calls.push_back("popup " + menu); }
  void refreshCaptions() override {}
};

class FloatBarTest : public ::testing::Test {
 protected:
  // The process id in the directory name keeps concurrently running test processes from sharing
  // files. ui_ and settings_ are declared before session_, so they already exist when the Session
  // takes them.
  FloatBarTest()
      : dir_(fs::temp_directory_path() / ("varnoth_float_" + std::to_string(::getpid()))),
        settings_(dir_ / "config" / "Varnoth.ini"),
        session_(ui_, settings_, Paths(dir_ / "data", dir_ / "work", dir_ / "config")) {
    // The Session gets raw pointers to fixture members. Because session_ is the last member, it is
    // destroyed first, while these members are still alive.
    session_.shell = &shell_;
    session_.commands = &registry_;
    session_.launcher = &launcher_;
  }
  // Removes the whole tree, including the merged result file written under work.
  ~FloatBarTest() override { fs::remove_all(dir_); }

  // The file is written in binary mode so CRLF bytes reach the disk unchanged; the full path is
  // returned for use in drop lists.
  fs::path write(const std::string &name, const std::string &bytes) {
    fs::create_directories(dir_ / "in");
    std::ofstream(dir_ / "in" / name, std::ios::binary) << bytes;
    return dir_ / "in" / name;
  }

  fs::path dir_;
  ScriptedUi ui_;
  CsSet settings_;
  FakeShell shell_;
  CommandRegistry registry_;
  RecordingLauncher launcher_;
  Session session_;
};

// Each registered command records its name, its index and the prompt text at the moment it runs.
// That shows the prompt carries the upper-cased key while the command runs and is reset
// afterwards.
TEST_F(FloatBarTest, SingleKeysRunTheirCommandsWithThePrompt) {
  FloatBar bar(session_);
  std::vector<std::string> ran;
  for (const char *name : {"arealiangshan_Click", "shengchenglinshikuai_Click", "CASSDJ"}) {
    registry_.add(name, [&, name](Session &, int index) {
      ran.push_back(std::string(name) + " " + std::to_string(index) + " " +
                    bar.prompt()->text().toStdString());
    });
  }
  EXPECT_EQ(bar.prompt()->text().toStdString(), "命令:");
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QCoreApplication::sendEvent(&bar, &press);
  // A chord with Alt counts as no typed key: only one arealiangshan_Click entry is expected.
  QKeyEvent altChord(QEvent::KeyPress, Qt::Key_A, Qt::AltModifier, "a");  // no typed key
  QCoreApplication::sendEvent(&bar, &altChord);
  bar.typeKey('I');
  bar.typeKey('z');
  // 'j' goes to the launcher as "calculator" and never to the registry.
  bar.typeKey('j');
  bar.typeKey('c');  // runs nothing
  // 'V' maps to a procedure that has no registry entry, so the registry's message is the only one
  // shown. The message count of one also proves that 'c' and the Alt chord added none.
  bar.typeKey('V');  // not built yet: the registry's message
  EXPECT_EQ(ran,
            (std::vector<std::string>{"arealiangshan_Click 0 命令:A",
                                      "shengchenglinshikuai_Click 1 命令:I", "CASSDJ 0 命令:Z"}));
  EXPECT_EQ(launcher_.calls, (std::vector<std::string>{"calculator"}));
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text.rfind("该功能尚未完成：", 0), 0u);
  EXPECT_EQ(bar.prompt()->text().toStdString(), "命令:");

  bar.showKeyHelp();
  EXPECT_EQ(ui_.messages.back().title, "键盘命令");
  EXPECT_EQ(ui_.messages.back().icon, MsgIcon::Exclamation);
}

// The tooltip must appear even though another window holds activation.
TEST_F(FloatBarTest, TipsShowOnHoverWhileAnotherWindowIsActive) {
  // The bar is seldom the active window: the person works in another one.
  QWidget other;
  other.show();
  FloatBar bar(session_);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  ASSERT_FALSE(bar.isActiveWindow());
  QWidget *button = bar.button(0);
  // Two moves give the button an entry and then a move inside it, which the hover tooltip needs.
  QTest::mouseMove(button, QPoint(2, 2));
  QTest::mouseMove(button, button->rect().center());
  // The tooltip shows after a delay, so the test polls for up to three seconds.
  EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 3000));
  EXPECT_EQ(QToolTip::text(), "南方CASS系统的功能辅助");
  // The tooltip is hidden so it does not carry over into later tests.
  QToolTip::hideText();
}

// Button 0 asks FloatMainMenu for the current session_.FloatMenuSelector each time it is clicked.
// The first click, made before any selector is set, expects "south". Buttons 1, 4 and 5 always pop
// fixed menus.
TEST_F(FloatBarTest, ButtonsPopUpTheMenus) {
  FloatBar bar(session_);
  EXPECT_EQ(bar.objectName().toStdString(), "float");
  EXPECT_TRUE(bar.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(bar.button(0)->toolTip().toStdString(), "南方CASS系统的功能辅助");
  bar.clickButton(0);
  session_.FloatMenuSelector = "1";
  bar.clickButton(0);
  session_.FloatMenuSelector = "2";
  bar.clickButton(0);
  session_.FloatMenuSelector = "x";
  bar.clickButton(0);  // shows nothing
  bar.clickButton(1);
  bar.clickButton(4);
  // A real click on button 5.
  QPointF at(3, 3);
  // A real press and release pair goes through the button's own click handling instead of the
  // clickButton shortcut.
  QMouseEvent press(QEvent::MouseButtonPress, at, bar.button(5)->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, bar.button(5)->mapToGlobal(at),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(bar.button(5), &press);
  QCoreApplication::sendEvent(bar.button(5), &release);
  EXPECT_EQ(shell_.calls,
            (std::vector<std::string>{"popup south", "popup guangwugaoshu", "popup tools",
                                      "popup gaoji", "popup guangwugaoshu", "popup CASSbiantu"}));
}

// Opening arms a 350 ms single-shot timer instead of hiding the main window at once. Opening twice
// reuses the bar, and only one hide is recorded.
TEST_F(FloatBarTest, OpeningHidesTheMainWindowOnceAndReturnShowsIt) {
  openfudongqiao_Click(session_);
  FloatBar *bar = FloatBar::Find();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(bar->timer1()->isActive());
  EXPECT_EQ(bar->timer1()->interval(), 350);
  EXPECT_TRUE(bar->timer1()->isSingleShot());
  openfudongqiao_Click(session_);  // opening again keeps the same bar
  EXPECT_EQ(FloatBar::Find(), bar);
  // Firing timeout directly stands in for waiting the 350 ms.
  QMetaObject::invokeMethod(bar->timer1(), "timeout");
  EXPECT_EQ(shell_.calls, (std::vector<std::string>{"hide"}));
  bar->clickButton(2);
  EXPECT_EQ(shell_.calls, (std::vector<std::string>{"hide", "show"}));
  // Find already reports no bar after the return, even before deferred deletions run.
  EXPECT_EQ(FloatBar::Find(), nullptr);
  // Flushes pending deferred deletions so the closed bar is destroyed inside the test.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// However the bar goes, the main window it hid comes back, once.
TEST_F(FloatBarTest, EveryWayOfClosingTheBarShowsTheMainWindow) {
  struct Case {
    const char *how;
    std::function<void(FloatBar &)> close;
  } const cases[] = {
      {"button 2", [](FloatBar &bar) { bar.clickButton(2); }},
      {"double click",
       [](FloatBar &bar) { QTest::mouseDClick(&bar, Qt::LeftButton, {}, QPoint(4, 4)); }},
      // Alt+F4 and the window manager's close box reach the window this way.
      {"window system", [](FloatBar &bar) { bar.windowHandle()->close(); }},
      {"close event",
       [](FloatBar &bar) {
         QCloseEvent event;
         QCoreApplication::sendEvent(&bar, &event);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.how);
    // Calls are cleared so each route is judged on its own hide and show.
    shell_.calls.clear();
    openfudongqiao_Click(session_);
    FloatBar *bar = FloatBar::Find();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar));
    // The hide must run first, so that the close has a hidden main window to bring back.
    QMetaObject::invokeMethod(bar->timer1(), "timeout");
    c.close(*bar);
    EXPECT_EQ(shell_.calls, (std::vector<std::string>{"hide", "show"}));
    EXPECT_EQ(FloatBar::Find(), nullptr);
    EXPECT_FALSE(bar->timer1()->isActive());
    // The bar object still exists because its deletion is deferred. It is closed again and
    // deletions are flushed, so the next case starts with no bar.
    bar->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The bar has no way back from the icon state: a window manager's minimize
// leaves it standing.
TEST_F(FloatBarTest, AMinimizedBarStaysOnTheScreen) {
  openfudongqiao_Click(session_);
  FloatBar *bar = FloatBar::Find();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(bar));
  bar->setWindowState(Qt::WindowMinimized);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isMinimized(); }, 5000));
  EXPECT_TRUE(bar->isVisible());
  // Button 2 closes the bar so the main window is restored before the fixture ends.
  bar->clickButton(2);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Opacity is read from two settings when the bar is built. An empty value leaves the bar opaque,
// and "25" gives 250, matching FloatOpacity.
TEST_F(FloatBarTest, DamagedOpacityLeavesTheBarOpaque) {
  settings_.SaveCsSet("是否透明", "1");
  settings_.SaveCsSet("透明值", "");
  FloatBar opaque(session_);
  EXPECT_FALSE(opaque.translucent());
  settings_.SaveCsSet("透明值", "25");
  FloatBar translucent(session_);
  EXPECT_EQ(translucent.opacity(), 250);
}

// The dropped files are appended in order to watch.txt under work, and every line ends up with
// CRLF. b's last line "b3" gains one, and the empty file adds nothing. The result is opened once,
// with no message.
TEST_F(FloatBarTest, DroppedFilesAreMergedIntoTheResultFile) {
  FloatBar bar(session_);
  auto a = write("a.txt", "a1\r\na2\r\n");
  auto empty = write("empty.txt", "");
  auto b = write("b.txt", "b1\r\nb2\r\nb3");
  bar.dropFiles({a, empty, b});
  const fs::path result = dir_ / "work" / "watch.txt";
  EXPECT_EQ(ReadBytes(result), "a1\r\na2\r\nb1\r\nb2\r\nb3\r\n");
  EXPECT_EQ(ui_.opened, (std::vector<std::string>{result.string()}));
  EXPECT_TRUE(ui_.messages.empty());

  // A folder cannot be read: the merge stops with the error, no editor.
  fs::create_directories(dir_ / "in" / "folder");
  // The folder stops the merge where it stands: the result keeps only a's lines, an error message
  // with the Stop icon is shown, and nothing new is opened.
  bar.dropFiles({a, dir_ / "in" / "folder", b});
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "错误:75");
  EXPECT_EQ(ui_.messages[0].icon, MsgIcon::Stop);
  EXPECT_EQ(ReadBytes(result), "a1\r\na2\r\n");
  EXPECT_EQ(ui_.opened.size(), 1u);

  // Data that is no file list: the result file is emptied and shown.
  bar.dropNonFiles();
  EXPECT_EQ(ReadBytes(result), "");
  EXPECT_EQ(ui_.opened.size(), 2u);
}

// The drawing window is first hidden through its close box. It is then expected to stay hidden
// until the bar's timer hides the main window, and only after that to appear maximised and active.
TEST_F(FloatBarTest, AfterItsHideTheBarBringsTheDrawingWindowToTheFrontMaximised) {
  EmbeddedHost host(session_);
  host.start(nullptr);
  cad::DrawingWindow *w = host.window();
  ASSERT_NE(w, nullptr);
  w->close();  // the close box only hides the drawing window
  ASSERT_FALSE(w->isVisible());

  openfudongqiao_Click(session_);
  FloatBar *bar = FloatBar::Find();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(w->isVisible());  // nothing happens before the hide
  QMetaObject::invokeMethod(bar->timer1(), "timeout");
  EXPECT_EQ(shell_.calls, (std::vector<std::string>{"hide"}));
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->isMaximized());
  // Activation reaches the window asynchronously, so events are processed for up to 50 rounds of
  // 10 ms until it arrives.
  for (int i = 0; i < 50 && QApplication::activeWindow() != w; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_EQ(QApplication::activeWindow(), w);  // in front, with the focus
  EXPECT_TRUE(host.application().Visible);
  EXPECT_EQ(host.application().WindowState, 3);
  EXPECT_TRUE(ui_.messages.empty());

  // Return: the main window again; the drawing window stays.
  bar->clickButton(2);
  // Returning shows the main window but leaves the drawing window visible.
  EXPECT_EQ(shell_.calls, (std::vector<std::string>{"hide", "show"}));
  EXPECT_TRUE(w->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A key sent to the bar is the bar's: it runs the bar's command and never
// reaches the drawing window's command line, whether the command line has the
// focus (the window system then hands the key to the drawing window) or the
// bar has it.
TEST_F(FloatBarTest, AKeySentToTheBarNeverReachesTheCommandLine) {
  EmbeddedHost host(session_);
  host.start(nullptr);
  cad::DrawingWindow *w = host.window();
  ASSERT_NE(w, nullptr);
  QLineEdit *line = w->commandPanel().lineEdit();
  FloatBar bar(session_);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  std::vector<std::string> ran;
  registry_.add("mubiaoweidangqian_Click", [&](Session &, int) {
    ran.push_back(bar.prompt()->text().toStdString() + " [" + line->text().toStdString() + "]");
  });

  struct {
    const char *focus;
    QWindow *delivered;  // where the program hands the key
  } cases[] = {
      {"the command line", w->windowHandle()},
      {"the bar", bar.windowHandle()},
  };
  quint64 stamp = 1000;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.focus);
    ran.clear();
    line->clear();
    // The focus setup depends on the target window: the command line needs its window active and
    // its own focus, while the bar only needs activation.
    if (c.delivered == w->windowHandle()) {
      w->activateWindow();
      line->setFocus();
      ASSERT_TRUE(QTest::qWaitForWindowActive(w));
      ASSERT_TRUE(line->hasFocus());
    } else {
      bar.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&bar));
    }
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      bar.keyAddressedHere(type, ++stamp);
      QKeyEvent key(type, Qt::Key_Q, Qt::NoModifier, "q");
      key.setTimestamp(stamp);
      QCoreApplication::sendEvent(c.delivered, &key);
    }
    // The command sees an empty command line, so the key never reached it, and the command runs
    // once for the press-release pair.
    EXPECT_EQ(ran, (std::vector<std::string>{"命令:Q []"}));
    EXPECT_EQ(line->text().toStdString(), "");
    EXPECT_EQ(bar.prompt()->text().toStdString(), "命令:");
  }

  // Typed in the drawing window, a key stays there.
  ran.clear();
  w->activateWindow();
  line->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  // This key carries a new stamp that was never marked for the bar, so the drawing window keeps it
  // and no bar command runs.
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q");
  typed.setTimestamp(++stamp);
  QCoreApplication::sendEvent(w->windowHandle(), &typed);
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(line->text().toStdString(), "q");
}

}  // namespace
}  // namespace varnoth
