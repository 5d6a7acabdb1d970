// Associative hatches and their boundaries: the loop a boundary gives a
// hatch, and the hatch following its boundary after an edit.
#pragma once

#include <optional>

#include "cad/model/drawing.h"
#include "cad/model/entity.h"

namespace varnoth::cad {

// The polyline loop of a closed boundary (a closed polyline of either kind,
// one whose last vertex lies on its first, or a circle); empty for anything
// else. The loop names no boundary yet.
std::optional<HatchLoop> hatchLoopOf(const Entity &boundary);

// After an edit of `boundary`: every associative hatch that names it takes
// its new outline into the loop it bounds. A boundary that is no longer a
// closed curve (opened, broken, turned into something else) is forgotten:
// the hatch keeps its fill as it is and stops following it, and is no longer
// associative when it follows nothing else.
void followBoundary(Drawing &d, Entity &boundary);

}  // namespace varnoth::cad
