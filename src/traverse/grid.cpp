/*
 * Implements MemoryGrid and the editing operations that work on any TextGrid through its text,
 * setText and lastDataRow calls. MemoryGrid stores only non-empty cells, in a map keyed by (row,
 * col), so writing an empty text erases the entry and reading a missing cell gives an empty
 * string.
 */
#include "traverse/grid.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/numfmt.h"
#include "common/vberror.h"

namespace varnoth::traverse {

std::string MemoryGrid::text(int col, int row) const {
  // The key is (row, col) while the arguments come as (col, row).
  auto it = cells_.find({row, col});
  return it == cells_.end() ? std::string() : it->second;
}

void MemoryGrid::setText(int col, int row, const std::string &text) {
  // Writes to row or column below 1, or beyond the last column, are dropped without notice; rows
  // have no upper limit.
  if (col < 1 || row < 1 || col > cols_) return;
  if (row > rows_) {
    // Emptying a cell below the last row does not grow the grid.
    if (text.empty()) return;
    rows_ = row;  // the grid grows to hold every row written
  }
  if (text.empty())
    cells_.erase({row, col});
  else
    cells_[{row, col}] = text;
}

int MemoryGrid::lastDataRow() const {
  // Starts at 1, so a grid with only captions, or with no cells at all, reports row 1.
  int last = 1;
  for (const auto &[key, value] : cells_)
    if (!value.empty()) last = std::max(last, key.first);
  return last;
}

const char *const kKnownCaptions[9] = {"已知测站", "X", "Y", "H",   "已知定向",
                                       "X",        "Y", "H", "备注"};
const char *const kObservationCaptions[9] = {
    "测站", "水平角", "平距", "前觇垂直角", "仪器高", "觇标高", "反觇垂直角", "仪器高", "觇标高"};

void WriteCaptions(TextGrid &known, TextGrid &observations) {
  for (int c = 1; c <= 9; ++c) known.setText(c, 1, kKnownCaptions[c - 1]);
  for (int c = 1; c <= 9; ++c) observations.setText(c, 1, kObservationCaptions[c - 1]);
}

void DeleteBlock(TextGrid &grid, GridBlock block) {
  // Row 1 is clamped away, so a block of rows 1 to 5 empties only rows 2 to 5.
  int row1 = std::max(block.row1, 2);
  for (int c = block.col1; c <= block.col2; ++c)
    for (int r = row1; r <= block.row2; ++r) grid.setText(c, r, "");
}

bool AddConstant(TextGrid &grid, GridBlock block, const std::string &constant) {
  auto k = ReadNumberOrNone(constant);
  if (!k) return false;
  // Every sum first: one beyond the double range fails before a cell changes.
  std::vector<std::string> sums;
  for (int c = block.col1; c <= block.col2; ++c) {
    for (int r = block.row1; r <= block.row2; ++r) {
      double v = 0;
      try {
        // A text that LeadingNumber rejects counts as 0.
        v = LeadingNumber(grid.text(c, r));
      } catch (const VbError &) {
        v = 0;
      }
      // For example, a cell of 1e308 plus a constant of 1e308 is infinite, so OverflowError is
      // thrown while no cell has been written yet.
      if (!std::isfinite(v + *k)) throw OverflowError();
      sums.push_back(StrNumber(v + *k));
    }
  }
  // The write loop walks columns and rows in the same order as the loop that built the sums, so
  // each sum lands on its own cell.
  auto sum = sums.begin();
  for (int c = block.col1; c <= block.col2; ++c)
    for (int r = block.row1; r <= block.row2; ++r) grid.setText(c, r, *sum++);
  return true;
}

void ClearTraverseGrids(TextGrid &known, TextGrid &observations) {
  for (TextGrid *g : {&known, &observations}) {
    // Each grid gets its own last row, read once before any of its cells is emptied.
    int last = g->lastDataRow();
    for (int c = 1; c <= 9; ++c)
      for (int r = 2; r <= last; ++r) g->setText(c, r, "");
  }
}

}  // namespace varnoth::traverse
