#include "cad/geometry/snap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cad/geometry/entity_geometry.h"
#include "common/fields.h"
#include "common/parts.h"

namespace varnoth::cad {

namespace g = geom;

namespace {

// A circle's or an arc's piece of an outline and the centre it turns about.
struct CurveCentre {
  g::Edge piece;
  g::Point3 center;
};

// The outline of an entity and its snap points, all in world coordinates.
struct SnapShape {
  std::uint64_t handle = 0;
  g::Path path;
  std::vector<g::Point3> ends, mids, centers, quads, nodes, inserts;
  std::vector<CurveCentre> curves;  // the pieces whose centres CEN gives from the curve
};

g::Point3 P3(const Point3 &p) { return {p.x, p.y, p.z}; }

// The snaps of a circle or an arc whose outline s.path holds.
void addArcSnaps(SnapShape &s, const g::Point3 &c, double r, double a0, double a1, bool full) {
  s.centers.push_back(c);
  for (const g::Edge &ed : s.path) s.curves.push_back({ed, c});
  for (int k = 0; k < 4; ++k) {
    double a = k * g::kPi / 2;
    double rel = std::fmod(a - a0 + 4 * g::kPi, 2 * g::kPi);
    double span = std::fmod(a1 - a0 + 4 * g::kPi, 2 * g::kPi);
    if (full || rel <= span) s.quads.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a), c.z});
  }
}

void addPathSnaps(SnapShape &s, bool closed) {
  for (std::size_t i = 0; i < s.path.size(); ++i) {
    const g::Edge &ed = s.path[i];
    s.ends.push_back(ed.a);
    if (ed.is_arc()) {
      g::Arc a = g::arc_of_edge(ed);
      double mid = a.start_angle + (a.ccw ? 1 : -1) * a.sweep() / 2;
      s.mids.push_back(
          {a.center.x + a.radius * std::cos(mid), a.center.y + a.radius * std::sin(mid), ed.a.z});
      s.centers.push_back(g::with_z(a.center.xy(), ed.a.z));
      s.curves.push_back({ed, s.centers.back()});
    } else {
      s.mids.push_back((ed.a + ed.b) * 0.5);
    }
  }
  if (!closed && !s.path.empty()) s.ends.push_back(s.path.back().b);
}

SnapShape snapShape(const Entity &e) {
  SnapShape s;
  s.handle = e.handle();
  if (e.kind() != EntityKind::Insert)
    if (const std::optional<g::Affine> ocs = ocsPlacement(e)) {
      // In a plane of its own: the outline as drawn, its ends, and a circle's or arc's centre.
      SpatialIndex::Shape shape = entityShape(e);
      s.path = std::move(shape.path);
      if (e.kind() == EntityKind::Arc || e.kind() == EntityKind::Circle) {
        const Point3 c = e.kind() == EntityKind::Arc ? static_cast<const Arc &>(e).center()
                                                     : static_cast<const Circle &>(e).center();
        s.centers.push_back(g::with_z(ocs->apply(g::Point2{c.x, c.y}), c.z));
        for (const g::Edge &ed : s.path) s.curves.push_back({ed, s.centers.back()});
      }
      if (!shape.filled && !s.path.empty() && !(s.path.front().a.xy() == s.path.back().b.xy()))
        s.ends = {s.path.front().a, s.path.back().b};
      return s;
    }
  switch (e.kind()) {
    case EntityKind::Line: {
      const auto &l = static_cast<const Line &>(e);
      s.path = g::to_path(g::Segment{P3(l.start()), P3(l.end())});
      addPathSnaps(s, false);
      return s;
    }
    case EntityKind::LwPolyline:
    case EntityKind::Polyline: {
      auto bp = bulgePolylineOf(e);
      if (!bp || bp->vertices.empty()) return s;
      if (bp->vertices.size() == 1) {
        g::Point3 v =
            bp->is3d ? bp->vertices[0].p : g::with_z(bp->vertices[0].p.xy(), bp->elevation);
        s.ends.push_back(v);
        return s;
      }
      s.path = g::to_path(*bp);
      addPathSnaps(s, bp->closed);
      return s;
    }
    case EntityKind::Arc: {
      g::Arc ga = arcOf(static_cast<const Arc &>(e));
      s.path = g::to_path(ga);
      s.ends = {ga.start_point(), ga.end_point()};
      double mid = ga.start_angle + ga.sweep() / 2;
      s.mids = {{ga.center.x + ga.radius * std::cos(mid), ga.center.y + ga.radius * std::sin(mid),
                 ga.center.z}};
      addArcSnaps(s, ga.center, ga.radius, ga.start_angle, ga.end_angle, false);
      return s;
    }
    case EntityKind::Circle: {
      g::Circle gc = circleOf(static_cast<const Circle &>(e));
      s.path = g::to_path(gc);
      addArcSnaps(s, gc.center, gc.radius, 0, 0, true);
      return s;
    }
    case EntityKind::Point:
      s.nodes.push_back(P3(static_cast<const PointEntity &>(e).position()));
      return s;
    case EntityKind::Insert:
      s.inserts.push_back(P3(static_cast<const Insert &>(e).position()));
      s.path = entityShape(e).path;
      return s;
    case EntityKind::Text:
    case EntityKind::Attrib:
    case EntityKind::AttDef:
      s.inserts.push_back(P3(static_cast<const TextBase &>(e).position()));
      return s;
    case EntityKind::MText:
      s.inserts.push_back(P3(static_cast<const MText &>(e).position()));
      return s;
    default:
      break;
  }
  // Other kinds: the outline as drawn; an open one has ends.
  SpatialIndex::Shape shape = entityShape(e);
  s.path = std::move(shape.path);
  if (!shape.filled && !s.path.empty() && !(s.path.front().a.xy() == s.path.back().b.xy())) {
    s.ends = {s.path.front().a, s.path.back().b};
  }
  return s;
}

}  // namespace

