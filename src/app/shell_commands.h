#pragma once

// The shell's own commands (quit, help, the common file, the 导线 menu's
// click, the drawing host's 集成功能 menu) and the start-up registration of
// every part of the program.

#include <filesystem>
#include <functional>
#include <string>

namespace varnoth {

class CommandRegistry;
class Session;

// Registers the shell's commands. `endProgram` ends the program (quit).
void RegisterShellCommands(CommandRegistry &registry, std::function<void()> endProgram);

// The start-up registration: the table's captions, the shell's commands and
// the registration function of every part of the program that is built.
void RegisterAllCommands(CommandRegistry &registry, std::function<void()> endProgram);

// The program's help page: the menus and their commands, as HTML.
std::string HelpPageHtml();
// Writes the help page to `file` (replacing it atomically) and returns its
// path as text; "" when it cannot be written.
std::string WriteHelpPage(const std::filesystem::path &file);

// The commands themselves.
void quit_Click(Session &session, const std::function<void()> &endProgram);
void tishi_Click(Session &session);
void publicfiles_Click(Session &session);
// 文件 > 创建工具栏: adds the pop-up menu "集成功能" to the drawing host's
// menu bar (a new one on every run).
void CADtogongjulan_Click(Session &session);

}  // namespace varnoth
