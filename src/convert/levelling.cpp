#include "convert/levelling.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

#include "common/fields.h"
#include "common/numfmt.h"
#include "common/vberror.h"

namespace varnoth::convert {

namespace {
LevelSection Section(std::string_view from, std::string_view to, std::string_view dh,
                     std::string_view distance) {
  // The height and the distance are drawn: no infinity, NaN or number
  // beyond range stands in the drawing as if it were one.
  CheckNumberText(dh);
  CheckNumberText(distance);
  return {UpperAscii(TrimBlanks(from)), UpperAscii(TrimBlanks(to)),
          "H=" + NumberPattern(std::string(dh), "0.0000"),
          "S=" + NumberPattern(std::string(distance), "0")};
}
}  // namespace

namespace {
// Whether every line from `i` on is blank: blank lines at the end of a file
// are no section at all.
bool BlankFrom(const std::vector<std::string> &lines, std::size_t i) {
  return std::all_of(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end(),
                     [](const std::string &l) { return TrimBlanks(l).empty(); });
}

// A section that cannot be read is not drawn; the first one is named and
// the sections after it go on.
void NoteIncomplete(int *incompleteLine, std::size_t i) {
  if (incompleteLine && *incompleteLine == 0) *incompleteLine = static_cast<int>(i + 1);
}
}  // namespace

std::vector<LevelSection> NasewSections(const std::vector<std::string> &lines,
                                        int *incompleteLine) {
  std::vector<LevelSection> out;
  if (incompleteLine) *incompleteLine = 0;
  for (std::size_t i = 0; i < lines.size(); i += 3) {
    if (BlankFrom(lines, i)) break;
    if (i + 2 >= lines.size() || TrimBlanks(lines[i]).empty()) {
      NoteIncomplete(incompleteLine, i);
      continue;
    }
    auto clean = [](std::string s) {
      std::replace(s.begin(), s.end(), '\t', ' ');
      return s;
    };
    std::string l1 = clean(lines[i]), l2 = clean(lines[i + 1]);
    try {
      out.push_back(Section(GetBlankField(l1, 1), GetBlankField(l1, 2), GetBlankField(l1, 4),
                            GetBlankField(l2, 3)));
      out.back().line = int(i + 1);
    } catch (const VbError &) {  // a height or distance that is no finite number
      NoteIncomplete(incompleteLine, i);
    }
  }
  return out;
}

std::vector<LevelSection> PcySections(const std::vector<std::string> &lines, int *incompleteLine) {
  std::vector<LevelSection> out;
  if (incompleteLine) *incompleteLine = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (BlankFrom(lines, i)) break;
    auto f5 = TryGetField(lines[i], 5);
    if (!f5) {
      NoteIncomplete(incompleteLine, i);
      continue;
    }
    try {
      out.push_back(
          Section(GetField(lines[i], 1), GetField(lines[i], 2), *f5, GetField(lines[i], 4)));
      out.back().line = int(i + 1);
    } catch (const VbError &) {  // a height or distance that is no finite number
      NoteIncomplete(incompleteLine, i);
    }
  }
  return out;
}

std::optional<XyhStation> ReadXyhStation(std::string_view line) {
  if (TrimBlanks(line).empty()) return std::nullopt;
  std::size_t i = line.find(' ');
  XyhStation s;
  s.name = std::string(line.substr(0, i));
  std::string rest = i == std::string_view::npos ? "" : std::string(line.substr(i));
  const auto coordinate = [](const std::string &field) -> std::optional<double> {
    if (SpellsNonFinite(field)) throw TypeMismatchError();
    if (!TryReadNumber(field)) return std::nullopt;
    return ReadCoordinateAt(field, 0);
  };
  auto x = coordinate(GetBlankField(rest, 1));
  auto y = coordinate(GetBlankField(rest, 2));
  if (!x || !y) return std::nullopt;
  s.x = *x;
  s.y = *y;
  return s;
}

std::vector<XyhStation> XyhRoute(const std::vector<std::string> &lines) {
  std::vector<XyhStation> route;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (auto st = ReadingFile("", int(i + 1), [&] { return ReadXyhStation(lines[i]); }))
      route.push_back(std::move(*st));
  if (route.empty()) throw VbError(kErrInputPastEnd, "Input past end of file");
  return route;
}

