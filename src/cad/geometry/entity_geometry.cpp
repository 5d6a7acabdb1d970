#include "cad/geometry/entity_geometry.h"

// The world reader: the one place that reads entities' planes.
#define VARNOTH_READS_PLANES
#include "cad/geometry/plane_reader.h"

#include "cad/automation/drawing_copy.h"
#include "cad/geometry/acis.h"
#include "cad/geometry/block_clip.h"
#include "cad/geometry/hatch_curve_points.h"
#include "cad/geometry/leader_look.h"
#include "cad/geometry/proxy_graphics.h"
#include "cad/geometry/table_frame.h"
#include "cad/model/dxf_codec.h"
#include "cad/model/modeler_body.h"
#include "common/parts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace varnoth::cad {

namespace g = geom;

namespace {

constexpr int kMaxNesting = 16;
// How far an XLINE or RAY runs from its base in its outline (picks, snaps, intersections).
constexpr double kEndlessReach = 1e9;

g::Point3 gp(const Point3 &p) { return {p.x, p.y, p.z}; }
Point3 cp(const g::Point3 &p) { return {p.x, p.y, p.z}; }

// Removes the extension dictionary and reactor groups of a record and its children.
void stripOwnerLinks(Entity &e) {
  Pairs &p = e.pairs();
  for (std::size_t i = 1; i < p.size();) {
    if (p[i].code == 102 && (p[i].value == "{ACAD_XDICTIONARY" || p[i].value == "{ACAD_REACTORS")) {
      std::size_t k = i;
      while (k < p.size() && !(p[k].code == 102 && p[k].value == "}")) ++k;
      p.erase(p.begin() + static_cast<long>(i),
              p.begin() + static_cast<long>(std::min(k + 1, p.size())));
      continue;
    }
    ++i;
  }
  for (auto &c : e.children()) stripOwnerLinks(*c);
  if (e.seqEnd()) stripOwnerLinks(*e.seqEnd());
}

// Placement of a block's contents by a reference.
g::Affine placementOf(const Insert &ins, const Block &b) {
  Point3 s = ins.scale();
  g::Affine place = g::Affine::placement(gp(ins.position()), s.x, s.y, s.z, ins.rotation());
  Point3 base = b.basePoint();
  return place * g::Affine::translation({-base.x, -base.y, -base.z});
}

// A path under a transform; arcs become chains of chords when the transform is no similarity.
g::Path transformPath(const g::Path &p, const g::Affine &m) {
  g::Path out;
  out.reserve(p.size());
  bool sim = m.is_similarity();
  double sign = m.mirrors() ? -1 : 1;
  for (const g::Edge &e : p) {
    if (!e.is_arc() || sim) {
      out.push_back(g::Edge{m.apply(e.a), m.apply(e.b), e.bulge * sign});
      continue;
    }
    g::Arc a = g::arc_of_edge(e);
    g::Ellipse el = g::to_ellipse(a, m);
    for (const g::Edge &c : g::to_path(el)) out.push_back(c);
  }
  return out;
}

void append(g::Path &to, const g::Path &from) { to.insert(to.end(), from.begin(), from.end()); }

g::Path polygon3(const std::vector<g::Point3> &pts) {
  g::Path out;
  std::size_t n = pts.size();
  for (std::size_t i = 0; i < n; ++i) out.push_back(g::Edge{pts[i], pts[(i + 1) % n], 0});
  return out;
}

// The lines of a multi-line text as they are measured.
std::vector<std::string> mtextLines(const std::string &s) {
  std::vector<std::string> lines(1);
  for (char c : mtextPlain(s)) {
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// The boundary loops of a hatch at its height: each the polyline, or the lines, arcs, elliptic
// arcs and splines of its edges. A clockwise arc edge keeps its angles mirrored: it runs from
// −start clockwise to −end.
std::vector<g::Path> hatchLoopPaths(const Hatch &h, double z) {
  const std::vector<HatchLoop> loops = h.loops();
  std::vector<std::vector<HatchCurve>> curves;
  if (std::any_of(loops.begin(), loops.end(), [](const HatchLoop &l) { return !l.typed; }))
    curves = hatchCurves(h);
  std::vector<g::Path> paths;
  for (std::size_t l = 0; l < loops.size(); ++l) {
    const HatchLoop &loop = loops[l];
    g::Path &out = paths.emplace_back();
    if (loop.isPolyline) {
      g::BulgePolyline p;
      p.closed = true;
      p.elevation = z;
      for (const LwVertex &v : loop.vertices) p.vertices.push_back({{v.x, v.y, z}, v.bulge});
      out = g::to_path(p);
      continue;
    }
    std::size_t curve = 0;
    for (const HatchEdge &he : loop.edges) {
      if (he.type == 1) {
        out.push_back(
            g::Edge{g::with_z({he.start.x, he.start.y}, z), g::with_z({he.end.x, he.end.y}, z), 0});
      } else if (he.type == 2) {
        const double sign = he.ccw ? 1 : -1;
        append(out, g::to_path(g::Arc{g::with_z({he.center.x, he.center.y}, z), he.radius,
                                      sign * he.startAngle, sign * he.endAngle, he.ccw}));
      } else if (l < curves.size() && curve < curves[l].size()) {
        const std::vector<g::Point2> pts = hatchCurvePoints(curves[l][curve++]);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
          out.push_back(g::Edge{g::with_z(pts[i], z), g::with_z(pts[i + 1], z), 0});
      }
    }
  }
  return paths;
}

// The pieces a block reference still may expand into.
struct Expansion {
  size_t left = kMaxPiecesPerReference;
};

g::Path shapePath(const Entity &e, int depth, bool &filled, Expansion *x = nullptr);

// The contents of the named block (attribute definitions left out) placed by m, the block's
// base point at m's origin. A block that inserts itself (a damaged drawing) is drawn one
// level: its references inside a block are not followed.
g::Path blockPath(const Entity &owner, const std::string &name, const g::Affine &m, int depth,
                  Expansion *x) {
  g::Path out;
  Expansion own;
  if (!x) x = &own;
  const Drawing *d = owner.drawing();
  const Block *b = d ? d->block(name) : nullptr;
  if (!b || depth >= kMaxNesting || (depth > 0 && d->blockInCycle(name))) return out;
  const Point3 base = b->basePoint();
  const g::Affine place = m * g::Affine::translation({-base.x, -base.y, -base.z});
  for (const auto &child : b->entities) {
    if (child->kind() == EntityKind::AttDef) continue;  // not drawn in references
    if (x->left == 0) break;
    --x->left;
    bool f = false;
    append(out, transformPath(shapePath(*child, depth + 1, f, x), place));
  }
  return out;
}

// A path placed in plan from object coordinates of the plane of normal n, each point at its
// height along the normal: each point given the world's z where it stands instead.
void raiseToWorldHeights(const g::Point3 &n, g::Path &path) {
  const g::OcsAxes ax = g::ocs_axes(n);
  const double det = ax.x.x * ax.y.y - ax.y.x * ax.x.y;  // the normal's z
  if (!(std::fabs(det) > 1e-12)) return;                 // a plane seen edge on
  for (g::Edge &ed : path)
    for (g::Point3 *p : {&ed.a, &ed.b}) {
      const double rx = p->x - p->z * ax.z.x, ry = p->y - p->z * ax.z.y;
      const double ox = (rx * ax.y.y - ax.y.x * ry) / det, oy = (ax.x.x * ry - ax.x.y * rx) / det;
      p->z = ox * ax.x.z + oy * ax.y.z + p->z * ax.z.z;
    }
}

g::Path kindPath(const Entity &e, int depth, bool &filled, Expansion *x);
g::Path placedInsertPath(const Insert &ins, const SpaceFrame &outer, int depth, Expansion *x);

// An entity's outline placed by the frame of its owner (a reference standing tilted, or one in
// it), in space: its own coordinates placed through its plane and the frame, the arcs that the
// two draw as ellipses in chords.
g::Path placedPiecePath(const Entity &e, const SpaceFrame &outer, int depth, Expansion *x) {
  if (const auto *ins = as<Insert>(&e)) return placedInsertPath(*ins, outer, depth, x);
  bool f = false;
  g::Path own = kindPath(e, depth, f, x);
  if (inObjectCoordinates(e)) {
    const double h = planeHeight(e);  // its points stand at its plane's height
    for (g::Edge &ed : own) ed.a.z = ed.b.z = h;
  } else {
    raiseOntoOwnPlane(e, own);  // a kind of world points drawn in a plane: at its heights
  }
  return placePath(outer * planeFrame(e), own);
}

// The outline of a reference placed in space: its block's entities by the frame of the
// reference (its plane, its placing and `outer`, its owner's), its clip as in plan, and its
// attributes.
g::Path placedInsertPath(const Insert &ins, const SpaceFrame &outer, int depth, Expansion *x) {
  g::Path out;
  forEachReferencePiece(ins, outer, depth, x->left, [&](const Entity &piece, const SpaceFrame &f) {
    append(out, placedPiecePath(piece, f, depth + 1, x));
  });
  if (outer.identity) {
    Point3 s = ins.scale();
    g::Affine place = g::Affine::placement(gp(ins.position()), s.x, s.y, s.z, ins.rotation());
    if (const std::optional<g::Affine> ocs = ocsPlacement(ins)) place = *ocs * place;
    clipReferencePath(ins, place, out);
  } else if (const std::optional<std::vector<g::Point2>> polygon = placedClipOutline(ins, outer)) {
    // In a reference standing tilted: its pieces cut to its clip in plan, as they are drawn.
    out = clipPathToPolygon(out, *polygon);
  }
  for (const Attrib *a : ins.attribs())
    if (!(a->attributeFlags() & 1)) append(out, placedPiecePath(*a, outer, depth + 1, x));
  return out;
}

g::Path insertPath(const Insert &ins, int depth, Expansion *x) {
  Expansion own;
  if (!x) x = &own;
  // A reference standing tilted places its block in space, each point where it stands in the
  // world, as the other entities of a plane give theirs.
  if (standsTilted(ins)) return placedInsertPath(ins, {}, depth, x);
  Point3 s = ins.scale();
  g::Affine place = g::Affine::placement(gp(ins.position()), s.x, s.y, s.z, ins.rotation());
  const std::optional<g::Affine> ocs = ocsPlacement(ins);
  if (ocs) place = *ocs * place;
  g::Path out = blockPath(ins, ins.blockName(), place, depth, x);
  if (ocs) raiseToWorldHeights(extrusionOf(ins), out);  // mirrored: at the world's heights
  clipReferencePath(ins, place, out);  // a reference clipped by XCLIP: what lies within
  for (const Attrib *a : ins.attribs()) {
    if (a->attributeFlags() & 1) continue;  // invisible
    bool f = false;
    append(out, shapePath(*a, depth + 1, f, x));
  }
  return out;
}

g::Path chain(const std::vector<g::Point2> &pts) {
  g::Path out;
  for (std::size_t i = 1; i < pts.size(); ++i)
    out.push_back({g::with_z(pts[i - 1], 0), g::with_z(pts[i], 0), 0});
  if (pts.size() == 1) out.push_back({g::with_z(pts[0], 0), g::with_z(pts[0], 0), 0});
  return out;
}

// Polylines of 3-D points as one path.
g::Path linesPath(const std::vector<std::vector<g::Point3>> &lines) {
  g::Path out;
  for (const auto &l : lines)
    for (std::size_t i = 1; i < l.size(); ++i) out.push_back({l[i - 1], l[i], 0});
  return out;
}

// The lines and circles of an entity's proxy graphics, when its file holds them.
g::Path proxyPath(const Entity &e) {
  std::string bytes;
  for (const Pair &p : e.pairs())
    if (p.code == 310) bytes += binaryChunkBytes(p.value);
  g::Path out;
  if (bytes.empty()) return out;
  for (const ProxyShape &shape : ReadProxyGraphics(bytes)) {
    if (shape.circle) {
      append(out, g::to_path(g::Circle{g::with_z(shape.points[0], 0), shape.radius}));
    } else {
      std::vector<g::Point2> pts = shape.points;
      if (shape.closed && pts.size() > 2) pts.push_back(pts.front());
      append(out, chain(pts));
    }
  }
  return out;
}

// An arrowhead's outline: its block placed, or its lines and filled outlines.
g::Path arrowPath(const Entity &e, const Arrowhead &a, int depth, Expansion *x) {
  g::Path out;
  if (!a.block.empty()) append(out, blockPath(e, a.block, a.place, depth, x));
  for (const auto &l : a.shape.lines) append(out, chain(l));
  for (auto f : a.shape.fills) {
    f.push_back(f.front());
    append(out, chain(f));
  }
  return out;
}

// A leader's or multileader's look placed where it stands, from the plane it is worked out in.
g::Path onLookPlane(const Entity &e, g::Path look) {
  if (const std::optional<SpaceFrame> plane = lookPlane(e)) return placePath(*plane, look);
  return look;
}

// Kinds the model keeps only as records, by their DXF name, as the window draws them.
g::Path otherPath(const Entity &e, int depth, bool &filled, Expansion *x) {
  const std::string &type = e.type();
  if (type == "DIMENSION") {
    // Its picture block, in world coordinates; without one its definition points.
    if (e.has(2)) {
      g::Path out = blockPath(e, e.str(2), g::Affine{}, depth, x);
      if (!out.empty()) return out;
    }
    std::vector<g::Point2> pts;
    for (int code : {10, 11, 13, 14, 15, 16})
      if (e.has(code)) pts.push_back({e.real(code), e.real(code + 10)});
    g::Path out;
    for (const g::Point2 &q : pts) out.push_back({g::with_z(q, 0), g::with_z(q, 0), 0});
    return out;
  }
  if (type == "LEADER") {
    const LeaderLook look = leaderLook(e);
    g::Path out = chain(look.path);
    if (look.arrow) append(out, arrowPath(e, *look.arrow, depth, x));
    return onLookPlane(e, std::move(out));
  }
  if (type == "ACAD_TABLE") {
    if (!e.has(2)) return {};
    return blockPath(e, e.str(2), tableFrame(e), depth, x);
  }
  if (type == "MULTILEADER" || type == "MLEADER") {
    const MultileaderLook look = multileaderLook(e);
    g::Path out;
    for (const auto &line : look.lines) append(out, chain(line));
    for (const auto &l : look.landings) append(out, chain({l[0], l[1]}));
    for (const auto &a : look.arrows) append(out, arrowPath(e, a, depth, x));
    if (look.block) {
      append(out, blockPath(e, look.block->name, look.block->place, depth, x));
      for (const auto &a : look.block->attributes) {
        const auto c = textCorners(*a);
        append(out, transformPath(polygon3({c[0], c[1], c[2], c[3]}), look.block->inBlock));
      }
    }
    if (!look.content.empty()) {
      const auto c = multileaderTextCorners(look);
      append(out, polygon3({c[0], c[1], c[2], c[3]}));
    }
    return onLookPlane(e, std::move(out));
  }
  if (type == "TRACE") {
    filled = true;
    std::vector<g::Point3> pts;
    for (int code : {10, 11, 13, 12}) pts.push_back({e.real(code), e.real(code + 10), 0});
    return polygon3(pts);
  }
  if (type == "3DSOLID" || type == "BODY" || type == "SURFACE") return proxyPath(e);
  if (const auto l = endlessLineOf(e)) {
    const auto ends = endlessOutline(*l);
    return {g::Edge{g::with_z(ends[0], l->base.z), g::with_z(ends[1], l->base.z), 0}};
  }
  if (type == "MLINE") return linesPath(mlineLines(e));
  if (type == "WIPEOUT") {
    filled = true;
    const std::vector<g::Point3> pts = imageOutline(e);
    return pts.size() < 3 ? g::Path{} : polygon3(pts);
  }
  return {};
}

g::Path kindPath(const Entity &e, int depth, bool &filled, Expansion *x);

// As drawn: an entity of object coordinates placed in plan by its plane, at the world's heights.
g::Path shapePath(const Entity &e, int depth, bool &filled, Expansion *x) {
  if (e.kind() != EntityKind::Insert)
    if (const std::optional<g::Affine> ocs = ocsPlacement(e)) {
      g::Path out = transformPath(kindPath(e, depth, filled, x), *ocs);
      const double h = planeHeight(e);  // its points stand at its plane's height
      for (g::Edge &ed : out) ed.a.z = ed.b.z = h;
      raiseToWorldHeights(extrusionOf(e), out);
      return out;
    }
  return kindPath(e, depth, filled, x);
}

// An ellipse whose plane is not the world's: its minor axis the normal × its major axis.
g::Path tiltedEllipsePath(const Ellipse &el) {
  const g::Point3 c = gp(el.center()), mj = gp(el.majorAxis());
  const g::Point3 mn = g::cross(g::ocs_axes(extrusionOf(el)).z, mj) * el.ratio();
  double t0 = el.startParameter(), t1 = el.endParameter();
  while (t1 <= t0) t1 += 2 * g::kPi;
  const int n = std::clamp(static_cast<int>(std::ceil((t1 - t0) / (g::kPi / 90))), 4, 360);
  auto at = [&](double t) { return c + mj * std::cos(t) + mn * std::sin(t); };
  g::Path out;
  for (int i = 0; i < n; ++i)
    out.push_back({at(t0 + (t1 - t0) * i / n), at(t0 + (t1 - t0) * (i + 1) / n), 0});
  return out;
}

g::Path kindPath(const Entity &e, int depth, bool &filled, Expansion *x) {
  filled = false;
  switch (e.kind()) {
    case EntityKind::Region: {
      // As drawn: its proxy graphics, else the edges of its body.
      g::Path out = proxyPath(e);
      if (!out.empty()) return out;
      for (const auto &piece : regionOutline(e))
        for (std::size_t i = 1; i < piece.size(); ++i)
          out.push_back(g::Edge{piece[i - 1], piece[i], 0});
      return out;
    }
    case EntityKind::Line: {
      const auto &l = static_cast<const Line &>(e);
      return g::to_path(g::Segment{gp(l.start()), gp(l.end())});
    }
    case EntityKind::LwPolyline:
    case EntityKind::Polyline: {
      if (const auto *m = as<Polyline>(&e);
          m && (m->shape() == Polyline::Shape::Mesh || m->shape() == Polyline::Shape::PolyFace))
        if (g::Path out = linesPath(meshEdges(*m)); !out.empty()) return out;
      auto p = plane::polylineOf(e);
      return p ? polylinePath(*p) : g::Path{};
    }
    case EntityKind::Arc:
      return g::to_path(plane::arcOf(static_cast<const Arc &>(e)));
    case EntityKind::Circle:
      return g::to_path(plane::circleOf(static_cast<const Circle &>(e)));
    case EntityKind::Ellipse:
      if (!g::is_world_normal(extrusionOf(e)))
        return tiltedEllipsePath(static_cast<const Ellipse &>(e));
      return g::to_path(plane::ellipseOf(static_cast<const Ellipse &>(e)));
    case EntityKind::Point: {
      g::Point3 p = gp(static_cast<const PointEntity &>(e).position());
      return {g::Edge{p, p, 0}};
    }
    case EntityKind::Text:
    case EntityKind::Attrib:
    case EntityKind::AttDef: {
      auto c = textCorners(static_cast<const TextBase &>(e));
      filled = true;
      return polygon3({c[0], c[1], c[2], c[3]});
    }
    case EntityKind::MText: {
      const auto &t = static_cast<const MText &>(e);
      auto c = mtextCorners(t);
      if (const std::optional<g::Affine> plane = mtextPlane(t)) {
        // Laid out along its rotation from its point: placed by its plane instead, each corner
        // at its height there.
        const g::Point3 p = gp(t.position()), ax = mtextDirection(t),
                        ay = g::cross(g::ocs_axes(extrusionOf(t)).z, ax);
        const double r = t.rotation(), co = std::cos(r), si = std::sin(r);
        for (g::Point3 &q : c) {
          const g::Point3 d = q - p;
          const g::Point2 l{d.x * co + d.y * si, d.y * co - d.x * si};
          q = g::with_z(plane->apply(l), p.z + ax.z * l.x + ay.z * l.y);
        }
      }
      filled = true;
      return polygon3({c[0], c[1], c[2], c[3]});
    }
    case EntityKind::Solid: {
      if (e.type() == "3DFACE") return linesPath(faceEdges(static_cast<const Solid &>(e)));
      auto c = static_cast<const Solid &>(e).corners();
      filled = true;
      std::vector<g::Point3> pts;
      // Corners are kept in the order 1, 2, 4, 3 of the outline.
      if (c.size() >= 3) {
        pts = {gp(c[0]), gp(c[1])};
        if (c.size() >= 4 && !(c[3] == c[2])) pts.push_back(gp(c[3]));
        pts.push_back(gp(c[2]));
      }
      return polygon3(pts);
    }
    case EntityKind::Image: {
      const auto &im = static_cast<const Image &>(e);
      g::Point3 o = gp(im.position()), u = gp(im.uVector()) * im.widthPixels(),
                v = gp(im.vVector()) * im.heightPixels();
      filled = true;
      return polygon3({o, o + u, o + u + v, o + v});
    }
    case EntityKind::Hatch: {
      const auto &h = static_cast<const Hatch &>(e);
      filled = h.solidFill();
      double z = h.elevation();
      g::Path out;
      for (const g::Path &loop : hatchLoopPaths(h, z)) append(out, loop);
      return out;
    }
    case EntityKind::Spline: {
      const auto &s = static_cast<const Spline &>(e);
      g::Path out;
      if (const std::optional<g::BSpline> curve = fitCurve(s)) {
        const std::vector<g::Point3> pts = fitCurvePoints(*curve, 8);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) out.push_back({pts[i], pts[i + 1], 0});
        return out;
      }
      std::vector<Point3> pts = s.fitPoints();
      if (pts.size() < 2) pts = s.controlPoints();
      for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        out.push_back({gp(pts[i]), gp(pts[i + 1]), 0});
      return out;
    }
    case EntityKind::Insert:
      return insertPath(static_cast<const Insert &>(e), depth, x);
    case EntityKind::Other:
      return otherPath(e, depth, filled, x);
    default:
      return {};
  }
}

void setLwVertices(LwPolyline &l, const g::BulgePolyline &p, const std::vector<LwVertex> &old) {
  std::vector<LwVertex> v;
  bool keepWidths = old.size() == p.vertices.size();
  for (std::size_t i = 0; i < p.vertices.size(); ++i) {
    LwVertex x;
    x.x = p.vertices[i].p.x;
    x.y = p.vertices[i].p.y;
    x.bulge = p.vertices[i].bulge;
    if (keepWidths) {
      x.startWidth = old[i].startWidth;
      x.endWidth = old[i].endWidth;
    }
    v.push_back(x);
  }
  l.setVertices(v);
}

void setPolyVertices(Polyline &l, const g::BulgePolyline &p, const std::vector<PolyVertex> &old) {
  std::vector<PolyVertex> v;
  bool keep = old.size() == p.vertices.size();
  for (std::size_t i = 0; i < p.vertices.size(); ++i) {
    PolyVertex x;
    if (keep) x = old[i];
    x.p = {p.vertices[i].p.x, p.vertices[i].p.y,
           p.is3d ? p.vertices[i].p.z : (keep ? old[i].p.z : 0)};
    x.bulge = p.is3d ? 0 : p.vertices[i].bulge;
    v.push_back(x);
  }
  l.setVertices(v);
}

// Gives the copy the offset geometry.
bool applyOffset(Entity &copy, const Entity &orig, double distance, const g::Point2 *through) {
  switch (orig.kind()) {
    case EntityKind::Line: {
      const auto &l = static_cast<const Line &>(orig);
      g::Segment s{gp(l.start()), gp(l.end())};
      auto r = through ? g::offset_through(s, *through) : g::offset(s, distance);
      if (!r) return false;
      auto &c = static_cast<Line &>(copy);
      c.setStart(cp(r->a));
      c.setEnd(cp(r->b));
      return true;
    }
    case EntityKind::Arc: {
      g::Arc a = plane::arcOf(static_cast<const Arc &>(orig));
      auto r = through ? g::offset_through(a, *through) : g::offset(a, distance);
      if (!r) return false;
      static_cast<Arc &>(copy).setRadius(r->radius);
      return true;
    }
    case EntityKind::Circle: {
      g::Circle ci = plane::circleOf(static_cast<const Circle &>(orig));
      auto r = through ? g::offset_through(ci, *through) : g::offset(ci, distance);
      if (!r) return false;
      static_cast<Circle &>(copy).setRadius(r->radius);
      return true;
    }
    case EntityKind::LwPolyline: {
      const auto &l = static_cast<const LwPolyline &>(orig);
      g::BulgePolyline p = plane::polyline(l);
      auto r = through ? g::offset_through(p, *through) : g::offset(p, distance);
      if (!r) return false;
      setLwVertices(static_cast<LwPolyline &>(copy), *r, l.vertices());
      return true;
    }
    case EntityKind::Polyline: {
      const auto &l = static_cast<const Polyline &>(orig);
      if (l.shape() == Polyline::Shape::Mesh || l.shape() == Polyline::Shape::PolyFace)
        return false;
      g::BulgePolyline p = plane::polyline(l);
      auto r = through ? g::offset_through(p, *through) : g::offset(p, distance);
      if (!r) return false;
      setPolyVertices(static_cast<Polyline &>(copy), *r, l.outlineVertices());
      return true;
    }
    default:
      return false;
  }
}

std::vector<Entity *> offsetImpl(Drawing &d, const Entity &e, double distance,
                                 const g::Point2 *through) {
  switch (e.kind()) {
    case EntityKind::Line:
    case EntityKind::Arc:
    case EntityKind::Circle:
    case EntityKind::LwPolyline:
    case EntityKind::Polyline:
      break;
    default:
      return {};
  }
  // Work out the geometry on a detached copy first so that a failed offset adds nothing.
  std::unique_ptr<Entity> probe = e.clone();
  if (!applyOffset(*probe, e, distance, through)) return {};
  Entity &c = d.copy(e);
  applyOffset(c, e, distance, through);
  return {&c};
}

// The layer, colour and linetype of an entity, read once for all its pieces
// (a long polyline's groups are many).
struct PieceProperties {
  std::string layer;
  std::optional<int> colour;
  std::optional<std::string> linetype;
  explicit PieceProperties(const Entity &from) : layer(from.layer()) {
    if (from.has(62)) colour = from.color();
    if (from.has(6)) linetype = from.linetype();
  }
};

void takeProperties(Entity &to, const PieceProperties &from) {
  // The piece was made with the current properties: it keeps only the original's.
  to.setLayer(from.layer);
  if (from.colour)
    to.setColor(*from.colour);
  else
    to.erase(62);
  if (from.linetype)
    to.setLinetype(*from.linetype);
  else
    to.erase(6);
}

}  // namespace

// ---- Plain shapes ------------------------------------------------------------------------------

namespace {
g::BulgePolyline outlinePolyline(const LwPolyline::Outline &o) {
  g::BulgePolyline out;
  out.closed = o.closed;
  out.elevation = o.elevation;
  out.vertices.reserve(o.vertices.size());
  for (const LwVertex &v : o.vertices) out.vertices.push_back({{v.x, v.y, 0}, v.bulge});
  return out;
}

// An edge-by-edge image of a path: the ends mapped, each arc's bulge kept (turned over under a
// mirror).
g::Path mapEdges(const g::Path &p, const g::Affine &m) {
  g::Path out;
  out.reserve(p.size());
  const double sign = m.mirrors() ? -1 : 1;
  for (const g::Edge &e : p) out.push_back({m.apply(e.a), m.apply(e.b), e.bulge * sign});
  return out;
}

// The transform from plan back into a plane (the inverse of its placement in plan).
std::optional<g::Affine> planeFromPlan(const Entity &e) {
  const std::optional<g::Affine> m = ocsPlacement(e);
  if (!m || m->det() == 0) return std::nullopt;
  const double det = m->det();
  g::Affine r;
  r.a = m->e / det;
  r.b = -m->b / det;
  r.d = -m->d / det;
  r.e = m->a / det;
  r.c = -(r.a * m->c + r.b * m->f);
  r.f = -(r.d * m->c + r.e * m->f);
  return r;
}
}  // namespace

namespace plane {

g::BulgePolyline polyline(const LwPolyline &p) { return outlinePolyline(p.outline()); }

g::BulgePolyline polyline(const Polyline &p) {
  g::BulgePolyline out;
  out.closed = p.closed();
  out.is3d = p.shape() != Polyline::Shape::Polyline2d;
  out.elevation = out.is3d ? 0 : p.elevation();
  if (p.shape() == Polyline::Shape::Mesh || p.shape() == Polyline::Shape::PolyFace) {
    out.closed = false;
  }
  for (const PolyVertex &v : p.outlineVertices()) {
    out.vertices.push_back({gp(v.p), out.is3d ? 0 : v.bulge});
  }
  return out;
}

std::optional<g::BulgePolyline> polylineOf(const Entity &e) {
  if (const auto *l = as<LwPolyline>(&e)) return polyline(*l);
  if (const auto *p = as<Polyline>(&e)) return polyline(*p);
  return std::nullopt;
}

g::Arc arcOf(const Arc &a) {
  return {gp(a.center()), a.radius(), a.startAngle(), a.endAngle(), true};
}
g::Circle circleOf(const Circle &c) { return {gp(c.center()), c.radius()}; }
g::Ellipse ellipseOf(const Ellipse &e) {
  Point3 m = e.majorAxis();
  return {gp(e.center()), {m.x, m.y}, e.ratio(), e.startParameter(), e.endParameter()};
}

}  // namespace plane

std::optional<g::BulgePolyline> worldPolylineOf(const Entity &e) {
  if (const auto *l = as<LwPolyline>(&e)) {
    // Its plane read with its vertices, so that a polyline still kept as its file's text
    // stays unread.
    const LwPolyline::Outline o = l->outline();
    g::BulgePolyline p = outlinePolyline(o);
    const g::Point3 n = gp(o.extrusion);
    if (!g::is_world_normal(n)) p = g::transform(p, g::ocs_to_plan(n, o.elevation));
    return p;
  }
  std::optional<g::BulgePolyline> p = plane::polylineOf(e);
  if (p)
    if (const std::optional<g::Affine> ocs = ocsPlacement(e)) p = g::transform(*p, *ocs);
  return p;
}

std::optional<g::Arc> worldArcOf(const Entity &e) {
  const auto *a = as<Arc>(&e);
  if (!a) return std::nullopt;
  const std::optional<g::Affine> ocs = ocsPlacement(e);
  if (!ocs) return plane::arcOf(*a);
  if (!ocs->is_similarity()) return std::nullopt;
  return g::transform(plane::arcOf(*a), *ocs);
}

std::optional<WorldCurve> worldCurveOf(const Entity &e) {
  WorldCurve c;
  switch (e.kind()) {
    case EntityKind::Line: {
      const auto &l = static_cast<const Line &>(e);
      c.path = {g::Edge{gp(l.start()), gp(l.end()), 0}};
      break;
    }
    case EntityKind::Arc:
    case EntityKind::Circle: {
      // Placed edge by edge, so that a piece keeps the way it runs in its plane (a break of
      // a circle takes out the piece counter-clockwise in its plane).
      const auto *a = as<Arc>(&e);
      c.path = a ? g::to_path(plane::arcOf(*a))
                 : g::to_path(plane::circleOf(static_cast<const Circle &>(e)));
      c.closed = !a;
      if (const std::optional<g::Affine> ocs = ocsPlacement(e)) c.path = mapEdges(c.path, *ocs);
      break;
    }
    case EntityKind::LwPolyline:
    case EntityKind::Polyline: {
      if (const auto *m = as<Polyline>(&e); m && m->shape() != Polyline::Shape::Polyline2d &&
                                            m->shape() != Polyline::Shape::Polyline3d)
        return std::nullopt;
      const std::optional<g::BulgePolyline> p = worldPolylineOf(e);
      if (!p) return std::nullopt;
      c.path = g::to_path(*p);
      c.closed = p->closed;
      break;
    }
    default:
      return std::nullopt;
  }
  if (c.path.empty()) return std::nullopt;
  return c;
}

g::Path toEntityPlane(const Entity &e, const g::Path &world) {
  const std::optional<g::Affine> back = planeFromPlan(e);
  return back ? mapEdges(world, *back) : world;
}

g::BulgePolyline toEntityPlane(const Entity &e, const g::BulgePolyline &world) {
  const std::optional<g::Affine> back = planeFromPlan(e);
  return back ? g::transform(world, *back) : world;
}

// `outer` after `inner`.
SpaceFrame operator*(const SpaceFrame &outer, const SpaceFrame &inner) {
  if (outer.identity) return inner;
  if (inner.identity) return outer;
  return {outer.along(inner.x), outer.along(inner.y), outer.along(inner.z), outer.apply(inner.o),
          false};
}

// The frame of an entity's plane, by the world reader (objectToWorld): none for the kinds that
// keep world points and in the world's plane.
SpaceFrame planeFrame(const Entity &e) {
  if (!inObjectCoordinates(e) || g::is_world_normal(extrusionOf(e))) return {};
  const g::Point3 o = objectToWorld(e, {0, 0, 0});
  return {objectToWorld(e, {1, 0, 0}) - o, objectToWorld(e, {0, 1, 0}) - o,
          objectToWorld(e, {0, 0, 1}) - o, o, false};
}

// Where a reference places its block's points in its plane: scaled, turned by its rotation and
// moved to its insertion point, the block's base point on it.
SpaceFrame placementFrame(const Insert &ins, const Block &b) {
  const Point3 s = ins.scale(), base = b.basePoint();
  const double c = std::cos(ins.rotation()), sn = std::sin(ins.rotation());
  SpaceFrame f;
  f.identity = false;
  f.x = {c * s.x, sn * s.x, 0};
  f.y = {-sn * s.y, c * s.y, 0};
  f.z = {0, 0, s.z};
  f.o = gp(ins.position()) - f.along(gp(base));
  return f;
}

// Whether an arc of the frame's xy plane stays an arc in plan: the plane stays level and is
// drawn at one scale in every direction.
bool keepsArcs(const SpaceFrame &f) {
  if (f.identity) return true;
  const double nx = f.x.x * f.x.x + f.x.y * f.x.y, ny = f.y.x * f.y.x + f.y.y * f.y.y;
  const double s = std::max(nx, ny), eps = 1e-9 * s;
  return s > 0 && std::fabs(f.x.z) * std::fabs(f.x.z) <= eps &&
         std::fabs(f.y.z) * std::fabs(f.y.z) <= eps && std::fabs(nx - ny) <= eps &&
         std::fabs(f.x.x * f.y.x + f.x.y * f.y.y) <= eps;
}

// A path of the frame's coordinates as drawn in the world: an arc that the frame draws as an
// ellipse (a tilted plane, an unequal scale) in chords two degrees apart at most.
void forEachReferencePiece(const Insert &ins, const SpaceFrame &outer, int depth, std::size_t &left,
                           const std::function<void(const Entity &, const SpaceFrame &)> &piece) {
  const Drawing *d = ins.drawing();
  const std::string name = ins.blockName();
  const Block *b = d ? d->block(name) : nullptr;
  if (!b || depth >= kMaxNesting || (depth > 0 && d->blockInCycle(name))) return;
  const SpaceFrame f = outer * planeFrame(ins) * placementFrame(ins, *b);
  for (const auto &child : b->entities) {
    if (child->kind() == EntityKind::AttDef) continue;  // not drawn in references
    if (left == 0) break;
    --left;
    piece(*child, f);
  }
}

std::optional<std::vector<g::Point2>> placedClipOutline(const Insert &ins,
                                                        const SpaceFrame &outer) {
  const std::optional<std::vector<g::Point2>> clip = blockClipOutline(ins);
  const Drawing *d = clip ? ins.drawing() : nullptr;
  const Block *b = d ? d->block(ins.blockName()) : nullptr;
  if (!b) return std::nullopt;
  const SpaceFrame f = outer * planeFrame(ins) * placementFrame(ins, *b);
  std::vector<g::Point2> polygon;
  polygon.reserve(clip->size());
  for (const g::Point2 &q : *clip) polygon.push_back(f.apply(g::with_z(q, 0)).xy());
  return polygon;
}

g::Path placePath(const SpaceFrame &f, const g::Path &p) {
  if (f.identity) return p;
  const bool arcs = keepsArcs(f);
  const double sign = f.x.x * f.y.y - f.x.y * f.y.x < 0 ? -1 : 1;
  g::Path out;
  out.reserve(p.size());
  for (const g::Edge &e : p) {
    if (!e.is_arc() || arcs) {
      out.push_back({f.apply(e.a), f.apply(e.b), e.bulge * sign});
      continue;
    }
    const g::Arc a = g::arc_of_edge(e);
    const double sweep = a.sweep(), dir = a.ccw ? 1 : -1;
    const int n = std::max(2, static_cast<int>(std::ceil(sweep / (g::kPi / 90))));
    g::Point3 from = f.apply(e.a);
    for (int i = 1; i <= n; ++i) {
      const double t = a.start_angle + dir * sweep * i / n;
      const g::Point3 to = f.apply(i == n ? e.b
                                          : g::Point3{a.center.x + a.radius * std::cos(t),
                                                      a.center.y + a.radius * std::sin(t), e.a.z});
      out.push_back({from, to, 0});
      from = to;
    }
  }
  return out;
}

std::vector<g::Point3> worldVerticesOf(const Entity &e) {
  const std::optional<g::BulgePolyline> p = plane::polylineOf(e);
  std::vector<g::Point3> out;
  if (!p) return out;
  out.reserve(p->vertices.size());
  for (const g::PolyVertex &v : p->vertices)
    out.push_back(p->is3d ? v.p : objectToWorld(e, g::with_z(v.p.xy(), p->elevation)));
  return out;
}

namespace {

// The text's start on its baseline, width and direction as drawn.
struct TextRun {
  g::Point3 base;
  double width = 0, rotation = 0;
};

// The font files of a text's style ("font|big font"), as the view names the face drawing them,
// and the style's width factor.
struct StyleFace {
  std::string fontFiles;
  double widthFactor = 1;
};
// Every text box asks this, so the style is looked up once, by the text's own group 7 (a text
// without one is in STANDARD), and its width factor read once.
StyleFace styleFace(const Entity &t) {
  StyleFace f;
  const Drawing *d = t.drawing();
  if (!d) return f;
  const int i = t.indexOf(7);
  if (const TableEntry *style = d->tableEntry(
          "STYLE", i >= 0 ? std::string_view(t.pairs()[i].value) : std::string_view("STANDARD"))) {
    if (const double w = style->real(41, 1); w > 0) f.widthFactor = w;
    f.fontFiles = style->str(3) + "|" + style->str(4);
  }
  return f;
}

TextRun textRun(const TextBase &t) {
  double h = t.height(), rot = t.rotation();
  // A definition shows its tag; as long as the face drawing it sets it.
  const auto *def = as<AttDef>(&t);
  double w = g::text_advance_units(def ? def->tag() : t.text(), styleFace(t).fontFiles) * h *
             t.widthFactor();
  int hm = t.horizontalMode(), vm = t.verticalMode();
  g::Point3 base = gp(t.position());
  if (hm != 0 || vm != 0) {
    g::Point3 ap = gp(t.alignmentPoint());
    if (hm == 3 || hm == 5) {
      // Aligned and fit: the text runs from the insertion point to the alignment point.
      g::Point2 d = ap.xy() - base.xy();
      if (g::norm(d) > 0) {
        w = g::norm(d);
        rot = std::atan2(d.y, d.x);
      }
    } else {
      g::Point2 dir{std::cos(rot), std::sin(rot)}, up{-std::sin(rot), std::cos(rot)};
      double along = hm == 1 || hm == 4 ? w / 2 : hm == 2 ? w : 0;
      double rise = hm == 4 ? h / 2 : vm == 2 ? h / 2 : vm == 3 ? h : 0;
      g::Point2 b = ap.xy() - dir * along - up * rise;
      base = g::with_z(b, ap.z);
    }
  }
  return {base, w, rot};
}

}  // namespace

g::Point3 extrusionOf(const Entity &e) { return gp(e.extrusion()); }

double planeHeight(const Entity &e) {
  // A light polyline's group 38, else the z of its first point.
  return e.kind() == EntityKind::LwPolyline ? e.real(38) : e.real(30);
}

bool inObjectCoordinates(const Entity &e) {
  switch (e.kind()) {
    case EntityKind::Polyline:
      if (static_cast<const Polyline &>(e).shape() != Polyline::Shape::Polyline2d) return false;
      break;
    case EntityKind::Circle:
    case EntityKind::Arc:
    case EntityKind::LwPolyline:
    case EntityKind::Text:
    case EntityKind::Attrib:
    case EntityKind::AttDef:
    case EntityKind::Insert:
    case EntityKind::Hatch:
      break;
    case EntityKind::Solid:  // a solid or a trace; a 3-D face keeps world points
      return e.type() != "3DFACE";
    default:
      return e.type() == "SHAPE";
  }
  return true;
}

std::optional<g::Affine> ocsPlacement(const Entity &e) {
  if (!inObjectCoordinates(e)) return std::nullopt;
  const g::Point3 n = extrusionOf(e);
  if (g::is_world_normal(n)) return std::nullopt;
  return g::ocs_to_plan(n, planeHeight(e));
}

g::Affine tableFrame(const Entity &e) {
  const g::Point3 at{e.real(10), e.real(20), e.real(30)};
  const double rotation = std::atan2(e.real(21), e.has(11) ? e.real(11) : 1);
  const g::Point3 n = extrusionOf(e);
  if (g::is_world_normal(n)) return g::Affine::placement(at, 1, 1, 1, rotation);
  // In another plane: x along the direction, y the normal × x, seen in plan.
  g::Point3 x{e.has(11) ? e.real(11) : 1, e.real(21), e.real(31)};
  const double len = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
  x = len > 0 ? x * (1 / len) : g::ocs_axes(n).x;
  const g::Point3 y = g::cross(n, x);
  g::Affine m;
  m.a = x.x, m.b = y.x, m.c = at.x;
  m.d = x.y, m.e = y.y, m.f = at.y;
  m.sz = n.z, m.dz = at.z;
  return m;
}

g::Point3 objectToWorld(const Entity &e, g::Point3 p) {
  if (!inObjectCoordinates(e)) return p;
  const g::Point3 n = extrusionOf(e);
  if (g::is_world_normal(n)) return p;
  return g::ocs_to_world(g::ocs_axes(n), p);
}

g::Point3 worldToObject(const Entity &e, g::Point3 p) {
  if (!inObjectCoordinates(e)) return p;
  const g::Point3 n = extrusionOf(e);
  if (g::is_world_normal(n)) return p;
  // The axes are orthonormal: the object coordinates are the projections on them.
  const g::OcsAxes o = g::ocs_axes(n);
  auto along = [&](g::Point3 a) { return p.x * a.x + p.y * a.y + p.z * a.z; };
  return {along(o.x), along(o.y), along(o.z)};
}

std::vector<double> planeToWorld(const Entity &e, const std::vector<double> &flat, int stride) {
  const std::optional<g::Affine> plan = ocsPlacement(e);
  if (!plan || stride < 2) return flat;
  const g::OcsAxes o = g::ocs_axes(extrusionOf(e));
  const double lift = o.z.z * planeHeight(e);
  std::vector<double> out = flat;
  const auto step = static_cast<std::size_t>(stride);
  for (std::size_t i = 0; i + step <= flat.size(); i += step) {
    const g::Point2 w = plan->apply(g::Point2{flat[i], flat[i + 1]});
    out[i] = w.x;
    out[i + 1] = w.y;
    if (stride > 2) out[i + 2] = o.x.z * flat[i] + o.y.z * flat[i + 1] + lift;
  }
  return out;
}

std::vector<double> worldToPlane(const Entity &e, const std::vector<double> &flat, int stride) {
  const std::optional<g::Affine> plan = ocsPlacement(e);
  if (!plan || stride < 2 || plan->det() == 0) return flat;
  // The point of the plane that stands at the world's x and y.
  const g::Affine &m = *plan;
  std::vector<double> out = flat;
  const auto step = static_cast<std::size_t>(stride);
  for (std::size_t i = 0; i + step <= flat.size(); i += step) {
    const double x = flat[i] - m.c, y = flat[i + 1] - m.f;
    out[i] = (m.e * x - m.b * y) / m.det();
    out[i + 1] = (m.a * y - m.d * x) / m.det();
    if (stride > 2) out[i + 2] = planeHeight(e);
  }
  return out;
}

std::optional<g::BSpline> fitCurve(const Spline &s) {
  std::vector<g::Point3> fit;
  for (const Point3 &p : s.fitPoints()) fit.push_back(gp(p));
  if (fit.size() < 2) return std::nullopt;
  // Closed (flag 1): the smooth loop through them.
  if (s.flags() & 1)
    if (std::optional<g::BSpline> loop = g::closed_spline_through(fit)) return loop;
  // The end tangents, where it keeps them: groups 12 and 13.
  return g::spline_through(fit, {s.real(12), s.real(22), s.real(32)},
                           {s.real(13), s.real(23), s.real(33)});
}

std::vector<g::Point3> fitCurvePoints(const g::BSpline &s, int perSpan) {
  std::vector<g::Point3> out;
  const std::size_t p = static_cast<std::size_t>(s.degree);
  for (std::size_t k = p; k + p + 1 < s.knots.size(); ++k) {
    const double a = s.knots[k], b = s.knots[k + 1];
    for (int i = 0; i < perSpan; ++i) out.push_back(g::point_at(s, a + (b - a) * i / perSpan));
  }
  // A closed loop (its knots running on before its start) ends where it starts.
  out.push_back(s.knots.front() < s.knots[p] && !out.empty() ? out.front() : s.control.back());
  return out;
}

namespace {

// The elliptic arc edge's parameter at an angle from its major axis.
double ellipseParam(double angle, double ratio) {
  return ratio > 0 ? std::atan2(std::sin(angle) / ratio, std::cos(angle)) : angle;
}

std::vector<g::Point2> ellipseEdgePoints(const HatchCurve &e) {
  const double sign = e.ccw ? 1 : -1;
  const double t0 = ellipseParam(sign * e.startAngle, e.ratio);
  const double t1 = ellipseParam(sign * e.endAngle, e.ratio);
  double sweep = std::fmod(sign * (t1 - t0), 2 * g::kPi);
  if (sweep < 0) sweep += 2 * g::kPi;
  if (sweep <= 1e-12) sweep += 2 * g::kPi;
  const g::Point2 c{e.center.x, e.center.y}, major{e.majorAxis.x, e.majorAxis.y};
  const g::Point2 minor{-major.y * e.ratio, major.x * e.ratio};
  const int n = chordsFor(sweep);
  std::vector<g::Point2> out;
  for (int i = 0; i <= n; ++i) {
    const double t = t0 + sign * sweep * i / n;
    out.push_back(c + major * std::cos(t) + minor * std::sin(t));
  }
  return out;
}

std::vector<g::Point2> splineEdgePoints(const HatchCurve &e) {
  constexpr int kPerSpan = 8;
  std::vector<g::Point2> out;
  const std::size_t n = e.control.size(), p = static_cast<std::size_t>(e.degree);
  if (n > p && p >= 1 && p <= 3 && e.knots.size() == n + p + 1) {
    // Weighted points carry their weight as z and are divided by it once evaluated.
    const bool weighted = e.weights.size() == n;
    g::BSpline s{e.degree, {}, e.knots};
    for (std::size_t i = 0; i < n; ++i) {
      const double w = weighted && e.weights[i] > 0 ? e.weights[i] : 1;
      s.control.push_back({e.control[i].x * w, e.control[i].y * w, w});
    }
    auto at = [&](double t) {
      const g::Point3 q = g::point_at(s, t);
      return q.z > 0 ? g::Point2{q.x / q.z, q.y / q.z} : g::Point2{q.x, q.y};
    };
    for (std::size_t k = p; k < n; ++k) {
      const double a = e.knots[k], b = e.knots[k + 1];
      if (b <= a) continue;
      for (int i = 0; i < kPerSpan; ++i) out.push_back(at(a + (b - a) * i / kPerSpan));
    }
    out.push_back(at(e.knots[n]));
    return out;
  }
  std::vector<g::Point3> fit;
  for (const Point3 &f : e.fit) fit.push_back({f.x, f.y, 0});
  if (const auto curve = g::spline_through(fit, gp(e.startTangent), gp(e.endTangent))) {
    for (const g::Point3 &q : fitCurvePoints(*curve, kPerSpan)) out.push_back(q.xy());
    return out;
  }
  // Too few points for a curve: the control polygon, or the fit points, as kept.
  for (const Point3 &q : e.control.size() >= 2 ? e.control : e.fit) out.push_back({q.x, q.y});
  return out;
}

}  // namespace

std::vector<g::Point2> hatchCurvePoints(const HatchCurve &c) {
  return c.type == 3 ? ellipseEdgePoints(c) : splineEdgePoints(c);
}

g::Point3 mtextDirection(const MText &t) {
  const g::OcsAxes o = g::ocs_axes(extrusionOf(t));
  g::Point3 x{t.real(11), t.real(21), t.real(31)};
  if (!t.has(11)) {
    // The world's x (the direction's default) laid into the plane, or the plane's own x where
    // the plane stands across it; turned by the rotation about the normal.
    g::Point3 along = g::Point3{1, 0, 0} - o.z * o.z.x;
    const double l = std::sqrt(along.x * along.x + along.y * along.y + along.z * along.z);
    along = l > 1e-9 ? along * (1 / l) : o.x;
    const double r = t.rotation();
    x = along * std::cos(r) + g::cross(o.z, along) * std::sin(r);
  }
  const double len = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
  return len > 0 && std::isfinite(len) ? x * (1 / len) : o.x;
}

std::optional<g::Affine> mtextPlane(const MText &t) {
  const g::Point3 n = extrusionOf(t);
  if (g::is_world_normal(n)) return std::nullopt;
  const g::Point3 x = mtextDirection(t);
  const g::Point3 y = g::cross(g::ocs_axes(n).z, x);
  const Point3 p = t.position();
  g::Affine m;
  m.a = x.x;
  m.b = y.x;
  m.c = p.x;
  m.d = x.y;
  m.e = y.y;
  m.f = p.y;
  m.dz = p.z;
  return m;
}

std::optional<PlaneOverPlan> planeOverPlan(const Entity &e) {
  g::Point3 n, p;
  const std::string &type = e.type();
  auto at = [&](int code) { return g::Point3{e.real(code), e.real(code + 10), e.real(code + 20)}; };
  if (e.kind() == EntityKind::MText || type == "LEADER") {
    n = extrusionOf(e);
    p = at(10);
  } else if (e.kind() == EntityKind::Image || type == "WIPEOUT") {
    n = g::cross(at(11), at(12));
    p = at(10);
  } else if (type == "MULTILEADER" || type == "MLEADER") {
    // Its context's plane: the origin (110) and the plane's x and y (111, 112).
    if (!e.has(110) || !e.has(111) || !e.has(112)) return std::nullopt;
    n = g::cross(at(111), at(112));
    p = at(110);
  } else {
    return std::nullopt;
  }
  if ((type == "LEADER" || type == "MULTILEADER" || type == "MLEADER") && lookPlane(e))
    return std::nullopt;  // placed through the plane its look is worked out in
  const double size = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (!(std::fabs(n.z) > 1e-12 * size)) return std::nullopt;
  PlaneOverPlan out;
  out.slope = {-n.x / n.z, -n.y / n.z};
  out.height = p.z - out.slope.x * p.x - out.slope.y * p.y;
  return out;
}

std::optional<SpaceFrame> lookPlane(const Entity &e) {
  const std::string &type = e.type();
  auto dot3 = [](g::Point3 a, g::Point3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  auto at = [&](int code) { return g::Point3{e.real(code), e.real(code + 10), e.real(code + 20)}; };
  auto unit = [&](g::Point3 v) {
    const double l = std::sqrt(dot3(v, v));
    return l > 0 && std::isfinite(l) ? std::optional<g::Point3>(v * (1 / l)) : std::nullopt;
  };
  SpaceFrame f;
  if (type == "LEADER") {
    const g::Point3 n = extrusionOf(e);
    if (g::is_world_normal(n) || (n.x == 0 && n.y == 0)) return std::nullopt;
    const g::OcsAxes o = g::ocs_axes(n);
    f = {o.x, o.y, o.z, o.z * dot3(o.z, at(10)), false};
  } else if (type == "MULTILEADER" || type == "MLEADER") {
    if (!e.has(110) || !e.has(111) || !e.has(112)) return std::nullopt;
    const std::optional<g::Point3> x = unit(at(111)), z = x ? unit(g::cross(*x, at(112))) : x;
    if (!z || (z->x == 0 && z->y == 0)) return std::nullopt;
    f = {*x, g::cross(*z, *x), *z, *z * dot3(*z, at(110)), false};
  } else {
    return std::nullopt;
  }
  return f;
}

void raiseOntoOwnPlane(const Entity &e, g::Path &outline) {
  if (const std::optional<PlaneOverPlan> plane = planeOverPlan(e))
    for (g::Edge &ed : outline)
      for (g::Point3 *p : {&ed.a, &ed.b}) p->z = plane->at(p->xy());
}

std::array<g::Point3, 4> textCorners(const TextBase &t) {
  TextRun r = textRun(t);
  auto c = g::text_corners(r.base, r.width, t.height(), r.rotation, t.oblique());
  const long long flags = t.integer(71);
  if ((flags & 6) == 0) return c;
  // Drawn backwards or upside down: turned over about the anchor, the insertion point of a
  // text on its baseline's start, else the alignment point.
  const int hm = t.horizontalMode(), vm = t.verticalMode();
  const bool atStart = (hm == 0 && vm == 0) || hm == 3 || hm == 5;
  const g::Point3 anchor = gp(atStart ? t.position() : t.alignmentPoint());
  const g::Point2 dir{std::cos(r.rotation), std::sin(r.rotation)}, up{-dir.y, dir.x};
  for (g::Point3 &q : c) {
    g::Point2 v = q.xy() - anchor.xy();
    if (flags & 2) v = v - dir * (2 * g::dot(v, dir));
    if (flags & 4) v = v - up * (2 * g::dot(v, up));
    q = g::with_z(anchor.xy() + v, q.z);
  }
  return c;
}

g::Point3 textBaselineStart(const TextBase &t) { return textRun(t).base; }

MTextSpacing mtextSpacing(const MText &t) {
  MTextSpacing s;
  const double factor = t.real(44, 1);
  if (factor > 0) s.factor = factor;
  s.exact = t.integer(73, 1) == 2;
  return s;
}

double mtextLinePitch(double height, double factor) { return factor * height * 5 / 3; }

std::vector<double> mtextBaselines(const std::vector<double> &lineHeights, double height,
                                   MTextSpacing spacing, const std::vector<float> &lineFactors) {
  std::vector<double> out;
  for (std::size_t k = 0; k < lineHeights.size(); ++k) {
    if (k == 0) {
      out.push_back(lineHeights[0]);
      continue;
    }
    const double factor =
        k - 1 < lineFactors.size() && lineFactors[k - 1] > 0 ? lineFactors[k - 1] : spacing.factor;
    const double pitch = mtextLinePitch(height, factor);
    if (spacing.exact) {
      out.push_back(out.back() + pitch);
    } else {
      const double room = factor * (lineHeights[k - 1] * 2 / 3 + lineHeights[k]);
      out.push_back(out.back() + std::max(pitch, room));
    }
  }
  return out;
}

namespace {

// A multi-line text's columns: their kind (0 none, 1 static, 2 dynamic), count (0: as many as
// the text needs), width, gutter and height, from the groups of an embedded object (101) or the
// extended data of older files; dynamic columns of manual height give each column its own
// height (0: no limit).
struct MTextColumns {
  int type = 0, count = 1;
  double width = 0, gutter = 0, height = 0;
  std::vector<double> heights;
  bool continued = false;  // see MTextLayout::continued
  double heightOf(std::size_t column) const {
    return column < heights.size() ? heights[column] : height;
  }
};

// The columns as the extended data of application ACAD gives them (files before 2018): each
// value a 1070 group of its code, then the value.
void xdataColumns(const Pairs &acad, MTextColumns &c) {
  for (std::size_t i = 0; i + 1 < acad.size(); ++i) {
    const Pair &p = acad[i], &v = acad[i + 1];
    if (p.code != 1070) continue;
    const long long code = parseInt(p.value);
    if (code == 75 && v.code == 1070) c.type = static_cast<int>(parseInt(v.value));
    if (code == 76 && v.code == 1070) c.count = static_cast<int>(parseInt(v.value));
    if (code == 48 && v.code == 1040) c.width = parseReal(v.value);
    if (code == 49 && v.code == 1040) c.gutter = parseReal(v.value);
    if (code == 46 && v.code == 1040 && c.height <= 0) c.height = parseReal(v.value);
  }
}

// The later columns a first column's extended data names, less the first itself.
std::vector<std::uint64_t> laterColumns(const MText &first) {
  std::vector<std::uint64_t> later = mtextLinkedColumns(first.xdataOfAnyThread("ACAD"));
  std::erase(later, first.handle());
  return later;
}

MTextColumns mtextColumns(const MText &t) {
  MTextColumns c;
  c.height = t.real(46);
  // The embedded object: 71 the kind, 72 the count (0 for dynamic columns of automatic height
  // in some files), 44 the width, 45 the gutter, 41 the defined height, 42 the width of the
  // whole block, and after the flags a 46 for each column's own height.
  const Pairs &ps = t.pairs();
  bool embedded = false;
  double total = 0;
  for (const Pair &p : ps) {
    if (p.code == 1001) break;
    if (p.code == 101) embedded = true;
    if (!embedded) continue;
    if (p.code == 71) c.type = static_cast<int>(parseInt(p.value));
    if (p.code == 72) c.count = static_cast<int>(parseInt(p.value));
    if (p.code == 44) c.width = parseReal(p.value);
    if (p.code == 45) c.gutter = parseReal(p.value);
    if (p.code == 41 && c.height <= 0) c.height = parseReal(p.value);
    if (p.code == 42) total = parseReal(p.value);
    if (p.code == 46) c.heights.push_back(parseReal(p.value));
  }
  if (embedded && c.count <= 0) {
    const double step = c.width + c.gutter;
    const double fit = step > 0 ? (total + c.gutter) / step : 0;
    c.count = !c.heights.empty()      ? static_cast<int>(c.heights.size())
              : fit >= 1 && fit < 1e4 ? static_cast<int>(std::lround(fit))
                                      : 0;
  }
  const Pairs acad = t.xdata("ACAD");
  xdataColumns(acad, c);
  // Files before 2018 write each column as an MTEXT of its own holding its column's text, the
  // first with the columns' extended data and the others' handles: each is laid out as its one
  // column, at the column's width (a later column's own reference width is the whole block's).
  bool oneOfMany = !mtextLinkedColumns(acad).empty();
  c.continued = oneOfMany;
  if (!oneOfMany && c.type <= 0 && t.drawing())
    if (const MText *first = t.drawing()->mtextFirstColumn(t.handle())) {
      MTextColumns of;
      xdataColumns(first->xdataOfAnyThread("ACAD"), of);
      c.type = of.type;
      c.width = of.width;
      c.gutter = of.gutter;
      if (c.height <= 0) c.height = of.height;
      oneOfMany = true;
      const std::vector<std::uint64_t> later = laterColumns(*first);
      c.continued = !later.empty() && later.back() != t.handle();
    }
  if (oneOfMany) {
    c.count = 1;
    c.heights.clear();
  }
  const bool bounded = c.height > 0 || std::any_of(c.heights.begin(), c.heights.end(),
                                                   [](double h) { return h > 0; });
  if (c.type <= 0 || c.count < 0 || (!bounded && !oneOfMany)) {
    const bool continued = c.continued;
    c = MTextColumns{};
    c.continued = continued;
  }
  if (c.width <= 0) c.width = t.width();
  return c;
}

// Each paragraph's own line spacing as in force where it ends (at each \P, and the last at the
// end): a \p code's "sm" and a multiple of single spacing, "s*" the text's own (0); kept to the
// end of the braces it stands in.
std::vector<float> paragraphLineSpacings(const std::string &s) {
  std::vector<float> out, spacing{0};
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '{') {
      spacing.push_back(spacing.back());
    } else if (c == '}') {
      if (spacing.size() > 1) spacing.pop_back();
    } else if (c == '\\' && i + 1 < s.size()) {
      ++i;
      if (s[i] == 'P') out.push_back(spacing.back());
      if (s[i] != 'p') continue;
      const std::size_t end = std::min(s.find(';', i), s.size());
      const std::string v = s.substr(i + 1, end - i - 1);
      for (std::size_t at = v.find('s'); at != std::string::npos; at = v.find('s', at + 1)) {
        if (v.compare(at, 2, "s*") == 0) spacing.back() = 0;
        if (v.compare(at, 2, "sm") == 0)
          spacing.back() = std::max(0.0f, std::strtof(v.c_str() + at + 2, nullptr));
      }
      i = end;
    }
  }
  out.push_back(spacing.back());
  return out;
}

}  // namespace

