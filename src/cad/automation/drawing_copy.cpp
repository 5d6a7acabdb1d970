#include "cad/automation/drawing_copy.h"

#include <algorithm>
#include <memory>

#include "cad/geometry/entity_geometry.h"
#include "common/fields.h"

namespace varnoth::cad {

// The shared copy of named objects between drawings (import, wblock, blocks
// from files): a table entry that `to` lacks is made with `from`'s groups.
void CopyTableEntry(const Drawing &from, Drawing &to, std::string_view table,
                    const std::string &name) {
  if (name.empty() || to.tableEntry(table, name)) return;
  const TableEntry *src = from.tableEntry(table, name);
  TableEntry &dst = to.addTableEntry(table, src ? src->name() : name);
  if (!src) return;
  const std::string handle = dst.handleText();
  const std::string owner = handleText(dst.ownerHandle());
  Pairs out;
  int depth = 0;
  for (const Pair &p : src->pairs()) {
    if (p.code == 102) {
      depth += (!p.value.empty() && p.value[0] == '{') ? 1 : -1;
      continue;
    }
    if (depth > 0) continue;
    if (p.code == 5 || p.code == 105) {
      out.push_back({p.code, handle});
    } else if (p.code == 330) {
      out.push_back({p.code, owner});
    } else if (p.code == 340 || p.code == 347 || p.code == 348 || p.code == 390) {
      continue;  // references into the other drawing
    } else {
      out.push_back(p);
    }
  }
  dst.pairs() = out;
}

namespace {

void NoteHandles(const Entity &src, Entity &dst, CopyMap &m) {
  m.map[src.handle()] = dst.handle();
  m.copied.push_back(&dst);
  for (size_t i = 0; i < src.children().size() && i < dst.children().size(); ++i)
    NoteHandles(*src.children()[i], *dst.children()[i], m);
  if (src.seqEnd() && dst.seqEnd()) NoteHandles(*src.seqEnd(), *dst.seqEnd(), m);
}

bool IsReference(int c) {
  return (c >= 320 && c <= 369) || (c >= 390 && c <= 399) || c == 480 || c == 481 || c == 1005;
}

// Copies an object with what it owns, under a new owner.
Record *CopyObject(const Drawing &from, Drawing &to, std::uint64_t h, std::uint64_t owner,
                   CopyMap &m) {
  if (auto it = m.map.find(h); it != m.map.end()) return to.handleToObject(it->second);
  const Record *src = from.handleToObject(h);
  if (!src || dynamic_cast<const Entity *>(src) || dynamic_cast<const TableEntry *>(src))
    return nullptr;
  Pairs pairs = src->pairs();
  for (size_t i = 1; i < pairs.size(); ++i)
    if (pairs[i].code == 5)
      pairs[i].value = std::string("0");  // a new handle, whatever the other drawing holds
  Record &o = to.addObject(std::move(pairs), owner);
  m.map[h] = o.handle();
  m.copied.push_back(&o);
  const bool dict = dynamic_cast<const Dictionary *>(src) != nullptr;
  for (const Pair &p : src->pairs()) {
    if (p.code != 360 && !(dict && p.code == 350)) continue;
    std::uint64_t child = parseHandle(p.value);
    const Record *c = from.handleToObject(child);
    if (c && c->ownerHandle() == h) CopyObject(from, to, child, o.handle(), m);
  }
  return &o;
}

void CopyBlock(const Drawing &from, Drawing &to, const std::string &name,
               std::set<std::string> &done) {
  if (!done.insert(UpperAscii(name)).second || to.block(name)) return;
  const Block *src = from.block(name);
  if (!src) return;
  Block &dst = to.addBlock(src->name(), src->basePoint());
  for (const auto &e : src->entities) CopyDependencies(from, to, *e, done);
  CopyMap m;
  for (const auto &e : src->entities) AppendCopy(to, *e, &dst.entities, m);
  FinishCopy(from, to, m);
}

}  // namespace

Entity &AppendCopy(Drawing &to, const Entity &e, EntityList *where, CopyMap &m,
                   const geom::Affine *place) {
  std::unique_ptr<Entity> c = e.clone();
  if (place) transformEntity(*c, *place);
  Entity &ref = to.append(std::move(c), where);
  NoteHandles(e, ref, m);
  return ref;
}

void FinishCopy(const Drawing &from, Drawing &to, CopyMap &m, const GroupMembers *members) {
  // Extension dictionaries, image definitions and their reactors.
  for (size_t i = 0; i < m.copied.size(); ++i) {
    Record *r = m.copied[i];
    if (auto x = r->extensionDictionary(); x && !m.map.count(x))
      CopyObject(from, to, x, r->handle(), m);
    if (r->type() != "IMAGE") continue;
    std::uint64_t def = parseHandle(r->str(340));
    const Record *srcDef = from.handleToObject(def);
    if (srcDef && !m.map.count(def)) {
      to.declareImageClasses();
      std::string key = "IMAGE";
      if (const Dictionary *sd = from.dictionary(srcDef->ownerHandle()))
        for (const auto &[k, v] : sd->entries())
          if (v == def) key = k;
      Dictionary &images = to.namedDictionary("ACAD_IMAGE_DICT");
      if (Record *nd = CopyObject(from, to, def, images.handle(), m)) {
        std::string name = key;
        for (int n = 1; images.get(name) != 0; ++n) name = key + "_" + std::to_string(n);
        images.set(name, nd->handle());
      }
    }
    if (std::uint64_t react = parseHandle(r->str(360)); react && !m.map.count(react))
      CopyObject(from, to, react, r->handle(), m);
  }
  // Groups that hold copied entities, with those members.
  std::vector<std::pair<std::string, Group *>> groups;
  if (members) {
    std::vector<size_t> holding;
    for (const auto &[h, copy] : m.map)
      if (auto it = members->of.find(h); it != members->of.end())
        holding.insert(holding.end(), it->second.begin(), it->second.end());
    std::sort(holding.begin(), holding.end());
    holding.erase(std::unique(holding.begin(), holding.end()), holding.end());
    for (size_t i : holding) groups.push_back(members->groups[i]);
  } else {
    groups = from.groups();
  }
  for (const auto &[name, g] : groups) {
    std::vector<std::uint64_t> members;
    for (auto h : g->entities())
      if (auto it = m.map.find(h); it != m.map.end()) members.push_back(it->second);
    if (members.empty()) continue;
    std::string n = name;
    if (n.starts_with("*") || to.group(n)) n = to.freeAnonymousGroupName();
    Group &ng = to.addGroup(n, members);
    ng.setDescription(g->description());
    ng.setSelectable(g->selectable());
    if (n != name) ng.setInt(70, 1, "AcDbGroup");
    m.map[g->handle()] = ng.handle();
  }
  // References: to the copies where there are copies; table entries by
  // name; reactors of records not copied go.
  for (Record *r : m.copied) {
    Pairs &p = r->pairs();
    const int owner = r->indexOf(330);
    bool inReactors = false;
    std::vector<std::uint64_t> seenReactors;
    for (size_t i = 1; i < p.size();) {
      if (p[i].code == 102) inReactors = p[i].value == "{ACAD_REACTORS";
      if (!IsReference(p[i].code) || static_cast<int>(i) == owner) {
        ++i;
        continue;
      }
      const std::uint64_t h = parseHandle(p[i].value);
      std::uint64_t to_h = 0;
      if (auto it = m.map.find(h); it != m.map.end()) {
        to_h = it->second;
      } else if (const auto *te = dynamic_cast<const TableEntry *>(from.handleToObject(h))) {
        for (const auto &t : from.tables())
          for (const auto &e : t->entries)
            if (e.get() == te)
              if (TableEntry *mine = to.tableEntry(t->name, te->name())) to_h = mine->handle();
      }
      if (inReactors && (to_h == 0 || std::count(seenReactors.begin(), seenReactors.end(), to_h))) {
        p.erase(p.begin() + static_cast<long>(i));
        continue;
      }
      if (inReactors) seenReactors.push_back(to_h);
      if (to_h) p[i].value = handleText(to_h);
      ++i;
    }
    // An empty reactor group goes.
    for (size_t i = 1; i + 1 < p.size(); ++i)
      if (p[i].code == 102 && p[i].value == "{ACAD_REACTORS" && p[i + 1].code == 102 &&
          p[i + 1].value == "}")
        p.erase(p.begin() + static_cast<long>(i), p.begin() + static_cast<long>(i) + 2);
  }
}

void CopyDependencies(const Drawing &from, Drawing &to, const Entity &e,
                      std::set<std::string> &blocksDone, NameSet *layersDone) {
  // The names the entity uses, in one pass over its groups: the first
  // groups 8, 6 and 7 outside the 102 groups and before the extended data
  // (as Record::indexOf finds them), and the applications of its extended data.
  const Pairs &p = e.pairs();
  const std::string *names[9] = {};
  size_t i = 1;
  for (; i < p.size() && p[i].code != 1001; ++i) {
    const int c = p[i].code;
    if (c == 102 && !p[i].value.empty() && p[i].value[0] == '{') {
      while (i + 1 < p.size() && !(p[i + 1].code == 102 && p[i + 1].value == "}")) ++i;
      ++i;
    } else if ((c == 6 || c == 7 || c == 8) && !names[c]) {
      names[c] = &p[i].value;
    }
  }
  const std::string_view layer = names[8] ? std::string_view(*names[8]) : std::string_view("0");
  if (!layersDone || layersDone->find(layer) == layersDone->end()) {
    CopyTableEntry(from, to, "LAYER", std::string(layer));
    if (const Layer *l = from.layer(layer)) CopyTableEntry(from, to, "LTYPE", l->linetype());
    if (layersDone) layersDone->emplace(layer);
  }
  if (names[6]) CopyTableEntry(from, to, "LTYPE", *names[6]);
  if (names[7]) CopyTableEntry(from, to, "STYLE", *names[7]);
  for (i = e.xdataStart(); i < p.size(); ++i)
    if (p[i].code == 1001) CopyTableEntry(from, to, "APPID", p[i].value);
  if (const Insert *ins = as<Insert>(&e)) CopyBlock(from, to, ins->blockName(), blocksDone);
  for (const auto &c : e.children()) CopyDependencies(from, to, *c, blocksDone, layersDone);
}

}  // namespace varnoth::cad
