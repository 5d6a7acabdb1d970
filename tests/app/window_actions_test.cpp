// Every action of every window runs under the one guard: a step that throws
// is told in the window's own words, and the program goes on.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>

#include "app/about_box.h"
#include "app/float_bar.h"
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "app/splash.h"
#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "cad/view/drawing_window.h"
#include "common/guarded_connect.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/ui.h"
#include "common/vberror.h"
#include "game/frmeditor_window.h"
#include "game/frmgametable_window.h"
#include "game/frmhighscores_window.h"
#include "geodesy/frmcoortrans_window.h"
#include "geodesy/hdcal_window.h"
#include "geodesy/iangle_window.h"
#include "geodesy/maptool_window.h"
#include "geodesy/tool_window.h"
#include "geodesy/zbfy_window.h"
#include "landuse/area_check_window.h"
#include "office/sheet_window.h"
#include "office/workbook.h"
#include "parcels/casscheck_window.h"
#include "parcels/cassdj_window.h"
#include "parcels/frmzb_window.h"
#include "parcels/ment_sz_window.h"
#include "qc/mapcheck_window.h"
#include "sheets/insdwg_window.h"
#include "sheets/jhb_window.h"
#include "test_support.h"
#include "traverse/hello_window.h"
#include "traverse/traverse_editor.h"
#include "window_context.h"

namespace varnoth {
namespace {

class WindowActions : public ::testing::Test, protected test::WindowContext {
 protected:
  WindowActions() : WindowContext("varnoth_window_actions") { SetActionFailureUi(&ui_); }
  ~WindowActions() override {
    SetStepProbe({});
    SetActionFailureUi(nullptr);
  }

  office::Application sheets_;
  game::GameContext game_;
};

struct WindowCase {
  const char *name;
  std::function<std::unique_ptr<QWidget>()> make;
  const char *words;  // how the window tells a failed action
  int actions;        // its buttons and menu items, at the least
};

// Every button and menu item of every window: each click runs a step that
// throws before the action's work. Each is told once, in the window's words,
// and the window is still there.
TEST_F(WindowActions, EveryActionOfEveryWindowRunsUnderTheGuard) {
  const char *const plain = "出错而中止：Overflow";
  const WindowCase cases[] = {
      {"form1", [&] { return std::make_unique<form1>(session_, registry_); }, plain, 100},
      {"Form2", [&] { return std::make_unique<Form2>(ui_); }, plain, 0},
      {"seting", [&] { return std::make_unique<seting>(settings_, ui_, selector_); }, plain, 7},
      {"star", [&] { return std::make_unique<star>(session_); }, plain, 0},
      {"FloatBar", [&] { return std::make_unique<FloatBar>(session_); }, plain, 0},
      {"DrawingWindow", [&] { return std::make_unique<cad::DrawingWindow>(app_, &ui_); }, plain, 9},
      {"DxJs", [&] { return std::make_unique<traverse::DxJs>(traverse_); }, plain, 14},
      {"hello", [&] { return std::make_unique<traverse::hello>(traverse_); },
       "处理时发生错误,请检查目录及文件名的正确性。错误号：6 溢出", 7},
      {"HDcal", [&] { return std::make_unique<geodesy::HDcal>(session_); }, plain, 10},
      {"MAPtool", [&] { return std::make_unique<geodesy::MAPtool>(ui_); }, plain, 2},
      {"zbfy", [&] { return std::make_unique<geodesy::zbfy>(session_); }, plain, 2},
      {"tool", [&] { return std::make_unique<geodesy::tool>(session_); }, plain, 5},
      {"Iangle", [&] { return std::make_unique<geodesy::Iangle>(ui_); }, plain, 3},
      {"frmCoorTrans", [&] { return std::make_unique<geodesy::frmCoorTrans>(session_); }, plain,
       10},
      {"SheetWindow", [&] { return std::make_unique<office::SheetWindow>(sheets_, ui_); }, plain,
       10},
      {"CASSDJ", [&] { return std::make_unique<parcels::CASSDJ>(session_); }, plain, 2},
      {"CASSCHECK",
       [&] {
         return std::make_unique<parcels::CASSCHECK>(session_,
                                                     std::make_shared<parcels::CheckWindowState>());
       },
       plain, 2},
      {"Ment_sz",
       [&] {
         return std::make_unique<parcels::Ment_sz>(session_,
                                                   std::make_shared<parcels::BoundaryWalkState>());
       },
       plain, 2},
      {"Frmzb", [&] { return std::make_unique<parcels::Frmzb>(session_, nullptr); }, plain, 3},
      {"insdwg", [&] { return std::make_unique<sheets::insdwg>(session_); }, plain, 3},
      {"jhb", [&] { return std::make_unique<sheets::jhb>(session_); }, plain, 2},
      {"AreaCheck",
       [&] {
         return std::make_unique<landuse::AreaCheck>(session_,
                                                     std::make_shared<landuse::AreaCheckState>());
       },
       plain, 2},
      {"MAPcheck", [&] { return std::make_unique<qc::MAPcheck>(session_); }, plain, 1},
      {"frmGameTable", [&] { return std::make_unique<game::frmGameTable>(session_, game_); }, plain,
       5},
      {"frmEditor", [&] { return std::make_unique<game::frmEditor>(session_, game_); }, plain, 3},
      {"frmHighScores", [&] { return std::make_unique<game::frmHighScores>(session_); }, plain, 2},
  };
  int probed = 0;
  SetStepProbe([&] {
    ++probed;
    throw OverflowError();
  });
  for (const WindowCase &c : cases) {
    std::unique_ptr<QWidget> w = c.make();
    w->show();
    QApplication::processEvents();
    ui_.messages.clear();
    probed = 0;
    int fired = 0;
    const auto press = [&](const std::function<void()> &click) {
      const int before = probed;
      const size_t told = ui_.messages.size();
      click();
      if (probed == before) return;
      ++fired;
      // A click may run more than one handler (clicked and toggled): each
      // failure is told once.
      ASSERT_EQ(ui_.messages.size(), told + size_t(probed - before)) << c.name;
      EXPECT_NE(ui_.messages.back().text.find(c.words), std::string::npos)
          << c.name << ": " << ui_.messages.back().text;
    };
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
      // Qt's own helper buttons (a tool bar's extension) are not the window's.
      if (!b->isEnabled() || b->objectName().startsWith("qt_")) continue;
      press([b] { b->click(); });
    }
    for (QAction *a : w->findChildren<QAction *>()) {
      if (!a->isEnabled() || a->menu()) continue;
      press([a] { a->trigger(); });
    }
    EXPECT_GE(fired, c.actions) << c.name;
    EXPECT_TRUE(w->isVisible()) << c.name;
    w->hide();
  }
}

// A button tells its failure under its own caption.
TEST_F(WindowActions, AFailedActionIsNamedByItsCaption) {
  geodesy::Iangle w(ui_);
  SetStepProbe([] { throw std::runtime_error("磁盘已满"); });
  for (QAbstractButton *b : w.findChildren<QAbstractButton *>())
    if (b->text() == QString("计算")) b->click();
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "“计算”出错而中止：磁盘已满");
  EXPECT_EQ(ui_.messages[0].title, "错误");
}

}  // namespace
}  // namespace varnoth
