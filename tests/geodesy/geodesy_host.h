#pragma once

// A session for the geodesy tests: scripted person, settings and folders in
// a fresh temporary folder, and a drawing host that runs with one new
// drawing open (or, with `running` false, no host at all).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/ui.h"

namespace varnoth::geodesy::test {

inline std::filesystem::path TempRoot() {
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char &c : name)
    if (c == '/') c = '_';
  static int count = 0;
  return std::filesystem::temp_directory_path() /
         ("varnoth_geodesy_" + name + "_" + std::to_string(++count));
}

struct GeodesyHost {
  std::filesystem::path root;
  ScriptedUi ui;
  Paths paths;
  CsSet settings;
  Session session;
  cad::Application app;
  cad::ScriptedInput input;
  cad::Document *doc = nullptr;

  explicit GeodesyHost(bool running = true)
      : root(Fresh(TempRoot())),
        paths(root / "data", root / "work", root / "config"),
        settings(paths.settingsFile()),
        session(ui, settings, paths) {
    app.input = &input;
    if (!running) return;
    app.Start();
    doc = app.GetDocuments().Add().value;
    session.acadApp = &app;
  }
  ~GeodesyHost() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  cad::EntityRef Last() const {
    cad::ModelSpace ms = app.ActiveDocument()->GetModelSpace();
    return ms.Item(ms.Count() - 1).value;
  }

 private:
  static std::filesystem::path Fresh(const std::filesystem::path &p) {
    std::filesystem::remove_all(p);
    return p;
  }
};

}  // namespace varnoth::geodesy::test
