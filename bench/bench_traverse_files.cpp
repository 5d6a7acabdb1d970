// Speed of the traverse file tools on generated 100 000-line files: the two
// data-file editors end to end (GBK read, rewrite, the result copy and the
// data file replaced), and the comparison, SJ check and duplicate search on
// the lines alone.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "traverse/data_file_commands.h"
#include "traverse/traverse_data_files.h"
#include "traverse/traverse_editor_commands.h"

namespace {

using namespace varnoth;
namespace fs = std::filesystem;

const fs::path kRoot = fs::temp_directory_path() / "varnoth_bench_traverse_files";
constexpr int kLines = 100000;

std::string N(int i) { return "导" + std::to_string(i); }

// A data file of kLines lines: half stations (every other one a known
// station), half observations between neighbouring stations.
std::vector<std::string> DataFile() {
  const int stations = kLines / 2 - 3;
  std::vector<std::string> l = {"[NET]", "名称:基准", "[STATION]"};
  for (int i = 0; i < stations; ++i)
    l.push_back(N(i) + (i % 2 ? ",00," : ",11,") + "2530000.000,438000.000,12.000,,,");
  l.push_back("");
  l.push_back("[OBSER]");
  while (int(l.size()) < kLines) {
    const int i = int(l.size()) % stations;
    l.push_back(N(i) + "," + N(i + 1) + ",1,123.4567,5,6,7,8,9,10,11,12,13,14");
  }
  return l;
}

struct Bench {
  ScriptedUi ui;
  Paths paths{kRoot / "data", kRoot / "work", kRoot / "config"};
  CsSet settings{paths.settingsFile()};
  traverse::TraverseContext ctx{ui, paths, settings, {}};
  std::vector<std::string> data = DataFile();

  Bench() {
    fs::create_directories(paths.workDir());
    std::vector<std::string> known, approx;
    for (int i = 0; i < kLines / 2; i += 2)
      known.push_back(N(i) + "   2530" + std::to_string(i % 1000) + ".125   438000.5   15.25");
    // The approximate values in reverse order: the furthest search for a
    // scan from the top.
    for (int i = kLines; i-- > 0;)
      approx.push_back(N(i) + "," + N(i + 1) + ",3,4,5,6,7,8,100." + std::to_string(i % 1000));
    WriteLines(paths.workDir() / "yzdcg.txt", known);
    WriteLines(paths.workDir() / "gsz.txt", approx);
    settings.SaveCsSet("已知点成果=", "d:\\yzdcg.txt");
  }
};

void BM_KnownPointsIntoDataFile(benchmark::State &state) {
  Bench b;
  for (auto _ : state) {
    state.PauseTiming();
    WriteLines(b.paths.workDir() / "data.txt", b.data);
    b.ui.fileAnswers = {{"d:\\data.txt"}};
    b.ui.messages.clear();
    state.ResumeTiming();
    traverse::huoquyichengguo_Click(b.ctx);
  }
  if (b.ui.messages.size() != 1) state.SkipWithError("unexpected messages");
}
BENCHMARK(BM_KnownPointsIntoDataFile)->Unit(benchmark::kMillisecond);

void BM_ApproxValuesIntoDataFile(benchmark::State &state) {
  Bench b;
  for (auto _ : state) {
    state.PauseTiming();
    WriteLines(b.paths.workDir() / "data.txt", b.data);
    b.ui.fileAnswers = {{"d:\\gsz.txt"}, {"d:\\data.txt"}};
    b.ui.messages.clear();
    state.ResumeTiming();
    traverse::printoutgxb_Click(b.ctx);
  }
  if (!b.ui.messages.empty()) state.SkipWithError("unexpected messages");
}
BENCHMARK(BM_ApproxValuesIntoDataFile)->Unit(benchmark::kMillisecond);

void BM_KnownPointComparison(benchmark::State &state) {
  std::vector<std::string> known, list;
  for (int i = 0; i < kLines; ++i) {
    known.push_back(std::string("K").append(std::to_string(i)) + ",2530000.125,438000.5,15.25");
    list.push_back(std::string("k").append(std::to_string(i)) + ",2530000.125,438000.5," +
                   (i % 7 ? "15.25" : "15.3") + ",导线:DX" + std::to_string(i / 10) + ".doc");
  }
  for (auto _ : state) benchmark::DoNotOptimize(traverse::CompareKnownPoints(known, list));
}
BENCHMARK(BM_KnownPointComparison)->Unit(benchmark::kMillisecond);

void BM_SjCheck(benchmark::State &state) {
  std::vector<std::string> sj;
  const std::string pad(32, ' ');
  while (sj.size() < kLines) {
    sj.insert(sj.end(),
              {"ML    0001", pad + "  100.5000", "x", pad + "   88.0000       45.0001", "< 1 >",
               std::string(35, ' ') + "      10", "< 1 >", std::string(35, ' ') + "      19"});
  }
  for (auto _ : state) benchmark::DoNotOptimize(traverse::CheckSjFile(sj));
}
BENCHMARK(BM_SjCheck)->Unit(benchmark::kMillisecond);

void BM_DuplicateStations(benchmark::State &state) {
  std::vector<std::string> text;
  for (int i = 0; text.size() < kLines; ++i)
    text.insert(text.end(), {"测站：" + N(i / 2), "  0 00 00   123.456", "  90 00 00  1.520"});
  for (auto _ : state) benchmark::DoNotOptimize(traverse::DuplicateStations(text));
}
BENCHMARK(BM_DuplicateStations)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
