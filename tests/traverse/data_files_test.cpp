#include "traverse/traverse_data_files.h"

#include <gtest/gtest.h>

#include "common/textfile.h"
#include "test_support.h"

namespace varnoth::traverse {
namespace {

using Lines = std::vector<std::string>;

Lines Fixture(const std::string &name) {
  return ReadLines(varnoth::test::fixture("traverse/" + name));
}

TEST(KnownStations, LastMatchWithoutCaseFieldsRebuilt) {
  const KnownPointUpdate r = UpdateKnownStations(Fixture("pcy_data.txt"), Fixture("yzdcg.txt"));
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(r.notFound, Lines{"未知"});
  const Lines expected = {
      "[NET]",
      "名称:一级导线,测区",
      " [STATION] ",
      "K1,11,101.000,201.000,11.00,1,2,3",  // the later K1 line wins
      "k2,11,3100.5,600.25,12.3,4,5,6",     // blanks and fields after 8 go
      "T1,00,,,,,,",
      "未知,11,9,9,9,0,0,0",
      "一号,11,1.5,2.5,3.5,甲,乙,丙",
      "",  // the blank line ends the section
      "K1,11,0,0,0,1,2,3",
      "[OBSER]",
      "K1,T1,1,100.123,5,6,7,8,9,10,11,12,13,14,15",
      " t1 , k2 ,1, 200.5 ,5,6,7,8,9,10,11,12,13,14",
      "一号,T1,1,300,5,6,7,8,9,10,11,12,13,14",
  };
  EXPECT_EQ(r.lines, expected);
}

TEST(KnownStations, EdgesAndFailures) {
  struct Case {
    Lines data, known, lines;
    int error, line;
  } cases[] = {
      // No station section: copied unchanged.
      {{"[NET]", "a"}, {"K1 1 2 3"}, {"[NET]", "a"}, 0, 0},
      // A lower-case header is no header; a section to the file's end gets no blank line.
      {{"[station]", "K1,11,0,0,0,1,2,3"}, {"K1 1 2 3"}, {"[station]", "K1,11,0,0,0,1,2,3"}, 0, 0},
      {{"[STATION]", "K1,11,0,0,0,1,2,3"}, {"K1 1 2 3"}, {"[STATION]", "K1,11,1,2,3,1,2,3"}, 0, 0},
      // A known point with only a name: empty X, Y, H.
      {{"[STATION]", "K1,11,0,0,0,a,b,c"}, {"K1"}, {"[STATION]", "K1,11,,,,a,b,c"}, 0, 0},
      // A station line without its kind, a matched one without fields 6 to 8.
      {{"[STATION]", "K1"}, {"K1 1 2 3"}, {}, 9, 2},
      {{"x", "[STATION]", "K1,11,0,0,0"}, {"K1 1 2 3"}, {}, 9, 3},
      // An empty data file; a lookup in an empty known-point file.
      {{}, {"K1 1 2 3"}, {}, 62, 0},
      {{"[STATION]", "K1,11,0,0,0,1,2,3"}, {}, {}, 62, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.data.empty() ? "" : c.data.back());
    const KnownPointUpdate r = UpdateKnownStations(c.data, c.known);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.line, c.line);
    if (!c.error) {
      EXPECT_EQ(r.lines, c.lines);
    }
  }
}

TEST(ApproxValues, FirstMatchWithoutCaseFourteenFields) {
  const ApproxConversion r = ConvertApproxValues(Fixture("pcy_data.txt"), Fixture("gsz.txt"));
  ASSERT_TRUE(r.ok());
  const Lines data = Fixture("pcy_data.txt");
  ASSERT_EQ(r.lines.size(), data.size());
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 11, r.lines.begin()));
  EXPECT_EQ(
      Lines(r.lines.begin() + 11, r.lines.end()),
      (Lines{"K1,T1,1,100.200,5,6,7,8,9,10,11,12,13,14", "t1,k2,1,200.7,5,6,7,8,9,10,11,12,13,14",
             "一号,T1,1,300,5,6,7,8,9,10,11,12,13,14"}));
}

TEST(ApproxValues, ShortLinesNameTheirFileAndLine) {
  const std::string obs = "A,B,1,2,3,4,5,6,7,8,9,10,11,12";
  struct Case {
    Lines data, approx;
    int dataLine, approxLine;
    std::string last;
  } cases[] = {
      // A short approximate line after the match is never read.
      {{"[OBSER]", obs}, {"a,b,3,4,5,6,7,8,9", "x"}, 0, 0, "A,B,1,9,3,4,5,6,7,8,9,10,11,12"},
      // A search that has to read it fails there.
      {{"[OBSER]", obs}, {"c,d,3,4,5,6,7,8,9", "", "a,b,3,4,5,6,7,8,9"}, 0, 2, ""},
      // No match at all: field 4 stays.
      {{"[OBSER]", obs}, {"c,d,3,4,5,6,7,8,9"}, 0, 0, obs},
      // An observation line short of fields, a section after the observations.
      {{"[OBSER]", obs, "A,B,1"}, {}, 3, 0, ""},
      {{"[OBSER]", obs, "[OTHER]"}, {}, 3, 0, ""},
      {{"[OBSER]", ""}, {}, 2, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.data.back());
    const ApproxConversion r = ConvertApproxValues(c.data, c.approx);
    EXPECT_EQ(r.dataLine.number, c.dataLine);
    EXPECT_EQ(r.approxLine.number, c.approxLine);
    if (r.ok()) {
      EXPECT_EQ(r.lines.back(), c.last);
    }
  }
}

