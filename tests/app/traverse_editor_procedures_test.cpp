// The traverse editor's menus and button run by name, without the window:
// over an editor the registration keeps.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/shell_commands.h"
#include "cad/automation/session.h"
#include "common/textfile.h"
#include "session_host.h"
#include "test_support.h"

namespace varnoth {
namespace {

TEST(TraverseEditorProcedures, MenusRunByNameOverTheKeptEditor) {
  CommandRegistry registry;
  RegisterAllCommands(registry, [] {});
  test::SessionHost h("dxjs", false);
  h.session.commands = &registry;
  for (const char *name : {"DxJs.dxjs_fenxi_jlgs_Click", "DxJs.dxjs_fenxi_jdgs_Click",
                           "DxJs.dxjs_fenxi_zhengfanjishuang_Click", "DxJs.Command4_Click"})
    EXPECT_TRUE(registry.contains(name)) << name;

  // 打开 fills the kept editor; 正反计算 then works on what it holds.
  h.ui.fileAnswers = {{test::fixture("traverse/wrong_angle.CHD").string()}};
  ASSERT_TRUE(registry.run(h.session, "DxJs.dxjs_openfiles_Click"));
  ASSERT_TRUE(registry.run(h.session, "DxJs.dxjs_fenxi_zhengfanjishuang_Click"));
  ASSERT_FALSE(h.ui.messages.empty());
  EXPECT_EQ(h.ui.messages.back().title, "正反路线计算各点坐标位移");
  EXPECT_NE(h.ui.messages.back().text.find("在[ P2 ]的位移量为最小"), std::string::npos);
  EXPECT_EQ(ReadLines(h.paths.resultFile()).size(), 6u);
}

}  // namespace
}  // namespace varnoth
