#include "cad/geometry/spatial_index.h"

#define BOOST_ALLOW_DEPRECATED_HEADERS  // Boost.Geometry pulls in a header Boost itself marks old

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

// GCC 12 takes the partial sort in Boost's R*-tree reinsertion (over a
// fixed-size array of a node's elements, filled before it is sorted) for a
// read of uninitialised elements; the warning is off for Boost's headers only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include <boost/iterator/function_output_iterator.hpp>

#include "cad/geometry/geom_edges.h"
#include "common/parts.h"

namespace varnoth::cad {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using FPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using FBox = bg::model::box<FPoint>;
// The box and the shape: its id while ids are small, else kFar and its place among the far ones.
using Value = std::pair<FBox, std::uint32_t>;
// The shapes added one at a time after the index was built.
using Tree = bgi::rtree<Value, bgi::rstar<16>>;

constexpr std::uint32_t kFar = 0x80000000u;
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The single-precision value next below (down) or above the exact difference v − o.
float offsetDown(double v, double o) {
  const double d = v - o;
  // The rounding error of the difference (Knuth's two-sum): v − o = d + err exactly.
  const double vv = d + o, oo = d - vv;
  const double err = (v - vv) + (-o - oo);
  float f = static_cast<float>(d);
  if (static_cast<double>(f) > d || (static_cast<double>(f) == d && err < 0))
    f = std::nextafter(f, -std::numeric_limits<float>::infinity());
  return f;
}
float offsetUp(double v, double o) {
  const double d = v - o;
  const double vv = d + o, oo = d - vv;
  const double err = (v - vv) + (-o - oo);
  float f = static_cast<float>(d);
  if (static_cast<double>(f) < d || (static_cast<double>(f) == d && err > 0))
    f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}

bool meets(const geom::Box2 &a, const geom::Box2 &b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

// The tree's boxes are the least single-precision boxes holding the exact ones, so that the
// exact box's corner lies between a box corner and the next single-precision value inwards.
// Whether the exact box inside `a` surely meets the box whose inner single-precision box is `b`.
bool surelyMeets(const FBox &a, const FBox &b) {
  constexpr float kUp = std::numeric_limits<float>::infinity();
  return std::nextafter(a.min_corner().get<0>(), kUp) <= b.max_corner().get<0>() &&
         std::nextafter(a.min_corner().get<1>(), kUp) <= b.max_corner().get<1>() &&
         std::nextafter(a.max_corner().get<0>(), -kUp) >= b.min_corner().get<0>() &&
         std::nextafter(a.max_corner().get<1>(), -kUp) >= b.min_corner().get<1>();
}

bool boxesMeet(const FBox &a, const FBox &b) {
  return a.min_corner().get<0>() <= b.max_corner().get<0>() &&
         b.min_corner().get<0>() <= a.max_corner().get<0>() &&
         a.min_corner().get<1>() <= b.max_corner().get<1>() &&
         b.min_corner().get<1>() <= a.max_corner().get<1>();
}

bool inside(const FBox &a, const FBox &b) {
  return a.min_corner().get<0>() >= b.min_corner().get<0>() &&
         a.min_corner().get<1>() >= b.min_corner().get<1>() &&
         a.max_corner().get<0>() <= b.max_corner().get<0>() &&
         a.max_corner().get<1>() <= b.max_corner().get<1>();
}

// The place of (x, y), each of 16 bits, along a Hilbert curve through the square.
std::uint32_t hilbert(std::uint32_t x, std::uint32_t y) {
  constexpr std::uint32_t kSide = 1u << 16;
  std::uint32_t d = 0;
  for (std::uint32_t s = kSide / 2; s > 0; s /= 2) {
    const std::uint32_t rx = (x & s) ? 1 : 0, ry = (y & s) ? 1 : 0;
    d += s * s * ((3 * rx) ^ ry);
    if (ry == 0) {
      if (rx == 1) {
        x = kSide - 1 - x;
        y = kSide - 1 - y;
      }
      std::swap(x, y);
    }
  }
  return d;
}

// Runs job(k) for k < n, on several cores when there is much to do.
template <typename Job>
void onCores(std::size_t n, bool much, Job job) {
  const std::size_t cores = WorkCores();
  if (!much || n < 2 || cores < 2) {
    for (std::size_t k = 0; k < n; ++k) job(k);
    return;
  }
  RunInParts(n, job, cores);
}

// An R-tree packed from the boxes it is given at once: the boxes in the order of their centres
// along a Hilbert curve, with a box for each 16 of them, for each 16 of those, and so on up.
class PackedTree {
 public:
  static constexpr std::size_t kFan = 16;

  void build(std::vector<Value> values) {
    levels_.clear();
    leaves_.clear();
    const std::size_t n = values.size();
    if (n == 0) return;
    const bool much = n >= 50000;
    // The centres' places on a grid of 65536 × 65536 over them.
    auto centre = [](const FBox &b, int axis) {
      const double c = axis == 0 ? (static_cast<double>(b.min_corner().get<0>()) +
                                    static_cast<double>(b.max_corner().get<0>())) /
                                       2
                                 : (static_cast<double>(b.min_corner().get<1>()) +
                                    static_cast<double>(b.max_corner().get<1>())) /
                                       2;
      return std::isfinite(c) ? c : 0.0;
    };
    double lo[2] = {std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::infinity()};
    double hi[2] = {-lo[0], -lo[1]};
    for (const Value &v : values)
      for (int a = 0; a < 2; ++a) {
        lo[a] = std::min(lo[a], centre(v.first, a));
        hi[a] = std::max(hi[a], centre(v.first, a));
      }
    double scale[2];
    for (int a = 0; a < 2; ++a) scale[a] = hi[a] > lo[a] ? 65535 / (hi[a] - lo[a]) : 0;
    // Sorted by the curve (ties in the order given): in pieces by the curve's first bits, each
    // piece sorted on its own.
    std::vector<std::uint64_t> keys(n);
    const std::size_t chunks = much ? 64 : 1;
    onCores(chunks, much, [&](std::size_t c) {
      for (std::size_t i = n * c / chunks; i < n * (c + 1) / chunks; ++i) {
        auto cell = [&](int a) {
          return static_cast<std::uint32_t>(
              std::clamp((centre(values[i].first, a) - lo[a]) * scale[a], 0.0, 65535.0));
        };
        keys[i] = static_cast<std::uint64_t>(hilbert(cell(0), cell(1))) << 32 | i;
      }
    });
    constexpr int kPieceShift = 56;  // 256 pieces
    std::vector<std::size_t> start(257, 0);
    for (std::uint64_t k : keys) ++start[(k >> kPieceShift) + 1];
    for (std::size_t p = 0; p < 256; ++p) start[p + 1] += start[p];
    {
      std::vector<std::uint64_t> sorted(n);
      std::vector<std::size_t> at(start.begin(), start.end() - 1);
      for (std::uint64_t k : keys) sorted[at[k >> kPieceShift]++] = k;
      keys = std::move(sorted);
    }
    onCores(256, much, [&](std::size_t p) {
      std::sort(keys.begin() + static_cast<std::ptrdiff_t>(start[p]),
                keys.begin() + static_cast<std::ptrdiff_t>(start[p + 1]));
    });
    leaves_.resize(n);
    onCores(chunks, much, [&](std::size_t c) {
      for (std::size_t i = n * c / chunks; i < n * (c + 1) / chunks; ++i)
        leaves_[i] = values[keys[i] & 0xffffffffu];
    });
    keys = {};
    values = {};
    // The boxes of each level from those below: the box round count boxes, the i-th given by
    // box(i). A box that is not a number anywhere is left out (and is never found).
    auto boxOf = [](auto box, std::size_t count) {
      constexpr float kInf = std::numeric_limits<float>::infinity();
      float x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
      for (std::size_t i = 0; i < count; ++i) {
        const FBox &b = box(i);
        if (b.min_corner().get<0>() < x0) x0 = b.min_corner().get<0>();
        if (b.min_corner().get<1>() < y0) y0 = b.min_corner().get<1>();
        if (b.max_corner().get<0>() > x1) x1 = b.max_corner().get<0>();
        if (b.max_corner().get<1>() > y1) y1 = b.max_corner().get<1>();
      }
      return FBox(FPoint(x0, y0), FPoint(x1, y1));
    };
    std::vector<FBox> level((n + kFan - 1) / kFan);
    onCores(chunks, much, [&](std::size_t c) {
      for (std::size_t j = level.size() * c / chunks; j < level.size() * (c + 1) / chunks; ++j) {
        const Value *group = &leaves_[j * kFan];
        level[j] = boxOf([&](std::size_t i) -> const FBox & { return group[i].first; },
                         std::min(kFan, n - j * kFan));
      }
    });
    levels_.push_back(std::move(level));
    while (levels_.back().size() > 1) {
      const std::vector<FBox> &below = levels_.back();
      std::vector<FBox> up((below.size() + kFan - 1) / kFan);
      for (std::size_t j = 0; j < up.size(); ++j)
        up[j] = boxOf([&](std::size_t i) -> const FBox & { return below[j * kFan + i]; },
                      std::min(kFan, below.size() - j * kFan));
      levels_.push_back(std::move(up));
    }
  }

  bool empty() const { return leaves_.empty(); }

  // Calls f(value) for each value whose box meets q.
  template <typename F>
  void query(const FBox &q, F &&f) const {
    if (!leaves_.empty()) visit(levels_.size() - 1, 0, q, f);
  }

 private:
  template <typename F>
  void visit(std::size_t level, std::size_t node, const FBox &q, F &f) const {
    if (!boxesMeet(levels_[level][node], q)) return;
    if (level == 0) {
      const std::size_t end = std::min(leaves_.size(), (node + 1) * kFan);
      for (std::size_t i = node * kFan; i < end; ++i)
        if (boxesMeet(leaves_[i].first, q)) f(leaves_[i]);
      return;
    }
    const std::size_t end = std::min(levels_[level - 1].size(), (node + 1) * kFan);
    for (std::size_t c = node * kFan; c < end; ++c) visit(level - 1, c, q, f);
  }

  std::vector<Value> leaves_;
  std::vector<std::vector<FBox>> levels_;  // levels_[0]: a box for each kFan leaves
};

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }
double word(std::uint64_t v) { return std::bit_cast<double>(v); }

// Where a shape's words are, and what they hold. The words of a shape, all doubles (counts kept
// as their bits): when it has several runs of points, their number and then for each its
// points and whether it closes (points · 2 + closed); the points (x, y), or for a closed run of
// four that goes round a box with its sides along the axes (a note's box) the box's x and y of
// its first point and of its third; their heights, when any is not 0; the bulges of the edges,
// when any is not 0: one for all when all are the same, or a bit per edge and the bulges of
// those whose bit is set, or one per edge.
struct Slot {
  std::uint32_t at = 0;    // block · kBlock + the first word's place in it
  std::uint32_t info = 0;  // the points counted from bit kCountShift up, and flags; 0: none
};
constexpr std::uint32_t kFilled = 1, kHeights = 2, kClosed = 4, kRuns = 8;
constexpr std::uint32_t kBulgeShift = 4, kBulgeMask = 3u << kBulgeShift;
enum Bulges : std::uint32_t { kNoBulges = 0, kOneBulge = 1, kSomeBulges = 2, kEachBulge = 3 };
// A box along the axes: its first side along x, or (kUpFirst) along y.
constexpr std::uint32_t kBox = 1u << 6, kUpFirst = 1u << 7;
// In the packed tree (else in the tree of shapes added one at a time).
constexpr std::uint32_t kPacked = 1u << 8;
constexpr std::uint32_t kCountShift = 9, kMaxCount = (1u << (32 - kCountShift)) - 1;

// Blocks of this many words hold the shapes; a larger shape has a block of its own.
constexpr unsigned kBlockShift = 15;
constexpr std::uint32_t kBlock = 1u << kBlockShift;

// A shape's outline read from its words.
class Outline {
 public:
  Outline(const double *p, std::uint32_t info) : info_(info) {
    if (info & kRuns) {
      runs_ = static_cast<std::uint32_t>(bits(p[0]));
      runWords_ = p + 1;
      p += 1 + runs_;
      count_ = 0;
      edges_ = 0;
      for (std::uint32_t r = 0; r < runs_; ++r) {
        const std::uint64_t w = bits(runWords_[r]);
        count_ += w >> 1;
        edges_ += (w >> 1) - ((w & 1) ? 0 : 1);
      }
    } else {
      runs_ = 1;
      count_ = info >> kCountShift;
      edges_ = (info & kClosed) ? count_ : count_ - 1;
    }
    xy_ = p;
    p += (info & kBox) ? 4 : 2 * count_;
    if (info & kHeights) {
      z_ = p;
      p += count_;
    }
    bulges_ = p;
    switch (mode()) {
      case kNoBulges:
        break;
      case kOneBulge:
        p += 1;
        break;
      case kSomeBulges: {
        const std::size_t masks = (edges_ + 63) / 64;
        std::size_t set = 0;
        for (std::size_t k = 0; k < masks; ++k) set += std::popcount(bits(p[k]));
        p += masks + set;
        break;
      }
      case kEachBulge:
        p += edges_;
    }
    end_ = p;
  }

