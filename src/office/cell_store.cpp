/*
 * CellStore keeps a sheet's cells sparsely, as a vector of rows sorted by row number, each row
 * holding slots sorted by column, and finds them by binary search. Text and error values are
 * interned: the slot keeps an index into texts_, whose pointers point at the keys of textIndex_.
 * Formula text lives in one run of NUL-terminated strings, formulaText_. A row reaches its
 * formulas through a FormulaSlot vector sorted by column, and Row::formulas holds that vector's
 * position plus one, with 0 meaning none. bytes_ is an estimate of the memory held; it grows with
 * each capacity increase, and countBytes recomputes it after a table is rebuilt or shrunk.
 */
#include <algorithm>
#include <cstring>

#include "office/workbook.h"

namespace varnoth::office {

// Returns nullptr when the row holds no cells yet; the search is only correct while rows_ stays
// sorted by row.
const CellStore::Row *CellStore::findRow(int row) const {
  auto r = std::lower_bound(rows_.begin(), rows_.end(), row,
                            [](const Row &x, int v) { return x.row < v; });
  return r == rows_.end() || r->row != row ? nullptr : &*r;
}

const CellStore::Slot *CellStore::slotIn(const Row &r, int col) {
  auto s = std::lower_bound(r.cells.begin(), r.cells.end(), col,
                            [](const Slot &x, int v) { return x.col < v; });
  return s == r.cells.end() || s->col != col ? nullptr : &*s;
}

const CellStore::Slot *CellStore::find(int row, int col) const {
  const Row *r = findRow(row);
  return r ? slotIn(*r, col) : nullptr;
}

// Returns the row, creating an empty one in sorted position if needed. A row past the last one
// skips the search and is appended at the end.
std::vector<CellStore::Row>::iterator CellStore::rowAt(int row) {
  // Cells come mostly in reading order: the end of the last row first.
  if (!rows_.empty() && rows_.back().row == row) return rows_.end() - 1;
  auto r = rows_.end();
  if (!rows_.empty() && rows_.back().row > row) {
    r = std::lower_bound(rows_.begin(), rows_.end(), row,
                         [](const Row &x, int v) { return x.row < v; });
    if (r != rows_.end() && r->row == row) return r;
  }
  // Only growth in capacity is counted, so an insert that fits the existing room adds nothing.
  // Growing the capacity from 4 to 8 adds 4 * sizeof(Row).
  const size_t room = rows_.capacity();
  r = rows_.insert(r, Row{row, 0, {}});
  bytes_ += (rows_.capacity() - room) * sizeof(Row);
  return r;
}

CellStore::Slot &CellStore::slot(int row, int col) {
  std::vector<Slot> &cells = rowAt(row)->cells;
  auto s = cells.end();
  // A column past the row's last slot is appended without a search; only an earlier or equal
  // column needs the lookup.
  if (!cells.empty() && cells.back().col >= col) {
    s = std::lower_bound(cells.begin(), cells.end(), col,
                         [](const Slot &x, int v) { return x.col < v; });
    if (s != cells.end() && s->col == col) return *s;
  }
  Slot fresh;
  fresh.col = std::uint16_t(col);
  // count_ counts each slot ever made, and textIndex uses it to size its table.
  ++count_;
  const size_t room = cells.capacity();
  Slot &made = *cells.insert(s, fresh);
  bytes_ += (cells.capacity() - room) * sizeof(Slot);
  return made;
}

void CellStore::reserve(int row, size_t cells) {
  std::vector<Slot> &slots = rowAt(row)->cells;
  const size_t room = slots.capacity();
  slots.reserve(slots.size() + cells);
  bytes_ += (slots.capacity() - room) * sizeof(Slot);
}

// A 10-character text counts 96 bytes; a 20-character one counts 96 + 20 + 24 = 140.
std::uint64_t CellStore::textBytes(const std::string &text) {
  // A node of the table (its text, index and hash), its bucket and its
  // entry in texts_; a text too long to be held in its string, its room.
  return 96 + (text.size() > 15 ? text.size() + 24 : 0);
}

// Recomputes the estimate from scratch out of every capacity and every held text.
void CellStore::countBytes() {
  bytes_ = rows_.capacity() * sizeof(Row) + formulaRows_.capacity() * sizeof(formulaRows_[0]) +
           formulaText_.capacity();
  for (const Row &r : rows_) bytes_ += r.cells.capacity() * sizeof(Slot);
  for (const std::string *t : texts_) bytes_ += textBytes(*t);
  for (const auto &f : formulaRows_) bytes_ += f.capacity() * sizeof(FormulaSlot);
}

std::uint32_t CellStore::textIndex(const std::string &text) {
  // Texts written over stay in the table until it outgrows the cells: then
  // it is built anew from the texts the cells hold.
  if (texts_.size() >= 2 * count_ + 1024) {
    std::unordered_map<std::string, std::uint32_t> kept;
    std::vector<const std::string *> keptTexts;
    for (Row &r : rows_)
      for (Slot &s : r.cells) {
        if (CellValue::Kind(s.kind) != CellValue::Kind::Text &&
            CellValue::Kind(s.kind) != CellValue::Kind::Error)
          continue;
        // Duplicate texts in several cells collapse to one entry. Pointers to keys of an
        // unordered_map stay valid when the map is moved, so keptTexts survives the move into
        // textIndex_.
        auto [it, added] = kept.try_emplace(*texts_[s.text], std::uint32_t(keptTexts.size()));
        if (added) keptTexts.push_back(&it->first);
        s.text = it->second;
      }
    textIndex_ = std::move(kept);
    texts_ = std::move(keptTexts);
    countBytes();
  }
  // The new text is added after any rebuild, so the index returned belongs to the current table.
  auto [it, added] = textIndex_.try_emplace(text, std::uint32_t(texts_.size()));
  if (added) {
    texts_.push_back(&it->first);
    bytes_ += textBytes(text);
  }
  return it->second;
}

// A blank formula is kept only as a flag and returns " ". Any other formula is looked up by column
// in its row's FormulaSlot vector.
std::string CellStore::formulaOf(const Row &r, const Slot &s) const {
  if (!(s.flags & kHasFormula)) return {};
  if (s.flags & kBlankFormula) return " ";
  const std::vector<FormulaSlot> &f = formulaRows_[r.formulas - 1];
  auto it = std::lower_bound(f.begin(), f.end(), int(s.col),
                             [](const FormulaSlot &x, int v) { return x.col < v; });
  // The offset points into the run, and the text ends at the NUL that keepFormulaText appended.
  return formulaText_.c_str() + it->at;
}

Cell CellStore::cellOf(const Row &r, const Slot &s) const {
  Cell c;
  c.style = int(s.style);
  switch (CellValue::Kind(s.kind)) {
    case CellValue::Kind::Empty:
      break;
    case CellValue::Kind::Number:
      c.value = CellValue::Number(s.number);
      break;
    case CellValue::Kind::Text:
      c.value = CellValue::Text(*texts_[s.text]);
      break;
    case CellValue::Kind::Boolean:
      c.value = CellValue::Boolean((s.flags & kTrue) != 0);
      break;
    case CellValue::Kind::Error:
      c.value = CellValue::Error(*texts_[s.text]);
      break;
  }
  c.formula = formulaOf(r, s);
  return c;
}

// Any existing slot yields a Cell, even an Empty one; only a missing slot gives nullopt.
std::optional<Cell> CellStore::get(int row, int col) const {
  const Row *r = findRow(row);
  const Slot *s = r ? slotIn(*r, col) : nullptr;
  if (!s) return std::nullopt;
  return cellOf(*r, *s);
}

int CellStore::style(int row, int col) const {
  const Slot *s = find(row, col);
  return s ? int(s->style) : 0;
}

bool CellStore::hasFormula(int row, int col) const {
  const Slot *s = find(row, col);
  return s && (s->flags & kHasFormula);
}

std::string CellStore::formula(int row, int col) const {
  const Row *r = findRow(row);
  const Slot *s = r ? slotIn(*r, col) : nullptr;
  return s ? formulaOf(*r, *s) : std::string();
}

void CellStore::setValue(int row, int col, const CellValue &v) {
  const bool textual = v.kind == CellValue::Kind::Text || v.kind == CellValue::Kind::Error;
  const std::uint32_t text = textual ? textIndex(v.text) : 0;
  Slot &s = slot(row, col);
  s.kind = std::uint8_t(v.kind);
  // Only the boolean bit is cleared, so the formula flags of the slot survive a value change.
  s.flags &= std::uint8_t(~kTrue);
  s.number = 0;
  switch (v.kind) {
    case CellValue::Kind::Empty:
      break;
    case CellValue::Kind::Number:
      s.number = v.number;
      break;
    case CellValue::Kind::Text:
    case CellValue::Kind::Error:
      s.text = text;
      break;
    case CellValue::Kind::Boolean:
      if (v.boolean) s.flags |= kTrue;
      break;
  }
}

void CellStore::setStyle(int row, int col, int style) {
  // A negative style is stored as 0.
  slot(row, col).style = std::uint32_t(std::max(style, 0));
}

// The formula text stays in the run; only its length plus NUL is added to formulaDropped_ for a
// later compaction.
void CellStore::dropFormulaText(Row &r, int col) {
  std::vector<FormulaSlot> &f = formulaRows_[r.formulas - 1];
  auto it = std::lower_bound(f.begin(), f.end(), col,
                             [](const FormulaSlot &x, int v) { return x.col < v; });
  formulaDropped_ += std::strlen(formulaText_.c_str() + it->at) + 1;
  f.erase(it);
}

void CellStore::keepFormulaText(std::vector<Row>::iterator r, int col, const std::string &formula) {
  // Texts no formula holds are let go once they are most of the run: the
  // run is made anew of the formulas held.
  if (formulaDropped_ > formulaText_.size() / 2 + (size_t(1) << 20)) {
    std::string kept;
    for (auto &f : formulaRows_)
      for (FormulaSlot &x : f) {
        const char *text = formulaText_.c_str() + x.at;
        x.at = std::uint32_t(kept.size());
        kept.append(text, std::strlen(text) + 1);
      }
    formulaText_ = std::move(kept);
    formulaDropped_ = 0;
    countBytes();
  }
  // The row's first formula creates its FormulaSlot vector, and the row records that vector's
  // position plus one.
  if (r->formulas == 0) {
    const size_t room = formulaRows_.capacity();
    formulaRows_.emplace_back();
    bytes_ += (formulaRows_.capacity() - room) * sizeof(formulaRows_[0]);
    r->formulas = std::uint32_t(formulaRows_.size());
  }
  std::vector<FormulaSlot> &f = formulaRows_[r->formulas - 1];
  auto it = std::lower_bound(f.begin(), f.end(), col,
                             [](const FormulaSlot &x, int v) { return x.col < v; });
  const size_t rowRoom = f.capacity(), textRoom = formulaText_.capacity();
  // A workbook read is held well within 4 GiB, the reach of `at`.
  const auto at = std::uint32_t(formulaText_.size());
  // The terminating NUL is stored too, so c_str() + at reads exactly this formula.
  formulaText_.append(formula.c_str(), formula.size() + 1);
  f.insert(it, FormulaSlot{std::uint16_t(col), at});
  bytes_ += (f.capacity() - rowRoom) * sizeof(FormulaSlot) + formulaText_.capacity() - textRoom;
}

// Any previous text is dropped before the flags are reset. An empty formula removes the formula,
// and " " sets a flag without storing text.
void CellStore::setFormula(int row, int col, std::string formula) {
  Slot &s = slot(row, col);
  const auto r = rowAt(row);
  if ((s.flags & kHasFormula) && !(s.flags & kBlankFormula)) dropFormulaText(*r, col);
  s.flags &= std::uint8_t(~(kHasFormula | kBlankFormula));
  if (formula.empty()) return;
  s.flags |= kHasFormula;
  if (formula == " ")
    s.flags |= kBlankFormula;
  else
    keepFormulaText(r, col, formula);
}

void CellStore::put(int row, int col, const Cell &cell) {
  setValue(row, col, cell.value);
  setStyle(row, col, cell.style);
  setFormula(row, col, cell.formula);
}

// The slot is created first, so the Entry always refers to a cell that exists.
CellStore::Entry CellStore::operator[](CellRef at) {
  (void)slot(at.row, at.col);
  return Entry{{this, at}, {this, at}};
}

std::optional<Area> CellStore::bounds() const {
  if (rows_.empty()) return std::nullopt;
  // col1 starts at the maximum and col2 at 1, and both are narrowed by each row's first and last
  // slot, which are its extremes because slots are sorted.
  Area a{rows_.front().row, kMaxCols, rows_.back().row, 1};
  for (const Row &r : rows_) {
    a.col1 = std::min(a.col1, int(r.cells.front().col));
    a.col2 = std::max(a.col2, int(r.cells.back().col));
  }
  return a;
}

// Capacities shrink here, so the estimate is recomputed rather than adjusted.
void CellStore::shrinkToFit() {
  for (Row &r : rows_) r.cells.shrink_to_fit();
  rows_.shrink_to_fit();
  for (auto &f : formulaRows_) f.shrink_to_fit();
  formulaRows_.shrink_to_fit();
  formulaText_.shrink_to_fit();
  countBytes();
}

}  // namespace varnoth::office
