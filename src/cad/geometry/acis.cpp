#include "cad/geometry/acis.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace varnoth::cad {

namespace g = geom;

namespace {

// One value of a record, written as SAT text or SAB tags.
struct Tok {
  enum Kind { Ptr, Int, SabInt, Dbl, Bool, Infinite, Str, Loc, Dir } kind;
  long i = 0;
  double d = 0;
  g::Point3 v{};
  std::string word{};  // Bool: the SAT word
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
    g::Point3 centre{};     //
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

// The drawing reads its substitution back with the same table it writes it with.
std::string DecodeSatLine(std::string_view line) { return EncodeSatLine(line); }

namespace {

// A value of a record read back: a pointer, a number, a vector or a word.
struct Val {
  enum Kind { Ptr, Num, Vec, Word } kind;
  long p = 0;
  double d = 0;
  g::Point3 v{};
};

struct Record {
  std::string name;
  std::vector<Val> data;  // after the attribute pointer and the id
};

// The words of a SAT record, split at blanks.
std::vector<std::string> Words(std::string_view rec) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < rec.size()) {
    while (i < rec.size() && std::isspace(static_cast<unsigned char>(rec[i]))) ++i;
    std::size_t j = i;
    while (j < rec.size() && !std::isspace(static_cast<unsigned char>(rec[j]))) ++j;
    if (j > i) out.emplace_back(rec.substr(i, j - i));
    i = j;
  }
  return out;
}

std::vector<Record> ReadSat(std::string_view text, long &version) {
  std::vector<Record> out;
  // Three header lines, then records ended by "#".
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) return out;
    if (i == 0) version = std::atol(std::string(text.substr(pos, nl - pos)).c_str());
    pos = nl + 1;
  }
  std::string_view body = text.substr(pos);
  std::size_t start = 0;
  while (start < body.size()) {
    const std::size_t hash = body.find('#', start);
    if (hash == std::string_view::npos) break;
    std::string rec(body.substr(start, hash - start));
    start = hash + 1;
    std::vector<std::string> words = Words(rec);
    if (words.empty()) continue;
    if (words[0].rfind("End-of-", 0) == 0 || words[0].rfind("Begin-of-", 0) == 0) break;
    if (!words[0].empty() && words[0][0] == '-') words.erase(words.begin());  // sequence number
    Record r;
    r.name = words[0];
    const std::size_t first = version >= 700 ? 3 : 2;
    for (std::size_t k = first; k < words.size(); ++k) {
      const std::string &w = words[k];
      if (w[0] == '$') {
        r.data.push_back({Val::Ptr, std::atol(w.c_str() + 1)});
      } else if (w[0] == '@') {
        r.data.push_back({Val::Word});
        ++k;  // the string itself
      } else {
        char *end = nullptr;
        const double d = std::strtod(w.c_str(), &end);
        if (end && *end == '\0')
          r.data.push_back({Val::Num, 0, d});
        else
          r.data.push_back({Val::Word});
      }
    }
    out.push_back(std::move(r));
  }
  return out;
}

// The tokens of SAB bytes after their head, in order: `visit(tag, at, n)` with the tag, where
// its data starts and how many bytes it holds (a name's or a text's, without their count);
// walking stops where `visit` gives false. False where the bytes end inside a token or hold a
// tag this reader does not know.
template <class Visit>
bool WalkSab(std::string_view b, Visit visit) {
  auto u8 = [&](std::size_t at) { return static_cast<unsigned char>(b[at]); };
  std::size_t i = 31;            // the signature, the version and three counts
  for (int k = 0; k < 3; ++k) {  // three strings
    if (i + 2 > b.size()) return false;
    i += 2 + u8(i + 1);
  }
  i += 27;  // three reals
  while (i < b.size()) {
    const int tag = u8(i++);
    std::size_t at = i, n = 0;
    switch (tag) {
      case 0x07:
      case 0x0D:
      case 0x0E:
        if (i >= b.size()) return false;
        n = u8(i), at = i + 1;
        break;
      case 0x12: {
        if (i + 4 > b.size()) return false;
        std::int32_t len;
        std::memcpy(&len, b.data() + i, 4);
        if (len < 0) return false;
        n = static_cast<std::size_t>(len), at = i + 4;
        break;
      }
      case 0x04:
      case 0x0C:
      case 0x15:
        n = 4;
        break;
      case 0x06:
      case 0x17:
        n = 8;
        break;
      case 0x13:
      case 0x14:
        n = 24;
        break;
      case 0x0A:
      case 0x0B:
      case 0x0F:
      case 0x10:
      case 0x11:
        break;
      default:
        return false;
    }
    if (at + n > b.size()) return false;
    i = at + n;
    if (!visit(tag, at, n)) break;
  }
  return true;
}

