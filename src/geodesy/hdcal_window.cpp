#include "geodesy/hdcal_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QVBoxLayout>

#include "cad/automation/session.h"
#include "cad/view/window_button.h"
#include "common/guarded_connect.h"
#include "common/ui.h"
#include "geodesy/drawing_commands.h"
#include "geodesy/hdcal_logic.h"
#include "geodesy/history_book.h"
#include "geodesy/maptool_window.h"
#include "geodesy/projection.h"
#include "geodesy/sheets.h"
#include "geodesy/window_support.h"
#include "office/word_session.h"

namespace varnoth::geodesy {

namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }
std::string S(const QLineEdit *e) { return e->text().toStdString(); }

ProjectionSettings SettingsOf(const QComboBox *combo, const QRadioButton *with500km) {
  return {EllipsoidFromText(combo->currentText().toStdString()), with500km->isChecked()};
}

}  // namespace

HDcal::HDcal(Session &session, QWidget *parent)
    : QDialog(parent), session_(session), ui_(session.ui) {
  setWindowTitle("投影计算");
  KeepTypedOnEsc(this);
  auto *top = new QVBoxLayout(this);
  auto *menu = new QMenuBar(this);
  AddGuardedAction(menu->addMenu("| 图号转换"), "新旧图号转换", this, &HDcal::OpenMapTool);
  top->setMenuBar(menu);
  auto *plan = new QGroupBox("计算方案");
  auto *pl = new QVBoxLayout(plan);
  const char *modes[3] = {"正算(经纬度转直角坐标)", "反算(直角坐标转经纬度)", "换带计算"};
  for (int i = 0; i < 3; ++i) {
    Option2[i] = new QRadioButton(modes[i]);
    pl->addWidget(Option2[i]);
    GuardedConnect(Option2[i], &QRadioButton::clicked, this, &HDcal::ModeChanged);
  }
  auto *known = new QGroupBox("已知数据");
  auto *kl = new QGridLayout(known);
  Label2 = new QLabel("B(dd.mmss)");
  Label3 = new QLabel("L(dd.mmss)");
  Text2 = new QLineEdit;
  Text3 = new QLineEdit;
  Command2 = new QPushButton("拾取");
  Command2->setToolTip("拾取坐标");
  Command2->setEnabled(false);
  kl->addWidget(Label2, 0, 0), kl->addWidget(Text2, 0, 1);
  kl->addWidget(Label3, 1, 0), kl->addWidget(Text3, 1, 1), kl->addWidget(Command2, 1, 2);
  auto *res = new QGroupBox("计算结果");
  auto *rl = new QGridLayout(res);
  Label5 = new QLabel("X(m)");
  Label6 = new QLabel("Y(m)");
  Label4 = new QLabel;
  Text5 = new QLineEdit;
  Text6 = new QLineEdit;
  Command4 = new QPushButton("展点");
  Command4->setToolTip("展点");
  Command4->setEnabled(false);
  rl->addWidget(Label5, 0, 0), rl->addWidget(Text5, 0, 1);
  rl->addWidget(Label6, 1, 0), rl->addWidget(Text6, 1, 1), rl->addWidget(Command4, 1, 2);
  rl->addWidget(Label4, 2, 1);
  auto *cs = new QGroupBox("坐标系统");
  Combo1 = new QComboBox;
  Combo1->setEditable(true);
  Combo1->addItems({"北京54坐标系", "国家80坐标系"});
  (new QVBoxLayout(cs))->addWidget(Combo1);
  auto *cm = new QGroupBox("中央子午线");
  auto *cml = new QGridLayout(cm);
  Text7 = new QLineEdit("114");
  Text8 = new QLineEdit;
  Text8->setEnabled(false);
  cml->addWidget(new QLabel("转换前:"), 0, 0), cml->addWidget(Text7, 0, 1);
  cml->addWidget(new QLabel("转换后:"), 1, 0), cml->addWidget(Text8, 1, 1);
  auto *fe = new QGroupBox("横坐标常数");
  auto *fel = new QVBoxLayout(fe);
  Option1[0] = new QRadioButton("Y坐标中不含500公里");
  Option1[1] = new QRadioButton("Y坐标中含500公里");
  fel->addWidget(Option1[0]), fel->addWidget(Option1[1]);
  Option1[1]->setChecked(true);
  auto *sheets = new QGroupBox("所在图号(根据计算结果中的数值计算)");
  auto *sl = new QVBoxLayout(sheets);
  Command3 = new QPushButton("计算图号");
  sl->addWidget(Command3);
  for (int i = 0; i < 7; ++i) {
    Label11[i] = new QPushButton;
    Label11[i]->setFlat(true);
    Label11[i]->setStyleSheet("padding: 2px");
    Label11[i]->setCursor(Qt::PointingHandCursor);
    sl->addWidget(Label11[i]);
    GuardedConnect(Label11[i], &QPushButton::clicked, this, [this, i] { Label11_Click(i); });
  }
  Option3[0] = new QRadioButton("展绘坐标");
  Option3[1] = new QRadioButton("输出图廓坐标");
  Option3[0]->setChecked(true);
  sl->addWidget(Option3[0]), sl->addWidget(Option3[1]);
  // The map-history book's sheet number and button are shown: they are the
  // only way to the book.
  auto *book = new QHBoxLayout;
  Text1 = new QLineEdit("F49G064029");
  Text1->setToolTip("图历簿的图号（新图号，10位）");
  Command6 = new QPushButton("填写图历簿");
  Command6->setToolTip("把图幅的图廓、边长与相邻图号填入Word文档的第一个表格");
  book->addWidget(Text1, 1), book->addWidget(Command6);
  Command1 = new QPushButton("计算");
  Command7 = new QPushButton("DXF文件换带");
  Command5 = new QPushButton("清空");
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(Command1), buttons->addWidget(Command7), buttons->addWidget(Command5);
  // Two columns, so that the window fits a small screen: the computation on
  // the left, its settings and the sheet numbers on the right.
  auto *columns = new QHBoxLayout;
  auto *left = new QVBoxLayout, *right = new QVBoxLayout;
  for (QWidget *w : {plan, known, res, cs}) left->addWidget(w);
  left->addStretch();
  for (QWidget *w : {cm, fe, sheets}) right->addWidget(w);
  right->addLayout(book);
  right->addStretch();
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  top->addLayout(columns);
  top->addLayout(buttons);
  top->addWidget(new QLabel("注：正算时需设定“坐标系统”；“转换前”子午线；横坐标常数。"));
  top->addWidget(new QLabel("展绘图幅时需设定“转换前”子午线。"));
  // A sheet number takes room only while it has a caption.
  for (QPushButton *b : Label11) b->setVisible(false);
  Option2[0]->setChecked(true);
  Text8->setStyleSheet("background-color: rgb(224,224,224)");
  // Enter in a box computes; clearing and picking take a click.
  for (QPushButton *b : {Command2, Command4, Command5, Command6, Command7})
    b->setAutoDefault(false);
  for (QPushButton *b : Label11) b->setAutoDefault(false);
  Command1->setDefault(true);
  GuardedConnect(Command1, &QPushButton::clicked, this, &HDcal::Command1_Click);
  GuardedConnect(Command3, &QPushButton::clicked, this, &HDcal::Command3_Click);
  GuardedConnect(Command5, &QPushButton::clicked, this, &HDcal::Command5_Click);
  GuardedConnect(Command7, &QPushButton::clicked, this, &HDcal::Command7_Click);
  GuardedConnect(Command2, &QPushButton::clicked, this, &HDcal::Command2_Click);
  GuardedConnect(Command4, &QPushButton::clicked, this, &HDcal::Command4_Click);
  GuardedConnect(Command6, &QPushButton::clicked, this, &HDcal::Command6_Click);
  for (QLineEdit *e : {Text2, Text3, Text5, Text6})
    GuardedConnect(e, &QLineEdit::textChanged, this, [this, e] { Hints(e); });
}

