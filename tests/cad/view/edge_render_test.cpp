// 3D faces, meshes, polyline widths, endless lines, multilines, multileaders and leaders as
// the window's renderer draws them, read back by pixel from small drawings read as a file
// holds them; picks and the plot where they differ from plain lines.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cad/geometry/entity_geometry.h"
#include "cad/model/drawing.h"
#include "cad/model/dxf_reader.h"
#include "cad/view/drawing_view.h"
#include "picture.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

using test::Picture;

using Groups = std::vector<std::pair<int, std::string>>;

// A drawing of the entities given, as an R12 file writes them (after HEADER and TABLES the
// reader needs nothing), with the objects given.
std::unique_ptr<Drawing> drawingOf(const Groups &entities, const Groups &objects = {}) {
  std::string text = "  0\nSECTION\n  2\nENTITIES\n";
  auto put = [&](const Groups &gs) {
    for (const auto &[code, value] : gs) text += std::to_string(code) + "\n" + value + "\n";
  };
  put(entities);
  text += "  0\nENDSEC\n";
  if (!objects.empty()) {
    text += "  0\nSECTION\n  2\nOBJECTS\n";
    put(objects);
    text += "  0\nENDSEC\n";
  }
  text += "  0\nEOF\n";
  return readDxf(text, "edges.dxf");
}

const Entity &nth(const Drawing &d, std::size_t k) { return d.modelSpace().at(k); }

long itemOf(const Picture &pic, const Entity &e) { return pic.scene.itemOf(e.handle()); }

// Ink at a point of the picture, or none, as each case says.
struct InkAt {
  double x, y;
  bool ink;
  const char *what;
};
void expectInk(const Picture &pic, std::initializer_list<InkAt> cases) {
  for (const InkAt &c : cases) EXPECT_EQ(pic.lit(c.x, c.y), c.ink) << c.what;
}

TEST(Faces, ShowTheirVisibleEdgesUnfilled) {
  // A square with its second edge hidden, a triangle (fourth corner on the third) with its
  // closing edge hidden.
  auto d = drawingOf({{0, "3DFACE"}, {8, "0"},  {10, "0"},  {20, "0"},     {30, "0"}, {11, "10"},
                      {21, "0"},     {31, "0"}, {12, "10"}, {22, "10"},    {32, "0"}, {13, "0"},
                      {23, "10"},    {33, "0"}, {70, "2"},  {0, "3DFACE"}, {8, "0"},  {10, "20"},
                      {20, "0"},     {30, "0"}, {11, "30"}, {21, "0"},     {31, "0"}, {12, "25"},
                      {22, "8"},     {32, "0"}, {13, "25"}, {23, "8"},     {33, "0"}, {70, "8"}});
  ASSERT_TRUE(d);
  Picture pic(*d);
  expectInk(pic, {{5, 0, true, "square's first edge"},
                  {10, 5, false, "square's hidden second edge"},
                  {5, 10, true, "square's third edge, from corner 3 to corner 4"},
                  {0, 5, true, "square's fourth edge"},
                  {5, 2, false, "inside the square"},
                  {5, 5, false, "the square's middle"},
                  {25, 0, true, "triangle's first edge"},
                  {27.5, 4, true, "triangle's second edge"},
                  {22.5, 4, false, "triangle's hidden closing edge"},
                  {25, 3, false, "inside the triangle"}});
  // Picked along its edges, not inside; snaps and selection see the same edges.
  EXPECT_EQ(pickItem(pic.scene, {0, 5}, 0.3), itemOf(pic, nth(*d, 0)));
  EXPECT_EQ(pickItem(pic.scene, {5, 2}, 0.3), -1);
  const SpatialIndex::Shape shape = entityShape(nth(*d, 0));
  EXPECT_FALSE(shape.filled);
  EXPECT_EQ(shape.path.size(), 3u);
}

