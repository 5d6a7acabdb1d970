#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <tuple>

#include "cad/model/drawing.h"
#include "cad/model/dxf_writer.h"
#include "cad/model/undo.h"
#include "cad/view/aci.h"
#include "cad/view/command_panel.h"
#include "cad/view/drawing_view.h"
#include "cad/view/window_input.h"
#include "linetype_entry.h"
#include "picture.h"

namespace varnoth::cad {
namespace {

// A small drawing: a line, a circle, a text and a square, on a 400 × 300
// view showing x −5 … 45, y −13.75 … 23.75.
class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto &line = d.add<Line>("LINE");
    line.setStart({0, 0, 0});
    line.setEnd({10, 0, 0});
    lineH = line.handle();
    auto &c = d.add<Circle>("CIRCLE");
    c.setCenter({20, 5, 0});
    c.setRadius(2);
    circleH = c.handle();
    auto &t = d.add<Text>("TEXT");
    t.setText("测试文字");
    t.setPosition({0, 10, 0});
    t.setHeight(2.5);
    textH = t.handle();
    auto &p = d.add<LwPolyline>("LWPOLYLINE");
    p.setVertices({{30, 0}, {40, 0}, {40, 10}, {30, 10}});
    p.setClosed(true);
    squareH = p.handle();

    view.resize(400, 300);
    view.setDrawing(&d);
    ViewTransform v;
    v.cx = 20;
    v.cy = 5;
    v.scale = 8;
    view.setView(v);
    view.setOsmode(kSnapEnd | kSnapMid | kSnapCenter | kSnapIntersection);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }

  QPoint at(double x, double y) const { return view.view().toScreen(x, y).toPoint(); }
  void click(double x, double y, Qt::KeyboardModifiers m = {}) {
    QTest::mouseClick(&view, Qt::LeftButton, m, at(x, y));
  }

  Drawing d;
  DrawingView view;
  std::uint64_t lineH = 0, circleH = 0, textH = 0, squareH = 0;
};

// MOVE, COPY and ROTATE show the objects following the cursor.
TEST_F(ViewTest, DraggedObjectsFollowTheCursor) {
  const QColor dragged(255, 220, 120);
  auto draw = [&](geom::Point2 to, bool turns) {
    QImage image(view.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter g(&image);
    DrawDragged(g, view.view(), view.scene(), {lineH}, {0, 0}, to, turns);
    return image;
  };
  auto lit = [&](const QImage &image, double x, double y) {
    return image.pixelColor(at(x, y)) == dragged;
  };
  // The line from 0,0 to 10,0 moved by 0,5.
  QImage moved = draw({0, 5}, false);
  EXPECT_TRUE(lit(moved, 5, 5));
  EXPECT_FALSE(lit(moved, 5, 0));
  // Turned a quarter about 0,0: it runs up the y axis.
  QImage turned = draw({0, 3}, true);
  EXPECT_TRUE(lit(turned, 0, 5));
  EXPECT_FALSE(lit(turned, 5, 0));
}

TEST_F(ViewTest, PickFindsTheEntityUnderTheCursorAndReportsAMiss) {
  view.beginEntity();
  QSignalSpy picked(&view, &DrawingView::entityPicked);
  QSignalSpy missed(&view, &DrawingView::entityMissed);
  struct Case {
    double x, y;
    std::uint64_t handle;  // 0: a miss
  } cases[] = {{5, 0.2, lineH},    {22, 5, circleH}, {1.5, 11, textH},
               {40.2, 5, squareH}, {20, 5, 0},       {5, -8, 0}};
  for (const Case &c : cases) {
    picked.clear();
    missed.clear();
    click(c.x, c.y);
    if (c.handle) {
      ASSERT_EQ(picked.size(), 1) << c.x << "," << c.y;
      EXPECT_EQ(picked[0][0].value<quint64>(), c.handle);
    } else {
      EXPECT_EQ(picked.size(), 0) << c.x << "," << c.y;
      EXPECT_EQ(missed.size(), 1);
    }
  }
}

// On a filled map a click takes the line or the text on a fill, even one
// drawn under it; the fill where nothing else lies within the pick box.
TEST_F(ViewTest, APickOnAFillTakesWhatLiesOnItFirst) {
  // Drawn last, over the line and the text.
  const std::uint64_t fillH =
      test::addSolidFill(d, {{-2, -3}, {12, -3}, {12, 14}, {-2, 14}}).handle();
  view.refresh();
  view.beginEntity();
  QSignalSpy picked(&view, &DrawingView::entityPicked);
  struct Case {
    const char *what;
    double x, y;
    std::uint64_t handle;
  } cases[] = {{"the line under the fill", 5, 0.3, lineH},
               {"the text on the fill", 1.5, 11, textH},
               {"the inside of the fill", 5, 5, fillH},
               {"the fill's edge", 12.2, 5, fillH}};
  for (const Case &c : cases) {
    picked.clear();
    click(c.x, c.y);
    ASSERT_EQ(picked.size(), 1) << c.what;
    EXPECT_EQ(picked[0][0].value<quint64>(), c.handle) << c.what;
  }
}

TEST_F(ViewTest, WindowTakesWhatLiesInsideCrossingWhatTouches) {
  // The same rectangle x 15 … 25, y −1 … 6 drawn both ways: the circle
  // crosses its top edge, so only the crossing takes it.
  view.beginSelection();
  click(15, -1);
  click(25, 6);
  EXPECT_TRUE(view.selection().empty());
  click(25, 6);
  click(15, -1);
  EXPECT_EQ(view.selection(), std::vector<std::uint64_t>{circleH});
  // A window round the line and the text adds both after it, in drawing
  // order; a click adds the square.
  click(-3, -2);
  click(12, 14);
  click(40, 5);
  EXPECT_EQ(view.selection(), (std::vector<std::uint64_t>{circleH, lineH, textH, squareH}));
  // Shift and a click take one out again.
  click(5, 0, Qt::ShiftModifier);
  EXPECT_EQ(view.selection(), (std::vector<std::uint64_t>{circleH, textH, squareH}));
}

// The first corner of a window is a point of the drawing: turned wheel or a
// pan with the middle button between the corners, the window takes what
// lies between the points clicked.
TEST_F(ViewTest, ASelectionWindowIsHeldOnTheDrawing) {
  const struct {
    const char *between;
    std::function<void()> move;
  } cases[] = {
      {"nothing", [] {}},
      {"the wheel",
       [&] {
         const QPointF where = at(20, 5);
         QWheelEvent wheel(where, view.mapToGlobal(where), QPoint(), QPoint(0, 240), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(&view, &wheel);
       }},
      {"a pan",
       [&] {
         const QPoint from = at(20, 5), to = from - QPoint(60, 20);
         QTest::mousePress(&view, Qt::MiddleButton, {}, from);
         QMouseEvent move(QEvent::MouseMove, to, view.mapToGlobal(to), Qt::NoButton,
                          Qt::MiddleButton, Qt::NoModifier);
         QApplication::sendEvent(&view, &move);
         QTest::mouseRelease(&view, Qt::MiddleButton, {}, to);
       }},
  };
  const ViewTransform start = view.view();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.between);
    view.setView(start);
    view.beginSelection();
    click(-3, -2);
    c.move();
    ASSERT_TRUE(*c.between == 'n' || view.view().cx != start.cx ||
                view.view().scale != start.scale);
    click(12, 14);
    EXPECT_EQ(view.selection(), (std::vector<std::uint64_t>{lineH, textH}));
    view.endInteraction();
  }
}

