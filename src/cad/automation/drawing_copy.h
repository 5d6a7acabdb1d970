#pragma once

// Entities copied from one drawing into another with what they use and own
// (layers, linetypes, text styles, applications, blocks, dictionaries,
// image definitions, groups): a drawing file inserted as a block, a drawing
// imported, a block written out. Shared by the files of the automation
// interface.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cad/automation/host.h"
#include "cad/geometry/geom.h"
#include "cad/model/drawing.h"

namespace varnoth::cad {

// Entities copied from one drawing into another, with the objects they
// own or name: old handles to new, so that references between the copied
// records (hatch boundaries, reactors, extension dictionaries and their
// xrecords, image definitions, groups) name the copies.
struct CopyMap {
  std::unordered_map<std::uint64_t, std::uint64_t> map;
  std::vector<Record *> copied;
};

// Appends a copy of the entity (placed by `place`) to `where` of `to`.
Entity &AppendCopy(Drawing &to, const Entity &e, EntityList *where, CopyMap &m,
                   const geom::Affine *place = nullptr);

// After the copies: the objects they own and the groups that hold them
// (only those of `members` when given) come along, and the references
// between copied records name the copies.
void FinishCopy(const Drawing &from, Drawing &to, CopyMap &m,
                const GroupMembers *members = nullptr);

// Names looked up by a view of their text, without a copy.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

// The entry `name` of `table` added to `to` when `to` lacks it, with the
// groups `from` gives it (its handles made `to`'s own, its references into
// `from` left out); an entry that `from` lacks is added with its name alone.
void CopyTableEntry(const Drawing &from, Drawing &to, std::string_view table,
                    const std::string &name);

// Adds to `to` what the entity uses that `to` lacks: its layer (with the
// layer's linetype), linetype, text style, registered applications and the
// blocks it references (`blocksDone`: the blocks already seen).
// `layersDone`, kept over a run of copies into the same drawing, spares
// each entity the look-up of a layer (and its linetype) copied before.
void CopyDependencies(const Drawing &from, Drawing &to, const Entity &e,
                      std::set<std::string> &blocksDone, NameSet *layersDone = nullptr);

}  // namespace varnoth::cad