  bool filled() const { return info_ & kFilled; }
  std::size_t words(const double *start) const { return static_cast<std::size_t>(end_ - start); }

  // Calls f(a, b, bulge) for each edge in the order the path had them.
  template <typename F>
  void edges(F f) const {
    const Bulges m = mode();
    const std::size_t masks = (edges_ + 63) / 64;
    const double *next = bulges_ + masks;  // kSomeBulges: the next bulge kept
    std::size_t e = 0, p = 0;
    auto bulge = [&]() -> double {
      const std::size_t k = e++;
      switch (m) {
        case kNoBulges:
          return 0;
        case kOneBulge:
          return bulges_[0];
        case kSomeBulges:
          return (bits(bulges_[k / 64]) >> (k % 64)) & 1 ? *next++ : 0.0;
        case kEachBulge:
          return bulges_[k];
      }
      return 0;
    };
    for (std::uint32_t r = 0; r < runs_; ++r) {
      std::size_t n = count_;
      bool closed = info_ & kClosed;
      if (info_ & kRuns) {
        const std::uint64_t w = bits(runWords_[r]);
        n = w >> 1;
        closed = w & 1;
      }
      for (std::size_t i = 0; i + 1 < n; ++i) {
        const double b = bulge();
        f(point(p + i), point(p + i + 1), b);
      }
      if (closed) {
        const double b = bulge();
        f(point(p + n - 1), point(p), b);
      }
      p += n;
    }
  }

