#include "common/textfile.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/file_replace.h"
#include "common/vberror.h"

namespace varnoth {

int FileErrorNumber(const FileError &e) {
  switch (e.kind()) {
    case FileError::Kind::NotFound:
      return kErrFileNotFound;
    case FileError::Kind::Unconvertible:
      return kErrInputPastEnd;
    case FileError::Kind::Unreadable:
    case FileError::Kind::Unwritable:
      break;
  }
  return kErrPathFileAccess;
}

namespace fs = std::filesystem;

namespace {
std::string LineText(std::size_t line) {
  return line > 0 ? " 第" + std::to_string(line) + "行" : std::string();
}
}  // namespace

FileError::FileError(Kind kind, fs::path path, const std::string &detail, std::size_t line)
    : std::runtime_error(detail + ": " + path.string() + LineText(line)),
      kind_(kind),
      path_(std::move(path)),
      detail_(detail),
      line_(line) {}

std::string FileErrorText(const FileError &e) {
  return ErrorNumberText(FileErrorNumber(e)) + "：" + e.path().string() + LineText(e.line()) +
         "\n" + e.detail();
}

std::string FileErrorPlace(const FileError &e) {
  return FailurePlace(e.path().string(), int(e.line())) + "\n" + e.detail();
}

ConversionError::ConversionError(std::size_t offset, const std::string &detail)
    : std::runtime_error(detail), offset_(offset) {}

namespace {

// Converts with iconv; throws ConversionError at the first bad input.
std::string Convert(std::string_view in, const char *from, const char *to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw ConversionError(0, std::string("no conversion from ") + from + " to " + to);
  }
  std::string out;
  out.resize(in.size() * 2 + 16);
  char *inp = const_cast<char *>(in.data());
  std::size_t inLeft = in.size();
  std::size_t done = 0;
  while (inLeft > 0) {
    char *outp = out.data() + done;
    std::size_t outLeft = out.size() - done;
    std::size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    done = out.size() - outLeft;
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    int err = errno;
    iconv_close(cd);
    std::size_t offset = in.size() - inLeft;
    if (err == EILSEQ) {
      throw ConversionError(offset, std::string("text cannot be converted from ") + from + " to " +
                                        to + " at byte " + std::to_string(offset));
    }
    throw ConversionError(
        offset, std::string("incomplete ") + from + " character at byte " + std::to_string(offset));
  }
  iconv_close(cd);
  out.resize(done);
  return out;
}

// Byte offset of the first invalid UTF-8 sequence, or npos.
std::size_t FirstBadUtf8(std::string_view s) {
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < s.size()) {
    // Plain ASCII, the bulk of most files, is passed over eight bytes at a time.
    while (i + 8 <= s.size()) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= s.size()) break;
    unsigned char c = byte(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t n;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return i;
    }
    if (i + n >= s.size()) return i;  // truncated sequence
    if (byte(i + 1) < lo || byte(i + 1) > hi) return i;
    for (std::size_t k = 2; k <= n; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return i;
    }
    i += n + 1;
  }
  return std::string_view::npos;
}

// 1-based line number of a byte offset, counting line ends as SplitLines does.
std::size_t LineOfOffset(std::string_view bytes, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      if (i < offset) ++line;
    }
  }
  return line;
}

std::string ErrnoText(int err) { return std::strerror(err); }

constexpr char kBadEncoding[] = "文字的编码不对，无法转换";

// Refuses a text whose line holds a NUL byte or runs past kMaxTextLineBytes,
// naming the line; lines end as SplitLines ends them.
void CheckTextLines(const fs::path &path, std::string_view text) {
  std::size_t line = 1, start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++line;
      start = i + 1;
      continue;
    }
    if (c == '\0')
      throw FileError(FileError::Kind::Unconvertible, path, "行中有空字符（NUL），不是文本文件",
                      line);
    if (i - start >= kMaxTextLineBytes)
      throw FileError(FileError::Kind::Unconvertible, path,
                      "行太长（超过" + std::to_string(kMaxTextLineBytes) + "字节），不是文本文件",
                      line);
  }
}

