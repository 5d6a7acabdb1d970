#include "parcels/boundary_commands.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../cad/ezdxf_check.h"
#include "cad/automation/session.h"
#include "cad/automation/user_input.h"
#include "common/textfile.h"
#include "parcel_host.h"
#include "parcels/parcel_commands.h"
#include "test_support.h"

namespace varnoth::parcels {
namespace {

using cad::InputAnswer;
using test::ParcelHost;

std::vector<std::string> ResultLines(ParcelHost &h) {
  return SplitLines(ReadText(h.paths.resultFile()));
}

TEST(BoundaryCommands, LandApprovalFileOfAPickedParcel) {
  ParcelHost h;
  cad::EntityRef p = h.Rect(50, 30, 100, 50);
  FrmzbValues v;
  v.prefix = "j";
  h.input.answers.push_back(InputAnswer::Pick(p.handleValue()));
  FrmzbCommand6(h.session, v);
  auto lines = ResultLines(h);
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[3].substr(0, 22), "数据产生日期= 20");  // the day of the run
  EXPECT_EQ(lines[3].size(), 30u);
  EXPECT_EQ(lines[12], "4,0.5000,J,地块J,面,F50-??,公路城市道路,,@");
  EXPECT_EQ(lines[16], "J0004,1,80.000,50.000");
  ASSERT_EQ(h.ui.opened.size(), 1u);

  // Esc writes and opens nothing.
  h.input.answers.push_back(InputAnswer::Esc());
  FrmzbCommand6(h.session, v);
  EXPECT_EQ(h.ui.opened.size(), 1u);
}

// An Esc that ended something before the button was pressed does not stop
// the boundary points; an Esc at their first point leaves the result file
// as it was.
TEST(BoundaryCommands, BoundaryPointsAfterAStaleEscAndStoppedAtOnce) {
  ParcelHost h;
  CommandRegistry registry;
  RegisterBoundaryPointProcedures(registry);
  h.session.commands = &registry;
  cad::EntityRef p = h.Rect(0, 0, 10, 10);
  FrmzbState() = FrmzbValues{};
  FrmzbState().prefix = "J";
  const long before = h.doc->GetModelSpace().Count();
  h.ui.escWaiting = true;
  h.input.answers.push_back(InputAnswer::Pick(p.handleValue()));
  h.session.run("frmzb.Command5_Click");
  const std::vector<std::string> written = ResultLines(h);
  EXPECT_EQ(written.size(), 4u);
  EXPECT_EQ(h.ui.opened.size(), 1u);
  EXPECT_GT(h.doc->GetModelSpace().Count(), before);

  const long labelled = h.doc->GetModelSpace().Count();
  h.ui.escAfterPolls = 0;
  h.input.answers.push_back(InputAnswer::Pick(p.handleValue()));
  FrmzbCommand5(h.session, FrmzbState());
  EXPECT_EQ(ResultLines(h), written);
  EXPECT_EQ(h.doc->GetModelSpace().Count(), labelled);
  EXPECT_EQ(h.ui.opened.size(), 1u);
  // The same for the line coordinates: stopped before the first vertex,
  // nothing is written.
  h.input.answers.push_back(InputAnswer::Selection({p.handleValue()}));
  FrmzbCommand1(h.session, FrmzbState());
  EXPECT_EQ(ResultLines(h), written);
}

TEST(BoundaryCommands, LineCoordinatesEndSaidWhenAFileCannotBeWritten) {
  // The scratch file or the result file in a folder's place: the failure is
  // said with why, nothing is labelled and no success follows.
  for (const char *blocked : {"d:\\bak1.txt", "d:\\watch.txt"}) {
    SCOPED_TRACE(blocked);
    ParcelHost h;
    cad::EntityRef p = h.Rect(0, 0, 10, 10);
    const std::filesystem::path path = h.paths.MapWindowsPath(blocked);
    std::filesystem::create_directories(path);
    const long before = h.doc->GetModelSpace().Count();
    h.input.answers.push_back(InputAnswer::Selection({p.handleValue()}));
    FrmzbCommand1(h.session, FrmzbState());
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text, "无法写入文件：" + path.string() + "\n那是一个文件夹");
    EXPECT_EQ(h.doc->GetModelSpace().Count(), before);
    for (const std::string &said : h.input.commandLine)
      EXPECT_EQ(said.find("已完成工作"), std::string::npos) << said;
    EXPECT_TRUE(h.ui.opened.empty());
    EXPECT_TRUE(std::filesystem::is_directory(path));
  }
}

