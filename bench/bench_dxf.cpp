// Load and save speed of DXF drawings: a CASS-like drawing of 200 000
// entities (parcel polylines with SOUTH extended data, texts, block
// references), and of 50 000 and 800 000 for the growth. Reports MB/s
// (bytes_per_second) and the peak heap memory of a load as a multiple of the
// file size.
//
// BM_RunnerRoundTrip times the whole process of the command runner opening
// and saving the 200 000-entity drawing (process start and tear-down
// included) and its peak resident memory; BM_EzdxfRoundTrip does the same
// with ezdxf's readfile and saveas beside it (set VARNOTH_BENCH_EZDXF=1: it
// takes half a minute).

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "cad/geometry/entity_geometry.h"
#include "cad/model/drawing.h"
#include "cad/model/dxf_writer.h"
#include "cad/model/undo.h"
#include "cass_drawing.h"

// Heap accounting for the peak-memory figures, on only while a run is counted
// (countedPeak): the shared counters would otherwise be a good part of what
// the timed runs measure.
namespace {
std::atomic<bool> gCounting{false};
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
  if (gCounting.load(std::memory_order_relaxed))
    note(static_cast<long long>(malloc_usable_size(p)));
  return p;
}
void operator delete(void *p) noexcept {
  if (!p) return;
  if (gCounting.load(std::memory_order_relaxed))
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
  explicit Fixture(int entities) {
    file = fs::temp_directory_path() / ("varnoth_bench_" + std::to_string(::getpid()) + "_" +
                                        std::to_string(entities) + ".dxf");
    auto d = makeCassDrawing(entities);
    d->save(file);
    size = fs::file_size(file);
  }
  ~Fixture() { fs::remove(file); }
};

Fixture &fixture(int entities = kEntities) {
  static std::map<int, std::unique_ptr<Fixture>> made;
  auto &f = made[entities];
  if (!f) f = std::make_unique<Fixture>(entities);
  return *f;
}

// The peak of the heap taken while `run` runs, over what was taken before,
// as a multiple of the file's size. Blocks freed by the run that it did not
// take (none, for the runs here) would make the figure smaller.
template <class File, class Run>
double countedPeak(const File &f, Run &&run) {
  gLive.store(0);
  gPeak.store(0);
  gCounting.store(true);
  run();
  gCounting.store(false);
  return static_cast<double>(gPeak.load()) / static_cast<double>(f.size);
}

