// The snaps at the command line's own prompts: one-shot overrides typed at
// the point and entity prompts of the host's commands, the running snaps a
// new drawing starts with, and -OSNAP setting them by their names.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cad/geometry/snap.h"
#include "host_fixture.h"

namespace varnoth::cad {
namespace {

class SnapPrompts : public HostFixture {
 protected:
  // Two lines crossing at (5, 0) and a circle about (30, 0) of radius 5.
  void Sample() {
    Ln(0, 0, 10, 0);
    Ln(5, -5, 5, 5);
    auto &c = d().add<Circle>("CIRCLE");
    c.setCenter({30, 0, 0});
    c.setRadius(5);
  }
  static InputAnswer Pick(double x, double y) { return InputAnswer::AtPoint({x, y, 0}, false); }
  static InputAnswer Typed(double x, double y) { return InputAnswer::AtPoint({x, y, 0}); }
  bool Said(const std::string &text) const {
    return std::find(interp.transcript.begin(), interp.transcript.end(), text) !=
           interp.transcript.end();
  }
};

// Each override typed at LINE's first and next point takes the pick to its
// snap, whatever the running snaps; no "需要点。" is said.
TEST_F(SnapPrompts, LineTakesEveryOverrideAtItsFirstAndNextPoint) {
  Sample();
  struct Case {
    const char *word;
    double pickX, pickY;
    double x, y;  // the point taken
  } const cases[] = {
      {"END", 9.5, 0.3, 10, 0}, {"_end", 9.5, 0.3, 10, 0},   {"MID", 4, 0.1, 5, 0},
      {"INT", 5.2, 0.2, 5, 0},  {"CEN", 35, 0.2, 30, 0},     {"QUA", 34.8, 0.5, 35, 0},
      {"NEA", 3, 0.4, 3, 0},    {"non", 9.9, 0.1, 9.9, 0.1},
  };
  for (bool next : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.word) + (next ? " at the next point" : " at the first point"));
      interp.transcript.clear();
      const size_t before = Count();
      input.answers.clear();
      if (next) input.answers.push_back(Typed(100, 100));
      input.answers.push_back(InputAnswer::Text(c.word));
      input.answers.push_back(Pick(c.pickX, c.pickY));
      if (!next) input.answers.push_back(Typed(100, 100));
      input.answers.push_back(InputAnswer::Enter());
      doc->SendCommand("line\n");
      ASSERT_EQ(Count(), before + 1);
      const auto *l = dynamic_cast<const Line *>(&Last());
      ASSERT_NE(l, nullptr);
      const Point3 got = next ? l->end() : l->start();
      EXPECT_NEAR(got.x, c.x, 1e-9);
      EXPECT_NEAR(got.y, c.y, 1e-9);
      EXPECT_FALSE(Said("需要点。"));
      EXPECT_FALSE(Said("需要点或选项关键字。"));
      // The prompt is asked again for the pick, and the override is spent.
      EXPECT_EQ(doc->GetUtility().PendingSnap(), 0);
      d().erase(Last());
    }
  }
}

// An override typed snaps on the object under the pick, however far along
// it from the point it gives: END the nearer end, MID the middle, QUA the
// nearest quadrant; INT still needs a crossing within the aperture.
TEST_F(SnapPrompts, AnOverrideSnapsOnTheObjectUnderThePick) {
  Sample();
  doc->view = View{{-10, -10}, {40, 40}};  // an aperture of half a unit
  const struct {
    const char *word;
    double pickX, pickY;
    double x, y;  // the point taken
  } cases[] = {
      {"END", 7.5, 0.2, 10, 0}, {"END", 1.5, -0.2, 0, 0},  {"MID", 8.5, 0.1, 5, 0},
      {"MID", 5.1, -4, 5, 0},   {"QUA", 34.2, 2.6, 35, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.word) + " at " + std::to_string(c.pickX));
    input.answers = {InputAnswer::Text(c.word), Pick(c.pickX, c.pickY), Typed(100, 100),
                     InputAnswer::Enter()};
    doc->SendCommand("line\n");
    const auto *l = dynamic_cast<const Line *>(&Last());
    ASSERT_NE(l, nullptr);
    EXPECT_NEAR(l->start().x, c.x, 1e-9);
    EXPECT_NEAR(l->start().y, c.y, 1e-9);
    d().erase(Last());
  }
}

