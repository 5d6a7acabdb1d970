#include "app/shell_commands.h"

#include <system_error>

#include "app/about_box.h"
#include "app/command_table.h"
#include "app/float_bar.h"
#include "app/settings_dialog.h"
#include "app/subsystem_commands.h"
#include "app/text_tools.h"
#include "app/update_log.h"
#include "cad/automation/acad_link.h"
#include "cad/automation/host.h"
#include "cad/automation/host_menu.h"
#include "cad/automation/session.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "convert/convert_commands.h"

namespace varnoth {
namespace {

std::string Html(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

void quit_Click(Session &session, const std::function<void()> &endProgram) {
  // The drawing window closes with the program; a changed drawing is offered
  // for saving first, and Cancel there keeps the program running. Nothing is
  // written to the settings.
  if (session.hostWindow && !session.hostWindow->closeHost()) return;
  session.acadApp = nullptr;
  if (endProgram) endProgram();
}

void tishi_Click(Session &session) {
  if (!session.launcher->openHelp())
    session.ui.messageBox("无法打开帮助文件。", "帮助", MsgIcon::Exclamation);
}

void publicfiles_Click(Session &session) {
  FileDialogRequest request;
  request.title = "选择文件";
  request.filter = "所有文件(*.*)|*.*";
  auto chosen = session.ui.fileDialog(request);
  if (chosen.empty()) return;
  const std::string &path = chosen.front();
  session.publicFileName = path;
  try {
    session.settings.SaveCsSet("publicfilename=", path);
  } catch (const std::exception &e) {
    session.ui.messageBox(std::string("设置无法保存：") + e.what(), "错误", MsgIcon::Stop);
  }
  if (session.shell) session.shell->refreshCaptions();
}

void CADtogongjulan_Click(Session &session) {
  if (!cad::AttachAcad(session).ok()) return;
  cad::Application *app = session.acadApp;
  app->Visible = true;
  app->WindowState = 3;
  if (session.hostWindow) session.hostWindow->bringHostToFront(true);

  // The menus are reached through the active drawing: with none open,
  // nothing is added.
  cad::Document *doc = app->ActiveDocument();
  if (!doc) return;
  cad::HostMenus &groups = doc->application().MenuGroups();
  cad::MenuGroup *group = groups.Item(0);
  if (!group) return;
  cad::PopupMenu *menu = group->Add("集成功能");
  if (!menu) return;

  // Each macro cancels what runs (two escape characters) and ends the
  // command name with a blank.
  const std::string esc = "\x1b\x1b";
  auto item = [&](const char *label, const char *command) {
    menu->AddMenuItem(menu->Count() + 1, label, esc + command);
  };
  item("T图像透明度", "_transparency ");
  item("K图像框架", "_imageframe ");
  menu->AddSeparator(std::string());
  menu->InsertInMenuBar(groups.MenuBarCount() + 1);
  // The rest is added while the menu already stands on the bar.
  item("实体显示顺序", "Draworder ");
  item("绘制矩形", "Rectang ");
  item("设置实心文字", "textfill ");
  item("设置鼠标中键", "MBUTTONPAN ");
  item("命令对话模式", "filedia ");
}

void RegisterShellCommands(CommandRegistry &registry, std::function<void()> endProgram) {
  RegisterCommand(registry, "quit_Click",
                  [endProgram](Session &s, int) { quit_Click(s, endProgram); });
  RegisterCommand(registry, "tishi_Click", [](Session &s, int) { tishi_Click(s); });
  RegisterCommand(registry, "publicfiles_Click", [](Session &s, int) { publicfiles_Click(s); });
  // Shows the drawing window whether a drawing is open or not (the way back
  // to a window closed with its drawings); the menu needs one.
  RegisterCommand(registry, "CADtogongjulan_Click",
                  [](Session &s, int) { CADtogongjulan_Click(s); });
  // Opening the 导线 menu runs its click procedure, which does nothing.
  RegisterCommand(registry, "dx_Click", [](Session &, int) {});
}

void RegisterAllCommands(CommandRegistry &registry, std::function<void()> endProgram) {
  DescribeTableCommands(registry);
  RegisterShellCommands(registry, std::move(endProgram));
  // The shell's windows and tools.
  RegisterFloatBar(registry);
  RegisterSetingDialog(registry);
  RegisterAboutBox(registry);
  RegisterUpdateLog(registry);
  RegisterTextTools(registry);
  // The subsystems.
  RegisterTraverseCommands(registry);
  RegisterGeodesyCommands(registry);
  RegisterGameCommands(registry);
  convert::RegisterConvertCommands(registry);
  RegisterSheetsCommands(registry);
  RegisterFrameCommands(registry);
  RegisterParcelCommands(registry);
  RegisterLandClassCommands(registry);
  RegisterMapEditCommands(registry);
  RegisterAreaCommands(registry);
  RegisterQcCommands(registry);
  RegisterBoundaryPointCommands(registry);
}

std::string HelpPageHtml() {
  std::string h;
  h += "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n";
  h += "<title>Varnoth 帮助</title>\n<style>\n";
  h += "body{font-family:'Noto Sans CJK SC','Noto Sans SC',sans-serif;margin:2em;"
       "color:#223;max-width:60em}\n";
  h += "h1{color:#123a68}h2{color:#1c7696;border-bottom:1px solid #cde;margin-top:1.6em}\n";
  h += "ul{margin:.2em 0}li.sub{font-weight:bold}kbd{background:#eef;border:1px solid #ccd;"
       "border-radius:3px;padding:0 .3em;font-size:.9em}\n";
  h += ".off{color:#888}\n</style>\n</head>\n<body>\n";
  h += "<h1>Varnoth 测绘工具箱</h1>\n";
  h += "<p>主窗口的菜单、启动面板、单键命令和浮动条调用下列命令。"
       "菜单项右侧为快捷键。</p>\n";
  h += "<h2>主窗口单键命令</h2>\n<ul>\n"
       "<li><kbd>W</kbd> 生成临时块</li><li><kbd>I</kbd> 插入临时块</li>"
       "<li><kbd>A</kbd> 面积量算</li><li><kbd>O</kbd> / <kbd>Q</kbd> 目标为当前图层</li>"
       "<li><kbd>S</kbd> CASS属性配赋</li><li><kbd>Z</kbd> 地籍数据录入</li>\n</ul>\n";
  int depth = 0;
  auto close_to = [&](int d) {
    while (depth > d) {
      h += "</ul>\n";
      --depth;
    }
  };
  for (const auto &e : CommandTable()) {
    if (e.kind == EntryKind::Menu) {
      close_to(0);
      h += "<h2>" + Html(StripAccessMarker(e.caption)) + "</h2>\n";
      if (e.hidden) h += "<p>（弹出菜单：由启动面板“South Cass的操作”和浮动条调用）</p>\n";
      continue;
    }
    close_to(e.depth);
    while (depth < e.depth) {
      h += "<ul>\n";
      ++depth;
    }
    switch (e.kind) {
      case EntryKind::Command:
        h += "<li>" + Html(StripAccessMarker(e.caption));
        if (!e.shortcut.empty()) h += " <kbd>" + Html(e.shortcut) + "</kbd>";
        h += "</li>\n";
        break;
      case EntryKind::Submenu:
        h += "<li class=\"sub\">" + Html(e.caption) + "</li>\n";
        break;
      case EntryKind::Inert:
        h += "<li class=\"off\">" + Html(e.caption) + "</li>\n";
        break;
      default:
        break;
    }
  }
  close_to(0);
  h += "</body>\n</html>\n";
  return h;
}

std::string WriteHelpPage(const std::filesystem::path &file) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  try {
    WriteBytes(file, HelpPageHtml());
  } catch (const FileError &) {
    return {};
  }
  return file.string();
}

}  // namespace varnoth
