#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "common/textfile.h"
#include "traverse/traverse_editor.h"
#include "traverse_test_util.h"

namespace varnoth::traverse {
namespace {

using test::TraverseEnv;

// Opens the editor under `parent` and, once it is up, hands the shown window to
// `act`, which must end the modal run (退出 or the close box).
void OpenAndThen(TraverseContext &ctx, QWidget &parent, const std::function<void(DxJs &)> &act) {
  QTimer::singleShot(0, &parent, [&] {
    DxJs *shown = nullptr;
    for (DxJs *w : parent.findChildren<DxJs *>())
      if (w->isVisible()) shown = w;
    if (!shown) {
      ADD_FAILURE() << "no editor window shown";
      return;
    }
    EXPECT_TRUE(shown->isModal());
    act(*shown);
  });
  ShowTraverseEditor(ctx, &parent);
}

TEST(DxJsWindow, QuitHidesAndKeepsTheWindowCloseBoxMakesANewOne) {
  TraverseEnv env;
  QWidget mainWindow;
  QPointer<DxJs> first;

  // 退出 hides the window; it stays with its grid contents.
  OpenAndThen(env.ctx, mainWindow, [&](DxJs &w) {
    first = &w;
    w.known().setText(1, 2, "K1");
    w.observations().setText(2, 3, "123.456");
    w.action("退出")->trigger();
  });
  ASSERT_FALSE(first.isNull());
  EXPECT_FALSE(first->isVisible());
  EXPECT_EQ(mainWindow.findChildren<DxJs *>().size(), 1);

  // The next opening shows the same window as it was; the close box ends it.
  OpenAndThen(env.ctx, mainWindow, [&](DxJs &w) {
    EXPECT_EQ(&w, first.data());
    EXPECT_EQ(w.known().text(1, 2), "K1");
    EXPECT_EQ(w.observations().text(2, 3), "123.456");
    w.close();
  });
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(mainWindow.findChildren<DxJs *>().empty());

  // After the close box a new, empty window is built.
  QPointer<DxJs> second;
  OpenAndThen(env.ctx, mainWindow, [&](DxJs &w) {
    second = &w;
    EXPECT_EQ(w.known().text(1, 2), "");
    EXPECT_EQ(w.observations().text(2, 3), "");
    w.action("退出")->trigger();
  });
  EXPECT_FALSE(second.isNull());
  EXPECT_EQ(mainWindow.findChildren<DxJs *>().size(), 1);
}

// A project folder setting in other letter case than the folder on disk (as
// typed on Windows, "D:\PROJ\CG"): the report goes into the existing folder.
TEST(DxJsWindow, ReportGoesToTheProjectFolderWhateverItsCase) {
  TraverseEnv env;
  std::filesystem::create_directories(env.root / "work" / "proj" / "cg");
  env.settings.SaveCsSet("MydxfileSavepath=", "D:\\PROJ\\CG");
  DxJs w(env.ctx);
  test::LoadFixture(w, "ok.CHD");
  w.Combo1->setCurrentIndex(1);
  w.Combo2->setCurrentIndex(0);
  w.Command4->click();
  ASSERT_TRUE(env.ui.messages.empty());
  auto report = env.root / "work" / "proj" / "cg" / "P1.CG";
  ASSERT_EQ(env.ui.opened, std::vector<std::string>{report.string()});
  EXPECT_EQ(ReadBytes(report), ReadBytes(varnoth::test::fixture("traverse/ok.CG")));
}

}  // namespace
}  // namespace varnoth::traverse
