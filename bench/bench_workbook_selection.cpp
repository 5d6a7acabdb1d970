// Opening a workbook whose sheet's selection lists very many blocks, each a
// process of its own: "cpu_s" is the processor time of the open (which the
// other processes of a busy machine change less than its time), "blocks" how
// many blocks the sheet's selection came to.
//
// BM_SelectionOpen/0 and /1: 1 000 000 and 2 000 000 distinct blocks
// "A1:<col><row>" that all share their top-left corner; the column counts
// down from XFD once every 1 048 000 blocks and the row is
// 1 048 576 − i mod 1 048 000. /2: 1 000 000 distinct single cells, row by
// row, for the same open of a selection of another shape.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "../tests/office/inflating_package.h"
#include "office/workbook.h"
#include "own_process.h"

namespace {

namespace bench = varnoth::bench;
namespace office = varnoth::office;
namespace test = varnoth::test;
namespace fs = std::filesystem;

struct Shape {
  const char *name;
  int blocks;
  bool overlapping;  // blocks from A1, else single cells
};

const Shape kShapes[] = {
    {"A1_blocks_1M", 1'000'000, true},
    {"A1_blocks_2M", 2'000'000, true},
    {"single_cells_1M", 1'000'000, false},
};

std::string Sqref(const Shape &s) {
  std::string refs;
  refs.reserve(size_t(s.blocks) * 12);
  for (int i = 0; i < s.blocks; ++i) {
    if (i) refs += ' ';
    if (s.overlapping)
      refs += "A1:" +
              office::CellName(office::kMaxRows - i % 1'048'000, office::kMaxCols - i / 1'048'000);
    else
      refs += office::CellName(i / office::kMaxCols + 1, i % office::kMaxCols + 1);
  }
  return refs;
}

void BM_SelectionOpen(benchmark::State &state) {
  const Shape &s = kShapes[state.range(0)];
  state.SetLabel(s.name);
  const std::string path = (fs::temp_directory_path() /
                            ("bench_workbook_selection_" + std::to_string(::getpid()) + ".xlsx"))
                               .string();
  // Made in a process of its own: the making's memory and time do not count.
  const bool made = bench::InOwnProcess([&] {
                      return test::WriteInflating(
                          path,
                          test::WorkbookParts("", {}, "sharedStrings.xml",
                                              "<sheetViews><sheetView workbookViewId=\"0\">"
                                              "<selection activeCell=\"A1\" sqref=\"" +
                                                  Sqref(s) + "\"/></sheetView></sheetViews>"),
                          {});
                    }).ok;
  if (!made) {
    state.SkipWithError("the workbook could not be made");
    return;
  }
  bench::ProcessFigures f;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    f = bench::InOwnProcess([&] {
      office::Application app;
      const auto book = app.OpenWorkbook(path);
      return book.ok() ? double(book.value->ActiveSheet()->selection().size()) : -1.0;
    });
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::error_code ec;
  fs::remove(path, ec);
  if (!f.ok) {
    state.SkipWithError("the workbook could not be opened");
    return;
  }
  state.counters["cpu_s"] = f.cpuSeconds;
  state.counters["peak_MiB"] = f.peakMiB;
  state.counters["blocks"] = f.result;
}
BENCHMARK(BM_SelectionOpen)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
