#include "convert/e500.h"

#include <unordered_map>

#include "common/fields.h"
#include "common/vberror.h"

namespace varnoth::convert {

std::string CassDatPath(std::string_view fieldBookPath) {
  std::string path = TrimBlanks(fieldBookPath);
  auto slash = path.find_last_of("\\/");
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  return folder + name + ".DAT";
}

std::string SimpleCode(std::string_view code) {
  if (code.empty()) return std::string(code);
  // A lower-case letter keeps its case and is not merged.
  if (code[0] >= 'a' && code[0] <= 'z') return std::string(1, code[0]) + "1";
  if (code[0] < 'A' || code[0] > 'Z') return std::string(code);
  switch (code[0]) {
    case 'Y':
      return "A1";
    case 'B':
      return "L1";
    case 'J':
      return "M1";
    case 'T':
      return "K1";
    default:
      return std::string(1, code[0]) + "1";
  }
}

namespace {

VbError PastEnd() { return VbError(kErrInputPastEnd, "Input past end of file"); }

// Reads the lines of one group, or raises 62 when the book ends inside it.
class GroupReader {
 public:
  GroupReader(const std::vector<std::string> &lines, std::size_t at) : lines_(lines), at_(at) {}
  bool atEnd() const { return at_ >= lines_.size(); }
  const std::string &next() {
    if (atEnd()) {
      // The book ends inside a group: its last line is where it broke off.
      VbError e = PastEnd();
      e.line = static_cast<int>(lines_.size());
      throw e;
    }
    return lines_[at_++];
  }
  // The 1-based line last read.
  int line() const { return static_cast<int>(at_); }

 private:
  const std::vector<std::string> &lines_;
  std::size_t at_;
};

// A coordinate of the book (X, Y or a height) at its 1-based line, checked by
// CheckCoordinateText; returned as written, trimmed.
std::string Coordinate(const std::string &text, int line) {
  std::string t = TrimBlanks(text);
  CheckCoordinateText(t, line);
  return t;
}

// Every section opened by `open` up to `close`, in groups of `size` lines:
// X, Y and the height, then (a control point) its name; `line` makes a
// scratch line of a group. X and Y place a point that CASS plots; the height
// and the name are copied as written (a height of "*****" included).
std::vector<std::string> Sections(const std::vector<std::string> &lines, std::string_view open,
                                  std::string_view close, int size,
                                  std::string (*line)(const std::vector<std::string> &)) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (TrimBlanks(lines[i]) != open) continue;
    GroupReader in(lines, i + 1);
    while (!in.atEnd()) {
      std::vector<std::string> group{in.next()};
      if (TrimBlanks(group[0]) == close) break;
      Coordinate(group[0], in.line());
      for (int k = 1; k < size; ++k) {
        group.push_back(in.next());
        if (k == 1) Coordinate(group[k], in.line());
        if (k == 2) CheckCopiedNumberText(group[k], in.line());
      }
      out.push_back(line(group));
    }
  }
  return out;
}

std::string ElevationLine(const std::vector<std::string> &g) {
  return "H1," + TrimBlanks(g[1]) + "," + TrimBlanks(g[0]) + "," + g[2];
}

std::string ControlLine(const std::vector<std::string> &g) {
  std::string name = CharRight(TrimBlanks(g[3]), 4);
  return "C1-" + TrimBlanks(name) + "," + TrimBlanks(g[1]) + "," + TrimBlanks(g[0]) + "," +
         TrimBlanks(g[2]);
}

}  // namespace

E500Conversion ConvertE500(const std::vector<std::string> &lines) {
  if (lines.empty()) throw PastEnd();
  struct Detail {
    std::string key, y, x;
    int line;  // of its feature line
  };
  std::vector<Detail> details;
  GroupReader in(lines, 1);
  while (!in.atEnd()) {
    const std::string &feature = in.next();
    const int line = in.line();
    if (TrimBlanks(feature) == "KXY") break;
    // The key: the first token and the first three characters of the second.
    std::string second = CharLeft(GetBlankField(feature, 2), 3);
    std::string key = GetBlankField(feature, 1) + second;
    const std::string &xText = in.next();
    std::string x = Coordinate(xText, in.line());
    const std::string &yText = in.next();
    std::string y = Coordinate(yText, in.line());
    details.push_back({key, y, x, line});
  }

  E500Conversion out;
  // Each point links back to the last earlier point of its key.
  std::unordered_map<std::string, std::size_t> lastOfKey;
  for (std::size_t k = 0; k < details.size(); ++k) {
    const Detail &d = details[k];
    std::string code;
    auto found = lastOfKey.find(d.key);
    if (found != lastOfKey.end()) {
      std::size_t between = k - found->second - 1;
      code = between == 0 ? "+" : std::to_string(between) + "+";
    } else {
      if (d.key.empty()) {
        VbError e(kErrInvalidCall, "Invalid procedure call or argument");
        e.line = d.line;
        throw e;
      }
      code = SimpleCode(d.key);
    }
    lastOfKey[d.key] = k;
    out.pointFile.push_back(std::to_string(k + 1) + "," + code + "," + d.y + "," + d.x + ",0");
  }
  out.elevation = Sections(lines, "HXY", "END", 3, ElevationLine);
  out.control = Sections(lines, "KXY", "DXY", 4, ControlLine);
  std::size_t n = details.size();
  for (const auto &l : out.elevation) out.pointFile.push_back(std::to_string(++n) + "," + l);
  for (const auto &l : out.control) out.pointFile.push_back(std::to_string(++n) + "," + l);
  if (out.pointFile.empty()) throw PastEnd();
  return out;
}

CassDatPoint ReadCassDatLine(std::string_view line, bool needPosition) {
  std::string code = GetField(line, 2);
  if (code.empty()) throw VbError(kErrInvalidCall, "Invalid procedure call or argument");
  CassDatPoint p;
  p.codeLetter = code[0];
  if (needPosition) {
    std::string xs = GetField(line, 3), ys = GetField(line, 4);
    p.x = ReadNumber(xs);
    p.y = ReadNumber(ys);
  }
  return p;
}

bool PlotsLetter(char letter, std::string_view passedOver) {
  return letter >= 'A' && letter <= 'Z' && passedOver.find(letter) == std::string_view::npos;
}

}  // namespace varnoth::convert
