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
// (a sheet of millions of empty cells in rows of 16 000 does, and the two
// whose nodes come exactly to the bound, and a selection naming A1 over and
// over in 250 MiB, and 1 489 rows of 16 000 empty formulas; the others are
// refused).
//
// BM_LargePictureOpenChangeSave: see there.
//
// BM_PackageAtTheBound opens packages that hold exactly as much as a workbook
// read may hold (kMaxHeldBytes) and those of one unit more, each in a process
// of its own: a selection of distinct blocks, cell formats, shared strings
// that the cells of several sheets name. "held_MiB" is what the reading
// counted, "peak_MiB" the peak resident memory of the process, "opened"
// whether the one at the bound opened and "past_refused" whether the one
// past it was refused naming the part.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "../tests/office/inflating_package.h"
#include "office/package.h"
#include "office/word_document.h"
#include "office/workbook.h"
#include "office/xlsx.h"
#include "own_process.h"

namespace {

namespace bench = varnoth::bench;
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

// Runs `work` (giving back a number, negative when it failed) in a process
// of its own; returns its peak resident memory in MiB and the number, or a
// negative peak when it failed. With `cpu`, the processor seconds it took,
// which the other processes of a busy machine change less than its time.
template <typename Work>
std::pair<double, double> PeakInOwnProcess(Work work, double *cpu = nullptr) {
  const bench::ProcessFigures f = bench::InOwnProcess(work);
  if (!f.ok) return {-1, 0};
  if (cpu) *cpu = f.cpuSeconds;
  return {f.peakMiB, f.result};
}

// PeakInOwnProcess, the iteration taking the time of the whole process.
template <typename Work>
std::pair<double, double> TimedInOwnProcess(benchmark::State &state, Work work,
                                            double *cpu = nullptr) {
  const auto start = std::chrono::steady_clock::now();
  const auto result = PeakInOwnProcess(work, cpu);
  state.SetIterationTime(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return result;
}

void BM_WorkbookOpenChangeSave(benchmark::State &state) {
  const int rows = int(state.range(0));
  const Removed file{TempPath(std::to_string(rows))};
  const Removed saved{TempPath(std::to_string(rows) + "_saved")};
  // The workbook is made in a process of its own: its making does not count.
  if (PeakInOwnProcess([&] {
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

// `rows` rows of 16 000 empty formulas.
std::string EmptyFormulaRows(int rows) {
  std::string row = "<row>";
  for (int i = 0; i < 16000; ++i) row += "<c><f/></c>";
  row += "</row>";
  std::string all;
  all.reserve(row.size() * size_t(rows));
  for (int i = 0; i < rows; ++i) all += row;
  return all;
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
      {"selection_of_A1_250MiB",
       false,
       test::WorkbookParts("", {}, "sharedStrings.xml",
                           "<sheetViews><sheetView "
                           "workbookViewId=\"0\"><selection "
                           "activeCell=\"A1\" sqref=\"A1\x01\"/>"
                           "</sheetView></sheetViews>"),
       {{"xl/worksheets/sheet1.xml", " A1", size}}},
      {"empty_formulas_1489x16000", false, test::WorkbookParts(EmptyFormulaRows(1489)), {}},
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
    ->DenseRange(0, 9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A package of `n` units of one kind of content.
struct AtTheBound {
  const char *name;
  test::Parts (*parts)(std::uint64_t n);
  std::string part;  // the part a package past the bound is refused at
};

// A selection of the first `n` cells of the sheet, row by row, each a block.
test::Parts SelectionParts(std::uint64_t n) {
  std::string refs;
  refs.reserve(size_t(n) * 9);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (i) refs += ' ';
    refs += office::CellName(int(i / office::kMaxCols) + 1, int(i % office::kMaxCols) + 1);
  }
  return test::WorkbookParts("", {}, "sharedStrings.xml",
                             "<sheetViews><sheetView workbookViewId=\"0\"><selection "
                             "activeCell=\"A1\" sqref=\"" +
                                 refs + "\"/></sheetView></sheetViews>");
}

// `n` cell formats.
test::Parts FormatParts(std::uint64_t n) {
  std::string xfs;
  xfs.reserve(size_t(n) * 5);
  for (std::uint64_t i = 0; i < n; ++i) xfs += "<xf/>";
  return test::WorkbookParts("", xfs);
}

// 2 500 000 shared strings, and `n` cells naming them in turn, in sheets of
// 2 500 000 cells each (each sheet keeps a table of the texts it holds).
test::Parts StringCellParts(std::uint64_t n) {
  constexpr std::uint64_t kStrings = 2'500'000, kPerRow = 10'000;
  test::Parts parts = test::WorkbookParts("");
  std::string sst = std::string(test::kDecl) + "<sst xmlns=\"" + test::kMain + "\">";
  for (std::uint64_t i = 0; i < kStrings; ++i) sst += "<si><t>" + std::to_string(i) + "</t></si>";
  sst += "</sst>";
  std::string sheets, rels;
  test::Parts sheetParts;
  for (std::uint64_t first = 0, k = 1; first < n; first += kStrings, ++k) {
    std::string rows;
    const std::uint64_t last = std::min(n, first + kStrings);
    for (std::uint64_t i = first; i < last; ++i) {
      if ((i - first) % kPerRow == 0) rows += i == first ? "<row>" : "</row><row>";
      rows += "<c t=\"s\"><v>" + std::to_string(i - first) + "</v></c>";
    }
    rows += "</row>";
    const std::string name = "xl/worksheets/sheet" + std::to_string(k) + ".xml";
    sheetParts.push_back({name, std::string(test::kDecl) + "<worksheet xmlns=\"" + test::kMain +
                                    "\"><sheetData>" + rows + "</sheetData></worksheet>"});
    sheets += "<sheet name=\"表" + std::to_string(k) + "\" sheetId=\"" + std::to_string(k) +
              "\" r:id=\"rS" + std::to_string(k) + "\"/>";
    rels += "<Relationship Id=\"rS" + std::to_string(k) + "\" Type=\"" + test::kRel +
            "/worksheet\" Target=\"worksheets/sheet" + std::to_string(k) + ".xml\"/>";
  }
  test::Parts out;
  for (auto &[name, data] : parts) {
    if (name == "xl/worksheets/sheet1.xml") continue;
    if (name == "xl/sharedStrings.xml") data = sst;
    if (name == "xl/workbook.xml")
      data.replace(data.find("<sheets>") + 8, data.find("</sheets>") - data.find("<sheets>") - 8,
                   sheets);
    if (name == "xl/_rels/workbook.xml.rels") data.replace(data.find("<Relationship "), 0, rels);
    out.push_back({name, data});
  }
  for (auto &p : sheetParts) out.push_back(std::move(p));
  return out;
}

const AtTheBound kAtTheBound[] = {
    {"selection_of_distinct_blocks", SelectionParts, "xl/worksheets/sheet1.xml"},
    {"cell_formats", FormatParts, "xl/styles.xml"},
    {"strings_named_by_cells_of_sheets", StringCellParts, ""},
};

// The package of `parts` as the program writes one (deflated at its level).
bool WriteParts(const std::string &path, const test::Parts &parts) {
  std::vector<std::string> names;
  std::map<std::string, std::string> bytes;
  for (const auto &[name, data] : parts) names.push_back(name), bytes[name] = data;
  std::string zip;
  if (!office::BuildPackage(nullptr, names, bytes, &zip).empty()) return false;
  std::ofstream out(path, std::ios::binary);
  return bool(out << zip);
}

// What reading the package at `path` holds at most, read without a bound;
// 0 when it is not read.
std::uint64_t HeldReading(const std::string &path) {
  office::Application app;
  office::Workbook book(&app);
  if (!office::LoadXlsx(book, path, ~std::uint64_t(0))) return 0;
  return book.stored().heldPeak;
}

void BM_PackageAtTheBound(benchmark::State &state) {
  const AtTheBound &c = kAtTheBound[state.range(0)];
  state.SetLabel(c.name);
  const Removed file{TempPath(c.name)};
  // Packages are made and read in processes of their own, which alone take
  // the memory of their texts and of the reading.
  const auto made = [&](std::uint64_t units) {
    return bench::InOwnProcess([&] { return bool(WriteParts(file.path, c.parts(units))); }).ok;
  };
  const auto held = [&](std::uint64_t units) {
    if (!made(units)) return -1.0;
    const auto [mib, h] = PeakInOwnProcess([&] {
      const std::uint64_t x = HeldReading(file.path);
      return x ? double(x) : -1.0;
    });
    return mib < 0 ? -1.0 : h;
  };
  // What a unit holds, from two small packages; then the most units within
  // the bound, found exactly from there.
  const std::uint64_t small = 200'000, twice = 2 * small;
  const double a = held(small), b = held(twice), bound = double(office::kMaxHeldBytes);
  if (a <= 0 || b <= a) {
    state.SkipWithError("the packages could not be made or read");
    return;
  }
  const double unit = (b - a) / double(twice - small);
  std::uint64_t n = small + std::uint64_t((bound - a) / unit);
  // From there, the units between the most read within the bound (`lo`) and
  // the fewest past it (`hi`), each step where the line through the two
  // readings meets the bound, until they are one apart.
  std::uint64_t lo = 0, hi = 0;
  double hLo = 0, hHi = 0;
  for (double h = held(n); h >= 0;) {
    if (h <= bound) {
      lo = n, hLo = h;
      if (!hi) n += 1 + std::uint64_t((bound - h) / unit);
    } else {
      hi = n, hHi = h;
      if (!lo) n -= 1 + std::uint64_t((h - bound) / unit);
    }
    if (lo && hi) {
      if (hi - lo <= 1) break;
      n = lo + std::uint64_t(double(hi - lo) * (bound - hLo) / (hHi - hLo));
      n = std::clamp(n, lo + 1, hi - 1);
    }
    h = held(n);
  }
  n = lo;
  double peak = 0, opened = 0, heldMiB = 0, refused = 0;
  for (auto _ : state) {
    if (!made(n)) {
      state.SkipWithError("the package could not be made");
      return;
    }
    const auto [mib, result] = TimedInOwnProcess(state, [&] {
      office::Application app;
      office::Workbook book(&app);
      if (!office::LoadXlsx(book, file.path)) return -2.0;
      return double(book.stored().heldPeak);
    });
    peak = mib;
    opened = mib >= 0 ? 1 : 0;
    heldMiB = result / double(1 << 20);
  }
  state.counters["units"] = double(n);
  state.counters["peak_MiB"] = peak;
  state.counters["opened"] = opened;
  state.counters["held_MiB"] = heldMiB;
  if (made(n + 1))
    refused = PeakInOwnProcess([&] {
                office::Application app;
                const auto r = app.OpenWorkbook(file.path);
                std::fprintf(stderr, "%s: %s\n", c.name, r.error.c_str());
                return !r.ok() && r.error.find(file.path) != std::string::npos &&
                               r.error.find("文件太大：读到部件 " + c.part) != std::string::npos
                           ? 1.0
                           : 0.0;
              }).second;
  state.counters["past_refused"] = refused;
  state.counters["held_past_MiB"] = held(n + 1) / double(1 << 20);
}
BENCHMARK(BM_PackageAtTheBound)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A one-sheet workbook with a picture of 300 MiB (stored, as pictures that
// do not compress are), opened, changed and saved in a process whose address
// space is capped at 2 GiB: "opened_and_saved" whether it did, "peak_MiB"
// its peak resident memory, "picture_kept" whether the saved package holds
// the picture's stored bytes as they were (size, checksum, stored size).
void BM_LargePictureOpenChangeSave(benchmark::State &state) {
  const Removed file{TempPath("picture")};
  const std::string picture = "xl/media/image1.png";
  if (!bench::InOwnProcess([&] {
         MakeWorkbook(file.path, 10);
         return test::AddStoredPicture(file.path, picture, std::uint64_t(300) << 20);
       }).ok) {
    state.SkipWithError("the workbook could not be made");
    return;
  }
  const auto stored = [&] {
    zip_t *z = zip_open(file.path.c_str(), ZIP_RDONLY, nullptr);
    zip_stat_t st{};
    const bool found = z && zip_stat(z, picture.c_str(), 0, &st) == 0;
    if (z) zip_discard(z);
    return found ? std::to_string(st.size) + " " + std::to_string(st.crc) + " " +
                       std::to_string(st.comp_size)
                 : std::string();
  };
  const std::string before = stored();
  double peak = 0, done = 0, cpu = 0;
  for (auto _ : state) {
    const auto [mib, result] = TimedInOwnProcess(
        state,
        [&] {
          const rlimit cap{std::uint64_t(2) << 30, std::uint64_t(2) << 30};
          if (::setrlimit(RLIMIT_AS, &cap) != 0) return -1.0;
          office::Application app;
          auto book = app.OpenWorkbook(file.path);
          if (!book.ok()) {
            std::fprintf(stderr, "%s\n", book.error.c_str());
            return 0.0;
          }
          book.value->ActiveSheet()->GetRange("B2").SetValue(office::CellValue::Text("平潭"));
          const office::Status saved = book.value->Save();
          if (!saved.ok()) std::fprintf(stderr, "%s\n", saved.error.c_str());
          return saved.ok() ? 1.0 : 0.0;
        },
        &cpu);
    peak = mib;
    done = result;
  }
  state.counters["file_MiB"] = double(fs::file_size(file.path)) / double(1 << 20);
  state.counters["peak_MiB"] = peak;
  state.counters["cpu_s"] = cpu;
  state.counters["opened_and_saved"] = done;
  state.counters["picture_kept"] = !before.empty() && stored() == before ? 1 : 0;
}
BENCHMARK(BM_LargePictureOpenChangeSave)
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
