/*
 * Keeps the high-score table in the settings store as 36 text values and finds where a new score
 * enters. Scores stay text throughout; ScoreValue turns them into numbers only for comparison.
 */
#include "game/high_scores.h"

#include <string_view>
#include <utility>
#include <vector>

#include "common/settings.h"
#include "common/vberror.h"

namespace varnoth::game {

double ScoreValue(const std::string &text) {
  return LeadingNumberOr0(text);  // 0 also beyond any score
}

std::optional<int> InsertionRank(const HighScoreTable &table, int score) {
  for (int i = 0; i < static_cast<int>(table.size()); ++i)
    if (!(ScoreValue(table[i].score) > score)) return i;
  return std::nullopt;
}

void ShiftScoresDown(HighScoreTable &table, int row) {
  // Runs from the bottom up so that each row is copied before it is overwritten; k >= 0 keeps a
  // negative row from reading before the table.
  for (int k = 10; k >= row && k >= 0; --k) table[k + 1] = table[k];
}

HighScoreTable LoadScores(const IniStore &store) {
  HighScoreTable t;
  for (int i = 0; i < 12; ++i) {
    auto n = std::to_string(i);
    t[i] = {store.get(kHighScoreSection, "name" + n), store.get(kHighScoreSection, "score" + n),
            store.get(kHighScoreSection, "level" + n)};
  }
  return t;
}

void SaveScores(IniStore &store, const HighScoreTable &table) {
  std::vector<std::pair<std::string, std::string>> values;
  for (int i = 0; i < 12; ++i) {
    auto n = std::to_string(i);
    values.emplace_back("name" + n, table[i].name);
    values.emplace_back("score" + n, table[i].score);
    values.emplace_back("level" + n, table[i].level);
  }
  store.setMany(kHighScoreSection, values);
}

}  // namespace varnoth::game