// An override whose pick finds no point of its kind under the aperture
// says so and asks for the point again, the override still waiting: the
// next pick takes its snap. Running snaps that find nothing take the pick.
TEST_F(SnapPrompts, AnOverrideThatFindsNothingAsksForThePointAgain) {
  Sample();
  doc->view = View{{-10, -10}, {40, 40}};  // an aperture of half a unit
  const struct {
    const char *word;
    double missX, missY;  // a pick that finds nothing of the kind
    const char *said;
    double pickX, pickY;  // the pick after it
    double x, y;          // the point taken
  } cases[] = {
      {"END", 20, 20, "在拾取位置找不到端点。", 9.8, 0.2, 10, 0},
      {"INT", 8, 0.1, "在拾取位置找不到交点。", 5.1, 0.2, 5, 0},
      {"mid", 20, -8, "在拾取位置找不到中点。", 8.5, 0.1, 5, 0},
      {"CEN", 20, 20, "在拾取位置找不到圆心。", 35, 0.2, 30, 0},
      {"QUA", 20, 20, "在拾取位置找不到象限点。", 34.2, 2.6, 35, 0},
      {"NEA", 20, 20, "在拾取位置找不到最近点。", 3, 0.3, 3, 0},
      {"NOD", 20, 20, "在拾取位置找不到节点。", 30, 0, 30, 0},  // the ring's centre
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.word);
    input.commandLine.clear();
    input.prompts.clear();
    if (std::string(c.word) == "NOD") d().add<PointEntity>("POINT").setPosition({30, 0, 0});
    input.answers = {InputAnswer::Text(c.word), Pick(c.missX, c.missY), Pick(c.pickX, c.pickY),
                     Typed(100, 100), InputAnswer::Enter()};
    doc->SendCommand("line\n");
    const auto *l = dynamic_cast<const Line *>(&Last());
    ASSERT_NE(l, nullptr);
    EXPECT_NEAR(l->start().x, c.x, 1e-9);
    EXPECT_NEAR(l->start().y, c.y, 1e-9);
    EXPECT_EQ(input.commandLine, std::vector<std::string>{c.said});
    // The first point asked for the override, the missed pick and the pick.
    EXPECT_EQ(std::count(input.prompts.begin(), input.prompts.end(), "指定第一点:"), 3);
    d().erase(Last());
  }

  // The automation's point prompt asks again as the command line does.
  input.answers = {InputAnswer::Text("END"), Pick(20, 20), Pick(9.8, 0.2)};
  input.commandLine.clear();
  const auto p = doc->GetUtility().GetPoint(std::nullopt, "指定点:");
  ASSERT_EQ(p.outcome, InputOutcome::Value);
  EXPECT_EQ(p.value, (Point3{10, 0, 0}));
  EXPECT_EQ(input.commandLine, std::vector<std::string>{"在拾取位置找不到端点。"});

  // Running snaps that find nothing, and NON, take the pick as it is.
  for (const char *word : {"", "NON"}) {
    SCOPED_TRACE(word);
    input.commandLine.clear();
    input.answers.clear();
    if (*word) input.answers.push_back(InputAnswer::Text(word));
    input.answers.insert(input.answers.end(),
                         {Pick(20, 20), Typed(100, 100), InputAnswer::Enter()});
    doc->SendCommand("line\n");
    EXPECT_EQ(dynamic_cast<const Line &>(Last()).start(), (Point3{20, 20, 0}));
    EXPECT_TRUE(input.commandLine.empty());
    d().erase(Last());
  }
}

// The override lasts for one pick: the pick after it snaps with the running
// snaps again, and a point typed after it is taken as typed.
TEST_F(SnapPrompts, AnOverrideIsSpentByTheAnswerAfterIt) {
  Sample();
  doc->SetVariable("OSMODE", 0L);
  input.answers = {InputAnswer::Text("END"), Typed(2, 3), Pick(9.5, 0.3), InputAnswer::Enter()};
  doc->SendCommand("line\n");
  const auto *l = dynamic_cast<const Line *>(&Last());
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->start(), (Point3{2, 3, 0}));
  EXPECT_EQ(l->end(), (Point3{9.5, 0.3, 0}));
}

