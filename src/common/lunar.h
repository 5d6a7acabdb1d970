#pragma once

// The Chinese lunar date of a Gregorian date, from the program's table of
// the lunar years 1921 to 2020 (8 February 1921 to 11 February 2021), and
// after the table from ICU's Chinese calendar, in the same form.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnoth {

// Entry m describes lunar year 1921 + m: the value / 65536 is the leap
// month (0 = none); the low bits give the month lengths, first month in the
// highest bit used (12 bits below 4095, else 13), set = 30 days, clear = 29.
// clang-format off
inline constexpr std::array<std::int32_t, 100> LunarYearTable = {
    2635, 333387, 1701, 1748, 267701, 694, 2391, 133423, 1175, 396438,  // 1921-1930
    3402, 3749, 331177, 1453, 694, 201326, 2350, 465197, 3221, 3402,  // 1931-1940
    400202, 2901, 1386, 267611, 605, 2349, 137515, 2709, 464533, 1738,  // 1941-1950
    2901, 330421, 1242, 2651, 199255, 1323, 529706, 3733, 1706, 398762,  // 1951-1960
    2741, 1206, 267438, 2647, 1318, 204070, 3477, 461653, 1386, 2413,  // 1961-1970
    330077, 1197, 2637, 268877, 3365, 531109, 2900, 2922, 398042, 2395,  // 1971-1980
    1179, 267415, 2635, 661067, 1701, 1748, 398772, 2742, 2391, 330031,  // 1981-1990
    1175, 1611, 200010, 3749, 527717, 1452, 2742, 332397, 2350, 3222,  // 1991-2000
    268949, 3402, 3493, 133973, 1386, 464219, 605, 2349, 334123, 2709,  // 2001-2010
    2890, 267946, 2773, 592565, 1210, 2651, 395863, 1323, 2707, 265877,  // 2011-2020
};
// clang-format on

// The text shown for a date before the table (or an invalid date).
inline constexpr std::string_view kLunarOutOfRangeText = "农历(超出1921-2020年表范围)";

// For example 11 March 2010 gives "农历庚寅年(虎)正月廿六".
std::string LunarDateText(std::chrono::year_month_day date);

}  // namespace varnoth
