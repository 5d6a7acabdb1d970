/*
 * A modeless window over a shared BoundaryWalkState: each keystroke in a box is copied into the
 * state, and each button or side label runs a named procedure through press. press copies all four
 * boxes into the state first, then runs the procedure with both buttons disabled. The state's
 * changed and focusEast callbacks lead back into refresh and the east box, so a procedure that
 * moves the walk also updates what the window shows.
 */
#include "parcels/ment_sz_window.h"

#include <QGridLayout>
#include <string_view>

#include "cad/automation/session.h"
#include "common/guarded_connect.h"

namespace varnoth::parcels {

namespace {

// Converts UTF-8 std::string text to QString and back, in the encoding the state's strings use.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string S(const QString &s) { return s.toStdString(); }

}  // namespace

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
    // textEdited fires only for the user's edits, not for setText, so refresh filling the boxes
    // does not echo back into the state.
    GuardedConnect(Text[k], &QLineEdit::textEdited, this, [this, k](const QString &t) {
      state_->boxes[static_cast<std::size_t>(k)] = S(t);
    });
    // Label k runs procedure Label1 … Label4 (k + 1), which fills box k from a picked text.
    Label[k] = new PickLabel(
        sides[k], [this, k] { press("Ment_sz.Label" + std::to_string(k + 1) + "_Click"); });
  }
  auto *grid = new QGridLayout(this);
  grid->addWidget(Command1, 0, 0, 1, 2);
  grid->addWidget(Command2, 0, 2, 1, 2);
  for (int k = 0; k < 4; ++k) {
    // Two sides per row: east and south on row 1, west and north on row 2; k = 2 (west) goes to
    // row 2, label in column 0, box in column 1.
    grid->addWidget(Label[k], 1 + k / 2, (k % 2) * 2);
    grid->addWidget(Text[k], 1 + k / 2, (k % 2) * 2 + 1);
  }
  setTabOrder(Command1, Text[0]);
  for (int k = 0; k < 3; ++k) setTabOrder(Text[k], Text[k + 1]);
  setTabOrder(Text[3], Command2);
  // Enter on a button presses it: east, south, west, north, then confirm.
  Command1->setAutoDefault(true);
  Command2->setAutoDefault(true);
  GuardedConnect(Command1, &QPushButton::clicked, this,
                 [this] { press("Ment_sz.Command1_Click"); });
  GuardedConnect(Command2, &QPushButton::clicked, this,
                 [this] { press("Ment_sz.Command2_Click"); });
  // Both callbacks capture this and are set here, after every box exists, so a procedure can call
  // them at once.
  state_->changed = [this] { refresh(); };
  state_->focusEast = [this] { Text[0]->setFocus(); };
  refresh();
  resize(520, 110);
}

void Ment_sz::refresh() {
  setWindowTitle(Q(state_->title));
  for (int k = 0; k < 4; ++k) Text[k]->setText(Q(state_->boxes[static_cast<std::size_t>(k)]));
  // The stays-on-top flag is set once, on the first refresh that asks for it; changing window
  // flags hides a shown widget, hence the show().
  if (state_->topmost && !(windowFlags() & Qt::WindowStaysOnTopHint)) {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
  }
}

void Ment_sz::press(const std::string &procedure) {
  // All four boxes are stored first, so the procedure sees the current text even where no edit
  // signal carried it.
  for (int k = 0; k < 4; ++k) state_->boxes[static_cast<std::size_t>(k)] = S(Text[k]->text());
  RunDisabled(this, {Command1, Command2}, session_, procedure, 0);
  // The procedure may have brought the drawing to the front, so a window still shown is raised
  // again.
  if (isVisible()) {
    raise();
    activateWindow();
  }
}

}  // namespace varnoth::parcels
