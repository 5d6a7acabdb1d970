#include "cad/geometry/geom.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace varnoth::cad::geom {

namespace {

constexpr double kTwoPi = 2 * kPi;
constexpr double kRelTol = 1e-9;

double norm_angle(double a) {
  double r = std::fmod(a, kTwoPi);
  if (r < 0) r += kTwoPi;
  if (r >= kTwoPi) r = 0;
  return r;
}

Point2 unit(Point2 v) {
  double n = norm(v);
  return n > 0 ? v * (1 / n) : Point2{};
}

Point2 right_normal(Point2 u) { return {u.y, -u.x}; }
Point2 left_normal(Point2 u) { return {-u.y, u.x}; }

// Centre, radius and signed included angle of an arc edge.
struct ArcGeo {
  Point2 c;
  double r = 0;
  double theta = 0;  // signed: positive counter-clockwise
  double a0 = 0;     // angle of the start point seen from the centre
};

ArcGeo arc_geo(const Edge &e) {
  Point2 a = e.a.xy(), b = e.b.xy();
  Point2 ch = b - a;
  double c = norm(ch);
  double bu = e.bulge;
  double k = (1 - bu * bu) / (2 * bu);
  Point2 mid = (a + b) * 0.5;
  ArcGeo g;
  g.c = mid + Point2{-ch.y, ch.x} * (k / 2);
  g.r = c * (1 + bu * bu) / (4 * std::fabs(bu));
  g.theta = 4 * std::atan(bu);
  g.a0 = std::atan2(a.y - g.c.y, a.x - g.c.x);
  return g;
}

// Parameter (0 … 1) of the direction ang on the arc; values slightly outside [0, 1] come back
// within the angular tolerance, anything else gives nullopt.
std::optional<double> arc_param(const ArcGeo &g, double ang, double angtol) {
  double th = std::fabs(g.theta);
  double d = g.theta > 0 ? norm_angle(ang - g.a0) : norm_angle(g.a0 - ang);
  if (d <= th + angtol) return std::min(d / th, 1.0);
  if (d >= kTwoPi - angtol) return 0.0;
  return std::nullopt;
}

Point2 arc_point(const ArcGeo &g, double t) {
  double ang = g.a0 + g.theta * t;
  return {g.c.x + g.r * std::cos(ang), g.c.y + g.r * std::sin(ang)};
}

double edge_plan_length(const Edge &e) {
  if (!e.is_arc()) return distance(e.a.xy(), e.b.xy());
  ArcGeo g = arc_geo(e);
  return std::fabs(g.theta) * g.r;
}

Point3 edge_point(const Edge &e, double t) {
  if (!e.is_arc()) return e.a + (e.b - e.a) * t;
  return with_z(arc_point(arc_geo(e), t), e.a.z);
}

Point2 edge_tangent(const Edge &e, double t) {
  if (!e.is_arc()) return e.b.xy() - e.a.xy();
  ArcGeo g = arc_geo(e);
  Point2 v = arc_point(g, t) - g.c;
  return g.theta > 0 ? left_normal(v) : right_normal(v);
}

Box2 edge_box2(const Edge &e) {
  Box3 b = bbox(e);
  return b.xy();
}

double path_scale(const Path &p) {
  Box2 b;
  for (const Edge &e : p) b.add(edge_box2(e));
  if (b.empty()) return 1;
  return std::max({1.0, b.max.x - b.min.x, b.max.y - b.min.y});
}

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

// Candidate points where the carriers (infinite line or full circle) of two edges meet.
std::vector<Point2> carrier_hits(const Edge &e1, const Edge &e2) {
  std::vector<Point2> out;
  bool arc1 = e1.is_arc(), arc2 = e2.is_arc();
  auto line_circle = [&](Point2 a, Point2 d, Point2 c, double r) {
    double n2 = dot(d, d);
    if (n2 == 0) return;
    double t0 = dot(c - a, d) / n2;
    Point2 foot = a + d * t0;
    double h = distance(foot, c);
    if (h > r * (1 + 1e-12)) return;
    double dt = std::sqrt(std::max(0.0, r * r - h * h) / n2);
    out.push_back(a + d * (t0 - dt));
    if (dt > 0) out.push_back(a + d * (t0 + dt));
  };
  if (!arc1 && !arc2) {
    Point2 a1 = e1.a.xy(), a2 = e2.a.xy();
    Point2 d1 = e1.b.xy() - a1, d2 = e2.b.xy() - a2;
    double den = cross(d1, d2);
    if (std::fabs(den) <= 1e-12 * norm(d1) * norm(d2)) return out;
    out.push_back(a1 + d1 * (cross(a2 - a1, d2) / den));
  } else if (arc1 && !arc2) {
    ArcGeo g = arc_geo(e1);
    line_circle(e2.a.xy(), e2.b.xy() - e2.a.xy(), g.c, g.r);
  } else if (!arc1 && arc2) {
    ArcGeo g = arc_geo(e2);
    line_circle(e1.a.xy(), e1.b.xy() - e1.a.xy(), g.c, g.r);
  } else {
    ArcGeo g1 = arc_geo(e1), g2 = arc_geo(e2);
    double d = distance(g1.c, g2.c);
    if (d == 0 || d > g1.r + g2.r || d < std::fabs(g1.r - g2.r)) return out;
    Point2 u = (g2.c - g1.c) * (1 / d);
    double a = (g1.r * g1.r - g2.r * g2.r + d * d) / (2 * d);
    double h = std::sqrt(std::max(0.0, g1.r * g1.r - a * a));
    out.push_back(g1.c + u * a + left_normal(u) * h);
    if (h > 0) out.push_back(g1.c + u * a - left_normal(u) * h);
  }
  return out;
}

bool closed_like(const BulgePolyline &p) {
  if (p.closed) return true;
  if (p.vertices.size() < 3) return false;
  Point2 a = p.vertices.front().p.xy(), b = p.vertices.back().p.xy();
  double scale = std::max({1.0, std::fabs(a.x), std::fabs(a.y)});
  return distance(a, b) <= 1e-12 * scale;
}

// Offsets a path by `right` (positive to the right of travel). Returns the new edges.
std::optional<Path> offset_path(const Path &in, double right, bool closed) {
  double scale = path_scale(in);
  double tol = kRelTol * scale;
  struct Item {
    Edge orig;
    Edge raw;  // offset before joining
    bool arc = false;
    Point2 c;
    double r = 0;
    bool alive = true;
  };
  std::vector<Item> items;
  for (const Edge &e : in) {
    if (edge_plan_length(e) <= tol) continue;
    Item it;
    it.orig = e;
    it.raw = e;
    if (e.is_arc()) {
      ArcGeo g = arc_geo(e);
      double r2 = g.r + (g.theta > 0 ? right : -right);
      if (r2 <= tol) continue;  // the arc shrinks to nothing
      it.arc = true;
      it.c = g.c;
      it.r = r2;
      Point2 a = g.c + (e.a.xy() - g.c) * (r2 / g.r);
      Point2 b = g.c + (e.b.xy() - g.c) * (r2 / g.r);
      it.raw.a = with_z(a, e.a.z);
      it.raw.b = with_z(b, e.b.z);
    } else {
      Point2 n = right_normal(unit(e.b.xy() - e.a.xy())) * right;
      it.raw.a = with_z(e.a.xy() + n, e.a.z);
      it.raw.b = with_z(e.b.xy() + n, e.b.z);
    }
    items.push_back(it);
  }
  if (items.empty()) return std::nullopt;

  auto bulge_for = [](const Item &it, Point2 a, Point2 b) -> std::optional<double> {
    double th = 4 * std::atan(it.orig.bulge);
    double aa = std::atan2(a.y - it.c.y, a.x - it.c.x), ab = std::atan2(b.y - it.c.y, b.x - it.c.x);
    double sw = th > 0 ? norm_angle(ab - aa) : norm_angle(aa - ab);
    if (sw == 0) return std::nullopt;
    // A sweep that grew by more than half a turn means the ends crossed over: the arc is gone.
    if (sw > std::fabs(th) + kPi * 0.999 && std::fabs(th) < kPi) return std::nullopt;
    return std::tan(sw / 4) * (th > 0 ? 1 : -1);
  };

  Path result;
  for (std::size_t round = 0; round <= items.size(); ++round) {
    std::vector<std::size_t> live;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].alive) live.push_back(i);
    }
    if (live.empty()) return std::nullopt;
    std::size_t m = live.size();
    std::vector<Edge> cur(m);
    for (std::size_t k = 0; k < m; ++k) cur[k] = items[live[k]].raw;
    std::vector<Edge> inserted_after(m);
    std::vector<bool> has_insert(m, false);
    std::size_t joins = closed ? m : m - 1;
    if (closed && m == 1) joins = 0;
    for (std::size_t k = 0; k < joins; ++k) {
      std::size_t k2 = (k + 1) % m;
      Edge &e1 = cur[k];
      Edge &e2 = cur[k2];
      const Edge &r1 = items[live[k]].raw;
      const Edge &r2 = items[live[k2]].raw;
      Point2 p1 = r1.b.xy(), q2 = r2.a.xy();
      if (distance(p1, q2) <= tol) {
        Point2 j = (p1 + q2) * 0.5;
        e1.b = with_z(j, e1.b.z);
        e2.a = with_z(j, e2.a.z);
        continue;
      }
      Edge c1 = r1, c2 = r2;
      std::vector<Point2> cand = carrier_hits(c1, c2);
      Point2 mid = (p1 + q2) * 0.5;
      std::optional<Point2> best;
      for (Point2 c : cand) {
        if (!best || distance(c, mid) < distance(*best, mid)) best = c;
      }
      if (best && distance(*best, mid) > 1e6 * std::max(std::fabs(right), tol)) best.reset();
      if (!best && !c1.is_arc() && !c2.is_arc() &&
          std::fabs(cross(unit(c1.b.xy() - c1.a.xy()), q2 - p1)) <= tol &&
          dot(c1.b.xy() - c1.a.xy(), c2.b.xy() - c2.a.xy()) > 0) {
        best = mid;  // collinear pieces running on: meet half way
      }
      if (best) {
        e1.b = with_z(*best, e1.b.z);
        e2.a = with_z(*best, e2.a.z);
      } else {
        inserted_after[k] = Edge{e1.b, e2.a, 0};
        has_insert[k] = true;
      }
    }
    // Check every piece still runs the way it did; drop those that turned over.
    bool changed = false;
    for (std::size_t k = 0; k < m; ++k) {
      Item &it = items[live[k]];
      if (it.arc) {
        auto bu = bulge_for(it, cur[k].a.xy(), cur[k].b.xy());
        if (!bu) {
          it.alive = false;
          changed = true;
        } else {
          cur[k].bulge = *bu;
        }
      } else {
        Point2 dn = cur[k].b.xy() - cur[k].a.xy();
        Point2 dor = it.orig.b.xy() - it.orig.a.xy();
        if (dot(dn, dor) <= 0 && m > 1) {
          it.alive = false;
          changed = true;
        }
      }
    }
    if (changed) continue;
    // A piece that comes nearer to the original than the distance belongs to a part that the
    // offset has swallowed (a tab narrower than twice the distance): drop it.
    for (std::size_t k = 0; k < m && m > 1; ++k) {
      Point2 mid = edge_point(cur[k], 0.5).xy();
      auto np = nearest(in, mid);
      if (np && np->distance < std::fabs(right) * (1 - 1e-7) - tol) {
        items[live[k]].alive = false;
        changed = true;
      }
    }
    if (changed) continue;
    for (std::size_t k = 0; k < m; ++k) {
      result.push_back(cur[k]);
      if (has_insert[k]) result.push_back(inserted_after[k]);
    }
    return result;
  }
  return std::nullopt;
}

