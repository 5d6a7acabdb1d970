#include "cad/geometry/snap.h"

// Snap points are laid out in an entity's own plane and placed in the world through one frame
// an entity: the arcs and circles are read in that plane by name.
#define VARNOTH_READS_PLANES

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "cad/geometry/block_clip.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/geometry/plane_reader.h"
#include "common/fields.h"
#include "common/parts.h"

namespace varnoth::cad {

namespace g = geom;

namespace {

// A curve of an outline (a circle, an arc, a polyline's arc segment) as drawn and the centre it
// turns about.
struct CurveCentre {
  g::Path piece;
  g::Point3 center;
};

using Frame = SpaceFrame;

g::Point3 P3(const Point3 &p) { return {p.x, p.y, p.z}; }

// An ellipse or an elliptical arc in its own plane, its axes along x and y: a·cos t, b·sin t for
// t from t0 to t1, placed in the world by `placed`.
struct EllipseInPlane {
  Frame placed;
  double a = 0, b = 0, t0 = 0, t1 = 2 * g::kPi;
  g::Point2 at(double t) const { return {a * std::cos(t), b * std::sin(t)}; }
  bool within(double t) const {
    double rel = std::fmod(t - t0, 2 * g::kPi);
    if (rel < 0) rel += 2 * g::kPi;
    return rel <= t1 - t0 + 1e-12;
  }
};

// A B-spline of homogeneous points (x·w, y·w, z·w, w) of degree p over the knots U.
struct Homogeneous {
  int p = 0;
  std::vector<double> U;
  std::vector<std::array<double, 4>> P;

