// Where the renderer puts entities of other planes than the world's, splines
// through their fit points, arcs seen up close and the lines of old files:
// small drawings read from DXF text, painted, and their ink read back where
// the DXF reference places them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cad/geometry/entity_geometry.h"
#include "cad/geometry/snap.h"
#include "cad/model/drawing.h"
#include "picture.h"

namespace varnoth::cad {
namespace {

using test::Picture;

// A drawing of the entities given (DXF groups, one entity after another),
// with the blocks given.
std::unique_ptr<Drawing> drawingOf(const std::string &entities, const std::string &blocks = "") {
  std::string text;
  if (!blocks.empty()) text += "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n";
  text += "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
  return Drawing::readFromMemory(text, "placed.dxf");
}

// The view: 8 pixels a unit, (-3, 0) in the middle (x −28 … 22, y −18.75 … 18.75).
Picture paint(const Drawing &d) { return Picture(d, {}, {}, 8, std::pair{-3.0, 0.0}); }

struct Plane {
  const char *groups;    // 210, 220, 230
  geom::Point2 x, y, z;  // its axes in plan, by the arbitrary axis rule
};
const Plane kPlanes[] = {
    {"210\n0\n220\n0\n230\n1\n", {1, 0}, {0, 1}, {0, 0}},
    {"210\n0\n220\n0\n230\n-1\n", {-1, 0}, {0, 1}, {0, 0}},
    {"210\n0.3\n220\n0.4\n230\n0.866\n", {-0.8, 0.6}, {-0.519615, -0.69282}, {0.3, 0.4}},
};

geom::Point2 inPlan(const Plane &pl, geom::Point3 p) {
  return pl.x * p.x + pl.y * p.y + pl.z * p.z;
}

// Every kind whose points are object coordinates, in each plane: its ink
// where the plane puts its points, and (tilted) none where they would stand
// as world points.
TEST(ObjectPlanes, EachKindIsDrawnWhereItsPlanePutsIt) {
  struct Kind {
    const char *name;
    std::string groups;            // before the plane's
    std::vector<geom::Point3> on;  // object points on its ink
  };
  const std::string square =
      "10\n8\n20\n3\n30\n0\n11\n12\n21\n3\n31\n0\n12\n8\n22\n7\n32\n0\n"
      "13\n12\n23\n7\n33\n0\n";
  const std::vector<Kind> kinds{
      {"circle",
       "0\nCIRCLE\n8\n0\n10\n10\n20\n5\n30\n2\n40\n3\n",
       {{13, 5, 2}, {10, 8, 2}, {7, 5, 2}}},
      {"arc",
       "0\nARC\n8\n0\n10\n10\n20\n5\n30\n0\n40\n3\n50\n0\n51\n90\n",
       {{12.598, 6.5, 0}, {11.5, 7.598, 0}}},
      {"lwpolyline",
       "0\nLWPOLYLINE\n100\nAcDbEntity\n8\n0\n100\nAcDbPolyline\n90\n3\n70\n0\n38\n2\n"
       "10\n6\n20\n2\n10\n14\n20\n2\n10\n14\n20\n8\n",
       {{10, 2, 2}, {14, 5, 2}}},
      {"polyline",
       "0\nPOLYLINE\n8\n0\n66\n1\n10\n0\n20\n0\n30\n0\n70\n0\n",
       {{10, 2, 0}, {14, 5, 0}}},
      {"solid", "0\nSOLID\n8\n0\n" + square, {{10, 5, 0}, {9, 4, 0}, {11, 6, 0}}},
      {"trace", "0\nTRACE\n8\n0\n" + square, {{10, 5, 0}, {9, 4, 0}, {11, 6, 0}}},
      {"insert", "0\nINSERT\n8\n0\n2\nB\n10\n10\n20\n5\n30\n0\n", {{11.5, 5, 0}, {10, 6, 0}}},
      {"hatch",
       "0\nHATCH\n100\nAcDbEntity\n8\n0\n100\nAcDbHatch\n10\n0\n20\n0\n30\n0\n",
       {{10, 5, 0}, {9, 4, 0}}},
  };
  const std::string vertices =
      "0\nVERTEX\n8\n0\n10\n6\n20\n2\n30\n0\n0\nVERTEX\n8\n0\n10\n14\n20\n2\n30\n0\n"
      "0\nVERTEX\n8\n0\n10\n14\n20\n8\n30\n0\n0\nSEQEND\n8\n0\n";
  const std::string hatchLoop =
      "2\nSOLID\n70\n1\n71\n0\n91\n1\n92\n3\n72\n0\n73\n1\n93\n4\n10\n8\n20\n3\n10\n12\n20\n3\n"
      "10\n12\n20\n7\n10\n8\n20\n7\n97\n0\n75\n0\n76\n1\n98\n0\n";
  const std::string block =
      "0\nBLOCK\n8\n0\n2\nB\n70\n0\n10\n0\n20\n0\n30\n0\n"
      "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n3\n21\n0\n31\n0\n"
      "0\nCIRCLE\n8\n0\n10\n0\n20\n0\n30\n0\n40\n1\n0\nENDBLK\n8\n0\n";
  for (const Plane &pl : kPlanes)
    for (const Kind &k : kinds) {
      std::string e = k.groups + pl.groups;
      if (std::string(k.name) == "polyline") e += vertices;
      if (std::string(k.name) == "hatch") e += hatchLoop;
      const auto d = drawingOf(e, block);
      ASSERT_TRUE(d);
      const Picture pic = paint(*d);
      const bool tilted = pl.z.x != 0;
      for (const geom::Point3 &p : k.on) {
        const geom::Point2 w = inPlan(pl, p);
        EXPECT_TRUE(pic.lit(w.x, w.y))
            << k.name << " " << pl.groups << " at " << w.x << ", " << w.y;
        if (tilted) {
          EXPECT_FALSE(pic.lit(p.x, p.y)) << k.name << " as world points";
        }
      }
    }
}

// Picks, snaps and the shapes that selection and the automation measure take the tilted
// circle where it is drawn: an ellipse about (−10, 3.34).
TEST(ObjectPlanes, PicksAndSnapsFindWhatIsDrawn) {
  const auto d =
      drawingOf("0\nCIRCLE\n8\n0\n10\n10\n20\n5\n30\n2\n40\n3\n" + std::string(kPlanes[2].groups));
  ASSERT_TRUE(d);
  const Entity &c = d->modelSpace().at(0);
  const geom::Point2 on = inPlan(kPlanes[2], {13, 5, 2}), centre = inPlan(kPlanes[2], {10, 5, 2});
  const Picture pic = paint(*d);
  EXPECT_EQ(pickItem(pic.scene, on, 0.2), 0);
  EXPECT_EQ(pickItem(pic.scene, {13, 5}, 0.2), -1);
  const std::optional<geom::Point3> near = nearestPoint(c, on);
  ASSERT_TRUE(near);
  EXPECT_LT(geom::distance(near->xy(), on), 0.05);
  EXPECT_GT(geom::distance(nearestPoint(c, {13, 5})->xy(), {13, 5}), 5);
  const std::optional<geom::Point3> cen = snapOnEntity(c, on, kSnapCenter);
  ASSERT_TRUE(cen);
  EXPECT_NEAR(cen->x, centre.x, 1e-3);
  EXPECT_NEAR(cen->y, centre.y, 1e-3);
}

// A top-aligned text (and an attribute) of a plane seen from below reads mirrored and hangs
// below its point, as it does from above; tilted, it stands where its plane puts it.
TEST(ObjectPlanes, TextsAreMirroredNotTurned) {
  const std::string text =
      "8\n0\n10\n10\n20\n5\n30\n0\n40\n3\n1\nHHHH\n72\n0\n11\n10\n21\n5\n31\n0\n";
  const std::string below = "210\n0\n220\n0\n230\n-1\n";
  for (const std::string &e : {"0\nTEXT\n" + text + below + "73\n3\n",
                               "0\nINSERT\n8\n0\n66\n1\n2\nE\n10\n0\n20\n0\n30\n0\n0\nATTRIB\n" +
                                   text + "2\nT\n70\n0\n" + below + "74\n3\n0\nSEQEND\n8\n0\n"}) {
    const auto d =
        drawingOf(e, "0\nBLOCK\n8\n0\n2\nE\n70\n2\n10\n0\n20\n0\n30\n0\n0\nENDBLK\n8\n0\n");
    ASSERT_TRUE(d);
    const Picture pic = paint(*d);
    // Its point (−10, 5); it runs to the left of it.
    EXPECT_GT(pic.ink(-21, 2.2, -10.2, 4.8), 20) << e.substr(0, 12);
    EXPECT_EQ(pic.ink(-21, 5.3, -10.2, 8.5), 0) << e.substr(0, 12);
  }
  // Tilted: along (−0.8, 0.6) from (−10.6, 2.5), hanging along (0.52, 0.69).
  const auto d = drawingOf("0\nTEXT\n" + text + "210\n0.3\n220\n0.4\n230\n0.866\n73\n3\n");
  const Picture pic = paint(*d);
  EXPECT_GT(pic.ink(-15, 4, -11, 7.5), 10);
  EXPECT_EQ(pic.ink(9, 1.5, 21, 5.5), 0);
}

// A multi-line text of a plane seen from below, its direction along +x (given, or the
// default): mirrored, its lines standing above its top-left point.
TEST(ObjectPlanes, MultiLineTextsFollowTheirPlane) {
  for (const char *direction : {"11\n1\n21\n0\n31\n0\n", ""}) {
    const auto d = drawingOf(
        "0\nMTEXT\n100\nAcDbEntity\n8\n0\n100\nAcDbMText\n10\n5\n20\n5\n30\n0\n40\n3\n"
        "71\n1\n1\nHHHH\n210\n0\n220\n0\n230\n-1\n" +
        std::string(direction));
    ASSERT_TRUE(d);
    const Picture pic = paint(*d);
    EXPECT_GT(pic.ink(5.2, 5.2, 17, 8.5), 20) << direction;
    EXPECT_EQ(pic.ink(5.2, 1.5, 17, 4.8), 0) << direction;
  }
}

// Lines, splines and ellipses keep world points whatever their normal; an ellipse's minor
// axis is the normal × its major axis, which turns its sweep the other way seen from below.
TEST(ObjectPlanes, WorldPointsStayWhereTheyAre) {
  const std::string below = "210\n0\n220\n0\n230\n-1\n";
  const auto d = drawingOf(
      "0\nLINE\n8\n0\n10\n2\n20\n3\n30\n0\n11\n8\n21\n3\n31\n0\n" + below +
      "0\nSPLINE\n100\nAcDbEntity\n8\n0\n100\nAcDbSpline\n" + below +
      "70\n8\n71\n3\n72\n8\n73\n4\n74\n0\n40\n0\n40\n0\n40\n0\n40\n0\n40\n1\n40\n1\n40\n1\n40\n1\n"
      "10\n2\n20\n-5\n30\n0\n10\n4\n20\n-5\n30\n0\n10\n6\n20\n-5\n30\n0\n10\n8\n20\n-5\n30\n0\n"
      "0\nELLIPSE\n100\nAcDbEntity\n8\n0\n100\nAcDbEllipse\n10\n5\n20\n10\n30\n0\n11\n4\n21\n0\n"
      "31\n0\n" +
      below + "40\n0.5\n41\n0\n42\n3.14159265\n");
  ASSERT_TRUE(d);
  const Picture pic = paint(*d);
  EXPECT_TRUE(pic.lit(5, 3));
  EXPECT_FALSE(pic.lit(-5, 3));
  EXPECT_TRUE(pic.lit(5, -5));
  EXPECT_FALSE(pic.lit(-5, -5));
  EXPECT_TRUE(pic.lit(9, 10));
  EXPECT_TRUE(pic.lit(5, 8));  // halfway, below its centre
  EXPECT_FALSE(pic.lit(5, 12));
  EXPECT_FALSE(pic.lit(-9, 10));

  // Tilted, its major axis 16 along the plane's x: the minor axis half of 16 along the
  // plane's y, (−4.157, −5.543) in plan.
  const auto tilted = drawingOf(
      "0\nELLIPSE\n100\nAcDbEntity\n8\n0\n100\nAcDbEllipse\n10\n5\n20\n5\n30\n0\n11\n-12.8\n21\n"
      "9.6\n31\n0\n210\n0.3\n220\n0.4\n230\n0.866\n40\n0.5\n41\n0\n42\n6.28318531\n");
  const Picture tp = paint(*tilted);
  EXPECT_TRUE(tp.lit(5 - 4.157, 5 - 5.543));
  EXPECT_TRUE(tp.lit(5 + 4.157, 5 + 5.543));
  EXPECT_FALSE(tp.lit(5 - 4.8, 5 - 6.4));  // the minor axis of the plan's normal
}

// A spline that keeps only its fit points is the smooth curve through them, leaving its ends
// along the tangents it keeps.
TEST(FitSplines, TheCurveRunsThroughTheFitPoints) {
  const std::string fit =
      "0\nSPLINE\n100\nAcDbEntity\n8\n0\n100\nAcDbSpline\n70\n8\n71\n3\n"
      "72\n0\n73\n0\n74\n3\n11\n0\n21\n0\n31\n0\n11\n5\n21\n5\n31\n0\n"
      "11\n10\n21\n0\n31\n0\n";
  const auto free = drawingOf(fit);
  ASSERT_TRUE(free);
  const Picture a = paint(*free);
  for (geom::Point2 p : {geom::Point2{0, 0}, {5, 5}, {10, 0}, {2.69, 3.85}, {3.82, 4.68}})
    EXPECT_TRUE(a.lit(p.x, p.y)) << p.x << ", " << p.y;
  EXPECT_FALSE(a.lit(2.5, 2.5));  // not along the straight pieces
  EXPECT_FALSE(a.lit(4, 4));
  EXPECT_FALSE(a.lit(0.28, 1.43));

  const auto tangents = drawingOf(fit + "12\n0\n22\n1\n32\n0\n13\n0\n23\n-1\n33\n0\n");
  const Picture b = paint(*tangents);
  for (geom::Point2 p : {geom::Point2{0.28, 1.43}, {1.04, 2.78}, {9.72, 1.43}, {5, 5}})
    EXPECT_TRUE(b.lit(p.x, p.y)) << p.x << ", " << p.y;
  EXPECT_FALSE(b.lit(0.74, 1.33));
}

// An arc of ten degrees seen up close runs on its curve, not along four chords.
TEST(ShortArcs, ChordsFollowTheArcAtTheZoomDrawn) {
  const auto d = drawingOf("0\nARC\n8\n0\n10\n0\n20\n0\n30\n0\n40\n100\n50\n0\n51\n10\n");
  ASSERT_TRUE(d);
  // Halfway along the first of four chords, 200 pixels a unit: the chord lies 0.024 (4.8
  // pixels) inside the arc.
  const double a = 1.25 * geom::kPi / 180;
  const geom::Point2 on{100 * std::cos(a), 100 * std::sin(a)};
  const Picture pic(*d, {}, {}, 200, std::pair{on.x, on.y});
  EXPECT_TRUE(pic.lit(on.x, on.y));
  const geom::Point2 chordMid = on * std::cos(a);
  EXPECT_FALSE(pic.lit(chordMid.x, chordMid.y));
}

// A drawing of R2.5 writes a line's groups 10, 11, 20, 21, 30, 31.
TEST(OldFiles, LinesOfR25KeepTheirY) {
  const auto d = drawingOf("0\nLINE\n8\n0\n10\n1\n11\n9\n20\n2\n21\n6\n30\n0\n31\n0\n");
  ASSERT_TRUE(d);
  const auto &l = static_cast<const Line &>(d->modelSpace().at(0));
  EXPECT_DOUBLE_EQ(l.start().y, 2);
  EXPECT_DOUBLE_EQ(l.end().y, 6);
  const Picture pic = paint(*d);
  EXPECT_TRUE(pic.lit(5, 4));
  EXPECT_FALSE(pic.lit(5, 0));
}

}  // namespace
}  // namespace varnoth::cad
