#include "common/numfmt.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/fields.h"
#include "common/vberror.h"

namespace varnoth {

namespace {

// A finite non-zero magnitude as 15 significant decimal digits:
// value = 0.d1d2...d15 x 10^(exponent + 1), i.e. digit i (from 0) has the place
// value 10^(exponent - i).
struct Decimal15 {
  std::string digits;  // exactly 15 digits, the first one not 0
  int exponent = 0;
};

Decimal15 ToDecimal15(double magnitude) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
  std::string_view s(buf, res.ptr - buf);  // "d.ddddddddddddddde+XX"
  Decimal15 d;
  size_t ePos = s.find('e');
  for (size_t i = 0; i < ePos; ++i) {
    if (s[i] != '.') d.digits += s[i];
  }
  d.exponent = std::atoi(std::string(s.substr(ePos + 1)).c_str());
  return d;
}

std::string NonFinite(double value) {
  if (std::isnan(value)) return "nan";
  return value < 0 ? "-inf" : "inf";
}

// Adds one unit to the last digit of a decimal digit string.
void IncrementDigits(std::string &s) {
  int i = static_cast<int>(s.size()) - 1;
  while (i >= 0) {
    if (s[i] == '9') {
      s[i] = '0';
      --i;
    } else {
      ++s[i];
      return;
    }
  }
  s.insert(s.begin(), '1');
}

// The parts of a number pattern.
struct Pattern {
  std::string prefix;  // literal characters before the first digit place
  std::string suffix;  // literal characters after the last digit place
  int minIntDigits = 0;
  bool grouping = false;
  bool hasPoint = false;
  int decimals = 0;     // digit places after the point
  int minDecimals = 0;  // up to the last "0" place after the point
};

bool IsPatternChar(char c) { return c == '0' || c == '#' || c == '.' || c == ','; }

Pattern ParsePattern(std::string_view pattern) {
  Pattern p;
  size_t first = 0;
  while (first < pattern.size() && !IsPatternChar(pattern[first])) ++first;
  size_t last = pattern.size();
  while (last > first && !IsPatternChar(pattern[last - 1])) --last;
  p.prefix = std::string(pattern.substr(0, first));
  p.suffix = std::string(pattern.substr(last));
  std::string_view core = pattern.substr(first, last - first);
  size_t point = core.find('.');
  std::string_view intPart = core.substr(0, point);
  int places = 0;
  bool zeroSeen = false;
  for (char c : intPart) {
    if (c == ',') p.grouping = true;
    if (c == '0') zeroSeen = true;
    if ((c == '0' || c == '#') && zeroSeen) ++places;
  }
  p.minIntDigits = places;
  if (point != std::string_view::npos) {
    p.hasPoint = true;
    std::string_view frac = core.substr(point + 1);
    for (char c : frac) {
      if (c == '0' || c == '#') {
        ++p.decimals;
        if (c == '0') p.minDecimals = p.decimals;
      }
    }
  }
  return p;
}

// Inserts "," between groups of three integer digits.
std::string Group(const std::string &digits) {
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

std::string NumberPattern(double value, std::string_view pattern) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (pattern.empty()) return PlainNumber(value);
  const Pattern p = ParsePattern(pattern);

  // The rounded magnitude as a digit string in units of 10^-decimals.
  std::string units;
  if (value == 0) {
    units = "0";
  } else {
    const Decimal15 d = ToDecimal15(std::fabs(value));
    const int keep = d.exponent + 1 + p.decimals;  // digits at or above 10^-decimals
    if (keep >= 15) {
      units = d.digits + std::string(keep - 15, '0');
    } else if (keep < 0) {
      units = "0";
    } else {
      units = keep == 0 ? std::string("0") : d.digits.substr(0, keep);
      if (d.digits[keep] >= '5') IncrementDigits(units);  // halves away from zero
    }
  }
  if (static_cast<int>(units.size()) <= p.decimals) {
    units.insert(0, p.decimals + 1 - units.size(), '0');
  }
  std::string intDigits = units.substr(0, units.size() - p.decimals);
  std::string fracDigits = units.substr(units.size() - p.decimals);

  size_t nz = intDigits.find_first_not_of('0');
  intDigits = nz == std::string::npos ? std::string() : intDigits.substr(nz);
  if (static_cast<int>(intDigits.size()) < p.minIntDigits) {
    intDigits.insert(0, p.minIntDigits - intDigits.size(), '0');
  }
  while (static_cast<int>(fracDigits.size()) > p.minDecimals && fracDigits.back() == '0') {
    fracDigits.pop_back();
  }

  std::string out;
  if (value < 0) out += '-';
  out += p.prefix;
  out += p.grouping ? Group(intDigits) : intDigits;
  if (p.hasPoint) out += '.';
  out += fracDigits;
  out += p.suffix;
  return out;
}

std::string NumberPattern(const NumberOrEmpty &value, std::string_view pattern) {
  if (value.isEmpty()) return {};
  return NumberPattern(value.value(), pattern);
}

std::string NumberPattern(std::string_view text, std::string_view pattern) {
  const std::optional<double> v = ReadNumberOrNone(text);
  if (!v) return std::string(text);
  return NumberPattern(*v, pattern);
}

namespace {

// The plain text of a finite non-zero value taken to `sig` significant digits;
// exponent form below 1E-04 and from 10^maxExponent up.
std::string PlainDigits(double value, int sig, int maxExponent) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                           sig - 1);
  std::string_view s(buf, res.ptr - buf);
  const size_t ePos = s.find('e');
  std::string digits;
  for (size_t i = 0; i < ePos; ++i)
    if (s[i] != '.') digits += s[i];
  const int e = std::atoi(std::string(s.substr(ePos + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = value < 0 ? "-" : "";
  if (e < -4 || e >= maxExponent) {
    out += digits[0];
    if (digits.size() > 1) out.append(".").append(digits, 1);
    out += e < 0 ? "E-" : "E+";
    std::string ed = std::to_string(std::abs(e));
    if (ed.size() < 2) ed.insert(ed.begin(), '0');
    out += ed;
  } else if (e >= 0) {
    if (static_cast<int>(digits.size()) <= e + 1) {
      out += digits + std::string(e + 1 - digits.size(), '0');
    } else {
      out += digits.substr(0, e + 1) + "." + digits.substr(e + 1);
    }
  } else {
    out += "0." + std::string(-e - 1, '0') + digits;
  }
  return out;
}

}  // namespace

std::string PlainNumber(double value) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (value == 0) return "0";
  return PlainDigits(value, 15, 15);
}

std::string PlainSingle(float value) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (value == 0) return "0";
  return PlainDigits(value, 7, 7);
}

