#include "app/subsystem_commands.h"

#include <QWidget>
#include <memory>

#include "cad/automation/session.h"
#include "geodesy/windows.h"
#include "landuse/area_commands.h"
#include "traverse/traverse_editor.h"

namespace varnoth {

namespace {

// The main window, the parent of the windows that commands open.
QWidget *MainWindow(Session &session) { return dynamic_cast<QWidget *>(session.shell); }

}  // namespace

void RegisterTraverseCommands(CommandRegistry &registry) {
  // The editor stays alive between openings (退出 only hides it), so its
  // context lives as long as the registered command.
  auto context = std::make_shared<std::unique_ptr<traverse::TraverseContext>>();
  RegisterCommand(registry, "DX_diaoxianfenxi_Click", [context](Session &s, int) {
    if (!*context) {
      *context = std::make_unique<traverse::TraverseContext>(
          traverse::TraverseContext{s.ui, s.paths, s.settings, [&s](bool visible) {
                                      if (s.shell) s.shell->showHintPanel(visible);
                                    }});
    }
    traverse::DX_diaoxianfenxi_Click(**context, MainWindow(s));
  });
}

void RegisterGeodesyCommands(CommandRegistry &registry) {
  // A window that has picked in the drawing stays open modeless after its
  // modal run, so each is made on the heap and kept by RunGeodesyWindow.
  RegisterCommand(registry, "HDcal", [](Session &s, int) {
    geodesy::RunGeodesyWindow(new geodesy::HDcal(s, MainWindow(s)));
  });
  RegisterCommand(registry, "zbfy", [](Session &s, int) {
    geodesy::RunGeodesyWindow(new geodesy::zbfy(s, MainWindow(s)));
  });
  RegisterCommand(registry, "tool", [](Session &s, int) {
    geodesy::RunGeodesyWindow(new geodesy::tool(s, MainWindow(s)));
  });
  RegisterCommand(registry, "fangshi2zbzh_Click", [](Session &s, int) {
    geodesy::RunGeodesyWindow(new geodesy::frmCoorTrans(s, MainWindow(s)));
  });
}

void RegisterAreaCommands(CommandRegistry &registry) { landuse::RegisterAreaProcedures(registry); }

}  // namespace varnoth
