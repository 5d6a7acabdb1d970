// Block references clipped by XCLIP: the outline a reference keeps its block drawn within, and
// lines and paths cut to such an outline.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "cad/geometry/geom.h"
#include "cad/model/entity.h"

namespace varnoth::cad {

// The outline a block reference clipped by XCLIP draws its block within, in the block's own
// coordinates (as its entities are written). The clip is the SPATIAL_FILTER its extension
// dictionary keeps under ACAD_FILTER / SPATIAL: its boundary points (10, 20; two are the
// corners of a rectangle, more a polygon) stand in the clip's own coordinates, which its second
// matrix (the last twelve 40 groups, by rows) takes world points into; the first (the twelve
// before) is the reference's transform inverted as it stood when the clip was made, and takes
// them on into the block. Empty where the reference has no clip or its clip is off (71 = 0),
// where the boundary or a matrix is unusable, and for an inverted clip (drawn whole).
std::optional<std::vector<geom::Point2>> blockClipOutline(const Insert &in);

// Whether the polygon (closed, even-odd) holds p.
bool insidePolygon(std::span<const geom::Point2> polygon, geom::Point2 p);

// The parts of the line through `pts` (closed: back to its first point) inside the polygon,
// each a line of its own, in order along it.
std::vector<std::vector<geom::Point2>> clipToPolygon(std::span<const geom::Point2> pts, bool closed,
                                                     std::span<const geom::Point2> polygon);

// The parts of a path inside the polygon, its arcs taken as chords.
geom::Path clipPathToPolygon(const geom::Path &path, std::span<const geom::Point2> polygon);

// The block of a reference placed by `place` (its outline as entityShape gives it), cut to the
// reference's clip (clipPathToPolygon); left as it is where the reference has no clip.
void clipReferencePath(const Insert &in, const geom::Affine &place, geom::Path &path);

}  // namespace varnoth::cad
