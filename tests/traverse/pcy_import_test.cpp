#include <gtest/gtest.h>

#include "common/textfile.h"
#include "traverse/pcy_import.h"
#include "traverse_test_util.h"

namespace varnoth::traverse {
namespace {

using test::TraverseEnv;

TEST(PcyImport, FillsBothGridsFromTheChain) {
  TraverseEnv env;
  MemoryEditor ed;
  ed.observations().setText(1, 40, "stale");
  env.ui.fileAnswers = {{varnoth::test::fixture("traverse/pcy_line3.txt").string()}};
  dxjs_openkzjlfile_Click(env.ctx, ed);
  EXPECT_TRUE(env.ui.messages.empty());
  EXPECT_EQ(env.ui.fileRequests.at(0).title, "选择文件");
  EXPECT_EQ(env.ui.fileRequests.at(0).filter, "数据文件(*.Txt)|*.Txt");
  EXPECT_EQ(ed.label, "4");
  const std::vector<std::vector<std::string>> obs = {
      {"A", "90.30150", "123.4700", "1.23450", "1.500", "1.600", "-1.23400", "1.450", "1.550"},
      {"P1", "180.00100", "100.0000", "0.30000", "1.500", "1.500", "-0.30000", "1.500", "1.500"},
      {"P2", "180.00000", "99.9800", "0.00000", "1.500", "1.500", "0.00000", "1.500", "1.500"},
      {"C", "270.00000", "", "", "", "", "", "", ""}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 9; ++c)
      EXPECT_EQ(ed.observations().text(c + 1, r + 2), obs[r][c]) << r << "," << c;
  EXPECT_EQ(ed.observations().text(1, 40), "");  // every row is cleared
  const std::vector<std::vector<std::string>> known = {
      {"A", "1000.0000", "1000.0000", "50.0000", "B", "1100.0000", "1000.0000", "10.0000"},
      {"C", "1000.0000", "1300.0000", "52.0000", "D", "900.0000", "1300.0000", ""}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 8; ++c) EXPECT_EQ(ed.known().text(c + 1, r + 2), known[r][c]);
  // The imported traverse adjusts like a typed one.
  ed.grade = "一级图根";
  ed.contour = "0.5";
  Command4_Click(env.ctx, ed);
  EXPECT_TRUE(env.ui.messages.empty());
  EXPECT_EQ(env.ui.opened.size(), 1u);
}

// A station named in GBK whose bytes are also valid UTF-8 (桩 D7 AE) is
// imported under its name.
TEST(PcyImport, GbkStationNameKeepsItsName) {
  TraverseEnv env;
  std::string bytes = ReadBytes(varnoth::test::fixture("traverse/pcy_line3.txt"));
  for (const char *p1 : {"P1,", "p1,"})
    for (std::size_t at; (at = bytes.find(p1)) != std::string::npos;)
      bytes.replace(at, 2,
                    "\xD7\xAE"
                    "1");
  const auto file = env.root / "net.txt";
  WriteBytes(file, bytes);
  MemoryEditor ed;
  env.ui.fileAnswers = {{file.string()}};
  dxjs_openkzjlfile_Click(env.ctx, ed);
  EXPECT_TRUE(env.ui.messages.empty());
  EXPECT_EQ(ed.observations().text(1, 3), "桩1");
}

TEST(PcyImport, MarkerMustStandInTheFirstElevenLines) {
  TraverseEnv env;
  MemoryEditor ed;
  ed.observations().setText(1, 2, "keep");
  env.ui.fileAnswers = {{varnoth::test::fixture("traverse/pcy_line12.txt").string()}};
  dxjs_openkzjlfile_Click(env.ctx, ed);
  ASSERT_EQ(env.ui.messages.size(), 1u);
  EXPECT_EQ(env.ui.messages[0].text, "该文件不是正确的南方平差易文件!,请检查。");
  EXPECT_EQ(env.ui.messages[0].title, "错误");
  EXPECT_EQ(ed.observations().text(1, 2), "keep");
  EXPECT_FALSE(IsPcyDataFile({"[net]"}));
  // Cancel changes nothing.
  dxjs_openkzjlfile_Click(env.ctx, ed);
  EXPECT_EQ(ed.observations().text(1, 2), "keep");
}

TEST(PcyImport, BrokenChainEndsWithAWord) {
  auto lines = ReadLines(varnoth::test::fixture("traverse/pcy_line3.txt"));
  lines.erase(std::find(lines.begin(), lines.end(), std::string("P2,C,180,99.98,,,0,1.5,1.5")));
  MemoryEditor ed;
  PcyImportResult r = ImportPcyDataFile(lines, ed.known(), ed.observations());
  EXPECT_FALSE(r.complete);
  // A chain that runs in a circle stops at the chain's capacity.
  std::vector<std::string> circle = {"[NET]",   "[STATION]", "A,11,0,0,0", "",
                                     "[OBSER]", "A,B,0",     "A,P1,0",     "P1,A,0",
                                     "P1,P2,0", "P2,P1,0",   "P2,P1,0"};
  r = ImportPcyDataFile(circle, ed.known(), ed.observations());
  EXPECT_FALSE(r.complete);
  EXPECT_LE(r.stationCount, 21);
}

}  // namespace
}  // namespace varnoth::traverse
