#include "cad/geometry/spatial_index.h"

#define BOOST_ALLOW_DEPRECATED_HEADERS  // Boost.Geometry pulls in a header Boost itself marks old

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>

namespace varnoth::cad {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using FPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using FBox = bg::model::box<FPoint>;
using Value = std::pair<FBox, std::uint32_t>;  // the box and the slot
using Tree = bgi::rtree<Value, bgi::rstar<16>>;

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

float down(double v) {
  float f = static_cast<float>(v);
  return static_cast<double>(f) > v ? std::nextafter(f, -std::numeric_limits<float>::infinity())
                                    : f;
}
float up(double v) {
  float f = static_cast<float>(v);
  return static_cast<double>(f) < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

// The single-precision box around the exact one.
FBox outer(const geom::Box2 &b) {
  return FBox(FPoint(down(b.min.x), down(b.min.y)), FPoint(up(b.max.x), up(b.max.y)));
}

bool meets(const geom::Box2 &a, const geom::Box2 &b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

// A point of an outline; the edge from it to the next point of its run has its bulge.
struct Node {
  double x, y, bulge;
};

}  // namespace

// The outlines: every shape's points in one list. A shape is one or more runs of points, an
// edge between each point and the next of its run; `ends` marks the last point of each run.
// Heights are kept only for shapes that have any.
struct SpatialIndex::Batch::Store {
  struct Slot {
    Id id = 0;
    geom::Box2 box;
    std::uint32_t first = 0, count = 0;  // points
    std::uint32_t zFirst = kNone;        // heights, when the shape has any
    bool filled = false;
  };
  std::vector<Node> nodes;
  std::vector<bool> ends;
  std::vector<double> zs;
  std::vector<Slot> slots;

  void add(Id id, const Shape &shape) {
    if (shape.path.empty()) return;
    Slot s;
    s.id = id;
    s.box = geom::bbox(shape.path).xy();
    s.filled = shape.filled;
    s.first = static_cast<std::uint32_t>(nodes.size());
    bool hasZ = false;
    for (const geom::Edge &e : shape.path) hasZ = hasZ || e.a.z != 0 || e.b.z != 0;
    if (hasZ) s.zFirst = static_cast<std::uint32_t>(zs.size());
    auto push = [&](const geom::Point3 &p, double bulge) {
      nodes.push_back({p.x, p.y, bulge});
      ends.push_back(false);
      if (hasZ) zs.push_back(p.z);
    };
    for (const geom::Edge &e : shape.path) {
      const std::size_t last = nodes.size() - 1;
      const bool joins = nodes.size() > s.first && !ends[last] && nodes[last].x == e.a.x &&
                         nodes[last].y == e.a.y && (!hasZ || zs.back() == e.a.z);
      if (joins) {
        nodes[last].bulge = e.bulge;
      } else {
        if (nodes.size() > s.first) ends[last] = true;
        push(e.a, e.bulge);
      }
      push(e.b, 0);
    }
    ends.back() = true;
    s.count = static_cast<std::uint32_t>(nodes.size()) - s.first;
    slots.push_back(s);
  }

  geom::Path path(const Slot &s) const {
    geom::Path out;
    out.reserve(s.count);
    auto at = [&](std::uint32_t k) {
      const Node &n = nodes[s.first + k];
      return geom::Point3{n.x, n.y, s.zFirst == kNone ? 0.0 : zs[s.zFirst + k]};
    };
    for (std::uint32_t k = 0; k + 1 < s.count; ++k) {
      if (ends[s.first + k]) continue;
      out.push_back(geom::Edge{at(k), at(k + 1), nodes[s.first + k].bulge});
    }
    return out;
  }
};

SpatialIndex::Batch::Batch() : store_(std::make_unique<Store>()) {}
SpatialIndex::Batch::~Batch() = default;
SpatialIndex::Batch::Batch(Batch &&) noexcept = default;
SpatialIndex::Batch &SpatialIndex::Batch::operator=(Batch &&) noexcept = default;

void SpatialIndex::Batch::add(Id id, const Shape &shape) { store_->add(id, shape); }

std::size_t SpatialIndex::Batch::size() const { return store_->slots.size(); }

void SpatialIndex::Batch::reserve(const std::vector<Batch> &more) {
  Store &to = *store_;
  std::size_t slots = to.slots.size(), nodes = to.nodes.size(), zs = to.zs.size();
  for (const Batch &b : more) {
    slots += b.store_->slots.size();
    nodes += b.store_->nodes.size();
    zs += b.store_->zs.size();
  }
  to.slots.reserve(slots);
  to.nodes.reserve(nodes);
  to.ends.reserve(nodes);
  to.zs.reserve(zs);
}

void SpatialIndex::Batch::append(Batch &&other, Id idOffset) {
  if (store_->slots.empty() && store_->slots.capacity() == 0 && idOffset == 0) {
    std::swap(store_, other.store_);
    other = Batch();
    return;
  }
  Store &to = *store_;
  Store &from = *other.store_;
  const auto nodes = static_cast<std::uint32_t>(to.nodes.size());
  const auto zs = static_cast<std::uint32_t>(to.zs.size());
  to.nodes.insert(to.nodes.end(), from.nodes.begin(), from.nodes.end());
  to.ends.insert(to.ends.end(), from.ends.begin(), from.ends.end());
  to.zs.insert(to.zs.end(), from.zs.begin(), from.zs.end());
  to.slots.reserve(to.slots.size() + from.slots.size());
  for (Store::Slot s : from.slots) {
    s.id += idOffset;
    s.first += nodes;
    if (s.zFirst != kNone) s.zFirst += zs;
    to.slots.push_back(s);
  }
  other = Batch();
}

struct SpatialIndex::Impl {
  using Slot = Batch::Store::Slot;
  Batch::Store store;  // slots with count 0 are free
  std::vector<std::uint32_t> freeSlots;
  std::size_t garbage = 0;  // points of removed shapes
  // Slot by id: a table while the ids are small (item numbers, handles), else a map.
  std::vector<std::uint32_t> table;
  std::unordered_map<Id, std::uint32_t> far;
  std::size_t live = 0;
  Tree tree;

  std::uint32_t slotOf(Id id) const {
    if (id < table.size()) return table[id];
    auto it = far.find(id);
    return it == far.end() ? kNone : it->second;
  }
  void setSlot(Id id, std::uint32_t slot) {
    const std::size_t limit = 2 * (live + 1) + 65536;
    if (id >= table.size() && id < limit) table.resize(std::max<std::size_t>(id + 1, limit), kNone);
    if (id < table.size()) {
      table[id] = slot;
    } else if (slot == kNone) {
      far.erase(id);
    } else {
      far[id] = slot;
    }
  }

  void index() {
    table.clear();
    far.clear();
    freeSlots.clear();
    garbage = 0;
    // A repeated id keeps its last shape.
    std::vector<Value> values;
    values.reserve(store.slots.size());
    live = store.slots.size();
    for (std::uint32_t k = 0; k < store.slots.size(); ++k) {
      const Slot &s = store.slots[k];
      const std::uint32_t before = slotOf(s.id);
      if (before != kNone) {
        garbage += store.slots[before].count;
        store.slots[before].count = 0;
        freeSlots.push_back(before);
        --live;
      }
      setSlot(s.id, k);
    }
    for (std::uint32_t k = 0; k < store.slots.size(); ++k)
      if (store.slots[k].count != 0) values.emplace_back(outer(store.slots[k].box), k);
    tree = Tree(values.begin(), values.end());  // packing construction
  }

  template <typename Pred>
  std::vector<Id> query(const geom::Box2 &rect, Pred exact) const {
    std::vector<Id> out;
    if (rect.empty()) return out;
    tree.query(bgi::intersects(outer(rect)),
               boost::iterators::make_function_output_iterator([&](const Value &v) {
                 const Slot &s = store.slots[v.second];
                 if (meets(s.box, rect) && exact(s)) out.push_back(s.id);
               }));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
  geom::Path path(const Slot &s) const { return store.path(s); }
};

SpatialIndex::SpatialIndex() : impl_(std::make_unique<Impl>()) {}
SpatialIndex::~SpatialIndex() = default;
SpatialIndex::SpatialIndex(SpatialIndex &&) noexcept = default;
SpatialIndex &SpatialIndex::operator=(SpatialIndex &&) noexcept = default;

void SpatialIndex::insert(Id id, Shape shape) {
  remove(id);
  if (shape.path.empty()) return;
  Impl &m = *impl_;
  // Points of removed shapes are dropped once they are as many as the live ones.
  if (m.garbage > 1024 && m.garbage > m.store.nodes.size() / 2) {
    Batch kept;
    for (const Impl::Slot &s : m.store.slots)
      if (s.count != 0) kept.add(s.id, Shape{m.path(s), s.filled});
    m.store = std::move(*kept.store_);
    m.index();
  }
  m.store.add(id, shape);
  auto k = static_cast<std::uint32_t>(m.store.slots.size() - 1);
  if (!m.freeSlots.empty()) {
    // The new slot's place is taken from a free one.
    const std::uint32_t free = m.freeSlots.back();
    m.freeSlots.pop_back();
    m.store.slots[free] = m.store.slots[k];
    m.store.slots.pop_back();
    k = free;
  }
  ++m.live;
  m.setSlot(id, k);
  m.tree.insert(Value(outer(m.store.slots[k].box), k));
}

void SpatialIndex::rebuild(std::vector<std::pair<Id, Shape>> shapes) {
  Batch batch;
  for (auto &[id, shape] : shapes) {
    batch.add(id, shape);
    shape.path = {};
  }
  rebuild(std::move(batch));
}

void SpatialIndex::rebuild(Batch batch) {
  impl_->store = std::move(*batch.store_);
  impl_->index();
}

bool SpatialIndex::remove(Id id) {
  Impl &m = *impl_;
  const std::uint32_t k = m.slotOf(id);
  if (k == kNone) return false;
  Impl::Slot &s = m.store.slots[k];
  m.tree.remove(Value(outer(s.box), k));
  m.garbage += s.count;
  s.count = 0;
  m.freeSlots.push_back(k);
  m.setSlot(id, kNone);
  --m.live;
  return true;
}

void SpatialIndex::clear() { impl_ = std::make_unique<Impl>(); }

bool SpatialIndex::contains(Id id) const { return impl_->slotOf(id) != kNone; }
std::size_t SpatialIndex::size() const { return impl_->live; }

geom::Box2 SpatialIndex::box(Id id) const {
  const std::uint32_t k = impl_->slotOf(id);
  return k == kNone ? geom::Box2{} : impl_->store.slots[k].box;
}

std::vector<SpatialIndex::Id> SpatialIndex::candidates(const geom::Box2 &rect) const {
  return impl_->query(rect, [](const Impl::Slot &) { return true; });
}

std::vector<SpatialIndex::Id> SpatialIndex::window(const geom::Box2 &rect) const {
  // Boxes are tight around the outlines, so the box test is the exact test.
  return impl_->query(rect, [&](const Impl::Slot &s) { return rect.contains(s.box); });
}

std::vector<SpatialIndex::Id> SpatialIndex::crossing(const geom::Box2 &rect) const {
  if (rect.empty()) return {};
  geom::Path outline = geom::box_path(rect);
  return impl_->query(rect, [&](const Impl::Slot &s) {
    if (rect.contains(s.box)) return true;
    const geom::Path path = impl_->path(s);
    if (geom::touches_polygon(path, outline)) return true;
    return s.filled && geom::inside_or_on(path, rect.min);
  });
}

std::vector<SpatialIndex::Id> SpatialIndex::fence(const std::vector<geom::Point2> &points) const {
  if (points.empty()) return {};
  geom::Path line;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    line.push_back(geom::Edge{geom::with_z(points[i], 0), geom::with_z(points[i + 1], 0), 0});
  }
  if (line.empty())
    line.push_back(geom::Edge{geom::with_z(points[0], 0), geom::with_z(points[0], 0), 0});
  geom::Box2 rect = geom::bbox(line).xy();
  return impl_->query(rect, [&](const Impl::Slot &s) {
    const geom::Path path = impl_->path(s);
    if (!geom::intersect(path, line).empty()) return true;
    return s.filled && geom::inside_or_on(path, points[0]);
  });
}

std::vector<SpatialIndex::Id> SpatialIndex::window_polygon(
    const std::vector<geom::Point2> &polygon) const {
  geom::Path outline = geom::polygon_path(polygon);
  if (outline.empty()) return {};
  geom::Box2 rect = geom::bbox(outline).xy();
  return impl_->query(rect, [&](const Impl::Slot &s) {
    // Whatever touches the outline is not inside: adjacent parcels share
    // their boundary vertices, and a window polygon of one must not take
    // the other's.
    return rect.contains(s.box) && geom::strictly_within_polygon(impl_->path(s), outline);
  });
}

std::vector<SpatialIndex::Id> SpatialIndex::crossing_polygon(
    const std::vector<geom::Point2> &polygon) const {
  geom::Path outline = geom::polygon_path(polygon);
  if (outline.empty()) return {};
  geom::Box2 rect = geom::bbox(outline).xy();
  return impl_->query(rect, [&](const Impl::Slot &s) {
    const geom::Path path = impl_->path(s);
    if (geom::touches_polygon(path, outline)) return true;
    return s.filled && geom::inside_or_on(path, polygon[0]);
  });
}

}  // namespace varnoth::cad
