/*
 * Drives the running program from a test the way a person would. The test's script runs on its own
 * thread inside play, while the GUI thread spins an event loop. Each thing the script does is
 * queued onto the GUI thread by act, and settle then waits until the program has caught up.
 * Queries such as prompt, waiting and entities read GUI state through onGui. An application-wide
 * event filter records every message box into a list guarded by a mutex, so messages can read it
 * from the script's thread. play and the destructor both call unwind, which closes popups, rejects
 * dialogs and cancels pending input.
 */
#include "live_session.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <exception>
#include <system_error>
#include <thread>

#include "app/host_window.h"
#include "app/main_window.h"
#include "app/shell_commands.h"
#include "cad/automation/host.h"
#include "cad/view/command_panel.h"
#include "cad/view/drawing_view.h"
#include "cad/view/drawing_window.h"
#include "cad/view/window_input.h"
#include "progress_watch.h"
#include "session_host.h"

namespace varnoth::test {
namespace {

using namespace std::chrono_literals;

QString Q(const std::string &s) { return QString::fromStdString(s); }

// A caption as compared: without its access key, written "(&X)" or "&".
QString PlainCaption(QString text) {
  // The parenthesised access key goes first, then any bare '&': "打开(&O)..." becomes "打开...". With
  // the order reversed, "(O)" would be left in the caption.
  text.remove(QRegularExpression("\\(&.\\)"));
  text.remove('&');
  return text.trimmed();
}

// The item with `caption` in `menu` or its submenus; `path` gets the menus
// that lead to it.
QAction *FindItem(QMenu *menu, const QString &caption, std::vector<QMenu *> &path) {
  // path is pushed on entry and popped only when nothing was found below this menu. On success it
  // therefore holds exactly the chain from the top menu down to the item's own menu. An entry that
  // opens a submenu is searched but is never matched by its own caption.
  path.push_back(menu);
  for (QAction *a : menu->actions()) {
    if (a->isSeparator()) continue;
    if (a->menu()) {
      if (QAction *found = FindItem(a->menu(), caption, path)) return found;
      continue;
    }
    if (PlainCaption(a->text()) == caption) return a;
  }
  path.pop_back();
  return nullptr;
}

// NoIcon and any other kind of icon map to MsgIcon::None.
MsgIcon IconOf(QMessageBox::Icon icon) {
  switch (icon) {
    case QMessageBox::Critical:
      return MsgIcon::Stop;
    case QMessageBox::Question:
      return MsgIcon::Question;
    case QMessageBox::Warning:
      return MsgIcon::Exclamation;
    case QMessageBox::Information:
      return MsgIcon::Information;
    default:
      return MsgIcon::None;
  }
}

// A value outside the listed ones gives NoButton, so box->button() in answer returns null and
// answer reports false.
QMessageBox::StandardButton ButtonOf(MsgResult r) {
  switch (r) {
    case MsgResult::Ok:
      return QMessageBox::Ok;
    case MsgResult::Cancel:
      return QMessageBox::Cancel;
    case MsgResult::Abort:
      return QMessageBox::Abort;
    case MsgResult::Retry:
      return QMessageBox::Retry;
    case MsgResult::Ignore:
      return QMessageBox::Ignore;
    case MsgResult::Yes:
      return QMessageBox::Yes;
    case MsgResult::No:
      return QMessageBox::No;
  }
  return QMessageBox::NoButton;
}

// Records each message box as it is shown.
class MessageWatcher : public QObject {
 public:
  explicit MessageWatcher(std::function<void(const ShownMessage &)> record)
      : record_(std::move(record)) {}

