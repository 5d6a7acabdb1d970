#include "common/lunar.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

namespace varnoth {

namespace {

constexpr const char *kStems[] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
constexpr const char *kBranches[] = {"子", "丑", "寅", "卯", "辰", "巳",
                                     "午", "未", "申", "酉", "戌", "亥"};
constexpr const char *kAnimals[] = {"鼠", "牛", "虎", "兔", "龙", "蛇",
                                    "马", "羊", "猴", "鸡", "狗", "猪"};
constexpr const char *kMonths[] = {"正", "二", "三", "四", "五",   "六",
                                   "七", "八", "九", "十", "十一", "腊"};
constexpr const char *kDays[] = {"初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八",
                                 "初九", "初十", "十一", "十二", "十三", "十四", "十五", "十六",
                                 "十七", "十八", "十九", "二十", "廿一", "廿二", "廿三", "廿四",
                                 "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};

// Days that precede each month in a common year.
constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// The text of a lunar date: `cycle` is the year's place in the sixty-year
// cycle (0 = 甲子), `month` 1 to 12, `day` 1 to 30.
std::string LunarText(int cycle, int month, bool leap, int day) {
  std::string text = "农历";
  text += kStems[cycle % 10];
  text += kBranches[cycle % 12];
  text += "年(";
  text += kAnimals[cycle % 12];
  text += ")";
  if (leap) text += "闰";
  text += kMonths[(month + 11) % 12];
  text += "月";
  text += kDays[day - 1];
  return text;
}

// The lunar date from ICU's Chinese calendar, for the dates after the table.
std::string LunarFromIcu(std::chrono::year_month_day date) {
  using namespace std::chrono;
  UErrorCode st = U_ZERO_ERROR;
  // The calendar counts days in China's time; noon there is inside the
  // day whatever the rounding.
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone("Asia/Shanghai"));
  std::unique_ptr<icu::Calendar> cal(
      icu::Calendar::createInstance(zone.release(), icu::Locale("zh_CN@calendar=chinese"), st));
  if (U_FAILURE(st) || !cal) return std::string(kLunarOutOfRangeText);
  const auto days = sys_days(date).time_since_epoch().count();
  // Noon in China (UTC+8) is 04:00 UTC.
  cal->setTime((static_cast<UDate>(days) * 24 + 4) * 3600 * 1000, st);
  const int year = cal->get(UCAL_YEAR, st);
  const int month = cal->get(UCAL_MONTH, st) + 1;
  const bool leap = cal->get(UCAL_IS_LEAP_MONTH, st) != 0;
  const int day = cal->get(UCAL_DATE, st);
  if (U_FAILURE(st) || year < 1 || year > 60 || month < 1 || month > 12 || day < 1 || day > 30)
    return std::string(kLunarOutOfRangeText);
  return LunarText(year - 1, month, leap, day);
}

}  // namespace

std::string LunarDateText(std::chrono::year_month_day date) {
  using namespace std::chrono;
  constexpr year_month_day kFirst{year(1921), February, day(8)};
  if (!date.ok() || sys_days(date) < sys_days(kFirst)) return std::string(kLunarOutOfRangeText);

  const int y = static_cast<int>(date.year());
  const int m = static_cast<int>(static_cast<unsigned>(date.month()));
  const int d = static_cast<int>(static_cast<unsigned>(date.day()));
  // Day number from 8 February 1921 (day 1); valid through the table's end,
  // well inside the years where every fourth year is a leap year.
  if (y > 2021) return LunarFromIcu(date);
  int n = (y - 1921) * 365 + (y - 1921) / 4 + d + kDaysBefore[m - 1] - 38;
  if (y % 4 == 0 && m > 2) ++n;

  for (std::size_t e = 0; e < LunarYearTable.size(); ++e) {
    const std::int32_t entry = LunarYearTable[e];
    const int k = entry < 4095 ? 11 : 12;
    for (int bitNo = k; bitNo >= 0; --bitNo) {
      const int bit = (entry >> bitNo) & 1;
      if (n > 29 + bit) {
        n -= 29 + bit;
        continue;
      }
      const int i = k - bitNo + 1;  // month index within the year, from 1
      int month = i;
      bool leap = false;
      if (k == 12) {
        const int leapAfter = entry / 65536;
        if (i == leapAfter + 1) {
          leap = true;
          month = leapAfter;
        } else if (i > leapAfter + 1) {
          month = i - 1;
        }
      }
      // A leap month after month 0 has no name; no entry of the table has one.
      return LunarText((1921 + static_cast<int>(e) - 4) % 60, month, leap, n);
    }
  }
  return LunarFromIcu(date);  // after the table's last day
}

}  // namespace varnoth
