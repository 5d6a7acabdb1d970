// Drawing a large survey drawing: 200 000 entities (parcel and house outlines, roads with
// width, notes in Chinese, point symbols as block references) over 3 km × 3 km, painted into
// an offscreen image at the full extent and at a 1:500 sheet-sized window (500 m × 400 m);
// the scene built whole, and brought up to date after a command changed one entity. The
// boundary, fence and contour layers draw in dashed linetypes as a survey office's
// drawings have them, and 2 000 of the notes are paddy fields hatched with a pattern.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#include "../tests/cad/view/linetype_entry.h"
#include "cad/commands/host_plot.h"
#include "cad/model/drawing.h"
#include "cad/model/undo.h"
#include "cad/view/drawing_view.h"
#include "survey_drawing.h"

namespace {

using namespace varnoth::cad;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kEntities = 200000;
constexpr double kOriginX = varnoth::bench::kOriginX, kOriginY = varnoth::bench::kOriginY,
                 kSpan = varnoth::bench::kSpan;

using varnoth::test::setGroups;

std::unique_ptr<Drawing> makeDrawing() { return varnoth::bench::SurveyDrawing(kEntities, true); }

struct Fixture {
  std::unique_ptr<Drawing> drawing = makeDrawing();
  DrawingScene scene;
  Fixture() { scene.build(drawing.get()); }
};

Fixture &fixture() {
  static Fixture f;
  return f;
}

void BM_BuildScene(benchmark::State &state) {
  Fixture &f = fixture();
  for (auto _ : state) {
    DrawingScene s;
    s.build(f.drawing.get());
    benchmark::DoNotOptimize(s);
  }
  state.counters["items"] = static_cast<double>(f.scene.items().size());
}
BENCHMARK(BM_BuildScene)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RenderFullExtent(benchmark::State &state) {
  Fixture &f = fixture();
  QImage img(kWidth, kHeight, QImage::Format_RGB32);
  ViewTransform v = ViewTransform::fit(f.scene.extents(), kWidth, kHeight);
  for (auto _ : state) {
    renderScene(img, f.scene, v);
  }
}
BENCHMARK(BM_RenderFullExtent)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A 500 m × 400 m window (a 1:500 sheet of 250 m × 200 m drawn with its
// neighbours' margins) at places spread over the drawing.
void BM_RenderSheetWindow(benchmark::State &state) {
  Fixture &f = fixture();
  QImage img(kWidth, kHeight, QImage::Format_RGB32);
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> px(250, kSpan - 250), py(200, kSpan - 200);
  std::vector<ViewTransform> views;
  for (int i = 0; i < 64; ++i) {
    ViewTransform v;
    v.width = kWidth;
    v.height = kHeight;
    v.cx = kOriginX + px(rng);
    v.cy = kOriginY + py(rng);
    v.scale = std::min(kWidth / 500.0, kHeight / 400.0);
    views.push_back(v);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    renderScene(img, f.scene, views[i++ % views.size()]);
  }
}
BENCHMARK(BM_RenderSheetWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// What the window does at a prompt after a command added one entity: bring
// the scene up to date with the drawing.
void BM_RefreshAfterOneChange(benchmark::State &state) {
  Fixture &f = fixture();
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> pos(0, kSpan);
  for (auto _ : state) {
    state.PauseTiming();
    auto &p = f.drawing->add<LwPolyline>("LWPOLYLINE");
    double x = kOriginX + pos(rng), y = kOriginY + pos(rng);
    p.setVertices({{x, y, 0, 0, 0}, {x + 10, y, 0, 0, 0}, {x + 10, y + 8, 0, 0, 0}});
    p.setClosed(true);
    p.setLayer("JMD");
    state.ResumeTiming();
    f.scene.update(f.drawing.get());
    state.PauseTiming();
    f.drawing->erase(p);
    f.scene.update(f.drawing.get());
    state.ResumeTiming();
  }
  state.counters["built"] = static_cast<double>(f.scene.lastBuilt());
}
BENCHMARK(BM_RefreshAfterOneChange)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same after a command moved one entity.
void BM_RefreshAfterOneEdit(benchmark::State &state) {
  Fixture &f = fixture();
  EntityList &ms = f.drawing->modelSpace();
  std::size_t k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto &t = ms.at((k++ * 7919) % ms.size());
    t.setLayer(t.layer());
    state.ResumeTiming();
    f.scene.update(f.drawing.get());
  }
  state.counters["built"] = static_cast<double>(f.scene.lastBuilt());
}
BENCHMARK(BM_RefreshAfterOneEdit)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// After U took back an ERASE: the entity comes back at its old place inside
// model space, not at the end.
void BM_RefreshAfterUndoneErase(benchmark::State &state) {
  Fixture &f = fixture();
  Drawing &d = *f.drawing;
  UndoJournal &undo = d.journal();
  undo.setRecording(true);
  std::size_t k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    EntityList &ms = d.modelSpace();
    undo.beginStep();
    d.erase(ms.at((k++ * 7919) % (ms.size() - 1)));
    undo.endStep();
    f.scene.update(&d);
    undo.undo(1);
    state.ResumeTiming();
    f.scene.update(&d);
  }
  state.counters["built"] = static_cast<double>(f.scene.lastBuilt());
  undo.clear();
  undo.setRecording(false);
}
BENCHMARK(BM_RefreshAfterUndoneErase)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The whole drawing plotted to a PDF file on A1, fitted: the time, and the
// file's size in MB.
void BM_PlotWholeDrawing(benchmark::State &state) {
  Fixture &f = fixture();
  PlotSettings s;
  s.paperWidth = 594;
  s.paperHeight = 841;
  s.landscape = true;
  s.area = f.scene.extents();
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("bench_plot_" + std::to_string(::getpid()) + ".pdf");
  for (auto _ : state) {
    std::string error;
    if (!PlotToPdf(*f.drawing, s, file, &error)) state.SkipWithError(error.c_str());
  }
  std::error_code ec;
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(file, ec)) / 1e6;
  std::filesystem::remove(file, ec);
}
BENCHMARK(BM_PlotWholeDrawing)->Unit(benchmark::kMillisecond)->Iterations(1);

