// EntityRef: an entity of a document by handle, its properties, geometry and
// edits as the automation interface gives them.

#include "cad/automation/host.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "cad/automation/drawing_copy.h"
#include "cad/automation/host_internal.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/geometry/hatch_follow.h"

// The automation's Coordinates and arcs' ends are read in their plane.
#define VARNOTH_READS_PLANES
#include "cad/geometry/plane_reader.h"

namespace varnoth::cad {
namespace {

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
    // An associative hatch follows the edited boundary (or lets it go).
    if (Entity *still = r.get()) followBoundary(r.document()->drawing(), *still);
    r.document()->MarkModified();
  }
  return s;
}

// An attribute is a part of its reference: changed where it stands, but
// never erased, copied, offset or exploded on its own (its copy would be an
// attribute of no reference).
bool PartOfReference(const Entity &e) { return e.kind() == EntityKind::Attrib; }

// The points the automation gives and takes are world points; an entity of
// another plane keeps them in its object coordinates.
Point3 InWorld(const Entity &e, const Point3 &p) { return C(objectToWorld(e, G(p))); }
Point3 InPlane(const Entity &e, const Point3 &p) { return C(worldToObject(e, G(p))); }

}  // namespace

Entity *EntityRef::get() const {
  if (!doc_ || handle_ == 0) return nullptr;
  auto *e = dynamic_cast<Entity *>(doc_->drawing().handleToObject(handle_));
  if (!e) return nullptr;
  // Entities in the drawing are either in a list (model space, paper space,
  // a block) or parts of another entity (vertices, attributes, the end of a
  // sequence) or the ends of a block definition; erased ones, and the parts
  // of erased ones, are no longer in the handle map. Telling them apart by
  // kind keeps every reference quick on drawings of any size (no walk
  // through the list). Of the parts, a reference's attributes are entities
  // of their own to the automation, as CAD gives them.
  switch (e->kind()) {
    case EntityKind::Vertex:
    case EntityKind::SeqEnd:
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
  return Change(*this, [&](Entity &e) {
    if (PartOfReference(e)) return Fail(kHrEFail);
    return doc_->drawing().erase(e) ? Status{} : Fail(kHrDeleted);
  });
}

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
  if (PartOfReference(*e)) return Fail(kHrEFail);
  // As COPY copies: with what the entity owns and the body it keeps in the
  // modeller's section.
  const std::uint64_t copy = CopyInPlace(doc_->drawing(), {e}, geom::Affine{}).front()->handle();
  doc_->MarkModified();
  return EntityRef(doc_, copy);
}

