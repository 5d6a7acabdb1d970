// The drawing window's commands answered as a CAD user answers them: Esc
// at a list of points, the view changed inside a command, the present
// values offered, what is placed shown while the next point is asked for.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cad/automation/host.h"
#include "cad/view/command_panel.h"
#include "cad/view/drawing_view.h"
#include "cad/view/drawing_window.h"
#include "test_support.h"
#include "window_steps.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

// The window with lines along y = 0 and y = 10 (0 … 40), one across them at
// x = 20 (y 5 … 15), zoomed so that a click lands within a tenth of a unit;
// no running snaps.
struct Sample {
  ActiveWindow a;
  Drawing *d = nullptr;
  std::vector<std::uint64_t> lines;
  bool shown() {
    if (!a.shown()) return false;
    d = &a.doc->drawing();
    a.doc->SetVariable("OSMODE", 0L);
    for (auto [x1, y1, x2, y2] :
         {std::array{0.0, 0.0, 40.0, 0.0}, std::array{0.0, 10.0, 40.0, 10.0},
          std::array{20.0, 5.0, 20.0, 15.0}}) {
      auto &l = d->add<Line>("LINE");
      l.setStart({x1, y1, 0});
      l.setEnd({x2, y2, 0});
      lines.push_back(l.handle());
    }
    a.w.refreshDrawing();
    a.w.view().zoomWindow({-2, -8}, {42, 18}, true);
    return true;
  }
  Line *line(size_t i) const { return dynamic_cast<Line *>(d->handleToObject(lines[i])); }
  size_t count(const std::string &type) const {
    return static_cast<size_t>(std::count_if(d->modelSpace().begin(), d->modelSpace().end(),
                                             [&](const auto &e) { return e->type() == type; }));
  }
  void run(const char *command) { a.w.commandPanel().runCommand(command); }
  QStringList history() const { return a.w.commandPanel().history(); }
  QString prompt() const { return a.w.commandPanel().prompt(); }
};

bool Near(const Point3 &p, double x, double y) { return std::hypot(p.x - x, p.y - y) < 0.1; }

// Whether the history holds the line (a prompt answered by Enter is
// written with a blank after it).
bool Holds(const QStringList &history, const QString &line) {
  return std::any_of(history.begin(), history.end(),
                     [&](const QString &l) { return l.trimmed() == line; });
}

geom::Point2 Centre(const View &v) { return geom::midway(v.min, v.max); }
double Width(const View &v) { return v.max.x - v.min.x; }

// A PNG of a few pixels, for an image to clip.
fs::path SmallImage(const test::TempDir &dir) {
  const fs::path file = dir.path / "小图.png";
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  image.save(QString::fromStdString(file.string()));
  return file;
}

// Esc at a list of points makes nothing of them, save PLINE, whose segments
// placed are kept; Enter makes the object. Each list is shown joined while
// the next point is asked for.
TEST(WindowPrompts, EscAtAListOfPointsMakesNothingOfThem) {
  struct Row {
    const char *command;
    std::vector<const char *> before;  // typed before the points
    bool esc;
    std::function<void(Sample &)> check;
  };
  const test::TempDir dir = test::TempDir("window_prompts");
  const fs::path png = SmallImage(dir);
  const Row rows[] = {
      {"WIPEOUT", {}, true, [](Sample &s) { EXPECT_EQ(s.count("WIPEOUT"), 0u); }},
      {"WIPEOUT", {}, false, [](Sample &s) { EXPECT_EQ(s.count("WIPEOUT"), 1u); }},
      {"PLINE",
       {},
       true,
       [](Sample &s) {
         ASSERT_EQ(s.count("LWPOLYLINE"), 1u);
         EXPECT_EQ(as<LwPolyline>(s.d->modelSpace().back())->vertices().size(), 3u);
       }},
      {"IMAGECLIP",
       {"p"},
       true,
       [](Sample &s) { EXPECT_EQ(as<Image>(s.d->modelSpace().back())->integer(71, 1), 1); }},
      {"IMAGECLIP",
       {"p"},
       false,
       [](Sample &s) { EXPECT_EQ(as<Image>(s.d->modelSpace().back())->integer(71, 1), 2); }},
      // TRIM's fence: Esc trims nothing; Enter trims what the fence crosses.
      {"TRIM", {"", "f"}, true, [](Sample &s) { EXPECT_TRUE(Near(s.line(0)->end(), 40, 0)); }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.command) + (row.esc ? " Esc" : " Enter"));
    Sample s;
    ASSERT_TRUE(s.shown());
    Steps steps(s.a.w);
    if (std::string(row.command) == "IMAGECLIP") {
      s.a.doc->SendCommand("-image\rA\r" + png.string() + "\r1,-6\r4\r0\r");
      s.a.w.refreshDrawing();
      steps.Click(1, -4);  // the image
      steps.Type("");      // 新建边界
    }
    for (const char *t : row.before) steps.Type(t);
    steps.Click(2, -5);
    steps.Click(4, -5);
    steps.Click(4, -3);
    steps.Check([&] {
      // The three points placed are shown joined, the rubber line from the last.
      ASSERT_EQ(s.a.w.view().placed().size(), 3u);
      EXPECT_NEAR(s.a.w.view().placed()[1].x, 4, 0.1);
    });
    if (row.esc)
      steps.Esc();
    else
      steps.Type("");
    s.run(row.command);
    EXPECT_TRUE(steps.steps.empty());
    EXPECT_FALSE(s.a.w.input().waiting());
    row.check(s);
  }
}

