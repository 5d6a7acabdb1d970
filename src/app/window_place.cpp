#include "app/window_place.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "app/host_window.h"
#include "cad/view/command_panel.h"
#include "cad/view/drawing_window.h"
#include "common/guarded_connect.h"

namespace varnoth {

namespace {

// `frame` moved as little as possible to lie on `screen` (it fits).
QRect OntoScreen(QRect frame, const QRect &screen) {
  frame.moveLeft(std::clamp(frame.left(), screen.left(), screen.right() - frame.width() + 1));
  frame.moveTop(std::clamp(frame.top(), screen.top(), screen.bottom() - frame.height() + 1));
  return frame;
}

// When a window is placed again after it is shown: the window manager's
// frame arrives a moment after the window is mapped.
constexpr int kAgainAfterMs[] = {40, 150, 400, 1000};

bool Placeable(const QWidget *w) {
  if (!w->isWindow()) return false;
  switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
      return true;
    default:
      return false;
  }
}

}  // namespace

QRect FitFrame(const QRect &frame, const QRect &screen, const QRect &avoid) {
  QRect f(frame.topLeft(), QSize(std::min(frame.width(), screen.width()),
                                 std::min(frame.height(), screen.height())));
  f = OntoScreen(f, screen);
  if (avoid.isEmpty() || !f.intersects(avoid)) return f;
  // Out of the command line's way, by the shortest move that keeps the
  // window on the screen.
  const QPoint ways[] = {
      {f.left(), avoid.top() - f.height()},
      {f.left(), avoid.bottom() + 1},
      {avoid.left() - f.width(), f.top()},
      {avoid.right() + 1, f.top()},
  };
  QRect best = f;
  long bestMove = std::numeric_limits<long>::max();
  for (const QPoint &to : ways) {
    const QRect moved(to, f.size());
    if (!screen.contains(moved)) continue;
    const long move = std::labs(long(to.x()) - f.left()) + std::labs(long(to.y()) - f.top());
    if (move < bestMove) {
      bestMove = move;
      best = moved;
    }
  }
  return best;
}

QRect CommandLineArea() {
  for (QWidget *w : QApplication::topLevelWidgets()) {
    auto *drawing = qobject_cast<cad::DrawingWindow *>(w);
    if (!drawing || !drawing->isVisible() || drawing->isMinimized()) continue;
    const QWidget &panel = drawing->commandPanel();
    return QRect(panel.mapToGlobal(QPoint(0, 0)), panel.size());
  }
  return {};
}

WindowPlacer::WindowPlacer(QObject *parent) : QObject(parent) {}

QMargins WindowPlacer::marginsOf(const QWidget *w) const {
  if (w->windowFlags() & Qt::FramelessWindowHint) return {};
  const QRect f = w->frameGeometry();
  const QRect g = w->geometry();
  if (f == g) return seen_;  // not framed yet
  return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                  f.bottom() - g.bottom());
}

void WindowPlacer::learnMargins(const QWidget *w) {
  if (w->frameGeometry() != w->geometry()) seen_ = marginsOf(w);
}

QRect WindowPlacer::frameOf(const QWidget *w) const {
  return w->geometry().marginsAdded(marginsOf(w));
}

void WindowPlacer::place(QWidget *w) {
  if (!w || !w->isVisible() || w->isMaximized() || w->isMinimized() || w->isFullScreen()) return;
  learnMargins(w);
  QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QMargins m = marginsOf(w);
  QRect frame = frameOf(w);
  QRect avoid;
  if (w == main_) {
    // The main window at the top left, leaving the rest of the screen to
    // the drawing window.
    if (!mainPlaced_) frame.moveTopLeft(area.topLeft());
  } else if (qobject_cast<cad::DrawingWindow *>(w)) {
    if (!drawingPlaced_ && main_ && main_->isVisible()) {
      const QRect beside = frameOf(main_);
      const HostPlace at = PlaceBeside(beside.x(), beside.y(), beside.width(), beside.height(),
                                       area.x(), area.y(), area.width(), area.height());
      frame = QRect(at.left, at.top, at.width, at.height);
    }
  } else {
    avoid = CommandLineArea();
  }
  frame = FitFrame(frame, area, avoid);
  QSize client(frame.width() - m.left() - m.right(), frame.height() - m.top() - m.bottom());
  client = client.expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
  if (client != w->size()) w->resize(client);
  if (w->pos() != frame.topLeft()) w->move(frame.topLeft());
}

bool WindowPlacer::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto *w = static_cast<QWidget *>(watched);
    if (Placeable(w)) {
      place(w);
      // Again once the window manager has framed it; the main window and
      // the drawing window take their first places until then.
      QPointer<QWidget> self(w);
      const int last = std::size(kAgainAfterMs) - 1;
      for (int i = 0; i <= last; ++i)
        GuardedSingleShot(kAgainAfterMs[i], this, [this, self, i, last] {
          if (!self) return;
          place(self);
          if (i < last) return;
          if (self == main_) mainPlaced_ = true;
          if (qobject_cast<cad::DrawingWindow *>(self.data())) drawingPlaced_ = true;
        });
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace varnoth
