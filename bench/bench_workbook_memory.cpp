// The memory a workbook holds per cell once opened: a workbook of 100 000 rows
// × 10 columns (numbers and texts by turns, texts repeating as area tables
// repeat their classes) saved once, then opened; the heap in use before and
// after the open, divided by the cells ("bytes_per_cell"). The time is that
// of the open.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "office/workbook.h"

namespace {

namespace office = varnoth::office;
namespace fs = std::filesystem;

constexpr int kRows = 100000, kCols = 10;

const std::string &WorkbookFile() {
  static const std::string path = [] {
    const std::string p = (fs::temp_directory_path() /
                           ("bench_workbook_memory_" + std::to_string(::getpid()) + ".xlsx"))
                              .string();
    office::Application app;
    office::Worksheet *s = app.AddWorkbook()->ActiveSheet();
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c)
        s->Cells(r, c).SetValue(c % 2 ? office::CellValue::Number(r * 0.25 + c)
                                      : office::CellValue::Text("地类" + std::to_string(r % 97)));
    (void)app.ActiveWorkbook()->SaveAs(p);
    return p;
  }();
  static const struct Remove {
    ~Remove() {
      std::error_code ec;
      fs::remove(path, ec);
    }
  } remove;
  return path;
}

size_t HeapInUse() {
  malloc_trim(0);
  return mallinfo2().uordblks + mallinfo2().hblkhd;
}

void BM_WorkbookBytesPerCell(benchmark::State &state) {
  const std::string &path = WorkbookFile();
  double perCell = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    office::Application app;
    auto book = app.OpenWorkbook(path);
    if (!book) state.SkipWithError(book.error.c_str());
    const size_t after = HeapInUse();
    perCell = double(after - before) / (double(kRows) * kCols);
  }
  state.counters["bytes_per_cell"] = perCell;
}
BENCHMARK(BM_WorkbookBytesPerCell)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
