#pragma once

// Text files at the program's boundary. Text inside the program is UTF-8;
// the survey data files, reports and the result file are written as GBK with
// CR LF line ends. Every file is written by ReplaceFile (common/file_replace.h):
// a failure never leaves half a file where the user's file was, a read-only
// file is refused, a link is written through.
//
// Every text file a command reads goes through ReadText (or ReadTextBytes for
// the tools that copy bytes unchanged): only a regular file is read (a folder,
// a device or a pipe is refused), the encoding is the file's own (TextEncoding
// below), and a line holding a NUL byte or longer than kMaxTextLineBytes is
// refused as no text, naming its line.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnoth {

enum class Encoding { Gbk, Utf8 };

// A file that cannot be read, converted or written. what() gives what failed,
// the file and, for a fault inside the text, its line: "…: /a/b.txt 第3行".
class FileError : public std::runtime_error {
 public:
  enum class Kind { NotFound, Unreadable, Unconvertible, Unwritable };
  FileError(Kind kind, std::filesystem::path path, const std::string &detail, std::size_t line = 0);
  Kind kind() const { return kind_; }
  const std::filesystem::path &path() const { return path_; }
  // What failed, without the file, as a message says it ("文件不存在").
  const std::string &detail() const { return detail_; }
  // The 1-based line of a fault inside the text; 0 for other failures.
  std::size_t line() const { return line_; }

 private:
  Kind kind_;
  std::filesystem::path path_;
  std::string detail_;
  std::size_t line_;
};

// The run-time error number of a file failure, as the file commands' messages
// show it: 53 a missing file, 62 a file that does not decode, 75 one that
// cannot be read or written.
int FileErrorNumber(const FileError &e);
// A file failure as a message shows it: the error number with its meaning,
// the file (and the line), then what failed:
//   "62 输入超出文件尾：/a/b.txt 第3行\n文字的编码不对，无法转换"
std::string FileErrorText(const FileError &e);
// The file and line of a failure as the file commands' messages give their
// place: "文件：/a/b.txt，第3行", then what failed on a line of its own.
std::string FileErrorPlace(const FileError &e);

// A text that cannot be converted between encodings; offset() is the byte
// offset of the first bad sequence in the input.
class ConversionError : public std::runtime_error {
 public:
  ConversionError(std::size_t offset, const std::string &detail);
  std::size_t offset() const { return offset_; }

 private:
  std::size_t offset_;
};

// Encoding conversions; throw ConversionError on a byte sequence that is not
// valid in the source encoding or a character that the target lacks.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
// Throws ConversionError when `text` is not valid UTF-8.
void CheckUtf8(std::string_view text);
// The code of one character in the GBK code page read as a signed 16-bit
// number (the old Basic's Asc): a double-byte character (Chinese, full-width
// signs) is negative, a single-byte one its byte. A character GBK lacks
// counts as "?" (63); the empty text as 0. Only the first character counts.
int GbkCode(std::string_view utf8Char);

// GBK text as bytes, counted in characters as fixed-width fields count it:
// a lead byte (81 to FE) and the byte after it are one character, and so
// are the four bytes of a GB18030 character beyond GBK (81-FE, 30-39,
// 81-FE, 30-39). A lead byte that ends the text (a line cut inside a
// character, or one saved in another encoding) is one character of its
// own, so that nothing is counted or cut past the text. GbkCharBytes gives
// the bytes of the character at `at`; GbkLength the characters; GbkLeft the
// first `n` characters; GbkLeftBytes the longest start of at most `bytes`
// bytes that cuts no character. Each walks the text once.
std::size_t GbkCharBytes(std::string_view gbk, std::size_t at);
std::size_t GbkLength(std::string_view gbk);
std::string GbkLeft(std::string_view gbk, std::size_t n);
std::string_view GbkLeftBytes(std::string_view gbk, std::size_t bytes);

// Why a text (a file's name, mostly) cannot be one line of a GBK text file
// that reads back as the same text: a line break in it, bytes that are no
// UTF-8, a character GBK lacks. Empty when it can.
std::string WhyNotAGbkLine(std::string_view text);
// Whether UTF-8 text holds a C1 control (U+0080 to U+009F, NEL the line
// break among them) at byte `at`: its two bytes C2 80 to C2 9F.
inline bool C1ControlAt(std::string_view text, std::size_t at) {
  return at + 1 < text.size() && static_cast<unsigned char>(text[at]) == 0xC2 &&
         static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}
// Whether a character would not show as itself in a one-line message: a
// control character (Unicode's Cc: C0, DEL, C1), a format character (Cf:
// the zero-width ones, the byte-order mark, the marks that turn the
// direction of the text after them) or a line or paragraph separator (Zl,
// Zp: U+2028, U+2029, which break the line). Every quote a message makes
// of outside text shows such a character as "?" (ShownOnOneLine below, and
// the drawing reader's refusals).
bool UnshownCharacter(char32_t c);
// A text as a message may show it: each line break in it as "⏎" (NEL too),
// each other control character but tab as its picture ("␀" for NUL), or as
// "?" where it has none (the other C1 controls); every other character
// UnshownCharacter tells, and each byte that is no UTF-8, as "?". So the
// text shows on one line as it reads, whatever it holds.
std::string ShownOnOneLine(std::string_view text);

