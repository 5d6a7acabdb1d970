#include "cad/geometry/block_clip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "cad/model/drawing.h"
#include "common/fields.h"

namespace varnoth::cad {

namespace g = geom;

namespace {

// The x and y rows of a 3 × 4 matrix of twelve values by rows, as a transform in plan.
g::Affine planOf(const std::array<double, 12> &v) {
  g::Affine m;
  m.a = v[0];
  m.b = v[1];
  m.c = v[3];
  m.d = v[4];
  m.e = v[5];
  m.f = v[7];
  return m;
}

// Whether the record's extension dictionary marks an inverted clip (CAD keeps the inverted
// boundary in a round-trip record there).
bool invertedClip(const Drawing &d, const Record &filter) {
  const Dictionary *x = d.dictionary(filter.extensionDictionary());
  const Record *trip = x ? d.handleToObject(x->get("ACAD_XREC_ROUNDTRIP")) : nullptr;
  if (!trip) return false;
  for (const Pair &p : trip->pairs())
    if (p.value == "ACAD_INVERTEDCLIP_ROUNDTRIP") return true;
  return false;
}

// The points of a bulged segment from a to b, a left out, b included.
void bulgePoints(g::Point2 a, g::Point2 b, double bulge, std::vector<g::Point2> &out) {
  const g::Point2 d = b - a;
  if (bulge == 0 || (d.x == 0 && d.y == 0)) {
    out.push_back(b);
    return;
  }
  const double sweep = 4 * std::atan(bulge);
  const g::Point2 centre =
      g::midway(a, b) + g::Point2{-d.y, d.x} * ((1 - bulge * bulge) / (4 * bulge));
  const int n = std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / (g::kPi / 32))), 1, 64);
  const g::Point2 r = a - centre;
  for (int k = 1; k < n; ++k) {
    const double t = sweep * k / n, c = std::cos(t), s = std::sin(t);
    out.push_back(centre + g::Point2{r.x * c - r.y * s, r.x * s + r.y * c});
  }
  out.push_back(b);
}

}  // namespace

std::optional<std::vector<g::Point2>> blockClipOutline(const Insert &in) {
  const std::uint64_t xdict = in.extensionDictionary();
  if (xdict == 0) return std::nullopt;
  const Drawing *d = in.drawing();
  if (!d) return std::nullopt;
  const Dictionary *x = d->dictionary(xdict);
  const Dictionary *filters = x ? d->dictionary(x->get("ACAD_FILTER")) : nullptr;
  const Record *filter = filters ? d->handleToObject(filters->get("SPATIAL")) : nullptr;
  if (!filter || filter->type() != "SPATIAL_FILTER") return std::nullopt;
  std::vector<g::Point2> boundary;
  std::vector<double> matrices;
  bool on = false;
  const Pairs &p = filter->pairs();
  const int end = filter->ownGroupsEnd();
  for (int i = 0; i < end; ++i) {
    const Pair &q = p[static_cast<std::size_t>(i)];
    if (q.code == 10) {
      const double y = i + 1 < end && p[static_cast<std::size_t>(i + 1)].code == 20
                           ? parseReal(p[static_cast<std::size_t>(i + 1)].value)
                           : 0;
      boundary.push_back({parseReal(q.value), y});
    } else if (q.code == 71) {
      on = parseInt(q.value, 0) != 0;
    } else if (q.code == 40) {
      matrices.push_back(parseReal(q.value, std::nan("")));
    }
  }
  if (!on || boundary.size() < 2 || invertedClip(*d, *filter)) return std::nullopt;
  if (boundary.size() == 2) {
    const g::Point2 lo{std::min(boundary[0].x, boundary[1].x),
                       std::min(boundary[0].y, boundary[1].y)};
    const g::Point2 hi{std::max(boundary[0].x, boundary[1].x),
                       std::max(boundary[0].y, boundary[1].y)};
    boundary = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
  }
  // The matrices are the last 24 values (a front clip's distance, also a 40, comes before).
  g::Affine toBlock;
  if (matrices.size() >= 24) {
    std::array<double, 12> inverse{}, toClip{};
    std::copy(matrices.end() - 24, matrices.end() - 12, inverse.begin());
    std::copy(matrices.end() - 12, matrices.end(), toClip.begin());
    const std::optional<g::Affine> fromClip = g::inverted(planOf(toClip));
    if (!fromClip) return std::nullopt;
    toBlock = planOf(inverse) * *fromClip;
  }
  for (g::Point2 &q : boundary) {
    q = toBlock.apply(q);
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return std::nullopt;
  }
  return boundary;
}

