#include "qc/mapcheck_window.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "cad/automation/session.h"
#include "cad/view/window_button.h"
#include "common/guarded_connect.h"
#include "common/ui.h"
#include "qc/qc.h"

namespace varnoth::qc {

namespace {

// Sizes are given in twips, 15 to a pixel.
constexpr int Px(int twips) { return twips / 15; }

struct ButtonPlace {
  int n;
  const char *caption;
  int row, column, width;
};
constexpr ButtonPlace kButtons[] = {
    {8, "地形图质量控制", 0, 0, 1935},     {2, "居民地数据检查", 0, 1, 1815},
    {3, "检查房屋结构与属性", 0, 2, 2115}, {4, "删除冗余点", 1, 0, 1935},
    {5, "分层线配属性", 1, 1, 1815},       {6, "检查少于3点的房屋线", 1, 2, 2115},
    {7, "骨架层异常处理", 2, 0, 1935},     {1, "属性数据检查", 2, 1, 1815},
};

}  // namespace

std::string ButtonProcedure(int n) { return "MAPcheck.Command" + std::to_string(n) + "_Click"; }

MAPcheck::MAPcheck(Session &session, QWidget *parent) : QDialog(parent), session_(session) {
  setObjectName("MAPcheck");
  setWindowTitle("CASS地形图质量检查");
  auto *top = new QVBoxLayout(this);
  top->setContentsMargins(Px(60), Px(240), Px(60), Px(60));
  auto *grid = new QGridLayout;
  grid->setHorizontalSpacing(Px(2160 - 60 - 1935));
  grid->setVerticalSpacing(Px(720 - 240 - 375));
  for (const ButtonPlace &b : kButtons) {
    auto *button = new QPushButton(QString::fromUtf8(b.caption), this);
    button->setObjectName(QString("Command%1").arg(b.n));
    button->setMinimumSize(Px(b.width), Px(375));
    grid->addWidget(button, b.row, b.column);
    commands_[b.n - 1] = button;
    GuardedConnect(button, &QPushButton::clicked, this, [this, n = b.n] { Run(n); });
  }
  commands_[0]->setToolTip("检查当前图形数据的属性正确性[需设定CASS安装目录]，ESC可退出。");
  top->addLayout(grid);
  top->addSpacing(Px(2100 - 1200 - 375));
  Label1 = new QLabel("处理进度:", this);
  Label1->setObjectName("Label1");
  top->addWidget(Label1);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setMinimumSize(Px(6255), Px(195));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(ProgressBar1->minimum());
  top->addWidget(ProgressBar1);
  painted_.start();
}

void MAPcheck::Run(int n) {
  if (running_) return;  // one command at a time
  running_ = true;
  for (QPushButton *b : commands_) b->setEnabled(false);
  {
    ProgressScope shown(*this);
    PressButton(this, session_, ButtonProcedure(n));
  }
  for (QPushButton *b : commands_) b->setEnabled(true);
  running_ = false;
}

void MAPcheck::SetRange(int minimum, int maximum) {
  ProgressBar1->setRange(minimum, std::max(minimum, maximum));
  ProgressBar1->setValue(minimum);
  Repaint(true);
}

void MAPcheck::SetValue(int value) {
  ProgressBar1->setValue(value);
  Repaint(value == ProgressBar1->maximum());
}

void MAPcheck::Clear() {
  ProgressBar1->reset();
  Repaint(true);
}

void MAPcheck::BringToFront() {
  raise();
  activateWindow();
}

// The bar is repainted (and the Esc key given its chance) at most about 20
// times a second, so the display never dominates a long walk.
void MAPcheck::Repaint(bool now) {
  if (!now && painted_.elapsed() < 50) return;
  painted_.restart();
  ProgressBar1->repaint();
  session_.ui.processEvents();
}

}  // namespace varnoth::qc
