#pragma once

// One drawing file per 1:500 sheet: the file of a sheet, the sheet a file
// name stands for, and the outline, mark and label of a sheet.

#include <array>
#include <string>
#include <string_view>

#include "cad/automation/host.h"
#include "sheets/sheets.h"

namespace varnoth::sheets {

// A sheet file's name: its Tfh500 number and ".dxf" ("2530.20-438.50.dxf").
std::string SheetFileName(const SheetCorner &corner);

// The corner a sheet file's path stands for, read from the last 18
// characters of the path as NNNN.NN-EEE.EE.dxf: the northing from characters
// 1 to 7 and the easting from characters 9 to 14, each read as the number
// they begin with (0 when none) and taken times 1000. A name of another form
// gives what its characters read as.
SheetCorner SheetFileCorner(std::string_view path);

// The closed outline of a 250 x 200 m sheet: the four corners from the
// south-west, counter-clockwise, as x, y, z triples at z = 0.
std::array<double, 12> SheetOutline(const SheetCorner &corner);

// The mark of a sheet that has a file: a circle of this radius at the centre.
inline constexpr double kSheetMarkRadius = 30;
cad::Point3 SheetCentre(const SheetCorner &corner);

// The label of a sheet outline whose bounding box begins at `lowerLeft`: the
// Tfh500 number of that corner (not snapped), written at 25 m east and 90 m
// north of it, 20 high, width factor 0.8.
inline constexpr double kSheetLabelHeight = 20;
inline constexpr double kSheetLabelWidthFactor = 0.8;
struct SheetLabel {
  std::string text;
  cad::Point3 at;
};
SheetLabel SheetLabelOf(const cad::Point3 &lowerLeft);

}  // namespace varnoth::sheets
