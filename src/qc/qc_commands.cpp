#include <QPointer>
#include <QWidget>
#include <memory>

#include "cad/automation/session.h"
#include "qc/field_commands.h"
#include "qc/mapcheck_window.h"
#include "qc/qc.h"

namespace varnoth::qc {

namespace {

struct WindowHolder {
  QPointer<MAPcheck> window;
};

}  // namespace

void RegisterMapCheckCommands(CommandRegistry &registry) {
  auto holder = std::make_shared<WindowHolder>();
  RegisterCommand(registry, "massboss_Click", [holder](Session &s, int) {
    if (!holder->window) {
      holder->window = new MAPcheck(s, dynamic_cast<QWidget *>(s.shell));
      // Only the main window waits; the drawing window takes the picks.
      holder->window->setWindowModality(Qt::WindowModal);
    }
    holder->window->exec();
  });
  // The window's buttons work on the drawing.
  RegisterCommand(
      registry, ButtonProcedure(1), [](Session &s, int) { Command1_Click(s, WindowProgress()); },
      CommandNeeds::Drawing);
  const std::pair<int, void (*)(Session &)> plain[] = {
      {2, Command2_Click}, {3, Command3_Click}, {4, Command4_Click}, {5, Command5_Click},
      {6, Command6_Click}, {7, Command7_Click}, {8, Command8_Click}};
  for (const auto &[n, fn] : plain)
    RegisterCommand(
        registry, ButtonProcedure(n), [fn](Session &s, int) { fn(s); }, CommandNeeds::Drawing);
  RegisterCommand(
      registry, "MAPcheck.assistfz", [](Session &s, int) { assistfz(s); }, CommandNeeds::Drawing);
  RegisterCommand(
      registry, "MAPcheck.mapsxws", [](Session &s, int) { mapsxws(s); }, CommandNeeds::Drawing);
  RegisterFieldCheckCommands(registry);
}

}  // namespace varnoth::qc
