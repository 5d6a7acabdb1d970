#include "geodesy/hdcal_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "cad/automation/session.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/ui.h"
#include "common/vberror.h"
#include "geodesy/calculators.h"
#include "geodesy/drawing_commands.h"
#include "geodesy/hdcal_logic.h"
#include "geodesy/history_book.h"
#include "geodesy/sheets.h"
#include "geodesy/similarity.h"
#include "office/word_session.h"

namespace varnoth::geodesy {

namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }
std::string S(const QLineEdit *e) { return e->text().toStdString(); }

ProjectionSettings SettingsOf(const QComboBox *combo, const QRadioButton *with500km) {
  return {EllipsoidFromText(combo->currentText().toStdString()), with500km->isChecked()};
}

// Esc does not close a window that holds what the person typed: it closes
// by its close box or its own buttons.
class EscKeeper : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
      return true;
    return QObject::eventFilter(watched, event);
  }
};

void KeepTypedOnEsc(QDialog *window) { window->installEventFilter(new EscKeeper(window)); }

}  // namespace

void RunGeodesyWindow(QDialog *window) {
  window->exec();
  if (window->isVisible()) {
    window->setAttribute(Qt::WA_DeleteOnClose);
  } else {
    delete window;
  }
}

void ShowAgainModeless(QDialog *window) {
  if (window->isHidden()) {
    window->setWindowModality(Qt::NonModal);
    window->show();
  }
  window->raise();
  window->activateWindow();
}

// ---------------------------------------------------------------- HDcal

HDcal::HDcal(Session &session, QWidget *parent)
    : QDialog(parent), session_(session), ui_(session.ui) {
  setWindowTitle("投影计算");
  KeepTypedOnEsc(this);
  auto *top = new QVBoxLayout(this);
  auto *menu = new QMenuBar(this);
  menu->addMenu("| 图号转换")->addAction("新旧图号转换", this, &HDcal::OpenMapTool);
  top->setMenuBar(menu);
  auto *plan = new QGroupBox("计算方案");
  auto *pl = new QVBoxLayout(plan);
  const char *modes[3] = {"正算(经纬度转直角坐标)", "反算(直角坐标转经纬度)", "换带计算"};
  for (int i = 0; i < 3; ++i) {
    Option2[i] = new QRadioButton(modes[i]);
    pl->addWidget(Option2[i]);
    connect(Option2[i], &QRadioButton::clicked, this, &HDcal::ModeChanged);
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
    connect(Label11[i], &QPushButton::clicked, this, [this, i] { Label11_Click(i); });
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
  connect(Command1, &QPushButton::clicked, this, &HDcal::Command1_Click);
  connect(Command3, &QPushButton::clicked, this, &HDcal::Command3_Click);
  connect(Command5, &QPushButton::clicked, this, &HDcal::Command5_Click);
  connect(Command7, &QPushButton::clicked, this, &HDcal::Command7_Click);
  connect(Command2, &QPushButton::clicked, this, &HDcal::Command2_Click);
  connect(Command4, &QPushButton::clicked, this, &HDcal::Command4_Click);
  connect(Command6, &QPushButton::clicked, this, &HDcal::Command6_Click);
  for (QLineEdit *e : {Text2, Text3, Text5, Text6})
    connect(e, &QLineEdit::textChanged, this, [this, e] { Hints(e); });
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
  if (const auto xy = HdcalPick(session_)) {
    Text2->setText(Q((*xy)[0]));
    Text3->setText(Q((*xy)[1]));
  }
  ShowAgainModeless(this);
}

void HDcal::Command4_Click() {
  HdcalDraw(session_, {S(Text2), S(Text3), S(Text5), S(Text6), Combo1->currentText().toStdString(),
                       S(Text7), S(Text8)});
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
  SheetLabelCommand(session_, Label11[index]->text().toStdString(), S(Text7),
                    SettingsOf(Combo1, Option1[1]), Option3[0]->isChecked());
}

void HDcal::Command7_Click() {
  DxfZoneRequest r;
  r.mode = Option2[2]->isChecked()   ? HdcalMode::ZoneChange
           : Option2[0]->isChecked() ? HdcalMode::Forward
                                     : HdcalMode::Inverse;
  r.text7 = S(Text7);
  r.text8 = S(Text8);
  r.combo = Combo1->currentText().toStdString();
  r.falseEasting = Option1[1]->isChecked();
  RunDxfZoneChange(r, session_);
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

// ---------------------------------------------------------------- MAPtool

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
    connect(Option1[i], &QRadioButton::clicked, this,
            [this, i, hints] { Label1_4->setText(hints[i]); });
  }
  Option1[0]->setChecked(true);
  rl->addLayout(opts);
  rl->addWidget(new QLabel("旧图号：")), rl->addWidget(Text1[1]), rl->addWidget(Label1_4);
  rl->addWidget(new QLabel("新图号：")), rl->addWidget(Text1[3]);
  top->addWidget(left), top->addWidget(right);
  connect(Text1[0], &QLineEdit::returnPressed, this, &MAPtool::NewToOld);
  connect(Text1[1], &QLineEdit::returnPressed, this, &MAPtool::OldToNew);
  for (QLineEdit *t : Text1)
    connect(t, &QLineEdit::textChanged, this, [this] {
      if (Text1[2]->text().isEmpty()) Text1[2]->setEnabled(false);
    });
}

