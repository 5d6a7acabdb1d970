#include "cad/model/dxf_codec.h"

#include <iconv.h>

#include <cstdint>

#include <cerrno>
#include <cstring>

namespace varnoth::cad {

void appendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

// Bytes that are not valid in the code page are held as U+F780 … U+F7FF.
constexpr char32_t kKeptByteBase = 0xF700;

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1));

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Replaces \U+XXXX by the character.
void decodeEscapes(std::string &v) {
  size_t i = v.find('\\');
  if (i == std::string::npos) return;
  std::string out(v, 0, i);
  while (i < v.size()) {
    if (v[i] == '\\' && i + 7 <= v.size() && (v[i + 1] == 'U' || v[i + 1] == 'u') &&
        v[i + 2] == '+') {
      int d[4];
      bool ok = true;
      for (int k = 0; ok && k < 4; ++k) ok = (d[k] = hexDigit(v[i + 3 + k])) >= 0;
      if (ok) {
        char32_t c = static_cast<char32_t>((d[0] << 12) | (d[1] << 8) | (d[2] << 4) | d[3]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 14 <= v.size() && v[i + 7] == '\\' &&
            (v[i + 8] == 'U' || v[i + 8] == 'u') && v[i + 9] == '+') {
          // A character beyond U+FFFF, written as its two surrogates.
          char32_t lo = 0;
          bool okLo = true;
          for (int k = 0; okLo && k < 4; ++k) {
            int h = hexDigit(v[i + 10 + k]);
            okLo = h >= 0;
            lo = (lo << 4) | static_cast<char32_t>(h < 0 ? 0 : h);
          }
          if (okLo && lo >= 0xDC00 && lo <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00));
            i += 14;
            continue;
          }
        }
        // ASCII is never escaped; leaving such text as it is keeps a read
        // and write of it stable.
        if (c >= 0x80 && !(c >= 0xD800 && c <= 0xDFFF)) {
          appendUtf8(out, c);
          i += 7;
          continue;
        }
      }
    }
    out += v[i++];
  }
  v.swap(out);
}

// Replaces the caret notation of control characters ("^J" line feed, "^M"
// carriage return, "^I" tab, "^@" … "^_") and "^ " (a caret) by the
// characters. A caret before anything else stays as it is.
void decodeCarets(std::string &v) {
  size_t i = v.find('^');
  if (i == std::string::npos) return;
  std::string out(v, 0, i);
  for (; i < v.size(); ++i) {
    const char c = v[i];
    if (c == '^' && i + 1 < v.size()) {
      const char n = v[i + 1];
      if (n == ' ') {
        out += '^';
        ++i;
        continue;
      }
      if (n >= '@' && n <= '_') {
        out += static_cast<char>(n - '@');
        ++i;
        continue;
      }
    }
    out += c;
  }
  v.swap(out);
}

}  // namespace

size_t utf8Char(std::string_view s, size_t i, char32_t &c) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char b0 = b(0);
  size_t n;
  if (b0 < 0x80) {
    c = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0 && b0 >= 0xC2) {
    n = 2, c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0 && b0 <= 0xF4) {
    n = 4, c = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(k) & 0x3F);
  }
  if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF))
    return 0;
  return n;
}

bool keptByte(char32_t c) { return c >= kKeptByteBase + 0x80 && c <= kKeptByteBase + 0xFF; }

bool utf8Version(std::string_view version) {
  static const char *const kUtf8[] = {"AC1021", "AC1024", "AC1027", "AC1032"};
  for (const char *v : kUtf8)
    if (version == v) return true;
  return false;
}

