// The text tools' option loop, blank removal, callouts, temporary-block and
// clip strings and the command-alias file.

#include "mapedit/text_tools.h"

#include <gtest/gtest.h>

#include <deque>

#include "common/fields.h"

namespace varnoth::mapedit {
namespace {

struct FakeText {
  double height = 1, width = 1, rotation = 0, oblique = 0;
  std::string style = "HZ", text;
  int alignment = 0;
};

// Answers from a list ("" an empty answer, "<esc>" Esc); a style outside
// `styles` is refused.
class FakePort : public TextEditPort {
 public:
  std::vector<FakeText> texts;
  std::deque<std::string> answers;
  std::vector<std::string> said;
  std::vector<std::string> styles = {"HZ", "ST"};

  std::optional<std::string> Next() {
    if (answers.empty()) return std::nullopt;
    std::string a = answers.front();
    answers.pop_front();
    if (a == "<esc>") return std::nullopt;
    return a;
  }
  std::optional<std::string> AskOption() override { return Next(); }
  std::optional<double> AskReal(const std::string &) override {
    auto a = Next();
    if (!a || a->empty()) return std::nullopt;
    return std::stod(*a);
  }
  std::optional<std::string> AskString(const std::string &) override { return Next(); }
  std::size_t Count() const override { return texts.size(); }
  std::string Style(std::size_t i) const override { return texts[i].style; }
  std::string Text(std::size_t i) const override { return texts[i].text; }
  bool Set(std::size_t i, TextProperty p, double n, const std::string &s) override {
    FakeText &t = texts[i];
    switch (p) {
      case TextProperty::Height:
        t.height = n;
        break;
      case TextProperty::Width:
        t.width = n;
        break;
      case TextProperty::Style:
        if (std::find(styles.begin(), styles.end(), s) == styles.end()) return false;
        t.style = s;
        break;
      case TextProperty::Rotation:
        t.rotation = n;
        break;
      case TextProperty::Oblique:
        if (std::abs(n) > 1.4836) return false;
        t.oblique = n;
        break;
      case TextProperty::String:
        t.text = s;
        break;
      case TextProperty::Alignment:
        t.alignment = static_cast<int>(n);
        break;
    }
    return true;
  }
  void Say(const std::string &t) override { said.push_back(t); }
  void StyleRefused(const std::string &s) override { said.push_back("refused " + s); }
};

TEST(TextEditLoop, AnswersGivePropertiesAndCounts) {
  const double deg = 3.1415926 / 180;
  struct Case {
    std::vector<std::string> answers;
    std::vector<std::string> said;
    double height, width, rotation, oblique;
    std::string style, first;
    int alignment;
  };
  const Case cases[] = {
      // Exit asks again; the empty answer ends.
      {{"Exit", "Height", "2.5", "Width", "0.8", ""},
       {"共处理2个", "共处理2个"},
       2.5,
       0.8f,
       0,
       0,
       "HZ",
       "a",
       0},
      // 0 ends without a change or a count.
      {{"Height", "0", "Width", "2"}, {}, 1, 1, 0, 0, "HZ", "a", 0},
      {{"Rotate", "0"}, {}, 1, 1, 0, 0, "HZ", "a", 0},
      {{"Rotate", "abc", "Height", "3"}, {}, 1, 1, 0, 0, "HZ", "a", 0},
      // −30 is set as it is, whatever the rotation was.
      {{"Rotate", " -30 ", "<esc>"}, {"共处理2个"}, 1, 1, -30 * deg, 0, "HZ", "a", 0},
      // Style already set: nothing changed.
      {{"Style", "HZ", ""}, {"共处理0个"}, 1, 1, 0, 0, "HZ", "a", 0},
      {{"Style", "ST", ""}, {"共处理2个"}, 1, 1, 0, 0, "ST", "a", 0},
      {{"Style", "   "}, {}, 1, 1, 0, 0, "HZ", "a", 0},
      // A style the drawing lacks: not counted, named once.
      {{"Style", "XX", ""}, {"refused XX", "共处理0个"}, 1, 1, 0, 0, "HZ", "a", 0},
      // A slant the host refuses is not counted.
      {{"ObliqueAngle", "89", "ObliqueAngle", "15", ""},
       {"共处理0个", "共处理2个"},
       1,
       1,
       0,
       static_cast<float>(15) * deg,
       "HZ",
       "a",
       0},
      // Change: whole string only.
      {{"Change", "a", "b", ""}, {"共处理1个"}, 1, 1, 0, 0, "HZ", "b", 0},
      {{"Change", "<esc>", "x", ""}, {"共处理0个"}, 1, 1, 0, 0, "HZ", "a", 0},
      // Insert writes nothing.
      {{"Insert", ""}, {}, 1, 1, 0, 0, "HZ", "a", 10},
  };
  for (const Case &c : cases) {
    FakePort port;
    port.texts = {{.text = "a"}, {.text = "ab"}};
    port.answers.assign(c.answers.begin(), c.answers.end());
    RunTextEditLoop(port);
    SCOPED_TRACE(c.answers.front() + " " + (c.answers.size() > 1 ? c.answers[1] : ""));
    EXPECT_EQ(port.said, c.said);
    EXPECT_DOUBLE_EQ(port.texts[0].height, c.height);
    EXPECT_DOUBLE_EQ(port.texts[0].width, c.width);
    EXPECT_DOUBLE_EQ(port.texts[0].rotation, c.rotation);
    EXPECT_DOUBLE_EQ(port.texts[1].oblique, c.oblique);
    EXPECT_EQ(port.texts[0].style, c.style);
    EXPECT_EQ(port.texts[0].text, c.first);
    EXPECT_EQ(port.texts[1].text, "ab");
    EXPECT_EQ(port.texts[1].alignment, c.alignment);
  }
}

TEST(TextTools, BlankRemovalKeepsOtherBlanks) {
  EXPECT_EQ(RemoveBlanks(" a b  c "), "abc");
  EXPECT_EQ(RemoveBlanks("   "), "");
  EXPECT_EQ(RemoveBlanks("a\u3000b\tc"), "a\u3000b\tc");
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(TrimBlanks("  "), "");
}

TEST(TextTools, CalloutOutlines) {
  const cad::Point3 ll{500, 100, 0}, ur{510, 102, 0};
  auto below = CalloutOutline(ll, ur, {505, 95, 0});
  ASSERT_TRUE(below);
  EXPECT_EQ(WipeoutCommand(*below),
            "wipeout 505,95 501.76,99.6 499.6,99.6 499.6,102.4 510.4,102.4 510.4,99.6 "
            "502.84,99.6  ");
  auto above = CalloutOutline(ll, ur, {520, 110, 0});
  ASSERT_TRUE(above);
  EXPECT_EQ(WipeoutCommand(*above),
            "wipeout 520,110 501.76,102.4 499.6,102.4 499.6,99.6 510.4,99.6 510.4,102.4 "
            "502.84,102.4  ");
  for (double y : {101.0, 99.6, 102.4}) EXPECT_FALSE(CalloutOutline(ll, ur, {505, y, 0})) << y;
}

TEST(TextTools, NoteWalkWindowsAndOverlap) {
  auto [lo, hi] = NoteZoomWindow({100, 200, 0}, 2);
  EXPECT_EQ(lo, (cad::Point3{60, 160, 0}));
  EXPECT_EQ(hi, (cad::Point3{140, 240, 0}));
  EXPECT_FALSE(NoteOverlaps(1));
  EXPECT_TRUE(NoteOverlaps(2));
}

TEST(TextTools, TemporaryBlockAndClipStrings) {
  EXPECT_EQ(TempBlockMakeCommand(false), "-wblock d:\\TempDwg.dwg\r\r0,0\r");
  EXPECT_EQ(TempBlockMakeCommand(true), "-wblock d:\\TempDwg.dwg\rY\r\r0,0\r");
  EXPECT_EQ(TempBlockInsertCommand(), "-insert *d:/TempDwg.dwg\r0,0\r1\r\r");
  EXPECT_EQ(ClipBoundaryText({0, 0, 10.5, 0, 10.5, 8, 0, 8}, true),
            "0,0\r10.5,0\r10.5,8\r0,8\r0,0\r\r");
  EXPECT_EQ(ClipBoundaryText({1, 2, 9, 3, 4, 9, 5, 6, 9}, false), "1,2\r3,4\r5,6\r1,2\r\r");
  EXPECT_EQ(ClipBoundaryText({}, true), "");
  EXPECT_EQ(ImageClipCommand("(handent \"2A\")", "0,0\r\r"),
            "_imageclip\r(handent \"2A\")\rNEW\rP\r0,0\r\r");
}

TEST(TextTools, AcadPgpLines) {
  const auto lines = AcadPgpLines();
  ASSERT_EQ(lines.size(), 47u);
  EXPECT_EQ(lines[1], "DEL,DEL,       0,File to delete: ,4");
  EXPECT_EQ(lines[7], "; Command alias format:");
  EXPECT_EQ(lines[8], "pe,     *pedit");
  EXPECT_EQ(lines[20], "b,      *brEAK");
  EXPECT_EQ(lines[42], "X,      *DZPB");
  EXPECT_EQ(lines[46], "ds,     *EXPLODEGCD");
  for (std::size_t i = 8; i < lines.size(); ++i) EXPECT_EQ(lines[i][8], '*') << i;
  for (std::size_t i = 1; i < 7; ++i) EXPECT_EQ(lines[i].substr(15, 2), "0,") << i;
}

}  // namespace
}  // namespace varnoth::mapedit
