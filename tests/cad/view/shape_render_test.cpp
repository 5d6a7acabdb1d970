// Shapes as CAD draws them, read back by pixel from the small drawings make_shapes.py writes:
// multileaders with block content, spline leaders and their own arrow block; a selected point;
// widths in a block scaled unevenly; a closed spline kept as its fit points; wide segments
// whose width jumps at a corner.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cad/geometry/entity_geometry.h"
#include "cad/model/drawing.h"
#include "cad/view/drawing_view.h"
#include "picture.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

using test::Picture;

const Entity &nth(const Drawing &d, std::size_t k) { return d.modelSpace().at(k); }

std::unique_ptr<Drawing> fixtureDrawing(const std::string &name) {
  return Drawing::read(varnoth::test::fixture("cad/" + name));
}

// Ink at a world point, or none, each case painted at 16 pixels a unit about its own place.
struct InkAt {
  const char *what;
  geom::Point2 p;
  bool ink;
};
void expectInk(const Drawing &d, const std::vector<InkAt> &cases, double scale = 16) {
  for (const InkAt &c : cases) {
    SCOPED_TRACE(c.what);
    Picture pic(d, {}, {}, scale, std::pair{c.p.x, c.p.y});
    EXPECT_EQ(pic.lit(c.p.x, c.p.y), c.ink);
  }
}

// mleader_blocks.dxf: the block MARK (a ring of radius 2 with the attribute NO) at scale 2,
// (1) at (20, 10) from a straight leader at (0, 0), (2) at (70, 10) from a spline leader
// through (50, 0) and (50, 8), (3) at (120, 10) turned 90° from a leader at (100, 0) whose
// arrowhead is the drawing's block FLAG (a square behind the tip), 4 long.
TEST(MultileaderBlocks, DrawTheBlockItsAttributesSplineLeadersAndOwnArrowBlock) {
  auto d = fixtureDrawing("mleader_blocks.dxf");
  ASSERT_TRUE(d);
  expectInk(*d, {
                    {"the ring at its scale: its right", {24, 10}, true},
                    {"the ring: its top", {20, 14}, true},
                    {"inside the ring, off its attribute", {21.5, 12.5}, false},
                    {"the second block's ring", {74, 10}, true},
                    {"the turned block's ring", {124, 10}, true},
                    {"the flag: its far corner", {103.58, -4.38}, true},
                    {"the flag: its far side", {103.78, -2.39}, true},
                    {"no closed filled arrow beside the line", {103, 0.1}, false},
                });
  // The attributes' values where their definition stands, placed with the block: K7 along x
  // from (18.4, 9), 2 high; K9 turned, from (121, 8.4) up along y, its glyphs left of x = 121.
  Picture first(*d, {}, {}, 16, std::pair{20.0, 10.0});
  EXPECT_GT(first.ink(18.5, 9.1, 20.5, 10.9), 20);
  Picture turned(*d, {}, {}, 16, std::pair{120.0, 10.0});
  EXPECT_GT(turned.ink(119.1, 8.5, 120.9, 10.5), 20);
  EXPECT_EQ(turned.ink(121.2, 8.5, 123.5, 10.5), 0);
  // The spline leader: smooth through (50, 8), not the straight corner of its chords.
  Picture corner(*d, {}, {}, 16, std::pair{50.0, 8.0});
  EXPECT_FALSE(corner.lit(50, 4)) << "the straight first chord";
  EXPECT_TRUE(corner.lit(50, 8)) << "through its vertex";
  // The blocks and their attributes lie within the multileaders' boxes, the drawing's extents
  // take them in, and a pick on a ring takes its multileader.
  for (std::size_t k : {0u, 2u}) {
    const geom::Box3 box = geom::bbox(entityShape(nth(*d, k)).path);
    const double x = k == 0 ? 20 : 120;
    EXPECT_LE(box.max.x, x + 4 + 1e-6);
    EXPECT_GE(box.max.x, x + 4 - 1e-6);
    EXPECT_NEAR(box.max.y, 14, 1e-6);
  }
  Picture whole(*d, {}, {}, 2, std::pair{60.0, 5.0});
  EXPECT_NEAR(whole.scene.extents().max.y, 14, 0.05);
  EXPECT_NEAR(whole.scene.extents().max.x, 124, 0.05);
  EXPECT_EQ(pickItem(whole.scene, {24, 10}, 0.3), whole.scene.itemOf(nth(*d, 0).handle()));
}

