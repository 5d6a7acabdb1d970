#include "cad/model/dxf_text_points.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cad/model/drawing.h"
#include "common/textfile.h"

namespace varnoth::cad {
namespace {

// A drawing as its lines (code, value, code, value, …): the header's 10/20,
// a block's LINE, then in ENTITIES a LINE, an MTEXT with its direction, a
// 10 whose next code is no 20, a 10 with a 21 and an 11 with a 20, and an
// OBJECTS section after it.
const std::vector<std::string> kLines = {"  0", "SECTION",
                                         "  2", "HEADER",
                                         "  9", "$EXTMIN",
                                         " 10", "1.0",
                                         " 20", "2.0",
                                         "  0", "ENDSEC",
                                         "  0", "SECTION",
                                         "  2", "BLOCKS",
                                         "  0", "BLOCK",
                                         "  2", "B1",
                                         "  0", "LINE",
                                         " 10", "3",
                                         " 20", "4",
                                         "  0", "ENDBLK",
                                         "  0", "ENDSEC",
                                         "  0", "SECTION",
                                         "  2", "ENTITIES",
                                         "  0", "LINE",
                                         "  8", Utf8ToGbk("道路"),
                                         " 10", "596490.37",
                                         " 20", "3320593.45",
                                         " 30", "12.5",
                                         " 11", "596590.37",
                                         " 21", "3320693.45",
                                         "  0", "MTEXT",
                                         " 10", "5",
                                         " 20", "6",
                                         " 11", "1",
                                         " 21", "0",
                                         "  0", "POINT",
                                         " 10", "7",
                                         " 30", "8",
                                         "  0", "POINT",
                                         " 10", "11",
                                         " 21", "12",
                                         "  0", "TEXT",
                                         " 11", "13",
                                         " 20", "14",
                                         "  0", "ENDSEC",
                                         "  0", "SECTION",
                                         "  2", "OBJECTS",
                                         "  0", "LAYOUT",
                                         " 10", "9",
                                         " 20", "10",
                                         "  0", "ENDSEC",
                                         "  0", "EOF"};

// The same drawing written another way: each line end, and each code line
// (the lines at even places) as `code` makes it.
struct Style {
  const char *what;
  std::function<std::string(std::size_t)> end;
  std::function<std::string(const std::string &)> code;
};

std::string Write(const std::vector<std::string> &lines, const Style &s) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i)
    out += (i % 2 == 0 ? s.code(lines[i]) : lines[i]) + s.end(i);
  return out;
}

std::string Same(const std::string &c) { return c; }
std::string Unpadded(const std::string &c) { return c.substr(c.find_first_not_of(' ')); }

