#include <gtest/gtest.h>

#include <fstream>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <array>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "cad/automation/acad_link.h"
#include "cad/automation/host.h"
#include "cad/automation/host_menu.h"
#include "cad/automation/session.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/geometry/snap.h"
#include "cad/view/command_panel.h"
#include "cad/view/drawing_view.h"
#include "cad/view/drawing_window.h"
#include "cad/view/window_input.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "outside_program.h"
#include "picture.h"
#include "test_support.h"
#include "window_steps.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

// A survey-sheet sample: a parcel with a hatch that leaves an island, notes
// in Chinese, a symbol block with an attribute, arcs and a point.
void fillSample(Drawing &d) {
  d.addLayer("JZD").setColor(1);
  d.addLayer("DLDW").setColor(3);
  auto &parcel = d.add<LwPolyline>("LWPOLYLINE");
  parcel.setVertices({{0, 0}, {60, 0, 0, 0, 0.4}, {60, 40}, {0, 40}});
  parcel.setClosed(true);
  parcel.setLayer("JZD");
  test::addSolidFill(d, {{5, 5}, {25, 5}, {25, 20}, {5, 20}},
                     {{10, 9}, {20, 9}, {20, 16}, {10, 16}})
      .setColor(5);
  auto &t = d.add<Text>("TEXT");
  t.setText("宗地 JC-012 张家村");
  t.setPosition({30, 30, 0});
  t.setHeight(3);
  auto &t2 = d.add<Text>("TEXT");
  t2.setText("面积 1234.5 平方米");
  t2.setPosition({30, 24, 0});
  t2.setHeight(2);
  t2.setColor(2);
  auto &m = d.add<MText>("MTEXT");
  m.setText("{\\fSimSun;房屋}\\P砼4");
  m.setPosition({40, 15, 0});
  m.setHeight(2.5);
  Block &b = d.addBlock("TREE");
  auto &c = d.add<Circle>("CIRCLE", &b.entities);
  c.setRadius(1.5);
  auto &stem = d.add<Line>("LINE", &b.entities);
  stem.setStart({0, -1.5, 0});
  stem.setEnd({0, -4, 0});
  for (int i = 0; i < 3; ++i) {
    auto &in = d.add<Insert>("INSERT");
    in.setBlockName("TREE");
    in.setPosition({8.0 + 8 * i, 32, 0});
    in.setLayer("DLDW");
  }
  auto &in = d.add<Insert>("INSERT");
  in.setBlockName("TREE");
  in.setPosition({50, 8, 0});
  in.addAttrib("H", "12.35").setPosition({52, 8, 0});
  auto &a = d.add<Arc>("ARC");
  a.setCenter({30, 0, 0});
  a.setRadius(12);
  a.setStartAngle(0.2);
  a.setEndAngle(2.8);
  auto &p = d.add<PointEntity>("POINT");
  p.setPosition({45, 35, 0});
  d.setIntVariable("$PDMODE", 35);
}

// A folder of the running test's own, removed at its end.
test::TempDir testDir() {
  return test::TempDir(std::string("varnoth_window_") +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// Saves the sample drawing as `file`.
void saveSample(const fs::path &file) {
  Drawing d;
  fillSample(d);
  d.save(file);
}

TEST(DrawingWindow, StartsWithANewDrawingAndStaysWithoutOneAfterClose) {
  Application app;
  ScriptedUi ui;
  DrawingWindow w(app, &ui);
  EXPECT_TRUE(app.IsRunning());
  EXPECT_EQ(app.input, &w.input());
  w.startWith();
  ASSERT_NE(app.ActiveDocument(), nullptr);
  EXPECT_EQ(w.view().drawing(), &app.ActiveDocument()->drawing());
  EXPECT_TRUE(w.isVisible());
  w.closeDrawing();
  EXPECT_EQ(app.ActiveDocument(), nullptr);
  EXPECT_EQ(w.view().drawing(), nullptr);
  EXPECT_TRUE(w.isVisible());
  // A typed command with no drawing is refused on the command line.
  QTest::keyClicks(w.commandPanel().lineEdit(), "line");
  QTest::keyClick(w.commandPanel().lineEdit(), Qt::Key_Return);
  EXPECT_EQ(w.commandPanel().history().last().toStdString(), "没有打开的图形。");
  // Closing the window hides it; the host keeps running.
  w.close();
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(app.IsRunning());
}

TEST(DrawingWindow, OpensTheLastDrawingSavesAsAndShowsChanges) {
  test::TempDir temp = testDir();
  const fs::path &dir = temp.path;
  fs::path first = dir / "sample.dxf";
  saveSample(first);
  Application app;
  ScriptedUi ui;
  DrawingWindow w(app, &ui);
  std::vector<std::string> told;
  w.onDrawingFile = [&](const std::string &p) { told.push_back(p); };
  w.startWith(first.string());
  ASSERT_NE(app.ActiveDocument(), nullptr);
  std::size_t shown = w.view().scene().items().size();
  EXPECT_EQ(shown, app.ActiveDocument()->drawing().modelSpace().size());

  // A change made by a command shows after the refresh.
  auto &l = app.ActiveDocument()->drawing().add<Line>("LINE");
  l.setEnd({5, 5, 0});
  app.ActiveDocument()->MarkModified();
  w.refreshDrawing();
  EXPECT_EQ(w.view().scene().items().size(), shown + 1);
  EXPECT_EQ(w.windowTitle(), "绘图窗口 - [sample.dxf*]");  // changes not saved yet
  // The window's timer takes what a command drew after its last prompt.
  Drawing &drawn = app.ActiveDocument()->drawing();
  auto &extra = drawn.add<Line>("LINE");
  extra.setEnd({6, 5, 0});
  w.sync();
  EXPECT_EQ(w.view().scene().items().size(), shown + 2);
  drawn.erase(extra);
  w.sync();
  EXPECT_EQ(w.view().scene().liveItems(), shown + 1);

  fs::path second = dir / "copy.dxf";
  EXPECT_TRUE(w.saveAs(second.string()));
  EXPECT_TRUE(fs::exists(second));
  EXPECT_EQ(told, (std::vector<std::string>{first.string(), second.string()}));
  EXPECT_EQ(w.windowTitle(), "绘图窗口 - [copy.dxf]");

  // A second drawing: the window says the first stays open, and its 窗口
  // menu lists both and switches between them.
  ASSERT_TRUE(w.openFile(first.string()));
  EXPECT_EQ(w.commandPanel().history().last(), "图形 copy.dxf 仍然打开，可从“窗口”菜单切换。");
  QMenu *windows = nullptr;
  for (QAction *a : w.menuBar()->actions())
    if (a->text() == "窗口(&D)") windows = a->menu();
  ASSERT_NE(windows, nullptr);
  emit windows->aboutToShow();
  ASSERT_EQ(windows->actions().size(), 2);
  EXPECT_EQ(windows->actions()[0]->text(), "&1 copy.dxf");
  EXPECT_TRUE(windows->actions()[1]->isChecked());
  windows->actions()[0]->trigger();
  EXPECT_EQ(app.ActiveDocument()->Name(), "copy.dxf");
  EXPECT_EQ(w.windowTitle(), "绘图窗口 - [copy.dxf]");
  auto back = Drawing::read(second);
  EXPECT_EQ(back->modelSpace().size(), shown + 1);

  // A file that cannot be read leaves the drawing shown and says so.
  EXPECT_FALSE(w.openFile((dir / "missing.dxf").string()));
  EXPECT_EQ(w.view().drawing(), &app.ActiveDocument()->drawing());
  ASSERT_FALSE(ui.messages.empty());
  // A damaged file: the reader's message names the line.
  {
    std::ofstream bad(dir / "bad.dxf", std::ios::binary);
    bad << "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\nabc\n";
  }
  EXPECT_FALSE(w.openFile((dir / "bad.dxf").string()));
  EXPECT_NE(ui.messages.back().text.find("第 8 行"), std::string::npos) << ui.messages.back().text;
}

// Opening a drawing that is open already, by the File menu or OPEN typed,
// brings it forward as it stands and says it is open: one file, one drawing.
TEST(DrawingWindow, OpeningAnOpenDrawingBringsItForward) {
  test::TempDir temp = testDir();
  const fs::path file = temp.path / "宗地.dxf";
  saveSample(file);
  Application app;
  ScriptedUi ui;
  DrawingWindow w(app, &ui);
  w.startWith(file.string());
  Document *mine = app.ActiveDocument();
  ASSERT_NE(mine, nullptr);
  mine->GetModelSpace().AddLine({0, 0, 0}, {9, 9, 0});
  const long count = mine->GetModelSpace().Count();

  const std::string said = "图形“宗地.dxf”已经打开。";
  for (const char *how : {"menu", "typed"}) {
    SCOPED_TRACE(how);
    w.newDrawing();
    ASSERT_NE(app.ActiveDocument(), mine);
    ui.messages.clear();
    ui.fileAnswers = {{(temp.path / "." / "宗地.dxf").string()}};
    if (std::string(how) == "menu")
      w.openDialog();
    else
      w.commandPanel().runCommand("open");
    EXPECT_EQ(app.ActiveDocument(), mine);
    EXPECT_EQ(w.view().drawing(), &mine->drawing());
    EXPECT_EQ(mine->GetModelSpace().Count(), count);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, said);
    EXPECT_EQ(w.commandPanel().history().last().toStdString(), said);
  }
  // Two new drawings and the one file.
  EXPECT_EQ(app.GetDocuments().Count(), 3);
  EXPECT_EQ(w.windowTitle().toStdString(), "绘图窗口 - [宗地.dxf*]");
}

// Save As, from the File menu or SAVEAS typed, onto the file of a drawing
// open in another window (or a hard link of it) is refused before any
// question; a file that may be replaced is asked about once, in the
// program's words, and only Yes writes it.
TEST(DrawingWindow, SaveAsRefusesAnOpenDrawingsFileBeforeAskingToReplaceIt) {
  test::TempDir temp = testDir();
  const fs::path open = temp.path / "宗地.dxf", link = temp.path / "链接.dxf",
                 other = temp.path / "路.dxf", fresh = temp.path / "站3.dxf";
  saveSample(open);
  fs::create_hard_link(open, link);
  const std::string openBytes = ReadBytes(open);
  const std::string refusal = "无法保存图形文件：%1\n图形“" + open.string() +
                              "”已在绘图窗口中作为另一个图形打开，不能保存到它。";
  const std::string question = "图形“" + other.string() + "”已存在。\n是否替换？";
  struct Case {
    fs::path chosen;
    std::optional<MsgResult> answer;  // to the question; none: no question comes
    std::string said;                 // the box shown, when no question comes
    bool written;
  };
  const std::vector<Case> cases = {
      {open, std::nullopt, refusal, false},  // the other window's drawing
      {link, std::nullopt, refusal, false},  // the same file by another name
      {other, MsgResult::No, "", false},     // a file no window holds, kept
      {other, MsgResult::Yes, "", true},     // and replaced
      {fresh, std::nullopt, "", true},       // no file there: nothing asked
  };
  for (const char *how : {"menu", "typed"}) {
    Application app;
    ScriptedUi ui;
    DrawingWindow w(app, &ui);
    w.startWith(open.string());
    w.newDrawing();
    Document *mine = app.ActiveDocument();
    mine->GetModelSpace().AddLine({0, 0, 0}, {9, 9, 0});
    saveSample(other);
    fs::remove(fresh);
    const std::string otherBytes = ReadBytes(other);
    std::string named;  // the drawing's file: none until a save
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(how) + " " + c.chosen.filename().string());
      ui.messages.clear();
      ui.fileRequests.clear();
      ui.fileAnswers = {{c.chosen.string()}};
      ui.msgAnswers.clear();
      if (c.answer) ui.msgAnswers.push_back(*c.answer);
      if (std::string(how) == "menu")
        w.saveAsDialog();
      else
        w.commandPanel().runCommand("saveas");
      ASSERT_EQ(ui.fileRequests.size(), 1u);
      EXPECT_FALSE(ui.fileRequests[0].confirmOverwrite);  // the dialog itself asks nothing
      if (c.answer) {
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, question);
        EXPECT_EQ(ui.messages[0].title, "图形另存为");
        EXPECT_EQ(ui.messages[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(ui.messages[0].defaultButton, MsgDefault::Second);
      } else if (!c.said.empty()) {
        ASSERT_EQ(ui.messages.size(), 1u);
        QString said = QString::fromStdString(c.said).arg(QString::fromStdString(c.chosen));
        EXPECT_EQ(ui.messages[0].text, said.toStdString());
      } else {
        EXPECT_TRUE(ui.messages.empty());
      }
      EXPECT_EQ(ReadBytes(open), openBytes);
      if (c.written) named = c.chosen.string();
      EXPECT_EQ(mine->FullName(), named);
      if (c.chosen == other) {
        EXPECT_EQ(ReadBytes(other) != otherBytes, c.written);
      }
      if (c.written) {
        EXPECT_EQ(Drawing::read(c.chosen)->modelSpace().size(), 1u);
      }
    }
  }
}

