#include "cad/geometry/spatial_index.h"

#define BOOST_ALLOW_DEPRECATED_HEADERS  // Boost.Geometry pulls in a header Boost itself marks old

#include <algorithm>
#include <unordered_map>
#include <utility>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>

namespace varnoth::cad {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using Value = std::pair<BBox, SpatialIndex::Id>;
using Tree = bgi::rtree<Value, bgi::rstar<16>>;

BBox to_bbox(const geom::Box2 &b) {
  return BBox(BPoint(b.min.x, b.min.y), BPoint(b.max.x, b.max.y));
}

struct Entry {
  geom::Path path;
  geom::Box2 box;
  bool filled = false;
};

}  // namespace

struct SpatialIndex::Impl {
  Tree tree;
  std::unordered_map<Id, Entry> entries;

  template <typename Pred>
  std::vector<Id> query(const geom::Box2 &rect, Pred exact) const {
    std::vector<Id> out;
    if (rect.empty()) return out;
    tree.query(bgi::intersects(to_bbox(rect)),
               boost::iterators::make_function_output_iterator([&](const Value &v) {
                 const Entry &e = entries.at(v.second);
                 if (exact(e)) out.push_back(v.second);
               }));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
};

SpatialIndex::SpatialIndex() : impl_(std::make_unique<Impl>()) {}
SpatialIndex::~SpatialIndex() = default;
SpatialIndex::SpatialIndex(SpatialIndex &&) noexcept = default;
SpatialIndex &SpatialIndex::operator=(SpatialIndex &&) noexcept = default;

void SpatialIndex::insert(Id id, Shape shape) {
  remove(id);
  if (shape.path.empty()) return;
  Entry e;
  e.box = geom::bbox(shape.path).xy();
  e.filled = shape.filled;
  e.path = std::move(shape.path);
  impl_->tree.insert(Value(to_bbox(e.box), id));
  impl_->entries.emplace(id, std::move(e));
}

void SpatialIndex::rebuild(std::vector<std::pair<Id, Shape>> shapes) {
  impl_->entries.clear();
  impl_->entries.reserve(shapes.size());
  std::vector<Value> values;
  values.reserve(shapes.size());
  for (auto &[id, shape] : shapes) {
    if (shape.path.empty()) continue;
    Entry e;
    e.box = geom::bbox(shape.path).xy();
    e.filled = shape.filled;
    e.path = std::move(shape.path);
    auto [it, fresh] = impl_->entries.insert_or_assign(id, std::move(e));
    (void)fresh;
    values.emplace_back(to_bbox(it->second.box), id);
  }
  // A repeated id keeps its last shape; drop the boxes of the earlier ones.
  std::vector<Value> kept;
  kept.reserve(values.size());
  for (const Value &v : values) {
    const geom::Box2 &b = impl_->entries.at(v.second).box;
    if (v.first.min_corner().get<0>() == b.min.x && v.first.min_corner().get<1>() == b.min.y &&
        v.first.max_corner().get<0>() == b.max.x && v.first.max_corner().get<1>() == b.max.y) {
      kept.push_back(v);
    }
  }
  std::sort(kept.begin(), kept.end(),
            [](const Value &a, const Value &b) { return a.second < b.second; });
  kept.erase(std::unique(kept.begin(), kept.end(),
                         [](const Value &a, const Value &b) { return a.second == b.second; }),
             kept.end());
  impl_->tree = Tree(kept.begin(), kept.end());  // packing construction
}

bool SpatialIndex::remove(Id id) {
  auto it = impl_->entries.find(id);
  if (it == impl_->entries.end()) return false;
  impl_->tree.remove(Value(to_bbox(it->second.box), id));
  impl_->entries.erase(it);
  return true;
}

void SpatialIndex::clear() {
  impl_->tree.clear();
  impl_->entries.clear();
}

bool SpatialIndex::contains(Id id) const { return impl_->entries.count(id) != 0; }
std::size_t SpatialIndex::size() const { return impl_->entries.size(); }

geom::Box2 SpatialIndex::box(Id id) const {
  auto it = impl_->entries.find(id);
  return it == impl_->entries.end() ? geom::Box2{} : it->second.box;
}

std::vector<SpatialIndex::Id> SpatialIndex::candidates(const geom::Box2 &rect) const {
  return impl_->query(rect, [](const Entry &) { return true; });
}

std::vector<SpatialIndex::Id> SpatialIndex::window(const geom::Box2 &rect) const {
  // Boxes are tight around the outlines, so the box test is the exact test.
  return impl_->query(rect, [&](const Entry &e) { return rect.contains(e.box); });
}

std::vector<SpatialIndex::Id> SpatialIndex::crossing(const geom::Box2 &rect) const {
  if (rect.empty()) return {};
  geom::Path outline = geom::box_path(rect);
  return impl_->query(rect, [&](const Entry &e) {
    if (rect.contains(e.box)) return true;
    if (geom::touches_polygon(e.path, outline)) return true;
    return e.filled && geom::inside_or_on(e.path, rect.min);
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
  return impl_->query(rect, [&](const Entry &e) {
    if (!geom::intersect(e.path, line).empty()) return true;
    return e.filled && geom::inside_or_on(e.path, points[0]);
  });
}

std::vector<SpatialIndex::Id> SpatialIndex::window_polygon(
    const std::vector<geom::Point2> &polygon) const {
  geom::Path outline = geom::polygon_path(polygon);
  if (outline.empty()) return {};
  geom::Box2 rect = geom::bbox(outline).xy();
  return impl_->query(rect, [&](const Entry &e) {
    // Whatever touches the outline is not inside: adjacent parcels share
    // their boundary vertices, and a window polygon of one must not take
    // the other's.
    return rect.contains(e.box) && geom::strictly_within_polygon(e.path, outline);
  });
}

std::vector<SpatialIndex::Id> SpatialIndex::crossing_polygon(
    const std::vector<geom::Point2> &polygon) const {
  geom::Path outline = geom::polygon_path(polygon);
  if (outline.empty()) return {};
  geom::Box2 rect = geom::bbox(outline).xy();
  return impl_->query(rect, [&](const Entry &e) {
    if (geom::touches_polygon(e.path, outline)) return true;
    return e.filled && geom::inside_or_on(e.path, polygon[0]);
  });
}

}  // namespace varnoth::cad