std::optional<SnapPoint> findSnap(const std::vector<const Entity *> &candidates, g::Point2 q,
                                  double tol, int osmode, bool onObject) {
  if (osmode <= 0 || (osmode & kSnapOff)) return std::nullopt;
  std::vector<SnapShape> shapes;
  for (const Entity *e : candidates) {
    if (!e) continue;
    shapes.push_back(snapShape(*e));
    if (shapes.size() >= 24) break;
  }
  std::optional<SnapPoint> best;
  double bestD = tol;
  auto offer = [&](int mode, const g::Point3 &p, std::uint64_t h) {
    if (!(osmode & mode)) return;
    double dd = g::distance(p.xy(), q);
    if (dd <= bestD) {
      bestD = dd;
      best = SnapPoint{mode, p, h};
    }
  };
  auto offerPoints = [&](const SnapShape &s) {
    for (const auto &p : s.ends) offer(kSnapEnd, p, s.handle);
    for (const auto &p : s.mids) offer(kSnapMid, p, s.handle);
    for (const auto &p : s.centers) offer(kSnapCenter, p, s.handle);
    for (const auto &p : s.quads) offer(kSnapQuadrant, p, s.handle);
    for (const auto &p : s.nodes) offer(kSnapNode, p, s.handle);
    for (const auto &p : s.inserts) offer(kSnapInsertion, p, s.handle);
  };
  for (const SnapShape &s : shapes) offerPoints(s);
  if (osmode & kSnapIntersection) {
    for (std::size_t a = 0; a < shapes.size(); ++a)
      for (std::size_t b = a + 1; b < shapes.size(); ++b) {
        if (shapes[a].path.empty() || shapes[b].path.empty()) continue;
        for (const auto &p : g::intersect(shapes[a].path, shapes[b].path))
          offer(kSnapIntersection, p, shapes[a].handle);
      }
  }
  // The centre of a circle or an arc under the cursor, however far it lies,
  // as a surveyor takes it by pointing at the curve: when no point lies
  // near, the curve nearest the cursor gives its centre.
  if (!best && (osmode & kSnapCenter)) {
    double cd = tol;
    for (const SnapShape &s : shapes)
      for (const CurveCentre &c : s.curves) {
        auto n = g::nearest(g::Path{c.piece}, q);
        if (n && n->distance <= cd) {
          cd = n->distance;
          best = SnapPoint{kSnapCenter, c.center, s.handle};
        }
      }
  }
  if (best || !(onObject || (osmode & kSnapNearest))) return best;
  // The object whose outline passes nearest q within tol, and its point there.
  const SnapShape *under = nullptr;
  g::Point3 onUnder;
  double ud = tol;
  for (const SnapShape &s : shapes) {
    if (s.path.empty()) continue;
    auto n = g::nearest(s.path, q);
    if (n && n->distance <= ud) {
      ud = n->distance;
      under = &s;
      onUnder = n->point;
    }
  }
  if (!under) return best;
  if (osmode & kSnapNearest) return SnapPoint{kSnapNearest, onUnder, under->handle};
  // The object under the aperture gives its point of the mode nearest the
  // pick, however far along it that lies.
  bestD = std::numeric_limits<double>::infinity();
  offerPoints(*under);
  return best;
}

