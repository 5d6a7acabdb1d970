#pragma once

// The field book's data file (E500, ".500") and the CASS point file (".DAT").
//
// The field book holds, after a header line, detail points in groups of three
// lines (feature line, X, Y) up to a line "KXY"; control points in groups of
// four (X, Y, H, name) from each "KXY" up to "DXY"; elevation points in
// groups of three (X, Y, H) from each "HXY" up to "END". The point file has
// one point a line, "name,code,Y,X,H".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnoth::convert {

// The output name beside the field book: the name up to its last "." (when
// the file name has one) followed by ".DAT".
std::string CassDatPath(std::string_view fieldBookPath);

// The simple code of a detail point's feature key: a letter first gives that
// letter (upper-case Y as A, B as L, J as M, T as K; a lower-case one as it
// stands) followed by "1"; any other code (a link mark, a digit) stays as it
// is.
std::string SimpleCode(std::string_view code);

struct E500Conversion {
  std::vector<std::string> pointFile;  // the CASS point file's lines
  std::vector<std::string> elevation;  // "H1,Y,X,H", the elevation scratch file
  std::vector<std::string> control;    // "C1-name,Y,X,H", the control scratch file
};

// The whole conversion of a field book's lines. Every detail point gets the
// link mark of the nearest earlier point of its feature ("+" for the one just
// before, "n+" with n points between). A section that is missing or empty adds
// nothing. Raises VbError 62 when the book ends inside a group or holds no
// point at all, 5 for a blank feature line that starts its feature, and, with
// the line, 13 or 6 for an X or Y that is no coordinate. A height is copied
// as written ("*****" too): it fails only when it reads as no finite number.
E500Conversion ConvertE500(const std::vector<std::string> &lines);

// A line of a point file as the plotting commands read it: the code's first
// character and the drawing position. Raises VbError 9 for a line without a
// second field, 5 for an empty code, and only when `needPosition` 9 for a
// line without a third or fourth field and 13 for a position that is no
// number.
struct CassDatPoint {
  char codeLetter = 0;
  double x = 0, y = 0;
};
CassDatPoint ReadCassDatLine(std::string_view line, bool needPosition);

// Whether a point of the given code letter is plotted: an upper-case letter
// A to Z not among `passedOver`.
bool PlotsLetter(char letter, std::string_view passedOver);

}  // namespace varnoth::convert
