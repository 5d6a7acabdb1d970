#include "cad/automation/host.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cad/automation/host_menu.h"
#include "cad/automation/select_prompt.h"
#include "cad/commands/command_line.h"
#include "cad/geometry/acis.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/geometry/hatch_follow.h"
#include "common/fields.h"
#include "common/paths.h"
#include "common/vberror.h"

namespace varnoth::cad {
namespace {

geom::Point3 G(const Point3 &p) { return {p.x, p.y, p.z}; }
Point3 C(const geom::Point3 &p) { return {p.x, p.y, p.z}; }

constexpr double kTwoPi = 6.283185307179586;

template <class T, class F>
Result<T> With(const EntityRef &r, F f) {
  Entity *e = r.get();
  if (!e) return Fail(kHrDeleted);
  return f(*e);
}

template <class F>
Status Change(const EntityRef &r, F f) {
  Entity *e = r.get();
  if (!e) return Fail(kHrDeleted);
  Status s = f(*e);
  if (s) {
    r.document()->MarkModified();
    // An associative hatch follows the edited boundary (or lets it go).
    if (Entity *still = r.get()) followBoundary(r.document()->drawing(), *still);
  }
  return s;
}

Status Invalid() { return Fail(kHrInvalidArg); }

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

// Entities copied from one drawing into another, with the objects they
// own or name: old handles to new, so that references between the copied
// records (hatch boundaries, reactors, extension dictionaries and their
// xrecords, image definitions, groups) name the copies.
struct CopyMap {
  std::unordered_map<std::uint64_t, std::uint64_t> map;
  std::vector<Record *> copied;
};

void NoteHandles(const Entity &src, Entity &dst, CopyMap &m) {
  m.map[src.handle()] = dst.handle();
  m.copied.push_back(&dst);
  for (size_t i = 0; i < src.children().size() && i < dst.children().size(); ++i)
    NoteHandles(*src.children()[i], *dst.children()[i], m);
  if (src.seqEnd() && dst.seqEnd()) NoteHandles(*src.seqEnd(), *dst.seqEnd(), m);
}

Entity &AppendCopy(Drawing &to, const Entity &e, EntityList *where, CopyMap &m,
                   const geom::Affine *place = nullptr) {
  std::unique_ptr<Entity> c = e.clone();
  if (place) transformEntity(*c, *place);
  Entity &ref = to.append(std::move(c), where);
  NoteHandles(e, ref, m);
  return ref;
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
    if (pairs[i].code == 5) pairs[i].value = "0";  // a new handle, whatever the other drawing holds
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

void FinishCopy(const Drawing &from, Drawing &to, CopyMap &m,
                const GroupMembers *members = nullptr) {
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

// Names looked up by a view of their text, without a copy.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

// `layersDone`, kept over a run of copies into the same drawing, spares
// each entity the look-up of a layer (and its linetype) copied before.
void CopyDependencies(const Drawing &from, Drawing &to, const Entity &e,
                      std::set<std::string> &blocksDone, NameSet *layersDone = nullptr);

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

std::string StemOf(const std::string &path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  return std::filesystem::path(p).stem().string();
}

bool LooksLikeFile(const std::string &s) {
  std::string u = UpperAscii(s);
  auto ends = [&](std::string_view x) {
    return u.size() >= x.size() && u.compare(u.size() - x.size(), x.size(), x) == 0;
  };
  return s.find('/') != std::string::npos || s.find('\\') != std::string::npos || ends(".DWG") ||
         ends(".DXF");
}

std::filesystem::path WithDrawingExtension(const std::string &path) {
  std::filesystem::path p = DrawingPath(path);
  if (!p.has_extension()) p += ".dxf";
  return p;
}

// Whether the two paths name the same file: the same file on disk, or the
// same absolute path when either is missing.
bool SameFile(const std::filesystem::path &a, const std::filesystem::path &b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  const auto full = [](const std::filesystem::path &p) {
    std::error_code e;
    std::filesystem::path abs = std::filesystem::absolute(p, e);
    return (e ? p : abs).lexically_normal();
  };
  return full(a) == full(b);
}

// Whether a document other than `self` was read from or saved to `path`.
bool HeldByAnotherDocument(Application &app, const Document *self,
                           const std::filesystem::path &path) {
  for (const auto &doc : app.documents()) {
    if (doc.get() == self || doc->FullName().empty()) continue;
    if (SameFile(doc->FullName(), path)) return true;
  }
  return false;
}

// The block a drawing file is loaded as: the block it was loaded as before;
// else its base name, unless a block of that name came from another file,
// then the base name with the first free "_2", "_3", ….
std::string BlockNameForFile(Document &doc, const std::string &base,
                             const std::filesystem::path &file) {
  for (const auto &[block, from] : doc.blockFiles)
    if (doc.drawing().block(block) && SameFile(from, file)) return block;
  if (!doc.blockFiles.count(base) || !doc.drawing().block(base)) return base;
  for (int n = 2;; ++n) {
    std::string name = base + "_" + std::to_string(n);
    if (!doc.drawing().block(name)) return name;
  }
}

}  // namespace

void Status::Raise() const {
  if (!ok()) throw VbError(static_cast<int>(hr), "Automation error");
}

std::filesystem::path DrawingPath(const std::string &path) {
  std::string p = path;
  if (p.size() >= 4) {
    std::string ext = p.substr(p.size() - 4);
    if (ext == ".DWG") {
      p.replace(p.size() - 4, 4, ".DXF");
    } else if (UpperAscii(ext) == ".DWG") {
      p.replace(p.size() - 4, 4, ".dxf");
    }
  }
  return std::filesystem::path(p);
}

// ---- EntityRef ---------------------------------------------------------------

Entity *EntityRef::get() const {
  if (!doc_ || handle_ == 0) return nullptr;
  auto *e = dynamic_cast<Entity *>(doc_->drawing().handleToObject(handle_));
  if (!e) return nullptr;
  // Entities in the drawing are either in a list (model space, paper space,
  // a block) or parts of another entity (vertices, attributes, the end of a
  // sequence) or the ends of a block definition; erased ones are no longer
  // in the handle map. Telling them apart by kind keeps every reference
  // quick on drawings of any size (no walk through the list).
  switch (e->kind()) {
    case EntityKind::Vertex:
    case EntityKind::SeqEnd:
    case EntityKind::Attrib:
      return nullptr;
    case EntityKind::Other:
      if (e->type() == "BLOCK" || e->type() == "ENDBLK") return nullptr;
      break;
    default:
      break;
  }
  return e;
}

bool EntityRef::valid() const { return get() != nullptr; }

std::string EntityRef::Handle() const { return handle_ ? handleText(handle_) : std::string(); }

Result<std::string> EntityRef::ObjectName() const {
  return With<std::string>(*this, [](Entity &e) { return Result<std::string>(e.objectName()); });
}

Result<std::string> EntityRef::EntityName() const {
  return With<std::string>(*this, [](Entity &e) { return Result<std::string>(e.type()); });
}

Result<std::string> EntityRef::TypeName() const {
  return With<std::string>(*this, [](Entity &e) {
    std::string n = e.objectName();
    if (n == "AcDbPolyline") return Result<std::string>("IAcadLWPolyline");
    if (n == "AcDb2dPolyline") return Result<std::string>("IAcadPolyline");
    if (n == "AcDb3dPolyline") return Result<std::string>("IAcad3DPolyline");
    if (n == "AcDbPolyFaceMesh") return Result<std::string>("IAcadPolyfaceMesh");
    if (n == "AcDbPolygonMesh") return Result<std::string>("IAcadPolygonMesh");
    if (n.rfind("AcDb", 0) == 0) n = n.substr(4);
    return Result<std::string>("IAcad" + n);
  });
}

Result<std::string> EntityRef::Layer() const {
  return With<std::string>(*this, [](Entity &e) { return Result<std::string>(e.layer()); });
}

Status EntityRef::SetLayer(const std::string &name) {
  return Change(*this, [&](Entity &e) {
    const cad::Layer *l = doc_->drawing().layer(name);
    if (!l) return Fail(kHrKeyNotFound);
    e.setLayer(l->name());
    return Status{};
  });
}

Result<int> EntityRef::Color() const {
  return With<int>(*this, [](Entity &e) { return Result<int>(e.color()); });
}

Status EntityRef::SetColor(int aci) {
  return Change(*this, [&](Entity &e) {
    if (aci < 0 || aci > 256) return Invalid();
    e.setColor(aci);
    return Status{};
  });
}

Result<std::string> EntityRef::Linetype() const {
  return With<std::string>(*this, [](Entity &e) { return Result<std::string>(e.linetype()); });
}

Status EntityRef::SetLinetype(const std::string &name) {
  return Change(*this, [&](Entity &e) {
    const TableEntry *t = doc_->drawing().tableEntry("LTYPE", name);
    if (!t) return Fail(kHrKeyNotFound);
    e.setLinetype(t->name());
    return Status{};
  });
}

Result<bool> EntityRef::Visible() const {
  return With<bool>(*this, [](Entity &e) { return Result<bool>(e.visible()); });
}

Status EntityRef::SetVisible(bool v) {
  return Change(*this, [&](Entity &e) {
    if (v) {
      e.erase(60);
    } else {
      e.setInt(60, 1);
    }
    return Status{};
  });
}

Status EntityRef::Delete() {
  return Change(*this,
                [&](Entity &e) { return doc_->drawing().erase(e) ? Status{} : Fail(kHrDeleted); });
}

namespace {

// Asks the window, if any, to show the drawing as it stands.
void ShowDrawingOf(const Document *doc) {
  if (!doc) return;
  if (UserInput *in = doc->application().input) in->ShowDrawing();
}

}  // namespace

Status EntityRef::Update() const {
  if (!valid()) return Fail(kHrUnexpected);
  ShowDrawingOf(doc_);
  return {};
}

Result<XItems> EntityRef::GetXData(std::string_view app) const {
  return With<XItems>(*this, [&](Entity &e) { return Result<XItems>(cad::GetXData(e, app)); });
}

Status EntityRef::SetXData(const XItems &items) {
  return Change(*this, [&](Entity &e) {
    switch (cad::SetXData(doc_->drawing(), e, items)) {
      case XDataWrite::Ok:
        return Status{};
      case XDataWrite::NotRegistered:
        return Fail(kHrKeyNotFound);
      default:
        return Invalid();
    }
  });
}

Result<std::uint64_t> EntityRef::GetExtensionDictionary() {
  Entity *e = get();
  if (!e) return Fail(kHrDeleted);
  return Result<std::uint64_t>(doc_->drawing().extensionDictionary(*e).handle());
}

bool EntityRef::HasExtensionDictionary() const {
  Entity *e = get();
  return e && e->extensionDictionary() != 0;
}

Result<std::pair<Point3, Point3>> EntityRef::GetBoundingBox() const {
  return With<std::pair<Point3, Point3>>(*this, [](Entity &e) -> Result<std::pair<Point3, Point3>> {
    auto b = boundingBox(e);
    if (!b || b->empty()) return Fail(kHrEFail);
    return std::pair<Point3, Point3>{C(b->min), C(b->max)};
  });
}

Result<double> EntityRef::Area() const {
  return With<double>(*this, [](Entity &e) -> Result<double> {
    auto a = entityArea(e);
    if (!a) return Fail(kHrEFail);
    return *a;
  });
}

Result<double> EntityRef::Length() const {
  return With<double>(*this, [](Entity &e) -> Result<double> {
    auto a = entityLength(e);
    if (!a) return Fail(kHrEFail);
    return *a;
  });
}

namespace {

// The entity under one transform (the geometry's own for each kind); associative hatches
// follow as after a command's transform of this one entity.
template <class F>
Status Transform(const EntityRef &r, F transform) {
  return Change(r, [&](Entity &e) -> Status {
    if (!transform(e)) return Fail(kHrEFail);
    followTransformed(r.document()->drawing(), {&e});
    return Status{};
  });
}

}  // namespace

Status EntityRef::Move(const Point3 &from, const Point3 &to) {
  return Transform(*this, [&](Entity &e) { return moveEntity(e, G(from), G(to)); });
}

Status EntityRef::Rotate(const Point3 &base, double angle) {
  return Transform(*this, [&](Entity &e) { return rotateEntity(e, G(base), angle); });
}

Status EntityRef::ScaleEntity(const Point3 &base, double factor) {
  if (factor <= 0) return get() ? Invalid() : Fail(kHrDeleted);
  return Transform(*this, [&](Entity &e) { return scaleEntity(e, G(base), factor); });
}

Result<EntityRef> EntityRef::Copy() {
  Entity *e = get();
  if (!e) return Fail(kHrDeleted);
  doc_->MarkModified();
  return EntityRef(doc_, doc_->drawing().copy(*e).handle());
}

Result<std::vector<EntityRef>> EntityRef::Offset(double distance) {
  Entity *e = get();
  if (!e) return Fail(kHrDeleted);
  std::vector<Entity *> made = offsetEntity(doc_->drawing(), *e, distance);
  if (made.empty()) return Fail(kHrEFail);
  doc_->MarkModified();
  std::vector<EntityRef> out;
  for (Entity *m : made) out.emplace_back(doc_, m->handle());
  return out;
}

Result<std::vector<EntityRef>> EntityRef::Explode() {
  Entity *e = get();
  if (!e) return Fail(kHrDeleted);
  std::vector<Entity *> made = explodeEntity(doc_->drawing(), *e);
  if (made.empty()) return Fail(kHrEFail);
  doc_->MarkModified();
  std::vector<EntityRef> out;
  for (Entity *m : made) out.emplace_back(doc_, m->handle());
  return out;
}

Result<std::vector<double>> EntityRef::IntersectWith(const EntityRef &other) const {
  Entity *a = get();
  Entity *b = other.get();
  if (!a || !b) return Fail(kHrDeleted);
  std::vector<double> out;
  for (const geom::Point3 &p : intersectWith(*a, *b)) {
    out.insert(out.end(), {p.x, p.y, p.z});
  }
  return out;
}

Result<std::vector<double>> EntityRef::Coordinates() const {
  return With<std::vector<double>>(*this, [](Entity &e) -> Result<std::vector<double>> {
    std::vector<double> out;
    if (auto *lw = as<LwPolyline>(&e)) {
      for (const LwVertex &v : lw->vertices()) out.insert(out.end(), {v.x, v.y});
    } else if (auto *pl = as<Polyline>(&e)) {
      for (const PolyVertex &v : pl->outlineVertices())
        out.insert(out.end(), {v.p.x, v.p.y, v.p.z});
    } else if (auto *ln = as<Line>(&e)) {
      Point3 a = ln->start(), b = ln->end();
      out = {a.x, a.y, a.z, b.x, b.y, b.z};
    } else if (auto *pt = as<PointEntity>(&e)) {
      Point3 a = pt->position();
      out = {a.x, a.y, a.z};
    } else {
      return Fail(kHrEFail);
    }
    return out;
  });
}

Status EntityRef::SetCoordinates(const std::vector<double> &c) {
  return Change(*this, [&](Entity &e) {
    if (auto *lw = as<LwPolyline>(&e)) {
      if (c.size() % 2 != 0 || c.size() < 4) return Invalid();
      std::vector<LwVertex> v = lw->vertices();
      v.resize(c.size() / 2);
      for (size_t i = 0; i < v.size(); ++i) {
        v[i].x = c[2 * i];
        v[i].y = c[2 * i + 1];
      }
      lw->setVertices(v);
    } else if (auto *pl = as<Polyline>(&e)) {
      // The outline's vertices take the points (a spline fit's frame stays as it is): added
      // after its last one, dropped from its end.
      if (c.size() % 3 != 0 || c.size() < 6) return Invalid();
      std::vector<PolyVertex> all = pl->vertices();
      std::vector<size_t> at = pl->outlineIndices(all);
      const size_t n = c.size() / 3;
      if (all.empty()) {
        all.resize(1);
        at = {0};
      }
      std::vector<PolyVertex> v;
      size_t k = 0;  // outline vertices written
      for (size_t i = 0; i < all.size(); ++i) {
        const bool outline = k < at.size() && at[k] == i;
        if (outline && k >= n) {
          ++k;
          continue;
        }
        v.push_back(all[i]);
        if (!outline) continue;
        v.back().p = {c[3 * k], c[3 * k + 1], c[3 * k + 2]};
        if (++k == at.size())
          for (; k < n; ++k) {
            PolyVertex added;
            added.p = {c[3 * k], c[3 * k + 1], c[3 * k + 2]};
            added.flags = all[i].flags & 8;  // a spline fit's curve goes on
            v.push_back(added);
          }
      }
      pl->setVertices(v);
    } else {
      return Fail(kHrEFail);
    }
    return Status{};
  });
}

Result<std::vector<double>> EntityRef::Coordinate(int index) const {
  auto all = Coordinates();
  if (!all) return Status(all);
  Entity *e = get();
  size_t n = as<LwPolyline>(e) ? 2 : 3;
  if (index < 0 || (static_cast<size_t>(index) + 1) * n > all.value.size()) return Invalid();
  return std::vector<double>(all.value.begin() + index * n, all.value.begin() + (index + 1) * n);
}

Result<double> EntityRef::GetBulge(int index) const {
  return With<double>(*this, [&](Entity &e) -> Result<double> {
    if (auto *lw = as<LwPolyline>(&e)) {
      auto v = lw->vertices();
      if (index < 0 || index >= static_cast<int>(v.size())) return Invalid();
      return v[index].bulge;
    }
    if (auto *pl = as<Polyline>(&e)) {
      auto v = pl->outlineVertices();
      if (index < 0 || index >= static_cast<int>(v.size())) return Invalid();
      return v[index].bulge;
    }
    return Fail(kHrEFail);
  });
}

Status EntityRef::SetBulge(int index, double bulge) {
  return Change(*this, [&](Entity &e) {
    if (auto *lw = as<LwPolyline>(&e)) {
      auto v = lw->vertices();
      if (index < 0 || index >= static_cast<int>(v.size())) return Invalid();
      v[index].bulge = bulge;
      lw->setVertices(v);
      return Status{};
    }
    if (auto *pl = as<Polyline>(&e)) {
      auto v = pl->vertices();
      auto at = pl->outlineIndices(v);
      if (index < 0 || index >= static_cast<int>(at.size())) return Invalid();
      v[at[index]].bulge = bulge;
      pl->setVertices(v);
      return Status{};
    }
    return Fail(kHrEFail);
  });
}

Status EntityRef::AddVertex(int index, const std::vector<double> &p) {
  return Change(*this, [&](Entity &e) {
    auto *lw = as<LwPolyline>(&e);
    if (!lw) return Fail(kHrEFail);
    auto v = lw->vertices();
    if (p.size() < 2 || index < 0 || index > static_cast<int>(v.size())) return Invalid();
    LwVertex nv;
    nv.x = p[0];
    nv.y = p[1];
    v.insert(v.begin() + index, nv);
    lw->setVertices(v);
    return Status{};
  });
}

Result<bool> EntityRef::Closed() const {
  return With<bool>(*this, [](Entity &e) -> Result<bool> {
    if (auto *lw = as<LwPolyline>(&e)) return lw->closed();
    if (auto *pl = as<Polyline>(&e)) return pl->closed();
    return Fail(kHrEFail);
  });
}

Status EntityRef::SetClosed(bool closed) {
  return Change(*this, [&](Entity &e) {
    if (auto *lw = as<LwPolyline>(&e)) {
      lw->setClosed(closed);
    } else if (auto *pl = as<Polyline>(&e)) {
      pl->setClosed(closed);
    } else {
      return Fail(kHrEFail);
    }
    return Status{};
  });
}

Result<bool> EntityRef::LinetypeGeneration() const {
  return With<bool>(*this, [](Entity &e) -> Result<bool> {
    if (auto *lw = as<LwPolyline>(&e)) return lw->linetypeGeneration();
    if (auto *pl = as<Polyline>(&e); pl && pl->shape() == Polyline::Shape::Polyline2d)
      return pl->linetypeGeneration();
    return Fail(kHrEFail);
  });
}

Status EntityRef::SetLinetypeGeneration(bool on) {
  return Change(*this, [&](Entity &e) {
    if (auto *lw = as<LwPolyline>(&e)) {
      lw->setLinetypeGeneration(on);
    } else if (auto *pl = as<Polyline>(&e); pl && pl->shape() == Polyline::Shape::Polyline2d) {
      pl->setLinetypeGeneration(on);
    } else {
      return Fail(kHrEFail);
    }
    return Status{};
  });
}

Result<double> EntityRef::ConstantWidth() const {
  return With<double>(*this, [](Entity &e) -> Result<double> {
    if (auto *lw = as<LwPolyline>(&e)) return lw->constantWidth();
    if (auto *pl = as<Polyline>(&e)) return pl->startWidth();
    return Fail(kHrEFail);
  });
}

Status EntityRef::SetConstantWidth(double w) {
  return Change(*this, [&](Entity &e) {
    if (w < 0) return Invalid();
    if (auto *lw = as<LwPolyline>(&e)) {
      auto v = lw->vertices();
      for (auto &x : v) x.startWidth = x.endWidth = 0;
      lw->setVertices(v);
      lw->setConstantWidth(w);
    } else if (auto *pl = as<Polyline>(&e)) {
      if (pl->shape() != Polyline::Shape::Polyline2d) return Fail(kHrEFail);
      auto v = pl->vertices();
      for (auto &x : v) x.startWidth = x.endWidth = w;
      pl->setVertices(v);
      pl->setWidths(w, w);
    } else {
      return Fail(kHrEFail);
    }
    return Status{};
  });
}

Result<double> EntityRef::Elevation() const {
  return With<double>(*this, [](Entity &e) -> Result<double> {
    if (auto *lw = as<LwPolyline>(&e)) return lw->elevation();
    if (auto *pl = as<Polyline>(&e)) return pl->elevation();
    return Fail(kHrEFail);
  });
}

Status EntityRef::SetElevation(double z) {
  return Change(*this, [&](Entity &e) {
    if (auto *lw = as<LwPolyline>(&e)) {
      lw->setElevation(z);
    } else if (auto *pl = as<Polyline>(&e)) {
      if (pl->shape() != Polyline::Shape::Polyline2d) return Fail(kHrEFail);
      pl->setElevation(z);
    } else {
      return Fail(kHrEFail);
    }
    return Status{};
  });
}

Result<int> EntityRef::Type() const {
  return With<int>(*this, [](Entity &e) -> Result<int> {
    if (as<LwPolyline>(&e)) return 0;
    if (auto *pl = as<Polyline>(&e)) {
      int f = pl->flags();
      if (f & 4) return pl->integer(75) == 6 ? 3 : (pl->integer(75) == 5 ? 2 : 1);
      return 0;
    }
    return Fail(kHrEFail);
  });
}

Result<Point3> EntityRef::StartPoint() const {
  return With<Point3>(*this, [](Entity &e) -> Result<Point3> {
    if (auto *l = as<Line>(&e)) return l->start();
    if (auto *a = as<cad::Arc>(&e)) return C(arcOf(*a).start_point());
    return Fail(kHrEFail);
  });
}

Result<Point3> EntityRef::EndPoint() const {
  return With<Point3>(*this, [](Entity &e) -> Result<Point3> {
    if (auto *l = as<Line>(&e)) return l->end();
    if (auto *a = as<cad::Arc>(&e)) return C(arcOf(*a).end_point());
    return Fail(kHrEFail);
  });
}

Result<Point3> EntityRef::Center() const {
  return With<Point3>(*this, [](Entity &e) -> Result<Point3> {
    if (auto *a = as<cad::Arc>(&e)) return a->center();
    if (auto *c = as<Circle>(&e)) return c->center();
    if (auto *el = as<cad::Ellipse>(&e)) return el->center();
    return Fail(kHrEFail);
  });
}

Result<double> EntityRef::Radius() const {
  return With<double>(*this, [](Entity &e) -> Result<double> {
    if (auto *a = as<cad::Arc>(&e)) return a->radius();
    if (auto *c = as<Circle>(&e)) return c->radius();
    return Fail(kHrEFail);
  });
}

Status EntityRef::SetRadius(double r) {
  return Change(*this, [&](Entity &e) {
    if (r <= 0) return Invalid();
    if (auto *a = as<cad::Arc>(&e)) {
      a->setRadius(r);
    } else if (auto *c = as<Circle>(&e)) {
      c->setRadius(r);
    } else {
      return Fail(kHrEFail);
    }
    return Status{};
  });
}

Result<double> EntityRef::StartAngle() const {
  return With<double>(*this, [](Entity &e) -> Result<double> {
    if (auto *a = as<cad::Arc>(&e)) return a->startAngle();
    return Fail(kHrEFail);
  });
}

Result<double> EntityRef::EndAngle() const {
  return With<double>(*this, [](Entity &e) -> Result<double> {
    if (auto *a = as<cad::Arc>(&e)) return a->endAngle();
    return Fail(kHrEFail);
  });
}

Result<double> EntityRef::TotalAngle() const {
  return With<double>(*this, [](Entity &e) -> Result<double> {
    if (auto *a = as<cad::Arc>(&e)) return arcOf(*a).sweep();
    return Fail(kHrEFail);
  });
}

Result<double> EntityRef::ArcLength() const {
  return With<double>(*this, [](Entity &e) -> Result<double> {
    if (auto *a = as<cad::Arc>(&e)) return geom::length(arcOf(*a));
    return Fail(kHrEFail);
  });
}

Result<std::string> EntityRef::TextString() const {
  return With<std::string>(*this, [](Entity &e) -> Result<std::string> {
    if (auto *t = as<TextBase>(&e)) return t->text();
    if (auto *m = as<MText>(&e)) return m->text();
    return Fail(kHrEFail);
  });
}

namespace {
// A text placed by its alignment point keeps its insertion point (group 10)
// at the start of its baseline, as the alignment and size place it.
void Realign(Entity &e) {
  auto *t = as<TextBase>(&e);
  if (!t) return;
  const int hm = t->horizontalMode(), vm = t->verticalMode();
  if ((hm == 0 && vm == 0) || hm == 3 || hm == 5) return;
  t->setPosition(C(textBaselineStart(*t)));
}
}  // namespace

Status EntityRef::SetTextString(const std::string &s) {
  return Change(*this, [&](Entity &e) {
    if (auto *t = as<TextBase>(&e)) {
      t->setText(s);
    } else if (auto *m = as<MText>(&e)) {
      m->setText(s);
    } else {
      return Fail(kHrEFail);
    }
    Realign(e);
    return Status{};
  });
}

Result<Point3> EntityRef::InsertionPoint() const {
  return With<Point3>(*this, [](Entity &e) -> Result<Point3> {
    if (auto *t = as<TextBase>(&e)) return t->position();
    if (auto *m = as<MText>(&e)) return m->position();
    if (auto *i = as<Insert>(&e)) return i->position();
    return Fail(kHrEFail);
  });
}

Status EntityRef::SetInsertionPoint(const Point3 &p) {
  return Change(*this, [&](Entity &e) {
    if (auto *t = as<TextBase>(&e)) {
      t->setPosition(p);
    } else if (auto *m = as<MText>(&e)) {
      m->setPosition(p);
    } else if (auto *i = as<Insert>(&e)) {
      i->setPosition(p);
    } else {
      return Fail(kHrEFail);
    }
    return Status{};
  });
}

Result<double> EntityRef::Height() const {
  return With<double>(*this, [](Entity &e) -> Result<double> {
    if (auto *t = as<TextBase>(&e)) return t->height();
    if (auto *m = as<MText>(&e)) return m->height();
    return Fail(kHrEFail);
  });
}

Status EntityRef::SetHeight(double h) {
  return Change(*this, [&](Entity &e) {
    if (h <= 0) return Invalid();
    if (auto *t = as<TextBase>(&e)) {
      t->setHeight(h);
    } else if (auto *m = as<MText>(&e)) {
      m->setHeight(h);
    } else {
      return Fail(kHrEFail);
    }
    Realign(e);
    return Status{};
  });
}

Result<double> EntityRef::ScaleFactor() const {
  return With<double>(*this, [](Entity &e) -> Result<double> {
    if (auto *t = as<TextBase>(&e)) return t->widthFactor();
    return Fail(kHrEFail);
  });
}

Status EntityRef::SetScaleFactor(double f) {
  return Change(*this, [&](Entity &e) {
    if (f <= 0) return Invalid();
    auto *t = as<TextBase>(&e);
    if (!t) return Fail(kHrEFail);
    t->setWidthFactor(f);
    Realign(e);
    return Status{};
  });
}

Result<std::string> EntityRef::StyleName() const {
  return With<std::string>(*this, [](Entity &e) -> Result<std::string> {
    if (auto *t = as<TextBase>(&e)) return t->styleName();
    if (auto *m = as<MText>(&e)) return m->styleName();
    return Fail(kHrEFail);
  });
}

Status EntityRef::SetStyleName(const std::string &name) {
  return Change(*this, [&](Entity &e) {
    const TableEntry *s = doc_->drawing().tableEntry("STYLE", name);
    if (!s) return Fail(kHrKeyNotFound);
    if (auto *t = as<TextBase>(&e)) {
      t->setStyleName(s->name());
    } else if (as<MText>(&e)) {
      e.set(7, s->name(), "AcDbMText");
    } else {
      return Fail(kHrEFail);
    }
    return Status{};
  });
}

Result<double> EntityRef::Rotation() const {
  return With<double>(*this, [](Entity &e) -> Result<double> {
    if (auto *t = as<TextBase>(&e)) return t->rotation();
    if (auto *m = as<MText>(&e)) return m->rotation();
    if (auto *i = as<Insert>(&e)) return i->rotation();
    return Fail(kHrEFail);
  });
}

Status EntityRef::SetRotation(double a) {
  return Change(*this, [&](Entity &e) {
    if (auto *t = as<TextBase>(&e)) {
      t->setRotation(a);
    } else if (auto *i = as<Insert>(&e)) {
      i->setRotation(a);
    } else {
      return Fail(kHrEFail);
    }
    Realign(e);
    return Status{};
  });
}

Result<double> EntityRef::ObliqueAngle() const {
  return With<double>(*this, [](Entity &e) -> Result<double> {
    if (auto *t = as<TextBase>(&e)) return t->oblique();
    return Fail(kHrEFail);
  });
}

Status EntityRef::SetObliqueAngle(double a) {
  return Change(*this, [&](Entity &e) {
    auto *t = as<TextBase>(&e);
    if (!t) return Fail(kHrEFail);
    // The slant a text can take: up to 85 degrees either way (any whole
    // turns taken off first).
    double r = std::remainder(a, 2 * geom::kPi);
    if (!std::isfinite(r) || std::fabs(r) > 85 * geom::kPi / 180 + 1e-12) return Invalid();
    t->setOblique(r);
    return Status{};
  });
}

Result<int> EntityRef::Alignment() const {
  return With<int>(*this, [](Entity &e) -> Result<int> {
    if (auto *t = as<TextBase>(&e)) return static_cast<int>(t->alignment());
    return Fail(kHrEFail);
  });
}

Status EntityRef::SetAlignment(int a) {
  return Change(*this, [&](Entity &e) {
    auto *t = as<TextBase>(&e);
    if (!t) return Fail(kHrEFail);
    if (a < 0 || a > 14) return Invalid();
    t->setAlignment(static_cast<TextAlignment>(a));
    Realign(e);
    return Status{};
  });
}

namespace {
int AlignmentOf(int h, int v) {
  if (v == 0) return h;  // baseline: left, center, right, aligned, middle, fit
  if (h > 2) return -1;
  static const int kRow[4] = {0, 12, 9, 6};  // bottom, middle, top rows start
  return kRow[v] + h;
}
}  // namespace

Status EntityRef::SetHorizontalAlignment(int h) {
  return Change(*this, [&](Entity &e) {
    auto *t = as<TextBase>(&e);
    if (!t) return Fail(kHrEFail);
    int a = AlignmentOf(h, t->verticalMode());
    if (h < 0 || h > 5 || a < 0) return Invalid();
    t->setAlignment(static_cast<TextAlignment>(a));
    Realign(e);
    return Status{};
  });
}

Status EntityRef::SetVerticalAlignment(int v) {
  return Change(*this, [&](Entity &e) {
    auto *t = as<TextBase>(&e);
    if (!t) return Fail(kHrEFail);
    int h = std::min(t->horizontalMode(), v == 0 ? 5 : 2);
    int a = AlignmentOf(h, v);
    if (v < 0 || v > 3 || a < 0) return Invalid();
    t->setAlignment(static_cast<TextAlignment>(a));
    Realign(e);
    return Status{};
  });
}

Result<Point3> EntityRef::TextAlignmentPoint() const {
  return With<Point3>(*this, [](Entity &e) -> Result<Point3> {
    if (auto *t = as<TextBase>(&e)) return t->alignmentPoint();
    return Fail(kHrEFail);
  });
}

Status EntityRef::SetTextAlignmentPoint(const Point3 &p) {
  return Change(*this, [&](Entity &e) {
    auto *t = as<TextBase>(&e);
    if (!t) return Fail(kHrEFail);
    t->setAlignmentPoint(p);
    Realign(e);
    return Status{};
  });
}

Result<std::string> EntityRef::Name() const {
  return With<std::string>(*this, [](Entity &e) -> Result<std::string> {
    if (auto *i = as<Insert>(&e)) return i->blockName();
    return Fail(kHrEFail);
  });
}

Result<std::vector<EntityRef>> EntityRef::GetAttributes() const {
  return With<std::vector<EntityRef>>(*this, [&](Entity &e) -> Result<std::vector<EntityRef>> {
    auto *i = as<Insert>(&e);
    if (!i) return Fail(kHrEFail);
    std::vector<EntityRef> out;
    for (Attrib *a : i->attribs()) out.emplace_back(doc_, a->handle());
    return out;
  });
}

Status EntityRef::AppendOuterLoop(const std::vector<EntityRef> &boundary) {
  return Change(*this, [&](Entity &e) {
    auto *h = as<Hatch>(&e);
    if (!h || boundary.size() != 1) return Invalid();
    Entity *b = boundary[0].get();
    if (!b) return Invalid();
    std::optional<HatchLoop> made = hatchLoopOf(*b);
    if (!made) return Invalid();
    HatchLoop loop = *made;
    if (h->integer(71) == 1) loop.boundaryHandles = {b->handle()};
    std::vector<HatchLoop> loops;
    for (const HatchLoop &old : h->loops()) {
      if (old.isPolyline) loops.push_back(old);
    }
    loops.push_back(loop);
    h->setPolylineLoops(loops);
    return Status{};
  });
}

// ---- ModelSpace --------------------------------------------------------------

EntityList *ModelSpace::list() const {
  if (block_.empty()) return &doc_->drawing().modelSpace();
  Block *b = doc_->drawing().block(block_);
  return b ? &b->entities : nullptr;
}

long ModelSpace::Count() const {
  EntityList *l = list();
  return l ? static_cast<long>(l->size()) : 0;
}

Result<EntityRef> ModelSpace::Item(long index) const {
  EntityList *l = list();
  if (!l || index < 0 || index >= static_cast<long>(l->size())) return Invalid();
  return EntityRef(doc_, l->at(index).handle());
}

std::vector<EntityRef> ModelSpace::Items() const {
  std::vector<EntityRef> out;
  if (EntityList *l = list()) {
    for (const auto &e : *l) out.emplace_back(doc_, e->handle());
  }
  return out;
}

Result<EntityRef> ModelSpace::Added(Entity &e) const {
  doc_->MarkModified();
  return EntityRef(doc_, e.handle());
}

Result<EntityRef> ModelSpace::AddLine(const Point3 &a, const Point3 &b) {
  EntityList *l = list();
  if (!l) return Fail(kHrEFail);
  auto &e = doc_->drawing().add<Line>("LINE", l);
  e.setStart(a);
  e.setEnd(b);
  return Added(e);
}

Result<EntityRef> ModelSpace::AddCircle(const Point3 &center, double radius) {
  EntityList *l = list();
  if (!l) return Fail(kHrEFail);
  if (!(radius > 0)) return Invalid();
  auto &e = doc_->drawing().add<Circle>("CIRCLE", l);
  e.setCenter(center);
  e.setRadius(radius);
  return Added(e);
}

Result<EntityRef> ModelSpace::AddArc(const Point3 &center, double radius, double start,
                                     double end) {
  EntityList *l = list();
  if (!l) return Fail(kHrEFail);
  if (!(radius > 0)) return Invalid();
  auto &e = doc_->drawing().add<cad::Arc>("ARC", l);
  e.setCenter(center);
  e.setRadius(radius);
  e.setStartAngle(start);
  e.setEndAngle(end);
  return Added(e);
}

Result<EntityRef> ModelSpace::AddPoint(const Point3 &p) {
  EntityList *l = list();
  if (!l) return Fail(kHrEFail);
  auto &e = doc_->drawing().add<PointEntity>("POINT", l);
  e.setPosition(p);
  return Added(e);
}

Result<EntityRef> ModelSpace::AddText(const std::string &text, const Point3 &p, double height) {
  EntityList *l = list();
  if (!l) return Fail(kHrEFail);
  if (!(height > 0)) return Invalid();
  auto &e = doc_->drawing().add<Text>("TEXT", l);
  e.setText(text);
  e.setPosition(p);
  e.setHeight(height);
  return Added(e);
}

Result<EntityRef> ModelSpace::AddMText(const Point3 &p, double width, const std::string &text) {
  EntityList *l = list();
  if (!l) return Fail(kHrEFail);
  auto &e = doc_->drawing().add<MText>("MTEXT", l);
  e.setPosition(p);
  e.setReal(41, width, "AcDbMText");
  e.setText(text);
  return Added(e);
}

Result<EntityRef> ModelSpace::AddPolyline(const std::vector<double> &xyz) {
  EntityList *l = list();
  if (!l) return Fail(kHrEFail);
  if (xyz.size() % 3 != 0 || xyz.size() < 6) return Invalid();
  auto &e = doc_->drawing().add<Polyline>("POLYLINE", l);
  e.initShape(Polyline::Shape::Polyline2d);
  std::vector<PolyVertex> v(xyz.size() / 3);
  for (size_t i = 0; i < v.size(); ++i) v[i].p = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
  e.setVertices(v);
  e.setElevation(xyz[2]);
  return Added(e);
}

Result<EntityRef> ModelSpace::Add3DPoly(const std::vector<double> &xyz) {
  EntityList *l = list();
  if (!l) return Fail(kHrEFail);
  if (xyz.size() % 3 != 0 || xyz.size() < 6) return Invalid();
  auto &e = doc_->drawing().add<Polyline>("POLYLINE", l);
  e.initShape(Polyline::Shape::Polyline3d);
  std::vector<PolyVertex> v(xyz.size() / 3);
  for (size_t i = 0; i < v.size(); ++i) v[i].p = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
  e.setVertices(v);
  return Added(e);
}

Result<EntityRef> ModelSpace::AddLightWeightPolyline(const std::vector<double> &xy) {
  EntityList *l = list();
  if (!l) return Fail(kHrEFail);
  if (xy.size() % 2 != 0 || xy.size() < 4) return Invalid();
  auto &e = doc_->drawing().add<LwPolyline>("LWPOLYLINE", l);
  std::vector<LwVertex> v(xy.size() / 2);
  for (size_t i = 0; i < v.size(); ++i) {
    v[i].x = xy[2 * i];
    v[i].y = xy[2 * i + 1];
  }
  e.setVertices(v);
  return Added(e);
}

Result<EntityRef> ModelSpace::AddHatch(int patternType, const std::string &pattern,
                                       bool associative) {
  EntityList *l = list();
  if (!l) return Fail(kHrEFail);
  if (patternType < 0 || patternType > 2 || pattern.empty()) return Invalid();
  auto &e = doc_->drawing().add<Hatch>("HATCH", l);
  e.initPattern(UpperAscii(pattern), UpperAscii(pattern) == "SOLID");
  e.setInt(71, associative ? 1 : 0, "AcDbHatch");
  return Added(e);
}

namespace {

std::string HexBytes(std::string_view bytes) {
  static const char *kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string AcisDate() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a %b %d %H:%M:%S %Y", &tm);
  // Upper case, so that no "A" stands before a small letter (see EncodeSatLine).
  return UpperAscii(buf);
}

// The boundary of a region that the curve can bound.
std::optional<RegionCurve> RegionCurveOf(const Entity &e) {
  if (const auto *c = as<Circle>(&e)) {
    if (c->radius() <= 0) return std::nullopt;
    RegionCurve r;
    r.circle = true;
    r.centre = {c->center().x, c->center().y};
    r.radius = c->radius();
    r.z = c->center().z;
    return r;
  }
  if (auto p = bulgePolylineOf(e)) return RegionBoundary(*p);
  return std::nullopt;
}

}  // namespace

Result<std::vector<EntityRef>> ModelSpace::AddRegion(const std::vector<EntityRef> &curves) {
  EntityList *l = list();
  if (!l) return Fail(kHrEFail);
  Drawing &d = doc_->drawing();
  // R12 and older drawings hold no solid modeller's data.
  const std::string version = d.version();
  if (version < "AC1015") return Fail(kHrEFail);
  const bool binary = version >= "AC1027";
  std::vector<EntityRef> made;
  for (const EntityRef &c : curves) {
    const Entity *e = c.get();
    if (!e) continue;
    auto boundary = RegionCurveOf(*e);
    if (!boundary) continue;
    Entity &r = d.add("REGION", l);
    Pairs &p = r.pairs();
    p.push_back({100, "AcDbModelerGeometry"});
    p.push_back({70, "1"});
    if (binary) {
      p.push_back({290, "0"});
      p.push_back({2, "{00000000-0000-0000-0000-000000000000}"});
      const std::string sab = RegionSab(*boundary, AcisDate());
      Pairs &section = d.rawSectionForEdit("ACDSDATA", {{70, "2"}, {71, "6"}});
      const Pairs record{{0, "ACDSRECORD"},     {90, "0"},
                         {2, "AcDbDs::ID"},     {280, "10"},
                         {320, r.handleText()}, {2, "ASM_Data"},
                         {280, "15"},           {94, std::to_string(sab.size())}};
      section.insert(section.end(), record.begin(), record.end());
      for (std::size_t i = 0; i < sab.size(); i += 127)
        section.push_back({310, HexBytes(std::string_view(sab).substr(i, 127))});
    } else {
      for (const std::string &line : RegionSat(*boundary, AcisDate())) {
        const std::string enc = EncodeSatLine(line);
        p.push_back({1, enc.substr(0, 255)});
        for (std::size_t i = 255; i < enc.size(); i += 255) p.push_back({3, enc.substr(i, 255)});
      }
    }
    made.emplace_back(doc_, r.handle());
  }
  doc_->MarkModified();
  if (made.empty()) return Fail(kHrInvalidArg);
  return made;
}

Result<EntityRef> ModelSpace::InsertBlock(const Point3 &p, const std::string &nameOrPath, double xs,
                                          double ys, double zs, double rotation) {
  EntityList *l = list();
  if (!l) return Fail(kHrEFail);
  Drawing &d = doc_->drawing();
  std::string name = nameOrPath;
  if (LooksLikeFile(nameOrPath)) {
    std::unique_ptr<Drawing> src;
    try {
      src = Drawing::read(WithDrawingExtension(nameOrPath));
    } catch (const std::exception &) {
      return Fail(kHrCannotOpen);
    }
    name = BlockNameForFile(*doc_, StemOf(nameOrPath), WithDrawingExtension(nameOrPath));
    Block *b = d.block(name);
    if (b) {  // redefine
      std::vector<const Entity *> old;
      for (const auto &e : b->entities) old.push_back(e.get());
      for (const Entity *e : old) d.erase(*e);
    } else {
      b = &d.addBlock(name, src->pointVariable("$INSBASE"));
    }
    std::set<std::string> done;
    for (const auto &e : src->modelSpace()) CopyDependencies(*src, d, *e, done);
    CopyMap m;
    for (const auto &e : src->modelSpace()) AppendCopy(d, *e, &b->entities, m);
    FinishCopy(*src, d, m);
    doc_->blockFiles[name] = WithDrawingExtension(nameOrPath);
  }
  Block *b = d.block(name);
  if (!b) {
    // Not defined: a drawing of that name on the support path.
    if (!LooksLikeFile(nameOrPath)) {
      for (const auto &folder : doc_->application().supportFolders) {
        const auto file = Paths::ResolveExisting(folder / (nameOrPath + ".dxf"));
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec))
          return InsertBlock(p, file.string(), xs, ys, zs, rotation);
      }
    }
    return Fail(kHrKeyNotFound);
  }
  if (xs == 0 || ys == 0 || zs == 0) return Invalid();
  auto &ins = d.add<Insert>("INSERT", l);
  ins.setBlockName(b->name());
  ins.setPosition(p);
  ins.setScale({xs, ys, zs});
  ins.setRotation(rotation);
  const Point3 base = b->basePoint();
  const geom::Affine place = geom::Affine::placement(G(p), xs, ys, zs, rotation) *
                             geom::Affine::translation({-base.x, -base.y, -base.z});
  std::vector<const AttDef *> defs;
  for (const auto &e : b->entities) {
    if (auto *def = as<AttDef>(e.get()); def && !(def->attributeFlags() & 2)) defs.push_back(def);
  }
  for (const AttDef *def : defs) {
    Attrib &a = ins.addAttrib(def->tag(), def->text());
    a.setLayer(def->layer());
    a.setHeight(def->height() * std::abs(ys));
    a.setStyleName(def->styleName());
    a.setRotation(def->rotation() + rotation);
    a.setAlignment(def->alignment());
    a.setPosition(C(place.apply(G(def->position()))));
    a.setAlignmentPoint(C(place.apply(G(def->alignmentPoint()))));
  }
  return Added(ins);
}

// ---- Layers and tables -------------------------------------------------------

namespace {
LayerInfo InfoOf(const cad::Layer &l) {
  return {l.name(), l.isOn(), l.frozen(), l.locked(), l.color(), l.linetype()};
}
bool ValidName(const std::string &n) {
  if (n.empty() || n.size() > 255) return false;
  return n.find_first_of("<>/\\\":;?*|=`,") == std::string::npos &&
         n.find_first_not_of(' ') != std::string::npos;
}
}  // namespace

long Layers::Count() const { return static_cast<long>(doc_->drawing().layers().size()); }

Result<LayerInfo> Layers::Item(long index) const {
  auto all = doc_->drawing().layers();
  if (index < 0 || index >= static_cast<long>(all.size())) return Invalid();
  return InfoOf(*all[index]);
}

Result<LayerInfo> Layers::Item(const std::string &name) const {
  const cad::Layer *l = doc_->drawing().layer(name);
  if (!l) return Fail(kHrKeyNotFound);
  return InfoOf(*l);
}

Result<LayerInfo> Layers::Add(const std::string &name) {
  if (const cad::Layer *l = doc_->drawing().layer(name)) return InfoOf(*l);
  if (!ValidName(name)) return Invalid();
  doc_->MarkModified();
  return InfoOf(doc_->drawing().addLayer(name));
}

Status Layers::SetLayerOn(const std::string &name, bool on) {
  cad::Layer *l = doc_->drawing().layer(name);
  if (!l) return Fail(kHrKeyNotFound);
  l->setOn(on);
  doc_->MarkModified();
  return {};
}

Status Layers::SetFreeze(const std::string &name, bool frozen) {
  cad::Layer *l = doc_->drawing().layer(name);
  if (!l) return Fail(kHrKeyNotFound);
  if (frozen &&
      UpperAscii(l->name()) == UpperAscii(doc_->drawing().stringVariable("CLAYER", "0"))) {
    return Invalid();  // the current layer cannot be frozen
  }
  l->setFrozen(frozen);
  doc_->MarkModified();
  return {};
}

Status Layers::SetColor(const std::string &name, int aci) {
  cad::Layer *l = doc_->drawing().layer(name);
  if (!l) return Fail(kHrKeyNotFound);
  if (aci < 1 || aci > 255) return Invalid();
  l->setColor(aci);
  doc_->MarkModified();
  return {};
}

long NamedTable::Count() const {
  const Table *t = doc_->drawing().table(table_);
  return t ? static_cast<long>(t->entries.size()) : 0;
}

Result<std::string> NamedTable::Item(long index) const {
  const Table *t = doc_->drawing().table(table_);
  if (!t || index < 0 || index >= static_cast<long>(t->entries.size())) return Invalid();
  return t->entries[index]->name();
}

Result<std::string> NamedTable::Item(const std::string &name) const {
  const TableEntry *e = doc_->drawing().tableEntry(table_, name);
  if (!e) return Fail(kHrKeyNotFound);
  return e->name();
}

Result<std::string> NamedTable::Add(const std::string &name) {
  if (const TableEntry *e = doc_->drawing().tableEntry(table_, name)) return e->name();
  if (!ValidName(name)) return Invalid();
  doc_->MarkModified();
  if (table_ == "BLOCK_RECORD") return doc_->drawing().addBlock(name).name();
  return doc_->drawing().addTableEntry(table_, name).name();
}

// ---- Groups ------------------------------------------------------------------

long Groups::Count() const { return static_cast<long>(doc_->drawing().groups().size()); }

std::vector<std::string> Groups::Names() const {
  std::vector<std::string> out;
  for (const auto &[n, g] : doc_->drawing().groups()) out.push_back(n);
  return out;
}

Result<std::string> Groups::Add(const std::string &name) {
  Drawing &d = doc_->drawing();
  std::string n = name;
  if (name == "*") {
    n = d.freeAnonymousGroupName();
  } else if (!ValidName(name)) {
    return Invalid();
  }
  if (d.group(n)) return Invalid();
  Group &g = d.addGroup(n);
  if (name == "*") g.setInt(70, 1, "AcDbGroup");
  doc_->MarkModified();
  return n;
}

Status Groups::AppendItems(const std::string &group, const std::vector<EntityRef> &items) {
  Group *g = doc_->drawing().group(group);
  if (!g) return Fail(kHrKeyNotFound);
  for (const EntityRef &r : items) {
    if (!r.valid() || r.document() != doc_) return Invalid();
  }
  std::vector<std::uint64_t> hs = g->entities();
  for (const EntityRef &r : items) {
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
    if (r.valid()) out.push_back(r);
  }
  return out;
}

Status Groups::Delete(const std::string &group) {
  Drawing &d = doc_->drawing();
  Group *g = d.group(group);
  if (!g) return Fail(kHrKeyNotFound);
  Dictionary *root = d.rootDictionary();
  Dictionary *gd = root ? d.dictionary(root->get("ACAD_GROUP")) : nullptr;
  if (!gd || !gd->remove(group)) return Fail(kHrEFail);
  doc_->MarkModified();
  return {};
}

// ---- Dictionaries -------------------------------------------------------------

Result<std::uint64_t> Dictionaries::Item(const std::string &name) const {
  Dictionary *root = doc_->drawing().rootDictionary();
  std::uint64_t h = root ? root->get(name) : 0;
  if (!h) return Fail(kHrKeyNotFound);
  return h;
}

Result<std::uint64_t> Dictionaries::Add(const std::string &name) {
  if (name.empty()) return Invalid();
  doc_->MarkModified();
  return doc_->drawing().namedDictionary(name).handle();
}

Result<std::uint64_t> Dictionaries::AddXRecord(std::uint64_t dictionary, const std::string &key) {
  Drawing &d = doc_->drawing();
  Dictionary *dict = d.dictionary(dictionary);
  if (!dict || key.empty()) return Invalid();
  if (XRecord *x = d.xrecord(*dict, key)) return x->handle();
  doc_->MarkModified();
  return d.setXRecord(*dict, key, {}).handle();
}

Result<std::uint64_t> Dictionaries::GetObject(std::uint64_t dictionary,
                                              const std::string &key) const {
  Dictionary *dict = doc_->drawing().dictionary(dictionary);
  if (!dict) return Invalid();
  std::uint64_t h = dict->get(key);
  if (!h) return Fail(kHrKeyNotFound);
  return h;
}

Status Dictionaries::Remove(std::uint64_t dictionary, const std::string &key) {
  Dictionary *dict = doc_->drawing().dictionary(dictionary);
  if (!dict) return Invalid();
  if (!dict->remove(key)) return Fail(kHrKeyNotFound);
  doc_->MarkModified();
  return {};
}

Result<Pairs> Dictionaries::GetXRecordData(std::uint64_t xrecord) const {
  auto *x = dynamic_cast<XRecord *>(doc_->drawing().handleToObject(xrecord));
  if (!x) return Invalid();
  return x->data();
}

Status Dictionaries::SetXRecordData(std::uint64_t xrecord, const Pairs &data) {
  auto *x = dynamic_cast<XRecord *>(doc_->drawing().handleToObject(xrecord));
  if (!x) return Invalid();
  x->setData(data);
  doc_->MarkModified();
  return {};
}

// ---- Selection sets ------------------------------------------------------------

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
  std::unordered_set<std::uint64_t> has(members_.begin(), members_.end());
  for (std::uint64_t h : handles)
    if (has.insert(h).second) members_.push_back(h);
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
  auto it = doc_->selectionSets.find(UpperAscii(name));
  if (it == doc_->selectionSets.end()) return Fail(kHrKeyNotFound);
  return it->second.get();
}

