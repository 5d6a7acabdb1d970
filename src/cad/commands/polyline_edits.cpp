// The edits behind PEDIT: lines and arcs made polylines, ends joined, and
// polylines fitted with arcs or splines and made straight again.

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

#include "cad/automation/selection.h"
#include "cad/commands/curve_edits_internal.h"
#include "cad/commands/host_commands.h"
#include "cad/geometry/entity_geometry.h"

// A polyline's fit stays in its plane.
#define VARNOTH_READS_PLANES
#include "cad/geometry/plane_reader.h"

namespace varnoth::cad::hostcmd {

namespace {

bool Near(Point2 a, Point2 b) { return geom::distance(a, b) <= kPointTolerance; }

struct Chain {
  std::vector<geom::PolyVertex> v;  // bulge: of the segment to the next vertex
};

std::vector<geom::PolyVertex> Reversed(const std::vector<geom::PolyVertex> &v) {
  std::vector<geom::PolyVertex> r(v.rbegin(), v.rend());
  for (size_t k = 0; k + 1 < r.size(); ++k) r[k].bulge = -v[v.size() - 2 - k].bulge;
  if (!r.empty()) r.back().bulge = 0;
  return r;
}

// The vertices of an open piece to join; empty when it cannot be joined.
std::vector<geom::PolyVertex> JoinPiece(const Entity &e) {
  if (e.kind() == EntityKind::Line) {
    const auto &l = dynamic_cast<const Line &>(e);
    return {{G(l.start()), 0}, {G(l.end()), 0}};
  }
  if (e.kind() == EntityKind::Arc) {
    if (const std::optional<geom::Arc> a = worldArcOf(e))
      return {{a->start_point(), (a->ccw ? 1 : -1) * std::tan(a->sweep() / 4)},
              {a->end_point(), 0}};
    // In a tilted plane: its edges placed end by end.
    const std::optional<WorldCurve> c = worldCurveOf(e);
    if (!c) return {};
    std::vector<geom::PolyVertex> v;
    for (const Edge &x : c->path) v.push_back({x.a, x.bulge});
    v.push_back({c->path.back().b, 0});
    return v;
  }
  auto bp = worldPolylineOf(e);
  if (!bp || bp->closed || bp->is3d || bp->vertices.size() < 2) return {};
  return bp->vertices;
}

bool WriteVertices(Entity &e, const std::vector<geom::PolyVertex> &v, bool closed) {
  if (auto *lw = as<LwPolyline>(&e)) {
    std::vector<LwVertex> out;
    for (auto &x : v) out.push_back({x.p.x, x.p.y, 0, 0, x.bulge});
    lw->setVertices(out);
    lw->setClosed(closed);
    return true;
  }
  if (auto *pl = as<Polyline>(&e)) {
    // Joined, a fitted polyline is a plain one through its curve.
    std::vector<PolyVertex> out;
    for (auto &x : v) out.push_back({C(x.p), 0, 0, x.bulge, 0});
    pl->setVertices(out);
    pl->setInt(70, (pl->flags() & ~(1 | 2 | 4)) | (closed ? 1 : 0), pl->objectName());
    return true;
  }
  return false;
}

}  // namespace

Entity *ToPolyline(Drawing &d, Entity &e) {
  auto v = JoinPiece(e);
  if (v.empty() || (e.kind() != EntityKind::Line && e.kind() != EntityKind::Arc)) return nullptr;
  auto &lw = d.add<LwPolyline>("LWPOLYLINE");
  lw.setLayer(e.layer());
  lw.setColor(e.color());
  lw.setLinetype(e.linetype());
  lw.setAllXData(e.xdata());
  WriteVertices(lw, v, false);
  d.erase(e);
  return &lw;
}

int JoinPolyline(Drawing &d, Entity &polyline, const std::vector<std::uint64_t> &candidates) {
  // Joined where the pieces are drawn, written back in the polyline's plane.
  auto bp = worldPolylineOf(polyline);
  if (!bp || bp->closed || bp->is3d || bp->vertices.size() < 2) return 0;
  // Pieces join at either end: a deque takes those in front as cheaply as
  // those behind.
  std::deque<geom::PolyVertex> chain(bp->vertices.begin(), bp->vertices.end());
  chain.back().bulge = 0;
  // The pieces that can be joined, newest first, found by their ends in a
  // grid of cells the size of the point tolerance.
  std::vector<std::uint64_t> pool;
  std::vector<std::vector<geom::PolyVertex>> pieces;
  auto ordered = InDrawingOrder(d, candidates);
  for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
    if (*it == polyline.handle()) continue;
    auto *e = dynamic_cast<Entity *>(d.handleToObject(*it));
    if (!e) continue;
    auto piece = JoinPiece(*e);
    if (piece.empty()) continue;
    pool.push_back(*it);
    pieces.push_back(std::move(piece));
  }
  auto cellOf = [](Point2 p) {
    return std::pair<long long, long long>{std::llround(std::floor(p.x / kPointTolerance)),
                                           std::llround(std::floor(p.y / kPointTolerance))};
  };
  std::map<std::pair<long long, long long>, std::vector<size_t>> cells;
  for (size_t i = 0; i < pieces.size(); ++i) {
    cells[cellOf(pieces[i].front().p.xy())].push_back(i);
    cells[cellOf(pieces[i].back().p.xy())].push_back(i);
  }
  std::vector<bool> used(pieces.size(), false);
  // The newest unused piece with an end at q.
  auto newestAt = [&](Point2 q) -> std::optional<size_t> {
    std::optional<size_t> best;
    auto [cx, cy] = cellOf(q);
    for (long long dx = -1; dx <= 1; ++dx) {
      for (long long dy = -1; dy <= 1; ++dy) {
        auto it = cells.find({cx + dx, cy + dy});
        if (it == cells.end()) continue;
        for (size_t i : it->second) {
          if (used[i] || (best && *best <= i)) continue;
          if (Near(q, pieces[i].front().p.xy()) || Near(q, pieces[i].back().p.xy())) best = i;
        }
      }
    }
    return best;
  };
  int joined = 0;
  std::vector<const Entity *> taken;  // erased at once when the chain is done
  size_t prepended = 0;               // vertices joined in front of the polyline's own
  bool closed = false;
  while (!closed) {
    Point2 s = chain.front().p.xy(), t = chain.back().p.xy();
    auto atEnd = newestAt(t), atStart = newestAt(s);
    if (!atEnd && !atStart) break;
    // The newer of the two candidates; the end of the chain on a tie.
    bool toEnd = atEnd && (!atStart || *atEnd <= *atStart);
    size_t i = toEnd ? *atEnd : *atStart;
    auto piece = pieces[i];
    Point2 ps = piece.front().p.xy();
    if (toEnd) {
      if (!Near(t, ps)) piece = Reversed(piece);
      chain.back().bulge = piece.front().bulge;
      chain.insert(chain.end(), piece.begin() + 1, piece.end());
    } else {
      if (Near(s, ps)) piece = Reversed(piece);
      piece.back().bulge = 0;
      chain.insert(chain.begin(), piece.begin(), piece.end() - 1);
      prepended += piece.size() - 1;
    }
    used[i] = true;
    if (auto *e = dynamic_cast<Entity *>(d.handleToObject(pool[i]))) taken.push_back(e);
    ++joined;
    if (chain.size() > 2 && Near(chain.front().p.xy(), chain.back().p.xy())) {
      // Back at its start: closed.
      chain.pop_back();
      closed = true;
    }
  }
  if (!joined) return 0;
  d.erase(taken);
  // The picked polyline's own segments keep their widths where they now stand.
  const auto widths = SegmentWidths(polyline);
  geom::BulgePolyline joinedUp = *bp;
  joinedUp.vertices.assign(chain.begin(), chain.end());
  joinedUp.closed = closed;
  WriteVertices(polyline, toEntityPlane(polyline, joinedUp).vertices, closed);
  if (!widths.empty()) {
    if (auto *lw = as<LwPolyline>(&polyline)) {
      auto v = lw->vertices();
      for (size_t k = 0; k + 1 < widths.size(); ++k) {
        size_t at = (prepended + k) % v.size();
        v[at].startWidth = widths[k].first;
        v[at].endWidth = widths[k].second;
      }
      lw->setVertices(v);
    }
  }
  return joined;
}

