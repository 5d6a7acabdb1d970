// The field checks' plain computations: pairing, plane-accuracy report
// lines, pair labels and the two-line report.

#include "qc/field_checks.h"

#include <gtest/gtest.h>

#include "common/textfile.h"

namespace varnoth::qc {
namespace {

// With i map points already inserted before vertex i, that vertex sits at index 2i and its map
// point goes straight after it, at 2i + 1. For example, i = 3 puts the vertex at 6 and its map
// point at 7.
TEST(FieldPairing, MapPointGoesRightBehindItsVertex) {
  // A full run: vertex i gets position 2i + 1 with i points inserted before.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(PairInsertPosition(i, i), 2 * i + 1);
}

// ScratchValue keeps fifteen significant digits. The raw sum 0.1 + 0.2 carries a seventeenth-digit
// error and so comes back as exactly 0.3, while a ten-digit coordinate comes back unchanged.
TEST(FieldPairing, ScratchPrecisionIsFifteenDigits) {
  EXPECT_EQ(ScratchValue(0.1 + 0.2), 0.3);
  EXPECT_EQ(ScratchValue(3512345.678), 3512345.678);
  EXPECT_NE(0.1 + 0.2, 0.3);
}

// One case: an offset in centimetres, the tolerance in centimetres, and the distance field
// expected for them.
struct LineCase {
  double d;  // centimetres, along the easting
  double tolerance;
  std::string field;
};

TEST(PlaneReport, DistanceFieldAgainstTolerance) {
  // The field is the distance to one decimal, with '*' appended when the distance is at least the
  // tolerance. The comparison uses the unrounded value, so 9.96 against 10 prints "10.0" with no
  // star, while exactly 10 against 10 gets one.
  const LineCase cases[] = {
      {50, 50, "50.0*"}, {50, 51, "50.0"},  {9.96, 10, "10.0"},
      {0.5, 0, "0.5*"},  {5.73, 10, "5.7"}, {10, 10, "10.0*"},
  };
  for (const auto &c : cases) {
    // The second vertex is moved d/100 along x, so PairDistanceCm, taking metres in and giving
    // centimetres out, should return d.
    const FieldVertex a{20, 10}, b{20 + c.d / 100.0, 10};
    const double d = PairDistanceCm(a, b);
    EXPECT_EQ(DistanceField(d, c.tolerance), c.field) << c.d << " " << c.tolerance;
  }
  // The edge case of the pair (x 10, y 20) and (x 10, y 20.5): exactly 50.
  EXPECT_EQ(PairDistanceCm({10, 20}, {10, 20.5}), 50.0);
}

TEST(PlaneReport, LineLayoutAndNumbering) {
  // Northings of 7 digits before the point, eastings of 6.
  const FieldVertex a{512345.678, 3512345.678}, b{512345.7, 3512345.73};
  // The row holds the number, then the first vertex's y before its x, then the second vertex's y
  // and x, all to three decimals, and finally the distance field.
  const std::string line = PairReportLine("1", a, b, "5.7");
  EXPECT_EQ(line, " 1    3512345.678      512345.678      3512345.730     512345.700   5.7");
  // The number has no fixed width, so a two-digit number lengthens the whole line by one column.
  EXPECT_EQ(PairReportLine("10", a, b, "5.7").size(), line.size() + 1);
  // A value longer than its width gets no blank after it.
  EXPECT_EQ(PairReportLine("1", {1, 123456789012345.0}, {1, 1}, "0.0"),
            " 1    123456789012345.0001.000           1.000           1.000        0.0");
}

TEST(PlaneReport, SkipsCoincidentPairsAndFlagsWithoutGaps) {
  // Vertices pair up as (0,1), (2,3) and so on, and each pair gives one row.
  const std::vector<FieldVertex> v{{5, 7}, {5, 7.5},   // 50 cm
                                   {1, 1}, {1, 1},     // skipped
                                   {2, 2}, {2, 2.01},  // 1 cm
                                   {3, 3}, {3, 3.6}};  // 60 cm
  // At T = 50 the 50 cm and 60 cm pairs are flagged and the 1 cm pair is not. The coincident pair
  // gives no row, and numbering closes over it: 1, 2, 3.
  const PlaneReport r = PlaneAccuracyReport(v, 50);
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[0].substr(0, 6), " 1    ");
  EXPECT_EQ(r.lines[1].substr(0, 6), " 2    ");
  EXPECT_EQ(r.lines[2].substr(0, 6), " 3    ");
  EXPECT_EQ(r.lines[0].back(), '*');
  EXPECT_EQ(r.lines[1].substr(r.lines[1].size() - 3), "1.0");
  // Flagged holds the first vertex of each flagged pair, in row order.
  ASSERT_EQ(r.flagged.size(), 2u);
  EXPECT_EQ(r.flagged[0].x, 5);
  EXPECT_EQ(r.flagged[0].y, 7);
  EXPECT_EQ(r.flagged[1].x, 3);

