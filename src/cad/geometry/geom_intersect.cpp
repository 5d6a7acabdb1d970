// Where curves meet: the crossings of edges and paths, a path's crossings with itself, and
// where a point or a path lies against a polygon.

#include "cad/geometry/geom.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "cad/geometry/geom_edges.h"

namespace varnoth::cad::geom {

namespace {

struct Hit {
  double t = 0;  // parameter along the first edge
  double u = 0;  // parameter along the second edge
  Point2 p;
};

// Intersections of two edges in 2-D, ordered along the first edge. tol is a distance.
std::vector<Hit> edge_hits(const Edge &e1, const Edge &e2, double tol) {
  std::vector<Hit> out;
  // Work relative to the first edge's start for precision at large coordinates.
  Point2 o = e1.a.xy();
  Edge l1 = e1, l2 = e2;
  auto shift = [&](Point3 p) { return Point3{p.x - o.x, p.y - o.y, p.z}; };
  l1.a = shift(l1.a);
  l1.b = shift(l1.b);
  l2.a = shift(l2.a);
  l2.b = shift(l2.b);
  auto emit = [&](double t, double u, Point2 p) { out.push_back({t, u, p + o}); };

  bool arc1 = l1.is_arc(), arc2 = l2.is_arc();
  if (!arc1 && !arc2) {
    Point2 a1 = l1.a.xy(), a2 = l2.a.xy();
    Point2 d1 = l1.b.xy() - a1, d2 = l2.b.xy() - a2;
    double n1 = norm(d1), n2 = norm(d2);
    if (n1 <= tol && n2 <= tol) {
      if (distance(a1, a2) <= tol) emit(0, 0, a1);
      return out;
    }
    if (n1 <= tol) {
      double u = std::clamp(dot(a1 - a2, d2) / (n2 * n2), 0.0, 1.0);
      if (distance(a2 + d2 * u, a1) <= tol) emit(0, u, a1);
      return out;
    }
    if (n2 <= tol) {
      double t = std::clamp(dot(a2 - a1, d1) / (n1 * n1), 0.0, 1.0);
      if (distance(a1 + d1 * t, a2) <= tol) emit(t, 0, a2);
      return out;
    }
    double den = cross(d1, d2);
    if (std::fabs(den) <= 1e-12 * n1 * n2) {
      // Parallel: only collinear pieces meet; report the ends of the overlap.
      if (std::fabs(cross(d1, a2 - a1)) / n1 > tol) return out;
      double ta = dot(a2 - a1, d1) / (n1 * n1);
      double tb = dot(l2.b.xy() - a1, d1) / (n1 * n1);
      double lo = std::max(0.0, std::min(ta, tb)), hi = std::min(1.0, std::max(ta, tb));
      double ttol = tol / n1;
      if (lo > hi + ttol) return out;
      auto u_of = [&](double t) {
        return std::clamp(dot(a1 + d1 * t - a2, d2) / (n2 * n2), 0.0, 1.0);
      };
      if ((hi - lo) * n1 <= tol) {
        double t = std::clamp((lo + hi) / 2, 0.0, 1.0);
        emit(t, u_of(t), a1 + d1 * t);
      } else {
        emit(lo, u_of(lo), a1 + d1 * lo);
        emit(hi, u_of(hi), a1 + d1 * hi);
      }
      return out;
    }
    Point2 w = a2 - a1;
    double t = cross(w, d2) / den, u = cross(w, d1) / den;
    double t1 = tol / n1, t2 = tol / n2;
    if (t < -t1 || t > 1 + t1 || u < -t2 || u > 1 + t2) return out;
    t = std::clamp(t, 0.0, 1.0);
    u = std::clamp(u, 0.0, 1.0);
    emit(t, u, a1 + d1 * t);
    return out;
  }
  if (!arc1 && arc2) {
    std::vector<Hit> h = edge_hits(e2, e1, tol);
    for (Hit &x : h) std::swap(x.t, x.u);
    std::sort(h.begin(), h.end(), [](const Hit &x, const Hit &y) { return x.t < y.t; });
    return h;
  }
  if (arc1 && !arc2) {
    ArcGeo g = arc_geo(l1);
    Point2 a = l2.a.xy(), d = l2.b.xy() - a;
    double n = norm(d);
    double angtol = tol / g.r;
    auto try_point = [&](Point2 p, double u) {
      auto t = arc_param(g, std::atan2(p.y - g.c.y, p.x - g.c.x), angtol);
      if (t) out.push_back({*t, u, p + o});
    };
    if (n <= tol) {
      if (std::fabs(distance(a, g.c) - g.r) <= tol) try_point(a, 0);
      return out;
    }
    Point2 f = a - g.c;
    double t0 = -dot(f, d) / (n * n);
    Point2 foot = a + d * t0;
    double h = distance(foot, g.c);
    double ut = tol / n;
    if (h > g.r + tol) return out;
    if (std::fabs(h - g.r) <= tol) {
      if (t0 >= -ut && t0 <= 1 + ut) try_point(foot, std::clamp(t0, 0.0, 1.0));
    } else {
      double dt = std::sqrt(std::max(0.0, g.r * g.r - h * h)) / n;
      for (double u : {t0 - dt, t0 + dt}) {
        if (u >= -ut && u <= 1 + ut) try_point(a + d * u, std::clamp(u, 0.0, 1.0));
      }
    }
    std::sort(out.begin(), out.end(), [](const Hit &x, const Hit &y) { return x.t < y.t; });
    return out;
  }
  // Arc with arc.
  ArcGeo g1 = arc_geo(l1), g2 = arc_geo(l2);
  double at1 = tol / g1.r, at2 = tol / g2.r;
  auto on_both = [&](Point2 p) {
    auto t = arc_param(g1, std::atan2(p.y - g1.c.y, p.x - g1.c.x), at1);
    auto u = arc_param(g2, std::atan2(p.y - g2.c.y, p.x - g2.c.x), at2);
    if (t && u) out.push_back({*t, *u, p + o});
  };
  double d = distance(g1.c, g2.c);
  if (d <= tol) {
    if (std::fabs(g1.r - g2.r) > tol) return out;
    // Same circle: the ends of each arc that lie on the other.
    for (Point2 p : {l2.a.xy(), l2.b.xy(), l1.a.xy(), l1.b.xy()}) on_both(p);
  } else {
    if (d > g1.r + g2.r + tol || d < std::fabs(g1.r - g2.r) - tol) return out;
    Point2 u = (g2.c - g1.c) * (1 / d);
    double a = (g1.r * g1.r - g2.r * g2.r + d * d) / (2 * d);
    double h2 = g1.r * g1.r - a * a;
    if (std::fabs(d - (g1.r + g2.r)) <= tol || std::fabs(d - std::fabs(g1.r - g2.r)) <= tol ||
        h2 <= 0) {
      on_both(g1.c + u * a);
    } else {
      double h = std::sqrt(h2);
      on_both(g1.c + u * a + left_normal(u) * h);
      on_both(g1.c + u * a - left_normal(u) * h);
    }
  }
  std::sort(out.begin(), out.end(), [](const Hit &x, const Hit &y) { return x.t < y.t; });
  // Drop repeats (the same point reached twice in the same-circle case).
  std::vector<Hit> uniq;
  for (const Hit &x : out) {
    bool dup = false;
    for (const Hit &y : uniq) dup = dup || distance(x.p, y.p) <= tol;
    if (!dup) uniq.push_back(x);
  }
  return uniq;
}

void add_unique(std::vector<Point3> &pts, Point3 p, double tol) {
  for (const Point3 &q : pts) {
    if (distance(q.xy(), p.xy()) <= tol) return;
  }
  pts.push_back(p);
}

double edge_z_at(const Edge &e, double t) {
  if (e.is_arc()) return e.a.z;
  return e.a.z + (e.b.z - e.a.z) * t;
}

}  // namespace

// ---- Intersections ---------------------------------------------------------------------------

std::vector<Point3> intersect(const Edge &e1, const Edge &e2) {
  double tol = kRelTol * std::max({1.0, edge_plan_length(e1), edge_plan_length(e2)});
  std::vector<Point3> out;
  for (const Hit &h : edge_hits(e1, e2, tol)) add_unique(out, with_z(h.p, edge_z_at(e1, h.t)), tol);
  return out;
}

std::vector<Point3> intersect(const Path &p1, const Path &p2) {
  std::vector<Point3> out;
  if (p1.empty() || p2.empty()) return out;
  double tol = kRelTol * std::max(path_scale(p1), path_scale(p2));
  std::vector<Box2> boxes2;
  boxes2.reserve(p2.size());
  for (const Edge &e : p2) boxes2.push_back(edge_box2(e));
  for (const Edge &e1 : p1) {
    Box2 b1 = edge_box2(e1);
    b1.min = b1.min - Point2{tol, tol};
    b1.max = b1.max + Point2{tol, tol};
    std::vector<Hit> hits;
    for (std::size_t j = 0; j < p2.size(); ++j) {
      if (!b1.intersects(boxes2[j])) continue;
      for (const Hit &h : edge_hits(e1, p2[j], tol)) hits.push_back(h);
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit &x, const Hit &y) { return x.t < y.t; });
    for (const Hit &h : hits) add_unique(out, with_z(h.p, edge_z_at(e1, h.t)), tol);
  }
  return out;
}

