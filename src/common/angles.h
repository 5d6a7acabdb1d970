#pragma once

// Packed angles and azimuths.
//
// A packed angle (DmsAngle) is one decimal number ddd.mmss...: degrees, two
// digits of minutes, two of whole seconds, then fractions of a second
// (12.30455 is 12°30'45.5"). The sign belongs to the whole angle. Minutes and
// seconds of 60 or more count at face value (12.7 reads as 13.1667°).
// Azimuths are measured from north (+X) clockwise towards east (+Y).

#include <span>
#include <string>
#include <string_view>

#include "common/numfmt.h"

namespace varnoth {

class UiServices;

// The 15-digit pi used by all angle computations of the system.
inline constexpr double kPi = 3.14159265358979;
// Added to an angle's magnitude before it is split into its parts, so that 12.3
// (held as 12.2999...) is not split into 12°29'.
inline constexpr double kAngleGuard = 1e-10;

// Packed angle to decimal degrees (the guard's trace stays: DmsToDeg(0) is about
// 2.8e-10).
double DmsToDeg(double dms);
// From a text: a text that is no number (the empty text included) shows "错误！！"
// titled "错误" with the stop icon and gives the empty result.
NumberOrEmpty DmsToDeg(std::string_view dms, UiServices &ui);

// Decimal degrees to a packed angle, not rounded (DegToDms(30.5) is
// 30.300000000036). A text that is no number raises TypeMismatchError().
double DegToDms(double deg);
double DegToDms(std::string_view deg);

// Packed angle to radians (DmsToDeg * kPi / 180). From a text that is no number:
// DmsToDeg's message, then 0.
double DmsToRad(double dms);
double DmsToRad(std::string_view dms, UiServices &ui);

// Radians to a packed angle, in single precision (about seven significant digits).
float RadToDms(float rad);

// The total seconds of a packed angle given as text, in the Str form with the
// text's sign in front: "1.0130" gives "+ 3690", "-0.0012" gives "- 12", "0"
// gives " 0". A text that is no number raises TypeMismatchError().
std::string DmsToSec(std::string_view text);
std::string DmsToSec(double dms);  // the plain number text of dms, as above

// A value that a function gives either as a text or as a number. `text` is what
// a caller writing it gets, `number` what a caller computing with it gets.
struct TextOrNumber {
  bool isText = false;
  std::string text;
  double number = 0;
};

// 360° minus a packed angle. a >= 0: the text of the packed angle 360° - a
// written with "###.####" (AngleMinus360(90.3) is the text "269.3", of 0 the text
// "360."). a < 0: the number -(360° - |a|) (AngleMinus360(-90.3) is -269.3).
// The text form raises TypeMismatchError() when the text is no number.
TextOrNumber AngleMinus360(double a);
TextOrNumber AngleMinus360(std::string_view a);

// Azimuth of the line (x1,y1) -> (x2,y2) (X northing, Y easting), 0 <= az < 360.
// mode 1: packed angle; 2: radians; 3: decimal degrees; any other mode: 0.
// Coincident points (and, for texts, a text that is no number) give the empty
// result, without a message.
NumberOrEmpty FangWeiJiao(double x1, double y1, double x2, double y2, int mode);
NumberOrEmpty FangWeiJiao(std::string_view x1, std::string_view y1, std::string_view x2,
                          std::string_view y2, int mode);

// Length of one polyline segment between two vertices (2 or 3 coordinates each,
// p2 at least as long as p1, else SubscriptError()) with the given bulge: the
// chord for bulge 0, otherwise the arc (the sign of the bulge does not matter).
double BulgeSegLength(std::span<const double> p1, std::span<const double> p2, double bulge);

}  // namespace varnoth
