#include "convert/levelling.h"

#include <algorithm>
#include <set>

#include "common/fields.h"
#include "common/numfmt.h"
#include "common/vberror.h"

namespace varnoth::convert {

namespace {
LevelSection Section(std::string_view from, std::string_view to, std::string_view dh,
                     std::string_view distance) {
  return {UpperAscii(TrimBlanks(from)), UpperAscii(TrimBlanks(to)),
          "H=" + NumberPattern(std::string(dh), "0.0000"),
          "S=" + NumberPattern(std::string(distance), "0")};
}
}  // namespace

std::vector<LevelSection> NasewSections(const std::vector<std::string> &lines,
                                        int *incompleteLine) {
  std::vector<LevelSection> out;
  if (incompleteLine) *incompleteLine = 0;
  for (std::size_t i = 0; i < lines.size(); i += 3) {
    if (i + 2 >= lines.size() || TrimBlanks(lines[i]).empty()) {
      // A blank line at the very end is no section at all.
      bool trailingBlanks = std::all_of(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end(),
                                        [](const std::string &l) { return TrimBlanks(l).empty(); });
      if (!trailingBlanks && incompleteLine) *incompleteLine = static_cast<int>(i + 1);
      break;
    }
    auto clean = [](std::string s) {
      std::replace(s.begin(), s.end(), '\t', ' ');
      return s;
    };
    std::string l1 = clean(lines[i]), l2 = clean(lines[i + 1]);
    out.push_back(Section(GetBlankField(l1, 1), GetBlankField(l1, 2), GetBlankField(l1, 4),
                          GetBlankField(l2, 3)));
  }
  return out;
}

std::vector<LevelSection> PcySections(const std::vector<std::string> &lines, int *incompleteLine) {
  std::vector<LevelSection> out;
  if (incompleteLine) *incompleteLine = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto f5 = TryGetField(lines[i], 5);
    if (!f5) {
      bool trailingBlanks = std::all_of(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end(),
                                        [](const std::string &l) { return TrimBlanks(l).empty(); });
      if (!trailingBlanks && incompleteLine) *incompleteLine = static_cast<int>(i + 1);
      break;
    }
    out.push_back(
        Section(GetField(lines[i], 1), GetField(lines[i], 2), *f5, GetField(lines[i], 4)));
  }
  return out;
}

std::optional<XyhStation> ReadXyhStation(std::string_view line) {
  if (TrimBlanks(line).empty()) return std::nullopt;
  std::size_t i = line.find(' ');
  XyhStation s;
  s.name = std::string(line.substr(0, i));
  std::string rest = i == std::string_view::npos ? "" : std::string(line.substr(i));
  auto x = ReadNumberOrNone(GetBlankField(rest, 1));
  auto y = ReadNumberOrNone(GetBlankField(rest, 2));
  if (!x || !y) return std::nullopt;
  s.x = *x;
  s.y = *y;
  return s;
}

DxfLines SplitDxfLines(std::string_view bytes) {
  DxfLines out;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      out.text.emplace_back(bytes.substr(start));
      out.ends.emplace_back();
      break;
    }
    std::size_t next = end + 1;
    if (bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n') ++next;
    out.text.emplace_back(bytes.substr(start, end - start));
    out.ends.emplace_back(bytes.substr(end, next - end));
    start = next;
  }
  return out;
}

std::string JoinDxfLines(const DxfLines &lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.text.size(); ++i) out += lines.text[i] + lines.ends[i];
  return out;
}

std::vector<DxfPoint> ScanDxfPoints(const DxfLines &lines) {
  static const std::set<std::string> kDirections = {"ELLIPSE", "MTEXT", "XLINE", "RAY"};
  std::vector<DxfPoint> out;
  const auto &t = lines.text;
  auto code = [&](std::size_t i) { return ReadNumberOrNone(t[i]); };
  bool inEntities = false;
  std::string entity, pendingSection;
  for (std::size_t i = 0; i + 1 < t.size(); i += 2) {
    auto c = code(i);
    if (!c) break;  // not a DXF pair any more
    const std::string value = TrimBlanks(t[i + 1]);
    if (*c == 0) {
      entity = value;
      if (value == "SECTION") pendingSection = "?";
      if (value == "ENDSEC") inEntities = false;
      continue;
    }
    if (*c == 2 && pendingSection == "?") {
      inEntities = value == "ENTITIES";
      pendingSection.clear();
      continue;
    }
    if (!inEntities || (*c != 10 && *c != 11)) continue;
    if (*c == 11 && kDirections.count(entity)) continue;  // a direction, not a point
    if (i + 3 >= t.size()) break;
    auto yCode = code(i + 2);
    if (!yCode || *yCode != *c + 10) continue;
    auto x = ReadNumberOrNone(t[i + 1]);
    auto y = ReadNumberOrNone(t[i + 3]);
    if (x && y && *x != 0 && *y != 0) out.push_back({static_cast<long>(i + 2), *x, *y});
    i += 2;
  }
  return out;
}

std::vector<std::string> ExchangeFileLines(const std::vector<DxfPoint> &points) {
  std::vector<std::string> out{"[EARTHKNOWNDATA]"};
  for (const auto &p : points)
    out.push_back(std::to_string(p.xLine) + "," + NumberPattern(p.y, "0.0000") + "," +
                  NumberPattern(p.x, "0.0000") + ",");
  out.push_back("[EARTHUNKNOWNDATA]");
  return out;
}

std::vector<ConvertedPoint> ReadConvertedPoints(const std::vector<std::string> &lines) {
  std::vector<ConvertedPoint> out;
  bool marker = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "[EARTHUNKNOWNDATA]") continue;
    marker = true;
    if (i + 1 >= lines.size()) throw VbError(kErrInputPastEnd, "Input past end of file");
    std::size_t j = i + 1;
    for (; j < lines.size() && !TrimBlanks(lines[j]).empty(); ++j) {
      const std::string &l = lines[j];
      auto n = ReadNumberOrNone(GetField(l, 1));
      out.push_back({n ? static_cast<long>(*n) : -1, GetField(l, 2), GetField(l, 3)});
    }
    i = j;
  }
  if (!marker) throw VbError(kErrInputPastEnd, "Input past end of file");
  if (out.empty()) throw VbError(kErrSubscript, "Subscript out of range");
  return out;
}

DxfLines RewriteDxf(const DxfLines &source, const std::vector<ConvertedPoint> &points,
                    int *unused) {
  DxfLines out = source;
  std::size_t k = 0;
  int used = 0;
  const long count = static_cast<long>(source.text.size());
  for (long n = 1; n <= count && k < points.size(); ++n) {
    // A point whose line lies behind the copy (out of order) is not used.
    while (k < points.size() && points[k].xLine < n) ++k;
    if (k >= points.size() || points[k].xLine != n || n + 2 > count) continue;
    out.text[n - 1] = points[k].newX;
    out.text[n + 1] = points[k].newY;
    ++used;
    ++k;
    n += 2;
  }
  if (unused) *unused = static_cast<int>(points.size()) - used;
  return out;
}

}  // namespace varnoth::convert
