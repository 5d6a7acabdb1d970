#include "cad/view/scene_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace varnoth::cad {

namespace {
constexpr double kPi = geom::kPi;
}  // namespace

// Points of a bulged segment from p to q, p left out, q included.
void bulgeArc(geom::Point2 p, geom::Point2 q, double bulge, std::vector<geom::Point2> &out) {
  double theta = 4 * std::atan(bulge);
  geom::Point2 d = q - p;
  double c = geom::norm(d);
  if (bulge == 0 || c == 0) {
    out.push_back(q);
    return;
  }
  double r = c / (2 * std::sin(std::fabs(theta) / 2));
  // Centre: from the chord's midpoint along its left normal.
  geom::Point2 mid = (p + q) * 0.5;
  geom::Point2 nrm{-d.y / c, d.x / c};
  double h = (1 - bulge * bulge) / (4 * bulge) * c;
  geom::Point2 ctr = mid + nrm * h;
  double a0 = std::atan2(p.y - ctr.y, p.x - ctr.x);
  int n = chordsFor(theta);
  for (int i = 1; i < n; ++i) {
    double a = a0 + theta * i / n;
    out.push_back({ctr.x + r * std::cos(a), ctr.y + r * std::sin(a)});
  }
  out.push_back(q);
}

// An elliptic arc as an arc piece keeps it: c + u·cos t + v·sin t.
geom::Point2 ArcGeom::at(double t) const {
  double ct = std::cos(t), st = std::sin(t);
  return {c.x + u.x * ct + v.x * st, c.y + u.y * ct + v.y * st};
}

double ArcGeom::radius() const { return std::max(geom::norm(u), geom::norm(v)); }

ArcGeom arcOf(const std::vector<geom::Point2> &pts, std::uint32_t a) {
  return {pts[a], pts[a + 1], pts[a + 2], pts[a + 3].x, pts[a + 3].y};
}

// Chords for an arc of the radius given in pixels: as many as keep every
// chord within a quarter pixel of the curve, however short the arc, up to
// kMostArcChords to a full turn.
int arcChords(double sweep, double radiusPx) {
  const int most =
      std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / (2 * kPi) * kMostArcChords)), 4,
                 kMostArcChords);
  if (radiusPx <= 0.25) return 4;
  double step = 2 * std::acos(std::max(-1.0, 1 - 0.25 / radiusPx));
  if (!(step > 0)) return most;
  return std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / step)), 4, most);
}

// The n + 1 points of the arc at n chords (a full turn ends where it began).
void arcPolyline(const ArcGeom &g, int n, std::vector<geom::Point2> &out) {
  out.clear();
  out.reserve(static_cast<std::size_t>(n) + 1);
  // Turning by a fixed step: one sine and cosine for the whole arc.
  const double d = g.sweep / n, cd = std::cos(d), sd = std::sin(d);
  double ct = std::cos(g.t0), st = std::sin(g.t0);
  for (int i = 0; i <= n; ++i) {
    if (i == n) {
      ct = std::cos(g.t0 + g.sweep);
      st = std::sin(g.t0 + g.sweep);
    }
    out.push_back({g.c.x + g.u.x * ct + g.v.x * st, g.c.y + g.u.y * ct + g.v.y * st});
    double c2 = ct * cd - st * sd;
    st = st * cd + ct * sd;
    ct = c2;
  }
}

// The box around the arc: its ends and the extremes the sweep passes.
geom::Box2 arcBox(const ArcGeom &g) {
  geom::Box2 b;
  b.add(g.at(g.t0));
  b.add(g.at(g.t0 + g.sweep));
  for (double t : {std::atan2(g.v.x, g.u.x), std::atan2(g.v.y, g.u.y)}) {
    for (double k : {t, t + kPi}) {
      double rel = std::fmod(k - g.t0, 2 * kPi);
      if (rel < 0) rel += 2 * kPi;
      if (rel <= g.sweep || g.sweep >= 2 * kPi - 1e-12) b.add(g.at(g.t0 + rel));
    }
  }
  return b;
}

// A point of a rational B-spline by de Boor's algorithm.
geom::Point2 deBoor(int p, const std::vector<double> &U, const std::vector<Point3> &P,
                    const std::vector<double> &W, double t) {
  int n = static_cast<int>(P.size()) - 1;
  int k = p;
  while (k < n && t >= U[static_cast<std::size_t>(k) + 1]) ++k;
  std::vector<std::array<double, 3>> d(static_cast<std::size_t>(p) + 1);
  for (int j = 0; j <= p; ++j) {
    int i = std::clamp(j + k - p, 0, n);
    double w = W.empty() ? 1 : W[static_cast<std::size_t>(i)];
    d[static_cast<std::size_t>(j)] = {P[static_cast<std::size_t>(i)].x * w,
                                      P[static_cast<std::size_t>(i)].y * w, w};
  }
  for (int r = 1; r <= p; ++r) {
    for (int j = p; j >= r; --j) {
      std::size_t i0 = static_cast<std::size_t>(j + k - p);
      double den = U[i0 + static_cast<std::size_t>(p - r) + 1] - U[i0];
      double a = den == 0 ? 0 : (t - U[i0]) / den;
      for (int c = 0; c < 3; ++c)
        d[static_cast<std::size_t>(j)][static_cast<std::size_t>(c)] =
            (1 - a) * d[static_cast<std::size_t>(j) - 1][static_cast<std::size_t>(c)] +
            a * d[static_cast<std::size_t>(j)][static_cast<std::size_t>(c)];
    }
  }
  const auto &r = d[static_cast<std::size_t>(p)];
  double w = r[2] == 0 ? 1 : r[2];
  return {r[0] / w, r[1] / w};
}

bool inRing(geom::Point2 p, const std::vector<geom::Point2> &pts, std::uint32_t first,
            std::uint32_t count) {
  bool in = false;
  for (std::uint32_t i = 0, j = count - 1; i < count; j = i++) {
    const auto &a = pts[first + i], &b = pts[first + j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

}  // namespace varnoth::cad
