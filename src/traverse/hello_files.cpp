/*
 * Reads Hello's plain-text result files by fixed line numbers and character offsets, and builds
 * what is derived from them: the coordinate table with its point-and-label script, the
 * height-adjustment input, the renamed orientation points, and the per-traverse precision figures.
 * Positions count characters, not bytes, through TextLength, CharMid, CharLeft and CharRight, so
 * multi-byte point names keep their columns. Most failures come back as values (a HelloTable
 * message, a HelloHeightInput error, a HelloRename error). The precision figures pass their source
 * line to ReadingFile instead.
 */
#include "traverse/hello_files.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "common/fields.h"
#include "common/numfmt.h"
#include "common/vberror.h"

namespace varnoth::traverse {

namespace {

// 1-based character position of the first `what` within the first `limit`
// characters of `text`; 0 when there is none.
int CharPos(const std::string &text, const std::string &what, int limit = 1 << 30) {
  // The byte offset is turned into a character position by measuring the prefix. The match must
  // end within `limit`: in "AB=C", "=" is at 3, which becomes 0 when the limit is 2.
  const size_t at = text.find(what);
  if (at == std::string::npos) return 0;
  const int pos = TextLength(std::string_view(text).substr(0, at)) + 1;
  return pos + TextLength(what) - 1 <= limit ? pos : 0;
}

// n / 2 rounded, a half going to the even neighbour.
int Half(int n) { return int(std::nearbyint(n / 2.0)); }

// Skips blanks after the first "=" and stops at the next blank: "X= 123.45 m" gives "123.45". A
// text with no "=" gives an empty string.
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
  HelloOrientationNames(l10, &o->name1, &o->name2);
  const std::string t11 = TrimBlanks(l11);
  o->x1 = AfterEquals(t11);
  const int d = CharPos(t11, "D");
  if (d == 0) return false;
  const std::string t = CharMid(t11, d, 1 << 30);
  const int m = CharPos(t, "=", 100);
  if (m == 0) return false;
  // The figure after "= " keeps its bytes; where no blank follows the "="
  // the figure starts right after it, so that no digit is lost.
  o->x2 = CharMid(t, CharMid(t, m + 1, 1) == " " ? m + 2 : m + 1, 1 << 30);
  const std::string t12 = TrimBlanks(l12);
  // Half the untrimmed length is used to place the second half within the trimmed text. A
  // 60-character line gives 30, and Half(61) is 30 because 30.5 goes to the even neighbour.
  const int r12 = Half(TextLength(l12));
  const int p = CharPos(t12, "=", 100);
  if (p == 0) return false;
  // L12 / 2 - p characters, the count itself rounded (a half to the even neighbour).
  const int count = int(std::nearbyint(TextLength(l12) / 2.0 - p));
  if (count < 0) return false;
  o->y1 = CharMid(t12, p + 1, count);
  // The second Y is read from the second half, after its "=" within 200 characters.
  const std::string h = TrimBlanks(CharMid(t12, r12, r12));
  const int q = CharPos(h, "=", 200);
  if (q == 0) return false;
  o->y2 = TrimBlanks(CharMid(h, q + 1, 1 << 30));
  return true;
}

}  // namespace

const char *const kHelloTableHeader = " 点名          X坐标         Y坐标          H高程";

