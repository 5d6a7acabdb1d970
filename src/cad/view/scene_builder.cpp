#include "cad/view/scene_builder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "cad/geometry/entity_geometry.h"
#include "cad/model/draw_order.h"
#include "cad/view/aci.h"
#include "common/fields.h"
#include "common/pages.h"
#include "common/parts.h"

namespace varnoth::cad {

// ---------------------------------------------------------------------------
// Scene building

namespace {

// An item that runs on without end (an XLINE or a RAY) stays out of the extents, as in CAD.
void addExtents(geom::Box2 &extents, const geom::Box2 &box) {
  if (std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.max.x) &&
      std::isfinite(box.max.y))
    extents.add(box);
}

}  // namespace

SceneBuilder::SceneBuilder(DrawingScene &scene, const Drawing &drawing) : s(scene), d(drawing) {
  for (std::size_t i = 0; i < s.layers_.size(); ++i)
    layerIx.emplace(FoldedName(d, s.layers_[i].name), static_cast<int>(i));
  for (const Layer *l : d.layers()) layerOf(l->name());
  for (const auto &b : d.blocks()) blocks.emplace(FoldedName(d, b->name()), b.get());
  if (const Table *t = d.table("LTYPE"))
    for (const auto &e : t->entries) ltypes.emplace(FoldedName(d, e->name()), e.get());
  ltscale = d.realVariable("$LTSCALE", 1);
  splframe = d.intVariable("$SPLFRAME", 0) != 0;
  if (!(ltscale > 0) || !std::isfinite(ltscale)) ltscale = 1;
  if (s.linetypes_.empty()) s.linetypes_.push_back({"CONTINUOUS", 1, {}, 0, {}});
  for (std::size_t i = 1; i < s.linetypes_.size(); ++i)
    linetypeIx.emplace(std::pair{FoldedName(d, s.linetypes_[i].name), s.linetypes_[i].scale},
                       static_cast<std::uint16_t>(i));
}

// Kinds the model keeps only as records, by their DXF name.
void SceneBuilder::otherEntity(const Ctx &ctx, const Entity &e) {
  const std::string &type = e.type();
  if (type == "DIMENSION")
    dimension(ctx, e);
  else if (type == "LEADER")
    leader(ctx, e);
  else if (type == "TRACE")
    trace(ctx, e);
  else if (type == "ACAD_TABLE")
    table(ctx, e);
  else if (type == "MULTILEADER" || type == "MLEADER")
    multileader(ctx, e);
  else if (type == "WIPEOUT")
    wipeout(ctx, e);
  else if (type == "3DSOLID" || type == "BODY" || type == "SURFACE")
    proxyGraphics(ctx, e);
  else if (type == "XLINE" || type == "RAY")
    endless(ctx, e);
  else if (type == "MLINE")
    lines(ctx, e, mlineLines(e));
}

void SceneBuilder::entity(const Ctx &ctx, const Entity &e) {
  if (!e.visible()) return;
  // Inside a reference standing tilted, the plane at its height is placed in space.
  if (ctx.lifts && e.kind() != EntityKind::Insert && inObjectCoordinates(e)) {
    const geom::Point3 n = extrusionOf(e);
    const geom::OcsAxes axes = geom::ocs_axes(n);
    Ctx placed = placedBy(ctx, geom::Affine::translation({0, 0, planeHeight(e)}),
                          geom::is_world_normal(n) ? nullptr : &axes);
    placed.lift = {0, 0};  // the plane's points are drawn at its height
    placed.lifts = false;
    return entityOfKind(placed, e);
  }
  // A kind of world points drawn in a plane of its own is drawn in that plane, placed in plan
  // with its heights: a point of plan stands at the plane's height there.
  if (ctx.lifts)
    if (const std::optional<PlaneOverPlan> plane = planeOverPlan(e)) {
      Ctx placed = ctx;
      const geom::Point2 l = ctx.lift, g = plane->slope;
      placed.m.a += l.x * g.x;
      placed.m.b += l.x * g.y;
      placed.m.c += l.x * plane->height;
      placed.m.d += l.y * g.x;
      placed.m.e += l.y * g.y;
      placed.m.f += l.y * plane->height;
      placed.lift = {0, 0};
      placed.lifts = false;
      return entityOfKind(placed, e);
    }
  if (e.kind() != EntityKind::Insert)
    if (const std::optional<geom::Affine> ocs = ocsPlacement(e)) {
      Ctx placed = ctx;
      placed.m = ctx.identity ? *ocs : ctx.m * *ocs;
      placed.identity = false;
      return entityOfKind(placed, e);
    }
  entityOfKind(ctx, e);
}

