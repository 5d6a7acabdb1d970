#pragma once

// Small pieces shared by the files of the curve edits (curve_edits.cpp,
// polyline_edits.cpp, boundary_loops.cpp); not for use outside them.

#include <cmath>
#include <utility>
#include <vector>

#include "cad/geometry/geom.h"
#include "cad/model/drawing.h"

namespace varnoth::cad::hostcmd {

// The curve edits work in the geometry's own points and paths.
using geom::BulgePolyline;
using geom::Edge;
using geom::Path;
using geom::Point2;
using geom::Point3;

inline Point3 G(const cad::Point3 &p) { return {p.x, p.y, p.z}; }
inline cad::Point3 C(const Point3 &p) { return {p.x, p.y, p.z}; }

inline double AngleOf(Point2 v) { return std::atan2(v.y, v.x); }
// The angle brought into (−π, π].
inline double Wrap(double a) {
  while (a > geom::kPi) a -= 2 * geom::kPi;
  while (a <= -geom::kPi) a += 2 * geom::kPi;
  return a;
}

// Fraction along one edge of the point nearest q.
double EdgeParam(const Edge &e, Point2 q);
// The part of an edge between two fractions along it.
Edge EdgePart(const Edge &e, double f0, double f1);

// The start and end widths of each segment of a polyline (both kinds);
// empty when every width is 0 or the entity is no polyline.
std::vector<std::pair<double, double>> SegmentWidths(const Entity &e);

}  // namespace varnoth::cad::hostcmd