bool IsSabEnd(const std::string &name) {
  return name == "End-of-ACIS-data" || name == "End-of-ASM-data" ||
         name == "Begin-of-ACIS-History-Data";
}

std::vector<Record> ReadSab(std::string_view b, long &version) {
  std::vector<Record> out;
  if (b.size() < 31) return out;
  std::int32_t v32;
  std::memcpy(&v32, b.data() + 15, 4);
  version = v32;
  auto f64 = [&](std::size_t at) {
    double v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
  };
  Record r;
  bool inType = true;
  int skipped = 0;  // the attribute pointer and the id
  const int unread = version >= 700 ? 2 : 1;
  WalkSab(b, [&](int tag, std::size_t at, std::size_t n) {
    if (tag == 0x0D || tag == 0x0E) {
      if (inType) {
        r.name += (r.name.empty() ? "" : "-") + std::string(b.substr(at, n));
        if (tag == 0x0D) inType = false;
      }
      return true;
    }
    if (tag == 0x11) {
      if (IsSabEnd(r.name)) return false;
      out.push_back(std::move(r));
      r = Record{};
      inType = true;
      skipped = 0;
      return true;
    }
    if (tag == 0x17) return false;  // a value this reader does not know
    // The end-of-data mark has neither attribute pointer nor id.
    if (skipped < unread) {
      ++skipped;
      return true;
    }
    Val v{Val::Word};
    if (tag == 0x04 || tag == 0x0C || tag == 0x15) {
      std::int32_t x;
      std::memcpy(&x, b.data() + at, 4);
      v = {tag == 0x0C ? Val::Ptr : Val::Num, x, static_cast<double>(x)};
    } else if (tag == 0x06) {
      v = {Val::Num, 0, f64(at)};
    } else if (tag == 0x13 || tag == 0x14) {
      v.kind = Val::Vec;
      v.v = {f64(at), f64(at + 8), f64(at + 16)};
    } else if (tag == 0x12 && r.name == "transform") {
      // A transform's text holds its numbers, read as a SAT record's.
      for (const std::string &w : Words(b.substr(at, n))) {
        char *stop = nullptr;
        const double d = std::strtod(w.c_str(), &stop);
        r.data.push_back(stop && *stop == 0 ? Val{Val::Num, 0, d} : Val{Val::Word});
      }
      return true;
    }
    r.data.push_back(v);
    return true;
  });
  return out;
}

// The data of a record after its pattern pointer (written from version 7.0 on).
struct Reader {
  const std::vector<Val> &d;
  std::size_t i = 0;
  std::optional<long> ptr() {
    while (i < d.size() && d[i].kind != Val::Ptr) ++i;
    if (i >= d.size()) return std::nullopt;
    return d[i++].p;
  }
  std::optional<double> num() {
    while (i < d.size() && d[i].kind != Val::Num) ++i;
    if (i >= d.size()) return std::nullopt;
    return d[i++].d;
  }
  std::optional<g::Point3> vec() {
    while (i < d.size() && d[i].kind == Val::Word) ++i;
    if (i >= d.size()) return std::nullopt;
    if (d[i].kind == Val::Vec) return d[i++].v;
    auto x = num(), y = num(), z = num();
    if (!x || !y || !z) return std::nullopt;
    return g::Point3{*x, *y, *z};
  }
};

