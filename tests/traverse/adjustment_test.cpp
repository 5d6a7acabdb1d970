#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "common/numfmt.h"
#include "common/textfile.h"
#include "traverse/adjustment.h"
#include "traverse_test_util.h"

namespace varnoth::traverse {
namespace {

std::vector<std::string> SplitFields(const std::string &line) {
  std::vector<std::string> out(1);
  for (char ch : line) {
    if (ch == ',')
      out.emplace_back();
    else
      out.back().push_back(ch);
  }
  return out;
}

std::string JoinFields(const std::vector<std::string> &fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + fields[i];
  return out;
}

using test::TraverseEnv;

SettingLookup Settings(const TraverseEnv &env) {
  return [&env](std::string_view k) { return env.settings.GetCsSet(k); };
}

std::vector<std::string> Fixture(const std::string &name) {
  return ReadLines(varnoth::test::fixture("traverse/" + name));
}

TEST(Adjustment, ClosesWithinLimits) {
  TraverseEnv env;
  AdjustmentResult r = ComputeAdjustment(Fixture("ok.CHD"), "一级图根", "0.5", Settings(env));
  ASSERT_EQ(r.n, 4);
  // P1's angle is 10" too large: the closure is +10", -2.5" per angle.
  EXPECT_NEAR(r.wa * 3600, 10.0, 0.001);
  EXPECT_DOUBLE_EQ(r.waSeconds, 10.0);
  EXPECT_EQ(r.waLimit, "48.00");  // 24 * sqrt(4)
  EXPECT_FALSE(r.waOver);
  // Distances sum to 299.99 m against 300 m between A and C.
  EXPECT_DOUBLE_EQ(r.sumS, 100.01 + 100.0 + 99.98);
  // Azimuths 89°59'57.5", 90°00'05", 90°00'02.5": X drifts by -0.0024 m.
  EXPECT_DOUBLE_EQ(r.wx, -0.002);
  EXPECT_DOUBLE_EQ(r.wy, -0.010);
  EXPECT_DOUBLE_EQ(r.ws, 0.010);
  EXPECT_EQ(r.k, "1: 29999");
  // Corrections in proportion to the legs: 10 mm * 100.01 / 299.99 on leg 1.
  EXPECT_NEAR(r.vy[1], 0.010 * 100.01 / 299.99, 1e-12);
  EXPECT_NEAR(r.y[2], 1100.0133, 1e-9);
  EXPECT_NEAR(r.y[3], 1200.0167, 1e-9);
  EXPECT_DOUBLE_EQ(r.x[4], 1000.0);
  EXPECT_DOUBLE_EQ(r.y[4], 1300.0);
}

TEST(Adjustment, HeightsGoBackMeanAndClosure) {
  TraverseEnv env;
  AdjustmentResult r = ComputeAdjustment(Fixture("ok.CHD"), "一级图根", "0.5", Settings(env));
  // Leg A-P1: 100.01 m at +0°30', i 1.5, v 1.6; back at -0°26'37".
  double f = 0.89 * 100.01 * 100.01 / (2 * 6363260.0);
  EXPECT_DOUBLE_EQ(r.f[1], f);
  EXPECT_DOUBLE_EQ(r.hgo[1], RoundTo(100.01 * std::tan(0.5 * 3.14159265358979 / 180) - 0.1 + f, 4));
  EXPECT_DOUBLE_EQ(r.hgo[1], 0.7735);
  EXPECT_DOUBLE_EQ(r.hback[1], -0.7736);
  EXPECT_DOUBLE_EQ(r.d[1], -0.0001);
  EXPECT_DOUBLE_EQ(r.m[1], 0.7736);  // (0.7735 + 0.7736) / 2, half away from zero
  EXPECT_DOUBLE_EQ(r.t[1], 0.04);    // 100.01 m > 100 m: 0.4 * S / 1000 = 0.04
  EXPECT_FALSE(r.over[1]);
  // Leg P1-P2: +/-0°30' over 100 m, both ways 0.8727 (with the curvature term).
  EXPECT_DOUBLE_EQ(r.hgo[2], 0.8734);
  EXPECT_DOUBLE_EQ(r.hback[2], -0.8720);
  EXPECT_DOUBLE_EQ(r.m[2], 0.8727);
  EXPECT_DOUBLE_EQ(r.t[2], 0.04);  // exactly 100 m takes the fixed tolerance
  // Leg P2-C: level sights, only the curvature term 0.0007 both ways.
  EXPECT_DOUBLE_EQ(r.m[3], 0.0007);
  // fh = 50 + 0.7736 + 0.8727 + 0.0007 - 52 = -0.3530: over 0.1 * 0.5 * sqrt(3).
  EXPECT_DOUBLE_EQ(r.fh, -0.3530);
  EXPECT_TRUE(r.fhOver);
  EXPECT_NEAR(r.fhLimit, 0.05 * std::sqrt(3.0), 1e-15);
  // Heights carry the corrections in proportion to the legs, in full double precision.
  EXPECT_DOUBLE_EQ(r.vh[2], RoundTo(100.01 * 0.3530 / 299.99, 4));
  EXPECT_DOUBLE_EQ(r.h[2], RoundTo(50 + 0.7736 + r.vh[2], 4));
  EXPECT_DOUBLE_EQ(r.h[4], 52.0);
}

TEST(Adjustment, HeightsKeepTheFourthDecimalAbove1000m) {
  TraverseEnv env;
  auto lines = Fixture("ok.CHD");
  lines[0] = "A,1000.000,1000.000,1234.5678,B,1100.000,1000.000,";
  lines[1] = "C,1000.000,1300.000,1236.2147,D,900.000,1300.000,";
  AdjustmentResult r = ComputeAdjustment(lines, "一级图根", "0.5", Settings(env));
  // 1234.5678 + 0.7736 + corr; a 32-bit float would hold 1235.341 at best.
  double expect = RoundTo(1234.5678 + 0.7736 + r.vh[2], 4);
  EXPECT_DOUBLE_EQ(r.h[2], expect);
  EXPECT_NE(std::fmod(std::round(r.h[2] * 10000), 10.0), 0.0);
  env.settings.SaveCsSet("QW_GC=", "4");
  bool found = false;
  auto report = ReportLines(r, Settings(env));
  for (const auto &l : report) found |= l.find(FormatDec(expect, 4)) != std::string::npos;
  EXPECT_TRUE(found);
}

TEST(Adjustment, OverLimitsAreMarked) {
  TraverseEnv env;
  AdjustmentResult r = ComputeAdjustment(Fixture("over.CHD"), "一级图根", "0.5", Settings(env));
  EXPECT_DOUBLE_EQ(r.waSeconds, 60.0);
  EXPECT_TRUE(r.waOver);
  EXPECT_TRUE(r.over[2]);  // go 0.8734, back -0.8138: 0.0596 > 0.04
  EXPECT_TRUE(r.fhOver);
  auto report = ReportLines(r, Settings(env));
  auto has = [&](const std::string &s) {
    for (const auto &l : report)
      if (l.find(s) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("：Wa=+60.00**(″)"));
  EXPECT_TRUE(has("[+0.8436]*"));
  EXPECT_TRUE(has("：*-68.21*(cm)"));
  EXPECT_TRUE(has("：Wa允=±48.00(″)"));
  // A grade typed into the box that is none of the four has no limits: they
  // print as zero and every closure and discrepancy other than zero is over.
  r = ComputeAdjustment(Fixture("ok.CHD"), "特级", "0.5", Settings(env));
  EXPECT_EQ(r.gradeCode, "");
  EXPECT_TRUE(r.waOver);
  EXPECT_TRUE(r.over[1]);
  report = ReportLines(r, Settings(env));
  EXPECT_TRUE(has("：Wa=+10.00**(″)"));
  EXPECT_TRUE(has("：Wa允=±0.00(″)"));
  EXPECT_TRUE(has("：±0.00(cm)"));
}

TEST(Adjustment, AngleClosureIsTakenTheShortWayRound) {
  TraverseEnv env;
  // Closing direction due north: C->D at 0°, carried through as 359°59'50".
  std::vector<std::string> lines = {"A,0,0,0,B,0,-100,",
                                    "C,0,200,0,D,100,200,",
                                    "A,180.0000,100,0,0,0,0,0,0",
                                    "P1,180.0000,100,0,0,0,0,0,0",
                                    "C,89.5950",
                                    "EOF"};
  AdjustmentResult r = ComputeAdjustment(lines, "一级图根", "0.5", Settings(env));
  EXPECT_NEAR(r.wa * 3600, -10.0, 0.01);
  EXPECT_DOUBLE_EQ(r.waSeconds, -10.0);
  EXPECT_FALSE(r.waOver);
  // Without the reduction 359°59'50" would be spread over three azimuths.
  EXPECT_NEAR(r.y[2], 100.0, 1e-3);
  EXPECT_NEAR(r.x[2], 0.0, 2e-3);
}

TEST(Adjustment, StopsWithTheBoxesMessages) {
  TraverseEnv env;
  struct Case {
    const char *grade, *contour, *text;
  } cases[] = {
      {"等级", "0.5", "未选择导线等级！"},
      {"一级图根", "等高距", "未选择测图基本等高距！"},
      {"一级图根", "x", "数据为空或非法的数字或字符。\r请检查数字是否包括了字符或缺少数据！"}};
  for (const auto &c : cases) {
    try {
      ComputeAdjustment(Fixture("ok.CHD"), c.grade, c.contour, Settings(env));
      ADD_FAILURE() << c.grade;
    } catch (const AdjustmentStop &s) {
      EXPECT_EQ(s.text, c.text);
    }
  }
  // A grade that is none of the four: no limits, every over-limit test against 0.
  AdjustmentResult r = ComputeAdjustment(Fixture("ok.CHD"), "三级", "x", Settings(env));
  EXPECT_EQ(r.waLimit, "");
  EXPECT_TRUE(r.waOver);
  EXPECT_TRUE(r.over[1]);  // any discrepancy is over a tolerance of 0
}

TEST(Adjustment, DataErrorNamesTheFirstBadCell) {
  TraverseEnv env;
  const std::string head = "数据为空或非法的数字或字符。\r请检查数字是否包括了字符或缺少数据！";
  struct Case {
    size_t line, field;  // the field of the file made bad (0-based)
    const char *text;    // what is put there
    const char *cell;    // what the message names
  } cases[] = {
      {0, 2, "", "已知数据第2行第3列"},         // Y of the start station missing
      {1, 6, "9OO", "已知数据第3行第7列"},      // Y of the end orientation mistyped
      {3, 2, "1OO.000", "观测数据第3行第3列"},  // a distance mistyped
      {4, 6, "x", "观测数据第4行第7列"},        // the back vertical angle
      {5, 1, "", "观测数据第5行第2列"},         // the end station's angle
      // Coordinates beyond the coordinates' range: refused, not taken for
      // coinciding points.
      {0, 1, "1.79e308", "已知数据第2行第2列"},
      {1, 5, "-1.79e308", "已知数据第3行第6列"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> lines = Fixture("ok.CHD");
    std::vector<std::string> fields = SplitFields(lines[c.line]);
    fields[c.field] = c.text;
    lines[c.line] = JoinFields(fields);
    try {
      ComputeAdjustment(lines, "一级图根", "0.5", Settings(env));
      ADD_FAILURE() << c.cell;
    } catch (const AdjustmentStop &s) {
      EXPECT_EQ(s.text, head + "\r首个有误的单元格：" + c.cell + "。") << c.cell;
    }
  }
}

// The connecting-traverse (附合导线) worked example of the Chinese surveying
// textbooks (《测量学》 coordinate computation of a 附合导线: known B and C with
// α_AB = 237°59'30" and α_CD = 46°45'24", left angles 99°01'00", 167°45'36",
// 123°11'24", 189°20'36", 179°59'18", 129°27'24", legs 225.85, 139.03, 172.57,
// 100.07 and 102.48 m; fβ = -36", fx ≈ -0.10 m, fy ≈ +0.14 m, K ≈ 1/4300). The
// orientation points are placed 1000 m out along the given azimuths.
TEST(Adjustment, TextbookConnectingTraverse) {
  TraverseEnv env;
  const double pi = 3.14159265358979;
  auto along = [&](double x, double y, double azDeg) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.6f,%.6f", x + 1000 * std::cos(azDeg * pi / 180),
                  y + 1000 * std::sin(azDeg * pi / 180));
    return std::string(buf);
  };
  double azBA = 57 + 59 / 60.0 + 30 / 3600.0, azCD = 46 + 45 / 60.0 + 24 / 3600.0;
  std::vector<std::string> lines = {"B,2507.69,1215.63,0,A," + along(2507.69, 1215.63, azBA) + ",",
                                    "C,2166.70,1757.27,0,D," + along(2166.70, 1757.27, azCD) + ",",
                                    "B,99.0100,225.85,0,0,0,0,0,0",
                                    "1,167.4536,139.03,0,0,0,0,0,0",
                                    "2,123.1124,172.57,0,0,0,0,0,0",
                                    "3,189.2036,100.07,0,0,0,0,0,0",
                                    "4,179.5918,102.48,0,0,0,0,0,0",
                                    "C,129.2724",
                                    "EOF"};
  AdjustmentResult r = ComputeAdjustment(lines, "二级图根", "1.0", Settings(env));
  EXPECT_DOUBLE_EQ(r.waSeconds, -36.0);
  EXPECT_FALSE(r.waOver);  // 40 * sqrt(6) = 97.98"
  EXPECT_DOUBLE_EQ(r.wx, -0.105);
  EXPECT_DOUBLE_EQ(r.wy, 0.136);
  EXPECT_EQ(r.k, "1: 4302");
  // The method in full precision: closure spread equally over the angles,
  // coordinate closure in proportion to the legs.
  const double beta[6] = {99 + 1 / 60.0,
                          167 + 45 / 60.0 + 36 / 3600.0,
                          123 + 11 / 60.0 + 24 / 3600.0,
                          189 + 20 / 60.0 + 36 / 3600.0,
                          179 + 59 / 60.0 + 18 / 3600.0,
                          129 + 27 / 60.0 + 24 / 3600.0};
  const double s[5] = {225.85, 139.03, 172.57, 100.07, 102.48};
  double az[6], a = azBA + 180;  // A->B, as the textbook gives it
  for (int i = 0; i < 6; ++i) az[i] = a = std::fmod(a + 180 + beta[i], 360.0);
  double w = az[5] - azCD;
  double dx[5], dy[5], sx = 0, sy = 0, sum = 0;
  for (int i = 0; i < 5; ++i) {
    double al = (az[i] - (i + 1) * w / 6) * pi / 180;
    dx[i] = s[i] * std::cos(al), dy[i] = s[i] * std::sin(al);
    sx += dx[i], sy += dy[i], sum += s[i];
  }
  double fx = 2507.69 + sx - 2166.70, fy = 1215.63 + sy - 1757.27;
  double x = 2507.69, y = 1215.63;
  for (int i = 0; i < 4; ++i) {
    x += dx[i] - fx * s[i] / sum;
    y += dy[i] - fy * s[i] / sum;
    // Within a millimetre; the closures rounded to mm before spreading move
    // no station by more than 0.5 mm.
    EXPECT_NEAR(r.x[i + 2], x, 0.001) << i + 1;
    EXPECT_NEAR(r.y[i + 2], y, 0.001) << i + 1;
  }
  EXPECT_NEAR(r.x[2], 2299.811, 0.001);
  EXPECT_NEAR(r.y[5], 1655.639, 0.001);
}

TEST(Adjustment, SafeFileNames) {
  EXPECT_EQ(SafeFileName("P1"), "P1");
  EXPECT_EQ(SafeFileName("../../etc/x"), "______etc_x");
  EXPECT_EQ(SafeFileName("c:\\temp"), "c__temp");
  EXPECT_EQ(SafeFileName(".."), "__");
  EXPECT_EQ(SafeFileName(""), "_");
  EXPECT_EQ(SafeFileName("导线1"), "导线1");
}

}  // namespace
}  // namespace varnoth::traverse