void SceneBuilder::entityOfKind(const Ctx &ctx, const Entity &e) {
  switch (e.kind()) {
    case EntityKind::Line:
      return line(ctx, static_cast<const Line &>(e));
    case EntityKind::LwPolyline:
      return lwpolyline(ctx, static_cast<const LwPolyline &>(e));
    case EntityKind::Polyline:
      return polyline(ctx, static_cast<const Polyline &>(e));
    case EntityKind::Arc:
      return arcEntity(ctx, static_cast<const Arc &>(e));
    case EntityKind::Circle:
      return circle(ctx, static_cast<const Circle &>(e));
    case EntityKind::Ellipse:
      return ellipse(ctx, static_cast<const Ellipse &>(e));
    case EntityKind::Spline:
      return spline(ctx, static_cast<const Spline &>(e));
    case EntityKind::Point: {
      const Point3 p = static_cast<const PointEntity &>(e).position();
      if (ctx.lifts) return point(planCtx(ctx), e, planAt(ctx, {p.x, p.y, p.z}));
      return point(ctx, e, xy(p));
    }
    case EntityKind::Text:
      return textOf(ctx, static_cast<const TextBase &>(e));
    case EntityKind::Attrib:
      return attrib(ctx, static_cast<const Attrib &>(e));
    case EntityKind::AttDef:
      return attdef(ctx, static_cast<const AttDef &>(e));
    case EntityKind::MText:
      return mtextOf(ctx, static_cast<const MText &>(e));
    case EntityKind::Hatch:
      return hatch(ctx, static_cast<const Hatch &>(e));
    case EntityKind::Solid:
      if (e.type() == "3DFACE") return face(ctx, static_cast<const Solid &>(e));
      return solid(ctx, static_cast<const Solid &>(e));
    case EntityKind::Image:
      return image(ctx, static_cast<const Image &>(e));
    case EntityKind::Insert:
      return blockReference(ctx, static_cast<const Insert &>(e));
    case EntityKind::Other:
      return otherEntity(ctx, e);
    case EntityKind::Region:
      return proxyGraphics(ctx, e);
    default:
      return;
  }
}

DrawingScene::DrawingScene() = default;
DrawingScene::~DrawingScene() = default;
DrawingScene::DrawingScene(DrawingScene &&) noexcept = default;
DrawingScene &DrawingScene::operator=(DrawingScene &&) noexcept = default;

bool DrawingScene::buildItem(SceneBuilder &b, const Entity &e, std::uint32_t index, SceneItem &it) {
  b.itemBox = {};
  b.itemShape.path.clear();
  b.itemShape.filled = false;
  b.usedBlocks.clear();
  b.expanding.clear();
  b.styledEntity = nullptr;
  b.capped = false;
  b.itemFirstPrim = prims_.size();
  b.itemFirstPoint = pts_.size();
  b.itemFirstPatternPoint = patternPts_.size();
  it = SceneItem{};
  it.handle = e.handle();
  b.itemHandle = e.handle();
  rasters_.erase(e.handle());
  clips_.erase(e.handle());
  it.primBegin = static_cast<std::uint32_t>(prims_.size());
  if (!e.inPaperSpace()) b.entity(SceneBuilder::Ctx{}, e);
  for (const std::string &name : b.usedBlocks) blockUsers_[name].push_back(index);
  it.primEnd = static_cast<std::uint32_t>(prims_.size());
  if (it.primEnd == it.primBegin || b.itemBox.empty()) {
    // Nothing drawn: the pieces made (if any) are dropped again.
    prims_.resize(it.primBegin);
    it.primEnd = it.primBegin;
    it.box = {};
    return false;
  }
  it.box = b.itemBox;
  return true;
}

namespace {
// Lowers the calling thread, and the threads it starts from then on, below the others of the
// program, so that work made in the background takes only the cores the joining of the scene
// and the painting of the first frame leave idle.
void YieldToForeground() {
#ifdef __linux__
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
#endif
}
}  // namespace

