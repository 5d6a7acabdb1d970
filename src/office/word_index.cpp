/*
 * Builds and edits the story index behind the word-processor layer. IndexOf walks w:body into a
 * flat list of units (characters, tabs, breaks, and paragraph, cell and row marks). Each unit
 * keeps the XML node and the offset it came from, next to paragraph spans and top-level table
 * spans, and the list is cached in the model. Edits change the XML through those node references.
 * ReplaceText and its helpers drop the cache with Edited after each step so that positions are
 * counted again, while ReplaceSpans applies many stretches from the last one back on a single
 * index and counts once at the end. PagesOf lays the units out on estimated pages and caches a
 * page per unit and the line starts in the same index; AlignParagraphs clears only those caches.
 */
#include "office/word_index.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "office/docx.h"

namespace varnoth::office::word {

namespace {

// The character at s[*i] (a byte that starts none, or is cut off, as
// itself); *i moves past it.
char32_t NextChar(std::string_view s, size_t *i) {
  const unsigned char c = static_cast<unsigned char>(s[*i]);
  // The lead byte fixes the length: one byte below 0x80, two for 110xxxxx, three for 1110xxxx,
  // four for 11110xxx. A stray continuation byte, or a sequence running past the end, is taken as
  // a single character of its own byte value. Worked: C3 A9 gives n = 2, then cp = 0x03, then
  // (0x03 << 6) | 0x29 = 0xE9.
  int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (*i + size_t(n) > s.size()) n = 1;
  char32_t cp = n == 1 ? c : n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
  for (int k = 1; k < n; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[*i + size_t(k)]) & 0x3f);
  *i += size_t(n);
  return cp;
}

}  // namespace

std::u32string ToU32(const std::string &s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) out += NextChar(s, &i);
  return out;
}

// Encodes each code point in one to four bytes by range. Worked: U+4E2D gives E4, then 0x80 |
// (0x138 & 0x3f) = B8, then 0x80 | 0x2D = AD.
std::string ToUtf8(const std::u32string &s) {
  std::string out;
  for (char32_t cp : s) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xc0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      out += char(0xe0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3f));
      out += char(0x80 | (cp & 0x3f));
    } else {
      out += char(0xf0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3f));
      out += char(0x80 | ((cp >> 6) & 0x3f));
      out += char(0x80 | (cp & 0x3f));
    }
  }
  return out;
}

std::string UnitText(const Unit &u) {
  // A mark is one position but reads as "\r", and a cell or row end reads as "\r\a", so
  // Range::Text can hold more characters than the range has positions.
  switch (u.kind) {
    case Unit::ParaMark:
      return "\r";
    case Unit::CellEnd:
    case Unit::RowEnd:
      return "\r\a";
    default:
      return ToUtf8(std::u32string(1, u.ch));
  }
}

namespace {

bool Is(pugi::xml_node n, const char *name) { return std::strcmp(n.name(), name) == 0; }

// Fills a StoryIndex in document order. Each unit records how many paragraphs were closed before
// it, which is the index of the paragraph its mark will close.
class Builder {
 public:
  explicit Builder(StoryIndex &ix) : ix_(ix) {}

  // Adds units for paragraphs, tables and the content of block-level content controls; other
  // children, such as w:sectPr, add none. topLevel decides whether a table is recorded in the
  // index's table list.
  void Block(pugi::xml_node parent, bool topLevel) {
    for (pugi::xml_node n : parent.children()) {
      if (Is(n, "w:p")) {
        Paragraph(n, Unit::ParaMark);
      } else if (Is(n, "w:tbl")) {
        TableOf(n, topLevel);
      } else if (Is(n, "w:sdt")) {
        Block(n.child("w:sdtContent"), topLevel);
      }
    }
  }

  // A cell's blocks: its last paragraph's mark is the end-of-cell mark.
  void CellBlocks(pugi::xml_node tc) {
    pugi::xml_node last;
    for (pugi::xml_node n : tc.children("w:p")) last = n;
    for (pugi::xml_node n : tc.children()) {
      if (Is(n, "w:p")) {
        // Only the last w:p child's mark becomes the cell end; every other paragraph ends with an
        // ordinary mark.
        Paragraph(n, n == last ? Unit::CellEnd : Unit::ParaMark);
      } else if (Is(n, "w:tbl")) {
        TableOf(n, false);
      }
    }
  }

 private:
  void Add(Unit u) {
    // Set at push time: the paragraph whose span is pushed after this unit's mark gets the same
    // index.
    u.paragraph = int(ix_.paragraphs.size());
    ix_.units.push_back(u);
  }

  // Each code point of a w:t is one Char unit carrying its offset within that w:t, so an edit can
  // find the exact character. The runs inside hyperlinks, insertions, smart tags, simple fields,
  // custom XML and content controls are walked; other inline elements, w:del among them, add
  // nothing.
  void Inline(pugi::xml_node parent) {
    for (pugi::xml_node n : parent.children()) {
      if (Is(n, "w:r")) {
        for (pugi::xml_node c : n.children()) {
          if (Is(c, "w:t")) {
            const std::string_view t = c.text().get();
            std::uint32_t k = 0;
            for (size_t i = 0; i < t.size();) Add({Unit::Char, NextChar(t, &i), c, k++});
          } else if (Is(c, "w:tab")) {
            Add({Unit::Special, U'\t', c, 0});
          } else if (Is(c, "w:br") || Is(c, "w:cr")) {
            // A break of type "page" becomes \f, and any other w:br or w:cr becomes \v; each is
            // one position.
            const bool page = std::strcmp(c.attribute("w:type").value(), "page") == 0;
            Add({Unit::Special, page ? U'\f' : U'\v', c, 0});
          }
        }
      } else if (Is(n, "w:hyperlink") || Is(n, "w:ins") || Is(n, "w:smartTag") ||
                 Is(n, "w:fldSimple") || Is(n, "w:customXml")) {
        Inline(n);
      } else if (Is(n, "w:sdt")) {
        Inline(n.child("w:sdtContent"));
      }
    }
  }