// A body's placement: p' = A·p + t. The transform record holds the rows of Aᵀ (the images
// of the axes, scale included, as ezdxf's ACIS reader takes them), t, and the scale again.
struct BodyPlacement {
  double a[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double t[3] = {0, 0, 0};
  g::Point3 apply(const g::Point3 &p) const {
    const double v[3] = {p.x, p.y, p.z};
    double r[3];
    for (int i = 0; i < 3; ++i) r[i] = a[i][0] * v[0] + a[i][1] * v[1] + a[i][2] * v[2] + t[i];
    return {r[0], r[1], r[2]};
  }
  double det() const {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  }
};

// From a transform record's values: the rows of its matrix and the translation.
BodyPlacement PlacementOf(const g::Point3 rows[3], const g::Point3 &t) {
  BodyPlacement b;
  for (int j = 0; j < 3; ++j) {
    // Row j is the image of axis j: column j of A.
    b.a[0][j] = rows[j].x;
    b.a[1][j] = rows[j].y;
    b.a[2][j] = rows[j].z;
  }
  b.t[0] = t.x, b.t[1] = t.y, b.t[2] = t.z;
  return b;
}
}  // namespace

std::vector<std::vector<g::Point3>> AcisEdges(std::string_view data) {
  const bool binary = data.rfind("ACIS BinaryFile", 0) == 0 || data.rfind("ASM BinaryFile", 0) == 0;
  long version = 0;
  const std::vector<Record> recs = binary ? ReadSab(data, version) : ReadSat(data, version);
  const std::size_t first = version >= 700 ? 1 : 0;
  auto at = [&](std::optional<long> k) -> const Record * {
    if (!k || *k < 0 || *k >= static_cast<long>(recs.size())) return nullptr;
    return &recs[static_cast<std::size_t>(*k)];
  };
  auto vertexPoint = [&](std::optional<long> k) -> std::optional<g::Point3> {
    const Record *v = at(k);
    if (!v || v->name != "vertex") return std::nullopt;
    // The point is the vertex's last pointer.
    std::optional<long> last;
    for (const Val &x : v->data)
      if (x.kind == Val::Ptr) last = x.p;
    const Record *p = at(last);
    if (!p || p->name != "point") return std::nullopt;
    return Reader{p->data, first}.vec();
  };
  std::vector<std::vector<g::Point3>> out;
  for (const Record &r : recs) {
    if (r.name != "edge") continue;
    Reader e{r.data, first};
    auto v0 = e.ptr();
    auto t0 = e.num();
    auto v1 = e.ptr();
    auto t1 = e.num();
    e.ptr();  // coedge
    const Record *curve = at(e.ptr());
    auto a = vertexPoint(v0), b = vertexPoint(v1);
    if (!a || !b) continue;
    if (curve && curve->name == "ellipse-curve" && t0 && t1) {
      Reader c{curve->data, first};
      auto centre = c.vec(), normal = c.vec(), major = c.vec();
      auto ratio = c.num();
      if (!centre || !normal || !major || !ratio) continue;
      const g::Point3 n = *normal, m = *major;
      const g::Point3 minor{(n.y * m.z - n.z * m.y) * *ratio, (n.z * m.x - n.x * m.z) * *ratio,
                            (n.x * m.y - n.y * m.x) * *ratio};
      double s0 = *t0, s1 = *t1;
      if (s1 <= s0) s1 += 2 * g::kPi;
      const int steps = std::max(2, static_cast<int>(std::ceil((s1 - s0) / (g::kPi / 90))));
      std::vector<g::Point3> pts;
      for (int k = 0; k <= steps; ++k) {
        const double t = s0 + (s1 - s0) * k / steps;
        pts.push_back({centre->x + m.x * std::cos(t) + minor.x * std::sin(t),
                       centre->y + m.y * std::cos(t) + minor.y * std::sin(t),
                       centre->z + m.z * std::cos(t) + minor.z * std::sin(t)});
      }
      out.push_back(std::move(pts));
    } else {
      out.push_back({*a, *b});
    }
  }
  // The body's own transform places all of it.
  for (const Record &r : recs) {
    if (r.name != "body") continue;
    Reader b{r.data, first};
    b.ptr(), b.ptr();  // lump, wire
    const Record *t = at(b.ptr());
    if (!t || t->name != "transform") break;
    Reader v{t->data, 0};
    g::Point3 rows[3];
    std::optional<g::Point3> row;
    for (g::Point3 &x : rows) {
      if (!(row = v.vec())) return out;
      x = *row;
    }
    auto shift = v.vec();
    if (!shift) break;
    const BodyPlacement place = PlacementOf(rows, *shift);
    for (auto &piece : out)
      for (g::Point3 &q : piece) q = place.apply(q);
    break;
  }
  return out;
}

