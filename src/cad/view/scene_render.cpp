#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>

#include "cad/view/aci.h"
#include "cad/view/drawing_view.h"
#include "cad/view/scene_geometry.h"
#include "cad/view/text_fonts.h"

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

QColor qcolor(std::uint32_t rgb) { return QColor::fromRgb(rgb); }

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

void drawPointMark(QPainter &g, QPointF c, int mode, double sizePx, std::uint32_t rgb) {
  QPen pen(qcolor(rgb), 0);
  g.setPen(pen);
  g.setBrush(Qt::NoBrush);
  double r = sizePx / 2;
  switch (mode & 7) {
    case 0:
      g.drawPoint(c);
      break;
    case 1:
      break;
    case 2:
      g.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
      g.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
      break;
    case 3:
      g.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
      g.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
      break;
    case 4:
      g.drawLine(c, QPointF(c.x(), c.y() - r));
      break;
    default:
      g.drawPoint(c);
      break;
  }
  if (mode & 32) g.drawEllipse(c, r, r);
  if (mode & 64) g.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
}

// Draws scene texts with a painter: the font at the text's pixel height,
// turned, sheared, stretched, mirrored and aligned as the text says; a
// formatted multi-line text as a laid-out document of its runs.
class TextPainter {
 public:
  QString family;           // the face of texts without a style font
  bool paper = false;       // colours as printed (white prints black)
  bool monochrome = false;  // every colour the text's own

  // The family drawing a style's font files ("font|big font").
  const QString &familyOf(const QString &fontFiles) {
    if (fontFiles.isEmpty()) return family;
    auto it = families_.find(fontFiles);
    if (it == families_.end()) {
      const qsizetype bar = fontFiles.indexOf('|');
      it = families_
               .emplace(fontFiles,
                        FontFamilyForStyle(
                            fontFiles.left(bar).toStdString(),
                            bar < 0 ? std::string() : fontFiles.mid(bar + 1).toStdString()))
               .first;
    }
    return it->second;
  }

  const QFont &fontOf(const QString &face, int px) {
    const QString &f = face.isEmpty() ? family : face;
    auto key = std::pair{f, px};
    auto fit = fonts_.find(key);
    if (fit == fonts_.end()) {
      QFont font(f);
      font.setPixelSize(px);
      font.setHintingPreference(QFont::PreferNoHinting);
      // On paper each character keeps its own glyph: a glyph the font's
      // shaping puts in (digits after a letter) has no character behind it
      // in the PDF, so the text could not be searched or copied.
      if (paper) font.setStyleStrategy(QFont::PreferNoShaping);
      fit = fonts_.emplace(key, font).first;
    }
    return fit->second;
  }

  // The text at its place in the view, in the colour given.
  void draw(QPainter &g, const SceneText &t, const QColor &color, const ViewTransform &view) {
    const double s = view.scale;
    const double hpx = t.height * s;
    // The text height is the height of capitals; the font's em is larger.
    const QFont &font = fontOf(familyOf(t.fontFiles),
                               std::clamp(static_cast<int>(std::lround(hpx * 1.2)), 1, 4000));
    g.setFont(font);
    g.setPen(color);
    QPointF anchor = view.toScreen(t.x, t.y);
    const QTransform base = g.transform();
    QTransform tr;
    tr.translate(anchor.x(), anchor.y());
    tr.rotateRadians(-t.rotation);
    if (t.backwards || t.upsideDown) tr.scale(t.backwards ? -1 : 1, t.upsideDown ? -1 : 1);
    if (t.oblique != 0) tr.shear(-std::tan(t.oblique), 0);
    double sx = t.widthFactor;
    double scaleH = 1;
    QFontMetricsF fm(font);
    if (t.fitLength > 0) {
      double adv = fm.horizontalAdvance(t.text);
      if (adv > 0) {
        sx = t.fitLength * s / adv;
        if (t.fitHeight) scaleH = sx;
      }
    }
    tr.scale(sx, scaleH);
    g.setTransform(tr * base);
    if (t.runs) {
      drawRuns(g, t, color, hpx, sx, s);
    } else if (t.multiLine) {
      double boxW = t.boxWidth > 0 ? t.boxWidth * s / sx : 1e6;
      int flags = (t.hAlign == 0   ? Qt::AlignLeft
                   : t.hAlign == 1 ? Qt::AlignHCenter
                                   : Qt::AlignRight);
      if (t.boxWidth > 0) flags |= Qt::TextWordWrap;
      QRectF bound = g.boundingRect(QRectF(0, 0, boxW, 1e6), flags, t.text);
      double x = t.hAlign == 0 ? 0 : t.hAlign == 1 ? -bound.width() / 2 : -bound.width();
      double y = t.vAlign == 3 ? 0 : t.vAlign == 2 ? -bound.height() / 2 : -bound.height();
      // The first line's capitals start at the top.
      y -= fm.ascent() - hpx;
      g.drawText(QRectF(x, y, bound.width() + 1, bound.height() + 1), flags, t.text);
    } else {
      double x = 0;
      if (t.hAlign != 0 && t.fitLength <= 0) {
        double adv = fm.horizontalAdvance(t.text);
        x = t.hAlign == 1 ? -adv / 2 : -adv;
      }
      double y = t.vAlign == 0 ? 0 : t.vAlign == 1 ? -hpx / 3 : t.vAlign == 2 ? hpx / 2 : hpx;
      g.drawText(QPointF(x, y), t.text);
    }
    g.setTransform(base);
  }

