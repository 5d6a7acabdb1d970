#include "common/angles.h"

#include <cmath>

#include "common/ui.h"
#include "common/vberror.h"

namespace varnoth {

double DmsToDeg(double dms) {
  const double sign = dms < 0 ? -1.0 : 1.0;
  const double a = std::fabs(dms) + kAngleGuard;
  const double d = std::floor(a);
  const double m = (a - d) * 100;
  const double s = (m - std::floor(m)) * 100;
  return sign * (d + std::floor(m) / 60 + s / 3600);
}

NumberOrEmpty DmsToDeg(std::string_view dms, UiServices &ui) {
  const std::optional<double> v = ReadNumberOrNone(dms);
  if (!v) {
    ui.messageBox("错误！！", "错误", MsgIcon::Stop);
    return {};
  }
  return DmsToDeg(*v);
}

double DegToDms(double deg) {
  const double sign = deg < 0 ? -1.0 : 1.0;
  const double a = std::fabs(deg) + kAngleGuard;
  const double d = std::floor(a);
  const double m = (a - d) * 60;
  const double s = (m - std::floor(m)) * 60;
  return sign * (d + std::floor(m) / 100 + s / 10000);
}

double DegToDms(std::string_view deg) { return DegToDms(ReadNumber(deg)); }

double DmsToRad(double dms) { return DmsToDeg(dms) * kPi / 180; }

double DmsToRad(std::string_view dms, UiServices &ui) {
  return DmsToDeg(dms, ui).value() * kPi / 180;
}

float RadToDms(float rad) {
  // The degrees are worked out in extended precision, then kept in single precision.
  const long double t = static_cast<long double>(rad) * 180 / static_cast<long double>(kPi);
  const float deg = static_cast<float>(t);
  return static_cast<float>(DegToDms(static_cast<double>(deg)));
}

std::string DmsToSec(std::string_view text) {
  const double v = std::fabs(ReadNumber(text));
  // The degrees and minutes are split with the guard, so that a whole-minute
  // angle such as 0.29 (held as 0.28999...) counts 29 minutes; the seconds are
  // what remains of the angle itself, so the guard leaves no trace in them.
  const double a = v + kAngleGuard;
  const double d = std::floor(a);
  const double m = std::floor((a - d) * 100);
  const double s = ((v - d) - m / 100) * 10000;
  const double total = d * 3600 + m * 60 + s;
  const double lead = LeadingNumber(text);
  std::string sign = lead > 0 ? "+" : (lead < 0 ? "-" : "");
  return sign + StrNumber(total);
}

std::string DmsToSec(double dms) { return DmsToSec(PlainNumber(dms)); }

namespace {

TextOrNumber AngleMinus360Of(bool negative, double x) {
  const double full = DmsToDeg(360.0);
  const double r = DegToDms(full - DmsToDeg(x));
  const std::string t = NumberPattern(r, "###.####");
  const double tv = ReadNumberOrNone(t).value_or(0.0);
  TextOrNumber out;
  if (negative) {
    out.isText = false;
    out.number = -tv;
    out.text = PlainNumber(out.number);
  } else {
    out.isText = true;
    out.text = t;
    out.number = tv;
  }
  return out;
}

}  // namespace

TextOrNumber AngleMinus360(double a) {
  // The leading-number reading of a number reads its plain number text.
  return AngleMinus360Of(a < 0, std::fabs(LeadingNumber(PlainNumber(a))));
}

TextOrNumber AngleMinus360(std::string_view a) {
  const bool negative = ReadNumber(a) < 0;
  return AngleMinus360Of(negative, std::fabs(LeadingNumber(a)));
}

NumberOrEmpty FangWeiJiao(double x1, double y1, double x2, double y2, int mode) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return {};
  double az = 0;
  if (dx == 0) {
    if (dy > 0) {
      az = 90;
    } else if (dy < 0) {
      az = 270;
    } else {
      return {};  // the points coincide
    }
  } else {
    const double ratio = dy / dx;
    if (!std::isfinite(ratio)) return {};
    const double t = std::atan(ratio) * 180 / kPi;
    if (dx > 0 && dy >= 0) {
      az = t;
    } else if (dx < 0) {
      az = t + 180;
    } else {
      az = t + 360;
    }
  }
  switch (mode) {
    case 1:
      return DegToDms(az);
    case 2:
      return az * kPi / 180;
    case 3:
      return az;
    default:
      return 0.0;
  }
}

NumberOrEmpty FangWeiJiao(std::string_view x1, std::string_view y1, std::string_view x2,
                          std::string_view y2, int mode) {
  try {
    auto a = TryReadNumber(x1), b = TryReadNumber(y1), c = TryReadNumber(x2), d = TryReadNumber(y2);
    if (!a || !b || !c || !d) return {};
    return FangWeiJiao(*a, *b, *c, *d, mode);
  } catch (const VbError &) {
    return {};
  }
}

double BulgeSegLength(std::span<const double> p1, std::span<const double> p2, double bulge) {
  if (p2.size() < p1.size()) throw SubscriptError();
  double sum = 0;
  for (size_t i = 0; i < p1.size(); ++i) {
    const double diff = p1[i] - p2[i];
    sum += diff * diff;
  }
  const double c = std::sqrt(sum);
  if (bulge == 0) return c;
  const double theta = 4 * std::atan(std::fabs(bulge));
  return theta * (c / 2) / std::sin(theta / 2);
}

}  // namespace varnoth
