#include "cad/model/dxf_groups.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cad/model/dxf_reader_state.h"
#include "common/textfile.h"

namespace varnoth::cad {

DxfError damagedDxf(const std::string &name, long line, const std::string &what) {
  const std::string where = "不是有效的 DXF 文件：第 " + std::to_string(line) + " 行" + what + "。";
  return DxfError(name.empty() ? where : quoteName(name) + " " + where, line);
}

std::string notAGroupCode(std::string_view line) {
  return "应为组码，却是 \"" + std::string(line.substr(0, 40)) + "\"";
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

void refuseDxfNumber(int c, std::string_view value, const std::string &name, long line,
                     bool range) {
  throw damagedDxf(name, line,
                   "的组码 " + std::to_string(c) + " 的值 \"" + std::string(value.substr(0, 40)) +
                       (range ? "\" 超出数的范围" : "\" 不是数"));
}

void DxfFraming::fail(const std::string &what, long line) const {
  throw damagedDxf(name_, line, what);
}

bool DxfFraming::note(int code, std::string_view value, long line) {
  switch (at_) {
    case At::kBetween:
      if (code == 999) return false;  // comment
      if (code != 0) fail("应为 0 组（SECTION 或 EOF）", line - 1);
      if (value == "EOF") return true;
      if (value != "SECTION")
        fail("应为 SECTION，却是 \"" + std::string(value.substr(0, 40)) + "\"", line);
      at_ = At::kUnnamed;
      sectionLine_ = line;
      return false;
    case At::kUnnamed:
      if (code == 999) return false;
      if (code != 2) fail("的段没有名称", sectionLine_);
      section_ = value;
      for (const auto &s : sections_)
        if (s == section_) fail("的段 " + section_ + " 重复", sectionLine_);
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
      if (value != "ENDSEC") fail("的 HEADER 段中出现 \"" + std::string(value) + "\"", line - 1);
      at_ = At::kBetween;
      return false;
    case At::kRaw:
      if (code != 0) return false;
      if (value == "EOF") fail("的 " + section_ + " 段缺少 ENDSEC", line - 1);
      if (value == "ENDSEC") at_ = At::kBetween;
      return false;
    case At::kFirst:
      if (code == 999) return false;
      if (code != 0) fail("应为 0 组", line - 1);
      at_ = At::kRecords;
      part_ = Part::kNext;
      recordStart(value, line - 1);
      return false;
    case At::kRecords:
      if (code == 0) {
        recordStart(value, line - 1);
      } else if (code == 2 && part_ == Part::kHead && !ownerNamed_) {
        owner_ = value;
        ownerNamed_ = true;
      }
      return false;
  }
  return false;
}

// A record starts in a section of records, its 0 group on line `line`.
void DxfFraming::recordStart(std::string_view value, long line) {
  const auto ends = [&] { at_ = At::kBetween; };
  if (section_ == "ENTITIES" || section_ == "OBJECTS") {
    if (value == "EOF") fail("的 " + section_ + " 段缺少 ENDSEC", line);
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
      fail(tables ? "的表 " + owner_ + " 缺少 ENDTAB" : "的块 " + owner_ + " 缺少 ENDBLK", line);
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
  if (value != "ENDSEC") fail("的 " + section_ + " 段中出现 \"" + std::string(value) + "\"", line);
  ends();
}

void DxfFraming::ended(long line) const {
  // Within a record the reader looks for the next one up to EOF; the frame
  // of a section and its variables it reads group by group.
  const bool records = at_ == At::kBetween || at_ == At::kRecords;
  fail(records ? "之后文件意外结束（缺少 EOF）" : "之后文件意外结束", line);
}

DxfLineStream::DxfLineStream(std::string_view bytes, std::string name)
    : name_(std::move(name)), data_(bytes) {}

DxfLineStream::DxfLineStream(const std::filesystem::path &path, std::size_t piece)
    : name_(path.string()), piece_(std::max<std::size_t>(piece, 1)) {
  fd_ = OpenRegularFile(path);
  done_ = false;
  // The head at hand at once, for refuseOtherDxfFormats.
  buffer_.resize(std::max(piece_, kDxfHeadBytes));
  try {
    fill();
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

DxfLineStream::~DxfLineStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::string_view DxfLineStream::skipMark() {
  const std::size_t mark = pos_ == 0 ? dxfTextStart(data_) : 0;
  pos_ += mark;
  return data_.substr(0, mark);
}

std::string_view DxfLineStream::line() {
  // The whole line and the byte after it at hand (or the end of the file), so
  // that atEnd() tells at once whether the line was the last.
  while (!done_) {
    const std::size_t eol = data_.find('\n', std::max(pos_, scanned_));
    if (eol != std::string_view::npos && eol + 1 < data_.size()) break;
    scanned_ = eol == std::string_view::npos ? data_.size() : eol;
    fill();
  }
  start_ = pos_;
  std::size_t crs = 0;
  bool lf = false;
  const std::string_view l = takeDxfLine(data_, pos_, crs, lf);
  ++line_;
  return l;
}

// Keeps the bytes not yet read at the start of the buffer and reads more
// after them, until the buffer is full or the file ends; a line longer than
// the buffer doubles it.
void DxfLineStream::fill() {
  const std::size_t keep = data_.size() - pos_;
  if (keep > 0 && pos_ > 0) std::memmove(buffer_.data(), buffer_.data() + pos_, keep);
  scanned_ -= std::min(scanned_, pos_);
  pos_ = start_ = 0;
  if (buffer_.size() < keep + piece_) buffer_.resize(std::max(keep + piece_, 2 * keep));
  std::size_t have = keep;
  while (have < buffer_.size()) {
    const ssize_t n = ::read(fd_, buffer_.data() + have, buffer_.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw DxfError("无法读取文件 " + quoteName(name_) + "。");
    if (n == 0) {
      done_ = true;
      break;
    }
    have += static_cast<std::size_t>(n);
  }
  data_ = std::string_view(buffer_.data(), have);
}

}  // namespace varnoth::cad