// A UTF-16 text (after its mark) as UTF-8; a bad or cut-off unit names its line.
std::string DecodeUtf16(const fs::path &path, std::string_view units, const char *from) {
  try {
    return Convert(units, from, "UTF-8");
  } catch (const ConversionError &e) {
    std::string before;
    try {
      before = Convert(units.substr(0, e.offset() & ~std::size_t{1}), from, "UTF-8");
    } catch (const ConversionError &) {
    }
    throw FileError(FileError::Kind::Unconvertible, path, kBadEncoding,
                    LineOfOffset(before, before.size()));
  }
}

// Whether the bytes from `at` to the end are the start of one UTF-8 sequence
// cut short.
bool CutUtf8Sequence(std::string_view s, std::size_t at) {
  const auto c = static_cast<unsigned char>(s[at]);
  const std::size_t need = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (need == 0 || at + need <= s.size()) return false;
  for (std::size_t k = at + 1; k < s.size(); ++k)
    if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return false;
  return true;
}

// Whether a text that is valid UTF-8 holds a character of three or four
// bytes, where Chinese lies in UTF-8. Short GBK texts are often valid UTF-8
// (站 D5 BE, 路 C2 B7), but only in two-byte forms.
bool HasWideUtf8(std::string_view valid) {
  return std::any_of(valid.begin(), valid.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0xE0; });
}

// Whether a line of a UTF-8 file, valid UTF-8 of two-byte forms only, is a
// GBK line pasted in: each character is a pair that GBK reads as a Chinese
// character (lead B0–F7, trail A1–FE), and the line is not only the signs
// that survey texts write in UTF-8 (°, ±, ², ³: C2 B0 to C2 B3).
bool GbkLineInUtf8(std::string_view line) {
  bool gbk = false, signsOnly = true;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x80) continue;
    if (c >= 0xE0 || i + 1 >= line.size()) return false;
    const auto d = static_cast<unsigned char>(line[i + 1]);
    if (c < 0xB0 || c > 0xF7 || d < 0xA1 || d > 0xFE) return false;
    signsOnly = signsOnly && c == 0xC2 && d <= 0xB3;
    gbk = true;
    ++i;
  }
  return gbk && !signsOnly;
}

// What a file that is read line by line shows of its encoding as a whole.
struct MixedFile {
  bool marked = false;       // it begins with the UTF-8 mark
  bool utf8Chinese = false;  // a line of it is valid UTF-8 with Chinese (HasWideUtf8)
  bool own = false;          // the program writes it in UTF-8 (its settings)
  bool mostlyGbk = false;    // own, and more of its lines are surely GBK than surely UTF-8
};

// Whether a line of a file that mixes encodings reads as UTF-8: valid UTF-8
// and, unless the file's mark says UTF-8,
//  - in a file the program writes in UTF-8: unless the file is mostly GBK,
//    then only with Chinese in UTF-8;
//  - in any other file: in a file that holds Chinese in UTF-8 elsewhere
//    (`utf8Chinese`) and no GBK line pasted in (GbkLineInUtf8).
// Anything else is GBK.
bool ReadsAsUtf8(std::string_view line, const MixedFile &file) {
  if (FirstBadUtf8(line) != std::string_view::npos) return false;
  if (file.marked) return true;
  if (file.own) return !file.mostlyGbk || HasWideUtf8(line);
  return file.utf8Chinese && !GbkLineInUtf8(line);
}

// GBK bytes as UTF-8; a bad or cut-off character names its line, counted in
// `bytes` from `at` (where `gbk` begins).
std::string DecodeGbk(const fs::path &path, std::string_view bytes, std::size_t at,
                      std::string_view gbk) {
  try {
    return GbkToUtf8(gbk);
  } catch (const ConversionError &e) {
    const bool cut =
        at + gbk.size() == bytes.size() && e.offset() + 2 > gbk.size() && (gbk.back() & 0x80);
    throw FileError(FileError::Kind::Unconvertible, path,
                    cut ? "文件在一个字符的中间截断" : kBadEncoding,
                    LineOfOffset(bytes, at + e.offset()));
  }
}

