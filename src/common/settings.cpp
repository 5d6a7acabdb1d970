#include "common/settings.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "common/paths.h"
#include "common/textfile.h"

namespace varnoth {

namespace fs = std::filesystem;

namespace {

// ---- names and quoting ----------------------------------------------------

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool HasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

bool NeedsQuotes(std::string_view s, bool isKey) {
  if (isKey) {
    // A bare key may end with one "=" (most keys of the settings do): the
    // line reads "QW_PM==3".
    std::string_view stem = s;
    if (stem.ends_with('=')) stem.remove_suffix(1);
    if (stem.empty() || stem.find('=') != std::string_view::npos) return true;
    if (stem.front() == ';' || stem.front() == '#' || stem.front() == '[') return true;
    s = stem;
  } else if (s.empty()) {
    return false;
  } else if (s.front() == '=') {
    return true;
  }
  return IsBlank(s.front()) || IsBlank(s.back()) || s.front() == '"' || HasControl(s);
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          static const char *hex = "0123456789ABCDEF";
          out += "\\x";
          out += hex[(c >> 4) & 0xF];
          out += hex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string Token(std::string_view s, bool isKey) {
  return NeedsQuotes(s, isKey) ? Quote(s) : std::string(s);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads a quoted token at the start of `s` (which begins with '"'); on
// success removes it from `s`.
std::optional<std::string> Unquote(std::string_view &s) {
  std::string out;
  for (std::size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= s.size()) return std::nullopt;
    switch (s[i]) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;  // no closing quote
}

// ---- the file as lines ----------------------------------------------------

struct IniLine {
  enum class Type { Other, Section, Entry, Bad };
  Type type = Type::Other;
  TextFileLines::Line line;  // as read; its bytes are written again unless it is replaced
  std::string name;          // section name or key
  std::string value;
};

IniLine ParseLine(TextFileLines::Line read) {
  IniLine line;
  line.line = std::move(read);
  std::string_view t = Trim(line.line.text);
  if (!line.line.read) {
    line.type = IniLine::Type::Bad;
    return line;
  }
  if (t.empty() || t.front() == ';' || t.front() == '#') return line;
  line.type = IniLine::Type::Bad;
  try {
    CheckUtf8(t);
  } catch (const ConversionError &) {
    return line;
  }
  if (t.front() == '[') {
    if (t.back() != ']' || t.size() < 2) return line;
    line.type = IniLine::Type::Section;
    line.name = Trim(t.substr(1, t.size() - 2));
    return line;
  }
  std::string key;
  if (t.front() == '"') {
    auto k = Unquote(t);
    if (!k) return line;
    key = *k;
    t = Trim(t);
    if (t.empty() || t.front() != '=') return line;
  } else {
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return line;
    key = Trim(t.substr(0, eq));
    if (key.empty()) return line;
    if (eq + 1 < t.size() && t[eq + 1] == '=') {  // "key==value": the key ends with "="
      key += '=';
      ++eq;
    }
    t.remove_prefix(eq);
  }
  t.remove_prefix(1);  // the '='
  t = Trim(t);
  std::string value;
  if (!t.empty() && t.front() == '"') {
    auto v = Unquote(t);
    if (!v || !Trim(t).empty()) return line;
    value = *v;
  } else {
    value = t;
  }
  line.type = IniLine::Type::Entry;
  line.name = std::move(key);
  line.value = std::move(value);
  return line;
}

// A line the program writes.
IniLine NewLine(std::string text) {
  TextFileLines::Line line;
  line.text = std::move(text);
  return ParseLine(std::move(line));
}

// The file's lines, and its form (its mark, its encoding, its line ends) for
// writing it again.
struct IniFile {
  TextFileLines form;
  std::vector<IniLine> lines;
};

// The file's bytes; nullopt when there is no file.
std::optional<std::string> ReadIfThere(const fs::path &file) {
  std::error_code ec;
  if (!fs::exists(file, ec) && !ec) return std::nullopt;
  try {
    return ReadBytes(file);
  } catch (const FileError &e) {
    if (e.kind() == FileError::Kind::NotFound) return std::nullopt;  // gone meanwhile
    throw;
  }
}

// Read as it is written (UTF-8), or, edited elsewhere, line by line as the
// program's own files are: a GBK line pasted in, a whole file in GBK or in
// UTF-16 each read as written, a line that decodes in no encoding kept
// unread. A file that cannot be read at all (NUL bytes that tell no UTF-16)
// is refused, and so never written over.
IniFile Parse(const fs::path &file, const std::optional<std::string> &bytes) {
  IniFile ini;
  if (!bytes) return ini;
  ini.form = DecodeOwnUtf8Lines(file, *bytes);
  for (auto &line : ini.form.lines) ini.lines.push_back(ParseLine(std::move(line)));
  ini.form.lines.clear();
  return ini;
}

IniFile Load(const fs::path &file) { return Parse(file, ReadIfThere(file)); }

// The file's bytes again, every line the program left alone as it was read,
// the others in the file's form.
std::string Encoded(const fs::path &file, IniFile &ini) {
  for (auto &l : ini.lines) ini.form.lines.push_back(std::move(l.line));
  return EncodeTextFileLines(file, ini.form);
}

// Calls f(line) for every entry of the named section, in file order.
template <typename F>
void ForEachEntry(std::vector<IniLine> &lines, std::string_view section, F f) {
  bool in = false;
  for (auto &l : lines) {
    if (l.type == IniLine::Type::Section) {
      in = SameName(l.name, section);
    } else if (in && l.type == IniLine::Type::Entry) {
      if (!f(l)) return;
    }
  }
}

IniLine *FindEntry(std::vector<IniLine> &lines, std::string_view section, std::string_view key) {
  IniLine *found = nullptr;
  ForEachEntry(lines, section, [&](IniLine &l) {
    if (!SameName(l.name, key)) return true;
    found = &l;
    return false;
  });
  return found;
}

std::string EntryText(std::string_view key, std::string_view value) {
  return Token(key, true) + "=" + Token(value, false);
}

void CheckSectionName(std::string_view section) {
  if (section.empty() || Trim(section) != section || HasControl(section)) {
    throw std::invalid_argument("settings section name cannot be stored: " + std::string(section));
  }
}

// Stores the values into `lines`: existing keys are replaced in place, new
// keys go after the last line of the section's first block.
void Put(std::vector<IniLine> &lines, std::string_view section,
         std::span<const std::pair<std::string, std::string>> values) {
  CheckSectionName(section);
  for (const auto &[key, value] : values) {
    if (IniLine *l = FindEntry(lines, section, key)) {
      l->line.text = EntryText(l->name, value);
      l->line.bytes.clear();
      l->value = value;
      continue;
    }
    IniLine entry = NewLine(EntryText(key, value));
    auto header = std::find_if(lines.begin(), lines.end(), [&](const IniLine &l) {
      return l.type == IniLine::Type::Section && SameName(l.name, section);
    });
    if (header == lines.end()) {
      if (!lines.empty() && !Trim(lines.back().line.text).empty()) lines.push_back(NewLine(""));
      lines.push_back(NewLine(std::string("[").append(section).append("]")));
      lines.push_back(std::move(entry));
      continue;
    }
    auto end = std::find_if(header + 1, lines.end(),
                            [](const IniLine &l) { return l.type == IniLine::Type::Section; });
    auto last = end;
    while (last != header + 1 && Trim((last - 1)->line.text).empty()) --last;
    lines.insert(last, std::move(entry));
  }
}

}  // namespace

// ---- IniStore -------------------------------------------------------------

IniStore::IniStore(fs::path file) : file_(std::move(file)) {}

std::string IniStore::get(std::string_view section, std::string_view key) const {
  auto lines = Load(file_).lines;
  const IniLine *l = FindEntry(lines, section, key);
  return l ? l->value : std::string();
}

bool IniStore::contains(std::string_view section, std::string_view key) const {
  auto lines = Load(file_).lines;
  return FindEntry(lines, section, key) != nullptr;
}

void IniStore::set(std::string_view section, std::string_view key, std::string_view value) {
  std::pair<std::string, std::string> one{std::string(key), std::string(value)};
  setMany(section, std::span(&one, 1));
}

void IniStore::setMany(std::string_view section,
                       std::span<const std::pair<std::string, std::string>> values) {
  // The values go onto what the file holds when it is written: read again
  // just before, and when another program changed it meanwhile, put onto
  // what it holds now, so that no key it left is lost.
  constexpr int kReads = 8;
  std::optional<std::string> bytes = ReadIfThere(file_);
  for (int read = 1;; ++read) {
    IniFile ini = Parse(file_, bytes);
    Put(ini.lines, section, values);
    const std::string out = Encoded(file_, ini);
    if (g_iniStoreHook) g_iniStoreHook(file_);
    std::optional<std::string> now = ReadIfThere(file_);
    if (now == bytes) {
      if (file_.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(file_.parent_path(), ec);
      }
      WriteBytes(file_, out);
      return;
    }
    if (read == kReads)
      throw FileError(FileError::Kind::Unwritable, file_,
                      "文件正被另一个程序不停地改写，设置未能保存");
    bytes = std::move(now);
  }
}

std::vector<std::string> IniStore::problems() const {
  std::vector<std::string> out;
  auto lines = Load(file_).lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].type == IniLine::Type::Bad) {
      out.push_back("line " + std::to_string(i + 1) + ": " + lines[i].line.text);
    }
  }
  return out;
}

