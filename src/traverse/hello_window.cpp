#include "traverse/hello_window.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/fields.h"
#include "common/guarded_connect.h"
#include "common/numfmt.h"
#include "common/settings.h"
#include "common/ui.h"
#include "common/vberror.h"
#include "traverse/hello_calc.h"

namespace varnoth::traverse {

namespace {

QString Q(const char *text) { return QString::fromUtf8(text); }
std::string S(const QLineEdit *box) { return box->text().toStdString(); }

QFrame *Line9(QWidget *parent) {
  auto *line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

bool IsEnter(QEvent *event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent *>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

hello::hello(TraverseContext &ctx, QWidget *parent) : QDialog(parent), ctx_(ctx) {
  setObjectName("hello");
  setWindowTitle(Q("Hello导线平差辅助程序"));
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *Picture7 = new QWidget(this);
  Picture7->setObjectName("Picture7");
  outer->addWidget(Picture7);
  auto *grid = new QGridLayout(Picture7);

  auto label = [&](const char *name, const char *caption) {
    auto *l = new QLabel(Q(caption), Picture7);
    l->setObjectName(name);
    return l;
  };
  auto box = [&](const QString &name, const char *text, const char *tip = nullptr) {
    auto *b = new QLineEdit(Q(text), Picture7);
    b->setObjectName(name);
    if (tip) b->setToolTip(Q(tip));
    return b;
  };
  auto button = [&](const char *name, const char *caption, const char *tip = nullptr) {
    auto *b = new QPushButton(Q(caption), Picture7);
    b->setObjectName(name);
    if (tip) b->setToolTip(Q(tip));
    b->setAutoDefault(false);  // Enter in a box moves on, it presses nothing
    return b;
  };

  int row = 0;
  // The result files.
  Label2[0] = label("Label2_0", "导线文件");
  Label2[0]->setToolTip(Q("点击选择文件"));
  Label2[1] = label("Label2_1", "高程文件");
  for (int i = 0; i < 6; ++i) Text2[i] = box(QString("Text2_%1").arg(i), "");
  for (int i = 0; i < 2; ++i) {
    Label2[i]->setCursor(Qt::PointingHandCursor);
    Label2[i]->installEventFilter(this);
    grid->addWidget(Label2[i], row, 0);
    grid->addWidget(Text2[i], row, 1, 1, 4);
    ++row;
  }
  Command8 = button("Command8", "Hello生成坐标成果表",
                    "生成：SYS.watch.txt app.path\\ZD.scr app.path\\**.XYH");
  grid->addWidget(Command8, row++, 0, 1, 5);

  // Known heights and the height-adjustment input.
  grid->addWidget(label("Label6", "已知点高程： 第一点  第二点"), row, 0, 1, 2);
  Text7 = box("Text7", "");
  Text8 = box("Text8", "");
  grid->addWidget(Text7, row, 2);
  grid->addWidget(Text8, row++, 3);
  Command7 = button("Command7", "高差结果文件->高程平差数据");
  grid->addWidget(Command7, row++, 0, 1, 5);
  grid->addWidget(Line9(Picture7), row++, 0, 1, 5);

  // Slope reduction and the height-difference calculator.
  grid->addWidget(label("Label3", "垂直角    斜距     平 距"), row++, 0, 1, 5);
  Text3 = box("Text3", "", "回车跳到[斜距]");
  Text4 = box("Text4", "", "算下一条数据请回车！");
  Text6 = box("Text6", "0");
  Text6->setStyleSheet("color: blue");
  grid->addWidget(Text3, row, 0);
  grid->addWidget(Text4, row, 1);
  grid->addWidget(Text6, row++, 2);
  Text2[2]->setText("-0.0014");
  const char *calcTips[] = {"垂直角", "斜距", "仪器高", "觇标高"};
  for (int i = 2; i < 6; ++i) {
    Text2[i]->setToolTip(Q(calcTips[i - 2]));
    Text2[i]->setPlaceholderText(Q(calcTips[i - 2]));
    grid->addWidget(Text2[i], row, i - 2);
  }
  Command1 = button("Command1", "高差计算");
  grid->addWidget(Command1, row++, 4);
  grid->addWidget(Line9(Picture7), row++, 0, 1, 5);

  // Orientation-point rename.
  auto *Label40 = label("Label40", "[更改平面结果文件的定向点点号]");
  Label40->setStyleSheet("color: red");
  grid->addWidget(Label40, row++, 0, 1, 5);
  Command60 = button("Command60", "选择要更改的文件",
                     "需要提供已知点成果的文本文件，文件格式为 点名 X坐标 Y坐标 H高程");
  grid->addWidget(Command60, row++, 0, 1, 5);
  grid->addWidget(label("Label16", "已知点成果"), row, 0);
  Text25 = box("Text25", "d:\\yzdcg.txt");
  grid->addWidget(Text25, row++, 1, 1, 4);

  // The list buttons.
  grid->addWidget(label("Label13", "Hello自动化功能"), row++, 0, 1, 5);
  Command14 = button("Command14", "生成导线精度统计表数据", "需要文件目录数据序列");
  Command15 = button("Command15", "生成成果打印文件", "需要文件目录数据序列");
  Command19 = button("Command19", "生成导线目录序列文件",
                     "生成项目文件夹下的导线目录序列（SYS.watch.txt），另存为导线目录序列文件");
  for (auto *b : {Command14, Command15, Command19}) grid->addWidget(b, row++, 0, 1, 5);
  grid->setRowStretch(row, 1);

  // Tab order: the calculator's boxes one after the other, then 高差计算.
  setTabOrder(Text2[2], Text2[3]);
  setTabOrder(Text2[3], Text2[4]);
  setTabOrder(Text2[4], Text2[5]);
  setTabOrder(Text2[5], Command1);

  // hello_Text2_Change: every element copies the calculator's angle and
  // distance into the display's boxes.
  for (auto *t : Text2) {
    t->installEventFilter(this);
    GuardedConnect(t, &QLineEdit::textChanged, this, [this] {
      Text3->setText(Text2[2]->text());
      Text4->setText(Text2[3]->text());
    });
  }
  Text3->installEventFilter(this);
  Text4->installEventFilter(this);
  GuardedConnect(Text3, &QLineEdit::textChanged, this, &hello::recomputeDisplay);
  GuardedConnect(Text4, &QLineEdit::textChanged, this, &hello::recomputeDisplay);

  GuardedConnect(Command1, &QPushButton::clicked, this, &hello::hello_Command1_Click);
  GuardedConnect(Command8, &QPushButton::clicked, this,
                 [this] { runBoxCommand(hello_Command8_Click); });
  GuardedConnect(Command7, &QPushButton::clicked, this,
                 [this] { runBoxCommand(hello_Command7_Click); });
  GuardedConnect(Command60, &QPushButton::clicked, this,
                 [this] { runBoxCommand(hello_Command60_Click); });
  GuardedConnect(Command19, &QPushButton::clicked, this, [this] { hello_Command19_Click(ctx_); });
  GuardedConnect(Command14, &QPushButton::clicked, this, [this] { hello_Command14_Click(ctx_); });
  GuardedConnect(Command15, &QPushButton::clicked, this, [this] { hello_Command15_Click(ctx_); });

  // What a button of the window fails with is told as the window tells
  // its failures: the general message with the error number.
  SetActionFailureWords(this, [this](const std::string &, const StepFailure &f) {
    ctx_.ui.messageBox("处理时发生错误,请检查目录及文件名的正确性。错误号：" +
                           (f.number ? ErrorNumberText(f.number) : f.what) +
                           (f.place.empty() ? "" : "\n" + f.place),
                       "提示", MsgIcon::Stop);
  });

  Timer2 = new QTimer(this);
  Timer2->setInterval(1000);
  GuardedConnect(Timer2, &QTimer::timeout, this, &hello::hello_Timer2_Timer);
  Timer2->start();

  // hello_Form_Load: the known-point file from its setting (a missing key
  // leaves the box empty).
  Text25->setText(QString::fromStdString(ctx_.settings.GetCsSet("已知点成果=")));
  setMinimumWidth(640);  // room for a whole path
  adjustSize();
}

HelloBoxes hello::boxes() const {
  return HelloBoxes{S(Text2[0]), S(Text2[1]), S(Text7), S(Text8), S(Text25)};
}

void hello::runBoxCommand(void (*command)(TraverseContext &, HelloBoxes &)) {
  HelloBoxes b = boxes();
  command(ctx_, b);
}

void hello::hello_Label2_Click(int index) {
  FileDialogRequest request;
  request.title = "选择文件";
  request.filter = "计算结果文件(*.OUT)|*.OUT";
  const auto chosen = ctx_.ui.fileDialog(request);
  // A cancelled dialog leaves the boxes as they are: a path typed in stays.
  if (chosen.empty()) return;
  const std::string name = chosen.front();
  Text2[index]->setText(QString::fromStdString(name));
  if (index != 0) return;
  if (auto height = HelloHeightFileFor(name)) Text2[1]->setText(QString::fromStdString(*height));
}

void hello::hello_Timer2_Timer() {
  Label2[0]->setText(Label2[0]->text() == Q("平面文件") ? Q("点此选择") : Q("平面文件"));
  Label2[1]->setText(Label2[1]->text() == Q("高程文件") ? Q("点此选择") : Q("高程文件"));
}

void hello::recomputeDisplay() {
  Text6->setText(QString::fromStdString(SlopeReductionText(S(Text3), S(Text4))));
}

void hello::hello_Command1_Click() {
  const auto dh = HeightDifference(S(Text2[2]), S(Text2[3]), S(Text2[4]), S(Text2[5]), ctx_.ui);
  if (!dh) return;
  ctx_.ui.messageBox("高差:" + NumberPattern(*dh, "0.000"), "", MsgIcon::Exclamation);
  for (int i = 2; i < 6; ++i) Text2[i]->clear();
  Text2[2]->setFocus();
}

bool hello::eventFilter(QObject *watched, QEvent *event) {
  for (int i = 0; i < 2; ++i)
    if (watched == Label2[i] && event->type() == QEvent::MouseButtonRelease) {
      RunAction(this, Label2[i], [&] { hello_Label2_Click(i); });
      return true;
    }
  if (IsEnter(event)) {
    if (watched == Text3) {
      Text4->setFocus();
      return true;
    }
    if (watched == Text4) {
      Text3->clear();
      Text4->clear();
      Text3->setFocus();
      return true;
    }
    for (auto *t : Text2)
      if (watched == t) {
        focusNextChild();
        return false;  // the Enter itself goes on to the box
      }
  }
  return QDialog::eventFilter(watched, event);
}

void ShowHelloWindow(TraverseContext &ctx, QWidget *parent) {
  hello window(ctx, parent);
  window.setWindowModality(Qt::ApplicationModal);
  window.exec();
}

}  // namespace varnoth::traverse
