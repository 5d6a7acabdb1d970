#include "geodesy/drawing_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "cad/automation/acad_link.h"
#include "common/numfmt.h"
#include "common/textfile.h"
#include "geodesy_host.h"

namespace varnoth::geodesy {
namespace {

namespace fs = std::filesystem;
using cad::EntityRef;
using cad::InputAnswer;
using cad::Point3;
using test::GeodesyHost;

std::string F3(double v) { return NumberPattern(v, "0.000"); }

// The point as "x,y,z" to three decimals.
std::string P3(const Point3 &p) { return F3(p.x) + "," + F3(p.y) + "," + F3(p.z); }

std::vector<std::string> Vertices(const EntityRef &e, int stride) {
  std::vector<std::string> out;
  const std::vector<double> c = e.Coordinates().value;
  for (std::size_t i = 0; i + stride <= c.size(); i += stride)
    out.push_back(F3(c[i]) + "," + F3(c[i + 1]));
  return out;
}

const ProjectionSettings k54{Ellipsoid::Krassovsky, true};

TEST(GeodesyDrawing, ProjectionCalculatorPicksAndDrawsTheZoneLine) {
  GeodesyHost h;
  h.doc->GetLayers().Add("ZB");
  h.doc->SetActiveLayer("ZB");
  h.input.answers.push_back(InputAnswer::AtPoint({496573.07349, 2532163.2335, 0}));
  const auto picked = HdcalPick(h.session);
  ASSERT_TRUE(picked);
  EXPECT_EQ((*picked)[0], "2532163.234");  // northing into the X box
  EXPECT_EQ((*picked)[1], "496573.073");
  EXPECT_EQ(h.input.prompts.back(), "拾取坐标:");
  EXPECT_FALSE(HdcalPick(h.session));  // Esc: nothing, and no word
  EXPECT_TRUE(h.ui.messages.empty());

  ASSERT_TRUE(HdcalDraw(
      h.session, {"3380000.5", "500100.25", "3381234.125", "x", "北京54坐标系", "114", "117"}));
  EXPECT_TRUE(h.app.Visible);
  EXPECT_EQ(h.app.WindowState, 3);
  cad::ModelSpace ms = h.doc->GetModelSpace();
  ASSERT_EQ(ms.Count(), 3);
  const EntityRef line = ms.Item(0).value, before = ms.Item(1).value, after = ms.Item(2).value;
  EXPECT_EQ(line.EntityName().value, "POLYLINE");
  EXPECT_EQ(line.TypeName().value, "IAcad3DPolyline");
  // A box that does not convert leaves its coordinate 0.
  EXPECT_EQ(Vertices(line, 3),
            (std::vector<std::string>{"500100.250,3380000.500", "0.000,3381234.125"}));
  EXPECT_EQ(before.TextString().value, "北京54坐标系114");
  EXPECT_EQ(after.TextString().value, "北京54坐标系117");
  EXPECT_EQ(P3(before.InsertionPoint().value), "500100.250,3380000.500,0.000");
  EXPECT_EQ(P3(after.InsertionPoint().value), "0.000,3381234.125,0.000");
  for (const EntityRef &e : {line, before, after}) EXPECT_EQ(e.Layer().value, "ZB");
  EXPECT_DOUBLE_EQ(before.Height().value, 200);
  EXPECT_DOUBLE_EQ(after.Height().value, 200);
}

TEST(GeodesyDrawing, SheetLabelDrawsTheClosedFrameAndCentredNumber) {
  struct Case {
    const char *caption;
    double height;
  };
  const Case cases[] = {{"1:500000图号：J50B001001", 12800}, {"1:5000  图号：J50H005077", 200}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.caption);
    GeodesyHost h;
    h.doc->GetLayers().Add("TK");
    h.doc->SetActiveLayer("TK");
    ASSERT_TRUE(SheetLabelCommand(h.session, c.caption, "117", k54, true));
    cad::ModelSpace ms = h.doc->GetModelSpace();
    ASSERT_EQ(ms.Count(), 2);
    const EntityRef frame = ms.Item(0).value, text = ms.Item(1).value;
    EXPECT_EQ(frame.EntityName().value, "POLYLINE");
    EXPECT_EQ(frame.TypeName().value, "IAcadPolyline");
    EXPECT_TRUE(frame.Closed().value);
    const std::string caption = c.caption;
    const std::string number = caption.substr(caption.size() - 10);
    const SheetCorners corners = ProjectSheetCorners(*SheetExtentOf(number), 117, k54);
    const PlanePoint &sw = corners.sw, &se = corners.se, &ne = corners.ne, &nw = corners.nw;
    auto yx = [](const PlanePoint &p) { return F3(p.y) + "," + F3(p.x); };
    EXPECT_EQ(Vertices(frame, 3), (std::vector<std::string>{yx(sw), yx(se), yx(ne), yx(nw)}));
    EXPECT_EQ(text.TextString().value, number);
    EXPECT_DOUBLE_EQ(text.Height().value, c.height);
    EXPECT_EQ(text.Alignment().value, 10);
    const std::string centre = F3((sw.y + ne.y) / 2) + "," + F3((sw.x + ne.x) / 2) + ",0.000";
    EXPECT_EQ(P3(text.TextAlignmentPoint().value), centre);
    EXPECT_EQ(frame.Layer().value, "TK");
    EXPECT_EQ(text.Layer().value, "TK");
    EXPECT_TRUE(h.ui.messages.empty());
  }
}

TEST(GeodesyDrawing, SheetLabelWithoutANumberOrMeridianDrawsNothing) {
  for (auto [caption, text7] : {std::pair{"", "114"}, std::pair{"1:500000图号：J50B001001", "x"}}) {
    GeodesyHost h;
    EXPECT_FALSE(SheetLabelCommand(h.session, caption, text7, k54, true));
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text, "数据不完整！");
    EXPECT_EQ(h.doc->GetModelSpace().Count(), 0);
  }
}

