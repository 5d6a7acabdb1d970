#include "cad/geometry/leader_look.h"

#include <cmath>
#include <cstddef>
#include <map>

#include "cad/geometry/entity_geometry.h"
#include "common/fields.h"

namespace varnoth::cad {

namespace g = geom;

namespace {

// A circle of the unit arrow's points, as a closed polyline.
std::vector<g::Point2> ring(g::Point2 c, double r) {
  constexpr int kSides = 32;
  std::vector<g::Point2> out;
  for (int i = 0; i <= kSides; ++i) {
    const double t = 2 * g::kPi * i / kSides;
    out.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
  }
  return out;
}

std::vector<g::Point2> arcPoints(g::Point2 c, double r, double from, double to) {
  constexpr int kSteps = 8;
  std::vector<g::Point2> out;
  for (int i = 0; i <= kSteps; ++i) {
    const double t = from + (to - from) * i / kSteps;
    out.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
  }
  return out;
}

// The unit arrows: tip at the origin, tail along −x.
std::optional<ArrowheadShape> unitArrowhead(const std::string &name) {
  const double h = 1.0 / 6;  // half the closed arrow's width
  const g::Point2 tip{0, 0}, tail{-1, 0}, rim{-0.5, 0};
  ArrowheadShape a;
  auto open = [&](double halfAngle) {
    const double w = std::sin(halfAngle * g::kPi / 180);
    a.lines = {{{-1, w}, tip, {-1, -w}}, {tip, tail}};
  };
  auto box = [](double s) { return std::vector<g::Point2>{{-s, -s}, {s, -s}, {s, s}, {-s, s}}; };
  if (name.empty() || name == "CLOSEDFILLED") {
    a.fills = {{tip, {-1, -h}, {-1, h}}};
  } else if (name == "CLOSEDBLANK" || name == "CLOSED") {
    a.lines = {{tip, {-1, h}, {-1, -h}, tip}};
    if (name == "CLOSED") a.lines.push_back({tip, tail});
  } else if (name == "DOT" || name == "DOTSMALL") {
    a.fills = {ring(tip, 0.5)};
    if (name == "DOT") a.lines = {{rim, tail}};
  } else if (name == "DOTBLANK" || name == "SMALL") {
    a.lines = {ring(tip, 0.5)};
    if (name == "DOTBLANK") a.lines.push_back({rim, tail});
  } else if (name == "ORIGIN") {
    a.lines = {ring(tip, 0.5), {tip, tail}};
  } else if (name == "ORIGIN2") {
    a.lines = {ring(tip, 0.5), ring(tip, 0.25), {rim, tail}};
  } else if (name == "OPEN") {
    open(18.924644 / 2);
  } else if (name == "OPEN30") {
    open(15);
  } else if (name == "OPEN90") {
    open(45);
  } else if (name == "NONE") {
  } else if (name == "OBLIQUE") {
    a.lines = {{{-0.5, -0.5}, {0.5, 0.5}}};
  } else if (name == "ARCHTICK") {
    const double w = 0.15 / 2 / std::sqrt(2.0);  // half the stroke's width, along each axis
    a.fills = {
        {{-0.5 + w, -0.5 - w}, {0.5 + w, 0.5 - w}, {0.5 - w, 0.5 + w}, {-0.5 - w, -0.5 + w}}};
  } else if (name == "BOXFILLED" || name == "BOXBLANK") {
    if (name == "BOXFILLED") {
      a.fills = {box(0.5)};
    } else {
      a.lines = {box(0.5)};
      a.lines[0].push_back(a.lines[0][0]);
    }
    a.lines.push_back({rim, tail});
  } else if (name == "DATUMFILLED" || name == "DATUMBLANK") {
    const double d = std::tan(g::kPi / 6);
    std::vector<g::Point2> t{{0, d}, {0, -d}, tail};
    if (name == "DATUMFILLED") {
      a.fills = {t};
    } else {
      t.push_back(t[0]);
      a.lines = {t};
    }
  } else if (name == "INTEGRAL") {
    const double r = 0.3535534;
    a.lines = {arcPoints({-r, 0}, r, -g::kPi / 2, 0), arcPoints({r, 0}, r, g::kPi / 2, g::kPi)};
  } else {
    return std::nullopt;
  }
  return a;
}

// An arrow block's name as the built-in arrows know it: upper case, without its leading "_".
std::string arrowKey(std::string_view name) {
  std::string key = UpperAscii(name);
  if (!key.empty() && key[0] == '_') key.erase(0, 1);
  return key;
}

// A leader's dimension style values: its overrides (the "DSTYLE" list of its "ACAD" extended
// data: each value's group code as a 1070 group, then the value), else its style's record.
class LeaderStyle {
 public:
  explicit LeaderStyle(const Entity &e) : d_(e.drawing()) {
    if (d_) style_ = d_->tableEntry("DIMSTYLE", e.str(3, "STANDARD"));
    const Pairs x = e.xdata("ACAD");
    bool inList = false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (x[i].code == 1000 && UpperAscii(x[i].value) == "DSTYLE") {
        inList = true;
      } else if (inList && x[i].code == 1002 && x[i].value == "}") {
        break;
      } else if (inList && x[i].code == 1070 && i + 1 < x.size() && x[i + 1].code != 1002) {
        overrides_[static_cast<int>(parseInt(x[i].value))] = x[i + 1].value;
        ++i;
      }
    }
    metric_ = d_ && d_->intVariable("$MEASUREMENT", 0) == 1;
  }