// Splits the trimmed line at its first "Y". X is the word after the "=" in front of it, and Y is
// everything after the next "=": "X= 1000.00  Y= 2000.00" gives 1000.00 and 2000.00.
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
  // Every line is checked and the last match wins. The name is compared with the first 8
  // characters trimmed, so a name longer than 8 characters never matches. The height is the last 8
  // characters.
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
  // A blank height leaves the column empty instead of being formatted.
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
    // The orientation lines are read before the records. Its first point goes ahead of the
    // traverse rows and its second after them.
    if (!ReadOrientation(plane, &o)) return Fail(kBadFile, "提示", true);
    out.rows.push_back(o.name1 + "    " + o.x1 + "   " + o.y1 + " " + "(定向点)");
  }
  size_t m = 0;
  while (m < plane.size() && TrimBlanks(plane[m]).rfind("平", 0) != 0) ++m;
  if (m == plane.size()) return Fail(kNotTraverse, "重要提示", false);
  // The first point comes from the first "平  差  成  果" line: its name is one line below and its
  // coordinates two lines below. Its height is optional here, unlike the records that follow.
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
  // The first point is left out of the script's points.
  std::vector<std::pair<std::string, std::string>> points;  // Y,X and the padded name
  // Records follow the first point's two lines; trailing blank lines end the file.
  size_t end = plane.size();
  while (end > m + 3 && TrimBlanks(plane[end - 1]).empty()) --end;
  // Records are three lines each from m + 3, with the name on the first and the coordinates on the
  // third. With m = 20 and end = 29, records start at 23 and 26, and a record cut short fails the
  // whole table.
  for (size_t i = m + 3; i < end; i += 3) {
    if (i + 2 >= end) return Fail(kBadFile, "提示", true);
    std::string x, y, h;
    if (!HelloCoordinates(plane[i + 2], &x, &y)) return Fail(kBadFile, "提示", true);
    const std::string name = TrimBlanks(plane[i]);
    // One point missing from the heights stops the table with the non-critical heights message.
    if (!HelloHeight(heights, name, &h)) return Fail(kNotHeights, "重要提示", false);
    out.rows.push_back(HelloPointRow(name, x, y, h, options.planeDecimals, options.heightDecimals));
    points.emplace_back(y + "," + x, PadRightW(name, 10));
  }
  if (options.orientation)
    out.rows.push_back(o.name2 + "    " + o.x2 + "     " + o.y2 + "      " + "(定向点)");
  // The script draws one pline through the points as "Y,X", ended by an empty line, then adds one
  // TEXt entry at each point with its padded name.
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

// A dot counts only after the last separator: D:\x\A12.OUT gives D:\x\A12.XYH, and D:\a.b\C12
// gives D:\a.b\C12.XYH.
std::string HelloTablePath(const std::string &planePath) {
  const size_t slash = planePath.find_last_of("\\/");
  const size_t dot = planePath.rfind('.');
  const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                               ? planePath.substr(0, dot)
                               : planePath;
  return base + ".XYH";
}

// ---- height-adjustment input --------------------------------------------------

namespace {

std::string NumberText(double v) { return TrimBlanks(StrNumber(v)); }

// 1-based position of the first `c` at or after character position `from`.
int CharPosFrom(const std::string &text, char32_t c, int from) {
  int pos = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // Character length comes from the UTF-8 lead byte. Only single-byte characters are compared,
    // so `c` must be ASCII to be found.
    const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
    ++pos;
    if (pos >= from && n == 1 && char32_t(b) == c) return pos;
    i += n;
  }
  return 0;
}

}  // namespace

HelloHeightInput MakeHelloHeightInput(const std::vector<std::string> &lines, const std::string &k1,
                                      const std::string &k2) {
  HelloHeightInput out;
  std::vector<std::string> records;
  // The scratch output keeps "A" and the records read so far, even on failure.
  const auto bad = [&records] {
    HelloHeightInput f;
    f.error = "数据结构不对或其它。";
    f.scratch.push_back("A");
    f.scratch.insert(f.scratch.end(), records.begin(), records.end());
    return f;
  };
  std::string lastHeader;
  bool lastClosing = false;
  try {
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string t = TrimBlanks(lines[i]);
      // Any line with ">" opens a record block of 9 lines: the figures come from lines i + 2 and i
      // + 8, and then the loop moves on to line i + 9.
      if (t.find('>') == std::string::npos) continue;
      if (i + 8 >= lines.size()) return bad();
      // For a 40-character header with its ">" at 30, fl and r are 20 and count is 7, so b is
      // characters 20 to 26. With no ">" from fl on, j becomes n + 1.
      const int n = TextLength(t), fl = n / 2, r = Half(n);
      int j = CharPosFrom(t, U'>', std::max(fl, 1));
      if (j == 0) j = n + 1;
      const int count = j - fl - 3;
      if (count < 0) return bad();
      const size_t dash = t.find('-');
      // a is the trimmed text in front of the first "-", or the whole header when there is none.
      const std::string a = TrimBlanks(dash == std::string::npos ? t : t.substr(0, dash));
      const std::string b = TrimBlanks(CharMid(t, r, count));
      const std::string l2 = TrimBlanks(lines[i + 2]), l8 = TrimBlanks(lines[i + 8]);
      // p and q are read strictly from the first and last 9 characters, and rr and ss leniently
      // from 10. A VbError from any of them makes the whole input bad.
      const std::string p = NumberText(ReadNumber(CharLeft(l2, 9)));
      const std::string q = NumberText(ReadNumber(CharRight(l2, 9)));
      const std::string rr = NumberText(LeadingNumber(CharLeft(l8, 10)));
      const std::string ss = NumberText(LeadingNumber(CharRight(l8, 10)));
      // A b of "0" marks a closing record with four fields, the last being the text after ">" in
      // the header's first 30 characters. Other records have six fields.
      lastClosing = b == "0";
      if (lastClosing) {
        const std::string u = TrimBlanks(CharLeft(t, 30));
        const size_t k = u.find('>');
        if (k == std::string::npos) return bad();
        records.push_back(a + "," + rr + "," + p + "," + TrimBlanks(u.substr(k + 1)));
      } else {
        records.push_back(a + "," + rr + "," + p + "," + b + "," + ss + "," + q);
      }
      lastHeader = t;
      i += 8;
    }
  } catch (const VbError &) {
    return bad();
  }
  if (records.empty()) return bad();
  const size_t n = records.size();
  out.lines.push_back("A");
  // The first line carries the count: 2n when the last record closes, otherwise 2n + 1. Three
  // records ending open give "7," in front of the first record.
  out.lines.push_back(std::to_string(lastClosing ? 2 * n : 2 * n + 1) + "," + records[0]);
  for (size_t i = 1; i < n; ++i) out.lines.push_back(records[i]);
  if (lastClosing) {
    out.lines.push_back(TrimBlanks(k1) + "," + TrimBlanks(k2));
  } else {
    // An open last record adds the text after its second-half ">" before the two heights.
    const int from = std::max(TextLength(lastHeader) / 2, 1);
    const int at = CharPosFrom(lastHeader, U'>', from);
    const std::string d = TrimBlanks(CharMid(lastHeader, at + 1, 1 << 30));
    out.lines.push_back(d + "," + TrimBlanks(k1) + "," + TrimBlanks(k2));
  }
  out.lines.push_back("B");
  // The scratch copy differs only in its second line, which is the first record without the count.
  out.scratch = out.lines;
  out.scratch[1] = records[0];
  return out;
}