namespace {

struct Frame {
  std::vector<geom::PolyVertex> v;
  bool closed = false;
  bool is3d = false;
};

// The polyline's frame: a fitted one's vertices without those the fit added
// (flag 1 of a curve fit, flag 8 of a spline fit).
std::optional<Frame> FrameOf(const Entity &e) {
  if (auto *pl = as<Polyline>(&e)) {
    const auto shape = pl->shape();
    if (shape != Polyline::Shape::Polyline2d && shape != Polyline::Shape::Polyline3d)
      return std::nullopt;
    Frame f{{}, pl->closed(), shape == Polyline::Shape::Polyline3d};
    std::vector<geom::PolyVertex> all;
    for (const PolyVertex &x : pl->vertices()) {
      all.push_back({G(x.p), f.is3d ? 0 : x.bulge});
      if ((x.flags & (1 | 8)) == 0) f.v.push_back(all.back());
    }
    if (f.v.size() < 2) f.v = std::move(all);
    if (f.v.size() < 2) return std::nullopt;
    return f;
  }
  // Fitted in its own plane, where its arcs are arcs.
  auto bp = plane::polylineOf(e);
  if (!bp || bp->vertices.size() < 2) return std::nullopt;
  return Frame{bp->vertices, bp->closed, false};
}

Point2 Unit(Point2 v) {
  double n = geom::norm(v);
  return n > 0 ? v * (1 / n) : Point2{1, 0};
}

void WriteFitted(Entity &e, const std::vector<geom::PolyVertex> &v, const std::vector<int> &flags,
                 bool closed, int polyFlag, int smoothType = 0) {
  if (auto *lw = as<LwPolyline>(&e)) {
    std::vector<LwVertex> out;
    for (auto &x : v) out.push_back({x.p.x, x.p.y, 0, 0, x.bulge});
    lw->setVertices(out);
    lw->setClosed(closed);
    return;
  }
  if (auto *pl = as<Polyline>(&e)) {
    std::vector<PolyVertex> out;
    for (size_t i = 0; i < v.size(); ++i) out.push_back({C(v[i].p), 0, 0, v[i].bulge, flags[i]});
    pl->setVertices(out);
    pl->setClosed(closed);
    int f = pl->flags() & ~(2 | 4);
    pl->setInt(70, f | polyFlag, pl->objectName());
    // The curve's kind (5 quadratic, 6 cubic B-spline) with a spline fit.
    if (smoothType || pl->has(75)) pl->setInt(75, smoothType, pl->objectName());
  }
}

}  // namespace

