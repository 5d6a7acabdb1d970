#include "cad/view/window_button.h"

#include <QPointer>

#include "cad/automation/session.h"

namespace varnoth {

namespace {
constexpr char kPressing[] = "varnothPressing";
}  // namespace

void PressButton(QWidget *window, Session &session, const std::string &procedure, int index) {
  QPointer<QWidget> pressing = window;
  const bool outer = !IsPressing(window);
  window->setProperty(kPressing, true);
  // What the procedure throws is told by the registry; the mark goes all
  // the same.
  struct Release {
    QPointer<QWidget> &w;
    bool outer;
    ~Release() {
      if (w && outer) w->setProperty(kPressing, false);
    }
  } release{pressing, outer};
  session.press(procedure, index);
}

bool IsPressing(const QWidget *window) { return window->property(kPressing).toBool(); }

}  // namespace varnoth
