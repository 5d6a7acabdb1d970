#pragma once

// The host with one new drawing, its command line and scripted answers: the
// ground of the tests that send commands to a drawing.

#include <gtest/gtest.h>

#include "cad/automation/host.h"
#include "cad/automation/user_input.h"
#include "cad/commands/command_line.h"

namespace varnoth::cad {

class HostFixture : public ::testing::Test {
 public:
  void SetUp() override {
    app.Start();
    doc = app.GetDocuments().Add().value;
    app.commandLine = &interp;
    app.input = &input;
  }
  Application app;
  Document *doc = nullptr;
  CommandInterpreter interp;
  ScriptedInput input;
};

}  // namespace varnoth::cad
