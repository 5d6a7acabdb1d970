#include "cad/view/drawing_view.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <unordered_map>

#include "cad/geometry/entity_geometry.h"
#include "cad/view/aci.h"
#include "common/fields.h"

namespace varnoth::cad {

namespace {

constexpr double kPi = geom::kPi;
constexpr int kMaxBlockDepth = 12;

// Chords per full turn when arcs are drawn as line pieces.
int chordsFor(double sweep) {
  return std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / (2 * kPi) * 96)), 4, 400);
}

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

std::vector<geom::Point2> arcPoints(geom::Point2 c, double r, double a0, double sweep) {
  std::vector<geom::Point2> out;
  int n = chordsFor(sweep);
  out.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    double a = a0 + sweep * i / n;
    out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return out;
}

// An elliptic arc as an arc piece keeps it: c + u·cos t + v·sin t.
struct ArcGeom {
  geom::Point2 c, u, v;
  double t0 = 0, sweep = 0;
  geom::Point2 at(double t) const {
    double ct = std::cos(t), st = std::sin(t);
    return {c.x + u.x * ct + v.x * st, c.y + u.y * ct + v.y * st};
  }
  double radius() const { return std::max(geom::norm(u), geom::norm(v)); }
};

ArcGeom arcOf(const std::vector<geom::Point2> &pts, std::uint32_t a) {
  return {pts[a], pts[a + 1], pts[a + 2], pts[a + 3].x, pts[a + 3].y};
}

// Chords for an arc of the radius given in pixels: as many as keep every
// chord within a quarter pixel of the curve, never more than the 96 a full
// turn has at any size.
int arcChords(double sweep, double radiusPx) {
  int most = chordsFor(sweep);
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

}  // namespace

// ---------------------------------------------------------------------------
// ViewTransform

geom::Box2 ViewTransform::worldRect() const {
  geom::Box2 b;
  b.add(toWorld(QPointF(0, 0)));
  b.add(toWorld(QPointF(width, height)));
  return b;
}

ViewTransform ViewTransform::fit(const geom::Box2 &box, int width, int height) {
  ViewTransform v;
  v.width = std::max(1, width);
  v.height = std::max(1, height);
  if (box.empty()) {
    v.scale = 1;
    return v;
  }
  double w = std::max(box.max.x - box.min.x, 1e-6), h = std::max(box.max.y - box.min.y, 1e-6);
  v.cx = (box.min.x + box.max.x) / 2;
  v.cy = (box.min.y + box.max.y) / 2;
  v.scale = std::min(v.width / w, v.height / h) * 0.95;
  if (!(v.scale > 0) || !std::isfinite(v.scale)) v.scale = 1;
  return v;
}

// ---------------------------------------------------------------------------
// Scene building

struct SceneBuilder {
  DrawingScene &s;
  const Drawing &d;
  std::unordered_map<std::string, int> layerIx;
  std::unordered_map<std::string, const Block *> blocks;
  std::vector<std::pair<SpatialIndex::Id, SpatialIndex::Shape>> shapes;
  geom::Box2 itemBox;
  SpatialIndex::Shape itemShape;

  // What a block reference passes on to its block's entities.
  struct Ctx {
    geom::Affine m;
    int layer = -1;        // the reference's layer, for entities on layer "0"
    SceneColor color = 7;  // the reference's colour, for ByBlock
    int depth = 0;
    bool identity = true;
  };

  std::vector<std::string> usedBlocks;  // by the item being built

  SceneBuilder(DrawingScene &scene, const Drawing &drawing) : s(scene), d(drawing) {
    for (std::size_t i = 0; i < s.layers_.size(); ++i)
      layerIx.emplace(UpperAscii(s.layers_[i].name), static_cast<int>(i));
    for (const Layer *l : d.layers()) layerOf(l->name());
    for (const auto &b : d.blocks()) blocks.emplace(UpperAscii(b->name()), b.get());
  }

  int layerOf(const std::string &name) {
    std::string key = UpperAscii(name.empty() ? std::string("0") : name);
    auto it = layerIx.find(key);
    if (it != layerIx.end()) return it->second;
    int ix = static_cast<int>(s.layers_.size());
    s.layers_.push_back({name.empty() ? std::string("0") : name, true, 0xFFFFFF});
    layerIx.emplace(key, ix);
    return ix;
  }

  int entityLayer(const Entity &e, const Ctx &ctx) {
    std::string name = e.layer();
    if (ctx.layer >= 0 && name == "0") return ctx.layer;
    // Neighbouring entities mostly share a layer.
    if (name != lastLayerName) {
      lastLayer = layerOf(name);
      lastLayerName = std::move(name);
    }
    return lastLayer;
  }
  std::string lastLayerName{'\0'};  // no layer is named so
  int lastLayer = -1;

  static SceneColor entityColor(const Entity &e, const Ctx &ctx) {
    if (e.has(420)) return kTrueColorBit | (static_cast<std::uint32_t>(e.integer(420)) & 0xFFFFFF);
    int c = std::abs(e.color());
    if (c == kColorByBlock) return ctx.color;
    if (c > 256) return 256;
    return static_cast<SceneColor>(c);
  }

  geom::Point2 xf(const Ctx &ctx, geom::Point2 p) const {
    return ctx.identity ? p : ctx.m.apply(p);
  }

  void addPoints(const Ctx &ctx, const std::vector<geom::Point2> &pts) {
    for (const auto &p : pts) {
      geom::Point2 q = xf(ctx, p);
      s.pts_.push_back(q);
      itemBox.add(q);
    }
  }

