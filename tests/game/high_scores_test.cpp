#include "game/high_scores.h"

#include <gtest/gtest.h>

#include "common/settings.h"
#include "test_support.h"

namespace varnoth::game {
namespace {

HighScoreTable WithScores(std::initializer_list<const char *> scores) {
  HighScoreTable t;
  int i = 0;
  for (const char *s : scores) t[i++] = {std::string("p").append(std::to_string(i)), s, "1"};
  return t;
}

TEST(HighScores, InsertionRank) {
  struct Case {
    const char *name;
    HighScoreTable table;
    int score;
    std::optional<int> rank;
  };
  const Case cases[] = {
      {"empty table", {}, 0, 0},
      {"above equal scores", WithScores({"500", "300", "300"}), 300, 1},
      {"below them", WithScores({"500", "300", "300"}), 299, 3},
      {"zero into the empty rows", WithScores({"500", "300", "300"}), 0, 3},
      {"twelve of 100, 99",
       WithScores(
           {"100", "100", "100", "100", "100", "100", "100", "100", "100", "100", "100", "100"}),
       99, std::nullopt},
      {"twelve of 100, 100",
       WithScores(
           {"100", "100", "100", "100", "100", "100", "100", "100", "100", "100", "100", "100"}),
       100, 0},
      {"a stored text that is no number counts 0", WithScores({"abc"}), 0, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(InsertionRank(c.table, c.score), c.rank) << c.name;
}

TEST(HighScores, ShiftAndStore) {
  HighScoreTable t = WithScores({"9", "8", "7", "6", "5", "4", "3", "2", "1", "1", "1", "0"});
  ShiftScoresDown(t, 1);
  EXPECT_EQ(t[1].score, "8");  // kept until overwritten
  EXPECT_EQ(t[2].score, "8");
  EXPECT_EQ(t[11].score, "1");  // the old last row is gone
  HighScoreTable before = t;
  ShiftScoresDown(t, 11);
  EXPECT_EQ(t, before);

  test::TempDir dir("high_scores");
  IniStore store(dir.path / "v.ini");
  EXPECT_EQ(LoadScores(store), HighScoreTable{});
  SaveScores(store, t);
  EXPECT_EQ(LoadScores(store), t);
  EXPECT_EQ(store.get(kHighScoreSection, "level11"), "1");
}

}  // namespace
}  // namespace varnoth::game