bool FitPolyline(Entity &e) {
  auto f = FrameOf(e);
  if (!f || f->is3d) return false;
  auto &v = f->v;
  const size_t n = v.size();
  if (n < 3 && !f->closed) return false;
  // Tangent at each vertex: along the chord of its neighbours.
  std::vector<Point2> tan(n);
  for (size_t i = 0; i < n; ++i) {
    bool first = i == 0, last = i == n - 1;
    if (f->closed || (!first && !last)) {
      Point2 prev = v[(i + n - 1) % n].p.xy(), next = v[(i + 1) % n].p.xy();
      tan[i] = Unit(next - prev);
    }
  }
  if (!f->closed) {
    // Free ends: the chord direction mirrored about the neighbour's tangent.
    Point2 d0 = Unit(v[1].p.xy() - v[0].p.xy());
    tan[0] = Unit(d0 * (2 * geom::dot(d0, tan[1])) - tan[1]);
    Point2 d1 = Unit(v[n - 1].p.xy() - v[n - 2].p.xy());
    tan[n - 1] = Unit(d1 * (2 * geom::dot(d1, tan[n - 2])) - tan[n - 2]);
  }
  std::vector<geom::PolyVertex> out;
  std::vector<int> flags;
  size_t segs = f->closed ? n : n - 1;
  for (size_t i = 0; i < segs; ++i) {
    Point2 p0 = v[i].p.xy(), p1 = v[(i + 1) % n].p.xy();
    Point2 t0 = tan[i], t1 = tan[(i + 1) % n];
    Point2 d = p1 - p0;
    Point2 t = t0 + t1;
    double a = 2 * (1 - geom::dot(t0, t1));
    double vt = geom::dot(d, t);
    double dd = geom::dot(d, d);
    double k = std::abs(a) < 1e-12 ? (std::abs(vt) > 1e-12 ? dd / (2 * vt) : 0)
                                   : (-vt + std::sqrt(std::max(0.0, vt * vt + a * dd))) / a;
    Point2 m1 = p0 + t0 * k, m2 = p1 - t1 * k;
    Point2 j = (m1 + m2) * 0.5;
    double b1 = std::tan(Wrap(AngleOf(j - p0) - AngleOf(t0)) / 2);
    double b2 = std::tan(Wrap(AngleOf(t1) - AngleOf(p1 - j)) / 2);
    if (!(std::isfinite(b1) && std::isfinite(b2)) || k <= 0) {
      b1 = b2 = 0;
      j = (p0 + p1) * 0.5;
    }
    out.push_back({v[i].p, b1});
    flags.push_back(0);
    out.push_back({geom::with_z(j, v[i].p.z), b2});
    flags.push_back(1);
  }
  if (!f->closed) {
    out.push_back({v[n - 1].p, 0});
    flags.push_back(0);
  }
  WriteFitted(e, out, flags, f->closed, 2);
  return true;
}

