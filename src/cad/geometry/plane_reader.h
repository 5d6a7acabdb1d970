// The readers of the points an entity keeps in its own plane (object coordinates, group 210).
// Every geometric question takes an entity's world geometry from entity_geometry.h instead;
// these are for the world readers themselves, the transforms that write into a plane, the
// automation's Coordinates (which stay as stored) and the edits that stay inside one plane and
// ask for it by name (a hatch laid in its boundary's plane, a polyline's fit). A file that may
// read planes says so by defining VARNOTH_READS_PLANES before including this header.
#pragma once

#ifndef VARNOTH_READS_PLANES
#error "Read entities where they are drawn (cad/geometry/entity_geometry.h)"
#endif

#include <optional>

#include "cad/geometry/geom.h"
#include "cad/model/entity.h"

namespace varnoth::cad::plane {

geom::BulgePolyline polyline(const LwPolyline &p);
// 2-D and 3-D polylines (a spline-fitted one is its fitted vertices, Polyline::outlineVertices);
// meshes give their vertices as an open 3-D polyline.
geom::BulgePolyline polyline(const Polyline &p);
// The polyline of either kind; empty for other entities.
std::optional<geom::BulgePolyline> polylineOf(const Entity &e);
geom::Arc arcOf(const Arc &a);
geom::Circle circleOf(const Circle &c);
// An ellipse's centre, major axis and parameters in plan (an ellipse keeps world points: in
// the world's plane this is where it is drawn).
geom::Ellipse ellipseOf(const Ellipse &e);

}  // namespace varnoth::cad::plane
