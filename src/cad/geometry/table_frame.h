#pragma once

#include "cad/geometry/geom.h"
#include "cad/model/entity.h"

namespace varnoth::cad {

// Where a table draws its picture block: from its insertion point (group 10) along its
// direction (group 11), y the normal × the direction, in plan.
geom::Affine tableFrame(const Entity &e);

}  // namespace varnoth::cad
