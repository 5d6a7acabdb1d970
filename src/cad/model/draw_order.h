#pragma once

// The order the entities of a list are drawn in. A drawing may keep it apart
// from the order of the entities in the file: a draw-order table
// (SORTENTSTABLE, in the extension dictionary of the list's block record
// under ACAD_SORTENTS) gives entities a sort handle, and every entity is
// drawn by its sort handle, an entity the table does not name by its own
// handle, equal ones in list order. A list without such a table is drawn in
// its own order.

#include <cstdint>
#include <vector>

#include "cad/model/drawing.h"

namespace varnoth::cad {

// The handles of the list's entities in drawing order; empty when that is
// the list's own order (no table, or a table that keeps it).
std::vector<std::uint64_t> DrawOrderByTable(const Drawing &d, const EntityList &list);

// Makes the list's own order its drawing order again, as the host keeps it
// (DRAWORDER moves entities within the list): the list takes the order its
// table draws it in, and the table gives up its entries. Nothing changes
// for a list without table entries. Undo puts both back.
void TakeDrawOrderIntoList(Drawing &d, EntityList &list);

}  // namespace varnoth::cad
