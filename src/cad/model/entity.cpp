#include "cad/model/entity.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <numbers>
#include <utility>

#include "cad/model/drawing.h"
#include "cad/model/dxf_codec.h"
#include "cad/model/hatch_curves.h"

namespace varnoth::cad {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// Whether the record uses subclass markers (R13 and later).
bool hasMarkers(const Pairs &p) {
  for (const auto &x : p)
    if (x.code == 100) return true;
  return false;
}

}  // namespace

Entity::Entity(Pairs pairs, EntityKind kind)
    : Record(std::move(pairs)), kind_(static_cast<std::uint8_t>(kind)) {}
Entity::~Entity() = default;

Point3 Entity::extrusion() const {
  if (plane_.load(std::memory_order_relaxed) == 1) return {0, 0, 1};
  // One pass over the groups (those of the file's text, for an entity still
  // kept as that, which stays unread): most entities have none of these.
  double n[3] = {0, 0, 1};
  bool seen[3] = {false, false, false};
  auto take = [&](const auto &groups) {
    for (const auto &p : groups) {
      if (p.code == 1001) break;  // extended data
      if (p.code != 210 && p.code != 220 && p.code != 230) continue;
      const int k = (p.code - 210) / 10;
      if (!seen[k]) n[k] = parseReal(p.value, n[k]);
      seen[k] = true;
    }
  };
  std::vector<TextPair> text;
  if (groupsUnread() && scanText(text))
    take(text);
  else
    take(ps());
  const bool world = n[0] == 0 && n[1] == 0 && n[2] == 1;
  plane_.store(world ? 1 : 2, std::memory_order_relaxed);
  return {n[0], n[1], n[2]};
}

// A drawing of a million entities holds a million of these: the record's
// fields and the kind in 64 bytes, the rare sub-entities behind one pointer.
static_assert(sizeof(Entity) <= 72, "an entity stays small");

const std::vector<std::unique_ptr<Entity>> &Entity::children() const {
  static const std::vector<std::unique_ptr<Entity>> none;
  return seq_ ? seq_->children : none;
}

std::string Entity::objectName() const {
  // The last subclass marker names the class; files without markers give
  // the type in the same form.
  std::string last;
  for (int i = 1, n = xdataStart(); i < n; ++i)
    if (ps()[i].code == 100) last = ps()[i].value;
  if (!last.empty() && last != "AcDbEntity") return last;
  std::string t = type();
  std::string out = "AcDb";
  for (size_t i = 0; i < t.size(); ++i)
    out += (i == 0) ? t[i] : static_cast<char>(std::tolower(static_cast<unsigned char>(t[i])));
  return out;
}

std::string Entity::layer() const { return str(8, "0"); }
void Entity::setLayer(const std::string &name) { set(8, name, "AcDbEntity"); }

int Entity::color() const { return static_cast<int>(integer(62, kColorByLayer)); }
void Entity::setColor(int aci) {
  touch();
  int i = indexOf(62);
  if (i >= 0) {
    ps()[i].value = std::to_string(aci);
    return;
  }
  int l = indexOf(8);
  if (l >= 0)
    ps().insert(ps().begin() + l + 1, Pair{62, std::to_string(aci)});
  else
    setInt(62, aci, "AcDbEntity");
}

std::string Entity::linetype() const { return str(6, "ByLayer"); }
void Entity::setLinetype(const std::string &name) {
  touch();
  int i = indexOf(6);
  if (i >= 0) {
    ps()[i].value = name;
    return;
  }
  int l = indexOf(8);
  if (l >= 0)
    ps().insert(ps().begin() + l + 1, Pair{6, name});
  else
    set(6, name, "AcDbEntity");
}

bool Entity::inPaperSpace() const { return integer(67) == 1; }
bool Entity::visible() const { return integer(60) == 0; }

namespace {
// Where the y (k 1) or z (k 2) of the point whose x stands at i lies: right after it as files
// write them, or else (drawings of R2.5, which write a line's 10, 11, 20, 21, 30, 31) the first
// such group after the x before the next x of the code; -1 when there is none.
int pointPart(const Pairs &p, int i, int code, int k) {
  const int n = static_cast<int>(p.size());
  if (i + k < n && p[i + k].code == code + 10 * k && (k == 1 || p[i + 1].code == code + 10))
    return i + k;
  for (int j = i + 1; j < n && p[j].code != code && p[j].code != 1001; ++j)
    if (p[j].code == code + 10 * k) return j;
  return -1;
}
}  // namespace

Point3 Entity::point(int code) const {
  int i = indexOf(code);
  if (i < 0) return {};
  Point3 p;
  const Pairs &g = ps();
  p.x = parseReal(g[i].value);
  if (const int y = pointPart(g, i, code, 1); y >= 0) {
    p.y = parseReal(g[y].value);
    if (const int z = pointPart(g, i, code, 2); z >= 0) p.z = parseReal(g[z].value);
  }
  return p;
}

