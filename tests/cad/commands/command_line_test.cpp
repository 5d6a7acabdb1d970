#include "cad/commands/command_line.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "cad/automation/host.h"
#include "common/textfile.h"
#include "host_fixture.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

TEST(CommandTexts, HandentAndPoints) {
  EXPECT_EQ(HandentText("1F"), "(handent \"1F\")");
  EXPECT_EQ(HandentText("1F").size(), 14u);
  EXPECT_EQ(ParseHandent("(handent \"1F\")"), 0x1Fu);
  EXPECT_EQ(ParseHandent("( HANDENT  \"a0\" )"), 0xA0u);
  EXPECT_FALSE(ParseHandent("(handent 1F)"));
  EXPECT_FALSE(ParseHandent("handent \"1F\""));
  EXPECT_FALSE(ParseHandent("(entlast)"));

  struct Case {
    const char *text;
    bool ok;
    Point3 p;
  } cases[] = {{"1.5,-2", true, {1.5, -2, 0}},
               {"0.25,100,3", true, {0.25, 100, 3}},
               {"438499.95,2530199.95", true, {438499.95, 2530199.95, 0}},
               {" 5 , 6 ", true, {5, 6, 0}},
               {"5", false, {}},
               {"1,2,3,4", false, {}},
               {"a,b", false, {}},
               {"5,", false, {}}};
  for (const Case &c : cases) {
    auto p = ParsePointText(c.text);
    EXPECT_EQ(p.has_value(), c.ok) << c.text;
    if (p && c.ok) {
      EXPECT_EQ(*p, c.p) << c.text;
    }
  }
}

TEST(CommandTexts, TypedPointsAbsoluteRelativeAndPolar) {
  const Point3 from{10, 20, 3};
  const double h = std::sqrt(0.5);
  struct Case {
    const char *text;
    std::optional<Point3> p;
  } cases[] = {{"1.5,-2", Point3{1.5, -2, 0}},
               {"@1.5,-2", Point3{11.5, 18, 3}},
               {"@1,1,1", Point3{11, 21, 4}},
               {"@", from},
               {" @ ", from},
               {"100<45", Point3{100 * h, 100 * h, 0}},
               {"@100<45", Point3{10 + 100 * h, 20 + 100 * h, 3}},
               {"@5<-90", Point3{10, 15, 3}},
               {"@5<270", Point3{10, 15, 3}},
               {"@-5<0", Point3{5, 20, 3}},
               {"2.5<90", Point3{0, 2.5, 0}},
               {"<45", std::nullopt},
               {"100<", std::nullopt},
               {"a<45", std::nullopt},
               {"100<45<30", std::nullopt},
               {"@x", std::nullopt},
               {"1e999,0", std::nullopt},
               {"", std::nullopt}};
  for (const Case &c : cases) {
    auto p = ParsePointInput(c.text, from);
    ASSERT_EQ(p.has_value(), c.p.has_value()) << c.text;
    if (!p) continue;
    EXPECT_NEAR(p->x, c.p->x, 1e-9) << c.text;
    EXPECT_NEAR(p->y, c.p->y, 1e-9) << c.text;
    EXPECT_NEAR(p->z, c.p->z, 1e-9) << c.text;
  }
}

TEST(CommandTexts, AliasFileLines) {
  const AliasMap fromPgp = ParseAliasFile(ReadBytes(varnoth::test::fixture("mapedit/acad.pgp")));
  EXPECT_EQ(fromPgp.size(), 39u);  // the external programs are no aliases
  EXPECT_FALSE(fromPgp.count("CATALOG"));
  EXPECT_FALSE(fromPgp.count("SH"));
  EXPECT_EQ(fromPgp.at("B"), "BREAK");
  // "*-wblock": the command's command-line form, run as WBLOCK where it has none.
  EXPECT_EQ(fromPgp.at("WB"), "-WBLOCK");
  EXPECT_EQ(fromPgp.at("PE"), "PEDIT");
  EXPECT_EQ(fromPgp.at("L"), "POLYJOIN");
  const AliasMap odd =
      ParseAliasFile("; comment, *NOT\n\tzz ,\t*zoom ; trailing\r\nLL,*LINE\rnone,LINE\n,*X\n");
  EXPECT_EQ(odd, (AliasMap{{"ZZ", "ZOOM"}, {"LL", "LINE"}}));
}

