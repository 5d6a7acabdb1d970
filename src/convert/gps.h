#pragma once

// GPS processing results as other programs write them: the two-dimensional
// network adjustment (GpsResultFile), the point list written from it
// (GpsPointList), the baseline list, and the height-fitting result with its
// two tables (GpsHeightFile). Character positions count characters.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnoth::convert {

inline constexpr std::string_view kGpsSectionMarker = "二维平差最后的结果";

// The body lines of the result file's section: after the first marker line
// and its five heading lines, up to an empty line or the end of the file.
// Whether a marker was found at all goes to `found`; the file's 1-based line
// of the body's first line to `firstLine`.
std::vector<std::string> GpsSectionBody(const std::vector<std::string> &lines, bool *found,
                                        int *firstLine = nullptr);

// A station line has a non-blank character among its first 20 characters; a
// baseline line (first 20 characters blank) follows its station.
bool IsStationLine(std::string_view line);

struct GpsStation {
  std::string name, x, y;  // tokens 1..3 as written
};
GpsStation ReadStation(std::string_view line);
// name, three blanks, X and Y in "#.000".
std::string GpsPointListLine(const GpsStation &s);
// The point list of a section body. A coordinate that is no finite number
// fails as NumberPattern does, its VbError naming the body's 1-based line.
std::vector<std::string> GpsPointList(const std::vector<std::string> &body);

// A baseline of the body: the near end (the first four characters of the
// station line above) and the far end (the last four characters of the
// baseline line).
struct GpsBaseline {
  std::string nearName, farName;
};
std::vector<GpsBaseline> GpsBaselines(const std::vector<std::string> &body);

// A point of the point list found by its first token (exact case).
struct ListedPoint {
  std::string name, x, y;
};
std::optional<ListedPoint> FindListedPoint(const std::vector<std::string> &pointList,
                                           std::string_view name);
// The baseline list's line.
std::string BaselineListLine(const GpsBaseline &b, const ListedPoint &p1, const ListedPoint &p2);

// The two tables of a height-fitting result: each name (first four
// characters, trimmed) with its height text (table A: columns 52..62; table B:
// the last eight characters), in file order.
inline constexpr std::string_view kHeightTableA =
    "点号            纬度              经度    大地高    正常高      差值";
inline constexpr std::string_view kHeightTableB =
    "点号           概略纬度           概略经度      大地高      正常高";
struct HeightRow {
  std::string name, height;
  int line = 0;  // in the file, from 1
};
// The rows of the first table opened by `heading`, skipping `skip` lines
// after it; `found`, when given, tells whether the heading stands in the
// lines at all. The heights are texts as read: table A's are copied on as
// they stand, table B's are checked where the merge formats them.
std::vector<HeightRow> HeightTable(const std::vector<std::string> &lines, std::string_view heading,
                                   int skip, bool *found = nullptr);
// The name a point is known by: its first four characters, trimmed.
std::string GpsName(std::string_view line);

// The merge of a coordinate list with the heights: each line gains four
// blanks and table A's height with "*", else table B's height with `decimals`
// decimals, else "没找到高程值". The missing names go to `missing`, each
// preceded by ";". A table-B height used that is no finite number fails as
// FormatDec does, the VbError carrying its line.
std::vector<std::string> MergeHeights(const std::vector<std::string> &coordinates,
                                      const std::vector<HeightRow> &tableA,
                                      const std::vector<HeightRow> &tableB, int decimals,
                                      std::string *missing);

}  // namespace varnoth::convert