TEST(BoundaryCommands, LabelsOutsideAndThePointList) {
  ParcelHost h;
  cad::EntityRef p = h.Rect(0, 0, 10, 10);
  FrmzbValues v;
  v.prefix = "J";
  h.input.answers.push_back(InputAnswer::Pick(p.handleValue()));
  FrmzbCommand5(h.session, v);
  EXPECT_EQ(ResultLines(h),
            (std::vector<std::string>{"J0001,0.000,0.000", "J0002,0.000,10.000",
                                      "J0003,10.000,10.000", "J0004,10.000,0.000"}));
  // The square as an open line ending where it starts: told, then four points.
  cad::EntityRef open =
      h.doc->GetModelSpace().AddLightWeightPolyline({0, 0, 10, 0, 10, 10, 0, 10, 0, 0}).value;
  h.input.answers.push_back(InputAnswer::Pick(open.handleValue()));
  FrmzbCommand5(h.session, v);
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.messages[0].text, "线段首、尾点重合！");
  EXPECT_EQ(h.ui.messages[0].title, "检查");
  EXPECT_EQ(ResultLines(h).size(), 4u);
  EXPECT_EQ(ResultLines(h).back(), "J0004,10.000,0.000");
  // A text is no parcel line; Esc is no pick.
  h.input.answers.push_back(InputAnswer::Pick(h.labels.front().handleValue()));
  FrmzbCommand5(h.session, v);
  h.input.answers.push_back(InputAnswer::Esc());
  FrmzbCommand5(h.session, v);
  EXPECT_EQ(h.ui.opened.size(), 2u);
  EXPECT_EQ(std::count(h.input.commandLine.begin(), h.input.commandLine.end(), "选择错误!\r\n"), 2);
}

TEST(BoundaryCommands, LineCoordinatesAndPrintScript) {
  ParcelHost h;
  cad::EntityRef p = h.Rect(0, 0, 10, 10);
  FrmzbValues v;
  v.lowerBound = "10";
  h.input.answers.push_back(InputAnswer::Selection({p.handleValue()}));
  auto lists = FrmzbCommand1(h.session, v);
  EXPECT_EQ(lists.longer.size(), 3u);
  EXPECT_EQ(ResultLines(h).front(), "0001,.000,.000");
  // Labels stand 2 east of their vertices, green, at the height asked.
  auto label = h.doc->GetModelSpace().Items().back();
  EXPECT_EQ(label.TextString().value, "0004");
  EXPECT_EQ(label.InsertionPoint().value.x, 2);
  EXPECT_EQ(label.InsertionPoint().value.y, 10);
  EXPECT_EQ(label.Color().value, 3);
  // The scratch file: northing, then easting, of each vertex.
  EXPECT_EQ(ReadBytes(h.paths.MapWindowsPath("d:\\bak1.txt")),
            "0\r\n0\r\n0\r\n10\r\n10\r\n10\r\n10\r\n0\r\n");
  // 删除图面的文字 erases every single-line text first, multi-line texts stay.
  {
    ParcelHost g;
    cad::EntityRef q = g.Rect(0, 0, 10, 10);
    cad::EntityRef m = g.doc->GetModelSpace().AddMText({50, 50, 0}, 10, "说明").value;
    FrmzbValues e;
    e.eraseTexts = true;
    e.height = "2.5";
    g.input.answers.push_back(InputAnswer::Selection({q.handleValue()}));
    FrmzbCommand1(g.session, e);
    EXPECT_TRUE(m.valid());
    for (const auto &t : g.labels) EXPECT_FALSE(t.valid());
    long texts = 0;
    for (auto &t : g.doc->GetModelSpace().Items())
      if (t.ObjectName().value == "AcDbText") {
        ++texts;
        EXPECT_DOUBLE_EQ(t.Height().value, 2.5);
      }
    EXPECT_EQ(texts, 4);
  }
  // An empty selection opens nothing.
  h.input.answers.push_back(InputAnswer::Esc());
  FrmzbCommand1(h.session, v);
  EXPECT_EQ(h.ui.opened.size(), 1u);

  // Esc in the vertex loop keeps the rows so far and labels nothing; Esc in
  // the labelling keeps the whole file and the labels so far. Neither opens it.
  for (const auto &[polls, rows, labels] :
       std::vector<std::tuple<int, std::size_t, long>>{{2, 2, 0}, {5, 4, 1}}) {
    ParcelHost e;
    cad::EntityRef q = e.Rect(0, 0, 10, 10);
    const long before = e.doc->GetModelSpace().Count();
    e.ui.escAfterPolls = polls;
    e.input.answers.push_back(InputAnswer::Selection({q.handleValue()}));
    lists = FrmzbCommand1(e.session, v);
    EXPECT_EQ(ResultLines(e).size(), rows);
    EXPECT_EQ(lists.longer.size(), rows - 1);
    EXPECT_EQ(e.doc->GetModelSpace().Count(), before + labels);
    EXPECT_TRUE(e.ui.opened.empty());
  }
  EXPECT_EQ(h.ui.opened.size(), 1u);

  for (auto a :
       {InputAnswer::AtPoint({5, 7, 0}), InputAnswer::AtPoint({215, 7, 0}), InputAnswer::Text("0"),
        InputAnswer::Text("2"), InputAnswer::Text("x"), InputAnswer::Text("n")})
    h.input.answers.push_back(a);
  jzdtoprints_Click(h.session);
  const std::string script = ReadBytes(h.paths.ProgramFolder() / "jzd.scr");
  EXPECT_EQ(script, TablePlotScript({5, 7}, {215, 7}, 2, false));
}

