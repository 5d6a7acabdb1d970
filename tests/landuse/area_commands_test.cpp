#include "landuse/area_commands.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>

#include <filesystem>
#include <functional>
#include <string>

#include "../geodesy/geodesy_host.h"
#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "landuse/area_check_window.h"
#include "landuse/landuse.h"
#include "office/sheet_window.h"
#include "office/workbook.h"
#include "test_support.h"

namespace varnoth::landuse {
namespace {

namespace fs = std::filesystem;

class StubShell : public ShellWindow {
 public:
  bool hidden = false;
  void showMainWindow() override { hidden = false; }
  void hideMainWindow() override { hidden = true; }
  void showHintPanel(bool) override {}
  std::string caption() const override { return "Varnoth"; }
  void setCaption(const std::string &) override {}
  void bringToFront() override { hidden = false; }  // as the main window: shown first
  void popupMenu(const std::string &) override {}
  void refreshCaptions() override {}
};

// The session of the drawing-command tests (a scripted person, a running host
// with one new drawing), with a spreadsheet and a few helpers.
struct AreaHost : geodesy::test::GeodesyHost {
  office::Application excel;
  cad::EntityRef Square(double x, double y, double side, const std::string &layer = "0") {
    doc->GetLayers().Add(layer);
    auto e = doc->GetModelSpace().AddLightWeightPolyline(
        {x, y, x + side, y, x + side, y + side, x, y + side});
    e.value.SetClosed(true);
    e.value.SetLayer(layer);
    return e.value;
  }
  void Answer(const std::string &line) {
    input.answers.push_back(*cad::ScriptedInput::Parse(line));
  }
  void Select(const std::vector<cad::EntityRef> &es) {
    std::string line = "select";
    for (const auto &e : es) line.append(" ").append(e.Handle());
    Answer(line);
  }
};

TEST(AreaCommands, FormulaMeasurementGoesToTheResultFileFromElevenPolylines) {
  for (int n : {10, 11}) {
    AreaHost h;
    std::vector<cad::EntityRef> es;
    for (int i = 0; i < n; ++i) es.push_back(h.Square(i * 20, 0, 10));
    h.Select(es);
    arealiangshan_coord_Click(h.session);
    if (n == 10) {
      ASSERT_EQ(h.ui.messages.size(), 1u);
      EXPECT_EQ(h.ui.messages[0].title, "根据坐标计算的面积结果");
      EXPECT_FALSE(fs::exists(h.paths.resultFile()));
    } else {
      EXPECT_TRUE(h.ui.messages.empty());
      const auto lines = ReadLines(h.paths.resultFile());
      ASSERT_EQ(lines.size(), 13u);
      EXPECT_EQ(lines[10], " 11.面积:100.00平方米(合0.15亩)");
      EXPECT_EQ(lines[11], "");
      EXPECT_EQ(lines[12], " 总面积:1100.00平方米(合1.65亩)");
      EXPECT_EQ(h.ui.opened.size(), 1u);
    }
  }
}

TEST(AreaCommands, WhichPolylinesEachMeasurementTakes) {
  AreaHost h;
  auto square = h.Square(0, 0, 10);
  auto old = h.doc->GetModelSpace().AddPolyline({0, 20, 0, 10, 20, 0, 10, 30, 0, 0, 30, 0}).value;
  old.SetClosed(true);
  auto open = h.doc->GetModelSpace().AddLightWeightPolyline({0, 50, 10, 50}).value;
  // The drawing counts both kinds; the open one has no area and is invalid.
  h.Select({square, old, open});
  arealiangshan_Click(h.session);
  EXPECT_EQ(h.input.commandLine.back(), MeasureReport(3, 1, 200));
  // The formula takes lightweight polylines only.
  h.Select({square, old, open});
  arealiangshan_coord_Click(h.session);
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.messages[0].text, FormulaAreaLine(1, 100, false) + "\r\n" +
                                       FormulaAreaLine(2, 0, false) + "\r\n\r\n" +
                                       FormulaTotalLine(100));

