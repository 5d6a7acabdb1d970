// The edits behind TRIM, BREAK, PEDIT and BOUNDARY.

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <unordered_map>

#include "cad/automation/selection.h"
#include "cad/commands/host_commands.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/geometry/snap.h"
#include "cad/geometry/spatial_index.h"

namespace varnoth::cad::hostcmd {

using geom::BulgePolyline;
using geom::Edge;
using geom::Path;
using geom::Point2;
using geom::Point3;

namespace {

constexpr double kTol = 1e-8;

Point3 G(const cad::Point3 &p) { return {p.x, p.y, p.z}; }
cad::Point3 C(const Point3 &p) { return {p.x, p.y, p.z}; }

bool Near(Point2 a, Point2 b) { return geom::distance(a, b) <= kPointTolerance; }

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

Edge EdgePart(const Edge &e, double f0, double f1) {
  Edge out{EdgePoint(e, f0), EdgePoint(e, f1), 0};
  if (e.is_arc()) out.bulge = std::tan(std::atan(e.bulge) * (f1 - f0));
  return out;
}

bool IsCurveKind(const Entity &e) {
  switch (e.kind()) {
    case EntityKind::Line:
    case EntityKind::Arc:
    case EntityKind::Circle:
    case EntityKind::LwPolyline:
      return true;
    case EntityKind::Polyline: {
      auto s = as<Polyline>(&e)->shape();
      return s == Polyline::Shape::Polyline2d || s == Polyline::Shape::Polyline3d;
    }
    default:
      return false;
  }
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

// Writes an open path into a curve entity of the same family.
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
      a.setCenter(c.center());
      a.setRadius(c.radius());
      double a0 = std::atan2(p.front().a.y - c.center().y, p.front().a.x - c.center().x);
      double a1 = std::atan2(p.back().b.y - c.center().y, p.back().b.x - c.center().x);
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

std::optional<Curve> CurveOf(const Entity &e) {
  if (!IsCurveKind(e)) return std::nullopt;
  Curve c;
  switch (e.kind()) {
    case EntityKind::Line: {
      const auto &l = dynamic_cast<const Line &>(e);
      c.path = {Edge{G(l.start()), G(l.end()), 0}};
      break;
    }
    case EntityKind::Arc:
      c.path = geom::to_path(arcOf(dynamic_cast<const Arc &>(e)));
      break;
    case EntityKind::Circle:
      c.path = geom::to_path(circleOf(dynamic_cast<const Circle &>(e)));
      c.closed = true;
      break;
    default: {
      auto bp = bulgePolylineOf(e);
      if (!bp) return std::nullopt;
      c.path = geom::to_path(*bp);
      c.closed = bp->closed;
      break;
    }
  }
  if (c.path.empty()) return std::nullopt;
  return c;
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

namespace {

// The start and end widths of each segment of a polyline (both kinds);
// empty when every width is 0 or the entity is no polyline.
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

void ReplaceWithPieces(Drawing &d, Entity &e, const std::vector<Path> &pieces) {
  if (pieces.empty()) {
    d.erase(e);
    return;
  }
  const auto widths = SegmentWidths(e);
  std::optional<Curve> original;
  if (!widths.empty()) original = CurveOf(e);
  std::vector<Entity *> copies;
  for (size_t i = 1; i < pieces.size(); ++i) copies.push_back(&d.copy(e));
  Entity *made = nullptr;
  bool circle = e.kind() == EntityKind::Circle;
  WritePath(d, e, pieces[0], &made);
  for (size_t i = 1; i < pieces.size(); ++i) WritePath(d, *copies[i - 1], pieces[i], &made);
  if (original) {
    CarryWidths(e, original->path, widths);
    for (Entity *c : copies) CarryWidths(*c, original->path, widths);
  }
  if (circle) {
    for (Entity *c : copies) d.erase(*c);
    d.erase(e);
  }
}

int TrimByFence(Drawing &d, const std::vector<std::uint64_t> &edges,
                const std::vector<Point2> &fence, ModelIndex *index) {
  if (fence.size() < 2) return 0;
  Path fencePath;
  for (size_t i = 0; i + 1 < fence.size(); ++i) {
    fencePath.push_back(Edge{geom::with_z(fence[i], 0), geom::with_z(fence[i + 1], 0), 0});
  }
  std::vector<std::uint64_t> crossed = SelectEntities(d, SelectMode::Fence, fence, {}, index);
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
      for (const Point3 &q : intersectWith(*e, *c)) cuts.push_back(ParamOf(curve->path, q.xy()));
    }
    if (cuts.empty()) continue;
    std::sort(cuts.begin(), cuts.end());
    const double n = static_cast<double>(curve->path.size());
    std::vector<std::pair<double, double>> removed;
    for (const Point3 &q : geom::intersect(curve->path, fencePath)) {
      double t = ParamOf(curve->path, q.xy());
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
    ReplaceWithPieces(d, *e, Remaining(curve->path, curve->closed, removed));
    ++changed;
  }
  return changed;
}

bool BreakCurve(Drawing &d, Entity &e, Point3 p1, Point3 p2) {
  auto curve = CurveOf(e);
  if (!curve) return false;
  double s1 = ParamOf(curve->path, p1.xy());
  double s2 = ParamOf(curve->path, p2.xy());
  if (curve->closed) {
    if (std::abs(s1 - s2) < 1e-12) return false;
    ReplaceWithPieces(d, e, Remaining(curve->path, true, {{s1, s2}}));
    return true;
  }
  if (s1 > s2) std::swap(s1, s2);
  ReplaceWithPieces(d, e, Remaining(curve->path, false, {{s1, s2}}));
  return true;
}

// ---- PEDIT ----------------------------------------------------------------------

namespace {

struct Chain {
  std::vector<geom::PolyVertex> v;  // bulge: of the segment to the next vertex
};

std::vector<geom::PolyVertex> Reversed(const std::vector<geom::PolyVertex> &v) {
  std::vector<geom::PolyVertex> r(v.rbegin(), v.rend());
  for (size_t k = 0; k + 1 < r.size(); ++k) r[k].bulge = -v[v.size() - 2 - k].bulge;
  if (!r.empty()) r.back().bulge = 0;
  return r;
}

// The vertices of an open piece to join; empty when it cannot be joined.
std::vector<geom::PolyVertex> JoinPiece(const Entity &e) {
  if (e.kind() == EntityKind::Line) {
    const auto &l = dynamic_cast<const Line &>(e);
    return {{G(l.start()), 0}, {G(l.end()), 0}};
  }
  if (e.kind() == EntityKind::Arc) {
    geom::Arc a = arcOf(dynamic_cast<const Arc &>(e));
    return {{a.start_point(), std::tan(a.sweep() / 4)}, {a.end_point(), 0}};
  }
  auto bp = bulgePolylineOf(e);
  if (!bp || bp->closed || bp->is3d || bp->vertices.size() < 2) return {};
  return bp->vertices;
}

bool WriteVertices(Entity &e, const std::vector<geom::PolyVertex> &v, bool closed) {
  if (auto *lw = as<LwPolyline>(&e)) {
    std::vector<LwVertex> out;
    for (auto &x : v) out.push_back({x.p.x, x.p.y, 0, 0, x.bulge});
    lw->setVertices(out);
    lw->setClosed(closed);
    return true;
  }
  if (auto *pl = as<Polyline>(&e)) {
    // Joined, a fitted polyline is a plain one through its curve.
    std::vector<PolyVertex> out;
    for (auto &x : v) out.push_back({C(x.p), 0, 0, x.bulge, 0});
    pl->setVertices(out);
    pl->setInt(70, (pl->flags() & ~(1 | 2 | 4)) | (closed ? 1 : 0), pl->objectName());
    return true;
  }
  return false;
}

}  // namespace

Entity *ToPolyline(Drawing &d, Entity &e) {
  auto v = JoinPiece(e);
  if (v.empty() || (e.kind() != EntityKind::Line && e.kind() != EntityKind::Arc)) return nullptr;
  auto &lw = d.add<LwPolyline>("LWPOLYLINE");
  lw.setLayer(e.layer());
  lw.setColor(e.color());
  lw.setLinetype(e.linetype());
  lw.setAllXData(e.xdata());
  WriteVertices(lw, v, false);
  d.erase(e);
  return &lw;
}

int JoinPolyline(Drawing &d, Entity &polyline, const std::vector<std::uint64_t> &candidates) {
  auto bp = bulgePolylineOf(polyline);
  if (!bp || bp->closed || bp->is3d || bp->vertices.size() < 2) return 0;
  std::vector<geom::PolyVertex> chain = bp->vertices;
  chain.back().bulge = 0;
  // The pieces that can be joined, newest first, found by their ends in a
  // grid of cells the size of the point tolerance.
  std::vector<std::uint64_t> pool;
  std::vector<std::vector<geom::PolyVertex>> pieces;
  auto ordered = InDrawingOrder(d, candidates);
  for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
    if (*it == polyline.handle()) continue;
    auto *e = dynamic_cast<Entity *>(d.handleToObject(*it));
    if (!e) continue;
    auto piece = JoinPiece(*e);
    if (piece.empty()) continue;
    pool.push_back(*it);
    pieces.push_back(std::move(piece));
  }
  auto cellOf = [](Point2 p) {
    return std::pair<long long, long long>{std::llround(std::floor(p.x / kPointTolerance)),
                                           std::llround(std::floor(p.y / kPointTolerance))};
  };
  std::map<std::pair<long long, long long>, std::vector<size_t>> cells;
  for (size_t i = 0; i < pieces.size(); ++i) {
    cells[cellOf(pieces[i].front().p.xy())].push_back(i);
    cells[cellOf(pieces[i].back().p.xy())].push_back(i);
  }
  std::vector<bool> used(pieces.size(), false);
  // The newest unused piece with an end at q.
  auto newestAt = [&](Point2 q) -> std::optional<size_t> {
    std::optional<size_t> best;
    auto [cx, cy] = cellOf(q);
    for (long long dx = -1; dx <= 1; ++dx) {
      for (long long dy = -1; dy <= 1; ++dy) {
        auto it = cells.find({cx + dx, cy + dy});
        if (it == cells.end()) continue;
        for (size_t i : it->second) {
          if (used[i] || (best && *best <= i)) continue;
          if (Near(q, pieces[i].front().p.xy()) || Near(q, pieces[i].back().p.xy())) best = i;
        }
      }
    }
    return best;
  };
  int joined = 0;
  size_t prepended = 0;  // vertices joined in front of the polyline's own
  bool closed = false;
  while (!closed) {
    Point2 s = chain.front().p.xy(), t = chain.back().p.xy();
    auto atEnd = newestAt(t), atStart = newestAt(s);
    if (!atEnd && !atStart) break;
    // The newer of the two candidates; the end of the chain on a tie.
    bool toEnd = atEnd && (!atStart || *atEnd <= *atStart);
    size_t i = toEnd ? *atEnd : *atStart;
    auto piece = pieces[i];
    Point2 ps = piece.front().p.xy();
    if (toEnd) {
      if (!Near(t, ps)) piece = Reversed(piece);
      chain.back().bulge = piece.front().bulge;
      chain.insert(chain.end(), piece.begin() + 1, piece.end());
    } else {
      if (Near(s, ps)) piece = Reversed(piece);
      piece.back().bulge = 0;
      chain.insert(chain.begin(), piece.begin(), piece.end() - 1);
      prepended += piece.size() - 1;
    }
    used[i] = true;
    if (auto *e = dynamic_cast<Entity *>(d.handleToObject(pool[i]))) d.erase(*e);
    ++joined;
    if (chain.size() > 2 && Near(chain.front().p.xy(), chain.back().p.xy())) {
      // Back at its start: closed.
      chain.pop_back();
      closed = true;
    }
  }
  if (!joined) return 0;
  // The picked polyline's own segments keep their widths where they now stand.
  const auto widths = SegmentWidths(polyline);
  WriteVertices(polyline, chain, closed);
  if (!widths.empty()) {
    if (auto *lw = as<LwPolyline>(&polyline)) {
      auto v = lw->vertices();
      for (size_t k = 0; k + 1 < widths.size(); ++k) {
        size_t at = (prepended + k) % v.size();
        v[at].startWidth = widths[k].first;
        v[at].endWidth = widths[k].second;
      }
      lw->setVertices(v);
    }
  }
  return joined;
}

namespace {

struct Frame {
  std::vector<geom::PolyVertex> v;
  bool closed = false;
  bool is3d = false;
};

// The polyline's frame: a fitted one's vertices without those the fit added
// (flag 1 of a curve fit, flag 8 of a spline fit).
std::optional<Frame> FrameOf(const Entity &e) {
  if (auto *pl = as<Polyline>(&e)) {
    const auto shape = pl->shape();
    if (shape != Polyline::Shape::Polyline2d && shape != Polyline::Shape::Polyline3d)
      return std::nullopt;
    Frame f{{}, pl->closed(), shape == Polyline::Shape::Polyline3d};
    std::vector<geom::PolyVertex> all;
    for (const PolyVertex &x : pl->vertices()) {
      all.push_back({G(x.p), f.is3d ? 0 : x.bulge});
      if ((x.flags & (1 | 8)) == 0) f.v.push_back(all.back());
    }
    if (f.v.size() < 2) f.v = std::move(all);
    if (f.v.size() < 2) return std::nullopt;
    return f;
  }
  auto bp = bulgePolylineOf(e);
  if (!bp || bp->vertices.size() < 2) return std::nullopt;
  return Frame{bp->vertices, bp->closed, false};
}

double AngleOf(Point2 v) { return std::atan2(v.y, v.x); }
double Wrap(double a) {
  while (a > geom::kPi) a -= 2 * geom::kPi;
  while (a <= -geom::kPi) a += 2 * geom::kPi;
  return a;
}
Point2 Unit(Point2 v) {
  double n = geom::norm(v);
  return n > 0 ? v * (1 / n) : Point2{1, 0};
}

void WriteFitted(Entity &e, const std::vector<geom::PolyVertex> &v, const std::vector<int> &flags,
                 bool closed, int polyFlag, int smoothType = 0) {
  if (auto *lw = as<LwPolyline>(&e)) {
    std::vector<LwVertex> out;
    for (auto &x : v) out.push_back({x.p.x, x.p.y, 0, 0, x.bulge});
    lw->setVertices(out);
    lw->setClosed(closed);
    return;
  }
  if (auto *pl = as<Polyline>(&e)) {
    std::vector<PolyVertex> out;
    for (size_t i = 0; i < v.size(); ++i) out.push_back({C(v[i].p), 0, 0, v[i].bulge, flags[i]});
    pl->setVertices(out);
    pl->setClosed(closed);
    int f = pl->flags() & ~(2 | 4);
    pl->setInt(70, f | polyFlag, pl->objectName());
    // The curve's kind (5 quadratic, 6 cubic B-spline) with a spline fit.
    if (smoothType || pl->has(75)) pl->setInt(75, smoothType, pl->objectName());
  }
}

}  // namespace

bool FitPolyline(Entity &e) {
  auto f = FrameOf(e);
  if (!f || f->is3d) return false;
  auto &v = f->v;
  const size_t n = v.size();
  if (n < 3 && !f->closed) return false;
  // Tangent at each vertex: along the chord of its neighbours.
  std::vector<Point2> tan(n);
  for (size_t i = 0; i < n; ++i) {
    bool first = i == 0, last = i == n - 1;
    if (f->closed || (!first && !last)) {
      Point2 prev = v[(i + n - 1) % n].p.xy(), next = v[(i + 1) % n].p.xy();
      tan[i] = Unit(next - prev);
    }
  }
  if (!f->closed) {
    // Free ends: the chord direction mirrored about the neighbour's tangent.
    Point2 d0 = Unit(v[1].p.xy() - v[0].p.xy());
    tan[0] = Unit(d0 * (2 * geom::dot(d0, tan[1])) - tan[1]);
    Point2 d1 = Unit(v[n - 1].p.xy() - v[n - 2].p.xy());
    tan[n - 1] = Unit(d1 * (2 * geom::dot(d1, tan[n - 2])) - tan[n - 2]);
  }
  std::vector<geom::PolyVertex> out;
  std::vector<int> flags;
  size_t segs = f->closed ? n : n - 1;
  for (size_t i = 0; i < segs; ++i) {
    Point2 p0 = v[i].p.xy(), p1 = v[(i + 1) % n].p.xy();
    Point2 t0 = tan[i], t1 = tan[(i + 1) % n];
    Point2 d = p1 - p0;
    Point2 t = t0 + t1;
    double a = 2 * (1 - geom::dot(t0, t1));
    double vt = geom::dot(d, t);
    double dd = geom::dot(d, d);
    double k = std::abs(a) < 1e-12 ? (std::abs(vt) > 1e-12 ? dd / (2 * vt) : 0)
                                   : (-vt + std::sqrt(std::max(0.0, vt * vt + a * dd))) / a;
    Point2 m1 = p0 + t0 * k, m2 = p1 - t1 * k;
    Point2 j = (m1 + m2) * 0.5;
    double b1 = std::tan(Wrap(AngleOf(j - p0) - AngleOf(t0)) / 2);
    double b2 = std::tan(Wrap(AngleOf(t1) - AngleOf(p1 - j)) / 2);
    if (!(std::isfinite(b1) && std::isfinite(b2)) || k <= 0) {
      b1 = b2 = 0;
      j = (p0 + p1) * 0.5;
    }
    out.push_back({v[i].p, b1});
    flags.push_back(0);
    out.push_back({geom::with_z(j, v[i].p.z), b2});
    flags.push_back(1);
  }
  if (!f->closed) {
    out.push_back({v[n - 1].p, 0});
    flags.push_back(0);
  }
  WriteFitted(e, out, flags, f->closed, 2);
  return true;
}

bool SplinePolyline(Entity &e, int segs, int splineType) {
  auto f = FrameOf(e);
  if (!f) return false;
  std::vector<Point3> c;
  for (auto &x : f->v) c.push_back(f->is3d ? x.p : geom::with_z(x.p.xy(), f->v.front().p.z));
  if (c.size() < 3) return false;
  segs = std::clamp(std::abs(segs), 1, 32767);
  // Uniform B-spline, quadratic (5) or cubic (6); an open frame is clamped by
  // repeating its ends as often as the degree.
  const int degree = splineType == 5 ? 2 : 3;
  std::vector<Point3> ctl;
  if (f->closed) {
    ctl = c;
    for (int k = 0; k < degree; ++k) ctl.push_back(c[k]);
  } else {
    ctl.assign(degree - 1, c.front());
    ctl.insert(ctl.end(), c.begin(), c.end());
    ctl.insert(ctl.end(), degree - 1, c.back());
  }
  std::vector<Point3> pts;
  for (size_t i = 0; i + degree < ctl.size(); ++i) {
    for (int s = 0; s < segs; ++s) {
      double t = double(s) / segs, t2 = t * t, t3 = t2 * t;
      if (degree == 2) {
        pts.push_back(ctl[i] * ((1 - 2 * t + t2) / 2) + ctl[i + 1] * ((1 + 2 * t - 2 * t2) / 2) +
                      ctl[i + 2] * (t2 / 2));
        continue;
      }
      double b0 = (1 - 3 * t + 3 * t2 - t3) / 6, b1 = (4 - 6 * t2 + 3 * t3) / 6;
      double b2 = (1 + 3 * t + 3 * t2 - 3 * t3) / 6, b3 = t3 / 6;
      pts.push_back(ctl[i] * b0 + ctl[i + 1] * b1 + ctl[i + 2] * b2 + ctl[i + 3] * b3);
    }
  }
  if (!f->closed) pts.push_back(c.back());
  std::vector<geom::PolyVertex> out;
  std::vector<int> flags;
  for (const Point3 &p : pts) {
    out.push_back({p, 0});
    flags.push_back(8);
  }
  if (as<Polyline>(&e)) {
    // The frame stays in the polyline after the curve (flag 16), for Decurve.
    for (auto &x : f->v) {
      out.push_back({x.p, 0});
      flags.push_back(16);
    }
  }
  WriteFitted(e, out, flags, f->closed, 4, degree == 2 ? 5 : 6);
  return true;
}

bool DecurvePolyline(Entity &e) {
  if (auto *pl = as<Polyline>(&e)) {
    auto pv = pl->vertices();
    std::vector<geom::PolyVertex> out;
    std::vector<int> flags;
    for (auto &x : pv) {
      if (x.flags & (1 | 8)) continue;
      out.push_back({G(x.p), 0});
      flags.push_back(0);
    }
    if (out.size() < 2) return false;
    WriteFitted(e, out, flags, pl->closed(), 0);
    return true;
  }
  if (auto *lw = as<LwPolyline>(&e)) {
    auto v = lw->vertices();
    for (auto &x : v) x.bulge = 0;
    lw->setVertices(v);
    return true;
  }
  return false;
}

// ---- BOUNDARY ------------------------------------------------------------------

namespace {

struct Graph {
  std::vector<Point2> vertices;
  struct Half {
    int from, to;
    double bulge;
    double angle;      // direction of leaving `from`
    double curvature;  // signed (left turns positive): orders tangent pieces
    int source;        // the curve (in drawing order) the piece comes from
  };
  std::vector<Half> halves;  // 2k and 2k+1 are twins
};

class Snapper {
 public:
  explicit Snapper(double tol) : tol_(tol) {}
  int Id(Point2 p, std::vector<Point2> &vs) {
    long long gx = static_cast<long long>(std::floor(p.x / tol_));
    long long gy = static_cast<long long>(std::floor(p.y / tol_));
    for (long long dx = -1; dx <= 1; ++dx) {
      for (long long dy = -1; dy <= 1; ++dy) {
        auto it = cells_.find(Key(gx + dx, gy + dy));
        if (it == cells_.end()) continue;
        for (int id : it->second) {
          if (geom::distance(vs[id], p) <= tol_) return id;
        }
      }
    }
    vs.push_back(p);
    int id = static_cast<int>(vs.size()) - 1;
    cells_[Key(gx, gy)].push_back(id);
    return id;
  }

 private:
  static long long Key(long long x, long long y) { return x * 73856093LL ^ y * 19349663LL; }
  double tol_;
  std::unordered_map<long long, std::vector<int>> cells_;
};

std::vector<Edge> EdgesOf(const Entity &e) {
  if (e.kind() == EntityKind::Ellipse)
    return geom::to_path(ellipseOf(dynamic_cast<const Ellipse &>(e)));
  auto c = CurveOf(e);
  if (!c) return {};
  return c->path;
}

bool LayerShown(const Drawing &d, const Entity &e) {
  const Layer *l = d.layer(e.layer());
  return !l || (l->isOn() && !l->frozen());
}

struct Loop {
  Path path;
  double area = 0;  // signed
  int component = -1;
  int firstCurve = 0;  // the first curve of its component in drawing order
  geom::Box2 box;
};

// Where two edges touch without crossing, within tol: an end of one lying on
// the other, and a tangent touch of a line and an arc or of two arcs.
std::vector<Point2> Touches(const Edge &e1, const Edge &e2, double tol) {
  std::vector<Point2> out;
  auto onEdge = [&](const Edge &e, Point2 q) {
    auto n = geom::nearest(Path{e}, q);
    return n && n->distance <= tol;
  };
  auto both = [&](Point2 q) {
    if (onEdge(e1, q) && onEdge(e2, q)) out.push_back(q);
  };
  for (Point2 q : {e1.a.xy(), e1.b.xy()})
    if (onEdge(e2, q)) out.push_back(q);
  for (Point2 q : {e2.a.xy(), e2.b.xy()})
    if (onEdge(e1, q)) out.push_back(q);
  if (!e1.is_arc() && !e2.is_arc()) return out;
  if (e1.is_arc() != e2.is_arc()) {
    const Edge &line = e1.is_arc() ? e2 : e1;
    geom::Arc a = geom::arc_of_edge(e1.is_arc() ? e1 : e2);
    Point2 d = line.b.xy() - line.a.xy();
    double l2 = geom::dot(d, d);
    if (l2 == 0) return out;
    Point2 c = a.center.xy();
    Point2 foot = line.a.xy() + d * (geom::dot(c - line.a.xy(), d) / l2);
    if (std::abs(geom::distance(foot, c) - a.radius) <= tol) both(foot);
    return out;
  }
  geom::Arc a1 = geom::arc_of_edge(e1), a2 = geom::arc_of_edge(e2);
  Point2 c1 = a1.center.xy(), c2 = a2.center.xy();
  double dist = geom::distance(c1, c2);
  if (dist <= tol) return out;
  Point2 u = (c2 - c1) * (1 / dist);
  if (std::abs(dist - (a1.radius + a2.radius)) <= tol ||
      std::abs(dist - std::abs(a1.radius - a2.radius)) <= tol) {
    both(c1 + u * a1.radius);
    both(c1 - u * a1.radius);
  }
  return out;
}

// A direction in (−π, π], with directions within 1e-9 of −π taken as π, so
// that pieces leaving the same way due west compare as equal.
double Heading(double a) {
  a = Wrap(a);
  return a < -geom::kPi + 1e-9 ? geom::kPi : a;
}

std::vector<Loop> Faces(const std::vector<Edge> &input, const std::vector<int> &source,
                        double tol) {
  // Split every edge where others meet it.
  std::vector<std::vector<double>> cuts(input.size());
  std::vector<geom::Box2> boxes(input.size());
  for (size_t i = 0; i < input.size(); ++i) boxes[i] = geom::bbox(input[i]).xy();
  std::vector<size_t> order(input.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return boxes[a].min.x < boxes[b].min.x; });
  for (size_t oi = 0; oi < order.size(); ++oi) {
    size_t i = order[oi];
    for (size_t oj = oi + 1; oj < order.size(); ++oj) {
      size_t j = order[oj];
      if (boxes[j].min.x > boxes[i].max.x + tol) break;
      if (boxes[j].min.y > boxes[i].max.y + tol || boxes[j].max.y < boxes[i].min.y - tol) continue;
      for (const Point3 &q : geom::intersect(input[i], input[j])) {
        cuts[i].push_back(EdgeParam(input[i], q.xy()));
        cuts[j].push_back(EdgeParam(input[j], q.xy()));
      }
      for (Point2 q : Touches(input[i], input[j], tol)) {
        cuts[i].push_back(EdgeParam(input[i], q));
        cuts[j].push_back(EdgeParam(input[j], q));
      }
    }
  }
  Graph g;
  Snapper snap(tol);
  std::map<std::tuple<int, int, long long>, bool> seen;
  for (size_t i = 0; i < input.size(); ++i) {
    auto &c = cuts[i];
    c.push_back(0);
    c.push_back(1);
    std::sort(c.begin(), c.end());
    for (size_t k = 0; k + 1 < c.size(); ++k) {
      if (c[k + 1] - c[k] < 1e-12) continue;
      Edge piece = EdgePart(input[i], c[k], c[k + 1]);
      int a = snap.Id(piece.a.xy(), g.vertices), b = snap.Id(piece.b.xy(), g.vertices);
      if (a == b) continue;
      // The same piece twice (overlapping curves) counts once.
      long long bq = std::llround(piece.bulge * 1e6);
      if (seen.count({a, b, bq}) || seen.count({b, a, -bq})) continue;
      seen[{a, b, bq}] = true;
      // Directions from the piece's own ends, not the snapped nodes, so that
      // tangent pieces leave a node in the same direction.
      Point2 chord = piece.b.xy() - piece.a.xy();
      double ang = AngleOf(chord) - 2 * std::atan(piece.bulge);
      double back = AngleOf(chord * -1) + 2 * std::atan(piece.bulge);
      double c = geom::norm(chord);
      double turn =
          piece.bulge == 0 || c == 0 ? 0 : 4 * piece.bulge / (c * (1 + piece.bulge * piece.bulge));
      g.halves.push_back({a, b, piece.bulge, Heading(ang), turn, source[i]});
      g.halves.push_back({b, a, -piece.bulge, Heading(back), -turn, source[i]});
    }
  }
  // Drop dangling pieces.
  std::vector<int> degree(g.vertices.size(), 0);
  std::vector<bool> alive(g.halves.size(), true);
  for (auto &h : g.halves) ++degree[h.from];
  bool again = true;
  while (again) {
    again = false;
    for (size_t k = 0; k < g.halves.size(); k += 2) {
      if (!alive[k]) continue;
      if (degree[g.halves[k].from] <= 1 || degree[g.halves[k].to] <= 1) {
        alive[k] = alive[k + 1] = false;
        --degree[g.halves[k].from];
        --degree[g.halves[k].to];
        again = true;
      }
    }
  }
  // Outgoing halves of each vertex by angle.
  std::vector<std::vector<int>> out(g.vertices.size());
  for (size_t k = 0; k < g.halves.size(); ++k) {
    if (alive[k]) out[g.halves[k].from].push_back(static_cast<int>(k));
  }
  std::vector<int> posInOut(g.halves.size(), -1);
  for (auto &o : out) {
    // By the direction of leaving; pieces leaving the same way (a tangent
    // touch) by how they turn.
    std::sort(o.begin(), o.end(),
              [&](int a, int b) { return g.halves[a].angle < g.halves[b].angle; });
    for (size_t i = 0; i < o.size();) {
      size_t j = i + 1;
      while (j < o.size() && g.halves[o[j]].angle - g.halves[o[j - 1]].angle <= 1e-9) ++j;
      std::sort(o.begin() + static_cast<long>(i), o.begin() + static_cast<long>(j),
                [&](int a, int b) { return g.halves[a].curvature < g.halves[b].curvature; });
      i = j;
    }
    for (size_t i = 0; i < o.size(); ++i) posInOut[o[i]] = static_cast<int>(i);
  }
  // Components.
  std::vector<int> comp(g.vertices.size());
  std::iota(comp.begin(), comp.end(), 0);
  std::function<int(int)> find = [&](int x) { return comp[x] == x ? x : comp[x] = find(comp[x]); };
  for (size_t k = 0; k < g.halves.size(); k += 2) {
    if (alive[k]) comp[find(g.halves[k].from)] = find(g.halves[k].to);
  }
  std::unordered_map<int, int> firstOf;
  for (size_t k = 0; k < g.halves.size(); k += 2) {
    if (!alive[k]) continue;
    int c = find(g.halves[k].from);
    auto [it, fresh] = firstOf.emplace(c, g.halves[k].source);
    if (!fresh) it->second = std::min(it->second, g.halves[k].source);
  }
  std::vector<Loop> loops;
  std::vector<bool> used(g.halves.size(), false);
  for (size_t k = 0; k < g.halves.size(); ++k) {
    if (!alive[k] || used[k]) continue;
    Loop loop;
    int h = static_cast<int>(k);
    size_t guard = 0;
    while (!used[h] && guard++ <= g.halves.size()) {
      used[h] = true;
      const auto &he = g.halves[h];
      loop.path.push_back(
          Edge{geom::with_z(g.vertices[he.from], 0), geom::with_z(g.vertices[he.to], 0), he.bulge});
      int twin = h ^ 1;
      const auto &o = out[he.to];
      int p = posInOut[twin];
      h = o[(p + o.size() - 1) % o.size()];
    }
    loop.area = geom::signed_area(loop.path);
    loop.component = find(g.halves[k].from);
    loop.firstCurve = firstOf[loop.component];
    loop.box = geom::bbox(loop.path).xy();
    loops.push_back(std::move(loop));
  }
  return loops;
}

BulgePolyline ToPolyline(const Path &p, bool ccw) {
  Path q = p;
  if ((geom::signed_area(q) < 0) == ccw) {
    Path r;
    for (auto it = q.rbegin(); it != q.rend(); ++it) r.push_back(Edge{it->b, it->a, -it->bulge});
    q = r;
  }
  BulgePolyline out;
  out.closed = true;
  for (const Edge &e : q) out.vertices.push_back({e.a, e.bulge});
  return out;
}

}  // namespace

// ---- the curves for BOUNDARY, by place

struct CurveIndex::Impl {
  const Drawing *source = nullptr;
  std::uint64_t revision = 0;
  SpatialIndex index;
  geom::Box2 extent;