  geom::Path path() const {
    geom::Path out;
    out.reserve(edges_);
    edges([&](const geom::Point3 &a, const geom::Point3 &b, double bulge) {
      out.push_back(geom::Edge{a, b, bulge});
    });
    return out;
  }

  // The exact box of the path: its points, and the arcs' extremes.
  geom::Box2 box() const {
    geom::Box2 b;
    if (info_ & kBox) {
      for (std::size_t i = 0; i < 4; ++i) b.add(point(i).xy());
    } else {
      for (std::size_t i = 0; i < count_; ++i) b.add(geom::Point2{xy_[2 * i], xy_[2 * i + 1]});
    }
    if (mode() != kNoBulges) {
      edges([&](const geom::Point3 &p, const geom::Point3 &q, double bulge) {
        if (bulge != 0) b.add(geom::bbox(geom::Edge{p, q, bulge}).xy());
      });
    }
    return b;
  }

 private:
  Bulges mode() const { return static_cast<Bulges>((info_ & kBulgeMask) >> kBulgeShift); }
  geom::Point3 point(std::size_t i) const {
    if (info_ & kBox) {
      // Points 0 and 2 are kept; 1 and 3 take an x from one and the y from the other.
      if (i == 0 || i == 2) return {xy_[i], xy_[i + 1], 0};
      const bool alongX = (i == 1) != ((info_ & kUpFirst) != 0);
      return alongX ? geom::Point3{xy_[2], xy_[1], 0} : geom::Point3{xy_[0], xy_[3], 0};
    }
    return {xy_[2 * i], xy_[2 * i + 1], z_ ? z_[i] : 0.0};
  }

