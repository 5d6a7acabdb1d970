// Speed of the conversion commands: the point file of a million points
// plotted (processor time and peak memory against opening the drawing it
// makes), the zone change through the exchange file on a large DXF (scan and
// rewrite; the exchange file of a DXF of millions of points and the DXF
// written back from a converted one, each with its memory; the exchange file
// of a DXF with a line too long to hold),
// the field-book conversion, and the levelling and GPS-name
// commands on a drawing of 50 000 texts.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_session.h"
#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "convert/convert_commands.h"
#include "convert/e500.h"
#include "convert/levelling.h"
#include "own_process.h"

namespace {

using namespace varnoth;
using namespace varnoth::convert;
namespace fs = std::filesystem;

// A folder of a benchmark's own, removed at its end.
struct Folder {
  explicit Folder(const std::string &name)
      : path(fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
    fs::create_directories(path);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  const fs::path path;
};

// Runs an exchange command as a person runs it, choosing `files` in its
// dialogs, in a process of its own, once an iteration: the time is that of
// the whole process, "peak_MiB" its peak resident memory and "cpu_s" its
// processor time. Each run must end with one message that starts with
// `says`, or (`told` false) with one that does not.
void RunExchangeCommand(benchmark::State &state, const fs::path &dir, void (*command)(Session &),
                        const std::vector<fs::path> &files, const std::string &says,
                        bool told = true) {
  double peak = 0, cpu = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bench::ProcessFigures f = bench::InOwnProcess([&] {
      ScriptedUi ui;
      const Paths paths(dir / "data", dir / "work", dir / "config");
      CsSet settings(paths.settingsFile());
      Session session(ui, settings, paths);
      for (const fs::path &file : files) ui.fileAnswers.push_back({file.string()});
      command(session);
      return ui.messages.size() == 1 && ui.messages[0].text.starts_with(says) == told;
    });
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!f.ok) {
      state.SkipWithError("the command did not end as it should");
      return;
    }
    peak = std::max(peak, f.peakMiB);
    cpu += f.cpuSeconds;
  }
  state.counters["peak_MiB"] = peak;
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

// The exchange file of a DXF of n POINT entities (4 000 000: some 210 MB;
// 11 760 000: some 620 MB; their layers named in GBK) written by the
// command, "exchange_MiB" the size of the file it wrote. It runs first,
// while the benchmark holds no drawing of its own that the process would
// take along.
void BM_ExchangeFileOfLargeDxf(benchmark::State &state) {
  const long n = static_cast<long>(state.range(0));
  const Folder dir("varnoth_bench_exchange");
  const fs::path dxf = dir.path / "平潭.dxf", exchange = dir.path / "jh.txt";
  {
    // Written a piece at a time: the benchmark itself holds no drawing.
    std::ofstream out(dxf, std::ios::binary);
    std::string piece = "  0\nSECTION\n  2\nENTITIES\n";
    const std::string layers[] = {
        "\xD5\xBE"
        "3",
        "\xC2\xB7", "\xC6\xBD\xCC\xB6"};  // 站3 路 平潭
    for (long i = 0; i < n; ++i) {
      piece += "  0\nPOINT\n  8\n" + layers[i % 3] + "\n 10\n" +
               std::to_string(438000 + i % 99991) + "." + std::to_string(i % 1000) + "\n 20\n" +
               std::to_string(2530000 + i % 77777) + ".5\n 30\n0\n";
      if (piece.size() > (1 << 20)) out << piece, piece.clear();
    }
    out << piece << "  0\nENDSEC\n  0\nEOF\n";
  }
  RunExchangeCommand(state, dir.path, zhuobiaohuandai1scjhwj_Click, {dxf, exchange}, "已经生成");
  state.counters["dxf_MiB"] = double(fs::file_size(dxf)) / (1 << 20);
  state.counters["exchange_MiB"] = double(fs::file_size(exchange)) / (1 << 20);
}
BENCHMARK(BM_ExchangeFileOfLargeDxf)
    ->Arg(4000000)
    ->Arg(11760000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The write-back of the exchange: the DXF of n POINT entities (4 000 000:
// some 243 MB; 11 760 000: some 723 MB; CR LF, layer 0) written anew by the
// command from a converted exchange file of 1 000 points, "out_MiB" the size
// of the file it wrote.
void BM_ExchangeWriteBackOfLargeDxf(benchmark::State &state) {
  const long n = static_cast<long>(state.range(0));
  const Folder dir("varnoth_bench_write_back");
  const fs::path dxf = dir.path / "pts.dxf", converted = dir.path / "conv.txt",
                 out = dir.path / "out.dxf";
  {
    std::ofstream file(dxf, std::ios::binary);
    std::string piece = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
    for (long i = 0; i < n; ++i) {
      piece += "  0\r\nPOINT\r\n  8\r\n0\r\n 10\r\n" + std::to_string(438000 + i) +
               ".25\r\n 20\r\n" + std::to_string(2530000 + i) + ".5\r\n 30\r\n0\r\n";
      if (piece.size() > (1 << 20)) file << piece, piece.clear();
    }
    file << piece << "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  }
  std::vector<std::string> lines = {"[EARTHUNKNOWNDATA]"};
  for (int k = 0; k < 1000; ++k)
    lines.push_back(std::to_string(10 + 12 * k) + "," + std::to_string(2530000 + k) + ".5," +
                    std::to_string(439000 + k) + ".25");
  WriteLines(converted, lines);
  RunExchangeCommand(state, dir.path, zhuobiaohuandai1schdhwj_Click, {dxf, converted, out},
                     "已经转换完成");
  state.counters["dxf_MiB"] = double(fs::file_size(dxf)) / (1 << 20);
  state.counters["out_MiB"] = double(fs::file_size(out)) / (1 << 20);
}
BENCHMARK(BM_ExchangeWriteBackOfLargeDxf)
    ->Arg(4000000)
    ->Arg(11760000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The exchange file of a DXF with one line too long to hold (600 000 000
// bytes) where the scan reads a number or a group code: a group 10 of 1 and
// zeros (beyond the range of a number: refused), and a code line of blanks
// before its code 10 (taken).
void BM_ExchangeFileOfALongLine(benchmark::State &state) {
  const bool code = state.range(0) == 1;
  const Folder dir("varnoth_bench_long_line");
  const fs::path dxf = dir.path / "long.dxf", exchange = dir.path / "jh.txt";
  {
    std::ofstream file(dxf, std::ios::binary);
    file << "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nPOINT\r\n  8\r\n0\r\n";
    file << (code ? "" : " 10\r\n1");
    const std::string piece(std::size_t{1} << 20, code ? ' ' : '0');
    for (long i = 0; i < 600000000 / long(piece.size()); ++i) file << piece;
    file << std::string(600000000 % piece.size(), code ? ' ' : '0');
    file << (code ? " 10\r\n438000.25\r\n" : "\r\n");
    file << " 20\r\n2530000.5\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  }
  RunExchangeCommand(state, dir.path, zhuobiaohuandai1scjhwj_Click, {dxf, exchange}, "已经生成",
                     code);
  state.SetLabel(code ? "code line of blanks" : "value of 1 and zeros");
  state.counters["dxf_MiB"] = double(fs::file_size(dxf)) / (1 << 20);
}
BENCHMARK(BM_ExchangeFileOfALongLine)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A CASS point file of n points, each plotted (its code letter F) as a point
// and a text.
void WritePointFile(const fs::path &file, int n) {
  std::string text;
  text.reserve(size_t(n) * 40);
  for (int i = 0; i < n; ++i)
    text += std::to_string(i + 1) + ",F" + std::to_string(i % 97) + "," +
            std::to_string(438000.0 + (i % 1000) * 0.731) + "," +
            std::to_string(2530000.0 + (i / 1000) * 0.517) + ",12.5\r\n";
  WriteBytes(file, text);
}

// 展绘单点点位 of the point file into the host's new drawing, run as a menu
// runs it (one undo step); saved as `save` when given.
bool PlotPointFile(const fs::path &file, const fs::path &save) {
  bench::BenchSession b("plot_child");
  CommandRegistry registry;
  RegisterConvertCommands(registry);
  b.ui.fileAnswers.push_back({file.string()});
  if (!registry.run(b.session, "zhanhuidandianwei_Click") || !b.ui.messages.empty()) return false;
  return save.empty() || bool(b.doc->SaveAs(save.string()));
}

// Plotting a million points (two million entities) against opening the
// drawing it makes, each in a process of its own: the processor time and the
// peak memory of each, and their ratios.
void BM_PlotMillionPoints(benchmark::State &state) {
  const int n = int(state.range(0));
  const fs::path root =
      fs::temp_directory_path() / ("varnoth_bench_plot_" + std::to_string(::getpid()));
  fs::create_directories(root);
  const fs::path points = root / "points.dat", drawing = root / "plotted.dxf";
  WritePointFile(points, n);
  // The drawing is made once, apart from the runs measured.
  if (!bench::InOwnProcess([&] { return PlotPointFile(points, drawing); }).ok) {
    state.SkipWithError("the plotting failed");
    fs::remove_all(root);
    return;
  }
  bench::ProcessFigures plot, open;
  for (auto _ : state) {
    plot = bench::InOwnProcess([&] { return PlotPointFile(points, {}); });
    open = bench::InOwnProcess([&] {
      cad::Application app;
      app.Start();
      return bool(app.GetDocuments().Open(drawing.string()));
    });
    if (!plot.ok || !open.ok) {
      state.SkipWithError("a run failed");
      break;
    }
  }
  state.counters["plot_cpu_s"] = plot.cpuSeconds;
  state.counters["plot_peak_MB"] = plot.peakMiB;
  state.counters["open_cpu_s"] = open.cpuSeconds;
  state.counters["open_peak_MB"] = open.peakMiB;
  state.counters["cpu_x_open"] = open.cpuSeconds > 0 ? plot.cpuSeconds / open.cpuSeconds : 0;
  state.counters["peak_x_open"] = open.peakMiB > 0 ? plot.peakMiB / open.peakMiB : 0;
  state.counters["drawing_MB"] = double(fs::file_size(drawing)) / 1e6;
  fs::remove_all(root);
}
// First, while this process holds nothing large that a child would count.
BENCHMARK(BM_PlotMillionPoints)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// A DXF of n LINE entities as AutoCAD writes them.
const std::string &LargeDxf() {
  static const std::string text = [] {
    std::string t = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
    for (int i = 0; i < 200000; ++i) {
      std::string x = std::to_string(438000.0 + i * 0.37), y = std::to_string(2530000.0 + i * 0.11);
      t += "  0\r\nLINE\r\n  5\r\n" + std::to_string(100 + i) + "\r\n  8\r\nJMD\r\n 10\r\n" + x +
           "\r\n 20\r\n" + y + "\r\n 30\r\n0.0\r\n 11\r\n" + x + "1\r\n 21\r\n" + y +
           "1\r\n 31\r\n0.0\r\n";
    }
    return t + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  }();
  return text;
}

void BM_ExchangeFileFromDxf(benchmark::State &state) {
  const std::string &dxf = LargeDxf();
  for (auto _ : state) {
    cad::DxfLineStream in(dxf, std::string());
    std::size_t bytes = 0;
    ExchangeFileLines(in, [&](std::string_view line) { bytes += line.size(); });
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<long long>(state.iterations()) * dxf.size());
}
BENCHMARK(BM_ExchangeFileFromDxf)->Unit(benchmark::kMillisecond);

void BM_RewriteDxf(benchmark::State &state) {
  const std::string &dxf = LargeDxf();
  cad::DxfLineStream in(dxf, std::string());
  std::vector<ConvertedPoint> points;
  ScanDxfPoints(in, [&](const DxfPoint &p) { points.push_back({p.xLine, "1.0", "2.0"}); });
  for (auto _ : state) {
    int unused = 0;
    std::string out = RewriteDxf(dxf, points, &unused);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<long long>(state.iterations()) * dxf.size());
}
BENCHMARK(BM_RewriteDxf)->Unit(benchmark::kMillisecond);

void BM_FieldBook50000(benchmark::State &state) {
  std::vector<std::string> book = {"HEADER"};
  for (int i = 0; i < 50000; ++i) {
    book.push_back(std::string(1, static_cast<char>('A' + i % 26)) + " " + std::to_string(i % 97));
    book.push_back(std::to_string(2530000 + i));
    book.push_back(std::to_string(438000 + i));
  }
  for (auto _ : state) benchmark::DoNotOptimize(ConvertE500(book));
}
BENCHMARK(BM_FieldBook50000)->Unit(benchmark::kMillisecond);

// A drawing of 200 000 entities, 50 000 of them point-name texts, and the
// levelling command over 2 000 sections between them.
void BM_Levelling2000Sections(benchmark::State &state) {
  bench::BenchSession b("convert");
  Session &session = b.session;
  ScriptedUi &ui = b.ui;
  cad::Document *doc = b.doc;
  cad::ModelSpace ms = doc->GetModelSpace();
  for (int i = 0; i < 50000; ++i) {
    ms.AddText(std::string("P").append(std::to_string(i)), {i * 1.0, i * 2.0, 0}, 2);
    for (int k = 0; k < 3; ++k) ms.AddLine({i * 1.0, 0, 0}, {i * 1.0 + k, 5, 0});
  }
  std::vector<std::string> table;
  for (int i = 0; i < 2000; ++i)
    table.push_back(std::string("P").append(std::to_string(i * 20)) + ",P" +
                    std::to_string(i * 20 + 7) + ",x,123.4,0.5");
  fs::create_directories(b.root);
  fs::path file = b.root / "pcy.txt";
  WriteLines(file, table);
  for (auto _ : state) {
    ui.fileAnswers.push_back({file.string()});
    PCYnumbertoAutocad_Click(session);
  }
}
BENCHMARK(BM_Levelling2000Sections)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
