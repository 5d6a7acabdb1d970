#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "progress_watch.h"

namespace {

// The longest a test may go without progress: the test program and every
// process it started together using less than a fiftieth of a core.
constexpr std::chrono::seconds kIdle{300};
// The most processor time one test program may use in all (a loop that never
// ends); the largest tests use a small part of it.
constexpr double kBudget = 4 * 3600;

// Ends the test program once it stops making progress, naming the test it
// was in: a hang fails that test, however busy the machine, and a slow run
// never does. A child forked from the program does not keep the watch.
void WatchForHangs() {
  std::thread([] {
    varnoth::test::ProgressWatch watch(0, kIdle, kBudget, true);
    while (!watch.hung()) std::this_thread::sleep_for(std::chrono::seconds(5));
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf(stderr, "\nHUNG: %s%s%s: %s\n", t ? t->test_suite_name() : "", t ? "." : "",
                 t ? t->name() : "(between tests)", watch.why().c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }).detach();
}

}  // namespace

// Tests run without a display: windows go to Qt's offscreen platform.
int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  WatchForHangs();
  return RUN_ALL_TESTS();
}
