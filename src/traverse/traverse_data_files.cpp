/*
 * Rewrites and checks the traverse office text files line by line: station lines of a data file
 * take known coordinates, observation lines take approximate values, two known-point lists are
 * compared, and station headers and field observation blocks are checked. CommaFields splits a
 * line into trimmed fields numbered as GetField numbers them, and rewritten lines are joined back
 * from those fields. Each public function takes decoded lines and returns a result struct with the
 * output lines or report built so far. An early stop records the 1-based line and an error number
 * or reason, and the earlier output stays in place.
 */
#include "traverse/traverse_data_files.h"

#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "common/fields.h"
#include "common/numfmt.h"
#include "common/vberror.h"

namespace varnoth::traverse {

namespace {

// All comma-separated fields of a line, trimmed (the empty line has none), as
// GetField numbers them.
std::vector<std::string> CommaFields(std::string_view line) {
  std::vector<std::string> out;
  // The empty line has no fields, but a line of blanks yields one empty field, and "a," gives the
  // two fields "a" and "".
  if (line.empty()) return out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    out.push_back(TrimBlanks(line.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

// Joins the first count fields with commas and drops the rest; the caller keeps count within
// fields.size().
std::string JoinFields(const std::vector<std::string> &fields, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ',';
    out += fields[i];
  }
  return out;
}

// A lookup key of station and target.
std::string PairKey(const std::string &a, const std::string &b) {
  // The NUL between the names keeps "AB" with "C" apart from "A" with "BC".
  std::string key = UpperAscii(a);
  key += '\0';
  key += UpperAscii(b);
  return key;
}

bool IsHeader(const std::string &line, std::string_view header) {
  return TrimBlanks(line) == header;
}

// The leading number of a field, nullopt for one beyond the double range.
std::optional<double> FieldValue(const std::string &field) {
  // A spelled infinity or NaN would read as 0: it is no value.
  if (SpellsNonFinite(field)) return std::nullopt;
  // A VbError from LeadingNumber becomes nullopt, so callers treat an out-of-range number like a
  // missing one.
  try {
    return LeadingNumber(field);
  } catch (const VbError &) {
    return std::nullopt;
  }
}

}  // namespace

// ---- known points into the station section --------------------------------------

KnownPointUpdate UpdateKnownStations(const std::vector<std::string> &data,
                                     const std::vector<std::string> &knownPoints) {
  KnownPointUpdate r;
  // An empty data file fails with 62 before any line is copied.
  if (data.empty()) {
    r.error = kErrInputPastEnd;
    return r;
  }
  // Loaded once; a later line of the same name replaces an earlier one.
  struct Known {
    std::array<std::string, 3> xyh;
    int line;
  };
  std::unordered_map<std::string, Known> known;
  known.reserve(knownPoints.size());
  for (std::size_t i = 0; i < knownPoints.size(); ++i) {
    const std::string &line = knownPoints[i];
    // Assignment replaces an earlier entry of the same upper-cased name, so the last line of a
    // name wins.
    known[UpperAscii(GetBlankField(line, 1))] = {
        {GetBlankField(line, 2), GetBlankField(line, 3), GetBlankField(line, 4)}, int(i + 1)};
  }
  r.lines.reserve(data.size());
  bool stations = false;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::string &line = data[i];
    if (!stations) {
      r.lines.push_back(line);
      // The header line itself is copied, and each line after it is a station line until a blank
      // one.
      stations = IsHeader(line, "[STATION]");
      continue;
    }
    if (TrimBlanks(line).empty()) {
      // The blank line that ends the section is written as an empty string, not as read; a later
      // "[STATION]" header opens another section.
      r.lines.emplace_back();
      stations = false;
      continue;
    }
    const std::vector<std::string> f = CommaFields(line);
    // fail returns the result as it stands, so r.lines holds the lines before the failing one.
    const auto fail = [&](int error) {
      r.error = error;
      r.line = int(i + 1);
      return r;
    };
    if (f.size() < 2) return fail(kErrSubscript);
    // Fields are trimmed, so " 11 " also counts as a known station.
    if (f[1] != "11") {
      r.lines.push_back(line);
      continue;
    }
    // An empty known-point file fails only at the first kind-11 station; a data file without one
    // goes through.
    if (knownPoints.empty()) return fail(kErrInputPastEnd);
    const auto it = known.find(UpperAscii(f[0]));
    if (it == known.end()) {
      r.notFound.push_back(f[0]);
      r.lines.push_back(line);
      continue;
    }
    if (f.size() < 8) return fail(kErrSubscript);
    // The known values are copied on as the file writes them.
    const auto &[x, y, h] = it->second.xyh;
    // Fields past the eighth are dropped, and fields 1, 2 and 6 to 8 come out trimmed.
    r.lines.push_back(f[0] + ',' + f[1] + ',' + x + ',' + y + ',' + h + ',' + f[5] + ',' + f[6] +
                      ',' + f[7]);
  }
  return r;
}

// ---- approximate values into the observation section -----------------------------

ApproxConversion ConvertApproxValues(const std::vector<std::string> &data,
                                     const std::vector<std::string> &approx) {
  ApproxConversion r;
  // The search reads the file from its top and stops at the first match, so
  // a short line only matters to a search that gets as far as it.
  std::size_t firstShort = approx.size();
  std::unordered_map<std::string, std::pair<std::string, int>> values;  // with its line
  // Loading stops at the first line with fewer than 9 fields, so no line after it is ever matched;
  // firstShort stays approx.size() when every line is full.
  for (std::size_t i = 0; i < approx.size(); ++i) {
    const std::vector<std::string> f = CommaFields(approx[i]);
    if (f.size() < 9) {
      firstShort = i;
      break;
    }
    // emplace leaves an existing key in place, as a top-down search stops at the first match.
    values.emplace(PairKey(f[0], f[1]), std::pair(f[8], int(i + 1)));  // the first one stays
  }
  r.lines.reserve(data.size());
  std::size_t i = 0;
  for (; i < data.size(); ++i) {
    r.lines.push_back(data[i]);
    if (IsHeader(data[i], "[OBSER]")) break;
  }
  // ++i steps past the header; without one, i becomes data.size() + 1, so every line was copied
  // above and this loop does not run.
  for (++i; i < data.size(); ++i) {
    std::vector<std::string> f = CommaFields(data[i]);
    if (f.size() < 14) {
      // A short observation line ends the conversion, and r.lines then holds only the lines before
      // it.
      r.dataLine.number = int(i + 1);
      return r;
    }
    const auto it = values.find(PairKey(f[0], f[1]));
    if (it != values.end()) {
      // The value goes into the data file as the approximate values write it.
      f[3] = it->second.first;
    } else if (firstShort < approx.size()) {
      r.approxLine.number = int(firstShort + 1);
      return r;
    }
    // The line is rebuilt from its first 14 trimmed fields, so any extra field is dropped.
    r.lines.push_back(JoinFields(f, 14));
  }
  return r;
}

// ---- known-point comparison ---------------------------------------------------

KnownPointCheck CompareKnownPoints(const std::vector<std::string> &knownPoints,
                                   const std::vector<std::string> &list) {
  KnownPointCheck r;
  // Name, X, Y, H of each usable line; a line short of fields is named, not used.
  struct Values {
    std::string name;
    double x, y, h;
  };
  // A line counts only with at least `fields` fields and X, Y and H that all read as numbers; any
  // other line is reported as incomplete.
  const auto read = [](const std::string &line, std::size_t fields) -> std::optional<Values> {
    const std::vector<std::string> f = CommaFields(line);
    if (f.size() < fields) return std::nullopt;
    const auto x = FieldValue(f[1]), y = FieldValue(f[2]), h = FieldValue(f[3]);
    if (!x || !y || !h) return std::nullopt;
    return Values{UpperAscii(f[0]), *x, *y, *h};
  };
  std::unordered_map<std::string, std::vector<Values>> known;
  for (std::size_t i = 0; i < knownPoints.size(); ++i) {
    // Blank lines are skipped silently, neither used nor reported.
    if (TrimBlanks(knownPoints[i]).empty()) continue;
    if (auto v = read(knownPoints[i], 4)) {
      known[v->name].push_back(*v);
    } else {
      r.unreadableKnown.push_back(int(i + 1));
      r.report.push_back("已知点文件第" + std::to_string(i + 1) + "行数据不全，未参与比较：" +
                         knownPoints[i]);
    }
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string &line = list[i];
    if (TrimBlanks(line).empty()) continue;
    const auto v = read(line, 5);
    if (!v) {
      r.unreadableList.push_back(int(i + 1));
      r.report.push_back("导线已知点文件第" + std::to_string(i + 1) + "行数据不全，未检查：" +
                         line);
      continue;
    }
    const std::string tag = GetField(line, 5);
    const auto it = known.find(v->name);
    if (it == known.end()) {
      r.report.push_back(tag + "  错误点:" + v->name + " 没找到");
      continue;
    }
    std::string marks;
    // Marks gather over every same-named known line, so two lines both differing in X give "-X-X";
    // values are compared exactly.
    for (const Values &k : it->second) {
      if (k.x != v->x) marks += "-X";
      if (k.y != v->y) marks += "-Y";
      if (k.h != v->h) marks += "-H";
    }
    if (!marks.empty()) r.report.push_back(tag + "  错误点:" + v->name + "  " + marks);
  }
  return r;
}

// ---- observation texts --------------------------------------------------------

bool IsStationHeader(const std::string &line) { return TrimBlanks(line).starts_with("测站："); }

int CountStations(const std::vector<std::string> &lines) {
  int n = 0;
  for (const std::string &line : lines) n += IsStationHeader(line);
  return n;
}

std::string StationName(const std::string &line) {
  const std::string trimmed = TrimBlanks(line);
  // The length is taken of the line as read, so leading blanks count toward the 30.
  if (TextLength(line) < 30) return TrimBlanks(CharMid(trimmed, 4, TextLength(trimmed)));
  return TrimBlanks(CharMid(trimmed, 4, 10));
}

std::vector<std::string> DuplicateStations(const std::vector<std::string> &lines) {
  std::vector<std::string> out;
  std::string previous;
  int count = 0;
  for (const std::string &line : lines) {
    if (!IsStationHeader(line)) continue;
    std::string name = StationName(line);
    // Only neighbouring headers are compared, and the count runs over repeats alone: names A, A,
    // B, B give "1A重站" and "2B重站".
    if (name == previous) out.push_back(std::to_string(++count) + name + "重站");
    previous = std::move(name);
  }
  return out;
}

// ---- field observation files (.SJ) -----------------------------------------------

namespace {

// The key of an SJ line: its first six characters after the leading blanks,
// without trailing blanks.
std::string SjKey(const std::string &line) {
  const std::size_t start = line.find_first_not_of(' ');
  // An empty line or a line of blanks has the empty key.
  if (start == std::string::npos) return {};
  return TrimBlanks(CharLeft(std::string_view(line).substr(start), 6));
}

std::string Column(const std::string &line, int from, int to) {
  // Columns are 1-based and inclusive, so 33 to 42 reads ten characters.
  return TrimBlanks(CharMid(line, from, to - from + 1));
}

}  // namespace

SjCheck CheckSjFile(const std::vector<std::string> &lines) {
  SjCheck r;
  const auto stop = [&](std::size_t i, const char *reason) {
    r.stoppedAt = int(i + 1);
    r.reason = reason;
    return r;
  };
  bool firstSet = true;
  std::string previousIndex;  // the index error of the set before, as read
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string key = SjKey(lines[i]);
    if (key == "ML") {
      // A block needs its "ML" line and the three lines after it.
      if (i + 3 >= lines.size()) return stop(i, "测站数据不完整");
      const std::string &l1 = lines[i + 1], &l3 = lines[i + 3];
      const std::string a = Column(l1, 33, 42), b = Column(l3, 33, 42);
      const auto va = FieldValue(a), vb = FieldValue(b);
      // The stop names the line whose value failed, or the first of the two lines when both
      // failed.
      if (!va || !vb) return stop(!va ? i + 1 : i + 3, "数值超出范围");
      const double diff = std::fabs(*va - *vb);
      std::string head = a + " " + b + " ";
      // A difference over 12 gets 48 stars and the difference inside "[水…]".
      if (diff > 12) head += std::string(48, '*') + "[水" + PlainNumber(diff) + "]";
      r.report.push_back(std::move(head));
      r.report.push_back("水平角:" + Column(l3, 50, 149) + "|");
      r.report.push_back(std::string(53, '.') + "|");
      // A new station restarts the pairing of index errors, so sets are compared only within one
      // station.
      firstSet = true;
      // Skips the block's three lines; the loop's ++i moves past the last of them.
      i += 3;
    } else if (key == "< 1 >") {
      if (i + 1 >= lines.size()) return stop(i, "竖直角数据不完整");
      const std::string &set = lines[i + 1];
      const std::string index = Column(set, 36, 43);
      const auto value = ReadNumberOrNone(index);
      if (!value) return stop(i + 1, "指标差不是数字");
      r.report.push_back(std::fabs(*value) > 30 ? set + std::string(23, '*') + "指标差有误?" : set);
      if (!firstSet) {
        // The previous index error is kept as text and read again here; the first set of a station
        // has none to compare with.
        const double diff = std::fabs(FieldValue(previousIndex).value_or(0) - *value);
        r.report.push_back(diff < 9 ? std::string(36, ' ') + "较差" + PlainNumber(diff)
                                    : std::string(59, '*') + "[垂" + PlainNumber(diff) + "]");
      }
      firstSet = false;
      previousIndex = index;
      r.report.push_back(std::string(9, '.'));
      // Skips the set line, which has already been reported.
      ++i;
    }
  }
  return r;
}

}  // namespace varnoth::traverse