 protected:
  // Being installed on qApp, this sees Show events from every object, but only QMessageBox
  // instances are recorded. The over field is the top-level window of the box's parent, or null
  // for a box without a parent. The base result is returned, so the event is never consumed.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show) {
      if (auto *box = qobject_cast<QMessageBox *>(watched))
        record_({box->windowTitle().toStdString(), box->text().toStdString(), IconOf(box->icon()),
                 box->parentWidget() ? box->parentWidget()->window() : nullptr});
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(const ShownMessage &)> record_;
};

}  // namespace

LiveSession::LiveSession()
    : root_(FreshTestFolder("live")),
      ui_(launcher_),
      paths_(root_ / "data", root_ / "work", root_ / "config"),
      settings_(paths_),
      session_(ui_, settings_, paths_) {
  // These are captured so that act and settle can tell whether they are running on the GUI thread
  // and where to post work.
  guiThread_ = QThread::currentThread();
  guiContext_ = QCoreApplication::instance();
  // Qt's own dialogs and buttons in Chinese, as the program has them.
  static bool translated = false;
  if (!translated) {
    LoadQtChinese(*QCoreApplication::instance());
    translated = true;
  }
  qApp->installEventFilter(&ui_.escLatch());
  // The callback runs on the GUI thread while messages may read from the script's thread, hence
  // the mutex on both sides.
  watcher_ = std::make_unique<MessageWatcher>([this](const ShownMessage &m) {
    std::lock_guard<std::mutex> lock(shownMutex_);
    shown_.push_back(m);
  });
  qApp->installEventFilter(watcher_.get());

  session_.launcher = &launcher_;
  ui_.setDialogState(&session_.CommonDialog1);
  // Each end request that a command raises only increments endRequests_.
  RegisterAllCommands(registry_, [this] { ++endRequests_; });
  session_.commands = &registry_;
  windows_.open(session_, registry_, ui_);
  EXPECT_NE(windows_.host, nullptr) << "the drawing host did not start";
  EXPECT_TRUE(QTest::qWaitForWindowExposed(windows_.main.get()));
}

// Pending input and dialogs are ended first, then the windows close, then both filters come off
// qApp, and last the temporary folder goes. A failure to delete the folder is swallowed through
// ec.
LiveSession::~LiveSession() {
  unwind();
  windows_.close();
  qApp->removeEventFilter(watcher_.get());
  qApp->removeEventFilter(&ui_.escLatch());
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

form1 &LiveSession::mainWindow() const { return *windows_.main; }

cad::DrawingWindow &LiveSession::drawingWindow() const { return *windows_.host->window(); }

cad::Document *LiveSession::document() const {
  return drawingWindow().application().ActiveDocument();
}

QWidget *LiveSession::modal() const {
  QWidget *w = QApplication::activeModalWidget();
  // A modal widget that is hidden counts as none, so a dialog that has just closed is not answered
  // or cancelled.
  return w && w->isVisible() ? w : nullptr;
}

// ---------------------------------------------------------------------------
// The person's thread

void LiveSession::play(const std::function<void()> &person, std::chrono::seconds limit) {
  std::atomic<bool> done{false};
  std::thread thread([&] {
    // An exception escaping a std::thread would end the process, so it is turned into a test
    // failure instead.
    try {
      person();
    } catch (const std::exception &e) {
      ADD_FAILURE() << "the person's script threw: " << e.what();
    }
    done = true;
  });
  // Judged by progress, never by how long it takes on a busy machine.
  test::ProgressWatch watch(0, std::chrono::seconds(30), double(limit.count()));
  QEventLoop loop;
  QTimer tick;
  bool late = false;
  // This polls every 5 ms. The late flag reports a hang only once, and the loop keeps running
  // until the script is done. Only then are leftovers unwound and the loop quit.
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (!done && !late && watch.hung()) {
      late = true;
      ADD_FAILURE() << "the person's session hung: " << watch.why();
    }
    if (!done) return;
    // What the person left waiting ends as with Esc.
    unwind();
    loop.quit();
  });
  tick.start(5);
  loop.exec();
  thread.join();
  // This runs again after the join so that nothing opened late is left waiting when play returns.
  unwind();
}

void LiveSession::unwind() {
  if (QWidget *popup = QApplication::activePopupWidget()) popup->close();
  if (auto *dialog = qobject_cast<QDialog *>(modal())) dialog->reject();
  if (windows_.host && windows_.host->window() && drawingWindow().input().waiting())
    drawingWindow().input().cancel();
}

void LiveSession::act(std::function<void()> action) {
  // On the GUI thread the action runs directly, and inFlight_ is not touched.
  if (QThread::currentThread() == guiThread_) {
    action();
    QCoreApplication::processEvents();
    return;
  }
  // The counter goes up before posting and comes down only after the action has run, even when it
  // threw. settle therefore sees the action as pending until it has finished.
  ++inFlight_;
  QMetaObject::invokeMethod(
      guiContext_,
      [this, action = std::move(action)] {
        try {
          action();
        } catch (const std::exception &e) {
          ADD_FAILURE() << "an action threw: " << e.what();
        }
        --inFlight_;
      },
      Qt::QueuedConnection);
  settle();
}

