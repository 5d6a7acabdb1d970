// The elliptic arc and spline edges of a hatch's boundary loops, which Hatch::loops keeps
// untyped (their HatchEdge holds the kind alone).
#pragma once

#include <vector>

#include "cad/model/entity.h"

namespace varnoth::cad {

struct HatchCurve {
  int type = 3;                         // 3 elliptic arc, 4 spline
  Point3 center;                        // elliptic arc
  Point3 majorAxis;                     // elliptic arc: its end, from the centre
  double ratio = 1;                     // elliptic arc: minor axis / major axis
  double startAngle = 0, endAngle = 0;  // elliptic arc: radians from the major axis
  bool ccw = true;                      // elliptic arc
  int degree = 3;                       // spline
  std::vector<double> knots;            // spline
  std::vector<Point3> control;          // spline
  std::vector<double> weights;          // spline: one a control point, or none
  std::vector<Point3> fit;              // spline: where it keeps its fit points
  Point3 startTangent, endTangent;      // spline with fit points, where given
};

// For each loop, in the order Hatch::loops gives them, its elliptic arc and spline edges in the
// order of its edges.
std::vector<std::vector<HatchCurve>> hatchCurves(const Hatch &h);

}  // namespace varnoth::cad
