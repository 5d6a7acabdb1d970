// The map checks end to end through their registered procedures, on small
// drawings made in the test with the CASS stand-in tables.

#include <gtest/gtest.h>

#include "cad/automation/acad_link.h"
#include "common/textfile.h"
#include "qc_host.h"

namespace varnoth::qc {
namespace {

using test::QcHost;
namespace fs = std::filesystem;
// A 10 by 10 square as flat x, y pairs, shared by most drawings here.
const std::vector<double> kSquare{0, 0, 10, 0, 10, 10, 0, 10};

// Logs every progress call as text, so a test can compare the whole sequence of range, steps and
// clear.
struct RecordedBar : ProgressBar {
  std::vector<std::string> log;
  void SetRange(int a, int b) override {
    log.push_back("range " + std::to_string(a) + " " + std::to_string(b));
  }
  void SetValue(int v) override { log.push_back("value " + std::to_string(v)); }
  void Clear() override { log.push_back("clear"); }
};

// Command1 moves an entity whose code the table gives to another layer onto its layer name plus
// "_1". Sub-codes with "-1", codes missing from the table, entities without a code, and layer
// "other" all stay.
TEST(Command1, MovesEntitiesOffTheirLayer) {
  QcHost h;
  auto stays = h.Poly("JMD", kSquare, "141101");
  auto moves = h.Poly("DLSS", kSquare, "141101");
  auto sub = h.Poly("JMD", kSquare, "141101-1");
  auto unlisted = h.Poly("DLSS", kSquare, "999999");
  auto bare = h.Poly("JMD", kSquare);
  auto outside = h.Poly("other", kSquare, "141101");
  RecordedBar bar;
  Command1_Click(h.session, bar);
  EXPECT_EQ(QcHost::Layer(stays), "JMD");
  EXPECT_EQ(QcHost::Layer(moves), "DLSS_1");
  EXPECT_EQ(QcHost::Layer(sub), "JMD");
  EXPECT_EQ(QcHost::Layer(unlisted), "DLSS");
  EXPECT_EQ(QcHost::Layer(bare), "JMD");
  EXPECT_EQ(QcHost::Layer(outside), "other");
  // The range is 1 to 5, with one step for each of five entities, then a clear.
  const std::vector<std::string> progress{"range 1 5", "value 1", "value 2", "value 3",
                                          "value 4",   "value 5", "clear"};
  EXPECT_EQ(bar.log, progress);
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.messages[0].text,
            "程序已处理完成！\r请注意检查图层中后带_1的地物属性数据是否正确。");

  // A second run finds nothing more; through the registry, without a window.
  h.Run(1);
  EXPECT_EQ(QcHost::Layer(moves), "DLSS_1");
  EXPECT_EQ(h.ui.messages.size(), 2u);
}

TEST(Command1, EscStopsAndMissingTableChangesNothing) {
  QcHost h;
  auto first = h.Poly("DLSS", kSquare, "141101");
  auto second = h.Poly("DLSS", kSquare, "141101");
  // Esc after the first poll: the first entity is moved, the second is not, and the only message
  // is the interruption notice.
  h.ui.escAfterPolls = 1;
  h.Run(1);
  EXPECT_EQ(QcHost::Layer(first), "DLSS_1");
  EXPECT_EQ(QcHost::Layer(second), "DLSS");
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.messages[0].text, "被用户中断！");

  QcHost m;
  auto e = m.Poly("DLSS", kSquare, "141101");
  // With no path set, commands 1 and 7 each show the path message. Its first line is
  // kNoWorkDefText and it names work.def.
  m.settings.SaveCsSet("CASSPATH=", "");
  m.Run(1);
  m.Run(7);
  EXPECT_EQ(QcHost::Layer(e), "DLSS");
  ASSERT_EQ(m.ui.messages.size(), 2u);
  EXPECT_EQ(m.ui.messages[0].title, "设定路径");
  EXPECT_EQ(m.ui.messages[0].text.substr(0, m.ui.messages[0].text.find('\n')), kNoWorkDefText);
  EXPECT_NE(m.ui.messages[0].text.find("work.def"), std::string::npos);
}

