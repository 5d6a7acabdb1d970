#pragma once

// A session for the tests of commands: a scripted person, settings and
// folders in a fresh temporary folder named for the running test, and a
// drawing host with one new drawing open (or, with `running` false, no host
// at all). Subsystem test hosts build on it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/ui.h"

namespace varnoth::test {

// A fresh folder for the running test: its suite and name, the process and a
// count, so that parallel runs and several hosts in one test never meet.
inline std::filesystem::path FreshTestFolder(const std::string &prefix) {
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "none";
  for (char &c : name)
    if (c == '/') c = '_';
  static int count = 0;
  auto p = std::filesystem::temp_directory_path() /
           ("varnoth_" + prefix + "_" + name + "_" + std::to_string(::getpid()) + "_" +
            std::to_string(++count));
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

struct SessionHost {
  std::filesystem::path root;
  ScriptedUi ui;
  Paths paths;
  CsSet settings;
  Session session;
  cad::Application app;
  cad::ScriptedInput input;
  cad::Document *doc = nullptr;

  explicit SessionHost(const std::string &prefix, bool running = true)
      : root(FreshTestFolder(prefix)),
        paths(root / "data", root / "work", root / "config"),
        settings(paths.settingsFile()),
        session(ui, settings, paths) {
    app.input = &input;
    if (!running) return;
    app.Start();
    doc = app.GetDocuments().Add().value;
    session.acadApp = &app;
  }
  ~SessionHost() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  SessionHost(const SessionHost &) = delete;
  SessionHost &operator=(const SessionHost &) = delete;

  // The entity added last to model space.
  cad::EntityRef Last() const {
    cad::ModelSpace ms = app.ActiveDocument()->GetModelSpace();
    return ms.Item(ms.Count() - 1).value;
  }
};

}  // namespace varnoth::test