std::optional<SnapPoint> findSnap(const Drawing &d, const SpatialIndex &index, g::Point2 q,
                                  double tol, int osmode, bool onObject) {
  if (osmode <= 0 || (osmode & kSnapOff)) return std::nullopt;
  g::Box2 box{{q.x - tol, q.y - tol}, {q.x + tol, q.y + tol}};
  std::vector<const Entity *> near;
  for (auto id : index.candidates(box)) {
    const auto *e = dynamic_cast<const Entity *>(d.handleToObject(id));
    if (!e || e->inPaperSpace()) continue;
    const Layer *l = d.layer(e->layer());
    if (l && (!l->isOn() || l->frozen())) continue;
    near.push_back(e);
  }
  // The nearest entities first, so that the 24 looked at are those that count.
  if (near.size() > 24) {
    std::vector<std::pair<double, const Entity *>> byDistance;
    for (const Entity *e : near) {
      auto n = nearestPoint(*e, q);
      byDistance.push_back({n ? g::distance(n->xy(), q) : tol, e});
    }
    std::stable_sort(byDistance.begin(), byDistance.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    near.clear();
    for (const auto &[dist, e] : byDistance) near.push_back(e);
  }
  return findSnap(near, q, tol, osmode, onObject);
}

std::optional<g::Point3> snapOnEntity(const Entity &e, g::Point2 at, int mode) {
  if (mode <= 0 || (mode & kSnapOff)) return std::nullopt;
  auto s = findSnap({&e}, at, std::numeric_limits<double>::infinity(), mode);
  if (!s) return std::nullopt;
  return s->p;
}

namespace {

// The modes by CAD's names (the first three letters of each name are its
// shortest form) and the names CAD lists them by.
struct SnapModeName {
  const char *name;
  int mode;
  const char *chinese;
  bool snapped;  // this program snaps to it
};
constexpr SnapModeName kSnapModeNames[] = {
    {"ENDPOINT", kSnapEnd, "端点", true},
    {"MIDPOINT", kSnapMid, "中点", true},
    {"CENTER", kSnapCenter, "圆心", true},
    {"GCENTER", kSnapGeometricCenter, "几何中心", false},
    {"NODE", kSnapNode, "节点", true},
    {"QUADRANT", kSnapQuadrant, "象限点", true},
    {"INTERSECTION", kSnapIntersection, "交点", true},
    {"EXTENSION", kSnapExtension, "延伸", false},
    {"INSERTION", kSnapInsertion, "插入点", true},
    {"PERPENDICULAR", kSnapPerpendicular, "垂足", false},
    {"TANGENT", kSnapTangent, "切点", false},
    {"NEAREST", kSnapNearest, "最近点", true},
    {"APPINT", kSnapApparent, "外观交点", false},
    {"PARALLEL", kSnapParallel, "平行", false},
};

// A snap mode's name as typed, for comparison: blanks cut, upper case, a
// leading "_" (the English name, whatever the language) dropped.
std::string SnapWord(std::string_view typed) {
  std::string w = UpperAscii(TrimBlanks(typed));
  if (!w.empty() && w[0] == '_') w.erase(0, 1);
  return w;
}

// Whether `word` (upper case) names `full`: its first three letters at least.
bool Abbreviates(const std::string &word, std::string_view full) {
  return word.size() >= 3 && word.size() <= full.size() && full.substr(0, word.size()) == word;
}

}  // namespace

SnapModeList parseSnapModes(std::string_view list, int current) {
  SnapModeList r;
  int modes = 0;
  bool any = false;
  // A full-width comma, as a Chinese keyboard types it, separates as "," does.
  constexpr std::string_view kWideComma = "，";
  std::string text;
  for (size_t i = 0; i < list.size();) {
    const bool wide = list.substr(i, kWideComma.size()) == kWideComma;
    text += wide ? ',' : list[i];
    i += wide ? kWideComma.size() : 1;
  }
  std::string_view rest = text;
  while (true) {
    const size_t comma = rest.find(',');
    const std::string typed = TrimBlanks(rest.substr(0, comma));
    const std::string word = SnapWord(typed);
    if (!word.empty()) {
      any = true;
      const SnapModeName *named = nullptr;
      for (const SnapModeName &n : kSnapModeNames)
        if (Abbreviates(word, n.name)) named = &n;
      if (word == "NONE" || word == "NON" || typed == "无") {
        modes = 0;
      } else if (word == "OFF") {
        modes = (current & ~kSnapOff) | kSnapOff;
      } else if (!named || !named->snapped) {
        r.refused = typed;
        r.unsupported = named != nullptr;
        return r;
      } else {
        modes = (modes & ~kSnapOff) | named->mode;
      }
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (!any) return r;
  r.modes = modes;
  return r;
}

std::string snapModeNames(int osmode) {
  std::string out;
  for (const SnapModeName &n : kSnapModeNames) {
    if (!(osmode & n.mode)) continue;
    if (!out.empty()) out += ",";
    out += n.chinese;
  }
  return out.empty() ? "无" : out;
}

int SnapOverride(std::string_view word) {
  const std::string w = SnapWord(word);
  if (w == "NON") return kSnapOff;
  // A mode snapped here, by the shortest form of its name.
  for (const SnapModeName &n : kSnapModeNames)
    if (n.snapped && std::string_view(n.name).substr(0, 3) == w) return n.mode;
  return 0;
}

const SpatialIndex &ModelIndex::of(const Drawing &d) {
  // Model space by the owner where the drawing keeps owners (R13 on), else
  // by looking (new entities sit at the end of the list).
  auto inModel = [&](const Entity &e) {
    const std::uint64_t o = e.ownerHandle(), ms = d.modelSpace().ownerHandle();
    if (o != 0 && ms != 0) return o == ms;
    return d.modelSpace().indexOf(e) >= 0;
  };
  auto rebuild = [&] {
    // A large drawing is indexed in parts on several cores. An entity still kept as the file's
    // text goes back to it once its shape is taken, as the window's scene does, so that the
    // groups of a city's drawing are never all held at once.
    const EntityList &ms = d.modelSpace();
    const std::size_t n = ms.size();
    const std::size_t cores = WorkCores();
    const std::size_t parts = n < 20000 ? 1 : 2 * cores;
    std::vector<SpatialIndex::Batch> batches(parts);
    RunInParts(
        parts,
        [&](std::size_t k) {
          for (std::size_t i = n * k / parts; i < n * (k + 1) / parts; ++i) {
            const Entity &e = ms.at(i);
            const GroupsReadOnce once(e);
            if (!e.inPaperSpace()) {
              SpatialIndex::Shape s = entityShape(e);
              if (!s.path.empty()) batches[k].add(e.handle(), s);
            }
          }
        },
        cores);
    index_.rebuild(std::move(batches));
    rank_.clear();
    rank_.reserve(n);
    nextRank_ = 0;
    for (const auto &e : ms) rank_.emplace(e->handle(), nextRank_++);
  };
  std::vector<std::uint64_t> log;
  bool follow = source_ == &d && d.changesSince(revision_, log) && log.size() < 50000;
  for (std::size_t i = 0; follow && i < log.size(); ++i) {
    const std::uint64_t h = log[i] & ~Drawing::kRemoved;
    const Record *r = d.handleToObject(h);
    if (!r || (log[i] & Drawing::kRemoved)) {
      index_.remove(h);
      rank_.erase(h);
      continue;
    }
    // A vertex or attribute stands for its owner; a change inside a block
    // moves every reference to it, so the index is made afresh.
    const auto *e = dynamic_cast<const Entity *>(r);
    if (e && !inModel(*e)) {
      const auto *owner = dynamic_cast<const Entity *>(d.handleToObject(r->ownerHandle()));
      if (owner && inModel(*owner)) {
        e = owner;
      } else if (!e->inPaperSpace() &&
                 (!owner || r->ownerHandle() != d.paperSpace().ownerHandle())) {
        follow = false;
        break;
      } else {
        continue;
      }
    }
    if (!e) continue;
    if (!rank_.count(e->handle())) rank_[e->handle()] = nextRank_++;
    SpatialIndex::Shape s = entityShape(*e);
    if (!e->inPaperSpace() && !s.path.empty()) {
      index_.insert(e->handle(), std::move(s));
    } else {
      index_.remove(e->handle());
    }
  }
  if (!follow) rebuild();
  source_ = &d;
  revision_ = d.revision();
  return index_;
}

std::vector<std::uint64_t> ModelIndex::inDrawingOrder(
    const std::vector<std::uint64_t> &handles) const {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> keyed;
  for (std::uint64_t h : handles) {
    auto it = rank_.find(h);
    if (it != rank_.end()) keyed.push_back({it->second, h});
  }
  std::sort(keyed.begin(), keyed.end());
  keyed.erase(std::unique(keyed.begin(), keyed.end()), keyed.end());
  std::vector<std::uint64_t> out;
  out.reserve(keyed.size());
  for (const auto &k : keyed) out.push_back(k.second);
  return out;
}

}  // namespace varnoth::cad
