// Every menu item of map editing runs its command: none answers that it is
// not built, with or without a drawing host.

#include <gtest/gtest.h>

#include <set>

#include "app/command_table.h"
#include "app/shell_commands.h"
#include "cad/automation/session.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/ui.h"
#include "test_support.h"

namespace varnoth {
namespace {

// Builds a full session with no drawing host and runs each listed procedure through the registry.
// The test fails if a procedure has no menu entry, if a run returns false, or if any message shown
// contains "该功能尚未完成".
TEST(MapEditMenus, EveryItemRuns) {
  const std::set<std::string> procedures{"addcassshuxing_Click",
                                         "mubiaoweidangqian_Click",
                                         "findxdataxtype_Click",
                                         "biaojiwushuxingdiwu_Click",
                                         "breakpolytype2_Click",
                                         "danbianyangtai_Click",
                                         "circlechange_Click",
                                         "sdcassobj_Click",
                                         "weiqiangmen_Click",
                                         "CASSTEXTZJ1_Click",
                                         "yuaddkuaohao_Click",
                                         "shuimiangaochenzj_Click",
                                         "crooslinetext_Click",
                                         "addgcd_Click",
                                         "laheightaddnumber_Click",
                                         "laheightgcdqw_Click",
                                         "biaozhukzdcoord_Click",
                                         "changekzdheight_Click",
                                         "gaibiankzdbili_Click",
                                         "zhuobiaozhuji_Click",
                                         "zjzbfangge_Click",
                                         "lenghtbiaozhu_Click",
                                         "setjmdlenght_Click",
                                         "shandianpaixu_Click",
                                         "selectforcass_polyline_Click",
                                         "Selectline_Click",
                                         "selectforcass_text_Click",
                                         "selectforcass_block_Click",
                                         "selectforcass_color_Click",
                                         "Selectpoint_Click",
                                         "Select_layer_Click",
                                         "entitybianzhou_Click",
                                         "caldist_Click",
                                         "xunxu_zhu_Click",
                                         "addareaatboxboundary_Click",
                                         "addnewgroup_Click",
                                         "plineatspline_Click",
                                         "polylinewidth_Click"};
  // Data, work and config folders all sit under a fresh temporary folder, so files written by
  // commands stay there.
  test::TempDir dir("varnoth_mapedit_menus");
  Paths paths(dir.path / "data", dir.path / "work", dir.path / "config");
  CsSet settings(paths.settingsFile());
  // ScriptedUi keeps every message shown; the loop at the end reads them.
  ScriptedUi ui;
  Session session(ui, settings, paths);
  CommandRegistry registry;
  DescribeTableCommands(registry);
  // The registry gets the table's descriptions first, then the command implementations.
  RegisterAllCommands(registry, [] {});
  // Commands reach the registry through the session.
  session.commands = &registry;

  std::set<std::string> inMenus;
  // Only menu entries whose procedure is in the list are run. A procedure with several entries is
  // run once per entry, but inMenus records it only once.
  for (const MenuEntry &e : CommandTable()) {
    const std::string p(e.procedure);
    if (!procedures.count(p)) continue;
    inMenus.insert(p);
    // An index below zero is run as 0: an entry with index -1 runs with 0, and one with index 2
    // runs with 2.
    EXPECT_TRUE(registry.run(session, p, e.index < 0 ? 0 : e.index)) << p;
  }
  // Any listed procedure with no menu entry shows up as a difference between the two sets.
  EXPECT_EQ(inMenus, procedures);
  // Messages are checked only after every run, so a failure shows the text but not which procedure
  // showed it.
  for (const auto &m : ui.messages)
    EXPECT_EQ(m.text.find("该功能尚未完成"), std::string::npos) << m.text;
}

}  // namespace
}  // namespace varnoth