  std::uint32_t info_;
  std::uint32_t runs_ = 1;
  const double *runWords_ = nullptr;
  std::size_t count_ = 0, edges_ = 0;
  const double *xy_ = nullptr, *z_ = nullptr, *bulges_ = nullptr, *end_ = nullptr;
};

// The shapes' words, in blocks.
struct Words {
  std::vector<std::vector<double>> blocks;

  const double *at(std::uint32_t at) const {
    return blocks[at >> kBlockShift].data() + (at & (kBlock - 1));
  }
  Outline outline(Slot s) const { return Outline(at(s.at), s.info); }

  std::uint32_t put(const double *w, std::size_t n) {
    if (blocks.size() >= (std::size_t{1} << (32 - kBlockShift)))
      throw std::length_error("too many outlines for the spatial index");
    if (n > kBlock) {
      blocks.emplace_back(w, w + n);
      return static_cast<std::uint32_t>((blocks.size() - 1) << kBlockShift);
    }
    if (blocks.empty() || blocks.back().size() + n > kBlock) {
      blocks.emplace_back();
      blocks.back().reserve(kBlock);
    }
    std::vector<double> &b = blocks.back();
    const auto at = static_cast<std::uint32_t>(((blocks.size() - 1) << kBlockShift) | b.size());
    b.insert(b.end(), w, w + n);
    return at;
  }
};

}  // namespace

// The outlines gathered: their words, and each shape's id and slot.
struct SpatialIndex::Batch::Store {
  struct Entry {
    Id id;
    Slot slot;
  };
  Words words;
  std::vector<Entry> entries;
  // Scratch of add(), kept to spare an allocation per shape.
  std::vector<double> xy, zs, bulges, out;
  std::vector<std::uint64_t> runs;

  void add(Id id, const Shape &shape) {
    if (shape.path.empty()) return;
    entries.push_back({id, encode(shape)});
  }

