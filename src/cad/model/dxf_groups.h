#pragma once

// How DXF text splits into lines and group codes, for every reader of DXF
// files in the program: the drawing reader, and the tools that read a file's
// groups as text and copy it back with some values changed. So they take and
// refuse the same files, with the same words.
//
// A line runs up to the next LF; every CR right before the LF belongs to the
// line end, so a CR anywhere else (a lone CR, one inside a value) is part of
// the line. A file may start with the UTF-8 mark, which is no part of its
// first line. A group is a code line (a whole number from -5 to 1071, with
// blanks and tabs around it) and the line after it, its value; a blank last
// line ends the groups.

#include <array>
#include <charconv>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/model/drawing.h"
#include "cad/model/dxf_codec.h"
#include "cad/model/dxf_reader.h"

namespace varnoth::cad {

// (The refusals of a damaged file, damagedDxf and notAGroupCode, are the
// drawing reader's, cad/model/dxf_reader.h.)
// What a code on the last line lacks.
std::string missingGroupValue(int code);
// Binary DXF, DWG and other binary files are refused before any line is
// read; `head` is the start of the file (its first 64 KiB tell).
void refuseOtherDxfFormats(std::string_view head, const std::string &name);
inline constexpr std::size_t kDxfHeadBytes = std::size_t{1} << 16;

// Where the text of a file starts: after the UTF-8 mark, if it has one.
inline std::size_t dxfTextStart(std::string_view bytes) {
  return bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
}

// The line of `data` at `pos`, without its end; `pos` goes past the end.
// `crs` is the number of CRs the end holds and `lf` whether it has an LF
// (only a last line lacks one).
inline std::string_view takeDxfLine(std::string_view data, std::size_t &pos, std::size_t &crs,
                                    bool &lf) {
  const std::size_t eol = data.find('\n', pos);
  std::string_view l;
  lf = eol != std::string_view::npos;
  if (!lf) {
    l = data.substr(pos);
    pos = data.size();
  } else {
    l = data.substr(pos, eol - pos);
    pos = eol + 1;
  }
  crs = 0;
  while (!l.empty() && l.back() == '\r') l.remove_suffix(1), ++crs;
  return l;
}

// The group code a code line holds; [b, e) is the line without the blanks
// and tabs around it. False when the line holds no group code.
inline bool parseDxfGroupCode(std::string_view c, int &code, std::size_t &b, std::size_t &e) {
  b = 0, e = c.size();
  while (b < e && (c[b] == ' ' || c[b] == '\t')) ++b;
  while (e > b && (c[e - 1] == ' ' || c[e - 1] == '\t')) --e;
  // Nearly every code is a few digits, read at once.
  if (b != e && e - b <= 4) {
    int v = 0;
    std::size_t i = b;
    for (; i < e && c[i] >= '0' && c[i] <= '9'; ++i) v = v * 10 + (c[i] - '0');
    if (i == e) {
      code = v;
      return v <= 1071;
    }
  }
  const auto r = std::from_chars(c.data() + b, c.data() + e, code);
  return b != e && r.ec == std::errc() && r.ptr == c.data() + e && code >= -5 && code <= 1071;
}

// Reads the code line of the next group from `in`, which gives line() (the
// next line without its end), atEnd() (no byte left), lineNumber() (the
// line read last, from 1) and codec() (how the file's names are read). False at the end of the
// groups: no byte left, or a blank last line. A line that is no group code, or a code on the last
// line, is refused as damage of the file `name`. `c` is the code line and
// [b, e) its code.
template <class Lines>
bool readDxfCodeLine(Lines &in, const std::string &name, int &code, std::string_view &c,
                     std::size_t &b, std::size_t &e) {
  if (in.atEnd()) return false;
  c = in.line();
  if (!parseDxfGroupCode(c, code, b, e)) {
    if (b == e && in.atEnd()) return false;  // a blank last line
    throw damagedDxf(name, in.lineNumber(), notAGroupCode(c, in.codec()));
  }
  if (in.atEnd()) throw damagedDxf(name, in.lineNumber(), missingGroupValue(code));
  return true;
}

[[noreturn]] void refuseDxfNumber(int code, std::string_view value, const std::string &name,
                                  long line, bool range, const DxfTextCodec *codec);
bool finiteDxfNumber(std::string_view v);

// The characters a number's value may hold.
inline constexpr std::array<bool, 256> kDxfNumberChars = [] {
  std::array<bool, 256> chars{};
  for (const char c : std::string_view("0123456789.-+eE"))
    chars[static_cast<unsigned char>(c)] = true;
  return chars;
}();

// Numbers must be numbers: a value that is no number (or beyond the range of
// one) under a code that holds a number is refused as damage of the file
// `name` on line `line`, quoted as the file's names are read (`codec`).
inline void checkDxfNumber(int c, std::string_view value, const std::string &name, long line,
                           const DxfTextCodec *codec = nullptr) {
  if (!numberCode(c)) return;
  const std::string_view v = numberText(value);
  // One pass: every character one of a number's, and whether one is the
  // mark of an exponent.
  bool ok = !v.empty(), exponent = false;
  for (const char ch : v) {
    const auto u = static_cast<unsigned char>(ch);
    ok &= kDxfNumberChars[u];
    exponent |= (u | 0x20) == 'e';
  }
  if (!ok) refuseDxfNumber(c, value, name, line, false, codec);
  // Only an exponent or a very long run of digits can go beyond the range
  // of a number ("1e999"); such a value is read to see.
  if (v.size() > 300 || exponent) {
    if (!finiteDxfNumber(v)) refuseDxfNumber(c, value, name, line, true, codec);
  }
}

// The code page and the text encoding a file's values are read in: its
// $DWGCODEPAGE (ANSI_936 when it has none) and, from its $ACADVER, whether
// it holds UTF-8 (R2007 on), as the first kDxfStyleBytes of the file give
// them.
struct DxfTextStyle {
  std::string codePage;
  bool utf8 = false;
};
inline constexpr std::size_t kDxfStyleBytes = std::size_t{1} << 20;
DxfTextStyle dxfTextStyle(std::string_view head);

// The frame of sections, tables and blocks a file's groups must stand in:
// given the groups one by one, it refuses what does not stand in it (a
// section without ENDSEC, a table without ENDTAB or name, a block without
// ENDBLK, a group other than SECTION or EOF between sections, a section met
// twice, …), and tells which section the groups are in. The drawing reader
// and the tools that read a file's groups as text both give it every
// group, so that they take and refuse the same files with the same words.
//
// The words of the frame (SECTION, ENDSEC, the names of sections, tables
// and blocks) are taken as the file's names are, decoded with `codec`
// (escapes such as "\U+0053" too), and a refusal quotes them so.
class DxfFraming {
 public:
  DxfFraming(const std::string &name, const DxfTextCodec &codec) : name_(name), codec_(codec) {}
  // Whether the frame looks at the value of a group with this code; any
  // other group's value may be given empty.
  static bool looksAt(int code) { return code == 0 || code == 2; }
  // The next group: its code on line `line` - 1, its value as it stands in
  // the file on `line`. True at the EOF record that ends the file.
  bool note(int code, std::string_view value, long line) {
    // Within a section's records only the 0 groups and the name of a table
    // or block matter: the others are let by at once.
    if (at_ == At::kRecords && code != 0 && (code != 2 || part_ != Part::kHead || ownerNamed_))
      return false;
    return noteFrame(code, value, line);
  }
  // The groups ran out, after line `line`.
  [[noreturn]] void ended(long line) const;
  // Whether the groups are in a named section, and its name (which may be
  // empty).
  bool inSection() const { return at_ != At::kBetween && at_ != At::kUnnamed && at_ != At::kEof; }
  std::string_view section() const { return inSection() ? section_ : std::string_view(); }
  // The word of the 0 group given last, decoded (valid until the next group).
  std::string_view word() const { return word_; }

