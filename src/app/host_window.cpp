#include "app/host_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <vector>

#include "app/qt_ui.h"
#include "cad/automation/host.h"
#include "cad/commands/command_line.h"
#include "cad/view/drawing_window.h"
#include "cad/view/window_input.h"
#include "common/guarded_connect.h"
#include "common/settings.h"

namespace varnoth {

namespace {

// The narrowest drawing window worth placing beside the main window.
constexpr int kMinHostWidth = 480;

int StateOf(const QWidget &w) {
  if (w.isMinimized()) return 2;
  if (w.isMaximized()) return 3;
  return 1;
}

}  // namespace

bool CanShowWindows() { return QGuiApplication::primaryScreen() != nullptr; }

HostPlace PlaceBeside(int mainLeft, int mainTop, int mainWidth, int mainHeight, int screenLeft,
                      int screenTop, int screenWidth, int screenHeight) {
  (void)mainTop;
  (void)mainHeight;
  const int right = screenLeft + screenWidth - (mainLeft + mainWidth);
  const int left = mainLeft - screenLeft;
  if (right >= kMinHostWidth) return {mainLeft + mainWidth, screenTop, right, screenHeight};
  if (left >= kMinHostWidth) return {screenLeft, screenTop, left, screenHeight};
  return {screenLeft, screenTop, screenWidth, screenHeight};
}

EmbeddedHost::EmbeddedHost(Session &session, std::function<void()> escHook)
    : session_(session), app_(std::make_unique<cad::Application>()) {
  // Plots go to the session's work folder (when it cannot be made, the
  // plot device looks for its folder itself as it plots).
  try {
    app_->plotFolder = session_.paths.workDir() / "plot";
    app_->supportFolders = {session_.paths.workDir()};
  } catch (const std::exception &) {
  }
  app_->pathMapping = session_.paths;
  // Aliases typed at the command line come from the CASS installation's
  // acad.pgp, the file that the alias command writes.
  app_->Interpreter().aliasFile = [this] { return AcadPgpPath(session_); };
  window_ = std::make_unique<cad::DrawingWindow>(*app_, &session_.ui);
  window_->setEscHook(std::move(escHook));
  window_->onDrawingFile = [this](const std::string &path) { rememberDrawing(path); };
  window_->onHelp = [this] {
    if (session_.launcher) session_.launcher->openHelp();
  };
  // The File menu's dialogs start in the work folder.
  try {
    window_->drawingFolder = session_.paths.workDir().string();
  } catch (const std::exception &) {
  }
  // A prompt waits in the window: the window is shown and in front first.
  auto previous = window_->input().beforeAsk;
  window_->input().beforeAsk = [this, previous] {
    if (!closed_ && window_) {
      applyHostState();
      if (!window_->isVisible() || window_->isMinimized()) {
        app_->Visible = true;
        if (app_->WindowState == 2) app_->WindowState = 1;
        applyHostState();
      }
      window_->raise();
      window_->activateWindow();
    }
    if (previous) previous();
  };
  window_->installEventFilter(this);
  takeWindowState();

  timer_ = new QTimer(this);
  timer_->setInterval(200);
  GuardedConnect(timer_, &QTimer::timeout, this, [this] { applyHostState(); });
  timer_->start();
  session_.hostWindow = this;
}

EmbeddedHost::~EmbeddedHost() {
  if (!closed_) {
    closed_ = true;
    if (window_) window_->input().cancel();
  }
  if (window_) window_->removeEventFilter(this);
  window_.reset();
  if (session_.acadApp == app_.get()) session_.acadApp = nullptr;
  if (session_.hostWindow == this) session_.hostWindow = nullptr;
}

std::string EmbeddedHost::lastDrawing() const {
  try {
    return session_.settings.GetCsSet(kLastDrawingKey);
  } catch (const std::exception &) {
    return {};  // an unreadable store: start with a new drawing
  }
}

void EmbeddedHost::rememberDrawing(const std::string &path) {
  try {
    if (session_.settings.GetCsSet(kLastDrawingKey) != path)
      session_.settings.SaveCsSet(kLastDrawingKey, path);
  } catch (const std::exception &) {
    // Remembering the drawing is a convenience: the drawing itself is saved.
  }
}

void EmbeddedHost::start(QWidget *beside) {
  if (closed_) return;
  if (!app_->IsRunning()) app_->Start();
  session_.acadApp = app_.get();

  QScreen *screen =
      beside && beside->screen() ? beside->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect avail = screen->availableGeometry();
    HostPlace at{avail.x(), avail.y(), avail.width(), avail.height()};
    if (beside && beside->isVisible()) {
      const QRect main = beside->frameGeometry();
      at = PlaceBeside(main.x(), main.y(), main.width(), main.height(), avail.x(), avail.y(),
                       avail.width(), avail.height());
    }
    // The frame is not known before the window is shown: take the main
    // window's as the likely one.
    QSize frame(0, 0);
    if (beside) frame = beside->frameGeometry().size() - beside->size();
    window_->move(at.left, at.top);
    window_->resize(std::max(200, at.width - frame.width()),
                    std::max(150, at.height - frame.height()));
  }
  window_->startWith(lastDrawing());
  takeWindowState();
  // The person meets the main window first.
  if (beside && beside->isVisible()) {
    beside->raise();
    beside->activateWindow();
  }
}