TEST(DrawingWindow, F1OpensTheHelp) {
  Application app;
  ScriptedUi ui;
  DrawingWindow w(app, &ui);
  int opened = 0;
  w.onHelp = [&] { ++opened; };
  w.startWith();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTest::keyClick(w.commandPanel().lineEdit(), Qt::Key_F1);
  EXPECT_EQ(opened, 1);
}

// A drawing window started with its new drawing, shown and active.

// F2 opens the whole command history in a text window of its own, titled
// as CAD's, which keeps up with new lines; its text is selected and copied
// with Ctrl+C; F2 closes it again, from either window.
TEST(DrawingWindow, F2OpensTheHistoryInATextWindowAndClosesIt) {
  ActiveWindow a;
  ASSERT_TRUE(a.shown());
  CommandPanel &panel = a.w.commandPanel();
  for (int i = 1; i <= 68; ++i) panel.appendHistory(QStringLiteral("属性 %1").arg(i));
  EXPECT_EQ(panel.textWindow(), nullptr);
  QTest::keyClick(panel.lineEdit(), Qt::Key_F2);
  QWidget *tw = panel.textWindow();
  ASSERT_NE(tw, nullptr);
  EXPECT_TRUE(tw->isWindow());
  EXPECT_EQ(tw->windowTitle(), QStringLiteral("文本窗口"));
  auto *text = tw->findChild<QPlainTextEdit *>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->toPlainText(), panel.history().join('\n'));
  EXPECT_TRUE(text->toPlainText().endsWith(QStringLiteral("属性 67\n属性 68")));
  // A line written while it is open shows there too, at its end.
  panel.appendHistory(QStringLiteral("命令: LIST"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(text->toPlainText().endsWith(QStringLiteral("属性 68\n命令: LIST")));
  EXPECT_EQ(text->verticalScrollBar()->value(), text->verticalScrollBar()->maximum());
  // Ctrl+C copies the selection; the text stays as it was.
  ASSERT_TRUE(QTest::qWaitForWindowActive(tw));
  QTextCursor c = text->document()->find(QStringLiteral("属性 67"));
  ASSERT_FALSE(c.isNull());
  c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
  c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  text->setTextCursor(c);
  QApplication::clipboard()->clear();
  QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("属性 67\n属性 68"));
  EXPECT_TRUE(text->toPlainText().endsWith(QStringLiteral("属性 68\n命令: LIST")));
  // F2 in the text window closes it; F2 in the drawing window opens it again
  // and closes it.
  QTest::keyClick(text, Qt::Key_F2);
  EXPECT_EQ(panel.textWindow(), nullptr);
  EXPECT_FALSE(tw->isVisible());
  a.w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&a.w));
  QTest::keyClick(panel.lineEdit(), Qt::Key_F2);
  EXPECT_EQ(panel.textWindow(), tw);
  ASSERT_TRUE(QTest::qWaitForWindowActive(tw));
  a.w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&a.w));
  QTest::keyClick(panel.lineEdit(), Qt::Key_F2);
  EXPECT_EQ(panel.textWindow(), nullptr);
}

// The history pane shows four whole lines, no part of a fifth, as the window
// opens and as it is made taller or shorter, and Page Up and Page Down page
// a long listing four lines at a time.
TEST(DrawingWindow, TheHistoryPaneShowsFourWholeLines) {
  ActiveWindow a;
  ASSERT_TRUE(a.shown());
  auto *log = a.w.commandPanel().findChild<QPlainTextEdit *>("commandHistory");
  ASSERT_NE(log, nullptr);
  for (int i = 1; i <= 68; ++i) a.w.commandPanel().appendHistory(QStringLiteral("属性 %1").arg(i));
  QCoreApplication::processEvents();
  const double line =
      log->document()->documentLayout()->blockBoundingRect(log->document()->lastBlock()).height();
  ASSERT_GT(line, 0);
  for (const int height : {640, 740, 500}) {
    a.w.resize(a.w.width(), height);
    QCoreApplication::processEvents();
    const double text = log->viewport()->height() - 2 * log->document()->documentMargin();
    EXPECT_EQ(log->verticalScrollBar()->pageStep(), 4) << "window height " << height;
    EXPECT_GE(text, 4 * line) << "window height " << height;
    EXPECT_LT(text, 4 * line + line / 2) << "window height " << height;
    // Page Up from the end and Page Down again: four lines each way.
    const auto top = [&] { return log->cursorForPosition(QPoint(4, 2)).blockNumber(); };
    QTest::keyClick(a.w.commandPanel().lineEdit(), Qt::Key_End);
    a.w.commandPanel().appendHistory(QStringLiteral("命令:"));
    QCoreApplication::processEvents();
    const int end = top();
    QTest::keyClick(a.w.commandPanel().lineEdit(), Qt::Key_PageUp);
    EXPECT_EQ(top(), end - 4) << "window height " << height;
    QTest::keyClick(a.w.commandPanel().lineEdit(), Qt::Key_PageUp);
    EXPECT_EQ(top(), end - 8) << "window height " << height;
    QTest::keyClick(a.w.commandPanel().lineEdit(), Qt::Key_PageDown);
    EXPECT_EQ(top(), end - 4) << "window height " << height;
  }
}

// Ctrl+Z takes back the last command, in the drawing as on the command line,
// and the history says so; with nothing left to take back it says that.
TEST(DrawingWindow, CtrlZTakesBackTheLastCommand) {
  ActiveWindow a;
  ASSERT_TRUE(a.shown());
  DrawingWindow &w = a.w;
  Document *doc = a.doc;
  QLineEdit *line = w.commandPanel().lineEdit();
  ASSERT_TRUE(doc->SendCommand("LINE 0,0 100,50  CIRCLE 50,25 10\n"));
  ASSERT_EQ(doc->GetModelSpace().Count(), 2);
  w.view().setFocus();
  QTest::keyClick(&w.view(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(doc->GetModelSpace().Count(), 1);
  EXPECT_TRUE(w.commandPanel().history().contains("命令: U"));
  QTest::keyClick(line, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(doc->GetModelSpace().Count(), 0);
}

// The window resized after the drawing was shown: U after ZOOM brings back
// the view as it was shown, not as it was before the resize.
TEST(DrawingWindow, UAfterZoomBringsBackTheViewShownAfterAResize) {
  ActiveWindow a;
  ASSERT_TRUE(a.shown());
  DrawingWindow &w = a.w;
  Document *doc = a.doc;
  ASSERT_TRUE(doc->SendCommand("LINE 0,0 100,50 \nZOOM E\n"));
  w.refreshDrawing();
  const QSize before = w.view().size();
  w.resize(w.width() + 160, w.height() - 60);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.view().size() != before; }));
  const geom::Box2 shown = w.view().view().worldRect();
  EXPECT_EQ(doc->view.min.x, shown.min.x);
  EXPECT_EQ(doc->view.max.y, shown.max.y);
  ASSERT_TRUE(doc->SendCommand("ZOOM 0.5X\n"));
  w.refreshDrawing();
  ASSERT_TRUE(doc->SendCommand("U\n"));
  w.refreshDrawing();
  const geom::Box2 back = w.view().view().worldRect();
  const double tolerance = (shown.max.x - shown.min.x) * 1e-9;
  EXPECT_NEAR(back.min.x, shown.min.x, tolerance);
  EXPECT_NEAR(back.min.y, shown.min.y, tolerance);
  EXPECT_NEAR(back.max.x, shown.max.x, tolerance);
  EXPECT_NEAR(back.max.y, shown.max.y, tolerance);
}

// Each drawing keeps the view it was left with (centre and scale) across a
// switch to another drawing and back, whether it was zoomed by ZOOM or by
// the wheel; a drawing shown first shows its extents.
TEST(DrawingWindow, EachDrawingKeepsItsViewAcrossSwitches) {
  struct Case {
    const char *how;
    std::function<void(DrawingWindow &, Document &)> zoom;
  } const cases[] = {
      {"ZOOM W",
       [](DrawingWindow &w, Document &doc) {
         ASSERT_TRUE(doc.SendCommand("ZOOM W 10,5 22,11\n"));
         w.refreshDrawing();
       }},
      {"wheel", [](DrawingWindow &w, Document &) { w.view().zoomAt(QPointF(40, 30), 6.0); }},
  };
  auto centreAndScale = [](const DrawingView &v) {
    return std::array<double, 3>{v.view().cx, v.view().cy, v.view().scale};
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.how);
    ActiveWindow a;
    ASSERT_TRUE(a.shown());
    DrawingWindow &w = a.w;
    Document *first = a.doc;
    ASSERT_TRUE(first->SendCommand("LINE 0,0 100,50 \n"));
    w.refreshDrawing();
    c.zoom(w, *first);
    const auto left = centreAndScale(w.view());

    w.newDrawing();
    Document *second = a.app.ActiveDocument();
    ASSERT_NE(second, first);
    ASSERT_TRUE(second->SendCommand("CIRCLE 500,500 40\n"));
    w.refreshDrawing();
    w.view().zoomExtents();
    const auto extents = centreAndScale(w.view());
    w.view().zoomAt(QPointF(10, 10), 0.5);
    const auto secondLeft = centreAndScale(w.view());
    EXPECT_NE(secondLeft, extents);

    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(a.app.SetActiveDocument(first));
      w.refreshDrawing();
      const auto back = centreAndScale(w.view());
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], left[i], std::abs(left[i]) * 1e-9 + 1e-9);
      ASSERT_TRUE(a.app.SetActiveDocument(second));
      w.refreshDrawing();
      const auto other = centreAndScale(w.view());
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(other[i], secondLeft[i], std::abs(secondLeft[i]) * 1e-9 + 1e-9);
    }
  }
}

