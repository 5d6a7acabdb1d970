#pragma once

// The spreadsheet layer: an interface shaped like the spreadsheet automation
// model (application, workbooks, worksheets, ranges), over workbooks held in
// memory and stored as .xlsx files (office/xlsx.h).
//
// Failures: no operation throws. Each returns a Status (or a Result<T>) that
// is ok or carries a message naming what went wrong ("无法打开文件 …"); a
// failed operation leaves the workbook as it was.
//
// Rows and columns count from 1 ("A1" is row 1, column 1). Geometry is in
// points (1 pt = 4/3 px at 96 dpi).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace varnoth::office {

struct Status {
  std::string error;  // empty when ok
  bool ok() const { return error.empty(); }
  explicit operator bool() const { return ok(); }
};

template <class T>
struct Result : Status {
  T value{};
  Result() = default;
  Result(T v) : value(std::move(v)) {}        // NOLINT: implicit on purpose
  Result(Status s) : Status(std::move(s)) {}  // NOLINT
};

inline Status Failed(std::string message) { return Status{std::move(message)}; }

// A cell's value: empty, a number, a text, a boolean or an error ("#N/A").
struct CellValue {
  enum class Kind { Empty, Number, Text, Boolean, Error };
  Kind kind = Kind::Empty;
  double number = 0;
  std::string text;  // the text, or the error's name
  bool boolean = false;

  static CellValue Number(double v) { return {Kind::Number, v, {}, false}; }
  static CellValue Text(std::string s) { return {Kind::Text, 0, std::move(s), false}; }
  static CellValue Boolean(bool b) { return {Kind::Boolean, 0, {}, b}; }
  static CellValue Error(std::string name) { return {Kind::Error, 0, std::move(name), false}; }
  bool isEmpty() const { return kind == Kind::Empty; }
  friend bool operator==(const CellValue &, const CellValue &) = default;
};

// The spreadsheet's numbers for alignment and border line styles.
inline constexpr int kAlignGeneral = 1;
inline constexpr int kAlignLeft = -4131;
inline constexpr int kAlignCenter = -4108;
inline constexpr int kAlignRight = -4152;
inline constexpr int kLineContinuous = 1;
inline constexpr int kLineDash = -4115;
inline constexpr int kLineDot = -4118;
inline constexpr int kLineDouble = -4119;
inline constexpr int kLineNone = -4142;
// Border indexes of Borders(i): left, top, bottom, right.
inline constexpr int kEdgeLeft = 7;
inline constexpr int kEdgeTop = 8;
inline constexpr int kEdgeBottom = 9;
inline constexpr int kEdgeRight = 10;

// The look of a cell: number format, font size, horizontal alignment and the
// line style of its four edges (indexed 7 … 10 less 7).
struct CellLook {
  std::string numberFormat = "General";
  double fontSize = 11;
  std::string fontName;
  int horizontalAlignment = kAlignGeneral;
  int borders[4] = {kLineNone, kLineNone, kLineNone, kLineNone};
  friend bool operator==(const CellLook &, const CellLook &) = default;
};

struct CellRef {
  int row = 1, col = 1;
  friend auto operator<=>(const CellRef &, const CellRef &) = default;
};

// A rectangular block of cells.
struct Area {
  int row1 = 1, col1 = 1, row2 = 1, col2 = 1;
  bool contains(int r, int c) const { return r >= row1 && r <= row2 && c >= col1 && c <= col2; }
  friend bool operator==(const Area &, const Area &) = default;
};

// "C5" -> column name "C"; 3 -> "C"; 28 -> "AB".
std::string ColumnName(int col);
// "$C$5" or "c5" -> {5, 3}; nullopt for anything else or out of the sheet.
std::optional<CellRef> ParseCellRef(std::string_view text);
// "A1:D4", "B2" -> the block; nullopt when malformed.
std::optional<Area> ParseArea(std::string_view text);
std::string CellName(int row, int col);  // "C5"
std::string AreaName(const Area &a);     // "A1:D4", "C5"
inline constexpr int kMaxRows = 1048576, kMaxCols = 16384;

class Worksheet;
class Workbook;
class Application;

// A block of one worksheet, as the automation model hands it out.
class Range {
 public:
  Range() = default;
  Range(Worksheet *sheet, Area area) : sheet_(sheet), area_(area) {}
  bool valid() const { return sheet_ != nullptr; }
  Worksheet *sheet() const { return sheet_; }
  const Area &area() const { return area_; }
  std::string Address() const { return AreaName(area_); }