MTextLayout mtextLayout(const MText &t) {
  const double h = t.height() > 0 ? t.height() : 2.5;
  const MTextSpacing spacing = mtextSpacing(t);
  const MTextColumns columns = mtextColumns(t);
  const auto [fontFiles, widthFactor] = styleFace(t);
  MTextMarks marks;
  marks.textHeight = h;
  const std::string plain = mtextPlain(t.text(), &marks);
  const std::vector<float> lineSpacings = paragraphLineSpacings(t.text());
  const double wrapWidth = columns.type ? columns.width : t.width();
  auto tallestIn = [&](std::size_t from, std::size_t to) {
    if (marks.heights.empty()) return h;
    float most = from < to ? 0 : marks.heights[std::min(from, marks.heights.size() - 1)];
    for (std::size_t k = from; k < to; ++k) most = std::max(most, marks.heights[k]);
    return h * most;
  };
  // The paragraphs: ended by a line end or by a column break (the next starts a column).
  struct Paragraph {
    std::size_t from, to;
    bool columnBreak;
  };
  std::vector<Paragraph> paragraphs;
  std::size_t from = 0, nextBreak = 0;
  for (std::size_t k = 0; k <= plain.size(); ++k) {
    for (; nextBreak < marks.columnBreaks.size() && marks.columnBreaks[nextBreak] == k;
         ++nextBreak) {
      paragraphs.push_back({from, k, true});
      from = k;
    }
    if (k == plain.size() || plain[k] == '\n') {
      paragraphs.push_back({from, k, false});
      from = k + 1;
    }
  }
  // Each paragraph's lines; a column break is a line of no height. The empty paragraph that
  // the last line end of a column continued in a later MTEXT opens is that column's.
  std::vector<MTextLine> pieces;
  std::size_t lineEnds = 0;  // before the paragraph: its line spacing's place in the marks
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    const Paragraph &p = paragraphs[i];
    if (i > 0 && paragraphs[i - 1].to < plain.size() && plain[paragraphs[i - 1].to] == '\n' &&
        !paragraphs[i - 1].columnBreak)
      ++lineEnds;
    const float lineSpacing = lineEnds < lineSpacings.size() ? lineSpacings[lineEnds] : 0.0f;
    const bool opensNextColumn =
        columns.continued && i > 0 && i + 1 == paragraphs.size() && p.from == p.to;
    if (!opensNextColumn) {
      const std::string_view paragraph(plain.data() + p.from, p.to - p.from);
      const double tallest = tallestIn(p.from, p.to);
      // By the advances of the face that draws the text.
      auto measure = [&, &files = fontFiles, factor = widthFactor](std::string_view piece) {
        return g::text_advance_units(piece, files) * tallest * factor;
      };
      std::vector<std::string> wrapped{std::string(paragraph)};
      if (wrapWidth > 0) wrapped = g::wrap_paragraph(paragraph, wrapWidth, measure);
      // Where each line starts: after the one before and the spaces the wrap left out.
      std::size_t at = p.from;
      for (std::string &text : wrapped) {
        while (at < p.to && plain.compare(at, text.size(), text) != 0 && plain[at] == ' ') ++at;
        MTextLine l;
        l.height = tallestIn(at, std::min(at + text.size(), p.to));
        l.width = measure(text);
        l.lineSpacing = lineSpacing;
        at += text.size();
        l.text = std::move(text);
        pieces.push_back(std::move(l));
      }
    }
    if (p.columnBreak) {
      MTextLine mark;
      mark.height = -1;
      pieces.push_back(std::move(mark));
    }
  }
  // Into columns, each spaced from its top.
  MTextLayout out;
  std::vector<std::vector<MTextLine>> cols(1);
  for (MTextLine &p : pieces) {
    const bool more = columns.count == 0 || static_cast<int>(cols.size()) < columns.count;
    if (p.height < 0) {
      if (more) cols.emplace_back();
      continue;
    }
    std::vector<MTextLine> &col = cols.back();
    const double room = columns.heightOf(cols.size() - 1);
    if (columns.type && !col.empty() && more && room > 0) {
      std::vector<double> heights;
      std::vector<float> factors;
      for (const MTextLine &l : col) {
        heights.push_back(l.height);
        factors.push_back(l.lineSpacing);
      }
      heights.push_back(p.height);
      if (mtextBaselines(heights, h, spacing, factors).back() > room + 1e-9) cols.emplace_back();
    }
    cols.back().push_back(std::move(p));
  }
  while (cols.size() > 1 && cols.back().empty()) cols.pop_back();
  const int align = std::clamp(t.attachment(), 1, 9) - 1;
  const int col = align % 3;
  // The columns' block is placed by the attachment, each line aligned in its column; without
  // columns each line is aligned at the attachment point.
  const double step = columns.width + columns.gutter;
  const double count = columns.count > 0 ? columns.count : static_cast<double>(cols.size());
  const double blockLeft = -col * (count * step - columns.gutter) / 2;
  double lo = 0, hi = 0;
  for (std::size_t c = 0; c < cols.size(); ++c) {
    std::vector<double> heights;
    std::vector<float> factors;
    for (const MTextLine &l : cols[c]) {
      heights.push_back(l.height);
      factors.push_back(l.lineSpacing);
    }
    const std::vector<double> baselines = mtextBaselines(heights, h, spacing, factors);
    for (std::size_t k = 0; k < cols[c].size(); ++k) {
      MTextLine l = std::move(cols[c][k]);
      l.baseline = baselines[k];
      l.column = static_cast<int>(c);
      l.x = columns.type ? blockLeft + static_cast<double>(c) * step + col * columns.width / 2 : 0;
      const double start = l.x - col * l.width / 2;
      lo = out.lines.empty() ? start : std::min(lo, start);
      hi = out.lines.empty() ? start + l.width : std::max(hi, start + l.width);
      out.height = std::max(out.height, l.baseline);
      out.lines.push_back(std::move(l));
    }
  }
  out.left = lo;
  out.width = hi - lo;
  out.wrapWidth = wrapWidth;
  out.continued = columns.continued;
  if (out.lines.empty()) out.height = h;
  return out;
}