  void stroke(const Ctx &ctx, const Entity &e, const std::vector<geom::Point2> &pts, bool closed,
              double width = 0) {
    if (pts.empty()) return;
    ScenePrim p;
    p.kind = ScenePrim::Stroke;
    p.closed = closed;
    p.layer = entityLayer(e, ctx);
    p.color = entityColor(e, ctx);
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

  // A thin circle, arc or ellipse (full: closed).
  void arc(const Ctx &ctx, const Entity &e, ArcGeom g) {
    if (e.real(230, 1) < 0) {  // mirrored plane: x negated
      g.c.x = -g.c.x;
      g.u.x = -g.u.x;
      g.v.x = -g.v.x;
    }
    if (!ctx.identity) {
      g.c = ctx.m.apply(g.c);
      g.u = ctx.m.apply_vector(g.u);
      g.v = ctx.m.apply_vector(g.v);
    }
    const bool full = g.sweep >= 2 * kPi - 1e-12;
    ScenePrim p;
    p.kind = ScenePrim::Arc;
    p.closed = full;
    p.layer = entityLayer(e, ctx);
    p.color = entityColor(e, ctx);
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

  void fill(const Ctx &ctx, const Entity &e, const std::vector<std::vector<geom::Point2>> &rings,
            bool solid) {
    ScenePrim p;
    p.kind = solid ? ScenePrim::Fill : ScenePrim::PatternFill;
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

  void point(const Ctx &ctx, const Entity &e, geom::Point2 q) {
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

  void text(const Ctx &ctx, const Entity &e, SceneText t) {
    if (t.text.isEmpty()) return;
    // Place in world coordinates.
    if (!ctx.identity) {
      geom::Point2 a = ctx.m.apply(geom::Point2{t.x, t.y});
      geom::Point2 dir = ctx.m.apply_vector({std::cos(t.rotation), std::sin(t.rotation)});
      geom::Point2 up = ctx.m.apply_vector({-std::sin(t.rotation), std::cos(t.rotation)});
      double sx = geom::norm(dir), sy = geom::norm(up);
      t.x = a.x;
      t.y = a.y;
      t.rotation = std::atan2(dir.y, dir.x);
      t.height *= sy;
      if (sy > 0) t.widthFactor *= sx / sy;
      t.fitLength *= sx;
      t.boxWidth *= sx;
      t.estWidth *= sx;
    }
    ScenePrim p;
    p.kind = ScenePrim::Text;
    p.layer = entityLayer(e, ctx);
    p.color = entityColor(e, ctx);
    p.a = static_cast<std::uint32_t>(s.texts_.size());
    // Box for the index and the pick: from the anchor by the alignment.
    double w = t.fitLength > 0 ? t.fitLength : t.estWidth;
    double h = t.height * (t.multiLine ? (1 + (t.lines - 1) * 5.0 / 3.0) : 1);
    double x0 = t.hAlign == 0 ? 0 : t.hAlign == 1 ? -w / 2 : -w;
    double y0;
    if (t.multiLine) {
      y0 = t.vAlign == 3 ? -h : t.vAlign == 2 ? -h / 2 : 0;
    } else {
      y0 = t.vAlign == 0 ? 0 : t.vAlign == 1 ? t.height / 3 : t.vAlign == 2 ? -h / 2 : -h;
    }
    double c = std::cos(t.rotation), sn = std::sin(t.rotation);
    std::vector<geom::Point2> box;
    for (auto [u, v] : {std::pair{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}})
      box.push_back({t.x + u * c - v * sn, t.y + u * sn + v * c});
    for (std::size_t i = 0; i < 4; ++i) {
      itemBox.add(box[i]);
      itemShape.path.push_back(
          {{box[i].x, box[i].y, 0}, {box[(i + 1) % 4].x, box[(i + 1) % 4].y, 0}, 0});
    }
    itemShape.filled = true;
    // What stands for the text where it is too small to read: a line along
    // it at half its height (the height kept in the piece's width).
    {
      double v = t.multiLine ? (t.vAlign == 3 ? -t.height / 2 : t.height / 2)
                             : (t.vAlign == 2   ? 0
                                : t.vAlign == 3 ? -t.height / 2
                                                : t.height / 2);
      geom::Point2 a{t.x + x0 * c - v * sn, t.y + x0 * sn + v * c};
      p.width = static_cast<float>(t.height);
      p.n = static_cast<std::uint32_t>(s.pts_.size());
      s.pts_.push_back(a);
      s.pts_.push_back({a.x + w * c, a.y + w * sn});
    }
    s.texts_.push_back(std::move(t));
    s.prims_.push_back(p);
  }

  // ---- entity kinds

  static std::vector<geom::Point2> ocsFix(const Entity &e, std::vector<geom::Point2> pts) {
    // Entities drawn in a mirrored plane (extrusion 0,0,-1) have x negated.
    if (e.real(230, 1) < 0)
      for (auto &p : pts) p.x = -p.x;
    return pts;
  }

  void textOf(const Ctx &ctx, const TextBase &t, const std::string *shown = nullptr) {
    SceneText st;
    st.text = QString::fromStdString(shown ? *shown : t.text());
    st.text.replace(QLatin1String("%%d"), QStringLiteral("°"), Qt::CaseInsensitive);
    st.text.replace(QLatin1String("%%c"), QStringLiteral("Ø"), Qt::CaseInsensitive);
    st.text.replace(QLatin1String("%%p"), QStringLiteral("±"), Qt::CaseInsensitive);
    st.text.replace(QLatin1String("%%u"), QString(), Qt::CaseInsensitive);
    st.text.replace(QLatin1String("%%o"), QString(), Qt::CaseInsensitive);
    st.text.replace(QLatin1String("%%%"), QStringLiteral("%"));
    st.height = t.height() > 0 ? t.height() : 2.5;
    st.rotation = t.rotation();
    st.widthFactor = t.widthFactor() > 0 ? t.widthFactor() : 1;
    st.oblique = t.oblique();
    st.estWidth = geom::text_width(shown ? *shown : t.text(), st.height, st.widthFactor);
    int hm = t.horizontalMode(), vm = t.verticalMode();
    Point3 ins = t.position(), al = t.alignmentPoint();
    if (hm == 0 && vm == 0) {
      st.x = ins.x;
      st.y = ins.y;
    } else if (hm == 3 || hm == 5) {  // aligned, fit: between the two points
      st.x = ins.x;
      st.y = ins.y;
      double dx = al.x - ins.x, dy = al.y - ins.y;
      st.fitLength = std::hypot(dx, dy);
      if (st.fitLength > 0) st.rotation = std::atan2(dy, dx);
      st.fitHeight = hm == 3;
    } else {
      st.x = al.x;
      st.y = al.y;
      st.hAlign = hm == 4 ? 1 : std::clamp(hm, 0, 2);
      st.vAlign = hm == 4 ? 2 : std::clamp(vm, 0, 3);
    }
    if (t.real(230, 1) < 0) {
      st.x = -st.x;
      st.rotation = kPi - st.rotation;
    }
    text(ctx, t, std::move(st));
  }

  void mtextOf(const Ctx &ctx, const MText &t) {
    SceneText st;
    std::string plain = mtextPlain(t.text());
    st.text = QString::fromStdString(plain);
    st.multiLine = true;
    st.height = t.height() > 0 ? t.height() : 2.5;
    st.rotation = t.rotation();
    st.boxWidth = t.width();
    Point3 p = t.position();
    st.x = p.x;
    st.y = p.y;
    int a = std::clamp(t.attachment(), 1, 9);
    st.hAlign = (a - 1) % 3;
    int row = (a - 1) / 3;  // 0 top, 1 middle, 2 bottom
    st.vAlign = row == 0 ? 3 : row == 1 ? 2 : 1;
    int lines = 1;
    double longest = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= plain.size(); ++i) {
      if (i == plain.size() || plain[i] == '\n') {
        longest = std::max(longest, geom::text_width(plain.substr(start, i - start), st.height, 1));
        if (i < plain.size()) ++lines;
        start = i + 1;
      }
    }
    st.lines = lines;
    st.estWidth = st.boxWidth > 0 ? std::min(longest, st.boxWidth) : longest;
    text(ctx, t, std::move(st));
  }

  void lwpolyline(const Ctx &ctx, const LwPolyline &pl) {
    auto vs = pl.vertices();
    if (vs.empty()) return;
    bool mirrored = pl.real(230, 1) < 0;
    std::vector<geom::Point2> pts{{mirrored ? -vs[0].x : vs[0].x, vs[0].y}};
    std::size_t segs = pl.closed() ? vs.size() : vs.size() - 1;
    double cw = pl.constantWidth();
    bool varying = false;
    double w0 = cw > 0 ? cw : -1;
    for (std::size_t i = 0; i < segs; ++i) {
      const auto &a = vs[i];
      const auto &b = vs[(i + 1) % vs.size()];
      geom::Point2 q{mirrored ? -b.x : b.x, b.y};
      bulgeArc(pts.back(), q, mirrored ? -a.bulge : a.bulge, pts);
      if (cw <= 0) {
        double w = (a.startWidth + a.endWidth) / 2;
        if (w0 < 0) w0 = w;
        if (std::fabs(w - w0) > 1e-9 || std::fabs(a.startWidth - a.endWidth) > 1e-9) varying = true;
      }
    }
    if (pl.closed() && pts.size() > 1) pts.pop_back();
    if (!varying) {
      stroke(ctx, pl, pts, pl.closed() && vs.size() > 2, std::max(0.0, w0));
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
        stroke(ctx, pl, ocsFix(pl, seg), false);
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
      fill(ctx, pl, {ocsFix(pl, left)}, true);
    }
  }

  void polyline(const Ctx &ctx, const Polyline &pl) {
    auto vs = pl.vertices();
    if (vs.empty()) return;
    bool threeD = pl.shape() != Polyline::Shape::Polyline2d;
    std::vector<geom::Point2> pts{{vs[0].p.x, vs[0].p.y}};
    std::size_t segs = pl.closed() ? vs.size() : vs.size() - 1;
    double wsum = 0;
    for (std::size_t i = 0; i < segs; ++i) {
      const auto &a = vs[i];
      const auto &b = vs[(i + 1) % vs.size()];
      bulgeArc(pts.back(), {b.p.x, b.p.y}, threeD ? 0 : a.bulge, pts);
      wsum += (a.startWidth + a.endWidth) / 2;
    }
    if (pl.closed() && pts.size() > 1) pts.pop_back();
    double w = segs ? wsum / static_cast<double>(segs) : 0;
    stroke(ctx, pl, ocsFix(pl, pts), pl.closed() && vs.size() > 2, threeD ? 0 : w);
  }

  void hatch(const Ctx &ctx, const Hatch &h) {
    std::vector<std::vector<geom::Point2>> rings;
    for (const HatchLoop &l : h.loops()) {
      std::vector<geom::Point2> r;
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
          } else {
            if (r.empty() || !(r.back() == geom::Point2{e.start.x, e.start.y}))
              r.push_back({e.start.x, e.start.y});
            r.push_back({e.end.x, e.end.y});
          }
        }
      }
      if (r.size() > 1 && r.front() == r.back()) r.pop_back();
      if (r.size() >= 3) rings.push_back(ocsFix(h, std::move(r)));
    }
    fill(ctx, h, rings, h.solidFill());
  }

  void insert(const Ctx &ctx, const Entity &e, const std::string &name, const geom::Affine &m,
              SceneColor color, int layer) {
    if (ctx.depth >= kMaxBlockDepth) return;
    std::string key = UpperAscii(name);
    auto it = blocks.find(key);
    if (usedBlocks.empty() || usedBlocks.back() != key) usedBlocks.push_back(key);
    if (it == blocks.end()) return;
    const Block &b = *it->second;
    Ctx inner;
    Point3 base = b.basePoint();
    inner.m = ctx.m * m * geom::Affine::translation({-base.x, -base.y, -base.z});
    inner.identity = false;
    inner.layer = layer;
    inner.color = color == 0 ? ctx.color : color;
    inner.depth = ctx.depth + 1;
    (void)e;
    for (const auto &child : b.entities) {
      if (child->kind() == EntityKind::AttDef) continue;  // shown only through the references
      entity(inner, *child);
    }
  }