TEST(GeodesyDrawing, WithoutAHostEachCommandSaysWhatItsWindowSays) {
  const std::string standard(cad::kNoHostText);
  struct Case {
    const char *name;
    std::function<void(Session &)> run;
    std::string message;  // "" for none
  };
  const Case cases[] = {
      {"zone line",
       [](Session &s) {
         HdcalDraw(s, {"1", "2", "3", "4", "c", "114", "117"});
       },
       standard},
      {"sheet frame",
       [](Session &s) { SheetLabelCommand(s, "1:500000图号：J50B001001", "114", k54, true); },
       standard},
      {"current drawing zone change",
       [](Session &s) {
         DxfZoneRequest r{HdcalMode::ZoneChange, "114", "117", "北京54坐标系", true};
         RunDxfZoneChange(r, s);
       },
       standard},
      {"projection pick", [](Session &s) { HdcalPick(s); }, ""},
      {"transformation pick", [](Session &s) { PlanePointPick(s); }, ""},
      {"point plot", [](Session &s) { PlotNamedPoint(s, "P1 10 20"); }, ""},
      {"stake-out pick", [](Session &s) { StakeOutPick(s, 0); },
       "AutoCAD 系统未启动或其它的错误！"},
  };
  for (bool attached : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (attached ? " (host not started)" : ""));
      GeodesyHost h(false);
      if (attached) h.session.acadApp = &h.app;  // there but not started
      h.ui.msgAnswers = {MsgResult::Yes};        // the current drawing
      c.run(h.session);
      std::vector<std::string> texts;
      for (const auto &m : h.ui.messages)
        if (m.text != "是否应用于当前图形文档？") texts.push_back(m.text);
      if (c.message.empty()) {
        EXPECT_TRUE(texts.empty());
      } else {
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], c.message);
      }
      EXPECT_TRUE(h.input.prompts.empty());
      EXPECT_EQ(h.app.GetDocuments().Count(), 0);
    }
  }
  GeodesyHost h(false);
  HdcalDraw(h.session, {});
  EXPECT_EQ(h.ui.messages[0].title, cad::kNoHostTitle);
  EXPECT_EQ(h.ui.messages[0].icon, MsgIcon::Stop);
}

TEST(GeodesyDrawing, StakeOutPicksTellWhyNoPointCame) {
  GeodesyHost h;
  h.input.answers = {InputAnswer::AtPoint({236.60254, 136.60246, 0}), InputAnswer::Esc(),
                     InputAnswer::Enter()};
  const auto xy = StakeOutPick(h.session, 2);
  ASSERT_TRUE(xy);
  EXPECT_EQ((*xy)[0], "136.6025");
  EXPECT_EQ((*xy)[1], "236.6025");
  EXPECT_FALSE(StakeOutPick(h.session, 0));
  EXPECT_FALSE(StakeOutPick(h.session, 1));
  EXPECT_EQ(h.input.prompts,
            (std::vector<std::string>{"拾取放样点数据:", "拾取测站点坐标:", "拾取定向点数据:"}));
  ASSERT_EQ(h.ui.messages.size(), 2u);
  for (const auto &m : h.ui.messages) {
    EXPECT_EQ(m.text, "没有获取坐标值。");
    EXPECT_EQ(m.title, "提示");
    EXPECT_EQ(m.icon, MsgIcon::Exclamation);
  }
}

