#pragma once

// The drawing host as the program runs it: the embedded host application and
// its drawing window, opened at start-up beside the main window with the
// drawing opened last (or a new one), kept in step with what commands ask of
// the host (Visible, WindowState), and closed when the program ends.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cad/automation/session.h"

class QTimer;
class QWidget;

namespace varnoth {

namespace cad {
class Application;
class DrawingWindow;
}  // namespace cad

// The settings key of the drawing opened or saved last.
inline constexpr std::string_view kLastDrawingKey = "最近图形=";

// Whether this program can show windows (a screen exists). Where it cannot,
// no host runs and drawing commands say the host is not running.
bool CanShowWindows();

// Where the drawing window goes beside the main window `beside` (frame
// rectangles, in one screen's coordinates): to its right when there is room
// for a usable window, else to its left, else over the whole screen area.
struct HostPlace {
  int left, top, width, height;
  bool operator==(const HostPlace &) const = default;
};
HostPlace PlaceBeside(int mainLeft, int mainTop, int mainWidth, int mainHeight, int screenLeft,
                      int screenTop, int screenWidth, int screenHeight);

class EmbeddedHost : public QObject, public HostWindow {
  Q_OBJECT

 public:
  // Creates the host and its window (not shown yet) and becomes the
  // session's host window. Esc at a prompt of the window calls `escHook`
  // (the program's KeyIsDown latch).
  explicit EmbeddedHost(Session &session, std::function<void()> escHook = {});
  ~EmbeddedHost() override;

  // Opens the window beside `beside` (may be null) with the drawing opened
  // last, or a new drawing when there is none or it cannot be read; the
  // host becomes the session's acadApp.
  void start(QWidget *beside);

  cad::Application &application() { return *app_; }
  // The window; null once closed.
  cad::DrawingWindow *window() const { return window_.get(); }
  bool closed() const { return closed_; }

  // The drawing remembered in the settings ("" when none).
  std::string lastDrawing() const;

  // HostWindow
  cad::Application *startHost() override;
  void bringHostToFront(bool maximised) override;
  bool closeHost() override;

  // Shows on the window what commands have set on the host (Visible,
  // WindowState, a host that quit). Runs on a timer and before each prompt.
  void applyHostState();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void rememberDrawing(const std::string &path);
  // Closes every drawing, asking first for each changed one whether to save
  // it, the drawing on screen first, each question over the drawing window:
  // Yes saves it, No lets it close with its changes thrown away. False, and
  // every drawing still open, when the person cancels or a save fails.
  bool closeDrawings();
  void takeWindowState();

  Session &session_;
  std::unique_ptr<cad::Application> app_;
  std::unique_ptr<cad::DrawingWindow> window_;
  QTimer *timer_ = nullptr;
  bool closed_ = false;
  bool applying_ = false;
  // The host's Visible and WindowState as the window shows them.
  bool shownVisible_ = false;
  int shownState_ = 1;
};

}  // namespace varnoth