TEST(BoundaryCommands, LinesFromACoordinateFileSkipHeadings) {
  ParcelHost h;
  const auto file = h.paths.workDir() / "pts.txt";
  WriteText(file, "J1,10,20\r\n点名,X,Y\r\nJ2, 10, 30\r\n\r\nJ3,20,30\r\n");
  h.ui.fileAnswers.push_back({file.string()});
  for (auto a : {InputAnswer::Text(" y "), InputAnswer::Enter(), InputAnswer::Text("N")})
    h.input.answers.push_back(a);
  const long before = h.doc->GetModelSpace().Count();
  FrmzbCommand4(h.session);
  auto items = h.doc->GetModelSpace().Items();
  ASSERT_EQ(items.size(), static_cast<std::size_t>(before + 4));
  EXPECT_EQ(items[before].Coordinates().value,
            (std::vector<double>{20, 10, 0, 30, 10, 0, 30, 20, 0}));
  EXPECT_EQ(items[before + 3].TextString().value, "J3");
  EXPECT_DOUBLE_EQ(items[before + 3].Height().value, 4.0);
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_NE(h.ui.messages[0].text.find("2: 点名,X,Y"), std::string::npos);
  EXPECT_NE(h.ui.messages[0].text.find("4: "), std::string::npos);

  // N at the first question: a polyline of five vertices, looking closed, and
  // no further question.
  WriteText(file, "J1 10 20\r\nJ2   10 30\r\nJ3 20 30\r\nJ4 20 20\r\nJ1 10 20\r\n");
  h.ui.fileAnswers.push_back({file.string()});
  h.input.answers.push_back(InputAnswer::Text("N"));
  const std::size_t asked = h.input.prompts.size();
  FrmzbCommand4(h.session);
  EXPECT_EQ(h.input.prompts.size(), asked + 1);
  EXPECT_EQ(h.input.commandLine.back(), "<线未闭合>已完成绘图！");
  ASSERT_EQ(h.doc->GetModelSpace().Count(), before + 5);
  EXPECT_EQ(h.doc->GetModelSpace().Items().back().Coordinates().value.size(), 15u);

  // No separator in the first line: nothing drawn.
  WriteText(file, "J1\r\n");
  h.ui.fileAnswers.push_back({file.string()});
  FrmzbCommand4(h.session);
  EXPECT_EQ(h.ui.messages.back().text, "数据格式不正确！");
  // An empty file is named.
  WriteText(file, "\r\n");
  h.ui.fileAnswers.push_back({file.string()});
  FrmzbCommand4(h.session);
  EXPECT_EQ(h.ui.messages.back().text, file.string() + "\r\n坐标文件中没有数据。");
  EXPECT_EQ(h.doc->GetModelSpace().Count(), before + 5);
}

