/*
 * Tests the about box and the update log. AboutDateText must give the Gregorian date with its
 * lunar date, including a date past the program's own table. Form2 is built on a ScriptedUi that
 * records each message box, so a click can be checked by what the box said. The tests also cover
 * the one-step title scroll, that Form2::Today follows the TZ setting, and RIZHI's list headings
 * and rows.
 */
#include "app/about_box.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <ctime>

#include "app/update_log.h"
#include "common/ui.h"

namespace varnoth {
namespace {

using namespace std::chrono;

// Only a left-button release is sent, at (2,2) inside the widget, and the click checks below
// depend on that release alone reaching the handlers.
void Click(QWidget *w) {
  QPointF at(2, 2);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

TEST(AboutBox, DateAndLunarDate) {
  EXPECT_EQ(AboutDateText(year{2010} / March / 11),
            "当前日期：\r\n03-11-2010\r\n农历庚寅年(虎)正月廿六");
  EXPECT_EQ(AboutDateText(year{2020} / May / 23),
            "当前日期：\r\n05-23-2020\r\n农历庚子年(鼠)闰四月初一");
  // After the program's table (which ends with 2020) from ICU's calendar.
  EXPECT_EQ(AboutDateText(year{2026} / December / 12),
            "当前日期：\r\n12-12-2026\r\n农历丙午年(马)十一月初四");

  // The dialog built with a fixed date shows the same text as AboutDateText, but with "\n" where
  // the function gives "\r\n".
  ScriptedUi ui;
  Form2 box(ui, nullptr, year{2010} / February / 14);
  EXPECT_EQ(box.windowTitle().toStdString(), "关于");
  EXPECT_EQ(box.dateLabel()->text().toStdString(),
            "当前日期：\n02-14-2010\n农历庚寅年(虎)正月初一");
  EXPECT_EQ(box.noteLabel()->text().toStdString().substr(0, 2), "  ");
  EXPECT_EQ(box.titleLabel()->text().toStdString(), "Varnoth");
  EXPECT_EQ(box.timer1()->interval(), 100);
  EXPECT_TRUE(box.timer1()->isActive());
}

TEST(AboutBox, TodayIsTheLocalDate) {
  // Two zones 26 hours apart never share a date, so the UTC date fails in one.
  const char *saved = std::getenv("TZ");
  const std::string restore = saved ? saved : "";
  for (const char *zone : {"EAST-14", "WEST+12"}) {  // POSIX zones: UTC+14, UTC-12
    setenv("TZ", zone, 1);
    tzset();
    // The expected date comes from localtime_r of the same instant, so in each zone Today passes
    // only if it uses the local calendar date.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const year_month_day expected = year{local.tm_year + 1900} /
                                    month{static_cast<unsigned>(local.tm_mon + 1)} /
                                    day{static_cast<unsigned>(local.tm_mday)};
    EXPECT_EQ(Form2::Today(), expected) << zone;
  }
  // TZ is restored, or removed when it was unset before, and tzset rerun, so later tests run in
  // the original zone.
  if (saved)
    setenv("TZ", restore.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(AboutBox, ReleaseList) {
  EXPECT_EQ(AcadReleaseListText(AcadInstalled), "你的计算机中已安装的\rAutoCAD版本有：\r");
  // The predicate accepts only keys containing "R16.0", and with it the listing gains two numbered
  // lines.
  auto only2004 = [](std::string_view key) { return key.find("R16.0") != std::string_view::npos; };
  EXPECT_EQ(AcadReleaseListText(only2004),
            "你的计算机中已安装的\rAutoCAD版本有：\r1： 2004中文版\r2： 2004英文版\r");

  ScriptedUi ui;
  Form2 box(ui);
  // Four clicks give three messages because picture1(0) says nothing; messages 0, 1 and 2 come
  // from label3(2), picture1(1) and label3(0), in that order.
  Click(box.label3(2));
  Click(box.picture1(0));  // does nothing
  Click(box.picture1(1));
  Click(box.label3(0));
  ASSERT_EQ(ui.messages.size(), 3u);
  EXPECT_EQ(ui.messages[0].title, "信息");
  EXPECT_EQ(ui.messages[0].text, "你的计算机中已安装的\rAutoCAD版本有：\r");
  EXPECT_EQ(ui.messages[1].title, "联系");
  EXPECT_EQ(ui.messages[2].title, "电子邮件");
  EXPECT_EQ(ui.messages[2].text.substr(0, 11), "联系：\r\r");
  // label3(1) closes the dialog, leaving it with the Accepted result.
  Click(box.label3(1));
  EXPECT_EQ(box.result(), QDialog::Accepted);
}

TEST(AboutBox, TitleScrollsAndReentersFromTheRight) {
  ScriptedUi ui;
  Form2 box(ui);
  QLabel *title = box.titleLabel();
  // From x = 5 one step moves the title left by one pixel to 4. At x = 1 - width only one pixel
  // still shows, and the next step puts the title at the box's right edge.
  title->move(5, title->y());
  box.scrollTitle();
  EXPECT_EQ(title->x(), 4);
  title->move(-title->width() + 1, title->y());
  box.scrollTitle();
  EXPECT_EQ(title->x(), box.width());
}

TEST(UpdateLog, RowsAndHeadings) {
  RIZHI log;
  EXPECT_EQ(log.windowTitle().toStdString(), "更新日志");
  QTreeWidget *list = log.list();
  EXPECT_EQ(list->headerItem()->text(0).toStdString(), "更新时间");
  EXPECT_EQ(list->headerItem()->text(1).toStdString(), "更新内容描述");
  // Ten rows, the last with an empty time column.
  ASSERT_EQ(list->topLevelItemCount(), 10);
  EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "2009年3月");
  EXPECT_EQ(list->topLevelItem(8)->text(1).toStdString(), "优化制作临时块和插入块的功能");
  EXPECT_TRUE(list->topLevelItem(9)->text(0).isEmpty());
}

}  // namespace
}  // namespace varnoth