  void Paragraph(pugi::xml_node p, Unit::Kind mark) {
    // The span runs from the paragraph's first inline unit through its mark.
    const long start = long(ix_.units.size());
    Inline(p);
    Add({mark, U'\r', p, 0});
    ix_.paragraphs.push_back({start, long(ix_.units.size()), p});
  }

  void TableOf(pugi::xml_node tbl, bool topLevel) {
    TableSpan span;
    span.start = long(ix_.units.size());
    span.node = tbl;
    for (pugi::xml_node tr : tbl.children("w:tr")) {
      std::vector<CellSpan> row;
      for (pugi::xml_node tc : tr.children("w:tc")) {
        pugi::xml_node vm = tc.child("w:tcPr").child("w:vMerge");
        // A cell whose w:vMerge is anything but "restart", including one with no w:val, continues
        // a vertical merge and adds no units and no CellSpan.
        if (vm && std::strcmp(vm.attribute("w:val").value(), "restart") != 0) continue;
        CellSpan c;
        c.start = long(ix_.units.size());
        CellBlocks(tc);
        c.end = long(ix_.units.size());
        row.push_back(c);
      }
      const long start = long(ix_.units.size());
      // Each row ends with a RowEnd unit, which is also pushed as a one-unit paragraph with a null
      // node; later code tests the null node to tell row ends from real paragraphs.
      Add({Unit::RowEnd, U'\r', tr, 0});
      ix_.paragraphs.push_back({start, long(ix_.units.size()), pugi::xml_node()});
      span.rows.push_back(std::move(row));
    }
    span.end = long(ix_.units.size());
    // A nested table adds units and paragraphs but no TableSpan.
    if (topLevel) ix_.tables.push_back(std::move(span));
  }

