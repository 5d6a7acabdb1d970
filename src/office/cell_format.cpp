#include "office/cell_format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/numfmt.h"

namespace varnoth::office {

namespace {

const char *const kBuiltin[50] = {
    "General",
    "0",
    "0.00",
    "#,##0",
    "#,##0.00",
    "\xC2\xA5#,##0;\xC2\xA5-#,##0",
    "\xC2\xA5#,##0;[Red]\xC2\xA5-#,##0",
    "\xC2\xA5#,##0.00;\xC2\xA5-#,##0.00",
    "\xC2\xA5#,##0.00;[Red]\xC2\xA5-#,##0.00",
    "0%",
    "0.00%",
    "0.00E+00",
    "# ?/?",
    "# ?\?/??",
    "yyyy/m/d",
    "d-mmm-yy",
    "d-mmm",
    "mmm-yy",
    "h:mm AM/PM",
    "h:mm:ss AM/PM",
    "h:mm",
    "h:mm:ss",
    "yyyy/m/d h:mm",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "yyyy\"年\"m\"月\"",
    "m\"月\"d\"日\"",
    "m\"月\"d\"日\"",
    "m-d-yy",
    "yyyy\"年\"m\"月\"d\"日\"",
    "h\"时\"mm\"分\"",
    "h\"时\"mm\"分\"ss\"秒\"",
    "上午/下午h\"时\"mm\"分\"",
    "上午/下午h\"时\"mm\"分\"ss\"秒\"",
    "yyyy\"年\"m\"月\"",
    "#,##0 ;(#,##0)",
    "#,##0 ;[Red](#,##0)",
    "#,##0.00;(#,##0.00)",
    "#,##0.00;[Red](#,##0.00)",
    "_ * #,##0_ ;_ * -#,##0_ ;_ * \"-\"_ ;_ @_ ",
    "_ \xC2\xA5* #,##0_ ;_ \xC2\xA5* -#,##0_ ;_ \xC2\xA5* \"-\"_ ;_ @_ ",
    "_ * #,##0.00_ ;_ * -#,##0.00_ ;_ * \"-\"??_ ;_ @_ ",
    "_ \xC2\xA5* #,##0.00_ ;_ \xC2\xA5* -#,##0.00_ ;_ \xC2\xA5* \"-\"??_ ;_ @_ ",
    "mm:ss",
    "[h]:mm:ss",
    "mm:ss.0",
    "##0.0E+0",
    "@",
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Splits a format code into its sections at ";" outside quotes and brackets.
std::vector<std::string> Sections(std::string_view code) {
  std::vector<std::string> out(1);
  bool quoted = false, bracket = false;
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (quoted) {
      if (c == '"') quoted = false;
    } else if (c == '\\' && i + 1 < code.size()) {
      out.back() += c;
      c = code[++i];
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[') {
      bracket = true;
    } else if (c == ']') {
      bracket = false;
    } else if (c == ';' && !bracket) {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

// One element of a section.
struct Token {
  enum Kind { Literal, Digit, Point, Comma, Percent, Exponent, Text, DatePart, AmPm, Slash } kind;
  std::string text;  // literal text, digit char, date part ("yyyy", "m", …), "E+"/"E-"
};

struct Section {
  std::vector<Token> tokens;
  bool hasCondition = false;
  char condOp[3] = {0, 0, 0};
  double condValue = 0;
  bool isDate = false;
  bool isGeneral = false;
  bool elapsedHours = false;
};

size_t Utf8Len(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c >> 5) == 6) return 2;
  if ((c >> 4) == 14) return 3;
  return 4;
}

Section ParseSection(std::string_view s) {
  Section sec;
  auto lit = [&](std::string t) {
    if (!sec.tokens.empty() && sec.tokens.back().kind == Token::Literal)
      sec.tokens.back().text += t;
    else
      sec.tokens.push_back({Token::Literal, std::move(t)});
  };
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    const char lc = Lower(c);
    if (c == '"') {
      size_t end = s.find('"', i + 1);
      if (end == std::string_view::npos) end = s.size();
      lit(std::string(s.substr(i + 1, end - i - 1)));
      i = end + 1;
    } else if (c == '\\') {
      if (i + 1 < s.size()) {
        size_t n = Utf8Len(static_cast<unsigned char>(s[i + 1]));
        lit(std::string(s.substr(i + 1, n)));
        i += 1 + n;
      } else {
        ++i;
      }
    } else if (c == '_') {
      lit(" ");
      i += i + 1 < s.size() ? 1 + Utf8Len(static_cast<unsigned char>(s[i + 1])) : 1;
    } else if (c == '*') {
      i += i + 1 < s.size() ? 1 + Utf8Len(static_cast<unsigned char>(s[i + 1])) : 1;
    } else if (c == '[') {
      size_t end = s.find(']', i);
      if (end == std::string_view::npos) end = s.size();
      std::string_view in = s.substr(i + 1, end - i - 1);
      if (!in.empty() && (in[0] == '<' || in[0] == '>' || in[0] == '=')) {
        sec.hasCondition = true;
        size_t k = 0;
        while (k < in.size() && k < 2 && (in[k] == '<' || in[k] == '>' || in[k] == '=')) {
          sec.condOp[k] = in[k];
          ++k;
        }
        std::string num(in.substr(k));
        sec.condValue = std::atof(num.c_str());
      } else if (!in.empty() &&
                 (Lower(in[0]) == 'h' || Lower(in[0]) == 'm' || Lower(in[0]) == 's')) {
        sec.tokens.push_back({Token::DatePart, std::string("[").append(in).append("]")});
        sec.isDate = true;
        sec.elapsedHours = true;
      }
      // colours, locales ([$-804]) and [DBNum] show nothing
      i = end + 1;
    } else if (c == '0' || c == '#' || c == '?') {
      sec.tokens.push_back({Token::Digit, std::string(1, c)});
      ++i;
    } else if (c == '.') {
      sec.tokens.push_back({Token::Point, "."});
      ++i;
    } else if (c == ',') {
      sec.tokens.push_back({Token::Comma, ","});
      ++i;
    } else if (c == '%') {
      sec.tokens.push_back({Token::Percent, "%"});
      ++i;
    } else if (lc == 'e' && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      sec.tokens.push_back({Token::Exponent, std::string("E") + s[i + 1]});
      i += 2;
    } else if (c == '@') {
      sec.tokens.push_back({Token::Text, "@"});
      ++i;
    } else if (c == '/') {
      sec.tokens.push_back({Token::Slash, "/"});
      ++i;
    } else if (IEquals(s.substr(i, 7), "General")) {
      sec.isGeneral = true;
      sec.tokens.push_back({Token::Text, "General"});
      i += 7;
    } else if (IEquals(s.substr(i, 5), "AM/PM")) {
      sec.tokens.push_back({Token::AmPm, "AM/PM"});
      sec.isDate = true;
      i += 5;
    } else if (IEquals(s.substr(i, 3), "A/P")) {
      sec.tokens.push_back({Token::AmPm, "A/P"});
      sec.isDate = true;
      i += 3;
    } else if (s.substr(i, 13) == "上午/下午") {
      sec.tokens.push_back({Token::AmPm, "上午/下午"});
      sec.isDate = true;
      i += 13;
    } else if (lc == 'y' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's') {
      size_t j = i;
      while (j < s.size() && Lower(s[j]) == lc) ++j;
      std::string part(j - i, lc);
      sec.tokens.push_back({Token::DatePart, part});
      sec.isDate = true;
      i = j;
    } else {
      size_t n = Utf8Len(static_cast<unsigned char>(c));
      lit(std::string(s.substr(i, n)));
      i += n;
    }
  }
  // "/" between digits is a fraction; elsewhere (dates) a literal.
  bool digits = false;
  for (const Token &t : sec.tokens) digits = digits || t.kind == Token::Digit;
  if (sec.isDate && !digits) {
    for (Token &t : sec.tokens)
      if (t.kind == Token::Slash) t.kind = Token::Literal;
  } else if (!digits) {
    for (Token &t : sec.tokens)
      if (t.kind == Token::Slash || t.kind == Token::Point || t.kind == Token::Comma ||
          t.kind == Token::Percent)
        t.kind = Token::Literal;
  }
  return sec;
}

bool ConditionHolds(const Section &s, double v) {
  const std::string op(s.condOp);
  if (op == "<") return v < s.condValue;
  if (op == "<=") return v <= s.condValue;
  if (op == ">") return v > s.condValue;
  if (op == ">=") return v >= s.condValue;
  if (op == "<>") return v != s.condValue;
  return v == s.condValue;
}

std::string Pad2(long v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02ld", v);
  return b;
}

const char *const kMonths[12] = {"January",   "February", "March",    "April",
                                 "May",       "June",     "July",     "August",
                                 "September", "October",  "November", "December"};
const char *const kDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                              "Thursday", "Friday", "Saturday"};

std::string FormatDate(const Section &sec, double v) {
  if (v < 0 || v > 2958465.99999999) return std::string(11, '#');
  bool hasSubSecond = false;
  int subDigits = 0;
  for (size_t i = 0; i < sec.tokens.size(); ++i) {
    if (sec.tokens[i].kind == Token::Point) {
      hasSubSecond = true;
      for (size_t j = i + 1; j < sec.tokens.size() && sec.tokens[j].kind == Token::Digit; ++j)
        ++subDigits;
    }
  }
  const double scale = std::pow(10.0, subDigits);
  double totalSec = std::round(v * 86400.0 * scale) / scale;
  long days = long(std::floor(totalSec / 86400.0));
  double secOfDay = totalSec - double(days) * 86400.0;
  long whole = long(std::floor(secOfDay));
  double frac = secOfDay - double(whole);
  int hh = int(whole / 3600), mi = int(whole / 60 % 60), ss = int(whole % 60);
  int y = 1900, mo = 1, d = 0, wd = 0;
  if (days == 60) {
    y = 1900, mo = 2, d = 29, wd = 3;  // the day the 1900 calendar keeps
  } else if (days == 0) {
    y = 1900, mo = 1, d = 0, wd = 6;
  } else {
    long serial = days > 60 ? days - 1 : days;
    // serial 1 = 1900-01-01
    const std::chrono::year_month_day date{
        std::chrono::sys_days(std::chrono::days(serial - 25568))};
    y = int(date.year());
    mo = int(unsigned(date.month()));
    d = int(unsigned(date.day()));
    wd = int((days + 6) % 7);
  }
  bool ampm = false;
  for (const Token &t : sec.tokens) ampm = ampm || t.kind == Token::AmPm;
  std::string out;
  for (size_t i = 0; i < sec.tokens.size(); ++i) {
    const Token &t = sec.tokens[i];
    switch (t.kind) {
      case Token::DatePart: {
        const std::string &p = t.text;
        if (p[0] == '[') {
          const char k = Lower(p[1]);
          const double total = std::floor(totalSec);
          const long n = k == 'h' ? long(total / 3600) : k == 'm' ? long(total / 60) : long(total);
          out += p.size() > 3 ? Pad2(n) : std::to_string(n);
        } else if (p[0] == 'y') {
          out += p.size() <= 2 ? Pad2(y % 100) : std::to_string(y);
        } else if (p[0] == 'd') {
          if (p.size() == 1)
            out += std::to_string(d);
          else if (p.size() == 2)
            out += Pad2(d);
          else if (p.size() == 3)
            out += std::string(kDays[wd]).substr(0, 3);
          else
            out += kDays[wd];
        } else if (p[0] == 'h') {
          int h = ampm ? (hh % 12 == 0 ? 12 : hh % 12) : hh;
          out += p.size() >= 2 ? Pad2(h) : std::to_string(h);
        } else if (p[0] == 's') {
          out += p.size() >= 2 ? Pad2(ss) : std::to_string(ss);
        } else {  // m: minutes after an hour or before a second, else month
          bool minute = false;
          for (size_t j = i; j-- > 0;) {
            if (sec.tokens[j].kind == Token::DatePart) {
              minute = sec.tokens[j].text[0] == 'h' || sec.tokens[j].text.starts_with("[h");
              break;
            }
          }
          for (size_t j = i + 1; !minute && j < sec.tokens.size(); ++j) {
            if (sec.tokens[j].kind == Token::DatePart) {
              minute = sec.tokens[j].text[0] == 's';
              break;
            }
          }
          if (minute && p.size() <= 2)
            out += p.size() == 2 ? Pad2(mi) : std::to_string(mi);
          else if (p.size() == 1)
            out += std::to_string(mo);
          else if (p.size() == 2)
            out += Pad2(mo);
          else if (p.size() == 3)
            out += std::string(kMonths[mo - 1]).substr(0, 3);
          else if (p.size() == 5)
            out += kMonths[mo - 1][0];
          else
            out += kMonths[mo - 1];
        }
        break;
      }
      case Token::AmPm:
        if (t.text == "上午/下午")
          out += hh < 12 ? "上午" : "下午";
        else if (t.text == "A/P")
          out += hh < 12 ? "A" : "P";
        else
          out += hh < 12 ? "AM" : "PM";
        break;
      case Token::Point:
        if (hasSubSecond) {
          out += '.';
          std::string f = NumberPattern(frac, "0." + std::string(size_t(subDigits), '0'));
          out += f.substr(f.find('.') + 1);
          while (i + 1 < sec.tokens.size() && sec.tokens[i + 1].kind == Token::Digit) ++i;
        }
        break;
      case Token::Digit:
        break;
      default:
        out += t.text;
    }
  }
  return out;
}

// A fraction section: "# ?/?" style.
std::string FormatFraction(const Section &sec, double v) {
  int denDigits = 0;
  bool afterSlash = false, hasWhole = false, sawSpace = false;
  std::string prefix, suffix;
  for (const Token &t : sec.tokens) {
    if (t.kind == Token::Slash)
      afterSlash = true;
    else if (t.kind == Token::Digit && afterSlash)
      ++denDigits;
    else if (t.kind == Token::Literal && !afterSlash && !t.text.empty() &&
             t.text.find(' ') != std::string::npos)
      sawSpace = true;
  }
  hasWhole = sawSpace;
  const int maxDen = denDigits >= 3 ? 999 : denDigits == 2 ? 99 : 9;
  double a = std::fabs(v);
  long whole = hasWhole ? long(std::floor(a)) : 0;
  double f = a - double(whole);
  long bestN = 0, bestD = 1;
  double bestErr = f;
  for (long dd = 1; dd <= maxDen; ++dd) {
    long nn = long(std::lround(f * double(dd)));
    double err = std::fabs(f - double(nn) / double(dd));
    if (err < bestErr - 1e-12) bestErr = err, bestN = nn, bestD = dd;
  }
  if (hasWhole && bestN == bestD) ++whole, bestN = 0;
  std::string out = v < 0 ? "-" : "";
  if (hasWhole && whole != 0) out += std::to_string(whole);
  if (bestN != 0) {
    if (hasWhole && whole != 0) out += ' ';
    out += std::to_string(bestN) + "/" + std::to_string(bestD);
  } else if (!hasWhole || whole == 0) {
    out += "0";
  }
  return out;
}

std::string FormatNumber(const Section &sec, double v, bool sign) {
  // Literals before the first and after the last digit place frame the
  // number; percent signs multiply, commas after the last digit divide.
  size_t first = sec.tokens.size(), last = 0;
  bool exponent = false;
  for (size_t i = 0; i < sec.tokens.size(); ++i) {
    const Token::Kind k = sec.tokens[i].kind;
    if (k == Token::Slash) return FormatFraction(sec, sign ? v : std::fabs(v));
    if (k == Token::Digit || k == Token::Point || k == Token::Comma) {
      if (first == sec.tokens.size()) first = i;
      last = i;
    }
    if (k == Token::Exponent) exponent = true;
  }
  double a = std::fabs(v);
  std::string prefix, suffix, pattern, expPattern, expSign;
  int trailingCommas = 0;
  for (size_t i = 0; i < sec.tokens.size(); ++i) {
    const Token &t = sec.tokens[i];
    if (t.kind == Token::Percent) a *= 100;
    const bool inside = first < sec.tokens.size() && i >= first && i <= last;
    if (t.kind == Token::Exponent) {
      expSign = t.text.substr(1);
      for (size_t j = i + 1; j < sec.tokens.size() && sec.tokens[j].kind == Token::Digit; ++j)
        expPattern += '0';
      i += expPattern.size();
      continue;
    }
    if (inside) {
      if (t.kind == Token::Digit)
        pattern += t.text[0] == '?' ? '#' : t.text[0];
      else if (t.kind == Token::Point)
        pattern += '.';
      else if (t.kind == Token::Comma)
        pattern += ',';
      else if (t.kind == Token::Literal)
        suffix += t.text;  // inner literal: after the number
    } else if (first == sec.tokens.size() || i < first) {
      if (t.kind == Token::Literal || t.kind == Token::Percent)
        prefix += t.text;
      else if (t.kind == Token::Text)
        prefix += "";
    } else {
      if (t.kind == Token::Literal || t.kind == Token::Percent)
        suffix += t.text;
      else if (t.kind == Token::Comma)
        ++trailingCommas;
    }
  }
  while (!pattern.empty() && pattern.back() == ',') {
    pattern.pop_back();
    ++trailingCommas;
  }
  for (int i = 0; i < trailingCommas; ++i) a /= 1000;
  // "," only groups when it stands between digit places.
  if (pattern.find(',') != std::string::npos) {
    std::string intPart = pattern.substr(0, pattern.find('.'));
    std::string rest =
        pattern.find('.') == std::string::npos ? "" : pattern.substr(pattern.find('.'));
    std::string cleaned;
    for (char c : intPart)
      if (c != ',') cleaned += c;
    if (cleaned.size() < 4) cleaned.insert(0, std::string(4 - cleaned.size(), '#'));
    cleaned.insert(cleaned.end() - 3, ',');
    pattern = cleaned + rest;
  }
  std::string body;
  if (pattern.empty()) {
    body.clear();
  } else if (exponent) {
    const size_t point = pattern.find('.');
    const int intPlaces = int(point == std::string::npos ? pattern.size() : point);
    int e = 0;
    double m = a;
    if (a != 0) {
      e = int(std::floor(std::log10(a)));
      if (intPlaces > 1) e = int(std::floor(double(e) / intPlaces)) * intPlaces;  // engineering
      m = a / std::pow(10.0, e);
      std::string probe = NumberPattern(m, pattern);
      if (probe.size() > 0 &&
          std::fabs(std::atof(probe.c_str())) >= std::pow(10.0, std::max(1, intPlaces))) {
        e += std::max(1, intPlaces);
        m = a / std::pow(10.0, e);
      }
    }
    std::string mant = NumberPattern(m, pattern);
    if (mant.rfind('.') == mant.size() - 1 && pattern.back() != '.') mant.pop_back();
    std::string es = NumberPattern(double(std::abs(e)), expPattern.empty() ? "0" : expPattern);
    body = mant + "E" + (e < 0 ? "-" : (expSign == "+" ? "+" : "")) + es;
  } else {
    body = NumberPattern(a, pattern);
    if (!body.empty() && body[0] == '-') body.erase(0, 1);
  }
  const bool negative = sign && v < 0 && body.find_first_of("123456789") != std::string::npos;
  return (negative ? "-" : "") + prefix + body + suffix;
}

std::string ApplySection(const Section &sec, double v, bool sign) {
  if (sec.isGeneral) {
    std::string g = GeneralNumberText(sign ? v : std::fabs(v));
    std::string out;
    for (const Token &t : sec.tokens) out += t.kind == Token::Text ? g : t.text;
    return out;
  }
  if (sec.isDate) return FormatDate(sec, v);
  return FormatNumber(sec, v, sign);
}

}  // namespace

std::string BuiltinFormatCode(int id) {
  if (id < 0 || id >= 50 || !kBuiltin[id]) return "General";
  return kBuiltin[id];
}

int BuiltinFormatId(std::string_view code) {
  for (int i = 0; i < 50; ++i)
    if (kBuiltin[i] && code == kBuiltin[i]) return i;
  if (IEquals(code, "General")) return 0;
  return -1;
}

std::string GeneralNumberText(double v) {
  if (!std::isfinite(v)) return "#NUM!";
  if (v == 0) return "0";
  const double a = std::fabs(v);
  const int width = v < 0 ? 10 : 11;  // characters the digits may take
  auto scientific = [&](int maxMant) {
    for (int p = maxMant; p >= 0; --p) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.*E", p, a);
      std::string s(buf);
      const size_t e = s.find('E');
      std::string mant = s.substr(0, e), ex = s.substr(e + 1);
      if (mant.find('.') != std::string::npos) {
        while (mant.back() == '0') mant.pop_back();
        if (mant.back() == '.') mant.pop_back();
      }
      const char es = ex[0];
      ex = ex.substr(1);
      while (ex.size() > 2 && ex[0] == '0') ex.erase(0, 1);
      std::string out = mant + "E" + es + ex;
      if (int(out.size()) <= width || p == 0) return (v < 0 ? "-" : "") + out;
    }
    return std::string();
  };
  if (a >= 1e11 || a < 1e-9) return scientific(5);
  const int intDigits = a >= 1 ? int(std::floor(std::log10(a))) + 1 : 1;
  int decimals = std::max(0, width - intDigits - 1);
  decimals = std::min(decimals, std::max(0, 15 - (a >= 1 ? intDigits : 0)));
  std::string s = NumberPattern(a, decimals > 0 ? "0." + std::string(size_t(decimals), '#') : "0");
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "0") return scientific(5);  // too small to show in decimals
  // Below 1E-04 the exponent form shows more of the digits in fewer places.
  if (a < 1e-4) {
    const std::string sci = scientific(5);
    if (sci.size() < s.size() || s.size() >= size_t(width)) return sci;
  }
  if (int(s.size()) > width) s = s.substr(0, size_t(width));
  return (v < 0 ? "-" : "") + s;
}

