#include "convert/e500.h"

#include <gtest/gtest.h>

#include "common/vberror.h"

namespace varnoth::convert {
namespace {

// A field book: the header, detail groups (feature line, X, Y) and the
// sections given.
std::vector<std::string> Book(std::initializer_list<const char *> keys,
                              std::vector<std::string> tail = {}) {
  std::vector<std::string> lines = {"E500 HEADER"};
  int i = 0;
  for (const char *key : keys) {
    lines.push_back(key);
    lines.push_back("25300" + std::to_string(++i) + ".5");
    lines.push_back("43800" + std::to_string(i) + ".25");
  }
  for (auto &t : tail) lines.push_back(t);
  return lines;
}

std::vector<std::string> Codes(const E500Conversion &c) {
  std::vector<std::string> codes;
  for (const auto &l : c.pointFile)
    codes.push_back(l.substr(l.find(',') + 1, l.find(',', l.find(',') + 1) - l.find(',') - 1));
  return codes;
}

TEST(E500, LinksAndLetters) {
  struct Case {
    const char *name;
    std::vector<std::string> book;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {"links to the point before", Book({"F 12", "F 12", "F 12"}), {"F1", "+", "+"}},
      {"points between", Book({"F 12", "W 01", "K 03", "F 12"}), {"F1", "W1", "K1", "2+"}},
      {"merged and kept letters",
       Book({"Y 1", "y 7", "B 2", "J 3", "T 4", "512"}),
       {"A1", "y1", "L1", "M1", "K1", "512"}},
      {"key from the first three characters", Book({"F 1234", "F 1239"}), {"F1", "+"}},
      {"sections",
       Book({"F 12", "F 12", "W 01"}, {"KXY", "100", "200", "3.5", "GPS-ABCDE", "DXY", "HXY", "10",
                                       "20", "5.25  ", "11", "21", "6", "END"}),
       {"F1", "+", "W1", "H1", "H1", "C1-BCDE"}},
      {"no detail points", Book({}, {"KXY", "100", "200", "3", "K1", "DXY"}), {"C1-K1"}},
      // Every marker opens a section; the last one runs to the end of the book.
      {"two elevation sections",
       Book({"F 1"}, {"KXY", "DXY", "HXY", "1", "2", "3", "END", "HXY", "4", "5", "6"}),
       {"F1", "H1", "H1"}},
      // A book without an elevation section loses nothing else.
      {"no HXY", Book({"F 12"}, {"KXY", "1", "2", "3", "N7"}), {"F1", "C1-N7"}},
  };
  for (const Case &c : cases) EXPECT_EQ(Codes(ConvertE500(c.book)), c.codes) << c.name;
}

TEST(E500, PointFileLinesAndTheirOrder) {
  auto c = ConvertE500(
      Book({"F 12"}, {"KXY", "1", "2", "3", "AB", "DXY", "HXY", "10", "20", "5.25  ", "END"}));
  EXPECT_EQ(c.pointFile, (std::vector<std::string>{"1,F1,438001.25,253001.5,0", "2,H1,20,10,5.25  ",
                                                   "3,C1-AB,2,1,3"}));
  EXPECT_EQ(c.elevation, (std::vector<std::string>{"H1,20,10,5.25  "}));
  EXPECT_EQ(c.control, (std::vector<std::string>{"C1-AB,2,1,3"}));
}

TEST(E500, HoldsEveryPointAndFailsAsTheFormatSays) {
  std::vector<std::string> many = {"H"};
  for (int i = 0; i < 2500; ++i) {
    many.push_back("F 1");
    many.push_back("1");
    many.push_back("2");
  }
  EXPECT_EQ(ConvertE500(many).pointFile.size(), 2500u);
  auto number = [](std::vector<std::string> book) {
    try {
      ConvertE500(book);
    } catch (const VbError &e) {
      return e.number;
    }
    return 0;
  };
  EXPECT_EQ(number({}), 62);                  // empty
  EXPECT_EQ(number({"H"}), 62);               // no point at all
  EXPECT_EQ(number({"H", "F 1", "1"}), 62);   // ends inside a group
  EXPECT_EQ(number({"H", "", "1", "2"}), 5);  // a blank feature line starts a feature
  EXPECT_EQ(number(Book({"F 1"}, {"HXY", "1"})), 62);
}

TEST(CassDat, NamesAndLines) {
  EXPECT_EQ(CassDatPath("/w/site.500"), "/w/site.DAT");
  EXPECT_EQ(CassDatPath("/w/site"), "/w/site.DAT");
  EXPECT_EQ(CassDatPath("/w.x/site.a.500"), "/w.x/site.a.DAT");
  auto p = ReadCassDatLine("1,F1,438001.25,2530001.5,0", true);
  EXPECT_EQ(p.codeLetter, 'F');
  EXPECT_DOUBLE_EQ(p.x, 438001.25);
  EXPECT_TRUE(PlotsLetter('U', "CH"));
  EXPECT_FALSE(PlotsLetter('U', "CHUXG"));
  EXPECT_FALSE(PlotsLetter('f', "CH"));
  EXPECT_FALSE(PlotsLetter('5', "CH"));
  auto number = [](const char *line) {
    try {
      ReadCassDatLine(line, true);
    } catch (const VbError &e) {
      return e.number;
    }
    return 0;
  };
  EXPECT_EQ(number(""), 9);
  EXPECT_EQ(number("1,F1,a,2,0"), 13);
  EXPECT_EQ(number("1,F1,3"), 9);
  EXPECT_EQ(number("1,,3,4"), 5);
  // A line that is not plotted needs no position.
  EXPECT_EQ(ReadCassDatLine("7,+", false).codeLetter, '+');
}

}  // namespace
}  // namespace varnoth::convert
