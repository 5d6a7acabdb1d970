// Map-editing commands on the large survey drawing with CASS layers (200 000
// entities, and 50 000 for the growth): the note clean-up over 20 000 notes,
// the house side lengths of every house outline, the elevation-note
// correction around 2 000 "gc115" symbols (a window selection each, from the
// spatial index), the selection by layer, and one boundary pick in a house;
// and the whole drawing selected again into a set that holds it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>

#include "cad/automation/acad_link.h"
#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/ui.h"
#include "mapedit/mapedit.h"
#include "survey_drawing.h"

namespace {

using namespace varnoth;
using namespace varnoth::cad;

// The survey drawing with what the CASS commands look for: 20 000 notes on
// "ZJ" and 2 000 control points with their height notes, per 200 000.
std::unique_ptr<Drawing> CassDrawing(int entities) {
  auto d = bench::SurveyDrawing(entities);
  for (const char *l : {"KZD", "sxss"}) d->addLayer(l);
  d->registerApp("SOUTH");
  d->addBlock("gc115").entities;
  for (const auto &e : d->modelSpace())
    if (e->kind() == EntityKind::LwPolyline && e->layer() == "JMD") e->setLinetype("CONTINUOUS");
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> pos(0, bench::kSpan);
  const int notes = entities / 10, points = entities / 100;
  const char *words[] = {"鱼", "水泥", "砼4", "（鱼）", "建设路"};
  for (int i = 0; i < notes; ++i) {
    auto &t = d->add<Text>("TEXT");
    t.setText(words[i % 5]);
    t.setPosition({bench::kOriginX + pos(rng), bench::kOriginY + pos(rng), 0});
    t.setHeight(i % 3 ? 1.5 : 2.5);
    t.setLayer(i % 4 ? "ZJ" : "sxss");
  }
  for (int i = 0; i < points; ++i) {
    const double x = bench::kOriginX + pos(rng), y = bench::kOriginY + pos(rng);
    auto &in = d->add<Insert>("INSERT");
    in.setBlockName("gc115");
    in.setPosition({x, y, 12.345});
    in.setLayer("KZD");
    auto &t = d->add<Text>("TEXT");
    t.setText("12.30");
    t.setPosition({x + 2, y, 0});
    t.setHeight(1);
    t.setLayer("KZD");
  }
  return d;
}

// A running host with the drawing open, a session and scripted answers.
struct Host {
  std::filesystem::path root;
  ScriptedUi ui;
  Paths paths;
  CsSet settings;
  Session session;
  Application app;
  ScriptedInput input;
  Document *doc = nullptr;
  std::uint64_t house = 0, road = 0;
  geom::Point2 inside;
  CommandRegistry registry;

