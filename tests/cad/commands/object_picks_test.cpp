// The prompts of the host's commands that take objects, answered as the
// drawing window answers them: picks with their points, windows that catch
// nothing, picks on nothing, and what each prompt offers besides.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "cad/automation/host.h"
#include "cad/commands/command_line.h"
#include "host_fixture.h"

namespace varnoth::cad {
namespace {

class ObjectPicks : public HostFixture {
 public:
  bool Said(const std::string &text) const {
    return std::find(interp.transcript.begin(), interp.transcript.end(), text) !=
           interp.transcript.end();
  }
  bool Asked(const std::string &prompt) const {
    return std::find(input.prompts.begin(), input.prompts.end(), prompt) != input.prompts.end();
  }
  template <class T>
  T *Get(std::uint64_t handle) {
    return as<T>(dynamic_cast<Entity *>(d().handleToObject(handle)));
  }
  static InputAnswer PickAt(const Entity &e, double x, double y) {
    return InputAnswer::Pick(e.handle(), Point3{x, y, 0});
  }
  static InputAnswer Nothing(double x, double y) { return InputAnswer::Pick(0, Point3{x, y, 0}); }
};

// A window or crossing that catches nothing is a step that found nothing:
// "找到 0 个", and the prompt goes on, for ERASE and MOVE alike.
TEST_F(ObjectPicks, AWindowThatCatchesNothingFindsNothingAndTheSelectionGoesOn) {
  Line &a = Ln(0, 0, 10, 0);
  Line &b = Ln(0, 5, 10, 5);
  const std::uint64_t ha = a.handle(), hb = b.handle();
  input.answers = {InputAnswer::SelectionStep({ha}), InputAnswer::SelectionStep({}),
                   InputAnswer::SelectionStep({hb}), InputAnswer::Enter()};
  doc->SendCommand("erase\r");
  EXPECT_EQ(d().handleToObject(ha), nullptr);
  EXPECT_EQ(d().handleToObject(hb), nullptr);
  EXPECT_TRUE(Said("找到 0 个"));
  EXPECT_TRUE(Said("找到 1 个，总计 2 个"));

  Line &c = Ln(0, 0, 1, 0);
  input.answers = {InputAnswer::SelectionStep({}), InputAnswer::SelectionStep({c.handle()}),
                   InputAnswer::Enter(), InputAnswer::AtPoint({0, 0, 0}),
                   InputAnswer::AtPoint({5, 5, 0})};
  doc->SendCommand("move\r");
  EXPECT_EQ(c.start(), (Point3{5, 5, 0}));
  EXPECT_TRUE(input.answers.empty());
}

// At every prompt for one object a pick on nothing says so and asks again;
// the pick after it does the command's work.
TEST_F(ObjectPicks, APickOnNothingSaysSoAndAsksAgain) {
  struct Case {
    const char *command;
    std::string prompt;
    long asked;                                           // how often the prompt is asked
    std::function<std::deque<InputAnswer>(Line &)> then;  // the answers after the miss
    std::function<void(ObjectPicks &, std::uint64_t)> check;
  };
  const Case cases[] = {
      {"_offset\r1\r", "选择要偏移的对象，或 [退出(E)/放弃(U)] <退出>:", 3,
       [](Line &l) {
         return std::deque<InputAnswer>{PickAt(l, 5, 0), InputAnswer::AtPoint({5, 3, 0}),
                                        InputAnswer::Text("e")};
       },
       [](ObjectPicks &t, std::uint64_t) {
         const auto *made = as<Line>(&t.Last());
         ASSERT_NE(made, nullptr);
         EXPECT_EQ(made->start(), (Point3{0, 1, 0}));
         // 退出(E) ends the command: nothing more is asked.
         EXPECT_EQ(t.input.prompts.back(), "选择要偏移的对象，或 [退出(E)/放弃(U)] <退出>:");
       }},
      {"_break\r", "选择对象:", 2,
       [](Line &l) {
         return std::deque<InputAnswer>{PickAt(l, 4, 0), InputAnswer::AtPoint({6, 0, 0})};
       },
       [](ObjectPicks &t, std::uint64_t h) {
         EXPECT_EQ(t.Get<Line>(h)->end(), (Point3{4, 0, 0}));
         EXPECT_EQ(as<Line>(&t.Last())->start(), (Point3{6, 0, 0}));
       }},
      {"pedit\r", "选择多段线:", 2,
       [](Line &l) {
         return std::deque<InputAnswer>{PickAt(l, 5, 0), InputAnswer::Text("y"),
                                        InputAnswer::Enter()};
       },
       [](ObjectPicks &t, std::uint64_t h) {
         EXPECT_EQ(t.d().handleToObject(h), nullptr);
         EXPECT_EQ(t.Last().kind(), EntityKind::LwPolyline);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    interp.transcript.clear();
    input.prompts.clear();
    Line &l = Ln(0, 0, 10, 0);
    const std::uint64_t h = l.handle();
    input.answers = c.then(l);
    input.answers.push_front(Nothing(50, 50));
    doc->SendCommand(c.command);
    EXPECT_TRUE(Said("未选择对象。"));
    EXPECT_EQ(std::count(input.prompts.begin(), input.prompts.end(), c.prompt), c.asked);
    EXPECT_TRUE(input.answers.empty());
    c.check(*this, h);
  }
}

// The point BREAK's object is picked at is the first break point, as CAD
// takes it; the next is the second.
TEST_F(ObjectPicks, BreakBreaksFromWhereTheObjectIsPicked) {
  Line &l = Ln(0, 0, 40, 0);
  const std::uint64_t h = l.handle();
  input.answers = {PickAt(l, 25, 0), InputAnswer::AtPoint({32, 0, 0}, false)};
  doc->SendCommand("break\r");
  EXPECT_EQ(Get<Line>(h)->end(), (Point3{25, 0, 0}));
  EXPECT_EQ(as<Line>(&Last())->start(), (Point3{32, 0, 0}));
  EXPECT_FALSE(Asked("指定第一个打断点:"));
  // 第一点(F) asks both points still; a handle typed takes the next answer
  // as the first point.
  Line &m = Ln(0, 10, 40, 10);
  doc->SendCommand("break\r" + H(m) + "\r1,10\r2,10\r");
  EXPECT_EQ(m.end(), (Point3{1, 10, 0}));
  Line &n = Ln(0, 20, 40, 20);
  input.answers = {PickAt(n, 25, 20), InputAnswer::Text("f"), InputAnswer::AtPoint({3, 20, 0}),
                   InputAnswer::AtPoint({4, 20, 0})};
  doc->SendCommand("break\r");
  EXPECT_EQ(n.end(), (Point3{3, 20, 0}));
}

// TRIM trims the part picked; 放弃(U) takes back the last trim, and says so
// once there is none left.
TEST_F(ObjectPicks, TrimTrimsThePickAndUTakesItBack) {
  Line &across = Ln(0, 0, 10, 0);
  Ln(5, -5, 5, 5);
  const std::uint64_t h = across.handle();
  input.answers = {InputAnswer::Enter(), PickAt(across, 8, 0)};
  doc->SendCommand("trim\r");
  ASSERT_NE(Get<Line>(h), nullptr);
  EXPECT_EQ(Get<Line>(h)->end(), (Point3{5, 0, 0}));
  doc->SendCommand("u\r");
  ASSERT_NE(Get<Line>(h), nullptr);
  EXPECT_EQ(Get<Line>(h)->end(), (Point3{10, 0, 0}));

  input.answers = {InputAnswer::Enter(),        PickAt(*Get<Line>(h), 8, 0), InputAnswer::Text("u"),
                   PickAt(*Get<Line>(h), 2, 0), InputAnswer::Text("u"),      InputAnswer::Text("u"),
                   InputAnswer::Enter()};
  doc->SendCommand("trim\r");
  ASSERT_NE(Get<Line>(h), nullptr);
  EXPECT_EQ(Get<Line>(h)->start(), (Point3{0, 0, 0}));
  EXPECT_EQ(Get<Line>(h)->end(), (Point3{10, 0, 0}));
  EXPECT_TRUE(Said("命令已完全放弃。"));
  EXPECT_FALSE(Said("无效选择。"));
  EXPECT_TRUE(input.answers.empty());
}

// CHANGE's change point: a line's nearest end moves to it, a circle passes
// through it, a text and a block are placed there and asked the rest, the
// present values offered.
TEST_F(ObjectPicks, ChangeMovesWhatItsChangePointMoves) {
  Line &l = Ln(0, 0, 10, 0);
  auto &c = d().add<Circle>("CIRCLE");
  c.setCenter({20, 0, 0});
  c.setRadius(1);
  auto &t = d().add<Text>("TEXT");
  t.setText("旧");
  t.setPosition({1, 1, 0});
  t.setHeight(2.5);
  d().addBlock("TREE");
  auto &in = d().add<Insert>("INSERT");
  in.setBlockName("TREE");
  in.setPosition({3, 3, 0});
  input.answers = {InputAnswer::Enter(), InputAnswer::Text("5"), InputAnswer::Text("30"),
                   InputAnswer::Text("新 文字"), InputAnswer::Text("90")};
  doc->SendCommand("change\r" + H(l) + "\r" + H(c) + "\r" + H(t) + "\r" + H(in) + "\r\r20,20\r");
  EXPECT_EQ(l.start(), (Point3{0, 0, 0}));
  EXPECT_EQ(l.end(), (Point3{20, 20, 0}));
  EXPECT_DOUBLE_EQ(c.radius(), std::hypot(0.0, 20.0));
  EXPECT_EQ(t.position(), (Point3{20, 20, 0}));
  EXPECT_EQ(t.height(), 5);
  EXPECT_EQ(t.real(50), 30);
  EXPECT_EQ(t.text(), "新 文字");
  EXPECT_EQ(in.position(), (Point3{20, 20, 0}));
  EXPECT_NEAR(in.real(50), 90, 1e-9);
  EXPECT_EQ(input.prompts,
            (std::vector<std::string>{
                "输入新文字样式 <STANDARD>:", "指定新高度 <2.5>:", "指定新的旋转角度 <0>:",
                "输入新文字 <旧>:", "指定新的块旋转角度 <0>:"}));
}

// LAYER S's default takes the layer of an object picked, and goes on with
// the options.
TEST_F(ObjectPicks, LayerSetTakesTheLayerOfAnObjectPicked) {
  doc->GetLayers().Add("路");
  Line &l = Ln(0, 0, 10, 0);
  l.setLayer("路");
  input.answers = {Nothing(50, 50), PickAt(l, 5, 0), InputAnswer::Enter()};
  doc->SendCommand("layer\rs\r\r");
  EXPECT_EQ(doc->ActiveLayer().value, "路");
  EXPECT_TRUE(Said("未选择对象。"));
  EXPECT_TRUE(input.answers.empty());
}

// WIPEOUT's default 多段线(P) makes the wipeout of a closed polyline picked,
// and erases it when asked to; an open one is refused and asked again.
TEST_F(ObjectPicks, WipeoutTakesAClosedPolyline) {
  LwPolyline &open = Lw({{0, 0}, {4, 0}, {4, 3}});
  LwPolyline &closed = Lw({{0, 0}, {4, 0}, {4, 3}, {0, 3}}, true);
  const std::uint64_t hc = closed.handle();
  doc->SendCommand("wipeout\r\r" + H(open) + "\r" + H(closed) + "\ry\r");
  EXPECT_TRUE(Said("多段线必须闭合，且只由直线段组成。"));
  EXPECT_EQ(Last().type(), "WIPEOUT");
  EXPECT_EQ(Last().str(91), "5");
  EXPECT_EQ(d().handleToObject(hc), nullptr);
  LwPolyline &kept = Lw({{0, 0}, {4, 0}, {4, 3}, {0, 3}}, true);
  doc->SendCommand("wipeout\rp\r" + H(kept) + "\r\r");
  EXPECT_EQ(Last().type(), "WIPEOUT");
  EXPECT_NE(d().handleToObject(kept.handle()), nullptr);
}

}  // namespace
}  // namespace varnoth::cad