  StoryIndex &ix_;
};

void Edited(Document &doc) {
  // Drops the cached index so the next IndexOf builds it again from the XML; positions and unit
  // references taken earlier are no longer current.
  doc.model().index.reset();
  doc.model().edited = true;
  doc.markChanged();
}

pugi::xml_node NewText(pugi::xml_node t) {
  // Without xml:space="preserve", leading and trailing spaces of the text would not be kept by
  // readers of the file.
  t.append_attribute("xml:space") = "preserve";
  return t;
}

// The text without the control characters a document cannot hold (a cell's
// end mark "\a" among them); tabs, line feeds and "\r" stay.
std::string Storable(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\r' || c == '\n') out += c;
  return out;
}

// Inserts `text` (no "\r") before unit `pos` of `ix`, which may be stale for
// the positions past `pos` (edits applied from the end backwards).
void InsertPlainAt(const StoryIndex &ix, long pos, const std::u32string &text) {
  // The place depends on the unit at pos. For a character the text goes into its w:t just before
  // it; otherwise it goes after the previous character when that is in the same paragraph;
  // otherwise into a new w:t before a tab or break; otherwise into a new run at the end of the
  // paragraph.
  if (text.empty()) return;
  const Unit &u = ix.units[size_t(pos)];
  const std::string utf8 = ToUtf8(text);
  if (u.kind == Unit::Char) {
    std::u32string t = ToU32(u.node.text().get());
    // Worked: w:t "abc" with the unit for 'c' at offset 2, inserting "X", gives "abXc".
    t.insert(u.offset, text);
    u.node.text().set(ToUtf8(t).c_str());
  } else if (pos > 0 && ix.units[size_t(pos - 1)].kind == Unit::Char &&
             ix.units[size_t(pos - 1)].paragraph == u.paragraph) {
    const Unit &prev = ix.units[size_t(pos - 1)];
    std::u32string t = ToU32(prev.node.text().get());
    // prev.offset + 1 puts the text right after the previous character.
    t.insert(prev.offset + 1, text);
    prev.node.text().set(ToUtf8(t).c_str());
  } else if (u.kind == Unit::Special) {
    NewText(u.node.parent().insert_child_before("w:t", u.node)).text().set(utf8.c_str());
  } else {
    // An empty paragraph: a run of the paragraph mark's look.
    pugi::xml_node p = u.node;
    pugi::xml_node r = p.append_child("w:r");
    if (pugi::xml_node rpr = p.child("w:pPr").child("w:rPr")) r.append_copy(rpr);
    NewText(r.append_child("w:t")).text().set(utf8.c_str());
  }
}

void InsertPlain(Document &doc, long pos, const std::u32string &text) {
  if (text.empty()) return;
  InsertPlainAt(IndexOf(doc), pos, text);
  Edited(doc);
}

// The top-level child of `p` holding `n`.
pugi::xml_node TopChild(pugi::xml_node p, pugi::xml_node n) {
  while (n && n.parent() != p) n = n.parent();
  return n;
}

// Splits the paragraph holding unit `pos` before it: a new paragraph with
// the same properties takes what follows.
void SplitParagraph(Document &doc, long pos) {
  // Works on the current index; the Edited call at the end makes every position from here on
  // stale.
  const StoryIndex &ix = IndexOf(doc);
  const Unit &u = ix.units[size_t(pos)];
  pugi::xml_node p = ix.paragraphs[size_t(u.paragraph)].node;
  // The new paragraph goes directly after the old one and takes a copy of its w:pPr.
  pugi::xml_node np = p.parent().insert_child_after("w:p", p);
  if (pugi::xml_node ppr = p.child("w:pPr")) np.append_copy(ppr);
  // For a mark unit this stays null, nothing moves, and the new paragraph is left empty.
  pugi::xml_node first;  // the first top-level child that moves
  if (u.kind == Unit::Char || u.kind == Unit::Special) {
    pugi::xml_node r = u.node.parent();
    // The run holding the unit is duplicated so that both halves keep the same run properties.
    pugi::xml_node r2 = r.parent().insert_copy_after(r, r);
    // r keeps what comes before the unit, r2 the unit and what follows.
    auto childAt = [](pugi::xml_node run, pugi::xml_node like, pugi::xml_node orig) {
      // Walks the original run's children and the copy's in step, to find the copy's node at the
      // same place as `like`.
      pugi::xml_node a = orig.parent().first_child(), b = run.first_child();
      while (a && a != like) {
        a = a.next_sibling();
        b = b.next_sibling();
      }
      return b;
    };
    pugi::xml_node n2 = childAt(r2, u.node, u.node);
    if (u.kind == Unit::Char) {
      const std::u32string t = ToU32(u.node.text().get());
      // Worked: "hello" split at offset 2 leaves "he" in the original and "llo" in the copy.
      u.node.text().set(ToUtf8(t.substr(0, u.offset)).c_str());
      n2.text().set(ToUtf8(t.substr(u.offset)).c_str());
      for (pugi::xml_node c = u.node.next_sibling(); c;) {
        pugi::xml_node next = c.next_sibling();
        r.remove_child(c);
        c = next;
      }
    } else {
      // Before a tab or break, the original run loses that node and everything after it.
      for (pugi::xml_node c = u.node; c;) {
        pugi::xml_node next = c.next_sibling();
        r.remove_child(c);
        c = next;
      }
    }
    for (pugi::xml_node c = r2.first_child(); c && c != n2;) {
      pugi::xml_node next = c.next_sibling();
      // The copy drops what came before the unit but keeps its w:rPr.
      if (!Is(c, "w:rPr")) r2.remove_child(c);
      c = next;
    }
    // The copy may sit inside a hyperlink or a similar element; every child of the paragraph from
    // the one holding the copy onward moves to the new paragraph.
    first = TopChild(p, r2);
  }
  for (pugi::xml_node c = first; c;) {
    pugi::xml_node next = c.next_sibling();
    np.append_move(c);
    c = next;
  }
  Edited(doc);
}

// Removes the characters and breaks of [start, end), joining paragraphs whose
// marks go; marks of cells and rows stay.
WordStatus DeleteAt(const StoryIndex &ix, long start, long end) {
  // Any stretch holding a cell or row end is refused before anything changes.
  for (long i = start; i < end; ++i) {
    const Unit::Kind k = ix.units[size_t(i)].kind;
    if (k == Unit::CellEnd || k == Unit::RowEnd)
      return WordFailed(kErrBadRange, "不能删除单元格或行的结束标记");
  }
  std::vector<pugi::xml_node> joined;  // paragraphs whose mark goes, last first
  // Units are removed from the last back, so each offset is still right when it is reached:
  // deleting "b" and "c" from "abcd" erases offset 2, then offset 1, leaving "ad".
  for (long i = end - 1; i >= start; --i) {
    const Unit &u = ix.units[size_t(i)];
    if (u.kind == Unit::Char) {
      std::u32string t = ToU32(u.node.text().get());
      t.erase(u.offset, 1);
      u.node.text().set(ToUtf8(t).c_str());
    } else if (u.kind == Unit::Special) {
      u.node.parent().remove_child(u.node);
    } else {
      // A mark is not removed at once; its paragraph is collected so that the next paragraph can
      // be joined to it.
      joined.push_back(u.node);
    }
  }
  // Each collected paragraph takes every child but the w:pPr of the next w:p sibling, which is
  // then removed, so the joined paragraph keeps the first one's properties. Joining the later
  // pairs first lets a chain merge: with P2 wholly deleted along with the marks of P1 and P2, P2
  // takes in P3, and then P1 takes in the result.
  for (pugi::xml_node p : joined) {
    pugi::xml_node next = p.next_sibling();
    while (next && !Is(next, "w:p")) next = next.next_sibling();
    if (!next) continue;
    for (pugi::xml_node c = next.first_child(); c;) {
      pugi::xml_node after = c.next_sibling();
      if (!Is(c, "w:pPr")) p.append_move(c);
      c = after;
    }
    next.parent().remove_child(next);
  }
  return {};
}

WordStatus Delete(Document &doc, long start, long end) {
  WordStatus s = DeleteAt(IndexOf(doc), start, end);
  // The index is dropped only when something was removed.
  if (s && start < end) Edited(doc);
  return s;
}

// Where a special element goes before unit `pos`: its run and the node it
// precedes (null: the end of the run), splitting a text node when needed.
std::pair<pugi::xml_node, pugi::xml_node> SpotBefore(const StoryIndex &ix, long pos) {
  // Cuts a w:t at an offset and returns the node that starts there; offset 0 returns the w:t
  // itself, with nothing cut.
  const auto splitAt = [](pugi::xml_node t, size_t offset) -> pugi::xml_node {
    const std::u32string text = ToU32(t.text().get());
    if (offset == 0) return t;
    pugi::xml_node rest = NewText(t.parent().insert_child_after("w:t", t));
    rest.text().set(ToUtf8(text.substr(std::min(offset, text.size()))).c_str());
    t.text().set(ToUtf8(text.substr(0, std::min(offset, text.size()))).c_str());
    return rest;
  };
  const Unit &u = ix.units[size_t(pos)];
  if (u.kind == Unit::Char) return {u.node.parent(), splitAt(u.node, u.offset)};
  if (u.kind == Unit::Special) return {u.node.parent(), u.node};
  // Before a mark, the element goes right after the previous character, tab or break of the same
  // paragraph.
  if (pos > 0 && ix.units[size_t(pos - 1)].paragraph == u.paragraph) {
    const Unit &prev = ix.units[size_t(pos - 1)];
    if (prev.kind == Unit::Char) {
      pugi::xml_node rest = splitAt(prev.node, prev.offset + 1);
      return {prev.node.parent(), rest == prev.node ? prev.node.next_sibling() : rest};
    }
    if (prev.kind == Unit::Special) return {prev.node.parent(), prev.node.next_sibling()};
  }
  // Otherwise it goes into a new run at the end of the paragraph, which takes the run properties
  // of the paragraph mark.
  pugi::xml_node p = u.node;
  pugi::xml_node r = p.append_child("w:r");
  if (pugi::xml_node rpr = p.child("w:pPr").child("w:rPr")) r.append_copy(rpr);
  return {r, pugi::xml_node()};
}

// The children of w:pPr in the order the schema fixes (the ones used here
// and those that must come after them).
const char *const kParagraphPropertyOrder[] = {"w:pStyle",
                                               "w:keepNext",
                                               "w:keepLines",
                                               "w:pageBreakBefore",
                                               "w:framePr",
                                               "w:widowControl",
                                               "w:numPr",
                                               "w:suppressLineNumbers",
                                               "w:pBdr",
                                               "w:shd",
                                               "w:tabs",
                                               "w:suppressAutoHyphens",
                                               "w:kinsoku",
                                               "w:wordWrap",
                                               "w:overflowPunct",
                                               "w:topLinePunct",
                                               "w:autoSpaceDE",
                                               "w:autoSpaceDN",
                                               "w:bidi",
                                               "w:adjustRightInd",
                                               "w:snapToGrid",
                                               "w:spacing",
                                               "w:ind",
                                               "w:contextualSpacing",
                                               "w:mirrorIndents",
                                               "w:suppressOverlap",
                                               "w:jc",
                                               "w:textDirection",
                                               "w:textAlignment",
                                               "w:textboxTightWrap",
                                               "w:outlineLvl",
                                               "w:divId",
                                               "w:cnfStyle",
                                               "w:rPr",
                                               "w:sectPr",
                                               "w:pPrChange"};
// The same schema order for the children of w:tblPr.
const char *const kTablePropertyOrder[] = {"w:tblStyle",
                                           "w:tblpPr",
                                           "w:tblOverlap",
                                           "w:bidiVisual",
                                           "w:tblStyleRowBandSize",
                                           "w:tblStyleColBandSize",
                                           "w:tblW",
                                           "w:jc",
                                           "w:tblCellSpacing",
                                           "w:tblInd",
                                           "w:tblBorders",
                                           "w:shd",
                                           "w:tblLayout",
                                           "w:tblCellMar",
                                           "w:tblLook",
                                           "w:tblCaption",
                                           "w:tblDescription",
                                           "w:tblPrChange"};

}  // namespace