// A drawing saved after the person zoomed or panned holds the view the window
// shows (its centre, height and shape) in its *ACTIVE viewport, R2000 and
// R12 alike, and ezdxf reads it there; the zoom marks no change. A drawing
// only shown, or zoomed and the zoom undone, is saved as it was read.
TEST(DrawingWindow, ASaveAfterAZoomHoldsTheViewShown) {
  const struct {
    const char *how;
    const char *typed;                        // a command line sent, then shown
    std::function<void(DrawingView &)> zoom;  // the person's hand on the view
    bool kept;                                // the view goes with the save
  } rows[] = {
      {"wheel", nullptr,
       [](DrawingView &v) {
         const QPointF at(60, 40);
         QWheelEvent wheel(at, v.mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(&v, &wheel);
       },
       true},
      {"pan", nullptr,
       [](DrawingView &v) {
         QTest::mousePress(&v, Qt::MiddleButton, {}, QPoint(100, 100));
         QTest::mouseMove(&v, QPoint(160, 130));
         QTest::mouseRelease(&v, Qt::MiddleButton, {}, QPoint(160, 130));
       },
       true},
      {"ZOOM W", "ZOOM W 10,5 22,11\n", nullptr, true},
      {"ZOOM W, U", "ZOOM W 10,5 22,11\nU\n", nullptr, false},
      {"shown only", nullptr, nullptr, false},
  };
  test::TempDir temp = testDir();
  const fs::path r2000 = temp.path / "路.dxf";
  saveSample(r2000);
  for (const fs::path &original : {r2000, varnoth::test::fixture("cad/r12_gbk.dxf")}) {
    const std::string bytes = ReadBytes(original);
    for (const auto &row : rows) {
      SCOPED_TRACE(original.filename().string() + ", " + row.how);
      const fs::path file = temp.path / "平潭.dxf";
      fs::copy_file(original, file, fs::copy_options::overwrite_existing);
      ActiveWindow a;
      ASSERT_TRUE(a.shown());
      ASSERT_TRUE(a.w.openFile(file.string()));
      Document *doc = a.app.ActiveDocument();
      a.w.refreshDrawing();
      if (row.typed) {
        ASSERT_TRUE(doc->SendCommand(row.typed));
        a.w.refreshDrawing();
      }
      if (row.zoom) row.zoom(a.w.view());
      EXPECT_TRUE(doc->Saved());
      EXPECT_EQ(a.w.windowTitle(), "绘图窗口 - [平潭.dxf]");
      const geom::Box2 shown = a.w.view().view().worldRect();
      ASSERT_TRUE(a.w.save());
      if (!row.kept) {
        EXPECT_EQ(ReadBytes(file), bytes);
        continue;
      }
      // The *ACTIVE viewport as ezdxf reads it.
      const varnoth::test::ProgramRun read = varnoth::test::RunProgram(
          "/usr/bin/python3", {"-c",
                               "import sys\n"
                               "try:\n  import ezdxf\nexcept ImportError:\n  sys.exit(3)\n"
                               "v = ezdxf.readfile(sys.argv[1]).viewports.get('*Active')[0]\n"
                               "print(v.dxf.center[0], v.dxf.center[1], v.dxf.height, "
                               "v.dxf.aspect_ratio)\n",
                               file.string()});
      if (read.exitCode == 3) GTEST_SKIP() << "python3-ezdxf is not installed";
      ASSERT_TRUE(read.ok()) << read.err;
      std::istringstream in(read.out);
      double x = 0, y = 0, height = 0, aspect = 0;
      ASSERT_TRUE(in >> x >> y >> height >> aspect) << read.out;
      const double w = shown.max.x - shown.min.x, h = shown.max.y - shown.min.y;
      EXPECT_NEAR(x, (shown.min.x + shown.max.x) / 2, h * 1e-9);
      EXPECT_NEAR(y, (shown.min.y + shown.max.y) / 2, h * 1e-9);
      EXPECT_NEAR(height, h, h * 1e-9);
      EXPECT_NEAR(aspect, w / h, 1e-9);
    }
  }
}

// A drawing opens at the view of its *ACTIVE viewport (its centre, held from
// the viewport's target, and its height) where that view shows something of
// it; one without such a viewport, or whose view shows none of it, looks at
// it from aside or turned, or is no height, opens at its extents. Opening
// marks no change, and a save without a zoom writes the file as it was read.
TEST(DrawingWindow, OpensAtTheViewItWasSavedWith) {
  struct Row {
    const char *how;
    std::vector<std::pair<int, double>> viewport;  // groups of *ACTIVE set
    std::optional<std::array<double, 3>> at;       // the centre and height opened at; none: extents
  };
  using At = std::array<double, 3>;
  const Row rows[] = {
      {"zoomed in", {{12, 30}, {22, 20}, {40, 40}, {41, 1.5}}, At{30, 20, 40}},
      {"centre from the target",
       {{12, -70}, {22, -30}, {17, 100}, {27, 50}, {40, 40}},
       At{30, 20, 40}},
      {"wider than the window", {{12, 30}, {22, 20}, {40, 40}, {41, 9}}, At{30, 20, 40}},
      {"a corner of the drawing in view",
       {{12, -10}, {22, -10}, {40, 30}, {41, 1}},
       At{-10, -10, 30}},
      {"none of the drawing in view", {{12, 5030}, {22, 20}, {40, 40}, {41, 1.5}}, std::nullopt},
      {"beside the drawing, just off", {{12, -40}, {22, 20}, {40, 40}, {41, 0.5}}, std::nullopt},
      {"no height", {{12, 30}, {22, 20}, {40, 0}, {41, 1.5}}, std::nullopt},
      {"height below 0", {{12, 30}, {22, 20}, {40, -40}, {41, 1.5}}, std::nullopt},
      {"looking from aside", {{12, 30}, {22, 20}, {40, 40}, {16, 1}, {36, 0}}, std::nullopt},
      {"turned", {{12, 30}, {22, 20}, {40, 40}, {51, 30}}, std::nullopt},
      {"no *ACTIVE viewport", {}, std::nullopt},
  };
  test::TempDir temp = testDir();
  for (const Row &row : rows) {
    SCOPED_TRACE(row.how);
    const fs::path file = temp.path / "视图.dxf";
    {
      Drawing d;
      fillSample(d);
      TableEntry *vp = d.tableEntry("VPORT", "*ACTIVE");
      ASSERT_NE(vp, nullptr);
      for (auto [code, value] : row.viewport) vp->setReal(code, value, "AcDbViewportTableRecord");
      if (row.viewport.empty()) {
        ASSERT_TRUE(d.eraseTableEntry("VPORT", "*ACTIVE"));
      }
      d.save(file);
    }
    const std::string bytes = ReadBytes(file);
    ActiveWindow a;
    ASSERT_TRUE(a.shown());
    ASSERT_TRUE(a.w.openFile(file.string()));
    Document *doc = a.app.ActiveDocument();
    const DrawingView &v = a.w.view();
    const ViewTransform opened = v.view();
    const geom::Box2 shown = opened.worldRect();
    if (row.at) {
      const auto [cx, cy, height] = *row.at;
      EXPECT_NEAR(opened.cx, cx, 1e-9);
      EXPECT_NEAR(opened.cy, cy, 1e-9);
      EXPECT_NEAR(shown.max.y - shown.min.y, height, height * 1e-9);
    } else {
      a.w.view().zoomExtents();
      const ViewTransform extents = v.view();
      EXPECT_EQ(opened.cx, extents.cx);
      EXPECT_EQ(opened.cy, extents.cy);
      EXPECT_EQ(opened.scale, extents.scale);
    }
    // What the window shows is the drawing's view from now on, chosen by no one.
    EXPECT_EQ(doc->view.min.y, v.view().worldRect().min.y);
    EXPECT_FALSE(doc->viewChosen);
    EXPECT_TRUE(doc->Saved());
    EXPECT_EQ(a.w.windowTitle(), "绘图窗口 - [视图.dxf]");
    ASSERT_TRUE(a.w.save());
    EXPECT_EQ(ReadBytes(file), bytes);
  }
}

// ZOOM E, typed or asked through the automation, shows the drawing as it is
// drawn: a lone Chinese text's glyphs whole, their descent included. The
// drawing's view keeps what the window shows.
TEST(DrawingWindow, ZoomExtentsShowsTheGlyphsOfALoneTextWhole) {
  for (const char *how : {"typed", "automation"}) {
    SCOPED_TRACE(how);
    ActiveWindow a;
    ASSERT_TRUE(a.shown());
    DrawingWindow &w = a.w;
    ASSERT_TRUE(a.doc->GetModelSpace().AddText("测绘宗地", {100, 50, 0}, 5).ok());
    if (std::string(how) == "typed")
      ASSERT_TRUE(a.doc->SendCommand("ZOOM E\n"));
    else
      ASSERT_TRUE(a.app.ZoomExtents());
    w.refreshDrawing();
    const geom::Box2 drawn = w.view().scene().extents();
    const geom::Box2 shown = w.view().view().worldRect();
    EXPECT_LT(drawn.min.y, 50);  // below the baseline
    EXPECT_LT(shown.min.x, drawn.min.x);
    EXPECT_LT(shown.min.y, drawn.min.y);
    EXPECT_GT(shown.max.x, drawn.max.x);
    EXPECT_GT(shown.max.y, drawn.max.y);
    EXPECT_EQ(a.doc->view.min.y, shown.min.y);
    EXPECT_FALSE(a.doc->view.extents);
  }
}

// A toolbox command that draws far from the view shown and zooms to the
// extents (as 图形展绘一键通 plots its points): once the program is back in
// its event loop the window shows what it drew, and the view kept for the
// save is the one shown.
TEST(DrawingWindow, AZoomToTheExtentsOfWhatACommandDrewShowsIt) {
  test::TempDir temp = testDir();
  ScriptedUi ui;
  Paths paths{temp.path / "data", temp.path / "work", temp.path / "config"};
  CsSet settings{paths.settingsFile()};
  Session session{ui, settings, paths};
  ActiveWindow a;
  ASSERT_TRUE(a.shown());
  session.acadApp = &a.app;
  a.w.refreshDrawing();
  QCoreApplication::processEvents();
  CommandRegistry registry;
  registry.add("plot_Click", [&](Session &s, int) {
    Document *doc = a.app.ActiveDocument();
    for (auto [x, y] : {std::pair{200.25, 100.5}, std::pair{202.0, 102.0}})
      doc->GetModelSpace().AddPoint({x, y, 0});
    ZoomExtents(s);
    doc->SendCommand("GBBLC1 ");
  });
  registry.run(session, "plot_Click");
  QCoreApplication::processEvents();
  const geom::Box2 shown = a.w.view().view().worldRect();
  for (auto [x, y] : {std::pair{200.25, 100.5}, std::pair{202.0, 102.0}})
    EXPECT_TRUE(shown.contains(geom::Point2{x, y}))
        << shown.min.x << "," << shown.min.y << " " << shown.max.x << "," << shown.max.y;
  EXPECT_LT(shown.max.x - shown.min.x, 100);
  EXPECT_EQ(a.app.ActiveDocument()->view.min.x, shown.min.x);
  EXPECT_EQ(a.app.ActiveDocument()->view.max.y, shown.max.y);
}

TEST(DrawingWindow, TheHostsPromptsWaitForThePerson) {
  Application app;
  ScriptedUi ui;
  DrawingWindow w(app, &ui);
  w.startWith();
  Document *doc = app.ActiveDocument();
  ASSERT_NE(doc, nullptr);
  QTimer::singleShot(0, &w, [&] {
    EXPECT_TRUE(w.input().waiting());
    QTest::keyClicks(w.commandPanel().lineEdit(), "3.5");
    QTest::keyClick(w.commandPanel().lineEdit(), Qt::Key_Return);
  });
  auto r = doc->GetUtility().GetReal("指定偏移距离:");
  EXPECT_TRUE(r.ok());
  EXPECT_DOUBLE_EQ(r.value, 3.5);
  // Closing the window while a prompt waits ends it with Esc.
  QTimer::singleShot(0, &w, [&] { w.close(); });
  auto p = doc->GetUtility().GetPoint(std::nullopt, "指定点:");
  EXPECT_FALSE(p.ok());
}

// Answers the window's prompts by typing, one queued answer per prompt.
class Typist {
 public:
  explicit Typist(DrawingWindow &w) : w_(w) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (answers.empty() || !w_.input().waiting()) return;
      QTest::keyClicks(w_.commandPanel().lineEdit(), answers.front());
      answers.pop_front();
      QTest::keyClick(w_.commandPanel().lineEdit(), Qt::Key_Return);
    });
    timer_.start(5);
  }
  std::deque<QString> answers;

 private:
  DrawingWindow &w_;
  QTimer timer_;
};