// MOVE's and COPY's base points, PLINE's and RECTANG's points, and the
// entity prompt of OFFSET take overrides as LINE does.
TEST_F(SnapPrompts, OtherCommandsPromptsTakeOverrides) {
  Sample();
  const std::uint64_t circle = Last().handle();
  auto centre = [&] { return dynamic_cast<const Circle *>(d().handleToObject(circle))->center(); };

  input.answers = {InputAnswer::Selection({circle}), InputAnswer::Text("CEN"), Pick(34.9, 0.4),
                   Typed(40, 10)};
  doc->SendCommand("move\n");
  EXPECT_EQ(centre(), (Point3{40, 10, 0}));

  const size_t before = Count();
  input.answers = {InputAnswer::Selection({circle}), InputAnswer::Text("qua"), Pick(45.2, 10.3),
                   Typed(55, 10), InputAnswer::Enter()};
  doc->SendCommand("copy\n");
  ASSERT_EQ(Count(), before + 1);
  EXPECT_EQ(dynamic_cast<const Circle *>(&Last())->center(), (Point3{50, 10, 0}));

  input.answers = {InputAnswer::Text("END"), Pick(0.4, 0.3), InputAnswer::Text("mid"),
                   Pick(5.3, 0.5), InputAnswer::Enter()};
  doc->SendCommand("pline\n");
  const auto *pl = dynamic_cast<const LwPolyline *>(&Last());
  ASSERT_NE(pl, nullptr);
  ASSERT_EQ(pl->vertices().size(), 2u);
  EXPECT_EQ(pl->vertices()[0].x, 0);
  EXPECT_EQ(pl->vertices()[0].y, 0);
  EXPECT_EQ(pl->vertices()[1].x, 5);
  EXPECT_EQ(pl->vertices()[1].y, 0);

  input.answers = {InputAnswer::Text("int"), Pick(5.1, -0.2), InputAnswer::Text("cen"),
                   Pick(40.3, 14.8)};
  doc->SendCommand("rectang\n");
  const auto *box = dynamic_cast<const LwPolyline *>(&Last());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->vertices()[0].x, 5);
  EXPECT_EQ(box->vertices()[0].y, 0);
  EXPECT_EQ(box->vertices()[2].x, 40);
  EXPECT_EQ(box->vertices()[2].y, 10);

  // An override at an entity prompt waits for the pick; it is no failed pick.
  interp.transcript.clear();
  const size_t lines = Count();
  input.answers = {InputAnswer::Text("1"), InputAnswer::Text("NEA"),
                   InputAnswer::Pick(d().modelSpace().at(0).handle(), Point3{3, 0.1, 0}),
                   Typed(3, 4), InputAnswer::Enter()};
  doc->SendCommand("offset\n");
  EXPECT_FALSE(Said("未选择对象。"));
  EXPECT_EQ(Count(), lines + 1);
}

// A new drawing snaps with CAD's own template's running snaps (END, CEN,
// INT, EXT), saved in its header.
TEST_F(SnapPrompts, ANewDrawingStartsWithTheRunningSnapsOfCad) {
  EXPECT_EQ(d().runningSnaps(), 4133);
  EXPECT_EQ(d().variable("$OSMODE"), (Pairs{{70, "4133"}}));
  EXPECT_EQ(std::get<long>(doc->GetVariable("OSMODE").value), 4133);
}

