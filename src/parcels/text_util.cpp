#include "parcels/text_util.h"

namespace varnoth::parcels {

std::vector<std::string> Utf8Chars(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0xF0)
      n = 4;
    else if (c >= 0xE0)
      n = 3;
    else if (c >= 0xC0)
      n = 2;
    n = std::min(n, text.size() - i);
    out.emplace_back(text.substr(i, n));
    i += n;
  }
  return out;
}

std::string Utf8Mid(std::string_view text, std::size_t from, std::size_t count) {
  const std::vector<std::string> chars = Utf8Chars(text);
  std::string out;
  for (std::size_t i = from; i < chars.size() && i < from + count; ++i) out += chars[i];
  return out;
}

}  // namespace varnoth::parcels