TEST(Meshes, DrawTheirMeshLinesAndTheirFacesVisibleEdges) {
  // A 2 × 3 mesh closed in N; a polyface of a square's two triangles, their shared edge hidden.
  Groups mesh{{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, "48"}, {71, "2"}, {72, "3"}};
  for (auto [x, y] :
       std::vector<std::pair<int, int>>{{0, 0}, {10, 5}, {0, 10}, {20, 0}, {30, 5}, {20, 10}})
    mesh.insert(mesh.end(), {{0, "VERTEX"},
                             {8, "0"},
                             {10, std::to_string(x)},
                             {20, std::to_string(y)},
                             {30, "0"},
                             {70, "64"}});
  mesh.insert(mesh.end(), {{0, "SEQEND"}, {8, "0"}});
  Groups face{{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, "64"}, {71, "4"}, {72, "2"}};
  for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 15}, {10, 15}, {10, 25}, {0, 25}})
    face.insert(face.end(), {{0, "VERTEX"},
                             {8, "0"},
                             {10, std::to_string(x + 35)},
                             {20, std::to_string(y - 15)},
                             {30, "0"},
                             {70, "192"}});
  for (auto idx : std::vector<std::vector<std::string>>{{"1", "2", "-3"}, {"3", "4", "-1"}}) {
    face.insert(face.end(), {{0, "VERTEX"},
                             {8, "0"},
                             {10, "0"},
                             {20, "0"},
                             {30, "0"},
                             {70, "128"},
                             {71, idx[0]},
                             {72, idx[1]},
                             {73, idx[2]}});
  }
  face.insert(face.end(), {{0, "SEQEND"}, {8, "0"}});
  Groups all = mesh;
  all.insert(all.end(), face.begin(), face.end());
  auto d = drawingOf(all);
  ASSERT_TRUE(d);
  Picture pic(*d);
  expectInk(pic, {{10, 0, true, "M line of the first column"},
                  {20, 5, true, "M line of the second column"},
                  {10, 10, true, "M line of the third column"},
                  {5, 2.5, true, "N line of the first row"},
                  {0, 5, true, "first row closed in N"},
                  {20, 7, true, "second row closed in N"},
                  {15, 2.5, false, "the vertex list's jump from one row to the next"},
                  {40, 0, true, "face edge 1-2"},
                  {45, 5, true, "face edge 2-3"},
                  {40, 10, true, "face edge 3-4"},
                  {35, 5, true, "face edge 4-1"},
                  {40, 5, false, "the faces' hidden shared edge"}});
  EXPECT_EQ(pickItem(pic.scene, {35, 5}, 0.3), itemOf(pic, nth(*d, 1)));
  EXPECT_EQ(entityShape(nth(*d, 1)).path.size(), 4u);
}

TEST(Polylines2d, EachSegmentKeepsItsWidthsAndTheHeaderGivesTheRest) {
  // Three segments: 0.2 tapering to 2.0, then two thin; a polyline whose header gives width 1
  // to its first vertex, its second giving its own 0.
  auto d = drawingOf({{0, "POLYLINE"}, {8, "0"},      {66, "1"},     {70, "0"},       {0, "VERTEX"},
                      {8, "0"},        {10, "0"},     {20, "0"},     {40, "0.2"},     {41, "2.0"},
                      {0, "VERTEX"},   {8, "0"},      {10, "10"},    {20, "0"},       {40, "0"},
                      {41, "0"},       {0, "VERTEX"}, {8, "0"},      {10, "20"},      {20, "0"},
                      {40, "0"},       {41, "0"},     {0, "VERTEX"}, {8, "0"},        {10, "30"},
                      {20, "0"},       {0, "SEQEND"}, {8, "0"},      {0, "POLYLINE"}, {8, "0"},
                      {66, "1"},       {70, "0"},     {40, "1"},     {41, "1"},       {0, "VERTEX"},
                      {8, "0"},        {10, "0"},     {20, "10"},    {0, "VERTEX"},   {8, "0"},
                      {10, "20"},      {20, "10"},    {40, "0"},     {41, "0"},       {0, "VERTEX"},
                      {8, "0"},        {10, "40"},    {20, "10"},    {0, "SEQEND"},   {8, "0"}});
  ASSERT_TRUE(d);
  Picture pic(*d);
  EXPECT_TRUE(pic.lit(9, 0.8)) << "the tapering segment near its wide end";
  EXPECT_FALSE(pic.lit(1, 0.5)) << "the tapering segment near its narrow end";
  EXPECT_LT(pic.ink(12, -0.5, 18, 0.5), 70) << "the thin second segment is one pixel wide";
  EXPECT_TRUE(pic.lit(10, 10.4)) << "the header's width";
  EXPECT_FALSE(pic.lit(30, 10.4)) << "the vertex's own width 0";
}

