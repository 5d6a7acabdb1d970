// The scene on paper: the vector paths and texts a print or a PDF is made of.

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "cad/commands/image_file.h"
#include "cad/view/aci.h"
#include "cad/view/drawing_view.h"
#include "cad/view/scene_geometry.h"
#include "cad/view/scene_paint.h"

namespace varnoth::cad {

namespace {

// The scene on paper: every piece in the view's rectangle on a layer shown and printed (the
// layer a block's piece on layer 0 takes from its reference) as vector paths and texts, in
// drawing order, fills first within each item; lines at
// their lineweight; black where the plot is monochrome or the colour is
// the screen's white.
class PaperPainter {
 public:
  PaperPainter(QPainter &g, const DrawingScene &scene, const ViewTransform &view,
               const PaperOptions &o)
      : g_(g), scene_(scene), view_(view), o_(o), pts_(scene.points()), s_(view.scale) {
    text_.family = o.fontFamily.isEmpty() ? drawingFontFamily() : o.fontFamily;
    text_.paper = true;
    text_.monochrome = o.monochrome;
  }

  void run() {
    const geom::Box2 &rect = rect_;
    const auto &items = scene_.items();
    g_.setRenderHint(QPainter::Antialiasing, true);
    for (std::uint32_t i : scene_.drawOrder()) {
      const SceneItem &it = items[i];
      if (!rect.intersects(it.box)) continue;
      for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k) {
        const ScenePrim &p = scene_.prims()[k];
        const SceneLayer &layer = scene_.layers()[static_cast<std::size_t>(p.layer)];
        if (!layer.visible || !layer.plotted) continue;
        if (p.role == ScenePrim::Raster && p.kind == ScenePrim::Fill)
          raster(it, p);
        else
          piece(it, p);
      }
    }
  }

 private:
  // A point on paper to a device pixel (at the plot's resolution, finer
  // than a printer's dot): whole numbers keep the file small.
  QPointF scr(const geom::Point2 &p) const {
    const QPointF q = view_.toScreen(p.x, p.y);
    return {std::round(q.x()), std::round(q.y())};
  }

  QColor colorOf(const ScenePrim &p) const {
    if (o_.monochrome) return Qt::black;
    const std::uint32_t rgb = scene_.rgbOf(p);
    // White and near-white (ACI 7 and the light greys) print black.
    if (qRed(rgb) + qGreen(rgb) + qBlue(rgb) > 3 * 230) return Qt::black;
    return QColor::fromRgb(rgb);
  }

  // A pen at the piece's lineweight (the default 0.25 mm), or as wide as a
  // wide polyline.
  QPen penOf(const ScenePrim &p, double widthUnits = 0) const {
    double mm = 0.25;
    if (o_.lineweights && p.lineweight >= 0) mm = std::max(0.05, p.lineweight / 100.0);
    if (!o_.lineweights) mm = 0.18;
    double w = widthUnits > 0 ? widthUnits * s_ : mm * o_.pixelsPerMm;
    QPen pen(colorOf(p), w, Qt::SolidLine, widthUnits > 0 ? Qt::FlatCap : Qt::RoundCap,
             widthUnits > 0 ? Qt::MiterJoin : Qt::RoundJoin);
    return pen;
  }

  void piece(const SceneItem &it, const ScenePrim &p) {
    switch (p.kind) {
      case ScenePrim::Fill:
        // A wipeout shows the paper.
        fill(p, p.role == ScenePrim::Mask ? QColor(Qt::white) : colorOf(p));
        break;
      case ScenePrim::PatternFill:
        // Pattern lines closer than a pen's width print as a tone.
        if (p.width * s_ < kMinPatternMm * o_.pixelsPerMm) {
          QColor tone = colorOf(p);
          tone.setAlphaF(0.35);
          fill(p, tone);
        }
        break;
      case ScenePrim::Stroke:
        if ((p.role == ScenePrim::WipeoutFrame && o_.wipeoutFrame != 1) ||
            (p.role == ScenePrim::ImageFrame && o_.imageFrame != 1))
          break;
        if (const auto q = scene_.strokePoints(p, arc_, &rect_); !q.empty())
          line(p, q.data(), static_cast<std::uint32_t>(q.size()), p.closed, p.width, p.restart);
        break;
      case ScenePrim::Arc: {
        const ArcGeom ag = arcOf(pts_, p.a);
        arcPolyline(ag, arcChords(ag.sweep, ag.radius() * s_), arc_);
        line(p, arc_.data(), static_cast<std::uint32_t>(arc_.size()), false, 0, false);
        break;
      }
      case ScenePrim::Lines: {
        if (p.width * s_ < kMinPatternMm * o_.pixelsPerMm) break;  // printed as a tone
        QPainterPath path;
        const auto &pp = scene_.patternPoints();
        for (std::uint32_t j = 0; j + 1 < p.n; j += 2) {
          path.moveTo(scr(pp[p.a + j]));
          path.lineTo(scr(pp[p.a + j + 1]));
        }
        stroke(path, penOf(p));
        break;
      }
      case ScenePrim::Text:
        flush();
        text_.drawWithin(g_, scene_.texts()[p.a], colorOf(p), view_,
                         scene_.textClip(it.handle, p.clip));
        break;
      case ScenePrim::Point: {
        const double markPx = scene_.pdsize > 0   ? scene_.pdsize * s_
                              : scene_.pdsize < 0 ? -scene_.pdsize / 100.0 * view_.height
                                                  : 0.05 * view_.height;
        flush();
        const QPen pen = penOf(p);
        drawPointMark(g_, scr(pts_[p.a]), scene_.pdmode, markPx, pen.color().rgb() & 0xFFFFFF);
        break;
      }
    }
  }

