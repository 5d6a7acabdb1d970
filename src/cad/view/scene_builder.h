#pragma once

// The scene builder: what it keeps while it turns a drawing's entities into the scene's
// pieces. Its work lies in scene_builder.cpp (the building loop), scene_builder_pieces.cpp
// (layers, linetypes and the pieces themselves) and one file per family of entities.

#include <QFont>
#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cad/geometry/geom.h"
#include "cad/geometry/leader_look.h"
#include "cad/geometry/spatial_index.h"
#include "cad/model/drawing.h"
#include "cad/model/entity.h"
#include "cad/model/name_fold.h"
#include "cad/view/drawing_view.h"
#include "cad/view/scene_geometry.h"

namespace varnoth::cad {

struct MTextLayout;
struct SpaceFrame;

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
    // Inside a reference standing tilted, a point's height moves it in plan: by `lift` for each
    // unit of its z (m places its x and y at height 0). Never in a level placing.
    geom::Point2 lift{0, 0};
    bool lifts = false;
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

  SceneBuilder(DrawingScene &scene, const Drawing &drawing);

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

  const std::pair<std::string, int> &layerLine(int layer);

  // The scene linetype of an entity: its own, its layer's (ByLayer) or its
  // reference's (ByBlock), at the drawing's, the entity's and the block
  // references' scale.
  std::uint16_t entityLinetype(const Entity &e, const Ctx &ctx, int layer);

  // The dash list of a linetype, scaled; false (said once) when it is
  // missing or damaged, or continuous.
  bool readLinetype(const std::string &name, SceneLinetype &lt);

  // The text elements of a complex linetype: after an element's length
  // (49) its flags (74: 1 absolute rotation, 2 text, 4 shape), then its
  // scale (46), rotation (50, radians), offsets (44, 45) and text (9).
  // Shapes stay gaps: their shape files are not at hand.
  static void readMarks(const TableEntry &e, SceneLinetype &lt);

  std::int16_t entityLineweight(const Entity &e, const Ctx &ctx, int layer);

  // Sets a piece's layer, colour, linetype and lineweight from its entity
  // (kept for the entity's next pieces under the same reference).
  void style(ScenePrim &p, const Entity &e, const Ctx &ctx);
  const Entity *styledEntity = nullptr;  // forgotten at each item
  Ctx styledCtx;
  ScenePrim styled;

  int layerOf(const std::string &name);

  int entityLayer(const Entity &e, const Ctx &ctx);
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
  // A point and a vector of the context's coordinates with their heights, in plan.
  static geom::Point2 planAt(const Ctx &ctx, geom::Point3 p) {
    return (ctx.identity ? p.xy() : ctx.m.apply(p.xy())) + ctx.lift * p.z;
  }
  static geom::Point2 planAlong(const Ctx &ctx, geom::Point3 v) {
    return (ctx.identity ? v.xy() : ctx.m.apply_vector(v.xy())) + ctx.lift * v.z;
  }
  // The context with its placing dropped, for points already placed in plan (planAt).
  static Ctx planCtx(Ctx ctx) {
    ctx.m = {};
    ctx.identity = true;
    ctx.lift = {0, 0};
    ctx.lifts = false;
    return ctx;
  }
  // The context placed further by m (a level placing: turned, scaled, moved, heights along its
  // z) and then, where `tilt` is given, into that plane's object coordinates: composed in space
  // where the context lifts heights or the plane stands tilted, in plan otherwise.
  static Ctx placedBy(const Ctx &ctx, const geom::Affine &m, const geom::OcsAxes *tilt);
  // The context placed further by a frame in space (its points taken with their heights): a
  // piece worked out in the coordinates of a plane of its own is drawn in these.
  static Ctx placedIn(const Ctx &ctx, const SpaceFrame &f);
  // An image's or a wipeout's outline (imageOutline) in the points of the context it returns.
  static Ctx outlineInPlan(const Ctx &ctx, const Entity &e, std::vector<geom::Point2> &ring);
  // A stroke through points of the context with their heights (a line's ends, a 3-D polyline's
  // vertices).
  void strokeWorld(const Ctx &ctx, const Entity &e, const std::vector<geom::Point3> &pts,
                   bool closed);

  void addPoints(const Ctx &ctx, const std::vector<geom::Point2> &pts);

  // restart: the linetype's pattern starts again at each point.
  void stroke(const Ctx &ctx, const Entity &e, const std::vector<geom::Point2> &pts, bool closed,
              double width = 0, bool restart = false);

  // A polyline with arcs drawn as it stands in model space: kept as its vertices and bulges
  // (DrawingScene::strokePoints gives the points drawn).
  void bulgedStroke(const Ctx &ctx, const Entity &e, const std::vector<geom::Point2> &vertices,
                    const std::vector<double> &bulges, bool closed, double width);

  // A thin circle, arc or ellipse (full: closed).
  void arc(const Ctx &ctx, const Entity &e, ArcGeom g);

  // A solid fill, or (not solid) the rings of a pattern whose lines lie
  // `spacing` apart (world units, kept in the piece's width).
  void fill(const Ctx &ctx, const Entity &e, const std::vector<std::vector<geom::Point2>> &rings,
            bool solid, double spacing = 0);

