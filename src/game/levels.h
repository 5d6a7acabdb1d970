#pragma once

// The game's levels: the level files of the folder "Levels" (one file a
// level, numbered from 0 without a gap), the level store that holds them all
// in memory, the reader, the writer and the seven built-in levels.
//
// A level file is GBK text with CR LF line ends: 23 lines of 23 tile codes
// joined by commas, then the level's title (bare, or in double quotes).

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnoth::game {

inline constexpr int kBoardSize = 23;

// Tile codes.
enum Tile : std::int16_t {
  kWall = 0,
  kBlock = 1,
  kFloor = 2,
  kMouse = 3,
  kCat = 4,
  kTrappedCat = 5,
  kCheese = 6,
  kBox = 7,
  kBall = 8,
};

using Grid = std::array<std::array<std::int16_t, kBoardSize>, kBoardSize>;  // [row][column]

// The level store: every level's grid and title, and the level being played
// or edited.
struct LevelStore {
  std::vector<Grid> LevelGrids;
  std::vector<std::string> LevelTitles;
  int CurrentLevelIndex = 0;
  // The number of levels less one (-1 when none is loaded).
  int LastLevelIndex() const { return static_cast<int>(LevelGrids.size()) - 1; }
};

// The path with a separator appended when it is not empty and does not end
// with one already; an empty path stays empty.
std::string AddBackslash(std::string_view path);
// The pad character put in front of the text while it is shorter than width
// characters; a longer text comes back whole.
std::string PadLeft(std::string_view text, int width, char pad);
// Whether the path names a file or a folder; never throws.
bool FileExists(const std::filesystem::path &path);

// The level folder: "Levels" in the program's data folder (the program's own
// folder is not writable here).
std::filesystem::path LevelFolder(const std::filesystem::path &dataDir);
// The file of level n: the level folder, the number padded with "0" to five
// digits, ".tarnel_level".
std::filesystem::path LevelFilePath(const std::filesystem::path &folder, int n);
// The template that a new level copies: "new.tarnel_level" in the level folder.
std::filesystem::path LevelTemplatePath(const std::filesystem::path &folder);

// Why a load failed: the file and, where the failure lies inside it, its line
// (1-based; 0 when the file could not be read at all or is missing), and what
// is wrong with it (empty when there are no level files at all).
struct LevelLoadError {
  std::filesystem::path file;
  int line = 0;
  std::string reason;
};

// The free-format reading of one level file's text: 529 tile codes row by
// row, then the title. A field ends at a comma or a line end; blanks before
// a field are skipped; a field that begins with a double quote runs to the
// next double quote. Numbers round half to even into 16 bits. Returns the
// line of the first field that fails (empty, no number, beyond 16 bits, or
// missing because the text ended) as the error's line, and in `why` what is
// wrong. A failure after a grid line that does not hold 23 fields (whose
// fields shifted every later row) names that line instead.
struct ParsedLevel {
  Grid grid{};
  std::string title;
};
std::optional<ParsedLevel> ParseLevelText(std::string_view text, int *errorLine,
                                          std::string *why = nullptr);

// Counts the level files from 0 up to the first missing number and reads them
// all. On success fills the store and sets CurrentLevelIndex to 0; on failure
// leaves the store as it was and returns the error.
std::optional<LevelLoadError> LoadLevels(const std::filesystem::path &folder, LevelStore &store);

// The text of a level file as the editor writes it: the 23 grid lines and the
// title in double quotes, each ended by CR LF (UTF-8 here; written as GBK).
std::string LevelFileText(const Grid &grid, std::string_view title, bool quoteTitle = true);

// A level file that could not be written, and why ("磁盘已满", ...).
struct LevelWriteFailure {
  std::filesystem::path file;
  std::string reason;
};

// Writes every level of the store to its file (GBK), all or none: when one
// cannot be written no level file changes. Returns that file and the reason.
std::optional<LevelWriteFailure> SaveLevels(const std::filesystem::path &folder,
                                            const LevelStore &store);

// The seven built-in levels.
struct BuiltInLevel {
  std::string title;
  Grid grid;
};
const std::vector<BuiltInLevel> &BuiltInLevels();
// The template of a new level: wall border, floor inside, the mouse at
// (11, 11), an empty title.
Grid TemplateGrid();

// Creates the level folder with the seven built-in levels and the template,
// only when the folder does not exist. All or none: when a file cannot be
// written the folder is taken away again, so that the next start tries
// afresh instead of finding half the levels. Returns the path that could not
// be created or written and why, if any.
std::optional<LevelWriteFailure> CreateGameLevels(const std::filesystem::path &folder);

// A title as the store keeps it: a double quote typed by the player becomes an
// apostrophe, so that the quoted title line reads back whole.
std::string StoredTitle(std::string_view typed);

}  // namespace varnoth::game
