#pragma once

// Map editing and annotation: the CASS feature tools, notes, elevations,
// coordinates, lengths, selections and boundaries that work on the drawing
// open in the host. The commands are registered by RegisterCommands; the
// contour interpolation is shared with the elevation checks.

#include <optional>
#include <string>

#include "cad/automation/host.h"

namespace varnoth {
class CommandRegistry;
}

namespace varnoth::mapedit {

// Registers every command procedure of map editing under its _Click name.
void RegisterCommands(CommandRegistry &registry);

// The point of the segment p1 p2 nearest in plan to the cursor (limited to
// the segment), its height interpolated by plan distance: what the nearest
// snap on the temporary line gives.
cad::Point3 ContourInterpolation(const cad::Point3 &p1, const cad::Point3 &p2,
                                 const cad::Point3 &cursor);

// The height text of an interpolated point: "0.00".
std::string ContourHeightText(double z);

// One pass of the contour interpolation with the nearest snap active:
// "选择等高线:", "选择相邻等高线:", a temporary line between the two picks,
// "在线段间点一下:" on it (the line is deleted at once, whatever the answer).
// The interpolated point, or none when a pick is cancelled (no point, or x
// exactly 0).
struct ContourPoint {
  cad::Point3 point;
  std::string heightText;
};
std::optional<ContourPoint> InterpolateContour(cad::Document &doc);

}  // namespace varnoth::mapedit
