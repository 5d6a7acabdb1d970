// A command started while another waits for the person in the drawing (a
// pick, a point, a selection) never runs inside the one that waits: it is
// refused, said, and Esc ends only the one that waits.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/shell_commands.h"
#include "cad/automation/acad_link.h"
#include "cad/automation/command_runs.h"
#include "cad/automation/host.h"
#include "live_session.h"
#include "session_host.h"
#include "test_support.h"

namespace varnoth {
namespace {

// A prompt that waits for the drawing: a pick, a point or a selection.
bool OnTheDrawing(const cad::InputRequest &r) {
  return r.kind == cad::InputKind::Entity || r.kind == cad::InputKind::Point ||
         r.kind == cad::InputKind::Selection;
}

// The person's answers from a list, as the window gives them: while each
// prompt waits, `meanwhile` is what the person does in the other windows.
struct WaitingInput : cad::ScriptedInput {
  std::function<void(const cad::InputRequest &)> meanwhile;
  cad::InputAnswer Ask(const cad::InputRequest &request) override {
    if (meanwhile) {
      const cad::PromptWaits waits;
      meanwhile(request);
    }
    return ScriptedInput::Ask(request);
  }
};

struct Waiting : test::SessionHost {
  CommandRegistry registry;
  WaitingInput waiting;
  Waiting() : SessionHost("waiting_starts") {
    app.input = &waiting;
    DescribeTableCommands(registry);
    RegisterAllCommands(registry, [] {});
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

// Every procedure on the drawing that waits for a pick, a point or a
// selection, started again (the same item picked twice) at each of its first
// two such prompts: the second start is refused with one message and asks
// and changes nothing; the first goes on to its end.
TEST(WaitingStarts, EveryProcedureStartedWhileAnotherWaitsIsRefused) {
  std::vector<std::string> procedures;
  {
    Waiting h;
    for (const std::string &name : h.registry.names())
      if (h.registry.needs(name) == CommandNeeds::Drawing) procedures.push_back(name);
  }
  ASSERT_GT(procedures.size(), 150u);
  int waited = 0;
  for (const std::string &name : procedures) {
    SCOPED_TRACE(name);
    Waiting h;
    int starts = 0;
    h.waiting.meanwhile = [&](const cad::InputRequest &r) {
      if (!OnTheDrawing(r) || starts >= 2) return;
      ++starts;
      const size_t prompts = h.waiting.prompts.size(), boxes = h.ui.messages.size();
      const std::uint64_t changes = h.doc->drawing().changeCount();
      EXPECT_TRUE(h.registry.run(h.session, name));
      EXPECT_EQ(h.waiting.prompts.size(), prompts) << h.waiting.prompts.back();
      EXPECT_EQ(h.doc->drawing().changeCount(), changes);
      ASSERT_EQ(h.ui.messages.size(), boxes + 1);
      EXPECT_EQ(h.ui.messages.back().text, h.Refusal(name));
    };
    h.registry.run(h.session, name);
    if (starts > 0) ++waited;
  }
  // The procedures that pick or select are most of them.
  EXPECT_GT(waited, 80);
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

// Through the program's own windows: 手工移动注记 started from the main
// window, Esc at its first prompt, started again while it waits at the
// selection (refused, said over the main window), then Esc: the first ends,
// and the item runs again when picked again.
TEST(WaitingStarts, ASecondStartFromTheMainWindowWaitsItsTurn) {
  test::LiveSession s;
  s.play([&] {
    ASSERT_TRUE(s.open(test::fixture("cad/host/small.dxf")));
    ASSERT_TRUE(s.procedure("shougongzhenshigaocheng_Click"));
    EXPECT_EQ(s.prompt(), "请选择注记所在图层:");
    s.esc();
    EXPECT_EQ(s.prompt(), "选择对象:");
    ASSERT_TRUE(s.procedure("shougongzhenshigaocheng_Click"));
    EXPECT_EQ(s.dialogTitle(), "提示");
    ASSERT_TRUE(s.answer(MsgResult::Ok));
    ASSERT_EQ(s.messages().size(), 1u);
    EXPECT_EQ(s.messages()[0].text,
              "“手工移动注记”没有运行：绘图窗口中的命令正在等待输入，请先完成它或按 Esc "
              "取消，再运行。");
    EXPECT_EQ(s.prompt(), "选择对象:");
    s.esc();
    EXPECT_FALSE(s.waiting());
    // Picked again once nothing waits, it runs.
    ASSERT_TRUE(s.procedure("shougongzhenshigaocheng_Click"));
    EXPECT_EQ(s.prompt(), "请选择注记所在图层:");
    s.esc();
    s.esc();
    EXPECT_FALSE(s.waiting());
    const std::string text = s.commandText();
    size_t done = 0;
    for (size_t at = text.find("程序已完成！"); at != std::string::npos;
         at = text.find("程序已完成！", at + 1))
      ++done;
    EXPECT_EQ(done, 2u) << text;
    EXPECT_EQ(s.messages().size(), 1u);
  });
}

}  // namespace
}  // namespace varnoth
