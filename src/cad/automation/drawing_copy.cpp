#include "cad/automation/drawing_copy.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "cad/geometry/entity_geometry.h"
#include "cad/model/block_refs.h"
#include "cad/model/dxf_reader.h"
#include "cad/model/modeler_body.h"
#include "cad/model/name_fold.h"
#include "common/fields.h"

namespace varnoth::cad {

namespace {

bool IsReference(int c) {
  return (c >= 320 && c <= 369) || (c >= 390 && c <= 399) || c == 480 || c == 481 || c == 1005;
}

// A block made for one record (a dimension's "*D1", a table's "*T2"): such a
// block is copied under a free name of its kind where the other drawing has
// taken its own.
bool IsAnonymousBlock(std::string_view name) {
  const std::string n = UpperAscii(name);
  return n.size() > 1 && n[0] == '*' && !n.starts_with("*MODEL_SPACE") &&
         !n.starts_with("*PAPER_SPACE");
}

std::string FreeAnonymousName(const Drawing &to, const std::string &name, CopiedBlocks &blocks) {
  size_t digits = name.size();
  while (digits > 1 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  const std::string prefix = name.substr(0, digits);
  long &n = blocks.next.try_emplace(FoldedName(to, prefix), 1).first->second;
  std::string free;
  do free = prefix + std::to_string(n++);
  while (to.block(free));
  return free;
}

// The name the block `name` of the other drawing has in `to`.
const std::string &BlockNameIn(const CopiedBlocks *blocks, const std::string &name) {
  if (blocks && blocks->from && !blocks->renamed.empty())
    if (auto it = blocks->renamed.find(FoldedName(*blocks->from, name));
        it != blocks->renamed.end())
      return it->second;
  return name;
}

// The handle in `to` of the entry `te` of the other drawing, found by its
// name (a block's as `blocks` renamed it); 0 when `to` has none.
std::uint64_t HandleIn(const Drawing &to, const TableEntry &te, const CopiedBlocks *blocks) {
  const std::string &name =
      te.type() == "BLOCK_RECORD" ? BlockNameIn(blocks, te.name()) : te.name();
  const TableEntry *mine = to.tableEntry(te.type(), name);
  return mine ? mine->handle() : 0;
}

// Whether a record of the type draws from the block its group 2 names, a
// block made for it: a dimension's geometry, a table's picture.
bool DrawsFromItsBlock(std::string_view type) {
  return type.ends_with("DIMENSION") || type == "ACAD_TABLE";
}

void CopyBlock(const Drawing &from, Drawing &to, const std::string &name, CopiedBlocks &blocks);

// An object that a dictionary of the root dictionary keeps by name (a
// multileader, table or visual style, a material): records name it by
// handle, and a copy names the object of that name in the other drawing.
struct KeptName {
  std::string dict, key;
};

// The name under which `d` keeps the object the handle names; none for a
// record kept otherwise, and for the groups, image definitions and layouts,
// which come with their members, images and spaces.
std::optional<KeptName> KeptNameOf(const Drawing &d, std::uint64_t h) {
  const Record *o = d.handleToObject(h);
  if (!o || dynamic_cast<const Entity *>(o) || dynamic_cast<const TableEntry *>(o)) return {};
  const Dictionary *root = d.rootDictionary();
  const Dictionary *dict = d.dictionary(o->ownerHandle());
  if (!root || !dict || dict == root || dict->ownerHandle() != root->handle()) return {};
  KeptName k;
  for (const auto &[key, v] : root->entries())
    if (v == dict->handle()) k.dict = key;
  for (const auto &[key, v] : dict->entries())
    if (v == h) k.key = key;
  const std::string dictName = UpperAscii(k.dict);
  if (k.key.empty() || dictName.empty() || dictName == "ACAD_GROUP" ||
      dictName == "ACAD_IMAGE_DICT" || dictName == "ACAD_LAYOUT")
    return {};
  return k;
}

// The handle of the object `to` keeps as `k`; 0 when none.
std::uint64_t KeptIn(const Drawing &to, const KeptName &k) {
  const Dictionary *root = to.rootDictionary();
  const Dictionary *dict = root ? to.dictionary(root->get(k.dict)) : nullptr;
  return dict ? dict->get(k.key) : 0;
}

std::uint64_t CopyNamedRecord(const Drawing &from, Drawing &to, std::uint64_t h,
                              CopiedBlocks &blocks, bool objects);

// The object `from` keeps as `k` (its handle `h`), added to `to` under the
// same name where `to` has none of that name (which it keeps, as CAD keeps
// it), owned by the dictionary as CAD owns it, with the entries, blocks and
// objects it names: its handle in `to`.
std::uint64_t CopyKeptObject(const Drawing &from, Drawing &to, std::uint64_t h, const KeptName &k,
                             CopiedBlocks &blocks) {
  if (std::uint64_t mine = KeptIn(to, k)) return mine;
  const Record *src = from.handleToObject(h);
  Dictionary &dict = to.namedDictionary(k.dict);
  // Entered first, so that an object naming it in turn finds it.
  Record &o = to.addObject({{0, src->type()}, {5, "0"}}, dict.handle());
  dict.set(k.key, o.handle());
  const std::string owner = handleText(dict.handle());
  Pairs out;
  int depth = 0;
  bool ownerSeen = false;
  const Pairs &p = src->pairs();
  const size_t xdata = static_cast<size_t>(src->xdataStart());
  for (size_t i = 0; i < p.size(); ++i) {
    const int c = p[i].code;
    if (c == 102) {
      depth += (!p[i].value.empty() && p[i].value[0] == '{') ? 1 : -1;
      continue;
    }
    if (depth > 0) continue;
    if (c == 1001) CopyTableEntry(from, to, "APPID", p[i].value);
    if (c == 5 && i < xdata) {
      out.push_back({5, o.handleText()});
    } else if (c == 330 && !ownerSeen && i < xdata) {
      ownerSeen = true;
      out.push_back({102, "{ACAD_REACTORS"});
      out.push_back({330, owner});
      out.push_back({102, "}"});
      out.push_back({330, owner});
    } else if (IsReference(c) && p[i].value != "0") {
      out.push_back(
          {c, handleText(CopyNamedRecord(from, to, parseHandle(p[i].value), blocks, true))});
    } else {
      out.push_back(p[i]);
    }
  }
  o.pairs() = std::move(out);
  return o.handle();
}

// The entry or block of `from` that a handle names, brought into `to` (and,
// with `objects`, an object a dictionary keeps by name): its handle there,
// or 0 when the handle names none of them.
std::uint64_t CopyNamedRecord(const Drawing &from, Drawing &to, std::uint64_t h,
                              CopiedBlocks &blocks, bool objects) {
  const Record *r = from.handleToObject(h);
  const auto *te = dynamic_cast<const TableEntry *>(r);
  if (!te) {
    if (!objects || !r) return 0;
    const auto k = KeptNameOf(from, h);
    return k ? CopyKeptObject(from, to, h, *k, blocks) : 0;
  }
  if (te->type() == "BLOCK_RECORD")
    CopyBlock(from, to, te->name(), blocks);
  else
    CopyTableEntry(from, to, te->type(), te->name(), &blocks);
  return HandleIn(to, *te, &blocks);
}

}  // namespace

// The shared copy of named objects between drawings (import, wblock, blocks
// from files): a table entry that `to` lacks is made with `from`'s groups.
void CopyTableEntry(const Drawing &from, Drawing &to, std::string_view table,
                    const std::string &name, CopiedBlocks *blocks) {
  if (name.empty() || to.tableEntry(table, name)) return;
  const TableEntry *src = from.tableEntry(table, name);
  TableEntry &dst = to.addTableEntry(table, src ? src->name() : name);
  if (!src) return;
  CopiedBlocks own;
  if (!blocks) blocks = &own;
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
    } else if (IsReference(p.code) && p.code != 1005) {
      // The entries and blocks it names come along (a dimension style's text
      // style, arrows and linetypes); other references into the other
      // drawing are left out.
      if (std::uint64_t mine = CopyNamedRecord(from, to, parseHandle(p.value), *blocks, false))
        out.push_back({p.code, handleText(mine)});
      else if (p.code != 340 && p.code != 347 && p.code != 348 && p.code != 390)
        out.push_back(p);
    } else {
      out.push_back(p);
    }
  }
  dst.pairs() = out;
}