  // A picked ByLayer colour totals the ByLayer polylines, not those that look alike.
  h.doc->GetLayers().Add("RED");
  h.doc->GetLayers().SetColor("RED", 1);
  auto byLayer = h.Square(100, 0, 10, "RED");
  auto alike = h.Square(200, 0, 20);
  alike.SetColor(1);
  h.Answer("entity " + byLayer.Handle());
  h.Select({byLayer, alike, square});
  Areazhongjicolor_Click(h.session);
  EXPECT_EQ(h.ui.messages.back().text, ColourTotalText(200));
}

TEST(AreaCommands, SelectionTotalRoundsEachSumOnce) {
  AreaHost h;
  h.Select({h.Square(0, 0, 4096), h.Square(5000, 0, 1.000000005)});
  AreazhongjicolorSelect_Click(h.session);
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.messages[0].text, "面积总计：1.677722E+07(25165.827亩)");
  EXPECT_EQ(h.ui.messages[0].title, "面积");
}

TEST(AreaCommands, NotesSearchAndCancelledTotals) {
  AreaHost h;
  auto a = h.Square(0, 0, 20);    // 400
  auto b = h.Square(100, 0, 10);  // 100
  h.Answer("real 1");
  h.Select({a, b});
  fengbixianzhuji_Click(h.session);
  cad::ModelSpace ms = h.doc->GetModelSpace();
  ASSERT_EQ(ms.Count(), 4);
  EXPECT_EQ(ms.Item(2).value.TextString().value, "0.600(亩)");
  EXPECT_EQ(ms.Item(2).value.Alignment().value, 10);
  EXPECT_EQ(h.ui.messages.back().text, "没有发现面积有错误！");

  h.Answer("int 405");
  h.Select({a, b});
  Tongjizddlmj_Click(h.session);
  ASSERT_EQ(ms.Count(), 5);
  EXPECT_EQ(ms.Item(4).value.EntityName().value, "LWPOLYLINE");
  EXPECT_EQ(ms.Item(4).value.Coordinates().value, (std::vector<double>{0, 0, 0, 0}));

  // A cancelled colour pick changes nothing and says nothing.
  const size_t said = h.ui.messages.size();
  h.Answer("esc");
  TongjiareaGD_Click(h.session);
  Areazhongjicolor_Click(h.session);
  EXPECT_EQ(h.ui.messages.size(), said);
  EXPECT_EQ(ms.Count(), 5);
}

TEST(AreaCommands, AreaTableAndListsInTheSheet) {
  AreaHost h;
  auto a = h.Square(0, 0, 100, "地类_011");
  auto b = h.Square(200, 0, 10, "地类_099");
  h.session.excelApp = &h.excel;
  office::Worksheet *s = h.excel.AddWorkbook()->ActiveSheet();
  s->GetRange("C10").SetValue(office::CellValue::Text(" 011 "));
  s->GetRange("E3").Activate();
  h.ui.msgAnswers.push_back(MsgResult::Ok);
  h.Answer("entity " + a.Handle());
  h.Select({a, b});
  AreascExcel_Click(h.session);
  EXPECT_EQ(s->GetRange("E10").Text(), "1.0000");
  EXPECT_EQ(s->GetRange("C10").Text(), " 011 ");
  ASSERT_EQ(h.ui.messages.size(), 2u);
  EXPECT_EQ(h.ui.messages[1].text, "无法找到地类代码：099");
  EXPECT_EQ(h.ui.messages[1].title, "错误");
  EXPECT_EQ(h.doc->GetVariable("OSMODE").value, cad::Variant(0L));
  EXPECT_EQ(h.doc->ActiveLayer().value, "0");

  s->GetRange("B2").Activate();
  h.Select({a, b});
  PrintoutOtherArea_Click(h.session);
  EXPECT_EQ(s->GetRange("B2").Value(), office::CellValue::Number(1));
  EXPECT_EQ(s->GetRange("C2").Text(), "15.000");
  EXPECT_EQ(s->GetRange("B3").Value(), office::CellValue::Number(2));
  EXPECT_EQ(s->GetRange("C3").Text(), "0.150");
}

