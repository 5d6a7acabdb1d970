#include "geodesy/dxf_zone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "cad/model/drawing.h"
#include "common/numfmt.h"
#include "common/textfile.h"
#include "test_support.h"

namespace varnoth::geodesy {
namespace {

const DxfZoneChange kChange{114, 117, {Ellipsoid::Krassovsky, true}};

std::vector<std::string> ByteLines(const std::string &text) {
  std::vector<std::string> r;
  std::size_t s = 0, e;
  while ((e = text.find("\r\n", s)) != std::string::npos) {
    r.push_back(text.substr(s, e - s));
    s = e + 2;
  }
  return r;
}

// The value line after the n-th (from 0) line equal to code, from line `from` on.
double ValueAfter(const std::vector<std::string> &lines, const std::string &code, int n,
                  std::size_t from = 0) {
  for (std::size_t i = from; i + 1 < lines.size(); ++i) {
    if (lines[i] == code && n-- == 0) return std::stod(lines[i + 1]);
  }
  ADD_FAILURE() << "no " << code;
  return 0;
}

std::size_t IndexOf(const std::vector<std::string> &lines, const std::string &text) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == text) return i;
  return lines.size();
}

TEST(DxfZoneChange, PointsMoveDirectionsTurnAndTheRestStays) {
  const std::string input = ReadBytes(test::fixture("geodesy/zone114.dxf"));
  DxfZoneChangeStats stats;
  const std::string output = RewriteDxfZone(input, kChange, &stats);
  const auto in = ByteLines(input), out = ByteLines(output);
  ASSERT_EQ(in.size(), out.size());
  EXPECT_TRUE(stats.entitiesFound);

  // header and blocks are copied unchanged, GBK layer names byte for byte
  const std::size_t entities = IndexOf(in, "ENTITIES");
  for (std::size_t i = 0; i <= entities; ++i) EXPECT_EQ(out[i], in[i]) << i;
  EXPECT_LT(IndexOf(out, Utf8ToGbk("道路")), out.size());

  // both points of the LINE move; heights stay
  const PlanePoint p1 = ZoneChange(3320593.45, 596490.37, 114, 117, kChange.settings);
  const PlanePoint p2 = ZoneChange(3320693.45, 596590.37, 114, 117, kChange.settings);
  EXPECT_NEAR(ValueAfter(out, " 10", 0, entities), p1.y, 1e-6);
  EXPECT_NEAR(ValueAfter(out, " 20", 0, entities), p1.x, 1e-6);
  EXPECT_NEAR(ValueAfter(out, " 11", 0, entities), p2.y, 1e-6);
  EXPECT_NEAR(ValueAfter(out, " 21", 0, entities), p2.x, 1e-6);
  EXPECT_EQ(ValueAfter(out, " 30", 0, entities), 12.5);
  EXPECT_EQ(out[IndexOf(out, " 10") + 1], in[IndexOf(in, " 10") + 1]);  // header $EXTMIN
  // 3DFACE: corners 12/22 and 13/23 stay
  EXPECT_EQ(ValueAfter(out, " 12", 0), 596100.0);
  EXPECT_EQ(ValueAfter(out, " 23", 0), 3320100.0);

  // MTEXT: the x-axis direction is turned by the change of grid north
  // (about 1.5° for 3° of longitude at 30°N), its length kept
  const std::size_t mtext = IndexOf(out, "MTEXT");
  const double dx = ValueAfter(out, " 11", 0, mtext), dy = ValueAfter(out, " 21", 0, mtext);
  EXPECT_NEAR(std::hypot(dx, dy), 1.0, 1e-12);
  const double turn = std::atan2(dy, dx) * 180 / M_PI;
  EXPECT_GT(std::fabs(turn), 1.3);
  EXPECT_LT(std::fabs(turn), 1.7);
  // ELLIPSE: the axis (0, 50) relative to the centre turns by the same angle
  const std::size_t ellipse = IndexOf(out, "ELLIPSE");
  const double ax = ValueAfter(out, " 11", 0, ellipse), ay = ValueAfter(out, " 21", 0, ellipse);
  EXPECT_NEAR(std::hypot(ax, ay), 50, 1e-9);
  EXPECT_NEAR(std::atan2(ay, ax) * 180 / M_PI - 90, turn, 0.01);
  // the turn agrees with the direction between two projected points
  const PlanePoint c = ZoneChange(3320300, 596300, 114, 117, kChange.settings);
  const PlanePoint tip = ZoneChange(3320350, 596300, 114, 117, kChange.settings);
  EXPECT_NEAR(std::atan2(ay, ax), std::atan2(tip.x - c.x, tip.y - c.y), 1e-6);
  EXPECT_EQ(stats.directionsRotated, 2);

  // INSERT point converted; code lines without the leading blank are codes
  // as the drawing reader takes them; a value that is not a number is
  // written back as read, and counted with its line
  const std::size_t insert = IndexOf(out, "INSERT");
  EXPECT_NE(ValueAfter(out, " 10", 0, insert), 596400.0);
  const PlanePoint unpadded = ZoneChange(3320500, 596500, 114, 117, kChange.settings);
  EXPECT_NEAR(std::stod(out[IndexOf(out, "10") + 1]), unpadded.y, 1e-6);
  EXPECT_NEAR(std::stod(out[IndexOf(out, "20") + 1]), unpadded.x, 1e-6);
  EXPECT_EQ(out[IndexOf(out, "abc")], "abc");
  EXPECT_EQ(ValueAfter(out, " 10", 0, IndexOf(out, "TEXT")), 596600.0);
  EXPECT_EQ(stats.pointsLeft, 1);
  EXPECT_EQ(stats.leftLine, static_cast<long>(IndexOf(in, "596600.0") + 1));
}