 private:
  QColor runColor(const MTextRun &r, const QColor &own) const {
    if (monochrome) return own;
    if (r.trueColor) return QColor::fromRgb(r.rgb);
    if (r.aci < 0) return own;
    if (paper && r.aci == 7) return Qt::black;
    return QColor::fromRgb(aciScreenRgb(r.aci));
  }

  // A formatted text: its runs laid out as a document, wrapped at the
  // reference width, placed by the attachment point.
  void drawRuns(QPainter &g, const SceneText &t, const QColor &color, double hpx, double sx,
                double s) {
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setUndoRedoEnabled(false);
    QTextCursor cur(&doc);
    QTextBlockFormat block;
    block.setAlignment(t.hAlign == 0   ? Qt::AlignLeft
                       : t.hAlign == 1 ? Qt::AlignHCenter
                                       : Qt::AlignRight);
    // Lines 5/3 of the paragraph's largest text height apart, as CAD
    // programs set them.
    const std::vector<MTextRun> &runs = *t.runs;
    auto lineHeight = [&](std::size_t from) {
      double most = 0;
      for (std::size_t k = from; k < runs.size(); ++k) {
        most = std::max(most, runs[k].heightFactor);
        if (runs[k].paragraphEnd) break;
      }
      return hpx * 5 / 3 * std::max(most, 0.01);
    };
    block.setLineHeight(lineHeight(0), QTextBlockFormat::FixedHeight);
    cur.setBlockFormat(block);
    for (std::size_t k = 0; k < runs.size(); ++k) {
      const MTextRun &r = runs[k];
      QTextCharFormat f;
      const int px = std::clamp(static_cast<int>(std::lround(hpx * r.heightFactor * 1.2)), 1, 4000);
      QFont font = fontOf(r.font.empty() ? familyOf(t.fontFiles) : FontFamilyForName(r.font), px);
      font.setBold(r.bold);
      font.setItalic(r.italic || r.oblique != 0);
      font.setUnderline(r.underline);
      font.setOverline(r.overline);
      font.setStrikeOut(r.strike);
      if (r.widthFactor > 0 && std::fabs(r.widthFactor / t.widthFactor - 1) > 1e-3)
        font.setStretch(std::clamp(
            static_cast<int>(std::lround(100 * r.widthFactor / t.widthFactor)), 1, 4000));
      f.setFont(font);
      f.setForeground(runColor(r, color));
      if (r.stack) {
        QTextCharFormat up = f, down = f;
        up.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        down.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        cur.insertText(r.top, up);
        if (r.stack != '^') cur.insertText(QStringLiteral("/"), f);
        cur.insertText(r.bottom, down);
      } else {
        cur.insertText(r.text, f);
      }
      if (r.paragraphEnd) {
        block.setLineHeight(lineHeight(k + 1), QTextBlockFormat::FixedHeight);
        cur.insertBlock(block);
      }
    }
    if (t.boxWidth > 0) doc.setTextWidth(t.boxWidth * s / sx);
    const QSizeF size = doc.size();
    const double w = t.boxWidth > 0 ? doc.textWidth() : doc.idealWidth();
    const double x = t.hAlign == 0 ? 0 : t.hAlign == 1 ? -w / 2 : -w;
    double y = t.vAlign == 3 ? 0 : t.vAlign == 2 ? -size.height() / 2 : -size.height();
    // The first line's capitals start at the top.
    y -= QFontMetricsF(
             fontOf(familyOf(t.fontFiles), std::max(1, static_cast<int>(std::lround(hpx * 1.2)))))
             .ascent() -
         hpx;
    g.translate(x, y);
    doc.drawContents(&g);
  }

  std::map<std::pair<QString, int>, QFont> fonts_;
  std::map<QString, QString> families_;
};

