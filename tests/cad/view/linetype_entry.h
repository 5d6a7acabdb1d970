#pragma once

// Linetype table entries made in memory, for the drawing tests and the
// render benchmark.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "cad/model/drawing.h"

namespace varnoth::test {

// Sets a group's first value, or appends the group.
inline void setGroup(cad::Record &r, int code, const std::string &value) { r.set(code, value); }

// Several groups set as setGroup sets one.
inline void setGroups(cad::Record &r, const std::vector<std::pair<int, std::string>> &groups) {
  for (const auto &[code, value] : groups) setGroup(r, code, value);
}

// A linetype entry with the dash list given (positive dash, negative gap,
// zero dot).
inline void addLinetype(cad::Drawing &d, const std::string &name,
                        const std::vector<double> &dashes) {
  cad::TableEntry &lt = d.addTableEntry("LTYPE", name);
  double total = 0;
  for (double v : dashes) total += std::fabs(v);
  setGroup(lt, 73, std::to_string(dashes.size()));
  setGroup(lt, 40, std::to_string(total));
  for (double v : dashes) {
    lt.pairs().push_back({49, std::to_string(v)});
    lt.pairs().push_back({74, "0"});
  }
}

}  // namespace varnoth::test