// An existing child is returned as it is. A new one goes before the first present child that the
// order list places after it, or at the end; a name not in the list is appended. Worked: w:jc
// added to a w:pPr holding w:pStyle and w:rPr goes before w:rPr.
pugi::xml_node PropertyChild(pugi::xml_node props, const char *name, bool table) {
  if (pugi::xml_node c = props.child(name)) return c;
  const auto begin = table ? std::begin(kTablePropertyOrder) : std::begin(kParagraphPropertyOrder);
  const auto end = table ? std::end(kTablePropertyOrder) : std::end(kParagraphPropertyOrder);
  auto it = std::find_if(begin, end, [&](const char *n) { return std::strcmp(n, name) == 0; });
  for (auto later = it == end ? end : it + 1; later != end; ++later)
    if (pugi::xml_node c = props.child(*later)) return props.insert_child_before(name, c);
  return props.append_child(name);
}

pugi::xml_node PropertiesOf(pugi::xml_node element, const char *name) {
  if (pugi::xml_node c = element.child(name)) return c;
  // The property element is made the first child, where w:pPr, w:tblPr and w:trPr belong.
  return element.prepend_child(name);
}

WordStatus InsertPageBreak(Document &doc, long pos) {
  const StoryIndex &ix = IndexOf(doc);
  // A row end has no paragraph to hold a run, so a break there is refused like one outside the
  // story.
  if (pos < 0 || pos >= long(ix.units.size()) || ix.units[size_t(pos)].kind == Unit::RowEnd)
    return WordFailed(kErrBadRange, "区域超出文档");
  auto [run, before] = SpotBefore(ix, pos);
  pugi::xml_node br = before ? run.insert_child_before("w:br", before) : run.append_child("w:br");
  // The break takes one position, just before the unit that was at pos.
  br.append_attribute("w:type") = "page";
  Edited(doc);
  return {};
}

