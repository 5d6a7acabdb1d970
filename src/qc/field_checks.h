#pragma once

// The field checks of a finished map as plain computations: the pairing of
// a measured check line with its map points, the plane-accuracy report, the
// pair labels and the two-line comparison report. No host, no window.
//
// Coordinates are the drawing's: x is the easting Y, y the northing X.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnoth::qc {

struct FieldVertex {
  double x = 0;  // easting Y
  double y = 0;  // northing X
};

// The vertex at the precision the scratch vertex list holds it: 15
// significant digits.
double ScratchValue(double v);
std::vector<FieldVertex> ScratchVertices(const std::vector<FieldVertex> &vertices);

// Where the map point of check vertex i (from 0) goes in the growing line,
// after `inserted` map points before it: right behind its vertex, 2i + 1 once
// every earlier vertex has its map point.
std::size_t PairInsertPosition(std::size_t i, std::size_t inserted);

// The plane distance of two points in centimetres, unrounded.
double PairDistanceCm(const FieldVertex &first, const FieldVertex &second);

// The distance field: one decimal, "*" when d reaches the tolerance (on the
// unrounded d).
std::string DistanceField(double d, double tolerance);

// A report line: one blank, the number field, four blanks, X1, Y1, X2, Y2
// with three decimals filled to 17, 16, 16 and 13 characters, the distance
// field.
std::string PairReportLine(std::string_view number, const FieldVertex &first,
                           const FieldVertex &second, std::string_view distance);

// The plane-accuracy report of a paired line (vertices 2k-1 and 2k from 1
// form pair k), with the tolerance in centimetres.
struct PlaneReport {
  std::vector<std::string> lines;
  // The first points of the listed pairs that reach the tolerance, in order.
  std::vector<FieldVertex> flagged;
};
// Pairs with d = 0 are skipped and the running numbers have no gaps. The
// unpaired last vertex of an odd count stands on a line of its own with the
// next number and its coordinates only.
PlaneReport PlaneAccuracyReport(const std::vector<FieldVertex> &vertices, double tolerance);

// The label of vertex k (from 1) of a line with an odd vertex count: the
// number of its pair's first vertex, colour 1 on first points, 7 on second.
struct PairLabel {
  std::string text;
  int color = 0;
};
PairLabel OddCountLabel(std::size_t k);

// ---- two lines ------------------------------------------------------------

inline constexpr double kTwoLineThresholdCm = 7.5;
inline constexpr std::string_view kTwoLineHeader =
    "序号     X1坐标           Y1坐标          X2坐标          Y2坐标       互差CM";

// The count of a line as the comparison reports it: a line without vertices
// counts 1, as a line of a single vertex does.
std::size_t TwoLineCount(const std::vector<FieldVertex> &line);

// The header and one line per vertex of line 1, none skipped; past the end
// of line 2 its last vertex is reused. Line 2 must have a vertex.
std::vector<std::string> TwoLineReport(const std::vector<FieldVertex> &line1,
                                       const std::vector<FieldVertex> &line2);

// The vertex labels' heights: 0.5 on both when the counts agree, else 0.2
// on line 1 and 0.3 on line 2.
struct LabelHeights {
  double first = 0;
  double second = 0;
};
LabelHeights TwoLineLabelHeights(bool countsAgree);

// The messages of the two-line comparison.
std::string TwoLineSelectionError();
std::string TwoLineCountQuestion(std::size_t c1, std::size_t c2);
inline constexpr std::string_view kTwoLineLabelQuestion = "是否在Pline上注记点号之便核查各对应点？";
inline constexpr std::string_view kTwoLineViewQuestion = "是否查看生成的文件？？";

// ---- elevations ----------------------------------------------------------

// A map elevation note (or any text): its string and insertion point.
struct ElevationNote {
  std::string text;
  double x = 0;
  double y = 0;
};

// The difference above which the automatic check flags a check point, in
// metres (0.31 itself passes).
inline constexpr double kElevationTolerance = 0.31;

// The automatic match of one check height H against the notes in its
// square: the note nearest in height (the first of equals), flagged when
// the difference exceeds the tolerance. None with fewer than two notes.
struct ElevationMatch {
  std::string line;
  bool flagged = false;
  ElevationNote note;
};
std::optional<ElevationMatch> AutoElevationMatch(double height,
                                                 const std::vector<ElevationNote> &notes);

// The value of a note or check text: its leading number (0 when it does not
// begin with one or the number is out of range).
double TextValue(std::string_view text);

// The manual check's hilly line: the check text against the interpolated
// height text hz ("0.00"), the difference in centimetres.
std::string HillyElevationLine(std::string_view checkText, std::string_view heightText);
// The manual check's flat line against a picked note; none when the note
// reads 0 or either text is no number.
std::optional<std::string> FlatElevationLine(std::string_view checkText, std::string_view noteText);

}  // namespace varnoth::qc
