#include "cad/model/block_refs.h"

#include <algorithm>
#include <unordered_map>

#include "cad/model/drawing.h"
#include "cad/model/name_fold.h"
#include "common/fields.h"

namespace varnoth::cad {

namespace {

bool IsReference(int c) {
  return (c >= 320 && c <= 369) || (c >= 390 && c <= 399) || c == 480 || c == 481;
}

// Whether records of the type may name a block: by group 2, by handle, by
// their style or by its overrides in their extended data.
bool MayNameBlocks(std::string_view type) {
  return type == "INSERT" || type.ends_with("DIMENSION") || type == "ACAD_TABLE" ||
         type == "LEADER" || type == "MULTILEADER" || type == "MLEADER";
}

// The handles a record names (not its owner, nor what its 102 groups hold,
// nor the objects it owns by 360) and, in its extended data, by 1005; the
// names of arrows an R12 dimension's overrides give (1070 5, 6 or 7, then
// the name by 1000).
void Named(const Record &r, const std::function<void(std::uint64_t)> &handle,
           const BlockNamed &name) {
  const Pairs &p = r.pairs();
  const size_t xdata = static_cast<size_t>(r.xdataStart());
  bool owner = false;
  int depth = 0;
  for (size_t i = 1; i < p.size(); ++i) {
    const int c = p[i].code;
    if (i < xdata) {
      if (c == 102) {
        depth += (!p[i].value.empty() && p[i].value[0] == '{') ? 1 : -1;
        continue;
      }
      if (depth > 0) continue;
      if (c == 330 && !owner) {
        owner = true;
        continue;
      }
      if (IsReference(c) && c != 360) handle(parseHandle(p[i].value));
    } else if (c == 1005) {
      handle(parseHandle(p[i].value));
    } else if (c == 1070 && i + 1 < p.size() && p[i + 1].code == 1000 &&
               (p[i].value == "5" || p[i].value == "6" || p[i].value == "7")) {
      if (!p[i + 1].value.empty()) name(p[i + 1].value);
    }
  }
}

bool IsStyle(const Record &r) {
  const std::string &t = r.type();
  return t == "DIMSTYLE" || t == "MLEADERSTYLE";
}

}  // namespace

void BlocksNamedBy(const Drawing &d, const Entity &e, const BlockNamed &block,
                   const StyleNamed &style) {
  const std::string &type = e.type();
  if (!MayNameBlocks(type)) return;
  const bool dimension = type.ends_with("DIMENSION");
  if (type == "INSERT" || dimension || type == "ACAD_TABLE") {
    if (std::string n = e.str(2); !n.empty()) block(n);
  }
  if (dimension || type == "LEADER") {
    if (const TableEntry *s = d.tableEntry("DIMSTYLE", e.str(3, "STANDARD"))) style(*s);
  }
  Named(
      e,
      [&](std::uint64_t h) {
        const Record *r = h ? d.handleToObject(h) : nullptr;
        if (!r) return;
        if (r->type() == "BLOCK_RECORD")
          block(static_cast<const TableEntry *>(r)->name());
        else if (IsStyle(*r))
          style(*r);
      },
      block);
}

void BlocksOfStyle(const Drawing &d, const Record &style, const BlockNamed &block) {
  // A dimension style's handle is its group 105; its groups 5, 6 and 7 are
  // the arrows an R12 style names.
  if (style.type() == "DIMSTYLE") {
    for (int c : {5, 6, 7})
      if (std::string n = style.str(c); !n.empty()) block(n);
  }
  Named(
      style,
      [&](std::uint64_t h) {
        const Record *r = h ? d.handleToObject(h) : nullptr;
        if (r && r->type() == "BLOCK_RECORD") block(static_cast<const TableEntry *>(r)->name());
      },
      block);
}

std::vector<bool> OnCycle(const std::vector<std::vector<size_t>> &edges) {
  // Tarjan's strongly connected components, without recursion: a node lies
  // on a cycle when its component holds more than it, or it names itself.
  const size_t n = edges.size(), none = static_cast<size_t>(-1);
  std::vector<size_t> index(n, none), low(n, 0);
  std::vector<bool> onStack(n, false), cyclic(n, false);
  std::vector<size_t> stack;
  std::vector<std::pair<size_t, size_t>> work;  // node, next edge
  size_t next = 0;
  for (size_t root = 0; root < n; ++root) {
    if (index[root] != none) continue;
    work.emplace_back(root, 0);
    while (!work.empty()) {
      auto &[v, k] = work.back();
      if (k == 0 && index[v] == none) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        onStack[v] = true;
      }
      if (k < edges[v].size()) {
        const size_t w = edges[v][k++];
        if (w == v) cyclic[v] = true;
        if (index[w] == none) {
          work.emplace_back(w, 0);
        } else if (onStack[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      const size_t done = v;
      work.pop_back();
      if (!work.empty()) low[work.back().first] = std::min(low[work.back().first], low[done]);
      if (low[done] != index[done]) continue;
      size_t size = 0;
      for (size_t i = stack.size(); i-- > 0;) {
        ++size;
        if (stack[i] == done) break;
      }
      for (size_t i = 0; i < size; ++i) {
        const size_t w = stack.back();
        stack.pop_back();
        onStack[w] = false;
        if (size > 1) cyclic[w] = true;
      }
    }
  }
  return cyclic;
}

std::vector<std::string> BlocksInCycles(const Drawing &d) {
  const auto &blocks = d.blocks();
  std::unordered_map<std::string, size_t> at;
  for (size_t i = 0; i < blocks.size(); ++i) at.emplace(FoldedName(d, blocks[i]->name()), i);
  // The blocks each style names, looked up once.
  std::unordered_map<const Record *, std::vector<size_t>> ofStyle;
  std::vector<std::vector<size_t>> edges(blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    auto &to = edges[i];
    auto named = [&](const std::string &name) {
      if (auto it = at.find(FoldedName(d, name)); it != at.end()) to.push_back(it->second);
    };
    for (const auto &e : blocks[i]->entities)
      BlocksNamedBy(d, *e, named, [&](const Record &s) {
        auto [it, fresh] = ofStyle.try_emplace(&s);
        if (fresh)
          BlocksOfStyle(d, s, [&, &list = it->second](const std::string &name) {
            if (auto b = at.find(FoldedName(d, name)); b != at.end()) list.push_back(b->second);
          });
        to.insert(to.end(), it->second.begin(), it->second.end());
      });
  }
  const std::vector<bool> cyclic = OnCycle(edges);
  std::vector<std::string> out;
  for (size_t i = 0; i < blocks.size(); ++i)
    if (cyclic[i]) out.push_back(blocks[i]->name());
  return out;
}

}  // namespace varnoth::cad
