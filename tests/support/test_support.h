#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace varnoth::test {

// Path of a file under tests/fixtures.
inline std::filesystem::path fixture(const std::string &name) {
  return std::filesystem::path(VARNOTH_FIXTURES) / name;
}

// A folder of its own for the files of one test run, removed at the end.
struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const std::string &prefix)
      : path(std::filesystem::temp_directory_path() / (prefix + "_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace varnoth::test