bool ReadsAsNumber(std::string_view text, double *out) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  size_t e = text.find_last_not_of(' ');
  std::string t(text.substr(b, e - b + 1));
  bool percent = false;
  if (!t.empty() && t.back() == '%') percent = true, t.pop_back();
  // Thousands separators only between groups of three digits of the whole
  // part ("1,234.5"); "1,2" is a text, as the spreadsheet takes it.
  std::string digits;
  const size_t firstComma = t.find(',');
  if (firstComma != std::string::npos) {
    size_t wholeEnd = t.find_first_of(".eE", firstComma);
    if (wholeEnd == std::string::npos) wholeEnd = t.size();
    size_t lead = 0;
    while (lead < firstComma && (t[lead] == '+' || t[lead] == '-')) ++lead;
    if (firstComma - lead < 1 || firstComma - lead > 3) return false;
    for (size_t i = firstComma; i < wholeEnd; i += 4)
      if (t[i] != ',' || i + 4 > wholeEnd ||
          t.substr(i + 1, 3).find_first_not_of("0123456789") != std::string::npos)
        return false;
    if (t.find(',', wholeEnd) != std::string::npos) return false;
  }
  for (char c : t)
    if (c != ',') digits += c;
  if (digits.empty()) return false;
  if (digits[0] == '+') digits.erase(0, 1);
  double v = 0;
  const char *s = digits.c_str();
  auto res = std::from_chars(s, s + digits.size(), v);
  if (res.ec != std::errc() || res.ptr != s + digits.size()) return false;
  if (!std::isfinite(v)) return false;
  if (percent) v /= 100;
  if (out) *out = v;
  return true;
}