// Shift held, a window or a crossing takes what it catches out of the
// selection, as a Shift click does.
TEST_F(ViewTest, ShiftTakesOutByWindowAndCrossing) {
  view.beginSelection();
  QSignalSpy steps(&view, &DrawingView::selectionStep);
  click(-3, -2);
  click(44, 14);
  ASSERT_EQ(view.selection(), (std::vector<std::uint64_t>{lineH, circleH, textH, squareH}));
  const struct {
    const char *how;
    double x0, y0, x1, y1;
    std::vector<std::uint64_t> out, left;
  } cases[] = {
      {"window", -3, -2, 12, 14, {lineH, textH}, {circleH, squareH}},
      {"crossing", 25, 6, 15, -1, {circleH}, {squareH}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.how);
    steps.clear();
    click(c.x0, c.y0, Qt::ShiftModifier);
    click(c.x1, c.y1, Qt::ShiftModifier);
    EXPECT_EQ(view.selection(), c.left);
    ASSERT_EQ(steps.size(), 1);
    EXPECT_TRUE(steps[0][1].toBool());
    QList<quint64> out;
    for (std::uint64_t h : c.out) out.push_back(h);
    EXPECT_EQ(steps[0][0].value<QList<quint64>>(), out);
  }
}

// PAN's and ZOOM's real time: the left button dragged moves the view with
// it, or zooms about the window's centre, in as it goes up (twice as near
// for half the window's height), out as it goes down.
TEST_F(ViewTest, TheViewFollowsADragInRealTime) {
  const struct {
    const char *what;
    bool zoom;
    QPoint by;
    double cx, cy, scale;
  } cases[] = {
      {"pan", false, {40, -16}, 15, 3, 8},
      {"zoom in", true, {0, -150}, 20, 5, 16},
      {"zoom out", true, {30, 75}, 20, 5, 8 / std::sqrt(2.0)},
  };
  const ViewTransform start = view.view();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    view.setView(start);
    view.beginViewDrag(c.zoom);
    QSignalSpy chosen(&view, &DrawingView::viewChosen);
    const QPoint from(200, 150), to = from + c.by;
    QTest::mousePress(&view, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, view.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
    EXPECT_NEAR(view.view().cx, c.cx, 1e-9);
    EXPECT_NEAR(view.view().cy, c.cy, 1e-9);
    EXPECT_NEAR(view.view().scale, c.scale, 1e-9);
    EXPECT_EQ(chosen.size(), 1);
    view.endInteraction();
  }
}

TEST_F(ViewTest, ARefreshShowsChangesAndKeepsTheSelection) {
  view.beginSelection();
  click(-3, -2);
  click(44, 14);
  ASSERT_EQ(view.selection(), (std::vector<std::uint64_t>{lineH, circleH, textH, squareH}));
  // The line erased, the circle moved, a new line added.
  d.erase(*static_cast<Entity *>(d.handleToObject(lineH)));
  static_cast<Circle *>(d.handleToObject(circleH))->setCenter({20, -8, 0});
  auto &added = d.add<Line>("LINE");
  added.setStart({0, 15, 0});
  added.setEnd({10, 15, 0});
  view.refresh();
  EXPECT_EQ(view.selection(), (std::vector<std::uint64_t>{circleH, textH, squareH}));
  QSignalSpy picked(&view, &DrawingView::entityPicked);
  QSignalSpy missed(&view, &DrawingView::entityMissed);
  view.endInteraction();
  view.beginEntity();
  click(5, 0);  // where the line was
  EXPECT_EQ(missed.size(), 1);
  click(20, -6);  // the circle where it now is
  click(5, 15);   // the new line
  ASSERT_EQ(picked.size(), 2);
  EXPECT_EQ(picked[0][0].toULongLong(), circleH);
  EXPECT_EQ(picked[1][0].toULongLong(), added.handle());
}