// Calls f(line, at, next) for each line of `bytes` from `from`: `at` the
// offset where it begins, `next` the offset after its end.
template <typename F>
void ForEachLine(std::string_view bytes, std::size_t from, F f) {
  for (std::size_t i = from; i < bytes.size();) {
    std::size_t end = bytes.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = bytes.size();
    const std::size_t next =
        end == bytes.size()                                                      ? end
        : bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? end + 2
                                                                                 : end + 1;
    f(bytes.substr(i, end - i), i, next);
    i = next;
  }
}

// What the lines of `bytes` from `from` show of the file's encoding: lines
// that are surely UTF-8 (valid, with Chinese in UTF-8) and lines that are
// surely GBK (no valid UTF-8), counted; in a tie the first of them decides.
MixedFile SurveyLines(std::string_view bytes, std::size_t from, bool marked, bool own) {
  std::size_t utf8 = 0, gbk = 0;
  bool gbkFirst = false;
  ForEachLine(bytes, from, [&](std::string_view line, std::size_t, std::size_t) {
    if (FirstBadUtf8(line) != std::string_view::npos) {
      gbkFirst = gbkFirst || utf8 == 0;
      ++gbk;
    } else if (HasWideUtf8(line)) {
      ++utf8;
    }
  });
  MixedFile file;
  file.marked = marked;
  file.utf8Chinese = utf8 > 0;
  file.own = own;
  file.mostlyGbk = own && !marked && (gbk > utf8 || (gbk == utf8 && gbkFirst));
  return file;
}

// A text that mixes encodings, or holds Chinese in UTF-8, read line by line:
// each line is UTF-8 or GBK by ReadsAsUtf8, the same whether the rest of the
// file is valid UTF-8 or not. Runs of lines alike are decoded together.
std::string DecodeByLines(const fs::path &path, std::string_view bytes, std::size_t from,
                          bool marked) {
  const MixedFile file = SurveyLines(bytes, from, marked, false);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  std::size_t run = from;  // start of the lines not yet decoded, all GBK
  const auto flushGbk = [&](std::size_t to) {
    if (to > run) out += DecodeGbk(path, bytes, run, bytes.substr(run, to - run));
  };
  ForEachLine(bytes, from, [&](std::string_view line, std::size_t at, std::size_t next) {
    if (!ReadsAsUtf8(line, file)) return;
    flushGbk(at);
    out += bytes.substr(at, next - at);
    run = next;
  });
  flushGbk(bytes.size());
  return out;
}

std::string DecodeBytes(const fs::path &path, std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return DecodeUtf16(path, bytes.substr(2), "UTF-16LE");
  if (bytes.starts_with("\xFE\xFF")) return DecodeUtf16(path, bytes.substr(2), "UTF-16BE");
  if (bytes.find('\0') != std::string_view::npos) {
    if (const char *utf16 = Utf16WithoutMark(bytes)) return DecodeUtf16(path, bytes, utf16);
  }
  const bool marked = bytes.starts_with("\xEF\xBB\xBF");
  const std::size_t from = marked ? 3 : 0;
  const std::string_view body = bytes.substr(from);
  const std::size_t bad = FirstBadUtf8(body);
  if (bad == std::string_view::npos) {
    if (marked) return std::string(body);
    // A UTF-8 file into which GBK lines were pasted whose bytes happen to be
    // UTF-8 too (站3, 梅陇): those lines are read as GBK.
    if (HasWideUtf8(body)) return DecodeByLines(path, bytes, from, false);
    if (std::all_of(body.begin(), body.end(), [](char c) { return (c & 0x80) == 0; }))
      return std::string(body);  // plain ASCII reads the same either way
    try {
      return GbkToUtf8(body);
    } catch (const ConversionError &) {
      return std::string(body);  // valid UTF-8 that is no GBK at all
    }
  }
  // UTF-8 cut off inside its last character is refused, not read as GBK:
  // the text before it is UTF-8 by its mark or its Chinese.
  if (CutUtf8Sequence(body, bad) && (marked || HasWideUtf8(body.substr(0, bad))))
    throw FileError(FileError::Kind::Unconvertible, path, "文件在一个字符的中间截断",
                    LineOfOffset(bytes, from + bad));
  return DecodeByLines(path, bytes, from, marked);
}

