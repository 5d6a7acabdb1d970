#pragma once

// The parcel computations that need no drawing and no window: the quality
// checks as one table, the date check and the line layouts of the attribute
// outputs, the backup text, the pre-numbering bands, the land-use
// normalisation, the find by value, the difference label and the sheet of a
// parcel.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parcels/parcels.h"

namespace varnoth::parcels {

// ---- checks of the parcel-check window -----------------------------------

// One numbered check of the common walk (checks 2 and 4 to 12): its button
// and whether a parcel fails it.
struct ParcelCheck {
  int number;
  std::string_view button;  // "Command19"
  bool (*fails)(const ParcelXData &record);
};
const std::vector<ParcelCheck> &ParcelChecks();
const ParcelCheck *FindParcelCheck(std::string_view button);
// Check 3: the number's first four characters differ from the key.
bool FailsStreetBlock(const ParcelXData &record, std::string_view key);

// ---- outputs ----------------------------------------------------------------

inline constexpr int kOptionMarker = 74;  // asterisks of the chosen-attribute list
inline constexpr int kFileMarker = 67;    // asterisks of the attribute files

enum class EmptyRule { Marker, NoLine, Date };

struct AttributeRow {
  std::string_view caption;  // option caption, or file name ("d:\权利人.txt")
  int item;
  EmptyRule empty;
};
// The 24 options of "输出指定" and the 26 files of "输出全部到D:\".
const std::array<AttributeRow, 24> &AttributeOptions();
const std::array<AttributeRow, 26> &AttributeFiles();

// The date check of a date item (46, 48 or 50) with its tolerance (10 or
// 70): the line to write, or nothing.
std::optional<std::string> ParcelDateCheck(const ParcelXData &record, int item, int tolerance);
inline int DateTolerance(int item) { return item == kItemEndDate ? 70 : 10; }
// The line of one attribute row for one parcel (nothing when none is written).
std::optional<std::string> AttributeLine(const ParcelXData &record, const AttributeRow &row,
                                         int markerLength);
// 输出宗地附记: the line, when the note is long enough and the record has the items.
std::optional<std::string> NoteListLine(const ParcelXData &record, const std::string &note);
// 输出宗地基本信息: the line, when the record reaches item 48.
std::optional<std::string> InfoListLine(const ParcelXData &record);

// ---- backup -----------------------------------------------------------------

// The lines of one parcel's backup file: items, vertices, "EOF", the note part.
// `note` is the note record when the boundary has an extension dictionary
// holding one; a dictionary without it, or none, writes "扩展字典：无".
std::vector<std::string> BackupLines(const cad::XItems &items,
                                     const std::vector<std::pair<double, double>> &vertices,
                                     const std::optional<ParcelNote> &note);

// ---- pre-numbering ----------------------------------------------------------

struct NumberedText {
  double x = 0, y = 0;  // the position, rounded to two decimals
  int serial = 0;
};
// The positions numbered in reading order: bands 6 units high from the top
// down, west to east inside a band; serials from 1.
std::vector<NumberedText> PreNumberBands(const std::vector<std::pair<double, double>> &positions);
// 010200037: street "00", block "00", serial "00000".
std::string PreNumberText(long street, long block, int serial);

// ---- normalisation, find, labels -------------------------------------------

struct LandUseFix {
  std::string value;  // the value as it now stands
  bool rewritten = false;
  bool marked = false;
};
LandUseFix NormaliseLandUse(const std::string &trimmedValue);

// Whether any value of the record equals the text (reals as their plain
// decimal text).
bool RecordHolds(const ParcelXData &record, const std::string &text);

// "差值" and the difference of the use-right area and the parcel area, or
// nothing when the use-right area is blank.
std::optional<std::string> DifferenceLabel(const std::string &useArea,
                                           const std::string &parcelArea);

// 所在图幅 of a boundary whose bounding box has this lower-left corner.
std::string ParcelSheet(double e, double n);

}  // namespace varnoth::parcels
