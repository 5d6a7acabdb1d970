/*
 * Builds the sheet-number tool. A new ten-character number in Text1[0] converts to the old form in
 * Text1[2]. An old number in Text1[1], read at the scale of the checked radio button, converts to
 * the new form in Text1[3]. Return in either input runs the conversion. The converters in sheets
 * show their own error box and return empty text on a bad number.
 */
#include "geodesy/maptool_window.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "common/fields.h"
#include "common/guarded_connect.h"
#include "common/ui.h"
#include "geodesy/sheets.h"
#include "geodesy/window_support.h"

namespace varnoth::geodesy {

namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }
std::string S(const QLineEdit *e) { return e->text().toStdString(); }

}  // namespace

MAPtool::MAPtool(UiServices &ui, QWidget *parent) : QDialog(parent), ui_(ui) {
  setWindowTitle("图号工具");
  KeepTypedOnEsc(this);
  auto *top = new QHBoxLayout(this);
  auto *left = new QGroupBox("新 > 旧");
  auto *ll = new QVBoxLayout(left);
  for (auto &t : Text1) t = new QLineEdit;
  Text1[0]->setText("F40E010010");
  Text1[1]->setText("J-49-21-(21)");
  Text1[0]->setToolTip("回车键计算结果");
  Text1[1]->setToolTip("回车键计算结果");
  for (int i : {2, 3}) Text1[i]->setStyleSheet("background-color: rgb(192,192,192)");
  ll->addWidget(Text1[0]);
  ll->addWidget(new QLabel("格式：F13E001001"));
  ll->addWidget(new QLabel("旧图号：")), ll->addWidget(Text1[2]);
  auto *right = new QGroupBox("旧 > 新");
  auto *rl = new QVBoxLayout(right);
  auto *opts = new QHBoxLayout;
  const char *names[4] = {"1万", "2.5万", "5万", "10万"};
  const char *hints[4] = {"格式：F-49-12-(10)", "格式：F-49-12-A-1", "格式：F-49-12-A", ""};
  Label1_4 = new QLabel(hints[0]);
  for (int i = 0; i < 4; ++i) {
    Option1[i] = new QRadioButton(names[i]);
    opts->addWidget(Option1[i]);
    // The lambda copies the array of pointers to string literals, which outlive the constructor,
    // so each later click can still show its hint.
    GuardedConnect(Option1[i], &QRadioButton::clicked, this,
                   [this, i, hints] { Label1_4->setText(hints[i]); });
  }
  Option1[0]->setChecked(true);
  rl->addLayout(opts);
  rl->addWidget(new QLabel("旧图号：")), rl->addWidget(Text1[1]), rl->addWidget(Label1_4);
  rl->addWidget(new QLabel("新图号：")), rl->addWidget(Text1[3]);
  top->addWidget(left), top->addWidget(right);
  GuardedConnect(Text1[0], &QLineEdit::returnPressed, this, &MAPtool::NewToOld);
  GuardedConnect(Text1[1], &QLineEdit::returnPressed, this, &MAPtool::OldToNew);
  for (QLineEdit *t : Text1)
    GuardedConnect(t, &QLineEdit::textChanged, this, [this] {
      // Whenever any field changes while Text1[2] is empty, Text1[2] is disabled; NewToOld enables
      // it again after writing.
      if (Text1[2]->text().isEmpty()) Text1[2]->setEnabled(false);
    });
}

void MAPtool::NewToOld() {
  // Only the blank-trimmed length is checked here. The untrimmed text is passed on, and the
  // converter trims row and column itself.
  if (TextLength(TrimBlanks(S(Text1[0]))) != 10) {
    ui_.messageBox("图号位数有错！", "错误", MsgIcon::Stop);
    return;
  }
  Text1[2]->setText(Q(NewTfhToOld(S(Text1[0]), ui_)));
  Text1[2]->setEnabled(true);
}

void MAPtool::OldToNew() {
  static constexpr int kScales[4] = {10000, 25000, 50000, 100000};
  // 1:10 000 is the fallback; the last checked button found wins.
  int scale = kScales[0];
  for (int i = 0; i < 4; ++i)
    if (Option1[i]->isChecked()) scale = kScales[i];
  Text1[3]->setText(Q(oldTOnewMAP(S(Text1[1]), scale, ui_)));
}

}  // namespace varnoth::geodesy