std::string HelloHeightInputPath(const std::string &resultPath) {
  const size_t slash = resultPath.find_last_of("\\/");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::string file = resultPath.substr(start);
  const size_t dot = file.rfind('.');
  // A name with no dot, or one that starts with the dot, gives an empty path.
  if (dot == std::string::npos || dot == 0) return {};
  std::string stem = file.substr(0, dot);
  // Drop the last character (not byte) before the ".".
  stem = CharLeft(stem, TextLength(stem) - 1);
  return resultPath.substr(0, start) + stem + "H.IN";
}

// ---- orientation-point rename --------------------------------------------------

const char *const kHelloTitleLine = "导 线 平 差 计 算";

void HelloOrientationNames(const std::string &line10, std::string *first, std::string *second) {
  // r is half the untrimmed length. Both halves include character r, so a 60-character line gives
  // characters 1 to 30 and 30 to 59.
  const int r = Half(TextLength(line10));
  const std::string t = TrimBlanks(line10);
  *first = TrimBlanks(CharMid(t, 1, r));
  *second = TrimBlanks(CharMid(t, r, r));
}

HelloRename RenameOrientationPoints(const std::vector<std::string> &plane,
                                    const std::vector<std::string> &knownPoints) {
  HelloRename out;
  const auto unknown = [] {
    HelloRename f;
    f.error = "未知的错误！";
    f.title = "错误";
    return f;
  };
  // An empty file has no first line to read: a failure, not another layout.
  if (plane.empty()) return unknown();
  if (TrimBlanks(plane[0]) != kHelloTitleLine) {
    out.error = "不是正确的导线结果文件！请核实。";
    out.title = "错误";
    return out;
  }
  if (plane.size() < 12 || knownPoints.empty()) return unknown();
  const std::string t = TrimBlanks(plane[10]);
  const int n = TextLength(t), fl = n / 2;
  // The first "=" must lie within the first half. Without one, the first X starts at fl + 2. For n
  // = 50 with "=" at 5, the first X is characters 6 to 25.
  int i = CharPos(t, "=", fl);
  if (i == 0) i = fl + 1;
  const int firstCount = int(std::nearbyint(n / 2.0 - i));
  if (firstCount < 0) return unknown();
  // The second X follows the first "=" at or after position fl.
  int j = CharPosFrom(t, U'=', std::max(fl, 1));
  if (j == 0) j = n + 1;
  double x1 = 0, x2 = 0;
  try {
    x1 = LeadingNumber(TrimBlanks(CharMid(t, i + 1, firstCount)));
    x2 = LeadingNumber(TrimBlanks(CharMid(t, j + 1, Half(n))));
  } catch (const VbError &) {
    return unknown();
  }
  std::string name1, name2;
  bool found1 = false, found2 = false;
  // On each known-point line, the name runs up to the first blank and its X is the second word.
  // Lines with no blank or with an unreadable X are skipped. X values must be exactly equal to
  // match, and a later match overwrites an earlier one.
  for (const std::string &line : knownPoints) {
    const std::string k = TrimBlanks(line);
    const size_t blank = k.find(' ');
    if (blank == std::string::npos) continue;
    const size_t from = k.find_first_not_of(' ', blank);
    const size_t to = k.find(' ', from);
    double x = 0;
    try {
      x = LeadingNumber(k.substr(from, to == std::string::npos ? to : to - from));
    } catch (const VbError &) {
      continue;
    }
    if (x == x1) name1 = k.substr(0, blank), found1 = true;
    if (x == x2) name2 = k.substr(0, blank), found2 = true;
  }
  std::string old1, old2;
  HelloOrientationNames(plane[9], &old1, &old2);
  // An unmatched point keeps its old name, and its X is listed for the caller's message.
  if (!found1) {
    name1 = old1;
    out.notFound.push_back(PlainNumber(x1));
  }
  if (!found2) {
    name2 = old2;
    out.notFound.push_back(PlainNumber(x2));
  }
  out.lines = plane;
  out.lines[9] = std::string(11, ' ') + name1 + std::string(21, ' ') + name2;
  return out;
}

