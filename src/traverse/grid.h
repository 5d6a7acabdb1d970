#pragma once

// The text grids of the traverse editor, as the traverse commands see them:
// cells addressed by column and row (both from 1; row 1 holds the captions),
// every cell a text. The editor window puts a QTableWidget behind this
// interface; tests use MemoryGrid.

#include <map>
#include <string>
#include <utility>

namespace varnoth::traverse {

// A selected block of cells, inclusive on both ends.
struct GridBlock {
  int col1 = 1, col2 = 1, row1 = 1, row2 = 1;
};

class TextGrid {
 public:
  virtual ~TextGrid() = default;
  virtual std::string text(int col, int row) const = 0;
  virtual void setText(int col, int row, const std::string &text) = 0;
  // The highest row with a non-empty cell; 1 when only the captions are there.
  virtual int lastDataRow() const = 0;
  // The grid's size (500 x 500 in the editor to begin with). A grid grows
  // to hold a text written below its last row: no row written is lost.
  virtual int rowCount() const = 0;
  virtual int columnCount() const = 0;
};

class MemoryGrid : public TextGrid {
 public:
  explicit MemoryGrid(int cols = 500, int rows = 500) : cols_(cols), rows_(rows) {}
  std::string text(int col, int row) const override;
  void setText(int col, int row, const std::string &text) override;
  int lastDataRow() const override;
  int rowCount() const override { return rows_; }
  int columnCount() const override { return cols_; }

 private:
  int cols_, rows_;
  std::map<std::pair<int, int>, std::string> cells_;  // (row, col) -> text
};

// Captions of row 1 of the known-data grid (BIAOGE1) and the observation grid
// (BIAOGE2), columns 1 to 9.
extern const char *const kKnownCaptions[9];
extern const char *const kObservationCaptions[9];
void WriteCaptions(TextGrid &known, TextGrid &observations);

// 删除: empties every cell of the block; the caption row is never touched.
void DeleteBlock(TextGrid &grid, GridBlock block);

// 加一常数: adds the constant to every cell of the block (each cell read by its
// leading number, an empty or non-numeric text as 0) and writes the sum in the
// Str form. Returns false, changing nothing, when the constant is no number
// (or one beyond the double range); a sum beyond it raises OverflowError
// before any cell changes.
bool AddConstant(TextGrid &grid, GridBlock block, const std::string &constant);

// Empties columns 1 to 9 of every row below the captions of both grids.
void ClearTraverseGrids(TextGrid &known, TextGrid &observations);

}  // namespace varnoth::traverse
