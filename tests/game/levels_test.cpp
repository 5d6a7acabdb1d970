#include "game/levels.h"

#include <gtest/gtest.h>

#include "common/textfile.h"
#include "test_support.h"

namespace varnoth::game {
namespace {

namespace fs = std::filesystem;

// The text of a level whose every cell is `code`, with the title line given.
std::string UniformLevel(std::string_view code, std::string_view titleLine) {
  std::string row;
  for (int c = 0; c < kBoardSize; ++c) row.append(c ? "," : "").append(code);
  std::string text;
  for (int r = 0; r < kBoardSize; ++r) text += row + "\r\n";
  return text + std::string(titleLine) + "\r\n";
}

TEST(LevelPaths, PaddingAndSeparators) {
  EXPECT_EQ(AddBackslash(""), "");
  EXPECT_EQ(AddBackslash("a/"), "a/");
  EXPECT_EQ(AddBackslash("a"), "a/");
  EXPECT_EQ(PadLeft("12", 5, '0'), "00012");
  EXPECT_EQ(PadLeft("1234567", 5, '0'), "1234567");
  EXPECT_EQ(LevelFilePath("/x/Levels", 12).string(), "/x/Levels/00012.tarnel_level");
}

TEST(LevelReader, FieldRules) {
  struct Case {
    const char *name;
    std::string text;
    bool ok;
    int firstCode;
    std::string title;
    int errorLine;
  };
  std::string shifted = UniformLevel("2", "T");
  shifted.insert(shifted.find("\r\n"), ",1");  // a row of 24 values
  // A row on line 7 that is one value short leaves the title missing at line
  // 24: line 7 is named.
  std::string shortRow = UniformLevel("2", "T");
  std::size_t line7 = 0;
  for (int k = 0; k < 6; ++k) line7 = shortRow.find("\r\n", line7) + 2;
  shortRow.erase(line7, 2);
  const Case cases[] = {
      {"half down to even", UniformLevel("2.5", "t"), true, 2, "t", 0},
      {"half up to even", UniformLevel("3.5", "t"), true, 4, "t", 0},
      {"bare title ends at its comma", UniformLevel("2", "Level, one"), true, 2, "Level", 0},
      {"quoted title keeps its comma", UniformLevel("2", "\"Level, one\""), true, 2, "Level, one",
       0},
      {"empty title line", UniformLevel("2", ""), true, 2, "", 0},
      {"blanks before a field", UniformLevel(" 1", "  \"x\""), true, 1, "x", 0},
      {"row of 24 shifts the rest", shifted, true, 2, "2", 0},
      {"no number", UniformLevel("a", "t"), false, 0, "", 1},
      {"beyond 16 bits", UniformLevel("40000", "t"), false, 0, "", 1},
      {"cut short", UniformLevel("2", "t").substr(0, 200), false, 0, "", 5},
      {"no title", UniformLevel("2", "t").substr(0, UniformLevel("2", "t").size() - 3), false, 0,
       "", 24},
      {"short row on line 7", shortRow, false, 0, "", 7},
  };
  for (const Case &c : cases) {
    int line = 0;
    auto level = ParseLevelText(c.text, &line);
    ASSERT_EQ(level.has_value(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(level->grid[0][0], c.firstCode) << c.name;
      EXPECT_EQ(level->title, c.title) << c.name;
    } else {
      EXPECT_EQ(line, c.errorLine) << c.name;
    }
  }
}

TEST(LevelReader, CountStopsAtTheFirstGapAndFailuresNameTheFile) {
  test::TempDir dir("levels_gap");
  for (int n : {0, 1, 3}) WriteText(LevelFilePath(dir.path, n), UniformLevel("2", "L"));
  LevelStore store;
  store.CurrentLevelIndex = 5;
  EXPECT_FALSE(LoadLevels(dir.path, store));
  EXPECT_EQ(store.LastLevelIndex(), 1);
  EXPECT_EQ(store.CurrentLevelIndex, 0);

  WriteText(LevelFilePath(dir.path, 1), UniformLevel("x", "L"));
  auto error = LoadLevels(dir.path, store);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->file, LevelFilePath(dir.path, 1));
  EXPECT_EQ(error->line, 1);
  EXPECT_EQ(error->reason, "“x”不是格子代码");
  // A byte that does not decode on line 5: the file, the line and why.
  std::string bad = UniformLevel("2", "L");
  std::size_t line5 = 0;
  for (int k = 0; k < 4; ++k) line5 = bad.find("\r\n", line5) + 2;
  bad.replace(line5, 1, "\x81\x20");
  WriteBytes(LevelFilePath(dir.path, 1), bad);
  error = LoadLevels(dir.path, store);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->line, 5);
  EXPECT_EQ(error->reason, "文字的编码不对，无法转换");