int utf8_next(std::string_view s, std::size_t &i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (i + len > s.size()) len = 1;
  int cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
  i += len;
  return cp;
}

bool full_width(int cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
         (cp >= 0x3041 && cp <= 0x33FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
         (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
         (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

}  // namespace

// ---- Boxes -----------------------------------------------------------------------------------

void Box2::add(Point2 p) {
  min.x = std::min(min.x, p.x);
  min.y = std::min(min.y, p.y);
  max.x = std::max(max.x, p.x);
  max.y = std::max(max.y, p.y);
}
void Box2::add(const Box2 &b) {
  if (b.empty()) return;
  add(b.min);
  add(b.max);
}
bool Box2::contains(const Box2 &b) const {
  return !b.empty() && b.min.x >= min.x && b.max.x <= max.x && b.min.y >= min.y && b.max.y <= max.y;
}
bool Box2::intersects(const Box2 &b) const {
  return !empty() && !b.empty() && b.min.x <= max.x && b.max.x >= min.x && b.min.y <= max.y &&
         b.max.y >= min.y;
}
bool Box2::contains(Point2 p) const {
  return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
}
void Box3::add(Point3 p) {
  min.x = std::min(min.x, p.x);
  min.y = std::min(min.y, p.y);
  min.z = std::min(min.z, p.z);
  max.x = std::max(max.x, p.x);
  max.y = std::max(max.y, p.y);
  max.z = std::max(max.z, p.z);
}
void Box3::add(const Box3 &b) {
  if (b.empty()) return;
  add(b.min);
  add(b.max);
}
Box2 Box3::xy() const {
  Box2 b;
  if (!empty()) {
    b.min = min.xy();
    b.max = max.xy();
  }
  return b;
}

// ---- Primitives ------------------------------------------------------------------------------

double Arc::sweep() const {
  double s = ccw ? norm_angle(end_angle - start_angle) : norm_angle(start_angle - end_angle);
  return s <= 1e-15 ? kTwoPi : s;
}
Point3 Arc::start_point() const {
  return {center.x + radius * std::cos(start_angle), center.y + radius * std::sin(start_angle),
          center.z};
}
Point3 Arc::end_point() const {
  return {center.x + radius * std::cos(end_angle), center.y + radius * std::sin(end_angle),
          center.z};
}

Point3 Ellipse::point_at(double t) const {
  Point2 minor = Point2{-major.y, major.x} * ratio;
  Point2 p = center.xy() + major * std::cos(t) + minor * std::sin(t);
  return with_z(p, center.z);
}

std::size_t BulgePolyline::segment_count() const {
  std::size_t n = vertices.size();
  if (n < 2) return 0;
  return closed ? n : n - 1;
}

// ---- Conversions -----------------------------------------------------------------------------

Arc arc_of_edge(const Edge &e) {
  ArcGeo g = arc_geo(e);
  Arc a;
  a.center = with_z(g.c, e.a.z);
  a.radius = g.r;
  a.start_angle = norm_angle(g.a0);
  a.end_angle = norm_angle(std::atan2(e.b.y - g.c.y, e.b.x - g.c.x));
  a.ccw = e.bulge > 0;
  return a;
}

Path to_path(const Segment &s) { return {Edge{s.a, s.b, 0}}; }

Path to_path(const Arc &a) {
  double sw = a.sweep();
  double dir = a.ccw ? 1 : -1;
  auto at = [&](double ang) {
    return Point3{a.center.x + a.radius * std::cos(ang), a.center.y + a.radius * std::sin(ang),
                  a.center.z};
  };
  if (sw <= kPi)
    return {Edge{a.start_point(), at(a.start_angle + dir * sw), dir * std::tan(sw / 4)}};
  double half = sw / 2;
  Point3 m = at(a.start_angle + dir * half);
  double bu = dir * std::tan(half / 4);
  return {Edge{a.start_point(), m, bu}, Edge{m, at(a.start_angle + dir * sw), bu}};
}

Path to_path(const Circle &c) {
  Point3 p0{c.center.x + c.radius, c.center.y, c.center.z};
  Point3 p1{c.center.x - c.radius, c.center.y, c.center.z};
  return {Edge{p0, p1, 1}, Edge{p1, p0, 1}};
}

Path to_path(const BulgePolyline &p) {
  Path out;
  std::size_t n = p.vertices.size();
  std::size_t segs = p.segment_count();
  out.reserve(segs);
  for (std::size_t i = 0; i < segs; ++i) {
    const PolyVertex &v1 = p.vertices[i];
    const PolyVertex &v2 = p.vertices[(i + 1) % n];
    if (p.is3d) {
      out.push_back(Edge{v1.p, v2.p, 0});
    } else {
      out.push_back(Edge{with_z(v1.p.xy(), p.elevation), with_z(v2.p.xy(), p.elevation), v1.bulge});
    }
  }
  return out;
}

Path to_path(const Ellipse &e, double max_chord_angle) {
  double s = e.start_param, t = e.end_param;
  double sw = norm_angle(t - s);
  if (sw <= 1e-15) sw = kTwoPi;
  int n = std::max(4, static_cast<int>(std::ceil(sw / max_chord_angle)));
  Path out;
  Point3 prev = e.point_at(s);
  for (int i = 1; i <= n; ++i) {
    Point3 q = e.point_at(s + sw * i / n);
    out.push_back(Edge{prev, q, 0});
    prev = q;
  }
  return out;
}

// ---- Measures --------------------------------------------------------------------------------

double bulge_segment_length(Point3 p1, Point3 p2, double bulge, bool use_z) {
  double dz = use_z ? p2.z - p1.z : 0;
  double c = std::sqrt((p2.x - p1.x) * (p2.x - p1.x) + (p2.y - p1.y) * (p2.y - p1.y) + dz * dz);
  if (bulge == 0 || c == 0) return c;
  double th = 4 * std::atan(std::fabs(bulge));
  return th * (c / 2) / std::sin(th / 2);
}

double length(const Segment &s) { return bulge_segment_length(s.a, s.b, 0, true); }
double length(const Arc &a) { return a.radius * a.sweep(); }
double length(const Circle &c) { return kTwoPi * c.radius; }

double length(const Ellipse &e) {
  double s = e.start_param, sw = norm_angle(e.end_param - s);
  if (sw <= 1e-15) sw = kTwoPi;
  Point2 minor = Point2{-e.major.y, e.major.x} * e.ratio;
  auto speed = [&](double t) { return norm(e.major * -std::sin(t) + minor * std::cos(t)); };
  const int n = 2048;  // Simpson's rule
  double h = sw / n, sum = speed(s) + speed(s + sw);
  for (int i = 1; i < n; ++i) sum += speed(s + i * h) * (i % 2 ? 4 : 2);
  return sum * h / 3;
}

double length(const BulgePolyline &p) {
  double total = 0;
  std::size_t n = p.vertices.size();
  for (std::size_t i = 0; i < p.segment_count(); ++i) {
    const PolyVertex &a = p.vertices[i];
    const PolyVertex &b = p.vertices[(i + 1) % n];
    total += bulge_segment_length(a.p, b.p, p.is3d ? 0 : a.bulge, p.is3d);
  }
  return total;
}

double length(const Path &p) {
  double total = 0;
  for (const Edge &e : p) {
    total += e.is_arc() ? edge_plan_length(e) : bulge_segment_length(e.a, e.b, 0, true);
  }
  return total;
}

double signed_area(const Path &p) {
  if (p.empty()) return 0;
  Point2 o = p.front().a.xy();
  double twice = 0, segs = 0;
  for (const Edge &e : p) {
    twice += cross(e.a.xy() - o, e.b.xy() - o);
    if (e.is_arc()) {
      ArcGeo g = arc_geo(e);
      double th = std::fabs(g.theta);
      segs += (e.bulge > 0 ? 1 : -1) * g.r * g.r / 2 * (th - std::sin(th));
    }
  }
  twice += cross(p.back().b.xy() - o, p.front().a.xy() - o);
  return twice / 2 + segs;
}

double signed_area(const BulgePolyline &p) {
  BulgePolyline q = p;
  // The host measures an open polyline as if closed by a straight line.
  if (!q.closed && !q.vertices.empty()) q.vertices.back().bulge = 0;
  return signed_area(to_path(q));
}

double area(const BulgePolyline &p) { return std::fabs(signed_area(p)); }
double area(const Circle &c) { return kPi * c.radius * c.radius; }
double area(const Ellipse &e) {
  double sw = norm_angle(e.end_param - e.start_param);
  if (sw <= 1e-15) return kPi * norm(e.major) * norm(e.major) * e.ratio;
  return std::fabs(signed_area(to_path(e, kPi / 2048)));
}

std::optional<Point2> centroid(const Path &p) {
  if (p.empty()) return std::nullopt;
  Point2 o = p.front().a.xy();
  double a_sum = 0;
  Point2 m_sum;
  auto tri = [&](Point2 a, Point2 b) {
    double ar = cross(a, b) / 2;
    a_sum += ar;
    m_sum = m_sum + (a + b) * (ar / 3);
  };
  for (const Edge &e : p) {
    tri(e.a.xy() - o, e.b.xy() - o);
    if (e.is_arc()) {
      ArcGeo g = arc_geo(e);
      double th = std::fabs(g.theta);
      double ar = (e.bulge > 0 ? 1 : -1) * g.r * g.r / 2 * (th - std::sin(th));
      Point2 dir = unit(arc_point(g, 0.5) - g.c);
      double dist = 4 * g.r * std::pow(std::sin(th / 2), 3) / (3 * (th - std::sin(th)));
      Point2 cc = g.c + dir * dist - o;
      a_sum += ar;
      m_sum = m_sum + cc * ar;
    }
  }
  tri(p.back().b.xy() - o, p.front().a.xy() - o);
  if (std::fabs(a_sum) <= 1e-300) return std::nullopt;
  return o + m_sum * (1 / a_sum);
}

// ---- Boxes of curves -------------------------------------------------------------------------

Box3 bbox(const Edge &e) {
  Box3 b;
  b.add(e.a);
  b.add(e.b);
  if (e.is_arc()) {
    ArcGeo g = arc_geo(e);
    for (int k = 0; k < 4; ++k) {
      double ang = k * kPi / 2;
      if (arc_param(g, ang, 0)) {
        b.add(Point3{g.c.x + g.r * std::cos(ang), g.c.y + g.r * std::sin(ang), e.a.z});
      }
    }
  }
  return b;
}

Box3 bbox(const Path &p) {
  Box3 b;
  for (const Edge &e : p) b.add(bbox(e));
  return b;
}
Box3 bbox(const Segment &s) { return bbox(to_path(s)); }
Box3 bbox(const Arc &a) { return bbox(to_path(a)); }
Box3 bbox(const Circle &c) {
  Box3 b;
  b.add(Point3{c.center.x - c.radius, c.center.y - c.radius, c.center.z});
  b.add(Point3{c.center.x + c.radius, c.center.y + c.radius, c.center.z});
  return b;
}

Box3 bbox(const Ellipse &e) {
  Box3 b;
  b.add(e.point_at(e.start_param));
  b.add(e.point_at(e.end_param));
  Point2 minor = Point2{-e.major.y, e.major.x} * e.ratio;
  double s = e.start_param, sw = norm_angle(e.end_param - s);
  if (sw <= 1e-15) sw = kTwoPi;
  for (double t0 : {std::atan2(minor.x, e.major.x), std::atan2(minor.y, e.major.y)}) {
    for (double t : {t0, t0 + kPi}) {
      if (norm_angle(t - s) <= sw) b.add(e.point_at(t));
    }
  }
  return b;
}

Box3 bbox(const BulgePolyline &p) {
  Box3 b = bbox(to_path(p));
  for (const PolyVertex &v : p.vertices) {
    b.add(p.is3d ? v.p : with_z(v.p.xy(), p.elevation));
  }
  return b;
}

// ---- Text ------------------------------------------------------------------------------------

double text_width_units(std::string_view s) {
  double units = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '%' && i + 2 < s.size() && s[i + 1] == '%') {
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i + 2])));
      if (c == 'd' || c == 'p' || c == 'c' || c == '%') {
        units += 0.7;
        i += 3;
        continue;
      }
      if (c == 'o' || c == 'u' || c == 'k') {
        i += 3;
        continue;
      }
    }
    int cp = utf8_next(s, i);
    units += full_width(cp) ? 1.0 : 0.7;
  }
  return units;
}