std::vector<QString> Titles(const QList<QAction *> &actions) {
  std::vector<QString> out;
  for (QAction *a : actions) out.push_back(a->isSeparator() ? QStringLiteral("--") : a->text());
  return out;
}

long CountOf(Document &doc, const std::string &type) {
  ModelSpace ms = doc.GetModelSpace();
  long n = 0;
  for (long i = 0; i < ms.Count(); ++i) {
    auto name = ms.Item(i).value.EntityName();
    if (name.ok() && name.value == type) ++n;
  }
  return n;
}

TEST(DrawingWindow, ShowsTheHostsMenuBarAndRunsItsMacros) {
  Application app;
  ScriptedUi ui;
  DrawingWindow w(app, &ui);
  w.startWith();
  Document *doc = app.ActiveDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Titles(w.menuBar()->actions()),
            (std::vector<QString>{"文件(&F)", "编辑(&E)", "视图(&V)", "窗口(&D)", "帮助(&H)"}));

  HostMenus &menus = app.MenuGroups();
  PopupMenu *tools = menus.Item(0)->Add("工具");
  tools->AddMenuItem(1L, "画矩形", "\x1b\x1bRectang ");
  EXPECT_TRUE(w.hostMenus().empty());  // not on the bar yet
  ASSERT_TRUE(tools->InsertInMenuBar(menus.MenuBarCount() + 1).ok());
  // Added while the menu stands on the bar: the window follows.
  tools->AddSeparator(std::string());
  tools->AddMenuItem(0L, "全图", "\x1b\x1b_zoom e ");
  PopupMenu *first = menus.Item(0)->Add("其他");
  first->AddMenuItem(1L, "无", "\x1b\x1b");
  first->InsertInMenuBar(0L);
  EXPECT_EQ(Titles(w.menuBar()->actions()),
            (std::vector<QString>{"文件(&F)", "编辑(&E)", "视图(&V)", "窗口(&D)", "帮助(&H)",
                                  "其他", "工具"}));
  ASSERT_EQ(w.hostMenus().size(), 2u);
  QMenu *shown = w.hostMenus()[1];
  EXPECT_EQ(Titles(shown->actions()), (std::vector<QString>{"全图", "画矩形", "--"}));

  // Picking the item starts RECTANG; its corners are asked of the person.
  Typist typist(w);
  typist.answers = {"2,3", "12,8"};
  const long before = CountOf(*doc, "LWPOLYLINE");
  shown->actions()[1]->trigger();
  ASSERT_EQ(CountOf(*doc, "LWPOLYLINE"), before + 1);
  auto coords = doc->GetModelSpace().Item(doc->GetModelSpace().Count() - 1).value.Coordinates();
  ASSERT_TRUE(coords.ok());
  EXPECT_EQ(coords.value, (std::vector<double>{2, 3, 12, 3, 12, 8, 2, 8}));
  EXPECT_TRUE(typist.answers.empty());

  // Picked while a prompt waits: the prompt ends as with Esc, then the
  // macro runs.
  QTimer::singleShot(0, &w, [&] { shown->actions()[1]->trigger(); });
  auto p = doc->GetUtility().GetPoint(std::nullopt, "指定点:");
  EXPECT_FALSE(p.ok());
  typist.answers = {"0,0", "1,1"};
  QTRY_COMPARE(CountOf(*doc, "LWPOLYLINE"), before + 2);
  EXPECT_TRUE(ui.messages.empty());
}

// What a toolbox command draws shows in the window with no further input:
// when the command ends, at Update and Regen while it waits in a message,
// and when a window's button changed the drawing without the registry.
TEST(DrawingWindow, ShowsWhatACommandDrewWithNoFurtherInput) {
  test::TempDir temp = testDir();
  ScriptedUi ui;
  Paths paths{temp.path / "data", temp.path / "work", temp.path / "config"};
  CsSet settings{paths.settingsFile()};
  Session session{ui, settings, paths};
  Application app;
  DrawingWindow w(app, &ui);
  w.resize(600, 400);
  w.startWith();
  session.acadApp = &app;
  Document *doc = app.ActiveDocument();
  ASSERT_NE(doc, nullptr);
  w.view().setView(ViewTransform::fit({{0, 0}, {100, 100}}, w.view().width(), w.view().height()));

  // Labels in a row: each case draws its own at height y.
  auto label = [&](double y, bool update) {
    auto t = doc->GetModelSpace().AddText("界址点 J1", {10, y, 0}, 6);
    if (update) t.value.Update();
  };
  // The picture the window shows, taken while the command waits (a message
  // box's own event loop), or after the program is back in its loop.
  auto waitInMessage = [&] {
    QImage shown;
    QEventLoop message;
    QTimer::singleShot(0, &message, [&] {
      shown = w.view().grab().toImage();
      message.quit();
    });
    message.exec();
    return shown;
  };
  CommandRegistry registry;
  struct Case {
    const char *what;
    std::function<QImage(double y)> run;
  };
  const Case cases[] = {
      {"the command ends",
       [&](double y) {
         registry.add("jzd_Click", [&, y](Session &, int) { label(y, false); });
         registry.run(session, "jzd_Click");
         QCoreApplication::processEvents();
         return w.view().grab().toImage();
       }},
      {"Update while a message waits",
       [&](double y) {
         QImage shown;
         registry.add("jzd_Click", [&, y](Session &, int) {
           label(y, true);
           shown = waitInMessage();
         });
         registry.run(session, "jzd_Click");
         return shown;
       }},
      {"Regen while a message waits",
       [&](double y) {
         label(y, false);
         doc->Regen();
         return waitInMessage();
       }},
      {"a button changed the drawing",
       [&](double y) {
         label(y, false);
         QImage before = w.view().grab().toImage();
         QImage now = before;
         EXPECT_TRUE(QTest::qWaitFor(
             [&] {
               now = w.view().grab().toImage();
               return now != before;
             },
             3000));
         return now;
       }},
  };
  double y = 85;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QCoreApplication::processEvents();
    const QImage before = w.view().grab().toImage();
    const QImage after = c.run(y);
    EXPECT_NE(after, before);
    y -= 20;
  }

  // A command that changes many entities has them built once, when the
  // window draws next.
  const std::uint64_t generation = w.view().scene().generation();
  registry.add("many_Click", [&](Session &, int) {
    for (int i = 0; i < 2000; ++i) label(i * 0.01, true);
  });
  registry.run(session, "many_Click");
  QCoreApplication::processEvents();
  EXPECT_EQ(w.view().scene().generation(), generation + 1);
  EXPECT_FALSE(w.view().behind());
}

// Shows the drawing file in the window at 1000 × 700; whether it came up.
bool showFile(DrawingWindow &w, const fs::path &file) {
  w.resize(1000, 700);
  w.startWith(file.string());
  return QTest::qWaitForWindowExposed(&w);
}

// A drawing whose header holds no OSMODE: the window snaps with the running
// snaps that OSMODE offers, CEN taking the centre of the circle under the
// cursor; OSMODE typed changes what the window snaps to, and neither the
// title nor closing the drawing takes that for a change of the drawing.
TEST(DrawingWindow, SnapsWithTheRunningSnapsOsmodeOffersWhichAreNoChange) {
  test::TempDir temp = testDir();
  const fs::path file = temp.path / "圆.dxf";
  {
    std::ofstream out(file, std::ios::binary);
    out << "  0\nSECTION\n  2\nENTITIES\n  0\nCIRCLE\n  8\n0\n 10\n100\n 20\n100\n 30\n0\n"
           " 40\n20\n  0\nENDSEC\n  0\nEOF\n";
  }
  Application app;
  ScriptedUi ui;
  DrawingWindow w(app, &ui);
  ASSERT_TRUE(showFile(w, file));
  ASSERT_NE(app.ActiveDocument(), nullptr);
  DrawingView &view = w.view();
  view.zoomWindow({60, 60}, {140, 140}, true);
  // A click on the circle's edge, far from its centre: the point picked.
  auto pickOnTheEdge = [&]() -> std::optional<geom::Point2> {
    QSignalSpy picked(&view, &DrawingView::pointPicked);
    view.beginPoint();
    const QPoint at =
        view.view().toScreen(100 + 20 * std::cos(0.6), 100 + 20 * std::sin(0.6)).toPoint();
    QTest::mouseMove(&view, at);
    QTest::mouseClick(&view, Qt::LeftButton, {}, at);
    view.endInteraction();
    if (picked.size() != 1) return std::nullopt;
    return geom::Point2{picked[0][0].toDouble(), picked[0][1].toDouble()};
  };
  auto centre = pickOnTheEdge();
  ASSERT_TRUE(centre);
  EXPECT_NEAR(centre->x, 100, 1e-9);
  EXPECT_NEAR(centre->y, 100, 1e-9);

  Typist typist(w);
  typist.answers = {"0"};
  w.commandPanel().runCommand("osmode");
  EXPECT_TRUE(w.commandPanel().history().contains("输入 OSMODE 的新值 <4133>: 0"))
      << w.commandPanel().history().join("\n").toStdString();
  auto raw = pickOnTheEdge();
  ASSERT_TRUE(raw);
  EXPECT_GT(std::hypot(raw->x - 100, raw->y - 100), 19);  // not snapped
  EXPECT_EQ(w.windowTitle(), "绘图窗口 - [圆.dxf]");
  w.closeDrawing();
  EXPECT_TRUE(ui.messages.empty());  // nothing asked about saving
  EXPECT_EQ(app.ActiveDocument(), nullptr);
}