  void entity(const Ctx &ctx, const Entity &e) {
    if (!e.visible()) return;
    switch (e.kind()) {
      case EntityKind::Line: {
        const auto &l = static_cast<const Line &>(e);
        Point3 a = l.start(), b = l.end();
        stroke(ctx, e, ocsFix(e, {{a.x, a.y}, {b.x, b.y}}), false);
        break;
      }
      case EntityKind::LwPolyline:
        lwpolyline(ctx, static_cast<const LwPolyline &>(e));
        break;
      case EntityKind::Polyline:
        polyline(ctx, static_cast<const Polyline &>(e));
        break;
      case EntityKind::Arc: {
        const auto &a = static_cast<const Arc &>(e);
        double sweep = a.endAngle() - a.startAngle();
        while (sweep <= 0) sweep += 2 * kPi;
        Point3 c = a.center();
        double r = a.radius();
        arc(ctx, e, {{c.x, c.y}, {r, 0}, {0, r}, a.startAngle(), sweep});
        break;
      }
      case EntityKind::Circle: {
        const auto &c = static_cast<const Circle &>(e);
        Point3 p = c.center();
        double r = c.radius();
        arc(ctx, e, {{p.x, p.y}, {r, 0}, {0, r}, 0, 2 * kPi});
        break;
      }
      case EntityKind::Ellipse: {
        const auto &el = static_cast<const Ellipse &>(e);
        Point3 c = el.center(), mj = el.majorAxis();
        double t0 = el.startParameter(), t1 = el.endParameter();
        while (t1 <= t0) t1 += 2 * kPi;
        geom::Point2 minor{-mj.y * el.ratio(), mj.x * el.ratio()};
        double sweep = std::fabs(t1 - t0 - 2 * kPi) < 1e-9 ? 2 * kPi : t1 - t0;
        arc(ctx, e, {{c.x, c.y}, {mj.x, mj.y}, minor, t0, sweep});
        break;
      }
      case EntityKind::Spline:
        spline(ctx, static_cast<const Spline &>(e));
        break;
      case EntityKind::Region:
        for (const auto &piece : regionOutline(e)) {
          std::vector<geom::Point2> pts;
          for (const auto &q : piece) pts.push_back(q.xy());
          stroke(ctx, e, pts, false);
        }
        break;
      case EntityKind::Point: {
        Point3 p = static_cast<const PointEntity &>(e).position();
        point(ctx, e, {p.x, p.y});
        break;
      }
      case EntityKind::Text:
      case EntityKind::Attrib:
        if (e.kind() == EntityKind::Attrib && (static_cast<const Attrib &>(e).attributeFlags() & 1))
          break;
        textOf(ctx, static_cast<const TextBase &>(e));
        break;
      case EntityKind::AttDef: {
        // A definition outside a block shows its tag.
        const auto &a = static_cast<const AttDef &>(e);
        std::string tag = a.tag();
        textOf(ctx, a, &tag);
        break;
      }
      case EntityKind::MText:
        mtextOf(ctx, static_cast<const MText &>(e));
        break;
      case EntityKind::Hatch:
        hatch(ctx, static_cast<const Hatch &>(e));
        break;
      case EntityKind::Solid: {
        auto c = static_cast<const Solid &>(e).corners();
        if (c.size() < 3) break;
        std::vector<geom::Point2> r;
        // Corners 1, 2, 4, 3 go round the shape.
        r.push_back({c[0].x, c[0].y});
        r.push_back({c[1].x, c[1].y});
        if (c.size() > 3) r.push_back({c[3].x, c[3].y});
        r.push_back({c[2].x, c[2].y});
        fill(ctx, e, {ocsFix(e, r)}, true);
        break;
      }
      case EntityKind::Image: {
        const auto &im = static_cast<const Image &>(e);
        Point3 p = im.position(), u = im.uVector(), v = im.vVector();
        double w = im.widthPixels(), h = im.heightPixels();
        geom::Point2 o{p.x - 0.5 * (u.x + v.x), p.y - 0.5 * (u.y + v.y)};
        geom::Point2 uu{u.x * w, u.y * w}, vv{v.x * h, v.y * h};
        stroke(ctx, e, {o, o + uu, o + uu + vv, o + vv}, true);
        break;
      }
      case EntityKind::Insert: {
        const auto &in = static_cast<const Insert &>(e);
        Point3 p = in.position(), sc = in.scale();
        geom::Affine m = geom::Affine::placement({p.x, p.y, p.z}, sc.x, sc.y, sc.z, in.rotation());
        if (in.real(230, 1) < 0) {
          geom::Affine flip;
          flip.a = -1;
          m = flip * m;
        }
        int cols = std::max<long long>(1, in.integer(70, 1));
        int rows = std::max<long long>(1, in.integer(71, 1));
        double cs = in.real(44), rs = in.real(45);
        int layer = entityLayer(e, ctx);
        SceneColor color = entityColor(e, ctx);
        for (int r = 0; r < std::min(rows, 100); ++r)
          for (int c = 0; c < std::min(cols, 100); ++c) {
            geom::Affine cell = m * geom::Affine::translation({c * cs / (sc.x ? sc.x : 1),
                                                               r * rs / (sc.y ? sc.y : 1), 0});
            insert(ctx, e, in.blockName(), cell, color, layer);
          }
        for (const Attrib *a : in.attribs())
          if (a->visible()) entity(ctx, *a);
        break;
      }
      case EntityKind::Other: {
        // Dimensions show their picture block; leaders their vertices.
        if (e.type() == "DIMENSION" && e.has(2)) {
          insert(ctx, e, e.str(2), geom::Affine{}, entityColor(e, ctx), entityLayer(e, ctx));
        } else if (e.type() == "LEADER") {
          std::vector<geom::Point2> pts;
          for (const Pair &p : e.pairs())
            if (p.code == 10)
              pts.push_back({parseReal(p.value), 0});
            else if (p.code == 20 && !pts.empty())
              pts.back().y = parseReal(p.value);
          stroke(ctx, e, pts, false);
        } else if (e.type() == "TRACE") {
          std::vector<geom::Point2> r;
          for (int code : {10, 11, 13, 12}) r.push_back({e.real(code), e.real(code + 10)});
          fill(ctx, e, {r}, true);
        }
        break;
      }
      default:
        break;
    }
  }

  void spline(const Ctx &ctx, const Spline &sp) {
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
    } else {
      auto F = sp.fitPoints();
      if (F.empty()) F = P;
      for (const auto &q : F) pts.push_back({q.x, q.y});
    }
    stroke(ctx, sp, ocsFix(sp, pts), (sp.flags() & 1) != 0);
  }
};

DrawingScene::DrawingScene() = default;
DrawingScene::~DrawingScene() = default;
DrawingScene::DrawingScene(DrawingScene &&) noexcept = default;
DrawingScene &DrawingScene::operator=(DrawingScene &&) noexcept = default;

bool DrawingScene::buildItem(SceneBuilder &b, const Entity &e, std::uint32_t index, SceneItem &it) {
  b.itemBox = {};
  b.itemShape = {};
  b.usedBlocks.clear();
  it = SceneItem{};
  it.handle = e.handle();
  it.primBegin = static_cast<std::uint32_t>(prims_.size());
  if (!e.inPaperSpace()) b.entity(SceneBuilder::Ctx{}, e);
  for (const std::string &name : b.usedBlocks) blockUsers_[name].push_back(index);
  it.primEnd = static_cast<std::uint32_t>(prims_.size());
  if (it.primEnd == it.primBegin || b.itemBox.empty()) {
    // Nothing drawn: the pieces made (if any) are dropped again.
    prims_.resize(it.primBegin);
    it.primEnd = it.primBegin;
    it.box = {};
    return false;
  }
  it.box = b.itemBox;
  for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k)
    if (prims_[k].kind == ScenePrim::Fill || prims_[k].kind == ScenePrim::PatternFill ||
        (prims_[k].kind == ScenePrim::Stroke && prims_[k].width > 0))
      it.under = true;
  return true;
}

void DrawingScene::build(const Drawing *d) {
  items_.clear();
  order_.clear();
  rank_.clear();
  prims_.clear();
  pts_.clear();
  rings_.clear();
  texts_.clear();
  layers_.clear();
  extents_ = {};
  index_.clear();
  byHandle_.clear();
  blockUsers_.clear();
  garbage_ = 0;
  extentsStale_ = false;
  lastBuilt_ = 0;
  ++generation_;
  source_ = d;
  revision_ = d ? d->revision() : 0;
  if (!d) return;
  SceneBuilder b(*this, *d);
  std::vector<std::pair<SpatialIndex::Id, SpatialIndex::Shape>> shapes;
  shapes.reserve(d->modelSpace().size());
  items_.reserve(d->modelSpace().size());
  byHandle_.reserve(d->modelSpace().size());
  SceneItem it;
  for (const auto &e : d->modelSpace()) {
    if (e->inPaperSpace()) continue;
    const auto index = static_cast<std::uint32_t>(items_.size());
    ++lastBuilt_;
    if (!buildItem(b, *e, index, it)) continue;
    extents_.add(it.box);
    shapes.emplace_back(index, std::move(b.itemShape));
    byHandle_[it.handle] = index;
    items_.push_back(it);
  }
  index_.rebuild(std::move(shapes));
  finish(*d);
}

void DrawingScene::finish(const Drawing &d) {
  pdmode = static_cast<int>(d.intVariable("$PDMODE", 0));
  pdsize = d.realVariable("$PDSIZE", 0);
  updateLayers(d);
}