TEST(Command1, DamagedCodeTablesAreSaidAndNothingMoves) {
  // Each damaged work.def is reported under the path title, naming the problem or the failing
  // line, and no entity moves.
  const struct {
    const char *name;
    std::string bytes;
    const char *says;
  } cases[] = {
      {"empty", "", "代码表为空或格式不对"},
      {"NUL bytes", std::string(64, '\0'), "第1行"},
      {"no commas", "JMD JMD\r\nDLSS DLSS\r\n", "代码表为空或格式不对"},
      {"not GBK", "141101,JMD\r\n\x81\x20\r\n", "第2行"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QcHost h;
    const fs::path cass = h.root / "cass";
    fs::create_directories(cass / "system");
    WriteBytes(cass / "system" / "work.def", c.bytes);
    h.settings.SaveCsSet("CASSPATH=", cass.string());
    auto e = h.Poly("DLSS", kSquare, "141101");
    h.Run(1);
    EXPECT_EQ(QcHost::Layer(e), "DLSS");
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].title, "设定路径");
    EXPECT_NE(h.ui.messages[0].text.find(c.says), std::string::npos) << h.ui.messages[0].text;
    EXPECT_NE(h.ui.messages[0].text.find("work.def"), std::string::npos);
  }
}

TEST(Command1, NoHostGivesTheStandardMessage) {
  QcHost h(false);
  for (int n = 1; n <= 8; ++n) h.Run(n);
  // Command8 reports three times (its two repairs and itself).
  EXPECT_EQ(h.ui.messages.size(), 10u);
  for (const auto &m : h.ui.messages) EXPECT_EQ(m.text, cad::kNoHostText);
}

TEST(Command7, AuditsLayerAssist) {
  QcHost h;
  auto a = h.Poly("ASSIST", kSquare, "211100");
  auto b = h.Poly("ASSIST", kSquare, "211100");
  // A code absent from the table, and a missing code, both send the entity to layer 0. Codes found
  // in the table stay on ASSIST.
  auto c = h.Poly("ASSIST", kSquare, "999999");
  auto d = h.Poly("ASSIST", kSquare);
  auto other = h.Poly("JMD", kSquare, "999999");
  h.Select({a, b, c, d, other});
  h.Run(7);
  EXPECT_EQ(QcHost::Layer(a), "ASSIST");
  EXPECT_EQ(QcHost::Layer(b), "ASSIST");
  EXPECT_EQ(QcHost::Layer(c), "0");
  EXPECT_EQ(QcHost::Layer(d), "0");
  EXPECT_EQ(QcHost::Layer(other), "JMD");
  const auto report = ReadLines(h.paths.resultFile());
  // The report lists each found code with its name, then unknown codes, then the count of entities
  // without a code.
  ASSERT_EQ(report.size(), 9u);
  EXPECT_EQ(report[1], "----稻田211100");
  EXPECT_EQ(report[3], "----999999");
  EXPECT_EQ(report[4], "3.*********图形中存在无属性地物个数：1");
  EXPECT_EQ(h.ui.opened, std::vector<std::string>{h.paths.resultFile().string()});
  ASSERT_GE(h.shell.shown.size(), 2u);
  // The status shown before last is 100% of the four ASSIST entities.
  EXPECT_EQ(h.shell.shown[h.shell.shown.size() - 2], "100%[共4]");
  EXPECT_EQ(h.shell.title, "主窗口");

  // Nothing selected: three lines.
  h.Select({});
  h.Run(7);
  // With nothing selected the report still has its three fixed lines and is opened again.
  EXPECT_EQ(ReadLines(h.paths.resultFile()).size(), 3u);
  EXPECT_EQ(h.ui.opened.size(), 2u);
}