  int Row() const { return area_.row1; }
  int Column() const { return area_.col1; }
  int RowsCount() const { return area_.row2 - area_.row1 + 1; }
  int ColumnsCount() const { return area_.col2 - area_.col1 + 1; }
  long Count() const { return long(RowsCount()) * ColumnsCount(); }
  // Rows(i) and Columns(i), counted from 1 within the block.
  Range Rows(int i) const;
  Range Columns(int i) const;
  // The i-th cell (from 1), row by row; Cells(r, c) relative to the top-left.
  Range Item(long i) const;
  Range Cells(int r, int c) const;
  // The cells of the block, row by row, that a walk has to visit: all of
  // them in a block of at most Worksheet::kWalkWhole cells; in a larger one
  // the cells held in it and the first cells of merged blocks, each with
  // its neighbours (whose edges show its borders), as many as the sheet
  // holds whatever the size of the block.
  std::vector<Range> CellsInOrder() const;
  // Shifted or resized; fails (invalid range) beyond the sheet.
  Range Offset(int rows, int cols) const;
  Range Resize(int rows, int cols) const;
  // The merged block holding the top-left cell (the cell itself when none).
  Range MergeArea() const;

  // Of the top-left cell.
  CellValue Value() const;
  // Every cell of the block; in a block larger than the walk (see
  // Worksheet::walkArea) only emptying is done, other values are refused.
  Status SetValue(const CellValue &v) const;
  // Typed entry: a number, boolean or error as it reads; "'x" keeps "x" as text.
  Status Enter(const std::string &typed) const;
  std::string Text() const;  // displayed text
  std::string Formula() const;
  std::string NumberFormat() const;
  Status SetNumberFormat(const std::string &code) const;
  double FontSize() const;
  Status SetFontSize(double size) const;
  int HorizontalAlignment() const;
  Status SetHorizontalAlignment(int a) const;
  // Borders(index).LineStyle; setting an outer edge sets it on the edge cells.
  int BorderLineStyle(int index) const;
  Status SetBorderLineStyle(int index, int style) const;

  double Left() const;
  double Top() const;
  double Width() const;
  double Height() const;

  Status Select() const;    // becomes the selection; its top-left the active cell
  Status Activate() const;  // becomes the active cell (selection kept when inside)
  Status Merge() const;

 private:
  Worksheet *sheet_ = nullptr;
  Area area_;
};

// One held cell as handed out.
struct Cell {
  CellValue value;
  int style = 0;        // index of the workbook's cell looks
  std::string formula;  // without "="; the value is then its cached result
};

// The cells a sheet holds, kept compact: per row its cells in column order,
// each 16 bytes (column, kind, look, and the number inline or the index of
// the text in the sheet's table of texts); the formulas of a row beside them,
// 8 bytes each and their text in one run of texts (the empty formula of a
// shared formula's member, " ", in the cell's flags alone).
// A cell once held stays held (an empty, plain cell still counts).
class CellStore {
 public:
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  std::optional<Cell> get(int row, int col) const;
  int style(int row, int col) const;  // 0 when not held
  bool hasFormula(int row, int col) const;
  std::string formula(int row, int col) const;
  // Each of these makes the cell (empty, plain) when it is not held.
  void setValue(int row, int col, const CellValue &v);
  void setStyle(int row, int col, int style);
  void setFormula(int row, int col, std::string formula);  // "" for none
  void put(int row, int col, const Cell &cell);
  // The block the held cells span; nullopt when none is held.
  std::optional<Area> bounds() const;
  // f(CellRef, const Cell &) for every held cell, row by row.
  template <class F>
  void forEach(F f) const {
    for (const Row &r : rows_)
      for (const Slot &s : r.cells) f(CellRef{r.row, int(s.col)}, cellOf(r, s));
  }
  // Gives back the room grown into while cells were added.
  void shrinkToFit();
  // Makes room in row `row` for `cells` cells more, as a row read is about
  // to add them.
  void reserve(int row, size_t cells);
  // The bytes the cells take in memory as made room for: slots, rows, texts
  // and formulas.
  std::uint64_t bytes() const { return bytes_; }

  // One cell's value and formula as fields (the cell made when not held),
  // written straight through: `store[{2, 3}].formula = "SUM(A1:A9)"`.
  struct ValueField {
    CellStore *store;
    CellRef at;
    ValueField &operator=(const CellValue &v) {
      store->setValue(at.row, at.col, v);
      return *this;
    }
    operator CellValue() const { return store->get(at.row, at.col)->value; }  // NOLINT
  };
  struct FormulaField {
    CellStore *store;
    CellRef at;
    FormulaField &operator=(std::string f) {
      store->setFormula(at.row, at.col, std::move(f));
      return *this;
    }
    operator std::string() const { return store->formula(at.row, at.col); }  // NOLINT
  };
  struct Entry {
    ValueField value;
    FormulaField formula;
  };
  Entry operator[](CellRef at);

