#pragma once

// The settings store: sections of named text values in an INI file in the
// configuration folder. Section and key names compare without letter case
// (ASCII letters); values are kept exactly as stored. Lines of the file that
// cannot be read are ignored on lookup and kept unchanged when the file is
// written again, so a damaged file never loses what it holds. Storing a value
// rewrites only the lines it changes or adds: every other line goes back
// byte for byte as read, and a file edited elsewhere (a GBK line pasted in,
// a whole file in GBK or UTF-16, CR LF line ends) keeps its form
// (DecodeOwnUtf8Lines in common/textfile.h).
//
// File syntax (UTF-8, LF line ends):
//   [section]
//   key=value
//   QW_PM==3                      (a bare key may end with one "=")
//   "key with = or blanks"="value with leading blanks or control characters"
// A key or value is written in double quotes, with the escapes \\ \" \n \r
// \t \xHH, whenever the bare form would not read back the same. Blanks
// around bare keys and values are not part of them. Lines starting with ';'
// or '#' are comments.

#include <concepts>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnoth {

class IniStore {
 public:
  explicit IniStore(std::filesystem::path file);

  const std::filesystem::path &file() const { return file_; }

  // The stored value; "" when the key, its section or the file is missing.
  // Throws FileError when the file exists but cannot be read (a folder, NUL
  // bytes that tell no UTF-16); such a file is never written over.
  std::string get(std::string_view section, std::string_view key) const;
  // Whether the key is stored (an empty value counts as stored).
  bool contains(std::string_view section, std::string_view key) const;

  // Stores one value (creating the key, section or file as needed) and
  // writes the file atomically. An existing key keeps its spelling; a new
  // key is added at the end of its section as given.
  // Throws FileError when the file cannot be read or written.
  void set(std::string_view section, std::string_view key, std::string_view value);
  // Stores several values in one write, in the given order. The values go
  // onto what the file holds just before it is written (read again then):
  // a key another program stored meanwhile is kept.
  void setMany(std::string_view section,
               std::span<const std::pair<std::string, std::string>> values);

  // Lines of the file that could not be read ("line 3: ..."), for a warning.
  std::vector<std::string> problems() const;

 private:
  std::filesystem::path file_;
};

// Called, when set, between reading the settings file for a store and
// writing it: lets a test change the file meanwhile, as another program may.
inline void (*g_iniStoreHook)(const std::filesystem::path &file) = nullptr;

class Paths;

// The program's settings (CsSet) and the version record, in the settings
// file of the configuration folder.
class CsSet {
 public:
  static constexpr std::string_view kSection = "参数设定";
  static constexpr std::string_view kSaveSection = "保存";
  static constexpr std::string_view kVersionKey = "版本号";
  static constexpr std::string_view kDateKey = "版本更新日期=";

  struct Default {
    std::string_view key;
    std::string_view value;
  };
  // The defaults in the order write_inifile writes them.
  static std::span<const Default> Defaults();

  explicit CsSet(std::filesystem::path iniFile);
  explicit CsSet(const Paths &paths);

  // The value under `key` (any letter case); "" when missing.
  std::string GetCsSet(std::string_view key) const;
  // Stores the value as given. The key keeps its stored spelling; a new key
  // is stored upper-cased.
  void SaveCsSet(std::string_view key, std::string_view value);
  // A whole number is stored as its decimal text (the slider position).
  template <std::integral T>
  void SaveCsSet(std::string_view key, T value) {
    SaveCsSet(key, std::string_view(std::to_string(value)));
  }
  // A fraction must be turned into text by the caller (the number formats).
  void SaveCsSet(std::string_view key, double value) = delete;
  // Writes every default, in order, in one atomic write; leaves other keys
  // and the version record alone.
  void write_inifile();

  // The version record "版本号" of section "保存", raw; "" when missing.
  std::string versionRecord() const;
  void setVersionRecord(std::string_view record);

  IniStore &store() { return store_; }
  const IniStore &store() const { return store_; }

 private:
  IniStore store_;
};

}  // namespace varnoth
