// Speed of the conversion commands: the zone change through the exchange
// file on a large DXF (scan and rewrite), the field-book conversion, and the
// levelling and GPS-name commands on a drawing of 50 000 texts.

#include <benchmark/benchmark.h>

#include <filesystem>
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

namespace {

using namespace varnoth;
using namespace varnoth::convert;
namespace fs = std::filesystem;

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
    auto lines = ExchangeFileLines(ScanDxfPoints(in));
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<long long>(state.iterations()) * dxf.size());
}
BENCHMARK(BM_ExchangeFileFromDxf)->Unit(benchmark::kMillisecond);

void BM_RewriteDxf(benchmark::State &state) {
  const std::string &dxf = LargeDxf();
  cad::DxfLineStream in(dxf, std::string());
  std::vector<ConvertedPoint> points;
  for (const auto &p : ScanDxfPoints(in)) points.push_back({p.xLine, "1.0", "2.0"});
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
    ms.AddText("P" + std::to_string(i), {i * 1.0, i * 2.0, 0}, 2);
    for (int k = 0; k < 3; ++k) ms.AddLine({i * 1.0, 0, 0}, {i * 1.0 + k, 5, 0});
  }
  std::vector<std::string> table;
  for (int i = 0; i < 2000; ++i)
    table.push_back("P" + std::to_string(i * 20) + ",P" + std::to_string(i * 20 + 7) +
                    ",x,123.4,0.5");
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