void DrawingScene::kill(std::uint32_t index) {
  SceneItem &it = items_[index];
  auto h = byHandle_.find(it.handle);
  if (h != byHandle_.end() && h->second == index) byHandle_.erase(h);
  index_.remove(index);
  garbage_ += it.primEnd - it.primBegin;
  // The extents shrink only when an item on their edge goes.
  if (!it.box.empty() && (it.box.min.x <= extents_.min.x || it.box.min.y <= extents_.min.y ||
                          it.box.max.x >= extents_.max.x || it.box.max.y >= extents_.max.y))
    extentsStale_ = true;
  it.primEnd = it.primBegin;
  it.box = {};
  it.under = false;
  it.handle = 0;
}

void DrawingScene::update(const Drawing *d) {
  std::vector<std::uint64_t> log;
  if (!d || d != source_ || !d->changesSince(revision_, log) ||
      log.size() > std::max<std::size_t>(20000, byHandle_.size() / 2)) {
    build(d);
    return;
  }
  lastBuilt_ = 0;
  revision_ = d->revision();
  if (log.empty()) {
    // Header variables are not logged: the point marks may still change.
    const int mode = pdmode;
    const double size = pdsize;
    finish(*d);
    if (mode != pdmode || size != pdsize) ++generation_;
    return;
  }
  ++generation_;
  const std::uint64_t msOwner = d->modelSpace().ownerHandle();
  std::vector<std::uint32_t> rebuild;
  std::vector<std::uint64_t> added;  // model-space entities the scene does not hold
  std::set<std::string> changedBlocks;
  auto entityItem = [&](std::uint64_t h) {
    auto it = byHandle_.find(h);
    return it == byHandle_.end() ? -1L : static_cast<long>(it->second);
  };
  for (std::uint64_t raw : log) {
    const std::uint64_t h = raw & ~Drawing::kRemoved;
    if (h == 0) continue;
    if (raw & Drawing::kRemoved) {
      if (long i = entityItem(h); i >= 0) kill(static_cast<std::uint32_t>(i));
      continue;
    }
    Record *r = d->handleToObject(h);
    if (!r) continue;  // taken out again later
    if (long i = entityItem(h); i >= 0) {
      rebuild.push_back(static_cast<std::uint32_t>(i));
      continue;
    }
    // Where the record lives: up the owners to model space, a block or an
    // entity the scene holds (a vertex, an attribute).
    const Record *x = r;
    for (int depth = 0; depth < 16 && x; ++depth) {
      std::uint64_t owner = x->ownerHandle();
      if (owner == 0) {
        // Files without owners: an entity the scene does not know may be
        // new in model space; anything else needs a full look.
        if (dynamic_cast<const Entity *>(x)) added.push_back(x->handle());
        break;
      }
      if (owner == msOwner) {
        if (long i = entityItem(x->handle()); i >= 0)
          rebuild.push_back(static_cast<std::uint32_t>(i));
        else
          added.push_back(x->handle());
        break;
      }
      if (long i = entityItem(owner); i >= 0) {
        rebuild.push_back(static_cast<std::uint32_t>(i));
        break;
      }
      const Record *o = d->handleToObject(owner);
      if (o && o->type() == "BLOCK_RECORD") {
        changedBlocks.insert(UpperAscii(o->str(2)));
        break;
      }
      if (!dynamic_cast<const Entity *>(o)) break;  // tables, dictionaries: not drawn
      x = o;
    }
  }

  SceneBuilder b(*this, *d);
  SceneItem it;
  auto rebuildItem = [&](std::uint32_t index) {
    const std::uint64_t h = items_[index].handle;
    if (h == 0) return;
    const auto *e = dynamic_cast<const Entity *>(d->handleToObject(h));
    kill(index);
    if (!e) return;
    ++lastBuilt_;
    if (!buildItem(b, *e, index, it)) return;
    items_[index] = it;
    extents_.add(it.box);
    byHandle_[h] = index;
    index_.insert(index, std::move(b.itemShape));
  };
  for (const std::string &name : changedBlocks) {
    auto users = blockUsers_.find(name);
    if (users == blockUsers_.end()) continue;
    std::vector<std::uint32_t> list = std::move(users->second);
    blockUsers_.erase(users);
    rebuild.insert(rebuild.end(), list.begin(), list.end());
  }
  std::sort(rebuild.begin(), rebuild.end());
  rebuild.erase(std::unique(rebuild.begin(), rebuild.end()), rebuild.end());
  for (std::uint32_t index : rebuild) rebuildItem(index);

  // New entities stand at the end of model space: take them from there.
  if (!added.empty()) {
    const EntityList &ms = d->modelSpace();
    std::size_t first = ms.size();
    while (first > 0 && entityItem(ms.at(first - 1).handle()) < 0) --first;
    for (std::size_t k = first; k < ms.size(); ++k) {
      const Entity &e = ms.at(k);
      if (e.inPaperSpace()) continue;
      const auto index = static_cast<std::uint32_t>(items_.size());
      ++lastBuilt_;
      if (!buildItem(b, e, index, it)) continue;
      byHandle_[it.handle] = index;
      index_.insert(index, std::move(b.itemShape));
      extents_.add(it.box);
      items_.push_back(it);
      if (!order_.empty()) {
        rank_.push_back(static_cast<std::uint32_t>(order_.size()));
        order_.push_back(index);
      }
    }
    // One put back elsewhere than at the end (an undone erase) gets a new
    // item, drawn at its place in model space. An entity of a file without
    // owners may lie in a block: build everything.
    bool moved = false;
    for (std::uint64_t h : added) {
      const auto *e = dynamic_cast<const Entity *>(d->handleToObject(h));
      if (!e || e->inPaperSpace() || entityItem(h) >= 0) continue;
      if (e->ownerHandle() != msOwner || msOwner == 0) {
        build(d);
        return;
      }
      const auto index = static_cast<std::uint32_t>(items_.size());
      ++lastBuilt_;
      if (!buildItem(b, *e, index, it)) continue;
      byHandle_[it.handle] = index;
      index_.insert(index, std::move(b.itemShape));
      extents_.add(it.box);
      items_.push_back(it);
      moved = true;
    }
    if (moved) reorder(*d);
  }
  if (extentsStale_) {
    extents_ = {};
    for (const SceneItem &item : items_)
      if (item.handle != 0) extents_.add(item.box);
    extentsStale_ = false;
  }
  if (garbage_ > prims_.size() / 2 + 1024) compact();
  finish(*d);
}

void DrawingScene::reorder(const Drawing &d) {
  order_.clear();
  order_.reserve(byHandle_.size());
  for (const auto &e : d.modelSpace()) {
    auto it = byHandle_.find(e->handle());
    if (it != byHandle_.end()) order_.push_back(it->second);
  }
  // Dead items are drawn nowhere; they sort last.
  rank_.assign(items_.size(), std::numeric_limits<std::uint32_t>::max());
  for (std::size_t k = 0; k < order_.size(); ++k) rank_[order_[k]] = static_cast<std::uint32_t>(k);
}

std::vector<std::uint32_t> DrawingScene::drawOrder() const {
  if (!order_.empty()) return order_;
  std::vector<std::uint32_t> out;
  out.reserve(byHandle_.size());
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].handle != 0) out.push_back(static_cast<std::uint32_t>(i));
  return out;
}

void DrawingScene::sortByDrawOrder(std::vector<std::uint64_t> &items) const {
  if (order_.empty()) {
    std::sort(items.begin(), items.end());
    return;
  }
  std::sort(items.begin(), items.end(), [&](std::uint64_t a, std::uint64_t b) {
    return rank_[static_cast<std::size_t>(a)] < rank_[static_cast<std::size_t>(b)];
  });
}

void DrawingScene::compact() {
  std::vector<ScenePrim> prims;
  std::vector<geom::Point2> pts;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rings;
  std::vector<SceneText> texts;
  prims.reserve(prims_.size() - garbage_);
  for (SceneItem &it : items_) {
    const auto begin = static_cast<std::uint32_t>(prims.size());
    for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k) {
      ScenePrim p = prims_[k];
      switch (p.kind) {
        case ScenePrim::Fill:
        case ScenePrim::PatternFill: {
          const auto a = static_cast<std::uint32_t>(rings.size());
          for (std::uint32_t r = 0; r < p.n; ++r) {
            auto [first, count] = rings_[p.a + r];
            rings.emplace_back(static_cast<std::uint32_t>(pts.size()), count);
            pts.insert(pts.end(), pts_.begin() + first, pts_.begin() + first + count);
          }
          p.a = a;
          break;
        }
        case ScenePrim::Text:
          texts.push_back(std::move(texts_[p.a]));
          p.a = static_cast<std::uint32_t>(texts.size() - 1);
          pts.insert(pts.end(), pts_.begin() + p.n, pts_.begin() + p.n + 2);
          p.n = static_cast<std::uint32_t>(pts.size() - 2);
          break;
        default: {
          const auto a = static_cast<std::uint32_t>(pts.size());
          pts.insert(pts.end(), pts_.begin() + p.a, pts_.begin() + p.a + p.n);
          p.a = a;
          break;
        }
      }
      prims.push_back(p);
    }
    it.primBegin = begin;
    it.primEnd = static_cast<std::uint32_t>(prims.size());
  }
  prims_ = std::move(prims);
  pts_ = std::move(pts);
  rings_ = std::move(rings);
  texts_ = std::move(texts);
  garbage_ = 0;
}