namespace {
// The room for the next n items of a list, as bytes.
template <class T>
std::pair<char *, std::size_t> Room(std::vector<T> &v, std::size_t n) {
  return {reinterpret_cast<char *>(v.data() + v.size()),
          std::min(n, v.capacity() - v.size()) * sizeof(T)};
}

// Has the system give the pages of these fresh ranges on several cores at once, before they
// are written: otherwise each page is given on its first write, one after the other. Only a
// hint: where the system cannot, the pages come as they are written.
void PrepareMemory(std::vector<std::pair<char *, std::size_t>> ranges) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  constexpr std::size_t kPiece = std::size_t{2} << 20;
  std::vector<std::pair<char *, std::size_t>> pieces;
  for (auto [p, bytes] : ranges) {
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(page - 1);
    for (std::uintptr_t a = from; a < to; a += kPiece)
      pieces.emplace_back(reinterpret_cast<char *>(a), std::min<std::size_t>(kPiece, to - a));
  }
  if (pieces.size() < 2) return;
  RunInParts(
      pieces.size(),
      [&](std::size_t i) { ::madvise(pieces[i].first, pieces[i].second, MADV_POPULATE_WRITE); },
      WorkCores());
#else
  (void)ranges;
#endif
}
}  // namespace

void DrawingScene::build(const Drawing *d, std::size_t parts) {
  items_.clear();
  order_.clear();
  rank_.clear();
  prims_.clear();
  pts_.clear();
  patternPts_.clear();
  rings_.clear();
  texts_.clear();
  rasters_.clear();
  clips_.clear();
  layers_.clear();
  linetypes_.clear();
  if (d != source_) said_.clear();
  extents_ = {};
  settleIndex();
  index_.clear();
  byHandle_.clear();
  blockUsers_.clear();
  garbage_ = 0;
  extentsStale_ = false;
  lastBuilt_ = 0;
  ++generation_;
  source_ = d;
  revision_ = d ? d->revision() : 0;
  if (!d) return;
  const std::size_t n = d->modelSpace().size();
  ShapeList shapes;
  items_.reserve(n);
  byHandle_.reserve(n);
  // A large drawing is built in parts on several cores, then joined in
  // drawing order; more parts than cores, so that a stretch of slow entities
  // (pattern hatches) does not keep the others waiting.
  const std::size_t cores = WorkCores();
  if (parts == 0) parts = n < 20000 ? 1 : 2 * cores;
  parts = std::max<std::size_t>(1, std::min(parts, n));
  // The parts' shapes, and the number of each part's first item in the joined scene.
  std::vector<ShapeList> partShapes(parts);
  std::vector<std::size_t> firstItems(parts);
  if (parts == 1) {
    buildRange(*d, 0, n, shapes);
  } else {
    std::vector<DrawingScene> built(parts);
    RunInParts(
        parts,
        [&](std::size_t k) {
          built[k].said_ = said_;
          built[k].pathMapping_ = pathMapping_;
          built[k].buildRange(*d, n * k / parts, n * (k + 1) / parts, partShapes[k]);
        },
        cores);
    // Entities kept as the file's text were read on the threads and let go (buildRange).
    bool readFromText = false;
    for (std::size_t k = 0; k < parts && !readFromText; ++k)
      readFromText = d->modelSpace().at(n * k / parts).groupsUnread();
    // A large drawing's scene is made in parts on threads of their own, which read the groups of
    // entities kept as the file's text and let them go: the memory freed there goes back to the
    // system rather than stay with the threads' heaps, where the joined scene cannot use it.
    if (readFromText) GiveFreedMemoryBack();  // before the lists are joined
    // A large drawing's index is made in the background from the parts' shapes, while the
    // parts are joined and the first frame is drawn (which needs none).
    for (std::size_t k = 1; k < parts; ++k)
      firstItems[k] = firstItems[k - 1] + built[k - 1].items_.size();
    pendingIndex_ = std::async(std::launch::async, [batches = std::move(partShapes),
                                                    firstItems = std::move(firstItems)]() mutable {
      YieldToForeground();
      SpatialIndex index;
      index.rebuild(std::move(batches), firstItems);
      return index;
    });
    join(built);
    if (readFromText) GiveFreedMemoryBack();
  }
  if (parts == 1) index_.rebuild(std::move(shapes));
  // The items stand in the order of model space; a draw-order table orders
  // them otherwise.
  if (const std::vector<std::uint64_t> byTable = DrawOrderByTable(*d, d->modelSpace());
      !byTable.empty())
    takeOrder(byTable);
  finish(*d);
}

