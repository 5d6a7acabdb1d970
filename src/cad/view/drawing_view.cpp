/*
 * Turns the view's geometry into screen pictures and back, finds what a pick or an object snap at
 * a point takes, and runs the widget that shows a DrawingScene and reports picks, points,
 * selections and keys as signals. ViewTransform maps between world and screen, and also builds the
 * views for a box and for a saved viewport. pickItem and findSnap search the scene's spatial index
 * near a world point. DrawingView keeps one rendered image in cache_. invalidate() marks that
 * image stale and re-renders on the next paint, while a plain update() repaints only what is drawn
 * over it: rubber lines, boxes, the pick box and snap marks. The current Mode decides what a left
 * press does, and boxStart_, snap_, taken_, shown_ and selected_ carry the prompt's state between
 * events.
 */
#include "cad/view/drawing_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "cad/geometry/pick.h"
#include "cad/view/scene_geometry.h"
#include "common/pages.h"

#ifdef __GLIBC__
#endif

namespace varnoth::cad {

// ---------------------------------------------------------------------------
// ViewTransform

geom::Box2 ViewTransform::worldRect() const {
  geom::Box2 b;
  b.add(toWorld(QPointF(0, 0)));
  b.add(toWorld(QPointF(width, height)));
  return b;
}

// Scales so the box's larger side, relative to the widget, fills `fill` of it. For example, a 100
// × 50 box in an 800 × 600 widget gives min(8, 12) · 0.95 = 7.6 pixels per unit, centred on the
// box's middle.
ViewTransform ViewTransform::fit(const geom::Box2 &box, int width, int height, double fill) {
  ViewTransform v;
  v.width = std::max(1, width);
  v.height = std::max(1, height);
  // An empty box gives scale 1, centred on the world origin, because cx and cy keep their
  // defaults.
  if (box.empty()) {
    v.scale = 1;
    return v;
  }
  const geom::Point2 size = geom::boxSize(box), centre = geom::midway(box.min, box.max);
  // A side of zero, such as a lone point or a horizontal line, is raised to 1e-6 so the division
  // below stays finite.
  double w = std::max(size.x, 1e-6), h = std::max(size.y, 1e-6);
  v.cx = centre.x;
  v.cy = centre.y;
  v.scale = std::min(v.width / w, v.height / h) * fill;
  // The negated test also catches NaN, which a plain scale <= 0 check would let through.
  if (!(v.scale > 0) || !std::isfinite(v.scale)) v.scale = 1;
  return v;
}

std::optional<ViewTransform> ViewTransform::saved(const Drawing &d, const geom::Box2 &extents,
                                                  int width, int height) {
  // Without an *ACTIVE viewport entry, or with nothing drawn, there is no saved view to return, so
  // the caller falls back to the extents.
  const TableEntry *vp = d.tableEntry("VPORT", "*ACTIVE");
  if (!vp || extents.empty()) return std::nullopt;
  const ViewportView own = d.activeViewport();  // its centre taken with the viewport's target
  const double cx = own.centreX, cy = own.centreY;
  // The four figures read from the entry must all pass these tests. Anything else is taken as a
  // view that is not straight down and unturned, and gives nullopt.
  const bool plan =
      vp->real(16) == 0 && vp->real(26) == 0 && vp->real(36, 1) > 0 && vp->real(51) == 0;
  if (!plan || !(own.height > 0) || !std::isfinite(own.height) || !std::isfinite(cx) ||
      !std::isfinite(cy))
    return std::nullopt;
  ViewTransform v;
  v.width = std::max(1, width);
  v.height = std::max(1, height);
  v.cx = cx;
  v.cy = cy;
  // The viewport's height in drawing units fills the widget's height. For example, a height of 200
  // in a 600-pixel widget gives scale 3.
  v.scale = v.height / own.height;
  if (!(v.scale > 0) || !std::isfinite(v.scale)) return std::nullopt;
  // The viewport's own aspect sets the width of the rectangle tested against the extents. The
  // widget's shape stands in only when that aspect is not a positive finite number.
  const double aspect = own.aspect > 0 && std::isfinite(own.aspect)
                            ? own.aspect
                            : static_cast<double>(v.width) / v.height;
  const double halfW = own.height * aspect / 2, halfH = own.height / 2;
  // A saved view that lies wholly beside the extents would open on an empty screen, so it is
  // refused.
  if (cx + halfW < extents.min.x || cx - halfW > extents.max.x || cy + halfH < extents.min.y ||
      cy - halfH > extents.max.y)
    return std::nullopt;
  return v;
}

// ---------------------------------------------------------------------------
// Picks and snaps

namespace {

// Gives the distance from p to the segment ab. The projection parameter is clamped to [0, 1], so
// points beyond an end measure to that end. A zero-length segment measures to a.
double segDist(geom::Point2 p, geom::Point2 a, geom::Point2 b) {
  geom::Point2 d = b - a;
  double l2 = geom::dot(d, d);
  double t = l2 > 0 ? std::clamp(geom::dot(p - a, d) / l2, 0.0, 1.0) : 0;
  return geom::distance(p, a + d * t);
}

// What a pick at q finds of the item as drawn: the distance to its lines,
// edges and texts (0 inside a text), and whether q lies inside a fill.
PickHit itemHit(const DrawingScene &scene, std::size_t i, geom::Point2 q) {
  const SceneItem &it = scene.items()[i];
  const auto &pts = scene.points();
  double best = std::numeric_limits<double>::infinity();
  bool inside = false;
  for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k) {
    const ScenePrim &p = scene.prims()[k];
    if (!scene.layers()[static_cast<std::size_t>(p.layer)].visible) continue;
    switch (p.kind) {
      case ScenePrim::Stroke: {
        std::vector<geom::Point2> buffer;
        // A line without end: its part around q, as far as its nearest point can lie.
        const double r = geom::distance(q, pts[p.a]) + 1;
        const geom::Box2 around{{q.x - r, q.y - r}, {q.x + r, q.y + r}};
        // For an endless stroke, the box is reach enough to hold its nearest point to q, because
        // its base point pts[p.a] already lies within r of q.
        const std::span<const geom::Point2> s = scene.strokePoints(p, buffer, &around);
        if (s.size() == 1) best = std::min(best, geom::distance(q, s[0]));
        for (std::size_t j = 1; j < s.size(); ++j)
          best = std::min(best, segDist(q, s[j - 1], s[j]) - p.width / 2);
        // The closing segment is added only for more than two points, since with two it would
        // repeat the one segment.
        if (p.closed && s.size() > 2) best = std::min(best, segDist(q, s.back(), s[0]));
        break;
      }
      case ScenePrim::Point:
        best = std::min(best, geom::distance(q, pts[p.a]));
        break;
      case ScenePrim::Arc: {
        const ArcGeom ag = arcOf(pts, p.a);
        std::vector<geom::Point2> line;
        arcPolyline(ag, chordsFor(ag.sweep), line);
        for (std::size_t j = 1; j < line.size(); ++j)
          best = std::min(best, segDist(q, line[j - 1], line[j]));
        break;
      }
      case ScenePrim::Fill:
      case ScenePrim::PatternFill: {
        // The fill's own edge is an edge; its inside counts apart.
        int rings = 0;
        // Each ring's edges count as edges for the distance. The number of rings holding q decides
        // "inside" by even-odd: q in an outer ring and a hole counts 2, which is outside.
        for (std::uint32_t r = 0; r < p.n; ++r) {
          auto [first, count] = scene.rings()[p.a + r];
          if (inRing(q, pts, first, count)) ++rings;
          for (std::uint32_t j = 0; j < count; ++j)
            best = std::min(best, segDist(q, pts[first + j], pts[first + (j + 1) % count]));
        }
        if (rings % 2) inside = true;
        break;
      }
      case ScenePrim::Text: {
        // The text's box is the item's box for a lone text.
        const geom::Box2 &b = it.box;
        // Each of dx and dy is 0 when q lies within the box on that axis, so a point inside the
        // text's box scores 0.
        const double dx = std::max({b.min.x - q.x, 0.0, q.x - b.max.x});
        const double dy = std::max({b.min.y - q.y, 0.0, q.y - b.max.y});
        best = std::min(best, std::hypot(dx, dy));
        break;
      }
      case ScenePrim::Lines:  // a hatch's pattern: its rings count
        break;
    }
  }
  // An item with no visible pieces keeps best at infinity, and ChoosePick weighs that against tol.
  return {std::max(0.0, best), inside};
}

}  // namespace

