// The computations of the land-class commands: no drawing, no window.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "common/angles.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/vberror.h"
#include "landuse/landclass.h"

namespace varnoth::landuse {

namespace {

// A prefix longer than the text gives the whole shorter text from substr, so the comparison is
// false rather than out of range.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string ClassLayerName(std::string_view code) {
  return std::string(kClassLayerPrefix) + std::string(code);
}

std::string IslandLayerName(std::string_view islandCode, std::string_view enclosingCode) {
  return std::string(kIslandLayerPrefix) + std::string(islandCode) + "_" +
         std::string(enclosingCode);
}

std::string LayerClassCode(std::string_view layer) {
  std::string c = UpperAscii(TrimBlanks(layer));
  // The class prefix is three characters, so the code starts at the fourth character; at most
  // eight characters are kept and their blanks trimmed.
  if (StartsWith(c, kClassLayerPrefix)) c = TrimBlanks(CharMid(c, 4, 8));
  // The test runs on the trimmed, upper-cased text, but the field is cut from `layer` as stored.
  // For "宗地岛_011_021", a and b are the two underscores and the code is "011". With no second
  // underscore, npos as the count takes the rest of the name.
  if (StartsWith(c, kIslandLayerPrefix)) {
    // The second field of the name as stored.
    size_t a = layer.find('_');
    size_t b = layer.find('_', a + 1);
    c = TrimBlanks(UpperAscii(layer.substr(a + 1, b == std::string_view::npos ? b : b - a - 1)));
  }
  return c;
}

// Layers are compared exactly as stored, with no trimming or case folding, unlike LayerClassCode.
bool PresetShowsLayer(DisplayPreset preset, std::string_view layer) {
  const bool classLine = StartsWith(layer, kClassLayerPrefix);
  const bool island = StartsWith(layer, kIslandLayerPrefix);
  switch (preset) {
    case DisplayPreset::ClassLines:
      return classLine;
    case DisplayPreset::Islands:
      return island;
    case DisplayPreset::AllClasses:
      return classLine || island || layer == kLabelLayer;
  }
  return false;
}

HatchColourCycle::HatchColourCycle(std::string_view answer) {
  std::string a = UpperAscii(answer);
  // An empty answer cycles too, so Enter at the prompt takes the cycling colours.
  cycle_ = a == "Y" || a.empty();
}

// Successive calls give 1, 2, …, 9, then 1 again on the tenth; a new object starts again at 1.
int HatchColourCycle::next() {
  if (!cycle_) return 8;
  if (++counter_ > 9) counter_ = 1;
  return counter_;
}

float RetraceCoordinate(double v) {
  // Rounds through the "0.000" text, so 1.23449 and 1.2345 may land on different keys. A text that
  // cannot be read back falls back to the unrounded value.
  float f = static_cast<float>(ReadNumberOrNone(NumberPattern(v, "0.000")).value_or(v));
  return f == 0 ? 0.0f : f;  // -0 and 0 are one key
}

std::vector<std::array<std::size_t, 2>> RetracePairs(std::span<const BoundaryPiece> pieces) {
  struct Ends {
    float sx, sy, ex, ey;
    bool operator==(const Ends &) const = default;
  };
  struct Hash {
    // The hash works on raw float bits, so RetraceCoordinate's folding of −0 into 0 is what keeps
    // equal keys hashing alike.
    size_t operator()(const Ends &e) const {
      auto bits = [](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return static_cast<size_t>(u);
      };
      size_t h = bits(e.sx);
      for (float f : {e.sy, e.ex, e.ey}) h = h * 1000003u ^ bits(f);
      return h;
    }
  };
  std::vector<Ends> ends(pieces.size());
  std::unordered_map<Ends, std::vector<std::size_t>, Hash> byEnds;
  for (std::size_t j = 0; j < pieces.size(); ++j) {
    const BoundaryPiece &p = pieces[j];
    ends[j] = {RetraceCoordinate(p.sx), RetraceCoordinate(p.sy), RetraceCoordinate(p.ex),
               RetraceCoordinate(p.ey)};
    if (p.line) byEnds[ends[j]].push_back(j);  // ascending j
  }
  std::vector<std::array<std::size_t, 2>> out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].line) continue;
    const Ends &e = ends[i];
    // Piece i looks for pieces whose ends are its own, swapped. With piece 0 (0,0)→(5,0) and piece
    // 3 (5,0)→(0,0), i = 0 yields (0, 3); at i = 3, lower_bound skips index 0, so each pair
    // appears once.
    auto it = byEnds.find(Ends{e.ex, e.ey, e.sx, e.sy});
    if (it == byEnds.end()) continue;
    const auto &js = it->second;
    for (auto k = std::lower_bound(js.begin(), js.end(), i); k != js.end(); ++k)
      out.push_back({i, *k});
  }
  return out;
}