namespace {

// Whether a record names records besides its owner, or holds a 102 group
// (what NameCopies looks at).
bool NamesOthers(const Record &r) {
  const Pairs &p = r.pairs();
  const int owner = r.indexOf(330);
  for (size_t i = 1; i < p.size(); ++i)
    if (p[i].code == 102 || (IsReference(p[i].code) && static_cast<int>(i) != owner)) return true;
  return false;
}

// Notes each record of the copy (the entity, its vertices or attributes and
// their end) against its original; `reactors`, when given, gets each copy
// whose original is a reactor of records, with the handles of those records.
// With `noted`, the handles go there, to be entered in the map only if
// a copy needs it.
using ReactorsOf = std::vector<std::pair<Record *, std::vector<std::uint64_t>>>;
using HandlePairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
void NoteHandles(const Entity &src, Entity &dst, CopyMap &m, ReactorsOf *reactors = nullptr,
                 HandlePairs *noted = nullptr) {
  if (noted)
    noted->emplace_back(src.handle(), dst.handle());
  else
    m.map[src.handle()] = dst.handle();
  m.copied.push_back(&dst);
  if (reactors)
    if (std::vector<std::uint64_t> of = src.reactors(); !of.empty())
      reactors->emplace_back(&dst, std::move(of));
  const auto &children = std::as_const(dst).children();
  for (size_t i = 0; i < src.children().size() && i < children.size(); ++i)
    NoteHandles(*src.children()[i], *children[i], m, reactors, noted);
  if (src.seqEnd() && dst.seqEnd()) NoteHandles(*src.seqEnd(), *dst.seqEnd(), m, reactors, noted);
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

void CopyBlock(const Drawing &from, Drawing &to, const std::string &name, CopiedBlocks &blocks) {
  blocks.from = &from;
  const std::string key = FoldedName(from, name);
  if (!blocks.done.insert(key).second) return;
  const Block *src = from.block(name);
  if (!src) return;
  std::string given = src->name();
  if (to.block(given)) {
    // A named block already defined keeps its definition, as CAD keeps it.
    if (!IsAnonymousBlock(given)) return;
    given = FreeAnonymousName(to, given, blocks);
    blocks.renamed[key] = given;
  }
  Block &dst = to.addBlock(given, src->basePoint());
  if (src->begin && (src->begin->integer(70) & 1) && IsAnonymousBlock(given))
    dst.begin->setInt(70, 1, "AcDbBlockBegin");
  for (const auto &e : src->entities) CopyDependencies(from, to, *e, blocks);
  CopyMap m;
  for (const auto &e : src->entities) AppendCopy(to, *e, &dst.entities, m, nullptr, &blocks);
  FinishCopy(from, to, m, nullptr, &blocks, false);
}

// The references of the copied records name the copies where there are
// copies, table entries by name (blocks as `blocks` renamed them); reactors
// naming records not copied go.
void NameCopies(const Drawing &from, const Drawing &to, CopyMap &m, const CopiedBlocks *blocks) {
  for (Record *r : m.copied) {
    Pairs &p = r->pairs();
    int owner = r->indexOf(330);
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
        to_h = HandleIn(to, *te, blocks);
      } else if (&from != &to) {
        if (const auto k = KeptNameOf(from, h)) to_h = KeptIn(to, *k);
      }
      if (inReactors && (to_h == 0 || std::count(seenReactors.begin(), seenReactors.end(), to_h))) {
        p.erase(p.begin() + static_cast<long>(i));
        if (static_cast<int>(i) < owner) --owner;
        continue;
      }
      if (inReactors) seenReactors.push_back(to_h);
      // A handle into the other drawing that names nothing here is written
      // as none, never as whatever record holds it here.
      if (to_h)
        p[i].value = handleText(to_h);
      else if (&from != &to && h != 0)
        p[i].value = "0";
      ++i;
    }
    // An empty reactor group goes.
    for (size_t i = 1; i + 1 < p.size(); ++i)
      if (p[i].code == 102 && p[i].value == "{ACAD_REACTORS" && p[i + 1].code == 102 &&
          p[i + 1].value == "}")
        p.erase(p.begin() + static_cast<long>(i), p.begin() + static_cast<long>(i) + 2);
  }
}