TEST(KnownPointComparison, MarksMissingAndUnreadableLines) {
  const Lines known = {"点号,X坐标,Y坐标,高程",
                       "k1,100.5,200.25,12.3",
                       "K2,10,20,30",
                       "K2,10,21,31",
                       "K3,1,2",  // short: not used
                       "",
                       "K4,1,2,3"};
  const Lines list = {"K1,100.50,200.250,12.300,导线:DX01.doc",  // equal as numbers
                      "K2,10,20,30,导线:DX01.doc",               // equal to one line, not the other
                      "K4,1,5,6,导线:DX02.doc",
                      "K9,1,2,3,导线:DX02.doc",
                      "K4,1,2",  // short: not compared with the line before
                      "",
                      "K3,1,2,3,导线:DX03.doc"};
  const KnownPointCheck r = CompareKnownPoints(known, list);
  EXPECT_EQ(
      r.report,
      (Lines{"已知点文件第5行数据不全，未参与比较：K3,1,2", "导线:DX01.doc  错误点:K2  -Y-H",
             "导线:DX02.doc  错误点:K4  -Y-H", "导线:DX02.doc  错误点:K9 没找到",
             "导线已知点文件第5行数据不全，未检查：K4,1,2", "导线:DX03.doc  错误点:K3 没找到"}));
  EXPECT_EQ(r.unreadableKnown, std::vector<int>{5});
  EXPECT_EQ(r.unreadableList, std::vector<int>{5});
  // An empty known-point file: every point is missing.
  EXPECT_EQ(CompareKnownPoints({}, {"k1,1,2,3,导线:A"}).report, Lines{"导线:A  错误点:K1 没找到"});
}

TEST(ObservationTexts, StationsNamesAndNeighbourRepeats) {
  const Lines t1 = Fixture("T1gc.txt"), t2 = Fixture("T2gc.txt");
  EXPECT_EQ(CountStations(t1), 3);  // the ASCII colon is no header
  EXPECT_EQ(CountStations(t2), 4);
  EXPECT_EQ(CountStations({"导线"}), 0);
  struct Case {
    std::string line, name;
  } names[] = {{"测站：A1", "A1"},
               {"   测站： B2  ", "B2"},
               {"测站：K12" + std::string(20, ' ') + "仪器高1.52", "K12"},
               // 30 characters or more: the 10 after the colon.
               {"测站：ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
               {"测站：ABCDEFGHIJKLMNOPQRSTUVWXYZ0", "ABCDEFGHIJ"},
               {"测站：", ""}};
  for (const Case &c : names) EXPECT_EQ(StationName(c.line), c.name) << c.line;
  Lines merged = t1;
  merged.insert(merged.end(), t2.begin(), t2.end());
  EXPECT_EQ(DuplicateStations(merged), (Lines{"1A1重站", "2K12重站"}));
  EXPECT_EQ(DuplicateStations({"测站：A1", "测站：A1", "测站：A1", "x", "测站：B2", "测站：A1"}),
            (Lines{"1A1重站", "2A1重站"}));
  // The previous name starts empty.
  EXPECT_EQ(DuplicateStations({"测站：  "}), Lines{"1重站"});
}

TEST(SjCheck, LimitsMarksAndWhereItStopped) {
  const Lines sj = Fixture("check.SJ");
  const SjCheck r = CheckSjFile(sj);
  const std::string stars48(48, '*'), stars59(59, '*'), dots(53, '.'), sets(9, '.');
  const Lines expected = {
      "100.5 88 " + stars48 + "[水12.5]",
      "水平角:45.0001|",
      dots + "|",
      sj[6],
      sets,
      sj[8],
      stars59 + "[垂9]",
      sets,
      sj[12] + std::string(23, '*') + "指标差有误?",
      stars59 + "[垂50]",
      sets,
      "10 22 ",  // 12 passes
      "水平角:180.0000|",
      dots + "|",
      sj[19],  // the first set of a station is not compared
      sets,
      sj[21],
      std::string(36, ' ') + "较差8.5",
      sets,
  };
  EXPECT_EQ(r.report, expected);
  EXPECT_EQ(r.stoppedAt, 24);
  EXPECT_EQ(r.reason, "指标差不是数字");
  // A file that ends inside a station block or after a set's key.
  const Lines cut(sj.begin(), sj.begin() + 4);
  EXPECT_EQ(CheckSjFile(cut).stoppedAt, 2);
  EXPECT_EQ(CheckSjFile({"x", "< 1 >"}).stoppedAt, 2);
  EXPECT_EQ(CheckSjFile({"< 1 >", ""}).reason, "指标差不是数字");
  EXPECT_EQ(CheckSjFile({"ML1234", "< 2 >"}).stoppedAt, 0);
}

}  // namespace
}  // namespace varnoth::traverse
