// ModelSpace: the entities of model space or of a block, and new ones added:
// curves, texts, hatches, regions and block references (a drawing file
// loaded as a block).

#include "cad/automation/host.h"

#include <cmath>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "cad/automation/drawing_copy.h"
#include "cad/automation/host_internal.h"
#include "cad/geometry/acis.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/model/dxf_codec.h"
#include "common/fields.h"
#include "common/paths.h"

namespace varnoth::cad {
namespace {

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
  // Callers hold the entities they add by handle, never their groups: the
  // groups of those added long before are kept as text meanwhile, so that a
  // command adding a million entities holds the groups of a few.
  doc_->drawing().settleChanges();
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
    // Where it is drawn.
    const geom::Point3 m = objectToWorld(e, {c->center().x, c->center().y, c->center().z});
    r.centre = {m.x, m.y};
    r.radius = c->radius();
    r.z = m.z;
    return r;
  }
  if (auto p = worldPolylineOf(e)) return RegionBoundary(*p);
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
      d.addModelerBody(r.handle(), RegionSab(*boundary, AcisDate()));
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

Status ModelSpace::InsertBlockRefusal(const std::string &nameOrPath) const {
  Drawing &d = doc_->drawing();
  if (LooksLikeFile(nameOrPath)) {
    const std::string file = WithDrawingExtension(nameOrPath);
    return ReadToCopy(file, d, BlockNameForFile(*doc_, StemOf(nameOrPath), file));
  }
  if (d.block(nameOrPath)) return {};
  for (const auto &folder : doc_->application().supportFolders) {
    const auto file = Paths::ResolveExisting(folder / (nameOrPath + ".dxf"));
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) return InsertBlockRefusal(file.string());
  }
  return {};
}

Result<EntityRef> ModelSpace::InsertBlock(const Point3 &p, const std::string &nameOrPath, double xs,
                                          double ys, double zs, double rotation) {
  EntityList *l = list();
  if (!l) return Fail(kHrEFail);
  // A scale of 0 is refused before a drawing's blocks are defined.
  if (xs == 0 || ys == 0 || zs == 0) return Invalid();
  Drawing &d = doc_->drawing();
  std::string name = nameOrPath;
  if (LooksLikeFile(nameOrPath)) {
    const std::string file = WithDrawingExtension(nameOrPath);
    name = BlockNameForFile(*doc_, StemOf(nameOrPath), file);
    // A block never inserts itself: the drawing stays as it is.
    auto read = ReadToCopy(file, d, name);
    if (!read.ok()) return Status(read);
    const std::unique_ptr<Drawing> src = std::move(read.value);
    Block *b = d.block(name);
    if (b) {  // redefine
      std::vector<const Entity *> old;
      for (const auto &e : b->entities) old.push_back(e.get());
      d.erase(old);
    } else {
      b = &d.addBlock(name, src->pointVariable("$INSBASE"));
    }
    CopiedBlocks blocks;
    for (const auto &e : src->modelSpace()) CopyDependencies(*src, d, *e, blocks);
    CopyMap m;
    for (const auto &e : src->modelSpace()) AppendCopy(d, *e, &b->entities, m, nullptr, &blocks);
    FinishCopy(*src, d, m, nullptr, &blocks, false);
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

}  // namespace varnoth::cad
