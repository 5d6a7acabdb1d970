#include "geodesy/calculators.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "common/angles.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/vberror.h"

namespace varnoth::geodesy {

namespace {

// The single-precision value written with up to seven significant digits.
std::string SingleText(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
  return PlainNumber(std::strtod(buf, nullptr));
}

// A number as a plain decimal with up to 15 significant digits and never an
// exponent: 3.6E-07 is written 0.00000036.
std::string PlainDecimal(double v) {
  std::string s = PlainNumber(v);
  if (s.find('E') == std::string::npos || v == 0) return s;
  const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(v))));
  const int decimals = exponent < 14 ? 14 - exponent : 0;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  s = buf;
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

// A value kept in single precision; beyond its range the conversion overflows.
float ToSingle(double v) {
  const float f = static_cast<float>(v);
  if (!std::isfinite(f)) throw OverflowError();
  return f;
}

// A result that left the range of a number.
double Checked(double v) {
  if (!std::isfinite(v)) throw OverflowError();
  return v;
}

}  // namespace

std::string StakeOutMessage(const StakeOutInput &in, UiServices &ui) {
  auto t = [](const std::string &s) { return TrimBlanks(s); };
  const double ao = DmsToDeg(
      FangWeiJiao(t(in.stationX), t(in.stationY), t(in.orientX), t(in.orientY), 1).value());
  const double as =
      DmsToDeg(FangWeiJiao(t(in.stationX), t(in.stationY), t(in.stakeX), t(in.stakeY), 1).value());
  const double o = DmsToDeg(t(in.orientAngle), ui).value();
  double d = as - ao;
  const double dx = ReadNumber(t(in.stakeX)) - ReadNumber(t(in.stationX));
  const double dy = ReadNumber(t(in.stakeY)) - ReadNumber(t(in.stationY));
  const double dist = Checked(std::sqrt(Checked(dx * dx + dy * dy)));
  if (d <= 0) d = d + 360;
  const double angle = Checked(DegToDms(o + d));
  return "角度=" + FormatDec(angle, 4) + "(°′″)" + " 距离=" + NumberPattern(dist, "###.###") + "米";
}

namespace {

// A window's refusal of what a failed reading of its box `field` raised:
// field + "超出范围！" (with `range` after it) for an overflow, field +
// "不是数字！" for a text that is no number (or spells "nan" or "inf"); ""
// when `read` passes.
template <class Read>
std::string BoxRefusal(std::string_view field, Read &&read, std::string_view range = "") {
  try {
    read();
  } catch (const VbError &e) {
    if (e.number == kErrOverflow)
      return std::string(field) + "超出范围" + std::string(range) + "！";
    return std::string(field) + "不是数字！";
  }
  return {};
}

// The refusal of the text typed into the coordinate box `field`: no number, or
// past kMaxCoordinate; "" when the text is a coordinate. `leading`: the box
// reads the number that begins it, 0 when none, so only a spelled non-finite
// value is no number there.
std::string CoordinateRefusal(std::string_view field, std::string_view text, bool leading = false) {
  return BoxRefusal(field, [&] {
    if (!leading) {
      ReadCoordinateAt(text, 0);
    } else if (SpellsNonFinite(text)) {
      throw TypeMismatchError();
    } else if (std::fabs(LeadingNumber(text)) > kMaxCoordinate) {
      throw OverflowError();
    }
  });
}

}  // namespace

double ReadOrientationAngle(std::string_view text) {
  const double v = ReadNumber(text);
  // The range holds for the angle the packed number spells: 359.9999 (359°99′99″)
  // and 359.6 (359°60′) are past the full circle though their numbers are not.
  const double degrees = DmsToDeg(v);
  if (!(degrees >= 0 && degrees < kOrientationAngleLimit)) throw OverflowError();
  return v;
}

std::string StakeOutRefusal(const StakeOutInput &in) {
  const auto coordinate = [](const char *field, const std::string &text) {
    return CoordinateRefusal(field, TrimBlanks(text));
  };
  const std::string angle = BoxRefusal(
      "定向角", [&] { ReadOrientationAngle(TrimBlanks(in.orientAngle)); }, "（0～360°）");
  // In the window's order: the orientation angle stands below its point.
  for (const std::string &why :
       {coordinate("测站点坐标X", in.stationX), coordinate("测站点坐标Y", in.stationY),
        coordinate("定向点坐标X", in.orientX), coordinate("定向点坐标Y", in.orientY), angle,
        coordinate("放样点坐标X", in.stakeX), coordinate("放样点坐标Y", in.stakeY)})
    if (!why.empty()) return why;
  return {};
}

