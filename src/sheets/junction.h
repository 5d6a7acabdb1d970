#pragma once

// The junction table (接合表) above a 1:500 sheet frame: the numbers of the
// eight adjoining sheets in a 3 x 3 grid whose centre cell, the sheet itself,
// stays empty; and the one writer that puts it into a drawing with the
// caller's values (frame block, corner offset, sheet height, table base,
// text height, width factor, layer, number function, old-table handling).

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cad/automation/host.h"

namespace varnoth::sheets {

// CASS frame blocks have their insertion point this far north of the
// sheet's south-west corner; the frames of the junction-table dialog have it
// at the corner.
inline constexpr double kCassFrameOffset = -207.5;
inline constexpr const char *kTableLayer = "tk";
// The size of the table: three columns of 7.5 m, three rows of 4 m.
inline constexpr double kTableWidth = 22.5;
inline constexpr double kTableHeight = 12;

// What a cell holds: the sheet number or the company number of the
// neighbour's south-west corner.
enum class NumberFunction { kSheet, kCompany };

struct JunctionCell {
  std::optional<std::string> text;  // none: the neighbour has no company number
  cad::Point3 at;                   // start of the text's baseline
};

// The sheet of a frame reference inserted at P: its south-west corner is
// P shifted north by `cornerOffset` (0 or kCassFrameOffset); the sheet is
// 250 m by `sheetHeight` m; the table's lowest row lies `tableBase` m above
// the corner.
struct JunctionGeometry {
  double cornerOffset = 0;
  double sheetHeight = 200;
  double tableBase = 207.7;
};

// The eight cells in writing order: west column south to north, centre south
// and north, east column south to north. Every z is P.z.
std::array<JunctionCell, 8> JunctionTable(const cad::Point3 &p, const JunctionGeometry &g,
                                          NumberFunction numbers);

// The old-table window of a CASS frame: the closed rectangle of the table's
// size whose lower-left corner is P itself, as x, y, z triples at z = 0
// (five points, the first repeated).
std::vector<double> OldTableWindow(const cad::Point3 &p);

// Every value of one writer call.
struct JunctionParams {
  std::string frameBlock;
  JunctionGeometry geometry;
  double textHeight = 0.7;
  double widthFactor = 0.8;
  std::string layer = kTableLayer;
  NumberFunction numbers = NumberFunction::kSheet;
  bool eraseOldTable = false;  // erase every text crossing OldTableWindow first
};

// The insertion point of the first reference of `block` in the drawing (the
// scratch set "text" is left holding every reference), or none.
std::optional<cad::Point3> FindFrameReference(cad::Document &doc, const std::string &block);

// Sets OSMODE to 1, finds the frame reference and writes the table: the old
// table erased first when asked (scratch set "text1"), then the eight texts,
// each put on the layer (a missing layer leaves it on the current one) with
// its width factor. Failing steps are passed over. Returns P, or none when
// the drawing holds no reference of the frame block (nothing is written).
std::optional<cad::Point3> WriteJunctionTable(cad::Document &doc, const JunctionParams &params);
// The same for a frame reference already found at P.
void WriteJunctionTableAt(cad::Document &doc, const JunctionParams &params, const cad::Point3 &p);

// The sheet's own number text: the first text (in drawing order, scratch set
// "text3") whose string equals `number` gets `replacement` and width factor
// 1.0. Returns whether one was found.
bool ReplaceOwnNumber(cad::Document &doc, const std::string &number,
                      const std::string &replacement);

}  // namespace varnoth::sheets