TEST(Command8, OneStepQualityControl) {
  QcHost h;
  auto veg = h.Poly("gxyz", kSquare, "211300");
  auto vegSub = h.Poly("gxyz", kSquare, "211300-1");
  auto fence = h.Poly("JMD", kSquare, "144400-1");
  fence.SetLinetype("444");
  auto bareFence = h.Poly("JMD", kSquare);
  bareFence.SetLinetype("444");
  auto contour = h.Poly("dgx", kSquare);
  contour.SetColor(3);
  auto contourNote = h.Text("dgx", "120", 30, 30);
  auto steepContour = h.Poly("dgx", kSquare);
  h.doc->Linetypes().Add("10421");
  steepContour.SetLinetype("10421");
  auto old = h.Poly("lae", kSquare);
  auto height = h.Poly("laheight", kSquare);
  h.doc->GetLayers().Add("lab_1");
  h.doc->GetLayers().Add("LAX");
  auto repair = h.Poly("lab_1", kSquare);
  auto lax = h.Poly("LAX", kSquare);
  auto point = h.doc->GetModelSpace().AddPoint({1, 1, 0}).value;
  point.SetLayer("JMD");
  auto village = h.Text("zj", "张家村", 0, 0);
  auto park = h.Text("zj", " 人民公园 ", 0, 5);
  auto small = h.Text("zj", "李村", 0, 10);
  auto number = h.Text("zj", "三号楼12", 0, 15);
  auto elsewhere = h.Text("JMD", "王家村", 0, 20);
  auto garden = h.Text("zj", "新区花园", 0, 25);
  // The answers are consumed in this order by the prompts of the run.
  h.Say("");                                           // assistfz: empty counts as 1
  h.Say("y");                                          // 人民公园
  h.input.answers.push_back(cad::InputAnswer::Esc());  // 新区花园 keeps its size
  h.Run(8);
  EXPECT_EQ(QcHost::Layer(veg), "ASSIST");
  // Only the bare vegetation code moves to ASSIST; the sub-code stays on gxyz.
  EXPECT_EQ(QcHost::Layer(vegSub), "gxyz");
  // Codes come back only where lost, and contour codes only to curves.
  EXPECT_EQ(QcHost::Code(fence), "144400-1");
  // The fence that kept its code is untouched, while the one with linetype 444 and no code gets
  // 144400.
  EXPECT_EQ(QcHost::Code(bareFence), "144400");
  // Colour 3 on dgx gets 201102, and the note text on the same layer gets no code.
  EXPECT_EQ(QcHost::Code(contour), "201102");
  EXPECT_EQ(QcHost::Code(contourNote), "<none>");
  EXPECT_EQ(QcHost::Code(steepContour), "201101");  // the contour row comes last
  EXPECT_EQ(QcHost::Layer(old), "JMD");
  EXPECT_EQ(QcHost::Layer(height), "gcd");  // made, the drawing lacked it
  EXPECT_EQ(QcHost::Layer(repair), "lab_1");
  EXPECT_EQ(QcHost::Layer(lax), "LAX");
  // The point on JMD is deleted.
  EXPECT_FALSE(point.valid());
  // Texts on zj are reset to height 1.75 and width 1.0 only for 张家村 and for the confirmed 人民公园.
  // 新区花园 is kept by Esc, and the others stay at 1.0.
  EXPECT_DOUBLE_EQ(village.Height().value, 1.75);
  EXPECT_DOUBLE_EQ(village.ScaleFactor().value, 1.0);
  EXPECT_DOUBLE_EQ(park.Height().value, 1.75);
  EXPECT_DOUBLE_EQ(small.Height().value, 1.0);
  EXPECT_DOUBLE_EQ(number.Height().value, 1.0);
  EXPECT_DOUBLE_EQ(elsewhere.Height().value, 1.0);
  EXPECT_DOUBLE_EQ(garden.Height().value, 1.0);
  EXPECT_TRUE(h.Said("处理[厂名/村名]:张家村\r\n"));
  EXPECT_TRUE(h.Said("[植被填充层处理]\r\n"));
  EXPECT_TRUE(h.Said("OK！已恢复以上地物所丢失的属性。"));
  EXPECT_EQ(h.input.commandLine.back(), "\r操作结束。");
  const std::vector<std::string> asked(h.input.prompts.end() - 2, h.input.prompts.end());
  EXPECT_NE(asked[0].find("是否将[ 人民公园 ]更改为高1.75、宽1.0Y/N/<N>"), std::string::npos);
}

