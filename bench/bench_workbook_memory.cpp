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
//
// BM_HostilePackageOpen opens packages of a few hundred kilobytes whose parts
// inflate to up to 250 MiB of tiny elements (within the bound of what a
// package inflates to), each in a process of its own: "peak_MiB" is its peak
// resident memory, "cpu_s" its processor time, "opened" whether it opened
// (a sheet of millions of empty cells in rows of 16 000 does, and the last
// two, whose nodes come exactly to the bound; the others are refused).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>
#include <string>

#include "../tests/office/inflating_package.h"
#include "office/package.h"
#include "office/word_document.h"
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
// MiB and the seconds it reports, or a negative peak when it failed. With
// `cpu`, the processor seconds it took, which the other processes of a busy
// machine change less than its time.
template <typename Work>
std::pair<double, double> InOwnProcess(Work work, double *cpu = nullptr) {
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
  if (cpu)
    *cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return {double(usage.ru_maxrss) / 1024.0, seconds};
}

// InOwnProcess, the iteration taking the time of the whole process.
template <typename Work>
std::pair<double, double> TimedInOwnProcess(benchmark::State &state, Work work,
                                            double *cpu = nullptr) {
  const auto start = std::chrono::steady_clock::now();
  const auto result = InOwnProcess(work, cpu);
  state.SetIterationTime(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return result;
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
    const auto [mib, seconds] = TimedInOwnProcess(state, [&] {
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

namespace test = varnoth::test;

struct Hostile {
  const char *name;
  bool document;
  test::Parts parts;
  std::vector<test::Filling> fillings;
};

std::string SharedStrings(const std::string &items) {
  return std::string(test::kDecl) + "<sst xmlns=\"" + test::kMain + "\">" + items + "</sst>";
}

// Empty items taking the nodes of a workbook of `parts` to the bound.
std::string StringsToTheBound(const test::Parts &parts) {
  std::uint64_t held = office::XmlNodes(SharedStrings(""));
  for (const auto &[name, data] : parts)
    if (name != "xl/sharedStrings.xml") held += office::XmlNodes(data);
  std::string items;
  for (std::uint64_t i = held; i < office::kMaxXmlNodes; ++i) items += "<si/>";
  return items;
}

std::vector<Hostile> HostileCases() {
  const std::uint64_t size = 250ull << 20;
  const std::string sst = "xl/sharedStrings.xml", body = "word/document.xml";
  const std::string rels = "word/_rels/document.xml.rels";
  const auto with = [](test::Parts parts, const std::string &name, const std::string &data) {
    for (auto &p : parts)
      if (p.first == name) p.second = data;
    return parts;
  };
  test::Parts docRels = test::DocumentParts("\x01");
  docRels.push_back({rels, std::string(test::kDecl) +
                               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                               "2006/relationships\">\x01</Relationships>"});
  const test::Parts book = test::WorkbookParts("");
  std::string emptyRow = "<row>";
  for (int i = 0; i < 16000; ++i) emptyRow += "<c/>";
  emptyRow += "</row>";
  const std::string paragraphs = [] {
    std::string s = "<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>";
    const test::Parts d = test::DocumentParts(s);
    const std::uint64_t held = office::XmlNodes(d[1].second) + office::XmlNodes(d[2].second);
    for (std::uint64_t i = held; i < office::kMaxXmlNodes; ++i) s += "<w:p/>";
    return s;
  }();
  return {
      {"sst_empty_items", false, with(book, sst, SharedStrings("\x01")), {{sst, "<si/>", size}}},
      {"sst_other_elements", false, with(book, sst, SharedStrings("\x01")), {{sst, "<a/>", size}}},
      {"sheet_one_row",
       false,
       test::WorkbookParts("<row r=\"1\">\x01</row>"),
       {{"xl/worksheets/sheet1.xml", "<c/>", size}}},
      {"sheet_empty_cells",
       false,
       test::WorkbookParts("\x01"),
       {{"xl/worksheets/sheet1.xml", emptyRow, size}}},
      {"docx_empty_paragraphs", true, test::DocumentParts("\x01"), {{body, "<w:p/>", size}}},
      {"docx_rels_and_body",
       true,
       docRels,
       {{rels, "<Relationship Id=\"r\" Target=\"x\"/>", 150ull << 20},
        {body, "<w:p/>", 150ull << 20}}},
      {"sst_to_the_bound", false, with(book, sst, SharedStrings(StringsToTheBound(book))), {}},
      {"docx_to_the_bound", true, test::DocumentParts(paragraphs), {}},
  };
}

void BM_HostilePackageOpen(benchmark::State &state) {
  const Hostile c = HostileCases()[size_t(state.range(0))];
  state.SetLabel(c.name);
  const Removed file{TempPath(c.name) + (c.document ? ".docx" : "")};
  if (!test::WriteInflating(file.path, c.parts, c.fillings)) {
    state.SkipWithError("the package could not be made");
    return;
  }
  double peak = 0, opened = 0, cpu = 0;
  for (auto _ : state) {
    const auto [mib, result] = TimedInOwnProcess(
        state,
        [&] {
          if (c.document) {
            office::word::Application app;
            office::word::Document *d = nullptr;
            return app.Open(file.path, &d) && d->TableCount() >= 0 ? 1.0 : 0.0;
          }
          office::Application app;
          return app.OpenWorkbook(file.path).ok() ? 1.0 : 0.0;
        },
        &cpu);
    if (mib < 0) {
      state.SkipWithError("the process opening the package failed");
      return;
    }
    peak = std::max(peak, mib);
    opened = result;
  }
  state.counters["peak_MiB"] = peak;
  state.counters["opened"] = opened;
  state.counters["cpu_s"] = cpu;
}
BENCHMARK(BM_HostilePackageOpen)
    ->DenseRange(0, 7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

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
