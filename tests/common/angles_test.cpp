#include "common/angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/ui.h"
#include "common/vberror.h"

namespace varnoth {
namespace {

TEST(PackedAngles, ConversionsBetweenPackedDegreesAndRadians) {
  struct Case {
    double dms;
    double deg;
  };
  const Case toDeg[] = {
      {12.3045, 12.5125},
      {12.3, 12.5},
      {-0.3, -0.5},
      {0, 0},
      {12.7, 13.0 + 10.0 / 60},
      {12.30455, 12.0 + 30.0 / 60 + 45.5 / 3600},
      {359.5959, 359.0 + 59.0 / 60 + 59.0 / 3600},
  };
  for (const Case &c : toDeg) {
    EXPECT_NEAR(DmsToDeg(c.dms), c.deg, 1e-9) << c.dms;
  }
  EXPECT_GT(DmsToDeg(0.0), 2.7e-10);  // the guard's trace
  EXPECT_LT(DmsToDeg(0.0), 2.9e-10);

  EXPECT_EQ(PlainNumber(DegToDms(30.5)), "30.300000000036");
  EXPECT_EQ(NumberPattern(DegToDms(12.5125), "0.0000"), "12.3045");
  EXPECT_NEAR(DegToDms(-0.5), -0.3, 1e-9);
  EXPECT_LT(DegToDms(359.9999999), 360.0);
  EXPECT_GT(DegToDms(359.9999999), 359.5959);
  EXPECT_EQ(DegToDms("30.5"), DegToDms(30.5));
  try {
    DegToDms("30°");
    ADD_FAILURE() << "no failure";
  } catch (const VbError &e) {
    EXPECT_EQ(e.number, kErrTypeMismatch);
  }

  EXPECT_NEAR(DmsToRad(180.0), 3.14159265358979, 1e-11);
  EXPECT_NEAR(DmsToRad(90.0), kPi / 2, 1e-11);
  EXPECT_EQ(RadToDms(1.0f), 57.17448f);
  EXPECT_EQ(NumberPattern(RadToDms(1.0f), "0.00000"), "57.17448");
}

TEST(PackedAngles, TextThatIsNoNumberIsToldOnceAndGivesTheEmptyResult) {
  ScriptedUi ui;
  NumberOrEmpty ok = DmsToDeg(" 12.3 ", ui);
  EXPECT_TRUE(ok.hasValue());
  EXPECT_NEAR(ok, 12.5, 1e-9);
  EXPECT_TRUE(ui.messages.empty());

  for (const char *bad : {"", "abc", "12.3x"}) {
    ui.messages.clear();
    NumberOrEmpty r = DmsToDeg(bad, ui);
    EXPECT_TRUE(r.isEmpty()) << bad;
    EXPECT_EQ(r + 1.0, 1.0);
    EXPECT_EQ(PlainNumber(r), "");
    ASSERT_EQ(ui.messages.size(), 1u) << bad;
    EXPECT_EQ(ui.messages[0].text, "错误！！");
    EXPECT_EQ(ui.messages[0].title, "错误");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Stop);
  }
  ui.messages.clear();
  EXPECT_EQ(DmsToRad("abc", ui), 0.0);
  EXPECT_EQ(ui.messages.size(), 1u);
  EXPECT_NEAR(DmsToRad("180", ui), 3.14159265358979, 1e-11);
}

TEST(PackedAngles, DmsToSecGivesTheTrueSecondsWithTheSign) {
  struct Case {
    const char *text;
    const char *expected;
  };
  const Case cases[] = {
      {"1.0130", "+ 3690"},      {"-0.0012", "- 12"},   {"-.0012", "- 12"},
      {"0.0012", "+ 12"},        {"0", " 0"},           {"-0", " 0"},
      {"0.29", "+ 1740"},        {"1.29", "+ 5340"},    {"12.30455", "+ 45045.5"},
      {"359.5959", "+ 1295999"}, {"0.5959", "+ 3599"},  {" 2.01 ", "+ 7260"},
      {"12.7", "+ 47400"},       {"-90.3", "- 325800"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(DmsToSec(c.text), c.expected) << c.text;
  }
  EXPECT_EQ(DmsToSec(0.29), "+ 1740");
  EXPECT_EQ(DmsToSec(-1.013), "- 3690");
  for (const char *bad : {"", "abc", "1.2x"}) {
    try {
      DmsToSec(bad);
      ADD_FAILURE() << "no failure for " << bad;
    } catch (const VbError &e) {
      EXPECT_EQ(e.number, kErrTypeMismatch);
    }
  }
}

// Every whole-second angle, written as the texts a grid or data file holds,
// gives exactly its count of seconds.
TEST(PackedAngles, DmsToSecIsExactForEveryWholeSecond) {
  for (int d : {0, 1, 12, 90, 179, 359}) {
    for (int m = 0; m < 60; ++m) {
      for (int s = 0; s < 60; ++s) {
        const long total = d * 3600L + m * 60L + s;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d.%02d%02d", d, m, s);
        const std::string text = buf;
        const std::string expected = total == 0 ? " 0" : "+ " + std::to_string(total);
        ASSERT_EQ(DmsToSec(text), expected) << text;
        ASSERT_EQ(DmsToSec("-" + text), total == 0 ? " 0" : "- " + std::to_string(total)) << text;
        ASSERT_EQ(DmsToSec(ReadNumber(text)), expected) << text;
      }
    }
  }
}

TEST(PackedAngles, AngleMinus360) {
  struct Case {
    double a;
    bool isText;
    const char *text;
    double number;
  };
  const Case cases[] = {
      {90.3, true, "269.3", 269.3},
      {0, true, "360.", 360},
      {-90.3, false, "-269.3", -269.3},
      {270, true, "90.", 90},
      {359.5959, true, ".0001", 0.0001},
      {12.3045, true, "347.2915", 347.2915},
      {360, true, ".", 0},
  };
  for (const Case &c : cases) {
    TextOrNumber r = AngleMinus360(c.a);
    EXPECT_EQ(r.isText, c.isText) << c.a;
    EXPECT_EQ(r.text, c.text) << c.a;
    EXPECT_DOUBLE_EQ(r.number, c.number) << c.a;
  }
  TextOrNumber t = AngleMinus360("90.3");
  EXPECT_TRUE(t.isText);
  EXPECT_EQ(t.text, "269.3");
  TextOrNumber n = AngleMinus360(" -90.3");
  EXPECT_FALSE(n.isText);
  EXPECT_DOUBLE_EQ(n.number, -269.3);
  try {
    AngleMinus360("abc");
    ADD_FAILURE() << "no failure";
  } catch (const VbError &e) {
    EXPECT_EQ(e.number, kErrTypeMismatch);
  }
}

TEST(PackedAngles, FangWeiJiao) {
  struct Case {
    double x1, y1, x2, y2;
    int mode;
    double expected;  // NaN: the empty result
  };
  const double kEmpty = std::nan("");
  const Case cases[] = {
      {0, 0, 10, 0, 3, 0},
      {0, 0, 0, 10, 3, 90},
      {0, 0, -10, 0, 3, 180},
      {0, 0, 0, -10, 3, 270},
      {0, 0, 10, -10, 3, 315},
      {0, 0, -10, 10, 3, 135},
      {0, 0, -10, -10, 3, 225},
      {0, 0, 10, 10, 1, 45},
      {0, 0, 0, 10, 2, kPi / 2},
      {5, 5, 5, 5, 3, kEmpty},
      {5, 5, 5, 5, 7, kEmpty},
      {0, 0, 10, 10, 7, 0},
      {100, 200, 100 + std::sqrt(3.0), 201, 1, 30},
      {0, 0, -1, -std::sqrt(3.0), 3, 240},
  };
  for (const Case &c : cases) {
    NumberOrEmpty r = FangWeiJiao(c.x1, c.y1, c.x2, c.y2, c.mode);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(r.isEmpty());
    } else {
      ASSERT_TRUE(r.hasValue());
      EXPECT_NEAR(r, c.expected, 1e-9) << c.x2 << "," << c.y2 << " mode " << c.mode;
    }
  }
  EXPECT_EQ(NumberPattern(FangWeiJiao(0, 0, 10, 10, 1), "0.0000"), "45.0000");
  EXPECT_NEAR(FangWeiJiao("0", "0", " -10", "10", 3), 135, 1e-9);
  EXPECT_TRUE(FangWeiJiao("0", "x", "10", "10", 3).isEmpty());
  EXPECT_TRUE(FangWeiJiao("", "0", "10", "10", 3).isEmpty());
}

TEST(PackedAngles, BulgeSegLength) {
  const std::vector<double> a{0, 0}, b{3, 4};
  EXPECT_DOUBLE_EQ(BulgeSegLength(a, b, 0), 5);
  EXPECT_NEAR(BulgeSegLength(a, b, 1), M_PI * 2.5, 1e-12);
  EXPECT_NEAR(BulgeSegLength(a, b, -1), M_PI * 2.5, 1e-12);
  // a quarter circle of radius 1: bulge tan(22.5°), chord √2
  const std::vector<double> c{1, 0}, d{0, 1};
  EXPECT_NEAR(BulgeSegLength(c, d, std::tan(M_PI / 8)), M_PI / 2, 1e-12);
  const std::vector<double> e{0, 0, 0}, f{1, 2, 2};
  EXPECT_DOUBLE_EQ(BulgeSegLength(e, f, 0), 3);
  try {
    BulgeSegLength(e, a, 0);
    ADD_FAILURE() << "no failure";
  } catch (const VbError &err) {
    EXPECT_EQ(err.number, kErrSubscript);
  }
}

}  // namespace
}  // namespace varnoth
