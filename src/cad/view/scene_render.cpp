#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <set>
#include <span>
#include <vector>

#include "cad/view/drawing_view.h"
#include "cad/view/scene_geometry.h"
#include "cad/view/scene_paint.h"

namespace varnoth::cad {

// ---------------------------------------------------------------------------
// Rendering

QString drawingFontFamily() {
  static const QString family = [] {
    const QStringList candidates{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                                 QStringLiteral("WenQuanYi Micro Hei"),
                                 QStringLiteral("Noto Serif CJK SC"),
                                 QStringLiteral("AR PL UMing CN")};
    const QStringList have = QFontDatabase::families();
    for (const QString &c : candidates)
      if (have.contains(c)) return c;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  }();
  return family;
}

namespace {

// One-pixel lines and dots written straight into a 32-bit image: far
// quicker than the paint engine for the many short pieces of a map.
class PixelCanvas {
 public:
  explicit PixelCanvas(QImage &img)
      : bits_(reinterpret_cast<std::uint32_t *>(img.bits())),
        stride_(img.bytesPerLine() / 4),
        w_(img.width()),
        h_(img.height()) {}

  void dot(double x, double y, std::uint32_t rgb) {
    int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    if (ix >= 0 && iy >= 0 && ix < w_ && iy < h_)
      bits_[static_cast<std::size_t>(iy) * static_cast<std::size_t>(stride_) +
            static_cast<std::size_t>(ix)] = 0xFF000000u | rgb;
  }

  void line(double x0, double y0, double x1, double y1, std::uint32_t rgb) {
    // Clip to the image (Liang–Barsky), then step along the longer axis.
    const double xmax = w_ - 0.001, ymax = h_ - 0.001;
    // Most pieces lie wholly inside: no clipping then.
    if (x0 >= 0 && y0 >= 0 && x1 >= 0 && y1 >= 0 && x0 <= xmax && x1 <= xmax && y0 <= ymax &&
        y1 <= ymax) {
      run(x0, y0, x1, y1, 0xFF000000u | rgb);
      return;
    }
    double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
    auto clip = [&](double p, double q) {
      if (p == 0) return q >= 0;
      double r = q / p;
      if (p < 0) {
        if (r > t1) return false;
        if (r > t0) t0 = r;
      } else {
        if (r < t0) return false;
        if (r < t1) t1 = r;
      }
      return true;
    };
    if (!clip(-dx, x0) || !clip(dx, xmax - x0) || !clip(-dy, y0) || !clip(dy, ymax - y0)) return;
    run(x0 + t0 * dx, y0 + t0 * dy, x0 + t1 * dx, y0 + t1 * dy, 0xFF000000u | rgb);
  }

 private:
  // A line whose ends lie inside the image: one pixel for each column (or
  // row, along its longer axis) from the first end's to the last's, the
  // other coordinate taken at the pixel's middle and stepped in fixed point
  // (16 fractional bits; plain truncation floors there). Counting the
  // pixels from the ends' own pixels, not from the length, leaves no gap
  // where the ends' fractions add up past a whole pixel.
  void run(double ax, double ay, double bx, double by, std::uint32_t c) {
    const bool alongX = std::fabs(bx - ax) >= std::fabs(by - ay);
    const double u0 = alongX ? ax : ay, u1 = alongX ? bx : by;
    const double v0 = alongX ? ay : ax, v1 = alongX ? by : bx;
    const long i0 = static_cast<long>(std::floor(u0)), i1 = static_cast<long>(std::floor(u1));
    const long dir = i1 >= i0 ? 1 : -1, n = (i1 - i0) * dir;
    const double slope = u1 != u0 ? (v1 - v0) / (u1 - u0) : 0;
    const double lo = std::min(v0, v1), hi = std::max(v0, v1);
    // The other coordinate at a pixel's middle, kept within the line's ends.
    auto at = [&](long i) { return std::clamp(v0 + (i + 0.5 - u0) * slope, lo, hi); };
    auto dot = [&](long i, double v) {
      const long f = static_cast<long>(std::floor(v));
      alongX ? put(i, f, c) : put(f, i, c);
    };
    dot(i0, at(i0));
    if (n == 0) return;
    long fv = static_cast<long>(at(i0 + dir) * 65536.0);
    const long step = static_cast<long>(slope * dir * 65536.0);
    for (long k = 1, i = i0 + dir; k < n; ++k, i += dir, fv += step)
      alongX ? put(i, fv >> 16, c) : put(fv >> 16, i, c);
    dot(i1, at(i1));
  }