void DrawingScene::updateLayers(const Drawing &d) {
  for (SceneLayer &l : layers_) {
    const Layer *layer = d.layer(l.name);
    if (!layer) {
      l.visible = true;
      l.rgb = 0xFFFFFF;
      continue;
    }
    l.visible = layer->isOn() && !layer->frozen();
    l.rgb = layer->has(420) ? static_cast<std::uint32_t>(layer->integer(420)) & 0xFFFFFF
                            : aciScreenRgb(layer->color());
  }
}

bool DrawingScene::itemVisible(std::size_t item) const {
  const SceneItem &it = items_[item];
  for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k)
    if (layers_[static_cast<std::size_t>(prims_[k].layer)].visible) return true;
  return false;
}

std::uint32_t DrawingScene::rgbOf(const ScenePrim &p) const {
  if (p.color & kTrueColorBit) return p.color & 0xFFFFFF;
  if (p.color == 256) return layers_[static_cast<std::size_t>(p.layer)].rgb;
  return aciScreenRgb(static_cast<int>(p.color));
}

// ---------------------------------------------------------------------------
// Rendering

QString drawingFontFamily() {
  static const QString family = [] {
    const QStringList candidates{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                                 QStringLiteral("WenQuanYi Micro Hei"),
                                 QStringLiteral("Noto Serif CJK SC"),
                                 QStringLiteral("AR PL UMing CN")};
    const QStringList have = QFontDatabase::families();
    for (const QString &c : candidates)
      if (have.contains(c)) return c;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  }();
  return family;
}

namespace {

QColor qcolor(std::uint32_t rgb) { return QColor::fromRgb(rgb); }

// One-pixel lines and dots written straight into a 32-bit image: far
// quicker than the paint engine for the many short pieces of a map.
class PixelCanvas {
 public:
  explicit PixelCanvas(QImage &img)
      : bits_(reinterpret_cast<std::uint32_t *>(img.bits())),
        stride_(img.bytesPerLine() / 4),
        w_(img.width()),
        h_(img.height()) {}

  void dot(double x, double y, std::uint32_t rgb) {
    int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    if (ix >= 0 && iy >= 0 && ix < w_ && iy < h_)
      bits_[static_cast<std::size_t>(iy) * static_cast<std::size_t>(stride_) +
            static_cast<std::size_t>(ix)] = 0xFF000000u | rgb;
  }

  void line(double x0, double y0, double x1, double y1, std::uint32_t rgb) {
    // Clip to the image (Liang–Barsky), then step along the longer axis.
    const double xmax = w_ - 0.001, ymax = h_ - 0.001;
    // Most pieces lie wholly inside: no clipping then.
    if (x0 >= 0 && y0 >= 0 && x1 >= 0 && y1 >= 0 && x0 <= xmax && x1 <= xmax && y0 <= ymax &&
        y1 <= ymax) {
      run(x0, y0, x1, y1, 0xFF000000u | rgb);
      return;
    }
    double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
    auto clip = [&](double p, double q) {
      if (p == 0) return q >= 0;
      double r = q / p;
      if (p < 0) {
        if (r > t1) return false;
        if (r > t0) t0 = r;
      } else {
        if (r < t0) return false;
        if (r < t1) t1 = r;
      }
      return true;
    };
    if (!clip(-dx, x0) || !clip(dx, xmax - x0) || !clip(-dy, y0) || !clip(dy, ymax - y0)) return;
    run(x0 + t0 * dx, y0 + t0 * dy, x0 + t1 * dx, y0 + t1 * dy, 0xFF000000u | rgb);
  }

 private:
  // A line whose ends lie inside the image, stepped along its longer axis
  // in fixed point (16 fractional bits); plain truncation floors there.
  void run(double ax, double ay, double bx, double by, std::uint32_t c) {
    const double ddx = bx - ax, ddy = by - ay;
    const int n = static_cast<int>(std::max(std::fabs(ddx), std::fabs(ddy)));
    long fx = static_cast<long>(ax * 65536.0), fy = static_cast<long>(ay * 65536.0);
    if (n == 0) {
      put(fx >> 16, fy >> 16, c);
      return;
    }
    const double step = 65536.0 / n;
    const long sx = static_cast<long>(ddx * step), sy = static_cast<long>(ddy * step);
    for (int k = 0; k <= n; ++k) {
      put(fx >> 16, fy >> 16, c);
      fx += sx;
      fy += sy;
    }
  }
  void put(long ix, long iy, std::uint32_t c) {
    // Rounding in the steps may reach one pixel past an edge.
    if (static_cast<unsigned long>(ix) < static_cast<unsigned long>(w_) &&
        static_cast<unsigned long>(iy) < static_cast<unsigned long>(h_))
      bits_[static_cast<std::size_t>(iy) * static_cast<std::size_t>(stride_) +
            static_cast<std::size_t>(ix)] = c;
  }

  std::uint32_t *bits_;
  int stride_, w_, h_;
};

void drawPointMark(QPainter &g, QPointF c, int mode, double sizePx, std::uint32_t rgb) {
  QPen pen(qcolor(rgb), 0);
  g.setPen(pen);
  g.setBrush(Qt::NoBrush);
  double r = sizePx / 2;
  switch (mode & 7) {
    case 0:
      g.drawPoint(c);
      break;
    case 1:
      break;
    case 2:
      g.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
      g.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
      break;
    case 3:
      g.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
      g.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
      break;
    case 4:
      g.drawLine(c, QPointF(c.x(), c.y() - r));
      break;
    default:
      g.drawPoint(c);
      break;
  }
  if (mode & 32) g.drawEllipse(c, r, r);
  if (mode & 64) g.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
}

}  // namespace