void MAPtool::NewToOld() {
  if (TextLength(TrimBlanks(S(Text1[0]))) != 10) {
    ui_.messageBox("图号位数有错！", "错误", MsgIcon::Stop);
    return;
  }
  Text1[2]->setText(Q(NewTfhToOld(S(Text1[0]), ui_)));
  Text1[2]->setEnabled(true);
}

void MAPtool::OldToNew() {
  static constexpr int kScales[4] = {10000, 25000, 50000, 100000};
  int scale = kScales[0];
  for (int i = 0; i < 4; ++i)
    if (Option1[i]->isChecked()) scale = kScales[i];
  Text1[3]->setText(Q(oldTOnewMAP(S(Text1[1]), scale, ui_)));
}

// ---------------------------------------------------------------- zbfy

zbfy::zbfy(Session &session, QWidget *parent)
    : QDialog(parent), session_(session), ui_(session.ui) {
  setWindowTitle("角度计算");
  KeepTypedOnEsc(this);
  auto *g = new QGridLayout(this);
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
    connect(Command22[i], &QPushButton::clicked, this, [this, i] { Command22_Click(i); });
  }
  g->addWidget(Command22[0], 6, 1), g->addWidget(Command22[1], 6, 2);
  g->addWidget(Command22[2], 5, 3);
  Command13 = new QPushButton("计 算");
  g->addWidget(Command13, 7, 2);
  g->addWidget(new QLabel("可通过“拾取”功能于Autocad系统中获取坐标"), 8, 0, 1, 4);
  // Enter in a box computes; a pick (which hides the window) takes a click.
  for (QPushButton *b : Command22) b->setAutoDefault(false);
  Command13->setDefault(true);
  connect(Command13, &QPushButton::clicked, this, &zbfy::Command13_Click);
}

void zbfy::Command13_Click() {
  try {
    const StakeOutInput in{S(Text22[2]), S(Text22[3]), S(Text22[5]), S(Text22[6]),
                           S(Text22[7]), S(Text22[8]), S(Text22[9])};
    ui_.messageBox(StakeOutMessage(in, ui_), "计算结果", MsgIcon::Exclamation);
  } catch (const VbError &) {
    // a value that is no number gives no result
  }
}

void zbfy::Command22_Click(int index) {
  static constexpr int kBoxes[3][2] = {{2, 3}, {5, 6}, {8, 9}};
  if (index < 0 || index > 2) return;
  hide();
  if (const auto xy = StakeOutPick(session_, index)) {
    Text22[kBoxes[index][0]]->setText(Q((*xy)[0]));
    Text22[kBoxes[index][1]]->setText(Q((*xy)[1]));
  }
  ShowAgainModeless(this);
}

