// The main window's items as a person uses them while the drawing window
// works: an item picked again while its first run waits on the command
// line, and the one-step field plotting (F12), whose drawing the window
// shows and the save keeps as its view.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cad/geometry/geom.h"
#include "cad/model/entity.h"
#include "cad/view/drawing_view.h"
#include "common/fields.h"
#include "common/textfile.h"
#include "live_session.h"
#include "test_support.h"

namespace varnoth::test {
namespace {

namespace fs = std::filesystem;

constexpr const char *kRefusal =
    "“手工移动注记”没有运行：绘图窗口中的命令正在等待输入，请先完成它或按 Esc 取消，再运行。";

// 手工移动注记 from the main window, Esc at its first prompt, the same item
// again while the second waits, then Esc twice: the second start is refused
// with its message and the prompt stays; the Escs end the first run alone,
// and the program goes on (a second start ran inside the waiting one and
// the program died here).
TEST(LiveStarts, AnItemPickedAgainWhileItWaitsIsRefusedAndEscEndsTheFirst) {
  LiveSession s;
  s.play([&] {
    ASSERT_TRUE(s.open(fixture("cad/host/small.dxf")));
    const std::vector<std::string> before = s.entities();
    ASSERT_TRUE(s.procedure("shougongzhenshigaocheng_Click"));
    EXPECT_NE(s.prompt().find("请选择注记所在图层:"), std::string::npos) << s.prompt();
    s.esc();
    EXPECT_NE(s.prompt().find("选择对象:"), std::string::npos) << s.prompt();
    ASSERT_TRUE(s.procedure("shougongzhenshigaocheng_Click"));
    if (!s.dialogTitle().empty()) s.answer(MsgResult::Ok);
    ASSERT_EQ(s.messages().size(), 1u);
    EXPECT_EQ(s.messages()[0].text, kRefusal);
    EXPECT_NE(s.prompt().find("选择对象:"), std::string::npos) << s.prompt();
    EXPECT_TRUE(s.waiting());
    s.esc();
    s.esc();
    EXPECT_FALSE(s.waiting());
    EXPECT_EQ(s.entities(), before);
    EXPECT_EQ(s.messages().size(), 1u);
    // The window still takes commands.
    s.type("LINE");
    s.type("0,0");
    s.type("10,10");
    s.enter();
    EXPECT_EQ(s.entities().size(), before.size() + 1);
  });
}

// F12 with a field book of the south's E500 format: the points it draws lie
// far from the drawing's lines, and the window shows them all (the view
// zoomed to the extents of what was drawn); the save keeps that view.
TEST(LiveStarts, TheFieldPlottingShowsWhatItDrewAndTheSaveKeepsThatView) {
  LiveSession s;
  const fs::path book = s.paths().workDir() / "book.500";
  fs::create_directories(book.parent_path());
  WriteBytes(book, Utf8ToGbk("HEADER\r\nF 12\r\n100.5\r\n1.5E+3\r\nF 12\r\n101\r\n201\r\nW 01\r\n"
                             "102\r\n202\r\nKXY\r\n3401800.235\r\n502480.612\r\n*****\r\n"
                             "  导线梅陇站3 \r\nDXY\r\nHXY\r\n10\r\n20\r\n 12.3 \r\nEND\r\n"));
  s.play([&] {
    ASSERT_TRUE(s.open(fixture("cad/host/small.dxf")));
    const long points = s.count("POINT");
    // The item F12 runs (the key itself reaches it under a window manager).
    ASSERT_TRUE(s.procedure("shujujianhuiyijiantong_Click"));
    ASSERT_EQ(s.dialogTitle(), "打开E500碎部点数据文件");
    ASSERT_TRUE(s.chooseFile(book));
    ASSERT_GT(s.count("POINT"), points) << s.commandText();
    const auto [shown, drawn] = s.onGui([&] {
      s.drawingWindow().view().update();
      cad::geom::Box2 all;
      cad::ModelSpace ms = s.document()->GetModelSpace();
      for (long i = 0; i < ms.Count(); ++i) {
        const cad::Entity *e = ms.Item(i).value.get();
        if (e && e->type() == "POINT") all.add(cad::geom::Point2{e->real(10), e->real(20)});
      }
      return std::make_pair(s.drawingWindow().view().view().worldRect(), all);
    });
    EXPECT_TRUE(shown.contains(drawn.min) && shown.contains(drawn.max))
        << shown.min.x << "," << shown.min.y << " " << shown.max.x << "," << shown.max.y;
    const fs::path saved = s.paths().workDir() / "plotted.dxf";
    ASSERT_TRUE(s.onGui([&] { return s.document()->SaveAs(saved.string()).ok(); }));
    const std::string text = ReadBytes(saved);
    const size_t at = text.find("$VIEWCTR");
    ASSERT_NE(at, std::string::npos);
    const std::vector<std::string> lines = SplitLines(text.substr(at));
    ASSERT_GE(lines.size(), 5u);
    const double tolerance = 1e-6 * (shown.max.x - shown.min.x);
    EXPECT_NEAR(std::stod(lines[2]), (shown.min.x + shown.max.x) / 2, tolerance);
    EXPECT_NEAR(std::stod(lines[4]), (shown.min.y + shown.max.y) / 2, tolerance);
  });
}

}  // namespace
}  // namespace varnoth::test
