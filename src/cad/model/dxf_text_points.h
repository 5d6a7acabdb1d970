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

// A code line or a number's value longer than this, with its end, is read
// a piece at a time, never held: what the drawing reader would make of it
// is told as it goes by.
inline constexpr std::size_t kDxfHeldLineBytes = std::size_t{1} << 20;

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
  // False when a line of the point was too long to hold (kDxfHeldLineBytes):
  // x and y are then empty, and new values for it are not taken.
  bool held = true;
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
// `held` is the length of the longest code line or number's value held (a
// test reads every line in pieces with a small one).
DxfTextScan WalkDxfTextPoints(DxfLineStream &in, DxfPointScope scope, const DxfPointVisit &visit,
                              const DxfTextSink &out = {}, std::size_t held = kDxfHeldLineBytes);

// The number of lines of DXF text, as the drawing reader counts them; of a
// stream, the lines not yet read, read to its end a piece at a time.
long CountDxfLines(std::string_view bytes);
long CountDxfLines(DxfLineStream &in);

// Gives the text of `in` to `out` with the lines listed (by number from 1,
// ascending, each within the text) replaced, each line keeping its own end.
void RewriteDxfTextLines(DxfLineStream &in, const std::vector<std::pair<long, std::string>> &lines,
                         const DxfTextSink &out);

// The same as the text goes by: DXF text given a piece at a time (as
// WalkDxfTextPoints gives it, after its UTF-8 mark) goes on to `out` with
// the lines listed (by number from 1, ascending) replaced, each keeping its
// own end. A line listed that the text does not reach is not written.
class DxfLineRewrite {
 public:
  DxfLineRewrite(const std::vector<std::pair<long, std::string>> &lines, DxfTextSink out)
      : lines_(lines), out_(std::move(out)) {}
  void operator()(std::string_view bytes);
  // The text has ended.
  void finish();
  // The lines the text has begun so far (as the drawing reader counts them,
  // once it has ended).
  long lines() const { return line_; }

 private:
  const std::vector<std::pair<long, std::string>> &lines_;
  DxfTextSink out_;
  std::size_t next_ = 0;   // the first of lines_ not yet written
  long line_ = 0;          // the line being given
  bool ended_ = true;      // line line_ has ended: the next byte begins the next
  bool replaced_ = false;  // line line_ is replaced and goes on: only its end is given
  std::size_t crs_ = 0;    // of a line replaced, the CRs since its last other byte
};

}  // namespace varnoth::cad