TEST(EndlessLines, RunThroughTheViewAndStayOutOfTheExtents) {
  auto d = drawingOf({{0, "XLINE"}, {8, "0"},         {100, "AcDbXline"}, {10, "10"},  {20, "5"},
                      {30, "0"},    {11, "1"},        {21, "0"},          {31, "0"},   {0, "RAY"},
                      {8, "0"},     {100, "AcDbRay"}, {10, "10"},         {20, "15"},  {30, "0"},
                      {11, "0.6"},  {21, "0.8"},      {31, "0"},          {0, "LINE"}, {8, "0"},
                      {10, "0"},    {20, "0"},        {30, "0"},          {11, "2"},   {21, "1"},
                      {31, "0"}});
  ASSERT_TRUE(d);
  Picture pic(*d);
  EXPECT_TRUE(pic.lit(-2, 5));
  EXPECT_TRUE(pic.lit(45, 5));
  EXPECT_TRUE(pic.lit(10 + 0.6 * 10, 15 + 0.8 * 10)) << "the ray past its second point";
  EXPECT_FALSE(pic.lit(10 - 0.6 * 10, 15 - 0.8 * 10)) << "nothing behind the ray's base";
  EXPECT_EQ(pickItem(pic.scene, {40, 5}, 0.3), itemOf(pic, nth(*d, 0)));
  EXPECT_EQ(pickItem(pic.scene, {10 + 0.6 * 12, 15 + 0.8 * 12}, 0.3), itemOf(pic, nth(*d, 1)));
  EXPECT_EQ(pickItem(pic.scene, {10 - 0.6 * 5, 15 - 0.8 * 5}, 0.3), -1);
  // The extents are the line's alone, in the window and for ZOOM E and plots alike.
  const geom::Box2 ext = pic.scene.extents();
  EXPECT_EQ(ext.min, (geom::Point2{0, 0}));
  EXPECT_EQ(ext.max, (geom::Point2{2, 1}));
  EXPECT_EQ(modelSpaceExtents(*d).xy().max, (geom::Point2{2, 1}));
  // On paper the xline runs from edge to edge of the part plotted.
  QImage paper(400, 300, QImage::Format_RGB32);
  paper.fill(Qt::white);
  {
    QPainter g(&paper);
    paintScene(g, pic.scene, pic.view, {});
  }
  for (double x : {-2.0, 45.0}) {
    const QPoint at = pic.view.toScreen(x, 5).toPoint();
    int dark = 0;
    for (int dy = -2; dy <= 2; ++dy) dark += qGray(paper.pixel(at.x(), at.y() + dy)) < 128;
    EXPECT_GT(dark, 0) << "plotted at x " << x;
  }
}

