#include "cad/geometry/acis.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace varnoth::cad {

namespace g = geom;

namespace {

// One value of a record, written as SAT text or SAB tags.
struct Tok {
  enum Kind { Ptr, Int, SabInt, Dbl, Bool, Infinite, Str, Loc, Dir } kind;
  long i = 0;
  double d = 0;
  g::Point3 v;
  std::string word;  // Bool: the SAT word
  bool flag = false;
};

Tok P(long i) { return {Tok::Ptr, i}; }
Tok SabOnly(long i) { return {Tok::SabInt, i}; }
Tok D(double d) { return {Tok::Dbl, 0, d}; }
Tok B(bool v, const char *t, const char *f) {
  Tok k{Tok::Bool};
  k.flag = v;
  k.word = v ? t : f;
  return k;
}
Tok Inf() { return {Tok::Infinite}; }
Tok S(std::string s) {
  Tok k{Tok::Str};
  k.word = std::move(s);
  return k;
}
Tok L(g::Point3 p) {
  Tok k{Tok::Loc};
  k.v = p;
  return k;
}
Tok Dv(g::Point3 p) {
  Tok k{Tok::Dir};
  k.v = p;
  return k;
}

struct Rec {
  std::string name;
  std::vector<Tok> data;
};

constexpr long kNull = -1;

// The records of the body: body, lump, shell, face, loop, plane, then for
// each edge of the loop its coedge, edge, start vertex, point and curve.
// `first` is the index of the body (1 when an ASM header comes first).
std::vector<Rec> BodyRecords(const RegionCurve &c, long first) {
  struct Piece {
    g::Point3 a, b;         // loop order
    bool arc = false;       // circular
    g::Point3 centre;       //
    double radius = 0;      //
    double a0 = 0, a1 = 0;  // the arc's parameters, counter-clockwise
    bool reversed = false;  // the loop runs against the curve
  };
  std::vector<Piece> pieces;
  std::vector<g::Point3> starts;
  if (c.circle) {
    g::Point3 s{c.centre.x + c.radius, c.centre.y, c.z};
    pieces.push_back({s, s, true, {c.centre.x, c.centre.y, c.z}, c.radius, 0, 2 * g::kPi, false});
    starts.push_back(s);
  } else {
    const std::size_t n = c.vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
      const g::Point3 a = g::with_z(c.vertices[i].p.xy(), c.z);
      const g::Point3 b = g::with_z(c.vertices[(i + 1) % n].p.xy(), c.z);
      starts.push_back(a);
      Piece pc{a, b};
      const double bulge = c.vertices[i].bulge;
      if (bulge != 0) {
        g::Arc arc = g::arc_of_edge(g::Edge{a, b, bulge});
        pc.arc = true;
        pc.centre = g::with_z(arc.center.xy(), c.z);
        pc.radius = arc.radius;
        const g::Point3 &from = bulge > 0 ? a : b;
        pc.a0 = std::atan2(from.y - pc.centre.y, from.x - pc.centre.x);
        pc.a1 = pc.a0 + arc.sweep();
        pc.reversed = bulge < 0;
      }
      pieces.push_back(pc);
    }
  }
  const long n = static_cast<long>(pieces.size());
  const long body = first, lump = first + 1, shell = first + 2, face = first + 3, loop = first + 4,
             plane = first + 5, base = first + 6;
  auto coedge = [&](long i) { return base + 5 * ((i % n + n) % n); };
  std::vector<Rec> out;
  out.push_back({"body", {P(kNull), P(lump), P(kNull), P(kNull)}});
  out.push_back({"lump", {P(kNull), P(kNull), P(shell), P(body)}});
  out.push_back({"shell", {P(kNull), P(kNull), P(kNull), P(face), P(kNull), P(lump)}});
  out.push_back({"face",
                 {P(kNull), P(kNull), P(loop), P(shell), P(kNull), P(plane),
                  B(false, "reversed", "forward"), B(false, "double", "single")}});
  out.push_back({"loop", {P(kNull), P(kNull), P(coedge(0)), P(face)}});
  out.push_back({"plane-surface",
                 {P(kNull), L({0, 0, c.z}), Dv({0, 0, 1}), Dv({1, 0, 0}),
                  B(false, "reverse_v", "forward_v"), Inf(), Inf(), Inf(), Inf()}});
  for (long i = 0; i < n; ++i) {
    const Piece &pc = pieces[static_cast<std::size_t>(i)];
    const long co = coedge(i), edge = co + 1, vertex = co + 2, point = co + 3, curve = co + 4;
    const long next = coedge(i + 1) + 2;  // the vertex where this piece ends
    out.push_back({"coedge",
                   {P(kNull), P(coedge(i + 1)), P(coedge(i - 1)), P(kNull), P(edge),
                    B(pc.reversed, "reversed", "forward"), P(loop), SabOnly(0), P(kNull)}});
    long from = vertex, to = c.circle ? vertex : next;
    double t0 = 0, t1 = g::distance(pc.a.xy(), pc.b.xy());
    if (pc.arc) {
      t0 = pc.a0;
      t1 = pc.a1;
      if (pc.reversed) std::swap(from, to);
    }
    out.push_back({"edge",
                   {P(kNull), P(from), D(t0), P(to), D(t1), P(co), P(curve),
                    B(false, "reversed", "forward"), S("unknown")}});
    out.push_back({"vertex", {P(kNull), P(edge), SabOnly(1), P(point)}});
    out.push_back({"point", {P(kNull), L(starts[static_cast<std::size_t>(i)])}});
    if (pc.arc) {
      out.push_back(
          {"ellipse-curve",
           {P(kNull), L(pc.centre), Dv({0, 0, 1}), Dv({pc.radius, 0, 0}), D(1), Inf(), Inf()}});
    } else {
      const double len = t1 > 0 ? t1 : 1;
      out.push_back({"straight-curve",
                     {P(kNull), L(pc.a), Dv({(pc.b.x - pc.a.x) / len, (pc.b.y - pc.a.y) / len, 0}),
                      Inf(), Inf()}});
    }
  }
  return out;
}

