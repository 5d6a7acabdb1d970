#include "cad/automation/host_menu.h"

#include <algorithm>

namespace varnoth::cad {

namespace {

// The position an index names in a list of `count` entries, or -1 for "append".
long Position(const Variant &index, const std::vector<PopupMenuItem> &items) {
  if (auto n = VariantNumber(index); n && !std::holds_alternative<std::string>(index)) {
    if (*n >= 0 && *n < static_cast<double>(items.size())) return static_cast<long>(*n);
    return -1;
  }
  if (auto *s = std::get_if<std::string>(&index)) {
    if (s->empty()) return -1;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].kind == PopupMenuItem::Kind::Item && items[i].label == *s)
        return static_cast<long>(i);
    }
    if (auto n = VariantNumber(index); n && *n >= 0 && *n < static_cast<double>(items.size())) {
      return static_cast<long>(*n);
    }
  }
  return -1;
}

}  // namespace

long PopupMenu::Insert(const Variant &index, PopupMenuItem item) {
  long at = Position(index, items_);
  if (at < 0) at = static_cast<long>(items_.size());
  items_.insert(items_.begin() + at, std::move(item));
  owner_->changed(this);
  return at;
}

long PopupMenu::AddMenuItem(const Variant &index, const std::string &label,
                            const std::string &macro) {
  return Insert(index, PopupMenuItem{PopupMenuItem::Kind::Item, label, macro});
}

long PopupMenu::AddSeparator(const Variant &index) {
  return Insert(index, PopupMenuItem{PopupMenuItem::Kind::Separator, {}, {}});
}

bool PopupMenu::OnMenuBar() const {
  const auto &b = owner_->MenuBar();
  return std::find(b.begin(), b.end(), this) != b.end();
}

Status PopupMenu::InsertInMenuBar(const Variant &index) {
  if (OnMenuBar()) return Fail(kHrInvalidArg);
  auto &b = owner_->bar();
  long at = static_cast<long>(b.size());
  if (auto n = VariantNumber(index); n && *n >= 0 && *n < static_cast<double>(b.size())) {
    at = static_cast<long>(*n);
  }
  b.insert(b.begin() + at, this);
  owner_->changed(this);
  return {};
}

Status PopupMenu::RemoveFromMenuBar() {
  auto &b = owner_->bar();
  auto it = std::find(b.begin(), b.end(), this);
  if (it == b.end()) return Fail(kHrInvalidArg);
  b.erase(it);
  owner_->changed(this);
  return {};
}

PopupMenu *MenuGroup::Item(long index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return menus_[static_cast<size_t>(index)].get();
}

PopupMenu *MenuGroup::Add(const std::string &name) {
  menus_.push_back(std::make_unique<PopupMenu>(owner_, name));
  return menus_.back().get();
}

HostMenus::HostMenus() { AddGroup("ACAD"); }

MenuGroup *HostMenus::Group(long index) const {
  if (index < 0 || index >= GroupCount()) return nullptr;
  return groups_[static_cast<size_t>(index)].get();
}

MenuGroup *HostMenus::AddGroup(const std::string &name) {
  groups_.push_back(std::make_unique<MenuGroup>(this, name));
  return groups_.back().get();
}

PopupMenu *HostMenus::MenuBarItem(long index) const {
  if (index < 0 || index >= MenuBarCount()) return nullptr;
  return bar_[static_cast<size_t>(index)];
}

void HostMenus::changed(const PopupMenu *) {
  for (auto &f : observers) f();
}

Status HostMenus::RunMacro(Document &doc, const std::string &macro) {
  return doc.SendCommand(macro);
}

Status HostMenus::RunItem(Document &doc, const PopupMenu &menu, long item) const {
  if (item < 0 || item >= menu.Count()) return Fail(kHrInvalidArg);
  const PopupMenuItem &it = menu.Items()[static_cast<size_t>(item)];
  if (it.kind != PopupMenuItem::Kind::Item) return Fail(kHrInvalidArg);
  return RunMacro(doc, it.macro);
}

}  // namespace varnoth::cad
