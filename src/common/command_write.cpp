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

// What becomes of a character GBK lacks in a text file the program writes.
enum class Lacking {
  Refused,       // the file is not written, the line is named
  QuestionMark,  // written as "?" (text copied from a drawing)
};

// A line holding a character GBK lacks, by its number from 1.
struct LineNotInGbk {
  std::size_t line = 0;
};

// Text lines turned into the bytes of a text file (GBK, CR LF) a batch at a
// time, so that lines of any number take no more than a batch. A batch ends
// with a line, so that no character is cut between two of them.
class GbkLines {
 public:
  GbkLines(const PieceWriter &out, Lacking lacking) : out_(out), lacking_(lacking) {}

  void add(std::string_view line) {
    batch_.append(line);
    batch_.append("\r\n");
    if (batch_.size() >= kBatch) flush();
  }

  // Converts and writes the lines still held; throws LineNotInGbk for the
  // first line that cannot be written.
  void flush() {
    if (batch_.empty()) return;
    if (lacking_ == Lacking::QuestionMark) {
      out_(Utf8ToGbkOrQuestion(batch_));
    } else {
      std::string bytes;
      try {
        bytes = Utf8ToGbk(batch_);
      } catch (const ConversionError &e) {
        throw LineNotInGbk{linesBefore_ + LineAt(batch_, FirstFailure(e.offset()))};
      }
      out_(bytes);
    }
    linesBefore_ += static_cast<std::size_t>(std::count(batch_.begin(), batch_.end(), '\n'));
    batch_.clear();
  }

 private:
  static constexpr std::size_t kBatch = std::size_t{1} << 20;

  // The first byte that cannot be written, given one that cannot: bytes
  // that are no UTF-8 are found before any conversion, and a character GBK
  // lacks may come before them.
  std::size_t FirstFailure(std::size_t failed) const {
    try {
      Utf8ToGbk(std::string_view(batch_).substr(0, failed));
    } catch (const ConversionError &e) {
      return e.offset();
    }
    return failed;
  }

  const PieceWriter &out_;
  Lacking lacking_;
  std::string batch_;
  std::size_t linesBefore_ = 0;  // the line ends written before the batch
};

// The lines of a vector, each in turn.
std::function<void(const LineSink &)> EachOf(const std::vector<std::string> &lines) {
  return [&lines](const LineSink &line) {
    for (const std::string &l : lines) line(l);
  };
}

// The one way text lines are written: made as they are written, converted a
// batch at a time and replaced through a temporary copy.
bool WriteGbkLinesOrSay(UiServices &ui, const fs::path &path,
                        const std::function<void(const LineSink &)> &make, Lacking lacking,
                        const WriteFailureBox &box) {
  const auto write = [&](const PieceWriter &out) {
    GbkLines lines(out, lacking);
    make([&](std::string_view line) { lines.add(line); });
    lines.flush();
  };
  try {
    return WritePiecesOrSay(ui, path, write, box);
  } catch (const LineNotInGbk &e) {
    Say(ui, box, path, "第" + std::to_string(e.line) + "行有GBK编码中没有的字");
  }
  return false;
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

bool WritePiecesOrSay(UiServices &ui, const fs::path &path,
                      const std::function<void(const PieceWriter &)> &make,
                      const WriteFailureBox &box) {
  bool made = false;
  const FileReplace r = ReplaceFileWith(path, [&](const PieceWriter &out) {
    made = true;
    make(out);
  });
  if (r.ok()) return true;
  // The file could not even be begun: a fault in what it would hold is told
  // first all the same.
  if (!made) make([](std::string_view) {});
  Say(ui, box, path, ReplaceFailureReason(r));
  return false;
}

bool WriteLinesOrSay(UiServices &ui, const fs::path &path,
                     const std::function<void(const LineSink &)> &make,
                     const WriteFailureBox &box) {
  return WriteGbkLinesOrSay(ui, path, make, Lacking::Refused, box);
}

bool WriteOrSay(UiServices &ui, const fs::path &path, const std::vector<std::string> &lines,
                const WriteFailureBox &box) {
  return WriteGbkLinesOrSay(ui, path, EachOf(lines), Lacking::Refused, box);
}

bool WriteDrawingTextOrSay(UiServices &ui, const fs::path &path,
                           const std::vector<std::string> &lines, const WriteFailureBox &box) {
  return WriteGbkLinesOrSay(ui, path, EachOf(lines), Lacking::QuestionMark, box);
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
