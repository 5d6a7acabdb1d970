// The scene builder's clipped block references: the pieces a reference's block made, cut to
// the outline of its clip.

#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "cad/geometry/block_clip.h"
#include "cad/view/scene_builder.h"

namespace varnoth::cad {

namespace {

using Ring = std::vector<geom::Point2>;

// Rings (even-odd) as a path about the origin o: far from the world's origin the path's
// arithmetic keeps its precision.
QPainterPath pathOf(const std::vector<Ring> &rings, geom::Point2 o) {
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  for (const Ring &r : rings) {
    QPolygonF poly;
    poly.reserve(static_cast<int>(r.size()));
    for (const geom::Point2 &q : r) poly.push_back({q.x - o.x, q.y - o.y});
    path.addPolygon(poly);
    path.closeSubpath();
  }
  return path;
}

std::vector<Ring> ringsOf(const QPainterPath &path, geom::Point2 o) {
  std::vector<Ring> out;
  for (const QPolygonF &poly : path.toSubpathPolygons()) {
    Ring r;
    for (const QPointF &q : poly) r.push_back({q.x() + o.x, q.y() + o.y});
    if (r.size() > 1 && r.front() == r.back()) r.pop_back();
    if (r.size() >= 3) out.push_back(std::move(r));
  }
  return out;
}

// The parts of rings (even-odd) inside the polygon.
std::vector<Ring> cutRings(const std::vector<Ring> &rings, const Ring &polygon) {
  const geom::Point2 o = polygon.front();
  return ringsOf(pathOf(rings, o).intersected(pathOf({polygon}, o)), o);
}

// The stretches of the elliptic arc inside the polygon, as (start, sweep) pairs in its
// parameter.
std::vector<std::pair<double, double>> arcInside(const ArcGeom &g, const Ring &polygon) {
  constexpr double kTurn = 2 * geom::kPi;
  std::vector<double> ts{0, g.sweep};  // from t0
  const std::size_t n = polygon.size();
  for (std::size_t i = 0; i < n; ++i) {
    const geom::Point2 p = polygon[i], e = polygon[(i + 1) % n] - p;
    const double len2 = geom::dot(e, e);
    if (!(len2 > 0)) continue;
    // Where the arc meets the edge's line: n·(c + u cos t + v sin t − p) = 0.
    const geom::Point2 normal{-e.y, e.x};
    const double a = geom::dot(normal, g.u), b = geom::dot(normal, g.v);
    const double c = geom::dot(normal, p - g.c), r = std::hypot(a, b);
    if (!(r > 0) || std::fabs(c) > r) continue;
    const double at = std::atan2(b, a), off = std::acos(std::clamp(c / r, -1.0, 1.0));
    for (double t : {at + off, at - off}) {
      const double s = geom::dot(g.at(t) - p, e) / len2;
      if (s < 0 || s > 1) continue;
      double from = std::fmod(t - g.t0, kTurn);
      if (from < 0) from += kTurn;
      if (from > 0 && from < g.sweep) ts.push_back(from);
    }
  }
  std::sort(ts.begin(), ts.end());
  std::vector<std::pair<double, double>> out;
  for (std::size_t k = 1; k < ts.size(); ++k) {
    const double from = ts[k - 1], to = ts[k];
    if (!(to > from) || !insidePolygon(polygon, g.at(g.t0 + (from + to) / 2))) continue;
    if (!out.empty() && out.back().first + out.back().second == from)
      out.back().second = to - out.back().first;
    else
      out.emplace_back(from, to - from);
  }
  // A full turn whose last stretch runs on into its first: one stretch.
  if (out.size() > 1 && g.sweep >= kTurn - 1e-12 && out.front().first == 0 &&
      out.back().first + out.back().second == g.sweep) {
    out.front() = {out.back().first - kTurn, out.back().second + out.front().second};
    out.pop_back();
  }
  for (auto &[from, sweep] : out) from += g.t0;
  return out;
}

}  // namespace

void SceneBuilder::cutToPolygon(const ClipMark &from, const std::vector<geom::Point2> &polygon) {
  if (polygon.size() < 3) return;
  geom::Box2 reach;
  for (const geom::Point2 &q : polygon) reach.add(q);
  std::vector<ScenePrim> made(s.prims_.begin() + static_cast<long>(from.prim), s.prims_.end());
  s.prims_.resize(from.prim);
  // The pieces' old points stay behind unused until the scene is compacted or built again.
  std::vector<geom::Point2> buffer, line;
  // The outlines the item's texts are cut to: by their clip before, the clip now.
  std::map<std::uint8_t, std::uint8_t> textClips;
  auto &clips = s.clips_[itemHandle];
  for (ScenePrim p : made) {
    switch (p.kind) {
      case ScenePrim::Stroke: {
        const std::span<const geom::Point2> q = s.strokePoints(p, buffer, &reach);
        line.assign(q.begin(), q.end());
        ScenePrim part = p;
        part.bulged = part.endless = part.bothWays = false;
        for (const Ring &r : clipToPolygon(line, p.closed && !p.endless, polygon)) {
          part.closed = r.size() > 2 && r.front() == r.back();
          part.a = static_cast<std::uint32_t>(s.pts_.size());
          part.n = static_cast<std::uint32_t>(r.size() - (part.closed ? 1u : 0u));
          s.pts_.insert(s.pts_.end(), r.begin(), r.begin() + part.n);
          s.prims_.push_back(part);
        }
        break;
      }
      case ScenePrim::Arc: {
        const ArcGeom g = arcOf(s.pts_, p.a);
        const auto stretches = arcInside(g, polygon);
        if (stretches.size() == 1 && stretches.front().second >= g.sweep) {
          s.prims_.push_back(p);
          break;
        }
        for (auto [t0, sweep] : stretches) {
          ScenePrim part = p;
          part.closed = false;
          part.a = static_cast<std::uint32_t>(s.pts_.size());
          s.pts_.insert(s.pts_.end(), {g.c, g.u, g.v, {t0, sweep}});
          s.prims_.push_back(part);
        }
        break;
      }
      case ScenePrim::Fill:
      case ScenePrim::PatternFill: {
        std::vector<Ring> rings;
        for (std::uint32_t r = 0; r < p.n; ++r) {
          const auto [first, count] = s.rings_[p.a + r];
          rings.emplace_back(s.pts_.begin() + first, s.pts_.begin() + first + count);
        }
        rings = cutRings(rings, polygon);
        // An image's piece stays, empty or not: the item's images are counted by their pieces.
        if (rings.empty() && p.role != ScenePrim::Raster) break;
        p.a = static_cast<std::uint32_t>(s.rings_.size());
        p.n = static_cast<std::uint32_t>(rings.size());
        for (const Ring &r : rings) {
          s.rings_.emplace_back(static_cast<std::uint32_t>(s.pts_.size()),
                                static_cast<std::uint32_t>(r.size()));
          s.pts_.insert(s.pts_.end(), r.begin(), r.end());
        }
        s.prims_.push_back(p);
        break;
      }
      case ScenePrim::Lines: {
        const auto first = static_cast<std::uint32_t>(s.patternPts_.size());
        for (std::uint32_t j = 0; j + 1 < p.n; j += 2) {
          const geom::Point2 ab[2] = {s.patternPts_[p.a + j], s.patternPts_[p.a + j + 1]};
          for (const Ring &r : clipToPolygon(ab, false, polygon)) {
            if (r.size() < 2) continue;
            s.patternPts_.push_back(r.front());
            s.patternPts_.push_back(r.back());
          }
        }
        p.a = first;
        p.n = static_cast<std::uint32_t>(s.patternPts_.size()) - first;
        if (p.n > 0) s.prims_.push_back(p);
        break;
      }
      case ScenePrim::Point:
        if (insidePolygon(polygon, s.pts_[p.a])) s.prims_.push_back(p);
        break;
      case ScenePrim::Text: {
        // The line standing for a text too small to read: its part inside; none, none shown.
        const geom::Point2 mid[2] = {s.pts_[p.n], s.pts_[p.n + 1]};
        const auto parts = clipToPolygon(mid, false, polygon);
        if (parts.empty()) break;
        p.n = static_cast<std::uint32_t>(s.pts_.size());
        s.pts_.push_back(parts.front().front());
        s.pts_.push_back(parts.front().back());
        // The text is painted within the polygon, and within the clip it had (a nested clipped
        // reference's).
        auto known = textClips.find(p.clip);
        if (known == textClips.end()) {
          std::vector<Ring> outline{polygon};
          if (const auto *before = s.textClip(itemHandle, p.clip))
            outline = cutRings(*before, polygon);
          if (clips.size() >= 255) break;  // more clips than a text can name: left out
          clips.push_back(std::move(outline));
          known = textClips.emplace(p.clip, static_cast<std::uint8_t>(clips.size())).first;
        }
        p.clip = known->second;
        s.prims_.push_back(p);
        break;
      }
    }
  }
  if (clips.empty()) s.clips_.erase(itemHandle);
  // The outline for picks and the selection, and the box, of what is left.
  geom::Path shape(itemShape.path.begin() + static_cast<long>(from.shape), itemShape.path.end());
  itemShape.path.resize(from.shape);
  shape = clipPathToPolygon(shape, polygon);
  itemBox = from.box;
  for (const geom::Edge &e : shape) {
    itemBox.add(e.a.xy());
    itemBox.add(e.b.xy());
  }
  itemShape.path.insert(itemShape.path.end(), shape.begin(), shape.end());
}

}  // namespace varnoth::cad
