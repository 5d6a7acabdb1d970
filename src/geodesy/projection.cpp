#include "geodesy/projection.h"

#include <algorithm>
#include <cmath>

namespace varnoth::geodesy {

namespace {

// Constants of the series. The forward and the inverse keep their own sets
// exactly as the national textbooks table them (the IAG-75 inverse radius
// and the Krassovsky b3 differ slightly from their forward partners).
struct SeriesConstants {
  // forward
  double n0, n1, n2, n3;      // N = n0 - [n1 - (n2 - n3 c) c] c
  double a00, a01, a02, a03;  // a0 = a00 - [a01 - (a02 - a03 c) c] c
  double a41, a42, a40;       // a4 = (a41 + a42 c) c - a40
  double a61, a62;            // a6 = (a61 c - a62) c
  double a31, a32, a30;       // a3 = (a31 + a32 c) c - a30
  bool a5Cubic;               // Krassovsky: a5 = a50 - [a51 - (a52 + a53 c) c] c
  double a50, a51, a52, a53;  // IAG-75:     a5 = a50 - (a51 - a52 c) c
  double k;                   // meridian factor, metres per radian
  // inverse
  double p0, p1, p2, p3;      // P = p0 + [p1 + (p2 + p3 c) c] c
  double nf0, nf1, nf2, nf3;  // Nf
  double b20, b21;            // b2 = b20 + b21 cf
  double b30, b31, b32;       // b3 = b30 - (b31 - b32 cf) cf
  double b40, b41, b42;       // b4 = b40 + (b41 + b42 cf) cf
  double b50, b51, b52;       // b5 = b50 - (b51 - b52 cf) cf
  double kc;                  // k of the latitude correction
};

constexpr SeriesConstants kKrassovsky{
    6399698.902,  21562.267, 108.973, 0.612,    32140.404, 135.3302,    0.7092,
    0.004,        0.25,      0.00252, 0.04166,  0.166,     0.084,       0.3333333,
    0.001123,     0.1666667, true,    0.0083,   0.1667,    0.1968,      0.004,
    6367558.4969, 50221746,  293622,  2350,     22,        6399698.902, 21562.267,
    108.973,      0.612,     0.5,     0.003369, 0.333333,  0.166667,    0.001123,
    0.25,         0.16161,   0.00562, 0.2,      0.1667,    0.0088,      0.12};

constexpr SeriesConstants kIag75{
    6399596.652,  21565.045, 108.996,  0.603,      32144.5189, 135.3646,    0.7034,
    0.0041,       0.25,      0.00253,  0.04167,    0.167,      0.083,       0.3333333,
    0.001123,     0.1666667, false,    0.00878,    0.1702,     0.20382,     0,
    6367452.1328, 50228976,  293697,   2383,       22,         6399596.652, 21565.047,
    109.003,      0.612,     0.5,      0.00336975, 0.3333333,  0.1666667,   0.001123,
    0.25,         0.161612,  0.005617, 0.2,        0.16667,    0.00878,     0.147};

const SeriesConstants &ConstantsFor(Ellipsoid e) {
  return e == Ellipsoid::Krassovsky ? kKrassovsky : kIag75;
}

}  // namespace

Ellipsoid EllipsoidFromText(std::string_view text) {
  return text == kBeijing54Text ? Ellipsoid::Krassovsky : Ellipsoid::Iag75;
}

double AngleChangeToRadian(double packed) {
  // A negative packed angle is the negated angle of its magnitude.
  if (packed < 0) return -AngleChangeToRadian(-packed);
  const double d = std::floor(packed);
  const double f = (packed - d) * 100;
  // The single-precision rounding makes 30.30 read as 30 minutes although
  // (30.30 - 30) * 100 falls just below 30 in double precision.
  const double m = std::floor(static_cast<double>(static_cast<float>(f)));
  const double s = (f - m) * 100;
  const double degrees = m / 60 + d + s / 3600;
  return (kPi / 180) * degrees;
}

DegMinSec DuMenMiao(double radians) {
  const double g = (180 / kPi) * radians;
  DegMinSec r;
  r.d = std::floor(static_cast<double>(static_cast<float>(g)));
  double t = (g + 1e-12 - r.d) * 60;
  if (t < 0) t = 0;  // g was rounded up to the next whole degree
  r.m = std::floor(t);
  r.s = (t - r.m) * 60;
  return r;
}

double RadianChangeToAngle(double radians) {
  const bool negative = radians < 0;
  const DegMinSec p = DuMenMiao(negative ? -radians : radians);
  const double packed = p.m / 100 + p.d + p.s / 10000;
  return negative ? -packed : packed;
}

PlanePoint ForwardRadians(double b, double lRad, double l0Rad, const ProjectionSettings &st) {
  const SeriesConstants &k = ConstantsFor(st.ellipsoid);
  const double sinB = std::sin(b);
  const double cosB = std::cos(b);
  const double c = cosB * cosB;
  const double l = lRad - l0Rad;
  const double n = k.n0 - (k.n1 - (k.n2 - k.n3 * c) * c) * c;
  const double a0 = k.a00 - (k.a01 - (k.a02 - k.a03 * c) * c) * c;
  const double a4 = (k.a41 + k.a42 * c) * c - k.a40;
  const double a6 = (k.a61 * c - k.a62) * c;
  const double a3 = (k.a31 + k.a32 * c) * c - k.a30;
  const double a5 =
      k.a5Cubic ? k.a50 - (k.a51 - (k.a52 + k.a53 * c) * c) * c : k.a50 - (k.a51 - k.a52 * c) * c;
  const double l2 = l * l;
  PlanePoint p;
  p.x = k.k * b - (a0 - (0.5 + (a4 + a6 * l2) * l2) * l2 * n) * sinB * cosB;
  p.y = (1 + (a3 + a5 * l2) * l2) * l * n * cosB;
  if (st.falseEasting) p.y = p.y + 500000;
  return p;
}

void InverseRadians(double x, double y, double l0Rad, const ProjectionSettings &st, double &bRad,
                    double &lRad) {
  if (st.falseEasting) y = y - 500000;
  const SeriesConstants &k = ConstantsFor(st.ellipsoid);
  const double beta = x / k.k;
  const double sinBeta = std::sin(beta);
  const double cosBeta = std::cos(beta);
  const double c = cosBeta * cosBeta;
  const double bf = beta + (k.p0 + (k.p1 + (k.p2 + k.p3 * c) * c) * c) * 1e-10 * sinBeta * cosBeta;
  const double sinBf = std::sin(bf);
  const double cosBf = std::cos(bf);
  const double cf = cosBf * cosBf;
  const double nf = k.nf0 - (k.nf1 - (k.nf2 - k.nf3 * cf) * cf) * cf;
  const double b2 = (k.b20 + k.b21 * cf) * sinBf * cosBf;
  const double b3 = k.b30 - (k.b31 - k.b32 * cf) * cf;
  const double b4 = k.b40 + (k.b41 + k.b42 * cf) * cf;
  const double b5 = k.b50 - (k.b51 - k.b52 * cf) * cf;
  const double z = y / (nf * cosBf);
  const double z2 = z * z;
  bRad = bf - (1 - (b4 - k.kc * z2) * z2) * z2 * b2;
  const double l = (1 - (b3 - b5 * z2) * z2) * z;
  lRad = l + l0Rad;
}

PlanePoint ZuoBiaoZhengSuan(double b, double l, double l0, const ProjectionSettings &settings) {
  return ForwardRadians(AngleChangeToRadian(b), AngleChangeToRadian(l), AngleChangeToRadian(l0),
                        settings);
}

GeoPoint ZuoBiaoFanSuan(double x, double y, double l0, const ProjectionSettings &settings) {
  double b = 0, l = 0;
  InverseRadians(x, y, AngleChangeToRadian(l0), settings, b, l);
  return {RadianChangeToAngle(b), RadianChangeToAngle(l)};
}

PlanePoint ZoneChange(double x, double y, double l0, double l0New,
                      const ProjectionSettings &settings) {
  const GeoPoint g = ZuoBiaoFanSuan(x, y, l0, settings);
  return ZuoBiaoZhengSuan(g.b, g.l, l0New, settings);
}

double CanonicalPackedAngle(double packed, int decimals) {
  const bool negative = packed < 0;
  const double a = std::fabs(packed);
  const double totalSeconds = PackedToDegrees(a) * 3600;
  const int secondDecimals = decimals > 4 ? decimals - 4 : 0;
  const double unit = std::pow(10.0, secondDecimals);
  const double units = std::round(totalSeconds * unit);
  const double perMinute = 60 * unit;
  const double perDegree = 3600 * unit;
  const double dd = std::floor(units / perDegree);
  const double mm = std::floor((units - dd * perDegree) / perMinute);
  const double ss = (units - dd * perDegree - mm * perMinute) / unit;
  const double result = dd + mm / 100 + ss / 10000;
  return negative ? -result : result;
}

double PackedToDegrees(double packed) {
  const double a = std::fabs(packed);
  const double d = std::floor(a + 1e-11);
  const double rest = (a - d) * 100;
  const double m = std::floor(rest + 1e-9);
  const double s = std::max(0.0, (rest - m) * 100);
  const double degrees = d + m / 60 + s / 3600;
  return packed < 0 ? -degrees : degrees;
}

double SuggestedZoneMeridian(double packedLongitude) {
  const double below = 3 * std::floor(packedLongitude / 3);
  // nearbyint rounds halves to even in the default rounding mode
  return std::fmod(std::nearbyint(packedLongitude), 3) == 0 ? below : below + 3;
}

}  // namespace varnoth::geodesy
