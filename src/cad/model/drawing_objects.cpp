// The drawing's objects: the dictionaries and XRECORDs kept under them, groups, the sections
// kept as read and the classes the drawing declares.

#include "cad/model/drawing.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cad/model/name_fold.h"
#include "cad/model/undo.h"
#include "common/fields.h"
#include "common/parts.h"

namespace varnoth::cad {

// The root dictionary is taken to be the first Dictionary in object order, so a drawing whose
// objects hold no dictionary gives nullptr.
Dictionary *Drawing::rootDictionary() const {
  for (const auto &o : objects_)
    if (auto *d = dynamic_cast<Dictionary *>(o.get())) return d;
  return nullptr;
}

Dictionary *Drawing::dictionary(std::uint64_t handle) const {
  // The handle is resolved through handleToObject, and a record of another kind casts to nullptr,
  // so callers can pass any handle and test the result.
  return dynamic_cast<Dictionary *>(handleToObject(handle));
}

Record &Drawing::addObject(Pairs pairs, std::uint64_t owner) {
  auto r = makeRecord(std::move(pairs), RecordPlace::Object);
  Record &ref = *r;
  objects_.push_back(std::move(r));
  attach(ref, owner);
  // The object was just appended, so its index is size() - 1, and the journal records it so an
  // undo can take the object out of that slot.
  journal_->objectInserted(objects_.size() - 1, ref.handle_);
  if (modern() && owner == 0) ref.setOwnerHandle(0);
  return ref;
}

bool Drawing::eraseObject(std::uint64_t handle) {
  auto it = std::find_if(objects_.begin(), objects_.end(),
                         [&](const auto &o) { return o->handle() == handle; });
  if (it == objects_.end()) return false;
  // The position is kept before the erase so the journal can put the object back in the same slot
  // on undo.
  const size_t index = static_cast<size_t>(it - objects_.begin());
  // The record is moved out before erase so it still exists to be read and then handed to the
  // journal, which keeps it for undo.
  std::unique_ptr<Record> obj = std::move(*it);
  objects_.erase(it);
  // What it owns goes with it: its extension dictionary, and the objects
  // it names as their owner through its body (a dictionary's entries).
  Leftovers left;
  noteLeftovers(*obj, left);
  std::vector<std::uint64_t> owned = std::move(left.owned);
  // A moved-from vector is only valid, not known to be empty, so it is cleared to keep these
  // handles away from clearLeftovers.
  left.owned.clear();
  detach(*obj);
  const std::uint64_t ownerHandle = obj->ownerHandle();
  const Pairs &p = std::as_const(*obj).pairs();
  if (dynamic_cast<Dictionary *>(obj.get()))
    for (size_t k = 1; k < p.size(); ++k)
      if (p[k].code == 350) owned.push_back(parseHandle(p[k].value));
  journal_->objectRemoved(index, std::move(obj));
  // Every key in the owning dictionary that still names the erased handle is dropped, so no entry
  // points at a missing object.
  if (auto *owner = dictionary(ownerHandle)) {
    for (const auto &[key, h] : owner->entries())
      if (h == handle) owner->remove(key);
  }
  clearLeftovers(left);
  for (auto h : owned) {
    Record *r = handleToObject(h);
    // An entry is erased only if this object is still its owner, so an object it merely names but
    // another owns survives. The call recurses, so a whole tree of dictionaries goes at once.
    if (r && r->ownerHandle() == handle) eraseObject(h);
  }
  return true;
}

Dictionary &Drawing::namedDictionary(const std::string &name) {
  Dictionary *root = rootDictionary();
  // With no root, one is made with owner 0 so the named dictionary has a parent.
  if (!root)
    root = static_cast<Dictionary *>(
        &addObject({{0, "DICTIONARY"}, {100, "AcDbDictionary"}, {281, "1"}}, 0));
  // When the name is absent or names a non-dictionary, a new dictionary owned by the root is added
  // and set under the name.
  if (Dictionary *d = dictionary(root->get(name))) return *d;
  auto &d = static_cast<Dictionary &>(
      addObject({{0, "DICTIONARY"}, {100, "AcDbDictionary"}, {281, "1"}}, root->handle()));
  root->set(name, d.handle());
  return d;
}

Dictionary &Drawing::extensionDictionary(Record &owner) {
  // The owner's existing extension dictionary is reused. Otherwise one owned by the record is made
  // and its handle stored on the record.
  if (Dictionary *d = dictionary(owner.extensionDictionary())) return *d;
  auto &d = static_cast<Dictionary &>(addObject(
      {{0, "DICTIONARY"}, {100, "AcDbDictionary"}, {280, "1"}, {281, "1"}}, owner.handle()));
  owner.setExtensionDictionary(d.handle());
  return d;
}

XRecord *Drawing::xrecord(const Dictionary &dict, std::string_view key) const {
  return dynamic_cast<XRecord *>(handleToObject(dict.get(key)));
}

XRecord &Drawing::setXRecord(Dictionary &dict, const std::string &key, const Pairs &data) {
  // An existing XRECORD under the key keeps its handle and only has its data replaced.
  if (XRecord *x = xrecord(dict, key)) {
    x->setData(data);
    return *x;
  }
  // A new XRECORD's pairs are the fixed header followed by the caller's data, in that order.
  Pairs p{{0, "XRECORD"}, {100, "AcDbXrecord"}, {280, "1"}};
  p.insert(p.end(), data.begin(), data.end());
  auto &x = static_cast<XRecord &>(addObject(std::move(p), dict.handle()));
  dict.set(key, x.handle(), dict.integer(280) == 1);
  return x;
}

std::vector<std::pair<std::string, Group *>> Drawing::groups() const {
  std::vector<std::pair<std::string, Group *>> out;
  Dictionary *root = rootDictionary();
  Dictionary *gd = root ? dictionary(root->get("ACAD_GROUP")) : nullptr;
  // With no root or no ACAD_GROUP dictionary the list is empty. Entries that are not groups are
  // skipped.
  if (!gd) return out;
  for (const auto &[k, h] : gd->entries())
    if (auto *g = dynamic_cast<Group *>(handleToObject(h))) out.emplace_back(k, g);
  return out;
}

Group *Drawing::group(std::string_view name) const {
  Dictionary *root = rootDictionary();
  Dictionary *gd = root ? dictionary(root->get("ACAD_GROUP")) : nullptr;
  if (!gd) return nullptr;
  const std::uint64_t h = gd->get(name);
  // A handle of 0 means the dictionary has no entry of that name.
  if (h == 0) return nullptr;
  if (auto *g = dynamic_cast<Group *>(handleToObject(h))) return g;
  // The first entry of the name is no group: a later one of the same name
  // may be (a damaged file).
  for (const auto &[k, g] : groups())
    if (equalsNoCase(k, name)) return g;
  return nullptr;
}

std::string Drawing::freeAnonymousGroupName() const {
  Dictionary *root = rootDictionary();
  Dictionary *gd = root ? dictionary(root->get("ACAD_GROUP")) : nullptr;
  // The cursor is cached across calls, which is why a const method changes it.
  AnonymousNames &a = anonymous_;
  // Groups added since leave the names before the cursor taken; any other
  // change of the dictionary may have freed one of them.
  if (!gd || a.dictionary != gd->handle() || a.generation != gd->generation())
    a = {gd ? gd->handle() : 0, gd ? gd->generation() : 0, 1};
  while (group("*A" + std::to_string(a.next))) ++a.next;
  return "*A" + std::to_string(a.next);
}

Group &Drawing::addGroup(const std::string &name, const std::vector<std::uint64_t> &entities) {
  // ACAD_GROUP is created under the root when the drawing has none.
  Dictionary &gd = namedDictionary("ACAD_GROUP");
  Pairs p{{0, "GROUP"}, {100, "AcDbGroup"}, {300, ""}, {70, "0"}, {71, "1"}};
  auto &g = static_cast<Group &>(addObject(std::move(p), gd.handle()));
  g.setEntities(entities);
  gd.set(name, g.handle());
  // Each entity found gets the group as a reactor. Handles that resolve to nothing stay in the
  // group's list but get no reactor.
  for (auto h : entities)
    if (Record *r = handleToObject(h)) r->addReactor(g.handle());
  return g;
}

void Drawing::readAllGroups() const {
  // Every record, so that the file's text goes once all have let go of it.
  std::vector<const Record *> all;
  // The reserve is only a first guess, since entity children, SEQEND records, table heads and
  // block ends are added beyond it.
  all.reserve(modelSpace_.size() + paperSpace_.size() + objects_.size());
  auto add = [&all](const Record &r) {
    all.push_back(&r);
    if (const auto *e = dynamic_cast<const Entity *>(&r)) {
      for (const auto &c : e->children()) all.push_back(c.get());
      if (e->seqEnd()) all.push_back(e->seqEnd());
    }
  };
  for (const EntityList *l : {&modelSpace_, &paperSpace_})
    for (const auto &e : l->items_) add(*e);
  for (const auto &t : tables_) {
    if (t->head) add(*t->head);
    for (const auto &e : t->entries) add(*e);
  }
  for (const auto &b : blocks_) {
    if (b->begin) add(*b->begin);
    if (b->end) add(*b->end);
    for (const auto &e : b->entities.items_) add(*e);
  }
  for (const auto &o : objects_) add(*o);
  // Each part gets at least about 2000 records, capped by the core count. For 5000 records and 8
  // cores, 5000 / 2000 + 1 gives 3 parts: [0,1666), [1666,3333) and [3333,5000).
  const size_t parts = std::min<size_t>({WorkCores(), all.size() / 2000 + 1});
  auto read = [&all, parts](size_t k) {
    for (size_t i = all.size() * k / parts, e = all.size() * (k + 1) / parts; i < e; ++i)
      all[i]->settleSource();
  };
  RunInParts(parts, read);
  // The file text is released only after RunInParts returns, when every part has settled its
  // records.
  file_.reset();  // no record points into it any more
}

bool Drawing::blockInCycle(std::string_view name) const {
  if (cyclicBlocks_.empty()) return false;
  // The name is folded before an exact search of cyclicBlocks_. The empty check skips the folding
  // when no block is in a cycle.
  const std::string n = FoldedName(*this, name);
  return std::find(cyclicBlocks_.begin(), cyclicBlocks_.end(), n) != cyclicBlocks_.end();
}

const Pairs *Drawing::rawSection(const std::string &name) const {
  if (name == "ACDSDATA") {
    // ACDSDATA is not kept in rawSections_ but built by modelerGroups under modelerLock_. The
    // pointer is still used after the lock is released.
    std::lock_guard lock(modelerLock_);
    return modelerGroups();
  }
  for (const auto &[n, p] : rawSections_)
    if (n == name) return &p;
  return nullptr;
}

Pairs &Drawing::rawSectionForEdit(const std::string &name, const Pairs &head) {
  // The section is written from its groups from now on, not as it was read.
  source_.rawSections.erase(name);
  if (name == "ACDSDATA") modelerGroupsForEdit();  // its records are looked for again
  for (auto &[n, p] : rawSections_)
    if (n == name) return p;
  if (std::find(sectionOrder_.begin(), sectionOrder_.end(), name) == sectionOrder_.end()) {
    auto objects = std::find(sectionOrder_.begin(), sectionOrder_.end(), "OBJECTS");
    // A new section is ordered right after OBJECTS, or last when there is no OBJECTS.
    sectionOrder_.insert(objects == sectionOrder_.end() ? objects : objects + 1, name);
  }
  // head is used only when the section is new. An existing section is returned as it is.
  rawSections_.emplace_back(name, head);
  return rawSections_.back().second;
}

void Drawing::declareImageClasses() {
  declareClass("IMAGE", "AcDbRasterImage", "2175", true);
  declareClass("IMAGEDEF", "AcDbRasterImageDef", "0", false);
  declareClass("IMAGEDEF_REACTOR", "AcDbRasterImageDefReactor", "1", false);
}

void Drawing::declareClass(const char *dxfName, const char *cppName, const char *flags,
                           bool entity) {
  // Without a CLASSES section in the order nothing is declared, so rawSectionForEdit never has to
  // place one here.
  if (std::find(sectionOrder_.begin(), sectionOrder_.end(), "CLASSES") == sectionOrder_.end())
    return;
  if (const Pairs *listed = rawSection("CLASSES");
      listed && std::any_of(listed->begin(), listed->end(), [&](const Pair &p) {
        // Names in the file are upper-cased before comparing, so a dxfName given in upper case
        // matches in any case.
        return p.code == 1 && UpperAscii(p.value) == dxfName;
      }))
    return;
  // Undone, the section goes back to its groups and its text as read.
  const size_t had = rawSection("CLASSES") ? rawSection("CLASSES")->size() : 0;
  std::optional<std::string> text;
  if (auto t = source_.rawSections.find("CLASSES"); t != source_.rawSections.end())
    text = t->second;
  Pairs &classes = rawSectionForEdit("CLASSES", {});
  journal_->onUndo([this, had, text = std::move(text)]() mutable {
    for (auto &[name, groups] : rawSections_)
      if (name == "CLASSES" && groups.size() >= had)
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(had), groups.end());
    if (text) source_.rawSections["CLASSES"] = std::move(*text);
  });
  classes.insert(classes.end(), {{0, "CLASS"},
                                 {1, dxfName},
                                 {2, cppName},
                                 {3, "ISM"},
                                 {90, flags},
                                 {280, "0"},
                                 {281, entity ? "1" : "0"}});
}

}  // namespace varnoth::cad
