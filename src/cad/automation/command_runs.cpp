#include "cad/automation/command_runs.h"

namespace varnoth::cad {

namespace {
thread_local int promptsWaiting = 0;
thread_local int proceduresRunning = 0;
}  // namespace

PromptWaits::PromptWaits() { ++promptsWaiting; }
PromptWaits::~PromptWaits() { --promptsWaiting; }
bool PromptWaits::any() { return promptsWaiting > 0; }

ProcedureRuns::ProcedureRuns() { ++proceduresRunning; }
ProcedureRuns::~ProcedureRuns() { --proceduresRunning; }
bool ProcedureRuns::any() { return proceduresRunning > 0; }

}  // namespace varnoth::cad
