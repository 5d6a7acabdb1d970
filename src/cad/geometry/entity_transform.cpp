// Entities under a plane transform (move, rotate, scale, mirror, a block's placement): one
// function per kind, shared by the host's commands, the automation model and explode.

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "cad/geometry/acis.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/model/dxf_reader.h"

// Transforms write into entities' planes.
#define VARNOTH_READS_PLANES
#include "cad/geometry/plane_reader.h"
#include "cad/model/modeler_body.h"

namespace varnoth::cad {

namespace g = geom;

namespace {

constexpr double kDeg = g::kPi / 180;

g::Point3 gp(const Point3 &p) { return {p.x, p.y, p.z}; }
Point3 cp(const g::Point3 &p) { return {p.x, p.y, p.z}; }
double dot3(g::Point3 u, g::Point3 v) { return u.x * v.x + u.y * v.y + u.z * v.z; }

double normRadians(double a) {
  a = std::fmod(a, 2 * g::kPi);
  return a < 0 ? a + 2 * g::kPi : a;
}
double normDegrees(double a) {
  a = std::fmod(a, 360);
  return a < 0 ? a + 360 : a;
}

// What the transform does to directions and sizes.
struct Frame {
  const g::Affine &m;
  double s = m.linear_scale();
  bool mirror = m.mirrors();
  double sign = mirror ? -1 : 1;
  // The direction of the image of the direction at angle a (radians).
  double angle(double a) const {
    g::Point2 v = m.apply_vector({std::cos(a), std::sin(a)});
    return std::atan2(v.y, v.x);
  }
  double degrees(double a) const { return normDegrees(angle(a * kDeg) / kDeg); }
};

// ---- Groups in place ---------------------------------------------------------------------------

// The point (or vector) whose x group stands at i, its y group `dy` codes on, its z group
// 10 codes after that when present (groups x, x + 10, x + 20), mapped in place. Returns the
// index after its groups.
int mapAt(Pairs &p, int i, int end, bool vector, const g::Affine &m, int dy = 10) {
  const int code = p[i].code;
  if (i + 1 >= end || p[i + 1].code != code + dy) return i + 1;
  const bool hasZ = dy == 10 && i + 2 < end && p[i + 2].code == code + 20;
  g::Point3 q{parseReal(p[i].value), parseReal(p[i + 1].value),
              hasZ ? parseReal(p[i + 2].value) : 0};
  if (vector) {
    g::Point2 v = m.apply_vector(q.xy());
    q = {v.x, v.y, q.z * m.sz};
  } else {
    q = m.apply(q);
  }
  p[i].value = dxfReal(q.x);
  p[i + 1].value = dxfReal(q.y);
  if (hasZ) p[i + 2].value = dxfReal(q.z);
  return i + (hasZ ? 3 : 2);
}

// A unit direction whose x group stands at i, turned by the transform and kept of length 1. A
// direction out of the world's plane (its z group not 0) keeps its z, scaled as heights are, and
// is kept of length 1 in space.
void turnUnitAt(Pairs &p, int i, int end, const g::Affine &m) {
  if (i + 1 >= end || p[i + 1].code != p[i].code + 10) return;
  g::Point2 v = m.apply_vector({parseReal(p[i].value), parseReal(p[i + 1].value)});
  if (i + 2 < end && p[i + 2].code == p[i].code + 20)
    if (const double z = parseReal(p[i + 2].value) * m.sz; z != 0) {
      const double n = std::sqrt(v.x * v.x + v.y * v.y + z * z);
      if (!(n > 0) || !std::isfinite(n)) return;
      p[i].value = dxfReal(v.x / n);
      p[i + 1].value = dxfReal(v.y / n);
      p[i + 2].value = dxfReal(z / n);
      return;
    }
  const double n = g::norm(v);
  if (n == 0) return;
  p[i].value = dxfReal(v.x / n);
  p[i + 1].value = dxfReal(v.y / n);
}

void scaleAt(Pairs &p, int i, double s) { p[i].value = dxfReal(parseReal(p[i].value) * s); }

// Rewrites every point group (code, code + 10, code + 20) of the record's own data.
void mapPointGroups(Record &r, int code, bool vector, const g::Affine &m) {
  Pairs &p = r.pairs();
  const int end = r.xdataStart();
  for (int i = 1; i + 1 < end; ++i)
    if (p[i].code == code) mapAt(p, i, end, vector, m);
}

void turnUnitGroups(Record &r, int code, const g::Affine &m) {
  Pairs &p = r.pairs();
  const int end = r.xdataStart();
  for (int i = 1; i + 1 < end; ++i)
    if (p[i].code == code) turnUnitAt(p, i, end, m);
}

void scaleGroups(Record &r, int code, double s) {
  if (s == 1) return;
  Pairs &p = r.pairs();
  const int end = r.xdataStart();
  for (int i = 1; i < end; ++i)
    if (p[i].code == code) scaleAt(p, i, s);
}

void turnAngleGroups(Record &r, int code, const Frame &f) {
  Pairs &p = r.pairs();
  const int end = r.xdataStart();
  for (int i = 1; i < end; ++i)
    if (p[i].code == code) p[i].value = dxfReal(f.degrees(parseReal(p[i].value)));
}

void setPointGroups(Record &r, int code, const g::Point3 &q, std::string_view subclass) {
  r.setReal(code, q.x, subclass);
  r.setReal(code + 10, q.y, subclass);
  r.setReal(code + 20, q.z, subclass);
}

// The point (or vector) whose x group stands at i, with its y and z groups, turned by the
// rotation whose columns are the axes. Returns the index after its groups.
int turnAt(Pairs &p, int i, int end, const g::OcsAxes &o) {
  const int code = p[i].code;
  if (i + 2 >= end || p[i + 1].code != code + 10 || p[i + 2].code != code + 20) return i + 1;
  const g::Point3 q = g::ocs_to_world(
      o, {parseReal(p[i].value), parseReal(p[i + 1].value), parseReal(p[i + 2].value)});
  p[i].value = dxfReal(q.x);
  p[i + 1].value = dxfReal(q.y);
  p[i + 2].value = dxfReal(q.z);
  return i + 3;
}

// Every point group (code, code + 10, code + 20) of the record's own data turned so.
void turnGroups(Record &r, int code, const g::OcsAxes &o) {
  Pairs &p = r.pairs();
  const int end = r.xdataStart();
  for (int i = 1; i + 2 < end; ++i)
    if (p[i].code == code) i = turnAt(p, i, end, o) - 1;
}

bool turnInto(Entity &e, const g::OcsAxes &o);

// ---- Hatches -----------------------------------------------------------------------------------

// An arc edge of a boundary loop. A clockwise edge keeps its angles mirrored (it runs from
// −start to −end), so in the stored angles every edge runs counter-clockwise from start to
// end: the transform turns the start and keeps the sweep.
void transformArcEdge(Pairs &p, int i10, int i40, int i50, int i51, int i73, const Frame &f) {
  if (i10 >= 0) mapAt(p, i10, static_cast<int>(p.size()), false, f.m);
  if (i40 >= 0) scaleAt(p, i40, f.s);
  if (i50 < 0 || i51 < 0) return;
  const bool ccw = i73 < 0 || parseInt(p[i73].value) != 0;
  const double a0 = parseReal(p[i50].value), a1 = parseReal(p[i51].value);
  const bool ccwNow = ccw != f.mirror;
  double start = f.degrees(ccw ? a0 : -a0);
  start = normDegrees(ccwNow ? start : -start);
  p[i50].value = dxfReal(start);
  p[i51].value = dxfReal(start + (a1 - a0));
  if (i73 >= 0) p[i73].value = std::string(ccwNow ? "1" : "0");
}

// The boundary loops from the group after 91: their points, vectors, radii and directions.
// The walk follows the loop layout the hatch reader knows (Hatch::loops). Returns the index
// after the last loop.
int transformLoops(Pairs &p, int i, int end, bool fitCounts, const Frame &f) {
  const g::Affine &m = f.m;
  auto at = [&](int k, int code) { return k < end && p[k].code == code; };
  const long long count = parseInt(p[i].value);
  ++i;
  for (long long l = 0; l < count && at(i, 92); ++l) {
    const long long flags = parseInt(p[i++].value);
    if (flags & 2) {
      bool bulges = false;
      if (at(i, 72)) bulges = parseInt(p[i++].value) != 0;
      if (at(i, 73)) ++i;
      const long long n = at(i, 93) ? parseInt(p[i++].value) : 0;
      for (long long k = 0; k < n && at(i, 10); ++k) {
        i = mapAt(p, i, end, false, m);
        if (bulges && at(i, 42)) scaleAt(p, i++, f.sign);
      }
    } else {
      const long long n = at(i, 93) ? parseInt(p[i++].value) : 0;
      for (long long k = 0; k < n && at(i, 72); ++k) {
        const long long type = parseInt(p[i++].value);
        // The index of the next group when it has the code, else -1.
        auto take = [&](int code) { return at(i, code) ? i++ : -1; };
        if (type == 1) {
          if (at(i, 10)) i = mapAt(p, i, end, false, m);
          if (at(i, 11)) i = mapAt(p, i, end, false, m);
        } else if (type == 2) {
          const int i10 = take(10);
          if (i10 >= 0) take(20);
          const int i40 = take(40), i50 = take(50), i51 = take(51), i73 = take(73);
          transformArcEdge(p, i10, i40, i50, i51, i73, f);
        } else if (type == 3) {
          // The angles count from the major axis, which turns with the edge; a mirror
          // reverses the edge's direction and keeps its stored angles.
          if (at(i, 10)) i = mapAt(p, i, end, false, m);
          if (at(i, 11)) i = mapAt(p, i, end, true, m);
          take(40), take(50), take(51);
          if (const int i73 = take(73); i73 >= 0 && f.mirror)
            p[i73].value = std::string(parseInt(p[i73].value) != 0 ? "0" : "1");
        } else {
          take(94), take(73), take(74);
          const int nk = take(95), nc = take(96);
          const long long knots = nk >= 0 ? parseInt(p[nk].value) : 0;
          const long long controls = nc >= 0 ? parseInt(p[nc].value) : 0;
          for (long long q = 0; q < knots && at(i, 40); ++q) ++i;
          for (long long q = 0; q < controls && at(i, 10); ++q) {
            i = mapAt(p, i, end, false, m);
            take(42);
          }
          if (fitCounts && at(i, 97)) {
            const long long fits = parseInt(p[i++].value);
            for (long long q = 0; q < fits && at(i, 11); ++q) i = mapAt(p, i, end, false, m);
            if (at(i, 12)) i = mapAt(p, i, end, true, m);
            if (at(i, 13)) i = mapAt(p, i, end, true, m);
          }
        }
      }
    }
    if (at(i, 97)) {
      const long long n = parseInt(p[i++].value);
      for (long long k = 0; k < n && at(i, 330); ++k) ++i;
    }
  }
  return i;
}

// The whole hatch: elevation, boundary loops, pattern angle, scale and definition lines (the
// pattern's origin lies in their base points), seed points and the gradient's angle.
void transformHatch(Hatch &h, const Frame &f) {
  const g::Affine &m = f.m;
  const bool fitCounts = h.drawing() && h.drawing()->version() >= "AC1024";
  const bool solid = h.solidFill();
  Pairs &p = h.pairs();
  const int end = h.xdataStart();
  int i = h.indexOf(91);
  // The elevation point: its height only (x and y are 0 in the hatch's plane).
  const int e = h.indexOf(10);
  if (e >= 0 && (i < 0 || e < i) && e + 2 < end && p[e + 2].code == 30)
    p[e + 2].value = dxfReal(m.sz * parseReal(p[e + 2].value) + m.dz);
  i = i >= 0 ? transformLoops(p, i, end, fitCounts, f) : 1;
  bool seeds = false;
  for (; i < end; ++i) {
    switch (p[i].code) {
      case 52:
      case 53:
        p[i].value = dxfReal(f.degrees(parseReal(p[i].value)));
        break;
      case 41:
        if (!solid) scaleAt(p, i, f.s);
        break;
      case 43:
        i = mapAt(p, i, end, false, m, 1) - 1;
        break;
      case 45:
        i = mapAt(p, i, end, true, m, 1) - 1;
        break;
      case 49:
        scaleAt(p, i, f.s);
        break;
      case 98:
        seeds = true;
        break;
      case 10:
        if (seeds) i = mapAt(p, i, end, false, m) - 1;
        break;
      case 460:
        p[i].value = dxfReal(normRadians(f.angle(parseReal(p[i].value))));
        break;
      default:
        break;
    }
  }
}

// ---- Texts -------------------------------------------------------------------------------------

// The text's generation flags (2 backwards, 4 upside down): its own, else its style's.
int textFlags(const TextBase &t) {
  if (t.has(71)) return static_cast<int>(t.integer(71));
  const Drawing *d = t.drawing();
  const TableEntry *style = d ? d->tableEntry("STYLE", t.styleName()) : nullptr;
  return style ? static_cast<int>(style->integer(71)) : 0;
}

// A mirror image of a text reads upside down along the image of its direction.
void transformText(TextBase &t, const Frame &f) {
  const g::Affine &m = f.m;
  const bool hadAlign = t.has(11);
  const g::Point3 ap = gp(t.alignmentPoint());
  t.setPosition(cp(m.apply(gp(t.position()))));
  if (hadAlign) t.setAlignmentPoint(cp(m.apply(ap)));
  t.setHeight(t.height() * f.s);
  const double r = normRadians(f.angle(t.rotation()));
  if (r != t.rotation()) t.setRotation(r);
  if (f.mirror) t.setInt(71, textFlags(t) ^ 4, "AcDbText");
}

// A multi-line text has no mirrored form: its image reads the right way along the reverse of
// the image of its direction, and keeps its box in place by attaching on the other side. Its
// point is a world point, moved by `points`; its sizes and direction follow `f`, the transform
// as it acts in its plane. In a plane other than the world's, `axes` are that plane's and its
// image's: the direction is turned in the plane and written back as a world vector.
void transformMText(MText &t, const Frame &f, const g::Affine &points,
                    const std::pair<g::OcsAxes, g::OcsAxes> *axes = nullptr) {
  t.setPosition(cp(points.apply(gp(t.position()))));
  t.setHeight(t.height() * f.s);
  if (t.has(41)) t.setReal(41, t.width() * f.s, "AcDbMText");
  if (t.has(46)) t.setReal(46, t.real(46) * f.s, "AcDbMText");
  if (axes) {
    const g::Point3 d = mtextDirection(t);
    const g::OcsAxes &from = axes->first, &to = axes->second;
    const double was = std::atan2(dot3(from.y, d), dot3(from.x, d));
    const double r = f.angle(was) + (f.mirror ? g::kPi : 0);
    t.erase(50);
    setPointGroups(t, 11, g::ocs_to_world(to, {std::cos(r), std::sin(r), 0}), "AcDbMText");
  } else {
    const double was = t.rotation();
    const double r = normRadians(f.angle(was) + (f.mirror ? g::kPi : 0));
    if (t.has(11)) {
      t.setReal(11, std::cos(r), "AcDbMText");
      t.setReal(21, std::sin(r), "AcDbMText");
    } else if (t.has(50) || std::fabs(r - was) > 1e-15) {
      t.setReal(50, r / kDeg, "AcDbMText");
    }
  }
  if (f.mirror) {
    const int a = t.attachment(), col = (a - 1) % 3;
    if (col != 1) t.setInt(71, a + (col == 0 ? 2 : -2), "AcDbMText");
  }
}

// ---- Modeller data -----------------------------------------------------------------------------

// The body of a region, solid or surface kept as SAT text in its groups 1 (a line) and 3 (the
// line going on), or as SAB bytes in the drawing's solid modeller's section (from R2013):
// placed by its transform record, which `place` or `placeBinary` makes or combines
// (TransformSat, TurnSat, TransformSab, TurnSab). False, the entity left as it was, for a body
// that cannot be placed, and for one kept in binary by an entity not (yet) in its drawing.
template <class Place, class PlaceBinary>
bool placeBody(Entity &e, Place place, PlaceBinary placeBinary) {
  const Pairs &held = std::as_const(e).pairs();
  const int end = e.xdataStart();
  std::vector<std::string> lines;
  int first = -1, last = -1;
  for (int i = 1; i < end; ++i) {
    if (held[i].code == 1 && (first < 0 || last == i - 1)) {
      if (first < 0) first = i;
      lines.push_back(DecodeSatLine(held[i].value));
      last = i;
    } else if (held[i].code == 3 && last == i - 1) {
      lines.back() += DecodeSatLine(held[i].value);
      last = i;
    }
  }
  if (first < 0) {
    Drawing *d = e.drawing();
    if (!d || !KeepsModelerBody(e.type()) || d->handleToObject(e.handle()) != &e) return false;
    std::string sab = d->modelerBody(e.handle());
    return !sab.empty() && placeBinary(sab) && d->setModelerBody(e.handle(), sab);
  }
  if (!place(lines)) return false;
  Pairs text;
  for (const std::string &line : lines) {
    const std::string enc = EncodeSatLine(line);
    text.push_back({1, enc.substr(0, 255)});
    for (std::size_t i = 255; i < enc.size(); i += 255) text.push_back({3, enc.substr(i, 255)});
  }
  Pairs &p = e.pairs();
  p.erase(p.begin() + first, p.begin() + last + 1);
  p.insert(p.begin() + first, text.begin(), text.end());
  return true;
}

// A body placed anew lets go of the picture its writer drew of it where it stood (the
// entity's own proxy graphics: their size, 92, and their chunks, 310), as CAD draws the
// picture anew; the window then draws the body from its edges.
void dropStalePicture(Entity &e) {
  Pairs &p = e.pairs();
  const int end = e.xdataStart();
  // In the entity's common groups, before the body's own.
  for (int i = 1; i < end && !(p[i].code == 100 && p[i].value == "AcDbModelerGeometry"); ++i) {
    if (p[i].code != 92 || i + 1 >= end || p[i + 1].code != 310) continue;
    int last = i + 1;
    while (last + 1 < end && p[last + 1].code == 310) ++last;
    p.erase(p.begin() + i, p.begin() + last + 1);
    return;
  }
}

template <class Place, class PlaceBinary>
bool placeAcisBody(Entity &e, Place place, PlaceBinary placeBinary) {
  if (!placeBody(e, place, placeBinary)) return false;
  dropStalePicture(e);
  return true;
}

bool transformAcisBody(Entity &e, const g::Affine &m) {
  return placeAcisBody(
      e, [&](std::vector<std::string> &l) { return TransformSat(l, m); },
      [&](std::string &b) { return TransformSab(b, m); });
}

// ---- Kinds kept as records ---------------------------------------------------------------------

// The anonymous block that draws a dimension or a table, when this entity alone names it (a
// copy names its original's block until the drawing makes it a block of its own).
Block *ownPicture(const Entity &e) {
  const std::string name = e.str(2);
  Drawing *d = e.drawing();
  if (!d || name.empty() || name[0] != '*') return nullptr;
  Block *b = d->block(name);
  if (!b) return nullptr;
  auto sharedIn = [&](const EntityList &list) {
    for (const auto &x : list)
      if (x.get() != &e && x->kind() == EntityKind::Other && x->type() == e.type() &&
          x->str(2) == name)
        return true;
    return false;
  };
  if (sharedIn(d->modelSpace()) || sharedIn(d->paperSpace())) return nullptr;
  for (const auto &blk : d->blocks())
    if (sharedIn(blk->entities)) return nullptr;
  return b;
}

void transformBlockContents(Block &b, const g::Affine &m) {
  for (const auto &c : b.entities) transformEntity(*c, m);
}

// Dimensions: definition points, the text's place and angles, and the picture block (drawn
// where the entity stands, so it takes the same transform). Stood in a tilted plane (`turn`, the
// rotation into it), the points of the world (10, 13, 14, 15, an arc dimension's 16 and 17) and
// the picture turn with the plane, and those of the dimension's own plane (11, 12, an angular
// one's 16) and its angles take `f`, the turn as it acts in that plane.
void transformDimension(Entity &e, const Frame &f, const g::OcsAxes *turn = nullptr) {
  const bool arc = e.type() == "ARC_DIMENSION";
  for (int c = 10; c <= 17; ++c) {
    const bool ownPlane = c == 11 || c == 12 || (c == 16 && !arc);
    if (turn && !ownPlane)
      turnGroups(e, c, *turn);
    else
      mapPointGroups(e, c, false, f.m);
  }
  turnAngleGroups(e, 50, f);
  Pairs &p = e.pairs();
  const int end = e.xdataStart();
  for (int i = 1; i < end; ++i)
    if (p[i].code == 53 && parseReal(p[i].value) != 0)
      p[i].value = dxfReal(f.degrees(parseReal(p[i].value)));
  scaleGroups(e, 40, f.s);
  if (Block *b = ownPicture(e)) {
    if (turn)
      for (const auto &c : b->entities) turnInto(*c, *turn);
    else
      transformBlockContents(*b, f.m);
  }
}

// Tables: the insertion point and direction; a scale also scales the rows and columns and the
// picture block, which is drawn from the insertion point along the direction in the table's
// plane (tableFrame). A mirror in the plane mirrors the picture across the direction; one that
// turns the plane over (its height reversed as well) turns the table's normal instead, which
// the caller writes.
void transformTable(Entity &e, const Frame &f) {
  mapPointGroups(e, 10, false, f.m);
  turnUnitGroups(e, 11, f.m);
  const bool across = f.mirror && f.m.sz > 0;
  if (f.s == 1 && !across) return;
  if (f.s != 1) {
    scaleGroups(e, 141, f.s);
    scaleGroups(e, 142, f.s);
  }
  g::Affine local = g::Affine::scaling(g::Point3{}, f.s);
  if (across) local = g::Affine::mirror({0, 0}, {1, 0}) * local;
  if (Block *b = ownPicture(e)) transformBlockContents(*b, local);
}

// A multileader's groups by where they stand: its own, its context data, a leader of the
// context, a line of a leader. `visit(where, i)` is called for each group that opens no section
// and closes none, and returns the index of the last group it took.
enum class MLeaderPart { Outside, Context, Leader, Line };

template <class Visit>
void walkMultiLeader(Entity &e, Visit visit) {
  using W = MLeaderPart;
  const Pairs &p = std::as_const(e).pairs();
  const int end = e.xdataStart();
  W where = W::Outside;
  for (int i = 1; i < end; ++i) {
    const int c = p[i].code;
    if (c == 300 && p[i].value == "CONTEXT_DATA{") {
      where = W::Context;
    } else if (c == 301 && p[i].value == "}") {
      where = W::Outside;
    } else if (c == 302 && p[i].value == "LEADER{") {
      where = W::Leader;
    } else if (c == 303 && p[i].value == "}") {
      where = W::Context;
    } else if (c == 304 && p[i].value == "LEADER_LINE{") {
      where = W::Line;
    } else if (c == 305 && p[i].value == "}") {
      where = W::Leader;
    } else {
      i = visit(where, i);
    }
  }
}

// Multileaders: the points and vectors of the context data, its leaders and their lines, and
// the sizes that scale with the drawing.
void transformMultiLeader(Entity &e, const Frame &f) {
  const g::Affine &m = f.m;
  Pairs &p = e.pairs();
  const int end = e.xdataStart();
  walkMultiLeader(e, [&](MLeaderPart where, int i) {
    const int c = p[i].code;
    if (where == MLeaderPart::Context) {
      if (c == 10 || c == 12 || c == 15 || c == 110) i = mapAt(p, i, end, false, m) - 1;
      if (c == 13 || c == 111 || c == 112) turnUnitAt(p, i, end, m);
      // A mirror turns the plane of the text and of the block over. A plane that is not level
      // turns with the transform as the context's plane does (its normal that of the turned
      // axes: turned over by a mirror in the world's plane).
      if ((c == 11 || c == 14) && i + 2 < end && p[i + 2].code == c + 20) {
        if (parseReal(p[i].value) != 0 || parseReal(p[i + 1].value) != 0) {
          turnUnitAt(p, i, end, m);
          if (f.mirror && m.sz > 0)
            for (int k = i; k < i + 3; ++k) p[k].value = dxfReal(-parseReal(p[k].value));
        } else if (f.mirror) {
          p[i + 2].value = dxfReal(-parseReal(p[i + 2].value));
        }
      }
      if (c == 297 && f.mirror) p[i].value = std::string(parseInt(p[i].value) != 0 ? "0" : "1");
      if (c == 40 || c == 41 || c == 140 || c == 145 || c == 43 || c == 44) scaleAt(p, i, f.s);
      if (c == 42 || c == 46) p[i].value = dxfReal(normRadians(f.angle(parseReal(p[i].value))));
    } else if (where == MLeaderPart::Leader) {
      if (c == 10 || c == 12 || c == 13) i = mapAt(p, i, end, false, m) - 1;
      if (c == 11) i = mapAt(p, i, end, true, m) - 1;
      if (c == 40) scaleAt(p, i, f.s);
    } else if (where == MLeaderPart::Line) {
      if (c == 10 || c == 11 || c == 12) i = mapAt(p, i, end, false, m) - 1;
    } else if (c == 41 || c == 42) {
      scaleAt(p, i, f.s);  // dogleg length, arrowhead size
    }
    return i;
  });
}

// A multileader stood in a tilted plane: every point and vector of its context data, leaders
// and lines turns with the plane (its angles count in the planes of its text and block, which
// turn with it).
void turnMultiLeader(Entity &e, const g::OcsAxes &o) {
  Pairs &p = e.pairs();
  const int end = e.xdataStart();
  walkMultiLeader(e, [&](MLeaderPart where, int i) {
    const int c = p[i].code;
    const bool point = where == MLeaderPart::Context
                           ? (c >= 10 && c <= 15) || (c >= 110 && c <= 112)
                       : where == MLeaderPart::Leader ? c >= 10 && c <= 13
                       : where == MLeaderPart::Line   ? c >= 10 && c <= 12
                                                      : false;
    return point ? turnAt(p, i, end, o) - 1 : i;
  });
}

bool transformOther(Entity &e, const Frame &f) {
  const g::Affine &m = f.m;
  const std::string &type = e.type();
  if (type == "WIPEOUT") {
    // The clip outline stays in the image's pixels.
    mapPointGroups(e, 10, false, m);
    mapPointGroups(e, 11, true, m);
    mapPointGroups(e, 12, true, m);
  } else if (type == "DIMENSION" || type == "ARC_DIMENSION" || type == "LARGE_RADIAL_DIMENSION") {
    transformDimension(e, f);
  } else if (type == "ACAD_TABLE") {
    transformTable(e, f);
  } else if (type == "MULTILEADER" || type == "MLEADER") {
    transformMultiLeader(e, f);
  } else if (type == "LEADER") {
    mapPointGroups(e, 10, false, m);
    for (int c : {211, 212, 213}) mapPointGroups(e, c, true, m);
    scaleGroups(e, 40, f.s);
    scaleGroups(e, 41, f.s);
  } else if (type == "XLINE" || type == "RAY") {
    mapPointGroups(e, 10, false, m);
    turnUnitGroups(e, 11, m);
  } else if (type == "MLINE") {
    mapPointGroups(e, 10, false, m);
    mapPointGroups(e, 11, false, m);
    turnUnitGroups(e, 12, m);
    turnUnitGroups(e, 13, m);
    for (int c : {40, 41, 42}) scaleGroups(e, c, f.s);
  } else if (type == "SHAPE") {
    mapPointGroups(e, 10, false, m);
    scaleGroups(e, 40, f.s);
    turnAngleGroups(e, 50, f);
  } else if (type == "TOLERANCE") {
    mapPointGroups(e, 10, false, m);
    turnUnitGroups(e, 11, m);
  } else if (type == "OLE2FRAME") {
    mapPointGroups(e, 10, false, m);
    mapPointGroups(e, 11, false, m);
  } else if (type == "3DSOLID" || type == "BODY" || type == "SURFACE") {
    return transformAcisBody(e, m);
  } else if (type == "VIEWPORT") {
    // The viewport's place and size on the sheet; the view it shows stays.
    mapPointGroups(e, 10, false, m);
    scaleGroups(e, 40, f.s);
    scaleGroups(e, 41, f.s);
  } else {
    return false;
  }
  return true;
}

bool transformKind(Entity &e, const g::Affine &m) {
  const Frame f{m};
  const double s = f.s, sign = f.sign;
  switch (e.kind()) {
    case EntityKind::Line: {
      auto &l = static_cast<Line &>(e);
      l.setStart(cp(m.apply(gp(l.start()))));
      l.setEnd(cp(m.apply(gp(l.end()))));
      return true;
    }
    case EntityKind::LwPolyline: {
      auto &l = static_cast<LwPolyline &>(e);
      // The vertices' groups rewritten where they stand, the others kept as
      // they are: a polyline of millions of vertices is not built anew.
      Pairs &p = l.pairs();
      const int end = l.xdataStart();
      bool seenVertex = false;
      for (int i = 1; i < end;) {
        const int code = p[i].code;
        if (code == 102 && !p[i].value.empty() && p[i].value[0] == '{') {
          while (i + 1 < end && !(p[i + 1].code == 102 && p[i + 1].value == "}")) ++i;
          i += 2;
        } else if (code == 10) {
          seenVertex = true;
          i = mapAt(p, i, end, false, m);
        } else {
          if (seenVertex && (code == 40 || code == 41) && s != 1) scaleAt(p, i, s);
          if (seenVertex && code == 42 && sign < 0 && parseReal(p[i].value) != 0)
            p[i].value = dxfReal(-parseReal(p[i].value));
          ++i;
        }
      }
      if (l.has(43)) l.setConstantWidth(l.constantWidth() * s);
      double z = l.elevation(), z2 = m.sz * z + m.dz;
      if (z2 != z) l.setElevation(z2);
      return true;
    }
    case EntityKind::Polyline: {
      auto &l = static_cast<Polyline &>(e);
      bool flat = l.shape() == Polyline::Shape::Polyline2d;
      std::vector<PolyVertex> v = l.vertices();
      for (PolyVertex &x : v) {
        g::Point3 q = m.apply(gp(x.p));
        x.p = {q.x, q.y, flat ? x.p.z : q.z};
        x.bulge *= sign;
        x.startWidth *= s;
        x.endWidth *= s;
      }
      l.setVertices(v);
      if (flat) {
        double z = l.elevation(), z2 = m.sz * z + m.dz;
        if (z2 != z) l.setElevation(z2);
        if (l.has(40) || l.has(41)) l.setWidths(l.startWidth() * s, l.endWidth() * s);
      }
      return true;
    }
    case EntityKind::Arc: {
      auto &a = static_cast<Arc &>(e);
      g::Arc r = g::transform(plane::arcOf(a), m);
      if (!r.ccw) std::swap(r.start_angle, r.end_angle);
      a.setCenter(cp(r.center));
      a.setRadius(r.radius);
      a.setStartAngle(r.start_angle);
      a.setEndAngle(r.end_angle);
      return true;
    }
    case EntityKind::Circle: {
      auto &c = static_cast<Circle &>(e);
      c.setCenter(cp(m.apply(gp(c.center()))));
      c.setRadius(c.radius() * s);
      return true;
    }
    case EntityKind::Point: {
      auto &p = static_cast<PointEntity &>(e);
      p.setPosition(cp(m.apply(gp(p.position()))));
      return true;
    }
    case EntityKind::Text:
    case EntityKind::Attrib:
    case EntityKind::AttDef:
      transformText(static_cast<TextBase &>(e), f);
      return true;
    case EntityKind::MText:
      transformMText(static_cast<MText &>(e), f, m);
      return true;
    case EntityKind::Insert: {
      auto &ins = static_cast<Insert &>(e);
      Point3 sc = ins.scale();
      double rot = f.angle(ins.rotation());
      if (f.mirror) {
        sc.x = -sc.x;
        rot += g::kPi;
      }
      ins.setPosition(cp(m.apply(gp(ins.position()))));
      if (s != 1 || f.mirror || m.sz != 1) ins.setScale({sc.x * s, sc.y * s, sc.z * m.sz});
      rot = normRadians(rot);
      if (std::fabs(rot - ins.rotation()) > 1e-15) ins.setRotation(rot);
      // The rows and columns of a multiple insert; a mirror turns the column step round.
      if (ins.has(44)) ins.setReal(44, ins.real(44) * s * sign, "AcDbBlockReference");
      if (ins.has(45)) ins.setReal(45, ins.real(45) * s, "AcDbBlockReference");
      return true;
    }
    case EntityKind::Hatch:
      transformHatch(static_cast<Hatch &>(e), f);
      return true;
    case EntityKind::Ellipse: {
      auto &el = static_cast<Ellipse &>(e);
      g::Ellipse r = g::transform(plane::ellipseOf(el), m);
      setPointGroups(el, 10, r.center, "AcDbEllipse");
      setPointGroups(el, 11, {r.major.x, r.major.y, 0}, "AcDbEllipse");
      el.setReal(40, r.ratio, "AcDbEllipse");
      el.setReal(41, r.start_param, "AcDbEllipse");
      el.setReal(42, r.end_param, "AcDbEllipse");
      return true;
    }
    case EntityKind::Solid:
      for (int c = 10; c <= 13; ++c) mapPointGroups(e, c, false, m);
      return true;
    case EntityKind::Spline:
      mapPointGroups(e, 10, false, m);
      mapPointGroups(e, 11, false, m);
      mapPointGroups(e, 12, true, m);
      mapPointGroups(e, 13, true, m);
      return true;
    case EntityKind::Image:
      // The clip outline stays in the image's pixels.
      mapPointGroups(e, 10, false, m);
      mapPointGroups(e, 11, true, m);
      mapPointGroups(e, 12, true, m);
      return true;
    case EntityKind::Region:
      return transformAcisBody(e, m);
    default:
      return transformOther(e, f);
  }
}

// The transform of the world (x and y by its plan part, z by its own) as it acts on the
// points of a plane whose normal is not the world's z: the normal of the image of that plane,
// and the transform from the plane's object coordinates to the image plane's, whose x and y
// part maps the plane into itself and whose z part moves its height. `height` is the height of
// the entity's points in its plane (an unequal scale may carry it into the image's x and y).
struct PlaneImage {
  g::Point3 normal;
  g::Affine inPlane;
};

g::Point3 linear(const g::Affine &m, g::Point3 v) {
  return {m.a * v.x + m.b * v.y, m.d * v.x + m.e * v.y, m.sz * v.z};
}

std::optional<PlaneImage> planeImage(const g::Affine &m, g::Point3 n, double height) {
  const double det = m.det() * m.sz;
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  PlaneImage out;
  const bool translation = m.a == 1 && m.b == 0 && m.d == 0 && m.e == 1 && m.sz == 1;
  // A normal turns by the inverse transpose (the cofactors over the determinant), kept of
  // unit length.
  out.normal = n;
  if (!translation) {
    const g::Point3 c{m.e * m.sz * n.x - m.d * m.sz * n.y, -m.b * m.sz * n.x + m.a * m.sz * n.y,
                      m.det() * n.z};
    const double len = std::sqrt(dot3(c, c));
    if (!(len > 0)) return std::nullopt;
    out.normal = c * ((det > 0 ? 1 : -1) / len);
    // A normal the transform keeps (a turn about it, a scale) is kept as written.
    const g::Point3 d = out.normal - n;
    if (dot3(d, d) < 1e-24) out.normal = n;
  }
  const g::OcsAxes from = g::ocs_axes(n), to = translation ? from : g::ocs_axes(out.normal);
  const g::Point3 shift{m.c, m.f, m.dz};
  g::Affine &k = out.inPlane;
  if (!translation) {
    const g::Point3 lx = linear(m, from.x), ly = linear(m, from.y), lz = linear(m, from.z);
    k.a = dot3(to.x, lx), k.b = dot3(to.x, ly), k.d = dot3(to.y, lx), k.e = dot3(to.y, ly);
    k.sz = dot3(to.z, lz);
    k.c = dot3(to.x, lz) * height;
    k.f = dot3(to.y, lz) * height;
  }
  k.c += dot3(to.x, shift);
  k.f += dot3(to.y, shift);
  k.dz = dot3(to.z, shift);
  return out;
}

void setNormal(Entity &e, g::Point3 n) {
  e.setReal(210, n.x);
  e.setReal(220, n.y);
  e.setReal(230, n.z);
}

// The point of the plane's own coordinates that stands at the world point (or vector) v.
g::Point3 inAxes(const g::OcsAxes &o, g::Point3 v) {
  return {dot3(o.x, v), dot3(o.y, v), dot3(o.z, v)};
}

// An ellipse and a multi-line text keep world points and a direction (a world vector) in their
// plane: in a plane other than the world's, the transform acts on them as on the plane's own
// coordinates, and they are written back as world points and vectors of the image plane.
bool transformDirected(Entity &e, const g::Affine &m, g::Point3 n) {
  const g::OcsAxes from = g::ocs_axes(n);
  const g::Point3 at =
      inAxes(from, e.kind() == EntityKind::Ellipse ? gp(static_cast<const Ellipse &>(e).center())
                                                   : gp(static_cast<const MText &>(e).position()));
  const std::optional<PlaneImage> image = planeImage(m, n, at.z);
  if (!image) return false;
  const g::OcsAxes to = g::ocs_axes(image->normal);
  if (auto *el = as<Ellipse>(&e)) {
    const g::Point3 major = inAxes(from, gp(el->majorAxis()));
    const g::Ellipse r = g::transform(
        g::Ellipse{at, {major.x, major.y}, el->ratio(), el->startParameter(), el->endParameter()},
        image->inPlane);
    setPointGroups(*el, 10, g::ocs_to_world(to, r.center), "AcDbEllipse");
    setPointGroups(*el, 11, g::ocs_to_world(to, {r.major.x, r.major.y, 0}), "AcDbEllipse");
    el->setReal(40, r.ratio, "AcDbEllipse");
    el->setReal(41, r.start_param, "AcDbEllipse");
    el->setReal(42, r.end_param, "AcDbEllipse");
  } else {
    const std::pair<g::OcsAxes, g::OcsAxes> axes{from, to};
    transformMText(static_cast<MText &>(e), Frame{image->inPlane}, m, &axes);
  }
  if (!(image->normal == n)) setNormal(e, image->normal);
  return true;
}

// ---- Into a plane ------------------------------------------------------------------------------

// Whether the record keeps a normal of its own plane beside world points (a dimension's text
// and angles, a table's plane, the plane a leader and its arrowhead lie in), also where it
// gives none (the world's z).
bool keepsNormal(const Entity &e) {
  const std::string &type = e.type();
  return type.ends_with("DIMENSION") || type == "ACAD_TABLE" || type == "LEADER";
}

// The kinds of world points under the rotation (no translation: points and vectors alike).
// `turn` is the rotation as it acts in the entity's own plane (a turn about its normal).
bool turnWorldPoints(Entity &e, const g::OcsAxes &o, double turn) {
  auto at = [&](const Point3 &p) { return cp(g::ocs_to_world(o, gp(p))); };
  switch (e.kind()) {
    case EntityKind::Line: {
      auto &l = static_cast<Line &>(e);
      l.setStart(at(l.start()));
      l.setEnd(at(l.end()));
      return true;
    }
    case EntityKind::Point: {
      auto &p = static_cast<PointEntity &>(e);
      p.setPosition(at(p.position()));
      return true;
    }
    case EntityKind::Polyline: {
      auto &l = static_cast<Polyline &>(e);
      std::vector<PolyVertex> v = l.vertices();
      for (PolyVertex &x : v) x.p = at(x.p);
      l.setVertices(v);
      return true;
    }
    case EntityKind::MText: {
      auto &t = static_cast<MText &>(e);
      const g::Point3 d = g::ocs_to_world(o, mtextDirection(t));
      t.setPosition(at(t.position()));
      t.erase(50);
      setPointGroups(t, 11, d, "AcDbMText");
      return true;
    }
    case EntityKind::Ellipse:
      turnGroups(e, 10, o);
      turnGroups(e, 11, o);
      return true;
    case EntityKind::Spline:
      for (int c : {10, 11, 12, 13}) turnGroups(e, c, o);
      return true;
    case EntityKind::Solid:  // a 3-D face
      for (int c : {10, 11, 12, 13}) turnGroups(e, c, o);
      return true;
    case EntityKind::Image:
      for (int c : {10, 11, 12}) turnGroups(e, c, o);
      return true;
    default:
      break;
  }
  const std::string &type = e.type();
  if (type == "WIPEOUT" || type == "OLE2FRAME") {
    for (int c : {10, 11, 12}) turnGroups(e, c, o);
  } else if (type == "LEADER") {
    for (int c : {10, 211, 212, 213}) turnGroups(e, c, o);
  } else if (type == "XLINE" || type == "RAY" || type == "TOLERANCE") {
    for (int c : {10, 11}) turnGroups(e, c, o);
  } else if (type == "MLINE") {
    for (int c : {10, 11, 12, 13}) turnGroups(e, c, o);
  } else if (type == "DIMENSION" || type == "ARC_DIMENSION" || type == "LARGE_RADIAL_DIMENSION") {
    transformDimension(e, Frame{g::Affine::rotation({0, 0}, turn)}, &o);
  } else if (type == "ACAD_TABLE") {
    for (int c : {10, 11}) turnGroups(e, c, o);
  } else if (type == "MULTILEADER" || type == "MLEADER") {
    turnMultiLeader(e, o);
  } else if (type == "VIEWPORT") {
    turnGroups(e, 10, o);
  } else if (e.kind() == EntityKind::Region || type == "3DSOLID" || type == "BODY" ||
             type == "SURFACE") {
    return placeAcisBody(
        e, [&](std::vector<std::string> &l) { return TurnSat(l, o); },
        [&](std::string &b) { return TurnSab(b, o); });
  } else {
    return false;
  }
  return true;
}

// Turns the entity by the rotation that takes the world's axes to the plane's of normal n.
bool turnInto(Entity &e, const g::OcsAxes &o) {
  const bool inPlane = inObjectCoordinates(e);
  const g::Point3 n1 = extrusionOf(e), n2 = g::ocs_to_world(o, n1);
  // In the entity's own coordinates the rotation is a turn about its normal.
  const g::OcsAxes to = g::ocs_axes(n2);
  const g::Point3 x = g::ocs_to_world(o, g::ocs_axes(n1).x);
  const double turn = std::atan2(dot3(to.y, x), dot3(to.x, x));
  bool done = true;
  if (inPlane) {
    if (std::fabs(turn) > 1e-15) done = transformKind(e, g::Affine::rotation({0, 0}, turn));
  } else {
    done = turnWorldPoints(e, o, turn);
  }
  // A normal kept by every kind that has one (a line's and a point's for their thickness).
  if (done && (inPlane || e.has(210) || e.kind() == EntityKind::MText ||
               e.kind() == EntityKind::Ellipse || keepsNormal(e)))
    setNormal(e, n2);
  if (auto *ins = as<Insert>(&e))
    for (Attrib *a : ins->attribs()) turnInto(*a, o);
  return done;
}

// Whether the transform turns the world's plane over without mirroring space (a half turn about
// a line of the plane, as a reference of the mirrored plane places its block).
bool turnsOver(const g::Affine &m) { return m.sz < 0 && m.mirrors(); }

// Whether the kind's transform, short of a mirror, reads nothing but the entity's own groups (no
// style, block or version of its drawing).
bool ownGroupsOnly(const Entity &e) {
  switch (e.kind()) {
    case EntityKind::Line:
    case EntityKind::LwPolyline:
    case EntityKind::Arc:
    case EntityKind::Circle:
    case EntityKind::Point:
    case EntityKind::Text:
    case EntityKind::Insert:
    case EntityKind::Ellipse:
    case EntityKind::Solid:
    case EntityKind::Spline:
      return true;
    default:
      return false;
  }
}

bool transformWhole(Entity &e, const g::Affine &m);

}  // namespace

bool transformEntity(Entity &e, const g::Affine &m) {
  // An entity of a large drawing still kept as its text is changed as a copy read from it and
  // goes back to being text at once: MOVE of every entity holds the groups of none.
  bool done = false;
  if (!m.mirrors() && e.groupsUnread() && ownGroupsOnly(e) &&
      changeEntityAsText(e, [&](Entity &copy) { return done = transformWhole(copy, m); }))
    return done;
  return transformWhole(e, m);
}

namespace {

bool transformWhole(Entity &e, const g::Affine &m) {
  bool done;
  const bool inPlane = inObjectCoordinates(e);
  const g::Point3 n = inPlane || e.has(210) ? extrusionOf(e) : g::Point3{0, 0, 1};
  if (inPlane && n.x == 0 && n.y == 0 && n.z < 0) {
    // Work in the entity's own plane: x there is −x of the world.
    g::Affine flip;
    flip.a = -1;
    flip.sz = -1;
    done = transformKind(e, flip * m * flip);
  } else if (g::is_world_normal(n) &&
             !((e.kind() == EntityKind::MText || e.type() == "ACAD_TABLE") && turnsOver(m))) {
    done = transformKind(e, m);
  } else if (e.kind() == EntityKind::Ellipse || e.kind() == EntityKind::MText) {
    // A multi-line text turned over (into the mirrored plane) is its exact image there, read
    // from the plane's side, not a mirror image kept readable.
    done = transformDirected(e, m, n);
  } else if (const std::optional<PlaneImage> image =
                 planeImage(m, n, inPlane ? planeHeight(e) : 0)) {
    // Points of the plane are moved in it and written in the image plane's own coordinates;
    // an entity of world points keeps them and only its normal turns.
    done = transformKind(e, inPlane ? image->inPlane : m);
    if (done && !(image->normal == n)) setNormal(e, image->normal);
  } else {
    done = transformKind(e, m);
  }
  // The attributes of a block reference, each in its own plane.
  if (auto *ins = as<Insert>(&e))
    for (Attrib *a : ins->attribs()) transformEntity(*a, m);
  return done;
}

}  // namespace

bool placeInPlane(Entity &e, g::Point3 normal) {
  if (g::is_world_normal(normal)) return true;
  if (normal.x == 0 && normal.y == 0) {
    // The mirrored plane: its x and z run along the world's −x and −z.
    g::Affine flip;
    flip.a = -1;
    flip.sz = -1;
    return transformEntity(e, flip);
  }
  return turnInto(e, g::ocs_axes(normal));
}

bool moveEntity(Entity &e, g::Point3 from, g::Point3 to) {
  return transformEntity(e, g::Affine::translation(to - from));
}

bool rotateEntity(Entity &e, g::Point3 base, double angle) {
  return transformEntity(e, g::Affine::rotation(base.xy(), angle));
}

bool scaleEntity(Entity &e, g::Point3 base, double factor) {
  return transformEntity(e, g::Affine::scaling(base, factor));
}

bool mirrorEntity(Entity &e, g::Point2 p1, g::Point2 p2) {
  return transformEntity(e, g::Affine::mirror(p1, p2));
}

}  // namespace varnoth::cad