long pickItem(const DrawingScene &scene, geom::Point2 q, double tol) {
  geom::Box2 box{{q.x - tol, q.y - tol}, {q.x + tol, q.y + tol}};
  std::vector<std::size_t> near;
  // The index gives the items whose boxes meet the pick box, possibly in any order. They are
  // sorted so that hits[k] lines up with near[k], and so that ChoosePick can break ties toward the
  // item drawn last.
  for (auto id : scene.index().candidates(box)) near.push_back(static_cast<std::size_t>(id));
  // In drawing order, the item on top last.
  std::sort(near.begin(), near.end(),
            [&](std::size_t a, std::size_t b) { return scene.drawnBefore(a, b); });
  std::vector<PickHit> hits;
  hits.reserve(near.size());
  for (std::size_t i : near) hits.push_back(itemHit(scene, i, q));
  const long chosen = ChoosePick(hits, tol);
  // ChoosePick returns a position in hits, or a negative value for none. It is mapped back to the
  // scene item index.
  return chosen < 0 ? -1 : static_cast<long>(near[static_cast<std::size_t>(chosen)]);
}

std::optional<SnapPoint> findSnap(const Drawing &d, const DrawingScene &scene, geom::Point2 q,
                                  double tol, int osmode, bool onObject,
                                  std::optional<geom::Point2> from) {
  // A mode set of 0 or less, or one carrying the kSnapOff bit, snaps nothing.
  if (osmode <= 0 || (osmode & kSnapOff)) return std::nullopt;
  geom::Box2 box{{q.x - tol, q.y - tol}, {q.x + tol, q.y + tol}};
  std::vector<const Entity *> near;
  for (auto id : scene.index().candidates(box)) {
    std::size_t i = static_cast<std::size_t>(id);
    if (!scene.itemVisible(i)) continue;
    // Items whose handle does not resolve to an Entity are left out of the snap search.
    if (const auto *e = dynamic_cast<const Entity *>(d.handleToObject(scene.items()[i].handle)))
      near.push_back(e);
  }
  return findSnap(near, q, tol, osmode, onObject, from);
}

