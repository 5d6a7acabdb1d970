// Every window of the program fits a 1366 x 768 screen with its controls
// laid out, and can be made smaller without losing any of them.
//
// With VARNOTH_SHOTS set to a folder, each window is also saved there as a
// PNG, for a person to look at.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QPixmap>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>

#include "app/about_box.h"
#include "app/float_bar.h"
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "app/splash.h"
#include "app/update_log.h"
#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "cad/view/drawing_window.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/ui.h"
#include "geodesy/frmcoortrans_window.h"
#include "geodesy/hdcal_window.h"
#include "geodesy/iangle_window.h"
#include "geodesy/maptool_window.h"
#include "geodesy/tool_window.h"
#include "geodesy/zbfy_window.h"
#include "test_support.h"
#include "traverse/hello_window.h"
#include "traverse/traverse_editor.h"
#include "window_context.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;

// The screen a survey office has, less a title bar and a task bar.
constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;
constexpr int kFrameAndTaskBar = 70;

class WindowFit : public ::testing::Test, protected test::WindowContext {
 protected:
  WindowFit() : WindowContext("varnoth_window_fit") {}
};

struct WindowCase {
  const char *name;
  std::function<std::unique_ptr<QWidget>(WindowFit &)> make;
};

TEST_F(WindowFit, EveryWindowFitsTheScreen) {
  const char *shots = std::getenv("VARNOTH_SHOTS");
  const WindowCase cases[] = {
      {"form1", [this](WindowFit &) { return std::make_unique<form1>(session_, registry_); }},
      {"Form2", [this](WindowFit &) { return std::make_unique<Form2>(ui_); }},
      {"seting",
       [this](WindowFit &) { return std::make_unique<seting>(settings_, ui_, selector_); }},
      {"RIZHI", [](WindowFit &) { return std::make_unique<RIZHI>(); }},
      {"star", [this](WindowFit &) { return std::make_unique<star>(session_); }},
      {"FloatBar", [this](WindowFit &) { return std::make_unique<FloatBar>(session_); }},
      {"DrawingWindow",
       [this](WindowFit &) { return std::make_unique<cad::DrawingWindow>(app_, &ui_); }},
      {"DxJs", [this](WindowFit &) { return std::make_unique<traverse::DxJs>(traverse_); }},
      {"hello", [this](WindowFit &) { return std::make_unique<traverse::hello>(traverse_); }},
      {"HDcal", [this](WindowFit &) { return std::make_unique<geodesy::HDcal>(session_); }},
      {"MAPtool", [this](WindowFit &) { return std::make_unique<geodesy::MAPtool>(ui_); }},
      {"zbfy", [this](WindowFit &) { return std::make_unique<geodesy::zbfy>(session_); }},
      {"tool", [this](WindowFit &) { return std::make_unique<geodesy::tool>(session_); }},
      {"Iangle", [this](WindowFit &) { return std::make_unique<geodesy::Iangle>(ui_); }},
      {"frmCoorTrans",
       [this](WindowFit &) { return std::make_unique<geodesy::frmCoorTrans>(session_); }},
      // The windows again with what they show only at times.
      {"frmCoorTrans_Frame7",
       [this](WindowFit &) {
         auto w = std::make_unique<geodesy::frmCoorTrans>(session_);
         w->Check1->setChecked(true);
         return w;
       }},
      {"Iangle_results",
       [this](WindowFit &) {
         auto w = std::make_unique<geodesy::Iangle>(ui_);
         w->Compute();
         return w;
       }},
      {"HDcal_sheets",
       [this](WindowFit &) {
         auto w = std::make_unique<geodesy::HDcal>(session_);
         w->Option2[1]->click();  // inverse: the sheet numbers of B and L
         w->Text5->setText("39.5");
         w->Text6->setText("116.3");
         w->Command3->click();
         return w;
       }},
  };
  for (const auto &c : cases) {
    std::unique_ptr<QWidget> w = c.make(*this);
    w->show();
    QApplication::processEvents();
    const QSize size = w->frameGeometry().size();
    EXPECT_LE(size.width(), kScreenWidth) << c.name;
    EXPECT_LE(size.height(), kScreenHeight - kFrameAndTaskBar) << c.name;
    // What the layout needs at the least fits as well, so that nothing is
    // pushed off the screen when the window is made smaller.
    if (w->layout()) {
      const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
      EXPECT_LE(least.width(), kScreenWidth) << c.name;
      EXPECT_LE(least.height(), kScreenHeight - kFrameAndTaskBar) << c.name;
    }
    if (shots) {
      QDir().mkpath(shots);
      w->grab().save(QDir(shots).filePath(QString(c.name) + ".png"));
    }
    w->close();
  }
}

}  // namespace
}  // namespace varnoth
