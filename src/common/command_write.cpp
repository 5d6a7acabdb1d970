#include "common/command_write.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "common/file_replace.h"
#include "common/textfile.h"

namespace varnoth {

namespace fs = std::filesystem;

namespace {

void Say(UiServices &ui, const WriteFailureBox &box, const fs::path &path,
         std::string_view reason) {
  const std::string words = box.text.empty() ? "无法写入文件：" + path.string() : box.text;
  ui.messageBox(WriteFailureText(words, path, reason), box.title, box.icon);
}

// The 1-based line of a byte offset in text.
std::size_t LineAt(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

// The bytes the character at `at` takes: the length its lead byte claims,
// counting only the continuation bytes that are there (one for a stray byte).
std::size_t ClaimedLength(std::string_view s, std::size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  const std::size_t len = (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
  std::size_t n = 1;
  while (n < len && at + n < s.size() && (static_cast<unsigned char>(s[at + n]) & 0xC0) == 0x80)
    ++n;
  return n;
}

// Where the stretch of valid UTF-8 that begins at `from` ends.
std::size_t ValidUntil(std::string_view utf8, std::size_t from) {
  try {
    CheckUtf8(utf8.substr(from));
  } catch (const ConversionError &e) {
    return from + e.offset();
  }
  return utf8.size();
}

}  // namespace

std::string WriteFailureText(std::string_view words, const fs::path &path,
                             std::string_view reason) {
  std::string text(words);
  if (!text.empty()) text += "\n";
  if (words.find(path.string()) == std::string_view::npos) text += "文件：" + path.string() + "\n";
  return text + std::string(reason);
}

std::string GbkFileBytes(const std::vector<std::string> &lines) {
  return Utf8ToGbk(JoinLines(lines));
}

bool WriteOrSay(UiServices &ui, const fs::path &path, std::string_view bytes,
                const WriteFailureBox &box) {
  const FileReplace r = ReplaceFile(path, bytes);
  if (r.ok()) return true;
  Say(ui, box, path, ReplaceFailureReason(r));
  return false;
}

std::string Utf8ToGbkOrQuestion(std::string_view utf8, std::size_t *questionMarks) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw ConversionError(0, "no conversion to GBK");
  const struct Closer {
    iconv_t cd;
    ~Closer() { iconv_close(cd); }
  } closer{cd};
  std::string out;
  out.reserve(utf8.size() + 16);
  std::size_t count = 0;
  // One pass: iconv stops before a character GBK lacks and goes on after its
  // "?" from where it stopped. It is handed the text a short piece at a
  // time, as on a stop it may go over the piece it was given once more: so
  // a stop costs no more than the piece, however long the text.
  constexpr std::size_t kPiece = 64;
  char buffer[kPiece];  // GBK never takes more bytes than UTF-8
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::size_t end = ValidUntil(utf8, pos);
    char *in = const_cast<char *>(utf8.data() + pos);
    std::size_t inLeft = end - pos;
    while (inLeft > 0) {
      // A piece may end inside a character: iconv then stops before it
      // (EINVAL) and the next piece begins with it.
      std::size_t pieceLeft = std::min(inLeft, kPiece);
      const std::size_t given = pieceLeft;
      char *o = buffer;
      std::size_t oLeft = sizeof buffer;
      const std::size_t r = iconv(cd, &in, &pieceLeft, &o, &oLeft);
      const int err = errno;
      inLeft -= given - pieceLeft;
      out.append(buffer, static_cast<std::size_t>(o - buffer));
      if (r != static_cast<std::size_t>(-1) || err == E2BIG ||
          (err == EINVAL && inLeft > pieceLeft))
        continue;
      const std::size_t n =
          std::min(ClaimedLength(utf8, static_cast<std::size_t>(in - utf8.data())), inLeft);
      out += '?';
      ++count;
      in += n;
      inLeft -= n;
    }
    if (end == utf8.size()) break;
    // Bytes that are no UTF-8: a "?" for the character they claim to be.
    out += '?';
    ++count;
    pos = end + ClaimedLength(utf8, end);
  }
  if (questionMarks) *questionMarks = count;
  return out;
}

bool WriteDrawingTextOrSay(UiServices &ui, const fs::path &path,
                           const std::vector<std::string> &lines, const WriteFailureBox &box) {
  return WriteOrSay(ui, path, Utf8ToGbkOrQuestion(JoinLines(lines)), box);
}

bool WriteOrSay(UiServices &ui, const fs::path &path, const std::vector<std::string> &lines,
                const WriteFailureBox &box) {
  const std::string text = JoinLines(lines);
  std::string bytes;
  try {
    bytes = Utf8ToGbk(text);
  } catch (const ConversionError &e) {
    Say(ui, box, path, "第" + std::to_string(LineAt(text, e.offset())) + "行有GBK编码中没有的字");
    return false;
  }
  return WriteOrSay(ui, path, bytes, box);
}

bool WriteAllOrSay(UiServices &ui, const std::vector<std::pair<fs::path, std::string>> &files,
                   const WriteFailureBox &box) {
  std::size_t failed = 0;
  const FileReplace r = ReplaceFiles(files, &failed);
  if (r.ok()) return true;
  Say(ui, box, files[failed].first, ReplaceFailureReason(r));
  return false;
}

}  // namespace varnoth