  void put(long ix, long iy, std::uint32_t c) {
    // Rounding in the steps may reach one pixel past an edge.
    if (static_cast<unsigned long>(ix) < static_cast<unsigned long>(w_) &&
        static_cast<unsigned long>(iy) < static_cast<unsigned long>(h_))
      bits_[static_cast<std::size_t>(iy) * static_cast<std::size_t>(stride_) +
            static_cast<std::size_t>(ix)] = c;
  }

  std::uint32_t *bits_;
  int stride_, w_, h_;
};

// One frame: the visible items in drawing order, each piece painted over
// all drawn before it, as CAD draws (a fill hides the lines and texts of the
// entities before it, a wipeout or an image everything before it); thin
// pieces go straight into the pixels, then the selection over everything.
class FrameRenderer {
 public:
  FrameRenderer(QImage &image, const DrawingScene &scene, const ViewTransform &view,
                const RenderOptions &options)
      : image_(image),
        scene_(scene),
        view_(view),
        options_(options),
        items_(scene.items()),
        prims_(scene.prims()),
        pts_(scene.points()),
        layers_(scene.layers()),
        s_(view.scale),
        ox_(view.width / 2.0 - view.cx * view.scale),
        oy_(view.height / 2.0 + view.cy * view.scale),
        reach_(grown(view.worldRect())) {}

  void run() {
    image_.fill(QColor::fromRgb(options_.background));
    if (items_.empty()) return;
    collectShown();
    // The pixels are taken before the painter starts, so that both write the
    // same image.
    PixelCanvas px(image_);
    QPainter g(&image_);
    g.setRenderHint(QPainter::Antialiasing, false);
    textPainter_.family = options_.fontFamily.isEmpty() ? drawingFontFamily() : options_.fontFamily;
    markPx_ = scene_.pdsize > 0   ? scene_.pdsize * s_
              : scene_.pdsize < 0 ? -scene_.pdsize / 100.0 * view_.height
                                  : 0.05 * view_.height;
    for (std::uint32_t i : shown_) drawItem(g, px, i);
    drawHighlighted(g);
  }

 private:
  static constexpr double kMinPx = 1.5;
  // A linetype whose pattern is shorter than this on the screen draws
  // continuous.
  static constexpr double kMinPatternPx = 4;
  // Dashes and dots drawn at most per piece.
  static constexpr std::size_t kMaxDashes = 100000;

  QPointF scr(const geom::Point2 &p) const { return QPointF(ox_ + p.x * s_, oy_ - p.y * s_); }
  bool shown(const ScenePrim &p) const {
    return layers_[static_cast<std::size_t>(p.layer)].visible;
  }
  bool tiny(const SceneItem &it) const {
    return (it.box.max.x - it.box.min.x) * s_ < kMinPx &&
           (it.box.max.y - it.box.min.y) * s_ < kMinPx;
  }

  // The items to draw in drawing order: from the index, or every item when
  // the view shows most of the drawing (a scan is then cheaper).
  void collectShown() {
    const geom::Box2 rect = view_.worldRect();
    const geom::Box2 &ext = scene_.extents();
    double extArea = (ext.max.x - ext.min.x) * (ext.max.y - ext.min.y);
    double ix0 = std::max(rect.min.x, ext.min.x), ix1 = std::min(rect.max.x, ext.max.x);
    double iy0 = std::max(rect.min.y, ext.min.y), iy1 = std::min(rect.max.y, ext.max.y);
    double area = (ix1 > ix0 && iy1 > iy0) ? (ix1 - ix0) * (iy1 - iy0) : 0;
    if (extArea <= 0 || area > 0.3 * extArea) {
      shown_.reserve(items_.size());
      if (scene_.reordered()) {
        for (std::uint32_t i : scene_.drawOrder())
          if (rect.intersects(items_[i].box)) shown_.push_back(i);
      } else {
        for (std::size_t i = 0; i < items_.size(); ++i)
          if (rect.intersects(items_[i].box)) shown_.push_back(static_cast<std::uint32_t>(i));
      }
    } else {
      auto ids = scene_.index().candidates(rect);
      scene_.sortByDrawOrder(ids);
      for (auto id : ids) shown_.push_back(static_cast<std::uint32_t>(id));
    }
  }

