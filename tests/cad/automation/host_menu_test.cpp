#include "cad/automation/host_menu.h"

#include <gtest/gtest.h>

#include "cad/commands/command_line.h"

namespace varnoth::cad {
namespace {

TEST(HostMenus, IntegrationMenuBuiltAsTheCommandBuildsIt) {
  HostMenus menus;
  int changes = 0;
  menus.observers.push_back([&] { ++changes; });
  const std::string esc2 = "\x1b\x1b";
  MenuGroup *group = menus.Group(0);
  ASSERT_NE(group, nullptr);
  PopupMenu *m = group->Add("集成功能");
  m->AddMenuItem(m->Count() + 1L, "T图像透明度", esc2 + "_transparency ");
  m->AddMenuItem(m->Count() + 1L, "K图像框架", esc2 + "_imageframe ");
  m->AddSeparator(std::string());
  ASSERT_TRUE(m->InsertInMenuBar(menus.MenuBarCount() + 1L).ok());
  int beforeLater = changes;
  const char *later[][2] = {{"实体显示顺序", "Draworder "},
                            {"绘制矩形", "Rectang "},
                            {"设置实心文字", "textfill "},
                            {"设置鼠标中键", "MBUTTONPAN "},
                            {"命令对话模式", "filedia "}};
  for (auto &it : later) m->AddMenuItem(m->Count() + 1L, it[0], esc2 + it[1]);
  EXPECT_EQ(changes, beforeLater + 5);  // the window hears of items added on the bar

  ASSERT_EQ(menus.MenuBarCount(), 1);
  EXPECT_EQ(menus.MenuBarItem(0), m);
  std::vector<std::string> labels;
  for (auto &i : m->Items())
    labels.push_back(i.kind == PopupMenuItem::Kind::Separator ? "-" : i.label);
  EXPECT_EQ(labels,
            (std::vector<std::string>{"T图像透明度", "K图像框架", "-", "实体显示顺序", "绘制矩形",
                                      "设置实心文字", "设置鼠标中键", "命令对话模式"}));
  // A second run asks for a new pop-up of the same name.
  PopupMenu *again = group->Add("集成功能");
  EXPECT_NE(again, m);
  EXPECT_EQ(again->Count(), 0);
  // Positions: a number inside the list, a label, anything else appends.
  again->AddMenuItem(0L, "b", "");
  again->AddMenuItem(0L, "a", "");
  again->AddMenuItem(std::string("b"), "a2", "");
  std::vector<std::string> order;
  for (auto &i : again->Items()) order.push_back(i.label);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "a2", "b"}));
  EXPECT_FALSE(m->InsertInMenuBar(0L).ok());  // already on the bar
}

TEST(HostMenus, ItemsRunTheirMacros) {
  Application app;
  app.Start();
  Document *doc = app.GetDocuments().Add().value;
  CommandInterpreter interp;
  ScriptedInput input;
  app.commandLine = &interp;
  app.input = &input;
  HostMenus menus;
  PopupMenu *m = menus.Group(0)->Add("集成功能");
  m->AddMenuItem(1L, "命令对话模式",
                 "\x1b\x1b"
                 "filedia ");
  m->AddMenuItem(2L, "绘制矩形",
                 "\x1b\x1b"
                 "Rectang ");
  input.answers = {InputAnswer::Text("0")};
  ASSERT_TRUE(menus.RunItem(*doc, *m, 0).ok());
  EXPECT_EQ(VariantText(doc->GetVariable("FILEDIA").value), "0");
  input.answers = {InputAnswer::AtPoint({0, 0, 0}, false), InputAnswer::AtPoint({2, 1, 0}, false)};
  ASSERT_TRUE(menus.RunItem(*doc, *m, 1).ok());
  EXPECT_EQ(doc->drawing().modelSpace().size(), 1u);
  EXPECT_FALSE(menus.RunItem(*doc, *m, 5).ok());
}

}  // namespace
}  // namespace varnoth::cad
