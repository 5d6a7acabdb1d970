#include "cad/model/dxf_text_points.h"

#include <algorithm>

#include "common/fields.h"

namespace varnoth::cad {

namespace {

std::string NameOf(std::string_view value) { return UpperAscii(std::string(numberText(value))); }

bool DirectionKind(const std::string &type) {
  return type == "ELLIPSE" || type == "MTEXT" || type == "XLINE" || type == "RAY";
}

bool Blank(char c) { return c == ' ' || c == '\t'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// How much of a line too long to hold is kept for the words of a refusal,
// which quote its start.
constexpr std::size_t kQuotedBytes = 4096;

// A line too long to hold, given on to `put` a piece at a time as it is
// read. Its text (without the CRs that end it) goes to `take` a byte at a
// time; its first bytes are given back, for the words of a refusal.
template <class Put, class Take>
std::string PassLongLine(DxfLineStream &in, Put &&put, Take &&take) {
  std::string start;
  std::size_t crs = 0;  // CRs read that the line's end may yet hold
  const auto text = [&](char c) {
    if (start.size() < kQuotedBytes) start += c;
    take(c);
  };
  in.passLine([&](std::string_view piece) {
    put(piece);
    for (const char c : piece) {
      if (c == '\r') {
        ++crs;
      } else if (c != '\n') {
        for (; crs > 0; --crs) text('\r');
        text(c);
      }
    }
  });
  return start;
}

// What parseDxfGroupCode takes of a code line too long to hold: the blanks
// and tabs around the code are dropped, the zeros that lead its digits read
// as one (they stand for nothing in the number), and past 64 bytes it is no
// code anyway (so many digits are beyond the range). So the text kept is
// judged as the whole line would be.
class LongCodeLine {
 public:
  void take(char c) {
    if (Blank(c)) {
      gap_ = started_;
      return;
    }
    if (gap_) {
      zeros();
      keep(' ');
      gap_ = false;
    }
    started_ = true;
    if (c == '0' && (text_.empty() || text_ == "-")) {
      zero_ = true;
      return;
    }
    zeros();
    keep(c);
  }
  const std::string &text() {
    zeros();
    return text_;
  }

 private:
  void keep(char c) {
    if (text_.size() < 64) text_ += c;
  }
  void zeros() {
    if (zero_) keep('0');
    zero_ = false;
  }
  std::string text_;
  bool started_ = false;  // a byte other than a blank or tab was met
  bool gap_ = false;      // blanks or tabs after it, not yet known to end the line
  bool zero_ = false;     // leading zeros not yet kept
};

// Reads a code line too long to hold as readDxfCodeLine reads one, giving it
// on to `put` as it is read.
template <class Put>
bool ReadLongCodeLine(DxfLineStream &in, const std::string &name, int &code, Put &&put) {
  LongCodeLine line;
  const std::string start = PassLongLine(in, put, [&](char c) { line.take(c); });
  std::size_t b = 0, e = 0;
  if (!parseDxfGroupCode(line.text(), code, b, e)) {
    if (b == e && in.atEnd()) return false;  // a blank last line
    throw damagedDxf(name, in.lineNumber(), notAGroupCode(start, in.codec()));
  }
  if (in.atEnd()) throw damagedDxf(name, in.lineNumber(), missingGroupValue(code));
  return true;
}

// What checkDxfNumber looks at in a number's value too long to hold, taken a
// byte at a time: whether it holds only the characters of a number (blanks
// and tabs around it dropped), its length and whether it has an exponent;
// and the number strtod reads at its start, kept as its sign, its first
// significant digits (and whether one of the others is not zero) and the
// power of ten of the first, so that a short text of the same value tells
// whether it is within the range of a number.
class LongNumber {
 public:
  void take(char c) {
    if (Blank(c)) {
      gap_ = started_;
      return;
    }
    started_ = true;
    ++size_;
    exponentMark_ = exponentMark_ || c == 'e' || c == 'E';
    ok_ = ok_ && !gap_ && (Digit(c) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E');
    if (ok_) read(c);
  }

  void check(int code, const std::string &start, const std::string &name, long line,
             const DxfTextCodec *codec) const {
    if (!started_ || !ok_) refuseDxfNumber(code, start, name, line, false, codec);
    if ((size_ > 300 || exponentMark_) && !finite())
      refuseDxfNumber(code, start, name, line, true, codec);
  }

 private:
  // The parts strtod reads, in turn; what follows them is not read.
  enum class Part { kSign, kInteger, kFraction, kExponent, kExponentSign, kExponentDigits, kDone };

  void read(char c) {
    switch (part_) {
      case Part::kSign:
        part_ = Part::kInteger;
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          return;
        }
        return read(c);
      case Part::kInteger:
      case Part::kFraction:
        if (Digit(c))
          digit(c, part_ == Part::kFraction);
        else if (c == '.' && part_ == Part::kInteger)
          part_ = Part::kFraction;
        else
          part_ = (c == 'e' || c == 'E') && mantissa_ ? Part::kExponent : Part::kDone;
        return;
      case Part::kExponent:
        if (c == '+' || c == '-') {
          exponentNegative_ = c == '-';
          part_ = Part::kExponentSign;
          return;
        }
        [[fallthrough]];
      case Part::kExponentSign:
      case Part::kExponentDigits:
        if (!Digit(c)) {
          part_ = Part::kDone;
          return;
        }
        part_ = Part::kExponentDigits;
        // Beyond this any exponent takes every value out of range or to zero.
        exponent_ = std::min<long long>(exponent_ * 10 + (c - '0'), kExponentBound);
        return;
      case Part::kDone:
        return;
    }
  }

  void digit(char c, bool fraction) {
    mantissa_ = true;
    if (digits_.empty() && c == '0') {
      if (fraction) --power_;
      return;
    }
    if (!fraction) ++power_;
    if (digits_.size() < kDigits)
      digits_ += c;
    else
      sticky_ = sticky_ || c != '0';
  }

  bool finite() const {
    // No digit: nothing is read, which is 0; only zeros: 0.
    if (digits_.empty()) return true;
    // (An exponent without digits, which strtod does not read, is 0.)
    const long long power = std::clamp<long long>(
        power_ + (exponentNegative_ ? -exponent_ : exponent_), -kPowerBound, kPowerBound);
    return finiteDxfNumber((negative_ ? "-0." : "0.") + digits_ + (sticky_ ? "1" : "") + "e" +
                           std::to_string(power));
  }

  // More significant digits than a double's rounding ever looks at.
  static constexpr std::size_t kDigits = 800;
  static constexpr long long kExponentBound = 1'000'000'000'000;
  static constexpr long long kPowerBound = 100'000;
  bool started_ = false, gap_ = false, ok_ = true, exponentMark_ = false;
  std::size_t size_ = 0;  // without the blanks and tabs around it
  Part part_ = Part::kSign;
  bool negative_ = false, mantissa_ = false, sticky_ = false, exponentNegative_ = false;
  std::string digits_;
  long long power_ = 0;  // of the first significant digit: the value is 0.<digits_> × 10^power_
  long long exponent_ = 0;
};

// Reads a number's value too long to hold and checks it as checkDxfNumber
// checks a value, giving it on to `put` as it is read.
template <class Put>
void ReadLongNumber(DxfLineStream &in, int code, const std::string &name, Put &&put) {
  LongNumber number;
  const std::string start = PassLongLine(in, put, [&](char c) { number.take(c); });
  number.check(code, start, name, in.lineNumber(), in.codec());
}

}  // namespace

DxfTextScan WalkDxfTextPoints(DxfLineStream &in, DxfPointScope scope, const DxfPointVisit &visit,
                              const DxfTextSink &out, std::size_t held) {
  const std::string &name = in.name();
  refuseOtherDxfFormats(in.head(), name);
  const auto put = [&](std::string_view bytes) {
    if (out && !bytes.empty()) out(bytes);
  };
  put(in.skipMark());

  // The frame reads its words as the drawing reader reads the file's names.
  DxfFraming framing(name, *in.codec());
  // The group being read: its code line is in.raw() until its value is read.
  // A line too long to hold is given on as it is read; in.raw() is then
  // empty.
  int code = 0;
  std::string_view value, valueEnd;
  long valueLine = 0;
  bool valueHeld = true;  // the value was held, not given on as it was read
  // An x value and the lines after it, held until the group after it tells
  // whether it is a point's. Before a line too long to hold goes by they go
  // on as they were read: the point then keeps the values it has.
  DxfTextPoint p;
  std::string x, xEnd, yCode;
  bool holding = false;
  const auto letGo = [&] {
    if (!holding) return;
    put(x), put(xEnd), put(yCode);
    holding = p.held = false;
  };
  const auto readCode = [&] {
    if (in.atEnd()) return false;
    if (in.lineFits(held)) {
      std::string_view c;
      std::size_t b = 0, e = 0;
      return readDxfCodeLine(in, name, code, c, b, e);
    }
    letGo();
    return ReadLongCodeLine(in, name, code, put);
  };
  // Reads the value; true at the EOF record.
  const auto readValue = [&] {
    valueLine = in.lineNumber() + 1;
    valueHeld = !numberCode(code) || in.lineFits(held);
    if (!valueHeld) {
      letGo();
      value = valueEnd = {};
      ReadLongNumber(in, code, name, put);
      return framing.note(code, {}, valueLine);
    }
    value = in.line();
    valueEnd = in.raw().substr(value.size());
    checkDxfNumber(code, value, name, valueLine, in.codec());
    return framing.note(code, value, valueLine);
  };

  DxfTextScan scan;
  std::string type;
  std::size_t record = 0;
  bool have = readCode();
  while (have) {
    put(in.raw());
    // A value no one here looks at (a comment, a text) is given on as it is
    // read, however long it is.
    if (!DxfFraming::looksAt(code) && !numberCode(code)) {
      in.passLine(put);
      framing.note(code, {}, in.lineNumber());
      have = readCode();
      continue;
    }
    if (readValue()) {
      // The reader ends at the EOF record; whatever follows it is kept.
      put(in.raw());
      in.rest(put);
      return scan;
    }
    if (code == 0) {
      type = NameOf(framing.word());
      ++record;
    }
    const bool entities = framing.section() == "ENTITIES";
    scan.entitiesFound = scan.entitiesFound || entities;
    const bool inScope = scope == DxfPointScope::kEntities ? entities : scan.entitiesFound;
    if (!inScope || (code != 10 && code != 11)) {
      put(in.raw());
      have = readCode();
      continue;
    }
    // An x value, held until the group after it tells whether it is a point.
    p = DxfTextPoint();
    p.xLine = valueLine;
    p.code = code;
    p.record = record;
    p.direction = code == 11 && DirectionKind(type);
    p.held = holding = valueHeld;
    x.assign(value);
    xEnd.assign(valueEnd);
    yCode.clear();
    have = readCode();
    if (!have) break;
    if (code != 20 && code != 21) {
      // The group after it is taken as any other, its code line given on
      // after the x value.
      p.paired = false;
      if (p.held) p.x = x;
      if (visit) visit(p);
      letGo();
      continue;
    }
    if (holding)
      yCode.assign(in.raw());
    else
      put(in.raw());
    readValue();
    if (p.held) p.x = x, p.y = value;
    const std::optional<DxfPointValues> v = visit ? visit(p) : std::nullopt;
    if (holding) {
      put(v ? std::string_view(v->x) : std::string_view(x));
      put(xEnd), put(yCode);
      put(v ? std::string_view(v->y) : value);
      put(valueEnd);
      holding = false;
    } else {
      put(in.raw());
    }
    have = readCode();
  }
  framing.ended(in.lineNumber());
}

long CountDxfLines(std::string_view bytes) {
  DxfLineStream in(bytes, std::string());
  return CountDxfLines(in);
}

long CountDxfLines(DxfLineStream &in) {
  in.skipMark();
  const std::vector<std::pair<long, std::string>> none;
  DxfLineRewrite count(none, [](std::string_view) {});
  in.rest(count);
  return count.lines();
}

void RewriteDxfTextLines(DxfLineStream &in, const std::vector<std::pair<long, std::string>> &lines,
                         const DxfTextSink &out) {
  out(in.skipMark());
  DxfLineRewrite rewrite(lines, out);
  in.rest(rewrite);
  rewrite.finish();
}

void DxfLineRewrite::operator()(std::string_view bytes) {
  std::size_t from = 0, at = 0;  // the bytes from `from` go on as they are
  while (at < bytes.size()) {
    if (next_ == lines_.size() && !replaced_) {
      // No line is left to replace: the rest goes on at once, its lines
      // counted.
      const std::string_view rest = bytes.substr(at);
      line_ += (ended_ ? 1 : 0) + std::count(rest.begin(), rest.end() - 1, '\n');
      ended_ = rest.back() == '\n';
      at = bytes.size();
      break;
    }
    if (ended_) {
      ++line_;
      replaced_ = lines_[next_].first == line_;
      if (replaced_) {
        if (at > from) out_(bytes.substr(from, at - from));
        out_(lines_[next_++].second);
        crs_ = 0;
      }
    }
    const std::size_t eol = bytes.find('\n', at);
    ended_ = eol != std::string_view::npos;
    const std::size_t end = ended_ ? eol + 1 : bytes.size();
    if (replaced_) {
      // Only its end goes on: every CR right before its LF, and the LF.
      for (std::size_t k = at; k < end; ++k)
        crs_ = bytes[k] == '\r' ? crs_ + 1 : bytes[k] == '\n' ? crs_ : 0;
      if (ended_) out_(std::string(crs_, '\r') + "\n");
      from = end;
      replaced_ = !ended_;
    }
    at = end;
  }
  if (at > from) out_(bytes.substr(from, at - from));
}

void DxfLineRewrite::finish() {
  // A last line replaced, without an LF, keeps the CRs that end it.
  if (replaced_) out_(std::string(crs_, '\r'));
}

}  // namespace varnoth::cad
