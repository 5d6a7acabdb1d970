#include "parcels/cassdj_window.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>

#include "cad/automation/session.h"
#include "common/fields.h"
#include "parcels/parcel_logic.h"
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

// Runs a procedure with the window's buttons disabled.
template <class W>
void RunDisabled(W *window, const std::vector<QPushButton *> &buttons, Session &s,
                 const std::string &name, int index) {
  QPointer<W> guard(window);
  for (QPushButton *b : buttons) b->setEnabled(false);
  s.run(name, index);
  if (!guard) return;
  for (QPushButton *b : buttons) b->setEnabled(true);
}

}  // namespace

// ---------------------------------------------------------------------------
// EnterAsTab, PickLabel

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
  if (action_ && isEnabled()) action_();
}

// ---------------------------------------------------------------------------
// CASSDJ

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
        connect(m, &QPlainTextEdit::textChanged, this, [this] { notesEdited(); });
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
          connect(e, &QLineEdit::textChanged, this, [this] { notesEdited(); });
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

  connect(Command1, &QPushButton::clicked, this, [this] {
    RunDisabled(this, {Command1, Command2}, session_, "CASSDJ.Command1_Click", 0);
  });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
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
  session_.run("CASSDJ.Label_Click", field);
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

// ---------------------------------------------------------------------------
// CASSCHECK

namespace {

struct ButtonText {
  const char *name, *caption, *tip;
};
const ButtonText kCheckButtons[] = {
    {"Command18", "1 线闭合性检查", "检查界址线是否封闭或被裁剪"},
    {"Command19", "2 属性完整性检查", ""},
    {"Command16", "3 检查街道街坊正确性", "用来检查是否有不是本街道街坊的宗地存在"},
    {"Command4", "4 宗地编号为空检查", ""},
    {"Command5", "5 利用类别为空检查", ""},
    {"Command6", "6 权利人为空检查", ""},
    {"Command7", "7 界址等级为空检查", ""},
    {"Command8", "8 预编号为空检查", ""},
    {"Command2", "9 土地证为空检查", ""},
    {"Command9", "10 批准用途为空检查", ""},
    {"Command1", "11 四至为空检查", ""},
    {"Command15", "12登记、审批日期检查", ""},
    {"Command17", "13 输出区号作检查", ""},
};
const ButtonText kOperationButtons[] = {
    {"Command10", "规范土地利用类别属性", "将地类编码变为3位数，修改后需重构宗地。"},
    {"Command13", "宗地编号规范注记", "去除宗地编前面的\"0\"注记"},
    {"Command20", "规范宗地注记", ""},
    {"Command22", "输出宗地附记", ""},
    {"Command23", "输出宗地基本信息", ""},
    {"Command12", "重编宗地号",
     "功能：红线重新编宗地号。首先将全图的界址线变为红色，选择需重编的界址线后，循环选择宗地文字注"
     "记,ESC可退出。"},
    {"Command24", "区分精度等级", ""},
    {"Command11", "输出土地利用类别", "用来检查利用类别是否规范填写"},
};

}  // namespace

