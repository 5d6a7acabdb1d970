#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>

#include <sys/mman.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "cad/geometry/entity_geometry.h"
#include "cad/model/dxf_codec.h"
#include "cad/view/aci.h"
#include "cad/view/drawing_view.h"
#include "cad/view/scene_geometry.h"
#include "common/fields.h"
#include "common/parts.h"

namespace varnoth::cad {

namespace {
constexpr double kPi = geom::kPi;
constexpr int kMaxBlockDepth = 12;
}  // namespace

// ---------------------------------------------------------------------------
// Scene building

struct SceneBuilder {
  DrawingScene &s;
  const Drawing &d;
  std::unordered_map<std::string, int> layerIx;
  std::unordered_map<std::string, const Block *> blocks;
  geom::Box2 itemBox;
  SpatialIndex::Shape itemShape;

  // What a block reference passes on to its block's entities.
  struct Ctx {
    geom::Affine m;
    int layer = -1;        // the reference's layer, for entities on layer "0"
    SceneColor color = 7;  // the reference's colour, for ByBlock
    int depth = 0;
    bool identity = true;
    std::uint16_t linetype = 0;  // the reference's, for ByBlock
    std::int16_t lineweight = -3;
    double scale = 1;  // the lengths' scale (for linetypes)
  };

  std::uint64_t itemHandle = 0;         // of the item being built
  std::vector<std::string> usedBlocks;  // by the item being built
  // The blocks being expanded, outermost first: a block met again inside
  // itself is drawn no further.
  std::vector<const Block *> expanding;
  std::size_t itemFirstPrim = 0;
  bool capped = false;  // the item reached its piece limit

  // Linetypes by upper-case name; the drawing's linetype scale; the scene's
  // linetypes by name and scale.
  std::unordered_map<std::string, const TableEntry *> ltypes;
  double ltscale = 1;
  bool splframe = false;  // the frames of spline-fitted polylines drawn too
  std::map<std::pair<std::string, double>, std::uint16_t> linetypeIx;
  std::pair<std::string, double> lastLinetype{std::string(1, '\0'), 0};
  std::uint16_t lastLinetypeIx = 0;
  // Per layer index: its linetype (upper case) and lineweight.
  std::vector<std::pair<std::string, int>> layerLines;

  SceneBuilder(DrawingScene &scene, const Drawing &drawing) : s(scene), d(drawing) {
    for (std::size_t i = 0; i < s.layers_.size(); ++i)
      layerIx.emplace(UpperAscii(s.layers_[i].name), static_cast<int>(i));
    for (const Layer *l : d.layers()) layerOf(l->name());
    for (const auto &b : d.blocks()) blocks.emplace(UpperAscii(b->name()), b.get());
    if (const Table *t = d.table("LTYPE"))
      for (const auto &e : t->entries) ltypes.emplace(UpperAscii(e->name()), e.get());
    ltscale = d.realVariable("$LTSCALE", 1);
    splframe = d.intVariable("$SPLFRAME", 0) != 0;
    if (!(ltscale > 0) || !std::isfinite(ltscale)) ltscale = 1;
    if (s.linetypes_.empty()) s.linetypes_.push_back({"CONTINUOUS", 1, {}, 0});
    for (std::size_t i = 1; i < s.linetypes_.size(); ++i)
      linetypeIx.emplace(std::pair{UpperAscii(s.linetypes_[i].name), s.linetypes_[i].scale},
                         static_cast<std::uint16_t>(i));
  }

  void say(const std::string &message) {
    if (s.said_.insert(message).second) s.messages_.push_back(message);
  }

  // The pieces an item may have: a block that nests deeply or a pattern too
  // dense stops there.
  static constexpr std::size_t kMaxItemPieces = 200000;
  bool full() {
    if (capped) return true;
    if (s.prims_.size() - itemFirstPrim + (s.pts_.size() - itemFirstPoint) / 8 +
            (s.patternPts_.size() - itemFirstPatternPoint) / 8 <
        kMaxItemPieces)
      return false;
    capped = true;
    return true;
  }
  std::size_t itemFirstPoint = 0, itemFirstPatternPoint = 0;

  const std::pair<std::string, int> &layerLine(int layer) {
    if (static_cast<std::size_t>(layer) >= layerLines.size())
      layerLines.resize(static_cast<std::size_t>(layer) + 1, {std::string(1, '\0'), -3});
    auto &ll = layerLines[static_cast<std::size_t>(layer)];
    if (ll.first.size() == 1 && ll.first[0] == '\0') {
      const Layer *l = d.layer(s.layers_[static_cast<std::size_t>(layer)].name);
      ll.first = l ? UpperAscii(l->linetype()) : std::string("CONTINUOUS");
      ll.second = l ? static_cast<int>(l->integer(370, -3)) : -3;
    }
    return ll;
  }

  // The scene linetype of an entity: its own, its layer's (ByLayer) or its
  // reference's (ByBlock), at the drawing's, the entity's and the block
  // references' scale.
  std::uint16_t entityLinetype(const Entity &e, const Ctx &ctx, int layer) {
    std::string name = UpperAscii(e.str(6, "BYLAYER"));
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
    SceneLinetype lt{name, scale, {}, 0};
    if (readLinetype(name, lt) && s.linetypes_.size() < 65535) {
      ix = static_cast<std::uint16_t>(s.linetypes_.size());
      s.linetypes_.push_back(std::move(lt));
    }
    linetypeIx.emplace(key, ix);
    return ix;
  }