void Entity::setPoint(int code, const Point3 &p, std::string_view subclass, bool last) {
  touch();
  int i = indexOf(code);
  if (i < 0) {
    int at = insertPoint(subclass, last);
    Pairs g{{code, dxfReal(p.x)}, {code + 10, dxfReal(p.y)}, {code + 20, dxfReal(p.z)}};
    ps().insert(ps().begin() + at, g.begin(), g.end());
    return;
  }
  ps()[i].value = dxfReal(p.x);
  const double rest[2] = {p.y, p.z};
  for (int k = 1; k <= 2; ++k) {
    int c = code + 10 * k;
    if (const int at = pointPart(ps(), i, code, k); at >= 0)
      ps()[at].value = dxfReal(rest[k - 1]);
    else
      ps().insert(ps().begin() + i + k, Pair{c, dxfReal(rest[k - 1])});
  }
}

void Entity::adoptChild(std::unique_ptr<Entity> child) {
  touch();
  Entity &c = *child;
  sequence().children.push_back(std::move(child));
  if (drawing_) drawing_->attach(c, handle_);
}

void Entity::ensureSeqEnd() {
  if (seqEnd()) return;
  touch();
  auto &end = sequence().seqEnd;
  end = makeEntity("SEQEND", hasMarkers(ps()) ? "AC1015" : "AC1009");
  end->setLayer(layer());
  if (drawing_) drawing_->attach(*end, handle_);
}

std::unique_ptr<Record> Entity::cloneRecord() const { return clone(); }

std::unique_ptr<Entity> Entity::clone() const {
  auto r = makeRecord(ps(), RecordPlace::Entity);
  std::unique_ptr<Entity> e(static_cast<Entity *>(r.release()));
  if (seq_) {
    for (const auto &c : seq_->children) e->sequence().children.push_back(c->clone());
    if (seq_->seqEnd) e->sequence().seqEnd = seq_->seqEnd->clone();
  }
  return e;
}

// ---------------------------------------------------------------- LWPOLYLINE

namespace {

// The outline of a lightweight polyline in its groups (its record's pairs, or
// those of its file text: the numbers read the same from both), with the
// places of its groups 70 and 38 (-1: none, or not asked for).
template <class Groups>
LwPolyline::Outline LwOutline(const Groups &groups, int closedAt, int elevationAt) {
  LwPolyline::Outline out;
  out.closed = closedAt >= 0 && (parseInt(groups[closedAt].value) & 1) != 0;
  out.elevation = elevationAt >= 0 ? parseReal(groups[elevationAt].value) : 0;
  std::vector<LwVertex> &v = out.vertices;
  int end = static_cast<int>(groups.size());
  for (int i = 1; i < end; ++i)
    if (groups[i].code == 1001) end = i;
  bool seenVertex = false;
  bool normalSeen[3] = {false, false, false};
  for (int i = 1; i < end; ++i) {
    const auto &p = groups[i];
    switch (p.code) {
      case 10:
        v.push_back({});
        v.back().x = parseReal(p.value);
        seenVertex = true;
        break;
      case 20:
        if (seenVertex) v.back().y = parseReal(p.value);
        break;
      case 40:
        if (seenVertex) v.back().startWidth = parseReal(p.value);
        break;
      case 41:
        if (seenVertex) v.back().endWidth = parseReal(p.value);
        break;
      case 42:
        if (seenVertex) v.back().bulge = parseReal(p.value);
        break;
      case 210:
      case 220:
      case 230: {
        // The first of each, as the plane is read everywhere.
        const int k = (p.code - 210) / 10;
        double &axis = k == 0 ? out.extrusion.x : k == 1 ? out.extrusion.y : out.extrusion.z;
        if (!normalSeen[k]) axis = parseReal(p.value, axis);
        normalSeen[k] = true;
        break;
      }
      case 102:
        while (i + 1 < end && !(groups[i + 1].code == 102 && groups[i + 1].value == "}")) ++i;
        ++i;
        break;
      default:
        break;
    }
  }
  return out;
}

// The groups of a record's text scanned on this thread, kept for the next.
std::vector<TextPair> &TextScratch() {
  thread_local std::vector<TextPair> text;
  return text;
}

}  // namespace

LwPolyline::Outline LwPolyline::outline() const {
  std::vector<TextPair> &text = TextScratch();
  if (scanText(text)) return LwOutline(text, groupIndex(text, 70), groupIndex(text, 38));
  return LwOutline(ps(), indexOf(70), indexOf(38));
}

std::vector<LwVertex> LwPolyline::vertices() const {
  std::vector<TextPair> &text = TextScratch();
  if (scanText(text)) return LwOutline(text, -1, -1).vertices;
  return LwOutline(ps(), -1, -1).vertices;
}

