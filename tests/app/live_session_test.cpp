// The end-to-end fixture itself: a drawing opened through the File menu, a
// command typed, its points typed and picked, as a person does it.

#include <gtest/gtest.h>

#include <cmath>

#include "cad/automation/host.h"
#include "live_session.h"
#include "test_support.h"

namespace varnoth::test {
namespace {

TEST(LiveSession, DrawsALineTypedAndPicked) {
  LiveSession s;
  s.play([&] {
    ASSERT_TRUE(s.open(fixture("cad/host/small.dxf")));
    const long lines = s.count("LINE");
    s.type("LINE");
    EXPECT_TRUE(s.waiting());
    s.type("60,0");
    s.click(70, 20);
    s.enter();
    EXPECT_FALSE(s.waiting());
    EXPECT_EQ(s.count("LINE"), lines + 1);
    const auto ends = s.onGui([&] {
      cad::ModelSpace ms = s.document()->GetModelSpace();
      cad::EntityRef last = ms.Item(ms.Count() - 1).value;
      return std::make_pair(last.StartPoint().value, last.EndPoint().value);
    });
    EXPECT_DOUBLE_EQ(ends.first.x, 60);
    EXPECT_DOUBLE_EQ(ends.first.y, 0);
    // A pick lands within a pixel or two of where the person clicked.
    EXPECT_NEAR(ends.second.x, 70, 0.5);
    EXPECT_NEAR(ends.second.y, 20, 0.5);
    EXPECT_NE(s.commandText().find("LINE"), std::string::npos) << s.commandText();
    EXPECT_TRUE(s.messages().empty());

    // Closing the changed drawing asks first; the answer is the person's.
    ASSERT_TRUE(s.menu("关闭(&C)"));
    EXPECT_EQ(s.dialogTitle(), "绘图窗口");
    ASSERT_TRUE(s.answer(MsgResult::No));
    ASSERT_EQ(s.messages().size(), 1u);
    EXPECT_EQ(s.messages()[0].text, "是否将改动保存到 small.dxf？");
    EXPECT_EQ(s.messages()[0].icon, MsgIcon::Question);
    EXPECT_EQ(s.onGui([&] { return s.drawingWindow().windowTitle().toStdString(); }),
              "绘图窗口 - [Drawing1.dxf]");
  });
}

}  // namespace
}  // namespace varnoth::test