TEST_F(ViewTest, EscEmptiesTheSelectionAndHiddenLayersAreNotTaken) {
  d.addLayer("HIDDEN").setOn(false);
  static_cast<Entity *>(d.handleToObject(squareH))->setLayer("HIDDEN");
  view.refresh();
  view.beginSelection();
  QSignalSpy esc(&view, &DrawingView::escapePressed);
  click(-3, -2);
  click(44, 14);
  EXPECT_EQ(view.selection(), (std::vector<std::uint64_t>{lineH, circleH, textH}));
  QTest::keyClick(&view, Qt::Key_Escape);
  EXPECT_EQ(esc.size(), 1);
  EXPECT_TRUE(view.selection().empty());
}

TEST_F(ViewTest, SnapsFollowTheModesAndMarkTheNearestPoint) {
  struct Case {
    int osmode;
    double x, y;
    int mode;  // 0: none
    double sx, sy;
  } cases[] = {
      {kSnapEnd, 9.7, 0.2, kSnapEnd, 10, 0},          {kSnapMid, 5.3, -0.2, kSnapMid, 5, 0},
      {kSnapCenter, 20.2, 5.1, kSnapCenter, 20, 5},   {kSnapEnd, 20.2, 5.1, 0, 0, 0},
      {kSnapNearest, 4.2, 0.3, kSnapNearest, 4.2, 0}, {kSnapEnd | kSnapOff, 9.7, 0.2, 0, 0, 0},
  };
  for (const Case &c : cases) {
    auto s = findSnap(d, view.scene(), {c.x, c.y}, 1.0, c.osmode);
    if (!c.mode) {
      EXPECT_FALSE(s) << c.x;
      continue;
    }
    ASSERT_TRUE(s) << c.x;
    EXPECT_EQ(s->mode, c.mode);
    EXPECT_NEAR(s->p.x, c.sx, 1e-9);
    EXPECT_NEAR(s->p.y, c.sy, 1e-9);
  }
  // Two lines crossing: the intersection.
  auto &l2 = d.add<Line>("LINE");
  l2.setStart({3, -3, 0});
  l2.setEnd({3, 3, 0});
  view.refresh();
  auto s = findSnap(d, view.scene(), {3.2, 0.3}, 1.0, kSnapIntersection);
  ASSERT_TRUE(s);
  EXPECT_NEAR(s->p.x, 3, 1e-9);
  EXPECT_NEAR(s->p.y, 0, 1e-9);
}

TEST_F(ViewTest, RendersColoursByLayerAndHonoursFrozenLayers) {
  d.addLayer("RED").setColor(1);
  static_cast<Entity *>(d.handleToObject(lineH))->setLayer("RED");
  view.refresh();
  QImage img = view.renderImage();
  QPoint mid = at(5, 0);
  EXPECT_EQ(img.pixel(mid) & 0xFFFFFF, aciRgb(1));
  d.layer("RED")->setFrozen(true);
  view.refreshLayers();
  img = view.renderImage();
  EXPECT_EQ(img.pixel(mid) & 0xFFFFFF, RenderOptions{}.background);
}

