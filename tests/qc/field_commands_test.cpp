// The field-check commands end to end through their registered procedures,
// on small drawings with scripted picks and message answers.

#include <gtest/gtest.h>

#include "cad/automation/acad_link.h"
#include "common/textfile.h"
#include "qc/field_checks.h"
#include "qc/field_commands.h"
#include "qc_host.h"

namespace varnoth::qc {
namespace {

using cad::EntityRef;
using cad::InputAnswer;
using test::QcHost;

// Scripted answers queue on input.answers and are taken in order by the command's prompts; Run
// executes a registered procedure by name.
struct FieldHost : QcHost {
  using QcHost::QcHost;
  void Run(const std::string &name) { registry.run(session, name); }
  void Pick(const EntityRef &e) { input.answers.push_back(InputAnswer::Pick(e.handleValue())); }
  void At(double x, double y) { input.answers.push_back(InputAnswer::AtPoint({x, y, 0})); }
  void Key(InputAnswer a) { input.answers.push_back(a); }
  // Collects the model-space entities of one entity name, in drawing order, so tests can index
  // labels and flags.
  std::vector<EntityRef> Of(const std::string &kind) {
    std::vector<EntityRef> out;
    for (const EntityRef &e : doc->GetModelSpace().Items())
      if (e.EntityName().value == kind) out.push_back(e);
    return out;
  }
  std::vector<std::string> Report() { return ReadLines(session.paths.resultFile()); }
};

std::vector<double> Coords(const EntityRef &e) { return e.Coordinates().value; }

TEST(Pairing, InsertsEachMapPointBehindItsVertex) {
  FieldHost h;
  auto line = h.Poly("other", {0, 0, 10, 0, 20, 0});
  h.Pick(line);
  // One answer per vertex: a point inserts it as that vertex's map point.
  h.At(0.05, 0.02);
  // Enter inserts a copy of the vertex itself, which is why (10, 0) appears twice.
  h.Key(InputAnswer::Enter());  // the vertex is its own map point
  h.At(20.1, 0);
  h.Run("lwpolyinsertpoint_Click");
  EXPECT_EQ(Coords(line), (std::vector<double>{0, 0, 0.05, 0.02, 10, 0, 10, 0, 20, 0, 20.1, 0}));
  EXPECT_EQ(h.doc->GetVariable("OSMODE").value, cad::Variant(1L));
  EXPECT_TRUE(h.Of("CIRCLE").empty());
  // Four prompts: one for the line, then one for each of its three vertices.
  EXPECT_EQ(h.input.prompts.size(), 4u);
}

TEST(Pairing, EscKeepsInsertedPointsAndRemovesTheMarker) {
  FieldHost h;
  auto line = h.Poly("other", {0, 0, 10, 0, 20, 0, 30, 0});
  h.Pick(line);
  h.At(0.1, 0);
  h.At(10.1, 0);
  // Esc after two vertices keeps both inserted points: 8 + 4 = 12 coordinates. The rest of the
  // line stays unpaired.
  h.Key(InputAnswer::Esc());
  h.Run("lwpolyinsertpoint_Click");
  EXPECT_EQ(Coords(line).size(), 12u);
  EXPECT_TRUE(h.Of("CIRCLE").empty());
  EXPECT_EQ(h.doc->GetVariable("OSMODE").value, cad::Variant(1L));

  // Any other entity is left as it is.
  auto circle = h.doc->GetModelSpace().AddCircle({5, 5, 0}, 1).value;
  // A circle pick ends the command before any further prompt. The circle stays and no answer is
  // left queued.
  h.Pick(circle);
  h.Run("lwpolyinsertpoint_Click");
  EXPECT_EQ(h.Of("CIRCLE").size(), 1u);
  EXPECT_TRUE(h.input.answers.empty());
}

TEST(Statistics, ReportsFlagsAndLabelsAnOddLine) {
  FieldHost h;
  // Pairs of 50 cm (flagged at T = 50), 0 (skipped), and a lone fifth vertex.
  auto line = h.Poly("other", {10, 20, 10, 20.5, 3, 3, 3, 3, 5, 7});
  h.Key(InputAnswer::Text("50"));
  h.Pick(line);
  h.Run("fangfano2_Click");
  // The checked line is recoloured 3.
  EXPECT_EQ(line.Color().value, 3);
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.messages[0].text, "两点数据不一致或目录选择错误！");
  EXPECT_EQ(h.ui.messages[0].title, "提示");
  const auto texts = h.Of("TEXT");
  ASSERT_EQ(texts.size(), 5u);
  const std::pair<std::string, int> labels[] = {{"1", 1}, {"1", 7}, {"3", 1}, {"3", 7}, {"5", 1}};
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(texts[k].TextString().value, labels[k].first);
    EXPECT_EQ(texts[k].Color().value, labels[k].second);
    EXPECT_EQ(texts[k].Height().value, 0.2);
  }
  const auto flags = h.Of("POLYLINE");
  ASSERT_EQ(flags.size(), 1u);
  // The flag is a polyline from (10, 0) to the flagged pair's first vertex (10, 20).
  EXPECT_EQ(Coords(flags[0]), (std::vector<double>{10, 0, 0, 10, 20, 0}));
  const auto report = h.Report();
  ASSERT_EQ(report.size(), 2u);
  // The coincident pair gives no row, and the lone vertex becomes row 2.
  EXPECT_EQ(report[0], " 1    20.000           10.000          20.500          10.000       50.0*");
  EXPECT_EQ(report[1].substr(0, 6), " 2    ");
  // The result file is opened once the report is written.
  EXPECT_EQ(h.ui.opened, std::vector<std::string>{h.session.paths.resultFile().string()});
}

