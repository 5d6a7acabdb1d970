// Groups: the named groups of a document and their members.

#include "cad/automation/host.h"

#include <algorithm>

#include "cad/automation/host_internal.h"

namespace varnoth::cad {

long Groups::Count() const { return static_cast<long>(doc_->drawing().groups().size()); }

std::vector<std::string> Groups::Names() const {
  std::vector<std::string> out;
  for (const auto &[n, g] : doc_->drawing().groups()) out.push_back(n);
  return out;
}

Result<std::string> Groups::Add(const std::string &name) {
  Drawing &d = doc_->drawing();
  std::string n = name;
  // "*" takes a free anonymous name from the drawing and skips the ValidName check.
  if (name == "*") {
    n = d.freeAnonymousGroupName();
  } else if (!ValidName(name)) {
    return Invalid();
  }
  // An existing name is refused, and nothing is added.
  if (d.group(n)) return Invalid();
  Group &g = d.addGroup(n);
  // Only anonymous groups get 70 set to 1.
  if (name == "*") g.setInt(70, 1, "AcDbGroup");
  doc_->MarkModified();
  return n;
}

Status Groups::AppendItems(const std::string &group, const std::vector<EntityRef> &items) {
  Group *g = doc_->drawing().group(group);
  if (!g) return Fail(kHrKeyNotFound);
  for (const EntityRef &r : items) {
    // Every reference is checked before any change is made, so one bad item leaves the group
    // untouched.
    if (!r.valid() || r.document() != doc_) return Invalid();
  }
  std::vector<std::uint64_t> hs = g->entities();
  for (const EntityRef &r : items) {
    // Handles already in the group, or repeated within items, are skipped. Each new member gets
    // the group's handle as a reactor.
    if (std::find(hs.begin(), hs.end(), r.handleValue()) != hs.end()) continue;
    hs.push_back(r.handleValue());
    r.get()->addReactor(g->handle());
  }
  g->setEntities(hs);
  doc_->MarkModified();
  return {};
}

Result<std::vector<EntityRef>> Groups::Members(const std::string &group) const {
  const Group *g = doc_->drawing().group(group);
  if (!g) return Fail(kHrKeyNotFound);
  std::vector<EntityRef> out;
  for (std::uint64_t h : g->entities()) {
    EntityRef r(doc_, h);
    // Handles that no longer resolve to an entity are left out without an error.
    if (r.valid()) out.push_back(r);
  }
  return out;
}

Status Groups::Delete(const std::string &group) {
  Drawing &d = doc_->drawing();
  Group *g = d.group(group);
  if (!g) return Fail(kHrKeyNotFound);
  Dictionary *root = d.rootDictionary();
  // The group is removed through its entry in the root's ACAD_GROUP dictionary. A missing root or
  // dictionary, or a failed removal, reports EFail.
  Dictionary *gd = root ? d.dictionary(root->get("ACAD_GROUP")) : nullptr;
  if (!gd || !gd->remove(group)) return Fail(kHrEFail);
  doc_->MarkModified();
  return {};
}

}  // namespace varnoth::cad
