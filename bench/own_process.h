#pragma once

// Work run in a process of its own, so that its peak resident memory and its
// processor time are those of the work alone.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <type_traits>

namespace varnoth::bench {

struct ProcessFigures {
  bool ok = false;     // the work said so and the process ended normally
  double peakMiB = 0;  // its peak resident memory
  double cpuSeconds = 0;
  double result = 0;  // the number the work gave back
};

// Runs `work` in a child process and waits for it. The work gives back
// whether it succeeded, or a number (negative when it failed) that comes
// back as `result`.
template <typename Work>
ProcessFigures InOwnProcess(Work work) {
  ProcessFigures f;
  int fds[2];
  if (::pipe(fds) != 0) return f;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const auto r = work();
    const double value = static_cast<double>(r);
    const bool ok = std::is_same_v<decltype(r), const bool> ? bool(r) : value >= 0;
    const bool sent = ::write(fds[1], &value, sizeof value) == sizeof value;
    ::_exit(ok && sent ? 0 : 1);
  }
  ::close(fds[1]);
  if (pid < 0 || ::read(fds[0], &f.result, sizeof f.result) != sizeof f.result) f.result = -1;
  ::close(fds[0]);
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
