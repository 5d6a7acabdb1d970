#pragma once

// The fixed tables and the decisions of the map checks, without a drawing:
// the vegetation-boundary codes and the code restoration table, the old
// layer names and their CASS layers, the place-name text rule, the house
// codes, the answers of the house outline review, the structure notes and
// the tests of the house-line repairs.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnoth::qc {

// ---- code restoration ------------------------------------------------------

// Whether a code is one of the twelve vegetation-boundary codes, compared as
// numbers (a code that is not a number matches none).
bool IsVegetationBoundary(std::string_view code);

struct LinetypeCode {
  std::string_view linetype, code, line;
};
inline constexpr std::array<LinetypeCode, 6> kRestoredLinetypes{{
    {"10421", "204201", "处理陡坎线无属性状态..."},
    {"10422", "204202", "处理加固坎无属性状态..."},
    {"444", "144400", "处理栏杆无属性状态..."},
    {"445", "144500", "处理篱笆无属性状态..."},
    {"447", "144700", "处理铁丝网无属性状态..."},
    {"8352", "183501", "处理干沟无属性状态..."},
}};
// The contour code by the entity's own colour.
inline std::string_view ContourCode(int colour) { return colour == 3 ? "201102" : "201101"; }

// ---- one-step quality control ----------------------------------------------

struct LayerGroup {
  std::string_view oldLayers, target, line;
};
inline constexpr std::array<LayerGroup, 8> kLayerGroups{{
    {"lab,lae,laf,lafi,lafn,lal,lawi,lay,lan", "jmd", "正在处理图层......"},
    {"lar,lat", "dlss", "处理DLSS层"},
    {"lad,lak", "dmtz", "处理DMTZ层"},
    {"ladl,lahp", "zbtz", "处理ZBTZ层"},
    {"las", "sxss", "处理SXSS层"},
    {"lacp", "kzd", "处理KZD层"},
    {"laheight", "gcd", "处理GCD层"},
    {"laj", "jzd", "处理JZD层"},
}};

enum class PlaceNameRule { kNone, kAutomatic, kAsked };
// The rule for a text on the note layer: automatic for three or more
// characters ending in 厂, 村, 司, 会 or 场; asked for four or more whose last
// character's GBK code is below 47, 土地已平整 excepted; blanks around the
// text are not counted.
PlaceNameRule PlaceNameRuleOf(std::string_view text);

// ---- house outline review --------------------------------------------------

bool IsHouseCode(std::string_view code);

// One open house under review, as the review acts on it.
class ReviewedHouse {
 public:
  virtual ~ReviewedHouse() = default;
  // A prompt on the command line; nullopt for Esc.
  virtual std::optional<std::string> Ask(const std::string &prompt) = 0;
  virtual void SetLinetype(const std::string &name) = 0;
  virtual void SetConstantWidth(double w) = 0;
  virtual void SetClosed() = 0;
  virtual void SetVisible(bool v) = 0;
  virtual void Delete() = 0;
  virtual void SetLayer(const std::string &name) = 0;
  virtual void WriteCode(const std::string &code) = 0;
  virtual void DrawFlagLine() = 0;
  virtual void SendCommand(const std::string &text) = 0;
};

inline constexpr std::string_view kReviewPrompt =
    "删除D/退出O/闭合C/标记N/分层F/简房线P/阳台Y/手工M/<N>:";
inline constexpr std::string_view kDeletePrompt = "不删除(x)/确认<下一目标>";
inline constexpr std::string_view kManualPrompt = "请输入CAD命令[退出手工/X]:";

// Asks about the highlighted house (its linetype before the highlight given)
// and acts on the answer. Returns false when the review is to end.
bool ReviewHouse(ReviewedHouse &house, const std::string &oldLinetype);

// ---- house structure check -------------------------------------------------

// The structure note a code calls for, or nullopt for a code of no structure.
std::optional<std::string_view> StructureNote(std::string_view code);
// Whether a house is flagged: texts lie inside it and none is the note.
bool StructureMismatch(std::string_view note, const std::vector<std::string> &textsInside);

// ---- house-line repairs ----------------------------------------------------

// Whether a polyline is a redundant point: a list of at most four numbers
// whose two ends lie less than 0.003 apart on each axis; a single vertex is
// redundant too.
bool IsRedundantPolyline(const std::vector<double> &coordinates);
// Whether a house line is short: at most six numbers, linetype exactly
// "CONTINUOUS" and one of the five house codes.
bool IsShortHouseLine(const std::vector<double> &coordinates, std::string_view linetype,
                      const std::optional<std::string> &code);

}  // namespace varnoth::qc