  // T = 0 flags every listed pair, never the coincident one.
  EXPECT_EQ(PlaneAccuracyReport(v, 0).flagged.size(), 3u);
  // Two coincident vertices give no line.
  EXPECT_TRUE(PlaneAccuracyReport({{1, 1}, {1, 1}}, 10).lines.empty());
}

TEST(PlaneReport, NineAndTenDifferByOneColumn) {
  std::vector<FieldVertex> v;
  for (int k = 0; k < 10; ++k) {
    // Ten pairs, each 0.1 apart along y.
    v.push_back({100.0 + k, 200.0});
    v.push_back({100.0 + k, 200.1});
  }
  const PlaneReport r = PlaneAccuracyReport(v, 10);
  ASSERT_EQ(r.lines.size(), 10u);
  // Only the number's width changes between rows 9 and 10; a number of either width is followed by
  // the same four blanks.
  EXPECT_EQ(r.lines[9].size(), r.lines[8].size() + 1);
  EXPECT_EQ(r.lines[9].substr(0, 7), " 10    ");
}

TEST(PlaneReport, OddCountListsTheLastVertexAlone) {
  const std::vector<FieldVertex> v{{1, 2}, {1, 2.1}, {3, 4}};
  // The third vertex has no partner, so it gets a row of its own without a distance and is never
  // flagged. Only the first pair's flag is counted.
  const PlaneReport r = PlaneAccuracyReport(v, 10);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[1], " 2    4.000            3.000");
  EXPECT_EQ(r.flagged.size(), 1u);
}

TEST(PlaneReport, OddCountLabels) {
  // OddCountLabel(k) gives k rounded down to an odd number, so both vertices of a pair share one
  // number. Colour 1 marks the first vertex and 7 the second; for example, k = 4 gives "3" in
  // colour 7.
  const std::pair<std::string, int> expected[] = {{"1", 1}, {"1", 7}, {"3", 1}, {"3", 7}, {"5", 1}};
  for (std::size_t k = 1; k <= 5; ++k) {
    const PairLabel l = OddCountLabel(k);
    EXPECT_EQ(l.text, expected[k - 1].first) << k;
    EXPECT_EQ(l.color, expected[k - 1].second) << k;
  }
}

// The column where each header title and each field starts, counting a
// Chinese character as two (its GBK width).
std::size_t GbkColumn(const std::string &utf8, std::string_view what) {
  // find gives a UTF-8 byte offset. Converting the prefix to GBK counts each Chinese character as
  // two columns, which is how the header lines up on screen. npos is passed through unchanged.
  const std::size_t at = utf8.find(what);
  return at == std::string::npos ? at : Utf8ToGbk(utf8.substr(0, at)).size();
}

TEST(TwoLineReport, HeaderStandsOverTheFields) {
  const std::vector<FieldVertex> l1{{512345.678, 3512345.678}}, l2{{512345.7, 3512345.7}};
  // The first row is the header and each following row one compared pair. Here dx = dy = 0.022 m,
  // giving sqrt(2) × 2.2 ≈ 3.1 cm.
  const auto lines = TwoLineReport(l1, l2);
  ASSERT_EQ(lines.size(), 2u);
  const std::string header(kTwoLineHeader);
  const std::string &row = lines[1];
  const std::pair<std::string_view, std::string_view> columns[] = {{"X1坐标", "3512345.678"},
                                                                   {"Y1坐标", "512345.678"},
                                                                   {"X2坐标", "3512345.700"},
                                                                   {"Y2坐标", "512345.700"},
                                                                   {"互差CM", "3.1"}};
  const std::size_t expected[] = {9, 26, 42, 58, 71};
  std::size_t from = 0;
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(GbkColumn(header, columns[k].first), expected[k]) << columns[k].first;
    // Each search starts past the previous field. Otherwise "512345.678" would be found inside
    // "3512345.678" at column 10 instead of at 26.
    from = row.find(columns[k].second, k ? from + columns[k - 1].second.size() : 0);
    EXPECT_EQ(from, expected[k]) << columns[k].second;
  }
}

TEST(TwoLineReport, ThresholdAndNumberPadding) {
  const struct {
    double d;
    std::string field;
  } cases[] = {{7.46, "7.5"}, {7.6, "7.6*"}, {7.4, "7.4"}, {0, "0.0"}};
  for (const auto &c : cases) {
    const auto lines = TwoLineReport({{10, 20}}, {{10 + c.d / 100.0, 20}});
    const std::string &l = lines.at(1);
    EXPECT_EQ(l.substr(l.size() - c.field.size()), c.field) << c.d;
    // Unlike the plane report, the number is left-justified in eight columns after the leading
    // blank. " 1" and " 1000" both end at column 9.
    EXPECT_EQ(l.substr(0, 9), " 1       ");
  }
  EXPECT_EQ(DistanceField(7.5, kTwoLineThresholdCm), "7.5*");
  std::vector<FieldVertex> many(1000, FieldVertex{1, 1});
  // Coincident pairs still get rows here, one per vertex of the first line, plus the header.
  const auto lines = TwoLineReport(many, many);
  ASSERT_EQ(lines.size(), 1001u);
  EXPECT_EQ(lines[10].substr(0, 9), " 10      ");
  EXPECT_EQ(lines[100].substr(0, 9), " 100     ");
  EXPECT_EQ(lines[1000].substr(0, 9), " 1000    ");
}

