/*
 * Checks what CommandRegistry does when a registered command throws after it has already drawn.
 * Each case builds a fresh test host and registers a lambda that runs DrawThenFail. It gives the
 * command a title with describe, then draws a circle first so that a surviving entity can be
 * checked. After run, the model-space count and the host's UI messages must show one of two
 * outcomes: one message naming the title, the command and the reason with the count back to its
 * starting value, or, for a command that ends normally, no message and two more entities.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "session_host.h"

namespace varnoth {
namespace {

// A command that draws a line and then fails in the way `how` says.
void DrawThenFail(Session &session, int how) {
  cad::ModelSpace ms = session.acadApp->ActiveDocument()->GetModelSpace();
  ms.AddLine({0, 0, 0}, {10, 10, 0});
  ms.AddLine({0, 10, 0}, {10, 0, 0});
  // Each failing kind draws both lines first, so the entity count shows whether the registry takes
  // back changes made before the throw.
  if (how == 1) throw std::runtime_error("磁盘已满");
  // This is not a std::exception and so carries no message text; the case table expects the
  // registry's own fallback reason instead.
  if (how == 2) throw 42;
  // Calling at on an empty string throws std::out_of_range, and the case table expects
  // basic_string to appear in the reported reason.
  if (how == 3) (void)std::string().at(5);
}

TEST(CommandRegistry, AThrowingCommandIsToldAndItsDrawingChangesTakenBack) {
  struct Case {
    int how;
    const char *reason;  // in the message; null when the command ends well
  };
  for (const Case &c :
       {Case{1, "磁盘已满"}, Case{2, "未知错误"}, Case{3, "basic_string"}, Case{0, nullptr}}) {
    SCOPED_TRACE(c.how);
    test::SessionHost h("registry");
    CommandRegistry registry;
    registry.add("boom_Click", [&](Session &s, int) { DrawThenFail(s, c.how); });
    registry.describe("boom_Click", -1, "表格到CAD");
    h.app.ActiveDocument()->GetModelSpace().AddCircle({0, 0, 0}, 5);
    const long before = h.app.ActiveDocument()->GetModelSpace().Count();

    // run is expected to return true even when the command throws.
    EXPECT_TRUE(registry.run(h.session, "boom_Click"));

    const long after = h.app.ActiveDocument()->GetModelSpace().Count();
    if (!c.reason) {
      EXPECT_TRUE(h.ui.messages.empty());
      EXPECT_EQ(after, before + 2);
      continue;
    }
    ASSERT_EQ(h.ui.messages.size(), 1u);
    const std::string &text = h.ui.messages[0].text;
    EXPECT_NE(text.find("表格到CAD（boom_Click）"), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_EQ(after, before);  // the lines drawn before the failure are gone
    // Index before - 1 is the last entity that existed before the run, the circle drawn at setup,
    // so the rollback must have kept it.
    EXPECT_EQ(h.app.ActiveDocument()->GetModelSpace().Item(before - 1).value.ObjectName().value,
              "AcDbCircle");
  }
}

}  // namespace
}  // namespace varnoth