void HDcal::ModeChanged() {
  const bool fwd = Option2[0]->isChecked(), inv = Option2[1]->isChecked();
  const bool zone = Option2[2]->isChecked();
  Label2->setText(fwd ? "B(dd.mmss)" : "X(m)");
  Label3->setText(fwd ? "L(dd.mmss)" : "Y(m)");
  Label5->setText(inv ? "B(dd.mmss)" : "X(m)");
  Label6->setText(inv ? "L(dd.mmss)" : "Y(m)");
  Text8->setEnabled(zone);
  Text8->setStyleSheet(zone ? "" : "background-color: rgb(224,224,224)");
  Command2->setEnabled(!fwd);
  Text5->clear();
  Text6->clear();
  Command3->setEnabled(inv);
  if (zone) Command4->setEnabled(true);
}

void HDcal::Hints(QLineEdit *changed) {
  if (changed == Text5 || changed == Text6)
    Command3->setEnabled(!Text5->text().isEmpty() && !Text6->text().isEmpty());
  const bool fwd = Option2[0]->isChecked(), inv = Option2[1]->isChecked();
  if (changed == Text3 && fwd) {
    if (auto m = MeridianSuggestion(S(Text3))) Text7->setText(Q(*m));
  }
  if (changed == Text6 && inv) {
    if (auto m = MeridianSuggestion(S(Text6))) Label4->setText(Q("Lo=" + *m));
  }
  if (((changed == Text2 || changed == Text3) && fwd) ||
      ((changed == Text5 || changed == Text6) && inv)) {
    if (auto tip = AngleTip(S(changed))) changed->setToolTip(Q(*tip));
  }
}