// ---------------------------------------------------------------- tool

tool::tool(Session &session, QWidget *parent)
    : QDialog(parent), session_(session), ui_(session.ui) {
  setWindowTitle("常用工具");
  KeepTypedOnEsc(this);
  auto *top = new QVBoxLayout(this);
  auto *menu = new QMenuBar(this);
  menu->addMenu("工具")->addAction("I角计算", this, [this] {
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
  connect(c16, &QPushButton::clicked, this, &tool::Command16_Click);
  connect(c6, &QPushButton::clicked, this, &tool::Command6_Click);
  connect(c2, &QPushButton::clicked, this, &tool::Command2_Click);
  connect(c3, &QPushButton::clicked, this, &tool::Command3_Click);
  connect(c1, &QPushButton::clicked, this, &tool::Command1_Click);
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
void tool::Command1_Click() { PlotNamedPoint(session_, S(Text10)); }
void tool::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::RightButton) {
    Text1->setVisible(true);
    Text1->move(event->position().toPoint());
  }
  QDialog::mousePressEvent(event);
}

// ---------------------------------------------------------------- Iangle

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
  for (int i = 0; i < 22; ++i) Text1[i] = new QLineEdit(i < 16 ? init[i] : "");
  for (int r = 0; r < 4; ++r) {
    g->addWidget(new QLabel(QString::number(r + 1)), 4 + r, 0);
    for (int c = 0; c < 4; ++c) g->addWidget(Text1[c * 4 + r], 4 + r, c + 1);
  }
  g->addWidget(new QLabel("中数"), 8, 0);
  for (int c = 0; c < 4; ++c) g->addWidget(Text1[16 + c], 8, c + 1);
  g->addWidget(new QLabel("高差"), 9, 0);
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
  connect(clear, &QPushButton::clicked, this, &Iangle::Clear);
  connect(calc, &QPushButton::clicked, this, &Iangle::Compute);
  connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

void Iangle::Clear() {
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

// ---------------------------------------------------------------- frmCoorTrans

frmCoorTrans::frmCoorTrans(Session &session, QWidget *parent)
    : QDialog(parent), session_(session), ui_(session.ui) {
  setWindowTitle("坐标转换");
  KeepTypedOnEsc(this);
  auto *top = new QVBoxLayout(this);
  auto *frames = new QHBoxLayout;
  auto *f1 = new QGroupBox("二维坐标转换");
  auto *g1 = new QGridLayout(f1);
  auto *p2 = new QGroupBox("输入转换参数"), *d2 = new QGroupBox("转换数据");
  auto *gp2 = new QGridLayout(p2), *gd2 = new QGridLayout(d2);
  g1->addWidget(p2, 0, 0, 1, 4), g1->addWidget(d2, 1, 0, 1, 4);
  auto box = [](const char *t) { return new QLineEdit(t); };
  txtK2 = box("0"), txtE2 = box("0"), txtdX2 = box("0"), txtdY2 = box("0");
  txtX2 = box("2554859.6743"), txtY2 = box("543304.8520"), txtXx2 = box(""), txtYy2 = box("");
  auto *rotLabel = new QLabel("旋转角：");
  rotLabel->setToolTip("度分秒格式");
  gp2->addWidget(new QLabel("尺度参数："), 0, 0), gp2->addWidget(txtK2, 0, 1);
  gp2->addWidget(rotLabel, 1, 0), gp2->addWidget(txtE2, 1, 1);
  gp2->addWidget(new QLabel("平移参数："), 2, 0), gp2->addWidget(txtdX2, 2, 1),
      gp2->addWidget(txtdY2, 2, 2);
  Label4 = new QPushButton("x=");
  Label5 = new QPushButton("y=");
  for (QPushButton *b : {Label4, Label5}) {
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip("拾取坐标");
  }
  connect(Label4, &QPushButton::clicked, this, &frmCoorTrans::Label4_Click);
  connect(Label5, &QPushButton::clicked, this, &frmCoorTrans::Label5_Click);
  gd2->addWidget(Label4, 0, 0), gd2->addWidget(txtX2, 0, 1);
  gd2->addWidget(new QLabel("x'="), 0, 2), gd2->addWidget(txtXx2, 0, 3);
  gd2->addWidget(Label5, 1, 0), gd2->addWidget(txtY2, 1, 1);
  gd2->addWidget(new QLabel("y'="), 1, 2), gd2->addWidget(txtYy2, 1, 3);
  g1->addWidget(
      new QLabel("二维坐标转换公式：x'=(x·cosθ+y·sinθ)(1+m)+dX  y'=(y·cosθ−x·sinθ)(1+m)+dY"), 5, 0,
      1, 4);
  g1->addWidget(new QLabel("公式不同，参数也不同"), 6, 0, 1, 4);
  auto *c2 = new QPushButton("正算"), *cc2 = new QPushButton("反算"),
       *cl2 = new QPushButton("清零");
  g1->addWidget(c2, 7, 1), g1->addWidget(cc2, 7, 2), g1->addWidget(cl2, 7, 3);
  auto *f4 = new QGroupBox("三维坐标转换");
  auto *g4top = new QGridLayout(f4);
  auto *p3 = new QGroupBox("输入转换参数"), *d3 = new QGroupBox("转换数据");
  auto *g4 = new QGridLayout(p3), *gd3 = new QGridLayout(d3);
  g4top->addWidget(p3, 0, 0, 1, 4), g4top->addWidget(d3, 1, 0, 1, 4);
  txtK3 = box("0"), txtEx = box("0"), txtEy = box("0"), txtEz = box("0");
  txtdX3 = box("0"), txtdY3 = box("0"), txtDz3 = box("0");
  txtX3 = box("1.2"), txtY3 = box("2.3"), txtZ3 = box("3.4");
  txtXx3 = box(""), txtYy3 = box(""), txtZz3 = box("");
  g4->addWidget(new QLabel("尺度参数："), 0, 0), g4->addWidget(txtK3, 0, 1);
  g4->addWidget(new QLabel("旋转角：εx εy εz"), 1, 0);
  g4->addWidget(txtEx, 1, 1), g4->addWidget(txtEy, 1, 2), g4->addWidget(txtEz, 1, 3);
  g4->addWidget(new QLabel("平移参数：δx δy δz"), 2, 0);
  g4->addWidget(txtdX3, 2, 1), g4->addWidget(txtdY3, 2, 2), g4->addWidget(txtDz3, 2, 3);
  gd3->addWidget(new QLabel("x= y= z="), 0, 0);
  gd3->addWidget(txtX3, 0, 1), gd3->addWidget(txtY3, 0, 2), gd3->addWidget(txtZ3, 0, 3);
  gd3->addWidget(new QLabel("x'= y'= z'="), 1, 0);
  gd3->addWidget(txtXx3, 1, 1), gd3->addWidget(txtYy3, 1, 2), gd3->addWidget(txtZz3, 1, 3);
  g4top->addWidget(
      new QLabel("三维坐标转换公式：(x′,y′,z′)=(1+m)·[[1,εZ,−εY],[−εZ,1,εX],[εY,−εX,1]]"
                 "·(x,y,z)+(Δx,Δy,Δz)"),
      2, 0, 1, 4);
  auto *c3 = new QPushButton("正算"), *cc3 = new QPushButton("反算"),
       *cl3 = new QPushButton("清零");
  g4top->addWidget(c3, 3, 1), g4top->addWidget(cc3, 3, 2), g4top->addWidget(cl3, 3, 3);
  frames->addWidget(f1), frames->addWidget(f4);
  top->addLayout(frames);
  auto *row = new QHBoxLayout;
  Check1 = new QCheckBox("计算转换参数");
  auto *exit = new QPushButton("退出程序");
  row->addWidget(Check1), row->addStretch(), row->addWidget(exit);
  top->addLayout(row);
  Frame7 = new QGroupBox("控制点文件");
  auto *f7 = new QHBoxLayout(Frame7);
  txtFileName = new QLineEdit("控制点.txt");
  auto *brow = new QPushButton("…"), *calc = new QPushButton("计算转换参数");
  f7->addWidget(new QLabel("选择文件")), f7->addWidget(txtFileName), f7->addWidget(brow);
  f7->addWidget(calc);
  top->addWidget(Frame7);
  Frame7->setVisible(false);
  connect(Check1, &QCheckBox::toggled, this, [this](bool on) {
    // The window grows for the frame and gives its room back after.
    Frame7->setVisible(on);
    layout()->activate();
    adjustSize();
  });
  // Two computations stand side by side, and x= and y= pick in the drawing:
  // Enter in a box presses none of them.
  for (QPushButton *b : findChildren<QPushButton *>()) b->setAutoDefault(false);
  connect(exit, &QPushButton::clicked, this, &QDialog::accept);
  connect(c2, &QPushButton::clicked, this, &frmCoorTrans::cmdCalc2_Click);
  connect(cc2, &QPushButton::clicked, this, &frmCoorTrans::cmdconCalc2_Click);
  connect(c3, &QPushButton::clicked, this, &frmCoorTrans::cmdCalc3_Click);
  connect(cc3, &QPushButton::clicked, this, &frmCoorTrans::cmdconCalc3_Click);
  connect(calc, &QPushButton::clicked, this, &frmCoorTrans::cmdCalc_Click);
  connect(brow, &QPushButton::clicked, this, &frmCoorTrans::cmdBrowFile_Click);
  connect(cl2, &QPushButton::clicked, this, [this] {
    for (QLineEdit *e : {txtX2, txtY2, txtXx2, txtYy2}) e->setText("");
  });
  connect(cl3, &QPushButton::clicked, this, [this] {
    for (QLineEdit *e : {txtX3, txtY3, txtZ3, txtXx3, txtYy3, txtZz3}) e->setText("");
  });
  connect(txtK2, &QLineEdit::textChanged, this, [this] { txtK2->setToolTip(txtK2->text()); });
  connect(txtE2, &QLineEdit::textChanged, this, [this] {
    try {
      if (auto v = TryReadNumber(S(txtE2)))
        txtE2->setToolTip(
            Q("度.分秒格式:" + NumberPattern(static_cast<double>(RadToDms(static_cast<float>(*v))),
                                             "0.0000000000")));
    } catch (const VbError &) {
      // beyond the range of a number: the tooltip stays
    }
  });
}

namespace {
double N(const QLineEdit *e) { return LeadingNumber(e->text().toStdString()); }
// Results into their boxes with four decimals; a result beyond the range of a
// number is an overflow, and then no box is written.
void SetResults(std::initializer_list<std::pair<QLineEdit *, double>> results) {
  for (const auto &[box, v] : results)
    if (!std::isfinite(v)) throw OverflowError();
  for (const auto &[box, v] : results) box->setText(Q(NumberPattern(v, "0.0000")));
}
}  // namespace

void frmCoorTrans::cmdCalc2_Click() {
  try {
    cmdCalc2_ClickBody();
  } catch (const VbError &) {
    // a box or a result beyond the range of a number: no result
    ui_.messageBox("输入格式不对！", "错误", MsgIcon::Stop);
  }
}

void frmCoorTrans::cmdCalc2_ClickBody() {
  const PlaneParameters p{N(txtK2), N(txtE2), N(txtdX2), N(txtdY2)};
  const Plane r = PlaneForward(p, N(txtX2), N(txtY2));
  SetResults({{txtXx2, r.x}, {txtYy2, r.y}});
}

void frmCoorTrans::cmdconCalc2_Click() {
  try {
    cmdconCalc2_ClickBody();
  } catch (const VbError &) {
    // a box or a result beyond the range of a number: no result
    ui_.messageBox("输入格式不对！", "错误", MsgIcon::Stop);
  }
}

void frmCoorTrans::cmdconCalc2_ClickBody() {
  const PlaneParameters p{N(txtK2), N(txtE2), N(txtdX2), N(txtdY2)};
  const auto r = PlaneInverse(p, N(txtXx2), N(txtYy2));
  if (!r) {
    ui_.messageBox("尺度参数错误！", "错误", MsgIcon::Stop);
    return;
  }
  SetResults({{txtX2, r->x}, {txtY2, r->y}});
}

void frmCoorTrans::cmdCalc3_Click() {
  try {
    cmdCalc3_ClickBody();
  } catch (const VbError &) {
    // a box or a result beyond the range of a number: no result
    ui_.messageBox("输入格式不对！", "错误", MsgIcon::Stop);
  }
}

void frmCoorTrans::cmdCalc3_ClickBody() {
  const SpatialParameters p{N(txtK3),  N(txtEx),  N(txtEy), N(txtEz),
                            N(txtdX3), N(txtdY3), N(txtDz3)};
  const Spatial r = SpatialForward(p, {N(txtX3), N(txtY3), N(txtZ3)});
  SetResults({{txtXx3, r.x}, {txtYy3, r.y}, {txtZz3, r.z}});
}

void frmCoorTrans::cmdconCalc3_Click() {
  try {
    cmdconCalc3_ClickBody();
  } catch (const VbError &) {
    // a box or a result beyond the range of a number: no result
    ui_.messageBox("输入格式不对！", "错误", MsgIcon::Stop);
  }
}

void frmCoorTrans::cmdconCalc3_ClickBody() {
  const SpatialParameters p{N(txtK3),  N(txtEx),  N(txtEy), N(txtEz),
                            N(txtdX3), N(txtdY3), N(txtDz3)};
  const auto r = SpatialInverse(p, {N(txtXx3), N(txtYy3), N(txtZz3)});
  if (!r) {
    ui_.messageBox("尺度参数错误！", "错误", MsgIcon::Stop);
    return;
  }
  SetResults({{txtX3, r->x}, {txtY3, r->y}, {txtZ3, r->z}});
}

void frmCoorTrans::cmdCalc_Click() {
  PlaneParameters p;
  try {
    p = EstimatePlaneParameters(ReadControlPointFile(S(txtFileName)));
  } catch (const IllConditionedError &) {
    ui_.messageBox(kIllConditionedText, "错误", MsgIcon::Stop);
    return;
  } catch (const std::exception &) {
    ui_.messageBox("遇到错误！", "错误", MsgIcon::Stop);
    return;
  }
  txtK2->setText(Q(NumberPattern(p.m, "0.0000000000000")));
  txtE2->setText(Q(NumberPattern(p.theta, "0.0000000000000000")));
  txtdX2->setText(Q(NumberPattern(p.dx, "0.00000")));
  txtdY2->setText(Q(NumberPattern(p.dy, "0.00000")));
}

void frmCoorTrans::cmdBrowFile_Click() {
  FileDialogRequest r;
  r.filter = "控制点文件 (*.txt)|*.txt|所有文件 (*.*)|*.*";
  r.filterIndex = 1;
  const auto files = ui_.fileDialog(r);
  if (!files.empty()) txtFileName->setText(Q(files[0]));
}

void frmCoorTrans::Label4_Click() {
  // The drawing window takes the pick only while this window is out of the way.
  hide();
  if (const auto xy = PlanePointPick(session_)) {
    txtX2->setText(Q((*xy)[0]));
    txtY2->setText(Q((*xy)[1]));
  }
  ShowAgainModeless(this);
}

}  // namespace varnoth::geodesy
