// The 导线 items over result documents run from the menu with their progress
// in the main window's title, which gets its own title back at the end.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/shell_commands.h"
#include "cad/automation/session.h"
#include "caption_shell.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "office/word_session.h"
#include "test_support.h"
#include "word_fixture.h"

namespace varnoth {
namespace {

TEST(ResultDocsMenu, ItemsRunWithTheirProgressInTheTitle) {
  test::TempDir dir("varnoth_result_docs_menu");
  CommandRegistry registry;
  RegisterAllCommands(registry, [] {});
  for (const char *name : {"shuchudangqiancg_Click", "piliangoutcg_Click", "outputpcynumber_Click",
                           "DXcheckprintout_yzd_Click", "DXcheckprintout_outputyzd_Click"})
    EXPECT_TRUE(registry.contains(name)) << name;
  ScriptedUi ui;
  Paths paths(dir.path / "data", dir.path / "work", dir.path / "config");
  CsSet settings(paths.settingsFile());
  Session session(ui, settings, paths);
  test::CaptionShell shell;
  shell.title = "Varnoth - 工程";
  session.shell = &shell;
  session.commands = &registry;
  const std::string doc = (dir.path / "DX01.docx").string();
  ASSERT_TRUE(test::SaveWordDocument(
      doc, test::WordTable({{"点名", "X", "Y", "H", "备注"}, {"P1", "1", "2", "3", ""}})));
  ui.fileAnswers = {{doc}, {doc}};
  EXPECT_TRUE(registry.run(session, "piliangoutcg_Click"));
  EXPECT_EQ(shell.shown, (std::vector<std::string>{"处理：DX01.docx", "Varnoth - 工程"}));
  EXPECT_EQ(ReadLines(paths.resultFile()), std::vector<std::string>{"P1  1  2  3.000"});
  // The active document comes from the session's word processor.
  EXPECT_TRUE(registry.run(session, "shuchudangqiancg_Click"));
  EXPECT_EQ(ReadLines(paths.resultFile()), std::vector<std::string>{"P1   1  2  3.000"});
  EXPECT_EQ(RunningWordOf(session).lastDocument, doc);
  EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace varnoth
