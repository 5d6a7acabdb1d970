#include "geodesy/dxf_zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "cad/model/drawing.h"
#include "cad/model/dxf_groups.h"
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
  EXPECT_EQ(out[IndexOf(out, "1.2.3")], "1.2.3");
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
       {Style{"LF", {"\n", "\n", "\n"}, false}, Style{"mixed", {"\r\n", "\n", "\r\r\n"}, false},
        Style{"unpadded codes", {"\r\n", "\r\n", "\r\n"}, true},
        Style{"both", {"\n", "\r\r\n", "\r\n"}, true}}) {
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
  const std::string noEntities =
      "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$EXTMIN\r\n 10\r\n1.0\r\n 20\r\n2.0\r\n"
      "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  DxfZoneChangeStats stats;
  EXPECT_EQ(RewriteDxfZone(noEntities, kChange, &stats), noEntities);
  EXPECT_FALSE(stats.entitiesFound);

  // a number that the projection cannot carry stays as read, never "nan"
  const std::string far =
      "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nPOINT\r\n 10\r\n1e300\r\n 20\r\n2.0\r\n"
      "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  EXPECT_EQ(RewriteDxfZone(far, kChange, &stats), far);
  EXPECT_EQ(stats.pointsConverted, 0);
  EXPECT_EQ(stats.pointsLeft, 1);
  EXPECT_EQ(stats.leftLine, 8);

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

// What the drawing reader makes of a file: "" when it opens it, else its words.
std::string ReaderVerdict(const std::string &bytes) {
  try {
    cad::Drawing::readFromMemory(bytes, "in.dxf");
    return "";
  } catch (const cad::DxfError &e) {
    return e.what();
  }
}

// A table of file shapes: the zone change takes the files the drawing reader
// opens, converting their points and keeping every other byte, and refuses
// the ones it refuses with its words, writing nothing.
TEST(DxfZoneChange, TakesTheFilesTheDrawingReaderOpensAndRefusesTheOthersWithItsWords) {
  const PlanePoint a = ZoneChange(2500100.0, 500100.0, 114, 117, kChange.settings);
  const PlanePoint b = ZoneChange(2500200.0, 500200.0, 114, 117, kChange.settings);
  // A sound drawing with the points' values as E1 N1 E2 N2, between a TEXT
  // whose value is `text`, and `tail` after its EOF record.
  auto drawing = [](const std::string &text, const std::string &tail) {
    return "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1015\r\n  "
           "0\r\nENDSEC\r\n"
           "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"
           "  0\r\nPOINT\r\n  5\r\n20\r\n  8\r\n" +
           Utf8ToGbk("站3") +
           "\r\n 10\r\nE1\r\n 20\r\nN1\r\n 30\r\n0.0\r\n"
           "  0\r\nTEXT\r\n  5\r\n21\r\n  8\r\n" +
           Utf8ToGbk("梅陇") + "\r\n 10\r\nE2\r\n 20\r\nN2\r\n 40\r\n2.5\r\n  1\r\n" + text +
           "\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n" + tail;
  };
  auto fill = [](std::string t, const std::string &e1, const std::string &n1, const std::string &e2,
                 const std::string &n2) {
    for (const auto &[from, to] : {std::pair{"E1", e1}, {"N1", n1}, {"E2", e2}, {"N2", n2}})
      if (const std::size_t at = t.find(from); at != std::string::npos) t.replace(at, 2, to);
    return t;
  };
  auto input = [&](const std::string &t) {
    return fill(t, "500100.0", "2500100.0", "500200.0", "2500200.0");
  };
  auto converted = [&](const std::string &t) {
    return fill(t, PlainNumber(a.y), PlainNumber(a.x), PlainNumber(b.y), PlainNumber(b.x));
  };
  auto lf = [](std::string t) {
    for (std::size_t at; (at = t.find("\r\n")) != std::string::npos;) t.replace(at, 2, "\n");
    return t;
  };
  auto crOnly = [](std::string t) {
    for (char &c : t)
      if (c == '\n') c = '\r';
    t.erase(std::unique(t.begin(), t.end(), [](char x, char y) { return x == '\r' && y == '\r'; }),
            t.end());
    return t;
  };
  const std::string sound = drawing(Utf8ToGbk("路"), "");
  // The sound drawing with `sections` before its ENTITIES section, and with
  // `from` replaced by `to`.
  auto framed = [&](const std::string &sections, const std::string &from = "",
                    const std::string &to = "") {
    std::string t = sound;
    t.insert(t.find("  0\r\nSECTION\r\n  2\r\nENTITIES"), sections);
    if (!from.empty()) t.replace(t.find(from), from.size(), to);
    return t;
  };
  const std::string layer = "  0\r\nLAYER\r\n  2\r\n" + Utf8ToGbk("平潭") +
                            "\r\n 70\r\n0\r\n 62\r\n7\r\n  6\r\nCONTINUOUS\r\n";
  const std::string tables =
      "  0\r\nSECTION\r\n  2\r\nTABLES\r\n999\r\nlayers\r\n"
      "  0\r\nTABLE\r\n  2\r\nLAYER\r\n 70\r\n1\r\n" +
      layer + "  0\r\nENDTAB\r\n  0\r\nENDSEC\r\n";
  const std::string blocks =
      "  0\r\nSECTION\r\n  2\r\nBLOCKS\r\n  0\r\nBLOCK\r\n  8\r\n0\r\n  2\r\nMARK\r\n"
      " 70\r\n0\r\n 10\r\n0.0\r\n 20\r\n0.0\r\n  0\r\nPOINT\r\n  8\r\n0\r\n 10\r\n1.0\r\n"
      " 20\r\n1.0\r\n  0\r\nENDBLK\r\n  8\r\n0\r\n  0\r\nENDSEC\r\n";
  const std::string classes =
      "  0\r\nSECTION\r\n  2\r\nCLASSES\r\n  0\r\nCLASS\r\n"
      "  1\r\nX\r\n  0\r\nENDSEC\r\n";
  const std::string header = sound.substr(0, sound.find("  0\r\nSECTION\r\n  2\r\nENTITIES"));
  struct Case {
    const char *what;
    std::string template_;  // with E1 N1 E2 N2
    bool opens;
  };
  const Case cases[] = {
      {"sound, CR LF", sound, true},
      {"sound, LF", lf(sound), true},
      {"the UTF-8 mark", "\xEF\xBB\xBF" + sound, true},
      {"a blank last line", sound + "\r\n", true},
      {"a CR inside a text value", drawing("A\r 10\r5\r 20\r6", ""), true},
      {"bytes after EOF", drawing("B", " 10\r\n7\r\n 20\r\n8\r\nnot a code\r\n\x1a"), true},
      {"CR-only line ends", crOnly(sound), false},
      {"a code with no value at the end",
       sound.substr(0, sound.find("  0\r\nENDSEC\r\n  0\r\nEOF")) + "  0", false},
      {"no EOF record", sound.substr(0, sound.find("  0\r\nEOF")), false},
      {"cut inside a point", sound.substr(0, sound.find(" 20\r\nN2")), false},
      {"a line that is no code", drawing("C\r\nD", ""), false},
      {"a value that is no number", drawing("E", "").replace(sound.find("0.0"), 3, "x"), false},
      {"a number beyond range", drawing("F", "").replace(sound.find("0.0"), 3, "1e999"), false},
      {"binary DXF", "AutoCAD Binary DXF\r\n\x1a" + sound, false},
      {"a NUL in the head", sound.substr(0, 20) + '\0' + sound.substr(20), false},
      // The frame of sections, tables and blocks.
      {"tables, blocks and classes", framed(tables + blocks + classes), true},
      {"comments between sections",
       framed("999\r\nnote\r\n", "  2\r\nENTITIES\r\n", "999\r\nnote\r\n  2\r\nENTITIES\r\n"),
       true},
      {"a section of another name",
       framed("  0\r\nSECTION\r\n  2\r\nOWN\r\n 70\r\n1\r\n"
              "  0\r\nENDSEC\r\n"),
       true},
      {"no ENDSEC of the header", framed("", "  0\r\nENDSEC\r\n", ""), false},
      {"no ENDSEC of the entities", framed("", "  0\r\nENDSEC\r\n  0\r\nEOF", "  0\r\nEOF"), false},
      {"EOF inside the classes", framed(classes, "  1\r\nX\r\n", "  0\r\nEOF\r\n"), false},
      {"EOF inside the header", framed("", "  0\r\nENDSEC\r\n", "  0\r\nEOF\r\n"), false},
      {"the file ends inside the header", header.substr(0, header.find("  0\r\nENDSEC")), false},
      {"the file ends after SECTION", header + "  0\r\nSECTION\r\n", false},
      {"the file ends inside a table", header + tables.substr(0, tables.find("  0\r\nENDTAB")),
       false},
      {"no ENDTAB", framed(tables, "  0\r\nENDTAB\r\n", ""), false},
      {"TABLE before ENDTAB",
       framed(tables, "  0\r\nENDTAB\r\n", "  0\r\nTABLE\r\n  2\r\nLTYPE\r\n"), false},
      {"a table with no name", framed(tables, "  2\r\nLAYER\r\n 70", "  5\r\n2\r\n 70"), false},
      {"a table with an empty name", framed(tables, "  2\r\nLAYER\r\n 70", "  2\r\n\r\n 70"),
       false},
      {"another record between tables", framed(tables, "  0\r\nENDSEC", layer + "  0\r\nENDSEC"),
       false},
      {"a group other than 0 first in tables", framed(tables, "999\r\nlayers\r\n", " 70\r\n1\r\n"),
       false},
      {"no ENDBLK", framed(blocks, "  0\r\nENDBLK\r\n  8\r\n0\r\n", ""), false},
      {"EOF inside a block",
       framed(blocks, "  0\r\nENDBLK\r\n  8\r\n0\r\n  0\r\nENDSEC\r\n", "  0\r\nEOF\r\n"), false},
      {"another record between blocks", framed(blocks, "  0\r\nENDSEC", layer + "  0\r\nENDSEC"),
       false},
      {"a record between sections", framed("  0\r\nLINE\r\n  8\r\n0\r\n"), false},
      {"a group other than 0 between sections", framed(" 70\r\n1\r\n"), false},
      {"a section with no name", framed("", "  2\r\nENTITIES\r\n", " 70\r\nENTITIES\r\n"), false},
      {"a section met twice",
       framed(header.substr(0, header.find("  0\r\nSECTION\r\n  2\r\nENTITIES"))), false},
      {"ENTITIES met twice",
       framed("", "  0\r\nEOF", sound.substr(sound.find("  0\r\nSECTION\r\n  2\r\nENTITIES"))),
       false},
  };
  const auto dir = std::filesystem::temp_directory_path() / "varnoth_zone_shapes";
  std::filesystem::create_directories(dir);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = input(c.template_);
    const std::string reader = ReaderVerdict(bytes);
    EXPECT_EQ(reader.empty(), c.opens) << reader;
    // In memory, and from a file to a file.
    std::string zone;
    DxfZoneChangeStats stats;
    try {
      const std::string out = RewriteDxfZone(bytes, kChange, &stats, "in.dxf");
      EXPECT_EQ(out, converted(c.template_));
      EXPECT_EQ(stats.pointsConverted, 2);
      EXPECT_EQ(stats.pointsLeft, 0);
    } catch (const cad::DxfError &e) {
      zone = e.what();
    }
    EXPECT_EQ(zone, reader);
    const auto in = dir / "in.dxf", out = dir / "out.dxf";
    std::filesystem::remove(out);
    WriteBytes(in, bytes);
    try {
      RewriteDxfZoneFile(in, out, kChange);
      EXPECT_EQ(ReadBytes(out), converted(c.template_));
    } catch (const cad::DxfError &e) {
      const std::string said = e.what();
      EXPECT_EQ(said.substr(said.find(' ')), reader.substr(reader.find(' ')));
      EXPECT_FALSE(std::filesystem::exists(out));
      EXPECT_EQ(std::filesystem::directory_iterator(dir)->path(), in);  // no file left behind
    }
  }
  std::filesystem::remove_all(dir);
}