// ---------------------------------------------------------------------------
// DrawingView

DrawingView::DrawingView(QWidget *parent) : QWidget(parent) {
  GiveLargeBlocksBack();
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::CrossCursor);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(200, 150);
  view_.width = std::max(1, width());
  view_.height = std::max(1, height());
}

DrawingView::~DrawingView() = default;

void DrawingView::setDrawing(const Drawing *d) {
  // The old selection state holds item indices and handles of the previous scene, so it is dropped
  // before the new scene is built. Messages are sent before the zoom, which reads the new scene's
  // extents.
  drawing_ = d;
  selected_.clear();
  taken_.clear();
  shown_.clear();
  snap_.reset();
  scene_.build(d);
  tellSceneMessages();
  zoomExtents();
}

void DrawingView::tellSceneMessages() {
  for (const std::string &m : scene_.takeMessages()) emit sceneMessage(QString::fromStdString(m));
}

void DrawingView::refresh() {
  // The selection is kept by handle across the rebuild.
  const std::uint64_t before = scene_.generation();
  scene_.update(drawing_);
  tellSceneMessages();
  // The picture on the screen stays when nothing changed.
  if (scene_.generation() == before) return;
  // Handles are mapped again to the rebuilt scene's item indices, because an update may have moved
  // or killed items.
  highlightSelected();
  invalidate();
}

void DrawingView::refreshLayers() {
  if (drawing_) scene_.updateLayers(*drawing_);
  invalidate();
}

void DrawingView::invalidate() {
  // Setting dirty_ forces renderImage() on the next paint. A plain update() would only redraw the
  // overlays over the old image.
  dirty_ = true;
  update();
}

void DrawingView::setView(const ViewTransform &v) {
  view_ = v;
  // The size always comes from the widget, whatever size the given view carries.
  view_.width = std::max(1, width());
  view_.height = std::max(1, height());
  invalidate();
  emit viewChanged();
}

void DrawingView::zoomExtents() {
  geom::Box2 box = scene_.extents();
  if (!box.empty()) box = geom::viewBox(box.min, box.max, view_.worldRect());
  setView(ViewTransform::fit(box, std::max(1, width()), std::max(1, height())));
}