  Slot encode(const Shape &shape) {
    const geom::Path &path = shape.path;
    bool hasZ = false;
    for (const geom::Edge &e : path) hasZ = hasZ || e.a.z != 0 || e.b.z != 0;
    xy.clear();
    zs.clear();
    bulges.clear();
    runs.clear();
    std::size_t runStart = 0;  // the first point of the current run
    auto count = [&] { return xy.size() / 2; };
    auto same = [&](std::size_t i, const geom::Point3 &p) {
      return xy[2 * i] == p.x && xy[2 * i + 1] == p.y && (!hasZ || zs[i] == p.z);
    };
    auto push = [&](const geom::Point3 &p) {
      xy.push_back(p.x);
      xy.push_back(p.y);
      if (hasZ) zs.push_back(p.z);
    };
    // A run whose last point is its first keeps it once.
    auto endRun = [&] {
      const std::size_t n = count() - runStart;
      const bool closed =
          n >= 2 && same(runStart, {xy[xy.size() - 2], xy.back(), hasZ ? zs.back() : 0.0});
      if (closed) {
        xy.erase(xy.end() - 2, xy.end());
        if (hasZ) zs.pop_back();
      }
      runs.push_back((static_cast<std::uint64_t>(closed ? n - 1 : n) << 1) | (closed ? 1 : 0));
    };
    for (const geom::Edge &e : path) {
      if (count() == runStart || !same(count() - 1, e.a)) {
        if (count() > runStart) {
          endRun();
          runStart = count();
        }
        push(e.a);
      }
      push(e.b);
      bulges.push_back(e.bulge);
    }
    endRun();

    Slot s;
    s.info = (shape.filled ? kFilled : 0) | (hasZ ? kHeights : 0);
    out.clear();
    if (runs.size() == 1 && count() <= kMaxCount) {
      s.info |= (runs[0] & 1 ? kClosed : 0) | static_cast<std::uint32_t>(count()) << kCountShift;
    } else {
      s.info |= kRuns;
      out.push_back(word(runs.size()));
      for (std::uint64_t r : runs) out.push_back(word(r));
    }
    const auto [box, upFirst] = alongAxes(hasZ);
    if (box) {
      s.info |= kBox | (upFirst ? kUpFirst : 0);
      out.insert(out.end(), {xy[0], xy[1], xy[4], xy[5]});
    } else {
      out.insert(out.end(), xy.begin(), xy.end());
    }
    out.insert(out.end(), zs.begin(), zs.end());
    // Bulges: none, one for all, those of some edges, or each edge's.
    const std::size_t edges = bulges.size();
    std::size_t arcs = 0;
    for (double b : bulges) arcs += b != 0;
    const std::size_t masks = (edges + 63) / 64;
    Bulges mode = kNoBulges;
    if (arcs == edges &&
        std::all_of(bulges.begin(), bulges.end(), [&](double b) { return b == bulges[0]; })) {
      mode = kOneBulge;
      out.push_back(bulges[0]);
    } else if (arcs != 0 && masks + arcs < edges) {
      mode = kSomeBulges;
      const std::size_t first = out.size();
      out.resize(first + masks, 0.0);
      for (std::size_t k = 0; k < edges; ++k) {
        if (bulges[k] == 0) continue;
        out[first + k / 64] = word(bits(out[first + k / 64]) | std::uint64_t{1} << (k % 64));
        out.push_back(bulges[k]);
      }
    } else if (arcs != 0) {
      mode = kEachBulge;
      out.insert(out.end(), bulges.begin(), bulges.end());
    }
    s.info |= mode << kBulgeShift;
    s.at = words.put(out.data(), out.size());
    return s;
  }

  // Whether the points gathered are one closed run of four round a box along the axes, and
  // whether its first side goes along y.
  std::pair<bool, bool> alongAxes(bool hasZ) const {
    if (hasZ || runs.size() != 1 || runs[0] != (4u << 1 | 1)) return {false, false};
    const double x0 = xy[0], y0 = xy[1], x1 = xy[2], y1 = xy[3], x2 = xy[4], y2 = xy[5], x3 = xy[6],
                 y3 = xy[7];
    if (y1 == y0 && x2 == x1 && y3 == y2 && x3 == x0) return {true, false};
    if (x1 == x0 && y2 == y1 && x3 == x2 && y3 == y0) return {true, true};
    return {false, false};
  }

  void releaseScratch() {
    xy = {};
    zs = {};
    bulges = {};
    out = {};
    runs = {};
  }
};

SpatialIndex::Batch::Batch() : store_(std::make_unique<Store>()) {}
SpatialIndex::Batch::~Batch() = default;
SpatialIndex::Batch::Batch(Batch &&) noexcept = default;
SpatialIndex::Batch &SpatialIndex::Batch::operator=(Batch &&) noexcept = default;

void SpatialIndex::Batch::add(Id id, const Shape &shape) { store_->add(id, shape); }

void SpatialIndex::Batch::reserve(std::size_t n) {
  store_->entries.reserve(store_->entries.size() + n);
}

std::size_t SpatialIndex::Batch::size() const { return store_->entries.size(); }

void SpatialIndex::Batch::append(Batch &&other, Id idOffset) {
  Store &to = *store_;
  Store &from = *other.store_;
  // The other's blocks are moved, its shapes' places in them moved up by the blocks before.
  const auto shift = static_cast<std::uint32_t>(to.words.blocks.size() << kBlockShift);
  if (to.words.blocks.size() + from.words.blocks.size() > (std::size_t{1} << (32 - kBlockShift)))
    throw std::length_error("too many outlines for the spatial index");
  for (std::vector<double> &b : from.words.blocks) to.words.blocks.push_back(std::move(b));
  to.entries.reserve(to.entries.size() + from.entries.size());
  for (Store::Entry e : from.entries) {
    e.id += idOffset;
    e.slot.at += shift;
    to.entries.push_back(e);
  }
  other = Batch();
}

