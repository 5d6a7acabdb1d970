#pragma once

// The small calculators of the survey office: stake-out angle and distance,
// angle and radian, azimuth inverse, trigonometric height difference, the
// point line of the point plot, and the level i-angle check.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace varnoth {
class UiServices;
}

namespace varnoth::geodesy {

// Stake-out: the angle to turn to (packed, not reduced below 360) and the
// distance, from the station, the orientation point with the angle read on
// it, and the point to set out; all from the boxes' trimmed texts.
struct StakeOutInput {
  std::string stationX, stationY, orientX, orientY, orientAngle, stakeX, stakeY;
};
// The message "角度=…(°′″) 距离=…米".
std::string StakeOutMessage(const StakeOutInput &in, UiServices &ui);
// The orientation angle a stake-out takes: the reading set on the instrument's
// horizontal circle, a packed angle spelling 0 up to (not including) 360 degrees.
inline constexpr double kOrientationAngleLimit = 360;
// The orientation angle of its text, packed: TypeMismatchError() for a text that
// is no number (the empty text, "nan", "inf" included), OverflowError() for one
// whose angle (DmsToDeg) lies outside 0 <= angle < 360 degrees.
double ReadOrientationAngle(std::string_view text);
// The refusal naming the first box, in the window's order, that is no number
// or out of its range: a coordinate past the coordinates' range
// ("测站点坐标X超出范围！"), an orientation angle outside 0 to 360
// ("定向角超出范围（0～360°）！"); "" when all seven can be computed with.
std::string StakeOutRefusal(const StakeOutInput &in);

// "结果:" + radians (13 decimals) + " (弧度)" of a packed-angle text.
std::string PackedToRadiansMessage(std::string_view packedText, UiServices &ui);
// "结果:" + packed angle (8 decimals, single precision) + " (度分秒)" of a
// radians text; a text that is no number reads as 0.
std::string RadiansToPackedMessage(std::string_view radiansText);
// "结果：" + d度 + m分 + s秒 of the azimuth from (X, Y) to (X1, Y1).
std::string AzimuthMessage(std::string_view x, std::string_view y, std::string_view x1,
                           std::string_view y1);
// Height difference of a trigonometric levelling; D horizontal or slope.
// nullopt when a value cannot be computed.
std::optional<std::string> HeightDifferenceMessage(std::string_view verticalAngle,
                                                   std::string_view distance,
                                                   std::string_view instrumentHeight,
                                                   std::string_view targetHeight,
                                                   bool slopeDistance, UiServices &ui);

// The point line "name   X   Y   H" of the point plot.
struct NamedPoint {
  std::string name;
  double x = 0, y = 0;  // northing, easting
};
NamedPoint ParsePointLine(std::string_view line);
// The refusal of a point line whose X or Y text is past the coordinates'
// range or spells "nan" or "inf" ("X坐标超出范围！"); "" when it can be plotted.
std::string PointLineRefusal(std::string_view line);

// The level i-angle check from the readings of two stations.
struct IAngleInput {
  std::array<std::string, 16> readings;  // a1 ×4, b1 ×4, a2 ×4, b2 ×4 (mm)
  std::string d1, d2;                    // metres
};
struct IAngleOutput {
  std::array<std::string, 4> means;  // written so far ("" where not reached)
  std::string h1, h2;
  std::string deltaLine;  // "◇=…" or "" when not reached
  std::string iLine;      // "I角=…" or "" when not reached
  bool ok = false;        // false: "输入有错误！请检查。" after what was written
};
IAngleOutput ComputeIAngle(const IAngleInput &in);

}  // namespace varnoth::geodesy
