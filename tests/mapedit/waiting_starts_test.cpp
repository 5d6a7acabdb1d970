// A command started while another waits for the person in the drawing (a
// pick, a point, a selection) never runs inside the one that waits: it is
// refused, said, and Esc ends only the one that waits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cad/automation/acad_link.h"
#include "cad/automation/command_runs.h"
#include "cad/automation/host.h"
#include "mapedit_host.h"
#include "waiting_input.h"

namespace varnoth::mapedit {
namespace {

using varnoth::test::WaitingInput;

struct Waiting : test::MapEditHost {
  CommandRegistry registry;
  WaitingInput waiting;
  Waiting() {
    app.input = &waiting;
    RegisterCommands(registry);
    registry.describe("shougongzhenshigaocheng_Click", -1, "手工移动注记");
    session.commands = &registry;
    cad::ModelSpace ms = doc->GetModelSpace();
    doc->GetLayers().Add("gcd");
    cad::EntityRef note = ms.AddText("12.5", {10, 10, 0}, 2).value;
    note.SetLayer("gcd");
    ms.AddLightWeightPolyline({0, 0, 20, 0, 20, 20, 0, 20});
    ms.AddCircle({5, 5, 0}, 2);
  }
  // The message that a start while a prompt waits is refused.
  std::string Refusal(const std::string &procedure) const {
    return "“" + registry.captionOf(procedure, 0) +
           "”没有运行：绘图窗口中的命令正在等待输入，请先完成它或按 Esc 取消，再运行。";
  }
};

// Every procedure of the map editing that waits for a pick, a point or a
// selection, started again (the same item picked twice) at each of its first
// two such prompts: the second start is refused with one message and asks
// and changes nothing; the first goes on to its end.
TEST(WaitingStarts, EveryProcedureStartedWhileAnotherWaitsIsRefused) {
  std::vector<std::string> procedures;
  {
    Waiting h;
    procedures = h.registry.names();
  }
  ASSERT_GT(procedures.size(), 40u);
  int waited = 0;
  for (const std::string &name : procedures) {
    SCOPED_TRACE(name);
    Waiting h;
    int starts = 0;
    varnoth::test::StartAgainWhileWaiting(h, name, h.Refusal(name), 2, starts);
    h.registry.run(h.session, name);
    if (starts > 0) ++waited;
  }
  // The procedures that pick or select are most of them.
  EXPECT_GT(waited, 20);
}

// A command of the drawing window's own waiting (LINE typed): a procedure
// started meanwhile is refused, said, and the command goes on.
TEST(WaitingStarts, AProcedureStartedWhileACommandOfTheWindowWaitsIsRefused) {
  Waiting h;
  int starts = 0;
  h.waiting.meanwhile = [&](const cad::InputRequest &) {
    if (starts++ == 0) h.registry.run(h.session, "shougongzhenshigaocheng_Click");
  };
  h.waiting.answers = {cad::InputAnswer::AtPoint({0, 0, 0}), cad::InputAnswer::AtPoint({5, 5, 0}),
                       cad::InputAnswer::Enter()};
  const long before = h.doc->GetModelSpace().Count();
  h.doc->SendCommand("LINE\n");
  EXPECT_EQ(h.doc->GetModelSpace().Count(), before + 1);
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.messages[0].text, h.Refusal("shougongzhenshigaocheng_Click"));
}

}  // namespace
}  // namespace varnoth::mapedit