  // Its point at t (within its knots' range), by de Boor's algorithm.
  std::array<double, 4> at(double t) const {
    const std::size_t n = P.size() - 1, deg = static_cast<std::size_t>(p);
    std::size_t k = deg;
    while (k < n && t >= U[k + 1]) ++k;
    std::array<std::array<double, 4>, 16> d{};
    for (std::size_t j = 0; j <= deg; ++j) d[j] = P[j + k - deg];
    for (std::size_t r = 1; r <= deg; ++r)
      for (std::size_t j = deg; j >= r; --j) {
        const std::size_t i = j + k - deg;
        const double den = U[i + deg - r + 1] - U[i];
        const double a = den == 0 ? 0 : (t - U[i]) / den;
        for (std::size_t c = 0; c < 4; ++c) d[j][c] = (1 - a) * d[j - 1][c] + a * d[j][c];
      }
    return d[deg];
  }
  // The B-spline of its first derivative: one degree less, on its inner knots.
  Homogeneous derivative() const {
    Homogeneous out;
    out.p = p - 1;
    out.U.assign(U.begin() + 1, U.end() - 1);
    for (std::size_t i = 0; i + 1 < P.size(); ++i) {
      const double den = U[i + static_cast<std::size_t>(p) + 1] - U[i + 1];
      std::array<double, 4> q{};
      if (den != 0)
        for (std::size_t c = 0; c < 4; ++c) q[c] = p * (P[i + 1][c] - P[i][c]) / den;
      out.P.push_back(q);
    }
    return out;
  }
};

// A spline's curve where it stands: the rational B-spline of its knots, weights and control
// points (all weights 1 where it keeps none), or the curve through its fit points where it keeps
// only those; drawn for t from the knot of its degree to the last control point's.
struct SplineCurve {
  int degree = 3;
  std::vector<double> knots, weights;
  std::vector<g::Point3> control;
  double t0() const { return knots[static_cast<std::size_t>(degree)]; }
  double t1() const { return knots[control.size()]; }
  // The curve with its points in homogeneous form.
  Homogeneous homogeneous() const {
    Homogeneous h;
    h.p = degree;
    h.U = knots;
    for (std::size_t i = 0; i < control.size(); ++i) {
      const double w = weights[i];
      const g::Point3 &q = control[i];
      h.P.push_back({q.x * w, q.y * w, q.z * w, w});
    }
    return h;
  }
};

g::Point3 pointOf(const std::array<double, 4> &h) {
  return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
}

// The curve in chords, as the window draws one of control points: eight to each control point,
// 16 to 2000 in all; `slack` how far in plan it strays from them at most (half as much again as
// it does between the ends of any one).
g::Path chordsOf(const SplineCurve &c, double &slack) {
  const Homogeneous h = c.homogeneous();
  const int n = std::clamp(static_cast<int>(c.control.size()) * 8, 16, 2000);
  const auto at = [&](double share) { return pointOf(h.at(c.t0() + (c.t1() - c.t0()) * share)); };
  g::Path out;
  slack = 0;
  g::Point3 last = at(0);
  for (int i = 1; i <= n; ++i) {
    const g::Point3 next = at(static_cast<double>(i) / n);
    const g::Point3 middle = at((i - 0.5) / n);
    slack = std::max(slack, 1.5 * g::distance(middle.xy(), ((last + next) * 0.5).xy()));
    out.push_back({last, next, 0});
    last = next;
  }
  return out;
}

// A spline's curve in its own coordinates; none for one whose groups make no curve (the
// outline then stands for it).
std::optional<SplineCurve> splineCurveOf(const Spline &sp) {
  SplineCurve c;
  const std::vector<Point3> control = sp.controlPoints();
  c.degree = sp.degree();
  c.knots = sp.knots();
  c.weights = sp.weights();
  const std::size_t n = control.size(), p = static_cast<std::size_t>(std::max(c.degree, 0));
  if (n >= 2 && c.degree >= 1 && c.knots.size() == n + p + 1 && c.degree <= 15 &&
      (c.weights.empty() || c.weights.size() == n)) {
    for (const Point3 &q : control) c.control.push_back(P3(q));
  } else if (std::optional<g::BSpline> fit = fitCurve(sp)) {
    c.degree = fit->degree;
    c.knots = std::move(fit->knots);
    c.control = std::move(fit->control);
    c.weights.clear();
  } else {
    return std::nullopt;
  }
  if (c.weights.empty()) c.weights.assign(c.control.size(), 1.0);
  if (c.knots.size() != c.control.size() + static_cast<std::size_t>(c.degree) + 1 ||
      !std::is_sorted(c.knots.begin(), c.knots.end()) || !(c.t1() > c.t0()) ||
      std::any_of(c.weights.begin(), c.weights.end(), [](double w) { return !(w > 0); }))
    return std::nullopt;
  return c;
}

// The outline of an entity (or of a piece a block reference draws) and its snap points.
struct SnapShape {
  std::uint64_t handle = 0;
  const Entity *entity = nullptr;  // the entity itself (none for a piece a reference draws)
  g::Path path;
  std::vector<g::Point3> ends, mids, centers, quads, nodes, inserts;
  std::vector<CurveCentre> curves;  // the pieces whose centres CEN gives from the curve
  // The outline in its own coordinates (its arcs arcs) and the frame that places it in the
  // world; `planar`: drawn in the plane z = `height` of those coordinates (an arc, a circle, a
  // 2-D polyline).
  g::Path own;
  Frame placed;
  bool planar = false;
  double height = 0;
  // An ellipse's or a spline's curve itself, where NEA and PER take their feet.
  std::optional<EllipseInPlane> ellipse;
  std::shared_ptr<SplineCurve> spline;  // its own, placed with it
  double slack = 0;  // how far the curve strays from `path` in plan (a spline's chords)
  // The clips (in plan) of the clipped references that draw it: a point is shown within all.
  std::shared_ptr<const std::vector<std::vector<g::Point2>>> clips;
  bool shows(const g::Point3 &p) const {
    return !clips || std::all_of(clips->begin(), clips->end(), [&](const auto &polygon) {
      return insidePolygon(polygon, p.xy());
    });
  }
};

// The shape placed by the frame.
void place(SnapShape &s, const Frame &f) {
  s.own = s.path;
  s.placed = f;
  if (s.ellipse) s.ellipse->placed = f * s.ellipse->placed;
  if (!f.identity) {
    if (s.spline)
      for (g::Point3 &p : s.spline->control) p = f.apply(p);
    for (auto *points : {&s.ends, &s.mids, &s.centers, &s.quads, &s.nodes, &s.inserts})
      for (g::Point3 &p : *points) p = f.apply(p);
    s.path = placePath(f, s.path);
    for (CurveCentre &c : s.curves) {
      c.piece = placePath(f, c.piece);
      c.center = f.apply(c.center);
    }
  }
  // A spline's outline: its curve where it stands, in chords.
  if (s.spline) s.path = chordsOf(*s.spline, s.slack);
}

// Whether the direction `angle` from an arc's centre lies within its sweep.
bool withinSweep(const g::Arc &a, double angle) {
  double rel = std::fmod((a.ccw ? 1 : -1) * (angle - a.start_angle), 2 * g::kPi);
  if (rel < 0) rel += 2 * g::kPi;
  return rel <= a.sweep() + 1e-12;
}

// The snaps of a circle or an arc (a polyline's arc segment too) whose outline is `piece`: its
// centre, an arc's middle, and the quadrants within its sweep.
void addArcSnaps(SnapShape &s, const g::Arc &a, bool full, g::Path piece) {
  auto at = [&](double t) {
    return g::Point3{a.center.x + a.radius * std::cos(t), a.center.y + a.radius * std::sin(t),
                     a.center.z};
  };
  s.centers.push_back(a.center);
  s.curves.push_back({std::move(piece), a.center});
  if (!full) s.mids.push_back(at(a.start_angle + (a.ccw ? 1 : -1) * a.sweep() / 2));
  for (int k = 0; k < 4; ++k)
    if (full || withinSweep(a, k * g::kPi / 2)) s.quads.push_back(at(k * g::kPi / 2));
}

// The feet of the perpendiculars from `from` on a path's pieces, in plan: on a straight piece
// between its ends, on an arc piece where the line through its centre meets it.
std::vector<g::Point3> perpendicularFeet(const g::Path &path, g::Point2 from) {
  std::vector<g::Point3> out;
  for (const g::Edge &ed : path) {
    if (ed.is_arc()) {
      const g::Arc a = g::arc_of_edge(ed);
      const g::Point2 c = a.center.xy(), v = from - c;
      const double n = g::norm(v);
      if (n == 0) continue;
      for (const double side : {1.0, -1.0}) {
        const g::Point2 foot = c + v * (side * a.radius / n);
        if (withinSweep(a, std::atan2(foot.y - c.y, foot.x - c.x)))
          out.push_back(g::with_z(foot, ed.a.z));
      }
      continue;
    }
    const g::Point2 d = ed.b.xy() - ed.a.xy();
    const double l2 = g::dot(d, d);
    if (l2 == 0) continue;
    const double t = g::dot(from - ed.a.xy(), d) / l2;
    if (t >= 0 && t <= 1) out.push_back(ed.a + (ed.b - ed.a) * t);
  }
  return out;
}

// The snaps of the outline s.path: its vertices, each segment's middle, and an arc segment's
// centre and quadrants as an arc's.
void addPathSnaps(SnapShape &s, bool closed) {
  for (const g::Edge &ed : s.path) {
    s.ends.push_back(ed.a);
    if (ed.is_arc()) {
      g::Arc a = g::arc_of_edge(ed);
      a.center.z = ed.a.z;
      addArcSnaps(s, a, false, {ed});
    } else {
      s.mids.push_back((ed.a + ed.b) * 0.5);
    }
  }
  if (!closed && !s.path.empty()) s.ends.push_back(s.path.back().b);
}

// A polyline's snaps in its plane's coordinates (where its arcs are arcs), and the frame that
// places them: the polyline as drawn (worldPolylineOf) taken back into its plane.
void addPolylineSnaps(const Entity &e, SnapShape &s, Frame &f) {
  std::optional<g::BulgePolyline> p = worldPolylineOf(e);
  if (!p || p->vertices.empty()) return;
  const std::optional<g::Affine> plan = ocsPlacement(e);
  if (const std::optional<g::Affine> back = plan ? g::inverted(*plan) : std::nullopt) {
    *p = g::transform(*p, *back);
    p->is3d = false;
    p->elevation = planeHeight(e);
    for (g::PolyVertex &v : p->vertices) v.p.z = p->elevation;
    f = planeFrame(e);
  }
  if (p->vertices.size() == 1) {
    s.ends.push_back(p->is3d ? p->vertices[0].p : g::with_z(p->vertices[0].p.xy(), p->elevation));
    return;
  }
  s.path = g::to_path(*p);
  s.planar = !p->is3d;
  s.height = p->elevation;
  addPathSnaps(s, p->closed);
}

// The snaps of one entity in its own coordinates, and the frame that places them in the world.
// A block reference gives its insertion point here (what it draws: addReferenceSnaps).
SnapShape ownShape(const Entity &e, Frame &f) {
  SnapShape s;
  switch (e.kind()) {
    case EntityKind::Line: {
      const auto &l = static_cast<const Line &>(e);
      s.path = g::to_path(g::Segment{P3(l.start()), P3(l.end())});
      addPathSnaps(s, false);
      return s;
    }
    case EntityKind::LwPolyline:
    case EntityKind::Polyline:
      addPolylineSnaps(e, s, f);
      return s;
    case EntityKind::Arc: {
      f = planeFrame(e);
      const g::Arc ga = plane::arcOf(static_cast<const Arc &>(e));
      s.path = g::to_path(ga);
      s.planar = true;
      s.height = ga.center.z;
      s.ends = {ga.start_point(), ga.end_point()};
      addArcSnaps(s, ga, false, s.path);
      return s;
    }
    case EntityKind::Circle: {
      f = planeFrame(e);
      const g::Circle gc = plane::circleOf(static_cast<const Circle &>(e));
      s.path = g::to_path(gc);
      s.planar = true;
      s.height = gc.center.z;
      addArcSnaps(s, g::Arc{gc.center, gc.radius, 0, 0, true}, true, s.path);
      return s;
    }
    case EntityKind::Point:
      s.nodes.push_back(P3(static_cast<const PointEntity &>(e).position()));
      return s;
    case EntityKind::Insert:
      f = planeFrame(e);
      s.inserts.push_back(P3(static_cast<const Insert &>(e).position()));
      return s;
    case EntityKind::Text:
    case EntityKind::Attrib:
    case EntityKind::AttDef:
      f = planeFrame(e);
      s.inserts.push_back(P3(static_cast<const TextBase &>(e).position()));
      return s;
    case EntityKind::MText:
      s.inserts.push_back(P3(static_cast<const MText &>(e).position()));
      return s;
    case EntityKind::Ellipse: {
      // Its plane by its axes: the major one, and the normal × it times the ratio (as drawn).
      const auto &el = static_cast<const Ellipse &>(e);
      const g::Point3 mj = P3(el.majorAxis());
      const g::Point3 mn = g::cross(g::ocs_axes(extrusionOf(el)).z, mj) * el.ratio();
      const double a = std::hypot(mj.x, mj.y, mj.z), b = std::hypot(mn.x, mn.y, mn.z);
      if (!(a > 0) || !(b > 0)) break;
      EllipseInPlane own;
      own.placed = {mj * (1 / a), mn * (1 / b), g::cross(mj * (1 / a), mn * (1 / b)),
                    P3(el.center()), false};
      own.a = a;
      own.b = b;
      own.t0 = el.startParameter();
      own.t1 = el.endParameter();
      while (own.t1 <= own.t0) own.t1 += 2 * g::kPi;
      s.ellipse = own;
      break;  // its outline as drawn, below
    }
    case EntityKind::Spline:
      if (std::optional<SplineCurve> c = splineCurveOf(static_cast<const Spline &>(e)))
        s.spline = std::make_shared<SplineCurve>(std::move(*c));
      break;  // its outline as drawn, below
    default:
      break;
  }
  // Other kinds: the outline as drawn; an open one has ends.
  SpatialIndex::Shape shape = entityShape(e);
  s.path = std::move(shape.path);
  raiseOntoOwnPlane(e, s.path);  // a kind of world points drawn in a plane: at its heights
  if (!shape.filled && !s.path.empty() && !(s.path.front().a.xy() == s.path.back().b.xy()))
    s.ends = {s.path.front().a, s.path.back().b};
  return s;
}

// The pick that the pieces of a block reference are kept for: those with a point or an outline
// within tol of q (all of them for an infinite tol).
struct NearPick {
  g::Point2 q;
  double tol = 0;
  bool keeps(const SnapShape &s) const {
    if (std::isinf(tol)) return true;
    for (const auto *points : {&s.ends, &s.mids, &s.centers, &s.quads, &s.nodes, &s.inserts})
      for (const g::Point3 &p : *points)
        if (g::distance(p.xy(), q) <= tol) return true;
    if (s.path.empty()) return false;
    const auto n = g::nearest(s.path, q);
    return n && n->distance <= tol + s.slack;
  }
};

// The clips (in plan) that a piece of clipped references is shown within; none for none.
using Clips = std::shared_ptr<const std::vector<std::vector<g::Point2>>>;

// The snaps of what a block reference draws, as it draws them: its block's entities placed by
// the reference (`outer` the frame of the reference's owner; nested references followed, a
// block that inserts itself one level) and its visible attributes, each piece near the pick
// kept under the reference's handle. `left` counts down the pieces one reference may expand to.
// `clips`: those of the clipped references it stands in, its pieces kept to them and to its own.
void addReferenceSnaps(const Insert &ins, const Frame &outer, std::uint64_t handle, int depth,
                       std::size_t &left, const NearPick &near, const Clips &clips,
                       std::vector<SnapShape> &out);

void addPiece(const Entity &e, const Frame &outer, std::uint64_t handle, int depth,
              std::size_t &left, const NearPick &near, const Clips &clips,
              std::vector<SnapShape> &out) {
  Frame own;
  SnapShape s = ownShape(e, own);
  s.handle = handle;
  place(s, outer * own);
  s.clips = clips;
  if (clips)
    for (auto *points : {&s.ends, &s.mids, &s.centers, &s.quads, &s.nodes, &s.inserts})
      std::erase_if(*points, [&](const g::Point3 &p) { return !s.shows(p); });
  if (near.keeps(s)) out.push_back(std::move(s));
  if (e.kind() == EntityKind::Insert)
    addReferenceSnaps(static_cast<const Insert &>(e), outer, handle, depth, left, near, clips, out);
}

void addReferenceSnaps(const Insert &ins, const Frame &outer, std::uint64_t handle, int depth,
                       std::size_t &left, const NearPick &near, const Clips &clips,
                       std::vector<SnapShape> &out) {
  Clips within = clips;
  if (std::optional<std::vector<g::Point2>> polygon = placedClipOutline(ins, outer)) {
    auto more = std::make_shared<std::vector<std::vector<g::Point2>>>();
    if (clips) *more = *clips;
    more->push_back(std::move(*polygon));
    within = std::move(more);
  }
  forEachReferencePiece(ins, outer, depth, left, [&](const Entity &piece, const Frame &f) {
    addPiece(piece, f, handle, depth + 1, left, near, within, out);
  });
  // Its attributes are drawn whole.
  for (const Attrib *a : ins.attribs())
    if (!(a->attributeFlags() & 1)) addPiece(*a, outer, handle, depth + 1, left, near, clips, out);
}

// Whether the shape stands in a plane that its frame draws tilted (or scaled unequally), so
// that its arcs are drawn in chords and met in space.
bool drawnInChords(const SnapShape &s) { return s.planar && !keepsArcs(s.placed); }

// A plan point taken into the plane z = height of a frame's coordinates (a shape drawn in
// chords, an ellipse): the point of that plane (in those coordinates) standing there; none in
// a plane seen edge on.
std::optional<g::Point2> ontoOwnPlane(const Frame &f, double height, g::Point2 q) {
  const g::Point3 o = f.apply({0, 0, height});
  const double det = f.x.x * f.y.y - f.y.x * f.x.y;
  const double size =
      std::max({std::fabs(f.x.x), std::fabs(f.x.y), std::fabs(f.y.x), std::fabs(f.y.y)});
  if (!(std::fabs(det) > 1e-12 * size * size)) return std::nullopt;
  const double dx = q.x - o.x, dy = q.y - o.y;
  return g::Point2{(dx * f.y.y - f.y.x * dy) / det, (f.x.x * dy - f.x.y * dx) / det};
}

// A point of that plane where it stands in the world.
g::Point3 fromOwnPlane(const Frame &f, double height, g::Point2 p) {
  return f.apply(g::with_z(p, height));
}
std::optional<g::Point2> ontoOwnPlane(const SnapShape &s, g::Point2 q) {
  return ontoOwnPlane(s.placed, s.height, q);
}
g::Point3 fromOwnPlane(const SnapShape &s, g::Point2 p) {
  return fromOwnPlane(s.placed, s.height, p);
}

// Where f is nought between the steps of an ascending grid: a step where it is, and where it
// changes sign between two steps, the point found to the last bit by halving.
template <class F>
std::vector<double> rootsOver(const std::vector<double> &grid, const F &f) {
  std::vector<double> out;
  if (grid.empty()) return out;
  double t = grid[0], ft = f(t);
  for (std::size_t i = 1; i < grid.size(); ++i) {
    const double u = grid[i], fu = f(u);
    if (ft == 0) {
      out.push_back(t);
    } else if ((ft < 0) != (fu < 0) && fu != 0) {
      double lo = t, hi = u, flo = ft;
      for (int j = 0; j < 200; ++j) {
        const double mid = (lo + hi) / 2;
        if (mid <= lo || mid >= hi) break;
        const double fm = f(mid);
        if ((fm < 0) == (flo < 0)) {
          lo = mid;
          flo = fm;
        } else {
          hi = mid;
        }
      }
      out.push_back(std::fabs(f(lo)) <= std::fabs(f(hi)) ? lo : hi);
    }
    t = u;
    ft = fu;
  }
  return out;
}

// The parameters of the feet of the perpendiculars from p (in the ellipse's plane) on the
// ellipse, within its sweep: where (p − E(t)) · E'(t) changes sign, found to the last bit.
std::vector<double> ellipseFeet(const EllipseInPlane &el, g::Point2 p) {
  const double k = el.a * el.a - el.b * el.b;
  const auto f = [&](double t) {
    const double sn = std::sin(t), cs = std::cos(t);
    return -p.x * el.a * sn + p.y * el.b * cs + k * sn * cs;
  };
  constexpr int kSteps = 720;
  std::vector<double> grid(kSteps + 1);
  for (int i = 0; i <= kSteps; ++i) grid[static_cast<std::size_t>(i)] = 2 * g::kPi * i / kSteps;
  std::vector<double> out = rootsOver(grid, f);
  std::erase_if(out, [&](double x) { return !el.within(x); });
  return out;
}

// The point of the ellipse nearest the plan point q: among the feet from q taken into its
// plane, and an arc's ends.
std::optional<g::Point3> nearestOnEllipse(const EllipseInPlane &el, g::Point2 q) {
  const std::optional<g::Point2> at = ontoOwnPlane(el.placed, 0, q);
  if (!at) return std::nullopt;
  std::vector<double> ts = ellipseFeet(el, *at);
  if (el.t1 - el.t0 < 2 * g::kPi) ts.insert(ts.end(), {el.t0, el.t1});
  std::optional<g::Point2> best;
  for (const double t : ts)
    if (!best || g::distance(el.at(t), *at) < g::distance(*best, *at)) best = el.at(t);
  if (!best) return std::nullopt;
  return fromOwnPlane(el.placed, 0, *best);
}

// A spline's curve and its first derivative, and the plan point feet on it are taken from:
// the point standing there in the plane the curve lies in, or in plan (distances in plan) where
// it lies in none or its plane stands on edge.
class SplineFeet {
 public:
  SplineFeet(const SplineCurve &c, g::Point2 q) : c_(c), curve_(c.homogeneous()) {
    slope_ = curve_.derivative();
    q_ = g::with_z(q, 0);
    if (const std::optional<Frame> f = planeOf(c.control))
      if (const std::optional<g::Point2> at = ontoOwnPlane(*f, 0, q)) {
        q_ = fromOwnPlane(*f, 0, *at);
        plan_ = false;
      }
  }
  g::Point3 at(double t) const { return pointOf(curve_.at(t)); }
  double gap(double t) const { return std::sqrt(dot(at(t) - q_, at(t) - q_)); }
  // The parameters where the line from the point meets the curve at a right angle, or where
  // (at a kink) it turns from one side of one to the other.
  std::vector<double> feet() const {
    // Sign changes of (C − q) · C′ over steps within each span, a kink's among them.
    const std::size_t p = static_cast<std::size_t>(c_.degree), n = c_.control.size();
    std::size_t spans = 0;
    for (std::size_t k = p; k < n; ++k) spans += c_.knots[k] < c_.knots[k + 1];
    const std::size_t steps =
        std::clamp<std::size_t>(8192 / std::max<std::size_t>(spans, 1), 4, 256);
    std::vector<double> grid;
    for (std::size_t k = p; k < n; ++k) {
      const double a = c_.knots[k], b = c_.knots[k + 1];
      if (!(a < b)) continue;
      for (std::size_t i = 0; i < steps; ++i) grid.push_back(a + (b - a) * i / steps);
    }
    grid.push_back(c_.t1());
    return rootsOver(grid, [&](double t) { return turn(t).first; });
  }
  // Whether the line from the point meets the curve at t at a right angle.
  bool square(double t) const {
    const auto [f, size] = turn(t);
    return std::fabs(f) <= 1e-6 * size;
  }

