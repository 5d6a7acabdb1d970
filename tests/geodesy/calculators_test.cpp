#include "geodesy/calculators.h"

#include <gtest/gtest.h>

#include "common/ui.h"
#include "common/vberror.h"

namespace varnoth::geodesy {
namespace {

TEST(StakeOut, AnglesAndDistance) {
  ScriptedUi ui;
  StakeOutInput in{"100", "100", "200", "200", "0.0000", "136.6025", "236.6025"};
  EXPECT_EQ(StakeOutMessage(in, ui), "角度=30.0000(°′″) 距离=141.421米");
  in.stakeX = "300";
  in.stakeY = "300";  // in the orientation direction
  EXPECT_EQ(StakeOutMessage(in, ui), "角度=360.0000(°′″) 距离=282.843米");
  in.stakeX = "100";
  in.stakeY = "200";  // due east: azimuth 90
  in.orientAngle = "300";
  EXPECT_EQ(StakeOutMessage(in, ui), "角度=345.0000(°′″) 距离=100.米");
  // O = 300 and a difference of 100°: 400, not reduced below 360
  in.orientX = "100";
  in.orientY = "200";  // azimuth 90
  in.stakeX = "1.5192246987792";
  in.stakeY = "82.635182233307";  // azimuth 190, 100 m away
  EXPECT_EQ(StakeOutMessage(in, ui), "角度=400.0000(°′″) 距离=100.米");
  // a distance beyond the range of a number gives no result
  in.stakeX = "1e200";
  EXPECT_THROW(StakeOutMessage(in, ui), VbError);
}

// The orientation angle is taken from 0 up to the last second before 360;
// the first box out of its range is named, in the window's order.
TEST(StakeOut, OrientationAngleBounds) {
  ScriptedUi ui;
  StakeOutInput in{"100", "100", "200", "200", "359.5959", "136.6025", "236.6025"};
  EXPECT_EQ(StakeOutRefusal(in), "");
  EXPECT_EQ(StakeOutMessage(in, ui), "角度=389.5959(°′″) 距离=141.421米");
  in.orientAngle = " 0 ";
  EXPECT_EQ(StakeOutRefusal(in), "");
  // The range is the angle's, not the packed number's.
  for (const char *past : {"360.0000", "359.9999", "359.6", "359.5960"}) {
    in.orientAngle = past;
    EXPECT_EQ(StakeOutRefusal(in), "定向角超出范围（0～360°）！") << past;
  }
  in.orientY = "x";
  EXPECT_EQ(StakeOutRefusal(in), "定向点坐标Y不是数字！");
  in.orientY = "200";
  in.stakeX = "x";
  EXPECT_EQ(StakeOutRefusal(in), "定向角超出范围（0～360°）！");
  EXPECT_TRUE(ui.messages.empty());
}

TEST(ToolCalculators, AngleAzimuthHeight) {
  ScriptedUi ui;
  EXPECT_EQ(PackedToRadiansMessage("1.3423434567", ui), "结果:0.0274571056064 (弧度)");
  EXPECT_EQ(RadiansToPackedMessage("0.00159847457565"), "结果:0.05297090 (度分秒)");
  EXPECT_EQ(RadiansToPackedMessage("-"), "结果:0.00000000 (度分秒)");
  // Whole seconds keep the packed conversion's trace, written without an
  // exponent and cut to six characters; coincident points give a plain 0.
  EXPECT_EQ(AzimuthMessage("0", "0", "1", "1"), "结果：45度0分0.0000秒");
  EXPECT_EQ(AzimuthMessage("0", "0", "0", "1"), "结果：90度0分0.0000秒");
  EXPECT_EQ(AzimuthMessage("0", "0", "-1", "0"), "结果：180度0分0.0000秒");
  EXPECT_EQ(AzimuthMessage("0", "0", "0", "-1"), "结果：270度0分0.0000秒");
  EXPECT_EQ(AzimuthMessage("0", "0", "0", "0"), "结果：0度0分0秒");
  EXPECT_EQ(RadiansToPackedMessage("1e999"), "结果:0.00000000 (度分秒)");
  EXPECT_EQ(RadiansToPackedMessage("1e300"), "结果:0.00000000 (度分秒)");  // beyond single range
  // seconds with a fraction show their first six characters
  EXPECT_EQ(AzimuthMessage("0", "0", "1000", "0.09939"), "结果：0度0分20.500秒");
  EXPECT_EQ(HeightDifferenceMessage("0", "100", "1.5", "2", false, ui), "高差计算结果为:-.5米");
  EXPECT_EQ(HeightDifferenceMessage("45", "100", "1.5", "2", false, ui), "高差计算结果为:99.5米");
  EXPECT_EQ(HeightDifferenceMessage("30", "100", "0", "0", true, ui), "高差计算结果为:50.米");
  const NamedPoint p = ParsePointLine("I1055   2532163.233   496573.073    27.24");
  EXPECT_EQ(p.name, "I1055");
  EXPECT_EQ(p.x, 2532163.233);
  EXPECT_EQ(p.y, 496573.073);
  const NamedPoint q = ParsePointLine("  P9 ");
  EXPECT_EQ(q.name, "P9");
  EXPECT_EQ(q.x, 0);
}

TEST(IAngle, WorkedExamplesAndFailures) {
  IAngleInput in{{"1492", "2492", "1492", "1492", "1925", "1925", "1925", "1925", "1005", "1004",
                  "1004", "1005", "1440", "1440", "1440", "1440"},
                 "6.8",
                 "40.3"};
  IAngleOutput out = ComputeIAngle(in);
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.means, (std::array<std::string, 4>{"1742.0", "1925.0", "1004.5", "1440.0"}));
  EXPECT_EQ(out.h1, "-183.0");
  EXPECT_EQ(out.h2, "-435.5");
  EXPECT_EQ(out.deltaLine, "◇=[(a2-b2)-(a1-b1)]=(-435.5-{-183.0})/2=-126.25mm");
  EXPECT_EQ(out.iLine, "I角=-777.34-{0.76}=-778.1″");
  in.readings[1] = "1492";
  out = ComputeIAngle(in);
  EXPECT_EQ(out.iLine, "I角=-7.70-{0.76}=-8.46″");
  EXPECT_TRUE(out.deltaLine.ends_with("=-1.25mm"));

  in.d1 = in.d2 = "";  // D1 = D2: the Δ line is shown, then the failure
  out = ComputeIAngle(in);
  EXPECT_FALSE(out.ok);
  EXPECT_FALSE(out.deltaLine.empty());
  EXPECT_TRUE(out.iLine.empty());
  in.readings[9] = "x";  // a later column: the earlier means stay written
  out = ComputeIAngle(in);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.means[1], "1925.0");
  EXPECT_EQ(out.means[2], "");

  // a reading or a sum beyond the single-precision range, or distances whose
  // terms overflow, are failures: nothing from there on is written
  for (const auto &[first, second] :
       {std::pair<const char *, const char *>{"1e39", "1492"}, {"3e38", "3e38"}}) {
    in.readings[0] = first;
    in.readings[1] = second;
    out = ComputeIAngle(in);
    EXPECT_FALSE(out.ok) << first;
    EXPECT_EQ(out.means[0], "") << first;
  }
  in.readings[0] = in.readings[1] = "1492";
  in.readings[9] = "1004";
  in.d1 = "1e308";
  in.d2 = "-1e308";
  out = ComputeIAngle(in);
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(out.deltaLine.ends_with("=-1.25mm"));
  EXPECT_TRUE(out.iLine.empty());
}

}  // namespace
}  // namespace varnoth::geodesy
