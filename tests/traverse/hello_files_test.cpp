#include "traverse/hello_files.h"

#include <gtest/gtest.h>

namespace varnoth::traverse {
namespace {

TEST(HelloCoordinates, NumbersAfterTheEqualsSignsPastBlanks) {
  struct Case {
    const char *line;
    bool ok;
    const char *x, *y;
  };
  const Case cases[] = {
      {"  X = 253.456    Y =  438.123  ", true, "253.456", "438.123"},
      // No blank after either "=": no digit is lost.
      {"X=253.456 Y= 438.123", true, "253.456", "438.123"},
      {"X =3512345.678 Y =498765.432", true, "3512345.678", "498765.432"},
      {"X 253.456 Y 438.123", false, "", ""},
      {"X = 253.456", false, "", ""},
      {"X = 253.456 Y 438.123", false, "", ""},
  };
  for (const Case &c : cases) {
    std::string x, y;
    EXPECT_EQ(HelloCoordinates(c.line, &x, &y), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(x, c.x) << c.line;
    EXPECT_EQ(y, c.y) << c.line;
  }
}

std::vector<std::string> Plane(int points) {
  std::vector<std::string> lines = {"        导 线 平 差 计 算"};
  for (int i = 2; i <= 9; ++i) lines.push_back("");
  lines.push_back("   K1                  K2                ");
  lines.push_back("   X= 3000.100         DX= 3100.200      ");
  lines.push_back("   Y= 500.300          DY= 600.400       ");
  lines.push_back("平  差  成  果");
  lines.push_back("  K2");
  lines.push_back("  X = 3100.2    Y = 600.4");
  for (int i = 1; i <= points; ++i) {
    lines.push_back("  T" + std::to_string(i));
    lines.push_back("  边长 100.000");
    lines.push_back("  X = " + std::to_string(3100 + i) + ".5  Y=" + std::to_string(600 + i) +
                    ".25");
  }
  lines.push_back("");
  return lines;
}

TEST(HelloTable, RowsAndScriptOfAnyNumberOfPoints) {
  std::vector<std::string> heights = {"K2       12.3456", "T1       20.000", "T1       21.004"};
  for (int i = 2; i <= 25; ++i) heights.push_back("T" + std::to_string(i) + "      30.5");
  HelloTableOptions o;
  HelloTable t = MakeHelloTable(Plane(25), heights, o);
  ASSERT_TRUE(t.ok()) << t.message;
  ASSERT_EQ(t.rows.size(), 26u);
  EXPECT_EQ(t.rows[0], "K2        3100.200     600.400     12.35");
  // The last height line of a name wins.
  EXPECT_EQ(t.rows[1], "T1        3101.500     601.250     21.00");
  // The script: all 25 points, then their texts.
  ASSERT_EQ(t.script.size(), 1u + 25 + 1 + 25 * 5);
  EXPECT_EQ(t.script[0], "pline");
  EXPECT_EQ(t.script[1], "601.25,3101.5");
  EXPECT_EQ(t.script[26], "");
  EXPECT_EQ(std::vector<std::string>(t.script.begin() + 27, t.script.begin() + 32),
            (std::vector<std::string>{"TEXt", "601.25,3101.5", "10", "0", "T1        "}));
  // Header and orientation rows.
  o.header = o.orientation = true;
  t = MakeHelloTable(Plane(1), heights, o);
  ASSERT_TRUE(t.ok()) << t.message;
  ASSERT_EQ(t.rows.size(), 5u);
  EXPECT_EQ(t.rows[0], kHelloTableHeader);
  EXPECT_EQ(t.rows[1], "K1    3000.100   500.300 (定向点)");
  EXPECT_EQ(t.rows[4], "K2    3100.200     600.400      (定向点)");
}

TEST(HelloTable, NamesAndFailures) {
  EXPECT_EQ(HelloPointRow("ABCDEFGHIJKL", "1", "2", "", 3, 2), "ABCDEFGHIJKL1.000     2.000     ");
  EXPECT_EQ(HelloTablePath("D:\\导线\\A12.OUT"), "D:\\导线\\A12.XYH");
  EXPECT_EQ(HelloTablePath("/w/a.b/A12"), "/w/a.b/A12.XYH");
  const std::vector<std::string> heights = {"K2       12.3456"};
  // The first point may miss its height; a later one may not.
  HelloTable t = MakeHelloTable(Plane(1), {"T1      1.0"}, {});
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t.rows[0], "K2        3100.200     600.400     ");
  t = MakeHelloTable(Plane(1), heights, {});
  EXPECT_EQ(t.message, "系统检测到该文件不是正确的高程数据文件，请核准！！");
  EXPECT_EQ(t.title, "重要提示");
  t = MakeHelloTable({"a", "b"}, heights, {});
  EXPECT_EQ(t.message, "系统检测到该文件不是正确的导线文件，请核准！！");
  std::vector<std::string> cut = Plane(2);
  cut.pop_back();
  cut.pop_back();  // ends inside a record
  t = MakeHelloTable(cut, {"T1      1.0", "T2      2.0"}, {});
  EXPECT_EQ(t.message, "错误的文件或文件名！");
  EXPECT_TRUE(t.critical);
  EXPECT_TRUE(t.rows.empty());
}

}  // namespace
}  // namespace varnoth::traverse