TEST(DxfZoneChange, EveryLineEndAndCodeLineTheDrawingReaderTakesIsConverted) {
  // A LINE and an MTEXT with its direction, as AutoCAD writes them.
  const std::string base =
      "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nLINE\r\n  8\r\n" + Utf8ToGbk("道路") +
      "\r\n 10\r\n596490.37\r\n 20\r\n3320593.45\r\n 30\r\n12.5\r\n 11\r\n596590.37\r\n"
      " 21\r\n3320693.45\r\n  0\r\nMTEXT\r\n 10\r\n596300\r\n 20\r\n3320300\r\n 11\r\n1\r\n"
      " 21\r\n0\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  // The same text written another way: each line's end by its place, and
  // each code line (the lines at even places) as `code` makes it.
  struct Style {
    const char *what;
    const char *ends[3];
    bool unpadded;
  };
  auto write = [](const std::string &text, const Style &s) {
    std::string out;
    const std::vector<std::string> lines = ByteLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string &l = lines[i];
      out += (i % 2 == 0 && s.unpadded ? l.substr(l.find_first_not_of(' ')) : l) + s.ends[i % 3];
    }
    return out;
  };
  DxfZoneChangeStats stats;
  const std::string converted = RewriteDxfZone(base, kChange, &stats);
  EXPECT_EQ(stats.pointsConverted, 3);
  EXPECT_EQ(stats.directionsRotated, 1);
  for (const Style &s :
       {Style{"LF", {"\n", "\n", "\n"}, false}, Style{"CR alone", {"\r", "\r", "\r"}, false},
        Style{"mixed", {"\r\n", "\n", "\r"}, false},
        Style{"unpadded codes", {"\r\n", "\r\n", "\r\n"}, true},
        Style{"both", {"\n", "\r", "\r\n"}, true}}) {
    SCOPED_TRACE(s.what);
    DxfZoneChangeStats st;
    EXPECT_EQ(RewriteDxfZone(write(base, s), kChange, &st), write(converted, s));
    EXPECT_EQ(st.pointsConverted, 3);
    EXPECT_EQ(st.directionsRotated, 1);
  }
}

