// ERASE, OOPS and U of whole large drawings, and MOVE of all with U, as the
// command line runs them (one undo step each, under the journal's cap):
// each run in a process of its own, which opens the drawing as the command
// runner opens it, so that "peak_MiB" is the peak resident memory of the
// whole (the drawing, the step and what OOPS keeps) beside "open_peak_MiB",
// that of a process that only opens it. The times of the steps stand beside
// the time of the open ("*_x_open"); a step and its U, the peak resident
// memory from the step's start on ("step_peak_MiB", beside the peak of the
// open drawing, "open_peak_MiB"). Every run checks its result: the file
// saved after OOPS, and after the last U, is the file saved before, byte
// for byte, and each U takes its step back (a step the journal could not
// keep fails the run).
//
// BM_EraseAllOopsUndo: ERASE ALL, OOPS, U (of OOPS: all erased again), U
// (of ERASE) of the generated CASS-like drawing of n entities.
// BM_MoveAllUndo: MOVE of every entity, then U.
// BM_CopyAllUndo: COPY of every entity (the copies placed as COPY places
// them), then U.
// BM_RotateAllUndo: ROTATE of every entity about a point, then U.
// BM_MovePolylineUndo: MOVE of one light polyline of n vertices, then U.
// BM_EraseReferences: ERASE of the 20 000 references of one block among the
// 60 000 entities of that drawing, then U.
// BM_MoveBodiesUndo: MOVE of every region of an R2018 drawing of n regions,
// whose bodies the solid modeller's section keeps in binary (each written
// anew there), then U.
// BM_ExplodeAllUndo: EXPLODE ALL on the command line of the host (its
// polylines and references exploded, the rest kept), then U.
// BM_CopyImagesUndo: COPY of n images (the tiles of a mosaic, each of a file
// of its own: its definition and its reactor), then U.
// BM_JoinUndo: PEDIT's join of n lines, end to end on both sides of a
// polyline of one segment, into it, then U.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cad/automation/drawing_copy.h"
#include "cad/automation/host.h"
#include "cad/automation/user_input.h"
#include "cad/commands/host_commands.h"
#include "cad/commands/host_image.h"
#include "cad/geometry/acis.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/model/drawing.h"
#include "cad/model/dxf_writer.h"
#include "cad/model/undo.h"
#include "cass_drawing.h"
#include "own_process.h"