namespace {

// meet() with the boxes of the second path's edges and its scale given.
bool meet(const Path &p1, const Path &p2, const std::vector<Box2> &boxes2, double scale2) {
  if (p1.empty() || p2.empty()) return false;
  const double tol = kRelTol * std::max(path_scale(p1), scale2);
  for (const Edge &e1 : p1) {
    Box2 b1 = edge_box2(e1);
    b1.min = b1.min - Point2{tol, tol};
    b1.max = b1.max + Point2{tol, tol};
    for (std::size_t j = 0; j < p2.size(); ++j)
      if (b1.intersects(boxes2[j]) && !edge_hits(e1, p2[j], tol).empty()) return true;
  }
  return false;
}

}  // namespace

bool meet(const Path &p1, const Path &p2) {
  const PreparedPolygon second(p2);
  return meet(p1, p2, second.boxes, second.scale);
}

PreparedPolygon::PreparedPolygon(const Path &polygon) : outline(polygon) {
  boxes.reserve(polygon.size());
  for (const Edge &e : polygon) boxes.push_back(edge_box2(e));
  scale = path_scale(polygon);
}

std::vector<Point3> self_intersections(const Path &p) {
  std::vector<Point3> out;
  std::size_t n = p.size();
  double tol = kRelTol * path_scale(p);
  bool closed = n > 1 && distance(p.front().a.xy(), p.back().b.xy()) <= tol;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      bool adjacent = j == i + 1 || (closed && i == 0 && j == n - 1);
      for (const Hit &h : edge_hits(p[i], p[j], tol)) {
        // Neighbours meet at their shared vertex; that is no crossing.
        if (adjacent) {
          bool at_shared =
              (j == i + 1) ? (h.t >= 1 - 1e-9 && h.u <= 1e-9) : (h.t <= 1e-9 && h.u >= 1 - 1e-9);
          if (at_shared) continue;
        }
        add_unique(out, with_z(h.p, edge_z_at(p[i], h.t)), tol);
      }
    }
  }
  return out;
}