TEST(BoundaryCommands, NumberTextsAtTheVertices) {
  ParcelHost h;
  cad::EntityRef p = h.Rect(0, 0, 100, 100);
  auto ms = h.doc->GetModelSpace();
  ms.AddText("J0001", {0.5, 0.5, 0}, 1);
  ms.AddText("J0002", {100.5, 0.5, 0}, 1);
  ms.AddText("X", {99, 1, 0}, 1);  // two at the second vertex
  ms.AddText("J0003", {100.5, 100.5, 0}, 1);
  h.input.answers.push_back(InputAnswer::Pick(p.handleValue(), cad::Point3{0, 0, 0}));
  h.input.answers.push_back(InputAnswer::Enter());
  FrmzbCommand3(h.session);
  EXPECT_EQ(ResultLines(h),
            (std::vector<std::string>{"J0001,0.000,0.000", "无法确认,100.000,0.000",
                                      "J0003,100.000,100.000", "无法确认,0.000,100.000"}));
  // A text reaching into the square from outside is found, one wholly outside
  // is not; a radius of 5 makes squares 10 across.
  ParcelHost r;
  cad::EntityRef q = r.Rect(0, 0, 100, 100);
  auto rs = r.doc->GetModelSpace();
  rs.AddText("J0001", {-4, 0, 0}, 1);
  rs.AddText("J0002", {104.5, 0, 0}, 1);
  rs.AddText("J0003", {107, 100, 0}, 1);
  r.input.answers.push_back(InputAnswer::Pick(q.handleValue()));
  r.input.answers.push_back(InputAnswer::Enter());
  FrmzbCommand3(r.session);
  EXPECT_EQ(ResultLines(r),
            (std::vector<std::string>{"J0001,0.000,0.000", "无法确认,100.000,0.000",
                                      "无法确认,100.000,100.000", "无法确认,0.000,100.000"}));
  r.input.answers.push_back(InputAnswer::Pick(q.handleValue()));
  r.input.answers.push_back(InputAnswer::Text("5"));
  FrmzbCommand3(r.session);
  EXPECT_EQ(ResultLines(r)[1], "J0002,100.000,0.000");
  EXPECT_EQ(ResultLines(r)[2], "无法确认,100.000,100.000");
  const auto square = r.doc->GetModelSpace().Items().back().Coordinates().value;
  EXPECT_EQ(square, (std::vector<double>{-5, 95, 0, 5, 95, 0, 5, 105, 0, -5, 105, 0, -5, 95, 0}));

  // A text picked is no boundary line.
  h.input.answers.push_back(InputAnswer::Pick(h.labels.front().handleValue()));
  FrmzbCommand3(h.session);
  EXPECT_EQ(h.ui.opened.size(), 1u);
}

TEST(BoundaryCommands, DressingTrimsLinesInsideTheCircles) {
  ParcelHost h;
  auto ms = h.doc->GetModelSpace();
  cad::EntityRef a = ms.AddLine({0, 0, 0}, {10, 0, 0}).value;
  cad::EntityRef b = ms.AddLine({10, 0, 0}, {10, 10, 0}).value;
  cad::EntityRef c = ms.AddCircle({10, 0, 0}, 1).value;
  h.input.answers.push_back(InputAnswer::Selection({c.handleValue()}));
  zhengshijiezhixian_Click(h.session);
  EXPECT_NEAR(a.EndPoint().value.x, 9, 1e-9);
  EXPECT_NEAR(b.StartPoint().value.y, 1, 1e-9);
  // The circles stay in the scratch set "text".
  auto set = h.doc->GetSelectionSets().Item("text");
  ASSERT_TRUE(set);
  EXPECT_EQ(set.value->Count(), 1);
}

// 绘界址点坐标表 over a file of `rows` points J1 … (i, 5), from the origin
// (a start point like any), page 1.
void DrawTableOfPoints(ParcelHost &h, int rows) {
  const auto file = h.paths.workDir() / "t.txt";
  std::string text;
  for (int i = 1; i <= rows; ++i)
    text.append("J")
        .append(std::to_string(i))
        .append(",")
        .append(std::to_string(i))
        .append(",5\r\n");
  WriteText(file, text);
  h.ui.fileAnswers.push_back({file.string()});
  h.input.answers.push_back(InputAnswer::AtPoint({0, 0, 0}));
  h.input.answers.push_back(InputAnswer::Text("1"));
  jzdbgxxxxx_Click(h.session);
}