TEST(Statistics, EmptyToleranceIsTenAndOtherPicksEndQuietly) {
  FieldHost h;
  auto line = h.Poly("other", {0, 0, 0, 0.095});
  // Enter at the tolerance prompt means 10 cm, so the 9.5 cm pair gets no star and no flag
  // polyline.
  h.Key(InputAnswer::Enter());
  h.Pick(line);
  h.Run("fangfano2_Click");
  EXPECT_EQ(h.Report(),
            std::vector<std::string>{
                " 1    0.000            0.000           0.095           0.000        9.5"});
  EXPECT_TRUE(h.Of("POLYLINE").empty());

  // Esc at the tolerance: the line is asked for, nothing changes.
  auto other = h.Poly("other", {0, 0, 0, 1});
  h.Key(InputAnswer::Esc());
  h.Pick(other);
  h.Run("fangfano2_Click");
  EXPECT_NE(other.Color().value, 3);
  // The pick after Esc was still consumed, and the result file was not opened again.
  EXPECT_TRUE(h.input.answers.empty());
  EXPECT_EQ(h.ui.opened.size(), 1u);
}

TEST(TwoLines, ReportLabelsAndTheirRemovalNextRun) {
  FieldHost h;
  auto kept = h.Text("zj", "河", 1, 1);
  auto a = h.Poly("other", {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0});
  auto b = h.Poly("other", {0, 0.076, 1, 0, 2, 0, 3, 0});
  h.Select({a, b});
  // Two answers for the two messages this run shows: a count warning and a question whose default
  // is the second button. This run does not open the result file.
  h.ui.msgAnswers = {MsgResult::Yes, MsgResult::No};
  h.app.WindowState = 1;
  h.Run("dadianshujijianche_Click");
  EXPECT_EQ(h.app.WindowState, 1);  // not maximised
  ASSERT_EQ(h.ui.messages.size(), 2u);
  EXPECT_EQ(h.ui.messages[0].title, "警告");
  EXPECT_NE(h.ui.messages[0].text.find("分别为6个折点和4个折点."), std::string::npos);
  EXPECT_EQ(h.ui.messages[1].defaultButton, MsgDefault::Second);
  // The first line becomes colour 3 and the second colour 1, matching their labels.
  EXPECT_EQ(a.Color().value, 3);
  EXPECT_EQ(b.Color().value, 1);
  const auto report = h.Report();
  ASSERT_EQ(report.size(), 7u);
  // Row 1 is the 0.076 m pair, 7.6 cm, above the two-line threshold.
  EXPECT_EQ(report[1].substr(report[1].size() - 4), "7.6*");
  // Row 6 reuses line b's last vertex (3, 0) against (5, 0), giving 200 cm.
  EXPECT_EQ(report[6].substr(report[6].size() - 6), "200.0*");
  auto texts = h.Of("TEXT");
  // texts[0] is the note on layer zj. Line a's six labels have height 0.2 and colour 3, and line
  // b's four have height 0.3 and colour 1.
  ASSERT_EQ(texts.size(), 11u);  // the kept note and 6 + 4 labels
  EXPECT_EQ(texts[1].Height().value, 0.2);
  EXPECT_EQ(texts[1].Color().value, 3);
  EXPECT_EQ(texts[7].Height().value, 0.3);
  EXPECT_EQ(texts[7].Color().value, 1);
  EXPECT_TRUE(h.ui.opened.empty());

  // Equal counts: labels of 0.5 replace the earlier ones; the note stays.
  auto c = h.Poly("other", {0, 0, 1, 0});
  auto d = h.Poly("other", {0, 0, 1, 0});
  h.Select({c, d});
  h.ui.msgAnswers = {MsgResult::Yes, MsgResult::Yes};
  h.Run("dadianshujijianche_Click");
  texts = h.Of("TEXT");
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_TRUE(kept.valid());
  // The earlier ten labels are gone and four new ones of height 0.5 stand; the zj note survives.
  EXPECT_EQ(texts[1].Height().value, 0.5);
  // Header plus two rows for two-vertex lines.
  EXPECT_EQ(h.Report().size(), 3u);
  EXPECT_EQ(h.ui.opened.size(), 1u);
}

