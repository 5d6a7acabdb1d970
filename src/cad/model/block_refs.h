#pragma once

// The blocks a drawing's records name: an INSERT's block, the block a
// dimension or a table draws from, the arrows a dimension or a leader takes
// from its style or overrides, a multileader's block content and arrows.
// One walk over them finds the blocks that insert themselves, whether the
// drawing was read so or a copy would make it so.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace varnoth::cad {

class Drawing;
class Entity;
class Record;

using BlockNamed = std::function<void(const std::string &name)>;
using StyleNamed = std::function<void(const Record &style)>;

// Each block the entity names in `d` (as written: the case of the file) and
// each style it names that names blocks in turn (a dimension style, by name
// or by handle; a multileader style), the latter for BlocksOfStyle.
void BlocksNamedBy(const Drawing &d, const Entity &e, const BlockNamed &block,
                   const StyleNamed &style);

// Each block a dimension style or a multileader style of `d` names (arrows,
// a leader's arrow, the block content).
void BlocksOfStyle(const Drawing &d, const Record &style, const BlockNamed &block);

// Of the nodes of a graph (node i's edges to the nodes edges[i]), whether
// each lies on a cycle: reaches itself by one edge or more.
std::vector<bool> OnCycle(const std::vector<std::vector<size_t>> &edges);

// The blocks of `d` that name themselves, directly or through other blocks,
// in the order of the drawing's blocks.
std::vector<std::string> BlocksInCycles(const Drawing &d);

}  // namespace varnoth::cad
