#pragma once

// The game's high-score table frmHighScores (排名): twelve rows of name,
// score and level, kept in the settings; and the end of a game entering its
// score there.

#include <QDialog>
#include <array>

#include "game/high_scores.h"

class QLabel;

namespace varnoth {
class Session;
}

namespace varnoth::game {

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

}  // namespace varnoth::game
