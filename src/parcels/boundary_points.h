// Boundary points (界址点) of parcel lines: the point-name rule, the rows of the
// line coordinate output, the land-approval parcel file, the separator of a
// coordinate file, the label points outside a parcel, the trim fence inside a
// point symbol and the plot script of the boundary-point table pages. Plain
// computations; the commands that use them are in boundary_commands.h.

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnoth::parcels {

// The settings of the form frmzb as its boxes hold them (the design defaults).
struct FrmzbValues {
  std::string digits = "4";                       // Text1(0) 界址点号位数
  std::string prefix;                             // Text1(1) 界址点前缀符号
  std::string height = "4.0";                     // Text1(2) 界址点注记大小
  std::string start = "1";                        // Text1(3) 界址点开始号码
  bool everyOther = false;                        // Check1(0) 隔号界址点
  bool insertSymbol = false;                      // Check1(1) 插入界址点符号
  bool withLength = false;                        // Check1(2) 输出界址长度
  bool eraseTexts = false;                        // Check1(3) 删除图面的文字
  std::string blockCaption = "拾取指定插入块：";  // Command2's caption
  std::string offset = "1.5";                     // Text2(0) 偏移倍数
  std::string lowerBound = "0";                   // Text3(0)
  std::string upperBound = "0";                   // Text3(1)
};

// A box or a stored text holding a number, read by its leading number (an
// unreadable or overlong number counts as 0).
double BoxNumber(std::string_view text);

// The fixed part of Command2's caption.
inline constexpr std::string_view kBlockCaptionHead = "拾取指定插入块：";

// The symbol block named on Command2: characters 9 to 28 of its caption,
// blanks trimmed; empty when no block is chosen.
std::string SymbolBlockName(const FrmzbValues &values);

// The point name: the blank-trimmed prefix followed by the number (rounded to
// a whole number) with at least as many digits as the digit setting asks
// (exactly 1 to 4; any other reading gives 4), zero-padded.
//   BoundaryPointName(1, "4", " J ") == "J0001"   BoundaryPointName(12345, "4", "") == "12345"
std::string BoundaryPointName(double number, std::string_view digits, std::string_view prefix);

struct Vertex {
  double x = 0;  // easting
  double y = 0;  // northing
};

// One run of the line coordinate output over a polyline's vertices.
struct LineCoordinateRows {
  std::vector<std::string> result;   // lines of watch.txt
  std::vector<std::string> longer;   // rows of List1
  std::vector<std::string> shorter;  // rows of List2
  std::vector<std::string> scratch;  // two lines per vertex: northing, easting
  std::vector<std::string> names;    // the label text of each vertex
};
LineCoordinateRows LineCoordinates(const std::vector<Vertex> &vertices, const FrmzbValues &values);

// The land-approval parcel file as lines (without line ends). coordinateSystem
// is the setting "zbxt="; date the day of the run as yyyy-mm-dd.
std::vector<std::string> LandApprovalFile(const std::vector<Vertex> &vertices, double area,
                                          const FrmzbValues &values,
                                          std::string_view coordinateSystem, std::string_view date);

// The separator of a coordinate file, decided from its first line.
enum class CoordinateSeparator { Comma, Blanks, Tab, None };
CoordinateSeparator DecideSeparator(std::string_view firstLine);

// Fields 1 to 3 of a coordinate-file line read with the separator; missing
// fields are empty. Tab lines report no message here.
struct CoordinateLine {
  std::string name;
  std::optional<double> x;  // northing (field 2)
  std::optional<double> y;  // easting (field 3)
};
CoordinateLine ReadCoordinateLine(std::string_view line, CoordinateSeparator separator);

// The label points of a closed figure's vertices: on the bisector of each
// corner at the distance d, on the side outside the figure.
std::vector<Vertex> BoundaryLabelPoints(const std::vector<Vertex> &vertices, double d);

// The TRIM command that cuts the lines inside a circle with a fence square
// 0.1 inside it.
std::string TrimFenceCommand(double cx, double cy, double radius);

// The page template of the boundary-point table: a page box of 105 x 148.5
// whose origin is the top-left corner of the first data row.
struct TemplateText {
  std::string text;
  Vertex at;
  double height;
};
struct TableTemplate {
  std::vector<Vertex> frame;        // old-style polyline, width 0.2
  Vertex topLeft, bottomRight;      // the page corner points
  std::vector<TemplateText> texts;  // style 宋体, width factor 1
  std::vector<std::pair<Vertex, Vertex>> lines;
};
const TableTemplate &BoundaryTableTemplate();
// Where the template is kept (a Windows-style name mapped into the work folder).
inline constexpr std::string_view kTableTemplateName = "D:\\界址点坐标成果表.DWG";

// The boundary-point table drawn from comma lines at the start point p with the
// start page number: pages 105 apart, forty rows of 3 a page.
struct TableBox {
  Vertex topLeft;
  double width, height;
};
struct TableLayout {
  std::vector<Vertex> pages;        // insertion points of the template
  std::vector<TableBox> boxes;      // cell boxes (addbox)
  std::vector<TemplateText> texts;  // height 1.2
};
TableLayout BoundaryTable(const std::vector<std::string> &lines, Vertex p, double startPage);
// The first line of a table's coordinate file that is no point (fewer than
// three fields, or an X or Y that is no number), counted from 1; 0 when every
// line is a point.
std::size_t FirstBadTableLine(const std::vector<std::string> &lines);

// The plot script "jzd.scr" (bytes, CR LF line ends) for the pages from the
// top-left corner a of the first page to that of the last, b; copies >= 1;
// orderBackward is the page order answer "Y". The count of pages is D / 105
// rounded to the nearest whole number, plus 1.
int TablePageCount(Vertex a, Vertex b);
std::string TablePlotScript(Vertex a, Vertex b, int copies, bool orderBackward);

}  // namespace varnoth::parcels
