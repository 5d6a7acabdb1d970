#include "convert/gps.h"

#include <unordered_map>

#include "common/fields.h"
#include "common/numfmt.h"
#include "common/vberror.h"

namespace varnoth::convert {

namespace {
bool Blank(std::string_view s) { return TrimBlanks(s).empty(); }

// Names compared without case: ASCII letters upper-cased.
std::string Key(std::string_view name) { return UpperAscii(TrimBlanks(name)); }
}  // namespace

std::vector<std::string> GpsSectionBody(const std::vector<std::string> &lines, bool *found,
                                        int *firstLine) {
  std::vector<std::string> body;
  if (found) *found = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (TrimBlanks(lines[i]) != kGpsSectionMarker) continue;
    if (found) *found = true;
    if (firstLine) *firstLine = int(i + 7);
    // The file is read no further once the section has ended.
    for (std::size_t j = i + 6; j < lines.size() && !Blank(lines[j]); ++j) body.push_back(lines[j]);
    break;
  }
  return body;
}

bool IsStationLine(std::string_view line) { return !Blank(CharLeft(line, 20)); }

GpsStation ReadStation(std::string_view line) {
  std::string t = TrimBlanks(line);
  return {GetBlankField(t, 1), GetBlankField(t, 2), GetBlankField(t, 3)};
}

std::string GpsPointListLine(const GpsStation &s) {
  return s.name + "   " + NumberPattern(s.x, "#.000") + "   " + NumberPattern(s.y, "#.000");
}

std::vector<std::string> GpsPointList(const std::vector<std::string> &body) {
  std::vector<std::string> out;
  for (std::size_t k = 0; k < body.size(); ++k)
    if (IsStationLine(body[k]))
      out.push_back(ReadingFile("", int(k + 1), [&] {
        // Both coordinates must be numbers within the coordinates' range.
        const GpsStation st = ReadStation(body[k]);
        ReadCoordinateAt(st.x, 0);
        ReadCoordinateAt(st.y, 0);
        return GpsPointListLine(st);
      }));
  return out;
}

std::string GpsName(std::string_view line) { return TrimBlanks(CharLeft(TrimBlanks(line), 4)); }

std::vector<GpsBaseline> GpsBaselines(const std::vector<std::string> &body) {
  std::vector<GpsBaseline> out;
  std::string nearName;
  for (const auto &line : body) {
    if (IsStationLine(line)) {
      nearName = GpsName(line);
      continue;
    }
    std::string farName = TrimBlanks(CharRight(TrimBlanks(line), 4));
    if (!farName.empty()) out.push_back({nearName, farName});
  }
  return out;
}

std::optional<ListedPoint> FindListedPoint(const std::vector<std::string> &pointList,
                                           std::string_view name) {
  for (const auto &line : pointList) {
    std::string t = TrimBlanks(line);
    if (GetBlankField(t, 1) == name)
      return ListedPoint{GetBlankField(t, 1), GetBlankField(t, 2), GetBlankField(t, 3)};
  }
  return std::nullopt;
}

std::string BaselineListLine(const GpsBaseline &b, const ListedPoint &p1, const ListedPoint &p2) {
  return b.nearName + p1.name + "     " + p1.x + "     " + p1.y + "     " + b.farName + "  " +
         p2.name + "       " + p2.x + "     " + p2.y;
}

std::vector<HeightRow> HeightTable(const std::vector<std::string> &lines, std::string_view heading,
                                   int skip, bool *found) {
  std::vector<HeightRow> rows;
  bool tableA = heading == kHeightTableA;
  if (found) *found = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (TrimBlanks(lines[i]) != heading) continue;
    if (found) *found = true;
    // Only the first table of its heading is searched.
    for (std::size_t j = i + 1 + static_cast<std::size_t>(skip);
         j < lines.size() && !Blank(lines[j]); ++j) {
      std::string t = TrimBlanks(lines[j]);
      std::string height = TrimBlanks(tableA ? CharMid(t, 52, 11) : CharRight(t, 8));
      rows.push_back({GpsName(t), std::move(height), int(j + 1)});
    }
    break;
  }
  return rows;
}

std::vector<std::string> MergeHeights(const std::vector<std::string> &coordinates,
                                      const std::vector<HeightRow> &tableA,
                                      const std::vector<HeightRow> &tableB, int decimals,
                                      std::string *missing) {
  // The first row of each name wins, as a search from the top finds it.
  auto index = [](const std::vector<HeightRow> &rows) {
    std::unordered_map<std::string, const HeightRow *> m;
    for (const auto &r : rows) m.emplace(Key(r.name), &r);
    return m;
  };
  const auto a = index(tableA), b = index(tableB);
  std::vector<std::string> out;
  for (const auto &line : coordinates) {
    std::string name = GpsName(line);
    if (auto it = a.find(Key(name)); it != a.end()) {
      out.push_back(line + "    " + it->second->height + "*");
    } else if (auto jt = b.find(Key(name)); jt != b.end()) {
      const HeightRow &row = *jt->second;
      out.push_back(line + "    " +
                    ReadingFile("", row.line, [&] { return FormatDec(row.height, decimals); }));
    } else {
      out.push_back(line + "没找到高程值");
      if (missing) *missing += ";" + name;
    }
  }
  return out;
}

}  // namespace varnoth::convert
