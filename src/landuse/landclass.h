#pragma once

// The public face of the land-class work (module 地类界线处理 and 图斑面处理):
// the class layer convention, the computations of the boundary checks and
// edits, and the registration of the land-class commands.
//  - LayerClassCode: the class code read back from a layer name;
//  - the layer names the classification writes and the display presets show;
//  - HatchColourCycle: the colours of the patch fills;
//  - RetracePairs: the pieces of a boundary that run back over each other;
//  - MergeKeptEdges: the edges two merged polygons keep;
//  - ChooseBreakSegment: the segment nearest a pick;
//  - DensifyArc: the chords that stand for an arc;
//  - FrameSide, PolylineLength: the square of the same area as line × number;
//  - MiddleChordLabelPoint: the label point on a patch's middle line.
// Drawing coordinates: x to the east, y to the north, in metres.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnoth {
class CommandRegistry;
}

namespace varnoth::landuse {

// ---- class layers ----------------------------------------------------------

inline constexpr std::string_view kClassLayerPrefix = "地类_";     // 3 characters
inline constexpr std::string_view kIslandLayerPrefix = "宗地岛_";  // 4 characters
inline constexpr std::string_view kLabelLayer = "图斑号";
inline constexpr std::string_view kHatchLayer = "Hatch";

// "地类_" + code, the code as typed.
std::string ClassLayerName(std::string_view code);
// "宗地岛_" + island class + "_" + enclosing class.
std::string IslandLayerName(std::string_view islandCode, std::string_view enclosingCode);

// The class code of a layer name: trimmed and upper-cased; after "地类_" at
// most the next 8 characters, trimmed; after "宗地岛_" the second field of the
// name as stored split at "_", upper-cased and trimmed; any other name whole.
std::string LayerClassCode(std::string_view layer);

// The display presets and which layers each switches on (names as stored).
enum class DisplayPreset {
  ClassLines,  // 只显地类线: "地类_…"
  Islands,     // 只显宗地岛: "宗地岛_…"
  AllClasses,  // 显地类总界: both, and "图斑号"
};
bool PresetShowsLayer(DisplayPreset preset, std::string_view layer);

// ---- patch fills -----------------------------------------------------------

// The colours of the fills: with the answer "Y" (either case) or an empty
// one, 1, 2, …, 9 and 1 again, counting from 1 in every run; otherwise 8.
class HatchColourCycle {
 public:
  explicit HatchColourCycle(std::string_view answer);
  int next();

 private:
  bool cycle_;
  int counter_ = 0;
};

// ---- retrace check ---------------------------------------------------------

// A piece of an exploded boundary: its ends, and whether it is a line.
struct BoundaryPiece {
  double sx = 0, sy = 0, ex = 0, ey = 0;
  bool line = true;
};

// A coordinate as the retrace check compares it: written with three decimals
// and held as a single-precision number.
float RetraceCoordinate(double v);

// The pairs (i, j), i ≤ j, of line pieces where piece j runs back over piece
// i: its start is i's end and its end is i's start, coordinates compared as
// RetraceCoordinate gives them. A piece paired with itself is one of zero
// length. In the order of the loop over i and then j ≥ i; found through a
// hash of the ends, not by trying every pair.
std::vector<std::array<std::size_t, 2>> RetracePairs(std::span<const BoundaryPiece> pieces);

// ---- merge of two closed polylines -----------------------------------------

// A new two-vertex segment.
struct Segment2 {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The edges of two polygons (flat x, y lists, each taken as closed) that are
// not shared, as segments at the coordinates rounded to 0.001: first those of
// the first polygon in its vertex order, then those of the second. An edge is
// shared when the first vertex of the other polygon equal to its start (as
// "0.000" texts) has its next or its previous vertex equal to its end.
std::vector<Segment2> MergeKeptEdges(std::span<const double> first, std::span<const double> second);

// ---- break of the nearest segment ------------------------------------------

struct BreakChoice {
  std::size_t segment = 0;  // segment i runs from vertex i to vertex i + 1 (or 0)
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool closing = false;  // the segment from the last vertex back to vertex 0
};

// The segment nearest the pick (px, py): the lowest height of the pick above
// the segment's line (Heron's formula, single precision, strictly lower than
// the best so far, starting at 10000) among the segments where the detour
// through the pick is shorter than 1 (|a + b − c| < 1). An open polyline's
// segment from its last vertex back to its first is not tried. Empty when no
// segment qualifies.
std::optional<BreakChoice> ChooseBreakSegment(std::span<const double> xy, bool closed, double px,
                                              double py);

// ---- arcs to chords --------------------------------------------------------

struct ArcData {
  double startAngle = 0, radius = 0, totalAngle = 0, length = 0;
  double sx = 0, sy = 0, ex = 0, ey = 0, cx = 0, cy = 0;
};

// The number of chords of chord length L for the arc: Int(ta / tan(L / R)) in
// single precision; 0 when the arc is not longer than L or the count comes
// out below 1 (the arc then stays).
int ChordCount(const ArcData &arc, int chordLength);

// The chord polyline's flat x, y list (n + 1 vertices, the first and last the
// arc's own ends); empty when ChordCount is 0.
std::vector<double> DensifyArc(const ArcData &arc, int chordLength);

// ---- line to frame ---------------------------------------------------------

// The length of a polyline from its vertices (dimension 2 or 3 per vertex),
// the bulge of each segment (empty: all straight) and its closed flag.
double PolylineLength(std::span<const double> coordinates, int dimension,
                      std::span<const double> bulges, bool closed);

// The side of the square whose area is w × length, in single precision;
// empty for a negative product.
std::optional<float> FrameSide(double w, double length);

// The square's four corners (x, y, 0 each) from (px, py) counter-clockwise.
std::vector<double> FrameSquare(double px, double py, double side);

// ---- labels ----------------------------------------------------------------

// The midpoint of the first two points of a flat x, y, z intersection list;
// empty with fewer than two points.
std::optional<std::array<double, 2>> MiddleChordLabelPoint(std::span<const double> xyz);

// ---- commands ---------------------------------------------------------------

// The land-class commands of the menus 地类界线处理, 图斑面处理 and 图层显示.
void RegisterLandClassCommands(CommandRegistry &registry);

}  // namespace varnoth::landuse
