#include "cad/geometry/hatch_follow.h"

#include <algorithm>
#include <unordered_set>

#include "cad/geometry/entity_geometry.h"

// A hatch is laid in its boundary's plane.
#define VARNOTH_READS_PLANES
#include "cad/geometry/plane_reader.h"

namespace varnoth::cad {

std::optional<HatchLoop> hatchLoopOf(const Entity &b) {
  HatchLoop loop;
  loop.flags = 1 | 2;
  loop.isPolyline = true;
  loop.closed = true;
  if (auto *c = as<Circle>(&b)) {
    Point3 m = c->center();
    double r = c->radius();
    loop.vertices = {{m.x - r, m.y, 0, 0, 1}, {m.x + r, m.y, 0, 0, 1}};
    return loop;
  }
  // The hatch lies in its boundary's plane: the loop is the boundary's points there.
  auto pl = plane::polylineOf(b);
  if (!pl) return std::nullopt;
  bool closedByPoint =
      pl->vertices.size() > 2 && pl->vertices.front().p.xy() == pl->vertices.back().p.xy();
  if (!pl->closed && !closedByPoint) return std::nullopt;
  for (const auto &v : pl->vertices) loop.vertices.push_back({v.p.x, v.p.y, 0, 0, v.bulge});
  if (closedByPoint && !pl->closed) loop.vertices.pop_back();
  if (loop.vertices.size() < 2) return std::nullopt;
  return loop;
}

bool liesInPlaneOf(const Hatch &hatch, const Entity &boundary) {
  const geom::Point3 n = extrusionOf(boundary), own = extrusionOf(hatch);
  return n.x == own.x && n.y == own.y && n.z == own.z &&
         (geom::is_world_normal(n) || planeHeight(boundary) == hatch.elevation());
}

void layInPlaneOf(Hatch &hatch, const Entity &boundary) {
  const geom::Point3 n = extrusionOf(boundary);
  hatch.setReal(210, n.x);
  hatch.setReal(220, n.y);
  hatch.setReal(230, n.z);
  hatch.setReal(30, planeHeight(boundary));
}

void followBoundary(Drawing &d, Entity &boundary) {
  const std::vector<std::uint64_t> reactors = boundary.reactors();
  if (reactors.empty()) return;  // no hatch follows it
  const std::uint64_t self = boundary.handle();
  std::optional<HatchLoop> outline = hatchLoopOf(boundary);
  for (std::uint64_t h : reactors) {
    auto *hatch = dynamic_cast<Hatch *>(d.handleToObject(h));
    if (!hatch) continue;
    std::vector<HatchLoop> loops = hatch->loops();
    bool names = false, allPolyline = true;
    for (const HatchLoop &l : loops) {
      names = names || std::count(l.boundaryHandles.begin(), l.boundaryHandles.end(), self) > 0;
      allPolyline = allPolyline && l.isPolyline;
    }
    if (!names) continue;
    // Loops of edges cannot be rewritten here; such a hatch stops following. Nor does one
    // the boundary has left the plane of, unless the boundary alone bounds it: the hatch then
    // goes into the boundary's plane with it.
    const bool alone = std::all_of(loops.begin(), loops.end(), [&](const HatchLoop &l) {
      return l.boundaryHandles.size() == 1 && l.boundaryHandles.front() == self;
    });
    const bool inPlane = liesInPlaneOf(*hatch, boundary);
    const bool follow = outline && allPolyline && (inPlane || alone);
    bool changed = !follow;
    for (HatchLoop &l : loops) {
      auto it = std::find(l.boundaryHandles.begin(), l.boundaryHandles.end(), self);
      if (it == l.boundaryHandles.end()) continue;
      if (follow && l.boundaryHandles.size() == 1) {
        changed = changed || l.vertices != outline->vertices || !l.closed;
        l.vertices = outline->vertices;
        l.closed = true;
      } else {
        changed = true;
        l.boundaryHandles.erase(it);
      }
    }
    if (!allPolyline) {
      // Keep the edge loops as they are: only drop the association.
      hatch->setInt(71, 0, "AcDbHatch");
      boundary.removeReactor(h);
      continue;
    }
    // An edit that leaves the outline as it was (a colour, a layer) leaves the hatch alone.
    if (!changed && inPlane) continue;
    if (follow && !inPlane) layInPlaneOf(*hatch, boundary);
    hatch->setPolylineLoops(loops);
    if (!follow) boundary.removeReactor(h);
  }
}

void followTransformed(Drawing &d, const std::vector<Entity *> &transformed) {
  // The handles moved, gathered at the first associative hatch among them
  // (a drawing's million lines and texts need no set of their own).
  std::unordered_set<std::uint64_t> moved;
  for (Entity *e : transformed) followBoundary(d, *e);
  for (Entity *e : transformed) {
    auto *hatch = as<Hatch>(e);
    if (!hatch || !hatch->associative()) continue;
    if (moved.empty())
      for (const Entity *m : transformed) moved.insert(m->handle());
    std::vector<HatchLoop> loops = hatch->loops();
    bool released = false, allPolyline = true;
    for (HatchLoop &l : loops) {
      allPolyline = allPolyline && l.isPolyline;
      std::erase_if(l.boundaryHandles, [&](std::uint64_t h) {
        if (moved.count(h)) return false;
        if (Record *b = d.handleToObject(h)) b->removeReactor(hatch->handle());
        released = true;
        return true;
      });
    }
    if (!released) continue;
    if (allPolyline) {
      hatch->setPolylineLoops(loops);
    } else {
      // Loops of edges cannot be rewritten here: the hatch follows nothing any more.
      hatch->setInt(71, 0, "AcDbHatch");
      for (const HatchLoop &l : loops)
        for (std::uint64_t h : l.boundaryHandles)
          if (Record *b = d.handleToObject(h)) b->removeReactor(hatch->handle());
    }
  }
}

}  // namespace varnoth::cad
