#include "geodesy/windows.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/paths.h"
#include "common/textfile.h"
#include "common/ui.h"

namespace varnoth::geodesy {
namespace {

Paths TempPaths() {
  const auto root = std::filesystem::temp_directory_path() / "varnoth_geodesy_windows";
  return Paths(root / "data", root / "work", root / "config");
}

TEST(HDcalWindow, ModesComputeCarryAndSheets) {
  ScriptedUi ui;
  const Paths paths = TempPaths();
  HDcal w(ui, paths);
  EXPECT_FALSE(w.Command2->isEnabled());
  w.Text3->setText("112");  // the nearest zone meridian, not 114
  EXPECT_EQ(w.Text7->text(), "111.0000");
  w.Text7->setText("114");
  w.Text2->setText("22.3");
  w.Text3->setText("112.3");
  w.Text7->setText("114");
  w.Command1_Click();
  const QString x = w.Text5->text(), y = w.Text6->text();
  EXPECT_FALSE(x.isEmpty());
  w.Option2[1]->click();
  EXPECT_EQ(w.Label5->text(), "B(dd.mmss)");
  EXPECT_TRUE(w.Text5->text().isEmpty());
  EXPECT_TRUE(w.Command3->isEnabled());
  w.Text2->setText(x);
  w.Text3->setText(y);
  w.Command1_Click();
  EXPECT_EQ(w.Text5->text(), "22.3000000");
  EXPECT_EQ(w.Text6->text(), "112.3000000");  // never 112.2960000
  w.Text5->setText("39.5420");
  w.Text6->setText("116.2330");
  w.Command3_Click();
  EXPECT_EQ(w.Label11[1]->text(), "1:10000 图号：J50G003039");
  EXPECT_EQ(w.Label11[1]->toolTip(), "J-50-5-(23)");
  w.Option3[1]->setChecked(true);
  w.Label11_Click(1);
  const auto lines = ReadLines(paths.resultFile());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "图号：J50G003039");
  EXPECT_EQ(ui.opened.size(), 1u);
  w.Option2[2]->click();
  EXPECT_TRUE(w.Text8->isEnabled());
  w.Text2->setText("");
  w.Command1_Click();
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.messages.back().text, "错误的选项或输入！");
}

TEST(SmallWindows, OneComputationEach) {
  ScriptedUi ui;
  MAPtool m(ui);
  m.OldToNew();
  EXPECT_EQ(m.Text1[3]->text(), "J49G011069");
  m.NewToOld();
  EXPECT_EQ(m.Text1[2]->text(), "F-40-53-D");
  m.Option1[1]->click();
  EXPECT_EQ(m.Label1_4->text(), "格式：F-49-12-A-1");

  zbfy z(ui);
  z.Command13_Click();
  EXPECT_EQ(ui.messages.back().text, "角度=30.0000(°′″) 距离=141.421米");

  Iangle ia(ui);
  ia.Compute();
  EXPECT_EQ(ia.ILine->text(), "I角=-777.34-{0.76}=-778.1″");
  ia.Clear();
  ia.Compute();
  EXPECT_EQ(ui.messages.back().text, "输入有错误！请检查。");

  frmCoorTrans f(ui);
  f.txtK2->setText("0.5");
  f.txtX2->setText("2");
  f.txtY2->setText("4");
  f.cmdCalc2_Click();
  EXPECT_EQ(f.txtXx2->text(), "3.0000");
  EXPECT_EQ(f.txtYy2->text(), "6.0000");
  f.Check1->setChecked(true);
  EXPECT_FALSE(f.Frame7->isHidden());
  f.txtFileName->setText("/nonexistent/control.txt");
  f.cmdCalc_Click();
  EXPECT_EQ(ui.messages.back().text, "遇到错误！");
  EXPECT_EQ(f.txtK2->text(), "0.5");

  tool t(ui);
  t.Command6_Click();
  EXPECT_EQ(ui.messages.back().text, "结果：0度0分0秒");
}

}  // namespace
}  // namespace varnoth::geodesy
