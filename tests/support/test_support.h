#pragma once

#include <filesystem>
#include <string>

namespace varnoth::test {

// Path of a file under tests/fixtures.
inline std::filesystem::path fixture(const std::string &name) {
  return std::filesystem::path(VARNOTH_FIXTURES) / name;
}

}  // namespace varnoth::test