  explicit Host(int entities)
      : root(std::filesystem::temp_directory_path() /
             ("varnoth_bench_mapedit_" + std::to_string(entities))),
        paths(root / "data", root / "work", root / "config"),
        settings(paths.settingsFile()),
        session(ui, settings, paths) {
    app.Start();
    app.input = &input;
    auto d = CassDrawing(entities);
    for (const auto &e : d->modelSpace()) {
      if (!house && e->kind() == EntityKind::LwPolyline && e->layer() == "JMD") {
        house = e->handle();
        const auto &v = static_cast<const LwPolyline &>(*e).vertices();
        inside = {(v[0].x + v[v.size() / 2].x) / 2, (v[0].y + v[v.size() / 2].y) / 2};
      }
      if (!road && e->layer() == "DLSS") road = e->handle();
    }
    app.documents().push_back(std::make_unique<Document>(&app, std::move(d)));
    doc = app.documents().back().get();
    app.activate(doc);
    session.acadApp = &app;
    mapedit::RegisterCommands(registry);
  }
  ~Host() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  void run(const char *name) { registry.run(session, name, 0); }
};

Host &host(int entities) {
  static std::map<int, std::unique_ptr<Host>> hosts;
  auto &h = hosts[entities];
  if (!h) h = std::make_unique<Host>(entities);
  return *h;
}

void BM_NoteCleanup(benchmark::State &state) {
  Host &h = host(static_cast<int>(state.range(0)));
  for (auto _ : state) h.run("yuaddkuaohao_Click");
}
BENCHMARK(BM_NoteCleanup)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HouseSideLengths(benchmark::State &state) {
  Host &h = host(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    h.run("setjmdlenght_Click");
    state.PauseTiming();
    h.doc->GetSelectionSets().Item("text").value->Erase();  // the texts just made
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HouseSideLengths)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ElevationNoteCorrection(benchmark::State &state) {
  Host &h = host(static_cast<int>(state.range(0)));
  for (auto _ : state) h.run("changekzdheight_Click");
}
BENCHMARK(BM_ElevationNoteCorrection)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_SelectByLayer(benchmark::State &state) {
  Host &h = host(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    h.input.answers.push_back(InputAnswer::Pick(h.road));
    h.run("Select_layer_Click");
  }
}
BENCHMARK(BM_SelectByLayer)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A selection of the whole drawing added to a set that holds it already:
// each entity is kept once.
void BM_SelectAllAgain(benchmark::State &state) {
  Host &h = host(static_cast<int>(state.range(0)));
  SelectionSet *set = h.doc->GetSelectionSets().Add("again").value;
  for (auto _ : state) {
    state.PauseTiming();
    set->Clear();
    set->Select(SelectMode::All);
    state.ResumeTiming();
    set->Select(SelectMode::All);
  }
  if (set->Count() != static_cast<long>(h.doc->drawing().modelSpace().size()))
    state.SkipWithError("entities missed or kept twice");
}
BENCHMARK(BM_SelectAllAgain)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BoundaryPickInAHouse(benchmark::State &state) {
  Host &h = host(static_cast<int>(state.range(0)));
  ModelSpace ms = h.doc->GetModelSpace();
  for (auto _ : state) {
    h.doc->SendCommand("_-Boundary\r" + axPoint2lspPoint(Point3{h.inside.x, h.inside.y, 0}) +
                       "\r\r");
    state.PauseTiming();
    if (ms.Count() > 0) ms.Item(ms.Count() - 1).value.Delete();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BoundaryPickInAHouse)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// "文字修改" height over 50 000 texts: the drawing's notes and height texts
// with more notes added up to 50 000, all selected; then the empty answer.
void BM_TextHeight(benchmark::State &state) {
  static Host h(200000);
  static std::vector<std::uint64_t> texts;
  if (texts.empty()) {
    ModelSpace ms = h.doc->GetModelSpace();
    for (const auto &e : h.doc->drawing().modelSpace())
      if (e->kind() == EntityKind::Text) texts.push_back(e->handle());
    for (std::size_t i = texts.size(); i < 50000; ++i)
      texts.push_back(ms.AddText("加", {bench::kOriginX + i % 997, bench::kOriginY + i % 991, 0}, 1)
                          .value.handleValue());
  }
  double height = 1;
  for (auto _ : state) {
    h.input.answers.push_back(InputAnswer::Selection(texts));
    h.input.answers.push_back(InputAnswer::Text("Height"));
    h.input.answers.push_back(InputAnswer::Text(std::to_string(height += 0.5)));
    h.input.answers.push_back(InputAnswer::Enter());
    h.run("texttools_Click");
  }
  state.counters["texts"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_TextHeight)->Unit(benchmark::kMillisecond)->Iterations(3);

// The note walk over the 20 000 notes (on "ZJ" and "sxss"), each overlap
// test a crossing selection from the spatial index; every move is answered
// by Esc.
void BM_NoteWalk(benchmark::State &state) {
  Host &h = host(200000);
  std::vector<std::uint64_t> notes;
  for (const auto &e : h.doc->drawing().modelSpace())
    if (e->kind() == EntityKind::Text && (e->layer() == "ZJ" || e->layer() == "sxss"))
      notes.push_back(e->handle());
  for (auto _ : state) {
    h.input.answers.push_back(InputAnswer::Pick(notes.front()));
    h.input.answers.push_back(InputAnswer::Selection(notes));
    h.run("shougongzhenshigaocheng_Click");
    h.input.answers.clear();
  }
  state.counters["notes"] = static_cast<double>(notes.size());
}
BENCHMARK(BM_NoteWalk)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
