#pragma once

// Which entity a pick at a point takes, as a CAD user expects on a filled
// map: a line, an edge or a text within the pick box comes before the inside
// of a fill, and the inside of a fill is taken only where nothing else lies
// within the box. One rule for every pick: the drawing window's, an entity
// asked for, a selection prompt's.

#include <cstddef>
#include <limits>
#include <span>

namespace varnoth::cad {

// What a pick at a point finds of one entity as drawn: the distance from the
// point to its nearest line, edge (a fill's edge too) or text (infinity when
// it has none), and whether the point lies inside one of its fills.
struct PickHit {
  double distance = std::numeric_limits<double>::infinity();
  bool inside = false;
};

// The hit a pick takes among `hits`, given in drawing order (the last drawn
// on top), with the pick box's half size `tol`: the nearest line, edge or
// text within the box, of equally near ones the one drawn on top; where none
// is within the box, the fill drawn on top that holds the point. -1 when
// nothing is taken.
long ChoosePick(std::span<const PickHit> hits, double tol);

}  // namespace varnoth::cad