// -OSNAP (and OSNAP typed) sets the running snaps by their names; a name
// that is no mode, or one this program cannot snap to, is refused and asked
// again. The modes are no change of the drawing, and no step to undo.
TEST_F(SnapPrompts, OsnapSetsTheRunningSnapsByName) {
  struct Case {
    std::string typed;
    long osmode;
    std::string said;  // a line of the command's, when one is looked for
  } const cases[] = {
      {"-osnap\nEND,MID,CEN\n", 7, "当前对象捕捉模式: 端点,圆心,交点,延伸"},
      {"osnap\nint，nea\n", 32 | 512, ""},
      {"-osnap\n_endpoint,intersection,QUADrant,nod,ins\n", 1 | 32 | 16 | 8 | 64, ""},
      {"-osnap\nNONE\n", 0, ""},
      {"-osnap\n无\n", 0, ""},
      {"-osnap\nOFF\n", 4133 | kSnapOff, ""},
      {"-osnap\n\n", 4133, ""},
      {"-osnap\nEND,XYZ\nMID\n", 2,
       "“XYZ”不是对象捕捉模式。可用的模式: END, MID, CEN, NOD, QUA, "
       "INT, INS, PER, NEA, NONE（无）, OFF。"},
      {"-osnap\nEN\nEND\n", 1,
       "“EN”不是对象捕捉模式。可用的模式: END, MID, CEN, NOD, QUA, "
       "INT, INS, PER, NEA, NONE（无）, OFF。"},
      {"-osnap\nTAN\n\n", 4133,
       "本程序不能捕捉“TAN”。可用的模式: END, MID, CEN, NOD, QUA, INT, "
       "INS, PER, NEA, NONE（无）, OFF。"},
      {"-osnap\nend,per\n", 1 | 128, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    doc->SetVariable("OSMODE", 4133L);
    interp.transcript.clear();
    doc->SendCommand(c.typed);
    EXPECT_EQ(std::get<long>(doc->GetVariable("OSMODE").value), c.osmode);
    if (!c.said.empty()) {
      EXPECT_TRUE(Said(c.said)) << interp.transcript.front();
    }
    EXPECT_FALSE(Said("未知命令“OSNAP”。按 F1 查看帮助。"));
    EXPECT_TRUE(doc->Saved());
  }
  // OSMODE then shows what results.
  doc->SendCommand("-osnap\nmid,cen\n");
  input.answers.clear();
  input.prompts.clear();
  doc->SendCommand("osmode\n");
  ASSERT_FALSE(input.prompts.empty());
  EXPECT_EQ(input.prompts.back(), "输入 OSMODE 的新值 <6>:");
  interp.transcript.clear();
  doc->SendCommand("undo\n1\n");
  EXPECT_TRUE(Said("没有可放弃的操作。"));
  EXPECT_EQ(d().runningSnaps(), 6);
}

// -OSNAP's listing names the modes on that this program does not snap to.
TEST_F(SnapPrompts, OsnapSaysWhichModesOnItCannotSnap) {
  const struct {
    long osmode;
    const char *said;  // nullptr: no such line
  } cases[] = {
      {4133, "其中“延伸”本程序不能捕捉。"},
      {1 | 256 | 4096 | kSnapOff, "其中“延伸,切点”本程序不能捕捉。"},
      {7, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.osmode);
    doc->SetVariable("OSMODE", c.osmode);
    interp.transcript.clear();
    doc->SendCommand("-osnap\n\n");
    ASSERT_FALSE(interp.transcript.empty());
    EXPECT_EQ(interp.transcript.front().rfind("当前对象捕捉模式: ", 0), 0u);
    const bool named = std::any_of(interp.transcript.begin(), interp.transcript.end(),
                                   [](const std::string &t) { return t.starts_with("其中"); });
    EXPECT_EQ(named, c.said != nullptr);
    if (c.said) {
      EXPECT_TRUE(Said(c.said));
    }
    EXPECT_EQ(std::get<long>(doc->GetVariable("OSMODE").value), c.osmode);
  }
}

// Running snaps turned off (the 16384 bit) snap no pick, their modes kept.
TEST_F(SnapPrompts, RunningSnapsTurnedOffSnapNothing) {
  Sample();
  doc->SetVariable("OSMODE", long{4133 | kSnapOff});
  input.answers = {Pick(9.8, 0.2), Typed(100, 100), InputAnswer::Enter()};
  doc->SendCommand("line\n");
  EXPECT_EQ(dynamic_cast<const Line *>(&Last())->start(), (Point3{9.8, 0.2, 0}));
  d().erase(Last());
  doc->SetVariable("OSMODE", 4133L);
  input.answers = {Pick(9.8, 0.2), Typed(100, 100), InputAnswer::Enter()};
  doc->SendCommand("line\n");
  EXPECT_EQ(dynamic_cast<const Line *>(&Last())->start(), (Point3{10, 0, 0}));
}

// An unknown command is named as typed, its prefix kept.
TEST_F(SnapPrompts, AnUnknownCommandIsNamedAsTyped) {
  doc->SendCommand("-nosuch\n");
  EXPECT_TRUE(Said("未知命令“-NOSUCH”。按 F1 查看帮助。"));
}

}  // namespace
}  // namespace varnoth::cad
