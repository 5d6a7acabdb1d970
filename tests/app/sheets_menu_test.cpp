// Every menu item of the map-sheet commands reaches its command: none answers
// that it is not built, with or without a drawing host.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "app/shell_commands.h"
#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/ui.h"
#include "test_support.h"

namespace varnoth {
namespace {

TEST(SheetsMenu, EveryItemRunsItsCommand) {
  test::TempDir root("varnoth_sheets_menu");
  CommandRegistry registry;
  RegisterAllCommands(registry, [] {});
  for (bool running : {false, true}) {
    SCOPED_TRACE(running);
    ScriptedUi ui;
    Paths paths(root.path / "data", root.path / "work", root.path / "config");
    CsSet settings(paths.settingsFile());
    Session session(ui, settings, paths);
    session.commands = &registry;
    cad::Application app;
    if (running) {
      app.Start();
      app.GetDocuments().Add();
      session.acadApp = &app;
    }
    for (const char *name :
         {"addjiehebiaozb_Click", "addtujhbgongshi_Click", "addtujhbgongshipl_Click",
          "cehuigongshidingyi_Click", "add250200tk_Click", "openzhidingtufu_Click",
          "biaohuitufushu_Click", "zhutufuhao_Click"}) {
      SCOPED_TRACE(name);
      // The dialog is modal: closed as soon as it shows. The timer goes with
      // the item, so that an item that shows no dialog leaves no timer behind
      // to close the dialog of a later test.
      QTimer closer;
      closer.setSingleShot(true);
      QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) d->reject();
      });
      closer.start(0);
      ui.messages.clear();
      EXPECT_TRUE(registry.run(session, name));
      for (const auto &m : ui.messages)
        EXPECT_EQ(m.text.find("该功能尚未完成"), std::string::npos) << m.text;
    }
  }
}

}  // namespace
}  // namespace varnoth
