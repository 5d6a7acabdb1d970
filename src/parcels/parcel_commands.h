#pragma once

// The parcel commands as procedures over the session: the menu commands
// (backup, pre-numbering), the buttons of the parcel-check window and of
// the four-boundaries window over the state objects that hold their
// windows' values, so that the runner and tests press them without a window.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "cad/automation/session.h"

namespace varnoth::parcels {

// The values of the parcel-check window that its buttons read; the initial
// values when no window is open.
struct CheckWindowState {
  std::string Text1 = "010500930";  // what 属性查找 looks for
  int Option1 = 0;                  // the attribute of 输出指定
};

// The four-boundaries window: its walk and its four boxes.
struct BoundaryWalkState {
  std::vector<std::string> list;     // handles in walk order
  int count = 0;                     // entities selected (the title)
  int position = 0;                  // 1-based position of the next parcel; 0 before a walk
  std::array<std::string, 4> boxes;  // 东至, 南至, 西至, 北至
  std::string title = "批量修改四至";
  bool topmost = false;
  // Told after a button changed the values above (the window shows them).
  std::function<void()> changed;
  // Told to put the focus into the east box.
  std::function<void()> focusEast;
};

// Menu commands.
void CASSZDBAK_Click(Session &s);
void CASSZDYBH_Click(Session &s);

// The parcel-check window's buttons, by control name ("Command18").
void RunCheckButton(Session &s, CheckWindowState &state, const std::string &button);
// The buttons RunCheckButton knows, in the window's order.
const std::vector<std::string> &CheckButtons();

// The four-boundaries window.
void Ment_sz_Command1_Click(Session &s, BoundaryWalkState &state);
void Ment_sz_Command2_Click(Session &s, BoundaryWalkState &state);
// side 0 east … 3 north (Label1 … Label4).
void Ment_sz_Label_Click(Session &s, BoundaryWalkState &state, int side);

// Registers the menu commands, the windows CASSDJ, CASSCHECK and Ment_sz and
// their buttons' procedures (parcel_register.cpp).
void RegisterParcelsCommands(CommandRegistry &registry);
// Registers the boundary-point window frmzb and the procedures of its buttons
// and of the boundary-point menu items (parcel_register.cpp).
void RegisterBoundaryPointProcedures(CommandRegistry &registry);

}  // namespace varnoth::parcels