// The texts a linetype writes where its element k starts, at the world
// point p along the world direction d (a unit vector).
void addLinetypeMarks(const SceneLinetype &lt, std::size_t k, geom::Point2 p, geom::Point2 d,
                      std::vector<SceneText> &out) {
  for (const SceneLinetype::Mark &m : lt.marks) {
    if (m.element != k) continue;
    SceneText t;
    t.text = m.text;
    t.height = m.height;
    const geom::Point2 across{-d.y, d.x};
    const geom::Point2 at = p + d * m.dx + across * m.dy;
    t.x = at.x;
    t.y = at.y;
    t.rotation = m.absolute ? m.rotation : std::atan2(d.y, d.x) + m.rotation;
    out.push_back(std::move(t));
  }
}

// The image of an item's piece: the item's k-th image for its k-th image piece.
const SceneRaster *RasterOf(const DrawingScene &scene, const std::vector<ScenePrim> &prims,
                            const SceneItem &it, const ScenePrim &p) {
  std::size_t k = 0;  // the item's images before this one
  for (const ScenePrim *q = &prims[it.primBegin]; q != &p; ++q)
    if (q->role == ScenePrim::Raster) ++k;
  return scene.raster(it.handle, k);
}

// The rings of a fill piece as one even-odd path, each point placed on the
// device by `place`.
template <class Place>
QPainterPath RingsPath(const DrawingScene &scene, const ScenePrim &p, Place place) {
  const std::vector<geom::Point2> &pts = scene.points();
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  for (std::uint32_t r = 0; r < p.n; ++r) {
    auto [first, count] = scene.rings()[p.a + r];
    QPolygonF poly;
    poly.reserve(static_cast<int>(count));
    for (std::uint32_t j = 0; j < count; ++j) poly.push_back(place(pts[first + j]));
    path.addPolygon(poly);
    path.closeSubpath();
  }
  return path;
}