TEST(CommandTexts, KeywordsAndNames) {
  struct Case {
    const char *answer, *keyword;
    bool match;
  } cases[] = {
      {"tHrough", "Through", true}, {"t", "Through", true},    {"THROUGH", "Through", true},
      {"thru", "Through", false},   {"layer", "LAyer", true},  {"la", "LAyer", true},
      {"l", "LAyer", false},        {"p", "Properties", true}, {"all", "ALL", true},
      {"a", "ALL", false},          {"on", "ON", true},        {"off", "ON", false},
      {"o", "OFF", false},          {"s", "Set", true},        {"m", "Make", true},
      {"R", "Reference", true},     {"f", "Fence", true},      {"NEW", "New", true},
      {"P", "Polygonal", true},     {"y", "Yes", true},        {"", "Yes", false}};
  for (const Case &c : cases) {
    EXPECT_EQ(IsKeyword(c.answer, c.keyword), c.match) << c.answer << " / " << c.keyword;
  }
  EXPECT_EQ(CommandName("_-Boundary"), "BOUNDARY");
  EXPECT_EQ(CommandName("-layer"), "LAYER");
  EXPECT_EQ(CommandName("_PEDIT"), "PEDIT");
  EXPECT_EQ(CommandName("'zoom"), "ZOOM");
}

// A command that records every answer it reads, to see how input splits.
struct Recorder {
  std::vector<std::string> seen;
  HostCommandFn fn(bool blanksAtSecond) {
    return [this, blanksAtSecond](CommandContext &ctx) {
      for (int i = 0; i < 3; ++i) {
        CmdAnswer a = ctx.Ask(InputKind::String, "", blanksAtSecond && i == 1);
        if (a.isEsc()) {
          seen.push_back("<esc>");
          return;
        }
        seen.push_back(a.isEnter() ? "<enter>" : a.text);
      }
    };
  }
};

class Interp : public HostFixture {};

TEST_F(Interp, SplitsAtCrBlanksAndExpressions) {
  Recorder r;
  interp.Register("REC", r.fn(false));
  interp.Register("RECT2", r.fn(true));
  struct Case {
    const char *text;
    std::vector<std::string> seen;
  } cases[] = {
      {"rec\ra\rb\rc\r", {"a", "b", "c"}},
      {"rec a b c ", {"a", "b", "c"}},
      {"rec\r\r\rx\r", {"<enter>", "<enter>", "x"}},
      {"_rec\r(handent \"1F\")\r5,6\r\r", {"(handent \"1F\")", "5,6", "<enter>"}},
      {"rec\r\n1\r\n2\r\n3\r\n", {"1", "2", "3"}},
      {"RECT2 a b c d\re ", {"a", "b c d", "e"}},
      {"rec \"D:/my maps/a.dwg\" b c", {"D:/my maps/a.dwg", "b", "c"}},
      {"rec a\x1b\x1b", {"a", "<esc>"}},
      {"rec a", {"a", "<esc>"}},  // the string ends: the person is asked, and answers Esc
  };
  for (const Case &c : cases) {
    r.seen.clear();
    doc->SendCommand(c.text);
    EXPECT_EQ(r.seen, c.seen) << c.text;
  }
}

TEST_F(Interp, UnknownCommandsAndEmptyCommandPrompt) {
  doc->SendCommand("  frobnicate\r");
  ASSERT_FALSE(interp.transcript.empty());
  EXPECT_EQ(interp.transcript.back(), "未知命令“FROBNICATE”。按 F1 查看帮助。");
  EXPECT_EQ(input.commandLine.back(), interp.transcript.back());
  // CASS's commands take their answers: nothing after them runs as a command.
  interp.transcript.clear();
  doc->SendCommand("GBBLC1 ");
  doc->SendCommand("BMSB ");
  doc->SendCommand("linewidth jmd 1 0 ");
  doc->SendCommand("lasttocenter ");
  doc->SendCommand("DD\r131500\r200,100\r12.5\rK 1\r");
  std::vector<std::string> want = {
      "未知命令“GBBLC1”。按 F1 查看帮助。", "未知命令“BMSB”。按 F1 查看帮助。",
      "未知命令“LINEWIDTH”。按 F1 查看帮助。", "未知命令“LASTTOCENTER”。按 F1 查看帮助。",
      "未知命令“DD”。按 F1 查看帮助。"};
  EXPECT_EQ(interp.transcript, want);
}

TEST_F(Interp, AliasesFromTheHostsTableOrTheAliasFile) {
  // No alias file: the host's own table, for the commands it has.
  doc->SendCommand("l 0,0 10,0  pl 0,0 5,5 5,0  co l  0,0 1,1  z e ro l  0,0 90 ");
  EXPECT_EQ(interp.commandsRun,
            (std::vector<std::string>{"LINE", "PLINE", "COPY", "ZOOM", "ROTATE"}));
  EXPECT_EQ(Count(), 3u);
  for (const auto &[alias, command] : DefaultAliases()) EXPECT_TRUE(interp.Knows(command)) << alias;

  // An alias file: its aliases alone, read again when it changes.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("aliases-" + std::to_string(::getpid()) + ".pgp");
  interp.aliasFile = [&] { return file; };
  WriteBytes(file, "L,      *polyjoin\r\nE,      *ERASE\r\n");
  interp.commandsRun.clear();
  doc->SendCommand("l\r");
  EXPECT_EQ(interp.transcript.back(), "未知命令“POLYJOIN”。按 F1 查看帮助。");
  doc->SendCommand("co\r");
  EXPECT_EQ(interp.transcript.back(), "未知命令“CO”。按 F1 查看帮助。");
  doc->SendCommand("e all  ");
  EXPECT_EQ(Count(), 0u);
  WriteBytes(file, "L,*LINE\r\n; LINE stays LINE\r\nLINE,*ERASE\r\n");
  doc->SendCommand("l 0,0 1,0  line 1,0 1,1  ");
  EXPECT_EQ(Count(), 2u);
  EXPECT_EQ(interp.commandsRun, (std::vector<std::string>{"ERASE", "LINE", "LINE"}));
  // The file gone: the host's table again.
  std::filesystem::remove(file);
  doc->SendCommand("co\r\x1b");
  EXPECT_EQ(interp.commandsRun.back(), "COPY");
}