std::array<g::Point3, 4> mtextCorners(const MText &t) {
  const MTextLayout lay = mtextLayout(t);
  const int row = (std::clamp(t.attachment(), 1, 9) - 1) / 3;
  const double top = row == 0 ? 0 : row == 1 ? lay.height / 2 : lay.height;
  const g::Point2 ll{lay.left, top - lay.height};
  double rot = t.rotation(), c = std::cos(rot), s = std::sin(rot);
  g::Point3 p = gp(t.position());
  g::Point3 base{p.x + ll.x * c - ll.y * s, p.y + ll.x * s + ll.y * c, p.z};
  return g::text_corners(base, lay.width, lay.height, rot, 0);
}

namespace {

// The name of the block a handle names ("" where none).
std::string blockOfHandle(const Drawing *d, const std::string &handle) {
  const Record *r = d && !handle.empty() ? d->handleToObject(std::string_view(handle)) : nullptr;
  return r ? r->str(2) : std::string();
}

// A multileader's block content placed: its location, scale and rotation in the plane of its
// normal (its plane's x and y seen in plan), and its attributes' definitions holding their
// values.
std::optional<MultileaderLook::Block> multileaderBlock(
    const Drawing *d, const std::string &name, g::Point3 at, g::Point3 scale, double rotation,
    g::Point3 normal, const std::vector<std::pair<std::string, std::string>> &values) {
  const Block *b = d && !name.empty() ? d->block(name) : nullptr;
  if (!b) return std::nullopt;
  MultileaderLook::Block out;
  out.name = name;
  const g::OcsAxes o = g::ocs_axes(normal);
  g::Affine plane;
  plane.a = o.x.x;
  plane.b = o.y.x;
  plane.d = o.x.y;
  plane.e = o.y.y;
  out.place = g::Affine::translation(at) * plane *
              g::Affine::placement({0, 0, 0}, scale.x, scale.y, scale.z, rotation);
  const Point3 base = b->basePoint();
  out.inBlock = out.place * g::Affine::translation({-base.x, -base.y, -base.z});
  for (const auto &[handle, value] : values) {
    const Record *r = d->handleToObject(std::string_view(handle));
    const auto *def = dynamic_cast<const AttDef *>(r);
    if (!def || (def->attributeFlags() & 1)) continue;  // none, or invisible
    std::unique_ptr<Entity> copy = def->clone();
    copy->set(1, value);
    out.attributes.push_back(std::shared_ptr<const AttDef>(static_cast<AttDef *>(copy.release())));
  }
  return out;
}

}  // namespace

