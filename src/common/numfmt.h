#pragma once

// How numbers become text. A number is written in one of three forms only:
//  - NumberPattern: a number pattern such as "0.000", "###.####", "#,##0.00";
//  - PlainNumber: the plain number text used when a number is joined to a text
//    (shortest form, at most 15 significant digits: "12", "0.5", "-3.25",
//    "1E-05", "1.5E+15");
//  - StrNumber: the Str form used by messages (" 12", " .5", "-.5").
// Plus the report helpers FormatDec, PadRightW and PadZeros.

#include <optional>
#include <string>
#include <string_view>

namespace varnoth {

// The empty result of a library function that fails quietly: no value. Used as
// a number it is 0; written as text (PlainNumber, StrNumber, NumberPattern) it
// is the empty text.
class NumberOrEmpty {
 public:
  NumberOrEmpty() = default;  // the empty result
  NumberOrEmpty(double v) : v_(v) {}
  NumberOrEmpty(std::optional<double> v) : v_(v) {}

  bool isEmpty() const { return !v_.has_value(); }
  bool hasValue() const { return v_.has_value(); }
  double value() const { return v_.value_or(0.0); }  // 0 when empty
  operator double() const { return value(); }
  const std::optional<double> &optional() const { return v_; }

  friend bool operator==(const NumberOrEmpty &a, const NumberOrEmpty &b) = default;

 private:
  std::optional<double> v_;
};

// A number written with a number pattern made of "0" (digit always shown), "#"
// (digit shown only where significant), "." (decimal point), "," (thousands
// grouping of the integer digits) and literal characters before the first and
// after the last digit place (a leading "+"). The value is first taken to 15
// significant digits, then rounded to the pattern's count of decimal places,
// halves away from zero. All integer digits are written; "0" places before the
// point fill with leading zeros; an integer part of 0 with only "#" places
// before the point writes no digit; "#" places after the point drop trailing
// zeros; the point is written whenever the pattern has one; a negative value
// gets "-" in front (also when it rounds to zero: -0.0001 with "0.00" gives
// "-0.00"). The empty pattern gives the plain number text; infinities and NaN
// give "inf", "-inf" and "nan".
//   NumberPattern(1.005, "0.00") == "1.01"      NumberPattern(12, "###.####") == "12."
//   NumberPattern(0.5, "###.##") == ".5"        NumberPattern(1234567, "#,###,###") == "1,234,567"
std::string NumberPattern(double value, std::string_view pattern);
// The empty result gives the empty text.
std::string NumberPattern(const NumberOrEmpty &value, std::string_view pattern);
// A text that holds a finite number is formatted as that number; any other
// text ("abc", "*****", "nan", "inf", "1e999") is returned unchanged, as a
// note or a cell that is no number is copied on as it stands (FormatDec
// checks a value given as text).
std::string NumberPattern(std::string_view text, std::string_view pattern);
inline std::string NumberPattern(const char *text, std::string_view pattern) {
  return NumberPattern(std::string_view(text), pattern);
}
inline std::string NumberPattern(const std::string &text, std::string_view pattern) {
  return NumberPattern(std::string_view(text), pattern);
}

// The plain number text: shortest decimal form with at most 15 significant
// digits, no trailing zeros, "0" before the point between -1 and 1, "-" for
// negatives, no point for whole numbers. Magnitudes below 1E-04 or from 1E+15
// up (after taking 15 digits) are written as mantissa, "E", sign and at least
// two exponent digits ("1.5E-05", "1E+15"). Negative zero is "0".
std::string PlainNumber(double value);
std::string PlainNumber(const NumberOrEmpty &value);  // empty result: ""

// The plain text of a single-precision number: as PlainNumber, but with at
// most seven significant digits and the exponent form from 1E+07 up
// (123.456789 -> "123.4568", 15000 -> "15000", 12345678 -> "1.234568E+07").
std::string PlainSingle(float value);

// The Str form: the plain number text with one leading blank for a value that
// is not negative and no "0" before the point (" 12", " .5", "-.5", " 0").
std::string StrNumber(double value);
std::string StrNumber(const NumberOrEmpty &value);  // empty result: ""

// value with the pattern "###0." followed by `decimals` "0" places; when plus is
// 1 and the value is above 0, with a "+" in front. At least one digit before the
// point, exactly `decimals` after it (decimals 0 gives "13." for 12.6).
// A text is formatted as the number it holds (its leading-number reading decides
// the "+"); a text that is no number comes back unchanged, one that is no
// finite number ("inf", "nan", "1e999") fails as CheckNumberText.
std::string FormatDec(double value, int decimals, int plus = 0);
std::string FormatDec(std::string_view value, int decimals, int plus = 0);
inline std::string FormatDec(const char *value, int decimals, int plus = 0) {
  return FormatDec(std::string_view(value), decimals, plus);
}
inline std::string FormatDec(const std::string &value, int decimals, int plus = 0) {
  return FormatDec(std::string_view(value), decimals, plus);
}

// text unchanged followed by (width - character count of the blank-trimmed text)
// blanks; nothing added when that count is 0 or less. Counts characters, not
// bytes ("测量点" padded to 8 gets 5 blanks).
std::string PadRightW(std::string_view text, int width);

// A decimal number as text (as a number pattern writes it), blank-trimmed, with
// zeros appended up to n decimals; a text without a point gets "." and n zeros;
// a text with n or more decimals is returned (trimmed) unchanged.
//   "12.5",3 -> "12.500"   "12" -> "12.000"   "." -> ".000"   "12.34567" -> "12.34567"
std::string PadZeros(std::string_view text, int n);

}  // namespace varnoth