void LwPolyline::setVertices(const std::vector<LwVertex> &v) {
  touch();
  const int end = xdataStart();
  int first = -1;
  Pairs kept;
  kept.reserve(ps().size());
  bool seenVertex = false;
  for (int i = 0; i < end; ++i) {
    const int c = ps()[i].code;
    const bool vertexGroup =
        i > 0 && (c == 10 || c == 20 || c == 91 || (seenVertex && (c == 40 || c == 41 || c == 42)));
    if (c == 10) seenVertex = true;
    if (vertexGroup) {
      if (first < 0) first = static_cast<int>(kept.size());
      continue;
    }
    kept.push_back(std::move(ps()[i]));
  }
  if (first < 0) {
    // Before the extrusion direction when there is one, else at the end.
    first = static_cast<int>(kept.size());
    for (int i = 1; i < static_cast<int>(kept.size()); ++i)
      if (kept[i].code == 210) {
        first = i;
        break;
      }
  }
  Pairs vp;
  vp.reserve(v.size() * 3);
  for (const auto &x : v) {
    vp.push_back({10, dxfReal(x.x)});
    vp.push_back({20, dxfReal(x.y)});
    if (x.startWidth != 0 || x.endWidth != 0) {
      vp.push_back({40, dxfReal(x.startWidth)});
      vp.push_back({41, dxfReal(x.endWidth)});
    }
    if (x.bulge != 0) vp.push_back({42, dxfReal(x.bulge)});
  }
  kept.insert(kept.begin() + first, vp.begin(), vp.end());
  for (int i = end; i < static_cast<int>(ps().size()); ++i) kept.push_back(std::move(ps()[i]));
  ps() = std::move(kept);
  set(90, std::to_string(v.size()), "AcDbPolyline");
}

void LwPolyline::setClosed(bool c) {
  long long f = integer(70);
  setInt(70, c ? (f | 1) : (f & ~1LL), "AcDbPolyline");
}

void LwPolyline::setLinetypeGeneration(bool on) {
  long long f = integer(70);
  setInt(70, on ? (f | 128) : (f & ~128LL), "AcDbPolyline");
}

// ---------------------------------------------------------------- POLYLINE

std::string Vertex::objectName() const {
  int f = static_cast<int>(integer(70));
  if (f & 128) return (f & 64) ? "AcDbPolyFaceMeshVertex" : "AcDbFaceRecord";
  if (f & 64) return "AcDbPolygonMeshVertex";
  if (f & 32) return "AcDb3dPolylineVertex";
  return "AcDb2dVertex";
}

PolyVertex Vertex::value() const {
  PolyVertex v;
  v.p = point(10);
  v.startWidth = real(40);
  v.endWidth = real(41);
  v.bulge = real(42);
  v.flags = static_cast<int>(integer(70));
  return v;
}

void Vertex::setValue(const PolyVertex &v, bool threeD) {
  setPoint(10, v.p, "");
  if (!threeD) {
    if (v.startWidth != 0 || has(40)) setReal(40, v.startWidth);
    if (v.endWidth != 0 || has(41)) setReal(41, v.endWidth);
    if (v.bulge != 0 || has(42)) setReal(42, v.bulge);
  }
  int flags = v.flags;
  if (threeD) flags |= 32;
  if (flags != 0 || has(70)) setInt(70, flags);
}

std::string Polyline::objectName() const {
  switch (shape()) {
    case Shape::Polyline3d:
      return "AcDb3dPolyline";
    case Shape::Mesh:
      return "AcDbPolygonMesh";
    case Shape::PolyFace:
      return "AcDbPolyFaceMesh";
    default:
      return "AcDb2dPolyline";
  }
}

Polyline::Shape Polyline::shape() const {
  int f = flags();
  if (f & 64) return Shape::PolyFace;
  if (f & 16) return Shape::Mesh;
  if (f & 8) return Shape::Polyline3d;
  return Shape::Polyline2d;
}

void Polyline::setClosed(bool c) {
  int f = flags();
  setInt(70, c ? (f | 1) : (f & ~1), "");
}

void Polyline::setLinetypeGeneration(bool on) {
  int f = flags();
  setInt(70, on ? (f | 128) : (f & ~128), "");
}

void Polyline::setElevation(double z) {
  Point3 p = point(10);
  p.z = z;
  setPoint(10, p, "");
}

void Polyline::setWidths(double start, double end) {
  setReal(40, start, "");
  setReal(41, end, "");
}

std::vector<PolyVertex> Polyline::vertices() const {
  std::vector<PolyVertex> out;
  for (const auto &c : children()) {
    const auto *v = dynamic_cast<const Vertex *>(c.get());
    if (!v || v->faceRecord()) continue;
    out.push_back(v->value());
  }
  return out;
}

bool Polyline::splineFitted() const {
  return (flags() & (4 | 16 | 64)) == 4;  // not a mesh
}

std::vector<PolyVertex> Polyline::outlineVertices() const {
  std::vector<PolyVertex> all = vertices();
  if (!splineFitted()) return all;
  std::vector<PolyVertex> out;
  for (std::size_t i : outlineIndices(all)) out.push_back(all[i]);
  return out;
}

std::vector<std::size_t> Polyline::outlineIndices(const std::vector<PolyVertex> &all) const {
  const bool fitted = splineFitted();
  std::vector<std::size_t> out;
  out.reserve(all.size());
  for (std::size_t i = 0; i < all.size(); ++i)
    if (!fitted || (all[i].flags & 16) == 0) out.push_back(i);
  if (out.empty())
    for (std::size_t i = 0; i < all.size(); ++i) out.push_back(i);
  return out;
}