MultileaderLook multileaderLook(const Entity &e) {
  MultileaderLook out;
  const Pairs &ps = e.pairs();
  std::vector<g::Point2> line;
  std::optional<g::Point2> landing, dogleg;
  double doglegLength = 0, arrowSize = 0, styleArrowSize = 0;
  bool inLeader = false, inLine = false, hasHeight = false, afterContext = false;
  bool landingOn = true, doglegOn = true;
  long long leaderType = 1;
  std::string arrowHandle, blockHandle, contentHandle;
  g::Point3 blockAt, blockScale{1, 1, 1}, blockNormal{0, 0, 1};
  double blockRotation = 0;
  std::vector<std::pair<std::string, std::string>> values;  // attribute definition, value
  std::vector<std::array<g::Point2, 2>> landings;
  // Each line's end direction: into its landing along the dogleg, where it has one.
  std::vector<std::optional<g::Point2>> lineEnds;
  auto point3 = [&](std::size_t i) {
    g::Point3 q{parseReal(ps[i].value), 0, 0};
    if (i + 1 < ps.size() && ps[i + 1].code == ps[i].code + 10) q.y = parseReal(ps[i + 1].value);
    if (i + 2 < ps.size() && ps[i + 2].code == ps[i].code + 20) q.z = parseReal(ps[i + 2].value);
    return q;
  };
  // In a context plane that is not level, the look is worked out in the plane's coordinates:
  // each point and vector read is taken there.
  const std::optional<SpaceFrame> plane = lookPlane(e);
  auto own = [&](g::Point3 v, bool point) {
    if (!plane) return v;
    if (point) v = v - plane->o;
    auto along = [&](g::Point3 a) { return v.x * a.x + v.y * a.y + v.z * a.z; };
    return g::Point3{along(plane->x), along(plane->y), along(plane->z)};
  };
  auto xyAt = [&](std::size_t i, bool point) {
    if (!plane) return g::Point2{parseReal(ps[i].value), parseReal(ps[i + 1].value)};
    return own(point3(i), point).xy();
  };
  for (std::size_t i = 0; i < ps.size(); ++i) {
    const Pair &p = ps[i];
    const bool xy = i + 1 < ps.size() && ps[i + 1].code == p.code + 10;
    if (afterContext) {
      // The multileader's own settings, after its context data.
      if (p.code == 290) landingOn = parseInt(p.value) != 0;
      if (p.code == 291) doglegOn = parseInt(p.value) != 0;
      if (p.code == 170) leaderType = parseInt(p.value);
      if (p.code == 342) arrowHandle = p.value;
      if (p.code == 344) contentHandle = p.value;
      if (p.code == 42) styleArrowSize = parseReal(p.value);
      if (p.code == 330) values.emplace_back(p.value, std::string());
      if (p.code == 302 && !values.empty()) values.back().second = p.value;
    } else if (p.code == 301 && p.value == "}") {
      afterContext = true;
    } else if (p.code == 302 && p.value == "LEADER{") {
      inLeader = true;
      landing.reset();
      dogleg.reset();
      doglegLength = 0;
    } else if (p.code == 304 && p.value == "LEADER_LINE{") {
      inLine = true;
    } else if (p.code == 305 && p.value == "}") {
      if (landing && !line.empty()) line.push_back(*landing);
      if (line.size() > 1) {
        out.lines.push_back(line);
        lineEnds.push_back(dogleg);
      }
      line.clear();
      inLine = false;
    } else if (p.code == 303 && p.value == "}") {
      if (landing && dogleg && doglegLength > 0)
        landings.push_back({*landing, *landing + *dogleg * doglegLength});
      inLeader = false;
    } else if (p.code == 11 && xy && inLeader && !inLine) {
      const g::Point2 d = xyAt(i, false);
      if (g::norm(d) > 0) dogleg = d * (1 / g::norm(d));
    } else if (p.code == 40 && inLeader && !inLine) {
      doglegLength = parseReal(p.value);
    } else if (p.code == 140 && !inLeader) {
      arrowSize = parseReal(p.value);
    } else if (p.code == 10 && xy && inLine) {
      line.push_back(xyAt(i, true));
    } else if (p.code == 10 && xy && inLeader && !landing) {
      landing = xyAt(i, true);
    } else if (p.code == 304 && !inLeader && out.content.empty()) {
      out.content = p.value;
    } else if (p.code == 12 && xy && !inLeader) {
      out.textAt = xyAt(i, true);
    } else if (p.code == 13 && xy && !inLeader) {
      const g::Point2 d = xyAt(i, false);
      if (g::norm(d) > 0) out.direction = d * (1 / g::norm(d));
    } else if (p.code == 11 && !inLeader && i + 2 < ps.size() && ps[i + 2].code == 31) {
      out.mirrored = (plane ? own(point3(i), false).z : parseReal(ps[i + 2].value)) < 0;
    } else if (p.code == 41 && !inLeader && !hasHeight) {
      const double h = parseReal(p.value);
      if (h > 0) out.height = h;
      hasHeight = true;
    } else if (p.code == 341 && !inLeader) {
      blockHandle = p.value;
    } else if (p.code == 14 && xy && !inLeader) {
      blockNormal = own(point3(i), false);
    } else if (p.code == 15 && xy && !inLeader) {
      blockAt = own(point3(i), true);
    } else if (p.code == 16 && xy && !inLeader) {
      blockScale = point3(i);
    } else if (p.code == 46 && !inLeader) {
      blockRotation = parseReal(p.value);
    }
  }
  if (landingOn && doglegOn) out.landings = std::move(landings);
  const Drawing *d = e.drawing();
  out.block =
      multileaderBlock(d, blockOfHandle(d, blockHandle.empty() ? contentHandle : blockHandle),
                       blockAt, blockScale, blockRotation, blockNormal, values);
  const double size = arrowSize > 0 ? arrowSize : styleArrowSize > 0 ? styleArrowSize : 4;
  const std::string arrow = blockOfHandle(d, arrowHandle);
  for (const auto &l : out.lines)
    if (const auto place =
            arrowPlacement(g::with_z(l[0], 0), g::with_z(l[1] - l[0], 0), {0, 0, 1}, size))
      out.arrows.push_back(arrowheadOf(d, arrow, *place));
  if (leaderType != 2) return out;
  // Spline leaders: the smooth curve through each line's points.
  for (std::size_t k = 0; k < out.lines.size(); ++k) {
    std::vector<g::Point2> &l = out.lines[k];
    if (l.size() < 3 && !lineEnds[k]) continue;
    std::vector<g::Point3> vs;
    for (const g::Point2 &q : l) vs.push_back(g::with_z(q, 0));
    const g::Point2 end = lineEnds[k] ? *lineEnds[k] : l.back() - l[l.size() - 2];
    if (const auto curve = g::spline_through(vs, vs[1] - vs[0], g::with_z(end, 0))) {
      l.clear();
      for (const g::Point3 &q : fitCurvePoints(*curve, 16)) l.push_back(q.xy());
    }
  }
  return out;
}