// The hectares and mu go into the sheet as numbers under the pattern they
// are written with, so that they read as the command line has them and a
// sum over the column adds them up; class codes stay texts.
TEST(AreaCommands, FiguresGoIntoTheSheetAsNumbersUnderTheirPattern) {
  if (!test::RunShell("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1").ok())
    GTEST_SKIP() << "python3-openpyxl is not installed";
  AreaHost h;
  auto a = h.Square(0, 0, 100, "地类_011");         // 10000 m², 15.000 mu
  auto b = h.Square(200, 0, 50, "地类_012");        // 2500 m², 3.750 mu
  auto c = h.Square(400, 0, 20, "宗地岛_012_011");  // 400 m² of 012 inside 011
  h.session.excelApp = &h.excel;
  office::Workbook *book = h.excel.AddWorkbook();
  office::Worksheet *s = book->ActiveSheet();

  // 统计面积 by selection: codes and hectares from the active cell A1.
  s->GetRange("A1").Activate();
  h.Select({a, b, c});
  TongjiareaSelect_Click(h.session);
  // 统计面积 by colour: the same from A5.
  s->GetRange("A5").Activate();
  h.Answer("entity " + a.Handle());
  h.Select({a, b, c});
  TongjiareaGD_Click(h.session);
  // 面积输出Excel: into column E beside the codes of column C.
  s->GetRange("C10").SetValue(office::CellValue::Text("011"));
  s->GetRange("C11").SetValue(office::CellValue::Text("012"));
  s->GetRange("E10").Activate();
  h.ui.msgAnswers.push_back(MsgResult::Ok);
  h.Answer("entity " + a.Handle());
  h.Select({a, b, c});
  AreascExcel_Click(h.session);
  // 输出任意线面积: serial numbers and mu from G1.
  s->GetRange("G1").Activate();
  h.Select({a, b});
  PrintoutOtherArea_Click(h.session);

  EXPECT_EQ(s->GetRange("B1").Text(), "0.9600");
  EXPECT_EQ(s->GetRange("H1").Text(), "15.000");
  EXPECT_NE(h.input.commandLine.end(),
            std::find(h.input.commandLine.begin(), h.input.commandLine.end(), "\r\n011,0.9600\r"));
  const fs::path file = h.root / "areas.xlsx";
  ASSERT_TRUE(book->SaveAs(file.string()).ok());
  const std::string read = test::RunPython(R"(
import openpyxl
ws = openpyxl.load_workbook(')" + file.string() +
                                           R"(').active
for ref in ['A1', 'B1', 'A2', 'B2', 'A5', 'B5', 'B6', 'E10', 'E11', 'G1', 'H1', 'G2', 'H2']:
  v = ws[ref].value
  print(ref, type(v).__name__, repr(v), ws[ref].number_format)
)");
  EXPECT_EQ(read,
            "A1 str '011' General\n"
            "B1 float 0.96 0.0000\n"
            "A2 str '012' General\n"
            "B2 float 0.29 0.0000\n"
            "A5 str '011' General\n"
            "B5 float 0.96 0.0000\n"
            "B6 float 0.29 0.0000\n"
            "E10 float 0.96 0.0000\n"
            "E11 float 0.29 0.0000\n"
            "G1 int 1 General\n"
            "H1 int 15 0.000\n"
            "G2 int 2 General\n"
            "H2 float 3.75 0.000\n");
}

// An area beyond a number's range (1e40 m² summed in single precision, or a
// polyline whose mu overflow) never goes into the sheet as "inf": each
// command that writes areas refuses it naming the parcel and the cell, which
// keeps what it held, and writes the others. Nor is it listed on the command
// line or counted in the total: the listing names the parcel in its place.
TEST(AreaCommands, AnAreaBeyondANumbersRangeIsRefusedNamingItsParcel) {
  AreaHost h;
  auto huge = h.Square(0, 0, 1e20, "地类_011");  // 1e40 m²
  auto small = h.Square(-200, 0, 100, "地类_012");
  auto vast = h.Square(0, 0, 1e160, "0");  // 1e320 m²
  h.session.excelApp = &h.excel;
  office::Worksheet *s = h.excel.AddWorkbook()->ActiveSheet();
  const std::string hugeSays = "地类“011”的面积数值超出范围，不能写入单元格“";
  const struct {
    const char *name;
    void (*run)(Session &);
    const char *from, *refused, *written, *writtenText;
    std::string says;
    std::vector<std::string> listed;  // on the command line, in this order
  } cases[] = {
      {"统计面积 by selection",
       TongjiareaSelect_Click,
       "A1",
       "B1",
       "B2",
       "1.0000",
       hugeSays + "B1”。",
       {"\r\n地类“011”的面积数值超出范围，未计入总面积。\r", "\r\n012,1.0000\r",
        "\r\n总面积:1.0000公顷"}},
      {"面积输出Excel",
       AreascExcel_Click,
       "E10",
       "E10",
       "E11",
       "1.0000",
       hugeSays + "E10”。",
       {"\r\n地类“011”的面积数值超出范围，未计入总面积。", "\r\n总面积：10000"}},
      {"输出任意线面积",
       PrintoutOtherArea_Click,
       "G1",
       "H2",
       "H1",
       "15.000",
       "第2条多义线（句柄 " + vast.Handle() + "）的面积数值超出范围，不能写入单元格“H2”。",
       {"15.000亩\r\n", "第2条多义线（句柄 " + vast.Handle() + "）的面积数值超出范围。\r\n"}},
  };
  // The lines of the command line that name an area or a total.
  const auto listing = [&h] {
    std::vector<std::string> out;
    for (const std::string &l : h.input.commandLine)
      if (l.find("面积") != std::string::npos || l.find("亩") != std::string::npos ||
          l.find(',') != std::string::npos)
        out.push_back(l);
    return out;
  };
  s->GetRange("C10").SetValue(office::CellValue::Text("011"));
  s->GetRange("C11").SetValue(office::CellValue::Text("012"));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    h.ui.messages.clear();
    h.input.commandLine.clear();
    s->GetRange(c.from).Activate();
    if (c.run == AreascExcel_Click) {
      h.ui.msgAnswers.push_back(MsgResult::Ok);
      h.Answer("entity " + huge.Handle());
      h.Select({huge, small});
    } else if (c.run == PrintoutOtherArea_Click) {
      h.Select({small, vast});
    } else {
      h.Select({huge, small});
    }
    c.run(h.session);
    ASSERT_FALSE(h.ui.messages.empty());
    EXPECT_EQ(h.ui.messages.back().text, c.says);
    EXPECT_EQ(h.ui.messages.back().title, "错误");
    EXPECT_TRUE(s->GetRange(c.refused).Value().isEmpty()) << s->GetRange(c.refused).Text();
    EXPECT_EQ(s->GetRange(c.written).Text(), c.writtenText);
    EXPECT_EQ(listing(), c.listed);
  }

  // Classes each within the range whose sum is not: each listed and
  // written, the total said to be beyond the range.
  auto a = h.Square(1e21, 0, 1.4e19, "地类_021");
  auto b = h.Square(2e21, 0, 1.4e19, "地类_022");
  h.input.commandLine.clear();
  s->GetRange("J1").Activate();
  h.Select({a, b});
  TongjiareaSelect_Click(h.session);
  const std::vector<std::string> listed = listing();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_TRUE(listed[0].starts_with("\r\n021,1")) << listed[0];
  EXPECT_EQ(listed[2], "\r\n总面积数值超出范围。");
  for (const std::string &l : h.input.commandLine) EXPECT_EQ(l.find("inf"), std::string::npos) << l;
  EXPECT_EQ(s->GetRange("K2").Value().kind, office::CellValue::Kind::Number)
      << s->GetRange("K2").Text();
}

