#pragma once

// What the runs of commands on the program's thread know of each other: the
// command registry's procedures, the drawing host's command line, and the
// prompts that wait for the person in a nested event loop.

namespace varnoth::cad {

// Marks, while it lives, that something is under way on this thread:
//  - PromptWaits: a prompt of the drawing host waits for the person's
//    answer (the window's input holds one for the time it waits); a command
//    started meanwhile would run inside the one that asked.
//  - ProcedureRuns: a procedure of the command registry runs; a command it
//    sends that would write a number beyond a double's range is taken back
//    without a word, the procedure being taken back whole and that said
//    once as it ends.
class UnderWay {
 public:
  enum What { PromptWaits, ProcedureRuns, kKinds };
  explicit UnderWay(What what);
  ~UnderWay();
  UnderWay(const UnderWay &) = delete;
  UnderWay &operator=(const UnderWay &) = delete;
  static bool any(What what);

 private:
  What what_;
};

}  // namespace varnoth::cad
