#pragma once

// The edits behind the host's drawing commands (TRIM, BREAK, PEDIT,
// BOUNDARY), as plain functions over the drawing, so that they can be tested
// without the command line.

#include <cstdint>
#include <optional>
#include <vector>

#include "cad/geometry/geom.h"
#include "cad/model/drawing.h"

namespace varnoth::cad {
class ModelIndex;
}

namespace varnoth::cad::hostcmd {

// A curve entity as a path (lines, arcs, circles, polylines of both kinds
// but meshes); nullopt for other entities.
struct Curve {
  geom::Path path;
  bool closed = false;
};
std::optional<Curve> CurveOf(const Entity &e);

// Positions along a path: edge index + fraction (0 … size).
double ParamOf(const geom::Path &p, geom::Point2 q);
geom::Point3 PointAtParam(const geom::Path &p, double s);
// The part of the path from s0 to s1 (s0 < s1).
geom::Path SubPath(const geom::Path &p, double s0, double s1);

// Replaces the curve by the pieces: the first piece keeps the entity (its
// handle and data), the others are copies of it; no piece erases it. A
// circle becomes arcs, a closed polyline open ones.
void ReplaceWithPieces(Drawing &d, Entity &e, const std::vector<geom::Path> &pieces);

// TRIM with a fence: every curve the fence crosses is cut at the cutting
// edges (all curves when `edges` is empty) and the piece the fence crosses
// removed. Returns the number of curves changed. With `index` (the
// document's model-space index) the fence finds its curves through it.
int TrimByFence(Drawing &d, const std::vector<std::uint64_t> &edges,
                const std::vector<geom::Point2> &fence, ModelIndex *index = nullptr);

// BREAK between two points of a curve: an open curve loses the part between
// them, a closed one the part from the first point to the second along its
// direction (counter-clockwise for circles) and becomes open.
bool BreakCurve(Drawing &d, Entity &e, geom::Point3 p1, geom::Point3 p2);

// PEDIT Join: the open lines, arcs and polylines among `candidates` that
// meet the polyline's ends (chained from either end, first in drawing order
// at a branch) are joined into it and erased; a chain that closes makes it
// closed. Returns the number joined.
int JoinPolyline(Drawing &d, Entity &polyline, const std::vector<std::uint64_t> &candidates);
// A line or an arc made into a lightweight polyline in its place (same handle).
Entity *ToPolyline(Drawing &d, Entity &e);

// PEDIT Fit (arcs through the vertices, two per segment), Spline (cubic
// B-spline with the vertices as its frame) and Decurve (straight segments
// through the frame).
bool FitPolyline(Entity &polyline);
bool SplinePolyline(Entity &polyline, int segmentsPerSpan = 8);
bool DecurvePolyline(Entity &polyline);

// BOUNDARY at an interior point: the loops around it, the outer one first,
// then the islands inside it. Empty when no closed area holds the point.
std::vector<geom::BulgePolyline> BoundaryLoops(const Drawing &d, geom::Point2 p);

}  // namespace varnoth::cad::hostcmd
