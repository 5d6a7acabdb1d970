#include "geodesy/frmcoortrans_window.h"
#include "geodesy/hdcal_window.h"
#include "geodesy/iangle_window.h"
#include "geodesy/maptool_window.h"
#include "geodesy/tool_window.h"
#include "geodesy/window_support.h"
#include "geodesy/zbfy_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <filesystem>

#include "cad/automation/acad_link.h"
#include "cad/automation/session.h"
#include "common/paths.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "geodesy_host.h"

namespace varnoth::geodesy {
namespace {

using cad::InputAnswer;

// The geodesy host with the windows' registered procedures, which their
// pick buttons run.
struct GeodesyHost : test::GeodesyHost {
  CommandRegistry registry;
  explicit GeodesyHost(bool running = true) : test::GeodesyHost(running) {
    RegisterWindowProcedures(registry);
    session.commands = &registry;
  }
};

TEST(HDcalWindow, ModesComputeCarryAndSheets) {
  GeodesyHost h(false);
  ScriptedUi &ui = h.ui;
  const Paths &paths = h.paths;
  HDcal w(h.session);
  EXPECT_FALSE(w.Command2->isEnabled());
  w.Text3->setText("115");  // one zone up when 115 is no multiple of 3, not the nearest 114
  EXPECT_EQ(w.Text7->text(), "117.0000");
  w.Text3->setText("1e999");  // beyond the range of a number: no hint, no stop
  EXPECT_EQ(w.Text7->text(), "117.0000");
  w.Text2->setText("1e999");
  w.Text7->setText("114");
  w.Text2->setText("22.3015");  // the tip of a packed angle in forward mode
  EXPECT_EQ(w.Text2->toolTip(), "弧度：0.3927718  10进制：22.50417");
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
  EXPECT_EQ(w.Label4->text(), "Lo=114.0000");
  EXPECT_EQ(w.Text7->text(), "114");  // the hint of the inverse leaves the meridian
  w.Text5->setText("90");
  w.Text6->setText("180");
  w.Command3_Click();
  EXPECT_EQ(w.Label11[6]->text(), "1:500000图号：W61B001001");
  // the sheet numbers refuse what is no latitude and longitude
  struct Refusal {
    const char *b, *l, *message;
  } refusals[] = {{"3380000", "500000", "纬度在0-90度之间"},
                  {"-0.1", "100", "纬度在0-90度之间"},
                  {"30", "180.5", "经度在0-180度之间"},
                  {"  ", "116", "数据不能为空！"},
                  {"39°54", "116", "数据格式为其它错误！"}};
  for (const Refusal &r : refusals) {
    w.Text5->setText(r.b);
    w.Text6->setText(r.l);
    w.Command3_Click();
    EXPECT_EQ(ui.messages.back().text, r.message) << r.b;
    EXPECT_EQ(ui.messages.back().title, "错误") << r.b;
    EXPECT_EQ(w.Label11[6]->text(), "1:500000图号：W61B001001") << r.b;  // kept
  }
  w.Text5->setText("39.5420");
  w.Text6->setText("116.2330");
  w.Command3_Click();
  EXPECT_EQ(w.Label11[1]->text(), "1:10000 图号：J50G003039");
  EXPECT_EQ(w.Label11[1]->toolTip(), "J-50-5-(23)");
  w.Option3[1]->setChecked(true);
  w.Text7->setText("");
  w.Label11_Click(1);
  EXPECT_EQ(ui.messages.back().text, "请指定中央子午线！");
  w.Text7->setText("114");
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
  GeodesyHost h(false);
  ScriptedUi &ui = h.ui;
  MAPtool m(ui);
  m.OldToNew();
  EXPECT_EQ(m.Text1[3]->text(), "J49G011069");
  m.NewToOld();
  EXPECT_EQ(m.Text1[2]->text(), "F-40-53-D");
  m.Option1[1]->click();
  EXPECT_EQ(m.Label1_4->text(), "格式：F-49-12-A-1");
  m.Text1[0]->setText(" F40E01001 ");  // nine characters: the old number stays
  m.NewToOld();
  EXPECT_EQ(ui.messages.back().text, "图号位数有错！");
  EXPECT_EQ(m.Text1[2]->text(), "F-40-53-D");

  zbfy z(h.session);
  z.Command13_Click();
  EXPECT_EQ(ui.messages.back().text, "角度=30.0000(°′″) 距离=141.421米");

  Iangle ia(ui);
  ia.Compute();
  EXPECT_EQ(ia.ILine->text(), "I角=-777.34-{0.76}=-778.1″");
  // The means and height differences are results: read-only, not greyed out.
  for (int i = 16; i < 22; ++i) {
    EXPECT_TRUE(ia.Text1[i]->isReadOnly()) << i;
    EXPECT_TRUE(ia.Text1[i]->isEnabled()) << i;
    EXPECT_FALSE(ia.Text1[i]->text().isEmpty()) << i;
  }
  // Enter in a reading computes again; it never clears what was typed.
  ia.show();
  ia.ILine->clear();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(ia.Text1[0], &enter);
  EXPECT_EQ(ia.Text1[0]->text(), "1492");
  EXPECT_EQ(ia.ILine->text(), "I角=-777.34-{0.76}=-778.1″");
  // Esc in a reading does not close the window with what was typed.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(ia.Text1[0], &esc);
  EXPECT_TRUE(ia.isVisible());
  ia.Clear();
  ia.Compute();
  EXPECT_EQ(ui.messages.back().text, "输入有错误！请检查。");

  frmCoorTrans f(h.session);
  f.txtK2->setText("0.5");
  f.txtX2->setText("2");
  f.txtY2->setText("4");
  f.cmdCalc2_Click();
  EXPECT_EQ(f.txtXx2->text(), "3.0000");
  EXPECT_EQ(f.txtYy2->text(), "6.0000");
  f.txtE2->setText("1e999");  // beyond the range of a number: a message, no result
  f.cmdCalc2_Click();
  EXPECT_EQ(ui.messages.back().text, "输入格式不对！");
  EXPECT_EQ(f.txtXx2->text(), "3.0000");
  f.txtE2->setText("1");
  EXPECT_EQ(f.txtE2->toolTip(), "度.分秒格式:57.1744804382");
  f.txtE2->setText("0");
  f.txtX2->setText("1e308");  // a result beyond the range of a number: the same
  f.cmdCalc2_Click();
  EXPECT_EQ(ui.messages.back().text, "输入格式不对！");
  EXPECT_EQ(f.txtYy2->text(), "6.0000");
  f.Check1->setChecked(true);
  EXPECT_FALSE(f.Frame7->isHidden());
  f.txtFileName->setText("/nonexistent/control.txt");
  f.cmdCalc_Click();
  EXPECT_EQ(ui.messages.back().text, "遇到错误！");
  EXPECT_EQ(f.txtK2->text(), "0.5");

  tool t(h.session);
  t.Command6_Click();
  EXPECT_EQ(ui.messages.back().text, "结果：0度0分0秒");
}

TEST(DrawingWindows, PicksFillTheBoxesAndDrawButtonsDraw) {
  GeodesyHost h;
  h.input.answers = {InputAnswer::AtPoint({500100.25, 3380000.5, 0}),
                     InputAnswer::AtPoint({236.60254, 136.60246, 0}), InputAnswer::Esc(),
                     InputAnswer::AtPoint({543304.852, 2554859.674, 0})};

  HDcal w(h.session);
  w.Option2[2]->click();  // zone change: pick and draw enabled
  ASSERT_TRUE(w.Command2->isEnabled());
  w.Command2->click();
  EXPECT_EQ(w.Text2->text(), "3380000.500");
  EXPECT_EQ(w.Text3->text(), "500100.250");
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.windowModality(), Qt::NonModal);
  w.Text7->setText("114");
  w.Text8->setText("117");
  w.Command1_Click();
  ASSERT_TRUE(w.Command4->isEnabled());
  w.Command4->click();
  EXPECT_EQ(h.Last().TextString().value, "北京54坐标系117");
  w.Text5->setText("39.5420");
  w.Text6->setText("116.2330");
  w.Command3_Click();
  w.Label11[6]->click();  // draw the 1:500 000 sheet
  EXPECT_EQ(h.Last().TextString().value, "J50B001001");
  EXPECT_DOUBLE_EQ(h.Last().Height().value, 12800);

