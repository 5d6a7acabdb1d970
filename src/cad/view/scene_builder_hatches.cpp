// The scene builder's hatches and fills: a hatch's loops, islands and pattern lines, and
// the filled quadrilaterals of SOLID and TRACE.

#include "cad/view/scene_builder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "cad/geometry/hatch_curve_points.h"
#include "common/fields.h"

namespace varnoth::cad {

namespace {
constexpr double kPi = geom::kPi;
}  // namespace

void SceneBuilder::hatch(const Ctx &ctx, const Hatch &h) {
  std::vector<std::vector<geom::Point2>> rings;
  const std::vector<HatchLoop> loops = h.loops();
  // Elliptic arc and spline edges, read where a loop holds any.
  std::vector<std::vector<HatchCurve>> curves;
  if (std::any_of(loops.begin(), loops.end(), [](const HatchLoop &l) { return !l.typed; }))
    curves = hatchCurves(h);
  std::size_t loop = 0;
  for (const HatchLoop &l : loops) {
    std::vector<geom::Point2> r;
    const std::vector<HatchCurve> *own = loop < curves.size() ? &curves[loop] : nullptr;
    std::size_t curve = 0;
    ++loop;
    if (l.isPolyline) {
      if (l.vertices.empty()) continue;
      r.push_back({l.vertices[0].x, l.vertices[0].y});
      for (std::size_t i = 0; i < l.vertices.size(); ++i) {
        if (i + 1 == l.vertices.size() && !l.closed) break;
        const auto &a = l.vertices[i];
        const auto &b = l.vertices[(i + 1) % l.vertices.size()];
        bulgeArc(r.back(), {b.x, b.y}, a.bulge, r);
      }
    } else {
      for (const HatchEdge &e : l.edges) {
        if (e.type == 2) {
          // A clockwise edge keeps its angles mirrored: it runs from −start
          // clockwise to −end.
          double a0 = e.startAngle, a1 = e.endAngle;
          double sweep = std::fmod(a1 - a0, 2 * kPi);
          if (sweep <= 1e-12) sweep += 2 * kPi;
          auto arc = e.ccw ? arcPoints({e.center.x, e.center.y}, e.radius, a0, sweep)
                           : arcPoints({e.center.x, e.center.y}, e.radius, -a0, -sweep);
          r.insert(r.end(), arc.begin(), arc.end());
        } else if (e.type == 3 || e.type == 4) {
          if (!own || curve >= own->size()) continue;
          const std::vector<geom::Point2> pts = hatchCurvePoints((*own)[curve++]);
          r.insert(r.end(), pts.begin(), pts.end());
        } else {
          if (r.empty() || !(r.back() == geom::Point2{e.start.x, e.start.y}))
            r.push_back({e.start.x, e.start.y});
          r.push_back({e.end.x, e.end.y});
        }
      }
    }
    if (r.size() > 1 && r.front() == r.back()) r.pop_back();
    if (r.size() >= 3) rings.push_back(std::move(r));
  }
  rings = islandRings(std::move(rings), static_cast<int>(h.integer(75, 0)));
  std::vector<PatternLine> lines;
  const bool solid = h.solidFill() || h.integer(450, 0) != 0;
  if (!solid && !readPattern(h, lines)) {
    say("图案“" + h.patternName() + "”没有定义或定义有误，按实心填充绘制。");
    return fill(ctx, h, rings, true);
  }
  const double spacing = solid ? 0 : patternLines(ctx, h, rings, lines);
  fill(ctx, h, rings, solid, spacing);
}

// The loops the island style fills between: all (normal, 0), the outer
// loop and the islands right inside it (outer, 1), the outer loop alone
// (ignore, 2). A loop's depth is the number of loops around it.
std::vector<std::vector<geom::Point2>> SceneBuilder::islandRings(
    std::vector<std::vector<geom::Point2>> rings, int style) {
  if (style != 1 && style != 2) return rings;
  const int deepest = style == 1 ? 1 : 0;
  std::vector<std::vector<geom::Point2>> out;
  for (std::size_t i = 0; i < rings.size(); ++i) {
    int depth = 0;
    for (std::size_t j = 0; j < rings.size(); ++j)
      if (j != i && inRing(rings[i][0], rings[j], 0, static_cast<std::uint32_t>(rings[j].size())))
        ++depth;
    if (depth <= deepest) out.push_back(rings[i]);
  }
  return out;
}

// The pattern's lines as the hatch keeps them (already at its scale and
// angle); false when they are missing or damaged.
bool SceneBuilder::readPattern(const Hatch &h, std::vector<PatternLine> &out) {
  const Pairs &ps = h.pairs();
  std::size_t i = 0;
  while (i < ps.size() && ps[i].code != 78) ++i;
  if (i == ps.size()) return false;
  const long long count = parseInt(ps[i].value, -1);
  if (count <= 0 || count > 1000) return false;
  long long dashes = -1;
  bool ok = true;
  auto num = [&](const Pair &p) {
    double v = parseReal(p.value, std::nan(""));
    if (!std::isfinite(v)) ok = false;
    return v;
  };
  for (++i; i < ps.size() && ok; ++i) {
    const Pair &p = ps[i];
    if (p.code == 53) {
      if (!out.empty() && static_cast<long long>(out.back().dashes.size()) != dashes) return false;
      out.push_back({});
      out.back().angle = num(p) * kPi / 180;
      dashes = 0;
    } else if (out.empty()) {
      break;
    } else if (p.code == 43) {
      out.back().base.x = num(p);
    } else if (p.code == 44) {
      out.back().base.y = num(p);
    } else if (p.code == 45) {
      out.back().offset.x = num(p);
    } else if (p.code == 46) {
      out.back().offset.y = num(p);
    } else if (p.code == 79) {
      dashes = parseInt(p.value, -1);
    } else if (p.code == 49) {
      out.back().dashes.push_back(num(p));
    } else {
      break;
    }
  }
  return ok && static_cast<long long>(out.size()) == count &&
         static_cast<long long>(out.back().dashes.size()) == dashes;
}

// The pattern's lines clipped to the rings (even-odd), as one piece of
// separate lines (its width: the closest spacing of the lines); that
// spacing is returned. The number of pieces is capped per hatch.
double SceneBuilder::patternLines(const Ctx &ctx, const Hatch &h,
                                  const std::vector<std::vector<geom::Point2>> &rings,
                                  const std::vector<PatternLine> &lines) {
  static constexpr std::size_t kMaxHatchPieces = 100000;
  geom::Box2 box;
  for (const auto &r : rings)
    for (const auto &p : r) box.add(p);
  if (box.empty()) return 0;
  const double extent = std::max(box.max.x - box.min.x, box.max.y - box.min.y);
  ScenePrim prim;
  prim.kind = ScenePrim::Lines;
  prim.layer = entityLayer(h, ctx);
  prim.color = entityColor(h, ctx);
  prim.lineweight = entityLineweight(h, ctx, prim.layer);
  prim.a = static_cast<std::uint32_t>(s.patternPts_.size());
  std::size_t pieces = 0;
  double closest = std::numeric_limits<double>::infinity();
  bool cut = false;
  auto put = [&](geom::Point2 a, geom::Point2 b) {
    if (pieces >= kMaxHatchPieces) {
      cut = true;
      return;
    }
    ++pieces;
    s.patternPts_.push_back(xf(ctx, a));
    s.patternPts_.push_back(xf(ctx, b));
  };
  std::vector<double> ts;
  for (const PatternLine &l : lines) {
    const geom::Point2 d{std::cos(l.angle), std::sin(l.angle)}, n{-d.y, d.x};
    const double spacing = geom::dot(l.offset, n);
    if (!(std::fabs(spacing) > 1e-9 * std::max(extent, 1.0))) {
      cut = true;  // lines on top of each other: none drawn
      continue;
    }
    closest = std::min(closest, std::fabs(spacing));
    const double b0 = geom::dot(l.base, n);
    double vmin = 1e300, vmax = -1e300;
    for (const auto &r : rings)
      for (const auto &p : r) {
        vmin = std::min(vmin, geom::dot(p, n));
        vmax = std::max(vmax, geom::dot(p, n));
      }
    double k0 = std::ceil((vmin - b0) / spacing), k1 = std::floor((vmax - b0) / spacing);
    if (k0 > k1) std::swap(k0, k1);
    if (k1 - k0 > static_cast<double>(kMaxHatchPieces)) {
      cut = true;
      k1 = k0 + static_cast<double>(kMaxHatchPieces);
    }
    DashWalker walker(l.dashes, 1, kMaxHatchPieces);
    for (double k = k0; k <= k1 && !cut; ++k) {
      const geom::Point2 o = l.base + l.offset * k;
      ts.clear();
      for (const auto &r : rings)
        for (std::size_t i = 0; i < r.size(); ++i) {
          const geom::Point2 &p0 = r[i], &p1 = r[(i + 1) % r.size()];
          const double v0 = geom::dot(p0 - o, n), v1 = geom::dot(p1 - o, n);
          if ((v0 > 0) == (v1 > 0)) continue;
          ts.push_back(geom::dot(p0 - o, d) + geom::dot(p1 - p0, d) * v0 / (v0 - v1));
        }
      std::sort(ts.begin(), ts.end());
      for (std::size_t i = 0; i + 1 < ts.size(); i += 2) {
        if (!walker.dashed()) {
          put(o + d * ts[i], o + d * ts[i + 1]);
          continue;
        }
        walker.restart();
        walker.skip(ts[i] - std::floor(ts[i] / walker.length()) * walker.length());
        walker.segment(o + d * ts[i], o + d * ts[i + 1], put, [&](geom::Point2 p) { put(p, p); });
      }
    }
  }
  if (cut) say("图案“" + h.patternName() + "”的线过密或行距为零，图案未画全。");
  prim.n = static_cast<std::uint32_t>(s.patternPts_.size() - prim.a);
  if (prim.n == 0) return 0;
  prim.width = static_cast<float>(closest * (ctx.identity ? 1 : ctx.m.linear_scale()));
  for (std::uint32_t i = prim.a; i < prim.a + prim.n; ++i) itemBox.add(s.patternPts_[i]);
  s.prims_.push_back(prim);
  return closest;
}

void SceneBuilder::solid(const Ctx &ctx, const Solid &e) {
  auto c = e.corners();
  if (c.size() < 3) return;
  std::vector<geom::Point2> r;
  // Corners 1, 2, 4, 3 go round the shape.
  r.push_back({c[0].x, c[0].y});
  r.push_back({c[1].x, c[1].y});
  if (c.size() > 3) r.push_back({c[3].x, c[3].y});
  r.push_back({c[2].x, c[2].y});
  fill(ctx, e, {r}, true);
}

void SceneBuilder::trace(const Ctx &ctx, const Entity &e) {
  std::vector<geom::Point2> r;
  for (int code : {10, 11, 13, 12}) r.push_back({e.real(code), e.real(code + 10)});
  fill(ctx, e, {r}, true);
}

}  // namespace varnoth::cad