// Each case is one POINT between two sound ones with GBK layer names; the
// sound ones always move, the case's own values as the case says.
TEST(DxfZoneChange, EveryPairIsConvertedOrCountedAndABrokenFileIsRefused) {
  const std::string e = "500300.0", n = "2500300.0";
  const PlanePoint moved = ZoneChange(2500300.0, 500300.0, 114, 117, kChange.settings);
  auto sound = [](const std::string &layer, const std::string &y, const std::string &x) {
    return "  0\r\nPOINT\r\n  8\r\n" + Utf8ToGbk(layer) + "\r\n 10\r\n" + y + "\r\n 20\r\n" + x +
           "\r\n 30\r\n0.0\r\n";
  };
  const PlanePoint first = ZoneChange(2500100.0, 500100.0, 114, 117, kChange.settings);
  const PlanePoint last = ZoneChange(2500500.0, 500500.0, 114, 117, kChange.settings);
  auto file = [&](const std::string &middle, bool converted) {
    return "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n" +
           (converted ? sound("站3", PlainNumber(first.y), PlainNumber(first.x))
                      : sound("站3", "500100.0", "2500100.0")) +
           "  0\r\nPOINT\r\n" + middle +
           (converted ? sound("平潭路", PlainNumber(last.y), PlainNumber(last.x))
                      : sound("平潭路", "500500.0", "2500500.0")) +
           "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  };
  // The case's POINT with its easting E and northing N written in.
  auto fill = [](std::string text, const std::string &east, const std::string &north) {
    text.replace(text.find('E'), 1, east);
    text.replace(text.find('N'), 1, north);
    return text;
  };
  struct Case {
    const char *what;
    std::string middle;
    bool moves;           // the POINT's own pair is converted
    long leftLine;        // else the line of its x value; 0: the file is refused
    std::string refused;  // the line refused
  };
  const Case cases[] = {
      {"10 with 21", " 10\r\nE\r\n 21\r\nN\r\n 30\r\n0.0\r\n", true, 0, ""},
      {"11 with 20", " 11\r\nE\r\n 20\r\nN\r\n 31\r\n0.0\r\n", true, 0, ""},
      {"20 before 10", " 20\r\nN\r\n 10\r\nE\r\n 30\r\n0.0\r\n", false, 20, ""},
      {"a height before the point", " 30\r\n0.0\r\n 10\r\nE\r\n 20\r\nN\r\n", true, 0, ""},
      {"a word where a code stands", " 10\r\nE\r\n 20\r\nN\r\nabc\r\n0.0\r\n", false, 0, "abc"},
      {"a signed code", " 10\r\nE\r\n 20\r\nN\r\n+30\r\n0.0\r\n", false, 0, "+30"},
      {"an empty line", " 10\r\nE\r\n 20\r\nN\r\n\r\n0.0\r\n", false, 0, ""},
      {"a code beyond the last", " 10\r\nE\r\n 20\r\nN\r\n1072\r\n0.0\r\n", false, 0, "1072"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string input = file(fill(c.middle, e, n), false);
    DxfZoneChangeStats stats;
    if (c.moves || c.leftLine) {
      const std::string out = RewriteDxfZone(input, kChange, &stats, "in.dxf");
      const std::string middle = c.moves
                                     ? fill(c.middle, PlainNumber(moved.y), PlainNumber(moved.x))
                                     : fill(c.middle, e, n);
      EXPECT_EQ(out, file(middle, true));
      EXPECT_EQ(stats.pointsConverted, c.moves ? 3 : 2);
      EXPECT_EQ(stats.pointsLeft, c.moves ? 0 : 1);
      EXPECT_EQ(stats.leftLine, c.leftLine);
      continue;
    }
    try {
      RewriteDxfZone(input, kChange, &stats, "in.dxf");
      ADD_FAILURE() << "not refused";
    } catch (const cad::DxfError &err) {
      EXPECT_EQ(err.line(), 21);
      EXPECT_EQ(std::string(err.what()),
                "“in.dxf” 不是有效的 DXF 文件：第 21 行应为组码，却是 \"" + c.refused + "\"。");
    }
  }
}

TEST(DxfZoneChange, NoEntitiesNothingRewrittenAndOutputMayBeTheInput) {
  const std::string noEntities = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n 10\r\n1.0\r\n 20\r\n2.0\r\n";
  DxfZoneChangeStats stats;
  EXPECT_EQ(RewriteDxfZone(noEntities, kChange, &stats), noEntities);
  EXPECT_FALSE(stats.entitiesFound);

  // a value beyond the range of a number is no number: the pair stays as read
  const std::string huge = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n 10\r\n1e999\r\n 20\r\n2.0\r\n";
  EXPECT_EQ(RewriteDxfZone(huge, kChange, &stats), huge);
  EXPECT_EQ(stats.pointsConverted, 0);
  EXPECT_EQ(stats.pointsLeft, 1);
  EXPECT_EQ(stats.leftLine, 6);
  // a number that the projection cannot carry stays as read, never "nan"
  const std::string far = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n 10\r\n1e300\r\n 20\r\n2.0\r\n";
  EXPECT_EQ(RewriteDxfZone(far, kChange, &stats), far);
  EXPECT_EQ(stats.pointsConverted, 0);

  // the output named like the input: the input is read in full first
  const auto path = std::filesystem::temp_directory_path() / "varnoth_zone_same.dxf";
  std::filesystem::copy_file(test::fixture("geodesy/zone114.dxf"), path,
                             std::filesystem::copy_options::overwrite_existing);
  const std::string before = ReadBytes(path);
  const DxfZoneChangeStats s = RewriteDxfZoneFile(path, path, kChange);
  const std::string after = ReadBytes(path);
  std::filesystem::remove(path);
  EXPECT_EQ(after, RewriteDxfZone(before, kChange));
  EXPECT_GE(s.pointsConverted, 6);
}

}  // namespace
}  // namespace varnoth::geodesy