std::vector<PolyVertex> Polyline::frameVertices() const {
  std::vector<PolyVertex> out;
  if (!splineFitted()) return out;
  for (const PolyVertex &v : vertices())
    if (v.flags & 16) out.push_back(v);
  return out;
}

void Polyline::setVertices(const std::vector<PolyVertex> &v) {
  touch();
  const bool threeD = shape() == Shape::Polyline3d;
  const std::string version = hasMarkers(ps()) ? "AC1015" : "AC1009";
  std::vector<Vertex *> existing;
  for (const auto &c : std::as_const(*this).children())
    if (auto *x = dynamic_cast<Vertex *>(c.get())) existing.push_back(x);
  for (size_t i = 0; i < v.size(); ++i) {
    if (i < existing.size()) {
      existing[i]->setValue(v[i], threeD);
      continue;
    }
    auto e = makeEntity("VERTEX", version);
    if (threeD && hasMarkers(ps())) {
      for (auto &p : e->pairs())
        if (p.code == 100 && p.value == "AcDb2dVertex") p.value = "AcDb3dPolylineVertex";
    }
    e->setLayer(layer());
    static_cast<Vertex &>(*e).setValue(v[i], threeD);
    adoptChild(std::move(e));
  }
  for (size_t i = v.size(); i < existing.size(); ++i) {
    auto &kids = sequence().children;
    for (auto it = kids.begin(); it != kids.end(); ++it) {
      if (it->get() == existing[i]) {
        if (drawing_) drawing_->detach(**it);
        kids.erase(it);
        break;
      }
    }
  }
  setInt(66, 1, "");
  ensureSeqEnd();
}

void Polyline::initShape(Shape s) {
  touch();
  int f = flags() & ~(8 | 16 | 64);
  std::string marker = "AcDb2dPolyline";
  if (s == Shape::Polyline3d) f |= 8, marker = "AcDb3dPolyline";
  if (s == Shape::Mesh) f |= 16, marker = "AcDbPolygonMesh";
  if (s == Shape::PolyFace) f |= 64, marker = "AcDbPolyFaceMesh";
  for (auto &p : ps())
    if (p.code == 100 && p.value.starts_with("AcDb") && p.value != "AcDbEntity") p.value = marker;
  setInt(70, f, "");
  setInt(66, 1, "");
  ensureSeqEnd();
}

// ---------------------------------------------------------------- ARC

double Arc::startAngle() const { return real(50) * kDeg; }
double Arc::endAngle() const { return real(51) * kDeg; }
void Arc::setStartAngle(double a) { setReal(50, a / kDeg, "AcDbArc"); }
void Arc::setEndAngle(double a) { setReal(51, a / kDeg, "AcDbArc"); }

// ---------------------------------------------------------------- TEXT

namespace {
struct AlignPair {
  int h, v;
};
constexpr AlignPair kAlign[15] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {0, 3}, {1, 3},
                                  {2, 3}, {0, 2}, {1, 2}, {2, 2}, {0, 1}, {1, 1}, {2, 1}};
}  // namespace

std::string textStyleName(const Entity &text) {
  if (const int i = text.indexOf(7); i >= 0) return text.pairs()[i].value;
  if (const Drawing *d = text.drawing())
    if (const TableEntry *standard = d->tableEntry("STYLE", "STANDARD")) return standard->name();
  return "STANDARD";
}

void TextBase::setText(const std::string &t) { set(1, t, textSubclass()); }
void TextBase::setPosition(const Point3 &p) { setPoint(10, p, textSubclass()); }

Point3 TextBase::alignmentPoint() const { return has(11) ? point(11) : point(10); }
void TextBase::setAlignmentPoint(const Point3 &p) { setPoint(11, p, textSubclass()); }
void TextBase::setHeight(double h) { setReal(40, h, textSubclass()); }
double TextBase::rotation() const { return real(50) * kDeg; }
void TextBase::setRotation(double a) { setReal(50, a / kDeg, textSubclass()); }
void TextBase::setRotationDegrees(double degrees) { setReal(50, degrees, textSubclass()); }
void TextBase::setWidthFactor(double f) { setReal(41, f, textSubclass()); }
void TextBase::takeStyleWidth(const TableEntry *style) {
  const double w = style ? style->real(41, 1) : 1;
  if (w > 0 && w != 1)
    setWidthFactor(w);
  else if (has(41))
    erase(41);
}
double TextBase::oblique() const { return real(51) * kDeg; }
void TextBase::setOblique(double a) { setReal(51, a / kDeg, textSubclass()); }
void TextBase::setStyleName(const std::string &s) { set(7, s, textSubclass()); }

TextAlignment TextBase::alignment() const {
  int h = horizontalMode(), v = verticalMode();
  if (h >= 3 && h <= 5) return static_cast<TextAlignment>(h);  // the vertical mode is ignored
  for (int i = 0; i < 15; ++i)
    if (kAlign[i].h == h && kAlign[i].v == v) return static_cast<TextAlignment>(i);
  return TextAlignment::Left;
}

