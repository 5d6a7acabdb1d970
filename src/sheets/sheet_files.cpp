#include "sheets/sheet_files.h"

#include <vector>

#include "common/vberror.h"

namespace varnoth::sheets {

namespace {

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> chars;
  size_t i = 0;
  while (i < text.size()) {
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    chars.push_back(text.substr(i, n));
    i += n;
  }
  return chars;
}

// Characters `first` to `last` (counted from 1) of the characters given.
std::string Mid(const std::vector<std::string_view> &chars, size_t first, size_t last) {
  std::string s;
  for (size_t k = first; k <= last && k <= chars.size(); ++k) s += chars[k - 1];
  return s;
}

// The number a text begins with; 0 when none, or beyond the number range.
double Leading(const std::string &text) {
  try {
    return LeadingNumber(text);
  } catch (const std::exception &) {
    return 0;
  }
}

}  // namespace

std::string SheetFileName(const SheetCorner &corner) {
  return FormatTfh500(corner.e, corner.n) + ".dxf";
}

SheetCorner SheetFileCorner(std::string_view path) {
  std::vector<std::string_view> all = Characters(path);
  std::vector<std::string_view> name(all.end() - std::min<size_t>(all.size(), 18), all.end());
  return {Leading(Mid(name, 9, 14)) * 1000, Leading(Mid(name, 1, 7)) * 1000};
}

std::array<double, 12> SheetOutline(const SheetCorner &c) {
  return {c.e, c.n, 0, c.e + 250, c.n, 0, c.e + 250, c.n + 200, 0, c.e, c.n + 200, 0};
}

cad::Point3 SheetCentre(const SheetCorner &c) { return {c.e + 125, c.n + 100, 0}; }

SheetLabel SheetLabelOf(const cad::Point3 &p) {
  return {FormatTfh500(p.x, p.y), {p.x + 25, p.y + 90, p.z}};
}

}  // namespace varnoth::sheets
