// Area statistics on a drawing-sized model: 200 000 entities, of which 150 000
// closed lightweight polylines on 60 land-class layers "地类_NNN" and 2 000
// island layers "宗地岛_A_B", the rest lines and texts. Measured through the
// host interface as the commands walk it:
//  - the land-class totals over every polyline (areas and layers read, table built);
//  - the reconciliation loop (formula area against the host's area) over every polyline;
//  - the area analysis of 20 001 polylines (records, exchange sort, pairs);
//  - a workbook of 10 000 × 10 cells opened, and saved after a change.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cad/automation/host.h"
#include "landuse/area.h"
#include "landuse/landuse.h"
#include "office/workbook.h"

namespace {

namespace cad = varnoth::cad;
namespace landuse = varnoth::landuse;
namespace office = varnoth::office;

constexpr int kPolylines = 150000, kOthers = 50000, kClasses = 60, kIslandLayers = 2000;

struct Drawing {
  cad::Application app;
  cad::Document *doc = nullptr;
  std::vector<cad::EntityRef> polylines;
  std::vector<std::string> layers;

  Drawing() {
    app.Start();
    doc = app.GetDocuments().Add().value;
    cad::Layers table = doc->GetLayers();
    std::vector<std::string> classLayers, islandLayers;
    for (int i = 0; i < kClasses; ++i) classLayers.push_back("地类_" + std::to_string(100 + i));
    for (int i = 0; i < kIslandLayers; ++i)
      islandLayers.push_back("宗地岛_" + std::to_string(100 + i % kClasses) + "_" +
                             std::to_string(100 + (i * 7 + 3) % kClasses));
    for (const auto &n : classLayers) table.Add(n);
    for (const auto &n : islandLayers) table.Add(n);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> pos(0, 3000), size(5, 60);
    cad::ModelSpace ms = doc->GetModelSpace();
    for (int i = 0; i < kPolylines; ++i) {
      const double x = 500000 + pos(rng), y = 3000000 + pos(rng), w = size(rng), h = size(rng);
      auto e = ms.AddLightWeightPolyline({x, y, x + w, y, x + w, y + h, x, y + h});
      e.value.SetClosed(true);
      e.value.SetLayer(i % 10 == 0 ? islandLayers[size_t(i / 10) % islandLayers.size()]
                                   : classLayers[size_t(i) % classLayers.size()]);
      polylines.push_back(e.value);
    }
    for (int i = 0; i < kOthers; ++i) {
      const double x = 500000 + pos(rng), y = 3000000 + pos(rng);
      if (i % 2)
        ms.AddLine({x, y, 0}, {x + 10, y, 0});
      else
        ms.AddText("注记", {x, y, 0}, 2);
    }
    for (long i = 0; i < table.Count(); ++i) layers.push_back(table.Item(i).value.Name);
  }
};

Drawing &TheDrawing() {
  static Drawing d;
  return d;
}

void BM_LandClassTotals(benchmark::State &state) {
  Drawing &d = TheDrawing();
  for (auto _ : state) {
    std::vector<std::string> layers;
    cad::Layers table = d.doc->GetLayers();
    for (long i = 0; i < table.Count(); ++i) layers.push_back(table.Item(i).value.Name);
    std::vector<landuse::ClassPolygon> polygons;
    polygons.reserve(d.polylines.size());
    for (const cad::EntityRef &e : d.polylines)
      polygons.push_back({e.Layer().value, e.Area().value});
    auto t = landuse::LandClassTotals(layers, polygons);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_LandClassTotals)->Unit(benchmark::kMillisecond);

void BM_ReconciliationLoop(benchmark::State &state) {
  Drawing &d = TheDrawing();
  for (auto _ : state) {
    long mismatches = 0;
    for (const cad::EntityRef &e : d.polylines) {
      const double f = landuse::FormulaArea(e.Coordinates().value);
      if (landuse::AreasDisagree(f, e.Area().value, 0.01f)) ++mismatches;
    }
    benchmark::DoNotOptimize(mismatches);
  }
}
BENCHMARK(BM_ReconciliationLoop)->Unit(benchmark::kMillisecond);

void BM_AreaCheck20001(benchmark::State &state) {
  Drawing &d = TheDrawing();
  for (auto _ : state) {
    std::vector<std::string> records;
    records.reserve(landuse::kAreaCheckCapacity);
    for (int i = 0; i < landuse::kAreaCheckCapacity; ++i) {
      const cad::EntityRef &e = d.polylines[size_t(i)];
      auto box = e.GetBoundingBox().value;
      records.push_back(landuse::AreaRecord(e.Area().value, box.first.x, box.first.y, box.second.x,
                                            box.second.y));
    }
    auto lists = landuse::AnalyseAreas(std::move(records), 2);
    benchmark::DoNotOptimize(lists);
  }
}
BENCHMARK(BM_AreaCheck20001)->Unit(benchmark::kMillisecond);

const std::string &BigWorkbook() {
  static const std::string path = [] {
    const std::string p =
        (std::filesystem::temp_directory_path() / "bench_landuse_area.xlsx").string();
    office::Application app;
    office::Worksheet *s = app.AddWorkbook()->ActiveSheet();
    for (int r = 1; r <= 10000; ++r)
      for (int c = 1; c <= 10; ++c)
        s->Cells(r, c).SetValue(c % 2 ? office::CellValue::Number(r * 0.25 + c)
                                      : office::CellValue::Text("地类" + std::to_string(r % 97)));
    app.ActiveWorkbook()->SaveAs(p);
    return p;
  }();
  return path;
}

void BM_WorkbookOpen(benchmark::State &state) {
  const std::string &path = BigWorkbook();
  for (auto _ : state) {
    office::Application app;
    auto book = app.OpenWorkbook(path);
    if (!book) state.SkipWithError(book.error.c_str());
    benchmark::DoNotOptimize(book.value);
  }
}
BENCHMARK(BM_WorkbookOpen)->Unit(benchmark::kMillisecond);

void BM_WorkbookSave(benchmark::State &state) {
  const std::string &path = BigWorkbook();
  const std::string out = path + ".saved.xlsx";
  office::Application app;
  office::Workbook *book = app.OpenWorkbook(path).value;
  int k = 0;
  for (auto _ : state) {
    // A hundred cells changed in the column of the totals, then saved.
    for (int r = 1; r <= 100; ++r)
      book->ActiveSheet()->Cells(r * 97, 4).SetValue(office::CellValue::Text(std::to_string(++k)));
    if (!book->SaveAs(out)) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_WorkbookSave)->Unit(benchmark::kMillisecond);

// The table drawing's reading of three whole rows of a sheet whose every
// column has its width set: the place and size of each cell (linear in the
// cells, each offset found in log time).
void BM_WholeRowsGeometry(benchmark::State &state) {
  office::Application app;
  office::Worksheet *s = app.AddWorkbook()->ActiveSheet();
  for (int c = 1; c <= office::kMaxCols; ++c) s->setColumnWidthChars(c, 8 + c % 5);
  for (int r = 1; r <= 3; ++r) s->Cells(r, r * 97).SetValue(office::CellValue::Number(r));
  const office::Range rows = s->GetRange("A1:XFD3");
  for (auto _ : state) {
    double sum = 0;
    for (const office::Range &c : rows.CellsInOrder()) {
      const office::Range block = c.MergeArea();
      sum += block.Left() + block.Top() + block.Width() + block.Height();
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_WholeRowsGeometry)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
