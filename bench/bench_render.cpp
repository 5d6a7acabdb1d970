// Drawing a large survey drawing: 200 000 entities (parcel and house outlines, roads with
// width, notes in Chinese, point symbols as block references) over 3 km × 3 km, painted into
// an offscreen image at the full extent and at a 1:500 sheet-sized window (500 m × 400 m);
// the scene built whole, and brought up to date after a command changed one entity. The
// boundary, fence and contour layers draw in dashed linetypes as a survey office's
// drawings have them, and 2 000 of the notes are paddy fields hatched with a pattern.
// Also the drawing window opening a city's drawing of 1 000 000 CASS-like entities: the time to
// its first frame and the peak memory, measured in a process of its own; and the same drawing
// with its notes as a survey's point numbers, 250 000 distinct texts.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "../tests/cad/view/linetype_entry.h"
#include "cad/automation/host.h"
#include "cad/commands/host_plot.h"
#include "cad/geometry/snap.h"
#include "cad/model/drawing.h"
#include "cad/model/undo.h"
#include "cad/view/drawing_view.h"
#include "cad/view/drawing_window.h"
#include "cass_drawing.h"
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

// The snap the window marks as the cursor moves over point symbols (block references) and the
// outlines beside them: the running snaps of a new drawing (END, CEN, INT) and, with Arg 1,
// NEA, at 1 024 symbols, the cursor half a metre from each insertion point.
void BM_SnapAtSymbols(benchmark::State &state) {
  Fixture &f = fixture();
  std::vector<geom::Point2> at;
  for (const auto &e : f.drawing->modelSpace())
    if (e->kind() == EntityKind::Insert && at.size() < 1024) {
      const Point3 p = static_cast<const Insert &>(*e).position();
      at.push_back({p.x + 0.4, p.y + 0.3});
    }
  const int mode = state.range(0) ? kSnapNearest : Drawing::kDefaultRunningSnaps;
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    const auto s = findSnap(*f.drawing, f.scene, at[i++ % at.size()], 0.5, mode);
    found += s.has_value();
    benchmark::DoNotOptimize(s);
  }
  state.counters["found"] =
      benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SnapAtSymbols)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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

// The drawing window opening a city's drawing (1 000 000 CASS-like entities, a DXF file of
// about 240 MB, written once and kept in the temporary folder): from the open to the first
// frame painted, and the process's peak memory (with the index for picks and selections made
// in the background by then). Each run is a process of its own (this program
// started again with --first-frame), so that the peak is the window's alone. Counters: the
// parts of the time, the CPU time, the peak in MB and as a multiple of the file's size.
constexpr int kCityEntities = 1000000;

// The city's drawing written once under `name` in the temporary folder, each of its texts
// changed by `retext` first (none: as made).
std::filesystem::path writtenCity(const std::string &name, void (*retext)(Drawing &)) {
  const auto f = std::filesystem::temp_directory_path() / name;
  if (!std::filesystem::exists(f)) {
    const auto part = f.string() + "." + std::to_string(::getpid());
    const std::unique_ptr<Drawing> d = varnoth::bench::makeCassDrawing(kCityEntities);
    if (retext) retext(*d);
    d->save(part);
    std::filesystem::rename(part, f);
  }
  return f;
}

std::filesystem::path cityFile() {
  static const std::filesystem::path file =
      writtenCity("varnoth_bench_city_" + std::to_string(kCityEntities) + ".dxf", nullptr);
  return file;
}

// The city's drawing with its notes as a survey has them: point numbers, one distinct text
// for each of 250 000 points ("0号" … "249999号"), each a third of the drawing's texts
// numbering the points again.
constexpr int kSurveyPoints = 250000;

