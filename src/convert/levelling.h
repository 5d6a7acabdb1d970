#pragma once

// Levelling results of outside programs, section by section (start point,
// end point, height difference, distance), the traverse coordinate table
// (XyhFile) as the route plotting reads it, and the zone-change exchange
// file of the adjustment program (PcyExchangeFile) with the DXF scan and
// rewrite it needs.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/model/dxf_text_points.h"

namespace varnoth::convert {

struct LevelSection {
  std::string from, to;      // trimmed, upper-cased names
  std::string heightText;    // "H=" + difference in "0.0000"
  std::string distanceText;  // "S=" + distance in "0"
  int line = 0;              // the section's first line in its file, from 1
};

// The sections of a NASEW height file (three lines a section, blank-separated,
// a tab counting as a blank) or of a 平差易 table (one comma line a section).
// A section that cannot be read (short, or a blank first line) is not a
// section: the first line (1-based) of the first such goes to
// `incompleteLine`, and the sections after it are read on.
std::vector<LevelSection> NasewSections(const std::vector<std::string> &lines, int *incompleteLine);
std::vector<LevelSection> PcySections(const std::vector<std::string> &lines, int *incompleteLine);

// A station of a traverse coordinate table: the name up to the first blank,
// then X and Y as the next two runs; nullopt for a line of blanks or one whose
// X or Y is text that is no number (the table's own heading). An X or Y that
// spells an infinity or NaN, or a number beyond the coordinates' range
// (kMaxCoordinate), is no station and no heading: it raises VbError.
struct XyhStation {
  std::string name;
  double x = 0, y = 0;
};
std::optional<XyhStation> ReadXyhStation(std::string_view line);
// The stations of a whole table in order, a failure carrying its 1-based
// line; a table without any station raises the read past the end (62).
std::vector<XyhStation> XyhRoute(const std::vector<std::string> &lines);

// A point of the ENTITIES section: the 1-based number of the line holding its
// x value, and its x and y. The file's groups are walked as the drawing
// reader reads them (cad/model/dxf_text_points.h), a piece at a time, and
// each point is given to `point` as it is read; a 10 or 11 directly followed
// by a 20 or 21 makes a point, except the 11 direction vectors of ELLIPSE,
// MTEXT, XLINE and RAY. A file the drawing reader refuses at its lines or
// groups raises its DxfError (the points before it have been given).
// Points with x or y zero are left out.
struct DxfPoint {
  long xLine = 0;
  double x = 0, y = 0;
};
void ScanDxfPoints(cad::DxfLineStream &dxf, const std::function<void(const DxfPoint &)> &point);

// The exchange file of the points of `dxf`, given to `line` a line at a time
// as the points are read: "[EARTHKNOWNDATA]", "line,y,x," per point
// ("0.0000"), "[EARTHUNKNOWNDATA]". A file ScanDxfPoints refuses raises its
// DxfError before the last line.
void ExchangeFileLines(cad::DxfLineStream &dxf, const std::function<void(std::string_view)> &line);

// The converted points after each "[EARTHUNKNOWNDATA]" line, up to an empty
// line. Raises VbError 62 when the file has nothing after its marker, and
// 13 or 6 (ReadCoordinateAt) for a coordinate that is no number or beyond the
// coordinates' range, naming the line. A line of fewer than three fields is
// kept as incomplete: it fails only where it is used.
struct ConvertedPoint {
  long xLine = 0;
  std::string newY, newX;
  bool complete = true;
};
std::vector<ConvertedPoint> ReadConvertedPoints(const std::vector<std::string> &lines);

// The DXF's bytes with the converted points written in place of the old
// values (x at its line, y two lines further; lines as the drawing reader
// counts them), every other byte as read.
// Points out of order or matching no line are not used and counted in
// `unused`. Raises VbError 9 when an incomplete point matches its line, 62
// when the file ends before the y value of a matched point.
std::string RewriteDxf(std::string_view dxf, const std::vector<ConvertedPoint> &points,
                       int *unused);

// The same for the DXF file `dxf`, its bytes given to `out` as they are
// read, a piece at a time, so that a file of any size is rewritten in little
// memory; its groups are walked as the drawing reader reads them
// (ScanDxfPoints), so that a file the reader refuses raises its DxfError,
// before any failure of the points. An empty file raises VbError 62. What
// `out` took before a failure is no file. Gives back the number of points
// not used.
int RewriteDxfFile(const std::filesystem::path &dxf, const std::vector<ConvertedPoint> &points,
                   const cad::DxfTextSink &out);

}  // namespace varnoth::convert
