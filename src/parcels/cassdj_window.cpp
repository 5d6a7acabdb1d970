#include "parcels/cassdj_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <string_view>

#include "cad/automation/session.h"
#include "cad/view/window_button.h"
#include "common/fields.h"
#include "common/guarded_connect.h"
#include "parcels/parcel_logic.h"
#include "parcels/parcel_widgets.h"
#include "parcels/parcels.h"

namespace varnoth::parcels {

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string S(const QString &s) { return s.toStdString(); }

// Stored texts break lines with CR LF; the boxes with LF.
QString ToBox(const std::string &s) { return Q(s).replace("\r\n", "\n"); }
std::string FromBox(const QString &s) {
  QString t = s;
  return S(t.replace("\n", "\r\n"));
}

}  // namespace

CASSDJ::CASSDJ(Session &session, QWidget *parent) : QWidget(parent, Qt::Window), session_(session) {
  setWindowTitle("CASS7.1地籍数据录入");
  setAttribute(Qt::WA_DeleteOnClose);
  auto *enter = new EnterAsTab(this, [this](QWidget *from) { enterExtra(from); });
  const auto &table = EntryFields();
  std::vector<QWidget *> captions;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const EntryField &f = table[i];
    QWidget *w = nullptr;
    switch (f.kind) {
      case FieldKind::List: {
        auto *c = new QComboBox;
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        for (auto item : f.list) c->addItem(Q(item));
        w = c;
        break;
      }
      case FieldKind::Memo: {
        auto *m = new QPlainTextEdit;
        m->setMinimumHeight(70);
        GuardedConnect(m, &QPlainTextEdit::textChanged, this, [this] { notesEdited(); });
        w = m;
        break;
      }
      case FieldKind::ReadOnly: {
        auto *e = new QLineEdit;
        e->setReadOnly(true);
        e->setStyleSheet("background: #d4d0c8;");
        w = e;
        break;
      }
      case FieldKind::Text: {
        auto *e = new QLineEdit;
        if (static_cast<int>(i) == UseAreaField())
          GuardedConnect(e, &QLineEdit::textChanged, this, [this] { notesEdited(); });
        w = e;
        break;
      }
    }
    w->setObjectName(QString("field%1").arg(i));
    enter->watch(w);
    fields.push_back(w);
    QLabel *cap = nullptr;
    if (f.pick) {
      const int field = static_cast<int>(i);
      cap = new PickLabel(Q(f.caption), [this, field] { Pick(field); });
      if (field == kFieldNumber || field == kFieldOwner) cap->setToolTip("可在图面选取");
    } else {
      cap = new QLabel(Q(f.caption));
    }
    captions.push_back(cap);
  }
  Command1 = new QPushButton("确定");
  Command2 = new QPushButton("取消");
  // Enter on a button presses it (the fields pass Enter on as Tab).
  Command1->setAutoDefault(true);
  Command2->setAutoDefault(true);
  Label_diff = new QLabel("差值");
  StatusBar1 = new QStatusBar;
  StatusBar1->setSizeGripEnabled(false);

  // 基本属性: number, owner, land use, with the guide above the number.
  auto *basic = new QGroupBox("基本属性");
  auto *bg = new QGridLayout(basic);
  auto *guide1 = new QLabel("--**-----");
  guide1->setStyleSheet("color: blue;");
  bg->addWidget(guide1, 0, 1);
  for (int k = 0; k < 3; ++k) {
    bg->addWidget(captions[k], 1, 2 * k);
    bg->addWidget(fields[k], 1, 2 * k + 1);
  }
  // The other fields in rows of three.
  auto *grid = new QGridLayout;
  int n = 0;
  auto place = [&](int f) {
    const int row = (n / 3) * 2 + 1, col = (n % 3) * 2;
    grid->addWidget(captions[f], row, col);
    grid->addWidget(fields[f], row, col + 1);
    if (f == 8) {  // the legal representative's identity card
      auto *guide2 = new QLabel("---------------***");
      guide2->setStyleSheet("color: blue;");
      grid->addWidget(guide2, row - 1, col + 1);
    }
    ++n;
  };
  for (int f = 3; f < static_cast<int>(table.size()); ++f)
    if (table[f].kind != FieldKind::Memo && f != UseAreaField()) place(f);
  // 附记: the note box, the boundary-line box, the use-right area, the label.
  auto *notes = new QGroupBox("附记");
  auto *nv = new QVBoxLayout(notes);
  nv->addWidget(fields[FieldOfNote(0)]);
  nv->addWidget(fields[FieldOfNote(1)]);
  auto *areaRow = new QHBoxLayout;
  areaRow->addWidget(captions[UseAreaField()]);
  areaRow->addWidget(fields[UseAreaField()]);
  nv->addLayout(areaRow);
  nv->addWidget(Label_diff);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  auto *right = new QVBoxLayout;
  right->addWidget(notes);
  right->addLayout(buttons);
  right->addStretch();
  auto *left = new QVBoxLayout;
  left->addWidget(basic);
  left->addLayout(grid);
  left->addStretch();
  auto *body = new QHBoxLayout;
  body->addLayout(left, 3);
  body->addLayout(right, 1);
  auto *outer = new QVBoxLayout(this);
  outer->addLayout(body);
  outer->addWidget(StatusBar1);

  // Tab order: the fields, "确定" after the note box, "取消" last.
  std::vector<QWidget *> order;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    order.push_back(fields[i]);
    if (static_cast<int>(i) == FieldOfNote(0)) order.push_back(Command1);
  }
  order.push_back(Command2);
  for (std::size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);

  GuardedConnect(Command1, &QPushButton::clicked, this, [this] {
    RunDisabled(this, {Command1, Command2}, session_, "CASSDJ.Command1_Click", 0);
  });
  GuardedConnect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  show_state();
}

