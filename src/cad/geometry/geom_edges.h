#pragma once

// The edges of paths, as the geometry's files share them: an arc edge's centre, radius and
// angles, points and tangents along an edge, and the scale a path's tolerances follow; a
// polygon prepared for many tests.

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "cad/geometry/geom.h"

namespace varnoth::cad::geom {

inline constexpr double kTwoPi = 2 * kPi;
inline constexpr double kRelTol = 1e-9;

inline double norm_angle(double a) {
  double r = std::fmod(a, kTwoPi);
  if (r < 0) r += kTwoPi;
  if (r >= kTwoPi) r = 0;
  return r;
}

inline Point2 unit(Point2 v) {
  double n = norm(v);
  return n > 0 ? v * (1 / n) : Point2{};
}

inline Point2 right_normal(Point2 u) { return {u.y, -u.x}; }
inline Point2 left_normal(Point2 u) { return {-u.y, u.x}; }

// Centre, radius and signed included angle of an arc edge.
struct ArcGeo {
  Point2 c;
  double r = 0;
  double theta = 0;  // signed: positive counter-clockwise
  double a0 = 0;     // angle of the start point seen from the centre
};

inline ArcGeo arc_geo(const Edge &e) {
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
inline std::optional<double> arc_param(const ArcGeo &g, double ang, double angtol) {
  double th = std::fabs(g.theta);
  double d = g.theta > 0 ? norm_angle(ang - g.a0) : norm_angle(g.a0 - ang);
  if (d <= th + angtol) return std::min(d / th, 1.0);
  if (d >= kTwoPi - angtol) return 0.0;
  return std::nullopt;
}

inline Point2 arc_point(const ArcGeo &g, double t) {
  double ang = g.a0 + g.theta * t;
  return {g.c.x + g.r * std::cos(ang), g.c.y + g.r * std::sin(ang)};
}

inline double edge_plan_length(const Edge &e) {
  if (!e.is_arc()) return distance(e.a.xy(), e.b.xy());
  ArcGeo g = arc_geo(e);
  return std::fabs(g.theta) * g.r;
}

inline Point3 edge_point(const Edge &e, double t) {
  if (!e.is_arc()) return e.a + (e.b - e.a) * t;
  return with_z(arc_point(arc_geo(e), t), e.a.z);
}

inline Point2 edge_tangent(const Edge &e, double t) {
  if (!e.is_arc()) return e.b.xy() - e.a.xy();
  ArcGeo g = arc_geo(e);
  Point2 v = arc_point(g, t) - g.c;
  return g.theta > 0 ? left_normal(v) : right_normal(v);
}

inline Box2 edge_box2(const Edge &e) {
  Box3 b = bbox(e);
  return b.xy();
}

inline double path_scale(const Path &p) {
  Box2 b;
  for (const Edge &e : p) b.add(edge_box2(e));
  if (b.empty()) return 1;
  return std::max({1.0, b.max.x - b.min.x, b.max.y - b.min.y});
}

// A closed polygon prepared for touches_polygon against many paths (a selection's candidates):
// its edges' boxes and its scale taken once. The outline must outlive it.
struct PreparedPolygon {
  explicit PreparedPolygon(const Path &polygon);
  const Path &outline;
  std::vector<Box2> boxes;  // of each edge
  double scale = 1;         // path_scale(outline)
};
// touches_polygon(path, polygon.outline).
bool touches_polygon(const Path &path, const PreparedPolygon &polygon);

}  // namespace varnoth::cad::geom