void AlignParagraphs(Document &doc, long start, long end, const char *value) {
  const StoryIndex &ix = IndexOf(doc);
  if (ix.units.empty()) return;
  const long last = long(ix.units.size()) - 1;
  // The paragraphs come from the unit at the start and the last unit of the stretch, clamped to
  // the story. An empty stretch [5, 5) looks up unit 5 for both, so the paragraph holding the
  // insertion point is aligned.
  const int first = ix.units[size_t(std::clamp(start, 0L, last))].paragraph;
  const int final = ix.units[size_t(std::clamp(std::max(start, end - 1), 0L, last))].paragraph;
  bool changed = false;
  for (int i = first; i <= final; ++i) {
    pugi::xml_node p = ix.paragraphs[size_t(i)].node;
    // The entries for row ends have null nodes and are skipped.
    if (!p) continue;
    pugi::xml_node jc = PropertyChild(PropertiesOf(p, "w:pPr"), "w:jc", false);
    if (!jc.attribute("w:val")) jc.append_attribute("w:val");
    // Only a value that differs is written, so a document already aligned stays unmarked.
    if (std::strcmp(jc.attribute("w:val").value(), value) != 0) {
      jc.attribute("w:val") = value;
      changed = true;
    }
  }
  // Alignment leaves the positions as they are.
  if (changed) {
    doc.model().edited = true;
    doc.markChanged();
    const_cast<StoryIndex &>(ix).pages.clear();
    const_cast<StoryIndex &>(ix).lineStarts.clear();
  }
}

namespace {

// A page break put after unit pos - 1 (or first in the paragraph of `pos`):
// the units before `pos` are as `ix` counted them, those from it on may have
// changed.
void BreakAfterPrevious(const StoryIndex &ix, long pos) {
  // Chooses a place as SpotBefore does, but works only from unit pos - 1, because ReplaceSpans may
  // already have changed the units from pos on in place.
  pugi::xml_node run, before;
  const Unit *prev = pos > 0 ? &ix.units[size_t(pos - 1)] : nullptr;
  const int paragraph = pos < long(ix.units.size()) ? ix.units[size_t(pos)].paragraph : -1;
  if (prev && prev->paragraph == paragraph && prev->kind == Unit::Char) {
    run = prev->node.parent();
    const std::u32string text = ToU32(prev->node.text().get());
    before = prev->node.next_sibling();
    // A w:t with text after that character is split, so the break lands right after it.
    if (prev->offset + 1 < text.size()) {
      before = NewText(run.insert_child_after("w:t", prev->node));
      before.text().set(ToUtf8(text.substr(prev->offset + 1)).c_str());
      prev->node.text().set(ToUtf8(text.substr(0, prev->offset + 1)).c_str());
    }
  } else if (prev && prev->paragraph == paragraph && prev->kind == Unit::Special) {
    run = prev->node.parent();
    before = prev->node.next_sibling();
  } else {
    pugi::xml_node p = ix.paragraphs[size_t(paragraph)].node;
    pugi::xml_node ppr = p.child("w:pPr");
    // At a paragraph's start the break gets a new run after w:pPr, so the run stays behind the
    // properties.
    run = ppr ? p.insert_child_after("w:r", ppr) : p.prepend_child("w:r");
  }
  pugi::xml_node br = before ? run.insert_child_before("w:br", before) : run.append_child("w:br");
  br.append_attribute("w:type") = "page";
}

}  // namespace

WordStatus ReplaceSpans(Document &doc, std::vector<TextSpan> spans) {
  const StoryIndex *ix = &IndexOf(doc);
  // Stretches are sorted by start, latest first, so each is applied before any stretch that
  // precedes it, and the units before it still match their nodes and offsets.
  std::sort(spans.begin(), spans.end(),
            [](const TextSpan &a, const TextSpan &b) { return a.start > b.start; });
  long limit = long(ix->units.size());
  for (const TextSpan &s : spans) {
    // Every stretch is checked before anything changes. Each must end at or before the start of
    // the stretch after it, and one place earlier when that stretch asks for a break. Worked: [2,
    // 5) and [5, 8) with a break before the second fail, because the break would land after unit
    // 4.
    if (s.start < 0 || s.end > limit || s.start > s.end ||
        (s.pageBreakBefore &&
         (s.start >= long(ix->units.size()) || ix->units[size_t(s.start)].kind == Unit::RowEnd)))
      return WordFailed(kErrBadRange, "区域超出文档");
    // A break before a stretch must not land in the one before it.
    limit = s.pageBreakBefore && s.start > 0 ? s.start - 1 : s.start;
  }
  // From the last stretch back, the positions before each stay as counted.
  bool stale = false;
  for (const TextSpan &s : spans) {
    if (s.text.find('\r') != std::string::npos) {
      // New paragraphs: the positions are counted again (those before stay).
      if (stale) Edited(doc);
      long start = s.start, end = s.end;
      if (WordStatus st = ReplaceText(doc, &start, &end, s.text); !st) return st;
      // The break goes in at s.start after the replacement, which puts it before the new text.
      if (s.pageBreakBefore)
        if (WordStatus st = InsertPageBreak(doc, s.start); !st) return st;
      ix = &IndexOf(doc);
      stale = false;
      continue;
    }
    long e = s.end;
    // Trailing cell and row ends are left out of the deletion, as in ReplaceText.
    while (e > s.start) {
      const Unit::Kind k = ix->units[size_t(e - 1)].kind;
      if (k != Unit::CellEnd && k != Unit::RowEnd) break;
      --e;
    }
    if (WordStatus st = DeleteAt(*ix, s.start, e); !st) {
      // Stretches applied earlier have already changed the XML and stay, so the index is still
      // dropped before the failure is returned.
      Edited(doc);
      return st;
    }
    // Text without "\r" goes in place without a recount; stale records that the index no longer
    // matches the XML from this stretch on.
    InsertPlainAt(*ix, s.start, ToU32(Storable(s.text)));
    if (s.pageBreakBefore) BreakAfterPrevious(*ix, s.start);
    stale = true;
  }
  if (stale) Edited(doc);
  return {};
}

void SplitParagraphBefore(Document &doc, long pos) { SplitParagraph(doc, pos); }