struct SpatialIndex::Impl {
  using Entry = Batch::Store::Entry;
  Batch::Store store;  // the outlines' words, and the scratch of the shapes added one at a time
  Words &words = store.words;
  // Slot by id: a table while the ids are small (item numbers), else kept apart (handles).
  std::vector<Slot> slots;
  std::vector<Slot> farSlots;
  std::vector<Id> farIds;
  std::vector<std::uint32_t> farFree;
  std::unordered_map<Id, std::uint32_t> far;
  std::size_t live = 0;
  std::size_t used = 0, garbage = 0;  // words of the shapes held, and of those removed
  // The tree's boxes are kept about this point, near the drawing, where single precision is fine.
  double ox = 0, oy = 0;
  PackedTree packed;  // the shapes of the last rebuild, those still kept so
  Tree tree;          // the shapes added since

  // The reference the tree keeps for the id, kNone when it has no shape.
  std::uint32_t refOf(Id id) const {
    if (id < slots.size() && slots[id].info != 0) return static_cast<std::uint32_t>(id);
    if (far.empty()) return kNone;
    auto it = far.find(id);
    return it == far.end() ? kNone : kFar | it->second;
  }
  Slot &slot(std::uint32_t ref) { return ref & kFar ? farSlots[ref & ~kFar] : slots[ref]; }
  const Slot &slot(std::uint32_t ref) const {
    return ref & kFar ? farSlots[ref & ~kFar] : slots[ref];
  }
  Id idOf(std::uint32_t ref) const { return ref & kFar ? farIds[ref & ~kFar] : ref; }

  // Whether the id is kept in the table: small beside the number of shapes.
  bool small(Id id, std::size_t shapes) const {
    return id < slots.size() || (id < 2 * (shapes + 1) + 65536 && id < kFar);
  }
  // Places the slot of an id that has none; answers its reference.
  std::uint32_t place(Id id, Slot s) {
    if (small(id, live)) {
      if (id >= slots.size()) {
        if (id >= slots.capacity()) slots.reserve(id + id / 8 + 1024);
        slots.resize(id + 1);
      }
      slots[id] = s;
      return static_cast<std::uint32_t>(id);
    }
    std::uint32_t k;
    if (!farFree.empty()) {
      k = farFree.back();
      farFree.pop_back();
      farSlots[k] = s;
      farIds[k] = id;
    } else {
      k = static_cast<std::uint32_t>(farSlots.size());
      farSlots.push_back(s);
      farIds.push_back(id);
    }
    far[id] = k;
    return kFar | k;
  }

  FBox outer(const geom::Box2 &b) const {
    return FBox(FPoint(offsetDown(b.min.x, ox), offsetDown(b.min.y, oy)),
                FPoint(offsetUp(b.max.x, ox), offsetUp(b.max.y, oy)));
  }
  // The single-precision box inside the exact one (turned inside out when there is none).
  FBox inner(const geom::Box2 &b) const {
    return FBox(FPoint(offsetUp(b.min.x, ox), offsetUp(b.min.y, oy)),
                FPoint(offsetDown(b.max.x, ox), offsetDown(b.max.y, oy)));
  }
  Value value(std::uint32_t ref) const { return Value(outer(words.outline(slot(ref)).box()), ref); }

  void index(std::vector<Batch> batches, const std::vector<Id> &idOffsets);
  void compact();

  // A candidate of a query: its exact box made only where its single-precision box and the
  // query rectangle's (rounded outwards and inwards) do not settle the answer.
  struct Found {
    const Impl &m;
    const Slot &slot;
    const FBox &box1, &outer1, &inner1;
    const geom::Box2 &rect;
    mutable std::optional<geom::Box2> exact;
    const geom::Box2 &box() const {
      if (!exact) exact = m.words.outline(slot).box();
      return *exact;
    }
    bool meetsRect() const { return surelyMeets(box1, inner1) || meets(box(), rect); }
    bool within() const {
      if (inside(box1, inner1)) return true;
      if (!inside(box1, outer1)) return false;
      return rect.contains(box());
    }
    geom::Path path() const { return m.words.outline(slot).path(); }
    bool filled() const { return slot.info & kFilled; }
  };