CASSCHECK::CASSCHECK(Session &session, std::shared_ptr<CheckWindowState> state, QWidget *parent)
    : QWidget(parent, Qt::Window), session_(session), state_(std::move(state)) {
  setWindowTitle("CASS制图-宗地检查");
  setAttribute(Qt::WA_DeleteOnClose);
  auto make = [this](const ButtonText &b) {
    auto *btn = new QPushButton(b.caption);
    if (*b.tip) btn->setToolTip(b.tip);
    buttons[b.name] = btn;
    const std::string name = b.name;
    connect(btn, &QPushButton::clicked, this, [this, name] { press(name); });
    return btn;
  };
  auto *checks = new QGroupBox("质量检查");
  auto *cg = new QGridLayout(checks);
  int i = 0;
  for (const ButtonText &b : kCheckButtons) {
    QPushButton *btn = make(b);
    btn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);  // all of one size
    cg->addWidget(btn, i / 3, i % 3);
    ++i;
  }
  for (int c = 0; c < 3; ++c) cg->setColumnStretch(c, 1);
  auto *output = new QGroupBox("输出");
  auto *og = new QGridLayout(output);
  for (int k = 0; k < 24; ++k) {
    auto *r = new QRadioButton(Q(AttributeOptions()[static_cast<std::size_t>(k)].caption));
    if (k == 21 || k == 22)
      r->setToolTip("为空加*号；年月日数据不完整；与证号超10年；月份>12；日>31 时输出");
    if (k == 23)
      r->setToolTip("为空不输出；年月日数据不完整；与证号差70年以上；月份>12；日>31 时输出");
    og->addWidget(r, k / 4, k % 4);
    connect(r, &QRadioButton::toggled, this, [this, k](bool on) {
      if (on) state_->Option1 = k;
    });
    Option1.push_back(r);
  }
  Option1[static_cast<std::size_t>(std::clamp(state_->Option1, 0, 23))]->setChecked(true);
  og->addWidget(make({"Command25", "输出指定", ""}), 6, 0, 1, 2);
  og->addWidget(make({"Command3", "输出全部到D:\\", ""}), 6, 2, 1, 2);
  auto *ops = new QGroupBox("操作");
  auto *pg = new QGridLayout(ops);
  i = 0;
  for (const ButtonText &b : kOperationButtons) {
    pg->addWidget(make(b), i / 3, i % 3);
    ++i;
  }
  Text1 = new QLineEdit(Q(state_->Text1));
  connect(Text1, &QLineEdit::textChanged, this, [this](const QString &t) { state_->Text1 = S(t); });
  pg->addWidget(Text1, 3, 0, 1, 2);
  pg->addWidget(make({"Command14", "属性查找", "查找宗地属性中的某一值,ESC可退出"}), 3, 2);
  auto *top = new QHBoxLayout;
  top->addWidget(checks);
  top->addWidget(output);
  auto *outer = new QVBoxLayout(this);
  outer->addLayout(top);
  outer->addWidget(ops);
}

void CASSCHECK::press(const std::string &button) {
  std::vector<QPushButton *> all;
  for (auto &[name, b] : buttons) all.push_back(b);
  RunDisabled(this, all, session_, "CASSCHECK." + button + "_Click",
              button == "Command25" ? state_->Option1 : 0);
}

// ---------------------------------------------------------------------------
// Ment_sz

Ment_sz::Ment_sz(Session &session, std::shared_ptr<BoundaryWalkState> state, QWidget *parent)
    : QWidget(parent, Qt::Window), session_(session), state_(std::move(state)) {
  setWindowTitle(Q(state_->title));
  setAttribute(Qt::WA_DeleteOnClose);
  Command1 = new QPushButton("选择");
  Command2 = new QPushButton("确认/下一个");
  auto *enter = new EnterAsTab(this);
  const char *sides[4] = {"东至", "南至", "西至", "北至"};
  for (int k = 0; k < 4; ++k) {
    Text[k] = new QLineEdit;
    enter->watch(Text[k]);
    connect(Text[k], &QLineEdit::textEdited, this,
            [this, k](const QString &t) { state_->boxes[static_cast<std::size_t>(k)] = S(t); });
    Label[k] = new PickLabel(
        sides[k], [this, k] { press("Ment_sz.Label" + std::to_string(k + 1) + "_Click"); });
  }
  auto *grid = new QGridLayout(this);
  grid->addWidget(Command1, 0, 0, 1, 2);
  grid->addWidget(Command2, 0, 2, 1, 2);
  for (int k = 0; k < 4; ++k) {
    grid->addWidget(Label[k], 1 + k / 2, (k % 2) * 2);
    grid->addWidget(Text[k], 1 + k / 2, (k % 2) * 2 + 1);
  }
  setTabOrder(Command1, Text[0]);
  for (int k = 0; k < 3; ++k) setTabOrder(Text[k], Text[k + 1]);
  setTabOrder(Text[3], Command2);
  // Enter on a button presses it: east, south, west, north, then confirm.
  Command1->setAutoDefault(true);
  Command2->setAutoDefault(true);
  connect(Command1, &QPushButton::clicked, this, [this] { press("Ment_sz.Command1_Click"); });
  connect(Command2, &QPushButton::clicked, this, [this] { press("Ment_sz.Command2_Click"); });
  state_->changed = [this] { refresh(); };
  state_->focusEast = [this] { Text[0]->setFocus(); };
  refresh();
  resize(520, 110);
}