long LineStartOf(Document &doc, long pos) {
  // Called only so that lineStarts is filled. The result is the last line start at or before pos,
  // but never before the start of pos's paragraph. Cell paragraphs get no line starts from the
  // page model, so inside a table the result is the paragraph's start.
  PagesOf(doc);
  const StoryIndex &ix = IndexOf(doc);
  if (ix.units.empty()) return 0;
  pos = std::clamp(pos, 0L, long(ix.units.size()) - 1);
  long start = ix.paragraphs[size_t(ix.units[size_t(pos)].paragraph)].start;
  auto it = std::upper_bound(ix.lineStarts.begin(), ix.lineStarts.end(), pos);
  if (it != ix.lineStarts.begin()) start = std::max(start, *std::prev(it));
  return start;
}

namespace {}  // namespace

// Estimates the unit count for reserve: one per UTF-8 lead byte in each w:t and one per element.
// The tree is walked depth first without recursion, never descending into a w:t, and climbing
// through parents until a next sibling turns up.
size_t UnitsAtMost(pugi::xml_node body) {
  size_t n = 0;
  for (pugi::xml_node x = body.first_child(); x;) {
    if (Is(x, "w:t")) {
      for (const char *c = x.text().get(); *c; ++c)
        n += (static_cast<unsigned char>(*c) & 0xc0) != 0x80;
    } else if (x.type() == pugi::node_element) {
      ++n;
    }
    if (x.first_child() && !Is(x, "w:t")) {
      x = x.first_child();
      continue;
    }
    while (x && x != body && !x.next_sibling()) x = x.parent();
    if (!x || x == body) break;
    x = x.next_sibling();
  }
  return n;
}

namespace {

// Word holds a paragraph after a table that ends the body, where text typed
// or pasted at the end goes: a body whose file lacks it (as other writers
// leave it) is given an empty one. Nothing else changes, so that a document
// saved unchanged is still written as read.
void EndWithParagraph(pugi::xml_node body) {
  pugi::xml_node last;
  for (pugi::xml_node n : body.children())
    if (Is(n, "w:p") || Is(n, "w:tbl") || Is(n, "w:sdt")) last = n;
  // The empty paragraph goes directly after the table, ahead of any w:sectPr.
  if (last && Is(last, "w:tbl")) body.insert_child_after("w:p", last);
}

}  // namespace

const StoryIndex &IndexOf(Document &doc) {
  Document::Model &m = doc.model();
  // Built on first use after a reset and cached in the model. The body gets its trailing paragraph
  // before the walk, so the positions include it.
  if (!m.index) {
    m.index = std::make_shared<StoryIndex>();
    const pugi::xml_node body = m.xml.child("w:document").child("w:body");
    EndWithParagraph(body);
    m.index->units.reserve(UnitsAtMost(body));
    Builder(*m.index).Block(body, true);
  }
  return *m.index;
}

// Works in steps that each drop the index: delete the stretch, then for each piece of text between
// "\r" characters, insert it and split the paragraph after it. Worked: [4, 4) with "ab\rc" inserts
// "ab" at 4, splits before unit 6, and inserts "c" at 7; end becomes 8, spanning a, b, the new
// mark and c.
WordStatus ReplaceText(Document &doc, long *start, long *end, const std::string &text) {
  const long size = long(IndexOf(doc).units.size());
  if (*start < 0 || *end > size || *start > *end) return WordFailed(kErrBadRange, "区域超出文档");
  // A range ending with a cell's or row's end keeps that mark.
  long e = *end;
  while (e > *start) {
    const Unit::Kind k = IndexOf(doc).units[size_t(e - 1)].kind;
    if (k != Unit::CellEnd && k != Unit::RowEnd) break;
    --e;
  }
  if (WordStatus s = Delete(doc, *start, e); !s) return s;
  // Insertion goes before an existing unit, so the start must still name one after the deletion.
  if (*start >= long(IndexOf(doc).units.size())) return WordFailed(kErrBadRange, "区域超出文档");
  const std::u32string t = ToU32(Storable(text));
  long pos = *start;
  size_t from = 0;
  for (;;) {
    const size_t cr = t.find(U'\r', from);
    const std::u32string piece = t.substr(from, cr == std::u32string::npos ? cr : cr - from);
    InsertPlain(doc, pos, piece);
    pos += long(piece.size());
    if (cr == std::u32string::npos) break;
    // After the split, unit pos is the first paragraph's new mark, so the next piece starts at pos
    // + 1.
    SplitParagraph(doc, pos);
    pos += 1;
    from = cr + 1;
  }
  *end = pos;
  return {};
}

namespace {

// Twips (1/20 pt) throughout.
struct PageFrame {
  // The default text area is the fallback page size less FrameOf's fallback margins: 11906 - 1800
  // - 1800 = 8306 wide and 16838 - 1440 - 1440 = 13958 high.
  double width = 11906 - 3600, height = 16838 - 2880;
};

// Only the w:sectPr directly under the body is read, so every section shares one frame. Missing
// attributes take the defaults, and each side is floored at 200 twips.
PageFrame FrameOf(pugi::xml_node body) {
  PageFrame f;
  pugi::xml_node sect = body.child("w:sectPr");
  pugi::xml_node sz = sect.child("w:pgSz"), mar = sect.child("w:pgMar");
  const double w = sz.attribute("w:w").as_double(11906), h = sz.attribute("w:h").as_double(16838);
  f.width = w - mar.attribute("w:left").as_double(1800) - mar.attribute("w:right").as_double(1800);
  f.height = h - mar.attribute("w:top").as_double(1440) - mar.attribute("w:bottom").as_double(1440);
  if (f.width < 200) f.width = 200;
  if (f.height < 200) f.height = 200;
  return f;
}

// What the page model takes of a paragraph's look: font size, line spacing,
// space before and after, page break before. Each comes from the paragraph
// itself (its first run with a size, else its mark), else from its style and
// the styles that style is based on, else from the document's defaults.
struct Look {
  std::optional<double> halfPoints, line, before, after;
  std::string lineRule;
  std::optional<bool> breakBefore;