QString CASSDJ::fieldText(int f) const {
  QWidget *w = fields[static_cast<std::size_t>(f)];
  if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
  if (auto *c = qobject_cast<QComboBox *>(w)) return c->currentText();
  if (auto *m = qobject_cast<QPlainTextEdit *>(w)) return m->toPlainText();
  return {};
}

void CASSDJ::setFieldText(int f, const QString &text) {
  QWidget *w = fields[static_cast<std::size_t>(f)];
  if (auto *e = qobject_cast<QLineEdit *>(w)) e->setText(text);
  if (auto *c = qobject_cast<QComboBox *>(w)) c->setEditText(text);
  if (auto *m = qobject_cast<QPlainTextEdit *>(w)) m->setPlainText(text);
}

void CASSDJ::show_state() {
  loading_ = true;
  for (std::size_t f = 0; f < fields.size(); ++f)
    setFieldText(static_cast<int>(f), ToBox(state.values[f]));
  Label_diff->setText(Q(state.difference));
  StatusBar1->showMessage(Q(state.status));
  loading_ = false;
}

void CASSDJ::take_state() {
  for (std::size_t f = 0; f < fields.size(); ++f)
    state.values[f] = FromBox(fieldText(static_cast<int>(f)));
}

void CASSDJ::notesEdited() {
  if (loading_) return;
  take_state();
  state.noteChanged();
  Label_diff->setText(Q(state.difference));
}

void CASSDJ::Load() {
  CassdjLoad(session_, state);
  show_state();
  auto *land = qobject_cast<QComboBox *>(fields[kFieldLandUse]);
  const QString shown = land->currentText();
  land->clear();
  for (const std::string &c : LandUseClassList()) land->addItem(Q(c));
  land->setEditText(shown);
  auto *number = qobject_cast<QLineEdit *>(fields[kFieldNumber]);
  number->setFocus();
  number->selectAll();
}

void CASSDJ::setBusy(bool busy) {
  Command1->setEnabled(!busy);
  Command2->setEnabled(!busy);
}

void CASSDJ::Command1_Click() {
  take_state();
  if (!CassdjConfirm(session_, state)) {
    if (TextLength(state.values[kFieldNumber]) != 9) fields[kFieldNumber]->setFocus();
    return;
  }
  show_state();
  close();
}

void CASSDJ::Command2_Click() {
  CassdjCancel(session_);
  close();
}

void CASSDJ::Pick(int field) {
  take_state();
  setBusy(true);
  QPointer<CASSDJ> guard(this);
  PressButton(this, session_, "CASSDJ.Label_Click", field);
  if (!guard) return;
  setBusy(false);
  show_state();
  raise();
  activateWindow();
}

void CASSDJ::enterExtra(QWidget *from) {
  const int f = static_cast<int>(std::find(fields.begin(), fields.end(), from) - fields.begin());
  auto edit = [this](int k) {
    return qobject_cast<QLineEdit *>(fields[static_cast<std::size_t>(k)]);
  };
  auto comboEdit = [this](int k) {
    auto *c = qobject_cast<QComboBox *>(fields[static_cast<std::size_t>(k)]);
    return c ? c->lineEdit() : nullptr;
  };
  if (f == kFieldNumber) {
    if (auto *e = edit(kFieldOwner)) e->selectAll();
  } else if (f == FieldOfItem(kItemPreNumber)) {
    // Five presses of Right from the start of the field: the caret five
    // characters in (or at the end of a shorter text), the whole text the
    // Tab-like move selected no longer selected.
    if (auto *e = edit(FieldOfItem(kItemCertificate)))
      e->setCursorPosition(std::min(5, static_cast<int>(e->text().size())));
  } else if (f == RegisterDateField()) {
    take_state();
    bool asked = false;
    if (CassdjCopyDate(session_, state, &asked)) {
      QLineEdit *review = edit(ReviewDateField());
      review->setText(Q(state.values[ReviewDateField()]));
      review->setFocus();
      review->setSelection(5, static_cast<int>(review->text().size()) - 5);
      if (asked) {
        QWidget *next = review->nextInFocusChain();
        if (next) next->setFocus(Qt::TabFocusReason);
      }
    }
  } else if (f == FieldOfItem(56) || f == FieldOfItem(52)) {
    if (auto *e = edit(FieldOfItem(kItemUse))) e->selectAll();
    (void)comboEdit;
  }
}

}  // namespace varnoth::parcels
