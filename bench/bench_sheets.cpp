// The junction-table writer and the search for a sheet's own number on a
// 200 000-entity sheet drawing (a CASS frame reference among texts,
// polylines and block references), and the CASS-frame folder run over 50
// sheet drawings of 5 000 entities each (time per drawing reported).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "cad/automation/acad_link.h"
#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/ui.h"
#include "sheets/junction.h"
#include "sheets/sheet_commands.h"
#include "sheets/sheets.h"

namespace {

namespace fs = std::filesystem;
using namespace varnoth;
using cad::Point3;

constexpr double kE0 = 438500, kN0 = 2530200;

// A sheet drawing of `n` entities: texts, lightweight polylines and
// references of a small symbol block spread over the sheet, the frame
// reference "actkf1" in the middle of the model space, the own number text
// near the end.
void FillSheet(cad::Document &doc, int n, double e0, double n0) {
  doc.Blocks().Add("actkf1");
  doc.Blocks().Add("tree");
  cad::ModelSpace(&doc, "tree").AddCircle({0, 0, 0}, 0.5);
  doc.GetLayers().Add("tk");
  cad::ModelSpace ms = doc.GetModelSpace();
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> x(e0, e0 + 250), y(n0, n0 + 200);
  for (int i = 0; i < n - 2; ++i) {
    if (i == n / 2) ms.InsertBlock({e0, n0 + 207.5, 0}, "actkf1", 1, 1, 1, 0);
    const double px = x(rng), py = y(rng);
    switch (i % 3) {
      case 0:
        ms.AddText("注记" + std::to_string(i % 100), {px, py, 0}, 2);
        break;
      case 1:
        ms.AddLightWeightPolyline({px, py, px + 5, py, px + 5, py + 4, px, py + 4});
        break;
      default:
        ms.InsertBlock({px, py, 0}, "tree", 1, 1, 1, 0);
    }
  }
  ms.AddText(sheets::FormatTfh500(e0, n0), {e0 + 100, n0 + 100, 0}, 5);
}

struct BigSheet {
  cad::Application app;
  cad::Document *doc = nullptr;
  BigSheet() {
    app.Start();
    doc = app.GetDocuments().Add().value;
    FillSheet(*doc, 200000, kE0, kN0);
  }
};

BigSheet &Big() {
  static BigSheet sheet;
  return sheet;
}

void BM_WriteJunctionTable(benchmark::State &state) {
  cad::Document &doc = *Big().doc;
  const sheets::JunctionParams params = sheets::CompanyParams();  // old table erased first
  for (auto _ : state) benchmark::DoNotOptimize(sheets::WriteJunctionTable(doc, params));
}
BENCHMARK(BM_WriteJunctionTable)->Unit(benchmark::kMillisecond);

void BM_OwnNumberSearch(benchmark::State &state) {
  cad::Document &doc = *Big().doc;
  const std::string own = sheets::FormatTfh500(kE0, kN0);
  for (auto _ : state) benchmark::DoNotOptimize(sheets::ReplaceOwnNumber(doc, own, own));
}
BENCHMARK(BM_OwnNumberSearch)->Unit(benchmark::kMillisecond);

// 50 sheet drawings side by side, saved once into a scratch folder.
struct SheetFolder {
  fs::path root =
      fs::temp_directory_path() / ("varnoth_bench_sheets_" + std::to_string(::getpid()));
  SheetFolder() {
    fs::remove_all(root);
    fs::create_directories(root / "maps");
    cad::Application app;
    app.Start();
    for (int k = 0; k < 50; ++k) {
      const double e0 = kE0 + 250 * (k % 10), n0 = kN0 + 200 * (k / 10);
      cad::Document *d = app.GetDocuments().Add().value;
      FillSheet(*d, 5000, e0, n0);
      d->SaveAs((root / "maps" / (sheets::FormatTfh500(e0, n0) + ".dxf")).string());
      d->Close();
    }
  }
  ~SheetFolder() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_CassFrameFolderRun(benchmark::State &state) {
  static SheetFolder folder;
  ScriptedUi ui;
  Paths paths(folder.root / "data", folder.root / "work", folder.root / "config");
  CsSet settings(paths.settingsFile());
  Session session(ui, settings, paths);
  cad::Application app;
  app.Start();
  app.GetDocuments().Add();
  session.acadApp = &app;
  for (auto _ : state) {
    ui.folderAnswers = {(folder.root / "maps").string()};
    sheets::addtujhbgongshipl_Click(session);
  }
  state.counters["per_drawing"] = benchmark::Counter(
      50.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CassFrameFolderRun)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