std::string Encode(const fs::path &path, std::string_view text, Encoding encoding) {
  try {
    if (encoding == Encoding::Gbk) return Utf8ToGbk(text);
    CheckUtf8(text);
    return std::string(text);
  } catch (const ConversionError &e) {
    // Offsets into UTF-8 text count its line ends the same way.
    std::size_t line = LineOfOffset(text, e.offset());
    throw FileError(FileError::Kind::Unconvertible, path,
                    encoding == Encoding::Gbk ? "文字中有GBK没有的字符，无法写入"
                                              : "文字不是有效的UTF-8，无法写入",
                    line);
  }
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) { return Convert(gbk, "GBK", "UTF-8"); }

std::string Utf8ToGbk(std::string_view utf8) {
  CheckUtf8(utf8);
  return Convert(utf8, "UTF-8", "GBK");
}

int GbkCode(std::string_view utf8Char) {
  if (utf8Char.empty()) return 0;
  std::size_t len = 1;
  while (len < utf8Char.size() && (static_cast<unsigned char>(utf8Char[len]) & 0xC0) == 0x80) ++len;
  std::string gbk;
  try {
    gbk = Utf8ToGbk(utf8Char.substr(0, len));
  } catch (const ConversionError &) {
    return '?';
  }
  if (gbk.size() == 1) return static_cast<unsigned char>(gbk[0]);
  if (gbk.size() != 2) return '?';
  const auto word = static_cast<std::uint16_t>((static_cast<unsigned char>(gbk[0]) << 8) |
                                               static_cast<unsigned char>(gbk[1]));
  return static_cast<std::int16_t>(word);
}

std::size_t GbkCharBytes(std::string_view gbk, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(gbk[at + k]); };
  const auto lead = [](unsigned char c) { return c >= 0x81 && c <= 0xFE; };
  const auto digit = [](unsigned char c) { return c >= 0x30 && c <= 0x39; };
  if (!lead(byte(0)) || at + 1 >= gbk.size()) return 1;
  if (digit(byte(1)) && at + 3 < gbk.size() && lead(byte(2)) && digit(byte(3))) return 4;
  return 2;
}

std::size_t GbkLength(std::string_view gbk) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < gbk.size(); ++n) i += GbkCharBytes(gbk, i);
  return n;
}

std::string GbkLeft(std::string_view gbk, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < gbk.size(); ++k) i += GbkCharBytes(gbk, i);
  return std::string(gbk.substr(0, i));
}

std::string_view GbkLeftBytes(std::string_view gbk, std::size_t bytes) {
  std::size_t i = 0;
  while (i < gbk.size()) {
    const std::size_t n = GbkCharBytes(gbk, i);
    if (i + n > bytes) break;
    i += n;
  }
  return gbk.substr(0, i);
}

void CheckUtf8(std::string_view text) {
  std::size_t bad = FirstBadUtf8(text);
  if (bad != std::string_view::npos) {
    throw ConversionError(bad, "invalid UTF-8 at byte " + std::to_string(bad));
  }
}

std::string WhyNotAGbkLine(std::string_view text) {
  if (text.find_first_of("\r\n") != std::string_view::npos) return "文件名中有换行符";
  if (FirstBadUtf8(text) != std::string_view::npos) return "文件名的编码无法识别";
  try {
    Utf8ToGbk(text);
  } catch (const ConversionError &) {
    return "文件名中有GBK编码中没有的字";
  }
  return {};
}

bool UnshownCharacter(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    default:
      return false;
  }
}