  bool metric() const { return metric_; }

  double real(int code, double def) const {
    if (const auto it = overrides_.find(code); it != overrides_.end())
      return parseReal(it->second, def);
    return style_ ? style_->real(code, def) : def;
  }

  // The name of the block a handle value names (DIMLDRBLK and the like); "" where none.
  std::string blockName(int code) const {
    std::string handle;
    if (const auto it = overrides_.find(code); it != overrides_.end())
      handle = it->second;
    else if (style_)
      handle = style_->str(code);
    if (handle.empty() || !d_) return {};
    const Record *r = d_->handleToObject(std::string_view(handle));
    return r ? r->str(2) : std::string();
  }

 private:
  const Drawing *d_;
  const TableEntry *style_ = nullptr;
  std::map<int, std::string> overrides_;
  bool metric_ = false;
};

double dot3(g::Point3 a, g::Point3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(g::Point3 v) { return std::sqrt(dot3(v, v)); }

g::Point3 unit(g::Point3 v) {
  const double n = length(v);
  return n > 0 ? v * (1 / n) : v;
}

}  // namespace

std::optional<ArrowheadShape> builtinArrowhead(std::string_view name, const g::Affine &place) {
  std::optional<ArrowheadShape> a = unitArrowhead(arrowKey(name));
  if (!a) return a;
  for (auto *set : {&a->lines, &a->fills})
    for (auto &pts : *set)
      for (g::Point2 &p : pts) p = place.apply(p);
  return a;
}

Arrowhead arrowheadOf(const Drawing *d, const std::string &name, const g::Affine &place) {
  Arrowhead out;
  out.place = place;
  if (!name.empty() && d && d->block(name)) {
    out.block = name;
    return out;
  }
  std::optional<ArrowheadShape> shape = builtinArrowhead(name, place);
  if (!shape) shape = builtinArrowhead("", place);
  out.shape = std::move(*shape);
  return out;
}

std::optional<g::Affine> arrowPlacement(g::Point3 tip, g::Point3 back, g::Point3 normal,
                                        double size) {
  const g::Point3 n = g::ocs_axes(normal).z;
  const g::Point3 along = back - n * dot3(back, n);
  if (!(length(along) > 0) || !(size > 0)) return std::nullopt;
  const g::Point3 x = unit(along) * -1, y = g::cross(n, x);
  g::Affine m;
  m.a = x.x * size;
  m.b = y.x * size;
  m.c = tip.x;
  m.d = x.y * size;
  m.e = y.y * size;
  m.f = tip.y;
  m.sz = size;
  m.dz = tip.z;
  return m;
}

LeaderLook leaderLook(const Entity &e) {
  LeaderLook out;
  std::vector<g::Point3> vs;
  const Pairs &p = e.pairs();
  const int end = e.ownGroupsEnd();
  for (int i = 1; i < end; ++i)
    if (p[i].code == 10) {
      g::Point3 q{parseReal(p[i].value), 0, 0};
      if (i + 1 < end && p[i + 1].code == 20) q.y = parseReal(p[i + 1].value);
      if (i + 2 < end && p[i + 2].code == 30) q.z = parseReal(p[i + 2].value);
      vs.push_back(q);
    }
  // In a plane that is not level, the look is worked out in the plane's own coordinates.
  const std::optional<SpaceFrame> plane = lookPlane(e);
  auto inPlane = [&](g::Point3 v, bool point) {
    if (point) v = v - plane->o;
    return g::Point3{dot3(v, plane->x), dot3(v, plane->y), dot3(v, plane->z)};
  };
  if (plane)
    for (g::Point3 &q : vs) q = inPlane(q, true);
  if (vs.size() < 2) {
    for (const g::Point3 &q : vs) out.path.push_back(q.xy());
    return out;
  }
  const LeaderStyle style(e);
  double scale = style.real(40, 1);
  if (!(scale > 0)) scale = 1;
  if (e.integer(75, 1) == 1 && e.integer(73, 3) == 0 && e.real(41) > 0 &&
      style.real(77, style.metric() ? 1 : 0) != 0) {
    // The hook line runs on under the text.
    g::Point3 h = unit({e.real(211, 1), e.real(221), e.real(231)});
    if (!(length(h) > 0)) h = {1, 0, 0};
    if (plane) h = inPlane(h, false);
    if (e.integer(74, 1) == 0) h = h * -1;
    const double gap = style.real(147, style.metric() ? 0.625 : 0.09);
    vs.push_back(vs.back() + h * (e.real(41) + gap * scale));
  }
  std::optional<g::BSpline> curve;
  if (e.integer(72) == 1 && vs.size() > 2)
    curve = g::spline_through(vs, vs[1] - vs[0], vs.back() - vs[vs.size() - 2]);
  if (curve) {
    for (const g::Point3 &q : fitCurvePoints(*curve, 16)) out.path.push_back(q.xy());
  } else {
    for (const g::Point3 &q : vs) out.path.push_back(q.xy());
  }
  if (e.integer(71, 1) == 0) return out;
  const double size = style.real(41, style.metric() ? 2.5 : 0.18) * scale;
  const std::optional<g::Affine> place =
      arrowPlacement(vs[0], vs[1] - vs[0], plane ? g::Point3{0, 0, 1} : extrusionOf(e), size);
  if (place) out.arrow = arrowheadOf(e.drawing(), style.blockName(341), *place);
  return out;
}

}  // namespace varnoth::cad
