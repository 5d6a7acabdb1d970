#include "office/package.h"

#include <iconv.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "common/file_replace.h"
#include "common/textfile.h"

namespace varnoth::office {

namespace {

// The most that deflate's output inflates to, per compressed byte.
constexpr zip_uint64_t kMostInflation = 1032;

}  // namespace

PackageBytes ReadPackage(const std::string &path, std::uint64_t most) {
  return std::make_shared<const std::string>(
      ReadBytes(path, size_t(most), "工作簿或文档（.xlsx、.docx）"));
}

ZipReader::ZipReader(PackageBytes bytes) : held_(std::move(bytes)) {
  if (!held_) return;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t *src = zip_source_buffer_create(held_->data(), held_->size(), 0, &err);
  if (src) {
    z = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!z) zip_source_free(src);
  }
  zip_error_fini(&err);
}

namespace {

// Reads a part, counting what it inflates to in `inflated` and stopping once
// that passes kMaxInflatedBytes (`*tooLarge` then set).
std::optional<std::string> ReadCounted(zip_t *z, const std::string &name, std::uint64_t &inflated,
                                       bool *tooLarge) {
  zip_stat_t st;
  if (zip_stat(z, name.c_str(), 0, &st) != 0) return std::nullopt;
  const std::uint64_t left = kMaxInflatedBytes - std::min(inflated, kMaxInflatedBytes);
  zip_file_t *f = zip_fopen(z, name.c_str(), 0);
  if (!f) return std::nullopt;
  // Read as the data comes: a damaged directory may claim any size, and the
  // size is only believed once the data bears it out. The text is made once
  // at the size claimed, as far as the compressed bytes can inflate to it.
  zip_uint64_t room = st.size;
  if ((st.valid & ZIP_STAT_COMP_SIZE) && st.comp_size < st.size / kMostInflation)
    room = st.comp_size * kMostInflation + (zip_uint64_t(1) << 16);
  // Past that, a claimed size is not believed ahead of the data either.
  room = std::min({room, zip_uint64_t(1) << 26, left + 1});
  std::string data;
  try {
    data.reserve(size_t(room));
  } catch (const std::exception &) {
    // The room is only a hint: without it the text grows as the data comes.
  }
  char buf[65536];
  zip_int64_t got = 0;
  bool past = false;
  while ((got = zip_fread(f, buf, sizeof buf)) > 0) {
    const size_t size = data.size() + size_t(got);
    // Counted as it inflates: the part that passes what is left is refused
    // there, whatever it claims.
    if (size > left) {
      past = *tooLarge = true;
      break;
    }
    // Past the size claimed the part is refused, whatever follows.
    if (size > st.size) {
      got = -1;
      break;
    }
    // Once the claim is borne out as far as the hint, the rest of it is made
    // room for at once, not by doubling past what the part holds.
    if (size > data.capacity()) {
      try {
        data.reserve(size_t(std::min(st.size, left)));
      } catch (const std::exception &) {
      }
    }
    data.append(buf, size_t(got));
  }
  zip_fclose(f);
  if (past || got < 0 || data.size() != st.size) return std::nullopt;
  inflated += data.size();
  return data;
}

}  // namespace

std::optional<std::string> ReadEntry(ZipReader &zr, const std::string &name) {
  if (!zr.z) return std::nullopt;
  return ReadCounted(zr.z, name, zr.inflated, &zr.tooLarge);
}

std::optional<std::string> ReadEntry(zip_t *z, const std::string &name) {
  std::uint64_t inflated = 0;
  bool tooLarge = false;
  return ReadCounted(z, name, inflated, &tooLarge);
}

namespace {
// The bound of what a package inflates to, in the words of its refusals.
std::string InflatedBound() {
  return "解压后超过" + std::to_string(kMaxInflatedBytes) + "字节（最多" +
         std::to_string(kMaxInflatedBytes >> 20) + " MB）";
}
}  // namespace

std::string InflatedTooMuch() { return "文件太大：" + InflatedBound(); }

std::string InflatedTooMuch(const std::string &part) {
  return "文件太大：读到部件 " + part + " 时，" + InflatedBound();
}

std::uint64_t XmlNodes(std::string_view data, std::uint64_t most) {
  const char *p = data.data();
  const char *const end = p + data.size();
  // Past the first `what` from `from` on; the end when there is none.
  const auto past = [end](const char *from, std::string_view what) {
    const void *at = memmem(from, size_t(end - from), what.data(), what.size());
    return at ? static_cast<const char *>(at) + what.size() : end;
  };
  const auto starts = [&p, end](std::string_view what) {
    return size_t(end - p) >= what.size() && std::string_view(p, what.size()) == what;
  };
  std::uint64_t n = 0;
  while (p < end && n <= most) {
    const char *lt = static_cast<const char *>(memchr(p, '<', size_t(end - p)));
    if (lt != p) ++n;  // a text, up to the markup or the end
    if (!lt || lt + 1 == end) break;
    p = lt + 1;
    if (*p == '/') {  // an end tag
      p = past(p, ">");
      continue;
    }
    ++n;  // an element, a comment, a CDATA section, a declaration or an instruction
    if (starts("!--")) {
      p = past(p + 3, "-->");
    } else if (starts("![CDATA[")) {
      p = past(p + 8, "]]>");
    } else if (*p == '!') {
      p = past(p, ">");
    } else if (*p == '?') {
      // A declaration's attributes, counted as its '='; an instruction's
      // text taken so counts more, never less.
      const char *close = past(p, "?>");
      n += std::uint64_t(std::count(p, close, '='));
      p = close;
    } else {
      // A start tag: an attribute for each '=' outside the quoted values.
      while (p < end && *p != '>') {
        if (*p == '=') {
          ++n;
        } else if (*p == '"' || *p == '\'') {
          const void *q = memchr(p + 1, *p, size_t(end - p - 1));
          if (!q) return n;  // the parser stops at the value left open
          p = static_cast<const char *>(q);
        }
        ++p;
      }
      if (p < end) ++p;  // past the '>'
    }
  }
  return n;
}

