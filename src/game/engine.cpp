#include "game/engine.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/numfmt.h"

namespace varnoth::game {

namespace {
bool OnBoard(int row, int column) {
  return row >= 0 && row < kBoardSize && column >= 0 && column < kBoardSize;
}

// The next step in a trial order: one less, below -1 round to +1.
int NextStep(int step) { return step - 1 < -1 ? 1 : step - 1; }

int Toward(int from, int to) { return from < to ? 1 : (from > to ? -1 : 0); }
}  // namespace

Game::Game(LevelStore &levels, GameView &view, std::function<double()> random)
    : store(levels), view_(&view), random_(std::move(random)) {}

int Game::At(int row, int column) const {
  return OnBoard(row, column) ? CurrentLevel[row][column] : int{kWall};
}

void Game::Set(int row, int column, int code) {
  if (OnBoard(row, column)) CurrentLevel[row][column] = static_cast<std::int16_t>(code);
}

void Game::PaintTile(int row, int column, int code) {
  view_->paint(row, column, {Picture::kTilePicture, code});
}

void Game::Place(int row, int column, int code) {
  Set(row, column, code);
  PaintTile(row, column, code);
}

void Game::StartLevel(int levelIndex, bool resetScore) {
  CurrentLevel = store.LevelGrids.at(levelIndex);
  view_->setCaption("游戏 - " + store.LevelTitles.at(levelIndex));
  CatCount = 1;
  Lives = 3;
  if (resetScore) Score = 0;
  for (int i = 0; i < 3; ++i) view_->showLife(i, true);
  MouseDead = false;
  GamePaused = false;
}

void Game::DrawLevel() {
  view_->clearBoard();
  MouseX = MouseY = 0;
  for (int r = 0; r < kBoardSize; ++r) {
    for (int c = 0; c < kBoardSize; ++c) {
      PaintTile(r, c, CurrentLevel[r][c]);
      if (CurrentLevel[r][c] == kMouse) {
        MouseX = c;
        MouseY = r;
      }
    }
  }
  if (MouseY == 0 || MouseX == 0) {
    MouseX = MouseY = 11;
    Place(11, 11, kMouse);
  }
  Cats[0] = {2, 2, 1};
  Place(2, 2, kCat);
  for (int i = 1; i < static_cast<int>(Cats.size()); ++i) Cats[i] = {1, 1, 2};
}

void Game::MoveMouse(int keyCode) {
  if (MouseDead || GamePaused) return;
  int dr = 0, dc = 0;
  switch (keyCode) {
    case 37:
      dc = -1;
      break;
    case 39:
      dc = 1;
      break;
    case 38:
      dr = -1;
      break;
    case 40:
      dr = 1;
      break;
    default:
      return;
  }
  const int tr = MouseY + dr, tc = MouseX + dc;
  auto moveTo = [&] {
    DrawMouseStep(tr, tc, MouseY, MouseX);
    MouseY = tr;
    MouseX = tc;
  };
  switch (At(tr, tc)) {
    case kFloor:
      moveTo();
      return;
    case kCheese:
      AddScore(50);
      moveTo();
      return;
    case kCat:
      KillMouse();
      return;
    default:
      break;
  }
  // A row of blocks (and inert tiles) is pushed one cell when floor or cheese
  // lies beyond it before a wall, a cat or the board's edge.
  for (int r = tr, c = tc; OnBoard(r, c); r += dr, c += dc) {
    int code = At(r, c);
    if (code == kWall || code == kCat) return;
    if (code == kFloor || code == kCheese) {
      Set(tr, tc, kFloor);
      Place(r, c, kBlock);
      moveTo();
      return;
    }
  }
}

void Game::DrawMouseStep(int newRow, int newCol, int oldRow, int oldCol) {
  Place(oldRow, oldCol, kFloor);
  Place(newRow, newCol, kMouse);
}

void Game::MoveCats() {
  bool hunting = false;
  for (int i = 0; i < CatCount; ++i) hunting = hunting || Cats[i].State == 1;
  if (!hunting) {
    NextCatWave();
    return;
  }
  for (int i = 0; i < CatCount; ++i) {
    CatRecord &cat = Cats[i];
    if (cat.State != 0 && cat.State != 1) continue;
    const int dr = Toward(cat.Row, MouseY), dc = Toward(cat.Col, MouseX);
    bool moved = false;
    for (int pass = 0, rs = dr; pass < 3 && !moved; ++pass, rs = NextStep(rs)) {
      for (int trial = 0, cs = dc; trial < 3 && !moved; ++trial, cs = NextStep(cs)) {
        int code = At(cat.Row + rs, cat.Col + cs);
        if (code == kFloor) {
          DrawCatStep(i, rs, cs, false);
          moved = true;
        } else if (code == kMouse) {
          KillMouse();
          DrawCatStep(i, rs, cs, false);
          moved = true;
        }
      }
    }
    if (!moved) DrawCatStep(i, 0, 0, true);
  }
}

void Game::DrawCatStep(int cat, int rowStep, int colStep, bool trapped) {
  CatRecord &c = Cats[cat];
  Place(c.Row, c.Col, kFloor);
  c.Row += rowStep;
  c.Col += colStep;
  c.State = trapped ? 0 : 1;
  Set(c.Row, c.Col, kCat);
  PaintTile(c.Row, c.Col, trapped ? kTrappedCat : kCat);
}

void Game::NextCatWave() {
  if (CatCount + 1 > 5) {
    CatCount = 1;
    if (store.CurrentLevelIndex + 1 > store.LastLevelIndex()) {
      EndGame(kGameWonText);  // the last level is cleared
      return;
    }
    store.CurrentLevelIndex += 1;
    StartLevel(store.CurrentLevelIndex, false);
    DrawLevel();
    return;
  }
  for (int i = 0; i < CatCount; ++i) {
    if (Cats[i].State != 0) continue;
    Place(Cats[i].Row, Cats[i].Col, kCheese);
  }
  CatCount += 1;
  // New cats land on free floor cells of rows and columns 0..21, drawn from
  // one generator; a board with too few free cells gets fewer cats.
  std::vector<std::pair<int, int>> free;
  for (int r = 0; r < kBoardSize - 1; ++r)
    for (int c = 0; c < kBoardSize - 1; ++c)
      if (CurrentLevel[r][c] == kFloor) free.emplace_back(r, c);
  for (int k = 0; k < CatCount; ++k) {
    if (free.empty()) {
      Cats[k] = {1, 1, 2};
      continue;
    }
    auto j = static_cast<std::size_t>(random_() * static_cast<double>(free.size()));
    j = std::min(j, free.size() - 1);
    auto [r, c] = free[j];
    free.erase(free.begin() + static_cast<std::ptrdiff_t>(j));
    Place(r, c, kCat);
    Cats[k] = {r, c, 1};
  }
}

void Game::KillMouse() {
  MouseDead = true;
  view_->setCatTimer(false);
  view_->setDieTimer(true);
}

void Game::AddScore(int points) {
  Score = std::min(kMaxScore, Score + points);
  view_->setScoreText("Score: " + NumberPattern(Score, "#,###,###"));
}

void Game::CatTick() {
  if (TickCount == 15) {
    AddScore(5);
    TickCount = 0;
  }
  MoveCats();
  TickCount += 1;
}

void Game::DieTick() {
  view_->paint(MouseY, MouseX, {Picture::kDieFrame, DieFrame});
  DieFrame += 1;
  if (DieFrame < 8) return;
  DieFrame = 0;
  view_->setDieTimer(false);
  MouseDead = false;
  Lives -= 1;
  if (Lives >= 0 && Lives < 3) view_->showLife(Lives, false);
  if (Lives <= 0) {
    EndGame(kGameOverText);
    return;
  }
  for (const CatRecord &c : Cats)
    if (c.State == 0 || c.State == 1) PaintTile(c.Row, c.Col, kCat);
  // A mouse that ran into a cat leaves its cell as floor.
  if (At(MouseY, MouseX) == kMouse) Set(MouseY, MouseX, kFloor);
  MouseX = MouseY = 11;
  Place(11, 11, kMouse);
  // A death that ends during a pause leaves the cats waiting for the resume.
  if (!GamePaused) view_->setCatTimer(true);
}

void Game::EndGame(const char *statusText) {
  GameRunning = false;
  view_->setCatTimer(false);
  view_->gameOver(statusText, Score);
}

}  // namespace varnoth::game
