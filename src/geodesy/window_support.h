#pragma once

// What the windows of the geodetic tools share. Each is shown modal by its
// opener:
//   HDcal(session).exec()          launcher item "投影计算..."
//   zbfy(session).exec()           launcher item "角度计算"
//   tool(session).exec()           launcher item "常用计算"
//   frmCoorTrans(session).exec()   menu 转换 > "坐标转换"
// MAPtool and Iangle are opened from HDcal's and tool's menus.
// A window that picks a point in the drawing hides itself while the person
// picks (which ends a modal exec()), then shows itself again, modeless from
// then on; its opener keeps it alive (see RunGeodesyWindow).

class QDialog;

namespace varnoth {
class CommandRegistry;
}

namespace varnoth::geodesy {

// The procedures of the windows' buttons that work on the open drawing
// (picks, 展点, the zone change of the current drawing), which the windows
// run through the registry.
void RegisterWindowProcedures(CommandRegistry &registry);

// Shows a window modal and keeps it alive when a pick has turned it
// modeless (it is then deleted when closed).
void RunGeodesyWindow(QDialog *window);

// Shows a window again after a pick: modeless, in front.
void ShowAgainModeless(QDialog *window);

// Esc does not close a window that holds what the person typed: it closes
// by its close box or its own buttons.
void KeepTypedOnEsc(QDialog *window);

}  // namespace varnoth::geodesy