  void point(const Ctx &ctx, const Entity &e, geom::Point2 q);

  // A line of a multi-line text as the line that stands for it where it is too small to
  // read: from x along the text's direction (from its anchor), as long as the line, its middle
  // `down` below the block's top. A multi-line text without its lines given has its lines
  // evenly from its top to its last baseline, each as long as its longest line.
  struct TextDash {
    double x = 0, width = 0, down = 0;
  };
  void text(const Ctx &ctx, const Entity &e, SceneText t,
            const std::vector<TextDash> *dashes = nullptr);

  // ---- entity kinds: the kind picks the family below (scene_builder.cpp)

  // An entity whose points are object coordinates is drawn in them, placed in plan by its
  // plane (ocsPlacement); a block reference places its block so, its attributes by their own.
  void entity(const Ctx &ctx, const Entity &e);
  void entityOfKind(const Ctx &ctx, const Entity &e);

  // Kinds the model keeps only as records, by their DXF name.
  void otherEntity(const Ctx &ctx, const Entity &e);

  static geom::Point2 xy(const Point3 &p) { return {p.x, p.y}; }

  // ---- curves and polylines (scene_builder_curves.cpp)

  template <class V>
  static bool hasBulges(const std::vector<V> &vs) {
    return std::any_of(vs.begin(), vs.end(), [](const V &v) { return v.bulge != 0; });
  }

  // Whether a polyline of more than one segment draws a pattern that starts
  // again at each vertex (no linetype generation, flag 128).
  bool restartsPattern(const Ctx &ctx, const Entity &pl);

  void lwpolyline(const Ctx &ctx, const LwPolyline &pl);

  void polyline(const Ctx &ctx, const Polyline &pl);

  void line(const Ctx &ctx, const Line &l);

  void arcEntity(const Ctx &ctx, const Arc &a);

  void circle(const Ctx &ctx, const Circle &c);

  void ellipse(const Ctx &ctx, const Ellipse &el);

  void spline(const Ctx &ctx, const Spline &sp);

  // A leader: its path and its arrowhead (leaderLook).
  void leader(const Ctx &ctx, const Entity &e);
  // An arrowhead: its block placed, or its lines and fills.
  void arrowhead(const Ctx &ctx, const Entity &e, const Arrowhead &a);

  // A polyline of a given width from its vertices, each segment from its start width to its
  // end width (a constant width over all when given); thin where both are 0.
  void widePolyline(const Ctx &ctx, const Entity &pl, const std::vector<LwVertex> &vs, bool closed,
                    double constantWidth);

  // ---- edges and lines (scene_builder_edges.cpp)

  // Polylines of world points, each a thin stroke (closed where it comes back to its start).
  void lines(const Ctx &ctx, const Entity &e, const std::vector<std::vector<geom::Point3>> &ls);

  // A 3DFACE: its visible edges.
  void face(const Ctx &ctx, const Solid &f);

  // An XLINE or a RAY: a stroke that runs on without end.
  void endless(const Ctx &ctx, const Entity &e);

  // ---- texts and MTEXT (scene_builder_texts.cpp)

  // A text style as drawn: its font files, width factor, oblique angle
  // (radians) and generation flags (2 backwards, 4 upside down).
  struct StyleLook {
    QString fontFiles;
    std::string fontFilesUtf8;  // the same for geom::text_advance_units
    double width = 1, oblique = 0;
    int flags = 0;
  };
  std::unordered_map<std::string, StyleLook> styles;

  const StyleLook &styleOf(const std::string &name);

  // Where a single-line text's glyphs stand as the view draws them (each
  // piece at its face's scale, FontScaleOf), for a text 1 high with width
  // factor 1: its advance, and its ink from the start of its baseline
  // (left and right along it, above and below it).
  struct GlyphInk {
    double advance = 0, left = 0, right = 0, above = 0, below = 0;
  };
  // The font of each style's files, and the ink of short texts measured
  // (point numbers and codes repeat over a survey drawing).
  struct GlyphFont {
    // Its narrow and its full-width characters' fonts, each made when first measured here.
    std::array<std::optional<QFont>, 2> fonts;
    std::unordered_map<QString, GlyphInk> known;
  };
  std::unordered_map<QString, GlyphFont> glyphFonts;
  GlyphInk glyphInk(const QString &fontFiles, const QString &text);

  // A text's characters as shown (%%d a degree sign, …). Short texts repeat over a survey
  // drawing (point codes, materials, numbers): they share their characters.
  std::unordered_map<std::string, QString> shownTexts;
  QString shownText(const std::string &raw);

  void textOf(const Ctx &ctx, const TextBase &t, const std::string *shown = nullptr);