// A drawing larger than any text file the program reads (256 MiB): the
// file is sparse, its bulk comments of a MiB of NUL bytes each, and the output goes to
// /dev/null, so the test costs little disk and time.
TEST(DxfZoneChange, ADrawingOfAnySizeIsConvertedAPieceAtATime) {
  const auto path = std::filesystem::temp_directory_path() / "varnoth_zone_large.dxf";
  const std::string point = "  0\r\nPOINT\r\n 10\r\n500100.0\r\n 20\r\n2500100.0\r\n 30\r\n0.0\r\n";
  {
    // The start of the file, which tells a text file from others, holds no NUL.
    std::string head = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n" + point + "999\r\n" +
                       std::string(cad::kDxfHeadBytes, 'x') + "\r\n";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(head.data(), 1, head.size(), f);
    for (int i = 0; i < 300; ++i) {
      std::fputs("999\r\n", f);
      std::fseek(f, 1 << 20, SEEK_CUR);  // a MiB of NUL bytes, never written
      std::fputs("\r\n", f);
    }
    const std::string end = point + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
    std::fwrite(end.data(), 1, end.size(), f);
    std::fclose(f);
  }
  ASSERT_GT(std::filesystem::file_size(path), kMaxTextFileBytes);
  const DxfZoneChangeStats stats = RewriteDxfZoneFile(path, "/dev/null", kChange);
  std::filesystem::remove(path);
  EXPECT_TRUE(stats.entitiesFound);
  EXPECT_EQ(stats.pointsConverted, 2);
}

}  // namespace
}  // namespace varnoth::geodesy