// A scene kept up to date change by change against one built afresh: the
// same entities drawn in the same order, the same picture, and only the
// entities concerned built again.
TEST(SceneUpdate, FollowsAddedChangedAndErasedEntities) {
  Drawing d;
  d.addLayer("RED").setColor(1);
  Block &sym = d.addBlock("SYM");
  d.add<Circle>("CIRCLE", &sym.entities).setRadius(1);
  std::vector<std::uint64_t> h;
  for (int i = 0; i < 40; ++i) {
    auto &l = d.add<Line>("LINE");
    l.setStart({i * 2.0, 0, 0});
    l.setEnd({i * 2.0 + 1, 10, 0});
    h.push_back(l.handle());
  }
  auto &pl = d.add<Polyline>("POLYLINE");
  pl.setVertices({{{0, 20, 0}}, {{30, 20, 0}}, {{30, 30, 0}}});
  const std::uint64_t plH = pl.handle();
  std::vector<std::uint64_t> refs;
  for (int i = 0; i < 3; ++i) {
    auto &in = d.add<Insert>("INSERT");
    in.setBlockName("SYM");
    in.setPosition({50.0 + i * 5, 5, 0});
    refs.push_back(in.handle());
  }
  auto ent = [&](std::uint64_t handle) { return static_cast<Entity *>(d.handleToObject(handle)); };

  struct Step {
    const char *what;
    std::function<void()> change;
    std::size_t maxBuilt;
  };
  const Step steps[] = {
      {"nothing", [] {}, 0},
      {"a line added",
       [&] {
         d.add<Line>("LINE").setEnd({80, -5, 0});
       },
       1},
      {"a line moved",
       [&] {
         static_cast<Line *>(ent(h[3]))->setEnd({60, 40, 0});
       },
       1},
      {"a colour set", [&] { ent(h[4])->setColor(3); }, 1},
      {"a layer set", [&] { ent(h[5])->setLayer("RED"); }, 1},
      {"a line erased", [&] { d.erase(*ent(h[6])); }, 0},
      {"the last line erased", [&] { d.erase(*d.modelSpace().back()); }, 0},
      {"a vertex moved",
       [&] {
         auto *v = static_cast<Vertex *>(ent(plH)->children()[1].get());
         v->setValue({{35, 15, 0}}, false);
       },
       1},
      {"vertices dropped",
       [&] {
         static_cast<Polyline *>(ent(plH))->setVertices({{{0, 20, 0}}, {{5, 25, 0}}});
       },
       1},
      {"the block redrawn", [&] { static_cast<Circle &>(*sym.entities.back()).setRadius(2); }, 3},
      {"brought to the front",
       [&] {
         auto keep = ent(h[1])->clone();
         d.erase(*ent(h[1]));
         d.append(std::move(keep));
       },
       1},
      {"a layer turned off", [&] { d.layer("RED")->setOn(false); }, 0},
      {"an extreme entity erased", [&] { d.erase(*ent(refs[2])); }, 0},
      {"an erase of two undone",
       [&] {
         d.journal().beginStep();
         d.erase(*ent(h[10]));
         d.erase(*ent(h[20]));
         d.journal().endStep();
         d.journal().undo(1);
       },
       2},
  };
  d.journal().setRecording(true);
  DrawingScene kept;
  kept.build(&d);
  RenderOptions plain;
  plain.fontFamily = QStringLiteral("Sans");
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    kept.update(&d);
    EXPECT_LE(kept.lastBuilt(), step.maxBuilt);
    DrawingScene fresh;
    fresh.build(&d);
    std::vector<std::uint64_t> a, b;
    for (std::uint32_t i : kept.drawOrder()) a.push_back(kept.items()[i].handle);
    for (const SceneItem &it : fresh.items()) b.push_back(it.handle);
    ASSERT_EQ(a, b);
    EXPECT_EQ(kept.liveItems(), fresh.items().size());
    EXPECT_EQ(kept.extents().min, fresh.extents().min);
    EXPECT_EQ(kept.extents().max, fresh.extents().max);
    for (std::uint64_t handle : b) {
      long i = kept.itemOf(handle), j = fresh.itemOf(handle);
      ASSERT_GE(i, 0);
      EXPECT_EQ(kept.items()[i].box.min, fresh.items()[j].box.min);
      EXPECT_EQ(kept.items()[i].box.max, fresh.items()[j].box.max);
      // The index finds the item where it now lies.
      auto found = kept.index().candidates(fresh.items()[j].box);
      EXPECT_NE(std::find(found.begin(), found.end(), static_cast<std::uint64_t>(i)), found.end());
    }
    ViewTransform v = ViewTransform::fit(fresh.extents(), 320, 200);
    QImage x(320, 200, QImage::Format_RGB32), y(320, 200, QImage::Format_RGB32);
    renderScene(x, kept, v, plain);
    renderScene(y, fresh, v, plain);
    EXPECT_TRUE(x == y);
  }
  // Another drawing, or a drawing loaded anew, is built whole.
  Drawing other;
  other.add<Line>("LINE").setEnd({1, 1, 0});
  kept.update(&other);
  EXPECT_EQ(kept.liveItems(), 1u);
  EXPECT_EQ(kept.lastBuilt(), 1u);
}

TEST(SceneBuild, EntitiesKeptAsTheFilesTextGoBackToItOnceDrawn) {
  // Large enough to be built in parts on several cores.
  Drawing d;
  Block &sym = d.addBlock("SYM");
  d.add<Circle>("CIRCLE", &sym.entities).setRadius(1);
  for (int i = 0; i < 24000; ++i) {
    const double x = (i % 200) * 3.0, y = (i / 200) * 3.0;
    switch (i % 3) {
      case 0: {
        auto &p = d.add<LwPolyline>("LWPOLYLINE");
        p.setVertices({{x, y, 0, 0, 0.5}, {x + 2, y, 0, 0, 0}, {x + 2, y + 2, 0, 0, 0}});
        break;
      }
      case 1: {
        auto &t = d.add<Text>("TEXT");
        t.setText("宗地" + std::to_string(i));
        t.setPosition({x, y, 0});
        break;
      }
      default: {
        auto &in = d.add<Insert>("INSERT");
        in.setBlockName("SYM");
        in.setPosition({x, y, 0});
      }
    }
  }
  const std::string text = writeDxf(d);
  auto lazy = Drawing::readFromMemory(text, "city.dxf");
  lazy->journal().setRecording(true);
  // One entity read before the scene keeps its groups.
  Entity &seen = lazy->modelSpace().at(5);
  EXPECT_FALSE(seen.layer().empty());
  DrawingScene fromText, whole;
  fromText.build(lazy.get());
  whole.build(&d);
  std::size_t unread = 0;
  for (const auto &e : lazy->modelSpace()) unread += e->groupsUnread() ? 1 : 0;
  EXPECT_EQ(unread, lazy->modelSpace().size() - 1);
  EXPECT_FALSE(seen.groupsUnread());
  ASSERT_EQ(fromText.items().size(), whole.items().size());
  // The index, made from the parts' shapes, finds each item where it lies.
  for (std::uint32_t i : {0u, 7999u, 8000u, 15001u, 23999u}) {
    const auto found = fromText.index().window(fromText.items()[i].box);
    EXPECT_NE(std::find(found.begin(), found.end(), std::uint64_t{i}), found.end()) << i;
  }
  RenderOptions plain;
  plain.fontFamily = QStringLiteral("Sans");
  const ViewTransform v = ViewTransform::fit(whole.extents(), 320, 200);
  QImage x(320, 200, QImage::Format_RGB32), y(320, 200, QImage::Format_RGB32);
  renderScene(x, fromText, v, plain);
  renderScene(y, whole, v, plain);
  EXPECT_TRUE(x == y);
  // They are read again when asked for, change as ever, and write back as read.
  EXPECT_EQ(static_cast<Text &>(lazy->modelSpace().at(1)).text(), "宗地1");
  EXPECT_EQ(writeDxf(*lazy), text);
  auto &moved = static_cast<Text &>(lazy->modelSpace().at(4));
  moved.setPosition({-50, -50, 0});
  fromText.update(lazy.get());
  EXPECT_EQ(fromText.lastBuilt(), 1u);
  EXPECT_LE(fromText.extents().min.x, -50);
  EXPECT_EQ(static_cast<Text &>(lazy->modelSpace().at(4)).position().x, -50);
}