bool CountXmlNodes(std::string_view data, std::uint64_t *nodes) {
  const std::uint64_t left = kMaxXmlNodes - std::min(*nodes, kMaxXmlNodes);
  const std::uint64_t n = XmlNodes(data, left);
  if (n > left) return false;
  *nodes += n;
  return true;
}

std::string TooManyXmlNodes(const std::string &part) {
  return "文件太大：读到部件 " + part + " 时，XML 元素、属性和文字累计超过" +
         std::to_string(kMaxXmlNodes) + "个";
}

std::string TooMuchHeld(const std::string &part, std::uint64_t most) {
  return "文件太大：读到部件 " + part + " 时，读入内存的内容累计超过" + std::to_string(most) +
         "字节（最多" + std::to_string(most >> 20) + " MB）";
}

std::vector<std::string> EntryNames(zip_t *z) {
  std::vector<std::string> names;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i)
    if (const char *name = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
      names.push_back(name);
  return names;
}

std::string PartNamedTwice(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  const auto twice = std::adjacent_find(names.begin(), names.end());
  if (twice != names.end()) return "包中有两个同名的部件 " + *twice;
  // Part names are one name whatever the case of their ASCII letters; a
  // folder's entry ("xl/") names no part.
  const auto folded = [](std::string s) {
    for (char &c : s)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
  };
  std::vector<std::pair<std::string, std::string>> keyed;
  for (const std::string &name : names)
    if (!name.ends_with('/')) keyed.push_back({folded(name), name});
  std::sort(keyed.begin(), keyed.end());
  const auto alike = std::adjacent_find(
      keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first == b.first; });
  if (alike == keyed.end()) return {};
  return "包中有两个同名的部件 " + alike->second + " 与 " + std::next(alike)->second +
         "（部件名不分大小写）";
}