std::array<g::Point3, 4> multileaderTextCorners(const MultileaderLook &look) {
  const double h = look.height;
  const std::vector<std::string> lines = mtextLines(look.content);
  double w = 0;
  for (const std::string &l : lines) w = std::max(w, g::text_width(l, h, 1));
  const double total = h + (static_cast<double>(lines.size()) - 1) * mtextLinePitch(h, 1);
  const g::Point2 d = look.direction,
                  up = look.mirrored ? g::Point2{d.y, -d.x} : g::Point2{-d.y, d.x};
  const g::Point2 top = look.textAt, bottom = top - up * total;
  return {g::with_z(bottom, 0), g::with_z(bottom + d * w, 0), g::with_z(top + d * w, 0),
          g::with_z(top, 0)};
}

namespace {

// Consecutive runs of the edges shown (edge i from pts[i] to pts[(i + 1) % n]), each as one
// polyline; closed round when every edge shows.
std::vector<std::vector<g::Point3>> shownRuns(const std::vector<g::Point3> &pts,
                                              const std::vector<bool> &shown) {
  std::vector<std::vector<g::Point3>> out;
  const std::size_t n = pts.size();
  if (n < 2) return out;
  std::size_t hidden = 0;  // a hidden edge to start after, so that no run is cut in two
  while (hidden < n && shown[hidden]) ++hidden;
  const bool all = hidden == n;
  std::vector<g::Point3> run;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = all ? k : (hidden + 1 + k) % n;
    if (!shown[i]) {
      if (run.size() > 1) out.push_back(std::move(run));
      run.clear();
      continue;
    }
    if (run.empty()) run.push_back(pts[i]);
    run.push_back(pts[(i + 1) % n]);
  }
  if (run.size() > 1) out.push_back(std::move(run));
  return out;
}