// 'ZOOM and 'PAN typed at a prompt of LINE change the view and LINE asks
// again from the point it has; the history says it goes on.
TEST(WindowPrompts, ZoomAndPanRunInsideACommand) {
  Sample s;
  ASSERT_TRUE(s.shown());
  Steps steps(s.a.w);
  View before;
  steps.Click(0, 0);
  steps.Check([&] { before = s.a.doc->view; });
  steps.Type("'z");
  steps.Check([&] { EXPECT_TRUE(s.prompt().startsWith(">>指定窗口的角点")); });
  steps.Type("2x");
  steps.Check([&] {
    EXPECT_EQ(s.prompt(), "指定下一点或 [放弃(U)]:");
    // Half as wide (the window adds its margin).
    EXPECT_NEAR(Width(s.a.doc->view) / Width(before), 0.5, 0.05);
    before = s.a.doc->view;
  });
  steps.Type("'-p");
  steps.Type("0,0");
  steps.Type("1,0");
  steps.Check([&] { EXPECT_NEAR(Centre(s.a.doc->view).x, Centre(before).x - 1, 1e-6); });
  steps.Type("'p");  // the real-time pan: Enter ends it
  steps.Type("");
  steps.Type("'layer");  // no transparent command: said, and asked again
  steps.Click(10, 0);
  steps.Type("");
  s.run("LINE");
  EXPECT_TRUE(steps.steps.empty());
  ASSERT_EQ(s.count("LINE"), 4u);
  const auto *made = as<Line>(s.d->modelSpace().back());
  EXPECT_TRUE(Near(made->start(), 0, 0));
  EXPECT_TRUE(Near(made->end(), 10, 0));
  const QStringList h = s.history();
  EXPECT_TRUE(Holds(h, "正在恢复执行 LINE 命令。"));
  EXPECT_TRUE(Holds(h, "** 该命令不能透明使用 **"));
}