// An area that is no number (a polyline too large for the range: "inf"; one
// whose coordinates' products overflow: "nan") is never shown, written or
// added by any command: the polyline is named, by its place in the selection
// and its handle, where its figure would stand, its figure is left out of the
// total, which reads as the sound figures alone give it, and the
// reconciliation never says it found no error over it.
TEST(AreaCommands, AnAreaThatIsNoNumberIsNamedAndLeftOutByEveryCommand) {
  const struct {
    const char *name;
    void (*run)(Session &);
    const char *answer;  // before the selection
    bool formula;        // the area by the coordinates: the bad one is "nan"
    std::function<void(AreaHost &, const std::string &named)> check;
  } cases[] = {
      {"面积量算", arealiangshan_Click, nullptr, false,
       [](AreaHost &h, const std::string &named) {
         ASSERT_GE(h.input.commandLine.size(), 2u);
         EXPECT_EQ(h.input.commandLine.back(), MeasureReport(2, 0, 100));
         EXPECT_EQ(h.input.commandLine.end()[-2], "\r\n" + named + "，未计入总面积。");
       }},
      {"按坐标量算", arealiangshan_coord_Click, nullptr, true,
       [](AreaHost &h, const std::string &named) {
         ASSERT_EQ(h.ui.messages.size(), 1u);
         EXPECT_EQ(h.ui.messages[0].text, FormulaAreaLine(1, 100, false) + "\r\n" + named +
                                              "，未计入总面积。\r\n\r\n" + FormulaTotalLine(100));
       }},
      {"按颜色统计", Areazhongjicolor_Click, "colour", false,
       [](AreaHost &h, const std::string &named) {
         ASSERT_EQ(h.ui.messages.size(), 1u);
         EXPECT_EQ(h.ui.messages[0].text, named + "，未计入总面积。\r\n" + ColourTotalText(100));
       }},
      {"选择统计", AreazhongjicolorSelect_Click, nullptr, false,
       [](AreaHost &h, const std::string &named) {
         ASSERT_EQ(h.ui.messages.size(), 1u);
         EXPECT_EQ(h.ui.messages[0].text, named + "，未计入总面积。\r\n" + ColourTotalText(100));
       }},
      {"面积核对 by the drawing's area", Areahedui_Click, "real 1", false,
       [](AreaHost &h, const std::string &named) {
         ASSERT_EQ(h.ui.messages.size(), 1u);
         EXPECT_EQ(h.ui.messages[0].text, "有1条多义线的面积数值超出范围，未能核对。");
         EXPECT_EQ(h.input.commandLine.back(), "\r\n" + named + "，未能核对。");
       }},
      {"面积核对 by the formula", Areahedui_Click, "real 1", true,
       [](AreaHost &h, const std::string &named) {
         ASSERT_EQ(h.ui.messages.size(), 1u);
         EXPECT_EQ(h.ui.messages[0].text, "有1条多义线的面积数值超出范围，未能核对。");
         EXPECT_EQ(h.input.commandLine.back(), "\r\n" + named + "，未能核对。");
       }},
      {"封闭线注记", fengbixianzhuji_Click, "real 1", false,
       [](AreaHost &h, const std::string &named) {
         cad::ModelSpace ms = h.doc->GetModelSpace();
         ASSERT_EQ(ms.Count(), 3);  // the two polylines and the sound one's note
         EXPECT_EQ(ms.Item(2).value.TextString().value, "0.150(亩)");
         ASSERT_EQ(h.ui.messages.size(), 1u);
         EXPECT_EQ(h.ui.messages[0].text, "有1条多义线的面积数值超出范围，未能核对。");
         EXPECT_EQ(h.input.commandLine.back(), "\r\n" + named + "，未能核对。");
       }},
      {"面积分析",
       [](Session &s) {
         AreaCheckState state;
         AreaCheck_Command1_Click(s, state);
         ASSERT_EQ(state.List1.size(), 1u);
         EXPECT_EQ(state.List1[0], "100     , 0, 0, 10, 10");
       },
       nullptr, false,
       [](AreaHost &h, const std::string &named) {
         ASSERT_EQ(h.ui.messages.size(), 1u);
         EXPECT_EQ(h.ui.messages[0].text, named + "，未列出。");
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    AreaHost h;
    auto sound = h.Square(0, 0, 10);
    // A square of 1e320 m²; for the formula, a polyline whose first term
    // 0 × (1e308 + 1e308) is no number.
    auto bad = c.formula ? h.doc->GetModelSpace()
                               .AddLightWeightPolyline({-1e308, 0, 1e308, 0, 1e308, 1, -1e308, 1})
                               .value
                         : h.Square(0, 0, 1e160);
    bad.SetClosed(true);
    if (c.formula) {
      ASSERT_TRUE(std::isnan(FormulaArea(bad.Coordinates().value)));
    }
    for (auto e : {sound, bad}) e.SetColor(3);
    if (c.answer)
      h.Answer(c.answer == std::string("colour") ? "entity " + sound.Handle() : c.answer);
    h.Select({sound, bad});
    c.run(h.session);
    c.check(h, "第2条多义线（句柄 " + bad.Handle() + "）的面积数值超出范围");
    // Nothing shown, written or drawn reads "inf" or "nan", and nothing is marked.
    for (const auto &m : h.ui.messages)
      for (const char *word : {"inf", "nan"}) EXPECT_EQ(m.text.find(word), std::string::npos);
    for (const std::string &l : h.input.commandLine)
      for (const char *word : {"inf", "nan"}) EXPECT_EQ(l.find(word), std::string::npos) << l;
    EXPECT_EQ(bad.Color().value, 3);
  }
}

// The totals whose sound figures add up beyond the range say so.
TEST(AreaCommands, ATotalBeyondTheRangeIsSaid) {
  AreaHost h;
  // 8.1e307 m² each, three of them beyond the range.
  const std::vector<cad::EntityRef> large = {h.Square(0, 0, 9e153), h.Square(0, 0, 9e153),
                                             h.Square(0, 0, 9e153)};
  h.Select(large);
  arealiangshan_Click(h.session);
  EXPECT_EQ(h.input.commandLine.back(),
            "\r\n共获取实体数: 3 个 : 其中无效实体: 0\r\n\r\n总面积数值超出范围。");
  h.Select(large);
  arealiangshan_coord_Click(h.session);
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_TRUE(h.ui.messages[0].text.ends_with("\r\n\r\n总面积数值超出范围。"))
      << h.ui.messages[0].text;
  // Summed in single precision, 1.96e38 m² is a number, twice that not; and
  // 1e40 m² is none, and is named and left out, in the total and the list
  // that keep their figures so.
  h.Select({h.Square(0, 0, 1.4e19), h.Square(2e19, 0, 1.4e19)});
  AreazhongjicolorSelect_Click(h.session);
  EXPECT_EQ(h.ui.messages.back().text, "总面积数值超出范围。");
  auto sound = h.Square(0, 0, 10), huge = h.Square(0, 0, 1e20);
  const std::string named = "第2条多义线（句柄 " + huge.Handle() + "）的面积数值超出范围";
  h.Select({sound, huge});
  AreazhongjicolorSelect_Click(h.session);
  EXPECT_EQ(h.ui.messages.back().text, named + "，未计入总面积。\r\n" + ColourTotalText(100));
  h.Select({sound, huge});
  AreaCheckState state;
  AreaCheck_Command1_Click(h.session, state);
  EXPECT_EQ(state.List1, std::vector<std::string>{"100     , 0, 0, 10, 10"});
  EXPECT_EQ(h.ui.messages.back().text, named + "，未列出。");
}

// A workbook whose first sheet cannot be inflated (stored with LZMA) is
// refused as the sheet window opens it, in one message naming the part and
// the method; 统计面积 and 面积输出Excel then write into no sheet of it, and
// the file stays as it was.
TEST(AreaCommands, AWorkbookWithAnUnreadableSheetTakesNoFigures) {
  AreaHost h;
  auto a = h.Square(0, 0, 100, "地类_011");
  const fs::path file = h.root / "两表.xlsx";
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  ASSERT_EQ(
      test::RunPython(
          R"(import zipfile
rels = '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
parts = [
 ('[Content_Types].xml', '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>', zipfile.ZIP_DEFLATED),
 ('_rels/.rels', rels + '<Relationship Id="rId1" Type=")" +
          rel +
          R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>', zipfile.ZIP_DEFLATED),
 ('xl/workbook.xml', '<workbook )" +
          ns + R"( xmlns:r=")" + rel +
          R"("><sheets><sheet name="地块" sheetId="1" r:id="rId1"/><sheet name="第二" sheetId="2" r:id="rId2"/></sheets></workbook>', zipfile.ZIP_DEFLATED),
 ('xl/_rels/workbook.xml.rels', rels + '<Relationship Id="rId1" Type=")" +
          rel + R"(/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type=")" +
          rel +
          R"(/worksheet" Target="worksheets/sheet2.xml"/></Relationships>', zipfile.ZIP_DEFLATED),
 ('xl/worksheets/sheet1.xml', '<worksheet )" +
          ns + R"(><sheetData/></worksheet>', zipfile.ZIP_LZMA),
 ('xl/worksheets/sheet2.xml', '<worksheet )" +
          ns +
          R"(><sheetData><row r="5"><c r="C5" t="inlineStr"><is><t>011</t></is></c></row></sheetData></worksheet>', zipfile.ZIP_DEFLATED),
]
with zipfile.ZipFile(')" +
          file.string() + R"(', 'w') as z:
    for name, text, method in parts:
        z.writestr(zipfile.ZipInfo(name), text, compress_type=method)
)"),
      "");
  const std::string before = ReadBytes(file, 1 << 20, "工作簿");
  h.session.excelApp = &h.excel;
  office::SheetWindow window(h.excel, h.ui);
  EXPECT_FALSE(window.openWorkbook(file.string()));
  const std::string refusal = "不能读取“" + file.string() +
                              "”：部件 xl/worksheets/sheet1.xml 的压缩方法 LZMA 不受支持，无法解压";
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.messages[0].text, refusal);

  h.Select({a});
  TongjiareaSelect_Click(h.session);
  h.ui.msgAnswers.push_back(MsgResult::Ok);
  h.Answer("entity " + a.Handle());
  h.Select({a});
  AreascExcel_Click(h.session);
  EXPECT_EQ(h.excel.WorkbookCount(), 0);
  EXPECT_EQ(std::count_if(h.ui.messages.begin(), h.ui.messages.end(),
                          [&](const auto &m) { return m.text == refusal; }),
            1);
  EXPECT_EQ(ReadBytes(file, 1 << 20, "工作簿"), before);
}

TEST(AreaCommands, TableToDrawingNeedsAnOpenSheet) {
  AreaHost h;
  exceltoautocad_Click(h.session);
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.doc->GetModelSpace().Count(), 0);

  h.session.excelApp = &h.excel;
  office::Worksheet *s = h.excel.AddWorkbook()->ActiveSheet();
  s->GetRange("A2:B3").Merge();
  s->GetRange("A2").SetValue(office::CellValue::Text("合并"));
  s->GetRange("A2:B3").SetBorderLineStyle(office::kEdgeTop, office::kLineContinuous);
  s->GetRange("A2:C3").Select();
  exceltoautocad_Click(h.session);
  // The merged block is one cell: one top line and one text at its centre.
  cad::ModelSpace ms = h.doc->GetModelSpace();
  ASSERT_EQ(ms.Count(), 2);
  EXPECT_EQ(ms.Item(0).value.EntityName().value, "LINE");
  auto text = ms.Item(1).value;
  EXPECT_EQ(text.TextString().value, "合并");
  EXPECT_DOUBLE_EQ(text.TextAlignmentPoint().value.y, -13.5);  // H 13.5, top 13.5, height 27
}

TEST(AreaCommands, TableToDrawingOfTheWholeSheetDrawsWhatTheSheetHolds) {
  // The whole sheet selected draws what the block that holds the table draws
  // (lines and texts alike, the whole drawing moved by the taller offset).
  std::vector<std::vector<std::pair<double, double>>> drawn;
  for (const char *selection : {"A1:C3", "A1:XFD1048576"}) {
    SCOPED_TRACE(selection);
    AreaHost h;
    h.session.excelApp = &h.excel;
    office::Worksheet *s = h.excel.AddWorkbook()->ActiveSheet();
    s->GetRange("A1").SetValue(office::CellValue::Text("地类"));
    s->GetRange("B2").SetValue(office::CellValue::Number(12.5));
    for (int edge = office::kEdgeLeft; edge <= office::kEdgeRight; ++edge)
      s->GetRange("A1:B2").SetBorderLineStyle(edge, office::kLineContinuous);
    s->GetRange(selection).Select();
    exceltoautocad_Click(h.session);
    cad::ModelSpace ms = h.doc->GetModelSpace();
    std::vector<std::pair<double, double>> points;
    for (long i = 0; i < ms.Count(); ++i) {
      auto e = ms.Item(i).value;
      const cad::Point3 p =
          e.EntityName().value == "LINE" ? e.StartPoint().value : e.TextAlignmentPoint().value;
      points.push_back({p.x, p.y});
    }
    drawn.push_back(points);
  }
  ASSERT_EQ(drawn[0].size(), 10u);  // two texts, two lines on each side of the block
  ASSERT_EQ(drawn[1].size(), drawn[0].size());
  const double shift = drawn[1][0].second - drawn[0][0].second;
  for (size_t i = 0; i < drawn[0].size(); ++i) {
    EXPECT_DOUBLE_EQ(drawn[1][i].first, drawn[0][i].first);
    EXPECT_DOUBLE_EQ(drawn[1][i].second - drawn[0][i].second, shift);
  }
}

// A whole sheet selected over a merge of the whole sheet and cells in its far
// corners walks the cells held (and their neighbours), never every cell the
// block or the merge spans: the merged block is drawn once, at its first cell.
TEST(AreaCommands, TableToDrawingWalksTheCellsHeldNotTheBlock) {
  AreaHost h;
  h.session.excelApp = &h.excel;
  office::Worksheet *s = h.excel.AddWorkbook()->ActiveSheet();
  s->GetRange("A1").SetValue(office::CellValue::Text("合并"));
  s->GetRange("XFD1048576").SetValue(office::CellValue::Text("角"));
  ASSERT_TRUE(s->GetRange("A1:XFD1048576").Merge().ok());
  const office::Range all = s->GetRange("A1:XFD1048576");
  EXPECT_LE(all.CellsInOrder().size(), 6u);
  all.Select();
  exceltoautocad_Click(h.session);
  cad::ModelSpace ms = h.doc->GetModelSpace();
  ASSERT_EQ(ms.Count(), 1);
  EXPECT_EQ(ms.Item(0).value.TextString().value, "合并");
}

TEST(AreaCommands, TableToDrawingRefusesANumberBeyondTheRange) {
  AreaHost h;
  h.session.excelApp = &h.excel;
  office::Worksheet *s = h.excel.AddWorkbook()->ActiveSheet();
  s->GetRange("A1").SetValue(office::CellValue::Text("面积"));
  // As a file holding 1e999 reads.
  s->cellMap()[{2, 2}].value = office::CellValue::Number(HUGE_VAL);
  s->GetRange("A1:C3").Select();
  exceltoautocad_Click(h.session);
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_NE(h.ui.messages[0].text.find("类型不匹配"), std::string::npos);
  EXPECT_NE(h.ui.messages[0].text.find("“Sheet1”的单元格 B2"), std::string::npos)
      << h.ui.messages[0].text;
  EXPECT_EQ(h.doc->GetModelSpace().Count(), 0);
}

TEST(AreaCheckWindow, OpensBesideAHiddenMainWindowAndListsTheSelection) {
  AreaHost h;
  CommandRegistry registry;
  RegisterAreaProcedures(registry);
  h.session.commands = &registry;
  StubShell shell;
  h.session.shell = &shell;
  auto a = h.Square(0, 0, 10);
  auto b = h.Square(50, 0, 10.05);
  auto c = h.Square(100, 0, 20);
  AreaCheck *dlg = ShowAreaCheck(h.session);
  EXPECT_TRUE(shell.hidden);
  EXPECT_TRUE(dlg->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(dlg->x(), 0);
  h.Select({a, b, c});
  dlg->Command1_Click();
  ASSERT_EQ(dlg->List1->count(), 3);
  EXPECT_EQ(dlg->List1->item(0)->text().toStdString(), "400     , 100, 0, 120, 20");
  ASSERT_EQ(dlg->List2->count(), 3);
  EXPECT_EQ(dlg->List2->item(1)->text().toStdString(), "100     , 0, 0, 10, 10");
  EXPECT_TRUE(shell.hidden);
  dlg->List1->resize(dlg->List1->size());
  const QString shot =
      QString::fromStdString((fs::temp_directory_path() / "area_check.png").string());
  dlg->grab().save(shot);
  dlg->close();
  QApplication::processEvents();
  EXPECT_FALSE(shell.hidden);
  EXPECT_EQ(LeftOutText(0), "");
  EXPECT_EQ(LeftOutText(5), "选中的多义线超过 20001 条，另有 5 条未列出。");
}

TEST(AreaCheckWindow, ButtonsAndDoubleClicksRunByNameOverTheDialogsState) {
  AreaHost h;
  CommandRegistry registry;
  RegisterAreaProcedures(registry);
  h.session.commands = &registry;
  h.Square(0, 0, 10);
  h.Square(50, 0, 10.05);
  auto c = h.Square(100, 0, 20);
  h.Select({c});
  // Without the dialog: the lists are kept, and a double-click zooms to a line.
  ASSERT_TRUE(registry.run(h.session, "AreaCheck.Command1_Click"));
  h.doc->view = cad::View{{0, 0}, {1000, 1000}};
  ASSERT_TRUE(registry.run(h.session, "AreaCheck.List1_DblClick", 0));
  EXPECT_LE(h.doc->view.min.x, 100);
  EXPECT_GE(h.doc->view.max.x, 120);
  EXPECT_LT(h.doc->view.max.x - h.doc->view.min.x, 200);
  const cad::View zoomed = h.doc->view;
  ASSERT_TRUE(registry.run(h.session, "AreaCheck.List2_DblClick", 5));  // no such row
  EXPECT_EQ(h.doc->view.min.x, zoomed.min.x);
  // The dialog shows that state; its tolerance box is what the procedure reads.
  ASSERT_TRUE(registry.run(h.session, "AreaCheck"));
  AreaCheck *dlg = ShowAreaCheck(h.session);
  ASSERT_EQ(dlg->List1->count(), 1);
  EXPECT_EQ(dlg->List1->item(0)->text().toStdString(), "400     , 100, 0, 120, 20");
  dlg->Text1->setText("0");
  h.Select({h.Square(200, 0, 10), h.Square(300, 0, 10.05)});
  ASSERT_TRUE(registry.run(h.session, "AreaCheck.Command1_Click"));
  EXPECT_EQ(dlg->List1->count(), 2);
  EXPECT_EQ(dlg->List2->count(), 0);  // no tolerance: nothing similar
  dlg->close();
  QApplication::processEvents();
}

}  // namespace
}  // namespace varnoth::landuse
