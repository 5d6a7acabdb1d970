#pragma once

// The text files of the traverse office tools that need no word processor:
// the data file of the adjustment program "平差易" with its known points and
// approximate values, the comparison of known points, the observation texts
// and the field observation files (.SJ). Plain functions over decoded lines;
// positions in a line count characters, not bytes.
//
// Data file, as far as it is rewritten here: sections open with header lines
// ("[NET]", "[STATION]", "[OBSER]"), recognised when the trimmed line equals
// the header in upper case. The station section runs to the first line that
// is empty after trimming (or to the end); a station line reads "name, kind,
// X, Y, H, v6, v7, v8", kind "11" being a known station. The observation
// section runs to the end of the file, each line with at least 14 fields:
// station, target, then the values, field 4 being the one the approximate
// values replace.

#include <string>
#include <vector>

namespace varnoth::traverse {

// A line of an input file that breaks its layout: the 1-based line number and
// which file (the caller names it).
struct BadLine {
  int number = 0;  // 0: no bad line
  explicit operator bool() const { return number > 0; }
};

// ---- known points into the station section --------------------------------------

struct KnownPointUpdate {
  std::vector<std::string> lines;     // the whole data file, stations rewritten
  std::vector<std::string> notFound;  // kind-11 stations the known points lack, in order
  // A failure ends the run with the run-time error number: 9 a station line
  // without field 2 (or a matched one without fields 6 to 8), 62 an empty data
  // file or a lookup in an empty known-point file. `line` is the data file's.
  int error = 0;
  int line = 0;
};

// Every kind-11 station of the station section gets X, Y and H of the
// same-named point of the known-point file (blank-separated: name, X, Y, H;
// names compared without regard to case, the last matching line winning). A
// rewritten station line is fields 1 and 2, the known X, Y, H as the file
// writes them, fields 6 to 8, trimmed and joined by ","; a station the file
// lacks stays as it was.
KnownPointUpdate UpdateKnownStations(const std::vector<std::string> &data,
                                     const std::vector<std::string> &knownPoints);

// ---- approximate values into the observation section -----------------------------

struct ApproxConversion {
  std::vector<std::string> lines;
  // The first line that breaks the layout, in the data file (an observation
  // line with fewer than 14 fields) or in the approximate-value file (a line
  // with fewer than 9 fields that a search had to read); none when `ok`.
  BadLine dataLine, approxLine;
  bool ok() const { return !dataLine && !approxLine; }
};

// Field 4 of every observation line becomes field 9 of the first line of the
// approximate-value file with the same station and target (fields 1 and 2,
// compared without regard to case); without one it stays. The line comes out
// as its fields 1 to 14, trimmed and joined by ",". Lines up to the "[OBSER]"
// header are copied as read.
ApproxConversion ConvertApproxValues(const std::vector<std::string> &data,
                                     const std::vector<std::string> &approx);

// ---- known-point comparison ---------------------------------------------------

struct KnownPointCheck {
  std::vector<std::string> report;
  // Lines of either file that lack fields, left out of the comparison (their
  // numbers are also named in the report).
  std::vector<int> unreadableList, unreadableKnown;
};

// Each point of the list taken out of result documents ("name,X,Y,H,tag")
// against the known-point file in comma form ("name,X,Y,H"): a point the file
// lacks gives tag + "  错误点:" + NAME + " 没找到"; one whose values differ
// (as numbers, no tolerance) gives tag + "  错误点:" + NAME + "  " + the marks
// "-X", "-Y", "-H" of every same-named line of the file. Names are compared
// and written upper-cased. Empty lines are passed over.
KnownPointCheck CompareKnownPoints(const std::vector<std::string> &knownPoints,
                                   const std::vector<std::string> &list);

// ---- observation texts --------------------------------------------------------

// A line whose trimmed text begins with "测站：" (full-width colon).
bool IsStationHeader(const std::string &line);
int CountStations(const std::vector<std::string> &lines);
// The station name of a header line: the trimmed line from its 4th
// character, all of it when the line as read is shorter than 30 characters,
// else 10 characters; trimmed.
std::string StationName(const std::string &line);
// One line per station header that repeats the name of the header before it:
// the running count, the name and "重站" ("1K12重站").
std::vector<std::string> DuplicateStations(const std::vector<std::string> &lines);

// ---- field observation files (.SJ) -----------------------------------------------

struct SjCheck {
  std::vector<std::string> report;
  // Where the check stopped early: the 1-based line and why; 0 when it ran
  // through the whole file.
  int stoppedAt = 0;
  std::string reason;
};

// The horizontal difference of each station block ("ML": the values in
// columns 33 to 42 of its first and third lines, at most 12), the size of each
// vertical index error ("< 1 >": columns 36 to 43 of the next line, at most
// 30) and the difference of neighbouring index errors of one station (below 9).
SjCheck CheckSjFile(const std::vector<std::string> &lines);

}  // namespace varnoth::traverse
