#pragma once

// The solid modeller's data of a region: one planar face bounded by one
// closed loop of straight and circular edges, written as ACIS text (SAT,
// version 7.0, as drawings R2000 to R2010 hold it in their REGION entities)
// or as ACIS binary (SAB, version 21800, as drawings from R2013 on hold it
// in their ACDSDATA section).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/geometry/geom.h"

namespace varnoth::cad {

// A closed plane curve: a polyline (vertices with bulges, closed from the
// last vertex to the first) or a full circle.
struct RegionCurve {
  std::vector<geom::PolyVertex> vertices;
  bool circle = false;
  geom::Point2 centre;
  double radius = 0;
  double z = 0;  // the plane's height
};

// The curve as a region's boundary when it can bound one: closed, not
// crossing itself, enclosing some area; its loop is made counter-clockwise.
std::optional<RegionCurve> RegionBoundary(const geom::BulgePolyline &p);

// The SAT lines of the region (header, records, end mark), not encoded.
std::vector<std::string> RegionSat(const RegionCurve &c, std::string_view date);
// The SAB bytes of the region.
std::string RegionSab(const RegionCurve &c, std::string_view date);

// A SAT line as a drawing's REGION entity stores it in groups 1 and 3 (the
// drawing format's character substitution), as the drawing model holds it:
// an "A" becomes a caret, and the blank that follows it in the file is the
// one that the file's caret notation puts after a caret before "@" … "_" or
// a blank. So an "A" must stand before a blank, the end of the line, or an
// upper-case letter other than "A" (the lines this file writes do).
std::string EncodeSatLine(std::string_view line);

// The edges of an ACIS body (SAT text, decoded, or SAB bytes) as plane
// polylines: straight edges as segments, curved ones as chords (at most 2°
// of turn each). Empty when the data cannot be read.
std::vector<std::vector<geom::Point3>> AcisEdges(std::string_view data);

// The SAT lines of a body (decoded) placed by the transform as well: the body's transform
// record is made or combined with it. False, the lines left as they were, when they hold no
// body or the transform changes shapes (only moves, turns, mirrors and even scales keep
// an ACIS body what it is; a height turned over with the plan, as in the mirrored plane, too).
bool TransformSat(std::vector<std::string> &lines, const geom::Affine &m);
// The same, turned by the rotation whose columns are the axes (a block's contents stood in a
// tilted plane).
bool TurnSat(std::vector<std::string> &lines, const geom::OcsAxes &o);

// The same for a body kept as SAB bytes (a solid of R2013 and later): its transform record
// combined with the transform, or made where it has none. False, the bytes left as they were,
// where they cannot be read or the transform changes shapes.
bool TransformSab(std::string &sab, const geom::Affine &m);
bool TurnSab(std::string &sab, const geom::OcsAxes &o);

// The SAT text of a line as a drawing stores it (EncodeSatLine undone).
std::string DecodeSatLine(std::string_view line);

}  // namespace varnoth::cad