 private:
  // kBlankFormula: the formula is " " (with kHasFormula).
  static constexpr std::uint8_t kHasFormula = 1, kTrue = 2, kBlankFormula = 4;
  struct Slot {
    std::uint16_t col = 0;
    std::uint8_t kind = 0;  // CellValue::Kind
    std::uint8_t flags = 0;
    std::uint32_t style = 0;
    union {
      double number = 0;
      std::uint32_t text;  // of a text or an error
    };
  };
  // A formula of a row: where its text begins in formulaText_.
  struct FormulaSlot {
    std::uint16_t col = 0;
    std::uint32_t at = 0;
  };
  struct Row {
    int row;
    std::uint32_t formulas = 0;  // 1 + its index in formulaRows_; 0 for none
    std::vector<Slot> cells;
  };
  const Slot *find(int row, int col) const;
  const Row *findRow(int row) const;
  static const Slot *slotIn(const Row &r, int col);
  std::vector<Row>::iterator rowAt(int row);
  Slot &slot(int row, int col);
  Cell cellOf(const Row &r, const Slot &s) const;
  std::string formulaOf(const Row &r, const Slot &s) const;
  std::uint32_t textIndex(const std::string &text);
  void keepFormulaText(std::vector<Row>::iterator r, int col, const std::string &formula);
  void dropFormulaText(Row &r, int col);
  static std::uint64_t textBytes(const std::string &text);
  void countBytes();

  std::vector<Row> rows_;
  size_t count_ = 0;
  std::unordered_map<std::string, std::uint32_t> textIndex_;
  std::vector<const std::string *> texts_;  // the keys of textIndex_
  std::vector<std::vector<FormulaSlot>> formulaRows_;
  std::string formulaText_;    // each formula ended by a NUL
  size_t formulaDropped_ = 0;  // bytes of formulaText_ no formula holds any more
  std::uint64_t bytes_ = 0;
};

class Worksheet {
 public:
  Worksheet(Workbook *book, std::string name);
  ~Worksheet();
  Workbook &workbook() const { return *book_; }
  const std::string &Name() const { return name_; }

  Range Cells(int row, int col) { return Range(this, {row, col, row, col}); }
  Range GetRange(const std::string &address);  // invalid for a bad address
  Range UsedRange();
  // The part of `a` that a walk over cells visits: the whole block when it
  // holds at most kWalkWhole cells, else the block within the sheet's reach
  // (the cells held and the first cells of merged blocks, grown by a row
  // and a column on every side for the borders a cell shows of its
  // neighbours); beyond the reach every cell is empty and plain. Nullopt
  // when nothing of `a` is within reach.
  std::optional<Area> walkArea(const Area &a) const;
  static constexpr long kWalkWhole = 1L << 16;

  // A copy of the cell held there; nullopt when none is.
  std::optional<Cell> cell(int row, int col) const { return cells_.get(row, col); }
  const CellStore &cells() const { return cells_; }
  // Changes of one cell (the workbook is marked changed).
  void setValue(int row, int col, const CellValue &v);
  void setLook(int row, int col, const CellLook &look);
  const CellLook &look(int row, int col) const;

  // Column widths in characters as the file stores them (digit widths plus
  // padding); rows in points.
  double columnWidthChars(int col) const;
  void setColumnWidthChars(int col, double chars);
  double columnWidthPoints(int col) const;
  void setColumnWidthPoints(int col, double pt);
  double rowHeightPoints(int row) const;
  void setRowHeightPoints(int row, double pt);
  double columnLeft(int col) const;  // points from the sheet's left edge
  double rowTop(int row) const;

  const std::vector<Area> &merges() const { return merges_; }
  Status merge(const Area &a);
  std::optional<Area> mergeAt(int row, int col) const;

  CellRef activeCell() const { return active_; }
  const std::vector<Area> &selection() const { return selection_; }
  void setActiveCell(CellRef c);
  void setSelection(std::vector<Area> areas, CellRef active);

  // File state (office/xlsx.cpp).
  struct Stored;
  Stored &stored() { return *stored_; }
  bool changed() const { return changed_; }
  bool viewChanged() const { return viewChanged_; }
  void markChanged();
  void clearChanges();
  std::set<int> &changedColumns() { return changedCols_; }
  std::set<int> &changedRows() { return changedRows_; }
  bool mergesChanged = false;
  bool formulaDropped = false;
  std::map<int, double> &columnWidths() {
    colStarts_.reset();
    return colWidths_;
  }
  std::map<int, double> &rowHeights() {
    rowStarts_.reset();
    return rowHeights_;
  }
  std::vector<Area> &mergeList() { return merges_; }
  // The cells without change tracking (for reading files).
  CellStore &cellMap() { return cells_; }
  std::set<CellRef> &changedCells() { return changedCells_; }
  double defaultColumnWidthChars = -1;  // <sheetFormatPr defaultColWidth>; -1: from baseColWidth
  int baseColumnWidth = 8;
  double defaultRowHeight = 13.5;
  void setViewState(CellRef active, std::vector<Area> sel) {
    active_ = active;
    selection_ = std::move(sel);
  }