// Loads the fixture's file once an iteration, the drawing dropped outside the
// timing; the peak heap of one more load, counted, as a multiple of the file size.
double timeLoads(benchmark::State &state, const Fixture &f, Drawing::Groups groups) {
  for (auto _ : state) {
    auto d = Drawing::read(f.file, groups);
    benchmark::DoNotOptimize(d.get());
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
  return countedPeak(f, [&] { Drawing::read(f.file, groups).reset(); });
}

void BM_LoadDxf(benchmark::State &state) {
  const int entities = static_cast<int>(state.range(0));
  Fixture &f = fixture(entities);
  const double peakRatio = timeLoads(state, f, Drawing::Groups::OnFirstUse);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.size));
  state.counters["file_MB"] = static_cast<double>(f.size) / 1e6;
  state.counters["peak_mem_x_file"] = peakRatio;
  state.counters["entities"] = entities;
}
BENCHMARK(BM_LoadDxf)
    ->Arg(kEntities)
    ->Arg(50000)
    ->Arg(800000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->UseRealTime();

// A load for a window that draws it all: every entity's groups read at once.
void BM_LoadDxfAllGroups(benchmark::State &state) {
  Fixture &f = fixture();
  const double peakRatio = timeLoads(state, f, Drawing::Groups::AtOnce);
  state.counters["file_MB"] = static_cast<double>(f.size) / 1e6;
  state.counters["peak_mem_x_file"] = peakRatio;
}
BENCHMARK(BM_LoadDxfAllGroups)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// The first reading of every model-space entity's groups of a drawing kept as
// its file's text, on eight threads, each let go again once read, as the
// window does when it draws a drawing just opened; the drawing is read again
// outside the timing before every run.
void BM_FirstReadOfGroups(benchmark::State &state) {
  Fixture &f = fixture();
  constexpr size_t kThreads = 8;
  for (auto _ : state) {
    state.PauseTiming();
    auto d = Drawing::read(f.file);
    state.ResumeTiming();
    const EntityList &ms = d->modelSpace();
    auto read = [&](size_t k) {
      for (size_t i = ms.size() * k / kThreads, e = ms.size() * (k + 1) / kThreads; i < e; ++i) {
        const Entity &x = ms.at(i);
        benchmark::DoNotOptimize(x.pairs().size());
        x.forgetGroups();
      }
    };
    {
      std::vector<std::jthread> threads;
      for (size_t k = 1; k < kThreads; ++k) threads.emplace_back(read, k);
      read(0);
    }
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_FirstReadOfGroups)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_SaveDxf(benchmark::State &state) {
  Fixture &f = fixture();
  auto d = Drawing::read(f.file);
  const fs::path out = f.file.string() + ".out.dxf";
  for (auto _ : state) d->save(out);
  const double peakRatio = countedPeak(f, [&] { d->save(out); });
  fs::remove(out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.size));
  state.counters["file_MB"] = static_cast<double>(f.size) / 1e6;
  state.counters["extra_mem_x_file"] = peakRatio;
}
BENCHMARK(BM_SaveDxf)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// Groups added to a drawing one after another, as a command that groups
// every parcel with its notes does (recording undo, in one step): the time
// per group stays the same from 12 500 to 100 000 groups.
void BM_AddGroups(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto d = std::make_unique<Drawing>();
    std::vector<std::uint64_t> lines;
    for (int i = 0; i < n; ++i) lines.push_back(d->add("LINE").handle());
    d->journal().setRecording(true);
    state.ResumeTiming();
    d->journal().beginStep("GROUP");
    for (int i = 0; i < n; ++i) d->addGroup("*A" + std::to_string(i + 1), {lines[i]});
    d->journal().endStep();
    state.PauseTiming();
    state.counters["undo_step_MB"] = static_cast<double>(d->journal().lastStepBytes()) / (1 << 20);
    d.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddGroups)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A drawing of one LWPOLYLINE of `vertices` vertices, as the drawing's
// writer writes it: 4 000 000 make a file of about 80 MB.
struct LargePolylineFixture {
  fs::path file;
  size_t size = 0;
  explicit LargePolylineFixture(int vertices) {
    file = fs::temp_directory_path() /
           ("varnoth_bench_" + std::to_string(::getpid()) + "_large_polyline.dxf");
    Drawing d;
    std::vector<LwVertex> v(static_cast<size_t>(vertices));
    for (int i = 0; i < vertices; ++i)
      v[static_cast<size_t>(i)] = {i % 1000 + 0.5, i % 100 + 0.25, 0, 0, 0};
    d.add<LwPolyline>("LWPOLYLINE").setVertices(v);
    d.save(file);
    size = fs::file_size(file);
  }
  ~LargePolylineFixture() { fs::remove(file); }
};

// MOVE of the one polyline of 4 000 000 vertices in its own undo step, under
// the command line's cap of the journal (64 MB), then U: the drawing read as
// the command runner reads it, the move and the U timed. The step must be
// kept: a run whose U takes nothing back fails. Reports the step's bytes and
// the peak heap of the timed part as a multiple of the file size.
void BM_MoveAndUndoLargePolyline(benchmark::State &state) {
  static const LargePolylineFixture f(4000000);
  double peak = 0, stepMB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto d = Drawing::read(f.file);
    UndoJournal &j = d->journal();
    j.setLimits(UndoJournal::kDefaultDepth, UndoJournal::kDefaultBytes);
    j.setRecording(true);
    size_t undone = 0;
    state.ResumeTiming();
    peak = countedPeak(f, [&] {
      j.beginStep("MOVE");
      moveEntity(d->modelSpace().at(0), {0, 0, 0}, {5, 5, 0});
      j.endStep();
      stepMB = static_cast<double>(j.lastStepBytes()) / (1 << 20);
      undone = j.undo(1);
    });
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
    if (undone != 1) {
      state.SkipWithError("the step was not kept: U took nothing back");
      break;
    }
  }
  state.counters["file_MB"] = static_cast<double>(f.size) / 1e6;
  state.counters["undo_step_MB"] = stepMB;
  state.counters["peak_heap_x_file"] = peak;
}
BENCHMARK(BM_MoveAndUndoLargePolyline)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Runs a program to its end under /usr/bin/time, which forks it from a small
// process of its own (a child forked from this large one would count this
// one's memory as its own); its peak resident memory in bytes, or -1 when
// it failed.
long long runProcess(const std::vector<std::string> &argv) {
  const fs::path report =
      fs::temp_directory_path() / ("varnoth_bench_rss_" + std::to_string(::getpid()));
  std::vector<std::string> all = {"/usr/bin/time", "-f", "%M", "-o", report.string()};
  all.insert(all.end(), argv.begin(), argv.end());
  pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char *> args;
    for (const auto &a : all) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1;
  std::ifstream in(report);
  long long kb = -1;
  in >> kb;
  fs::remove(report);
  return kb < 0 ? -1 : kb * 1024;
}

void processRoundTrip(benchmark::State &state, const std::vector<std::string> &argv,
                      const fs::path &out, size_t fileBytes = fixture().size) {
  long long peak = 0;
  for (auto _ : state) {
    long long rss = runProcess(argv);
    if (rss < 0) {
      state.SkipWithError("the program failed");
      break;
    }
    peak = std::max(peak, rss);
  }
  fs::remove(out);
  state.counters["file_MB"] = static_cast<double>(fileBytes) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["peak_rss_x_file"] = static_cast<double>(peak) / static_cast<double>(fileBytes);
}

