#pragma once

// The rules of the cat-and-mouse game over the level store and the play
// state. The window owns the pictures, labels and timers; the engine reaches
// them only through GameView, so the whole game runs in tests without a
// window. The two timer bodies are CatTick and DieTick.

#include <array>
#include <functional>
#include <string>

#include "game/levels.h"

namespace varnoth::game {

// What the engine paints into a cell: a tile picture (codes 0..8) or a frame
// of the death animation (0..7; frame 7 is plain floor).
struct Picture {
  enum Kind { kTilePicture, kDieFrame } kind = kTilePicture;
  int index = 0;
  friend bool operator==(const Picture &, const Picture &) = default;
};

// The game window as the rules see it.
class GameView {
 public:
  virtual ~GameView() = default;
  virtual void clearBoard() {}
  virtual void paint(int /*row*/, int /*column*/, Picture /*picture*/) {}
  virtual void setCaption(const std::string & /*caption*/) {}
  virtual void showLife(int /*index*/, bool /*visible*/) {}
  virtual void setScoreText(const std::string & /*text*/) {}
  virtual void setCatTimer(bool /*running*/) {}
  virtual void setDieTimer(bool /*running*/) {}
  // The game has ended (last life lost, or the last level cleared): show the
  // status text, disable the pause item, then the high-score check.
  virtual void gameOver(const std::string & /*statusText*/, int /*score*/) {}
};

struct CatRecord {
  int Row = 1;
  int Col = 1;
  long State = 2;  // 0 trapped, 1 hunting, 2 not in play
};

inline constexpr int kMaxScore = 32767;
inline constexpr const char *kGameOverText = "游戏结速！\r\n请按F2";
inline constexpr const char *kGameWonText = "恭喜通关！\r\n请按F2";

class Game {
 public:
  // `random` gives uniform numbers in [0, 1) for the wave placement. The play
  // state outlives a window: SetView points the rules at the window showing it.
  Game(LevelStore &store, GameView &view, std::function<double()> random);
  void SetView(GameView &view) { view_ = &view; }

  LevelStore &store;
  Grid CurrentLevel{};
  std::array<CatRecord, 10> Cats{};
  int Score = 0;
  int Lives = 3;
  int CatCount = 1;
  int MouseX = 0;
  int MouseY = 0;
  bool MouseDead = false;
  bool GameRunning = false;
  bool GamePaused = false;
  int TickCount = 0;
  int DieFrame = 0;

  void StartLevel(int levelIndex, bool resetScore);
  void DrawLevel();
  // Key codes 37 left, 38 up, 39 right, 40 down.
  void MoveMouse(int keyCode);
  void DrawMouseStep(int newRow, int newCol, int oldRow, int oldCol);
  void MoveCats();
  void DrawCatStep(int cat, int rowStep, int colStep, bool trapped);
  void NextCatWave();
  void KillMouse();
  void AddScore(int points);
  // The cat timer's tick and the death timer's tick.
  void CatTick();
  void DieTick();

  // The tile at (row, column); a cell off the board counts as wall.
  int At(int row, int column) const;

 private:
  void Set(int row, int column, int code);
  void PaintTile(int row, int column, int code);
  // The tile put into the level and painted.
  void Place(int row, int column, int code);
  void EndGame(const char *statusText);

  GameView *view_;
  std::function<double()> random_;
};

}  // namespace varnoth::game
