/*
 * Tests the packed angle helpers, where d°m′s″ is written as d + m/100 + s/10000, and the
 * suggested three-degree zone meridian. It also tests the Gauss-Krüger forward (ZuoBiaoZhengSuan)
 * and inverse (ZuoBiaoFanSuan). Fixed golden values pin both ellipsoids and the false-easting
 * switch. A parameterized test compares a latitude and longitude grid against GeographicLib's
 * transverse Mercator, built with the same axis and flattening.
 */
#include "geodesy/projection.h"

#include <gtest/gtest.h>
#include <GeographicLib/TransverseMercator.hpp>

#include <algorithm>
#include <cmath>

namespace varnoth::geodesy {
namespace {

// Rounds to whole thousandths of a second before splitting, so minutes and seconds never come out
// as 60; for 12.5°, totalMilli is 45000000, d is 12, m is 30 and s is 0, giving 12.30.
double DegreesToPacked(double deg) {
  // whole seconds and thousandths only, exact in decimal
  const double totalMilli = std::round(deg * 3600000);
  const double d = std::floor(totalMilli / 3600000);
  const double m = std::floor((totalMilli - d * 3600000) / 60000);
  const double s = (totalMilli - d * 3600000 - m * 60000) / 1000;
  return d + m / 100 + s / 10000;
}

TEST(PackedAngles, SplitsAndGuards) {
  // 30.30 packed is 30°30′, that is 30.5°.
  EXPECT_DOUBLE_EQ(AngleChangeToRadian(30.30), 30.5 * kPi / 180);
  const DegMinSec p = DuMenMiao(30 * kPi / 180);
  EXPECT_EQ(p.d, 30);
  EXPECT_EQ(p.m, 0);
  EXPECT_LT(p.s, 1e-6);
  EXPECT_NEAR(RadianChangeToAngle(30 * kPi / 180), 30, 1e-12);
  // a hair below a whole degree: that degree, no negative or 60 minutes
  const DegMinSec q = DuMenMiao((111 - 1e-9) * kPi / 180);
  EXPECT_EQ(q.d, 111);
  EXPECT_EQ(q.m, 0);
  EXPECT_GE(q.s, 0);
  // a hair below a whole minute: the lower minute, seconds under 60
  const DegMinSec r = DuMenMiao((12 + 30.0 / 60 - 1e-11) * kPi / 180);
  EXPECT_EQ(r.d, 12);
  EXPECT_EQ(r.m, 29);
  EXPECT_LT(r.s, 60);
  EXPECT_GT(r.s, 59.99);
  EXPECT_NEAR(RadianChangeToAngle(AngleChangeToRadian(12.345678)), 12.345678, 1e-12);
  EXPECT_NEAR(RadianChangeToAngle(-AngleChangeToRadian(12.345678)), -12.345678, 1e-12);
  // a negative packed angle is the negative of its magnitude
  EXPECT_DOUBLE_EQ(AngleChangeToRadian(-12.3456), -AngleChangeToRadian(12.3456));
}

TEST(PackedAngles, CanonicalFormCarriesSixtySeconds) {
  // The seconds 59.9999999… of 112.29599999999 become 60 at the precision given and are carried
  // into 112°30′. In 112.59599999999 the carry runs on into 113°00′, and the sign of a negative
  // angle is kept.
  EXPECT_NEAR(CanonicalPackedAngle(112.29599999999, 7), 112.3, 1e-12);
  EXPECT_NEAR(CanonicalPackedAngle(112.59599999999, 7), 113.0, 1e-12);
  EXPECT_NEAR(CanonicalPackedAngle(22.3015, 7), 22.3015, 1e-12);
  EXPECT_NEAR(CanonicalPackedAngle(-22.30599999, 7), -22.31, 1e-12);
  EXPECT_NEAR(CanonicalPackedAngle(22.3015004, 7), 22.3015004, 1e-12);
}

TEST(PackedAngles, SuggestedZoneMeridian) {
  struct Case {
    double l, m;
  } cases[] = {{112, 114},      {114.30, 114}, {115, 117},    {116, 117},   {116.42, 117},
               {110.29, 111},   {109.29, 111}, {113.30, 114}, {1.0, 3},     {114, 114},
               {111.5230, 114}, {111.45, 111}, {109.45, 111}, {113.5, 111}, {114.5, 114}};
  for (const auto &c : cases) EXPECT_EQ(SuggestedZoneMeridian(c.l), c.m) << c.l;
}

TEST(Projection, GoldenValuesAndSettings) {
  ProjectionSettings bj{Ellipsoid::Krassovsky, true};
  ProjectionSettings x80{Ellipsoid::Iag75, true};
  PlanePoint p = ZuoBiaoZhengSuan(30, 115, 114, bj);
  EXPECT_NEAR(p.x, 3320593.4528, 1e-3);
  EXPECT_NEAR(p.y, 596490.3703, 1e-3);
  PlanePoint q = ZuoBiaoZhengSuan(30, 115, 114, x80);
  EXPECT_NEAR(q.x, 3320535.9846, 1e-3);
  EXPECT_NEAR(q.y, 596488.7935, 1e-3);
  // On the central meridian the easting is exactly the false easting, 500000 or 0; on the equator
  // the northing is 0.
  EXPECT_EQ(ZuoBiaoZhengSuan(30, 114, 114, bj).y, 500000);
  EXPECT_EQ(ZuoBiaoZhengSuan(30, 114, 114, {Ellipsoid::Krassovsky, false}).y, 0);
  EXPECT_EQ(ZuoBiaoZhengSuan(0, 114, 114, {Ellipsoid::Krassovsky, false}).x, 0);
  // Only the exact text picks Krassovsky: a trailing blank or an empty text falls to Iag75.
  EXPECT_EQ(EllipsoidFromText("北京54坐标系"), Ellipsoid::Krassovsky);
  EXPECT_EQ(EllipsoidFromText("北京54坐标系 "), Ellipsoid::Iag75);
  EXPECT_EQ(EllipsoidFromText(""), Ellipsoid::Iag75);
}

struct EllipsoidCase {
  Ellipsoid e;
  double a, invF;
};

class ProjectionOracle : public ::testing::TestWithParam<EllipsoidCase> {};

// Forward within 2 mm and inverse within 0.0002" of the exact transverse
// Mercator (GeographicLib's sixth-order Krüger series, accurate to
// nanometres) over latitudes 18° to 54° and up to 3° from the meridian.
TEST_P(ProjectionOracle, AgreesWithTransverseMercator) {
  const EllipsoidCase ec = GetParam();
  // Oracle with the case's semi-major axis, flattening 1/invF and scale factor 1.
  const GeographicLib::TransverseMercator tm(ec.a, 1 / ec.invF, 1.0);
  const ProjectionSettings st{ec.e, true};
  const double l0 = 114;
  double maxFwd = 0, maxInv = 0, maxTrip = 0, maxTripAngle = 0;
  // Steps of 0.75° and 0.25°; the extra 0.0001 keeps the last step despite rounding in the
  // repeated sums.
  for (double bDeg = 18; bDeg <= 54.0001; bDeg += 0.75) {
    for (double dl = -3; dl <= 3.0001; dl += 0.25) {
      // The 0.0123° offset keeps latitudes off whole values. Packing rounds the point first, so
      // the oracle and the code under test start from the same angle.
      const double bPacked = DegreesToPacked(bDeg + 0.0123);
      const double lPacked = DegreesToPacked(l0 + dl);
      const double bD = PackedToDegrees(bPacked), lD = PackedToDegrees(lPacked);
      double e = 0, n = 0;
      // GeographicLib returns easting then northing; the code under test names northing x and
      // easting y, with 500000 added.
      tm.Forward(l0, bD, lD, e, n);
      const PlanePoint p = ZuoBiaoZhengSuan(bPacked, lPacked, l0, st);
      maxFwd = std::max({maxFwd, std::fabs(p.x - n), std::fabs(p.y - 500000 - e)});
      const GeoPoint g = ZuoBiaoFanSuan(n, e + 500000, l0, st);
      maxInv = std::max({maxInv, std::fabs(PackedToDegrees(g.b) - bD) * 3600,
                         std::fabs(PackedToDegrees(g.l) - lD) * 3600});
      // our forward followed by our inverse
      const GeoPoint back = ZuoBiaoFanSuan(p.x, p.y, l0, st);
      maxTripAngle = std::max({maxTripAngle, std::fabs(PackedToDegrees(back.b) - bD) * 3600,
                               std::fabs(PackedToDegrees(back.l) - lD) * 3600});
      // The forward projection of the inverse's result gives the round trip in metres, which is
      // recorded below.
      const PlanePoint again = ZuoBiaoZhengSuan(back.b, back.l, l0, st);
      maxTrip = std::max({maxTrip, std::fabs(again.x - p.x), std::fabs(again.y - p.y)});
    }
  }
  // RecordProperty writes the maxima into the test's report output.
  RecordProperty("max_forward_m", std::to_string(maxFwd));
  RecordProperty("max_inverse_arcsec", std::to_string(maxInv));
  RecordProperty("max_round_trip_m", std::to_string(maxTrip));
  EXPECT_LT(maxFwd, 0.002);
  EXPECT_LT(maxInv, 0.0002);
  EXPECT_LT(maxTripAngle, 0.0002);
}

INSTANTIATE_TEST_SUITE_P(BothEllipsoids, ProjectionOracle,
                         ::testing::Values(EllipsoidCase{Ellipsoid::Krassovsky, 6378245, 298.3},
                                           EllipsoidCase{Ellipsoid::Iag75, 6378140, 298.257}));

}  // namespace
}  // namespace varnoth::geodesy
