#include "game/engine.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace varnoth::game {
namespace {

// A view that keeps what the rules show.
struct RecordingView : GameView {
  std::array<bool, 3> lives{true, true, true};
  std::string caption, score;
  bool catTimer = false, dieTimer = false;
  std::vector<std::pair<std::string, int>> endings;
  std::map<std::pair<int, int>, Picture> painted;
  void clearBoard() override { painted.clear(); }
  void paint(int r, int c, Picture p) override { painted[{r, c}] = p; }
  void setCaption(const std::string &t) override { caption = t; }
  void showLife(int i, bool v) override { lives.at(i) = v; }
  void setScoreText(const std::string &t) override { score = t; }
  void setCatTimer(bool on) override { catTimer = on; }
  void setDieTimer(bool on) override { dieTimer = on; }
  void gameOver(const std::string &text, int s) override { endings.emplace_back(text, s); }
};

// A board of floor inside a wall border, with `rows` laid over it from the
// top left: # wall, B block, . floor, M mouse, C cat, h cheese, x box; a
// blank keeps what is there.
Grid Board(std::initializer_list<std::string_view> rows = {}) {
  static constexpr std::string_view kCodes = "#B.MCThxo";
  Grid g{};
  for (int r = 0; r < kBoardSize; ++r)
    for (int c = 0; c < kBoardSize; ++c)
      g[r][c] = (r == 0 || c == 0 || r == 22 || c == 22) ? kWall : kFloor;
  int r = 0;
  for (auto row : rows) {
    for (int c = 0; c < static_cast<int>(row.size()); ++c)
      if (row[c] != ' ') g[r][c] = static_cast<std::int16_t>(kCodes.find(row[c]));
    ++r;
  }
  return g;
}

struct Fixture {
  LevelStore store;
  RecordingView view;
  double next = 0;  // the generator's answer
  Game game{store, view, [this] { return next; }};
  explicit Fixture(std::vector<Grid> levels = {Board()}) {
    store.LevelGrids = std::move(levels);
    store.LevelTitles.assign(store.LevelGrids.size(), "T");
  }
  // A new game as F2 starts it.
  void NewGame() {
    game.StartLevel(store.CurrentLevelIndex, true);
    game.DrawLevel();
    game.GameRunning = true;
  }
  // Puts the mouse at (r, c) and removes the first cat from the board.
  void MouseAt(int r, int c) {
    game.CurrentLevel[game.MouseY][game.MouseX] = kFloor;
    game.CurrentLevel[2][2] = kFloor;
    game.Cats[0].State = 2;
    game.MouseY = r;
    game.MouseX = c;
    game.CurrentLevel[r][c] = kMouse;
  }
  // Puts hunting cat i at (r, c).
  void CatAt(int i, int r, int c) {
    game.Cats[i] = {r, c, 1};
    game.CurrentLevel[r][c] = kCat;
  }
};

TEST(GameRules, StartPlacesTheMouseAndTheFirstCat) {
  Fixture f({Board({"", "", "  B"})});
  f.NewGame();
  EXPECT_EQ(f.view.caption, "游戏 - T");
  EXPECT_EQ(f.game.MouseX, 11);
  EXPECT_EQ(f.game.CurrentLevel[11][11], kMouse);
  EXPECT_EQ(f.game.CurrentLevel[2][2], kCat);  // the block there is overwritten
  EXPECT_EQ(f.game.Cats[0].State, 1);
  EXPECT_EQ(f.game.Cats[1].State, 2);
  EXPECT_EQ(f.view.painted.size(), 529u);
}

TEST(GameRules, MouseMovesAndPushes) {
  struct Case {
    const char *name;
    std::string_view row;  // row 5 from column 0; the mouse at column 1 moves right
    std::string_view after;
    int mouseCol;
    int score;
    bool dead;
  };
  const Case cases[] = {
      {"floor", "#M.", "#.M", 2, 0, false},
      {"cheese scores", "#Mh", "#.M", 2, 50, false},
      {"row toward a wall", "#MBBB#", "#MBBB#", 1, 0, false},
      {"row toward floor", "#MBBB.", "#.MBBB", 2, 0, false},
      {"push buries cheese", "#MBh", "#.MB", 2, 0, false},
      {"inert tile consumed", "#MxB.", "#.MBB", 2, 0, false},
      {"cat stops a push", "#MBC.", "#MBC.", 1, 0, false},
      {"running into a cat", "#MC", "#MC", 1, 0, true},
  };
  for (const Case &c : cases) {
    Fixture f;
    f.NewGame();
    f.MouseAt(5, 1);
    for (int col = 0; col < static_cast<int>(c.row.size()); ++col)
      f.game.CurrentLevel[5][col] =
          static_cast<std::int16_t>(std::string_view("#B.MCThxo").find(c.row[col]));
    f.game.MoveMouse(39);
    std::string after;
    for (int col = 0; col < static_cast<int>(c.after.size()); ++col)
      after += "#B.MCThxo"[f.game.CurrentLevel[5][col]];
    EXPECT_EQ(after, c.after) << c.name;
    EXPECT_EQ(f.game.MouseX, c.mouseCol) << c.name;
    EXPECT_EQ(f.game.Score, c.score) << c.name;
    EXPECT_EQ(f.game.MouseDead, c.dead) << c.name;
  }
}

TEST(GameRules, RowsAtTheBoardEdgeAndPausedMiceStay) {
  Fixture f({Board({"", "", "", "", "", "#.........MBBBBBBBBBBBB"})});
  f.NewGame();
  ASSERT_EQ(f.game.MouseX, 10);
  f.game.MoveMouse(39);  // the row reaches the board's last cell
  EXPECT_EQ(f.game.MouseX, 10);
  EXPECT_EQ(f.game.CurrentLevel[5][11], kBlock);
  f.game.MoveMouse(38);
  EXPECT_EQ(f.game.MouseY, 4);
  f.game.GamePaused = true;
  f.game.MoveMouse(40);
  EXPECT_EQ(f.game.MouseY, 4);
}

TEST(GameRules, CatsTryTheirStepsInOrder) {
  // Cat at (5, 5), mouse at (9, 9): preferred step (+1, +1). Blocked cells
  // are listed; the cat takes the first free cell of the trial order.
  struct Case {
    std::set<std::pair<int, int>> blocked;
    std::pair<int, int> expected;
  };
  const Case cases[] = {
      {{}, {6, 6}},
      {{{5, 6}, {6, 5}}, {6, 6}},  // between two blocks touching at a corner
      {{{6, 6}}, {6, 5}},
      {{{6, 6}, {6, 5}}, {6, 4}},
      {{{6, 6}, {6, 5}, {6, 4}}, {5, 6}},
      {{{6, 6}, {6, 5}, {6, 4}, {5, 6}}, {5, 4}},
      {{{6, 6}, {6, 5}, {6, 4}, {5, 6}, {5, 4}}, {4, 6}},
  };
  for (const Case &c : cases) {
    Fixture f;
    f.NewGame();
    f.MouseAt(9, 9);
    f.CatAt(0, 5, 5);
    for (auto [r, col] : c.blocked) f.game.CurrentLevel[r][col] = kBlock;
    f.game.MoveCats();
    EXPECT_EQ(std::make_pair(f.game.Cats[0].Row, f.game.Cats[0].Col), c.expected)
        << c.blocked.size();
    EXPECT_EQ(f.game.CurrentLevel[5][5], kFloor);
  }
}

TEST(GameRules, TwoCatsReachTheMouseInOneTick) {
  Fixture f;
  f.NewGame();
  f.MouseAt(9, 9);
  f.game.CatCount = 2;
  f.CatAt(0, 8, 8);
  f.CatAt(1, 10, 10);
  f.game.MoveCats();
  // The first kills the mouse and takes its cell; the second steps on as usual.
  EXPECT_TRUE(f.game.MouseDead);
  EXPECT_EQ(std::make_pair(f.game.Cats[0].Row, f.game.Cats[0].Col), std::make_pair(9, 9));
  EXPECT_EQ(std::make_pair(f.game.Cats[1].Row, f.game.Cats[1].Col), std::make_pair(9, 11));
  for (int i = 0; i < 8; ++i) f.game.DieTick();
  EXPECT_EQ(f.game.Lives, 2);  // one life lost
}

TEST(GameRules, TrappedCatsHuntAgainThenTurnToCheese) {
  Fixture f;
  f.NewGame();
  f.MouseAt(15, 15);
  f.game.CatCount = 2;
  f.CatAt(0, 5, 5);
  f.CatAt(1, 20, 2);  // still hunting, so the wave goes on
  for (int r = 4; r <= 6; ++r)
    for (int c = 4; c <= 6; ++c)
      if (r != 5 || c != 5) f.game.CurrentLevel[r][c] = kBlock;
  f.game.MoveCats();
  EXPECT_EQ(f.game.Cats[0].State, 0);
  EXPECT_EQ(f.view.painted[(std::pair{5, 5})], (Picture{Picture::kTilePicture, kTrappedCat}));
  f.game.CurrentLevel[6][6] = kFloor;  // a freed neighbour
  f.game.MoveCats();
  EXPECT_EQ(f.game.Cats[0].State, 1);
  EXPECT_EQ(f.game.CurrentLevel[6][6], kCat);
  // Nobody hunting at the start of a tick: no cat moves, the trapped ones
  // become cheese and a wave of three comes.
  f.game.Cats[0].State = 0;
  f.game.Cats[1].State = 0;
  f.next = 0.0;
  f.game.MoveCats();
  EXPECT_EQ(f.game.CurrentLevel[6][6], kCheese);
  EXPECT_EQ(f.game.CurrentLevel[f.game.Cats[2].Row][f.game.Cats[2].Col], kCat);
  EXPECT_EQ(f.game.CatCount, 3);
  std::set<std::pair<int, int>> places;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f.game.Cats[i].State, 1);
    places.emplace(f.game.Cats[i].Row, f.game.Cats[i].Col);
  }
  EXPECT_EQ(places.size(), 3u);
}

