#pragma once

// Approximate adjustment of a connecting traverse (DXPC): the azimuth chain
// with the angle closure spread equally, coordinate increments with the
// closure spread by leg length, the precision figures, and trigonometric
// heights with their go/back check; and the fixed-layout ".CG" report.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "traverse/traverse_file.h"

namespace varnoth::traverse {

using SettingLookup = std::function<std::string(std::string_view key)>;

// Why an adjustment stopped before its report: the message box to show.
struct AdjustmentStop {
  std::string text;
  std::string title;
};

// The texts of the two grade boxes' prompts.
inline constexpr std::string_view kGradePrompt = "等级";
inline constexpr std::string_view kContourPrompt = "等高距";

struct AdjustmentResult {
  int n = 0;
  TraverseRecord rec;
  std::string gradeCode;  // "8", "tugen1", "tugen2", "qi_ta" or empty
  std::string waLimit;    // seconds, "###.00"; empty without a grade code
  double fhLimit = 0;     // metres; 0 without a grade code
  double sumS = 0;
  double wa = 0;         // angle closure, degrees (within -180 .. 180)
  double waSeconds = 0;  // as the report prints it
  bool waOver = false;
  double wx = 0, wy = 0, ws = 0;
  std::string k;  // "1: N"
  // Per station 1..n (index 0 unused and 0); leg values indexed by the leg's
  // first station.
  std::vector<double> alpha, x, y, dx, dy, vx, vy;
  std::vector<double> f, hgo, hback, d, m, t, h, vh;
  std::vector<bool> over;
  double fh = 0;
  bool fhOver = false;
};

// Runs the adjustment on the lines of a traverse file with the texts of the
// grade and contour-interval boxes. Throws AdjustmentStop.
AdjustmentResult ComputeAdjustment(const std::vector<std::string> &fileLines,
                                   const std::string &grade, const std::string &contour,
                                   const SettingLookup &setting);

// The first cell, in reading order, that the adjustment reads as a number
// and that holds none (an empty cell included) or one past the coordinates'
// range (1e200); nullopt when every one does.
std::optional<CellRef> FirstBadCell(const TraverseRecord &rec);
// A refusal of the traverse file's lines, followed by
// "\r首个有误的单元格：…。" where a first bad cell can be named.
std::string NamingFirstBadCell(std::string text, const std::vector<std::string> &fileLines);

// The report's lines (UTF-8, without line ends).
std::vector<std::string> ReportLines(const AdjustmentResult &r, const SettingLookup &setting);

// A file name made from a station name: path separators, colons, the other
// characters no file name may hold, and ".." become "_". Empty gives "_".
std::string SafeFileName(const std::string &name);

// "To d decimals": the 15-digit decimal form rounded to d decimals, halves
// away from zero, read back (a result of zero is +0).
double RoundTo(double x, int decimals);

}  // namespace varnoth::traverse
