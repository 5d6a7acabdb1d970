#include "common/ui.h"

#include <gtest/gtest.h>

namespace varnoth {
namespace {

TEST(ScriptedUi, AnswersFromQueueThenDefaultsAndRecords) {
  ScriptedUi ui;
  ui.msgAnswers.push_back(MsgResult::No);
  ui.inputAnswers.push_back(std::string("12.5"));
  EXPECT_EQ(ui.messageBox("a", "t", MsgIcon::Question, MsgButtons::YesNo), MsgResult::No);
  EXPECT_EQ(ui.messageBox("b", "t", MsgIcon::Question, MsgButtons::YesNo), MsgResult::Yes);
  EXPECT_EQ(ui.inputBox("p", "t", ""), std::optional<std::string>("12.5"));
  EXPECT_EQ(ui.inputBox("p", "t", ""), std::nullopt);
  EXPECT_TRUE(ui.fileDialog({}).empty());
  EXPECT_EQ(ui.pickFolder("f"), "");
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[1].text, "b");
}

TEST(ScriptedUi, EscLatchAfterPolls) {
  ScriptedUi ui;
  ui.escAfterPolls = 2;
  EXPECT_FALSE(ui.keyIsDown());
  EXPECT_FALSE(ui.keyIsDown());
  EXPECT_TRUE(ui.keyIsDown());
}

}  // namespace
}  // namespace varnoth