const Style kStyles[] = {
    {"CR LF", [](std::size_t) { return "\r\n"; }, Same},
    {"LF", [](std::size_t) { return "\n"; }, Same},
    {"CR alone", [](std::size_t) { return "\r"; }, Same},
    {"mixed",
     [](std::size_t i) {
       return std::string(i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
     },
     Same},
    {"CRs before LF", [](std::size_t i) { return std::string(i % 2 ? "\r\r\n" : "\r\n"); }, Same},
    {"unpadded codes", [](std::size_t) { return "\r\n"; }, Unpadded},
    {"codes with tabs and blanks", [](std::size_t) { return "\n"; },
     [](const std::string &c) { return "\t" + Unpadded(c) + " "; }},
    {"no last line end",
     [](std::size_t i) { return std::string(i + 1 == kLines.size() ? "" : "\r\n"); }, Same},
};

TEST(DxfTextPoints, ReadAsTheDrawingReaderAndRewrittenByteForByteInEveryStyle) {
  for (const Style &s : kStyles) {
    SCOPED_TRACE(s.what);
    const DxfTextLines lines(Write(kLines, s));
    ASSERT_EQ(lines.size(), kLines.size());
    for (std::size_t i = 1; i < kLines.size(); i += 2) EXPECT_EQ(lines.text(i), kLines[i]);

    const DxfTextScan entities = ScanDxfTextPoints(lines, DxfPointScope::kEntities);
    EXPECT_TRUE(entities.entitiesFound);
    struct Seen {
      std::string x, y;
      int code;
      bool direction;
      std::size_t record;
    };
    std::vector<Seen> seen;
    std::vector<std::string> unpaired;
    for (const DxfTextPoint &p : entities.points) {
      EXPECT_TRUE(p.complete);
      EXPECT_EQ(lines.text(p.xLine), p.x);
      if (p.paired)
        seen.push_back({std::string(p.x), std::string(p.y), p.code, p.direction, p.record});
      else
        unpaired.push_back(std::string(p.x) + "|" + std::string(p.y));
    }
    // The LINE's two points, the MTEXT's point and direction, both crossed
    // pairs; the 10 without its 20 apart; not the header's, the block's or
    // the objects'.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(unpaired, std::vector<std::string>{"7|"});
    EXPECT_EQ(seen[4].x + "," + seen[4].y, "11,12");
    EXPECT_EQ(seen[5].x + "," + seen[5].y + "," + std::to_string(seen[5].code), "13,14,11");
    EXPECT_EQ(seen[0].x + "," + seen[0].y, "596490.37,3320593.45");
    EXPECT_EQ(seen[1].x + "," + seen[1].y, "596590.37,3320693.45");
    EXPECT_EQ(seen[1].code, 11);
    EXPECT_FALSE(seen[1].direction);
    EXPECT_EQ(seen[0].record, seen[1].record);
    EXPECT_TRUE(seen[3].direction);
    EXPECT_NE(seen[2].record, seen[1].record);
    const DxfTextScan after = ScanDxfTextPoints(lines, DxfPointScope::kFromEntities);
    ASSERT_EQ(after.points.size(), 8u);
    EXPECT_EQ(after.points[7].x, "9");

    // Nothing given anew: the bytes as they were. New values: only those
    // value lines change, each keeping its own line end.
    EXPECT_EQ(RewriteDxfTextPoints(lines, {}), lines.bytes());
    std::vector<std::string> expected = kLines;
    std::vector<DxfPointValues> values;
    for (const DxfTextPoint &p : entities.points) {
      if (!p.paired) continue;
      values.push_back({p.xLine, "x" + std::to_string(p.xLine), "y" + std::to_string(p.xLine)});
      expected[p.xLine] = values.back().x;
      expected[p.xLine + 2] = values.back().y;
    }
    EXPECT_EQ(RewriteDxfTextPoints(lines, values), Write(expected, s));
  }
}

TEST(DxfTextPoints, AFileCutShortInsideAPointAndOneThatStopsBeingDxf) {
  // Cut after the code, after the x value, after the y code.
  for (std::size_t keep : {39u, 40u, 41u}) {
    std::vector<std::string> part(kLines.begin(), kLines.begin() + keep);
    const DxfTextScan scan =
        ScanDxfTextPoints(DxfTextLines(Write(part, kStyles[0])), DxfPointScope::kEntities);
    ASSERT_EQ(scan.points.size(), 1u) << keep;
    EXPECT_FALSE(scan.points[0].complete);
  }
  // A line where a code belongs that is none: the file is refused as the
  // drawing reader refuses it, naming the file and the line; a blank last
  // line, or anything after the EOF record, is no such line.
  for (const char *bad : {"not a code", "+10", "", "1072"}) {
    std::vector<std::string> broken = kLines;
    broken[44] = bad;
    const DxfTextLines lines(Write(broken, kStyles[0]), "图.dxf");
    try {
      ScanDxfTextPoints(lines, DxfPointScope::kFromEntities);
      ADD_FAILURE() << bad;
    } catch (const DxfError &e) {
      EXPECT_EQ(e.line(), 45) << bad;
      EXPECT_EQ(std::string(e.what()), "“图.dxf” 不是有效的 DXF 文件：第 45 行应为组码，却是 \"" +
                                           std::string(bad) + "\"。");
    }
  }
  for (const char *tail : {"\r\n", "\r\n\x1a", "\r\nnot a code\r\n 10\r\n"}) {
    const DxfTextLines lines(Write(kLines, kStyles[0]) + tail);
    EXPECT_EQ(ScanDxfTextPoints(lines, DxfPointScope::kFromEntities).points.size(), 8u) << tail;
  }
}

}  // namespace
}  // namespace varnoth::cad
