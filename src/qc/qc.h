#pragma once

// Map quality control: the quality-check window MAPcheck and its checks of a
// finished CASS topographic drawing.
//   code_tables.h     the CASS code table and code index, the audit report
//   map_rules.h       the fixed tables and decisions of the checks
//   map_checks.h      the commands as procedures over the session
//   mapcheck_window.h the window

#include <string>

#include "qc/code_tables.h"
#include "qc/map_checks.h"
#include "qc/map_rules.h"

namespace varnoth {
class CommandRegistry;
}

namespace varnoth::qc {

// massboss_Click (图形质量控制: the window, created once, modal to the main
// window so the drawing window keeps taking input), the buttons'
// procedures "MAPcheck.Command1_Click" … "MAPcheck.Command8_Click" and the
// repairs "MAPcheck.assistfz", "MAPcheck.mapsxws".
// The name of a button's registered procedure: "MAPcheck.Command1_Click".
std::string ButtonProcedure(int n);

void RegisterMapCheckCommands(CommandRegistry &registry);

}  // namespace varnoth::qc