  // Whether a frame is hidden by its variable.
  bool frameHidden(const ScenePrim &p) const {
    return (p.role == ScenePrim::WipeoutFrame && options_.wipeoutFrame == 0) ||
           (p.role == ScenePrim::ImageFrame && options_.imageFrame == 0);
  }

  // One item's pieces in their order: fills, wide strokes, images, wipeouts'
  // masks and texts with the painter, the rest straight into the pixels.
  void drawItem(QPainter &g, PixelCanvas &px, std::uint32_t i) {
    const SceneItem &it = items_[i];
    const bool selected = options_.highlighted && options_.highlighted->count(i);
    if (selected) highlighted_.push_back(i);
    if (tiny(it)) {
      tinyItem(g, px, it);
      return;
    }
    for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k) {
      const ScenePrim &p = prims_[k];
      if (!shown(p) || frameHidden(p)) continue;
      if (p.role == ScenePrim::Mask) {
        fillPath(g, p, qcolor(options_.background));
        continue;
      }
      if (p.role == ScenePrim::Raster) {
        drawRaster(g, it, p);
        continue;
      }
      switch (p.kind) {
        case ScenePrim::Fill:
          drawFill(g, p);
          if (selected) drawFillSelected(g, p);
          break;
        case ScenePrim::PatternFill:
          // Too dense to show its lines: a tone of its colour.
          if (p.width * s_ < kMinPatternPx) drawFill(g, p);
          break;
        case ScenePrim::Stroke:
          if (p.width * s_ >= kMinPx)
            drawWideStroke(g, p);
          else
            thinStroke(px, p);
          break;
        case ScenePrim::Text:
          if (p.width * s_ >= 4)
            textPainter_.drawWithin(g, scene_.texts()[p.a], qcolor(scene_.rgbOf(p)), view_,
                                    scene_.textClip(it.handle, p.clip));
          else
            smallText(px, p);
          break;
        case ScenePrim::Arc:
          thinArc(px, p);
          break;
        case ScenePrim::Point:
          drawMark(g, p);
          break;
        case ScenePrim::Lines:
          thinLines(px, p);
          break;
      }
      // The text elements of a complex linetype, with their line.
      if (!lineTexts_.empty()) {
        for (const auto &[t, rgb] : lineTexts_) textPainter_.draw(g, t, qcolor(rgb), view_);
        lineTexts_.clear();
      }
    }
  }

  // An image's pixels inside its clip outline; a file not found shows the
  // outline and the file's name.
  void drawRaster(QPainter &g, const SceneItem &it, const ScenePrim &p) {
    const SceneRaster *r = RasterOf(scene_, prims_, it, p);
    if (!r) return;
    const QPainterPath clip = ringsPath(p);
    if (PaintRaster(g, *r, clip, s_, ox_, oy_, options_.background)) return;
    g.setPen(QPen(qcolor(scene_.rgbOf(p)), 0));
    g.setBrush(Qt::NoBrush);
    g.drawPath(clip);
    g.drawText(clip.boundingRect().adjusted(4, 4, -4, -4),
               Qt::AlignLeft | Qt::AlignBottom | Qt::TextWrapAnywhere,
               QString::fromStdString(r->name));
  }

  void drawFill(QPainter &g, const ScenePrim &p) {
    QColor c = qcolor(scene_.rgbOf(p));
    // A pattern too dense to show its lines: a tone of its colour.
    if (p.kind == ScenePrim::PatternFill) c.setAlpha(96);
    fillPath(g, p, c);
  }

  QPainterPath ringsPath(const ScenePrim &p) const {
    return RingsPath(scene_, p, [this](const geom::Point2 &q) { return scr(q); });
  }

  void fillPath(QPainter &g, const ScenePrim &p, const QColor &c) {
    g.setPen(Qt::NoPen);
    g.setBrush(QBrush(c));
    g.drawPath(ringsPath(p));
  }

