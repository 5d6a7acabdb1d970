#pragma once

// Selection filters and wildcard matching as the drawing host's selection
// methods take them: a list of (group code, value) pairs that an entity must
// all meet. Names and types are compared without case, with the wildcard
// rules of the host's pattern matcher:
//   ,      separates alternative patterns ("LWPOLYLINE,polyline")
//   *      any run of characters (also none)      ?   any one character
//   #      one digit                              @   one letter
//   .      one character that is neither letter nor digit
//   ~      at the start of a pattern: anything but the rest of the pattern
//   [...]  one of the characters (ranges "a-z"); [~...] none of them
//   `      takes the next character literally ("`*", "`,")
// Characters beyond ASCII (Chinese names) count as letters.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cad/model/entity.h"

namespace varnoth::cad {

class Drawing;

// An automation value: empty, integer, real, text or point.
using Variant = std::variant<std::monostate, long, double, std::string, Point3>;

// The value as text (numbers in the plain number text); "" when empty.
std::string VariantText(const Variant &v);
// The value as a number: numbers as they are, text read strictly; nullopt
// otherwise.
std::optional<double> VariantNumber(const Variant &v);

// Whether `text` matches `pattern` (comma list of wildcard patterns), without case.
bool WcMatch(std::string_view text, std::string_view pattern);
// The same for the names of `d`'s tables, blocks and dictionaries, whose
// letters it compares as FoldedName folds them.
bool WcMatch(const Drawing &d, std::string_view text, std::string_view pattern);

struct FilterItem {
  int code = 0;
  Variant value;
};
using Filter = std::vector<FilterItem>;

// The filter from the two parallel arrays of the selection methods; empty
// when the sizes differ.
Filter MakeFilter(const std::vector<int> &types, const std::vector<Variant> &data);

// Whether the entity meets every item of the filter:
//   0  the entity type ("POLYLINE" is the old-style family: 2-D, 3-D, mesh;
//      "TEXT" is not "MTEXT")
//   2  the block name of a reference (group 2 of other kinds)
//   6  the linetype ("BYLAYER" when the entity sets none)
//   8  the layer
//   62 the colour number (256 ByLayer, 0 ByBlock), given as number or text
//   1001 an application that has extended data on the entity
// Other text groups are matched as patterns, numeric groups by value.
bool MatchesFilter(const Entity &e, const Filter &filter);

}  // namespace varnoth::cad
