// Where the elliptic arc and spline edges of a hatch's boundary run.
#pragma once

#include <vector>

#include "cad/geometry/geom.h"
#include "cad/model/hatch_curves.h"

namespace varnoth::cad {

// The points along the edge in the hatch's plane, from its start to its end: an elliptic arc's
// stored angles are angles from its major axis (a clockwise one runs from −start clockwise to
// −end, as an arc edge does); a spline is its control points and knots (weighted where it keeps
// weights), or the curve through its fit points where it keeps no control points.
std::vector<geom::Point2> hatchCurvePoints(const HatchCurve &c);

}  // namespace varnoth::cad
