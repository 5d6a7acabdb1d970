/*
 * Tests the parcel logic with no drawing involved: the numbered record checks, date checks, output
 * lines, backup lines, pre-numbering bands, land-use normalisation, record search, difference
 * labels and sheet names. Every record comes from Record, which takes the standard test values,
 * overrides some of them by position and builds the extended-data items with BuildParcelXData.
 * Each test is table-driven or a short list of expectations, so a new case only needs a new row.
 */
#include <gtest/gtest.h>

#include "cad/automation/xdata.h"
#include "parcel_host.h"
#include "parcels/parcel_logic.h"

namespace varnoth::parcels {
namespace {

using test::ParcelValues;

// A record from the standard values with some values changed.
ParcelXData Record(std::initializer_list<std::pair<int, std::string>> changes,
                   const std::string &number = "010200037") {
  // Each pair replaces the value at its position in the standard list, so every index must fall
  // inside the list that ParcelValues returns.
  auto v = ParcelValues(number);
  for (const auto &[i, s] : changes) v[static_cast<std::size_t>(i)] = s;
  ParcelXData r;
  r.items = BuildParcelXData(v);
  return r;
}

TEST(ParcelChecks, Predicates) {
  struct Case {
    int check;
    ParcelXData record;
    bool fails;
  };
  // Check 2 fails a record with no items and one with an extra item appended, but passes the
  // standard record and one built from an empty value list.
  ParcelXData none;
  ParcelXData seventy = Record({});
  seventy.items.push_back({1000, std::string("x")});
  ParcelXData emptyValues;
  emptyValues.items = BuildParcelXData({});
  const Case cases[] = {
      {2, Record({}), false},
      {2, none, true},
      {2, seventy, true},
      {2, emptyValues, false},
      {4, Record({{2, "01020003"}}), true},
      {4, Record({{2, " 010200037 "}}), false},
      {4, Record({{2, "   "}}), true},
      {5, Record({{4, ""}}), true},
      {6, Record({{3, " "}}), true},
      {6, Record({}), false},
      {7, Record({{6, "a"}}), false},
      {7, Record({{6, " b "}}), false},
      {7, Record({{6, "E"}}), true},
      {7, Record({{6, ""}}), true},
      {7, Record({{6, "AB"}}), true},
      {8, Record({{42, "003"}}), true},
      {8, Record({{42, "0037"}}), false},
      {9, Record({{44, "12345678"}}), true},
      {9, Record({{44, "123456789"}}), false},
      {10, Record({{36, "宅"}}), true},
      {10, Record({{36, "住宅"}}), false},
      {11, Record({{30, ""}}), true},
      {11, Record({}), false},
      {12, Record({{46, ""}}), true},
      {12, Record({{48, ""}}), true},
      {12, Record({}), false},
      {4, none, true},
      {11, none, true},
  };
  // The check is found by its number in ParcelChecks(). If a number is absent, the ASSERT stops
  // the test so that the null pointer is never called.
  for (const Case &c : cases) {
    const ParcelCheck *check = nullptr;
    for (const ParcelCheck &x : ParcelChecks())
      if (x.number == c.check) check = &x;
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->fails(c.record), c.fails)
        << "check " << c.check << " number " << c.record.text(2) << " size " << c.record.size();
  }
  // The street-block code is compared with the start of the parcel number: "0102" matches
  // 010200037, while "12" and a number 010300001 do not.
  EXPECT_FALSE(FailsStreetBlock(Record({}), "0102"));
  EXPECT_TRUE(FailsStreetBlock(Record({}), "12"));
  EXPECT_TRUE(FailsStreetBlock(Record({}, "010300001"), "0102"));
}

// The certificate goes into item 44 and the date into the given item. An empty expected line means
// ParcelDateCheck returned no line at all.
TEST(ParcelOutputs, DateCheck) {
  struct Case {
    const char *cert, *date;
    int item;
    const char *line;  // "" when no line
  };
  const Case cases[] = {
      {"某府国用（2005）第1号", "2005.3.15", 48, ""},
      {"某府国用（2005）第1号", "2020.3.15", 48, "010200037: 证年份2005  2020.3.15 [年?] "},
      {"某府国用（2005）第1号", "2020.3.15", 50, ""},
      {"某府国用（2005）第1号", "2005.13.5", 46, "010200037: 证年份2005  2005.13.5 [月?] "},
      {"某府国用（2005）第1号", "2005.3", 48, "010200037: 证年份2005  2005.3 数据不完整 [日?]"},
      {"某府国用（2005）第1号", "2005-3-15", 48,
       "010200037: 证年份2005  2005-3-15 数据不完整 [月?] [日?]"},
      {"某府国用（2005）第1号", "", 48, "010200037: 证年份2005   [年?] [月?] [日?]"},
      {"短号", "", 48, "010200037: 证年份   **************************[月?] [日?]"},
      {"某府国用（2005）第1号", "", 50, ""},
      {"某府国用（1935）第1号", "2005.3.15", 50, ""},
      {"某府国用（1934）第1号", "2005.3.15", 50, "010200037: 证年份1934  2005.3.15 [年?] "},
  };
  for (const Case &c : cases) {
    const ParcelXData r = Record({{44, c.cert}, {c.item, c.date}});
    // The tolerance depends on the item: year 2005 against 2020 is flagged for item 48 but not for
    // item 50, and item 50 still flags a certificate year of 1934 while passing 1935.
    const auto line = ParcelDateCheck(r, c.item, DateTolerance(c.item));
    EXPECT_EQ(line.value_or(""), c.line) << c.cert << " " << c.date << " item " << c.item;
  }
}

TEST(ParcelOutputs, Lines) {
  // An empty value is shown as a run of stars: 74 under the option marker and 67 under the file
  // marker.
  const std::string stars74(74, '*'), stars67(67, '*');
  const auto &opt = AttributeOptions();
  EXPECT_EQ(AttributeLine(Record({{3, ""}}), opt[0], kOptionMarker).value_or("-"),
            "010200037: " + stars74);
  // Some options give no line for an empty value, as opt[2] does here for item 8.
  EXPECT_FALSE(AttributeLine(Record({{8, ""}}), opt[2], kOptionMarker));
  EXPECT_EQ(AttributeLine(Record({{66, ""}}), opt[17], kOptionMarker).value_or("-"),
            "010200037: 0");
  EXPECT_EQ(AttributeLine(Record({{3, " 张三 "}}), opt[0], kOptionMarker).value_or("-"),
            "010200037: 张三");
  // 单位性质: a marker in the option list, no line in its file.
  EXPECT_EQ(AttributeLine(Record({{52, ""}}), opt[10], kOptionMarker).value_or("-"),
            "010200037: " + stars74);
  // The same item can be listed as an option but have no line in its file: AttributeFiles()[19]
  // gives nothing even for an empty value.
  EXPECT_FALSE(AttributeLine(Record({{52, ""}}), AttributeFiles()[19], kFileMarker));
  EXPECT_EQ(AttributeLine(Record({{42, ""}}), AttributeFiles()[14], kFileMarker).value_or("-"),
            "010200037: " + stars67);
  // A parcel without a record: marker rows with an empty number.
  EXPECT_EQ(AttributeLine(ParcelXData{}, AttributeFiles()[0], kFileMarker).value_or("-"),
            ": " + stars67);

  // A note that is only the heading gives no line. A record-less parcel gives none either, even
  // with text in its note.
  EXPECT_FALSE(NoteListLine(Record({}), "附记\r\n"));
  EXPECT_EQ(NoteListLine(Record({}), "附记\r\n共八个字符").value_or("-"),
            "010200037 [B] 某府国用（2005）第1号 张三 附记\r\n共八个字符");
  EXPECT_FALSE(NoteListLine(ParcelXData{}, "附记\r\n共八个字符长长"));
  EXPECT_EQ(InfoListLine(Record({})).value_or("-"),
            "010200037 0037 张三 住宅 B 某府国用（2005）第1号 城关镇 2006.3.10");
  ParcelXData shortOne = Record({});
  // A record cut to 48 items is too short for the info line, so InfoListLine returns nothing.
  shortOne.items.resize(48);
  EXPECT_FALSE(InfoListLine(shortOne));
}

TEST(ParcelOutputs, BackupLines) {
  const ParcelXData r = Record({});
  const auto lines = BackupLines(r.items, {{438500, 2530200}, {438520.25, 2530200}},
                                 ParcelNote{"附记\r\n", "界址线", "300"});
  // 69 item lines of the form index,code,value, then two vertex lines, EOF and three note lines.
  // Empty input gives only EOF and the dictionary status line.
  ASSERT_EQ(lines.size(), 69u + 2 + 1 + 3);
  EXPECT_EQ(lines[0], "0,1001,SOUTH");
  EXPECT_EQ(lines[2], "2,1000,010200037");
  EXPECT_EQ(lines[64], "64,1040,1250.5");
  EXPECT_EQ(lines[66], "66,1040,0");
  EXPECT_EQ(lines[69], "438500,2530200");
  EXPECT_EQ(lines[70], "438520.25,2530200");
  EXPECT_EQ(lines[71], "EOF");
  EXPECT_EQ(lines[72], "附记：附记\r\n");
  EXPECT_EQ(BackupLines({}, {}, std::nullopt), (std::vector<std::string>{"EOF", "扩展字典：无"}));
}

// PreNumberText pads its parts to 3, 2 and 4 digits, as in 010 02 0003. A serial longer than four
// digits, such as 100000, is kept whole.
TEST(ParcelPreNumbering, Bands) {
  // Three texts: two in the first band, ordered west to east, one below.
  auto out = PreNumberBands({{10, 100}, {5, 97}, {20, 93}});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].x, 5);
  EXPECT_EQ(out[1].x, 10);
  EXPECT_EQ(out[2].x, 20);
  EXPECT_EQ(PreNumberText(1, 2, out[2].serial), "010200003");
  EXPECT_EQ(PreNumberText(123, 2, 100000), "12302100000");
  // Exactly six units below the top: the second band.
  out = PreNumberBands({{50, 100}, {1, 94}, {40, 99}});
  EXPECT_EQ(out[0].x, 40);
  EXPECT_EQ(out[1].x, 50);
  EXPECT_EQ(out[2].x, 1);
  // A tie in x: the exchange sort leaves (9, a) (9, b) as it finds them
  // after exchanging the 12 at the front away.
  out = PreNumberBands({{12, 100}, {9, 99}, {9, 98}, {3, 97}});
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].y, 97);
  EXPECT_EQ(out[1].x, 9);
  EXPECT_EQ(out[1].y, 98);
  EXPECT_EQ(out[2].y, 99);
  EXPECT_EQ(out[3].x, 12);
  // Large northings keep their centimetres (doubles throughout).
  out = PreNumberBands({{438612.37, 3530345.61}, {438600.01, 3530339.62}});
  // 3530339.62 > 3530345.61 - 6: one band, west to east.
  EXPECT_DOUBLE_EQ(out[0].y, 3530339.62);
  EXPECT_DOUBLE_EQ(out[0].x, 438600.01);
  EXPECT_DOUBLE_EQ(out[1].y, 3530345.61);
  // No texts give no bands.
  EXPECT_TRUE(PreNumberBands({}).empty());
}

