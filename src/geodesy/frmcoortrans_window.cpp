#include "geodesy/frmcoortrans_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "cad/automation/session.h"
#include "cad/view/window_button.h"
#include "common/angles.h"
#include "common/guarded_connect.h"
#include "common/numfmt.h"
#include "common/ui.h"
#include "common/vberror.h"
#include "geodesy/drawing_commands.h"
#include "geodesy/similarity.h"
#include "geodesy/window_support.h"

namespace varnoth::geodesy {

namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }
std::string S(const QLineEdit *e) { return e->text().toStdString(); }

}  // namespace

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
  GuardedConnect(Label4, &QPushButton::clicked, this, &frmCoorTrans::Label4_Click);
  GuardedConnect(Label5, &QPushButton::clicked, this, &frmCoorTrans::Label5_Click);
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
  GuardedConnect(Check1, &QCheckBox::toggled, this, [this](bool on) {
    // The window grows for the frame and gives its room back after.
    Frame7->setVisible(on);
    layout()->activate();
    adjustSize();
  });
  // Two computations stand side by side, and x= and y= pick in the drawing:
  // Enter in a box presses none of them.
  for (QPushButton *b : findChildren<QPushButton *>()) b->setAutoDefault(false);
  GuardedConnect(exit, &QPushButton::clicked, this, &QDialog::accept);
  GuardedConnect(c2, &QPushButton::clicked, this, &frmCoorTrans::cmdCalc2_Click);
  GuardedConnect(cc2, &QPushButton::clicked, this, &frmCoorTrans::cmdconCalc2_Click);
  GuardedConnect(c3, &QPushButton::clicked, this, &frmCoorTrans::cmdCalc3_Click);
  GuardedConnect(cc3, &QPushButton::clicked, this, &frmCoorTrans::cmdconCalc3_Click);
  GuardedConnect(calc, &QPushButton::clicked, this, &frmCoorTrans::cmdCalc_Click);
  GuardedConnect(brow, &QPushButton::clicked, this, &frmCoorTrans::cmdBrowFile_Click);
  GuardedConnect(cl2, &QPushButton::clicked, this, [this] {
    for (QLineEdit *e : {txtX2, txtY2, txtXx2, txtYy2}) e->setText("");
  });
  GuardedConnect(cl3, &QPushButton::clicked, this, [this] {
    for (QLineEdit *e : {txtX3, txtY3, txtZ3, txtXx3, txtYy3, txtZz3}) e->setText("");
  });
  GuardedConnect(txtK2, &QLineEdit::textChanged, this,
                 [this] { txtK2->setToolTip(txtK2->text()); });
  GuardedConnect(txtE2, &QLineEdit::textChanged, this, [this] {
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
  PressButton(this, session_, kPlanePickProcedure);
  ShowAgainModeless(this);
}

void RegisterCoorTransProcedures(CommandRegistry &registry) {
  RegisterCommand(
      registry, kPlanePickProcedure,
      [](Session &s, int) {
        const auto xy = PlanePointPick(s);
        if (!xy) return;
        if (frmCoorTrans *w = PressingWindow<frmCoorTrans>()) {
          w->txtX2->setText(Q((*xy)[0]));
          w->txtY2->setText(Q((*xy)[1]));
        }
      },
      CommandNeeds::Drawing);
}

}  // namespace varnoth::geodesy
