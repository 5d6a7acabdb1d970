#pragma once

// Text of DXF files: the drawing's code page before R2007 (ANSI_936 is GBK),
// UTF-8 from R2007, the \U+XXXX escapes for characters the code page
// lacks, and the caret notation of control characters ("^J" for a line
// feed, "^M" carriage return, "^I" tab, "^ " for a caret itself), so that a
// value never holds a line break. Inside the program text is UTF-8.

#include <string>
#include <string_view>

namespace varnoth::cad {

class DxfTextCodec {
 public:
  // codePage as $DWGCODEPAGE gives it ("ANSI_936"); utf8File for R2007 and later.
  DxfTextCodec(std::string_view codePage, bool utf8File);
  ~DxfTextCodec();
  DxfTextCodec(const DxfTextCodec &) = delete;
  DxfTextCodec &operator=(const DxfTextCodec &) = delete;

  // File bytes to UTF-8 in place; \U+XXXX escapes decoded. Bytes that are
  // not valid in the code page are kept as they are.
  void decode(std::string &value) const;
  // UTF-8 to file bytes, appended to out. Characters the code page lacks
  // are written as \U+XXXX; bytes that are not valid UTF-8 are written as
  // they are.
  void encode(std::string_view utf8, std::string &out) const;

  // Whether the value needs decode() at all (non-ASCII bytes, an escape or
  // a caret).
  static bool needsDecode(std::string_view v);
  // Whether the value needs encode() (non-ASCII bytes, control characters
  // or a caret).
  static bool needsEncode(std::string_view v);

 private:
  size_t convertRun(std::string_view s, size_t i, std::string &out) const;
  bool utf8_;
  void *toUtf8_ = nullptr;    // iconv_t
  void *fromUtf8_ = nullptr;  // iconv_t
};

// Whether group code c holds a number (reals, integers, the extended data's
// points and reals).
inline bool numberCode(int c) {
  return (c >= 10 && c <= 99) || (c >= 140 && c <= 147) || (c >= 160 && c <= 179) ||
         (c >= 210 && c <= 239) || (c >= 270 && c <= 289) || (c >= 370 && c <= 389) ||
         (c >= 400 && c <= 409) || (c >= 420 && c <= 429) || (c >= 440 && c <= 459) ||
         (c >= 1010 && c <= 1071);
}

// Whether group code c holds a handle: the record's own (5, 105), the
// pointers to others (320–369, 390–399, 480, 481) and the extended data's
// (1005).
inline bool handleCode(int c) {
  return c == 5 || c == 105 || (c >= 320 && c <= 369) || (c >= 390 && c <= 399) || c == 480 ||
         c == 481 || c == 1005;
}

// A number's or a handle's value without the blanks and tabs a file may put
// around it.
inline std::string_view numberText(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// Whether a file of this version ($ACADVER, "AC1015") holds its text in
// UTF-8: the versions from AC1021 (R2007) on. Anything that is no known
// version keeps the code page.
bool utf8Version(std::string_view version);

// The length of the valid UTF-8 character at s[i] (its code point in c); 0
// when the bytes there are no valid UTF-8.
size_t utf8Char(std::string_view s, size_t i, char32_t &c);
// Whether a character that decode() gives stands for a byte that is not
// valid in the code page (kept so that encode() writes the byte back).
bool keptByte(char32_t c);

// Appends the UTF-8 bytes of code point c.
void appendUtf8(std::string &out, char32_t c);

// The iconv name of a DXF code page ("ANSI_936" -> "GBK").
std::string iconvCodeName(std::string_view codePage);

// The bytes of a binary chunk (group 310) written as hexadecimal, two digits
// a byte. A pair that is no hexadecimal number counts as far as its digits go
// ("7z" is 7, "zz" is 0); an odd last digit is dropped. Never throws: a damaged
// file gives wrong bytes, not a failure.
std::string binaryChunkBytes(std::string_view hex);
// Bytes as a binary chunk's text: two upper-case hexadecimal digits a byte.
std::string binaryChunkHex(std::string_view bytes);

}  // namespace varnoth::cad
