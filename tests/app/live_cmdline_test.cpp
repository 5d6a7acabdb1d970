// The drawing window's command line as a person uses it: aliases, points
// typed in polar form, and the file commands.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cad/automation/host.h"
#include "cad/commands/command_line.h"
#include "cad/geometry/entity_geometry.h"
#include "common/textfile.h"
#include "live_session.h"
#include "test_support.h"

namespace varnoth::test {
namespace {

TEST(LiveCommandLine, AliasesAndPolarPoints) {
  LiveSession s;
  s.play([&] {
    ASSERT_TRUE(s.open(fixture("cad/host/small.dxf")));
    // Far out first, then Z E: the view fits the drawing's extents again.
    s.type("ZOOM");
    s.type("0.1X");
    const cad::View far = s.onGui([&] { return s.document()->view; });
    s.type("Z");
    EXPECT_TRUE(s.waiting());
    s.type("E");
    EXPECT_FALSE(s.waiting());
    const auto [view, extents] = s.onGui([&] {
      cad::geom::Box3 all;
      for (const auto &e : s.document()->drawing().modelSpace())
        if (auto b = cad::boundingBox(*e)) all.add(*b);
      return std::make_pair(s.document()->view, all);
    });
    ASSERT_FALSE(extents.empty());
    EXPECT_LE(view.min.x, extents.min.x);
    EXPECT_LE(view.min.y, extents.min.y);
    EXPECT_GE(view.max.x, extents.max.x);
    EXPECT_GE(view.max.y, extents.max.y);
    const double fill = std::max((extents.max.x - extents.min.x) / (view.max.x - view.min.x),
                                 (extents.max.y - extents.min.y) / (view.max.y - view.min.y));
    EXPECT_GT(fill, 0.9);
    // U takes the zoom back: the view is the far one again.
    s.type("U");
    EXPECT_NE(s.commandText().find("放弃: ZOOM"), std::string::npos) << s.commandText();
    const cad::View back = s.onGui([&] { return s.document()->view; });
    const double tolerance = (far.max.x - far.min.x) * 1e-3;
    EXPECT_NEAR(back.min.x, far.min.x, tolerance);
    EXPECT_NEAR(back.min.y, far.min.y, tolerance);
    EXPECT_NEAR(back.max.x, far.max.x, tolerance);
    EXPECT_NEAR(back.max.y, far.max.y, tolerance);
    s.type("ZOOM");
    s.type("E");

    // LINE from 10,10 to @100<45.
    const long lines = s.count("LINE");
    s.type("LINE");
    s.type("10,10");
    s.type("@100<45");
    s.enter();
    ASSERT_EQ(s.count("LINE"), lines + 1);
    const auto end = s.onGui([&] {
      cad::ModelSpace ms = s.document()->GetModelSpace();
      return ms.Item(ms.Count() - 1).value.EndPoint().value;
    });
    EXPECT_NEAR(end.x, 10 + 100 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(end.y, 10 + 100 * std::sqrt(0.5), 1e-9);

    // The alias file the alias command writes under CASSPATH: its C is COPY.
    const auto cass = s.paths().workDir() / "cass";
    std::filesystem::create_directories(cass / "system");
    WriteBytes(cass / "system" / "acad.pgp", "");
    s.settings().SaveCsSet("CASSPATH=", cass.string());
    ASSERT_TRUE(s.menu("惯用PGP文件"));
    ASSERT_TRUE(s.answer(MsgResult::Ok));
    s.type("C");
    EXPECT_EQ(s.prompt(), "选择对象:");
    s.esc();
    EXPECT_EQ(s.onGui([&] { return s.document()->application().Interpreter().commandsRun.back(); }),
              "COPY");
  });
}

// OPEN, NEW and SAVEAS typed on the command line do what the File menu does.
TEST(LiveCommandLine, FileCommandsWorkAsTheFileMenu) {
  LiveSession s;
  s.play([&] {
    ASSERT_TRUE(s.open(fixture("cad/host/small.dxf")));
    const long first = s.onGui([&] { return s.document()->GetModelSpace().Count(); });
    ASSERT_GT(first, 0);

    // NEW: an empty drawing, named after the one made at start-up.
    s.type("NEW");
    EXPECT_TRUE(s.onGui([&] { return s.document()->FullName().empty(); }));
    EXPECT_EQ(s.onGui([&] { return s.document()->Name(); }), "Drawing2.dxf");
    EXPECT_EQ(s.onGui([&] { return s.document()->GetModelSpace().Count(); }), 0);
    s.type("LINE");
    s.type("0,0");
    s.type("10,0");
    s.enter();

    // SAVEAS: the Save As dialog, the drawing then under the chosen name.
    const auto saved = s.paths().workDir() / "saved.dxf";
    s.type("SAVEAS");
    EXPECT_EQ(s.dialogTitle(), "图形另存为");
    ASSERT_TRUE(s.chooseFile(saved));
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(s.onGui([&] { return s.document()->FullName(); }), saved.string());

    // OPEN: the open dialog; the chosen drawing becomes the active one.
    const auto other = s.paths().workDir() / "small.dxf";
    s.type("OPEN");
    EXPECT_EQ(s.dialogTitle(), "打开图形");
    ASSERT_TRUE(s.chooseFile(other));
    EXPECT_EQ(s.onGui([&] { return s.document()->GetModelSpace().Count(); }), first);
    EXPECT_FALSE(s.waiting());
    // Cancelled, it leaves the active drawing as it was.
    s.type("OPEN");
    ASSERT_TRUE(s.cancelDialog());
    EXPECT_EQ(s.onGui([&] { return s.document()->GetModelSpace().Count(); }), first);
    EXPECT_EQ(s.commandText().find("未知命令"), std::string::npos);
  });
}

// Ctrl+O of the drawing on screen: the message that it is open already
// stands over the drawing window, not over the main window.
TEST(LiveCommandLine, OpeningAnOpenDrawingSaysSoOverTheDrawingWindow) {
  LiveSession s;
  s.play([&] {
    ASSERT_TRUE(s.open(fixture("cad/host/small.dxf")));
    ASSERT_TRUE(s.menu("打开(&O)..."));  // Ctrl+O
    EXPECT_EQ(s.dialogTitle(), "打开图形");
    ASSERT_TRUE(s.chooseFile(s.paths().workDir() / "small.dxf"));
    EXPECT_EQ(s.dialogTitle(), "绘图窗口");
    ASSERT_TRUE(s.answer(MsgResult::Ok));
    ASSERT_FALSE(s.messages().empty());
    const ShownMessage said = s.messages().back();
    EXPECT_EQ(said.text, "图形“small.dxf”已经打开。");
    EXPECT_EQ(said.over, &s.drawingWindow());
  });
}

TEST(LiveCommandLine, NoAtTheWindowsCloseThrowsTheDrawingAway) {
  LiveSession s;
  s.play([&] {
    ASSERT_TRUE(s.open(fixture("cad/host/small.dxf")));
    s.type("LINE");
    s.type("0,0");
    s.type("10,0");
    s.enter();
    s.type("NEW");
    s.type("LINE");
    s.type("0,0");
    s.type("5,5");
    s.enter();
    const std::string onScreen = s.onGui([&] { return s.document()->Name(); });
    ASSERT_EQ(onScreen, "Drawing2.dxf");

    // The close box asks about the drawing on screen first, then the other
    // changed one; each question stands over the drawing window. Once all
    // are answered every drawing closes, the unchanged Drawing1 with them.
    s.act([&] { s.drawingWindow().close(); });
    ASSERT_TRUE(s.answer(MsgResult::No));
    ASSERT_TRUE(s.answer(MsgResult::No));
    const auto shown = s.messages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "是否将改动保存到 Drawing2.dxf？");
    EXPECT_EQ(shown[1].text, "是否将改动保存到 small.dxf？");
    for (const auto &m : shown) EXPECT_EQ(m.over, &s.drawingWindow()) << m.text;
    const auto left = s.onGui([&] {
      std::vector<std::string> names;
      for (const auto &doc : s.drawingWindow().application().documents())
        names.push_back(doc->Name() + (doc->Saved() ? "" : "*"));
      return names;
    });
    EXPECT_EQ(left, std::vector<std::string>{});
    EXPECT_FALSE(s.onGui([&] { return s.drawingWindow().isVisible(); }));
  });
}

}  // namespace
}  // namespace varnoth::test