// ZOOM's 上一个(P) goes back through the views shown, ZOOM's, PAN's and the
// wheel's alike; 中心(C), 比例(S) and 对象(O) show what they say.
TEST(WindowPrompts, ZoomGoesBackThroughTheViewsShown) {
  Sample s;
  ASSERT_TRUE(s.shown());
  DrawingWindow &w = s.a.w;
  std::vector<View> shown{s.a.doc->view};
  auto width = [&] { return Width(s.a.doc->view); };
  auto centre = [&] { return Centre(s.a.doc->view); };
  for (const char *zoom : {"ZOOM 2x ", "-PAN 0,0 3,0 ", "ZOOM C 20,0 10 "}) {
    s.a.doc->SendCommand(zoom);
    w.sync();
    shown.push_back(s.a.doc->view);
  }
  // 中心(C): about the centre given, as high as asked (the window adds its margin).
  EXPECT_NEAR(centre().x, 20, 1e-6);
  EXPECT_NEAR(s.a.doc->view.max.y - s.a.doc->view.min.y, 10, 1);
  // The wheel.
  QWheelEvent wheel(QPointF(100, 100), w.view().mapToGlobal(QPointF(100, 100)), {}, {0, 120},
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&w.view(), &wheel);
  ASSERT_GT(std::abs(width() - (shown.back().max.x - shown.back().min.x)), 1e-3);
  // Back through each in turn, then none is left.
  for (size_t i = shown.size() - 1; i < shown.size(); --i) {
    SCOPED_TRACE(i);
    s.a.doc->SendCommand("ZOOM P ");
    w.sync();
    EXPECT_NEAR(s.a.doc->view.min.x, shown[i].min.x, 1e-6 * width());
    EXPECT_NEAR(s.a.doc->view.max.y, shown[i].max.y, 1e-6 * width());
  }
  s.a.doc->SendCommand("ZOOM P ");
  EXPECT_TRUE(Holds(s.history(), "没有上一个视图。"));
  // 比例(S): half the view shown; 对象(O): the line across, whole.
  const double before = width();
  s.a.doc->SendCommand("ZOOM S 2x ");
  EXPECT_NEAR(width(), before / 2, 1e-6);
  Steps steps(w);
  steps.Type("o");
  steps.Click(20, 12);
  steps.Type("");
  s.run("ZOOM");
  EXPECT_TRUE(steps.steps.empty());
  EXPECT_NEAR(centre().y, 10, 1e-6);
  EXPECT_NEAR(s.a.doc->view.max.y - s.a.doc->view.min.y, 10, 1);
  // Deep enough for ten views.
  for (int i = 0; i < 12; ++i) s.a.doc->SendCommand("-PAN 0,0 1,0 ");
  const double x = Centre(s.a.doc->view).x;
  for (int i = 0; i < 10; ++i) s.a.doc->SendCommand("ZOOM P ");
  EXPECT_NEAR(Centre(s.a.doc->view).x, x + 10, 1e-6);
}

// Enter at LINE's first point goes on from the end of the last line or arc
// drawn; with none drawn yet it says so and asks again.
TEST(WindowPrompts, LineGoesOnFromTheLastEndAtEnter) {
  Sample s;
  ASSERT_TRUE(s.shown());
  Steps steps(s.a.w);
  steps.Type("");
  steps.Click(0, -5);
  steps.Click(10, -5);
  steps.Type("");
  s.run("LINE");
  steps.Type("");
  steps.Click(10, -2);
  steps.Type("");
  s.run("LINE");
  steps.Click(10, -2);
  steps.Click(14, -3);
  steps.Click(18, -5);
  s.run("ARC");
  steps.Type("");
  steps.Click(25, -5);
  steps.Type("");
  s.run("LINE");
  EXPECT_TRUE(steps.steps.empty());
  EXPECT_TRUE(Holds(s.history(), "没有可以继续的直线或圆弧。"));
  std::vector<const Line *> made;
  for (const auto &e : s.d->modelSpace())
    if (const auto *l = as<Line>(e.get()); l && l->handle() > s.lines.back()) made.push_back(l);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_TRUE(Near(made[1]->start(), 10, -5));
  EXPECT_TRUE(Near(made[1]->end(), 10, -2));
  EXPECT_TRUE(Near(made[2]->start(), 18, -5));
}

// CHANGE's property prompts offer what the objects chosen have (多种 where
// they differ), and Enter keeps it; INSERT offers the block last inserted.
TEST(WindowPrompts, ChangeOffersWhatIsThere) {
  Sample s;
  ASSERT_TRUE(s.shown());
  s.d->addLayer("路");
  s.line(0)->setColor(1);
  s.line(0)->setLayer("路");
  s.line(1)->setColor(3);
  s.line(1)->setLayer("路");
  s.line(1)->setLinetype("ByBlock");
  Steps steps(s.a.w);
  steps.escWhenDone = true;
  steps.Click(10, 0);
  steps.Type("");
  steps.Type("p");
  for (const char *p : {"c", "la", "lt"}) {
    steps.Type(p);
    steps.Type("");
  }
  steps.Type("");
  s.run("CHANGE");
  steps.Click(10, 0);
  steps.Click(10, 10);
  steps.Type("");
  steps.Type("p");
  steps.Type("c");
  steps.Type("");
  steps.Type("lt");
  steps.Type("");
  steps.Type("");
  s.run("CHANGE");
  EXPECT_TRUE(steps.steps.empty());
  const QStringList h = s.history();
  for (const char *offered : {"输入新颜色 <1>:", "输入新图层名 <路>:", "输入新线型名 <随层>:",
                              "输入新颜色 <多种>:", "输入新线型名 <多种>:"})
    EXPECT_TRUE(Holds(h, offered)) << offered;
  EXPECT_EQ(s.line(0)->color(), 1);
  EXPECT_EQ(s.line(1)->color(), 3);
  EXPECT_EQ(s.line(0)->layer(), "路");
  EXPECT_EQ(s.line(1)->linetype(), "ByBlock");

  // INSERT: the block inserted last is offered, and Enter takes it.
  Block &station = s.d->addBlock("站3");
  s.d->add<Line>("LINE", &station.entities).setEnd({1, 0, 0});
  s.a.doc->SendCommand("INSERT\r站3\r5,5\r\r\r\r");
  steps.Type("");
  steps.Type("30,-5");
  steps.Type("");
  steps.Type("");
  steps.Type("");
  s.run("INSERT");
  EXPECT_TRUE(steps.steps.empty());
  EXPECT_TRUE(Holds(s.history(), "输入块名或 [?] <站3>:"));
  EXPECT_EQ(s.count("INSERT"), 2u);
}

