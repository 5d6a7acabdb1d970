#pragma once

// What the parcel windows share: Enter moving on as Tab does, captions that
// pick when clicked, and running a procedure with a window's buttons disabled.

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "cad/automation/session.h"
#include "cad/view/window_button.h"

namespace varnoth::parcels {

// Enter in a text box or list moves the focus on as Tab does (the key still
// reaches a box of several lines). `extra`, when set, runs after the move
// with the widget that had the focus.
class EnterAsTab : public QObject {
 public:
  explicit EnterAsTab(QObject *parent, std::function<void(QWidget *)> extra = {})
      : QObject(parent), extra_(std::move(extra)) {}
  void watch(QWidget *w);
  bool eventFilter(QObject *o, QEvent *e) override;

 private:
  std::function<void(QWidget *)> extra_;
};

// A caption that runs its action when clicked.
class PickLabel : public QLabel {
 public:
  PickLabel(const QString &text, std::function<void()> action, QWidget *parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent *e) override;

 private:
  std::function<void()> action_;
};

// Runs a procedure with the window's buttons disabled.
template <class W>
void RunDisabled(W *window, const std::vector<QPushButton *> &buttons, Session &s,
                 const std::string &name, int index) {
  QPointer<W> guard(window);
  for (QPushButton *b : buttons) b->setEnabled(false);
  PressButton(window, s, name, index);
  if (!guard) return;
  for (QPushButton *b : buttons) b->setEnabled(true);
}

}  // namespace varnoth::parcels
