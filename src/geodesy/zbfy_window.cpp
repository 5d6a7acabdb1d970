/*
 * Builds the stake-out window and routes its two kinds of input. Typed values go through
 * Command13_Click to StakeOutRefusal and StakeOutMessage, which report in a message box. Each pick
 * button hides the window, runs the registered pick procedure on the drawing, then shows the
 * window again modeless. The procedure finds the pressing window through PressingWindow and hands
 * the picked X and Y to TakePick, which writes them into that pick's pair of boxes.
 */
#include "geodesy/zbfy_window.h"

#include <QGridLayout>
#include <QLabel>
#include <utility>

#include "cad/automation/session.h"
#include "cad/view/window_button.h"
#include "common/guarded_connect.h"
#include "common/ui.h"
#include "common/vberror.h"
#include "geodesy/calculators.h"
#include "geodesy/drawing_commands.h"
#include "geodesy/window_support.h"

namespace varnoth::geodesy {

namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }
std::string S(const QLineEdit *e) { return e->text().toStdString(); }

}  // namespace

zbfy::zbfy(Session &session, QWidget *parent)
    : QDialog(parent), session_(session), ui_(session.ui) {
  setWindowTitle("角度计算");
  KeepTypedOnEsc(this);
  auto *g = new QGridLayout(this);
  // Only slots 1 to 3 and 5 to 9 get a box; Text22[0] and Text22[4] stay null, so no code may read
  // them.
  const std::pair<int, const char *> init[] = {{1, "I0101"},    {2, "100"},     {3, "100"},
                                               {5, "200"},      {6, "200"},     {7, "0.0000"},
                                               {8, "136.6025"}, {9, "236.6025"}};
  for (const auto &[i, text] : init) Text22[i] = new QLineEdit(text);
  g->addWidget(new QLabel("已知点信息"), 0, 0);
  g->addWidget(new QLabel("测站点"), 0, 1), g->addWidget(new QLabel("定向点"), 0, 2);
  g->addWidget(new QLabel("点  号"), 1, 0), g->addWidget(Text22[1], 1, 1);
  g->addWidget(new QLabel("坐标 X"), 2, 0), g->addWidget(Text22[2], 2, 1),
      g->addWidget(Text22[5], 2, 2);
  g->addWidget(new QLabel("坐标 Y"), 3, 0), g->addWidget(Text22[3], 3, 1),
      g->addWidget(Text22[6], 3, 2);
  g->addWidget(new QLabel("定向角(°′″)"), 4, 0), g->addWidget(Text22[7], 4, 2);
  g->addWidget(new QLabel("放样点信息  坐标 X.Y"), 5, 0);
  g->addWidget(Text22[8], 5, 1), g->addWidget(Text22[9], 5, 2);
  for (int i = 0; i < 3; ++i) {
    Command22[i] = new QPushButton("拾取");
    Command22[i]->setToolTip("拾取坐标");
    GuardedConnect(Command22[i], &QPushButton::clicked, this, [this, i] { Command22_Click(i); });
  }
  g->addWidget(Command22[0], 6, 1), g->addWidget(Command22[1], 6, 2);
  g->addWidget(Command22[2], 5, 3);
  Command13 = new QPushButton("计 算");
  g->addWidget(Command13, 7, 2);
  g->addWidget(new QLabel("可通过“拾取”功能于Autocad系统中获取坐标"), 8, 0, 1, 4);
  // Enter in a box computes; a pick (which hides the window) takes a click.
  for (QPushButton *b : Command22) b->setAutoDefault(false);
  Command13->setDefault(true);
  GuardedConnect(Command13, &QPushButton::clicked, this, &zbfy::Command13_Click);
}

void zbfy::Command13_Click() {
  try {
    const StakeOutInput in{S(Text22[2]), S(Text22[3]), S(Text22[5]), S(Text22[6]),
                           S(Text22[7]), S(Text22[8]), S(Text22[9])};
    // An empty reason means the input can be computed; any other text is shown as an error and no
    // result follows.
    if (const std::string why = StakeOutRefusal(in); !why.empty()) {
      ui_.messageBox(why, "错误", MsgIcon::Stop);
      return;
    }
    ui_.messageBox(StakeOutMessage(in, ui_), "计算结果", MsgIcon::Exclamation);
  } catch (const VbError &) {
    // a value that is no number gives no result
  }
}

void zbfy::Command22_Click(int index) {
  // The index also selects the box pair in TakePick, so anything outside 0 to 2 is refused here
  // before the window hides.
  if (index < 0 || index > 2) return;
  hide();
  // The button runs while the window is hidden, and the modal exec() has ended by then;
  // ShowAgainModeless brings the window back without a new modal loop.
  PressButton(this, session_, kStakeOutPickProcedure, index);
  ShowAgainModeless(this);
}

void zbfy::TakePick(int index, const std::array<std::string, 2> &xy) {
  // Pick 0 fills station X and Y (2, 3), pick 1 the orientation point (5, 6), pick 2 the stake-out
  // point (8, 9); index 1 with {"200", "300"} sets Text22[5] to 200 and Text22[6] to 300.
  static constexpr int kBoxes[3][2] = {{2, 3}, {5, 6}, {8, 9}};
  if (index < 0 || index > 2) return;
  Text22[kBoxes[index][0]]->setText(Q(xy[0]));
  Text22[kBoxes[index][1]]->setText(Q(xy[1]));
}

void RegisterStakeOutProcedures(CommandRegistry &registry) {
  RegisterCommand(
      registry, kStakeOutPickProcedure,
      [](Session &s, int index) {
        const auto xy = StakeOutPick(s, index);
        // When StakeOutPick gives no point, no box changes.
        if (!xy) return;
        // When no zbfy pressed the button, the picked point is dropped.
        if (zbfy *window = PressingWindow<zbfy>()) window->TakePick(index, *xy);
      },
      CommandNeeds::Drawing);
}

}  // namespace varnoth::geodesy
