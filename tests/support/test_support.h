#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "outside_program.h"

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

// A limit on the size of the files this process writes while it lives: a
// stand-in for a full disk (a write past it fails with EFBIG). set() is false
// where no limit can be set.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    struct rlimit low = old_;
    low.rlim_cur = bytes;
    prev_ = std::signal(SIGXFSZ, SIG_IGN);
    set_ = setrlimit(RLIMIT_FSIZE, &low) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, prev_);
  }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;
  bool set() const { return set_; }

 private:
  struct rlimit old_ {};
  void (*prev_)(int) = nullptr;
  bool set_ = false;
};

// Runs a Python script with the system's python3; its output and errors.
inline std::string RunPython(const std::string &script) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("py_" + std::to_string(::getpid()) + ".py");
  std::ofstream(file) << script;
  const std::string out = RunShell("/usr/bin/python3 " + file.string() + " 2>&1").out;
  std::error_code ec;
  std::filesystem::remove(file, ec);
  return out;
}

}  // namespace varnoth::test