std::string Num(double v) {
  if (v == 0) return "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

const char *kProduct = "Varnoth ACIS Builder";

}  // namespace

std::optional<RegionCurve> RegionBoundary(const g::BulgePolyline &p) {
  const std::size_t n = p.vertices.size();
  if (n < 2) return std::nullopt;
  g::BulgePolyline closed = p;
  // An open polyline counts as closed only when it ends where it began.
  if (!p.closed) {
    if (!(p.vertices.front().p.xy() == p.vertices.back().p.xy()) || n < 3) return std::nullopt;
    closed.vertices.pop_back();
    closed.closed = true;
  }
  const std::size_t m = closed.vertices.size();
  if (!g::self_intersections(g::to_path(closed)).empty()) return std::nullopt;
  // Signed area: the chords' polygon and each arc's segment.
  double area = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const g::Point2 a = closed.vertices[i].p.xy(), b = closed.vertices[(i + 1) % m].p.xy();
    area += (a.x * b.y - b.x * a.y) / 2;
    const double bulge = closed.vertices[i].bulge;
    if (bulge != 0) {
      const double theta = 4 * std::atan(bulge);
      const double chord = g::distance(a, b);
      const double r = chord / (2 * std::sin(std::abs(theta) / 2));
      area += (theta > 0 ? 1 : -1) * r * r / 2 * (std::abs(theta) - std::sin(std::abs(theta)));
    }
  }
  if (std::abs(area) < 1e-12) return std::nullopt;
  RegionCurve c;
  c.z = p.is3d ? p.vertices.front().p.z : p.elevation;
  if (area > 0) {
    c.vertices = closed.vertices;
  } else {
    for (std::size_t j = 0; j < m; ++j) {
      const std::size_t k = m - 1 - j;
      g::PolyVertex v = closed.vertices[k];
      v.bulge = -closed.vertices[(k + m - 1) % m].bulge;
      c.vertices.push_back(v);
    }
  }
  return c;
}

std::vector<std::string> RegionSat(const RegionCurve &c, std::string_view date) {
  std::vector<std::string> lines;
  lines.push_back("700 0 1 0 ");
  const std::string product = kProduct, version = "ACIS 32.0 NT";
  lines.push_back("@" + std::to_string(product.size()) + " " + product + " @" +
                  std::to_string(version.size()) + " " + version + " @" +
                  std::to_string(date.size()) + " " + std::string(date) + " ");
  lines.push_back("1 9.9999999999999995e-07 1e-10 ");
  const std::vector<Rec> recs = BodyRecords(c, 0);
  for (const Rec &r : recs) {
    std::string s = r.name + " $-1 -1";
    for (const Tok &t : r.data) {
      switch (t.kind) {
        case Tok::Ptr:
          s += " $" + std::to_string(t.i);
          break;
        case Tok::Int:
          s += " " + std::to_string(t.i);
          break;
        case Tok::SabInt:
          break;
        case Tok::Dbl:
          s += " " + Num(t.d);
          break;
        case Tok::Bool:
          s += " " + t.word;
          break;
        case Tok::Infinite:
          s += " I";
          break;
        case Tok::Str:
          s += " @" + std::to_string(t.word.size()) + " " + t.word;
          break;
        case Tok::Loc:
        case Tok::Dir:
          s += " " + Num(t.v.x) + " " + Num(t.v.y) + " " + Num(t.v.z);
          break;
      }
    }
    lines.push_back(s + " #");
  }
  lines.push_back("End-of-ACIS-data ");
  return lines;
}

