/*
 * Tests the number reading and formatting helpers on fixed cases: LeadingNumber reads a number at
 * the start of a text, ReadNumber and TryReadNumber demand the whole text, NumberPattern applies a
 * pattern of "#", "0", ",", "." and "+" after rounding on the 15-digit decimal form, PlainNumber,
 * StrNumber and PlainSingle give the default texts, and FormatDec, PadRightW and PadZeros shape
 * fixed columns. Failures come back as a VbError carrying an error number.
 */
#include "common/numfmt.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "common/vberror.h"

namespace varnoth {
namespace {

TEST(NumberReading, LeadingNumberReadsTheNumberThatBeginsTheText) {
  struct Case {
    const char *text;
    double expected;
  };
  // Spaces are skipped anywhere before the number ends, so "- 12 .5x" gives -12.5; D marks an
  // exponent as E does, an exponent without digits is dropped ("1e" gives 1), a comma ends the
  // number, and a text with no digits gives 0. An underflowing exponent gives 0, while an
  // overflowing one, tried below, throws.
  const Case cases[] = {
      {"12.5", 12.5}, {"  12.5abc", 12.5}, {"- 12 .5x", -12.5},
      {"+3", 3},      {".5", 0.5},         {"-.0012", -0.0012},
      {"1.2.3", 1.2}, {"1e3", 1000},       {"1E-2m", 0.01},
      {"2D2", 200},   {"1e", 1},           {"1,234", 1},
      {"", 0},        {"abc", 0},          {"-", 0},
      {".", 0},       {"--1", 0},          {"\t7\n", 7},
      {"1e-400", 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(LeadingNumber(c.text), c.expected) << "text [" << c.text << "]";
  }
  try {
    LeadingNumber("1e400");
    ADD_FAILURE() << "no overflow";
  } catch (const VbError &e) {
    EXPECT_EQ(e.number, kErrOverflow);
  }
}

TEST(NumberReading, StrictReadingWantsTheWholeTextToBeANumber) {
  struct Case {
    const char *text;
    double expected;  // NaN: type mismatch; infinity: overflow
  };
  const double kMismatch = std::numeric_limits<double>::quiet_NaN();
  const double kOverflow = std::numeric_limits<double>::infinity();
  // Unlike LeadingNumber, outer spaces and tabs are allowed but inner ones are not: "1 2", "12a"
  // and "1e" are type mismatches, and an empty or blank text is a mismatch rather than 0.
  const Case cases[] = {
      {"12.5", 12.5},     {"  -12.5 ", -12.5},  {"+.5", 0.5},          {"5.", 5},
      {"1.5E+3", 1500},   {"1d2", 100},         {"\t3\t", 3},          {"0", 0},
      {"", kMismatch},    {"  ", kMismatch},    {".", kMismatch},      {"abc", kMismatch},
      {"12a", kMismatch}, {"1 2", kMismatch},   {"1e", kMismatch},     {"1,234", kMismatch},
      {"--1", kMismatch}, {"1e999", kOverflow}, {"-1e999", kOverflow},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("text [") + c.text + "]");
    // A NaN in the table selects the mismatch branch, where both the optional form and the
    // throwing form are checked; overflow is checked only through ReadNumber.
    if (std::isnan(c.expected)) {
      EXPECT_FALSE(TryReadNumber(c.text).has_value());
      try {
        ReadNumber(c.text);
        ADD_FAILURE() << "no failure";
      } catch (const VbError &e) {
        EXPECT_EQ(e.number, kErrTypeMismatch);
      }
    } else if (std::isinf(c.expected)) {
      try {
        ReadNumber(c.text);
        ADD_FAILURE() << "no failure";
      } catch (const VbError &e) {
        EXPECT_EQ(e.number, kErrOverflow);
      }
    } else {
      EXPECT_EQ(ReadNumber(c.text), c.expected);
    }
  }
}

TEST(NumberPattern, RoundsHalvesAwayOnFifteenDigitsAndFollowsThePlaces) {
  struct Case {
    double value;
    const char *pattern;
    const char *expected;
  };
  // Each value is first written with 15 significant digits and its half rounded away from zero on
  // that text: 1.005 is stored just below 1.005, but its 15-digit form is 1.00500000000000, so it
  // gives 1.01; 123456789012345678 becomes 1.23456789012346E+17 and prints as 123456789012346000.
  const Case cases[] = {
      // halves away from zero, on the 15-digit decimal form
      {1.005, "0.00", "1.01"},
      {2.5, "0", "3"},
      {-2.5, "0", "-3"},
      {0.125, "0.00", "0.13"},
      {2.675, "0.00", "2.68"},
      {0.285, "0.00", "0.29"},
      {1.45, "0.0", "1.5"},
      {-1.45, "0.0", "-1.5"},
      {3456789.1235, "0.000", "3456789.124"},
      {0.5, "0", "1"},
      {0.49999999999999994, "0", "1"},  // 0.500000000000000 in 15 digits
      {12.345, "0.00", "12.35"},
      {9.9995, "0.000", "10.000"},
      {0.0005, "0.000", "0.001"},
      {0.00049999, "0.000", "0.000"},
      {999999.9996, "0.000", "1000000.000"},
      {1.0000000000000002, "0.000000000000000000", "1.000000000000000000"},
      {0.1 + 0.2, "0.0000000000000000", "0.3000000000000000"},
      {123456789012345678.0, "0", "123456789012346000"},
      {1e20, "0.000", "100000000000000000000.000"},
      {1e-20, "0.000", "0.000"},
      // "#" and "0" places, the point
      {0.5, "###.##", ".5"},
      {-0.5, "###.##", "-.5"},
      {12.50, "###.####", "12.5"},
      {12, "###.####", "12."},
      {0, "###.####", "."},
      {0.00001, "###.####", "."},
      {269.300000000036, "###.####", "269.3"},
      {13, "###0.", "13."},
      {0.05, "#####0.00", "0.05"},
      {12.3, "###.00", "12.30"},
      {0.3, "###.00", ".30"},
      {0.999, "#.##", "1."},
      {5, "00", "05"},
      {123, "00", "123"},
      {0, "#", ""},
      {12345.678, "0.000", "12345.678"},
      // grouping, "+" and negatives
      {1234567, "#,###,###", "1,234,567"},
      {1234.5, "#,##0.00", "1,234.50"},
      {-1234567.891, "#,##0.00", "-1,234,567.89"},
      {0.5, "#,##0.00", "0.50"},
      {0, "#,###,###", ""},
      {3.14159, "+###0.000", "+3.142"},
      {-0.0001, "0.000", "-0.000"},
      {-0.0, "0.000", "0.000"},
  };
  // A "0" forces a digit and a "#" shows one only when needed, so 5 with "00" gives 05 and 0 with
  // "#" gives nothing; the point stays even with no digits after it (12 with "###.####" gives
  // "12."), integer digits beyond the pattern are kept, and a negative that rounds to zero keeps
  // its minus while -0.0 does not.
  for (const Case &c : cases) {
    EXPECT_EQ(NumberPattern(c.value, c.pattern), c.expected) << c.value << " with " << c.pattern;
  }
}

TEST(NumberPattern, TextsAndTheEmptyResult) {
  // A text that reads as a number is formatted after its outer spaces are dropped; any other text,
  // the empty one included, comes back unchanged, as does an empty NumberOrEmpty. An empty pattern
  // gives the plain number text.
  EXPECT_EQ(NumberPattern("12.345", "0.00"), "12.35");
  EXPECT_EQ(NumberPattern(" 1.5 ", "0.00"), "1.50");
  EXPECT_EQ(NumberPattern(std::string("-0.5"), "###.##"), "-.5");
  EXPECT_EQ(NumberPattern("abc", "0.00"), "abc");
  EXPECT_EQ(NumberPattern("", "0.00"), "");
  EXPECT_EQ(NumberPattern(NumberOrEmpty(), "0.00"), "");
  EXPECT_EQ(NumberPattern(NumberOrEmpty(2.0), "0.00"), "2.00");
  EXPECT_EQ(NumberPattern(12.5, ""), "12.5");
}

// A text that is no finite number: the pattern copies it as it stands (a
// note, a cell), FormatDec, which takes a value, refuses it.
TEST(NumberPattern, TextsThatAreNoFiniteNumberAreCopiedButNoValue) {
  const struct {
    const char *text;
    int error;  // of FormatDec; 0: formatted or passed on
    const char *expected;
  } cases[] = {
      {"1e999", kErrOverflow, ""},
      {"-1E400", kErrOverflow, ""},
      {"nan", kErrTypeMismatch, ""},
      {" NaN ", kErrTypeMismatch, ""},
      {"-inf", kErrTypeMismatch, ""},
      {"Infinity", kErrTypeMismatch, ""},
      {"+INF", kErrTypeMismatch, ""},
      {"nan(0x1)", kErrTypeMismatch, ""},
      {"-0", 0, "0.00"},
      {"1e-999", 0, "0.00"},
      {"abc", 0, "abc"},
      {"*****", 0, "*****"},
      {"infinite", 0, "infinite"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // The expected pattern result is the input itself for the error cases, so out-of-range and NaN
    // or infinity words are copied unread; "infinite" is no number word, and FormatDec passes it
    // on like "abc".
    EXPECT_EQ(NumberPattern(c.text, "0.00"), c.error ? c.text : c.expected);
    if (c.error == 0) {
      EXPECT_EQ(FormatDec(c.text, 2), c.expected);
      continue;
    }
    try {
      const std::string out = FormatDec(c.text, 2);
      ADD_FAILURE() << "gave " << out;
    } catch (const VbError &e) {
      EXPECT_EQ(e.number, c.error);
    }
  }
  // A known number gets its message after a space; 1004 has none and comes back as the bare
  // number.
  EXPECT_EQ(ErrorNumberText(kErrOverflow), "6 溢出");
  EXPECT_EQ(ErrorNumberText(kErrPathFileAccess), "75 路径/文件访问错误");
  EXPECT_EQ(ErrorNumberText(5941), "5941 所要求的集合成员不存在");
  EXPECT_EQ(ErrorNumberText(1004), "1004");
}

TEST(NumberText, PlainAndStrForms) {
  struct Case {
    double value;
    const char *plain;
    const char *str;
  };
  // The plain form keeps up to 15 significant digits and switches to E notation, with a signed
  // exponent of at least two digits, from 1E+15 up and below 0.0001; StrNumber drops the zero
  // before the point and puts a space where a minus would go. 999999999999999.9 rounds up at 15
  // digits, so it too becomes 1E+15.
  const Case cases[] = {
      {0, "0", " 0"},
      {-0.0, "0", " 0"},
      {12, "12", " 12"},
      {-12, "-12", "-12"},
      {3690, "3690", " 3690"},
      {0.5, "0.5", " .5"},
      {-0.5, "-0.5", "-.5"},
      {0.05, "0.05", " .05"},
      {12.3, "12.3", " 12.3"},
      {100, "100", " 100"},
      {0.1 + 0.2, "0.3", " .3"},
      {1.0 / 3, "0.333333333333333", " .333333333333333"},
      {-2.0 / 3, "-0.666666666666667", "-.666666666666667"},
      {30.300000000036, "30.300000000036", " 30.300000000036"},
      {123456789012345, "123456789012345", " 123456789012345"},
      {999999999999999, "999999999999999", " 999999999999999"},
      {1e15, "1E+15", " 1E+15"},
      {999999999999999.9, "1E+15", " 1E+15"},
      {1234567890123456, "1.23456789012346E+15", " 1.23456789012346E+15"},
      {-2.5e20, "-2.5E+20", "-2.5E+20"},
      {1e100, "1E+100", " 1E+100"},
      {0.0001, "0.0001", " .0001"},
      {0.00012345, "0.00012345", " .00012345"},
      {-0.0001, "-0.0001", "-.0001"},
      {0.00001, "1E-05", " 1E-05"},
      {-1.5e-7, "-1.5E-07", "-1.5E-07"},
      {1e-300, "1E-300", " 1E-300"},
      {5e-324, "4.94065645841247E-324", " 4.94065645841247E-324"},
      {1.7976931348623157e308, "1.79769313486232E+308", " 1.79769313486232E+308"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(PlainNumber(c.value), c.plain) << c.value;
    EXPECT_EQ(StrNumber(c.value), c.str) << c.value;
  }
  EXPECT_EQ(PlainNumber(NumberOrEmpty()), "");
  EXPECT_EQ(StrNumber(NumberOrEmpty()), "");
  EXPECT_EQ(StrNumber(NumberOrEmpty(7.0)), " 7");
}

TEST(NumberText, SinglePrecisionPlainTextKeepsSevenDigits) {
  struct Case {
    float value;
    const char *plain;
  };
  // Single values keep seven significant digits: 12345678 has eight digits before the point and
  // switches to 1.234568E+07, while 9999999 stays plain.
  const Case cases[] = {
      {123.456789f, "123.4568"},
      {15000.f, "15000"},
      {0.f, "0"},
      {-0.02f, "-0.02"},
      {123.4f, "123.4"},
      {100.f, "100"},
      {9999999.f, "9999999"},
      {12345678.f, "1.234568E+07"},
      {0.00001f, "1E-05"},
      {1.15f, "1.15"},
      {0.3f, "0.3"},
  };
  for (const Case &c : cases) EXPECT_EQ(PlainSingle(c.value), c.plain) << c.value;
}

// The plain number text reads back as the value taken to 15 significant digits.
TEST(NumberText, PlainTextKeepsFifteenSignificantDigits) {
  std::mt19937_64 rng(20100311);
  std::uniform_real_distribution<double> mant(-10.0, 10.0);
  std::uniform_int_distribution<int> exp10(-30, 30);
  for (int i = 0; i < 20000; ++i) {
    const double v = mant(rng) * std::pow(10.0, exp10(rng));
    char buf[64];
    // Precision 14 in scientific form gives one digit before the point and 14 after, 15
    // significant digits in all; read back, this is the value PlainNumber's text must reproduce.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    double expected = 0;
    std::from_chars(buf, res.ptr, expected);
    const std::string text = PlainNumber(v);
    ASSERT_EQ(ReadNumber(text), expected) << text;
    ASSERT_EQ(text.find("0E"), std::string::npos) << text;  // no trailing zeros
  }
}

TEST(NumberFormatting, FormatDecPadRightWPadZeros) {
  struct Dec {
    double value;
    int decimals;
    int plus;
    const char *expected;
  };
  // Only plus 1 adds "+" to a positive result; zero stays unsigned and plus 2 adds nothing. A
  // decimals count of 0 still writes the point, numbers below one keep their leading 0 unlike
  // StrNumber, and -0.0004 rounds to zero but keeps its minus.
  const Dec decs[] = {
      {12.345, 2, 0, "12.35"},  {0.5, 3, 1, "+0.500"},
      {-1.25, 1, 1, "-1.3"},    {0, 2, 1, "0.00"},
      {12.6, 0, 0, "13."},      {0.4, 0, 0, "0."},
      {12.5, 3, 0, "12.500"},   {1234567.8, 1, 0, "1234567.8"},
      {0.0004, 3, 1, "+0.000"}, {-0.0004, 3, 1, "-0.000"},
      {5, 2, 2, "5.00"},
  };
  for (const Dec &c : decs) {
    EXPECT_EQ(FormatDec(c.value, c.decimals, c.plus), c.expected)
        << c.value << " " << c.decimals << " " << c.plus;
  }
  EXPECT_EQ(FormatDec("12.345", 2, 1), "+12.35");
  EXPECT_EQ(FormatDec(" -3", 1, 1), "-3.0");
  EXPECT_EQ(FormatDec("abc", 2, 1), "abc");

  struct Pad {
    const char *text;
    int width;
    const char *expected;
  };
  // The padding is the width less the length of the text without its outer spaces, which are kept:
  // " P1" at 8 gets six spaces for nine characters and "P1 " at 4 gets two more. The three
  // characters of 测量点 get five, so each counts as one; a text already at or past the width is left
  // alone.
  const Pad pads[] = {
      {"P1", 8, "P1      "},        {" P1", 8, " P1      "},       {"P1 ", 4, "P1   "},
      {"测量点", 8, "测量点     "}, {"LONGNAME9", 4, "LONGNAME9"}, {"", 3, "   "},
      {"abcd", 4, "abcd"},
  };
  for (const Pad &c : pads) {
    EXPECT_EQ(PadRightW(c.text, c.width), c.expected) << "[" << c.text << "] " << c.width;
  }

  // The text is trimmed, a point added when missing and zeros appended until the decimals reach
  // the width; more decimals than the width are kept, and width 0 only ensures the point.
  const Pad zeros[] = {
      {"12.5", 3, "12.500"},   {"12.", 3, "12.000"},        {"12", 3, "12.000"},
      {"-12", 3, "-12.000"},   {"12.34567", 3, "12.34567"}, {".", 3, ".000"},
      {" 12.5 ", 3, "12.500"}, {"12.5", 0, "12.5"},         {"12", 0, "12."},
  };
  for (const Pad &c : zeros) {
    EXPECT_EQ(PadZeros(c.text, c.width), c.expected) << "[" << c.text << "] " << c.width;
  }
}

}  // namespace
}  // namespace varnoth