Result<SelectionSet *> SelectionSets::Add(const std::string &name) {
  if (name.empty()) return Invalid();
  auto &slot = doc_->selectionSets[UpperAscii(name)];
  if (slot) return Invalid();
  slot = std::make_unique<SelectionSet>(doc_, name);
  return slot.get();
}

Status SelectionSets::Delete(const std::string &name) {
  return doc_->selectionSets.erase(UpperAscii(name)) ? Status{} : Fail(kHrKeyNotFound);
}

// ---- Utility -------------------------------------------------------------------

void Utility::InitializeUserInput(int bits, const std::string &keywords) {
  bits_ = bits;
  keywords_.clear();
  std::string cur;
  for (char c : keywords + " ") {
    if (c == ' ') {
      if (!cur.empty()) keywords_.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
}

InputAnswer Utility::Ask(InputKind kind, const std::string &prompt, std::optional<Point3> base,
                         bool blanks) {
  UserInput *in = doc_->application().input;
  if (!in) return InputAnswer::Esc();
  InputRequest req{kind, prompt, base, blanks, keywords_};
  return in->Ask(req);
}

std::optional<std::string> Utility::MatchKeyword(const std::string &text) const {
  const std::string t = UpperAscii(text);
  if (t.empty()) return std::nullopt;
  for (const std::string &k : keywords_) {
    const std::string u = UpperAscii(k);
    size_t caps = 0;
    while (caps < k.size() && std::isupper(static_cast<unsigned char>(k[caps]))) ++caps;
    std::string allCaps;
    for (char c : k) {
      if (std::isupper(static_cast<unsigned char>(c))) allCaps += c;
    }
    if (t == u || t == allCaps ||
        (t.size() >= std::max<size_t>(caps, 1) && u.compare(0, t.size(), t) == 0)) {
      return k;
    }
  }
  return std::nullopt;
}

namespace {

template <class T>
InputResult<T> Ended(InputOutcome o, long hr) {
  InputResult<T> r;
  r.outcome = o;
  r.hr = hr;
  return r;
}

template <class T>
InputResult<T> Got(T v) {
  InputResult<T> r;
  r.value = std::move(v);
  r.outcome = InputOutcome::Value;
  return r;
}

}  // namespace

// Every prompt below loops until it has an answer the prompt takes; the
// flags and keywords of InitializeUserInput hold for that one prompt.
#define VARNOTH_RESET_INPUT_AT_END          \
  struct Reset {                            \
    Utility *u;                             \
    ~Reset() { u->InitializeUserInput(0); } \
  } reset_ {                                \
    this                                    \
  }

InputResult<Point3> Utility::GetPoint(const std::optional<Point3> &base,
                                      const std::string &prompt) {
  VARNOTH_RESET_INPUT_AT_END;
  while (true) {
    InputAnswer a = Ask(InputKind::Point, prompt, base);
    if (a.kind == InputAnswer::Kind::Esc) return Ended<Point3>(InputOutcome::Esc, kHrDispException);
    if (a.kind == InputAnswer::Kind::Enter) {
      if (bits_ & 1) continue;
      return Ended<Point3>(InputOutcome::Enter, kHrEFail);
    }
    if (a.point) {
      if (a.typed) {
        override_ = 0;
        return Got(doc_->lastPoint = *a.point);
      }
      return Got(doc_->lastPoint = Snapped(*a.point, a.aperture));
    }
    if (auto k = MatchKeyword(a.text)) {
      lastKeyword_ = *k;
      return Ended<Point3>(InputOutcome::Keyword, kHrKeyword);
    }
    if (int mode = SnapOverride(a.text)) {
      override_ = mode;
      continue;
    }
    if (auto p = ParsePointInput(a.text, base ? *base : doc_->lastPoint)) {
      override_ = 0;
      return Got(doc_->lastPoint = *p);
    }
    Prompt("点无效。");
  }
}

InputResult<std::pair<EntityRef, Point3>> Utility::GetEntity(const std::string &prompt) {
  VARNOTH_RESET_INPUT_AT_END;
  using R = std::pair<EntityRef, Point3>;
  while (true) {
    InputAnswer a = Ask(InputKind::Entity, prompt);
    if (a.kind == InputAnswer::Kind::Esc) return Ended<R>(InputOutcome::Esc, kHrDispException);
    if (a.kind == InputAnswer::Kind::Enter) {
      if (bits_ & 1) continue;
      return Ended<R>(InputOutcome::Enter, kHrEFail);
    }
    if (!a.text.empty()) {
      if (auto k = MatchKeyword(a.text)) {
        lastKeyword_ = *k;
        return Ended<R>(InputOutcome::Keyword, kHrKeyword);
      }
      if (int mode = SnapOverride(a.text)) {
        override_ = mode;
        continue;
      }
    }
    const int snapMode = std::exchange(override_, 0);
    EntityRef r(doc_, a.handle);
    Entity *e = r.get();
    if (!e || doc_->drawing().listOf(*e) != &doc_->drawing().modelSpace()) {
      return Ended<R>(InputOutcome::Missed, kHrDispException);
    }
    Point3 at;
    if (a.point) {
      at = *a.point;
      // An override takes the pick to that snap of the picked entity.
      if (snapMode && snapMode != kSnapOff) {
        if (auto s = findSnap({e}, {at.x, at.y}, std::numeric_limits<double>::infinity(), snapMode))
          at = C(s->p);
      }
    } else if (auto box = boundingBox(*e)) {
      geom::Point2 mid{(box->min.x + box->max.x) / 2, (box->min.y + box->max.y) / 2};
      auto n = nearestPoint(*e, mid);
      at = n ? C(*n) : C(box->min);
    }
    return Got(R{r, at});
  }
}

InputResult<std::string> Utility::GetString(bool allowBlanks, const std::string &prompt) {
  VARNOTH_RESET_INPUT_AT_END;
  while (true) {
    InputAnswer a = Ask(InputKind::String, prompt, {}, allowBlanks);
    if (a.kind == InputAnswer::Kind::Esc) {
      return Ended<std::string>(InputOutcome::Esc, kHrDispException);
    }
    if (a.kind == InputAnswer::Kind::Enter || a.text.empty()) {
      if (bits_ & 1) continue;
      InputResult<std::string> r;
      r.outcome = InputOutcome::Enter;
      return r;
    }
    std::string t = a.text;
    if (!allowBlanks) t = t.substr(0, t.find(' '));
    return Got(t);
  }
}

InputResult<double> Utility::GetReal(const std::string &prompt) {
  VARNOTH_RESET_INPUT_AT_END;
  while (true) {
    InputAnswer a = Ask(InputKind::Real, prompt);
    if (a.kind == InputAnswer::Kind::Esc) return Ended<double>(InputOutcome::Esc, kHrDispException);
    if (a.kind == InputAnswer::Kind::Enter) {
      if (bits_ & 1) continue;
      return Ended<double>(InputOutcome::Enter, kHrEFail);
    }
    if (auto k = MatchKeyword(a.text)) {
      lastKeyword_ = *k;
      return Ended<double>(InputOutcome::Keyword, kHrKeyword);
    }
    auto n = TryReadNumber(a.text);
    if (!n) {
      Prompt("需要数值。");
    } else if ((bits_ & 2) && *n == 0) {
      Prompt("值必须非零。");
    } else if ((bits_ & 4) && *n < 0) {
      Prompt("值必须为正。");
    } else {
      return Got(*n);
    }
  }
}

InputResult<long> Utility::GetInteger(const std::string &prompt) {
  VARNOTH_RESET_INPUT_AT_END;
  while (true) {
    InputAnswer a = Ask(InputKind::Integer, prompt);
    if (a.kind == InputAnswer::Kind::Esc) return Ended<long>(InputOutcome::Esc, kHrDispException);
    if (a.kind == InputAnswer::Kind::Enter) {
      if (bits_ & 1) continue;
      return Ended<long>(InputOutcome::Enter, kHrEFail);
    }
    if (auto k = MatchKeyword(a.text)) {
      lastKeyword_ = *k;
      return Ended<long>(InputOutcome::Keyword, kHrKeyword);
    }
    auto n = TryReadNumber(a.text);
    if (!n || *n != std::floor(*n) || std::abs(*n) > 32767) {
      Prompt("需要 -32768 和 32767 之间的整数。");
    } else if ((bits_ & 2) && *n == 0) {
      Prompt("值必须非零。");
    } else if ((bits_ & 4) && *n < 0) {
      Prompt("值必须为正。");
    } else {
      return Got(static_cast<long>(*n));
    }
  }
}

InputResult<std::string> Utility::GetKeyword(const std::string &prompt) {
  VARNOTH_RESET_INPUT_AT_END;
  while (true) {
    InputAnswer a = Ask(InputKind::Keyword, prompt);
    if (a.kind == InputAnswer::Kind::Esc) {
      return Ended<std::string>(InputOutcome::Esc, kHrDispException);
    }
    if (a.kind == InputAnswer::Kind::Enter || a.text.empty()) {
      if (bits_ & 1) continue;
      InputResult<std::string> r;
      r.outcome = InputOutcome::Enter;
      return r;
    }
    if (auto k = MatchKeyword(a.text)) {
      lastKeyword_ = *k;
      return Got(*k);
    }
    Prompt("无效选项关键字。");
  }
}

InputResult<double> Utility::GetAngle(const std::optional<Point3> &base,
                                      const std::string &prompt) {
  VARNOTH_RESET_INPUT_AT_END;
  while (true) {
    InputAnswer a = Ask(InputKind::Angle, prompt, base);
    if (a.kind == InputAnswer::Kind::Esc) return Ended<double>(InputOutcome::Esc, kHrDispException);
    if (a.kind == InputAnswer::Kind::Enter) {
      if (bits_ & 1) continue;
      return Ended<double>(InputOutcome::Enter, kHrEFail);
    }
    if (a.point && base) return Got(AngleFromXAxis(*base, *a.point));
    if (auto n = TryReadNumber(a.text)) {
      double r = std::fmod(*n * geom::kPi / 180.0, kTwoPi);
      return Got(r < 0 ? r + kTwoPi : r);
    }
    Prompt("需要数值距离、两点或选项关键字。");
  }
}

#undef VARNOTH_RESET_INPUT_AT_END

Point3 Utility::Snapped(const Point3 &p, double aperture) {
  const int pending = std::exchange(override_, 0);
  int mode = pending;
  // The drawing's running snaps, with the window's default where it sets none.
  if (!mode) mode = static_cast<int>(doc_->drawing().intVariable("$OSMODE", 4133));
  if (aperture <= 0) aperture = (doc_->view.max.y - doc_->view.min.y) / 100;
  const Drawing &d = doc_->drawing();
  if (auto s = findSnap(d, doc_->ModelSpaceIndex(), {p.x, p.y}, aperture, mode)) return C(s->p);
  return p;
}

void Utility::Prompt(const std::string &text) {
  if (UserInput *in = doc_->application().input) in->CommandLine(text);
}

double Utility::AngleFromXAxis(const Point3 &a, const Point3 &b) {
  double r = std::atan2(b.y - a.y, b.x - a.x);
  if (r < 0) r += kTwoPi;
  return r >= kTwoPi ? 0 : r;
}

Point3 Utility::PolarPoint(const Point3 &p, double angle, double distance) {
  return {p.x + distance * std::cos(angle), p.y + distance * std::sin(angle), p.z};
}

// ---- Document ----------------------------------------------------------------

namespace {

enum class VarType { Int, Real, Text, Point };
struct VarSpec {
  std::string_view name;
  VarType type;
  int code;
  bool inDrawing;
  Variant def;
};

const VarSpec *FindVar(std::string_view name) {
  static const VarSpec kVars[] = {
      {"USERR1", VarType::Real, 40, true, 0.0},
      {"USERR2", VarType::Real, 40, true, 0.0},
      {"USERR3", VarType::Real, 40, true, 0.0},
      {"USERR4", VarType::Real, 40, true, 0.0},
      {"USERR5", VarType::Real, 40, true, 0.0},
      {"USERI1", VarType::Int, 70, true, 0L},
      {"USERI2", VarType::Int, 70, true, 0L},
      {"USERI3", VarType::Int, 70, true, 0L},
      {"USERI4", VarType::Int, 70, true, 0L},
      {"USERI5", VarType::Int, 70, true, 0L},
      {"OSMODE", VarType::Int, 70, true, 0L},
      {"PICKSTYLE", VarType::Int, 70, true, 1L},
      {"PDMODE", VarType::Int, 70, true, 0L},
      {"PDSIZE", VarType::Real, 40, true, 0.0},
      {"SPLFRAME", VarType::Int, 70, true, 0L},
      {"SPLINESEGS", VarType::Int, 70, true, 8L},
      {"SPLINETYPE", VarType::Int, 70, true, 6L},
      {"CLAYER", VarType::Text, 8, true, std::string("0")},
      {"TEXTSIZE", VarType::Real, 40, true, 2.5},
      {"LTSCALE", VarType::Real, 40, true, 1.0},
      {"TEXTSTYLE", VarType::Text, 7, true, std::string("STANDARD")},
      {"CECOLOR", VarType::Int, 62, true, 256L},
      {"CELTYPE", VarType::Text, 6, true, std::string("ByLayer")},
      {"FILEDIA", VarType::Int, 70, false, 1L},
      {"CMDECHO", VarType::Int, 70, false, 1L},
      {"IMAGEFRAME", VarType::Int, 70, false, 1L},
      {"WIPEOUTFRAME", VarType::Int, 70, false, 1L},
      {"TEXTFILL", VarType::Int, 70, true, 1L},
      {"MBUTTONPAN", VarType::Int, 70, false, 1L},
      {"ACADVER", VarType::Text, 1, false, std::string("15.06s (LMS Tech)")},
  };
  std::string u = UpperAscii(name);
  for (const VarSpec &v : kVars) {
    if (v.name == u) return &v;
  }
  return nullptr;
}

// IMAGEFRAME and WIPEOUTFRAME are kept in the drawing, in the objects that
// the root dictionary names ACAD_IMAGE_VARS and ACAD_WIPEOUT_VARS (group 70).
struct FrameVars {
  std::string_view var;
  const char *key, *type, *subclass;
};
const FrameVars *FrameVarsOf(std::string_view var) {
  static const FrameVars kFrames[] = {
      {"IMAGEFRAME", "ACAD_IMAGE_VARS", "RASTERVARIABLES", "AcDbRasterVariables"},
      {"WIPEOUTFRAME", "ACAD_WIPEOUT_VARS", "WIPEOUTVARIABLES", "AcDbWipeoutVariables"}};
  for (const FrameVars &f : kFrames)
    if (f.var == var) return &f;
  return nullptr;
}
Record *FrameObject(const Drawing &d, const FrameVars &f) {
  const Dictionary *root = d.rootDictionary();
  Record *r = root ? d.handleToObject(root->get(f.key)) : nullptr;
  return r && r->type() == f.type ? r : nullptr;
}
// Stores the frame setting in the drawing; false when the drawing has no
// root dictionary to hold it (an R12 file).
bool StoreFrame(Drawing &d, const FrameVars &f, long value) {
  if (Record *r = FrameObject(d, f)) {
    r->setInt(70, static_cast<int>(value), f.subclass);
    return true;
  }
  Dictionary *root = d.rootDictionary();
  if (!root) return false;
  Pairs pairs = {{0, f.type},       {5, "0"},  {330, "0"},
                 {100, f.subclass}, {90, "0"}, {70, std::to_string(value)}};
  if (f.var == "IMAGEFRAME") pairs.insert(pairs.end(), {{71, "1"}, {72, "0"}});
  Record &r = d.addObject(std::move(pairs), root->handle());
  root->set(f.key, r.handle());
  r.addReactor(root->handle());
  d.declareClass(f.type, f.subclass, "0", false);
  return true;
}

}  // namespace

Document::Document(Application *app, std::unique_ptr<Drawing> drawing)
    : app_(app), drawing_(std::move(drawing)), utility_(this) {
  // New drawings are numbered in the order they were made: Drawing1.dxf,
  // Drawing2.dxf, ...
  if (app_ && drawing_->path().empty())
    newName_ = "Drawing" + std::to_string(app_->nextDrawingNumber()) + ".dxf";
}

Result<Variant> Document::GetVariable(const std::string &name) const {
  const VarSpec *v = FindVar(name);
  if (!v) return Invalid();
  std::string key = "$" + std::string(v->name);
  if (const FrameVars *f = FrameVarsOf(v->name))
    if (const Record *r = FrameObject(*drawing_, *f))
      return Variant(static_cast<long>(r->integer(70, 1)));
  if (!v->inDrawing) {
    auto it = hostVariables_.find(std::string(v->name));
    return it != hostVariables_.end() ? it->second : v->def;
  }
  if (!drawing_->variable(key)) return v->def;
  switch (v->type) {
    case VarType::Int:
      return Variant(static_cast<long>(drawing_->intVariable(key)));
    case VarType::Real:
      return Variant(drawing_->realVariable(key));
    case VarType::Point:
      return Variant(drawing_->pointVariable(key));
    default:
      return Variant(drawing_->stringVariable(key));
  }
}

int Document::FrameSetting(const char *name) const {
  const auto v = GetVariable(name);
  const auto n = v.ok() ? VariantNumber(v.value) : std::nullopt;
  return n ? static_cast<int>(*n) : 1;
}

Status Document::SetVariable(const std::string &name, const Variant &value) {
  const VarSpec *v = FindVar(name);
  if (!v || v->name == "ACADVER") return Invalid();
  Variant stored;
  if (v->type == VarType::Int || v->type == VarType::Real) {
    auto n = VariantNumber(value);
    if (!n) return Invalid();
    if (v->type == VarType::Int) {
      if (*n != std::floor(*n)) return Invalid();
      stored = static_cast<long>(*n);
    } else {
      stored = *n;
    }
  } else {
    if (!std::holds_alternative<std::string>(value)) return Invalid();
    stored = value;
  }
  if (v->name == "CLAYER") return SetActiveLayer(std::get<std::string>(stored));
  if (v->name == "TEXTSTYLE" && !drawing_->tableEntry("STYLE", std::get<std::string>(stored))) {
    return Invalid();
  }
  if (v->name == "CELTYPE") {
    const std::string lt = UpperAscii(std::get<std::string>(stored));
    if (lt != "BYLAYER" && lt != "BYBLOCK" && !drawing_->tableEntry("LTYPE", lt)) return Invalid();
  }
  if (v->name == "CECOLOR" && (std::get<long>(stored) < 0 || std::get<long>(stored) > 256)) {
    return Invalid();
  }
  if (const FrameVars *f = FrameVarsOf(v->name)) {
    const long frame = std::get<long>(stored);
    if (frame < 0 || frame > 2) return Invalid();
    if (StoreFrame(*drawing_, *f, frame)) {
      modified_ = true;
      return {};
    }
  }
  if (!v->inDrawing) {
    hostVariables_[std::string(v->name)] = stored;
    return {};
  }
  std::string key = "$" + std::string(v->name);
  if (auto *l = std::get_if<long>(&stored)) drawing_->setIntVariable(key, *l, v->code);
  if (auto *d = std::get_if<double>(&stored)) drawing_->setRealVariable(key, *d, v->code);
  if (auto *s = std::get_if<std::string>(&stored)) drawing_->setStringVariable(key, *s, v->code);
  modified_ = true;
  return {};
}

Status Document::SendCommand(const std::string &text) {
  sent_.push_back(text);
  if (app_->commandLine) return app_->commandLine->Run(*this, text);
  std::string word = text.substr(0, text.find_first_of(" \r\n"));
  utility_.Prompt("未知命令“" + UpperAscii(word) + "”。按 F1 查看帮助。");
  return {};
}

Result<std::string> Document::ActiveLayer() const {
  return drawing_->stringVariable("CLAYER", "0");
}

Status Document::SetActiveLayer(const std::string &name) {
  const cad::Layer *l = drawing_->layer(name);
  if (!l) return Fail(kHrKeyNotFound);
  drawing_->setStringVariable("$CLAYER", l->name(), 8);
  modified_ = true;
  return {};
}

Result<EntityRef> Document::HandleToObject(const std::string &handle) {
  EntityRef r(this, parseHandle(handle));
  if (!r.valid()) return Fail(kHrKeyNotFound);
  return r;
}

Status Document::Regen(int) {
  ShowDrawingOf(this);
  return {};
}

Status Document::PurgeAll() {
  Drawing &d = *drawing_;
  // Blocks first: a block that no reference names, in any space or block,
  // goes, and then what only it used. The spaces, anonymous blocks (their
  // names begin with "*": dimensions, hatches, tables) and external
  // references stay.
  for (bool again = true; again;) {
    again = false;
    std::set<std::string> used;
    auto noteRefs = [&](const EntityList &l) {
      for (const auto &e : l)
        if (e->type() == "INSERT" || e->type() == "DIMENSION") used.insert(UpperAscii(e->str(2)));
    };
    noteRefs(d.modelSpace());
    noteRefs(d.paperSpace());
    for (const auto &b : d.blocks()) noteRefs(b->entities);
    std::vector<std::string> unused;
    for (const auto &b : d.blocks()) {
      const std::string n = b->name();
      const bool xref = b->begin && (b->begin->integer(70) & 4) != 0;
      if (n.empty() || n[0] == '*' || n[0] == '$' || xref || used.count(UpperAscii(n))) continue;
      unused.push_back(n);
    }
    for (const std::string &n : unused) again = d.eraseBlock(n) || again;
    if (again) modified_ = true;
  }
  std::set<std::string> layers{"0", "DEFPOINTS", UpperAscii(d.stringVariable("CLAYER", "0"))};
  std::set<std::string> ltypes{"BYLAYER", "BYBLOCK", "CONTINUOUS",
                               UpperAscii(d.stringVariable("CELTYPE", "BYLAYER"))};
  std::set<std::string> styles{"STANDARD", UpperAscii(d.stringVariable("TEXTSTYLE", "STANDARD"))};
  // Styles that linetypes and dimension styles name by handle, and shape files.
  for (std::string_view tn : {"LTYPE", "DIMSTYLE"}) {
    if (const Table *t = d.table(tn))
      for (const auto &e : t->entries)
        for (const Pair &p : e->pairs())
          if (p.code == 340)
            if (const Record *r = d.handleToObject(p.value); r && r->type() == "STYLE")
              styles.insert(UpperAscii(r->str(2)));
  }
  if (const Table *t = d.table("STYLE"))
    for (const auto &e : t->entries)
      if (e->flags() & 1) styles.insert(UpperAscii(e->name()));
  auto note = [&](const Entity &e, auto &self) -> void {
    layers.insert(UpperAscii(e.layer()));
    if (e.has(6)) ltypes.insert(UpperAscii(e.str(6)));
    if (e.has(7)) styles.insert(UpperAscii(e.str(7)));
    for (const auto &c : e.children()) self(*c, self);
  };
  for (const auto &e : d.modelSpace()) note(*e, note);
  for (const auto &e : d.paperSpace()) note(*e, note);
  for (const auto &b : d.blocks()) {
    for (const auto &e : b->entities) note(*e, note);
  }
  for (const cad::Layer *l : d.layers()) {
    if (layers.count(UpperAscii(l->name()))) ltypes.insert(UpperAscii(l->linetype()));
  }
  auto purge = [&](std::string_view table, const std::set<std::string> &keep) {
    Table *t = d.table(table);
    if (!t) return;
    std::vector<std::unique_ptr<TableEntry>> kept;
    for (auto &e : t->entries) {
      if (keep.count(UpperAscii(e->name())) || (table == "STYLE" && e->name().empty())) {
        kept.push_back(std::move(e));
      } else {
        d.detach(*e);
        modified_ = true;
      }
    }
    t->entries = std::move(kept);
  };
  purge("LAYER", layers);
  purge("LTYPE", ltypes);
  purge("STYLE", styles);
  return {};
}

std::string Document::Name() const {
  if (drawing_->path().empty()) return newName_.empty() ? "Drawing1.dxf" : newName_;
  return drawing_->path().filename().string();
}

std::string Document::Path() const {
  return drawing_->path().empty() ? std::string() : drawing_->path().parent_path().string();
}

std::string Document::FullName() const { return drawing_->path().string(); }

Status Document::Save() {
  if (drawing_->path().empty() || readOnly_) return Fail(kHrCannotOpen);
  try {
    drawing_->save(drawing_->path());
  } catch (const std::exception &e) {
    return Fail(kHrCannotOpen, e.what());
  }
  modified_ = false;
  return {};
}

Status Document::SaveAs(const std::string &path) {
  if (path.empty()) return Invalid();
  std::filesystem::path p = WithDrawingExtension(path);
  // Another document's file, or this read-only copy's own, is not written over.
  if (HeldByAnotherDocument(*app_, this, p) ||
      (readOnly_ && !drawing_->path().empty() && SameFile(drawing_->path(), p))) {
    return Fail(kHrCannotOpen);
  }
  try {
    drawing_->save(p);
  } catch (const std::exception &e) {
    return Fail(kHrCannotOpen, e.what());
  }
  drawing_->setPath(p);
  modified_ = false;
  readOnly_ = false;
  return {};
}

Status Document::Close(bool saveChanges, const std::string &path) {
  if (saveChanges) {
    Status s = path.empty() ? Save() : SaveAs(path);
    if (!s) return s;
  }
  auto &docs = app_->documents();
  Application *app = app_;
  auto it = std::find_if(docs.begin(), docs.end(), [&](const auto &d) { return d.get() == this; });
  if (it == docs.end()) return Fail(kHrEFail);
  bool wasActive = app->ActiveDocument() == this;
  app->forgetDocument(this);
  docs.erase(it);  // `this` is gone from here on
  if (wasActive) app->activate(app->lastActive());
  return {};
}

Status Document::Export(const std::string &path, const std::string &format, const SelectionSet *) {
  if (UpperAscii(format) != "DXF" || path.empty()) return Invalid();
  std::filesystem::path p = DrawingPath(path);
  if (!p.has_extension()) p += ".dxf";
  try {
    drawing_->save(p);  // the whole drawing, as a DXF export always is
  } catch (const std::exception &) {
    return Fail(kHrCannotOpen);
  }
  return {};
}

Status Document::Import(const std::string &path, const Point3 &at, double scale) {
  if (!(scale > 0)) return Invalid();
  std::unique_ptr<Drawing> src;
  try {
    src = Drawing::read(DrawingPath(path));
  } catch (const std::exception &e) {
    return Fail(kHrCannotOpen, e.what());
  }
  const geom::Affine m = geom::Affine::placement(G(at), scale, scale, scale, 0);
  std::set<std::string> done;
  for (const auto &e : src->modelSpace()) CopyDependencies(*src, *drawing_, *e, done);
  CopyMap copies;
  for (const auto &e : src->modelSpace()) AppendCopy(*drawing_, *e, nullptr, copies, &m);
  FinishCopy(*src, *drawing_, copies);
  modified_ = true;
  return {};
}

GroupMembers::GroupMembers(const Drawing &d) : groups(d.groups()) {
  for (size_t i = 0; i < groups.size(); ++i)
    for (std::uint64_t h : groups[i].second->entities()) of[h].push_back(i);
}

Status Document::Wblock(const std::string &path, const SelectionSet &set,
                        const GroupMembers *members) {
  if (path.empty()) return Invalid();
  Drawing out;
  // The header names the code page the file is written in.
  out.setStringVariable("$DWGCODEPAGE", out.fileCodePage(), 3);
  std::vector<const Entity *> entities;
  for (const EntityRef &r : set.Items()) entities.push_back(r.get());
  std::set<std::string> done;
  NameSet layersDone;
  for (const Entity *e : entities) CopyDependencies(*drawing_, out, *e, done, &layersDone);
  CopyMap copies;
  copies.map.reserve(entities.size());
  copies.copied.reserve(entities.size());
  for (const Entity *e : entities) AppendCopy(out, *e, nullptr, copies);
  FinishCopy(*drawing_, out, copies, members);
  try {
    out.save(WithDrawingExtension(path));
  } catch (const std::exception &e) {
    return Fail(kHrCannotOpen, e.what());
  }
  return {};
}

// ---- Documents and Application -------------------------------------------------

long Documents::Count() const { return static_cast<long>(app_->documents().size()); }

Result<Document *> Documents::Item(long index) const {
  auto &docs = app_->documents();
  if (index < 0 || index >= static_cast<long>(docs.size())) return Invalid();
  return docs[index].get();
}

Result<Document *> Documents::Open(const std::string &path) {
  std::filesystem::path p = DrawingPath(path);
  std::unique_ptr<Drawing> d;
  UserInput *in = app_->input;
  // The groups are read where they are first asked for: the window's scene and the index
  // below read every entity's on several cores and let them go again, so that a city's
  // drawing never holds them all at once.
  try {
    d = Drawing::read(p, Drawing::Groups::OnFirstUse);
  } catch (const std::exception &e) {
    if (in) in->CommandLine(e.what());
    return Fail(kHrCannotOpen, e.what());
  }
  d->setPath(p);
  if (in)
    for (const std::string &note : d->loadNotes()) in->CommandLine(note);
  const bool held = HeldByAnotherDocument(*app_, nullptr, p);
  app_->documents().push_back(std::make_unique<Document>(app_, std::move(d)));
  Document *doc = app_->documents().back().get();
  doc->SetReadOnly(held);
  // Model space is indexed for the host's selections when first asked for (on several cores),
  // not here: a city's drawing opens and shows its first frame without that index, in less
  // memory.
  app_->activate(doc);
  return doc;
}

Result<Document *> Documents::Add(const std::string &templatePath) {
  std::unique_ptr<Drawing> d;
  if (!templatePath.empty() && std::filesystem::exists(DrawingPath(templatePath))) {
    try {
      d = Drawing::read(DrawingPath(templatePath));
    } catch (const std::exception &) {
      return Fail(kHrCannotOpen);
    }
    d->setPath({});
  } else {
    d = std::make_unique<Drawing>();
  }
  app_->documents().push_back(std::make_unique<Document>(app_, std::move(d)));
  Document *doc = app_->documents().back().get();
  doc->selectionSets.clear();
  app_->activate(doc);
  return doc;
}

Status Documents::Close() {
  for (const auto &d : app_->documents()) app_->forgetDocument(d.get());
  app_->documents().clear();
  app_->activate(nullptr);
  return {};
}

Application::Application()
    : interpreter_(std::make_unique<CommandInterpreter>()), menus_(std::make_unique<HostMenus>()) {}

Application::~Application() {
  // The documents go first: nothing may reach the interpreter through them.
  docs_.clear();
  active_ = nullptr;
}

void Application::Start() {
  running_ = true;
  if (!commandLine) commandLine = interpreter_.get();
}

void Application::forgetDocument(const Document *doc) {
  interpreter_->Forget(doc);
  std::erase(activeOrder_, doc);
  if (active_ == doc) active_ = nullptr;
}

void Application::activate(Document *doc) {
  active_ = doc;
  if (!doc) return;
  std::erase(activeOrder_, doc);
  activeOrder_.push_back(doc);
}

Document *Application::lastActive() const {
  if (!activeOrder_.empty()) return activeOrder_.back();
  return docs_.empty() ? nullptr : docs_.back().get();
}

void Application::Quit() {
  for (const auto &d : docs_) forgetDocument(d.get());
  docs_.clear();
  activate(nullptr);
  running_ = false;
}

std::string Application::Caption() const {
  return active_ ? "Varnoth 图形 - [" + active_->Name() + "]" : std::string("Varnoth 图形");
}

Document *Application::ActiveDocument() const { return active_; }

Status Application::SetActiveDocument(Document *doc) {
  for (const auto &d : docs_) {
    if (d.get() == doc) {
      activate(doc);
      return {};
    }
  }
  return Invalid();
}

Status Application::ZoomExtents() {
  if (!active_) return Fail(kHrEFail);
  geom::Box3 all;
  for (const auto &e : active_->drawing().modelSpace()) {
    if (auto b = boundingBox(*e)) all.add(*b);
  }
  if (all.empty()) return {};
  active_->view.min = all.min.xy();
  active_->view.max = all.max.xy();
  return {};
}

Status Application::ZoomWindow(const Point3 &a, const Point3 &b) {
  if (!active_) return Fail(kHrEFail);
  active_->view.min = {std::min(a.x, b.x), std::min(a.y, b.y)};
  active_->view.max = {std::max(a.x, b.x), std::max(a.y, b.y)};
  return {};
}

std::string Application::FileToWrite(const std::string &typed) const {
  if (!pathMapping || typed.empty()) return typed;
  return pathMapping->MapWindowsPath(typed).string();
}

std::string Application::FileToRead(const std::string &typed) const {
  if (!pathMapping || typed.empty()) return typed;
  const std::filesystem::path mapped = pathMapping->MapWindowsPath(typed);
  // ".dwg" is read as the ".dxf" beside it.
  const std::filesystem::path drawing = DrawingPath(mapped.string());
  const std::filesystem::path found = Paths::ResolveExisting(drawing);
  if (found != drawing) return found.string();
  return Paths::ResolveExisting(mapped).string();
}

}  // namespace varnoth::cad