namespace {

void PutByte(std::string &out, int b) { out += static_cast<char>(b); }
void PutI32(std::string &out, std::int32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);  // little-endian host
  out.append(b, 4);
}
void PutF64(std::string &out, double v) {
  char b[8];
  std::memcpy(b, &v, 8);
  out.append(b, 8);
}
void PutStr(std::string &out, int tag, std::string_view s) {
  PutByte(out, tag);
  PutByte(out, static_cast<int>(s.size()));
  out.append(s);
}
void PutType(std::string &out, std::string_view name) {
  std::size_t start = 0;
  while (true) {
    const std::size_t dash = name.find('-', start);
    if (dash == std::string_view::npos) {
      PutStr(out, 0x0D, name.substr(start));
      return;
    }
    PutStr(out, 0x0E, name.substr(start, dash - start));
    start = dash + 1;
  }
}

}  // namespace

std::string RegionSab(const RegionCurve &c, std::string_view date) {
  std::string out = "ACIS BinaryFile";
  PutI32(out, 21800);
  PutI32(out, 0);
  PutI32(out, 2);  // the body and the ASM header
  PutI32(out, 12);
  PutStr(out, 0x07, kProduct);
  PutStr(out, 0x07, "ACIS 218.00 NT");
  PutStr(out, 0x07, date);
  for (double v : {1.0, 9.9999999999999995e-07, 1e-10}) {
    PutByte(out, 0x06);
    PutF64(out, v);
  }
  // The ASM header record comes first.
  PutType(out, "asmheader");
  PutByte(out, 0x0C);
  PutI32(out, -1);
  PutByte(out, 0x04);
  PutI32(out, -1);
  PutStr(out, 0x07, "208.0.4.7009");
  PutByte(out, 0x11);
  for (const Rec &r : BodyRecords(c, 1)) {
    PutType(out, r.name);
    PutByte(out, 0x0C);
    PutI32(out, -1);
    PutByte(out, 0x04);
    PutI32(out, -1);
    for (const Tok &t : r.data) {
      switch (t.kind) {
        case Tok::Ptr:
          PutByte(out, 0x0C);
          PutI32(out, static_cast<std::int32_t>(t.i));
          break;
        case Tok::Int:
        case Tok::SabInt:
          PutByte(out, 0x04);
          PutI32(out, static_cast<std::int32_t>(t.i));
          break;
        case Tok::Dbl:
          PutByte(out, 0x06);
          PutF64(out, t.d);
          break;
        case Tok::Bool:
          PutByte(out, t.flag ? 0x0A : 0x0B);
          break;
        case Tok::Infinite:
          PutByte(out, 0x0B);
          break;
        case Tok::Str:
          PutStr(out, 0x07, t.word);
          break;
        case Tok::Loc:
        case Tok::Dir:
          PutByte(out, t.kind == Tok::Loc ? 0x13 : 0x14);
          PutF64(out, t.v.x);
          PutF64(out, t.v.y);
          PutF64(out, t.v.z);
          break;
      }
    }
    PutByte(out, 0x11);
  }
  out += std::string(
      "\x0e\x03"
      "End"
      "\x0e\x02"
      "of"
      "\x0e\x03"
      "ASM"
      "\x0d\x04"
      "data");
  return out;
}

std::string EncodeSatLine(std::string_view line) {
  std::string out;
  for (char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ') {
      out += ' ';
    } else if (c == '_') {
      out += '@';
    } else if (c == '@') {
      out += '_';
    } else if (c >= 0x41 && c <= 0x5E) {
      out += static_cast<char>(0x5E - (c - 0x41));
    } else {
      out += static_cast<char>(c ^ 0x5F);
    }
  }
  return out;
}

}  // namespace varnoth::cad