TEST(GameRules, WavePlacementOnACrowdedBoard) {
  Fixture f;
  f.NewGame();
  for (auto &row : f.game.CurrentLevel) row.fill(kBlock);
  f.game.CurrentLevel[3][4] = kFloor;
  f.game.CurrentLevel[21][21] = kFloor;
  f.game.CurrentLevel[22][5] = kFloor;  // row 22 never takes a cat
  f.game.CatCount = 2;
  f.game.Cats[0].State = 0;
  f.game.Cats[1].State = 0;
  f.next = 0.99;
  f.game.NextCatWave();
  EXPECT_EQ(f.game.CatCount, 3);
  EXPECT_EQ(f.game.CurrentLevel[3][4], kCat);
  EXPECT_EQ(f.game.CurrentLevel[21][21], kCat);
  EXPECT_EQ(f.game.CurrentLevel[22][5], kFloor);
  EXPECT_EQ(f.game.Cats[2].State, 2);
}

TEST(GameRules, FiveCatWaveStartsTheNextLevelAndTheLastOneWins) {
  Fixture f({Board(), Board()});
  f.NewGame();
  f.game.Score = 120;
  f.game.Lives = 1;
  f.game.CatCount = 5;
  for (int i = 0; i < 5; ++i) f.game.Cats[i].State = 0;
  f.game.MoveCats();
  EXPECT_EQ(f.store.CurrentLevelIndex, 1);
  EXPECT_EQ(f.game.Lives, 3);
  EXPECT_EQ(f.game.Score, 120);
  EXPECT_EQ(f.game.CatCount, 1);
  f.game.CatCount = 5;
  for (int i = 0; i < 5; ++i) f.game.Cats[i].State = 0;
  f.game.MoveCats();
  ASSERT_EQ(f.view.endings.size(), 1u);
  EXPECT_EQ(f.view.endings[0], std::make_pair(std::string(kGameWonText), 120));
  EXPECT_FALSE(f.game.GameRunning);
}