// What an MLINE's style draws: its elements' offsets and its flags.
struct MlineStyleLook {
  std::vector<double> offsets{0.5, -0.5};
  int flags = 0;
};

MlineStyleLook mlineStyleOf(const Entity &e) {
  MlineStyleLook out;
  const Drawing *d = e.drawing();
  const Record *r = d && e.has(340) ? d->handleToObject(e.str(340)) : nullptr;
  if (!r || r->type() != "MLINESTYLE") return out;
  out.flags = static_cast<int>(r->integer(70));
  std::vector<double> offsets;
  for (const Pair &p : r->pairs())
    if (p.code == 49) offsets.push_back(parseReal(p.value));
  if (!offsets.empty()) out.offsets = std::move(offsets);
  return out;
}

// Half a turn about c from a, the other way round when clockwise.
std::vector<g::Point3> halfTurn(g::Point2 c, g::Point2 a, bool clockwise) {
  constexpr int kSteps = 16;
  std::vector<g::Point3> out;
  const g::Point2 r = a - c;
  for (int k = 0; k <= kSteps; ++k) {
    const double t = (clockwise ? -g::kPi : g::kPi) * k / kSteps;
    out.push_back({c.x + r.x * std::cos(t) - r.y * std::sin(t),
                   c.y + r.x * std::sin(t) + r.y * std::cos(t), 0});
  }
  return out;
}

}  // namespace

std::vector<std::vector<g::Point3>> faceEdges(const Solid &f) {
  const std::vector<Point3> c = f.corners();
  if (c.size() < 3) return {};
  std::vector<g::Point3> pts{gp(c[0]), gp(c[1]), gp(c[2])};
  const bool triangle = c.size() < 4 || c[3] == c[2];
  if (!triangle) pts.push_back(gp(c[3]));
  const long hidden = f.integer(70);
  std::vector<bool> shown(pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) {
    // A triangle's closing edge runs from its fourth corner (on the third): the fourth bit.
    const std::size_t bit = triangle && i == 2 ? 3 : i;
    shown[i] = !(hidden & (1L << bit));
  }
  return shownRuns(pts, shown);
}

