#include "geodesy/similarity.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

#include "common/angles.h"
#include "common/numfmt.h"
#include "common/textfile.h"
#include "common/vberror.h"

namespace varnoth::geodesy {
namespace {

TEST(ControlPointFile, CountRoundingFieldsAndRefusals) {
  const std::vector<std::string> four = {"3", "1,2,3,4", "5,6,7,8", "9,10,11,12", "13,14,15,16"};
  EXPECT_EQ(ParseControlPointLines(four).size(), 3u);
  auto withCount = four;
  withCount[0] = "2.5";
  EXPECT_EQ(ParseControlPointLines(withCount).size(), 2u);
  withCount[0] = "3.5";
  EXPECT_EQ(ParseControlPointLines(withCount).size(), 4u);

  const auto p = ParseControlPointLines({"2", "1,2,3,4,P1", "  5.5 , abc,7,8 "});
  EXPECT_EQ(p[0].x, 1);
  EXPECT_EQ(p[0].y, 2);
  EXPECT_EQ(p[0].xt, 3);
  EXPECT_EQ(p[0].yt, 4);
  EXPECT_EQ(p[1].x, 5.5);
  EXPECT_EQ(p[1].y, 0);
  EXPECT_EQ(p[1].yt, 8);

  const std::vector<std::vector<std::string>> bad = {
      {"1", "1,2,3"},        // two commas only
      {"3", "1,2,3,4", ""},  // fewer lines than announced, a blank line
      {"0", "1,2,3,4"},      // count below 1
      {"16384", "1,2,3,4"},  // 2n above 32767
      {},
  };
  for (const auto &lines : bad) EXPECT_THROW(ParseControlPointLines(lines), VbError);
}

TEST(Solver, PivotRuleShapesAndZeroPivot) {
  // A is read as A(variable, equation): the equations are
  //   1x + 2y + 0z = 5,  4x + 1y + 1z = 9,  3x + 0y + 5z = 18  → (1, 2, 3)
  Matrix a(3, 3);
  const double eq[3][3] = {{1, 2, 0}, {4, 1, 1}, {3, 0, 5}};
  for (int e = 1; e <= 3; ++e)
    for (int v = 1; v <= 3; ++v) a(v, e) = eq[e - 1][v - 1];
  Vector b = {5, 9, 18}, x;
  ASSERT_EQ(MajorInColGuass(a, b, x), SolveStatus::Ok);
  EXPECT_NEAR(x[0], 1, 1e-12);
  EXPECT_NEAR(x[1], 2, 1e-12);
  EXPECT_NEAR(x[2], 3, 1e-12);
  // the last row beating the diagonal is the pivot: equation 3 moved to the top
  EXPECT_EQ(b[0], 18);

  Matrix notSquare(2, 3);
  Vector b2 = {1, 2}, x2 = {7};
  EXPECT_EQ(MajorInColGuass(notSquare, b2, x2), SolveStatus::NotSquare);
  EXPECT_EQ(x2, Vector{7});
  Matrix sq(2, 2);
  Vector b3 = {1, 2, 3};
  EXPECT_EQ(MajorInColGuass(sq, b3, x2), SolveStatus::SizeMismatch);
  Vector b4 = {1, 2};
  EXPECT_THROW(MajorInColGuass(sq, b4, x2), VbError);

  Matrix m(2, 3), t(3, 2), prod(2, 2);
  m(1, 1) = 1, m(1, 2) = 2, m(1, 3) = 3, m(2, 1) = 4, m(2, 2) = 5, m(2, 3) = 6;
  MatrixTrans(m, t);
  EXPECT_EQ(t(3, 2), 6);
  Matrix_Multy(prod, m, t);
  EXPECT_EQ(prod(1, 2), 32);
  EXPECT_EQ(prod(2, 2), 77);
}

TEST(Estimate, RotationAndScaleInEveryQuadrant) {
  for (double theta : {0.3, 2.0, 3.6, 5.5, kPi / 2, 3 * kPi / 2, kPi / 2 + 1e-10}) {
    const double k = 1.00002;
    double t = 0, kk = 0;
    RotationAndScale(k * std::cos(theta), k * std::sin(theta), t, kk);
    EXPECT_NEAR(kk * std::cos(t), k * std::cos(theta), 1e-14) << theta;
    EXPECT_NEAR(kk * std::sin(t), k * std::sin(theta), 1e-14) << theta;
    EXPECT_NEAR(kk, k, 1e-12) << theta;
    EXPECT_GE(t, 0);
    EXPECT_LT(t, 2 * kPi);
  }
  double t = 1, k = 0;
  RotationAndScale(-1, 0, t, k);  // θ = 0 and a negative scale
  EXPECT_EQ(t, 0);
  EXPECT_EQ(k, -1);
}

// Control points made from known parameters, written to a file with the
// fifteen digits of the plain number text, give those parameters back.
TEST(Estimate, RecoversKnownParametersFromAGeneratedFile) {
  struct Case {
    double m, theta, dx, dy, spread;
  } cases[] = {{3.2e-6, 0.0123, -1234.567, 2345.678, 2000},
               {-1.5e-5, 6.2, 51.2, -80.03, 100},
               {0, kPi / 2 + 2e-9, 100, 200, 500}};
  std::mt19937 rng(7);
  for (const Case &c : cases) {
    std::uniform_real_distribution<double> d(-c.spread, c.spread);
    const PlaneParameters truth{c.m, c.theta, c.dx, c.dy};
    std::vector<std::string> lines = {"8"};
    for (int i = 0; i < 8; ++i) {
      const double x = 2554859.6743 + d(rng), y = 543304.852 + d(rng);
      const Plane t = PlaneForward(truth, x, y);
      lines.push_back(PlainNumber(x) + "," + PlainNumber(y) + "," + PlainNumber(t.x) + "," +
                      PlainNumber(t.y) + ",P" + std::to_string(i));
    }
    const auto path = std::filesystem::temp_directory_path() / "varnoth_control_points.txt";
    WriteLines(path, lines);
    const PlaneParameters est = EstimatePlaneParameters(ReadControlPointFile(path));
    std::filesystem::remove(path);
    EXPECT_NEAR(est.m, c.m, 1e-9);
    EXPECT_NEAR(est.theta, c.theta, 1e-9);
    EXPECT_NEAR(est.dx, c.dx, 0.005);
    EXPECT_NEAR(est.dy, c.dy, 0.005);
  }
}

TEST(Estimate, CoincidentPointsAreReportedNotSolved) {
  const ControlPoint p{2554859.6743, 543304.852, 2554000, 543000};
  EXPECT_THROW(EstimatePlaneParameters({p}), IllConditionedError);
  EXPECT_THROW(EstimatePlaneParameters({p, p, p}), IllConditionedError);
  ControlPoint q = p;
  q.x += 1e-6;
  EXPECT_THROW(EstimatePlaneParameters({p, q}), IllConditionedError);
  q.x += 10;
  EXPECT_THROW(EstimatePlaneParameters({p, q}), IllConditionedError);  // targets at one place
  q.xt += 10;
  EXPECT_NO_THROW(EstimatePlaneParameters({p, q}));
  // coordinates whose squares overflow are a failure of their own ("遇到错误！")
  const ControlPoint o{0, 0, 0, 0}, far{1e200, 0, 1e200, 0}, up{0, 1e200, 0, 1e200};
  EXPECT_THROW(EstimatePlaneParameters({o, far, up}), VbError);
}

TEST(PlaneTransform, AgreesWithProjHelmert) {
  PJ_CONTEXT *ctx = proj_context_create();
  const struct {
    PlaneParameters p;
  } cases[] = {{{0.5, 0, 0, 0}}, {{2.5e-5, 0.00123, 1000.25, -2000.5}}, {{-3e-6, 1.2, -5.5, 7.25}}};
  for (const auto &c : cases) {
    // PROJ's four-parameter form takes the scale itself (not ppm) and the
    // rotation in arc-seconds
    char def[256];
    std::snprintf(def, sizeof def, "+proj=helmert +x=%.10f +y=%.10f +s=%.15f +theta=%.12f", c.p.dx,
                  c.p.dy, 1 + c.p.m, c.p.theta * 180 / M_PI * 3600);
    PJ *pj = proj_create(ctx, def);
    ASSERT_NE(pj, nullptr) << def;
    for (double x : {2554859.6743, -12.5, 0.0}) {
      const double y = 543304.852 - x / 3;
      const PJ_COORD out = proj_trans(pj, PJ_FWD, proj_coord(x, y, 0, 0));
      // ours takes π as 3.14159265358979; compare at that rotation
      const PlaneParameters p{c.p.m, c.p.theta * kPi / M_PI, c.p.dx, c.p.dy};
      const Plane ours = PlaneForward(p, x, y);
      EXPECT_NEAR(ours.x, out.xy.x, 1e-6) << def;
      EXPECT_NEAR(ours.y, out.xy.y, 1e-6) << def;
      const PJ_COORD back = proj_trans(pj, PJ_INV, out);
      const auto inv = PlaneInverse(p, out.xy.x, out.xy.y);
      ASSERT_TRUE(inv.has_value());
      EXPECT_NEAR(inv->x, back.xy.x, 1e-6);
      EXPECT_NEAR(inv->y, back.xy.y, 1e-6);
    }
    proj_destroy(pj);
  }
  proj_context_destroy(ctx);
  EXPECT_FALSE(PlaneInverse({-1, 0, 0, 0}, 1, 1).has_value());
}

TEST(SpatialTransform, RotationsKeepFractionsOfASecond) {
  // a quarter turn about Z
  const SpatialParameters quarter{0, 0, 0, 90, 0, 0, 0};
  const Spatial r = SpatialForward(quarter, {1, 0, 0});
  EXPECT_NEAR(r.x, 0, 1e-9);  // π is taken to 15 digits
  EXPECT_NEAR(r.y, -1, 1e-12);
  const auto back = SpatialInverse(quarter, r);
  EXPECT_NEAR(back->x, 1, 1e-12);
  // 1.25″ and 1.35″ are different rotations: at a geocentric distance they
  // are metres apart (0.1″ at 6.4e6 m is about 3.1 m)
  const Spatial far{6.4e6, 0, 0};
  const Spatial a = SpatialForward({0, 0, 0.000125, 0, 0, 0, 0}, far);
  const Spatial b = SpatialForward({0, 0, 0.000135, 0, 0, 0, 0}, far);
  EXPECT_NEAR(std::fabs(a.z - b.z), 6.4e6 * 0.1 / 206264.806, 1e-4);
  EXPECT_NEAR(DoToHu(0.000125), 1.25 / 3600 * kPi / 180, 1e-15);
  EXPECT_NEAR(DoToHu(0.0130), 90.0 / 3600 * kPi / 180, 1e-15);
  EXPECT_NEAR(DoToHu(-0.0035), -35.0 / 3600 * kPi / 180, 1e-15);

  // a full set of seven parameters forward and back
  const SpatialParameters p{3.5e-6, 0.00012345, -0.00023456, 0.00034567, -12.3, 45.6, 78.9};
  const Spatial v{-2148744.123, 4426641.456, 4044655.789};
  const Spatial f = SpatialForward(p, v);
  const auto inv = SpatialInverse(p, f);
  EXPECT_NEAR(inv->x, v.x, 1e-6);
  EXPECT_NEAR(inv->y, v.y, 1e-6);
  EXPECT_NEAR(inv->z, v.z, 1e-6);
  EXPECT_FALSE(SpatialInverse({-1, 0, 0, 0, 0, 0, 0}, f).has_value());

  EXPECT_FLOAT_EQ(HuToDo(DoToHu(12.3045)), 12.3045f);
  EXPECT_FLOAT_EQ(HuToDo((30 + 59.7 / 3600) * kPi / 180), 30.01f);
}

}  // namespace
}  // namespace varnoth::geodesy
