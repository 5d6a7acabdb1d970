#pragma once

// The header table of a map-history book (图历簿) filled into a document:
// the sixteen cells of HistoryBookHeader::Cells in the document's first table.

#include "geodesy/sheets.h"

namespace varnoth::office::word {
class Document;
}

namespace varnoth::geodesy {

// Replaces the text of each cell of the header in table 1 of `doc`, in the
// table's order. False, with nothing written, when the document has no table
// or its first table lacks one of the cells.
bool WriteHistoryBookHeader(office::word::Document &doc, const HistoryBookHeader &header);

}  // namespace varnoth::geodesy