// ---- CsSet ----------------------------------------------------------------

std::span<const CsSet::Default> CsSet::Defaults() {
  // The built-in "Password=" default is left out: nothing reads it, and a
  // password has no place in a settings file in the clear.
  static constexpr Default kDefaults[] = {
      {"版本更新日期=", "20090623"},
      {"MydxfileSavepath=", "d:\\"},
      {"CASSPATH=", ""},
      {"dxformat=", "1"},
      {"Hellodxfilesavepath=", "d:\\"},
      {"dx_sj_savepath=", "d:\\"},
      {"已知点成果=", "d:\\yzdcg.txt"},
      {"Savelist1=", ""},
      {"Savelist2=", ""},
      {"Savelist3=", ""},
      {"publicfilename=", ""},
      {"Closefiletime=", ""},
      {"Starfiletime=", ""},
      {"QW_PM=", "3"},
      {"QW_GC=", "2"},
      {"Dxxc_pm=", "24"},
      {"Dxxc_gc=", "0.01"},
      {"lock_dxjl=", "0"},
      {"DXdj=", "一级图根"},
      {"是否透明", "0"},
      {"透明值", "25"},
      {"gongcheng=", "1：500数字化地形测量"},
      {"danwei=", "Orlanthe"},
      {"zbxt=", "1980西安坐标系"},
      {"gcxt=", "1985国家高程基准"},
      {"zyjd=", "114度30分"},
  };
  return kDefaults;
}

CsSet::CsSet(fs::path iniFile) : store_(std::move(iniFile)) {}
CsSet::CsSet(const Paths &paths) : store_(paths.settingsFile()) {}

std::string CsSet::GetCsSet(std::string_view key) const { return store_.get(kSection, key); }

void CsSet::SaveCsSet(std::string_view key, std::string_view value) {
  std::string upper(key);
  std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
  store_.set(kSection, upper, value);
}

void CsSet::write_inifile() {
  std::vector<std::pair<std::string, std::string>> values;
  for (const auto &d : Defaults()) values.emplace_back(d.key, d.value);
  store_.setMany(kSection, values);
}

std::string CsSet::versionRecord() const { return store_.get(kSaveSection, kVersionKey); }

void CsSet::setVersionRecord(std::string_view record) {
  store_.set(kSaveSection, kVersionKey, record);
}

}  // namespace varnoth
