// BOUNDARY, PEDIT Join, BREAK and associative hatches as the land-class
// commands use them: exact nodes, islands, the point tolerance at survey
// coordinates, widths, and hatches following their boundaries.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "cad/automation/host.h"
#include "cad/commands/command_line.h"
#include "cad/commands/host_commands.h"
#include "cad/geometry/entity_geometry.h"
#include "ezdxf_check.h"
#include "host_fixture.h"
#include "test_support.h"

#ifdef VARNOTH_HAVE_GEOS
#include <geos_c.h>
#endif

namespace varnoth::cad {
namespace {

constexpr double kPi = 3.14159265358979323846;

class BoundaryEdit : public HostFixture {
 public:
  Circle &Ci(double x, double y, double r) {
    auto &c = d().add<Circle>("CIRCLE");
    c.setCenter({x, y, 0});
    c.setRadius(r);
    return c;
  }
  void Square(double x0, double y0, double side) {
    Lw({{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}}, true);
  }
  static double LoopArea(const geom::BulgePolyline &p) {
    return std::abs(geom::signed_area(geom::to_path(p)));
  }
};

// ---- BOUNDARY ------------------------------------------------------------------

TEST_F(BoundaryEdit, BoundaryCases) {
  struct Case {
    const char *name;
    std::function<void(BoundaryEdit &)> draw;
    geom::Point2 pick;
    std::vector<double> areas;  // outer loop first, then the islands in order
  };
  const double halfDisc = kPi * 25 / 2;
  const auto nested = [](BoundaryEdit &t) {
    t.Square(0, 0, 10);
    t.Square(2, 2, 6);
    t.Square(4, 4, 2);
  };
  const std::vector<Case> cases = {
      {"square of lines",
       [](BoundaryEdit &t) {
         t.Ln(0, 0, 10, 0), t.Ln(10, 0, 10, 10), t.Ln(10, 10, 0, 10), t.Ln(0, 10, 0, 0);
       },
       {1, 1},
       {100}},
      {"two islands in drawing order",
       [](BoundaryEdit &t) {
         t.Square(0, 0, 10);
         t.Ci(7, 7, 1);  // drawn first: the first island
         t.Ci(3, 3, 2);
       },
       {1, 9},
       {100, kPi, 4 * kPi}},
      {"an island in an island is not the region's", nested, {1, 1}, {100, 36}},
      {"inside the island's hole", nested, {3, 3}, {36, 4}},
      {"closed only through tangent touches",
       [](BoundaryEdit &t) {
         t.Ln(-5, 0, 10, 0), t.Ln(-5, 10, 10, 10), t.Ln(-5, 0, -5, 10);
         // Touching one line within the point tolerance, crossing the other by as little.
         t.Ci(5, 5 + 3e-7, 5);
       },
       {-4, 1},
       {100 - halfDisc}},
      {"a T-junction whose end stops short within the tolerance",
       [](BoundaryEdit &t) {
         t.Square(0, 0, 10);
         t.Ln(5, 10 - 4e-7, 5, 4e-7);
       },
       {2, 5},
       {50}},
      {"an island touching the outer loop is part of it",
       [](BoundaryEdit &t) {
         t.Square(0, 0, 10);
         t.Ci(5, 2, 2);  // tangent to the bottom side
       },
       {1, 8},
       {100 - 4 * kPi}},
      {"a pick outside every closed area",
       [](BoundaryEdit &t) { t.Square(0, 0, 10); },
       {50, 5},
       {}},
  };
  for (const Case &c : cases) {
    while (!d().modelSpace().empty()) d().erase(*d().modelSpace().back());
    c.draw(*this);
    auto loops = hostcmd::BoundaryLoops(d(), c.pick);
    ASSERT_EQ(loops.size(), c.areas.size()) << c.name;
    for (size_t i = 0; i < loops.size(); ++i) {
      EXPECT_NEAR(LoopArea(loops[i]), c.areas[i], 1e-4) << c.name << " loop " << i;
      EXPECT_TRUE(loops[i].closed) << c.name;
    }
  }
}

TEST_F(BoundaryEdit, BoundaryKeepsArcsAndFollowsEdits) {
  // A half disc of a line and an arc: the arc comes back as one bulge.
  Ln(0, 0, 10, 0);
  auto &a = d().add<Arc>("ARC");
  a.setCenter({5, 0, 0});
  a.setRadius(5);
  a.setStartAngle(0);
  a.setEndAngle(kPi);
  size_t n = Count();
  doc->SendCommand("_-Boundary\r5,1\r\r");
  ASSERT_EQ(Count(), n + 1);
  auto *lw = as<LwPolyline>(&Last());
  ASSERT_NE(lw, nullptr);
  auto v = lw->vertices();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_NEAR(std::abs(v[0].bulge) + std::abs(v[1].bulge), 1, 1e-12);
  EXPECT_NEAR(entityArea(*lw).value_or(0), kPi * 12.5, 1e-9);
  // The index the command keeps sees what changed since: a new line splits the area.
  Ln(5, 0, 5, 5);
  doc->SendCommand("_-Boundary\r4,1\r\r");
  EXPECT_NEAR(entityArea(Last()).value_or(0), kPi * 12.5 / 2, 1e-9);
}

// A city's sheet: the curves of a drawing of tens of thousands of parcels are
// taken on several cores, and a pick anywhere finds its own parcel and the
// island in it, as in a small drawing.
TEST_F(BoundaryEdit, BoundaryInALargeDrawing) {
  constexpr int kSide = 150;  // 22 500 parcels
  for (int i = 0; i < kSide; ++i)
    for (int j = 0; j < kSide; ++j) Square(10.0 * i, 10.0 * j, 10);
  Ci(1405, 1405, 2);
  struct Case {
    geom::Point2 pick;
    std::vector<double> areas;
  };
  const Case cases[] = {{{3, 3}, {100}}, {{752, 1248}, {100}}, {{1401, 1401}, {100, kPi * 4}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pick.x);
    const auto loops = hostcmd::BoundaryLoops(d(), c.pick);
    ASSERT_EQ(loops.size(), c.areas.size());
    for (size_t k = 0; k < loops.size(); ++k) EXPECT_NEAR(LoopArea(loops[k]), c.areas[k], 1e-6);
    EXPECT_TRUE(
        geom::bbox(geom::to_path(loops[0]))
            .xy()
            .contains(geom::Box2{{c.pick.x - 1, c.pick.y - 1}, {c.pick.x + 1, c.pick.y + 1}}));
  }
}

#ifdef VARNOTH_HAVE_GEOS
// Faces of a straight-line cadastre against GEOS's polygonizer: a jittered
// grid of parcels, some holding a square island.
TEST_F(BoundaryEdit, CadastreFacesEqualGeosPolygonizer) {
  GEOSContextHandle_t g = GEOS_init_r();
  const int n = 6;
  const double cell = 50, x0 = 500000, y0 = 2530000;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> jitter(-8, 8);
  std::vector<std::vector<geom::Point2>> node(n + 1, std::vector<geom::Point2>(n + 1));
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) {
      bool edge = i == 0 || j == 0 || i == n || j == n;
      node[i][j] = {x0 + i * cell + (edge ? 0 : jitter(rng)),
                    y0 + j * cell + (edge ? 0 : jitter(rng))};
    }
  std::vector<GEOSGeometry *> lines;
  auto addLine = [&](geom::Point2 a, geom::Point2 b) {
    Ln(a.x, a.y, b.x, b.y);
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(g, 2, 2);
    GEOSCoordSeq_setXY_r(g, s, 0, a.x, a.y);
    GEOSCoordSeq_setXY_r(g, s, 1, b.x, b.y);
    lines.push_back(GEOSGeom_createLineString_r(g, s));
  };
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) {
      if (i < n) addLine(node[i][j], node[i + 1][j]);
      if (j < n) addLine(node[i][j], node[i][j + 1]);
    }
  for (int i = 0; i < n; i += 2) {
    for (int j = 1; j < n; j += 3) {
      geom::Point2 c{x0 + (i + 0.5) * cell, y0 + (j + 0.5) * cell};
      std::vector<geom::Point2> sq{
          {c.x - 5, c.y - 5}, {c.x + 5, c.y - 5}, {c.x + 5, c.y + 5}, {c.x - 5, c.y + 5}};
      for (int k = 0; k < 4; ++k) addLine(sq[k], sq[(k + 1) % 4]);
    }
  }
  GEOSGeometry *faces = GEOSPolygonize_r(g, lines.data(), static_cast<unsigned>(lines.size()));
  ASSERT_NE(faces, nullptr);
  int checked = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      geom::Point2 p{x0 + (i + 0.5) * cell + 12, y0 + (j + 0.5) * cell + 12};
      GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(g, p.x, p.y);
      const GEOSGeometry *face = nullptr;
      for (int k = 0; k < GEOSGetNumGeometries_r(g, faces); ++k) {
        const GEOSGeometry *f = GEOSGetGeometryN_r(g, faces, k);
        if (GEOSContains_r(g, f, pt)) face = f;
      }
      GEOSGeom_destroy_r(g, pt);
      ASSERT_NE(face, nullptr);
      double area = 0;
      GEOSArea_r(g, face, &area);
      auto loops = hostcmd::BoundaryLoops(d(), p);
      ASSERT_FALSE(loops.empty());
      double ours = LoopArea(loops[0]);
      for (size_t k = 1; k < loops.size(); ++k) ours -= LoopArea(loops[k]);
      EXPECT_NEAR(ours, area, 1e-6) << i << "," << j;
      EXPECT_EQ(static_cast<int>(loops.size()) - 1, GEOSGetNumInteriorRings_r(g, face));
      ++checked;
    }
  EXPECT_EQ(checked, n * n);
  GEOSGeom_destroy_r(g, faces);
  for (auto *l : lines) GEOSGeom_destroy_r(g, l);
  GEOS_finish_r(g);
}
#else
TEST_F(BoundaryEdit, CadastreFacesEqualGeosPolygonizer) {
  GTEST_SKIP() << "GEOS (libgeos-dev) was not found when building; scripts/setup.sh installs it";
}
#endif