  template <typename Pred>
  std::vector<Id> query(const geom::Box2 &rect, Pred exact) const {
    std::vector<Id> out;
    if (rect.empty()) return out;
    const FBox in = inner(rect), around = outer(rect);
    auto consider = [&](const Value &v) {
      const Found f{*this, slot(v.second), v.first, around, in, rect, {}};
      if (f.meetsRect() && exact(f)) out.push_back(idOf(v.second));
    };
    packed.query(around, [&](const Value &v) {
      if (slot(v.second).info & kPacked) consider(v);
    });
    if (!tree.empty())
      tree.query(bgi::intersects(around),
                 boost::iterators::make_function_output_iterator(consider));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
};

void SpatialIndex::Impl::index(std::vector<Batch> batches, const std::vector<Id> &idOffsets) {
  const Id none = 0;
  auto offset = [&](std::size_t k) { return k < idOffsets.size() ? idOffsets[k] : none; };
  std::size_t total = 0;
  for (const Batch &b : batches) total += b.store_->entries.size();
  // The batches' blocks taken as they are; each batch's shapes placed by its first block.
  words = {};
  std::vector<std::uint32_t> shifts;
  for (Batch &b : batches) {
    Words &w = b.store_->words;
    shifts.push_back(static_cast<std::uint32_t>(words.blocks.size() << kBlockShift));
    if (words.blocks.size() + w.blocks.size() > (std::size_t{1} << (32 - kBlockShift)))
      throw std::length_error("too many outlines for the spatial index");
    for (std::vector<double> &block : w.blocks) words.blocks.push_back(std::move(block));
    w.blocks = {};
  }
  // A repeated id keeps its last shape.
  slots.clear();
  farSlots.clear();
  farIds.clear();
  farFree.clear();
  far.clear();
  live = 0;
  used = garbage = 0;
  Id top = 0;
  bool any = false;
  for (std::size_t k = 0; k < batches.size(); ++k)
    for (const Entry &e : batches[k].store_->entries) {
      const Id id = e.id + offset(k);
      if (small(id, total)) top = std::max(top, id), any = true;
    }
  slots.resize(any ? top + 1 : 0);
  for (std::size_t k = 0; k < batches.size(); ++k)
    for (Entry &e : batches[k].store_->entries) {
      const Id id = e.id + offset(k);
      e.slot.at += shifts[k];
      e.slot.info |= kPacked;
      if (id < slots.size()) {
        Slot &now = slots[id];
        if (now.info != 0) {
          garbage += words.outline(now).words(words.at(now.at));
        } else {
          ++live;
        }
        now = e.slot;
        continue;
      }
      const std::uint32_t before = refOf(id);
      if (before != kNone) {
        const Slot old = slot(before);
        garbage += words.outline(old).words(words.at(old.at));
        slot(before) = e.slot;
      } else {
        place(id, e.slot);
        ++live;
      }
    }
  // The tree's values, made on several cores for a large drawing: a shape whose id came again
  // later is left out.
  const Words &w = words;
  std::vector<Value> values(total);
  std::vector<std::size_t> starts(batches.size() + 1, 0);
  for (std::size_t k = 0; k < batches.size(); ++k)
    starts[k + 1] = starts[k] + batches[k].store_->entries.size();
  // About a point near the drawing: the middle of some shapes' boxes.
  geom::Box2 near;
  const std::size_t step = std::max<std::size_t>(1, total / 64);
  for (std::size_t k = 0; k < batches.size(); ++k) {
    const auto &entries = batches[k].store_->entries;
    for (std::size_t i = (step - starts[k] % step) % step; i < entries.size(); i += step)
      near.add(w.outline(entries[i].slot).box());
  }
  ox = oy = 0;
  if (!near.empty() && std::isfinite(near.min.x + near.max.x + near.min.y + near.max.y)) {
    ox = (near.min.x + near.max.x) / 2;
    oy = (near.min.y + near.max.y) / 2;
  }
  std::vector<std::size_t> usedBy(batches.size(), 0);
  auto fill = [&](std::size_t k) {
    const auto &entries = batches[k].store_->entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry &e = entries[i];
      const std::uint32_t ref = refOf(e.id + offset(k));
      const Slot &now = slot(ref);
      if (now.at != e.slot.at) {
        values[starts[k] + i] = Value(FBox(), kNone);
        continue;
      }
      const double *p = w.at(now.at);
      const Outline o(p, now.info);
      usedBy[k] += o.words(p);
      values[starts[k] + i] = Value(outer(o.box()), ref);
    }
  };
  onCores(batches.size(), total >= 50000, fill);
  for (std::size_t n : usedBy) used += n;
  batches.clear();
  if (live != total)
    values.erase(std::remove_if(values.begin(), values.end(),
                                [](const Value &v) { return v.second == kNone; }),
                 values.end());
  tree.clear();
  packed.build(std::move(values));
}

// The words of the shapes held copied anew, those of removed shapes left behind.
void SpatialIndex::Impl::compact() {
  Words kept;
  auto move = [&](Slot &s) {
    if (s.info == 0) return;
    const double *p = words.at(s.at);
    s.at = kept.put(p, words.outline(s).words(p));
  };
  for (Slot &s : slots) move(s);
  for (Slot &s : farSlots) move(s);
  words = std::move(kept);
  garbage = 0;
}

SpatialIndex::SpatialIndex() : impl_(std::make_unique<Impl>()) {}
SpatialIndex::~SpatialIndex() = default;
SpatialIndex::SpatialIndex(SpatialIndex &&) noexcept = default;
SpatialIndex &SpatialIndex::operator=(SpatialIndex &&) noexcept = default;