// What a Steps click checks before it clicks: the mark of `mode` at (x, y).
std::function<void(const std::optional<SnapPoint> &)> MarkAt(int mode, double x, double y) {
  return [=](const std::optional<SnapPoint> &mark) {
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->mode, mode);
    EXPECT_EQ(mark->p.xy(), (geom::Point2{x, y}));
  };
}

// A line across a second at (2, 0) and a circle about (30, 0), zoomed so
// that a click lands within a tenth of a unit.
void ShowSnapSample(DrawingWindow &w, Document &doc) {
  ModelSpace ms = doc.GetModelSpace();
  ms.AddLine({0, 0, 0}, {10, 0, 0});
  ms.AddLine({2, -4, 0}, {2, 4, 0});
  ms.AddCircle({30, 0, 0}, 5);
  w.refreshDrawing();
  w.view().zoomWindow({-2, -8}, {38, 8}, true);
}

// Runs LINE, answered by the steps: the one line it drew (null for none).
const Line *DrawnLine(DrawingWindow &w, Document &doc, const Steps &steps) {
  ModelSpace ms = doc.GetModelSpace();
  const long before = ms.Count();
  w.commandPanel().runCommand("LINE");
  EXPECT_TRUE(steps.steps.empty());
  if (ms.Count() != before + 1) return nullptr;
  return dynamic_cast<const Line *>(ms.Item(before).value.get());
}

// LINE in the window takes each override at its first and next point: the
// override's mark shows where the cursor stands, the pick snaps with it
// alone (the running snaps would take none of these), and the history
// shows the point snapped.
TEST(DrawingWindow, LineTakesSnapOverridesTypedAtItsPrompts) {
  ActiveWindow a;
  ASSERT_TRUE(a.shown());
  DrawingWindow &w = a.w;
  ShowSnapSample(w, *a.doc);
  struct Case {
    const char *word;
    int mode;
    double x, y;  // the click
    const char *echoed;
  } const cases[] = {
      {"END", kSnapEnd, 9.9, 0.1, "10,0"},         {"mid", kSnapMid, 5.1, 0.1, "5,0"},
      {"INT", kSnapIntersection, 2.1, 0.1, "2,0"}, {"CEN", kSnapCenter, 35, 0.1, "30,0"},
      {"NEA", kSnapNearest, 7, 0.1, "7,0"},        {"QUA", kSnapQuadrant, 29.9, 5.1, "30,5"},
  };
  for (bool next : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.word) + (next ? " at the next point" : " at the first point"));
      const QString prompt = next ? "指定下一点或 [放弃(U)]:" : "指定第一点:";
      Steps steps(w);
      if (next) steps.Type("0,-6");
      steps.Type(c.word);
      steps.Click(c.x, c.y, [&](const std::optional<SnapPoint> &mark) {
        EXPECT_TRUE(mark && mark->mode == c.mode);
      });
      if (!next) steps.Type("0,-6");
      steps.Type("");
      const long before = a.doc->GetModelSpace().Count();
      w.commandPanel().runCommand("LINE");
      EXPECT_EQ(a.doc->GetModelSpace().Count(), before + 1);
      const QStringList history = w.commandPanel().history();
      EXPECT_TRUE(history.contains(prompt + " " + c.word)) << history.join("\n").toStdString();
      EXPECT_TRUE(history.contains(prompt + " " + c.echoed)) << history.join("\n").toStdString();
      EXPECT_FALSE(history.contains("需要点。"));
      EXPECT_FALSE(history.contains("需要点或选项关键字。"));
      EXPECT_TRUE(steps.steps.empty());
    }
  }
}

// An override typed before a click on empty space, or INT on one line far
// from any crossing, takes no point: the window says so and asks again, the
// override waiting, and the next click takes its snap.
TEST(DrawingWindow, AnOverrideThatFindsNothingAsksAgain) {
  ActiveWindow a;
  ASSERT_TRUE(a.shown());
  DrawingWindow &w = a.w;
  ShowSnapSample(w, *a.doc);
  const struct {
    const char *word;
    double missX, missY, x, y;
    const char *said;
  } cases[] = {
      {"END", 20, 6, 10, 0, "在拾取位置找不到端点。"},
      {"INT", 7, 0.05, 2, 0, "在拾取位置找不到交点。"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.word);
    Steps steps(w);
    steps.Type(c.word);
    steps.Click(c.missX, c.missY, [](const std::optional<SnapPoint> &mark) { EXPECT_FALSE(mark); });
    steps.Click(c.x + 0.1, c.y + 0.1);
    steps.Type("0,-6");
    steps.Type("");
    const Line *l = DrawnLine(w, *a.doc, steps);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->start(), (Point3{c.x, c.y, 0}));
    EXPECT_TRUE(w.commandPanel().history().contains(c.said))
        << w.commandPanel().history().join("\n").toStdString();
  }
}

// Runs LINE in the window, a point of it a click at (x, y) after the
// override `word` (none: the running snaps `osmode`): its first point, or its
// next after the first typed at `from`. The point taken; the line is erased
// again.
std::optional<Point3> PointTaken(ActiveWindow &a, const char *word, int osmode, geom::Point2 click,
                                 std::optional<geom::Point2> from) {
  a.doc->SetVariable("OSMODE", long{osmode});
  Steps steps(a.w);
  if (from) steps.Type(QString("%1,%2").arg(from->x, 0, 'g', 17).arg(from->y, 0, 'g', 17));
  if (word) steps.Type(word);
  steps.Click(click.x, click.y);
  if (!from) steps.Type("500,500");
  steps.Type("");
  ModelSpace ms = a.doc->GetModelSpace();
  const long before = ms.Count();
  const Line *l = DrawnLine(a.w, *a.doc, steps);
  if (!l) return std::nullopt;
  const Point3 p = from ? l->end() : l->start();
  ms.Item(before).value.Delete();
  a.w.refreshDrawing();
  return p;
}

// A snap taken in a figure: the click and the point it takes, both in the
// figure's own coordinates (a block's, or a polyline's plane).
struct FigureSnap {
  const char *word;  // the override typed; null: the running snaps `osmode`
  int osmode;
  double px, py;  // the click
  double x, y;    // the point taken
  // The point typed before it (PER draws from it).
  bool typedBefore = false;
  double fx = 0, fy = 0;
};

// Whether the snap lies where the click falls along the line (NEA): as near
// as a click lands on a pixel.
bool AlongTheLine(const FigureSnap &s) { return s.word && std::string_view(s.word) == "NEA"; }

// Every snap, typed or running, takes the point a survey symbol's block
// reference draws there, scaled 2, mirrored and turned 30°: the ends and
// middles of its lines (a nested block's too), its circle's centre and
// quadrants, its polyline's arc segment's centre, middle and quadrant, the
// crossing of two of its lines, its point, its attribute's insertion point,
// and the nearest point on it.
TEST(DrawingWindow, SnapsFindWhatABlockReferenceDraws) {
  ActiveWindow a;
  ASSERT_TRUE(a.shown());
  Drawing &d = a.doc->drawing();
  Block &inner = d.addBlock("INNER");
  auto &stem = d.add<Line>("LINE", &inner.entities);
  stem.setStart({0, -1, 0});
  stem.setEnd({0, 1, 0});
  Block &b = d.addBlock("SYM");
  auto &l = d.add<Line>("LINE", &b.entities);
  l.setStart({1, 0, 0});
  l.setEnd({6, 0, 0});
  auto &c = d.add<Circle>("CIRCLE", &b.entities);
  c.setCenter({0, 3, 0});
  c.setRadius(1);
  auto &pl = d.add<LwPolyline>("LWPOLYLINE", &b.entities);
  pl.setVertices({{-6, 0}, {-3, 0, 0, 0, 1}, {-1, 0}});
  d.add<PointEntity>("POINT", &b.entities).setPosition({0, -3, 0});
  auto &nested = d.add<Insert>("INSERT", &b.entities);
  nested.setBlockName("INNER");
  nested.setPosition({3, 0, 0});
  // Where a point of the block stands: x scaled by −2, y by 2, turned 30°,
  // at (100, 50).
  const double kTurn = geom::kPi / 6;
  const double cs = std::cos(kTurn), sn = std::sin(kTurn);
  auto world = [&](double x, double y) {
    return geom::Point2{100 + cs * -2 * x - sn * 2 * y, 50 + sn * -2 * x + cs * 2 * y};
  };
  auto &ref = d.add<Insert>("INSERT");
  ref.setBlockName("SYM");
  ref.setPosition({100, 50, 0});
  ref.setScale({-2, 2, 2});
  ref.setRotation(kTurn);
  ref.addAttrib("H", "12.35").setPosition({world(0, -5).x, world(0, -5).y, 0});
  a.w.refreshDrawing();
  a.w.view().zoomWindow({84, 34}, {116, 66}, true);
  const int running = kSnapEnd | kSnapCenter | kSnapIntersection;
  const FigureSnap cases[] = {
      {"END", 0, 5.9, 0.05, 6, 0},
      {"MID", 0, 3.7, 0.05, 3.5, 0},
      {"CEN", 0, 0.7, 3.7, 0, 3},
      {"QUA", 0, 0.95, 3.05, 1, 3},
      {"INT", 0, 3.05, 0.05, 3, 0},
      {"NOD", 0, 0.05, -2.95, 0, -3},
      {"NEA", 0, 2, 0.05, 2, 0},
      {"INS", 0, 0.05, -4.95, 0, -5},
      {"END", 0, 3.05, 0.95, 3, 1},
      {"END", 0, -5.9, 0.05, -6, 0},
      {"CEN", 0, -2.7, -0.7, -2, 0},
      {"QUA", 0, -2.05, -0.97, -2, -1},
      {"MID", 0, -2.05, -0.97, -2, -1},
      {nullptr, running, 5.9, 0.05, 6, 0},
      {nullptr, running, 3.05, 0.05, 3, 0},
      {nullptr, running, -2.7, -0.7, -2, 0},
      {nullptr, kSnapQuadrant, 0.95, 3.05, 1, 3},
      {nullptr, kSnapNode, 0.05, -2.95, 0, -3},
      {"PER", 0, 4.3, 0.05, 4, 0, true, 4, 2},
      {"PER", 0, 0.05, 3.95, 0, 4, true, 0, 6},
      {nullptr, kSnapPerpendicular, 4.3, 0.05, 4, 0, true, 4, 2},
  };
  for (const FigureSnap &s : cases) {
    SCOPED_TRACE(std::string(s.word ? s.word : "running") + " at " + std::to_string(s.px) + "," +
                 std::to_string(s.py));
    std::optional<geom::Point2> from;
    if (s.typedBefore) from = world(s.fx, s.fy);
    const std::optional<Point3> p =
        PointTaken(a, s.word, s.word ? 4133 : s.osmode, world(s.px, s.py), from);
    ASSERT_TRUE(p);
    const double tol = AlongTheLine(s) ? 0.05 : 1e-9;
    EXPECT_NEAR(p->x, world(s.x, s.y).x, tol);
    EXPECT_NEAR(p->y, world(s.x, s.y).y, tol);
    EXPECT_NEAR(p->z, 0, 1e-9);
  }
}