// ---- PEDIT Join ----------------------------------------------------------------

TEST_F(BoundaryEdit, PeditJoinAtSurveyCoordinates) {
  const double x = 500000, y = 2530000;
  d().registerApp("SOUTH");
  LwPolyline &picked = Lw({{x, y}, {x + 1, y}});
  picked.setLayer("0");
  picked.setColor(3);
  picked.setConstantWidth(0.5);
  picked.setXData("SOUTH", {{1000, "310000"}});
  Ln(x + 1, y, x + 1, y + 5);     // older, at the branch
  Ln(x + 1, y, x + 2, y);         // newer: wins the branch
  Ln(x + 2, y + 1e-3, x + 3, y);  // 1 mm off: not joined
  Ln(x + 2, y, x + 2, y + 1e-7);  // within the point tolerance: joined
  doc->SendCommand("Pedit\r" + H(picked) + "\rj\rall\r\r\r");
  auto v = picked.vertices();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[2].x, x + 2);
  EXPECT_EQ(picked.color(), 3);
  EXPECT_EQ(picked.constantWidth(), 0.5);
  ASSERT_EQ(picked.xdata().size(), 1u);
  EXPECT_EQ(Count(), 3u);  // the picked polyline, the older branch, the line 1 mm off

  // A piece joined in front: the picked polyline's own segment keeps its widths.
  auto &tapered = d().add<LwPolyline>("LWPOLYLINE");
  tapered.setVertices({{0, 0, 1, 2, 0}, {10, 0, 0, 0, 0}});
  Ln(-10, 0, 0, 0);
  doc->SendCommand("Pedit\r" + H(tapered) + "\rj\rall\r\r\r");
  auto t = tapered.vertices();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].x, -10);
  EXPECT_EQ(t[0].startWidth, 0);
  EXPECT_EQ(t[1].startWidth, 1);
  EXPECT_EQ(t[1].endWidth, 2);
}