// The scene built in parts on several cores and joined is the scene built in turn: every item,
// piece, point, ring, text, layer and linetype alike, and the same messages.
TEST(SceneBuild, PartsJoinIntoTheSceneBuiltInTurn) {
  Drawing d;
  test::addLinetype(d, "DASH1", {1, -1});
  Block &sym = d.addBlock("SYM");
  d.add<Circle>("CIRCLE", &sym.entities).setRadius(1);
  d.add<Text>("TEXT", &sym.entities).setText("符号");
  for (int i = 0; i < 21000; ++i) {
    const double x = (i % 150) * 4.0, y = (i / 150) * 4.0;
    const std::string layer =
        std::string("L").append(std::to_string(i % 11));  // none in the layer table
    switch (i % 6) {
      case 0: {
        auto &p = d.add<LwPolyline>("LWPOLYLINE");
        p.setVertices({{x, y, 0, 0, 0.5}, {x + 2, y, 0, 0, 0}, {x + 2, y + 2, 0, 0, 0}});
        p.setClosed(i % 12 == 0);
        p.setLayer(layer);
        break;
      }
      case 1: {
        auto &t = d.add<Text>("TEXT");
        t.setText("宗地" + std::to_string(i % 50));
        t.setPosition({x, y, 0});
        t.setLayer(layer);
        break;
      }
      case 2: {
        auto &in = d.add<Insert>("INSERT");
        in.setBlockName("SYM");
        in.setPosition({x, y, 0});
        break;
      }
      case 3: {
        auto &l = d.add<Line>("LINE");
        l.setStart({x, y, 0});
        l.setEnd({x + 3, y + 1, 0});
        l.setLinetype(i % 18 == 3 ? "DASH1" : "MISSING");
        l.setLayer(layer);
        break;
      }
      case 4: {
        test::addSolidFill(d, {{x, y}, {x + 1, y}, {x + 1, y + 1}});
        break;
      }
      default:
        d.add<Circle>("CIRCLE").setCenter({x, y, 0});
    }
  }
  const std::string text = writeDxf(d);
  auto fromText = Drawing::readFromMemory(text, "parts.dxf");
  for (const Drawing *drawing : std::initializer_list<const Drawing *>{&d, fromText.get()}) {
    SCOPED_TRACE(drawing == &d ? "made" : "read from its text");
    DrawingScene inTurn, inParts;
    inTurn.build(drawing, 1);
    inParts.build(drawing, 7);
    ASSERT_EQ(inParts.items().size(), inTurn.items().size());
    for (std::size_t i = 0; i < inTurn.items().size(); ++i) {
      const SceneItem &a = inTurn.items()[i], &b = inParts.items()[i];
      ASSERT_EQ(std::tie(a.handle, a.primBegin, a.primEnd),
                std::tie(b.handle, b.primBegin, b.primEnd))
          << i;
      ASSERT_EQ(std::tie(a.box.min.x, a.box.min.y, a.box.max.x, a.box.max.y),
                std::tie(b.box.min.x, b.box.min.y, b.box.max.x, b.box.max.y))
          << i;
      ASSERT_EQ(inParts.itemOf(a.handle), static_cast<long>(i));
    }
    ASSERT_EQ(inParts.prims().size(), inTurn.prims().size());
    auto fields = [](const ScenePrim &p) {
      return std::make_tuple(p.kind, bool(p.closed), bool(p.restart), bool(p.bulged), p.linetype,
                             p.lineweight, p.role, p.layer, p.color, p.width, p.a, p.n);
    };
    for (std::size_t k = 0; k < inTurn.prims().size(); ++k)
      ASSERT_EQ(fields(inParts.prims()[k]), fields(inTurn.prims()[k])) << k;
    auto same = [](const std::vector<geom::Point2> &a, const std::vector<geom::Point2> &b) {
      return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto p, auto q) {
               return p.x == q.x && p.y == q.y;
             });
    };
    EXPECT_TRUE(same(inParts.points(), inTurn.points()));
    EXPECT_TRUE(same(inParts.patternPoints(), inTurn.patternPoints()));
    EXPECT_EQ(inParts.rings(), inTurn.rings());
    ASSERT_EQ(inParts.texts().size(), inTurn.texts().size());
    for (std::size_t k = 0; k < inTurn.texts().size(); ++k) {
      const SceneText &a = inTurn.texts()[k], &b = inParts.texts()[k];
      ASSERT_EQ(std::tie(a.text, a.x, a.y, a.height, a.fontFiles),
                std::tie(b.text, b.x, b.y, b.height, b.fontFiles))
          << k;
    }
    ASSERT_EQ(inParts.layers().size(), inTurn.layers().size());
    for (std::size_t k = 0; k < inTurn.layers().size(); ++k)
      EXPECT_EQ(inParts.layers()[k].name, inTurn.layers()[k].name);
    ASSERT_EQ(inParts.linetypes().size(), inTurn.linetypes().size());
    for (std::size_t k = 0; k < inTurn.linetypes().size(); ++k)
      EXPECT_EQ(inParts.linetypes()[k].name, inTurn.linetypes()[k].name);
    EXPECT_EQ(inParts.takeMessages(), inTurn.takeMessages());
    EXPECT_EQ(std::tie(inParts.extents().min.x, inParts.extents().max.y),
              std::tie(inTurn.extents().min.x, inTurn.extents().max.y));
    // The index finds the same items.
    const geom::Box2 window{{100, 100}, {180, 150}};
    auto a = inTurn.index().window(window), b = inParts.index().window(window);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
  }
}

