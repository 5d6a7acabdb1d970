#pragma once

// Object snaps over the drawing: the end, middle, centre, node, quadrant,
// intersection, insertion, perpendicular and nearest points of the entities
// near a pick, where they are drawn in the world (an entity in a plane of its
// own, mirrored or tilted, by its plane; the lines, arcs, circles, polylines,
// points and attributes a block reference draws, nested blocks too, as the
// reference places them), each with its height (a 3-D line's ends and the
// points along it, a 2-D polyline's plane). The window and scripted picks
// both snap here; the entities near the pick come from a spatial index over
// model space, and only the pieces of a block reference near the pick count.

#include <cstdint>
#include <optional>
#include <string>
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
  kSnapPerpendicular = 128,  // from the point the rubber line runs from
  // Kept in OSMODE as CAD keeps them, never snapped to here.
  kSnapTangent = 256,
  kSnapGeometricCenter = 1024,
  kSnapApparent = 2048,
  kSnapExtension = 4096,
  kSnapParallel = 8192,
  kSnapOff = 16384,  // running snaps turned off (F3), the modes kept
};
// The modes of CAD's that are kept in OSMODE and never snapped to here.
inline constexpr int kSnapsNotSnapped =
    kSnapTangent | kSnapGeometricCenter | kSnapApparent | kSnapExtension | kSnapParallel;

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
// Nearest is taken only when no other mode finds a point. `onObject` (a
// one-shot override, as CAD snaps one): where no point lies near, the object
// whose outline passes nearest within tol gives its point of the modes
// nearest q, however far along it: END the nearer end of a line picked
// anywhere on it, MID its middle. PER takes the foot of the perpendicular
// from `from` (the point before, where the prompt has one) on a line or a
// polyline's segment between its ends, or on a circle or an arc within it.
std::optional<SnapPoint> findSnap(const std::vector<const Entity *> &candidates, geom::Point2 q,
                                  double tol, int osmode, bool onObject = false,
                                  std::optional<geom::Point2> from = std::nullopt);

// The same over the model-space entities that the index (by handle) holds near q.
std::optional<SnapPoint> findSnap(const Drawing &d, const SpatialIndex &index, geom::Point2 q,
                                  double tol, int osmode, bool onObject = false,
                                  std::optional<geom::Point2> from = std::nullopt);

// The snap of `mode` (one override) on the entity `e` nearest to `at`,
// however far from it: the point an entity pick gives with an override
// waiting. None for no mode, NON, or a mode the entity has no point of.
std::optional<geom::Point3> snapOnEntity(const Entity &e, geom::Point2 at, int mode,
                                         std::optional<geom::Point2> from = std::nullopt);

// The mode of a typed one-shot override: "NEA", "END", "INT", "MID", "CEN",
// "NOD", "QUA", "INS", "PER" (any case, a leading "_" allowed) give their bit,
// "NON" gives kSnapOff; 0 for any other word.
int SnapOverride(std::string_view word);

// The running snap modes a list names, as CAD's -OSNAP takes it: names
// separated by commas, each by its first three letters at least ("END,MID,
// CEN", "endpoint,intersection"; any case, a leading "_" allowed); "NONE"
// or "无" for none; "OFF" keeps the modes `current` holds and turns running
// snaps off. `refused` holds the first name that is no mode, or names a mode
// this program cannot snap (TAN, APP, EXT, PAR, GCEN), with `modes`
// then left as nullopt.
struct SnapModeList {
  std::optional<int> modes;
  std::string refused;
  bool unsupported = false;  // `refused` is a mode of CAD's that is not snapped here
};
SnapModeList parseSnapModes(std::string_view list, int current);
// The modes of `osmode` by their Chinese names, as CAD lists them
// ("端点,圆心,交点,延伸"); "无" for none.
std::string snapModeNames(int osmode);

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
