/*
 * Wires the geodetic windows to the command registry and gives them shared show and close
 * behaviour. Registration passes the registry to each window's own register function in turn, and
 * an event filter swallows Esc key presses. The run and re-show helpers decide who deletes a
 * window once a pick has made it modeless.
 */
#include "geodesy/window_support.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>

#include "geodesy/frmcoortrans_window.h"
#include "geodesy/hdcal_window.h"
#include "geodesy/tool_window.h"
#include "geodesy/zbfy_window.h"

namespace varnoth::geodesy {

namespace {

class EscKeeper : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
      return true;
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void RegisterWindowProcedures(CommandRegistry &registry) {
  RegisterStakeOutProcedures(registry);
  RegisterHdcalProcedures(registry);
  RegisterToolProcedures(registry);
  RegisterCoorTransProcedures(registry);
}

// The filter is parented to the window, so Qt deletes it with the window.
void KeepTypedOnEsc(QDialog *window) { window->installEventFilter(new EscKeeper(window)); }

void RunGeodesyWindow(QDialog *window) {
  window->exec();
  // Still visible after exec() returns means a pick hid the window and showed it again, so it now
  // outlives this call and deletes itself on close.
  if (window->isVisible()) {
    window->setAttribute(Qt::WA_DeleteOnClose);
  } else {
    delete window;
  }
}

void ShowAgainModeless(QDialog *window) {
  if (window->isHidden()) {
    window->setWindowModality(Qt::NonModal);
    window->show();
  }
  window->raise();
  window->activateWindow();
}

}  // namespace varnoth::geodesy