  void mtextOf(const Ctx &ctx, const MText &t);
  // The lines from..to of a multi-line text's layout as the lines that stand for them where the
  // text is too small to read, along from `origin` (where the text is anchored on its lines).
  static std::vector<TextDash> lineDashes(const MTextLayout &lay, std::size_t from, std::size_t to,
                                          const SceneText &t, double origin = 0);
  // The same cut into pieces of one colour where a formatted text's runs have colours of their
  // own (each piece's colour added to `colors`, 0 the text's own); none where they have not.
  static std::vector<TextDash> coloredDashes(const MTextLayout &lay,
                                             const std::vector<MTextRun> &runs, const SceneText &t,
                                             std::vector<std::uint32_t> &colors);
  // Laid out from p along the rotation.
  void mtextAt(const Ctx &ctx, const MText &t, Point3 p, double rotation);

  void attrib(const Ctx &ctx, const Attrib &a);

  // A definition outside a block shows its tag.
  void attdef(const Ctx &ctx, const AttDef &a);

  // A multileader: each leader line from its vertices to its landing
  // point with its arrowhead, its landing, and its content: its block with
  // its attributes, or its text at the text's place.
  void multileader(const Ctx &ctx, const Entity &e);

  // ---- hatches and fills (scene_builder_hatches.cpp)

  void hatch(const Ctx &ctx, const Hatch &h);

  // The loops the island style fills between: all (normal, 0), the outer
  // loop and the islands right inside it (outer, 1), the outer loop alone
  // (ignore, 2). A loop's depth is the number of loops around it.
  static std::vector<std::vector<geom::Point2>> islandRings(
      std::vector<std::vector<geom::Point2>> rings, int style);

  // One family of a pattern's lines: through base + k·offset at the angle,
  // with a dash list (empty: continuous).
  struct PatternLine {
    double angle = 0;
    geom::Point2 base, offset;
    std::vector<double> dashes;
  };

  // The pattern's lines as the hatch keeps them (already at its scale and
  // angle); false when they are missing or damaged.
  static bool readPattern(const Hatch &h, std::vector<PatternLine> &out);

  // The pattern's lines clipped to the rings (even-odd), as one piece of
  // separate lines (its width: the closest spacing of the lines); that
  // spacing is returned. The number of pieces is capped per hatch.
  double patternLines(const Ctx &ctx, const Hatch &h,
                      const std::vector<std::vector<geom::Point2>> &rings,
                      const std::vector<PatternLine> &lines);

  void solid(const Ctx &ctx, const Solid &e);

  void trace(const Ctx &ctx, const Entity &e);

  // ---- blocks and references (scene_builder_blocks.cpp)

  // The block's entities placed by m, with what the reference e passes on; only what lies
  // within `clip` (in the block's coordinates) where one is given.
  // m then `tilt` as placedBy takes them.
  void insert(const Ctx &ctx, const Entity &e, const std::string &name, const geom::Affine &m,
              const std::vector<geom::Point2> *clip = nullptr, const geom::OcsAxes *tilt = nullptr);

  // What a reference e passes on to the entities it places by m (a block's points placed):
  // its layer for layer "0", its colour, linetype and lineweight for ByBlock.
  Ctx referenceCtx(const Ctx &ctx, const Entity &e, const geom::Affine &m,
                   const geom::OcsAxes *tilt = nullptr);

  // A block reference: its block once, or in the rows and columns of a
  // MINSERT; then its attributes.
  void blockReference(const Ctx &ctx, const Insert &in);

  // Dimensions show their picture block.
  void dimension(const Ctx &ctx, const Entity &e);

  // A table shows its block, placed at its insertion point along its
  // direction.
  void table(const Ctx &ctx, const Entity &e);

  // ---- clipped block references (scene_builder_clips.cpp)

  // Where the pieces of the item stood when a clipped reference began.
  struct ClipMark {
    std::size_t prim = 0, shape = 0;
    geom::Box2 box;
  };
  ClipMark clipMark() const { return {s.prims_.size(), itemShape.path.size(), itemBox}; }
  // Cuts the pieces made since the mark to the polygon (world points): lines, arcs, fills and
  // pattern lines to their parts inside, points inside kept; texts are kept, cut to it where
  // they are painted. The item's outline and box since the mark are cut alike.
  void cutToPolygon(const ClipMark &from, const std::vector<geom::Point2> &polygon);

  // ---- images and the rest (scene_builder_images.cpp)

  // A wipeout: its outline filled with the background, hiding what lies
  // under it; its frame where WIPEOUTFRAME shows frames.
  void wipeout(const Ctx &ctx, const Entity &e);

  // An image: its pixels inside the clip outline, and its frame as
  // IMAGEFRAME says. An image of a block is placed as the reference places it.
  void image(const Ctx &ctx, const Image &im);

  // An image file as the drawing names it: as it stands; a name with a
  // drive or from the root ("d:\\scan.tif", "\\scans\\a.tif") through the
  // program's path mapping; else beside the drawing (a relative path, or the
  // name alone of a path from another machine). Letter case is ignored
  // where the name is looked for. Empty when none is there.
  std::string imageFile(const std::string &name) const;

  // A 3-D solid, body or region: the lines and curves of its proxy
  // graphics, when the file holds them.
  void proxyGraphics(const Ctx &ctx, const Entity &e);
};

}  // namespace varnoth::cad
