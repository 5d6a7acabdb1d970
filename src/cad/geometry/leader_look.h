// What a leader draws, and the arrowheads that leaders and multileaders share: the arrow
// blocks of dimension styles by their names, drawn as CAD draws them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/geometry/geom.h"
#include "cad/model/drawing.h"
#include "cad/model/entity.h"

namespace varnoth::cad {

// An arrowhead as lines and filled outlines, in the points its placement gives.
struct ArrowheadShape {
  std::vector<std::vector<geom::Point2>> lines;  // open polylines (a closed one repeats its start)
  std::vector<std::vector<geom::Point2>> fills;  // filled outlines
};

// The built-in arrowhead of an arrow block's name (letter case ignored, with or without its
// leading "_"): "" and "_CLOSEDFILLED" the closed filled arrow, "_CLOSEDBLANK", "_CLOSED",
// "_DOT", "_DOTSMALL", "_DOTBLANK", "_SMALL", "_ORIGIN", "_ORIGIN2", "_OPEN", "_OPEN30",
// "_OPEN90", "_NONE" (nothing), "_OBLIQUE", "_ARCHTICK", "_BOXFILLED", "_BOXBLANK",
// "_DATUMFILLED", "_DATUMBLANK", "_INTEGRAL". Each is one unit long, its tip at the origin and
// its tail along −x, placed by `place`. Empty for other names.
std::optional<ArrowheadShape> builtinArrowhead(std::string_view name, const geom::Affine &place);

// An arrowhead as a drawing shows it: the block of its name where the drawing defines one
// (the arrow blocks CAD writes with a drawing, and users' own), placed by `place`; else its
// built-in shape; else (a name of neither) the closed filled arrow.
struct Arrowhead {
  std::string block;  // empty: the shape
  geom::Affine place;
  ArrowheadShape shape;
};
Arrowhead arrowheadOf(const Drawing *d, const std::string &name, const geom::Affine &place);

// Where an arrowhead `size` long stands in plan: its tip at `tip`, its tail back along `back`
// (a world vector from the tip), in the plane of the normal. Empty where `back` has no length
// in that plane.
std::optional<geom::Affine> arrowPlacement(geom::Point3 tip, geom::Point3 back, geom::Point3 normal,
                                           double size);

// What a LEADER draws (its vertices are world points): its path in plan through its vertices
// (group 10), straight or (group 72 = 1) the spline through them with their end directions, on
// along its hook line under a text (group 75, on unless 0, with a text annotation, 73 = 0,
// whose width is group 41, where its dimension style puts texts above their line, DIMTAD): by
// the text's width and the style's gap DIMGAP times DIMSCALE, along the horizontal direction
// 211, or against it where group 74 is 0; and its arrowhead (group 71, on unless 0) at its
// first vertex, in its plane (group 210), pointing away from the second, as long as its style's
// DIMASZ times DIMSCALE, of its leader arrow block DIMLDRBLK (none named: the closed filled
// arrow). The dimension style is the leader's own (group 3) with the overrides of its "ACAD"
// extended data ("DSTYLE"); where neither gives a value, CAD's default for the drawing's
// measurement ($MEASUREMENT). In a plane that is not level, the path and the arrowhead are in
// the coordinates of that plane (lookPlane).
struct LeaderLook {
  std::vector<geom::Point2> path;
  std::optional<Arrowhead> arrow;
};
LeaderLook leaderLook(const Entity &e);

}  // namespace varnoth::cad
