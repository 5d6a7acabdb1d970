// Selection queries on a drawing-sized spatial index: 200 000 entities (parcel and house
// outlines, notes, symbols) spread over 3 km × 3 km, queried with windows of 50 m. Also the
// index of a city's drawing (1 000 000 entities, as the drawing window's scene gives their
// outlines) built from the parts that the scene fills on several cores: its build time and the
// memory it keeps, in bytes per shape.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "cad/geometry/geom.h"
#include "cad/geometry/spatial_index.h"

namespace {

using varnoth::cad::SpatialIndex;
namespace geom = varnoth::cad::geom;

constexpr int kEntities = 200000;
constexpr double kOriginX = 500000, kOriginY = 3000000, kSpan = 3000;

std::vector<std::pair<SpatialIndex::Id, SpatialIndex::Shape>> drawing() {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> pos(0, kSpan), size(2, 30), unit(0, 1);
  std::vector<std::pair<SpatialIndex::Id, SpatialIndex::Shape>> out;
  out.reserve(kEntities);
  for (int i = 0; i < kEntities; ++i) {
    double x = kOriginX + pos(rng), y = kOriginY + pos(rng);
    SpatialIndex::Shape s;
    switch (i % 4) {
      case 0:
      case 1: {  // outline of 4 to 8 vertices, one in ten with an arc side
        int n = 4 + static_cast<int>(unit(rng) * 5);
        double r = size(rng) / 2;
        geom::BulgePolyline p;
        p.closed = true;
        for (int k = 0; k < n; ++k) {
          double a = 2 * geom::kPi * k / n;
          p.vertices.push_back(
              {{x + r * std::cos(a), y + r * std::sin(a), 0}, k == 0 && i % 10 == 0 ? 0.3 : 0.0});
        }
        s.path = geom::to_path(p);
        break;
      }
      case 2: {  // a note
        double h = 2, w = geom::text_width("宗地12-3", h, 0.8);
        auto c = geom::text_corners({x, y, 0}, w, h, unit(rng) * geom::kPi);
        s.path = geom::polygon_path({c[0].xy(), c[1].xy(), c[2].xy(), c[3].xy()});
        s.filled = true;
        break;
      }
      default:  // a symbol: a small circle
        s.path = geom::to_path(geom::Circle{{x, y, 0}, 0.5});
    }
    out.emplace_back(static_cast<SpatialIndex::Id>(i + 1), std::move(s));
  }
  return out;
}

const SpatialIndex &index() {
  static SpatialIndex ix = [] {
    SpatialIndex i;
    i.rebuild(drawing());
    return i;
  }();
  return ix;
}

std::vector<geom::Box2> windows(double side) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> pos(0, kSpan - side);
  std::vector<geom::Box2> out;
  for (int i = 0; i < 1024; ++i) {
    double x = kOriginX + pos(rng), y = kOriginY + pos(rng);
    out.push_back({{x, y}, {x + side, y + side}});
  }
  return out;
}

void BM_Window(benchmark::State &state) {
  const SpatialIndex &ix = index();
  auto w = windows(static_cast<double>(state.range(0)));
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    auto r = ix.window(w[i++ % w.size()]);
    found += r.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["found"] =
      benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Window)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_Crossing(benchmark::State &state) {
  const SpatialIndex &ix = index();
  auto w = windows(static_cast<double>(state.range(0)));
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    auto r = ix.crossing(w[i++ % w.size()]);
    found += r.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["found"] =
      benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Crossing)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_Rebuild(benchmark::State &state) {
  auto shapes = drawing();
  for (auto _ : state) {
    SpatialIndex ix;
    ix.rebuild(shapes);
    benchmark::DoNotOptimize(ix);
  }
}
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// A command moving one entity: its shape taken out of the index and put back a metre away.
void BM_MoveOne(benchmark::State &state) {
  static auto shapes = drawing();
  static SpatialIndex ix = [] {
    SpatialIndex i;
    i.rebuild(shapes);
    return i;
  }();
  std::size_t k = 0;
  for (auto _ : state) {
    auto &[id, shape] = shapes[(k++ * 7919) % shapes.size()];
    for (geom::Edge &e : shape.path) e.a.x += 1, e.b.x += 1;
    ix.remove(id);
    ix.insert(id, shape);
  }
}
BENCHMARK(BM_MoveOne)->Unit(benchmark::kMicrosecond);

