#pragma once

// The map-editing commands' ground: a session with a running host and one
// new drawing that has the CASS layers, linetypes, blocks, text styles and
// the "SOUTH" application; answers given as the runner's answer lines.

#include <initializer_list>
#include <string>

#include "../geodesy/geodesy_host.h"
#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "mapedit/mapedit.h"
#include "mapedit/support.h"

namespace varnoth::mapedit::test {

struct MapEditHost : geodesy::test::GeodesyHost {
  explicit MapEditHost(bool cass = true) {
    if (!cass) return;
    for (const char *l : {"JMD", "ZJ", "sxss", "gcd", "laheight", "KZD", "tk", "DLSS"})
      doc->GetLayers().Add(l);
    doc->Linetypes().Add("x5");
    doc->Blocks().Add("gc200");
    doc->Blocks().Add("gc115");
    doc->TextStyles().Add("等线体");
    doc->TextStyles().Add("hz");
    doc->RegisteredApplications().Add("SOUTH");
  }
  void Answers(std::initializer_list<std::string> lines) {
    for (const std::string &l : lines) input.answers.push_back(*cad::ScriptedInput::Parse(l));
  }
  cad::ModelSpace Ms() { return doc->GetModelSpace(); }
  std::vector<cad::Point3> Points(const cad::EntityRef &e) { return Vertices(e); }
  bool Run(const std::string &name, int index = 0) {
    CommandRegistry registry;
    RegisterCommands(registry);
    return registry.run(session, name, index);
  }
};

}  // namespace varnoth::mapedit::test
