// The drawing-output commands on the generated 200 000-entity drawing (its
// entities spread over 50 layers): cutting it into 100 sheet files by picked
// frames, writing it by layer, trimming around a quarter of it, and the
// colour job's CHANGE; beside them one load and one save of the whole
// drawing, the measure of the two file-writing commands.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "cass_drawing.h"
#include "common/paths.h"
#include "common/settings.h"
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
    for (int i = 0; i < 50; ++i) d->addLayer("L" + std::to_string(i));
    int i = 0;
    for (auto &e : d->modelSpace()) e->setLayer("L" + std::to_string(i++ % 50));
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
  ScriptedUi ui;
  Paths paths{files().root / "data", files().root / "work", files().root / "config"};
  CsSet settings{paths.settingsFile()};
  Session session{ui, settings, paths};
  cad::Application app;
  cad::ScriptedInput input;
  cad::Document *doc = nullptr;
  fs::path out = files().root / "out";
  Run() {
    fs::remove_all(out);
    fs::create_directories(out);
    app.input = &input;
    app.Start();
    doc = app.GetDocuments().Open(files().drawing.string()).value;
    session.acadApp = &app;
  }
};

void BM_LoadAndSaveWhole(benchmark::State &state) {
  std::unique_ptr<Run> r;
  for (auto _ : state) {
    state.PauseTiming();
    r.reset();
    state.ResumeTiming();
    r = std::make_unique<Run>();
    r->doc->SaveAs((r->out / "whole.dxf").string());
  }
}
BENCHMARK(BM_LoadAndSaveWhole)->Unit(benchmark::kMillisecond)->Iterations(2);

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

void BM_LayerOutput50(benchmark::State &state) {
  std::unique_ptr<Run> r;
  for (auto _ : state) {
    state.PauseTiming();
    r.reset();
    r = std::make_unique<Run>();
    r->ui.folderAnswers.push_back(r->out.string());
    state.ResumeTiming();
    sheets::layeratoutputfile_Click(r->session);
    state.PauseTiming();
    state.counters["files"] =
        static_cast<double>(std::distance(fs::directory_iterator(r->out), {}));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LayerOutput50)->Unit(benchmark::kMillisecond)->Iterations(2);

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