void TextBase::setAlignment(TextAlignment a) {
  const AlignPair ap = kAlign[static_cast<int>(a)];
  if (a != TextAlignment::Left && !has(11)) setAlignmentPoint(position());
  setInt(72, ap.h, textSubclass());
  const int vc = verticalCode();
  if (vc == 73) {
    // TEXT keeps its vertical mode in the second AcDbText section.
    set(73, std::to_string(ap.v), "AcDbText", true);
  } else {
    set(vc, std::to_string(ap.v), type() == "ATTDEF" ? "AcDbAttributeDefinition" : "AcDbAttribute");
  }
}

void Attrib::setTag(const std::string &t) { set(2, t, "AcDbAttribute"); }
void AttDef::setTag(const std::string &t) { set(2, t, "AcDbAttributeDefinition"); }
void AttDef::setPrompt(const std::string &p) { set(3, p, "AcDbAttributeDefinition"); }

// ---------------------------------------------------------------- MTEXT

std::string MText::text() const {
  std::string out;
  std::string last;
  for (int i = 1, n = ownGroupsEnd(); i < n; ++i) {
    if (ps()[i].code == 3) out += ps()[i].value;
    if (ps()[i].code == 1) last = ps()[i].value;
  }
  return out + last;
}

void MText::setText(const std::string &t) {
  touch();
  int at = -1;
  for (int i = ownGroupsEnd() - 1; i >= 1; --i) {
    if (ps()[i].code == 1 || ps()[i].code == 3) {
      ps().erase(ps().begin() + i);
      at = i;
    }
  }
  if (at < 0) at = insertPoint("AcDbMText", false);
  Pairs chunks;
  size_t pos = 0;
  while (t.size() - pos > 250) {
    size_t n = 250;
    while (n > 0 && (static_cast<unsigned char>(t[pos + n]) & 0xC0) == 0x80) --n;
    chunks.push_back({3, t.substr(pos, n)});
    pos += n;
  }
  chunks.push_back({1, t.substr(pos)});
  ps().insert(ps().begin() + at, chunks.begin(), chunks.end());
}

double MText::rotation() const {
  if (has(50)) return real(50) * kDeg;
  if (has(11)) {
    Point3 d = point(11);
    return std::atan2(d.y, d.x);
  }
  return 0;
}

// ---------------------------------------------------------------- INSERT

std::string Insert::objectName() const {
  if (integer(70, 1) > 1 || integer(71, 1) > 1) return "AcDbMInsertBlock";
  return "AcDbBlockReference";
}

Point3 Insert::scale() const { return {real(41, 1), real(42, 1), real(43, 1)}; }

void Insert::setScale(const Point3 &s) {
  setReal(41, s.x, "AcDbBlockReference");
  setReal(42, s.y, "AcDbBlockReference");
  setReal(43, s.z, "AcDbBlockReference");
}

double Insert::rotation() const { return real(50) * kDeg; }
void Insert::setRotation(double a) { setReal(50, a / kDeg, "AcDbBlockReference"); }

std::vector<Attrib *> Insert::attribs() const {
  std::vector<Attrib *> out;
  for (const auto &c : children())
    if (auto *a = dynamic_cast<Attrib *>(c.get())) out.push_back(a);
  return out;
}

Attrib &Insert::addAttrib(const std::string &tag, const std::string &value) {
  touch();
  auto e = makeEntity("ATTRIB", hasMarkers(ps()) ? "AC1015" : "AC1009");
  auto &a = static_cast<Attrib &>(*e);
  a.setLayer(layer());
  a.setTag(tag);
  a.setText(value);
  a.setPosition(position());
  adoptChild(std::move(e));
  // 66 goes right after the subclass marker, before the block name.
  int i = indexOf(66);
  if (i >= 0) {
    ps()[i].value = std::string("1");
  } else {
    auto [b, end] = section("AcDbBlockReference", false);
    int at = b >= 0 ? b : indexOf(2);
    if (at < 0) at = xdataStart();
    ps().insert(ps().begin() + at, Pair{66, "1"});
  }
  ensureSeqEnd();
  return a;
}

// ---------------------------------------------------------------- HATCH

