#include "common/fields.h"

#include <algorithm>
#include <vector>

#include "common/numfmt.h"
#include "common/ui.h"
#include "common/vberror.h"

namespace varnoth {

namespace {
// The byte offsets where each character of a UTF-8 text begins.
std::vector<std::size_t> CharStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  return starts;
}
}  // namespace

std::string CharMid(std::string_view text, int start, int count) {
  auto starts = CharStarts(text);
  int n = static_cast<int>(starts.size());
  if (start < 1 || start > n || count <= 0) return {};
  int end = std::min(n, start - 1 + count);
  std::size_t from = starts[start - 1];
  std::size_t to = end < n ? starts[end] : text.size();
  return std::string(text.substr(from, to - from));
}

std::string CharLeft(std::string_view text, int count) { return CharMid(text, 1, count); }

std::string CharRight(std::string_view text, int count) {
  int n = static_cast<int>(CharStarts(text).size());
  return count >= n ? std::string(text) : CharMid(text, n - count + 1, count);
}

std::string TrimBlanks(std::string_view text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = text.find_last_not_of(' ');
  return std::string(text.substr(b, e - b + 1));
}

int TextLength(std::string_view text) {
  int n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

namespace {

// Field n (from 1) of the line split at each `sep`, trimmed; nullopt when the
// line has no such field (the empty line has none).
std::optional<std::string> SplitField(std::string_view line, char sep, int n) {
  if (line.empty() || n < 1) return std::nullopt;
  size_t start = 0;
  for (int i = 1;; ++i) {
    size_t end = line.find(sep, start);
    if (i == n) {
      return TrimBlanks(line.substr(start, end == std::string_view::npos ? end : end - start));
    }
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

}  // namespace

std::string GetField(std::string_view line, int n) {
  std::optional<std::string> f = SplitField(line, ',', n);
  if (!f) throw SubscriptError();
  return *f;
}

std::optional<std::string> TryGetField(std::string_view line, int n) {
  return SplitField(line, ',', n);
}

std::string GetDashField(std::string_view text, int n) {
  std::optional<std::string> f = SplitField(text, '-', n);
  if (!f) throw SubscriptError();
  return *f;
}

std::optional<std::string> GetTabField(std::string_view line, int n, UiServices &ui) {
  std::optional<std::string> f = SplitField(line, '\t', n);
  if (!f) {
    ui.messageBox("指定的字符串没有第" + StrNumber(n) + "个！", "提示", MsgIcon::Stop);
  }
  return f;
}

std::string GetBlankField(std::string_view line, int n) {
  if (n < 1 || n > 6) return {};
  std::string t = TrimBlanks(line);
  size_t pos = 0;
  for (int i = 1; i <= 6; ++i) {
    size_t end = t.find(' ', pos);
    if (end == std::string::npos) end = t.size();
    if (i == n) return t.substr(pos, end - pos);
    pos = t.find_first_not_of(' ', end);
    if (pos == std::string::npos) return {};
  }
  return {};
}

std::string UpperAscii(std::string_view text) {
  std::string s(text);
  for (char &c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace varnoth