std::string ShownOnOneLine(std::string_view text) {
  std::string out;
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    UChar32 c;
    U8_NEXT(bytes, i, text.size(), c);
    if (c < 0) {
      out += '?';  // a byte that is no text
      i = at + 1;
    } else if (c == '\r' || c == '\n' || c == 0x85) {
      out += "⏎";
    } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
      // Its picture, U+2400 + the code (␀ for NUL), U+2421 ␡ for DEL.
      const unsigned picture = c == 0x7F ? 0x21 : static_cast<unsigned>(c);
      out += "\xE2\x90";
      out += static_cast<char>(0x80 + picture);
    } else if (c != '\t' && UnshownCharacter(static_cast<char32_t>(c))) {
      out += '?';
    } else {
      out.append(text.substr(at, i - at));
    }
  }
  return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string JoinLines(const std::vector<std::string> &lines) {
  std::string out;
  for (const auto &l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

int OpenRegularFile(const fs::path &path) {
  // Not blocking on open: a pipe with no writer is refused below, not waited for.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT) throw FileError(FileError::Kind::NotFound, path, "文件不存在");
    throw FileError(FileError::Kind::Unreadable, path, "无法打开文件（" + ErrnoText(err) + "）");
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    throw FileError(FileError::Kind::Unreadable, path,
                    folder ? "这是文件夹，不是文件" : "不是普通文件（设备或管道），不能读取");
  }
  return fd;
}

void CheckRegularFile(const fs::path &path) { ::close(OpenRegularFile(path)); }

std::string ReadBytes(const fs::path &path, std::size_t limit) {
  return ReadBytes(path, limit, {});
}

std::string ReadBytes(const fs::path &path, std::size_t limit, std::string_view kind) {
  const int fd = OpenRegularFile(path);
  const auto tooLarge = [&](std::uint64_t size, bool atLeast) {
    ::close(fd);
    const std::string most = std::to_string(limit) + "字节";
    return FileError(FileError::Kind::Unreadable, path,
                     "文件太大（" + std::string(atLeast ? "超过" : "") + std::to_string(size) +
                         "字节），" +
                         (kind.empty() ? "不是文本文件（文本文件最多" + most + "）"
                                       : std::string(kind) + "最多" + most));
  };
  struct stat st {};
  if (::fstat(fd, &st) == 0 && std::uint64_t(st.st_size) > limit)
    throw tooLarge(std::uint64_t(st.st_size), false);
  std::string out;
  out.reserve(std::size_t(std::max<off_t>(st.st_size, 0)));
  char buf[65536];
  for (;;) {
    // A file that grows while it is read stops at one byte past the bound.
    const std::size_t want = std::min(sizeof buf, limit + 1 - out.size());
    ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throw FileError(FileError::Kind::Unreadable, path, "无法读取文件（" + ErrnoText(err) + "）");
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > limit) throw tooLarge(limit, true);
    if (g_readPieceHook) g_readPieceHook(path);
  }
  ::close(fd);
  // A file cut short while it is read (rewritten in place by another
  // program) ends anywhere, inside a field: it is refused, not read in part.
  if (out.size() < std::uint64_t(std::max<off_t>(st.st_size, 0)))
    throw FileError(FileError::Kind::Unreadable, path,
                    "文件在读取时变短了（打开时" + std::to_string(st.st_size) + "字节，只读到" +
                        std::to_string(out.size()) + "字节），可能正被另一个程序改写");
  return out;
}

namespace {

// A failed replacement as the FileError that tells it.
void ThrowUnlessReplaced(const fs::path &path, const FileReplace &r) {
  switch (r.outcome) {
    case FileReplace::Outcome::Replaced:
      return;
    case FileReplace::Outcome::ReadOnly:
      throw FileError(FileError::Kind::Unwritable, path, "文件是只读的，不能写入");
    case FileReplace::Outcome::Folder:
    case FileReplace::Outcome::Failed:
      break;
  }
  throw FileError(FileError::Kind::Unwritable, path,
                  "无法写入文件（" + WriteFailureReason(r.error) + "）");
}

}  // namespace

void WriteBytes(const fs::path &path, std::string_view bytes, bool sync) {
  ThrowUnlessReplaced(path, ReplaceFile(path, bytes, sync));
}