void DrawingScene::settleIndex() const {
  if (pendingIndex_.valid()) index_ = pendingIndex_.get();
}

void DrawingScene::buildRange(const Drawing &d, std::size_t from, std::size_t to,
                              ShapeList &shapes) {
  SceneBuilder b(*this, d);
  SceneItem it;
  const EntityList &ms = d.modelSpace();
  // A part built on a thread of its own (no drawing of its own yet) has its items numbered anew
  // where the parts are joined, and the map by handle made there.
  const bool part = source_ != &d;
  if (part) {
    // Room for what the part's entities are likely to need, so that the lists do not grow
    // by copying and leave their old room behind on the thread's heap. Room never written
    // to takes no memory.
    const std::size_t n = to - from;
    items_.reserve(n);
    prims_.reserve(2 * n);
    pts_.reserve(16 * n);
    texts_.reserve(n);
    shapes.reserve(n);
    AskLargePages(items_);
    AskLargePages(prims_);
    AskLargePages(pts_);
    AskLargePages(texts_);
  }
  for (std::size_t k = from; k < to; ++k) {
    const Entity &e = ms.at(k);
    // An entity still kept as the file's text goes back to it once drawn: the scene holds
    // what the drawing needs, and a large drawing's groups are never all held at once.
    const GroupsReadOnce once(e);
    if (e.inPaperSpace()) continue;
    const auto index = static_cast<std::uint32_t>(items_.size());
    ++lastBuilt_;
    if (!buildItem(b, e, index, it)) continue;
    addExtents(extents_, it.box);
    shapes.add(index, b.itemShape);
    if (!part) byHandle_.set(it.handle, index);
    items_.push_back(it);
  }
}

