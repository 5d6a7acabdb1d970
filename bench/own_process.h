#pragma once

// Work run in a process of its own, so that its peak resident memory is that
// of the work alone.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varnoth::bench {

struct ProcessFigures {
  bool ok = false;     // the work said so and the process ended normally
  double peakMiB = 0;  // its peak resident memory
  double cpuSeconds = 0;
};

// Runs `work` (returning whether it succeeded) in a child process and waits
// for it.
template <typename Work>
ProcessFigures InOwnProcess(Work work) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(work() ? 0 : 1);
  ProcessFigures f;
  if (pid < 0) return f;
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return f;
  f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  f.peakMiB = double(usage.ru_maxrss) / 1024.0;
  f.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return f;
}

}  // namespace varnoth::bench