Result<std::vector<EntityRef>> EntityRef::Offset(double distance) {
  Entity *e = get();
  if (!e) return Fail(kHrDeleted);
  if (PartOfReference(*e)) return Fail(kHrEFail);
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
  if (PartOfReference(*e)) return Fail(kHrEFail);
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

namespace {

// The points Coordinates gives of the entity.
Result<std::vector<double>> CoordinatesOf(Entity &e) {
  std::vector<double> out;
  if (auto *lw = as<LwPolyline>(&e)) {
    for (const LwVertex &v : lw->vertices()) out.insert(out.end(), {v.x, v.y});
  } else if (auto *pl = as<Polyline>(&e)) {
    for (const PolyVertex &v : pl->outlineVertices()) out.insert(out.end(), {v.p.x, v.p.y, v.p.z});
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
}

}  // namespace

Result<std::vector<double>> EntityRef::Coordinates() const {
  return With<std::vector<double>>(*this, CoordinatesOf);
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

Result<std::vector<double>> EntityRef::WorldCoordinates() const {
  return With<std::vector<double>>(*this, [](Entity &e) -> Result<std::vector<double>> {
    if (const auto *lw = as<LwPolyline>(&e)) {
      // The vertices and the plane in one reading of the groups (of the
      // file's text, for a polyline still kept as that).
      const LwPolyline::Outline o = lw->outline();
      std::vector<double> out;
      out.reserve(2 * o.vertices.size());
      const geom::Point3 n = G(o.extrusion);
      const std::optional<geom::Affine> plan =
          inObjectCoordinates(e) && !geom::is_world_normal(n)
              ? std::optional(geom::ocs_to_plan(n, o.elevation))
              : std::nullopt;
      for (const LwVertex &v : o.vertices) {
        const geom::Point2 w = plan ? plan->apply(geom::Point2{v.x, v.y}) : geom::Point2{v.x, v.y};
        out.insert(out.end(), {w.x, w.y});
      }
      return out;
    }
    auto flat = CoordinatesOf(e);
    if (!flat) return flat;
    return planeToWorld(e, flat.value, 3);
  });
}

Result<std::vector<double>> EntityRef::PlaneToWorld(const std::vector<double> &flat,
                                                    int stride) const {
  return With<std::vector<double>>(*this, [&](Entity &e) -> Result<std::vector<double>> {
    return planeToWorld(e, flat, stride);
  });
}

Result<std::vector<double>> EntityRef::WorldToPlane(const std::vector<double> &flat,
                                                    int stride) const {
  return With<std::vector<double>>(*this, [&](Entity &e) -> Result<std::vector<double>> {
    return worldToPlane(e, flat, stride);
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
    if (auto *a = as<cad::Arc>(&e)) return InWorld(e, C(plane::arcOf(*a).start_point()));
    return Fail(kHrEFail);
  });
}

Result<Point3> EntityRef::EndPoint() const {
  return With<Point3>(*this, [](Entity &e) -> Result<Point3> {
    if (auto *l = as<Line>(&e)) return l->end();
    if (auto *a = as<cad::Arc>(&e)) return InWorld(e, C(plane::arcOf(*a).end_point()));
    return Fail(kHrEFail);
  });
}

Result<Point3> EntityRef::Center() const {
  return With<Point3>(*this, [](Entity &e) -> Result<Point3> {
    if (auto *a = as<cad::Arc>(&e)) return InWorld(e, a->center());
    if (auto *c = as<Circle>(&e)) return InWorld(e, c->center());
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
    if (auto *a = as<cad::Arc>(&e)) return plane::arcOf(*a).sweep();
    return Fail(kHrEFail);
  });
}

Result<double> EntityRef::ArcLength() const {
  return With<double>(*this, [](Entity &e) -> Result<double> {
    if (auto *a = as<cad::Arc>(&e)) return geom::length(plane::arcOf(*a));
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

Result<std::string> EntityRef::TagString() const {
  return With<std::string>(*this, [](Entity &e) -> Result<std::string> {
    if (auto *a = as<Attrib>(&e)) return a->tag();
    if (auto *a = as<AttDef>(&e)) return a->tag();
    return Fail(kHrEFail);
  });
}

Status EntityRef::SetTagString(const std::string &tag) {
  return Change(*this, [&](Entity &e) {
    auto *a = as<Attrib>(&e);
    auto *def = as<AttDef>(&e);
    if (!a && !def) return Fail(kHrEFail);
    if (tag.empty() || tag.find(' ') != std::string::npos) return Invalid();
    if (a)
      a->setTag(tag);
    else
      def->setTag(tag);
    return Status{};
  });
}

Result<Point3> EntityRef::InsertionPoint() const {
  return With<Point3>(*this, [](Entity &e) -> Result<Point3> {
    if (auto *t = as<TextBase>(&e)) return InWorld(e, t->position());
    if (auto *m = as<MText>(&e)) return m->position();
    if (auto *i = as<Insert>(&e)) return InWorld(e, i->position());
    return Fail(kHrEFail);
  });
}

Status EntityRef::SetInsertionPoint(const Point3 &p) {
  return Change(*this, [&](Entity &e) {
    if (auto *t = as<TextBase>(&e)) {
      t->setPosition(InPlane(e, p));
    } else if (auto *m = as<MText>(&e)) {
      m->setPosition(p);
    } else if (auto *i = as<Insert>(&e)) {
      i->setPosition(InPlane(e, p));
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
    } else if (auto *m = as<MText>(&e)) {
      m->setStyleName(s->name());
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
    if (auto *t = as<TextBase>(&e)) return InWorld(e, t->alignmentPoint());
    return Fail(kHrEFail);
  });
}

Status EntityRef::SetTextAlignmentPoint(const Point3 &p) {
  return Change(*this, [&](Entity &e) {
    auto *t = as<TextBase>(&e);
    if (!t) return Fail(kHrEFail);
    t->setAlignmentPoint(InPlane(e, p));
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
    // The loop is the boundary's points in its plane: the hatch lies in that
    // plane, which its first loop gives it; a later one must lie there too.
    if (!liesInPlaneOf(*h, *b)) {
      if (!loops.empty()) return Invalid();
      layInPlaneOf(*h, *b);
    }
    loops.push_back(loop);
    h->setPolylineLoops(loops);
    return Status{};
  });
}

}  // namespace varnoth::cad
