// Blanks typed at the drawing window's command line, key by key: a prompt
// for free text (a text's contents, a file name, a layer name) takes them and
// ends at Enter; keywords, numbers and points end at the blank. A script
// reads its answers the same way.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cad/automation/host.h"
#include "cad/model/drawing.h"
#include "common/textfile.h"
#include "live_session.h"
#include "test_support.h"

namespace varnoth::test {
namespace {

namespace fs = std::filesystem;

// The contents of the last entity of model space.
std::string LastText(LiveSession &s) {
  return s.onGui([&] {
    cad::ModelSpace ms = s.document()->GetModelSpace();
    auto text = ms.Item(ms.Count() - 1).value.TextString();
    return text.ok() ? text.value : std::string("(no text)");
  });
}

TEST(LiveBlanks, FreeTextAnswersKeepTheirBlanksUntilEnter) {
  LiveSession s;
  s.play([&] {
    ASSERT_TRUE(s.open(fixture("cad/host/small.dxf")));
    // TEXT: the point, the height and the angle each end at the blank; the
    // text runs to Enter, blanks and all.
    const struct {
      const char *text;
    } texts[] = {{"AB CD"}, {"管径%%c100 坡度45%%d 误差%%p0.05"}, {"坡度 45°"}};
    for (const auto &t : texts) {
      const long before = s.count("TEXT");
      // Enter alone after the line ends TEXT, which asks for the next one.
      s.keys(std::string("TEXT 0,0 5 0 ") + t.text + "\n\n");
      EXPECT_FALSE(s.waiting()) << t.text;
      ASSERT_EQ(s.count("TEXT"), before + 1) << t.text;
      EXPECT_EQ(LastText(s), t.text);
      EXPECT_NE(s.commandText().find(std::string("输入文字: ") + t.text + "\n"), std::string::npos)
          << s.commandText();
    }
    EXPECT_EQ(s.commandText().find("未知命令"), std::string::npos) << s.commandText();

    // -LAYER: a layer name with a blank, made current.
    s.keys("-LAYER M 道路 边线\n\n");
    EXPECT_FALSE(s.waiting());
    EXPECT_EQ(s.onGui([&] { return s.document()->ActiveLayer().value; }), "道路 边线");

    // WBLOCK: a file name with a blank, in a folder with one.
    const fs::path folder = s.paths().workDir() / "新建 文件夹";
    fs::create_directories(folder);
    const fs::path file = folder / "my blocks.dxf";
    s.keys("WBLOCK " + file.string() + "\n*\n");
    EXPECT_FALSE(s.waiting());
    ASSERT_TRUE(fs::exists(file)) << s.commandText();
    EXPECT_FALSE(fs::exists(folder / "my"));

    // SCRIPT: its file name takes blanks; in the script a blank ends the
    // point, the height and the angle, and the text runs to the line's end.
    const fs::path script = folder / "注记 1.scr";
    WriteBytes(script, Utf8ToGbk("TEXT 10,10 2.5 0 坡度 45%%d\r\n"));
    const long before = s.count("TEXT");
    s.keys("SCRIPT " + script.string() + "\n");
    EXPECT_FALSE(s.waiting());
    ASSERT_EQ(s.count("TEXT"), before + 1) << s.commandText();
    EXPECT_EQ(LastText(s), "坡度 45%%d");
  });
}

}  // namespace
}  // namespace varnoth::test
