// Offsets: lines, arcs, circles and polylines moved a distance to one side, or through a
// point.

#include "cad/geometry/geom.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "cad/geometry/geom_edges.h"

namespace varnoth::cad::geom {

namespace {

// Candidate points where the carriers (infinite line or full circle) of two edges meet.
std::vector<Point2> carrier_hits(const Edge &e1, const Edge &e2) {
  std::vector<Point2> out;
  bool arc1 = e1.is_arc(), arc2 = e2.is_arc();
  // Projects the centre onto the line to get the foot at parameter t0, then steps dt either way
  // along the line. The 1e-12 slack keeps a line that only grazes the circle, which gives one
  // point because dt is then 0. Example: a (0,0), d (2,0), c (1,1), r 1 gives t0 0.5, foot (1,0),
  // h 1, dt 0, so only (1,0) is pushed.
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
  // These are the crossings of the infinite lines, so the point may lie beyond either segment.
  // Parallel or nearly parallel lines give no point.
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
    // Concentric circles, and circles that are too far apart or nested, give nothing. Otherwise a
    // is the distance from the first centre along u to the chord through the crossings, and h is
    // half that chord.
    if (d == 0 || d > g1.r + g2.r || d < std::fabs(g1.r - g2.r)) return out;
    Point2 u = (g2.c - g1.c) * (1 / d);
    double a = (g1.r * g1.r - g2.r * g2.r + d * d) / (2 * d);
    double h = std::sqrt(std::max(0.0, g1.r * g1.r - a * a));
    out.push_back(g1.c + u * a + left_normal(u) * h);
    if (h > 0) out.push_back(g1.c + u * a - left_normal(u) * h);
  }
  return out;
}

// An open polyline of at least three vertices counts as a loop when its first and last vertices
// coincide, within 1e-12 of the first vertex's larger coordinate (at least 1).
bool closed_like(const BulgePolyline &p) {
  if (p.closed) return true;
  if (p.vertices.size() < 3) return false;
  Point2 a = p.vertices.front().p.xy(), b = p.vertices.back().p.xy();
  double scale = std::max({1.0, std::fabs(a.x), std::fabs(a.y)});
  return distance(a, b) <= 1e-12 * scale;
}

// Offsets a path by `right` (positive to the right of travel). Returns the new edges.
std::optional<Path> offset_path(const Path &in, double right, bool closed) {
  // Edges shorter than the path-relative tolerance are skipped. On a counter-clockwise arc the
  // right side is outward, so the radius grows by `right`. Arc ends are scaled radially about the
  // unchanged centre.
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
      // A line moves along its right normal by `right`; a negative `right` moves it left.
      Point2 n = right_normal(unit(e.b.xy() - e.a.xy())) * right;
      it.raw.a = with_z(e.a.xy() + n, e.a.z);
      it.raw.b = with_z(e.b.xy() + n, e.b.z);
    }
    items.push_back(it);
  }
  if (items.empty()) return std::nullopt;

  // Rebuilds an arc's bulge from its new ends about the stored centre, keeping the original turn.
  // Bulge is tan of a quarter of the sweep, so a quarter-turn sweep gives tan(π/8), about 0.414.
  // Ends that coincide give nullopt.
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
  // Each round rebuilds the joins from the surviving pieces' raw offsets. A round that drops a
  // piece starts over, and each restart removes at least one piece, so items.size() + 1 rounds are
  // enough.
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
    // An open path joins m − 1 neighbour pairs. A closed path also joins its last piece to its
    // first, except when only one piece is left.
    std::size_t joins = closed ? m : m - 1;
    if (closed && m == 1) joins = 0;
    for (std::size_t k = 0; k < joins; ++k) {
      std::size_t k2 = (k + 1) % m;
      Edge &e1 = cur[k];
      Edge &e2 = cur[k2];
      const Edge &r1 = items[live[k]].raw;
      const Edge &r2 = items[live[k2]].raw;
      Point2 p1 = r1.b.xy(), q2 = r2.a.xy();
      // Ends that already meet within tolerance are both moved to their midpoint.
      if (distance(p1, q2) <= tol) {
        Point2 j = (p1 + q2) * 0.5;
        e1.b = with_z(j, e1.b.z);
        e2.a = with_z(j, e2.a.z);
        continue;
      }
      Edge c1 = r1, c2 = r2;
      // Otherwise the two pieces are trimmed or extended to the crossing of their carriers nearest
      // the gap's midpoint. A crossing more than 1e6 times the offset distance away, as nearly
      // parallel lines give, is not used.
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
        // When no meeting point is found, a straight edge bridges the gap; it is emitted right
        // after piece k.
        inserted_after[k] = Edge{e1.b, e2.a, 0};
        has_insert[k] = true;
      }
    }
    // Check every piece still runs the way it did; drop those that turned over.
    bool changed = false;
    // A line whose direction now opposes the original is dropped, unless it is the only piece. An
    // arc is dropped when bulge_for finds no valid sweep.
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
      // Measures each piece's midpoint against the whole input path, allowing a small relative
      // slack so pieces lying exactly at the distance survive.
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

}  // namespace

