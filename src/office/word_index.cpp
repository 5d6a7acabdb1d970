#include "office/word_index.h"

#include <cstring>
#include <map>

#include "office/docx.h"

namespace varnoth::office::word {

std::u32string ToU32(const std::string &s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + size_t(n) > s.size()) n = 1;
    char32_t cp = n == 1 ? c : n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
    for (int k = 1; k < n; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3f);
    out += cp;
    i += size_t(n);
  }
  return out;
}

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

class Builder {
 public:
  explicit Builder(StoryIndex &ix) : ix_(ix) {}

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
        Paragraph(n, n == last ? Unit::CellEnd : Unit::ParaMark);
      } else if (Is(n, "w:tbl")) {
        TableOf(n, false);
      }
    }
  }

 private:
  void Add(Unit u) {
    u.paragraph = int(ix_.paragraphs.size());
    ix_.units.push_back(u);
  }

  void Inline(pugi::xml_node parent) {
    for (pugi::xml_node n : parent.children()) {
      if (Is(n, "w:r")) {
        for (pugi::xml_node c : n.children()) {
          if (Is(c, "w:t")) {
            const std::u32string t = ToU32(c.text().get());
            for (size_t i = 0; i < t.size(); ++i) Add({Unit::Char, t[i], c, i});
          } else if (Is(c, "w:tab")) {
            Add({Unit::Special, U'\t', c, 0});
          } else if (Is(c, "w:br") || Is(c, "w:cr")) {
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
    const long start = long(ix_.units.size());
    Inline(p);
    Add({mark, U'\r', p, 0});
    ix_.paragraphs.push_back({start, long(ix_.units.size()), p});
  }

  void TableOf(pugi::xml_node tbl, bool topLevel) {
    TableSpan span;
    span.start = long(ix_.units.size());
    for (pugi::xml_node tr : tbl.children("w:tr")) {
      std::vector<CellSpan> row;
      for (pugi::xml_node tc : tr.children("w:tc")) {
        pugi::xml_node vm = tc.child("w:tcPr").child("w:vMerge");
        if (vm && std::strcmp(vm.attribute("w:val").value(), "restart") != 0) continue;
        CellSpan c;
        c.start = long(ix_.units.size());
        CellBlocks(tc);
        c.end = long(ix_.units.size());
        row.push_back(c);
      }
      const long start = long(ix_.units.size());
      Add({Unit::RowEnd, U'\r', tr, 0});
      ix_.paragraphs.push_back({start, long(ix_.units.size()), pugi::xml_node()});
      span.rows.push_back(std::move(row));
    }
    span.end = long(ix_.units.size());
    if (topLevel) ix_.tables.push_back(std::move(span));
  }

  StoryIndex &ix_;
};

void Edited(Document &doc) {
  doc.model().index.reset();
  doc.model().edited = true;
  doc.markChanged();
}

pugi::xml_node NewText(pugi::xml_node t) {
  t.append_attribute("xml:space") = "preserve";
  return t;
}

// Inserts `text` (no "\r") before unit `pos`.
void InsertPlain(Document &doc, long pos, const std::u32string &text) {
  if (text.empty()) return;
  const StoryIndex &ix = IndexOf(doc);
  const Unit &u = ix.units[size_t(pos)];
  const std::string utf8 = ToUtf8(text);
  if (u.kind == Unit::Char) {
    std::u32string t = ToU32(u.node.text().get());
    t.insert(u.offset, text);
    u.node.text().set(ToUtf8(t).c_str());
  } else if (pos > 0 && ix.units[size_t(pos - 1)].kind == Unit::Char &&
             ix.units[size_t(pos - 1)].paragraph == u.paragraph) {
    const Unit &prev = ix.units[size_t(pos - 1)];
    std::u32string t = ToU32(prev.node.text().get());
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
  const StoryIndex &ix = IndexOf(doc);
  const Unit &u = ix.units[size_t(pos)];
  pugi::xml_node p = ix.paragraphs[size_t(u.paragraph)].node;
  pugi::xml_node np = p.parent().insert_child_after("w:p", p);
  if (pugi::xml_node ppr = p.child("w:pPr")) np.append_copy(ppr);
  pugi::xml_node first;  // the first top-level child that moves
  if (u.kind == Unit::Char || u.kind == Unit::Special) {
    pugi::xml_node r = u.node.parent();
    pugi::xml_node r2 = r.parent().insert_copy_after(r, r);
    // r keeps what comes before the unit, r2 the unit and what follows.
    auto childAt = [](pugi::xml_node run, pugi::xml_node like, pugi::xml_node orig) {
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
      u.node.text().set(ToUtf8(t.substr(0, u.offset)).c_str());
      n2.text().set(ToUtf8(t.substr(u.offset)).c_str());
      for (pugi::xml_node c = u.node.next_sibling(); c;) {
        pugi::xml_node next = c.next_sibling();
        r.remove_child(c);
        c = next;
      }
    } else {
      for (pugi::xml_node c = u.node; c;) {
        pugi::xml_node next = c.next_sibling();
        r.remove_child(c);
        c = next;
      }
    }
    for (pugi::xml_node c = r2.first_child(); c && c != n2;) {
      pugi::xml_node next = c.next_sibling();
      if (!Is(c, "w:rPr")) r2.remove_child(c);
      c = next;
    }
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
WordStatus Delete(Document &doc, long start, long end) {
  const StoryIndex &ix = IndexOf(doc);
  for (long i = start; i < end; ++i) {
    const Unit::Kind k = ix.units[size_t(i)].kind;
    if (k == Unit::CellEnd || k == Unit::RowEnd)
      return WordFailed(kErrBadRange, "不能删除单元格或行的结束标记");
  }
  std::vector<pugi::xml_node> joined;  // paragraphs whose mark goes, last first
  for (long i = end - 1; i >= start; --i) {
    const Unit &u = ix.units[size_t(i)];
    if (u.kind == Unit::Char) {
      std::u32string t = ToU32(u.node.text().get());
      t.erase(u.offset, 1);
      u.node.text().set(ToUtf8(t).c_str());
    } else if (u.kind == Unit::Special) {
      u.node.parent().remove_child(u.node);
    } else {
      joined.push_back(u.node);
    }
  }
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
  if (start < end) Edited(doc);
  return {};
}

}  // namespace

const StoryIndex &IndexOf(Document &doc) {
  Document::Model &m = doc.model();
  if (!m.index) {
    m.index = std::make_shared<StoryIndex>();
    Builder(*m.index).Block(m.xml.child("w:document").child("w:body"), true);
  }
  return *m.index;
}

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
  if (*start >= long(IndexOf(doc).units.size())) return WordFailed(kErrBadRange, "区域超出文档");
  const std::u32string t = ToU32(text);
  long pos = *start;
  size_t from = 0;
  for (;;) {
    const size_t cr = t.find(U'\r', from);
    const std::u32string piece = t.substr(from, cr == std::u32string::npos ? cr : cr - from);
    InsertPlain(doc, pos, piece);
    pos += long(piece.size());
    if (cr == std::u32string::npos) break;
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
  double width = 11906 - 3600, height = 16838 - 2880;
};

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

// Font size (twips) and line height of a paragraph.
std::pair<double, double> Metrics(pugi::xml_node p) {
  double halfPoints = 21;  // 五号
  if (pugi::xml_node sz = p.child("w:pPr").child("w:rPr").child("w:sz"))
    halfPoints = sz.attribute("w:val").as_double(21);
  for (pugi::xml_node r : p.children("w:r"))
    if (pugi::xml_node sz = r.child("w:rPr").child("w:sz")) {
      halfPoints = sz.attribute("w:val").as_double(21);
      break;
    }
  const double size = halfPoints * 10;
  pugi::xml_node sp = p.child("w:pPr").child("w:spacing");
  double line = size * 1.3;
  if (sp && std::strcmp(sp.attribute("w:lineRule").value(), "exact") == 0)
    line = sp.attribute("w:line").as_double(line);
  return {size, line};
}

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
  if (!ix.pages.empty() || ix.units.empty()) return ix.pages;
  const auto &u = ix.units;
  ix.pages.assign(u.size(), 1);
  const PageFrame frame = FrameOf(doc.model().xml.child("w:document").child("w:body"));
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
      start = t.rows[r].empty() ? start + 1 : t.rows[r].back().end + 1;
    }
  }
  size_t pi = 0;
  while (pi < ix.paragraphs.size()) {
    const ParagraphSpan &ps = ix.paragraphs[pi];
    auto row = rowAt.find(ps.start);
    if (row != rowAt.end()) {
      const auto &cells = row->second.first->rows[row->second.second];
      const long rowEnd = cells.empty() ? ps.start + 1 : cells.back().end + 1;
      const double cellWidth = frame.width / double(std::max<size_t>(1, cells.size()));
      double height = 0;
      for (const CellSpan &c : cells) {
        double h = 0;
        for (size_t q = pi; q < ix.paragraphs.size() && ix.paragraphs[q].start < c.end; ++q) {
          const ParagraphSpan &cp = ix.paragraphs[q];
          if (cp.start < c.start || !cp.node) continue;
          const auto [size, line] = Metrics(cp.node);
          h += line * LinesOf(u, cp.start, cp.end, size, cellWidth);
        }
        height = std::max(height, h);
      }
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
    if (ppr.child("w:pageBreakBefore") &&
        std::strcmp(ppr.child("w:pageBreakBefore").attribute("w:val").value(), "0") != 0 &&
        std::strcmp(ppr.child("w:pageBreakBefore").attribute("w:val").value(), "false") != 0 &&
        y > 0)
      newPage();
    const auto [size, line] = Metrics(ps.node);
    double x = 0;
    if (y + line > frame.height && y > 0) newPage();
    for (long i = ps.start; i < ps.end; ++i) {
      ix.pages[size_t(i)] = page;
      if (u[size_t(i)].kind != Unit::Char && u[size_t(i)].kind != Unit::Special) continue;
      const char32_t c = u[size_t(i)].ch;
      if (c == U'\f') {
        newPage();
        x = 0;
        continue;
      }
      const double w = c == U'\v'   ? frame.width + 1
                       : c == U'\t' ? size * 2
                       : IsWide(c)  ? size
                                    : size / 2;
      if (x + w > frame.width && x > 0) {
        y += line;
        x = 0;
        if (y + line > frame.height) newPage();
      }
      x += w;
    }
    y += line;
    // A section ending here starts the next on a new page unless continuous.
    if (pugi::xml_node sect = ppr.child("w:sectPr")) {
      const char *type = sect.child("w:type").attribute("w:val").value();
      if (std::strcmp(type, "continuous") != 0) newPage();
    }
    ++pi;
  }
  return ix.pages;
}

}  // namespace varnoth::office::word