// ---- Point in polygon ------------------------------------------------------------------------

namespace {

// Whether q lies on the chord of an arc edge, strictly between its ends (the
// centre of a half circle lies on its chord): there the chord's side, and so
// a ray along it, tells nothing.
bool on_chord(const Edge &e, Point2 q) {
  const Point2 a = e.a.xy(), b = e.b.xy();
  const Point2 d = b - a;
  const double l2 = dot(d, d);
  if (l2 == 0) return false;
  if (std::abs(cross(d, q - a)) > 1e-12 * l2) return false;
  const double t = dot(q - a, d) / l2;
  return t > 0 && t < 1;
}

// The turns the closed path makes about q (q off the path), from the angle
// each edge sweeps as seen from q: a line its chord's angle, an arc its
// chord's angle and a whole turn more where q lies between the chord and the
// arc, half a turn its way where q lies on the chord.
long winding(const Path &closed, Point2 q) {
  double sum = 0;
  for (const Edge &e : closed) {
    const Point2 a = e.a.xy() - q, b = e.b.xy() - q;
    if (e.is_arc() && on_chord(e, q)) {
      sum += e.bulge > 0 ? kPi : -kPi;
      continue;
    }
    sum += std::atan2(cross(a, b), dot(a, b));
    if (e.is_arc()) {
      const ArcGeo g = arc_geo(e);
      if (distance(q, g.c) < g.r && cross(b - a, q - e.a.xy()) * e.bulge < 0)
        sum += e.bulge > 0 ? 2 * kPi : -2 * kPi;
    }
  }
  return std::lround(sum / (2 * kPi));
}

}  // namespace

