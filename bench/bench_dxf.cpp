// Load and save speed of DXF drawings: a CASS-like drawing of 200 000
// entities (parcel polylines with SOUTH extended data, texts, block
// references). Reports MB/s (bytes_per_second) and the peak heap memory of a
// load as a multiple of the file size.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "cad/model/drawing.h"
#include "cad/model/dxf_writer.h"
#include "cass_drawing.h"

// Heap accounting for the peak-memory figure.
namespace {
std::atomic<long long> gLive{0}, gPeak{0};
void note(long long delta) {
  long long now = gLive.fetch_add(delta) + delta;
  long long peak = gPeak.load();
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

void *operator new(std::size_t n) {
  void *p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  note(static_cast<long long>(malloc_usable_size(p)));
  return p;
}
void operator delete(void *p) noexcept {
  if (!p) return;
  note(-static_cast<long long>(malloc_usable_size(p)));
  std::free(p);
}
void operator delete(void *p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace varnoth::cad;
using varnoth::bench::kEntities;
using varnoth::bench::makeCassDrawing;
namespace fs = std::filesystem;

struct Fixture {
  fs::path file;
  size_t size = 0;
  Fixture() {
    file = fs::temp_directory_path() / ("varnoth_bench_" + std::to_string(::getpid()) + ".dxf");
    auto d = makeCassDrawing();
    d->save(file);
    size = fs::file_size(file);
  }
  ~Fixture() { fs::remove(file); }
};

Fixture &fixture() {
  static Fixture f;
  return f;
}

void BM_LoadDxf(benchmark::State &state) {
  Fixture &f = fixture();
  double peakRatio = 0;
  for (auto _ : state) {
    const long long base = gLive.load();
    gPeak.store(base);
    auto d = Drawing::read(f.file);
    benchmark::DoNotOptimize(d.get());
    peakRatio = static_cast<double>(gPeak.load() - base) / static_cast<double>(f.size);
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.size));
  state.counters["file_MB"] = static_cast<double>(f.size) / 1e6;
  state.counters["peak_mem_x_file"] = peakRatio;
  state.counters["entities"] = kEntities;
}
BENCHMARK(BM_LoadDxf)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_SaveDxf(benchmark::State &state) {
  Fixture &f = fixture();
  auto d = Drawing::read(f.file);
  const fs::path out = f.file.string() + ".out.dxf";
  double peakRatio = 0;
  for (auto _ : state) {
    const long long base = gLive.load();
    gPeak.store(base);
    d->save(out);
    peakRatio = static_cast<double>(gPeak.load() - base) / static_cast<double>(f.size);
  }
  fs::remove(out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.size));
  state.counters["file_MB"] = static_cast<double>(f.size) / 1e6;
  state.counters["extra_mem_x_file"] = peakRatio;
}
BENCHMARK(BM_SaveDxf)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