bool ReadsAsDateTime(std::string_view text, double *serial, std::string *format) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  std::string_view t = text.substr(b, text.find_last_not_of(' ') - b + 1);
  // Numbers separated by the given characters; false on anything else.
  auto fields = [](std::string_view s, char sep, int count, int *out) {
    int n = 0;
    size_t i = 0;
    while (n < count) {
      size_t j = i;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])) && j - i < 4) ++j;
      if (j == i || (j < s.size() && s[j] != sep)) return false;
      out[n++] = std::atoi(std::string(s.substr(i, j - i)).c_str());
      if (j == s.size()) return n == count || (sep == ':' && n == 2 && count == 3);
      i = j + 1;
    }
    return false;
  };
  std::string_view datePart = t, timePart;
  if (const size_t space = t.find(' '); space != std::string_view::npos) {
    datePart = t.substr(0, space);
    timePart = t.substr(t.find_first_not_of(' ', space));
  } else if (t.find(':') != std::string_view::npos) {
    datePart = {}, timePart = t;
  }
  double days = 0, fraction = 0;
  if (!datePart.empty()) {
    const char sep = datePart.find('-') != std::string_view::npos ? '-' : '/';
    int ymd[3];
    if (!fields(datePart, sep, 3, ymd) || datePart.find(sep) != 4) return false;
    using namespace std::chrono;
    const year_month_day d{year(ymd[0]), month(unsigned(ymd[1])), day(unsigned(ymd[2]))};
    if (ymd[0] < 1900 || !d.ok()) return false;
    days = double((sys_days(d) - sys_days(year(1899) / 12 / 30)).count());
  }
  if (!timePart.empty()) {
    int hms[3] = {0, 0, 0};
    if (!fields(timePart, ':', 3, hms) || hms[0] > 23 || hms[1] > 59 || hms[2] > 59) return false;
    const size_t colons = size_t(std::count(timePart.begin(), timePart.end(), ':'));
    fraction = (hms[0] * 3600.0 + hms[1] * 60.0 + hms[2]) / 86400.0;
    *format = BuiltinFormatCode(datePart.empty() ? (colons == 2 ? 21 : 20) : 22);
  } else {
    *format = BuiltinFormatCode(14);
  }
  *serial = days + fraction;
  return true;
}

