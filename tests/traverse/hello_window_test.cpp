#include "traverse/hello_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <cstdlib>

#include "traverse/hello_calc.h"
#include "traverse_test_util.h"

namespace varnoth::traverse {
namespace {

using test::TraverseEnv;

TEST(HelloCalc, HeightFileSlopeReductionAndHeightDifference) {
  const std::pair<const char *, std::optional<std::string>> files[] = {
      {"D:\\导线\\A12.OUT", "D:\\导线\\A12H.ouT"},
      {"C:\\x\\ab.cd.OUT", "C:\\x\\ab.cdH.ouT"},  // the last "." counts
      {" /home/u/导线/A12.OUT ", "/home/u/导线/A12H.ouT"},
      {"D:\\a.b\\noext", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &[plane, height] : files) EXPECT_EQ(HelloHeightFileFor(plane), height) << plane;

  EXPECT_EQ(SlopeReductionText("30", "100"), "86.603");
  EXPECT_EQ(SlopeReductionText("", ""), "0.000");
  EXPECT_EQ(SlopeReductionText(" 30abc", "1 00"), "86.603");  // lenient reading

  ScriptedUi ui;
  const auto dh = HeightDifference("30", "100", "1.5", "1.2", ui);
  ASSERT_TRUE(dh);
  EXPECT_NEAR(*dh, 50.3, 1e-9);
  EXPECT_FALSE(HeightDifference("30", "100", "1.5", "", ui));
  EXPECT_FALSE(HeightDifference("30", "1e308", "1e308", "-1e308", ui));
  EXPECT_TRUE(ui.messages.empty());
}

void PressEnter(QWidget *w) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(w, &press);
}

TEST(HelloWindow, ControlsBoxesCalculatorsAndButtons) {
  TraverseEnv env;
  env.settings.SaveCsSet("已知点成果=", "d:\\已知点.txt");
  hello w(env.ctx);
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Hello导线平差辅助程序"));
  EXPECT_EQ(w.Text25->text(), QString::fromUtf8("d:\\已知点.txt"));
  EXPECT_EQ(w.Text2[2]->text(), "-0.0014");
  for (const char *name : {"Label6", "Label3", "Label40", "Label16", "Label13"})
    EXPECT_NE(w.findChild<QLabel *>(name), nullptr) << name;
  const std::pair<QPushButton *, const char *> buttons[] = {
      {w.Command8, "Hello生成坐标成果表"},
      {w.Command7, "高差结果文件->高程平差数据"},
      {w.Command1, "高差计算"},
      {w.Command60, "选择要更改的文件"},
      {w.Command14, "生成导线精度统计表数据"},
      {w.Command15, "生成成果打印文件"},
      {w.Command19, "生成导线目录序列文件"}};
  for (auto [b, caption] : buttons) EXPECT_EQ(b->text(), QString::fromUtf8(caption));

  // Fits the smallest screen the office uses.
  w.show();
  EXPECT_LE(w.frameGeometry().width(), 1366);
  EXPECT_LE(w.frameGeometry().height(), 768 - 40);
  if (const char *shot = std::getenv("VARNOTH_SCREENSHOT")) w.grab().save(shot);

  // The prompts blink.
  w.hello_Timer2_Timer();
  EXPECT_EQ(w.Label2[0]->text(), QString::fromUtf8("平面文件"));
  EXPECT_EQ(w.Label2[1]->text(), QString::fromUtf8("点此选择"));
  w.hello_Timer2_Timer();
  EXPECT_EQ(w.Label2[0]->text(), QString::fromUtf8("点此选择"));
  EXPECT_EQ(w.Label2[1]->text(), QString::fromUtf8("高程文件"));

  // Choosing the plane file derives the height file; the height label only
  // fills its own box. A click on the label asks too.
  env.ui.fileAnswers = {{"D:\\导线\\A12.OUT"}, {"D:\\其它\\B.ouT"}};
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w.Label2[0], &release);
  EXPECT_EQ(env.ui.fileRequests.at(0).title, "选择文件");
  EXPECT_EQ(env.ui.fileRequests.at(0).filter, "计算结果文件(*.OUT)|*.OUT");
  EXPECT_EQ(w.Text2[0]->text(), QString::fromUtf8("D:\\导线\\A12.OUT"));
  EXPECT_EQ(w.Text2[1]->text(), QString::fromUtf8("D:\\导线\\A12H.ouT"));
  w.hello_Label2_Click(1);
  EXPECT_EQ(w.Text2[0]->text(), QString::fromUtf8("D:\\导线\\A12.OUT"));
  EXPECT_EQ(w.Text2[1]->text(), QString::fromUtf8("D:\\其它\\B.ouT"));
  w.hello_Label2_Click(0);  // cancelled: nothing changes
  EXPECT_EQ(w.Text2[0]->text(), QString::fromUtf8("D:\\导线\\A12.OUT"));
  EXPECT_EQ(w.Text2[1]->text(), QString::fromUtf8("D:\\其它\\B.ouT"));

  // The display follows the calculator's boxes and its own; Enter in the
  // distance empties both.
  w.Text2[2]->setText("30");
  w.Text2[3]->setText("100");
  EXPECT_EQ(w.Text3->text(), "30");
  EXPECT_EQ(w.Text6->text(), "86.603");
  w.activateWindow();
  w.Text3->setFocus();
  PressEnter(w.Text3);
  EXPECT_EQ(w.focusWidget(), w.Text4);
  PressEnter(w.Text4);
  EXPECT_EQ(w.focusWidget(), w.Text3);
  // Enter in the calculator's boxes walks them, then on to 高差计算.
  w.Text2[2]->setFocus();
  for (QWidget *next : {static_cast<QWidget *>(w.Text2[3]), static_cast<QWidget *>(w.Text2[4]),
                        static_cast<QWidget *>(w.Text2[5]), static_cast<QWidget *>(w.Command1)}) {
    PressEnter(w.focusWidget());
    EXPECT_EQ(w.focusWidget(), next);
  }
  EXPECT_EQ(w.Text3->text(), "");
  EXPECT_EQ(w.Text6->text(), "0.000");

  // The calculator: nothing with a box empty; the message, then empty boxes.
  w.Text2[2]->setText("30");
  w.Text2[3]->setText("100");
  w.Text2[4]->setText("1.5");
  w.Command1->click();
  EXPECT_TRUE(env.ui.messages.empty());
  EXPECT_EQ(w.Text2[4]->text(), "1.5");
  w.Text2[5]->setText("1.2");
  w.Command1->click();
  ASSERT_EQ(env.ui.messages.size(), 1u);
  EXPECT_EQ(env.ui.messages[0].text, "高差:50.300");
  for (int i = 2; i < 6; ++i) EXPECT_EQ(w.Text2[i]->text(), "") << i;

  // A button reaches its command with the window's boxes.
  w.Text2[0]->clear();
  w.Command8->click();
  EXPECT_EQ(env.ui.messages.back().text, "文件名不能为空！");
  w.Text2[0]->setText("d:\\导线\\none.OUT");
  w.Text2[1]->setText("d:\\导线\\none.H");
  w.Command8->click();
  EXPECT_EQ(env.ui.messages.back().text, "错误的文件或文件名！");
}

TEST(HelloWindow, MissingSettingLeavesTheKnownPointBoxEmpty) {
  TraverseEnv env;
  hello w(env.ctx);
  EXPECT_EQ(w.Text25->text(), "");
}

}  // namespace
}  // namespace varnoth::traverse
