// Gauss–Krüger forward and inverse over one million points: the toolbox's
// own series against PROJ's transverse Mercator through its C API, on the
// same points in the same run.

#include <benchmark/benchmark.h>
#include <proj.h>

#include <random>
#include <vector>

#include "geodesy/projection.h"

namespace {

using namespace varnoth::geodesy;

constexpr int kPoints = 1000000;
constexpr double kL0 = 114;

struct Points {
  std::vector<double> bPacked, lPacked;  // packed angles, as the dialogs give them
  std::vector<double> bRad, lRad;        // the same in radians
  std::vector<double> x, y;              // their plane coordinates (Y with 500 km)
};

const Points &TestPoints() {
  static const Points pts = [] {
    Points p;
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> b(18, 54), dl(-3, 3);
    const ProjectionSettings st{Ellipsoid::Krassovsky, true};
    for (int i = 0; i < kPoints; ++i) {
      const double bd = b(rng), ld = kL0 + dl(rng);
      p.bRad.push_back(bd * varnoth::kPi / 180);
      p.lRad.push_back(ld * varnoth::kPi / 180);
      p.bPacked.push_back(RadianChangeToAngle(p.bRad.back()));
      p.lPacked.push_back(RadianChangeToAngle(p.lRad.back()));
      const PlanePoint q =
          ForwardRadians(p.bRad.back(), p.lRad.back(), kL0 * varnoth::kPi / 180, st);
      p.x.push_back(q.x);
      p.y.push_back(q.y);
    }
    return p;
  }();
  return pts;
}

// Runs perPoint(i) over every test point per iteration, summing its results
// so that none of the work can be left out.
template <class PerPoint>
void SumOverPoints(benchmark::State &state, PerPoint perPoint) {
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kPoints; ++i) sum += perPoint(i);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// PROJ's tmerc on the Krassovsky ellipsoid, radians in, metres out.
class ProjTmerc {
 public:
  ProjTmerc()
      : ctx_(proj_context_create()),
        pj_(proj_create(ctx_, "+proj=tmerc +ellps=krass +lon_0=114 +k_0=1 +x_0=500000 +y_0=0")) {}
  ~ProjTmerc() {
    proj_destroy(pj_);
    proj_context_destroy(ctx_);
  }
  ProjTmerc(const ProjTmerc &) = delete;
  ProjTmerc &operator=(const ProjTmerc &) = delete;
  PJ *get() const { return pj_; }

 private:
  PJ_CONTEXT *ctx_;
  PJ *pj_;
};

void BM_OwnForwardPacked(benchmark::State &state) {
  const Points &p = TestPoints();
  const ProjectionSettings st{Ellipsoid::Krassovsky, true};
  SumOverPoints(state, [&](int i) {
    const PlanePoint q = ZuoBiaoZhengSuan(p.bPacked[i], p.lPacked[i], kL0, st);
    return q.x + q.y;
  });
}

void BM_OwnForwardRadians(benchmark::State &state) {
  const Points &p = TestPoints();
  const ProjectionSettings st{Ellipsoid::Krassovsky, true};
  const double l0 = kL0 * varnoth::kPi / 180;
  SumOverPoints(state, [&](int i) {
    const PlanePoint q = ForwardRadians(p.bRad[i], p.lRad[i], l0, st);
    return q.x + q.y;
  });
}

void BM_OwnInversePacked(benchmark::State &state) {
  const Points &p = TestPoints();
  const ProjectionSettings st{Ellipsoid::Krassovsky, true};
  SumOverPoints(state, [&](int i) {
    const GeoPoint g = ZuoBiaoFanSuan(p.x[i], p.y[i], kL0, st);
    return g.b + g.l;
  });
}

void BM_OwnInverseRadians(benchmark::State &state) {
  const Points &p = TestPoints();
  const ProjectionSettings st{Ellipsoid::Krassovsky, true};
  const double l0 = kL0 * varnoth::kPi / 180;
  SumOverPoints(state, [&](int i) {
    double b = 0, l = 0;
    InverseRadians(p.x[i], p.y[i], l0, st, b, l);
    return b + l;
  });
}

// PROJ one point per call (proj_trans) and the whole array at once
// (proj_trans_generic).
void BM_ProjForward(benchmark::State &state) {
  const Points &p = TestPoints();
  const ProjTmerc pj;
  SumOverPoints(state, [&](int i) {
    const PJ_COORD c = proj_trans(pj.get(), PJ_FWD, proj_coord(p.lRad[i], p.bRad[i], 0, 0));
    return c.xy.x + c.xy.y;
  });
}

void BM_ProjForwardArray(benchmark::State &state) {
  const Points &p = TestPoints();
  const ProjTmerc pj;
  std::vector<double> lon(kPoints), lat(kPoints);
  for (auto _ : state) {
    state.PauseTiming();
    lon = p.lRad;
    lat = p.bRad;
    state.ResumeTiming();
    proj_trans_generic(pj.get(), PJ_FWD, lon.data(), sizeof(double), kPoints, lat.data(),
                       sizeof(double), kPoints, nullptr, 0, 0, nullptr, 0, 0);
    benchmark::DoNotOptimize(lon.data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_ProjInverse(benchmark::State &state) {
  const Points &p = TestPoints();
  const ProjTmerc pj;
  SumOverPoints(state, [&](int i) {
    const PJ_COORD c = proj_trans(pj.get(), PJ_INV, proj_coord(p.y[i], p.x[i], 0, 0));
    return c.lp.lam + c.lp.phi;
  });
}

BENCHMARK(BM_OwnForwardPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnForwardRadians)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjForwardArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnInversePacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnInverseRadians)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjInverse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
