// Throwaway: shows a drawing in the window for a screenshot (VARNOTH_LOOK=file).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdlib>

#include "cad/automation/host.h"
#include "cad/commands/host_plot.h"
#include "cad/model/drawing.h"
#include "common/ui.h"
#include "cad/view/drawing_view.h"
#include "cad/view/drawing_window.h"


namespace varnoth::cad {
TEST(ZzLook, Show) {
  const char *file = std::getenv("VARNOTH_LOOK");
  if (!file) GTEST_SKIP();
  Application app;
  ScriptedUi ui;
  DrawingWindow w(app, &ui);
  w.resize(1366, 740);
  w.move(0, 0);
  w.startWith();
  ASSERT_TRUE(w.openFile(file));
  w.show();
  QTest::qWait(500);
  if (const char *win = std::getenv("VARNOTH_LOOK_WINDOW")) {
    double x0, y0, x1, y1;
    if (std::sscanf(win, "%lf,%lf,%lf,%lf", &x0, &y0, &x1, &y1) == 4)
      w.view().zoomWindow({x0, y0}, {x1, y1});
  } else {
    w.view().zoomExtents();
  }
  QTest::qWait(std::atoi(std::getenv("VARNOTH_LOOK_MS") ? std::getenv("VARNOTH_LOOK_MS") : "4000"));
}
TEST(ZzLook, Plot) {
  const char *file = std::getenv("VARNOTH_PLOT");
  if (!file) GTEST_SKIP();
  auto d = Drawing::read(file);
  ASSERT_TRUE(d);
  PlotSettings s;
  s.scale = 2;
  s.offset = geom::Point2{0, 0};
  double x0, y0, x1, y1;
  ASSERT_EQ(std::sscanf(std::getenv("VARNOTH_PLOT_AREA"), "%lf,%lf,%lf,%lf", &x0, &y0, &x1, &y1), 4);
  s.area.add(geom::Point2{x0, y0});
  s.area.add(geom::Point2{x1, y1});
  std::string error;
  ASSERT_TRUE(PlotToPdf(*d, s, std::getenv("VARNOTH_PLOT_OUT"), &error)) << error;
}
}  // namespace varnoth::cad
