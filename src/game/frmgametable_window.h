#pragma once

// The game's windows: the game window frmGameTable, the level editor
// frmEditor with its level chooser frmEditLevel, and the high-score table
// frmHighScores. The rules live in engine.h; these classes show them and
// turn keys, menus and timers into calls.

#include <QDialog>
#include <QTimer>
#include <array>
#include <random>

#include "game/engine.h"
#include "game/high_scores.h"
#include "game/levels.h"

class QAction;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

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

// The level chooser "关卡编辑": sets CurrentLevelIndex on OK.
class frmEditLevel : public QDialog {
 public:
  frmEditLevel(LevelStore &store, QWidget *parent = nullptr);
  QListWidget *lstLevels = nullptr;
  QPushButton *cmdOK = nullptr;
  QPushButton *cmdCancel = nullptr;
  void cmdOK_Click();

 private:
  LevelStore &store_;
};

class EditorField;

class frmEditor : public QDialog {
 public:
  frmEditor(Session &session, GameContext &context, QWidget *parent = nullptr);

  void DrawEditorField();
  void SetEditorTitle();
  // Writes every level to its file; says which files could not be written.
  void SaveLevel();
  void PaintTile(int button);
  void mnuFileNewLevel_Click();
  void mnuFileLoadLevel_Click();
  void mnuFileExit_Click();
  // The palette: a button released over picture i.
  void selectTile(int button, int tile);

  int Mouse1Tile = 1;
  int Mouse2Tile = 2;
  bool MouseIsUp = true;
  EditorField *picPlayingField = nullptr;
  QLabel *imgMouse1 = nullptr;
  QLabel *imgMouse2 = nullptr;
  std::array<QLabel *, 9> imgSprite{};
  QLabel *shpTileSelect = nullptr;

 protected:
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  friend class EditorField;
  Session &session_;
  GameContext &context_;
  bool saved_ = false;
};

class frmHighScores : public QDialog {
 public:
  frmHighScores(Session &session, QWidget *parent = nullptr);

  void LoadScores();
  void SaveScores();
  void ResetScores();
  void cmdReset_Click();
  const HighScoreTable &table() const { return table_; }

  std::array<QLabel *, 12> lblName{}, lblScore{}, lblLevel{};

 private:
  void showTable();
  Session &session_;
  HighScoreTable table_;
};

// The end of a game: enters `score` at its rank (the name asked in an input
// box), stores the table and shows it. A score below all twelve rows enters
// nothing and shows nothing. Returns whether the score was entered.
bool check_if_high_score(Session &session, int score, int level, QWidget *owner);

// The main window's item 关 于 > 游戏: writes the built-in levels when the
// level folder is missing, then shows the game window modal.
void youxishou_Click(Session &session, GameContext &context, QWidget *parent);

}  // namespace varnoth::game
