// The scene builder's curves and polylines: lines, arcs, circles, ellipses, splines,
// polylines of either kind and leaders.

#include "cad/view/scene_builder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "cad/geometry/entity_geometry.h"
#include "common/fields.h"

namespace varnoth::cad {

namespace {
constexpr double kPi = geom::kPi;
}  // namespace

// Whether a polyline of more than one segment draws a pattern that starts
// again at each vertex (no linetype generation, flag 128).
bool SceneBuilder::restartsPattern(const Ctx &ctx, const Entity &pl) {
  ScenePrim p;
  style(p, pl, ctx);
  return p.linetype != 0 && !(pl.integer(70) & 128);
}

void SceneBuilder::lwpolyline(const Ctx &ctx, const LwPolyline &pl) {
  widePolyline(ctx, pl, pl.vertices(), pl.closed(), pl.constantWidth());
}

void SceneBuilder::widePolyline(const Ctx &ctx, const Entity &pl, const std::vector<LwVertex> &vs,
                                bool closed, double cw) {
  if (vs.empty()) return;
  std::size_t segs = closed ? vs.size() : vs.size() - 1;
  bool varying = false;
  double w0 = cw > 0 ? cw : -1;
  for (std::size_t i = 0; i < segs && cw <= 0; ++i) {
    const auto &a = vs[i];
    double w = (a.startWidth + a.endWidth) / 2;
    if (w0 < 0) w0 = w;
    if (std::fabs(w - w0) > 1e-9 || std::fabs(a.startWidth - a.endWidth) > 1e-9) varying = true;
  }
  // In model space (its own plane turned or mirrored at most) a polyline with arcs keeps its
  // vertices and bulges, not its chords.
  if (!varying && (ctx.identity || (ctx.depth == 0 && ctx.m.is_similarity())) && hasBulges(vs) &&
      vs.size() > (closed ? 2u : 1u) && !restartsPattern(ctx, pl)) {
    std::vector<geom::Point2> vertices;
    std::vector<double> bulges;
    const double sense = ctx.identity || !ctx.m.mirrors() ? 1 : -1;
    for (const auto &v : vs) {
      vertices.push_back(xf(ctx, {v.x, v.y}));
      bulges.push_back(sense * v.bulge);
    }
    bulgedStroke(ctx, pl, vertices, bulges, closed,
                 std::max(0.0, w0) * (ctx.identity ? 1 : ctx.m.linear_scale()));
    return;
  }
  std::vector<geom::Point2> pts{{vs[0].x, vs[0].y}};
  for (std::size_t i = 0; i < segs; ++i) {
    const auto &a = vs[i];
    const auto &b = vs[(i + 1) % vs.size()];
    bulgeArc(pts.back(), {b.x, b.y}, a.bulge, pts);
  }
  if (closed && pts.size() > 1) pts.pop_back();
  if (!varying && restartsPattern(ctx, pl) && !hasBulges(vs)) {
    // Without linetype generation the pattern starts again at each vertex.
    stroke(ctx, pl, pts, closed && vs.size() > 2, std::max(0.0, w0), true);
    return;
  }
  if (!varying && restartsPattern(ctx, pl)) {
    // With arcs, each segment a piece of its own.
    for (std::size_t i = 0; i < segs; ++i) {
      const auto &a = vs[i];
      const auto &b = vs[(i + 1) % vs.size()];
      std::vector<geom::Point2> seg{{a.x, a.y}};
      bulgeArc(seg.back(), {b.x, b.y}, a.bulge, seg);
      stroke(ctx, pl, seg, false, std::max(0.0, w0));
    }
    return;
  }
  if (!varying) {
    stroke(ctx, pl, pts, closed && vs.size() > 2, std::max(0.0, w0));
    return;
  }
  // Tapering widths: each segment as its own filled quadrilateral.
  for (std::size_t i = 0; i < segs; ++i) {
    const auto &a = vs[i];
    const auto &b = vs[(i + 1) % vs.size()];
    geom::Point2 p{a.x, a.y}, q{b.x, b.y};
    std::vector<geom::Point2> seg{p};
    bulgeArc(p, q, a.bulge, seg);
    if (a.startWidth <= 0 && a.endWidth <= 0) {
      stroke(ctx, pl, seg, false);
      continue;
    }
    std::vector<geom::Point2> left, right;
    for (std::size_t k = 0; k < seg.size(); ++k) {
      geom::Point2 dir = k + 1 < seg.size() ? seg[k + 1] - seg[k] : seg[k] - seg[k - 1];
      double len = geom::norm(dir);
      if (len == 0) continue;
      geom::Point2 nrm{-dir.y / len, dir.x / len};
      double t = seg.size() > 1 ? static_cast<double>(k) / (seg.size() - 1) : 0;
      double w = (a.startWidth + (a.endWidth - a.startWidth) * t) / 2;
      left.push_back(seg[k] + nrm * w);
      right.push_back(seg[k] - nrm * w);
    }
    std::reverse(right.begin(), right.end());
    left.insert(left.end(), right.begin(), right.end());
    fill(ctx, pl, {left}, true);
  }
}

void SceneBuilder::polyline(const Ctx &ctx, const Polyline &pl) {
  const Polyline::Shape shape = pl.shape();
  if (shape == Polyline::Shape::Mesh || shape == Polyline::Shape::PolyFace)
    if (const auto edges = meshEdges(pl); !edges.empty()) return lines(ctx, pl, edges);
  auto vs = pl.outlineVertices();
  if (vs.empty()) return;
  if (splframe && pl.splineFitted()) {
    // The frame, thin, under the curve; only the curve is picked.
    std::vector<geom::Point2> frame;
    for (const PolyVertex &v : pl.frameVertices()) frame.push_back({v.p.x, v.p.y});
    const std::size_t picked = itemShape.path.size();
    if (frame.size() > 1) stroke(ctx, pl, frame, pl.closed() && frame.size() > 2, 0);
    itemShape.path.resize(picked);
  }
  if (shape == Polyline::Shape::Polyline2d) {
    // Each segment at its own widths: a vertex's, else the polyline's own (groups 40 and 41).
    const std::vector<PolyVertex> all = pl.vertices();
    std::vector<const Vertex *> records;
    for (const auto &c : pl.children())
      if (const auto *v = dynamic_cast<const Vertex *>(c.get()); v && !v->faceRecord())
        records.push_back(v);
    std::vector<LwVertex> widths;
    for (std::size_t i : pl.outlineIndices(all)) {
      const PolyVertex &v = all[i];
      const bool own = i < records.size();
      widths.push_back({v.p.x, v.p.y, own && records[i]->has(40) ? v.startWidth : pl.startWidth(),
                        own && records[i]->has(41) ? v.endWidth : pl.endWidth(), v.bulge});
    }
    widePolyline(ctx, pl, widths, pl.closed(), 0);
    return;
  }
  std::vector<geom::Point2> pts;
  for (const PolyVertex &v : vs) pts.push_back({v.p.x, v.p.y});
  stroke(ctx, pl, pts, pl.closed() && vs.size() > 2, 0);
}

void SceneBuilder::line(const Ctx &ctx, const Line &l) {
  Point3 a = l.start(), b = l.end();
  stroke(ctx, l, {{a.x, a.y}, {b.x, b.y}}, false);
}

void SceneBuilder::arcEntity(const Ctx &ctx, const Arc &a) {
  double sweep = a.endAngle() - a.startAngle();
  while (sweep <= 0) sweep += 2 * kPi;
  Point3 c = a.center();
  double r = a.radius();
  arc(ctx, a, {{c.x, c.y}, {r, 0}, {0, r}, a.startAngle(), sweep});
}

void SceneBuilder::circle(const Ctx &ctx, const Circle &c) {
  Point3 p = c.center();
  double r = c.radius();
  arc(ctx, c, {{p.x, p.y}, {r, 0}, {0, r}, 0, 2 * kPi});
}

void SceneBuilder::ellipse(const Ctx &ctx, const Ellipse &el) {
  Point3 c = el.center(), mj = el.majorAxis();
  double t0 = el.startParameter(), t1 = el.endParameter();
  while (t1 <= t0) t1 += 2 * kPi;
  // World points: the minor axis is the normal × the major axis, its sense the sweep's.
  const geom::Point2 minor =
      geom::cross(geom::ocs_axes(extrusionOf(el)).z, {mj.x, mj.y, mj.z}).xy() * el.ratio();
  double sweep = std::fabs(t1 - t0 - 2 * kPi) < 1e-9 ? 2 * kPi : t1 - t0;
  arc(ctx, el, {{c.x, c.y}, {mj.x, mj.y}, minor, t0, sweep});
}

// Leaders show their vertices.
void SceneBuilder::leader(const Ctx &ctx, const Entity &e) {
  std::vector<geom::Point2> pts;
  for (const Pair &p : e.pairs())
    if (p.code == 10)
      pts.push_back({parseReal(p.value), 0});
    else if (p.code == 20 && !pts.empty())
      pts.back().y = parseReal(p.value);
  stroke(ctx, e, pts, false);
}

void SceneBuilder::spline(const Ctx &ctx, const Spline &sp) {
  auto P = sp.controlPoints();
  auto U = sp.knots();
  auto W = sp.weights();
  int p = sp.degree();
  std::vector<geom::Point2> pts;
  if (P.size() >= 2 && p >= 1 && U.size() == P.size() + static_cast<std::size_t>(p) + 1 &&
      (W.empty() || W.size() == P.size())) {
    double t0 = U[static_cast<std::size_t>(p)], t1 = U[P.size()];
    int n = std::clamp(static_cast<int>(P.size()) * 8, 16, 2000);
    for (int i = 0; i <= n; ++i) pts.push_back(deBoor(p, U, P, W, t0 + (t1 - t0) * i / n));
  } else if (const std::optional<geom::BSpline> curve = fitCurve(sp)) {
    // Only fit points: the smooth curve through them.
    const int perSpan = std::clamp(2000 / static_cast<int>(curve->control.size()), 1, 8);
    for (const geom::Point3 &q : fitCurvePoints(*curve, perSpan)) pts.push_back(q.xy());
  } else {
    auto F = sp.fitPoints();
    if (F.empty()) F = P;
    for (const auto &q : F) pts.push_back({q.x, q.y});
  }
  stroke(ctx, sp, pts, (sp.flags() & 1) != 0);
}

}  // namespace varnoth::cad
