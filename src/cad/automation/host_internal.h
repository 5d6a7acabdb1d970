#pragma once

// Small pieces shared by the files that implement the automation interface
// (entity_ref.cpp, model_space.cpp, tables.cpp, groups.cpp, document.cpp, …)
// and by the host's commands (through commands/command_prompts.h); not for
// use outside them.

#include <filesystem>
#include <string>

#include "cad/automation/host.h"

namespace varnoth::cad {

inline geom::Point3 G(const Point3 &p) { return {p.x, p.y, p.z}; }
inline Point3 C(const geom::Point3 &p) { return {p.x, p.y, p.z}; }

inline Status Invalid() { return Fail(kHrInvalidArg); }

// A name the host takes for a layer, a table entry or a group.
inline bool ValidName(const std::string &n) {
  if (n.empty() || n.size() > 255) return false;
  return n.find_first_of("<>/\\\":;?*|=`,") == std::string::npos &&
         n.find_first_not_of(' ') != std::string::npos;
}

// Asks the window, if any, to show the drawing as it stands.
inline void ShowDrawingOf(const Document *doc) {
  if (!doc) return;
  if (UserInput *in = doc->application().input) in->ShowDrawing();
}

// Whether the two paths name the same file: the same file on disk, or the
// same absolute path when either is missing.
bool SameFile(const std::filesystem::path &a, const std::filesystem::path &b);

}  // namespace varnoth::cad
