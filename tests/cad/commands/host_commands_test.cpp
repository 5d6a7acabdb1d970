// The command strings that the program's commands send, each on a small
// drawing, with the result the sending command relies on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "cad/automation/host.h"
#include "cad/commands/command_line.h"
#include "cad/commands/host_commands.h"
#include "cad/commands/host_plot.h"
#include "cad/geometry/entity_geometry.h"
#include "common/numfmt.h"
#include "common/textfile.h"
#include "ezdxf_check.h"
#include "host_fixture.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

class HostCommands : public HostFixture {
 protected:
  static std::vector<std::pair<double, double>> Xy(const Entity &e) {
    std::vector<std::pair<double, double>> out;
    for (auto &v : as<LwPolyline>(&e)->vertices()) out.push_back({v.x, v.y});
    return out;
  }
  static double Area(const Entity &e) { return entityArea(e).value_or(-1); }
  // The drawing saved as `name`, read back by ezdxf: a line for each TEXT,
  // its handle, the justification ezdxf places it by, the texts of the
  // Python list `more` (of `e`, the text) and the coordinates of its
  // placement (Align and Fit: both ends of its baseline), rounded to six
  // places and written as `format` writes them.
  test::EzdxfResult TextPlacements(const char *name, const std::string &more,
                                   const std::string &format) {
    const fs::path file = dir / name;
    if (!doc->SaveAs(file.string()).ok()) return {true, false, false, "not saved"};
    return test::ezdxfRun(file,
                          "for e in doc.modelspace().query('TEXT'):\n"
                          "  a, p1, p2 = e.get_placement()\n"
                          "  q = (p1.x, p1.y) + ((p2.x, p2.y) if p2 else ())\n"
                          "  print(e.dxf.handle, a.name, *" +
                              more + ", *['" + format + "' % (round(v, 6) + 0) for v in q])\n");
  }

  varnoth::test::TempDir tmp{"varnoth-cmd"};
  fs::path dir = tmp.path;
};

TEST_F(HostCommands, LayerStrings) {
  auto layers = doc->GetLayers();
  layers.Add("JMD");
  layers.Add("DLDW");
  layers.Add("Hatch");
  for (auto n : {"JMD", "DLDW", "Hatch"}) layers.SetLayerOn(n, false);

  doc->SendCommand("-layer\ron\rhatch\r\r");  // the name matched without case
  EXPECT_TRUE(d().layer("Hatch")->isOn());
  EXPECT_FALSE(d().layer("JMD")->isOn());

  doc->SendCommand("-layer\ron\r*\r\r");
  for (auto n : {"0", "JMD", "DLDW", "Hatch"}) EXPECT_TRUE(d().layer(n)->isOn()) << n;
  EXPECT_EQ(doc->ActiveLayer().value, "0");

  // Only the picked layer stays on: "turn the current layer off?" takes its default No.
  doc->SendCommand("-layer\rs\rJMD\roff\r*\r\r\r");
  EXPECT_EQ(doc->ActiveLayer().value, "JMD");
  EXPECT_TRUE(d().layer("JMD")->isOn());
  for (auto n : {"0", "DLDW", "Hatch"}) EXPECT_FALSE(d().layer(n)->isOn()) << n;
  EXPECT_EQ(Count(), 0u);

  doc->SendCommand("-layer\rm\rBAK1\r\r");
  ASSERT_NE(d().layer("BAK1"), nullptr);
  EXPECT_EQ(doc->ActiveLayer().value, "BAK1");

  doc->SendCommand("-layer\rs\r0\r\r");
  EXPECT_EQ(doc->ActiveLayer().value, "0");
  // A missing layer at Set: reported, nothing changes, the command goes on.
  doc->SendCommand("-layer\rs\rnosuch\ron\r*\r\r");
  EXPECT_EQ(doc->ActiveLayer().value, "0");
}

// In a drawing of ANSI_1252, "ärger" is the layer "Ärger": LAYER ? marks it
// current where $CLAYER spells it in small letters, and LAYER OFF asks
// before turning it off (answered No, it stays on).
TEST_F(HostCommands, LayerTakesTheCurrentLayerAsTheDrawingFoldsItsName) {
  Drawing made;
  made.addLayer("Ärger");
  made.addLayer("Öde");
  made.setStringVariable("$CLAYER", "ärger", 8);
  std::string text = made.toDxf();  // the letters GBK lacks escaped
  text.replace(text.find("\nANSI_936"), 9, "\nANSI_1252");
  const varnoth::test::TempDir tmp("varnoth-layer-fold");
  const std::filesystem::path file = tmp.path / "western.dxf";
  WriteBytes(file, text);
  doc = app.GetDocuments().Open(file.string()).value;
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(d().codePage(), "ANSI_1252");
  input.commandLine.clear();
  doc->SendCommand("-layer\r?\r*\r\r");
  auto line = [&](const std::string &start) {
    for (const std::string &l : input.commandLine)
      if (l.rfind(start, 0) == 0) return l;
    return std::string();
  };
  EXPECT_NE(line("Ärger ").find("开 当前"), std::string::npos) << line("Ärger ");
  EXPECT_EQ(line("Öde ").find("当前"), std::string::npos) << line("Öde ");
  input.commandLine.clear();
  doc->SendCommand("-layer\roff\rÄrger\rn\r\r");
  EXPECT_TRUE(d().layer("Ärger")->isOn());
}

// Σ and σ are one letter to a drawing of ANSI_936: LAYER's wildcard "σ*"
// freezes "Σ图层" too, and a selection set named "Σ集" is the set "σ集".
TEST_F(HostCommands, LayerWildcardsAndSelectionSetsTakeNamesAsTheDrawingFoldsThem) {
  ASSERT_EQ(d().codePage(), "ANSI_936");
  for (const char *name : {"Σ图层", "σ路", "S路"}) doc->GetLayers().Add(name);
  doc->SendCommand("-layer\rf\rσ*\r\r");
  EXPECT_TRUE(d().layer("Σ图层")->frozen());
  EXPECT_TRUE(d().layer("σ路")->frozen());
  EXPECT_FALSE(d().layer("S路")->frozen());
  SelectionSets sets = doc->GetSelectionSets();
  ASSERT_TRUE(sets.Add("Σ集").ok());
  EXPECT_FALSE(sets.Add("σ集").ok());
  EXPECT_TRUE(sets.Item("σ集").ok());
  EXPECT_TRUE(sets.Delete("σ集").ok());
  EXPECT_EQ(sets.Count(), 0);
}

// LAYER ? lines its columns up as the command line shows them (a Chinese
// character two columns wide); a new layer's line type is spelt as the
// drawing's own table spells it.
TEST_F(HostCommands, LayerListLinesUpAndANewLayerSpellsItsLinetypeAsTheDrawing) {
  doc = app.GetDocuments().Open(varnoth::test::fixture("cad/parcels_gbk_r2000.dxf").string()).value;
  ASSERT_NE(doc, nullptr);
  doc->SendCommand("-layer\rn\r界址线\r\r");
  ASSERT_NE(d().layer("界址线"), nullptr);
  EXPECT_EQ(d().layer("界址线")->linetype(), "Continuous");
  input.commandLine.clear();
  doc->SendCommand("-layer\r?\r*\r\r");
  const std::string blanks(24, ' ');
  auto b = [&](size_t n) { return blanks.substr(0, n); };
  const std::vector<std::string> expected = {
      "图层名" + b(18) + "状态" + b(12) + "颜色" + b(2) + "线型",
      "0" + b(23) + "开 当前" + b(9) + "7" + b(5) + "Continuous",
      "宗地" + b(20) + "开" + b(14) + "1" + b(5) + "Continuous",
      "关闭层" + b(18) + "关" + b(14) + "5" + b(5) + "Continuous",
      "冻结层" + b(18) + "开 冻结" + b(9) + "6" + b(5) + "Continuous",
      "界址线" + b(18) + "开" + b(14) + "7" + b(5) + "Continuous",
  };
  for (const std::string &line : expected)
    EXPECT_NE(std::find(input.commandLine.begin(), input.commandLine.end(), line),
              input.commandLine.end())
        << line;
  // A drawing that spells it in capitals keeps them.
  doc = app.GetDocuments().Add().value;
  doc->GetLayers().Add("NEW");
  EXPECT_EQ(d().layer("NEW")->linetype(), d().tableEntry("LTYPE", "continuous")->name());
}

// REGEN and REGENALL draw the drawing again and say so; neither changes it.
TEST_F(HostCommands, RegenSaysItRegeneratesAndLeavesTheDrawing) {
  for (const char *typed : {"regen\r", "REGENALL\r", "re\r", "rea\r"}) {
    SCOPED_TRACE(typed);
    input.commandLine.clear();
    doc->SendCommand(typed);
    EXPECT_EQ(input.commandLine, (std::vector<std::string>{"正在重生成模型。"}));
    EXPECT_TRUE(doc->Saved());
  }
}

TEST_F(HostCommands, ChangeAllToLayerAndByLayer) {
  Line &a = Ln(0, 0, 1, 1);
  a.setColor(1);
  doc->GetLayers().Add("JMD");
  Line &b = Ln(0, 0, 2, 2);
  b.setLayer("JMD");
  b.setColor(3);
  doc->SendCommand("change\rall\r\rp\rlayer\rTK\r\r");
  ASSERT_NE(d().layer("TK"), nullptr);  // made when missing
  EXPECT_EQ(a.layer(), "TK");
  EXPECT_EQ(b.layer(), "TK");
  doc->SendCommand("change\rall\r\rp\rcolor\rbylayer\r\r");
  EXPECT_EQ(a.color(), 256);
  EXPECT_EQ(b.color(), 256);
}

