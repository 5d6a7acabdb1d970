#pragma once

// What the program's windows are made over in the window tests: a folder of
// their own with the program's folders in it, the settings, a session with
// its commands, the traverse context and the drawing host.

#include <string>

#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/ui.h"
#include "test_support.h"
#include "traverse/traverse_editor.h"

namespace varnoth::test {

class WindowContext {
 protected:
  explicit WindowContext(const std::string &folder)
      : dir_(folder),
        paths_(dir_.path / "data", dir_.path / "work", dir_.path / "config"),
        settings_(paths_),
        session_(ui_, settings_, paths_),
        traverse_{ui_, paths_, settings_, {}} {
    session_.commands = &registry_;
  }

  TempDir dir_;
  ScriptedUi ui_;
  Paths paths_;
  CsSet settings_;
  Session session_;
  CommandRegistry registry_;
  traverse::TraverseContext traverse_;
  std::string selector_ = "1";
  cad::Application app_;
};

}  // namespace varnoth::test