TEST(TwoLines, WrongSelectionsAndCancel) {
  FieldHost h;
  WriteLines(h.session.paths.resultFile(), {"earlier"});
  auto a = h.Poly("other", {0, 0, 1, 0, 2, 0});
  auto b = h.Poly("other", {0, 0, 1, 0});
  h.Select({});
  // An empty selection gives the error titled 错误.
  h.Run("dadianshujijianche_Click");
  h.Select({a});
  // A single line gives a warning.
  h.Run("dadianshujijianche_Click");
  h.Select({a, b});
  h.ui.msgAnswers = {MsgResult::Cancel};
  // Cancel at the three-button question leaves the earlier result file and adds no labels.
  h.Run("dadianshujijianche_Click");
  ASSERT_EQ(h.ui.messages.size(), 3u);
  EXPECT_EQ(h.ui.messages[0].title, "错误");
  EXPECT_EQ(h.ui.messages[1].title, "警告");
  EXPECT_EQ(h.ui.messages[0].text, TwoLineSelectionError());
  EXPECT_EQ(h.ui.messages[2].buttons, MsgButtons::YesNoCancel);
  EXPECT_EQ(h.Report(), std::vector<std::string>{"earlier"});
  EXPECT_TRUE(h.Of("TEXT").empty());
}

TEST(FieldChecks, NoHostChangesNothing) {
  // Without a host, each of the five commands shows the standard message once and never creates
  // the result file.
  FieldHost h(false);
  const char *names[] = {"lwpolyinsertpoint_Click", "fangfano2_Click", "dadianshujijianche_Click",
                         "heightzhidong_Click", "heightshougong_Click"};
  for (const char *name : names) h.Run(name);
  ASSERT_EQ(h.ui.messages.size(), 5u);
  for (const auto &m : h.ui.messages) EXPECT_EQ(m.text, cad::kNoHostText);
  EXPECT_FALSE(std::filesystem::exists(h.session.paths.resultFile()));
}

}  // namespace
}  // namespace varnoth::qc

