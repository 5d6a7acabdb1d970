#pragma once

// The "Select objects:" prompt as a CAD user knows it: picks and windows
// made in the drawing window, and the typed keywords ALL, W (window),
// C (crossing), BOX, F (fence), WP and CP (window and crossing polygons),
// L (last), P (previous), R and A (remove, add again), U (take back the
// last step), a handle as (handent "H"), until Enter. One prompt serves the
// host's own commands and the toolbox's on-screen selections alike.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cad/automation/filter.h"
#include "cad/automation/user_input.h"

namespace varnoth::cad {

class Document;

// Where the prompt's questions go (the person, or the pending command-line
// input first) and where its remarks are written.
struct SelectionAsker {
  std::function<InputAnswer(const InputRequest &)> ask;
  std::function<void(const std::string &)> say;
};

// What the objects chosen are for. Those a command changes leave out the
// entities on locked layers, each step saying after what it found how many
// were on one ("1 个在锁定的图层上。"), as CAD's editing commands do; those
// only read (a listing, a zoom, the toolbox's own selections) take them.
enum class ChosenFor { Reading, Editing };

// The entities chosen at the prompt, each once, meeting the filter: picks in
// the order they were made, the members of a window, crossing, fence,
// polygon or ALL after what came before, in drawing order. nullopt on Esc.
// An on-screen selection given whole (the window's Enter, a script's
// "select" answer) ends the prompt. The chosen set becomes the document's
// previous selection. With `wholeGroups` a picked member of a selectable
// group brings the whole group (PICKSTYLE 1).
std::optional<std::vector<std::uint64_t>> SelectAtPrompt(Document &doc, const std::string &prompt,
                                                         const Filter &filter,
                                                         const SelectionAsker &io,
                                                         bool wholeGroups = false,
                                                         ChosenFor use = ChosenFor::Reading);

}  // namespace varnoth::cad
