// The drawing-output commands on the generated 200 000-entity drawing (its
// entities spread over 50 layers): cutting it into 100 sheet files by picked
// frames, writing it by layer, trimming around a quarter of it, and the
// colour job's CHANGE; beside them one load and one save of the whole
// drawing, the measure of the two file-writing commands, taken once the
// drawing's file is made and read once.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "cass_drawing.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "sheets/frame_commands.h"

namespace {

namespace fs = std::filesystem;
using namespace varnoth;

constexpr double kX0 = 500000, kY0 = 3000000, kWidth = 10000, kHeight = 8000;

struct Files {
  fs::path root =
      fs::temp_directory_path() / ("varnoth_bench_frames_" + std::to_string(::getpid()));
  fs::path drawing = root / "cass.dxf";
  Files() {
    fs::create_directories(root);
    auto d = bench::makeCassDrawing();
    for (int i = 0; i < 50; ++i) d->addLayer(std::string("L").append(std::to_string(i)));
    int i = 0;
    for (auto &e : d->modelSpace()) e->setLayer(std::string("L").append(std::to_string(i++ % 50)));
    d->save(drawing);
  }
  ~Files() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Files &files() {
  static Files f;
  return f;
}

// A session over a running host with the drawing open; the person's answers
// scripted.
struct Run {
  // Empties the output folder and brings the file system to rest; done
  // before a timed run opens the drawing, so that neither the deletion of
  // files an earlier run wrote nor its flushing to the disk falls in the time.
  static void ClearOutput() {
    fs::remove_all(files().root / "out");
    fs::create_directories(files().root / "out");
    SyncFileSystem(files().root);
  }
  ScriptedUi ui;
  Paths paths{files().root / "data", files().root / "work", files().root / "config"};
  CsSet settings{paths.settingsFile()};
  Session session{ui, settings, paths};
  cad::Application app;
  cad::ScriptedInput input;
  cad::Document *doc = nullptr;
  fs::path out = files().root / "out";
  // A run whose time includes the opening clears the folder beforehand.
  explicit Run(bool clearOutput = true) {
    if (clearOutput) ClearOutput();
    app.input = &input;
    app.Start();
    doc = app.GetDocuments().Open(files().drawing.string()).value;
    session.acadApp = &app;
  }
};

// Wall-clock and process CPU time (every thread of the process) since made.
struct Stopwatch {
  std::chrono::steady_clock::time_point wall0 = std::chrono::steady_clock::now();
  double cpu0 = ProcessCpuMs();
  static double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
  }
  double wallMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0)
        .count();
  }
  double cpuMs() const { return ProcessCpuMs() - cpu0; }
};

// One whole load and save of the drawing; the document closed afterwards,
// outside the times.
struct LoadAndSave {
  double wallMs = 0, cpuMs = 0;
  LoadAndSave() {
    std::unique_ptr<Run> r;
    Run::ClearOutput();
    {
      Stopwatch w;
      r = std::make_unique<Run>(false);
      r->doc->SaveAs((r->out / "whole.dxf").string());
      wallMs = w.wallMs();
      cpuMs = w.cpuMs();
    }
  }
};

// The drawing's file is made, and one load and save done, before any
// timing: every iteration is a settled one.
void Settle() {
  files();
  static const LoadAndSave warm;
  (void)warm;
}

void BM_LoadAndSaveWhole(benchmark::State &state) {
  Settle();
  std::unique_ptr<Run> r;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    r.reset();
    Run::ClearOutput();
    state.ResumeTiming();
    const Stopwatch w;
    r = std::make_unique<Run>(false);
    r->doc->SaveAs((r->out / "whole.dxf").string());
    cpu += w.cpuMs();
  }
  state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LoadAndSaveWhole)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SheetOutput100(benchmark::State &state) {
  std::unique_ptr<Run> r;
  for (auto _ : state) {
    state.PauseTiming();
    r.reset();
    r = std::make_unique<Run>();
    std::vector<std::uint64_t> frames;
    for (int i = 0; i < 10; ++i) {
      for (int j = 0; j < 10; ++j) {
        const double x = kX0 + i * kWidth / 10, y = kY0 + j * kHeight / 10;
        auto f = r->doc->GetModelSpace().AddLightWeightPolyline(
            {x, y, x + kWidth / 10, y, x + kWidth / 10, y + kHeight / 10, x, y + kHeight / 10});
        frames.push_back(f.value.handleValue());
      }
    }
    r->ui.folderAnswers.push_back(r->out.string());
    r->input.answers.push_back(cad::InputAnswer::Selection(frames));
    state.ResumeTiming();
    sheets::zhenggui_fenfu_Click(r->session);
    state.PauseTiming();
    state.counters["files"] =
        static_cast<double>(std::distance(fs::directory_iterator(r->out), {}));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SheetOutput100)->Unit(benchmark::kMillisecond)->Iterations(2);

// Output by layer against a settled whole load and save, both measured in
// each iteration by the same clocks, the drawing open before the output's
// time starts: x_load_save is the ratio of wall-clock times, x_load_save_cpu
// that of the CPU time of all the process's threads.
void BM_LayerOutput50(benchmark::State &state) {
  Settle();
  std::unique_ptr<Run> r;
  double outWall = 0, outCpu = 0, wholeWall = 0, wholeCpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    r.reset();
    const LoadAndSave whole;
    wholeWall += whole.wallMs;
    wholeCpu += whole.cpuMs;
    r = std::make_unique<Run>();
    r->ui.folderAnswers.push_back(r->out.string());
    state.ResumeTiming();
    const Stopwatch w;
    sheets::layeratoutputfile_Click(r->session);
    outWall += w.wallMs();
    outCpu += w.cpuMs();
    state.PauseTiming();
    state.counters["files"] =
        static_cast<double>(std::distance(fs::directory_iterator(r->out), {}));
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["load_save_ms"] = wholeWall / n;
  state.counters["load_save_cpu_ms"] = wholeCpu / n;
  state.counters["output_cpu_ms"] = outCpu / n;
  state.counters["x_load_save"] = outWall / wholeWall;
  state.counters["x_load_save_cpu"] = outCpu / wholeCpu;
}
BENCHMARK(BM_LayerOutput50)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TrimQuarter(benchmark::State &state) {
  std::unique_ptr<Run> r;
  for (auto _ : state) {
    state.PauseTiming();
    r.reset();
    r = std::make_unique<Run>();
    // A boundary around a quarter of the drawing, its first vertex at the upper right.
    const double x0 = kX0 + kWidth / 4 + 7, y0 = kY0 + kHeight / 4 + 3;
    const double x1 = x0 + kWidth / 2, y1 = y0 + kHeight / 2;
    auto b = r->doc->GetModelSpace().AddLightWeightPolyline({x1, y1, x0, y1, x0, y0, x1, y0});
    b.value.SetClosed(true);
    r->input.answers.push_back(cad::InputAnswer::Pick(b.value.handleValue()));
    const long before = r->doc->GetModelSpace().Count();
    state.ResumeTiming();
    sheets::trimdwgfile_Click(r->session);
    state.PauseTiming();
    state.counters["entities_added_by_cuts"] =
        static_cast<double>(r->doc->GetModelSpace().Count() - before);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TrimQuarter)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ColourChange(benchmark::State &state) {
  std::unique_ptr<Run> r;
  for (auto _ : state) {
    state.PauseTiming();
    r.reset();
    r = std::make_unique<Run>();
    state.ResumeTiming();
    r->doc->SendCommand("change\rall\r\rp\rcolor\rbylayer\r\r");
  }
}
BENCHMARK(BM_ColourChange)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
