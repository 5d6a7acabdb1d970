/*
 * Checks LunarDateText, which turns a Gregorian date into a lunar-calendar text, on fixed dates
 * inside its table, on dates before it or invalid, on dates after it, and on every table day
 * against ICU's Chinese calendar. IcuChinese builds the same text form from ICU's fields, so the
 * two strings can be compared whole. Days where the two calendars are known to part are listed in
 * kKnownDifferences and are only counted there, never failed.
 */
#include "common/lunar.h"

#include <gtest/gtest.h>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace varnoth {
namespace {

using std::chrono::year_month_day;

constexpr year_month_day Ymd(int y, unsigned m, unsigned d) {
  return year_month_day{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
}

TEST(LunarDateText, KnownDates) {
  const struct {
    year_month_day date;
    const char *text;
  } cases[] = {
      {Ymd(1921, 2, 8), "农历辛酉年(鸡)正月初一"},
      {Ymd(2010, 2, 14), "农历庚寅年(虎)正月初一"},
      {Ymd(2010, 3, 11), "农历庚寅年(虎)正月廿六"},
      {Ymd(2020, 5, 23), "农历庚子年(鼠)闰四月初一"},
      {Ymd(2009, 6, 23), "农历己丑年(牛)闰五月初一"},
      {Ymd(2021, 2, 11), "农历庚子年(鼠)腊月三十"},
      {Ymd(1949, 10, 1), "农历己丑年(牛)八月初十"},
      {Ymd(1984, 2, 2), "农历甲子年(鼠)正月初一"},
      {Ymd(2000, 2, 29), "农历庚辰年(龙)正月廿五"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(LunarDateText(c.date), c.text)
        << static_cast<int>(c.date.year()) << "-" << static_cast<unsigned>(c.date.month()) << "-"
        << static_cast<unsigned>(c.date.day());
  }
}

// The table's first day is 1921-02-08, the first day of the first month above, so the day before
// already falls outside; February 30 and year -5 show that invalid dates get the same out-of-range
// text.
TEST(LunarDateText, BeforeTheTableOrInvalid) {
  for (auto date : {Ymd(1921, 2, 7), Ymd(1900, 1, 1), Ymd(2010, 2, 30), Ymd(-5, 1, 1)}) {
    EXPECT_EQ(LunarDateText(date), kLunarOutOfRangeText);
  }
}

// After the table's last day the date comes from ICU's Chinese calendar, in
// the table's own form.
TEST(LunarDateText, AfterTheTable) {
  const struct {
    year_month_day date;
    const char *text;
  } cases[] = {
      {Ymd(2021, 2, 12), "农历辛丑年(牛)正月初一"}, {Ymd(2023, 3, 22), "农历癸卯年(兔)闰二月初一"},
      {Ymd(2023, 4, 20), "农历癸卯年(兔)三月初一"}, {Ymd(2026, 12, 12), "农历丙午年(马)十一月初四"},
      {Ymd(2027, 2, 5), "农历丙午年(马)腊月廿九"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(LunarDateText(c.date), c.text)
        << static_cast<int>(c.date.year()) << "-" << static_cast<unsigned>(c.date.month()) << "-"
        << static_cast<unsigned>(c.date.day());
  }
}

// ICU's Chinese calendar as the outside reference.
class IcuChinese {
 public:
  IcuChinese() {
    UErrorCode st = U_ZERO_ERROR;
    cal_.reset(icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(),
                                             icu::Locale("zh_CN@calendar=chinese"), st));
    // A failed creation leaves cal_ null, which ok() reports, so the test stops at its ASSERT
    // instead of using a broken calendar.
    if (U_FAILURE(st)) cal_.reset();
  }
  bool ok() const { return cal_ != nullptr; }

  std::string text(year_month_day date) {
    static const char *stems[] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
    static const char *branches[] = {"子", "丑", "寅", "卯", "辰", "巳",
                                     "午", "未", "申", "酉", "戌", "亥"};
    static const char *animals[] = {"鼠", "牛", "虎", "兔", "龙", "蛇",
                                    "马", "羊", "猴", "鸡", "狗", "猪"};
    static const char *months[] = {"正", "二", "三", "四", "五",   "六",
                                   "七", "八", "九", "十", "十一", "腊"};
    static const char *tens[] = {"初", "十", "廿", "三"};
    static const char *units[] = {"十", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    UErrorCode st = U_ZERO_ERROR;
    double days = std::chrono::sys_days(date).time_since_epoch().count();
    // Days since 1970-01-01 become milliseconds at noon GMT, so the instant sits in the middle of
    // the date rather than on its edge.
    cal_->setTime((days + 0.5) * 86400000.0, st);
    // ICU counts the year within the sixty-year cycle from 1, so after subtracting 1 the stem is y
    // % 10 and the branch and animal y % 12: y = 37 gives stems[7] 辛, branches[1] 丑 and animals[1]
    // 牛, as for the year beginning 2021-02-12 above.
    int y = cal_->get(UCAL_YEAR, st) - 1;  // 0 = 甲子
    // ICU's month is zero-based, so it indexes months directly and 11 gives 腊; a leap month is
    // flagged only by UCAL_IS_LEAP_MONTH, which adds 闰.
    int m = cal_->get(UCAL_MONTH, st);
    bool leap = cal_->get(UCAL_IS_LEAP_MONTH, st) != 0;
    int d = cal_->get(UCAL_DATE, st);
    // Days 10, 20 and 30 have their own forms; the rest join a tens word and a units word, so 26
    // gives tens[2] 廿 and units[6] 六, and 1 gives 初一.
    std::string day = d == 10   ? "初十"
                      : d == 20 ? "二十"
                      : d == 30 ? "三十"
                                : std::string(tens[d / 10]) + units[d % 10];
    return std::string("农历") + stems[y % 10] + branches[y % 12] + "年(" + animals[y % 12] + ")" +
           (leap ? "闰" : "") + months[m] + "月" + day;
  }

 private:
  std::unique_ptr<icu::Calendar> cal_;
};

// Months in which ICU's astronomical rule departs from the published
// calendar that the table follows. Inside them the table's answer holds; the
// first day of each is pinned to it.
struct KnownDifference {
  year_month_day from, to;
  const char *tableTextOnFirstDay;
};
// Each range is taken as inclusive at both ends by the check in the test below.
constexpr KnownDifference kKnownDifferences[] = {
    {Ymd(1922, 6, 25), Ymd(1922, 8, 22), "农历壬戌年(狗)闰五月初一"},
    {Ymd(1954, 2, 3), Ymd(1954, 3, 4), "农历甲午年(马)正月初一"},
    {Ymd(1955, 2, 22), Ymd(1955, 3, 23), "农历乙未年(羊)二月初一"},
    {Ymd(1987, 7, 26), Ymd(1987, 9, 22), "农历丁卯年(兔)闰六月初一"},
    {Ymd(1999, 1, 17), Ymd(1999, 2, 15), "农历戊寅年(虎)腊月初一"},
    {Ymd(2012, 8, 17), Ymd(2012, 9, 15), "农历壬辰年(龙)七月初一"},
    {Ymd(2018, 11, 7), Ymd(2018, 12, 6), "农历戊戌年(狗)九月三十"},
};

TEST(LunarDateText, EveryDayOfTheTableAgainstIcu) {
  IcuChinese icu;
  ASSERT_TRUE(icu.ok());
  // Each range's first day must give exactly the table's text, so a change inside these months is
  // still caught even though mismatches there are only counted.
  for (const auto &k : kKnownDifferences) EXPECT_EQ(LunarDateText(k.from), k.tableTextOnFirstDay);

  const auto known = [](std::chrono::sys_days day) {
    for (const auto &k : kKnownDifferences) {
      if (day >= std::chrono::sys_days(k.from) && day <= std::chrono::sys_days(k.to)) return true;
    }
    return false;
  };
  int checked = 0, knownDiffering = 0, unexpected = 0;
  const auto first = std::chrono::sys_days(Ymd(1921, 2, 8));
  const auto last = std::chrono::sys_days(Ymd(2021, 2, 11));
  // checked rises in the loop's step, which also runs after continue, so it counts every day from
  // 1921-02-08 to 2021-02-11 inclusive: 100 years of 365 days, 25 leap days and 4 more days make
  // 36529.
  for (auto day = first; day <= last; day += std::chrono::days(1), ++checked) {
    year_month_day ymd(day);
    std::string ours = LunarDateText(ymd);
    std::string theirs = icu.text(ymd);
    if (ours == theirs) continue;
    if (known(day)) {
      ++knownDiffering;
    } else if (++unexpected <= 10) {
      ADD_FAILURE() << static_cast<int>(ymd.year()) << "-" << static_cast<unsigned>(ymd.month())
                    << "-" << static_cast<unsigned>(ymd.day()) << ": " << ours << " vs ICU "
                    << theirs;
    }
  }
  EXPECT_EQ(checked, 36529);
  EXPECT_EQ(knownDiffering, 268);
  EXPECT_EQ(unexpected, 0);
}

}  // namespace
}  // namespace varnoth
