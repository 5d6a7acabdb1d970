#pragma once

// The computations of the map-editing and annotation commands, free of the
// drawing host: listings, balcony and feature geometry, note tables,
// road-name placement, label layouts, side lengths and their files, the
// record sort, and the texts the commands write.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/automation/filter.h"
#include "cad/model/record.h"

namespace varnoth::mapedit {

using cad::Point3;

// ---- attribute tools ---------------------------------------------------------

// One line of the extended-data listing: " 0  1001->SOUTH"; none for a point
// value, which cannot be joined into a line.
std::optional<std::string> XDataListingLine(int index, int code, const cad::Variant &value);

// The command string that makes the layer current and switches every other off.
std::string LayerAloneCommand(std::string_view layer);

// ---- balconies ---------------------------------------------------------------

// The wall edge of a house outline on which the pick lies: the first edge j
// (vertex j to j + 1 of the ring, the last back to vertex 0) whose direction
// and the direction from the pick to its end agree to four decimals.
std::optional<std::size_t> WallEdge(const std::vector<Point3> &outline, const Point3 &pick);

// A typed balcony width: the trimmed text when it reads as a positive number.
std::optional<std::string> BalconyWidth(std::string_view typed);

// ---- feature redraw ----------------------------------------------------------

// The four vertices (top, right, bottom, left) of the reversed circle; the
// radius is taken to two decimals first.
std::array<Point3, 4> ReversedCircle(const Point3 &centre, double radius);
// The fourth corner of the parallelogram P1 P2 P3.
Point3 ParallelogramCorner(const Point3 &p1, const Point3 &p2, const Point3 &p3);

// ---- CASS text notes ---------------------------------------------------------

enum class NoteInput { None, Real, Word };
struct NoteItem {
  std::string caption;
  NoteInput input = NoteInput::None;
  std::string prompt;  // of the first input
  std::string text;    // fixed words; empty for typed notes
  double height = 0;   // times the map scale factor
  int colour = 0;      // 0: not set
  bool widthOne = false;
  std::string code;     // CASS code, empty for none
  std::string message;  // command-line message after the note
};
// The note menu's item of that index (0 … 14); none for the separator (3)
// and other indices.
std::optional<NoteItem> NoteMenuItem(int index);

// The clean-up of one text on the note layers: the new height, rotation and
// string, each only when it changes.
struct NoteCleanup {
  std::optional<double> height;
  std::optional<double> rotation;
  std::optional<std::string> text;
};
NoteCleanup CleanupNote(double height, std::string_view text);

// The date of a water-surface note, "2026.03.07".
std::string WaterNoteDate(int year, int month, int day);

// ---- road-name lettering -----------------------------------------------------

inline constexpr double kRoadPi = 3.1415926;
// The row of the direction table (1 … 9) for the direction in degrees; 0
// when no row holds.
int RoadDirectionRow(double deg);
struct RoadChar {
  bool drawn = false;  // false: the direction falls in no row
  Point3 point;
  double rotation = 0;
  bool widthOne = true;
  bool centred = true;
};
// The placement of character i of n along the segment p1 p2 with spacing s
// and height h.
RoadChar RoadCharacter(const Point3 &p1, const Point3 &p2, int i, int n, int spacing, double h);
// The group name: month-day-year-h-m-s followed by the line's sequence number.
std::string RoadGroupName(int year, int month, int day, int hour, int minute, int second,
                          int sequence);
// The characters of a name (UTF-8), one per text.
std::vector<std::string> Characters(std::string_view utf8);

// ---- elevation points --------------------------------------------------------

struct ElevationScale {
  double textHeight = 1;
  double symbolScale = 0.5;
};
// The scale answer compared exactly: "1"/"a"/"" 1:500, "2"/"b" 1:1000,
// "3"/"c" 1:2000, anything else as 1:500.
ElevationScale ElevationScaleOf(std::string_view answer);

// ---- elevation note tools ----------------------------------------------------

// Whether the text begins with a number (blanks, a sign, then a digit or a
// point and a digit).
bool BeginsWithNumber(std::string_view text);
// The pattern for a count of decimals: "0.0", "0.00", "0.000"; empty otherwise.
std::string DecimalPattern(double decimals);
// A string written back through the pattern: a number with the pattern's
// decimals; any other string (and any string without a pattern) unchanged.
std::string ReformatNote(std::string_view text, std::string_view pattern);

// ---- control points and coordinate labels ------------------------------------

// A leader label: the leader's bend end, the start of both texts and their
// baselines. Right placement when the label point lies right of the point
// (also when level with it), left placement otherwise.
struct LeaderLabel {
  Point3 bendEnd;
  double textX = 0;
  double upperY = 0, lowerY = 0;
};
// lowerDrop: 2 for control points, 2.4 for polyline vertices (times k).
LeaderLabel LeaderLayout(const Point3 &point, const Point3 &label, double k, double lowerDrop,
                         std::string_view easting);
std::string ControlUpperText(double northing, double height);  // "X=…  H=…"
std::string NorthingText(double northing);                     // "X=…"
std::string EastingText(double easting);                       // "Y=…"
// The number at the start of a note (LeadingNumber), nullopt for one beyond
// the double range: such a note is passed over and the others go on.
std::optional<double> NoteNumber(std::string_view note);
// Whether a note differs enough from the symbol's height to be corrected; a
// note whose number is beyond the double range never is.
bool NeedsHeightCorrection(std::string_view note, double z);
// The grid-style coordinate: the plain number without a 0 before the point.
std::string GridCoordinate(double v);

// ---- lengths -----------------------------------------------------------------

struct SideText {
  std::string text;  // "5.00"
  Point3 at;         // the side's midpoint
  double rotation = 0;
  bool closing = false;  // left-aligned at `at`; open sides are bottom-centred
};
// The side texts of a polyline through the vertices (x, y); the closing side
// measured when asked. Sides written 0.50 or less get none.
std::vector<SideText> SideTexts(const std::vector<Point3> &v, bool closing);
// The four lines per open side for "d:\1.txt".
std::vector<std::string> SideEndLines(const std::vector<Point3> &v);
// The side-ends line of one number: " 12 ", "-.5 ".
std::string SideEndLine(double v);

// The record file of 30-byte records from the lines of the side-ends file.
// Lines and records are bytes of the file's code page (GBK), copied as they
// are: nothing is decoded or encoded.
std::string RecordFile(const std::vector<std::string> &lines);
// The sort key of a record: the leading number of its text before the first ",".
double RecordKey(std::string_view record);
// Sorts the record file in place, largest key first, equal keys never exchanged.
void SortRecords(std::string &records);
// The lines of the sorted file: "0000 " and each record's trimmed bytes.
std::vector<std::string> SortedLines(const std::string &records);

// ---- distances, sequence numbers, boundaries ----------------------------------

// The annotation switch of the distance tool: empty, "y" or "Y" (trimmed).
bool DistanceAnnotationOn(std::string_view answer);
std::string DistanceText(double d);  // "0.00"
// The sequence label: " 1", " 2.5", "-2".
std::string SequenceLabel(double i);
// The area note: "666.67平方米(合1.000亩)".
std::string AreaNote(double area);

}  // namespace varnoth::mapedit