void renderScene(QImage &image, const DrawingScene &scene, const ViewTransform &view,
                 const RenderOptions &options) {
  if (image.format() != QImage::Format_RGB32 &&
      image.format() != QImage::Format_ARGB32_Premultiplied &&
      image.format() != QImage::Format_ARGB32) {
    QImage tmp(image.size(), QImage::Format_RGB32);
    renderScene(tmp, scene, view, options);
    QPainter g(&image);
    g.drawImage(0, 0, tmp);
    return;
  }
  image.fill(QColor::fromRgb(options.background));
  const auto &items = scene.items();
  if (items.empty()) return;
  const geom::Box2 rect = view.worldRect();
  const auto &prims = scene.prims();
  const auto &pts = scene.points();
  const auto &layers = scene.layers();
  const double s = view.scale;
  const double ox = view.width / 2.0 - view.cx * s, oy = view.height / 2.0 + view.cy * s;
  auto scr = [&](const geom::Point2 &p) { return QPointF(ox + p.x * s, oy - p.y * s); };

  // The items to draw in drawing order: from the index, or every item when
  // the view shows most of the drawing (a scan is then cheaper).
  std::vector<std::uint32_t> shownItems;
  {
    const geom::Box2 &ext = scene.extents();
    double extArea = (ext.max.x - ext.min.x) * (ext.max.y - ext.min.y);
    double ix0 = std::max(rect.min.x, ext.min.x), ix1 = std::min(rect.max.x, ext.max.x);
    double iy0 = std::max(rect.min.y, ext.min.y), iy1 = std::min(rect.max.y, ext.max.y);
    double shown = (ix1 > ix0 && iy1 > iy0) ? (ix1 - ix0) * (iy1 - iy0) : 0;
    if (extArea <= 0 || shown > 0.3 * extArea) {
      shownItems.reserve(items.size());
      if (scene.reordered()) {
        for (std::uint32_t i : scene.drawOrder())
          if (rect.intersects(items[i].box)) shownItems.push_back(i);
      } else {
        for (std::size_t i = 0; i < items.size(); ++i)
          if (rect.intersects(items[i].box)) shownItems.push_back(static_cast<std::uint32_t>(i));
      }
    } else {
      auto ids = scene.index().candidates(rect);
      scene.sortByDrawOrder(ids);
      for (auto id : ids) shownItems.push_back(static_cast<std::uint32_t>(id));
    }
  }
  const double minPx = 1.5;
  auto tiny = [&](const SceneItem &it) {
    return (it.box.max.x - it.box.min.x) * s < minPx && (it.box.max.y - it.box.min.y) * s < minPx;
  };

  // Pass 1: fills and wide strokes, in drawing order, under everything else.
  {
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing, false);
    for (std::uint32_t i : shownItems) {
      const SceneItem &it = items[i];
      if (!it.under || tiny(it)) continue;
      for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k) {
        const ScenePrim &p = prims[k];
        if (!layers[static_cast<std::size_t>(p.layer)].visible) continue;
        if (p.kind == ScenePrim::Fill || p.kind == ScenePrim::PatternFill) {
          QPainterPath path;
          path.setFillRule(Qt::OddEvenFill);
          for (std::uint32_t r = 0; r < p.n; ++r) {
            auto [first, count] = scene.rings()[p.a + r];
            QPolygonF poly;
            poly.reserve(static_cast<int>(count));
            for (std::uint32_t j = 0; j < count; ++j) poly.push_back(scr(pts[first + j]));
            path.addPolygon(poly);
            path.closeSubpath();
          }
          QColor c = qcolor(scene.rgbOf(p));
          g.setPen(Qt::NoPen);
          g.setBrush(p.kind == ScenePrim::Fill ? QBrush(c) : QBrush(c, Qt::BDiagPattern));
          g.drawPath(path);
        } else if (p.kind == ScenePrim::Stroke && p.width * s >= minPx) {
          QPolygonF poly;
          poly.reserve(static_cast<int>(p.n));
          for (std::uint32_t j = 0; j < p.n; ++j) poly.push_back(scr(pts[p.a + j]));
          g.setPen(
              QPen(qcolor(scene.rgbOf(p)), p.width * s, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
          g.setBrush(Qt::NoBrush);
          if (p.closed)
            g.drawPolygon(poly);
          else
            g.drawPolyline(poly);
        }
      }
    }
  }

  // Pass 2: thin strokes and the dots of tiny items, straight into the pixels.
  PixelCanvas px(image);
  std::vector<geom::Point2> arcPts;
  std::vector<const ScenePrim *> texts, marks;
  std::vector<std::size_t> highlighted;
  for (std::uint32_t i : shownItems) {
    const SceneItem &it = items[i];
    if (options.highlighted && options.highlighted->count(i)) highlighted.push_back(i);
    if (tiny(it)) {
      // One dot in the colour of its first shown piece.
      for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k) {
        const ScenePrim &p = prims[k];
        if (!layers[static_cast<std::size_t>(p.layer)].visible) continue;
        if (p.kind == ScenePrim::Point) {  // a point keeps its mark's size
          marks.push_back(&p);
          break;
        }
        px.dot(ox + (it.box.min.x + it.box.max.x) / 2 * s,
               oy - (it.box.min.y + it.box.max.y) / 2 * s, scene.rgbOf(p));
        break;
      }
      continue;
    }
    for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k) {
      const ScenePrim &p = prims[k];
      if (!layers[static_cast<std::size_t>(p.layer)].visible) continue;
      switch (p.kind) {
        case ScenePrim::Stroke: {
          if (p.width * s >= minPx) break;
          std::uint32_t rgb = scene.rgbOf(p);
          const geom::Point2 *q = &pts[p.a];
          double x0 = ox + q[0].x * s, y0 = oy - q[0].y * s;
          if (p.n == 1) {
            px.dot(x0, y0, rgb);
            break;
          }
          double fx = x0, fy = y0;
          for (std::uint32_t j = 1; j < p.n; ++j) {
            double x1 = ox + q[j].x * s, y1 = oy - q[j].y * s;
            // Points closer than a pixel to the last one drawn add nothing.
            if (j + 1 < p.n && std::fabs(x1 - x0) < 0.8 && std::fabs(y1 - y0) < 0.8) continue;
            px.line(x0, y0, x1, y1, rgb);
            x0 = x1;
            y0 = y1;
          }
          if (p.closed) px.line(x0, y0, fx, fy, rgb);
          break;
        }
        case ScenePrim::Text: {
          if (p.width * s >= 4) {
            texts.push_back(&p);
            break;
          }
          // Too small to read: a line along the text.
          const geom::Point2 &a = pts[p.n], &b = pts[p.n + 1];
          QPointF sa = scr(a), sb = scr(b);
          if (geom::distance(a, b) * s < 1)
            px.dot(sa.x(), sa.y(), scene.rgbOf(p));
          else
            px.line(sa.x(), sa.y(), sb.x(), sb.y(), scene.rgbOf(p));
          break;
        }
        case ScenePrim::Arc: {
          const ArcGeom ag = arcOf(pts, p.a);
          arcPolyline(ag, arcChords(ag.sweep, ag.radius() * s), arcPts);
          const std::uint32_t rgb = scene.rgbOf(p);
          double x0 = ox + arcPts[0].x * s, y0 = oy - arcPts[0].y * s;
          for (std::size_t j = 1; j < arcPts.size(); ++j) {
            double x1 = ox + arcPts[j].x * s, y1 = oy - arcPts[j].y * s;
            px.line(x0, y0, x1, y1, rgb);
            x0 = x1;
            y0 = y1;
          }
          break;
        }
        case ScenePrim::Point:
          marks.push_back(&p);
          break;
        default:
          break;
      }
    }
  }

  QPainter g(&image);
  g.setRenderHint(QPainter::Antialiasing, false);
  std::unordered_map<int, QFont> fonts;
  const std::vector<const ScenePrim *> &readable = texts;
  // Texts large enough to read.
  const QString family = options.fontFamily.isEmpty() ? drawingFontFamily() : options.fontFamily;
  for (const ScenePrim *p : readable) {
    const SceneText &t = scene.texts()[p->a];
    double hpx = t.height * s;
    // The text height is the height of capitals; the font's em is larger.
    int px = std::clamp(static_cast<int>(std::lround(hpx * 1.2)), 1, 4000);
    auto fit = fonts.find(px);
    if (fit == fonts.end()) {
      QFont f(family);
      f.setPixelSize(px);
      f.setHintingPreference(QFont::PreferNoHinting);
      fit = fonts.emplace(px, f).first;
    }
    const QFont &font = fit->second;
    g.setFont(font);
    g.setPen(qcolor(scene.rgbOf(*p)));
    QPointF anchor = scr({t.x, t.y});
    QTransform tr;
    tr.translate(anchor.x(), anchor.y());
    tr.rotateRadians(-t.rotation);
    if (t.oblique != 0) tr.shear(-std::tan(t.oblique), 0);
    double sx = t.widthFactor;
    double scaleH = 1;
    QFontMetricsF fm(font);
    if (t.fitLength > 0) {
      double adv = fm.horizontalAdvance(t.text);
      if (adv > 0) {
        sx = t.fitLength * s / adv;
        if (t.fitHeight) scaleH = sx;
      }
    }
    tr.scale(sx, scaleH);
    g.setTransform(tr);
    if (t.multiLine) {
      double boxW = t.boxWidth > 0 ? t.boxWidth * s / sx : 1e6;
      int flags = (t.hAlign == 0   ? Qt::AlignLeft
                   : t.hAlign == 1 ? Qt::AlignHCenter
                                   : Qt::AlignRight);
      if (t.boxWidth > 0) flags |= Qt::TextWordWrap;
      QRectF bound = g.boundingRect(QRectF(0, 0, boxW, 1e6), flags, t.text);
      double x = t.hAlign == 0 ? 0 : t.hAlign == 1 ? -bound.width() / 2 : -bound.width();
      double y = t.vAlign == 3 ? 0 : t.vAlign == 2 ? -bound.height() / 2 : -bound.height();
      // The first line's capitals start at the top.
      y -= fm.ascent() - hpx;
      g.drawText(QRectF(x, y, bound.width() + 1, bound.height() + 1), flags, t.text);
    } else {
      double x = 0;
      if (t.hAlign != 0 && t.fitLength <= 0) {
        double adv = fm.horizontalAdvance(t.text);
        x = t.hAlign == 1 ? -adv / 2 : -adv;
      }
      double y = t.vAlign == 0 ? 0 : t.vAlign == 1 ? -hpx / 3 : t.vAlign == 2 ? hpx / 2 : hpx;
      g.drawText(QPointF(x, y), t.text);
    }
    g.resetTransform();
  }

  // Point marks.
  double markPx = scene.pdsize > 0   ? scene.pdsize * s
                  : scene.pdsize < 0 ? -scene.pdsize / 100.0 * view.height
                                     : 0.05 * view.height;
  for (const ScenePrim *p : marks)
    drawPointMark(g, scr(pts[p->a]), scene.pdmode, markPx, scene.rgbOf(*p));

  // The selection, dashed over the drawing.
  for (std::size_t i : highlighted) {
    const SceneItem &it = items[i];
    for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k) {
      const ScenePrim &p = prims[k];
      if (!layers[static_cast<std::size_t>(p.layer)].visible) continue;
      QPen pen(qcolor(scene.rgbOf(p)), 2, Qt::DashLine);
      g.setPen(pen);
      g.setBrush(Qt::NoBrush);
      if (p.kind == ScenePrim::Arc) {
        const ArcGeom ag = arcOf(pts, p.a);
        arcPolyline(ag, arcChords(ag.sweep, ag.radius() * s), arcPts);
        QPolygonF poly;
        for (const auto &q : arcPts) poly.push_back(scr(q));
        g.drawPolyline(poly);
      } else if (p.kind == ScenePrim::Stroke) {
        QPolygonF poly;
        for (std::uint32_t j = 0; j < p.n; ++j) poly.push_back(scr(pts[p.a + j]));
        if (p.closed)
          g.drawPolygon(poly);
        else
          g.drawPolyline(poly);
      } else if (p.kind == ScenePrim::Fill || p.kind == ScenePrim::PatternFill) {
        for (std::uint32_t r = 0; r < p.n; ++r) {
          auto [first, count] = scene.rings()[p.a + r];
          QPolygonF poly;
          for (std::uint32_t j = 0; j < count; ++j) poly.push_back(scr(pts[first + j]));
          g.drawPolygon(poly);
        }
      }
    }
    if (it.primEnd > it.primBegin &&
        std::any_of(prims.begin() + it.primBegin, prims.begin() + it.primEnd,
                    [](const ScenePrim &p) { return p.kind == ScenePrim::Text; })) {
      QPen pen(QColor(200, 200, 200), 1, Qt::DashLine);
      g.setPen(pen);
      g.drawRect(QRectF(scr({it.box.min.x, it.box.max.y}), scr({it.box.max.x, it.box.min.y})));
    }
  }
}