namespace {

using namespace varnoth::cad;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One light polyline of n vertices, on a survey grid.
std::unique_ptr<Drawing> makePolylineDrawing(int vertices) {
  auto d = std::make_unique<Drawing>();
  std::vector<LwVertex> v;
  v.reserve(static_cast<size_t>(vertices));
  for (int i = 0; i < vertices; ++i)
    v.push_back({500000 + (i % 2000) * 0.625, 3000000 + (i / 2000) * 1.25, 0, 0, 0});
  d->add<LwPolyline>("LWPOLYLINE").setVertices(v);
  return d;
}

// An R2018 drawing of n regions, squares of 1 on a survey grid, each with its
// body (SAB) in a record of the solid modeller's section.
std::unique_ptr<Drawing> makeBodiesDrawing(int regions) {
  auto d = std::make_unique<Drawing>();
  d->setVariable("$ACADVER", {{1, "AC1032"}});
  for (int i = 0; i < regions; ++i) {
    const double x = 500000 + (i % 200) * 2.0, y = 3000000 + (i / 200) * 2.0;
    RegionCurve square;
    for (const auto &[dx, dy] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
      square.vertices.push_back({{x + dx, y + dy, 0}, 0});
    Entity &r = d->add("REGION");
    r.pairs().insert(r.pairs().end(), {{100, "AcDbModelerGeometry"},
                                       {70, "1"},
                                       {290, "0"},
                                       {2, "{00000000-0000-0000-0000-000000000000}"}});
    d->addModelerBody(r.handle(), RegionSab(square, "Mon Jan 01 00:00:00 2024"));
  }
  return d;
}

// A light polyline of one segment and n lines that continue it end to end, a
// zigzag on a survey grid, half of them from its end and half from its start.
std::unique_ptr<Drawing> makeChainDrawing(int lines) {
  auto d = std::make_unique<Drawing>();
  const auto at = [](int k) -> Point3 { return {500000.0 + k, 3000000.0 + (k & 1) * 0.5, 0}; };
  d->add<LwPolyline>("LWPOLYLINE")
      .setVertices({{at(0).x, at(0).y, 0, 0, 0}, {at(1).x, at(1).y, 0, 0, 0}});
  for (int i = 0; i < lines; ++i) {
    // Odd ones go on from the end, even ones from the start.
    const int k = i % 2 ? 1 + i / 2 : -1 - i / 2;
    auto &l = d->add<Line>("LINE");
    l.setStart(at(k));
    l.setEnd(at(k + 1));
  }
  return d;
}

// n images of 100 × 100 pixels side by side, each of a file of its own.
std::unique_ptr<Drawing> makeImagesDrawing(int images) {
  auto d = std::make_unique<Drawing>();
  for (int i = 0; i < images; ++i) {
    const QSize size(100, 100);
    Record &def = DefinitionFor(*d, "tiles/t" + std::to_string(i) + ".png", size);
    AddImage(*d, def, {500000.0 + (i % 100) * 10, 3000000.0 + (i / 100) * 10, 0}, 10, 0, size);
  }
  return d;
}

enum class Kind { Cass, Polyline, Bodies, Chain, Images };

// The drawing of n entities (or of one polyline of n vertices) saved once, in
// a process of its own, so that this one holds nothing large that the
// children would take along.
struct DrawingFile {
  fs::path file;
  explicit DrawingFile(int entities, Kind kind = Kind::Cass) {
    file = fs::temp_directory_path() / ("varnoth_bench_erase_" + std::to_string(::getpid()) + "_" +
                                        std::to_string(entities) + ".dxf");
    varnoth::bench::InOwnProcess([&] {
      (kind == Kind::Polyline ? makePolylineDrawing(entities)
       : kind == Kind::Bodies ? makeBodiesDrawing(entities)
       : kind == Kind::Chain  ? makeChainDrawing(entities)
       : kind == Kind::Images ? makeImagesDrawing(entities)
                              : varnoth::bench::makeCassDrawing(entities))
          ->save(file);
      return true;
    });
  }
  ~DrawingFile() { fs::remove(file); }
};

// The times a child measured, sent back one after another through files
// beside the drawing (the process gives back one number).
struct Times {
  fs::path file;
  explicit Times(const fs::path &drawing) : file(drawing.string() + ".times") {}
  void write(const std::vector<double> &t) const {
    if (FILE *f = std::fopen(file.c_str(), "w")) {
      for (double x : t) std::fprintf(f, "%.9g\n", x);
      std::fclose(f);
    }
  }
  std::vector<double> read() const {
    std::vector<double> out;
    if (FILE *f = std::fopen(file.c_str(), "r")) {
      double x = 0;
      while (std::fscanf(f, "%lf", &x) == 1) out.push_back(x);
      std::fclose(f);
    }
    fs::remove(file);
    return out;
  }
};

// Opens the drawing with the journal on as the command line turns it on.
std::unique_ptr<Drawing> Open(const fs::path &file, double &seconds) {
  const auto start = Clock::now();
  auto d = Drawing::read(file);
  seconds = Since(start);
  d->journal().setLimits(UndoJournal::kDefaultDepth, UndoJournal::kDefaultBytes, true);
  d->journal().setRecording(true);
  return d;
}

// ERASE of the entities, as the command erases them (kept for OOPS).
std::shared_ptr<UndoJournal::Dropped> Erase(Drawing &d, const std::vector<const Entity *> &which) {
  UndoJournal &j = d.journal();
  j.beginStep("ERASE");
  j.keepDropped();
  d.erase(which);
  auto dropped = j.takeDropped();
  j.endStep();
  return dropped;
}

// The drawing's file as saved, by its hash over the pieces the writer gives
// (as a save writes them, not joined into one text).
size_t Saved(const Drawing &d) {
  std::uint64_t h = 14695981039346656037ull;
  for (const std::string &piece : writeDxfPieces(d))
    for (const char c : piece) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return static_cast<size_t>(h);
}

// The peak resident memory from here on: the process's peak is set back to
// what it holds now, and PeakSinceMiB reads it.
void PeakFromHere() {
  if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}
double PeakSinceMiB() {
  double kb = 0;
  if (FILE *f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "VmHWM: %lf", &kb) == 1) break;
    std::fclose(f);
  }
  return kb / 1024;
}

std::vector<const Entity *> All(const Drawing &d) {
  std::vector<const Entity *> all;
  for (const auto &e : d.modelSpace()) all.push_back(e.get());
  return all;
}