TEST_F(BoundaryEdit, PeditJoinClosesTheChainAtItsStart) {
  // The merge's two squares side by side, each kept edge a segment of its own.
  double pts[][4] = {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}};
  LwPolyline &first = Lw({{1, 0}, {2, 0}});
  Lw({{2, 0}, {2, 1}});
  Lw({{2, 1}, {1, 1}});
  for (auto &p : pts) {
    if (p[0] == 1 && p[2] == 1) continue;  // the shared edge is dropped
    Lw({{p[0], p[1]}, {p[2], p[3]}});
  }
  doc->SendCommand("Pedit\r" + H(first) + "\rj\rall\r\r\r");
  EXPECT_EQ(Count(), 1u);
  EXPECT_TRUE(first.closed());
  EXPECT_EQ(first.vertices().size(), 6u);
  EXPECT_NEAR(entityArea(first).value_or(0), 2, 1e-12);
}

// ---- BREAK ---------------------------------------------------------------------

TEST_F(BoundaryEdit, BreakKeepsWidths) {
  auto widths = [](const LwPolyline &p) {
    std::vector<std::pair<double, double>> w;
    for (auto &v : p.vertices()) w.push_back({v.startWidth, v.endWidth});
    return w;
  };
  auto &open = d().add<LwPolyline>("LWPOLYLINE");
  open.setVertices({{0, 0, 1, 3, 0}, {10, 0, 2, 2, 0}, {10, 10, 0, 0, 0}});
  doc->SendCommand("Break\r" + H(open) + "\r5,0\r10,5\r");
  ASSERT_EQ(Count(), 2u);
  using W = std::vector<std::pair<double, double>>;
  EXPECT_EQ(widths(open), (W{{1, 2}, {0, 0}}));  // tapering 1 → 3 cut half way
  EXPECT_EQ(widths(*as<LwPolyline>(&Last())), (W{{2, 2}, {0, 0}}));

  auto &ring = d().add<LwPolyline>("LWPOLYLINE");
  ring.setVertices({{0, 0, 1, 1, 0}, {10, 0, 2, 2, 0}, {10, 10, 3, 3, 0}, {0, 10, 4, 4, 0}});
  ring.setClosed(true);
  size_t n = Count();
  doc->SendCommand("Break\r" + H(ring) + "\r10,0\r10,10\r");
  EXPECT_EQ(Count(), n);  // closed: one open piece, from the second point round
  EXPECT_FALSE(ring.closed());
  auto v = ring.vertices();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].x, 10);
  EXPECT_EQ(v[0].y, 10);
  EXPECT_EQ(widths(ring), (W{{3, 3}, {4, 4}, {1, 1}, {0, 0}}));
}

