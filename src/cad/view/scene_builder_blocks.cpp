// The scene builder's blocks and references: INSERT and MINSERT with their attributes, and
// the picture blocks of dimensions and tables.

#include "cad/view/scene_builder.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "cad/geometry/block_clip.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/geometry/table_frame.h"
#include "common/fields.h"

namespace varnoth::cad {

namespace {
constexpr int kMaxBlockDepth = 12;
}  // namespace

// The block's entities placed by m, with what the reference e passes on.
void SceneBuilder::insert(const Ctx &ctx, const Entity &e, const std::string &name,
                          const geom::Affine &m, const std::vector<geom::Point2> *clip,
                          const geom::OcsAxes *tilt) {
  if (ctx.depth >= kMaxBlockDepth || full()) return;
  std::string key = FoldedName(d, name);
  auto it = blocks.find(key);
  if (usedBlocks.empty() || usedBlocks.back() != key) usedBlocks.push_back(key);
  if (it == blocks.end()) return;
  const Block &b = *it->second;
  if (std::find(expanding.begin(), expanding.end(), &b) != expanding.end()) {
    say("图块“" + b.name() + "”引用了它自己，只画出一层。");
    return;
  }
  const Point3 base = b.basePoint();
  const Ctx inner =
      referenceCtx(ctx, e, m * geom::Affine::translation({-base.x, -base.y, -base.z}), tilt);
  expanding.push_back(&b);
  const ClipMark mark = clipMark();
  for (const auto &child : b.entities) {
    if (full()) {
      say("图块“" + expanding.front()->name() + "”展开的图元过多，其余部分未画出。");
      break;
    }
    if (child->kind() == EntityKind::AttDef) continue;  // shown only through the references
    entity(inner, *child);
  }
  if (clip) {
    std::vector<geom::Point2> polygon;
    polygon.reserve(clip->size());
    for (const geom::Point2 &q : *clip) polygon.push_back(inner.m.apply(q));
    cutToPolygon(mark, polygon);
  }
  expanding.pop_back();
}

// What a reference e passes on to the entities it places by m (a block's points placed).
SceneBuilder::Ctx SceneBuilder::placedBy(const Ctx &ctx, const geom::Affine &m,
                                         const geom::OcsAxes *tilt) {
  Ctx out = ctx;
  out.identity = false;
  if (!tilt && !ctx.lifts) {
    out.m = ctx.m * m;
    return out;
  }
  // m's axes and origin (heights kept), laid into the plane, then placed by the context.
  SpaceFrame f;
  f.x = {m.a, m.d, 0};
  f.y = {m.b, m.e, 0};
  f.z = {0, 0, m.sz};
  f.o = {m.c, m.f, m.dz};
  f.identity = false;
  if (tilt)
    for (geom::Point3 *v : {&f.x, &f.y, &f.z, &f.o}) *v = geom::ocs_to_world(*tilt, *v);
  return placedIn(ctx, f);
}

SceneBuilder::Ctx SceneBuilder::placedIn(const Ctx &ctx, const SpaceFrame &f) {
  Ctx out = ctx;
  out.identity = false;
  const geom::Point2 px = planAlong(ctx, f.x), py = planAlong(ctx, f.y), po = planAt(ctx, f.o);
  out.m = {};
  out.m.a = px.x;
  out.m.d = px.y;
  out.m.b = py.x;
  out.m.e = py.y;
  out.m.c = po.x;
  out.m.f = po.y;
  out.lift = planAlong(ctx, f.z);
  out.lifts = out.lift.x != 0 || out.lift.y != 0;
  return out;
}

SceneBuilder::Ctx SceneBuilder::referenceCtx(const Ctx &ctx, const Entity &e, const geom::Affine &m,
                                             const geom::OcsAxes *tilt) {
  const Ctx placed = placedBy(ctx, m, tilt);
  Ctx inner;
  inner.m = placed.m;
  inner.lift = placed.lift;
  inner.lifts = placed.lifts;
  inner.identity = false;
  inner.layer = entityLayer(e, ctx);
  const SceneColor color = entityColor(e, ctx);
  inner.color = color == 0 ? ctx.color : color;
  inner.linetype = entityLinetype(e, ctx, inner.layer);
  inner.lineweight = entityLineweight(e, ctx, inner.layer);
  inner.scale = inner.m.linear_scale();
  if (!(inner.scale > 0) || !std::isfinite(inner.scale)) inner.scale = 1;
  inner.depth = ctx.depth + 1;
  return inner;
}

// A block reference: its block once, or in the rows and columns of a
// MINSERT, within its clip's outline where XCLIP clipped it; then its attributes (which a clip
// leaves whole, as in CAD).
void SceneBuilder::blockReference(const Ctx &ctx, const Insert &in) {
  Point3 p = in.position(), sc = in.scale();
  geom::Affine m = geom::Affine::placement({p.x, p.y, p.z}, sc.x, sc.y, sc.z, in.rotation());
  // A reference standing tilted, or in one, places its block in space; a level one in plan.
  std::optional<geom::OcsAxes> tilt;
  if (const std::optional<geom::Affine> ocs = ocsPlacement(in)) {
    if (ctx.lifts || standsTilted(in))
      tilt = geom::ocs_axes(extrusionOf(in));
    else
      m = *ocs * m;
  }
  int cols = std::max<long long>(1, in.integer(70, 1));
  int rows = std::max<long long>(1, in.integer(71, 1));
  double cs = in.real(44), rs = in.real(45);
  // Clipped by XCLIP: only a reference with an extension dictionary may be.
  const std::optional<std::vector<geom::Point2>> clip = blockClipOutline(in);
  for (int r = 0; r < std::min(rows, 100); ++r)
    for (int c = 0; c < std::min(cols, 100); ++c) {
      geom::Affine cell = m * geom::Affine::translation(
                                  {c * cs / (sc.x ? sc.x : 1), r * rs / (sc.y ? sc.y : 1), 0});
      insert(ctx, in, in.blockName(), cell, clip ? &*clip : nullptr, tilt ? &*tilt : nullptr);
    }
  // The attributes stand in the drawing where they are drawn; those on layer 0 take the
  // reference's layer, and ByBlock its colour, linetype and lineweight, as its block's do.
  Ctx own = ctx;
  own.layer = entityLayer(in, ctx);
  const SceneColor color = entityColor(in, ctx);
  own.color = color == 0 ? ctx.color : color;
  own.linetype = entityLinetype(in, ctx, own.layer);
  own.lineweight = entityLineweight(in, ctx, own.layer);
  for (const Attrib *a : in.attribs())
    if (a->visible()) entity(own, *a);
}

// Dimensions show their picture block.
void SceneBuilder::dimension(const Ctx &ctx, const Entity &e) {
  if (e.has(2)) insert(ctx, e, e.str(2), geom::Affine{});
}

// A table shows its block, placed at its insertion point along its
// direction in its plane.
void SceneBuilder::table(const Ctx &ctx, const Entity &e) {
  if (!e.has(2)) return;
  insert(ctx, e, e.str(2), tableFrame(e));
}

}  // namespace varnoth::cad
