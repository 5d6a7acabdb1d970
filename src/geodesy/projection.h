#pragma once

// Packed angles (ddd.mmss) of the projection calculator and the Gauss–Krüger
// projection in closed series form on the Krassovsky (Beijing 1954) and the
// IAG-75 (national 1980) ellipsoids.
//
// These converters are the projection calculator's own: they guard against
// rounding by a single-precision rounding, not by the 1e-10 that the common
// packed-angle functions add, and must not be replaced by those.

#include <string>
#include <string_view>

#include "common/angles.h"  // kPi, the 15-digit π of every angle conversion

namespace varnoth::geodesy {

enum class Ellipsoid { Krassovsky, Iag75 };

// The coordinate-system box text that selects the Krassovsky constants; any
// other text (empty included) selects IAG-75.
inline constexpr std::string_view kBeijing54Text = "北京54坐标系";
inline constexpr std::string_view kXian80Text = "国家80坐标系";

Ellipsoid EllipsoidFromText(std::string_view coordinateSystemText);

// The two settings of the projection calculator that the transforms read.
struct ProjectionSettings {
  Ellipsoid ellipsoid = Ellipsoid::Krassovsky;
  bool falseEasting = true;  // Y includes 500 km
};

// Packed angle → radians.
double AngleChangeToRadian(double packed);

struct DegMinSec {
  double d = 0, m = 0, s = 0;
};
// Radians → whole degrees, whole minutes and seconds with their fraction.
DegMinSec DuMenMiao(double radians);

// Radians → packed angle.
double RadianChangeToAngle(double radians);

struct PlanePoint {
  double x = 0;  // northing
  double y = 0;  // easting
};
struct GeoPoint {
  double b = 0;  // latitude, packed angle
  double l = 0;  // longitude, packed angle
};

// Forward: B, L, L0 as packed angles → X, Y in metres.
PlanePoint ZuoBiaoZhengSuan(double b, double l, double l0, const ProjectionSettings &settings);

// Inverse: X, Y in metres and L0 as a packed angle → B, L as packed angles.
GeoPoint ZuoBiaoFanSuan(double x, double y, double l0, const ProjectionSettings &settings);

// The same series on radians, for callers that hold radians already (the
// zone change of many points, the benchmark). Results in radians / metres.
PlanePoint ForwardRadians(double bRad, double lRad, double l0Rad, const ProjectionSettings &s);
void InverseRadians(double x, double y, double l0Rad, const ProjectionSettings &s, double &bRad,
                    double &lRad);

// Carries one point from the zone of L0 to the zone of L0' (packed angles).
PlanePoint ZoneChange(double x, double y, double l0, double l0New,
                      const ProjectionSettings &settings);

// A packed angle in canonical form at the given number of decimals (4 for
// whole seconds, 7 for thousandths): the seconds are rounded there and a
// rounded 60 seconds carries into the minute, 60 minutes into the degree.
// 112.29599999 at 7 decimals gives 112.3000000, never 112.2960000.
double CanonicalPackedAngle(double packed, int decimals);

// Decimal degrees of a packed angle, every fraction of a second kept. A
// value a hair below a whole minute or degree (12.2999999999999 for 12°30′)
// is read as that minute or degree, not as 29 minutes and 99.99 "seconds".
double PackedToDegrees(double packed);

// The 3° zone meridian suggested for a longitude typed as a packed angle,
// taken as a plain number: the multiple of 3 below it, or the next one up
// when the number rounded to whole degrees (halves to even) is no multiple
// of 3. 114.30 gives 114, 115 gives 117 and 112 gives 114.
double SuggestedZoneMeridian(double packedLongitude);

}  // namespace varnoth::geodesy
