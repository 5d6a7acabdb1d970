#include "common/textfile.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/file_replace.h"
#include "common/ui.h"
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

FileError::FileError(Kind kind, fs::path path, const std::string &detail, std::size_t line)
    : std::runtime_error(detail + ": " + path.string()),
      kind_(kind),
      path_(std::move(path)),
      detail_(detail),
      line_(line) {}

std::string FileErrorText(const FileError &e) {
  std::string text = ErrorNumberText(FileErrorNumber(e)) + "：" + e.path().string();
  if (e.line() > 0) text += " 第" + std::to_string(e.line()) + "行";
  switch (e.kind()) {
    case FileError::Kind::NotFound:
      return text + "\n文件不存在";
    case FileError::Kind::Unreadable:
      return text + "\n无法读取文件";
    case FileError::Kind::Unconvertible:
      return text + "\n文字的编码不对，无法转换";
    case FileError::Kind::Unwritable:
      break;
  }
  return text + "\n" + e.detail();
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

std::string Decode(const fs::path &path, const std::string &bytes, Encoding encoding) {
  try {
    if (encoding == Encoding::Gbk) return GbkToUtf8(bytes);
    std::string_view v(bytes);
    std::size_t skip = v.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    CheckUtf8(v.substr(skip));
    return std::string(v.substr(skip));
  } catch (const ConversionError &e) {
    std::size_t line = LineOfOffset(bytes, e.offset());
    throw FileError(FileError::Kind::Unconvertible, path,
                    std::string("not a ") + (encoding == Encoding::Gbk ? "GBK" : "UTF-8") +
                        " text file (line " + std::to_string(line) + ")",
                    line);
  }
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
                    std::string("text of line ") + std::to_string(line) + " cannot be written as " +
                        (encoding == Encoding::Gbk ? "GBK" : "UTF-8"),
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

void CheckUtf8(std::string_view text) {
  std::size_t bad = FirstBadUtf8(text);
  if (bad != std::string_view::npos) {
    throw ConversionError(bad, "invalid UTF-8 at byte " + std::to_string(bad));
  }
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

std::string ReadBytes(const fs::path &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    throw FileError(err == ENOENT ? FileError::Kind::NotFound : FileError::Kind::Unreadable, path,
                    "cannot open file (" + ErrnoText(err) + ")");
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throw FileError(FileError::Kind::Unreadable, path,
                      "cannot read file (" + ErrnoText(err) + ")");
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

void WriteBytes(const fs::path &path, std::string_view bytes, bool sync) {
  const FileReplace r = ReplaceFile(path, bytes, sync);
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

void SyncFileSystem(const fs::path &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

std::string ReadText(const fs::path &path, Encoding encoding) {
  return Decode(path, ReadBytes(path), encoding);
}

void WriteText(const fs::path &path, std::string_view text, Encoding encoding) {
  WriteBytes(path, Encode(path, text, encoding));
}

std::vector<std::string> ReadLines(const fs::path &path, Encoding encoding) {
  return SplitLines(ReadText(path, encoding));
}

void WriteLines(const fs::path &path, const std::vector<std::string> &lines, Encoding encoding) {
  WriteText(path, JoinLines(lines), encoding);
}

bool WriteLinesOrSay(UiServices &ui, const fs::path &path, const std::vector<std::string> &lines) {
  try {
    WriteLines(path, lines);
    return true;
  } catch (const FileError &e) {
    ui.messageBox(FileErrorText(e), "错误", MsgIcon::Stop);
    return false;
  }
}

LineWriter::LineWriter(fs::path path, Encoding encoding)
    : path_(std::move(path)), encoding_(encoding) {}

void LineWriter::commit() { WriteLines(path_, lines_, encoding_); }

}  // namespace varnoth
