/*
 * Lays out the i-angle dialog and runs its calculation. Sixteen reading fields and two distance
 * fields go to ComputeIAngle as text. Compute writes back each result that comes back non-empty
 * and reports bad input in a message box. Clear empties the readings, the results and the two
 * result lines.
 */
#include "geodesy/iangle_window.h"

#include <QGridLayout>
#include <QPushButton>

#include "common/guarded_connect.h"
#include "common/ui.h"
#include "geodesy/calculators.h"
#include "geodesy/window_support.h"

namespace varnoth::geodesy {

namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }
std::string S(const QLineEdit *e) { return e->text().toStdString(); }

}  // namespace

Iangle::Iangle(UiServices &ui, QWidget *parent) : QDialog(parent), ui_(ui) {
  setWindowTitle("I角计算[I1-A-B-I2/A-I1-I2-B]");
  KeepTypedOnEsc(this);
  auto *g = new QGridLayout(this);
  Text2[0] = new QLineEdit("6.8");
  Text2[1] = new QLineEdit("40.3");
  g->addWidget(new QLabel("仪器距近标尺距离D1(米)="), 0, 0, 1, 2), g->addWidget(Text2[0], 0, 2);
  g->addWidget(new QLabel("仪器距远标尺距离D2(米)="), 1, 0, 1, 2), g->addWidget(Text2[1], 1, 2);
  g->addWidget(new QLabel("仪器站"), 2, 0), g->addWidget(new QLabel("I1"), 2, 1);
  g->addWidget(new QLabel("I2"), 2, 3);
  const char *heads[4] = {"A尺读数a1", "B尺读数b1", "A尺读数a2", "B尺读数b2"};
  g->addWidget(new QLabel("观测次序"), 3, 0);
  for (int c = 0; c < 4; ++c) g->addWidget(new QLabel(heads[c]), 3, c + 1);
  const char *init[16] = {"1492", "2492", "1492", "1492", "1925", "1925", "1925", "1925",
                          "1005", "1004", "1004", "1005", "1440", "1440", "1440", "1440"};
  // Indices 0 to 15 are the readings, with sample values. Indices 16 to 19 are the column means
  // and 20 and 21 the two height differences; all of these start empty.
  for (int i = 0; i < 22; ++i) Text1[i] = new QLineEdit(i < 16 ? init[i] : "");
  for (int r = 0; r < 4; ++r) {
    g->addWidget(new QLabel(QString::number(r + 1)), 4 + r, 0);
    // Readings are stored column by column: Text1[0..3] hold a1 for rounds 1 to 4, Text1[4..7]
    // hold b1, and so on. Round 2 of a2 is Text1[2*4+1], that is Text1[9].
    for (int c = 0; c < 4; ++c) g->addWidget(Text1[c * 4 + r], 4 + r, c + 1);
  }
  g->addWidget(new QLabel("中数"), 8, 0);
  for (int c = 0; c < 4; ++c) g->addWidget(Text1[16 + c], 8, c + 1);
  g->addWidget(new QLabel("高差"), 9, 0);
  // The first height difference spans the I1 columns a1 and b1, the second the I2 columns a2 and
  // b2.
  g->addWidget(Text1[20], 9, 1, 1, 2), g->addWidget(Text1[21], 9, 3, 1, 2);
  // The results: read-only, on grey, in the normal text colour.
  for (int i = 16; i < 22; ++i) {
    Text1[i]->setReadOnly(true);
    Text1[i]->setFocusPolicy(Qt::NoFocus);
    Text1[i]->setStyleSheet("background-color: rgb(192,192,192)");
  }
  DeltaLine = new QLabel("◇=");
  ILine = new QLabel("I角=");
  g->addWidget(DeltaLine, 10, 0, 1, 5), g->addWidget(ILine, 11, 0, 1, 5);
  auto *clear = new QPushButton("清除"), *calc = new QPushButton("计算");
  auto *exit = new QPushButton("退出");
  g->addWidget(clear, 12, 2), g->addWidget(calc, 12, 3), g->addWidget(exit, 12, 4);
  // Enter in a reading computes; only a click clears what was typed.
  for (QPushButton *b : {clear, exit}) b->setAutoDefault(false);
  calc->setDefault(true);
  GuardedConnect(clear, &QPushButton::clicked, this, &Iangle::Clear);
  GuardedConnect(calc, &QPushButton::clicked, this, &Iangle::Compute);
  GuardedConnect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

void Iangle::Clear() {
  // All 22 fields are emptied, means and height differences included, but the distances D1 and D2
  // stay.
  for (QLineEdit *t : Text1) t->clear();
  DeltaLine->clear();
  ILine->clear();
}

void Iangle::Compute() {
  IAngleInput in;
  for (int i = 0; i < 16; ++i) in.readings[i] = S(Text1[i]);
  in.d1 = S(Text2[0]);
  in.d2 = S(Text2[1]);
  const IAngleOutput out = ComputeIAngle(in);
  for (int c = 0; c < 4; ++c)
    if (!out.means[c].empty()) Text1[16 + c]->setText(Q(out.means[c]));
  if (!out.h1.empty()) Text1[20]->setText(Q(out.h1)), Text1[21]->setText(Q(out.h2));
  if (!out.deltaLine.empty()) DeltaLine->setText(Q(out.deltaLine));
  if (!out.iLine.empty()) ILine->setText(Q(out.iLine));
  if (!out.ok) ui_.messageBox("输入有错误！请检查。", "错误", MsgIcon::Stop);
}

}  // namespace varnoth::geodesy