// ---- Offset ----------------------------------------------------------------------------------

std::optional<Segment> offset(const Segment &s, double distance_) {
  // A positive distance moves the segment to the right of a→b; each end keeps its own z.
  Point2 d = s.b.xy() - s.a.xy();
  if (norm(d) == 0 || distance_ == 0) return std::nullopt;
  Point2 n = right_normal(unit(d)) * distance_;
  return Segment{with_z(s.a.xy() + n, s.a.z), with_z(s.b.xy() + n, s.b.z)};
}

std::optional<Arc> offset(const Arc &a, double distance_) {
  // Fails when the radius would reach zero or less.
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
  // Signed area is positive for a counter-clockwise loop, whose right side is outward. A clockwise
  // loop flips the side, so a positive distance always grows a loop.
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
    // The result must keep the area's sign and change its size in the direction the distance asks;
    // otherwise nullopt.
    if (a1 * a0 <= 0) return std::nullopt;
    if (distance_ > 0 ? std::fabs(a1) <= std::fabs(a0) : std::fabs(a1) >= std::fabs(a0)) {
      return std::nullopt;
    }
  }
  BulgePolyline out;
  out.closed = p.closed;
  out.elevation = p.elevation;
  out.is3d = p.is3d;
  // Each edge gives its start vertex and bulge. An open result adds the last edge's end. A loop
  // that came in open, with its vertex repeated, gets its first point appended again to restore
  // that repeat.
  for (const Edge &e : *res) out.vertices.push_back(PolyVertex{e.a, e.bulge});
  if (!src.closed) {
    out.vertices.push_back(PolyVertex{res->back().b, 0});
  } else if (!p.closed) {
    out.vertices.push_back(PolyVertex{res->front().a, 0});
  }
  // A flat polyline's vertices get z 0.
  if (!p.is3d) {
    for (PolyVertex &v : out.vertices) v.p.z = 0;
  }
  return out;
}

std::optional<Segment> offset_through(const Segment &s, Point2 q) {
  Point2 d = s.b.xy() - s.a.xy();
  if (norm(d) == 0) return std::nullopt;
  // `left` is q's signed distance to the left of the line. The offset is negated because positive
  // offsets go right. Example: s (0,0)→(1,0), q (0,2) gives left 2 and offset(−2), which moves the
  // segment to y = 2.
  double left = cross(unit(d), q - s.a.xy());
  return offset(s, -left);
}

std::optional<Arc> offset_through(const Arc &a, Point2 q) {
  // A q at the centre gives r 0, so the new radius would be 0 and offset returns nullopt.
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
  // The sign of the tangent's cross product with q gives q's side of the nearest edge. The
  // distance is then signed to match offset's right-positive convention.
  Point2 tan = edge_tangent(path[np->edge], np->param);
  double side = cross(tan, q - np->point.xy());  // > 0: the point is on the left
  double right = side > 0 ? -np->distance : np->distance;
  // This undoes the flip that offset applies to clockwise loops, so the result still passes
  // through q.
  if (as_closed && signed_area(src) < 0) right = -right;
  return right;
}

std::optional<BulgePolyline> offset_through(const BulgePolyline &p, Point2 q) {
  double d = offset_distance_through(p, q);
  // A distance of 0 comes from an empty path or a q lying on the path; either gives no offset.
  if (d == 0) return std::nullopt;
  return offset(p, d);
}

}  // namespace varnoth::cad::geom