// Splits text into lines: CR LF, a lone CR or a lone LF ends a line (files
// from Windows, old Macs and Linux alike), and a last line without an end
// still counts. An empty text has no lines.
std::vector<std::string> SplitLines(std::string_view text);
// Joins lines, each followed by CR LF (the last one included).
std::string JoinLines(const std::vector<std::string> &lines);

// The longest line a text file may hold, in bytes once read as UTF-8. Survey
// data lines are short; a longer line is damage (or no text file at all) and is
// refused before anything works on it.
inline constexpr std::size_t kMaxTextLineBytes = std::size_t{1} << 20;
// The largest text file read, in bytes: far past any field book or point
// list. A larger file is refused before it is read.
inline constexpr std::size_t kMaxTextFileBytes = std::size_t{256} << 20;

// Whole files as bytes: regular files only (FileError Unreadable for a folder,
// a device or a pipe, which is never opened for reading). WriteBytes replaces
// the file atomically (ReplaceFile); FileError Unwritable names the reason.
// A file larger than `limit` (one that grows past it while it is read, too)
// is refused as no text file, with its size, before it is read whole.
// A file that is shorter at its end than it was on opening (cut short while
// it is read) is refused too, not read in part.
std::string ReadBytes(const std::filesystem::path &path, std::size_t limit = kMaxTextFileBytes);
// The same for a file of another kind than text, whose bound is its own: past
// `limit` it is refused with its size as too large for a file of `kind`.
std::string ReadBytes(const std::filesystem::path &path, std::size_t limit, std::string_view kind);
// Called, when set, after each piece ReadBytes or the DXF line stream reads
// from `path`: lets a test change a file while it is being read.
inline void (*g_readPieceHook)(const std::filesystem::path &path) = nullptr;
// The rule every reader of a file goes through, also those that read it in
// their own way (drawings, documents): OpenRegularFile opens a regular file
// for reading and gives its descriptor (the caller closes it), never
// blocking on a pipe; FileError NotFound for a missing file, Unreadable for
// a folder, a device, a pipe or a file that cannot be opened.
// CheckRegularFile only checks.
int OpenRegularFile(const std::filesystem::path &path);
void CheckRegularFile(const std::filesystem::path &path);
// A text file's bytes as they are, for the tools that copy lines unchanged:
// ReadBytes with the lines checked as ReadText checks them (no NUL byte, none
// longer than kMaxTextLineBytes).
std::string ReadTextBytes(const std::filesystem::path &path);
// `sync` false leaves flushing the data to the disk to the caller (many small
// files written in a row, flushed once at the end with SyncFileSystem).
void WriteBytes(const std::filesystem::path &path, std::string_view bytes, bool sync = true);
// WriteBytes for bytes made while they are written (ReplaceFileWith): an
// exception from `make` leaves the file as it was.
void WriteBytesWith(const std::filesystem::path &path,
                    const std::function<void(const std::function<void(std::string_view)> &)> &make);
// Flushes everything written to the file system that holds `path`.
void SyncFileSystem(const std::filesystem::path &path);

// The encoding a text file is read in, decided by its bytes:
//  - a byte-order mark FF FE or FE FF: UTF-16 (little or big end), decoded;
//  - no mark but NUL bytes where UTF-16 puts them (Utf16WithoutMark): UTF-16
//    of that end, decoded; NUL bytes in any other pattern are refused;
//  - the UTF-8 mark EF BB BF: UTF-8 (the mark is dropped);
//  - valid UTF-8 throughout holding a character of three bytes or more
//    (where Chinese lies in UTF-8): UTF-8. Short GBK names are often valid
//    UTF-8 too (站 D5 BE, 路 C2 B7), but never with such a character;
//  - anything else: GBK, as the survey files are written.
// A file that holds Chinese in UTF-8 (with GBK lines pasted in or not) is
// read line by line, whether it is valid UTF-8 throughout or not: a line is
// GBK when it is no valid UTF-8 or all its characters are two-byte ones that
// GBK reads as Chinese (站3, 梅陇), not only the signs °, ±, ², ³; any other
// line is UTF-8. In a file with the UTF-8 mark, every valid line is UTF-8.
// A UTF-8 file cut off inside its last character is refused, not read as GBK.
// Returns the text as UTF-8; FileError Unconvertible names the first line
// that does not decode, holds a NUL byte or is too long.
std::string DecodeTextFile(const std::filesystem::path &path, std::string_view bytes);

