// The memory a workbook holds per cell once opened: a workbook of 100 000 rows
// × 10 columns (numbers and texts by turns, texts repeating as area tables
// repeat their classes) saved once, then opened; the heap in use before and
// after the open, divided by the cells ("bytes_per_cell"). The time is that
// of the open.
//
// BM_WorkbookOpenChangeSave does what a user does with such a workbook of
// 100 000, 200 000 and 400 000 rows: opens it, changes 100 cells and saves
// the whole. Each run is a process of its own, so that "peak_MiB" is the
// peak resident memory of that work alone; "save_s" is the time of the save.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>
#include <string>

#include "office/workbook.h"

namespace {

namespace office = varnoth::office;
namespace fs = std::filesystem;

constexpr int kRows = 100000, kCols = 10;

std::string TempPath(const std::string &name) {
  return (fs::temp_directory_path() /
          ("bench_workbook_memory_" + std::to_string(::getpid()) + "_" + name + ".xlsx"))
      .string();
}

void MakeWorkbook(const std::string &path, int rows) {
  office::Application app;
  office::Worksheet *s = app.AddWorkbook()->ActiveSheet();
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= kCols; ++c)
      s->Cells(r, c).SetValue(c % 2 ? office::CellValue::Number(r * 0.25 + c)
                                    : office::CellValue::Text("地类" + std::to_string(r % 97)));
  (void)app.ActiveWorkbook()->SaveAs(path);
}

struct Removed {
  std::string path;
  ~Removed() {
    std::error_code ec;
    fs::remove(path, ec);
  }
};

const std::string &WorkbookFile() {
  static const Removed file = [] {
    Removed f{TempPath("open")};
    MakeWorkbook(f.path, kRows);
    return f;
  }();
  return file.path;
}

// Runs `work` in a process of its own; returns its peak resident memory in
// MiB and the seconds it reports, or a negative peak when it failed.
template <typename Work>
std::pair<double, double> InOwnProcess(Work work) {
  int fds[2];
  if (::pipe(fds) != 0) return {-1, 0};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const double seconds = work();
    const bool ok = ::write(fds[1], &seconds, sizeof seconds) == sizeof seconds;
    ::_exit(ok && seconds >= 0 ? 0 : 1);
  }
  ::close(fds[1]);
  double seconds = -1;
  if (pid < 0 || ::read(fds[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
  ::close(fds[0]);
  int status = 0;
  struct rusage usage {};
  if (pid > 0) ::wait4(pid, &status, 0, &usage);
  if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {-1, 0};
  return {double(usage.ru_maxrss) / 1024.0, seconds};
}

void BM_WorkbookOpenChangeSave(benchmark::State &state) {
  const int rows = int(state.range(0));
  const Removed file{TempPath(std::to_string(rows))};
  const Removed saved{TempPath(std::to_string(rows) + "_saved")};
  // The workbook is made in a process of its own: its making does not count.
  if (InOwnProcess([&] {
        MakeWorkbook(file.path, rows);
        return 0.0;
      }).first < 0) {
    state.SkipWithError("the workbook could not be made");
    return;
  }
  double peak = 0, save = 0;
  for (auto _ : state) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto [mib, seconds] = InOwnProcess([&] {
      office::Application app;
      auto book = app.OpenWorkbook(file.path);
      if (!book) return -1.0;
      office::Worksheet *s = book.value->ActiveSheet();
      for (int i = 0; i < 100; ++i)
        s->Cells(1 + i * (rows / 100), 1 + i % kCols).SetValue(office::CellValue::Number(i + 0.5));
      const auto saveStart = Clock::now();
      if (!book.value->SaveAs(saved.path)) return -1.0;
      return std::chrono::duration<double>(Clock::now() - saveStart).count();
    });
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (mib < 0) {
      state.SkipWithError("the workbook could not be opened, changed and saved");
      return;
    }
    peak = std::max(peak, mib);
    save += seconds;
  }
  state.counters["peak_MiB"] = peak;
  state.counters["save_s"] = benchmark::Counter(save, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WorkbookOpenChangeSave)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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
