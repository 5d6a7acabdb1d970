#pragma once

// Drives the drawing window as a person does: the window shown with a new
// drawing, and steps taken one by one whenever a prompt waits (typing on
// the command line, moving and clicking in the view, dragging).

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>

#include "cad/automation/host.h"
#include "cad/geometry/snap.h"
#include "cad/view/command_panel.h"
#include "cad/view/drawing_view.h"
#include "cad/view/drawing_window.h"
#include "cad/view/window_input.h"
#include "common/ui.h"

namespace varnoth::cad {

struct ActiveWindow {
  Application app;
  ScriptedUi ui;
  DrawingWindow w{app, &ui};
  Document *doc = nullptr;
  // Whether the window came up with its drawing.
  bool shown() {
    w.startWith();
    w.activateWindow();
    doc = app.ActiveDocument();
    return QTest::qWaitForWindowActive(&w) && doc != nullptr;
  }
};

// Does the person's steps one by one, each when a prompt waits: typing on
// the command line, or moving and clicking in the view.
class Steps {
 public:
  explicit Steps(DrawingWindow &w) : w_(w) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (!w_.input().waiting()) return;
      if (steps.empty()) {
        if (escWhenDone) w_.input().cancel();
        return;
      }
      auto step = std::move(steps.front());
      steps.pop_front();
      step();
    });
    timer_.start(5);
  }
  void Type(const QString &text) {
    steps.push_back([this, text] {
      // Keys for ASCII; a Chinese name as an input method puts it in.
      const bool ascii =
          std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
      if (ascii)
        QTest::keyClicks(w_.commandPanel().lineEdit(), text);
      else
        w_.commandPanel().lineEdit()->insert(text);
      QTest::keyClick(w_.commandPanel().lineEdit(), Qt::Key_Return);
    });
  }
  // Esc pressed in the view.
  void Esc() {
    steps.push_back([this] { QTest::keyClick(&w_.view(), Qt::Key_Escape); });
  }
  // Looks at the window while the prompt waits, answering nothing.
  void Check(std::function<void()> look) { steps.push_back(std::move(look)); }
  // Moves the cursor to (x, y), calls `seen` with the snap marked there,
  // and clicks.
  void Click(double x, double y, std::function<void(const std::optional<SnapPoint> &)> seen = {}) {
    steps.push_back([this, x, y, seen] {
      DrawingView &v = w_.view();
      const QPoint at = v.view().toScreen(x, y).toPoint();
      QTest::mouseMove(&v, at);
      if (seen) seen(v.snapMark());
      QTest::mouseClick(&v, Qt::LeftButton, {}, at);
    });
  }
  // Drags with the left button from one point of the window to another
  // (screen pixels), Shift held with `shift`.
  void Drag(QPoint from, QPoint to, bool shift = false) {
    steps.push_back([this, from, to, shift] {
      DrawingView &v = w_.view();
      const Qt::KeyboardModifiers m = shift ? Qt::ShiftModifier : Qt::NoModifier;
      QTest::mousePress(&v, Qt::LeftButton, m, from);
      QMouseEvent move(QEvent::MouseMove, to, v.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, m);
      QApplication::sendEvent(&v, &move);
      QTest::mouseRelease(&v, Qt::LeftButton, m, to);
    });
  }
  std::deque<std::function<void()>> steps;
  // A prompt still waiting when the steps are done ends as with Esc (a
  // command that took fewer answers than the steps gave would wait on).
  bool escWhenDone = false;

 private:
  DrawingWindow &w_;
  QTimer timer_;
};

}  // namespace varnoth::cad
