#pragma once

// The public face of the map-sheet subsystem: the 1:500 sheet numbering
// (Tfh500) that the sheet, parcel and engineering-frame commands share.
//  - FormatTfh500: the sheet number "NNNN.NN-EEE.EE" of a south-west corner;
//  - SnapTfh500: the south-west corner of the 250 x 200 m sheet holding a point;
//  - findtfh: the index 1..20 of a sheet within its kilometre square;
//  - CompanyTfh500: the company number "NNNN-EEE-KK".
// E is the easting (drawing x) and N the northing (drawing y), in metres.

#include <optional>
#include <string>
#include <string_view>

namespace varnoth::sheets {

struct SheetCorner {
  double e = 0;  // easting of the south-west corner
  double n = 0;  // northing of the south-west corner
  friend bool operator==(const SheetCorner &, const SheetCorner &) = default;
};

// N0/1000 and E0/1000 each written with "0.00", joined by "-". The corner is not
// snapped: a corner off the grid is written rounded to 10 m.
std::string FormatTfh500(double e0, double n0);

// The south-west corner of the 250 x 200 m sheet that holds (e, n): multiples of
// 250 and 200 rounded down (towards minus infinity), so a point on a sheet edge
// belongs to the sheet north and east of it.
SheetCorner SnapTfh500(double e, double n);

// The index k = c + 4 r (1..20) of the 250 x 200 m sheet whose south-west corner
// is (coordx, coordy), counted row by row from the north-west sheet of its
// kilometre square; no value when a kilometre fraction, rounded to hundredths,
// is not a corner of the grid (a fraction that rounds to 1.00 included).
std::optional<int> findtfh(double coordx, double coordy);
// The same with the coordinates as numeric texts; no value when either text is
// not a number.
std::optional<int> findtfh(std::string_view coordx, std::string_view coordy);

// The company number: whole kilometres of N0, "-", whole kilometres of E0, "-",
// the sheet index written with "00"; the index comes from the corner rounded to
// 10 m. No value when the corner is off the 250 x 200 m grid.
std::optional<std::string> CompanyTfh500(double e0, double n0);

}  // namespace varnoth::sheets
