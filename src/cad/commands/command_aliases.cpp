#include "cad/commands/command_aliases.h"

#include <algorithm>
#include <system_error>

#include "cad/commands/command_line.h"
#include "common/textfile.h"

namespace varnoth::cad {

AliasMap ParseAliasFile(std::string_view text) {
  AliasMap aliases;
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    line = line.substr(0, line.find(';'));
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos) continue;
    const std::string alias = DashedName(line.substr(0, comma));
    std::string_view command = line.substr(comma + 1);
    command.remove_prefix(std::min(command.size(), command.find_first_not_of(" \t")));
    if (alias.empty() || command.empty() || command.front() != '*') continue;
    const std::string name = DashedName(command.substr(1, command.find_first_of(" \t") - 1));
    if (!name.empty()) aliases[alias] = name;
  }
  return aliases;
}

const AliasMap &DefaultAliases() {
  // AutoCAD's usual aliases (its acad.pgp) for the commands this host has;
  // "-" before an alias runs the command's command-line form.
  static const AliasMap table = {
      {"A", "ARC"},        {"BO", "BOUNDARY"},  {"-BO", "-BOUNDARY"}, {"BR", "BREAK"},
      {"C", "CIRCLE"},     {"-CH", "CHANGE"},   {"CO", "COPY"},       {"CP", "COPY"},
      {"DI", "DIST"},      {"DR", "DRAWORDER"}, {"DT", "TEXT"},       {"E", "ERASE"},
      {"I", "INSERT"},     {"-I", "-INSERT"},   {"ICL", "IMAGECLIP"}, {"IM", "IMAGE"},
      {"-IM", "-IMAGE"},   {"L", "LINE"},       {"LA", "LAYER"},      {"-LA", "-LAYER"},
      {"LI", "LIST"},      {"LS", "LIST"},      {"M", "MOVE"},        {"O", "OFFSET"},
      {"OS", "OSNAP"},     {"-OS", "-OSNAP"},   {"P", "PAN"},         {"-P", "-PAN"},
      {"PE", "PEDIT"},     {"PL", "PLINE"},     {"PRINT", "PLOT"},    {"RE", "REGEN"},
      {"REA", "REGENALL"}, {"REC", "RECTANG"},  {"RO", "ROTATE"},     {"SCR", "SCRIPT"},
      {"TR", "TRIM"},      {"W", "WBLOCK"},     {"-W", "-WBLOCK"},    {"X", "EXPLODE"},
      {"Z", "ZOOM"},
  };
  return table;
}

const AliasMap *AliasFile::of(const std::filesystem::path &path) {
  std::error_code ec;
  const auto time = std::filesystem::last_write_time(path, ec);
  const auto size = ec ? 0 : std::filesystem::file_size(path, ec);
  if (ec) {
    aliases_.reset();
    path_.clear();
    return nullptr;
  }
  if (aliases_ && path == path_ && time == time_ && size == size_) return &*aliases_;
  try {
    aliases_ = ParseAliasFile(ReadBytes(path));
  } catch (const std::exception &) {
    aliases_.reset();
    path_.clear();
    return nullptr;
  }
  path_ = path;
  time_ = time;
  size_ = size;
  return &*aliases_;
}

}  // namespace varnoth::cad
