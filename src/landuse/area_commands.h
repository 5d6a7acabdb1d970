#pragma once

// The area-statistics commands over the session: measurement, totals,
// reconciliation, notes, search, land-class totals into the area table,
// area lists, the area analysis dialog's procedures and the sheet table
// drawn into the drawing.

#include <functional>
#include <string>
#include <vector>

#include "landuse/area.h"

namespace varnoth {

class Session;
class CommandRegistry;

namespace landuse {

void arealiangshan_Click(Session &session);
void arealiangshan_coord_Click(Session &session);
void Areazhongjicolor_Click(Session &session);
void AreazhongjicolorSelect_Click(Session &session);
void Areahedui_Click(Session &session);
void fengbixianzhuji_Click(Session &session);
void Tongjizddlmj_Click(Session &session);
void TongjiareaGD_Click(Session &session);
void TongjiareaSelect_Click(Session &session);
void AreascExcel_Click(Session &session);
void PrintoutOtherArea_Click(Session &session);
void exceltoautocad_Click(Session &session);
// The values of the area analysis dialog AreaCheck that its procedures read
// and set; the initial values when no dialog is open. Its buttons are the
// registered procedures "AreaCheck.Command1_Click" and
// "AreaCheck.Command3_Click", the double-clicks on its lists
// "AreaCheck.List1_DblClick" and "AreaCheck.List2_DblClick" with the row as
// index.
inline constexpr const char *kAreaCheckListProcedure = "AreaCheck.Command1_Click";
inline constexpr const char *kAreaCheckLeaderProcedure = "AreaCheck.Command3_Click";
inline constexpr const char *kAreaCheckList1Procedure = "AreaCheck.List1_DblClick";
inline constexpr const char *kAreaCheckList2Procedure = "AreaCheck.List2_DblClick";
struct AreaCheckState {
  std::string Text1 = "2";         // the tolerance of similar areas (square metres)
  std::vector<std::string> List1;  // every polyline, largest first
  std::vector<std::string> List2;  // the neighbouring pairs of similar area
  // Told after a procedure changed the lists (the dialog shows them).
  std::function<void()> changed;
};

// Command1: lists the polylines the person selects; a message names those
// past the table's capacity.
void AreaCheck_Command1_Click(Session &session, AreaCheckState &state);
// A double-click on row `row` of List1 (list 1) or List2 (list 2): zooms
// the drawing to the polyline of that line.
void AreaCheck_List_DblClick(Session &session, const AreaCheckState &state, int list, int row);

// What Command1 does: the polylines the person selects, as the two lists;
// `leftOut` counts those past the table's 20 001 records.
struct AreaCheckRun {
  AreaCheckLists lists;
  long leftOut = 0;
  // The polylines left out of the lists since their areas are no number, each named.
  std::vector<std::string> refused;
};
AreaCheckRun AreaCheckCommand1(Session &session, const std::string &toleranceText);
// The message that names the polylines left out ("" when none).
std::string LeftOutText(long leftOut);
// Command3: leaders under texts until Esc or a pick of anything else.
void AreaCheckCommand3(Session &session);
// A double-click on a listed line.
void AreaCheckZoom(Session &session, const std::string &line, bool fromSimilarList);

// Registers the commands above, the dialog (menu 面积分析 Areafenxi_Click,
// tile 面积工具 AreaCheck) and its procedures over one state.
void RegisterAreaProcedures(CommandRegistry &registry);

}  // namespace landuse
}  // namespace varnoth
