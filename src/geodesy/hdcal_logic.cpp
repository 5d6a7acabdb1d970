#include "geodesy/hdcal_logic.h"

#include <cmath>
#include <exception>

#include "common/command_write.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/paths.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "common/vberror.h"
#include "geodesy/dxf_zone.h"
#include "geodesy/sheets.h"

namespace varnoth::geodesy {

std::optional<std::array<std::string, 2>> HdcalCompute(HdcalMode mode, std::string_view text2,
                                                       std::string_view text3,
                                                       std::string_view text7,
                                                       std::string_view text8,
                                                       const ProjectionSettings &settings) {
  try {
    const double a = ReadNumber(text2), b = ReadNumber(text3), l0 = ReadNumber(text7);
    if (mode == HdcalMode::ZoneChange) {
      const double l0New = ReadNumber(text8);
      const PlanePoint p = ZoneChange(a, b, l0, l0New, settings);
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
      return std::array<std::string, 2>{PlainNumber(p.x), PlainNumber(p.y)};
    }
    if (mode == HdcalMode::Forward) {
      const PlanePoint p = ZuoBiaoZhengSuan(a, b, l0, settings);
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
      return std::array<std::string, 2>{PlainNumber(p.x), PlainNumber(p.y)};
    }
    const GeoPoint g = ZuoBiaoFanSuan(a, b, l0, settings);
    if (!std::isfinite(g.b) || !std::isfinite(g.l)) return std::nullopt;
    return std::array<std::string, 2>{NumberPattern(CanonicalPackedAngle(g.b, 7), "0.0000000"),
                                      NumberPattern(CanonicalPackedAngle(g.l, 7), "0.0000000")};
  } catch (const VbError &) {
    return std::nullopt;
  }
}

std::optional<std::string> MeridianSuggestion(std::string_view longitudeText) {
  try {
    const std::optional<double> l = TryReadNumber(longitudeText);
    if (!l || !std::isfinite(*l)) return std::nullopt;
    return NumberPattern(SuggestedZoneMeridian(*l), ".0000");
  } catch (const VbError &) {
    return std::nullopt;  // beyond the range of a number: no hint
  }
}

std::optional<std::string> AngleTip(std::string_view text) {
  try {
    const std::optional<double> v = TryReadNumber(text);
    if (!v || *v == 0) return std::nullopt;
    return "弧度：" + NumberPattern(AngleChangeToRadian(*v), "0.0000000") + "  10进制：" +
           NumberPattern(DmsToDeg(*v), "0.00000");
  } catch (const VbError &) {
    return std::nullopt;  // beyond the range of a number: no hint
  }
}

std::optional<SheetLabels> ComputeSheetLabels(std::string_view text5, std::string_view text6,
                                              SheetLabelsError &error) {
  error = SheetLabelsError::None;
  if (TrimBlanks(text5).empty() || TrimBlanks(text6).empty()) {
    error = SheetLabelsError::Empty;
    return std::nullopt;
  }
  try {
    const double b = LeadingNumber(text5);
    if (b > 90 || b < 0) {
      error = SheetLabelsError::Latitude;
      return std::nullopt;
    }
    const double l = LeadingNumber(text6);
    if (l > 180 || l < 0) {
      error = SheetLabelsError::Longitude;
      return std::nullopt;
    }
    static constexpr int kScales[7] = {5000, 10000, 25000, 50000, 100000, 250000, 500000};
    SheetLabels r;
    for (int i = 0; i < 7; ++i) {
      const std::string number = MAPname(text6, text5, kScales[i]);
      r.captions[i] = kSheetPrefixes[i] + number;
      if (i >= 1 && i <= 4) r.tips[i] = NewTfhToOld(number).value_or("");
    }
    return r;
  } catch (const std::exception &) {
    error = SheetLabelsError::Other;
    return std::nullopt;
  }
}

std::optional<SheetFrame> SheetFrameOf(std::string_view caption, std::string_view text7,
                                       const ProjectionSettings &settings) {
  try {
    if (caption.size() < 10) return std::nullopt;
    SheetFrame f;
    f.number = std::string(caption.substr(caption.size() - 10));
    const std::optional<SheetExtent> e = SheetExtentOf(f.number);
    if (!e) return std::nullopt;
    f.corners = ProjectSheetCorners(*e, ReadNumber(text7), settings);
    f.textHeight = e->scale->textHeight;
    const PlanePoint *all[4] = {&f.corners.sw, &f.corners.se, &f.corners.ne, &f.corners.nw};
    for (const PlanePoint *p : all)
      if (!std::isfinite(p->x) || !std::isfinite(p->y)) return std::nullopt;
    return f;
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

bool WriteSheetCornerList(std::string_view caption, std::string_view text7,
                          const ProjectionSettings &settings, const Paths &paths, UiServices &ui) {
  std::vector<std::string> lines;
  try {
    const std::optional<SheetFrame> f = SheetFrameOf(caption, text7, settings);
    if (!f) throw TypeMismatchError();
    const auto corners = CornerListLines(f->number, f->corners);
    lines.assign(corners.begin(), corners.end());
  } catch (const std::exception &) {
    ui.messageBox("数据不完整！", "提示", MsgIcon::Stop);
    return false;
  }
  // A result file that cannot be written is said as such, not as bad data.
  if (!WriteOrSay(ui, paths.resultFile(), lines)) return false;
  ui.openInEditor(paths.resultFile().string());
  return true;
}

}  // namespace varnoth::geodesy