 private:
  bool noteFrame(int code, std::string_view value, long line);
  [[noreturn]] void fail(const std::string &what, long line) const;
  std::string_view decoded(std::string_view value);
  void recordStart(long line);
  enum class At { kBetween, kUnnamed, kHeader, kRaw, kFirst, kRecords, kEof } at_ = At::kBetween;
  // In TABLES: the next table, a table's head, its entries, its ENDTAB; in
  // BLOCKS: the next block, one's BLOCK record, its entities, its ENDBLK.
  enum class Part { kNext, kHead, kBody, kEnd } part_ = Part::kNext;
  const std::string &name_;
  const DxfTextCodec &codec_;
  std::string scratch_;    // a decoded value
  std::string_view word_;  // the 0 group's word
  std::string section_;
  std::vector<std::string> sections_;  // the sections met
  long sectionLine_ = 0;
  std::string owner_;  // the table's or block's name, from its head's first 2 group
  bool ownerNamed_ = false;
  long ownerLine_ = 0;
};

// DXF text taken line by line as the drawing reader takes it, from bytes in
// memory or from a file read a piece at a time, so that a file of any size
// is read in little memory. It gives what readDxfCodeLine reads from. A line
// is held whole only when it is asked for (line()), in a buffer made as large
// as the line at once; one passed on (passLine) is given on in pieces.
class DxfLineStream {
 public:
  // Text in memory (which must outlive the stream), named `name` in a refusal.
  DxfLineStream(std::string_view bytes, std::string name);
  // The file `path`, opened as every file is (FileError when it cannot be);
  // `piece` is how much is read at a time. The text is the file as large as
  // it was when it was opened, as the drawing reader reads it: bytes added
  // to it meanwhile are no part of it, and a file that became shorter is
  // refused in the reader's words.
  explicit DxfLineStream(const std::filesystem::path &path,
                         std::size_t piece = std::size_t{1} << 20);
  ~DxfLineStream();
  DxfLineStream(const DxfLineStream &) = delete;
  DxfLineStream &operator=(const DxfLineStream &) = delete;
  // The same text again from its start: the same bytes of the same file,
  // whatever has become of its name since.
  DxfLineStream again() const;