// A drawing holding one 10 000 × 10 000 pixel scan, a pixel a unit: the
// frames after the first, which reads the file and makes its levels, with
// the whole scan in view and with a 500 × 300 window of it.
void BM_RenderScan(benchmark::State &state) {
  static const std::filesystem::path dir = [] {
    const auto p = std::filesystem::temp_directory_path() /
                   ("varnoth_bench_scan_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    QImage scan(10000, 10000, QImage::Format_Grayscale8);
    for (int y = 0; y < scan.height(); ++y) {
      uchar *row = scan.scanLine(y);
      for (int x = 0; x < scan.width(); ++x)
        row[x] = static_cast<uchar>((x / 50 + y / 50) % 2 ? 230 : 40);
    }
    scan.save(QString::fromStdString((p / "scan.png").string()));
    return p;
  }();
  static Drawing d;
  static DrawingScene scene;
  if (scene.items().empty()) {
    d.setPath(dir / "scan.dxf");
    Record &def = d.addObject({{0, "IMAGEDEF"}, {100, "AcDbRasterImageDef"}, {1, "scan.png"}}, 0);
    auto &im = d.add<Image>("IMAGE");
    setGroups(im, {{10, "0"},
                   {20, "0"},
                   {11, "1"},
                   {21, "0"},
                   {12, "0"},
                   {22, "1"},
                   {13, "10000"},
                   {23, "10000"},
                   {340, def.handleText()}});
    scene.build(&d);
  }
  QImage img(kWidth, kHeight, QImage::Format_RGB32);
  ViewTransform v = ViewTransform::fit(scene.extents(), kWidth, kHeight);
  if (state.range(0) == 1) {
    v.cx = 4000;
    v.cy = 6000;
    v.scale = kWidth / 500.0;
  }
  renderScene(img, scene, v);  // the first frame reads the scan
  for (auto _ : state) renderScene(img, scene, v);
  state.counters["grey"] = qGray(img.pixel(kWidth / 2, kHeight / 2));
}
BENCHMARK(BM_RenderScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Save the two pictures for a look when asked (VARNOTH_RENDER_PNG=folder).
void savePictures() {
  const char *dir = std::getenv("VARNOTH_RENDER_PNG");
  if (!dir) return;
  Fixture &f = fixture();
  QImage img(kWidth, kHeight, QImage::Format_RGB32);
  renderScene(img, f.scene, ViewTransform::fit(f.scene.extents(), kWidth, kHeight));
  img.save(QString::fromUtf8(dir) + "/render_full.png");
  ViewTransform v;
  v.width = kWidth;
  v.height = kHeight;
  v.cx = kOriginX + 1500;
  v.cy = kOriginY + 1500;
  v.scale = std::min(kWidth / 500.0, kHeight / 400.0);
  { renderScene(img, f.scene, v); }
  img.save(QString::fromUtf8(dir) + "/render_sheet.png");
}

}  // namespace

int main(int argc, char **argv) {
  // Painting into an image needs the GUI application object; no screen is used.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  savePictures();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
