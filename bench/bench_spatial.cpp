// Selection queries on a drawing-sized spatial index: 200 000 entities (parcel and house
// outlines, notes, symbols) spread over 3 km × 3 km, queried with windows of 50 m.
#include <benchmark/benchmark.h>

#include <random>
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

}  // namespace

BENCHMARK_MAIN();
