#pragma once

// Object snaps over the drawing: the end, middle, centre, node, quadrant,
// intersection, insertion and nearest points of the entities near a pick,
// each with its height (a 3-D line's ends and the points along it, a 2-D
// polyline's elevation). The window and scripted picks both snap here; the
// entities near the pick come from a spatial index over model space.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cad/geometry/geom.h"
#include "cad/geometry/spatial_index.h"
#include "cad/model/drawing.h"

namespace varnoth::cad {

// Object snap modes as the OSMODE bits number them.
enum OsnapBits : int {
  kSnapEnd = 1,
  kSnapMid = 2,
  kSnapCenter = 4,
  kSnapNode = 8,
  kSnapQuadrant = 16,
  kSnapIntersection = 32,
  kSnapInsertion = 64,
  kSnapNearest = 512,
  kSnapOff = 16384,
};

// A snap found near the cursor.
struct SnapPoint {
  int mode = 0;  // one OsnapBits value
  geom::Point3 p;
  std::uint64_t handle = 0;  // the entity snapped to (the first of an intersection)
};

// The snap point nearest to q within the plan distance tol among the modes
// given, searched over the candidate entities (at most the first 24 count);
// none when none lies near. Where no point lies near, a circle or an arc (a
// polyline's arc too) within tol gives its centre, however far it lies;
// Nearest is taken only when no other mode finds a point.
std::optional<SnapPoint> findSnap(const std::vector<const Entity *> &candidates, geom::Point2 q,
                                  double tol, int osmode);

// The same over the model-space entities that the index (by handle) holds near q.
std::optional<SnapPoint> findSnap(const Drawing &d, const SpatialIndex &index, geom::Point2 q,
                                  double tol, int osmode);

// The mode of a typed one-shot override: "NEA", "END", "INT", "MID", "CEN",
// "NOD", "QUA", "INS" (any case, a leading "_" allowed) give their bit,
// "NON" gives kSnapOff; 0 for any other word.
int SnapOverride(std::string_view word);

// A spatial index of the model-space entities by handle that follows the
// drawing's changes: each call brings it up to date with what changed since
// the previous one (or builds it afresh for another drawing or a long log).
class ModelIndex {
 public:
  const SpatialIndex &of(const Drawing &d);
  // The handles of model-space entities among `handles` in drawing order,
  // each once, as of the last call of of().
  std::vector<std::uint64_t> inDrawingOrder(const std::vector<std::uint64_t> &handles) const;

 private:
  const Drawing *source_ = nullptr;
  std::uint64_t revision_ = 0;
  SpatialIndex index_;
  // Drawing order: a rank per handle, new entities ranked after all others.
  std::unordered_map<std::uint64_t, std::uint64_t> rank_;
  std::uint64_t nextRank_ = 0;
};

}  // namespace varnoth::cad