void WriteBytesWith(const fs::path &path, const std::function<void(const PieceWriter &)> &make) {
  ThrowUnlessReplaced(path, ReplaceFileWith(path, make));
}

void SyncFileSystem(const fs::path &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

std::string ReadTextBytes(const fs::path &path) {
  std::string bytes = ReadBytes(path);
  CheckTextLines(path, bytes);
  return bytes;
}

std::string DecodeTextFile(const fs::path &path, std::string_view bytes) {
  std::string text = DecodeBytes(path, bytes);
  CheckTextLines(path, text);
  return text;
}

namespace {

// What the bytes show read as UTF-16 of one end.
struct Utf16Reading {
  bool text = true;        // no NUL or control character, no line end's byte high
  bool lineEnd = false;    // a line ends as UTF-16 lines do (a CR or LF unit)
  bool officeOnly = true;  // every character is of the scripts Chinese survey texts use
  bool wide = false;       // a unit has a high byte
  bool latin = false;      // a unit of U+0080 to U+00FF, as a NUL beside a GBK or UTF-8 byte reads
  std::size_t usual = 0;   // units of ASCII or of the common ideographs
};

bool AsciiTextByte(unsigned b) {
  return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n' || b == '\r';
}

// The scripts Chinese survey texts are written in: Latin, Greek, Cyrillic,
// punctuation and signs, CJK (kana and ideographs with their signs),
// CJK compatibility and full-width forms.
bool OfficeCharacter(unsigned u) {
  return u < 0x80 || (u >= 0xA0 && u < 0x0250) || (u >= 0x0370 && u < 0x0530) ||
         (u >= 0x2000 && u < 0x2C00) || (u >= 0x2E80 && u < 0xA000) ||
         (u >= 0xF900 && u < 0xFB00) || (u >= 0xFE30 && u < 0xFE70) || (u >= 0xFF00 && u < 0xFFF0);
}

Utf16Reading ReadUtf16(std::string_view bytes, bool little) {
  Utf16Reading r;
  const std::size_t high = little ? 1 : 0;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const auto hi = static_cast<unsigned char>(bytes[i + high]);
    const auto lo = static_cast<unsigned char>(bytes[i + 1 - high]);
    const unsigned unit = unsigned(hi) << 8 | lo;
    if (hi == 0) {
      // A NUL or control character: the NULs are no UTF-16 of a text.
      if (lo < 0x20 && lo != '\t' && lo != '\n' && lo != '\r') r.text = false;
      r.lineEnd = r.lineEnd || lo == '\n' || lo == '\r';
      r.usual += lo < 0x80;
      r.latin = r.latin || lo >= 0x80;
      r.officeOnly = r.officeOnly && OfficeCharacter(unit);
      continue;
    }
    // A line end's byte on the high side: no line of UTF-16.
    if (hi == '\n' || hi == '\r') r.text = false;
    r.wide = true;
    r.usual += unit >= 0x4E00 && unit < 0xA000;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 2 < bytes.size()) {
      // A pair of surrogates: a character past the first 65 536.
      const unsigned next = little ? static_cast<unsigned char>(bytes[i + 2]) |
                                         static_cast<unsigned char>(bytes[i + 3]) << 8
                                   : static_cast<unsigned char>(bytes[i + 2]) << 8 |
                                         static_cast<unsigned char>(bytes[i + 3]);
      if (next >= 0xDC00 && next < 0xE000) {
        i += 2;
        continue;
      }
    }
    r.officeOnly = r.officeOnly && OfficeCharacter(unit);
  }
  return r;
}

// Whether a reading tells UTF-16: a text of the scripts survey texts use
// whose lines end as UTF-16 lines do; or, of one line (no line end tells
// it), one without Latin-1 signs and letters that is not an ASCII text with
// NULs pasted in (every byte but its NULs ASCII text) unless each of its
// units is ASCII.
bool TellsUtf16(const Utf16Reading &r, bool asciiBesideNuls) {
  if (!r.text || !r.officeOnly) return false;
  return r.lineEnd || (!r.latin && !(r.wide && asciiBesideNuls));
}

}  // namespace