TEST(Multilines, DrawTheirStylesElementLinesAndCaps) {
  // STANDARD by default, the elements placed by the vertices' parameters (scale 2); a style
  // with square caps at both ends, the elements placed from it (top justification, scale 4).
  auto d = drawingOf(
      {{0, "MLINE"}, {8, "0"},   {100, "AcDbMline"}, {40, "2"},    {70, "1"},  {71, "1"},
       {72, "2"},    {73, "2"},  {10, "0"},          {20, "0"},    {30, "0"},  {11, "0"},
       {21, "0"},    {31, "0"},  {12, "1"},          {22, "0"},    {32, "0"},  {13, "0"},
       {23, "1"},    {33, "0"},  {74, "2"},          {41, "1"},    {41, "0"},  {75, "0"},
       {74, "2"},    {41, "-1"}, {41, "0"},          {75, "0"},    {11, "20"}, {21, "0"},
       {31, "0"},    {12, "1"},  {22, "0"},          {32, "0"},    {13, "0"},  {23, "1"},
       {33, "0"},    {74, "2"},  {41, "1"},          {41, "0"},    {75, "0"},  {74, "2"},
       {41, "-1"},   {41, "0"},  {75, "0"},          {0, "MLINE"}, {8, "0"},   {100, "AcDbMline"},
       {340, "A0"},  {40, "4"},  {70, "0"},          {71, "1"},    {72, "2"},  {73, "2"},
       {10, "0"},    {20, "10"}, {30, "0"},          {11, "0"},    {21, "10"}, {31, "0"},
       {12, "1"},    {22, "0"},  {32, "0"},          {13, "0"},    {23, "1"},  {33, "0"},
       {11, "20"},   {21, "10"}, {31, "0"},          {12, "1"},    {22, "0"},  {32, "0"},
       {13, "0"},    {23, "1"},  {33, "0"}},
      {{0, "MLINESTYLE"},
       {5, "A0"},
       {100, "AcDbMlineStyle"},
       {2, "CAPPED"},
       {70, "272"},
       {3, ""},
       {62, "256"},
       {51, "90"},
       {52, "90"},
       {71, "2"},
       {49, "0.5"},
       {62, "256"},
       {6, "BYLAYER"},
       {49, "-0.5"},
       {62, "256"},
       {6, "BYLAYER"}});
  ASSERT_TRUE(d);
  Picture pic(*d);
  expectInk(pic, {{10, 1, true, "STANDARD's upper element"},
                  {10, -1, true, "STANDARD's lower element"},
                  {10, 0, false, "between STANDARD's elements"},
                  {-0.1, 0, false, "no cap on STANDARD"},
                  {10, 10, true, "the top element on the vertices"},
                  {10, 6, true, "the lower element four below"},
                  {10, 8, false, "between the capped style's elements"},
                  {0, 8, true, "the start cap"},
                  {20, 8, true, "the end cap"}});
  EXPECT_EQ(pickItem(pic.scene, {20, 8}, 0.3), itemOf(pic, nth(*d, 1)));
}

TEST(Multileaders, DrawTheirArrowheadAndLanding) {
  Drawing d;
  Entity &ml = d.add("MULTILEADER");
  for (Pair p : Pairs{{300, "CONTEXT_DATA{"},
                      {40, "1"},
                      {41, "2"},
                      {140, "4"},
                      {304, "J1"},
                      {12, "20"},
                      {22, "14"},
                      {32, "0"},
                      {302, "LEADER{"},
                      {290, "1"},
                      {291, "1"},
                      {10, "10"},
                      {20, "10"},
                      {30, "0"},
                      {11, "1"},
                      {21, "0"},
                      {31, "0"},
                      {40, "8"},
                      {304, "LEADER_LINE{"},
                      {10, "0"},
                      {20, "0"},
                      {30, "0"},
                      {305, "}"},
                      {303, "}"},
                      {301, "}"},
                      {290, "1"},
                      {291, "1"},
                      {41, "8"},
                      {42, "4"}})
    ml.pairs().push_back(p);
  Picture pic(d);
  // The closed filled arrow, its tip on the line's first vertex: ink off the line inside it.
  EXPECT_TRUE(pic.lit(2.2, 1.6));
  EXPECT_TRUE(pic.lit(1.6, 2.2));
  EXPECT_FALSE(pic.lit(4.6, 4.0)) << "past the arrow's base";
  // The landing from the leader's end along its dogleg.
  EXPECT_TRUE(pic.lit(14, 10));
  EXPECT_TRUE(pic.lit(17.5, 10));
  EXPECT_FALSE(pic.lit(19.5, 10));
  EXPECT_EQ(pickItem(pic.scene, {15, 10}, 0.3), itemOf(pic, ml));
  // A multileader without landings shows none.
  ml.pairs()[ml.pairs().size() - 3].value = "0";
  Picture off(d);
  EXPECT_FALSE(off.lit(14, 10));
}