  // Only fields still unset are filled, so the first source to give a value wins; callers pass
  // their sources from the most specific down. The line value and its rule are taken together.
  void Take(pugi::xml_node ppr, pugi::xml_node rpr) {
    if (!halfPoints)
      if (pugi::xml_node sz = rpr.child("w:sz")) halfPoints = sz.attribute("w:val").as_double(21);
    if (pugi::xml_node sp = ppr.child("w:spacing")) {
      if (!line && sp.attribute("w:line")) {
        line = sp.attribute("w:line").as_double();
        lineRule = sp.attribute("w:lineRule").value();
      }
      if (!before && sp.attribute("w:before")) before = sp.attribute("w:before").as_double();
      if (!after && sp.attribute("w:after")) after = sp.attribute("w:after").as_double();
    }
    if (!breakBefore)
      if (pugi::xml_node b = ppr.child("w:pageBreakBefore")) {
        const std::string v = b.attribute("w:val").value();
        // The same reading of w:val as for cantSplit: no value counts as set.
        breakBefore = v != "0" && v != "false" && v != "off";
      }
  }
};

// The paragraph styles of a document by id, with its defaults.
struct StyleSheet {
  std::map<std::string, pugi::xml_node> styles;
  std::string defaultParagraph, defaultTable;
  pugi::xml_node defaultsP, defaultsR;

  explicit StyleSheet(Document &doc) {
    const pugi::xml_document *x = PartXml(doc, RelatedPart(doc, "/styles"));
    // With no styles part the sheet stays empty, and looks fall back to Metrics' defaults.
    if (!x) return;
    pugi::xml_node root = x->child("w:styles");
    defaultsP = root.child("w:docDefaults").child("w:pPrDefault").child("w:pPr");
    defaultsR = root.child("w:docDefaults").child("w:rPrDefault").child("w:rPr");
    for (pugi::xml_node st : root.children("w:style")) {
      const std::string id = st.attribute("w:styleId").value();
      // For a repeated id, the later style replaces the earlier one.
      styles[id] = st;
      if (st.attribute("w:default").as_bool()) {
        if (std::strcmp(st.attribute("w:type").value(), "paragraph") == 0) defaultParagraph = id;
        if (std::strcmp(st.attribute("w:type").value(), "table") == 0) defaultTable = id;
      }
    }
  }

  // The look of paragraph `p`; in a table, `table` (its w:tbl) adds its
  // style's paragraph properties, which take precedence over the default
  // paragraph style's (as a table style's spacing does over Normal's).
  Look Of(pugi::xml_node p, pugi::xml_node table = {}) const {
    Look look;
    pugi::xml_node ppr = p.child("w:pPr");
    // Only runs directly under the paragraph are searched; the first one with w:sz gives the size.
    for (pugi::xml_node r : p.children("w:r"))
      if (pugi::xml_node sz = r.child("w:rPr").child("w:sz")) {
        look.halfPoints = sz.attribute("w:val").as_double(21);
        break;
      }
    look.Take(ppr, ppr.child("w:rPr"));
    std::string id = ppr.child("w:pStyle").attribute("w:val").value();
    if (id.empty()) id = defaultParagraph;
    std::string tableStyle;
    if (table) {
      tableStyle = table.child("w:tblPr").child("w:tblStyle").attribute("w:val").value();
      if (tableStyle.empty()) tableStyle = defaultTable;
    }
    // With the default paragraph style, the table style is consulted before it. An explicit
    // paragraph style still comes before the table style.
    if (id == defaultParagraph) Chain(tableStyle, &look);
    Chain(id, &look);
    if (id != defaultParagraph) Chain(tableStyle, &look);
    // The document defaults come last, filling only what no style set.
    look.Take(defaultsP, defaultsR);
    return look;
  }

  void Chain(std::string id, Look *look) const {
    // Follows basedOn links up to 20 styles deep, which also ends a loop of styles based on each
    // other; an unknown id stops the walk.
    for (int depth = 0; !id.empty() && depth < 20; ++depth) {
      auto it = styles.find(id);
      if (it == styles.end()) break;
      look->Take(it->second.child("w:pPr"), it->second.child("w:rPr"));
      id = it->second.child("w:basedOn").attribute("w:val").value();
    }
  }
};

// Font size (twips) and line height of a paragraph: 1.3 times the size for
// single spacing, scaled by a multiple; an exact or least spacing as given.
std::pair<double, double> Metrics(const Look &look) {
  // A half-point is 10 twips, so an unset size of 21 half-points gives 210 twips and a single line
  // of 273.
  const double size = look.halfPoints.value_or(21) * 10;
  double line = size * 1.3;
  if (look.line) {
    if (look.lineRule == "exact")
      line = *look.line;
    else if (look.lineRule == "atLeast")
      line = std::max(line, *look.line);
    else if (*look.line > 0)
      line = line * *look.line / 240;
  }
  return {size, line};
}

// Every code point from 0x2E80 up counts as full width.
bool IsWide(char32_t c) { return c >= 0x2E80; }

// The lines a paragraph's units [start, end) take at `width`.
int LinesOf(const std::vector<Unit> &u, long start, long end, double size, double width) {
  int lines = 1;
  double x = 0;
  for (long i = start; i < end; ++i) {
    if (u[size_t(i)].kind != Unit::Char && u[size_t(i)].kind != Unit::Special) continue;
    const char32_t c = u[size_t(i)].ch;
    if (c == U'\v' || c == U'\f') {
      ++lines;
      x = 0;
      continue;
    }
    const double w = c == U'\t' ? size * 2 : IsWide(c) ? size : size / 2;
    if (x + w > width && x > 0) {
      ++lines;
      x = 0;
    }
    x += w;
  }
  return lines;
}

}  // namespace