TEST(GameRules, DeathLivesAndGameOver) {
  Fixture f;
  f.NewGame();
  f.MouseAt(5, 1);
  f.game.CurrentLevel[5][2] = kCat;
  f.game.Score = 35;
  f.game.MoveMouse(39);  // runs into the cat
  EXPECT_TRUE(f.view.dieTimer);
  EXPECT_FALSE(f.view.catTimer);
  for (int i = 0; i < 8; ++i) f.game.DieTick();
  EXPECT_EQ(f.view.painted[(std::pair{5, 1})], (Picture{Picture::kDieFrame, 7}));
  EXPECT_EQ(f.game.CurrentLevel[5][1], kFloor);  // the dead mouse's cell
  EXPECT_EQ(f.game.Lives, 2);
  EXPECT_FALSE(f.view.lives[2]);
  EXPECT_EQ(f.game.MouseX, 11);
  EXPECT_EQ(f.game.CurrentLevel[11][11], kMouse);
  EXPECT_TRUE(f.view.catTimer);
  for (int death = 0; death < 2; ++death) {
    f.game.KillMouse();
    for (int i = 0; i < 8; ++i) f.game.DieTick();
  }
  EXPECT_EQ(f.game.Lives, 0);
  ASSERT_EQ(f.view.endings.size(), 1u);
  EXPECT_EQ(f.view.endings[0], std::make_pair(std::string("游戏结速！\r\n请按F2"), 35));
  EXPECT_FALSE(f.view.catTimer);
  EXPECT_FALSE(f.game.GameRunning);
}

TEST(GameRules, TimeBonusAndScoreText) {
  Fixture f;
  f.NewGame();
  f.MouseAt(20, 20);
  for (int i = 0; i < 15; ++i) f.game.CatTick();
  EXPECT_EQ(f.game.Score, 0);
  f.game.CatTick();
  EXPECT_EQ(f.game.Score, 5);
  f.game.Score = 945;
  f.game.AddScore(5);
  EXPECT_EQ(f.view.score, "Score: 950");
  f.game.AddScore(50);
  EXPECT_EQ(f.view.score, "Score: 1,000");
  f.game.Score = 32760;
  f.game.AddScore(50);
  EXPECT_EQ(f.game.Score, kMaxScore);
}

}  // namespace
}  // namespace varnoth::game
