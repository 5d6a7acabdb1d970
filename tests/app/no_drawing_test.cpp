// Commands of every room that work on the drawing, run while the drawing
// host runs with no drawing open: each tells the person so, once, and does
// nothing else; where no host runs, the host's own message stays the one.

#include <gtest/gtest.h>

#include <string>

#include "app/command_table.h"
#include "app/shell_commands.h"
#include "cad/automation/acad_link.h"
#include "cad/automation/host.h"
#include "office/workbook.h"
#include "session_host.h"

namespace varnoth {
namespace {

struct NoDrawing : test::SessionHost {
  CommandRegistry registry;
  office::Application excel;
  NoDrawing(bool running = true) : SessionHost("no_drawing", running) {
    DescribeTableCommands(registry);
    RegisterAllCommands(registry, [] {});
    session.commands = &registry;
    excel.AddWorkbook();
    excel.Visible = false;
    session.excelApp = &excel;
    if (running) {
      EXPECT_TRUE(app.GetDocuments().Close());
    }
    doc = nullptr;
    app.Visible = false;
    app.WindowState = 1;
  }
};

// One command of each kind and room: measuring and totalling areas (the
// floating bar's key A among them), labels and lengths, the single-point
// plot of 转换, sheet numbers and field checks.
const char *const kCommands[] = {
    "arealiangshan_Click",          "arealiangshan_coord_Click", "Areahedui_Click",
    "AreazhongjicolorSelect_Click", "TongjiareaSelect_Click",    "AreascExcel_Click",
    "PrintoutOtherArea_Click",      "biaozhukzdcoord_Click",     "setjmdlenght_Click",
    "lenghtbiaozhu_Click",          "zhanhuidandianwei_Click",   "zhutufuhao_Click",
    "heightzhidong_Click",
};

TEST(NoDrawingOpen, EachCommandSaysSoOnceAndDoesNothingElse) {
  for (const char *command : kCommands) {
    SCOPED_TRACE(command);
    NoDrawing h;
    ASSERT_TRUE(h.app.IsRunning());
    ASSERT_EQ(h.app.ActiveDocument(), nullptr);
    EXPECT_TRUE(h.registry.run(h.session, command));
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text, cad::kNoDrawingText);
    EXPECT_EQ(h.ui.messages[0].title, cad::kNoDrawingTitle);
    EXPECT_TRUE(h.ui.fileRequests.empty());
    EXPECT_TRUE(h.ui.opened.empty());
    EXPECT_TRUE(h.input.prompts.empty());
    EXPECT_TRUE(h.app.documents().empty());
    EXPECT_FALSE(h.app.Visible);  // no empty drawing window is shown
    EXPECT_EQ(h.app.WindowState, 1);
    EXPECT_FALSE(h.excel.Visible);
    EXPECT_FALSE(h.excel.ActiveSheet()->cell(1, 1).has_value());
  }
}

// Without a host the commands keep their own ways: the host's message where
// they give it, never the one about a drawing.
TEST(NoDrawingOpen, WithoutAHostTheHostsMessageStaysTheOne) {
  for (const char *command : {"arealiangshan_Click", "setjmdlenght_Click"}) {
    SCOPED_TRACE(command);
    NoDrawing h(false);
    h.registry.run(h.session, command);
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text, cad::kNoHostText);
  }
}

// Those that only look whether a drawing is open say nothing.
TEST(NoDrawingOpen, LookingWithoutNeedingOneIsSilent) {
  NoDrawing h;
  EXPECT_EQ(cad::ActiveDocumentIfAny(h.session), nullptr);
  EXPECT_TRUE(h.ui.messages.empty());
  // Outside a command run each asking command is told.
  EXPECT_EQ(cad::ActiveDocument(h.session), nullptr);
  EXPECT_EQ(cad::ActiveDocument(h.session), nullptr);
  EXPECT_EQ(h.ui.messages.size(), 2u);
}

}  // namespace
}  // namespace varnoth
