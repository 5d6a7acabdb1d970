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

namespace varnoth::cad::hostcmd {

using geom::BulgePolyline;
using geom::Edge;
using geom::Path;
using geom::Point2;
using geom::Point3;

namespace {

// Turns curve entities into paths of bulged edges and locates points on them by a parameter s: the
// integer part is the edge index and the fraction is the position along that edge. TRIM by fence
// and BREAK use this parameter to work out which intervals to remove, then write the remaining
// pieces back into the entity or into copies of it. The PEDIT helpers convert lines and arcs to
// polylines, join touching open pieces end to end, and fit, spline or decurve polyline vertices,
// keeping the original frame vertices recoverable. BOUNDARY splits every visible edge at its
// crossings into a planar graph, walks its faces, and returns the smallest face around a point
// together with its islands. kTol is the relative tolerance used for end matching and for the
// minimum piece length.
constexpr double kTol = 1e-8;

// G converts a cad point to a geometry point; C converts it back.
Point3 G(const cad::Point3 &p) { return {p.x, p.y, p.z}; }
cad::Point3 C(const Point3 &p) { return {p.x, p.y, p.z}; }

// Each axis is checked on its own, with the tolerance scaled by the coordinate's size; at x = 1e6
// the allowed gap is 0.01.
bool Near(Point2 a, Point2 b, double tol = kTol) {
  return std::abs(a.x - b.x) <= tol * std::max(1.0, std::abs(a.x)) &&
         std::abs(a.y - b.y) <= tol * std::max(1.0, std::abs(a.y));
}

// Fraction along one edge of the point nearest q.
double EdgeParam(const Edge &e, Point2 q) {
  // For a line, q is projected onto the chord and the result clamped to [0,1]; a zero-length edge
  // gives 0.
  if (!e.is_arc()) {
    Point2 d = e.b.xy() - e.a.xy();
    double l2 = geom::dot(d, d);
    if (l2 == 0) return 0;
    return std::clamp(geom::dot(q - e.a.xy(), d) / l2, 0.0, 1.0);
  }
  geom::Arc a = geom::arc_of_edge(e);
  // The bulge is tan(sweep/4), so a bulge of 1 gives a sweep of π, a semicircle.
  double sweep = 4 * std::atan(std::abs(e.bulge));
  double ang = std::atan2(q.y - a.center.y, q.x - a.center.x);
  double start = std::atan2(e.a.y - a.center.y, e.a.x - a.center.x);
  // The angle is measured in the edge's own turning direction: counter-clockwise for a positive
  // bulge, clockwise for a negative one.
  double d = e.bulge > 0 ? ang - start : start - ang;
  while (d < 0) d += 2 * geom::kPi;
  while (d >= 2 * geom::kPi) d -= 2 * geom::kPi;
  if (d <= sweep) return d / sweep;
  // Beyond the arc: the nearer end.
  double beyond = d - sweep;
  double before = 2 * geom::kPi - d;
  // Outside the arc, the nearer end is chosen by angular gap; with a sweep of π/2 and d = 3π/2,
  // beyond is π and before is π/2, so the result is 0, the start.
  return beyond < before ? 1.0 : 0.0;
}

// This is the inverse of EdgeParam: fractions outside [0,1] return the endpoints, a line
// interpolates z, and an arc keeps the start's z.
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
  // Since atan(bulge) is a quarter of the sweep, scaling it scales the sweep; half of a semicircle
  // (bulge 1) gives tan(π/8) ≈ 0.414.
  if (e.is_arc()) out.bulge = std::tan(std::atan(e.bulge) * (f1 - f0));
  return out;
}

// Only 2D and 3D polylines count; other Polyline shapes are not treated as curves.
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

// Each edge start carries that edge's bulge, and the last edge's end is added with bulge 0, so n
// edges give n + 1 vertices; z is dropped.
std::vector<LwVertex> LwFromPath(const Path &p) {
  std::vector<LwVertex> v;
  for (const Edge &e : p) v.push_back({e.a.x, e.a.y, 0, 0, e.bulge});
  if (!p.empty()) v.push_back({p.back().b.x, p.back().b.y, 0, 0, 0});
  return v;
}

// Works like LwFromPath but keeps each vertex's z.
std::vector<PolyVertex> PolyFromPath(const Path &p) {
  std::vector<PolyVertex> v;
  for (const Edge &e : p) v.push_back({C(e.a), 0, 0, e.bulge, 0});
  if (!p.empty()) v.push_back({C(p.back().b), 0, 0, 0, 0});
  return v;
}

// Writes an open path into a curve entity of the same family.
bool WritePath(Drawing &d, Entity &e, const Path &p, Entity **made) {
  *made = &e;
  // made defaults to e and is redirected only for a circle; kinds that are not handled return
  // false and leave the entity untouched.
  switch (e.kind()) {
    case EntityKind::Line: {
      auto &l = dynamic_cast<Line &>(e);
      // A line takes the start of the first edge and the end of the last edge, so any bend in a
      // multi-edge path is lost.
      l.setStart(C(p.front().a));
      l.setEnd(C(p.back().b));
      return true;
    }
    case EntityKind::Arc: {
      auto &a = dynamic_cast<Arc &>(e);
      geom::Arc g = geom::arc_of_edge(p.front());
      double a0 = std::atan2(p.front().a.y - g.center.y, p.front().a.x - g.center.x);
      double a1 = std::atan2(p.back().b.y - g.center.y, p.back().b.x - g.center.x);
      // For a clockwise path the two angles swap, so that the entity's start-to-end sweep still
      // follows the arc.
      if (!g.ccw) std::swap(a0, a1);
      a.setStartAngle(a0);
      a.setEndAngle(a1);
      return true;
    }
    case EntityKind::Circle: {
      // The circle gives way to an arc with its properties.
      const auto &c = dynamic_cast<Circle &>(e);
      // A circle cannot hold an open piece, so an arc is added with the circle's layer, colour,
      // linetype and xdata. The circle itself stays and is erased by ReplaceWithPieces.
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
      // Every written piece is open, even when it came from a closed polyline.
      l.setClosed(false);
      return true;
    }
    case EntityKind::Polyline: {
      auto &l = dynamic_cast<Polyline &>(e);
      l.setVertices(PolyFromPath(p));
      l.setClosed(false);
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
  // n, the edge count, is the parameter value at the end of the path.
  const double n = static_cast<double>(p.size());
  std::vector<std::pair<double, double>> iv;
  // An interval with a > b appears only on closed curves and is split at the seam; with n = 4,
  // (3.5, 0.5) becomes (3.5, 4) and (0, 0.5).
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
    // After sorting, overlapping intervals or ones within 1e-12 of each other merge into one.
    if (!merged.empty() && r.first <= merged.back().second + 1e-12) {
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  std::vector<std::pair<double, double>> keep;
  // The kept ranges are the complement of the merged intervals within [0, n].
  double at = 0;
  for (auto r : merged) {
    if (r.first > at) keep.push_back({at, r.first});
    at = std::max(at, r.second);
  }
  if (at < n) keep.push_back({at, n});
  std::vector<Path> out;
  // On a closed curve, the ranges touching 0 and n are one piece across the seam; with n = 4 and
  // (1,2) removed, the result is the single piece 2→4 followed by 0→1.
  if (closed && keep.size() >= 2 && keep.front().first == 0 && keep.back().second == n) {
    // The piece through the start of a closed curve is one piece.
    Path joined = SubPath(p, keep.back().first, n);
    Path head = SubPath(p, 0, keep.front().second);
    joined.insert(joined.end(), head.begin(), head.end());
    keep.erase(keep.begin());
    keep.pop_back();
    // Pieces no longer than kTol are dropped.
    if (PathLength(joined) > kTol) out.push_back(joined);
  }
  for (auto [a, b] : keep) {
    Path s = SubPath(p, a, b);
    if (!s.empty() && PathLength(s) > kTol) out.push_back(std::move(s));
  }
  return out;
}

}  // namespace

// Returns nothing for kinds that are not curves and for empty paths. A circle is marked closed;
// polylines take their closed flag from bulgePolylineOf.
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

// The result is the nearest edge's index plus the fraction along it; a point at the middle of edge
// 2 gives 2.5, and an empty path gives 0.
double ParamOf(const Path &p, Point2 q) {
  auto n = geom::nearest(p, q);
  if (!n) return 0;
  return static_cast<double>(n->edge) + EdgeParam(p[n->edge], q);
}

Point3 PointAtParam(const Path &p, double s) {
  if (p.empty()) return {};
  // The index is clamped so that s = n reads fraction 1 on the last edge, which is its end point.
  size_t i = static_cast<size_t>(std::clamp(std::floor(s), 0.0, double(p.size() - 1)));
  return EdgePoint(p[i], s - static_cast<double>(i));
}

// Each edge overlapping [s0, s1] contributes its clipped part; on three edges, (0.5, 2.25) gives
// the second half of edge 0, all of edge 1 and the first quarter of edge 2.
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

// No pieces means the whole entity goes. Otherwise the first piece is written into e and the rest
// into copies of it.
void ReplaceWithPieces(Drawing &d, Entity &e, const std::vector<Path> &pieces) {
  if (pieces.empty()) {
    d.erase(e);
    return;
  }
  std::vector<Entity *> copies;
  // The copies are taken before e is rewritten, so each one starts from the unchanged original.
  for (size_t i = 1; i < pieces.size(); ++i) copies.push_back(&d.copy(e));
  Entity *made = nullptr;
  bool circle = e.kind() == EntityKind::Circle;
  WritePath(d, e, pieces[0], &made);
  for (size_t i = 1; i < pieces.size(); ++i) WritePath(d, *copies[i - 1], pieces[i], &made);
  // For a circle, WritePath added a new arc for each piece, so the circle and its copies are
  // erased afterwards.
  if (circle) {
    for (Entity *c : copies) d.erase(*c);
    d.erase(e);
  }
}

// Trims every entity the fence line crosses, at the points where the cutting edges meet it, and
// returns the number of entities changed. An empty edge list makes every entity a cutter.
int TrimByFence(Drawing &d, const std::vector<std::uint64_t> &edges,
                const std::vector<Point2> &fence, ModelIndex *index) {
  if (fence.size() < 2) return 0;
  Path fencePath;
  for (size_t i = 0; i + 1 < fence.size(); ++i) {
    fencePath.push_back(Edge{geom::with_z(fence[i], 0), geom::with_z(fence[i + 1], 0), 0});
  }
  std::vector<std::uint64_t> crossed = SelectEntities(d, SelectMode::Fence, fence, {}, index);
  std::vector<std::uint64_t> cutters = edges;
  if (cutters.empty()) cutters = SelectEntities(d, SelectMode::All, {}, {});
  int changed = 0;
  for (std::uint64_t h : crossed) {
    auto *e = dynamic_cast<Entity *>(d.handleToObject(h));
    if (!e) continue;
    auto curve = CurveOf(*e);
    if (!curve) continue;
    // The bounding-box test skips cutters whose xy box misses the entity's box; when the entity
    // has no box, every cutter is tested.
    auto box = boundingBox(*e);
    std::vector<double> cuts;
    for (std::uint64_t ch : cutters) {
      if (ch == h) continue;
      auto *c = dynamic_cast<Entity *>(d.handleToObject(ch));
      if (!c) continue;
      if (box) {
        auto cb = boundingBox(*c);
        if (!cb || !cb->xy().intersects(box->xy())) continue;
      }
      // Each intersection with a cutter becomes a cut parameter on the curve.
      for (const Point3 &q : intersectWith(*e, *c)) cuts.push_back(ParamOf(curve->path, q.xy()));
    }
    if (cuts.empty()) continue;
    std::sort(cuts.begin(), cuts.end());
    const double n = static_cast<double>(curve->path.size());
    std::vector<std::pair<double, double>> removed;
    // Each fence crossing removes the span between the nearest cuts on either side; with cuts at
    // 0.3 and 0.7 on a single edge, a crossing at 0.5 removes (0.3, 0.7) and one at 0.9 removes
    // (0.7, 1).
    for (const Point3 &q : geom::intersect(curve->path, fencePath)) {
      double t = ParamOf(curve->path, q.xy());
      auto after = std::upper_bound(cuts.begin(), cuts.end(), t + 1e-12);
      auto before = std::lower_bound(cuts.begin(), cuts.end(), t - 1e-12);
      if (curve->closed) {
        // A closed curve needs two cuts. A crossing before the first cut or after the last one
        // takes the other end cut, so cuts 1 and 3 on n = 4 with a crossing at 3.5 give the
        // wrapping interval (3, 1).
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

// On a closed curve the span runs forward from the first pick to the second, wrapping past the
// seam if needed, and equal picks return false. On an open curve the picks are sorted, and equal
// inner picks split the curve into two pieces.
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

// The order is reversed and each segment's bulge moves to its new start vertex with its sign
// flipped; bulges [b0, b1, 0] become [-b1, -b0, 0].
std::vector<geom::PolyVertex> Reversed(const std::vector<geom::PolyVertex> &v) {
  std::vector<geom::PolyVertex> r(v.rbegin(), v.rend());
  for (size_t k = 0; k + 1 < r.size(); ++k) r[k].bulge = -v[v.size() - 2 - k].bulge;
  if (!r.empty()) r.back().bulge = 0;
  return r;
}

// The vertices of an open piece to join; empty when it cannot be joined.
std::vector<geom::PolyVertex> JoinPiece(const Entity &e) {
  // A line gives two straight vertices and an arc gives its ends with bulge tan(sweep/4). Anything
  // else goes through bulgePolylineOf and is refused when it is closed, 3D or has fewer than two
  // vertices.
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

// The vertices are copied into whichever polyline type e is, with z dropped for the lightweight
// form; other kinds return false.
bool WriteVertices(Entity &e, const std::vector<geom::PolyVertex> &v, bool closed) {
  if (auto *lw = as<LwPolyline>(&e)) {
    std::vector<LwVertex> out;
    for (auto &x : v) out.push_back({x.p.x, x.p.y, 0, 0, x.bulge});
    lw->setVertices(out);
    lw->setClosed(closed);
    return true;
  }
  if (auto *pl = as<Polyline>(&e)) {
    std::vector<PolyVertex> out;
    for (auto &x : v) out.push_back({C(x.p), 0, 0, x.bulge, 0});
    pl->setVertices(out);
    pl->setClosed(closed);
    return true;
  }
  return false;
}

}  // namespace

Entity *ToPolyline(Drawing &d, Entity &e) {
  auto v = JoinPiece(e);
  // JoinPiece also accepts polylines, so the kind check keeps this to lines and arcs.
  if (v.empty() || (e.kind() != EntityKind::Line && e.kind() != EntityKind::Arc)) return nullptr;
  auto &lw = d.add<LwPolyline>("LWPOLYLINE");
  lw.setLayer(e.layer());
  lw.setColor(e.color());
  lw.setLinetype(e.linetype());
  // The new polyline takes over the layer, colour, linetype and xdata before the original is
  // erased.
  lw.setAllXData(e.xdata());
  WriteVertices(lw, v, false);
  d.erase(e);
  return &lw;
}

// Greedily attaches candidates that touch either end of an open 2D polyline and erases each one it
// absorbs. It returns the number joined, and the polyline is rewritten only when that number is at
// least 1.
int JoinPolyline(Drawing &d, Entity &polyline, const std::vector<std::uint64_t> &candidates) {
  auto bp = bulgePolylineOf(polyline);
  if (!bp || bp->closed || bp->is3d || bp->vertices.size() < 2) return 0;
  std::vector<geom::PolyVertex> chain = bp->vertices;
  // The tail vertex's bulge is cleared because it belongs to no segment until a piece is appended
  // after it.
  chain.back().bulge = 0;
  std::vector<std::uint64_t> pool;
  for (auto h : InDrawingOrder(d, candidates)) {
    if (h != polyline.handle()) pool.push_back(h);
  }
  int joined = 0;
  bool closed = false;
  bool found = true;
  while (found && !closed) {
    found = false;
    for (size_t i = 0; i < pool.size(); ++i) {
      auto *e = dynamic_cast<Entity *>(d.handleToObject(pool[i]));
      if (!e) continue;
      auto piece = JoinPiece(*e);
      if (piece.empty()) continue;
      Point2 s = chain.front().p.xy(), t = chain.back().p.xy();
      Point2 ps = piece.front().p.xy(), pe = piece.back().p.xy();
      // At the tail, the piece's start must meet the chain's end; the piece is reversed if its end
      // meets instead. The tail takes the bulge of the piece's first segment, and the piece's
      // first vertex is skipped as a duplicate.
      if (Near(t, ps) || Near(t, pe)) {
        if (Near(t, pe)) piece = Reversed(piece);
        chain.back().bulge = piece.front().bulge;
        chain.insert(chain.end(), piece.begin() + 1, piece.end());
      } else if (Near(s, pe) || Near(s, ps)) {
        // At the head, the piece's end must meet the chain's start, and the piece's last vertex is
        // left out as a duplicate of the head.
        if (Near(s, ps)) piece = Reversed(piece);
        piece.back().bulge = 0;
        chain.insert(chain.begin(), piece.begin(), piece.end() - 1);
      } else {
        continue;
      }
      d.erase(*e);
      // The scan restarts after each join because the pool indices shift and the chain's ends have
      // moved.
      pool.erase(pool.begin() + static_cast<long>(i));
      ++joined;
      found = true;
      // When the ends meet on more than two vertices, the duplicate end vertex is dropped and the
      // chain is marked closed, which stops the search.
      if (chain.size() > 2 && Near(chain.front().p.xy(), chain.back().p.xy())) {
        chain.pop_back();
        closed = true;
      }
      break;
    }
  }
  if (joined) WriteVertices(polyline, chain, closed);
  return joined;
}

namespace {

struct Frame {
  std::vector<geom::PolyVertex> v;
  bool closed = false;
};

std::optional<Frame> FrameOf(const Entity &e) {
  auto bp = bulgePolylineOf(e);
  // 3D polylines and polylines with fewer than two vertices have no frame.
  if (!bp || bp->is3d || bp->vertices.size() < 2) return std::nullopt;
  Frame f{bp->vertices, bp->closed};
  if (auto *pl = as<Polyline>(&e)) {
    // Only the frame of a fitted or splined polyline.
    auto pv = pl->vertices();
    std::vector<geom::PolyVertex> kept;
    for (size_t i = 0; i < pv.size() && i < f.v.size(); ++i) {
      // Vertices flagged 1 (added by curve fitting) or 8 (spline points) are skipped; this relies
      // on bulgePolylineOf's vertices lining up index by index with vertices().
      if ((pv[i].flags & (1 | 8)) == 0) kept.push_back(f.v[i]);
    }
    // The filtered list is used only if it still has at least two vertices.
    if (kept.size() >= 2) f.v = kept;
  }
  return f;
}

double AngleOf(Point2 v) { return std::atan2(v.y, v.x); }
// Wrap brings an angle into (-π, π]; Unit returns (1, 0) for a zero vector.
double Wrap(double a) {
  while (a > geom::kPi) a -= 2 * geom::kPi;
  while (a <= -geom::kPi) a += 2 * geom::kPi;
  return a;
}
Point2 Unit(Point2 v) {
  double n = geom::norm(v);
  return n > 0 ? v * (1 / n) : Point2{1, 0};
}

// The lightweight form ignores flags and polyFlag. A Polyline gets one flag per vertex, so flags
// must be as long as v; its group 70 has bits 2 and 4 cleared before polyFlag is set.
void WriteFitted(Entity &e, const std::vector<geom::PolyVertex> &v, const std::vector<int> &flags,
                 bool closed, int polyFlag) {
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
    pl->setInt(70, f | polyFlag, "AcDb2dPolyline");
  }
}

}  // namespace

// Replaces each frame segment with two tangent arcs (a biarc) that meet at a joint. The output is
// each frame vertex (flag 0) followed by its joint (flag 1), plus the last vertex for an open
// frame. An open frame needs at least three vertices.
bool FitPolyline(Entity &e) {
  auto f = FrameOf(e);
  if (!f) return false;
  auto &v = f->v;
  const size_t n = v.size();
  if (n < 3 && !f->closed) return false;
  // Tangent at each vertex: along the chord of its neighbours.
  std::vector<Point2> tan(n);
  for (size_t i = 0; i < n; ++i) {
    bool first = i == 0, last = i == n - 1;
    if (f->closed || (!first && !last)) {
      Point2 prev = v[(i + n - 1) % n].p.xy(), next = v[(i + 1) % n].p.xy();
      // For example, neighbours at (0,0) and (2,2) give the tangent (0.707, 0.707).
      tan[i] = Unit(next - prev);
    }
  }
  if (!f->closed) {
    // Free ends: the chord direction mirrored about the neighbour's tangent.
    Point2 d0 = Unit(v[1].p.xy() - v[0].p.xy());
    // An end tangent is the neighbour's tangent reflected about the end chord; with chord (1,0)
    // and neighbour tangent (0.6, 0.8) it is (0.6, -0.8).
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
    // k solves |d − k(t0 + t1)| = 2k, the equal-length biarc condition, which gives a·k² + 2·vt·k
    // − dd = 0 with a = 2(1 − t0·t1).
    double a = 2 * (1 - geom::dot(t0, t1));
    double vt = geom::dot(d, t);
    double dd = geom::dot(d, d);
    // With parallel tangents, a is 0 and the equation becomes linear; p0 (0,0), p1 (2,0), t0 = t1
    // = (1,0) give k = 4/8 = 0.5 and the joint (1,0).
    double k = std::abs(a) < 1e-12 ? (std::abs(vt) > 1e-12 ? dd / (2 * vt) : 0)
                                   : (-vt + std::sqrt(std::max(0.0, vt * vt + a * dd))) / a;
    Point2 m1 = p0 + t0 * k, m2 = p1 - t1 * k;
    Point2 j = (m1 + m2) * 0.5;
    // Each arc's bulge is tan of half the angle between its tangent and its chord, since the sweep
    // is twice that angle.
    double b1 = std::tan(Wrap(AngleOf(j - p0) - AngleOf(t0)) / 2);
    double b2 = std::tan(Wrap(AngleOf(t1) - AngleOf(p1 - j)) / 2);
    // A bulge that is not finite, or k ≤ 0, falls back to two straight halves meeting at the
    // chord's midpoint.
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

// Samples a uniform cubic B-spline over the frame, segs points per span starting at t = 0. An open
// frame of m points has m + 1 spans, so 3 points with segs 8 give 32 samples plus the end point; a
// closed frame has m spans.
bool SplinePolyline(Entity &e, int segs) {
  auto f = FrameOf(e);
  if (!f) return false;
  std::vector<Point2> c;
  for (auto &x : f->v) c.push_back(x.p.xy());
  if (c.size() < 3) return false;
  // Every spline point takes the z of the first frame vertex.
  double z = f->v.front().p.z;
  // Uniform cubic B-spline; an open frame is clamped by tripling its ends.
  std::vector<Point2> ctl;
  if (f->closed) {
    // A closed frame repeats its first three points so the spans run all the way round.
    ctl = c;
    ctl.push_back(c[0]);
    ctl.push_back(c[1]);
    ctl.push_back(c[2]);
  } else {
    ctl = {c.front(), c.front()};
    ctl.insert(ctl.end(), c.begin(), c.end());
    ctl.push_back(c.back());
    ctl.push_back(c.back());
  }
  std::vector<Point2> pts;
  for (size_t i = 0; i + 3 < ctl.size(); ++i) {
    for (int s = 0; s < segs; ++s) {
      double t = double(s) / segs, t2 = t * t, t3 = t2 * t;
      // The weights sum to 1; at t = 0 they are 1/6, 4/6, 1/6 and 0.
      double b0 = (1 - 3 * t + 3 * t2 - t3) / 6, b1 = (4 - 6 * t2 + 3 * t3) / 6;
      double b2 = (1 + 3 * t + 3 * t2 - 3 * t3) / 6, b3 = t3 / 6;
      pts.push_back(ctl[i] * b0 + ctl[i + 1] * b1 + ctl[i + 2] * b2 + ctl[i + 3] * b3);
    }
  }
  if (!f->closed) pts.push_back(c.back());
  std::vector<geom::PolyVertex> out;
  std::vector<int> flags;
  // A lightweight polyline keeps only the spline points, because it cannot store flags.
  if (as<Polyline>(&e)) {
    // The frame stays in the polyline (flag 16) for Decurve.
    for (auto &x : f->v) {
      out.push_back({x.p, 0});
      flags.push_back(16);
    }
  }
  for (Point2 p : pts) {
    out.push_back({geom::with_z(p, z), 0});
    flags.push_back(8);
  }
  WriteFitted(e, out, flags, f->closed, 4);
  return true;
}

// For a Polyline, keeps the vertices not flagged 1 or 8, with bulges and flags cleared and curve
// bits removed from group 70, so a spline frame flagged 16 comes back. A lightweight polyline only
// has its bulges zeroed. Fewer than two kept vertices returns false.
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

// Half k leaves from and arrives at to; its twin is k ^ 1, and angle is its departure tangent.
struct Graph {
  std::vector<Point2> vertices;
  struct Half {
    int from, to;
    double bulge;
    double angle;  // direction of leaving `from`
  };
  std::vector<Half> halves;  // 2k and 2k+1 are twins
};

// Merges points within tol into one vertex id using a grid of tol-sized cells. It searches the 3×3
// neighbourhood and returns the first stored point within tol; otherwise the point is added and
// registered in its own cell.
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
  // Different cells may share a key; that only adds candidates, because each candidate is still
  // checked by distance.
  static long long Key(long long x, long long y) { return x * 73856093LL ^ y * 19349663LL; }
  double tol_;
  std::unordered_map<long long, std::vector<int>> cells_;
};

std::vector<Edge> EdgesOf(const Entity &e) {
  // Ellipses are included here although CurveOf does not accept them.
  if (e.kind() == EntityKind::Ellipse)
    return geom::to_path(ellipseOf(dynamic_cast<const Ellipse &>(e)));
  auto c = CurveOf(e);
  if (!c) return {};
  return c->path;
}

bool LayerShown(const Drawing &d, const Entity &e) {
  const Layer *l = d.layer(e.layer());
  // An entity whose layer is not found counts as shown.
  return !l || (l->isOn() && !l->frozen());
}

struct Loop {
  Path path;
  // In Faces' walk, positive area marks a bounded face and negative area marks a component's
  // outside.
  double area = 0;  // signed
  int component = -1;
  geom::Box2 box;
};

// Splits edges at their crossings, snaps the ends into graph vertices, prunes dangling edges, and
// walks every face once. Each loop is returned with its signed area, its connected component and
// its box.
std::vector<Loop> Faces(const std::vector<Edge> &input, double tol) {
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
    }
  }
  Graph g;
  Snapper snap(tol);
  std::map<std::tuple<int, int, long long>, bool> seen;
  for (size_t i = 0; i < input.size(); ++i) {
    auto &c = cuts[i];
    // Adding 0 and 1 makes the pieces cover the whole edge.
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
      Point2 chord = g.vertices[b] - g.vertices[a];
      // The departure tangent is the chord angle turned by half the sweep (2·atan(bulge)); a bulge
      // of 1 from (0,0) to (2,0) leaves at −π/2.
      double ang = AngleOf(chord) - 2 * std::atan(piece.bulge);
      double back = AngleOf(chord * -1) + 2 * std::atan(piece.bulge);
      g.halves.push_back({a, b, piece.bulge, Wrap(ang)});
      g.halves.push_back({b, a, -piece.bulge, Wrap(back)});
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
  // posInOut is each half's position in its origin vertex's angle-sorted list.
  std::vector<int> posInOut(g.halves.size(), -1);
  for (auto &o : out) {
    std::sort(o.begin(), o.end(),
              [&](int a, int b) { return g.halves[a].angle < g.halves[b].angle; });
    for (size_t i = 0; i < o.size(); ++i) posInOut[o[i]] = static_cast<int>(i);
  }
  // Components.
  std::vector<int> comp(g.vertices.size());
  std::iota(comp.begin(), comp.end(), 0);
  // This is union-find with path compression.
  std::function<int(int)> find = [&](int x) { return comp[x] == x ? x : comp[x] = find(comp[x]); };
  for (size_t k = 0; k < g.halves.size(); k += 2) {
    if (alive[k]) comp[find(g.halves[k].from)] = find(g.halves[k].to);
  }
  std::vector<Loop> loops;
  std::vector<bool> used(g.halves.size(), false);
  for (size_t k = 0; k < g.halves.size(); ++k) {
    if (!alive[k] || used[k]) continue;
    Loop loop;
    int h = static_cast<int>(k);
    size_t guard = 0;
    // guard caps each walk at the number of halves.
    while (!used[h] && guard++ <= g.halves.size()) {
      used[h] = true;
      const auto &he = g.halves[h];
      loop.path.push_back(
          Edge{geom::with_z(g.vertices[he.from], 0), geom::with_z(g.vertices[he.to], 0), he.bulge});
      int twin = h ^ 1;
      const auto &o = out[he.to];
      int p = posInOut[twin];
      // At the end vertex, the walk takes the outgoing half just before the twin in angle order,
      // so it keeps the same face on its left.
      h = o[(p + o.size() - 1) % o.size()];
    }
    loop.area = geom::signed_area(loop.path);
    loop.component = find(g.halves[k].from);
    loop.box = geom::bbox(loop.path).xy();
    loops.push_back(std::move(loop));
  }
  return loops;
}

// When the path's orientation differs from the requested one, it is reversed by swapping each
// edge's ends and negating its bulge. The result is closed, with one vertex per edge start.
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

// Returns the innermost loop around p first and then its islands, all counter-clockwise. The
// result is empty when there are no edges, p is outside their extents, or no loop encloses p.
std::vector<BulgePolyline> BoundaryLoops(const Drawing &d, Point2 p) {
  struct Item {
    geom::Box2 box;
    std::vector<Edge> edges;
  };
  std::vector<Item> items;
  geom::Box2 all;
  for (const auto &e : d.modelSpace()) {
    if (!e->visible() || !LayerShown(d, *e)) continue;
    auto edges = EdgesOf(*e);
    if (edges.empty()) continue;
    Item it{geom::bbox(edges).xy(), std::move(edges)};
    // Every edge is flattened to z = 0.
    for (Edge &x : it.edges) x.a.z = x.b.z = 0;
    all.add(it.box);
    items.push_back(std::move(it));
  }
  if (items.empty() || !all.contains(p)) return {};
  double size = std::max(all.max.x - all.min.x, all.max.y - all.min.y);
  // The tolerance scales with the extents; a size of 1000 gives 1e-7.
  double tol = std::max(1e-9, size * 1e-10);
  // Search a growing square around the point until the loop found lies inside it.
  double r = std::max(size / 64, 1e-6);
  while (true) {
    geom::Box2 win{{p.x - r, p.y - r}, {p.x + r, p.y + r}};
    bool whole = win.contains(all);
    std::vector<Edge> edges;
    for (const Item &it : items) {
      if (whole || it.box.intersects(win))
        edges.insert(edges.end(), it.edges.begin(), it.edges.end());
    }
    std::vector<Loop> loops = Faces(edges, tol);
    const Loop *outer = nullptr;
    for (const Loop &l : loops) {
      // The smallest positive loop that contains p is the innermost face around it.
      if (l.area <= 0 || !l.box.contains(p)) continue;
      if (geom::locate(l.path, p, tol) != geom::Location::kInside) continue;
      if (!outer || l.area < outer->area) outer = &l;
    }
    // Edges outside the window were left out, so a loop is accepted only when it lies fully inside
    // the window or the window already covers everything.
    bool inside = outer && win.contains(outer->box);
    if (outer && (inside || whole)) {
      std::vector<BulgePolyline> result{ToPolyline(outer->path, true)};
      // Islands: other components inside the outer loop, each by its envelope,
      // unless it lies inside another island.
      std::map<int, const Loop *> envelope;
      for (const Loop &l : loops) {
        // Each other component's envelope is its most negative loop, its outside.
        if (l.component == outer->component || l.area >= 0) continue;
        auto &cur = envelope[l.component];
        if (!cur || l.area < cur->area) cur = &l;
      }
      std::vector<const Loop *> islands;
      for (auto &[c, l] : envelope) {
        Point2 q = l->path.front().a.xy();
        // An island counts only if its first vertex lies inside the outer loop.
        if (geom::locate(outer->path, q, tol) != geom::Location::kInside) continue;
        islands.push_back(l);
      }
      for (const Loop *l : islands) {
        Point2 q = l->path.front().a.xy();
        bool nested = false;
        // An island inside another island is left out, because the enclosing island already covers
        // it.
        for (const Loop *o : islands) {
          if (o != l && o->box.contains(l->box) &&
              geom::locate(o->path, q, tol) == geom::Location::kInside) {
            nested = true;
          }
        }
        if (!nested) result.push_back(ToPolyline(l->path, true));
      }
      return result;
    }
    // If the window already covered everything and no loop was found, there is no boundary.
    if (whole) return {};
    r *= 4;
  }
}

}  // namespace varnoth::cad::hostcmd