TEST(BoundaryCommands, TemplateTableAndTheirPages) {
  ParcelHost h;
  cad::Document *mine = h.doc;
  const long mineCount = mine->GetModelSpace().Count();
  Autosavejzmk_Click(h.session);
  EXPECT_EQ(h.app.ActiveDocument(), mine);  // the person's drawing stays active
  EXPECT_EQ(mine->GetModelSpace().Count(), mineCount);
  EXPECT_TRUE(std::filesystem::exists(h.paths.workDir() / "界址点坐标成果表.DXF"))
      << (h.ui.messages.empty() ? "" : h.ui.messages[0].text);
  // A second run replaces the template.
  Autosavejzmk_Click(h.session);
  EXPECT_TRUE(h.ui.messages.empty());
  EXPECT_EQ(h.app.ActiveDocument(), mine);
  {
    // A page inserted at (100, 200): the title and the footer where the
    // template puts them.
    cad::Document *scratch = h.app.GetDocuments().Add().value;
    auto page = scratch->GetModelSpace().InsertBlock(
        {100, 200, 0}, (h.paths.workDir() / "界址点坐标成果表.DXF").string(), 1, 1, 1, 0);
    ASSERT_TRUE(page);
    auto parts = page.value.Explode();
    ASSERT_TRUE(parts);
    int found = 0;
    for (auto &e : parts.value) {
      const auto t = e.TextString();
      if (!t) continue;
      const auto at = e.InsertionPoint().value;
      if (t.value == "界址点坐标成果表") {
        EXPECT_NEAR(at.x, 126.2327, 1e-9);
        EXPECT_NEAR(at.y, 208.0112, 1e-9);
        ++found;
      }
      if (t.value.rfind("1980", 0) == 0) {
        EXPECT_NEAR(at.x, 99.8177, 1e-9);
        EXPECT_NEAR(at.y, 78.9909, 1e-9);
        ++found;
      }
    }
    EXPECT_EQ(found, 2);
    EXPECT_EQ(parts.value.size(), 15u);
    scratch->Close(false);
    h.app.SetActiveDocument(mine);
  }

  DrawTableOfPoints(h, 41);
  long inserts = 0;
  for (auto &e : mine->GetModelSpace().Items())
    if (e.ObjectName().value == "AcDbBlockReference") ++inserts;
  EXPECT_EQ(inserts, 2);
  EXPECT_TRUE(h.ui.messages.empty());
}

// The template's texts stand in 宋体 when the person's drawing has that
// style: it comes into the template's drawing with its font; without it
// they take that drawing's current style (Standard here). The person's
// drawing keeps its own style as it was.
TEST(BoundaryCommands, TemplateTextsTakeTheSongStyleOfTheDrawing) {
  for (const bool has : {true, false}) {
    SCOPED_TRACE(has ? "宋体 in the drawing" : "no 宋体");
    ParcelHost h;
    if (has) {
      ASSERT_TRUE(h.doc->TextStyles().Add("宋体"));
      cad::TableEntry *style = h.doc->drawing().tableEntry("STYLE", "宋体");
      style->set(3, "simsun.ttf", "AcDbTextStyleTableRecord");
      style->set(41, "1", "AcDbTextStyleTableRecord");
    }
    const std::string before = h.doc->drawing().toDxf();
    Autosavejzmk_Click(h.session);
    EXPECT_TRUE(h.ui.messages.empty());
    EXPECT_EQ(h.doc->drawing().toDxf(), before);
    const auto page = cad::Drawing::read(h.paths.workDir() / "界址点坐标成果表.DXF");
    const cad::TableEntry *song = page->tableEntry("STYLE", "宋体");
    EXPECT_EQ(song != nullptr, has);
    if (song) {
      EXPECT_EQ(song->str(3), "simsun.ttf");
    }
    int texts = 0;
    for (const auto &e : page->modelSpace()) {
      if (e->type() != "TEXT") continue;
      ++texts;
      EXPECT_EQ(e->str(7, "STANDARD"), has ? "宋体" : "STANDARD") << e->str(1);
    }
    EXPECT_EQ(texts, 7);
  }
}