// The leaders of leaders.dxf (made by make_leaders_widths_notes.py), each painted about its
// own place: the arrowhead its dimension style's overrides give at its first vertex, pointing
// away from the second, its hook line under its text, its spline path; and the pick on its
// arrowhead. u runs from the tip along the first segment, n across it to its left.
TEST(Leaders, DrawTheirArrowheadHookLineAndSplinePath) {
  auto d = Drawing::read(varnoth::test::fixture("cad/leaders.dxf"));
  ASSERT_TRUE(d);
  const double r = 1 / std::sqrt(2.0);
  auto at = [&](double x0, double y0, double u, double n) {
    return geom::Point2{x0 + (u - n) * r, y0 + (u + n) * r};
  };
  struct Case {
    const char *what;
    std::size_t leader;  // in drawing order
    geom::Point2 p;      // where to look
    bool ink;            // whether it is drawn
    bool picks = false;  // and picks the leader
  };
  const std::vector<Case> cases{
      {"closed filled, DIMASZ 2.5 × DIMSCALE 2: inside", 0, at(0, 0, 3, 0.5), true, true},
      {"closed filled: past its base", 0, at(0, 0, 5.8, 0.6), false},
      {"_DOT of 2: behind the tip", 1, {29.3, 0}, true, true},
      {"_NONE: nothing behind the tip", 2, {59.3, 0}, false},
      {"_NONE: nothing beside the line", 2, at(60, 0, 3, 0.5), false},
      {"_OPEN of 4: its wing", 3, at(90, 0, 3, 3 * 0.16443), true},
      {"a user's block of 3: its far corner", 4, at(120, 0, 3, -3), true, true},
      {"a user's block of 3: its near side", 4, at(120, 0, 0, -1.5), true},
      {"_CLOSEDBLANK of 4: its base corner", 5, at(150, 0, 4, 0.66), true},
      {"_CLOSEDBLANK: hollow", 5, at(150, 0, 3, 0.25), false},
      {"no arrowhead where 71 is 0", 6, at(180, 0, 3, 0.5), false},
      {"hook line along the horizontal direction", 7, {20, -30}, true, true},
      {"hook line ends past the text and the gap", 7, {27, -30}, false},
      {"nothing on the other side", 7, {4, -30}, false},
      {"hook line against the horizontal direction (74 = 0)", 8, {57, -30}, true},
      {"spline path: not the straight segment", 9, {127, -33}, false},
      {"plane seen from below: the arrow at the world tip", 10, at(180, -40, 2.5, 0.3), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Picture pic(*d, {}, {}, 16, std::pair{c.p.x, c.p.y});
    EXPECT_EQ(pic.lit(c.p.x, c.p.y), c.ink);
    if (c.picks) {
      EXPECT_EQ(pickItem(pic.scene, c.p, 0.3), itemOf(pic, nth(*d, c.leader)));
      const geom::Box3 box = geom::bbox(entityShape(nth(*d, c.leader)).path);
      EXPECT_TRUE(box.min.x <= c.p.x + 0.3 && c.p.x - 0.3 <= box.max.x &&
                  box.min.y <= c.p.y + 0.3 && c.p.y - 0.3 <= box.max.y);
    }
  }
  // The spline path bows above its first chord on its way round the vertex (130, -30).
  Picture spline(*d, {}, {}, 16, std::pair{127.0, -32.0});
  EXPECT_GT(spline.ink(125, -32.6, 127, -30.2), 0);
}

// The light polylines of tapered_widths.dxf (made by make_leaders_widths_notes.py): where a
// segment ends as wide as the next one starts, the corner is mitred as constant widths are,
// with no step; where the width jumps (an arrow) each segment ends square; a closed polyline
// joined all round is a band with its middle open.
TEST(TaperedWidths, JoinWhereTheWidthsMeetAndEndSquareWhereTheyJump) {
  auto d = Drawing::read(varnoth::test::fixture("cad/tapered_widths.dxf"));
  ASSERT_TRUE(d);
  struct Case {
    const char *what;
    geom::Point2 p;
    bool ink;
  };
  const std::vector<Case> cases{
      {"the outer corner at (10, 0), width 2", {10.8, -0.8}, true},
      {"no step where the second segment starts", {10.5, -0.5}, true},
      {"the outer corner at (10, 10), width 3", {11.3, 11.3}, true},
      {"no step at the second corner", {10.4, 11.2}, true},
      {"the arrow's head starts square", {34.7, 1.2}, false},
      {"the arrow's head", {35.3, 1.2}, true},
      {"the arrow's shaft", {30, 0.2}, true},
      {"the closed band's corner at (60, 0)", {60.8, -0.8}, true},
      {"the closed band's corner at (50, 0)", {49.6, -0.4}, true},
      {"the closed band's middle stays open", {55, 5}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Picture pic(*d, {}, {}, 8, std::pair{c.p.x, c.p.y});
    EXPECT_EQ(pic.lit(c.p.x, c.p.y), c.ink);
  }
}

}  // namespace
}  // namespace varnoth::cad
