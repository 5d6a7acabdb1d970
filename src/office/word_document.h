#pragma once

// The word-processor layer: an interface shaped like the word processor's
// automation model (application, documents, paragraphs, ranges, tables,
// cells) over documents held in memory and stored as .docx files
// (office/docx.h); a .doc is read through LibreOffice's converter.
//
// Positions count characters as the word processor does: every character of
// text, and each paragraph mark, end-of-cell mark, end-of-row mark, tab or
// break, is one position. The text of a cell ends with "\r\a" (its end-of-cell
// mark), and so does an end-of-row mark. A horizontally merged cell counts
// once; the continuation of a vertically merged cell does not count. The
// paragraphs include those inside cells; the tables are the top-level ones.
//
// Failures: no operation throws. Each returns a WordStatus carrying the word
// processor's error number (53 file not found, 5174 cannot open the file,
// 5941 no such member of a collection, 4198 a paste the target document's
// package cannot take) and a message.

#include <memory>
#include <string>
#include <vector>

namespace varnoth::office::word {

constexpr int kErrFileNotFound = 53;
constexpr int kErrCannotOpen = 5174;
constexpr int kErrNoMember = 5941;
constexpr int kErrBadRange = 4608;        // a value outside what the operation takes
constexpr int kErrNothingToPaste = 4605;  // the command is not available (empty clipboard)
constexpr int kErrPasteRefused = 4198;    // the command failed (a part of the target unreadable)
constexpr int kUnitCharacter = 1;         // MoveEnd's unit
constexpr int kUnitParagraph = 4;
constexpr int kUnitLine = 5;
constexpr int kMove = 0;  // Extend: move (0) or extend (1) the selection
constexpr int kExtend = 1;
constexpr int kPageBreak = 7;           // InsertBreak's type
constexpr int kInfoPage = 3;            // Information's type: the page of the end
constexpr int kAlignParagraphLeft = 0;  // ParagraphFormat.Alignment
constexpr int kAlignParagraphCenter = 1;
constexpr int kAlignParagraphRight = 2;
constexpr int kAlignParagraphJustify = 3;

struct WordStatus {
  int number = 0;  // 0: ok
  std::string message;
  // For a document refused as damaged: what is wrong, naming the part (and
  // its line when known), as the message tells it after the document.
  std::string damage;
  bool ok() const { return number == 0; }
  explicit operator bool() const { return ok(); }
};

inline WordStatus WordFailed(int number, std::string message) {
  return WordStatus{number, std::move(message), {}};
}

class Document;

// A stretch of a document's main story, [Start, End).
class Range {
 public:
  Range() = default;
  Range(Document *doc, long start, long end) : doc_(doc), start_(start), end_(end) {}
  long Start() const { return start_; }
  long End() const { return end_; }
  // The text, with "\r" for paragraph marks and "\r\a" for cell and row ends.
  std::string Text() const;
  // Replaces the text of the range; "\r" in `text` starts a new paragraph.
  // The range then spans the new text.
  WordStatus SetText(const std::string &text);
  // Information(3) (the page of the end); other kinds give 0.
  long Information(int type) const;
  // Moves the end by `count` characters (unit 1); returns the count moved.
  long MoveEnd(int unit = kUnitCharacter, long count = 1);
  Document *document() const { return doc_; }

 private:
  Document *doc_ = nullptr;
  long start_ = 0, end_ = 0;
};

struct Paragraph {
  Range range;
};

class Cell {
 public:
  Cell() = default;
  Cell(Document *doc, long start, long end) : range_(doc, start, end) {}
  Range GetRange() const { return range_; }

 private:
  Range range_;
};

class Table {
 public:
  Table() = default;
  Table(Document *doc, int index) : doc_(doc), index_(index) {}
  int RowCount() const;
  int ColumnCount() const;  // the cells of the first row
  // Cell(row, column), counting from 1; 5941 for one the table lacks.
  WordStatus GetCell(int row, int column, Cell *cell) const;
  Range GetRange() const;
  // AllowAutoFit: the columns follow their text (true) or keep their widths
  // (false, a fixed layout).
  bool AllowAutoFit() const;
  void SetAllowAutoFit(bool allow);
  // AllowPageBreaks: the rows may break across pages (no row kept whole).
  bool AllowPageBreaks() const;
  void SetAllowPageBreaks(bool allow);

 private:
  Document *doc_ = nullptr;
  int index_ = 0;  // 0-based among the top-level tables
};

// The selection of a document with its Find: a search goes forward from the
// selection's end to the end of the story, without wrapping; case is ignored;
// whole word applies to words of ASCII letters and digits. A match becomes
// the selection.
class Selection {
 public:
  explicit Selection(Document *doc) : doc_(doc) {}
  long Start() const { return start_; }
  long End() const { return end_; }
  void SetRange(long start, long end);
  Range GetRange() const { return Range(doc_, start_, end_); }
  std::string Text() const { return GetRange().Text(); }
  // Find.Execute: true when found (the selection then spans the match).
  bool FindExecute(const std::string &text, bool wholeWord = false);