std::vector<std::vector<g::Point3>> meshEdges(const Polyline &p) {
  std::vector<std::vector<g::Point3>> out;
  if (p.shape() == Polyline::Shape::Mesh) {
    const std::vector<PolyVertex> vs = p.vertices();
    const long m = p.meshM(), n = p.meshN();
    if (m < 1 || n < 1 || static_cast<double>(m) * static_cast<double>(n) > 1e8 ||
        vs.size() < static_cast<std::size_t>(m * n))
      return out;
    auto at = [&](long i, long j) { return gp(vs[static_cast<std::size_t>(i * n + j)].p); };
    const bool closedM = (p.flags() & 1) != 0, closedN = (p.flags() & 32) != 0;
    for (long j = 0; j < n && m > 1; ++j) {
      std::vector<g::Point3> line;
      for (long i = 0; i < m; ++i) line.push_back(at(i, j));
      if (closedM && m > 2) line.push_back(at(0, j));
      out.push_back(std::move(line));
    }
    for (long i = 0; i < m && n > 1; ++i) {
      std::vector<g::Point3> line;
      for (long j = 0; j < n; ++j) line.push_back(at(i, j));
      if (closedN && n > 2) line.push_back(at(i, 0));
      out.push_back(std::move(line));
    }
    return out;
  }
  if (p.shape() != Polyline::Shape::PolyFace) return out;
  std::vector<g::Point3> positions;
  for (const auto &c : p.children()) {
    const auto *v = dynamic_cast<const Vertex *>(c.get());
    if (!v) continue;
    if (!v->faceRecord()) {
      positions.push_back(gp(v->value().p));
      continue;
    }
    // A face: its vertices by number from 1, a negative number hiding the edge from it.
    std::vector<g::Point3> pts;
    std::vector<bool> shown;
    for (int code : {71, 72, 73, 74}) {
      const long k = v->integer(code);
      const auto at = static_cast<std::size_t>(std::labs(k));
      if (at == 0 || at > positions.size()) continue;
      pts.push_back(positions[at - 1]);
      shown.push_back(k > 0);
    }
    for (auto &run : shownRuns(pts, shown)) out.push_back(std::move(run));
  }
  return out;
}

std::optional<EndlessLine> endlessLineOf(const Entity &e) {
  const bool xline = e.type() == "XLINE";
  if (!xline && e.type() != "RAY") return std::nullopt;
  const g::Point3 base{e.real(10), e.real(20), e.real(30)}, d{e.real(11), e.real(21), e.real(31)};
  const double len = std::hypot(d.x, d.y);
  if (!(len > 0) || !std::isfinite(len) || !std::isfinite(base.x) || !std::isfinite(base.y))
    return std::nullopt;
  return EndlessLine{base, d * (1 / len), xline};
}

std::array<g::Point2, 2> endlessOutline(const EndlessLine &l) {
  const g::Point2 b = l.base.xy(), far = l.direction.xy() * kEndlessReach;
  return {l.bothWays ? b - far : b, b + far};
}

std::optional<std::array<g::Point2, 2>> clipEndless(const EndlessLine &l, const g::Box2 &box) {
  if (box.empty()) return std::nullopt;
  // Liang–Barsky along base + t·direction, t from −∞ (an XLINE) or from 0 (a RAY).
  const g::Point2 b = l.base.xy(), d = l.direction.xy();
  double t0 = l.bothWays ? -std::numeric_limits<double>::infinity() : 0;
  double t1 = std::numeric_limits<double>::infinity();
  auto clip = [&](double dir, double from, double lo, double hi) {
    if (dir == 0) return from >= lo && from <= hi;
    double a = (lo - from) / dir, c = (hi - from) / dir;
    if (a > c) std::swap(a, c);
    t0 = std::max(t0, a);
    t1 = std::min(t1, c);
    return t0 <= t1;
  };
  if (!clip(d.x, b.x, box.min.x, box.max.x) || !clip(d.y, b.y, box.min.y, box.max.y) ||
      !std::isfinite(t0) || !std::isfinite(t1))
    return std::nullopt;
  return std::array<g::Point2, 2>{b + d * t0, b + d * t1};
}

std::vector<std::vector<g::Point3>> mlineLines(const Entity &e) {
  std::vector<std::vector<g::Point3>> out;
  if (e.type() != "MLINE") return out;
  const MlineStyleLook style = mlineStyleOf(e);
  const double scale = e.real(40, 1);
  const long just = e.integer(70);
  const auto [lo, hi] = std::minmax_element(style.offsets.begin(), style.offsets.end());
  const double shift = just == 0 ? -*hi : just == 2 ? -*lo : 0;
  struct Vtx {
    g::Point3 p, dir, miter;
    std::vector<double> along;  // each element's first parameter: its place on the miter
  };
  std::vector<Vtx> vs;
  const Pairs &ps = e.pairs();
  const auto end = static_cast<std::size_t>(e.ownGroupsEnd());
  auto xyz = [&](std::size_t i) {
    g::Point3 q{parseReal(ps[i].value), 0, 0};
    if (i + 1 < end && ps[i + 1].code == ps[i].code + 10) q.y = parseReal(ps[i + 1].value);
    if (i + 2 < end && ps[i + 2].code == ps[i].code + 20) q.z = parseReal(ps[i + 2].value);
    return q;
  };
  bool firstParameter = false;
  for (std::size_t i = 1; i < end; ++i) {
    const int code = ps[i].code;
    if (code == 11)
      vs.push_back({xyz(i), {}, {}, {}});
    else if (vs.empty())
      continue;
    else if (code == 12)
      vs.back().dir = xyz(i);
    else if (code == 13)
      vs.back().miter = xyz(i);
    else if (code == 74)
      firstParameter = parseInt(ps[i].value) > 0;
    else if (code == 41 && firstParameter) {
      vs.back().along.push_back(parseReal(ps[i].value));
      firstParameter = false;
    }
  }
  if (vs.empty()) return out;
  const bool closed = (e.integer(71) & 2) != 0;
  const std::size_t count = std::max(vs.front().along.size(), style.offsets.size());
  // Each element's offset across the line at a vertex (positive to the left).
  auto offsetOf = [&](const Vtx &v, std::size_t k) {
    if (k < v.along.size()) return v.along[k];
    return ((k < style.offsets.size() ? style.offsets[k] : 0) + shift) * scale;
  };
  // Where element k stands on vertex v.
  auto place = [&](const Vtx &v, std::size_t k) -> g::Point3 {
    g::Point2 miter = v.miter.xy();
    if (g::norm(miter) > 0) miter = miter * (1 / g::norm(miter));
    if (k < v.along.size()) return v.p + g::with_z(miter, 0) * v.along[k];
    const double sine = g::cross(v.dir.xy(), miter) / std::max(g::norm(v.dir.xy()), 1e-300);
    if (std::fabs(sine) < 1e-9) return v.p;
    return v.p + g::with_z(miter, 0) * (offsetOf(v, k) / sine);
  };
  for (std::size_t k = 0; k < count; ++k) {
    std::vector<g::Point3> line;
    for (const Vtx &v : vs) line.push_back(place(v, k));
    if (closed && vs.size() > 2) line.push_back(line.front());
    out.push_back(std::move(line));
  }
  if (count < 2) return out;
  // The outermost elements at a vertex, which joints and caps run between.
  auto across = [&](const Vtx &v) {
    std::size_t a = 0, b = 0;
    for (std::size_t k = 1; k < count; ++k) {
      if (offsetOf(v, k) > offsetOf(v, a)) a = k;
      if (offsetOf(v, k) < offsetOf(v, b)) b = k;
    }
    return std::vector<g::Point3>{place(v, a), place(v, b)};
  };
  if (style.flags & 2)
    for (std::size_t i = closed ? 0 : 1; i + (closed ? 0 : 1) < vs.size(); ++i)
      out.push_back(across(vs[i]));
  if (closed) return out;
  const long flags = e.integer(71);
  auto cap = [&](const Vtx &v, int line, int round, bool start) {
    const std::vector<g::Point3> ab = across(v);
    if (style.flags & line) out.push_back(ab);
    if (style.flags & round) {
      // Outward: back before the first vertex, on past the last.
      const g::Point2 c = g::midway(ab[0].xy(), ab[1].xy());
      const g::Point2 outward = v.dir.xy() * (start ? -1.0 : 1.0);
      out.push_back(halfTurn(c, ab[0].xy(), g::cross(ab[0].xy() - c, outward) < 0));
    }
  };
  if (!(flags & 4)) cap(vs.front(), 16, 64, true);
  if (!(flags & 8)) cap(vs.back(), 256, 1024, false);
  return out;
}

std::vector<g::Point3> imageOutline(const Entity &e) {
  auto at3 = [&](int code) {
    return g::Point3{e.real(code), e.real(code + 10), e.real(code + 20)};
  };
  const g::Point3 o = at3(10), uu = at3(11), vv = at3(12);
  const double w = e.real(13), h = e.real(23);
  auto at = [&](double px, double py) { return o + uu * (px + 0.5) + vv * (h - py - 0.5); };
  std::vector<g::Point2> clip;
  const Pairs &ps = e.pairs();
  for (std::size_t k = 0; k + 1 < ps.size(); ++k)
    if (ps[k].code == 14 && ps[k + 1].code == 24)
      clip.push_back({parseReal(ps[k].value), parseReal(ps[k + 1].value)});
  const long long type = e.integer(71, 1);
  const bool clipped = (e.integer(70) & 4) != 0 || e.integer(280, 1) != 0;
  std::vector<g::Point3> out;
  if (clipped && type == 2 && clip.size() >= 3) {
    for (const auto &c : clip) out.push_back(at(c.x, c.y));
    const g::Point3 gap = out.front() - out.back();
    if (out.size() > 3 && std::sqrt(gap.x * gap.x + gap.y * gap.y + gap.z * gap.z) < 1e-12)
      out.pop_back();
  } else if (clipped && type == 1 && clip.size() >= 2) {
    const auto &a = clip[0], &b = clip[1];
    out = {at(a.x, a.y), at(b.x, a.y), at(b.x, b.y), at(a.x, b.y)};
  } else {
    out = {at(-0.5, h - 0.5), at(w - 0.5, h - 0.5), at(w - 0.5, -0.5), at(-0.5, -0.5)};
  }
  return out;
}

std::vector<std::vector<g::Point3>> regionOutline(const Entity &e) {
  std::string data;
  const Pairs &p = e.pairs();
  bool any = false;
  for (const Pair &x : p) {
    if (x.code == 1) {
      if (any) data += '\n';
      data += DecodeSatLine(x.value);
      any = true;
    } else if (x.code == 3 && any) {
      data += DecodeSatLine(x.value);
    }
  }
  if (!any) {
    // From R2013 the body is binary, in the ACDSDATA record that names the entity.
    if (const Drawing *d = e.drawing()) data = d->modelerBody(e.handle());
  }
  return data.empty() ? std::vector<std::vector<g::Point3>>{} : AcisEdges(data);
}

g::Path polylinePath(const g::BulgePolyline &p) {
  if (p.vertices.size() == 1) {
    g::Point3 v = p.is3d ? p.vertices[0].p : g::with_z(p.vertices[0].p.xy(), p.elevation);
    return {g::Edge{v, v, 0}};
  }
  return g::to_path(p);
}

SpatialIndex::Shape entityShape(const Entity &e) {
  SpatialIndex::Shape s;
  s.path = shapePath(e, 0, s.filled);
  return s;
}

// ---- Measures ----------------------------------------------------------------------------------

std::optional<double> entityLength(const Entity &e) {
  switch (e.kind()) {
    case EntityKind::Line: {
      const auto &l = static_cast<const Line &>(e);
      return g::length(g::Segment{gp(l.start()), gp(l.end())});
    }
    case EntityKind::Arc:
      return g::length(plane::arcOf(static_cast<const Arc &>(e)));
    case EntityKind::Circle:
      return g::length(plane::circleOf(static_cast<const Circle &>(e)));
    case EntityKind::Ellipse:
      return g::length(plane::ellipseOf(static_cast<const Ellipse &>(e)));
    case EntityKind::LwPolyline:
    case EntityKind::Polyline:
      return g::length(*plane::polylineOf(e));
    case EntityKind::Spline: {
      bool f = false;
      return g::length(shapePath(e, 0, f));
    }
    default:
      return std::nullopt;
  }
}

std::optional<double> entityArea(const Entity &e) {
  switch (e.kind()) {
    case EntityKind::LwPolyline:
    case EntityKind::Polyline:
      return g::area(*plane::polylineOf(e));
    case EntityKind::Circle:
      return g::area(plane::circleOf(static_cast<const Circle &>(e)));
    case EntityKind::Ellipse:
      return g::area(plane::ellipseOf(static_cast<const Ellipse &>(e)));
    case EntityKind::Arc:
      return std::fabs(g::signed_area(g::to_path(plane::arcOf(static_cast<const Arc &>(e)))));
    case EntityKind::Hatch: {
      const auto &h = static_cast<const Hatch &>(e);
      double total = 0;
      bool first = true;
      const std::vector<HatchLoop> loops = h.loops();
      const std::vector<g::Path> paths = hatchLoopPaths(h, 0);
      for (std::size_t l = 0; l < loops.size() && l < paths.size(); ++l) {
        double a = std::fabs(g::signed_area(paths[l]));
        total += (first || (loops[l].flags & 1)) ? a : -a;
        first = false;
      }
      return std::max(0.0, total);
    }
    default:
      return std::nullopt;
  }
}

std::optional<g::Box3> boundingBox(const Entity &e) {
  // Endless lines have no box: they stay out of the extents.
  if (endlessLineOf(e)) return std::nullopt;
  bool f = false;
  g::Path p = shapePath(e, 0, f);
  if (p.empty()) return std::nullopt;
  g::Box3 b = g::bbox(p);
  // A mesh's box holds every vertex, also those that no edge shown reaches.
  if (const auto *m = as<Polyline>(&e);
      m && (m->shape() == Polyline::Shape::Mesh || m->shape() == Polyline::Shape::PolyFace))
    for (const PolyVertex &v : m->vertices()) b.add(gp(v.p));
  return b;
}

