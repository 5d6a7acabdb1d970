// An old-style polyline's outline, one kind after another: a spline-fitted one (flag 4) is its
// fitted vertices (flag 8) wherever it is drawn, picked or measured; its frame (flag 16) only
// stays for taking the fit off and is drawn with SPLFRAME 1. Measured against ezdxf's reading of
// the same vertices.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cad/automation/host.h"
#include "cad/commands/command_line.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/geometry/hatch_follow.h"
#include "ezdxf_check.h"
#include "test_support.h"
#include "view/picture.h"

namespace varnoth::cad {
namespace {

// The kinds in fitted_polylines.dxf (made by make_fitted_polylines.py), in drawing order.
struct Kind {
  const char *name;
  int fitted;              // vertices of the outline
  int frame;               // vertices of a spline frame
  geom::Point2 frameOnly;  // a frame vertex away from the curve (spline kinds)
  geom::Point2 onCurve;    // a point of the outline
};
const Kind kKinds[] = {
    {"plain open", 3, 0, {}, {3, 1}},
    {"plain closed", 4, 0, {}, {7, 2.5}},
    {"curve fit (flag 2), closed", 8, 0, {}, {12, 3}},
    {"spline fit, open, curve before frame", 41, 4, {4, 12}, {1, 8}},
    {"spline fit, closed, frame before curve", 32, 4, {19, 7}, {18, 8}},
    {"3-D spline fit", 41, 4, {25, 12}, {22, 8}},
};

// ezdxf's reading of each polyline's outline by the same rule, measured on its own: the
// handle, length, area (the shoelace of the vertices plus the arcs' segments, an open one
// closed by a chord) and the outline's points.
constexpr const char *kOracle = R"(import sys, math, ezdxf
from ezdxf.math import area
doc = ezdxf.readfile(sys.argv[1])
for pl in doc.modelspace().query('POLYLINE'):
    vs = list(pl.vertices)
    if pl.dxf.flags & pl.SPLINE_FIT_VERTICES_ADDED:
        vs = [v for v in vs if not v.dxf.flags & v.SPLINE_FRAME_CONTROL_POINT]
    p = [v.dxf.location for v in vs]
    b = [0.0 if pl.is_3d_polyline else v.dxf.bulge for v in vs]
    n = len(p)
    length, arcs = 0.0, 0.0
    for i in range(n if pl.is_closed else n - 1):
        a, c = p[i], p[(i + 1) % n]
        chord = a.distance(c) if pl.is_3d_polyline else a.vec2.distance(c.vec2)
        if b[i] == 0:
            length += chord
            continue
        th = 4 * math.atan(abs(b[i]))
        r = chord / (2 * math.sin(th / 2))
        length += r * th
        arcs += math.copysign(r * r / 2 * (th - math.sin(th)), b[i])
    signed = sum(p[i].x * p[(i + 1) % n].y - p[(i + 1) % n].x * p[i].y for i in range(n)) / 2
    assert abs(abs(signed) - area([q.vec2 for q in p])) < 1e-9
    print(pl.dxf.handle, repr(length), repr(abs(signed + arcs)), n,
          ' '.join(repr(c) for q in p for c in (q.x, q.y, q.z)))
)";

struct OracleLine {
  std::string handle;
  double length = 0, area = 0;
  std::vector<double> xyz;
};

std::vector<OracleLine> ReadWithEzdxf(const std::filesystem::path &dxf,
                                      const std::filesystem::path &dir) {
  const auto script = dir / "outline.py";
  std::ofstream(script) << kOracle;
  std::istringstream out(
      test::commandOutput(test::python() + " '" + script.string() + "' '" + dxf.string() + "'"));
  std::vector<OracleLine> lines;
  OracleLine l;
  int n = 0;
  while (out >> l.handle >> l.length >> l.area >> n) {
    l.xyz.resize(3 * static_cast<std::size_t>(n));
    for (double &c : l.xyz) out >> c;
    lines.push_back(l);
  }
  return lines;
}

class FittedPolyline : public ::testing::Test {
 protected:
  void SetUp() override {
    app.Start();
    auto opened =
        app.GetDocuments().Open(varnoth::test::fixture("cad/fitted_polylines.dxf").string());
    ASSERT_TRUE(opened.ok());
    doc = opened.value;
    for (const auto &e : d().modelSpace()) polylines.push_back(as<Polyline>(e.get()));
    ASSERT_EQ(polylines.size(), std::size(kKinds));
  }
  Drawing &d() { return doc->drawing(); }
  // The entities a small box about p crosses, as the host's selections take them.
  std::vector<std::uint64_t> PickAt(geom::Point2 p) {
    return SelectEntities(d(), SelectMode::Crossing,
                          {{p.x - 0.1, p.y - 0.1}, {p.x + 0.1, p.y + 0.1}}, {});
  }