 private:
  double dot(g::Point3 a, g::Point3 b) const {
    return a.x * b.x + a.y * b.y + (plan_ ? 0 : a.z * b.z);
  }
  // (C(t) − q) · C′(t), and the product of the two lengths.
  std::pair<double, double> turn(double t) const {
    const std::array<double, 4> h = curve_.at(t), dh = slope_.at(t);
    const g::Point3 c = pointOf(h);
    const g::Point3 d = (g::Point3{dh[0], dh[1], dh[2]} - c * dh[3]) * (1 / h[3]);
    const g::Point3 off = c - q_;
    return {dot(off, d), std::sqrt(dot(off, off) * dot(d, d))};
  }
  // The plane the points lie in, an orthonormal frame of it about their middle; none where they
  // lie on one line or in no plane.
  static std::optional<Frame> planeOf(const std::vector<g::Point3> &pts) {
    g::Point3 mid{};
    for (const g::Point3 &p : pts) mid = mid + p * (1.0 / static_cast<double>(pts.size()));
    const auto len = [](g::Point3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
    g::Point3 far = mid, n{};
    for (const g::Point3 &p : pts)
      if (len(p - mid) > len(far - mid)) far = p;
    const double size = len(far - mid);
    for (const g::Point3 &p : pts) {
      const g::Point3 c = g::cross(far - mid, p - mid);
      if (len(c) > len(n)) n = c;
    }
    if (!(len(n) > 1e-9 * size * size)) return std::nullopt;
    n = n * (1 / len(n));
    for (const g::Point3 &p : pts) {
      const g::Point3 d = p - mid;
      if (std::fabs(d.x * n.x + d.y * n.y + d.z * n.z) > 1e-9 * size) return std::nullopt;
    }
    const g::OcsAxes ax = g::ocs_axes(n.z < 0 ? n * -1 : n);
    return Frame{ax.x, ax.y, ax.z, mid, false};
  }

  const SplineCurve &c_;
  Homogeneous curve_, slope_;
  g::Point3 q_;
  bool plan_ = true;
};

// The point of a spline's curve nearest the plan point q: among its feet from q and its ends.
g::Point3 nearestOnSpline(const SplineCurve &c, g::Point2 q) {
  const SplineFeet on(c, q);
  double best = c.t0();
  for (const double t : on.feet())
    if (on.gap(t) < on.gap(best)) best = t;
  if (on.gap(c.t1()) < on.gap(best)) best = c.t1();
  return on.at(best);
}

// The point of a curve drawn in chords (or of an ellipse or a spline) nearest the pick taken on
// the curve itself: the point of the curve nearest, in its own plane (where its arcs are arcs),
// the point of that plane standing at the pick; `p` for any other shape.
g::Point3 ontoTiltedCurve(const SnapShape &s, g::Point2 q, g::Point3 p) {
  if (s.ellipse) return nearestOnEllipse(*s.ellipse, q).value_or(p);
  if (s.spline) return nearestOnSpline(*s.spline, q);
  if (!drawnInChords(s)) return p;
  const std::optional<g::Point2> at = ontoOwnPlane(s, q);
  const auto n = at ? g::nearest(s.own, *at) : std::nullopt;
  return n ? fromOwnPlane(s, n->point.xy()) : p;
}

// The feet of the perpendiculars from `from` on a shape: taken in its own plane on a curve
// drawn in chords (where its arcs are arcs), on an ellipse and on a spline, in plan on any other.
std::vector<g::Point3> perpendicularFeetOn(const SnapShape &s, g::Point2 from) {
  std::vector<g::Point3> out;
  if (s.ellipse) {
    const EllipseInPlane &el = *s.ellipse;
    if (const std::optional<g::Point2> at = ontoOwnPlane(el.placed, 0, from))
      for (const double t : ellipseFeet(el, *at))
        out.push_back(fromOwnPlane(el.placed, 0, el.at(t)));
    return out;
  }
  if (s.spline) {
    const SplineFeet on(*s.spline, from);
    for (const double t : on.feet())
      if (on.square(t)) out.push_back(on.at(t));
    return out;
  }
  if (!drawnInChords(s)) return perpendicularFeet(s.path, from);
  const std::optional<g::Point2> at = ontoOwnPlane(s, from);
  if (at)
    for (const g::Point3 &p : perpendicularFeet(s.own, *at)) out.push_back(fromOwnPlane(s, p.xy()));
  return out;
}

// A shape where it stands in space, to be met there: an entity's by its own reader; a piece a
// reference draws in a plane by that plane placed, its arcs kept where the frame keeps them
// round; any other by its outline of world points.
SpaceCurve spaceCurveOfShape(const SnapShape &s) {
  if (s.entity)
    if (std::optional<SpaceCurve> c = spaceCurveOf(*s.entity)) return std::move(*c);
  SpaceCurve c;
  c.world = s.path;
  if (!s.planar) return c;
  const Frame &f = s.placed;
  g::Point3 n = g::cross(f.x, f.y);
  const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (!(len > 0)) return c;
  n = n * (1 / len);
  const g::OcsAxes axes = g::ocs_axes(n);
  const auto dot3 = [](g::Point3 a, g::Point3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  const auto of = [&](g::Point3 w) { return g::Point3{dot3(axes.x, w), dot3(axes.y, w), 0}; };
  c.axes = axes;
  c.height = dot3(n, f.apply({0, 0, s.height}));
  // The frame's plane axes in the plane's own: arcs stay arcs where they are a similarity.
  const g::Point3 u = of(f.x), v = of(f.y);
  const double nu = u.x * u.x + u.y * u.y, nv = v.x * v.x + v.y * v.y;
  const double big = std::max(nu, nv);
  const bool round =
      std::fabs(nu - nv) <= 1e-9 * big && std::fabs(u.x * v.x + u.y * v.y) <= 1e-9 * big;
  const double sense = u.x * v.y - u.y * v.x < 0 ? -1 : 1;
  for (const g::Edge &e : round ? s.own : s.path) {
    const g::Point3 a = of(round ? fromOwnPlane(s, e.a.xy()) : e.a);
    const g::Point3 b = of(round ? fromOwnPlane(s, e.b.xy()) : e.b);
    c.inPlane.push_back(
        {g::with_z(a.xy(), c.height), g::with_z(b.xy(), c.height), round ? e.bulge * sense : 0});
  }
  return c;
}

// The snaps of an entity near the pick in the world: its own, and a block reference's pieces.
void addSnapShapes(const Entity &e, const NearPick &near, std::vector<SnapShape> &out) {
  Frame f;
  SnapShape s = ownShape(e, f);
  s.handle = e.handle();
  s.entity = &e;
  place(s, f);
  out.push_back(std::move(s));
  if (e.kind() == EntityKind::Insert) {
    std::size_t left = kMaxPiecesPerReference;
    addReferenceSnaps(static_cast<const Insert &>(e), {}, e.handle(), 0, left, near, nullptr, out);
  }
}

}  // namespace

std::optional<SnapPoint> findSnap(const std::vector<const Entity *> &candidates, g::Point2 q,
                                  double tol, int osmode, bool onObject,
                                  std::optional<g::Point2> from) {
  if (osmode <= 0 || (osmode & kSnapOff)) return std::nullopt;
  std::vector<SnapShape> shapes;
  const NearPick near{q, tol};
  std::size_t looked = 0;
  for (const Entity *e : candidates) {
    if (!e) continue;
    addSnapShapes(*e, near, shapes);
    if (++looked >= 24) break;
  }
  std::optional<SnapPoint> best;
  double bestD = tol;
  auto offer = [&](int mode, const g::Point3 &p, std::uint64_t h) {
    if (!(osmode & mode)) return;
    double dd = g::distance(p.xy(), q);
    if (dd <= bestD) {
      bestD = dd;
      best = SnapPoint{mode, p, h};
    }
  };
  auto offerPoints = [&](const SnapShape &s) {
    for (const auto &p : s.ends) offer(kSnapEnd, p, s.handle);
    for (const auto &p : s.mids) offer(kSnapMid, p, s.handle);
    for (const auto &p : s.centers) offer(kSnapCenter, p, s.handle);
    for (const auto &p : s.quads) offer(kSnapQuadrant, p, s.handle);
    for (const auto &p : s.nodes) offer(kSnapNode, p, s.handle);
    for (const auto &p : s.inserts) offer(kSnapInsertion, p, s.handle);
    if (from && (osmode & kSnapPerpendicular))
      for (const auto &p : perpendicularFeetOn(s, *from))
        if (s.shows(p)) offer(kSnapPerpendicular, p, s.handle);
  };
  for (const SnapShape &s : shapes) offerPoints(s);
  if (osmode & kSnapIntersection) {
    for (std::size_t a = 0; a < shapes.size(); ++a)
      for (std::size_t b = a + 1; b < shapes.size(); ++b) {
        const SnapShape &sa = shapes[a], &sb = shapes[b];
        if (sa.path.empty() || sb.path.empty()) continue;
        // Where one stands tilted, where the two meet in space.
        const bool inSpace = drawnInChords(sa) || drawnInChords(sb);
        for (const auto &p : !inSpace ? g::intersect(sa.path, sb.path)
                             : sa.entity && sb.entity
                                 ? meetingsOf(*sa.entity, *sb.entity)
                                 : meetingsInSpace(spaceCurveOfShape(sa), spaceCurveOfShape(sb)))
          if (sa.shows(p) && sb.shows(p)) offer(kSnapIntersection, p, sa.handle);
      }
  }
  // The centre of a circle or an arc under the cursor, however far it lies,
  // as a surveyor takes it by pointing at the curve: when no point lies
  // near, the curve nearest the cursor gives its centre.
  if (!best && (osmode & kSnapCenter)) {
    double cd = tol;
    for (const SnapShape &s : shapes)
      for (const CurveCentre &c : s.curves) {
        auto n = g::nearest(c.piece, q);
        if (n && n->distance <= cd && s.shows(n->point)) {
          cd = n->distance;
          best = SnapPoint{kSnapCenter, c.center, s.handle};
        }
      }
  }
  if (best || !(onObject || (osmode & kSnapNearest))) return best;
  // The object whose outline passes nearest q within tol, and its point there.
  const SnapShape *under = nullptr;
  g::Point3 onUnder;
  double ud = tol;
  for (const SnapShape &s : shapes) {
    if (s.path.empty()) continue;
    auto n = g::nearest(s.path, q);
    const double d = n ? std::max(0.0, n->distance - s.slack) : 0;
    if (n && d <= ud && s.shows(n->point)) {
      ud = d;
      under = &s;
      onUnder = n->point;
    }
  }
  if (!under) return best;
  if (osmode & kSnapNearest) {
    const g::Point3 on = ontoTiltedCurve(*under, q, onUnder);
    return SnapPoint{kSnapNearest, under->shows(on) ? on : onUnder, under->handle};
  }
  // The object under the aperture gives its point of the mode nearest the
  // pick, however far along it that lies.
  bestD = std::numeric_limits<double>::infinity();
  offerPoints(*under);
  return best;
}

std::optional<SnapPoint> findSnap(const Drawing &d, const SpatialIndex &index, g::Point2 q,
                                  double tol, int osmode, bool onObject,
                                  std::optional<g::Point2> from) {
  if (osmode <= 0 || (osmode & kSnapOff)) return std::nullopt;
  g::Box2 box{{q.x - tol, q.y - tol}, {q.x + tol, q.y + tol}};
  std::vector<const Entity *> near;
  for (auto id : index.candidates(box)) {
    const auto *e = dynamic_cast<const Entity *>(d.handleToObject(id));
    if (!e || e->inPaperSpace()) continue;
    const Layer *l = d.layer(e->layer());
    if (l && (!l->isOn() || l->frozen())) continue;
    near.push_back(e);
  }
  // The nearest entities first, so that the 24 looked at are those that count.
  if (near.size() > 24) {
    std::vector<std::pair<double, const Entity *>> byDistance;
    for (const Entity *e : near) {
      auto n = nearestPoint(*e, q);
      byDistance.push_back({n ? g::distance(n->xy(), q) : tol, e});
    }
    std::stable_sort(byDistance.begin(), byDistance.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    near.clear();
    for (const auto &[dist, e] : byDistance) near.push_back(e);
  }
  return findSnap(near, q, tol, osmode, onObject, from);
}

std::optional<g::Point3> snapOnEntity(const Entity &e, g::Point2 at, int mode,
                                      std::optional<g::Point2> from) {
  if (mode <= 0 || (mode & kSnapOff)) return std::nullopt;
  auto s = findSnap({&e}, at, std::numeric_limits<double>::infinity(), mode, false, from);
  if (!s) return std::nullopt;
  return s->p;
}

namespace {

// The modes by CAD's names (the first three letters of each name are its
// shortest form) and the names CAD lists them by.
struct SnapModeName {
  const char *name;
  int mode;
  const char *chinese;
  bool snapped;  // this program snaps to it
};
constexpr SnapModeName kSnapModeNames[] = {
    {"ENDPOINT", kSnapEnd, "端点", true},
    {"MIDPOINT", kSnapMid, "中点", true},
    {"CENTER", kSnapCenter, "圆心", true},
    {"GCENTER", kSnapGeometricCenter, "几何中心", false},
    {"NODE", kSnapNode, "节点", true},
    {"QUADRANT", kSnapQuadrant, "象限点", true},
    {"INTERSECTION", kSnapIntersection, "交点", true},
    {"EXTENSION", kSnapExtension, "延伸", false},
    {"INSERTION", kSnapInsertion, "插入点", true},
    {"PERPENDICULAR", kSnapPerpendicular, "垂足", true},
    {"TANGENT", kSnapTangent, "切点", false},
    {"NEAREST", kSnapNearest, "最近点", true},
    {"APPINT", kSnapApparent, "外观交点", false},
    {"PARALLEL", kSnapParallel, "平行", false},
};

// A snap mode's name as typed, for comparison: blanks cut, upper case, a
// leading "_" (the English name, whatever the language) dropped.
std::string SnapWord(std::string_view typed) {
  std::string w = UpperAscii(TrimBlanks(typed));
  if (!w.empty() && w[0] == '_') w.erase(0, 1);
  return w;
}

// Whether `word` (upper case) names `full`: its first three letters at least.
bool Abbreviates(const std::string &word, std::string_view full) {
  return word.size() >= 3 && word.size() <= full.size() && full.substr(0, word.size()) == word;
}

}  // namespace

SnapModeList parseSnapModes(std::string_view list, int current) {
  SnapModeList r;
  int modes = 0;
  bool any = false;
  // A full-width comma, as a Chinese keyboard types it, separates as "," does.
  constexpr std::string_view kWideComma = "，";
  std::string text;
  for (size_t i = 0; i < list.size();) {
    const bool wide = list.substr(i, kWideComma.size()) == kWideComma;
    text += wide ? ',' : list[i];
    i += wide ? kWideComma.size() : 1;
  }
  std::string_view rest = text;
  while (true) {
    const size_t comma = rest.find(',');
    const std::string typed = TrimBlanks(rest.substr(0, comma));
    const std::string word = SnapWord(typed);
    if (!word.empty()) {
      any = true;
      const SnapModeName *named = nullptr;
      for (const SnapModeName &n : kSnapModeNames)
        if (Abbreviates(word, n.name)) named = &n;
      if (word == "NONE" || word == "NON" || typed == "无") {
        modes = 0;
      } else if (word == "OFF") {
        modes = (current & ~kSnapOff) | kSnapOff;
      } else if (!named || !named->snapped) {
        r.refused = typed;
        r.unsupported = named != nullptr;
        return r;
      } else {
        modes = (modes & ~kSnapOff) | named->mode;
      }
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (!any) return r;
  r.modes = modes;
  return r;
}

std::string snapModeNames(int osmode) {
  std::string out;
  for (const SnapModeName &n : kSnapModeNames) {
    if (!(osmode & n.mode)) continue;
    if (!out.empty()) out += ",";
    out += n.chinese;
  }
  return out.empty() ? "无" : out;
}

int SnapOverride(std::string_view word) {
  const std::string w = SnapWord(word);
  if (w == "NON") return kSnapOff;
  // A mode snapped here, by the shortest form of its name.
  for (const SnapModeName &n : kSnapModeNames)
    if (n.snapped && std::string_view(n.name).substr(0, 3) == w) return n.mode;
  return 0;
}

const SpatialIndex &ModelIndex::of(const Drawing &d) {
  // Model space by the owner where the drawing keeps owners (R13 on), else
  // by looking (new entities sit at the end of the list).
  auto inModel = [&](const Entity &e) {
    const std::uint64_t o = e.ownerHandle(), ms = d.modelSpace().ownerHandle();
    if (o != 0 && ms != 0) return o == ms;
    return d.modelSpace().indexOf(e) >= 0;
  };
  auto rebuild = [&] {
    // A large drawing is indexed in parts on several cores. An entity still kept as the file's
    // text goes back to it once its shape is taken, as the window's scene does, so that the
    // groups of a city's drawing are never all held at once.
    const EntityList &ms = d.modelSpace();
    const std::size_t n = ms.size();
    const std::size_t cores = WorkCores();
    const std::size_t parts = n < 20000 ? 1 : 2 * cores;
    std::vector<SpatialIndex::Batch> batches(parts);
    RunInParts(
        parts,
        [&](std::size_t k) {
          for (std::size_t i = n * k / parts; i < n * (k + 1) / parts; ++i) {
            const Entity &e = ms.at(i);
            const GroupsReadOnce once(e);
            if (!e.inPaperSpace()) {
              SpatialIndex::Shape s = entityShape(e);
              if (!s.path.empty()) batches[k].add(e.handle(), s);
            }
          }
        },
        cores);
    index_.rebuild(std::move(batches));
    rank_.clear();
    rank_.reserve(n);
    nextRank_ = 0;
    for (const auto &e : ms) rank_.emplace(e->handle(), nextRank_++);
  };
  std::vector<std::uint64_t> log;
  bool follow = source_ == &d && d.changesSince(revision_, log) && log.size() < 50000;
  for (std::size_t i = 0; follow && i < log.size(); ++i) {
    const std::uint64_t h = log[i] & ~Drawing::kRemoved;
    const Record *r = d.handleToObject(h);
    if (!r || (log[i] & Drawing::kRemoved)) {
      index_.remove(h);
      rank_.erase(h);
      continue;
    }
    // A vertex or attribute stands for its owner; a change inside a block
    // moves every reference to it, so the index is made afresh.
    const auto *e = dynamic_cast<const Entity *>(r);
    if (e && !inModel(*e)) {
      const auto *owner = dynamic_cast<const Entity *>(d.handleToObject(r->ownerHandle()));
      if (owner && inModel(*owner)) {
        e = owner;
      } else if (!e->inPaperSpace() &&
                 (!owner || r->ownerHandle() != d.paperSpace().ownerHandle())) {
        follow = false;
        break;
      } else {
        continue;
      }
    }
    if (!e) continue;
    if (!rank_.count(e->handle())) rank_[e->handle()] = nextRank_++;
    SpatialIndex::Shape s = entityShape(*e);
    if (!e->inPaperSpace() && !s.path.empty()) {
      index_.insert(e->handle(), std::move(s));
    } else {
      index_.remove(e->handle());
    }
  }
  if (!follow) rebuild();
  source_ = &d;
  revision_ = d.revision();
  return index_;
}

std::vector<std::uint64_t> ModelIndex::inDrawingOrder(
    const std::vector<std::uint64_t> &handles) const {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> keyed;
  for (std::uint64_t h : handles) {
    auto it = rank_.find(h);
    if (it != rank_.end()) keyed.push_back({it->second, h});
  }
  std::sort(keyed.begin(), keyed.end());
  keyed.erase(std::unique(keyed.begin(), keyed.end()), keyed.end());
  std::vector<std::uint64_t> out;
  out.reserve(keyed.size());
  for (const auto &k : keyed) out.push_back(k.second);
  return out;
}

}  // namespace varnoth::cad
