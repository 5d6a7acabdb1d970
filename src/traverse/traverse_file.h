#pragma once

// The traverse file (".CHD" and the temporary read.dx): one comma line per
// grid row, the end station's name and angle, then "EOF".
//   line 1      known-data row 2, columns 1..8 (A, X, Y, H, B, X, Y, H)
//   line 2      known-data row 3, columns 1..8 (C, X, Y, H, D, X, Y, H)
//   lines 3..   observation rows 2 .. L-1, columns 1..9
//   next        name and angle of observation row L (the end station)
//   last        "EOF"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "traverse/grid.h"

namespace varnoth::traverse {

// A grid cell named for a message: grid 1 is the known data, 2 the observations.
struct CellRef {
  int grid = 0;
  int col = 0;
  int row = 0;
};

// The lines of the traverse file for the two grids. Empty lines when either
// grid holds nothing below its captions. A cell holding a comma would shift
// every later field of its line, so such a cell is reported in `commaCell`
// and no lines are given.
struct TraverseLines {
  std::vector<std::string> lines;
  std::optional<CellRef> commaCell;
  bool empty = false;  // a grid holds no data rows
};
TraverseLines MakeTraverseLines(const TextGrid &known, const TextGrid &observations);

// A cell as a message names it: "观测数据第5行第3列".
std::string CellName(const CellRef &cell);

// The message naming a cell that holds a comma.
std::string CommaCellMessage(const CellRef &cell);

// The lines of a file up to and including the first line whose text equals
// "EOF": exactly when `exactMarker`, blank-trimmed otherwise. nullopt when no
// such line exists.
std::optional<std::vector<std::string>> LinesToMarker(const std::vector<std::string> &lines,
                                                      bool exactMarker);

// Puts the lines of a traverse file into the grids (cells the lines do not
// reach keep their text). The station lines run from line 3 up to the line
// before the end marker; the last of them is the end line (name and angle).
// `lines` may end with the marker or not (then every line counts). An empty
// line among the station lines ends the loading.
void LoadTraverseLines(const std::vector<std::string> &lines, TextGrid &known,
                       TextGrid &observations);

// The traverse as the computations read it.
struct TraverseStation {
  std::string name, beta, s, af, i, v, ab, i2, v2;
};
struct TraverseRecord {
  std::array<std::string, 7> start;       // A name, X, Y, H, B name, X, Y
  std::array<std::string, 7> end;         // C name, X, Y, H, D name, X, Y
  std::vector<TraverseStation> stations;  // n stations, A first, C last (name and angle)
  int n() const { return static_cast<int>(stations.size()); }
};

// Counts the lines up to and including the first one that is "EOF" once
// trimmed (or to the end); n = that count - 3. Then reads line 1, line 2,
// n - 1 station lines of nine fields and the end line. Raises VbError
// (subscript) for a missing field or line, and when n < 1.
TraverseRecord ReadTraverseRecord(const std::vector<std::string> &lines);

}  // namespace varnoth::traverse
