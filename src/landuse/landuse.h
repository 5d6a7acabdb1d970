#pragma once

// The public face of the area subsystem (module 面积计算): the plane geometry
// that the area, land-class and boundary-point commands share.
//  - PtAzimuth: the azimuth of a point seen from another;
//  - PointInPoly: whether a point lies inside a polygon or on its outline;
//  - FormulaArea: the coordinate-formula area of a lightweight polyline.
// Drawing coordinates: x to the east, y to the north, in metres.

#include <span>

namespace varnoth::landuse {

// π as the area computations write it (fifteen significant digits).
inline constexpr double kAreaPi = 3.14159265358979;

// The azimuth (radians, clockwise from north, 0 to 2π) of (x, y) seen from
// (px, py). A northing difference of exactly zero counts as 1e-12, so a point
// due east gives just under π/2 and a coinciding point gives 0.
double PtAzimuth(double px, double py, double x, double y);

// True when (px, py) lies inside the polygon of vertices 0..n or on its outline
// (within 1e-10 rad of seeing two neighbouring vertices in opposite
// directions), by the winding sum of the azimuths to the vertices. The arrays
// must hold indices 0..n; n is the vertex count less one. Vertex order does not
// matter; a closing vertex that repeats vertex 0 is allowed.
bool PointInPoly(int n, std::span<const double> x, std::span<const double> y, double px, double py);

// The area of the polygon of a flat coordinate list x0, y0, x1, y1, … (straight
// chords between vertices, closed from the last vertex to the first): half the
// absolute sum of y_i (x_{i+1} − x_{i−1}). Fewer than three vertices give 0.
double FormulaArea(std::span<const double> coordinates);

}  // namespace varnoth::landuse