// The template's page is drawn as it would be drawn into the person's
// drawing: on its current layer, in its current colour and linetype, its
// texts in 宋体 where the drawing has it, else in its current style. The
// template's drawing gets the layer (with its linetype), the linetype and
// the styles, so that the file stands on its own; a page of it inserted
// into another drawing looks the same there.
TEST(BoundaryCommands, TemplateTakesTheDrawingsCurrentSettings) {
  for (const bool song : {false, true}) {
    SCOPED_TRACE(song ? "宋体 in the drawing" : "no 宋体");
    ParcelHost h;
    cad::Drawing &d = h.doc->drawing();
    const auto pattern = [&d](const char *name, const char *what, const char *dash, const char *gap,
                              const char *length) {
      cad::TableEntry &lt = d.addTableEntry("LTYPE", name);
      lt.set(3, what, "AcDbLinetypeTableRecord");
      lt.set(73, "2", "AcDbLinetypeTableRecord");
      lt.set(40, length, "AcDbLinetypeTableRecord");
      lt.pairs().insert(lt.pairs().end(), {{49, dash}, {74, "0"}, {49, gap}, {74, "0"}});
    };
    pattern("DASHED", "Dashed __ __ __", "0.5", "-0.25", "0.75");
    pattern("BORDER", "Border __ __ . __", "1", "-0.5", "1.5");
    ASSERT_TRUE(h.doc->GetLayers().Add("图框 层"));
    ASSERT_TRUE(h.doc->GetLayers().SetColor("图框 层", 5));
    d.layer("图框 层")->setLinetype("BORDER");
    ASSERT_TRUE(h.doc->TextStyles().Add("HZ"));
    d.tableEntry("STYLE", "HZ")->set(3, "tssdeng.shx", "AcDbTextStyleTableRecord");
    d.tableEntry("STYLE", "HZ")->set(4, "hztxt.shx", "AcDbTextStyleTableRecord");
    if (song) {
      ASSERT_TRUE(h.doc->TextStyles().Add("宋体"));
      d.tableEntry("STYLE", "宋体")->set(3, "simsun.ttf", "AcDbTextStyleTableRecord");
    }
    ASSERT_TRUE(h.doc->SetVariable("CLAYER", std::string("图框 层")));
    ASSERT_TRUE(h.doc->SetVariable("CECOLOR", 3L));
    ASSERT_TRUE(h.doc->SetVariable("CELTYPE", std::string("DASHED")));
    ASSERT_TRUE(h.doc->SetVariable("TEXTSTYLE", std::string("HZ")));
    const std::string before = d.toDxf();
    Autosavejzmk_Click(h.session);
    ASSERT_TRUE(h.ui.messages.empty()) << h.ui.messages[0].text;
    EXPECT_EQ(d.toDxf(), before);  // the person's drawing as it was
    const std::string style = song ? "宋体" : "HZ";

    const auto file = h.paths.workDir() / "界址点坐标成果表.DXF";
    const auto ez = cad::test::ezdxfRun(
        file,
        "for e in doc.modelspace():\n"
        "  s = e.dxf.style if e.dxftype() == 'TEXT' else '-'\n"
        "  print(e.dxftype(), e.dxf.layer, e.dxf.color, e.dxf.linetype, s, sep='|')\n"
        "l = doc.layers.get('图框 层')\n"
        "print('layer', l.dxf.color, l.dxf.linetype, sep='|')\n"
        "for n in ('DASHED', 'BORDER'):\n"
        "  print('ltype', n, doc.linetypes.get(n).dxf.description, sep='|')\n"
        "for n in ('HZ', '宋体'):\n"
        "  if doc.styles.has_entry(n):\n"
        "    st = doc.styles.get(n)\n"
        "    print('style', n, st.dxf.font, st.dxf.bigfont, sep='|')\n"
        "a = doc.audit()\n"
        "print('fixes', len(a.fixes), len(a.errors), sep='|')\n");
    if (!ez.available) GTEST_SKIP() << "python3-ezdxf is not installed";
    ASSERT_TRUE(ez.ok) << ez.output;
    std::vector<std::string> expected;
    expected.push_back("POLYLINE|图框 层|3|DASHED|-");
    for (int k = 0; k < 2; ++k) expected.push_back("POINT|图框 层|3|DASHED|-");
    for (int k = 0; k < 7; ++k) expected.push_back("TEXT|图框 层|3|DASHED|" + style);
    for (int k = 0; k < 5; ++k) expected.push_back("LINE|图框 层|3|DASHED|-");
    expected.push_back("layer|5|BORDER");
    expected.push_back("ltype|DASHED|Dashed __ __ __");
    expected.push_back("ltype|BORDER|Border __ __ . __");
    expected.push_back("style|HZ|tssdeng.shx|hztxt.shx");
    if (song) expected.push_back("style|宋体|simsun.ttf|");
    expected.push_back("fixes|0|0");
    EXPECT_EQ(SplitLines(ez.output), expected) << ez.output;

    // A page inserted into a drawing that has none of these: it brings them
    // along, and each of its fifteen parts keeps its look.
    cad::Document *other = h.app.GetDocuments().Add().value;
    auto page = other->GetModelSpace().InsertBlock({100, 200, 0}, file.string(), 1, 1, 1, 0);
    ASSERT_TRUE(page) << page.message;
    auto parts = page.value.Explode();
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts.value.size(), 15u);
    for (cad::EntityRef &e : parts.value) {
      SCOPED_TRACE(e.EntityName().value);
      EXPECT_EQ(e.Layer().value, "图框 层");
      EXPECT_EQ(e.Color().value, 3);
      EXPECT_EQ(e.Linetype().value, "DASHED");
      if (e.TextString()) {
        EXPECT_EQ(e.StyleName().value, style);
      }
    }
    const auto layer = other->GetLayers().Item("图框 层");
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer.value.Color, 5);
    EXPECT_EQ(layer.value.Linetype, "BORDER");
    const cad::TableEntry *font = other->drawing().tableEntry("STYLE", style);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->str(3), song ? "simsun.ttf" : "tssdeng.shx");
    const cad::TableEntry *dashed = other->drawing().tableEntry("LTYPE", "DASHED");
    ASSERT_NE(dashed, nullptr);
    EXPECT_EQ(dashed->str(3), "Dashed __ __ __");
    other->Close(false);
    h.app.SetActiveDocument(h.doc);

    // 绘界址点坐标表 in the person's drawing: its pages are the template's.
    DrawTableOfPoints(h, 41);
    EXPECT_TRUE(h.ui.messages.empty());
    long pages = 0;
    for (cad::EntityRef &e : h.doc->GetModelSpace().Items())
      if (e.EntityName().value == "INSERT") ++pages;
    EXPECT_EQ(pages, 2);
    const auto inPage = cad::ModelSpace(h.doc, "界址点坐标成果表").Items();
    ASSERT_EQ(inPage.size(), 15u);
    for (const cad::EntityRef &e : inPage) {
      EXPECT_EQ(e.Layer().value, "图框 层");
      EXPECT_EQ(e.Color().value, 3);
      EXPECT_EQ(e.Linetype().value, "DASHED");
    }
  }
}