  zbfy z(h.session);
  z.Command22[2]->click();
  EXPECT_EQ(z.Text22[8]->text(), "136.6025");
  EXPECT_EQ(z.Text22[9]->text(), "236.6025");
  z.Command22[0]->click();  // Esc: the boxes keep their values
  EXPECT_EQ(h.ui.messages.back().text, "没有获取坐标值。");
  EXPECT_EQ(z.Text22[2]->text(), "100");
  EXPECT_TRUE(z.isVisible());

  frmCoorTrans f(h.session);
  f.Label5->click();
  EXPECT_EQ(f.txtX2->text(), "2554859.674");
  EXPECT_EQ(f.txtY2->text(), "543304.852");

  tool t(h.session);
  t.Command1_Click();
  EXPECT_EQ(h.Last().TextString().value, "I1055");
  EXPECT_EQ(h.input.prompts.size(), 4u);
}

// A value no computation can take is refused with the box it is in named
// (the orientation angle is a circle reading, 0 up to 360); put right, the
// same box computes.
TEST(DrawingWindows, RefusalsNameTheirBox) {
  GeodesyHost h;
  zbfy z(h.session);
  const struct {
    int box;
    const char *text, *says;
  } stakeOut[] = {
      {2, "1e200", "测站点坐标X超出范围！"},
      {9, "1e300", "放样点坐标Y超出范围！"},
      {5, "abc", "定向点坐标X不是数字！"},
      {6, " nan ", "定向点坐标Y不是数字！"},
      {3, "1e999", "测站点坐标Y超出范围！"},
      {7, "1e200", "定向角超出范围（0～360°）！"},
      {7, "1e999", "定向角超出范围（0～360°）！"},
      {7, "360", "定向角超出范围（0～360°）！"},
      // The packed number under 360 whose angle is not: 359°99′99″, 359°60′, 359°59′60″.
      {7, "359.9999", "定向角超出范围（0～360°）！"},
      {7, "359.6", "定向角超出范围（0～360°）！"},
      {7, "359.5960", "定向角超出范围（0～360°）！"},
      {7, "-0.3000", "定向角超出范围（0～360°）！"},
      {7, "abc", "定向角不是数字！"},
      {7, " nan ", "定向角不是数字！"},
      {7, "", "定向角不是数字！"},
  };
  for (const auto &c : stakeOut) {
    const QString kept = z.Text22[c.box]->text();
    z.Text22[c.box]->setText(c.text);
    z.Command13_Click();
    EXPECT_EQ(h.ui.messages.back().text, c.says) << c.text;
    EXPECT_EQ(h.ui.messages.back().title, "错误") << c.text;
    z.Text22[c.box]->setText(kept);
    z.Command13_Click();
    EXPECT_EQ(h.ui.messages.back().text, "角度=30.0000(°′″) 距离=141.421米") << c.text;
  }

  tool t(h.session);
  const struct {
    const char *line, *says;
  } plot[] = {
      {"1e999 nan", "X坐标不是数字！"},
      {"P1 1e999 nan", "X坐标超出范围！"},
      {"P1 2532163.233 inf", "Y坐标不是数字！"},
      {"P1 1e200 496573.073", "X坐标超出范围！"},
  };
  for (const auto &c : plot) {
    const long before = h.doc->GetModelSpace().Count();
    t.Text10->setText(c.line);
    t.Command1_Click();
    EXPECT_EQ(h.ui.messages.back().text, c.says) << c.line;
    EXPECT_EQ(h.doc->GetModelSpace().Count(), before) << c.line;
  }
  const size_t said = h.ui.messages.size();
  t.Text10->setText("P1 abc 496573.073");  // no number reads as 0
  t.Command1_Click();
  EXPECT_EQ(h.Last().TextString().value, "P1");
  EXPECT_EQ(h.ui.messages.size(), said);
}

TEST(DrawingWindows, WithoutAHostTheDrawButtonsGiveTheStandardMessage) {
  GeodesyHost h(false);
  HDcal w(h.session);
  w.Option2[2]->click();
  w.Command4->click();
  w.Text5->setText("39.5420");
  w.Text6->setText("116.2330");
  w.Command3_Click();
  w.Label11[0]->click();
  ASSERT_EQ(h.ui.messages.size(), 2u);
  for (const auto &m : h.ui.messages) EXPECT_EQ(m.text, cad::kNoHostText);
  w.Command2->click();  // the pick says nothing and the dialog comes back
  EXPECT_EQ(h.ui.messages.size(), 2u);
  EXPECT_TRUE(w.isVisible());
}

// With the host up and no drawing open, 拾取 says so once and asks for no
// point; the boxes keep what they hold and the window comes back.
TEST(DrawingWindows, APickWithNoDrawingOpenSaysSoOnce) {
  GeodesyHost h;
  ASSERT_TRUE(h.app.GetDocuments().Close());
  zbfy z(h.session);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    h.ui.messages.clear();
    z.Command22[i]->click();
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text, cad::kNoDrawingText);
    EXPECT_TRUE(h.input.prompts.empty());
    EXPECT_TRUE(z.isVisible());
  }
  EXPECT_EQ(z.Text22[2]->text(), "100");
  EXPECT_EQ(z.Text22[8]->text(), "136.6025");
}

TEST(DrawingWindows, AWindowThatPickedStaysOpenModelessAfterItsModalRun) {
  GeodesyHost h;
  h.input.answers = {InputAnswer::AtPoint({1, 2, 0})};
  QPointer<zbfy> z = new zbfy(h.session);
  QTimer::singleShot(0, z, [&z] { z->Command22[0]->click(); });
  RunGeodesyWindow(z);
  ASSERT_TRUE(z);
  EXPECT_TRUE(z->isVisible());
  EXPECT_EQ(z->Text22[2]->text(), "2.0000");
  z->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(z);

  // A window closed without a pick is gone when its run ends.
  QPointer<tool> t = new tool(h.session);
  QTimer::singleShot(0, t, [&t] { t->reject(); });
  RunGeodesyWindow(t);
  EXPECT_FALSE(t);
}

}  // namespace
}  // namespace varnoth::geodesy
