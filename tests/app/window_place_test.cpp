// Where the program's windows open: wholly on the screen, frame included,
// clear of the drawing window's command line, the drawing window beside the
// main window.

#include "app/window_place.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "live_session.h"

QT_BEGIN_NAMESPACE
// Rectangles in the failure messages.
inline void PrintTo(const QRect &r, std::ostream *os) {
  *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
inline std::ostream &operator<<(std::ostream &os, const QRect &r) {
  PrintTo(r, &os);
  return os;
}
QT_END_NAMESPACE

namespace varnoth {
namespace {

TEST(FitFrame, MovesAsLittleAsItMustToFitAndClearTheCommandLine) {
  const QRect screen(0, 0, 1366, 768);
  const QRect commandLine(700, 627, 666, 141);
  struct Case {
    const char *name;
    QRect frame, avoid, want;
  };
  const Case cases[] = {
      {"on the screen: stays", {100, 100, 400, 300}, {}, {100, 100, 400, 300}},
      {"bottom edge below the screen: moves up", {200, 500, 600, 286}, {}, {200, 482, 600, 286}},
      {"off the left and top: moves in", {-30, -5, 300, 200}, {}, {0, 0, 300, 200}},
      {"larger than the screen: made smaller", {-10, -10, 1400, 800}, {}, screen},
      {"over the command line: above it", {700, 300, 420, 590}, commandLine, {700, 37, 420, 590}},
      {"clear of the command line: stays", {10, 300, 420, 300}, commandLine, {10, 300, 420, 300}},
      {"no room above: beside it", {800, 100, 300, 700}, {700, 600, 666, 168}, {400, 68, 300, 700}},
      {"no way out: stays on the screen",
       {0, 0, 1366, 700},
       {0, 600, 1366, 168},
       {0, 0, 1366, 700}},
  };
  for (const Case &c : cases) EXPECT_EQ(FitFrame(c.frame, screen, c.avoid), c.want) << c.name;
}

// The visible window titled `title`, or null.
QWidget *Shown(const QString &title) {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == title) return w;
  return nullptr;
}

// Stands in for a window manager that puts each new window where the
// program did not ask: centred, with its bottom edge 20 px below the screen.
class CarelessWindowManager : public QObject {
 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    auto *w = qobject_cast<QWidget *>(watched);
    if (event->type() == QEvent::Show && w && w->isWindow() &&
        (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog)) {
      QPointer<QWidget> shown(w);
      QTimer::singleShot(0, this, [shown] {
        if (!shown) return;
        const QRect screen = shown->screen()->geometry();
        shown->move((screen.width() - shown->width()) / 2, screen.height() - shown->height() + 20);
      });
    }
    return QObject::eventFilter(watched, event);
  }
};

// Whether `holds` comes true within two seconds.
template <class F>
bool Eventually(test::LiveSession &s, F holds) {
  for (int i = 0; i < 100; ++i) {
    if (s.onGui(holds)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(WindowPlace, EveryWindowOpensOnTheScreenClearOfTheCommandLine) {
  CarelessWindowManager wm;
  qApp->installEventFilter(&wm);
  test::LiveSession s;
  s.play([&] {
    const QRect screen =
        s.onGui([] { return QGuiApplication::primaryScreen()->availableGeometry(); });
    ASSERT_EQ(screen, QRect(0, 0, 1366, 768)) << "run through ctest: a 1366 x 768 screen";
    // The main window at the top left, the drawing window in all the space
    // beside it.
    EXPECT_TRUE(Eventually(s,
                           [&] {
                             const QRect main = s.mainWindow().frameGeometry();
                             return main.topLeft() == screen.topLeft() &&
                                    s.drawingWindow().frameGeometry() ==
                                        QRect(QPoint(main.right() + 1, screen.top()),
                                              screen.bottomRight());
                           }))
        << "main " << s.onGui([&] { return s.mainWindow().frameGeometry(); }) << " drawing "
        << s.onGui([&] { return s.drawingWindow().frameGeometry(); });

    // Each window as the person opens it: on the screen, clear of the
    // command line, whatever size it asks for.
    auto check = [&](const QString &title) {
      ASSERT_TRUE(s.onGui([&] { return Shown(title) != nullptr; })) << title.toStdString();
      EXPECT_FALSE(s.onGui([] { return CommandLineArea().isEmpty(); }));
      EXPECT_TRUE(Eventually(s,
                             [&] {
                               const QRect frame = Shown(title)->frameGeometry();
                               return screen.contains(frame) &&
                                      !frame.intersects(CommandLineArea());
                             }))
          << title.toStdString() << " at " << s.onGui([&] { return Shown(title)->frameGeometry(); })
          << ", command line at " << s.onGui([] { return CommandLineArea(); });
    };
    auto close = [&](const QString &title) {
      s.act([&] {
        if (QWidget *w = Shown(title)) w->close();
      });
    };
    s.act([&] { QTest::mouseClick(s.mainWindow().Image1(0), Qt::LeftButton); });
    check("面积分析");
    close("面积分析");
    s.act([&] { QTest::mouseClick(s.mainWindow().Lab1(2), Qt::LeftButton); });
    check("CASS制图-宗地检查");
    close("CASS制图-宗地检查");
    ASSERT_TRUE(s.menu("表格窗口"));
    check("工作簿1 - 表格窗口");
    ASSERT_TRUE(s.menu("打开(&O)..."));
    check("打开图形");
    EXPECT_TRUE(s.cancelDialog());
    // Data entry asks for a parcel first; without one its window opens empty.
    s.key('z');
    s.esc();
    check("CASS7.1地籍数据录入");
  });
  qApp->removeEventFilter(&wm);
}

}  // namespace
}  // namespace varnoth
