#pragma once

// The input of a package fuzzer. A zip is used as it is; any other input is
// a package written out as text, each part after a line "--- <name>", and is
// zipped first, so that mutations reach the parts' XML (a zip's checksums
// turn nearly every mutation of its bytes into a refused file).

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "office/package.h"

namespace varnoth::fuzz {

inline void WritePackageInput(const std::uint8_t *data, std::size_t size, const std::string &path) {
  std::string_view in(reinterpret_cast<const char *>(data), size);
  std::string bytes(in);
  if (!in.starts_with("PK")) {
    std::vector<std::string> names;
    std::map<std::string, std::string> parts;
    std::string *current = nullptr;
    std::size_t at = 0;
    while (at < in.size()) {
      std::size_t end = in.find('\n', at);
      if (end == std::string_view::npos) end = in.size();
      const std::string_view line = in.substr(at, end - at);
      if (line.starts_with("--- ")) {
        const std::string name(line.substr(4));
        if (!parts.count(name)) names.push_back(name);
        current = &parts[name];
        current->clear();
      } else if (current) {
        current->append(line).append("\n");
      }
      at = end + 1;
    }
    bytes.clear();
    if (!office::BuildPackage(nullptr, names, parts, &bytes).empty()) bytes.clear();
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace varnoth::fuzz
