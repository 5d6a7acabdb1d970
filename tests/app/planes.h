#pragma once

// The planes the tests of commands store one figure in: the world's, the
// mirrored one (normal (0,0,-1)) and a tilted one (normal (0.6,0,0.8)).

#include "cad/automation/host.h"
#include "cad/model/entity.h"

namespace varnoth::test {

struct Plane {
  const char *name;
  double nx, ny, nz;
  // Where a point of the plane (at height 0) stands in plan, by the arbitrary
  // axis rule worked out by hand for these normals.
  double (*wx)(double, double);
  double (*wy)(double, double);
};

inline const Plane kPlanes[] = {
    {"world", 0, 0, 1, [](double x, double) { return x; }, [](double, double y) { return y; }},
    {"mirrored", 0, 0, -1, [](double x, double) { return -x; }, [](double, double y) { return y; }},
    // Normal (0.6, 0, 0.8): object x along the world's y, object y along (-0.8, 0, 0.6).
    {"tilted", 0.6, 0, 0.8, [](double, double y) { return -0.8 * y; },
     [](double x, double) { return x; }},
};

inline void SetPlane(const cad::EntityRef &e, const Plane &p) {
  cad::Entity *m = e.get();
  m->setReal(210, p.nx);
  m->setReal(220, p.ny);
  m->setReal(230, p.nz);
}

}  // namespace varnoth::test
