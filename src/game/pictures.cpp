/*
 * Paints every tile and the other small game pictures with QPainter into transparent pixmaps, so
 * the game needs no image files. TilePicture is the entry for grid codes: walls and blocks fill
 * the whole cell, while every other code gets a floor with its figure drawn over it. The die
 * animation, the life icon, the board background and the editor's pointer reuse the same drawing
 * helpers. Coordinates are pixels within the cell, x to the right and y down.
 */
#include "game/pictures.h"

#include <QPainter>
#include <QPainterPath>

#include "game/levels.h"

namespace varnoth::game {

namespace {

// One tile's side in pixels; 23 cells of 16 give the 368-pixel board.
constexpr int kCell = 16;

void Floor(QPainter &p) {
  // The three darker points are fixed, so every floor cell looks the same.
  p.fillRect(0, 0, kCell, kCell, QColor(0xd8, 0xc8, 0xa0));
  p.setPen(QColor(0xc8, 0xb6, 0x8a));
  p.drawPoint(3, 4);
  p.drawPoint(11, 9);
  p.drawPoint(6, 13);
}

// A raised square: the face, lit along the top and left edges and shaded
// along the right and bottom ones; the pen is left at the shade.
void RaisedTile(QPainter &p, const QColor &face, const QColor &light, const QColor &shade) {
  p.fillRect(0, 0, kCell, kCell, face);
  p.setPen(light);
  p.drawLine(0, 0, 15, 0);
  p.drawLine(0, 0, 0, 15);
  // The lit edges run to pixel 15 and the shaded ones start at 1, so the top-right and bottom-left
  // corners stay lit.
  p.setPen(shade);
  p.drawLine(15, 1, 15, 15);
  p.drawLine(1, 15, 15, 15);
}

void Wall(QPainter &p) {
  RaisedTile(p, QColor(0x80, 0x80, 0x80), QColor(0xb0, 0xb0, 0xb0), QColor(0x50, 0x50, 0x50));
  // Drawn in the shade colour RaisedTile leaves set.
  p.drawLine(1, 7, 14, 7);
  p.drawLine(7, 1, 7, 7);
  p.drawLine(11, 8, 11, 14);
}

void Block(QPainter &p) {
  RaisedTile(p, QColor(0x3c, 0xa0, 0x3c), QColor(0x8c, 0xdc, 0x8c), QColor(0x1c, 0x5c, 0x1c));
  p.drawPolyline(QPolygon({QPoint(4, 3), QPoint(7, 7), QPoint(6, 10), QPoint(9, 13)}));
}

// A mouse seen from above: grey body, pink ears, a tail.
void Mouse(QPainter &p, int alpha = 255) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // The ears come first so that the body covers their lower halves.
  p.setBrush(QColor(0xf0, 0x90, 0xa0, alpha));
  p.drawEllipse(QRectF(3, 2, 4, 4));
  p.drawEllipse(QRectF(9, 2, 4, 4));
  p.setBrush(QColor(0x70, 0x70, 0x78, alpha));
  // alpha reaches every colour, so DieFramePicture can fade the whole mouse.
  p.drawEllipse(QRectF(3.5, 4, 9, 10));
  p.setBrush(QColor(0, 0, 0, alpha));
  p.drawEllipse(QRectF(5.5, 7, 1.6, 1.6));
  p.drawEllipse(QRectF(9, 7, 1.6, 1.6));
  p.setPen(QPen(QColor(0xf0, 0x90, 0xa0, alpha), 1));
  p.drawLine(QPointF(8, 14), QPointF(10, 15.5));
}

// A cat's face: orange head, pointed ears; crouching draws it flat with
// closed eyes. The editor's versions carry a white frame so that a painted
// cat stands out from the game's.
void Cat(QPainter &p, bool trapped, bool editor) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  QColor fur = trapped ? QColor(0xb0, 0x70, 0x30) : QColor(0xf0, 0x90, 0x20);
  p.setBrush(fur);
  // Crouching lowers the top from 2 to 5 and shortens the head from 12 to 9 pixels, so both heads
  // end at the cell's bottom edge.
  double top = trapped ? 5 : 2;
  QPainterPath ears;
  ears.moveTo(2, top + 5);
  ears.lineTo(3.5, top);
  ears.lineTo(7, top + 3);
  ears.lineTo(9, top + 3);
  ears.lineTo(12.5, top);
  ears.lineTo(14, top + 5);
  p.drawPath(ears);
  p.drawEllipse(QRectF(2, top + 2, 12, trapped ? 9 : 12));
  p.setPen(QPen(Qt::black, 1));
  if (trapped) {
    p.drawLine(QPointF(4.5, top + 6), QPointF(7, top + 6));
    p.drawLine(QPointF(9, top + 6), QPointF(11.5, top + 6));
  } else {
    p.setBrush(QColor(0x20, 0xa0, 0x20));
    p.drawEllipse(QRectF(4.5, top + 5, 2.5, 2.5));
    p.drawEllipse(QRectF(9, top + 5, 2.5, 2.5));
  }
  if (editor) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1));
    // The 0.5 offsets put the one-pixel line on pixel centres so antialiasing keeps it sharp.
    p.drawRect(QRectF(0.5, 0.5, 15, 15));
  }
}