const std::vector<int> &PagesOf(Document &doc) {
  StoryIndex &ix = const_cast<StoryIndex &>(IndexOf(doc));
  // A non-empty page list is the cache; an empty story returns the empty list, which PageOf reads
  // as page 1.
  if (!ix.pages.empty() || ix.units.empty()) return ix.pages;
  const auto &u = ix.units;
  // Every unit starts on page 1, so any unit the loop does not assign keeps that page.
  ix.pages.assign(u.size(), 1);
  ix.lineStarts.clear();
  const PageFrame frame = FrameOf(doc.model().xml.child("w:document").child("w:body"));
  const StyleSheet sheet(doc);
  int page = 1;
  double y = 0;
  const auto newPage = [&] {
    ++page;
    y = 0;
  };
  // Rows of top-level tables by the position of their first cell.
  std::map<long, std::pair<const TableSpan *, size_t>> rowAt;
  for (const TableSpan &t : ix.tables) {
    long start = t.start;
    for (size_t r = 0; r < t.rows.size(); ++r) {
      rowAt[start] = {&t, r};
      // A row runs from its first cell's start through its row-end mark, so the next row starts
      // one past the last cell's end, or one past the row start for a row without cells.
      start = t.rows[r].empty() ? start + 1 : t.rows[r].back().end + 1;
    }
  }
  size_t pi = 0;
  while (pi < ix.paragraphs.size()) {
    const ParagraphSpan &ps = ix.paragraphs[pi];
    auto row = rowAt.find(ps.start);
    // A paragraph that starts a top-level row lays out the whole row as one block, whose height is
    // that of its tallest cell.
    if (row != rowAt.end()) {
      const auto &cells = row->second.first->rows[row->second.second];
      const long rowEnd = cells.empty() ? ps.start + 1 : cells.back().end + 1;
      // Equal columns, less the cells' usual margins (108 twips a side).
      const double cellWidth =
          std::max(200.0, frame.width / double(std::max<size_t>(1, cells.size())) - 216);
      double height = 0;
      for (const CellSpan &c : cells) {
        double h = 0;
        // A cell's paragraphs are found by scanning from the row's first paragraph to the cell's
        // end. Paragraphs of earlier cells and the null-node entries for nested row ends are
        // skipped.
        for (size_t q = pi; q < ix.paragraphs.size() && ix.paragraphs[q].start < c.end; ++q) {
          const ParagraphSpan &cp = ix.paragraphs[q];
          if (cp.start < c.start || !cp.node) continue;
          const Look look = sheet.Of(cp.node, row->second.first->node);
          const auto [size, line] = Metrics(look);
          h += look.before.value_or(0) + look.after.value_or(0);
          h += line * LinesOf(u, cp.start, cp.end, size, cellWidth);
        }
        height = std::max(height, h);
      }
      // A row that would overflow moves whole to a new page unless it is first on its page, so a
      // row taller than a page still stays on one.
      if (y + height > frame.height && y > 0) newPage();
      for (long i = ps.start; i < rowEnd; ++i) ix.pages[size_t(i)] = page;
      y += height;
      while (pi < ix.paragraphs.size() && ix.paragraphs[pi].start < rowEnd) ++pi;
      continue;
    }
    if (!ps.node) {
      ix.pages[size_t(ps.start)] = page;
      ++pi;
      continue;
    }
    pugi::xml_node ppr = ps.node.child("w:pPr");
    const Look look = sheet.Of(ps.node);
    // A break before the paragraph applies only when something is already on the page.
    if (look.breakBefore.value_or(false) && y > 0) newPage();
    const auto [size, line] = Metrics(look);
    y += look.before.value_or(0);
    double x = 0;
    // The first line must fit, or the paragraph starts on a new page unless that page is still
    // empty.
    if (y + line > frame.height && y > 0) newPage();
    ix.lineStarts.push_back(ps.start);
    for (long i = ps.start; i < ps.end; ++i) {
      ix.pages[size_t(i)] = page;
      if (u[size_t(i)].kind != Unit::Char && u[size_t(i)].kind != Unit::Special) continue;
      const char32_t c = u[size_t(i)].ch;
      // An explicit page break turns the page and starts a line at the unit after it.
      if (c == U'\f') {
        newPage();
        x = 0;
        ix.lineStarts.push_back(i + 1);
        continue;
      }
      // \v is wider than the frame, so the character after it always wraps to a new line.
      const double w = c == U'\v'   ? frame.width + 1
                       : c == U'\t' ? size * 2
                       : IsWide(c)  ? size
                                    : size / 2;
      // A wrap adds a line's height and records the wrapped unit as a line start; the page turns
      // when another line would not fit.
      if (x + w > frame.width && x > 0) {
        y += line;
        x = 0;
        if (y + line > frame.height) newPage();
        ix.lineStarts.push_back(i);
      }
      x += w;
    }
    // The paragraph's last line and its space after are added here.
    y += line + look.after.value_or(0);
    // A section ending here starts the next on a new page unless continuous.
    if (pugi::xml_node sect = ppr.child("w:sectPr")) {
      const char *type = sect.child("w:type").attribute("w:val").value();
      // The mark that ends the section stays on the earlier page; only what follows moves.
      if (std::strcmp(type, "continuous") != 0) newPage();
    }
    ++pi;
  }
  return ix.pages;
}

}  // namespace varnoth::office::word
