#pragma once

// What a spreadsheet cell shows: the displayed text of a value under a number
// format (General, the built-in formats 0 … 49, custom formats), and the
// conversions of column widths and row heights to points.

#include <string>
#include <string_view>

#include "office/workbook.h"

namespace varnoth::office {

// The format code of built-in number format `id` (0 … 49; "General" for ids
// without a code of their own). Dates follow the Chinese desktop's order
// (14: "yyyy/m/d").
std::string BuiltinFormatCode(int id);
// The built-in id of a format code, or -1.
int BuiltinFormatId(std::string_view code);

// The text a cell shows for `value` under `formatCode`. Numbers under
// "General" as a standard-width column shows them (at most 11 characters,
// exponent form for very large and very small magnitudes); custom formats
// with up to four sections (positive; negative; zero; text), colours and
// conditions in brackets, "literal", \c, _c, *c, 0 # ? , . % E+ E-, @, and
// dates and times (y m d h s AM/PM, 上午/下午, with literal 年月日).
std::string DisplayText(const CellValue &value, std::string_view formatCode);

// The General text of a number.
std::string GeneralNumberText(double v);

// Whether a typed text reads as a number (as General entry takes it).
bool ReadsAsNumber(std::string_view text, double *out = nullptr);
// Whether a typed text reads as a date ("2024-05-06", "2024/5/6"), a time
// ("12:30", "12:30:15") or both ("2024-05-06 12:30"): the serial number
// (days since 1899-12-30, the time as the fraction of a day) and the format
// the cell takes when its format is General.
bool ReadsAsDateTime(std::string_view text, double *serial, std::string *format);

// Column widths. `chars` is the width in characters as the file stores it
// (digit widths plus 5 px padding); `mdw` the default font's digit width.
// A width is taken within what a column can have (0 to 255 characters), a
// non-finite one as 0.
int ColumnWidthPixels(double chars, int mdw);
double ColumnCharsFromPixels(int px, int mdw);
// The default column of `baseColWidth` digits: padded and rounded up to a
// multiple of 8 px (64 px = 48 pt for 8 digits of 7 px).
int DefaultColumnPixels(int baseColWidth, int mdw);
inline double PixelsToPoints(double px) { return px * 0.75; }

}  // namespace varnoth::office
