#pragma once

// The points of a DXF file taken as text, for the tools that rewrite a
// drawing's coordinates without reading it into a drawing: the file is read
// in group-code and value pairs as the drawing reader reads them (a code
// line's blanks and tabs around a whole number, every kind of line end),
// and written back with only the values given anew changed, every other
// byte as it stands. A file whose pairs the drawing reader refuses is
// refused as it refuses it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varnoth::cad {

// A DXF file as lines, each with its own line end: LF, CR LF, or CR alone
// (files from old Macs); CRs right before an LF belong to that line end, as
// the drawing reader takes them.
class DxfTextLines {
 public:
  // `name` names the file in a refusal.
  explicit DxfTextLines(std::string bytes, std::string name = {});
  std::size_t size() const { return lines_.size(); }
  // Line i (0-based) without its end, and its end ("" for a last line
  // without one).
  std::string_view text(std::size_t i) const {
    return std::string_view(bytes_).substr(lines_[i].start, lines_[i].length);
  }
  std::string_view end(std::size_t i) const {
    return std::string_view(bytes_).substr(lines_[i].start + lines_[i].length, lines_[i].endLength);
  }
  const std::string &bytes() const { return bytes_; }
  const std::string &name() const { return name_; }

 private:
  struct Line {
    std::size_t start, length, endLength;
  };
  std::string bytes_, name_;
  std::vector<Line> lines_;
};

// Where points are looked for.
enum class DxfPointScope {
  kEntities,      // in the ENTITIES section
  kFromEntities,  // from the ENTITIES section to the end of the file
};

// A point of the text: a group 10 or 11 (x) directly followed by a y
// group, 20 or 21 (a 10 with a 21 or an 11 with a 20 is a point as well).
// An x whose next group is none of them is listed too, as not paired.
struct DxfTextPoint {
  std::size_t xLine = 0;   // 0-based line of the x value; the y value is two lines on
  int code = 10;           // 10 or 11
  std::size_t record = 0;  // the record it belongs to, counted from 1 by its code-0 group
  // The 11 of an ELLIPSE, MTEXT, XLINE or RAY: a direction (or an axis
  // relative to the centre), not a point of the drawing.
  bool direction = false;
  // False when the file ends before the point's y value; x and y are then empty.
  bool complete = true;
  // False when the group after x is no y group; x is then set, y empty.
  bool paired = true;
  std::string_view x, y;  // the value texts as they stand
};

struct DxfTextScan {
  bool entitiesFound = false;  // the ENTITIES section was met
  std::vector<DxfTextPoint> points;
};

// The points in file order. A line where a group code belongs that is none
// (other than a blank last line) raises the drawing reader's DxfError,
// naming the file and the line; after the EOF record, where the file may
// hold anything, it ends the scan.
DxfTextScan ScanDxfTextPoints(const DxfTextLines &lines, DxfPointScope scope);

// New x and y values for the point whose x value is line `xLine` (0-based).
struct DxfPointValues {
  std::size_t xLine = 0;
  std::string x, y;
};

// The text with the x and y value lines of the given points (in ascending
// order of `xLine`, each within the file) replaced, each line keeping its
// own end; every other byte as it stands.
std::string RewriteDxfTextPoints(const DxfTextLines &lines,
                                 const std::vector<DxfPointValues> &values);

}  // namespace varnoth::cad
