#include <cmath>

#include "common/numfmt.h"
#include "common/vberror.h"
#include "sheets/sheets.h"

namespace varnoth::sheets {

namespace {

// A value as the pattern "0.00" writes it, read back as a number.
double TwoDecimals(double value) { return ReadNumber(NumberPattern(value, "0.00")); }

// The kilometre fraction of a coordinate in whole hundredths, as "0.00" rounds it.
long long FractionHundredths(double metres) {
  double km = metres / 1000;
  return std::llround(TwoDecimals(km - std::trunc(km)) * 100);
}

}  // namespace

std::string FormatTfh500(double e0, double n0) {
  return NumberPattern(n0 / 1000, "0.00") + "-" + NumberPattern(e0 / 1000, "0.00");
}

SheetCorner SnapTfh500(double e, double n) {
  return {250 * std::floor(e / 250), 200 * std::floor(n / 200)};
}

std::optional<int> findtfh(double coordx, double coordy) {
  static constexpr long long kColumns[] = {0, 25, 50, 75};
  static constexpr long long kRows[] = {80, 60, 40, 20, 0};
  long long fe = FractionHundredths(coordx);
  long long fn = FractionHundredths(coordy);
  int column = 0, row = -1;
  for (int c = 0; c < 4; ++c)
    if (fe == kColumns[c]) column = c + 1;
  for (int r = 0; r < 5; ++r)
    if (fn == kRows[r]) row = r;
  if (column == 0 || row < 0) return std::nullopt;
  return column + 4 * row;
}

std::optional<int> findtfh(std::string_view coordx, std::string_view coordy) {
  auto x = ReadNumberOrNone(coordx);
  auto y = ReadNumberOrNone(coordy);
  if (!x || !y) return std::nullopt;
  return findtfh(*x, *y);
}

std::optional<std::string> CompanyTfh500(double e0, double n0) {
  double a = TwoDecimals(e0 / 1000);
  double b = TwoDecimals(n0 / 1000);
  auto k = findtfh(a * 1000, b * 1000);
  if (!k) return std::nullopt;
  return NumberPattern(std::trunc(b), "0") + "-" + NumberPattern(std::trunc(a), "0") + "-" +
         NumberPattern(*k, "00");
}

}  // namespace varnoth::sheets