cad::Application *EmbeddedHost::startHost() {
  if (closed_ || !window_) return nullptr;
  if (!app_->IsRunning()) {
    app_->Start();
    window_->startWith(lastDrawing());
  }
  session_.acadApp = app_.get();
  bringHostToFront(false);
  return app_.get();
}

void EmbeddedHost::bringHostToFront(bool maximised) {
  if (closed_ || !window_ || !app_->IsRunning()) return;
  app_->Visible = true;
  if (maximised)
    app_->WindowState = 3;
  else if (app_->WindowState == 2)
    app_->WindowState = 1;
  applyHostState();
  ForceForeground(window_.get());
  if (maximised && !window_->isMaximized()) window_->showMaximized();
  takeWindowState();
}

bool EmbeddedHost::closeDrawings() {
  if (!window_ || !app_->IsRunning()) return true;
  if (window_->input().waiting()) window_->input().cancel();
  // The drawing on screen is asked about first, then the others in turn.
  std::vector<cad::Document *> changed;
  cad::Document *active = app_->ActiveDocument();
  if (active && !active->Saved()) changed.push_back(active);
  for (const auto &doc : app_->documents())
    if (!doc->Saved() && doc.get() != active) changed.push_back(doc.get());
  // Each question stands over the drawing it is about.
  QtUi::Over over(session_.ui, window_.get());
  for (cad::Document *doc : changed) {
    app_->SetActiveDocument(doc);
    window_->refreshDrawing();
    if (!window_->isVisible()) bringHostToFront(false);
    const MsgResult answer =
        session_.ui.messageBox("是否将改动保存到 " + doc->Name() + "？", "绘图窗口",
                               MsgIcon::Question, MsgButtons::YesNoCancel);
    // Cancel, or a save that failed, keeps every drawing open as it stands.
    if (answer == MsgResult::Cancel) return false;
    if (answer == MsgResult::Yes && !window_->save()) return false;
  }
  // Every drawing goes, those answered No with their changes thrown away.
  while (!app_->documents().empty()) window_->discardDrawing(*app_->documents().back());
  return true;
}

bool EmbeddedHost::closeHost() {
  if (closed_) return true;
  // The drawings go with the window: each changed one is offered for saving.
  if (!closeDrawings()) return false;
  closed_ = true;
  timer_->stop();
  if (session_.acadApp == app_.get()) session_.acadApp = nullptr;
  if (window_) {
    window_->input().cancel();
    window_->hide();
  }
  app_->Visible = false;
  return true;
}

void EmbeddedHost::applyHostState() {
  if (closed_ || !window_ || applying_) return;
  applying_ = true;
  cad::Application &app = *app_;
  if (!app.IsRunning()) {
    // The host quit: its window goes, until the host is started again.
    if (window_->isVisible()) window_->hide();
    app.Visible = false;
  } else {
    const bool visibleChanged = app.Visible != shownVisible_;
    const bool stateChanged = app.WindowState != shownState_;
    if (!app.Visible) {
      if (visibleChanged) window_->hide();
    } else if (visibleChanged || stateChanged) {
      switch (app.WindowState) {
        case 3:
          window_->showMaximized();
          break;
        case 2:
          window_->showMinimized();
          break;
        default:
          window_->showNormal();
          break;
      }
      if (app.WindowState != 2) {
        window_->raise();
        window_->activateWindow();
      }
    }
  }
  applying_ = false;
  takeWindowState();
}

void EmbeddedHost::takeWindowState() {
  if (!window_) return;
  if (app_->IsRunning()) {
    app_->Visible = window_->isVisible();
    app_->WindowState = StateOf(*window_);
  }
  shownVisible_ = app_->Visible;
  shownState_ = app_->WindowState;
}

bool EmbeddedHost::eventFilter(QObject *watched, QEvent *event) {
  if (watched == window_.get() && closed_ && event->type() == QEvent::Close) {
    // Once closed for good, the window no longer keeps itself open (the
    // application closes every window as it quits).
    event->accept();
    return true;
  }
  if (watched == window_.get() && !closed_ && event->type() == QEvent::Close) {
    // The window's close box closes every drawing in it, each changed one
    // offered for saving first, as when the program quits; Cancel keeps the
    // window and its drawings open. The host stays, for the next drawing
    // command.
    if (!closeDrawings()) {
      event->ignore();
      return true;
    }
  }
  if (watched == window_.get() && !applying_ && !closed_) {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::WindowStateChange:
        // What the person did to the window is what the host reports.
        takeWindowState();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace varnoth