  // An image's pixels on paper inside its clip outline; a file not found
  // prints nothing (its frame prints as IMAGEFRAME says).
  void raster(const SceneItem &it, const ScenePrim &p) {
    const SceneRaster *r = RasterOf(scene_, scene_.prims(), it, p);
    if (!r) return;
    flush();
    if (PaintRaster(g_, *r, ringsPath(p), s_, view_.width / 2.0 - view_.cx * s_,
                    view_.height / 2.0 + view_.cy * s_, 0xFFFFFFFFu))
      return;
    std::string why = "找不到图像文件";
    if (!r->file.empty()) ReadImageFile(r->file, &why);
    const std::string note = "图像“" + r->name + "”未打印：" + why + "。";
    if (std::find(leftOut.begin(), leftOut.end(), note) == leftOut.end()) leftOut.push_back(note);
  }

  QPainterPath ringsPath(const ScenePrim &p) const {
    return RingsPath(scene_, p, [this](const geom::Point2 &q) { return scr(q); });
  }

  void fill(const ScenePrim &p, const QColor &c) {
    flush();
    g_.fillPath(ringsPath(p), c);
  }

  // A line through world points, dashed by its linetype where the pattern
  // is long enough on paper to be seen.
  void line(const ScenePrim &p, const geom::Point2 *q, std::uint32_t n, bool closed, double width,
            bool restart) {
    QPainterPath path;
    const SceneLinetype *lt = p.linetype ? &scene_.linetypes()[p.linetype] : nullptr;
    std::vector<SceneText> marks;
    if (lt && lt->length * s_ >= kMinPatternMm * o_.pixelsPerMm && n > 1) {
      DashWalker w(lt->dashes, 1, 200000);
      if (!lt->marks.empty())
        w.onElement = [&](std::size_t k, geom::Point2 at, geom::Point2 d) {
          addLinetypeMarks(*lt, k, at, d, marks);
        };
      auto seg = [&](geom::Point2 a, geom::Point2 b) {
        if (restart) w.restart();
        w.segment(
            a, b,
            [&](geom::Point2 u, geom::Point2 v) {
              path.moveTo(scr(u));
              path.lineTo(scr(v));
            },
            [&](geom::Point2 u) {
              path.moveTo(scr(u));
              path.lineTo(scr(u));
            });
      };
      for (std::uint32_t j = 1; j < n; ++j) seg(q[j - 1], q[j]);
      if (closed && n > 2) seg(q[n - 1], q[0]);
    } else {
      path.moveTo(scr(q[0]));
      for (std::uint32_t j = 1; j < n; ++j) path.lineTo(scr(q[j]));
      if (closed && n > 2) path.closeSubpath();
      if (n == 1) path.lineTo(scr(q[0]));
    }
    stroke(path, penOf(p, width));
    if (!marks.empty()) {
      flush();
      for (const SceneText &t : marks) text_.draw(g_, t, colorOf(p), view_);
    }
  }

  // Lines go out together while their pen stays the same: one path in the
  // file for many pieces.
  void stroke(const QPainterPath &path, const QPen &pen) {
    if (pending_.elementCount() > 0 && !(pen == pendingPen_)) flush();
    pendingPen_ = pen;
    pending_.addPath(path);
    if (pending_.elementCount() > 20000) flush();
  }

 public:
  // What the paper does not show, said once each: the images whose pixels
  // could not be had.
  std::vector<std::string> leftOut;

  void flush() {
    if (pending_.elementCount() == 0) return;
    g_.strokePath(pending_, pendingPen_);
    pending_.clear();
  }

 private:
  // A linetype shorter than this on paper prints continuous.
  static constexpr double kMinPatternMm = 0.5;

  QPainter &g_;
  const DrawingScene &scene_;
  const ViewTransform &view_;
  const PaperOptions &o_;
  const std::vector<geom::Point2> &pts_;
  const double s_;
  std::vector<geom::Point2> arc_;
  // The part plotted; lines without end are drawn across it.
  const geom::Box2 rect_ = o_.window.empty() ? view_.worldRect() : o_.window;
  TextPainter text_;
  QPainterPath pending_;
  QPen pendingPen_;
};
}  // namespace

std::vector<std::string> paintScene(QPainter &g, const DrawingScene &scene,
                                    const ViewTransform &view, const PaperOptions &options) {
  PaperPainter painter(g, scene, view, options);
  painter.run();
  painter.flush();
  return std::move(painter.leftOut);
}

}  // namespace varnoth::cad