namespace {

// Parses the boundary loops of a HATCH from the group after 91; returns the
// index after the last loop group. `fitCounts` tells whether spline edges
// carry a fit-point count (R2010 and later). `curves` takes each loop's
// elliptic arc and spline edges where given.
int parseLoops(const Pairs &p, int i, int end, std::vector<HatchLoop> *out, bool fitCounts,
               std::vector<std::vector<HatchCurve>> *curves = nullptr) {
  auto at = [&](int k) -> const Pair * { return k < end ? &p[k] : nullptr; };
  auto num = [&](int k) { return parseReal(p[k].value); };
  const long long count = parseInt(p[i].value);
  ++i;
  for (long long l = 0; l < count && i < end; ++l) {
    HatchLoop loop;
    std::vector<HatchCurve> loopCurves;
    if (p[i].code != 92) break;
    loop.flags = static_cast<int>(parseInt(p[i].value));
    ++i;
    if (loop.flags & 2) {
      loop.isPolyline = true;
      bool bulges = false;
      if (at(i) && p[i].code == 72) bulges = parseInt(p[i++].value) != 0;
      if (at(i) && p[i].code == 73) loop.closed = parseInt(p[i++].value) != 0;
      long long n = (at(i) && p[i].code == 93) ? parseInt(p[i++].value) : 0;
      for (long long k = 0; k < n && at(i) && p[i].code == 10; ++k) {
        LwVertex v;
        v.x = num(i++);
        if (at(i) && p[i].code == 20) v.y = num(i++);
        if (bulges && at(i) && p[i].code == 42) v.bulge = num(i++);
        loop.vertices.push_back(v);
      }
    } else {
      long long n = (at(i) && p[i].code == 93) ? parseInt(p[i++].value) : 0;
      for (long long k = 0; k < n && at(i) && p[i].code == 72; ++k) {
        HatchEdge e;
        e.type = static_cast<int>(parseInt(p[i++].value));
        auto read = [&](int code, double &v) {
          if (at(i) && p[i].code == code) v = num(i++);
        };
        if (e.type == 1) {
          read(10, e.start.x), read(20, e.start.y), read(11, e.end.x), read(21, e.end.y);
        } else if (e.type == 2) {
          double a0 = 0, a1 = 0, ccw = 1;
          read(10, e.center.x), read(20, e.center.y), read(40, e.radius), read(50, a0),
              read(51, a1), read(73, ccw);
          e.startAngle = a0 * kDeg, e.endAngle = a1 * kDeg, e.ccw = ccw != 0;
        } else if (e.type == 3) {
          loop.typed = false;
          HatchCurve c;
          double a0 = 0, a1 = 0, ccw = 1;
          read(10, c.center.x), read(20, c.center.y), read(11, c.majorAxis.x),
              read(21, c.majorAxis.y), read(40, c.ratio), read(50, a0), read(51, a1), read(73, ccw);
          c.startAngle = a0 * kDeg, c.endAngle = a1 * kDeg, c.ccw = ccw != 0;
          loopCurves.push_back(std::move(c));
        } else {
          loop.typed = false;
          // Spline edge: degree, rational, periodic, knot and control counts,
          // then knots, control points (with weights), fit data.
          HatchCurve c;
          c.type = 4;
          double degree = 3, d, nk = 0, nc = 0;
          read(94, degree), read(73, d), read(74, d), read(95, nk), read(96, nc);
          c.degree = static_cast<int>(degree);
          for (long long q = 0; q < static_cast<long long>(nk) && at(i) && p[i].code == 40; ++q)
            c.knots.push_back(num(i++));
          for (long long q = 0; q < static_cast<long long>(nc) && at(i) && p[i].code == 10; ++q) {
            Point3 v;
            read(10, v.x), read(20, v.y);
            c.control.push_back(v);
            if (at(i) && p[i].code == 42) c.weights.push_back(num(i++));
          }
          if (fitCounts && at(i) && p[i].code == 97) {
            long long nf = parseInt(p[i++].value);
            for (long long q = 0; q < nf && at(i) && p[i].code == 11; ++q) {
              Point3 f;
              read(11, f.x), read(21, f.y);
              c.fit.push_back(f);
            }
            read(12, c.startTangent.x), read(22, c.startTangent.y), read(13, c.endTangent.x),
                read(23, c.endTangent.y);
          }
          loopCurves.push_back(std::move(c));
        }
        loop.edges.push_back(e);
      }
    }
    if (at(i) && p[i].code == 97) {
      long long n = parseInt(p[i++].value);
      for (long long k = 0; k < n && at(i) && p[i].code == 330; ++k)
        loop.boundaryHandles.push_back(parseHandle(p[i++].value));
    }
    if (out) out->push_back(std::move(loop));
    if (curves) curves->push_back(std::move(loopCurves));
  }
  return i;
}

}  // namespace

std::vector<HatchLoop> Hatch::loops() const {
  std::vector<HatchLoop> out;
  int i = indexOf(91);
  if (i < 0) return out;
  bool fitCounts = drawing_ ? drawing_->version() >= "AC1024" : false;
  parseLoops(ps(), i, xdataStart(), &out, fitCounts);
  return out;
}

std::vector<std::vector<HatchCurve>> hatchCurves(const Hatch &h) {
  std::vector<std::vector<HatchCurve>> out;
  const int i = h.indexOf(91);
  if (i < 0) return out;
  const Drawing *d = h.drawing();
  parseLoops(h.pairs(), i, h.xdataStart(), nullptr, d && d->version() >= "AC1024", &out);
  return out;
}