void DrawingScene::join(std::vector<DrawingScene> &parts) {
  // Where each part's items, pieces, points, rings and texts go in the joined lists, and its
  // layers and linetypes as the joined scene numbers them (in the parts' order).
  struct Counts {
    std::size_t items = 0, prims = 0, pts = 0, patternPts = 0, rings = 0, texts = 0;
  };
  struct Place : Counts {
    std::vector<std::int32_t> layers;
    std::vector<std::uint16_t> linetypes{0};
  };
  std::vector<Place> places(parts.size());
  std::unordered_map<std::string, std::int32_t> layerIx;
  if (linetypes_.empty()) linetypes_.push_back({"CONTINUOUS", 1, {}, 0, {}});
  Counts end;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    DrawingScene &part = parts[k];
    Place &at = places[k];
    static_cast<Counts &>(at) = end;
    end.items += part.items_.size();
    end.prims += part.prims_.size();
    end.pts += part.pts_.size();
    end.patternPts += part.patternPts_.size();
    end.rings += part.rings_.size();
    end.texts += part.texts_.size();
    for (const SceneLayer &l : part.layers_) {
      auto [it, added] =
          layerIx.emplace(UpperAscii(l.name), static_cast<std::int32_t>(layers_.size()));
      if (added) layers_.push_back(l);
      at.layers.push_back(it->second);
    }
    for (std::size_t i = 1; i < part.linetypes_.size(); ++i) {
      const SceneLinetype &lt = part.linetypes_[i];
      std::size_t j = 1;
      while (j < linetypes_.size() &&
             !(linetypes_[j].name == lt.name && linetypes_[j].scale == lt.scale))
        ++j;
      if (j == linetypes_.size()) linetypes_.push_back(lt);
      at.linetypes.push_back(static_cast<std::uint16_t>(std::min<std::size_t>(j, 65535)));
    }
    for (auto &[h, r] : part.rasters_) rasters_[h] = std::move(r);
    for (auto &[h, c] : part.clips_) clips_[h] = std::move(c);
    for (auto &[name, users] : part.blockUsers_) {
      auto &to = blockUsers_[name];
      for (std::uint32_t u : users) to.push_back(u + static_cast<std::uint32_t>(at.items));
    }
    for (std::string &m : part.messages_)
      if (said_.insert(m).second) messages_.push_back(std::move(m));
    extents_.add(part.extents_);
    lastBuilt_ += part.lastBuilt_;
  }
  // Copied into lists of their final size, each list on a thread of its own (the lists are
  // apart, so the copies run side by side), each taking the parts in order and letting go of a
  // part's share once copied, with the room for it made ready just before.
  items_.reserve(end.items);
  prims_.reserve(end.prims);
  pts_.reserve(end.pts);
  patternPts_.reserve(end.patternPts);
  rings_.reserve(end.rings);
  texts_.reserve(end.texts);
  AskLargePages(items_);
  AskLargePages(prims_);
  AskLargePages(pts_);
  AskLargePages(patternPts_);
  AskLargePages(texts_);
  auto n32 = [](std::size_t v) { return static_cast<std::uint32_t>(v); };
  // A part's items are read by two lists (the items and the map by handle): the last to be done
  // lets them go.
  std::vector<std::atomic<int>> itemReaders(parts.size());
  for (auto &r : itemReaders) r = 2;
  auto doneWithItems = [&](std::size_t k) {
    if (--itemReaders[k] == 0) std::vector<SceneItem>().swap(parts[k].items_);
  };
  std::vector<std::function<void()>> lists;
  lists.emplace_back([&] {
    byHandle_.reserve(end.items);
    for (std::size_t k = 0; k < parts.size(); ++k) {
      auto index = static_cast<std::uint32_t>(places[k].items);
      for (const SceneItem &it : parts[k].items_) byHandle_.set(it.handle, index++);
      doneWithItems(k);
    }
  });
  lists.emplace_back([&] {
    for (std::size_t k = 0; k < parts.size(); ++k) {
      PrepareMemory({Room(items_, parts[k].items_.size())});
      for (SceneItem it : parts[k].items_) {
        it.primBegin += n32(places[k].prims);
        it.primEnd += n32(places[k].prims);
        items_.push_back(it);
      }
      doneWithItems(k);
    }
  });
  lists.emplace_back([&] {
    for (std::size_t k = 0; k < parts.size(); ++k) {
      const Place &at = places[k];
      PrepareMemory({Room(prims_, parts[k].prims_.size())});
      for (ScenePrim p : parts[k].prims_) {
        p.layer = at.layers[static_cast<std::size_t>(p.layer)];
        p.linetype = at.linetypes[p.linetype];
        switch (p.kind) {
          case ScenePrim::Fill:
          case ScenePrim::PatternFill:
            p.a += n32(at.rings);
            break;
          case ScenePrim::Text:
            p.a += n32(at.texts);
            p.n += n32(at.pts);
            break;
          case ScenePrim::Lines:
            p.a += n32(at.patternPts);
            break;
          default:
            p.a += n32(at.pts);
            break;
        }
        prims_.push_back(p);
      }
      std::vector<ScenePrim>().swap(parts[k].prims_);
    }
  });
  lists.emplace_back([&] {
    for (std::size_t k = 0; k < parts.size(); ++k) {
      DrawingScene &part = parts[k];
      PrepareMemory({Room(pts_, part.pts_.size())});
      pts_.insert(pts_.end(), part.pts_.begin(), part.pts_.end());
      std::vector<geom::Point2>().swap(part.pts_);
      patternPts_.insert(patternPts_.end(), part.patternPts_.begin(), part.patternPts_.end());
      std::vector<geom::Point2>().swap(part.patternPts_);
      for (auto [first, count] : part.rings_)
        rings_.emplace_back(first + n32(places[k].pts), count);
      std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(part.rings_);
    }
  });
  lists.emplace_back([&] {
    for (std::size_t k = 0; k < parts.size(); ++k) {
      PrepareMemory({Room(texts_, parts[k].texts_.size())});
      for (SceneText &t : parts[k].texts_) texts_.push_back(std::move(t));
      std::vector<SceneText>().swap(parts[k].texts_);
    }
  });
  RunInParts(lists.size(), [&](std::size_t k) { lists[k](); });
  for (DrawingScene &part : parts) part = DrawingScene();
}

void DrawingScene::finish(const Drawing &d) {
  splframe = d.intVariable("$SPLFRAME", 0) != 0;
  pdmode = static_cast<int>(d.intVariable("$PDMODE", 0));
  pdsize = d.realVariable("$PDSIZE", 0);
  updateLayers(d);
}

void DrawingScene::kill(std::uint32_t index) {
  SceneItem &it = items_[index];
  if (const std::uint32_t *h = byHandle_.find(it.handle); h && *h == index)
    byHandle_.erase(it.handle);
  index_.remove(index);
  garbage_ += it.primEnd - it.primBegin;
  // The extents shrink only when an item on their edge goes.
  if (!it.box.empty() && (it.box.min.x <= extents_.min.x || it.box.min.y <= extents_.min.y ||
                          it.box.max.x >= extents_.max.x || it.box.max.y >= extents_.max.y))
    extentsStale_ = true;
  it.primEnd = it.primBegin;
  it.box = {};
  it.handle = 0;
}