void DrawingView::zoomWindow(geom::Point2 a, geom::Point2 b, bool exact) {
  const geom::Box2 box = geom::viewBox(a, b, view_.worldRect());
  // With `exact` set, the box fills the window edge to edge (fill 1.0). Otherwise it keeps the 5%
  // margin.
  setView(ViewTransform::fit(box, std::max(1, width()), std::max(1, height()), exact ? 1.0 : 0.95));
}

void DrawingView::zoomAt(QPointF screen, double factor) {
  // The world point under the cursor is taken before the scale changes. The centre is then solved
  // from toWorld so that point stays put: with width 800, a cursor x of 600, world x 10 and a new
  // scale of 2, cx = 10 − (600 − 400)/2 = −90.
  geom::Point2 w = view_.toWorld(screen);
  ViewTransform v = view_;
  // The scale is clamped to [1e-9, 1e9] so repeated wheel turns cannot reach zero or infinity.
  v.scale = std::clamp(v.scale * factor, 1e-9, 1e9);
  // Keep the world point under the cursor.
  v.cx = w.x - (screen.x() - v.width / 2.0) / v.scale;
  v.cy = w.y + (screen.y() - v.height / 2.0) / v.scale;
  setView(v);
  emit viewChosen();
}

void DrawingView::beginPoint(std::optional<geom::Point2> base, bool rectangle) {
  mode_ = Mode::Point;
  base_ = base;
  rubberBox_ = rectangle;
  boxStart_.reset();
  // Only the overlays change when a mode begins, so the cached picture is kept.
  update();
}

void DrawingView::showPlaced(std::vector<geom::Point2> points) {
  placed_ = std::move(points);
  update();
}

void DrawingView::beginEntity() {
  mode_ = Mode::Entity;
  base_.reset();
  boxStart_.reset();
  update();
}

void DrawingView::beginSelection(std::function<bool(const Entity &)> filter) {
  mode_ = Mode::Select;
  base_.reset();
  boxStart_.reset();
  filter_ = std::move(filter);
  selected_.clear();
  taken_.clear();
  shown_.clear();
  // Clearing the highlight changes the rendered image, so this uses invalidate rather than update.
  invalidate();
}

void DrawingView::beginZoomWindow() {
  mode_ = Mode::ZoomWindow;
  boxStart_.reset();
  update();
}

void DrawingView::beginViewDrag(bool zoom) {
  mode_ = zoom ? Mode::DragZoom : Mode::DragPan;
  boxStart_.reset();
  snap_.reset();
  setCursor(zoom ? Qt::SizeVerCursor : Qt::OpenHandCursor);
  update();
}

void DrawingView::endInteraction() {
  // Only the drag modes set another cursor, in beginViewDrag, so only they restore the cross.
  if (mode_ == Mode::DragPan || mode_ == Mode::DragZoom) setCursor(Qt::CrossCursor);
  zoomFrom_.reset();
  mode_ = Mode::Idle;
  override_ = 0;
  base_.reset();
  placed_.clear();
  boxStart_.reset();
  snap_.reset();
  filter_ = nullptr;
  taken_.clear();
  shown_.clear();
  // The image is re-rendered only when a highlight was actually in it.
  if (!selected_.empty()) {
    selected_.clear();
    invalidate();
  }
  update();
}

std::vector<std::uint64_t> DrawingView::selection() const {
  std::vector<std::uint64_t> out;
  for (std::uint64_t h : taken_)
    if (scene_.itemOf(h) >= 0) out.push_back(h);
  return out;
}

void DrawingView::clearSelection() {
  taken_.clear();
  highlightSelected();
  emit selectionChanged(0);
}

void DrawingView::showSelected(std::vector<std::uint64_t> handles) {
  shown_ = std::move(handles);
  highlightSelected();
}

void DrawingView::highlightSelected() {
  // The highlight is the union of the taken and the shown handles, as item indices of the current
  // scene. Duplicates fold in the set.
  selected_.clear();
  for (const auto *list : {&taken_, &shown_})
    for (std::uint64_t h : *list) {
      const long i = scene_.itemOf(h);
      if (i >= 0) selected_.insert(static_cast<std::size_t>(i));
    }
  invalidate();
}

