// Plane geometry of the drawing host: points, lines, arcs, circles, ellipses and polylines with
// bulges, with the measures, transforms, offsets, intersections and tests that the drawing
// commands rely on. Plain value types; nothing here knows about entities or the drawing.
//
// Conventions
// - Angles are radians, counter-clockwise from the x axis.
// - A bulge is tan(θ/4) of the included angle θ of a polyline segment: positive runs
//   counter-clockwise, negative clockwise, 0 is straight.
// - Every curve can be turned into a Path: a list of Edges (straight or bulged) in the order of
//   travel. Measures, intersections and nearest points work on paths.
// - Offset side: a positive distance offsets a circle or an arc to the larger radius, a closed
//   polyline (closed flag set, or first and last vertex together) outward, and a line or an open
//   polyline to the right of its direction of travel. A negative distance offsets to the other
//   side.
// - Intersections come in the order of travel along the first curve; points closer together
//   than the tolerance are reported once; where two curves overlap, the ends of the overlap are
//   reported.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace varnoth::cad::geom {

inline constexpr double kPi = 3.14159265358979323846;

struct Point2 {
  double x = 0;
  double y = 0;
};

struct Point3 {
  double x = 0;
  double y = 0;
  double z = 0;
  Point2 xy() const { return {x, y}; }
};

