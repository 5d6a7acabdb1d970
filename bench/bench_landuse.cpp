// The land-class commands on a survey-sized drawing: 200 000 entities, of
// which 50 000 patches (closed boundaries sharing their edges with their
// neighbours, one in twenty with an arc side, one in ten holding a round
// island), the rest notes and point symbols, at a northing of 2 530 000.
//   BOUNDARY at one point (the curve index already built, as from the second
//   pick on; and the first pick, which builds it), the closure check over all
//   patches, the overlap check over the 50 000 patches and over four times as
//   many, the retrace check of one 100 000-vertex boundary, and the fills and
//   labels of 50 000 patches.
// The overlap check and its selection run as the person meets them: on the
// drawing saved and opened again from its file (its entities read from the
// text when first asked for), every patch selected by a window over the
// whole drawing (or by ALL typed at the prompt).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "cad/commands/host_commands.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/ui.h"
#include "landuse/landclass_commands.h"
#include "landuse/landclass_host.h"

#include "bench_session.h"

#ifdef VARNOTH_HAVE_GEOS
#include <geos_c.h>
#endif

namespace {

using namespace varnoth;
using cad::InputAnswer;

constexpr double kX0 = 500000, kY0 = 2530000, kCell = 20;

// A host with one drawing and a scripted person.
struct Bench : varnoth::bench::BenchSession {
  std::vector<std::uint64_t> patches;
  int side = 0;

  Bench() : BenchSession("landuse") {}

  // side × side patches, islands, arcs, and filler up to `total` entities.
  void Build(int sideCount, int total) {
    side = sideCount;
    cad::ModelSpace ms = doc->GetModelSpace();
    auto corner = [](int i, int j) {
      // Inner corners moved a little, the same for every patch that shares them.
      double dx = std::sin(i * 12.9898 + j * 78.233) * 2, dy = std::cos(i * 4.1414 + j * 3.7) * 2;
      return std::pair{kX0 + i * kCell + dx, kY0 + j * kCell + dy};
    };
    for (int i = 0; i < side; ++i) {
      for (int j = 0; j < side; ++j) {
        auto [ax, ay] = corner(i, j);
        auto [bx, by] = corner(i + 1, j);
        auto [cx, cy] = corner(i + 1, j + 1);
        auto [dx, dy] = corner(i, j + 1);
        auto p = ms.AddLightWeightPolyline({ax, ay, bx, by, cx, cy, dx, dy}).value;
        p.SetClosed(true);
        if ((i * side + j) % 20 == 0) p.SetBulge(3, 0.1);
        patches.push_back(p.handleValue());
        if ((i * side + j) % 10 == 5) {
          ms.AddCircle({kX0 + (i + 0.5) * kCell, kY0 + (j + 0.5) * kCell, 0}, 2);
        }
      }
    }
    for (long k = ms.Count(); k < total; ++k) {
      double x = kX0 + (k % 997) * side * kCell / 997.0, y = kY0 + (k % 991) * side * kCell / 991.0;
      if (k % 2) {
        ms.AddText("021", {x, y, 0}, 2);
      } else {
        ms.AddPoint({x, y, 0});
      }
    }
  }
  void SelectPatches() { input.answers.push_back(InputAnswer::Selection(patches)); }
  // ALL typed at the selection prompt, then Enter.
  void SelectAll() {
    input.answers.push_back(InputAnswer::Text("ALL"));
    input.answers.push_back(InputAnswer::Enter());
  }
  // A window over the whole drawing: every entity, in drawing order, as the
  // drawing window hands them over.
  std::vector<std::uint64_t> everything;
  void SelectWindow() { input.answers.push_back(InputAnswer::Selection(everything)); }

