/*
 * Reads, writes and supplies the game's levels. LoadLevels counts the numbered files in the level
 * folder and parses each with ParseLevelText, whose FieldReader splits the text into fields ended
 * by commas or line ends; the caller's store is replaced only when every file parses. SaveLevels
 * and CreateGameLevels go the other way: LevelFileText renders a grid and title, and
 * WriteLevelFiles converts every text to GBK before passing the whole set to ReplaceFiles. The
 * built-in levels are written as rows of characters and turned into grids once, on first use.
 */
#include "game/levels.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "common/file_replace.h"
#include "common/textfile.h"
#include "common/vberror.h"

namespace varnoth::game {

namespace fs = std::filesystem;

std::string AddBackslash(std::string_view path) {
  std::string s(path);
  // Appends '/' rather than a backslash, but takes either as already present. Example: "Levels"
  // gives "Levels/", while "Levels\" stays as it is.
  if (!s.empty() && s.back() != '/' && s.back() != '\\') s += '/';
  return s;
}

std::string PadLeft(std::string_view text, int width, char pad) {
  std::string s(text);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), pad);
  return s;
}

bool FileExists(const fs::path &path) {
  // The error_code overload does not throw; an error while checking reads as the path not
  // existing.
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

fs::path LevelFolder(const fs::path &dataDir) { return dataDir / "Levels"; }

fs::path LevelFilePath(const fs::path &folder, int n) {
  // Example: level 7 in folder "Levels" is "Levels/00007.tarnel_level"; a number of more than five
  // digits keeps all of them.
  return fs::path(AddBackslash(folder.string()) + PadLeft(std::to_string(n), 5, '0') +
                  ".tarnel_level");
}

fs::path LevelTemplatePath(const fs::path &folder) { return folder / "new.tarnel_level"; }

namespace {

// Free-format fields over a text, with the line each field starts on.
class FieldReader {
 public:
  // Only a view of the text is kept, so the text must outlive the reader; line_ starts at 1 and
  // grows at each line end consumed.
  explicit FieldReader(std::string_view text) : t_(text) {}

  // The line the reader stands on now; after a field that ended its line this is already the next
  // line, which is why fieldLine() keeps where the last field began.
  int line() const { return line_; }

  // The next field; nullopt at the end of the text.
  std::optional<std::string> next() {
    while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\t')) ++pos_;
    // Example: "  5 ,6" reads "5" and then "6": blanks in front are skipped here and trailing ones
    // trimmed below.
    if (pos_ >= t_.size()) return std::nullopt;
    fieldLine_ = line_;
    std::string field;
    if (t_[pos_] == '"') {
      ++pos_;
      // A quoted field runs to the closing quote (or, unclosed, to the line end).
      while (pos_ < t_.size() && t_[pos_] != '"' && !atLineEnd()) field += t_[pos_++];
      // The closing quote is consumed only when present, so an unclosed quote leaves the reader at
      // the line end.
      if (pos_ < t_.size() && t_[pos_] == '"') ++pos_;
      // Anything after the closing quote up to the separator is dropped.
      while (pos_ < t_.size() && t_[pos_] != ',' && !atLineEnd()) ++pos_;
    } else {
      while (pos_ < t_.size() && t_[pos_] != ',' && !atLineEnd()) field += t_[pos_++];
      while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.pop_back();
    }
    // A comma ends only the field; a line end also ends the line and counts it. At the end of the
    // text nothing is left to consume.
    if (pos_ < t_.size()) {
      if (t_[pos_] == ',')
        ++pos_;
      else
        skipLineEnd();
    }
    return field;
  }

  int fieldLine() const { return fieldLine_; }

 private:
  // The bounds check comes first, so this is false at the end of the text.
  bool atLineEnd() const { return pos_ < t_.size() && (t_[pos_] == '\r' || t_[pos_] == '\n'); }
  void skipLineEnd() {
    // A CR LF pair counts as one line end, as does a lone CR or a lone LF.
    if (t_[pos_] == '\r' && pos_ + 1 < t_.size() && t_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
  }

  std::string_view t_;
  std::size_t pos_ = 0;
  int line_ = 1;
  int fieldLine_ = 1;
};

// A field as a tile code: the number rounded half to even, within 16 bits.
std::optional<std::int16_t> TileCode(const std::string &field) {
  auto v = ReadNumberOrNone(field);
  if (!v) return std::nullopt;
  // nearbyint follows the current rounding mode, which by default rounds halves to even: "2.5"
  // gives 2 and "3.5" gives 4.
  double r = std::nearbyint(*v);
  // The range is checked before the cast because converting a double outside int16_t's range has
  // no defined result.
  if (r < -32768 || r > 32767) return std::nullopt;
  return static_cast<std::int16_t>(r);
}

}  // namespace

namespace {

// The first of the grid lines that does not hold one row's fields, with its
// count of fields; nullopt when every grid line before `before` does.
std::optional<std::pair<int, int>> IrregularRow(std::string_view text, int before) {
  const std::vector<std::string> lines = SplitLines(text);
  // Only lines before the failing one are checked, and at most the 23 grid lines; k + 1 is the
  // 1-based line number.
  for (int k = 0; k < kBoardSize && k < int(lines.size()) && k + 1 < before; ++k) {
    // Fields are counted as commas plus one, so "1,2,3" holds 3 fields whatever they contain.
    const int fields = int(std::count(lines[k].begin(), lines[k].end(), ',')) + 1;
    if (fields != kBoardSize) return std::pair(k + 1, fields);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ParsedLevel> ParseLevelText(std::string_view text, int *errorLine, std::string *why) {
  FieldReader in(text);
  ParsedLevel level;
  // Every failure passes through here, so a miscounted grid row earlier in the file is named in
  // place of the line where reading ran out or met a bad field.
  auto fail = [&](int line, std::string reason) -> std::optional<ParsedLevel> {
    if (auto row = IrregularRow(text, line)) {
      line = row->first;
      reason = "这一行有" + std::to_string(row->second) + "个格子，应为" +
               std::to_string(kBoardSize) + "个";
    }
    if (errorLine) *errorLine = line;
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  const std::string cutShort = "文件在此行结束，关卡不完整";
  // Codes fill the grid row by row regardless of where the lines break; 529 codes in any layout
  // fill it, and a short line only shows up through IrregularRow.
  for (int r = 0; r < kBoardSize; ++r) {
    for (int c = 0; c < kBoardSize; ++c) {
      auto field = in.next();
      // The missing field has no line of its own, so the line the text ended on is named.
      if (!field) return fail(in.line(), cutShort);
      auto code = TileCode(*field);
      if (!code) return fail(in.fieldLine(), "“" + *field + "”不是格子代码");
      level.grid[r][c] = *code;
    }
  }
  // The title is the field after the 529th code. An empty title line reads as an empty title, but
  // a text that ends right after the last grid line has no title field and fails as cut short; a
  // bare title stops at its first comma.
  auto title = in.next();
  if (!title) return fail(in.line(), cutShort);
  level.title = *title;
  return level;
}

std::optional<LevelLoadError> LoadLevels(const fs::path &folder, LevelStore &store) {
  int count = 0;
  while (FileExists(LevelFilePath(folder, count))) ++count;
  if (count == 0) return LevelLoadError{LevelFilePath(folder, 0), 0, {}};
  // Levels are gathered apart so that a failure partway leaves the caller's store untouched.
  LevelStore loaded;
  for (int i = 0; i < count; ++i) {
    fs::path file = LevelFilePath(folder, i);
    std::string text;
    try {
      text = ReadOwnText(file);  // written by SaveLevels: GBK
    } catch (const FileError &e) {
      return LevelLoadError{file, int(e.line()), e.detail()};
    }
    int line = 0;
    std::string why;
    auto level = ParseLevelText(text, &line, &why);
    if (!level) return LevelLoadError{file, line, why};
    loaded.LevelGrids.push_back(level->grid);
    loaded.LevelTitles.push_back(level->title);
  }
  store.LevelGrids = std::move(loaded.LevelGrids);
  store.LevelTitles = std::move(loaded.LevelTitles);
  store.CurrentLevelIndex = 0;
  return std::nullopt;
}

std::string LevelFileText(const Grid &grid, std::string_view title, bool quoteTitle) {
  std::string out;
  for (const auto &row : grid) {
    for (int c = 0; c < kBoardSize; ++c) {
      // Commas go between the 23 codes of a row, none after the last.
      if (c) out += ',';
      out += std::to_string(row[c]);
    }
    out += "\r\n";
  }
  // A bare title holding a comma would read back only up to it; the built-in titles, written bare,
  // hold none.
  if (quoteTitle) out += '"';
  out += title;
  if (quoteTitle) out += '"';
  out += "\r\n";
  return out;
}

namespace {

using LevelFiles = std::vector<std::pair<fs::path, std::string>>;

// Writes the level files all or none.
std::optional<LevelWriteFailure> WriteLevelFiles(const LevelFiles &texts) {
  // Every text is converted before any file is written, so a title with a character GBK lacks
  // leaves every file unchanged and is reported against its own file.
  LevelFiles files;
  for (const auto &[file, text] : texts) {
    try {
      files.emplace_back(file, Utf8ToGbk(text));
    } catch (const ConversionError &) {
      return LevelWriteFailure{file, "关卡名称中有GBK编码中没有的字"};
    }
  }
  std::size_t failed = 0;
  // ReplaceFiles sets `failed` to the index of the file it could not write, which picks the path
  // reported.
  const FileReplace r = ReplaceFiles(files, &failed);
  if (r.ok()) return std::nullopt;
  return LevelWriteFailure{files[failed].first, ReplaceFailureReason(r)};
}

}  // namespace

std::optional<LevelWriteFailure> SaveLevels(const fs::path &folder, const LevelStore &store) {
  LevelFiles files;
  // Writes levels 0 to LastLevelIndex; files numbered above that are left as they are.
  for (int n = 0; n <= store.LastLevelIndex(); ++n)
    files.emplace_back(LevelFilePath(folder, n),
                       LevelFileText(store.LevelGrids[n], store.LevelTitles[n]));
  return WriteLevelFiles(files);
}

namespace {

// Grids drawn as text: # wall, B block, . floor, M mouse, C cat, T trapped
// cat, h cheese, x box, o ball.
Grid GridOf(const std::array<const char *, kBoardSize> &rows) {
  // Each character's position in this string is its tile code, in the order of the Tile enum: '#'
  // is 0 (kWall) and 'o' is 8 (kBall).
  static constexpr std::string_view kCodes = "#B.MCThxo";
  Grid g{};
  for (int r = 0; r < kBoardSize; ++r)
    for (int c = 0; c < kBoardSize; ++c)
      g[r][c] = static_cast<std::int16_t>(kCodes.find(rows[r][c]));
  return g;
}

struct LevelText {
  const char *title;
  std::array<const char *, kBoardSize> rows;
};

// The order gives the level numbers: entry 0 becomes file 00000, and entry 5 also serves as the
// template.
const LevelText kBuiltIn[] = {
    {"Level 1", {"#######################", "#.....................#", "#.....................#",
                 "#.....................#", "#....BBBBBBBBBBBBB....#", "#...BBB..........BB...#",
                 "#...BBBBBBBBBBBBBBB...#", "#...BBBBBBBBBBBBBBB...#", "#...BB.....B.....BB...#",
                 "#...BB.....B.....BB...#", "#...BB.....B.....BB...#", "#...BBBBBBBBBBBBBBB...#",
                 "#...BBBBBBBBBBBBBBB...#", "#...BB.....B.....BB...#", "#...BB.....B.....BB...#",
                 "#...BB.....B.....BB...#", "#...BBBBBBBBBBBBBBB...#", "#...BB...........BB...#",
                 "#....BBBBBBBBBBBBB....#", "#.....................#", "#.....................#",
                 "#.....................#", "#############o#########"}},
    {"Level 2", {"#######################", "#.....................#", "#.....................#",
                 "#....B......h.#.......#", "#.............#.......#", "#.............#.......#",
                 "#.....................#", "#.....................#", "#....B................#",
                 "#....B................#", "#....B..BBBBBBBB......#", "#....B..BBBBBBBB......#",
                 "#....B..BBhhhhBB......#", "#...BB..BBhhhhBB......#", "#...BB...BBBBBB.......#",
                 "#M..BB...BBBBBB.......#", "#...BB...BBBBBB.......#", "#...BB...BBBBBB.......#",
                 "#...BB...BBBBBB.......#", "#.....................#", "#.....................#",
                 "#.....................#", "#######################"}},
    {"Level 3", {"#######################", "#.....................#", "#.....................#",
                 "#.....................#", "#...BBBBBBBBBBBBBBB#..#", "#...BBBBBBBBBBBBBBB#..#",
                 "#...BBBBBBBBBBBBBBB#..#", "#...BBBBBBBBBBBBBBB#..#", "#...BBBBBBBBBBBBBBB#..#",
                 "#...BBBBBBBBBBBBBBB...#", "#...BBBBBB...BBBBBB...#", "#...BBBBBB#M.BBBBBB...#",
                 "#..#BBBBBB#..BBBBBB...#", "#..#BBBBBBBBBBBBBBB...#", "#..#BBBBBBBBBBBBBBB...#",
                 "#..#BBBBBBBBBBBBBBB...#", "#..#BBBBBBBBBBBBBBB...#", "#..#BBBBBBBBBBBBBBB...#",
                 "#...BBBBBBBBBBBBBBB...#", "#.....................#", "#.....................#",
                 "#.....................#", "#######################"}},
    {"Entrapment", {"#######################", "#.....................#", "#..BBBB...BBBB........#",
                    "#..BBBB...BBBB..BBBB..#", "#..BBBB.........BBBB..#", "#........##.....BBBB..#",
                    "#.BBB...........BBBB..#", "#.BBB....BBBBBB.......#", "#.BBB..M.BBBBBB.......#",
                    "#.BBB....BBBBBB...#...#", "#...............BB#BB.#", "#....BBBB.......BBBBB.#",
                    "#....BBBB.#.....BBBBB.#", "#....BBBB.#BBB........#", "#....BBBB..BBB........#",
                    "#..B.......BBB........#", "#..BC..BBBB...........#", "#.TB...BBBB...BBBBB...#",
                    "#..B...BBBB.##BBBBB...#", "#.BBB..BBBB...BBBBB...#", "#.BBB.........BBBBB...#",
                    "#.....................#", "#######################"}},
    {"Into The Unknown",
     {"hhhhhhhhhhhhhhhhhhhhhhh", "###########.###########", "#..........C..........#",
      "#.....................#", "#..........B..........#", "#.........BBB.........#",
      "#........BBBBB........#", "#.......BBBBBBB.......#", "#......BBBBBBBBB......#",
      "#.....BBBBBBBBBBB.....#", "#.........BBB.........#", "#.........BBB.........#",
      "#.........BBB.........#", "#.........BMB.........#", "#.........BBB.........#",
      "#.........BBB.........#", "#.........BBB.........#", "#.........BBB.........#",
      "#.........BBB.........#", "#.....................#", "#.....................#",
      "#.....................#", "#######################"}},
    {"", {"#######################", "#.....................#", "#.....................#",
          "#.....................#", "#.....................#", "#.....................#",
          "#.....................#", "#.....................#", "#.....................#",
          "#.....................#", "#.....................#", "#..........M..........#",
          "#.....................#", "#.....................#", "#.....................#",
          "#.....................#", "#.....................#", "#.....................#",
          "#.....................#", "#.....................#", "#.....................#",
          "#.....................#", "#######################"}},
    {"", {"######B################", "#.....................#", "#..................BB.#",
          "#..BBB.........B......#", "#.........B....B......#", "#.......BBBB...B......#",
          "#....BB...........B...#", "#.............BB..B...#", "#..B........BBB...B...#",
          "#..B................B.#", "#..B............BBBBB.#", "#..B.......M........B.#",
          "#..B..B...............#", "#.....B......BBB......#", "#.BBB.B............B..#",
          "#........B.........B..#", "#........B.......B....#", "#...BBB..B.......B....#",
          "#........B..BBBB.B....#", "#......BBB.......B....#", "#.BB...........BBB....#",
          "#.....................#", "###########B###########"}},
};

}  // namespace

const std::vector<BuiltInLevel> &BuiltInLevels() {
  // Built on the first call only; a function-local static is initialised once even when threads
  // reach it together.
  static const std::vector<BuiltInLevel> levels = [] {
    std::vector<BuiltInLevel> v;
    for (const LevelText &l : kBuiltIn) v.push_back({l.title, GridOf(l.rows)});
    return v;
  }();
  return levels;
}

Grid TemplateGrid() {
  // Index 5 is the first of the two untitled entries; in its row 11, "#..........M..........#",
  // the mouse stands at column 11.
  Grid g = BuiltInLevels()[5].grid;  // the empty level: border, floor, mouse at (11, 11)
  return g;
}

std::optional<LevelWriteFailure> CreateGameLevels(const fs::path &folder) {
  std::error_code ec;
  // An existing folder is left exactly as it is, whatever it holds; when is_directory itself fails
  // it reports false and creation is tried.
  if (fs::is_directory(folder, ec)) return std::nullopt;
  fs::create_directories(folder, ec);
  if (ec) return LevelWriteFailure{folder, WriteFailureReason(ec.value())};
  const auto &levels = BuiltInLevels();
  LevelFiles files;
  for (int n = 0; n < static_cast<int>(levels.size()); ++n)
    files.emplace_back(LevelFilePath(folder, n),
                       LevelFileText(levels[n].grid, levels[n].title, false));
  // The template is written in the same layout as a level, with an empty bare title line, so
  // ParseLevelText reads it like any level.
  files.emplace_back(LevelTemplatePath(folder), LevelFileText(TemplateGrid(), "", false));
  auto failed = WriteLevelFiles(files);
  // With an error_code, remove_all does not throw; a failure to remove the folder is not reported.
  if (failed) fs::remove_all(folder, ec);
  return failed;
}

std::string StoredTitle(std::string_view typed) {
  std::string s(typed);
  // Example: She said "hi" becomes She said 'hi'. Commas are kept, since stored titles are written
  // quoted.
  for (char &ch : s)
    if (ch == '"') ch = '\'';
  return s;
}

}  // namespace varnoth::game