TEST(Aci, StandardColoursAndTheWhiteOfSeven) {
  EXPECT_EQ(aciRgb(1), 0xFF0000u);
  EXPECT_EQ(aciRgb(5), 0x0000FFu);
  EXPECT_EQ(aciRgb(8), 0x808080u);
  EXPECT_EQ(aciRgb(10), 0xFF0000u);
  EXPECT_EQ(aciRgb(11), 0xFF7F7Fu);
  EXPECT_EQ(aciRgb(30), 0xFF7F00u);
  EXPECT_EQ(aciRgb(250), 0x333333u);
  EXPECT_EQ(aciScreenRgb(7), 0xFFFFFFu);
  EXPECT_EQ(aciScreenRgb(256), 0xFFFFFFu);
  EXPECT_EQ(nearestAci(0xFE0101), 1);
}

TEST(MText, PlainTextLeavesFormattingOut) {
  EXPECT_EQ(mtextPlain("{\\fSimSun|b0;宗地}\\P面积\\S1^2;"), "宗地\n面积1/2");
  EXPECT_EQ(mtextPlain("a\\\\b\\~c"), "a\\b c");
}

// ---- input through the window ------------------------------------------

class InputTest : public ViewTest {
 protected:
  CommandPanel panel;
  std::unique_ptr<WindowInput> input;
  void SetUp() override {
    ViewTest::SetUp();
    panel.show();
    input = std::make_unique<WindowInput>(view, panel);
  }
  // Runs `act` once the request waits.
  void when(std::function<void()> act) { QTimer::singleShot(0, &view, std::move(act)); }
};

TEST_F(InputTest, APromptIsAnsweredByTyping) {
  InputRequest r;
  r.kind = InputKind::Real;
  r.prompt = "指定距离:";
  when([&] {
    EXPECT_EQ(panel.prompt().toStdString(), "指定距离:");
    QTest::keyClicks(panel.lineEdit(), "12.5");
    QTest::keyClick(panel.lineEdit(), Qt::Key_Return);
  });
  InputAnswer a = input->Ask(r);
  EXPECT_EQ(a.kind, InputAnswer::Kind::Value);
  EXPECT_EQ(a.text, "12.5");
  EXPECT_EQ(panel.history().last().toStdString(), "指定距离: 12.5");
  EXPECT_FALSE(panel.prompting());

  // A text prompt that takes blanks keeps them; others end at the blank.
  r.kind = InputKind::String;
  r.allowBlanks = true;
  when([&] {
    panel.lineEdit()->insert(QStringLiteral("张"));
    QTest::keyClick(panel.lineEdit(), Qt::Key_Space);
    panel.lineEdit()->insert(QStringLiteral("三"));
    QTest::keyClick(panel.lineEdit(), Qt::Key_Return);
  });
  EXPECT_EQ(input->Ask(r).text, "张 三");
  r.allowBlanks = false;
  when([&] { QTest::keyClicks(panel.lineEdit(), "ab cd"); });
  EXPECT_EQ(input->Ask(r).text, "ab");
  panel.lineEdit()->clear();

  // Enter alone.
  when([&] { QTest::keyClick(panel.lineEdit(), Qt::Key_Return); });
  EXPECT_EQ(input->Ask(r).kind, InputAnswer::Kind::Enter);

  // A prompt of several lines: its last stands beside the typing line, the
  // earlier ones (none for a leading line break) above it in the history.
  const struct {
    const char *prompt, *above;
  } lines[] = {{"\n方向点1:", "指定距离: 12.5"}, {"已选 2 条\r\n方向点1:", "已选 2 条"}};
  for (const auto &c : lines) {
    r.prompt = c.prompt;
    QString label, above;
    when([&] {
      label = panel.prompt();
      above = panel.history().last();
      QTest::keyClicks(panel.lineEdit(), "5,5");
      QTest::keyClick(panel.lineEdit(), Qt::Key_Return);
    });
    panel.appendHistory("指定距离: 12.5");
    input->Ask(r);
    EXPECT_EQ(label.toStdString(), "方向点1:");
    EXPECT_EQ(above.toStdString(), c.above);
    EXPECT_EQ(panel.history().last().toStdString(), "方向点1: 5,5");
  }
}

TEST_F(InputTest, EscEndsThePromptAndSetsTheLatch) {
  int latched = 0;
  input->onEsc = [&] { ++latched; };
  InputRequest r;
  r.kind = InputKind::Point;
  r.prompt = "指定点:";
  when([&] { QTest::keyClick(&view, Qt::Key_Escape); });
  EXPECT_EQ(input->Ask(r).kind, InputAnswer::Kind::Esc);
  EXPECT_EQ(latched, 1);
  r.kind = InputKind::Keyword;
  when([&] { QTest::keyClick(panel.lineEdit(), Qt::Key_Escape); });
  EXPECT_EQ(input->Ask(r).kind, InputAnswer::Kind::Esc);
  EXPECT_EQ(latched, 2);
}