std::vector<Segment2> MergeKeptEdges(std::span<const double> first,
                                     std::span<const double> second) {
  struct Texts {
    std::vector<std::string> x, y;  // index n repeats vertex 0
  };
  // Index n repeats vertex 0, so edge i always runs from i to i + 1, the closing edge included. A
  // trailing odd coordinate is dropped.
  auto texts = [](std::span<const double> c) {
    Texts t;
    for (size_t k = 0; k + 1 < c.size(); k += 2) {
      t.x.push_back(NumberPattern(c[k], "0.000"));
      t.y.push_back(NumberPattern(c[k + 1], "0.000"));
    }
    if (!t.x.empty()) {
      t.x.push_back(t.x.front());
      t.y.push_back(t.y.front());
    }
    return t;
  };
  const Texts t1 = texts(first), t2 = texts(second);
  std::vector<Segment2> out;
  auto keep = [&](const Texts &a, const Texts &b) {
    const size_t na = a.x.empty() ? 0 : a.x.size() - 1;
    const size_t nb = b.x.empty() ? 0 : b.x.size() - 1;
    auto same = [](const Texts &p, size_t i, const Texts &q, size_t j) {
      return p.x[i] == q.x[j] && p.y[i] == q.y[j];
    };
    for (size_t i = 0; i < na; ++i) {
      bool shared = false;
      for (size_t j = 0; j < nb; ++j) {
        if (!same(a, i, b, j)) continue;
        // Since index nb repeats vertex 0, j + 1 is always valid; the previous vertex of vertex 0
        // is nb − 1.
        size_t prev = j == 0 ? nb - 1 : j - 1;
        shared = same(a, i + 1, b, j + 1) || same(a, i + 1, b, prev);
        break;  // the first vertex equal to the start ends the search
      }
      if (shared) continue;
      out.push_back({ReadNumberOrNone(a.x[i]).value_or(0), ReadNumberOrNone(a.y[i]).value_or(0),
                     ReadNumberOrNone(a.x[i + 1]).value_or(0),
                     ReadNumberOrNone(a.y[i + 1]).value_or(0)});
    }
  };
  keep(t1, t2);
  keep(t2, t1);
  return out;
}

std::optional<BreakChoice> ChooseBreakSegment(std::span<const double> xy, bool closed, double px,
                                              double py) {
  const size_t n = xy.size() / 2;
  // Fewer than two vertices leave no segment to try.
  if (n < 2) return std::nullopt;
  float best = 10000;
  std::optional<BreakChoice> choice;
  for (size_t i = 0; i < n; ++i) {
    const bool closing = i == n - 1;
    if (closing && !closed) continue;
    const size_t k = closing ? 0 : i + 1;
    const double ax = xy[2 * i], ay = xy[2 * i + 1], bx = xy[2 * k], by = xy[2 * k + 1];
    const double a = std::hypot(px - ax, py - ay);
    const double b = std::hypot(px - bx, py - by);
    double c = std::hypot(bx - ax, by - ay);
    // A zero-length segment would divide by zero in the height below.
    if (c == 0) c = 1e-8;
    const double s = (a + b + c) / 2;
    // A pick on the segment can give a product just below 0 by rounding: height 0.
    const double area = std::sqrt(std::max(0.0, s * (s - a) * (s - b) * (s - c)));
    const float h = static_cast<float>(2 * area / c);
    // For segment (0,0)–(10,0) and pick (5, 0.5), a = b ≈ 5.025 and a + b − c ≈ 0.05, so it
    // qualifies with height 0.5. The strict test keeps the earlier segment on a tie.
    if (h < best && std::abs(a + b - c) < 1) {
      best = h;
      choice = BreakChoice{i, ax, ay, bx, by, closing};
    }
  }
  return choice;
}

