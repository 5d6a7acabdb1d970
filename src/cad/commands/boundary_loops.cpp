// The edit behind BOUNDARY: the loops around a point, found among the curves
// of model space (kept by place in a CurveIndex).

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cad/automation/selection.h"
#include "cad/commands/curve_edits_internal.h"
#include "cad/commands/host_commands.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/geometry/spatial_index.h"
#include "common/parts.h"

namespace varnoth::cad::hostcmd {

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

// The nodes of the graph: a point within tol of a node already made is that
// node. Nodes are kept by square cells of side tol, each cell's nodes chained
// in the order they were made, so that a point meets the same node first
// however the nodes lie in memory.
class Snapper {
 public:
  Snapper(double tol, std::size_t expected) : tol_(tol) {
    cells_.reserve(expected);
    next_.reserve(expected);
  }
  int Id(Point2 p, std::vector<Point2> &vs) {
    long long gx = static_cast<long long>(std::floor(p.x / tol_));
    long long gy = static_cast<long long>(std::floor(p.y / tol_));
    for (long long dx = -1; dx <= 1; ++dx) {
      for (long long dy = -1; dy <= 1; ++dy) {
        auto it = cells_.find(Key(gx + dx, gy + dy));
        if (it == cells_.end()) continue;
        for (int id = it->second.first; id >= 0; id = next_[id]) {
          if (geom::distance(vs[id], p) <= tol_) return id;
        }
      }
    }
    vs.push_back(p);
    int id = static_cast<int>(vs.size()) - 1;
    next_.resize(vs.size(), -1);
    auto [cell, fresh] = cells_.try_emplace(Key(gx, gy), id, id);
    if (!fresh) {
      next_[cell->second.second] = id;
      cell->second.second = id;
    }
    return id;
  }

 private:
  static long long Key(long long x, long long y) { return x * 73856093LL ^ y * 19349663LL; }
  double tol_;
  std::unordered_map<long long, std::pair<int, int>> cells_;  // a cell's first and last node
  std::vector<int> next_;  // the node made after each in its cell, -1 after the last
};

// A piece of the graph between two nodes, as met in either direction: the
// same piece twice (overlapping curves) counts once.
struct PieceKey {
  int a, b;
  long long bulge;  // the bulge in millionths, from a to b
  static PieceKey Of(int a, int b, long long bulge) {
    return a < b ? PieceKey{a, b, bulge} : PieceKey{b, a, -bulge};
  }
  bool operator==(const PieceKey &) const = default;
};

struct PieceKeyHash {
  std::size_t operator()(const PieceKey &k) const {
    const std::uint64_t ends = static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.a)) << 32 |
                               static_cast<std::uint32_t>(k.b);
    return std::hash<std::uint64_t>{}(ends * 0x9E3779B97F4A7C15ULL ^
                                      static_cast<std::uint64_t>(k.bulge));
  }
};

