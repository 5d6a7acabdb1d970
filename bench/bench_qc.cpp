// Speed of the map checks on a generated CASS drawing: coded polylines on
// the feature layers and on ASSIST, houses with their structure notes
// inside, place-name texts on "zj", points and entities of old layer names.
// Command1 (the code-layer check), Command8 (the one-step quality control,
// answer 1, no asked texts, purge included) and Command3 (the house
// structure check, each house's texts found through the spatial index).

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_session.h"
#include "cad/automation/cass_code.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "qc/field_commands.h"
#include "qc/qc.h"

namespace {

using namespace varnoth;
namespace fs = std::filesystem;

// The stand-in code table under CASSPATH, in the session's folder.
fs::path CassFolder(const fs::path &root) {
  const fs::path folder = root / "cass";
  fs::create_directories(folder / "system");
  const std::vector<std::string> rows{"141101,JMD,1,0,0,一般房屋", "141121,JMD,1,0,0,砖房屋",
                                      "211100,ZBTZ,1,0,0,稻田", "144400,DLDW,1,0,0,栏杆"};
  std::string text;
  for (const auto &r : rows) text += r + "\r\n";
  WriteText(folder / "system" / "work.def", text);
  return folder;
}

struct Bench : bench::BenchSession {
  std::vector<std::uint64_t> houses;

  // A drawing of `entities` entities: a quarter houses, half the texts
  // inside them, a quarter the rest.
  explicit Bench(int entities) : BenchSession("qc") {
    settings.SaveCsSet("CASSPATH=", CassFolder(root).string());
    for (const char *l : {"JMD", "DLSS", "ZBTZ", "ASSIST", "zj", "lae", "gxyz"})
      doc->GetLayers().Add(l);
    cad::ModelSpace ms = doc->GetModelSpace();
    const int nHouses = entities / 4;
    const int side = 1 + static_cast<int>(std::sqrt(nHouses));
    for (int i = 0; i < nHouses; ++i) {
      const double x = 20.0 * (i % side), y = 20.0 * (i / side);
      cad::EntityRef h =
          ms.AddLightWeightPolyline({x, y, x + 10, y, x + 10, y + 10, x, y + 10}).value;
      h.SetLayer("JMD");
      h.SetClosed(true);
      cad::WriteCassCode(h, i % 2 ? "141121" : "141111");
      houses.push_back(h.handleValue());
      ms.AddText("砖", {x + 2, y + 2, 0}, 1).value.SetLayer("JMD");
      ms.AddText("3", {x + 5, y + 5, 0}, 1).value.SetLayer("JMD");
    }
    const int rest = entities - 3 * nHouses;
    for (int i = 0; i < rest; ++i) {
      const double x = 5.0 * (i % 400), y = -100.0 - 5.0 * (i / 400);
      switch (i % 6) {
        case 0:
        case 1: {
          cad::EntityRef e = ms.AddLightWeightPolyline({x, y, x + 3, y + 1}).value;
          e.SetLayer(i % 2 ? "DLSS" : "ZBTZ");
          cad::WriteCassCode(e, "141101");
          break;
        }
        case 2: {
          cad::EntityRef e = ms.AddLightWeightPolyline({x, y, x + 3, y + 1}).value;
          e.SetLayer("gxyz");
          cad::WriteCassCode(e, "211100");
          break;
        }
        case 3:
          ms.AddText("李村", {x, y, 0}, 1).value.SetLayer("zj");
          break;
        case 4:
          ms.AddPoint({x, y, 0});
          break;
        default:
          ms.AddLine({x, y, 0}, {x + 1, y, 0}).value.SetLayer("lae");
          break;
      }
    }
  }
};

void BM_Command1(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<Bench>(static_cast<int>(state.range(0)));
    qc::ProgressBar bar;
    state.ResumeTiming();
    qc::Command1_Click(b->session, bar);
    state.PauseTiming();
    b.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Command1)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Command8(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<Bench>(static_cast<int>(state.range(0)));
    b->input.answers.push_back(cad::InputAnswer::Text("1"));
    state.ResumeTiming();
    qc::Command8_Click(b->session);
    state.PauseTiming();
    b.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Command8)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Command3(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<Bench>(static_cast<int>(state.range(0)));
    b->input.answers.push_back(cad::InputAnswer::Selection(b->houses));
    state.ResumeTiming();
    qc::Command3_Click(b->session);
    state.PauseTiming();
    b.reset();
    state.ResumeTiming();
  }
  state.counters["houses"] = static_cast<double>(state.range(0) / 4);
}
BENCHMARK(BM_Command3)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The automatic elevation check: 5 000 check texts on "gcd1", each with
// eight notes on "gcd" around it (40 000 notes), in the 200 000-entity
// drawing; one crossing selection a check point.
void BM_AutoElevationCheck(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<Bench>(200000);
    b->doc->GetLayers().Add("gcd1");
    b->doc->GetLayers().Add("gcd");
    cad::ModelSpace ms = b->doc->GetModelSpace();
    std::vector<std::uint64_t> checks;
    for (int i = 0; i < 5000; ++i) {
      const double x = 60.0 * (i % 100), y = 10000.0 + 60.0 * (i / 100);
      cad::EntityRef c = ms.AddText("12.30", {x, y, 0}, 1).value;
      c.SetLayer("gcd1");
      checks.push_back(c.handleValue());
      for (int k = 0; k < 8; ++k)
        ms.AddText(k % 2 ? "12.00" : "13.10", {x + 3.0 * k - 10, y + 5.0 - k, 0}, 1)
            .value.SetLayer("gcd");
    }
    b->ui.msgAnswers.push_back(MsgResult::Ok);
    b->input.answers.push_back(cad::InputAnswer::Selection(checks));
    b->input.answers.push_back(cad::InputAnswer::Enter());
    state.ResumeTiming();
    qc::heightzhidong_Click(b->session);
    state.PauseTiming();
    b.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AutoElevationCheck)->Unit(benchmark::kMillisecond)->Iterations(2);

// The two-line comparison of two 100 000-vertex lines, no labels.
void BM_TwoLineComparison(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<Bench>(1000);
    std::vector<double> a, c;
    for (int i = 0; i < 100000; ++i) {
      a.insert(a.end(), {3500000.0 + i * 0.5, 500000.0 + (i % 7)});
      c.insert(c.end(), {3500000.0 + i * 0.5 + 0.03, 500000.0 + (i % 7)});
    }
    cad::ModelSpace ms = b->doc->GetModelSpace();
    const auto l1 = ms.AddLightWeightPolyline(a).value.handleValue();
    const auto l2 = ms.AddLightWeightPolyline(c).value.handleValue();
    b->input.answers.push_back(cad::InputAnswer::Selection({l1, l2}));
    b->ui.msgAnswers = {MsgResult::No, MsgResult::No};
    state.ResumeTiming();
    qc::dadianshujijianche_Click(b->session);
    state.PauseTiming();
    b.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TwoLineComparison)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