TEST_F(Interp, MissingAnswersComeFromThePerson) {
  Recorder r;
  interp.Register("REC", r.fn(false));
  input.answers = {InputAnswer::Text("typed"), InputAnswer::Enter()};
  doc->SendCommand("rec\rfirst\r");
  EXPECT_EQ(r.seen, (std::vector<std::string>{"first", "typed", "<enter>"}));
  EXPECT_EQ(input.prompts.size(), 2u);
}

TEST_F(Interp, SystemVariables) {
  struct Case {
    const char *text, *name;
    long value;
  } cases[] = {{"filedia\r0\r", "FILEDIA", 0},
               {"\x1b\x1b"
                "filedia 1 ",
                "FILEDIA", 1},
               {"TEXTFILL 0 ", "TEXTFILL", 0},
               {"MBUTTONPAN\r0\r", "MBUTTONPAN", 0},
               {"_imageframe\r2\r", "IMAGEFRAME", 2},
               {"wipeout f off ", "WIPEOUTFRAME", 0}};
  for (const Case &c : cases) {
    doc->SendCommand(c.text);
    auto v = doc->GetVariable(c.name);
    ASSERT_TRUE(v.ok()) << c.text;
    EXPECT_EQ(VariantText(v.value), std::to_string(c.value)) << c.text;
  }
}

// Undo keeps one step per command, a whole script as one step, and a
// bounded history.
TEST_F(Interp, UndoStepsAreBounded) {
  auto &st = interp.state(*doc);
  for (int i = 0; i < 20; ++i) doc->SendCommand("rectang 0,0 1,1 ");
  EXPECT_EQ(st.undo.size(), CommandInterpreter::kUndoDepth);
  doc->SendCommand("undo 3 ");
  EXPECT_EQ(doc->drawing().modelSpace().size(), 17u);

  // A script of many lines: one step, undone as one.
  namespace fs = std::filesystem;
  const fs::path scr =
      fs::temp_directory_path() / ("varnoth-undo-" + std::to_string(::getpid()) + ".scr");
  {
    std::ofstream out(scr, std::ios::binary);
    for (int i = 0; i < 40; ++i) out << "rectang " << i << ",0 " << i + 1 << ",1\r\n";
  }
  const size_t before = st.undo.size();
  doc->SendCommand("script " + scr.string() + "\r");
  fs::remove(scr);
  EXPECT_EQ(doc->drawing().modelSpace().size(), 57u);
  EXPECT_EQ(st.undo.size(), std::min(before + 1, CommandInterpreter::kUndoDepth));
  doc->SendCommand("undo 1 ");
  EXPECT_EQ(doc->drawing().modelSpace().size(), 17u);
}

// A large drawing keeps its undo: a one-entity command costs a step the
// size of that entity, not of the drawing.
TEST_F(Interp, UndoInALargeDrawingCostsWhatTheCommandChanged) {
  Drawing &d = doc->drawing();
  constexpr size_t kCount = 200000;
  for (size_t i = 0; i < kCount; ++i) {
    auto &l = d.add<Line>("LINE");
    l.setEnd({1.0 * i, 1, 0});
  }
  const std::string h = d.modelSpace().at(kCount / 2).handleText();
  auto &st = interp.state(*doc);
  interp.transcript.clear();
  doc->SendCommand("erase " + HandentText(h) + "  ");
  ASSERT_EQ(d.modelSpace().size(), kCount - 1);
  EXPECT_EQ(st.undo.size(), 1u);
  EXPECT_LT(st.undo.bytes(), 4096u);
  doc->SendCommand("change " + HandentText(d.modelSpace().at(7).handleText()) + "  p c 1  ");
  EXPECT_LT(st.undo.lastStepBytes(), 4096u);
  EXPECT_EQ(d.modelSpace().at(7).color(), 1);
  doc->SendCommand("undo 2 ");
  ASSERT_EQ(d.modelSpace().size(), kCount);
  EXPECT_EQ(d.modelSpace().at(kCount / 2).handleText(), h);
  EXPECT_EQ(d.modelSpace().at(7).color(), kColorByLayer);
  for (const std::string &t : interp.transcript) EXPECT_EQ(t.find("UNDO"), std::string::npos) << t;
}

}  // namespace
}  // namespace varnoth::cad