int ChordCount(const ArcData &arc, int chordLength) {
  const float L = static_cast<float>(chordLength);
  if (!(static_cast<float>(arc.length) > L)) return 0;
  const float R = static_cast<float>(arc.radius);
  const float ta = static_cast<float>(arc.totalAngle);
  const float ratio = L / R;
  // For L = 2, R = 10 and ta ≈ 1.5708, tan(0.2) ≈ 0.2027, so q ≈ 7.75 and there are 7 chords.
  const double q = static_cast<double>(ta) / std::tan(static_cast<double>(ratio));
  // No chord count (below 1, or no finite count for a chord length of 0): the arc stays.
  if (!(q >= 1) || !std::isfinite(q) || q > 1e7) return 0;
  return static_cast<int>(std::floor(q));
}

std::vector<double> DensifyArc(const ArcData &arc, int chordLength) {
  const int n = ChordCount(arc, chordLength);
  if (n < 1) return {};
  const float R = static_cast<float>(arc.radius);
  const float sa = static_cast<float>(arc.startAngle);
  const float step = static_cast<float>(arc.totalAngle) / static_cast<float>(n);
  std::vector<double> v{arc.sx, arc.sy};
  // Inner vertices sit at equal angle steps from the start angle in the arc's plane; the two ends
  // are copied from the arc, so they match its endpoints exactly. Seven chords give eight
  // vertices.
  for (int i = 1; i < n; ++i) {
    const double a = static_cast<double>(sa) + i * static_cast<double>(step);
    v.push_back(arc.cx + R * std::cos(a));
    v.push_back(arc.cy + R * std::sin(a));
  }
  v.push_back(arc.ex);
  v.push_back(arc.ey);
  return v;
}

double PolylineLength(std::span<const double> c, int dim, std::span<const double> bulges,
                      bool closed) {
  const size_t m = c.size() / static_cast<size_t>(dim);
  if (m < 2) return 0;
  auto vertex = [&](size_t i) { return c.subspan(i * dim, static_cast<size_t>(dim)); };
  // Bulges past the given list count as straight segments.
  auto bulge = [&](size_t i) { return i < bulges.size() ? bulges[i] : 0.0; };
  double total = 0;
  for (size_t i = 0; i + 1 < m; ++i) total += BulgeSegLength(vertex(i), vertex(i + 1), bulge(i));
  // The closing segment takes the last vertex's bulge.
  if (closed) total += BulgeSegLength(vertex(m - 1), vertex(0), bulge(m - 1));
  return total;
}

std::optional<float> FrameSide(double w, double length) {
  // For w = 5 and length 20, the area is 100 and the side is 10.
  const double area = w * length;
  if (area < 0) return std::nullopt;
  return static_cast<float>(std::sqrt(area));
}

std::vector<double> FrameSquare(double px, double py, double s) {
  return {px, py, 0, px + s, py, 0, px + s, py + s, 0, px, py + s, 0};
}

std::optional<std::array<double, 2>> MiddleChordLabelPoint(std::span<const double> xyz) {
  if (xyz.size() < 6) return std::nullopt;
  // The list holds three values per point, so the second point starts at index 3.
  return std::array<double, 2>{(xyz[0] + xyz[3]) / 2, (xyz[1] + xyz[4]) / 2};
}

}  // namespace varnoth::landuse