  // The drawing saved as a file, which Open opens afresh.
  std::filesystem::path file;
  void Save() {
    cad::ModelSpace ms = doc->GetModelSpace();
    everything.clear();
    for (long k = 0, n = ms.Count(); k < n; ++k)
      everything.push_back(ms.Item(k).value.handleValue());
    file = root / "landclass.dxf";
    std::filesystem::create_directories(root);
    doc->SaveAs(file.string());
  }
  // The saved drawing opened again as the person opens it; the one open closed.
  void Open() {
    doc->Close();
    doc = app.GetDocuments().Open(file.string()).value;
  }
};

void BM_BoundaryPick(benchmark::State &state) {
  Bench b;
  b.Build(224, 200000);
  cad::hostcmd::CurveIndex index;
  const cad::geom::Point2 p{kX0 + 100.5 * kCell, kY0 + 100.5 * kCell + 5};
  const bool first = state.range(0) == 0;
  if (!first) cad::hostcmd::BoundaryLoops(b.doc->drawing(), p, index);
  for (auto _ : state) {
    if (first) {
      cad::hostcmd::CurveIndex fresh;
      benchmark::DoNotOptimize(cad::hostcmd::BoundaryLoops(b.doc->drawing(), p, fresh));
    } else {
      benchmark::DoNotOptimize(cad::hostcmd::BoundaryLoops(b.doc->drawing(), p, index));
    }
  }
}
BENCHMARK(BM_BoundaryPick)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ClosureCheck(benchmark::State &state) {
  Bench b;
  b.Build(224, 200000);
  for (auto _ : state) {
    b.SelectPatches();
    landuse::Xbhxjc_Click(b.session);
  }
}
BENCHMARK(BM_ClosureCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first selection after the drawing is opened, as the overlap check
// makes it: the set "text" filled at the prompt with what meets its filter
// (LWPOLYLINE). Arg 1: ALL typed; 2: a window over the whole drawing, whose
// entities the drawing window hands over in drawing order.
void BM_SelectAllPatchesCold(benchmark::State &state) {
  Bench b;
  const int side = static_cast<int>(state.range(0));
  b.Build(side, std::max(200000, side * side * 4));
  b.Save();
  long count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.Open();
    if (state.range(1) == 1) {
      b.SelectAll();
    } else {
      b.SelectWindow();
    }
    state.ResumeTiming();
    cad::SelectionSet *set = landuse::ScreenSelection(b.doc, "text", "LWPOLYLINE");
    count = set ? set->Count() : -1;
  }
  state.counters["selected"] = static_cast<double>(count);
}
BENCHMARK(BM_SelectAllPatchesCold)
    ->ArgNames({"side", "how"})
    ->Args({224, 1})
    ->Args({224, 2})
    ->Args({448, 1})
    ->Args({448, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The overlap check from its menu on the drawing just opened.
void BM_OverlapCheck(benchmark::State &state) {
  Bench b;
  const int side = static_cast<int>(state.range(0));
  b.Build(side, std::max(200000, side * side * 4));
  b.Save();
  for (auto _ : state) {
    state.PauseTiming();
    b.Open();
    b.SelectWindow();
    state.ResumeTiming();
    landuse::Lwpolylinejiao_Click(b.session);
  }
  state.counters["patches"] = static_cast<double>(b.patches.size());
}
BENCHMARK(BM_OverlapCheck)->Arg(224)->Arg(448)->Unit(benchmark::kMillisecond)->Iterations(1);

#ifdef VARNOTH_HAVE_GEOS
// The same overlap check done with GEOS's C API on the same patches (their
// vertices as rings, taken before the drawing is saved): an STR tree of the patches; for each patch
// the patches whose boxes meet it, those that meet it (the crossing test), and their vertices
// strictly inside it. Both runs are timed here, the check through the command as above, so that the
// counters give the ratio: wall and processor time of the check over GEOS's (one thread). Each run
// of the check is on the drawing opened afresh.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct GeosRun {
  long crossing = 0, inside = 0;
};

GeosRun GeosOverlaps(const std::vector<std::vector<double>> &rings) {
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<GEOSGeometry *> polygons;
  GEOSSTRtree *tree = GEOSSTRtree_create_r(h, 10);
  for (const std::vector<double> &xy : rings) {
    const unsigned n = static_cast<unsigned>(xy.size() / 2);
    GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, n + 1, 2);
    for (unsigned i = 0; i <= n; ++i) {
      GEOSCoordSeq_setX_r(h, seq, i, xy[2 * (i % n)]);
      GEOSCoordSeq_setY_r(h, seq, i, xy[2 * (i % n) + 1]);
    }
    GEOSGeometry *poly =
        GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
    polygons.push_back(poly);
    GEOSSTRtree_insert_r(h, tree, poly, poly);
  }
  GeosRun run;
  struct Query {
    GEOSContextHandle_t h;
    const GEOSPreparedGeometry *prepared;
    GeosRun *run;
  };
  for (GEOSGeometry *p : polygons) {
    Query q{h, GEOSPrepare_r(h, p), &run};
    GEOSSTRtree_query_r(
        h, tree, p,
        [](void *item, void *data) {
          auto &q = *static_cast<Query *>(data);
          auto *other = static_cast<GEOSGeometry *>(item);
          if (!GEOSPreparedIntersects_r(q.h, q.prepared, other)) return;
          ++q.run->crossing;
          const GEOSCoordSequence *seq =
              GEOSGeom_getCoordSeq_r(q.h, GEOSGetExteriorRing_r(q.h, other));
          unsigned n = 0;
          GEOSCoordSeq_getSize_r(q.h, seq, &n);
          for (unsigned i = 0; i + 1 < n; ++i) {
            double x = 0, y = 0;
            GEOSCoordSeq_getX_r(q.h, seq, i, &x);
            GEOSCoordSeq_getY_r(q.h, seq, i, &y);
            GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(q.h, x, y);
            if (GEOSPreparedContainsProperly_r(q.h, q.prepared, pt)) ++q.run->inside;
            GEOSGeom_destroy_r(q.h, pt);
          }
        },
        &q);
    GEOSPreparedGeom_destroy_r(h, q.prepared);
  }
  GEOSSTRtree_destroy_r(h, tree);
  for (GEOSGeometry *p : polygons) GEOSGeom_destroy_r(h, p);
  GEOS_finish_r(h);
  return run;
}

void BM_OverlapCheckGeosPeer(benchmark::State &state) {
  Bench b;
  const int side = static_cast<int>(state.range(0));
  b.Build(side, std::max(200000, side * side * 4));
  std::vector<std::vector<double>> rings;
  for (std::uint64_t h : b.patches) rings.push_back(cad::EntityRef(b.doc, h).Coordinates().value);
  b.Save();
  double ours = 0, oursCpu = 0, geos = 0, geosCpu = 0;
  GeosRun found;
  long flags = 0;
  for (auto _ : state) {
    b.Open();
    const long before = b.doc->GetModelSpace().Count();
    b.SelectWindow();
    double w = WallSeconds(), c = CpuSeconds();
    landuse::Lwpolylinejiao_Click(b.session);
    ours += WallSeconds() - w, oursCpu += CpuSeconds() - c;
    flags = b.doc->GetModelSpace().Count() - before;
    w = WallSeconds(), c = CpuSeconds();
    found = GeosOverlaps(rings);
    geos += WallSeconds() - w, geosCpu += CpuSeconds() - c;
  }
  state.counters["patches"] = static_cast<double>(b.patches.size());
  state.counters["ours_ms"] = ours * 1000 / static_cast<double>(state.iterations());
  state.counters["geos_ms"] = geos * 1000 / static_cast<double>(state.iterations());
  state.counters["wall_ratio"] = ours / geos;
  state.counters["cpu_ratio"] = oursCpu / geosCpu;
  state.counters["flags"] = static_cast<double>(flags);
  state.counters["geos_inside"] = static_cast<double>(found.inside);
}
BENCHMARK(BM_OverlapCheckGeosPeer)->Arg(224)->Arg(448)->Unit(benchmark::kMillisecond)->Iterations(2);
#endif

void BM_RetraceCheck(benchmark::State &state) {
  Bench b;
  std::vector<double> xy;
  for (int k = 0; k < 100000; ++k) {
    xy.push_back(kX0 + k * 0.5);
    xy.push_back(kY0 + (k % 2) * 0.5);
  }
  auto p = b.doc->GetModelSpace().AddLightWeightPolyline(xy).value;
  for (auto _ : state) {
    b.input.answers.push_back(InputAnswer::Pick(p.handleValue(), cad::Point3{kX0, kY0, 0}));
    landuse::Jccfxd_Click(b.session);
  }
}
BENCHMARK(BM_RetraceCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Fills(benchmark::State &state) {
  Bench b;
  b.Build(224, 200000);
  for (auto _ : state) {
    b.SelectPatches();
    b.input.answers.push_back(InputAnswer::Text("Y"));
    landuse::CHONGxtbm_Click(b.session);
  }
}
BENCHMARK(BM_Fills)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Labels(benchmark::State &state) {
  Bench b;
  b.Build(224, 200000);
  for (auto _ : state) {
    b.SelectPatches();
    landuse::Adddlzj1_Click(b.session);
  }
}
BENCHMARK(BM_Labels)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
