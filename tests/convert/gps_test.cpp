#include "convert/gps.h"

#include <gtest/gtest.h>

#include "common/vberror.h"

namespace varnoth::convert {
namespace {

// A result file: some lines before the marker, five heading lines, then the
// section: stations (name in the first columns) and their baselines.
std::vector<std::string> ResultFile(std::vector<std::string> body, bool blankEnd = true) {
  std::vector<std::string> lines = {"GPS 网平差", "  二维平差最后的结果  ", "h1", "h2", "h3", "h4",
                                    "h5"};
  for (auto &b : body) lines.push_back(b);
  if (blankEnd) lines.push_back("");
  lines.push_back("later text");
  return lines;
}

const std::string kPad(20, ' ');

TEST(GpsResults, PointListAndBaselines) {
  auto lines = ResultFile({"G01     2532163.2334  496573.0736", kPad + "  G01 -> G02",
                           kPad + "  G01 -> G03", "G02     2532000.5     496000.0004",
                           kPad + "  G02 -> G01", "G03     0.5           12"});
  bool found = false;
  auto body = GpsSectionBody(lines, &found);
  ASSERT_TRUE(found);
  ASSERT_EQ(body.size(), 6u);
  auto list = GpsPointList(body);
  EXPECT_EQ(list,
            (std::vector<std::string>{"G01   2532163.233   496573.074",
                                      "G02   2532000.500   496000.000", "G03   .500   12.000"}));
  auto baselines = GpsBaselines(body);
  ASSERT_EQ(baselines.size(), 3u);
  EXPECT_EQ(baselines[1].nearName, "G01");
  EXPECT_EQ(baselines[1].farName, "G03");
  EXPECT_EQ(baselines[2].farName, "G01");
  auto p1 = FindListedPoint(list, "G01"), p2 = FindListedPoint(list, "G02");
  ASSERT_TRUE(p1 && p2);
  EXPECT_EQ(BaselineListLine(baselines[0], *p1, *p2),
            "G01G01     2532163.233     496573.074     G02  G02       2532000.500     496000.000");
  EXPECT_FALSE(FindListedPoint(list, "g01"));  // exact case

  // A section running to the end of the file; no marker at all.
  EXPECT_EQ(GpsSectionBody(ResultFile({"A1 1 2"}, false), &found).size(), 2u);
  GpsSectionBody({"nothing here"}, &found);
  EXPECT_FALSE(found);
  // Only the first section is read.
  auto twice = ResultFile({"A1 1 2"});
  auto again = ResultFile({"B1 3 4"});
  twice.insert(twice.end(), again.begin(), again.end());
  EXPECT_EQ(GpsSectionBody(twice, &found), (std::vector<std::string>{"A1 1 2"}));
  // 20 blanks and nothing else end the section.
  EXPECT_EQ(GpsSectionBody(ResultFile({"A1 1 2", kPad, "B1 3 4"}), &found).size(), 1u);
}

// A station whose coordinate is no usable number is refused with its line
// in the body, never written into the point list.
TEST(GpsResults, PointListRefusesWhatIsNoCoordinate) {
  for (const char *bad : {"G02  nan  2", "G02  1  1e999", "G02  abc  2", "G02  1",
                          "G02  1.79e308  2", "G02  1  -inf"}) {
    try {
      GpsPointList({"G01  1  2", kPad + "  G01 G02", bad});
      ADD_FAILURE() << bad << ": no error";
    } catch (const VbError &e) {
      EXPECT_EQ(e.line, 3) << bad;
    }
  }
}

TEST(GpsHeights, TablesAndMerge) {
  std::string rowA = "G001  30:00:00.0000  114:00:00.0000  20.1234  ";
  rowA.resize(51, ' ');
  rowA += "  15.6789  -0.0001";
  std::vector<std::string> file = {std::string(kHeightTableA),
                                   rowA,
                                   "g002  x",
                                   "",
                                   "   " + std::string(kHeightTableB),
                                   "skipped",
                                   "G002  30 114 20.5  12.3456",
                                   "G003  30 114 20.5       0.5",
                                   ""};
  auto a = HeightTable(file, kHeightTableA, 0);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].name, "G001");
  EXPECT_EQ(a[0].height, "15.6789");
  auto b = HeightTable(file, kHeightTableB, 1);
  ASSERT_EQ(b.size(), 2u);
  // A second table under the same heading is not searched.
  auto second = file;
  second.insert(second.end(), {std::string(kHeightTableA), "G005  x"});
  EXPECT_EQ(HeightTable(second, kHeightTableA, 0).size(), 2u);
  EXPECT_EQ(b[0].height, "12.3456");
  std::string missing;
  auto merged = MergeHeights({"G001   1.000   2.000", "G002   3   4", "G003 5 6", "G009 7 8", ""},
                             a, b, 3, &missing);
  EXPECT_EQ(merged, (std::vector<std::string>{"G001   1.000   2.000    15.6789*",
                                              "G002   3   4    *", "G003 5 6    0.500",
                                              "G009 7 8没找到高程值", "没找到高程值"}));
  EXPECT_EQ(missing, ";G009;");
}

}  // namespace
}  // namespace varnoth::convert
