// The scene builder's images and the rest: raster images, wipeouts and the proxy graphics
// of 3-D solids, bodies and regions.

#include "cad/view/scene_builder.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "cad/geometry/entity_geometry.h"
#include "cad/model/dxf_codec.h"
#include "common/fields.h"
#include "common/paths.h"

namespace varnoth::cad {

namespace {
constexpr double kPi = geom::kPi;
}  // namespace

// Inside a reference standing tilted, the outline is placed in plan with its heights first.
SceneBuilder::Ctx SceneBuilder::outlineInPlan(const Ctx &ctx, const Entity &e,
                                              std::vector<geom::Point2> &ring) {
  const std::vector<geom::Point3> outline = imageOutline(e);
  ring.clear();
  ring.reserve(outline.size());
  for (const geom::Point3 &q : outline) ring.push_back(ctx.lifts ? planAt(ctx, q) : q.xy());
  return ctx.lifts ? planCtx(ctx) : ctx;
}

// A wipeout: its outline filled with the background, hiding what lies
// under it; its frame where WIPEOUTFRAME shows frames.
void SceneBuilder::wipeout(const Ctx &outer, const Entity &e) {
  std::vector<geom::Point2> ring;
  const Ctx ctx = outlineInPlan(outer, e, ring);
  if (ring.size() < 3) return;
  const std::size_t first = s.prims_.size();
  fill(ctx, e, {ring}, true);
  if (s.prims_.size() > first) s.prims_.back().role = ScenePrim::Mask;
  const std::size_t frame = s.prims_.size();
  stroke(ctx, e, ring, true);
  if (s.prims_.size() > frame) s.prims_.back().role = ScenePrim::WipeoutFrame;
}

// An image: its pixels inside the clip outline, and its frame as
// IMAGEFRAME says. An image of a block is placed as the reference places it.
void SceneBuilder::image(const Ctx &outer, const Image &im) {
  std::vector<geom::Point2> ring;
  const Ctx ctx = outlineInPlan(outer, im, ring);
  if (ring.size() < 3) return;
  if (itemHandle != 0) {
    SceneRaster r;
    auto at = [&](int code) {
      return geom::Point3{im.real(code), im.real(code + 10), im.real(code + 20)};
    };
    r.o = at(10).xy();
    r.u = at(11).xy();
    r.v = at(12).xy();
    if (outer.lifts) {
      r.o = planAt(outer, at(10));
      r.u = planAlong(outer, at(11));
      r.v = planAlong(outer, at(12));
    } else if (!ctx.identity) {
      r.o = ctx.m.apply(r.o);
      r.u = ctx.m.apply_vector(r.u);
      r.v = ctx.m.apply_vector(r.v);
    }
    r.w = im.widthPixels();
    r.h = im.heightPixels();
    r.transparent = (im.integer(70) & 8) != 0;
    if (const Record *def = d.handleToObject(im.imageDef())) r.name = def->str(1);
    r.file = imageFile(r.name);
    const std::size_t first = s.prims_.size();
    fill(ctx, im, {ring}, true);
    if (s.prims_.size() > first) {
      s.prims_.back().role = ScenePrim::Raster;
      s.rasters_[itemHandle].push_back(std::move(r));
    }
  }
  const std::size_t frame = s.prims_.size();
  stroke(ctx, im, ring, true);
  if (s.prims_.size() > frame) s.prims_.back().role = ScenePrim::ImageFrame;
}

// An image file as the drawing names it: as it stands; a name with a
// drive or from the root ("d:\\scan.tif", "\\scans\\a.tif") through the
// program's path mapping; else beside the drawing (a relative path, or the
// name alone of a path from another machine). Letter case is ignored
// where the name is looked for. Empty when none is there.
std::string SceneBuilder::imageFile(const std::string &name) const {
  if (name.empty()) return {};
  std::string slashed = name;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const std::filesystem::path p(slashed);
  const std::filesystem::path folder = d.path().parent_path();
  const bool windows =
      slashed.front() == '/' || (slashed.size() >= 2 && slashed[1] == ':' &&
                                 std::isalpha(static_cast<unsigned char>(slashed[0])));
  std::vector<std::filesystem::path> candidates;
  if (p.is_absolute()) candidates.push_back(p);
  if (windows && s.pathMapping_) candidates.push_back(s.pathMapping_->MapWindowsPath(name));
  if (!windows) candidates.push_back(folder / p);
  candidates.push_back(folder / p.filename());
  std::error_code ec;
  for (const std::filesystem::path &c : candidates) {
    if (c.empty()) continue;
    const std::filesystem::path found = Paths::ResolveExisting(c);
    if (std::filesystem::is_regular_file(found, ec)) return found.string();
  }
  return {};
}

// A 3-D solid, body or region: the lines and curves of its proxy
// graphics, when the file holds them.
void SceneBuilder::proxyGraphics(const Ctx &ctx, const Entity &e) {
  std::string bytes;
  for (const Pair &p : e.pairs()) {
    if (p.code != 310) continue;
    bytes += binaryChunkBytes(p.value);
  }
  const auto shapes = ReadProxyGraphics(bytes);
  for (const ProxyShape &shape : shapes) {
    if (shape.circle)
      arc(ctx, e, {shape.points[0], {shape.radius, 0}, {0, shape.radius}, 0, 2 * kPi});
    else
      stroke(ctx, e, shape.points, shape.closed);
  }
  // A body without proxy graphics (a region the host made, a solid kept in the modeller's
  // section, one placed anew): its edges, as CAD draws a body.
  if (shapes.empty()) {
    for (const auto &piece : regionOutline(e)) {
      std::vector<geom::Point2> pts;
      for (const auto &q : piece) pts.push_back(q.xy());
      stroke(ctx, e, pts, false);
    }
  }
}

}  // namespace varnoth::cad
