#pragma once

// What the runs of commands on the program's thread know of each other: the
// command registry's procedures, the drawing host's command line, and the
// prompts that wait for the person in a nested event loop.

namespace varnoth::cad {

// A prompt of the drawing host waits for the person's answer while one of
// these lives (the window's input holds one for the time it waits): a
// command started meanwhile would run inside the one that asked.
class PromptWaits {
 public:
  PromptWaits();
  ~PromptWaits();
  PromptWaits(const PromptWaits &) = delete;
  PromptWaits &operator=(const PromptWaits &) = delete;
  static bool any();
};

// A procedure of the command registry runs while one of these lives: a
// command it sends that would write a number beyond a double's range is
// taken back without a word, the procedure being taken back whole and that
// said once as it ends.
class ProcedureRuns {
 public:
  ProcedureRuns();
  ~ProcedureRuns();
  ProcedureRuns(const ProcedureRuns &) = delete;
  ProcedureRuns &operator=(const ProcedureRuns &) = delete;
  static bool any();
};

}  // namespace varnoth::cad
