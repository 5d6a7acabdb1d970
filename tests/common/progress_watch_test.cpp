// The tests' hang check: a process that waits for what never comes is hung,
// one that works is not, however long it takes, until it has used more
// processor time than its budget.

#include "progress_watch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace varnoth::test {
namespace {

using namespace std::chrono_literals;

pid_t Child(bool work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!work) ::pause();
    for (volatile unsigned long i = 0;;) {
      i = i + 1;
    }
  }
  return pid;
}

// Watches the child until it is judged hung or `most` has passed; the time
// it took, or `most` when it never was.
std::chrono::steady_clock::duration Judged(ProgressWatch &w, std::chrono::seconds most) {
  const auto start = std::chrono::steady_clock::now();
  while (!w.hung() && std::chrono::steady_clock::now() - start < most)
    std::this_thread::sleep_for(50ms);
  return std::chrono::steady_clock::now() - start;
}

TEST(ProgressWatch, AWaitingChildIsHungAndAWorkingOneOnlyPastItsBudget) {
  const pid_t waiting = Child(false), working = Child(true);
  ProgressWatch idle(waiting, 2s, 100), busy(working, 2s, 3);
  EXPECT_LT(Judged(idle, 30s), 30s);
  EXPECT_EQ(idle.why(), "no progress in 2 s");
  // Working: never idle, hung only once it has used its 3 processor seconds.
  EXPECT_LT(Judged(busy, 600s), 600s);
  EXPECT_EQ(busy.why(), "more than 3 s of processor time");
  EXPECT_GT(busy.used(), 3);
  for (pid_t p : {waiting, working}) {
    ::kill(p, SIGKILL);
    ::waitpid(p, nullptr, 0);
  }
}

}  // namespace
}  // namespace varnoth::test