// Every snap on a polyline with an arc segment takes the point where it is
// drawn, its plane the world's (at height 10), mirrored (normal (0, 0, -1),
// elevation -10) or tilted (normal (0.6, 0, 0.8)): its ends, middles (the
// arc's too), the arc segment's centre and quadrant, the nearest point, and
// its crossing with a line drawn in its plane, each with its height.
TEST(DrawingWindow, SnapsOnAPolylineInAnyPlaneTakeWhereItIsDrawn) {
  struct Plane {
    const char *name;
    double nx, nz, elevation;
    double offset;  // along the plane's x, to keep the figures apart
    // Where a point of the plane stands, by the arbitrary axis rule worked
    // out by hand: mirrored x → −x, z → −z; tilted x along the world's y,
    // y along (−0.8, 0, 0.6), z along the normal.
    Point3 (*world)(double x, double y, double z);
  } const planes[] = {
      {"world", 0, 1, 10, 0,
       [](double x, double y, double z) {
         return Point3{x, y, z};
       }},
      {"mirrored", 0, -1, -10, -60,
       [](double x, double y, double z) {
         return Point3{-x, y, -z};
       }},
      {"tilted", 0.6, 0.8, 10, 40,
       [](double x, double y, double z) {
         return Point3{-0.8 * y + 0.6 * z, x, 0.6 * y + 0.8 * z};
       }},
  };
  const FigureSnap cases[] = {
      {"END", 0, 0.1, 0.1, 0, 0},
      {"MID", 0, 5.2, 0.1, 5, 0},
      {"MID", 0, 14.95, 5.3, 15, 5},
      {"CEN", 0, 13.54, 8.54, 10, 5},
      {"QUA", 0, 14.9, 5.2, 15, 5},
      {"NEA", 0, 3, 0.1, 3, 0},
      {"INT", 0, 5.1, 10.1, 5, 10},
      {"END", 0, 0.1, 9.9, 0, 10},
      {nullptr, kSnapQuadrant, 14.9, 5.2, 15, 5},
      {nullptr, kSnapCenter, 13.54, 8.54, 10, 5},
      {"PER", 0, 5.3, 0.1, 5, 0, true, 5, 3},
  };
  for (const Plane &pl : planes) {
    SCOPED_TRACE(pl.name);
    ActiveWindow a;
    ASSERT_TRUE(a.shown());
    Drawing &d = a.doc->drawing();
    const double o = pl.offset, e = pl.elevation;
    auto &p = d.add<LwPolyline>("LWPOLYLINE");
    p.setVertices({{o, 0}, {o + 10, 0, 0, 0, 1}, {o + 10, 10}, {o, 10}});
    p.setElevation(e);
    p.setReal(210, pl.nx);
    p.setReal(220, 0);
    p.setReal(230, pl.nz);
    // A line across its last segment, drawn in its plane.
    auto &across = d.add<Line>("LINE");
    across.setStart(pl.world(o + 5, 8, e));
    across.setEnd(pl.world(o + 5, 12, e));
    const Point3 c0 = pl.world(o - 2, -2, e), c1 = pl.world(o + 17, 12, e);
    a.w.refreshDrawing();
    a.w.view().zoomWindow({std::min(c0.x, c1.x), std::min(c0.y, c1.y)},
                          {std::max(c0.x, c1.x), std::max(c0.y, c1.y)}, true);
    for (const FigureSnap &s : cases) {
      SCOPED_TRACE(std::string(s.word ? s.word : "running") + " at " + std::to_string(s.px) + "," +
                   std::to_string(s.py));
      const Point3 click = pl.world(o + s.px, s.py, e);
      std::optional<geom::Point2> from;
      if (s.typedBefore) {
        const Point3 f = pl.world(o + s.fx, s.fy, e);
        from = geom::Point2{f.x, f.y};
      }
      const std::optional<Point3> got =
          PointTaken(a, s.word, s.word ? 4133 : s.osmode, {click.x, click.y}, from);
      ASSERT_TRUE(got);
      const Point3 want = pl.world(o + s.x, s.y, e);
      const double tol = AlongTheLine(s) ? 0.05 : 1e-9;
      EXPECT_NEAR(got->x, want.x, tol);
      EXPECT_NEAR(got->y, want.y, tol);
      EXPECT_NEAR(got->z, want.z, 1e-9);
    }
  }
}

// A window or crossing with Shift held takes what it catches out of the
// objects chosen: ERASE erases only what is left.
TEST(DrawingWindow, ShiftWithAWindowTakesOutOfTheSelection) {
  ActiveWindow a;
  ASSERT_TRUE(a.shown());
  DrawingWindow &w = a.w;
  ShowSnapSample(w, *a.doc);
  ModelSpace ms = a.doc->GetModelSpace();
  const std::uint64_t circle = ms.Item(2).value.get()->handle();
  const ViewTransform &v = w.view().view();
  Steps steps(w);
  steps.Click(-1, -7);
  steps.Click(37, 7);
  // A crossing over the two lines, Shift held.
  steps.steps.push_back([&] {
    QTest::mouseClick(&w.view(), Qt::LeftButton, Qt::ShiftModifier, v.toScreen(8, 3).toPoint());
    QTest::mouseClick(&w.view(), Qt::LeftButton, Qt::ShiftModifier, v.toScreen(1, -1).toPoint());
  });
  steps.Type("");
  w.commandPanel().runCommand("ERASE");
  EXPECT_TRUE(steps.steps.empty());
  ASSERT_EQ(ms.Count(), 2);
  EXPECT_NE(ms.Item(0).value.get()->handle(), circle);
  EXPECT_NE(ms.Item(1).value.get()->handle(), circle);
  const QStringList history = w.commandPanel().history();
  EXPECT_FALSE(history.join("\n").contains("重复")) << history.join("\n").toStdString();
}

// PAN drags the view with the mouse until Enter, ZOOM's Enter zooms as the
// mouse is dragged up until Esc; U gives back the view each left.
TEST(DrawingWindow, PanAndZoomInRealTime) {
  ActiveWindow a;
  ASSERT_TRUE(a.shown());
  DrawingWindow &w = a.w;
  ShowSnapSample(w, *a.doc);
  w.view().zoomWindow({-2, -8}, {38, 8}, true);
  const struct {
    const char *command;
    QPoint by;
    bool zoom;
    Qt::Key end;  // the key that ends it
  } cases[] = {
      {"PAN", {50, -30}, false, Qt::Key_Return},
      {"ZOOM", {0, -80}, true, Qt::Key_Escape},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.command);
    w.refreshDrawing();
    const View before = a.doc->view;
    const ViewTransform shown = w.view().view();
    const QPoint from(w.view().width() / 2, w.view().height() / 2);
    Steps steps(w);
    if (c.zoom) steps.Type("");
    steps.steps.push_back([&] {
      EXPECT_EQ(w.commandPanel().prompt(), "按 Esc 或 Enter 键退出。");
      EXPECT_EQ(w.view().mode(), c.zoom ? DrawingView::Mode::DragZoom : DrawingView::Mode::DragPan);
    });
    steps.Drag(from, from + c.by);
    steps.steps.push_back([&] { QTest::keyClick(&w.view(), c.end); });
    w.commandPanel().runCommand(c.command);
    EXPECT_TRUE(steps.steps.empty());
    const ViewTransform after = w.view().view();
    if (c.zoom) {
      EXPECT_GT(after.scale, shown.scale * 1.2);
    } else {
      EXPECT_NEAR(after.cx, shown.cx - c.by.x() / shown.scale, 1e-6);
      EXPECT_NEAR(after.cy, shown.cy + c.by.y() / shown.scale, 1e-6);
    }
    EXPECT_FALSE(w.commandPanel().history().join("\n").contains("未知命令"));
    const View moved = a.doc->view;
    EXPECT_NE(moved.min, before.min);
    w.commandPanel().runCommand("U");
    w.refreshDrawing();
    EXPECT_NEAR(a.doc->view.min.x, before.min.x, 1e-6);
    EXPECT_NEAR(a.doc->view.max.y, before.max.y, 1e-6);
    EXPECT_NEAR(w.view().view().scale, shown.scale, 1e-6 * shown.scale);
  }
}

// F3 turned off holds for every open drawing and for one opened after; on
// again, the same; each drawing keeps its own modes.
TEST(DrawingWindow, F3HoldsForEveryOpenDrawing) {
  ActiveWindow a;
  ASSERT_TRUE(a.shown());
  DrawingWindow &w = a.w;
  Document *first = a.doc;
  first->SetVariable("OSMODE", 1L);
  w.newDrawing();
  Document *second = a.app.ActiveDocument();
  ASSERT_NE(second, first);
  w.refreshDrawing();
  QTest::keyClick(&w.view(), Qt::Key_F3);
  EXPECT_EQ(first->drawing().runningSnaps(), 1 | kSnapOff);
  EXPECT_EQ(second->drawing().runningSnaps(), 4133 | kSnapOff);
  w.newDrawing();
  Document *third = a.app.ActiveDocument();
  EXPECT_EQ(third->drawing().runningSnaps(), 4133 | kSnapOff);
  w.refreshDrawing();
  QTest::keyClick(&w.view(), Qt::Key_F3);
  EXPECT_EQ(first->drawing().runningSnaps(), 1);
  EXPECT_EQ(second->drawing().runningSnaps(), 4133);
  EXPECT_EQ(third->drawing().runningSnaps(), 4133);
}

// At an entity prompt, an override typed shows its mark on the entity under
// the pick box, and the pick's point is that snap, shown in the history.
TEST(DrawingWindow, AnEntityPromptTakesASnapOverride) {
  ActiveWindow a;
  ASSERT_TRUE(a.shown());
  DrawingWindow &w = a.w;
  ShowSnapSample(w, *a.doc);
  Steps steps(w);
  steps.Type("END");
  steps.Click(8.9, 0.05, MarkAt(kSnapEnd, 10, 0));
  auto e = a.doc->GetUtility().GetEntity("选择对象:");
  ASSERT_EQ(e.outcome, InputOutcome::Value);
  EXPECT_EQ(e.value.second.x, 10);
  EXPECT_EQ(e.value.second.y, 0);
  EXPECT_TRUE(w.commandPanel().history().contains("选择对象: 10,0"))
      << w.commandPanel().history().join("\n").toStdString();
}