std::string PackedToRadiansMessage(std::string_view packedText, UiServices &ui) {
  return "结果:" + NumberPattern(DmsToRad(packedText, ui), "0.0000000000000") + " (弧度)";
}

std::string RadiansToPackedMessage(std::string_view radiansText) {
  // A text that is no number (or beyond the range of a single-precision
  // one) reads as 0.
  const std::optional<double> r = ReadNumberOrNone(radiansText);
  const float single = static_cast<float>(r.value_or(0));
  const float a = RadToDms(std::isfinite(single) ? single : 0.0f);
  return "结果:" + NumberPattern(static_cast<double>(a), "0.00000000") + " (度分秒)";
}

std::string AzimuthMessage(std::string_view x, std::string_view y, std::string_view x1,
                           std::string_view y1) {
  const double az = FangWeiJiao(x, y, x1, y1, 1).value();
  const double d = std::floor(az);
  const double mm = (az - d) * 100;
  const double mi = std::floor(mm);
  const double sec = (mm - mi) * 100;
  // The guard of the packed-angle conversion leaves a trace of a second, so
  // whole seconds show as 0.0000 or 20.000.
  std::string secText = PlainDecimal(sec);
  if (secText.size() > 6) secText = secText.substr(0, 6);
  return "结果：" + TrimBlanks(PlainNumber(d) + "度") + TrimBlanks(PlainNumber(mi) + "分") +
         TrimBlanks(secText + "秒");
}

std::optional<std::string> HeightDifferenceMessage(std::string_view verticalAngle,
                                                   std::string_view distance,
                                                   std::string_view instrumentHeight,
                                                   std::string_view targetHeight,
                                                   bool slopeDistance, UiServices &ui) {
  try {
    const double a = DmsToRad(TrimBlanks(verticalAngle), ui);
    const double d = LeadingNumber(TrimBlanks(distance));
    const double i = LeadingNumber(TrimBlanks(instrumentHeight));
    const double v = LeadingNumber(TrimBlanks(targetHeight));
    const double h = (slopeDistance ? d * std::sin(a) : d * std::tan(a)) + i - v;
    if (!std::isfinite(h)) return std::nullopt;
    return "高差计算结果为:" + NumberPattern(h, "###.###") + "米";
  } catch (const VbError &) {
    return std::nullopt;
  }
}

NamedPoint ParsePointLine(std::string_view line) {
  NamedPoint p;
  p.name = GetBlankField(line, 1);
  p.x = LeadingNumber(GetBlankField(line, 2));
  p.y = LeadingNumber(GetBlankField(line, 3));
  return p;
}

std::string PointLineRefusal(std::string_view line) {
  for (const auto &[field, n] : {std::pair{"X坐标", 2}, std::pair{"Y坐标", 3}})
    if (std::string why = CoordinateRefusal(field, GetBlankField(line, n), true); !why.empty())
      return why;
  return {};
}

IAngleOutput ComputeIAngle(const IAngleInput &in) {
  IAngleOutput out;
  try {
    for (int col = 0; col < 4; ++col) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) {
        sum = ToSingle(static_cast<double>(sum) +
                       static_cast<double>(ToSingle(ReadNumber(in.readings[col * 4 + k]))));
      }
      const float mean = sum / 4;
      out.means[col] = NumberPattern(static_cast<double>(mean), "0.0");
    }
    const double h1 = LeadingNumber(out.means[0]) - LeadingNumber(out.means[1]);
    const double h2 = LeadingNumber(out.means[2]) - LeadingNumber(out.means[3]);
    out.h1 = NumberPattern(h1, "0.0");
    out.h2 = NumberPattern(h2, "0.0");
    const float delta = ToSingle((LeadingNumber(out.h2) - LeadingNumber(out.h1)) / 2);
    out.deltaLine =
        "◇=[(a2-b2)-(a1-b1)]=(" + out.h2 + "-{" + out.h1 + "})/2=" + SingleText(delta) + "mm";
    const double d1 = LeadingNumber(in.d1), d2 = LeadingNumber(in.d2);
    if (d2 == d1) return out;
    const std::string t1 = NumberPattern(
        Checked(static_cast<double>(delta) * 206265 / Checked((d2 - d1) * 1000)), "0.00");
    const std::string t2 = NumberPattern(Checked((d1 + d2) * 1000 * 0.0000161), "0.00");
    out.iLine =
        "I角=" + t1 + "-{" + t2 + "}=" + PlainNumber(LeadingNumber(t1) - LeadingNumber(t2)) + "″";
    out.ok = true;
  } catch (const VbError &) {
  }
  return out;
}

}  // namespace varnoth::geodesy