namespace {
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
std::optional<double> Value(std::string_view s) {
  s = TrimView(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}
}  // namespace

void ScanDxfPoints(cad::DxfLineStream &dxf, const std::function<void(const DxfPoint &)> &point) {
  const auto take = [&](const cad::DxfTextPoint &p) -> std::optional<cad::DxfPointValues> {
    // The 11 vectors of these kinds are directions, not points; an x without
    // its y is no point either.
    if (p.direction || !p.paired) return std::nullopt;
    auto x = Value(p.x);
    auto y = Value(p.y);
    if (x && y && *x != 0 && *y != 0) point({p.xLine, *x, *y});
    return std::nullopt;
  };
  cad::WalkDxfTextPoints(dxf, cad::DxfPointScope::kEntities, take);
}

void ExchangeFileLines(cad::DxfLineStream &dxf, const std::function<void(std::string_view)> &line) {
  line("[EARTHKNOWNDATA]");
  ScanDxfPoints(dxf, [&](const DxfPoint &p) {
    line(std::to_string(p.xLine) + "," + NumberPattern(p.y, "0.0000") + "," +
         NumberPattern(p.x, "0.0000") + ",");
  });
  line("[EARTHUNKNOWNDATA]");
}

std::vector<ConvertedPoint> ReadConvertedPoints(const std::vector<std::string> &lines) {
  std::vector<ConvertedPoint> out;
  bool marker = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "[EARTHUNKNOWNDATA]") continue;
    marker = true;
    if (i + 1 >= lines.size()) {
      VbError e(kErrInputPastEnd, "Input past end of file");
      e.line = int(i + 1);
      throw e;
    }
    std::size_t j = i + 1;
    for (; j < lines.size() && !TrimBlanks(lines[j]).empty(); ++j) {
      const std::string &l = lines[j];
      auto n = ReadNumberOrNone(GetField(l, 1));
      auto y = TryGetField(l, 2), x = TryGetField(l, 3);
      // The new coordinates go into the DXF as written: each must be a number.
      // A line short of its x fails only where it is used.
      if (x) {
        CheckCoordinateText(*y, int(j + 1));
        CheckCoordinateText(*x, int(j + 1));
      }
      out.push_back(
          {n ? static_cast<long>(*n) : -1, y.value_or(""), x.value_or(""), x.has_value()});
    }
    i = j;
  }
  if (!marker) throw VbError(kErrInputPastEnd, "Input past end of file");
  if (out.empty()) throw SubscriptError();
  return out;
}

namespace {

// The lines the converted points give anew in a DXF of `count` lines, in
// ascending order: x at its line, y two lines further. A point whose line
// lies behind the first line not yet reached (out of order, or inside a
// point already written), or past the end, is not used. `failure` is the
// run-time error of the first point used that fails (62 its y value past
// the end, 9 short of its fields; 0 for none).
struct ConvertedLines {
  std::vector<std::pair<long, std::string>> lines;
  std::size_t used = 0;
  int failure = 0;
};

ConvertedLines LinesOf(const std::vector<ConvertedPoint> &points, long count) {
  ConvertedLines r;
  long next = 1;
  for (const ConvertedPoint &p : points) {
    if (p.xLine < next || p.xLine > count) continue;
    if (r.failure == 0)
      r.failure = p.xLine > count - 2 ? kErrInputPastEnd : !p.complete ? kErrSubscript : 0;
    r.lines.emplace_back(p.xLine, p.newX);
    r.lines.emplace_back(p.xLine + 2, p.newY);
    ++r.used;
    next = p.xLine + 3;
  }
  return r;
}

// Raises the failure of the points used, as the copy of the file meets it.
void Fail(int failure) {
  if (failure == kErrSubscript) throw SubscriptError();
  if (failure != 0) throw VbError(failure, "Input past end of file");
}

}  // namespace

std::string RewriteDxf(std::string_view dxf, const std::vector<ConvertedPoint> &points,
                       int *unused) {
  const ConvertedLines r = LinesOf(points, cad::CountDxfLines(dxf));
  Fail(r.failure);
  if (unused) *unused = static_cast<int>(points.size() - r.used);
  std::string out;
  out.reserve(dxf.size());
  cad::DxfLineStream in(dxf, std::string());
  cad::RewriteDxfTextLines(in, r.lines, [&](std::string_view bytes) { out.append(bytes); });
  return out;
}

int RewriteDxfFile(const std::filesystem::path &dxf, const std::vector<ConvertedPoint> &points,
                   const cad::DxfTextSink &out) {
  cad::DxfLineStream in(dxf);
  if (in.atEnd()) throw VbError(kErrInputPastEnd, "Input past end of file");
  // Which points are used depends on the number of lines of the file only
  // where a point past its end comes before one within it: the lines are
  // then counted first. Points in the order of their lines (as the exchange
  // file was written) are used as the copy reaches them, the file read once.
  const bool inOrder = std::is_sorted(
      points.begin(), points.end(),
      [](const ConvertedPoint &a, const ConvertedPoint &b) { return a.xLine < b.xLine; });
  long count = std::numeric_limits<long>::max() / 2;  // more than any file has
  if (!inOrder) {
    // The very bytes the copy reads.
    cad::DxfLineStream lines = in.again();
    count = cad::CountDxfLines(lines);
  }
  const ConvertedLines planned = LinesOf(points, count);
  out(in.skipMark());  // no part of the first line
  cad::DxfLineRewrite rewrite(planned.lines, out);
  // The drawing reader's verdict comes first: a file it refuses raises its
  // DxfError before any failure of the points.
  cad::WalkDxfTextPoints(in, cad::DxfPointScope::kEntities, {}, std::ref(rewrite));
  rewrite.finish();
  const ConvertedLines used = inOrder ? LinesOf(points, rewrite.lines()) : planned;
  Fail(used.failure);
  // (A point used that the copy did not reach.)
  if (!used.lines.empty() && used.lines.back().first > rewrite.lines())
    throw VbError(kErrInputPastEnd, "Input past end of file");
  return static_cast<int>(points.size() - used.used);
}

}  // namespace varnoth::convert