// What the change log of a drawing asks of the scene.
struct DrawingScene::Changes {
  std::vector<std::uint32_t> rebuild;  // items to build again
  std::vector<std::uint64_t> added;    // model-space entities the scene does not hold
  std::set<std::string> blocks;        // upper-case names of changed blocks
};

long DrawingScene::liveItem(std::uint64_t handle) const {
  const std::uint32_t *it = byHandle_.find(handle);
  return it ? static_cast<long>(*it) : -1L;
}

void DrawingScene::readLog(const Drawing &d, const std::vector<std::uint64_t> &log, Changes &ch) {
  const std::uint64_t msOwner = d.modelSpace().ownerHandle();
  for (std::uint64_t raw : log) {
    const std::uint64_t h = raw & ~Drawing::kRemoved;
    if (h == 0) continue;
    if (raw & Drawing::kRemoved) {
      if (long i = liveItem(h); i >= 0) kill(static_cast<std::uint32_t>(i));
      continue;
    }
    Record *r = d.handleToObject(h);
    if (!r) continue;  // taken out again later
    if (long i = liveItem(h); i >= 0) {
      ch.rebuild.push_back(static_cast<std::uint32_t>(i));
      continue;
    }
    // Where the record lives: up the owners to model space, a block or an
    // entity the scene holds (a vertex, an attribute).
    const Record *x = r;
    for (int depth = 0; depth < 16 && x; ++depth) {
      std::uint64_t owner = x->ownerHandle();
      if (owner == 0) {
        // Files without owners: an entity the scene does not know may be
        // new in model space; anything else needs a full look.
        if (dynamic_cast<const Entity *>(x)) ch.added.push_back(x->handle());
        break;
      }
      if (owner == msOwner) {
        if (long i = liveItem(x->handle()); i >= 0)
          ch.rebuild.push_back(static_cast<std::uint32_t>(i));
        else
          ch.added.push_back(x->handle());
        break;
      }
      if (long i = liveItem(owner); i >= 0) {
        ch.rebuild.push_back(static_cast<std::uint32_t>(i));
        break;
      }
      const Record *o = d.handleToObject(owner);
      if (o && o->type() == "BLOCK_RECORD") {
        ch.blocks.insert(FoldedName(d, o->str(2)));
        break;
      }
      if (!dynamic_cast<const Entity *>(o)) break;  // tables, dictionaries: not drawn
      x = o;
    }
  }
}

void DrawingScene::rebuildItems(SceneBuilder &b, const Drawing &d, Changes &ch) {
  for (const std::string &name : ch.blocks) {
    auto users = blockUsers_.find(name);
    if (users == blockUsers_.end()) continue;
    std::vector<std::uint32_t> list = std::move(users->second);
    blockUsers_.erase(users);
    ch.rebuild.insert(ch.rebuild.end(), list.begin(), list.end());
  }
  std::sort(ch.rebuild.begin(), ch.rebuild.end());
  ch.rebuild.erase(std::unique(ch.rebuild.begin(), ch.rebuild.end()), ch.rebuild.end());
  SceneItem it;
  for (std::uint32_t index : ch.rebuild) {
    const std::uint64_t h = items_[index].handle;
    if (h == 0) continue;
    const auto *e = dynamic_cast<const Entity *>(d.handleToObject(h));
    kill(index);
    if (!e) continue;
    ++lastBuilt_;
    if (!buildItem(b, *e, index, it)) continue;
    items_[index] = it;
    addExtents(extents_, it.box);
    byHandle_.set(h, index);
    index_.insert(index, std::move(b.itemShape));
  }
}

bool DrawingScene::appendItem(SceneBuilder &b, const Entity &e) {
  const auto index = static_cast<std::uint32_t>(items_.size());
  ++lastBuilt_;
  SceneItem it;
  if (!buildItem(b, e, index, it)) return false;
  byHandle_.set(it.handle, index);
  index_.insert(index, std::move(b.itemShape));
  addExtents(extents_, it.box);
  items_.push_back(it);
  return true;
}