double text_width(std::string_view utf8, double height, double width_factor) {
  return text_width_units(utf8) * height * width_factor;
}

std::array<Point3, 4> text_corners(Point3 base_left, double width, double height, double rotation,
                                   double oblique) {
  double sh = height * std::tan(oblique);
  std::array<Point2, 4> local{Point2{0, 0}, Point2{width, 0}, Point2{width + sh, height},
                              Point2{sh, height}};
  double c = std::cos(rotation), s = std::sin(rotation);
  std::array<Point3, 4> out;
  for (int i = 0; i < 4; ++i) {
    Point2 q{local[i].x * c - local[i].y * s, local[i].x * s + local[i].y * c};
    out[i] = {base_left.x + q.x, base_left.y + q.y, base_left.z};
  }
  return out;
}

// ---- Transforms ------------------------------------------------------------------------------

Affine Affine::translation(Point3 d) {
  Affine m;
  m.c = d.x;
  m.f = d.y;
  m.dz = d.z;
  return m;
}

Affine Affine::rotation(Point2 base, double angle) {
  Affine m;
  double co = std::cos(angle), si = std::sin(angle);
  m.a = co;
  m.b = -si;
  m.d = si;
  m.e = co;
  m.c = base.x - co * base.x + si * base.y;
  m.f = base.y - si * base.x - co * base.y;
  return m;
}