// P and -P run PAN and -PAN, as CAD's aliases do; -LA the layer command.
TEST(WindowPrompts, CadsAliasesRunTheirCommands) {
  Sample s;
  ASSERT_TRUE(s.shown());
  Steps steps(s.a.w);
  steps.Type("");  // the real-time pan ends at Enter
  s.run("P");
  const double x = Centre(s.a.doc->view).x;
  steps.Type("0,0");
  steps.Type("2,0");
  s.run("-P");
  steps.Type("m");
  steps.Type("站3");
  steps.Type("");
  s.run("-LA");
  EXPECT_TRUE(steps.steps.empty());
  EXPECT_NEAR(Centre(s.a.doc->view).x, x - 2, 1e-6);
  EXPECT_EQ(s.d->stringVariable("CLAYER", ""), "站3");
  for (const char *unknown : {"未知命令“P”。按 F1 查看帮助。", "未知命令“-P”。按 F1 查看帮助。"})
    EXPECT_FALSE(Holds(s.history(), unknown));
}

// TRIM: a click on nothing begins a crossing there, and what crosses the
// box is trimmed; its 窗交(C), IMAGECLIP's rectangle and PLOT's window show
// a box for the second corner.
TEST(WindowPrompts, SecondCornersShowABox) {
  Sample s;
  ASSERT_TRUE(s.shown());
  const test::TempDir dir = test::TempDir("window_boxes");
  s.a.doc->SendCommand("-image\rA\r" + SmallImage(dir).string() + "\r1,-6\r4\r0\r");
  s.a.w.refreshDrawing();
  Steps steps(s.a.w);
  auto boxShown = [&] { steps.Check([&] { EXPECT_TRUE(s.a.w.view().rubberBox()); }); };
  // TRIM with the line across as the edge: an empty click at (30, 12) and
  // the box to (25, 8) catch the upper line's right part; 窗交(C) shows its
  // box too.
  steps.Click(20, 14);
  steps.Type("");
  steps.Click(30, 12);
  boxShown();
  steps.Click(25, 8);
  steps.Type("c");
  steps.Click(30, -1);
  boxShown();
  steps.Esc();
  s.run("TRIM");
  EXPECT_TRUE(Near(s.line(1)->end(), 20, 10));
  EXPECT_FALSE(Holds(s.history(), "未选择对象。"));
  // IMAGECLIP's rectangle.
  steps.Click(1, -4);
  steps.Type("");
  steps.Type("r");
  steps.Click(2, -5);
  boxShown();
  steps.Click(4, -3);
  s.run("IMAGECLIP");
  EXPECT_EQ(as<Image>(s.d->modelSpace().back())->integer(71, 1), 1);
  EXPECT_EQ(as<Image>(s.d->modelSpace().back())->integer(280), 1);
  // PLOT's window: cancelled at the second corner.
  steps.Type("y");
  for (int i = 0; i < 6; ++i) steps.Type("");
  steps.Type("w");
  steps.Click(0, 0);
  steps.Check([&] { EXPECT_EQ(s.prompt(), "输入窗口的右上角 <0,0>:"); });
  boxShown();
  steps.Esc();
  s.run("PLOT");
  EXPECT_TRUE(steps.steps.empty());
}

