#pragma once

// The program as a person meets it, for end-to-end tests: the real main
// window with its menus and single keys, the Qt UI services (message boxes,
// file dialogs, input boxes), the drawing window beside it and the
// spreadsheet's window, with the settings, the data folder and the work
// folder in a fresh temporary folder.
//
// Commands wait for the person in nested event loops (a prompt on the
// command line, a modal dialog), so the person cannot act from the test's
// own thread: play() runs the person on a thread of its own while the
// program's event loop runs in the test's thread. Each action of the person
// is handed to the program's thread and returns once the program has
// settled: the action's work is done, or the program waits for the person
// again (a prompt, a modal dialog, a pop-up menu).
//
//   LiveSession s;
//   s.play([&] {
//     s.open(test::fixture("cad/host/lines.dxf"));
//     s.type("LINE");
//     s.type("0,0");
//     s.click(10, 5);
//     s.enter();
//     EXPECT_EQ(s.count("LINE"), 1);
//   });
//
// Readers (count, commandText, messages, ...) may be called from either
// thread; they read on the program's thread. Outside play() only actions
// that do not wait for the person may be used.

#include <QImage>
#include <QMetaObject>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "app/main_window.h"
#include "app/qt_ui.h"
#include "app/startup.h"
#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "cad/view/drawing_window.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/ui.h"

class QMessageBox;

namespace varnoth::test {

// A message box as it was shown.
struct ShownMessage {
  std::string title;
  std::string text;
  MsgIcon icon = MsgIcon::None;
  const QWidget *over = nullptr;  // the window it stands over
};

class LiveSession {
 public:
  LiveSession();
  ~LiveSession();
  LiveSession(const LiveSession &) = delete;
  LiveSession &operator=(const LiveSession &) = delete;

  // Runs `person` on its own thread while the program runs; returns when the
  // person is done (what the person left waiting is then cancelled). A
  // session that stops making progress, or uses more than `limit` seconds of
  // processor time, is a failure.
  void play(const std::function<void()> &person,
            std::chrono::seconds limit = std::chrono::seconds(60));

  // --- What the person does ------------------------------------------------
  // Opens a copy of `dxf` (put in the work folder) through the drawing
  // window's File menu and its file dialog; false when it did not open.
  bool open(const std::filesystem::path &dxf);
  // Picks the menu item with `caption` (access keys "&" ignored): the main
  // window's menus first, then the drawing window's. False when none.
  bool menu(const std::string &caption);
  // Picks the main window's menu item of a command procedure.
  bool procedure(const std::string &procedure, int index = -1);
  // A single key pressed on the main window.
  void key(char typed);
  // A line typed at the drawing window's command line, then Enter.
  void type(const std::string &line);
  // Keys typed at the drawing window's command line one at a time, as a
  // person types them: a blank is the space bar, a line break Enter, any
  // other character (Chinese too) the key that gives it.
  void keys(const std::string &typed);
  // Enter alone, and Esc, at the drawing window's command line.
  void enter();
  void esc();
  // A left click at the drawing point (x, y) in the drawing view.
  void click(double x, double y);

  // The open modal dialog: a message box answered with its button, a file
  // dialog given a file, an input box given its text, any dialog cancelled.
  // False when no such dialog is open.
  bool answer(MsgResult button);
  bool chooseFile(const std::filesystem::path &file);
  bool inputText(const std::string &text);
  bool cancelDialog();
  // The title of the open modal dialog ("" when none).
  std::string dialogTitle();

  // --- What the person sees ------------------------------------------------
  // The types of model space's entities ("LINE", ...), in drawing order.
  std::vector<std::string> entities();
  long count(const std::string &type);
  // The command line: its history, then the prompt and what is typed.
  std::string commandText();
  std::string prompt();
  // Whether a prompt waits on the command line.
  bool waiting();
  // The drawing view's picture.
  QImage viewPicture();
  // Every message box shown so far, in order.
  std::vector<ShownMessage> messages();

  // --- The program itself --------------------------------------------------
  form1 &mainWindow() const;
  cad::DrawingWindow &drawingWindow() const;
  // The active drawing (null when none).
  cad::Document *document() const;
  Session &session() { return session_; }
  RecordingLauncher &launcher() { return launcher_; }
  const Paths &paths() const { return paths_; }
  CsSet &settings() { return settings_; }
  ProgramWindows &windows() { return windows_; }
  // Times the program asked to end.
  int endRequests() const { return endRequests_; }

  // Runs `fn` on the program's thread and returns its result (directly when
  // called there). For reading what the readers above do not give.
  template <class F>
  auto onGui(F fn) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (QThread::currentThread() == guiThread_) return fn();
    if constexpr (std::is_void_v<R>) {
      QMetaObject::invokeMethod(
          guiContext_, [&] { fn(); }, Qt::BlockingQueuedConnection);
    } else {
      R r{};
      QMetaObject::invokeMethod(
          guiContext_, [&] { r = fn(); }, Qt::BlockingQueuedConnection);
      return r;
    }
  }

  // Hands `action` to the program's thread and waits until the program has
  // settled (see above). What the helpers above are made of.
  void act(std::function<void()> action);
  // Waits until the program has settled.
  void settle();

 private:
  void unwind();
  QWidget *modal() const;

  std::filesystem::path root_;
  RecordingLauncher launcher_;
  QtUi ui_;
  Paths paths_;
  CsSet settings_;
  Session session_;
  CommandRegistry registry_;
  ProgramWindows windows_;
  int endRequests_ = 0;

  QThread *guiThread_ = nullptr;
  QObject *guiContext_ = nullptr;
  std::unique_ptr<QObject> watcher_;  // records the message boxes shown
  std::atomic<int> inFlight_{0};
  std::mutex shownMutex_;
  std::vector<ShownMessage> shown_;
};

}  // namespace varnoth::test
