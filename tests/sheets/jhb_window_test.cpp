#include "sheets/jhb_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "sheets_host.h"

namespace varnoth::sheets {
namespace {

using test::SheetsHost;
using test::Texts;

TEST(JhbWindow, ControlsAndStartValues) {
  SheetsHost h;
  jhb w(h.session);
  EXPECT_EQ(w.windowTitle().toStdString(), "注记南方格式的分幅图接合表");
  EXPECT_EQ(w.Label2->text().toStdString(), "注：该功能只适用于1：500地形图(南方格式)");
  EXPECT_EQ(w.Option1[0]->text().toStdString(), "50-40图框");
  EXPECT_EQ(w.Option1[1]->text().toStdString(), "50-50图框");
  EXPECT_TRUE(w.Option1[0]->isChecked());
  EXPECT_FALSE(w.Option1[1]->isChecked());
  EXPECT_EQ(w.Label1[0]->text().toStdString(), "X坐标整数位数");
  EXPECT_EQ(w.Label1[1]->text().toStdString(), "Y坐标整数位数");
  EXPECT_EQ(w.Text1[0]->text().toStdString(), "7");
  EXPECT_EQ(w.Text1[1]->text().toStdString(), "6");
  EXPECT_EQ(w.Check1->text().toStdString(), "批量处理图幅");
  EXPECT_FALSE(w.Check1->isChecked());
  EXPECT_EQ(w.Command1->text().toStdString(), "选择文件执行");
  EXPECT_EQ(w.Command2->text().toStdString(), "选择文件名列表执行");
  EXPECT_EQ(w.Command2->toolTip().toStdString(),
            "可由[工具]下的'生成文件路径列表'中生成文件列表进行操作");
  EXPECT_EQ(w.frame(), kJhbStartFrame);
  // One group: choosing the other frame clears the first.
  w.Option1[1]->click();
  EXPECT_FALSE(w.Option1[0]->isChecked());
  EXPECT_EQ(w.frame(), FrameOption::k5050);

  w.show();
  // The whole dialog fits the smallest screen, nothing cut.
  EXPECT_LE(w.width(), 1366);
  EXPECT_LE(w.height(), 768);
  EXPECT_GE(w.width(), w.minimumSizeHint().width());
  if (const char *dir = std::getenv("VARNOTH_SCREENSHOTS"))
    w.grab().save(QString::fromUtf8(dir) + "/jhb.png");
}

TEST(JhbWindow, ButtonsRunTheirRuns) {
  SheetsHost h;
  CommandRegistry registry;
  RegisterJhbProcedures(registry);
  h.session.commands = &registry;
  cad::Document *d = h.Open("ac50tk_sheet.dxf");
  jhb w(h.session);
  w.Option1[1]->click();
  w.Text1[0]->setText("9");  // shown only: changes nothing
  w.Command1->click();       // batch box clear: the active drawing
  EXPECT_EQ(Texts(*d).size(), 8u);
  EXPECT_EQ(h.input.commandLine.back(), "OK！finish");

  w.Check1->click();
  w.Command1->click();  // batch box set: the file dialog (cancelled)
  ASSERT_EQ(h.ui.fileRequests.size(), 1u);
  EXPECT_EQ(h.ui.fileRequests[0].title, "批量注记接合表数据");
  EXPECT_EQ(h.ui.fileRequests[0].filter, "所有文件(*.Dxf)|*.Dxf");
  w.Command2->click();  // the folder picker (cancelled)
  EXPECT_EQ(h.ui.folderPrompts, (std::vector<std::string>{"请选择要操作的目录"}));
  EXPECT_EQ(Texts(*d).size(), 8u);
}

TEST(JhbWindow, MenuItemShowsItModalWithStartValues) {
  SheetsHost h;
  std::string seen;
  bool modal = false, startFrame = false;
  QTimer::singleShot(0, [&] {
    auto *w = qobject_cast<jhb *>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    seen = w->windowTitle().toStdString();
    modal = w->isModal();
    startFrame = w->Option1[0]->isChecked();
    w->reject();
  });
  addjiehebiaozb_Click(h.session, nullptr);
  EXPECT_EQ(seen, "注记南方格式的分幅图接合表");
  EXPECT_TRUE(modal);
  EXPECT_TRUE(startFrame);
}

}  // namespace
}  // namespace varnoth::sheets
