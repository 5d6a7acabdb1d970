// Polylines with arcs in model space keep their vertices and bulges in the scene; what is drawn
// and picked must be what the same polylines give when drawn as chords (inside a block
// reference, where the scene keeps every point), and they are selected by their true arcs.
#include <gtest/gtest.h>

#include <QImage>

#include <vector>

#include "cad/model/drawing.h"
#include "cad/view/drawing_view.h"
#include "linetype_entry.h"
#include "picture.h"

namespace varnoth::cad {
namespace {

using test::addLinetype;
using test::Picture;
using test::setGroup;

struct Shape {
  const char *what;
  std::vector<LwVertex> vertices;
  bool closed = false;
  double width = 0;
  const char *linetype = "";
  bool mirrored = false;
};

const std::vector<Shape> &shapes() {
  static const std::vector<Shape> s = {
      {"open, one arc", {{1, 1, 0, 0, 0}, {6, 1, 0, 0, 0.5}, {10, 4, 0, 0, 0}}},
      {"closed, the closing segment an arc",
       {{12, 1, 0, 0, 0}, {18, 1, 0, 0, -0.4}, {18, 6, 0, 0, 0}, {12, 6, 0, 0, 1}},
       true},
      {"half circles both ways", {{1, 10, 0, 0, 1}, {5, 10, 0, 0, -1}, {9, 10, 0, 0, 0}}},
      {"wide", {{12, 10, 0, 0, 0.3}, {20, 12, 0, 0, 0}}, false, 0.8},
      {"dashed", {{1, 16, 0, 0, 0.7}, {9, 16, 0, 0, 0.2}, {14, 19, 0, 0, 0}}, false, 0, "DASH42"},
      {"mirrored plane",
       {{-3, 22, 0, 0, 0.5}, {-9, 22, 0, 0, 0}, {-9, 25, 0, 0, 0}},
       true,
       0,
       "",
       true},
  };
  return s;
}

LwPolyline &addShape(Drawing &d, const Shape &s, Block *block = nullptr) {
  auto &p = d.add<LwPolyline>("LWPOLYLINE", block ? &block->entities : nullptr);
  p.setVertices(s.vertices);
  p.setClosed(s.closed);
  if (s.width > 0) setGroup(p, 43, std::to_string(s.width));
  if (*s.linetype) {
    p.setLinetype(s.linetype);
    p.setLinetypeGeneration(true);  // the pattern runs on over the vertices
  }
  if (s.mirrored) setGroup(p, 230, "-1");
  return p;
}

// Each shape in model space, and the same in a block inserted where it stands.
struct Pair {
  Drawing model, inBlock;
  explicit Pair(const Shape &s) {
    for (Drawing *d : {&model, &inBlock}) addLinetype(*d, "DASH42", {0.8, -0.4});
    addShape(model, s);
    Block &b = inBlock.addBlock("B");
    addShape(inBlock, s, &b);
    auto &in = inBlock.add<Insert>("INSERT");
    in.setBlockName("B");
  }
};

std::vector<geom::Point2> drawn(const DrawingScene &scene, std::size_t item) {
  std::vector<geom::Point2> out, buffer;
  const SceneItem &it = scene.items()[item];
  for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k)
    for (const geom::Point2 &q : scene.strokePoints(scene.prims()[k], buffer)) out.push_back(q);
  return out;
}

TEST(BulgedStrokes, DrawPickAndSelectAsTheirChords) {
  for (const Shape &s : shapes()) {
    SCOPED_TRACE(s.what);
    Pair p(s);
    Picture a(p.model), b(p.inBlock);
    ASSERT_EQ(a.scene.items().size(), 1u);
    ASSERT_EQ(b.scene.items().size(), 1u);
    EXPECT_TRUE(a.scene.prims()[0].bulged);
    EXPECT_LT(a.scene.points().size(), b.scene.points().size());
    const std::vector<geom::Point2> pa = drawn(a.scene, 0), pb = drawn(b.scene, 0);
    ASSERT_EQ(pa.size(), pb.size());
    for (std::size_t i = 0; i < pa.size(); ++i) {
      EXPECT_DOUBLE_EQ(pa[i].x, pb[i].x) << i;
      EXPECT_DOUBLE_EQ(pa[i].y, pb[i].y) << i;
    }
    // The box is the true arcs' (their chords lie within it), and a window on it takes the
    // polyline.
    const geom::Box2 &ba = a.scene.items()[0].box, &bb = b.scene.items()[0].box;
    EXPECT_TRUE(ba.contains(bb.min) && ba.contains(bb.max));
    EXPECT_EQ(a.scene.index().window(ba), std::vector<std::uint64_t>{0});
    EXPECT_EQ(a.image, b.image);
    // A pick on the arc's middle chord point, and a crossing box over it.
    const geom::Point2 q = pa[pa.size() / 2];
    EXPECT_EQ(pickItem(a.scene, q, 0.05), 0);
    const geom::Box2 around{{q.x - 0.05, q.y - 0.05}, {q.x + 0.05, q.y + 0.05}};
    EXPECT_EQ(a.scene.index().crossing(around), std::vector<std::uint64_t>{0});
  }
}

// Many items rebuilt leave their pieces behind until the scene packs its lists again: the
// polylines left keep their arcs.
TEST(BulgedStrokes, KeepTheirArcsWhenTheSceneIsPacked) {
  Drawing d;
  std::vector<Entity *> made;
  for (int i = 0; i < 3000; ++i) {
    auto &p = d.add<LwPolyline>("LWPOLYLINE");
    const double x = i * 3.0;
    p.setVertices({{x, 0, 0, 0, 0.5}, {x + 2, 0, 0, 0, 0}, {x + 2, 2, 0, 0, 0}});
    made.push_back(&p);
  }
  DrawingScene scene;
  scene.build(&d);
  std::vector<geom::Point2> before = drawn(scene, 2999);
  for (int i = 0; i < 2800; ++i) d.erase(*made[static_cast<std::size_t>(i)]);
  scene.update(&d);
  EXPECT_EQ(scene.liveItems(), 200u);
  const long last = scene.itemOf(made.back()->handle());
  ASSERT_GE(last, 0);
  const std::vector<geom::Point2> after = drawn(scene, static_cast<std::size_t>(last));
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_DOUBLE_EQ(after[i].x, before[i].x);
  EXPECT_LT(scene.points().size(), 200u * 10);  // packed, and kept as vertices
}

}  // namespace
}  // namespace varnoth::cad
