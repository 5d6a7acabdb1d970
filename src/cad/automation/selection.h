#pragma once

// Selection queries over a drawing's model space: which entities a selection
// mode takes, each once, in drawing order (the order of model space). The
// whole model is searched, whatever part of it a window shows. Entities on
// frozen layers are never selected.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "cad/automation/filter.h"
#include "cad/geometry/geom.h"
#include "cad/model/drawing.h"

namespace varnoth::cad {

class ModelIndex;

// Whether an entity's layer is free of one of the layer's states (frozen,
// locked). The layers are looked at once, so that in a drawing where no
// layer is in that state (the most of them) no entity's layer is read, nor
// its groups read from the file text.
class LayerStateTest {
 public:
  using State = bool (Layer::*)() const;
  LayerStateTest(const Drawing &d, State state);
  bool operator()(const Entity &e) const {
    if (!any_) return true;
    const Layer *l = d_.layer(e.layer());
    return !(l && (l->*state_)());
  }

 protected:
  const Drawing &d_;
  State state_;
  bool any_ = false;
};

// Whether an entity may be selected: it is not on a frozen layer.
class SelectableTest : public LayerStateTest {
 public:
  explicit SelectableTest(const Drawing &d) : LayerStateTest(d, &Layer::frozen) {}
};

// Whether an entity may be changed by a command of the command line: it is
// not on a locked layer (a locked layer's entities are drawn, snapped to and
// listed, never edited).
class EditableTest : public LayerStateTest {
 public:
  explicit EditableTest(const Drawing &d) : LayerStateTest(d, &Layer::locked) {}
  // Takes the entities on locked layers out of `handles`, the order of the
  // rest kept; how many were taken out.
  std::size_t leaveOut(std::vector<std::uint64_t> &handles) const;
};

// The selection modes with the automation model's numbers.
enum class SelectMode {
  Window = 0,           // entirely inside the rectangle of two corners
  Crossing = 1,         // inside or crossing the rectangle
  Fence = 2,            // crossed by the open line through the points
  Previous = 3,         // the set chosen last at a selection prompt (the document keeps it)
  Last = 4,             // the last entity of model space
  All = 5,              // every entity
  WindowPolygon = 6,    // entirely inside the polygon, nothing on its outline
  CrossingPolygon = 7,  // inside or crossing the polygon
};

// The handles the mode selects that meet the filter. `points` are the two
// corners (window, crossing) or the vertices (fence, polygons); a polygon
// is closed from its last point to its first.
// With `index`, the modes with points take their candidates from it (kept up
// to date with the drawing) instead of indexing model space for the call.
std::vector<std::uint64_t> SelectEntities(const Drawing &d, SelectMode mode,
                                          const std::vector<geom::Point2> &points,
                                          const Filter &filter, ModelIndex *index = nullptr);

// The handles among `handles` that are model-space entities meeting the
// filter, each once, in the order given. With `wholeGroups`, the members of
// every selectable group that holds a chosen entity come with it, right
// after it (PICKSTYLE 1).
std::vector<std::uint64_t> FilterHandles(const Drawing &d,
                                         const std::vector<std::uint64_t> &handles,
                                         const Filter &filter, bool wholeGroups = false);

// What selecting all takes, in drawing order, bucketed by layer: the key is
// the entity's layer name with ASCII letters in capitals, so a bucket holds
// what a filter naming the layer without pattern characters selects. One
// pass over model space for a job that takes the drawing layer by layer.
std::unordered_map<std::string, std::vector<std::uint64_t>> SelectAllByLayer(const Drawing &d);

// Puts handles of model-space entities into drawing order, dropping the
// others and repeats.
std::vector<std::uint64_t> InDrawingOrder(const Drawing &d,
                                          const std::vector<std::uint64_t> &handles);

}  // namespace varnoth::cad