void HDcal::Command1_Click() {
  const HdcalMode mode = Option2[2]->isChecked()   ? HdcalMode::ZoneChange
                         : Option2[0]->isChecked() ? HdcalMode::Forward
                                                   : HdcalMode::Inverse;
  const auto r =
      HdcalCompute(mode, S(Text2), S(Text3), S(Text7), S(Text8), SettingsOf(Combo1, Option1[1]));
  if (!r) {
    ui_.messageBox("错误的选项或输入！", "提示", MsgIcon::Stop);
    return;
  }
  Text5->setText(Q((*r)[0]));
  Text6->setText(Q((*r)[1]));
}

void HDcal::Command2_Click() {
  hide();
  PressButton(this, session_, kHdcalPickProcedure);
  ShowAgainModeless(this);
}

void HDcal::Command4_Click() { PressButton(this, session_, kHdcalDrawProcedure); }

HdcalDrawInput HDcal::DrawInput() const {
  return {S(Text2), S(Text3), S(Text5), S(Text6), Combo1->currentText().toStdString(),
          S(Text7), S(Text8)};
}

void HDcal::Command3_Click() {
  SheetLabelsError error;
  const auto labels = ComputeSheetLabels(S(Text5), S(Text6), error);
  if (!labels) {
    switch (error) {
      case SheetLabelsError::Empty:
        Text5->setStyleSheet("background-color: rgb(255,0,0)");
        Text6->setStyleSheet("background-color: rgb(255,0,0)");
        ui_.messageBox("数据不能为空！", "错误", MsgIcon::Stop);
        Text5->setStyleSheet("");
        Text6->setStyleSheet("");
        break;
      case SheetLabelsError::Latitude:
        ui_.messageBox("纬度在0-90度之间", "错误", MsgIcon::Stop);
        break;
      case SheetLabelsError::Longitude:
        ui_.messageBox("经度在0-180度之间", "错误", MsgIcon::Stop);
        break;
      default:
        ui_.messageBox("数据格式为其它错误！", "错误", MsgIcon::Stop);
        break;
    }
    return;
  }
  for (int i = 0; i < 7; ++i) {
    Label11[i]->setText(Q(labels->captions[i]));
    Label11[i]->setVisible(!labels->captions[i].empty());
    if (i >= 1 && i <= 4) Label11[i]->setToolTip(Q(labels->tips[i]));
  }
}