inline Point2 operator+(Point2 a, Point2 b) { return {a.x + b.x, a.y + b.y}; }
inline Point2 operator-(Point2 a, Point2 b) { return {a.x - b.x, a.y - b.y}; }
inline Point2 operator*(Point2 a, double s) { return {a.x * s, a.y * s}; }
inline Point2 operator*(double s, Point2 a) { return {a.x * s, a.y * s}; }
inline bool operator==(Point2 a, Point2 b) { return a.x == b.x && a.y == b.y; }
inline Point3 operator+(Point3 a, Point3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Point3 operator-(Point3 a, Point3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Point3 operator*(Point3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline bool operator==(Point3 a, Point3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline double dot(Point2 a, Point2 b) { return a.x * b.x + a.y * b.y; }
inline double cross(Point2 a, Point2 b) { return a.x * b.y - a.y * b.x; }
inline Point3 cross(Point3 a, Point3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double norm(Point2 a) { return std::hypot(a.x, a.y); }
inline double distance(Point2 a, Point2 b) { return norm(b - a); }
inline Point3 with_z(Point2 p, double z) { return {p.x, p.y, z}; }

// Axis-parallel box. A default box is empty; add() grows it.
struct Box2 {
  Point2 min{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  Point2 max{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  bool empty() const { return min.x > max.x || min.y > max.y; }
  void add(Point2 p);
  void add(const Box2 &b);
  bool contains(const Box2 &b) const;  // b lies inside this box (edges included)
  bool intersects(const Box2 &b) const;
  bool contains(Point2 p) const;
};

// Halfway between two points: finite wherever both are (their sum may not be).
inline Point2 midway(Point2 a, Point2 b) { return a * 0.5 + b * 0.5; }
// The box between two corners, each brought within the finite numbers.
Box2 finiteBox(Point2 a, Point2 b);
// The width and height of a box, each within the finite numbers.
Point2 boxSize(const Box2 &b);
// The box a view asked by two corners shows (a window's, or a drawing's
// extents): finiteBox of them; a box of no size (the extents of a drawing
// of one point) grown about its centre to the size of `current`, the view
// it replaces (1 by 1 where that has none).
Box2 viewBox(Point2 a, Point2 b, const Box2 &current);

struct Box3 {
  Point3 min{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
             std::numeric_limits<double>::infinity()};
  Point3 max{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity()};
  bool empty() const { return min.x > max.x || min.y > max.y; }
  void add(Point3 p);
  void add(const Box3 &b);
  Box2 xy() const;
};

// A straight line piece between two points (a 3-D line when the heights differ).
struct Segment {
  Point3 a;
  Point3 b;
};

// A circular arc in the plane z = center.z, from start_angle to end_angle, counter-clockwise
// when ccw is set (the way drawing files keep arcs), clockwise otherwise. Equal angles mean a
// full turn.
struct Arc {
  Point3 center;
  double radius = 0;
  double start_angle = 0;
  double end_angle = 0;
  bool ccw = true;
  Point3 start_point() const;
  Point3 end_point() const;
  double sweep() const;  // included angle, 0 < sweep ≤ 2π
};

struct Circle {
  Point3 center;
  double radius = 0;
};

// Ellipse or elliptical arc: centre, major semi-axis vector, ratio minor / major, and the
// parameter range (counter-clockwise, 0 … 2π for the whole ellipse).
struct Ellipse {
  Point3 center;
  Point2 major{1, 0};
  double ratio = 1;
  double start_param = 0;
  double end_param = 2 * kPi;
  Point3 point_at(double t) const;
};

struct PolyVertex {
  Point3 p;  // z is used by 3-D polylines only; a 2-D polyline takes its elevation
  double bulge = 0;
};

// A polyline as both polyline kinds hold it. A 3-D polyline ignores bulges and the elevation.
struct BulgePolyline {
  std::vector<PolyVertex> vertices;
  bool closed = false;
  double elevation = 0;
  bool is3d = false;
  // Number of segments: n − 1 when open, n when closed (the closing segment counted).
  std::size_t segment_count() const;
};

// One piece of a path: straight when bulge is 0, else an arc from a to b. An arc piece lies in
// the plane z = a.z; a straight piece may climb from a.z to b.z.
struct Edge {
  Point3 a;
  Point3 b;
  double bulge = 0;
  bool is_arc() const { return bulge != 0 && !(a.xy() == b.xy()); }
};

using Path = std::vector<Edge>;

// Pieces that explode gives: a line or an arc, in the direction of travel (a clockwise arc
// piece has ccw unset).
using Piece = std::variant<Segment, Arc>;

// ---- Conversions -----------------------------------------------------------------------------

Arc arc_of_edge(const Edge &e);  // e must be an arc piece
Path to_path(const Segment &s);
Path to_path(const Arc &a);
Path to_path(const Circle &c);
Path to_path(const BulgePolyline &p);
// Polygonal approximation with at most max_chord_angle radians per chord.
Path to_path(const Ellipse &e, double max_chord_angle = kPi / 90);

// ---- Measures --------------------------------------------------------------------------------

// Length of one polyline segment: the chord, or the arc θ·(c/2)/sin(θ/2) with θ = 4·atan|bulge|.
double bulge_segment_length(Point3 p1, Point3 p2, double bulge, bool use_z);
double length(const Segment &s);
double length(const Arc &a);
double length(const Circle &c);
double length(const Ellipse &e);
double length(const BulgePolyline &p);
double length(const Path &p);

// Signed area enclosed by the path closed from its last point back to its first by a straight
// line (an open polyline is measured as if closed); arcs included; counter-clockwise positive.
double signed_area(const Path &p);
double signed_area(const BulgePolyline &p);
// The area the drawing host reports: |signed area|.
double area(const BulgePolyline &p);
double area(const Circle &c);
double area(const Ellipse &e);
// Centroid of the area of a closed path (arcs included). Empty when the area is 0.
std::optional<Point2> centroid(const Path &p);

// ---- Boxes -----------------------------------------------------------------------------------

Box3 bbox(const Edge &e);
Box3 bbox(const Path &p);
Box3 bbox(const Segment &s);
Box3 bbox(const Arc &a);
Box3 bbox(const Circle &c);
Box3 bbox(const Ellipse &e);
Box3 bbox(const BulgePolyline &p);

// ---- Text extent -----------------------------------------------------------------------------
// A one-line text is measured by counting its characters: a full-width character (CJK
// ideographs, kana, hangul, full-width forms and punctuation) counts 1, any other character
// 0.7, so the width is height × width factor × (full + 0.7·half). Control codes %%d, %%p and
// %%c count as one half-width character, %%o, %%u and %%k count nothing, %%% is a "%". The
// box runs from the base line up to the text height.
double text_width_units(std::string_view utf8);
// The code point at s[i] of UTF-8 text, i moved past it (a byte that starts no sequence is
// taken as it is).
int utf8_next(std::string_view s, std::size_t &i);
// Calls f with each character a one-line text shows: its codes %%d, %%p and %%c as their signs
// (°, ±, Ø), %%% as "%", and %%o, %%u and %%k as nothing.
template <class F>
void for_each_shown_char(std::string_view s, F f) {
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '%' && i + 2 < s.size() && s[i + 1] == '%') {
      const char c = static_cast<char>(s[i + 2] | 0x20);
      const char32_t sign = c == 'd'          ? U'\u00B0'
                            : c == 'p'        ? U'\u00B1'
                            : c == 'c'        ? U'\u00D8'
                            : s[i + 2] == '%' ? U'%'
                                              : 0;
      if (sign || c == 'o' || c == 'u' || c == 'k') {
        if (sign) f(sign);
        i += 3;
        continue;
      }
    }
    f(static_cast<char32_t>(utf8_next(s, i)));
  }
}
double text_width(std::string_view utf8, double height, double width_factor);
// Whether a character is full-width (CJK ideographs, kana, hangul, full-width forms and
// punctuation).
bool full_width(int codepoint);
// The width of a text in text heights at width factor 1 as the face drawing a style's font
// files ("font|big font", "" the drawing's own face) sets it, by the measure the drawing's view
// installs (set_text_measure), so that a line laid out here is as long as it is drawn; with
// none installed, text_width_units. Codes %%d, %%p, %%c and %%% count as their signs.
using TextMeasure = double (*)(std::string_view utf8, std::string_view font_files);
void set_text_measure(TextMeasure measure);
double text_advance_units(std::string_view utf8, std::string_view font_files);
// One paragraph of a multi-line text in its lines at the reference width, as CAD wraps them:
// at spaces (which go with the break) and between Chinese characters, never inside a word of
// other letters or digits ("5,98" stays whole); a word wider than the width stands alone on
// its line. `measure` gives a piece's width in the width's units (pieces side by side as wide
// as their widths added). The lines keep no blanks at their ends.
std::vector<std::string> wrap_paragraph(std::string_view utf8, double width,
                                        const std::function<double(std::string_view)> &measure);
// The four corners of the text box: lower-left at base_left, rotated by rotation about it,
// in the order lower-left, lower-right, upper-right, upper-left.
std::array<Point3, 4> text_corners(Point3 base_left, double width, double height, double rotation,
                                   double oblique = 0);

// ---- Transforms ------------------------------------------------------------------------------

// x' = a·x + b·y + c, y' = d·x + e·y + f, z' = sz·z + dz.
struct Affine {
  double a = 1, b = 0, c = 0;
  double d = 0, e = 1, f = 0;
  double sz = 1, dz = 0;

  static Affine translation(Point3 delta);
  static Affine rotation(Point2 base, double angle);
  static Affine scaling(Point3 base, double factor);  // z scaled too
  static Affine scaling(Point2 base, double sx, double sy);
  static Affine mirror(Point2 p1, Point2 p2);
  // Block placement: scale (sx, sy, sz), rotate by angle, then move to the insertion point.
  static Affine placement(Point3 insertion, double sx, double sy, double sz, double angle);

  Point2 apply(Point2 p) const;
  Point3 apply(Point3 p) const;
  Point2 apply_vector(Point2 v) const;
  double det() const { return a * e - b * d; }
  bool mirrors() const { return det() < 0; }
  bool is_identity() const {
    return a == 1 && b == 0 && c == 0 && d == 0 && e == 1 && f == 0 && sz == 1 && dz == 0;
  }
  // True when lengths scale the same in every direction (rotation, uniform scale, mirror).
  bool is_similarity() const;
  double linear_scale() const;  // √|det|
};

// this ∘ other: apply other first, then this.
Affine operator*(const Affine &lhs, const Affine &rhs);
// The transform that takes back what m places (heights too); empty where m flattens the plan
// (a determinant of 0, or none that is finite).
std::optional<Affine> inverted(const Affine &m);

// ---- Object coordinate systems ---------------------------------------------------------------

// The axes of the object coordinate system of an extrusion direction by the arbitrary axis
// rule, in world coordinates: x = Wy × N where N lies within 1/64 of the world's z axis,
// else Wz × N; y = N × x; z the unit normal. A normal of no length is the world's z.
struct OcsAxes {
  Point3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
};
OcsAxes ocs_axes(Point3 normal);
// Whether object coordinates of this normal are world coordinates (a normal of no length or
// not finite counts as the world's z).
bool is_world_normal(Point3 normal);
// The world point of the object point p.
Point3 ocs_to_world(const OcsAxes &axes, Point3 p);
// Object coordinates at the height `elevation` of the object system, as they stand in plan:
// the world x and y of (x, y, elevation); z' = z.
Affine ocs_to_plan(Point3 normal, double elevation = 0);

Segment transform(const Segment &s, const Affine &m);
Point3 transform(Point3 p, const Affine &m);
// For a similarity; any other transform takes the mean scale (use to_ellipse for those).
Arc transform(const Arc &a, const Affine &m);
Circle transform(const Circle &c, const Affine &m);
Ellipse transform(const Ellipse &e, const Affine &m);
Ellipse to_ellipse(const Arc &a, const Affine &m);
Ellipse to_ellipse(const Circle &c, const Affine &m);
// Vertices transformed; bulges change sign under a mirror. Bulges are kept as they are under
// a transform that is not a similarity (an approximation: the arcs would become ellipses).
BulgePolyline transform(const BulgePolyline &p, const Affine &m);

// ---- Splines through fit points --------------------------------------------------------------

// A B-spline by its control points and knots.
struct BSpline {
  int degree = 3;
  std::vector<Point3> control;
  std::vector<double> knots;
};
// The cubic B-spline through the fit points, as CAD makes a spline that keeps only its fit
// points: parameters by chord length from 0 to 1, the inner knots at the inner points'
// parameters, and at each end the first derivative along the tangent given, as long as the
// chords together (a tangent of no length: none given; then along the parabola through the
// three points at that end). A point repeating the one before counts once. Empty for fewer
// than two distinct points.
std::optional<BSpline> spline_through(const std::vector<Point3> &fit, Point3 start_tangent = {},
                                      Point3 end_tangent = {});
// The closed (periodic) cubic B-spline through the fit points, as CAD makes a closed spline
// that keeps only its fit points: parameters by chord length round the loop from 0 to 1 (back
// at the first point), the curve smooth (its second derivative too) where it closes. A point
// repeating the one before, and a last point repeating the first, count once. Its control
// points wrap: the last three repeat the first three, its knots run on past both ends by the
// loop's spacing. Empty for fewer than three distinct points.
std::optional<BSpline> closed_spline_through(const std::vector<Point3> &fit);
// The point of the B-spline (of degree 3 at most) at parameter t, within its knots' range.
Point3 point_at(const BSpline &s, double t);

// ---- Explode ---------------------------------------------------------------------------------

// The segments of a polyline in order, the closing segment last when closed: a line for a
// straight (or zero-length) segment, an arc for a bulged one. Zero-length segments are kept.
std::vector<Piece> explode(const BulgePolyline &p);

// ---- Nearest point ---------------------------------------------------------------------------

struct NearestPoint {
  Point3 point;          // on the curve; height interpolated along 3-D lines by plan distance
  double distance = 0;   // plan distance from the query point
  std::size_t edge = 0;  // index of the edge in the path
  double param = 0;      // 0 … 1 along the edge
};

// The point of the path nearest to q in plan; ties go to the earlier edge.
std::optional<NearestPoint> nearest(const Path &p, Point2 q);
Point3 nearest(const Segment &s, Point2 q);
Point3 nearest(const Arc &a, Point2 q);
Point3 nearest(const Circle &c, Point2 q);

// ---- Intersections ---------------------------------------------------------------------------

// Intersections of two edges, ordered along the first.
std::vector<Point3> intersect(const Edge &e1, const Edge &e2);
// All intersections of two paths (neither extended), ordered along the first path, each
// reported once. The z of a point is taken from the first path.
std::vector<Point3> intersect(const Path &p1, const Path &p2);
// Whether the paths meet: intersect() would find a point. Stops at the first.
bool meet(const Path &p1, const Path &p2);
// A path with itself: crossings between non-adjacent edges.
std::vector<Point3> self_intersections(const Path &p);

// ---- Offset ----------------------------------------------------------------------------------

std::optional<Segment> offset(const Segment &s, double distance);
std::optional<Arc> offset(const Arc &a, double distance);
std::optional<Circle> offset(const Circle &c, double distance);
std::optional<BulgePolyline> offset(const BulgePolyline &p, double distance);
// Offset so that the copy passes through the point (its plan distance from the curve, on its
// side). Empty when the point lies on the curve or the copy would vanish.
std::optional<Segment> offset_through(const Segment &s, Point2 through);
std::optional<Arc> offset_through(const Arc &a, Point2 through);
std::optional<Circle> offset_through(const Circle &c, Point2 through);
std::optional<BulgePolyline> offset_through(const BulgePolyline &p, Point2 through);
// The signed distance that offset() takes to pass through the point.
double offset_distance_through(const BulgePolyline &p, Point2 through);

// ---- Point in polygon ------------------------------------------------------------------------

enum class Location { kOutside, kBoundary, kInside };
// Where q lies with respect to the area enclosed by the path (closed by a straight line when
// its ends differ), arcs included, by the even-odd rule. kBoundary within tol of the outline.
Location locate(const Path &polygon, Point2 q, double tol = 1e-9);
bool inside_or_on(const Path &polygon, Point2 q);

// ---- Tests between paths and areas (selection) ---------------------------------------------

// True when some part of the path lies inside the region of the closed polygon or on its
// outline.
bool touches_polygon(const Path &path, const Path &polygon);
// True when every part of the path lies inside the closed polygon or on its outline.
bool within_polygon(const Path &path, const Path &polygon);
// True when every part of the path lies inside the closed polygon and none on its outline.
bool strictly_within_polygon(const Path &path, const Path &polygon);
Path polygon_path(const std::vector<Point2> &points);  // closed straight outline
Path box_path(const Box2 &b);

}  // namespace varnoth::cad::geom
