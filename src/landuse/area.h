#pragma once

// Area statistics without a host: the report texts of the measurement,
// reconciliation and total commands, the land-class totals with islands, the
// search of a code in the area table's column C, the records of the area
// analysis, and the lines and texts of a sheet table drawn into a drawing.
// The commands (area_commands.cpp) feed these from the drawing and the sheet.

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnoth::landuse {

// mu = m² × 0.0015.
inline constexpr double kMuPerSquareMetre = 0.0015;

// ---- report texts --------------------------------------------------------------

// The words in place of a total whose sum of figures, each within a number's
// range, is itself beyond it: the total texts below give them for such a sum.
inline constexpr std::string_view kTotalBeyondRange = "总面积数值超出范围。";

// The command-line text of 面积量算 [系统]: CR LF, "共获取实体数: 3 个 : 其中无效实体: 1",
// two CR LF, "面积:250.50平方米(合0.376亩)".
std::string MeasureReport(long count, long invalid, double total);
// One line of the formula measurement: " 1:面积:123.45平方米(合0.19亩)" in the
// message box, " 11.面积:123.45平方米(合0.19亩)" in the result file.
std::string FormulaAreaLine(long serial, double area, bool forFile);
// " 总面积:" … "亩)".
std::string FormulaTotalLine(double total);
// "面积总计：123.4568(0.185亩)" of the single-precision total.
std::string ColourTotalText(float total);
// "差别:" + the difference + "平方米".
std::string DifferenceText(double difference);
// The closing message of the reconciliation: "没有发现面积有错误！" or
// "共发现:3个。红色线为面积不相符!"; where `unchecked` polygons could not be
// compared (an area that is no number), never the first, and a line says how
// many.
std::string ReconcileEndText(long mismatches, long unchecked = 0);
inline constexpr std::string_view kReconcileTitle = "面积核对";
// The area note: "0.300(亩)".
std::string AreaNoteText(double area);
// The patterns of the hectare and mu figures, in texts and as the number
// formats of the sheet cells that hold them.
inline constexpr std::string_view kHectaresPattern = "0.0000";
inline constexpr std::string_view kMuPattern = "0.000";
// Hectares of a single-precision area: area / 10000 in single precision, "0.0000".
std::string HectaresText(float area);
// The mu text of 输出任意线面积: "1.500".
std::string MuText(double area);

// Whether the two areas of a polygon differ by more than the tolerance.
inline bool AreasDisagree(double formulaArea, double systemArea, float tolerance) {
  const double d = formulaArea - systemArea;
  return (d < 0 ? -d : d) > double(tolerance);
}
// Whether a polygon's area lies within 10 m² of the searched value.
inline bool AreaMatches(double area, long value) {
  const double d = area - double(value);
  return (d < 0 ? -d : d) < 10;
}

// ---- land-class totals ------------------------------------------------------------

// The class code of a layer name: its characters 4 to 11 (after "地类_"),
// trimmed, upper-cased; "" for a name of three characters or fewer.
std::string LayerAreaCode(std::string_view layerName);
// Fields 1 and 2 of an island layer "宗地岛_A_B" (trimmed, upper-cased); B is
// nullopt when the name has no second "_".
struct IslandFields {
  std::string a;
  std::optional<std::string> b;
};
IslandFields IslandLayerFields(std::string_view layerName);
bool IsClassLayer(std::string_view layerName);   // begins with "地类_"
bool IsIslandLayer(std::string_view layerName);  // begins with "宗地岛_"

struct ClassPolygon {
  std::string layer;
  double area = 0;  // as the drawing reports it
};

struct ClassEntry {
  std::string code;
  float area = 0;  // m², summed in single precision
};

// The class table: one entry per code of the "地类_" layers in layer order,
// then one per island class that has no such layer; each polygon added to
// its class once, each island's area moved from its enclosing class to its
// own. An island layer without an enclosing class only adds.
std::vector<ClassEntry> LandClassTotals(const std::vector<std::string> &layerNames,
                                        const std::vector<ClassPolygon> &polygons);
// Whether a class's area is one the sheet and the listing take: a sum that
// went beyond the range of single precision ("inf") is neither written nor
// listed nor counted in the total.
inline bool ClassAreaUsable(const ClassEntry &e) { return std::isfinite(e.area); }
// The single-precision sum of the non-zero entries whose area is usable. The
// sum itself may still go beyond the range (a total of "inf").
float ClassTableTotal(const std::vector<ClassEntry> &table);

// The first row from `firstRow` to 200 whose column-C text equals `code`
// (both trimmed, case ignored); `cellText` gives nullopt for a cell whose
// value has no text (an error value), which matches nothing.
inline constexpr int kAreaTableLastRow = 200;
std::optional<int> FindCodeRow(int firstRow, std::string_view code,
                               const std::function<std::optional<std::string>(int row)> &cellText);

// ---- area analysis ----------------------------------------------------------------

inline constexpr int kAreaCheckCapacity = 20001;
inline constexpr std::string_view kPairSeparator =
    "-------------------------------------------------";

// One record line: area (rounded to 0.01, single precision, plain text padded
// to 8), minx, miny, maxx, maxy (whole numbers), joined by ", ".
std::string AreaRecord(double area, double minx, double miny, double maxx, double maxy);

struct AreaCheckLists {
  std::vector<std::string> all;      // List1: every record, largest area first
  std::vector<std::string> similar;  // List2: pairs and separators
};
// Sorts the records by area (exchange sort, largest first) and lists them and
// the neighbouring pairs whose areas differ by less than `tolerance`, the
// first of a pair marked " ,*" for equal area texts and ",*" for each equal
// minx and miny text.
AreaCheckLists AnalyseAreas(std::vector<std::string> records, double tolerance);
// The tolerance of the text box: the number its text begins with, else 0.
double ToleranceOf(std::string_view text);
// The zoom window of a listed line: from List1 50 left and 30 on the other
// sides, from List2 20 on every side; nullopt for a separator or a line
// without a box.
struct ZoomBox {
  double x1, y1, x2, y2;
};
std::optional<ZoomBox> ZoomOfLine(std::string_view line, bool fromSimilarList);
// The leader under a text: the picked point, then the left and right ends of
// the underline lowered and extended by a fifth of the text's height.
std::vector<double> LeaderVertices(double px, double py, double minx, double miny, double maxx,
                                   double maxy);

// ---- sheet table to drawing ------------------------------------------------------------

// A cell as the table drawing reads it: geometry in points (of its merged
// block for a merged cell), its displayed text, font size, alignment and the
// line styles of its edges (spreadsheet numbers; 1 continuous).
struct TableCell {
  double left = 0, top = 0, width = 0, height = 0;
  std::string text;
  double fontSize = 11;
  int alignment = 1;
  int edgeLeft = -4142, edgeTop = -4142, edgeBottom = -4142, edgeRight = -4142;
};
struct TableLine {
  double x1, y1, x2, y2;
};
struct TableText {
  std::string text;
  double x, y, height;
  int alignment;  // 9 middle left, 10 middle centre, 11 middle right
};
struct TableDrawing {
  std::vector<TableLine> lines;
  std::vector<TableText> texts;
};
// `offset` is H, the top of the selection's last row less the top of its
// first; `cells` every cell of the selection in order, `lastRow` and
// `lastColumn` those of its last row and last column.
TableDrawing DrawTable(double offset, const std::vector<TableCell> &cells,
                       const std::vector<TableCell> &lastRow,
                       const std::vector<TableCell> &lastColumn);

}  // namespace varnoth::landuse