// ---------------------------------------------------------------------------
// Picks and snaps

namespace {

double segDist(geom::Point2 p, geom::Point2 a, geom::Point2 b) {
  geom::Point2 d = b - a;
  double l2 = geom::dot(d, d);
  double t = l2 > 0 ? std::clamp(geom::dot(p - a, d) / l2, 0.0, 1.0) : 0;
  return geom::distance(p, a + d * t);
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

// Distance from q to the item as drawn; 0 inside texts and fills.
double itemDistance(const DrawingScene &scene, std::size_t i, geom::Point2 q) {
  const SceneItem &it = scene.items()[i];
  const auto &pts = scene.points();
  double best = std::numeric_limits<double>::infinity();
  for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k) {
    const ScenePrim &p = scene.prims()[k];
    if (!scene.layers()[static_cast<std::size_t>(p.layer)].visible) continue;
    switch (p.kind) {
      case ScenePrim::Stroke:
        if (p.n == 1) best = std::min(best, geom::distance(q, pts[p.a]));
        for (std::uint32_t j = 1; j < p.n; ++j)
          best = std::min(best, segDist(q, pts[p.a + j - 1], pts[p.a + j]) - p.width / 2);
        if (p.closed && p.n > 2) best = std::min(best, segDist(q, pts[p.a + p.n - 1], pts[p.a]));
        break;
      case ScenePrim::Point:
        best = std::min(best, geom::distance(q, pts[p.a]));
        break;
      case ScenePrim::Arc: {
        const ArcGeom ag = arcOf(pts, p.a);
        std::vector<geom::Point2> line;
        arcPolyline(ag, chordsFor(ag.sweep), line);
        for (std::size_t j = 1; j < line.size(); ++j)
          best = std::min(best, segDist(q, line[j - 1], line[j]));
        break;
      }
      case ScenePrim::Fill:
      case ScenePrim::PatternFill: {
        int inside = 0;
        for (std::uint32_t r = 0; r < p.n; ++r) {
          auto [first, count] = scene.rings()[p.a + r];
          if (inRing(q, pts, first, count)) ++inside;
          for (std::uint32_t j = 0; j < count; ++j)
            best = std::min(best, segDist(q, pts[first + j], pts[first + (j + 1) % count]));
        }
        if (inside % 2) best = 0;
        break;
      }
      case ScenePrim::Text: {
        // The text's box is the item's box for a lone text; test the box.
        if (it.box.contains(q)) best = 0;
        break;
      }
    }
  }
  return std::max(0.0, best);
}

}  // namespace

long pickItem(const DrawingScene &scene, geom::Point2 q, double tol) {
  geom::Box2 box{{q.x - tol, q.y - tol}, {q.x + tol, q.y + tol}};
  long best = -1;
  double bestD = tol;
  for (auto id : scene.index().candidates(box)) {
    std::size_t i = static_cast<std::size_t>(id);
    double d = itemDistance(scene, i, q);
    if (d < bestD ||
        (d == bestD && (best < 0 || !scene.drawnBefore(i, static_cast<std::size_t>(best))))) {
      // ties: the item drawn later, on top
      bestD = d;
      best = static_cast<long>(i);
    }
  }
  return best;
}

std::optional<SnapPoint> findSnap(const Drawing &d, const DrawingScene &scene, geom::Point2 q,
                                  double tol, int osmode) {
  if (osmode <= 0 || (osmode & kSnapOff)) return std::nullopt;
  geom::Box2 box{{q.x - tol, q.y - tol}, {q.x + tol, q.y + tol}};
  std::vector<const Entity *> near;
  for (auto id : scene.index().candidates(box)) {
    std::size_t i = static_cast<std::size_t>(id);
    if (!scene.itemVisible(i)) continue;
    if (const auto *e = dynamic_cast<const Entity *>(d.handleToObject(scene.items()[i].handle)))
      near.push_back(e);
  }
  return findSnap(near, q, tol, osmode);
}

// ---------------------------------------------------------------------------
// DrawingView

DrawingView::DrawingView(QWidget *parent) : QWidget(parent) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::CrossCursor);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(200, 150);
  view_.width = std::max(1, width());
  view_.height = std::max(1, height());
}

DrawingView::~DrawingView() = default;

void DrawingView::setDrawing(const Drawing *d) {
  drawing_ = d;
  selected_.clear();
  snap_.reset();
  scene_.build(d);
  zoomExtents();
}

void DrawingView::refresh() {
  // Keep the selection by handle across the rebuild.
  const std::uint64_t before = scene_.generation();
  std::vector<std::uint64_t> keep = selection();
  scene_.update(drawing_);
  // The picture on the screen stays when nothing changed.
  if (scene_.generation() == before) return;
  selected_.clear();
  for (auto h : keep) {
    long i = scene_.itemOf(h);
    if (i >= 0) selected_.insert(static_cast<std::size_t>(i));
  }
  invalidate();
}

void DrawingView::refreshLayers() {
  if (drawing_) scene_.updateLayers(*drawing_);
  invalidate();
}

void DrawingView::invalidate() {
  dirty_ = true;
  update();
}

void DrawingView::setView(const ViewTransform &v) {
  view_ = v;
  view_.width = std::max(1, width());
  view_.height = std::max(1, height());
  invalidate();
  emit viewChanged();
}

void DrawingView::zoomExtents() {
  setView(ViewTransform::fit(scene_.extents(), std::max(1, width()), std::max(1, height())));
}

void DrawingView::zoomWindow(geom::Point2 a, geom::Point2 b) {
  geom::Box2 box;
  box.add(a);
  box.add(b);
  setView(ViewTransform::fit(box, std::max(1, width()), std::max(1, height())));
}

void DrawingView::zoomAt(QPointF screen, double factor) {
  geom::Point2 w = view_.toWorld(screen);
  ViewTransform v = view_;
  v.scale = std::clamp(v.scale * factor, 1e-9, 1e9);
  // Keep the world point under the cursor.
  v.cx = w.x - (screen.x() - v.width / 2.0) / v.scale;
  v.cy = w.y + (screen.y() - v.height / 2.0) / v.scale;
  setView(v);
}

void DrawingView::beginPoint(std::optional<geom::Point2> base, bool rectangle) {
  mode_ = Mode::Point;
  base_ = base;
  rubberBox_ = rectangle;
  boxStart_.reset();
  update();
}

void DrawingView::beginEntity() {
  mode_ = Mode::Entity;
  base_.reset();
  boxStart_.reset();
  update();
}

void DrawingView::beginSelection(std::function<bool(const Entity &)> filter) {
  mode_ = Mode::Select;
  base_.reset();
  boxStart_.reset();
  filter_ = std::move(filter);
  selected_.clear();
  invalidate();
}

void DrawingView::beginZoomWindow() {
  mode_ = Mode::ZoomWindow;
  boxStart_.reset();
  update();
}

void DrawingView::endInteraction() {
  mode_ = Mode::Idle;
  base_.reset();
  boxStart_.reset();
  snap_.reset();
  filter_ = nullptr;
  if (!selected_.empty()) {
    selected_.clear();
    invalidate();
  }
  update();
}

std::vector<std::uint64_t> DrawingView::selection() const {
  std::vector<std::uint64_t> out;
  for (std::size_t i : selected_)
    if (i < scene_.items().size()) out.push_back(scene_.items()[i].handle);
  return out;
}

void DrawingView::clearSelection() {
  selected_.clear();
  invalidate();
  emit selectionChanged(0);
}

void DrawingView::selectBox(QPointF a, QPointF b) {
  geom::Point2 wa = view_.toWorld(a), wb = view_.toWorld(b);
  geom::Box2 box;
  box.add(wa);
  box.add(wb);
  bool crossing = b.x() < a.x();
  auto ids = crossing ? scene_.index().crossing(box) : scene_.index().window(box);
  for (auto id : ids) {
    std::size_t i = static_cast<std::size_t>(id);
    if (!scene_.itemVisible(i)) continue;
    if (filter_ && drawing_) {
      const auto *e =
          dynamic_cast<const Entity *>(drawing_->handleToObject(scene_.items()[i].handle));
      if (!e || !filter_(*e)) continue;
    }
    selected_.insert(i);
  }
  invalidate();
  emit selectionChanged(static_cast<int>(selected_.size()));
}

