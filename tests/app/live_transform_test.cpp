// Ctrl+R on a drawing with hatches, as a person does it: the whole map turns, the fills with
// the lines; saved and read back by ezdxf, every entity where ezdxf's own turn puts it.

#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <set>
#include <sstream>
#include <thread>

#include "../cad/ezdxf_check.h"
#include "cad/automation/host.h"
#include "live_session.h"
#include "test_support.h"

namespace varnoth::test {
namespace {

TEST(LiveTransform, CtrlRTurnsTheHatchesWithTheLines) {
  if (!cad::test::ezdxfAvailable()) GTEST_SKIP() << "python3-ezdxf is not installed";
  LiveSession s;
  const std::filesystem::path original = fixture("cad/transform/kinds.dxf");
  std::string saved;
  s.play([&] {
    ASSERT_TRUE(s.open(original));
    const long hatches = s.count("HATCH");
    ASSERT_EQ(hatches, 2);
    const QImage before = s.viewPicture();
    // Back to the main window, whose menus hold the key.
    s.act([&] {
      s.mainWindow().activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&s.mainWindow()));
      QTest::keyClick(&s.mainWindow(), Qt::Key_R, Qt::ControlModifier);
    });
    ASSERT_TRUE(s.waiting()) << s.commandText();
    EXPECT_NE(s.prompt().find("方向点1"), std::string::npos) << s.prompt();
    // The direction from (100, 100) to (117.32…, 110), 30° up, becomes the horizontal.
    s.type("100,100");
    s.type("117.32050807568877,110");
    EXPECT_FALSE(s.waiting()) << s.commandText();
    EXPECT_EQ(s.count("HATCH"), hatches);
    // The drawing window shows the turned map by itself, with no prompt after the command.
    bool redrawn = false;
    for (int i = 0; i < 40 && !redrawn; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      redrawn = s.viewPicture() != before;
    }
    EXPECT_TRUE(redrawn);
    s.type("QSAVE");
    saved = s.onGui([&] { return s.document()->drawing().path().string(); });
  });
  ASSERT_FALSE(saved.empty());
  cad::test::expectEzdxfReads(saved);
  // ezdxf turns the original as the command should have: every entity's extents agree.
  const double turn = -std::atan2(10, 17.32050807568877), c = std::cos(turn), n = std::sin(turn);
  std::ostringstream args;
  args.precision(17);
  args << c << " " << -n << " " << 100 - c * 100 + n * 100 << " " << n << " " << c << " "
       << 100 - n * 100 - c * 100 << " 1 0";
  const std::string got = cad::test::commandOutput(
      cad::test::python() + " '" + fixture("cad/transform/compare_extents.py").string() + "' '" +
      original.string() + "' '" + saved + "' " + args.str() + " 2>&1");
  std::multiset<std::string> compared;
  std::istringstream lines(got);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("OK ", 0) == 0) compared.insert(line.substr(3));
    EXPECT_EQ(line.rfind("DIFF", 0), std::string::npos) << line;
  }
  EXPECT_EQ(compared.count("HATCH"), 2u) << got;
  for (const char *kind : {"LINE", "TEXT", "INSERT", "DIMENSION", "IMAGE", "WIPEOUT"})
    EXPECT_TRUE(compared.count(kind)) << kind << " not compared:\n" << got;
}

}  // namespace
}  // namespace varnoth::test
