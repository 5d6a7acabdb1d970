#pragma once

// What the projection calculator computes, apart from its window.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "geodesy/projection.h"
#include "geodesy/sheets.h"

namespace varnoth {
class UiServices;
class Paths;
}  // namespace varnoth

namespace varnoth::geodesy {

enum class HdcalMode { Forward, Inverse, ZoneChange };

// "计算": the two result texts, or nullopt for an input that is not a number
// (then "错误的选项或输入！" is shown). Inverse results are packed angles in
// canonical form with seven decimals (60 seconds carried into the minute).
std::optional<std::array<std::string, 2>> HdcalCompute(HdcalMode mode, std::string_view text2,
                                                       std::string_view text3,
                                                       std::string_view text7,
                                                       std::string_view text8,
                                                       const ProjectionSettings &settings);

// The suggested 3° zone meridian of a longitude text as ".0000" text;
// nullopt when the text is not a number.
std::optional<std::string> MeridianSuggestion(std::string_view longitudeText);

// The tooltip of a packed-angle box; nullopt when the text is not a number
// or is 0.
std::optional<std::string> AngleTip(std::string_view text);

// "计算图号": the seven captions and the four old-style tips (labels 1 to 4),
// or nullopt after the message.
struct SheetLabels {
  std::array<std::string, 7> captions;
  std::array<std::string, 7> tips;  // empty for labels 0, 5 and 6
};
inline constexpr std::array<const char *, 7> kSheetPrefixes = {
    "1:5000  图号：", "1:10000 图号：", "1:25000 图号：", "1:50000 图号：",
    "1:100000图号：", "1:250000图号：", "1:500000图号："};
enum class SheetLabelsError { None, Empty, Latitude, Longitude, Other };
std::optional<SheetLabels> ComputeSheetLabels(std::string_view text5, std::string_view text6,
                                              SheetLabelsError &error);

// The sheet of a label's caption (its last ten characters) and its corners
// projected on the meridian text (read as a whole number); nullopt when
// either cannot be read ("数据不完整！").
struct SheetFrame {
  NationalSheetNumber number;
  SheetCorners corners;
  int textHeight = 0;  // of the number drawn in the frame
};
std::optional<SheetFrame> SheetFrameOf(std::string_view caption, std::string_view text7,
                                       const ProjectionSettings &settings);

// A click on a sheet label with "输出图廓坐标": the corner list written to
// the result file and opened. Returns false after "数据不完整！".
bool WriteSheetCornerList(std::string_view caption, std::string_view text7,
                          const ProjectionSettings &settings, const Paths &paths, UiServices &ui);

// The request of "DXF文件换带" (see drawing_commands.h).
struct DxfZoneRequest {
  HdcalMode mode = HdcalMode::Forward;
  std::string text7, text8, combo;
  bool falseEasting = true;
};

}  // namespace varnoth::geodesy
