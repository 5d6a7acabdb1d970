// The view a toolbox command zooms to is the view the drawing window shows,
// and the view a save then writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cad/automation/host.h"
#include "cad/model/drawing.h"
#include "cad/view/drawing_view.h"
#include "common/textfile.h"
#include "live_session.h"
#include "test_support.h"

namespace varnoth::test {
namespace {

namespace fs = std::filesystem;

bool Holds(const cad::geom::Box2 &box, double x, double y) {
  return box.min.x <= x && x <= box.max.x && box.min.y <= y && y <= box.max.y;
}

// F12 (图形展绘一键通) on the empty drawing the program starts with: the
// window shows the two points it plotted (F at 200.25,100.5 and W at
// 202,102), and the drawing saved keeps that view.
TEST(LivePartZoom, F12ShowsWhatItPlotted) {
  LiveSession s;
  const fs::path book = s.paths().workDir() / "site.500";
  {
    std::ofstream out(book, std::ios::binary);
    for (const char *line :
         {"HEADER", "F 12", "100.5", "200.25", "F 12", "101", "201", "W 01", "102", "202", "END"})
      out << line << "\r\n";
  }
  s.play([&] {
    ASSERT_TRUE(s.procedure("shujujianhuiyijiantong_Click"));
    ASSERT_TRUE(s.chooseFile(book));
    EXPECT_FALSE(s.waiting());
    ASSERT_EQ(s.count("POINT"), 2);
    const cad::geom::Box2 shown = s.onGui([&] { return s.drawingWindow().view().worldRect(); });
    EXPECT_TRUE(Holds(shown, 200.25, 100.5) && Holds(shown, 202, 102))
        << shown.min.x << "," << shown.min.y << " " << shown.max.x << "," << shown.max.y;
    EXPECT_LT(shown.max.x - shown.min.x, 100);
    // The view kept for the save is the one shown.
    const cad::View kept = s.onGui([&] { return s.document()->view; });
    EXPECT_TRUE(Holds({kept.min, kept.max}, 200.25, 100.5) &&
                Holds({kept.min, kept.max}, 202, 102));
    const fs::path saved = s.paths().workDir() / "plotted.dxf";
    ASSERT_TRUE(s.onGui([&] { return s.document()->SaveAs(saved.string()).ok(); }));
    const std::vector<std::string> lines = ReadLines(saved);
    bool centred = false;
    for (size_t i = 0; i + 4 < lines.size(); ++i)
      if (lines[i] == "$VIEWCTR") {
        centred = true;
        const double x = std::stod(lines[i + 2]), y = std::stod(lines[i + 4]);
        EXPECT_NEAR(x, 201.125, 30);
        EXPECT_NEAR(y, 101.25, 30);
      }
    EXPECT_TRUE(centred);
  });
}

}  // namespace
}  // namespace varnoth::test
