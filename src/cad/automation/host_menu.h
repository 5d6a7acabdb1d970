#pragma once

// The host's menus as the automation model offers them: menu groups, each
// with its pop-up menus; a pop-up holds items (a label and a macro, the
// command-line string an item runs) and separators, and can stand on the
// drawing window's menu bar. The window draws the bar from this model and
// is told of every change through the observers; picking an item runs its
// macro through the command line.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cad/automation/filter.h"
#include "cad/automation/host.h"

namespace varnoth::cad {

class HostMenus;

struct PopupMenuItem {
  enum class Kind { Item, Separator };
  Kind kind = Kind::Item;
  std::string label;
  std::string macro;
};

class PopupMenu {
 public:
  PopupMenu(HostMenus *owner, std::string name) : owner_(owner), name_(std::move(name)) {}
  const std::string &Name() const { return name_; }
  long Count() const { return static_cast<long>(items_.size()); }
  const std::vector<PopupMenuItem> &Items() const { return items_; }
  // Index: a number (0-based position; beyond the end appends) or the
  // label of an item (inserted before it); any other value appends. Returns
  // the position the new entry took.
  long AddMenuItem(const Variant &index, const std::string &label, const std::string &macro);
  long AddSeparator(const Variant &index);
  // Puts the menu on the menu bar at the position (beyond the end appends).
  Status InsertInMenuBar(const Variant &index);
  Status RemoveFromMenuBar();
  bool OnMenuBar() const;

 private:
  long Insert(const Variant &index, PopupMenuItem item);
  HostMenus *owner_;
  std::string name_;
  std::vector<PopupMenuItem> items_;
};

class MenuGroup {
 public:
  MenuGroup(HostMenus *owner, std::string name) : owner_(owner), name_(std::move(name)) {}
  const std::string &Name() const { return name_; }
  // The group's pop-up menus (the Menus collection).
  long Count() const { return static_cast<long>(menus_.size()); }
  PopupMenu *Item(long index) const;
  // A new pop-up menu of that name (a second one with the same name is a
  // new menu of its own).
  PopupMenu *Add(const std::string &name);

 private:
  HostMenus *owner_;
  std::string name_;
  std::vector<std::unique_ptr<PopupMenu>> menus_;
};

// The menus of the running host: the menu groups and the menu bar.
class HostMenus {
 public:
  HostMenus();
  long GroupCount() const { return static_cast<long>(groups_.size()); }
  // Item 0 is the host's own group "ACAD".
  MenuGroup *Group(long index) const;
  // The same, as the MenuGroups collection names them.
  long Count() const { return GroupCount(); }
  MenuGroup *Item(long index) const { return Group(index); }
  MenuGroup *AddGroup(const std::string &name);

  // The menu bar: the pop-ups on it, in order.
  long MenuBarCount() const { return static_cast<long>(bar_.size()); }
  PopupMenu *MenuBarItem(long index) const;
  const std::vector<PopupMenu *> &MenuBar() const { return bar_; }

  // Runs an item's macro on the document's command line (the escape
  // characters it starts with cancel nothing here: no command is waiting).
  static Status RunMacro(Document &doc, const std::string &macro);
  Status RunItem(Document &doc, const PopupMenu &menu, long item) const;

  // Called after every change of the bar or of a menu on it.
  std::vector<std::function<void()>> observers;

  // For PopupMenu.
  void changed(const PopupMenu *menu);
  std::vector<PopupMenu *> &bar() { return bar_; }

 private:
  std::vector<std::unique_ptr<MenuGroup>> groups_;
  std::vector<PopupMenu *> bar_;
};

}  // namespace varnoth::cad
