#include "geodesy/hdcal_logic.h"

#include <cmath>
#include <exception>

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
  const std::optional<double> l = TryReadNumber(longitudeText);
  if (!l) return std::nullopt;
  return NumberPattern(NearestZoneMeridian(*l), ".0000");
}

std::optional<std::string> AngleTip(std::string_view text) {
  const std::optional<double> v = TryReadNumber(text);
  if (!v || *v == 0) return std::nullopt;
  return "弧度：" + NumberPattern(AngleChangeToRadian(*v), "0.0000000") + "  10进制：" +
         NumberPattern(DmsToDeg(*v), "0.00000");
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

bool WriteSheetCornerList(std::string_view caption, std::string_view text7,
                          const ProjectionSettings &settings, const Paths &paths, UiServices &ui) {
  try {
    if (caption.size() < 10) throw SubscriptError();
    const std::string number(caption.substr(caption.size() - 10));
    const std::optional<SheetExtent> e = SheetExtentOf(number);
    if (!e) throw TypeMismatchError();
    const SheetCorners c = ProjectSheetCorners(*e, LeadingNumber(text7), settings);
    LineWriter w(paths.resultFile());
    for (const std::string &line : CornerListLines(number, c)) w.line(line);
    w.commit();
    ui.openInEditor(paths.resultFile().string());
    return true;
  } catch (const std::exception &) {
    ui.messageBox("数据不完整！", "提示", MsgIcon::Stop);
    return false;
  }
}

void RunDxfZoneChange(DxfZoneRequest &r, UiServices &ui) {
  if (r.mode != HdcalMode::ZoneChange) {
    ui.messageBox("此功能只应用于图形换带，请选择计算方案！", "提示", MsgIcon::Stop);
    return;
  }
  if (TrimBlanks(r.text7).empty() || TrimBlanks(r.text8).empty()) {
    ui.messageBox("中央子午线错误！", "提示", MsgIcon::Stop);
    return;
  }
  if (!r.falseEasting && ui.messageBox("图形Y坐标是否加500公里？", "提问", MsgIcon::Exclamation,
                                       MsgButtons::YesNo) == MsgResult::Yes) {
    r.falseEasting = true;
  }
  const MsgResult way = ui.messageBox("是否应用于当前图形文档？", "选择方式", MsgIcon::Exclamation,
                                      MsgButtons::YesNoCancel);
  if (way == MsgResult::Cancel) return;
  if (way == MsgResult::Yes) {
    // No drawing window is open to take the current drawing from.
    ui.messageBox("AutoCAD 没有运行或版本不符合！", "本功能需先启动AutoCAD系统", MsgIcon::Stop);
    return;
  }
  FileDialogRequest open;
  open.title = "选择文件Dxf文件";
  open.filter = "数据文件(*.DXF)|*.DXF";
  const std::vector<std::string> in = ui.fileDialog(open);
  if (in.empty() || TrimBlanks(in[0]).empty()) return;
  FileDialogRequest save;
  save.title = "保存转换后的Dxf文件";
  save.filter = "DXF图形文件(*.DXF)|*.DXF";
  save.save = true;
  const std::vector<std::string> out = ui.fileDialog(save);
  if (out.empty() || TrimBlanks(out[0]).empty()) return;
  DxfZoneChange change;
  change.l0 = LeadingNumber(r.text7);
  change.l0New = LeadingNumber(r.text8);
  change.settings = {EllipsoidFromText(r.combo), r.falseEasting};
  try {
    RewriteDxfZoneFile(in[0], out[0], change);
  } catch (const std::exception &e) {
    // the input is read in full before the output is written, so an output
    // named like the input is safe; a failure leaves the output untouched
    ui.messageBox(std::string("DXF文件换带失败：") + e.what(), "错误", MsgIcon::Stop);
    return;
  }
  ui.messageBox("DXF文件已完成换带。", "完成", MsgIcon::Exclamation);
}

}  // namespace varnoth::geodesy
