/*
 * Converts between the grid corner of a 250 by 200 sheet and its file name, outline, centre and
 * label position.
 */
#include "sheets/sheet_files.h"

#include "common/fields.h"
#include "common/vberror.h"

namespace varnoth::sheets {

namespace {}  // namespace

std::string SheetFileName(const SheetCorner &corner) {
  return FormatTfh500(corner.e, corner.n) + ".dxf";
}

SheetCorner SheetFileCorner(std::string_view path) {
  // Reads the corner back from the last 18 characters of the path: the easting from the six
  // characters starting at 9, the northing from the seven starting at 1, each times 1000; an
  // unreadable part gives 0.
  const std::string name = CharRight(path, 18);
  return {LeadingNumberOr0(CharMid(name, 9, 6)) * 1000,
          LeadingNumberOr0(CharMid(name, 1, 7)) * 1000};
}

std::array<double, 12> SheetOutline(const SheetCorner &c) {
  return {c.e, c.n, 0, c.e + 250, c.n, 0, c.e + 250, c.n + 200, 0, c.e, c.n + 200, 0};
}

cad::Point3 SheetCentre(const SheetCorner &c) { return {c.e + 125, c.n + 100, 0}; }

SheetLabel SheetLabelOf(const cad::Point3 &p) {
  return {FormatTfh500(p.x, p.y), {p.x + 25, p.y + 90, p.z}};
}

}  // namespace varnoth::sheets
