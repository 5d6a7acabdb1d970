#pragma once

// The points of an entity where they are drawn, for what a command writes of
// them for people.

#include <vector>

#include "cad/automation/host.h"

namespace varnoth::cad {

// The points EntityRef::Coordinates gives (the vertices of a polyline of any
// kind, a line's ends, a point) where they are drawn, in their order: world
// x, y and z (a lightweight polyline's at its elevation). Every point a
// command writes of a line for people (a file, a sheet, a document, a label)
// is read here, so that a line of any plane gives where it stands; only a
// value written back into the entity itself goes through its plane
// (EntityRef::WorldToPlane). Empty for any other entity.
std::vector<Point3> DrawnVertices(const EntityRef &e);

}  // namespace varnoth::cad
