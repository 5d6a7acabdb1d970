// What hides what as the renderer paints it: a wipeout's outline in the
// background hides what was drawn before it, what comes after stays, frames
// by their variable; a fill hides what comes before it in the drawing's order.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host_fixture.h"
#include "linetype_entry.h"
#include "picture.h"
#include "test_support.h"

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

// The pixels where the notes of the parcel of cad/fill_order.dxf stand:
// the fill's yellow, and the others (the notes over it).
struct NotesBox {
  int fill = 0, notes = 0;
  explicit NotesBox(const Drawing &d) {
    Picture pic(d);
    const QPoint a = pic.view.toScreen(4.5, 15.5).toPoint();
    const QPoint b = pic.view.toScreen(12, 3.5).toPoint();
    for (int y = a.y(); y <= b.y(); ++y)
      for (int x = a.x(); x <= b.x(); ++x)
        ++((pic.image.pixel(x, y) & 0xFFFFFF) == 0xFFFF00 ? fill : notes);
  }
};

// A CASS parcel's outline and notes (number, owner) come before its solid
// yellow hatch in the file: the fill hides the notes, as the file's order
// draws them. Where the drawing's draw-order table puts the hatch first,
// the notes show over it.
TEST(FillOrder, FillsHideWhatComesBeforeThemInTheDrawingsOrder) {
  struct Case {
    const char *file;
    bool notesShow;
  } const cases[] = {
      {"cad/fill_order.dxf", false},
      {"cad/fill_order_sorted.dxf", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    auto d = Drawing::read(test::fixture(c.file));
    ASSERT_TRUE(d);
    const NotesBox box(*d);
    EXPECT_GT(box.fill, 1000);
    if (c.notesShow)
      EXPECT_GT(box.notes, 100);
    else
      EXPECT_EQ(box.notes, 0);
  }
}

// DRAWORDER moves what a drawing ordered by its draw-order table shows: the
// hatch brought to the front hides the notes again, and UNDO takes it back.
TEST_F(Wipeouts, DrawOrderMovesEntitiesOfADrawingOrderedByItsTable) {
  auto opened = app.GetDocuments().Open(test::fixture("cad/fill_order_sorted.dxf").string());
  ASSERT_TRUE(opened);
  doc = opened.value;
  ASSERT_GT(NotesBox(d()).notes, 100);
  doc->SendCommand("draworder " + HandentText("35") + "  f ");
  EXPECT_EQ(NotesBox(d()).notes, 0);
  doc->SendCommand("undo 1 ");
  EXPECT_GT(NotesBox(d()).notes, 100);
}

}  // namespace
}  // namespace varnoth::cad