void Hatch::setPolylineLoops(const std::vector<HatchLoop> &loops) {
  touch();
  int b = indexOf(91);
  int e;
  if (b < 0) {
    b = indexOf(75);
    if (b < 0) b = xdataStart();
    e = b;
  } else {
    bool fitCounts = drawing_ ? drawing_->version() >= "AC1024" : false;
    e = parseLoops(ps(), b, xdataStart(), nullptr, fitCounts);
  }
  Pairs g{{91, std::to_string(loops.size())}};
  bool assoc = false;
  for (const auto &l : loops) {
    bool bulges = false;
    for (const auto &v : l.vertices) bulges = bulges || v.bulge != 0;
    g.push_back({92, std::to_string(l.flags | 2)});
    g.push_back({72, bulges ? "1" : "0"});
    g.push_back({73, l.closed ? "1" : "0"});
    g.push_back({93, std::to_string(l.vertices.size())});
    for (const auto &v : l.vertices) {
      g.push_back({10, dxfReal(v.x)});
      g.push_back({20, dxfReal(v.y)});
      if (bulges) g.push_back({42, dxfReal(v.bulge)});
    }
    g.push_back({97, std::to_string(l.boundaryHandles.size())});
    for (auto h : l.boundaryHandles) g.push_back({330, cad::handleText(h)});
    assoc = assoc || !l.boundaryHandles.empty();
  }
  ps().erase(ps().begin() + b, ps().begin() + e);
  ps().insert(ps().begin() + b, g.begin(), g.end());
  setInt(71, assoc ? 1 : 0, "AcDbHatch");
  if (drawing_ && handle_) {
    for (const auto &l : loops)
      for (auto h : l.boundaryHandles)
        if (Record *r = drawing_->handleToObject(h)) r->addReactor(handle_);
  }
}

void Hatch::initPattern(const std::string &name, bool solid) {
  set(2, name, "AcDbHatch");
  setInt(70, solid ? 1 : 0, "AcDbHatch");
}

// ---------------------------------------------------------------- SPLINE

namespace {
std::vector<double> allReals(const Pairs &p, int code, int end) {
  std::vector<double> out;
  for (int i = 1; i < end; ++i)
    if (p[i].code == code) out.push_back(parseReal(p[i].value));
  return out;
}
std::vector<Point3> allPoints(const Pairs &p, int code, int end) {
  std::vector<Point3> out;
  for (int i = 1; i < end; ++i) {
    if (p[i].code == code) out.push_back({parseReal(p[i].value), 0, 0});
    if (!out.empty() && p[i].code == code + 10) out.back().y = parseReal(p[i].value);
    if (!out.empty() && p[i].code == code + 20) out.back().z = parseReal(p[i].value);
  }
  return out;
}
}  // namespace

std::vector<double> Spline::knots() const { return allReals(ps(), 40, xdataStart()); }
std::vector<double> Spline::weights() const { return allReals(ps(), 41, xdataStart()); }
std::vector<Point3> Spline::controlPoints() const { return allPoints(ps(), 10, xdataStart()); }
std::vector<Point3> Spline::fitPoints() const { return allPoints(ps(), 11, xdataStart()); }

std::string Solid::objectName() const {
  if (type() == "3DFACE") return "AcDbFace";
  if (type() == "TRACE") return "AcDbTrace";
  return "AcDbSolid";
}

std::vector<Point3> Solid::corners() const {
  return {point(10), point(11), point(12), has(13) ? point(13) : point(12)};
}

// ---------------------------------------------------------------- factory

std::unique_ptr<Entity> makeEntity(std::string_view type, std::string_view version) {
  const bool modern = version > "AC1009";
  // The groups are made in a list kept for the purpose, then moved into one
  // of just their size and room for those the drawing and the caller add
  // (handle, owner, and a group's reactors or the few properties a command
  // gives at once: a text's width factor and alignment point, a block
  // reference's scales and rotation): a list grown group by group leaves
  // behind a block for each size it passed and ends up to twice too large,
  // which a drawing of many new entities pays for in memory and allocation,
  // and a list moved once more when its first properties are set leaves a
  // gap among the records made after it, so that a walk over them is slower.
  thread_local Pairs p;
  p.clear();
  p.push_back({0, std::string(type)});
  if (modern) p.push_back({100, "AcDbEntity"});
  p.push_back({8, "0"});
  auto marker = [&](const char *m) {
    if (modern) p.push_back({100, m});
  };
  auto pt = [&](int code) {
    p.push_back({code, "0"});
    p.push_back({code + 10, "0"});
    p.push_back({code + 20, "0"});
  };
  if (type == "LINE") {
    marker("AcDbLine"), pt(10), pt(11);
  } else if (type == "LWPOLYLINE") {
    marker("AcDbPolyline"), p.push_back({90, "0"}), p.push_back({70, "0"});
  } else if (type == "POLYLINE") {
    marker("AcDb2dPolyline"), p.push_back({66, "1"}), pt(10), p.push_back({70, "0"});
  } else if (type == "VERTEX") {
    marker("AcDbVertex"), marker("AcDb2dVertex"), pt(10), p.push_back({70, "0"});
  } else if (type == "ARC") {
    marker("AcDbCircle"), pt(10), p.push_back({40, "1"});
    marker("AcDbArc"), p.push_back({50, "0"}), p.push_back({51, "90"});
  } else if (type == "CIRCLE") {
    marker("AcDbCircle"), pt(10), p.push_back({40, "1"});
  } else if (type == "POINT") {
    marker("AcDbPoint"), pt(10);
  } else if (type == "TEXT") {
    marker("AcDbText"), pt(10), p.push_back({40, "2.5"}), p.push_back({1, ""});
    marker("AcDbText");
  } else if (type == "MTEXT") {
    marker("AcDbMText"), pt(10), p.push_back({40, "2.5"}), p.push_back({41, "0"});
    p.push_back({71, "1"}), p.push_back({72, "5"}), p.push_back({1, ""});
  } else if (type == "INSERT") {
    marker("AcDbBlockReference"), p.push_back({2, ""}), pt(10);
  } else if (type == "ATTRIB") {
    marker("AcDbText"), pt(10), p.push_back({40, "2.5"}), p.push_back({1, ""});
    marker("AcDbAttribute"), p.push_back({2, ""}), p.push_back({70, "0"});
  } else if (type == "ATTDEF") {
    marker("AcDbText"), pt(10), p.push_back({40, "2.5"}), p.push_back({1, ""});
    marker("AcDbAttributeDefinition"), p.push_back({3, ""}), p.push_back({2, ""});
    p.push_back({70, "0"});
  } else if (type == "HATCH") {
    marker("AcDbHatch"), pt(10);
    p.insert(p.end(), {{210, "0"},
                       {220, "0"},
                       {230, "1"},
                       {2, "SOLID"},
                       {70, "1"},
                       {71, "0"},
                       {91, "0"},
                       {75, "1"},
                       {76, "1"},
                       {98, "0"}});
  } else if (type == "ELLIPSE") {
    marker("AcDbEllipse"), pt(10);
    p.insert(p.end(), {{11, "1"},
                       {21, "0"},
                       {31, "0"},
                       {40, "1"},
                       {41, "0"},
                       {42, dxfReal(2 * std::numbers::pi)}});
  } else if (type == "SOLID") {
    marker("AcDbTrace"), pt(10), pt(11), pt(12), pt(13);
  }
  constexpr std::size_t kRoomForDrawing = 8;
  // A list given up by a record kept as text is used again where it has the room.
  Pairs list = recycledPairs(p.size() + kRoomForDrawing);
  std::move(p.begin(), p.end(), std::back_inserter(list));
  auto r = makeRecord(std::move(list), RecordPlace::Entity);
  return std::unique_ptr<Entity>(static_cast<Entity *>(r.release()));
}

