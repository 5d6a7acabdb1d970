#include "office/word_document.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "office/docx.h"
#include "office/word_index.h"

namespace varnoth::office::word {

namespace fs = std::filesystem;

// ---- range -------------------------------------------------------------------------

std::string Range::Text() const {
  if (!doc_) return {};
  const StoryIndex &ix = IndexOf(*doc_);
  std::string out;
  const long end = std::min<long>(end_, long(ix.units.size()));
  for (long i = std::max<long>(0, start_); i < end; ++i) out += UnitText(ix.units[size_t(i)]);
  return out;
}

long Range::Information(int type) const {
  if (!doc_ || type != 3) return 0;
  return doc_->PageOf(std::max(start_, end_ - 1));
}

long Range::MoveEnd(int unit, long count) {
  if (!doc_ || unit != kUnitCharacter) return 0;
  const long size = long(IndexOf(*doc_).units.size());
  const long target = std::clamp(end_ + count, start_, size);
  const long moved = target - end_;
  end_ = target;
  return moved;
}

WordStatus Range::SetText(const std::string &text) {
  if (!doc_) return WordFailed(kErrBadRange, "区域不属于任何文档");
  long start = start_, end = end_;
  WordStatus s = ReplaceText(*doc_, &start, &end, text);
  if (s) {
    start_ = start;
    end_ = end;
  }
  return s;
}

// ---- selection and find ----------------------------------------------------------------

void Selection::SetRange(long start, long end) {
  const long size = long(IndexOf(*doc_).units.size());
  start_ = std::clamp<long>(start, 0, size);
  end_ = std::clamp<long>(end, start_, size);
}

namespace {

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
  const bool asciiWord = std::all_of(what.begin(), what.end(), AsciiWordChar);
  for (size_t start = size_t(end_); start + what.size() <= u.size(); ++start) {
    size_t k = 0;
    while (k < what.size() && Fold(at(start + k)) == Fold(what[k])) ++k;
    if (k < what.size()) continue;
    if (wholeWord && asciiWord) {
      if (start > 0 && AsciiWordChar(at(start - 1))) continue;
      if (start + k < u.size() && AsciiWordChar(at(start + k))) continue;
    }
    start_ = long(start);
    end_ = long(start + k);
    return true;
  }
  return false;
}

// ---- table ---------------------------------------------------------------------------

int Table::RowCount() const {
  const StoryIndex &ix = IndexOf(*doc_);
  return size_t(index_) < ix.tables.size() ? int(ix.tables[size_t(index_)].rows.size()) : 0;
}

int Table::ColumnCount() const {
  const StoryIndex &ix = IndexOf(*doc_);
  if (size_t(index_) >= ix.tables.size() || ix.tables[size_t(index_)].rows.empty()) return 0;
  return int(ix.tables[size_t(index_)].rows.front().size());
}

WordStatus Table::GetCell(int row, int column, Cell *cell) const {
  const StoryIndex &ix = IndexOf(*doc_);
  if (size_t(index_) >= ix.tables.size())
    return WordFailed(kErrNoMember, "集合所要求的成员不存在。");
  const auto &rows = ix.tables[size_t(index_)].rows;
  if (row < 1 || size_t(row) > rows.size() || column < 1 ||
      size_t(column) > rows[size_t(row - 1)].size())
    return WordFailed(kErrNoMember, "集合所要求的成员不存在。");
  const CellSpan &c = rows[size_t(row - 1)][size_t(column - 1)];
  *cell = Cell(doc_, c.start, c.end, row, column);
  return {};
}

Range Table::GetRange() const {
  const StoryIndex &ix = IndexOf(*doc_);
  if (size_t(index_) >= ix.tables.size()) return {};
  return Range(doc_, ix.tables[size_t(index_)].start, ix.tables[size_t(index_)].end);
}

// ---- document -------------------------------------------------------------------------

Document::Document() : model_(std::make_unique<Model>()) {}
Document::~Document() = default;
Document::Model &Document::model() { return *model_; }

std::string Document::Name() const { return fs::path(fullName_).filename().string(); }

Range Document::Content() { return Range(this, 0, long(IndexOf(*this).units.size())); }

Range Document::GetRange(long start, long end) {
  const long size = long(IndexOf(*this).units.size());
  start = std::clamp<long>(start, 0, size);
  return Range(this, start, std::clamp<long>(end, start, size));
}

long Document::ParagraphCount() { return long(IndexOf(*this).paragraphs.size()); }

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
  return pages[size_t(std::clamp<long>(position, 0, long(pages.size()) - 1))];
}

int Document::TableCount() { return int(IndexOf(*this).tables.size()); }

WordStatus Document::GetTable(int index, Table *t) {
  if (index < 1 || index > TableCount())
    return WordFailed(kErrNoMember, "集合所要求的成员不存在。");
  *t = Table(this, index - 1);
  return {};
}

WordStatus Document::Save() {
  if (fullName_.empty()) return WordFailed(kErrBadRange, "文档尚未命名");
  return SaveAs(fullName_);
}

WordStatus Document::SaveAs(const std::string &path) {
  WordStatus s = SaveDocx(*this, path);
  if (s) {
    fullName_ = path;
    changed_ = false;
  }
  return s;
}

// ---- application -----------------------------------------------------------------------

WordStatus Application::Open(const std::string &path, Document **doc) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return WordFailed(kErrFileNotFound, "文件未找到");
  std::string ext = fs::path(path).extension().string();
  for (char &c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  auto d = std::make_unique<Document>();
  if (ext == ".doc") {
    const fs::path temp =
        fs::temp_directory_path(ec) / ("varnoth-doc-" + std::to_string(::getpid()));
    fs::create_directories(temp, ec);
    std::string converted;
    const std::string profile =
        (fs::path(dataDir_.empty() ? temp.string() : dataDir_) / "lo-profile").string();
    WordStatus s = ConvertDoc(fs::absolute(path, ec).string(), profile, temp.string(), &converted);
    if (s) s = LoadDocx(*d, converted, true);
    fs::remove_all(temp, ec);
    if (!s) return s;
  } else if (WordStatus s = LoadDocx(*d, path); !s) {
    return s;
  }
  d->setFullName(path);
  d->clearChanged();
  documents_.push_back(std::move(d));
  active_ = documents_.back().get();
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
  active_ = documents_.empty() ? nullptr : documents_.back().get();
  return {};
}

void Application::Quit() {
  documents_.clear();
  active_ = nullptr;
}

Document *Application::Item(int index) const {
  return index >= 1 && size_t(index) <= documents_.size() ? documents_[size_t(index - 1)].get()
                                                          : nullptr;
}

}  // namespace varnoth::office::word
