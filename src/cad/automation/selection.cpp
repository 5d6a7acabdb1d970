#include "cad/automation/selection.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "cad/geometry/entity_geometry.h"
#include "cad/geometry/snap.h"
#include "cad/geometry/spatial_index.h"
#include "common/handle_map.h"
#include "common/parts.h"

namespace varnoth::cad {

LayerStateTest::LayerStateTest(const Drawing &d, State state) : d_(d), state_(state) {
  for (const Layer *l : d.layers()) any_ = any_ || (l->*state_)();
}

std::size_t EditableTest::leaveOut(std::vector<std::uint64_t> &handles) const {
  if (!any_) return 0;
  return std::erase_if(handles, [&](std::uint64_t h) {
    const auto *e = dynamic_cast<const Entity *>(d_.handleToObject(h));
    return e && !(*this)(*e);
  });
}

std::vector<std::uint64_t> InDrawingOrder(const Drawing &d,
                                          const std::vector<std::uint64_t> &handles) {
  const EntityList &ms = d.modelSpace();
  std::vector<std::pair<size_t, std::uint64_t>> keyed;
  keyed.reserve(handles.size());
  if (handles.size() * 16 < ms.size()) {
    // A few handles in a large drawing: each looked up where it stands.
    for (std::uint64_t h : handles) {
      const auto *e = dynamic_cast<const Entity *>(d.handleToObject(h));
      if (!e) continue;
      const long i = ms.indexOf(*e);
      if (i >= 0) keyed.push_back({static_cast<size_t>(i), h});
    }
  } else {
    HandleMap<std::uint32_t> order;
    order.reserve(ms.size());
    std::uint32_t i = 0;
    for (const auto &e : ms) order.set(e->handle(), i++);
    for (std::uint64_t h : handles)
      if (const std::uint32_t *at = order.find(h)) keyed.push_back({*at, h});
  }
  // A handle given twice is taken once.
  std::sort(keyed.begin(), keyed.end());
  keyed.erase(std::unique(keyed.begin(), keyed.end()), keyed.end());
  std::vector<std::uint64_t> out;
  out.reserve(keyed.size());
  for (auto &k : keyed) out.push_back(k.second);
  return out;
}

std::vector<std::uint64_t> FilterHandles(const Drawing &d,
                                         const std::vector<std::uint64_t> &handles,
                                         const Filter &filter, bool wholeGroups) {
  const EntityList &ms = d.modelSpace();
  const SelectableTest selectable(d);
  // With whole groups (PICKSTYLE 1): the members of the selectable groups,
  // and for each member the groups it is in, in the drawing's order of groups.
  std::vector<std::vector<std::uint64_t>> members;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> groupsOf;
  if (wholeGroups)
    for (const auto &[name, g] : d.groups()) {
      if (!g || !g->selectable()) continue;
      members.push_back(g->entities());
      for (std::uint64_t m : members.back()) {
        std::vector<std::uint32_t> &of = groupsOf[m];
        if (of.empty() || of.back() != members.size() - 1)
          of.push_back(std::uint32_t(members.size() - 1));
      }
    }
  std::vector<std::uint64_t> out;
  if (groupsOf.empty() && handles.size() * 16 >= ms.size()) {
    // Many handles (a window over much of the drawing): model space is walked
    // once, taking what was handed over, rather than each handle looked up
    // where it stands. Each keeps the place of its first coming.
    HandleMap<std::uint32_t> given;
    given.reserve(handles.size());
    for (size_t k = 0; k < handles.size(); ++k)
      if (!given.contains(handles[k])) given.set(handles[k], std::uint32_t(k));
    std::vector<std::pair<std::uint32_t, std::uint64_t>> keyed;
    for (const auto &e : ms) {
      const std::uint32_t *k = given.find(e->handle());
      if (!k) continue;
      const GroupsReadOnce once(*e);
      if (MatchesFilter(*e, filter) && selectable(*e)) keyed.push_back({*k, e->handle()});
    }
    if (!std::is_sorted(keyed.begin(), keyed.end())) std::sort(keyed.begin(), keyed.end());
    out.reserve(keyed.size());
    for (const auto &k : keyed) out.push_back(k.second);
    return out;
  }
  // Each entity once, marked by its place in model space.
  std::vector<bool> seen(ms.size());
  // The filter first: it is the cheapest test and mostly fails. True when
  // the handle is an entity of model space seen before.
  auto take = [&](std::uint64_t h) {
    const auto *e = dynamic_cast<const Entity *>(d.handleToObject(h));
    if (!e || !MatchesFilter(*e, filter)) return false;
    const long i = ms.indexOf(*e);
    if (i < 0) return false;
    if (seen[size_t(i)]) return true;
    seen[size_t(i)] = true;
    if (selectable(*e)) out.push_back(h);
    return false;
  };
  for (std::uint64_t h : handles) {
    if (take(h)) continue;
    if (auto it = groupsOf.find(h); it != groupsOf.end())
      for (std::uint32_t g : it->second)
        for (std::uint64_t m : members[g]) take(m);
  }
  return out;
}

std::unordered_map<std::string, std::vector<std::uint64_t>> SelectAllByLayer(const Drawing &d) {
  using Buckets = std::unordered_map<std::string, std::vector<std::uint64_t>>;
  const EntityList &ms = d.modelSpace();
  // Reading each entity's groups is most of the work: a large drawing is
  // sorted in parts on several cores, the parts joined in order.
  const size_t parts = std::min<size_t>({WorkCores(), ms.size() / 20000 + 1});
  const SelectableTest selectable(d);
  std::vector<Buckets> sorted(parts);
  RunInParts(parts, [&](size_t k) {
    Buckets &out = sorted[k];
    // Each layer name as written is looked up once: its bucket, or null
    // for a frozen layer.
    std::unordered_map<std::string, std::vector<std::uint64_t> *> buckets;
    for (size_t i = ms.size() * k / parts, end = ms.size() * (k + 1) / parts; i < end; ++i) {
      const Entity &e = ms.at(i);
      std::string layer = e.layer();
      auto it = buckets.find(layer);
      if (it == buckets.end()) {
        std::vector<std::uint64_t> *bucket = nullptr;
        if (selectable(e)) {
          std::string key = layer;
          for (char &c : key)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
          bucket = &out[std::move(key)];
        }
        it = buckets.emplace(std::move(layer), bucket).first;
      }
      if (it->second) it->second->push_back(e.handle());
    }
  });
  Buckets out = std::move(sorted[0]);
  for (size_t k = 1; k < parts; ++k) {
    for (auto &[key, handles] : sorted[k]) {
      std::vector<std::uint64_t> &to = out[key];
      to.insert(to.end(), handles.begin(), handles.end());
    }
  }
  return out;
}

std::vector<std::uint64_t> SelectEntities(const Drawing &d, SelectMode mode,
                                          const std::vector<geom::Point2> &points,
                                          const Filter &filter, ModelIndex *modelIndex) {
  std::vector<std::uint64_t> found;
  const EntityList &ms = d.modelSpace();
  const SelectableTest selectable(d);
  switch (mode) {
    case SelectMode::All:
      // Model space is in drawing order already.
      // The filter first: it is cheaper than the layer lookup and mostly fails.
      for (const auto &e : ms) {
        const GroupsReadOnce once(*e);
        if (MatchesFilter(*e, filter) && selectable(*e)) found.push_back(e->handle());
      }
      return found;
    case SelectMode::Last:
      if (!ms.empty()) found.push_back(ms.back()->handle());
      break;
    case SelectMode::Previous:
      break;  // kept by the document, not the drawing (SelectionSet::Select)
    default: {
      const bool rect = mode == SelectMode::Window || mode == SelectMode::Crossing;
      if (rect ? points.size() < 2 : points.size() < (mode == SelectMode::Fence ? 2u : 3u)) break;
      geom::Box2 box;
      if (rect) {
        box.add(points[0]);
        box.add(points[1]);
      }
      SpatialIndex own;
      if (!modelIndex) {
        // Only what reaches into the box around the points can be selected.
        geom::Box2 reach = box;
        if (!rect)
          for (const geom::Point2 &p : points) reach.add(p);
        std::vector<std::pair<SpatialIndex::Id, SpatialIndex::Shape>> shapes;
        for (const auto &e : ms) {
          const GroupsReadOnce once(*e);
          if (!selectable(*e) || !MatchesFilter(*e, filter)) continue;
          SpatialIndex::Shape s = entityShape(*e);
          if (s.path.empty()) continue;
          const geom::Box3 b = geom::bbox(s.path);
          if (!reach.intersects(geom::Box2{{b.min.x, b.min.y}, {b.max.x, b.max.y}})) continue;
          shapes.push_back({e->handle(), std::move(s)});
        }
        own.rebuild(std::move(shapes));
      }
      const SpatialIndex &index = modelIndex ? modelIndex->of(d) : own;
      switch (mode) {
        case SelectMode::Window:
          found = index.window(box);
          break;
        case SelectMode::Crossing:
          found = index.crossing(box);
          break;
        case SelectMode::Fence:
          found = index.fence(points);
          break;
        case SelectMode::WindowPolygon:
          found = index.window_polygon(points);
          break;
        case SelectMode::CrossingPolygon:
          found = index.crossing_polygon(points);
          break;
        default:
          break;
      }
      if (modelIndex) {
        std::vector<std::uint64_t> kept;
        for (std::uint64_t h : found) {
          const auto *e = dynamic_cast<const Entity *>(d.handleToObject(h));
          if (e && !e->inPaperSpace() && selectable(*e) && MatchesFilter(*e, filter))
            kept.push_back(h);
        }
        return modelIndex->inDrawingOrder(kept);
      }
      return InDrawingOrder(d, found);
    }
  }
  return FilterHandles(d, found, filter);
}

}  // namespace varnoth::cad
