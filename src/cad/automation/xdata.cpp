/*
 * Converts extended data between the automation item list and the stored group pairs, and reads
 * and writes it on a record. ItemsFromPairs folds a point's x, y and z groups into one point item
 * and types reals and integers; PairsFromItems splits each point item back into its three groups
 * and gives nullopt for a value its code cannot take. GetXData puts a 1001 name item before each
 * application's items. SetXData splits the items at their 1001 items and checks and converts every
 * application before writing any of them.
 */
#include "cad/automation/xdata.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "cad/model/drawing.h"
#include "common/vberror.h"

namespace varnoth::cad {
namespace {

bool IsPointCode(int c) { return c >= 1010 && c <= 1013; }
bool IsRealCode(int c) { return c >= 1040 && c <= 1042; }
bool IsIntCode(int c) { return c == 1070 || c == 1071; }

// Application names compared without case.
bool SameName(std::string_view a, std::string_view b) {
  // The four-iterator form compares lengths too, so a name that is a prefix of the other does not
  // match.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

XItems ItemsFromPairs(const Pairs &pairs) {
  XItems out;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const Pair &p = pairs[i];
    if (IsPointCode(p.code)) {
      Point3 pt{parseReal(p.value), 0, 0};
      // A y or z group counts only when it directly follows; for 1010 then 1030, y stays 0 and z
      // comes from the 1030 group.
      if (i + 1 < pairs.size() && pairs[i + 1].code == p.code + 10)
        pt.y = parseReal(pairs[++i].value);
      if (i + 1 < pairs.size() && pairs[i + 1].code == p.code + 20)
        pt.z = parseReal(pairs[++i].value);
      out.push_back({p.code, pt});
    } else if (IsRealCode(p.code)) {
      out.push_back({p.code, parseReal(p.value)});
    } else if (IsIntCode(p.code)) {
      out.push_back({p.code, static_cast<long>(parseInt(p.value))});
    } else {
      out.push_back({p.code, p.value});
    }
  }
  return out;
}

std::optional<Pairs> PairsFromItems(const XItems &items) {
  Pairs out;
  for (const XItem &it : items) {
    // Name items (1001) are split off by the caller, so one here, or any code outside 1000–1071,
    // is refused.
    if (it.code < 1000 || it.code > 1071 || it.code == 1001) return std::nullopt;
    if (IsPointCode(it.code)) {
      const Point3 *p = std::get_if<Point3>(&it.value);
      if (!p) return std::nullopt;
      out.push_back({it.code, dxfReal(p->x)});
      out.push_back({it.code + 10, dxfReal(p->y)});
      out.push_back({it.code + 20, dxfReal(p->z)});
    } else if (IsRealCode(it.code) || IsIntCode(it.code)) {
      auto n = VariantNumber(it.value);
      if (!n) return std::nullopt;
      if (IsIntCode(it.code)) {
        // Integer codes take the number rounded half away from zero, so 2.5 is written as "3".
        out.push_back({it.code, std::to_string(std::lround(*n))});
      } else {
        out.push_back({it.code, dxfReal(*n)});
      }
    } else {
      // A text code takes neither an empty value nor a point.
      if (std::holds_alternative<std::monostate>(it.value) ||
          std::holds_alternative<Point3>(it.value)) {
        return std::nullopt;
      }
      out.push_back({it.code, VariantText(it.value)});
    }
  }
  return out;
}

XItems GetXData(const Record &r, std::string_view app) {
  XItems out;
  for (const XDataApp &a : r.xdata()) {
    if (!app.empty()) {
      // Exact comparison without case (the name is no pattern here).
      if (!SameName(a.app, app)) continue;
    }
    out.push_back({1001, a.app});
    for (XItem &it : ItemsFromPairs(a.items)) out.push_back(std::move(it));
  }
  return out;
}

XDataWrite SetXData(const Drawing &d, Record &r, const XItems &items) {
  if (items.empty() || items.front().code != 1001) return XDataWrite::Malformed;
  std::vector<std::pair<std::string, Pairs>> apps;
  for (size_t i = 0; i < items.size();) {
    const std::string name = VariantText(items[i].value);
    const TableEntry *reg = d.tableEntry("APPID", name);
    // Every failure returns before the record is touched.
    if (name.empty()) return XDataWrite::Malformed;
    if (!reg) return XDataWrite::NotRegistered;
    XItems mine;
    // This application's items run up to the next 1001 item or the end.
    size_t j = i + 1;
    while (j < items.size() && items[j].code != 1001) mine.push_back(items[j++]);
    auto pairs = PairsFromItems(mine);
    if (!pairs) return XDataWrite::Malformed;
    apps.push_back({reg->name(), std::move(*pairs)});
    i = j;
  }
  for (auto &[name, pairs] : apps) {
    // Drop the old spelling first so that the registered name is written.
    if (!r.xdata(name).empty()) {
      std::vector<XDataApp> all = r.xdata();
      for (XDataApp &a : all) {
        if (SameName(a.app, name)) {
          a.app = name;
          a.items = pairs;
        }
      }
      // An application named with no items got empty pairs above and is dropped here.
      std::erase_if(all, [](const XDataApp &a) { return a.items.empty(); });
      r.setAllXData(all);
    } else {
      r.setXData(name, pairs);
    }
  }
  return XDataWrite::Ok;
}

}  // namespace varnoth::cad
