#include "cad/model/dxf_groups.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cad/model/dxf_reader_state.h"
#include "common/fields.h"
#include "common/textfile.h"

namespace varnoth::cad {

namespace {

// The most bytes of a word of the file that a refusal quotes.
constexpr std::size_t kQuotedBytes = 40;

// Appends the characters of `text` as a quote shows them, as far as
// `most` bytes of `out` reach (at a character's end): each character a
// message cannot show as itself (UnshownCharacter: controls, format
// characters, line and paragraph separators), and each byte that is no
// valid UTF-8 or stands for one not valid in the file's encoding, as "?".
// Returns where in `text` it stopped.
std::size_t appendShown(std::string_view text, std::size_t most, std::string &out) {
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    const std::size_t n = utf8Char(text, i, c);
    const bool shown = n > 0 && !UnshownCharacter(c) && !keptByte(c);
    if (out.size() + (shown ? n : 1) > most) break;
    if (shown)
      out.append(text.substr(i, n));
    else
      out += '?';
    i += n > 0 ? n : 1;
  }
  return i;
}

// A word of the file as every refusal quotes it: as it stands when its
// start is ASCII, else read as the file's names are (`codec`; none: the
// word is read already); each character a message cannot show as itself
// (UnshownCharacter: controls, format characters, line and paragraph
// separators), and each byte that is not valid in the file's encoding,
// shown as "?"; cut at kQuotedBytes bytes at a character's end, "…"
// standing for the rest. So the quote is valid UTF-8 of one line and a few
// bytes that show as they read, however long or damaged the word.
std::string quotedDxfText(std::string_view word, const DxfTextCodec *codec) {
  std::string read;
  std::string_view text = word;
  bool more = false;  // bytes beyond those read
  const std::string_view head = word.substr(0, kQuotedBytes);
  if (codec && !std::all_of(head.begin(), head.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // Enough of the word for the bytes quoted: an escape of a control
    // character (seven bytes) is the least shown, one "?".
    constexpr std::size_t kRead = kQuotedBytes * 8;
    read.assign(word.substr(0, kRead));
    codec->decode(read);
    text = read;
    more = word.size() > kRead;
  }
  std::string out;
  const std::size_t i = appendShown(text, kQuotedBytes, out);
  if (i < text.size() || more) out += "…";
  return out;
}

// A name of the file (a section's, a table's, a block's) as a refusal puts
// it in its words: quoted as any word, between blanks; between “” when it
// would not show there (empty, or with a blank at an end).
std::string namedDxfWord(std::string_view name) {
  const std::string shown = quotedDxfText(name, nullptr);
  if (shown.empty() || shown.front() == ' ' || shown.back() == ' ') return "“" + shown + "”";
  return " " + shown + " ";
}

}  // namespace

std::string quoteName(std::string_view name) {
  std::string out = "“";
  appendShown(name, std::string::npos, out);
  return out + "”";
}

DxfError damagedDxf(const std::string &name, long line, const std::string &what) {
  const std::string where = "不是有效的 DXF 文件：第 " + std::to_string(line) + " 行" + what + "。";
  return DxfError(name.empty() ? where : quoteName(name) + " " + where, line);
}

std::string notAGroupCode(std::string_view line, const DxfTextCodec *codec) {
  return "应为组码，却是 \"" + quotedDxfText(line, codec) + "\"";
}

std::string missingGroupValue(int code) { return "的组码 " + std::to_string(code) + " 缺少值"; }

void refuseOtherDxfFormats(std::string_view data, const std::string &name) {
  if (data.starts_with("AutoCAD Binary DXF"))
    throw DxfError(quoteName(name) +
                   " 是二进制 DXF 文件，不能打开；请先将它另存为 ASCII DXF 文件。");
  if (data.size() >= 6 && data.starts_with("AC") &&
      (data.substr(0, 6).find_first_not_of("AC0123456789.") == std::string_view::npos) &&
      data.substr(0, std::min<size_t>(data.size(), 128)).find('\0') != std::string_view::npos)
    throw DxfError(quoteName(name) +
                   " 是 DWG 图形文件，不能直接打开；请先在 CAD 中将它另存为 DXF 文件。");
  const std::string_view head = data.substr(0, std::min<size_t>(data.size(), kDxfHeadBytes));
  if (const size_t nul = head.find('\0'); nul != std::string_view::npos) {
    const long line = static_cast<long>(std::count(head.begin(), head.begin() + nul, '\n')) + 1;
    throw DxfError(
        quoteName(name) + " 不是 DXF 文本文件：第 " + std::to_string(line) + " 行有空字符（NUL）。",
        line);
  }
}

bool finiteDxfNumber(std::string_view v) {
  return std::isfinite(std::strtod(std::string(v).c_str(), nullptr));
}

void refuseDxfNumber(int c, std::string_view value, const std::string &name, long line, bool range,
                     const DxfTextCodec *codec) {
  throw damagedDxf(name, line,
                   "的组码 " + std::to_string(c) + " 的值 \"" + quotedDxfText(value, codec) +
                       (range ? "\" 超出数的范围" : "\" 不是数"));
}

namespace {

// The value two lines after the first line that reads `var`, from the raw text.
std::string rawHeaderValue(std::string_view data, std::string_view var) {
  size_t limit = std::min<size_t>(data.size(), kDxfStyleBytes);
  std::string_view head = data.substr(0, limit);
  size_t pos = 0;
  while ((pos = head.find(var, pos)) != std::string_view::npos) {
    size_t eol = head.find('\n', pos);
    if (eol == std::string_view::npos) return {};
    std::string_view rest = head.substr(pos + var.size(), eol - pos - var.size());
    if (rest.find_first_not_of(" \t\r") == std::string_view::npos) {
      size_t l2 = head.find('\n', eol + 1);
      if (l2 == std::string_view::npos) return {};
      size_t l3 = head.find('\n', l2 + 1);
      std::string_view v =
          head.substr(l2 + 1, (l3 == std::string_view::npos ? head.size() : l3) - l2 - 1);
      while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.remove_suffix(1);
      while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
      return std::string(v);
    }
    pos = eol;
  }
  return {};
}

}  // namespace

DxfTextStyle dxfTextStyle(std::string_view head) {
  DxfTextStyle style;
  // The version as its value reads, against the known versions: a stray
  // control character in it must not change how the text is read.
  std::string version = rawHeaderValue(head, "$ACADVER");
  DxfTextCodec(std::string_view(), true).decode(version);
  style.utf8 = utf8Version(TrimBlanks(version));
  style.codePage = rawHeaderValue(head, "$DWGCODEPAGE");
  if (style.codePage.empty()) style.codePage = "ANSI_936";
  return style;
}

void DxfFraming::fail(const std::string &what, long line) const {
  throw damagedDxf(name_, line, what);
}

std::string_view DxfFraming::decoded(std::string_view value) {
  if (!DxfTextCodec::needsDecode(value)) return value;
  scratch_.assign(value);
  codec_.decode(scratch_);
  return scratch_;
}

bool DxfFraming::noteFrame(int code, std::string_view value, long line) {
  if (code == 0) word_ = decoded(value);
  // A name, decoded in its own place (the word of the 0 group stays).
  const auto name = [&](std::string &to) {
    to.assign(value);
    if (DxfTextCodec::needsDecode(to)) codec_.decode(to);
  };
  switch (at_) {
    case At::kBetween:
      if (code == 999) return false;  // comment
      if (code != 0) fail("应为 0 组（SECTION 或 EOF）", line - 1);
      if (word_ == "EOF") {
        at_ = At::kEof;
        return true;
      }
      if (word_ != "SECTION")
        fail("应为 SECTION，却是 \"" + quotedDxfText(word_, nullptr) + "\"", line);
      at_ = At::kUnnamed;
      sectionLine_ = line;
      return false;
    case At::kUnnamed:
      if (code == 999) return false;
      if (code != 2) fail("的段没有名称", sectionLine_);
      name(section_);
      for (const auto &s : sections_)
        if (s == section_) fail("的段" + namedDxfWord(section_) + "重复", sectionLine_);
      sections_.push_back(section_);
      if (section_ == "HEADER")
        at_ = At::kHeader;
      else if (section_ == "TABLES" || section_ == "BLOCKS" || section_ == "ENTITIES" ||
               section_ == "OBJECTS")
        at_ = At::kFirst;
      else
        at_ = At::kRaw;
      return false;
    case At::kHeader:
      if (code != 0) return false;
      if (word_ != "ENDSEC")
        fail("的 HEADER 段中出现 \"" + quotedDxfText(word_, nullptr) + "\"", line - 1);
      at_ = At::kBetween;
      return false;
    case At::kRaw:
      if (code != 0) return false;
      if (word_ == "EOF") fail("的" + namedDxfWord(section_) + "段缺少 ENDSEC", line - 1);
      if (word_ == "ENDSEC") at_ = At::kBetween;
      return false;
    case At::kFirst:
      if (code == 999) return false;
      if (code != 0) fail("应为 0 组", line - 1);
      at_ = At::kRecords;
      part_ = Part::kNext;
      recordStart(line - 1);
      return false;
    case At::kRecords:
      if (code == 0) {
        recordStart(line - 1);
      } else {  // the name of a table or block
        name(owner_);
        ownerNamed_ = true;
      }
      return false;
    case At::kEof:
      return false;
  }
  return false;
}

// A record starts in a section of records, its 0 group on line `line`.
void DxfFraming::recordStart(long line) {
  const std::string_view value = word_;
  const auto ends = [&] { at_ = At::kBetween; };
  if (section_ == "ENTITIES" || section_ == "OBJECTS") {
    if (value == "EOF") fail("的" + namedDxfWord(section_) + "段缺少 ENDSEC", line);
    if (value == "ENDSEC") ends();
    return;
  }
  const bool tables = section_ == "TABLES";
  if (part_ == Part::kHead) {
    if (tables && owner_.empty()) fail("的表没有名称", ownerLine_);
    part_ = Part::kBody;
  }
  if (part_ == Part::kBody) {
    if (value == (tables ? "ENDTAB" : "ENDBLK")) {
      part_ = Part::kEnd;
    } else if (value == "ENDSEC" || value == "EOF" || (tables && value == "TABLE")) {
      fail((tables ? "的表" : "的块") + namedDxfWord(owner_) +
               (tables ? "缺少 ENDTAB" : "缺少 ENDBLK"),
           line);
    }
    return;
  }
  if (value == (tables ? "TABLE" : "BLOCK")) {
    part_ = Part::kHead;
    owner_.clear();
    ownerNamed_ = false;
    ownerLine_ = line;
    return;
  }
  if (value != "ENDSEC")
    fail("的" + namedDxfWord(section_) + "段中出现 \"" + quotedDxfText(value, nullptr) + "\"",
         line);
  ends();
}

void DxfFraming::ended(long line) const {
  // Within a record the reader looks for the next one up to EOF; the frame
  // of a section and its variables it reads group by group.
  const bool records = at_ == At::kBetween || at_ == At::kRecords;
  fail(records ? "之后文件意外结束（缺少 EOF）" : "之后文件意外结束", line);
}

DxfLineStream::DxfLineStream(std::string_view bytes, std::string name)
    : name_(std::move(name)), style_(dxfTextStyle(bytes)), data_(bytes) {
  codec_.emplace(style_.codePage, style_.utf8);
}

DxfLineStream::DxfLineStream(const std::filesystem::path &path, std::size_t piece)
    : name_(path.string()), piece_(std::max<std::size_t>(piece, 1)) {
  fd_ = OpenRegularFile(path);
  try {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) unreadable();
    size_ = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
    begin();
    // The text style from as much of the file as the drawing reader looks at.
    if (done_ || data_.size() >= kDxfStyleBytes) {
      style_ = dxfTextStyle(data_);
    } else {
      std::string head(std::min(kDxfStyleBytes, size_), '\0');
      readAt(head.data(), head.size(), 0);
      style_ = dxfTextStyle(head);
    }
    codec_.emplace(style_.codePage, style_.utf8);
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

DxfLineStream::DxfLineStream(const DxfLineStream &from, Again)
    : name_(from.name_), style_(from.style_), piece_(from.piece_), size_(from.size_) {
  codec_.emplace(style_.codePage, style_.utf8);
  fd_ = ::fcntl(from.fd_, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) unreadable();
  try {
    begin();
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

DxfLineStream DxfLineStream::again() const {
  if (fd_ < 0) return DxfLineStream(data_, name_);
  return DxfLineStream(*this, Again{});
}

// The head at hand at once, for refuseOtherDxfFormats.
void DxfLineStream::begin() {
  done_ = false;
  capacity_ = std::max(piece_, kDxfHeadBytes);
  buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
  data_ = std::string_view(buffer_.get(), 0);
  fill();
}

// A fault of the file, or a file shorter than it was when it was opened
// (cut short while it is read): refused as the drawing reader refuses it.
void DxfLineStream::unreadable() const {
  throw DxfError("无法读取文件 " + quoteName(name_) + "。");
}

DxfLineStream::~DxfLineStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::string_view DxfLineStream::skipMark() {
  const std::size_t mark = pos_ == 0 ? dxfTextStart(data_) : 0;
  pos_ += mark;
  return data_.substr(0, mark);
}

std::string_view DxfLineStream::readLine() {
  std::size_t eol =
      eol_ != kNoLf && eol_ >= pos_ ? eol_ : data_.find('\n', std::max(pos_, scanned_));
  // The whole line and the byte after it at hand (or the end of the file), so
  // that atEnd() tells at once whether the line was the last.
  while (!done_ && (eol == kNoLf || eol + 1 >= data_.size())) {
    scanned_ = eol == kNoLf ? data_.size() : eol;
    fill();
    eol = data_.find('\n', std::max(pos_, scanned_));
  }
  return take(eol);
}

// lineFits where the bytes at hand hold no LF after pos_.
bool DxfLineStream::restFits(std::size_t bytes) {
  while (true) {
    const std::size_t have = data_.size() - pos_;
    if (done_ || have > bytes) return have <= bytes;
    fill();
    // (The bytes kept, now at pos_, hold no LF.)
    eol_ = data_.find('\n', pos_ + have);
    if (eol_ != kNoLf) return eol_ - pos_ < bytes;
  }
}

// How many bytes of the file there are from those read so far up to and
// with the next LF (all that are left when there is none), read ahead
// without keeping them.
std::size_t DxfLineStream::lineAhead() const {
  const std::size_t size = std::max(piece_, kDxfHeadBytes);
  const auto scratch = std::make_unique_for_overwrite<char[]>(size);
  std::size_t at = 0;
  while (true) {
    const std::size_t n = readAt(scratch.get(), size, offset_ + at);
    if (n == 0) return at;
    if (const void *lf = std::memchr(scratch.get(), '\n', n))
      return at + static_cast<std::size_t>(static_cast<const char *>(lf) - scratch.get()) + 1;
    at += n;
  }
}

// Reads up to `size` bytes of the file from `offset` into `to`, without
// moving on in it: fewer only where the file ends (as large as it was when
// it was opened).
std::size_t DxfLineStream::readAt(char *to, std::size_t size, std::size_t offset) const {
  size = std::min(size, size_ - std::min(offset, size_));
  std::size_t have = 0;
  while (have < size) {
    const ssize_t n = ::pread(fd_, to + have, size - have, static_cast<off_t>(offset + have));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) unreadable();
    have += static_cast<std::size_t>(n);
  }
  return have;
}

// Keeps the bytes not yet read at the start of the buffer and reads more
// after them, until the buffer is full or the file ends (as large as it was
// when it was opened; g_readPieceHook hears of each piece, so that a test
// can change the file while it is read). A line longer than
// the buffer makes it as large as the line, and a piece more, at once (its
// end looked for in the file first): so the line is held once, at its own
// size. Once the long line is read, the buffer is made small again.
void DxfLineStream::fill() {
  const std::size_t keep = data_.size() - pos_;
  const std::size_t base = std::max(piece_, kDxfHeadBytes);
  std::size_t want = keep + piece_;
  // (scanned_ at the end of the bytes kept: they hold no LF.)
  if (want > capacity_ && keep > 0 && scanned_ >= data_.size()) want = keep + lineAhead() + piece_;
  want = std::max(want, base);
  scanned_ -= std::min(scanned_, pos_);
  if (want > capacity_ || capacity_ >= 4 * want) {
    auto grown = std::make_unique_for_overwrite<char[]>(want);
    if (keep > 0) std::memcpy(grown.get(), data_.data() + pos_, keep);
    buffer_ = std::move(grown);
    capacity_ = want;
  } else if (keep > 0 && pos_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + pos_, keep);
  }
  pos_ = start_ = 0;
  eol_ = kNoLf;
  std::size_t have = keep;
  const std::size_t end = std::min(capacity_, keep + (size_ - offset_));
  while (have < end) {
    const ssize_t n = ::pread(fd_, buffer_.get() + have, end - have, static_cast<off_t>(offset_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) unreadable();
    have += static_cast<std::size_t>(n);
    offset_ += static_cast<std::size_t>(n);
    if (g_readPieceHook) g_readPieceHook(name_);
  }
  done_ = offset_ == size_;
  data_ = std::string_view(buffer_.get(), have);
}

}  // namespace varnoth::cad
