// Speed of the boundary-point commands over generated cadastral drawings:
// square parcels with a circle of radius 0.5 at every vertex and a number
// text beside it (nine entities a parcel). 整饰 界址线 over 2 000 circles on a
// drawing of 200 000 and of 20 000 entities (the cutting edges come from the
// spatial index, so the two should take about as long); the number texts of
// a parcel of 500 vertices; the table of 4 000 points (100 pages).

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "cad/automation/user_input.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "parcels/boundary_commands.h"

#include "bench_session.h"

namespace {

using namespace varnoth;
namespace fs = std::filesystem;

struct Bench : varnoth::bench::BenchSession {
  std::vector<std::uint64_t> circles;

  explicit Bench(int entities) : BenchSession("boundary") {
    fs::create_directories(paths.workDir());
    cad::ModelSpace ms = doc->GetModelSpace();
    const int parcels = entities / 9;
    for (int i = 0; i < parcels; ++i) {
      const double x = 438000 + 25.0 * (i % 200), y = 2530000 + 25.0 * (i / 200);
      const double c[] = {x, y, x + 20, y, x + 20, y + 20, x, y + 20};
      cad::EntityRef p = ms.AddLightWeightPolyline(std::vector<double>(c, c + 8)).value;
      p.SetClosed(true);
      for (int k = 0; k < 4; ++k) {
        circles.push_back(ms.AddCircle({c[2 * k], c[2 * k + 1], 0}, 0.5).value.handleValue());
        ms.AddText(std::string("J").append(std::to_string(4 * i + k)),
                   {c[2 * k] + 1, c[2 * k + 1] + 1, 0}, 1);
      }
    }
    circles.resize(2000);
  }
  // The drawing as the person has it: saved, then opened in the shown
  // drawing window (which reads it whole and indexes its model space).
  void OpenAsShown() {
    const fs::path file = paths.workDir() / "parcels.dxf";
    doc->SaveAs(file.string());
    doc->Close();
    app.Visible = true;
    doc = app.GetDocuments().Open(file.string()).value;
  }
};

void Dressing(benchmark::State &state) {
  std::unique_ptr<Bench> b;  // dropped outside the timed part
  long before = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.reset();
    b = std::make_unique<Bench>(static_cast<int>(state.range(0)));
    b->OpenAsShown();
    b->input.answers.push_back(cad::InputAnswer::Selection(b->circles));
    before = b->doc->GetModelSpace().Count();
    state.ResumeTiming();
    parcels::zhengshijiezhixian_Click(b->session);
  }
  state.counters["circles"] = static_cast<double>(b->circles.size());
  // The same work on both drawings: the pieces the trims made.
  state.counters["entities_added"] = static_cast<double>(b->doc->GetModelSpace().Count() - before);
}
BENCHMARK(Dressing)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);

// What the index costs where it is built: opening the 200 000-entity
// drawing hidden (as a command does) and shown (indexed as it is read).
void Open200000(benchmark::State &state) {
  Bench b(200000);
  const fs::path file = b.paths.workDir() / "parcels.dxf";
  b.doc->SaveAs(file.string());
  b.doc->Close();
  b.app.Visible = state.range(0) != 0;
  for (auto _ : state) {
    cad::Document *d = b.app.GetDocuments().Open(file.string()).value;
    state.PauseTiming();
    d->Close();
    state.ResumeTiming();
  }
}
BENCHMARK(Open200000)
    ->ArgName("shown")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void NumberTexts500(benchmark::State &state) {
  Bench b(200000);
  std::vector<double> xy;
  for (int i = 0; i < 500; ++i) {
    const double a = 2 * 3.14159265358979 * i / 500;
    xy.push_back(437000 + 400 * std::cos(a));
    xy.push_back(2530000 + 400 * std::sin(a));
    b.doc->GetModelSpace().AddText(std::string("P").append(std::to_string(i)),
                                   {xy[2 * i], xy[2 * i + 1], 0}, 1);
  }
  const auto parcel = b.doc->GetModelSpace().AddLightWeightPolyline(xy).value.handleValue();
  for (auto _ : state) {
    b.input.answers.push_back(cad::InputAnswer::Pick(parcel));
    b.input.answers.push_back(cad::InputAnswer::Enter());
    parcels::FrmzbCommand3(b.session);
  }
}
BENCHMARK(NumberTexts500)->Unit(benchmark::kMillisecond)->Iterations(3);

void Table4000(benchmark::State &state) {
  Bench b(9);
  std::string text;
  for (int i = 1; i <= 4000; ++i)
    text.append("J")
        .append(std::to_string(i))
        .append(",")
        .append(std::to_string(100 + i * 1.5))
        .append(",200\r\n");
  const fs::path file = b.paths.workDir() / "pts.txt";
  WriteText(file, text);
  const fs::path templ = b.paths.workDir() / "界址点坐标成果表.DXF";
  parcels::Autosavejzmk_Click(b.session);
  for (auto _ : state) {
    b.ui.fileAnswers.push_back({file.string()});
    b.input.answers.push_back(cad::InputAnswer::AtPoint({0, 0, 0}));
    b.input.answers.push_back(cad::InputAnswer::Text("1"));
    parcels::jzdbgxxxxx_Click(b.session);
  }
}
BENCHMARK(Table4000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
