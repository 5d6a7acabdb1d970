/*
 * Builds the modal junction-table dialog and turns its radio choice into a FrameOption for the
 * sheet commands. Only the radio buttons and the batch box shape a run; nothing here reads the two
 * digit-count boxes after giving them their start values. The open-drawing run goes through the
 * registered name kJhbCurrentProcedure, with the option passed as index 0 or 1.
 * RegisterJhbProcedures decodes that index in the same way for all three names.
 */
#include "sheets/jhb_window.h"

#include "cad/automation/session.h"
#include "cad/view/window_button.h"
#include "common/guarded_connect.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace varnoth::sheets {

jhb::jhb(Session &session, QWidget *parent) : QDialog(parent), session_(session) {
  setWindowTitle("注记南方格式的分幅图接合表");
  setModal(true);
  auto *v = new QVBoxLayout(this);

  Label2 = new QLabel("注：该功能只适用于1：500地形图(南方格式)");
  v->addWidget(Label2);

  // The group makes the two radio buttons exclusive, with ids 0 and 1 matching the values of
  // FrameOption.
  frames_ = new QButtonGroup(this);
  auto *options = new QHBoxLayout;
  Option1[0] = new QRadioButton("50-40图框");
  Option1[1] = new QRadioButton("50-50图框");
  for (int i = 0; i < 2; ++i) {
    frames_->addButton(Option1[i], i);
    options->addWidget(Option1[i]);
  }
  // The cast turns kJhbStartFrame (k5040, value 0) into the index of "50-40图框", which is checked
  // at start.
  Option1[static_cast<int>(kJhbStartFrame)]->setChecked(true);
  v->addLayout(options);

  auto *digits = new QGridLayout;
  const char *labels[] = {"X坐标整数位数", "Y坐标整数位数"};
  const char *starts[] = {"7", "6"};
  for (int i = 0; i < 2; ++i) {
    Label1[i] = new QLabel(labels[i]);
    Text1[i] = new QLineEdit(starts[i]);
    // The buddy lets the label's shortcut move focus to its line edit.
    Label1[i]->setBuddy(Text1[i]);
    digits->addWidget(Label1[i], i, 0);
    digits->addWidget(Text1[i], i, 1);
  }
  v->addLayout(digits);

  Check1 = new QCheckBox("批量处理图幅");
  v->addWidget(Check1);

  auto *buttons = new QHBoxLayout;
  Command1 = new QPushButton("选择文件执行");
  Command2 = new QPushButton("选择文件名列表执行");
  Command2->setToolTip("可由[工具]下的'生成文件路径列表'中生成文件列表进行操作");
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  v->addLayout(buttons);

  GuardedConnect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  GuardedConnect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
}

FrameOption jhb::frame() const {
  // Anything but the 50-50 button being checked reads as k5040.
  return Option1[1]->isChecked() ? FrameOption::k5050 : FrameOption::k5040;
}

void jhb::Command1_Click() {
  // With the batch box set, the chosen-files run is called directly instead of going through a
  // registered name.
  if (Check1->isChecked()) {
    jhbpiliang(session_, frame());
  } else {
    // The run on the open drawing, by its registered name (the index is
    // the frame option).
    PressButton(this, session_, kJhbCurrentProcedure, frame() == FrameOption::k5050 ? 1 : 0);
  }
}

void jhb::Command2_Click() { jhbFolderRun(session_, frame()); }

void RegisterJhbProcedures(CommandRegistry &registry) {
  // Any index other than 1, including out-of-range ones, decodes to k5040, e.g. 0 → k5040 and 1 →
  // k5050.
  auto frame = [](int index) { return index == 1 ? FrameOption::k5050 : FrameOption::k5040; };
  RegisterCommand(
      registry, kJhbCurrentProcedure, [frame](Session &s, int i) { jhbdangqian(s, frame(i)); },
      CommandNeeds::Drawing);
  // Unlike kJhbCurrentProcedure, these two names are registered without CommandNeeds::Drawing.
  RegisterCommand(registry, "jhbpiliang", [frame](Session &s, int i) { jhbpiliang(s, frame(i)); });
  RegisterCommand(registry, "jhb_Command2_Click",
                  [frame](Session &s, int i) { jhbFolderRun(s, frame(i)); });
}

void addjiehebiaozb_Click(Session &session, QWidget *parent) {
  // A new dialog each time, so it always opens with its start values.
  jhb dialog(session, parent);
  dialog.exec();
}

}  // namespace varnoth::sheets