std::string PlainNumber(const NumberOrEmpty &value) {
  if (value.isEmpty()) return {};
  return PlainNumber(value.value());
}

std::string StrNumber(double value) {
  std::string s = PlainNumber(value);
  if (s.starts_with("0.")) {
    s.erase(0, 1);
  } else if (s.starts_with("-0.")) {
    s.erase(1, 1);
  }
  if (!s.starts_with("-")) s.insert(s.begin(), ' ');
  return s;
}

std::string StrNumber(const NumberOrEmpty &value) {
  if (value.isEmpty()) return {};
  return StrNumber(value.value());
}

namespace {

std::string DecPattern(int decimals, bool plus) {
  std::string pattern = plus ? "+###0." : "###0.";
  if (decimals > 0) pattern.append(decimals, '0');
  return pattern;
}

}  // namespace

std::string FormatDec(double value, int decimals, int plus) {
  return NumberPattern(value, DecPattern(decimals, plus == 1 && value > 0));
}

std::string FormatDec(std::string_view value, int decimals, int plus) {
  // A value given as text: no infinity, NaN or number beyond range is
  // passed on as if it were a height or a distance.
  CheckNumberText(value);
  return NumberPattern(value, DecPattern(decimals, plus == 1 && LeadingNumber(value) > 0));
}

std::string PadRightW(std::string_view text, int width) {
  std::string out(text);
  int count = width - TextLength(TrimBlanks(text));
  if (count > 0) out.append(count, ' ');
  return out;
}

std::string PadZeros(std::string_view text, int n) {
  std::string s = TrimBlanks(text);
  size_t point = s.find('.');
  if (point == std::string::npos) {
    s += '.';
    if (n > 0) s.append(n, '0');
    return s;
  }
  int have = static_cast<int>(s.size() - point - 1);
  if (have < n) s.append(n - have, '0');
  return s;
}

}  // namespace varnoth
