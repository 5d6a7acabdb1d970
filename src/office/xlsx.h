#pragma once

// The .xlsx file of a workbook (Office Open XML, a zip of XML parts).
//
// Reading keeps each part's XML and the package's bytes as read; writing
// puts back every part the workbook did not change as it was stored (the compressed bytes copied
// unchanged) and, of a changed sheet, changes only the cells, columns, rows, merges and view that
// changed, keeping the elements it does not know. New shared strings and cell formats are appended;
// a formula overwritten by a value goes, and with it the calculation chain; a changed workbook is
// marked for full recalculation on load. The file is replaced as every file of the program is
// (common/file_replace.h).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "office/package.h"
#include "office/workbook.h"

namespace varnoth::office {

struct Worksheet::Stored {
  std::string part;  // "xl/worksheets/sheet1.xml"
  pugi::xml_document doc;
  bool loaded = false;
};

struct Workbook::Stored {
  std::string source;                        // the file it was read from or last saved to
  PackageBytes package;                      // that file's package as read or written
  std::vector<std::string> entries;          // part names in the zip's order
  std::map<std::string, std::string> bytes;  // parts written anew
  std::string workbookPart = "xl/workbook.xml";
  std::string stylesPart, sstPart;
  pugi::xml_document workbook, rels, contentTypes, styles, sst;
  std::vector<std::string> strings;  // shared strings
  // The number of each text in `strings` (its first), made when first asked for.
  std::map<std::string, int> stringIndex;
  // The XML nodes of the parts held as trees, for the bound kMaxXmlNodes.
  std::uint64_t nodes = 0;
  // What reading the package holds in memory (see kMaxHeldBytes), counted as
  // it is read; the most it came to; and the bound it is held within.
  std::uint64_t held = 0, heldPeak = 0, heldBound = kMaxHeldBytes;
  bool sstChanged = false, stylesChanged = false;
  std::vector<int> lookBase;  // per look: the look it was made from (-1: stored)
  std::vector<int> lookFill;  // per look: the fill of its stored format
};

std::unique_ptr<Worksheet::Stored> NewSheetStored();
std::unique_ptr<Workbook::Stored> NewBookStored();

// A new workbook: one sheet "Sheet1", font 宋体 11.
void InitNewWorkbook(Workbook &book);
// Reads `path` into `book` (a fresh workbook), holding at most `most` bytes
// as it reads. Fails with a message naming the file (and the part, and the
// line for bad XML).
Status LoadXlsx(Workbook &book, const std::string &path, std::uint64_t most = kMaxHeldBytes);
// Writes `book` to `path`.
Status SaveXlsx(Workbook &book, const std::string &path);

// For Workbook::lookIndex: whether look `index` may stand for a change of
// look `base`, and the stored format of a new look.
bool StyleCompatible(Workbook &book, int index, int base);
void AddStoredLook(Workbook &book, int index, int base);

}  // namespace varnoth::office