// ---- associative hatches -------------------------------------------------------

TEST_F(BoundaryEdit, HatchFollowsItsBoundary) {
  ModelSpace ms = doc->GetModelSpace();
  auto square = ms.AddLightWeightPolyline({0, 0, 10, 0, 10, 10, 0, 10}).value;
  square.SetClosed(true);
  auto hatch = ms.AddHatch(0, "SOLID", true).value;
  ASSERT_TRUE(hatch.AppendOuterLoop({square}));
  auto *h = as<Hatch>(hatch.get());
  auto firstX = [&] { return h->loops().at(0).vertices.at(0).x; };

  ASSERT_TRUE(square.Move({0, 0, 0}, {5, 0, 0}));
  EXPECT_EQ(firstX(), 5);
  doc->SendCommand("MOVE\r" + H(*square.get()) + "\r\r0,0\r1,0\r");
  EXPECT_EQ(firstX(), 6);
  square.SetCoordinates({0, 0, 20, 0, 20, 20, 0, 20});
  EXPECT_NEAR(entityArea(*h).value_or(0), 400, 1e-9);
  square.SetBulge(0, 0.5);
  EXPECT_EQ(h->loops().at(0).vertices.at(0).bulge, 0.5);
  square.ScaleEntity({0, 0, 0}, 0.5);
  EXPECT_NEAR(h->loops().at(0).vertices.at(2).x, 10, 1e-12);
  doc->SendCommand("ROTATE\r" + H(*square.get()) + "\r\r0,0\r90\r");
  EXPECT_NEAR(h->loops().at(0).vertices.at(1).y, 10, 1e-9);
  EXPECT_TRUE(h->associative());

  // Saved and read back: the hatch names its source boundary.
  varnoth::test::TempDir tmp{"varnoth-hatch"};
  auto file = tmp.path / "h.dxf";
  ASSERT_TRUE(doc->SaveAs(file.string()));
  if (test::ezdxfAvailable()) {
    std::string cmd = test::python() +
                      " -c \"import sys, ezdxf\nd = ezdxf.readfile(sys.argv[1])\n"
                      "h = d.modelspace().query('HATCH')[0]\n"
                      "print(h.dxf.associative, h.paths[0].source_boundary_objects)\" '" +
                      file.string() + "'";
    const std::string out = test::commandOutput(cmd);
    EXPECT_EQ(out, "1 ['" + square.Handle() + "']\n");
  }

  // An opened boundary is let go; the fill stays where it was.
  auto before = h->loops().at(0).vertices;
  square.SetClosed(false);
  EXPECT_FALSE(h->associative());
  square.Move({0, 0, 0}, {100, 0, 0});
  EXPECT_EQ(h->loops().at(0).vertices, before);
}