Affine Affine::scaling(Point3 base, double k) {
  Affine m;
  m.a = m.e = m.sz = k;
  m.c = base.x * (1 - k);
  m.f = base.y * (1 - k);
  m.dz = base.z * (1 - k);
  return m;
}

Affine Affine::scaling(Point2 base, double sx, double sy) {
  Affine m;
  m.a = sx;
  m.e = sy;
  m.c = base.x * (1 - sx);
  m.f = base.y * (1 - sy);
  return m;
}

Affine Affine::mirror(Point2 p1, Point2 p2) {
  double phi = std::atan2(p2.y - p1.y, p2.x - p1.x);
  double c2 = std::cos(2 * phi), s2 = std::sin(2 * phi);
  Affine m;
  m.a = c2;
  m.b = s2;
  m.d = s2;
  m.e = -c2;
  m.c = p1.x - (c2 * p1.x + s2 * p1.y);
  m.f = p1.y - (s2 * p1.x - c2 * p1.y);
  return m;
}

Affine Affine::placement(Point3 ins, double sx, double sy, double sz, double angle) {
  Affine m;
  double co = std::cos(angle), si = std::sin(angle);
  m.a = co * sx;
  m.b = -si * sy;
  m.d = si * sx;
  m.e = co * sy;
  m.c = ins.x;
  m.f = ins.y;
  m.sz = sz;
  m.dz = ins.z;
  return m;
}