TEST(Command2, ReviewsOpenHouses) {
  QcHost h;
  auto closed = h.Poly("JMD", kSquare, "141101", true);
  auto sub = h.Poly("JMD", {0, 0, 5, 5}, "141101-1");
  auto toDelete = h.Poly("JMD", {0, 0, 5, 5}, "141101");
  auto flagged = h.Poly("JMD", {3, 4, 5, 5}, "141111");
  auto layered = h.Poly("JMD", {0, 0, 5, 5}, "141500");
  auto manual = h.Poly("JMD", {0, 0, 5, 5}, "141200");
  auto after = h.Poly("JMD", {0, 0, 5, 5}, "141300");
  h.Select({closed, sub, toDelete, flagged, layered, manual, after});
  // These answers are taken in order by the per-house prompts; REGEN among them is sent to the
  // drawing as a command.
  for (const char *a : {"d", "", "", "f", "m", "REGEN", "x", "o"}) h.Say(a);
  const long before = h.doc->GetModelSpace().Count();
  h.Run(2);
  // The closed house is recoloured 7, and the sub-code house is left alone.
  EXPECT_EQ(closed.Color().value, 7);
  EXPECT_NE(sub.Color().value, 7);
  EXPECT_FALSE(toDelete.valid());
  EXPECT_EQ(flagged.Color().value, 1);
  // The flagged house gets colour 1, width 0.05 and linetype ByLayer, plus a flag line from (3, 0)
  // to its first vertex.
  EXPECT_DOUBLE_EQ(flagged.ConstantWidth().value, 0.05);
  EXPECT_EQ(flagged.Linetype().value, "ByLayer");
  const auto flag = h.doc->GetModelSpace().Items().back();
  EXPECT_EQ(flag.Coordinates().value, (std::vector<double>{3, 0, 0, 3, 4, 0}));
  EXPECT_EQ(QcHost::Layer(layered), "LAP");
  EXPECT_DOUBLE_EQ(layered.ConstantWidth().value, 0);
  EXPECT_EQ(h.doc->sentCommands().size(), 1u);
  EXPECT_EQ(h.doc->sentCommands()[0], "REGEN\r");
  // One deleted, one flag line drawn.
  EXPECT_EQ(h.doc->GetModelSpace().Count(), before);
  EXPECT_EQ(h.input.commandLine.back(), "\r已完成,共处理5个");
  EXPECT_EQ(QcHost::Layer(after), "JMD");
}

