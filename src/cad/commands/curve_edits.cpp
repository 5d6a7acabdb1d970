// The edits behind TRIM and BREAK, and the curves as paths they and PEDIT
// and BOUNDARY work on.

#include <algorithm>
#include <cmath>

#include "cad/automation/selection.h"
#include "cad/commands/curve_edits_internal.h"
#include "cad/commands/host_commands.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/geometry/snap.h"
#include "cad/geometry/spatial_index.h"

namespace varnoth::cad::hostcmd {

namespace {

constexpr double kTol = 1e-8;

Point3 EdgePoint(const Edge &e, double f) {
  if (f <= 0) return e.a;
  if (f >= 1) return e.b;
  if (!e.is_arc()) return e.a + (e.b - e.a) * f;
  geom::Arc a = geom::arc_of_edge(e);
  double sweep = 4 * std::atan(std::abs(e.bulge));
  double start = std::atan2(e.a.y - a.center.y, e.a.x - a.center.x);
  double ang = start + (e.bulge > 0 ? 1 : -1) * sweep * f;
  return {a.center.x + a.radius * std::cos(ang), a.center.y + a.radius * std::sin(ang), e.a.z};
}

std::vector<LwVertex> LwFromPath(const Path &p) {
  std::vector<LwVertex> v;
  for (const Edge &e : p) v.push_back({e.a.x, e.a.y, 0, 0, e.bulge});
  if (!p.empty()) v.push_back({p.back().b.x, p.back().b.y, 0, 0, 0});
  return v;
}

std::vector<PolyVertex> PolyFromPath(const Path &p) {
  std::vector<PolyVertex> v;
  for (const Edge &e : p) v.push_back({C(e.a), 0, 0, e.bulge, 0});
  if (!p.empty()) v.push_back({C(p.back().b), 0, 0, 0, 0});
  return v;
}

// Writes an open path of the entity's own plane into a curve entity of the same family.
bool WritePath(Drawing &d, Entity &e, const Path &p, Entity **made) {
  *made = &e;
  switch (e.kind()) {
    case EntityKind::Line: {
      auto &l = dynamic_cast<Line &>(e);
      l.setStart(C(p.front().a));
      l.setEnd(C(p.back().b));
      return true;
    }
    case EntityKind::Arc: {
      auto &a = dynamic_cast<Arc &>(e);
      geom::Arc g = geom::arc_of_edge(p.front());
      double a0 = std::atan2(p.front().a.y - g.center.y, p.front().a.x - g.center.x);
      double a1 = std::atan2(p.back().b.y - g.center.y, p.back().b.x - g.center.x);
      if (!g.ccw) std::swap(a0, a1);
      a.setStartAngle(a0);
      a.setEndAngle(a1);
      return true;
    }
    case EntityKind::Circle: {
      // The circle gives way to an arc with its properties.
      const auto &c = dynamic_cast<Circle &>(e);
      auto &a = d.add<Arc>("ARC");
      a.setLayer(e.layer());
      a.setColor(e.color());
      a.setLinetype(e.linetype());
      a.setAllXData(e.xdata());
      if (e.has(210))
        for (int code : {210, 220, 230}) a.setReal(code, e.real(code), "AcDbCircle");
      a.setCenter(c.center());
      a.setRadius(c.radius());
      double a0 = std::atan2(p.front().a.y - c.center().y, p.front().a.x - c.center().x);
      double a1 = std::atan2(p.back().b.y - c.center().y, p.back().b.x - c.center().x);
      // A piece running clockwise in the plane (a mirrored circle's) is kept counter-clockwise.
      if (p.front().bulge < 0) std::swap(a0, a1);
      a.setStartAngle(a0);
      a.setEndAngle(a1);
      *made = &a;
      return true;
    }
    case EntityKind::LwPolyline: {
      auto &l = dynamic_cast<LwPolyline &>(e);
      l.setVertices(LwFromPath(p));
      l.setClosed(false);
      return true;
    }
    case EntityKind::Polyline: {
      // A piece of a fitted polyline is a plain one: no frame goes with it.
      auto &l = dynamic_cast<Polyline &>(e);
      l.setVertices(PolyFromPath(p));
      l.setInt(70, l.flags() & ~(1 | 2 | 4), l.objectName());
      return true;
    }
    default:
      return false;
  }
}

double PathLength(const Path &p) { return geom::length(p); }

// Removal intervals (cyclic for closed curves) to the pieces that remain.
std::vector<Path> Remaining(const Path &p, bool closed,
                            std::vector<std::pair<double, double>> removed) {
  const double n = static_cast<double>(p.size());
  std::vector<std::pair<double, double>> iv;
  for (auto [a, b] : removed) {
    if (a <= b) {
      iv.push_back({a, b});
    } else {  // wraps past the start of a closed curve
      iv.push_back({a, n});
      iv.push_back({0, b});
    }
  }
  std::sort(iv.begin(), iv.end());
  std::vector<std::pair<double, double>> merged;
  for (auto r : iv) {
    if (!merged.empty() && r.first <= merged.back().second + 1e-12) {
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  std::vector<std::pair<double, double>> keep;
  double at = 0;
  for (auto r : merged) {
    if (r.first > at) keep.push_back({at, r.first});
    at = std::max(at, r.second);
  }
  if (at < n) keep.push_back({at, n});
  std::vector<Path> out;
  if (closed && keep.size() >= 2 && keep.front().first == 0 && keep.back().second == n) {
    // The piece through the start of a closed curve is one piece.
    Path joined = SubPath(p, keep.back().first, n);
    Path head = SubPath(p, 0, keep.front().second);
    joined.insert(joined.end(), head.begin(), head.end());
    keep.erase(keep.begin());
    keep.pop_back();
    if (PathLength(joined) > kTol) out.push_back(joined);
  }
  for (auto [a, b] : keep) {
    Path s = SubPath(p, a, b);
    if (!s.empty() && PathLength(s) > kTol) out.push_back(std::move(s));
  }
  return out;
}

}  // namespace

// Fraction along one edge of the point nearest q.
double EdgeParam(const Edge &e, Point2 q) {
  if (!e.is_arc()) {
    Point2 d = e.b.xy() - e.a.xy();
    double l2 = geom::dot(d, d);
    if (l2 == 0) return 0;
    return std::clamp(geom::dot(q - e.a.xy(), d) / l2, 0.0, 1.0);
  }
  geom::Arc a = geom::arc_of_edge(e);
  double sweep = 4 * std::atan(std::abs(e.bulge));
  double ang = std::atan2(q.y - a.center.y, q.x - a.center.x);
  double start = std::atan2(e.a.y - a.center.y, e.a.x - a.center.x);
  double d = e.bulge > 0 ? ang - start : start - ang;
  while (d < 0) d += 2 * geom::kPi;
  while (d >= 2 * geom::kPi) d -= 2 * geom::kPi;
  if (d <= sweep) return d / sweep;
  // Beyond the arc: the nearer end.
  double beyond = d - sweep;
  double before = 2 * geom::kPi - d;
  return beyond < before ? 1.0 : 0.0;
}

Edge EdgePart(const Edge &e, double f0, double f1) {
  Edge out{EdgePoint(e, f0), EdgePoint(e, f1), 0};
  if (e.is_arc()) out.bulge = std::tan(std::atan(e.bulge) * (f1 - f0));
  return out;
}

std::optional<Curve> CurveOf(const Entity &e) {
  std::optional<WorldCurve> w = worldCurveOf(e);
  if (!w) return std::nullopt;
  return Curve{std::move(w->path), w->closed};
}

double ParamOf(const Path &p, Point2 q) {
  auto n = geom::nearest(p, q);
  if (!n) return 0;
  return static_cast<double>(n->edge) + EdgeParam(p[n->edge], q);
}

Point3 PointAtParam(const Path &p, double s) {
  if (p.empty()) return {};
  size_t i = static_cast<size_t>(std::clamp(std::floor(s), 0.0, double(p.size() - 1)));
  return EdgePoint(p[i], s - static_cast<double>(i));
}

Path SubPath(const Path &p, double s0, double s1) {
  Path out;
  if (p.empty() || s1 <= s0) return out;
  size_t first = static_cast<size_t>(std::clamp(std::floor(s0), 0.0, double(p.size() - 1)));
  for (size_t i = first; i < p.size() && double(i) < s1; ++i) {
    double f0 = std::max(s0 - double(i), 0.0);
    double f1 = std::min(s1 - double(i), 1.0);
    if (f1 - f0 < 1e-12) continue;
    out.push_back(EdgePart(p[i], f0, f1));
  }
  return out;
}

std::vector<std::pair<double, double>> SegmentWidths(const Entity &e) {
  std::vector<std::pair<double, double>> w;
  bool any = false;
  if (auto *lw = as<LwPolyline>(&e)) {
    for (const LwVertex &v : lw->vertices()) {
      w.push_back({v.startWidth, v.endWidth});
      any = any || v.startWidth != 0 || v.endWidth != 0;
    }
  } else if (auto *pl = as<Polyline>(&e)) {
    for (const PolyVertex &v : pl->outlineVertices()) {
      w.push_back({v.startWidth, v.endWidth});
      any = any || v.startWidth != 0 || v.endWidth != 0;
    }
  }
  if (!any) w.clear();
  return w;
}

namespace {

// Gives a piece cut from a polyline the widths the original had along it,
// varying widths interpolated at the cuts.
void CarryWidths(Entity &piece, const Path &original,
                 const std::vector<std::pair<double, double>> &widths) {
  auto widthAt = [&](size_t i, Point2 q) {
    double f = EdgeParam(original[i], q);
    auto [sw, ew] = widths[std::min(i, widths.size() - 1)];
    return sw + (ew - sw) * f;
  };
  auto segmentOf = [&](Point2 a, Point2 b, double bulge) {
    Point3 mid = EdgePoint(Edge{geom::with_z(a, 0), geom::with_z(b, 0), bulge}, 0.5);
    double s = ParamOf(original, mid.xy());
    return std::min(static_cast<size_t>(std::max(0.0, std::floor(s))), original.size() - 1);
  };
  if (auto *lw = as<LwPolyline>(&piece)) {
    auto v = lw->vertices();
    for (size_t k = 0; k + 1 < v.size(); ++k) {
      Point2 a{v[k].x, v[k].y}, b{v[k + 1].x, v[k + 1].y};
      size_t i = segmentOf(a, b, v[k].bulge);
      v[k].startWidth = widthAt(i, a);
      v[k].endWidth = widthAt(i, b);
    }
    lw->setVertices(v);
  } else if (auto *pl = as<Polyline>(&piece)) {
    auto v = pl->vertices();
    for (size_t k = 0; k + 1 < v.size(); ++k) {
      Point2 a{v[k].p.x, v[k].p.y}, b{v[k + 1].p.x, v[k + 1].p.y};
      size_t i = segmentOf(a, b, v[k].bulge);
      v[k].startWidth = widthAt(i, a);
      v[k].endWidth = widthAt(i, b);
    }
    pl->setVertices(v);
  }
}

}  // namespace

namespace {

// The pieces as paths of the curve's own plane.
void ReplaceWithPlanePieces(Drawing &d, Entity &e, const std::vector<Path> &pieces) {
  if (pieces.empty()) {
    d.erase(e);
    return;
  }
  const auto widths = SegmentWidths(e);
  std::optional<Path> original;
  if (!widths.empty())
    if (auto c = CurveOf(e)) original = toEntityPlane(e, c->path);
  std::vector<Entity *> copies;
  for (size_t i = 1; i < pieces.size(); ++i) copies.push_back(&d.copy(e));
  Entity *made = nullptr;
  bool circle = e.kind() == EntityKind::Circle;
  WritePath(d, e, pieces[0], &made);
  for (size_t i = 1; i < pieces.size(); ++i) WritePath(d, *copies[i - 1], pieces[i], &made);
  if (original) {
    CarryWidths(e, *original, widths);
    for (Entity *c : copies) CarryWidths(*c, *original, widths);
  }
  if (circle) {
    for (Entity *c : copies) d.erase(*c);
    d.erase(e);
  }
}

// The point of the curve's own plane that stands at the world point in plan.
Point2 PlanePoint(const Entity &e, Point3 w) {
  const std::vector<double> q = worldToPlane(e, {w.x, w.y}, 2);
  return {q[0], q[1]};
}

}  // namespace

void ReplaceWithPieces(Drawing &d, Entity &e, const std::vector<Path> &pieces) {
  // The pieces (world paths) are written back in the curve's own plane.
  std::vector<Path> own;
  own.reserve(pieces.size());
  for (const Path &p : pieces) own.push_back(toEntityPlane(e, p));
  ReplaceWithPlanePieces(d, e, own);
}

int TrimByFence(Drawing &d, const std::vector<std::uint64_t> &edges,
                const std::vector<Point2> &fence, ModelIndex *index) {
  if (fence.size() < 2) return 0;
  Path fencePath;
  for (size_t i = 0; i + 1 < fence.size(); ++i) {
    fencePath.push_back(Edge{geom::with_z(fence[i], 0), geom::with_z(fence[i + 1], 0), 0});
  }
  std::vector<std::uint64_t> crossed = SelectEntities(d, SelectMode::Fence, fence, {}, index);
  // Curves on locked layers are not trimmed (they still cut).
  EditableTest(d).leaveOut(crossed);
  // The cutting edges of each crossed curve. With all edges and the index, only
  // what reaches into the curve's box can cut it: those are looked up before
  // anything is trimmed, so pieces made by this trim cut nothing, as when every
  // entity of the drawing is taken at the start.
  std::vector<std::vector<std::uint64_t>> near;
  std::vector<std::uint64_t> all;
  if (edges.empty() && index) {
    const SpatialIndex &si = index->of(d);
    for (std::uint64_t h : crossed) {
      const auto *e = dynamic_cast<const Entity *>(d.handleToObject(h));
      auto box = e && CurveOf(*e) ? boundingBox(*e) : std::nullopt;
      if (!box) {
        near.push_back({});
        continue;
      }
      geom::Box2 reach = box->xy();
      const double pad = 1e-9 * (1 + std::max({std::abs(reach.min.x), std::abs(reach.min.y),
                                               std::abs(reach.max.x), std::abs(reach.max.y)}));
      reach.add(geom::Point2{reach.min.x - pad, reach.min.y - pad});
      reach.add(geom::Point2{reach.max.x + pad, reach.max.y + pad});
      std::vector<std::uint64_t> found;
      for (std::uint64_t ch : si.candidates(reach)) {
        const auto *c = dynamic_cast<const Entity *>(d.handleToObject(ch));
        if (!c || c->inPaperSpace()) continue;
        const Layer *l = d.layer(c->layer());
        if (!(l && l->frozen())) found.push_back(ch);
      }
      near.push_back(std::move(found));
    }
  } else {
    all = edges.empty() ? SelectEntities(d, SelectMode::All, {}, {}) : edges;
  }
  int changed = 0;
  for (size_t k = 0; k < crossed.size(); ++k) {
    const std::uint64_t h = crossed[k];
    auto *e = dynamic_cast<Entity *>(d.handleToObject(h));
    if (!e) continue;
    auto curve = CurveOf(*e);
    if (!curve) continue;
    // A curve in a tilted plane is cut in that plane, where its arcs are arcs.
    const bool tilted = standsTilted(*e);
    const Path own = tilted ? toEntityPlane(*e, curve->path) : curve->path;
    auto box = boundingBox(*e);
    std::vector<double> cuts;
    for (std::uint64_t ch : near.empty() ? all : near[k]) {
      if (ch == h) continue;
      auto *c = dynamic_cast<Entity *>(d.handleToObject(ch));
      if (!c) continue;
      if (box) {
        auto cb = boundingBox(*c);
        if (!cb || !cb->xy().intersects(box->xy())) continue;
      }
      for (const Point3 &q : meetingsOf(*e, *c))
        cuts.push_back(ParamOf(own, tilted ? PlanePoint(*e, q) : q.xy()));
    }
    if (cuts.empty()) continue;
    std::sort(cuts.begin(), cuts.end());
    const double n = static_cast<double>(own.size());
    std::vector<std::pair<double, double>> removed;
    for (const Point3 &q :
         geom::intersect(own, tilted ? toEntityPlane(*e, fencePath) : fencePath)) {
      double t = ParamOf(own, q.xy());
      auto after = std::upper_bound(cuts.begin(), cuts.end(), t + 1e-12);
      auto before = std::lower_bound(cuts.begin(), cuts.end(), t - 1e-12);
      if (curve->closed) {
        if (cuts.size() < 2) continue;
        double a = before == cuts.begin() ? cuts.back() : *(before - 1);
        double b = after == cuts.end() ? cuts.front() : *after;
        removed.push_back({a, b});
      } else {
        double a = before == cuts.begin() ? 0 : *(before - 1);
        double b = after == cuts.end() ? n : *after;
        removed.push_back({a, b});
      }
    }
    if (removed.empty()) continue;
    const std::vector<Path> pieces = Remaining(own, curve->closed, removed);
    if (tilted) {
      ReplaceWithPlanePieces(d, *e, pieces);
    } else {
      ReplaceWithPieces(d, *e, pieces);
    }
    ++changed;
  }
  return changed;
}

bool BreakCurve(Drawing &d, Entity &e, Point3 p1, Point3 p2) {
  auto curve = CurveOf(e);
  if (!curve) return false;
  // Broken in its own plane, where the points picked stand on its arcs.
  const Path own = toEntityPlane(e, curve->path);
  double s1 = ParamOf(own, PlanePoint(e, p1));
  double s2 = ParamOf(own, PlanePoint(e, p2));
  if (curve->closed) {
    if (std::abs(s1 - s2) < 1e-12) return false;
    ReplaceWithPlanePieces(d, e, Remaining(own, true, {{s1, s2}}));
    return true;
  }
  if (s1 > s2) std::swap(s1, s2);
  ReplaceWithPlanePieces(d, e, Remaining(own, false, {{s1, s2}}));
  return true;
}

}  // namespace varnoth::cad::hostcmd