// A hatch turned with its boundary, whichever comes first in the selection, is turned once:
// its loop where the boundary puts it, its pattern angle turned once. Moved without its
// boundary it goes and lets the boundary go; so does a copy.
TEST_F(BoundaryEdit, HatchTransformedWithOrWithoutItsBoundary) {
  ModelSpace ms = doc->GetModelSpace();
  auto make = [&] {
    auto square = ms.AddLightWeightPolyline({0, 0, 10, 0, 10, 10, 0, 10}).value;
    square.SetClosed(true);
    auto hatch = ms.AddHatch(0, "ANSI31", true).value;
    EXPECT_TRUE(hatch.AppendOuterLoop({square}));
    hatch.get()->setReal(52, 10, "AcDbHatch");
    return std::pair{square, hatch};
  };
  for (bool hatchFirst : {true, false}) {
    SCOPED_TRACE(hatchFirst ? "hatch first" : "boundary first");
    auto [square, hatch] = make();
    auto *h = as<Hatch>(hatch.get());
    const std::string a = H(*square.get()), b = H(*h);
    doc->SendCommand("ROTATE\r" + (hatchFirst ? b + "\r" + a : a + "\r" + b) + "\r\r0,0\r90\r");
    const LwVertex v = h->loops().at(0).vertices.at(1);
    EXPECT_NEAR(v.x, 0, 1e-9);
    EXPECT_NEAR(v.y, 10, 1e-9);
    EXPECT_NEAR(h->real(52), 100, 1e-9);
    EXPECT_TRUE(h->associative());
  }
  for (bool command : {true, false}) {
    SCOPED_TRACE(command ? "MOVE" : "Move");
    auto [square, hatch] = make();
    auto *h = as<Hatch>(hatch.get());
    if (command)
      doc->SendCommand("MOVE\r" + H(*h) + "\r\r0,0\r5,0\r");
    else
      ASSERT_TRUE(hatch.Move({0, 0, 0}, {5, 0, 0}));
    EXPECT_EQ(h->loops().at(0).vertices.at(0).x, 5);
    EXPECT_FALSE(h->associative());
    EXPECT_TRUE(square.get()->reactors().empty());
    square.Move({0, 0, 0}, {100, 0, 0});
    EXPECT_EQ(h->loops().at(0).vertices.at(0).x, 5);
  }
  // Copied alone, the copy follows nothing; copied with its boundary, it follows the
  // boundary's copy.
  auto [square, hatch] = make();
  doc->SendCommand("COPY\r" + H(*hatch.get()) + "\r\r0,0\r0,50\r");
  auto *lone = as<Hatch>(&Last());
  ASSERT_TRUE(lone);
  EXPECT_EQ(lone->loops().at(0).vertices.at(0).y, 50);
  EXPECT_FALSE(lone->associative());
  doc->SendCommand("COPY\r" + H(*square.get()) + "\r" + H(*hatch.get()) + "\r\r0,0\r0,80\r");
  auto *copy = as<Hatch>(&Last());
  Entity *squareCopy = &d().modelSpace().at(d().modelSpace().size() - 2);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->associative());
  EXPECT_EQ(copy->loops().at(0).boundaryHandles, std::vector<std::uint64_t>{squareCopy->handle()});
  square.Move({0, 0, 0}, {100, 0, 0});
  EXPECT_EQ(lone->loops().at(0).vertices.at(0).y, 50);
  EXPECT_EQ(copy->loops().at(0).vertices.at(0).y, 80);
  EXPECT_EQ(as<Hatch>(hatch.get())->loops().at(0).vertices.at(0).x, 100);
  doc->SendCommand("MOVE\r" + H(*squareCopy) + "\r\r0,0\r7,0\r");
  EXPECT_EQ(copy->loops().at(0).vertices.at(0).x, 7);
}

