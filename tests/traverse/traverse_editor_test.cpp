#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include "common/guarded_connect.h"
#include "common/textfile.h"
#include "traverse/traverse_editor.h"
#include "traverse_test_util.h"

namespace varnoth::traverse {
namespace {

using test::TraverseEnv;

void Key(QWidget *to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
         const QString &text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(to, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(to, &release);
}

// Types a text into the grid's current cell as a person does: the first key
// opens the cell's editor, the rest go to the editor.
QLineEdit *Type(QTableWidget *t, const QString &text) {
  auto editor = [t] { return qobject_cast<QLineEdit *>(t->indexWidget(t->currentIndex())); };
  for (qsizetype i = 0; i < text.size(); ++i) {
    QWidget *to = editor() ? static_cast<QWidget *>(editor()) : t;
    Key(to, text[i].toUpper().unicode(), Qt::NoModifier, text.mid(i, 1));
  }
  return editor();
}

TEST(DxJsWindow, OpensWithCaptionsPromptsAndHiddenPopups) {
  TraverseEnv env;
  DxJs w(env.ctx);
  EXPECT_EQ(w.windowTitle(), "导线分析工具");
  EXPECT_EQ(w.BIAOGE1->item(0, 0)->text(), "已知测站");
  EXPECT_EQ(w.BIAOGE2->item(0, 3)->text(), "前觇垂直角");
  EXPECT_EQ(w.BIAOGE2->rowCount(), 500);
  EXPECT_EQ(w.Combo1->currentText(), "等级");
  EXPECT_EQ(w.Combo2->currentText(), "等高距");
  EXPECT_EQ(w.Combo1->count(), 4);
  EXPECT_FALSE(w.Biaogebianjichidan_ADDnumber->isVisible());
  EXPECT_GT(w.BIAOGE1->columnWidth(1), w.BIAOGE1->columnWidth(0));  // 11 against 7 characters
  EXPECT_NE(w.action("打开控制精灵文件"), nullptr);
  EXPECT_EQ(w.known().lastDataRow(), 1);
}

TEST(DxJsWindow, DeleteAfterTypingClearsOnlyTheSelectedCells) {
  TraverseEnv env;
  DxJs w(env.ctx);
  w.show();
  QTableWidget *t = w.BIAOGE1;
  t->setCurrentCell(1, 0);  // a click on the station's name
  const QStringList row = {"A", "1000", "2000", "50", "B", "1100", "2000", "51", "ok"};
  for (const QString &text : row) Key(Type(t, text), Qt::Key_Tab);
  ASSERT_EQ(t->currentColumn(), 9);  // past the last column of the traverse
  Key(t, Qt::Key_Left, Qt::ShiftModifier);
  Key(t, Qt::Key_Left, Qt::ShiftModifier);
  Key(t, Qt::Key_Delete);
  for (int c = 1; c <= 7; ++c) EXPECT_EQ(w.known().text(c, 2), row[c - 1].toStdString()) << c;
  EXPECT_EQ(w.known().text(8, 2), "");
  EXPECT_EQ(w.known().text(9, 2), "");
  // Two blocks selected apart: each is cleared, nothing between them.
  for (int c = 1; c <= 3; ++c) w.known().setText(c, 3, "9");
  t->clearSelection();
  t->setRangeSelected(QTableWidgetSelectionRange(2, 0, 2, 0), true);
  t->setRangeSelected(QTableWidgetSelectionRange(2, 2, 2, 2), true);
  Key(t, Qt::Key_Delete);
  EXPECT_EQ(w.known().text(1, 3) + w.known().text(2, 3) + w.known().text(3, 3), "9");
}

TEST(DxJsWindow, EscAndEnterKeepTheWindowAndTheText) {
  TraverseEnv env;
  DxJs w(env.ctx);
  w.show();
  QTableWidget *t = w.BIAOGE2;
  t->setCurrentCell(1, 1);
  QLineEdit *editor = Type(t, "90.1");
  ASSERT_NE(editor, nullptr);
  Key(editor, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.observations().text(2, 2), "90.1");
  // Enter goes down a row; it does not start the adjustment.
  Key(t, Qt::Key_Return);
  EXPECT_EQ(t->currentRow(), 2);
  EXPECT_TRUE(env.ui.messages.empty());
}

TEST(DxJsWindow, AdjustsThroughTheButton) {
  TraverseEnv env;
  DxJs w(env.ctx);
  auto lines = ReadLines(varnoth::test::fixture("traverse/ok.CHD"));
  LoadTraverseLines(lines, w.known(), w.observations());
  EXPECT_EQ(w.BIAOGE2->item(4, 0)->text(), "C");
  w.Combo1->setCurrentIndex(1);  // 一级图根
  w.Combo2->setCurrentIndex(0);  // 0.5
  w.Command4->click();
  ASSERT_TRUE(env.ui.messages.empty());
  auto report = env.root / "work" / "P1.CG";
  ASSERT_EQ(env.ui.opened, std::vector<std::string>{report.string()});
  EXPECT_EQ(ReadBytes(report), ReadBytes(varnoth::test::fixture("traverse/ok.CG")));
}

// A traverse longer than the grid's first rows is held whole: 另存为 writes
// every station back, the closing one last.
TEST(DxJsWindow, HoldsEveryStationOfALongTraverse) {
  TraverseEnv env;
  DxJs w(env.ctx);
  std::vector<std::string> lines = {"A,1000,2000,10,B,1100,2000,10",
                                    "C,1500,2500,12,D,1600,2500,12"};
  for (int i = 1; i <= 600; ++i)
    lines.push_back(std::string("S").append(std::to_string(i)) +
                    ",180.0000,100.000,0,1.5,1.5,0,1.5,1.5");
  lines.push_back("C,180.0000");
  lines.push_back("EOF");
  const auto in = env.root / "long.CHD", out = env.root / "again.CHD";
  WriteLines(in, lines);
  env.ui.fileAnswers = {{in.string()}};
  dxjs_openfiles_Click(env.ctx, w);
  EXPECT_EQ(w.observations().lastDataRow(), 602);
  EXPECT_EQ(w.observations().text(1, 602), "C");
  env.ui.fileAnswers = {{out.string()}};
  Dxjs_files_saveas_Click(env.ctx, w);
  const std::vector<std::string> saved = ReadLines(out);
  ASSERT_EQ(saved.size(), lines.size());
  EXPECT_EQ(saved[601].substr(0, 5), "S600,");
  EXPECT_EQ(saved[602].substr(0, 2), "C,");
}

// What a button's step throws is told and the window stays: 平差计算 with
// a plane decimals setting beyond the double range.
TEST(DxJsWindow, AFailingStepIsToldAndTheWindowStays) {
  TraverseEnv env;
  SetActionFailureUi(&env.ui);
  DxJs w(env.ctx);
  LoadTraverseLines(ReadLines(varnoth::test::fixture("traverse/ok.CHD")), w.known(),
                    w.observations());
  w.Combo1->setCurrentIndex(1);
  w.Combo2->setCurrentIndex(0);
  env.settings.SaveCsSet("QW_PM=", "1e999");
  w.Command4->click();
  SetActionFailureUi(nullptr);
  ASSERT_EQ(env.ui.messages.size(), 1u);
  EXPECT_EQ(env.ui.messages[0].text.rfind("“平差计算”出错而中止：", 0), 0u)
      << env.ui.messages[0].text;
  EXPECT_TRUE(env.ui.opened.empty());
}

TEST(DxJsWindow, PopupRuleDeleteKeyAndClear) {
  TraverseEnv env;
  DxJs w(env.ctx);
  w.observations().setText(2, 2, "1");
  w.observations().setText(2, 3, "2");
  w.BIAOGE2->setRangeSelected(QTableWidgetSelectionRange(1, 1, 4, 1), true);
  w.BIAOGE2_MouseUp(2, QPoint(0, 0));
  EXPECT_TRUE(w.Biaogebianjichidan_ADDnumber->isVisible());
  w.Biaogebianjichidan_2->hide();
  w.BIAOGE2_MouseUp(1, QPoint(0, 0));
  EXPECT_FALSE(w.Biaogebianjichidan_ADDnumber->isVisible());
  w.BIAOGE2->clearSelection();
  w.BIAOGE2->setRangeSelected(QTableWidgetSelectionRange(1, 1, 1, 4), true);
  w.BIAOGE2_MouseUp(2, QPoint(0, 0));
  EXPECT_FALSE(w.Biaogebianjichidan_ADDnumber->isVisible());
  w.Biaogebianjichidan_2->hide();
  // Delete on columns 1 to 3 of rows 1 to 3 leaves the captions.
  w.BIAOGE2->clearSelection();
  w.BIAOGE2->setRangeSelected(QTableWidgetSelectionRange(0, 0, 2, 2), true);
  w.BIAOGE2_KeyDown(46);
  EXPECT_EQ(w.observations().text(2, 2), "");
  EXPECT_EQ(w.observations().text(1, 1), "测站");
  // 清空数据 after an import asks first.
  w.observations().setText(1, 30, "X");
  w.setStationCountText("4");
  env.ui.msgAnswers = {MsgResult::Yes};
  w.action("清空数据")->trigger();
  EXPECT_EQ(w.observations().text(1, 30), "");
  EXPECT_EQ(w.Label1_2->text(), "");
  EXPECT_EQ(env.ui.messages.at(0).text, "是否清除数据？");
}

}  // namespace
}  // namespace varnoth::traverse
