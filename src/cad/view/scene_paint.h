#pragma once

// What the screen's frames and the paper share when they paint a scene: point marks, texts as
// a painter draws them, the texts of complex linetypes, fill rings and images.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cad/view/drawing_view.h"
#include "cad/view/text_fonts.h"

namespace varnoth::cad {

inline QColor qcolor(std::uint32_t rgb) { return QColor::fromRgb(rgb); }

// A point's mark in the shape of the point display mode ($PDMODE), sizePx across, its lines
// penPx wide (0: the finest).
void drawPointMark(QPainter &g, QPointF c, int mode, double sizePx, std::uint32_t rgb,
                   double penPx = 0);

// Draws scene texts with a painter: the font at the text's pixel height,
// turned, sheared, stretched, mirrored and aligned as the text says; a
// formatted multi-line text as a laid-out document of its runs.
class TextPainter {
 public:
  QString family;           // the face of texts without a style font
  bool paper = false;       // colours as printed (white prints black)
  bool monochrome = false;  // every colour the text's own

  // The family drawing a style's font files ("font|big font").
  const QString &familyOf(const QString &fontFiles);

  const QFont &fontOf(const QString &face, int px);
  // How the face is scaled to a text's height (FontScaleOf), and its font for a narrow or a
  // wide piece of a text of the pixel height given.
  const FontScale &scaleOf(const QString &face);
  const QFont &pieceFont(const QString &face, double hpx, bool wide);
  // The width in pixels of a line of text of the pixel height given, and the line drawn from
  // its baseline's start: each piece at its scale.
  double advance(const QString &face, double hpx, const QString &text);
  void drawLine(QPainter &g, QPointF at, const QString &face, double hpx, const QString &text);

  // The text at its place in the view, in the colour given.
  void draw(QPainter &g, const SceneText &t, const QColor &color, const ViewTransform &view);
  // The same within the outline given (rings, even-odd, in world points; null: none), the
  // outline a clipped block reference cuts its texts to.
  void drawWithin(QPainter &g, const SceneText &t, const QColor &color, const ViewTransform &view,
                  const std::vector<std::vector<geom::Point2>> *outline);

 private:
  QColor runColor(const MTextRun &r, const QColor &own) const;

  // A formatted text: its runs laid out as a document, wrapped at the
  // reference width, placed by the attachment point.
  void drawRuns(QPainter &g, const SceneText &t, const QColor &color, double sx, double s);

  // The text height (pixels) multi-line texts are laid out at, whatever the zoom.
  static constexpr double kLayoutPx = 100;

  // The advance of a piece of text in one of fonts_, each measured once a frame: the pieces
  // of a drawing's texts (numbers and their units) repeat.
  double pieceAdvance(const QFont &font, const QString &piece);
  struct PieceKey {
    const QFont *font;
    QString piece;
    bool operator==(const PieceKey &) const = default;
  };
  struct PieceHash {
    std::size_t operator()(const PieceKey &k) const noexcept {
      return qHash(k.piece, reinterpret_cast<std::uintptr_t>(k.font));
    }
  };
  std::unordered_map<PieceKey, double, PieceHash> advances_;

  std::map<std::pair<QString, int>, QFont> fonts_;
  std::map<QString, QString> families_;
  std::map<QString, FontScale> scales_;
};

// The texts a linetype writes where its element k starts, at the world
// point p along the world direction d (a unit vector).
void addLinetypeMarks(const SceneLinetype &lt, std::size_t k, geom::Point2 p, geom::Point2 d,
                      std::vector<SceneText> &out);

// The image of an item's piece: the item's k-th image for its k-th image piece.
const SceneRaster *RasterOf(const DrawingScene &scene, const std::vector<ScenePrim> &prims,
                            const SceneItem &it, const ScenePrim &p);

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

// Paints an image's pixels inside `clip` (device coordinates), the world
// mapped to the device by x' = ox + s x, y' = oy - s y. Without transparency
// clear pixels show `background`, not what lies under. False when the file's
// pixels cannot be had (the caller shows the outline instead).
bool PaintRaster(QPainter &g, const SceneRaster &r, const QPainterPath &clip, double s, double ox,
                 double oy, QRgb background);

}  // namespace varnoth::cad
