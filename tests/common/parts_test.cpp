/*
 * Checks RunInParts, which calls a function once for each part number on a pool of threads and
 * returns only when every part has ended. Part 0 runs on the calling thread, a thread count of 0
 * uses no more threads than parts, and a failure is rethrown only after the rest have run.
 */
#include "common/parts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace varnoth {
namespace {

TEST(RunInParts, EveryPartOnceOnAtMostTheThreadsGivenPartZeroHere) {
  struct Case {
    size_t parts, threads, most;
  };
  for (const Case c : {Case{1, 0, 1}, Case{5, 0, 5}, Case{32, 4, 4}, Case{7, 16, 7}}) {
    SCOPED_TRACE(std::to_string(c.parts) + " parts, " + std::to_string(c.threads) + " threads");
    std::vector<std::atomic<int>> runs(c.parts);
    std::mutex lock;
    std::set<std::thread::id> seen;
    std::thread::id zero;
    RunInParts(
        c.parts,
        [&](size_t k) {
          ++runs[k];
          std::lock_guard hold(lock);
          seen.insert(std::this_thread::get_id());
          if (k == 0) zero = std::this_thread::get_id();
        },
        c.threads);
    for (size_t k = 0; k < c.parts; ++k) EXPECT_EQ(runs[k], 1) << k;
    EXPECT_LE(seen.size(), c.most);
    EXPECT_EQ(zero, std::this_thread::get_id());
  }
}

TEST(RunInParts, TheFirstFailureByNumberIsThrownOnceAllEnded) {
  std::atomic<int> ran{0};
  try {
    RunInParts(
        12,
        [&](size_t k) {
          ++ran;
          if (k == 3 || k == 9) throw std::runtime_error("part " + std::to_string(k));
        },
        3);
    FAIL() << "nothing thrown";
  } catch (const std::runtime_error &e) {
    // Parts 3 and 9 both throw, yet part 3's exception comes out, and all twelve parts still ran.
    EXPECT_STREQ(e.what(), "part 3");
  }
  EXPECT_EQ(ran, 12);
}

}  // namespace
}  // namespace varnoth