TEST(GeodesyDrawing, PlanePickGivesFullNumberTexts) {
  GeodesyHost h;
  h.input.answers = {InputAnswer::AtPoint({543304.852031, 2554859.674312, 0})};
  const auto xy = PlanePointPick(h.session);
  ASSERT_TRUE(xy);
  EXPECT_EQ((*xy)[0], "2554859.674312");
  EXPECT_EQ((*xy)[1], "543304.852031");
  EXPECT_EQ(h.input.prompts.back(), "\r\n点取所打印范围的左下角:");
  EXPECT_TRUE(h.app.Visible);
  EXPECT_FALSE(PlanePointPick(h.session));  // Esc
  EXPECT_TRUE(h.ui.messages.empty());
}

TEST(GeodesyDrawing, PointPlotInsertsTheSymbolAndNamesThePoint) {
  GeodesyHost h;
  h.doc->Blocks().Add("点位符号");
  cad::ModelSpace(h.doc, "点位符号").AddCircle({0, 0, 0}, 0.5);
  const auto name = PlotNamedPoint(h.session, "  I1055   2532163.233   496573.073    27.24 ");
  ASSERT_TRUE(name);
  cad::ModelSpace ms = h.doc->GetModelSpace();
  ASSERT_EQ(ms.Count(), 2);
  const EntityRef symbol = ms.Item(0).value;
  EXPECT_EQ(symbol.EntityName().value, "INSERT");
  EXPECT_EQ(symbol.Name().value, "点位符号");
  EXPECT_EQ(P3(symbol.InsertionPoint().value), "496573.073,2532163.233,0.000");
  EXPECT_EQ(name->TextString().value, "I1055");
  EXPECT_EQ(P3(name->InsertionPoint().value), "496576.073,2532163.233,0.000");
  EXPECT_DOUBLE_EQ(name->Height().value, 10);
  const auto box = name->GetBoundingBox().value;
  EXPECT_DOUBLE_EQ(h.doc->view.min.x, box.first.x);
  EXPECT_DOUBLE_EQ(h.doc->view.max.y, box.second.y);
  EXPECT_EQ(h.app.WindowState, 3);

  // Without the symbol only the name is added; a name alone plots at the origin.
  GeodesyHost bare;
  ASSERT_TRUE(PlotNamedPoint(bare.session, "P9"));
  ASSERT_EQ(bare.doc->GetModelSpace().Count(), 1);
  EXPECT_EQ(P3(bare.Last().InsertionPoint().value), "3.000,0.000,0.000");
  EXPECT_TRUE(bare.ui.messages.empty());
}

TEST(GeodesyDrawing, PointPlotLoadsTheSymbolDrawingOfTheWorkFolder) {
  GeodesyHost h;
  {
    cad::Application maker;
    maker.Start();
    cad::Document *d = maker.GetDocuments().Add().value;
    d->GetModelSpace().AddCircle({0, 0, 0}, 1);
    ASSERT_TRUE(d->SaveAs((h.paths.workDir() / "点位符号.dxf").string()));
  }
  ASSERT_TRUE(PlotNamedPoint(h.session, "K1 100 200"));
  const EntityRef symbol = h.doc->GetModelSpace().Item(0).value;
  EXPECT_EQ(symbol.Name().value, "点位符号");
  EXPECT_EQ(P3(symbol.InsertionPoint().value), "200.000,100.000,0.000");
}

// A drawing in the zone of 114°: a line and a text.
void DrawInZone114(cad::Document &doc) {
  doc.GetModelSpace().AddLine({596490.37, 3320593.45, 12.5}, {596590.37, 3320693.45, 13.5});
  doc.GetModelSpace().AddText("K1", {596000, 3320000, 0}, 2);
}