// ---- traverse list, precision statistics, print files --------------------------

std::vector<std::string> TraverseFolders(const FolderEntries &projectFolder) {
  std::vector<std::string> names;
  for (const auto &entry : projectFolder) {
    std::error_code dec;
    // An entry whose type cannot be read counts as no folder. Names are sorted bytewise.
    if (entry.is_directory(dec)) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string TraverseResultPath(const std::string &projectFolder, const std::string &name,
                               const std::string &suffix) {
  // For example, D:\P with T1 and ".ou" gives D:\P\T1\T1.ou.
  return (std::filesystem::path(projectFolder) / name / (name + suffix)).string();
}

namespace {

// The last `count` characters of `text` without their last `drop`.
std::string TailCut(const std::string &text, int count, int drop) {
  // For example, "abcdef" with count 4 and drop 1 gives "cdef" and then "cde".
  const std::string tail = CharRight(text, count);
  return CharLeft(tail, std::max(0, TextLength(tail) - drop));
}

}  // namespace

bool ReadTraversePlane(const std::vector<std::string> &lines, TraversePlaneFigures *f) {
  *f = {};
  size_t h = 0;
  while (h < lines.size() && TrimBlanks(lines[h]) != "[ 点  号 ]    [ 左 折 角 ]    [ 边  长 ]")
    ++h;
  // A file without the header is no failure: found stays false, so items 1 to 7 come out empty.
  if (h == lines.size()) return true;
  f->found = true;
  std::vector<std::string> rows(1);  // row 0 is never read
  int k = 0;
  // At most 23 rows after the header are read, and reading stops at the first row that starts with
  // 全长相对闭合差.
  for (size_t i = h + 1; i < lines.size() && rows.size() <= 23; ++i) {
    rows.push_back(TrimBlanks(lines[i]));
    if (rows.back().rfind("全长相对闭合差", 0) == 0) {
      k = int(rows.size()) - 1;
      break;
    }
  }
  // The figures sit at fixed distances above row k, so k must be at least 10. A missing closing
  // row leaves k at 0.
  if (k < 10) return false;
  const auto name = [&](int row) { return TrimBlanks(CharLeft(rows[size_t(row)], 11)); };
  f->first1 = name(1);
  f->first2 = name(2);
  // With k = 10 there is no row k - 10, so the last-but-one name is empty.
  f->last1 = k - 10 >= 1 ? name(k - 10) : "";
  f->last2 = name(k - 9);
  f->azimuthMisclosure = TailCut(rows[size_t(k - 7)], 8, 1);
  f->misclosureLimit = CharRight(rows[size_t(k - 6)], 7);
  f->length = TailCut(rows[size_t(k - 5)], 12, 4);
  f->meanSide = TailCut(rows[size_t(k - 4)], 11, 3);
  // Row r is line h + r + 1 of the file.
  const auto lineOf = [&](int row) { return int(h) + row + 1; };
  f->azimuthLine = lineOf(k - 7);
  f->limitLine = lineOf(k - 6);
  f->lengthLine = lineOf(k - 5);
  f->meanSideLine = lineOf(k - 4);
  f->relative = CharRight(rows[size_t(k)], 10);
  // For example, a closing row at k = 14 gives 4 sides.
  f->sides = k - 10;
  return true;
}

TraverseHeightFigures ReadTraverseHeight(const std::vector<std::string> &lines) {
  TraverseHeightFigures f;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string t = TrimBlanks(lines[i]);
    // Only lines that start with "[路" are searched. Each later "F=" or "F允" overwrites the figure
    // and its line, so the last one in the file wins.
    if (t.rfind("[路", 0) != 0) continue;
    for (size_t at = t.find("F="); at != std::string::npos; at = t.find("F=", at + 1)) {
      // Takes the 11 characters after "F=", trims them and drops their last 4.
      f.misclosure = TailCut(TrimBlanks(CharLeft(t.substr(at + 2), 11)), 11, 4);
      f.misclosureLine = int(i) + 1;
    }
    for (size_t at = t.find("F允"); at != std::string::npos; at = t.find("F允", at + 1)) {
      // 11 characters from 4 characters after the "F".
      f.limit = TailCut(TrimBlanks(CharMid(t.substr(at), 5, 11)), 11, 4);
      f.limitLine = int(i) + 1;
    }
  }
  return f;
}

namespace {

// A figure's leading number times `scale`, written by `write`; a number
// beyond the double range, or a product that is, fails on the figure's line.
template <class Write>
std::string Figure(const std::string &text, double scale, int line, Write &&write) {
  // A failure carries no file name here, only the figure's line.
  return ReadingFile("", line, [&] {
    const double v = LeadingNumber(text) * scale;
    if (!std::isfinite(v)) throw OverflowError();
    return write(v);
  });
}

// A figure through FormatDec, its failure naming the figure's line.
std::string Dec(const std::string &text, int decimals, int plus, int line) {
  return ReadingFile("", line, [&] { return FormatDec(text, decimals, plus); });
}

}  // namespace

std::string TraversePrecisionItem(int item, const TraversePlaneFigures &p,
                                  const TraverseHeightFigures &h) {
  const bool plane = p.found;
  // The height file counts as read when either figure was found.
  const bool height = !h.misclosure.empty() || !h.limit.empty();
  switch (item) {
    case 1:
      return plane ? p.first1 + "→" + p.first2 + "…" + p.last1 + "→" + p.last2 : "";
    case 2:
      // The total length is scaled by 1000.
      return plane ? Figure(p.length, 1000, p.lengthLine, [](double v) { return PlainNumber(v); })
                   : "";
    case 3:
      return plane ? std::to_string(p.sides) : "";
    case 4:
      return plane ? Dec(p.meanSide, 2, 0, p.meanSideLine) : "";
    case 5:
      return plane ? Dec(p.azimuthMisclosure, 2, 1, p.azimuthLine) : "";
    case 6:
      return plane ? Dec(p.misclosureLimit, 2, 0, p.limitLine) : "";
    case 7:
      return plane ? p.relative : "";
    case 8:
      // The height figures are scaled by 10 and written with one decimal place.
      return height && !h.misclosure.empty() ? Figure(h.misclosure, 10, h.misclosureLine,
                                                      [](double v) { return FormatDec(v, 1, 1); })
                                             : "";
    case 9:
      return height && !h.limit.empty()
                 ? "±" + Figure(h.limit, 10, h.limitLine, [](double v) { return FormatDec(v, 1); })
                 : "";
    default:
      // An item outside 1 to 9 gives an empty text.
      return "";
  }
}

const char *const kPrecisionItemPrompt =
    "请输入输出的项目类型！\r1-导线起闭点点名 2-导线总长 3-导线边数\r4-平均边长 5-方位角闭合差 "
    "6-闭合差限差\r7-相对闭合差 8-高程闭合差 9-闭合差限差";

std::string TraversePrintPath(const std::string &projectFolder, int position) {
  // For example, position 3 gives CG-3.txt directly in the project folder.
  return (std::filesystem::path(projectFolder) / ("CG-" + std::to_string(position) + ".txt"))
      .string();
}

}  // namespace varnoth::traverse