std::string DisplayText(const CellValue &value, std::string_view formatCode) {
  using K = CellValue::Kind;
  switch (value.kind) {
    case K::Empty:
      return {};
    case K::Boolean:
      return value.boolean ? "TRUE" : "FALSE";
    case K::Error:
      return value.text;
    default:
      break;
  }
  std::vector<std::string> parts = Sections(formatCode.empty() ? "General" : formatCode);
  if (value.kind == K::Text) {
    std::string_view textSection;
    if (parts.size() >= 4) {
      textSection = parts[3];
    } else if (parts.size() == 1 && parts[0].find('@') != std::string::npos) {
      textSection = parts[0];
    } else {
      return value.text;
    }
    Section sec = ParseSection(textSection);
    std::string out;
    for (const Token &t : sec.tokens)
      out += t.kind == Token::Text ? value.text : t.kind == Token::Literal ? t.text : "";
    return out;
  }
  const double v = value.number;
  std::vector<Section> secs;
  for (size_t i = 0; i < parts.size() && i < 4; ++i) secs.push_back(ParseSection(parts[i]));
  if (secs.size() == 1) return ApplySection(secs[0], v, true);
  if (secs[0].hasCondition || (secs.size() > 1 && secs[1].hasCondition)) {
    if (secs[0].hasCondition && ConditionHolds(secs[0], v)) return ApplySection(secs[0], v, false);
    if (secs.size() > 1 && secs[1].hasCondition && ConditionHolds(secs[1], v))
      return ApplySection(secs[1], v, false);
    const Section &rest = secs.size() > 2 ? secs[2] : secs[1];
    return ApplySection(rest, v, !(secs.size() > 2));
  }
  if (v > 0 || (v == 0 && secs.size() < 3)) return ApplySection(secs[0], v, false);
  if (v < 0) return ApplySection(secs[1], v, false);
  return ApplySection(secs[2], v, false);
}

int ColumnWidthPixels(double chars, int mdw) {
  chars = std::isfinite(chars) ? std::clamp(chars, 0.0, 255.0) : 0.0;
  return int(std::trunc(((256.0 * chars + std::trunc(128.0 / mdw)) / 256.0) * mdw));
}

double ColumnCharsFromPixels(int px, int mdw) {
  return std::trunc((double(px) / mdw) * 256.0) / 256.0;
}

int DefaultColumnPixels(int baseColWidth, int mdw) {
  baseColWidth = std::clamp(baseColWidth, 0, 255);
  const int px = baseColWidth * mdw + 5;
  return (px + 7) / 8 * 8;
}

}  // namespace varnoth::office