void Ment_sz::refresh() {
  setWindowTitle(Q(state_->title));
  for (int k = 0; k < 4; ++k) Text[k]->setText(Q(state_->boxes[static_cast<std::size_t>(k)]));
  if (state_->topmost && !(windowFlags() & Qt::WindowStaysOnTopHint)) {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
  }
}

void Ment_sz::press(const std::string &procedure) {
  for (int k = 0; k < 4; ++k) state_->boxes[static_cast<std::size_t>(k)] = S(Text[k]->text());
  RunDisabled(this, {Command1, Command2}, session_, procedure, 0);
  if (isVisible()) {
    raise();
    activateWindow();
  }
}

// ---------------------------------------------------------------------------
// Registration

namespace {

struct ParcelWindows {
  QPointer<CASSDJ> dj;
  QPointer<CASSCHECK> check;
  QPointer<Ment_sz> sz;
  std::shared_ptr<CheckWindowState> checkState = std::make_shared<CheckWindowState>();
  std::shared_ptr<BoundaryWalkState> walk = std::make_shared<BoundaryWalkState>();
};

QWidget *MainWindow(Session &s) { return dynamic_cast<QWidget *>(s.shell); }

void Front(QWidget *w) {
  w->show();
  w->raise();
  w->activateWindow();
}

}  // namespace

void RegisterParcelsCommands(CommandRegistry &registry) {
  auto win = std::make_shared<ParcelWindows>();
  RegisterCommand(registry, "CASSZDBAK_Click", [](Session &s, int) { CASSZDBAK_Click(s); });
  RegisterCommand(registry, "CASSZDYBH_Click", [](Session &s, int) { CASSZDYBH_Click(s); });

  // The entry window: loads (picks the parcel) before it is first drawn.
  auto showEntry = [win](Session &s, int) {
    if (win->dj) return Front(win->dj);
    win->dj = new CASSDJ(s, MainWindow(s));
    win->dj->Load();
    if (win->dj) Front(win->dj);
  };
  for (const char *name : {"CASSDJ", "CASSDJSJLR_Click", "CASSDJSJRcorde_Click"})
    RegisterCommand(registry, name, showEntry);
  RegisterCommand(registry, "CASSDJ.Command1_Click", [win](Session &, int) {
    if (win->dj) win->dj->Command1_Click();
  });
  RegisterCommand(registry, "CASSDJ.Command2_Click", [win](Session &, int) {
    if (win->dj) win->dj->Command2_Click();
  });
  RegisterCommand(registry, "CASSDJ.Label_Click", [win](Session &s, int field) {
    if (win->dj) CassdjPick(s, win->dj->state, field);
  });

  // The parcel-check window and its buttons.
  RegisterCommand(registry, "CASSCHECK", [win](Session &s, int) {
    if (!win->check) {
      win->check = new CASSCHECK(s, win->checkState, MainWindow(s));
      QObject::connect(win->check, &QObject::destroyed,
                       [win] { *win->checkState = CheckWindowState{}; });
    }
    Front(win->check);
  });
  for (const std::string &button : CheckButtons()) {
    RegisterCommand(registry, "CASSCHECK." + button + "_Click",
                    [win, button](Session &s, int index) {
                      if (button == "Command25")
                        win->checkState->Option1 = std::clamp(index, 0, 23);
                      RunCheckButton(s, *win->checkState, button);
                    });
  }

  // The four-boundaries window, without an owner.
  RegisterCommand(registry, "Ment_sz", [win](Session &s, int) {
    if (!win->sz) {
      win->sz = new Ment_sz(s, win->walk);
      QObject::connect(win->sz, &QObject::destroyed, [win] { *win->walk = BoundaryWalkState{}; });
    }
    Front(win->sz);
  });
  RegisterCommand(registry, "Ment_sz.Command1_Click",
                  [win](Session &s, int) { Ment_sz_Command1_Click(s, *win->walk); });
  RegisterCommand(registry, "Ment_sz.Command2_Click",
                  [win](Session &s, int) { Ment_sz_Command2_Click(s, *win->walk); });
  for (int k = 0; k < 4; ++k)
    RegisterCommand(registry, "Ment_sz.Label" + std::to_string(k + 1) + "_Click",
                    [win, k](Session &s, int) { Ment_sz_Label_Click(s, *win->walk, k); });
}

}  // namespace varnoth::parcels