// The commands' prompts for objects in the window, driven with the mouse:
// a pick on the part to trim trims it, BREAK breaks from where its object
// is picked, a window that catches nothing finds nothing and the selection
// goes on, a pick on nothing says so and asks again, CHANGE's change point,
// LAYER S's and WIPEOUT's defaults take a pick.
TEST(DrawingWindow, CommandsTakeTheirObjectsByTheMouse) {
  struct Row {
    const char *command;
    std::function<void(Steps &)> steps;
    // What the drawing holds after it, the lines made first by handle; the
    // history.
    std::function<void(Drawing &, const std::vector<Line *> &, const QStringList &)> check;
  };
  auto line = [](Line *l) { return std::pair{l->start(), l->end()}; };
  auto near = [](const Point3 &p, double x, double y) {
    return std::hypot(p.x - x, p.y - y) < 0.1;
  };
  const Row rows[] = {
      {"TRIM",
       [](Steps &s) {
         s.Type("");
         s.Click(30, 10);
         s.Type("");
       },
       [&](Drawing &, const std::vector<Line *> &l, const QStringList &) {
         EXPECT_EQ(line(l[1]), std::pair(Point3{0, 10, 0}, Point3{20, 10, 0}));
       }},
      {"BREAK",
       [](Steps &s) {
         s.Click(25, 0);
         s.Click(32, 0);
         s.Type("");
       },
       [&](Drawing &d, const std::vector<Line *> &l, const QStringList &) {
         EXPECT_TRUE(near(l[0]->end(), 25, 0));
         const auto *piece = as<Line>(d.modelSpace().back());
         ASSERT_NE(piece, nullptr);
         EXPECT_TRUE(near(piece->start(), 32, 0));
         EXPECT_EQ(piece->end(), (Point3{40, 0, 0}));
       }},
      {"ERASE",
       [](Steps &s) {
         s.Click(10, 0);
         s.Click(10, -4);
         s.Click(14, -6);
         s.Click(5, 10);
         s.Type("");
       },
       [](Drawing &d, const std::vector<Line *> &, const QStringList &history) {
         EXPECT_EQ(d.modelSpace().size(), 2u);  // the line and the cutter picked are gone
         EXPECT_TRUE(history.contains("选择对象: 找到 0 个"));
       }},
      {"OFFSET",
       [](Steps &s) {
         s.Type("2");
         s.Click(30, -5);
         s.Click(30, 0);
         s.Click(30, -3);
         s.Type("");
       },
       [](Drawing &d, const std::vector<Line *> &, const QStringList &history) {
         const auto *made = as<Line>(d.modelSpace().back());
         ASSERT_NE(made, nullptr);
         EXPECT_NEAR(made->start().y, -2, 1e-9);
         EXPECT_TRUE(history.contains("未选择对象。"));
       }},
      {"CHANGE",
       [](Steps &s) {
         s.Click(30, 0);
         s.Type("");
         s.Click(38, 4);
         s.Type("");
       },
       [&](Drawing &, const std::vector<Line *> &l, const QStringList &) {
         EXPECT_TRUE(near(l[0]->end(), 38, 4));
       }},
      {"LAYER",
       [](Steps &s) {
         s.Type("s");
         s.Type("");
         s.Click(32, 17);
         s.Type("");
       },
       [](Drawing &d, const std::vector<Line *> &, const QStringList &) {
         EXPECT_EQ(d.stringVariable("CLAYER", ""), "路");
       }},
      {"WIPEOUT",
       [](Steps &s) {
         s.Type("");
         s.Click(32, 17);
         s.Type("");
       },
       [](Drawing &d, const std::vector<Line *> &, const QStringList &) {
         EXPECT_EQ(d.modelSpace().back()->type(), "WIPEOUT");
       }},
      // The internal point where it is clicked: no mark, and no end snap
      // pulls it onto the square's corner.
      {"BOUNDARY",
       [](Steps &s) {
         s.Click(30.3, 13.3, [](const std::optional<SnapPoint> &mark) { EXPECT_FALSE(mark); });
         s.Type("");
       },
       [](Drawing &d, const std::vector<Line *> &, const QStringList &) {
         const auto *made = as<LwPolyline>(d.modelSpace().back());
         ASSERT_NE(made, nullptr);
         EXPECT_EQ(made->vertices().size(), 4u);
         EXPECT_NEAR(entityArea(*made).value_or(0), 16, 1e-9);
       }},
      {"ROTATE",
       [](Steps &s) {
         s.Click(10, 0);
         s.Type("");
         s.Click(0, 0);
         s.Type("r");
         s.Type("0");
         s.Type("p");
         s.Click(5, -6);
         s.Click(5, -2);
       },
       [&](Drawing &, const std::vector<Line *> &l, const QStringList &) {
         EXPECT_TRUE(near(l[0]->end(), 0, 40));
       }},
      {"PLINE",
       [](Steps &s) {
         s.Click(2, -5);
         s.Click(8, -5);
         s.Click(12, -7);
         s.Type("u");
         s.Click(8, -2);
         s.Type("");
       },
       [&](Drawing &d, const std::vector<Line *> &, const QStringList &) {
         const auto *made = as<LwPolyline>(d.modelSpace().back());
         ASSERT_NE(made, nullptr);
         ASSERT_EQ(made->vertices().size(), 3u);
         EXPECT_TRUE(near({made->vertices()[2].x, made->vertices()[2].y, 0}, 8, -2));
       }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.command);
    ActiveWindow a;
    ASSERT_TRUE(a.shown());
    DrawingWindow &w = a.w;
    // A line along the X axis, one above it cut by a short line across,
    // and a closed square above on the layer 路.
    Drawing &d = a.doc->drawing();
    std::vector<Line *> lines;
    for (auto [x1, y1, x2, y2] :
         {std::array{0.0, 0.0, 40.0, 0.0}, std::array{0.0, 10.0, 40.0, 10.0},
          std::array{20.0, 5.0, 20.0, 15.0}}) {
      auto &l = d.add<Line>("LINE");
      l.setStart({x1, y1, 0});
      l.setEnd({x2, y2, 0});
      lines.push_back(&l);
    }
    d.addLayer("路");
    auto &square = d.add<LwPolyline>("LWPOLYLINE");
    square.setVertices({{30, 13}, {34, 13}, {34, 17}, {30, 17}});
    square.setClosed(true);
    square.setLayer("路");
    w.refreshDrawing();
    w.view().zoomWindow({-2, -8}, {42, 18}, true);
    Steps steps(w);
    row.steps(steps);
    w.commandPanel().runCommand(row.command);
    row.check(d, lines, w.commandPanel().history());
  }
}

// F3 turns the running snaps off and on, as CAD keeps them in OSMODE, and
// says so; that is no change of the drawing. A new drawing, the one the
// window starts with as one made by 文件 > 新建, snaps with 4133.
TEST(DrawingWindow, F3TurnsTheRunningSnapsOffAndOn) {
  ActiveWindow a;
  ASSERT_TRUE(a.shown());
  DrawingWindow &w = a.w;
  EXPECT_EQ(a.doc->drawing().runningSnaps(), 4133);
  ShowSnapSample(w, *a.doc);
  const std::uint64_t changes = a.doc->drawing().changeCount();
  const QString title = w.windowTitle();
  QTest::keyClick(&w.view(), Qt::Key_F3);
  EXPECT_EQ(a.doc->drawing().runningSnaps(), 4133 | kSnapOff);
  EXPECT_EQ(w.commandPanel().history().back(), "<对象捕捉 关>");
  // A click by a line's end takes no snap now.
  Steps steps(w);
  steps.Click(9.9, 0.1, [](const std::optional<SnapPoint> &mark) { EXPECT_FALSE(mark); });
  auto p = a.doc->GetUtility().GetPoint(std::nullopt, "指定点:");
  ASSERT_TRUE(p.ok());
  EXPECT_NEAR(p.value.x, 9.9, 0.05);
  EXPECT_NE(p.value.x, 10);
  QTest::keyClick(w.commandPanel().lineEdit(), Qt::Key_F3);
  EXPECT_EQ(a.doc->drawing().runningSnaps(), 4133);
  EXPECT_EQ(w.commandPanel().history().back(), "<对象捕捉 开>");
  EXPECT_EQ(a.doc->drawing().changeCount(), changes);
  EXPECT_EQ(w.windowTitle(), title);
  w.newDrawing();
  ASSERT_NE(a.app.ActiveDocument(), a.doc);
  EXPECT_EQ(a.app.ActiveDocument()->drawing().runningSnaps(), 4133);
}

// A prompt that wraps takes its lines below the history's four, at every
// width of the window, and gives them back when it goes; the drawing shows
// the same view after it.
// The command panel of a window, its history holding more lines than it shows.
struct FilledPanel {
  CommandPanel &panel;
  QPlainTextEdit *log;
  QLabel *label;
  double line = 0;  // the height of a line of the history
  explicit FilledPanel(DrawingWindow &w)
      : panel(w.commandPanel()),
        log(panel.findChild<QPlainTextEdit *>("commandHistory")),
        label(panel.findChild<QLabel *>("commandPrompt")) {
    if (!log || !label) return;
    for (int i = 1; i <= 68; ++i) panel.appendHistory(QStringLiteral("属性 %1").arg(i));
    QCoreApplication::processEvents();
    line =
        log->document()->documentLayout()->blockBoundingRect(log->document()->lastBlock()).height();
  }
};

// TEXT's justifications, the longest prompt.
const char *const kJustifyPrompt =
    "输入选项 [左(L)/居中(C)/右(R)/对齐(A)/中间(M)/布满(F)/左上(TL)/中上(TC)/右上(TR)/"
    "左中(ML)/正中(MC)/右中(MR)/左下(BL)/中下(BC)/右下(BR)]:";

TEST(DrawingWindow, ALongPromptNeverCoversTheHistory) {
  ActiveWindow a;
  ASSERT_TRUE(a.shown());
  FilledPanel f(a.w);
  ASSERT_TRUE(f.log && f.label);
  CommandPanel &panel = f.panel;
  QPlainTextEdit *log = f.log;
  QLabel *label = f.label;
  const double line = f.line;
  const QString prompts[] = {
      kJustifyPrompt,
      "选择要修剪的对象，或 [栏选(F)/窗交(C)/放弃(U)]:",
      "指定窗口的角点，输入比例因子 (nX 或 nXP)，或者 [全部(A)/范围(E)/窗口(W)] <实时>:",
      "输入现有块名或 [块=输出文件(=)/整个图形(*)] <定义新图形>:",
      "指定第一点:",
  };
  bool wrapped = false;
  for (const int width : {560, 1000, 1366, 420}) {
    a.w.resize(width, 640);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const int pane = panel.height();
    for (const QString &p : prompts) {
      SCOPED_TRACE(p.toStdString() + " at width " + std::to_string(width));
      const View shown = a.doc->view;
      Steps steps(a.w);
      steps.steps.push_back([&] {
        const QRect history = log->geometry(), prompt = label->geometry();
        EXPECT_EQ(label->text(), p);
        EXPECT_GT(prompt.top(), history.bottom());
        EXPECT_GE(prompt.height(), label->heightForWidth(prompt.width()));
        EXPECT_LE(prompt.bottom(), panel.height());
        EXPECT_GE(log->viewport()->height(), 4 * line);
        wrapped = wrapped || prompt.height() > 2 * label->fontMetrics().height();
        // A prompt of one line takes no height from the drawing.
        if (p == "指定第一点:") {
          EXPECT_EQ(panel.height(), pane);
        }
        QTest::keyClick(panel.lineEdit(), Qt::Key_Escape);
      });
      a.doc->GetUtility().GetKeyword(p.toStdString());
      EXPECT_TRUE(steps.steps.empty());
      EXPECT_EQ(panel.height(), pane);
      EXPECT_EQ(a.doc->view.min, shown.min);
      EXPECT_EQ(a.doc->view.max, shown.max);
    }
  }
  EXPECT_TRUE(wrapped);
}

