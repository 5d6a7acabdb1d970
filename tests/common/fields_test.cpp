#include "common/fields.h"

#include <gtest/gtest.h>

#include <string>

#include "common/ui.h"
#include "common/vberror.h"

namespace varnoth {
namespace {

TEST(TextHelpers, TrimBlanksAndTextLength) {
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(TrimBlanks("\ta\t "), "\ta\t");
  EXPECT_EQ(TrimBlanks("　a"), "　a");  // a full-width space stays
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(TextLength("测量点"), 3);
  EXPECT_EQ(TextLength("P1测"), 3);
  EXPECT_EQ(TextLength(""), 0);
}

TEST(TextHelpers, CharacterColumns) {
  EXPECT_EQ(CharMid("点号AB测量", 2, 3), "号AB");
  EXPECT_EQ(CharMid("abc", 3, 5), "c");
  EXPECT_EQ(CharMid("abc", 4, 1), "");
  EXPECT_EQ(CharLeft("测量点名", 2), "测量");
  EXPECT_EQ(CharRight("GPS-测量", 4), "S-测量");
  EXPECT_EQ(CharRight("ab", 4), "ab");
}

TEST(Fields, CommaAndDashFields) {
  struct Case {
    bool dash;
    const char *line;
    int n;
    const char *expected;  // nullptr: subscript out of range
  };
  const Case cases[] = {
      {false, " a , b ,c", 2, "b"},  {false, " a , b ,c", 3, "c"},   {false, "a,,c", 2, ""},
      {false, "a,", 2, ""},          {false, "\ta\t,b", 1, "\ta\t"}, {false, "a,b", 3, nullptr},
      {false, "", 1, nullptr},       {false, "a,b", 0, nullptr},     {false, "a,b", -1, nullptr},
      {false, "  ", 1, ""},          {true, "F-49-12", 3, "12"},     {true, "F-49-12", 1, "F"},
      {true, "F-49-12", 4, nullptr}, {true, "a--b", 2, ""},          {true, "", 1, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("[") + c.line + "] " + std::to_string(c.n));
    auto get = [&] { return c.dash ? GetDashField(c.line, c.n) : GetField(c.line, c.n); };
    if (c.expected) {
      EXPECT_EQ(get(), c.expected);
    } else {
      try {
        get();
        ADD_FAILURE() << "no failure";
      } catch (const VbError &e) {
        EXPECT_EQ(e.number, kErrSubscript);
      }
    }
  }
}

TEST(Fields, TabFieldTellsWhichFieldIsMissing) {
  ScriptedUi ui;
  EXPECT_EQ(GetTabField("a\t b \tc", 2, ui), std::optional<std::string>("b"));
  EXPECT_EQ(GetTabField("a\t\tc", 2, ui), std::optional<std::string>(""));
  EXPECT_TRUE(ui.messages.empty());

  EXPECT_EQ(GetTabField("1", 3, ui), std::nullopt);
  EXPECT_EQ(GetTabField("1", 0, ui), std::nullopt);
  EXPECT_EQ(GetTabField("1", -2, ui), std::nullopt);
  EXPECT_EQ(GetTabField("", 1, ui), std::nullopt);
  ASSERT_EQ(ui.messages.size(), 4u);
  EXPECT_EQ(ui.messages[0].text, "指定的字符串没有第 3个！");
  EXPECT_EQ(ui.messages[0].title, "提示");
  EXPECT_EQ(ui.messages[0].icon, MsgIcon::Stop);
  EXPECT_EQ(ui.messages[0].buttons, MsgButtons::Ok);
  EXPECT_EQ(ui.messages[1].text, "指定的字符串没有第 0个！");
  EXPECT_EQ(ui.messages[2].text, "指定的字符串没有第-2个！");
}

TEST(Fields, BlankFields) {
  struct Case {
    const char *line;
    int n;
    const char *expected;
  };
  const Case cases[] = {
      {"  P1   100.5  200.25 ", 1, "P1"},
      {"  P1   100.5  200.25 ", 2, "100.5"},
      {"  P1   100.5  200.25 ", 3, "200.25"},
      {"  P1   100.5  200.25 ", 4, ""},
      {"a b c d e", 5, "e"},
      {"a b c d e f g", 6, "f"},
      {"a b c d e f g", 7, ""},
      {"a b c", 0, ""},
      {"a\tb c", 1, "a\tb"},
      {"a\tb c", 2, "c"},
      {"a\tb c", 3, ""},
      {"点名 测站", 2, "测站"},
      {"", 1, ""},
      {"    ", 1, ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(GetBlankField(c.line, c.n), c.expected) << "[" << c.line << "] " << c.n;
  }
}

}  // namespace
}  // namespace varnoth
