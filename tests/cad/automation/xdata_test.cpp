#include <gtest/gtest.h>

#include "cad/automation/xdata.h"
#include "cad/model/drawing.h"

namespace varnoth::cad {
namespace {

XItems Items(std::initializer_list<std::pair<int, const char *>> l) {
  XItems out;
  for (auto &[c, v] : l) out.push_back({c, std::string(v)});
  return out;
}

struct XDataTest : ::testing::Test {
  Drawing d;
  Entity *e = nullptr;
  void SetUp() override {
    d.registerApp("SOUTH");
    d.registerApp("QHDM");
    e = &d.add("LINE");
  }
};

TEST_F(XDataTest, ReadsAllApplicationsInStoredOrderAndOneByName) {
  ASSERT_EQ(SetXData(d, *e, Items({{1001, "QHDM"}, {1000, "x"}})), XDataWrite::Ok);
  ASSERT_EQ(SetXData(d, *e, Items({{1001, "south"}, {1000, "300000"}})), XDataWrite::Ok);
  XItems all = GetXData(*e);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(VariantText(all[0].value), "QHDM");
  EXPECT_EQ(VariantText(all[2].value), "SOUTH");  // written with the registered spelling
  EXPECT_EQ(VariantText(all[3].value), "300000");
  XItems south = GetXData(*e, "South");
  ASSERT_EQ(south.size(), 2u);
  EXPECT_EQ(VariantText(south[1].value), "300000");
}

TEST_F(XDataTest, WriteReplacesOnlyTheApplicationsNamed) {
  SetXData(d, *e, Items({{1001, "SOUTH"}, {1000, "1"}, {1001, "QHDM"}, {1000, "q"}}));
  ASSERT_EQ(SetXData(d, *e, Items({{1001, "South"}, {1000, "2"}, {1000, "3"}})), XDataWrite::Ok);
  XItems all = GetXData(*e);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(VariantText(all[0].value), "SOUTH");  // stays in its place
  EXPECT_EQ(VariantText(all[1].value), "2");
  EXPECT_EQ(VariantText(all[2].value), "3");
  EXPECT_EQ(VariantText(all[3].value), "QHDM");
}

TEST_F(XDataTest, UnregisteredApplicationFailsAndChangesNothing) {
  SetXData(d, *e, Items({{1001, "SOUTH"}, {1000, "1"}}));
  EXPECT_EQ(SetXData(d, *e, Items({{1001, "SOUTH"}, {1000, "9"}, {1001, "NOPE"}, {1000, "x"}})),
            XDataWrite::NotRegistered);
  EXPECT_EQ(SetXData(d, *e, Items({{1000, "no app first"}})), XDataWrite::Malformed);
  XItems all = GetXData(*e);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(VariantText(all[1].value), "1");
}

TEST_F(XDataTest, TypedValuesRoundTripThroughTheFileGroups) {
  XItems items{{1001, std::string("SOUTH")},
               {1000, std::string("a")},
               {1040, 1.5},
               {1070, 7L},
               {1010, Point3{1, 2, 3}}};
  ASSERT_EQ(SetXData(d, *e, items), XDataWrite::Ok);
  EXPECT_EQ(GetXData(*e, "SOUTH"), items);
  EXPECT_EQ(SetXData(d, *e, {{1001, std::string("SOUTH")}, {1040, std::string("abc")}}),
            XDataWrite::Malformed);
  // An application name alone removes its data.
  ASSERT_EQ(SetXData(d, *e, {{1001, std::string("SOUTH")}}), XDataWrite::Ok);
  EXPECT_TRUE(GetXData(*e).empty());
}

}  // namespace
}  // namespace varnoth::cad