void DrawingView::selectBox(QPointF a, QPointF b, bool remove) {
  geom::Point2 wa = view_.toWorld(a), wb = view_.toWorld(b);
  geom::Box2 box;
  box.add(wa);
  box.add(wb);
  // The direction is judged in screen x from the first corner to the second: dragging leftward
  // makes a crossing, rightward or straight makes a window.
  bool crossing = b.x() < a.x();
  auto ids = crossing ? scene_.index().crossing(box) : scene_.index().window(box);
  // The box's members follow what was taken before, in drawing order.
  std::vector<std::size_t> found;
  for (auto id : ids) {
    std::size_t i = static_cast<std::size_t>(id);
    if (!scene_.itemVisible(i)) continue;
    if (filter_ && drawing_) {
      const auto *e =
          dynamic_cast<const Entity *>(drawing_->handleToObject(scene_.items()[i].handle));
      if (!e || !filter_(*e)) continue;
    }
    found.push_back(i);
  }
  // Sorting by item index keeps the order of the step and of the added handles independent of the
  // index's order.
  std::sort(found.begin(), found.end());
  QList<quint64> step;
  for (std::size_t i : found) {
    const std::uint64_t h = scene_.items()[i].handle;
    step.push_back(h);
    // A handle already taken is not added twice. Removing a handle that was never taken does
    // nothing, but every found handle still goes into the step.
    const auto at = std::find(taken_.begin(), taken_.end(), h);
    if (remove && at != taken_.end())
      taken_.erase(at);
    else if (!remove && at == taken_.end())
      taken_.push_back(h);
  }
  highlightSelected();
  emit selectionChanged(static_cast<int>(taken_.size()));
  emit selectionStep(step, remove);
}

void DrawingView::setFrames(int wipeoutFrame, int imageFrame) {
  // Unchanged values return early, so no re-render is started.
  if (wipeoutFrame == wipeoutFrame_ && imageFrame == imageFrame_) return;
  wipeoutFrame_ = wipeoutFrame;
  imageFrame_ = imageFrame;
  invalidate();
}

