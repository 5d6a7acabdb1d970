#pragma once

// National topographic map-sheet numbers (GB/T 13989): the new ten-character
// numbers at 1:500 000 to 1:5 000, the old-style numbers at 1:100 000 to
// 1:10 000, and the extent and corners of a sheet.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "geodesy/projection.h"

namespace varnoth {
class UiServices;
}

namespace varnoth::geodesy {

// A national map-sheet number. New style: ten characters, the row letter of
// the 1:1 000 000 sheet, its two-digit zone, the scale letter B to H, the
// three-digit sheet row (from 1 at the north edge) and the three-digit sheet
// column (from 1 at the west edge) inside the 1:1 000 000 sheet, for example
// "F49G002090". Old style: "F-49-12", "F-49-12-A", "F-49-12-A-1",
// "F-49-12-(10)".
using NationalSheetNumber = std::string;

// One of the seven scales of the new numbering.
struct SheetScale {
  int denominator;      // 500000 ... 5000
  char letter;          // 'B' ... 'H'
  double packedHeight;  // ΔB as a packed angle (0.023 is 2'30")
  double packedWidth;   // ΔL as a packed angle
  int textHeight;       // height of the number drawn in a sheet frame
};

// The seven scales, largest sheet first (B, C, D, E, F, G, H).
const std::array<SheetScale, 7> &SheetScales();
// The scale of a denominator or of a scale letter; nullptr when none.
const SheetScale *ScaleByDenominator(int denominator);
const SheetScale *ScaleByLetter(char letter);

// The message shown for a malformed sheet number.
inline constexpr std::string_view kBadSheetNumberText = "图号可能有错误！";

// The new-style number of the sheet at the given scale that holds the point
// (longitude first; packed angles, 0 <= B <= 90, 0 <= L <= 180). A point on a
// sheet line belongs to the sheet north (or east) of it. Throws
// std::invalid_argument for a denominator that is not one of the seven.
NationalSheetNumber MAPname(double jingdu, double weidu, int biliche);
// The same from the texts of two boxes; a text that is no number raises
// TypeMismatchError().
NationalSheetNumber MAPname(std::string_view jingdu, std::string_view weidu, int biliche);

// New style to old style (scales D to G only); nullopt when the number is
// malformed or names no sheet.
std::optional<NationalSheetNumber> NewTfhToOld(std::string_view number);
// As above; a malformed number shows "图号可能有错误！" (title "错误", stop
// icon) and gives the empty text.
NationalSheetNumber NewTfhToOld(std::string_view number, UiServices &ui);

// Old style at the given scale (10000, 25000, 50000, 100000) to new style;
// nullopt when malformed or naming no sheet.
std::optional<NationalSheetNumber> oldTOnewMAP(std::string_view oldTOnewSTR, int BLC);
NationalSheetNumber oldTOnewMAP(std::string_view oldTOnewSTR, int BLC, UiServices &ui);

// The geographic extent of a new-style sheet, in decimal degrees.
struct SheetExtent {
  const SheetScale *scale = nullptr;
  double west = 0, south = 0, east = 0, north = 0;
};
// nullopt when the number is not ten characters of the form letter, two
// digits, a scale letter B to H and six digits.
std::optional<SheetExtent> SheetExtentOf(std::string_view number);

// The four corners of a sheet projected on the central meridian L0 (packed).
struct SheetCorners {
  PlanePoint sw, se, ne, nw;
  PlanePoint centre() const { return {(sw.x + ne.x) / 2, (sw.y + ne.y) / 2}; }
};
SheetCorners ProjectSheetCorners(const SheetExtent &extent, double l0,
                                 const ProjectionSettings &settings);

// The five lines of the corner list: "图号：" and the number, then the
// corners south-west, south-east, north-east, north-west.
std::array<std::string, 5> CornerListLines(std::string_view number, const SheetCorners &c);

// The figures of the header of a map-history book for one sheet.
struct HistoryBookHeader {
  NationalSheetNumber number;
  double centralMeridian = 0;            // whole degrees, the meridian of its 3° zone
  std::string west, south, east, north;  // d°mm′ss″
  double northSide = 0, southSide = 0, westSide = 0, eastSide = 0;  // mm at 1:10 000
  double diagonalSwNe = 0, diagonalSeNw = 0;
  NationalSheetNumber eastSheet, southSheet, westSheet, northSheet;  // 1:10 000
  // The sixteen (row, column, text) cells of the book's first table.
  struct Cell {
    int row, column;
    std::string text;
  };
  std::array<Cell, 16> Cells() const;
};
// nullopt for a number that names no sheet (see SheetExtentOf).
std::optional<HistoryBookHeader> ComputeHistoryBookHeader(std::string_view text,
                                                          const ProjectionSettings &settings);

}  // namespace varnoth::geodesy