  void drawWideStroke(QPainter &g, const ScenePrim &p) {
    const std::span<const geom::Point2> q = scene_.strokePoints(p, strokePts_, &reach_);
    const auto n = static_cast<std::uint32_t>(q.size());
    if (const SceneLinetype *lt = linetypeShown(p); lt && n > 1) {
      // The dashes of a wide line, each as wide as the line.
      QPainterPath path;
      DashWalker w(lt->dashes, s_, kMaxDashes);
      auto seg = [&](const geom::Point2 &a, const geom::Point2 &b) {
        if (p.restart) w.restart();
        const QPointF sa = scr(a), sb = scr(b);
        w.segment(
            {sa.x(), sa.y()}, {sb.x(), sb.y()},
            [&](geom::Point2 u, geom::Point2 v) {
              path.moveTo(u.x, u.y);
              path.lineTo(v.x, v.y);
            },
            [&](geom::Point2 u) {
              path.moveTo(u.x, u.y);
              path.lineTo(u.x, u.y);
            });
      };
      for (std::uint32_t j = 1; j < n; ++j) seg(q[j - 1], q[j]);
      if (p.closed && n > 2) seg(q[n - 1], q[0]);
      g.strokePath(path, QPen(qcolor(scene_.rgbOf(p)), p.width * s_, Qt::SolidLine, Qt::FlatCap,
                              Qt::MiterJoin));
      return;
    }
    QPolygonF poly;
    poly.reserve(static_cast<int>(n));
    for (const geom::Point2 &w : q) poly.push_back(scr(w));
    g.setPen(
        QPen(qcolor(scene_.rgbOf(p)), p.width * s_, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    g.setBrush(Qt::NoBrush);
    if (p.closed)
      g.drawPolygon(poly);
    else
      g.drawPolyline(poly);
  }

  // One dot in the colour of its first shown piece.
  void tinyItem(QPainter &g, PixelCanvas &px, const SceneItem &it) {
    for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k) {
      const ScenePrim &p = prims_[k];
      if (!shown(p)) continue;
      if (p.kind == ScenePrim::Point) {  // a point keeps its mark's size
        drawMark(g, p);
        return;
      }
      px.dot(ox_ + (it.box.min.x + it.box.max.x) / 2 * s_,
             oy_ - (it.box.min.y + it.box.max.y) / 2 * s_, scene_.rgbOf(p));
      return;
    }
  }

  // The linetype a piece shows at this view: none where it is continuous
  // or its pattern too fine to see (as CAD programs draw it).
  const SceneLinetype *linetypeShown(const ScenePrim &p) const {
    if (p.linetype == 0) return nullptr;
    const SceneLinetype &lt = scene_.linetypes()[p.linetype];
    return lt.length * s_ >= kMinPatternPx ? &lt : nullptr;
  }

  // A thin line through screen points with a linetype's dashes; the
  // pattern moves on over segments out of sight without drawing them.
  void dashedLine(PixelCanvas &px, const SceneLinetype &lt, const geom::Point2 *q, std::size_t n,
                  bool closed, bool restart, std::uint32_t rgb) {
    DashWalker w(lt.dashes, s_, kMaxDashes);
    // Text elements large enough to read, drawn with the texts.
    std::vector<SceneText> marks;
    if (!lt.marks.empty() && lt.marks.front().height * s_ >= 4)
      w.onElement = [&](std::size_t k, geom::Point2 p, geom::Point2 d) {
        addLinetypeMarks(lt, k, view_.toWorld(QPointF(p.x, p.y)), {d.x, -d.y}, marks);
      };
    const double xmax = view_.width, ymax = view_.height;
    auto seg = [&](geom::Point2 a, geom::Point2 b) {
      if (restart) w.restart();
      if (std::max(a.x, b.x) < 0 || std::max(a.y, b.y) < 0 || std::min(a.x, b.x) > xmax ||
          std::min(a.y, b.y) > ymax) {
        w.skip(geom::distance(a, b));
        return;
      }
      w.segment(
          a, b, [&](geom::Point2 u, geom::Point2 v) { px.line(u.x, u.y, v.x, v.y, rgb); },
          [&](geom::Point2 u) { px.dot(u.x, u.y, rgb); });
    };
    for (std::size_t j = 1; j < n; ++j) seg(q[j - 1], q[j]);
    if (closed && n > 2) seg(q[n - 1], q[0]);
    for (SceneText &t : marks) lineTexts_.emplace_back(std::move(t), rgb);
  }

  void dashedStroke(PixelCanvas &px, const ScenePrim &p, const SceneLinetype &lt) {
    screenPts_.clear();
    for (const geom::Point2 &w : scene_.strokePoints(p, strokePts_, &reach_))
      screenPts_.push_back({ox_ + w.x * s_, oy_ - w.y * s_});
    dashedLine(px, lt, screenPts_.data(), screenPts_.size(), p.closed, p.restart, scene_.rgbOf(p));
  }

  void thinStroke(PixelCanvas &px, const ScenePrim &p) {
    if (const SceneLinetype *lt = linetypeShown(p); lt && p.n > 1) {
      dashedStroke(px, p, *lt);
      return;
    }
    const double s = s_, ox = ox_, oy = oy_;
    std::uint32_t rgb = scene_.rgbOf(p);
    const std::span<const geom::Point2> q = scene_.strokePoints(p, strokePts_, &reach_);
    const auto n = static_cast<std::uint32_t>(q.size());
    if (n == 0) return;
    double x0 = ox + q[0].x * s, y0 = oy - q[0].y * s;
    if (n == 1) {
      px.dot(x0, y0, rgb);
      return;
    }
    double fx = x0, fy = y0;
    for (std::uint32_t j = 1; j < n; ++j) {
      double x1 = ox + q[j].x * s, y1 = oy - q[j].y * s;
      // Points closer than a pixel to the last one drawn add nothing.
      if (j + 1 < n && std::fabs(x1 - x0) < 0.8 && std::fabs(y1 - y0) < 0.8) continue;
      px.line(x0, y0, x1, y1, rgb);
      x0 = x1;
      y0 = y1;
    }
    if (p.closed) px.line(x0, y0, fx, fy, rgb);
  }

  // Separate line pieces (a pattern hatch's lines), where they lie apart
  // enough to be seen.
  void thinLines(PixelCanvas &px, const ScenePrim &p) const {
    if (p.width * s_ < kMinPatternPx) return;
    const double s = s_, ox = ox_, oy = oy_;
    const std::uint32_t rgb = scene_.rgbOf(p);
    const geom::Point2 *q = &scene_.patternPoints()[p.a];
    for (std::uint32_t j = 0; j + 1 < p.n; j += 2)
      px.line(ox + q[j].x * s, oy - q[j].y * s, ox + q[j + 1].x * s, oy - q[j + 1].y * s, rgb);
  }

  // A text too small to read: a line along each of its lines.
  void smallText(PixelCanvas &px, const ScenePrim &p) {
    const SceneText &t = scene_.texts()[p.a];
    const std::uint32_t own = scene_.rgbOf(p);
    const std::uint32_t end = p.n + 2 * textDashes(t);
    for (std::uint32_t k = p.n; k < end; k += 2) {
      // Each piece in its run's colour.
      std::uint32_t rgb = own;
      if (t.dashColors)
        if (const std::uint32_t c = (*t.dashColors)[(k - p.n) / 2]) {
          ScenePrim colored = p;
          colored.color = c;
          rgb = scene_.rgbOf(colored);
        }
      const geom::Point2 &a = pts_[k], &b = pts_[k + 1];
      QPointF sa = scr(a), sb = scr(b);
      if (geom::distance(a, b) * s_ < 1)
        px.dot(sa.x(), sa.y(), rgb);
      else
        px.line(sa.x(), sa.y(), sb.x(), sb.y(), rgb);
    }
  }

  void thinArc(PixelCanvas &px, const ScenePrim &p) {
    const ArcGeom ag = arcOf(pts_, p.a);
    arcPolyline(ag, arcChords(ag.sweep, ag.radius() * s_), arcPts_);
    const std::uint32_t rgb = scene_.rgbOf(p);
    if (const SceneLinetype *lt = linetypeShown(p)) {
      for (auto &q : arcPts_) q = {ox_ + q.x * s_, oy_ - q.y * s_};
      dashedLine(px, *lt, arcPts_.data(), arcPts_.size(), false, false, rgb);
      return;
    }
    double x0 = ox_ + arcPts_[0].x * s_, y0 = oy_ - arcPts_[0].y * s_;
    for (std::size_t j = 1; j < arcPts_.size(); ++j) {
      double x1 = ox_ + arcPts_[j].x * s_, y1 = oy_ - arcPts_[j].y * s_;
      px.line(x0, y0, x1, y1, rgb);
      x0 = x1;
      y0 = y1;
    }
  }

  void drawMark(QPainter &g, const ScenePrim &p) {
    drawPointMark(g, scr(pts_[p.a]), scene_.pdmode, markPx_, scene_.rgbOf(p));
  }

  // A selected filled area: a screen of dots over it, as CAD shows it (a
  // dashed outline in its own colour would vanish into the fill). Painted with
  // the fill, so that the lines crossing it are drawn over the dots and do not
  // look selected themselves.
  void drawFillSelected(QPainter &g, const ScenePrim &p) {
    const QColor fill = qcolor(scene_.rgbOf(p));
    const QColor dots = fill.lightness() > 127 ? QColor(Qt::black) : QColor(Qt::white);
    g.setPen(QPen(dots, 1, Qt::DashLine));
    g.setBrush(QBrush(dots, Qt::Dense6Pattern));
    g.drawPath(ringsPath(p));
  }

  // The selection, dashed over the drawing (filled areas are dotted with
  // their fill).
  void drawHighlighted(QPainter &g) {
    for (std::size_t i : highlighted_) {
      const SceneItem &it = items_[i];
      for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k) {
        const ScenePrim &p = prims_[k];
        if (!shown(p)) continue;
        // A fill's dots lie on it, under the rest; an image or a wipeout shows
        // its outline dashed.
        if (p.kind == ScenePrim::Fill && p.role != ScenePrim::Raster && p.role != ScenePrim::Mask)
          continue;
        QPen pen(qcolor(scene_.rgbOf(p)), 2, Qt::DashLine);
        g.setPen(pen);
        g.setBrush(Qt::NoBrush);
        outline(g, p);
      }
      if (it.primEnd > it.primBegin &&
          std::any_of(prims_.begin() + it.primBegin, prims_.begin() + it.primEnd,
                      [](const ScenePrim &p) { return p.kind == ScenePrim::Text; })) {
        QPen pen(QColor(200, 200, 200), 1, Qt::DashLine);
        g.setPen(pen);
        g.drawRect(QRectF(scr({it.box.min.x, it.box.max.y}), scr({it.box.max.x, it.box.min.y})));
      }
    }
  }