std::string iconvCodeName(std::string_view cp) {
  std::string u(cp);
  for (char &c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (u == "ANSI_936" || u == "GBK" || u == "GB2312") return "GBK";
  if (u == "ANSI_950" || u == "BIG5") return "BIG5";
  if (u == "ANSI_932") return "CP932";
  if (u == "ANSI_949") return "CP949";
  if (u == "ANSI_1361") return "JOHAB";
  if (u == "ANSI_874") return "CP874";
  // Only code pages that keep ASCII as it is; any other name is read as
  // the Chinese default.
  static const char *const kAnsi[] = {"1250", "1251", "1252", "1253", "1254",
                                      "1255", "1256", "1257", "1258"};
  static const char *const kDos[] = {"437", "850", "852", "855", "857", "860",
                                     "861", "863", "864", "865", "866", "869"};
  for (const char *c : kAnsi)
    if (u == std::string("ANSI_") + c) return std::string("CP") + c;
  for (const char *c : kDos)
    if (u == std::string("DOS") + c) return std::string("CP") + c;
  if (u == "DOS932") return "CP932";
  if (u == "DOS936") return "GBK";
  if (u == "DOS949") return "CP949";
  if (u == "DOS950") return "BIG5";
  if (u == "UTF8" || u == "UTF-8") return "UTF-8";
  return "GBK";
}

DxfTextCodec::DxfTextCodec(std::string_view codePage, bool utf8File) : utf8_(utf8File) {
  std::string name = iconvCodeName(codePage);
  if (name == "UTF-8") utf8_ = true;
  if (utf8_) return;
  iconv_t a = iconv_open("UTF-8", name.c_str());
  iconv_t b = iconv_open(name.c_str(), "UTF-8");
  if (a == kNoIconv || b == kNoIconv) {
    if (a != kNoIconv) iconv_close(a);
    if (b != kNoIconv) iconv_close(b);
    a = iconv_open("UTF-8", "GBK");
    b = iconv_open("GBK", "UTF-8");
  }
  toUtf8_ = a == kNoIconv ? nullptr : a;
  fromUtf8_ = b == kNoIconv ? nullptr : b;
}

DxfTextCodec::~DxfTextCodec() {
  if (toUtf8_) iconv_close(static_cast<iconv_t>(toUtf8_));
  if (fromUtf8_) iconv_close(static_cast<iconv_t>(fromUtf8_));
}

bool DxfTextCodec::needsDecode(std::string_view v) {
  for (char c : v)
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\\' || c == '^') return true;
  return false;
}

void DxfTextCodec::decode(std::string &value) const {
  if (!utf8_ && toUtf8_) {
    bool high = false;
    for (char c : value) high = high || static_cast<unsigned char>(c) >= 0x80;
    if (high) {
      iconv_t cd = static_cast<iconv_t>(toUtf8_);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      std::string out;
      out.resize(value.size() * 3 + 8);
      char *in = value.data();
      size_t inLeft = value.size();
      char *o = out.data();
      size_t outLeft = out.size();
      while (inLeft > 0) {
        size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) break;  // cannot happen: three bytes out per byte in
        // An invalid or cut-off sequence: the byte is kept as a private-use
        // character, which encode() turns back into the same byte.
        std::string kept;
        appendUtf8(kept, kKeptByteBase + static_cast<unsigned char>(*in++));
        --inLeft;
        std::memcpy(o, kept.data(), kept.size());
        o += kept.size();
        outLeft -= kept.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
      }
      out.resize(o - out.data());
      value.swap(out);
    }
  }
  // After the code page: the second byte of a GBK character may be a caret
  // or a backslash.
  decodeCarets(value);
  decodeEscapes(value);
}

// Converts the run of non-ASCII characters at i in one go; 0 (and nothing
// appended) when the run holds a kept byte or a character the code page
// lacks, which then go one by one.
size_t DxfTextCodec::convertRun(std::string_view s, size_t i, std::string &out) const {
  if (!fromUtf8_) return 0;
  size_t j = i;
  while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x80) {
    // U+F780 … U+F7FF (kept bytes) are EF 9E xx and EF 9F xx.
    if (static_cast<unsigned char>(s[j]) == 0xEF && j + 1 < s.size() &&
        (static_cast<unsigned char>(s[j + 1]) & 0xFE) == 0x9E)
      return 0;
    ++j;
  }
  if (j - i < 4) return 0;  // one character: no gain
  iconv_t cd = static_cast<iconv_t>(fromUtf8_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  const size_t at = out.size();
  out.resize(at + (j - i) * 2 + 8);
  char *in = const_cast<char *>(s.data() + i);
  size_t inLeft = j - i;
  char *o = out.data() + at;
  size_t outLeft = out.size() - at;
  if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
    out.resize(at);
    return 0;
  }
  out.resize(o - out.data());
  return j - i;
}

bool DxfTextCodec::needsEncode(std::string_view v) {
  for (char c : v) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 || b < 0x20 || c == '^') return true;
  }
  return false;
}

void DxfTextCodec::encode(std::string_view s, std::string &out) const {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      // A line break in a value would end it in the file: control characters
      // go in caret notation, and a caret itself as "^ ".
      if (b < 0x20) {
        out += '^';
        out += static_cast<char>(b + '@');
      } else if (b == '^') {
        out += "^ ";  // always, so that decode() gives back exactly this caret
      } else {
        out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    char32_t c;
    size_t n = utf8Char(s, i, c);
    if (n == 0) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    if (utf8_) {
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    if (size_t run = convertRun(s, i, out); run > 0) {
      i += run;
      continue;
    }
    if (keptByte(c)) {
      out += static_cast<char>(c - kKeptByteBase);
      i += n;
      continue;
    }
    bool done = false;
    if (fromUtf8_) {
      iconv_t cd = static_cast<iconv_t>(fromUtf8_);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char buf[16];
      char *in = const_cast<char *>(s.data() + i);
      size_t inLeft = n;
      char *o = buf;
      size_t outLeft = sizeof buf;
      if (iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1) && inLeft == 0) {
        out.append(buf, o);
        done = true;
      }
    }
    if (!done) {
      static const char *hex = "0123456789ABCDEF";
      auto escape = [&](char32_t u) {
        out += "\\U+";
        out += hex[(u >> 12) & 15];
        out += hex[(u >> 8) & 15];
        out += hex[(u >> 4) & 15];
        out += hex[u & 15];
      };
      if (c > 0xFFFF) {
        escape(0xD800 + ((c - 0x10000) >> 10));
        escape(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        escape(c);
      }
    }
    i += n;
  }
}

std::string binaryChunkHex(std::string_view bytes) {
  static const char *kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string binaryChunkBytes(std::string_view hex) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    bytes += static_cast<char>(hi < 0 ? 0 : lo < 0 ? hi : hi * 16 + lo);
  }
  return bytes;
}

}  // namespace varnoth::cad