TEST_F(InputTest, PicksAnswerPointEntityAndSelectionPrompts) {
  InputRequest r;
  r.kind = InputKind::Point;
  when([&] { click(9.8, 0.1); });  // snaps to the line's end
  InputAnswer a = input->Ask(r);
  ASSERT_EQ(a.kind, InputAnswer::Kind::Value);
  ASSERT_TRUE(a.point);
  EXPECT_NEAR(a.point->x, 10, 1e-9);
  EXPECT_NEAR(a.point->y, 0, 1e-9);
  EXPECT_FALSE(a.typed);

  r.kind = InputKind::Entity;
  when([&] { click(22, 5); });
  a = input->Ask(r);
  EXPECT_EQ(a.handle, circleH);

  // At a selection prompt each pick or window answers at once, for the
  // prompt to count it; Shift takes out; Enter ends.
  r.kind = InputKind::Selection;
  when([&] {
    click(-3, -2);
    click(12, 14);
  });
  a = input->Ask(r);
  ASSERT_EQ(a.kind, InputAnswer::Kind::Value);
  EXPECT_TRUE(a.step);
  EXPECT_EQ(a.handles, (std::vector<std::uint64_t>{lineH, textH}));
  EXPECT_TRUE(view.selection().empty());  // the highlight goes with the prompt
  when([&] { click(40.2, 5, Qt::ShiftModifier); });
  a = input->Ask(r);
  EXPECT_TRUE(a.step && a.remove);
  EXPECT_EQ(a.handles, std::vector<std::uint64_t>{squareH});
  when([&] { QTest::keyClick(&view, Qt::Key_Return); });
  a = input->Ask(r);
  EXPECT_EQ(a.kind, InputAnswer::Kind::Value);
  EXPECT_FALSE(a.step);
  EXPECT_TRUE(a.handles.empty() && a.text.empty());

  // What the prompt chose before is shown, not answered again.
  r.highlight = {lineH};
  when([&] {
    QTest::keyClicks(panel.lineEdit(), "W");
    QTest::keyClick(panel.lineEdit(), Qt::Key_Return);
  });
  a = input->Ask(r);
  EXPECT_EQ(a.text, "W");
  EXPECT_TRUE(a.handles.empty());
}

// The history shows each prompt with the answer the person gave: typed,
// picked (as "x,y"), a selection's count, or "*取消*" for Esc.
TEST_F(InputTest, TheHistoryEchoesEachAnswer) {
  auto last = [&] { return panel.history().last().toStdString(); };
  InputRequest r;
  r.kind = InputKind::Point;
  r.prompt = "指定第一个角点:";
  when([&] { click(9.8, 0.1); });  // snaps to the line's end
  ASSERT_EQ(input->Ask(r).kind, InputAnswer::Kind::Value);
  EXPECT_EQ(last(), "指定第一个角点: 10,0");

  // The second corner of a rectangle: a rubber box, answered by typing.
  r.prompt = "指定另一个角点:";
  r.base = Point3{10, 0, 0};
  r.rectangle = true;
  bool box = false;
  when([&] {
    box = view.rubberBox();
    QTest::keyClicks(panel.lineEdit(), "-2.5,7");
    QTest::keyClick(panel.lineEdit(), Qt::Key_Return);
  });
  EXPECT_EQ(input->Ask(r).text, "-2.5,7");
  EXPECT_TRUE(box);
  EXPECT_FALSE(view.rubberBox());
  EXPECT_EQ(last(), "指定另一个角点: -2.5,7");
  r.rectangle = false;
  when([&] {
    box = view.rubberBox();
    QTest::keyClick(&view, Qt::Key_Escape);
  });
  EXPECT_EQ(input->Ask(r).kind, InputAnswer::Kind::Esc);
  EXPECT_FALSE(box);  // a rubber line
  EXPECT_EQ(last(), "指定另一个角点: *取消*");

  r = InputRequest{};
  r.kind = InputKind::Keyword;
  r.prompt = "输入选项 [开(ON)/关(OFF)]:";
  when([&] { QTest::keyClick(panel.lineEdit(), Qt::Key_Escape); });
  EXPECT_EQ(input->Ask(r).kind, InputAnswer::Kind::Esc);
  EXPECT_EQ(last(), "输入选项 [开(ON)/关(OFF)]: *取消*");
  when([&] { input->cancel(); });  // a menu macro cancels what waits
  EXPECT_EQ(input->Ask(r).kind, InputAnswer::Kind::Esc);
  EXPECT_EQ(last(), "输入选项 [开(ON)/关(OFF)]: *取消*");
  const int lines = static_cast<int>(panel.history().size());
  when([&] { QTest::keyClick(&view, Qt::Key_Return); });
  EXPECT_EQ(input->Ask(r).kind, InputAnswer::Kind::Enter);
  EXPECT_EQ(last(), "输入选项 [开(ON)/关(OFF)]:");
  EXPECT_EQ(panel.history().size(), lines + 1);  // echoed once

  // A selection step is written with the count the prompt says of it.
  r.kind = InputKind::Selection;
  r.prompt = "选择对象:";
  when([&] {
    click(-3, -2);
    click(12, 14);
  });
  EXPECT_EQ(input->Ask(r).handles.size(), 2u);
  input->CommandLine("找到 2 个");
  EXPECT_EQ(last(), "选择对象: 找到 2 个");
  when([&] { click(40.2, 5); });
  EXPECT_TRUE(input->Ask(r).step);
  when([&] { QTest::keyClick(&view, Qt::Key_Return); });
  input->Ask(r);  // a step the prompt said nothing of stands alone
  EXPECT_EQ(panel.history().mid(panel.history().size() - 2),
            (QStringList{"选择对象:", "选择对象:"}));
}

