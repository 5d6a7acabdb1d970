// Speed of the parcel commands over a generated cadastral drawing of
// 200 000 entities: 50 000 parcels, each a closed polyline on "jzd" with
// its attribute record and note record, grouped with its three notes (the
// land-use notes stand on "laf", so that they also serve as the texts that
// pre-numbering selects). Scripted host and person; every command runs
// through the command registry, so one undo step is recorded per run. The
// counters report the bytes of that step and whether it fitted the history
// cap (a step larger than the cap cannot be undone).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "cad/commands/command_line.h"
#include "cad/model/drawing.h"
#include "common/numfmt.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/ui.h"
#include "parcels/parcel_commands.h"
#include "parcels/parcels.h"

#include "bench_session.h"

namespace {

using namespace varnoth;
namespace fs = std::filesystem;

constexpr int kParcels = 50000;

struct Bench : varnoth::bench::BenchSession {
  CommandRegistry registry;
  std::vector<std::uint64_t> parcels, numberNotes, landUseNotes;

  Bench() : BenchSession("parcels") {
    parcels::RegisterParcelsCommands(registry);
    session.commands = &registry;
    cad::NamedTable apps = doc->RegisteredApplications();
    apps.Add("SOUTH");
    for (auto key : parcels::ParcelKeys()) apps.Add(std::string(key));
    for (const char *layer : {"jzd", "laf"}) doc->GetLayers().Add(layer);
    cad::ModelSpace ms = doc->GetModelSpace();
    for (int i = 0; i < kParcels; ++i) {
      const double x = 438000 + 25.0 * (i % 250), y = 2530000 + 20.0 * (i / 250);
      cad::EntityRef p =
          ms.AddLightWeightPolyline({x, y, x + 20, y, x + 20, y + 15, x, y + 15}).value;
      p.SetClosed(true);
      p.SetLayer("jzd");
      std::array<std::string, parcels::kParcelItems> v;
      v[2] = "0102" + NumberPattern(static_cast<double>(i), "00000");
      v[3] = "权利人" + std::to_string(i);
      v[4] = "071城镇住宅用地";
      v[6] = "B";
      v[26] = "路";
      v[28] = i % 7 ? "李四" : "";
      v[30] = "王五";
      v[32] = "河";
      v[44] = "某府国用（2005）第" + std::to_string(i) + "号";
      v[48] = "2006.3.10";
      p.SetXData(parcels::BuildParcelXData(v));
      parcels::WriteParcelNote(p, {"附记\r\n第二行", "界址线类别：界址线\r\n位置：", "300"});
      auto note = [&](const std::string &s, double dy, const char *code, const char *layer) {
        cad::EntityRef t = ms.AddText(s, {x + 5, y + dy, 0}, 1).value;
        t.SetLayer(layer);
        t.SetXData({{1001, std::string("SOUTH")}, {1000, std::string(code)}});
        return t;
      };
      cad::EntityRef n = note(parcels::NumberNoteText(v[2]), 8, "302002", "jzd");
      cad::EntityRef l = note("071", 6, "302003", "laf");
      cad::EntityRef o = note(v[3], 4, "302004", "jzd");
      // Straight into the model: the host's anonymous-group naming looks for
      // a free "*An" name by walking every group.
      doc->drawing()
          .addGroup("*A" + std::to_string(i + 1),
                    {p.handleValue(), n.handleValue(), l.handleValue(), o.handleValue()})
          .setInt(70, 1, "AcDbGroup");
      parcels.push_back(p.handleValue());
      numberNotes.push_back(n.handleValue());
      landUseNotes.push_back(l.handleValue());
    }
    fileBytes = doc->drawing().toDxf().size();
    // Recording from here on, as in the program.
    app.Interpreter().state(*doc);
  }
  size_t fileBytes = 0;  // the drawing's DXF text
  void Step(benchmark::State &state) {
    cad::UndoJournal &j = doc->drawing().journal();
    state.counters["undo_step_MB"] = static_cast<double>(j.lastStepBytes()) / (1 << 20);
    state.counters["undo_step_kept"] = j.empty() ? 0 : 1;
    state.counters["undo_step_x_file"] =
        static_cast<double>(j.lastStepBytes()) / static_cast<double>(fileBytes);
    state.counters["file_MB"] = static_cast<double>(fileBytes) / (1 << 20);
  }
};

Bench &Shared() {
  static Bench b;
  return b;
}

void RunWalk(benchmark::State &state, const char *procedure,
             const std::vector<std::uint64_t> &sel) {
  Bench &b = Shared();
  for (auto _ : state) {
    b.doc->drawing().journal().clear();
    b.input.answers.push_back(cad::InputAnswer::Selection(sel));
    b.session.run(procedure);
  }
  b.Step(state);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(sel.size()));
}

void BM_Check2(benchmark::State &s) { RunWalk(s, "CASSCHECK.Command19_Click", Shared().parcels); }
void BM_Check11(benchmark::State &s) { RunWalk(s, "CASSCHECK.Command1_Click", Shared().parcels); }
void BM_AllAttributes(benchmark::State &s) {
  RunWalk(s, "CASSCHECK.Command3_Click", Shared().parcels);
}
void BM_NumberNotes(benchmark::State &s) {
  RunWalk(s, "CASSCHECK.Command13_Click", Shared().numberNotes);
}

void BM_FindWithoutMatch(benchmark::State &state) {
  Bench &b = Shared();
  // The window's text box holds a value no record has.
  static parcels::CheckWindowState values{"没有这个值", 0};
  for (auto _ : state) parcels::RunCheckButton(b.session, values, "Command14");
  state.SetItemsProcessed(state.iterations() * kParcels);
}

void BM_PreNumbering(benchmark::State &state) {
  Bench &b = Shared();
  for (auto _ : state) {
    for (const char *a : {"1", "2"}) b.input.answers.push_back(cad::InputAnswer::Text(a));
    b.input.answers.push_back(cad::InputAnswer::Enter());
    b.input.answers.push_back(cad::InputAnswer::Selection(b.landUseNotes));
    b.session.run("CASSZDYBH_Click");
    state.PauseTiming();
    b.doc->drawing().journal().undo(1);  // the numbers go again
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kParcels);
}

void BM_Backup(benchmark::State &state) {
  Bench &b = Shared();
  const fs::path folder = b.root / "bak";
  fs::create_directories(folder);
  for (auto _ : state) {
    b.ui.folderAnswers.push_back(folder.string());
    b.session.run("CASSZDBAK_Click");
  }
  state.SetItemsProcessed(state.iterations() * kParcels);
}

BENCHMARK(BM_Check2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Check11)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AllAttributes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FindWithoutMatch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NumberNotes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PreNumbering)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