TEST(ParcelTools, NormaliseFindLabelsSheet) {
  struct Case {
    const char *in, *out;
    bool rewritten, marked;
  };
  // A plain code is padded to three digits and counted as rewritten. A leading minus is kept and
  // marked. A code followed by its name is marked but left as it is. An empty string stays empty.
  for (const Case &c :
       {Case{"71", "071", true, false}, Case{"7", "007", true, false},
        Case{"071", "071", true, false}, Case{"-71", "-071", true, true},
        Case{"071城镇住宅用地", "071城镇住宅用地", false, true}, Case{"", "", true, false}}) {
    const LandUseFix f = NormaliseLandUse(c.in);
    EXPECT_EQ(f.value, c.out) << c.in;
    EXPECT_EQ(f.rewritten, c.rewritten) << c.in;
    EXPECT_EQ(f.marked, c.marked) << c.in;
  }
  const ParcelXData r = Record({});
  // Values are matched by their text, including reals such as 1250.5. An empty record holds
  // nothing, not even the empty string.
  EXPECT_TRUE(RecordHolds(r, "300000"));
  EXPECT_TRUE(RecordHolds(r, "1250.5"));  // a real as its plain text
  EXPECT_TRUE(RecordHolds(r, "DONGZHI"));
  EXPECT_FALSE(RecordHolds(r, "010500930"));
  EXPECT_FALSE(RecordHolds(ParcelXData{}, ""));
  // 1250 − 1234.568 = 15.432, which rounds to 15.43. 1200 − 1234.568 gives −34.57. A blank first
  // value gives no label.
  EXPECT_EQ(DifferenceLabel("1250", "1234.568").value_or(""), "差值15.43");
  EXPECT_EQ(DifferenceLabel("1200", "1234.568").value_or(""), "差值-34.57");
  EXPECT_FALSE(DifferenceLabel("  ", "1234.568"));
  // The northing comes first and the easting second, each in kilometres with two decimals:
  // 2530345.6 and 438612.3 give 2530.20 and 438.50.
  EXPECT_EQ(ParcelSheet(438612.3, 2530345.6), "2530.20-438.50");
  EXPECT_EQ(ParcelSheet(0, 0), "0.00-0.00");
}

}  // namespace
}  // namespace varnoth::parcels
