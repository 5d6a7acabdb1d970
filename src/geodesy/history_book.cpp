/*
 * Fills the cells of HistoryBookHeader::Cells into the document's first table, checking that every
 * cell exists before writing any text.
 */
#include "geodesy/history_book.h"

#include "office/word_document.h"

namespace varnoth::geodesy {

bool WriteHistoryBookHeader(office::word::Document &doc, const HistoryBookHeader &header) {
  using namespace office::word;
  Table table;
  if (!doc.GetTable(1, &table)) return false;
  const auto cells = header.Cells();
  Cell cell;
  // This pass only looks the cells up, so one missing cell returns false before anything is
  // written.
  for (const HistoryBookHeader::Cell &c : cells)
    if (!table.GetCell(c.row, c.column, &cell)) return false;
  for (const HistoryBookHeader::Cell &c : cells) {
    // Setting a cell's whole text keeps its end-of-cell mark.
    table.GetCell(c.row, c.column, &cell);
    Range range = cell.GetRange();
    if (!range.SetText(c.text)) return false;
  }
  return true;
}

}  // namespace varnoth::geodesy