// Whether bytes without a mark that hold NUL bytes are UTF-16, told by
// reading them as UTF-16 of either end: a reading tells UTF-16 when it holds
// no NUL or other control character, no byte of a line end on the high side
// of a pair, only characters of the scripts survey texts use (Latin, Greek,
// Cyrillic, signs, CJK, full-width forms: the pairs of GBK or UTF-8 bytes
// read as UTF-16 fall mostly elsewhere), and either
//  - a line ending as UTF-16 lines do (0A 00 / 0D 00 at the little end,
//    00 0A / 00 0D at the big), which the CR LF of an 8-bit text never is; or
//  - for one line without a line end: no character of U+0080 to U+00FF (a
//    NUL beside a GBK or UTF-8 byte reads as one) and, unless every
//    character is ASCII, a byte besides the NULs that is no ASCII text (else
//    it is an ASCII text with a NUL pasted in).
// Characters whose low byte is zero (一, U+4E00) count as any other. When
// both ends tell it (one line), the end that reads more of it as ASCII and
// common ideographs, the little end on a tie. The iconv name of the encoding
// ("UTF-16LE", "UTF-16BE"), or nullptr when the bytes are no UTF-16 that can
// be told.
const char *Utf16WithoutMark(std::string_view bytes);

// A file the program writes itself in UTF-8 without a mark (its settings),
// read line by line for a writer that gives back every line it leaves alone
// byte for byte. Edited elsewhere, the file may hold GBK lines, or be GBK
// throughout (carried over from an older install), or UTF-16 with or without
// its mark. Each line of an 8-bit file is read by the rule of mixed files
// (as DecodeTextFile reads them), the file's own prior being UTF-8: a line
// that is valid UTF-8 is UTF-8, unless more of the file's lines are surely
// GBK (no valid UTF-8) than surely UTF-8 (Chinese in UTF-8), the first of
// them deciding a tie; then only a line with Chinese in UTF-8 is UTF-8
// (平潭, 鲁, 站3 in GBK are valid UTF-8 too). A line that decodes in neither
// is kept unread. A NUL byte outside UTF-16, or a line past
// kMaxTextLineBytes, refuses the file (FileError Unconvertible, naming the
// line).
struct TextFileLines {
  struct Line {
    std::string text;   // as UTF-8, without its end; the bytes of a line left unread
    std::string bytes;  // as the file holds it, its end included; empty: write `text`
    std::string end;    // its end as read ("\r\n", "\n", "\r", "" for a last line without)
    bool read = true;   // false: the line decodes in no encoding
  };
  std::string mark;                    // the byte-order mark the file begins with, or ""
  const char *utf16 = nullptr;         // "UTF-16LE" or "UTF-16BE" for a UTF-16 file
  Encoding encoding = Encoding::Utf8;  // of the lines written into an 8-bit file
  std::string lineEnd = "\n";          // of the lines written: the first line's end
  std::vector<Line> lines;
};
TextFileLines DecodeOwnUtf8Lines(const std::filesystem::path &path, std::string_view bytes);
// The file's bytes: its mark, each line that keeps its bytes as read, each
// other line (and the end of a line that is no longer last) in the file's
// form. A GBK file given a text GBK lacks is written as UTF-8 throughout
// instead (every read line's text as read). FileError Unconvertible when a
// text is no valid UTF-8 or UTF-16 cannot hold it.
std::string EncodeTextFileLines(const std::filesystem::path &path, const TextFileLines &file);

// Whole files as UTF-8 text: read by DecodeTextFile, written in `encoding`.
// No line-end processing.
std::string ReadText(const std::filesystem::path &path);
void WriteText(const std::filesystem::path &path, std::string_view text,
               Encoding encoding = Encoding::Gbk);

// Line files: ReadText + SplitLines, JoinLines + WriteText.
std::vector<std::string> ReadLines(const std::filesystem::path &path);

// Files the program wrote itself (folder lists, read.dx, watch.txt, the
// traverse files it saves) are read back as they were written: GBK, never
// guessed, with the same checks as ReadText.
std::string ReadOwnText(const std::filesystem::path &path);
std::vector<std::string> ReadOwnLines(const std::filesystem::path &path);
void WriteLines(const std::filesystem::path &path, const std::vector<std::string> &lines,
                Encoding encoding = Encoding::Gbk);

// Collects lines and writes them in one go on commit(). Destroying the
// writer without commit() writes nothing, so a command that fails half-way
// leaves the previous file untouched.
class LineWriter {
 public:
  explicit LineWriter(std::filesystem::path path, Encoding encoding = Encoding::Gbk);
  void line(std::string text) { lines_.push_back(std::move(text)); }
  const std::vector<std::string> &lines() const { return lines_; }
  const std::filesystem::path &path() const { return path_; }
  void commit();

 private:
  std::filesystem::path path_;
  Encoding encoding_;
  std::vector<std::string> lines_;
};

}  // namespace varnoth
