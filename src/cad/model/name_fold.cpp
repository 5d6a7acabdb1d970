#include "cad/model/name_fold.h"

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "cad/model/drawing.h"
#include "cad/model/dxf_codec.h"

namespace varnoth::cad {

namespace {

// The letters beyond ASCII that have an upper case of their own: each
// lower case with its upper case (Latin, Greek, Cyrillic).
std::unordered_map<char32_t, char32_t> AllLetterCases() {
  std::unordered_map<char32_t, char32_t> up;
  for (char32_t c = 0xE0; c <= 0xFE; ++c)
    if (c != 0xF7) up[c] = c - 0x20;
  up[0xFF] = 0x178;
  // Latin Extended-A: pairs of upper then lower case (the dotless i and the
  // long s have none of their own).
  for (char32_t c = 0x101; c <= 0x137; c += 2)
    if (c != 0x131) up[c] = c - 1;
  for (char32_t c = 0x13A; c <= 0x148; c += 2) up[c] = c - 1;
  for (char32_t c = 0x14B; c <= 0x177; c += 2) up[c] = c - 1;
  for (char32_t c : {0x17A, 0x17C, 0x17E}) up[c] = c - 1;
  // The pinyin letters with the third tone and the ü's.
  for (char32_t c = 0x1CE; c <= 0x1DC; c += 2) up[c] = c - 1;
  // Greek.
  for (char32_t c = 0x3B1; c <= 0x3C9; ++c)
    if (c != 0x3C2) up[c] = c - 0x20;
  up[0x3C2] = 0x3A3;
  for (auto [lo, hi] : {std::pair<char32_t, char32_t>{0x3AC, 0x386},
                        {0x3AD, 0x388},
                        {0x3AE, 0x389},
                        {0x3AF, 0x38A},
                        {0x3CA, 0x3AA},
                        {0x3CB, 0x3AB},
                        {0x3CC, 0x38C},
                        {0x3CD, 0x38E},
                        {0x3CE, 0x38F}})
    up[lo] = hi;
  // Cyrillic.
  for (char32_t c = 0x430; c <= 0x44F; ++c) up[c] = c - 0x20;
  for (char32_t c = 0x450; c <= 0x45F; ++c) up[c] = c - 0x50;
  return up;
}

// Of those, the letters whose both cases text of the code page holds.
using LetterCases = std::unordered_map<char32_t, char32_t>;
std::unique_ptr<LetterCases> CasesOf(std::string_view codePage) {
  const LetterCases all = AllLetterCases();
  const DxfTextCodec codec(codePage, false);
  auto held = [&](char32_t c) {
    std::string utf8, bytes;
    appendUtf8(utf8, c);
    codec.encode(utf8, bytes);
    return !bytes.empty() && bytes[0] != '\\';
  };
  auto out = std::make_unique<LetterCases>();
  for (const auto &[lo, hi] : all)
    if (held(lo) && held(hi)) out->emplace(lo, hi);
  return out;
}

const LetterCases &Cases(std::string_view codePage, bool unicode) {
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<LetterCases>, std::less<>> made;
  const std::string key = unicode ? std::string() : std::string(codePage);
  std::lock_guard<std::mutex> lock(guard);
  auto it = made.find(key);
  if (it == made.end())
    it = made.emplace(key,
                      unicode ? std::make_unique<LetterCases>(AllLetterCases()) : CasesOf(codePage))
             .first;
  return *it->second;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::string Fold(std::string_view name, const LetterCases &cases) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const auto b = static_cast<unsigned char>(name[i]);
    char32_t c = 0;
    const size_t n = b < 0x80 ? 0 : utf8Char(name, i, c);
    if (n == 0) {
      out += Upper(name[i]);
      ++i;
      continue;
    }
    if (auto it = cases.find(c); it != cases.end())
      appendUtf8(out, it->second);
    else
      out.append(name.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

std::string FoldedName(std::string_view name, std::string_view codePage, bool unicode) {
  bool ascii = true;
  for (char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out(name);
    for (char &c : out) c = Upper(c);
    return out;
  }
  return Fold(name, Cases(codePage, unicode));
}

std::string FoldedName(const Drawing &d, std::string_view name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x80)
      return FoldedName(name, d.codePage(), utf8Version(d.version()));
  return FoldedName(name, {}, false);
}

bool SameName(const Drawing &d, std::string_view a, std::string_view b) {
  // A letter and its other case take as many bytes: names of other lengths
  // are other names.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i], y = b[i];
    if (x == y) continue;
    if (static_cast<unsigned char>(x) < 0x80 && static_cast<unsigned char>(y) < 0x80) {
      if (Upper(x) != Upper(y)) return false;
      continue;
    }
    // From the character that holds the first byte beyond ASCII on.
    size_t from = i;
    while (from > 0 && (static_cast<unsigned char>(a[from]) & 0xC0) == 0x80) --from;
    return FoldedName(d, a.substr(from)) == FoldedName(d, b.substr(from));
  }
  return true;
}

}  // namespace varnoth::cad
