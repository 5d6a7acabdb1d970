#pragma once

// The points of a DXF file taken as text, for the tools that rewrite a
// drawing's coordinates without reading it into a drawing: the file's groups
// are walked as the drawing reader reads them (cad/model/dxf_groups.h: the
// UTF-8 mark, line ends, code lines, values, numbers, the EOF record), a
// piece at a time, and written on with only the values given anew changed,
// every other byte as it stands, the bytes after the EOF record too. A file
// whose lines or groups the drawing reader refuses is refused with its words.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cad/model/dxf_groups.h"

namespace varnoth::cad {

// Where points are looked for.
enum class DxfPointScope {
  kEntities,      // in the ENTITIES section
  kFromEntities,  // from the ENTITIES section to the end of the file
};

// A point of the text: a group 10 or 11 (x) directly followed by a y
// group, 20 or 21 (a 10 with a 21 or an 11 with a 20 is a point as well).
// An x whose next group is none of them is given too, as not paired.
struct DxfTextPoint {
  long xLine = 0;          // the line of the x value, from 1; the y value is two lines on
  int code = 10;           // 10 or 11
  std::size_t record = 0;  // the record it belongs to, counted from 1 by its code-0 group
  // The 11 of an ELLIPSE, MTEXT, XLINE or RAY: a direction (or an axis
  // relative to the centre), not a point of the drawing.
  bool direction = false;
  // False when the group after x is no y group; y is then empty.
  bool paired = true;
  std::string_view x, y;  // the value texts as they stand (valid while the point is looked at)
};

// New texts of a point's x and y values.
struct DxfPointValues {
  std::string x, y;
};

// What becomes of a point: new values, or none to keep it as it stands.
using DxfPointVisit = std::function<std::optional<DxfPointValues>(const DxfTextPoint &)>;
// Where the text goes on as it is walked.
using DxfTextSink = std::function<void(std::string_view)>;

struct DxfTextScan {
  bool entitiesFound = false;  // the ENTITIES section was met
};

// Walks the groups of `in` in file order, giving each point in scope to
// `visit` and the text, with the new values `visit` gives, to `out` (when
// set). A file the drawing reader refuses at its lines or groups (a line
// where a group code belongs that is none, a code without its value, a
// value that is no number under a code that holds one, no EOF record, a
// binary file) raises its DxfError; what `out` took until then is no file.
DxfTextScan WalkDxfTextPoints(DxfLineStream &in, DxfPointScope scope, const DxfPointVisit &visit,
                              const DxfTextSink &out = {});

// The number of lines of DXF text, as the drawing reader counts them.
long CountDxfLines(std::string_view bytes);

// Gives the text of `in` to `out` with the lines listed (by number from 1,
// ascending, each within the text) replaced, each line keeping its own end.
void RewriteDxfTextLines(DxfLineStream &in, const std::vector<std::pair<long, std::string>> &lines,
                         const DxfTextSink &out);

}  // namespace varnoth::cad
