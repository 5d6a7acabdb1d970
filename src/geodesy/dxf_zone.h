#pragma once

// The zone change of a DXF file: every point of the entities (and of the
// sections after them) is taken back to latitude and longitude on the
// meridian L0 and projected again on L0'. The file is treated as text, one
// group-code line and one value line at a time; what is not converted is
// copied byte for byte.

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
  bool entitiesFound = false;  // the ENTITIES line was met
  int pointsConverted = 0;
  int directionsRotated = 0;
};

// Rewrites DXF text. Group codes " 10"/" 11" with " 20"/" 21" (three
// characters, as AutoCAD writes them) are converted as easting/northing
// pairs from the line "ENTITIES" on; the 11/21 pair of an MTEXT, ELLIPSE,
// XLINE or RAY is a direction (or an axis relative to the centre), which is
// turned by the change of grid direction at the entity's point instead of
// being projected. Lines end in CR LF, or in LF alone when the input has no
// CR LF.
std::string RewriteDxfZone(std::string_view dxf, const DxfZoneChange &change,
                           DxfZoneChangeStats *stats = nullptr);

// Reads the whole input, rewrites it and writes the output through a
// temporary file renamed into place, so that an output equal to the input
// is safe. FileError when either file fails.
DxfZoneChangeStats RewriteDxfZoneFile(const std::filesystem::path &input,
                                      const std::filesystem::path &output,
                                      const DxfZoneChange &change);

}  // namespace varnoth::geodesy
