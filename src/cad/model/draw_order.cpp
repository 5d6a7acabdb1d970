#include "cad/model/draw_order.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace varnoth::cad {

namespace {

// The list's draw-order table, or null.
Record *TableOf(const Drawing &d, const EntityList &list) {
  const Record *block = list.ownerHandle() ? d.handleToObject(list.ownerHandle()) : nullptr;
  const Dictionary *dict = block ? d.dictionary(block->extensionDictionary()) : nullptr;
  Record *table = dict ? d.handleToObject(dict->get("ACAD_SORTENTS")) : nullptr;
  return table && table->type() == "SORTENTSTABLE" ? table : nullptr;
}

// Where a table's entries start: after its subclass marker and the block
// record (330) that follows it.
std::size_t EntriesStart(const Pairs &p) {
  std::size_t i = 0;
  while (i < p.size() && !(p[i].code == 100 && p[i].value == "AcDbSortentsTable")) ++i;
  return i;
}

// The list's draw-order table: entity handle -> sort handle, from the pairs
// of an entity (331) and its sort handle (5).
std::unordered_map<std::uint64_t, std::uint64_t> SortHandles(const Drawing &d,
                                                             const EntityList &list) {
  std::unordered_map<std::uint64_t, std::uint64_t> out;
  const Record *table = TableOf(d, list);
  if (!table) return out;
  const Pairs &p = table->pairs();
  for (std::size_t i = EntriesStart(p); i + 1 < p.size(); ++i)
    if (p[i].code == 331 && p[i + 1].code == 5)
      out[parseHandle(p[i].value)] = parseHandle(p[i + 1].value);
  return out;
}

}  // namespace

std::vector<std::uint64_t> DrawOrderByTable(const Drawing &d, const EntityList &list) {
  const auto sortHandles = SortHandles(d, list);
  if (sortHandles.empty()) return {};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> keyed;  // sort handle, handle
  keyed.reserve(list.size());
  for (const auto &e : list) {
    const auto it = sortHandles.find(e->handle());
    keyed.emplace_back(it != sortHandles.end() ? it->second : e->handle(), e->handle());
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<std::uint64_t> order;
  order.reserve(keyed.size());
  for (const auto &[sortHandle, handle] : keyed) order.push_back(handle);
  std::size_t k = 0;
  for (const auto &e : list)
    if (e->handle() != order[k++]) return order;
  return {};  // the list's own order
}

void TakeDrawOrderIntoList(Drawing &d, EntityList &list) {
  Record *table = TableOf(d, list);
  if (!table) return;
  const Pairs &held = std::as_const(*table).pairs();
  const std::size_t start = EntriesStart(held);
  if (std::none_of(held.begin() + static_cast<std::ptrdiff_t>(start), held.end(),
                   [](const Pair &g) { return g.code == 331; }))
    return;
  const std::vector<std::uint64_t> order = DrawOrderByTable(d, list);
  if (!order.empty()) d.setOrder(list, order);
  Pairs &p = table->pairs();
  Pairs kept(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(start));
  for (std::size_t i = start; i < p.size(); ++i) {
    if (p[i].code == 331 && i + 1 < p.size() && p[i + 1].code == 5) {
      ++i;
      continue;
    }
    kept.push_back(p[i]);
  }
  p = std::move(kept);
}

}  // namespace varnoth::cad