namespace {

// The placement a transform record's values give (its first 12 numbers: the rows of its
// matrix and the translation).
BodyPlacement PlacementOfValues(const std::vector<std::string> &w) {
  double v[12] = {};
  for (std::size_t i = 0; i < 12 && i < w.size(); ++i) v[i] = std::atof(w[i].c_str());
  const g::Point3 rows[3] = {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}};
  return PlacementOf(rows, {v[9], v[10], v[11]});
}

// The values of a transform record (its matrix, translation, scale and kind) for the linear map
// `am` (rows) and the shift `tm` applied on top of `was`; empty where it flattens the body.
std::optional<std::string> ComposedTransform(const BodyPlacement &was, const double am[3][3],
                                             const double tm[3]) {
  BodyPlacement now;
  for (int i = 0; i < 3; ++i) {
    now.t[i] = tm[i];
    for (int j = 0; j < 3; ++j) {
      now.a[i][j] = 0;
      for (int k = 0; k < 3; ++k) now.a[i][j] += am[i][k] * was.a[k][j];
      now.t[i] += am[i][j] * was.t[j];
    }
  }
  const double scale = std::cbrt(std::fabs(now.det()));
  if (scale == 0) return std::nullopt;
  bool turned = false;
  std::string rec;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const double x = now.a[i][j];
      turned = turned || std::fabs(x / scale - (i == j ? 1 : 0)) > 1e-12;
      rec += (rec.empty() ? "" : " ") + Num(x);
    }
  for (double x : now.t) rec += " " + Num(x);
  rec += " " + Num(scale);
  rec += turned ? " rotate" : " no_rotate";
  rec += now.det() < 0 ? " reflect" : " no_reflect";
  rec += " no_shear";
  return rec;
}