TEST(TwoLineReport, CountsAndLastVertexReused) {
  std::vector<FieldVertex> six, four;
  for (int i = 0; i < 6; ++i) six.push_back({double(i), 0});
  for (int i = 0; i < 4; ++i) four.push_back({double(i), 0});
  auto r = TwoLineReport(six, four);
  ASSERT_EQ(r.size(), 7u);
  // Pairs 5 and 6 use line 2's fourth vertex (x 3): 100 and 200 cm.
  EXPECT_NE(r[5].find("100.0*"), std::string::npos);
  EXPECT_NE(r[6].find("200.0*"), std::string::npos);
  // With the lines swapped, the four-vertex line sets the count: header plus four.
  EXPECT_EQ(TwoLineReport(four, six).size(), 5u);
  // Every vertex is compared, however long the second line.
  std::vector<FieldVertex> long1(500, FieldVertex{1, 1}), long2(500, FieldVertex{1, 1});
  long2[450] = {2, 1};
  // Row 451 is vertex 450 (the header is row 0); its 1 m offset gives 100 cm, which is flagged.
  EXPECT_EQ(TwoLineReport(long1, long2)[451].back(), '*');
  // An empty line still counts as one vertex.
  EXPECT_EQ(TwoLineCount({}), 1u);
  EXPECT_EQ(TwoLineCount(six), 6u);
  EXPECT_EQ(TwoLineCountQuestion(6, 4).substr(0, 40),
            std::string("两条线的点数不一致,分别为6个折点和4个折点.").substr(0, 40));
}

}  // namespace
}  // namespace varnoth::qc

namespace varnoth::qc {
namespace {

TEST(Elevations, AutomaticMatch) {
  const std::vector<ElevationNote> one{{"12.00", 1, 1}};
  // A list of a single note gives no match at all.
  EXPECT_FALSE(AutoElevationMatch(12.3, one));
  // The note nearest in height wins, not the nearest in position.
  auto m = AutoElevationMatch(12.3, {{"15.00", 0, 0}, {"12.00", 9, 9}});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->line, " 检测,12.3,原测,12.00,差,30");
  EXPECT_FALSE(m->flagged);
  // 12.32 − 12.00 is 32 cm and is flagged. A flagged line starts with '*' and ends with the note's
  // position to one decimal; an unflagged one starts with a blank and omits it.
  m = AutoElevationMatch(12.32, {{"12.00", 3.14, 4.06}, {"12.00m", 5, 5}});
  EXPECT_EQ(m->line, "*检测,12.32,原测,12.00,差,32,位置,3.1,4.1");
  EXPECT_EQ(m->note.x, 3.14);
  EXPECT_TRUE(m->flagged);
  // 0.31 itself passes; every note 1000 m or more away still names the nearest.
  EXPECT_FALSE(AutoElevationMatch(0.31, {{"0", 0, 0}, {"5", 0, 0}})->flagged);
  // The check value is printed as a plain number (3000), the note as written; 2000 m of difference
  // prints as 200000 cm.
  m = AutoElevationMatch(3000, {{"5", 0, 0}, {"1000", 7, 8}});
  EXPECT_EQ(m->line, "*检测,3000,原测,1000,差,200000,位置,7.0,8.0");
}

TEST(Elevations, ManualLines) {
  // The manual lines give the difference in centimetres to one decimal: 10.55 − 10.50 gives 5.0,
  // and 12.345 − 12.34 gives 0.5.
  EXPECT_EQ(HillyElevationLine("10.55", "10.50"),
            "山地->检测高程：10.55 图面高程：10.50 差值：5.0");
  EXPECT_EQ(HillyElevationLine("12.345", "12.34"),
            "山地->检测高程：12.345 图面高程：12.34 差值：0.5");
  EXPECT_EQ(FlatElevationLine("12.3", "12.00"), " 平地高程->原图 12.3 实测 12.00 差值:30.0");
  // A flat note of 0.00, or one with trailing text, gives no line, although TextValue itself reads
  // the leading number of "12.35m".
  EXPECT_FALSE(FlatElevationLine("12.3", "0.00"));
  EXPECT_FALSE(FlatElevationLine("12.3", "12.00m"));
  EXPECT_EQ(TextValue("12.35m"), 12.35);
  EXPECT_EQ(TextValue("abc"), 0);
}

}  // namespace
}  // namespace varnoth::qc