bool DrawingScene::addItems(SceneBuilder &b, const Drawing &d, const Changes &ch) {
  // New entities stand at the end of model space: take them from there.
  const EntityList &ms = d.modelSpace();
  std::size_t first = ms.size();
  while (first > 0 && liveItem(ms.at(first - 1).handle()) < 0) --first;
  for (std::size_t k = first; k < ms.size(); ++k) {
    const Entity &e = ms.at(k);
    if (e.inPaperSpace() || !appendItem(b, e)) continue;
    if (!order_.empty()) {
      rank_.push_back(static_cast<std::uint32_t>(order_.size()));
      order_.push_back(static_cast<std::uint32_t>(items_.size() - 1));
    }
  }
  // One put back elsewhere than at the end (an undone erase) gets a new
  // item, drawn at its place in model space. An entity of a file without
  // owners may lie in a block: build everything.
  const std::uint64_t msOwner = ms.ownerHandle();
  bool moved = false;
  for (std::uint64_t h : ch.added) {
    const auto *e = dynamic_cast<const Entity *>(d.handleToObject(h));
    if (!e || e->inPaperSpace() || liveItem(h) >= 0) continue;
    if (e->ownerHandle() != msOwner || msOwner == 0) return false;
    if (appendItem(b, *e)) moved = true;
  }
  if (moved) reorder(d);
  return true;
}

void DrawingScene::update(const Drawing *d) {
  settleIndex();
  std::vector<std::uint64_t> log;
  // The frames of spline-fitted polylines shown or hidden: every item again.
  if (!d || d != source_ || !d->changesSince(revision_, log) ||
      log.size() > std::max<std::size_t>(20000, byHandle_.size() / 2) ||
      (d->intVariable("$SPLFRAME", 0) != 0) != splframe) {
    build(d);
    return;
  }
  lastBuilt_ = 0;
  revision_ = d->revision();
  if (log.empty()) {
    // Header variables are not logged: the point marks may still change.
    const int mode = pdmode;
    const double size = pdsize;
    finish(*d);
    if (mode != pdmode || size != pdsize) ++generation_;
    return;
  }
  ++generation_;
  Changes ch;
  readLog(*d, log, ch);
  SceneBuilder b(*this, *d);
  rebuildItems(b, *d, ch);
  if (!ch.added.empty() && !addItems(b, *d, ch)) {
    build(d);
    return;
  }
  if (extentsStale_) {
    extents_ = {};
    for (const SceneItem &item : items_)
      if (item.handle != 0) addExtents(extents_, item.box);
    extentsStale_ = false;
  }
  if (garbage_ > prims_.size() / 2 + 1024) compact();
  finish(*d);
}

void DrawingScene::reorder(const Drawing &d) {
  const std::vector<std::uint64_t> byTable = DrawOrderByTable(d, d.modelSpace());
  if (!byTable.empty()) {
    takeOrder(byTable);
    return;
  }
  std::vector<std::uint64_t> handles;
  handles.reserve(d.modelSpace().size());
  for (const auto &e : d.modelSpace()) handles.push_back(e->handle());
  takeOrder(handles);
}

void DrawingScene::takeOrder(const std::vector<std::uint64_t> &handles) {
  order_.clear();
  order_.reserve(byHandle_.size());
  for (std::uint64_t h : handles) {
    if (const std::uint32_t *it = byHandle_.find(h)) order_.push_back(*it);
  }
  // Dead items are drawn nowhere; they sort last.
  rank_.assign(items_.size(), std::numeric_limits<std::uint32_t>::max());
  for (std::size_t k = 0; k < order_.size(); ++k) rank_[order_[k]] = static_cast<std::uint32_t>(k);
}

std::vector<std::uint32_t> DrawingScene::drawOrder() const {
  if (!order_.empty()) return order_;
  std::vector<std::uint32_t> out;
  out.reserve(byHandle_.size());
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].handle != 0) out.push_back(static_cast<std::uint32_t>(i));
  return out;
}

void DrawingScene::sortByDrawOrder(std::vector<std::uint64_t> &items) const {
  if (order_.empty()) {
    std::sort(items.begin(), items.end());
    return;
  }
  std::sort(items.begin(), items.end(), [&](std::uint64_t a, std::uint64_t b) {
    return rank_[static_cast<std::size_t>(a)] < rank_[static_cast<std::size_t>(b)];
  });
}

