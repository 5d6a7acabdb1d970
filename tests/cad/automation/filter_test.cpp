/*
 * Table-driven tests for three functions: WcMatch, which matches text against comma-separated
 * wildcard patterns; MatchesFilter, which applies group-code filters to drawing entities; and
 * MakeFilter, which builds a filter from parallel code and value arrays.
 */
#include <gtest/gtest.h>

#include "cad/automation/filter.h"
#include "cad/model/drawing.h"

namespace varnoth::cad {
namespace {

// Per these cases, matching ignores case. A comma separates alternatives, # stands for one digit
// and @ for one letter (CJK included), . for one non-alphanumeric character and ? for any one
// character. A leading ~ negates the pattern, [..] is a class that can hold ranges or a ~
// negation, and a backquote makes the next character literal. An empty pattern matches nothing,
// while * matches even empty text.
TEST(WcMatch, Table) {
  struct Case {
    const char *text, *pattern;
    bool match;
  } cases[] = {
      {"LWPOLYLINE", "LWPOLYLINE,polyline", true},
      {"POLYLINE", "LWPOLYLINE,polyline", true},
      {"LINE", "LWPOLYLINE,polyline", false},
      {"LWPOLYLINE", "*POLYLINE", true},
      {"POLYLINE", "*POLYLINE", true},
      {"MTEXT", "text", false},
      {"TEXT", "text", true},
      {"jzd", "JZD", true},
      {"gc115", "gc11?", true},
      {"gc1150", "gc11?", false},
      {"gc115", "gc###", true},
      {"gcx15", "gc###", false},
      {"A1", "@#", true},
      {"11", "@#", false},
      {"a-b", "a.b", true},
      {"a1b", "a.b", false},
      {"JMD", "~JMD", false},
      {"laf", "~JMD", true},
      {"lab", "la[bf]", true},
      {"lac", "la[bf]", false},
      {"lac", "la[~bf]", true},
      {"la5", "la[0-9]", true},
      {"a*b", "a`*b", true},
      {"axb", "a`*b", false},
      {"a,b", "a`,b", true},
      {"地类_0101", "地类_*", true},
      {"地类", "@@", true},
      {"", "*", true},
      {"X", "", false},
      {"Hatch", "HATCH", true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(WcMatch(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
  }
}

// Every pair in a filter must match, as the lw case with a rejected layer shows. Colour 62 is
// accepted as a number or as text, and an entity with no colour set compares as 256. An entity
// with no linetype set matches BYLAYER. A text has no block name, so even * fails on code 2, and
// an empty filter matches lw.
TEST(MatchesFilter, GroupCodes) {
  Drawing d;
  d.addLayer("JZD");
  auto &lw = d.add<LwPolyline>("LWPOLYLINE");
  lw.setLayer("JZD");
  auto &pl = d.add<Polyline>("POLYLINE");
  // Even set up as a 3-D polyline, the entity still matches the type pattern polyline.
  pl.initShape(Polyline::Shape::Polyline3d);
  auto &t = d.add<Text>("TEXT");
  t.setColor(1);
  auto &m = d.add<MText>("MTEXT");
  auto &ins = d.add<Insert>("INSERT");
  ins.setBlockName("gc115");
  ins.setLinetype("CONTINUOUS");

  struct Case {
    const Entity *e;
    Filter f;
    bool match;
  } cases[] = {
      {&lw, {{0, std::string("POLYLINE,lwPOLYLINE")}, {8, std::string("jzd")}}, true},
      {&pl, {{0, std::string("polyline")}}, true},  // a 3-D polyline is in the family
      {&lw, {{0, std::string("LWPOLYLINE")}, {8, std::string("JMD,laf")}}, false},
      {&m, {{0, std::string("text")}}, false},
      {&t, {{0, std::string("text")}, {62, 1L}}, true},
      {&t, {{62, std::string("1")}}, true},
      {&lw, {{62, 1L}}, false},  // ByLayer is not an explicit red
      {&lw, {{62, std::string("256")}}, true},
      {&ins, {{2, std::string("gc113,gc114,gc115")}}, true},
      {&t, {{2, std::string("*")}}, false},  // no block name at all
      {&ins, {{6, std::string("continuous")}}, true},
      {&lw, {{6, std::string("BYLAYER")}}, true},
      {&lw, {}, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(MatchesFilter(*cases[i].e, cases[i].f), cases[i].match) << "case " << i;
  }
}

// Arrays of equal length give one pair each, and a length mismatch gives an empty filter.
TEST(MakeFilter, ParallelArraysMustAgree) {
  EXPECT_EQ(MakeFilter({0, 8}, {std::string("text"), std::string("zj")}).size(), 2u);
  EXPECT_TRUE(MakeFilter({0, 8}, {std::string("text")}).empty());
}

}  // namespace
}  // namespace varnoth::cad