// OFFSET's side prompt takes 退出(E), 多个(M) and 放弃(U); ROTATE offers
// its last angle and 复制(C); PEDIT offers 闭合 or 打开 as the polyline
// stands; -IMAGE ? asks which images it lists.
TEST(WindowPrompts, SmallerPromptsAsCadAsksThem) {
  Sample s;
  ASSERT_TRUE(s.shown());
  Steps steps(s.a.w);
  // OFFSET 2: M makes copies one after another below the lower line, U
  // takes the last back, Enter goes on to the next object, E ends.
  steps.Type("2");
  steps.Click(10, 0);
  steps.Check([&] {
    EXPECT_EQ(s.prompt(), "指定要偏移的那一侧上的点，或 [退出(E)/多个(M)/放弃(U)] <退出>:");
  });
  steps.Type("m");
  steps.Click(10, -1);
  steps.Click(10, -3);
  steps.Click(10, -5);
  steps.Type("u");
  steps.Type("");
  steps.Type("e");
  s.run("OFFSET");
  EXPECT_EQ(s.count("LINE"), 5u);
  EXPECT_NEAR(as<Line>(s.d->modelSpace().back())->start().y, -4, 1e-9);

  // ROTATE by 90, then again: 90 offered; 复制(C) leaves the line.
  steps.Click(20, 14);
  steps.Type("");
  steps.Type("20,10");
  steps.Type("90");
  s.run("ROTATE");
  steps.Click(10, 0);
  steps.Type("");
  steps.Type("20,10");
  steps.Check([&] { EXPECT_EQ(s.prompt(), "指定旋转角度，或 [复制(C)/参照(R)] <90>:"); });
  steps.Type("c");
  steps.Type("");
  s.run("ROTATE");
  EXPECT_EQ(s.count("LINE"), 6u);
  EXPECT_TRUE(Near(s.line(2)->start(), 25, 10));
  EXPECT_TRUE(Near(s.line(0)->end(), 40, 0));
  const auto *copy = as<Line>(s.d->modelSpace().back());
  EXPECT_TRUE(Near(copy->start(), 30, -10));

  // PEDIT: a line turned into a polyline (the question ends with a colon),
  // closed, then offered 打开(O).
  steps.Click(10, 10);
  steps.Check([&] { EXPECT_EQ(s.prompt(), "选定的对象不是多段线。是否将其转换为多段线? <Y>:"); });
  steps.Type("");
  steps.Check([&] { EXPECT_TRUE(s.prompt().startsWith("输入选项 [闭合(C)/合并(J)")); });
  steps.Type("c");
  steps.Check([&] { EXPECT_TRUE(s.prompt().startsWith("输入选项 [打开(O)/合并(J)")); });
  steps.Type("");
  s.run("PEDIT");

  // -IMAGE ?: the images asked for.
  steps.Type("?");
  steps.Check([&] { EXPECT_EQ(s.prompt(), "输入要列出的图像 <*>:"); });
  steps.Type("");
  s.run("-IMAGE");
  EXPECT_TRUE(steps.steps.empty());
  EXPECT_TRUE(Holds(s.history(), "图像数: 0"));
}

// The history shows its last line after the window is restored from
// maximised while a long prompt waits.
TEST(WindowPrompts, TheHistoryShowsItsEndAfterARestore) {
  ActiveWindow a;
  ASSERT_TRUE(a.shown());
  CommandPanel &panel = a.w.commandPanel();
  auto *log = panel.findChild<QPlainTextEdit *>("commandHistory");
  ASSERT_NE(log, nullptr);
  for (int i = 1; i <= 68; ++i)
    panel.appendHistory(QStringLiteral("属性 %1 的一行较长的说明，在窄的窗口里折成两行").arg(i));
  a.w.resize(1366, 700);
  QCoreApplication::processEvents();
  Steps steps(a.w);
  bool atEnd = false;
  steps.Check([&] {
    QCoreApplication::processEvents();
    a.w.resize(560, 500);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QScrollBar *bar = log->verticalScrollBar();
    atEnd = bar->value() == bar->maximum();
  });
  steps.Esc();
  a.doc->GetUtility().GetKeyword(
      "输入选项 [左(L)/居中(C)/右(R)/对齐(A)/中间(M)/布满(F)/左上(TL)/中上(TC)/右上(TR)/"
      "左中(ML)/正中(MC)/右中(MR)/左下(BL)/中下(BC)/右下(BR)]:");
  EXPECT_TRUE(steps.steps.empty());
  EXPECT_TRUE(atEnd);
}