 private:
  Workbook *book_;
  std::string name_;
  CellStore cells_;
  std::set<CellRef> changedCells_;
  std::set<int> changedCols_, changedRows_;
  std::map<int, double> colWidths_;
  std::map<int, double> rowHeights_;
  // The set columns (rows) in order with the sum of their sizes up to each,
  // for offsets found in log time; built when first asked for.
  struct Starts {
    std::vector<int> at;
    std::vector<double> upTo;  // points of the set ones up to and with at[i]
  };
  mutable std::optional<Starts> colStarts_, rowStarts_;
  double offsetOf(int index, std::optional<Starts> &starts, const std::map<int, double> &sizes,
                  double (Worksheet::*size)(int) const, double plain) const;
  std::vector<Area> merges_;
  CellRef active_;
  std::vector<Area> selection_{Area{}};
  std::unique_ptr<Stored> stored_;
  bool changed_ = false;
  bool viewChanged_ = false;
};

class Workbook {
 public:
  explicit Workbook(Application *app);
  ~Workbook();
  Application &application() const { return *app_; }

  // "工作簿1" for a new workbook, else the file name.
  std::string Name() const;
  const std::string &FullName() const { return path_; }
  bool Saved() const { return !changed_; }
  void markChanged() { changed_ = true; }

  int SheetCount() const { return int(sheets_.size()); }
  Worksheet *Sheet(int index);  // from 1
  Worksheet *Sheet(const std::string &name);
  Worksheet *ActiveSheet() { return sheets_.empty() ? nullptr : sheets_[active_].get(); }
  int activeSheetIndex() const { return active_; }
  void Activate(Worksheet *sheet);

  Status Save();
  Status SaveAs(const std::string &path);
  // Closes the workbook; a changed one is refused unless told to save or to
  // discard its changes.
  enum class CloseMode { RefuseUnsaved, SaveChanges, DiscardChanges };
  Status Close(CloseMode mode = CloseMode::RefuseUnsaved);

  // The looks of cells, shared by the workbook's sheets (index 0 is the
  // default).
  const CellLook &look(int index) const;
  // The index of `look`, added when new (as a copy of the look `base` with
  // its other settings).
  int lookIndex(const CellLook &look, int base);
  const std::vector<CellLook> &looks() const { return looks_; }
  // The default font's digit width in pixels (7 for 11-point Calibri and 宋体).
  int maxDigitWidth() const { return 7; }

  // File state (office/xlsx.cpp).
  struct Stored;
  Stored &stored() { return *stored_; }
  std::vector<std::unique_ptr<Worksheet>> &sheetList() { return sheets_; }
  std::vector<CellLook> &lookList() { return looks_; }
  void setPath(std::string p) { path_ = std::move(p); }
  void setActiveIndex(int i) { active_ = i; }
  void setNewName(std::string n) { newName_ = std::move(n); }
  void clearChanged() { changed_ = false; }
  bool activeChanged = false;

 private:
  Application *app_;
  std::string path_;
  std::string newName_;
  std::vector<std::unique_ptr<Worksheet>> sheets_;
  std::vector<CellLook> looks_;
  int active_ = 0;
  bool changed_ = false;
  std::unique_ptr<Stored> stored_;
};

// The running spreadsheet program.
class Application {
 public:
  Application();
  ~Application();
  Application(const Application &) = delete;
  Application &operator=(const Application &) = delete;

  bool Visible = false;
  // Told of every cell value written (by a command or by typing).
  std::function<void(const Worksheet &, int row, int col)> cellWritten;

  // Workbooks.Add: a new workbook of one sheet "Sheet1", font 宋体 11.
  Workbook *AddWorkbook();
  // Workbooks.Open: .xlsx only; other files fail with a message naming them.
  Result<Workbook *> OpenWorkbook(const std::string &path);
  int WorkbookCount() const { return int(books_.size()); }
  Workbook *WorkbookAt(int index);  // from 1
  Status CloseWorkbook(Workbook *book, Workbook::CloseMode mode);

  Workbook *ActiveWorkbook() const { return active_; }
  void Activate(Workbook *book) { active_ = book; }
  Worksheet *ActiveSheet() const { return active_ ? active_->ActiveSheet() : nullptr; }
  // Invalid ranges when there is no workbook.
  Range ActiveCell() const;
  Range Selection() const;

 private:
  std::vector<std::unique_ptr<Workbook>> books_;
  Workbook *active_ = nullptr;
  int newCount_ = 0;
};

}  // namespace varnoth::office