// The window's size never follows a prompt's length: a long prompt shown in
// a wide window (a maximised one) asks no more width of the window than the
// idle prompt, and the window narrowed (restored) takes the width asked, the
// prompt wrapping into it beside the typing line and the history keeping
// its four whole lines.
TEST(DrawingWindow, AWindowNarrowedAtALongPromptTakesTheWidthAsked) {
  ActiveWindow a;
  ASSERT_TRUE(a.shown());
  FilledPanel f(a.w);
  ASSERT_TRUE(f.log && f.label);
  const auto settle = [] {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  };
  a.w.resize(1366, 700);
  settle();
  const int least = a.w.minimumSizeHint().width();
  for (const int width : {664, 520}) {
    SCOPED_TRACE(width);
    a.w.resize(1366, 700);
    settle();
    Steps steps(a.w);
    steps.steps.push_back([&] {
      settle();
      EXPECT_LE(a.w.minimumSizeHint().width(), least);
      EXPECT_LE(a.w.minimumWidth(), least);
      a.w.resize(width, 700);
      settle();
      EXPECT_EQ(a.w.width(), width);
      const QRect history = f.log->geometry(), prompt = f.label->geometry(),
                  typing = f.panel.lineEdit()->geometry();
      EXPECT_LT(prompt.right(), typing.left());
      EXPECT_LE(typing.right(), f.panel.width());
      EXPECT_GE(typing.width(), 16 * f.panel.lineEdit()->fontMetrics().horizontalAdvance('0'));
      EXPECT_GT(prompt.top(), history.bottom());
      EXPECT_GE(prompt.height(), f.label->heightForWidth(prompt.width()));
      EXPECT_LE(prompt.bottom(), f.panel.height());
      EXPECT_GE(f.log->viewport()->height(), 4 * f.line);
      QTest::keyClick(f.panel.lineEdit(), Qt::Key_Escape);
    });
    a.doc->GetUtility().GetKeyword(kJustifyPrompt);
    EXPECT_TRUE(steps.steps.empty());
    settle();
    EXPECT_EQ(a.w.width(), width);
  }
}

// The prompts for a value take clicks: OFFSET's distance by two (the
// second asked for), TEXT's height and angle from its start point, ZOOM's
// first corner at its first prompt and the other at the next.
TEST(DrawingWindow, ValuePromptsTakeClicks) {
  ActiveWindow a;
  ASSERT_TRUE(a.shown());
  DrawingWindow &w = a.w;
  a.doc->SetVariable("OSMODE", 0L);
  a.doc->GetModelSpace().AddLine({0, 0, 0}, {10, 0, 0});
  w.refreshDrawing();
  w.view().zoomWindow({-10, -10}, {30, 20}, true);
  ModelSpace ms = a.doc->GetModelSpace();
  {
    Steps steps(w);
    steps.escWhenDone = true;
    steps.Click(20, 5);
    steps.Click(20, 10);
    steps.Click(5, 0);
    steps.Click(5, 3);
    steps.Type("");
    w.commandPanel().runCommand("OFFSET");
    EXPECT_TRUE(steps.steps.empty());
    ASSERT_EQ(ms.Count(), 2);
    auto *made = dynamic_cast<Line *>(ms.Item(1).value.get());
    ASSERT_NE(made, nullptr);
    EXPECT_NEAR(made->start().y, 5, 0.1);
    const QStringList history = w.commandPanel().history();
    EXPECT_TRUE(std::any_of(history.begin(), history.end(), [](const QString &l) {
      return l.startsWith("指定第二点: 20");
    })) << history.join("\n").toStdString();
  }
  {
    Steps steps(w);
    steps.escWhenDone = true;
    steps.Click(0, -5);
    steps.Click(0, -2);
    steps.Click(-5, -5);
    steps.steps.push_back([&w] {
      w.commandPanel().lineEdit()->insert(QStringLiteral("路"));
      QTest::keyClick(w.commandPanel().lineEdit(), Qt::Key_Return);
    });
    steps.Type("");
    w.commandPanel().runCommand("TEXT");
    EXPECT_TRUE(steps.steps.empty());
    auto *text = dynamic_cast<Text *>(ms.Item(ms.Count() - 1).value.get());
    ASSERT_NE(text, nullptr);
    EXPECT_NEAR(text->height(), 3, 0.1);
    EXPECT_NEAR(text->rotation(), geom::kPi, 0.02);
  }
  {
    Steps steps(w);
    steps.escWhenDone = true;
    steps.Click(0, 0);
    steps.Click(10, 5);
    w.commandPanel().runCommand("ZOOM");
    EXPECT_TRUE(steps.steps.empty());
    w.refreshDrawing();
    const View v = a.doc->view;
    EXPECT_NEAR((v.min.x + v.max.x) / 2, 5, 0.1);
    EXPECT_NEAR((v.min.y + v.max.y) / 2, 2.5, 0.1);
    EXPECT_LT(v.max.x - v.min.x, 20);
    EXPECT_LE(v.min.x, 0.1);
    EXPECT_GE(v.max.y, 4.9);
  }
}

// END and MID typed before a click take the nearer end, or the middle, of
// the object under the pick box, wherever along it the click lands; the
// mark shows it before the click.
TEST(DrawingWindow, EndAndMidSnapOnTheObjectUnderTheAperture) {
  ActiveWindow a;
  ASSERT_TRUE(a.shown());
  DrawingWindow &w = a.w;
  ShowSnapSample(w, *a.doc);
  Steps steps(w);
  steps.Type("MID");
  steps.Click(8.5, -0.05, MarkAt(kSnapMid, 5, 0));
  steps.Type("END");
  steps.Click(7, 0.05, MarkAt(kSnapEnd, 10, 0));
  steps.Type("");
  const Line *l = DrawnLine(w, *a.doc, steps);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->start(), (Point3{5, 0, 0}));
  EXPECT_EQ(l->end(), (Point3{10, 0, 0}));
}

// The window showing the sample drawing (showFile), as the screenshots take it.
struct SampleShown {
  test::TempDir temp = testDir();
  Application app;
  ScriptedUi ui;
  DrawingWindow w{app, &ui};
  // Whether it came up.
  bool shown() {
    const fs::path file = temp.path / "sample.dxf";
    saveSample(file);
    return showFile(w, file);
  }
};

// With VARNOTH_SHOT=<file.png> (run under a real display, e.g. xvfb-run),
// shows the sample drawing in the window and saves a picture of it.
TEST(DrawingWindow, Screenshot) {
  const char *shot = std::getenv("VARNOTH_SHOT");
  if (!shot) GTEST_SKIP() << "set VARNOTH_SHOT to a PNG path";
  SampleShown s;
  ASSERT_TRUE(s.shown());
  DrawingWindow &w = s.w;
  w.commandPanel().appendHistory(QStringLiteral("命令: 已打开 sample.dxf"));
  w.view().setOsmode(kSnapEnd);
  w.view().beginPoint(geom::Point2{0, 0});
  QPoint near = w.view().view().toScreen(59.6, 0.3).toPoint();
  QTest::mouseMove(&w.view(), near);
  QTest::qWait(200);
  EXPECT_TRUE(w.grab().save(QString::fromUtf8(shot)));
  w.view().endInteraction();
}

// With VARNOTH_SHOT_DXF=<file.dxf> and VARNOTH_SHOT_FILE=<file.png> (under a real display):
// the drawing shown in the window at its extents, or about VARNOTH_SHOT_AT=x,y,scale, with a
// click of a selection at VARNOTH_SHOT_PICK=x,y where given, and a picture of it saved.
TEST(DrawingWindow, ScreenshotOfAFile) {
  const char *dxf = std::getenv("VARNOTH_SHOT_DXF"), *shot = std::getenv("VARNOTH_SHOT_FILE");
  if (!dxf || !shot) GTEST_SKIP() << "set VARNOTH_SHOT_DXF and VARNOTH_SHOT_FILE";
  Application app;
  ScriptedUi ui;
  DrawingWindow w(app, &ui);
  ASSERT_TRUE(showFile(w, dxf));
  DrawingView &view = w.view();
  auto numbers = [](const char *text) {
    std::vector<double> out;
    for (const QString &n : QString::fromUtf8(text ? text : "").split(',', Qt::SkipEmptyParts))
      out.push_back(n.toDouble());
    return out;
  };
  if (const std::vector<double> at = numbers(std::getenv("VARNOTH_SHOT_AT")); at.size() == 3) {
    const double half = 300 / at[2];
    view.zoomWindow({at[0] - half, at[1] - half}, {at[0] + half, at[1] + half}, true);
  }
  if (const std::vector<double> pick = numbers(std::getenv("VARNOTH_SHOT_PICK"));
      pick.size() == 2) {
    view.beginSelection();
    const QPoint p = view.view().toScreen(pick[0], pick[1]).toPoint();
    QTest::mouseMove(&view, p);
    QTest::mouseClick(&view, Qt::LeftButton, {}, p);
    QTest::mouseMove(&view, p + QPoint(40, 40));
  }
  QTest::qWait(300);
  EXPECT_TRUE(w.grab().save(QString::fromUtf8(shot)));
}

// With VARNOTH_SHOT_OVERRIDE=<file.png> (under a real display): F3 pressed
// twice, then LINE with MID typed at its first point, the cursor by the
// middle of the parcel's lower edge, the override's mark shown there.
TEST(DrawingWindow, ScreenshotOfASnapOverride) {
  const char *shot = std::getenv("VARNOTH_SHOT_OVERRIDE");
  if (!shot) GTEST_SKIP() << "set VARNOTH_SHOT_OVERRIDE to a PNG path";
  SampleShown s;
  ASSERT_TRUE(s.shown());
  DrawingWindow &w = s.w;
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTest::keyClick(&w.view(), Qt::Key_F3);
  QTest::keyClick(&w.view(), Qt::Key_F3);
  Steps steps(w);
  steps.Type("MID");
  steps.steps.push_back([&] {
    QTest::mouseMove(&w.view(), w.view().view().toScreen(27, 1).toPoint());
    QTest::qWait(300);
    EXPECT_TRUE(w.grab().save(QString::fromUtf8(shot)));
    QTest::keyClick(&w.view(), Qt::Key_Escape);
  });
  w.commandPanel().runCommand("LINE");
  EXPECT_TRUE(steps.steps.empty());
}

}  // namespace
}  // namespace varnoth::cad