// ---------------------------------------------------------------------------
// Multi-line text contents

std::vector<std::uint64_t> mtextLinkedColumns(const Pairs &acadXData) {
  std::vector<std::uint64_t> out;
  bool in = false;
  for (const Pair &p : acadXData) {
    if (p.code == 1000) {
      if (in && p.value == "ACAD_MTEXT_COLUMNS_END") break;
      in = in || p.value == "ACAD_MTEXT_COLUMNS_BEGIN";
    } else if (in && p.code == 1005) {
      if (const std::uint64_t h = parseHandle(p.value)) out.push_back(h);
    }
  }
  return out;
}

std::string mtextPlain(const std::string &s, MTextMarks *marks) {
  std::string out;
  // The height factor in force, one for each open brace.
  std::vector<float> height{1};
  const auto mark = [&] {
    if (marks) marks->heights.resize(out.size(), height.back());
  };
  std::size_t i = 0;
  while (i < s.size()) {
    mark();
    char c = s[i];
    if (c == '{' || c == '}') {
      if (c == '{')
        height.push_back(height.back());
      else if (height.size() > 1)
        height.pop_back();
      ++i;
      continue;
    }
    if (c != '\\' || i + 1 >= s.size()) {
      out += c;
      ++i;
      continue;
    }
    char k = s[i + 1];
    switch (k) {
      case 'P':
        out += '\n';
        i += 2;
        break;
      case '~':
        out += ' ';
        i += 2;
        break;
      case '\\':
      case '{':
      case '}':
        out += k;
        i += 2;
        break;
      case 'N':
        if (marks) marks->columnBreaks.push_back(out.size());
        i += 2;
        break;
      case 'L':
      case 'l':
      case 'O':
      case 'o':
      case 'K':
      case 'k':
        i += 2;
        break;
      case 'S': {  // stacked: \Sa^b; or a/b or a#b
        std::size_t end = s.find(';', i);
        std::string st =
            s.substr(i + 2, end == std::string::npos ? std::string::npos : end - i - 2);
        for (char &ch : st)
          if (ch == '^' || ch == '#') ch = '/';
        out += st;
        i = end == std::string::npos ? s.size() : end + 1;
        break;
      }
      case 'U':
        if (i + 7 <= s.size() && s[i + 2] == '+') {
          appendUtf8(out,
                     static_cast<char32_t>(std::strtoul(s.substr(i + 3, 4).c_str(), nullptr, 16)));
          i += 7;
        } else {
          i += 2;
        }
        break;
      default: {
        // \f…; \H…; \W…; \C…; \T…; \Q…; \A…; and the like run to a semicolon.
        std::size_t end = s.find(';', i);
        if (k == 'H' && marks) {
          const std::string v = s.substr(i + 2, end == std::string::npos ? end : end - i - 2);
          char *after = nullptr;
          const double n = std::strtod(v.c_str(), &after);
          const bool relative = after && (*after == 'x' || *after == 'X');
          if (n > 0 && marks->textHeight > 0)
            height.back() =
                static_cast<float>(relative ? height.back() * n : n / marks->textHeight);
        }
        i = end == std::string::npos ? s.size() : end + 1;
        break;
      }
    }
  }
  mark();
  return out;
}

}  // namespace varnoth::cad
