#pragma once

// The game window frmGameTable, its board and the play state kept between
// two openings. The rules live in engine.h; this class shows them and turns
// keys, menus and timers into calls. The level editor and the high-score
// table are frmeditor_window.h and frmhighscores_window.h.

#include <QDialog>
#include <QTimer>
#include <array>
#include <random>

#include "game/engine.h"
#include "game/levels.h"

class QAction;
class QLabel;
class QPlainTextEdit;

namespace varnoth {
class Session;
}

namespace varnoth::game {

// The level store and the play state, kept from one opening of the game
// window to the next.
struct GameContext {
  GameContext();
  LevelStore store;
  GameView idle;  // the view while no window shows the game
  std::mt19937 rng;
  Game game;
  std::filesystem::path levelFolder;
};

// The title the game's messages and input boxes carry.
inline constexpr const char *kGameMessageTitle = "Varnoth";

// The board: a picture that keeps what is painted on it.
class GameBoard : public QWidget {
 public:
  explicit GameBoard(QWidget *parent = nullptr);
  void clear();
  void showBackground();
  void paintCell(int row, int column, const QPixmap &picture);
  const QImage &image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  QImage image_;
};

class frmGameTable : public QDialog, public GameView {
 public:
  frmGameTable(Session &session, GameContext &context, QWidget *parent = nullptr);
  ~frmGameTable() override;

  // Whether the levels were loaded; when not, the window has said why and
  // is not to be shown.
  bool loaded() const { return loaded_; }

  void mnuGameNewGame_Click();
  void mnuGamePause_Click();
  void mnuGameHighScores_Click();
  void mnuSurrender_Click();
  void mnuGameExit_Click();
  void mnuOptionsLevel_Click();
  void mnuSpeed_Click(int index);
  void mnuLevelEditor_Click();
  void mnuDebugCurrentLevelArray_Click();
  void guanyu_Click(int index);
  // Arrow keys (37..40) while a game runs.
  void Form_KeyDown(int keyCode);

  // GameView
  void clearBoard() override;
  void paint(int row, int column, Picture picture) override;
  void setCaption(const std::string &caption) override;
  void showLife(int index, bool visible) override;
  void setScoreText(const std::string &text) override;
  void setCatTimer(bool running) override;
  void setDieTimer(bool running) override;
  void gameOver(const std::string &statusText, int score) override;

  QTimer tmrCatTimer;
  QTimer tmrDieAnimation;
  bool SurrenderConfirmed = false;
  GameBoard *picGameTable = nullptr;
  QLabel *lblScore = nullptr;
  QLabel *lblTitle = nullptr;
  QLabel *lblStatus = nullptr;
  std::array<QLabel *, 3> imgLife{};
  QPlainTextEdit *Text1 = nullptr;
  QAction *mnuGamePause = nullptr;
  std::array<QAction *, 6> mnuSpeed{};

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

 private:
  void Form_Load();
  void buildMenus();
  void showStatus(const QString &text);

  Session &session_;
  GameContext &context_;
  Game &game_;
  bool loaded_ = false;
};

// The main window's item 关 于 > 游戏: writes the built-in levels when the
// level folder is missing, then shows the game window modal.
void youxishou_Click(Session &session, GameContext &context, QWidget *parent);

}  // namespace varnoth::game