  // A piece's lines with the painter's pen.
  void outline(QPainter &g, const ScenePrim &p) {
    if (p.kind == ScenePrim::Arc) {
      const ArcGeom ag = arcOf(pts_, p.a);
      arcPolyline(ag, arcChords(ag.sweep, ag.radius() * s_), arcPts_);
      QPolygonF poly;
      for (const auto &q : arcPts_) poly.push_back(scr(q));
      g.drawPolyline(poly);
    } else if (p.kind == ScenePrim::Stroke) {
      QPolygonF poly;
      for (const geom::Point2 &w : scene_.strokePoints(p, strokePts_, &reach_))
        poly.push_back(scr(w));
      if (p.closed)
        g.drawPolygon(poly);
      else
        g.drawPolyline(poly);
    } else if (p.kind == ScenePrim::Fill || p.kind == ScenePrim::PatternFill) {
      for (std::uint32_t r = 0; r < p.n; ++r) {
        auto [first, count] = scene_.rings()[p.a + r];
        QPolygonF poly;
        for (std::uint32_t j = 0; j < count; ++j) poly.push_back(scr(pts_[first + j]));
        g.drawPolygon(poly);
      }
    }
  }

  QImage &image_;
  const DrawingScene &scene_;
  const ViewTransform &view_;
  const RenderOptions &options_;
  const std::vector<SceneItem> &items_;
  const std::vector<ScenePrim> &prims_;
  const std::vector<geom::Point2> &pts_;
  const std::vector<SceneLayer> &layers_;
  const double s_, ox_, oy_;
  std::vector<std::uint32_t> shown_;
  std::vector<geom::Point2> arcPts_, screenPts_, strokePts_;
  // Where lines without end are drawn to: a little past the view's edges.
  geom::Box2 reach_;
  static geom::Box2 grown(geom::Box2 b) {
    const geom::Point2 margin = geom::boxSize(b) * 0.05;
    return {b.min - margin, b.max + margin};
  }
  std::vector<std::size_t> highlighted_;
  double markPx_ = 0;
  TextPainter textPainter_;
  std::vector<std::pair<SceneText, std::uint32_t>> lineTexts_;  // linetypes' text elements
};
}  // namespace

void renderScene(QImage &image, const DrawingScene &scene, const ViewTransform &view,
                 const RenderOptions &options) {
  if (image.format() != QImage::Format_RGB32 &&
      image.format() != QImage::Format_ARGB32_Premultiplied &&
      image.format() != QImage::Format_ARGB32) {
    QImage tmp(image.size(), QImage::Format_RGB32);
    renderScene(tmp, scene, view, options);
    QPainter g(&image);
    g.drawImage(0, 0, tmp);
    return;
  }
  FrameRenderer(image, scene, view, options).run();
}

}  // namespace varnoth::cad