namespace varnoth::qc {
namespace {

using cad::EntityRef;
using cad::InputAnswer;

// Layer gcd1 holds the check heights and layer gcd the map notes; Flags counts the flag polylines
// drawn.
struct ElevationHost : FieldHost {
  ElevationHost() {
    doc->GetLayers().Add("gcd1");
    doc->GetLayers().Add("gcd");
  }
  std::size_t Flags() { return Of("POLYLINE").size(); }
};

TEST(ElevationCheck, AutomaticMatchesNotesInTheSquare) {
  ElevationHost h;
  auto c1 = h.Text("gcd1", "12.30", 100, 100);
  auto c2 = h.Text("gcd1", "20.00", 300, 300);
  auto c3 = h.Text("gcd1", "30.00", 500, 500);
  h.Text("gcd", "12.00", 110, 100);
  h.Text("gcd", "15.00", 101, 101);
  h.Text("gcd", "19.68", 310, 300);  // 0.32 away
  h.Text("gcd", "25.00", 305, 305);
  h.Text("gcd1", "20.00", 302, 302);  // a check text never counts as a note
  h.Text("gcd", "30.00", 540, 500);   // outside ±20, inside ±50
  h.Text("gcd", "31.00", 501, 500);
  h.Select({c1, c2, c3});
  // Enter keeps the default search square of ±20 round each check text.
  h.Key(InputAnswer::Enter());
  h.Run("heightzhidong_Click");
  EXPECT_EQ(h.Report(), (std::vector<std::string>{" 检测,12.3,原测,12.00,差,30",
                                                  "*检测,20,原测,19.68,差,32,位置,310.0,300.0"}));
  EXPECT_EQ(h.Flags(), 1);
  EXPECT_EQ(h.ui.opened.size(), 1u);

  // ±50 m finds the third point's second note.
  h.Select({c3});
  h.Key(InputAnswer::Text("50"));
  // With ±50 both 30.00 and 31.00 are in the square; 30.00 is nearer, with a difference of 0.
  h.Run("heightzhidong_Click");
  EXPECT_EQ(h.Report(), std::vector<std::string>{" 检测,30,原测,30.00,差,0"});
}

TEST(ElevationCheck, AutomaticEmptySelectionAndCancel) {
  ElevationHost h;
  WriteLines(h.session.paths.resultFile(), {"earlier"});
  h.Select({});
  h.Run("heightzhidong_Click");
  // An empty selection reports the error and writes nothing.
  EXPECT_TRUE(h.Said("错误!,GCD1图层中无实体或其它错误."));
  // Cancel leaves the earlier result and takes no input answer.
  h.ui.msgAnswers = {MsgResult::Cancel};
  h.Run("heightzhidong_Click");
  EXPECT_EQ(h.Report(), std::vector<std::string>{"earlier"});
  EXPECT_TRUE(h.input.answers.empty());
}

TEST(ElevationCheck, ManualHillyAndFlat) {
  ElevationHost h;
  auto hilly = h.Text("gcd1", "10.55", 5, 0.5);
  auto flat = h.Text("gcd1", "12.3", 50, 50);
  auto zero = h.Text("gcd1", "12.3", 60, 60);
  // The text coloured 4 is handled as hilly and gets the hilly line; the others take the flat
  // path.
  hilly.SetColor(4);
  auto c10 = h.doc->GetModelSpace().AddPolyline({0, 0, 10, 10, 0, 10}).value;
  h.doc->GetModelSpace().AddPolyline({0, 1, 11, 10, 1, 11});
  auto note = h.Text("gcd", "12.00", 51, 51);
  auto noteZero = h.Text("gcd", "0.00", 61, 61);
  h.Select({hilly, flat, zero});
  // The hilly check picks the contour polyline at elevation 10, then a point on it, a point on the
  // elevation-11 polyline, and the check position halfway between. This interpolates 10.50 at y =
  // 0.5.
  h.Key(InputAnswer::Pick(c10.handleValue(), cad::Point3{5, 0, 0}));
  h.Key(InputAnswer::AtPoint({5, 0, 0}, false));
  h.Key(InputAnswer::AtPoint({5, 1, 0}, false));
  h.Key(InputAnswer::AtPoint({5, 0.5, 0}, false));
  h.Key(InputAnswer::Enter());  // the pause
  // The flat texts take one note pick each. The 0.00 note gives no line, so the report has two
  // lines.
  h.Key(InputAnswer::Pick(note.handleValue()));
  h.Key(InputAnswer::Pick(noteZero.handleValue()));
  h.Run("heightshougong_Click");
  EXPECT_EQ(h.Report(), (std::vector<std::string>{"山地->检测高程：10.55 图面高程：10.50 差值：5.0",
                                                  " 平地高程->原图 12.3 实测 12.00 差值:30.0"}));
  EXPECT_EQ(hilly.Color().value, 4);
  // The flat text ends at colour 256, while the hilly one keeps its colour 4.
  EXPECT_EQ(flat.Color().value, 256);
  EXPECT_TRUE(h.input.answers.empty());
  EXPECT_EQ(h.ui.opened.size(), 1u);
  // No LINE entity remains after the run.
  for (const EntityRef &e : h.doc->GetModelSpace().Items()) EXPECT_NE(e.EntityName().value, "LINE");
}

TEST(ElevationCheck, ManualEscKeepsLinesAndColours) {
  ElevationHost h;
  auto first = h.Text("gcd1", "12.3", 50, 50);
  auto second = h.Text("gcd1", "12.3", 60, 60);
  auto note = h.Text("gcd", "12.00", 51, 51);
  h.Select({first, second});
  h.Key(InputAnswer::Pick(note.handleValue()));
  // Esc after one poll: the first text's line is written, the second is never reached, and the
  // result file is not opened.
  h.ui.escAfterPolls = 1;
  h.Run("heightshougong_Click");
  EXPECT_EQ(h.Report(), std::vector<std::string>{" 平地高程->原图 12.3 实测 12.00 差值:30.0"});
  EXPECT_EQ(first.Color().value, 256);
  EXPECT_EQ(second.Color().value, 256);
  EXPECT_TRUE(h.ui.opened.empty());
  // Esc before the first check point leaves the result file as it was.
  for (const char *command : {"heightshougong_Click", "heightzhidong_Click"}) {
    SCOPED_TRACE(command);
    h.Select({first, second});
    // Esc at the very first poll.
    h.ui.escAfterPolls = 0;
    h.Run(command);
    EXPECT_EQ(h.Report(), std::vector<std::string>{" 平地高程->原图 12.3 实测 12.00 差值:30.0"});
  }
}

}  // namespace
}  // namespace varnoth::qc
