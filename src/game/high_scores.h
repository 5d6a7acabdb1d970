#pragma once

// The high-score table: twelve rows of name, score and level, row 0 the
// best, kept in the section "high scores" of the settings file under the
// keys "name0" … "name11", "score0" …, "level0" ….

#include <array>
#include <optional>
#include <string>

namespace varnoth {
class IniStore;
}

namespace varnoth::game {

struct HighScoreRow {
  std::string name, score, level;
  friend bool operator==(const HighScoreRow &, const HighScoreRow &) = default;
};
using HighScoreTable = std::array<HighScoreRow, 12>;

inline constexpr const char *kHighScoreSection = "high scores";

// The value a row's score text counts as: the number at its start (0 when
// there is none, an empty text included).
double ScoreValue(const std::string &text);
// The row a new score enters at: the first row whose score is not greater
// (so a new score goes above an equal one); none when every row is greater.
std::optional<int> InsertionRank(const HighScoreTable &table, int score);
// Moves the rows from `row` to 10 down by one; the old last row is lost and
// `row` keeps its texts until overwritten. Row 11 moves nothing.
void ShiftScoresDown(HighScoreTable &table, int row);

// The stored table (missing keys read as empty texts).
HighScoreTable LoadScores(const IniStore &store);
// Stores all 36 values in one write. Throws FileError when it cannot be written.
void SaveScores(IniStore &store, const HighScoreTable &table);

}  // namespace varnoth::game
