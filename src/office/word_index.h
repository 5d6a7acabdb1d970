#pragma once

// The positions of a document's main story: each character, mark and break
// as one unit tied to the XML it stands for; paragraphs (those in cells too)
// and top-level tables as spans of units. Built on demand, dropped by edits.

#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "office/word_document.h"

namespace varnoth::office::word {

// One for every character of the story: kept to 24 bytes.
struct Unit {
  enum Kind : std::uint8_t { Char, Special, ParaMark, CellEnd, RowEnd };
  Kind kind = Char;
  char32_t ch = 0;           // the character ('\t', '\v', '\f' for specials)
  pugi::xml_node node;       // w:t for a character, the element of a special, the w:p of a mark
  std::uint32_t offset = 0;  // a character's index in its w:t (in characters)
  int paragraph = -1;        // index into StoryIndex::paragraphs
};
static_assert(sizeof(Unit) <= 24);

struct ParagraphSpan {
  long start = 0, end = 0;  // end: past the mark
  pugi::xml_node node;      // the w:p (empty for an end-of-row mark)
};

struct CellSpan {
  long start = 0, end = 0;  // end: past the end-of-cell mark
};

struct TableSpan {
  long start = 0, end = 0;
  pugi::xml_node node;  // the w:tbl
  std::vector<std::vector<CellSpan>> rows;
};

struct StoryIndex {
  std::vector<Unit> units;
  std::vector<ParagraphSpan> paragraphs;
  std::vector<TableSpan> tables;  // top-level
  std::vector<int> pages;         // per unit, from 1; filled by PagesOf
  std::vector<long> lineStarts;   // where lines of body paragraphs start; by PagesOf
};

// A stretch of the story and the text it takes.
struct TextSpan {
  long start = 0, end = 0;
  std::string text;
  bool pageBreakBefore = false;  // a page break put before the new text
};

// At most as many units as the story under `body` has (the characters of
// its texts and an element for each break, tab and mark), so that the units
// are held in one allocation of their size. Counted without recursion.
size_t UnitsAtMost(pugi::xml_node body);
// The most units a document's story may have: the index takes some 50 bytes
// a unit (a paragraph's mark also has its span) besides the tree, and a
// document of the most nodes a package may have and this many units opens
// within 2 GiB. Some 12 000 pages of dense text.
constexpr size_t kMaxStoryUnits = 24'000'000;

// The page of every unit, estimated by a line flow (see Document::PageOf).
const std::vector<int> &PagesOf(Document &doc);

const StoryIndex &IndexOf(Document &doc);
std::string UnitText(const Unit &u);
// Replaces [*start, *end) by `text` ("\r" starts a paragraph); the span of
// the new text comes back in *start, *end.
WordStatus ReplaceText(Document &doc, long *start, long *end, const std::string &text);

// Replaces several stretches that do not overlap, with one count of
// positions for all (applied from the last backwards); 4608 for stretches
// that overlap or leave the story.
WordStatus ReplaceSpans(Document &doc, std::vector<TextSpan> spans);
// Splits the paragraph holding `pos` before it: a new paragraph with the
// same properties follows, taking what comes from `pos` on.
void SplitParagraphBefore(Document &doc, long pos);
// Inserts a page break before `pos`.
WordStatus InsertPageBreak(Document &doc, long pos);
// Sets the alignment ("center", "left", ...) of the paragraphs [start, end) touches.
void AlignParagraphs(Document &doc, long start, long end, const char *value);
// The start of the line holding `pos`, by the line flow of the page model.
long LineStartOf(Document &doc, long pos);
// The properties element `name` of an element (w:pPr of a w:p, w:tblPr of a
// w:tbl), added first when missing; a property inside it, added where the
// schema's order puts it.
pugi::xml_node PropertiesOf(pugi::xml_node element, const char *name);
pugi::xml_node PropertyChild(pugi::xml_node props, const char *name, bool table);

std::u32string ToU32(const std::string &s);
std::string ToUtf8(const std::u32string &s);

}  // namespace varnoth::office::word
