/*
 * Turns a drawing's entities into forms an R12 DXF file can hold, and records how the source file
 * spelt table names so they can be written back the same way. r12Forms walks model space, paper
 * space and every block. It leaves R12 kinds and records kept as read alone. Maker rebuilds
 * lightweight polylines, multi-line text, ellipses, splines, hatches, images, wipeouts and leaders
 * as POLYLINE chains, TEXT lines, or an anonymous block plus an INSERT, and kinds with no R12 form
 * are listed as unheld. r12Groups strips the groups later versions added from a record.
 * noteNameSpellings fills the spelling map that nameAsSpelt later reads.
 */
#include "cad/model/dxf_r12.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <set>

#include "cad/model/dxf_codec.h"
#include "cad/model/dxf_reader.h"
#include "cad/model/name_fold.h"
#include "common/fields.h"

namespace varnoth::cad {

namespace {

constexpr double kPi = std::numbers::pi;

// Groups that later versions added to the records R12 has: owners and
// hard owners, material, lineweight, plot style, true colour, transparency,
// shadows, proxy graphics, the layer's plot flag.
bool laterGroup(int code) {
  // r12Groups drops any group this returns true for, except the record's type at index 0; codes
  // 420 to 459 are caught by the range test below, and every other code is kept.
  switch (code) {
    case 100:
    case 160:
    case 284:
    case 290:
    case 310:
    case 330:
    case 347:
    case 348:
    case 360:
    case 370:
    case 380:
    case 390:
    case 92:
      return true;
    default:
      return code >= 420 && code <= 459;
  }
}

// Reads x from the pair at i. It takes y from the next pair only when that pair's code is 10
// higher, and z from the pair after only when its code is 20 higher; a coordinate not found keeps
// what a default Point3 holds, and z is looked for at i+2 even when y was absent.
Point3 pointAt(const Pairs &p, size_t i) {
  Point3 r;
  r.x = parseReal(p[i].value);
  if (i + 1 < p.size() && p[i + 1].code == p[i].code + 10) r.y = parseReal(p[i + 1].value);
  if (i + 2 < p.size() && p[i + 2].code == p[i].code + 20) r.z = parseReal(p[i + 2].value);
  return r;
}

// Uses the first pair with this code; `def` is returned when the record has none, e.g. the normal
// falls back to (0,0,1) at the callers.
Point3 pointOf(const Record &r, int code, Point3 def = {}) {
  const int i = r.indexOf(code);
  return i < 0 ? def : pointAt(r.pairs(), static_cast<size_t>(i));
}

// Every point of a group code before the extended data, in order.
std::vector<Point3> pointsOf(const Record &r, int code) {
  std::vector<Point3> out;
  const Pairs &p = r.pairs();
  const size_t end = static_cast<size_t>(r.xdataStart());
  // Starts at 1 so the record's type pair at index 0 is never read as a point.
  for (size_t i = 1; i < end; ++i)
    if (p[i].code == code) out.push_back(pointAt(p, i));
  return out;
}

Point3 add(Point3 a, Point3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3 mul(Point3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
Point3 cross(Point3 a, Point3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The points of an arc from `a` to `b` with this bulge, `a` left out.
void appendBulge(std::vector<Point3> &out, Point3 a, Point3 b, double bulge) {
  // The bulge is the tangent of a quarter of the sweep. With bulge 1 and a chord of 2, sweep =
  // 4·atan(1) = π, radius = 2/(2·sin(π/2)) = 1, and h = cos(π/2) = 0, so the centre is the chord's
  // midpoint. A bulge within 1e-12 of zero, or a zero chord, gives only the straight step to b.
  if (std::abs(bulge) > 1e-12) {
    const double sweep = 4 * std::atan(bulge);
    const double dx = b.x - a.x, dy = b.y - a.y, chord = std::hypot(dx, dy);
    if (chord > 0) {
      const double radius = chord / (2 * std::sin(std::abs(sweep) / 2));
      const double h = radius * std::cos(sweep / 2) * (sweep > 0 ? 1 : -1);
      // The centre lies h along the chord's left-hand normal (-dy, dx)/chord from the midpoint; a
      // negative sweep flips h to the right side. Every arc point takes a's height.
      const Point3 c{(a.x + b.x) / 2 - dy / chord * h, (a.y + b.y) / 2 + dx / chord * h, a.z};
      const double start = std::atan2(a.y - c.y, a.x - c.x);
      // One segment per π/32 of sweep, and at least two, so a half circle gives 32 segments:
      // points k = 1 to 31 here, then b below.
      const int n = std::max(2, static_cast<int>(std::ceil(std::abs(sweep) / (kPi / 32))));
      for (int k = 1; k < n; ++k) {
        const double t = start + sweep * k / n;
        out.push_back(
            {c.x + std::abs(radius) * std::cos(t), c.y + std::abs(radius) * std::sin(t), a.z});
      }
    }
  }
  // b is appended in every case, so chained calls build a ring without repeating shared vertices.
  out.push_back(b);
}

// Builds R12 record lists. Each record is one Pairs; an entity's form is the vector of its
// records. Hatch blocks are collected in `blocks`, and `names_` keeps the generated block names
// unique across the whole run.
class Maker {
 public:
  // Seeds the taken names with every existing block name in upper case, so the anonymous names
  // made in hatch() never collide with one.
  Maker(const Drawing &d, std::uint64_t seed) : d_(d), seed_(seed) {
    for (const auto &b : d.blocks()) names_.insert(UpperAscii(b->name()));
  }

  // A record's first groups: type, handle, and the entity's layer,
  // linetype, colour and space.
  Pairs head(const char *type, const Entity *from) {
    // The layout is fixed: type at 0, handle at 1 when seed_ is nonzero, then layer. hatch() and
    // r12Forms rely on these positions.
    Pairs p{{0, type}};
    if (seed_ != 0) p.push_back({5, handleText(nextHandle())});
    // Records with no entity, such as block headers and hatch pieces, go on layer "0" with no
    // linetype, colour or space groups.
    if (!from) {
      p.push_back({8, "0"});
      return p;
    }
    p.push_back({8, from->layer()});
    for (int code : {6, 62, 67})
      if (from->has(code)) p.push_back({code, from->str(code)});
    return p;
  }
  // A record's extended data, put at the end of its first record.
  static void appendXData(Pairs &p, const Entity &e) {
    const Pairs &g = e.pairs();
    // Copies everything from the entity's extended-data start to its end unchanged. The caller
    // must call this last, since nothing may follow extended data in a record.
    p.insert(p.end(), g.begin() + e.xdataStart(), g.end());
  }

  // A polyline through the points: 2-D at their common height, else 3-D.
  std::vector<Pairs> polyline(const Entity *from, const std::vector<Point3> &pts, bool closed,
                              int flags = 0) {
    // pts must not be empty, because front() is read. Every caller ensures at least two points.
    const bool flat =
        std::all_of(pts.begin(), pts.end(), [&](const Point3 &p) { return p.z == pts.front().z; });
    std::vector<Pairs> out;
    Pairs p = head("POLYLINE", from);
    p.insert(p.end(), {{66, "1"}, {10, "0"}, {20, "0"}, {30, dxfReal(flat ? pts.front().z : 0)}});
    // Bit 1 marks the polyline closed and bit 8 marks it 3-D; `flags` is ORed in. A 3-D polyline's
    // header keeps height 0, and its vertices carry flag 32.
    p.push_back({70, std::to_string((closed ? 1 : 0) | (flat ? 0 : 8) | flags)});
    out.push_back(std::move(p));
    for (const Point3 &v : pts) {
      Pairs q = head("VERTEX", from);
      q.insert(q.end(), {{10, dxfReal(v.x)}, {20, dxfReal(v.y)}, {30, dxfReal(v.z)}});
      q.push_back({70, flat ? "0" : "32"});
      out.push_back(std::move(q));
    }
    out.push_back(head("SEQEND", from));
    return out;
  }

  std::vector<Pairs> lwpolyline(const LwPolyline &lw) {
    const auto o = lw.outline();
    std::vector<Pairs> out;
    Pairs p = head("POLYLINE", &lw);
    // The lightweight polyline's elevation becomes both the header height and each vertex's z.
    p.insert(p.end(), {{66, "1"}, {10, "0"}, {20, "0"}, {30, dxfReal(o.elevation)}});
    if (lw.has(39)) p.push_back({39, lw.str(39)});
    // Bit 128 carries the linetype-generation setting over.
    p.push_back({70, std::to_string((o.closed ? 1 : 0) | (lw.linetypeGeneration() ? 128 : 0))});
    const double width = lw.constantWidth();
    // A constant width goes into the header's default start and end widths. Per-vertex widths are
    // then written only when no constant width is set and a vertex has a nonzero width.
    if (width != 0) p.insert(p.end(), {{40, dxfReal(width)}, {41, dxfReal(width)}});
    for (int code : {210, 220, 230})
      if (lw.has(code)) p.push_back({code, lw.str(code)});
    // Extended data goes on the POLYLINE record only, not on its vertices.
    appendXData(p, lw);
    out.push_back(std::move(p));
    for (const LwVertex &v : o.vertices) {
      Pairs q = head("VERTEX", &lw);
      q.insert(q.end(), {{10, dxfReal(v.x)}, {20, dxfReal(v.y)}, {30, dxfReal(o.elevation)}});
      if (width == 0 && (v.startWidth != 0 || v.endWidth != 0))
        q.insert(q.end(), {{40, dxfReal(v.startWidth)}, {41, dxfReal(v.endWidth)}});
      // A zero bulge is left out, because a missing bulge reads as zero.
      if (v.bulge != 0) q.push_back({42, dxfReal(v.bulge)});
      q.push_back({70, "0"});
      out.push_back(std::move(q));
    }
    out.push_back(head("SEQEND", &lw));
    return out;
  }

  // TEXT lines where the multi-line text's lines stand, aligned as its
  // attachment point aligns them.
  std::vector<Pairs> mtext(const MText &m) {
    std::vector<std::string> lines(1);
    // mtextPlain's output is split at each '\n', and carriage returns are dropped. A text with no
    // newline gives one line.
    for (char ch : mtextPlain(m.text())) {
      if (ch == '\n')
        lines.emplace_back();
      else if (ch != '\r')
        lines.back() += ch;
    }
    // A non-positive height falls back to 2.5. Line pitch is 5/3 of the height times the spacing
    // factor in group 44, e.g. 2.5 × 5/3 × 1 ≈ 4.167.
    const double h = m.height() > 0 ? m.height() : 2.5;
    const double spacing = h * 5.0 / 3.0 * m.real(44, 1);
    const double angle = m.rotation();
    const int a = std::clamp(m.attachment(), 1, 9);
    // Attachment 1 to 9 is read row by row: column 0/1/2 is left, centre or right, and row 0/1/2
    // is top, middle or bottom. Out-of-range values are clamped first.
    const int column = (a - 1) % 3, row = (a - 1) / 3;
    const double block = h + spacing * static_cast<double>(lines.size() - 1);
    const double shift = row == 0 ? 0 : row == 1 ? block / 2 : block;
    // `up` is the rotated y axis, so moving by -down along it steps down the page whatever the
    // rotation.
    const Point3 at = m.position(), up{-std::sin(angle), std::cos(angle), 0};
    const TableEntry *style =
        m.drawing() ? m.drawing()->tableEntry("STYLE", m.styleName()) : nullptr;
    // The style's width factor applies only when it is positive; without a drawing or a style
    // entry it is 1.
    const double width = style && style->real(41, 1) > 0 ? style->real(41, 1) : 1;
    std::vector<Pairs> out;
    for (size_t i = 0; i < lines.size(); ++i) {
      // Empty lines emit no TEXT but still take their pitch, because i keeps counting.
      if (lines[i].empty()) continue;
      const double down = h + spacing * static_cast<double>(i) - shift;
      const Point3 p = add(at, mul(up, -down));
      Pairs t = head("TEXT", &m);
      t.insert(t.end(), {{10, dxfReal(p.x)}, {20, dxfReal(p.y)}, {30, dxfReal(p.z)}});
      t.push_back({40, dxfReal(h)});
      t.push_back({1, lines[i]});
      if (angle != 0) t.push_back({50, dxfReal(angle * 180 / kPi)});
      // A multi-line text is drawn in its style's width, a text in its own.
      if (width != 1) t.push_back({41, dxfReal(width)});
      if (m.has(7)) t.push_back({7, m.styleName()});
      if (column != 0) {
        // Group 72 is set to the column (1 centre, 2 right). The second alignment point must then
        // be given, and it is set to the same spot as the first.
        t.push_back({72, std::to_string(column)});
        t.insert(t.end(), {{11, dxfReal(p.x)}, {21, dxfReal(p.y)}, {31, dxfReal(p.z)}});
      }
      // Extended data is attached only to the first TEXT written. An mtext whose lines are all
      // empty yields an empty form.
      if (out.empty()) appendXData(t, m);
      out.push_back(std::move(t));
    }
    return out;
  }

  std::vector<Pairs> ellipse(const Ellipse &e) {
    const Point3 c = e.center(), major = e.majorAxis();
    // The minor axis is the normal crossed with the major axis, scaled by the ratio. With no group
    // 210 the normal is (0,0,1).
    const Point3 minor = mul(cross(pointOf(e, 210, {0, 0, 1}), major), e.ratio());
    double t0 = e.startParameter(), t1 = e.endParameter();
    while (t1 <= t0) t1 += 2 * kPi;
    // End parameters are raised by whole turns until they pass the start, so equal start and end
    // (0 and 0) count as a full ellipse.
    const bool full = std::abs(t1 - t0 - 2 * kPi) < 1e-9;
    const int n = std::max(4, static_cast<int>(std::ceil((t1 - t0) / (kPi / 32))));
    std::vector<Point3> pts;
    // A full turn gives 64 segments and 64 points, because the closing point would repeat the
    // first and the polyline is flagged closed instead. A partial arc keeps both ends, n+1 points.
    for (int k = 0; k <= (full ? n - 1 : n); ++k) {
      const double t = t0 + (t1 - t0) * k / n;
      pts.push_back(add(c, add(mul(major, std::cos(t)), mul(minor, std::sin(t)))));
    }
    return polyline(&e, pts, full);
  }

  std::vector<Pairs> spline(const Spline &s) {
    const std::vector<Point3> ctrl = s.controlPoints();
    const std::vector<double> knots = s.knots();
    std::vector<double> w = s.weights();
    const int p = s.degree();
    const size_t n = ctrl.size();
    std::vector<Point3> pts;
    // Evaluation needs more control points than the degree and exactly n+p+1 knots. Otherwise the
    // fit points are drawn, or the control points when there are none.
    if (n > static_cast<size_t>(p) && p >= 1 && knots.size() == n + p + 1) {
      // Mismatched weights are replaced by 1, which makes the curve non-rational.
      if (w.size() != n) w.assign(n, 1.0);
      // The valid parameter range runs from knot p to knot n. Four control points of degree 3 with
      // 8 knots give [knots[3], knots[4]], sampled 32 times into 33 points.
      const double u0 = knots[p], u1 = knots[n];
      const int samples = static_cast<int>(std::min<size_t>(n * 8, 4000));
      for (int k = 0; k <= samples; ++k) {
        const double u = u0 + (u1 - u0) * k / samples;
        // The knot span holding u, then de Boor's steps in homogeneous points.
        size_t span = static_cast<size_t>(p);
        while (span + 1 < n && knots[span + 1] <= u) ++span;
        // Control points are lifted to (x·w, y·w, z·w, w) so the same affine steps handle rational
        // curves.
        std::vector<std::array<double, 4>> d(p + 1);
        for (int j = 0; j <= p; ++j) {
          const Point3 &c = ctrl[span - p + j];
          const double wj = w[span - p + j];
          d[j] = {c.x * wj, c.y * wj, c.z * wj, wj};
        }
        for (int r = 1; r <= p; ++r)
          for (int j = p; j >= r; --j) {
            // The span search stops at n-1, so u = u1 stays in the last real span instead of
            // running past the control points.
            const size_t i = span - p + j;
            const double den = knots[i + p - r + 1] - knots[i];
            // A zero-length knot interval, from repeated knots, gives alpha 0 instead of dividing
            // by zero.
            const double alpha = den == 0 ? 0 : (u - knots[i]) / den;
            for (int c = 0; c < 4; ++c) d[j][c] = (1 - alpha) * d[j - 1][c] + alpha * d[j][c];
          }
        // The projection back divides by the blended weight; a zero weight is treated as 1.
        const double wu = d[p][3] == 0 ? 1 : d[p][3];
        pts.push_back({d[p][0] / wu, d[p][1] / wu, d[p][2] / wu});
      }
    } else {
      pts = s.fitPoints().empty() ? ctrl : s.fitPoints();
    }
    if (pts.empty()) return {};
    // Flag bit 1 closes the polyline only when the ends differ, so a curve that already returns to
    // its start gets no doubled vertex.
    return polyline(&s, pts, (s.flags() & 1) != 0 && !(pts.front() == pts.back()));
  }

  // The frame of an image or wipeout: its clip boundary where it has one.
  std::vector<Pairs> frame(const Entity &e) {
    // Group 10 is the corner, 11 and 12 are one pixel's step along u and v, 13 is the size in
    // pixels (1 × 1 when absent), and 14 holds the clip points.
    const Point3 at = pointOf(e, 10), u = pointOf(e, 11), v = pointOf(e, 12);
    const Point3 size = pointOf(e, 13, {1, 1, 0});
    std::vector<Point3> clip = pointsOf(e, 14);
    auto world = [&](double x, double y) {
      // Clip points are in pixel coordinates with y counting down from the top and pixel centres
      // at whole numbers. With size.y 100, the clip point (-0.5, -0.5) maps to at + v·100, the
      // top-left corner.
      return add(at, add(mul(u, x + 0.5), mul(v, size.y - y - 0.5)));
    };
    std::vector<Point3> pts;
    if (clip.size() == 2) {
      // Two clip points are opposite corners of a rectangle, and they are widened to its four
      // corners.
      clip = {clip[0], {clip[1].x, clip[0].y, 0}, clip[1], {clip[0].x, clip[1].y, 0}};
    }
    if (clip.size() >= 3) {
      // A repeated closing point is dropped because the polyline is flagged closed.
      if (clip.front() == clip.back()) clip.pop_back();
      for (const Point3 &c : clip) pts.push_back(world(c.x, c.y));
    } else {
      // Without a usable clip, the frame is the image's full rectangle.
      pts = {at, add(at, mul(u, size.x)), add(at, add(mul(u, size.x), mul(v, size.y))),
             add(at, mul(v, size.y))};
    }
    return polyline(&e, pts, true);
  }

  std::vector<Pairs> leader(const Entity &e) {
    const std::vector<Point3> pts = pointsOf(e, 10);
    // Fewer than two vertices give no form at all.
    if (pts.size() < 2) return {};
    return polyline(&e, pts, false);
  }

  // The hatch as an anonymous block of its pattern's lines, or of solids
  // for a fill, in its plane's coordinates, inserted in its plane where it
  // stands.
  std::vector<Pairs> hatch(const Hatch &h) {
    // Each loop becomes a ring of points in the hatch's object coordinates; rings with fewer than
    // 3 points are dropped.
    std::vector<std::vector<Point3>> rings;
    for (const HatchLoop &loop : h.loops()) {
      std::vector<Point3> ring;
      if (loop.isPolyline) {
        const size_t n = loop.vertices.size();
        for (size_t i = 0; i < n; ++i) {
          const LwVertex &a = loop.vertices[i];
          if (ring.empty()) ring.push_back({a.x, a.y, 0});
          // An open polyline loop stops at its last vertex. A closed one goes back to vertex 0,
          // which appears again at the ring's end.
          if (i + 1 == n && !loop.closed) break;
          const LwVertex &b = loop.vertices[(i + 1) % n];
          appendBulge(ring, {a.x, a.y, 0}, {b.x, b.y, 0}, a.bulge);
        }
      } else {
        for (const HatchEdge &e : loop.edges) {
          // Edge type 2 is an arc and type 1 a line; other edge types add nothing to the ring.
          if (e.type == 2) {
            double s = e.startAngle, t = e.endAngle;
            while (t <= s) t += 2 * kPi;
            const int n = std::max(2, static_cast<int>(std::ceil((t - s) / (kPi / 32))));
            for (int k = 0; k <= n; ++k) {
              const double a = s + (t - s) * k / n;
              // A clockwise arc is drawn by mirroring y about the centre's height, with angles
              // measured as given.
              ring.push_back({e.center.x + e.radius * std::cos(a),
                              e.center.y + e.radius * std::sin(a) * (e.ccw ? 1 : -1), 0});
            }
          } else if (e.type == 1) {
            ring.push_back(e.start);
            ring.push_back(e.end);
          }
        }
      }
      if (ring.size() >= 3) rings.push_back(std::move(ring));
    }
    std::vector<Pairs> body;
    // Group 450 is enough on its own to treat the hatch as a fill.
    const bool solid = h.solidFill() || equalsNoCase(h.patternName(), "SOLID") || h.has(450);
    if (solid)
      fill(rings, body);
    else
      pattern(h, rings, body);
    // A pattern the hatch holds no lines of keeps its outline.
    if (body.empty())
      for (const auto &r : rings)
        for (Pairs &q : polyline(nullptr, r, true)) {
          // POLYLINE and VERTEX records get colour 0 right after the layer, at index 3 when a
          // handle is present and 2 otherwise. SEQEND is left as it is.
          if (q.front().value != "SEQEND") q.insert(q.begin() + (seed_ != 0 ? 3 : 2), {62, "0"});
          body.push_back(std::move(q));
        }
    if (body.empty()) return {};
    std::string name;
    // Tries *X1, *X2 and so on until it finds an upper-case name not yet taken, then reserves it,
    // so later hatches skip it.
    for (long k = 1; name.empty() || names_.count(name); ++k) name = "*X" + std::to_string(k);
    names_.insert(name);
    std::vector<Pairs> def;
    Pairs begin = head("BLOCK", nullptr);
    // Flag 70 = 1 marks the block anonymous, and its base point is the origin, so block
    // coordinates equal the hatch's own.
    begin.insert(begin.end(), {{2, name}, {70, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, name}});
    def.push_back(std::move(begin));
    for (auto &r : body) def.push_back(std::move(r));
    def.push_back(head("ENDBLK", nullptr));
    blocks.push_back(std::move(def));
    // The block holds the hatch's object coordinates; the reference stands in
    // the hatch's plane (its normal, its height), so that it is drawn where
    // the hatch was.
    Pairs ins = head("INSERT", &h);
    // The INSERT is placed at the origin raised to the hatch's elevation.
    ins.insert(ins.end(), {{2, name}, {10, "0"}, {20, "0"}, {30, dxfReal(h.elevation())}});
    const Point3 normal = pointOf(h, 210, {0, 0, 1});
    // The normal is written only when it differs from (0,0,1). Components the hatch holds are
    // copied as their text; missing ones are formatted.
    if (!(normal == Point3{0, 0, 1})) {
      const double n[3] = {normal.x, normal.y, normal.z};
      for (int k = 0; k < 3; ++k) {
        const int code = 210 + 10 * k;
        ins.push_back({code, h.has(code) ? h.str(code) : dxfReal(n[k])});
      }
    }
    appendXData(ins, h);
    // The hatch's form is this one INSERT; its block goes to `blocks`.
    return {ins};
  }

  // The block definitions made by hatch(), each as BLOCK, its body records and ENDBLK, in the
  // order they were made.
  std::vector<std::vector<Pairs>> blocks;

 private:
  // The edges of the rings: each from its lower to its upper end.
  struct Edge {
    // Holds y0 < y1 always, since edgesOf skips horizontal edges and orders the ends. That keeps
    // xAt from dividing by zero.
    double x0, y0, x1, y1;
    double xAt(double y) const { return x0 + (x1 - x0) * (y - y0) / (y1 - y0); }
  };
  static std::vector<Edge> edgesOf(const std::vector<std::vector<Point3>> &rings) {
    std::vector<Edge> out;
    for (const auto &r : rings)
      for (size_t i = 0; i < r.size(); ++i) {
        Point3 a = r[i], b = r[(i + 1) % r.size()];
        // Horizontal edges, including zero-length ones from repeated points, never cross a scan
        // line and are left out.
        if (a.y == b.y) continue;
        if (a.y > b.y) std::swap(a, b);
        out.push_back({a.x, a.y, b.x, b.y});
      }
    return out;
  }
  // Where a line at height y crosses the edges, in order.
  static std::vector<double> crossings(const std::vector<Edge> &edges, double y) {
    std::vector<double> xs;
    for (const Edge &e : edges)
      if (y >= e.y0 && y < e.y1) xs.push_back(e.xAt(y));
    std::sort(xs.begin(), xs.end());
    return xs;
  }

  // Solids filling the rings (even-odd), band by band between the heights
  // of their corners.
  void fill(const std::vector<std::vector<Point3>> &rings, std::vector<Pairs> &out) {
    // Band limits are every distinct edge end height. No edge starts or ends inside a band, so
    // each edge either spans a whole band or misses it.
    const std::vector<Edge> edges = edgesOf(rings);
    std::vector<double> ys;
    for (const Edge &e : edges) ys.insert(ys.end(), {e.y0, e.y1});
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    for (size_t b = 0; b + 1 < ys.size(); ++b) {
      const double y0 = ys[b], y1 = ys[b + 1], mid = (y0 + y1) / 2;
      std::vector<const Edge *> in;
      for (const Edge &e : edges)
        if (e.y0 <= y0 && e.y1 >= y1) in.push_back(&e);
      std::sort(in.begin(), in.end(),
                [mid](const Edge *a, const Edge *b) { return a->xAt(mid) < b->xAt(mid); });
      // Taking edges in pairs (0,1), (2,3) and so on after sorting by x at mid-band fills by the
      // even-odd rule.
      for (size_t i = 0; i + 1 < in.size(); i += 2) {
        Pairs s = head("SOLID", nullptr);
        s.push_back({62, "0"});
        // The corners go bottom-left, bottom-right, top-left, top-right, the crossed order a SOLID
        // needs for its third and fourth points to close a quadrilateral.
        const double pts[4][2] = {{in[i]->xAt(y0), y0},
                                  {in[i + 1]->xAt(y0), y0},
                                  {in[i]->xAt(y1), y1},
                                  {in[i + 1]->xAt(y1), y1}};
        for (int c = 0; c < 4; ++c)
          s.insert(s.end(),
                   {{10 + c, dxfReal(pts[c][0])}, {20 + c, dxfReal(pts[c][1])}, {30 + c, "0"}});
        out.push_back(std::move(s));
      }
    }
  }

  // The lines of the hatch's pattern inside the rings (even-odd).
  void pattern(const Hatch &h, const std::vector<std::vector<Point3>> &rings,
               std::vector<Pairs> &out) {
    const Pairs &p = h.pairs();
    const size_t end = static_cast<size_t>(h.xdataStart());
    // This caps the number of records in `out`, counting all pattern lines together, so a tiny
    // pattern spacing cannot run unbounded.
    constexpr size_t kMostPieces = 200000;
    for (size_t i = 1; i < end; ++i) {
      // Each pattern line family starts at group 53 (its angle in degrees). Its 43/44 base, 45/46
      // offset and 49 dashes follow until the next 53, a 47 or a 98.
      if (p[i].code != 53) continue;
      const double angle = parseReal(p[i].value) * kPi / 180;
      double bx = 0, by = 0, ox = 0, oy = 0;
      std::vector<double> dashes;
      size_t k = i + 1;
      for (; k < end && p[k].code != 53 && p[k].code != 47 && p[k].code != 98; ++k) {
        const double v = parseReal(p[k].value);
        if (p[k].code == 43) bx = v;
        if (p[k].code == 44) by = v;
        if (p[k].code == 45) ox = v;
        if (p[k].code == 46) oy = v;
        if (p[k].code == 49) dashes.push_back(v);
      }
      // The outer loop resumes at the group that ended this family.
      i = k - 1;
      // In the frame of the line: x along it, y across.
      const double c = std::cos(angle), s = std::sin(angle);
      // toLine rotates by minus the angle, so the family's lines become horizontal. fromLine
      // rotates back.
      auto toLine = [&](double x, double y) { return std::pair{x * c + y * s, -x * s + y * c}; };
      auto fromLine = [&](double x, double y) { return std::pair{x * c - y * s, x * s + y * c}; };
      std::vector<std::vector<Point3>> turned;
      double ymin = INFINITY, ymax = -INFINITY;
      for (const auto &r : rings) {
        auto &t = turned.emplace_back();
        for (const Point3 &q : r) {
          auto [x, y] = toLine(q.x, q.y);
          t.push_back({x, y, 0});
          ymin = std::min(ymin, y), ymax = std::max(ymax, y);
        }
      }
      const auto [base_x, base_y] = toLine(bx, by);
      auto [step_x, step_y] = toLine(ox, oy);
      // An offset with no component across the lines would put every line on one height, so that
      // family is skipped.
      if (std::abs(step_y) < 1e-9) continue;
      // Flipping the offset makes its across-step positive, so n grows upward.
      if (step_y < 0) step_x = -step_x, step_y = -step_y;
      const std::vector<Edge> edges = edgesOf(turned);
      double period = 0;
      for (double d : dashes) period += std::abs(d);
      // These are the family indices whose lines fall within the rings' height. With base 0, step
      // 2, ymin 3 and ymax 10: first = ceil(1.5) = 2 and last = 5, giving lines at 4, 6, 8 and 10.
      const long first = static_cast<long>(std::ceil((ymin - base_y) / step_y));
      const long last = static_cast<long>(std::floor((ymax - base_y) / step_y));
      for (long n = first; n <= last && out.size() < kMostPieces; ++n) {
        // Each successive line is slid along itself by the offset's along-step, which staggers the
        // dashes.
        const double y = base_y + n * step_y, origin = base_x + n * step_x;
        const std::vector<double> xs = crossings(edges, y);
        for (size_t j = 0; j + 1 < xs.size(); j += 2) {
          const double xa = xs[j], xb = xs[j + 1];
          auto piece = [&](double from, double to) {
            from = std::max(from, xa), to = std::min(to, xb);
            if (from > to) return;
            auto [x0, y0] = fromLine(from, y);
            auto [x1, y1] = fromLine(to, y);
            Pairs l = head("LINE", nullptr);
            l.push_back({62, "0"});
            l.insert(l.end(), {{10, dxfReal(x0)}, {20, dxfReal(y0)}, {30, "0"}});
            l.insert(l.end(), {{11, dxfReal(x1)}, {21, dxfReal(y1)}, {31, "0"}});
            out.push_back(std::move(l));
          };
          // Without dashes, or with dashes that add up to zero length, each inside span is one
          // continuous line.
          if (dashes.empty() || period <= 0) {
            piece(xa, xb);
            continue;
          }
          // The dash pattern starts at the last period start at or before xa, counted from this
          // line's origin, so dashes line up across spans.
          double t = origin + std::floor((xa - origin) / period) * period;
          while (t < xb && out.size() < kMostPieces) {
            for (double d : dashes) {
              // A positive dash is drawn and a negative one is a gap. A zero dash makes a
              // zero-length line (a dot), because piece() skips only from > to.
              if (d >= 0) piece(t, t + d);
              t += std::abs(d);
            }
          }
        }
      }
    }
  }

  // Every handle is requested from the drawing with seed_.
  std::uint64_t nextHandle() { return d_.freeHandle(seed_); }

 public:
  // When handles were requested, r12Forms reports this as the result's seed.
  std::uint64_t seed() const { return seed_; }

 private:
  const Drawing &d_;
  std::uint64_t seed_;
  std::set<std::string> names_;  // block names taken, upper case
};

}  // namespace

// These kinds are written as they stand; r12Forms never rebuilds them.
bool isR12Kind(std::string_view type) {
  static const std::set<std::string_view> kinds{
      "LINE",   "POINT",  "CIRCLE", "ARC",      "TRACE",    "SOLID",
      "TEXT",   "SHAPE",  "INSERT", "ATTDEF",   "ATTRIB",   "POLYLINE",
      "VERTEX", "SEQEND", "3DFACE", "VIEWPORT", "DIMENSION"};
  // Types are compared exactly, case included.
  return kinds.count(type) != 0;
}

// The kinds of later versions that R12 has no form for: a drawing holding
// one is not saved as R12.
bool lacksR12Form(std::string_view type) {
  // Records of these kinds are not rebuilt; r12Forms lists their types as unheld.
  static const std::set<std::string_view> kinds{"REGION",        "3DSOLID",
                                                "BODY",          "SURFACE",
                                                "PLANESURFACE",  "RAY",
                                                "XLINE",         "MLINE",
                                                "TOLERANCE",     "MULTILEADER",
                                                "MLEADER",       "ACAD_TABLE",
                                                "ARC_DIMENSION", "HELIX",
                                                "LIGHT",         "MESH",
                                                "OLE2FRAME",     "OLEFRAME",
                                                "PDFUNDERLAY",   "DWFUNDERLAY",
                                                "DGNUNDERLAY",   "ACAD_PROXY_ENTITY",
                                                "SECTION",       "UNDERLAY"};
  return kinds.count(type) != 0;
}

// Only the groups before the first 1001 are filtered; the extended data from there on is appended
// untouched.
Pairs r12Groups(const Pairs &groups, bool handles, bool links) {
  Pairs out;
  out.reserve(groups.size());
  size_t i = 0;
  for (; i < groups.size(); ++i) {
    const Pair &g = groups[i];
    if (g.code == 1001) break;
    // A group 102 whose value begins with '{' opens an application block. The scan runs to the
    // next "}", or to the end if there is none, and keeps the whole block, braces included, only
    // when `links` is set.
    if (g.code == 102 && !g.value.empty() && g.value[0] == '{') {
      // The whole block, kept or passed over.
      const size_t from = i;
      while (i + 1 < groups.size() && !(groups[i + 1].code == 102 && groups[i + 1].value == "}"))
        ++i;
      if (i + 1 < groups.size()) ++i;
      if (links)
        out.insert(out.end(), groups.begin() + static_cast<std::ptrdiff_t>(from),
                   groups.begin() + static_cast<std::ptrdiff_t>(i + 1));
      continue;
    }
    // Index 0 is the record's type and is always kept. Later-version groups are dropped, and so is
    // the record's own handle group, as ownHandleCode reports it, when `handles` is false.
    if (i > 0 && (laterGroup(g.code) || (!handles && ownHandleCode(groups[0].value, g.code))))
      continue;
    out.push_back(g);
  }
  out.insert(out.end(), groups.begin() + static_cast<std::ptrdiff_t>(i), groups.end());
  return out;
}

namespace {

// The table whose entries group `code` of a record of type `type` names:
// "LAYER", "LTYPE", "STYLE", "DIMSTYLE", "BLOCK", "APPID" or "UCS"; empty
// for a group that names none. A table entry's group 2 is its own name.
std::string_view namedTable(std::string_view type, int code) {
  // A header variable naming the current layer, linetype, text style,
  // dimension style, coordinate system or arrow block (`type` its name).
  if (!type.empty() && type.front() == '$') {
    // For a header variable, the code-9 pair holding the variable's name names no table; only the
    // value pair after it does. Variables not listed name none.
    static constexpr std::pair<std::string_view, std::string_view> kVariables[] = {
        {"$CLAYER", "LAYER"},   {"$CELTYPE", "LTYPE"},     {"$TEXTSTYLE", "STYLE"},
        {"$DIMTXSTY", "STYLE"}, {"$DIMSTYLE", "DIMSTYLE"}, {"$UCSNAME", "UCS"},
        {"$PUCSNAME", "UCS"},   {"$DIMBLK", "BLOCK"},      {"$DIMBLK1", "BLOCK"},
        {"$DIMBLK2", "BLOCK"},  {"$DIMLDRBLK", "BLOCK"}};
    for (const auto &[variable, table] : kVariables)
      if (variable == type) return code == 9 ? "" : table;
    return {};
  }
  // These two extended-data codes name tables whatever the record type.
  if (code == 1001) return "APPID";  // the application of extended data
  if (code == 1003) return "LAYER";  // a layer name in extended data
  if (type == "LAYER") return code == 2 ? "LAYER" : code == 6 ? "LTYPE" : "";
  // The arrow blocks of a dimension style (DIMBLK, DIMBLK1, DIMBLK2).
  if (type == "DIMSTYLE") return code == 2 ? "DIMSTYLE" : code >= 5 && code <= 7 ? "BLOCK" : "";
  if (type == "LTYPE" || type == "STYLE" || type == "APPID" || type == "UCS")
    return code == 2 ? type : "";
  if (type == "BLOCK_RECORD") return code == 2 ? "BLOCK" : "";
  // These records name no table under any group.
  if (type == "TABLE" || type == "VPORT" || type == "VIEW") return {};
  // A block's header and the entities.
  switch (code) {
    case 8:
      return "LAYER";
    case 6:
      return "LTYPE";
    case 7:
      return type == "TEXT" || type == "ATTDEF" || type == "ATTRIB" || type == "MTEXT" ? "STYLE"
                                                                                       : "";
    case 2:
      return type == "BLOCK" || type == "INSERT" || type == "DIMENSION" ? "BLOCK" : "";
    case 3:
      return type == "BLOCK" ? "BLOCK" : type == "DIMENSION" ? "DIMSTYLE" : "";
    default:
      return {};
  }
}

// Names are compared as the drawing's tables compare them.
std::string nameKey(const Drawing &d, std::string_view table, std::string_view name) {
  // The table prefix and the newline keep the same name in two tables under different keys, and
  // the folding makes names that the drawing treats as equal share one key.
  std::string key(table);
  key += '\n';
  key += FoldedName(d, name);
  return key;
}

}  // namespace

// Clears and refills `source.names` and `source.headerNames`; nameAsSpelt reads the former.
void noteNameSpellings(const Drawing &d, DxfSource &source) {
  NameSpellings &names = source.names;
  names.clear();
  source.headerNames.clear();
  const Pairs &header = d.headerPairs();
  // Header pairs come as a code-9 variable followed by its value. A variable is kept, upper case,
  // with its value when that value's code names a table.
  for (size_t i = 0; i + 1 < header.size(); ++i) {
    if (header[i].code != 9) continue;
    std::string variable = UpperAscii(header[i].value);
    if (!namedTable(variable, header[i + 1].code).empty())
      source.headerNames.emplace(std::move(variable), header[i + 1].value);
  }
  const DxfTextCodec codec(d.fileCodePage(), d.utf8File());
  DxfFileText style;
  style.codePage = d.fileCodePage();
  style.utf8 = d.utf8File();
  style.codeWidth = static_cast<std::size_t>(d.codeWidth());
  // eolCr is 1 for a two-character line end such as "\r\n" and 0 for a single "\n".
  style.eolCr = d.lineEnd().size() - 1;
  std::vector<TextPair> groups;
  // An entry kept as its file's text may spell its name otherwise; one
  // without is spelt as the writer spells it.
  auto note = [&](const Record &r, std::string_view table) {
    const std::string_view text = r.sourceText();
    // Entries with no kept source text, or whose text fails to scan, are left out.
    if (text.empty() || !scanDxfRecord(style, text, groups)) return;
    for (size_t i = 1; i < groups.size() && groups[i].code != 1001; ++i) {
      if (groups[i].code != 2) continue;
      const std::string_view read = groups[i].value;
      std::string name(read), written;
      // The name is decoded as read, then encoded the way the writer would encode it. Only when
      // the result differs from the file's text is the file's spelling stored, so a plain name is
      // never stored.
      if (DxfTextCodec::needsDecode(name)) codec.decode(name);
      if (DxfTextCodec::needsEncode(name))
        codec.encode(name, written);
      else
        written = name;
      // Only the record's first group 2 before the extended data is looked at. emplace keeps the
      // first spelling stored under a key.
      if (written != read) names.emplace(nameKey(d, table, name), std::string(read));
      return;
    }
  };
  for (const auto &t : d.tables()) {
    const std::string table = UpperAscii(t->name);
    // Block-record entries are filed under "BLOCK", the same table as block headers, so either one
    // can supply a block's spelling.
    for (const auto &e : t->entries) note(*e, table == "BLOCK_RECORD" ? "BLOCK" : table);
  }
  for (const auto &b : d.blocks())
    if (b->begin) note(*b->begin, "BLOCK");
}

// Returns the file's spelling of a name written under `code` in a record of `type`, or null. The
// pointer refers into `names` and is valid only while the map is unchanged.
const std::string *nameAsSpelt(const Drawing &d, const NameSpellings &names, std::string_view type,
                               int code, std::string_view value) {
  // Every name spelt otherwise holds what the writer encodes.
  if (names.empty() || !DxfTextCodec::needsEncode(value)) return nullptr;
  // Header variables must be passed as their upper-case names, as noteNameSpellings stored them.
  const std::string_view table = namedTable(type, code);
  if (table.empty()) return nullptr;
  const auto it = names.find(nameKey(d, table, value));
  return it == names.end() ? nullptr : &it->second;
}

// Entities of R12 kinds and entities kept as read get no entry in f.entities. Rebuilt ones map to
// their records. Kinds this program does not know are skipped. A kind with no R12 form is listed
// in f.unheld and also gets an empty form.
R12Forms r12Forms(const Drawing &d, std::uint64_t seed) {
  R12Forms f;
  Maker m(d, seed);
  auto each = [&](const EntityList &list) {
    for (const auto &ptr : list) {
      const Entity &e = *ptr;
      // A record kept as its file had it goes back as it was.
      if (isR12Kind(e.type()) || e.asRead()) continue;
      std::vector<Pairs> form;
      // The casts are tried in this order, and the first match decides the form.
      if (auto *lw = dynamic_cast<const LwPolyline *>(&e))
        form = m.lwpolyline(*lw);
      else if (auto *t = dynamic_cast<const MText *>(&e))
        form = m.mtext(*t);
      else if (auto *el = dynamic_cast<const Ellipse *>(&e))
        form = m.ellipse(*el);
      else if (auto *s = dynamic_cast<const Spline *>(&e))
        form = m.spline(*s);
      else if (auto *h = dynamic_cast<const Hatch *>(&e))
        form = m.hatch(*h);
      else if (e.type() == "IMAGE" || e.type() == "WIPEOUT")
        form = m.frame(e);
      else if (e.type() == "LEADER")
        form = m.leader(e);
      else if (lacksR12Form(e.type()))
        f.unheld.push_back(e.type());
      else
        continue;  // a kind this program does not know is written as it is held
      // The record in the entity's place keeps its handle.
      if (seed != 0 && !form.empty() && form[0].size() > 1 && form[0][1].code == 5)
        form[0][1].value = e.handleText();
      // A form can be empty, e.g. a leader with one vertex or a hatch with no ring, which maps the
      // entity to no records.
      f.entities.emplace(&e, std::move(form));
    }
  };
  // Model space, paper space and then each block in order, so anonymous hatch blocks are numbered
  // in that order.
  each(d.modelSpace());
  each(d.paperSpace());
  for (const auto &b : d.blocks()) each(b->entities);
  f.blocks = std::move(m.blocks);
  // The seed stays 0 when no handles were requested.
  f.seed = seed == 0 ? 0 : m.seed();
  return f;
}

}  // namespace varnoth::cad