void HDcal::Label11_Click(int index) {
  if (Text7->text().isEmpty()) {
    Text7->setStyleSheet("background-color: rgb(255,0,0)");
    ui_.messageBox("请指定中央子午线！", "", MsgIcon::Stop);
    Text7->setStyleSheet("");
    return;
  }
  if (Option3[0]->isChecked()) {
    PressButton(this, session_, kHdcalSheetFrameProcedure, index);
    return;
  }
  SheetLabelCommand(session_, Label11[index]->text().toStdString(), S(Text7),
                    SettingsOf(Combo1, Option1[1]), false);
}

bool HDcal::DrawSheetFrameOf(int index) {
  if (index < 0 || index >= int(Label11.size())) return false;
  return SheetLabelCommand(session_, Label11[index]->text().toStdString(), S(Text7),
                           SettingsOf(Combo1, Option1[1]), true);
}

DxfZoneRequest HDcal::ZoneRequest() const {
  DxfZoneRequest r;
  r.mode = Option2[2]->isChecked()   ? HdcalMode::ZoneChange
           : Option2[0]->isChecked() ? HdcalMode::Forward
                                     : HdcalMode::Inverse;
  r.text7 = S(Text7);
  r.text8 = S(Text8);
  r.combo = Combo1->currentText().toStdString();
  r.falseEasting = Option1[1]->isChecked();
  return r;
}

void HDcal::Command7_Click() {
  DxfZoneRequest r = ZoneRequest();
  // The way of the current drawing runs as the procedure on the drawing,
  // with the setting the answer gave.
  RunDxfZoneChange(r, session_, [this](DxfZoneRequest &asked) {
    if (asked.falseEasting) Option1[1]->setChecked(true);
    PressButton(this, session_, kHdcalZoneChangeProcedure);
  });
  if (r.falseEasting) Option1[1]->setChecked(true);
}

void HDcal::Command5_Click() {
  for (QLineEdit *e : {Text2, Text3, Text5, Text6}) e->setText("");
}

void HDcal::Command6_Click() {
  // Everything is computed before the document is asked for.
  const auto header = ComputeHistoryBookHeader(S(Text1), SettingsOf(Combo1, Option1[1]));
  const auto failed = [this] {
    ui_.messageBox("图号可能有错误、其它错误、Word不可用！", "", MsgIcon::Stop);
  };
  if (!header) return failed();
  office::word::RunningWord &word = RunningWordOf(session_);
  office::word::Document *doc = word.ActiveDocument();
  if (!doc) return;
  if (!WriteHistoryBookHeader(*doc, *header)) return failed();
  word.SaveResult(*doc);
}

void HDcal::OpenMapTool() {
  MAPtool dialog(ui_, this);
  dialog.exec();
}

void RegisterHdcalProcedures(CommandRegistry &registry) {
  RegisterCommand(
      registry, kHdcalPickProcedure,
      [](Session &s, int) {
        const auto xy = HdcalPick(s);
        if (!xy) return;
        if (HDcal *w = PressingWindow<HDcal>()) {
          w->Text2->setText(Q((*xy)[0]));
          w->Text3->setText(Q((*xy)[1]));
        }
      },
      CommandNeeds::Drawing);
  RegisterCommand(
      registry, kHdcalDrawProcedure,
      [](Session &s, int) {
        if (HDcal *w = PressingWindow<HDcal>()) HdcalDraw(s, w->DrawInput());
      },
      CommandNeeds::Drawing);
  RegisterCommand(
      registry, kHdcalSheetFrameProcedure,
      [](Session &, int index) {
        if (HDcal *w = PressingWindow<HDcal>()) w->DrawSheetFrameOf(index);
      },
      CommandNeeds::Drawing);
  RegisterCommand(
      registry, kHdcalZoneChangeProcedure,
      [](Session &s, int) {
        if (HDcal *w = PressingWindow<HDcal>()) {
          DxfZoneRequest r = w->ZoneRequest();
          CurrentDrawingZoneChange(r, s);
        }
      },
      CommandNeeds::Drawing);
}

}  // namespace varnoth::geodesy
