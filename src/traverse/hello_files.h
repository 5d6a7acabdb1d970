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

}  // namespace varnoth::traverse