// The command runner, built beside the benchmarks (build/tests/cmdrun); empty,
// the run skipped, when it or /usr/bin/time is missing.
fs::path runnerFor(benchmark::State &state) {
  const fs::path runner = fs::read_symlink("/proc/self/exe").parent_path() / "../tests/cmdrun";
  if (fs::exists(runner) && fs::exists("/usr/bin/time")) return runner;
  state.SkipWithError("cmdrun is not built, or /usr/bin/time (package time) is missing");
  return {};
}

void BM_RunnerRoundTrip(benchmark::State &state) {
  const fs::path runner = runnerFor(state);
  if (runner.empty()) return;
  Fixture &f = fixture();
  const fs::path out = f.file.string() + ".runner.dxf";
  processRoundTrip(state, {runner.string(), "--drawing", f.file.string(), "--save", out.string()},
                   out);
}
BENCHMARK(BM_RunnerRoundTrip)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

// A drawing whose every entity is read, as a person does it at the command
// line: the runner opens the drawing, zooms to its extents, changes the
// colour of all its entities (CHANGE, ALL, Properties, Color 1) and saves it.
// The whole process, its peak resident memory as a multiple of the file.
void BM_RunnerReadEveryEntity(benchmark::State &state) {
  const fs::path runner = runnerFor(state);
  if (runner.empty()) return;
  Fixture &f = fixture(static_cast<int>(state.range(0)));
  const fs::path out = f.file.string() + ".every.dxf";
  processRoundTrip(state,
                   {runner.string(), "--drawing", f.file.string(), "--send", "zoom\\re\\r",
                    "--send", "change\\rall\\r\\rp\\rc\\r1\\r\\r", "--save", out.string()},
                   out, f.size);
}
BENCHMARK(BM_RunnerReadEveryEntity)
    ->Arg(kEntities)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3)
    ->UseRealTime();

// A drawing of large records: `count` POINTs, each with 100 1070 groups of
// extended data (a survey office's codes), as the drawing's writer writes
// them; about 1 KB of text each.
struct LargeRecordsFixture {
  fs::path file;
  size_t size = 0;
  explicit LargeRecordsFixture(int count) {
    file = fs::temp_directory_path() /
           ("varnoth_bench_" + std::to_string(::getpid()) + "_large_records.dxf");
    Drawing d;
    d.registerApp("SOUTH");
    auto &p = d.add<PointEntity>("POINT");
    p.setPosition({438000.125, 2530000.5, 0});
    Pairs codes;
    for (int k = 0; k < 100; ++k) codes.push_back({1070, std::to_string(k % 10)});
    p.setXData("SOUTH", codes);
    // The one point's text, written again with a handle of each one's own.
    const std::string text = writeDxf(d), handleLine = "  5\r\n" + p.handleText() + "\r\n";
    const size_t at = text.find("  0\r\nPOINT\r\n");
    const size_t end = text.find("\r\n  0\r\n", at) + 2;
    const size_t handle = text.find(handleLine, at);
    std::ofstream out(file, std::ios::binary);
    out << text.substr(0, at);
    std::string record;
    for (int i = 0; i < count; ++i) {
      record.assign(text, at, handle - at);
      record += "  5\r\n" + varnoth::cad::handleText(0x100000 + std::uint64_t(i)) + "\r\n";
      record.append(text, handle + handleLine.size(), end - handle - handleLine.size());
      out << record;
    }
    out << text.substr(end);
    out.close();
    size = fs::file_size(file);
  }
  ~LargeRecordsFixture() { fs::remove(file); }
};

// CHANGE of every entity of a drawing of 500 000 large records, by the
// runner, as BM_RunnerReadEveryEntity: the whole process and its peak
// resident memory, which the groups kept of the records changed must not
// swell.
void BM_RunnerChangeLargeRecords(benchmark::State &state) {
  const fs::path runner = runnerFor(state);
  if (runner.empty()) return;
  const LargeRecordsFixture f(500000);
  const fs::path out = f.file.string() + ".changed.dxf";
  processRoundTrip(state,
                   {runner.string(), "--drawing", f.file.string(), "--send",
                    "change\\rall\\r\\rp\\rc\\r1\\r\\r", "--save", out.string()},
                   out, f.size);
}
BENCHMARK(BM_RunnerChangeLargeRecords)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_EzdxfRoundTrip(benchmark::State &state) {
  if (!std::getenv("VARNOTH_BENCH_EZDXF") || !fs::exists("/usr/bin/python3") ||
      !fs::exists("/usr/bin/time")) {
    state.SkipWithError("set VARNOTH_BENCH_EZDXF=1 (python3-ezdxf, about half a minute)");
    return;
  }
  Fixture &f = fixture();
  const fs::path out = f.file.string() + ".ezdxf.dxf";
  processRoundTrip(state,
                   {"/usr/bin/python3", "-c",
                    "import sys, ezdxf\nezdxf.readfile(sys.argv[1]).saveas(sys.argv[2])\n",
                    f.file.string(), out.string()},
                   out);
}
BENCHMARK(BM_EzdxfRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
