#include "convert/point_scripts.h"

#include <gtest/gtest.h>

namespace varnoth::convert {
namespace {

TEST(PointScripts, LayoutsFromAListLine) {
  ListPoint p = BlankListPoint("  I1055   2532163.233   496573.073    27.24  extra");
  EXPECT_EQ(PointScriptLines(p),
            (std::vector<std::string>{"text", "496573.073,2532163.233", "10", "0", "I1055",
                                      "insert", "点位符号", "496573.073,2532163.233", "", "", ""}));
  EXPECT_EQ(ControlPointScriptLines(p, ControlPointCode(2)),
            (std::vector<std::string>{"DD", "131700", "496573.073,2532163.233", "27.24", "I1055"}));
  EXPECT_EQ(CassFormatLine(BlankListPoint("P1 a b h")), "P1,131100,a,b,h");
  EXPECT_EQ(CassFormatLine(BlankListPoint("P2 a b")), "P2,131100,a,b,");
  EXPECT_EQ(CassFormatLine(BlankListPoint("P3\ta\tb")), "P3\ta\tb,131100,,,");
  EXPECT_EQ(ControlPointCode(0), "131500");
  EXPECT_EQ(ControlPointCode(1), "131800");
}

TEST(PointScripts, MarkSelection) {
  struct Case {
    const char *mark, *name;
    bool selected;
  };
  const Case cases[] = {{"所有", "X", true},  {"i1", "I1055", true},     {"i1", "i10", true},
                        {"i1", "AI1", false}, {" 所有", "所有点", true}, {" 所有", "X", false},
                        {"I105", "I1", false}};
  for (const Case &c : cases)
    EXPECT_EQ(MarkSelects(c.mark, c.name), c.selected) << c.mark << " " << c.name;
}

TEST(PointScripts, GuideFileAndConvention) {
  const auto &lines = JcodeDefLines();
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[9], "M1,204202");
  EXPECT_EQ(lines[21], "M1,204202");
  EXPECT_EQ(lines[22], "End");
  std::string text = FieldCodeConvention();
  EXPECT_NE(text.find("Z 柱、墩  \r\r其中"), std::string::npos);
  EXPECT_NE(text.find("不要使用。\r\n用户"), std::string::npos);
}

}  // namespace
}  // namespace varnoth::convert
