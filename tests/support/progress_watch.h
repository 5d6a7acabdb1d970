#pragma once

// How the tests tell a hang from slow work: by progress, never by speed. A
// run is hung once it has stopped using the processor (it waits for what
// never comes), or once it has used far more processor time than its work
// can take (it loops for ever). Both hold however busy the machine is: a
// run that waits its turn for a core is neither idle for long nor charged
// for the time it waits.

#include <sys/types.h>

#include <chrono>
#include <string>

namespace varnoth::test {

// Processor seconds (user and system) used by the process and by every live
// process descended from it, with the children they have waited for; 0 when
// the process is gone.
double TreeProcessorSeconds(pid_t pid);
// The same for the one process alone, with the children it has waited for.
double ProcessorSeconds(pid_t pid);

class ProgressWatch {
 public:
  // Watches `pid` (this process when 0), with its descendants when `tree`:
  // hung when in any stretch of `idle` it used less than a fiftieth of a
  // core (a loop polling every few milliseconds uses less), or once it has
  // used more than `budget` processor seconds since the watch began.
  ProgressWatch(pid_t pid, std::chrono::seconds idle, double budget, bool tree = false);
  // Samples the processor time (at most a few times a second); true once the
  // run is hung, and from then on.
  bool hung();
  // Why it was judged hung ("no progress in 30 s", "more than 90 s of
  // processor time"); empty while it is not.
  const std::string &why() const { return why_; }
  // Processor seconds used since the watch began, as last sampled.
  double used() const { return last_ - base_; }

 private:
  double sample() const;
  pid_t pid_;
  std::chrono::seconds idle_;
  double budget_;
  bool tree_;
  double base_ = 0, last_ = 0, windowCpu_ = 0;
  std::chrono::steady_clock::time_point windowStart_, lastSample_;
  std::string why_;
};

}  // namespace varnoth::test