void LiveSession::settle() {
  if (QThread::currentThread() == guiThread_) {
    QCoreApplication::processEvents();
    return;
  }
  // Settled: nothing handed over is still running, or the program waits for
  // the person. Seen three times running, so that work the program put off
  // to its next turn (a menu's macro) has started.
  test::ProgressWatch watch(0, 30s, 60);
  int calm = 0;
  while (!watch.hung()) {
    std::this_thread::sleep_for(5ms);
    const bool settled = onGui([this] {
      return inFlight_ == 0 || modal() || QApplication::activePopupWidget() ||
             drawingWindow().input().waiting();
    });
    calm = settled ? calm + 1 : 0;
    if (calm >= 3) return;
  }
  ADD_FAILURE() << "the program did not settle: " << watch.why();
}

// ---------------------------------------------------------------------------
// What the person does

bool LiveSession::open(const std::filesystem::path &dxf) {
  // The fixture is copied into the work folder, so later saves write the copy and not the fixture;
  // overwrite allows the same name to be opened twice. open succeeds only when the active
  // document's full name is that copy.
  const std::filesystem::path copy = paths_.workDir() / dxf.filename();
  std::error_code ec;
  std::filesystem::copy_file(dxf, copy, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    ADD_FAILURE() << "cannot copy " << dxf << ": " << ec.message();
    return false;
  }
  if (!menu("打开(&O)...")) return false;
  if (!chooseFile(copy)) return false;
  return onGui([this, copy] {
    cad::Document *doc = document();
    return doc && std::filesystem::path(doc->FullName()) == copy;
  });
}

bool LiveSession::menu(const std::string &caption) {
  const QString wanted = PlainCaption(Q(caption));
  std::vector<QMenu *> path;
  QMainWindow *window = nullptr;
  // The main window's menu bar is searched before the drawing window's, and the first match wins.
  // path only ever keeps the menus of the match, because FindItem pops the menus it visited
  // without success.
  QAction *item = onGui([&]() -> QAction * {
    for (QMainWindow *w :
         {static_cast<QMainWindow *>(&mainWindow()), static_cast<QMainWindow *>(&drawingWindow())})
      for (QAction *top : w->menuBar()->actions())
        if (top->menu())
          if (QAction *a = FindItem(top->menu(), wanted, path)) {
            window = w;
            return a;
          }
    return nullptr;
  });
  if (!item) {
    ADD_FAILURE() << "no menu item " << caption;
    return false;
  }
  // The person clicks into the window's menu bar (the window becomes the
  // active one), opens the menus on the way (each does what it does as it
  // opens), then picks the item.
  act([window, path, item] {
    QApplication::setActiveWindow(window);
    // Each menu on the way receives aboutToShow in order, top menu first, just as opening it by
    // hand would send it.
    for (QMenu *m : path) emit m->aboutToShow();
    item->trigger();
  });
  return true;
}

bool LiveSession::procedure(const std::string &procedure, int index) {
  QAction *item = onGui([&] { return mainWindow().action(procedure, index); });
  if (!item) {
    ADD_FAILURE() << "no menu item runs " << procedure;
    return false;
  }
  act([item] { item->trigger(); });
  return true;
}

void LiveSession::key(char typed) {
  act([this, typed] { QTest::keyClick(&mainWindow(), typed); });
}

void LiveSession::type(const std::string &line) {
  // The whole line and its Return go in one action, so settle waits once, after the answer is
  // complete.
  act([this, line] {
    QLineEdit *edit = drawingWindow().commandPanel().lineEdit();
    QTest::keyClicks(edit, Q(line));
    QTest::keyClick(edit, Qt::Key_Return);
  });
}

void LiveSession::keys(const std::string &typed) {
  for (const QChar c : Q(typed)) {
    // Each key is an action of its own: a blank or Enter may end an answer,
    // and the program then waits for the next key at the next prompt.
    act([this, c] {
      QLineEdit *edit = drawingWindow().commandPanel().lineEdit();
      // Only '\n' and ' ' map to keys that end an answer; any other character is sent as text with
      // Key_unknown.
      if (c == '\n')
        QTest::keyClick(edit, Qt::Key_Return);
      else if (c == ' ')
        QTest::keyClick(edit, Qt::Key_Space);
      else
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    });
  }
}