const char *Utf16WithoutMark(std::string_view bytes) {
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return nullptr;
  const bool asciiBesideNuls = std::all_of(bytes.begin(), bytes.end(), [](char c) {
    return c == '\0' || AsciiTextByte(static_cast<unsigned char>(c));
  });
  const Utf16Reading little = ReadUtf16(bytes, true), big = ReadUtf16(bytes, false);
  const bool le = TellsUtf16(little, asciiBesideNuls), be = TellsUtf16(big, asciiBesideNuls);
  // Both ends only for one line without a line end: the end that reads more
  // of it as ASCII and common ideographs, the little end (Windows's) on a tie.
  if (le && (!be || little.usual >= big.usual)) return "UTF-16LE";
  return be ? "UTF-16BE" : nullptr;
}

namespace {

// The lines of a UTF-16 text (after its mark), each decoded alone: a line
// with a bad unit is kept unread.
void DecodeUtf16Lines(std::string_view units, TextFileLines &file) {
  const bool little = std::strcmp(file.utf16, "UTF-16LE") == 0;
  const auto unit = [&](std::size_t i) {
    const unsigned a = static_cast<unsigned char>(units[i]);
    const unsigned b = static_cast<unsigned char>(units[i + 1]);
    return little ? a | b << 8 : a << 8 | b;
  };
  std::size_t start = 0;
  const auto add = [&](std::size_t textEnd, std::size_t next, std::string end) {
    TextFileLines::Line line;
    line.bytes = units.substr(start, next - start);
    line.end = std::move(end);
    const std::string_view text = units.substr(start, textEnd - start);
    try {
      line.text = Convert(text, file.utf16, "UTF-8");
    } catch (const ConversionError &) {
      line.text = text;
      line.read = false;
    }
    file.lines.push_back(std::move(line));
    start = next;
  };
  const std::size_t whole = units.size() & ~std::size_t{1};  // an odd last byte: a cut unit
  for (std::size_t i = 0; i < whole; i += 2) {
    const unsigned u = unit(i);
    if (u == '\n') {
      add(i, i + 2, "\n");
    } else if (u == '\r' && i + 2 < whole && unit(i + 2) == '\n') {
      add(i, i + 4, "\r\n");
      i += 2;
    } else if (u == '\r') {
      add(i, i + 2, "\r");
    }
  }
  if (start < units.size()) add(units.size(), units.size(), "");
}

// One line's text in the file's form, or in `encoding` for an 8-bit file.
std::string EncodeLineText(const TextFileLines &file, Encoding encoding, std::string_view text) {
  if (file.utf16) {
    CheckUtf8(text);
    return Convert(text, "UTF-8", file.utf16);
  }
  if (encoding == Encoding::Gbk) return Utf8ToGbk(text);
  CheckUtf8(text);
  return std::string(text);
}

// The file's bytes with the lines the program wrote in `encoding`; `whole`:
// every read line too. Throws ConversionError naming the line (its index
// as the offset).
std::string EncodeLinesAs(const TextFileLines &file, Encoding encoding, bool whole) {
  std::string out = file.mark;
  for (std::size_t i = 0; i < file.lines.size(); ++i) {
    const TextFileLines::Line &line = file.lines[i];
    const bool last = i + 1 == file.lines.size();
    try {
      if (!line.bytes.empty() && !(whole && line.read)) {
        out += line.bytes;
        if (line.end.empty() && !last) out += EncodeLineText(file, encoding, file.lineEnd);
        continue;
      }
      out += EncodeLineText(file, encoding, line.text);
      const bool endless = line.end.empty() && last && !line.bytes.empty();
      out += EncodeLineText(file, encoding,
                            !line.end.empty() ? line.end
                            : endless         ? ""
                                              : file.lineEnd);
    } catch (const ConversionError &e) {
      throw ConversionError(i, e.what());
    }
  }
  return out;
}

}  // namespace