Polyline *ToHeavyPolyline(Drawing &d, const LwPolyline &lw) {
  const Pairs &src = std::as_const(lw).pairs();
  const bool modern = std::any_of(src.begin(), src.end(), [](const Pair &p) {
    return p.code == 100 && p.value == "AcDbPolyline";
  });
  // The lightweight polyline's own groups: after its subclass marker up to
  // the extended data (by their codes in a file without markers).
  auto ownCode = [](int c) {
    static constexpr int kOwn[] = {90, 70, 43, 38, 39, 10, 20, 30, 91, 40, 41, 42, 210, 220, 230};
    return std::find(std::begin(kOwn), std::end(kOwn), c) != std::end(kOwn);
  };
  Pairs head{{0, "POLYLINE"}}, xdata;
  bool own = false;
  for (size_t i = 1; i < src.size(); ++i) {
    const Pair &p = src[i];
    if (p.code >= 1000) {
      xdata.assign(src.begin() + static_cast<std::ptrdiff_t>(i), src.end());
      break;
    }
    if (p.code == 100 && p.value == "AcDbPolyline") {
      own = true;
      continue;
    }
    if (own || (!modern && ownCode(p.code))) continue;
    head.push_back(p);
  }
  const LwPolyline::Outline o = lw.outline();
  const double width = lw.constantWidth();
  if (modern) head.push_back({100, "AcDb2dPolyline"});
  head.push_back({66, "1"});
  head.insert(head.end(), {{10, "0"}, {20, "0"}, {30, dxfReal(o.elevation)}});
  if (lw.has(39)) head.push_back({39, dxfReal(lw.real(39))});
  head.push_back({70, std::to_string((o.closed ? 1 : 0) | (lw.linetypeGeneration() ? 128 : 0))});
  if (width != 0) head.insert(head.end(), {{40, dxfReal(width)}, {41, dxfReal(width)}});
  if (lw.has(210)) {
    const Point3 n{lw.real(210), lw.real(220), lw.real(230)};
    head.insert(head.end(), {{210, dxfReal(n.x)}, {220, dxfReal(n.y)}, {230, dxfReal(n.z)}});
  }
  head.insert(head.end(), xdata.begin(), xdata.end());
  auto made = makeRecord(std::move(head), RecordPlace::Entity);
  auto *pl = dynamic_cast<Polyline *>(made.get());
  if (!pl) return nullptr;
  std::unique_ptr<Entity> e(pl);
  made.release();
  std::vector<PolyVertex> v;
  for (const LwVertex &x : o.vertices)
    v.push_back({{x.x, x.y, o.elevation}, x.startWidth, x.endWidth, x.bulge, 0});
  pl->setVertices(v);
  return dynamic_cast<Polyline *>(d.replace(lw, std::move(e)));
}

