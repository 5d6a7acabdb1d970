#include <gtest/gtest.h>

#include <cmath>

#include "common/textfile.h"
#include "traverse/searches.h"
#include "traverse_test_util.h"

namespace varnoth::traverse {
namespace {

using test::LoadFixture;
using test::TraverseEnv;

TEST(AngleSearch, FindsTheWrongAngle) {
  TraverseEnv env;
  MemoryEditor ed;
  LoadFixture(ed, "wrong_angle.CHD");  // P2 carries 40" too much
  env.ui.inputAnswers = {std::string("-40")};
  dxjs_fenxi_jdgs_Click(env.ctx, ed);
  ASSERT_EQ(env.ui.messages.size(), 1u);
  const auto &m = env.ui.messages[0];
  EXPECT_EQ(m.title, "分析报告");
  EXPECT_EQ(m.icon, MsgIcon::Information);
  EXPECT_EQ(m.text.rfind("在[ P2 ]站的水平角更改了[ -40″]之后，\r导线全长相对闭合差=1： ", 0), 0u)
      << m.text;
  EXPECT_EQ(env.ui.inputPrompts.at(0), "请输入要更改的秒数值(可正负号)！！ ");
  // A station named in GBK whose bytes are also valid UTF-8 (站 D5 BE) is
  // named as typed.
  ed.observations().setText(1, 4, "站3");
  env.ui.inputAnswers = {std::string("-40")};
  dxjs_fenxi_jdgs_Click(env.ctx, ed);
  ASSERT_EQ(env.ui.messages.size(), 2u);
  EXPECT_EQ(env.ui.messages[1].text.rfind("在[ 站3 ]站的水平角更改了[ -40″]之后，", 0), 0u)
      << env.ui.messages[1].text;
}

TEST(AngleSearch, EntryChecks) {
  struct Case {
    std::optional<std::string> entry;
    const char *message;  // nullptr: no message
  } cases[] = {
      {std::string("200"), "更改的秒数值太大，不建议使用！！"},
      {std::string("-200"), "更改的秒数值太大，不建议使用！！"},
      {std::string("abc"), "数据为空或非法的数字或字符。\r请检查数字是否包括了字符或缺少数据！"},
      {std::string("   "), nullptr},
      {std::nullopt, nullptr}};
  for (const auto &c : cases) {
    TraverseEnv env;
    MemoryEditor ed;
    LoadFixture(ed, "wrong_angle.CHD");
    env.ui.inputAnswers = {c.entry};
    dxjs_fenxi_jdgs_Click(env.ctx, ed);
    if (c.message) {
      ASSERT_EQ(env.ui.messages.size(), 1u);
      EXPECT_EQ(env.ui.messages[0].text, c.message);
    } else {
      EXPECT_TRUE(env.ui.messages.empty());
    }
  }
}

TEST(AngleSearch, DataErrorsBeforeAndAfterTheEntry) {
  // A bad start coordinate leaves no start azimuth: refused before asking.
  // A bad angle or distance is met by the trials: refused after the entry.
  // Either way the refusal names the cell.
  struct Case {
    int grid, col, row;
    size_t prompts;
    const char *cell;
  } cases[] = {{1, 2, 2, 0, "已知数据第2行第2列"},
               {2, 2, 3, 1, "观测数据第3行第2列"},
               {2, 3, 2, 1, "观测数据第2行第3列"}};
  for (const auto &c : cases) {
    TraverseEnv env;
    MemoryEditor ed;
    LoadFixture(ed, "wrong_angle.CHD");
    (c.grid == 1 ? ed.known() : ed.observations()).setText(c.col, c.row, "x");
    env.ui.inputAnswers = {std::string("10")};
    dxjs_fenxi_jdgs_Click(env.ctx, ed);
    EXPECT_EQ(env.ui.inputPrompts.size(), c.prompts) << c.col << "," << c.row;
    ASSERT_EQ(env.ui.messages.size(), 1u);
    EXPECT_EQ(
        env.ui.messages[0].text,
        "数据为空或非法的数字或字符。\r请检查数字是否包括了字符或缺少数据！\r首个有误的单元格：" +
            std::string(c.cell) + "。");
  }
}

TEST(AngleSearch, SharedStepsOnAStraightTraverse) {
  // Due east, 3 legs of 100 m, closing on C exactly: a trial that restores the
  // observed geometry has no closure at all.
  PlaneTraverse t;
  t.n = 4;
  t.names = {"", "A", "P1", "P2", "C"};
  t.beta = {0, 90, 180.001, 180, 270};
  t.s = {0, 100, 100, 100, 0};
  t.xa = 0, t.ya = 0, t.xb = 100, t.yb = 0, t.xc = 0, t.yc = 300, t.xd = -100, t.yd = 300;
  SearchAzimuthResult az = SearchAzimuths(t.beta, t.s, 0, 180);
  EXPECT_DOUBLE_EQ(az.sumS, 300);
  EXPECT_NEAR(az.az[4], 180.0, 1e-4);  // the closure is spread: C->D ends on 180°
  EXPECT_NEAR(az.az[2], 90 + 10.0 / 3600 - 2 * 2.5 / 3600, 2e-5);
  ClosureResult c = SearchClosure(az.az, t.s, az.sumS, 0, 0, 0, 300, true);
  EXPECT_NEAR(c.fx, -0.002, 0.0015);
  EXPECT_DOUBLE_EQ(c.fy, 0.0);
}

TEST(DistanceSearch, FindsTheWrongDistance) {
  TraverseEnv env;
  MemoryEditor ed;
  LoadFixture(ed, "wrong_distance.CHD");  // P3-C is 0.400 m short
  bool busy = false;
  int busyCalls = 0;
  env.ctx.showBusy = [&](bool on) { busy = on, ++busyCalls; };
  env.ui.inputAnswers = {std::string("1")};
  dxjs_fenxi_jlgs_Click(env.ctx, ed);
  ASSERT_EQ(env.ui.messages.size(), 1u);
  const auto &m = env.ui.messages[0];
  EXPECT_EQ(m.title, "分析报告");
  EXPECT_EQ(m.text.rfind(
                "在[P3]站的距离加上[0.400m]之后,导线的精度为最好。\r导线全长相对闭合差为[1： ", 0),
            0u)
      << m.text;
  EXPECT_NE(m.text.find("]。\r\r已成功获取距离改正值。请核实资料！"), std::string::npos);
  EXPECT_FALSE(busy);
  EXPECT_EQ(busyCalls, 2);
}

TEST(DistanceSearch, StepsVerdictsAndBounds) {
  TraverseEnv env;
  MemoryEditor ed;
  LoadFixture(ed, "wrong_distance.CHD");
  TraverseRecord rec =
      ReadTraverseRecord(ReadLines(varnoth::test::fixture("traverse/wrong_distance.CHD")));
  PlaneTraverse t = ReadPlaneTraverse(rec);
  double ab = *RoundedAzimuth(rec.start), cd = *RoundedAzimuth(rec.end);
  EXPECT_EQ(DistanceSearch(t, ab, cd, 0).passes, 1);
  // Whether the last step lands on the limit depends on the running sum.
  EXPECT_NEAR(DistanceSearch(t, ab, cd, 10).passes, 501, 1);    // step 0.02
  EXPECT_NEAR(DistanceSearch(t, ab, cd, 10.5).passes, 211, 1);  // step 0.05
  EXPECT_NEAR(DistanceSearch(t, ab, cd, -5).passes, 251, 1);    // step -0.02
  // Limit 0: the traverse as observed, below 1:10000, asks for another limit.
  DistanceSearchResult r0 = DistanceSearch(t, ab, cd, 0);
  EXPECT_EQ(r0.station, "A");
  SearchMessage m = DistanceSearchMessage(r0, 20);
  EXPECT_NE(m.text.find("请输入-20再试！\r"), std::string::npos);
  // Esc stops the scan.
  int polls = 0;
  DistanceSearchResult stopped = DistanceSearch(t, ab, cd, -99, [&] { return ++polls > 3; });
  EXPECT_TRUE(stopped.aborted);
  EXPECT_EQ(stopped.passes, 3);
  // A limit of 100 m or more ends without a scan or a message; a negative one
  // of any size is scanned.
  for (const char *limit : {"100", "150", ""}) {
    env.ui.messages.clear();
    env.ui.inputAnswers = {std::string(limit)};
    dxjs_fenxi_jlgs_Click(env.ctx, ed);
    EXPECT_TRUE(env.ui.messages.empty()) << limit;
  }
  EXPECT_NEAR(DistanceSearch(t, ab, cd, -150).passes, 3001, 1);
  env.ui.messages.clear();
  env.ui.inputAnswers = {std::string("-150")};
  dxjs_fenxi_jlgs_Click(env.ctx, ed);
  ASSERT_EQ(env.ui.messages.size(), 1u);
  EXPECT_EQ(env.ui.messages[0].title, "分析报告");
  // Esc through the UI services.
  env.ui.messages.clear();
  env.ui.inputAnswers = {std::string("-50")};
  env.ui.escAfterPolls = 5;
  dxjs_fenxi_jlgs_Click(env.ctx, ed);
  ASSERT_EQ(env.ui.messages.size(), 1u);
  EXPECT_EQ(env.ui.messages[0].text, "距离估算已按Esc键中止。");
}

TEST(DistanceSearch, NoCorrectionNeeded) {
  DistanceSearchResult r;
  r.best = 20000, r.bestD = 0, r.station = "A";
  SearchMessage m = DistanceSearchMessage(r, 20);
  EXPECT_EQ(m.text, "距离值不用改正！！！");
  EXPECT_EQ(m.title, "分析结果");
  EXPECT_TRUE(m.warning);
  // No trial reached N > 0 (no leg at all): no station and the too-small verdict.
  EXPECT_EQ(
      DistanceSearchMessage(DistanceSearchResult{}, 20)
          .text.rfind(
              "在[]站的距离加上[0.000m]之后,导线的精度为最好。\r导线全长相对闭合差为[1： 0]。\r"
              "但全长相对闭合差值太小，请输入-20再试！",
              0),
      0u);
  r.best = 12000, r.bestD = -0.25;
  EXPECT_EQ(
      DistanceSearchMessage(r, 20).text,
      "在[A]站的距离加上[-0.250m]之后,导线的精度为最好。\r导线全长相对闭合差为[1： 12000]。\r");
}

TEST(ForwardBackward, PointsAtTheWrongAngle) {
  TraverseEnv env;
  MemoryEditor ed;
  LoadFixture(ed, "wrong_angle.CHD");
  dxjs_fenxi_zhengfanjishuang_Click(env.ctx, ed);
  ASSERT_EQ(env.ui.messages.size(), 1u);
  const auto &m = env.ui.messages[0];
  EXPECT_EQ(m.title, "正反路线计算各点坐标位移");
  EXPECT_EQ(m.icon, MsgIcon::Exclamation);
  EXPECT_EQ(m.text.rfind("在[ P2 ]的位移量为最小，值为 ", 0), 0u) << m.text;
  EXPECT_NE(m.text.find("检查在[P2]测站角度的正确性。\r已经生成" + env.paths.resultFile().string() +
                        "坐标文件。"),
            std::string::npos);
  EXPECT_NE(m.text.find("值为 0.04(Cm)\r在[ P3 ]的位移量为最大，值为 4.39(Cm)\r"),
            std::string::npos)
      << m.text;
  auto lines = ReadLines(env.paths.resultFile());
  ASSERT_EQ(lines.size(), 6u);
  // Forward list then backward list, figures checked by hand.
  const char *expected[] = {
      "P1      5120.000   5210.000      0.00", "P2      5080.000   5430.000      0.00",
      "P3      5229.967   5600.030      0.00", "P3      5230.000   5600.000      0.00",
      "P2      5080.000   5430.000      0.00", "P1      5119.957   5209.992      0.00"};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(lines[k], expected[k]) << k;
  EXPECT_EQ(lines[0].substr(0, 8), "P1      ");
  EXPECT_EQ(lines[3].substr(0, 8), "P3      ");
  EXPECT_EQ(lines[5].substr(0, 8), "P1      ");
  // P2 carries the wrong angle, so both passes place it alike (to the mm here).
  EXPECT_EQ(lines[1].substr(0, 30), lines[4].substr(0, 30));
  EXPECT_EQ(lines[1].substr(lines[1].size() - 10), "      0.00");
}

TEST(ForwardBackward, NoIntermediateStation) {
  PlaneTraverse t;
  t.n = 2;
  t.names = {"", "A", "C"};
  t.beta = {0, 90, 270};
  t.s = {0, 100, 0};
  t.xb = 100, t.yc = 100, t.xd = -100, t.yd = 100;
  ForwardBackwardResult r = ForwardBackward(t, 0, 180);
  EXPECT_TRUE(r.watchLines.empty());
  EXPECT_EQ(ForwardBackwardMessage(r, "w").rfind("在[  ]的位移量为最小，值为 10000000.00(Cm)\r"
                                                 "在[  ]的位移量为最大，值为 0.00(Cm)\r检查在[]",
                                                 0),
            0u);
}

TEST(ForwardBackward, LongNamesStayApartFromX) {
  TraverseEnv env;
  MemoryEditor ed;
  LoadFixture(ed, "wrong_angle.CHD");
  ed.observations().setText(1, 3, "P1LONGNAME");
  ed.observations().setText(1, 4, "导线点号八个字符");
  dxjs_fenxi_zhengfanjishuang_Click(env.ctx, ed);
  auto lines = ReadLines(env.paths.resultFile());
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].rfind("P1LONGNAME 5", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("导线点号八个字符 5", 0), 0u) << lines[1];
}

TEST(ForwardBackward, CoincidentKnownPointsAreADataError) {
  TraverseEnv env;
  MemoryEditor ed;
  LoadFixture(ed, "wrong_angle.CHD");
  ed.known().setText(6, 3, "5180.000");
  ed.known().setText(7, 3, "5820.000");
  dxjs_fenxi_zhengfanjishuang_Click(env.ctx, ed);
  ASSERT_EQ(env.ui.messages.size(), 1u);
  EXPECT_EQ(env.ui.messages[0].title, "提示");
  EXPECT_FALSE(std::filesystem::exists(env.paths.resultFile()));
}

}  // namespace
}  // namespace varnoth::traverse
