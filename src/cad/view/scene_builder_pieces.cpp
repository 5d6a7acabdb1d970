// The scene builder's pieces: an entity's layer, colour, linetype and lineweight, and the
// strokes, arcs, fills, points and texts every entity kind is drawn with.

#include "cad/view/scene_builder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/fields.h"

namespace varnoth::cad {

namespace {
constexpr double kPi = geom::kPi;
}  // namespace

const std::pair<std::string, int> &SceneBuilder::layerLine(int layer) {
  if (static_cast<std::size_t>(layer) >= layerLines.size())
    layerLines.resize(static_cast<std::size_t>(layer) + 1, {std::string(1, '\0'), -3});
  auto &ll = layerLines[static_cast<std::size_t>(layer)];
  if (ll.first.size() == 1 && ll.first[0] == '\0') {
    const Layer *l = d.layer(s.layers_[static_cast<std::size_t>(layer)].name);
    ll.first = l ? FoldedName(d, l->linetype()) : std::string("CONTINUOUS");
    ll.second = l ? static_cast<int>(l->integer(370, -3)) : -3;
  }
  return ll;
}

// The scene linetype of an entity: its own, its layer's (ByLayer) or its
// reference's (ByBlock), at the drawing's, the entity's and the block
// references' scale.
std::uint16_t SceneBuilder::entityLinetype(const Entity &e, const Ctx &ctx, int layer) {
  std::string name = FoldedName(d, e.str(6, "BYLAYER"));
  if (name == "BYBLOCK") return ctx.linetype;
  if (name == "BYLAYER") name = layerLine(layer).first;
  if (name == "CONTINUOUS" || name.empty()) return 0;
  double scale = ltscale * ctx.scale * e.real(48, 1);
  if (!(scale > 0) || !std::isfinite(scale)) scale = ltscale * ctx.scale;
  if (name == lastLinetype.first && scale == lastLinetype.second) return lastLinetypeIx;
  auto key = std::pair{name, scale};
  if (auto it = linetypeIx.find(key); it != linetypeIx.end()) {
    lastLinetype = key;
    lastLinetypeIx = it->second;
    return it->second;
  }
  std::uint16_t ix = 0;
  SceneLinetype lt{name, scale, {}, 0, {}};
  if (readLinetype(name, lt) && s.linetypes_.size() < 65535) {
    ix = static_cast<std::uint16_t>(s.linetypes_.size());
    s.linetypes_.push_back(std::move(lt));
  }
  linetypeIx.emplace(key, ix);
  return ix;
}

// The dash list of a linetype, scaled; false (said once) when it is
// missing or damaged, or continuous.
bool SceneBuilder::readLinetype(const std::string &name, SceneLinetype &lt) {
  auto it = ltypes.find(name);
  std::vector<double> dashes;
  bool ok = it != ltypes.end();
  if (ok) {
    long long count = it->second->integer(73, 0);
    for (const Pair &p : it->second->pairs())
      if (p.code == 49) dashes.push_back(parseReal(p.value, std::nan("")));
    ok = count == static_cast<long long>(dashes.size()) &&
         std::all_of(dashes.begin(), dashes.end(), [](double v) { return std::isfinite(v); });
  }
  if (!ok) {
    say("线型“" + name + "”没有定义或定义有误，按连续线绘制。");
    return false;
  }
  if (dashes.empty()) return false;
  for (double v : dashes) {
    lt.dashes.push_back(v * lt.scale);
    lt.length += std::fabs(v * lt.scale);
  }
  readMarks(*it->second, lt);
  if (!(lt.length > 0)) {
    say("线型“" + name + "”的线段长度全为零，按连续线绘制。");
    return false;
  }
  return true;
}

// The text elements of a complex linetype: after an element's length
// (49) its flags (74: 1 absolute rotation, 2 text, 4 shape), then its
// scale (46), rotation (50, radians), offsets (44, 45) and text (9).
// Shapes stay gaps: their shape files are not at hand.
void SceneBuilder::readMarks(const TableEntry &e, SceneLinetype &lt) {
  long element = -1;
  int flags = 0;
  SceneLinetype::Mark mark;
  auto done = [&] {
    if (element >= 0 && (flags & 2) && !mark.text.isEmpty()) {
      mark.element = static_cast<std::size_t>(element);
      mark.absolute = flags & 1;
      if (!(mark.height > 0)) mark.height = lt.scale;
      lt.marks.push_back(mark);
    }
    mark = {};
    flags = 0;
  };
  for (const Pair &p : e.pairs()) {
    switch (p.code) {
      case 49:
        done();
        ++element;
        break;
      case 74:
        flags = static_cast<int>(parseInt(p.value, 0));
        break;
      case 46:
        mark.height = parseReal(p.value, 1) * lt.scale;
        break;
      case 50:
        mark.rotation = parseReal(p.value, 0);
        break;
      case 44:
        mark.dx = parseReal(p.value, 0) * lt.scale;
        break;
      case 45:
        mark.dy = parseReal(p.value, 0) * lt.scale;
        break;
      case 9:
        mark.text = QString::fromStdString(p.value);
        break;
      default:
        break;
    }
  }
  done();
}

std::int16_t SceneBuilder::entityLineweight(const Entity &e, const Ctx &ctx, int layer) {
  long long w = e.integer(370, -1);
  if (w == -2) return ctx.lineweight;
  if (w == -1) w = layerLine(layer).second;
  return static_cast<std::int16_t>(std::clamp<long long>(w, -3, 211));
}

// Sets a piece's layer, colour, linetype and lineweight from its entity
// (kept for the entity's next pieces under the same reference).
void SceneBuilder::style(ScenePrim &p, const Entity &e, const Ctx &ctx) {
  if (&e != styledEntity || ctx.layer != styledCtx.layer || ctx.color != styledCtx.color ||
      ctx.linetype != styledCtx.linetype || ctx.lineweight != styledCtx.lineweight ||
      ctx.scale != styledCtx.scale) {
    styled.layer = entityLayer(e, ctx);
    styled.color = entityColor(e, ctx);
    styled.linetype = entityLinetype(e, ctx, styled.layer);
    styled.lineweight = entityLineweight(e, ctx, styled.layer);
    styledEntity = &e;
    styledCtx = ctx;
  }
  p.layer = styled.layer;
  p.color = styled.color;
  p.linetype = styled.linetype;
  p.lineweight = styled.lineweight;
}

int SceneBuilder::layerOf(const std::string &name) {
  std::string key = FoldedName(d, name.empty() ? std::string("0") : name);
  auto it = layerIx.find(key);
  if (it != layerIx.end()) return it->second;
  int ix = static_cast<int>(s.layers_.size());
  s.layers_.push_back({name.empty() ? std::string("0") : name, true, 0xFFFFFF, true});
  layerIx.emplace(key, ix);
  return ix;
}

int SceneBuilder::entityLayer(const Entity &e, const Ctx &ctx) {
  std::string name = e.layer();
  if (ctx.layer >= 0 && name == "0") return ctx.layer;
  // Neighbouring entities mostly share a layer.
  if (name != lastLayerName) {
    lastLayer = layerOf(name);
    lastLayerName = std::move(name);
  }
  return lastLayer;
}

void SceneBuilder::addPoints(const Ctx &ctx, const std::vector<geom::Point2> &pts) {
  for (const auto &p : pts) {
    geom::Point2 q = xf(ctx, p);
    s.pts_.push_back(q);
    itemBox.add(q);
  }
}

// restart: the linetype's pattern starts again at each point.
void SceneBuilder::stroke(const Ctx &ctx, const Entity &e, const std::vector<geom::Point2> &pts,
                          bool closed, double width, bool restart) {
  if (pts.empty()) return;
  ScenePrim p;
  p.kind = ScenePrim::Stroke;
  p.closed = closed;
  p.restart = restart;
  style(p, e, ctx);
  p.width = static_cast<float>(width * (ctx.identity ? 1 : ctx.m.linear_scale()));
  p.a = static_cast<std::uint32_t>(s.pts_.size());
  p.n = static_cast<std::uint32_t>(pts.size());
  addPoints(ctx, pts);
  // The outline for selection.
  for (std::uint32_t i = 1; i < p.n; ++i) {
    const auto &a = s.pts_[p.a + i - 1], &b = s.pts_[p.a + i];
    itemShape.path.push_back({{a.x, a.y, 0}, {b.x, b.y, 0}, 0});
  }
  if (closed && p.n > 2) {
    const auto &a = s.pts_[p.a + p.n - 1], &b = s.pts_[p.a];
    itemShape.path.push_back({{a.x, a.y, 0}, {b.x, b.y, 0}, 0});
  }
  if (p.n == 1) {
    const auto &a = s.pts_[p.a];
    itemShape.path.push_back({{a.x, a.y, 0}, {a.x, a.y, 0}, 0});
  }
  s.prims_.push_back(p);
}

void SceneBuilder::strokeWorld(const Ctx &ctx, const Entity &e,
                               const std::vector<geom::Point3> &pts, bool closed) {
  std::vector<geom::Point2> flat;
  flat.reserve(pts.size());
  for (const geom::Point3 &q : pts) flat.push_back(ctx.lifts ? planAt(ctx, q) : q.xy());
  stroke(ctx.lifts ? planCtx(ctx) : ctx, e, flat, closed);
}

// A polyline with arcs drawn as it stands in model space: kept as its vertices and bulges
// (DrawingScene::strokePoints gives the points drawn).
void SceneBuilder::bulgedStroke(const Ctx &ctx, const Entity &e,
                                const std::vector<geom::Point2> &vertices,
                                const std::vector<double> &bulges, bool closed, double width) {
  ScenePrim p;
  p.kind = ScenePrim::Stroke;
  p.closed = closed;
  p.bulged = true;
  style(p, e, ctx);
  p.width = static_cast<float>(width);
  p.a = static_cast<std::uint32_t>(s.pts_.size());
  p.n = static_cast<std::uint32_t>(vertices.size());
  s.pts_.insert(s.pts_.end(), vertices.begin(), vertices.end());
  for (std::size_t i = 0; i < vertices.size(); i += 2)
    s.pts_.push_back({bulges[i], i + 1 < bulges.size() ? bulges[i + 1] : 0.0});
  // The outline for selection: true arcs, as for circles and arcs; the box is theirs (the
  // chords drawn lie within it).
  const std::size_t first = itemShape.path.size();
  const std::size_t n = vertices.size(), segs = closed ? n : n - 1;
  for (std::size_t i = 0; i < segs; ++i) {
    const geom::Point2 &a = vertices[i], &b = vertices[(i + 1) % n];
    itemShape.path.push_back({{a.x, a.y, 0}, {b.x, b.y, 0}, bulges[i]});
  }
  itemBox.add(geom::bbox(geom::Path(itemShape.path.begin() + static_cast<long>(first),
                                    itemShape.path.end()))
                  .xy());
  s.prims_.push_back(p);
}

// A thin circle, arc or ellipse (full: closed).
void SceneBuilder::arc(const Ctx &ctx, const Entity &e, ArcGeom g) {
  if (!ctx.identity) {
    g.c = ctx.m.apply(g.c);
    g.u = ctx.m.apply_vector(g.u);
    g.v = ctx.m.apply_vector(g.v);
  }
  const bool full = g.sweep >= 2 * kPi - 1e-12;
  ScenePrim p;
  p.kind = ScenePrim::Arc;
  p.closed = full;
  style(p, e, ctx);
  p.a = static_cast<std::uint32_t>(s.pts_.size());
  p.n = 4;
  s.pts_.insert(s.pts_.end(), {g.c, g.u, g.v, {g.t0, g.sweep}});
  itemBox.add(arcBox(g));
  // The outline for selection: true arcs where the arc is circular.
  const double lu = geom::norm(g.u), lv = geom::norm(g.v);
  const double cross = g.u.x * g.v.y - g.u.y * g.v.x;
  if (lu > 0 && std::fabs(lu - lv) <= 1e-9 * lu &&
      std::fabs(geom::dot(g.u, g.v)) <= 1e-9 * lu * lv) {
    const int pieces = std::max(1, static_cast<int>(std::ceil(g.sweep / kPi - 1e-9)));
    const double bulge = std::tan(g.sweep / pieces / 4) * (cross < 0 ? -1 : 1);
    geom::Point2 a = g.at(g.t0);
    for (int k = 1; k <= pieces; ++k) {
      geom::Point2 b = k == pieces && full ? g.at(g.t0) : g.at(g.t0 + g.sweep * k / pieces);
      itemShape.path.push_back({{a.x, a.y, 0}, {b.x, b.y, 0}, bulge});
      a = b;
    }
  } else {
    std::vector<geom::Point2> pts;
    arcPolyline(g, chordsFor(g.sweep), pts);
    for (std::size_t i = 1; i < pts.size(); ++i)
      itemShape.path.push_back({{pts[i - 1].x, pts[i - 1].y, 0}, {pts[i].x, pts[i].y, 0}, 0});
  }
  s.prims_.push_back(p);
}

// A solid fill, or (not solid) the rings of a pattern whose lines lie
// `spacing` apart (world units, kept in the piece's width).
void SceneBuilder::fill(const Ctx &ctx, const Entity &e,
                        const std::vector<std::vector<geom::Point2>> &rings, bool solid,
                        double spacing) {
  ScenePrim p;
  p.kind = solid ? ScenePrim::Fill : ScenePrim::PatternFill;
  p.width = static_cast<float>(spacing * (ctx.identity ? 1 : ctx.m.linear_scale()));
  p.layer = entityLayer(e, ctx);
  p.color = entityColor(e, ctx);
  p.a = static_cast<std::uint32_t>(s.rings_.size());
  for (const auto &r : rings) {
    if (r.size() < 3) continue;
    std::uint32_t first = static_cast<std::uint32_t>(s.pts_.size());
    addPoints(ctx, r);
    s.rings_.push_back({first, static_cast<std::uint32_t>(r.size())});
    for (std::size_t i = 0; i < r.size(); ++i) {
      const auto &a = s.pts_[first + i], &b = s.pts_[first + (i + 1) % r.size()];
      itemShape.path.push_back({{a.x, a.y, 0}, {b.x, b.y, 0}, 0});
    }
  }
  p.n = static_cast<std::uint32_t>(s.rings_.size()) - p.a;
  if (p.n == 0) return;
  itemShape.filled = true;
  s.prims_.push_back(p);
}

void SceneBuilder::point(const Ctx &ctx, const Entity &e, geom::Point2 q) {
  ScenePrim p;
  p.kind = ScenePrim::Point;
  p.layer = entityLayer(e, ctx);
  p.color = entityColor(e, ctx);
  p.a = static_cast<std::uint32_t>(s.pts_.size());
  p.n = 1;
  addPoints(ctx, {q});
  geom::Point2 w = s.pts_.back();
  itemShape.path.push_back({{w.x, w.y, 0}, {w.x, w.y, 0}, 0});
  s.prims_.push_back(p);
}

void SceneBuilder::text(const Ctx &ctx, const Entity &e, SceneText t,
                        const std::vector<TextDash> *dashes) {
  if (t.text.isEmpty()) return;
  double along = 1, across = 1;  // the dashes' scale
  // Place in world coordinates.
  if (!ctx.identity) {
    geom::Point2 a = ctx.m.apply(geom::Point2{t.x, t.y});
    geom::Point2 dir = ctx.m.apply_vector({std::cos(t.rotation), std::sin(t.rotation)});
    geom::Point2 up = ctx.m.apply_vector({-std::sin(t.rotation), std::cos(t.rotation)});
    double sx = geom::norm(dir), sy = geom::norm(up);
    // A text whose plane is seen edge on (its up along its baseline in plan) shows as a line.
    const double turn = geom::cross(dir, up);
    if (std::fabs(turn) <= 1e-9 * sx * sy) sy = 0;
    along = sx;
    across = sy;
    t.x = a.x;
    t.y = a.y;
    t.rotation = std::atan2(dir.y, dir.x);
    t.height *= sy;
    t.blockHeight *= static_cast<float>(sy);
    if (sy > 0) t.widthFactor *= sx / sy;
    t.fitLength *= sx;
    t.boxWidth *= sx;
    t.estWidth *= sx;
    // Mirrored: its exact image, turned over about its baseline.
    if (turn < 0 && sy > 0) t.upsideDown = !t.upsideDown;
  }
  ScenePrim p;
  p.kind = ScenePrim::Text;
  p.layer = entityLayer(e, ctx);
  p.color = entityColor(e, ctx);
  p.a = static_cast<std::uint32_t>(s.texts_.size());
  // Box for the index, the pick and the extents: from the anchor by the
  // alignment. A single-line text's box holds its glyphs as the view draws
  // them, the descent of a Chinese character and of g, j, p, q, y included.
  double w = t.fitLength > 0 ? t.fitLength : t.estWidth;
  double h = t.multiLine ? t.blockHeight : t.height;
  double x0 = t.hAlign == 0 ? 0 : t.hAlign == 1 ? -w / 2 : -w;
  double y0;
  // Along the baseline from the anchor, and up from the baseline.
  double left = x0, right = x0 + w, bottom = 0, top = h;
  if (t.multiLine) {
    y0 = t.vAlign == 3 ? -h : t.vAlign == 2 ? -h / 2 : 0;
  } else {
    y0 = t.vAlign == 0 ? 0 : t.vAlign == 1 ? t.height / 3 : t.vAlign == 2 ? -h / 2 : -h;
    const GlyphInk ink = glyphInk(t.fontFiles, t.text);
    // Stretched along the baseline to a fitted text's length (and up, where
    // its height follows the length), else by the width factor.
    double along = t.widthFactor, up = 1;
    if (t.fitLength > 0 && ink.advance > 0) {
      along = t.fitLength / (ink.advance * h);
      if (t.fitHeight) up = along;
    }
    const double drawn = ink.advance * h * along;
    const double start = t.fitLength > 0 || t.hAlign == 0 ? 0 : t.hAlign == 1 ? -drawn / 2 : -drawn;
    left = std::min(left, start + ink.left * h * along);
    right = std::max(right, start + ink.right * h * along);
    bottom = std::min(bottom, -ink.below * h * up);
    top = std::max(top, ink.above * h * up);
    // Slanted glyphs lean along the baseline by their height over it.
    const double lean = std::abs(std::tan(t.oblique)) * std::max(top, -bottom);
    left -= lean;
    right += lean;
  }
  const double blockTop = y0 + h, alignedX = x0;
  // Drawn backwards or upside down: turned over about the anchor.
  if (t.backwards) {
    x0 = -(x0 + w);
    std::tie(left, right) = std::pair{-right, -left};
  }
  bottom += y0;
  top += y0;
  if (t.upsideDown) {
    y0 = -(y0 + h);
    std::tie(bottom, top) = std::pair{-top, -bottom};
  }
  double c = std::cos(t.rotation), sn = std::sin(t.rotation);
  std::vector<geom::Point2> box;
  for (auto [u, v] : {std::pair{left, bottom}, {right, bottom}, {right, top}, {left, top}})
    box.push_back({t.x + u * c - v * sn, t.y + u * sn + v * c});
  for (std::size_t i = 0; i < 4; ++i) {
    itemBox.add(box[i]);
    itemShape.path.push_back(
        {{box[i].x, box[i].y, 0}, {box[(i + 1) % 4].x, box[(i + 1) % 4].y, 0}, 0});
  }
  itemShape.filled = true;
  // What stands for the text where it is too small to read: a line along
  // each of its lines at half its height (the height kept in the piece's width).
  p.width = static_cast<float>(t.height);
  p.n = static_cast<std::uint32_t>(s.pts_.size());
  auto dash = [&](double x, double length, double v) {
    const geom::Point2 a{t.x + x * c - v * sn, t.y + x * sn + v * c};
    s.pts_.push_back(a);
    s.pts_.push_back({a.x + length * c, a.y + length * sn});
  };
  const std::uint32_t lines = textDashes(t);
  if (t.dashColors && dashes) {
    // The pieces of one colour, each where it stands on its line.
    for (const TextDash &piece : *dashes) {
      TextDash d{piece.x * along, piece.width * along, piece.down * across};
      double v = blockTop - d.down;
      if (t.backwards) d.x = -(d.x + d.width);
      if (t.upsideDown) v = -v;
      dash(d.x, d.width, v);
    }
  } else if (lines == 1) {
    const double v = t.multiLine ? (t.vAlign == 3 ? -t.height / 2 : t.height / 2)
                                 : (t.vAlign == 2   ? 0
                                    : t.vAlign == 3 ? -t.height / 2
                                                    : t.height / 2);
    dash(x0, w, v);
  } else {
    const double pitch = (h - t.height) / (lines - 1);
    for (std::uint32_t k = 0; k < lines; ++k) {
      TextDash d{alignedX, w, t.height / 2 + pitch * k};
      if (dashes && k < dashes->size())
        d = {(*dashes)[k].x * along, (*dashes)[k].width * along, (*dashes)[k].down * across};
      double v = blockTop - d.down;
      if (t.backwards) d.x = -(d.x + d.width);
      if (t.upsideDown) v = -v;
      dash(d.x, d.width, v);
    }
  }
  s.texts_.push_back(std::move(t));
  s.prims_.push_back(p);
}

}  // namespace varnoth::cad
