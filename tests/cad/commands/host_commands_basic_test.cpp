// The everyday commands typed at the drawing window's command line.

#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cad/automation/host.h"
#include "cad/commands/command_line.h"
#include "host_fixture.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

class BasicCommands : public HostFixture {
 protected:
  Entity &At(size_t i) { return d().modelSpace().at(i); }
  bool Said(const std::string &text) const {
    for (const auto &t : interp.transcript)
      if (t.find(text) != std::string::npos) return true;
    return false;
  }
};

void ExpectPoint(const Point3 &p, double x, double y, double z = 0) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
  EXPECT_NEAR(p.z, z, 1e-9);
}

TEST_F(BasicCommands, LineSegmentsCloseUndoAndRelativePoints) {
  const double r = 100 * std::sqrt(0.5);
  struct Case {
    const char *input;
    std::vector<std::array<double, 4>> lines;
  } cases[] = {
      {"line 0,0 10,0 10,10 c ", {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 0}}},
      {"line 0,0 10,0 10,10 u 5,5  ", {{0, 0, 10, 0}, {10, 0, 5, 5}}},
      {"line 1,1 @10,0 @0,2  ", {{1, 1, 11, 1}, {11, 1, 11, 3}}},
      {"line 0,0 10,0 \x1b", {{0, 0, 10, 0}}},
      // Close needs two segments; "c" after one is not a point.
      {"line 0,0 10,0 c 0,5  ", {{0, 0, 10, 0}, {10, 0, 0, 5}}},
      {"line 0,0 10,0 u u ", {}},
      // Polar points: distance<angle, degrees counter-clockwise from the X axis.
      {"line 0,0 @100<45 @10<-90  ", {{0, 0, r, r}, {r, r, r, r - 10}}},
      {"line 5,5 100<180 @2<90  ", {{5, 5, -100, 0}, {-100, 0, -100, 2}}},
      // "@" at the first point: the last point entered.
      {"line 3,4 @1,0  line @ @0,2  ", {{3, 4, 4, 4}, {4, 4, 4, 6}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    while (Count() > 0) d().erase(At(0));
    doc->SendCommand(c.input);
    ASSERT_EQ(Count(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      auto *l = as<Line>(&At(i));
      ASSERT_NE(l, nullptr);
      ExpectPoint(l->start(), c.lines[i][0], c.lines[i][1]);
      ExpectPoint(l->end(), c.lines[i][2], c.lines[i][3]);
    }
  }
  // U takes the whole LINE command back.
  while (Count() > 0) d().erase(At(0));
  doc->SendCommand("line 0,0 1,0 1,1  ");
  ASSERT_EQ(Count(), 2u);
  doc->SendCommand("u ");
  EXPECT_EQ(Count(), 0u);
}

// The prompts after the base point carry the objects for the window to
// show following the cursor: moved for MOVE and COPY, turned for ROTATE.
TEST_F(BasicCommands, MoveCopyRotateDragTheSelection) {
  struct Recording : ScriptedInput {
    std::vector<std::pair<std::vector<std::uint64_t>, bool>> drags;
    InputAnswer Ask(const InputRequest &r) override {
      if (r.base) drags.emplace_back(r.drag, r.dragTurns);
      return ScriptedInput::Ask(r);
    }
  } recording;
  app.input = &recording;
  const std::uint64_t h = Ln(0, 0, 10, 0).handle();
  for (const char *command : {"move", "copy", "rotate"}) {
    SCOPED_TRACE(command);
    recording.drags.clear();
    recording.answers = {InputAnswer::Selection({h}), InputAnswer::AtPoint({0, 0, 0}),
                         InputAnswer::AtPoint({0, 5, 0}), InputAnswer::Enter()};
    doc->SendCommand(std::string(command) + "\n");
    ASSERT_FALSE(recording.drags.empty());
    const bool turns = std::string(command) == "rotate";
    EXPECT_EQ(recording.drags[0].first, std::vector<std::uint64_t>{h});
    EXPECT_EQ(recording.drags[0].second, turns);
  }
}

// 位移(D), or Enter, at the base point: the next point is the displacement.
TEST_F(BasicCommands, MoveAndCopyByADisplacement) {
  struct Case {
    const char *command, *answers;
    size_t count;  // lines afterwards
  } cases[] = {{"move", "d 5,0 ", 1}, {"move", " 5,0 ", 1}, {"copy", "D 5,0 ", 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.command) + c.answers);
    while (Count() > 0) d().erase(At(0));
    Line &l = Ln(0, 0, 10, 0);
    doc->SendCommand(std::string(c.command) + " " + H(l) + "  " + c.answers);
    ASSERT_EQ(Count(), c.count);
    ExpectPoint(as<Line>(&At(c.count - 1))->start(), 5, 0);
  }
}

TEST_F(BasicCommands, UndoNamesWhatItTookBack) {
  doc->SendCommand("line 0,0 1,0  ");
  doc->SendCommand("circle 5,5 1 ");
  doc->SendCommand("undo 2 ");
  EXPECT_EQ(Count(), 0u);
  EXPECT_TRUE(Said("放弃: CIRCLE LINE"));
  doc->SendCommand("undo 1 ");
  EXPECT_TRUE(Said("没有可放弃的操作。"));
}

TEST_F(BasicCommands, UndoGroupsAndMarks) {
  // Begin … End: the commands between are one step.
  doc->SendCommand("undo be ");
  doc->SendCommand("line 0,0 1,0  ");
  doc->SendCommand("circle 5,5 1 ");
  doc->SendCommand("undo e ");
  doc->SendCommand("line 0,0 0,1  ");
  doc->SendCommand("undo 2 ");
  EXPECT_EQ(Count(), 0u);
  EXPECT_TRUE(Said("放弃: LINE GROUP"));
  // Mark … Back: back to the mark, what came before stays.
  doc->SendCommand("line 0,0 1,0  ");
  doc->SendCommand("undo m ");
  doc->SendCommand("circle 5,5 1 ");
  doc->SendCommand("circle 6,6 1 ");
  doc->SendCommand("undo b ");
  EXPECT_EQ(Count(), 1u);
  EXPECT_TRUE(Said("放弃: CIRCLE CIRCLE"));
  // Back without a mark asks before taking everything back.
  doc->SendCommand("undo b n ");
  EXPECT_EQ(Count(), 1u);
  doc->SendCommand("undo b y ");
  EXPECT_EQ(Count(), 0u);
  EXPECT_TRUE(Said("所有操作都已放弃。"));
}

TEST_F(BasicCommands, InsertQueryListsTheNamedBlocks) {
  d().addBlock("界址点");
  d().addBlock("控制点");
  interp.transcript.clear();
  doc->SendCommand("insert ? ");
  EXPECT_TRUE(Said("  界址点"));
  EXPECT_TRUE(Said("  控制点"));
  EXPECT_TRUE(Said("块数: 2"));  // the spaces are not blocks to insert
  EXPECT_EQ(Count(), 0u);
}

TEST_F(BasicCommands, LayerQueryListsLayersWithTheirState) {
  doc->SendCommand("layer n 界址线\noff 界址线 lo 界址线  ");
  interp.transcript.clear();
  doc->SendCommand("layer ? *  ");
  EXPECT_TRUE(Said("图层名"));
  bool zero = false, parcel = false;
  for (const auto &t : interp.transcript) {
    zero = zero || (t.rfind("0 ", 0) == 0 && t.find("开 当前") != std::string::npos);
    parcel = parcel || (t.rfind("界址线", 0) == 0 && t.find("关 锁定") != std::string::npos);
  }
  EXPECT_TRUE(zero);
  EXPECT_TRUE(parcel);
}

TEST_F(BasicCommands, CirclesAndArcs) {
  struct Case {
    const char *input;
    EntityKind kind;
    double cx, cy, r;
    double start = 0, end = 0;  // degrees, arcs only
  } cases[] = {
      {"circle 1,2 5 ", EntityKind::Circle, 1, 2, 5},
      {"circle 1,2 d 10 ", EntityKind::Circle, 1, 2, 5},
      {"circle 1,2 4,6 ", EntityKind::Circle, 1, 2, 5},
      {"circle 3p 0,0 2,0 1,1 ", EntityKind::Circle, 1, 0, 1},
      {"circle 2p 0,0 4,0 ", EntityKind::Circle, 2, 0, 2},
      {"arc 1,0 0,1 -1,0 ", EntityKind::Arc, 0, 0, 1, 0, 180},
      // Picked clockwise: the same arc, its ends swapped.
      {"arc -1,0 0,1 1,0 ", EntityKind::Arc, 0, 0, 1, 0, 180},
      {"arc 0,-5 5,0 0,5 ", EntityKind::Arc, 0, 0, 5, 270, 90},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    const size_t before = Count();
    doc->SendCommand(c.input);
    ASSERT_EQ(Count(), before + 1);
    Entity &e = At(before);
    ASSERT_EQ(e.kind(), c.kind);
    if (auto *ci = as<Circle>(&e)) {
      ExpectPoint(ci->center(), c.cx, c.cy);
      EXPECT_NEAR(ci->radius(), c.r, 1e-9);
    } else {
      auto *a = as<Arc>(&e);
      ExpectPoint(a->center(), c.cx, c.cy);
      EXPECT_NEAR(a->radius(), c.r, 1e-9);
      auto deg = [](double r) { return std::fmod(r * 180 / M_PI + 360, 360.0); };
      EXPECT_NEAR(deg(a->startAngle()), c.start, 1e-9);
      EXPECT_NEAR(deg(a->endAngle()), c.end, 1e-9);
    }
  }
  // Bad answers add nothing.
  const size_t before = Count();
  doc->SendCommand("arc 0,0 1,1 2,2 ");
  doc->SendCommand("circle 0,0 -3 \x1b");
  EXPECT_EQ(Count(), before);
  EXPECT_TRUE(Said("三点共线"));
}

TEST_F(BasicCommands, CopyRepeatsUntilEnterAndExplodeReplaces) {
  Line &l = Ln(0, 0, 1, 0);
  const std::uint64_t h = l.handle();
  doc->SendCommand("copy " + H(l) + "  0,0 5,0 10,2  ");
  ASSERT_EQ(Count(), 3u);
  ExpectPoint(as<Line>(&At(1))->start(), 5, 0);
  ExpectPoint(as<Line>(&At(2))->end(), 11, 2);
  // Enter at the second point: the base point is the displacement.
  doc->SendCommand("copy " + HandentText(handleText(h)) + "  2,3  ");
  ASSERT_EQ(Count(), 4u);
  ExpectPoint(as<Line>(&At(3))->start(), 2, 3);

  auto &lw = d().add<LwPolyline>("LWPOLYLINE");
  lw.setVertices({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  lw.setClosed(true);
  lw.setLayer("JZD");
  const std::uint64_t ph = lw.handle();
  interp.transcript.clear();
  doc->SendCommand("explode " + H(lw) + " " + HandentText(handleText(h)) + "  ");
  EXPECT_EQ(d().handleToObject(ph), nullptr);
  EXPECT_NE(d().handleToObject(h), nullptr);  // a line cannot be exploded
  ASSERT_EQ(Count(), 8u);
  for (size_t i = 4; i < 8; ++i) {
    EXPECT_EQ(At(i).kind(), EntityKind::Line);
    EXPECT_EQ(At(i).layer(), "JZD");
  }
  EXPECT_TRUE(Said("1 个对象无法分解。"));
  // 退出(E) ends the copies as Enter does: the next word is a command again.
  doc->SendCommand("copy " + HandentText(handleText(h)) + "  0,0 7,0 e line 0,5 1,5  ");
  ASSERT_EQ(Count(), 10u);
  ExpectPoint(as<Line>(&At(8))->start(), 7, 0);
  ExpectPoint(as<Line>(&At(9))->start(), 0, 5);
}

TEST_F(BasicCommands, DistIdAndList) {
  struct Case {
    std::string input;
    std::vector<std::string> said;
  } cases[] = {
      // X east, Y north; angles counter-clockwise from east.
      {"dist 0,0 3,4 ",
       {"距离 = 5.0000，XY 平面中的倾角 = 53，与 XY 平面的夹角 = 0",
        "X 增量 = 3.0000，Y 增量 = 4.0000，Z 增量 = 0.0000"}},
      {"dist 10,10 10,0 ", {"XY 平面中的倾角 = 270", "X 增量 = 0.0000，Y 增量 = -10.0000"}},
      {"dist 0,0,0 0,0,2 ", {"距离 = 2.0000，XY 平面中的倾角 = 0，与 XY 平面的夹角 = 90"}},
      {"id 1.5,2,3 ", {"X = 1.5000     Y = 2.0000     Z = 3.0000"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    interp.transcript.clear();
    doc->SendCommand(c.input);
    for (const auto &s : c.said) EXPECT_TRUE(Said(s)) << s;
  }
  Line &l = Ln(0, 0, 3, 4);
  l.setLayer("DLSS");
  auto &c = d().add<Circle>("CIRCLE");
  c.setCenter({1, 1, 0});
  c.setRadius(2);
  // A text without its style group has the default style, as the table spells it.
  d().tableEntry("STYLE", "STANDARD")->set(2, "Standard", "AcDbSymbolTableRecord");
  auto &t = d().add<Text>("TEXT");
  t.setText("路");
  t.setHeight(2);
  interp.transcript.clear();
  doc->SendCommand("list " + H(l) + " " + H(c) + " " + H(t) + "  ");
  for (const std::string &s :
       std::vector<std::string>{"LINE    图层: \"DLSS\"", "句柄 = " + l.handleText(),
                                "长度 = 5.0000", "在 XY 平面中的角度 = 53", "CIRCLE", "半径 2.0000",
                                "面积 12.5664", "样式 = \"Standard\""})
    EXPECT_TRUE(Said(s)) << s;
  // Inquiries leave the drawing unmodified and make no undo step.
  EXPECT_TRUE(doc->Saved());
}

TEST_F(BasicCommands, SaveNamesANewDrawingThenSavesInPlace) {
  const fs::path dir = fs::temp_directory_path() / ("varnoth-basic-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "图1.dxf";
  Ln(0, 0, 1, 1);
  doc->MarkModified();
  doc->SendCommand("qsave " + file.string() + "\r");
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(doc->FullName(), file.string());
  EXPECT_TRUE(doc->Saved());
  doc->SendCommand("line 0,0 5,5  ");
  EXPECT_FALSE(doc->Saved());
  doc->SendCommand("_qsave ");
  EXPECT_TRUE(doc->Saved());
  EXPECT_EQ(Drawing::read(file)->modelSpace().size(), 2u);

  // A new drawing goes through the window's Save As when there is one.
  Document *other = app.GetDocuments().Add().value;
  int asked = 0;
  interp.saveAs = [&](Document &d) {
    ++asked;
    return d.SaveAs((dir / "另存.dxf").string()).ok();
  };
  other->SendCommand("save ");
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(fs::exists(dir / "另存.dxf"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace varnoth::cad