// The curve as drawn in plan (a tilted plane's arcs as the ellipses they are drawn as).
std::vector<Edge> EdgesOf(const Entity &e) {
  if (e.kind() == EntityKind::Ellipse || standsTilted(e)) return entityShape(e).path;
  auto c = CurveOf(e);
  if (!c) return {};
  return std::move(c->path);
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
  // Split every edge where others meet it: the places met, by edge, then each
  // edge's places with its ends in order along it.
  std::vector<std::pair<size_t, double>> met;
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
        met.emplace_back(i, EdgeParam(input[i], q.xy()));
        met.emplace_back(j, EdgeParam(input[j], q.xy()));
      }
      for (Point2 q : Touches(input[i], input[j], tol)) {
        met.emplace_back(i, EdgeParam(input[i], q));
        met.emplace_back(j, EdgeParam(input[j], q));
      }
    }
  }
  std::vector<size_t> cutStart(input.size() + 1, 0);
  for (const auto &[i, t] : met) ++cutStart[i + 1];
  for (size_t i = 0; i < input.size(); ++i) cutStart[i + 1] += cutStart[i] + 2;
  std::vector<double> cuts(cutStart.back());
  {
    std::vector<size_t> at(cutStart.begin(), cutStart.end() - 1);
    for (const auto &[i, t] : met) cuts[at[i]++] = t;
    for (size_t i = 0; i < input.size(); ++i) {
      cuts[at[i]++] = 0;
      cuts[at[i]++] = 1;
      std::sort(cuts.begin() + static_cast<long>(cutStart[i]),
                cuts.begin() + static_cast<long>(cutStart[i + 1]));
    }
  }
  Graph g;
  Snapper snap(tol, 2 * input.size() + met.size());
  std::unordered_set<PieceKey, PieceKeyHash> seen;
  seen.reserve(input.size() + met.size());
  for (size_t i = 0; i < input.size(); ++i) {
    const double *c = cuts.data() + cutStart[i];
    const size_t n = cutStart[i + 1] - cutStart[i];
    for (size_t k = 0; k + 1 < n; ++k) {
      if (c[k + 1] - c[k] < 1e-12) continue;
      Edge piece = EdgePart(input[i], c[k], c[k + 1]);
      int a = snap.Id(piece.a.xy(), g.vertices), b = snap.Id(piece.b.xy(), g.vertices);
      if (a == b) continue;
      if (!seen.insert(PieceKey::Of(a, b, std::llround(piece.bulge * 1e6))).second) continue;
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
  // Outgoing halves of each vertex by angle: those of vertex v are
  // outs[outStart[v]] up to outs[outStart[v + 1]].
  std::vector<size_t> outStart(g.vertices.size() + 1, 0);
  for (size_t k = 0; k < g.halves.size(); ++k) {
    if (alive[k]) ++outStart[g.halves[k].from + 1];
  }
  for (size_t v = 0; v < g.vertices.size(); ++v) outStart[v + 1] += outStart[v];
  std::vector<int> outs(outStart.back());
  {
    std::vector<size_t> at(outStart.begin(), outStart.end() - 1);
    for (size_t k = 0; k < g.halves.size(); ++k) {
      if (alive[k]) outs[at[g.halves[k].from]++] = static_cast<int>(k);
    }
  }
  const auto outOf = [&](size_t v) {
    return std::span<int>(outs.data() + outStart[v], outStart[v + 1] - outStart[v]);
  };
  std::vector<int> posInOut(g.halves.size(), -1);
  for (size_t v = 0; v < g.vertices.size(); ++v) {
    const std::span<int> o = outOf(v);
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
      const std::span<int> o = outOf(he.to);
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
    using Shapes = std::vector<std::pair<SpatialIndex::Id, SpatialIndex::Shape>>;
    const EntityList &ms = d.modelSpace();
    const std::size_t n = ms.size();
    // A large drawing's curves are taken in parts on several cores, each part
    // in drawing order, and joined in that order.
    const std::size_t cores = WorkCores();
    const std::size_t parts = n < 20000 ? 1 : 2 * cores;
    std::vector<Shapes> taken(parts);
    std::vector<geom::Box2> extents(parts);
    RunInParts(
        parts,
        [&](std::size_t k) {
          const std::size_t from = n * k / parts, to = n * (k + 1) / parts;
          taken[k].reserve(to - from);
          for (std::size_t i = from; i < to; ++i) {
            const Entity &e = ms.at(i);
            auto s = ShapeOf(e);
            if (s.path.empty()) continue;
            extents[k].add(geom::bbox(s.path).xy());
            taken[k].push_back({e.handle(), std::move(s)});
          }
        },
        cores);
    Shapes shapes;
    std::size_t count = 0;
    for (const Shapes &t : taken) count += t.size();
    shapes.reserve(count);
    extent = {};
    for (std::size_t k = 0; k < parts; ++k) {
      extent.add(extents[k]);
      std::move(taken[k].begin(), taken[k].end(), std::back_inserter(shapes));
    }
    taken.clear();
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

std::vector<BulgePolyline> BoundaryLoops(const Drawing &d, Point2 p, Point3 *normal) {
  CurveIndex index;
  return BoundaryLoops(d, p, index, normal);
}

namespace {

double Dot3(Point3 a, Point3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The curves of one plane, in its coordinates: the plan's (every curve not standing tilted,
// taken where it is drawn in plan, as flat) or a tilted plane's (the curves drawn in it, and
// the lines and 3-D polylines lying in it), where its arcs are arcs.
struct PlaneCurves {
  Point3 normal{0, 0, 1};
  double height = 0;
  geom::OcsAxes axes;
  geom::Affine toPlan;  // its points as they stand in plan
  std::vector<Edge> edges;
  std::vector<int> source;
  int ordinal = 0;
  bool Tilted() const { return !(normal.x == 0 && normal.y == 0); }
  Point2 Of(Point3 w) const { return {Dot3(axes.x, w), Dot3(axes.y, w)}; }
  bool Holds(Point3 w, double tol) const { return std::abs(Dot3(axes.z, w) - height) <= tol; }
  geom::Box2 PlanBox(const geom::Box2 &b) const {
    if (!Tilted()) return b;
    geom::Box2 out;
    for (Point2 c : {b.min, b.max, Point2{b.min.x, b.max.y}, Point2{b.max.x, b.min.y}})
      out.add(toPlan.apply(geom::with_z(c, 0)).xy());
    return out;
  }
};

}  // namespace

std::vector<BulgePolyline> BoundaryLoops(const Drawing &d, Point2 p, CurveIndex &index,
                                         Point3 *normal) {
  if (normal) *normal = {0, 0, 1};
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
    std::vector<const Entity *> near;
    for (std::uint64_t h : InDrawingOrder(d, index.near(win))) {
      const auto *e = dynamic_cast<const Entity *>(d.handleToObject(h));
      if (e && e->visible() && LayerShown(d, *e)) near.push_back(e);
    }
    // The plan first, then each tilted plane as its curves are met.
    std::vector<PlaneCurves> planes(1);
    for (const Entity *e : near) {
      if (!standsTilted(*e)) continue;
      const geom::Point3 n = extrusionOf(*e);
      const double h = planeHeight(*e);
      auto same = [&](const PlaneCurves &c) {
        return c.Tilted() && Dot3(c.normal, n) > 1 - 1e-12 && std::abs(c.height - h) <= tol;
      };
      if (std::none_of(planes.begin(), planes.end(), same)) {
        PlaneCurves c;
        c.normal = n;
        c.height = h;
        c.axes = geom::ocs_axes(n);
        c.toPlan = geom::ocs_to_plan(n, h);
        planes.push_back(std::move(c));
      }
    }
    for (const Entity *e : near) {
      const bool tilted = standsTilted(*e);
      if (!tilted) {
        PlaneCurves &plan = planes.front();
        for (Edge x : EdgesOf(*e)) {
          x.a.z = x.b.z = 0;
          plan.edges.push_back(x);
          plan.source.push_back(plan.ordinal);
        }
        ++plan.ordinal;
      }
      if (planes.size() == 1 || (!tilted && inObjectCoordinates(*e))) continue;
      const auto curve = CurveOf(*e);
      if (!curve) continue;
      for (size_t k = 1; k < planes.size(); ++k) {
        PlaneCurves &c = planes[k];
        if (tilted) {
          if (Dot3(c.normal, extrusionOf(*e)) <= 1 - 1e-12 ||
              std::abs(c.height - planeHeight(*e)) > tol)
            continue;
          for (Edge x : toEntityPlane(*e, curve->path)) {
            x.a.z = x.b.z = 0;
            c.edges.push_back(x);
            c.source.push_back(c.ordinal);
          }
        } else {
          // A line or a 3-D polyline lying in the plane.
          if (!std::all_of(curve->path.begin(), curve->path.end(),
                           [&](const Edge &x) { return c.Holds(x.a, tol) && c.Holds(x.b, tol); }))
            continue;
          for (const Edge &x : curve->path) {
            c.edges.push_back(Edge{geom::with_z(c.Of(x.a), 0), geom::with_z(c.Of(x.b), 0), 0});
            c.source.push_back(c.ordinal);
          }
        }
        ++c.ordinal;
      }
    }
    // In each plane, the smallest loop around the point where it stands in that plane; of
    // those, the one smallest as drawn in plan.
    const Loop *outer = nullptr;
    const PlaneCurves *in = nullptr;
    double outerPlanArea = 0;
    std::vector<std::vector<Loop>> found(planes.size());
    for (size_t k = 0; k < planes.size(); ++k) {
      const PlaneCurves &c = planes[k];
      if (c.edges.empty()) continue;
      Point2 q = p;
      if (c.Tilted()) {
        const std::optional<geom::Affine> back = geom::inverted(c.toPlan);
        if (!back) continue;
        q = back->apply(geom::with_z(p, 0)).xy();
      }
      found[k] = Faces(c.edges, c.source, tol);
      for (const Loop &l : found[k]) {
        if (l.area <= 0 || !l.box.contains(q)) continue;
        if (geom::locate(l.path, q, tol) != geom::Location::kInside) continue;
        const double planArea = l.area * std::abs(c.normal.z);
        if (!outer || planArea < outerPlanArea) {
          outer = &l;
          in = &c;
          outerPlanArea = planArea;
        }
      }
    }
    bool inside = outer && win.contains(in->PlanBox(outer->box));
    if (outer && (inside || whole)) {
      const std::vector<Loop> &inPlane = found[static_cast<size_t>(in - planes.data())];
      std::vector<BulgePolyline> result{ToPolyline(outer->path, true)};
      // Islands: the other curve groups lying inside the outer loop, each by
      // its outside, unless it lies inside another island.
      std::map<int, const Loop *> envelope;
      for (const Loop &l : inPlane) {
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
      if (in->Tilted()) {
        for (BulgePolyline &b : result) b.elevation = in->height;
        if (normal) *normal = in->normal;
      }
      return result;
    }
    if (whole) return {};
    r *= 4;
  }
}

}  // namespace varnoth::cad::hostcmd