  test::TempDir empty("levels_empty");
  error = LoadLevels(empty.path, store);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->file, LevelFilePath(empty.path, 0));
  EXPECT_EQ(error->reason, "");          // no level files: the folder is missing
  EXPECT_EQ(store.LastLevelIndex(), 1);  // left as it was
}

TEST(LevelWriter, BuiltInLevelsSurviveCreationAndASave) {
  test::TempDir dir("levels_builtin");
  fs::path folder = dir.path / "Levels";
  ASSERT_FALSE(CreateGameLevels(folder));
  LevelStore store;
  ASSERT_FALSE(LoadLevels(folder, store));
  const auto &builtIn = BuiltInLevels();
  ASSERT_EQ(store.LastLevelIndex(), 6);
  for (int n = 0; n <= 6; ++n) {
    EXPECT_EQ(store.LevelGrids[n], builtIn[n].grid) << n;
    EXPECT_EQ(store.LevelTitles[n], builtIn[n].title) << n;
  }
  EXPECT_TRUE(FileExists(LevelTemplatePath(folder)));
  // The first level's bare title, then quoted after a save; both read back.
  EXPECT_EQ(SplitLines(ReadText(LevelFilePath(folder, 0))).at(23), "Level 1");
  store.LevelTitles[1] = "A, B";
  EXPECT_FALSE(SaveLevels(folder, store));
  EXPECT_EQ(SplitLines(ReadText(LevelFilePath(folder, 0))).at(23), "\"Level 1\"");
  LevelStore again;
  ASSERT_FALSE(LoadLevels(folder, again));
  EXPECT_EQ(again.LevelGrids, store.LevelGrids);
  EXPECT_EQ(again.LevelTitles, store.LevelTitles);

  // An existing folder is never refilled, even when empty.
  fs::remove_all(folder);
  fs::create_directories(folder);
  EXPECT_FALSE(CreateGameLevels(folder));
  EXPECT_FALSE(FileExists(LevelFilePath(folder, 0)));
}

TEST(LevelWriter, BuiltInLevelsFollowTheirDescriptions) {
  const auto &levels = BuiltInLevels();
  ASSERT_EQ(levels.size(), 7u);
  EXPECT_EQ(levels[0].grid[22][13], kBall);
  EXPECT_EQ(levels[1].grid[15][1], kMouse);
  EXPECT_EQ(levels[2].grid[11][11], kMouse);
  EXPECT_EQ(levels[3].grid[16][4], kCat);
  EXPECT_EQ(levels[3].grid[17][2], kTrappedCat);
  EXPECT_EQ(levels[4].grid[0][0], kCheese);
  EXPECT_EQ(levels[4].grid[1][11], kFloor);
  EXPECT_EQ(levels[4].grid[2][11], kCat);
  EXPECT_EQ(levels[4].grid[13][11], kMouse);
  EXPECT_EQ(levels[6].grid[0][6], kBlock);
  for (const auto &level : levels) {
    int mice = 0;
    for (const auto &row : level.grid)
      for (auto code : row) mice += code == kMouse;
    EXPECT_LE(mice, 1) << level.title;
  }
  EXPECT_EQ(StoredTitle("a\"b"), "a'b");
}

}  // namespace
}  // namespace varnoth::game