void LiveSession::enter() {
  act([this] { QTest::keyClick(drawingWindow().commandPanel().lineEdit(), Qt::Key_Return); });
}

void LiveSession::esc() {
  act([this] { QTest::keyClick(drawingWindow().commandPanel().lineEdit(), Qt::Key_Escape); });
}

void LiveSession::click(double x, double y) {
  act([this, x, y] {
    cad::DrawingView &view = drawingWindow().view();
    // World coordinates go through the view's transform to a screen point. The mouse is moved
    // there before the click, as a real pointer would be.
    const QPoint at = view.view().toScreen(x, y).toPoint();
    QTest::mouseMove(&view, at);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at);
  });
}

bool LiveSession::answer(MsgResult button) {
  QAbstractButton *b = onGui([&]() -> QAbstractButton * {
    auto *box = qobject_cast<QMessageBox *>(modal());
    return box ? box->button(ButtonOf(button)) : nullptr;
  });
  // A missing box or button returns false without a failure, leaving the verdict to the caller's
  // assertion.
  if (!b) return false;
  act([b] { b->click(); });
  return true;
}

bool LiveSession::chooseFile(const std::filesystem::path &file) {
  auto *dialog = onGui([this] { return qobject_cast<QFileDialog *>(modal()); });
  if (!dialog) {
    ADD_FAILURE() << "no file dialog is open for " << file;
    return false;
  }
  act([dialog, file] {
    // Typed into the name box, as a person does: the dialog need not have
    // listed the folder yet.
    const QString path = QString::fromStdString(file.string());
    if (auto *name = dialog->findChild<QLineEdit *>("fileNameEdit"))
      name->setText(path);
    else
      dialog->selectFile(path);
    static_cast<QDialog *>(dialog)->accept();
  });
  return true;
}

bool LiveSession::inputText(const std::string &text) {
  auto *dialog = onGui([this] { return qobject_cast<QInputDialog *>(modal()); });
  if (!dialog) return false;
  act([dialog, text] {
    dialog->setTextValue(Q(text));
    dialog->accept();
  });
  return true;
}

bool LiveSession::cancelDialog() {
  auto *dialog = onGui([this] { return qobject_cast<QDialog *>(modal()); });
  if (!dialog) return false;
  act([dialog] { dialog->reject(); });
  return true;
}

std::string LiveSession::dialogTitle() {
  return onGui([this] {
    QWidget *w = modal();
    return w ? w->windowTitle().toStdString() : std::string();
  });
}

// ---------------------------------------------------------------------------
// What the person sees

std::vector<std::string> LiveSession::entities() {
  return onGui([this] {
    std::vector<std::string> out;
    cad::Document *doc = document();
    if (!doc) return out;
    for (const cad::EntityRef &e : doc->GetModelSpace().Items()) {
      auto name = e.EntityName();
      out.push_back(name.ok() ? name.value : std::string());
    }
    return out;
  });
}

long LiveSession::count(const std::string &type) {
  long n = 0;
  for (const std::string &t : entities())
    if (t == type) ++n;
  return n;
}

std::string LiveSession::commandText() {
  return onGui([this] {
    const cad::CommandPanel &panel = drawingWindow().commandPanel();
    // History lines are joined by newlines, followed by the prompt and the text typed so far after
    // a blank, e.g. "…\n选择对象: W".
    return (panel.history().join("\n") + "\n" + panel.prompt() + " " + panel.lineEdit()->text())
        .toStdString();
  });
}

std::string LiveSession::prompt() {
  return onGui([this] { return drawingWindow().commandPanel().prompt().toStdString(); });
}

bool LiveSession::waiting() {
  return onGui([this] { return drawingWindow().input().waiting(); });
}

QImage LiveSession::viewPicture() {
  return onGui([this] { return drawingWindow().view().grab().toImage(); });
}

std::vector<ShownMessage> LiveSession::messages() {
  std::lock_guard<std::mutex> lock(shownMutex_);
  // A copy is returned under the lock, so the caller can read it while new messages are still
  // being recorded.
  return shown_;
}

}  // namespace varnoth::test