std::span<const geom::Point2> DrawingScene::strokePoints(const ScenePrim &p,
                                                         std::vector<geom::Point2> &buffer,
                                                         const geom::Box2 *reach) const {
  const geom::Point2 *v = pts_.data() + p.a;
  if (p.endless && reach) {
    buffer.clear();
    const EndlessLine l{geom::with_z(v[0], 0), geom::with_z(v[1] - v[0], 0), p.bothWays};
    if (const auto part = clipEndless(l, *reach)) buffer.assign(part->begin(), part->end());
    return buffer;
  }
  if (!p.bulged) return {v, p.n};
  // As the polyline's points were made: each segment's chords after its first point, the
  // closing segment's last point (the first vertex) left out.
  const geom::Point2 *b = v + p.n;
  auto bulge = [&](std::uint32_t i) { return i % 2 ? b[i / 2].y : b[i / 2].x; };
  buffer.clear();
  buffer.push_back(v[0]);
  const std::uint32_t segs = p.closed ? p.n : p.n - 1;
  for (std::uint32_t i = 0; i < segs; ++i)
    bulgeArc(buffer.back(), v[(i + 1) % p.n], bulge(i), buffer);
  if (p.closed && buffer.size() > 1) buffer.pop_back();
  return buffer;
}

void DrawingScene::compact() {
  std::vector<ScenePrim> prims;
  std::vector<geom::Point2> pts, patternPts;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rings;
  std::vector<SceneText> texts;
  prims.reserve(prims_.size() - garbage_);
  for (SceneItem &it : items_) {
    const auto begin = static_cast<std::uint32_t>(prims.size());
    for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k) {
      ScenePrim p = prims_[k];
      switch (p.kind) {
        case ScenePrim::Fill:
        case ScenePrim::PatternFill: {
          const auto a = static_cast<std::uint32_t>(rings.size());
          for (std::uint32_t r = 0; r < p.n; ++r) {
            auto [first, count] = rings_[p.a + r];
            rings.emplace_back(static_cast<std::uint32_t>(pts.size()), count);
            pts.insert(pts.end(), pts_.begin() + first, pts_.begin() + first + count);
          }
          p.a = a;
          break;
        }
        case ScenePrim::Lines: {
          const auto a = static_cast<std::uint32_t>(patternPts.size());
          patternPts.insert(patternPts.end(), patternPts_.begin() + p.a,
                            patternPts_.begin() + p.a + p.n);
          p.a = a;
          break;
        }
        case ScenePrim::Text: {
          const std::uint32_t dashPoints = 2 * textDashes(texts_[p.a]);
          texts.push_back(std::move(texts_[p.a]));
          p.a = static_cast<std::uint32_t>(texts.size() - 1);
          pts.insert(pts.end(), pts_.begin() + p.n, pts_.begin() + p.n + dashPoints);
          p.n = static_cast<std::uint32_t>(pts.size() - dashPoints);
          break;
        }
        default: {
          const auto a = static_cast<std::uint32_t>(pts.size());
          pts.insert(pts.end(), pts_.begin() + p.a, pts_.begin() + p.a + storedPoints(p));
          p.a = a;
          break;
        }
      }
      prims.push_back(p);
    }
    it.primBegin = begin;
    it.primEnd = static_cast<std::uint32_t>(prims.size());
  }
  prims_ = std::move(prims);
  pts_ = std::move(pts);
  patternPts_ = std::move(patternPts);
  rings_ = std::move(rings);
  texts_ = std::move(texts);
  garbage_ = 0;
}

void DrawingScene::updateLayers(const Drawing &d) {
  for (SceneLayer &l : layers_) {
    const Layer *layer = d.layer(l.name);
    if (!layer) {
      l.visible = true;
      l.rgb = 0xFFFFFF;
      l.plotted = Layer::printableName(l.name);
      continue;
    }
    l.visible = layer->isOn() && !layer->frozen();
    l.plotted = layer->plotted();
    l.rgb = layer->has(420) ? static_cast<std::uint32_t>(layer->integer(420)) & 0xFFFFFF
                            : aciScreenRgb(layer->color());
  }
}

bool DrawingScene::itemVisible(std::size_t item) const {
  const SceneItem &it = items_[item];
  for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k)
    if (layers_[static_cast<std::size_t>(prims_[k].layer)].visible) return true;
  return false;
}

std::uint32_t DrawingScene::rgbOf(const ScenePrim &p) const {
  if (p.color & kTrueColorBit) return p.color & 0xFFFFFF;
  if (p.color == 256) return layers_[static_cast<std::size_t>(p.layer)].rgb;
  return aciScreenRgb(static_cast<int>(p.color));
}
}  // namespace varnoth::cad
