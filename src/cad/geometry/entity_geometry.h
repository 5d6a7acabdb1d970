// Geometry of drawing entities: the measures, boxes, transforms, offsets, explode,
// intersections and nearest points that the automation model offers on entities, computed
// on the plain shapes of geom.h. Entities are taken in world coordinates (extrusion along z).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cad/geometry/geom.h"
#include "cad/geometry/leader_look.h"
#include "cad/geometry/spatial_index.h"
#include "cad/model/drawing.h"
#include "cad/model/entity.h"

namespace varnoth::cad {

// ---- Plain shapes of entities -----------------------------------------------------------------

// Every geometric question is answered on an entity as it is drawn: its shapes where they
// stand in the world (in plan: a point of a plane is taken at the world x and y where it
// stands) come from the readers here, and whatever is made of them goes back into the entity's
// own plane through toEntityPlane. The points an entity keeps in its plane are read by name
// only, through cad/geometry/plane_reader.h, which nothing but the world readers, the
// transforms, the automation's Coordinates and the edits that stay inside one plane (a hatch
// laid in its boundary's plane, a polyline's fit) may include (the header refuses others).

// A polyline of either kind (a spline-fitted one is its fitted vertices, a mesh its vertices
// as an open 3-D polyline) placed where it is drawn (by ocsPlacement); empty for other
// entities.
std::optional<geom::BulgePolyline> worldPolylineOf(const Entity &e);
// An arc where it is drawn, where its plane stands in plan as a circle does (the world's plane
// and the mirrored one); empty in a tilted plane and for other entities.
std::optional<geom::Arc> worldArcOf(const Entity &e);
// A curve (a line, an arc, a circle, a 2-D or 3-D polyline of either kind) as a path where it
// is drawn, running as it runs in its plane, one edge for each segment of a polyline, and
// whether it is closed. Each edge is its plane's edge placed end by end, an arc keeping its
// bulge (turned over where the plane is mirrored; in a tilted plane the arc through its placed
// ends). Empty for other entities.
struct WorldCurve {
  geom::Path path;
  bool closed = false;
};
std::optional<WorldCurve> worldCurveOf(const Entity &e);
// A path or a polyline of world points (as worldCurveOf and worldPolylineOf give them) written
// back into the entity's own plane, edge by edge; as given for the kinds that keep world
// points and in the world's plane.
geom::Path toEntityPlane(const Entity &e, const geom::Path &world);
geom::BulgePolyline toEntityPlane(const Entity &e, const geom::BulgePolyline &world);
// Where the points of one system of coordinates stand in another's (an entity's plane in the
// world, a block's as a reference places it): o + x·p.x + y·p.y + z·p.z.
struct SpaceFrame {
  geom::Point3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, o{0, 0, 0};
  bool identity = true;
  geom::Point3 apply(geom::Point3 p) const {
    return identity ? p : o + x * p.x + y * p.y + z * p.z;
  }
  geom::Point3 along(geom::Point3 v) const { return identity ? v : x * v.x + y * v.y + z * v.z; }
};
// `outer` after `inner`.
SpaceFrame operator*(const SpaceFrame &outer, const SpaceFrame &inner);
// The frame of an entity's plane (objectToWorld): none for the kinds that keep world points
// and in the world's plane.
SpaceFrame planeFrame(const Entity &e);
// Where a reference places its block's points in its plane: scaled, turned by its rotation and
// moved to its insertion point, the block's base point on it.
SpaceFrame placementFrame(const Insert &ins, const Block &b);
// Whether an arc of the frame's xy plane stays an arc in plan: the plane stays level and is
// drawn at one scale in every direction.
bool keepsArcs(const SpaceFrame &f);
// A path of the frame's coordinates as drawn in the world: an arc that the frame draws as an
// ellipse (a tilted plane, an unequal scale) in chords two degrees apart at most.
geom::Path placePath(const SpaceFrame &f, const geom::Path &p);
// Each piece a block reference draws (its block's entities but attribute definitions) with the
// frame that places it in the world (`outer` that of the reference's owner), while `left`
// lasts; none past the nesting limit, nor in a block that inserts itself below the top
// (`depth` 0).
void forEachReferencePiece(const Insert &ins, const SpaceFrame &outer, int depth, std::size_t &left,
                           const std::function<void(const Entity &, const SpaceFrame &)> &piece);
// The outline a reference clipped by XCLIP draws its block within (blockClipOutline) where it
// stands in plan, placed as its block is at the block's height 0 (`outer` the frame of the
// reference's owner); none where it has no clip.
std::optional<std::vector<geom::Point2>> placedClipOutline(const Insert &ins,
                                                           const SpaceFrame &outer);

// The vertices of a polyline of either kind where they stand in the world (x, y and z, a 2-D
// polyline's at its elevation); empty for other entities.
std::vector<geom::Point3> worldVerticesOf(const Entity &e);

// The normal of an entity's plane (groups 210, 220, 230), the world's z where it gives none.
geom::Point3 extrusionOf(const Entity &e);
// Where the object coordinates of an entity stand in plan (geom::ocs_to_plan at its plane's
// height): for the kinds whose points are object coordinates (circles, arcs, 2-D polylines of
// both kinds, solids, traces, texts, attributes and their definitions, block references,
// hatches, shapes) in a plane whose normal is not the world's z. Empty for the others: lines,
// splines, ellipses, points, 3-D polylines, meshes, multi-line texts and the rest keep world
// points.
std::optional<geom::Affine> ocsPlacement(const Entity &e);
// Whether the entity is drawn in a plane standing tilted to the world's (ocsPlacement is no
// similarity): its arcs are no arcs in plan.
bool standsTilted(const Entity &e);
// Whether the entity's points are object coordinates of its plane (the kinds ocsPlacement
// names; the one list the readers and the transforms share), and the height of that plane in them:
// a light polyline's group 38, else group 30.
bool inObjectCoordinates(const Entity &e);
double planeHeight(const Entity &e);
// Where a point of an entity's object coordinates stands in the world, by the arbitrary axis
// rule, and back; the point itself for the kinds that keep world points and in the world's
// plane.
geom::Point3 objectToWorld(const Entity &e, geom::Point3 p);
geom::Point3 worldToObject(const Entity &e, geom::Point3 p);
// Flat lists of points (x, y pairs for stride 2; x, y, z triples for 3) of an entity's plane
// where they stand in the world, and world points where they stand in its plane: in plan, as
// the entity is drawn (a point of the plane is taken at the plane's height, its z given back as
// the world's z; a world point is the point of the plane at its x and y). The list as given
// for the kinds that keep world points and in the world's plane.
std::vector<double> planeToWorld(const Entity &e, const std::vector<double> &flat, int stride);
std::vector<double> worldToPlane(const Entity &e, const std::vector<double> &flat, int stride);
// The frame of a multi-line text in a plane whose normal is not the world's z, in plan: its
// origin the text's point (a world point), its x its direction (group 11, a world vector; where
// it has none, the world's x laid into the plane and turned about the normal by the rotation,
// group 50), its y the normal × x. Empty in the world's plane.
std::optional<geom::Affine> mtextPlane(const MText &t);
// That direction in the world, of length 1, in any plane.
geom::Point3 mtextDirection(const MText &t);
// The plane that a kind keeping world points but drawn in a plane of its own lies in (a
// multi-line text, a leader, a multileader, an image, a wipeout), as its height over each point
// of plan: z = height + slope · (x, y). Empty for other kinds, for a plane standing upright
// (seen edge on from above) and for a leader's or multileader's plane that is not level
// (lookPlane places those). A reference standing tilted draws such a piece by placing this
// plane.
struct PlaneOverPlan {
  geom::Point2 slope{0, 0};
  double height = 0;
  double at(geom::Point2 q) const { return height + slope.x * q.x + slope.y * q.y; }
};
std::optional<PlaneOverPlan> planeOverPlan(const Entity &e);
// An outline in plan of such a kind (entityShape) with each point raised onto that plane, where
// it stands in space; as given for other kinds.
void raiseOntoOwnPlane(const Entity &e, geom::Path &outline);
// The plane a leader's or a multileader's look is worked out in where that plane is not level
// (a leader's normal, group 210; a multileader's context plane, groups 111 and 112): its axes,
// of length 1 and right-handed, and its origin where the normal through the world's origin
// meets it. The look (leaderLook, multileaderLook) is then in this frame's x and y, and the
// window, the picks, the snaps and the pieces exploded from a reference all place it through
// the frame. Empty for a level plane ((0, 0, ±1), whose look is in plan) and for other kinds.
std::optional<SpaceFrame> lookPlane(const Entity &e);

// The curve through a spline's fit points (geom::spline_through with the end tangents it
// keeps; closed, flag 1, the smooth loop of geom::closed_spline_through); empty where it keeps
// fewer than two.
std::optional<geom::BSpline> fitCurve(const Spline &s);
// Points along it: `perSpan` to each span between fit points, both ends included.
std::vector<geom::Point3> fitCurvePoints(const geom::BSpline &s, int perSpan);

// The four corners of a one-line text (text, attribute or attribute definition) as drawn,
// from its alignment, height, width factor, rotation and oblique angle, the width counted by
// geom::text_width, turned over about its anchor when drawn backwards or upside down (group
// 71). Lower-left, lower-right, upper-right, upper-left as written.
std::array<geom::Point3, 4> textCorners(const TextBase &t);
// Where a one-line text starts on its baseline (its lower-left corner before
// the oblique angle): the insertion point of a left-aligned, aligned or fit
// text; computed from the alignment point for the other alignments.
geom::Point3 textBaselineStart(const TextBase &t);
// How a multi-line text spaces its lines: the line spacing factor (group 44) and whether the
// pitch is exact (style 2, group 73) or at least the pitch (style 1: a line holding taller
// text stands lower).
struct MTextSpacing {
  double factor = 1;
  bool exact = false;
};
MTextSpacing mtextSpacing(const MText &t);
// The distance between the baselines of two lines of text of the height given: the line
// spacing factor times five thirds of the height.
double mtextLinePitch(double height, double factor);
// The depth of each line's baseline below the top of its column, each line's height (its
// tallest text) given; `height` is the text's own height. The first baseline lies its line's
// height down. Exact: the lines follow one pitch apart whatever they hold. At least: each line
// keeps its height above its baseline and two thirds of it below, times the factor, and never
// comes closer than the pitch. A line's own factor (`lineFactors`, where above 0: its
// paragraph's line spacing) spaces the gap below it.
std::vector<double> mtextBaselines(const std::vector<double> &lineHeights, double height,
                                   MTextSpacing spacing,
                                   const std::vector<float> &lineFactors = {});

// A multi-line text laid out: its lines, wrapped at the reference width (each paragraph's
// characters measured by geom::text_advance_units, the advances of the face drawing its
// style's font, at its tallest height and the style's width factor), flowed into columns and spaced
// by mtextBaselines. Positions are from the top left of the whole block. Paragraphs: a line end \P
// or a column break \N ends one, and each, empty or not, holds its lines (an empty one a line of no
// text), as the text stands in the columns that files before 2018 write. Columns (static or
// dynamic, from the embedded object of files from 2018 on: their count, width, gutter, and their
// height, the same for all or each column its own): each column's left lies a column width and a
// gutter right of the one before; a column break starts the next column, and a line whose baseline
// would stand below its column's height (none: no limit) starts it too, unless it would be the
// column's first; the last column holds the rest, a column break in it only ending its paragraph.
// Dynamic columns without a count take as many columns as the text needs. An MTEXT that a file
// before 2018 wrote as one column of several (the first, naming the others in its extended data, or
// one of those: Drawing::mtextFirstColumn) is its one column, wrapped at the columns' width; a
// column break in it starts no further column. Each column but the last holds its text up to and
// with the line end or column break that ended its last paragraph: the empty paragraph that end
// opens belongs to the next column and holds no line in this one (`continued`).
struct MTextLine {
  std::string text;
  double height = 0;      // its tallest text
  double width = 0;       // by geom::text_advance_units
  float lineSpacing = 0;  // its paragraph's factor (0: the text's own), see mtextBaselines
  // Where it is aligned, from the attachment point along the lines: its start, middle or end
  // by the attachment.
  double x = 0;
  double baseline = 0;  // below the top
  int column = 0;
};
struct MTextLayout {
  std::vector<MTextLine> lines;
  // The block's box: its left from the attachment point along the lines, its width, and its
  // height from the top down to the lowest baseline.
  double left = 0, width = 0, height = 0;
  // The width its paragraphs are wrapped at: its columns' width, or else its reference width
  // (0: not wrapped).
  double wrapWidth = 0;
  // One column of several as files before 2018 write them, with later columns after it: the
  // empty paragraph its last line end or column break opens holds no line.
  bool continued = false;
};
MTextLayout mtextLayout(const MText &t);
// The corners of the laid-out block as drawn (mtextLayout), placed by the attachment point and
// turned by the rotation.
std::array<geom::Point3, 4> mtextCorners(const MText &t);

// What a multileader draws: each leader line from its vertices to its leader's landing point
// (the smooth curve through them where its leader type, group 170, is 2: along the first
// segment at its start and into the landing along the dogleg), and its content: its text
// (MTEXT codes) from the top left at textAt along its direction, or its block. In a context
// plane that is not level, all of it is in the coordinates of that plane (lookPlane).
struct MultileaderLook {
  std::vector<std::vector<geom::Point2>> lines;
  // Each leader's landing line (from its leader lines' last point along its dogleg, where the
  // multileader shows landings) and each leader line's arrowhead: the arrow block the
  // multileader names (group 342; none named: the closed filled arrow), its tip on the line's
  // first vertex, pointing away from its second.
  std::vector<std::array<geom::Point2, 2>> landings;
  std::vector<Arrowhead> arrows;
  std::string content;
  geom::Point2 textAt;
  double height = 2.5;           // of the text
  geom::Point2 direction{1, 0};  // of the text's lines
  bool mirrored = false;         // the text's plane turned over (its normal along −z)
  // Block content (the block its context names, group 341): placed as a reference places its
  // block, at its location (15) by its scale (16) and rotation (46) in the plane of its normal
  // (14); and its attributes, each the block's definition (group 330) holding the
  // multileader's value (302), where it is drawn (inBlock: the block's points placed).
  struct Block {
    std::string name;
    geom::Affine place, inBlock;
    std::vector<std::shared_ptr<const AttDef>> attributes;
  };
  std::optional<Block> block;
};
MultileaderLook multileaderLook(const Entity &e);
// The box of a multileader's text as the window draws it: its lines' widths by
// geom::text_width, one pitch (mtextLinePitch) apart.
std::array<geom::Point3, 4> multileaderTextCorners(const MultileaderLook &look);

// The lines a 3DFACE shows: its edges 1-2-3-4-1 (a triangle's fourth corner on its third),
// less those group 70 hides (bits 1, 2, 4, 8 the first edge to the fourth), each run of
// edges shown one after another as one polyline.
std::vector<std::vector<geom::Point3>> faceEdges(const Solid &f);
// The lines a polygon mesh or a polyface mesh shows: the M × N mesh's lines in M and in N
// (closed where flags 1 and 32 say so), or each face's edges less those whose starting vertex
// index is negative. Empty for other polylines and for a mesh whose vertices are fewer than it
// counts.
std::vector<std::vector<geom::Point3>> meshEdges(const Polyline &p);
// An XLINE or a RAY: its base point and unit direction, and whether it runs both ways (an
// XLINE) or on from its base alone (a RAY). Empty for other entities and a direction of no
// length.
struct EndlessLine {
  geom::Point3 base, direction;
  bool bothWays = false;
};
std::optional<EndlessLine> endlessLineOf(const Entity &e);
// The line's outline for picks, snaps and intersections: as far on as any view reaches.
std::array<geom::Point2, 2> endlessOutline(const EndlessLine &l);
// The part of the line within the box, from its first end to its last (none when it misses).
std::optional<std::array<geom::Point2, 2>> clipEndless(const EndlessLine &l, const geom::Box2 &box);
// The lines an MLINE shows: each element's line through the vertices (where each stands on
// its vertex's miter by the element's first parameter, or, where the vertex gives none, by its
// style's offset times the scale from the justification's line), closed where flag 2 says so,
// and the joints and caps its style (MLINESTYLE flags 2, 16 and 256) draws across the
// elements. Its style is the one group 340 names, else STANDARD's two elements at ±0.5.
std::vector<std::vector<geom::Point3>> mlineLines(const Entity &e);

// The outline of an image or wipeout in world points: its clip boundary (group 71: 1 a
// rectangle by two corners, 2 a polygon; vertices in pixels, (0, 0) the centre of the top
// left pixel), or the whole frame.
std::vector<geom::Point3> imageOutline(const Entity &e);

// The outline of an entity in world coordinates, for selection and the tests below. A block
// reference gives the outlines of its block's entities placed (nested blocks included) and of
// its attributes; texts, solids, hatches and images give filled outlines; dimensions and
// tables their picture blocks, leaders their vertices, multileaders their leader lines,
// arrowheads, landings and text; 3D faces and meshes their visible edges (faceEdges,
// meshEdges), multilines their lines (mlineLines), XLINEs and RAYs endlessOutline. Empty for
// entities without geometry.
SpatialIndex::Shape entityShape(const Entity &e);
// The outline of a polyline (entityShape of the polyline it was taken from).
geom::Path polylinePath(const geom::BulgePolyline &p);

// The outline of a region: the edges of its ACIS body (SAT in the entity, or
// SAB in the drawing's ACDSDATA section) as polylines.
std::vector<std::vector<geom::Point3>> regionOutline(const Entity &e);

// ---- Measures (as the automation model's properties) --------------------------------------

// Length of lines (3-D), arcs, circles (circumference), polylines of both kinds, ellipses and
// splines (along their fit or control points); empty for other kinds.
std::optional<double> entityLength(const Entity &e);
// Area of polylines (an open one measured as if closed, arcs included), circles, ellipses,
// arcs (closed by their chord) and hatches (outer loops less the others); never negative.
std::optional<double> entityArea(const Entity &e);
// The axis-parallel box around the entity as drawn (GetBoundingBox); empty when it has none (an
// XLINE or a RAY, which runs on without end and stays out of the extents).
std::optional<geom::Box3> boundingBox(const Entity &e);
// The box around every entity of model space that has one (ZOOM Extents, a plot of the
// extents); empty when none has. Read on several cores for a large drawing, each entity still
// kept as its file's text let go of again once measured, so that a large drawing's groups are
// never all held for it.
geom::Box3 modelSpaceExtents(const Drawing &d);

// ---- Picks and intersections ------------------------------------------------------------------

// The point of the entity nearest to q in plan, with its height (interpolated along 3-D lines).
std::optional<geom::Point3> nearestPoint(const Entity &e, geom::Point2 q);
// Where the two entities meet in plan, neither extended, as drawn (the automation's
// IntersectWith): in the order of travel along the first, each point once.
std::vector<geom::Point3> intersectWith(const Entity &a, const Entity &b);
// Where two entities meet for the edits and the INT snap: curves of which one stands tilted
// (standsTilted) where they meet in space (in one plane where their paths cross in it, in two
// planes on the line the planes share, a curve of world points where it passes through the
// other's plane on it), in the order of travel along the first, each point once; others as
// intersectWith gives them, in plan at any height.
std::vector<geom::Point3> meetingsOf(const Entity &a, const Entity &b);
// A curve where it stands in space, as meetingsOf meets curves: its world path and, where it is
// drawn in a plane (an arc, a circle, a 2-D polyline, or such a piece as a block reference
// places it), that plane (its axes by the arbitrary axis rule and its height along the normal)
// and the path in the plane's coordinates, where its arcs are arcs. A curve of world points (a
// line, a 3-D polyline) has no plane.
struct SpaceCurve {
  geom::Path world;
  std::optional<geom::OcsAxes> axes;
  double height = 0;
  geom::Path inPlane;
};
std::optional<SpaceCurve> spaceCurveOf(const Entity &e);
// Where two curves meet in space, one of them at least drawn in a plane (world points, each
// crossing once as found; none where neither has a plane).
std::vector<geom::Point3> meetingsInSpace(const SpaceCurve &a, const SpaceCurve &b);

// ---- Edits ------------------------------------------------------------------------------------

// Applies the transform to the entity in place, every kind the drawing holds with all its
// data: polyline vertices, attributes, a hatch's loops, pattern and seed points, an image's
// or wipeout's vectors (the clip outline stays in pixels), a dimension's points with its
// picture block, a table, a multileader, a region's or solid's body (SAT text only). Entities
// in a plane whose normal runs along −z are transformed in that plane. Under a mirror a text
// turns upside down along the mirrored direction (its exact image), a multi-line text keeps
// reading the right way in the mirrored box; a half turn that lays a multi-line text into the
// mirrored plane gives its exact image there. Arcs and circles under an unequal scale keep
// their kind and take the mean scale. Returns false for kinds whose geometry is not known
// (the entity is left as it was).
bool transformEntity(Entity &e, const geom::Affine &m);
// Stands the entity in the plane of the normal as a block reference of that plane stands its
// block's contents: what stood at world (x, y, z) stands at the plane's own (x, y, z), each
// entity with its own plane turned with it (a dimension's, a table's and a multileader's points
// and planes, a body's placement, a viewport's centre). False for the kinds whose geometry is
// not known and for a body kept in binary in the drawing's data section: they are left as they
// were.
bool placeInPlane(Entity &e, geom::Point3 normal);
bool moveEntity(Entity &e, geom::Point3 from, geom::Point3 to);
bool rotateEntity(Entity &e, geom::Point3 base, double angle);
bool scaleEntity(Entity &e, geom::Point3 base, double factor);
// Mirrored about the line through p1 and p2.
bool mirrorEntity(Entity &e, geom::Point2 p1, geom::Point2 p2);

// Offset copies of lines, arcs, circles and polylines of both kinds, in their plane (geom.h
// says which side a positive distance takes there), appended at the end of the original's list
// with all its properties. Empty when the kind cannot be offset or the copy would vanish.
// `through` is a world point.
std::vector<Entity *> offsetEntity(Drawing &d, const Entity &e, double distance);
std::vector<Entity *> offsetEntityThrough(Drawing &d, const Entity &e, geom::Point2 through);
// +1 when the world point lies on the side a positive offset takes, else −1.
double offsetSide(const Entity &e, geom::Point2 q);

// The most entities one block reference expands into, whatever its nesting, in its shape and
// in explode (a reference of a block holding more does not explode).
inline constexpr size_t kMaxPiecesPerReference = 500000;

// Explode: a polyline into lines (at its vertices' world points) and arcs (in its plane) in
// segment order (zero-length segments kept), a block
// reference into copies of its block's entities placed as the reference places them, one
// level (its attributes are dropped, attribute definitions come out as they stand in the
// block; references in the block stay references, so a block that inserts itself explodes
// into one level and no further). The
// pieces take the original's layer, colour and linetype (block pieces keep their own) and are
// appended at the end of the original's list; the original stays. Empty for other kinds. A
// piece the placing cannot move (a body kept in binary, a kind whose geometry is not known)
// comes out as it stands in the block, counted in `unplaced`.
std::vector<Entity *> explodeEntity(Drawing &d, const Entity &e, int *unplaced = nullptr);

}  // namespace varnoth::cad
