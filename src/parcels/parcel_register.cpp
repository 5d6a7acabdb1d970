// The parcel commands as the menus reach them: the menu commands, the
// windows CASSDJ, CASSCHECK, Ment_sz and frmzb and their buttons' procedures.

#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <string>

#include "cad/automation/session.h"
#include "common/guarded_connect.h"
#include "parcels/boundary_commands.h"
#include "parcels/casscheck_window.h"
#include "parcels/cassdj_window.h"
#include "parcels/entry.h"
#include "parcels/frmzb_window.h"
#include "parcels/ment_sz_window.h"
#include "parcels/parcel_commands.h"

namespace varnoth::parcels {

namespace {

struct ParcelWindows {
  QPointer<CASSDJ> dj;
  QPointer<CASSCHECK> check;
  QPointer<Ment_sz> sz;
  std::shared_ptr<CheckWindowState> checkState = std::make_shared<CheckWindowState>();
  std::shared_ptr<BoundaryWalkState> walk = std::make_shared<BoundaryWalkState>();
};

QWidget *MainWindow(Session &s) { return dynamic_cast<QWidget *>(s.shell); }

void Front(QWidget *w) {
  w->show();
  w->raise();
  w->activateWindow();
}

}  // namespace

void RegisterParcelsCommands(CommandRegistry &registry) {
  auto win = std::make_shared<ParcelWindows>();
  constexpr CommandNeeds kDrawing = CommandNeeds::Drawing;
  RegisterCommand(
      registry, "CASSZDBAK_Click", [](Session &s, int) { CASSZDBAK_Click(s); }, kDrawing);
  RegisterCommand(
      registry, "CASSZDYBH_Click", [](Session &s, int) { CASSZDYBH_Click(s); }, kDrawing);

  // The entry window: loads (picks the parcel) before it is first drawn.
  auto showEntry = [win](Session &s, int) {
    if (win->dj) return Front(win->dj);
    win->dj = new CASSDJ(s, MainWindow(s));
    win->dj->Load();
    if (win->dj) Front(win->dj);
  };
  for (const char *name : {"CASSDJ", "CASSDJSJLR_Click", "CASSDJSJRcorde_Click"})
    RegisterCommand(registry, name, showEntry);
  RegisterCommand(registry, "CASSDJ.Command1_Click", [win](Session &, int) {
    if (win->dj) win->dj->Command1_Click();
  });
  RegisterCommand(registry, "CASSDJ.Command2_Click", [win](Session &, int) {
    if (win->dj) win->dj->Command2_Click();
  });
  RegisterCommand(
      registry, "CASSDJ.Label_Click",
      [win](Session &s, int field) {
        if (win->dj) CassdjPick(s, win->dj->state, field);
      },
      kDrawing);

  // The parcel-check window and its buttons.
  RegisterCommand(registry, "CASSCHECK", [win](Session &s, int) {
    if (!win->check) {
      win->check = new CASSCHECK(s, win->checkState, MainWindow(s));
      GuardedConnect(win->check.data(), &QObject::destroyed,
                     [win] { *win->checkState = CheckWindowState{}; });
    }
    Front(win->check);
  });
  for (const std::string &button : CheckButtons()) {
    RegisterCommand(
        registry, "CASSCHECK." + button + "_Click",
        [win, button](Session &s, int index) {
          if (button == "Command25") win->checkState->Option1 = std::clamp(index, 0, 23);
          RunCheckButton(s, *win->checkState, button);
        },
        kDrawing);
  }

  // The four-boundaries window, without an owner.
  RegisterCommand(registry, "Ment_sz", [win](Session &s, int) {
    if (!win->sz) {
      win->sz = new Ment_sz(s, win->walk);
      GuardedConnect(win->sz.data(), &QObject::destroyed,
                     [win] { *win->walk = BoundaryWalkState{}; });
    }
    Front(win->sz);
  });
  RegisterCommand(
      registry, "Ment_sz.Command1_Click",
      [win](Session &s, int) { Ment_sz_Command1_Click(s, *win->walk); }, kDrawing);
  RegisterCommand(
      registry, "Ment_sz.Command2_Click",
      [win](Session &s, int) { Ment_sz_Command2_Click(s, *win->walk); }, kDrawing);
  for (int k = 0; k < 4; ++k)
    RegisterCommand(
        registry, "Ment_sz.Label" + std::to_string(k + 1) + "_Click",
        [win, k](Session &s, int) { Ment_sz_Label_Click(s, *win->walk, k); }, kDrawing);
}

void RegisterBoundaryPointProcedures(CommandRegistry &registry) {
  RegisterFrmzb(registry);
  // The form's buttons and the menu commands all work on the open drawing
  // (the template page takes its settings).
  const std::pair<const char *, CommandFn> procedures[] = {
      {"frmzb.Command1_Click",
       [](Session &s, int) { FrmzbLists() = FrmzbCommand1(s, FrmzbState()); }},
      {"frmzb.Command3_Click", [](Session &s, int) { FrmzbCommand3(s); }},
      {"frmzb.Command4_Click", [](Session &s, int) { FrmzbCommand4(s); }},
      {"frmzb.Command5_Click", [](Session &s, int) { FrmzbCommand5(s, FrmzbState()); }},
      {"frmzb.Command6_Click", [](Session &s, int) { FrmzbCommand6(s, FrmzbState()); }},
      {"zhengshijiezhixian_Click", [](Session &s, int) { zhengshijiezhixian_Click(s); }},
      {"Autosavejzmk_Click", [](Session &s, int) { Autosavejzmk_Click(s); }},
      {"jzdbgxxxxx_Click", [](Session &s, int) { jzdbgxxxxx_Click(s); }},
      {"jzdtoprints_Click", [](Session &s, int) { jzdtoprints_Click(s); }},
  };
  for (const auto &[name, fn] : procedures)
    RegisterCommand(registry, name, fn, CommandNeeds::Drawing);
}

}  // namespace varnoth::parcels