TEST_F(BoundaryEdit, HatchLetsGoOfErasedAndBrokenBoundaries) {
  ModelSpace ms = doc->GetModelSpace();
  auto a = ms.AddLightWeightPolyline({0, 0, 10, 0, 10, 10, 0, 10}).value;
  a.SetClosed(true);
  auto b = ms.AddLightWeightPolyline({20, 0, 30, 0, 30, 10, 20, 10}).value;
  b.SetClosed(true);
  auto ha = ms.AddHatch(0, "SOLID", true).value;
  ha.AppendOuterLoop({a});
  auto hb = ms.AddHatch(0, "SOLID", true).value;
  hb.AppendOuterLoop({b});
  a.Delete();
  EXPECT_FALSE(as<Hatch>(ha.get())->associative());
  EXPECT_NEAR(entityArea(*ha.get()).value_or(0), 100, 1e-9);
  doc->SendCommand("Break\r" + H(*b.get()) + "\r30,0\r30,10\r");
  EXPECT_FALSE(as<Hatch>(hb.get())->associative());
  EXPECT_NEAR(entityArea(*hb.get()).value_or(0), 100, 1e-9);
}

// ---- what the land-class commands rely on ---------------------------------------

TEST_F(BoundaryEdit, IntersectExplodeWindowPolygonAndLayerNames) {
  ModelSpace ms = doc->GetModelSpace();
  auto square = ms.AddLightWeightPolyline({0, 0, 10, 0, 10, 10, 0, 10}).value;
  square.SetClosed(true);
  auto down = ms.AddLine({5, 15, 0}, {5, -5, 0}).value;
  // In the order of travel along the receiving entity.
  EXPECT_EQ(square.IntersectWith(down).value, (std::vector<double>{5, 0, 0, 5, 10, 0}));
  EXPECT_EQ(down.IntersectWith(square).value, (std::vector<double>{5, 10, 0, 5, 0, 0}));
  auto throughCorner = ms.AddLine({5, -5, 0}, {15, 5, 0}).value;
  EXPECT_EQ(square.IntersectWith(throughCorner).value, (std::vector<double>{10, 0, 0}));

  // Explode: the original stays, the pieces follow its segments, a zero-length one included.
  auto p = ms.AddLightWeightPolyline({0, 20, 10, 20, 10, 20, 10, 30}).value;
  auto pieces = p.Explode().value;
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_TRUE(p.valid());
  EXPECT_EQ(pieces[1].StartPoint().value, pieces[1].EndPoint().value);
  EXPECT_EQ(pieces[2].EndPoint().value, (Point3{10, 30, 0}));

  // A window polygon takes only what lies strictly inside.
  auto inside = ms.AddLine({2, 2, 0}, {3, 3, 0}).value;
  ms.AddPoint({0, 5, 0});  // on the polygon's edge
  SelectionSet *set = doc->GetSelectionSets().Add("W").value;
  set->SelectByPolygon(SelectMode::WindowPolygon, {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0});
  std::vector<EntityRef> got = set->Items();
  EXPECT_EQ(got, (std::vector<EntityRef>{inside}));

  // Names no layer can have are refused.
  for (const char *bad : {"", "  ", "a<b", "a/b", "x*"})
    EXPECT_FALSE(doc->GetLayers().Add(bad)) << bad;
  EXPECT_TRUE(doc->GetLayers().Add("地类_ 021"));
}

}  // namespace
}  // namespace varnoth::cad