// Runs `work` in a process of its own once an iteration, on the drawing
// opened there, with the hash of its file as saved first; the time of each
// iteration is the sum of the steps it measured (the open left out). A name
// starting with '=' is a figure the work gives, not a time (a counter of that
// name without the '=').
template <class Work>
void RunSteps(benchmark::State &state, const fs::path &drawing,
              const std::vector<std::string> &names, Work work) {
  const Times times(drawing);
  std::vector<double> sums(names.size() + 1, 0);
  double peak = 0, openPeak = 0;
  for (auto _ : state) {
    const auto run = varnoth::bench::InOwnProcess([&] {
      std::vector<double> t(1);
      auto d = Open(drawing, t[0]);
      const bool ok = work(*d, Saved(*d), t);
      times.write(t);
      return ok;
    });
    const std::vector<double> t = times.read();
    if (!run.ok || t.size() != names.size() + 1) {
      state.SkipWithError("a step failed its check");
      return;
    }
    double steps = 0;
    for (size_t i = 0; i < t.size(); ++i) sums[i] += t[i];
    for (size_t i = 1; i < t.size(); ++i)
      if (names[i - 1][0] != '=') steps += t[i];
    state.SetIterationTime(steps);
    peak = std::max(peak, run.peakMiB);
    const auto open = varnoth::bench::InOwnProcess([&] {
      double s = 0;
      return Open(drawing, s)->modelSpace().size() > 0;
    });
    openPeak = std::max(openPeak, open.peakMiB);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["open_s"] = sums[0] / n;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i][0] == '=') {
      state.counters[names[i].substr(1)] = sums[i + 1] / n;
      continue;
    }
    state.counters[names[i] + "_s"] = sums[i + 1] / n;
    state.counters[names[i] + "_x_open"] = sums[0] > 0 ? sums[i + 1] / sums[0] : 0;
  }
  state.counters["peak_MiB"] = peak;
  state.counters["open_peak_MiB"] = openPeak;
  state.counters["peak_x_open"] = openPeak > 0 ? peak / openPeak : 0;
  if (const auto at = state.counters.find("step_peak_MiB"); at != state.counters.end())
    state.counters["step_peak_x_open"] = openPeak > 0 ? at->second.value / openPeak : 0;
}

