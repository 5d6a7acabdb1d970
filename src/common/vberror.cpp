#include "common/vberror.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "common/fields.h"

namespace varnoth {

VbError::VbError(int number, const std::string &description)
    : std::runtime_error(description), number(number) {}

std::string ErrorNumberText(int number) {
  const char *meaning = nullptr;
  switch (number) {
    case kErrInvalidCall:
      meaning = "无效的过程调用或参数";
      break;
    case kErrOverflow:
      meaning = "溢出";
      break;
    case kErrSubscript:
      meaning = "下标越界";
      break;
    case kErrDivisionByZero:
      meaning = "除数为零";
      break;
    case kErrTypeMismatch:
      meaning = "类型不匹配";
      break;
    case kErrFileNotFound:
      meaning = "文件未找到";
      break;
    case kErrFileAlreadyOpen:
      meaning = "文件已打开";
      break;
    case kErrInputPastEnd:
      meaning = "输入超出文件尾";
      break;
    case kErrPermissionDenied:
      meaning = "没有权限";
      break;
    case kErrPathFileAccess:
      meaning = "路径/文件访问错误";
      break;
    case kErrNoHost:
      meaning = "无法创建对象";
      break;
    case 5941:  // the word processor's: a document lacks the part asked for
      meaning = "所要求的集合成员不存在";
      break;
    default:
      break;
  }
  const std::string n = std::to_string(number);
  return meaning ? n + " " + meaning : n;
}

std::string FailurePlace(std::string_view file, int line) {
  std::string text = "文件：" + std::string(file);
  if (line > 0) text += "，第" + std::to_string(line) + "行";
  return text;
}

VbError SubscriptError() { return VbError(kErrSubscript, "Subscript out of range"); }
VbError TypeMismatchError() { return VbError(kErrTypeMismatch, "Type mismatch"); }
VbError DivisionByZeroError() { return VbError(kErrDivisionByZero, "Division by zero"); }
VbError OverflowError() { return VbError(kErrOverflow, "Overflow"); }
VbError NoHostError() { return VbError(kErrNoHost, "ActiveX component can't create object"); }

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsExponentMark(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// A number split into its parts as read from text.
struct NumberParts {
  bool negative = false;
  std::string intDigits;
  std::string fracDigits;
  long exponent = 0;
};

// Converts the parts to a double independently of the C locale. Raises
// OverflowError() beyond the double range; underflow gives (signed) zero.
double PartsToDouble(const NumberParts &p) {
  std::string text = p.intDigits.empty() ? std::string("0") : p.intDigits;
  if (!p.fracDigits.empty()) text += "." + p.fracDigits;
  text.append("e").append(std::to_string(p.exponent));
  double v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Decide overflow or underflow by the place of the first significant digit.
    long place = 0;
    bool found = false;
    for (size_t i = 0; i < p.intDigits.size(); ++i) {
      if (p.intDigits[i] != '0') {
        place = static_cast<long>(p.intDigits.size() - i) - 1;
        found = true;
        break;
      }
    }
    if (!found) {
      for (size_t j = 0; j < p.fracDigits.size(); ++j) {
        if (p.fracDigits[j] != '0') {
          place = -static_cast<long>(j) - 1;
          found = true;
          break;
        }
      }
    }
    if (found && place + p.exponent > 0) throw OverflowError();
    v = 0;
  }
  return p.negative ? -v : v;
}

// Reads the digits, point and exponent starting at text[i]; advances i past
// what was read. Returns false when no mantissa digit was found.
bool ReadMantissaAndExponent(std::string_view text, size_t &i, NumberParts &p) {
  while (i < text.size() && IsDigit(text[i])) p.intDigits += text[i++];
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) p.fracDigits += text[i++];
  }
  if (p.intDigits.empty() && p.fracDigits.empty()) return false;
  if (i < text.size() && IsExponentMark(text[i])) {
    size_t j = i + 1;
    bool negExp = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) negExp = text[j++] == '-';
    if (j < text.size() && IsDigit(text[j])) {
      long e = 0;
      while (j < text.size() && IsDigit(text[j])) {
        if (e < 100000) e = e * 10 + (text[j] - '0');
        ++j;
      }
      p.exponent = negExp ? -e : e;
      i = j;
    }
  }
  return true;
}

}  // namespace

double LeadingNumberOr0(std::string_view text) {
  try {
    return LeadingNumber(text);
  } catch (const VbError &) {
    return 0;
  }
}

double LeadingNumber(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n') s += c;
  }
  NumberParts p;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) p.negative = s[i++] == '-';
  if (!ReadMantissaAndExponent(s, i, p)) return 0.0;
  return PartsToDouble(p);
}

std::optional<double> TryReadNumber(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  std::string_view t = text.substr(b, e - b);
  NumberParts p;
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) p.negative = t[i++] == '-';
  if (!ReadMantissaAndExponent(t, i, p) || i != t.size()) return std::nullopt;
  return PartsToDouble(p);
}

std::optional<double> ReadNumberOrNone(std::string_view text) {
  try {
    return TryReadNumber(text);
  } catch (const VbError &) {
    return std::nullopt;
  }
}

double ReadNumber(std::string_view text) {
  std::optional<double> v = TryReadNumber(text);
  if (!v) throw TypeMismatchError();
  return *v;
}

bool SpellsNonFinite(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  std::string t = UpperAscii(text.substr(b, e - b));
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.erase(0, 1);
  return t == "INF" || t == "INFINITY" || t == "NAN" || (t.starts_with("NAN(") && t.ends_with(")"));
}

double ReadNumberAt(std::string_view text, int line) {
  return ReadingFile("", line, [&] { return ReadNumber(text); });
}

double ReadCoordinateAt(std::string_view text, int line) {
  const double v = ReadNumberAt(text, line);
  if (std::fabs(v) > kMaxCoordinate) {
    VbError e = OverflowError();
    e.line = line;
    throw e;
  }
  return v;
}

void CheckCoordinateText(std::string_view text, int line) { ReadCoordinateAt(text, line); }

void CheckNumberText(std::string_view text) {
  if (SpellsNonFinite(text)) throw TypeMismatchError();
  (void)TryReadNumber(text);  // raises OverflowError() beyond the double range
}

void CheckCopiedNumberText(std::string_view text, int line) {
  ReadingFile("", line, [&] { CheckNumberText(text); });
}

}  // namespace varnoth
