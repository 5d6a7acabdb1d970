#pragma once

// What the geodetic windows do in the drawing: the point picks of the
// calculators, the zone-change line of the projection calculator, the frame
// of a map sheet, the plot of one named point and the zone change of the
// current drawing. Plain procedures over the session and its drawing host;
// the windows only pass their box texts in and take the results back.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cad/automation/host.h"
#include "geodesy/hdcal_logic.h"
#include "geodesy/projection.h"
#include "geodesy/sheets.h"

namespace varnoth {
class Session;
}

namespace varnoth::geodesy {

// One point asked on the command line of the running host (no base point).
// Attaches without a message; hr is kHrNoHost without a host or a drawing.
cad::InputResult<cad::Point3> PickPoint(Session &session, const std::string &prompt);

// ---- projection calculator ---------------------------------------------------

// "拾取坐标": the texts for the northing and easting boxes ("0.000"), or
// nullopt (no host, no point) with nothing shown.
std::optional<std::array<std::string, 2>> HdcalPick(Session &session);

// "展点": the line of a zone change from the point before (Text3, Text2) to
// the point after (Text6, Text5), and at each end the coordinate-system text
// followed by its central meridian, 200 high. False when no host runs (the
// standard message is shown); other failures are passed over.
struct HdcalDrawInput {
  std::string text2, text3, text5, text6;
  std::string combo, text7, text8;
};
inline constexpr double kZoneLineTextHeight = 200;
bool HdcalDraw(Session &session, const HdcalDrawInput &in);

// ---- sheet frames ------------------------------------------------------------

// Draws the closed frame through the corners SW, SE, NE, NW and the number
// centred in it. False when no host runs (the standard message is shown).
bool DrawSheetFrame(Session &session, const SheetFrame &frame);

// A click on a sheet label: draws the frame, or writes the corner list to
// the result file and opens it. "数据不完整！" when the label or the
// meridian cannot be read. Returns whether anything was drawn or written.
bool SheetLabelCommand(Session &session, std::string_view caption, std::string_view text7,
                       const ProjectionSettings &settings, bool draw);

// ---- DXF zone change ---------------------------------------------------------

// "DXF文件换带", both ways: chosen files, or the drawing open in the host
// (exported, rewritten, read into a new drawing and saved in the program's
// data folder). `request.falseEasting` may be switched on by the answer to
// the question. The way of the drawing is `currentDrawing` when given (the
// window runs it as its procedure on the drawing), else
// CurrentDrawingZoneChange.
void RunDxfZoneChange(DxfZoneRequest &request, Session &session,
                      const std::function<void(DxfZoneRequest &)> &currentDrawing = {});

// The way of the drawing open in the host, after the questions: nothing is
// read or written without one. A new drawing that cannot be saved is
// reported.
void CurrentDrawingZoneChange(DxfZoneRequest &request, Session &session);

// The files of the current-drawing way, in the data folder: the export
// ("CurDXF114.dxf"), the rewrite ("114TO117.DXF") and the new drawing
// ("北京54坐标系117.dxf").
struct CurrentDrawingFiles {
  std::string exportBase, rewritten, newDrawing;
};
CurrentDrawingFiles CurrentDrawingZoneFiles(const Session &session, const DxfZoneRequest &r);

// ---- stake-out calculator ----------------------------------------------------

// The prompts of the three picks (station, orientation point, stake-out point).
inline constexpr std::array<const char *, 3> kStakeOutPrompts = {
    "拾取测站点坐标:", "拾取定向点数据:", "拾取放样点数据:"};
// The pick of point `index`: the X and Y texts (4 decimals), or nullopt
// after the message that tells why ("没有获取坐标值。" for a cancelled or
// missed pick, "AutoCAD 系统未启动或其它的错误！" without a host).
std::optional<std::array<std::string, 2>> StakeOutPick(Session &session, int index);

// ---- coordinate transformation -----------------------------------------------

// The pick of the plane point: the northing and easting as full number
// texts, or nullopt (no host, no point) with nothing shown.
inline constexpr std::string_view kPlanePickPrompt = "\r\n点取所打印范围的左下角:";
std::optional<std::array<std::string, 2>> PlanePointPick(Session &session);

// ---- common calculators ------------------------------------------------------

inline constexpr std::string_view kPointSymbolBlock = "点位符号";
inline constexpr double kPointNameHeight = 10;
inline constexpr double kPointNameOffset = 3;
// "展点": the block 点位符号 at (Y, X) and the name 3 m east of it, 10 high,
// then a zoom to the name. Without a host nothing happens and nothing is
// shown; an X or Y past the coordinates' range (or "nan") is refused with a
// message naming it. Returns the name text when it was added.
std::optional<cad::EntityRef> PlotNamedPoint(Session &session, std::string_view text10);

}  // namespace varnoth::geodesy
