#pragma once

// Run-time failures and the reading of numbers from text.
//
// A library function that cannot go on raises a VbError carrying the run-time
// error number that handlers test and messages show ("错误号：" + number).
// Commands catch it in their own error handling; a command never lets one
// escape to its caller.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varnoth {

// The run-time error numbers the system uses.
inline constexpr int kErrInvalidCall = 5;       // invalid procedure call or argument
inline constexpr int kErrOverflow = 6;          // overflow
inline constexpr int kErrSubscript = 9;         // subscript out of range (a missing field)
inline constexpr int kErrDivisionByZero = 11;   // division by zero
inline constexpr int kErrTypeMismatch = 13;     // type mismatch (a text that is no number)
inline constexpr int kErrFileNotFound = 53;     // file not found
inline constexpr int kErrFileAlreadyOpen = 55;  // file already open ("文件正在使用！")
inline constexpr int kErrInputPastEnd = 62;  // input past end of file ("文件数据为空或格式不对！")
inline constexpr int kErrPermissionDenied = 70;  // permission denied
inline constexpr int kErrPathFileAccess = 75;    // path/file access error
inline constexpr int kErrNoHost = 429;           // no running drawing host

// A run-time error number with its meaning, as a message shows it:
// "13 类型不匹配", "62 输入超出文件尾"; the number alone for one not listed.
std::string ErrorNumberText(int number);

struct VbError : std::runtime_error {
  int number;
  // The file being read where it arose and its 1-based line; empty and 0
  // when unknown.
  std::string file;
  int line = 0;
  VbError(int number, const std::string &description);
};

// Where a file command failed, for the second line of its message:
// "文件：/a/b.500，第12行" (no line part for line 0).
std::string FailurePlace(std::string_view file, int line);

// The failures with their usual descriptions ("Type mismatch", ...).
VbError SubscriptError();
VbError TypeMismatchError();
VbError DivisionByZeroError();
VbError OverflowError();
VbError NoHostError();

// Leading-number reading: the number that begins the text, 0 when the text does
// not begin with one. Blanks, tabs and line feeds anywhere in the text are
// skipped ("- 12 .5x" reads -12.5); an optional sign, digits with at most one
// ".", and an exponent ("E", "e", "D" or "d", optional sign, digits) are read
// as far as they go. Raises OverflowError() for a number beyond the double range.
double LeadingNumber(std::string_view text);
// The same, with 0 also for a number beyond the double range.
double LeadingNumberOr0(std::string_view text);

// Strict reading: the whole text, apart from blanks and tabs around it, must be
// one number: optional "+" or "-", digits with at most one "." (at least one
// digit), optional exponent as above. No thousands separators. Anything else
// (the empty text included) raises TypeMismatchError(); a number beyond the
// double range raises OverflowError().
double ReadNumber(std::string_view text);

// As ReadNumber, but nullopt instead of the type mismatch.
std::optional<double> TryReadNumber(std::string_view text);

// As TryReadNumber, but nullopt also for a number beyond the double range: for
// callers that treat every text they cannot use alike.
std::optional<double> ReadNumberOrNone(std::string_view text);

// Whether a text spells a value that is no finite number: "inf", "-Infinity",
// "nan" (letter case ignored, blanks and tabs around it allowed). Such a text
// is never a number, and never passed on as a text where a number belongs.
bool SpellsNonFinite(std::string_view text);

// The checked reading of a number taken from a file: ReadNumber (text, "nan",
// "inf" and the empty text fail as type mismatch, a number beyond the double
// range as overflow), the failure carrying the file's 1-based `line`.
double ReadNumberAt(std::string_view text, int line);

// The largest coordinate a survey computation takes: far beyond any place in
// any unit, and small enough that differences, squares and sums of squares of
// coordinates stay finite. ReadCoordinateAt is ReadNumberAt with overflow past
// it ("1.79e308" is a number, but no coordinate).
inline constexpr double kMaxCoordinate = 1e15;
double ReadCoordinateAt(std::string_view text, int line);
// For a coordinate copied on as written (the X or Y of a point a script or
// point file places): the text must pass ReadCoordinateAt. A text of blanks
// or tabs only is no number either, and fails as a type mismatch.
void CheckCoordinateText(std::string_view text, int line);
// For a value copied on as written where a number stands ("*****" for a
// height not measured): any text passes but one that reads as no finite
// number, which fails as CheckNumberText carrying the 1-based `line`.
void CheckCopiedNumberText(std::string_view text, int line);

// Runs `read`; a VbError it raises leaves carrying `file`, and `line` where it
// names no line of its own.
template <class Read>
decltype(auto) ReadingFile(std::string_view file, int line, Read &&read) {
  try {
    return read();
  } catch (VbError &e) {
    if (e.file.empty()) e.file = std::string(file);
    if (e.line == 0) e.line = line;
    throw;
  }
}

// Checks a text about to stand for a number: raises OverflowError() for a
// number beyond the double range ("1e999") and TypeMismatchError() for a
// spelled-out infinity or NaN; any other text passes.
void CheckNumberText(std::string_view text);

}  // namespace varnoth