// An image at half its size, made once and kept with it.
const QImage *Halved(const QImage &img) {
  static std::mutex lock;
  static std::map<const QImage *, QImage> cache;
  std::lock_guard<std::mutex> hold(lock);
  auto found = cache.find(&img);
  if (found == cache.end())
    found =
        cache
            .emplace(&img, img.scaled(std::max(1, img.width() / 2), std::max(1, img.height() / 2),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
            .first;
  return &found->second;
}

// The pixels of an image file, once read; a large scan is kept at most
// kMaxRasterSide pixels on a side.
constexpr int kMaxRasterSide = 4096;
const QImage *ImagePixels(const std::string &file) {
  static std::mutex lock;
  static std::map<std::string, QImage> cache;
  std::lock_guard<std::mutex> hold(lock);
  auto found = cache.find(file);
  if (found == cache.end()) {
    // A large survey scan passes the reader's usual limit; a gigabyte does not.
    QImageReader reader(QString::fromStdString(file));
    reader.setAllocationLimit(1024);
    QImage img = reader.read();
    if (!img.isNull() && std::max(img.width(), img.height()) > kMaxRasterSide)
      img =
          img.scaled(kMaxRasterSide, kMaxRasterSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!img.isNull()) img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    found = cache.emplace(file, std::move(img)).first;
  }
  return &found->second;
}

// Paints an image's pixels inside `clip` (device coordinates), the world
// mapped to the device by x' = ox + s x, y' = oy - s y. Without transparency
// clear pixels show `background`, not what lies under. False when the file's
// pixels cannot be had (the caller shows the outline instead).
bool PaintRaster(QPainter &g, const SceneRaster &r, const QPainterPath &clip, double s, double ox,
                 double oy, QRgb background) {
  const QImage *pixels = r.file.empty() ? nullptr : ImagePixels(r.file);
  if (!pixels || pixels->isNull() || r.w <= 0 || r.h <= 0) return false;
  // The level of the scan whose pixels come nearest one to a device pixel.
  const double devicePerPixel = s * std::hypot(r.u.x, r.u.y) * r.w / double(pixels->width());
  const QImage *level = pixels;
  for (double at = devicePerPixel; at * 2 <= 1.0 && level->width() > 64;) {
    level = Halved(*level);
    at *= 2;
  }
  const double kx = r.w / level->width(), ky = r.h / level->height();
  const QTransform t(s * r.u.x * kx, -s * r.u.y * kx, -s * r.v.x * ky, s * r.v.y * ky,
                     ox + s * (r.o.x + r.v.x * r.h), oy - s * (r.o.y + r.v.y * r.h));
  g.save();
  if (!r.transparent) {
    g.setPen(Qt::NoPen);
    g.setBrush(QColor::fromRgb(background));
    g.drawPath(clip);
  }
  g.setClipPath(clip, g.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  g.setTransform(t, true);
  g.drawImage(QPointF(0, 0), *level);
  g.restore();
  return true;
}

// One frame: the visible items in drawing order, painted in passes (fills
// and wide strokes under everything, thin pieces straight into the pixels,
// then texts, point marks and the selection).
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
        oy_(view.height / 2.0 + view.cy * view.scale) {}

  void run() {
    image_.fill(QColor::fromRgb(options_.background));
    if (items_.empty()) return;
    collectShown();
    // A wipeout or an image hides all drawn before it: what lies between
    // two of them is drawn whole (fills, lines, texts, marks), then the
    // next wipeout's mask or the next image.
    std::size_t from = 0;
    for (std::size_t k = 0; k < shown_.size(); ++k) {
      const SceneItem &it = items_[shown_[k]];
      if (!it.mask || tiny(it)) continue;
      drawRange(from, k);
      drawMask(it);
      from = k;  // the wipeout's own frame goes over its mask
    }
    drawRange(from, shown_.size());
    QPainter g(&image_);
    g.setRenderHint(QPainter::Antialiasing, false);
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

  // The shown items from .. to in their passes.
  void drawRange(std::size_t from, std::size_t to) {
    if (from >= to) return;
    drawUnder(from, to);
    drawThin(from, to);
    QPainter g(&image_);
    g.setRenderHint(QPainter::Antialiasing, false);
    drawTexts(g);
    drawMarks(g);
    texts_.clear();
    marks_.clear();
    lineTexts_.clear();
  }

  // A wipeout's outline in the background colour over all drawn so far.
  void drawMask(const SceneItem &it) {
    QPainter g(&image_);
    g.setRenderHint(QPainter::Antialiasing, false);
    for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k) {
      const ScenePrim &p = prims_[k];
      if (p.role == ScenePrim::Mask && shown(p)) fillPath(g, p, qcolor(options_.background));
    }
  }

  // Whether a frame is hidden by its variable.
  bool frameHidden(const ScenePrim &p) const {
    return (p.role == ScenePrim::WipeoutFrame && options_.wipeoutFrame == 0) ||
           (p.role == ScenePrim::ImageFrame && options_.imageFrame == 0);
  }

  // Pass 1: fills and wide strokes, in drawing order, under everything else.
  void drawUnder(std::size_t from, std::size_t to) {
    QPainter g(&image_);
    g.setRenderHint(QPainter::Antialiasing, false);
    for (std::size_t n = from; n < to; ++n) {
      const SceneItem &it = items_[shown_[n]];
      if (!it.under || tiny(it)) continue;
      for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k) {
        const ScenePrim &p = prims_[k];
        if (!shown(p) || p.role == ScenePrim::Mask || frameHidden(p)) continue;
        if (p.role == ScenePrim::Raster)
          drawRaster(g, it, p);
        else if (p.kind == ScenePrim::Fill ||
                 (p.kind == ScenePrim::PatternFill && p.width * s_ < kMinPatternPx))
          drawFill(g, p);
        else if (p.kind == ScenePrim::Stroke && p.width * s_ >= kMinPx)
          drawWideStroke(g, p);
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
    const std::span<const geom::Point2> q = scene_.strokePoints(p, strokePts_);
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

  // Pass 2: thin strokes and the dots of tiny items, straight into the pixels.
  void drawThin(std::size_t from, std::size_t to) {
    PixelCanvas px(image_);
    const SceneItem *items = items_.data();
    const ScenePrim *prims = prims_.data();
    const SceneLayer *layers = layers_.data();
    const double s = s_;
    const std::set<std::size_t> *highlighted = options_.highlighted;
    for (std::size_t n = from; n < to; ++n) {
      const std::uint32_t i = shown_[n];
      const SceneItem &it = items[i];
      if (highlighted && highlighted->count(i)) highlighted_.push_back(i);
      if ((it.box.max.x - it.box.min.x) * s < kMinPx &&
          (it.box.max.y - it.box.min.y) * s < kMinPx) {
        tinyItem(px, it);
        continue;
      }
      for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k) {
        const ScenePrim &p = prims[k];
        if (!layers[static_cast<std::size_t>(p.layer)].visible) continue;
        switch (p.kind) {
          case ScenePrim::Stroke:
            if (p.width * s < kMinPx && !frameHidden(p)) thinStroke(px, p);
            break;
          case ScenePrim::Text:
            if (p.width * s >= 4)
              texts_.push_back(&p);
            else
              smallText(px, p);
            break;
          case ScenePrim::Arc:
            thinArc(px, p);
            break;
          case ScenePrim::Point:
            marks_.push_back(&p);
            break;
          case ScenePrim::Lines:
            thinLines(px, p);
            break;
          default:
            break;
        }
      }
    }
  }

  // One dot in the colour of its first shown piece.
  void tinyItem(PixelCanvas &px, const SceneItem &it) {
    for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k) {
      const ScenePrim &p = prims_[k];
      if (!shown(p)) continue;
      if (p.kind == ScenePrim::Point) {  // a point keeps its mark's size
        marks_.push_back(&p);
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
    for (const geom::Point2 &w : scene_.strokePoints(p, strokePts_))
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
    const std::span<const geom::Point2> q = scene_.strokePoints(p, strokePts_);
    const auto n = static_cast<std::uint32_t>(q.size());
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

  // A text too small to read: a line along it.
  void smallText(PixelCanvas &px, const ScenePrim &p) {
    const geom::Point2 &a = pts_[p.n], &b = pts_[p.n + 1];
    QPointF sa = scr(a), sb = scr(b);
    if (geom::distance(a, b) * s_ < 1)
      px.dot(sa.x(), sa.y(), scene_.rgbOf(p));
    else
      px.line(sa.x(), sa.y(), sb.x(), sb.y(), scene_.rgbOf(p));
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

  // Texts large enough to read.
  void drawTexts(QPainter &g) {
    textPainter_.family = options_.fontFamily.isEmpty() ? drawingFontFamily() : options_.fontFamily;
    for (const ScenePrim *p : texts_) drawText(g, *p);
    for (const auto &[t, rgb] : lineTexts_) textPainter_.draw(g, t, qcolor(rgb), view_);
  }

  void drawText(QPainter &g, const ScenePrim &p) {
    textPainter_.draw(g, scene_.texts()[p.a], qcolor(scene_.rgbOf(p)), view_);
  }

  void drawMarks(QPainter &g) {
    double markPx = scene_.pdsize > 0   ? scene_.pdsize * s_
                    : scene_.pdsize < 0 ? -scene_.pdsize / 100.0 * view_.height
                                        : 0.05 * view_.height;
    for (const ScenePrim *p : marks_)
      drawPointMark(g, scr(pts_[p->a]), scene_.pdmode, markPx, scene_.rgbOf(*p));
  }

  // The selection, dashed over the drawing.
  void drawHighlighted(QPainter &g) {
    for (std::size_t i : highlighted_) {
      const SceneItem &it = items_[i];
      for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k) {
        const ScenePrim &p = prims_[k];
        if (!shown(p)) continue;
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
      for (const geom::Point2 &w : scene_.strokePoints(p, strokePts_)) poly.push_back(scr(w));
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
  std::vector<const ScenePrim *> texts_, marks_;
  std::vector<std::size_t> highlighted_;
  TextPainter textPainter_;
  std::vector<std::pair<SceneText, std::uint32_t>> lineTexts_;  // linetypes' text elements
};

// The scene on paper: every piece in the view's rectangle as vector paths
// and texts, in drawing order, fills first within each item; lines at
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
    const geom::Box2 rect = o_.window.empty() ? view_.worldRect() : o_.window;
    const auto &items = scene_.items();
    g_.setRenderHint(QPainter::Antialiasing, true);
    for (std::uint32_t i : scene_.drawOrder()) {
      const SceneItem &it = items[i];
      if (!rect.intersects(it.box)) continue;
      for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k) {
        const ScenePrim &p = scene_.prims()[k];
        if (!scene_.layers()[static_cast<std::size_t>(p.layer)].visible) continue;
        if (p.role == ScenePrim::Raster && p.kind == ScenePrim::Fill)
          raster(it, p);
        else
          piece(p);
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

  void piece(const ScenePrim &p) {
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
        if (const auto q = scene_.strokePoints(p, arc_); !q.empty())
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
        text_.draw(g_, scene_.texts()[p.a], colorOf(p), view_);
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
    PaintRaster(g_, *r, ringsPath(p), s_, view_.width / 2.0 - view_.cx * s_,
                view_.height / 2.0 + view_.cy * s_, 0xFFFFFFFFu);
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
  TextPainter text_;
  QPainterPath pending_;
  QPen pendingPen_;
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

void paintScene(QPainter &g, const DrawingScene &scene, const ViewTransform &view,
                const PaperOptions &options) {
  PaperPainter painter(g, scene, view, options);
  painter.run();
  painter.flush();
}

}  // namespace varnoth::cad