void AppendXml(const pugi::xml_node &node, std::string *out) {
  struct Appender : pugi::xml_writer {
    std::string *out;
    explicit Appender(std::string *o) : out(o) {}
    void write(const void *data, size_t size) override {
      out->append(static_cast<const char *>(data), size);
    }
  } writer(out);
  node.print(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
}

std::string Serialize(const pugi::xml_document &doc) {
  std::string out;
  AppendXml(doc, &out);
  return out;
}

std::string WithDeclaration(const pugi::xml_document &doc) {
  if (doc.first_child().type() == pugi::node_declaration) return Serialize(doc);
  return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "\r\n" +
         Serialize(doc);
}

std::string ResolvePart(const std::string &baseDir, const std::string &target) {
  std::string t = target.empty() || target[0] != '/' ? baseDir + target : target.substr(1);
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= t.size()) {
    size_t slash = t.find('/', start);
    std::string seg =
        t.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (const std::string &p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

std::string DirOf(const std::string &part) {
  const size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

long LineOf(std::string_view data, ptrdiff_t offset) {
  const size_t at = std::min(size_t(std::max<ptrdiff_t>(offset, 0)), data.size());
  return 1 + long(std::count(data.begin(), data.begin() + long(at), '\n'));
}

namespace {

// What is wrong with a part's XML, in the words of the program's messages.
std::string XmlFault(pugi::xml_parse_status status) {
  switch (status) {
    case pugi::status_out_of_memory:
      return "内存不足，无法读取";
    case pugi::status_unrecognized_tag:
      return "XML 格式不对（无法识别的标记）";
    case pugi::status_bad_pi:
      return "XML 格式不对（处理指令不完整）";
    case pugi::status_bad_comment:
      return "XML 格式不对（注释不完整）";
    case pugi::status_bad_cdata:
      return "XML 格式不对（CDATA 段不完整）";
    case pugi::status_bad_doctype:
      return "XML 格式不对（文档类型声明不对）";
    case pugi::status_bad_pcdata:
      return "XML 格式不对（文字内容不对）";
    case pugi::status_bad_start_element:
      return "XML 格式不对（开始标记不完整）";
    case pugi::status_bad_attribute:
      return "XML 格式不对（属性不对）";
    case pugi::status_bad_end_element:
      return "XML 格式不对（结束标记不完整）";
    case pugi::status_end_element_mismatch:
      return "XML 格式不对（开始标记和结束标记不配对）";
    case pugi::status_no_document_element:
      return "XML 格式不对（没有根元素）";
    default:
      return "XML 格式不对";
  }
}

}  // namespace

namespace {

bool NameIs(std::string_view name, std::initializer_list<std::string_view> spellings) {
  for (std::string_view s : spellings)
    if (name.size() == s.size() && strncasecmp(name.data(), s.data(), s.size()) == 0) return true;
  return false;
}

// The XML declaration a part's text begins with, read by its grammar (XML
// 1.0's XMLDecl): "<?xml", version, then encoding and standalone when they
// are there, each of them once, after a blank and in that order, each name
// in lower case and each value quoted, then "?>". `found` when the text
// begins with one, well formed or not: "<?xml" in any case, then a blank or
// "?". `fault` says what keeps it from being one, `faultAt` where; `at`
// and `size` are where the name of its encoding is, `size` 0 when it names
// none.
struct Declaration {
  bool found = false;
  size_t at = 0, size = 0;
  std::string fault;
  size_t faultAt = 0;
  std::string_view name(std::string_view text) const { return text.substr(at, size); }
};

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// A value of outside text as a message quotes it: its first 40 bytes at
// most, on one line.
std::string Quoted(std::string_view value) {
  size_t n = std::min<size_t>(value.size(), 40);
  while (n < value.size() && n > 0 && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80) --n;
  return "“" + ShownOnOneLine(value.substr(0, n)) + (n < value.size() ? "…" : "") + "”";
}

// Why `value` is not what the declaration's attribute `attribute` (0
// version, 1 encoding, 2 standalone) may hold; empty when it is.
std::string BadValue(int attribute, std::string_view value) {
  switch (attribute) {
    case 0:
      if (value.size() > 2 && value.starts_with("1.") &&
          std::all_of(value.begin() + 2, value.end(), Digit))
        return {};
      return "版本号" + Quoted(value) + "不对，应为“1.”后跟数字，如 1.0";
    case 1:
      if (value.empty()) return "编码名是空的";
      if (Letter(value[0]) && std::all_of(value.begin(), value.end(), [](char c) {
            return Letter(c) || Digit(c) || c == '.' || c == '_' || c == '-';
          }))
        return {};
      return "编码名" + Quoted(value) + "不是有效的名称：应以字母开头，只含字母、数字和 . _ -";
    default:
      if (value == "yes" || value == "no") return {};
      return "standalone 的值" + Quoted(value) + "不对，应为 yes 或 no";
  }
}

Declaration DeclarationOf(std::string_view text) {
  Declaration d;
  if (text.size() < 6 || !text.starts_with("<?") || strncasecmp(text.data() + 2, "xml", 3) != 0 ||
      (!Blank(text[5]) && text[5] != '?'))
    return d;
  d.found = true;
  const auto fail = [&](size_t at, const std::string &what) {
    d.fault = "XML 声明不对（" + what + "）";
    d.faultAt = at;
    d.size = 0;
    return d;
  };
  if (!text.starts_with("<?xml")) return fail(0, "应以小写的“<?xml”开头");
  static constexpr std::string_view kNames[] = {"version", "encoding", "standalone"};
  int next = 0;  // the first of kNames that may come
  size_t p = 5;
  for (;;) {
    const size_t blank = p;
    while (p < text.size() && Blank(text[p])) ++p;
    if (text.substr(p).starts_with("?>")) break;
    if (p >= text.size()) return fail(p, "没有以“?>”结束");
    size_t end = p;
    while (end < text.size() && (Letter(text[end]) || Digit(text[end]) || text[end] == '_' ||
                                 text[end] == '-' || text[end] == '.' || text[end] == ':'))
      ++end;
    const std::string_view attr = text.substr(p, end - p);
    if (attr.empty()) return fail(p, "“?>”之前有不是属性的内容");
    int k = 0;
    while (k < 3 && attr != kNames[k]) ++k;
    if (k == 3) {
      for (int i = 0; i < 3; ++i)
        if (NameIs(attr, {kNames[i]}))
          return fail(p, "属性 " + std::string(attr) + " 应为小写的 " + std::string(kNames[i]));
      return fail(p, "不能有属性" + Quoted(attr) + "，只能依次有 version、encoding、standalone");
    }
    if (next == 0 && k != 0) return fail(p, "缺少 version，它应在最前");
    if (k < next)
      return fail(p, k == next - 1 ? "属性 " + std::string(attr) + " 重复"
                                   : "属性 " + std::string(attr) + " 应在 " +
                                         std::string(kNames[next - 1]) + " 之前");
    if (p == blank) return fail(p, "属性 " + std::string(attr) + " 之前缺少空白");
    p = end;
    while (p < text.size() && Blank(text[p])) ++p;
    if (p >= text.size() || text[p] != '=')
      return fail(p, "属性 " + std::string(attr) + " 后缺少“=”");
    ++p;
    while (p < text.size() && Blank(text[p])) ++p;
    if (p >= text.size() || (text[p] != '"' && text[p] != '\''))
      return fail(p, "属性 " + std::string(attr) + " 的值应在引号中");
    const char quote = text[p];
    size_t close = p + 1;
    while (close < text.size() && text[close] != quote && text[close] != '<' &&
           text[close] != '>' && text[close] != '\n')
      ++close;
    if (close >= text.size() || text[close] != quote)
      return fail(p, "属性 " + std::string(attr) + " 的值缺少结束的引号");
    const std::string_view value = text.substr(p + 1, close - p - 1);
    if (std::string why = BadValue(k, value); !why.empty()) return fail(p + 1, why);
    if (k == 1) {
      d.at = p + 1;
      d.size = value.size();
    }
    p = close + 1;
    next = k + 1;
  }
  if (next == 0) return fail(p, "缺少 version");
  return d;
}

bool IsUtf8Name(std::string_view name) { return NameIs(name, {"UTF-8", "UTF8"}); }
bool IsUtf16Name(std::string_view name) {
  return NameIs(name, {"UTF-16", "UTF16", "UTF-16LE", "UTF-16BE"});
}

std::string OnLine(std::string_view text, size_t offset, const std::string &what) {
  return "第 " + std::to_string(LineOf(text, ptrdiff_t(offset))) + " 行：" + what;
}

// Whether ASCII text of the bytes marked in `used` reads as itself in the
// encoding `name` (ISO-8859-1, GBK, Big5 and the like do; UTF-16 and EBCDIC
// do not); nullopt when the encoding is not known. The name is one as XML
// spells it (the declaration's reader sees to that).
std::optional<bool> ReadsAsAscii(std::string_view name, const bool (&used)[128]) {
  iconv_t cd = iconv_open("UTF-8", std::string(name).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in;
  for (int b = 0; b < 128; ++b)
    if (used[b]) in += char(b);
  std::string out(in.size() * 4 + 16, '\0');
  char *inp = in.data(), *outp = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  const bool converted = iconv(cd, &inp, &inLeft, &outp, &outLeft) != size_t(-1) &&
                         iconv(cd, nullptr, nullptr, &outp, &outLeft) != size_t(-1);
  iconv_close(cd);
  return converted && std::string_view(out.data(), out.size() - outLeft) == in;
}

// UTF-16 `units` (after the mark) of the given end as UTF-8 into `out`;
// false at a unit that is cut off or a surrogate without its pair, with
// `out` holding what came before it.
bool Utf16ToUtf8(std::string_view units, bool little, std::string *out) {
  out->clear();
  out->reserve(units.size() / 2 * 3 / 2 + 16);
  const auto unit = [&](size_t i) {
    const auto a = static_cast<unsigned char>(units[i]),
               b = static_cast<unsigned char>(units[i + 1]);
    return little ? unsigned(a | b << 8) : unsigned(a << 8 | b);
  };
  for (size_t i = 0; i < units.size(); i += 2) {
    if (i + 1 >= units.size()) return false;
    unsigned u = unit(i);
    if (u >= 0xDC00 && u < 0xE000) return false;
    if (u >= 0xD800 && u < 0xDC00) {
      if (i + 3 >= units.size()) return false;
      const unsigned low = unit(i + 2);
      if (low < 0xDC00 || low >= 0xE000) return false;
      u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    if (u < 0x80) {
      *out += char(u);
    } else if (u < 0x800) {
      *out += char(0xC0 | u >> 6);
      *out += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      *out += char(0xE0 | u >> 12);
      *out += char(0x80 | (u >> 6 & 0x3F));
      *out += char(0x80 | (u & 0x3F));
    } else {
      *out += char(0xF0 | u >> 18);
      *out += char(0x80 | (u >> 12 & 0x3F));
      *out += char(0x80 | (u >> 6 & 0x3F));
      *out += char(0x80 | (u & 0x3F));
    }
  }
  return true;
}

// A declaration naming an encoding that is read otherwise made to name UTF-8.
void DeclareUtf8(std::string *text) {
  const size_t mark = text->starts_with("\xEF\xBB\xBF") ? 3 : 0;
  const std::string_view body = std::string_view(*text).substr(mark);
  const Declaration d = DeclarationOf(body);
  if (d.size && !NameIs(d.name(body), {"UTF-8"})) text->replace(mark + d.at, d.size, "UTF-8");
}

constexpr const char *kReadable = "只能读取 UTF-8 或 UTF-16 的文字";

}  // namespace

std::string XmlText(std::string *data) {
  std::string_view text = *data;
  // UTF-32 is told by its mark or by the first '<' of its declaration.
  if (text.starts_with(std::string_view("\xFF\xFE\0\0", 4)) ||
      text.starts_with(std::string_view("\0\0\xFE\xFF", 4)) ||
      text.starts_with(std::string_view("<\0\0\0", 4)) ||
      text.starts_with(std::string_view("\0\0\0<", 4)))
    return OnLine(text, 0, std::string("文字是 UTF-32 编码，") + kReadable);
  // UTF-16, by its mark or by the "<?" of its declaration.
  bool little = text.starts_with("\xFF\xFE") || text.starts_with(std::string_view("<\0?\0", 4));
  if (little || text.starts_with("\xFE\xFF") || text.starts_with(std::string_view("\0<\0?", 4))) {
    const size_t mark = text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") ? 2 : 0;
    std::string utf8;
    if (!Utf16ToUtf8(text.substr(mark), little, &utf8))
      return OnLine(utf8, utf8.size(), "文字不是有效的 UTF-16（字节不成对或代理项不完整）");
    const Declaration d = DeclarationOf(utf8);
    if (!d.fault.empty()) return OnLine(utf8, d.faultAt, d.fault);
    if (d.size && !IsUtf16Name(d.name(utf8)))
      return OnLine(utf8, d.at,
                    "声明的编码是 " + std::string(d.name(utf8)) + "，但文字是 UTF-16 编码");
    if (!d.found && !mark) return OnLine(utf8, 0, "UTF-16 的文字没有字节顺序标记，也没有 XML 声明");
    DeclareUtf8(&utf8);
    *data = std::move(utf8);
    return {};
  }
  const bool marked = text.starts_with("\xEF\xBB\xBF");
  const std::string_view body = marked ? text.substr(3) : text;
  const Declaration d = DeclarationOf(body);
  if (!d.found) {
    // A declaration after blanks: no XML, and read by nothing as it says.
    const size_t first = body.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && first > 0 && DeclarationOf(body.substr(first)).found)
      return OnLine(body, first, "XML 格式不对（XML 声明不在部件的开头）");
  }
  if (!d.fault.empty()) return OnLine(body, d.faultAt, d.fault);
  const std::string_view name = d.name(body);
  if (!d.size || IsUtf8Name(name)) {
    try {
      CheckUtf8(text);
    } catch (const ConversionError &e) {
      return OnLine(text, e.offset(), "文字不是有效的 UTF-8");
    }
    if (d.size) DeclareUtf8(data);
    return {};
  }
  // Another encoding declared: the mark of UTF-8 says otherwise, and UTF-16
  // would have been told by its bytes.
  const std::string declared = "声明的编码是 " + std::string(name) + "，";
  if (marked) return OnLine(body, d.at, declared + "与字节顺序标记（UTF-8）不符");
  if (IsUtf16Name(name)) return OnLine(body, d.at, declared + "文字却不是这种编码");
  // Text of ASCII alone reads the same in any encoding that reads ASCII as
  // ASCII; any other byte would be read as that encoding has it.
  bool used[128] = {};
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  for (size_t i = 0; i < text.size(); ++i) {
    if (p[i] >= 0x80) return OnLine(body, d.at, declared + kReadable);
    used[p[i]] = true;
  }
  const std::optional<bool> ascii = ReadsAsAscii(name, used);
  if (!ascii) return OnLine(body, d.at, "声明的编码 " + std::string(name) + " 无法识别");
  if (!*ascii) return OnLine(body, d.at, declared + "文字却不是这种编码");
  DeclareUtf8(data);
  return {};
}

std::string ParseXml(pugi::xml_document &doc, std::string_view data, unsigned options, int depth,
                     std::string *scratch) {
  if (scratch) scratch->assign(data);
  const pugi::xml_parse_result r =
      scratch
          ? doc.load_buffer_inplace(scratch->data(), scratch->size(), options, pugi::encoding_utf8)
          : doc.load_buffer(data.data(), data.size(), options, pugi::encoding_utf8);
  if (!r) return "第 " + std::to_string(LineOf(data, r.offset)) + " 行：" + XmlFault(r.status);
  // A declaration stands at the very start of a part or nowhere: the parser
  // takes one after blanks or comments too, which no other program reads.
  const bool declared =
      depth == 0 && !(options & pugi::parse_fragment) &&
      DeclarationOf(data.starts_with("\xEF\xBB\xBF") ? data.substr(3) : data).found;
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_declaration || (declared && n == doc.first_child())) continue;
    const long line = LineOf(data, n.offset_debug());
    doc.reset();
    return "第 " + std::to_string(line) + " 行：XML 格式不对（XML 声明不在部件的开头）";
  }
  // The depth is measured without recursion, as the parser reads.
  for (pugi::xml_node n = doc.first_child(); n;) {
    if (n.first_child()) {
      if (++depth >= kMaxXmlDepth) {
        const long line = LineOf(data, n.first_child().offset_debug());
        doc.reset();
        return "第 " + std::to_string(line) + " 行：元素嵌套超过 " + std::to_string(kMaxXmlDepth) +
               " 层";
      }
      n = n.first_child();
      continue;
    }
    while (n && !n.next_sibling()) {
      n = n.parent();
      --depth;
    }
    if (n) n = n.next_sibling();
  }
  return {};
}

std::string RelsOf(const std::string &part) {
  return DirOf(part) + "_rels/" + part.substr(part.rfind('/') + 1) + ".rels";
}

// What a libzip error code means, in the program's words (libzip's own
// are English and speak of its calls, not of the file).
std::string ZipErrorWords(int code) {
  switch (code) {
    case ZIP_ER_OK:
      return "没有错误";
    case ZIP_ER_MULTIDISK:
      return "不支持分卷压缩包";
    case ZIP_ER_RENAME:
      return "临时文件改名失败";
    case ZIP_ER_CLOSE:
      return "关闭压缩包失败";
    case ZIP_ER_SEEK:
      return "定位数据失败";
    case ZIP_ER_READ:
      return "读取数据失败";
    case ZIP_ER_WRITE:
      return "写入失败";
    case ZIP_ER_CRC:
      return "数据与校验和不符";
    case ZIP_ER_ZIPCLOSED:
      return "压缩包已关闭";
    case ZIP_ER_NOENT:
      return "没有这个部件";
    case ZIP_ER_EXISTS:
      return "包中有两个同名的部件";
    case ZIP_ER_OPEN:
      return "无法打开文件";
    case ZIP_ER_TMPOPEN:
      return "无法建立临时文件";
    case ZIP_ER_ZLIB:
      return "压缩数据已损坏，无法解压";
    case ZIP_ER_MEMORY:
      return "内存不足";
    case ZIP_ER_CHANGED:
      return "部件已被改动";
    case ZIP_ER_COMPNOTSUPP:
      return "不支持这种压缩方法";
    case ZIP_ER_EOF:
      return "数据不完整（记录的长度超出了数据）";
    case ZIP_ER_INVAL:
      return "参数不对";
    case ZIP_ER_NOZIP:
      return "不是 zip 压缩包";
    case ZIP_ER_INTERNAL:
      return "压缩程序内部错误";
    case ZIP_ER_INCONS:
      return "压缩包的记录前后不一致";
    case ZIP_ER_REMOVE:
      return "无法删除文件";
    case ZIP_ER_DELETED:
      return "部件已被删除";
    case ZIP_ER_ENCRNOTSUPP:
      return "不支持这种加密方法";
    case ZIP_ER_RDONLY:
      return "压缩包是只读的";
    case ZIP_ER_NOPASSWD:
      return "部件已加密，没有密码";
    case ZIP_ER_WRONGPASSWD:
      return "密码不对";
    case ZIP_ER_OPNOTSUPP:
      return "不支持这种操作";
    case ZIP_ER_INUSE:
      return "资源正在使用";
    case ZIP_ER_TELL:
      return "无法得到写入位置";
    case ZIP_ER_COMPRESSED_DATA:
      return "压缩数据已损坏";
    case ZIP_ER_CANCELLED:
      return "操作已取消";
    default:
      return "压缩包错误 " + std::to_string(code);
  }
}

namespace {

// What failed in making a package, in the program's words.
std::string ZipErrorText(zip_error_t *e) {
  const int code = zip_error_code_zip(e);
  switch (code) {
    case ZIP_ER_MEMORY:
      return "内存不足，无法写入";
    case ZIP_ER_EXISTS:
    case ZIP_ER_WRITE:
      return ZipErrorWords(code);
    case ZIP_ER_TELL:
      return "写入失败";
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
    case ZIP_ER_COMPRESSED_DATA:
      return "原文件的部件读不出（" + ZipErrorWords(code) + "）";
    default:
      return "无法生成文件（" + ZipErrorWords(code) + "）";
  }
}

// What a libzip error met reading a part's data means. The package is read
// from memory, which refuses a place past its end: libzip's "invalid
// argument" there is the place of the part's data, as its directory entry
// and its header give it, past the end of the file.
std::string DataFault(int code) {
  return code == ZIP_ER_INVAL ? "数据的位置在文件末尾之后" : ZipErrorWords(code);
}

// What keeps part `index` of `z` from being read whole: its compressed
// bytes, as a save copies them, and its data inflated from them, each read a
// piece at a time and let go, their sizes and the checksum compared at the
// end. A method this build cannot inflate is not inflated. Empty when
// nothing keeps it. The data inflated past `most` is read no further:
// `*past` is then set, and nothing said of the rest.
std::string PartDamage(zip_t *z, zip_uint64_t index, zip_uint64_t most = UINT64_MAX,
                       bool *past = nullptr) {
  zip_stat_t st;
  if (zip_stat_index(z, index, 0, &st) != 0)
    return ZipErrorWords(zip_error_code_zip(zip_get_error(z)));
  for (const zip_flags_t flags : {zip_flags_t(ZIP_FL_COMPRESSED), zip_flags_t(0)}) {
    // Data stored as it is is read once, as itself.
    if (flags && (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE) continue;
    zip_file_t *f = zip_fopen_index(z, index, flags);
    const int code = f ? ZIP_ER_OK : zip_error_code_zip(zip_get_error(z));
    // Data of a method this build cannot inflate is carried as it is
    // stored: its bytes were read whole above, and nothing shows it damaged.
    if (!flags && code == ZIP_ER_COMPNOTSUPP) break;
    if (!f) return DataFault(code);
    std::string why;
    char buf[65536];
    zip_int64_t got;
    zip_uint64_t size = 0;
    while ((got = zip_fread(f, buf, sizeof buf)) > 0) {
      size += zip_uint64_t(got);
      if (!flags && size > most) {
        zip_fclose(f);
        if (past) *past = true;
        return {};
      }
    }
    const zip_uint64_t claimed = flags ? st.comp_size : st.size;
    const bool known = st.valid & (flags ? ZIP_STAT_COMP_SIZE : ZIP_STAT_SIZE);
    if (got < 0)
      why = DataFault(zip_error_code_zip(zip_file_get_error(f)));
    else if (known && size != claimed)
      why = ZipErrorWords(size < claimed ? ZIP_ER_EOF : ZIP_ER_INCONS);
    zip_fclose(f);
    if (!why.empty()) return why;
  }
  return {};
}

}  // namespace

std::string DamagedPart(zip_t *z, const std::string &name, const std::string &sourceName) {
  const zip_int64_t idx = zip_name_locate(z, name.c_str(), 0);
  std::string why = idx < 0 ? ZipErrorWords(ZIP_ER_NOENT) : PartDamage(z, zip_uint64_t(idx));
  if (why.empty()) return {};
  return (sourceName.empty() ? "" : "原文件“" + sourceName + "”的") + "部件 " + name + " 已损坏（" +
         why + "）";
}

std::string CompressionMethodName(std::int32_t method) {
  switch (method) {
    case ZIP_CM_STORE:
      return "不压缩";
    case ZIP_CM_SHRINK:
      return "Shrink";
    case ZIP_CM_REDUCE_1:
    case ZIP_CM_REDUCE_2:
    case ZIP_CM_REDUCE_3:
    case ZIP_CM_REDUCE_4:
      return "Reduce";
    case ZIP_CM_IMPLODE:
      return "Implode";
    case ZIP_CM_DEFLATE:
      return "Deflate";
    case ZIP_CM_DEFLATE64:
      return "Deflate64";
    case ZIP_CM_PKWARE_IMPLODE:
      return "PKWARE Implode";
    case ZIP_CM_BZIP2:
      return "bzip2";
    case ZIP_CM_LZMA:
      return "LZMA";
    case ZIP_CM_TERSE:
      return "IBM TERSE";
    case ZIP_CM_LZ77:
      return "IBM LZ77";
    case ZIP_CM_LZMA2:
      return "LZMA2";
    case 93:  // Zstandard, which zip.h here does not name
      return "Zstandard";
    case 99:  // the mark of WinZip's AES encryption, the method itself in its extra field
      return "WinZip AES";
    case ZIP_CM_XZ:
      return "XZ";
    case ZIP_CM_JPEG:
      return "JPEG";
    case ZIP_CM_WAVPACK:
      return "WavPack";
    case ZIP_CM_PPMD:
      return "PPMd";
    default:
      return "编号 " + std::to_string(method);
  }
}

namespace {

std::string MethodUnsupported(const std::string &name, std::int32_t method) {
  return "部件 " + name + " 的压缩方法 " + CompressionMethodName(method) + " 不受支持，无法解压";
}

bool Encrypted(const zip_stat_t &st) {
  return (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
}
std::string EncryptedWords(const std::string &name) { return "部件 " + name + " 已加密，无法读取"; }

std::uint64_t Le(const std::string &b, size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = v << 8 | (at + size_t(i) < b.size() ? std::uint8_t(b[at + size_t(i)]) : 0u);
  return v;
}

}  // namespace

std::string UnopenablePart(const PackageBytes &bytes) {
  if (!bytes) return {};
  const std::string &b = *bytes;
  // The end record of the central directory: its signature at most 64 KB
  // (a comment) before the last 22 bytes; the count of entries at 10, the
  // directory's place at 16.
  constexpr size_t kEndRecord = 22;
  if (b.size() < kEndRecord) return {};
  const size_t last = b.size() - kEndRecord;
  const size_t first = last > 0xFFFF ? last - 0xFFFF : 0;
  size_t end = std::string::npos;
  for (size_t i = last + 1; i-- > first;)
    if (b.compare(i, 4, "PK\x05\x06") == 0) {
      end = i;
      break;
    }
  if (end == std::string::npos) return {};
  std::uint64_t count = Le(b, end + 10, 2), at = Le(b, end + 16, 4);
  // A count or place too large for the end record stands in the zip64 end
  // record, found by the locator just before the end record (its place at
  // 8); there the count of entries at 32, the directory's place at 48.
  constexpr size_t kLocator = 20;
  if ((count == 0xFFFF || at == 0xFFFFFFFF) && end >= kLocator &&
      b.compare(end - kLocator, 4, "PK\x06\x07") == 0) {
    const std::uint64_t record = Le(b, end - kLocator + 8, 8);
    if (record < b.size() && b.size() - record >= 56 && b.compare(record, 4, "PK\x06\x06") == 0) {
      count = Le(b, record + 32, 8);
      at = Le(b, record + 48, 8);
    }
  }
  // Each directory entry: its method at 10, the lengths of its name, extra
  // field and comment at 28, 30 and 32, its name at 46.
  for (; count > 0; --count) {
    if (at > b.size() || b.size() - at < 46 || b.compare(at, 4, "PK\x01\x02") != 0) break;
    const std::uint64_t nameLength = Le(b, at + 28, 2);
    if (b.size() - at - 46 < nameLength) break;
    if (Le(b, at + 10, 2) == 99) return MethodUnsupported(b.substr(at + 46, nameLength), 99);
    at += 46 + nameLength + Le(b, at + 30, 2) + Le(b, at + 32, 2);
  }
  return {};
}

std::string EncryptedPart(zip_t *z) {
  const zip_int64_t n = zip_get_num_entries(z, 0);
  zip_stat_t st;
  for (zip_int64_t i = 0; i < n; ++i)
    if (zip_stat_index(z, zip_uint64_t(i), 0, &st) == 0 && Encrypted(st) &&
        (st.valid & ZIP_STAT_NAME))
      return EncryptedWords(st.name);
  return {};
}

std::string UnreadablePart(zip_t *z, const std::string &name) {
  const zip_int64_t idx = zip_name_locate(z, name.c_str(), 0);
  if (idx < 0) return "缺少部件 " + name;
  zip_stat_t st;
  if (zip_stat_index(z, zip_uint64_t(idx), 0, &st) == 0) {
    // Told before the data is read: the data of such a part may be sound.
    if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
      return MethodUnsupported(name, st.comp_method);
    if (Encrypted(st)) return EncryptedWords(name);
  }
  // Inflated no further than a reading would: a part inflating past that
  // is refused so whatever follows.
  bool past = false;
  const std::string why = PartDamage(z, zip_uint64_t(idx), kMaxInflatedBytes, &past);
  if (past) return InflatedTooMuch(name);
  return why.empty() ? why : "部件 " + name + " 已损坏（" + why + "）";
}

std::string DamagedParts(const PackageBytes &source, const std::vector<std::string> &entries,
                         const std::map<std::string, std::string> &given,
                         const std::string &sourceName) {
  ZipReader from(source);
  if (!from.z) return source ? "原文件读入的内容不是 zip 包" : "";
  for (const std::string &name : entries)
    if (!given.count(name))
      if (std::string why = DamagedPart(from.z, name, sourceName); !why.empty()) return why;
  return {};
}

std::string BuildPackage(const PackageBytes &source, const std::vector<std::string> &entries,
                         const std::map<std::string, std::string> &bytes, std::string *out,
                         const std::string &sourceName) {
  zip_error_t err;
  zip_error_init(&err);
  ZipReader from(source);
  if (source && !from.z) return "原文件读入的内容不是 zip 包";
  zip_t *src = from.z;
  // The package is made in memory; the file is written in one piece after.
  zip_source_t *mem = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_t *z = mem ? zip_open_from_source(mem, ZIP_TRUNCATE, &err) : nullptr;
  std::string why;
  if (!z) {
    why = ZipErrorText(&err);
    if (mem) zip_source_free(mem);
    zip_error_fini(&err);
    return why;
  }
  zip_source_keep(mem);
  for (const std::string &name : entries) {
    zip_source_t *s = nullptr;
    auto it = bytes.find(name);
    // How a part copied was stored: kept so, its bytes are copied as they
    // are (a part stored without compression would else be deflated anew).
    zip_int32_t method = ZIP_CM_DEFLATE;
    if (it != bytes.end()) {
      s = zip_source_buffer(z, it->second.data(), it->second.size(), 0);
    } else if (src) {
      // A part copied is checked as it is: one whose data is damaged is
      // named, and nothing is written.
      if (why = DamagedPart(src, name, sourceName); !why.empty()) break;
      const zip_int64_t idx = zip_name_locate(src, name.c_str(), 0);
      zip_stat_t st;
      if (idx >= 0 && zip_stat_index(src, zip_uint64_t(idx), 0, &st) == 0 &&
          (st.valid & ZIP_STAT_COMP_METHOD))
        method = st.comp_method;
      if (idx >= 0) s = zip_source_zip(z, src, zip_uint64_t(idx), ZIP_FL_COMPRESSED, 0, -1);
    }
    if (!s) {
      why = "部件 " + name + " 无法读取（" + ZipErrorWords(zip_error_code_zip(zip_get_error(z))) +
            "）";
      break;
    }
    const zip_int64_t added = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    if (added < 0) {
      why = ZipErrorText(zip_get_error(z));
      zip_source_free(s);
      break;
    }
    zip_set_file_compression(z, zip_uint64_t(added), method, it != bytes.end() ? 6 : 0);
  }
  if (why.empty() && zip_close(z) != 0) why = ZipErrorText(zip_get_error(z));
  if (!why.empty()) zip_discard(z);
  if (why.empty()) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(mem, &st) != 0 || zip_source_open(mem) != 0) {
      why = ZipErrorText(zip_source_error(mem));
    } else {
      out->assign(size_t(st.size), '\0');
      if (zip_source_read(mem, out->data(), st.size) != zip_int64_t(st.size))
        why = ZipErrorText(zip_source_error(mem));
      zip_source_close(mem);
    }
  }
  zip_source_free(mem);
  zip_error_fini(&err);
  return why;
}

std::string WritePackage(const PackageBytes &source, const std::vector<std::string> &entries,
                         const std::map<std::string, std::string> &bytes, const std::string &path,
                         PackageBytes *written, const std::string &sourceName) {
  auto data = std::make_shared<std::string>();
  if (std::string why = BuildPackage(source, entries, bytes, data.get(), sourceName); !why.empty())
    return why;
  const FileReplace r = ReplaceFile(path, *data);
  if (r.outcome == FileReplace::Outcome::ReadOnly) return "文件是只读的，不能写入";
  if (!r.ok()) return WriteFailureReason(r.error);
  *written = std::move(data);
  return {};
}

}  // namespace varnoth::office