// A coordinate file that is not the table's "name,X,Y" lines is named with
// its first bad line, and nothing is drawn; blank lines at its end are no rows.
TEST(BoundaryCommands, TableFileThatIsNoPointListIsNamed) {
  const struct {
    const char *text;
    const char *message;  // its start after the file's path; "" none
  } cases[] = {
      {"", "\r\n坐标文件中没有数据。"},
      {"\r\n  \r\n", "\r\n坐标文件中没有数据。"},
      {"J1,1,5\r\nJ2,2\r\n", " 第2行格式不对"},
      {"点名,X,Y\r\nJ1,1,5\r\n", " 第1行格式不对"},
      {"J1,1,5\r\n\r\nJ2,2,5\r\n", " 第2行格式不对"},
      {"J1, 1.5 ,5\r\nJ2,2,5\r\n\r\n", ""},
      // Files from Linux and old Macs read like those from Windows.
      {"J1,1,5\nJ2,2,5\n", ""},
      {"J1,1,5\rJ2,2,5\r", ""},
      {"J1,1,5\nJ2,2\n", " 第2行格式不对"},
      {"J1,1e999,5\r\n", " 第1行格式不对"},
      {"J1,1,nan\r\n", " 第1行格式不对"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    ParcelHost h;
    Autosavejzmk_Click(h.session);  // the template
    const long before = h.doc->GetModelSpace().Count();
    const auto file = h.paths.workDir() / "t.txt";
    WriteText(file, c.text);
    h.ui.fileAnswers.push_back({file.string()});
    h.input.answers.push_back(InputAnswer::AtPoint({0, 0, 0}));
    h.input.answers.push_back(InputAnswer::Text("1"));
    jzdbgxxxxx_Click(h.session);
    if (*c.message == 0) {
      EXPECT_TRUE(h.ui.messages.empty());
      EXPECT_GT(h.doc->GetModelSpace().Count(), before);
      continue;
    }
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text.rfind(file.string() + c.message, 0), 0u)
        << h.ui.messages[0].text;
    EXPECT_EQ(h.doc->GetModelSpace().Count(), before);
  }
}

