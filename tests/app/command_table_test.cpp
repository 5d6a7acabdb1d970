/*
 * Checks the menu bar's command table and the registry built on it: counts of each kind of entry,
 * menu order with command counts per menu, shortcuts, the one disabled entry, control-array
 * indices, the main window's letter keys, and the message a command gets when it has no handler.
 * The registry test builds a Session over a temporary folder and points its `commands` at a
 * registry in which quit_Click alone gets a handler. The last test passes three requests through
 * one FileDialogState in turn, to show what carries from one dialog to the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "app/command_table.h"
#include "cad/automation/session.h"
#include "common/paths.h"
#include "common/settings.h"

namespace varnoth {
namespace {

// One pass over the whole table counts each kind and collects distinct procedures. Commands
// outnumber procedures (194 against 175) because the members of a control array share one
// procedure and differ only by index.
TEST(CommandTable, CensusOfTheMenuBar) {
  int commands = 0, separators = 0, shortcuts = 0, submenus = 0, inert = 0, menus = 0;
  std::set<std::string_view> procedures;
  std::vector<std::string_view> hidden;
  for (const auto &e : CommandTable()) {
    switch (e.kind) {
      case EntryKind::Menu:
        ++menus;
        if (e.hidden) hidden.push_back(e.caption);
        break;
      case EntryKind::Command:
        ++commands;
        procedures.insert(e.procedure);
        break;
      case EntryKind::Separator:
        ++separators;
        break;
      case EntryKind::Submenu:
        ++submenus;
        break;
      case EntryKind::Inert:
        ++inert;
        break;
    }
    // Shortcuts are counted on entries of every kind, not only on commands.
    if (!e.shortcut.empty()) ++shortcuts;
  }
  EXPECT_EQ(menus, 10);
  EXPECT_EQ(commands, 194);
  EXPECT_EQ(procedures.size(), 175u);
  EXPECT_EQ(separators, 31);
  EXPECT_EQ(shortcuts, 9);
  EXPECT_EQ(submenus, 16);
  EXPECT_EQ(inert, 2);
  // Exactly one menu is hidden. The next test shows it comes last in bar order.
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_EQ(hidden[0], "CASS编图");
  // Pins the table's last entry, so any entry appended after it fails here.
  EXPECT_EQ(CommandTable().back().procedure, "breakpolytype2_Click");
}

// MenuEntries(control) yields one menu with the menu's own entry first, which is why entries[0]
// carries the menu caption. Only Command entries are counted, so separators, submenus and inert
// labels are left out of each count.
TEST(CommandTable, MenusInBarOrderWithTheirItemCounts) {
  // Menu control -> (caption, command items).
  const std::vector<std::tuple<std::string_view, std::string_view, int>> expected = {
      {"file", "| 文件(&F)", 5},
      {"tools", "|工具(&T)", 11},
      {"dx", "|导线(&D)", 18},
      {"zhuanhuan", "|转换(&H)", 17},
      {"south", "|CASS开发(&S)", 35},
      {"gaoji", "|AutoCAD辅助(&A)", 34},
      {"guangwugaoshu", "|工程内业(&R)", 45},
      {"windows", "|输 出", 4},
      {"qita", "|关 于", 4},
      {"CASSbiantu", "CASS编图", 21},
  };
  std::vector<std::string_view> order;
  for (const auto &e : CommandTable())
    if (e.kind == EntryKind::Menu) order.push_back(e.control);
  ASSERT_EQ(order.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto &[control, caption, count] = expected[i];
    EXPECT_EQ(order[i], control);
    auto entries = MenuEntries(control);
    ASSERT_FALSE(entries.empty()) << control;
    EXPECT_EQ(entries[0].caption, caption);
    int n = 0;
    // The bool comparison adds 0 or 1.
    for (const auto &e : entries) n += e.kind == EntryKind::Command;
    EXPECT_EQ(n, count) << control;
  }
  // The 关 于 menu holds exactly these four items.
  std::vector<std::string_view> about;
  // subspan(1) skips the menu's own entry, leaving only its items.
  for (const auto &e : MenuEntries("qita").subspan(1)) about.push_back(e.caption);
  EXPECT_EQ(about, (std::vector<std::string_view>{"关于..", "更新日志", "游戏", "帮助"}));
}

TEST(CommandTable, ShortcutsAndSpecialItems) {
  std::map<std::string_view, std::string_view> shortcuts;
  for (const auto &e : CommandTable())
    if (!e.shortcut.empty()) shortcuts[e.caption] = e.shortcut;
  const std::map<std::string_view, std::string_view> expected = {
      {"开启浮动条", "Ctrl+S"},     {"新建文本文件", "Ctrl+N"},
      {"退出", "Ctrl+Q"},           {"参数 设定", "Ctrl+T"},
      {"文件合并(批量)", "Ctrl+H"}, {"2.1 图形展绘一键通(适用Quillon格式)", "F12"},
      {"生成临时块", "Ctrl+Z"},     {"插入临时块", "Ctrl+X"},
      {"图形旋转打印", "Ctrl+R"},
  };
  EXPECT_EQ(shortcuts, expected);

  // The only entry that may be disabled is an inert section label; any other disabled entry fails
  // the caption and kind checks.
  int disabled = 0;
  for (const auto &e : CommandTable()) {
    if (!e.enabled) {
      ++disabled;
      EXPECT_EQ(e.caption, "---以下为平差易内业功能---");
      EXPECT_EQ(e.kind, EntryKind::Inert);
    }
  }
  EXPECT_EQ(disabled, 1);
  // A menu's click procedure is its control name plus "_Click".
  EXPECT_EQ(MenuClickProcedure("dx"), "dx_Click");

  // Control arrays: indices and the separators that hold a place in them.
  std::map<std::string_view, std::vector<int>> arrays;
  // An index of 0 or more marks a member of a control array; the indices are collected in table
  // order and must run from 0 with no gaps. Separators take a place in the count.
  for (const auto &e : CommandTable())
    if (e.index >= 0) arrays[e.control].push_back(e.index);
  EXPECT_EQ(arrays["CASSTEXTZJ1"],
            (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(arrays["djdaoxiao"], (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(arrays["shengchenglinshikuai"], (std::vector<int>{0, 1}));
  EXPECT_EQ(arrays["plineatspline"], (std::vector<int>{0, 1}));
  EXPECT_EQ(arrays["outfilew"], (std::vector<int>{0, 1, 2, 3}));

  // Every command's control is its procedure without "_Click".
  for (const auto &e : CommandTable()) {
    if (e.kind == EntryKind::Command) {
      // Together with the arrays above, this means the members of an array share one procedure and
      // are told apart only by index.
      EXPECT_EQ(std::string(e.control) + "_Click", e.procedure);
    }
  }
}

// Both cases of a letter map to the same command. O and Q both lead to mubiaoweidangqian_Click,
// and Z leads to CASSDJ, which is not a _Click procedure. Other keys, digits and space give no
// command.
TEST(CommandTable, MainWindowKeys) {
  struct Case {
    char key;
    std::optional<KeyCommand> expected;
  };
  const Case cases[] = {
      {'W', KeyCommand{"shengchenglinshikuai_Click", 0}},
      {'w', KeyCommand{"shengchenglinshikuai_Click", 0}},
      {'I', KeyCommand{"shengchenglinshikuai_Click", 1}},
      {'i', KeyCommand{"shengchenglinshikuai_Click", 1}},
      {'A', KeyCommand{"arealiangshan_Click", 0}},
      {'a', KeyCommand{"arealiangshan_Click", 0}},
      {'O', KeyCommand{"mubiaoweidangqian_Click", 0}},
      {'o', KeyCommand{"mubiaoweidangqian_Click", 0}},
      {'S', KeyCommand{"addcassshuxing_Click", 0}},
      {'s', KeyCommand{"addcassshuxing_Click", 0}},
      {'Z', KeyCommand{"CASSDJ", 0}},
      {'z', KeyCommand{"CASSDJ", 0}},
      {'Q', KeyCommand{"mubiaoweidangqian_Click", 0}},
      {'q', KeyCommand{"mubiaoweidangqian_Click", 0}},
      {'V', std::nullopt},
      {'J', std::nullopt},
      {'1', std::nullopt},
      {' ', std::nullopt},
  };
  for (const auto &c : cases) EXPECT_EQ(Form1KeyCommand(c.key), c.expected) << c.key;
}

TEST(CommandRegistry, StubMessageNamesTheCommand) {
  // A single "&" is dropped and "&&" becomes one "&": "A&&B&c" gives "A&Bc".
  EXPECT_EQ(StripAccessMarker("| 文件(&F)"), "| 文件(F)");
  EXPECT_EQ(StripAccessMarker("A&&B&c"), "A&Bc");
  EXPECT_EQ(NotBuiltText("面积量算 [系统]"), "该功能尚未完成：面积量算 [系统]");

  auto dir = std::filesystem::temp_directory_path() / "varnoth_registry_test";
  // The folder is removed before the Session is built and again at the end, so no run sees files
  // left by an earlier one.
  std::filesystem::remove_all(dir);
  Paths paths(dir / "data", dir / "work", dir / "config");
  CsSet settings(paths.settingsFile());
  ScriptedUi ui;
  Session session(ui, settings, paths);
  CommandRegistry registry;
  DescribeTableCommands(registry);
  session.commands = &registry;

  std::vector<std::pair<std::string, int>> calls;
  RegisterCommand(registry, "quit_Click",
                  [&](Session &, int index) { calls.emplace_back("quit_Click", index); });

  // A registered handler runs, returns true and shows no message.
  EXPECT_TRUE(registry.run(session, "quit_Click", 0));
  EXPECT_TRUE(ui.messages.empty());
  // Without a handler, run returns false and shows an information box titled 提示. Its text names
  // the caption of the entry at that index: index 1 of shengchenglinshikuai gives 插入临时块, and index
  // 13 of CASSTEXTZJ1 gives 水浮莲.
  EXPECT_FALSE(registry.run(session, "shengchenglinshikuai_Click", 1));
  EXPECT_FALSE(registry.run(session, "CASSDJ", 0));
  session.run("CASSTEXTZJ1_Click", 13);
  ASSERT_EQ(ui.messages.size(), 3u);
  EXPECT_EQ(ui.messages[0].text, "该功能尚未完成：插入临时块");
  EXPECT_EQ(ui.messages[0].title, "提示");
  EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
  EXPECT_EQ(ui.messages[1].text, "该功能尚未完成：CASS7.1地籍数据录入");
  EXPECT_EQ(ui.messages[2].text, "该功能尚未完成：水浮莲");
  // The unregistered commands called nothing; the handler ran once, with index 0.
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, int>>{{"quit_Click", 0}}));

  // A later registration replaces the earlier one.
  RegisterCommand(registry, "quit_Click",
                  [&](Session &, int index) { calls.emplace_back("again", index); });
  registry.run(session, "quit_Click", 0);
  EXPECT_EQ(calls.back().first, "again");
  std::filesystem::remove_all(dir);
}

TEST(FileDialogState, SettingsPersistBetweenCommands) {
  FileDialogState state;
  FileDialogRequest first;
  first.title = "选择文件";
  first.filter = "所有文件(*.*)|*.*";
  auto shown = state.apply(first);
  EXPECT_EQ(shown.title, "选择文件");
  // The first filter is selected (index 1).
  EXPECT_EQ(shown.filterIndex, 1);
  // A chosen file becomes the next dialog's file name, and its parent folder becomes the initial
  // folder.
  state.chosen({"/home/me/a/b.txt"});
  EXPECT_EQ(state.fileName, "/home/me/a/b.txt");
  EXPECT_EQ(state.initialDir, "/home/me/a");

  // The next command sets only its filter: the file chosen last stays; the
  // title is each dialog's own, the standard one when it gives none.
  FileDialogRequest second;
  second.filter = "文件(*.txt)|*.txt";
  shown = state.apply(second);
  // With no title given, an open dialog is titled 打开 and a save dialog 另存为.
  EXPECT_EQ(shown.title, "打开");
  EXPECT_EQ(shown.filter, "文件(*.txt)|*.txt");
  EXPECT_EQ(shown.fileName, "/home/me/a/b.txt");
  // An empty choice (cancel) leaves the remembered name and folder unchanged.
  state.chosen({});  // cancelled
  EXPECT_EQ(state.fileName, "/home/me/a/b.txt");

  // A command that asks for an empty initial name gets one; the folder stays.
  FileDialogRequest third;
  // clearFileName empties only the name shown; the initial folder stays.
  third.clearFileName = true;
  third.save = true;
  shown = state.apply(third);
  EXPECT_EQ(shown.fileName, "");
  EXPECT_EQ(shown.initialDir, "/home/me/a");
  EXPECT_EQ(shown.title, "另存为");
}

}  // namespace
}  // namespace varnoth
