// Associative hatches and their boundaries: the loop a boundary gives a
// hatch, and the hatch following its boundary after an edit.
#pragma once

#include <optional>
#include <vector>

#include "cad/model/drawing.h"
#include "cad/model/entity.h"

namespace varnoth::cad {

// The polyline loop of a closed boundary (a closed polyline of either kind,
// one whose last vertex lies on its first, or a circle); empty for anything
// else. The loop names no boundary yet.
std::optional<HatchLoop> hatchLoopOf(const Entity &boundary);

// Whether the hatch lies in the boundary's plane (the same normal and, away
// from the world's plane, the same height), and the hatch laid in that plane.
bool liesInPlaneOf(const Hatch &hatch, const Entity &boundary);
void layInPlaneOf(Hatch &hatch, const Entity &boundary);

// After an edit of `boundary`: every associative hatch that names it takes
// its new outline into the loop it bounds. A boundary that is no longer a
// closed curve (opened, broken, turned into something else) is forgotten:
// the hatch keeps its fill as it is and stops following it, and is no longer
// associative when it follows nothing else. A boundary moved out of the
// hatch's plane takes the hatch into its new plane when it alone bounds the
// hatch; a hatch it bounds with others lets it go.
void followBoundary(Drawing &d, Entity &boundary);

// After one transform of the entities given (a command's selection, or one entity): hatches
// follow the boundaries among them, so that a hatch transformed with its boundary ends where
// the boundary puts it and is not transformed twice; a hatch among them that names a
// boundary left out lets that boundary go (it no longer bounds the hatch where it went).
void followTransformed(Drawing &d, const std::vector<Entity *> &transformed);

}  // namespace varnoth::cad