Point2 Affine::apply(Point2 p) const { return {a * p.x + b * p.y + c, d * p.x + e * p.y + f}; }
Point3 Affine::apply(Point3 p) const {
  return {a * p.x + b * p.y + c, d * p.x + e * p.y + f, sz * p.z + dz};
}
Point2 Affine::apply_vector(Point2 v) const { return {a * v.x + b * v.y, d * v.x + e * v.y}; }

bool Affine::is_similarity() const {
  double n1 = a * a + d * d, n2 = b * b + e * e;
  double s = std::max(n1, n2);
  return s > 0 && std::fabs(n1 - n2) <= 1e-9 * s && std::fabs(a * b + d * e) <= 1e-9 * s;
}

double Affine::linear_scale() const { return std::sqrt(std::fabs(det())); }

Affine operator*(const Affine &l, const Affine &r) {
  Affine m;
  m.a = l.a * r.a + l.b * r.d;
  m.b = l.a * r.b + l.b * r.e;
  m.c = l.a * r.c + l.b * r.f + l.c;
  m.d = l.d * r.a + l.e * r.d;
  m.e = l.d * r.b + l.e * r.e;
  m.f = l.d * r.c + l.e * r.f + l.f;
  m.sz = l.sz * r.sz;
  m.dz = l.sz * r.dz + l.dz;
  return m;
}

