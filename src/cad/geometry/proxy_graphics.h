#pragma once

// The picture a file keeps of an entity its reader may not understand (proxy graphics), read
// into lines and circles; and circular arcs as chords, for it and for the view.

#include <string>
#include <vector>

#include "cad/geometry/geom.h"

namespace varnoth::cad {

// Chords per full turn when arcs are drawn as line pieces.
int chordsFor(double sweep);

// The points of a circular arc from angle a0 over sweep.
std::vector<geom::Point2> arcPoints(geom::Point2 c, double r, double a0, double sweep);

// A line or circle of an entity's proxy graphics (the picture a file keeps
// of an entity its reader may not understand), in the entity's plane.
struct ProxyShape {
  std::vector<geom::Point2> points;  // a circle: its centre
  bool closed = false;
  bool circle = false;
  double radius = 0;
};
// The polylines, polygons, circles and arcs (as points) of proxy graphics
// data; what it cannot read it passes over, and damaged data ends it.
std::vector<ProxyShape> ReadProxyGraphics(const std::string &bytes);

}  // namespace varnoth::cad
