// A command started while another waits for the person in the drawing
// never runs inside the one that waits: through the program's own windows.

#include <gtest/gtest.h>

#include <string>

#include "live_session.h"
#include "test_support.h"

namespace varnoth {
namespace {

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