  Application app;
  Document *doc = nullptr;
  std::vector<Polyline *> polylines;
  varnoth::test::TempDir tmp{"varnoth-fitted"};
};

TEST_F(FittedPolyline, EveryUserReadsTheOutlineAsEzdxfDoes) {
  if (!test::ezdxfAvailable()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const auto oracle = ReadWithEzdxf(varnoth::test::fixture("cad/fitted_polylines.dxf"), tmp.path);
  ASSERT_EQ(oracle.size(), std::size(kKinds));
  for (std::size_t k = 0; k < std::size(kKinds); ++k) {
    const Kind &kind = kKinds[k];
    const OracleLine &want = oracle[k];
    Polyline &pl = *polylines[k];
    SCOPED_TRACE(kind.name);
    ASSERT_EQ(pl.handleText(), want.handle);
    ASSERT_EQ(want.xyz.size(), 3u * kind.fitted);
    EntityRef ref(doc, pl.handle());
    // Coordinates, Length, Area as the automation model gives them.
    const auto coords = ref.Coordinates();
    ASSERT_TRUE(coords.ok());
    ASSERT_EQ(coords.value.size(), want.xyz.size());
    for (std::size_t i = 0; i < want.xyz.size(); ++i)
      EXPECT_NEAR(coords.value[i], want.xyz[i], 1e-12) << "coordinate " << i;
    EXPECT_NEAR(ref.Length().value, want.length, 1e-9);
    EXPECT_NEAR(ref.Area().value, want.area, 1e-9);
    // The box, the hatch boundary and the pick all follow the same outline.
    // (The curve fit's arcs reach no further than its vertices at the quarters.)
    geom::Box2 points;
    for (std::size_t i = 0; i < want.xyz.size(); i += 3)
      points.add(geom::Point2{want.xyz[i], want.xyz[i + 1]});
    const geom::Box3 box = *boundingBox(pl);
    EXPECT_NEAR(box.min.x, points.min.x, 1e-9);
    EXPECT_NEAR(box.min.y, points.min.y, 1e-9);
    EXPECT_NEAR(box.max.x, points.max.x, 1e-9);
    EXPECT_NEAR(box.max.y, points.max.y, 1e-9);
    if (kind.frame) {
      EXPECT_TRUE(PickAt(kind.frameOnly).empty()) << "picked on its frame";
    }
    EXPECT_EQ(PickAt(kind.onCurve), std::vector<std::uint64_t>{pl.handle()});
    if (pl.closed()) {
      auto loop = hatchLoopOf(pl);
      ASSERT_TRUE(loop);
      EXPECT_EQ(loop->vertices.size(), static_cast<std::size_t>(kind.fitted));
    }
    // Transforms keep the frame and the curve both, flags and all.
    const auto before = pl.vertices();
    ASSERT_EQ(before.size(), static_cast<std::size_t>(kind.fitted + kind.frame));
    auto moved = pl.clone();
    ASSERT_TRUE(moveEntity(*moved, {0, 0, 0}, {100, 50, 0}));
    const auto after = static_cast<const Polyline &>(*moved).vertices();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(after[i].flags, before[i].flags);
      EXPECT_NEAR(after[i].p.x, before[i].p.x + 100, 1e-9);
    }
    // Coordinates written back take the outline's place; the frame stays.
    std::vector<double> shorter(coords.value.begin(), coords.value.end() - 3);
    ASSERT_TRUE(ref.SetCoordinates(shorter).ok());
    EXPECT_EQ(ref.Coordinates().value, shorter);
    EXPECT_EQ(pl.vertices().size(), before.size() - 1);
    EXPECT_EQ(pl.frameVertices().size(), static_cast<std::size_t>(kind.frame));
  }
}

TEST_F(FittedPolyline, BoundaryInsideAClosedSplineTakesItsCurve) {
  // The closed spline-fitted square (frame 13..19 × 7..13): the loop BOUNDARY makes about its
  // inside is the curve, with the curve's area.
  CommandInterpreter interp;
  app.commandLine = &interp;
  const std::size_t n = d().modelSpace().size();
  doc->SendCommand("_-Boundary\r16,10\r\r");
  ASSERT_EQ(d().modelSpace().size(), n + 1);
  EXPECT_NEAR(entityArea(*d().modelSpace().back()).value_or(-1), *entityArea(*polylines[4]), 1e-9);
}

TEST_F(FittedPolyline, PictureShowsTheCurveAndTheFrameOnlyWithSplframe) {
  for (int splframe : {0, 1}) {
    SCOPED_TRACE("SPLFRAME " + std::to_string(splframe));
    d().setIntVariable("$SPLFRAME", splframe);
    varnoth::test::Picture pic(d());
    for (const Kind &kind : kKinds) {
      EXPECT_TRUE(pic.lit(kind.onCurve.x, kind.onCurve.y)) << kind.name;
      if (kind.frame) {
        EXPECT_EQ(pic.lit(kind.frameOnly.x, kind.frameOnly.y), splframe == 1) << kind.name;
      }
    }
    // Neither the closed spline's frame nor a chord from its curve back to the frame's start.
    EXPECT_EQ(pic.lit(13, 7), splframe == 1);
    EXPECT_EQ(pic.lit(15, 7), splframe == 1);
  }
  // A scene kept up to date takes SPLFRAME's change, as a regeneration does.
  DrawingScene scene;
  d().setIntVariable("$SPLFRAME", 0);
  scene.build(&d());
  const auto pieces = scene.prims().size();
  d().setIntVariable("$SPLFRAME", 1);
  scene.update(&d());
  EXPECT_EQ(scene.prims().size(), pieces + 3);
}

}  // namespace
}  // namespace varnoth::cad
