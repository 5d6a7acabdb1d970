#pragma once

// Point lists ("name X Y H", blank-separated) into scripts and CASS lines:
// the AutoCAD point script and the CASS control-point script (both zd.scr),
// the CASS-format lines of a list, the simple-code guide file jcode.def and
// the field-code convention.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnoth::convert {

// The four fields of a point-list line split at runs of blanks (a tab is no
// separator); missing fields are empty.
struct ListPoint {
  std::string name, x, y, h;
};
ListPoint BlankListPoint(std::string_view line);

// The eleven script lines that write a point's name and insert 点位符号 there.
std::vector<std::string> PointScriptLines(const ListPoint &p);

// The five "DD" lines of a CASS control point with the feature code.
std::vector<std::string> ControlPointScriptLines(const ListPoint &p, std::string_view code);
// The feature code of the control-point kinds 等级点, 非埋石点, 埋石点 (0..2).
std::string ControlPointCode(int index);
// Whether a point is written for the mark typed: "所有" (exactly) takes all,
// otherwise the name must begin with the trimmed mark, compared without case.
bool MarkSelects(std::string_view mark, std::string_view name);

// A list line in the CASS point-file shape: name,131100,field2,field3,field4.
std::string CassFormatLine(const ListPoint &p);

// The 23 lines of jcode.def.
const std::vector<std::string> &JcodeDefLines();
// The field-code convention as the message shows it.
std::string FieldCodeConvention();

}  // namespace varnoth::convert
