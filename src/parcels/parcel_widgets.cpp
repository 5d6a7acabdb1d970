#include "parcels/parcel_widgets.h"
#include "common/guarded_connect.h"

#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>

namespace varnoth::parcels {

namespace {

// The pick cursor of the clickable captions: a small box with a cross.
QCursor PickCursor() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(16, 2, 16, 30);
  p.drawLine(2, 16, 30, 16);
  p.setPen(QPen(Qt::white, 1));
  p.drawRect(12, 12, 8, 8);
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(11, 11, 10, 10);
  return QCursor(pm, 16, 16);
}

}  // namespace

void EnterAsTab::watch(QWidget *w) {
  w->installEventFilter(this);
  if (auto *combo = qobject_cast<QComboBox *>(w))
    if (combo->lineEdit()) combo->lineEdit()->installEventFilter(this);
  if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) memo->setTabChangesFocus(true);
}

bool EnterAsTab::eventFilter(QObject *o, QEvent *e) {
  if (e->type() != QEvent::KeyPress) return false;
  auto *key = static_cast<QKeyEvent *>(e);
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  auto *w = qobject_cast<QWidget *>(o);
  if (!w) return false;
  QWidget *field = w;
  if (auto *combo = qobject_cast<QComboBox *>(w->parentWidget())) field = combo;
  if (auto *memo = qobject_cast<QPlainTextEdit *>(field)) memo->insertPlainText("\n");
  // The next control that takes the focus by Tab, past the field's own parts
  // (an editable list's text box).
  QWidget *next = field->nextInFocusChain();
  for (int guard = 0; next && next != field && guard < 500; ++guard) {
    const bool own = field->isAncestorOf(next);
    const bool tabs = (next->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
    if (!own && tabs && next->isEnabled() && next->isVisibleTo(field->window())) break;
    next = next->nextInFocusChain();
  }
  if (next) next->setFocus(Qt::TabFocusReason);
  if (extra_) extra_(field);
  return true;
}

PickLabel::PickLabel(const QString &text, std::function<void()> action, QWidget *parent)
    : QLabel(text, parent), action_(std::move(action)) {
  setCursor(PickCursor());
}

void PickLabel::mousePressEvent(QMouseEvent *e) {
  QLabel::mousePressEvent(e);
  if (action_ && isEnabled()) RunAction(this, this, action_);
}

}  // namespace varnoth::parcels