void SpatialIndex::insert(Id id, Shape shape) {
  remove(id);
  if (shape.path.empty()) return;
  Impl &m = *impl_;
  // Words of removed shapes are dropped once they are as many as the live ones.
  if (m.garbage > 1024 && m.garbage > m.used) m.compact();
  const Slot s = m.store.encode(shape);
  const Outline o = m.words.outline(s);
  if (m.live == 0 && m.tree.empty() && m.packed.empty()) {
    const geom::Box2 b = o.box();
    m.ox = std::isfinite(b.min.x + b.max.x) ? (b.min.x + b.max.x) / 2 : 0;
    m.oy = std::isfinite(b.min.y + b.max.y) ? (b.min.y + b.max.y) / 2 : 0;
  }
  m.used += o.words(m.words.at(s.at));
  const std::uint32_t ref = m.place(id, s);
  ++m.live;
  m.tree.insert(m.value(ref));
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
  std::vector<Batch> one;
  one.push_back(std::move(batch));
  rebuild(std::move(one));
}

void SpatialIndex::rebuild(std::vector<Batch> batches, const std::vector<Id> &idOffsets) {
  for (Batch &b : batches) b.store_->releaseScratch();
  impl_->store.releaseScratch();
  impl_->tree.clear();
  impl_->packed = {};
  impl_->index(std::move(batches), idOffsets);
}

bool SpatialIndex::remove(Id id) {
  Impl &m = *impl_;
  const std::uint32_t ref = m.refOf(id);
  if (ref == kNone) return false;
  Slot &s = m.slot(ref);
  if (!(s.info & kPacked)) m.tree.remove(m.value(ref));
  const std::size_t n = m.words.outline(s).words(m.words.at(s.at));
  m.used -= n;
  m.garbage += n;
  s = Slot();
  if (ref & kFar) {
    m.far.erase(id);
    m.farFree.push_back(ref & ~kFar);
  }
  --m.live;
  return true;
}

void SpatialIndex::clear() { impl_ = std::make_unique<Impl>(); }

bool SpatialIndex::contains(Id id) const { return impl_->refOf(id) != kNone; }
std::size_t SpatialIndex::size() const { return impl_->live; }

geom::Box2 SpatialIndex::box(Id id) const {
  const std::uint32_t ref = impl_->refOf(id);
  return ref == kNone ? geom::Box2{} : impl_->words.outline(impl_->slot(ref)).box();
}

std::vector<SpatialIndex::Id> SpatialIndex::candidates(const geom::Box2 &rect) const {
  return impl_->query(rect, [](const Impl::Found &) { return true; });
}

std::vector<SpatialIndex::Id> SpatialIndex::window(const geom::Box2 &rect) const {
  // Boxes are tight around the outlines, so the box test is the exact test.
  return impl_->query(rect, [&](const Impl::Found &f) { return f.within(); });
}

std::vector<SpatialIndex::Id> SpatialIndex::crossing(const geom::Box2 &rect) const {
  if (rect.empty()) return {};
  geom::Path outline = geom::box_path(rect);
  const geom::PreparedPolygon prepared(outline);
  return impl_->query(rect, [&](const Impl::Found &f) {
    if (f.within()) return true;
    const geom::Path path = f.path();
    if (geom::touches_polygon(path, prepared)) return true;
    return f.filled() && geom::inside_or_on(path, rect.min);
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
  return impl_->query(rect, [&](const Impl::Found &f) {
    const geom::Path path = f.path();
    if (geom::meet(path, line)) return true;
    return f.filled() && geom::inside_or_on(path, points[0]);
  });
}

std::vector<SpatialIndex::Id> SpatialIndex::window_polygon(
    const std::vector<geom::Point2> &polygon) const {
  geom::Path outline = geom::polygon_path(polygon);
  if (outline.empty()) return {};
  geom::Box2 rect = geom::bbox(outline).xy();
  return impl_->query(rect, [&](const Impl::Found &f) {
    // Whatever touches the outline is not inside: adjacent parcels share
    // their boundary vertices, and a window polygon of one must not take
    // the other's.
    return f.within() && geom::strictly_within_polygon(f.path(), outline);
  });
}

std::vector<SpatialIndex::Id> SpatialIndex::crossing_polygon(
    const std::vector<geom::Point2> &polygon) const {
  geom::Path outline = geom::polygon_path(polygon);
  if (outline.empty()) return {};
  geom::Box2 rect = geom::bbox(outline).xy();
  const geom::PreparedPolygon prepared(outline);
  return impl_->query(rect, [&](const Impl::Found &f) {
    const geom::Path path = f.path();
    if (geom::touches_polygon(path, prepared)) return true;
    return f.filled() && geom::inside_or_on(path, polygon[0]);
  });
}

}  // namespace varnoth::cad
