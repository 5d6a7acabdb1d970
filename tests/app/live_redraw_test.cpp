// What a toolbox command does to the drawing shows in the drawing window as soon as the command
// ends, as a person sees it: nothing more is typed or clicked before the picture is looked at.

#include <gtest/gtest.h>

#include <QTest>

#include "live_session.h"
#include "test_support.h"

namespace varnoth::test {
namespace {

TEST(LiveRedraw, CtrlRShowsTheTurnedDrawingWhenItEnds) {
  LiveSession s;
  s.play([&] {
    ASSERT_TRUE(s.open(fixture("cad/transform/kinds.dxf")));
    s.act([&] {
      s.mainWindow().activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&s.mainWindow()));
      QTest::keyClick(&s.mainWindow(), Qt::Key_R, Qt::ControlModifier);
    });
    ASSERT_TRUE(s.waiting()) << s.commandText();
    s.type("100,100");
    ASSERT_TRUE(s.waiting()) << s.commandText();
    // The drawing as it stands while the last point is asked for.
    const QImage before = s.viewPicture();
    s.type("117.32050807568877,110");
    ASSERT_FALSE(s.waiting()) << s.commandText();
    const QImage after = s.viewPicture();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
  });
}

}  // namespace
}  // namespace varnoth::test
