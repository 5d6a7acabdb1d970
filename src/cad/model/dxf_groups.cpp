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