TEST_F(HostCommands, OffsetThroughAndDistance) {
  LwPolyline &box = Lw({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
  size_t n = Count();
  doc->SendCommand("_offset\rThrough\r" + H(box) + "\r-0.05,-0.05\r\r");
  ASSERT_EQ(Count(), n + 1);
  // The through point lies 0.05·√2 from the nearest corner: the copy is that far out.
  double side = 10 + 0.1 * std::sqrt(2.0);
  EXPECT_NEAR(Area(Last()), side * side, 1e-9);
  EXPECT_NEAR(Xy(Last())[0].first, -0.05 * std::sqrt(2.0), 1e-9);
  // The wall of a balcony: a width as typed and a point on the side.
  LwPolyline &wall = Lw({{0, 0}, {10, 0}});
  doc->SendCommand("_offset\r1.5\r" + H(wall) + "\r5,3,0\r\r");
  auto v = Xy(Last());
  ASSERT_EQ(v.size(), 2u);
  EXPECT_NEAR(v[0].second, 1.5, 1e-9);
  doc->SendCommand("_offset\rtHrough\r" + H(wall) + "\r5,-2,0\r\r");
  EXPECT_NEAR(Xy(Last())[0].second, -2, 1e-9);
}

TEST_F(HostCommands, TrimWithFence) {
  // The sheet trim: one cutting edge, a fence running round outside it.
  LwPolyline &edge = Lw({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
  Line &out = Ln(5, 5, 15, 5);
  Line &far = Ln(20, 20, 30, 20);  // meets no cutting edge: stays
  std::string fence = "-1,-1\r11,-1\r11,11\r-1,11\r-1,-1\r\r\r";
  doc->SendCommand("_trim\r" + H(edge) + "\r\rf\r" + fence);
  doc->SendCommand("_trim\r" + H(edge) + "\r\rf\r" + fence);
  EXPECT_EQ(out.end(), (Point3{10, 5, 0}));
  EXPECT_EQ(far.end(), (Point3{30, 20, 0}));
  EXPECT_EQ(Area(edge), 100);

  // The boundary-point dressing: every object cuts, the circle stays whole.
  auto &c = d().add<Circle>("CIRCLE");
  c.setCenter({5, 26, 0});
  c.setRadius(1);
  Line &spoke = Ln(5, 26, 8, 27);
  doc->SendCommand("_trim\r\rf\r5,25.1\r5.9,26\r5,26.9\r4.1,26\r5,25.1\r\r\r");
  EXPECT_NEAR(spoke.start().x, 5 + 3 / std::sqrt(10.0), 1e-9);
  EXPECT_NEAR(spoke.start().y, 26 + 1 / std::sqrt(10.0), 1e-9);
  EXPECT_EQ(spoke.end(), (Point3{8, 27, 0}));
  EXPECT_NEAR(c.radius(), 1, 0);
  EXPECT_NE(d().handleToObject(c.handle()), nullptr);
}

TEST_F(HostCommands, TrimWithAllEdgesTrimsAsTheWholeDrawing) {
  // Parcels with a circle at every vertex, a number text beside it, a road
  // line through them and a line on a frozen layer (which cuts nothing): the
  // dressing's fences round each circle, twice, and a long fence across the
  // road, sent to the drawing (edges from its index) and applied to a copy
  // with every entity of the drawing as edges, give the same drawing.
  Document *whole = app.GetDocuments().Add().value;
  std::vector<std::pair<double, double>> centres;
  for (Document *doc2 : {doc, whole}) {
    Drawing &dd = doc2->drawing();
    dd.addLayer("FZ").setFrozen(true);
    centres.clear();
    for (int i = 0; i < 4; ++i) {
      const double x = 25.0 * (i % 2), y = 25.0 * (i / 2);
      const double c[] = {x, y, x + 20, y, x + 20, y + 20, x, y + 20};
      auto &lw = dd.add<LwPolyline>("LWPOLYLINE");
      std::vector<LwVertex> v;
      for (int k = 0; k < 4; ++k) v.push_back({c[2 * k], c[2 * k + 1], 0, 0, 0});
      lw.setVertices(v);
      lw.setClosed(true);
      for (int k = 0; k < 4; ++k) {
        auto &circle = dd.add<Circle>("CIRCLE");
        circle.setCenter({c[2 * k], c[2 * k + 1], 0});
        circle.setRadius(0.5);
        auto &t = dd.add<Text>("TEXT");
        t.setPosition({c[2 * k] + 1, c[2 * k + 1] + 1, 0});
        t.setText(std::string("J").append(std::to_string(4 * i + k)));
        centres.push_back({c[2 * k], c[2 * k + 1]});
      }
    }
    auto &road = dd.add<Line>("LINE");
    road.setStart({-5, 10, 0});
    road.setEnd({50, 10, 0});
    auto &frozen = dd.add<Line>("LINE");
    frozen.setStart({12, 9, 0});
    frozen.setEnd({12, 11, 0});
    frozen.setLayer("FZ");
  }
  std::vector<std::vector<geom::Point2>> fences;
  for (auto [x, y] : centres) {
    const std::vector<geom::Point2> f{
        {x + 0.45, y}, {x, y + 0.45}, {x - 0.45, y}, {x, y - 0.45}, {x + 0.45, y}};
    fences.push_back(f);
    fences.push_back(f);
  }
  fences.push_back({{-3, 9}, {22, 11}, {47, 9}});
  for (const auto &f : fences) {
    std::string cmd = "_trim\r\rf\r";
    for (auto p : f) cmd += PlainNumber(p.x) + "," + PlainNumber(p.y) + "\r";
    doc->SendCommand(cmd + "\r\r");
    hostcmd::TrimByFence(whole->drawing(), {}, f);
  }
  auto shapes = [](Drawing &dd) {
    std::vector<std::string> out;
    for (const auto &e : dd.modelSpace()) {
      std::string s = e->type();
      if (auto b = boundingBox(*e)) {
        for (double v : {b->min.x, b->min.y, b->max.x, b->max.y})
          s.append(" ").append(FormatDec(v, 9));
      }
      out.push_back(s);
    }
    return out;
  };
  const auto got = shapes(d()), want = shapes(whole->drawing());
  EXPECT_EQ(got, want);
  // The trims did cut: the road falls into pieces between the parcels.
  EXPECT_GT(got.size(), 4u * 9 + 2);
}

TEST_F(HostCommands, RotateAllByReference) {
  Line &l = Ln(0, 0, 10, 10);
  doc->SendCommand("Rotate\rAll\r\r0,0,0\rR\r0,0,0\r10,10,0\r0\r");
  EXPECT_NEAR(l.end().x, std::sqrt(200.0), 1e-9);
  EXPECT_NEAR(l.end().y, 0, 1e-9);
}

TEST_F(HostCommands, PeditJoinAllClosesTheChain) {
  // The merge's loose segments: a 2 x 1 outline in six pieces, the last as target.
  std::vector<LwPolyline *> segs;
  double pts[][4] = {{0, 0, 1, 0}, {1, 0, 2, 0}, {2, 0, 2, 1},
                     {2, 1, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}};
  for (auto &p : pts) segs.push_back(&Lw({{p[0], p[1]}, {p[2], p[3]}}));
  Ln(50, 50, 60, 60);  // not touching: stays
  std::string h = segs.back()->handleText();
  doc->SendCommand("Pedit\r(handent \"" + h + "\")\rj\rall\r\r\r");
  ASSERT_EQ(Count(), 2u);
  auto *joined = as<LwPolyline>(dynamic_cast<Entity *>(d().handleToObject(h)));
  ASSERT_NE(joined, nullptr);
  EXPECT_TRUE(joined->closed());
  EXPECT_EQ(joined->vertices().size(), 6u);
  EXPECT_NEAR(Area(*joined), 2, 1e-12);
}

TEST_F(HostCommands, BreakBetweenTwoVertices) {
  LwPolyline &open = Lw({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  doc->SendCommand("Break\r" + H(open) + "\r10,0\r10,10\r");
  ASSERT_EQ(Count(), 2u);
  EXPECT_EQ(Xy(open), (std::vector<std::pair<double, double>>{{0, 0}, {10, 0}}));
  EXPECT_EQ(Xy(Last()), (std::vector<std::pair<double, double>>{{10, 10}, {0, 10}}));

  LwPolyline &ring = Lw({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
  doc->SendCommand("Break\r" + H(ring) + "\r10,0\r10,10\r");
  EXPECT_FALSE(ring.closed());
  EXPECT_EQ(Xy(ring), (std::vector<std::pair<double, double>>{{10, 10}, {0, 10}, {0, 0}, {10, 0}}));
}

TEST_F(HostCommands, BoundaryAtAPointWithAnIsland) {
  Ln(0, 0, 10, 0);
  Ln(10, 0, 10, 10);
  Ln(10, 10, 0, 10);
  Ln(0, 10, 0, 0);
  Ln(-5, 5, 0, 5);  // a dangling line outside
  auto &c = d().add<Circle>("CIRCLE");
  c.setCenter({5, 5, 0});
  c.setRadius(2);
  size_t n = Count();
  doc->SendCommand("_-Boundary\r1,1\r\r");
  ASSERT_EQ(Count(), n + 2);
  Entity &outer = d().modelSpace().at(n);
  EXPECT_TRUE(as<LwPolyline>(&outer)->closed());
  EXPECT_NEAR(Area(outer), 100, 1e-9);
  EXPECT_NEAR(Area(Last()), 4 * 3.14159265358979323846, 1e-9);  // the island, made last
  EXPECT_EQ(Last().layer(), "0");
  // Inside the island; then outside every closed area: nothing.
  doc->SendCommand("_-Boundary\r5,5\r\r");
  EXPECT_NEAR(Area(Last()), 4 * 3.14159265358979323846, 1e-9);
  n = Count();
  doc->SendCommand("_-Boundary\r50,50\r\r");
  EXPECT_EQ(Count(), n);
}

TEST_F(HostCommands, PeditFitSplineDecurve) {
  LwPolyline &ring = Lw({{100, 205}, {105, 200}, {100, 195}, {95, 200}}, true);
  d().registerApp("SOUTH");
  ring.setXData("SOUTH", {{1000, "211300"}});
  std::string h = ring.handleText();
  doc->SendCommand("_PEDIT\r" + H(ring) + "\rf\r\r");
  EXPECT_NEAR(Area(ring), 3.14159265358979323846 * 25, 1e-9);  // arcs through the four points
  EXPECT_EQ(ring.xdata("SOUTH").at(0).value, "211300");
  EXPECT_EQ(ring.handleText(), h);

  auto &pl = d().add<Polyline>("POLYLINE");
  pl.initShape(Polyline::Shape::Polyline2d);
  pl.setVertices({{{0, 0, 0}}, {{10, 0, 0}}, {{10, 10, 0}}, {{20, 10, 0}}});
  doc->SendCommand("_PEDIT\r" + H(pl) + "\rs\r\r");
  EXPECT_GT(pl.vertices().size(), 8u);
  doc->SendCommand("_PEDIT\r" + H(pl) + "\rd\r\r");
  ASSERT_EQ(pl.vertices().size(), 4u);
  EXPECT_EQ(pl.vertices()[2].p, (Point3{10, 10, 0}));
}

TEST_F(HostCommands, PeditSplineMakesALightweightPolylineA2dPolylineWithItsFrame) {
  Ln(0, 0, 1, 1);
  const std::vector<std::pair<double, double>> frame{
      {438500, 2530200}, {438510, 2530200}, {438510, 2530210}, {438520, 2530210}};
  LwPolyline &lw = Lw(frame, false);
  doc->GetLayers().Add("DLDW");
  lw.setLayer("DLDW");
  lw.setColor(3);
  lw.setConstantWidth(0.5);
  d().registerApp("SOUTH");
  lw.setXData("SOUTH", {{1000, "164300"}});
  Ln(5, 5, 6, 6);
  const std::uint64_t handle = lw.handle();
  const std::string expr = H(lw);
  const size_t n = Count();

  doc->SendCommand("_PEDIT\r" + expr + "\rs\r\r");
  auto *pl = as<Polyline>(dynamic_cast<Entity *>(d().handleToObject(handle)));
  ASSERT_NE(pl, nullptr);
  EXPECT_EQ(Count(), n);
  EXPECT_EQ(d().modelSpace().indexOf(*pl), 1);  // in its place in the drawing order
  EXPECT_EQ(pl->shape(), Polyline::Shape::Polyline2d);
  EXPECT_EQ(pl->flags() & (1 | 4), 4);
  EXPECT_EQ(pl->layer(), "DLDW");
  EXPECT_EQ(pl->color(), 3);
  EXPECT_EQ(pl->startWidth(), 0.5);
  EXPECT_EQ(pl->xdata("SOUTH").at(0).value, "164300");
  // The curve (five spans of eight points and its end), then the frame.
  auto all = pl->vertices();
  ASSERT_EQ(all.size(), 41u + 4u);
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].flags, i < 41 ? 8 : 16) << i;
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(all[41 + i].p, (Point3{frame[i].first, frame[i].second, 0}));
  EXPECT_EQ(pl->outlineVertices().size(), 41u);

  // Saved, other readers find the fitted polyline with its frame.
  d().save(dir / "fitted.dxf");
  test::expectEzdxfReads(dir / "fitted.dxf");
  const std::string read = test::commandOutput(
      test::python() +
      " -c \"import sys, ezdxf\n"
      "e = ezdxf.readfile(sys.argv[1]).entitydb[sys.argv[2]]\n"
      "print(e.dxftype(), e.dxf.layer, e.dxf.flags, [v.dxf.flags for v in e.vertices].count(16), "
      "[v.dxf.flags for v in e.vertices].count(8), [(t.code, t.value) for t in "
      "e.get_xdata('SOUTH')])\" '" +
      (dir / "fitted.dxf").string() + "' " + pl->handleText() + " 2>&1");
  EXPECT_EQ(read, "POLYLINE DLDW 4 4 41 [(1000, '164300')]\n");

  // Decurved, the frame's corners are its vertices again.
  doc->SendCommand("_PEDIT\r" + expr + "\rd\r\r");
  all = pl->vertices();
  ASSERT_EQ(all.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(all[i].p, (Point3{frame[i].first, frame[i].second, 0}));
    EXPECT_EQ(all[i].flags, 0);
  }
  EXPECT_EQ(pl->flags() & 4, 0);

  // Each is one step: undoing both gives the lightweight polyline back.
  doc->SendCommand("undo 2 ");
  auto *back = as<LwPolyline>(dynamic_cast<Entity *>(d().handleToObject(handle)));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Xy(*back), frame);
  EXPECT_EQ(back->xdata("SOUTH").at(0).value, "164300");
  EXPECT_EQ(d().modelSpace().indexOf(*back), 1);
}

TEST_F(HostCommands, PeditSplineFitsA3dPolyline) {
  auto &pl = d().add<Polyline>("POLYLINE");
  pl.initShape(Polyline::Shape::Polyline3d);
  const std::vector<Point3> frame{{0, 0, 0}, {10, 0, 5}, {10, 10, 10}, {20, 10, 0}};
  pl.setVertices({{frame[0]}, {frame[1]}, {frame[2]}, {frame[3]}});
  doc->SendCommand("_PEDIT\r" + H(pl) + "\rs\r\r");
  EXPECT_EQ(pl.flags() & (4 | 8), 4 | 8);
  EXPECT_EQ(pl.integer(75), 6);  // cubic, SPLINETYPE's default
  // The curve (five spans of SPLINESEGS 8 points and its end), then the frame.
  auto all = pl.vertices();
  ASSERT_EQ(all.size(), 41u + 4u);
  for (size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(all[i].flags, (i < 41 ? 8 : 16) | 32) << "vertex " << i;
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(all[41 + i].p, frame[i]);
  auto curve = pl.outlineVertices();
  ASSERT_EQ(curve.size(), 41u);
  EXPECT_EQ(curve.front().p, frame.front());
  EXPECT_EQ(curve.back().p, frame.back());
  // The third span starts at (frame 0 + 4 frame 1 + frame 2) / 6, its height too.
  EXPECT_NEAR(curve[16].p.x, 50.0 / 6, 1e-12);
  EXPECT_NEAR(curve[16].p.y, 10.0 / 6, 1e-12);
  EXPECT_NEAR(curve[16].p.z, 5, 1e-12);
  varnoth::test::TempDir tmp("varnoth-pedit3d");
  d().save(tmp.path / "fitted.dxf");
  test::expectEzdxfReads(tmp.path / "fitted.dxf");

  doc->SendCommand("_PEDIT\r" + H(pl) + "\rd\r\r");
  ASSERT_EQ(pl.vertices().size(), 4u);
  EXPECT_EQ(pl.vertices()[2].p, frame[2]);
  EXPECT_EQ(pl.flags() & 4, 0);

  // SPLINETYPE 5 and SPLINESEGS 4: a quadratic curve of four spans, four points each.
  d().setIntVariable("$SPLINETYPE", 5);
  d().setIntVariable("$SPLINESEGS", 4);
  doc->SendCommand("_PEDIT\r" + H(pl) + "\rs\r\r");
  EXPECT_EQ(pl.integer(75), 5);
  curve = pl.outlineVertices();
  ASSERT_EQ(curve.size(), 17u);
  // The second span starts halfway along the frame's first side.
  EXPECT_NEAR(curve[4].p.x, 5, 1e-12);
  EXPECT_NEAR(curve[4].p.z, 2.5, 1e-12);
}

TEST_F(HostCommands, WipeoutThenUndoOfAnAutomationDelete) {
  auto t = doc->GetModelSpace().AddText("注记", {10, 10, 0}, 2);
  ASSERT_TRUE(t.ok());
  std::string handle = t.value.Handle();
  size_t n = Count();
  doc->SendCommand("wipeout 9,9 14,9 14,12 12,12 11.5,13 11,12 9,12  ");
  ASSERT_EQ(Count(), n + 1);
  EXPECT_EQ(Last().type(), "WIPEOUT");
  t.value.Delete();
  EXPECT_EQ(d().handleToObject(handle), nullptr);
  doc->SendCommand("undo 1 ");
  EXPECT_NE(d().handleToObject(handle), nullptr);  // the text is back
  EXPECT_EQ(Count(), n + 1);                       // the wipeout stays
  doc->SendCommand("undo 1 ");
  EXPECT_EQ(Count(), n);
}

TEST_F(HostCommands, MoveAsksThePersonForItsPoints) {
  Line &l = Ln(0, 0, 1, 0);
  input.answers = {InputAnswer::AtPoint({0, 0, 0}, false), InputAnswer::AtPoint({5, 5, 0}, false)};
  doc->SendCommand("move\r" + H(l) + "\r\r");
  EXPECT_EQ(l.start(), (Point3{5, 5, 0}));
  EXPECT_EQ(input.prompts.size(), 2u);
}

// INSERT's scales: typed, or a point picked at the X scale, the opposite
// corner of a unit box from the insertion point (its sides the X and Y
// scales, the Y scale then not asked); a scale of 0, typed or picked, is
// refused at its prompt and asked again. A drawing whose insertion is given
// up there defines none of its blocks, nor does one inserted with a scale
// of 0.
TEST_F(HostCommands, InsertTakesItsScalesTypedOrByACorner) {
  Block &b = d().addBlock("B");
  d().add<Line>("LINE", &b.entities).setEnd({1, 0, 0});
  const InputAnswer enter = InputAnswer::Enter();
  auto at = [](double x, double y) { return InputAnswer::AtPoint({x, y, 0}, false); };
  struct Case {
    const char *name;
    std::string typed;
    std::vector<InputAnswer> picks;
    double x, y;
    size_t refused;  // times "需要非零值。" is said
  } cases[] = {
      {"typed", "-insert B\r5,5\r2\r3\r\r", {}, 2, 3, 0},
      {"Y as X", "-insert B\r5,5\r-2\r\r\r", {}, -2, -2, 0},
      {"a corner", "-insert B\r5,5\r", {at(7, 8), enter}, 2, 3, 0},
      {"a corner down and left", "-insert B\r5,5\r", {at(1, 2), enter}, -4, -3, 0},
      {"0 typed, asked again", "-insert B\r5,5\r0\r2\r0\r3\r\r", {}, 2, 3, 2},
      {"a corner of no width", "-insert B\r5,5\r", {at(5, 8), at(7, 8), enter}, 2, 3, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    interp.transcript.clear();
    input.prompts.clear();
    input.answers.assign(c.picks.begin(), c.picks.end());
    const size_t before = Count();
    doc->SendCommand(c.typed);
    ASSERT_EQ(Count(), before + 1) << testing::PrintToString(interp.transcript);
    const auto *ins = as<Insert>(&Last());
    ASSERT_NE(ins, nullptr);
    EXPECT_EQ(ins->scale(), (Point3{c.x, c.y, c.x}));
    EXPECT_EQ(ins->position(), (Point3{5, 5, 0}));
    EXPECT_EQ(static_cast<size_t>(
                  std::count(interp.transcript.begin(), interp.transcript.end(), "需要非零值。")),
              c.refused);
    if (!c.picks.empty()) {
      EXPECT_EQ(std::count(input.prompts.begin(), input.prompts.end(),
                           "输入 Y 比例因子 <使用 X 比例因子>:"),
                0);
    }
  }
  // A drawing Q whose model space inserts its block P.
  Document *q = app.GetDocuments().Add().value;
  Block &p = q->drawing().addBlock("P");
  q->drawing().add<Line>("LINE", &p.entities).setEnd({1, 0, 0});
  q->drawing().add<Insert>("INSERT").setBlockName("P");
  const std::string file = (dir / "Q.dxf").string();
  ASSERT_TRUE(q->SaveAs(file));
  const size_t before = Count();
  doc->SendCommand("-insert " + file + "\r0,0\r0\r\x1b");
  EXPECT_EQ(Count(), before);
  EXPECT_EQ(d().block("Q"), nullptr);
  EXPECT_EQ(d().block("P"), nullptr);
  EXPECT_FALSE(doc->GetModelSpace().InsertBlock({0, 0, 0}, file, 0, 1, 1, 0));
  EXPECT_EQ(d().block("Q"), nullptr);
  EXPECT_EQ(d().block("P"), nullptr);
}

TEST_F(HostCommands, WblockOopsAndExplodedInsert) {
  Line &a = Ln(1, 1, 2, 2);
  std::string path = (dir / "TempDwg.dwg").string();
  input.answers = {InputAnswer::Selection({a.handle()})};
  doc->SendCommand("-wblock " + path + "\r\r0,0\r");
  EXPECT_TRUE(fs::exists(dir / "TempDwg.dxf"));
  EXPECT_EQ(Count(), 0u);  // written and removed
  doc->SendCommand("oops ");
  ASSERT_EQ(Count(), 1u);
  EXPECT_EQ(as<Line>(&Last())->end(), (Point3{2, 2, 0}));

  // The file exists now: the replace question is answered Y.
  Ln(3, 3, 4, 4);
  input.answers = {InputAnswer::Selection({Last().handle()})};
  doc->SendCommand("-wblock " + path + "\rY\r\r0,0\r");
  EXPECT_EQ(Count(), 1u);

  doc->SendCommand("-insert *" + path + "\r0,0\r1\r\r");
  doc->SendCommand("lasttocenter ");
  ASSERT_EQ(Count(), 2u);
  EXPECT_EQ(Last().type(), "LINE");
  EXPECT_EQ(as<Line>(&Last())->end(), (Point3{4, 4, 0}));
}

// WBLOCK writes a block named at its block prompt, or with "=" the block
// named as the file, its base point at the origin; the drawing keeps it.
TEST_F(HostCommands, WblockWritesABlockByItsName) {
  Block &b = d().addBlock("站3", {10, 20, 0});
  auto &l = d().add<Line>("LINE", &b.entities);
  l.setStart({10, 20, 0});
  l.setEnd({13, 24, 0});
  struct Case {
    const char *file, *answer, *read;
  } const cases[] = {
      {"树.dxf", "站3", "LINE 0 0 3 4\n"},
      {"站3.dxf", "=", "LINE 0 0 3 4\n"},
      {"无.dxf", "路", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    interp.transcript.clear();
    doc->SendCommand("-wblock\r" + (dir / c.file).string() + "\r" + c.answer + "\r");
    EXPECT_EQ(l.start(), (Point3{10, 20, 0}));
    if (!*c.read) {
      EXPECT_FALSE(fs::exists(dir / c.file));
      EXPECT_EQ(interp.transcript, (std::vector<std::string>{"未找到块“路”。"}));
      continue;
    }
    auto r = test::ezdxfRun(dir / c.file,
                            "for e in doc.modelspace():\n"
                            "  print(e.dxftype(), *['%g' % v for v in (*e.dxf.start.vec2, "
                            "*e.dxf.end.vec2)])\n");
    if (!r.available) GTEST_SKIP() << "python3-ezdxf is not installed";
    EXPECT_TRUE(r.ok) << r.output;
    EXPECT_EQ(r.output, c.read);
  }
}

// Only a change marks the drawing changed: a cancelled WBLOCK, a write of
// the whole drawing to another file, a bare listing of the layers, a
// cancelled LINE, a zoom and a variable set to the value it holds leave it
// as it was read; a command that changes it marks it.
TEST_F(HostCommands, OnlyAChangeMarksTheDrawingChanged) {
  const std::string file = (dir / "站3.dwg").string();
  struct Case {
    std::string typed;
    bool changes;
    bool picks = false;  // the line is chosen at the selection prompt
  } const cases[] = {
      {"wblock\x1b", false},
      {"-wblock " + file + "\r\x1b", false},
      {"-wblock " + file + "\r\r\x1b", false},
      {"-wblock " + (dir / "路.dxf").string() + "\r*\r", false},
      {"-layer\r?\r\r\r", false},
      {"-layer\r?\r*\r\r", false},
      {"line 0,0 \x1b", false},
      {"zoom e ", false},
      {"-layer\rs\r0\r\r", false},  // 0 is current already
      {"osmode\r0\r", false},
      {"osmode\r0\rosmode\r4\r", false},  // the running snaps are kept outside it
      {"pdmode\r0\rpdmode\r3\r", true},
      {"line 0,0 5,5  ", true},
      {"-layer\rn\r平潭\r\r", true},
      {"-layer\rs\rJMD\r\r", true},
      {"-wblock " + file + "\r\r0,0\r", true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    doc = app.GetDocuments().Add().value;
    const Line &line = Ln(0, 0, 3, 4);
    d().addLayer("JMD");
    ASSERT_TRUE(doc->Saved());
    input.answers.clear();
    if (c.picks) input.answers = {InputAnswer::Selection({line.handle()})};
    doc->SendCommand(c.typed);
    EXPECT_EQ(!doc->Saved(), c.changes);
  }
  EXPECT_TRUE(fs::exists(dir / "路.dxf"));
  EXPECT_TRUE(fs::exists(dir / "站3.dxf"));
}

// A drawing whose header holds no OSMODE snaps with the default running
// snaps, and OSMODE offers them. The running snaps are kept outside the
// drawing: setting them is no change to save and no step to undo, even
// where a command's undone step restores the header; a drawing saved for a
// change carries the snaps set, and the header of one whose snaps were never
// set, or set to those in effect, stays without OSMODE.
TEST_F(HostCommands, RunningSnapsAreTheDrawingsOrTheDefaultAndNoChangeOfIt) {
  const fs::path file = dir / "宗地.dxf";
  struct Case {
    std::string typed;
    long osmode;                        // in effect afterwards
    std::optional<std::string> header;  // $OSMODE once saved after a change
    bool changes = false;               // the drawing was changed (and undone)
  } const cases[] = {
      {"", 4133, std::nullopt},
      {"osmode\r4133\r", 4133, std::nullopt},
      {"osmode\r\r", 4133, std::nullopt},
      {"osmode\r0\r", 0, "0"},
      {"osmode\r0\r-layer\rs\r宗地\r\rundo\r1\r", 0, "0", true},
      {"-layer\rs\r宗地\r\rosmode\r33\rundo\r1\r", 33, "33", true},
      {"osmode\r0\rosmode\r4133\r", 4133, "4133"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    fs::copy_file(varnoth::test::fixture("cad/parcels_gbk_r2000.dxf"), file,
                  fs::copy_options::overwrite_existing);
    auto opened = app.GetDocuments().Open(file.string());
    ASSERT_TRUE(opened.ok()) << opened.message;
    doc = opened.value;
    ASSERT_FALSE(d().variable("$OSMODE"));
    ASSERT_TRUE(d().layer("宗地"));
    EXPECT_EQ(std::get<long>(doc->GetVariable("OSMODE").value), 4133);
    input.prompts.clear();
    input.answers.clear();  // the prompt is cancelled
    doc->SendCommand("osmode\r");
    ASSERT_FALSE(input.prompts.empty());
    EXPECT_EQ(input.prompts[0], "输入 OSMODE 的新值 <4133>:");

    doc->SendCommand(c.typed);
    EXPECT_EQ(std::get<long>(doc->GetVariable("OSMODE").value), c.osmode);
    EXPECT_EQ(d().runningSnaps(), c.osmode);
    EXPECT_EQ(doc->ActiveLayer().value, "0");
    EXPECT_EQ(doc->Saved(), !c.changes);
    interp.transcript.clear();
    doc->SendCommand("undo\r1\r");
    EXPECT_TRUE(std::find(interp.transcript.begin(), interp.transcript.end(),
                          "没有可放弃的操作。") != interp.transcript.end());
    EXPECT_EQ(std::get<long>(doc->GetVariable("OSMODE").value), c.osmode);

    doc->SendCommand("line 0,0 5,5  ");
    EXPECT_FALSE(doc->Saved());
    ASSERT_TRUE(doc->Save().ok());
    auto back = Drawing::read(file);
    auto held = back->variable("$OSMODE");
    EXPECT_EQ(held.has_value(), c.header.has_value());
    if (held && c.header) {
      EXPECT_EQ(*held, (Pairs{{70, *c.header}}));
    }
    interp.Forget(doc);  // the fixture's command line, not the application's
    ASSERT_TRUE(doc->Close().ok());
  }
}

// No write of a drawing file replaces the file of an open drawing: WBLOCK
// and SAVEAS refuse it before asking anything, naming the drawing, and the
// automation's Wblock and Export refuse it as well. WBLOCK refuses this
// drawing's own file too. Once the drawing is closed, WBLOCK asks and writes.
TEST_F(HostCommands, NoWriteReplacesAnOpenDrawingsFile) {
  const fs::path a = dir / "a.dxf";
  {
    Drawing ten;
    for (int i = 0; i < 10; ++i) {
      auto &l = ten.add<Line>("LINE");
      l.setEnd({1.0 + i, 0, 0});
    }
    ten.save(a);
  }
  const std::string before = ReadBytes(a);
  auto opened = app.GetDocuments().Open(a.string());
  ASSERT_TRUE(opened.ok()) << opened.message;
  Document *other = opened.value;
  ASSERT_TRUE(doc->SaveAs((dir / "own.dxf").string()).ok());
  const std::string byOther =
      "图形“" + a.string() + "”已在绘图窗口中作为另一个图形打开，不能保存到它。";
  const std::string byThis =
      "图形“" + (dir / "own.dxf").string() + "”已在此绘图窗口中打开，不能保存到它。";
  struct Case {
    std::string command;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"-wblock " + a.string() + "\r", byOther},
      {"-wblock " + (dir / "a.dwg").string() + "\r", byOther},  // written as a.dxf
      {"-wblock " + (dir / "a").string() + "\r", byOther},
      {"saveas " + a.string() + "\r", byOther},
      {"-wblock " + (dir / "own.dxf").string() + "\r", byThis},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    Ln(0, 0, 1, 1);
    interp.transcript.clear();
    input.prompts.clear();
    input.answers = {InputAnswer::Selection({Last().handle()})};
    doc->SendCommand(c.command);
    const auto said = [&](const std::string &text) {
      return std::any_of(interp.transcript.begin(), interp.transcript.end(),
                         [&](const std::string &t) { return t.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(said(c.said));
    EXPECT_FALSE(said("是否替换"));
    EXPECT_EQ(input.answers.size(), 1u);  // nothing selected
    EXPECT_EQ(ReadBytes(a), before);
    EXPECT_EQ(doc->FullName(), (dir / "own.dxf").string());
  }
  EXPECT_EQ(Drawing::read(dir / "own.dxf")->modelSpace().size(), 0u);
  input.answers.clear();

  auto set = doc->GetSelectionSets().Add("OUT");
  ASSERT_TRUE(set.ok());
  set.value->Select(SelectMode::All);
  for (const fs::path &target : {a, dir / "own.dxf"}) {
    const Status w = doc->Wblock(target.string(), *set.value);
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(w.message, target == a ? byOther : byThis);
  }
  const Status e = doc->Export(a.string(), "DXF", nullptr);
  EXPECT_FALSE(e.ok());
  EXPECT_EQ(e.message, byOther);
  EXPECT_EQ(ReadBytes(a), before);
  // Its own file is the drawing as it stands: exported, it is saved there.
  EXPECT_TRUE(doc->Export((dir / "own.dxf").string(), "DXF", nullptr).ok());

  ASSERT_TRUE(other->Close().ok());
  input.answers = {InputAnswer::Selection({Last().handle()})};
  doc->SendCommand("-wblock " + a.string() + "\rY\r\r0,0\r");
  EXPECT_EQ(Drawing::read(a)->modelSpace().size(), 1u);
}

TEST_F(HostCommands, WindowsFileNamesGoThroughThePathMapping) {
  // The program maps "d:\\" to its work folder: the make's backslash name
  // and the insert's forward-slash name reach the same file.
  app.pathMapping = Paths(dir / "data", dir / "work", dir / "config");
  fs::create_directories(dir / "work");
  Ln(1, 1, 2, 2);
  input.answers = {InputAnswer::Selection({Last().handle()})};
  doc->SendCommand("-wblock d:\\TempDwg.dwg\r\r0,0\r");
  EXPECT_TRUE(fs::exists(dir / "work" / "TempDwg.dxf"));
  EXPECT_EQ(Count(), 0u);
  doc->SendCommand("-insert *d:/TempDwg.dwg\r0,0\r1\r\r");
  ASSERT_EQ(Count(), 1u);
  EXPECT_EQ(as<Line>(&Last())->end(), (Point3{2, 2, 0}));
  // A second make finds the file by the same name and is asked to replace it.
  input.answers = {InputAnswer::Selection({Last().handle()})};
  doc->SendCommand("-wblock d:\\TempDwg.dwg\rY\r\r0,0\r");
  EXPECT_EQ(Count(), 0u);
  // A script named in another letter case is still found.
  WriteLines(dir / "work" / "run.scr", {"-insert", "*d:\\tempdwg.DWG", "0,0", "", ""});
  doc->SetVariable("filedia", 0L);
  doc->SendCommand("script D:\\RUN.SCR\r\n");
  EXPECT_EQ(Count(), 1u);
}

TEST_F(HostCommands, ScriptsRunToTheirEnd) {
  // A drawing to insert and the batch insertion script, GBK with CR LF.
  Drawing part;
  auto &l = part.add<Line>("LINE");
  l.setStart({0, 0, 0});
  l.setEnd({7, 7, 0});
  part.save(dir / "a.dxf");
  fs::path scr = dir / "插图.SCR";
  WriteLines(scr, {"-insert", "*" + (dir / "a.dwg").string(), "0,0,0", "", ""});
  doc->SetVariable("filedia", 0L);
  doc->SendCommand("script " + scr.string() + "\r\n");
  ASSERT_EQ(Count(), 1u);
  EXPECT_EQ(as<Line>(&Last())->end(), (Point3{7, 7, 0}));
  EXPECT_EQ(VariantText(doc->GetVariable("filedia").value), "0");

  // The traverse script: a polyline, then texts that keep their blanks.
  fs::path zd = dir / "zd.scr";
  WriteLines(zd, {"pline", "10,20", "30,40", "", "TEXt", "10,20", "10", "0", "K1        "});
  doc->SendCommand("script " + zd.string() + "\r\n");
  ASSERT_EQ(Count(), 3u);
  Entity &pl = d().modelSpace().at(1);
  EXPECT_EQ(Xy(pl), (std::vector<std::pair<double, double>>{{10, 20}, {30, 40}}));
  auto *t = as<Text>(&Last());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->text(), "K1        ");
  EXPECT_EQ(t->height(), 10);
}

// The point plotting script: for every point a text with its name and the
// point symbol block at the same place, both on the current layer.
TEST_F(HostCommands, PointPlottingScriptWritesNamesAndInsertsTheSymbol) {
  Block &sym = d().addBlock("点位符号");
  auto &c = d().add<Circle>("CIRCLE", &sym.entities);
  c.setRadius(0.5);
  doc->GetLayers().Add("ZD");
  doc->SendCommand("-layer\rs\rZD\r\r");
  // The script's 11 lines per point of the list (name, X northing, Y easting).
  struct Point {
    const char *name, *x, *y;
    Point3 at;
  } points[] = {{"I1055", "2532163.233", "496573.073", {496573.073, 2532163.233, 0}},
                {"K2", "2532170.5", "496580.25", {496580.25, 2532170.5, 0}}};
  std::vector<std::string> lines;
  for (const Point &p : points) {
    const std::string at = std::string(p.y) + "," + p.x;
    lines.insert(lines.end(),
                 {"text", at, "10", "0", p.name, "insert", "点位符号", at, "", "", ""});
  }
  ASSERT_EQ(lines.size(), 22u);
  fs::path zd = dir / "zd.scr";
  WriteLines(zd, lines);
  doc->SendCommand("script " + zd.string() + "\r\n");

  ASSERT_EQ(Count(), 4u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(points[i].name);
    auto *t = as<Text>(&d().modelSpace().at(2 * i));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text(), points[i].name);
    EXPECT_EQ(t->position(), points[i].at);
    EXPECT_EQ(t->height(), 10);
    EXPECT_EQ(t->rotation(), 0);
    EXPECT_EQ(t->layer(), "ZD");
    auto *ins = as<Insert>(&d().modelSpace().at(2 * i + 1));
    ASSERT_NE(ins, nullptr);
    EXPECT_EQ(ins->blockName(), "点位符号");
    EXPECT_EQ(ins->position(), points[i].at);
    EXPECT_EQ(ins->scale(), (Point3{1, 1, 1}));
    EXPECT_EQ(ins->rotation(), 0);
    EXPECT_EQ(ins->layer(), "ZD");
  }
  EXPECT_EQ(d().realVariable("TEXTSIZE", 0), 10);

  // The whole script is one step: U takes all four back.
  doc->SendCommand("u ");
  EXPECT_EQ(Count(), 0u);
}

TEST_F(HostCommands, ImageClipAndTransparency) {
  Pairs p = {{0, "IMAGE"}, {5, "0"},    {100, "AcDbEntity"}, {8, "0"},    {100, "AcDbRasterImage"},
             {90, "0"},    {10, "0"},   {20, "0"},           {30, "0"},   {11, "0.1"},
             {21, "0"},    {31, "0"},   {12, "0"},           {22, "0.1"}, {32, "0"},
             {13, "100"},  {23, "100"}, {340, "0"},          {70, "3"},   {280, "0"},
             {281, "50"},  {282, "50"}, {283, "0"}};
  std::unique_ptr<Entity> img(dynamic_cast<Entity *>(makeRecord(p, RecordPlace::Entity).release()));
  Entity &image = d().append(std::move(img));
  doc->SendCommand("_imageclip\r" + H(image) + "\rNEW\rP\r0,0\r5,0\r5,5\r0,5\r0,0\r\r");
  EXPECT_EQ(image.integer(71), 2);
  EXPECT_EQ(image.integer(91), 5);
  EXPECT_EQ(image.integer(280), 1);
  input.answers = {InputAnswer::Selection({image.handle()}), InputAnswer::Text("ON")};
  doc->SendCommand(" _transparency\r");
  EXPECT_EQ(image.integer(70) & 8, 8);
}

TEST_F(HostCommands, RectangDraworderZoom) {
  input.answers = {InputAnswer::AtPoint({0, 0, 0}, false), InputAnswer::AtPoint({4, 3, 0}, false)};
  doc->SendCommand("\x1b\x1bRectang ");
  ASSERT_EQ(Count(), 1u);
  EXPECT_EQ(Area(Last()), 12);
  Line &l = Ln(0, 0, 1, 1);
  input.answers = {InputAnswer::Selection({l.handle()}), InputAnswer::Text("b")};
  doc->SendCommand(
      "\x1b\x1b"
      "Draworder ");
  EXPECT_EQ(d().modelSpace().at(0).handle(), l.handle());
  doc->SendCommand("zoom\re\r");
  EXPECT_EQ(doc->view.max.x, 4);
}

// The prompts for a distance, a scale or an angle take points picked, as
// CAD's do: from the base point where the prompt has one, else from the
// point picked to a second one asked for.
TEST_F(HostCommands, ValuePromptsMeasureFromThePointsPicked) {
  d().addBlock("B");
  Line &edge = Ln(0, 0, 10, 0);
  const auto pick = [](double x, double y) { return InputAnswer::AtPoint({x, y, 0}, false); };
  // OFFSET: the distance between two points picked, then the side.
  input.answers = {pick(20, 20), pick(23, 24), InputAnswer::Pick(edge.handle(), Point3{5, 0, 0}),
                   pick(5, 1), InputAnswer::Enter()};
  doc->SendCommand("offset\n");
  ASSERT_EQ(Count(), 2u);
  auto *made = as<Line>(&Last());
  ASSERT_NE(made, nullptr);
  EXPECT_NEAR(made->start().y, 5, 1e-12);
  EXPECT_NE(std::find(input.prompts.begin(), input.prompts.end(), "指定第二点:"),
            input.prompts.end());
  // TEXT: the height and the angle from the start point.
  input.answers = {pick(30, 4), pick(30, 50), InputAnswer::Text("站3"), InputAnswer::Enter()};
  doc->SendCommand("text\n30,0\n");
  auto *text = as<Text>(&Last());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->height(), 4);
  EXPECT_NEAR(text->real(50), 90, 1e-9);
  // INSERT: the scales (a box's corner) and the angle from the insertion point.
  input.answers = {pick(7, 8), pick(0, 5)};
  doc->SendCommand("insert\nB\n5,5\n");
  auto *ref = as<Insert>(&Last());
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->scale().x, 2);
  EXPECT_EQ(ref->scale().y, 3);
  EXPECT_NEAR(ref->rotation(), geom::kPi, 1e-12);
  // A number typed is taken as before.
  input.answers = {InputAnswer::Text("2.5"), InputAnswer::Pick(edge.handle(), Point3{5, 0, 0}),
                   pick(5, -1), InputAnswer::Enter()};
  doc->SendCommand("offset\n");
  EXPECT_NEAR(as<Line>(&Last())->start().y, -2.5, 1e-12);
}

// ZOOM's factor that is no number, not above 0, or beyond what a view can
// hold is refused with a word and the prompt asked again; the factor given
// next zooms.
TEST_F(HostCommands, ZoomRefusesAFactorNoViewCanTakeAndAsksAgain) {
  const struct {
    const char *factor;
    const char *said;
  } cases[] = {
      {"nanX", "需要点或选项关键字。"}, {"5eX", "需要点或选项关键字。"},
      {"--5X", "需要点或选项关键字。"}, {"１２X", "需要点或选项关键字。"},
      {"0X", "需要非零正值。"},         {"-2x", "需要非零正值。"},
      {"4e-324X", "数值超出范围。"},    {"1e300X", "数值超出范围。"},
      {"1e999X", "数值超出范围。"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.factor);
    doc->view = View{{0, 0}, {40, 30}};
    interp.transcript.clear();
    input.prompts.clear();
    ASSERT_TRUE(doc->SendCommand(std::string("zoom\n") + c.factor + "\n2X\n"));
    EXPECT_NE(std::find(interp.transcript.begin(), interp.transcript.end(), c.said),
              interp.transcript.end());
    EXPECT_TRUE(input.prompts.empty());  // asked again from the string, not of the person
    EXPECT_EQ(doc->view.min, (geom::Point2{10, 7.5}));
    EXPECT_EQ(doc->view.max, (geom::Point2{30, 22.5}));
  }
}

// ZOOM with a bare factor zooms relative to the drawing's limits, with nX
// (or nXP) relative to the view; -PAN moves the view from a base point to a
// second point (Enter there: by the first); PAN and ZOOM's Enter drag the
// view until Enter or Esc. U gives back the view each moved.
TEST_F(HostCommands, ZoomAndPanMoveTheViewAsCadDoes) {
  const struct {
    const char *typed;
    geom::Point2 min, max;  // the view after it
    const char *asked;      // asked of the person ("" none)
  } cases[] = {
      {"zoom\n2\n", {-85, -59.25}, {125, 89.25}, ""},
      {"zoom\n2X\n", {10, 7.5}, {30, 22.5}, ""},
      {"zoom\n0.5xp\n", {-20, -15}, {60, 45}, ""},
      {"-pan\n0,0\n10,5\n", {-10, -5}, {30, 25}, ""},
      {"_-PAN\n3,4\n\n", {-3, -4}, {37, 26}, ""},
      {"pan\n", {0, 0}, {40, 30}, "按 Esc 或 Enter 键退出。"},
      {"zoom\n\n", {0, 0}, {40, 30}, "按 Esc 或 Enter 键退出。"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    doc->view = View{{0, 0}, {40, 30}};
    interp.transcript.clear();
    input.prompts.clear();
    ASSERT_TRUE(doc->SendCommand(c.typed));
    EXPECT_TRUE(interp.transcript.empty()) << interp.transcript.front();
    EXPECT_EQ(doc->view.min, c.min);
    EXPECT_EQ(doc->view.max, c.max);
    EXPECT_EQ(input.prompts,
              *c.asked ? std::vector<std::string>{c.asked} : std::vector<std::string>{});
    if (*c.asked) continue;
    ASSERT_TRUE(doc->SendCommand("U\n"));
    EXPECT_EQ(doc->view.min, (geom::Point2{0, 0}));
    EXPECT_EQ(doc->view.max, (geom::Point2{40, 30}));
  }
}

// The boundary-point table's print script: fourteen lines per page, each
// page a window of 105 x 148.5 from its top-left corner; pages from the
// first to the last, every copy after the other.
std::string TablePrintScript(double ax, double ay, int pages, int copies) {
  std::string out;
  auto line = [&](const std::string &t) { out += t + "\r\n"; };
  for (int c = 0; c < copies; ++c) {
    for (int j = 1; j <= pages; ++j) {
      line("-PLOT Y ");
      line("model");
      line("\r");
      line("");
      line("m");
      line("p");
      line(" W");
      line(PlainNumber(ax + 105 * (j - 1)) + "," + PlainNumber(ay));
      line(PlainNumber(ax + 105 * j) + "," + PlainNumber(ay - 148.5) + "\r");
      line("0,10");
      line("\r");
      line("\r");
      line("\r");
      line("Y");
    }
  }
  return out;
}

std::string Head(const fs::path &p, size_t n) {
  std::ifstream in(p, std::ios::binary);
  std::string s(n, '\0');
  in.read(s.data(), static_cast<std::streamsize>(n));
  s.resize(static_cast<size_t>(in.gcount()));
  return s;
}

TEST_F(HostCommands, TablePrintScriptPlotsEveryPageToPdf) {
  app.plotFolder = dir / "plot";
  // Two page boxes side by side, each with a text.
  for (int j = 0; j < 2; ++j) {
    Lw({{105.0 * j, 0}, {105.0 * j + 105, 0}, {105.0 * j + 105, 148.5}, {105.0 * j, 148.5}}, true);
    doc->GetModelSpace().AddText("界址点成果表", {105.0 * j + 20, 130, 0}, 5);
  }
  const fs::path scr = dir / "jzd.scr";
  {
    std::ofstream out(scr, std::ios::binary);
    out << TablePrintScript(0, 148.5, 2, 2);
  }
  interp.transcript.clear();
  interp.commandsRun.clear();
  doc->SendCommand("_script\r" + scr.string() + "\r");

  EXPECT_EQ(interp.commandsRun,
            (std::vector<std::string>{"SCRIPT", "PLOT", "PLOT", "PLOT", "PLOT"}));
  for (const std::string &t : interp.transcript)
    EXPECT_EQ(t.find("未知命令"), std::string::npos) << t;
  for (int n = 1; n <= 4; ++n) {
    const fs::path pdf = dir / "plot" / ("Drawing1-" + std::to_string(n) + ".pdf");
    ASSERT_TRUE(fs::exists(pdf)) << pdf;
    EXPECT_EQ(Head(pdf, 5), "%PDF-");
    EXPECT_NE(std::find(interp.transcript.begin(), interp.transcript.end(),
                        "打印已写入文件“" + pdf.string() + "”。"),
              interp.transcript.end());
  }
  EXPECT_FALSE(fs::exists(dir / "plot" / "Drawing1-5.pdf"));
  // The script's commands are one undo step.
  EXPECT_EQ(interp.state(*doc).undo.size(), 1u);
}

}  // namespace
}  // namespace varnoth::cad

namespace varnoth::cad {
namespace {

// A script that starts itself, in the middle or as its last line, stops at
// the nesting limit with a message; one that starts itself more than once
// stops at the bound of the whole run; one that is no text file is refused
// with its reason.
// TEXT's justifications, each chosen through 对正(J) or typed at the first
// prompt, with the point or points each asks: the text holds the alignment
// groups (72, 73, the alignment point 11), its insertion point 10 at the
// start of its baseline, and ezdxf places it where it was given.
TEST_F(HostCommands, TextJustificationsPlaceTheTextWhereItIsGiven) {
  struct Case {
    const char *answers;  // after "text"
    const char *align;    // as ezdxf names it
    int h, v;             // groups 72 and 73
    double x, y;          // the point it is placed by
    double x2, y2;        // Align and Fit: the baseline's other end
    double height;        // 0: as the baseline's length gives it
    double rotation;      // degrees
    double along;         // 11 lies this part of the text's length along from 10
    double rise;          // and this part of its height above it
  } const cases[] = {
      {"10,20\r2\r0\r", "LEFT", 0, 0, 10, 20, 0, 0, 2, 0, 0, 0},
      {"j\rl\r10,20\r2\r15\r", "LEFT", 0, 0, 10, 20, 0, 0, 2, 15, 0, 0},
      {"j\rc\r10,20\r3\r30\r", "CENTER", 1, 0, 10, 20, 0, 0, 3, 30, 0.5, 0},
      {"j\rr\r10,20\r3\r0\r", "RIGHT", 2, 0, 10, 20, 0, 0, 3, 0, 1, 0},
      {"J\rM\r-5,7\r2\r45\r", "MIDDLE", 4, 0, -5, 7, 0, 0, 2, 45, 0.5, 0.5},
      {"j\rtl\r1,2\r2\r0\r", "TOP_LEFT", 0, 3, 1, 2, 0, 0, 2, 0, 0, 1},
      {"j\rtc\r1,2\r2\r0\r", "TOP_CENTER", 1, 3, 1, 2, 0, 0, 2, 0, 0.5, 1},
      {"j\rtr\r1,2\r2\r0\r", "TOP_RIGHT", 2, 3, 1, 2, 0, 0, 2, 0, 1, 1},
      {"j\rml\r1,2\r2\r0\r", "MIDDLE_LEFT", 0, 2, 1, 2, 0, 0, 2, 0, 0, 0.5},
      {"j\rmc\r1,2\r2\r0\r", "MIDDLE_CENTER", 1, 2, 1, 2, 0, 0, 2, 0, 0.5, 0.5},
      {"j\rmr\r1,2\r2\r0\r", "MIDDLE_RIGHT", 2, 2, 1, 2, 0, 0, 2, 0, 1, 0.5},
      {"j\rbl\r1,2\r2\r0\r", "BOTTOM_LEFT", 0, 1, 1, 2, 0, 0, 2, 0, 0, 0},
      {"j\rbc\r1,2\r2\r0\r", "BOTTOM_CENTER", 1, 1, 1, 2, 0, 0, 2, 0, 0.5, 0},
      {"j\rbr\r1,2\r2\r90\r", "BOTTOM_RIGHT", 2, 1, 1, 2, 0, 0, 2, 90, 1, 0},
      // Typed at the first prompt, without 对正(J).
      {"mc\r5,6\r4\r0\r", "MIDDLE_CENTER", 1, 2, 5, 6, 0, 0, 4, 0, 0.5, 0.5},
      // Align asks neither height nor rotation; Fit asks the height.
      {"j\ra\r0,0\r30,40\r", "ALIGNED", 3, 0, 0, 0, 30, 40, 0, 53.130102354, 0, 0},
      {"j\rf\r2,0\r@0,10\r1.5\r", "FIT", 5, 0, 2, 0, 2, 10, 1.5, 90, 0, 0},
      // A wrong option, then a good one; an end point on the first asked again.
      {"j\rxx\rbr\r1,2\r2\r0\r", "BOTTOM_RIGHT", 2, 1, 1, 2, 0, 0, 2, 0, 1, 0},
      {"j\rf\r0,0\r0,0\r10,0\r1\r", "FIT", 5, 0, 0, 0, 10, 0, 1, 0, 0, 0},
  };
  const std::string words = "测试AB";
  std::vector<std::string> handles;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answers);
    const size_t n = Count();
    doc->SendCommand(std::string("text\r") + c.answers + words + "\r");
    ASSERT_EQ(Count(), n + 1);
    auto *t = as<Text>(&Last());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text(), words);
    EXPECT_EQ(t->has(11), c.h != 0 || c.v != 0);
    const double a = c.rotation * geom::kPi / 180;
    EXPECT_NEAR(t->rotation(), a, 1e-9);
    if (c.height > 0) {
      EXPECT_NEAR(t->height(), c.height, 1e-9);
    }
    if (std::string(c.align) == "ALIGNED") {
      // As high as makes the text as long as its baseline.
      EXPECT_NEAR(geom::text_width(words, t->height(), 1), 50, 1e-9);
    }
    if (c.h != 3 && c.h != 5) {
      // The box the program gives the text is placed by the point given.
      const auto box = textCorners(*t);
      const geom::Point2 dir{std::cos(a), std::sin(a)};
      const double length = geom::distance(box[0].xy(), box[1].xy());
      const Point3 at = t->alignmentPoint(), from = t->position();
      const geom::Point2 gap{at.x - from.x, at.y - from.y};
      EXPECT_NEAR(gap.x * dir.x + gap.y * dir.y, c.along * length, 1e-9);
      EXPECT_NEAR(gap.y * dir.x - gap.x * dir.y, c.rise * t->height(), 1e-9);
    }
    handles.push_back(t->handleText());
  }
  EXPECT_EQ(d().realVariable("TEXTSIZE"), 1.0);
  auto r =
      TextPlacements("justified.dxf", "[e.dxf.get('halign', 0), e.dxf.get('valign', 0)]", "%g");
  if (!r.available) GTEST_SKIP() << "python3-ezdxf is not installed";
  EXPECT_TRUE(r.ok) << r.output;
  std::string want;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    want += handles[i] + " " + c.align + " " + std::to_string(c.h) + " " + std::to_string(c.v) +
            " " + PlainNumber(c.x) + " " + PlainNumber(c.y);
    if (c.h == 3 || c.h == 5) want += " " + PlainNumber(c.x2) + " " + PlainNumber(c.y2);
    want += "\n";
  }
  EXPECT_EQ(r.output, want);
}

// TEXT's 样式(S): "?" lists the drawing's text styles, a name the table
// lacks is refused with the list, and a style named becomes the current one,
// which the text is written in.
TEST_F(HostCommands, TextStyleOption) {
  TableEntry &hz = d().addTableEntry("STYLE", "HZ");
  hz.set(3, "hztxt.shx");
  const auto listed = [this](size_t from) {
    std::vector<std::string> names;
    for (size_t i = from; i < interp.transcript.size(); ++i) {
      const std::string &t = interp.transcript[i];
      for (const char *name : {"STANDARD", "HZ"})
        if (t.rfind(std::string(name) + " ", 0) == 0) names.push_back(name);
    }
    return names;
  };
  // The style's prompt offers the current one, as the table spells it.
  doc->SendCommand("text\rs\r");
  ASSERT_FALSE(input.prompts.empty());
  EXPECT_EQ(input.prompts.back(), "输入样式名或 [?] <STANDARD>:");

  interp.transcript.clear();
  doc->SendCommand("text\rs\r?\r\r");
  EXPECT_EQ(interp.transcript.at(0).rfind("样式名", 0), 0u) << interp.transcript.at(0);
  EXPECT_EQ(listed(0), (std::vector<std::string>{"STANDARD", "HZ"}));
  EXPECT_EQ(input.prompts.back(), "输入样式名或 [?] <STANDARD>:");
  EXPECT_EQ(Count(), 0u);

  interp.transcript.clear();
  doc->SendCommand("text\rs\r仿宋\r");
  const auto refused =
      std::find(interp.transcript.begin(), interp.transcript.end(), "未找到文字样式“仿宋”。");
  ASSERT_NE(refused, interp.transcript.end());
  EXPECT_EQ(listed(refused - interp.transcript.begin()),
            (std::vector<std::string>{"STANDARD", "HZ"}));
  EXPECT_EQ(d().stringVariable("$TEXTSTYLE", "STANDARD"), "STANDARD");
  EXPECT_EQ(Count(), 0u);

  doc->SendCommand("text\rs\rhz\r5,5\r2\r0\r字\r");
  EXPECT_EQ(d().stringVariable("$TEXTSTYLE"), "HZ");
  ASSERT_EQ(Count(), 1u);
  EXPECT_EQ(as<Text>(&Last())->styleName(), "HZ");
  // The next TEXT offers it and writes in it.
  doc->SendCommand("text\rs\r");
  EXPECT_EQ(input.prompts.back(), "输入样式名或 [?] <HZ>:");
  doc->SendCommand("text\r6,6\r2\r0\r字\r");
  ASSERT_EQ(Count(), 2u);
  EXPECT_EQ(as<Text>(&Last())->styleName(), "HZ");
  // Enter at the start point goes on in the last text's style, whatever the
  // current one is now.
  ASSERT_TRUE(doc->SetVariable("TEXTSTYLE", std::string("STANDARD")).ok());
  doc->SendCommand("text\r\r路\r");
  ASSERT_EQ(Count(), 3u);
  EXPECT_EQ(as<Text>(&Last())->styleName(), "HZ");
}

// TEXT typed by the person goes on line after line until Enter alone, each
// line one pitch (five thirds of its height) below the one before, across
// its baseline, with the same justification and angle; Align and Fit move
// their whole baseline down. ezdxf reads each line back where it belongs,
// and an angle typed as 30 is stored as 30.
TEST_F(HostCommands, TextGoesOnLineAfterLineBelowTheLast) {
  struct Case {
    const char *answers;  // after "text", up to the first line
    const char *align;    // as ezdxf names it
    double x, y;          // the point the first line is placed by
    double x2, y2;        // Align and Fit: the other end of the first baseline
    double rotation;      // degrees, as stored
  } const cases[] = {
      {"10,20\r2\r0\r", "LEFT", 10, 20, 0, 0, 0},
      {"j\rc\r10,20\r3\r30\r", "CENTER", 10, 20, 0, 0, 30},
      {"j\rtr\r-4,2\r1.5\r90\r", "TOP_RIGHT", -4, 2, 0, 0, 90},
      {"mc\r5,6\r2.5\r-17.25\r", "MIDDLE_CENTER", 5, 6, 0, 0, -17.25},
      {"j\rbl\r0,0\r2\r210\r", "BOTTOM_LEFT", 0, 0, 0, 0, 210},
      {"j\ra\r0,0\r30,40\r", "ALIGNED", 0, 0, 30, 40, 0},
      {"j\rf\r2,0\r@0,10\r1.5\r", "FIT", 2, 0, 2, 10, 90},
  };
  const std::vector<std::string> lines = {"第一行", "Line 2", "三"};
  const auto fixed = [](double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", std::round(v * 1e6) / 1e6 + 0.0);
    return std::string(buf);
  };
  std::string want;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answers);
    const size_t n = Count();
    input.answers.clear();
    for (const std::string &l : lines) input.answers.push_back(InputAnswer::Text(l));
    input.answers.push_back(InputAnswer::Enter());
    doc->SendCommand(std::string("text\r") + c.answers);
    ASSERT_EQ(Count(), n + lines.size());
    EXPECT_TRUE(input.answers.empty());
    EXPECT_EQ(input.prompts.back(), "输入文字:");
    // TEXT again and Enter at its first prompt: a line more below the last,
    // only its text asked.
    input.prompts.clear();
    input.answers = {InputAnswer::Text("续"), InputAnswer::Enter()};
    doc->SendCommand("text\r\r");
    ASSERT_EQ(Count(), n + lines.size() + 1);
    EXPECT_EQ(input.prompts, (std::vector<std::string>{"输入文字:", "输入文字:"}));
    const bool twoEnds = c.x2 != 0 || c.y2 != 0;
    const double a = (std::string(c.align) == "ALIGNED" || std::string(c.align) == "FIT")
                         ? std::atan2(c.y2 - c.y, c.x2 - c.x)
                         : c.rotation * geom::kPi / 180;
    Point3 at{c.x, c.y, 0}, end{c.x2, c.y2, 0};
    for (size_t i = 0; i <= lines.size(); ++i) {
      auto *t = as<Text>(&d().modelSpace().at(n + i));
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->text(), i < lines.size() ? lines[i] : "续");
      want += t->handleText() + " " + c.align;
      if (!twoEnds) want += " " + PlainNumber(c.rotation);
      want += " " + fixed(at.x) + " " + fixed(at.y);
      if (twoEnds) want += " " + fixed(end.x) + " " + fixed(end.y);
      want += "\n";
      const double pitch = t->height() * 5 / 3;
      at = {at.x + pitch * std::sin(a), at.y - pitch * std::cos(a), 0};
      end = {end.x + pitch * std::sin(a), end.y - pitch * std::cos(a), 0};
    }
  }
  // The angle as stored, after the handle and justification.
  auto r = TextPlacements(
      "lines.dxf", "([] if e.get_placement()[2] else [repr(e.dxf.rotation).removesuffix('.0')])",
      "%.6f");
  if (!r.available) GTEST_SKIP() << "python3-ezdxf is not installed";
  EXPECT_TRUE(r.ok) << r.output;
  EXPECT_EQ(r.output, want);
}

// A number beyond the range of numbers typed at a prompt that reads numbers
// is refused with "数值超出范围。" and the prompt asked again; a text that
// spells no finite number ("inf", "nan") is refused as any other text the
// prompt cannot take. Either way the answer after it finishes the command as
// if it alone had been given, and the command never fails on it.
TEST_F(HostCommands, NumbersBeyondRangeAreRefusedAndAskedAgain) {
  Drawing &dr = d();
  dr.addBlock("B");
  const auto near = [](const Point3 &p, double x, double y) {
    return std::abs(p.x - x) < 1e-9 && std::abs(p.y - y) < 1e-9;
  };
  struct Case {
    const char *what;
    // The answers, "#" standing where the refused number goes, and whether
    // the command then did what the answers after it ask.
    std::function<std::string(HostCommands &)> answers;
    std::function<bool(HostCommands &)> check;
  };
  Line *turned = nullptr;
  LwPolyline *wall = nullptr;
  const Case cases[] = {
      {"LINE first point", [](HostCommands &) { return "line\r#\r0,0\r3,4\r\r"; },
       [&](HostCommands &t) {
         auto *l = as<Line>(&t.Last());
         return l && near(l->start(), 0, 0) && near(l->end(), 3, 4);
       }},
      {"LINE next point, x", [](HostCommands &) { return "line\r0,0\r#,0\r3,4\r\r"; },
       [&](HostCommands &t) {
         auto *l = as<Line>(&t.Last());
         return l && near(l->end(), 3, 4);
       }},
      {"LINE next point, z", [](HostCommands &) { return "line\r0,0\r1,2,#\r3,4\r\r"; },
       [&](HostCommands &t) {
         auto *l = as<Line>(&t.Last());
         return l && near(l->end(), 3, 4) && l->end().z == 0;
       }},
      {"LINE relative polar", [](HostCommands &) { return "line\r1,1\r@#<0\r@5<90\r\r"; },
       [&](HostCommands &t) {
         auto *l = as<Line>(&t.Last());
         return l && near(l->start(), 1, 1) && near(l->end(), 1, 6);
       }},
      {"CIRCLE radius", [](HostCommands &) { return "circle\r1,1\r#\r2\r"; },
       [&](HostCommands &t) {
         auto *c = as<Circle>(&t.Last());
         return c && c->radius() == 2 && near(c->center(), 1, 1);
       }},
      {"TEXT height", [](HostCommands &) { return "text\r0,0\r#\r2.5\r0\rAB\r"; },
       [&](HostCommands &t) {
         auto *x = as<Text>(&t.Last());
         return x && x->height() == 2.5 && x->rotation() == 0;
       }},
      {"TEXT angle", [](HostCommands &) { return "text\r0,0\r2.5\r#\r30\rAB\r"; },
       [&](HostCommands &t) {
         auto *x = as<Text>(&t.Last());
         return x && x->height() == 2.5 && std::abs(x->rotation() - geom::kPi / 6) < 1e-12;
       }},
      {"OFFSET distance",
       [&](HostCommands &t) {
         wall = &t.Lw({{0, 0}, {10, 0}});
         return "_offset\r#\r1.5\r" + H(*wall) + "\r5,3,0\r\r";
       },
       [&](HostCommands &t) {
         if (&t.Last() == wall || !as<LwPolyline>(&t.Last())) return false;
         auto v = Xy(t.Last());
         return v.size() == 2 && std::abs(v[0].second - 1.5) < 1e-9;
       }},
      {"INSERT scale factor", [](HostCommands &) { return "-insert\rB\r0,0\r#\r2\r\r0\r"; },
       [&](HostCommands &t) {
         auto *i = as<Insert>(&t.Last());
         return i && i->scale().x == 2 && i->scale().y == 2;
       }},
      {"INSERT rotation", [](HostCommands &) { return "-insert\rB\r0,0\r1\r\r#\r90\r"; },
       [&](HostCommands &t) {
         auto *i = as<Insert>(&t.Last());
         return i && std::abs(i->rotation() - geom::kPi / 2) < 1e-12;
       }},
      {"ROTATE angle",
       [&](HostCommands &t) {
         turned = &t.Ln(0, 0, 10, 0);
         return "rotate\r" + H(*turned) + "\r\r0,0\r#\r90\r";
       },
       [&](HostCommands &) { return near(turned->end(), 0, 10); }},
  };
  const auto said = [this](const std::string &line) {
    return std::count(interp.transcript.begin(), interp.transcript.end(), line);
  };
  for (const char *bad : {"1e999", "-1e400", "1D400", "inf", "nan"}) {
    const bool beyond = std::string(bad).find_first_of("eD") != std::string::npos;
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.what) + " " + bad);
      interp.transcript.clear();
      std::string answers = c.answers(*this);
      answers.replace(answers.find('#'), 1, bad);
      const size_t n = Count();
      doc->SendCommand(answers);
      for (const std::string &line : interp.transcript)
        EXPECT_EQ(line.find("命令出错"), std::string::npos) << line;
      EXPECT_EQ(said("数值超出范围。"), beyond ? 1 : 0);
      EXPECT_LE(Count(), n + 1);
      EXPECT_TRUE(c.check(*this));
    }
  }

  // Typed in the drawing window: the rest of a command asked of the person.
  interp.transcript.clear();
  input.answers = {InputAnswer::Text("1e999"), InputAnswer::Text("4")};
  doc->SendCommand("circle\r0,0\r");
  EXPECT_EQ(said("数值超出范围。"), 1);
  ASSERT_NE(as<Circle>(&Last()), nullptr);
  EXPECT_EQ(as<Circle>(&Last())->radius(), 4);

  // A numeric system variable's new value.
  interp.transcript.clear();
  doc->SendCommand("osmode\r1e999\r37\r");
  EXPECT_EQ(said("数值超出范围。"), 1);
  EXPECT_EQ(std::get<long>(doc->GetVariable("OSMODE").value), 37);

  // A zoom factor.
  interp.transcript.clear();
  const double wide = doc->view.max.x - doc->view.min.x;
  doc->SendCommand("zoom\r1e999X\r2X\r");
  EXPECT_EQ(said("数值超出范围。"), 1);
  EXPECT_NEAR(doc->view.max.x - doc->view.min.x, wide / 2, wide * 1e-9);

  // The automation's prompts, as a subsystem asks them.
  Utility &u = doc->GetUtility();
  input.commandLine.clear();
  input.answers = {InputAnswer::Text("1e999"), InputAnswer::Text("inf"), InputAnswer::Text("7")};
  EXPECT_EQ(u.GetInteger("n:").value, 7);
  input.answers = {InputAnswer::Text("-1e400"), InputAnswer::Text("nan"), InputAnswer::Text("2.5")};
  EXPECT_EQ(u.GetReal("r:").value, 2.5);
  input.answers = {InputAnswer::Text("1e999"), InputAnswer::Text("90")};
  EXPECT_NEAR(u.GetAngle(std::nullopt, "a:").value, geom::kPi / 2, 1e-12);
  input.answers = {InputAnswer::Text("3,1e999"), InputAnswer::Text("@1e999<0"),
                   InputAnswer::Text("3,4")};
  const Point3 p = u.GetPoint(std::nullopt, "p:").value;
  EXPECT_TRUE(near(p, 3, 4));
  EXPECT_EQ(std::count(input.commandLine.begin(), input.commandLine.end(), "数值超出范围。"), 5);
}