QImage DrawingView::renderImage() const {
  QImage img(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
  RenderOptions o;
  o.highlighted = &selected_;
  ViewTransform v = view_;
  v.width = img.width();
  v.height = img.height();
  renderScene(img, scene_, v, o);
  return img;
}

void DrawingView::paintEvent(QPaintEvent *) {
  QPainter g(this);
  if (panning_) {
    g.fillRect(rect(), QColor::fromRgb(RenderOptions{}.background));
    g.drawImage(panShift_, cache_);
    return;
  }
  if (dirty_ || cache_.size() != size()) {
    cache_ = renderImage();
    dirty_ = false;
  }
  g.drawImage(0, 0, cache_);
  // Rubber line (or box) from the base point.
  if (mode_ == Mode::Point && base_ && mouse_.x() >= 0) {
    g.setPen(QPen(QColor(220, 220, 220), 0, Qt::DashLine));
    QPointF to = snap_ ? view_.toScreen(snap_->p.x, snap_->p.y) : mouse_;
    if (rubberBox_) {
      g.setBrush(Qt::NoBrush);
      g.drawRect(QRectF(view_.toScreen(base_->x, base_->y), to).normalized());
    } else {
      g.drawLine(view_.toScreen(base_->x, base_->y), to);
    }
  }
  // Window (solid, blue) or crossing (dashed, green) rectangle.
  if (boxStart_ && mouse_.x() >= 0) {
    bool crossing = mouse_.x() < boxStart_->x() && mode_ == Mode::Select;
    QRectF r = QRectF(*boxStart_, mouse_).normalized();
    g.setPen(QPen(QColor(230, 230, 230), 0, crossing ? Qt::DashLine : Qt::SolidLine));
    g.setBrush(crossing ? QColor(60, 160, 60, 60) : QColor(60, 90, 200, 60));
    g.drawRect(r);
    g.setBrush(Qt::NoBrush);
  }
  // Pick box.
  if ((mode_ == Mode::Entity || mode_ == Mode::Select) && !boxStart_ && mouse_.x() >= 0) {
    g.setPen(QPen(QColor(230, 230, 230), 0));
    g.drawRect(QRectF(mouse_.x() - pickBox_, mouse_.y() - pickBox_, 2 * pickBox_, 2 * pickBox_));
  }
  // The snap mark.
  if (snap_ && mode_ == Mode::Point) {
    QPointF c = view_.toScreen(snap_->p.x, snap_->p.y);
    double r = 6;
    g.setPen(QPen(QColor(255, 200, 0), 2));
    g.setBrush(Qt::NoBrush);
    switch (snap_->mode) {
      case kSnapEnd:
        g.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
        break;
      case kSnapMid:
        g.drawPolygon(QPolygonF({QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() + r),
                                 QPointF(c.x(), c.y() - r)}));
        break;
      case kSnapCenter:
        g.drawEllipse(c, r, r);
        break;
      case kSnapNode:
        g.drawEllipse(c, r, r);
        g.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
        g.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
        break;
      case kSnapQuadrant:
        g.drawPolygon(QPolygonF({QPointF(c.x() - r, c.y()), QPointF(c.x(), c.y() - r),
                                 QPointF(c.x() + r, c.y()), QPointF(c.x(), c.y() + r)}));
        break;
      case kSnapIntersection:
        g.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
        g.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
        break;
      case kSnapInsertion:
        g.drawPolyline(QPolygonF({QPointF(c.x() - r, c.y() - r), QPointF(c.x(), c.y() - r),
                                  QPointF(c.x(), c.y()), QPointF(c.x() + r, c.y()),
                                  QPointF(c.x() + r, c.y() + r), QPointF(c.x() - r, c.y() + r),
                                  QPointF(c.x() - r, c.y() - r)}));
        break;
      default:  // nearest: an hourglass
        g.drawPolygon(QPolygonF({QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() - r),
                                 QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() + r)}));
        break;
    }
  }
}

void DrawingView::resizeEvent(QResizeEvent *) {
  bool first = view_.width <= 1 && view_.height <= 1;
  view_.width = std::max(1, width());
  view_.height = std::max(1, height());
  if (first) {
    zoomExtents();
    return;
  }
  invalidate();
}

void DrawingView::updateSnap(QPointF screen) {
  snap_.reset();
  if (mode_ != Mode::Point || !drawing_) return;
  int m = osmode_ >= 0 ? osmode_ : static_cast<int>(drawing_->intVariable("$OSMODE", 4133));
  snap_ = findSnap(*drawing_, scene_, view_.toWorld(screen), pixels(2 * pickBox_), m);
}

void DrawingView::mousePressEvent(QMouseEvent *ev) {
  setFocus();
  QPointF pos = ev->position();
  mouse_ = pos;
  if (ev->button() == Qt::MiddleButton) {
    panning_ = true;
    panFrom_ = pos;
    panView_ = view_;
    panShift_ = QPointF();
    if (dirty_ || cache_.size() != size()) {
      cache_ = renderImage();
      dirty_ = false;
    }
    return;
  }
  if (ev->button() == Qt::RightButton) {
    // The right button answers like Enter.
    emit enterPressed();
    return;
  }
  if (ev->button() != Qt::LeftButton) return;
  geom::Point2 w = view_.toWorld(pos);
  switch (mode_) {
    case Mode::Point: {
      updateSnap(pos);
      geom::Point2 p = snap_ ? snap_->p.xy() : w;
      emit pointPicked(p.x, p.y);
      break;
    }
    case Mode::Entity: {
      long i = pickItem(scene_, w, pixels(pickBox_));
      if (i >= 0)
        emit entityPicked(scene_.items()[static_cast<std::size_t>(i)].handle, w.x, w.y);
      else
        emit entityMissed(w.x, w.y);
      break;
    }
    case Mode::Select: {
      if (boxStart_) {
        finishBox(pos);
        break;
      }
      long i = pickItem(scene_, w, pixels(pickBox_));
      bool ok = i >= 0;
      if (ok && filter_ && drawing_) {
        const auto *e = dynamic_cast<const Entity *>(
            drawing_->handleToObject(scene_.items()[static_cast<std::size_t>(i)].handle));
        ok = e && filter_(*e);
      }
      if (i >= 0 && ok) {
        if (ev->modifiers() & Qt::ShiftModifier)
          selected_.erase(static_cast<std::size_t>(i));
        else
          selected_.insert(static_cast<std::size_t>(i));
        invalidate();
        emit selectionChanged(static_cast<int>(selected_.size()));
      } else if (i < 0) {
        boxStart_ = pos;  // a window or crossing begins
        update();
      }
      break;
    }
    case Mode::ZoomWindow:
      if (boxStart_) {
        QPointF first = *boxStart_;
        boxStart_.reset();
        mode_ = Mode::Idle;
        if (std::fabs(pos.x() - first.x()) > 2 && std::fabs(pos.y() - first.y()) > 2)
          zoomWindow(view_.toWorld(first), w);
        else
          update();
      } else {
        boxStart_ = pos;
      }
      break;
    case Mode::Idle:
      break;
  }
}

void DrawingView::finishBox(QPointF second) {
  QPointF first = *boxStart_;
  boxStart_.reset();
  if (std::fabs(second.x() - first.x()) < 1 && std::fabs(second.y() - first.y()) < 1) {
    update();
    return;
  }
  selectBox(first, second);
}

void DrawingView::mouseMoveEvent(QMouseEvent *ev) {
  QPointF pos = ev->position();
  mouse_ = pos;
  if (panning_) {
    // The picture moves with the mouse; it is drawn again on release.
    panShift_ = pos - panFrom_;
    view_.cx = panView_.cx - panShift_.x() / view_.scale;
    view_.cy = panView_.cy + panShift_.y() / view_.scale;
    update();
    return;
  }
  cursor_ = view_.toWorld(pos);
  updateSnap(pos);
  emit cursorMoved(cursor_.x, cursor_.y);
  update();
}

void DrawingView::mouseReleaseEvent(QMouseEvent *ev) {
  if (ev->button() == Qt::MiddleButton && panning_) {
    panning_ = false;
    invalidate();
    emit viewChanged();
  }
}

void DrawingView::wheelEvent(QWheelEvent *ev) {
  double steps = ev->angleDelta().y() / 120.0;
  if (steps == 0) return;
  zoomAt(ev->position(), std::pow(1.25, steps));
}

void DrawingView::keyPressEvent(QKeyEvent *ev) {
  switch (ev->key()) {
    case Qt::Key_Escape:
      if (mode_ == Mode::Select) {
        selected_.clear();
        invalidate();
      }
      boxStart_.reset();
      if (mode_ == Mode::ZoomWindow) mode_ = Mode::Idle;
      update();
      emit escapePressed();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      emit enterPressed();
      return;
    default:
      break;
  }
  QString t = ev->text();
  if (!t.isEmpty() && t.at(0).isPrint()) {
    emit textTyped(t);
    return;
  }
  QWidget::keyPressEvent(ev);
}

void DrawingView::leaveEvent(QEvent *) {
  mouse_ = QPointF(-1, -1);
  snap_.reset();
  update();
}

}  // namespace varnoth::cad
