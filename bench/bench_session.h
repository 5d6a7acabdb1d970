#pragma once

// A session for the command benchmarks: a scripted person, settings and
// folders in a temporary folder of the benchmark's own, and a drawing host
// with one new drawing open.

#include <filesystem>
#include <string>
#include <system_error>

#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/ui.h"

namespace varnoth::bench {

struct BenchSession {
  std::filesystem::path root;
  ScriptedUi ui;
  Paths paths;
  CsSet settings;
  Session session;
  cad::Application app;
  cad::ScriptedInput input;
  cad::Document *doc = nullptr;

  explicit BenchSession(const std::string &name)
      : root(std::filesystem::temp_directory_path() / ("varnoth_bench_" + name)),
        paths(root / "data", root / "work", root / "config"),
        settings(paths.settingsFile()),
        session(ui, settings, paths) {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    app.input = &input;
    app.Start();
    doc = app.GetDocuments().Add().value;
    session.acadApp = &app;
  }
  ~BenchSession() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  BenchSession(const BenchSession &) = delete;
  BenchSession &operator=(const BenchSession &) = delete;
};

}  // namespace varnoth::bench
