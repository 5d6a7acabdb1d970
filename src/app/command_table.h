#pragma once

// The menu bar of the main window as data: the ten menus with every item,
// in order. Each item that runs a command names its procedure; the items of
// a control array share one procedure and pass their index. The menus are
// built from this table, the help page lists it, and the registry learns
// from it the caption that names each command.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnoth {

class CommandRegistry;

enum class EntryKind {
  Menu,       // a menu of the bar (or the pop-up-only menu)
  Command,    // runs its procedure
  Separator,  // a line
  Submenu,    // opens the entries of depth + 1 that follow it
  Inert,      // shown, runs nothing (the disabled heading, "植被填充层处理")
};

struct MenuEntry {
  EntryKind kind;
  int depth;                   // 0 a menu; 1 its items; 2 items of a submenu; ...
  std::string_view control;    // control name ("quit", "CASSTEXTZJ1"); may be empty
  int index;                   // control-array index, -1 when not in an array
  std::string_view caption;    // with "&" before the access key
  std::string_view procedure;  // "quit_Click"; empty when the entry runs nothing
  std::string_view shortcut;   // "Ctrl+Q", "F12"; empty when none
  bool enabled = true;
  bool hidden = false;  // only "CASS编图": hidden from the bar, used as a pop-up
};

// The whole table, menus in bar order, the pop-up-only menu last.
std::span<const MenuEntry> CommandTable();

// The entries of one menu (its own entry first), by the menu's control name.
std::span<const MenuEntry> MenuEntries(std::string_view menuControl);

// Every distinct procedure named by the table, in table order (the click
// procedure of the 导线 menu, "dx_Click", included when withMenuClicks).
std::vector<std::string> TableProcedures(bool withMenuClicks = false);

// The click procedure of a menu title ("dx_Click" for "dx"), if it has one.
std::string_view MenuClickProcedure(std::string_view menuControl);

// Tells the registry the caption of every command of the table, so that the
// "not built" message names the command as the menu shows it.
void DescribeTableCommands(CommandRegistry &registry);

// The single keys of the main window: the procedure and index that a typed
// character runs (upper or lower case), or nullopt for any other key.
struct KeyCommand {
  std::string_view procedure;
  int index;
  bool operator==(const KeyCommand &) const = default;
};
std::optional<KeyCommand> Form1KeyCommand(char typed);

// Windows opened from the launcher panel and the keys, registered by name in
// the registry ("CASSDJ"); their captions name them in the "not built"
// message.
struct WindowName {
  std::string_view name;
  std::string_view caption;
};
std::span<const WindowName> LauncherWindows();

}  // namespace varnoth
