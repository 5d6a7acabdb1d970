#include "traverse/hello_files.h"

#include <cmath>

#include "common/fields.h"
#include "common/numfmt.h"

namespace varnoth::traverse {

namespace {

// 1-based character position of the first `what` within the first `limit`
// characters of `text`; 0 when there is none.
int CharPos(const std::string &text, const std::string &what, int limit = 1 << 30) {
  const size_t at = text.find(what);
  if (at == std::string::npos) return 0;
  const int pos = TextLength(std::string_view(text).substr(0, at)) + 1;
  return pos + TextLength(what) - 1 <= limit ? pos : 0;
}

// n / 2 rounded, a half going to the even neighbour.
int Half(int n) { return int(std::nearbyint(n / 2.0)); }

std::string AfterEquals(const std::string &text) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos) return {};
  size_t from = eq + 1;
  while (from < text.size() && text[from] == ' ') ++from;
  const size_t blank = text.find(' ', from);
  return text.substr(from, blank == std::string::npos ? std::string::npos : blank - from);
}

const char *const kNotTraverse = "系统检测到该文件不是正确的导线文件，请核准！！";
const char *const kNotHeights = "系统检测到该文件不是正确的高程数据文件，请核准！！";
const char *const kBadFile = "错误的文件或文件名！";

HelloTable Fail(const char *message, const char *title, bool critical) {
  HelloTable t;
  t.message = message;
  t.title = title;
  t.critical = critical;
  return t;
}

struct Orientation {
  std::string name1, x1, y1, name2, x2, y2;
};

// Lines 10 to 12 by their fixed halves.
bool ReadOrientation(const std::vector<std::string> &plane, Orientation *o) {
  if (plane.size() < 12) return false;
  const std::string &l10 = plane[9], &l11 = plane[10], &l12 = plane[11];
  const int r = Half(TextLength(l10));
  const std::string t10 = TrimBlanks(l10);
  o->name1 = TrimBlanks(CharMid(t10, 1, r));
  o->name2 = TrimBlanks(CharMid(t10, r, r));
  const std::string t11 = TrimBlanks(l11);
  o->x1 = AfterEquals(t11);
  const int d = CharPos(t11, "D");
  if (d == 0) return false;
  const std::string t = CharMid(t11, d, 1 << 30);
  const int m = CharPos(t, "=", 100);
  if (m == 0) return false;
  o->x2 = TrimBlanks(CharMid(t, m + 1, 1 << 30));
  const std::string t12 = TrimBlanks(l12);
  const int r12 = Half(TextLength(l12));
  const int p = CharPos(t12, "=", 100);
  if (p == 0) return false;
  o->y1 = TrimBlanks(CharMid(t12, p + 1, std::max(0, Half(TextLength(l12)) - p)));
  const std::string h = TrimBlanks(CharMid(t12, r12, r12));
  const int q = CharPos(h, "=", 200);
  if (q == 0) return false;
  o->y2 = TrimBlanks(CharMid(h, q + 1, 1 << 30));
  return true;
}

}  // namespace

const char *const kHelloTableHeader = " 点名          X坐标         Y坐标          H高程";

bool HelloCoordinates(const std::string &line, std::string *x, std::string *y) {
  const std::string t = TrimBlanks(line);
  const size_t yAt = t.find('Y');
  if (t.find('=') == std::string::npos || yAt == std::string::npos) return false;
  const std::string rest = t.substr(yAt);
  if (rest.find('=') == std::string::npos) return false;
  *x = AfterEquals(t.substr(0, yAt));
  *y = TrimBlanks(rest.substr(rest.find('=') + 1));
  return true;
}

bool HelloHeight(const std::vector<std::string> &heightLines, const std::string &name,
                 std::string *height) {
  bool found = false;
  for (const std::string &line : heightLines) {
    const std::string t = TrimBlanks(line);
    if (TrimBlanks(CharLeft(t, 8)) == name) {
      *height = CharRight(t, 8);
      found = true;
    }
  }
  return found;
}

std::string HelloPointRow(const std::string &name, const std::string &x, const std::string &y,
                          const std::string &height, int planeDecimals, int heightDecimals) {
  const std::string h =
      TrimBlanks(height).empty() ? "" : FormatDec(TrimBlanks(height), heightDecimals);
  return PadRightW(TrimBlanks(name), 10) + FormatDec(x, planeDecimals) + "     " +
         FormatDec(y, planeDecimals) + "     " + h;
}

HelloTable MakeHelloTable(const std::vector<std::string> &plane,
                          const std::vector<std::string> &heights,
                          const HelloTableOptions &options) {
  HelloTable out;
  if (options.header) out.rows.push_back(kHelloTableHeader);
  Orientation o;
  if (options.orientation) {
    if (!ReadOrientation(plane, &o)) return Fail(kBadFile, "提示", true);
    out.rows.push_back(o.name1 + "    " + o.x1 + "   " + o.y1 + " " + "(定向点)");
  }
  size_t m = 0;
  while (m < plane.size() && TrimBlanks(plane[m]).rfind("平", 0) != 0) ++m;
  if (m == plane.size()) return Fail(kNotTraverse, "重要提示", false);
  for (size_t i = 0; i < plane.size(); ++i) {
    if (TrimBlanks(plane[i]) != "平  差  成  果") continue;
    if (i + 2 >= plane.size()) return Fail(kBadFile, "提示", true);
    std::string x, y, h;
    if (!HelloCoordinates(plane[i + 2], &x, &y)) return Fail(kBadFile, "提示", true);
    const std::string name = TrimBlanks(plane[i + 1]);
    HelloHeight(heights, name, &h);
    out.rows.push_back(HelloPointRow(name, x, y, h, options.planeDecimals, options.heightDecimals));
    break;
  }
  std::vector<std::pair<std::string, std::string>> points;  // Y,X and the padded name
  // Records follow the first point's two lines; trailing blank lines end the file.
  size_t end = plane.size();
  while (end > m + 3 && TrimBlanks(plane[end - 1]).empty()) --end;
  for (size_t i = m + 3; i < end; i += 3) {
    if (i + 2 >= end) return Fail(kBadFile, "提示", true);
    std::string x, y, h;
    if (!HelloCoordinates(plane[i + 2], &x, &y)) return Fail(kBadFile, "提示", true);
    const std::string name = TrimBlanks(plane[i]);
    if (!HelloHeight(heights, name, &h)) return Fail(kNotHeights, "重要提示", false);
    out.rows.push_back(HelloPointRow(name, x, y, h, options.planeDecimals, options.heightDecimals));
    points.emplace_back(y + "," + x, PadRightW(name, 10));
  }
  if (options.orientation)
    out.rows.push_back(o.name2 + "    " + o.x2 + "     " + o.y2 + "      " + "(定向点)");
  out.script.push_back("pline");
  for (const auto &p : points) out.script.push_back(p.first);
  out.script.push_back("");
  for (const auto &p : points) {
    out.script.push_back("TEXt");
    out.script.push_back(p.first);
    out.script.push_back("10");
    out.script.push_back("0");
    out.script.push_back(p.second);
  }
  return out;
}

std::string HelloTablePath(const std::string &planePath) {
  const size_t slash = planePath.find_last_of("\\/");
  const size_t dot = planePath.rfind('.');
  const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                               ? planePath.substr(0, dot)
                               : planePath;
  return base + ".XYH";
}

}  // namespace varnoth::traverse