QImage DrawingView::renderImage() const {
  QImage img(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
  RenderOptions o;
  o.wipeoutFrame = wipeoutFrame_;
  o.imageFrame = imageFrame_;
  // The options point at selected_, which is only read during renderScene, within this call.
  o.highlighted = &selected_;
  ViewTransform v = view_;
  v.width = img.width();
  v.height = img.height();
  renderScene(img, scene_, v, o);
  return img;
}

void DrawingView::paintEvent(QPaintEvent *) {
  QPainter g(this);
  // During a pan, the image rendered at the press is shifted rather than rendered again. The
  // background fill covers the strip it uncovers.
  if (panning_) {
    // The picture moved with the mouse; what is drawn over it follows the view.
    g.fillRect(rect(), QColor::fromRgb(RenderOptions{}.background));
    g.drawImage(panShift_, cache_);
  } else {
    // A resize also re-renders, since the cache must match the widget's size.
    if (dirty_ || cache_.size() != size()) {
      cache_ = renderImage();
      dirty_ = false;
    }
    g.drawImage(0, 0, cache_);
  }
  // What the command has taken so far, joined.
  if (mode_ == Mode::Point && placed_.size() > 1) {
    QPolygonF line;
    for (const geom::Point2 &p : placed_) line << view_.toScreen(p.x, p.y);
    g.setPen(QPen(QColor(255, 220, 120), 0));
    g.drawPolyline(line);
  }
  // Rubber line (or box) from the base point.
  if (mode_ == Mode::Point && base_ && mouse_.x() >= 0) {
    // A negative mouse x means the cursor has left the widget (see leaveEvent), so nothing that
    // follows it is drawn.
    g.setPen(QPen(QColor(220, 220, 220), 0, Qt::DashLine));
    QPointF to = snap_ ? view_.toScreen(snap_->p.x, snap_->p.y) : mouse_;
    if (overlay) {
      g.save();
      overlay(g, view_, *base_, view_.toWorld(to));
      g.restore();
    }
    if (rubberBox_) {
      g.setBrush(Qt::NoBrush);
      g.drawRect(QRectF(view_.toScreen(base_->x, base_->y), to).normalized());
    } else {
      g.drawLine(view_.toScreen(base_->x, base_->y), to);
    }
  }
  // Window (solid, blue) or crossing (dashed, green) rectangle.
  if (boxStart_ && mouse_.x() >= 0) {
    const QPointF first = view_.toScreen(boxStart_->x, boxStart_->y);
    // Only a selection shows a crossing box. A zoom window is always drawn as a window.
    bool crossing = mouse_.x() < first.x() && mode_ == Mode::Select;
    QRectF r = QRectF(first, mouse_).normalized();
    g.setPen(QPen(QColor(230, 230, 230), 0, crossing ? Qt::DashLine : Qt::SolidLine));
    g.setBrush(crossing ? QColor(60, 160, 60, 60) : QColor(60, 90, 200, 60));
    g.drawRect(r);
    g.setBrush(Qt::NoBrush);
  }
  // Pick box.
  if ((mode_ == Mode::Entity || mode_ == Mode::Select) && !boxStart_ && mouse_.x() >= 0) {
    // The pick box is hidden while a window is being dragged. Its half size is pickBox_ pixels, so
    // its side is 2 · pickBox_.
    g.setPen(QPen(QColor(230, 230, 230), 0));
    g.drawRect(QRectF(mouse_.x() - pickBox_, mouse_.y() - pickBox_, 2 * pickBox_, 2 * pickBox_));
  }
  // The snap mark.
  if (snap_ && (mode_ == Mode::Point || mode_ == Mode::Entity)) {
    QPointF c = view_.toScreen(snap_->p.x, snap_->p.y);
    // Each mark is drawn 6 pixels from its centre, whatever the zoom.
    double r = 6;
    g.setPen(QPen(QColor(255, 200, 0), 2));
    g.setBrush(Qt::NoBrush);
    switch (snap_->mode) {
      case kSnapEnd:
        g.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
        break;
      case kSnapMid:
        g.drawPolygon(QPolygonF({QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() + r),
                                 QPointF(c.x(), c.y() - r)}));
        break;
      case kSnapCenter:
        g.drawEllipse(c, r, r);
        break;
      case kSnapNode:
        g.drawEllipse(c, r, r);
        g.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
        g.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
        break;
      case kSnapQuadrant:
        g.drawPolygon(QPolygonF({QPointF(c.x() - r, c.y()), QPointF(c.x(), c.y() - r),
                                 QPointF(c.x() + r, c.y()), QPointF(c.x(), c.y() + r)}));
        break;
      case kSnapIntersection:
        g.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
        g.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
        break;
      case kSnapInsertion:
        g.drawPolyline(QPolygonF({QPointF(c.x() - r, c.y() - r), QPointF(c.x(), c.y() - r),
                                  QPointF(c.x(), c.y()), QPointF(c.x() + r, c.y()),
                                  QPointF(c.x() + r, c.y() + r), QPointF(c.x() - r, c.y() + r),
                                  QPointF(c.x() - r, c.y() - r)}));
        break;
      default:  // nearest: an hourglass
        g.drawPolygon(QPolygonF({QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() - r),
                                 QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() + r)}));
        break;
    }
  }
}

void DrawingView::resizeEvent(QResizeEvent *) {
  // A view never given a real size, still 1 × 1, zooms to the extents on its first resize. Later
  // resizes keep the centre and the scale.
  bool first = view_.width <= 1 && view_.height <= 1;
  view_.width = std::max(1, width());
  view_.height = std::max(1, height());
  if (first) {
    zoomExtents();
    return;
  }
  invalidate();
  // The same centre and scale show more or less of the drawing: the view
  // kept for the drawing (and for U after ZOOM) is the one now shown.
  emit viewChanged();
}

void DrawingView::setSnapOverride(int m) {
  // The mark is worked out again at once, so it shows the new override before the mouse moves.
  override_ = m;
  // The mark where the cursor stands, before it moves.
  if (mouse_.x() >= 0)
    updateSnap(mouse_);
  else
    snap_.reset();
  update();
}