// The SAT lines placed by the linear map `am` (rows) and the shift `tm` on top of the body's own
// placement.
bool PlaceSat(std::vector<std::string> &lines, const double am[3][3], const double tm[3]) {
  if (lines.size() < 4) return false;
  const long version = std::atol(lines[0].c_str());
  const std::size_t skip = version >= 700 ? 3 : 2;  // name, attribute pointer, id
  // Records in order (one to a line), their sequence numbers where the file writes them.
  std::size_t endLine = lines.size();
  long count = 0, bodyAt = -1;
  std::size_t bodyLine = 0;
  std::vector<std::size_t> recordLine;
  bool numbered = false;
  for (std::size_t k = 3; k < lines.size(); ++k) {
    std::vector<std::string> w = Words(lines[k]);
    if (w.empty()) continue;
    if (w[0].rfind("End-of-", 0) == 0) {
      endLine = k;
      break;
    }
    if (w[0].size() > 1 && w[0][0] == '-') {
      numbered = true;
      w.erase(w.begin());
    }
    if (w.empty() || w.back() != "#") return false;  // one record to a line
    recordLine.push_back(k);
    if (w[0] == "body" && bodyAt < 0) {
      bodyAt = count;
      bodyLine = k;
    }
    ++count;
  }
  if (bodyAt < 0 || endLine == lines.size()) return false;
  // The body's transform: its last pointer.
  std::string &body = lines[bodyLine];
  const std::size_t hash = body.rfind('#');
  const std::size_t dollar = body.rfind('$', hash);
  if (dollar == std::string::npos) return false;
  std::size_t ptrEnd = dollar + 1;
  while (ptrEnd < body.size() && !std::isspace(static_cast<unsigned char>(body[ptrEnd]))) ++ptrEnd;
  const long old = std::atol(body.substr(dollar + 1, ptrEnd - dollar - 1).c_str());
  BodyPlacement was;
  if (old >= 0) {
    if (old >= count) return false;
    std::vector<std::string> w = Words(lines[recordLine[static_cast<std::size_t>(old)]]);
    if (numbered) w.erase(w.begin());
    if (w.empty() || w[0] != "transform" || w.size() < skip + 13) return false;
    was = PlacementOfValues(std::vector<std::string>(w.begin() + static_cast<long>(skip), w.end()));
  }
  const std::optional<std::string> values = ComposedTransform(was, am, tm);
  if (!values) return false;
  std::string rec = "transform $-1";
  if (version >= 700) rec += " -1";
  rec += " " + *values + " #";
  if (old >= 0) {
    const std::size_t k = recordLine[static_cast<std::size_t>(old)];
    lines[k] = (numbered ? "-" + std::to_string(old) + " " : std::string()) + rec;
  } else {
    body.replace(dollar, ptrEnd - dollar, "$" + std::to_string(count));
    lines.insert(lines.begin() + static_cast<long>(endLine),
                 (numbered ? "-" + std::to_string(count) + " " : std::string()) + rec);
  }
  return true;
}

// A record of SAB bytes: its name, where it starts and ends (after its end tag), where the
// value of its last pointer stands and where its first literal text (tag 0x12) starts.
struct SabSpan {
  std::string name;
  std::size_t begin = 0, end = 0;
  std::size_t lastPtr = std::string::npos, literal = std::string::npos;
};

// The records of SAB bytes up to the end-of-data mark, whose start `mark` is given (the end of
// the bytes without one); empty when the bytes cannot be read.
std::optional<std::vector<SabSpan>> SabRecords(std::string_view b, std::size_t &mark) {
  if (b.size() < 31 || !(b.starts_with("ACIS BinaryFile") || b.starts_with("ASM BinaryFile")))
    return std::nullopt;
  std::vector<SabSpan> out;
  SabSpan r;
  r.begin = std::string::npos;
  mark = b.size();
  const bool read = WalkSab(b, [&](int tag, std::size_t at, std::size_t n) {
    const bool counted = tag == 0x07 || tag == 0x0D || tag == 0x0E;  // by a byte
    const std::size_t start = tag == 0x12 ? at - 5 : counted ? at - 2 : at - 1;
    if (r.begin == std::string::npos) r.begin = start;
    if (tag == 0x0D || tag == 0x0E) {
      r.name += (r.name.empty() ? "" : "-") + std::string(b.substr(at, n));
      if (tag == 0x0D && IsSabEnd(r.name)) {
        mark = r.begin;
        return false;
      }
    } else if (tag == 0x0C) {
      r.lastPtr = at;
    } else if (tag == 0x12 && r.literal == std::string::npos) {
      r.literal = start;
    } else if (tag == 0x11) {
      r.end = at;
      out.push_back(std::move(r));
      r = SabSpan{};
      r.begin = std::string::npos;
    }
    return true;
  });
  if (!read) return std::nullopt;
  return out;
}

std::string SabLiteral(std::string_view text) {
  std::string out;
  PutByte(out, 0x12);
  PutI32(out, static_cast<std::int32_t>(text.size()));
  out += text;
  return out;
}