std::filesystem::path surveyTextsFile() {
  static const std::filesystem::path file = writtenCity(
      "varnoth_bench_city_" + std::to_string(kCityEntities) + "_points.dxf", [](Drawing &d) {
        int k = 0;
        const EntityList &ms = d.modelSpace();
        for (std::size_t i = 0; i < ms.size(); ++i)
          if (auto *t = dynamic_cast<Text *>(&ms.at(i)))
            t->setText(std::to_string(k++ % kSurveyPoints) + "号");
      });
  return file;
}

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The resident memory of this process now, in MB.
double residentMb() {
  FILE *f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// The child: opens the file in a drawing window that shows, as the program does, and paints
// the first frame, then makes the host's index for the first selection; prints "open build
// paint cpu peakKB ok openMB sceneMB select selectPeakKB" (milliseconds; the resident memory
// after the open and after the scene; the peak before and after the first selection).
int firstFrame(const char *file, int argc, char **argv) {
  QApplication qapp(argc, argv);
  Application host;
  DrawingWindow w(host);
  w.resize(kWidth, kHeight);
  host.Visible = true;  // as in the program: the window shows
  const auto t0 = std::chrono::steady_clock::now();
  auto r = host.GetDocuments().Open(file);
  if (!r.ok()) return 2;
  const double open = msSince(t0);
  const double openMb = residentMb();
  w.sync();  // the window takes the drawing: its scene and index
  const double build = msSince(t0) - open;
  const double sceneMb = residentMb();
  QImage frame = w.view().grab().toImage();
  const double paint = msSince(t0) - open - build;
  // The index for picks and selections is made in the background while the first frame is
  // drawn: the peak counts it too.
  w.view().scene().index();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  const double cpu = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
                     (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
  // Then the first selection: the host indexes model space for its selections when first
  // asked, and the drawing holds that index from then on.
  const auto t1 = std::chrono::steady_clock::now();
  host.ActiveDocument()->ModelSpaceIndex();
  const double select = msSince(t1);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  std::printf("%.1f %.1f %.1f %.1f %ld %d %.1f %.1f %.1f %ld\n", open, build, paint, cpu,
              ru.ru_maxrss, frame.isNull() ? 0 : 1, openMb, sceneMb, select, after.ru_maxrss);
  return 0;
}

void windowFirstFrame(benchmark::State &state, const std::filesystem::path &file) {
  const double fileMb = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
  double open = 0, build = 0, paint = 0, cpu = 0, peak = 0, openMb = 0, sceneMb = 0, select = 0,
         selectPeak = 0;
  for (auto _ : state) {
    const std::string cmd =
        std::string("'").append(std::filesystem::read_symlink("/proc/self/exe").string()) +
        "' --first-frame='" + file.string() + "'";
    FILE *p = ::popen(cmd.c_str(), "r");
    long peakKb = 0, selectKb = 0;
    int ok = 0;
    const int got =
        p ? std::fscanf(p, "%lf %lf %lf %lf %ld %d %lf %lf %lf %ld", &open, &build, &paint, &cpu,
                        &peakKb, &ok, &openMb, &sceneMb, &select, &selectKb)
          : 0;
    if (p) ::pclose(p);
    if (got != 10 || !ok) {
      state.SkipWithError("the window could not open the drawing");
      return;
    }
    state.SetIterationTime((open + build + paint) / 1e3);
    peak = std::max(peak, peakKb / 1024.0);
    selectPeak = std::max(selectPeak, selectKb / 1024.0);
  }
  state.counters["open_ms"] = open;
  state.counters["scene_ms"] = build;
  state.counters["paint_ms"] = paint;
  state.counters["cpu_ms"] = cpu;
  state.counters["peak_MB"] = peak;
  state.counters["opened_MB"] = openMb;
  state.counters["scene_MB"] = sceneMb;
  state.counters["peak_x_file"] = peak * 1.048576 / fileMb;
  state.counters["first_select_ms"] = select;
  state.counters["select_peak_x_file"] = selectPeak * 1.048576 / fileMb;
}

void BM_WindowFirstFrame(benchmark::State &state) { windowFirstFrame(state, cityFile()); }
BENCHMARK(BM_WindowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same drawing with 250 000 distinct point numbers among its texts.
void BM_WindowFirstFrameSurveyTexts(benchmark::State &state) {
  windowFirstFrame(state, surveyTextsFile());
}
BENCHMARK(BM_WindowFirstFrameSurveyTexts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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
  constexpr const char *kChild = "--first-frame=";
  if (argc > 1 && std::strncmp(argv[1], kChild, std::strlen(kChild)) == 0)
    return firstFrame(argv[1] + std::strlen(kChild), argc, argv);
  QApplication app(argc, argv);
  savePictures();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