void BM_EraseAllOopsUndo(benchmark::State &state) {
  const DrawingFile f(static_cast<int>(state.range(0)));
  RunSteps(state, f.file, {"erase", "oops", "u_oops", "u_erase"},
           [&](Drawing &d, size_t plain, std::vector<double> &t) {
             UndoJournal &j = d.journal();
             auto start = Clock::now();
             auto dropped = Erase(d, All(d));
             t.push_back(Since(start));
             if (!d.modelSpace().empty() || j.overflowed()) return false;
             start = Clock::now();
             j.beginStep("OOPS");
             j.putBackDropped(*dropped);
             j.endStep();
             t.push_back(Since(start));
             if (Saved(d) != plain) return false;
             start = Clock::now();
             const size_t undoneOops = j.undo(1);
             t.push_back(Since(start));
             if (undoneOops != 1 || !d.modelSpace().empty()) return false;
             start = Clock::now();
             const size_t undoneErase = j.undo(1);
             t.push_back(Since(start));
             return undoneErase == 1 && Saved(d) == plain;
           });
}
BENCHMARK(BM_EraseAllOopsUndo)
    ->Arg(200000)
    ->Arg(1000000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();

// One command's step over every entity of the model space (`name`, as
// `change` does it), then U: the step must be kept, and U give the file back.
template <class Change>
void RunChangeAndUndo(benchmark::State &state, const fs::path &file, const char *name,
                      Change change) {
  // Beside the times, the bytes the step holds and the drawing's own (what
  // the journal may hold), and the peak resident memory from the step's
  // start to the end of U (the saves that check the result left out), in MiB.
  const std::vector<std::string> names{name, "u", "=step_MiB", "=drawing_MiB", "=step_peak_MiB"};
  RunSteps(state, file, names, [&](Drawing &d, size_t plain, std::vector<double> &t) {
    UndoJournal &j = d.journal();
    PeakFromHere();
    auto start = Clock::now();
    j.beginStep(name);
    change(d);
    j.endStep();
    t.push_back(Since(start));
    if (j.overflowed() || j.size() != 1) return false;
    const double step = double(j.lastStepBytes()) / (1 << 20);
    const double own = double(d.ownBytes()) / (1 << 20);
    start = Clock::now();
    const size_t undone = j.undo(1);
    t.push_back(Since(start));
    t.push_back(step);
    t.push_back(own);
    t.push_back(PeakSinceMiB());
    return undone == 1 && Saved(d) == plain;
  });
}

void BM_MoveAllUndo(benchmark::State &state) {
  const DrawingFile f(static_cast<int>(state.range(0)));
  RunChangeAndUndo(state, f.file, "move", [](Drawing &d) {
    for (const auto &e : d.modelSpace()) moveEntity(*e, {0, 0, 0}, {5, 5, 0});
  });
}
BENCHMARK(BM_MoveAllUndo)->Arg(1000000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

void BM_CopyAllUndo(benchmark::State &state) {
  const DrawingFile f(static_cast<int>(state.range(0)));
  RunChangeAndUndo(state, f.file, "copy", [](Drawing &d) {
    const std::vector<const Entity *> all = All(d);
    CopyInPlace(d, all, geom::Affine::translation({5, 5, 0}));
  });
}
BENCHMARK(BM_CopyAllUndo)->Arg(1000000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

void BM_RotateAllUndo(benchmark::State &state) {
  const DrawingFile f(static_cast<int>(state.range(0)));
  RunChangeAndUndo(state, f.file, "rotate", [](Drawing &d) {
    for (const auto &e : d.modelSpace()) rotateEntity(*e, {505000, 3010000, 0}, 0.5);
  });
}
BENCHMARK(BM_RotateAllUndo)->Arg(1000000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

void BM_MovePolylineUndo(benchmark::State &state) {
  const DrawingFile f(static_cast<int>(state.range(0)), Kind::Polyline);
  RunChangeAndUndo(state, f.file, "move", [](Drawing &d) {
    for (const auto &e : d.modelSpace()) moveEntity(*e, {0, 0, 0}, {5, 5, 0});
  });
}
BENCHMARK(BM_MovePolylineUndo)
    ->Arg(4000000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();

void BM_MoveBodiesUndo(benchmark::State &state) {
  const DrawingFile f(static_cast<int>(state.range(0)), Kind::Bodies);
  RunChangeAndUndo(state, f.file, "move", [](Drawing &d) {
    for (const auto &e : d.modelSpace()) moveEntity(*e, {0, 0, 0}, {5, 5, 0});
  });
}
BENCHMARK(BM_MoveBodiesUndo)->Arg(5000)->Unit(benchmark::kSecond)->Iterations(3)->UseManualTime();

void BM_EraseReferences(benchmark::State &state) {
  const DrawingFile f(60000);
  RunSteps(state, f.file, {"erase", "u"}, [&](Drawing &d, size_t plain, std::vector<double> &t) {
    std::vector<const Entity *> refs;
    for (const auto &e : d.modelSpace())
      if (e->type() == "INSERT") refs.push_back(e.get());
    if (refs.size() != 20000) return false;
    auto start = Clock::now();
    Erase(d, refs);
    t.push_back(Since(start));
    start = Clock::now();
    const size_t undone = d.journal().undo(1);
    t.push_back(Since(start));
    return undone == 1 && Saved(d) == plain;
  });
}
BENCHMARK(BM_EraseReferences)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_ExplodeAllUndo(benchmark::State &state) {
  const DrawingFile f(static_cast<int>(state.range(0)));
  const Times times(f.file);
  double sums[3] = {0, 0, 0}, peak = 0;
  for (auto _ : state) {
    const auto run = varnoth::bench::InOwnProcess([&] {
      Application app;
      ScriptedInput input;
      app.input = &input;
      app.Start();
      auto start = Clock::now();
      Document *doc = app.GetDocuments().Open(f.file.string()).value;
      std::vector<double> t{Since(start)};
      if (!doc) return false;
      Drawing &d = doc->drawing();
      const size_t plain = Saved(d), before = d.modelSpace().size();
      start = Clock::now();
      doc->SendCommand("explode\rall\r\r");
      t.push_back(Since(start));
      const bool exploded = d.modelSpace().size() > before;
      start = Clock::now();
      doc->SendCommand("u\r");
      t.push_back(Since(start));
      times.write(t);
      return exploded && Saved(d) == plain;
    });
    const std::vector<double> t = times.read();
    if (!run.ok || t.size() != 3) {
      state.SkipWithError("a step failed its check");
      return;
    }
    for (size_t i = 0; i < 3; ++i) sums[i] += t[i];
    state.SetIterationTime(t[1] + t[2]);
    peak = std::max(peak, run.peakMiB);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["open_s"] = sums[0] / n;
  state.counters["explode_s"] = sums[1] / n;
  state.counters["u_s"] = sums[2] / n;
  state.counters["explode_x_open"] = sums[0] > 0 ? sums[1] / sums[0] : 0;
  state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_ExplodeAllUndo)->Arg(60000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

void BM_CopyImagesUndo(benchmark::State &state) {
  const DrawingFile f(static_cast<int>(state.range(0)), Kind::Images);
  RunChangeAndUndo(state, f.file, "copy", [](Drawing &d) {
    const std::vector<const Entity *> all = All(d);
    CopyInPlace(d, all, geom::Affine::translation({0, 2000, 0}));
  });
}
BENCHMARK(BM_CopyImagesUndo)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

void BM_JoinUndo(benchmark::State &state) {
  const DrawingFile f(static_cast<int>(state.range(0)), Kind::Chain);
  RunChangeAndUndo(state, f.file, "join", [&](Drawing &d) {
    std::vector<std::uint64_t> all;
    for (const auto &e : d.modelSpace()) all.push_back(e->handle());
    const int joined = varnoth::cad::hostcmd::JoinPolyline(d, d.modelSpace().at(0), all);
    if (joined != state.range(0) || d.modelSpace().size() != 1) std::abort();  // fails the run
  });
}
BENCHMARK(BM_JoinUndo)->Arg(20000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
