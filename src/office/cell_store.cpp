#include <algorithm>

#include "office/workbook.h"

namespace varnoth::office {

const CellStore::Slot *CellStore::find(int row, int col) const {
  auto r = std::lower_bound(rows_.begin(), rows_.end(), row,
                            [](const Row &x, int v) { return x.row < v; });
  if (r == rows_.end() || r->row != row) return nullptr;
  auto s = std::lower_bound(r->cells.begin(), r->cells.end(), col,
                            [](const Slot &x, int v) { return x.col < v; });
  return s == r->cells.end() || s->col != col ? nullptr : &*s;
}

CellStore::Slot &CellStore::slot(int row, int col) {
  // Cells come mostly in reading order: the end of the last row first.
  auto r = rows_.end();
  if (rows_.empty() || rows_.back().row < row) {
    r = rows_.insert(rows_.end(), Row{row, {}});
  } else if (rows_.back().row == row) {
    r = rows_.end() - 1;
  } else {
    r = std::lower_bound(rows_.begin(), rows_.end(), row,
                         [](const Row &x, int v) { return x.row < v; });
    if (r == rows_.end() || r->row != row) r = rows_.insert(r, Row{row, {}});
  }
  std::vector<Slot> &cells = r->cells;
  auto s = cells.end();
  if (cells.empty() || cells.back().col < col) {
    s = cells.end();
  } else {
    s = std::lower_bound(cells.begin(), cells.end(), col,
                         [](const Slot &x, int v) { return x.col < v; });
    if (s != cells.end() && s->col == col) return *s;
  }
  Slot fresh;
  fresh.col = std::uint16_t(col);
  ++count_;
  return *cells.insert(s, fresh);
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
        auto [it, added] = kept.try_emplace(*texts_[s.text], std::uint32_t(keptTexts.size()));
        if (added) keptTexts.push_back(&it->first);
        s.text = it->second;
      }
    textIndex_ = std::move(kept);
    texts_ = std::move(keptTexts);
  }
  auto [it, added] = textIndex_.try_emplace(text, std::uint32_t(texts_.size()));
  if (added) texts_.push_back(&it->first);
  return it->second;
}

Cell CellStore::cellOf(int row, const Slot &s) const {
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
  if (s.flags & kHasFormula) c.formula = formulas_.at({row, int(s.col)});
  return c;
}

std::optional<Cell> CellStore::get(int row, int col) const {
  const Slot *s = find(row, col);
  if (!s) return std::nullopt;
  return cellOf(row, *s);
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
  if (!hasFormula(row, col)) return {};
  return formulas_.at({row, col});
}

void CellStore::setValue(int row, int col, const CellValue &v) {
  const bool textual = v.kind == CellValue::Kind::Text || v.kind == CellValue::Kind::Error;
  const std::uint32_t text = textual ? textIndex(v.text) : 0;
  Slot &s = slot(row, col);
  s.kind = std::uint8_t(v.kind);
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
  slot(row, col).style = std::uint32_t(std::max(style, 0));
}

void CellStore::setFormula(int row, int col, std::string formula) {
  Slot &s = slot(row, col);
  if (formula.empty()) {
    if (s.flags & kHasFormula) formulas_.erase({row, col});
    s.flags &= std::uint8_t(~kHasFormula);
    return;
  }
  s.flags |= kHasFormula;
  formulas_[{row, col}] = std::move(formula);
}

void CellStore::put(int row, int col, const Cell &cell) {
  setValue(row, col, cell.value);
  setStyle(row, col, cell.style);
  setFormula(row, col, cell.formula);
}

CellStore::Entry CellStore::operator[](CellRef at) {
  (void)slot(at.row, at.col);
  return Entry{{this, at}, {this, at}};
}

std::optional<Area> CellStore::bounds() const {
  if (rows_.empty()) return std::nullopt;
  Area a{rows_.front().row, kMaxCols, rows_.back().row, 1};
  for (const Row &r : rows_) {
    a.col1 = std::min(a.col1, int(r.cells.front().col));
    a.col2 = std::max(a.col2, int(r.cells.back().col));
  }
  return a;
}

void CellStore::shrinkToFit() {
  for (Row &r : rows_) r.cells.shrink_to_fit();
  rows_.shrink_to_fit();
}

}  // namespace varnoth::office