void DrawingView::updateSnap(QPointF screen) {
  snap_.reset();
  if (!drawing_) return;
  const geom::Point2 w = view_.toWorld(screen);
  // With an override at an entity prompt, the mark shows the override's snap on the entity the
  // pick box takes. Point modes are not used here.
  if (mode_ == Mode::Entity && override_) {
    // The override's snap on the entity a pick here takes.
    const long i = pickItem(scene_, w, pixels(pickBox_));
    if (i < 0) return;
    const std::uint64_t h = scene_.items()[static_cast<std::size_t>(i)].handle;
    if (const auto *e = dynamic_cast<const Entity *>(drawing_->handleToObject(h)))
      if (auto p = snapOnEntity(*e, w, override_)) snap_ = SnapPoint{override_, *p, h};
    return;
  }
  if (mode_ != Mode::Point) return;
  // Precedence: the override, then osmode_ when set (0 or more), then the drawing's running snaps.
  // The aperture is twice the pick box, turned into drawing units by pixels(): a pick box of 5 at
  // scale 2 is 2.5 units, so the aperture is 5.
  const int m = override_ ? override_ : osmode_ >= 0 ? osmode_ : drawing_->runningSnaps();
  // An override snaps on the object under the aperture, wherever it is hit.
  snap_ = findSnap(*drawing_, scene_, w, pixels(2 * pickBox_), m, override_ != 0, base_);
}

void DrawingView::mousePressEvent(QMouseEvent *ev) {
  setFocus();
  QPointF pos = ev->position();
  mouse_ = pos;
  // A left press starts a drag only in a drag mode. A middle press pans in any mode.
  const bool dragging =
      ev->button() == Qt::LeftButton && (mode_ == Mode::DragPan || mode_ == Mode::DragZoom);
  if (dragging && mode_ == Mode::DragZoom) {
    zoomFrom_ = pos;
    zoomView_ = view_;
    return;
  }
  if (ev->button() == Qt::MiddleButton || dragging) {
    panning_ = true;
    panButton_ = ev->button();
    panFrom_ = pos;
    panView_ = view_;
    panShift_ = QPointF();
    // The cache is brought up to date before the pan starts, because paintEvent only shifts it
    // while panning_ is set.
    if (dirty_ || cache_.size() != size()) {
      cache_ = renderImage();
      dirty_ = false;
    }
    return;
  }
  if (ev->button() == Qt::RightButton) {
    // The right button answers like Enter.
    emit enterPressed();
    return;
  }
  if (ev->button() != Qt::LeftButton) return;
  geom::Point2 w = view_.toWorld(pos);
  switch (mode_) {
    case Mode::Point: {
      updateSnap(pos);
      // The snap is taken again at the exact press position, so the point picked matches what the
      // mark would show there.
      geom::Point2 p = snap_ ? snap_->p.xy() : w;
      emit pointPicked(p.x, p.y);
      break;
    }
    case Mode::Entity: {
      long i = pickItem(scene_, w, pixels(pickBox_));
      if (i >= 0)
        emit entityPicked(scene_.items()[static_cast<std::size_t>(i)].handle, w.x, w.y);
      else
        emit entityMissed(w.x, w.y);
      break;
    }
    case Mode::Select: {
      if (boxStart_) {
        finishBox(pos, ev->modifiers() & Qt::ShiftModifier);
        break;
      }
      long i = pickItem(scene_, w, pixels(pickBox_));
      // A hit that the filter refuses neither selects nor begins a box. Only a miss starts a
      // window or crossing.
      bool ok = i >= 0;
      if (ok && filter_ && drawing_) {
        const auto *e = dynamic_cast<const Entity *>(
            drawing_->handleToObject(scene_.items()[static_cast<std::size_t>(i)].handle));
        ok = e && filter_(*e);
      }
      if (i >= 0 && ok) {
        const std::uint64_t h = scene_.items()[static_cast<std::size_t>(i)].handle;
        auto at = std::find(taken_.begin(), taken_.end(), h);
        const bool remove = ev->modifiers() & Qt::ShiftModifier;
        if (remove) {
          if (at != taken_.end()) taken_.erase(at);
        } else if (at == taken_.end()) {
          taken_.push_back(h);
        }
        highlightSelected();
        emit selectionChanged(static_cast<int>(taken_.size()));
        emit selectionStep({h}, remove);
      } else if (i < 0) {
        boxStart_ = w;  // a window or crossing begins
        update();
      }
      break;
    }
    case Mode::ZoomWindow:
      if (boxStart_) {
        QPointF first = view_.toScreen(boxStart_->x, boxStart_->y);
        boxStart_.reset();
        mode_ = Mode::Idle;
        // Corners within 2 pixels on either axis are treated as a click and cancel the zoom. The
        // mode goes back to Idle either way.
        if (std::fabs(pos.x() - first.x()) > 2 && std::fabs(pos.y() - first.y()) > 2) {
          zoomWindow(view_.toWorld(first), w);
          emit viewChosen();
        } else
          update();
      } else {
        boxStart_ = w;
      }
      break;
    case Mode::Idle:
    case Mode::DragPan:
    case Mode::DragZoom:
      break;
  }
}