Entity *SplinePolyline(Drawing &d, Entity &e, int segs, int splineType) {
  auto f = FrameOf(e);
  if (!f) return nullptr;
  std::vector<Point3> c;
  for (auto &x : f->v) c.push_back(f->is3d ? x.p : geom::with_z(x.p.xy(), f->v.front().p.z));
  if (c.size() < 3) return nullptr;
  // A lightweight polyline cannot hold the frame: it becomes a 2-D polyline.
  Entity *target = &e;
  if (auto *lw = as<LwPolyline>(&e)) target = ToHeavyPolyline(d, *lw);
  if (!target) return nullptr;
  segs = std::clamp(std::abs(segs), 1, 32767);
  // Uniform B-spline, quadratic (5) or cubic (6); an open frame is clamped by
  // repeating its ends as often as the degree.
  const int degree = splineType == 5 ? 2 : 3;
  std::vector<Point3> ctl;
  if (f->closed) {
    ctl = c;
    for (int k = 0; k < degree; ++k) ctl.push_back(c[k]);
  } else {
    ctl.assign(degree - 1, c.front());
    ctl.insert(ctl.end(), c.begin(), c.end());
    ctl.insert(ctl.end(), degree - 1, c.back());
  }
  std::vector<Point3> pts;
  for (size_t i = 0; i + degree < ctl.size(); ++i) {
    for (int s = 0; s < segs; ++s) {
      double t = double(s) / segs, t2 = t * t, t3 = t2 * t;
      if (degree == 2) {
        pts.push_back(ctl[i] * ((1 - 2 * t + t2) / 2) + ctl[i + 1] * ((1 + 2 * t - 2 * t2) / 2) +
                      ctl[i + 2] * (t2 / 2));
        continue;
      }
      double b0 = (1 - 3 * t + 3 * t2 - t3) / 6, b1 = (4 - 6 * t2 + 3 * t3) / 6;
      double b2 = (1 + 3 * t + 3 * t2 - 3 * t3) / 6, b3 = t3 / 6;
      pts.push_back(ctl[i] * b0 + ctl[i + 1] * b1 + ctl[i + 2] * b2 + ctl[i + 3] * b3);
    }
  }
  if (!f->closed) pts.push_back(c.back());
  std::vector<geom::PolyVertex> out;
  std::vector<int> flags;
  for (const Point3 &p : pts) {
    out.push_back({p, 0});
    flags.push_back(8);
  }
  // The frame stays in the polyline after the curve (flag 16), for Decurve.
  for (auto &x : f->v) {
    out.push_back({x.p, 0});
    flags.push_back(16);
  }
  WriteFitted(*target, out, flags, f->closed, 4, degree == 2 ? 5 : 6);
  return target;
}

bool DecurvePolyline(Entity &e) {
  if (auto *pl = as<Polyline>(&e)) {
    auto pv = pl->vertices();
    std::vector<geom::PolyVertex> out;
    std::vector<int> flags;
    for (auto &x : pv) {
      if (x.flags & (1 | 8)) continue;
      out.push_back({G(x.p), 0});
      flags.push_back(0);
    }
    if (out.size() < 2) return false;
    WriteFitted(e, out, flags, pl->closed(), 0);
    return true;
  }
  if (auto *lw = as<LwPolyline>(&e)) {
    auto v = lw->vertices();
    for (auto &x : v) x.bulge = 0;
    lw->setVertices(v);
    return true;
  }
  return false;
}

}  // namespace varnoth::cad::hostcmd