g::Box3 modelSpaceExtents(const Drawing &d) {
  const EntityList &ms = d.modelSpace();
  const size_t n = ms.size();
  const size_t parts = n < 20000 ? 1 : 2 * WorkCores();
  std::vector<g::Box3> boxes(parts);
  RunInParts(
      parts,
      [&](size_t k) {
        for (size_t i = n * k / parts; i < n * (k + 1) / parts; ++i) {
          const Entity &e = ms.at(i);
          const GroupsReadOnce once(e);
          if (auto b = boundingBox(e)) boxes[k].add(*b);
        }
      },
      WorkCores());
  g::Box3 all;
  for (const g::Box3 &b : boxes)
    if (!b.empty()) all.add(b);
  return all;
}

// ---- Picks and intersections -------------------------------------------------------------------

std::optional<g::Point3> nearestPoint(const Entity &e, g::Point2 q) {
  bool f = false;
  auto np = g::nearest(shapePath(e, 0, f), q);
  if (!np) return std::nullopt;
  return np->point;
}

namespace {

double dot3(g::Point3 a, g::Point3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A curve drawn in a plane (arcs, circles, 2-D polylines): the plane's axes, its height along
// the normal and the curve's path in the plane's coordinates.
struct InPlane {
  g::OcsAxes axes;
  double height = 0;
  g::Path path;
  g::Point3 World(g::Point2 q) const { return g::ocs_to_world(axes, {q.x, q.y, height}); }
  g::Point2 Of(g::Point3 w) const { return {dot3(axes.x, w), dot3(axes.y, w)}; }
  // Whether the world point lies on the curve.
  bool Holds(g::Point3 w, double tol) const {
    const auto n = g::nearest(path, Of(w));
    return n && n->distance <= tol && std::abs(dot3(axes.z, w) - height) <= tol;
  }
};

// A curve's plane, where it is drawn in one.
std::optional<InPlane> inPlaneOf(const SpaceCurve &c) {
  if (!c.axes) return std::nullopt;
  return InPlane{*c.axes, c.height, c.inPlane};
}

}  // namespace

std::optional<SpaceCurve> spaceCurveOf(const Entity &e) {
  std::optional<WorldCurve> w = worldCurveOf(e);
  if (!w) return std::nullopt;
  SpaceCurve c;
  if (inObjectCoordinates(e)) {
    c.axes = g::ocs_axes(extrusionOf(e));
    c.height = planeHeight(e);
    c.inPlane = toEntityPlane(e, w->path);
  }
  c.world = std::move(w->path);
  return c;
}

// Where two curves meet in space (world points), one of them at least drawn in a plane: in
// one plane, where their paths cross there; in two planes, on the line the planes share; a
// curve of world points, where its edges pass through the other's plane on it.
std::vector<g::Point3> meetingsInSpace(const SpaceCurve &a, const SpaceCurve &b) {
  std::optional<InPlane> pa = inPlaneOf(a), pb = inPlaneOf(b);
  const g::Path *other = &b.world;
  if (!pa) {
    std::swap(pa, pb);
    other = &a.world;
  }
  std::vector<g::Point3> out;
  if (!pa) return out;
  const g::Box3 box = g::bbox(pa->path);
  const double size = std::max({1.0, std::abs(box.min.x), std::abs(box.min.y), std::abs(box.max.x),
                                std::abs(box.max.y), std::abs(pa->height)});
  const double tol = 1e-9 * size;
  auto crossings = [&](const g::Path &inA) {
    for (const g::Point3 &q : g::intersect(pa->path, inA)) out.push_back(pa->World(q.xy()));
  };
  const g::Point3 n = pa->axes.z;
  if (!pb) {
    // Straight edges of world points through the plane.
    for (const g::Edge &e : *other) {
      const double da = dot3(n, e.a) - pa->height, db = dot3(n, e.b) - pa->height;
      if (std::abs(da) <= tol && std::abs(db) <= tol) {
        crossings({g::Edge{g::with_z(pa->Of(e.a), 0), g::with_z(pa->Of(e.b), 0), 0}});
      } else if ((da <= 0) != (db <= 0) || da == 0 || db == 0) {
        const g::Point3 x = e.a + (e.b - e.a) * (da / (da - db));
        if (pa->Holds(x, tol)) out.push_back(x);
      }
    }
    return out;
  }
  const g::Point3 m = pb->axes.z;
  const double c = dot3(n, m);
  if (std::abs(c) > 1 - 1e-12) {
    // Parallel planes: one plane, or they never meet.
    if (std::abs(pa->height - c * pb->height) > tol) return out;
    g::Path inA;
    for (const g::Edge &e : pb->path)
      inA.push_back(g::Edge{g::with_z(pa->Of(pb->World(e.a.xy())), 0),
                            g::with_z(pa->Of(pb->World(e.b.xy())), 0), c > 0 ? e.bulge : -e.bulge});
    crossings(inA);
    return out;
  }
  // The line the planes share, in a's plane: ku u + kv v = r, as a segment across a's box.
  const double ku = dot3(m, pa->axes.x), kv = dot3(m, pa->axes.y);
  const double r = pb->height - pa->height * dot3(m, pa->axes.z), k2 = ku * ku + kv * kv;
  const g::Point2 on{ku * r / k2, kv * r / k2}, dir = g::Point2{-kv, ku} * (1 / std::sqrt(k2));
  const g::Point2 mid{(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2};
  const g::Point2 foot = on + dir * g::dot(mid - on, dir);
  const double reach = 1 + std::hypot(box.max.x - box.min.x, box.max.y - box.min.y);
  const g::Path line{
      g::Edge{g::with_z(foot - dir * reach, 0), g::with_z(foot + dir * reach, 0), 0}};
  for (const g::Point3 &q : g::intersect(pa->path, line)) {
    const g::Point3 x = pa->World(q.xy());
    if (pb->Holds(x, tol)) out.push_back(x);
  }
  return out;
}

bool standsTilted(const Entity &e) {
  const std::optional<g::Affine> o = ocsPlacement(e);
  return o && !o->is_similarity();
}

std::vector<g::Point3> intersectWith(const Entity &a, const Entity &b) {
  bool f = false;
  return g::intersect(shapePath(a, 0, f), shapePath(b, 0, f));
}

std::vector<g::Point3> meetingsOf(const Entity &a, const Entity &b) {
  if (standsTilted(a) || standsTilted(b)) {
    const std::optional<SpaceCurve> ca = spaceCurveOf(a), cb = spaceCurveOf(b);
    if (ca && cb) {
      std::vector<g::Point3> met = meetingsInSpace(*ca, *cb);
      // In the order of travel along the first, in its own coordinates.
      const g::Path own = toEntityPlane(a, ca->world);
      auto along = [&](const g::Point3 &q) {
        const g::Point2 at = worldToObject(a, q).xy();
        const auto n = g::nearest(own, at);
        return n ? std::pair{n->edge, g::distance(own[n->edge].a.xy(), at)}
                 : std::pair{std::size_t{0}, 0.0};
      };
      std::stable_sort(met.begin(), met.end(),
                       [&](const g::Point3 &x, const g::Point3 &y) { return along(x) < along(y); });
      std::vector<g::Point3> out;
      for (const g::Point3 &q : met)
        if (out.empty() || dot3(out.back() - q, out.back() - q) > 1e-18 * (1 + dot3(q, q)))
          out.push_back(q);
      return out;
    }
  }
  return intersectWith(a, b);
}

// ---- Edits -------------------------------------------------------------------------------------

std::vector<Entity *> offsetEntity(Drawing &d, const Entity &e, double distance) {
  return offsetImpl(d, e, distance, nullptr);
}

std::vector<Entity *> offsetEntityThrough(Drawing &d, const Entity &e, g::Point2 through) {
  // The point of the entity's plane that stands there.
  if (const std::optional<g::Affine> back = planeFromPlan(e)) through = back->apply(through);
  return offsetImpl(d, e, 0, &through);
}

double offsetSide(const Entity &e, g::Point2 q) {
  if (const std::optional<g::Affine> back = planeFromPlan(e)) q = back->apply(q);
  switch (e.kind()) {
    case EntityKind::Line: {
      const auto &l = static_cast<const Line &>(e);
      g::Point2 a{l.start().x, l.start().y}, b{l.end().x, l.end().y};
      return g::cross(b - a, q - a) < 0 ? 1 : -1;
    }
    case EntityKind::Arc: {
      const auto &a = static_cast<const Arc &>(e);
      return g::distance({a.center().x, a.center().y}, q) > a.radius() ? 1 : -1;
    }
    case EntityKind::Circle: {
      const auto &c = static_cast<const Circle &>(e);
      return g::distance({c.center().x, c.center().y}, q) > c.radius() ? 1 : -1;
    }
    default:
      if (auto bp = plane::polylineOf(e)) return g::offset_distance_through(*bp, q) >= 0 ? 1 : -1;
      return 1;
  }
}

std::vector<Entity *> explodeEntity(Drawing &d, const Entity &e, int *unplaced) {
  std::vector<Entity *> out;
  EntityList *list = d.listOf(e);
  // The polyline and the normal of its plane (a light one's read with its vertices, so that
  // one still kept as its file's text stays unread).
  std::optional<g::BulgePolyline> bp;
  g::Point3 n{0, 0, 1};
  if (const auto *l = as<LwPolyline>(&e)) {
    const LwPolyline::Outline o = l->outline();
    bp = outlinePolyline(o);
    n = gp(o.extrusion);
  } else if ((bp = plane::polylineOf(e)) && inObjectCoordinates(e)) {
    n = extrusionOf(e);
  }
  if (bp) {
    if (const auto *pl = as<Polyline>(&e)) {
      if (pl->shape() == Polyline::Shape::Mesh || pl->shape() == Polyline::Shape::PolyFace) {
        return out;
      }
    }
    const PieceProperties props(e);
    // In a plane whose normal is not the world's z, the lines run between the world points
    // of the polyline's vertices and the arcs keep its plane.
    const bool world = g::is_world_normal(n);
    const g::OcsAxes axes = g::ocs_axes(n);
    for (const g::Piece &piece : g::explode(*bp)) {
      if (const auto *s = std::get_if<g::Segment>(&piece)) {
        auto &l = d.add<Line>("LINE", list);
        takeProperties(l, props);
        l.setStart(cp(world ? s->a : g::ocs_to_world(axes, s->a)));
        l.setEnd(cp(world ? s->b : g::ocs_to_world(axes, s->b)));
        out.push_back(&l);
      } else {
        g::Arc a = std::get<g::Arc>(piece);
        if (!a.ccw) std::swap(a.start_angle, a.end_angle);  // arcs are kept counter-clockwise
        auto &ar = d.add<Arc>("ARC", list);
        takeProperties(ar, props);
        ar.setCenter(cp(a.center));
        ar.setRadius(a.radius);
        ar.setStartAngle(a.start_angle);
        ar.setEndAngle(a.end_angle);
        if (!world) {
          ar.setReal(210, n.x, "AcDbCircle");
          ar.setReal(220, n.y, "AcDbCircle");
          ar.setReal(230, n.z, "AcDbCircle");
        }
        out.push_back(&ar);
      }
    }
    return out;
  }
  if (const auto *ins = as<Insert>(&e)) {
    const Block *b = d.block(ins->blockName());
    if (!b || b->entities.size() > kMaxPiecesPerReference) return out;
    g::Affine m = placementOf(*ins, *b);
    // A reference places its block in its own plane: in the mirrored one x and z of the plane
    // run along −x and −z of the world; in a tilted one the pieces placed are turned into it.
    const g::Point3 n = extrusionOf(*ins);
    const bool tilted = !g::is_world_normal(n) && (n.x != 0 || n.y != 0);
    if (!tilted && !g::is_world_normal(n)) {
      g::Affine flip;
      flip.a = -1;
      flip.sz = -1;
      m = flip * m;
    }
    // Take the block's contents first: appending may reach the same list when a block
    // references itself.
    const bool moves = !m.is_identity();
    std::vector<std::unique_ptr<Entity>> pieces;
    std::vector<std::uint64_t> originals;
    std::vector<bool> placed, pictured;
    CopiedBlocks pictures;
    // A piece the identity places stands as it is, whatever its kind.
    auto place = [&](Entity &c) {
      return (transformEntity(c, m) || !moves) && (!tilted || placeInPlane(c, n));
    };
    for (const auto &child : b->entities) {
      originals.push_back(child->handle());
      auto c = child->clone();
      stripOwnerLinks(*c);
      // A dimension or a table comes out drawing from a picture of its own, placed with it
      // once it stands in the drawing; the block's own record keeps the block's.
      pictured.push_back(GiveOwnPicture(d, *c, pictures));
      placed.push_back(!pictured.back() && place(*c));
      pieces.push_back(std::move(c));
    }
    // The bodies the block's solids keep in the modeller's section come
    // with the pieces, as with a copy, and are placed there.
    std::unordered_map<std::uint64_t, std::uint64_t> bodies;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const bool body = KeepsModelerBody(pieces[i]->type());
      out.push_back(&d.append(std::move(pieces[i]), list));
      if (body) bodies.emplace(originals[i], out.back()->handle());
    }
    if (!bodies.empty()) d.copyModelerRecords(d, bodies);
    for (size_t i = 0; i < out.size(); ++i) {
      if (pictured[i] ||
          (!placed[i] && bodies.count(originals[i]) && !d.modelerBody(out[i]->handle()).empty()))
        placed[i] = place(*out[i]);
      if (!placed[i] && unplaced) ++*unplaced;
    }
  }
  return out;
}

}  // namespace varnoth::cad