TEST(GeodesyDrawing, CurrentDrawingZoneChangeReadsTheConvertedDrawingIn) {
  GeodesyHost h;
  DrawInZone114(*h.doc);
  cad::Document *original = h.doc;
  h.ui.msgAnswers = {MsgResult::Yes};
  DxfZoneRequest r{HdcalMode::ZoneChange, " 114 ", "117", "北京54坐标系", true};
  RunDxfZoneChange(r, h.session);

  const fs::path data = h.paths.dataDir();
  EXPECT_TRUE(fs::exists(data / "CurDXF114.dxf"));
  EXPECT_TRUE(fs::exists(data / "114TO117.DXF"));
  EXPECT_TRUE(fs::exists(data / "北京54坐标系117.dxf"));
  ASSERT_EQ(h.ui.messages.size(), 2u);
  EXPECT_EQ(h.ui.messages[1].text, "DXF文件已完成换带。正准备读入转换后的文件！");
  EXPECT_EQ(h.ui.messages[1].title, "完成");

  cad::Document *fresh = h.app.ActiveDocument();
  ASSERT_NE(fresh, original);
  EXPECT_EQ(fresh->FullName(), (data / "北京54坐标系117.dxf").string());
  EXPECT_TRUE(fresh->Saved());
  cad::ModelSpace ms = fresh->GetModelSpace();
  ASSERT_EQ(ms.Count(), 2);
  const PlanePoint a = ZoneChange(3320593.45, 596490.37, 114, 117, k54);
  const PlanePoint b = ZoneChange(3320693.45, 596590.37, 114, 117, k54);
  const PlanePoint t = ZoneChange(3320000, 596000, 114, 117, k54);
  const EntityRef line = ms.Item(0).value;
  EXPECT_EQ(P3(line.StartPoint().value), F3(a.y) + "," + F3(a.x) + ",12.500");
  EXPECT_EQ(P3(line.EndPoint().value), F3(b.y) + "," + F3(b.x) + ",13.500");
  EXPECT_EQ(P3(ms.Item(1).value.InsertionPoint().value), F3(t.y) + "," + F3(t.x) + ",0.000");
  // The original drawing is left as it was.
  EXPECT_EQ(P3(original->GetModelSpace().Item(0).value.StartPoint().value),
            "596490.370,3320593.450,12.500");
  EXPECT_EQ(
      h.input.commandLine,
      (std::vector<std::string>{"文件输出成功能...", "北京54坐标系： 114 ->117转换读入成功..."}));
}

TEST(GeodesyDrawing, SecondRunThatCannotSaveSaysSo) {
  GeodesyHost h;
  DrawInZone114(*h.doc);
  cad::Document *original = h.doc;
  DxfZoneRequest r{HdcalMode::ZoneChange, "114", "117", "北京54坐标系", true};
  h.ui.msgAnswers = {MsgResult::Yes};
  RunDxfZoneChange(r, h.session);
  cad::Document *first = h.app.ActiveDocument();
  ASSERT_TRUE(first->Saved());
  first->GetModelSpace().AddText("edited", {0, 0, 0}, 1);  // the person goes on working

  // Again on the original, with the first result still open.
  original->GetModelSpace().AddPoint({596100, 3320100, 0});
  h.app.SetActiveDocument(original);
  h.ui.messages.clear();
  h.ui.msgAnswers = {MsgResult::Yes};
  RunDxfZoneChange(r, h.session);
  ASSERT_EQ(h.ui.messages.size(), 3u);
  EXPECT_EQ(h.ui.messages[1].text, "DXF文件已完成换带。正准备读入转换后的文件！");
  const fs::path target = h.paths.dataDir() / "北京54坐标系117.dxf";
  EXPECT_EQ(h.ui.messages[2].text,
            "转换后的图形未能保存：" + target.string() + "\n该文件已在绘图中打开。\n请另行保存。");
  EXPECT_EQ(h.ui.messages[2].icon, MsgIcon::Stop);
  // The second result stays open, unsaved, for the person to save elsewhere;
  // the file of the first run keeps what was saved then.
  cad::Document *second = h.app.ActiveDocument();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->GetModelSpace().Count(), 3);
  EXPECT_FALSE(second->Saved());
  GeodesyHost other;
  auto reread = other.app.GetDocuments().Open(target.string());
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread.value->GetModelSpace().Count(), 2);

  // A save that fails for any other reason is told with that reason.
  GeodesyHost g;
  DrawInZone114(*g.doc);
  fs::create_directories(g.paths.dataDir() / "北京54坐标系117.dxf" / "in the way");
  g.ui.msgAnswers = {MsgResult::Yes};
  RunDxfZoneChange(r, g.session);
  ASSERT_EQ(g.ui.messages.size(), 3u);
  EXPECT_EQ(g.ui.messages[2].title, "错误");
  const std::string said = g.ui.messages[2].text;
  EXPECT_NE(said.find("未能保存"), std::string::npos) << said;
  EXPECT_EQ(said.find("该文件已在绘图中打开"), std::string::npos) << said;
  EXPECT_GT(said.size(), std::string("转换后的图形未能保存：").size() +
                             (g.paths.dataDir() / "北京54坐标系117.dxf").string().size() +
                             std::string("\n\n请另行保存。").size() + 6)
      << said;
}