// selected_points.dxf: a cross (PDMODE 3) at (0, 0) and a dot at (10, 0) with PDMODE 0 set
// in turn. Selected, each shows more ink than unselected, in its shape.
TEST(SelectedPoints, ShowHighlightedInTheirShape) {
  auto d = fixtureDrawing("selected_points.dxf");
  ASSERT_TRUE(d);
  for (const int mode : {3, 0, 1, 35}) {
    SCOPED_TRACE(mode);
    DrawingScene scene;
    scene.build(d.get());
    scene.pdmode = mode;
    ViewTransform v;
    v.width = 400;
    v.height = 300;
    v.scale = 16;
    v.cx = 5;
    v.cy = 0;
    const std::set<std::size_t> chosen{std::size_t(scene.itemOf(nth(*d, 0).handle()))};
    auto inkAround = [&](bool selected, double x) {
      QImage image(400, 300, QImage::Format_RGB32);
      RenderOptions o;
      o.background = test::kBackground;
      if (selected) o.highlighted = &chosen;
      renderScene(image, scene, v, o);
      const QPoint c = v.toScreen(x, 0).toPoint();
      int n = 0;
      for (int y = c.y() - 30; y <= c.y() + 30; ++y)
        for (int xx = c.x() - 30; xx <= c.x() + 30; ++xx)
          n += (image.pixel(xx, y) & 0xFFFFFF) != test::kBackground;
      return n;
    };
    EXPECT_GT(inkAround(true, 0), inkAround(false, 0) + 4) << "the selected point";
    EXPECT_EQ(inkAround(true, 10), inkAround(false, 10)) << "the point not selected";
  }
}

// wide_scaled.dxf: a polyline of width 1 from (0, 0) along x to (10, 0) and up to (10, 10), in
// a block at scale (1, 3) at the origin and at (3, 1) at (50, 0): the band is as wide as the
// scale makes it across each leg.
TEST(ScaledWidths, StretchWithTheBlocksScale) {
  auto d = fixtureDrawing("wide_scaled.dxf");
  ASSERT_TRUE(d);
  expectInk(*d, {
                    {"(1, 3): the x leg is 3 wide", {5, 1.3}, true},
                    {"(1, 3): and no wider", {5, 1.7}, false},
                    {"(1, 3): the y leg is 1 wide", {10.4, 15}, true},
                    {"(1, 3): and no wider", {10.8, 15}, false},
                    {"(3, 1): the x leg is 1 wide", {65, 0.4}, true},
                    {"(3, 1): and no wider", {65, 0.8}, false},
                    {"(3, 1): the y leg is 3 wide", {81.3, 5}, true},
                    {"(3, 1): and no wider", {81.7, 5}, false},
                    {"(1, 3): the corner is mitred", {11.4, -1.4}, false},
                    {"(1, 3): the corner's outer point", {10.4, -1.4}, true},
                });
}

// closed_fit_spline.dxf: a closed spline kept as the fit points (0, 0), (10, 0), (10, 10),
// (0, 10): a smooth loop through them, bowing out past each side's chord.
TEST(ClosedFitSplines, DrawASmoothLoopThroughTheirFitPoints) {
  auto d = fixtureDrawing("closed_fit_spline.dxf");
  ASSERT_TRUE(d);
  expectInk(*d, {
                    {"through a fit point", {0, 0}, true},
                    {"no straight closing chord", {0, 5}, false},
                    {"its last side bows out", {-1.875, 5}, true},
                    {"its first side bows out too", {5, -1.875}, true},
                });
  // The box and the pick take the loop as drawn.
  const geom::Box3 box = geom::bbox(entityShape(nth(*d, 0)).path);
  EXPECT_NEAR(box.min.x, -1.875, 0.01);
  EXPECT_NEAR(box.max.x, 11.875, 0.01);
  EXPECT_NEAR(box.min.y, -1.875, 0.01);
}

// width_jumps.dxf: 1 wide along x to (10, 0), then 3 wide up to (10, 10): the corner mitred,
// the edges running on to where they meet; and a "4"'s corner at (24, 0), 2 wide down the
// slant from (30, 10) and 1 wide across to (34, 0): no notch on its outside.
TEST(WidthJumps, MitreTheCornerWhereTheWidthJumps) {
  auto d = fixtureDrawing("width_jumps.dxf");
  ASSERT_TRUE(d);
  expectInk(*d, {
                    {"the outer corner (11.5, -0.5)", {11.35, -0.4}, true},
                    {"past the outer corner", {11.8, -0.8}, false},
                    {"the inner corner (8.5, 0.5) is filled up to", {8.7, 0.3}, true},
                    {"the 4's outer corner", {23.3, -0.35}, true},
                    {"the 4's inside stays open", {27.5, 1.5}, false},
                });
}

}  // namespace
}  // namespace varnoth::cad
