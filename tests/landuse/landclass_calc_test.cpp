/*
 * Checks the pure computations behind the land-class commands: class codes taken from layer names,
 * layer names and display presets, and the hatch colour cycle. It also covers retraced boundary
 * pieces, merging two polygons along shared edges, choosing the segment to break, splitting arcs
 * into chords, sizing a square frame and placing a label on a middle chord. Each function takes
 * plain coordinates or strings and returns values, so every case is a table of inputs and expected
 * results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "landuse/landclass.h"

namespace varnoth::landuse {
namespace {

TEST(LayerClassCode, ClassAndIslandLayers) {
  struct Case {
    const char *layer, *code;
  };
  // The class layer prefix is dropped and an island layer keeps only its first field; the result
  // is then trimmed and upper-cased. The limit of eight counts characters, not bytes, so seven
  // Chinese characters pass whole. A name without a prefix comes back as it is, upper-cased.
  const Case cases[] = {
      {"地类_021", "021"},
      {"宗地岛_031_021", "031"},
      {"地类_abc", "ABC"},
      {"0", "0"},
      {"地类_abcdefghij", "ABCDEFGH"},  // at most 8 characters
      {"JZD", "JZD"},
      {"jzd", "JZD"},
      {"地类_", ""},
      {"地类_   ", ""},
      {"宗地岛_01_2_021", "01"},  // only up to the island code's own low line
      {"宗地岛_040_021", "040"},
      {"  地类_ 021 ", "021"},
      {"地类_中文地类编码九", "中文地类编码九"},
      {"地类", "地类"},
  };
  for (const Case &c : cases) EXPECT_EQ(LayerClassCode(c.layer), c.code) << c.layer;
}

TEST(LayerClassCode, NamesAndPresets) {
  // Names are built from the code as given, spaces included. An empty enclosing code still leaves
  // the trailing low line.
  EXPECT_EQ(ClassLayerName(" 021"), "地类_ 021");
  EXPECT_EQ(IslandLayerName("031", ""), "宗地岛_031_");
  struct Case {
    const char *layer;
    bool lines, islands, all;
  };
  // A prefix counts only at the very start of the name and together with its low line. So bare 地类,
  // bare 宗地岛 and a name led by a space show in no preset. AllClasses also shows the 图斑号 label
  // layer.
  const Case cases[] = {
      {"地类_021", true, false, true},    {"宗地岛_031_021", false, true, true},
      {"图斑号", false, false, true},     {"Hatch", false, false, false},
      {"地类", false, false, false},      {"宗地岛", false, false, false},
      {" 地类_021", false, false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(PresetShowsLayer(DisplayPreset::ClassLines, c.layer), c.lines) << c.layer;
    EXPECT_EQ(PresetShowsLayer(DisplayPreset::Islands, c.layer), c.islands) << c.layer;
    EXPECT_EQ(PresetShowsLayer(DisplayPreset::AllClasses, c.layer), c.all) << c.layer;
  }
}

TEST(HatchColourCycle, NineColoursOrGrey) {
  // An answer of exactly Y in either case, or no answer, cycles colours 1 to 9 and back to 1. Any
  // other text, even yes or a spaced Y, fixes every fill at 8.
  for (const char *answer : {"Y", "y", ""}) {
    HatchColourCycle cycle(answer);
    std::vector<int> got;
    for (int i = 0; i < 10; ++i) got.push_back(cycle.next());
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 1})) << answer;
  }
  for (const char *answer : {"N", "yes", " Y"}) {
    HatchColourCycle cycle(answer);
    EXPECT_EQ(cycle.next(), 8) << answer;
    EXPECT_EQ(cycle.next(), 8) << answer;
  }
}

TEST(RetracePairs, BackAndForthAndZeroLength) {
  using P = BoundaryPiece;
  struct Case {
    const char *name;
    std::vector<P> pieces;
    std::vector<std::array<std::size_t, 2>> pairs;
  };
  // A pair (i, j) means piece j runs back over piece i, start to end and end to start. A
  // zero-length piece pairs with itself, and pieces whose fifth field is false are arcs and
  // skipped. Pairs come ordered by i, then by j.
  const Case cases[] = {
      // A-B-C-B-D: B-C and C-B.
      {"A-B-C-B-D", {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 10, 0}, {10, 0, 20, 0}}, {{1, 2}}},
      {"zero length", {{0, 0, 5, 5}, {5, 5, 5, 5}, {5, 5, 9, 9}}, {{1, 1}}},
      {"the same way is no retrace", {{0, 0, 5, 5}, {0, 0, 5, 5}}, {}},
      {"arcs take no part", {{0, 0, 5, 5}, {5, 5, 0, 0, false}}, {}},
      // Below the single-precision resolution at a northing of 2 530 000.
      {"single precision",
       {{500000, 2530000, 500010, 2530000}, {500010, 2530000.04, 500000, 2530000.04}},
       {{0, 1}}},
      {"several in loop order",
       {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}},
       {{0, 1}, {0, 3}, {1, 2}, {2, 3}}},
  };
  // Ends are compared in single precision. Near a northing of 2 530 000, floats lie 0.25 apart, so
  // the 0.04 offset vanishes and the two pieces count as a retrace.
  for (const Case &c : cases) EXPECT_EQ(RetracePairs(c.pieces), c.pairs) << c.name;
}

TEST(MergeKeptEdges, SharedEdgesDropped) {
  using S = std::vector<std::array<double, 4>>;
  auto flat = [](const std::vector<Segment2> &v) {
    S out;
    for (auto &s : v) out.push_back({s.x1, s.y1, s.x2, s.y2});
    return out;
  };
  struct Case {
    const char *name;
    std::vector<double> p1, p2;
    S kept;
  };
  // Each polygon's edges run vertex to vertex and close back to the first. An edge found in both
  // polygons, either way round, is dropped from both, and the rest follow in order, first polygon
  // then second. Coordinates are rounded to three decimals before comparing and stay rounded, so
  // 1.00004 returns as 1.
  const Case cases[] = {
      {"two unit squares, opposite directions",
       {0, 0, 1, 0, 1, 1, 0, 1},
       {1, 0, 2, 0, 2, 1, 1, 1},
       {{0, 0, 1, 0}, {1, 1, 0, 1}, {0, 1, 0, 0}, {1, 0, 2, 0}, {2, 0, 2, 1}, {2, 1, 1, 1}}},
      {"the second runs the same way",
       {0, 0, 1, 0, 1, 1, 0, 1},
       {1, 1, 1, 0, 2, 0, 2, 1},
       {{0, 0, 1, 0}, {1, 1, 0, 1}, {0, 1, 0, 0}, {1, 0, 2, 0}, {2, 0, 2, 1}, {2, 1, 1, 1}}},
      {"fourth decimal ignored, kept at 0.001",
       {0, 0, 1.00004, 0, 1.00004, 1, 0, 1},
       {1, 0, 2, 0, 2, 1, 1, 1.00001},
       {{0, 0, 1, 0}, {1, 1, 0, 1}, {0, 1, 0, 0}, {1, 0, 2, 0}, {2, 0, 2, 1}, {2, 1, 1, 1}}},
      {"no common edge",
       {0, 0, 1, 0, 0, 1},
       {5, 5, 6, 5, 5, 6},
       {{0, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 0}, {5, 5, 6, 5}, {6, 5, 5, 6}, {5, 6, 5, 5}}},
  };
  for (const Case &c : cases) EXPECT_EQ(flat(MergeKeptEdges(c.p1, c.p2)), c.kept) << c.name;
}

TEST(ChooseBreakSegment, NearestSegmentWithinTheDetour) {
  struct Case {
    const char *name;
    std::vector<double> xy;
    bool closed;
    double px, py;
    int segment;  // -1: none
    bool closing;
  };
  const std::vector<double> square{0, 0, 10, 0, 10, 10, 0, 10};
  // The pick must lie close to a segment: 0.1 away is accepted, while the square's centre, 5 from
  // every side, finds none. On a shared vertex or a tie the earlier segment wins, as with the
  // zero-length segment and its neighbour, both 0.1 away. The closing segment, index n-1 with its
  // flag set, is only tried on a closed polyline.
  const Case cases[] = {
      {"middle of a segment", square, true, 10.1, 5, 1, false},
      // The rectangle drawn from its lower-left corner: the last x equals the
      // start x of the picked first segment, and still that segment breaks.
      {"first segment of a rectangle", square, true, 5, -0.1, 0, false},
      {"closing segment", square, true, -0.1, 5, 3, true},
      {"open: closing segment not tried", square, false, -0.1, 5, -1, false},
      {"on a vertex: the earlier segment", square, true, 10, 0, 0, false},
      {"too far from every segment", square, true, 5, 5, -1, false},
      {"zero-length segment", {0, 0, 0, 0, 10, 0}, false, 0.0, 0.1, 0, false},
  };
  for (const Case &c : cases) {
    auto b = ChooseBreakSegment(c.xy, c.closed, c.px, c.py);
    if (c.segment < 0) {
      EXPECT_FALSE(b) << c.name;
      continue;
    }
    ASSERT_TRUE(b) << c.name;
    EXPECT_EQ(b->segment, static_cast<std::size_t>(c.segment)) << c.name;
    EXPECT_EQ(b->closing, c.closing) << c.name;
  }
}

TEST(DensifyArc, ChordCounts) {
  const double q = 3.14159265358979 / 2;
  struct Case {
    double radius, angle;
    int chordLength, n;
  };
  // A radius-10 quarter arc is 15.708 long and at chord length 2 gives 7 chords; radius 100 gives
  // 78. An arc exactly the chord length (1.27323954 × π/2 = 2) or shorter gives none, and then
  // DensifyArc returns nothing.
  const Case cases[] = {
      {10, q, 2, 7},
      {100, q, 2, 78},
      {2, 3.14159265358979 / 3, 2, 0},  // below 1: the arc stays
      {1.27323954, q, 2, 0},            // exactly L long
      {1, q, 2, 0},                     // shorter
  };
  for (const Case &c : cases) {
    ArcData a{0, c.radius, c.angle, c.radius * c.angle, c.radius, 0, 0, c.radius, 0, 0};
    EXPECT_EQ(ChordCount(a, c.chordLength), c.n) << c.radius;
    auto v = DensifyArc(a, c.chordLength);
    // n chords need n+1 vertices of two coordinates each.
    EXPECT_EQ(v.size(), c.n ? 2u * (c.n + 1) : 0u) << c.radius;
  }
  ArcData a{0, 10, q, 10 * q, 10, 0, 0, 10, 0, 0};
  auto v = DensifyArc(a, 2);
  EXPECT_EQ(v[14], 0);  // the last vertex is the arc's own end
  EXPECT_EQ(v[15], 10);
  // The 7 chords split the quarter evenly, each 2·10·sin(π/28) ≈ 2.239 long, a little over the
  // requested 2.
  EXPECT_NEAR(std::hypot(v[2] - v[0], v[3] - v[1]), 2.239, 1e-3);
}

TEST(FrameSide, SquareOfTheSameArea) {
  const std::vector<double> square{0, 0, 10, 0, 10, 10, 0, 10};
  // The 2 is the number of values per vertex. A closed polyline adds the edge back to the start,
  // giving 40 against 30.
  EXPECT_DOUBLE_EQ(PolylineLength(square, 2, {}, true), 40);
  EXPECT_DOUBLE_EQ(PolylineLength(square, 2, {}, false), 30);
  const std::vector<double> bulges{1, 0, 0, 0};
  // A bulge of 1 on the first segment makes it a half circle of diameter 10, length 5π ≈ 15.708,
  // in place of its straight 10.
  EXPECT_NEAR(PolylineLength(square, 2, bulges, false), 20 + 15.7079632679, 1e-9);
  // The side is √(2 × 40) ≈ 8.944, the side of a square of area 80. A zero first value gives 0,
  // and a negative one gives nothing.
  EXPECT_NEAR(*FrameSide(2, 40), 8.944, 1e-3);
  EXPECT_EQ(*FrameSide(0, 40), 0);
  EXPECT_FALSE(FrameSide(-1, 40));
  // FrameSquare returns four xyz corners anticlockwise from the given corner, here with side 3.
  EXPECT_EQ(FrameSquare(1, 2, 3), (std::vector<double>{1, 2, 0, 4, 2, 0, 4, 5, 0, 1, 5, 0}));
}

TEST(MiddleChordLabelPoint, FirstTwoCrossings) {
  const std::vector<double> two{0, 5, 0, 10, 5, 0, 20, 5, 0};
  // The point lies midway between the first two given vertices, (0,5) and (10,5). A single vertex
  // gives nothing.
  EXPECT_EQ(*MiddleChordLabelPoint(two), (std::array<double, 2>{5, 5}));
  EXPECT_FALSE(MiddleChordLabelPoint(std::vector<double>{1, 1, 0}));
}

}  // namespace
}  // namespace varnoth::landuse
