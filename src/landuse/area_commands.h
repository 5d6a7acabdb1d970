#pragma once

// The area-statistics commands over the session: measurement, totals,
// reconciliation, notes, search, land-class totals into the area table,
// area lists, the area analysis dialog's procedures and the sheet table
// drawn into the drawing.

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
// Opens the area analysis dialog (menu 面积分析, tile 面积工具).
void Areafenxi_Click(Session &session);

// The dialog's procedures. Command1: the polylines the person selects, as
// the two lists; `leftOut` counts those past the table's 20 001 records.
struct AreaCheckRun {
  AreaCheckLists lists;
  long leftOut = 0;
};
AreaCheckRun AreaCheckCommand1(Session &session, const std::string &toleranceText);
// The message that names the polylines left out ("" when none).
std::string LeftOutText(long leftOut);
// Command3: leaders under texts until Esc or a pick of anything else.
void AreaCheckCommand3(Session &session);
// A double-click on a listed line.
void AreaCheckZoom(Session &session, const std::string &line, bool fromSimilarList);

// Registers the commands above (and the dialog's name AreaCheck).
void RegisterAreaProcedures(CommandRegistry &registry);

}  // namespace landuse
}  // namespace varnoth
