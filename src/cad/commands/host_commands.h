#pragma once

// The edits behind the host's drawing commands (TRIM, BREAK, PEDIT,
// BOUNDARY), as plain functions over the drawing, so that they can be tested
// without the command line.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cad/geometry/geom.h"
#include "cad/model/drawing.h"

namespace varnoth::cad {
class ModelIndex;
}

namespace varnoth::cad::hostcmd {

// Two points closer than this (drawing units, metres) are one point: where
// PEDIT joins ends and where BOUNDARY takes an end lying on a curve.
inline constexpr double kPointTolerance = 1e-6;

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

// TRIM with a fence: every curve the fence crosses (but those on locked
// layers) is cut at the cutting edges (all curves when `edges` is empty) and
// the piece the fence crosses removed. Returns the number of curves changed. With `index` (the
// document's model-space index) the fence finds its curves through it.
int TrimByFence(Drawing &d, const std::vector<std::uint64_t> &edges,
                const std::vector<geom::Point2> &fence, ModelIndex *index = nullptr);

// BREAK between two points of a curve: an open curve loses the part between
// them (two pieces), a closed one the part from the first point to the
// second along its direction (counter-clockwise for circles) and becomes one
// open piece from the second point round to the first. Polyline pieces keep
// the widths the original had along them.
bool BreakCurve(Drawing &d, Entity &e, geom::Point3 p1, geom::Point3 p2);

// PEDIT Join: the open lines, arcs and polylines among `candidates` whose
// ends meet the polyline's ends within kPointTolerance are joined into it
// (chained from either end; at a branch the newest in drawing order wins)
// and erased; a chain that comes back to its start makes it closed. The
// polyline keeps its handle, layer, colour, constant width and extended
// data. Returns the number joined.
int JoinPolyline(Drawing &d, Entity &polyline, const std::vector<std::uint64_t> &candidates);
// A line or an arc made into a lightweight polyline in its place (same handle).
Entity *ToPolyline(Drawing &d, Entity &e);
// A lightweight polyline made a 2-D POLYLINE in its place, with its handle,
// place in the drawing order, entity properties, extended data, vertices,
// widths, bulges, elevation, thickness and normal; null when it is not in
// the drawing.
Polyline *ToHeavyPolyline(Drawing &d, const LwPolyline &lw);

// PEDIT Fit (arcs through the vertices, two per segment; 2-D polylines),
// Spline (a uniform B-spline with the vertices as its frame, quadratic for
// spline type 5, cubic for 6, as SPLINETYPE; SPLINESEGS points per span; 2-D
// and 3-D polylines, which keep the frame after the curve) and Decurve
// (straight segments through the frame). A lightweight polyline splined
// becomes a 2-D polyline in its place (ToHeavyPolyline), so that it keeps
// its frame: SplinePolyline returns the polyline that holds the curve, null
// when nothing was fitted.
bool FitPolyline(Entity &polyline);
Entity *SplinePolyline(Drawing &d, Entity &polyline, int segmentsPerSpan = 8, int splineType = 6);
bool DecurvePolyline(Entity &polyline);

// The curves of model space by place, for BOUNDARY: kept up to date with the
// drawing from one pick to the next (only what changed is looked at again).
class CurveIndex {
 public:
  CurveIndex();
  ~CurveIndex();
  CurveIndex(const CurveIndex &) = delete;
  CurveIndex &operator=(const CurveIndex &) = delete;
  void update(const Drawing &d);
  // The curves whose boxes meet the rectangle (handles, ascending).
  std::vector<std::uint64_t> near(const geom::Box2 &box) const;
  // The box around every curve indexed.
  geom::Box2 extent() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// BOUNDARY at an interior point: the loops around it, the outer one first
// (counter-clockwise, arcs kept as bulges), then its islands. Curves meet
// where they cross, where they touch (tangent arcs, an end lying on another
// curve within kPointTolerance) and at shared ends. An island is a group of
// curves lying inside the outer loop without touching it, taken by its
// outside; islands inside islands are left out; islands follow in the
// drawing order of their groups' first curves. Only shown curves count; the
// search starts at the curves near the point (from the index) and widens
// until the loop found lies inside it. Empty when no closed area holds the
// point. Curves bound in their own plane: those of a tilted plane (and the
// lines lying in it) where they stand in it, the others in plan; the loop
// around the point as drawn that is smallest in plan is taken. The loops
// found in a tilted plane are given in its coordinates, at its height as
// their elevation, and `normal` (when given) is set to that plane's normal;
// else to the world's z.
std::vector<geom::BulgePolyline> BoundaryLoops(const Drawing &d, geom::Point2 p, CurveIndex &index,
                                               geom::Point3 *normal = nullptr);
std::vector<geom::BulgePolyline> BoundaryLoops(const Drawing &d, geom::Point2 p,
                                               geom::Point3 *normal = nullptr);

}  // namespace varnoth::cad::hostcmd
