#pragma once

// Extended data as the automation model hands it out: one list of items,
// each a group code and a value, every application's data led by its 1001
// item with the application name. Points (1010 … 1013) are one item with a
// point value, reals (1040 … 1042) real values, integers (1070, 1071)
// integer values, everything else text.

#include <optional>
#include <string_view>
#include <vector>

#include "cad/automation/filter.h"
#include "cad/model/record.h"

namespace varnoth::cad {

class Drawing;

struct XItem {
  int code = 0;
  Variant value;
  bool operator==(const XItem &) const = default;
};
using XItems = std::vector<XItem>;

// The extended data of one application (name compared without case), or of
// every application in stored order when `app` is empty. Empty when none.
XItems GetXData(const Record &r, std::string_view app = {});

enum class XDataWrite { Ok, NotRegistered, Malformed };

// Writes extended data: the items must begin with a 1001 item; the data of
// every application named replaces that application's data where it stands
// (a new application goes after the others), the data of other applications
// stays. Every application must be registered in the drawing (names compared
// without case; the registered spelling is written). On any failure the
// record is left unchanged. A 1001 item with nothing after it removes that
// application's data.
XDataWrite SetXData(const Drawing &d, Record &r, const XItems &items);

// Conversions between items and the file's groups (one application's items,
// without the 1001 item). ToPairs gives nullopt for a value its code cannot take.
XItems ItemsFromPairs(const Pairs &pairs);
std::optional<Pairs> PairsFromItems(const XItems &items);

}  // namespace varnoth::cad