TextFileLines DecodeOwnUtf8Lines(const fs::path &path, std::string_view bytes) {
  TextFileLines file;
  if (bytes.starts_with("\xFF\xFE"))
    file.utf16 = "UTF-16LE";
  else if (bytes.starts_with("\xFE\xFF"))
    file.utf16 = "UTF-16BE";
  if (file.utf16)
    file.mark = bytes.substr(0, 2);
  else if (bytes.find('\0') != std::string_view::npos)
    file.utf16 = Utf16WithoutMark(bytes);
  if (file.utf16) {
    DecodeUtf16Lines(bytes.substr(file.mark.size()), file);
    // A NUL character or an over-long line refuses the file as in any text.
    std::string text;
    for (const auto &line : file.lines) {
      if (line.read) text += line.text;
      text += '\n';
    }
    CheckTextLines(path, text);
  } else {
    // NUL bytes that tell no UTF-16 refuse the file, naming their line.
    CheckTextLines(path, bytes);
    if (bytes.starts_with("\xEF\xBB\xBF")) file.mark = bytes.substr(0, 3);
    const MixedFile mixed = SurveyLines(bytes, file.mark.size(), !file.mark.empty(), true);
    file.encoding = mixed.mostlyGbk ? Encoding::Gbk : Encoding::Utf8;
    ForEachLine(bytes, file.mark.size(),
                [&](std::string_view text, std::size_t at, std::size_t next) {
                  TextFileLines::Line line;
                  line.bytes = bytes.substr(at, next - at);
                  line.end = bytes.substr(at + text.size(), next - at - text.size());
                  const bool ascii =
                      std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
                  if (ascii || ReadsAsUtf8(text, mixed)) {
                    line.text = text;
                  } else {
                    try {
                      line.text = GbkToUtf8(text);
                    } catch (const ConversionError &) {
                      // No GBK: as UTF-8 if it is, else unread.
                      line.text = text;
                      line.read = FirstBadUtf8(text) == std::string_view::npos;
                    }
                  }
                  file.lines.push_back(std::move(line));
                });
  }
  for (const auto &line : file.lines) {
    if (line.end.empty()) continue;
    file.lineEnd = line.end;
    break;
  }
  return file;
}

std::string EncodeTextFileLines(const fs::path &path, const TextFileLines &file) {
  const auto refuse = [&](const ConversionError &e) {
    return FileError(FileError::Kind::Unconvertible, path, "文字不是有效的UTF-8，无法写入",
                     e.offset() + 1);
  };
  try {
    return EncodeLinesAs(file, file.encoding, false);
  } catch (const ConversionError &e) {
    if (file.utf16 || file.encoding != Encoding::Gbk) throw refuse(e);
  }
  // GBK lacks a character of a line written: the file goes over to UTF-8.
  try {
    return EncodeLinesAs(file, Encoding::Utf8, true);
  } catch (const ConversionError &e) {
    throw refuse(e);
  }
}

std::string ReadText(const fs::path &path) { return DecodeTextFile(path, ReadBytes(path)); }

void WriteText(const fs::path &path, std::string_view text, Encoding encoding) {
  WriteBytes(path, Encode(path, text, encoding));
}

std::vector<std::string> ReadLines(const fs::path &path) { return SplitLines(ReadText(path)); }

std::string ReadOwnText(const fs::path &path) {
  const std::string bytes = ReadBytes(path);
  std::string text = DecodeGbk(path, bytes, 0, bytes);
  CheckTextLines(path, text);
  return text;
}

std::vector<std::string> ReadOwnLines(const fs::path &path) {
  return SplitLines(ReadOwnText(path));
}

void WriteLines(const fs::path &path, const std::vector<std::string> &lines, Encoding encoding) {
  WriteText(path, JoinLines(lines), encoding);
}

LineWriter::LineWriter(fs::path path, Encoding encoding)
    : path_(std::move(path)), encoding_(encoding) {}

void LineWriter::commit() { WriteLines(path_, lines_, encoding_); }

}  // namespace varnoth