void Cheese(QPainter &p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0xb0, 0x90, 0x10), 1));
  p.setBrush(QColor(0xf8, 0xd8, 0x30));
  p.drawPolygon(QPolygonF({QPointF(2, 12), QPointF(14, 12), QPointF(14, 5), QPointF(2, 10)}));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xd8, 0xb0, 0x10));
  p.drawEllipse(QRectF(6, 9, 2.5, 2));
  p.drawEllipse(QRectF(10.5, 7.5, 2, 2));
}

void Box(QPainter &p) {
  p.setPen(QPen(QColor(0x90, 0x70, 0x00), 1));
  p.setBrush(QColor(0xf0, 0xd0, 0x30));
  p.drawRect(2, 2, 11, 11);
  p.drawLine(2, 2, 13, 13);
  p.drawLine(13, 2, 2, 13);
}

void Ball(QPainter &p) {
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient g(QPointF(6, 6), 7);
  g.setColorAt(0, QColor(0xff, 0xa0, 0xff));
  g.setColorAt(1, QColor(0xb0, 0x00, 0xb0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(QRectF(2, 2, 12, 12));
}

QPixmap Blank() {
  QPixmap pm(kCell, kCell);
  pm.fill(Qt::transparent);
  return pm;
}

}  // namespace

QPixmap TilePicture(int code, bool editor) {
  QPixmap pm = Blank();
  QPainter p(&pm);
  switch (code) {
    case kWall:
      Wall(p);
      return pm;
    case kBlock:
      Block(p);
      return pm;
    // Walls and blocks return without a floor because they fill all 256 pixels.
    default:
      break;
  }
  Floor(p);
  switch (code) {
    case kMouse:
      Mouse(p);
      break;
    case kCat:
      Cat(p, false, editor);
      break;
    case kTrappedCat:
      Cat(p, true, editor);
      break;
    case kCheese:
      Cheese(p);
      break;
    case kBox:
      Box(p);
      break;
    case kBall:
      Ball(p);
      break;
    // Any other code, a negative one read from a file included, shows plain floor.
    default:
      break;
  }
  return pm;
}

QPixmap DieFramePicture(int frame) {
  QPixmap pm = Blank();
  QPainter p(&pm);
  Floor(p);
  // From frame 7 on only floor remains.
  if (frame >= 7) return pm;
  // The mouse fades and shrinks towards the cell's centre.
  int alpha = 255 - frame * 34;
  double k = 1.0 - frame * 0.12;
  p.translate(8 * (1 - k), 8 * (1 - k));
  p.scale(k, k);
  Mouse(p, alpha);
  return pm;
}

QPixmap LifePicture() {
  QPixmap pm(16, 15);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  // The mouse spans y 2 to about 15.5; moved up one pixel it fits the 15-pixel-high picture.
  p.translate(0, -1);
  Mouse(p);
  return pm;
}

QPixmap BoardBackground() {
  QPixmap pm(368, 368);
  QPainter p(&pm);
  for (int r = 0; r < kBoardSize; ++r)
    for (int c = 0; c < kBoardSize; ++c) {
      bool edge = r == 0 || c == 0 || r == kBoardSize - 1 || c == kBoardSize - 1;
      p.drawPixmap(c * kCell, r * kCell, TilePicture(edge ? kWall : kFloor));
    }
  // A few tiles as a picture of the game: blocks, a cat after a mouse, cheese.
  const int scene[][3] = {{4, 4, kBlock},   {4, 5, kBlock},   {5, 5, kBlock},  {17, 16, kBlock},
                          {17, 17, kBlock}, {18, 17, kBlock}, {19, 5, kMouse}, {19, 8, kCat},
                          {3, 18, kCheese}, {4, 18, kCheese}};
  for (const auto &t : scene) p.drawPixmap(t[1] * kCell, t[0] * kCell, TilePicture(t[2]));
  return pm;
}

QCursor EditorPointer() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(0x90, 0x60, 0x30));
  p.drawPolygon(QPolygonF({QPointF(15, 1), QPointF(14, 0), QPointF(5, 9), QPointF(7, 11)}));
  p.setBrush(QColor(0x30, 0x60, 0xd0));
  p.drawEllipse(QRectF(0.5, 9.5, 6, 6));
  // The hot spot (1, 14) lies inside the disk at the lower left, so clicks act where that end
  // points.
  return QCursor(pm, 1, 14);
}

}  // namespace varnoth::game
