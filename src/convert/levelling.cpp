#include "convert/levelling.h"

#include <algorithm>
#include <charconv>
#include <cmath>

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

std::string RewriteDxf(std::string_view dxf, const std::vector<ConvertedPoint> &points,
                       int *unused) {
  std::vector<std::pair<long, std::string>> lines;
  const long count = cad::CountDxfLines(dxf);
  // The first line (from 1) that the copy has not reached: a point whose
  // line lies behind it (out of order, or inside a point already written)
  // is not used.
  long next = 1;
  std::size_t used = 0;
  for (const ConvertedPoint &p : points) {
    if (p.xLine < next || p.xLine > count) continue;
    if (p.xLine + 2 > count) throw VbError(kErrInputPastEnd, "Input past end of file");
    if (!p.complete) throw SubscriptError();
    lines.emplace_back(p.xLine, p.newX);
    lines.emplace_back(p.xLine + 2, p.newY);
    ++used;
    next = p.xLine + 3;
  }
  if (unused) *unused = static_cast<int>(points.size() - used);
  std::string out;
  out.reserve(dxf.size());
  cad::DxfLineStream in(dxf, std::string());
  cad::RewriteDxfTextLines(in, lines, [&](std::string_view bytes) { out.append(bytes); });
  return out;
}

}  // namespace varnoth::convert
