#pragma once

// The form the records of an R12 (AC1009) drawing are written in. R12 knows
// no subclass markers, owners or reactors, and fewer entity kinds: a record
// written anew into such a file leaves those groups out, and a kind R12
// lacks is written as R12 entities drawing the same (a lightweight polyline
// as a POLYLINE with its VERTEX records, a multi-line text as TEXT lines, an
// ellipse or spline as a polyline through its points, an image or wipeout
// as its frame, a hatch as an anonymous block of its lines and solids
// inserted in its place).

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "cad/model/drawing.h"

namespace varnoth::cad {

// Whether R12 has this entity kind.
bool isR12Kind(std::string_view type);

// The groups of a record as an R12 file holds them: without subclass
// markers, 102 groups, owners and the groups later versions added; without
// the handle when `handles` is false. `links` keeps the 102 groups that tie
// the record to the objects written with it (its extension dictionary, the
// groups it belongs to).
Pairs r12Groups(const Pairs &groups, bool handles, bool links = false);

// Notes in `source` the names of a drawing's table entries and blocks as
// its file spells them, where the writer would spell them otherwise (a name
// in \U+ escapes in a file whose code page holds the characters, or in
// escapes of lower-case hexadecimal digits where the writer writes upper
// case), and the header's variables that name entries ($CLAYER …) as read.
// A record the program makes or changes names an entry with the bytes read
// (nameAsSpelt), so that a reader decoding the file by a code page of its
// own finds the entry it names.
using NameSpellings = std::unordered_map<std::string, std::string>;
void noteNameSpellings(const Drawing &d, DxfSource &source);
// The spelling of the entry that a group names (group `code` of a record of
// type `type`, or of the header variable `type` such as "$CLAYER"; `value`
// the name); null when the group names no entry or the entry's name is
// spelt as the writer spells it.
const std::string *nameAsSpelt(const Drawing &d, const NameSpellings &names, std::string_view type,
                               int code, std::string_view value);

// What an R12 drawing's entities of other kinds are written as.
struct R12Forms {
  // By entity: the records written in its place, in order.
  std::unordered_map<const Entity *, std::vector<Pairs>> entities;
  // Anonymous blocks written after the drawing's own: BLOCK, its entities, ENDBLK.
  std::vector<std::vector<Pairs>> blocks;
  // Entities R12 cannot hold in any form: their types, one each.
  std::vector<std::string> unheld;
  // The handle seed after the handles given to the records made; 0 when
  // the records are written without handles.
  std::uint64_t seed = 0;
};

// The R12 forms of the drawing's entities of kinds R12 lacks; the records
// made get handles from `seed` on (none when `seed` is 0) that no record of
// the drawing holds (Drawing::freeHandle).
R12Forms r12Forms(const Drawing &d, std::uint64_t seed);

}  // namespace varnoth::cad
