// The CASS code tables and the fixed decisions of the map checks.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>

#include "common/textfile.h"
#include "qc/qc.h"
#include "test_support.h"

namespace varnoth::qc {
namespace {

std::vector<std::string> Table(const std::string &name) {
  return ReadLines(test::fixture("qc/cass/system/" + name));
}

TEST(LayerTable, DecidesWhetherAnEntityLiesOffItsLayer) {
  const LayerTable table(Table("work.def"));
  struct Case {
    const char *code, *layer;
    bool misplaced;
  } cases[] = {
      {"141101", "JMD", false},
      {"141101", "jmd", false},
      {"141101", "DLSS", true},
      {"141101-1", "DLSS", true},
      {"141101-1", "JMD", false},  // its own row, not 141101's
      {"999999", "DLSS", false},   // unlisted code stays
      {"300000", "DLSS", false},
      {"300000", "DMTZ", false},  // a code on two layers
      {"300000", "JMD", true},
      {"141121", "DLDW", false},  // a row without a layer places
                                  // nothing
      {"", "JMD", false},         // the blank line matches nothing
  };
  for (const Case &c : cases)
    EXPECT_EQ(table.Misplaced(c.code, c.layer), c.misplaced) << c.code << " " << c.layer;
  EXPECT_EQ(RepairLayer("jmd"), "JMD_1");
}

TEST(LayerTable, KeepsEveryLine) {
  std::vector<std::string> lines(900, "100000,JMD");
  lines.push_back("555555,DLSS");  // far past the old 800-line limit
  EXPECT_TRUE(LayerTable(lines).Misplaced("555555", "JMD"));
}

TEST(SkeletonAudit, ReportMatchesGolden) {
  SkeletonAudit audit(Table("index.ini"));
  EXPECT_TRUE(audit.Take("211100"));
  EXPECT_TRUE(audit.Take(" 211100 "));
  EXPECT_FALSE(audit.Take("999999"));
  const std::string bytes = Utf8ToGbk(JoinLines(audit.Report(Table("work.def"))));
  EXPECT_EQ(bytes, ReadBytes(test::fixture("qc/audit_report.txt")));
}

TEST(SkeletonAudit, KindsUnlistedAndUncoded) {
  SkeletonAudit audit(Table("index.ini"));
  EXPECT_TRUE(audit.Take("141101"));  // first line of the index
  EXPECT_TRUE(audit.Take("211300"));  // same kind text as 211100
  EXPECT_TRUE(audit.Take("211100"));
  EXPECT_TRUE(audit.Take("141121"));  // an index line without field 4
  EXPECT_FALSE(audit.Take(std::nullopt));
  EXPECT_FALSE(audit.Take("   "));  // moved, not listed
  EXPECT_FALSE(audit.Take("141101a"));
  ASSERT_EQ(audit.kinds().size(), 3u);
  EXPECT_EQ(audit.kinds()[1].code, "211300");
  EXPECT_EQ(audit.kinds()[2].text, "");
  EXPECT_EQ(audit.unlisted(), std::vector<std::string>{"141101a"});
  const auto report = audit.Report(Table("work.def"));
  const std::vector<std::string> expected{
      "1.文档的Assist图层中存在如下属性的地物（如下出现异常代码，请检查图形）：",
      "----一般房屋141101",
      "----稻田211300",
      "----141121",
      "2.文档中存在如下不符合CASS属性要求的地物：",
      "----141101a",
      "3.*********图形中存在无属性地物个数：1",
      "*********图形属性与图层不匹配(实际情况可不处理)：",
      "141101  一般房屋",
      "141101-1  分层线",
      "211300  旱地",
      "141121  ",
      "*********异常地物存放入0图层中。"};
  EXPECT_EQ(report, expected);
}

TEST(SkeletonAudit, ListsEveryUnlistedCode) {
  SkeletonAudit audit({});
  for (int i = 0; i < 60; ++i) audit.Take(std::to_string(100000 + i));
  EXPECT_EQ(audit.unlisted().size(), 60u);
  EXPECT_EQ(audit.Report({}).size(), 64u);
}

TEST(PlaceNameRule, AutomaticAskedOrNone) {
  struct Case {
    const char *text;
    PlaceNameRule rule;
  } cases[] = {
      {"张家村", PlaceNameRule::kAutomatic},
      {"  张家村 ", PlaceNameRule::kAutomatic},
      {"李村", PlaceNameRule::kNone},
      {"人民公园", PlaceNameRule::kAsked},
      {"土地已平整", PlaceNameRule::kNone},
      {"三号楼12", PlaceNameRule::kNone},
      {"三号楼A", PlaceNameRule::kNone},
      {"新区公园.", PlaceNameRule::kAsked},
      {"公园.", PlaceNameRule::kNone},
      {"a/b/", PlaceNameRule::kNone},
      {"红星机械厂", PlaceNameRule::kAutomatic},
      {"", PlaceNameRule::kNone},
  };
  for (const Case &c : cases) EXPECT_EQ(PlaceNameRuleOf(c.text), c.rule) << c.text;
}

TEST(GbkCode, SignedSixteenBitCodes) {
  EXPECT_EQ(GbkCode("村"), static_cast<std::int16_t>(0xB4E5));
  EXPECT_LT(GbkCode("．"), 0);
  EXPECT_EQ(GbkCode("."), 46);
  EXPECT_EQ(GbkCode("/"), 47);
  EXPECT_EQ(GbkCode("A"), 65);
  EXPECT_EQ(GbkCode(""), 0);
}

TEST(Codes, VegetationAndHouseCodes) {
  EXPECT_TRUE(IsVegetationBoundary("211300"));
  EXPECT_TRUE(IsVegetationBoundary("172001"));
  EXPECT_TRUE(IsVegetationBoundary(" 211300.0"));  // compared as numbers
  EXPECT_FALSE(IsVegetationBoundary("211300-1"));
  EXPECT_FALSE(IsVegetationBoundary("141101"));
  EXPECT_TRUE(IsHouseCode("141400"));
  EXPECT_FALSE(IsHouseCode("141101-1"));
  EXPECT_EQ(*StructureNote("141121"), "砖");
  EXPECT_FALSE(StructureNote("141101"));
  EXPECT_FALSE(StructureMismatch("砖", {"砖", "3"}));
  EXPECT_TRUE(StructureMismatch("砖", {"砼"}));
  EXPECT_TRUE(StructureMismatch("砼", {"砼3"}));
  EXPECT_FALSE(StructureMismatch("砼", {}));
}

TEST(HouseLines, RedundantAndShortBoundaries) {
  struct Case {
    std::vector<double> c;
    bool redundant;
  } cases[] = {
      {{0, 0, 0.002, 0.002}, true},
      {{0, 0, 0.0029, 0.0029}, true},
      {{0, 0, 0.003, 0}, false},
      {{0, 0, 0.001, 0.004}, false},
      {{5, 5, 0, 5, 5, 0}, false},  // old-style coincident pair: six numbers
      {{0, 0, 0, 0, 0, 0}, false},  // lightweight of three vertices
      {{5, 5}, true},               // a single vertex
  };
  for (const Case &c : cases) EXPECT_EQ(IsRedundantPolyline(c.c), c.redundant) << c.c.size();
  const std::vector<double> three{0, 0, 1, 0, 1, 1};
  EXPECT_TRUE(IsShortHouseLine(three, "CONTINUOUS", "141111"));
  EXPECT_FALSE(IsShortHouseLine(three, "Continuous", "141111"));
  EXPECT_FALSE(IsShortHouseLine(three, "BYLAYER", "141111"));
  EXPECT_FALSE(IsShortHouseLine(three, "CONTINUOUS", "141161"));
  EXPECT_FALSE(IsShortHouseLine(three, "CONTINUOUS", std::nullopt));
  EXPECT_FALSE(IsShortHouseLine({0, 0, 1, 0, 1, 1, 0, 1}, "CONTINUOUS", "141111"));
}

// ---- the house outline review ------------------------------------------------

struct FakeHouse : ReviewedHouse {
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> log;
  std::optional<std::string> Ask(const std::string &prompt) override {
    log.push_back("ask " + prompt);
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
  void SetLinetype(const std::string &n) override { log.push_back("linetype " + n); }
  void SetConstantWidth(double w) override { log.push_back("width " + std::to_string(int(w))); }
  void SetClosed() override { log.push_back("closed"); }
  void SetVisible(bool v) override { log.push_back(v ? "visible" : "invisible"); }
  void Delete() override { log.push_back("delete"); }
  void SetLayer(const std::string &n) override { log.push_back("layer " + n); }
  void WriteCode(const std::string &c) override { log.push_back("code " + c); }
  void DrawFlagLine() override { log.push_back("flag"); }
  void SendCommand(const std::string &t) override { log.push_back("send " + t); }
};

TEST(ReviewHouse, AnswersAndTheirEffects) {
  const std::string ask = "ask " + std::string(kReviewPrompt);
  const std::string del = "ask " + std::string(kDeletePrompt);
  const std::string man = "ask " + std::string(kManualPrompt);
  using A = std::optional<std::string>;
  struct Case {
    std::vector<A> answers;
    bool goOn;
    std::vector<std::string> log;
  } cases[] = {
      {{"o"}, false, {ask, "linetype OLD"}},
      {{"X"}, false, {ask, "linetype OLD"}},
      {{std::nullopt}, false, {ask, "linetype OLD"}},  // Esc acts as O
      {{""}, true, {ask, "flag", "linetype OLD"}},
      {{"n"}, true, {ask, "flag", "linetype OLD"}},
      {{"c"}, true, {ask, "closed", "width 0", "linetype CONTINUOUS"}},
      {{"d", ""}, true, {ask, "invisible", del, "visible", "linetype CONTINUOUS", "delete"}},
      {{"d", "X"}, true, {ask, "invisible", del, "visible", "linetype CONTINUOUS"}},
      {{"d", "q"}, true, {ask, "invisible", del, "visible", "linetype CONTINUOUS"}},
      {{"d", std::nullopt}, true, {ask, "invisible", del, "visible", "linetype CONTINUOUS"}},
      {{"f"}, true, {ask, "layer lap", "width 0", "linetype CONTINUOUS"}},
      {{"p"}, true, {ask, "width 0", "code 141200-1", "linetype CONTINUOUS"}},
      {{"y"}, true, {ask, "width 0", "linetype X5", "code 140001"}},
      {{"q"}, true, {ask}},
      {{"m", "LINE", " ZOOM ", "", "x"},
       true,
       {ask, man, "send LINE\r", man, "send ZOOM\r", man, "send \r", man}},
      {{"M", std::nullopt}, true, {ask, man}},  // Esc leaves the loop
  };
  for (const Case &c : cases) {
    FakeHouse h;
    h.answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(ReviewHouse(h, "OLD"), c.goOn) << c.answers[0].value_or("Esc");
    EXPECT_EQ(h.log, c.log) << c.answers[0].value_or("Esc");
  }
}

}  // namespace
}  // namespace varnoth::qc