TEST(Command3, FlagsHousesWhoseNoteDoesNotMatch) {
  QcHost h;
  auto brick = h.Poly("JMD", kSquare, "141121", true);
  // Brick with a 砖 note matches. A floor digit inside does not spoil the match.
  h.Text("JMD", "砖", 2, 2);
  h.Text("JMD", "3", 5, 5);
  auto wrong = h.Poly("JMD", {20, 0, 30, 0, 30, 10, 20, 10}, "141121", true);
  h.Text("JMD", "砼", 22, 2);
  auto floors = h.Poly("JMD", {40, 0, 50, 0, 50, 10, 40, 10}, "141111", true);
  h.Text("JMD", "砼3", 42, 2);
  auto empty = h.Poly("JMD", {60, 0, 70, 0, 70, 10, 60, 10}, "141121", true);
  auto oldStyle =
      h.doc->GetModelSpace().AddPolyline({80, 0, 0, 90, 0, 0, 90, 10, 0, 80, 10, 0}).value;
  oldStyle.SetLayer("JMD");
  oldStyle.SetClosed(true);
  // A plain polyline with the code stored on it is examined like the lightweight ones.
  cad::WriteCassCode(oldStyle, "141121");
  h.Text("JMD", "砼", 82, 2);
  // A text across the outline is not inside: only 砼 counts here.
  auto crossing = h.Poly("JMD", {100, 0, 110, 0, 110, 10, 100, 10}, "141121", true);
  h.Text("JMD", "砖", 109.5, 5);
  h.Text("JMD", "砼", 102, 2);
  // A lightweight outline of three vertices is not examined.
  auto triangle = h.Poly("JMD", {120, 0, 130, 0, 125, 8}, "141121", true);
  h.Text("JMD", "砼", 124, 2);
  h.Select({brick, wrong, floors, empty, oldStyle, crossing, triangle});
  h.Run(3);
  EXPECT_EQ(crossing.Color().value, 1);
  EXPECT_NE(triangle.Color().value, 1);
  EXPECT_NE(brick.Color().value, 1);
  EXPECT_EQ(wrong.Color().value, 1);
  EXPECT_DOUBLE_EQ(wrong.ConstantWidth().value, 0.2);
  EXPECT_EQ(floors.Color().value, 1);
  EXPECT_NE(empty.Color().value, 1);
  EXPECT_EQ(oldStyle.Color().value, 1);
  // Four houses are drawn red with width 0.2: wrong, floors, oldStyle and crossing.
  EXPECT_EQ(h.input.commandLine.back(), "共找到4个不相符的房屋(红色)!");
}

TEST(Command4to6, HouseLineRepairs) {
  QcHost h;
  // Two vertices about 0.0028 apart: deleted. The 0.003 line and the three-vertex line stay.
  auto near = h.Poly("DLSS", {30, 40, 30.002, 40.002});
  auto apart = h.Poly("DLSS", {0, 0, 0.003, 0});
  auto three = h.Poly("DLSS", {0, 0, 0, 0, 0, 0});
  h.Select({near, apart, three});
  h.Run(4);
  EXPECT_FALSE(near.valid());
  EXPECT_TRUE(apart.valid());
  EXPECT_TRUE(three.valid());
  EXPECT_EQ(h.input.commandLine.back(), "共处理:1个");
  // The view went to a 20 by 20 window round its first vertex first.
  EXPECT_DOUBLE_EQ(h.doc->view.min.x, 20);
  EXPECT_DOUBLE_EQ(h.doc->view.min.y, 30);
  EXPECT_DOUBLE_EQ(h.doc->view.max.x, 40);
  EXPECT_DOUBLE_EQ(h.doc->view.max.y, 50);

  // 分层线配属性 on a drawing without the application: "SOUTH" is registered.
  EXPECT_FALSE(h.doc->RegisteredApplications().Item("South"));
  h.Select({apart, three});
  h.Run(5);
  // Command5 gives both selected lines the code 141101-1.
  EXPECT_EQ(QcHost::Code(apart), "141101-1");
  EXPECT_EQ(QcHost::Code(three), "141101-1");
  EXPECT_EQ(h.input.commandLine.back(), "已完成，共处理2个");

  // Command6 flags only code 141111 lines with linetype CONTINUOUS, drawing them red with width 1.
  // ByLayer linetype and other codes are skipped.
  auto shortLine = h.Poly("JMD", {0, 0, 1, 0, 1, 1}, "141111");
  shortLine.SetLinetype("CONTINUOUS");
  auto byLayer = h.Poly("JMD", {0, 0, 1, 0, 1, 1}, "141111");
  auto other = h.Poly("JMD", {0, 0, 1, 0, 1, 1}, "141161");
  other.SetLinetype("CONTINUOUS");
  h.Select({shortLine, byLayer, other});
  h.Run(6);
  EXPECT_EQ(shortLine.Color().value, 1);
  EXPECT_DOUBLE_EQ(shortLine.ConstantWidth().value, 1);
  EXPECT_NE(byLayer.Color().value, 1);
  EXPECT_NE(other.Color().value, 1);
  EXPECT_EQ(h.input.commandLine.back(), "已完成!红色的为检查小于3个点的房边线");
}

}  // namespace
}  // namespace varnoth::qc