Location locate(const Path &poly, Point2 q, double tol) {
  if (poly.empty()) return Location::kOutside;
  Path closed = poly;
  if (!(closed.back().b.xy() == closed.front().a.xy())) {
    closed.push_back(Edge{closed.back().b, closed.front().a, 0});
  }
  auto np = nearest(closed, q);
  if (np && np->distance <= tol) return Location::kBoundary;
  bool in = false;
  // Even-odd over the polygon of chords, then each arc flips the parity inside its segment.
  for (const Edge &e : closed) {
    Point2 a = e.a.xy(), b = e.b.xy();
    if (e.is_arc() && on_chord(e, q)) {
      // Even-odd by the turns about q, which the chord cannot tell.
      return winding(closed, q) % 2 != 0 ? Location::kInside : Location::kOutside;
    }
    if ((a.y > q.y) != (b.y > q.y)) {
      double x = a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (x > q.x) in = !in;
    }
    if (e.is_arc()) {
      ArcGeo g = arc_geo(e);
      if (distance(q, g.c) < g.r && cross(b - a, q - a) * e.bulge < 0) in = !in;
    }
  }
  return in ? Location::kInside : Location::kOutside;
}

bool inside_or_on(const Path &polygon, Point2 q) {
  return locate(polygon, q, kRelTol * path_scale(polygon)) != Location::kOutside;
}

Path polygon_path(const std::vector<Point2> &pts) {
  Path out;
  std::size_t n = pts.size();
  if (n > 1 && pts.front() == pts.back()) --n;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(Edge{with_z(pts[i], 0), with_z(pts[(i + 1) % n], 0), 0});
  }
  return out;
}

Path box_path(const Box2 &b) {
  return polygon_path({b.min, {b.max.x, b.min.y}, b.max, {b.min.x, b.max.y}});
}

bool touches_polygon(const Path &path, const PreparedPolygon &polygon) {
  if (path.empty() || polygon.outline.empty()) return false;
  if (meet(path, polygon.outline, polygon.boxes, polygon.scale)) return true;
  return inside_or_on(polygon.outline, path.front().a.xy());
}

bool touches_polygon(const Path &path, const Path &polygon) {
  return touches_polygon(path, PreparedPolygon(polygon));
}

namespace {

// Every sample of the path (ends, meeting points with the outline and the
// middles between them) against the polygon; `outlineCounts` lets a sample on
// the outline pass.
bool path_in_polygon(const Path &path, const Path &polygon, bool outlineCounts) {
  if (path.empty() || polygon.empty()) return false;
  const auto fails = [&](Location l) {
    return l == Location::kOutside || (!outlineCounts && l == Location::kBoundary);
  };
  double tol = kRelTol * std::max(path_scale(path), path_scale(polygon));
  Path closed = polygon;
  if (!(closed.back().b.xy() == closed.front().a.xy())) {
    closed.push_back(Edge{closed.back().b, closed.front().a, 0});
  }
  for (const Edge &e : path) {
    std::vector<double> ts{0, 1};
    for (const Edge &f : closed) {
      for (const Hit &h : edge_hits(e, f, tol)) ts.push_back(h.t);
    }
    std::sort(ts.begin(), ts.end());
    for (std::size_t k = 0; k < ts.size(); ++k) {
      if (fails(locate(closed, edge_point(e, ts[k]).xy(), tol))) return false;
      if (k + 1 < ts.size() && ts[k + 1] - ts[k] > 1e-12) {
        Point2 mid = edge_point(e, (ts[k] + ts[k + 1]) / 2).xy();
        if (fails(locate(closed, mid, tol))) return false;
      }
    }
  }
  return true;
}

}  // namespace

bool within_polygon(const Path &path, const Path &polygon) {
  return path_in_polygon(path, polygon, true);
}

bool strictly_within_polygon(const Path &path, const Path &polygon) {
  return path_in_polygon(path, polygon, false);
}

}  // namespace varnoth::cad::geom
