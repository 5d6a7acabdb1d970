#pragma once

// The result files of the traverse program "Hello" and what the office makes
// of them: the coordinate table (.XYH, also the result file) with the script
// that draws the traverse.
//
// Hello's plane result file, as far as it is read: line 10 holds the names
// of the two orientation points (one in each half of the line), lines 11 and
// 12 their X and Y; after the marker line "平  差  成  果" come the first
// point's name line and coordinate line, then three lines per point (name,
// a line not read, coordinate line). A coordinate line reads "X = 253.456
// Y = 438.123". The height file holds one point a line: the name in the first
// 8 characters, the height in the last 8.

#include <string>
#include <vector>

#include "common/chosen_path.h"

namespace varnoth::traverse {

// X and Y of a coordinate line, as texts: the number after the first "=" and
// the number after the "=" that follows "Y", each past any blanks. False when
// the line has no "=", no "Y" or no "=" after it.
bool HelloCoordinates(const std::string &line, std::string *x, std::string *y);

// The height of `name` in the height file: the last line whose first 8
// characters, trimmed, are the name; nullopt-like false when none.
bool HelloHeight(const std::vector<std::string> &heightLines, const std::string &name,
                 std::string *height);

struct HelloTableOptions {
  bool header = false;       // the header line first
  bool orientation = false;  // the orientation points' rows first and last
  int planeDecimals = 3;     // "QW_PM="
  int heightDecimals = 2;    // "QW_GC="
};

struct HelloTable {
  std::vector<std::string> rows;    // the coordinate table (and the result file)
  std::vector<std::string> script;  // the script that draws the traverse
  // A failure: the message and its box's title; `critical` chooses the icon
  // (critical, else information).
  std::string message, title;
  bool critical = false;
  bool ok() const { return message.empty(); }
};

// The coordinate-table header.
extern const char *const kHelloTableHeader;

// The row of one point: name padded to 10 characters, X and Y with the plane
// decimals, the height with the height decimals (an empty height stays empty).
std::string HelloPointRow(const std::string &name, const std::string &x, const std::string &y,
                          const std::string &height, int planeDecimals, int heightDecimals);

// The table and the script of a plane result file and its height file.
HelloTable MakeHelloTable(const std::vector<std::string> &plane,
                          const std::vector<std::string> &heights,
                          const HelloTableOptions &options);

// "D:\导线\A12.OUT" gives "D:\导线\A12.XYH" (also with "/").
std::string HelloTablePath(const std::string &planePath);

// ---- height-adjustment input --------------------------------------------------

// The height-difference result file: a line holding ">" heads a block of
// itself and the 8 lines after it. Each block gives one record of the height
// adjustment's input; the known heights `k1` and `k2` close it.
struct HelloHeightInput {
  std::vector<std::string> lines;  // "A", N + "," + the first record, …, "B"
  // The scratch copy: as `lines` without the count; after a failure "A" and
  // the records of the blocks read before it.
  std::vector<std::string> scratch;
  std::string error;  // "数据结构不对或其它。" for a file of another layout
};
HelloHeightInput MakeHelloHeightInput(const std::vector<std::string> &lines, const std::string &k1,
                                      const std::string &k2);
// "D:\高差\A12H.ou" gives "D:\高差\A12H.IN" (the character before the last
// "." gives way to "H"); empty when the name has no "." or begins with it.
std::string HelloHeightInputPath(const std::string &resultPath);

// ---- orientation-point rename --------------------------------------------------

extern const char *const kHelloTitleLine;  // "导 线 平 差 计 算"

// The names of the two orientation points from line 10 (its two halves).
void HelloOrientationNames(const std::string &line10, std::string *first, std::string *second);

struct HelloRename {
  std::vector<std::string> lines;     // the file with its new line 10
  std::vector<std::string> notFound;  // X values no known point has (the old name stays)
  std::string error, title;           // a file of another layout
};
// Line 10 of a plane result file named after the known points whose X equals
// the orientation points' X of line 11 (the last matching line wins).
HelloRename RenameOrientationPoints(const std::vector<std::string> &plane,
                                    const std::vector<std::string> &knownPoints);

// ---- traverse list, precision statistics, print files --------------------------

// The traverse sub-folders in the listing of the project folder, by name.
std::vector<std::string> TraverseFolders(const FolderEntries &projectFolder);

// A traverse's result file: project / N / (N + suffix), suffix ".ou", "H.ou", "G.ou".
std::string TraverseResultPath(const std::string &projectFolder, const std::string &name,
                               const std::string &suffix);

// What a plane result file gives the statistics (items 1 to 7).
struct TraversePlaneFigures {
  bool found = false;  // the table header was there
  std::string first1, first2, last1, last2;
  std::string azimuthMisclosure, misclosureLimit, length, meanSide, relative;
  int sides = 0;  // k - 10
  // The 1-based lines of the file the four figures come from.
  int azimuthLine = 0, limitLine = 0, lengthLine = 0, meanSideLine = 0;
};
// False for a table that breaks the layout (no summary row among the first
// 23 rows, or one before row 10).
bool ReadTraversePlane(const std::vector<std::string> &lines, TraversePlaneFigures *f);

// The height misclosure and its limit of a height result file (the last of each).
struct TraverseHeightFigures {
  std::string misclosure, limit;
  int misclosureLine = 0, limitLine = 0;  // their 1-based lines in the file
};
TraverseHeightFigures ReadTraverseHeight(const std::vector<std::string> &lines);

// Item 1 to 9 of the statistics for one traverse. A figure beyond the double
// range, or one whose product is, fails as overflow (VbError) naming its line.
std::string TraversePrecisionItem(int item, const TraversePlaneFigures &plane,
                                  const TraverseHeightFigures &height);

extern const char *const kPrecisionItemPrompt;  // the four lines, joined by CR

// The print file of the traverse at `position` (from 1): project / "CG-<i>.txt".
std::string TraversePrintPath(const std::string &projectFolder, int position);

}  // namespace varnoth::traverse