TEST_F(InputTest, AFloodOfProgressLinesKeepsTheLastLinesInOrder) {
  // A command writing a line per item: the history keeps the last 2000
  // lines, in order, and the lines written before the flood stay above
  // them only while there is room.
  input->CommandLine("开始");
  for (int i = 0; i < 100000; ++i) input->CommandLine("处理中..." + std::to_string(i));
  input->CommandLine("程序运行结束.");
  QCoreApplication::processEvents();  // shown once control is back
  const QStringList h = panel.history();
  ASSERT_EQ(h.size(), 2000);
  EXPECT_EQ(h.front(), "处理中...98001");
  EXPECT_EQ(h[1998], "处理中...99999");
  EXPECT_EQ(h.back(), "程序运行结束.");

  CommandPanel fresh;
  fresh.appendHistory("一\n二");  // a message of two lines
  fresh.appendHistory("三");
  EXPECT_EQ(fresh.history(), (QStringList{"一", "二", "三"}));
}

// A prompt longer than the panel is wide breaks onto another line: the
// panel asks no more width for it, so the window does not grow past the screen.
TEST(CommandPanelPrompt, ALongPromptAsksNoMoreWidth) {
  CommandPanel panel;
  panel.resize(600, 120);
  panel.show();
  panel.setPrompt(QStringLiteral(
      "输入选项 [左(L)/居中(C)/右(R)/对齐(A)/中间(M)/布满(F)/左上(TL)/中上(TC)/右上(TR)/"
      "左中(ML)/正中(MC)/右中(MR)/左下(BL)/中下(BC)/右下(BR)]:"));
  QCoreApplication::processEvents();
  EXPECT_LE(panel.minimumWidth(), 600);
  EXPECT_EQ(panel.width(), 600);
  EXPECT_TRUE(panel.prompt().endsWith(QStringLiteral("右下(BR)]:")));  // kept whole
}

// A listing longer than the history pane (68 lines, as 获取扩展属性 prints)
// shows its end once written; Page Up and Page Down, on the typing line or
// in the drawing, move the pane by what it shows, to the listing's first
// line and back, leaving what is typed as it is.
TEST_F(InputTest, ALongListingIsReadAPaneAtATime) {
  panel.resize(900, panel.minimumSizeHint().height());  // the drawing window's pane
  auto *log = panel.findChild<QPlainTextEdit *>("commandHistory");
  ASSERT_NE(log, nullptr);
  // The line at the top of the pane; the pane shows `shown` lines whole.
  const auto top = [&] {
    return log->cursorForPosition(QPoint(4, 2)).block().text().toStdString();
  };
  const auto line = [](int i) { return "属性 " + std::to_string(i); };
  QScrollBar *bar = log->verticalScrollBar();
  panel.appendHistory(QStringLiteral("命令: 获取扩展属性"));
  for (int i = 1; i <= 68; ++i) panel.appendHistory(QStringLiteral("属性 %1").arg(i));
  QCoreApplication::processEvents();
  QTest::keyClicks(panel.lineEdit(), "li");  // typing begun stays as it is
  const int shown = bar->pageStep();
  ASSERT_GE(shown, 3);
  ASSERT_LT(shown, 20);
  // The end shown: the pane's last whole line is the listing's last.
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(top(), line(69 - shown));
  // Page Up: the lines just above come into view, a pane further each time.
  QTest::keyClick(panel.lineEdit(), Qt::Key_PageUp);
  EXPECT_EQ(top(), line(69 - 2 * shown));
  int pages = 1;
  while (top() != "命令: 获取扩展属性" && pages < 100) {
    QTest::keyClick(panel.lineEdit(), Qt::Key_PageUp);
    ++pages;
  }
  EXPECT_EQ(pages, 68 / shown);
  QTest::keyClick(panel.lineEdit(), Qt::Key_PageDown);
  EXPECT_EQ(top(), line(shown));
  view.setFocus();
  QTest::keyClick(&view, Qt::Key_PageDown);
  EXPECT_EQ(top(), line(2 * shown));
  QTest::keyClick(&view, Qt::Key_PageUp);
  EXPECT_EQ(top(), line(shown));
  // New output shows the end again, wherever the pane was left.
  panel.appendHistory(QStringLiteral("命令:"));
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(top(), line(70 - shown));
  EXPECT_EQ(panel.lineEdit()->text(), QStringLiteral("li"));
}

TEST_F(InputTest, TypedCommandsGoToTheHookWhenNoPromptWaits) {
  std::vector<std::string> run;
  panel.commandHook = [&](const std::string &t) { run.push_back(t); };
  QTest::keyClicks(panel.lineEdit(), "zoom");
  QTest::keyClick(panel.lineEdit(), Qt::Key_Return);
  QTest::keyClick(panel.lineEdit(), Qt::Key_Return);  // Enter alone repeats
  EXPECT_EQ(run, (std::vector<std::string>{"zoom", "zoom"}));
  EXPECT_EQ(panel.history().back(), "命令: zoom");  // the repeat named
  // Enter or the space bar in the drawing, where a command leaves the focus,
  // repeats it too.
  view.setFocus();
  QTest::keyClick(&view, Qt::Key_Return);
  QTest::keyClick(&view, Qt::Key_Space);
  EXPECT_EQ(run, (std::vector<std::string>{"zoom", "zoom", "zoom", "zoom"}));
  EXPECT_EQ(panel.history().back(), "命令: zoom");
  // Typing in the view continues on the command line.
  view.setFocus();
  QTest::keyClicks(&view, "L");
  EXPECT_EQ(panel.lineEdit()->text().toStdString(), "L");
}

}  // namespace
}  // namespace varnoth::cad
