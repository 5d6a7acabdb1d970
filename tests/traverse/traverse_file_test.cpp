#include <gtest/gtest.h>

#include "traverse/traverse_editor_commands.h"
#include "traverse/traverse_file.h"

namespace varnoth::traverse {
namespace {

TEST(TraverseFile, LinesOfTheGrids) {
  MemoryEditor ed;
  const char *k[2][8] = {{"A", "1", "2", "3", "B", "4", "5", "6"},
                         {"C", "7", "8", "9", "D", "10", "11", ""}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 8; ++c) ed.known().setText(c + 1, r + 2, k[r][c]);
  ed.known().setText(9, 2, "remark");
  for (int r = 2; r <= 5; ++r)  // row 4 stays empty
    if (r != 4)
      ed.observations().setText(1, r, r == 5 ? "C" : std::string("S").append(std::to_string(r)));
  ed.observations().setText(2, 3, "90.3");
  ed.observations().setText(3, 5, "lost");  // distances of C are not stored
  ed.observations().setText(2, 5, " 180 ");
  TraverseLines tl = MakeTraverseLines(ed.known(), ed.observations());
  ASSERT_FALSE(tl.empty);
  EXPECT_EQ(tl.lines, (std::vector<std::string>{"A,1,2,3,B,4,5,6", "C,7,8,9,D,10,11,", "S2,,,,,,,,",
                                                "S3,90.3,,,,,,,", ",,,,,,,,", "C, 180 ", "EOF"}));
  // Back into fresh grids: trimmed.
  MemoryEditor back;
  LoadTraverseLines(tl.lines, back.known(), back.observations());
  EXPECT_EQ(back.observations().text(2, 5), "180");
  EXPECT_EQ(back.observations().lastDataRow(), 5);
  EXPECT_EQ(back.observations().text(1, 4), "");
  EXPECT_EQ(back.observations().text(1, 5), "C");
  EXPECT_EQ(back.known().text(9, 2), "");
}

TEST(TraverseFile, LoopTraverseLoadsWhole) {
  // A = C: the station list does not stop at A's own line.
  std::vector<std::string> lines = {"A,0,0,0,B,1,0,0",
                                    "A,0,0,0,B,1,0,0",
                                    "A,90,10,0,0,0,0,0,0",
                                    "P1,90,10,0,0,0,0,0,0",
                                    "P2,90,10,0,0,0,0,0,0",
                                    "P3,90,10,0,0,0,0,0,0",
                                    "A,180",
                                    "EOF",
                                    "junk"};
  MemoryEditor ed;
  LoadTraverseLines(*LinesToMarker(lines, true), ed.known(), ed.observations());
  EXPECT_EQ(ed.observations().lastDataRow(), 6);
  EXPECT_EQ(ed.observations().text(1, 6), "A");
  EXPECT_EQ(ed.observations().text(2, 6), "180");
  EXPECT_EQ(ed.observations().text(3, 6), "");
  TraverseRecord rec = ReadTraverseRecord(lines);
  EXPECT_EQ(rec.n(), 5);
}

TEST(TraverseFile, EndMarkerAndEmptyGrids) {
  EXPECT_FALSE(LinesToMarker({"a", " EOF"}, true));
  EXPECT_TRUE(LinesToMarker({"a", " EOF"}, false));
  EXPECT_FALSE(LinesToMarker({"a", "eof"}, false));
  MemoryEditor ed;
  EXPECT_TRUE(MakeTraverseLines(ed.known(), ed.observations()).empty);
  // n = 1: the two known lines, A's name and angle, EOF.
  ed.known().setText(1, 2, "A");
  ed.observations().setText(1, 2, "A");
  ed.observations().setText(2, 2, "90");
  auto tl = MakeTraverseLines(ed.known(), ed.observations());
  EXPECT_EQ(tl.lines.size(), 4u);
  EXPECT_EQ(ReadTraverseRecord(tl.lines).n(), 1);
}

}  // namespace
}  // namespace varnoth::traverse