  // The whole story selected.
  void WholeStory();
  // Copy: the paragraphs and tables the selection touches, with the styles,
  // numbering and pictures they use, go to the layer's clipboard (shared by
  // every application of the program, as the desktop's is by every program;
  // the desktop's own clipboard is left alone).
  void Copy();
  // Paste: the clipboard's paragraphs and tables go in at the selection
  // (replacing it): the paragraph there is split, its first part continued
  // by the first paragraph pasted (whose properties it takes), its rest
  // following what is pasted. What they use comes along into
  // this document's package: styles (a clashing id with another definition
  // is renamed), numbering (new numbers), pictures and links (new
  // relationship ids, new part names where taken). The insertion point then
  // stands after what was pasted. 4605 when the clipboard is empty.
  WordStatus Paste();
  // InsertBreak(7): a page break replaces the selection; the insertion point
  // follows it.
  WordStatus InsertBreak(int type = kPageBreak);
  // Text written: replaces the selection, which then spans the new text.
  WordStatus SetText(const std::string &text);
  // Information(3): the page of the selection's end.
  long Information(int type) const { return GetRange().Information(type); }
  // Moves (kMove: the insertion point; kExtend: the end) by `count` units
  // and returns the units moved. MoveDown takes paragraphs (4): to the start
  // of the count-th paragraph after the one holding the selection's start
  // (from the last, to the end of the story); MoveLeft and MoveRight
  // characters (1): a selection moved left or right by one first collapses
  // to its start or end; HomeKey the line (5): to the start of the line
  // holding the selection's start (lines by the page model's flow).
  long MoveDown(int unit = kUnitParagraph, long count = 1, int extend = kMove);
  long MoveLeft(int unit = kUnitCharacter, long count = 1, int extend = kMove);
  long MoveRight(int unit = kUnitCharacter, long count = 1, int extend = kMove);
  long HomeKey(int unit = kUnitLine, int extend = kMove);
  // ParagraphFormat.Alignment of the paragraphs the selection touches.
  void SetAlignment(int alignment);

 private:
  Document *doc_;
  long start_ = 0, end_ = 0;
};

class Application;

class Document {
 public:
  struct Model;
  Document();
  ~Document();
  Document(const Document &) = delete;
  Document &operator=(const Document &) = delete;

  const std::string &FullName() const { return fullName_; }
  std::string Name() const;
  bool Saved() const { return !changed_; }

  Range Content();
  Range GetRange(long start, long end);
  long ParagraphCount();
  WordStatus GetParagraph(long index, Paragraph *p);  // from 1
  // The page a position falls on, as an estimate: 1, plus the explicit page
  // breaks, paragraphs with page-break-before and new-page sections before
  // it, plus the overflow of a line flow (page size and margins of the
  // document's section; CJK characters as wide as the font size, others
  // half; lines 1.3 times the font size or their exact spacing; table rows
  // kept whole). Range::Information(3) gives the page of a range's end.
  int PageOf(long position);
  int TableCount();
  WordStatus GetTable(int index, Table *t);  // from 1

  // Many cells written at once, with one count of positions for all (an
  // index of hundreds of cells): each cell's text replaced as by its range's
  // Text. Stops at the first cell the document lacks (5941); the cells
  // listed before it are written.
  struct CellText {
    int table = 0, row = 0, column = 0;  // from 1
    std::string text;
  };
  WordStatus SetCellTexts(const std::vector<CellText> &cells);

  // Many edits at places apart (the blocks of a long book), with one count
  // of positions for all, every position as before any of them: the
  // paragraphs [alignStart, alignEnd) touches are aligned (alignment >= 0),
  // [start, end) is replaced by `text` as by a range's Text, and a page break
  // put before it when asked. 4608 when stretches overlap.
  struct Edit {
    long start = 0, end = 0;
    std::string text;
    bool pageBreakBefore = false;
    int alignment = -1;
    long alignStart = 0, alignEnd = 0;
  };
  WordStatus ApplyEdits(const std::vector<Edit> &edits);

  Selection &GetSelection() { return selection_; }

  WordStatus Save();
  WordStatus SaveAs(const std::string &path);

  // For the layer's own use.
  Model &model();
  void markChanged() { changed_ = true; }
  void setFullName(std::string name) { fullName_ = std::move(name); }
  void clearChanged() { changed_ = false; }

 private:
  std::unique_ptr<Model> model_;
  Selection selection_{this};
  std::string fullName_;
  bool changed_ = false;
};

class Application {
 public:
  // Opens a .docx, or a .doc through LibreOffice. `dataDir` holds
  // LibreOffice's own profile.
  WordStatus Open(const std::string &path, Document **doc);
  Document *Add();  // a new empty document
  WordStatus Close(Document *doc);
  void Quit();
  int Count() const { return int(documents_.size()); }
  Document *Item(int index) const;  // from 1
  Document *ActiveDocument() const { return active_; }
  void setDataDir(std::string dir) { dataDir_ = std::move(dir); }

 private:
  std::vector<std::unique_ptr<Document>> documents_;
  Document *active_ = nullptr;
  std::string dataDir_;
};

}  // namespace varnoth::office::word
