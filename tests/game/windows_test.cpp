#include "game/frmeditor_window.h"
#include "game/frmgametable_window.h"
#include "game/frmhighscores_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "cad/automation/session.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "test_support.h"

namespace varnoth::game {
namespace {

namespace fs = std::filesystem;

// A person at the screen, settings and folders of a test's own.
struct Desk {
  test::TempDir dir{"game_windows"};
  ScriptedUi ui;
  Paths paths{dir.path / "data", dir.path / "work", dir.path / "config"};
  CsSet settings{paths.settingsFile()};
  Session session{ui, settings, paths};
  GameContext context;
  Desk() {
    context.levelFolder = LevelFolder(paths.dataDir());
    EXPECT_FALSE(CreateGameLevels(context.levelFolder));
  }
};

// Closes every modal dialog as soon as it shows, as the person's 确定 would.
struct ModalCloser : QObject {
  int shown = 0;
  ModalCloser() { qApp->installEventFilter(this); }
  ~ModalCloser() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject *o, QEvent *e) override {
    auto *d = qobject_cast<QDialog *>(o);
    if (d && e->type() == QEvent::Show && d->isModal()) {
      ++shown;
      QTimer::singleShot(0, d, [d] { d->close(); });
    }
    return false;
  }
};

void Key(QWidget *w, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

TEST(GameWindow, NewGameMovesPauseAndSpeed) {
  Desk d;
  frmGameTable w(d.session, d.context);
  ASSERT_TRUE(w.loaded());
  EXPECT_EQ(w.windowTitle(), "游戏");
  EXPECT_FALSE(w.mnuGamePause->isEnabled());
  Key(&w, Qt::Key_Left);  // no game yet: nothing moves
  EXPECT_FALSE(d.context.game.GameRunning);

  w.mnuGameNewGame_Click();
  EXPECT_TRUE(w.lblTitle->isHidden());
  EXPECT_TRUE(w.tmrCatTimer.isActive());
  EXPECT_EQ(w.windowTitle(), "游戏 - Level 1");
  EXPECT_EQ(d.context.game.MouseX, 11);
  // The arrow reaches the game even when the debug box has the focus.
  d.context.game.CurrentLevel[10][11] = kFloor;
  Key(w.Text1, Qt::Key_Up);
  EXPECT_EQ(d.context.game.MouseY, 10);

  w.mnuGamePause_Click();
  EXPECT_TRUE(d.context.game.GamePaused);
  EXPECT_FALSE(w.tmrCatTimer.isActive());
  EXPECT_EQ(w.lblStatus->text(), "暂停\nF3继续");
  EXPECT_FALSE(w.lblStatus->isHidden());
  w.mnuGamePause_Click();
  EXPECT_TRUE(w.lblStatus->isHidden());
  EXPECT_TRUE(w.tmrCatTimer.isActive());

  w.mnuSpeed_Click(5);
  EXPECT_EQ(w.tmrCatTimer.interval(), 50);
  EXPECT_TRUE(w.mnuSpeed[5]->isChecked());
  EXPECT_FALSE(w.mnuSpeed[1]->isChecked());
  EXPECT_TRUE(w.tmrCatTimer.isActive());

  w.mnuDebugCurrentLevelArray_Click();
  EXPECT_FALSE(w.Text1->isHidden());
  EXPECT_EQ(w.Text1->toPlainText().split('\n').first().size(), 23);
}

TEST(GameWindow, TickCountStartsAtZeroInEachWindow) {
  Desk d;
  {
    frmGameTable w(d.session, d.context);
    w.mnuGameNewGame_Click();
    for (int i = 0; i < 10; ++i) d.context.game.CatTick();
    EXPECT_EQ(d.context.game.TickCount, 10);
  }
  frmGameTable again(d.session, d.context);
  EXPECT_EQ(d.context.game.TickCount, 0);  // the first bonus comes on the 16th tick again
}

TEST(GameWindow, LevelChoiceAnswers) {
  Desk d;
  frmGameTable w(d.session, d.context);
  struct Case {
    const char *answer;
    bool wrong;
    int level;  // CurrentLevelIndex after
  };
  const Case cases[] = {{"0", true, 0},   {"8", true, 0},    {"abc", true, 0}, {"7.5", true, 0},
                        {"3x", false, 2}, {"6.5", false, 5}, {"", false, 5}};
  for (const Case &c : cases) {
    d.ui.messages.clear();
    d.ui.inputAnswers.push_back(std::string(c.answer));
    w.mnuOptionsLevel_Click();
    EXPECT_EQ(d.ui.inputPrompts.back(), "请输入关卡:    (1-7)");
    EXPECT_EQ(!d.ui.messages.empty() && d.ui.messages[0].text == "Wrong level number!", c.wrong)
        << c.answer;
    EXPECT_EQ(d.context.store.CurrentLevelIndex, c.level) << c.answer;
  }
}

TEST(GameWindow, DamagedLevelSaysWhereAndDoesNotOpen) {
  Desk d;
  WriteText(LevelFilePath(d.context.levelFolder, 2), "0,0,x\r\n");
  frmGameTable w(d.session, d.context);
  EXPECT_FALSE(w.loaded());
  ASSERT_EQ(d.ui.messages.size(), 1u);
  EXPECT_EQ(d.ui.messages[0].title, "Varnoth");
  EXPECT_EQ(d.ui.messages[0].icon, MsgIcon::Stop);
  EXPECT_EQ(d.ui.messages[0].text.rfind("关卡文件有误，游戏无法使用。\r\n", 0), 0u);
  EXPECT_NE(d.ui.messages[0].text.find("00002.tarnel_level，第 1 行\r\n“x”不是格子代码"),
            std::string::npos);
}

TEST(GameWindow, GameOverEntersTheHighScore) {
  Desk d;
  ModalCloser closer;
  frmGameTable w(d.session, d.context);
  w.mnuGameNewGame_Click();
  d.context.game.Score = 75;
  d.context.game.Lives = 1;
  d.ui.inputAnswers.push_back(std::string("小王"));
  d.context.game.KillMouse();
  for (int i = 0; i < 8; ++i) d.context.game.DieTick();
  EXPECT_EQ(w.lblStatus->text(), "游戏结速！\n请按F2");
  EXPECT_FALSE(w.mnuGamePause->isEnabled());
  EXPECT_EQ(closer.shown, 1);  // the table was shown
  auto table = LoadScores(d.settings.store());
  EXPECT_EQ(table[0], (HighScoreRow{"小王", "75", "1"}));
  EXPECT_EQ(d.ui.inputPrompts.back(), "获得分数！\r\n请输入你的大名:");
}

TEST(HighScoreWindow, ResetAsksAndEmptiesOnYes) {
  Desk d;
  HighScoreTable t;
  t[0] = {"a", "10", "2"};
  SaveScores(d.settings.store(), t);
  frmHighScores w(d.session);
  EXPECT_EQ(w.lblScore[0]->text(), "10");
  d.ui.msgAnswers.push_back(MsgResult::No);
  w.cmdReset_Click();
  EXPECT_EQ(d.ui.messages.back().text, "Are you sure?");
  EXPECT_EQ(d.ui.messages.back().defaultButton, MsgDefault::Second);
  EXPECT_EQ(LoadScores(d.settings.store())[0].score, "10");
  d.ui.msgAnswers.push_back(MsgResult::Yes);
  w.cmdReset_Click();
  EXPECT_EQ(LoadScores(d.settings.store()), HighScoreTable{});
  EXPECT_TRUE(w.lblName[0]->text().isEmpty());
  EXPECT_TRUE(d.settings.store().contains(kHighScoreSection, "level11"));
}

TEST(LevelEditor, PaintsWithEachButtonAndSavesOnClose) {
  Desk d;
  ASSERT_FALSE(LoadLevels(d.context.levelFolder, d.context.store));
  d.context.store.CurrentLevelIndex = 5;  // the empty level
  {
    frmEditor editor(d.session, d.context);
    EXPECT_EQ(editor.windowTitle(), "猫捉老鼠 - []");
    QWidget *field = reinterpret_cast<QWidget *>(editor.picPlayingField);
    // A stroke: move to the cell, press, release.
    auto stroke = [field](QPoint at, Qt::MouseButton button) {
      QMouseEvent move(QEvent::MouseMove, at, field->mapToGlobal(at), Qt::NoButton, {}, {});
      QApplication::sendEvent(field, &move);
      QMouseEvent press(QEvent::MouseButtonPress, at, field->mapToGlobal(at), button, button, {});
      QApplication::sendEvent(field, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, at, field->mapToGlobal(at), button, {}, {});
      QApplication::sendEvent(field, &release);
    };
    editor.selectTile(1, kCheese);
    stroke({16 * 3 + 5, 16 * 4 + 5}, Qt::LeftButton);
    EXPECT_EQ(d.context.store.LevelGrids[5][4][3], kCheese);
    stroke({16 * 6 + 2, 16 * 1 + 2}, Qt::RightButton);
    EXPECT_EQ(d.context.store.LevelGrids[5][1][6], kFloor);
    stroke({2, 2}, Qt::MiddleButton);
    EXPECT_EQ(d.context.store.LevelGrids[5][0][0], kWall);
    editor.selectTile(2, kBlock);
    stroke({16 * 22 + 2, 16 * 22 + 2}, Qt::RightButton);  // border cells take paint too
    EXPECT_EQ(d.context.store.LevelGrids[5][22][22], kBlock);
    stroke({369, 369}, Qt::LeftButton);  // beyond the last cell: nothing
    editor.close();
  }
  LevelStore again;
  ASSERT_FALSE(LoadLevels(d.context.levelFolder, again));
  EXPECT_EQ(again.LevelGrids[5][4][3], kCheese);
  EXPECT_EQ(SplitLines(ReadText(LevelFilePath(d.context.levelFolder, 0))).at(23), "\"Level 1\"");
}

TEST(LevelEditor, NewLevelAndTheChooser) {
  Desk d;
  ASSERT_FALSE(LoadLevels(d.context.levelFolder, d.context.store));
  frmEditor editor(d.session, d.context);
  d.ui.inputAnswers.push_back(std::string("新\"关"));
  editor.mnuFileNewLevel_Click();
  EXPECT_TRUE(FileExists(LevelFilePath(d.context.levelFolder, 7)));
  EXPECT_EQ(d.context.store.CurrentLevelIndex, 7);
  EXPECT_EQ(editor.windowTitle(), "猫捉老鼠 - [新'关]");
  EXPECT_EQ(d.ui.inputPrompts.back(), "输入关卡: ");

  frmEditLevel chooser(d.context.store);
  EXPECT_EQ(chooser.lstLevels->count(), 8);
  EXPECT_EQ(chooser.lstLevels->item(2)->text(), "3 - Level 3");
  EXPECT_FALSE(chooser.cmdOK->isEnabled());
  chooser.cmdOK_Click();  // nothing chosen: nothing happens
  EXPECT_EQ(d.context.store.CurrentLevelIndex, 7);
  chooser.lstLevels->setCurrentRow(2);
  chooser.cmdOK_Click();
  EXPECT_EQ(d.context.store.CurrentLevelIndex, 2);

  // Without the template the new level fails and the editor stays.
  fs::remove(LevelTemplatePath(d.context.levelFolder));
  d.ui.messages.clear();
  editor.mnuFileNewLevel_Click();
  ASSERT_EQ(d.ui.messages.size(), 1u);
  EXPECT_EQ(d.ui.messages[0].text, "操作错误！");
  EXPECT_EQ(d.ui.messages[0].title, "退出");
  EXPECT_EQ(d.context.store.LastLevelIndex(), 7);
  EXPECT_EQ(editor.windowTitle(), "猫捉老鼠 - [Level 3]");
}

TEST(LevelEditor, NewLevelClearsTheGameWindowsStatus) {
  Desk d;
  frmGameTable w(d.session, d.context);
  w.lblStatus->setText("游戏结速！\n请按F2");  // as a game over leaves it
  w.lblStatus->show();
  frmEditor editor(d.session, d.context, &w);
  d.ui.inputAnswers.push_back(std::string("八"));
  editor.mnuFileNewLevel_Click();
  EXPECT_EQ(d.context.store.LastLevelIndex(), 7);
  EXPECT_TRUE(w.lblStatus->isHidden());
  EXPECT_FALSE(d.context.game.GameRunning);
}

TEST(GameWindow, FitsTheSmallScreen) {
  Desk d;
  frmGameTable w(d.session, d.context);
  w.show();
  w.mnuDebugCurrentLevelArray_Click();
  QApplication::processEvents();
  EXPECT_LE(w.frameGeometry().width(), 1366);
  EXPECT_LE(w.frameGeometry().height(), 768);
  if (const char *out = std::getenv("VARNOTH_SCREENSHOTS")) {
    w.grab().save(QString(out) + "/game.png");
    frmEditor e(d.session, d.context);
    e.show();
    QApplication::processEvents();
    e.grab().save(QString(out) + "/editor.png");
    frmHighScores h(d.session);
    h.show();
    QApplication::processEvents();
    h.grab().save(QString(out) + "/scores.png");
  }
}

}  // namespace
}  // namespace varnoth::game
