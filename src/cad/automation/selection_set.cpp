// Selection sets: named sets of a document's entities, filled by the
// selection modes or by the person at the selection prompt.

#include "cad/automation/host.h"

#include <algorithm>

#include "cad/automation/host_internal.h"
#include "cad/automation/select_prompt.h"
#include "cad/model/name_fold.h"
#include "common/fields.h"
#include "common/handle_map.h"

namespace varnoth::cad {

long SelectionSet::Count() const { return static_cast<long>(Items().size()); }

std::vector<EntityRef> SelectionSet::Items() const {
  std::vector<EntityRef> out;
  for (std::uint64_t h : members_) {
    EntityRef r(doc_, h);
    if (r.valid()) out.push_back(r);
  }
  return out;
}

Result<EntityRef> SelectionSet::Item(long index) const {
  auto all = Items();
  if (index < 0 || index >= static_cast<long>(all.size())) return Invalid();
  return all[index];
}

void SelectionSet::AddSelected(std::vector<std::uint64_t> handles) {
  if (members_.empty()) {
    members_ = std::move(handles);
  } else {
    Merge(handles);
  }
}

void SelectionSet::Merge(const std::vector<std::uint64_t> &handles) {
  // What comes is added after the members, in its own order, each once.
  if (members_.empty()) {
    // Into an empty set (a set filled at once): a sorted copy tells whether
    // any handle comes twice, without a table of them all.
    std::vector<std::uint64_t> sorted(handles);
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) {
      members_ = handles;
      return;
    }
  }
  // Handles mostly run in sequence: a set of bits holds them (as the window's
  // selection does), not a node each.
  HandleSet has;
  for (std::uint64_t h : members_) has.insert(h);
  for (std::uint64_t h : handles)
    if (has.insert(h)) members_.push_back(h);
}

Status SelectionSet::AddItems(const std::vector<EntityRef> &items) {
  std::vector<std::uint64_t> hs;
  for (const EntityRef &r : items) {
    if (!r.valid() || r.document() != doc_) return Invalid();
    hs.push_back(r.handleValue());
  }
  Merge(hs);
  return {};
}

Status SelectionSet::RemoveItems(const std::vector<EntityRef> &items) {
  for (const EntityRef &r : items) std::erase(members_, r.handleValue());
  return {};
}

Status SelectionSet::Clear() {
  members_.clear();
  return {};
}

Status SelectionSet::Erase() {
  for (EntityRef &r : Items()) r.Delete();
  members_.clear();
  return {};
}

Status SelectionSet::Select(SelectMode mode, const Point3 &p1, const Point3 &p2,
                            const Filter &filter) {
  switch (mode) {
    case SelectMode::Window:
    case SelectMode::Crossing:
    case SelectMode::All:
    case SelectMode::Last:
    case SelectMode::Previous:
      break;
    default:
      return Invalid();
  }
  if (mode == SelectMode::Previous) {
    // The set chosen last at a selection prompt, as it still stands.
    AddSelected(FilterHandles(doc_->drawing(), doc_->previousSelection, filter));
    return {};
  }
  AddSelected(SelectEntities(doc_->drawing(), mode, {{p1.x, p1.y}, {p2.x, p2.y}}, filter,
                             &doc_->modelIndex()));
  return {};
}

Status SelectionSet::SelectByPolygon(SelectMode mode, const std::vector<double> &xyz,
                                     const Filter &filter) {
  if (mode != SelectMode::Fence && mode != SelectMode::WindowPolygon &&
      mode != SelectMode::CrossingPolygon) {
    return Invalid();
  }
  if (xyz.size() % 3 != 0 || xyz.size() < (mode == SelectMode::Fence ? 6u : 9u)) return Invalid();
  std::vector<geom::Point2> pts;
  for (size_t i = 0; i + 2 < xyz.size(); i += 3) pts.push_back({xyz[i], xyz[i + 1]});
  AddSelected(SelectEntities(doc_->drawing(), mode, pts, filter, &doc_->modelIndex()));
  return {};
}

Status SelectionSet::SelectOnScreen(const Filter &filter) {
  UserInput *in = doc_->application().input;
  if (!in) return Fail(kHrDispException);
  SelectionAsker io;
  io.ask = [in](const InputRequest &r) { return in->Ask(r); };
  io.say = [in](const std::string &text) { in->CommandLine(text); };
  auto pickstyle = doc_->GetVariable("PICKSTYLE");
  const bool groups =
      pickstyle && (static_cast<long>(VariantNumber(pickstyle.value).value_or(0)) & 1);
  auto chosen = SelectAtPrompt(*doc_, "选择对象:", filter, io, groups);
  if (!chosen) return Fail(kHrDispException);
  Merge(*chosen);
  return {};
}

long SelectionSets::Count() const { return static_cast<long>(doc_->selectionSets.size()); }

Result<SelectionSet *> SelectionSets::Item(const std::string &name) const {
  auto it = doc_->selectionSets.find(FoldedName(doc_->drawing(), name));
  if (it == doc_->selectionSets.end()) return Fail(kHrKeyNotFound);
  return it->second.get();
}

Result<SelectionSet *> SelectionSets::Add(const std::string &name) {
  if (name.empty()) return Invalid();
  auto &slot = doc_->selectionSets[FoldedName(doc_->drawing(), name)];
  if (slot) return Invalid();
  slot = std::make_unique<SelectionSet>(doc_, name);
  return slot.get();
}

Status SelectionSets::Delete(const std::string &name) {
  return doc_->selectionSets.erase(FoldedName(doc_->drawing(), name)) ? Status{}
                                                                      : Fail(kHrKeyNotFound);
}

}  // namespace varnoth::cad
