#pragma once

// The zone change of a DXF file: every point of the entities (and of the
// sections after them) is taken back to latitude and longitude on the
// meridian L0 and projected again on L0'. The file's groups are walked as
// the drawing reader reads them (cad/model/dxf_text_points.h), a piece at a
// time; what is not converted is copied byte for byte.

#include <filesystem>
#include <string>
#include <string_view>

#include "geodesy/projection.h"

namespace varnoth::geodesy {

struct DxfZoneChange {
  double l0 = 0;     // central meridian of the input, packed angle
  double l0New = 0;  // central meridian of the output, packed angle
  ProjectionSettings settings;
};

struct DxfZoneChangeStats {
  bool entitiesFound = false;  // the ENTITIES section was met
  int pointsConverted = 0;
  int directionsRotated = 0;
  // Points left as read: an x value without its y value right after it, a
  // value that is no number, or a point the projection cannot carry; the
  // line (from 1) of the first one's x value.
  int pointsLeft = 0;
  long leftLine = 0;
};

// Rewrites DXF text. From the ENTITIES section on, every group 10 or 11
// directly followed by a 20 or 21 is an easting and northing pair and is
// converted;
// the 11/21 pair of an MTEXT, ELLIPSE, XLINE or RAY is a direction (or an
// axis relative to the centre), which is turned by the change of grid
// direction at the entity's point instead of being projected. Each line
// keeps its own line end. Text the drawing reader refuses at its lines or
// groups raises its DxfError, which names the file by `name`.
std::string RewriteDxfZone(std::string_view dxf, const DxfZoneChange &change,
                           DxfZoneChangeStats *stats = nullptr, const std::string &name = {});

// Reads the input a piece at a time and writes the output as it goes,
// through a temporary file renamed into place once the whole input is
// read, so that a file of any size the drawing reader opens is converted in
// little memory and an output equal to the input is safe. FileError when
// either file fails, DxfError when the input is refused; nothing is written
// then.
DxfZoneChangeStats RewriteDxfZoneFile(const std::filesystem::path &input,
                                      const std::filesystem::path &output,
                                      const DxfZoneChange &change);

}  // namespace varnoth::geodesy
