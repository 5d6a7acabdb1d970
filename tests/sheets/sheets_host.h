#pragma once

// A session for the map-sheet tests: scripted person, settings and folders in
// a fresh temporary folder, and a drawing host that runs with one new
// drawing open (or, with `running` false, no host at all); helpers to copy
// the sheet fixtures and to read the texts of a drawing back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../cad/ezdxf_check.h"
#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/ui.h"
#include "test_support.h"

namespace varnoth::sheets::test {

namespace fs = std::filesystem;

inline fs::path TempRoot() {
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char &c : name)
    if (c == '/') c = '_';
  fs::path p =
      fs::temp_directory_path() / ("varnoth_sheets_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(p);
  return p;
}

// A text as read back.
struct TextSeen {
  std::string text;
  cad::Point3 at;
  double height = 0, width = 0;
  std::string layer;
};

struct SheetsHost {
  fs::path root = TempRoot();
  ScriptedUi ui;
  Paths paths{root / "data", root / "work", root / "config"};
  CsSet settings{paths.settingsFile()};
  Session session{ui, settings, paths};
  cad::Application app;
  cad::ScriptedInput input;
  cad::Document *doc = nullptr;

  explicit SheetsHost(bool running = true) {
    fs::create_directories(root);
    app.input = &input;
    if (!running) return;
    app.Start();
    doc = app.GetDocuments().Add().value;
    session.acadApp = &app;
  }
  ~SheetsHost() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // The fixture copied into `folder` (under the test's root) as `as`.
  fs::path Copy(const std::string &name, const std::string &folder, std::string as = {}) {
    fs::create_directories(root / folder);
    fs::path to = root / folder / (as.empty() ? name : as);
    fs::copy_file(varnoth::test::fixture("sheets/" + name), to,
                  fs::copy_options::overwrite_existing);
    return to;
  }
  // Opens a copy of the fixture as the active drawing.
  cad::Document *Open(const std::string &name) {
    auto r = app.GetDocuments().Open(Copy(name, "open").string());
    EXPECT_TRUE(r) << name;
    return r.value;
  }
  void Answer(const std::string &line) {
    auto a = cad::ScriptedInput::Parse(line);
    ASSERT_TRUE(a) << line;
    input.answers.push_back(*a);
  }
};

// The headless command runner on copies of the fixtures: each run starts
// from `start`, saves the drawing to `saved` and returns the transcript.
struct CmdRunner : SheetsHost {
  // The runner's own drawing host runs with a scratch drawing open.
  fs::path start = Copy("outlines.dxf", "start", "start.dxf");
  fs::path saved = root / "saved.dxf";

  std::string Run(const std::string &command, const std::vector<std::string> &answers = {},
                  const std::vector<std::string> &more = {}) {
    const fs::path answerFile = root / "answers.txt";
    std::ofstream out(answerFile);
    for (const std::string &a : answers) out << a << "\n";
    out.close();
    std::vector<std::string> args{"--drawing",         start.string(), "--answers",
                                  answerFile.string(), "--save",       saved.string()};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(command);
    const varnoth::test::ProgramRun p = varnoth::test::RunProgram(VARNOTH_CMDRUN, args);
    EXPECT_EQ(p.exitCode, 0) << command << p.err;
    return p.out;
  }
  static bool Has(const std::string &transcript, const std::string &line) {
    return transcript.find(line + "\n") != std::string::npos;
  }
};

inline std::vector<TextSeen> Texts(cad::Document &d) {
  std::vector<TextSeen> out;
  for (const cad::EntityRef &e : d.GetModelSpace().Items()) {
    if (e.EntityName().value != "TEXT") continue;
    out.push_back({e.TextString().value, e.InsertionPoint().value, e.Height().value,
                   e.ScaleFactor().value, e.Layer().value});
  }
  return out;
}

// The texts of a drawing file.
inline std::vector<TextSeen> FileTexts(cad::Application &app, const fs::path &file) {
  cad::Document d(&app, cad::Drawing::read(file));
  return Texts(d);
}

// The file read and audited by ezdxf; the test skips without ezdxf.
inline void ExpectAudited(const fs::path &file) {
  const auto r = cad::test::ezdxfAudit(file);
  if (!r.available) GTEST_SKIP() << "python3-ezdxf is not installed";
  EXPECT_TRUE(r.ok) << file << "\n" << r.output;
}

inline int Count(const std::vector<TextSeen> &texts, const std::string &text) {
  int n = 0;
  for (const TextSeen &t : texts) n += t.text == text;
  return n;
}

}  // namespace varnoth::sheets::test