// The outline of the city drawing's entity `i` on its grid of 20 m cells, as the scene gives
// it: a closed parcel of 6 vertices with one arc side, a note's box (filled), a symbol's circle
// of two half arcs.
SpatialIndex::Shape cityShape(int i) {
  const double x = 500000 + (i % 500) * 20.0, y = 3000000 + (i / 500) * 20.0;
  SpatialIndex::Shape s;
  switch (i % 3) {
    case 0: {
      std::vector<geom::Point2> v;
      for (int k = 0; k < 6; ++k) v.push_back({x + (k % 3) * 5.125, y + (k / 3) * 7.375});
      for (int k = 0; k < 6; ++k)
        s.path.push_back(
            {{v[k].x, v[k].y, 0}, {v[(k + 1) % 6].x, v[(k + 1) % 6].y, 0}, k == 2 ? 0.25 : 0.0});
      break;
    }
    case 1: {
      const double w = geom::text_width(i % 2 ? "砼4" : "1234.56", 2, 1);
      const double x0 = x + 1.5, y0 = y + 2.25;
      s.path = geom::polygon_path({{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + 2}, {x0, y0 + 2}});
      s.filled = true;
      break;
    }
    default: {
      const geom::Point3 c{x + 3.5, y + 4.75, 0}, a{c.x + 0.5, c.y, 0},
          b{c.x + 0.5 * std::cos(geom::kPi), c.y + 0.5 * std::sin(geom::kPi), 0};
      const double bulge = std::tan(geom::kPi / 4);
      s.path = {geom::Edge{a, b, bulge}, geom::Edge{b, a, bulge}};
    }
  }
  return s;
}

// Bytes of heap in use, the large blocks that malloc maps on their own included.
std::size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// The city's index (and that of a fifth of it) as the drawing window builds it: 8 parts filled
// on threads, then made into one index. Counters: the bytes the index keeps per shape (heap in use,
// from mallinfo2), the most it held per shape while it was built from the parts (heap looked at
// every millisecond), and the time from the filled parts to the finished index.
void BM_CityIndex(benchmark::State &state) {
  const int kCity = static_cast<int>(state.range(0)), kParts = 8;
  double keptBytes = 0, peakBytes = 0, indexMs = 0;
  for (auto _ : state) {
    const std::size_t before = heapInUse();
    std::vector<SpatialIndex::Batch> parts(kParts);
    std::vector<SpatialIndex::Id> firsts(kParts);
    std::vector<std::thread> threads;
    for (int k = 0; k < kParts; ++k) {
      firsts[k] = static_cast<SpatialIndex::Id>(kCity / kParts * k);
      threads.emplace_back([&, k] {
        for (int i = kCity / kParts * k; i < kCity / kParts * (k + 1); ++i)
          parts[k].add(static_cast<SpatialIndex::Id>(i) - firsts[k], cityShape(i));
      });
    }
    for (std::thread &t : threads) t.join();
    std::atomic<bool> built{false};
    std::size_t peak = heapInUse();
    std::thread watch([&] {
      while (!built) {
        peak = std::max(peak, heapInUse());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    const auto start = std::chrono::steady_clock::now();
    SpatialIndex ix;
    ix.rebuild(std::move(parts), firsts);
    indexMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    built = true;
    watch.join();
    peakBytes += static_cast<double>(peak - before);
    parts.clear();
    keptBytes += static_cast<double>(heapInUse() - before);
    if (ix.size() != static_cast<std::size_t>(kCity)) state.SkipWithError("shapes lost");
    benchmark::DoNotOptimize(ix);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["bytes_per_shape"] = keptBytes / runs / kCity;
  state.counters["peak_bytes_per_shape"] = peakBytes / runs / kCity;
  state.counters["index_ms"] = indexMs / runs;
}
BENCHMARK(BM_CityIndex)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