namespace {

// Whether p lies on the polygon's outline, within tol.
bool onOutline(std::span<const g::Point2> polygon, g::Point2 p, double tol) {
  const std::size_t n = polygon.size();
  for (std::size_t i = 0; i < n; ++i) {
    const g::Point2 a = polygon[i], e = polygon[(i + 1) % n] - a;
    const double len2 = g::dot(e, e);
    const double t = len2 > 0 ? std::clamp(g::dot(p - a, e) / len2, 0.0, 1.0) : 0;
    if (g::distance(p, a + e * t) <= tol) return true;
  }
  return false;
}

}  // namespace

bool insidePolygon(std::span<const g::Point2> polygon, g::Point2 p) {
  bool in = false;
  const std::size_t n = polygon.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const g::Point2 &a = polygon[i], &b = polygon[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

std::vector<std::vector<g::Point2>> clipToPolygon(std::span<const g::Point2> pts, bool closed,
                                                  std::span<const g::Point2> polygon) {
  std::vector<std::vector<g::Point2>> out;
  if (pts.empty() || polygon.size() < 3) return out;
  if (pts.size() == 1) {
    if (insidePolygon(polygon, pts[0])) out.push_back({pts[0]});
    return out;
  }
  const std::size_t n = polygon.size();
  // A line along the outline is inside (as on either side of the outline's own drawing).
  g::Box2 box;
  for (const g::Point2 &q : polygon) box.add(q);
  const double tol = 1e-9 * std::max(box.max.x - box.min.x, box.max.y - box.min.y);
  std::vector<double> cuts;
  bool open = false;  // the last part still runs on
  auto segment = [&](g::Point2 a, g::Point2 b) {
    // Where the segment crosses the polygon's edges, as fractions along it.
    cuts.assign({0.0, 1.0});
    const g::Point2 d = b - a;
    for (std::size_t i = 0; i < n; ++i) {
      const g::Point2 p = polygon[i], e = polygon[(i + 1) % n] - p;
      const double den = d.x * e.y - d.y * e.x;
      if (den == 0) continue;
      const g::Point2 w = p - a;
      const double t = (w.x * e.y - w.y * e.x) / den, s = (w.x * d.y - w.y * d.x) / den;
      if (t > 0 && t < 1 && s >= 0 && s <= 1) cuts.push_back(t);
    }
    std::sort(cuts.begin(), cuts.end());
    for (std::size_t k = 1; k < cuts.size(); ++k) {
      const double t0 = cuts[k - 1], t1 = cuts[k];
      if (t1 <= t0) continue;
      const g::Point2 mid = a + d * ((t0 + t1) / 2);
      const bool in = insidePolygon(polygon, mid) || onOutline(polygon, mid, tol);
      if (!in) {
        open = false;
        continue;
      }
      const g::Point2 from = t0 == 0 ? a : a + d * t0, to = t1 == 1 ? b : a + d * t1;
      if (!open) out.push_back({from});
      out.back().push_back(to);
      open = true;
    }
  };
  for (std::size_t i = 1; i < pts.size(); ++i) segment(pts[i - 1], pts[i]);
  if (closed && pts.size() > 2) segment(pts.back(), pts.front());
  // A closed line wholly inside stays one part; one whose last part runs on into its first
  // joins them.
  if (closed && out.size() > 1 && out.back().back() == out.front().front()) {
    out.back().insert(out.back().end(), out.front().begin() + 1, out.front().end());
    out.front() = std::move(out.back());
    out.pop_back();
  }
  return out;
}

void clipReferencePath(const Insert &in, const g::Affine &place, g::Path &path) {
  const std::optional<std::vector<g::Point2>> outline = blockClipOutline(in);
  if (!outline) return;
  const Drawing *d = in.drawing();
  const Block *b = d ? d->block(in.blockName()) : nullptr;
  const Point3 base = b ? b->basePoint() : Point3{};
  const g::Affine m = place * g::Affine::translation({-base.x, -base.y, -base.z});
  std::vector<g::Point2> polygon;
  for (const g::Point2 &q : *outline) polygon.push_back(m.apply(q));
  path = clipPathToPolygon(path, polygon);
}

g::Path clipPathToPolygon(const g::Path &path, std::span<const g::Point2> polygon) {
  g::Path out;
  std::vector<g::Point2> line;
  for (const g::Edge &e : path) {
    line.assign({e.a.xy()});
    bulgePoints(e.a.xy(), e.b.xy(), e.is_arc() ? e.bulge : 0, line);
    for (const auto &part : clipToPolygon(line, false, polygon)) {
      for (std::size_t k = 1; k < part.size(); ++k)
        out.push_back({g::with_z(part[k - 1], e.a.z), g::with_z(part[k], e.b.z), 0});
      if (part.size() == 1)
        out.push_back({g::with_z(part[0], e.a.z), g::with_z(part[0], e.a.z), 0});
    }
  }
  return out;
}

}  // namespace varnoth::cad
