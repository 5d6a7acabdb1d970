#pragma once

// Geometry shared by the scene builder, the renderer and the snaps: arcs as
// chords, bulged polyline segments, elliptic arc pieces and spline points.

#include <cstdint>
#include <vector>

#include "cad/geometry/geom.h"
#include "cad/model/entity.h"

namespace varnoth::cad {

// Chords per full turn when arcs are drawn as line pieces.
int chordsFor(double sweep);

// Points of a bulged segment from p to q, p left out, q included.
void bulgeArc(geom::Point2 p, geom::Point2 q, double bulge, std::vector<geom::Point2> &out);

// The points of a circular arc from angle a0 over sweep.
std::vector<geom::Point2> arcPoints(geom::Point2 c, double r, double a0, double sweep);

// An elliptic arc as an arc piece keeps it: c + u·cos t + v·sin t.
struct ArcGeom {
  geom::Point2 c, u, v;
  double t0 = 0, sweep = 0;
  geom::Point2 at(double t) const;
  double radius() const;
};

// The arc kept at pts[a] … pts[a + 3].
ArcGeom arcOf(const std::vector<geom::Point2> &pts, std::uint32_t a);

// Chords for an arc of the radius given in pixels: as many as keep every
// chord within a quarter pixel of the curve, never more than the 96 a full
// turn has at any size.
int arcChords(double sweep, double radiusPx);

// The n + 1 points of the arc at n chords (a full turn ends where it began).
void arcPolyline(const ArcGeom &g, int n, std::vector<geom::Point2> &out);

// The box around the arc: its ends and the extremes the sweep passes.
geom::Box2 arcBox(const ArcGeom &g);

// A point of a rational B-spline by de Boor's algorithm.
geom::Point2 deBoor(int p, const std::vector<double> &U, const std::vector<Point3> &P,
                    const std::vector<double> &W, double t);

}  // namespace varnoth::cad
