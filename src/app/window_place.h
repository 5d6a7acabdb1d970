#pragma once

// Where the program's windows open: each wholly on the screen's available
// area, frame included, and clear of the drawing window's command line; the
// main window at the top left and the drawing window in the space beside it.
// A window manager puts its frame around a window only after the window is
// shown, so each window is placed as it is shown (with the frame seen on
// other windows) and again once its own frame is known.

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

namespace varnoth {

// Where a window's frame goes on the available area `screen`: moved as
// little as possible to lie wholly on it, made smaller only where it is
// larger than the area; then, when it covers `avoid` (the command line),
// moved above it, below it, or to its left or right, whichever fits with the
// least move (left where none fits).
QRect FitFrame(const QRect &frame, const QRect &screen, const QRect &avoid = QRect());

// The drawing window's command line in screen coordinates (empty while no
// drawing window shows it).
QRect CommandLineArea();

// Installed on the application, places every window as it is shown.
class WindowPlacer : public QObject {
 public:
  explicit WindowPlacer(QObject *parent = nullptr);

  // The main window: placed at the top left of the screen when first shown;
  // the drawing window goes beside it. Neither avoids the command line.
  void setMainWindow(QWidget *main) { main_ = main; }

  // Places the window `w` now (a window that is maximised, minimised or
  // full screen is left as it is).
  void place(QWidget *w);
  // The frame of `w` as it will be: its own once the window manager has put
  // it around the window, else the one seen on other windows.
  QRect frameOf(const QWidget *w) const;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QMargins marginsOf(const QWidget *w) const;
  void learnMargins(const QWidget *w);

  QPointer<QWidget> main_;
  bool mainPlaced_ = false;
  bool drawingPlaced_ = false;
  QMargins seen_;  // the window manager's frame, once seen
};

}  // namespace varnoth
