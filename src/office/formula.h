#pragma once

// The formulas of area tables computed as a spreadsheet computes them: for
// a cell whose formula has no stored result (a workbook written by a program
// that leaves the calculation to the spreadsheet). Numbers, + - * /,
// parentheses, unary minus and plus, references to cells (A1, $A$1) and,
// inside SUM, to ranges (A1:B3), SUM and ROUND. Anything else is not
// computed.

#include <functional>
#include <optional>
#include <string_view>

#include "office/workbook.h"

namespace varnoth::office {

// The value of a cell as a formula reads it.
using CellLookup = std::function<CellValue(int row, int col)>;

// The result of `formula` (without "="): a number, or an error value
// ("#DIV/0!", "#VALUE!", or the error of a cell it reads); nullopt when the
// formula uses what is not computed here.
std::optional<CellValue> EvaluateFormula(std::string_view formula, const CellLookup &cell);

// The value a sheet's cell shows: its stored value, or for a formula without
// a stored result the computed one (cells it reads computed in turn; a cycle
// or a formula not computed here gives nullopt).
std::optional<CellValue> ShownValue(const Worksheet &sheet, int row, int col);

}  // namespace varnoth::office