TEST(GeodesyDrawing, ChosenFileZoneChangeSaysDoneOnlyWhenEveryPointMoved) {
  struct Case {
    const char *what;
    std::string dxf;
    std::string message;
    bool moved;
  };
  const std::string done = "DXF文件已完成换带。";
  const Case cases[] = {
      {"LF line ends, unpadded codes",
       "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n596490.37\n20\n3320593.45\n0\nENDSEC\n0\nEOF\n",
       done, true},
      // The drawing reader takes no CR alone for a line end: the file is one
      // line to it.
      {"CR line ends",
       "  0\rSECTION\r  2\rENTITIES\r  0\rPOINT\r 10\r596490.37\r 20\r3320593.45\r  0\rENDSEC\r",
       "DXF文件换带失败：“IN” 不是有效的 DXF 文件：第 1 行应为组码，却是 \"  0?SECTION?  "
       "2?ENTITIES?  0?POINT? 10?5…\"。",
       false},
      {"a point beyond the projection",
       "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nPOINT\r\n 10\r\n1e300\r\n 20\r\n2.0\r\n"
       "  0\r\nENDSEC\r\n  0\r\nEOF\r\n",
       "DXF文件换带未完成：有 1 个点的坐标不是数字、超出投影范围，或 X 值（组码 10、11）后没有紧跟 "
       "Y 值（组码 20、21），未能换带（第一个在第 8 行），已按原样写出。",
       false},
      {"a crossed pair",
       "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nPOINT\r\n 10\r\n500300.0\r\n"
       " 21\r\n2500300.0\r\n 30\r\n0.0\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n",
       done, true},
      {"y before x",
       "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nPOINT\r\n 20\r\n2500300.0\r\n"
       " 10\r\n500300.0\r\n 30\r\n0.0\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n",
       "DXF文件换带未完成：有 1 个点的坐标不是数字、超出投影范围，或 X 值（组码 10、11）后没有紧跟 "
       "Y 值（组码 20、21），未能换带（第一个在第 10 行），已按原样写出。",
       false},
      {"a line that is no group code",
       "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nPOINT\r\nabc\r\n0\r\n 10\r\n500300.0\r\n"
       " 20\r\n2500300.0\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n",
       "DXF文件换带失败：“IN” 不是有效的 DXF 文件：第 7 行应为组码，却是 \"abc\"。", false},
      {"no ENTITIES section", "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n",
       "DXF文件换带未完成：文件中没有ENTITIES段，没有点被换带。", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GeodesyHost h(false);
    const fs::path in = h.root / "in.dxf", out = h.root / "out.dxf";
    WriteBytes(in, c.dxf);
    h.ui.msgAnswers = {MsgResult::No};  // the chosen files
    h.ui.fileAnswers = {{in.string()}, {out.string()}};
    DxfZoneRequest r{HdcalMode::ZoneChange, "114", "117", "北京54坐标系", true};
    RunDxfZoneChange(r, h.session);
    ASSERT_EQ(h.ui.messages.size(), 2u);
    std::string message = c.message;
    if (const auto at = message.find("IN"); at != std::string::npos)
      message.replace(at, 2, in.string());
    EXPECT_EQ(h.ui.messages[1].text, message);
    // (a refused file writes nothing)
    EXPECT_EQ(fs::exists(out) && ReadBytes(out) != c.dxf, c.moved);
    EXPECT_EQ(fs::exists(out), c.message.find("失败") == std::string::npos);
  }
}

TEST(GeodesyDrawing, ZoneChangeFileNamesCannotLeaveTheDataFolder) {
  GeodesyHost h(false);
  const DxfZoneRequest r{HdcalMode::ZoneChange, "../114", "117/x", "a/b", true};
  const CurrentDrawingFiles f = CurrentDrawingZoneFiles(h.session, r);
  const fs::path data = h.paths.dataDir();
  EXPECT_EQ(f.exportBase, (data / "CurDXF.._114").string());
  EXPECT_EQ(f.rewritten, (data / ".._114TO117_x.DXF").string());
  EXPECT_EQ(f.newDrawing, (data / "a_b117_x.dxf").string());
}

}  // namespace
}  // namespace varnoth::geodesy