// The bodies the copies' originals keep in the solid modeller's section (a
// solid or region of R2013 and later) come with them, naming the copies.
void CopyBodies(const Drawing &from, Drawing &to, const CopyMap &m) {
  if (!from.rawSection("ACDSDATA")) return;
  const bool bodies = std::any_of(m.copied.begin(), m.copied.end(),
                                  [](const Record *r) { return KeepsModelerBody(r->type()); });
  if (bodies) to.copyModelerRecords(from, m.map);
}

}  // namespace

Entity &AppendCopy(Drawing &to, const Entity &e, EntityList *where, CopyMap &m,
                   const geom::Affine *place, const CopiedBlocks *blocks) {
  std::unique_ptr<Entity> c = e.clone();
  // The block a reference, a dimension or a table names: the one its block
  // was copied as, so that a placed dimension takes its own picture along.
  if (blocks && !blocks->renamed.empty()) {
    const std::string &type = c->type();
    const int at = c->indexOf(2);
    if (at > 0 && (type == "INSERT" || DrawsFromItsBlock(type))) {
      std::string &name = c->pairs()[static_cast<size_t>(at)].value;
      if (const std::string &now = BlockNameIn(blocks, name); &now != &name) name = now;
    }
  }
  Entity &ref = to.append(std::move(c), where);
  if (place) transformEntity(ref, *place);
  NoteHandles(e, ref, m);
  return ref;
}