// A command whose result would be a number beyond the range of numbers (a
// move by more than the range, a rotation about a point at its edge, an
// offset by a distance near it) changes nothing and says "数值超出范围。":
// the drawing is saved as before, no coordinate written as 0.
TEST_F(HostCommands, AResultBeyondTheRangeChangesNothing) {
  const auto pick = [](double x, double y) { return InputAnswer::AtPoint({x, y, 0}, false); };
  struct Case {
    const char *what;
    std::string command;
    std::vector<InputAnswer> answers;
  };
  Ln(0, 0, 10, 0);
  LwPolyline &wall = Lw({{0, 0}, {10, 0}, {10, 8}});
  const std::string side = H(wall) + "\n5,3\n\n";
  const Case cases[] = {
      {"MOVE past the range", "move\nall\n\n-1.7e308,0\n1.7e308,0\n", {}},
      {"ROTATE about a point at its edge", "rotate\nall\n\n1e308,1e308\n90\n", {}},
      {"OFFSET by a distance near it", "offset\n1.4e308\n" + side, {}},
      {"OFFSET through two points",
       "offset\n",
       {pick(5, 5), pick(1e308, 1e308), InputAnswer::Pick(wall.handle(), Point3{5, 0, 0}),
        pick(5, 3), InputAnswer::Enter()}},
      {"MOVE within the range", "move\nall\n\n0,0\n1e307,0\n", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const bool beyond = std::string(c.what).find("within") == std::string::npos;
    interp.transcript.clear();
    input.answers.assign(c.answers.begin(), c.answers.end());
    const std::string before = d().toDxf();
    doc->SendCommand(c.command);
    EXPECT_EQ(std::count(interp.transcript.begin(), interp.transcript.end(), "数值超出范围。"),
              beyond ? 1 : 0);
    EXPECT_EQ(d().toDxf() == before, beyond);
  }
}

// What TEXT refuses and asks again, and what it offers: a height of 0 or
// below; the ends of an Align or Fit baseline so far apart that its length
// is beyond the range of numbers; the angle of the text before offered at
// the rotation prompt. A line given by a command string is one text and the
// string goes on with the next command, as CAD's macros have it.
TEST_F(HostCommands, TextRefusesWhatItCannotDrawAndOffersTheLastAngle) {
  const auto said = [this](const std::string &line) {
    return std::count(interp.transcript.begin(), interp.transcript.end(), line);
  };
  struct Case {
    const char *answers;
    long refusals;  // lines "需要非零正值。"
    long tooFar;    // lines "基线长度超出数的范围。"
    double height;  // of the text drawn; 0: as the baseline gives it
  } const cases[] = {
      {"0,0\r0\r-1\r3\r0\rAB\r", 2, 0, 3},
      {"0,0\r-0.5\r-0\r2\r0\rAB\r", 2, 0, 2},
      {"j\ra\r-1.5e308,0\r1.5e308,0\r-1.5e308,10\rAB\r", 0, 1, 0},
      {"j\rf\r1e308,0\r-1e308,0\r@0,8\r0\r4\rAB\r", 1, 1, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answers);
    interp.transcript.clear();
    const size_t n = Count();
    doc->SendCommand(std::string("text\r") + c.answers + "line\r0,0\r1,1\r\r");
    ASSERT_EQ(Count(), n + 2);
    EXPECT_EQ(said("需要非零正值。"), c.refusals);
    EXPECT_EQ(said("基线长度超出数的范围。"), c.tooFar);
    auto *t = as<Text>(&d().modelSpace().at(n));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(std::isfinite(t->height()) && t->height() > 0) << t->height();
    if (c.height > 0) {
      EXPECT_EQ(t->height(), c.height);
    }
    EXPECT_NE(as<Line>(&Last()), nullptr);
  }

  // The angle given last is offered, and Enter takes it.
  doc->SendCommand("text\r0,0\r2\r30\rA\r");
  doc->SendCommand("text\r0,-5\r2\r");
  EXPECT_EQ(input.prompts.back(), "指定文字的旋转角度 <30>:");
  doc->SendCommand("text\r0,-5\r2\r\rB\r");
  EXPECT_EQ(as<Text>(&Last())->real(50), 30);
  doc->SendCommand("text\r0,-5\r2\r-12.5\rC\r");
  doc->SendCommand("text\r0,-5\r2\r");
  EXPECT_EQ(input.prompts.back(), "指定文字的旋转角度 <-12.5>:");
}

TEST_F(HostCommands, ScriptThatRunsItselfStopsAtTheNestingLimit) {
  const fs::path middle = dir / "middle.scr", last = dir / "last.scr";
  WriteBytes(middle, "LINE\r0,0\r1,1\r\rSCRIPT\r" + middle.string() + "\rLINE\r2,2\r3,3\r\r");
  WriteBytes(last, "LINE\r0,0\r1,1\r\rSCRIPT\r" + last.string() + "\r");
  const int limit = CommandInterpreter::kMaxScriptDepth;
  for (const fs::path &scr : {middle, last}) {
    SCOPED_TRACE(scr.filename().string());
    interp.transcript.clear();
    const long before = doc->GetModelSpace().Count();
    doc->SendCommand("SCRIPT\r" + scr.string() + "\r");
    const long points = scr == middle ? 2 * limit : limit;
    EXPECT_EQ(doc->GetModelSpace().Count() - before, points);
    EXPECT_EQ(std::count_if(interp.transcript.begin(), interp.transcript.end(),
                            [](const std::string &t) { return t.find("脚本嵌套超过") == 0; }),
              1);
  }
  // A script that starts itself two or three times: the whole run starts
  // kMaxScriptStarts scripts, and each limit is said once.
  for (int starts : {2, 3}) {
    SCOPED_TRACE(starts);
    const fs::path fan = dir / ("fan" + std::to_string(starts) + ".scr");
    std::string text = "LINE\r0,0\r1,1\r\r";
    for (int i = 0; i < starts; ++i) text += "SCRIPT\r" + fan.string() + "\r";
    WriteBytes(fan, text);
    interp.transcript.clear();
    const long before = doc->GetModelSpace().Count();
    doc->SendCommand("SCRIPT\r" + fan.string() + "\r");
    EXPECT_EQ(doc->GetModelSpace().Count() - before, CommandInterpreter::kMaxScriptStarts);
    for (const char *said : {"脚本嵌套超过", "脚本已启动1000次"})
      EXPECT_EQ(std::count_if(interp.transcript.begin(), interp.transcript.end(),
                              [&](const std::string &t) { return t.find(said) == 0; }),
                1)
          << said;
  }
  interp.transcript.clear();
  doc->SendCommand("SCRIPT\r/dev/zero\r");
  EXPECT_NE(std::find_if(interp.transcript.begin(), interp.transcript.end(),
                         [](const std::string &t) {
                           return t.find("无法打开脚本文件“/dev/zero”：不是普通文件") == 0;
                         }),
            interp.transcript.end());
}

// CHANGE's Enter at the change point goes on to each text's and block's own
// place and the rest, each offering the present one; the height and the
// angles take points picked, measured from the text's or the block's
// insertion point.
TEST_F(HostCommands, ChangeWithoutAChangePointAsksEachTextAndBlockItsPlace) {
  d().addBlock("B");
  const auto pick = [](double x, double y) { return InputAnswer::AtPoint({x, y, 0}, false); };
  const auto typed = [](const char *t) { return InputAnswer::Text(t); };
  struct Case {
    const char *what;
    std::vector<InputAnswer> answers;  // after Enter at the change point
    double x, y, height, degrees;      // the text's or block's place afterwards
    const char *text;                  // the text's contents afterwards
  };
  const std::vector<Case> cases = {
      {"text typed",
       {typed("5,6"), InputAnswer::Enter(), typed("4"), typed("30"), typed("新")},
       5,
       6,
       4,
       30,
       "新"},
      {"text kept",
       {InputAnswer::Enter(), InputAnswer::Enter(), InputAnswer::Enter(), InputAnswer::Enter(),
        InputAnswer::Enter()},
       1,
       2,
       2.5,
       0,
       "站3"},
      {"text picked",
       {InputAnswer::Enter(), InputAnswer::Enter(), pick(1, 5), pick(1, 12), InputAnswer::Enter()},
       1,
       2,
       3,
       90,
       "站3"},
      {"block typed", {typed("20,30"), typed("45")}, 20, 30, 0, 45, ""},
      {"block picked", {InputAnswer::Enter(), pick(-1, 2)}, 1, 2, 0, 180, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const bool block = std::string(c.what).starts_with("block");
    Entity *e = nullptr;
    if (block) {
      ASSERT_TRUE(doc->GetModelSpace().InsertBlock({1, 2, 0}, "B", 1, 1, 1, 0).ok());
    } else {
      ASSERT_TRUE(doc->GetModelSpace().AddText("站3", {1, 2, 0}, 2.5).ok());
    }
    e = &Last();
    input.answers.assign(c.answers.begin(), c.answers.end());
    doc->SendCommand("change\r" + H(*e) + "\r\r\r");
    EXPECT_TRUE(input.answers.empty());
    if (block) {
      auto *in = as<Insert>(e);
      EXPECT_NEAR(in->position().x, c.x, 1e-9);
      EXPECT_NEAR(in->position().y, c.y, 1e-9);
      EXPECT_NEAR(in->real(50), c.degrees, 1e-9);
    } else {
      auto *t = as<Text>(e);
      EXPECT_NEAR(t->position().x, c.x, 1e-9);
      EXPECT_NEAR(t->position().y, c.y, 1e-9);
      EXPECT_NEAR(t->height(), c.height, 1e-9);
      EXPECT_NEAR(t->real(50), c.degrees, 1e-9);
      EXPECT_EQ(t->text(), c.text);
    }
  }
}

// CHANGE's 特性(P) changes the elevation, the linetype scale, the lineweight
// and the thickness as CAD writes them (an elevation in a polyline's group
// 38, in the points of the rest), as ezdxf reads them back; U takes each back.
TEST_F(HostCommands, ChangePropertiesElevationLinetypeScaleLineweightThickness) {
  Ln(0, 0, 10, 0);
  Lw({{0, 0}, {5, 5}});
  auto &c = d().add<Circle>("CIRCLE");
  c.setCenter({3, 3, 0});
  c.setRadius(1);
  ASSERT_TRUE(doc->GetModelSpace().AddText("路", {1, 2, 0}, 2.5).ok());
  const std::string script =
      "for e in doc.modelspace():\n"
      "  z = e.dxf.elevation if e.dxftype() == 'LWPOLYLINE' else (e.dxf.start.z if "
      "e.dxftype() == 'LINE' else (e.dxf.center.z if e.dxftype() == 'CIRCLE' else "
      "e.dxf.insert.z))\n"
      "  print(e.dxftype(), *['%g' % v for v in (z, e.dxf.ltscale, e.dxf.lineweight, "
      "e.dxf.thickness)])\n";
  struct Case {
    const char *answers;  // after "特性(P)"
    const char *read;     // as ezdxf reads the line, polyline, circle and text back
  } const cases[] = {
      {"e\r7.5\r\r",
       "LINE 7.5 1 -1 0\nLWPOLYLINE 7.5 1 -1 0\nCIRCLE 7.5 1 -1 0\nTEXT 7.5 1 -1 "
       "0\n"},
      {"s\r48\r\r",
       "LINE 0 48 -1 0\nLWPOLYLINE 0 48 -1 0\nCIRCLE 0 48 -1 0\nTEXT 0 48 "
       "-1 0\n"},
      {"lw\r0.37\r\r",
       "LINE 0 1 35 0\nLWPOLYLINE 0 1 35 0\nCIRCLE 0 1 35 0\nTEXT 0 1 35 "
       "0\n"},
      {"t\r39\r\r",
       "LINE 0 1 -1 39\nLWPOLYLINE 0 1 -1 39\nCIRCLE 0 1 -1 39\nTEXT 0 1 "
       "-1 39\n"},
  };
  const auto saved = [&] {
    EXPECT_TRUE(doc->SaveAs((dir / "props.dxf").string()).ok());
    std::ifstream in(dir / "props.dxf", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = saved();
  for (const Case &k : cases) {
    SCOPED_TRACE(k.answers);
    interp.transcript.clear();
    doc->SendCommand(std::string("change\rall\r\rp\r") + k.answers);
    EXPECT_EQ(std::count(interp.transcript.begin(), interp.transcript.end(), "无效选项。"), 0);
    saved();
    auto r = test::ezdxfRun(dir / "props.dxf", script);
    if (!r.available) GTEST_SKIP() << "python3-ezdxf is not installed";
    EXPECT_TRUE(r.ok) << r.output;
    EXPECT_EQ(r.output, k.read);
    // U: the drawing as it was, to the byte.
    doc->SendCommand("u\r");
    EXPECT_EQ(saved(), before);
  }
}

// CHANGE's elevation is the world's height where an entity is drawn: a mirrored circle and a
// mirrored polyline at stored height 5 (drawn at −5) are taken to 7 where they are drawn, a
// level one's stored height is set, and a tilted circle, whose points lie at many heights,
// keeps them.
TEST_F(HostCommands, ChangeElevationIsTheHeightWhereTheEntityIsDrawn) {
  const auto facing = [](Entity &e, geom::Point3 n) {
    e.setReal(210, n.x);
    e.setReal(220, n.y);
    e.setReal(230, n.z);
  };
  auto &c = d().add<Circle>("CIRCLE");
  c.setCenter({3, 3, 5});
  c.setRadius(1);
  LwPolyline &mirrored = Lw({{0, 0}, {5, 5}});
  mirrored.setElevation(5);
  LwPolyline &level = Lw({{0, 0}, {5, 5}});
  level.setElevation(5);
  auto &tilted = d().add<Circle>("CIRCLE");
  tilted.setCenter({3, 3, 5});
  tilted.setRadius(1);
  facing(c, {0, 0, -1});
  facing(mirrored, {0, 0, -1});
  facing(tilted, {0.6, 0, 0.8});
  interp.transcript.clear();
  doc->SendCommand("change\rall\r\rp\re\r7\r\r");
  EXPECT_EQ(objectToWorld(c, {3, 3, c.center().z}).z, 7);
  EXPECT_EQ(objectToWorld(mirrored, {0, 0, mirrored.elevation()}).z, 7);
  EXPECT_EQ(level.elevation(), 7);
  EXPECT_EQ(tilted.center().z, 5);
  EXPECT_EQ(std::count(interp.transcript.begin(), interp.transcript.end(),
                       "不能修改各点标高不同的对象的标高。"),
            1);
}

// ROTATE's reference, then 点(P) at the new angle: the angle from a first
// point to a second.
TEST_F(HostCommands, RotateReferenceTakesTheNewAngleFromTwoPoints) {
  struct Case {
    const char *answers;  // after the base point 0,0
    double x, y;          // where the line's end 10,0 goes
  } const cases[] = {
      {"R\r0\rP\r5,5\r5,15\r", 0, 10},
      {"R\r0\rp\r0,0\r-3,0\r", -10, 0},
      {"R\r0,0\r10,0\rPoints\r1,1\r2,0\r", std::sqrt(50.0), -std::sqrt(50.0)},
      {"R\r0\r90\r", 0, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answers);
    Line &l = Ln(0, 0, 10, 0);
    doc->SendCommand("rotate\r" + H(l) + "\r\r0,0\r" + c.answers);
    EXPECT_NEAR(l.end().x, c.x, 1e-9);
    EXPECT_NEAR(l.end().y, c.y, 1e-9);
  }
}

// Every 放弃(U) a prompt offers takes back the last point or edit of the
// running command, and says so when nothing is left.
TEST_F(HostCommands, UndoOfferedTakesBackTheLastPointOrEdit) {
  // PLINE and WIPEOUT: the point taken back is not in what they draw.
  doc->SendCommand("pline\r0,0\r10,0\r20,5\ru\r10,10\r\r");
  EXPECT_EQ(Xy(Last()), (std::vector<std::pair<double, double>>{{0, 0}, {10, 0}, {10, 10}}));
  interp.transcript.clear();
  doc->SendCommand("pline\r0,0\ru\r3,4\ru\ru\r5,5\r\r");
  EXPECT_EQ(Xy(Last()), (std::vector<std::pair<double, double>>{{0, 0}, {5, 5}}));
  EXPECT_EQ(std::count(interp.transcript.begin(), interp.transcript.end(), "所有线段已被放弃。"),
            2);
  doc->SendCommand("wipeout\r0,0\r10,0\r20,20\ru\r10,10\r0,10\r\r");
  EXPECT_EQ(Last().type(), "WIPEOUT");
  EXPECT_EQ(Last().integer(91), 5);  // four corners and the first again
  // PEDIT: each edit taken back in turn, then nothing left.
  LwPolyline &pl = Lw({{0, 0}, {10, 0}, {10, 10}});
  const std::string h = pl.handleText();
  interp.transcript.clear();
  doc->SendCommand("pedit\r" + H(pl) + "\rc\rf\ru\ru\ru\r\r");
  auto *kept = as<LwPolyline>(dynamic_cast<Entity *>(d().handleToObject(parseHandle(h))));
  ASSERT_NE(kept, nullptr);
  EXPECT_FALSE(kept->closed());
  EXPECT_EQ(Xy(*kept), (std::vector<std::pair<double, double>>{{0, 0}, {10, 0}, {10, 10}}));
  EXPECT_EQ(std::count(interp.transcript.begin(), interp.transcript.end(), "无效选项。"), 0);
  EXPECT_EQ(std::count(interp.transcript.begin(), interp.transcript.end(), "命令已完全放弃。"), 1);
  // An edit after one taken back stays.
  doc->SendCommand("pedit\r" + H(*kept) + "\rc\ru\rc\r\r");
  kept = as<LwPolyline>(dynamic_cast<Entity *>(d().handleToObject(parseHandle(h))));
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->closed());
}

// BOUNDARY finds the loop around any point inside it, a circle's centre and
// points on its diameters included; the internal point is taken where it
// is picked, never pulled onto a curve by the running snaps.
TEST_F(HostCommands, BoundaryFromACirclesCentreAndAnUnsnappedPick) {
  auto &c = d().add<Circle>("CIRCLE");
  c.setCenter({150, 25, 0});
  c.setRadius(10);
  // A closed polyline of a line and a major arc, about the arc's centre 0,0.
  auto &lw = d().add<LwPolyline>("LWPOLYLINE");
  const double s = std::sqrt(0.5) * 5;
  const double bulge = -std::tan(1.5 * geom::kPi / 4);  // three quarters of a turn round
  lw.setVertices({{s, -s, 0, 0, bulge}, {s, s, 0, 0, 0}});
  lw.setClosed(true);
  Lw({{200, 0}, {210, 0}, {210, 10}, {200, 10}}, true);
  struct Case {
    const char *point;
    double area;  // of the boundary found; 0: none
  } const cases[] = {
      {"150,25", 100 * geom::kPi},
      {"150.5,25.5", 100 * geom::kPi},
      {"147,25", 100 * geom::kPi},
      {"150,18", 100 * geom::kPi},
      {"0,0", 0.75 * 25 * geom::kPi + 12.5},
      {"-2,0", 0.75 * 25 * geom::kPi + 12.5},
      {"170,25", 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.point);
    const size_t n = Count();
    doc->SendCommand(std::string("boundary\r") + k.point + "\r\r");
    if (k.area == 0) {
      EXPECT_EQ(Count(), n);
    } else {
      ASSERT_EQ(Count(), n + 1);
      EXPECT_NEAR(Area(Last()), k.area, 1e-9);
    }
  }
  // A pick near a corner of the square, which the running end snap would
  // pull onto the corner.
  d().setIntVariable("$OSMODE", 1);
  const size_t n = Count();
  input.answers = {InputAnswer::AtPoint({200.01, 0.01, 0}, false), InputAnswer::Enter()};
  doc->SendCommand("boundary\r");
  ASSERT_EQ(Count(), n + 1);
  EXPECT_NEAR(Area(Last()), 100, 1e-9);
}

// OFFSET offers the distance last used and CIRCLE the radius last drawn;
// Enter takes it.
TEST_F(HostCommands, OffsetAndCircleOfferTheLastDistanceAndRadius) {
  Line &edge = Ln(0, 0, 10, 0);
  struct Case {
    const char *command;  // up to the prompt that offers
    const char *answer;   // there; nullptr: Enter
    const char *prompt;
    double value;  // the offset's y, the circle's radius
  } const cases[] = {
      {"offset\r", "2.5", "指定偏移距离或 [通过(T)] <通过>:", 2.5},
      {"offset\r", nullptr, "指定偏移距离或 [通过(T)] <2.5>:", 2.5},
      {"offset\r", "4", "指定偏移距离或 [通过(T)] <2.5>:", 4},
      {"offset\r", nullptr, "指定偏移距离或 [通过(T)] <4>:", 4},
      {"circle\r0,0\r", "3", "指定圆的半径或 [直径(D)]:", 3},
      {"circle\r0,0\r", nullptr, "指定圆的半径或 [直径(D)] <3>:", 3},
      {"circle\r0,0\rd\r", nullptr, "指定圆的直径 <6>:", 3},
      {"circle\r0,0\rd\r", "5", "指定圆的直径 <6>:", 2.5},
      {"circle\r0,0\r", nullptr, "指定圆的半径或 [直径(D)] <2.5>:", 2.5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.answer ? c.answer : "Enter"));
    const bool offset = std::string(c.command).starts_with("offset");
    const size_t n = Count();
    input.prompts.clear();
    input.answers = {c.answer ? InputAnswer::Text(c.answer) : InputAnswer::Enter()};
    if (offset) {
      input.answers.push_back(InputAnswer::Pick(edge.handle(), Point3{5, 0, 0}));
      input.answers.push_back(InputAnswer::AtPoint({5, 9, 0}));
      input.answers.push_back(InputAnswer::Enter());
    }
    doc->SendCommand(c.command);
    ASSERT_EQ(Count(), n + 1);
    ASSERT_FALSE(input.prompts.empty());
    EXPECT_EQ(input.prompts.front(), c.prompt);
    if (offset) {
      EXPECT_NEAR(as<Line>(&Last())->start().y, c.value, 1e-12);
    } else {
      EXPECT_NEAR(as<Circle>(&Last())->radius(), c.value, 1e-12);
    }
  }
}

}  // namespace
}  // namespace varnoth::cad