  static SpatialIndex::Shape ShapeOf(const Entity &e) {
    SpatialIndex::Shape s;
    s.path = EdgesOf(e);
    return s;
  }
  void Rebuild(const Drawing &d) {
    std::vector<std::pair<SpatialIndex::Id, SpatialIndex::Shape>> shapes;
    extent = {};
    for (const auto &e : d.modelSpace()) {
      auto s = ShapeOf(*e);
      if (s.path.empty()) continue;
      extent.add(geom::bbox(s.path).xy());
      shapes.push_back({e->handle(), std::move(s)});
    }
    index.rebuild(std::move(shapes));
  }
  // The changed records one by one; false when that cannot be done.
  bool Follow(const Drawing &d, const std::vector<std::uint64_t> &log) {
    if (log.size() > 256) return false;
    for (std::uint64_t raw : log) {
      std::uint64_t h = raw & ~Drawing::kRemoved;
      if (raw & Drawing::kRemoved) {
        index.remove(h);
        continue;
      }
      const Record *r = d.handleToObject(h);
      const auto *e = dynamic_cast<const Entity *>(r);
      if (!e) continue;
      // A vertex of an old-style polyline: its polyline is not known here.
      if (e->kind() == EntityKind::Vertex || e->type() == "SEQEND") return false;
      index.remove(h);
      if (d.modelSpace().indexOf(*e) < 0) continue;
      auto s = ShapeOf(*e);
      if (s.path.empty()) continue;
      extent.add(geom::bbox(s.path).xy());
      index.insert(h, std::move(s));
    }
    return true;
  }
};

CurveIndex::CurveIndex() : impl_(std::make_unique<Impl>()) {}
CurveIndex::~CurveIndex() = default;

void CurveIndex::update(const Drawing &d) {
  Impl &m = *impl_;
  std::vector<std::uint64_t> log;
  if (m.source != &d || !d.changesSince(m.revision, log) || !m.Follow(d, log)) m.Rebuild(d);
  m.source = &d;
  m.revision = d.revision();
}

std::vector<std::uint64_t> CurveIndex::near(const geom::Box2 &box) const {
  return impl_->index.candidates(box);
}

geom::Box2 CurveIndex::extent() const { return impl_->extent; }

std::vector<BulgePolyline> BoundaryLoops(const Drawing &d, Point2 p) {
  CurveIndex index;
  return BoundaryLoops(d, p, index);
}

std::vector<BulgePolyline> BoundaryLoops(const Drawing &d, Point2 p, CurveIndex &index) {
  index.update(d);
  const geom::Box2 all = index.extent();
  if (all.empty() || !all.contains(p)) return {};
  const double size = std::max(all.max.x - all.min.x, all.max.y - all.min.y);
  const double tol = kPointTolerance;
  // The curves near the point, in a square growing until the loop found lies inside it.
  double r = std::max(size / 1024, 1.0);
  while (true) {
    geom::Box2 win{{p.x - r, p.y - r}, {p.x + r, p.y + r}};
    bool whole = win.contains(all);
    std::vector<Edge> edges;
    std::vector<int> source;
    int ordinal = 0;
    for (std::uint64_t h : InDrawingOrder(d, index.near(win))) {
      const auto *e = dynamic_cast<const Entity *>(d.handleToObject(h));
      if (!e || !e->visible() || !LayerShown(d, *e)) continue;
      for (Edge x : EdgesOf(*e)) {
        x.a.z = x.b.z = 0;
        edges.push_back(x);
        source.push_back(ordinal);
      }
      ++ordinal;
    }
    std::vector<Loop> loops = Faces(edges, source, tol);
    const Loop *outer = nullptr;
    for (const Loop &l : loops) {
      if (l.area <= 0 || !l.box.contains(p)) continue;
      if (geom::locate(l.path, p, tol) != geom::Location::kInside) continue;
      if (!outer || l.area < outer->area) outer = &l;
    }
    bool inside = outer && win.contains(outer->box);
    if (outer && (inside || whole)) {
      std::vector<BulgePolyline> result{ToPolyline(outer->path, true)};
      // Islands: the other curve groups lying inside the outer loop, each by
      // its outside, unless it lies inside another island.
      std::map<int, const Loop *> envelope;
      for (const Loop &l : loops) {
        if (l.component == outer->component || l.area >= 0) continue;
        auto &cur = envelope[l.component];
        if (!cur || l.area < cur->area) cur = &l;
      }
      std::vector<const Loop *> islands;
      for (auto &[c, l] : envelope) {
        Point2 q = l->path.front().a.xy();
        if (geom::locate(outer->path, q, tol) != geom::Location::kInside) continue;
        islands.push_back(l);
      }
      std::vector<const Loop *> kept;
      for (const Loop *l : islands) {
        Point2 q = l->path.front().a.xy();
        bool nested = false;
        for (const Loop *o : islands) {
          if (o != l && o->box.contains(l->box) &&
              geom::locate(o->path, q, tol) == geom::Location::kInside) {
            nested = true;
          }
        }
        if (!nested) kept.push_back(l);
      }
      std::stable_sort(kept.begin(), kept.end(),
                       [](const Loop *a, const Loop *b) { return a->firstCurve < b->firstCurve; });
      for (const Loop *l : kept) result.push_back(ToPolyline(l->path, true));
      return result;
    }
    if (whole) return {};
    r *= 4;
  }
}

}  // namespace varnoth::cad::hostcmd