// The SAB bytes placed as PlaceSat places SAT lines: the body's transform record combined, or
// made (before the end-of-data mark) and named by the body.
bool PlaceSab(std::string &b, const double am[3][3], const double tm[3]) {
  std::size_t mark = 0;
  const std::optional<std::vector<SabSpan>> recs = SabRecords(b, mark);
  if (!recs) return false;
  auto body = std::find_if(recs->begin(), recs->end(), [](const SabSpan &r) {
    return r.name == "body" && r.lastPtr != std::string::npos;
  });
  if (body == recs->end()) return false;
  std::int32_t old;
  std::memcpy(&old, b.data() + body->lastPtr, 4);
  BodyPlacement was;
  std::size_t at = 0, len = 0;  // the transform's text where it has one
  bool trailing = true;         // its text ends with a blank, as ACIS writes it
  if (old >= 0) {
    if (static_cast<std::size_t>(old) >= recs->size()) return false;
    const SabSpan &t = (*recs)[static_cast<std::size_t>(old)];
    if (t.name != "transform" || t.literal == std::string::npos) return false;
    std::int32_t n;
    std::memcpy(&n, b.data() + t.literal + 1, 4);
    at = t.literal;
    len = 5 + static_cast<std::size_t>(n);
    const std::string_view text = std::string_view(b).substr(at + 5, static_cast<std::size_t>(n));
    trailing = text.ends_with(' ');
    was = PlacementOfValues(Words(std::string(text)));
  }
  const std::optional<std::string> values = ComposedTransform(was, am, tm);
  if (!values) return false;
  const std::string literal = SabLiteral(*values + (trailing ? " " : ""));
  if (old >= 0) {
    b.replace(at, len, literal);
    return true;
  }
  std::int32_t version;
  std::memcpy(&version, b.data() + 15, 4);
  std::string rec;
  PutType(rec, "transform");
  PutByte(rec, 0x0C);
  PutI32(rec, -1);
  if (version >= 700) {
    PutByte(rec, 0x04);
    PutI32(rec, -1);
  }
  rec += literal;
  PutByte(rec, 0x11);
  const auto index = static_cast<std::int32_t>(recs->size());
  std::memcpy(b.data() + body->lastPtr, &index, 4);
  // A count of records in the head, where one is written, counts it.
  std::int32_t count;
  std::memcpy(&count, b.data() + 19, 4);
  if (count > 0) {
    ++count;
    std::memcpy(b.data() + 19, &count, 4);
  }
  b.insert(mark, rec);
  return true;
}

// A transform of the drawing as a body's linear map and shift, given to `place`; false where it
// would change the body's shapes.
template <class Place>
bool ByAffine(const g::Affine &m, Place place) {
  const double s = m.linear_scale();
  if (!m.is_similarity() || s == 0 || std::fabs(std::fabs(m.sz) - s) > 1e-12 * s) return false;
  const double am[3][3] = {{m.a, m.b, 0}, {m.d, m.e, 0}, {0, 0, m.sz}};
  const double tm[3] = {m.c, m.f, m.dz};
  return place(am, tm);
}

// The rotation whose columns are the axes, given to `place`.
template <class Place>
bool ByAxes(const g::OcsAxes &o, Place place) {
  const double am[3][3] = {{o.x.x, o.y.x, o.z.x}, {o.x.y, o.y.y, o.z.y}, {o.x.z, o.y.z, o.z.z}};
  const double tm[3] = {0, 0, 0};
  return place(am, tm);
}

}  // namespace

bool TransformSab(std::string &sab, const g::Affine &m) {
  return ByAffine(m,
                  [&](const double am[3][3], const double tm[3]) { return PlaceSab(sab, am, tm); });
}

bool TurnSab(std::string &sab, const g::OcsAxes &o) {
  return ByAxes(o,
                [&](const double am[3][3], const double tm[3]) { return PlaceSab(sab, am, tm); });
}

bool TransformSat(std::vector<std::string> &lines, const g::Affine &m) {
  return ByAffine(
      m, [&](const double am[3][3], const double tm[3]) { return PlaceSat(lines, am, tm); });
}

bool TurnSat(std::vector<std::string> &lines, const g::OcsAxes &o) {
  return ByAxes(o,
                [&](const double am[3][3], const double tm[3]) { return PlaceSat(lines, am, tm); });
}

}  // namespace varnoth::cad
