#include "geodesy/tool_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "cad/automation/session.h"
#include "cad/view/window_button.h"
#include "common/guarded_connect.h"
#include "common/ui.h"
#include "geodesy/calculators.h"
#include "geodesy/drawing_commands.h"
#include "geodesy/iangle_window.h"
#include "geodesy/window_support.h"

namespace varnoth::geodesy {

namespace {

std::string S(const QLineEdit *e) { return e->text().toStdString(); }

}  // namespace

tool::tool(Session &session, QWidget *parent)
    : QDialog(parent), session_(session), ui_(session.ui) {
  setWindowTitle("常用工具");
  KeepTypedOnEsc(this);
  auto *top = new QVBoxLayout(this);
  auto *menu = new QMenuBar(this);
  AddGuardedAction(menu->addMenu("工具"), "I角计算", this, [this] {
    Iangle dialog(ui_, this);
    dialog.exec();
  });
  top->setMenuBar(menu);
  auto *h = new QGroupBox("高差计算");
  auto *hl = new QGridLayout(h);
  const char *heads[4] = {"垂直角", "距离", "仪器高", "镜高"};
  const char *tips[4] = {"垂直角", "平距", "仪器高", "觇标高"};
  for (int i = 0; i < 4; ++i) {
    Text15[i] = new QLineEdit("0");
    Text15[i]->setToolTip(tips[i]);
    hl->addWidget(new QLabel(heads[i]), 0, i), hl->addWidget(Text15[i], 1, i);
  }
  Option2 = new QRadioButton("平距");
  Option3 = new QRadioButton("斜距");
  Option2->setChecked(true);
  auto *c16 = new QPushButton("计 算");
  hl->addWidget(new QLabel("距离值为："), 2, 0), hl->addWidget(Option2, 2, 1);
  hl->addWidget(Option3, 2, 2), hl->addWidget(c16, 2, 3);
  auto *a = new QGroupBox("方位角反算");
  auto *al = new QGridLayout(a);
  al->addWidget(new QLabel("方位角反算(X、Y、X1、Y1）"), 0, 0, 1, 4);
  for (int i = 0; i < 4; ++i) al->addWidget(Text9[i] = new QLineEdit("0"), 1, i);
  auto *c6 = new QPushButton("计 算");
  al->addWidget(c6, 2, 3);
  auto *pr = new QHBoxLayout;
  Text10 = new QLineEdit("I1055   2532163.233   496573.073    27.24");
  auto *c1 = new QPushButton("展点");
  pr->addWidget(Text10), pr->addWidget(c1);
  auto *ar = new QHBoxLayout;
  Text1 = new QLineEdit("0.00159847457565");
  Text2 = new QLineEdit("1.3423434567");
  auto *c2 = new QPushButton("弧度->角度");
  auto *c3 = new QPushButton("角度->弧度");
  ar->addWidget(Text1), ar->addWidget(c2), ar->addWidget(Text2), ar->addWidget(c3);
  top->addWidget(h), top->addWidget(a), top->addLayout(pr), top->addLayout(ar);
  GuardedConnect(c16, &QPushButton::clicked, this, &tool::Command16_Click);
  GuardedConnect(c6, &QPushButton::clicked, this, &tool::Command6_Click);
  GuardedConnect(c2, &QPushButton::clicked, this, &tool::Command2_Click);
  GuardedConnect(c3, &QPushButton::clicked, this, &tool::Command3_Click);
  GuardedConnect(c1, &QPushButton::clicked, this, &tool::Command1_Click);
}

void tool::Command3_Click() { ui_.messageBox(PackedToRadiansMessage(S(Text2), ui_), ""); }
void tool::Command2_Click() { ui_.messageBox(RadiansToPackedMessage(S(Text1)), ""); }
void tool::Command6_Click() {
  ui_.messageBox(AzimuthMessage(S(Text9[0]), S(Text9[1]), S(Text9[2]), S(Text9[3])), "反算结果",
                 MsgIcon::Information);
}
void tool::Command16_Click() {
  const auto m = HeightDifferenceMessage(S(Text15[0]), S(Text15[1]), S(Text15[2]), S(Text15[3]),
                                         Option3->isChecked(), ui_);
  if (m) {
    ui_.messageBox(*m, "计算结果", MsgIcon::Exclamation);
  } else {
    ui_.messageBox("输入格式不对！", "错误", MsgIcon::Stop);
  }
}
void tool::Command1_Click() { PressButton(this, session_, kToolPlotProcedure); }
void tool::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::RightButton) {
    Text1->setVisible(true);
    Text1->move(event->position().toPoint());
  }
  QDialog::mousePressEvent(event);
}

void RegisterToolProcedures(CommandRegistry &registry) {
  RegisterCommand(
      registry, kToolPlotProcedure,
      [](Session &s, int) {
        if (tool *w = PressingWindow<tool>()) PlotNamedPoint(s, S(w->Text10));
      },
      CommandNeeds::Drawing);
}

}  // namespace varnoth::geodesy
