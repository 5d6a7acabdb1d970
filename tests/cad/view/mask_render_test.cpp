// Wipeouts as the renderer paints them: the outline in the background hides
// what was drawn before it, what comes after stays; frames by their variable.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host_fixture.h"
#include "linetype_entry.h"
#include "picture.h"

namespace varnoth::cad {
namespace {

using test::Picture;

class Wipeouts : public HostFixture {};

// A line and a fill under the wipeout vanish inside its outline and stay
// outside it; a text and a line drawn after it stay; the frame shows as
// WIPEOUTFRAME says.
TEST_F(Wipeouts, HideWhatLiesUnderThemInDrawingOrder) {
  Ln(0, 1.5, 40, 1.5);
  auto &solid = d().add<Solid>("SOLID");
  test::setGroups(
      solid,
      {{10, "26"}, {20, "4"}, {11, "36"}, {21, "4"}, {12, "26"}, {22, "6"}, {13, "36"}, {23, "6"}});
  const std::size_t before = Count();
  doc->SendCommand("wipeout 10,0 30,0 30,10 10,10  ");
  ASSERT_EQ(Count(), before + 1);
  auto &t = d().add<Text>("TEXT");
  t.setText("遮盖");
  t.setHeight(4);
  t.setPosition({12, 3, 0});
  Ln(0, 9, 40, 9);
  for (int frame : {1, 0}) {
    SCOPED_TRACE(frame);
    RenderOptions o;
    o.wipeoutFrame = frame;
    Picture pic(d(), o);
    EXPECT_FALSE(pic.lit(20, 1.5)) << "the line under the wipeout shows through";
    EXPECT_TRUE(pic.lit(5, 1.5));
    EXPECT_TRUE(pic.lit(35, 1.5));
    EXPECT_EQ(pic.ink(26.5, 4.5, 29.5, 5.5), 0) << "the fill under the wipeout shows through";
    EXPECT_GT(pic.ink(31, 4.5, 35, 5.5), 0);
    EXPECT_GT(pic.ink(12, 3, 20, 7), 10) << "the text drawn after the wipeout is hidden";
    EXPECT_TRUE(pic.lit(20, 9));
    EXPECT_EQ(pic.lit(10, 7), frame == 1);
    EXPECT_EQ(pic.lit(30, 7.5), frame == 1);
  }
}

}  // namespace
}  // namespace varnoth::cad