  const std::string &name() const { return name_; }
  // The start of the text (at most kDxfHeadBytes), before any line is read.
  std::string_view head() const { return data_.substr(0, kDxfHeadBytes); }
  // The text style of the file's values, as the drawing reader takes it,
  // and their codec.
  const DxfTextStyle &style() const { return style_; }
  const DxfTextCodec *codec() const { return &*codec_; }
  // Skips the UTF-8 mark, giving it (or nothing); before any line is read.
  std::string_view skipMark();
  bool atEnd() const { return pos_ >= data_.size() && done_; }
  // The next line without its end; valid until the next call.
  std::string_view line() {
    // A line whose end lineFits found is taken at once, when the byte after
    // it is at hand too.
    if (eol_ != kNoLf && eol_ >= pos_ && (done_ || eol_ + 1 < data_.size())) return take(eol_);
    return readLine();
  }
  // Whether the next line, with its end, is no longer than `bytes`: it is
  // read into the buffer as line() reads it as long as it may be, so that a
  // line too long to hold is found before it is held, and can be given on in
  // pieces (passLine).
  bool lineFits(std::size_t bytes) {
    if (eol_ == kNoLf || eol_ < pos_) eol_ = data_.find('\n', pos_);
    if (eol_ != kNoLf) return eol_ - pos_ < bytes;
    return restFits(bytes);
  }
  // The line read last with its end (empty after passLine).
  std::string_view raw() const { return data_.substr(start_, pos_ - start_); }
  long lineNumber() const { return line_; }
  // Gives the next line with its end to `out`, piece by piece as it is
  // read, without holding it whole.
  template <class Out>
  void passLine(Out &&out) {
    while (true) {
      const std::size_t eol = data_.find('\n', pos_);
      const std::size_t end = eol == std::string_view::npos ? data_.size() : eol + 1;
      if (end > pos_) out(data_.substr(pos_, end - pos_));
      pos_ = end;
      if (eol != std::string_view::npos || done_) break;
      fill();
    }
    start_ = pos_;
    ++line_;
    // The byte after it at hand, so that atEnd() tells whether it was the last.
    if (pos_ >= data_.size() && !done_) fill();
  }
  // Gives every byte not yet read to `out`, piece by piece.
  template <class Out>
  void rest(Out &&out) {
    while (true) {
      if (pos_ < data_.size()) out(data_.substr(pos_));
      pos_ = data_.size();
      if (done_) return;
      fill();
    }
  }

 private:
  static constexpr std::size_t kNoLf = std::string_view::npos;
  struct Again {};
  // The next line, which ends at the LF at `eol` (kNoLf: at the end of the
  // bytes).
  std::string_view take(std::size_t eol) {
    start_ = pos_;
    std::string_view l = data_.substr(pos_, eol == kNoLf ? kNoLf : eol - pos_);
    pos_ = eol == kNoLf ? data_.size() : eol + 1;
    while (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    ++line_;
    return l;
  }
  std::string_view readLine();
  bool restFits(std::size_t bytes);
  DxfLineStream(const DxfLineStream &from, Again);
  void begin();
  void fill();
  std::size_t lineAhead() const;
  std::size_t readAt(char *to, std::size_t size, std::size_t offset) const;
  [[noreturn]] void unreadable() const;
  std::string name_;
  DxfTextStyle style_;
  std::optional<DxfTextCodec> codec_;
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;  // of buffer_
  std::size_t piece_ = 0;
  std::size_t size_ = 0;     // of the file, when it was opened
  std::size_t offset_ = 0;   // the bytes of the file read into the buffer so far
  std::string_view data_;    // the bytes at hand: all of them, or the buffer's
  std::size_t pos_ = 0;      // the next line's start in data_
  std::size_t start_ = 0;    // the start of the line read last
  std::size_t scanned_ = 0;  // data_ holds no LF from pos_ up to here
  // The LF that ends the next line, when lineFits found it (valid while it
  // lies at or after pos_).
  std::size_t eol_ = kNoLf;
  bool done_ = true;  // no bytes left beyond data_
  long line_ = 0;
};

}  // namespace varnoth::cad
