// The scene builder's curves and polylines: lines, arcs, circles, ellipses, splines,
// polylines of either kind and leaders.

#include "cad/view/scene_builder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "cad/geometry/entity_geometry.h"
#include "cad/geometry/leader_look.h"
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
  // Placed by a scale that differs along its axes, a band is as wide as the scale makes it
  // across each segment: its outline drawn placed, from its widths in its own coordinates.
  if (!ctx.identity && !ctx.m.is_similarity() && w0 > 0 && !varying) {
    if (cw <= 0) {
      varying = true;
    } else {
      std::vector<LwVertex> wide = vs;
      for (LwVertex &v : wide) v.startWidth = v.endWidth = cw;
      widePolyline(ctx, pl, wide, closed, 0);
      return;
    }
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
  // Tapering widths: each segment a band from its start width to its end width, its edges the
  // centre line's offsets. Where two wide segments meet at a corner they join at a mitred
  // corner, each edge running on to where it meets the next segment's, as constant widths do,
  // in one outline, also where the width jumps there (as CAD draws it); where the width jumps
  // on a straight run each ends square.
  struct Band {
    std::vector<geom::Point2> left, right;
    std::vector<geom::Point2> thin;  // a segment of no width: its centre line
  };
  std::vector<Band> bands(segs);
  for (std::size_t i = 0; i < segs; ++i) {
    const auto &a = vs[i];
    const auto &b = vs[(i + 1) % vs.size()];
    geom::Point2 p{a.x, a.y}, q{b.x, b.y};
    std::vector<geom::Point2> seg{p};
    bulgeArc(p, q, a.bulge, seg);
    Band &band = bands[i];
    if (a.startWidth <= 0 && a.endWidth <= 0) {
      band.thin = std::move(seg);
      continue;
    }
    for (std::size_t k = 0; k < seg.size(); ++k) {
      geom::Point2 dir = k + 1 < seg.size() ? seg[k + 1] - seg[k] : seg[k] - seg[k - 1];
      double len = geom::norm(dir);
      if (len == 0) continue;
      geom::Point2 nrm{-dir.y / len, dir.x / len};
      double t = seg.size() > 1 ? static_cast<double>(k) / (seg.size() - 1) : 0;
      double w = (a.startWidth + (a.endWidth - a.startWidth) * t) / 2;
      band.left.push_back(seg[k] + nrm * w);
      band.right.push_back(seg[k] - nrm * w);
    }
  }
  // Whether segment i joins the next one: both wide there, and either as wide or turning.
  auto joins = [&](std::size_t i) {
    const std::size_t j = (i + 1) % segs;
    if (i + 1 == segs && !closed) return false;
    const double w = vs[(i + 1) % vs.size()].startWidth;
    if (!(w > 0 && vs[i].endWidth > 0 && bands[i].left.size() > 1 && bands[j].left.size() > 1))
      return false;
    if (std::fabs(vs[i].endWidth - w) <= 1e-9) return true;
    const std::vector<geom::Point2> &a = bands[i].left, &b = bands[j].left;
    const geom::Point2 d1 = a.back() - a[a.size() - 2], d2 = b[1] - b[0];
    const geom::Point2 c1 = bands[i].right.back() - bands[i].right[bands[i].right.size() - 2];
    const geom::Point2 u = (d1 + c1) * 0.5, v = d2 + (bands[j].right[1] - bands[j].right[0]);
    return std::fabs(geom::cross(u, v)) > 1e-9 * geom::norm(u) * geom::norm(v);
  };
  // The two edges meet where their lines cross, unless the corner is so sharp that the point
  // lies farther from the vertex than twice the width (then they stay apart: a bevel).
  auto mitre = [](std::vector<geom::Point2> &a, std::vector<geom::Point2> &b, geom::Point2 vertex,
                  double width) {
    const geom::Point2 a0 = a[a.size() - 2], d1 = a.back() - a0, d2 = b[1] - b[0];
    const double den = geom::cross(d1, d2);
    geom::Point2 x = (a.back() + b[0]) * 0.5;
    if (std::fabs(den) > 1e-12 * geom::norm(d1) * geom::norm(d2))
      x = a0 + d1 * (geom::cross(b[0] - a0, d2) / den);
    if (geom::distance(x, vertex) > 2 * width) return;
    a.back() = x;
    b[0] = x;
  };
  std::size_t breaks = 0, first = 0;
  for (std::size_t i = 0; i < segs; ++i) {
    if (!joins(i)) {
      ++breaks;
      first = (i + 1) % segs;
      continue;
    }
    const std::size_t j = (i + 1) % segs;
    const LwVertex &v = vs[(i + 1) % vs.size()];
    const double width = std::max(v.startWidth, vs[i].endWidth);
    mitre(bands[i].left, bands[j].left, {v.x, v.y}, width);
    mitre(bands[i].right, bands[j].right, {v.x, v.y}, width);
  }
  // The bands in runs of joined segments, each run one outline (a closed polyline joined all
  // round: its two edges, the band between them).
  auto append = [](std::vector<geom::Point2> &to, const std::vector<geom::Point2> &pts) {
    for (const geom::Point2 &q : pts)
      if (to.empty() || !(to.back() == q)) to.push_back(q);
  };
  std::vector<geom::Point2> left, right;
  for (std::size_t n = 0; n < segs; ++n) {
    const std::size_t i = (first + n) % segs;
    if (!bands[i].thin.empty()) stroke(ctx, pl, bands[i].thin, false);
    append(left, bands[i].left);
    append(right, bands[i].right);
    if (breaks > 0 ? joins(i) : n + 1 < segs) continue;
    if (breaks == 0) {
      fill(ctx, pl, {left, right}, true);
    } else if (!left.empty()) {
      left.insert(left.end(), right.rbegin(), right.rend());
      fill(ctx, pl, {left}, true);
    }
    left.clear();
    right.clear();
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
  if (ctx.lifts) {
    std::vector<geom::Point3> pts;
    for (const PolyVertex &v : vs) pts.push_back({v.p.x, v.p.y, v.p.z});
    return strokeWorld(ctx, pl, pts, pl.closed() && vs.size() > 2);
  }
  std::vector<geom::Point2> pts;
  for (const PolyVertex &v : vs) pts.push_back({v.p.x, v.p.y});
  stroke(ctx, pl, pts, pl.closed() && vs.size() > 2, 0);
}

void SceneBuilder::line(const Ctx &ctx, const Line &l) {
  Point3 a = l.start(), b = l.end();
  if (ctx.lifts) return strokeWorld(ctx, l, {{a.x, a.y, a.z}, {b.x, b.y, b.z}}, false);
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
  const geom::Point3 minor =
      geom::cross(geom::ocs_axes(extrusionOf(el)).z, {mj.x, mj.y, mj.z}) * el.ratio();
  double sweep = std::fabs(t1 - t0 - 2 * kPi) < 1e-9 ? 2 * kPi : t1 - t0;
  if (ctx.lifts)
    return arc(planCtx(ctx), el,
               {planAt(ctx, {c.x, c.y, c.z}), planAlong(ctx, {mj.x, mj.y, mj.z}),
                planAlong(ctx, minor), t0, sweep});
  arc(ctx, el, {{c.x, c.y}, {mj.x, mj.y}, minor.xy(), t0, sweep});
}

// A leader: its path and its arrowhead.
void SceneBuilder::leader(const Ctx &ctx, const Entity &e) {
  const LeaderLook look = leaderLook(e);
  const std::optional<SpaceFrame> plane = lookPlane(e);
  const Ctx placed = plane ? placedIn(ctx, *plane) : ctx;
  stroke(placed, e, look.path, false);
  if (look.arrow) arrowhead(placed, e, *look.arrow);
}

// An arrowhead: its block placed, or its lines and fills.
void SceneBuilder::arrowhead(const Ctx &ctx, const Entity &e, const Arrowhead &a) {
  if (!a.block.empty()) insert(ctx, e, a.block, a.place);
  for (const auto &l : a.shape.lines) stroke(ctx, e, l, false);
  for (const auto &f : a.shape.fills) fill(ctx, e, {f}, true);
}

void SceneBuilder::spline(const Ctx &ctx, const Spline &sp) {
  // Inside a reference standing tilted, its points are placed in plan with their heights first
  // (the curve of the placed points is the placed curve) and drawn as plan's.
  auto placed = [&](std::vector<Point3> pts) {
    if (ctx.lifts)
      for (Point3 &q : pts) {
        const geom::Point2 w = planAt(ctx, {q.x, q.y, q.z});
        q = {w.x, w.y, 0};
      }
    return pts;
  };
  auto P = placed(sp.controlPoints());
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
    for (const geom::Point3 &q : fitCurvePoints(*curve, perSpan))
      pts.push_back(ctx.lifts ? planAt(ctx, q) : q.xy());
  } else {
    auto F = placed(sp.fitPoints());
    if (F.empty()) F = P;
    for (const auto &q : F) pts.push_back({q.x, q.y});
  }
  stroke(ctx.lifts ? planCtx(ctx) : ctx, sp, pts, (sp.flags() & 1) != 0);
}

}  // namespace varnoth::cad
