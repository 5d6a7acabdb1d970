/*
 * Implements the automation-style objects over a document's in-memory XML. Range, Selection, Table
 * and Document read positions from the story index that IndexOf builds. Text changes go through
 * ReplaceText, ReplaceSpans, InsertPageBreak or the clipboard helpers, which rebuild or invalidate
 * that index. Range and Selection hold only a start and an end, clamped when set, so a stored pair
 * can outlast an edit made through another object. A Table holds a 0-based index and looks up its
 * XML node again on each call. Application owns the open documents and treats the last one in its
 * list as active after an open, add or close.
 */
#include "office/word_document.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "office/docx.h"
#include "office/word_index.h"
#include "office/word_paste.h"

namespace varnoth::office::word {

namespace fs = std::filesystem;

// ---- range -------------------------------------------------------------------------

std::string Range::Text() const {
  // A range tied to no document reads as empty text.
  if (!doc_) return {};
  const StoryIndex &ix = IndexOf(*doc_);
  std::string out;
  // The end is clamped to the unit count and the start to 0, so a range left behind by a later
  // edit still reads within the index; a start at or past the end gives empty text.
  const long end = std::min<long>(end_, long(ix.units.size()));
  for (long i = std::max<long>(0, start_); i < end; ++i) out += UnitText(ix.units[size_t(i)]);
  return out;
}

long Range::Information(int type) const {
  // Only type 3 is answered. The unit asked about is the last one inside the range, or the start
  // for an empty range: [10, 15) asks for the page of 14, and [10, 10) for the page of 10.
  if (!doc_ || type != 3) return 0;
  return doc_->PageOf(std::max(start_, end_ - 1));
}

long Range::MoveEnd(int unit, long count) {
  if (!doc_ || unit != kUnitCharacter) return 0;
  const long size = long(IndexOf(*doc_).units.size());
  // The new end stays between start_ and the unit count, so a negative count can shrink the range
  // to empty but never invert it. The signed distance actually moved is returned: with start 2,
  // end 5 and count -8 the target is 2 and the result is -3.
  const long target = std::clamp(end_ + count, start_, size);
  const long moved = target - end_;
  end_ = target;
  return moved;
}

WordStatus Range::SetText(const std::string &text) {
  if (!doc_) return WordFailed(kErrBadRange, "区域不属于任何文档");
  long start = start_, end = end_;
  // ReplaceText works on copies, and the range takes the new bounds only on success, so a failed
  // write leaves it as it was.
  WordStatus s = ReplaceText(*doc_, &start, &end, text);
  if (s) {
    start_ = start;
    end_ = end;
  }
  return s;
}

// ---- selection and find ----------------------------------------------------------------

void Selection::SetRange(long start, long end) {
  // The start is clamped into [0, size] and the end into [start, size], so an end given before the
  // start collapses the selection at the start.
  const long size = long(IndexOf(*doc_).units.size());
  start_ = std::clamp<long>(start, 0, size);
  end_ = std::clamp<long>(end, start_, size);
}

namespace {

// Only A to Z are folded; every other character must match exactly.
char32_t Fold(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }
bool AsciiWordChar(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
         c == U'_';
}

}  // namespace

bool Selection::FindExecute(const std::string &text, bool wholeWord) {
  const std::u32string what = ToU32(text);
  if (what.empty()) return false;
  const StoryIndex &ix = IndexOf(*doc_);
  const auto &u = ix.units;
  // A mark stands as "\r" in the text searched.
  const auto at = [&](size_t i) {
    return u[i].kind == Unit::Char || u[i].kind == Unit::Special ? u[i].ch : U'\r';
  };
  // Whole-word tests apply only when every character searched for is an ASCII word character, so a
  // search such as "a b", or one in CJK text, matches anywhere.
  const bool asciiWord = std::all_of(what.begin(), what.end(), AsciiWordChar);
  // Searching starts at the selection's end, so repeated calls step past the previous match. The
  // loop stops where fewer units remain than the search text holds.
  for (size_t start = size_t(end_); start + what.size() <= u.size(); ++start) {
    size_t k = 0;
    while (k < what.size() && Fold(at(start + k)) == Fold(what[k])) ++k;
    if (k < what.size()) continue;
    if (wholeWord && asciiWord) {
      // Neither neighbour of the match may be a word character: a search for "cat" skips "cats"
      // and "concat".
      if (start > 0 && AsciiWordChar(at(start - 1))) continue;
      if (start + k < u.size() && AsciiWordChar(at(start + k))) continue;
    }
    start_ = long(start);
    end_ = long(start + k);
    return true;
  }
  return false;
}

void Selection::WholeStory() { SetRange(0, long(IndexOf(*doc_).units.size())); }

void Selection::Copy() { CopyToClipboard(*doc_, start_, end_); }

// The selection collapses to the end that PasteClipboard reports, and only when the paste
// succeeds.
WordStatus Selection::Paste() {
  long start = start_, end = end_;
  WordStatus s = PasteClipboard(*doc_, &start, &end);
  if (s) start_ = end_ = end;
  return s;
}

WordStatus Selection::InsertBreak(int type) {
  if (type != kPageBreak) return WordFailed(kErrBadRange, "不支持的分隔符类型");
  long start = start_, end = end_;
  // A non-empty selection is first deleted by replacing it with empty text; start keeps the
  // position where the break goes.
  if (start < end)
    if (WordStatus s = ReplaceText(*doc_, &start, &end, ""); !s) return s;
  WordStatus s = InsertPageBreak(*doc_, start);
  // The break takes one position, so the insertion point lands at start + 1, just past it.
  if (s) start_ = end_ = start + 1;
  return s;
}

WordStatus Selection::SetText(const std::string &text) {
  long start = start_, end = end_;
  WordStatus s = ReplaceText(*doc_, &start, &end, text);
  if (s) {
    start_ = start;
    end_ = end;
  }
  return s;
}

long Selection::MoveDown(int unit, long count, int extend) {
  if (unit != kUnitParagraph || count < 1) return 0;
  const StoryIndex &ix = IndexOf(*doc_);
  if (ix.units.empty()) return 0;
  // The paragraph is found through the unit at the start, which is clamped to the last unit.
  int p = ix.units[size_t(std::min<long>(start_, long(ix.units.size()) - 1))].paragraph;
  long moved = 0;
  // Only paragraphs actually passed are counted, stopping at the last one. The list holds cell
  // paragraphs and the entries for row ends, so moving down inside a table steps through those as
  // well.
  while (moved < count && size_t(p + 1) < ix.paragraphs.size()) {
    ++p;
    ++moved;
  }
  // When no paragraph follows, the target is the story's last unit and 0 is returned.
  const long target = moved ? ix.paragraphs[size_t(p)].start : long(ix.units.size()) - 1;
  if (extend == kExtend)
    end_ = std::max(start_, target);
  else
    start_ = end_ = target;
  return moved;
}

long Selection::MoveLeft(int unit, long count, int extend) {
  if (unit != kUnitCharacter || count < 1) return 0;
  // Moving a non-empty selection first collapses it to its start, which uses up one unit of the
  // count: a count of 1 only collapses it and returns 1.
  if (extend != kExtend && start_ < end_) {
    end_ = start_;
    --count;
    if (count == 0) return 1;
  }
  // Extend moves the end and a plain move moves the start; the target never goes below 0.
  const long target = std::max(0L, (extend == kExtend ? end_ : start_) - count);
  const long moved = (extend == kExtend ? end_ : start_) - target;
  if (extend == kExtend)
    end_ = std::max(start_, target);
  else
    start_ = end_ = target;
  return moved;
}

long Selection::MoveRight(int unit, long count, int extend) {
  if (unit != kUnitCharacter || count < 1) return 0;
  const long size = long(IndexOf(*doc_).units.size());
  if (extend != kExtend && start_ < end_) {
    start_ = end_;
    --count;
    if (count == 0) return 1;
  }
  // Both modes step from end_, bounded by the unit count. A plain move brings the start along: [3,
  // 3) moved by 2 in a 4-unit story reaches 4 and returns 1.
  const long target = std::min(size, end_ + count);
  const long moved = target - end_;
  end_ = target;
  if (extend != kExtend) start_ = end_;
  return moved;
}

long Selection::HomeKey(int unit, int extend) {
  if (unit != kUnitLine) return 0;
  // Line starts come from the page model, so the result follows its estimated flow. In extend mode
  // only the start moves back and the end stays.
  const long home = LineStartOf(*doc_, start_);
  const long moved = start_ - home;
  start_ = home;
  if (extend != kExtend) end_ = home;
  return moved;
}

void Selection::SetAlignment(int alignment) {
  // The alignment travels as a single Edit whose text stretch [0, 0) is empty; ApplyEdits drops
  // that stretch, so only the paragraphs the selection touches change.
  Document::Edit e;
  e.alignment = alignment;
  e.alignStart = start_;
  e.alignEnd = end_;
  doc_->ApplyEdits({e});
}

// ---- table ---------------------------------------------------------------------------

int Table::RowCount() const {
  const StoryIndex &ix = IndexOf(*doc_);
  // An index beyond the current tables gives 0 instead of failing.
  return size_t(index_) < ix.tables.size() ? int(ix.tables[size_t(index_)].rows.size()) : 0;
}

int Table::ColumnCount() const {
  const StoryIndex &ix = IndexOf(*doc_);
  if (size_t(index_) >= ix.tables.size() || ix.tables[size_t(index_)].rows.empty()) return 0;
  // Rows can hold different numbers of cells, since continuations of vertical merges add none.
  return int(ix.tables[size_t(index_)].rows.front().size());
}

WordStatus Table::GetCell(int row, int column, Cell *cell) const {
  const StoryIndex &ix = IndexOf(*doc_);
  if (size_t(index_) >= ix.tables.size())
    return WordFailed(kErrNoMember, "集合所要求的成员不存在。");
  const auto &rows = ix.tables[size_t(index_)].rows;
  // Row and column count from 1, and the column is checked against that row's own cell count.
  if (row < 1 || size_t(row) > rows.size() || column < 1 ||
      size_t(column) > rows[size_t(row - 1)].size())
    return WordFailed(kErrNoMember, "集合所要求的成员不存在。");
  const CellSpan &c = rows[size_t(row - 1)][size_t(column - 1)];
  *cell = Cell(doc_, c.start, c.end);
  return {};
}

Range Table::GetRange() const {
  const StoryIndex &ix = IndexOf(*doc_);
  if (size_t(index_) >= ix.tables.size()) return {};
  return Range(doc_, ix.tables[size_t(index_)].start, ix.tables[size_t(index_)].end);
}

namespace {

pugi::xml_node TableNode(Document *doc, int index) {
  const StoryIndex &ix = IndexOf(*doc);
  // A null node comes back when the table is gone; pugixml then yields further null nodes and
  // empty values, so the callers' chains of child and attribute lookups stay valid.
  return size_t(index) < ix.tables.size() ? ix.tables[size_t(index)].node : pugi::xml_node();
}

// A change of table properties: the positions stay, the document changed.
void TableChanged(Document *doc) {
  doc->model().edited = true;
  doc->markChanged();
  // Only the page cache is dropped, so PagesOf lays the document out again while IndexOf keeps its
  // units.
  const_cast<StoryIndex &>(IndexOf(*doc)).pages.clear();
}

bool CantSplit(pugi::xml_node tr) {
  pugi::xml_node c = tr.child("w:trPr").child("w:cantSplit");
  if (!c) return false;
  const std::string v = c.attribute("w:val").value();
  // A w:cantSplit element with no w:val counts as set; a w:val of "0", "false" or "off" counts as
  // unset.
  return v != "0" && v != "false" && v != "off";
}

}  // namespace

bool Table::AllowAutoFit() const {
  pugi::xml_node layout = TableNode(doc_, index_).child("w:tblPr").child("w:tblLayout");
  // Any layout type other than "fixed", including no w:tblLayout at all, reads as autofit.
  return std::strcmp(layout.attribute("w:type").value(), "fixed") != 0;
}

void Table::SetAllowAutoFit(bool allow) {
  pugi::xml_node tbl = TableNode(doc_, index_);
  // Nothing is written when the table is gone or already has the wanted setting, so the document
  // is not marked changed.
  if (!tbl || AllowAutoFit() == allow) return;
  // PropertiesOf makes w:tblPr the table's first child when it is missing, and PropertyChild puts
  // w:tblLayout in its schema place.
  pugi::xml_node layout = PropertyChild(PropertiesOf(tbl, "w:tblPr"), "w:tblLayout", true);
  if (!layout.attribute("w:type")) layout.append_attribute("w:type");
  layout.attribute("w:type") = allow ? "autofit" : "fixed";
  TableChanged(doc_);
}

bool Table::AllowPageBreaks() const {
  // Page breaks count as allowed only when no row has cantSplit set.
  for (pugi::xml_node tr : TableNode(doc_, index_).children("w:tr"))
    if (CantSplit(tr)) return false;
  return true;
}

void Table::SetAllowPageBreaks(bool allow) {
  pugi::xml_node tbl = TableNode(doc_, index_);
  if (!tbl || AllowPageBreaks() == allow) return;
  for (pugi::xml_node tr : tbl.children("w:tr")) {
    if (allow) {
      // A row without w:trPr gives a null node here, and removing from a null node does nothing.
      tr.child("w:trPr").remove_child("w:cantSplit");
    } else if (!CantSplit(tr)) {
      pugi::xml_node trPr = PropertiesOf(tr, "w:trPr");
      // A cantSplit turned off by its value is dropped, so that the fresh one goes in at its
      // schema place: before the first listed sibling that follows it, or at the end.
      trPr.remove_child("w:cantSplit");
      pugi::xml_node before;
      for (const char *later : {"w:trHeight", "w:tblHeader", "w:tblCellSpacing", "w:jc", "w:hidden",
                                "w:ins", "w:del", "w:trPrChange"})
        if ((before = trPr.child(later))) break;
      before ? trPr.insert_child_before("w:cantSplit", before) : trPr.append_child("w:cantSplit");
    }
  }
  TableChanged(doc_);
}

// ---- document -------------------------------------------------------------------------

Document::Document() : model_(std::make_unique<Model>()) {}
Document::~Document() = default;
Document::Model &Document::model() { return *model_; }

// Only the file-name part of the full name is kept; an unnamed document gives an empty name.
std::string Document::Name() const { return fs::path(fullName_).filename().string(); }

Range Document::Content() { return Range(this, 0, long(IndexOf(*this).units.size())); }

Range Document::GetRange(long start, long end) {
  const long size = long(IndexOf(*this).units.size());
  // As with Selection::SetRange, the start is clamped first and the end is kept at or after it.
  start = std::clamp<long>(start, 0, size);
  return Range(this, start, std::clamp<long>(end, start, size));
}

long Document::ParagraphCount() { return long(IndexOf(*this).paragraphs.size()); }

// The count from 1 covers cell paragraphs and the entries for row ends too; the range includes the
// paragraph's mark.
WordStatus Document::GetParagraph(long index, Paragraph *p) {
  const StoryIndex &ix = IndexOf(*this);
  if (index < 1 || size_t(index) > ix.paragraphs.size())
    return WordFailed(kErrNoMember, "集合所要求的成员不存在。");
  const ParagraphSpan &s = ix.paragraphs[size_t(index - 1)];
  p->range = Range(this, s.start, s.end);
  return {};
}

int Document::PageOf(long position) {
  const std::vector<int> &pages = PagesOf(*this);
  if (pages.empty()) return 1;
  // Positions outside the story are clamped to its first or last unit. An empty story has no page
  // list and reads as page 1.
  return pages[size_t(std::clamp<long>(position, 0, long(pages.size()) - 1))];
}

int Document::TableCount() { return int(IndexOf(*this).tables.size()); }

WordStatus Document::GetTable(int index, Table *t) {
  if (index < 1 || index > TableCount())
    return WordFailed(kErrNoMember, "集合所要求的成员不存在。");
  *t = Table(this, index - 1);
  return {};
}

WordStatus Document::SetCellTexts(const std::vector<CellText> &cells) {
  std::vector<TextSpan> spans;
  WordStatus failed;
  // Every cell is resolved to its range against one index, and all are written at the end by
  // ReplaceSpans, so each position is counted before any text changes.
  for (const CellText &c : cells) {
    Table t;
    Cell cell;
    if (WordStatus s = GetTable(c.table, &t); !s) {
      // At the first missing table or cell the loop stops. The cells collected so far are still
      // written, and that failure is returned unless the write itself fails.
      failed = s;
      break;
    }
    if (WordStatus s = t.GetCell(c.row, c.column, &cell); !s) {
      failed = s;
      break;
    }
    const Range r = cell.GetRange();
    // A cell written twice keeps the last text.
    auto same = std::find_if(spans.begin(), spans.end(),
                             [&](const TextSpan &x) { return x.start == r.Start(); });
    if (same != spans.end())
      same->text = c.text;
    else
      spans.push_back({r.Start(), r.End(), c.text});
  }
  if (WordStatus s = ReplaceSpans(*this, std::move(spans)); !s) return s;
  return failed;
}

WordStatus Document::ApplyEdits(const std::vector<Edit> &edits) {
  // The alignments 0 to 3 map to the w:jc values; any other value, including the default -1, is
  // ignored.
  static const char *const kAlignments[] = {"left", "center", "right", "both"};
  // Alignment leaves the positions as they are: done first.
  for (const Edit &e : edits)
    if (e.alignment >= 0 && e.alignment <= 3)
      AlignParagraphs(*this, e.alignStart, e.alignEnd, kAlignments[e.alignment]);
  std::vector<TextSpan> spans;
  // Only edits that delete, insert or add a break become stretches; an edit that only aligns drops
  // out here.
  for (const Edit &e : edits)
    if (e.start < e.end || !e.text.empty() || e.pageBreakBefore)
      spans.push_back({e.start, e.end, e.text, e.pageBreakBefore});
  return ReplaceSpans(*this, std::move(spans));
}

WordStatus Document::Save() {
  // An unnamed document has to go through SaveAs first.
  if (fullName_.empty()) return WordFailed(kErrBadRange, "文档尚未命名");
  return SaveAs(fullName_);
}

WordStatus Document::SaveAs(const std::string &path) {
  WordStatus s = SaveDocx(*this, path);
  // The name and the saved state change only when the write succeeds.
  if (s) {
    fullName_ = path;
    changed_ = false;
  }
  return s;
}

// ---- application -----------------------------------------------------------------------

WordStatus Application::Open(const std::string &path, Document **doc) {
  // The file is checked before anything is created.
  if (WordStatus s = CheckDocumentFile(path); !s) return s;
  std::error_code ec;
  std::string ext = fs::path(path).extension().string();
  // The extension is compared without regard to case, so ".DOC" takes the conversion path as well.
  for (char &c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  auto d = std::make_unique<Document>();
  if (ext == ".doc") {
    // A .doc is converted inside a temporary directory named after the process id. The converter's
    // profile lives under dataDir_ when that is set, or else inside the temporary directory, which
    // is removed afterwards.
    const fs::path temp =
        fs::temp_directory_path(ec) / ("varnoth-doc-" + std::to_string(::getpid()));
    fs::create_directories(temp, ec);
    std::string converted;
    const std::string profile =
        (fs::path(dataDir_.empty() ? temp.string() : dataDir_) / "lo-profile").string();
    WordStatus s = ConvertDoc(fs::absolute(path, ec).string(), profile, temp.string(), &converted);
    if (s) s = LoadDocx(*d, converted);
    // The temporary directory is removed before a failure of either the conversion or the load is
    // returned; filesystem errors land in ec and throw nothing.
    fs::remove_all(temp, ec);
    if (!s) return s;
  } else if (WordStatus s = LoadDocx(*d, path); !s) {
    return s;
  }
  // The document keeps the path it was opened from, even a converted .doc, and starts out saved.
  d->setFullName(path);
  d->clearChanged();
  documents_.push_back(std::move(d));
  active_ = documents_.back().get();
  // The out parameter is optional; the new document becomes active either way.
  if (doc) *doc = active_;
  return {};
}

Document *Application::Add() {
  auto d = std::make_unique<Document>();
  InitNewDocument(*d);
  documents_.push_back(std::move(d));
  active_ = documents_.back().get();
  return active_;
}

WordStatus Application::Close(Document *doc) {
  auto it = std::find_if(documents_.begin(), documents_.end(),
                         [&](const auto &d) { return d.get() == doc; });
  if (it == documents_.end()) return WordFailed(kErrNoMember, "集合所要求的成员不存在。");
  documents_.erase(it);
  // After a close the last document in the list becomes active, whichever one was active before.
  active_ = documents_.empty() ? nullptr : documents_.back().get();
  return {};
}

void Application::Quit() {
  documents_.clear();
  active_ = nullptr;
}

Document *Application::Item(int index) const {
  // Counting starts at 1; any index outside the list gives nullptr.
  return index >= 1 && size_t(index) <= documents_.size() ? documents_[size_t(index - 1)].get()
                                                          : nullptr;
}

}  // namespace varnoth::office::word