// With VARNOTH_SHOTS=<folder> (under a real display with a window manager):
// the screen while PLINE and WIPEOUT place points and after Esc, while
// 'ZOOM runs inside LINE and after, and while TRIM's crossing is dragged.
TEST(WindowPrompts, Screenshots) {
  const char *folder = std::getenv("VARNOTH_SHOTS");
  if (!folder) GTEST_SKIP() << "set VARNOTH_SHOTS to a folder";
  Sample s;
  ASSERT_TRUE(s.shown());
  s.a.w.resize(1366, 740);
  s.a.w.move(0, 0);
  QCoreApplication::processEvents();
  s.a.w.view().zoomWindow({-2, -8}, {42, 18}, true);
  Steps steps(s.a.w);
  auto shot = [&](const char *name, double x, double y) {
    steps.Check([&, name, x, y] {
      QTest::mouseMove(&s.a.w.view(), s.a.w.view().view().toScreen(x, y).toPoint());
      QTest::qWait(300);
      const fs::path file = fs::path(folder) / name;
      EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
          QString::fromStdString(file.string())));
    });
  };
  for (const char *command : {"PLINE", "WIPEOUT"}) {
    steps.Click(2, -5);
    steps.Click(12, -5);
    steps.Click(14, -2);
    shot(command == std::string("PLINE") ? "1_pline_placing.png" : "3_wipeout_placing.png", 6, -1);
    steps.Esc();
    s.run(command);
    QTest::qWait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(
        (fs::path(folder) /
         (command == std::string("PLINE") ? "2_pline_esc.png" : "4_wipeout_esc.png"))
            .string()));
  }
  steps.Click(0, -5);
  steps.Type("'z");
  shot("5_transparent_zoom.png", 10, -5);
  steps.Type("2x");
  shot("6_line_again.png", 10, -5);
  steps.Esc();
  s.run("LINE");
  steps.Type("");
  steps.Click(30, 14);
  shot("7_trim_crossing.png", 24, 6);
  steps.Esc();
  s.run("TRIM");
  // IMAGECLIP's polygon while its points are placed, and after Esc.
  const test::TempDir dir = test::TempDir("window_shots");
  s.a.doc->SendCommand("-image\rA\r" + SmallImage(dir).string() + "\r1,-6\r4\r0\r");
  s.a.w.refreshDrawing();
  s.a.w.view().zoomWindow({-2, -8}, {42, 18}, true);
  steps.Click(1, -4);
  steps.Type("");
  steps.Type("p");
  for (const auto &[x, y] : {std::pair{2.0, -5.0}, {4.0, -5.0}, {4.0, -3.0}}) steps.Click(x, y);
  shot("8_imageclip_placing.png", 2.5, -2.5);
  steps.Esc();
  s.run("IMAGECLIP");
  QTest::qWait(300);
  QGuiApplication::primaryScreen()->grabWindow(0).save(
      QString::fromStdString((fs::path(folder) / "9_imageclip_esc.png").string()));
  // The running snaps on what a block reference draws (scaled 2, turned
  // 30°): the end of its line, the centre of its circle.
  Block &b = s.d->addBlock("SYM");
  auto &l = s.d->add<Line>("LINE", &b.entities);
  l.setStart({1, 0, 0});
  l.setEnd({6, 0, 0});
  auto &c = s.d->add<Circle>("CIRCLE", &b.entities);
  c.setCenter({0, 3, 0});
  c.setRadius(1);
  auto &ref = s.d->add<Insert>("INSERT");
  ref.setBlockName("SYM");
  ref.setPosition({30, 2, 0});
  ref.setScale({2, 2, 2});
  ref.setRotation(geom::kPi / 6);
  s.a.w.refreshDrawing();
  s.a.doc->SetVariable("OSMODE", long{kSnapEnd | kSnapCenter});
  shot("10_block_end.png", 40.3, 7.9);
  shot("11_block_center.png", 27.3, 9.15);
  steps.Esc();
  s.run("LINE");
  EXPECT_TRUE(steps.steps.empty());
}

}  // namespace
}  // namespace varnoth::cad
