// The launcher tile HELLO专题 opens the window hello, modal, fresh each time.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>

#include "app/shell_commands.h"
#include "cad/automation/session.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/ui.h"
#include "test_support.h"
#include "traverse/hello_window.h"

namespace varnoth {
namespace {

TEST(HelloTile, OpensAFreshModalHelloWindow) {
  test::TempDir dir("varnoth_hello_tile");
  CommandRegistry registry;
  RegisterAllCommands(registry, [] {});
  ScriptedUi ui;
  Paths paths(dir.path / "data", dir.path / "work", dir.path / "config");
  CsSet settings(paths.settingsFile());
  settings.SaveCsSet("已知点成果=", "d:\\yzd.txt");
  Session session(ui, settings, paths);
  session.commands = &registry;
  for (int opening = 0; opening < 2; ++opening) {
    QString known;
    QTimer::singleShot(0, [&] {
      auto *w = qobject_cast<traverse::hello *>(QApplication::activeModalWidget());
      ASSERT_NE(w, nullptr);
      known = w->Text25->text();
      EXPECT_EQ(w->Text7->text(), "");  // what was typed before is gone
      w->Text7->setText("12.5");
      w->close();
    });
    EXPECT_TRUE(registry.run(session, "hello"));
    EXPECT_EQ(known, QString::fromUtf8("d:\\yzd.txt"));
  }
  EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace varnoth
