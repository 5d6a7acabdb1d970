#pragma once

// Command aliases: short names typed at the command line for commands ("L"
// for LINE). They come from the alias file acad.pgp when there is one:
//   ; a comment
//   alias,  *COMMAND
// (its lines of the other form, "NAME,program,flags,prompt,return", start
// programs of the operating system; the host runs none of them). Without the
// file, the host's own table serves.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace varnoth::cad {

// Alias -> command, both as DashedName gives them ("PL" -> "PLINE", "-P" ->
// "-PAN").
using AliasMap = std::map<std::string, std::string>;

// The aliases of an alias file's text; a later line for the same alias wins.
AliasMap ParseAliasFile(std::string_view text);
// The host's own table: AutoCAD's usual aliases of the commands the host has.
const AliasMap &DefaultAliases();

// The aliases of one alias file, read again whenever the file changes.
class AliasFile {
 public:
  // The aliases of the file at `path`; nullptr when there is no file there
  // or it cannot be read.
  const AliasMap *of(const std::filesystem::path &path);

 private:
  std::filesystem::path path_;
  std::filesystem::file_time_type time_{};
  std::uintmax_t size_ = 0;
  std::optional<AliasMap> aliases_;
};

}  // namespace varnoth::cad