  // The dash list of a linetype, scaled; false (said once) when it is
  // missing or damaged, or continuous.
  bool readLinetype(const std::string &name, SceneLinetype &lt) {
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
  static void readMarks(const TableEntry &e, SceneLinetype &lt) {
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

  std::int16_t entityLineweight(const Entity &e, const Ctx &ctx, int layer) {
    long long w = e.integer(370, -1);
    if (w == -2) return ctx.lineweight;
    if (w == -1) w = layerLine(layer).second;
    return static_cast<std::int16_t>(std::clamp<long long>(w, -3, 211));
  }

  // Sets a piece's layer, colour, linetype and lineweight from its entity
  // (kept for the entity's next pieces under the same reference).
  void style(ScenePrim &p, const Entity &e, const Ctx &ctx) {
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
  const Entity *styledEntity = nullptr;  // forgotten at each item
  Ctx styledCtx;
  ScenePrim styled;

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

  // restart: the linetype's pattern starts again at each point.
  void stroke(const Ctx &ctx, const Entity &e, const std::vector<geom::Point2> &pts, bool closed,
              double width = 0, bool restart = false) {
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

  // A polyline with arcs drawn as it stands in model space: kept as its vertices and bulges
  // (DrawingScene::strokePoints gives the points drawn).
  void bulgedStroke(const Ctx &ctx, const Entity &e, const std::vector<geom::Point2> &vertices,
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
  void fill(const Ctx &ctx, const Entity &e, const std::vector<std::vector<geom::Point2>> &rings,
            bool solid, double spacing = 0) {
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

  // A text style as drawn: its font files, width factor, oblique angle
  // (radians) and generation flags (2 backwards, 4 upside down).
  struct StyleLook {
    QString fontFiles;
    double width = 1, oblique = 0;
    int flags = 0;
  };
  std::unordered_map<std::string, StyleLook> styles;

  const StyleLook &styleOf(const std::string &name) {
    std::string key = UpperAscii(name);
    if (auto it = styles.find(key); it != styles.end()) return it->second;
    StyleLook look;
    const TableEntry *e = d.tableEntry("STYLE", name);
    if (e) {
      look.fontFiles = QString::fromStdString(e->str(3) + "|" + e->str(4));
      look.width = e->real(41, 1) > 0 ? e->real(41, 1) : 1;
      look.oblique = e->real(50) * kPi / 180;
      look.flags = static_cast<int>(e->integer(71));
    }
    return styles.emplace(key, look).first->second;
  }

  // A text's characters as shown (%%d a degree sign, …). Short texts repeat over a survey
  // drawing (point codes, materials, numbers): they share their characters.
  std::unordered_map<std::string, QString> shownTexts;
  QString shownText(const std::string &raw) {
    constexpr std::size_t kShort = 15, kKept = 8192;
    if (raw.size() <= kShort)
      if (auto it = shownTexts.find(raw); it != shownTexts.end()) return it->second;
    QString text = QString::fromStdString(raw);
    text.replace(QLatin1String("%%d"), QStringLiteral("°"), Qt::CaseInsensitive);
    text.replace(QLatin1String("%%c"), QStringLiteral("Ø"), Qt::CaseInsensitive);
    text.replace(QLatin1String("%%p"), QStringLiteral("±"), Qt::CaseInsensitive);
    text.replace(QLatin1String("%%u"), QString(), Qt::CaseInsensitive);
    text.replace(QLatin1String("%%o"), QString(), Qt::CaseInsensitive);
    text.replace(QLatin1String("%%%"), QStringLiteral("%"));
    if (raw.size() <= kShort && shownTexts.size() < kKept) shownTexts.emplace(raw, text);
    return text;
  }

  void textOf(const Ctx &ctx, const TextBase &t, const std::string *shown = nullptr) {
    SceneText st;
    const StyleLook &style = styleOf(t.styleName());
    st.fontFiles = style.fontFiles;
    const int flags = t.has(71) ? static_cast<int>(t.integer(71)) : style.flags;
    st.backwards = (flags & 2) != 0;
    st.upsideDown = (flags & 4) != 0;
    const std::string raw = shown ? *shown : t.text();
    st.text = shownText(raw);
    st.height = t.height() > 0 ? t.height() : 2.5;
    st.rotation = t.rotation();
    st.widthFactor = t.has(41) && t.widthFactor() > 0 ? t.widthFactor() : style.width;
    st.oblique = t.has(51) ? t.oblique() : style.oblique;
    st.estWidth = geom::text_width(raw, st.height, st.widthFactor);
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
    const std::string contents = t.text();
    std::string plain = mtextPlain(contents);
    st.text = QString::fromStdString(plain);
    st.multiLine = true;
    st.height = t.height() > 0 ? t.height() : 2.5;
    const StyleLook &style = styleOf(t.styleName());
    st.fontFiles = style.fontFiles;
    st.widthFactor = style.width;
    st.oblique = style.oblique;
    if (MTextHasFormatting(contents))
      st.runs = std::make_shared<const std::vector<MTextRun>>(ParseMText(contents, st.height));
    st.rotation = t.rotation();
    st.boxWidth = t.width();
    Point3 p = t.position();
    st.x = p.x;
    st.y = p.y;
    int a = std::clamp(t.attachment(), 1, 9);
    st.hAlign = (a - 1) % 3;
    int row = (a - 1) / 3;  // 0 top, 1 middle, 2 bottom
    st.vAlign = row == 0 ? 3 : row == 1 ? 2 : 1;
    // Each paragraph's largest height (formatted texts), for the box.
    std::vector<double> tallest{1};
    if (st.runs)
      for (const MTextRun &r : *st.runs) {
        tallest.back() = std::max(tallest.back(), r.heightFactor);
        if (r.paragraphEnd) tallest.push_back(1);
      }
    // Lines: the paragraphs, each wrapped at the reference width.
    double lines = 0;
    double longest = 0;
    std::size_t start = 0, paragraph = 0;
    for (std::size_t i = 0; i <= plain.size(); ++i) {
      if (i == plain.size() || plain[i] == '\n') {
        const double factor = paragraph < tallest.size() ? tallest[paragraph] : 1;
        // The font is drawn at 1.2 times the text height.
        const double w =
            1.2 * factor *
            geom::text_width(plain.substr(start, i - start), st.height, st.widthFactor);
        longest = std::max(longest, w);
        lines += factor * (st.boxWidth > 0 ? std::max(1.0, std::ceil(w / st.boxWidth)) : 1);
        start = i + 1;
        ++paragraph;
      }
    }
    st.lines = std::max(1, static_cast<int>(std::ceil(lines)));
    st.estWidth = st.boxWidth > 0 ? std::min(longest, st.boxWidth) : longest;
    text(ctx, t, std::move(st));
  }

  template <class V>
  static bool hasBulges(const std::vector<V> &vs) {
    return std::any_of(vs.begin(), vs.end(), [](const V &v) { return v.bulge != 0; });
  }

  // Whether a polyline of more than one segment draws a pattern that starts
  // again at each vertex (no linetype generation, flag 128).
  bool restartsPattern(const Ctx &ctx, const Entity &pl) {
    ScenePrim p;
    style(p, pl, ctx);
    return p.linetype != 0 && !(pl.integer(70) & 128);
  }

  void lwpolyline(const Ctx &ctx, const LwPolyline &pl) {
    auto vs = pl.vertices();
    if (vs.empty()) return;
    bool mirrored = pl.real(230, 1) < 0;
    std::size_t segs = pl.closed() ? vs.size() : vs.size() - 1;
    double cw = pl.constantWidth();
    bool varying = false;
    double w0 = cw > 0 ? cw : -1;
    for (std::size_t i = 0; i < segs && cw <= 0; ++i) {
      const auto &a = vs[i];
      double w = (a.startWidth + a.endWidth) / 2;
      if (w0 < 0) w0 = w;
      if (std::fabs(w - w0) > 1e-9 || std::fabs(a.startWidth - a.endWidth) > 1e-9) varying = true;
    }
    if (!varying && ctx.identity && hasBulges(vs) && vs.size() > (pl.closed() ? 2u : 1u) &&
        !restartsPattern(ctx, pl)) {
      // In model space a polyline with arcs keeps its vertices and bulges, not its chords.
      std::vector<geom::Point2> vertices;
      std::vector<double> bulges;
      for (const auto &v : vs) {
        vertices.push_back({mirrored ? -v.x : v.x, v.y});
        bulges.push_back(mirrored ? -v.bulge : v.bulge);
      }
      bulgedStroke(ctx, pl, vertices, bulges, pl.closed(), std::max(0.0, w0));
      return;
    }
    std::vector<geom::Point2> pts{{mirrored ? -vs[0].x : vs[0].x, vs[0].y}};
    for (std::size_t i = 0; i < segs; ++i) {
      const auto &a = vs[i];
      const auto &b = vs[(i + 1) % vs.size()];
      geom::Point2 q{mirrored ? -b.x : b.x, b.y};
      bulgeArc(pts.back(), q, mirrored ? -a.bulge : a.bulge, pts);
    }
    if (pl.closed() && pts.size() > 1) pts.pop_back();
    if (!varying && restartsPattern(ctx, pl) && !hasBulges(vs)) {
      // Without linetype generation the pattern starts again at each vertex.
      stroke(ctx, pl, pts, pl.closed() && vs.size() > 2, std::max(0.0, w0), true);
      return;
    }
    if (!varying && restartsPattern(ctx, pl)) {
      // With arcs, each segment a piece of its own.
      for (std::size_t i = 0; i < segs; ++i) {
        const auto &a = vs[i];
        const auto &b = vs[(i + 1) % vs.size()];
        std::vector<geom::Point2> seg{{a.x, a.y}};
        bulgeArc(seg.back(), {b.x, b.y}, a.bulge, seg);
        stroke(ctx, pl, ocsFix(pl, seg), false, std::max(0.0, w0));
      }
      return;
    }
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
    auto vs = pl.outlineVertices();
    if (vs.empty()) return;
    if (splframe && pl.splineFitted()) {
      // The frame, thin, under the curve; only the curve is picked.
      std::vector<geom::Point2> frame;
      for (const PolyVertex &v : pl.frameVertices()) frame.push_back({v.p.x, v.p.y});
      const std::size_t picked = itemShape.path.size();
      if (frame.size() > 1) stroke(ctx, pl, ocsFix(pl, frame), pl.closed() && frame.size() > 2, 0);
      itemShape.path.resize(picked);
    }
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
    if (!threeD && restartsPattern(ctx, pl)) {
      // Without linetype generation the pattern starts again at each vertex.
      for (std::size_t i = 0; i < segs; ++i) {
        std::vector<geom::Point2> seg{{vs[i].p.x, vs[i].p.y}};
        const auto &b = vs[(i + 1) % vs.size()];
        bulgeArc(seg.back(), {b.p.x, b.p.y}, vs[i].bulge, seg);
        stroke(ctx, pl, ocsFix(pl, seg), false, w);
      }
      return;
    }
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
      if (r.size() >= 3) rings.push_back(std::move(r));
    }
    rings = islandRings(std::move(rings), static_cast<int>(h.integer(75, 0)));
    std::vector<PatternLine> lines;
    const bool solid = h.solidFill() || h.integer(450, 0) != 0;
    if (!solid && !readPattern(h, lines)) {
      say("图案“" + h.patternName() + "”没有定义或定义有误，按实心填充绘制。");
      return fill(ctx, h, ocsFixAll(h, std::move(rings)), true);
    }
    const double spacing = solid ? 0 : patternLines(ctx, h, rings, lines);
    fill(ctx, h, ocsFixAll(h, std::move(rings)), solid, spacing);
  }

  static std::vector<std::vector<geom::Point2>> ocsFixAll(
      const Entity &e, std::vector<std::vector<geom::Point2>> rings) {
    for (auto &r : rings) r = ocsFix(e, std::move(r));
    return rings;
  }

  // The loops the island style fills between: all (normal, 0), the outer
  // loop and the islands right inside it (outer, 1), the outer loop alone
  // (ignore, 2). A loop's depth is the number of loops around it.
  static std::vector<std::vector<geom::Point2>> islandRings(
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

  // One family of a pattern's lines: through base + k·offset at the angle,
  // with a dash list (empty: continuous).
  struct PatternLine {
    double angle = 0;
    geom::Point2 base, offset;
    std::vector<double> dashes;
  };

  // The pattern's lines as the hatch keeps them (already at its scale and
  // angle); false when they are missing or damaged.
  static bool readPattern(const Hatch &h, std::vector<PatternLine> &out) {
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
        if (!out.empty() && static_cast<long long>(out.back().dashes.size()) != dashes)
          return false;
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
  double patternLines(const Ctx &ctx, const Hatch &h,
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
      if (h.real(230, 1) < 0) {
        a.x = -a.x;
        b.x = -b.x;
      }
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

  // The block's entities placed by m, with what the reference e passes on.
  void insert(const Ctx &ctx, const Entity &e, const std::string &name, const geom::Affine &m) {
    if (ctx.depth >= kMaxBlockDepth || full()) return;
    std::string key = UpperAscii(name);
    auto it = blocks.find(key);
    if (usedBlocks.empty() || usedBlocks.back() != key) usedBlocks.push_back(key);
    if (it == blocks.end()) return;
    const Block &b = *it->second;
    if (std::find(expanding.begin(), expanding.end(), &b) != expanding.end()) {
      say("图块“" + b.name() + "”引用了它自己，只画出一层。");
      return;
    }
    Ctx inner;
    Point3 base = b.basePoint();
    inner.m = ctx.m * m * geom::Affine::translation({-base.x, -base.y, -base.z});
    inner.identity = false;
    inner.layer = entityLayer(e, ctx);
    SceneColor color = entityColor(e, ctx);
    inner.color = color == 0 ? ctx.color : color;
    inner.linetype = entityLinetype(e, ctx, inner.layer);
    inner.lineweight = entityLineweight(e, ctx, inner.layer);
    inner.scale = inner.m.linear_scale();
    if (!(inner.scale > 0) || !std::isfinite(inner.scale)) inner.scale = 1;
    inner.depth = ctx.depth + 1;
    expanding.push_back(&b);
    for (const auto &child : b.entities) {
      if (full()) {
        say("图块“" + expanding.front()->name() + "”展开的图元过多，其余部分未画出。");
        break;
      }
      if (child->kind() == EntityKind::AttDef) continue;  // shown only through the references
      entity(inner, *child);
    }
    expanding.pop_back();
  }

  void line(const Ctx &ctx, const Line &l) {
    Point3 a = l.start(), b = l.end();
    stroke(ctx, l, ocsFix(l, {{a.x, a.y}, {b.x, b.y}}), false);
  }

  void arcEntity(const Ctx &ctx, const Arc &a) {
    double sweep = a.endAngle() - a.startAngle();
    while (sweep <= 0) sweep += 2 * kPi;
    Point3 c = a.center();
    double r = a.radius();
    arc(ctx, a, {{c.x, c.y}, {r, 0}, {0, r}, a.startAngle(), sweep});
  }

  void circle(const Ctx &ctx, const Circle &c) {
    Point3 p = c.center();
    double r = c.radius();
    arc(ctx, c, {{p.x, p.y}, {r, 0}, {0, r}, 0, 2 * kPi});
  }

  void ellipse(const Ctx &ctx, const Ellipse &el) {
    Point3 c = el.center(), mj = el.majorAxis();
    double t0 = el.startParameter(), t1 = el.endParameter();
    while (t1 <= t0) t1 += 2 * kPi;
    geom::Point2 minor{-mj.y * el.ratio(), mj.x * el.ratio()};
    double sweep = std::fabs(t1 - t0 - 2 * kPi) < 1e-9 ? 2 * kPi : t1 - t0;
    arc(ctx, el, {{c.x, c.y}, {mj.x, mj.y}, minor, t0, sweep});
  }

  void attrib(const Ctx &ctx, const Attrib &a) {
    if (a.attributeFlags() & 1) return;  // invisible
    textOf(ctx, a);
  }

  // A definition outside a block shows its tag.
  void attdef(const Ctx &ctx, const AttDef &a) {
    std::string tag = a.tag();
    textOf(ctx, a, &tag);
  }

  void solid(const Ctx &ctx, const Solid &e) {
    auto c = e.corners();
    if (c.size() < 3) return;
    std::vector<geom::Point2> r;
    // Corners 1, 2, 4, 3 go round the shape.
    r.push_back({c[0].x, c[0].y});
    r.push_back({c[1].x, c[1].y});
    if (c.size() > 3) r.push_back({c[3].x, c[3].y});
    r.push_back({c[2].x, c[2].y});
    fill(ctx, e, {ocsFix(e, r)}, true);
  }

  // The outline of an image or wipeout in world points: its clip boundary
  // (group 71: 1 a rectangle by two corners, 2 a polygon; vertices in
  // pixels, (0, 0) the centre of the top left pixel), or the whole frame.
  static std::vector<geom::Point2> clipOutline(const Entity &e) {
    auto xyOf = [&](int code) { return geom::Point2{e.real(code), e.real(code + 10)}; };
    const geom::Point2 o = xyOf(10), uu = xyOf(11), vv = xyOf(12);
    const double w = e.real(13), h = e.real(23);
    auto at = [&](double px, double py) { return o + uu * (px + 0.5) + vv * (h - py - 0.5); };
    std::vector<geom::Point2> clip;
    const Pairs &ps = e.pairs();
    for (std::size_t k = 0; k + 1 < ps.size(); ++k)
      if (ps[k].code == 14 && ps[k + 1].code == 24)
        clip.push_back({parseReal(ps[k].value), parseReal(ps[k + 1].value)});
    const long long type = e.integer(71, 1);
    const bool clipped = (e.integer(70) & 4) != 0 || e.integer(280, 1) != 0;
    std::vector<geom::Point2> out;
    if (clipped && type == 2 && clip.size() >= 3) {
      for (const auto &c : clip) out.push_back(at(c.x, c.y));
      if (out.size() > 3 && geom::distance(out.front(), out.back()) < 1e-12) out.pop_back();
    } else if (clipped && type == 1 && clip.size() >= 2) {
      const auto &a = clip[0], &b = clip[1];
      out = {at(a.x, a.y), at(b.x, a.y), at(b.x, b.y), at(a.x, b.y)};
    } else {
      out = {at(-0.5, h - 0.5), at(w - 0.5, h - 0.5), at(w - 0.5, -0.5), at(-0.5, -0.5)};
    }
    return out;
  }

  // A wipeout: its outline filled with the background, hiding what lies
  // under it; its frame where WIPEOUTFRAME shows frames.
  void wipeout(const Ctx &ctx, const Entity &e) {
    const std::vector<geom::Point2> ring = clipOutline(e);
    if (ring.size() < 3) return;
    const std::size_t first = s.prims_.size();
    fill(ctx, e, {ring}, true);
    if (s.prims_.size() > first) s.prims_.back().role = ScenePrim::Mask;
    const std::size_t frame = s.prims_.size();
    stroke(ctx, e, ring, true);
    if (s.prims_.size() > frame) s.prims_.back().role = ScenePrim::WipeoutFrame;
  }

  // An image: its pixels inside the clip outline, and its frame as
  // IMAGEFRAME says. An image of a block is placed as the reference places it.
  void image(const Ctx &ctx, const Image &im) {
    const std::vector<geom::Point2> ring = clipOutline(im);
    if (ring.size() < 3) return;
    if (itemHandle != 0) {
      SceneRaster r;
      auto xyOf = [&](int code) { return geom::Point2{im.real(code), im.real(code + 10)}; };
      r.o = xyOf(10);
      r.u = xyOf(11);
      r.v = xyOf(12);
      if (!ctx.identity) {
        r.o = ctx.m.apply(r.o);
        r.u = ctx.m.apply_vector(r.u);
        r.v = ctx.m.apply_vector(r.v);
      }
      r.w = im.widthPixels();
      r.h = im.heightPixels();
      r.transparent = (im.integer(70) & 8) != 0;
      if (const Record *def = d.handleToObject(im.imageDef())) r.name = def->str(1);
      r.file = imageFile(r.name);
      const std::size_t first = s.prims_.size();
      fill(ctx, im, {ring}, true);
      if (s.prims_.size() > first) {
        s.prims_.back().role = ScenePrim::Raster;
        s.rasters_[itemHandle].push_back(std::move(r));
      }
    }
    const std::size_t frame = s.prims_.size();
    stroke(ctx, im, ring, true);
    if (s.prims_.size() > frame) s.prims_.back().role = ScenePrim::ImageFrame;
  }

  // An image file as the drawing names it: as it stands; a name with a
  // drive or from the root ("d:\\scan.tif", "\\scans\\a.tif") through the
  // program's path mapping; else beside the drawing (a relative path, or the
  // name alone of a path from another machine). Letter case is ignored
  // where the name is looked for. Empty when none is there.
  std::string imageFile(const std::string &name) const {
    if (name.empty()) return {};
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const std::filesystem::path p(slashed);
    const std::filesystem::path folder = d.path().parent_path();
    const bool windows =
        slashed.front() == '/' || (slashed.size() >= 2 && slashed[1] == ':' &&
                                   std::isalpha(static_cast<unsigned char>(slashed[0])));
    std::vector<std::filesystem::path> candidates;
    if (p.is_absolute()) candidates.push_back(p);
    if (windows && s.pathMapping_) candidates.push_back(s.pathMapping_->MapWindowsPath(name));
    if (!windows) candidates.push_back(folder / p);
    candidates.push_back(folder / p.filename());
    std::error_code ec;
    for (const std::filesystem::path &c : candidates) {
      if (c.empty()) continue;
      const std::filesystem::path found = Paths::ResolveExisting(c);
      if (std::filesystem::is_regular_file(found, ec)) return found.string();
    }
    return {};
  }

  // A block reference: its block once, or in the rows and columns of a
  // MINSERT; then its attributes.
  void blockReference(const Ctx &ctx, const Insert &in) {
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
    for (int r = 0; r < std::min(rows, 100); ++r)
      for (int c = 0; c < std::min(cols, 100); ++c) {
        geom::Affine cell = m * geom::Affine::translation(
                                    {c * cs / (sc.x ? sc.x : 1), r * rs / (sc.y ? sc.y : 1), 0});
        insert(ctx, in, in.blockName(), cell);
      }
    for (const Attrib *a : in.attribs())
      if (a->visible()) entity(ctx, *a);
  }

  // Dimensions show their picture block.
  void dimension(const Ctx &ctx, const Entity &e) {
    if (e.has(2)) insert(ctx, e, e.str(2), geom::Affine{});
  }

  // Leaders show their vertices.
  void leader(const Ctx &ctx, const Entity &e) {
    std::vector<geom::Point2> pts;
    for (const Pair &p : e.pairs())
      if (p.code == 10)
        pts.push_back({parseReal(p.value), 0});
      else if (p.code == 20 && !pts.empty())
        pts.back().y = parseReal(p.value);
    stroke(ctx, e, pts, false);
  }

  void trace(const Ctx &ctx, const Entity &e) {
    std::vector<geom::Point2> r;
    for (int code : {10, 11, 13, 12}) r.push_back({e.real(code), e.real(code + 10)});
    fill(ctx, e, {r}, true);
  }

  // A table shows its block, placed at its insertion point along its
  // direction.
  void table(const Ctx &ctx, const Entity &e) {
    if (!e.has(2)) return;
    const double rotation = std::atan2(e.real(21), e.has(11) ? e.real(11) : 1);
    insert(ctx, e, e.str(2),
           geom::Affine::placement({e.real(10), e.real(20), e.real(30)}, 1, 1, 1, rotation));
  }

  // A multileader: each leader line from its vertices to its landing
  // point, and its text content at the text's place.
  void multileader(const Ctx &ctx, const Entity &e) {
    const Pairs &ps = e.pairs();
    std::vector<geom::Point2> line;
    std::optional<geom::Point2> landing;
    bool inLeader = false, inLine = false;
    std::string content;
    geom::Point2 textAt;
    double height = 0;
    for (std::size_t i = 0; i < ps.size(); ++i) {
      const Pair &p = ps[i];
      const bool xy = i + 1 < ps.size() && ps[i + 1].code == p.code + 10;
      if (p.code == 302 && p.value == "LEADER{") {
        inLeader = true;
        landing.reset();
      } else if (p.code == 304 && p.value == "LEADER_LINE{") {
        inLine = true;
      } else if (p.code == 305 && p.value == "}") {
        if (landing && !line.empty()) line.push_back(*landing);
        if (line.size() > 1) stroke(ctx, e, line, false);
        line.clear();
        inLine = false;
      } else if (p.code == 303 && p.value == "}") {
        inLeader = false;
      } else if (p.code == 10 && xy && inLine) {
        line.push_back({parseReal(p.value), parseReal(ps[i + 1].value)});
      } else if (p.code == 10 && xy && inLeader && !landing) {
        landing = geom::Point2{parseReal(p.value), parseReal(ps[i + 1].value)};
      } else if (p.code == 304 && !inLeader && content.empty()) {
        content = p.value;
      } else if (p.code == 12 && xy && !inLeader) {
        textAt = {parseReal(p.value), parseReal(ps[i + 1].value)};
      } else if (p.code == 41 && !inLeader && height == 0) {
        height = parseReal(p.value);
      }
    }
    if (content.empty()) return;
    SceneText st;
    const std::string plain = mtextPlain(content);
    st.text = QString::fromStdString(plain);
    st.multiLine = true;
    st.height = height > 0 ? height : 2.5;
    st.x = textAt.x;
    st.y = textAt.y;
    st.vAlign = 3;
    st.fontFiles = styleOf("STANDARD").fontFiles;
    st.estWidth = geom::text_width(plain, st.height, 1);
    if (MTextHasFormatting(content))
      st.runs = std::make_shared<const std::vector<MTextRun>>(ParseMText(content, st.height));
    text(ctx, e, std::move(st));
  }

  // A 3-D solid, body or region: the lines and curves of its proxy
  // graphics, when the file holds them.
  void proxyGraphics(const Ctx &ctx, const Entity &e) {
    std::string bytes;
    for (const Pair &p : e.pairs()) {
      if (p.code != 310) continue;
      bytes += binaryChunkBytes(p.value);
    }
    const auto shapes = ReadProxyGraphics(bytes);
    for (const ProxyShape &shape : shapes) {
      if (shape.circle)
        arc(ctx, e, {shape.points[0], {shape.radius, 0}, {0, shape.radius}, 0, 2 * kPi});
      else
        stroke(ctx, e, shape.points, shape.closed);
    }
    // A region the host made itself carries no proxy graphics: its outline.
    if (shapes.empty() && e.kind() == EntityKind::Region) {
      for (const auto &piece : regionOutline(e)) {
        std::vector<geom::Point2> pts;
        for (const auto &q : piece) pts.push_back(q.xy());
        stroke(ctx, e, pts, false);
      }
    }
  }

  // Kinds the model keeps only as records, by their DXF name.
  void otherEntity(const Ctx &ctx, const Entity &e) {
    const std::string &type = e.type();
    if (type == "DIMENSION")
      dimension(ctx, e);
    else if (type == "LEADER")
      leader(ctx, e);
    else if (type == "TRACE")
      trace(ctx, e);
    else if (type == "ACAD_TABLE")
      table(ctx, e);
    else if (type == "MULTILEADER" || type == "MLEADER")
      multileader(ctx, e);
    else if (type == "WIPEOUT")
      wipeout(ctx, e);
    else if (type == "3DSOLID" || type == "BODY" || type == "SURFACE")
      proxyGraphics(ctx, e);
  }

  void entity(const Ctx &ctx, const Entity &e) {
    if (!e.visible()) return;
    switch (e.kind()) {
      case EntityKind::Line:
        return line(ctx, static_cast<const Line &>(e));
      case EntityKind::LwPolyline:
        return lwpolyline(ctx, static_cast<const LwPolyline &>(e));
      case EntityKind::Polyline:
        return polyline(ctx, static_cast<const Polyline &>(e));
      case EntityKind::Arc:
        return arcEntity(ctx, static_cast<const Arc &>(e));
      case EntityKind::Circle:
        return circle(ctx, static_cast<const Circle &>(e));
      case EntityKind::Ellipse:
        return ellipse(ctx, static_cast<const Ellipse &>(e));
      case EntityKind::Spline:
        return spline(ctx, static_cast<const Spline &>(e));
      case EntityKind::Point:
        return point(ctx, e, xy(static_cast<const PointEntity &>(e).position()));
      case EntityKind::Text:
        return textOf(ctx, static_cast<const TextBase &>(e));
      case EntityKind::Attrib:
        return attrib(ctx, static_cast<const Attrib &>(e));
      case EntityKind::AttDef:
        return attdef(ctx, static_cast<const AttDef &>(e));
      case EntityKind::MText:
        return mtextOf(ctx, static_cast<const MText &>(e));
      case EntityKind::Hatch:
        return hatch(ctx, static_cast<const Hatch &>(e));
      case EntityKind::Solid:
        return solid(ctx, static_cast<const Solid &>(e));
      case EntityKind::Image:
        return image(ctx, static_cast<const Image &>(e));
      case EntityKind::Insert:
        return blockReference(ctx, static_cast<const Insert &>(e));
      case EntityKind::Other:
        return otherEntity(ctx, e);
      case EntityKind::Region:
        return proxyGraphics(ctx, e);
      default:
        return;
    }
  }

  static geom::Point2 xy(const Point3 &p) { return {p.x, p.y}; }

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
  b.itemShape.path.clear();
  b.itemShape.filled = false;
  b.usedBlocks.clear();
  b.expanding.clear();
  b.styledEntity = nullptr;
  b.capped = false;
  b.itemFirstPrim = prims_.size();
  b.itemFirstPoint = pts_.size();
  b.itemFirstPatternPoint = patternPts_.size();
  it = SceneItem{};
  it.handle = e.handle();
  b.itemHandle = e.handle();
  rasters_.erase(e.handle());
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
  for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k)
    if (prims_[k].role == ScenePrim::Mask || prims_[k].role == ScenePrim::Raster) it.mask = true;
  return true;
}

namespace {
// A large drawing's scene is made in parts on threads of their own, which read the groups of
// entities kept as the file's text and let them go: the memory freed there goes back to the
// system rather than stay with the threads' heaps, where the joined scene cannot use it.
void giveBackFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}
}  // namespace

namespace {
// The room for the next n items of a list, as bytes.
template <class T>
std::pair<char *, std::size_t> Room(std::vector<T> &v, std::size_t n) {
  return {reinterpret_cast<char *>(v.data() + v.size()),
          std::min(n, v.capacity() - v.size()) * sizeof(T)};
}

// Has the system give the pages of these fresh ranges on several cores at once, before they
// are written: otherwise each page is given on its first write, one after the other. Only a
// hint: where the system cannot, the pages come as they are written.
void PrepareMemory(std::vector<std::pair<char *, std::size_t>> ranges) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  constexpr std::size_t kPiece = std::size_t{2} << 20;
  std::vector<std::pair<char *, std::size_t>> pieces;
  for (auto [p, bytes] : ranges) {
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(page - 1);
    for (std::uintptr_t a = from; a < to; a += kPiece)
      pieces.emplace_back(reinterpret_cast<char *>(a), std::min<std::size_t>(kPiece, to - a));
  }
  if (pieces.size() < 2) return;
  RunInParts(
      pieces.size(),
      [&](std::size_t i) { ::madvise(pieces[i].first, pieces[i].second, MADV_POPULATE_WRITE); },
      WorkCores());
#else
  (void)ranges;
#endif
}
}  // namespace

void DrawingScene::build(const Drawing *d) {
  items_.clear();
  order_.clear();
  rank_.clear();
  prims_.clear();
  pts_.clear();
  patternPts_.clear();
  rings_.clear();
  texts_.clear();
  rasters_.clear();
  layers_.clear();
  linetypes_.clear();
  if (d != source_) said_.clear();
  extents_ = {};
  settleIndex();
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
  const std::size_t n = d->modelSpace().size();
  ShapeList shapes;
  items_.reserve(n);
  byHandle_.reserve(n);
  // A large drawing is built in parts on several cores, then joined in
  // drawing order; more parts than cores, so that a stretch of slow entities
  // (pattern hatches) does not keep the others waiting.
  const std::size_t cores = WorkCores();
  const std::size_t parts = n < 20000 ? 1 : 2 * cores;
  // The parts' shapes, and the number of each part's first item in the joined scene.
  std::vector<ShapeList> partShapes(parts);
  std::vector<std::size_t> firstItems(parts);
  if (parts == 1) {
    buildRange(*d, 0, n, shapes);
  } else {
    std::vector<DrawingScene> built(parts);
    RunInParts(
        parts,
        [&](std::size_t k) {
          built[k].said_ = said_;
          built[k].pathMapping_ = pathMapping_;
          built[k].buildRange(*d, n * k / parts, n * (k + 1) / parts, partShapes[k]);
        },
        cores);
    // Entities kept as the file's text were read on the threads and let go (buildRange).
    bool readFromText = false;
    for (std::size_t k = 0; k < parts && !readFromText; ++k)
      readFromText = d->modelSpace().at(n * k / parts).groupsUnread();
    if (readFromText) giveBackFreedMemory();  // before the lists are joined
    // A large drawing's index is made in the background from the parts' shapes, while the
    // parts are joined and the first frame is drawn (which needs none).
    for (std::size_t k = 1; k < parts; ++k)
      firstItems[k] = firstItems[k - 1] + built[k - 1].items_.size();
    pendingIndex_ = std::async(std::launch::async, [batches = std::move(partShapes),
                                                    firstItems = std::move(firstItems)]() mutable {
      SpatialIndex index;
      index.rebuild(std::move(batches), firstItems);
      return index;
    });
    join(built);
    if (readFromText) giveBackFreedMemory();
  }
  if (parts == 1) index_.rebuild(std::move(shapes));
  finish(*d);
}

void DrawingScene::settleIndex() const {
  if (pendingIndex_.valid()) index_ = pendingIndex_.get();
}

void DrawingScene::buildRange(const Drawing &d, std::size_t from, std::size_t to,
                              ShapeList &shapes) {
  SceneBuilder b(*this, d);
  SceneItem it;
  const EntityList &ms = d.modelSpace();
  // A part built on a thread of its own (no drawing of its own yet) has its items numbered anew
  // where the parts are joined, and the map by handle made there.
  const bool part = source_ != &d;
  if (part) {
    // Room for what the part's entities are likely to need, so that the lists do not grow
    // by copying and leave their old room behind on the thread's heap. Room never written
    // to takes no memory.
    const std::size_t n = to - from;
    items_.reserve(n);
    prims_.reserve(2 * n);
    pts_.reserve(16 * n);
    texts_.reserve(n);
  }
  for (std::size_t k = from; k < to; ++k) {
    const Entity &e = ms.at(k);
    // An entity still kept as the file's text goes back to it once drawn: the scene holds
    // what the drawing needs, and a large drawing's groups are never all held at once.
    const bool unread = e.groupsUnread();
    struct Forget {
      const Entity &e;
      bool on;
      ~Forget() {
        if (on) e.forgetGroups();
      }
    } forget{e, unread};
    if (e.inPaperSpace()) continue;
    const auto index = static_cast<std::uint32_t>(items_.size());
    ++lastBuilt_;
    if (!buildItem(b, e, index, it)) continue;
    extents_.add(it.box);
    shapes.add(index, b.itemShape);
    if (!part) byHandle_.set(it.handle, index);
    items_.push_back(it);
  }
}

void DrawingScene::join(std::vector<DrawingScene> &parts) {
  // Where each part's items, pieces, points, rings and texts go in the joined lists, and its
  // layers and linetypes as the joined scene numbers them (in the parts' order).
  struct Counts {
    std::size_t items = 0, prims = 0, pts = 0, patternPts = 0, rings = 0, texts = 0;
  };
  struct Place : Counts {
    std::vector<std::int32_t> layers;
    std::vector<std::uint16_t> linetypes{0};
  };
  std::vector<Place> places(parts.size());
  std::unordered_map<std::string, std::int32_t> layerIx;
  if (linetypes_.empty()) linetypes_.push_back({"CONTINUOUS", 1, {}, 0});
  Counts end;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    DrawingScene &part = parts[k];
    Place &at = places[k];
    static_cast<Counts &>(at) = end;
    end.items += part.items_.size();
    end.prims += part.prims_.size();
    end.pts += part.pts_.size();
    end.patternPts += part.patternPts_.size();
    end.rings += part.rings_.size();
    end.texts += part.texts_.size();
    for (const SceneLayer &l : part.layers_) {
      auto [it, added] =
          layerIx.emplace(UpperAscii(l.name), static_cast<std::int32_t>(layers_.size()));
      if (added) layers_.push_back(l);
      at.layers.push_back(it->second);
    }
    for (std::size_t i = 1; i < part.linetypes_.size(); ++i) {
      const SceneLinetype &lt = part.linetypes_[i];
      std::size_t j = 1;
      while (j < linetypes_.size() &&
             !(linetypes_[j].name == lt.name && linetypes_[j].scale == lt.scale))
        ++j;
      if (j == linetypes_.size()) linetypes_.push_back(lt);
      at.linetypes.push_back(static_cast<std::uint16_t>(std::min<std::size_t>(j, 65535)));
    }
    for (auto &[h, r] : part.rasters_) rasters_[h] = std::move(r);
    for (auto &[name, users] : part.blockUsers_) {
      auto &to = blockUsers_[name];
      for (std::uint32_t u : users) to.push_back(u + static_cast<std::uint32_t>(at.items));
    }
    for (std::string &m : part.messages_)
      if (said_.insert(m).second) messages_.push_back(std::move(m));
    extents_.add(part.extents_);
    lastBuilt_ += part.lastBuilt_;
  }
  // Copied into lists of their final size, each part let go once taken (its items once the
  // map by handle, made meanwhile on a thread of its own, has them), the room for each made
  // ready just before.
  items_.reserve(end.items);
  prims_.reserve(end.prims);
  pts_.reserve(end.pts);
  patternPts_.reserve(end.patternPts);
  rings_.reserve(end.rings);
  texts_.reserve(end.texts);
  std::thread handles([&] {
    byHandle_.reserve(end.items);
    for (std::size_t k = 0; k < parts.size(); ++k) {
      auto index = static_cast<std::uint32_t>(places[k].items);
      for (const SceneItem &it : parts[k].items_) byHandle_.set(it.handle, index++);
    }
  });
  for (std::size_t k = 0; k < parts.size(); ++k) {
    DrawingScene &part = parts[k];
    const Place &at = places[k];
    PrepareMemory({Room(items_, part.items_.size()), Room(prims_, part.prims_.size()),
                   Room(pts_, part.pts_.size()), Room(texts_, part.texts_.size())});
    auto n32 = [](std::size_t v) { return static_cast<std::uint32_t>(v); };
    for (ScenePrim p : part.prims_) {
      p.layer = at.layers[static_cast<std::size_t>(p.layer)];
      p.linetype = at.linetypes[p.linetype];
      switch (p.kind) {
        case ScenePrim::Fill:
        case ScenePrim::PatternFill:
          p.a += n32(at.rings);
          break;
        case ScenePrim::Text:
          p.a += n32(at.texts);
          p.n += n32(at.pts);
          break;
        case ScenePrim::Lines:
          p.a += n32(at.patternPts);
          break;
        default:
          p.a += n32(at.pts);
          break;
      }
      prims_.push_back(p);
    }
    pts_.insert(pts_.end(), part.pts_.begin(), part.pts_.end());
    patternPts_.insert(patternPts_.end(), part.patternPts_.begin(), part.patternPts_.end());
    for (auto [first, count] : part.rings_) rings_.emplace_back(first + n32(at.pts), count);
    for (SceneText &t : part.texts_) texts_.push_back(std::move(t));
    for (SceneItem it : part.items_) {
      it.primBegin += n32(at.prims);
      it.primEnd += n32(at.prims);
      items_.push_back(it);
    }
    std::vector<SceneItem> items = std::move(part.items_);
    part = DrawingScene();
    part.items_ = std::move(items);
  }
  handles.join();
  for (DrawingScene &part : parts) part = DrawingScene();
}

void DrawingScene::finish(const Drawing &d) {
  splframe = d.intVariable("$SPLFRAME", 0) != 0;
  pdmode = static_cast<int>(d.intVariable("$PDMODE", 0));
  pdsize = d.realVariable("$PDSIZE", 0);
  updateLayers(d);
}

void DrawingScene::kill(std::uint32_t index) {
  SceneItem &it = items_[index];
  if (const std::uint32_t *h = byHandle_.find(it.handle); h && *h == index)
    byHandle_.erase(it.handle);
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

// What the change log of a drawing asks of the scene.
struct DrawingScene::Changes {
  std::vector<std::uint32_t> rebuild;  // items to build again
  std::vector<std::uint64_t> added;    // model-space entities the scene does not hold
  std::set<std::string> blocks;        // upper-case names of changed blocks
};

long DrawingScene::liveItem(std::uint64_t handle) const {
  const std::uint32_t *it = byHandle_.find(handle);
  return it ? static_cast<long>(*it) : -1L;
}

void DrawingScene::readLog(const Drawing &d, const std::vector<std::uint64_t> &log, Changes &ch) {
  const std::uint64_t msOwner = d.modelSpace().ownerHandle();
  for (std::uint64_t raw : log) {
    const std::uint64_t h = raw & ~Drawing::kRemoved;
    if (h == 0) continue;
    if (raw & Drawing::kRemoved) {
      if (long i = liveItem(h); i >= 0) kill(static_cast<std::uint32_t>(i));
      continue;
    }
    Record *r = d.handleToObject(h);
    if (!r) continue;  // taken out again later
    if (long i = liveItem(h); i >= 0) {
      ch.rebuild.push_back(static_cast<std::uint32_t>(i));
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
        if (dynamic_cast<const Entity *>(x)) ch.added.push_back(x->handle());
        break;
      }
      if (owner == msOwner) {
        if (long i = liveItem(x->handle()); i >= 0)
          ch.rebuild.push_back(static_cast<std::uint32_t>(i));
        else
          ch.added.push_back(x->handle());
        break;
      }
      if (long i = liveItem(owner); i >= 0) {
        ch.rebuild.push_back(static_cast<std::uint32_t>(i));
        break;
      }
      const Record *o = d.handleToObject(owner);
      if (o && o->type() == "BLOCK_RECORD") {
        ch.blocks.insert(UpperAscii(o->str(2)));
        break;
      }
      if (!dynamic_cast<const Entity *>(o)) break;  // tables, dictionaries: not drawn
      x = o;
    }
  }
}

void DrawingScene::rebuildItems(SceneBuilder &b, const Drawing &d, Changes &ch) {
  for (const std::string &name : ch.blocks) {
    auto users = blockUsers_.find(name);
    if (users == blockUsers_.end()) continue;
    std::vector<std::uint32_t> list = std::move(users->second);
    blockUsers_.erase(users);
    ch.rebuild.insert(ch.rebuild.end(), list.begin(), list.end());
  }
  std::sort(ch.rebuild.begin(), ch.rebuild.end());
  ch.rebuild.erase(std::unique(ch.rebuild.begin(), ch.rebuild.end()), ch.rebuild.end());
  SceneItem it;
  for (std::uint32_t index : ch.rebuild) {
    const std::uint64_t h = items_[index].handle;
    if (h == 0) continue;
    const auto *e = dynamic_cast<const Entity *>(d.handleToObject(h));
    kill(index);
    if (!e) continue;
    ++lastBuilt_;
    if (!buildItem(b, *e, index, it)) continue;
    items_[index] = it;
    extents_.add(it.box);
    byHandle_.set(h, index);
    index_.insert(index, std::move(b.itemShape));
  }
}

bool DrawingScene::appendItem(SceneBuilder &b, const Entity &e) {
  const auto index = static_cast<std::uint32_t>(items_.size());
  ++lastBuilt_;
  SceneItem it;
  if (!buildItem(b, e, index, it)) return false;
  byHandle_.set(it.handle, index);
  index_.insert(index, std::move(b.itemShape));
  extents_.add(it.box);
  items_.push_back(it);
  return true;
}

bool DrawingScene::addItems(SceneBuilder &b, const Drawing &d, const Changes &ch) {
  // New entities stand at the end of model space: take them from there.
  const EntityList &ms = d.modelSpace();
  std::size_t first = ms.size();
  while (first > 0 && liveItem(ms.at(first - 1).handle()) < 0) --first;
  for (std::size_t k = first; k < ms.size(); ++k) {
    const Entity &e = ms.at(k);
    if (e.inPaperSpace() || !appendItem(b, e)) continue;
    if (!order_.empty()) {
      rank_.push_back(static_cast<std::uint32_t>(order_.size()));
      order_.push_back(static_cast<std::uint32_t>(items_.size() - 1));
    }
  }
  // One put back elsewhere than at the end (an undone erase) gets a new
  // item, drawn at its place in model space. An entity of a file without
  // owners may lie in a block: build everything.
  const std::uint64_t msOwner = ms.ownerHandle();
  bool moved = false;
  for (std::uint64_t h : ch.added) {
    const auto *e = dynamic_cast<const Entity *>(d.handleToObject(h));
    if (!e || e->inPaperSpace() || liveItem(h) >= 0) continue;
    if (e->ownerHandle() != msOwner || msOwner == 0) return false;
    if (appendItem(b, *e)) moved = true;
  }
  if (moved) reorder(d);
  return true;
}

void DrawingScene::update(const Drawing *d) {
  settleIndex();
  std::vector<std::uint64_t> log;
  // The frames of spline-fitted polylines shown or hidden: every item again.
  if (!d || d != source_ || !d->changesSince(revision_, log) ||
      log.size() > std::max<std::size_t>(20000, byHandle_.size() / 2) ||
      (d->intVariable("$SPLFRAME", 0) != 0) != splframe) {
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
  Changes ch;
  readLog(*d, log, ch);
  SceneBuilder b(*this, *d);
  rebuildItems(b, *d, ch);
  if (!ch.added.empty() && !addItems(b, *d, ch)) {
    build(d);
    return;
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
    if (const std::uint32_t *it = byHandle_.find(e->handle())) order_.push_back(*it);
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

std::span<const geom::Point2> DrawingScene::strokePoints(const ScenePrim &p,
                                                         std::vector<geom::Point2> &buffer) const {
  const geom::Point2 *v = pts_.data() + p.a;
  if (!p.bulged) return {v, p.n};
  // As the polyline's points were made: each segment's chords after its first point, the
  // closing segment's last point (the first vertex) left out.
  const geom::Point2 *b = v + p.n;
  auto bulge = [&](std::uint32_t i) { return i % 2 ? b[i / 2].y : b[i / 2].x; };
  buffer.clear();
  buffer.push_back(v[0]);
  const std::uint32_t segs = p.closed ? p.n : p.n - 1;
  for (std::uint32_t i = 0; i < segs; ++i)
    bulgeArc(buffer.back(), v[(i + 1) % p.n], bulge(i), buffer);
  if (p.closed && buffer.size() > 1) buffer.pop_back();
  return buffer;
}

void DrawingScene::compact() {
  std::vector<ScenePrim> prims;
  std::vector<geom::Point2> pts, patternPts;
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
        case ScenePrim::Lines: {
          const auto a = static_cast<std::uint32_t>(patternPts.size());
          patternPts.insert(patternPts.end(), patternPts_.begin() + p.a,
                            patternPts_.begin() + p.a + p.n);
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
          pts.insert(pts.end(), pts_.begin() + p.a, pts_.begin() + p.a + storedPoints(p));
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
  patternPts_ = std::move(patternPts);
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
}  // namespace varnoth::cad