Point3 transform(Point3 p, const Affine &m) { return m.apply(p); }
Segment transform(const Segment &s, const Affine &m) { return {m.apply(s.a), m.apply(s.b)}; }

Arc transform(const Arc &a, const Affine &m) {
  Arc out = a;
  out.center = m.apply(a.center);
  out.radius = a.radius * m.linear_scale();
  bool mir = m.mirrors();
  // Angle of the image of the x axis; a mirror turns angles the other way.
  double rot = std::atan2(m.d, m.a);
  if (mir) {
    out.start_angle = norm_angle(rot - a.start_angle);
    out.end_angle = norm_angle(rot - a.end_angle);
    out.ccw = !a.ccw;
  } else {
    out.start_angle = norm_angle(rot + a.start_angle);
    out.end_angle = norm_angle(rot + a.end_angle);
  }
  return out;
}

Circle transform(const Circle &c, const Affine &m) {
  return {m.apply(c.center), c.radius * m.linear_scale()};
}

Ellipse transform(const Ellipse &el, const Affine &m) {
  Point2 minor = Point2{-el.major.y, el.major.x} * el.ratio;
  Point2 u = m.apply_vector(el.major), v = m.apply_vector(minor);
  double t0 = 0.5 * std::atan2(2 * dot(u, v), dot(u, u) - dot(v, v));
  Point2 maj = u * std::cos(t0) + v * std::sin(t0);
  Point2 mnr = u * -std::sin(t0) + v * std::cos(t0);
  if (norm(mnr) > norm(maj)) {
    Point2 tmp = maj;
    maj = mnr;
    mnr = tmp * -1;
    t0 += kPi / 2;
  }
  bool full = norm_angle(el.end_param - el.start_param) <= 1e-15;
  Ellipse out;
  out.center = m.apply(el.center);
  out.major = maj;
  out.ratio = norm(maj) > 0 ? norm(mnr) / norm(maj) : 1;
  if (cross(maj, mnr) >= 0) {
    out.start_param = norm_angle(el.start_param - t0);
    out.end_param = norm_angle(el.end_param - t0);
  } else {
    out.start_param = norm_angle(-(el.end_param - t0));
    out.end_param = norm_angle(-(el.start_param - t0));
  }
  if (full) {
    out.start_param = 0;
    out.end_param = 2 * kPi;
  }
  return out;
}

