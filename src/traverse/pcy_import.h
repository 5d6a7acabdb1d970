#pragma once

// Import of one connecting traverse from the data file of the outside
// adjustment program: known points of type "11" from the [STATION] section,
// observation lines in back/fore pairs from the [OBSER] section.

#include <string>
#include <vector>

#include "traverse/grid.h"

namespace varnoth::traverse {

// Whether one of the first 11 lines, blank-trimmed, is "[NET]".
bool IsPcyDataFile(const std::vector<std::string> &lines);

struct PcyImportResult {
  int stationCount = 0;   // names in the chain from A to C
  bool complete = false;  // the chain reached a known point
};

// Fills the grids from the file's lines; the grids are cleared first (every
// row below the captions).
PcyImportResult ImportPcyDataFile(const std::vector<std::string> &lines, TextGrid &known,
                                  TextGrid &observations);

}  // namespace varnoth::traverse
