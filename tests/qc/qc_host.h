#pragma once

// A session for the map-check tests: scripted person, settings and folders
// in a fresh temporary folder, the CASS stand-in tables, a drawing host with
// one new drawing open, the commands registered, and helpers that draw
// coded entities.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cad/automation/cass_code.h"
#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "caption_shell.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/ui.h"
#include "qc/qc.h"
#include "session_host.h"
#include "test_support.h"

namespace varnoth::qc::test {

namespace fs = std::filesystem;

// The main window's caption, recorded.
using varnoth::test::CaptionShell;

struct QcHost : varnoth::test::SessionHost {
  CommandRegistry registry;
  CaptionShell shell;

  explicit QcHost(bool running = true) : SessionHost("qc", running) {
    settings.SaveCsSet("CASSPATH=", varnoth::test::fixture("qc/cass").string());
    RegisterMapCheckCommands(registry);
    session.commands = &registry;
    session.shell = &shell;
    if (!running) return;
    for (const char *l : {"JMD", "DLSS", "ASSIST", "gxyz", "zj", "dgx", "lae", "laheight", "other"})
      doc->GetLayers().Add(l);
    doc->Linetypes().Add("X5");
    doc->Linetypes().Add("444");
  }

  cad::EntityRef Poly(const std::string &layer, const std::vector<double> &xy,
                      std::optional<std::string> code = std::nullopt, bool closed = false) {
    cad::EntityRef e = doc->GetModelSpace().AddLightWeightPolyline(xy).value;
    e.SetLayer(layer);
    if (closed) e.SetClosed(true);
    if (code) cad::WriteCassCode(e, *code);
    return e;
  }
  cad::EntityRef Text(const std::string &layer, const std::string &s, double x, double y) {
    cad::EntityRef e = doc->GetModelSpace().AddText(s, {x, y, 0}, 1.0).value;
    e.SetLayer(layer);
    e.SetScaleFactor(0.8);
    return e;
  }
  void Select(const std::vector<cad::EntityRef> &es) {
    std::vector<std::uint64_t> h;
    for (const auto &e : es) h.push_back(e.handleValue());
    input.answers.push_back(cad::InputAnswer::Selection(h));
  }
  void Say(const std::string &text) {
    input.answers.push_back(text.empty() ? cad::InputAnswer::Enter()
                                         : cad::InputAnswer::Text(text));
  }
  void Run(int button) { registry.run(session, ButtonProcedure(button)); }
  bool Said(const std::string &text) const {
    for (const auto &l : input.commandLine)
      if (l == text) return true;
    return false;
  }
  static std::string Layer(const cad::EntityRef &e) { return e.Layer().value; }
  static std::string Code(const cad::EntityRef &e) {
    return cad::ReadCassCode(e).value_or("<none>");
  }
};

}  // namespace varnoth::qc::test