Ellipse to_ellipse(const Arc &a, const Affine &m) {
  Ellipse e;
  e.center = a.center;
  e.major = {a.radius, 0};
  e.ratio = 1;
  double sw = a.sweep();
  if (sw >= kTwoPi) {
    e.start_param = 0;
    e.end_param = kTwoPi;
  } else if (a.ccw) {
    e.start_param = a.start_angle;
    e.end_param = a.end_angle;
  } else {
    e.start_param = a.end_angle;
    e.end_param = a.start_angle;
  }
  return transform(e, m);
}

Ellipse to_ellipse(const Circle &c, const Affine &m) {
  Ellipse e;
  e.center = c.center;
  e.major = {c.radius, 0};
  return transform(e, m);
}

BulgePolyline transform(const BulgePolyline &p, const Affine &m) {
  BulgePolyline out = p;
  double sign = m.mirrors() ? -1 : 1;
  for (PolyVertex &v : out.vertices) {
    Point2 q = m.apply(v.p.xy());
    v.p = {q.x, q.y, p.is3d ? m.sz * v.p.z + m.dz : v.p.z};
    v.bulge *= sign;
  }
  out.elevation = m.sz * p.elevation + m.dz;
  return out;
}

// ---- Explode ---------------------------------------------------------------------------------

std::vector<Piece> explode(const BulgePolyline &p) {
  std::vector<Piece> out;
  for (const Edge &e : to_path(p)) {
    if (e.is_arc()) {
      out.emplace_back(arc_of_edge(e));
    } else {
      out.emplace_back(Segment{e.a, e.b});
    }
  }
  return out;
}

// ---- Nearest point ---------------------------------------------------------------------------

std::optional<NearestPoint> nearest(const Path &p, Point2 q) {
  std::optional<NearestPoint> best;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Edge &e = p[i];
    double t = 0;
    if (!e.is_arc()) {
      Point2 a = e.a.xy(), d = e.b.xy() - a;
      double n2 = dot(d, d);
      t = n2 > 0 ? std::clamp(dot(q - a, d) / n2, 0.0, 1.0) : 0;
    } else {
      ArcGeo g = arc_geo(e);
      Point2 v = q - g.c;
      auto on = norm(v) > 0 ? arc_param(g, std::atan2(v.y, v.x), 0) : std::nullopt;
      if (on) {
        t = *on;
      } else {
        t = distance(q, e.a.xy()) <= distance(q, e.b.xy()) ? 0 : 1;
      }
    }
    Point3 pt = edge_point(e, t);
    if (t == 0) pt = e.a;
    if (t == 1) pt = e.b;
    double d = distance(pt.xy(), q);
    if (!best || d < best->distance) best = NearestPoint{pt, d, i, t};
  }
  return best;
}