void FinishCopy(const Drawing &from, Drawing &to, CopyMap &m, const GroupMembers *members,
                const CopiedBlocks *blocks, bool groupsCome) {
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
      // The definition's reactor on its dictionary names this drawing's.
      if (from.dictionary(srcDef->ownerHandle()))
        m.map.emplace(srcDef->ownerHandle(), images.handle());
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
  if (groupsCome && members) {
    std::vector<size_t> holding;
    for (const auto &[h, copy] : m.map)
      if (auto it = members->of.find(h); it != members->of.end())
        holding.insert(holding.end(), it->second.begin(), it->second.end());
    std::sort(holding.begin(), holding.end());
    holding.erase(std::unique(holding.begin(), holding.end()), holding.end());
    for (size_t i : holding) groups.push_back(members->groups[i]);
  } else if (groupsCome) {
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
  NameCopies(from, to, m, blocks);
  CopyBodies(from, to, m);
}

bool GiveOwnPicture(Drawing &d, Entity &c, CopiedBlocks &blocks) {
  if (!DrawsFromItsBlock(c.type())) return false;
  const int at = c.indexOf(2);
  if (at < 0) return false;
  const std::string name = c.pairs()[static_cast<size_t>(at)].value;
  if (!IsAnonymousBlock(name)) return false;
  blocks.done.clear();
  blocks.renamed.clear();
  CopyBlock(d, d, name, blocks);
  auto it = blocks.renamed.find(FoldedName(d, name));
  if (it == blocks.renamed.end()) return false;
  c.pairs()[static_cast<size_t>(at)].value = it->second;
  // A table names the record of its picture block by handle too.
  const TableEntry *was = d.tableEntry("BLOCK_RECORD", name);
  const TableEntry *now = d.tableEntry("BLOCK_RECORD", it->second);
  const int record = c.indexOf(343);
  if (was && now && record > 0 && parseHandle(c.str(343)) == was->handle())
    c.pairs()[static_cast<size_t>(record)].value = now->handleText();
  return true;
}

std::vector<Entity *> CopyInPlace(Drawing &d, const std::vector<const Entity *> &entities,
                                  const geom::Affine &place) {
  CopyMap m;
  ReactorsOf reactors;
  HandlePairs handles;
  handles.reserve(entities.size());
  std::vector<Entity *> copies;
  copies.reserve(entities.size());
  CopiedBlocks pictures;
  const bool moves = !place.is_identity();
  std::vector<Entity *> binary;
  std::vector<const Record *> unread;
  auto note = [&unread](const Record &r) {
    if (r.groupsUnread()) unread.push_back(&r);
  };
  for (const Entity *original : entities) {
    const Entity &e = *original;
    // An original still kept as its file's text lets go of the groups read
    // for its copy once copied, so that a large selection's are never all
    // held at once.
    unread.clear();
    note(e);
    for (const auto &sub : e.children()) note(*sub);
    if (const Entity *end = e.seqEnd()) note(*end);
    Entity &c = d.copy(e);
    GiveOwnPicture(d, c, pictures);
    // A body kept in binary is placed once its record is copied (below); a copy left where
    // its original stands keeps its groups as copied.
    if (moves && !transformEntity(c, place) && KeepsModelerBody(c.type())) binary.push_back(&c);
    const size_t noted = m.copied.size(), watched = reactors.size();
    NoteHandles(e, c, m, &reactors, &handles);
    copies.push_back(&c);
    // A copy that names nothing but its owner needs no naming after all are
    // made, unless it keeps a body; nor, when no other record's reactor
    // follows it either, its groups: it is kept as its text at once.
    m.copied.erase(
        std::remove_if(
            m.copied.begin() + static_cast<std::ptrdiff_t>(noted), m.copied.end(),
            [](const Record *r) { return !NamesOthers(*r) && !KeepsModelerBody(r->type()); }),
        m.copied.end());
    if (m.copied.size() == noted && reactors.size() == watched) keepEntityAsText(c);
    for (const Record *r : unread) r->forgetGroups();
  }
  // Copies that name others, or whose originals are reactors of records,
  // are named through the map of originals to copies.
  if (!m.copied.empty() || !reactors.empty()) {
    m.map.reserve(handles.size());
    for (const auto &[was, now] : handles) m.map[was] = now;
  }
  NameCopies(d, d, m, nullptr);
  CopyBodies(d, d, m);
  for (Entity *c : binary) transformEntity(*c, place);
  // A copy is a reactor of the copies of the records its original is a
  // reactor of (a hatch of its boundaries' copies).
  for (const auto &[dst, of] : reactors)
    for (std::uint64_t h : of)
      if (auto it = m.map.find(h); it != m.map.end()) dst->addReactor(it->second);
  return copies;
}

void CopyDependencies(const Drawing &from, Drawing &to, const Entity &e, CopiedBlocks &blocks,
                      NameSet *layersDone) {
  // The names the entity uses, in one pass over its groups: the first
  // groups 2, 3, 6, 7 and 8 outside the 102 groups and before the extended
  // data (as Record::indexOf finds them), the handles it names besides its
  // owner, and the applications and handles of its extended data.
  const Pairs &p = e.pairs();
  const std::string *names[9] = {};
  std::vector<std::uint64_t> named;
  bool owner = false;
  size_t i = 1;
  for (; i < p.size() && p[i].code != 1001; ++i) {
    const int c = p[i].code;
    if (c == 102 && !p[i].value.empty() && p[i].value[0] == '{') {
      while (i + 1 < p.size() && !(p[i + 1].code == 102 && p[i + 1].value == "}")) ++i;
      ++i;
    } else if (c >= 2 && c <= 8 && c != 4 && c != 5 && !names[c]) {
      names[c] = &p[i].value;
    } else if (c == 330 && !owner) {
      owner = true;
    } else if (IsReference(c) && c != 360) {
      named.push_back(parseHandle(p[i].value));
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
  for (i = e.xdataStart(); i < p.size(); ++i) {
    if (p[i].code == 1001) CopyTableEntry(from, to, "APPID", p[i].value);
    if (p[i].code == 1005) named.push_back(parseHandle(p[i].value));
  }
  if (const Insert *ins = as<Insert>(&e)) {
    CopyBlock(from, to, ins->blockName(), blocks);
  } else {
    // A dimension's geometry block and the style of a dimension, a leader
    // or a tolerance (an MTEXT's group 3 is its text).
    const std::string &type = e.type();
    if (names[2] && DrawsFromItsBlock(type)) CopyBlock(from, to, *names[2], blocks);
    if (names[3] && (type.ends_with("DIMENSION") || type == "LEADER" || type == "TOLERANCE"))
      CopyTableEntry(from, to, "DIMSTYLE", *names[3], &blocks);
  }
  // The blocks and entries its handles name (arrows, a multileader's block).
  for (std::uint64_t h : named) CopyNamedRecord(from, to, h, blocks, true);
  for (const auto &c : e.children()) CopyDependencies(from, to, *c, blocks, layersDone);
}

std::string CopyMakesBlockInsertItself(const Drawing &from, const Drawing &to,
                                       std::string_view block) {
  // Names as `to` folds them: the copy's names meet its own there.
  const std::string target = FoldedName(to, block);
  // The blocks of the walk: `to`'s (kept as they are), those of `from` the
  // copy brings, and the block made of `from`'s model space.
  enum Side { kTo, kFrom, kMade };
  using Node = std::pair<Side, std::string>;  // name upper case
  std::map<Node, size_t> index;
  std::vector<Node> nodes;
  std::vector<std::vector<size_t>> edges;
  std::set<std::string> brought;  // of `from`'s blocks, those copied
  // Where a name a block of `side` gives leads: the block being made, one
  // `to` keeps (a named block it has), or one of `from` (copied, or once
  // copied for a block of `to` that names a block it lacks).
  auto resolve = [&](Side side, const std::string &name) -> std::optional<Node> {
    std::string n = FoldedName(to, name);
    if (!target.empty() && n == target) return Node{kMade, n};
    if (side != kTo && IsAnonymousBlock(n)) {
      if (from.block(n)) return Node{kFrom, n};
      return {};
    }
    if (to.block(n)) return Node{kTo, n};
    if (side != kTo ? from.block(n) != nullptr : brought.count(n) > 0) return Node{kFrom, n};
    return {};
  };
  // The nodes one node names: its entities' blocks, and those of the styles
  // they name (a style `to` has by that name is `to`'s).
  auto named = [&](const Node &node, const std::function<void(const Node &)> &f) {
    const bool mine = node.first == kTo;
    const Drawing &d = mine ? to : from;
    const EntityList *list = &from.modelSpace();
    if (node.first != kMade) {
      const Block *b = d.block(node.second);
      if (!b) return;
      list = &b->entities;
    }
    auto give = [&](Side side) {
      return [&, side](const std::string &n) {
        if (auto r = resolve(side, n)) f(*r);
      };
    };
    for (const auto &e : *list)
      BlocksNamedBy(d, *e, give(mine ? kTo : kFrom), [&](const Record &style) {
        if (!mine) {
          const Record *kept = nullptr;
          if (const auto *te = dynamic_cast<const TableEntry *>(&style))
            kept = to.tableEntry(te->type(), te->name());
          else if (const auto k = KeptNameOf(from, style.handle()))
            kept = to.handleToObject(KeptIn(to, *k));
          if (kept) return BlocksOfStyle(to, *kept, give(kTo));
        }
        BlocksOfStyle(d, style, give(mine ? kTo : kFrom));
      });
  };
  // First the blocks of `from` the copy brings: those its entities name,
  // and theirs, up to the blocks `to` keeps.
  const Node made{kMade, target};
  std::vector<Node> todo{made};
  while (!todo.empty()) {
    const Node n = std::move(todo.back());
    todo.pop_back();
    named(n, [&](const Node &m) {
      if (m.first == kFrom && brought.insert(m.second).second) todo.push_back(m);
    });
  }
  // Then the walk over all they lead to.
  auto nodeOf = [&](const Node &n) {
    auto [it, fresh] = index.try_emplace(n, nodes.size());
    if (fresh) {
      nodes.push_back(n);
      edges.emplace_back();
    }
    return it->second;
  };
  nodeOf(made);
  for (size_t i = 0; i < nodes.size(); ++i) {
    std::vector<size_t> out;
    named(Node(nodes[i]), [&](const Node &m) { out.push_back(nodeOf(m)); });
    edges[i] = std::move(out);
  }
  const std::vector<bool> cyclic = OnCycle(edges);
  // A cycle through the block made, else through a block copied; one of
  // `to` alone was there before.
  for (size_t i = 0; i < nodes.size(); ++i)
    if (cyclic[i] && nodes[i].first == kMade) return std::string(block);
  for (size_t i = 0; i < nodes.size(); ++i)
    if (cyclic[i] && nodes[i].first == kFrom) return from.block(nodes[i].second)->name();
  return {};
}

Result<std::unique_ptr<Drawing>> ReadToCopy(const std::string &file, const Drawing &to,
                                            std::string_view block) {
  std::unique_ptr<Drawing> src;
  try {
    src = Drawing::read(file);
  } catch (const std::exception &e) {
    return Fail(kHrCannotOpen, e.what());
  }
  if (const std::string cycle = CopyMakesBlockInsertItself(*src, to, block); !cycle.empty())
    return Fail(kHrInvalidArg, "块“" + cycle + "”将引用它自己，不能插入。");
  return src;
}

}  // namespace varnoth::cad