void DrawingView::finishBox(QPointF second, bool remove) {
  const QPointF first = view_.toScreen(boxStart_->x, boxStart_->y);
  boxStart_.reset();
  // A second corner less than 1 pixel from the first, on both axes, selects nothing.
  if (std::fabs(second.x() - first.x()) < 1 && std::fabs(second.y() - first.y()) < 1) {
    update();
    return;
  }
  selectBox(first, second, remove);
}

void DrawingView::mouseMoveEvent(QMouseEvent *ev) {
  QPointF pos = ev->position();
  mouse_ = pos;
  if (panning_) {
    // The picture moves with the mouse; it is drawn again on release.
    panShift_ = pos - panFrom_;
    // view_ changes without setView, so there is no viewChanged and no re-render until release.
    // Moving the mouse 50 pixels right at scale 2 lowers cx by 25, so the drawing follows the
    // mouse.
    view_.cx = panView_.cx - panShift_.x() / view_.scale;
    view_.cy = panView_.cy + panShift_.y() / view_.scale;
    update();
    return;
  }
  if (zoomFrom_) {
    // The vertical travel is measured in half-heights. In a 600-pixel widget, moving 300 pixels up
    // doubles the scale and 300 down halves it. The centre stays at zoomView_'s.
    const double f = std::pow(2.0, (zoomFrom_->y() - pos.y()) / std::max(1.0, height() / 2.0));
    ViewTransform v = zoomView_;
    v.scale = std::clamp(zoomView_.scale * f, 1e-9, 1e9);
    // Unlike a pan, each step goes through setView, so every move re-renders and emits
    // viewChanged.
    setView(v);
    return;
  }
  cursor_ = view_.toWorld(pos);
  updateSnap(pos);
  emit cursorMoved(cursor_.x, cursor_.y);
  update();
}

void DrawingView::mouseReleaseEvent(QMouseEvent *ev) {
  if (ev->button() == Qt::LeftButton && zoomFrom_) {
    zoomFrom_.reset();
    emit viewChosen();
    return;
  }
  // Only the button that started the pan ends it. The release re-renders at the new view, and
  // viewChosen is emitted only when the mouse actually moved.
  if (ev->button() == panButton_ && panning_) {
    panning_ = false;
    invalidate();
    emit viewChanged();
    if (!panShift_.isNull()) emit viewChosen();
  }
}

void DrawingView::wheelEvent(QWheelEvent *ev) {
  // Qt reports 120 units for each standard wheel notch. One notch in gives the factor 1.25, one
  // notch out 1/1.25 = 0.8, and finer deltas give fractional powers.
  double steps = ev->angleDelta().y() / 120.0;
  if (steps == 0) return;
  zoomAt(ev->position(), std::pow(1.25, steps));
}

void DrawingView::keyPressEvent(QKeyEvent *ev) {
  switch (ev->key()) {
    case Qt::Key_Escape:
      // In a selection, Escape drops what was taken before the prompt hears escapePressed. A zoom
      // window is abandoned outright.
      if (mode_ == Mode::Select) {
        taken_.clear();
        highlightSelected();
      }
      boxStart_.reset();
      if (mode_ == Mode::ZoomWindow) mode_ = Mode::Idle;
      update();
      emit escapePressed();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      emit enterPressed();
      return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      emit historyPaged(ev->key() == Qt::Key_PageUp ? -1 : 1);
      return;
    default:
      break;
  }
  QString t = ev->text();
  // Only printable text goes to the command line. Other keys go to the QWidget handler.
  if (!t.isEmpty() && t.at(0).isPrint()) {
    emit textTyped(t);
    return;
  }
  QWidget::keyPressEvent(ev);
}

void DrawingView::leaveEvent(QEvent *) {
  // The −1 x hides the rubber line, the pick box and the window box until the cursor comes back.
  // The snap mark is dropped at once.
  mouse_ = QPointF(-1, -1);
  snap_.reset();
  update();
}

}  // namespace varnoth::cad