Point3 nearest(const Segment &s, Point2 q) { return nearest(to_path(s), q)->point; }
Point3 nearest(const Arc &a, Point2 q) { return nearest(to_path(a), q)->point; }
Point3 nearest(const Circle &c, Point2 q) {
  Point2 v = q - c.center.xy();
  double n = norm(v);
  if (n == 0) return {c.center.x + c.radius, c.center.y, c.center.z};
  return with_z(c.center.xy() + v * (c.radius / n), c.center.z);
}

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

// ---- Offset ----------------------------------------------------------------------------------

std::optional<Segment> offset(const Segment &s, double distance_) {
  Point2 d = s.b.xy() - s.a.xy();
  if (norm(d) == 0 || distance_ == 0) return std::nullopt;
  Point2 n = right_normal(unit(d)) * distance_;
  return Segment{with_z(s.a.xy() + n, s.a.z), with_z(s.b.xy() + n, s.b.z)};
}

std::optional<Arc> offset(const Arc &a, double distance_) {
  if (distance_ == 0 || a.radius + distance_ <= 0) return std::nullopt;
  Arc out = a;
  out.radius += distance_;
  return out;
}

std::optional<Circle> offset(const Circle &c, double distance_) {
  if (distance_ == 0 || c.radius + distance_ <= 0) return std::nullopt;
  return Circle{c.center, c.radius + distance_};
}

std::optional<BulgePolyline> offset(const BulgePolyline &p, double distance_) {
  if (distance_ == 0 || p.vertices.size() < 2) return std::nullopt;
  bool as_closed = closed_like(p);
  BulgePolyline src = p;
  if (!p.closed && as_closed) {
    // First and last vertex together: offset the loop without its repeated last vertex.
    src.vertices.pop_back();
    src.closed = true;
  }
  double right = distance_;
  double a0 = signed_area(src);
  if (as_closed && a0 < 0) right = -distance_;
  Path path = to_path(src);
  auto res = offset_path(path, right, src.closed);
  if (!res || res->empty()) return std::nullopt;
  if (src.closed) {
    // A loop must keep its turn and grow outward or shrink inward; anything else means the
    // offset went past the middle of the shape.
    double a1 = signed_area(*res);
    if (a1 * a0 <= 0) return std::nullopt;
    if (distance_ > 0 ? std::fabs(a1) <= std::fabs(a0) : std::fabs(a1) >= std::fabs(a0)) {
      return std::nullopt;
    }
  }
  BulgePolyline out;
  out.closed = p.closed;
  out.elevation = p.elevation;
  out.is3d = p.is3d;
  for (const Edge &e : *res) out.vertices.push_back(PolyVertex{e.a, e.bulge});
  if (!src.closed) {
    out.vertices.push_back(PolyVertex{res->back().b, 0});
  } else if (!p.closed) {
    out.vertices.push_back(PolyVertex{res->front().a, 0});
  }
  if (!p.is3d) {
    for (PolyVertex &v : out.vertices) v.p.z = 0;
  }
  return out;
}

std::optional<Segment> offset_through(const Segment &s, Point2 q) {
  Point2 d = s.b.xy() - s.a.xy();
  if (norm(d) == 0) return std::nullopt;
  double left = cross(unit(d), q - s.a.xy());
  return offset(s, -left);
}

std::optional<Arc> offset_through(const Arc &a, Point2 q) {
  double r = distance(q, a.center.xy());
  return offset(a, r - a.radius);
}

std::optional<Circle> offset_through(const Circle &c, Point2 q) {
  double r = distance(q, c.center.xy());
  return offset(c, r - c.radius);
}

double offset_distance_through(const BulgePolyline &p, Point2 q) {
  bool as_closed = closed_like(p);
  BulgePolyline src = p;
  if (!p.closed && as_closed) {
    src.vertices.pop_back();
    src.closed = true;
  }
  Path path = to_path(src);
  auto np = nearest(path, q);
  if (!np) return 0;
  Point2 tan = edge_tangent(path[np->edge], np->param);
  double side = cross(tan, q - np->point.xy());  // > 0: the point is on the left
  double right = side > 0 ? -np->distance : np->distance;
  if (as_closed && signed_area(src) < 0) right = -right;
  return right;
}

std::optional<BulgePolyline> offset_through(const BulgePolyline &p, Point2 q) {
  double d = offset_distance_through(p, q);
  if (d == 0) return std::nullopt;
  return offset(p, d);
}

// ---- Point in polygon ------------------------------------------------------------------------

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

bool touches_polygon(const Path &path, const Path &polygon) {
  if (path.empty() || polygon.empty()) return false;
  if (!intersect(path, polygon).empty()) return true;
  return inside_or_on(polygon, path.front().a.xy());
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