TEST(BoundaryCommands, WithoutAHostNothingIsWritten) {
  // Which commands say that the drawing host is not running, and which end
  // without a word; none writes or opens a file.
  const struct {
    const char *name;
    void (*run)(Session &);
    bool says;
  } cases[] = {
      {"输出坐标", [](Session &s) { FrmzbCommand1(s, {}); }, true},
      {"输出图面注记及坐标", [](Session &s) { FrmzbCommand3(s); }, true},
      {"绘界址点", [](Session &s) { FrmzbCommand5(s, {}); }, true},
      {"输出报批地块数据", [](Session &s) { FrmzbCommand6(s, {}); }, false},
      {"整饰 界址线", zhengshijiezhixian_Click, true},
      {"自动生成界址模板", Autosavejzmk_Click, true},
      {"生成界址点打印文件", jzdtoprints_Click, false},
  };
  for (const auto &c : cases) {
    ParcelHost h(false);
    c.run(h.session);
    ASSERT_EQ(h.ui.messages.size(), c.says ? 1u : 0u) << c.name;
    if (c.says) {
      EXPECT_EQ(h.ui.messages[0].text, "AutoCAD 没有运行或版本不符合！") << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(h.paths.resultFile())) << c.name;
    EXPECT_FALSE(std::filesystem::exists(h.paths.ProgramFolder() / "jzd.scr")) << c.name;
    EXPECT_TRUE(h.ui.opened.empty()) << c.name;
  }
}

// The files as written, byte for byte: the land-approval file of the
// 5000 m² parcel (GBK, CR LF; dated the day of the run) and jzd.scr of three
// pages in both orders, two copies.
TEST(BoundaryCommands, GoldenFiles) {
  ParcelHost h;
  h.settings.write_inifile();  // the program's defaults: 坐标系=1980西安坐标系
  cad::EntityRef p = h.Rect(50, 30, 100, 50);
  for (const auto &[prefix, golden] :
       {std::pair{"j", "land-approval-j.txt"}, std::pair{" ", "land-approval-blank.txt"}}) {
    FrmzbValues v;
    v.prefix = prefix;
    h.input.answers.push_back(InputAnswer::Pick(p.handleValue()));
    FrmzbCommand6(h.session, v);
    const std::string written = ReadBytes(h.paths.resultFile());
    std::string expected = ReadBytes(::varnoth::test::fixture(std::string("parcels/") + golden));
    // The date of the run stands where the golden file has its own.
    const std::string dated = Utf8ToGbk("数据产生日期= ");
    const auto at = expected.find(dated), got = written.find(dated);
    ASSERT_NE(at, std::string::npos);
    ASSERT_NE(got, std::string::npos) << golden;
    expected.replace(at + dated.size(), 10, written.substr(got + dated.size(), 10));
    EXPECT_EQ(written, expected) << golden;
  }

  for (const auto &[order, golden] :
       {std::pair{"Y", "jzd-3pages-Y-2copies.scr"}, std::pair{"n", "jzd-3pages-n-2copies.scr"}}) {
    for (auto a : {InputAnswer::AtPoint({5, 7, 0}), InputAnswer::AtPoint({215, 7, 0}),
                   InputAnswer::Text("2"), InputAnswer::Text(order)})
      h.input.answers.push_back(a);
    jzdtoprints_Click(h.session);
    EXPECT_EQ(ReadBytes(h.paths.ProgramFolder() / "jzd.scr"),
              ReadBytes(::varnoth::test::fixture(std::string("parcels/") + golden)))
        << golden;
  }
}

}  // namespace
}  // namespace varnoth::parcels
