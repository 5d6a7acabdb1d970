#pragma once

// Entities copied from one drawing into another with what they use and own
// (layers, linetypes, text styles, applications, blocks, dictionaries,
// image definitions, groups): a drawing file inserted as a block, a drawing
// imported, a block written out. Shared by the files of the automation
// interface.

#include <cstdint>
#include <functional>
#include <memory>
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

// The blocks of one drawing copied into another over a run of copies: those
// seen, and the new names of anonymous blocks (a dimension's "*D1") whose
// names the other drawing had taken.
struct CopiedBlocks {
  const Drawing *from =
      nullptr;  // the drawing they come from, whose names are folded as it folds them
  std::set<std::string> done;                            // folded (FoldedName)
  std::unordered_map<std::string, std::string> renamed;  // folded -> the name given
  std::unordered_map<std::string, long> next;            // per prefix ("*D"): the next number tried
};

// Appends a copy of the entity (placed by `place`, with the picture block of
// a dimension) to `where` of `to`, naming the blocks as `blocks` copied them.
Entity &AppendCopy(Drawing &to, const Entity &e, EntityList *where, CopyMap &m,
                   const geom::Affine *place = nullptr, const CopiedBlocks *blocks = nullptr);

// After the copies: the objects they own and, with `groupsCome`, the groups
// that hold them (only those of `members` when given) come along, and the
// references between copied records name the copies (blocks as `blocks`
// renamed them, the objects a dictionary keeps by name the other drawing's
// of that name); a handle into `from` that names nothing in `to` is written
// as none. Entities copied into a block bring no groups, as CAD's INSERT
// leaves them out.
void FinishCopy(const Drawing &from, Drawing &to, CopyMap &m, const GroupMembers *members = nullptr,
                const CopiedBlocks *blocks = nullptr, bool groupsCome = true);

// Copies of entities within their drawing (COPY), each appended to the list
// that holds its original and placed by `place`: what one copied record
// names of the others (extended data, reactors, hatch boundaries, the
// columns of a text) names the copies; a dimension or a table draws from a
// copy of its picture block.
std::vector<Entity *> CopyInPlace(Drawing &d, const std::vector<const Entity *> &entities,
                                  const geom::Affine &place);

// Gives a dimension or a table (a copy, or a piece of an exploded
// reference) a picture block of its own: a copy of the anonymous block it
// draws from, under a free name, so that placing it moves its picture and no
// other record's. False when it draws from none, or from a named block.
bool GiveOwnPicture(Drawing &d, Entity &c, CopiedBlocks &blocks);

// Names looked up by a view of their text, without a copy.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

// The entry `name` of `table` added to `to` when `to` lacks it, with the
// groups `from` gives it (its handles made `to`'s own; the entries and
// blocks it names, a dimension style's text style, arrows and linetypes,
// brought along and named by their handles in `to`; other references into
// `from` left out); an entry that `from` lacks is added with its name alone,
// as CAD makes it.
void CopyTableEntry(const Drawing &from, Drawing &to, std::string_view table,
                    const std::string &name, CopiedBlocks *blocks = nullptr);

// Adds to `to` what the entity uses that `to` lacks: its layer (with the
// layer's linetype), linetype, text style, dimension style, registered
// applications, and the blocks it names (a reference's block, a dimension's
// geometry block, the arrows and blocks its handles name) with what they
// use in turn. `layersDone`, kept over a run of copies into the same
// drawing, spares each entity the look-up of a layer (and its linetype)
// copied before.
void CopyDependencies(const Drawing &from, Drawing &to, const Entity &e, CopiedBlocks &blocks,
                      NameSet *layersDone = nullptr);

// The name of a block that a copy of `from`'s model space would make insert
// itself, directly or through other blocks (by a reference, a dimension's
// picture or arrows, a multileader's content), in `to`: copied as the
// content of block `block` (a drawing inserted as a block), or, with
// `block` empty, into `to`'s model space (the blocks they name copied
// along, those `to` has already kept as they are); empty when none would.
// Names compared without case.
std::string CopyMakesBlockInsertItself(const Drawing &from, const Drawing &to,
                                       std::string_view block = {});

// A drawing file read to be copied into `to`, as the content of block
// `block` or, with `block` empty, into its model space: fails with the
// reader's refusal (naming the file and line), or when the copy would make a
// block insert itself, naming the block.
Result<std::unique_ptr<Drawing>> ReadToCopy(const std::string &file, const Drawing &to,
                                            std::string_view block = {});

}  // namespace varnoth::cad
