/*
 * Geometry routines for drawing entities: bounding boxes, lengths, areas and centroids, text
 * sizing and line wrapping, affine and object-coordinate transforms, cubic spline fitting, and
 * nearest-point queries. Most curve work goes through a common Path form, a list of edges in which
 * each edge's bulge (tangent of a quarter of its sweep) makes it straight or circular. The to_path
 * overloads turn arcs, circles, polylines and ellipses into that form, and bbox, length,
 * signed_area, centroid, explode and nearest then read the edges through arc_geo and related
 * helpers. Text width falls back to a fixed per-character estimate unless a measuring function has
 * been installed through set_text_measure.
 */
#include "cad/geometry/geom.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <utility>

#include "cad/geometry/geom_edges.h"

namespace varnoth::cad::geom {

// Decodes one UTF-8 character at s[i] and moves i past it; i must be below s.size(). The lead byte
// alone sets the length. A lead byte that fits no pattern, or a sequence running past the end, is
// taken as one byte and returned as its own value. Example: a lead byte with top bits 110 gives
// two bytes, so cp = (c & 0x1f) << 6 | (next & 0x3f).
int utf8_next(std::string_view s, std::size_t &i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (i + len > s.size()) len = 1;
  int cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
  i += len;
  return cp;
}

// ---- Boxes -----------------------------------------------------------------------------------

void Box2::add(Point2 p) {
  // Widens the box to take p; the box grows from whatever min and max it already holds.
  min.x = std::min(min.x, p.x);
  min.y = std::min(min.y, p.y);
  max.x = std::max(max.x, p.x);
  max.y = std::max(max.y, p.y);
}
void Box2::add(const Box2 &b) {
  // An empty source box has no corners worth adding, and adding its inverted corners would stretch
  // this box wrongly.
  if (b.empty()) return;
  add(b.min);
  add(b.max);
}
bool Box2::contains(const Box2 &b) const {
  // An empty b is never contained, even in a box that covers everything.
  return !b.empty() && b.min.x >= min.x && b.max.x <= max.x && b.min.y >= min.y && b.max.y <= max.y;
}
bool Box2::intersects(const Box2 &b) const {
  return !empty() && !b.empty() && b.min.x <= max.x && b.max.x >= min.x && b.min.y <= max.y &&
         b.max.y >= min.y;
}
bool Box2::contains(Point2 p) const {
  return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
}
void Box3::add(Point3 p) {
  min.x = std::min(min.x, p.x);
  min.y = std::min(min.y, p.y);
  min.z = std::min(min.z, p.z);
  max.x = std::max(max.x, p.x);
  max.y = std::max(max.y, p.y);
  max.z = std::max(max.z, p.z);
}
void Box3::add(const Box3 &b) {
  if (b.empty()) return;
  add(b.min);
  add(b.max);
}
namespace {

// Replaces NaN with 0 and clamps infinities to the largest finite double, so later differences and
// halvings stay finite.
double finite(double v) {
  constexpr double kMost = std::numeric_limits<double>::max();
  return std::isnan(v) ? 0 : std::clamp(v, -kMost, kMost);
}

}  // namespace

// Builds the box spanned by two corners given in any order, each coordinate first made finite.
Box2 finiteBox(Point2 a, Point2 b) {
  Box2 box;
  box.add(Point2{finite(a.x), finite(a.y)});
  box.add(Point2{finite(b.x), finite(b.y)});
  return box;
}

// Width and height of a box; a difference that overflows is clamped instead of becoming infinite.
Point2 boxSize(const Box2 &b) { return {finite(b.max.x - b.min.x), finite(b.max.y - b.min.y)}; }

// Returns the finite box through a and b if it has any width or height. When a and b coincide, it
// centres a box the size of the current view on that point, or a 1 by 1 box if there is no usable
// current size. Example: a = b = (5, 5) with a 10 by 4 current box gives (0, 3) to (10, 7).
Box2 viewBox(Point2 a, Point2 b, const Box2 &current) {
  const Box2 box = finiteBox(a, b);
  if (box.max.x > box.min.x || box.max.y > box.min.y) return box;
  Point2 size = current.empty() ? Point2{} : boxSize(current);
  if (!(size.x > 0 && size.y > 0)) size = {1, 1};
  return finiteBox(box.min - size * 0.5, box.min + size * 0.5);
}

Box2 Box3::xy() const {
  Box2 b;
  if (!empty()) {
    b.min = min.xy();
    b.max = max.xy();
  }
  return b;
}

// ---- Primitives ------------------------------------------------------------------------------

double Arc::sweep() const {
  // The sweep runs from start to end in the arc's own direction. A sweep that normalises to zero,
  // for example equal start and end angles, is read as a full turn.
  double s = ccw ? norm_angle(end_angle - start_angle) : norm_angle(start_angle - end_angle);
  return s <= 1e-15 ? kTwoPi : s;
}
Point3 Arc::start_point() const {
  return {center.x + radius * std::cos(start_angle), center.y + radius * std::sin(start_angle),
          center.z};
}
Point3 Arc::end_point() const {
  return {center.x + radius * std::cos(end_angle), center.y + radius * std::sin(end_angle),
          center.z};
}

Point3 Ellipse::point_at(double t) const {
  // The minor axis is the major axis turned a quarter turn counterclockwise and scaled by ratio,
  // so the parameter t runs counterclockwise from the major axis end.
  Point2 minor = Point2{-major.y, major.x} * ratio;
  Point2 p = center.xy() + major * std::cos(t) + minor * std::sin(t);
  return with_z(p, center.z);
}

std::size_t BulgePolyline::segment_count() const {
  std::size_t n = vertices.size();
  if (n < 2) return 0;
  // A closed polyline gets an extra segment from its last vertex back to its first.
  return closed ? n : n - 1;
}

// ---- Conversions -----------------------------------------------------------------------------

Arc arc_of_edge(const Edge &e) {
  // Rebuilds the arc from the edge's bulge: centre and radius come from arc_geo, and the end angle
  // is measured from that centre to the edge's end point. A positive bulge means counterclockwise.
  ArcGeo g = arc_geo(e);
  Arc a;
  a.center = with_z(g.c, e.a.z);
  a.radius = g.r;
  a.start_angle = norm_angle(g.a0);
  a.end_angle = norm_angle(std::atan2(e.b.y - g.c.y, e.b.x - g.c.x));
  a.ccw = e.bulge > 0;
  return a;
}

Path to_path(const Segment &s) { return {Edge{s.a, s.b, 0}}; }

Path to_path(const Arc &a) {
  double sw = a.sweep();
  double dir = a.ccw ? 1 : -1;
  auto at = [&](double ang) {
    return Point3{a.center.x + a.radius * std::cos(ang), a.center.y + a.radius * std::sin(ang),
                  a.center.z};
  };
  // Sweeps up to a half turn fit in one edge whose bulge is tan(sweep / 4) with the sign of the
  // direction. Larger sweeps are split at their midpoint into two equal edges, so each bulge stays
  // below one. Example: a 270 degree sweep becomes two 135 degree edges of bulge tan(33.75
  // degrees).
  if (sw <= kPi)
    return {Edge{a.start_point(), at(a.start_angle + dir * sw), dir * std::tan(sw / 4)}};
  double half = sw / 2;
  Point3 m = at(a.start_angle + dir * half);
  double bu = dir * std::tan(half / 4);
  return {Edge{a.start_point(), m, bu}, Edge{m, at(a.start_angle + dir * sw), bu}};
}

Path to_path(const Circle &c) {
  Point3 p0{c.center.x + c.radius, c.center.y, c.center.z};
  Point3 p1{c.center.x - c.radius, c.center.y, c.center.z};
  // Two counterclockwise half circles with bulge 1, meeting at the points on the x axis through
  // the centre.
  return {Edge{p0, p1, 1}, Edge{p1, p0, 1}};
}

Path to_path(const BulgePolyline &p) {
  Path out;
  std::size_t n = p.vertices.size();
  std::size_t segs = p.segment_count();
  out.reserve(segs);
  for (std::size_t i = 0; i < segs; ++i) {
    const PolyVertex &v1 = p.vertices[i];
    // The modulo wraps only for a closed polyline's last segment, which runs back to vertex 0.
    const PolyVertex &v2 = p.vertices[(i + 1) % n];
    if (p.is3d) {
      // 3D polylines keep each vertex's own z and are always straight; their bulges are ignored.
      out.push_back(Edge{v1.p, v2.p, 0});
    } else {
      // 2D polylines lie at the polyline's elevation, and each segment takes the bulge of its
      // first vertex.
      out.push_back(Edge{with_z(v1.p.xy(), p.elevation), with_z(v2.p.xy(), p.elevation), v1.bulge});
    }
  }
  return out;
}

// Approximates the elliptical arc by straight chords evenly spaced in parameter, with at least
// four chords; max_chord_angle must be positive. Example: a full ellipse with max_chord_angle = pi
// / 8 gives 16 chords.
Path to_path(const Ellipse &e, double max_chord_angle) {
  double s = e.start_param, t = e.end_param;
  double sw = norm_angle(t - s);
  if (sw <= 1e-15) sw = kTwoPi;
  int n = std::max(4, static_cast<int>(std::ceil(sw / max_chord_angle)));
  Path out;
  Point3 prev = e.point_at(s);
  for (int i = 1; i <= n; ++i) {
    Point3 q = e.point_at(s + sw * i / n);
    out.push_back(Edge{prev, q, 0});
    prev = q;
  }
  return out;
}

// ---- Measures --------------------------------------------------------------------------------

double bulge_segment_length(Point3 p1, Point3 p2, double bulge, bool use_z) {
  // When use_z is false the chord lies in plan and z differences are ignored.
  double dz = use_z ? p2.z - p1.z : 0;
  double c = std::sqrt((p2.x - p1.x) * (p2.x - p1.x) + (p2.y - p1.y) * (p2.y - p1.y) + dz * dz);
  if (bulge == 0 || c == 0) return c;
  // For a bulged segment, theta = 4 atan|bulge| is the arc's sweep and c / (2 sin(theta / 2)) its
  // radius, so the length is theta times that radius. Example: bulge 1 on a chord of 2 gives theta
  // = pi, radius 1 and length pi.
  double th = 4 * std::atan(std::fabs(bulge));
  return th * (c / 2) / std::sin(th / 2);
}

double length(const Segment &s) { return bulge_segment_length(s.a, s.b, 0, true); }
double length(const Arc &a) { return a.radius * a.sweep(); }
double length(const Circle &c) { return kTwoPi * c.radius; }

// Integrates the speed of the parametric point over the sweep, which is needed because the
// ellipse's arc length has no closed form. Simpson's rule needs an even interval count, and 2048
// is one.
double length(const Ellipse &e) {
  double s = e.start_param, sw = norm_angle(e.end_param - s);
  if (sw <= 1e-15) sw = kTwoPi;
  Point2 minor = Point2{-e.major.y, e.major.x} * e.ratio;
  auto speed = [&](double t) { return norm(e.major * -std::sin(t) + minor * std::cos(t)); };
  const int n = 2048;  // Simpson's rule
  double h = sw / n, sum = speed(s) + speed(s + sw);
  for (int i = 1; i < n; ++i) sum += speed(s + i * h) * (i % 2 ? 4 : 2);
  return sum * h / 3;
}

double length(const BulgePolyline &p) {
  double total = 0;
  std::size_t n = p.vertices.size();
  for (std::size_t i = 0; i < p.segment_count(); ++i) {
    const PolyVertex &a = p.vertices[i];
    const PolyVertex &b = p.vertices[(i + 1) % n];
    // Bulges apply only to 2D polylines; 3D ones are measured as straight 3D segments.
    total += bulge_segment_length(a.p, b.p, p.is3d ? 0 : a.bulge, p.is3d);
  }
  return total;
}

double length(const Path &p) {
  double total = 0;
  for (const Edge &e : p) {
    // Arcs are measured by edge_plan_length; straight edges include their z difference.
    total += e.is_arc() ? edge_plan_length(e) : bulge_segment_length(e.a, e.b, 0, true);
  }
  return total;
}

double signed_area(const Path &p) {
  if (p.empty()) return 0;
  // Sums are taken relative to the first point rather than the world origin, which keeps the cross
  // products small for drawings far from the origin.
  Point2 o = p.front().a.xy();
  double twice = 0, segs = 0;
  for (const Edge &e : p) {
    twice += cross(e.a.xy() - o, e.b.xy() - o);
    if (e.is_arc()) {
      ArcGeo g = arc_geo(e);
      double th = std::fabs(g.theta);
      // Each bulged edge adds or removes the circular segment between its chord and its arc, r
      // squared over 2 times (theta minus sin theta). The sign of the bulge decides whether the
      // area is added or removed.
      segs += (e.bulge > 0 ? 1 : -1) * g.r * g.r / 2 * (th - std::sin(th));
    }
  }
  // The closing chord back to the start adds nothing when the path is already closed, and closes
  // it with a straight line when it is not.
  twice += cross(p.back().b.xy() - o, p.front().a.xy() - o);
  return twice / 2 + segs;
}

double signed_area(const BulgePolyline &p) {
  BulgePolyline q = p;
  // The host measures an open polyline as if closed by a straight line.
  if (!q.closed && !q.vertices.empty()) q.vertices.back().bulge = 0;
  return signed_area(to_path(q));
}

double area(const BulgePolyline &p) { return std::fabs(signed_area(p)); }
double area(const Circle &c) { return kPi * c.radius * c.radius; }
// A full ellipse uses pi times major length times minor length. A partial one is the area of its
// chord approximation closed by the straight line between its ends.
double area(const Ellipse &e) {
  double sw = norm_angle(e.end_param - e.start_param);
  if (sw <= 1e-15) return kPi * norm(e.major) * norm(e.major) * e.ratio;
  return std::fabs(signed_area(to_path(e, kPi / 2048)));
}

// Returns the area-weighted centroid of the region the path bounds, closed as in signed_area. Each
// edge adds a fan triangle from the first point plus, for arcs, its circular segment. Returns
// nothing for an empty path or one whose area is effectively zero.
std::optional<Point2> centroid(const Path &p) {
  if (p.empty()) return std::nullopt;
  Point2 o = p.front().a.xy();
  double a_sum = 0;
  Point2 m_sum;
  auto tri = [&](Point2 a, Point2 b) {
    double ar = cross(a, b) / 2;
    a_sum += ar;
    // A triangle with one vertex at the local origin has its centroid at (a + b) / 3, weighted
    // here by its signed area.
    m_sum = m_sum + (a + b) * (ar / 3);
  };
  for (const Edge &e : p) {
    tri(e.a.xy() - o, e.b.xy() - o);
    if (e.is_arc()) {
      ArcGeo g = arc_geo(e);
      double th = std::fabs(g.theta);
      double ar = (e.bulge > 0 ? 1 : -1) * g.r * g.r / 2 * (th - std::sin(th));
      Point2 dir = unit(arc_point(g, 0.5) - g.c);
      // Distance from the circle's centre to a circular segment's centroid, 4 r sin cubed (theta /
      // 2) over 3 (theta minus sin theta), measured toward the arc's midpoint. Example: a half
      // circle (theta = pi) gives 4r / (3 pi).
      double dist = 4 * g.r * std::pow(std::sin(th / 2), 3) / (3 * (th - std::sin(th)));
      Point2 cc = g.c + dir * dist - o;
      a_sum += ar;
      m_sum = m_sum + cc * ar;
    }
  }
  tri(p.back().b.xy() - o, p.front().a.xy() - o);
  if (std::fabs(a_sum) <= 1e-300) return std::nullopt;
  return o + m_sum * (1 / a_sum);
}

// ---- Boxes of curves -------------------------------------------------------------------------

Box3 bbox(const Edge &e) {
  Box3 b;
  b.add(e.a);
  b.add(e.b);
  if (e.is_arc()) {
    ArcGeo g = arc_geo(e);
    // An arc's box needs, besides its ends, each of the four axis-extreme points of its circle
    // that the arc actually passes through. These are taken at the same z as the edge start.
    for (int k = 0; k < 4; ++k) {
      double ang = k * kPi / 2;
      if (arc_param(g, ang, 0)) {
        b.add(Point3{g.c.x + g.r * std::cos(ang), g.c.y + g.r * std::sin(ang), e.a.z});
      }
    }
  }
  return b;
}

Box3 bbox(const Path &p) {
  Box3 b;
  // Boxes of empty paths are skipped by Box3::add, so an empty path yields an empty box.
  for (const Edge &e : p) b.add(bbox(e));
  return b;
}
Box3 bbox(const Segment &s) { return bbox(to_path(s)); }
Box3 bbox(const Arc &a) { return bbox(to_path(a)); }
Box3 bbox(const Circle &c) {
  Box3 b;
  b.add(Point3{c.center.x - c.radius, c.center.y - c.radius, c.center.z});
  b.add(Point3{c.center.x + c.radius, c.center.y + c.radius, c.center.z});
  return b;
}

Box3 bbox(const Ellipse &e) {
  Box3 b;
  b.add(e.point_at(e.start_param));
  b.add(e.point_at(e.end_param));
  Point2 minor = Point2{-e.major.y, e.major.x} * e.ratio;
  double s = e.start_param, sw = norm_angle(e.end_param - s);
  if (sw <= 1e-15) sw = kTwoPi;
  // A coordinate of the ellipse point is extreme where its derivative is zero, that is at atan2 of
  // the minor and major components and half a turn on. Each candidate is kept only if it lies
  // within the swept parameter range.
  for (double t0 : {std::atan2(minor.x, e.major.x), std::atan2(minor.y, e.major.y)}) {
    for (double t : {t0, t0 + kPi}) {
      if (norm_angle(t - s) <= sw) b.add(e.point_at(t));
    }
  }
  return b;
}

Box3 bbox(const BulgePolyline &p) {
  Box3 b = bbox(to_path(p));
  for (const PolyVertex &v : p.vertices) {
    // Adding every vertex as well keeps a one-vertex polyline, whose path is empty, from giving an
    // empty box.
    b.add(p.is3d ? v.p : with_z(v.p.xy(), p.elevation));
  }
  return b;
}

// ---- Text ------------------------------------------------------------------------------------

bool full_width(int cp) {
  // Ranges of code points counted as one full unit of width; any other character counts 0.7 units
  // in text_width_units.
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
         (cp >= 0x3041 && cp <= 0x33FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
         (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
         (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

double text_width_units(std::string_view s) {
  double units = 0;
  // Only characters that for_each_shown_char passes on are counted.
  for_each_shown_char(s, [&](char32_t c) { units += full_width(static_cast<int>(c)) ? 1.0 : 0.7; });
  return units;
}

double text_width(std::string_view utf8, double height, double width_factor) {
  return text_width_units(utf8) * height * width_factor;
}

namespace {
// The installed measuring function, or null for the built-in estimate. It is atomic so that one
// thread can install a measurer while others read it.
std::atomic<TextMeasure> installed_measure{nullptr};
}  // namespace

void set_text_measure(TextMeasure measure) { installed_measure.store(measure); }

double text_advance_units(std::string_view utf8, std::string_view font_files) {
  const TextMeasure m = installed_measure.load(std::memory_order_relaxed);
  // With no measurer installed, the font files are ignored and the built-in unit estimate is used.
  return m ? m(utf8, font_files) : text_width_units(utf8);
}

namespace {

// Chinese, Japanese and Korean characters, full-width forms and their punctuation: a line
// may break before or after each.
bool wide_character(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Punctuation that never starts a line, and that never ends one.
bool closing_mark(char32_t c) {
  // Membership is tested by a linear search of the string.
  static const std::u32string marks = U"，。、；：？！）」』】》〉’”．,.;:?!)]}%";
  return marks.find(c) != std::u32string::npos;
}
bool opening_mark(char32_t c) {
  static const std::u32string marks = U"（「『【《〈‘“([{";
  return marks.find(c) != std::u32string::npos;
}

}  // namespace

std::vector<std::string> wrap_paragraph(std::string_view s, double width,
                                        const std::function<double(std::string_view)> &measure) {
  // The paragraph in pieces a line may end after: a word with the spaces after it, or a
  // wide character with the closing marks after it.
  std::vector<std::string> pieces;
  // The previous character; 0 before the first one, which always starts a piece anyway.
  char32_t before = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t from = i;
    const auto c = static_cast<char32_t>(utf8_next(s, i));
    // A new piece starts at the first character, at the first non-space after a space, and on
    // either side of a wide character. It does not start before a closing mark, after an opening
    // mark, or next to a space. Runs of spaces therefore stay with the piece before them.
    const bool startsPiece = from == 0 || (before == U' ' && c != U' ') ||
                             ((wide_character(c) || wide_character(before)) && !closing_mark(c) &&
                              !opening_mark(before) && before != U' ' && c != U' ');
    if (startsPiece) pieces.emplace_back();
    pieces.back() += s.substr(from, i - from);
    before = c;
  }
  // Only plain spaces are stripped, and only from the end, so a line never ends in the spaces that
  // separated it from the next.
  auto trimmed = [](std::string t) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  };
  // A line is as wide as its pieces: each piece is measured once, with and without the
  // spaces after it.
  std::vector<std::string> lines;
  std::string line;
  double upTo = 0;  // the line's width up to its last piece's spaces
  for (const std::string &piece : pieces) {
    const std::string word = trimmed(piece);
    // Pieces made only of spaces have no ink and never force a break.
    const double ink = word.empty() ? 0 : measure(word);
    // A break happens only when the line already holds something, so a piece wider than the line
    // is placed alone rather than split. Example with measure = character count and width 4 on "ab
    // cd": "ab " leaves upTo 3, then "cd" would reach 5, so the lines are "ab" and "cd".
    if (!line.empty() && !word.empty() && upTo + ink > width) {
      lines.push_back(trimmed(line));
      line.clear();
      upTo = 0;
    }
    line += piece;
    // The next piece is added to the width including this piece's trailing spaces, which needs a
    // second measurement only when there are spaces.
    upTo += word.size() == piece.size() ? ink : measure(piece);
  }
  // The last line is always pushed, so an empty paragraph gives one empty line.
  lines.push_back(trimmed(line));
  return lines;
}

std::array<Point3, 4> text_corners(Point3 base_left, double width, double height, double rotation,
                                   double oblique) {
  // The oblique angle shears the top edge sideways by height times tan(oblique). The corners run
  // base left, base right, top right, top left before rotation about base_left.
  double sh = height * std::tan(oblique);
  std::array<Point2, 4> local{Point2{0, 0}, Point2{width, 0}, Point2{width + sh, height},
                              Point2{sh, height}};
  double c = std::cos(rotation), s = std::sin(rotation);
  std::array<Point3, 4> out;
  for (int i = 0; i < 4; ++i) {
    Point2 q{local[i].x * c - local[i].y * s, local[i].x * s + local[i].y * c};
    out[i] = {base_left.x + q.x, base_left.y + q.y, base_left.z};
  }
  return out;
}

// ---- Transforms ------------------------------------------------------------------------------

Affine Affine::translation(Point3 d) {
  // Affine holds x' = a x + b y + c, y' = d x + e y + f and z' = sz z + dz; here only the offsets
  // change.
  Affine m;
  m.c = d.x;
  m.f = d.y;
  m.dz = d.z;
  return m;
}

Affine Affine::rotation(Point2 base, double angle) {
  Affine m;
  double co = std::cos(angle), si = std::sin(angle);
  m.a = co;
  m.b = -si;
  m.d = si;
  m.e = co;
  // Offsets chosen so that base maps to itself: the offset is base minus the rotated base.
  m.c = base.x - co * base.x + si * base.y;
  m.f = base.y - si * base.x - co * base.y;
  return m;
}

Affine Affine::scaling(Point3 base, double k) {
  Affine m;
  m.a = m.e = m.sz = k;
  // Each offset is base times (1 - k), which keeps base fixed while scaling away from it.
  m.c = base.x * (1 - k);
  m.f = base.y * (1 - k);
  m.dz = base.z * (1 - k);
  return m;
}

Affine Affine::scaling(Point2 base, double sx, double sy) {
  Affine m;
  m.a = sx;
  m.e = sy;
  m.c = base.x * (1 - sx);
  m.f = base.y * (1 - sy);
  return m;
}

Affine Affine::mirror(Point2 p1, Point2 p2) {
  double phi = std::atan2(p2.y - p1.y, p2.x - p1.x);
  // A reflection across a line at angle phi has the linear part [cos 2phi, sin 2phi; sin 2phi,
  // -cos 2phi]. The offsets then put p1, and so the whole line, back on itself.
  double c2 = std::cos(2 * phi), s2 = std::sin(2 * phi);
  Affine m;
  m.a = c2;
  m.b = s2;
  m.d = s2;
  m.e = -c2;
  m.c = p1.x - (c2 * p1.x + s2 * p1.y);
  m.f = p1.y - (s2 * p1.x - c2 * p1.y);
  return m;
}

// Scales each axis first, then rotates by angle, then moves the origin to ins.
Affine Affine::placement(Point3 ins, double sx, double sy, double sz, double angle) {
  Affine m;
  double co = std::cos(angle), si = std::sin(angle);
  m.a = co * sx;
  m.b = -si * sy;
  m.d = si * sx;
  m.e = co * sy;
  m.c = ins.x;
  m.f = ins.y;
  m.sz = sz;
  m.dz = ins.z;
  return m;
}

namespace {
Point3 unit3(Point3 v) {
  const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return n > 0 ? v * (1 / n) : v;
}
}  // namespace

bool is_world_normal(Point3 n) {
  const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // Zero, non-finite or exactly +z normals all count as the world axis, leaving the default axes
  // in ocs_axes.
  return !(len > 0) || !std::isfinite(len) || (n.x == 0 && n.y == 0 && n.z > 0);
}

OcsAxes ocs_axes(Point3 normal) {
  OcsAxes o;
  if (is_world_normal(normal)) return o;
  o.z = unit3(normal);
  constexpr double kNear = 1.0 / 64;
  // The object x axis is the world y axis crossed with the normal when the normal lies within 1/64
  // of the z axis in both x and y. Otherwise it is the world z axis crossed with the normal, which
  // avoids crossing two nearly parallel vectors. The y axis then completes a right-handed set.
  o.x = std::fabs(o.z.x) < kNear && std::fabs(o.z.y) < kNear ? cross({0, 1, 0}, o.z)
                                                             : cross({0, 0, 1}, o.z);
  o.x = unit3(o.x);
  o.y = unit3(cross(o.z, o.x));
  return o;
}

Point3 ocs_to_world(const OcsAxes &o, Point3 p) { return o.x * p.x + o.y * p.y + o.z * p.z; }

// Maps object-system x and y, lying at the given elevation along the normal, to world plan x and
// y; the world z of the result is dropped.
Affine ocs_to_plan(Point3 normal, double elevation) {
  const OcsAxes o = ocs_axes(normal);
  Affine m;
  m.a = o.x.x;
  m.b = o.y.x;
  m.c = o.z.x * elevation;
  m.d = o.x.y;
  m.e = o.y.y;
  m.f = o.z.y * elevation;
  return m;
}

namespace {
double len3(Point3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The basis functions of degree p at u that are not zero: N[span - p + j] = out[j].
void basisAt(const std::vector<double> &U, int p, int span, double u, double out[4]) {
  double left[4], right[4];
  out[0] = 1;
  for (int j = 1; j <= p; ++j) {
    left[j] = u - U[static_cast<std::size_t>(span + 1 - j)];
    right[j] = U[static_cast<std::size_t>(span + j)] - u;
    double saved = 0;
    for (int r = 0; r < j; ++r) {
      const double den = right[r + 1] + left[j - r];
      const double t = den == 0 ? 0 : out[r] / den;
      out[r] = saved + right[r + 1] * t;
      saved = left[j - r] * t;
    }
    out[j] = saved;
  }
}
}  // namespace

// Fits a clamped cubic B-spline through the fit points, with end tangents t0 and t1 when they are
// nonzero and finite. Consecutive duplicate points are dropped first, and fewer than two distinct
// points give nothing. Failure of the band solve or any non-finite control point also gives
// nothing.
std::optional<BSpline> spline_through(const std::vector<Point3> &fit, Point3 t0, Point3 t1) {
  constexpr int p = 3;
  std::vector<Point3> q;
  for (const Point3 &f : fit)
    if (q.empty() || len3(f - q.back()) > 0) q.push_back(f);
  const std::size_t n = q.size();
  if (n < 2) return std::nullopt;
  // Parameters by chord length.
  std::vector<double> u(n, 0);
  double total = 0;
  // Each parameter is the running chord length, later divided by the total so parameters run from
  // 0 to 1.
  for (std::size_t k = 1; k < n; ++k) u[k] = total += len3(q[k] - q[k - 1]);
  if (!(total > 0) || !std::isfinite(total)) return std::nullopt;
  for (double &v : u) v /= total;
  u.back() = 1;
  // An end's derivative: along the tangent given, else the parabola through its three points.
  auto derivative = [&](Point3 given, bool start) {
    // A given tangent is rescaled to length total because the parameter is chord length over
    // total, so the curve's speed is about total.
    if (len3(given) > 0 && std::isfinite(len3(given))) return given * (total / len3(given));
    if (n == 2) return q[1] - q[0];
    const Point3 a = start ? q[0] : q[n - 1], b = start ? q[1] : q[n - 2],
                 c = start ? q[2] : q[n - 3];
    const double h1 = len3(b - a), h2 = len3(c - b);
    const Point3 s1 = (b - a) * (1 / h1), s2 = (c - b) * (1 / h2);
    // Estimates the start tangent from the parabola through the first three points, using their
    // unit chords and chord lengths. At the end the points are taken in reverse, so the result is
    // negated to point forward.
    Point3 d = s1 - (s2 - s1) * (h1 / (h1 + h2));
    if (!start) d = d * -1;
    const double l = len3(d);
    return l > 0 ? d * (total / l) : (start ? q[1] - q[0] : q[n - 1] - q[n - 2]) * 1.0;
  };
  const Point3 d0 = derivative(t0, true), d1 = derivative(t1, false);
  BSpline s;
  s.degree = p;
  s.knots.assign(p + 1, 0);
  // Knots are four zeros, the interior parameters, then four ones: n + 6 knots for n + 2 control
  // points. Example: two fit points give 0,0,0,0,1,1,1,1.
  for (std::size_t k = 1; k + 1 < n; ++k) s.knots.push_back(u[k]);
  s.knots.insert(s.knots.end(), p + 1, 1);
  // n + 2 control points: the fit points, and the derivative at each end. Each row's unknowns
  // lie within three of its own place: solved in that band, without exchanging rows (the
  // matrix of a B-spline's values at increasing parameters needs none).
  const std::size_t m = n + 2;
  constexpr int kHalf = 3;
  std::vector<std::array<double, 2 * kHalf + 1>> a(m);
  for (auto &row : a) row.fill(0);
  std::vector<Point3> rhs(m);
  // Row r stores columns r - 3 to r + 3 only; at maps a column to its slot in that band.
  auto at = [&](std::size_t r, std::size_t c) -> double & { return a[r][c + kHalf - r]; };
  at(0, 0) = 1;
  rhs[0] = q[0];
  at(1, 0) = -1;
  at(1, 1) = 1;
  // For a clamped cubic the start derivative is 3 / knots[4] times (P1 - P0), so this row fixes P1
  // - P0 from d0.
  rhs[1] = d0 * (s.knots[p + 1] / p);
  for (std::size_t k = 1; k + 1 < n; ++k) {
    const int span = p + static_cast<int>(k);  // knots[span] = u[k]
    double nb[4];
    basisAt(s.knots, p, span, u[k], nb);
    for (int j = 0; j <= p; ++j) at(k + 1, static_cast<std::size_t>(span - p + j)) = nb[j];
    rhs[k + 1] = q[k];
  }
  at(m - 2, m - 2) = -1;
  at(m - 2, m - 1) = 1;
  // Likewise the end derivative is 3 / (1 - knots[size - 5]) times (P_last - P_before).
  rhs[m - 2] = d1 * ((1 - s.knots[s.knots.size() - p - 2]) / p);
  at(m - 1, m - 1) = 1;
  rhs[m - 1] = q[n - 1];
  // Gaussian elimination within the band, without row exchanges. A pivot that is tiny or NaN fails
  // the fit.
  for (std::size_t k = 0; k < m; ++k) {
    const double pivot = at(k, k);
    if (!(std::fabs(pivot) > 1e-14)) return std::nullopt;
    for (std::size_t r = k + 1; r < std::min(m, k + kHalf + 1); ++r) {
      const double f = at(r, k) / pivot;
      if (f == 0) continue;
      for (std::size_t c = k; c < std::min(m, k + kHalf + 1); ++c) at(r, c) -= f * at(k, c);
      rhs[r] = rhs[r] - rhs[k] * f;
    }
  }
  s.control.assign(m, {});
  // Back substitution from the last control point upward, using only the entries within the band.
  for (std::size_t k = m; k-- > 0;) {
    Point3 v = rhs[k];
    for (std::size_t c = k + 1; c < std::min(m, k + kHalf + 1); ++c)
      v = v - s.control[c] * at(k, c);
    s.control[k] = v * (1 / at(k, k));
  }
  for (const Point3 &c : s.control)
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return std::nullopt;
  return s;
}

// Fits a closed periodic cubic B-spline through the points. Consecutive duplicates are dropped,
// along with trailing points equal to the first; at least three distinct points are needed. The
// result has n + 3 control points, the last three repeating the first three.
std::optional<BSpline> closed_spline_through(const std::vector<Point3> &fit) {
  constexpr int p = 3;
  std::vector<Point3> q;
  for (const Point3 &f : fit)
    if (q.empty() || len3(f - q.back()) > 0) q.push_back(f);
  while (q.size() > 1 && !(len3(q.back() - q.front()) > 0)) q.pop_back();
  const std::size_t n = q.size();
  if (n < 3) return std::nullopt;
  // Parameters by chord length round the loop: u[n] = 1 is the first point again.
  std::vector<double> u(n + 1, 0);
  double total = 0;
  for (std::size_t k = 1; k <= n; ++k) u[k] = total += len3(q[k % n] - q[k - 1]);
  if (!(total > 0) || !std::isfinite(total)) return std::nullopt;
  for (double &v : u) v /= total;
  u[n] = 1;
  // Knots: the loop's, run on by three each way.
  BSpline s;
  s.degree = p;
  // The knot vector is the loop's parameters, preceded by its last three minus 1 and followed by
  // its first three plus 1. That gives n + 7 knots, matching n + 3 control points for degree 3.
  for (std::size_t k = n - p; k < n; ++k) s.knots.push_back(u[k] - 1);
  s.knots.insert(s.knots.end(), u.begin(), u.end());
  for (std::size_t k = 1; k <= p; ++k) s.knots.push_back(1 + u[k]);
  // At u[k] (knot k + 3) the curve is N_k P_k + N_(k+1) P_(k+1) + N_(k+2) P_(k+2), the control
  // points wrapping round: a cyclic tridiagonal system in R_k = P_(k+1), solved by the Thomas
  // algorithm with the Sherman-Morrison correction for its two corner entries.
  std::vector<double> lo(n), mid(n), up(n);
  for (std::size_t k = 0; k < n; ++k) {
    double nb[4];
    basisAt(s.knots, p, static_cast<int>(k) + p, u[k], nb);
    lo[k] = nb[0];
    mid[k] = nb[1];
    up[k] = nb[2];
  }
  // Row 0's lower entry and row n - 1's upper entry sit in the corners. The matrix is split as a
  // tridiagonal part plus the outer product of (gamma, 0, ..., alpha) with (1, 0, ..., beta /
  // gamma); the diagonal is corrected here to match that split.
  const double gamma = -mid[0], alpha = up[n - 1], beta = lo[0];
  std::vector<double> diag = mid;
  diag[0] -= gamma;
  diag[n - 1] -= alpha * beta / gamma;
  // Solves the tridiagonal part, the Thomas algorithm, with point-valued right sides; a tiny or
  // NaN pivot fails.
  auto solve = [&](std::vector<Point3> rhs) -> std::optional<std::vector<Point3>> {
    std::vector<double> c(n);
    std::vector<Point3> x(n);
    if (!(std::fabs(diag[0]) > 1e-14)) return std::nullopt;
    c[0] = up[0] / diag[0];
    x[0] = rhs[0] * (1 / diag[0]);
    for (std::size_t k = 1; k < n; ++k) {
      const double m = diag[k] - lo[k] * c[k - 1];
      if (!(std::fabs(m) > 1e-14)) return std::nullopt;
      c[k] = up[k] / m;
      x[k] = (rhs[k] - x[k - 1] * lo[k]) * (1 / m);
    }
    for (std::size_t k = n - 1; k-- > 0;) x[k] = x[k] - x[k + 1] * c[k];
    return x;
  };
  std::vector<Point3> corner(n);
  corner[0] = {gamma, 0, 0};
  corner[n - 1] = {alpha, 0, 0};
  // The corner vector is scalar, so it travels in the x component of each point, and only z's x
  // components are read below.
  const auto y = solve(q), z = solve(corner);
  if (!y || !z) return std::nullopt;
  const double den = 1 + (*z)[0].x + (*z)[n - 1].x * beta / gamma;
  if (!(std::fabs(den) > 1e-14)) return std::nullopt;
  // The correction subtracts z times the dot product of the second split vector with y, divided by
  // 1 plus that product with z.
  const Point3 factor = ((*y)[0] + (*y)[n - 1] * (beta / gamma)) * (1 / den);
  std::vector<Point3> r(n);
  for (std::size_t k = 0; k < n; ++k) r[k] = (*y)[k] - factor * (*z)[k].x;
  // R_k = P_(k+1): P_0 is R_(n-1).
  s.control.push_back(r[n - 1]);
  for (std::size_t k = 0; k + 1 < n; ++k) s.control.push_back(r[k]);
  for (std::size_t k = 0; k < p; ++k) s.control.push_back(s.control[k]);
  for (const Point3 &c : s.control)
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return std::nullopt;
  return s;
}

// Evaluates the spline at t. The span is searched linearly from the first span and stops at the
// last one, so t at the end of the range uses the final span.
Point3 point_at(const BSpline &s, double t) {
  const int p = s.degree, n = static_cast<int>(s.control.size()) - 1;
  int span = p;
  while (span < n && t >= s.knots[static_cast<std::size_t>(span) + 1]) ++span;
  double nb[4];
  basisAt(s.knots, p, span, t, nb);
  Point3 out;
  for (int j = 0; j <= p; ++j)
    out = out + s.control[static_cast<std::size_t>(span - p + j)] * nb[j];
  return out;
}

Point2 Affine::apply(Point2 p) const { return {a * p.x + b * p.y + c, d * p.x + e * p.y + f}; }
Point3 Affine::apply(Point3 p) const {
  return {a * p.x + b * p.y + c, d * p.x + e * p.y + f, sz * p.z + dz};
}
Point2 Affine::apply_vector(Point2 v) const { return {a * v.x + b * v.y, d * v.x + e * v.y}; }

// True when both columns of the linear part have equal length and are perpendicular, within a
// tolerance relative to the larger squared length; an all-zero linear part is not a similarity.
bool Affine::is_similarity() const {
  double n1 = a * a + d * d, n2 = b * b + e * e;
  double s = std::max(n1, n2);
  return s > 0 && std::fabs(n1 - n2) <= 1e-9 * s && std::fabs(a * b + d * e) <= 1e-9 * s;
}

// The square root of the absolute determinant, which is the exact scale factor for a similarity.
double Affine::linear_scale() const { return std::sqrt(std::fabs(det())); }

std::optional<Affine> inverted(const Affine &m) {
  const double det = m.det();
  // A determinant that is effectively zero or not finite has no usable inverse.
  if (!(std::fabs(det) > 1e-300) || !std::isfinite(det)) return std::nullopt;
  Affine r;
  r.a = m.e / det;
  r.b = -m.b / det;
  r.d = -m.d / det;
  r.e = m.a / det;
  // The inverse offset is minus the inverse linear part applied to the original offset.
  r.c = -(r.a * m.c + r.b * m.f);
  r.f = -(r.d * m.c + r.e * m.f);
  r.sz = 1 / m.sz;
  r.dz = -m.dz / m.sz;
  return r;
}

// Composes so that the product applies r first and then l.
Affine operator*(const Affine &l, const Affine &r) {
  Affine m;
  m.a = l.a * r.a + l.b * r.d;
  m.b = l.a * r.b + l.b * r.e;
  m.c = l.a * r.c + l.b * r.f + l.c;
  m.d = l.d * r.a + l.e * r.d;
  m.e = l.d * r.b + l.e * r.e;
  m.f = l.d * r.c + l.e * r.f + l.f;
  m.sz = l.sz * r.sz;
  m.dz = l.sz * r.dz + l.dz;
  return m;
}

Point3 transform(Point3 p, const Affine &m) { return m.apply(p); }
Segment transform(const Segment &s, const Affine &m) { return {m.apply(s.a), m.apply(s.b)}; }

Arc transform(const Arc &a, const Affine &m) {
  Arc out = a;
  out.center = m.apply(a.center);
  out.radius = a.radius * m.linear_scale();
  bool mir = m.mirrors();
  // Angle of the image of the x axis; a mirror turns angles the other way.
  double rot = std::atan2(m.d, m.a);
  if (mir) {
    out.start_angle = norm_angle(rot - a.start_angle);
    out.end_angle = norm_angle(rot - a.end_angle);
    out.ccw = !a.ccw;
  } else {
    out.start_angle = norm_angle(rot + a.start_angle);
    out.end_angle = norm_angle(rot + a.end_angle);
  }
  return out;
}

Circle transform(const Circle &c, const Affine &m) {
  return {m.apply(c.center), c.radius * m.linear_scale()};
}

Ellipse transform(const Ellipse &el, const Affine &m) {
  Point2 minor = Point2{-el.major.y, el.major.x} * el.ratio;
  Point2 u = m.apply_vector(el.major), v = m.apply_vector(minor);
  // The images of the major and minor axes are conjugate diameters of the new ellipse. t0 is the
  // parameter at which their combination is perpendicular to its derivative, which gives the new
  // principal axes.
  double t0 = 0.5 * std::atan2(2 * dot(u, v), dot(u, u) - dot(v, v));
  Point2 maj = u * std::cos(t0) + v * std::sin(t0);
  Point2 mnr = u * -std::sin(t0) + v * std::cos(t0);
  // If the axis found is the shorter one, it is swapped with the other and t0 is moved a quarter
  // turn, so that major stays the longer axis and ratio stays at most 1.
  if (norm(mnr) > norm(maj)) {
    Point2 tmp = maj;
    maj = mnr;
    mnr = tmp * -1;
    t0 += kPi / 2;
  }
  bool full = norm_angle(el.end_param - el.start_param) <= 1e-15;
  Ellipse out;
  out.center = m.apply(el.center);
  out.major = maj;
  out.ratio = norm(maj) > 0 ? norm(mnr) / norm(maj) : 1;
  // Old parameter t maps to t - t0 when orientation is kept. When the axes come out clockwise, the
  // parameters are negated and start and end swapped so the new ellipse still runs
  // counterclockwise.
  if (cross(maj, mnr) >= 0) {
    out.start_param = norm_angle(el.start_param - t0);
    out.end_param = norm_angle(el.end_param - t0);
  } else {
    out.start_param = norm_angle(-(el.end_param - t0));
    out.end_param = norm_angle(-(el.start_param - t0));
  }
  if (full) {
    out.start_param = 0;
    out.end_param = 2 * kPi;
  }
  return out;
}

Ellipse to_ellipse(const Arc &a, const Affine &m) {
  Ellipse e;
  e.center = a.center;
  e.major = {a.radius, 0};
  e.ratio = 1;
  double sw = a.sweep();
  if (sw >= kTwoPi) {
    e.start_param = 0;
    e.end_param = kTwoPi;
  } else if (a.ccw) {
    e.start_param = a.start_angle;
    e.end_param = a.end_angle;
  } else {
    e.start_param = a.end_angle;
    e.end_param = a.start_angle;
  }
  return transform(e, m);
}

Ellipse to_ellipse(const Circle &c, const Affine &m) {
  Ellipse e;
  e.center = c.center;
  e.major = {c.radius, 0};
  return transform(e, m);
}

BulgePolyline transform(const BulgePolyline &p, const Affine &m) {
  BulgePolyline out = p;
  // A mirroring transform reverses every arc's direction, so each bulge changes sign.
  double sign = m.mirrors() ? -1 : 1;
  for (PolyVertex &v : out.vertices) {
    Point2 q = m.apply(v.p.xy());
    // Only 3D polylines map their vertex z; 2D ones carry their plan position at the elevation
    // mapped on the next line.
    v.p = {q.x, q.y, p.is3d ? m.sz * v.p.z + m.dz : v.p.z};
    v.bulge *= sign;
  }
  out.elevation = m.sz * p.elevation + m.dz;
  return out;
}

// ---- Explode ---------------------------------------------------------------------------------

std::vector<Piece> explode(const BulgePolyline &p) {
  std::vector<Piece> out;
  // Each bulged edge becomes an Arc and each straight edge a Segment, in path order.
  for (const Edge &e : to_path(p)) {
    if (e.is_arc()) {
      out.emplace_back(arc_of_edge(e));
    } else {
      out.emplace_back(Segment{e.a, e.b});
    }
  }
  return out;
}

// ---- Nearest point ---------------------------------------------------------------------------

std::optional<NearestPoint> nearest(const Path &p, Point2 q) {
  // Returns nothing for an empty path; on equal distances the earlier edge is kept.
  std::optional<NearestPoint> best;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Edge &e = p[i];
    double t = 0;
    if (!e.is_arc()) {
      Point2 a = e.a.xy(), d = e.b.xy() - a;
      double n2 = dot(d, d);
      // Projection onto the segment, clamped to its ends; a zero-length segment uses its start.
      t = n2 > 0 ? std::clamp(dot(q - a, d) / n2, 0.0, 1.0) : 0;
    } else {
      ArcGeo g = arc_geo(e);
      Point2 v = q - g.c;
      // When the query point's angle from the centre falls within the arc, its parameter there is
      // the nearest. When it does not, or the point is at the centre, the nearer end is used.
      auto on = norm(v) > 0 ? arc_param(g, std::atan2(v.y, v.x), 0) : std::nullopt;
      if (on) {
        t = *on;
      } else {
        t = distance(q, e.a.xy()) <= distance(q, e.b.xy()) ? 0 : 1;
      }
    }
    Point3 pt = edge_point(e, t);
    // Endpoints are copied exactly rather than evaluated, so rounding in edge_point cannot move
    // them.
    if (t == 0) pt = e.a;
    if (t == 1) pt = e.b;
    double d = distance(pt.xy(), q);
    if (!best || d < best->distance) best = NearestPoint{pt, d, i, t};
  }
  return best;
}

Point3 nearest(const Segment &s, Point2 q) { return nearest(to_path(s), q)->point; }
Point3 nearest(const Arc &a, Point2 q) { return nearest(to_path(a), q)->point; }
Point3 nearest(const Circle &c, Point2 q) {
  Point2 v = q - c.center.xy();
  double n = norm(v);
  // From the centre every point of the circle is equally near, so the point at angle zero is
  // returned.
  if (n == 0) return {c.center.x + c.radius, c.center.y, c.center.z};
  return with_z(c.center.xy() + v * (c.radius / n), c.center.z);
}

}  // namespace varnoth::cad::geom
