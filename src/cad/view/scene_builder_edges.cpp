// The scene builder's entities drawn as their edges and lines: 3D faces, polygon and polyface
// meshes, multilines, and the lines without end (XLINE and RAY).

#include "cad/view/scene_builder.h"

#include <cmath>
#include <limits>
#include <vector>

#include "cad/geometry/entity_geometry.h"

namespace varnoth::cad {

void SceneBuilder::lines(const Ctx &ctx, const Entity &e,
                         const std::vector<std::vector<geom::Point3>> &ls) {
  const Ctx drawn = ctx.lifts ? planCtx(ctx) : ctx;
  std::vector<geom::Point2> pts;
  for (const auto &l : ls) {
    pts.clear();
    for (const geom::Point3 &q : l) pts.push_back(ctx.lifts ? planAt(ctx, q) : q.xy());
    // A run that comes back to its start is drawn closed.
    const bool closed = pts.size() > 3 && pts.front() == pts.back();
    if (closed) pts.pop_back();
    stroke(drawn, e, pts, closed);
  }
}

void SceneBuilder::face(const Ctx &ctx, const Solid &f) { lines(ctx, f, faceEdges(f)); }

void SceneBuilder::endless(const Ctx &ctx, const Entity &e) {
  const auto l = endlessLineOf(e);
  if (!l) return;
  const geom::Point2 a = xf(ctx, l->base.xy()), b = xf(ctx, l->base.xy() + l->direction.xy());
  const double len = geom::distance(a, b);
  if (!(len > 0) || !std::isfinite(len)) return;
  const geom::Point2 d = (b - a) * (1 / len);
  ScenePrim p;
  p.kind = ScenePrim::Stroke;
  p.endless = true;
  p.bothWays = l->bothWays;
  style(p, e, ctx);
  p.a = static_cast<std::uint32_t>(s.pts_.size());
  p.n = 2;
  s.pts_.push_back(a);
  s.pts_.push_back(a + d);
  // Its box runs on without end where the line does.
  constexpr double inf = std::numeric_limits<double>::infinity();
  for (int way : {1, -1}) {
    if (way < 0 && !l->bothWays) {
      itemBox.add(a);
      continue;
    }
    itemBox.add(geom::Point2{d.x == 0 ? a.x : way * d.x * inf, d.y == 0 ? a.y : way * d.y * inf});
  }
  const auto ends = endlessOutline({geom::with_z(a, 0), geom::with_z(d, 0), l->bothWays});
  itemShape.path.push_back({geom::with_z(ends[0], 0), geom::with_z(ends[1], 0), 0});
  s.prims_.push_back(p);
}

}  // namespace varnoth::cad
