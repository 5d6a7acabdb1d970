#include "cad/automation/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session_host.h"

namespace varnoth {
namespace {

// An Esc pressed before a command starts (one that ended a prompt, closed a
// menu) does not stop it; an Esc while it runs does.
TEST(CommandRegistry, AnEscCountsOnlyWhileTheCommandRuns) {
  test::SessionHost h("session", false);
  CommandRegistry registry;
  std::vector<bool> polled;
  registry.add("poll", [&](Session &s, int) {
    polled.push_back(KeyIsDown(s));
    polled.push_back(KeyIsDown(s));
  });
  struct Case {
    const char *what;
    bool waiting;
    int escAfterPolls;
    std::vector<bool> expected;
  } cases[] = {
      {"a stale Esc is forgotten", true, -1, {false, false}},
      {"no Esc", false, -1, {false, false}},
      {"an Esc during the command", true, 1, {false, true}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    h.ui = ScriptedUi{};
    h.ui.escWaiting = c.waiting;
    h.ui.escAfterPolls = c.escAfterPolls;
    polled.clear();
    ASSERT_TRUE(registry.run(h.session, "poll"));
    EXPECT_EQ(polled, c.expected);
  }
  // Without the registry a waiting Esc is seen by the first poll.
  h.ui = ScriptedUi{};
  h.ui.escWaiting = true;
  EXPECT_TRUE(KeyIsDown(h.session));
  EXPECT_FALSE(KeyIsDown(h.session));
}

}  // namespace
}  // namespace varnoth
