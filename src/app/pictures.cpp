#include "app/pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace varnoth::pictures {
namespace {

const QColor kDeep(18, 58, 104);
const QColor kSea(28, 118, 150);
const QColor kLeaf(76, 160, 110);
const QColor kInk(70, 86, 104);

QPixmap Blank(QSize size) {
  QPixmap pm(size);
  pm.fill(Qt::transparent);
  return pm;
}

// A few soft contour lines, the program's motif.
void Contours(QPainter &p, QRectF r, QColor colour, int count, double phase) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  for (int k = 0; k < count; ++k) {
    QPainterPath path;
    const double base = r.top() + r.height() * (k + 1) / (count + 1);
    for (int x = 0; x <= static_cast<int>(r.width()); x += 4) {
      const double y =
          base + std::sin((x / r.width()) * 6.28 * 1.3 + phase + k * 0.7) * r.height() * 0.08;
      if (x == 0)
        path.moveTo(r.left() + x, y);
      else
        path.lineTo(r.left() + x, y);
    }
    QColor c = colour;
    c.setAlphaF(colour.alphaF() * (0.6 + 0.4 * k / std::max(1, count - 1)));
    p.setPen(QPen(c, 1.2));
    p.drawPath(path);
  }
  p.restore();
}

// A small theodolite on its tripod.
void Theodolite(QPainter &p, QPointF top, double h, QColor colour) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, std::max(1.5, h / 16), Qt::SolidLine, Qt::RoundCap));
  const QPointF head(top.x(), top.y() + h * 0.28);
  p.drawLine(head, QPointF(top.x() - h * 0.32, top.y() + h));
  p.drawLine(head, QPointF(top.x() + h * 0.32, top.y() + h));
  p.drawLine(head, QPointF(top.x(), top.y() + h));
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(top.x() - h * 0.16, top.y(), h * 0.32, h * 0.26), 2, 2);
  p.restore();
}

}  // namespace

QPixmap Banner(QSize size) {
  QPixmap pm = Blank(size);
  QPainter p(&pm);
  QLinearGradient g(0, 0, size.width(), 0);
  g.setColorAt(0, kDeep);
  g.setColorAt(0.7, kSea);
  g.setColorAt(1, kLeaf);
  p.fillRect(pm.rect(), g);
  Contours(p, QRectF(pm.rect()), QColor(255, 255, 255, 60), 4, 0.4);
  Theodolite(p, QPointF(22, 5), size.height() - 10, Qt::white);
  QFont f = p.font();
  f.setPointSizeF(size.height() * 0.34);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(44, 0, size.width() - 44, size.height()), Qt::AlignVCenter | Qt::AlignLeft,
             "Varnoth  测绘工具箱");
  f.setBold(false);
  f.setPointSizeF(size.height() * 0.22);
  p.setFont(f);
  p.setPen(QColor(230, 245, 240));
  p.drawText(QRectF(0, 0, size.width() - 12, size.height()), Qt::AlignVCenter | Qt::AlignRight,
             "使用帮助 ›");
  return pm;
}

QPixmap Tile(QSize size, bool heading) {
  QPixmap pm = Blank(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF r = QRectF(pm.rect()).adjusted(1, 1, -1, -1);
  QLinearGradient g(0, 0, 0, size.height());
  if (heading) {
    g.setColorAt(0, QColor(233, 242, 250));
    g.setColorAt(1, QColor(206, 224, 240));
  } else {
    g.setColorAt(0, QColor(250, 252, 253));
    g.setColorAt(1, QColor(228, 236, 242));
  }
  p.setPen(QPen(QColor(170, 190, 208), 1));
  p.setBrush(g);
  p.drawRoundedRect(r, 6, 6);
  // The accent square at the left with a small survey mark.
  const double s = size.height() - 14;
  QRectF accent(8, 7, s, s);
  p.setPen(Qt::NoPen);
  p.setBrush(heading ? kDeep : kSea);
  p.drawRoundedRect(accent, 4, 4);
  p.setPen(QPen(Qt::white, 1.6));
  p.setBrush(Qt::NoBrush);
  const QPointF c = accent.center();
  p.drawEllipse(c, s * 0.22, s * 0.22);
  p.drawLine(QPointF(c.x() - s * 0.38, c.y()), QPointF(c.x() + s * 0.38, c.y()));
  p.drawLine(QPointF(c.x(), c.y() - s * 0.38), QPointF(c.x(), c.y() + s * 0.38));
  return pm;
}

QPixmap LauncherIcon(int i, bool highlighted, QSize size) {
  QPixmap pm = Blank(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = std::min(size.width(), size.height()) * 0.62;
  const QPointF c(size.width() / 2.0, size.height() * 0.40);
  const QRectF box(c.x() - s / 2, c.y() - s / 2, s, s);
  if (highlighted) {
    QRadialGradient glow(c, s * 0.9);
    glow.setColorAt(0, QColor(190, 225, 245, 220));
    glow.setColorAt(1, QColor(190, 225, 245, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, s * 0.9, s * 0.72);
  }
  const QColor line = highlighted ? kDeep : kInk;
  const QColor fill = highlighted ? kLeaf : QColor(160, 176, 190);
  p.setPen(QPen(line, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  switch (i) {
    case 0: {  // an area: a parcel polygon, filled
      QPolygonF poly;
      poly << QPointF(box.left() + s * 0.05, box.top() + s * 0.35)
           << QPointF(box.left() + s * 0.45, box.top() + s * 0.05)
           << QPointF(box.right() - s * 0.05, box.top() + s * 0.30)
           << QPointF(box.right() - s * 0.15, box.bottom() - s * 0.05)
           << QPointF(box.left() + s * 0.20, box.bottom() - s * 0.12);
      QColor f = fill;
      f.setAlpha(150);
      p.setBrush(f);
      p.drawPolygon(poly);
      p.setBrush(line);
      for (const QPointF &pt : poly) p.drawEllipse(pt, 2.2, 2.2);
      break;
    }
    case 1: {  // an angle between two rays
      const QPointF o(box.left() + s * 0.1, box.bottom() - s * 0.1);
      const QPointF a(box.right(), box.bottom() - s * 0.1);
      const QPointF b(box.right() - s * 0.15, box.top() + s * 0.05);
      p.drawLine(o, a);
      p.drawLine(o, b);
      p.setPen(QPen(fill, 2));
      p.drawArc(QRectF(o.x() - s * 0.45, o.y() - s * 0.45, s * 0.9, s * 0.9), 0, 50 * 16);
      p.setBrush(line);
      p.setPen(Qt::NoPen);
      p.drawEllipse(o, 3, 3);
      break;
    }
    case 2: {  // a traverse: stations joined by legs
      QPolygonF legs;
      legs << QPointF(box.left(), box.bottom() - s * 0.2)
           << QPointF(box.left() + s * 0.3, box.top() + s * 0.35)
           << QPointF(box.left() + s * 0.62, box.top() + s * 0.6)
           << QPointF(box.right(), box.top() + s * 0.1);
      p.drawPolyline(legs);
      p.setBrush(Qt::white);
      for (const QPointF &pt : legs) p.drawEllipse(pt, 3.5, 3.5);
      p.setBrush(fill);
      p.drawPolygon(QPolygonF() << legs.first() + QPointF(-5, 6) << legs.first() + QPointF(5, 6)
                                << legs.first() + QPointF(0, -3));
      break;
    }
    case 3: {  // a calculator
      QRectF body = box.adjusted(s * 0.15, 0, -s * 0.15, 0);
      p.setBrush(QColor(245, 248, 250));
      p.drawRoundedRect(body, 4, 4);
      p.setBrush(fill);
      p.drawRect(QRectF(body.left() + 4, body.top() + 4, body.width() - 8, s * 0.22));
      const double k = (body.width() - 8) / 3;
      for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
          p.drawRect(QRectF(body.left() + 4 + col * k + 1.5, body.top() + s * 0.36 + row * k * 0.75,
                            k - 3, k * 0.55));
      break;
    }
    default: {  // settings: a gear
      const int teeth = 8;
      QPolygonF gear;
      for (int t = 0; t < teeth * 2; ++t) {
        const double a = t * M_PI / teeth;
        const double r = (t % 2 == 0) ? s * 0.48 : s * 0.36;
        gear << QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
      }
      p.setBrush(fill);
      p.drawPolygon(gear);
      p.setBrush(Qt::white);
      p.drawEllipse(c, s * 0.15, s * 0.15);
      break;
    }
  }
  return pm;
}

QPixmap HintPanel(QSize size) {
  QPixmap pm = Blank(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(200, 170, 90), 1));
  p.setBrush(QColor(255, 250, 225));
  p.drawRoundedRect(QRectF(pm.rect()).adjusted(1, 1, -1, -1), 8, 8);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(220, 160, 40));
  const double d = std::min(20, size.height() - 12);
  p.drawEllipse(QRectF(10, (size.height() - d) / 2, d, d));
  p.setPen(QPen(Qt::white, 2));
  const double x = 10 + d / 2;
  p.drawLine(QPointF(x, size.height() / 2.0 - 1), QPointF(x, size.height() / 2.0 + d * 0.28));
  p.drawPoint(QPointF(x, size.height() / 2.0 - d * 0.25));
  return pm;
}

QPixmap Splash(QSize size) {
  QPixmap pm = Blank(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, size.width(), size.height());
  g.setColorAt(0, kDeep);
  g.setColorAt(0.65, kSea);
  g.setColorAt(1, kLeaf);
  p.fillRect(pm.rect(), g);
  Contours(p, QRectF(pm.rect()), QColor(255, 255, 255, 45), 7, 1.1);
  Theodolite(p, QPointF(52, 22), size.height() * 0.5, Qt::white);
  QFont f = p.font();
  f.setPointSizeF(size.height() * 0.2);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(100, size.height() * 0.12, size.width() - 110, size.height() * 0.35),
             Qt::AlignLeft | Qt::AlignVCenter, "Varnoth");
  f.setBold(false);
  f.setPointSizeF(size.height() * 0.085);
  p.setFont(f);
  p.setPen(QColor(225, 240, 245));
  p.drawText(QRectF(102, size.height() * 0.45, size.width() - 110, size.height() * 0.2),
             Qt::AlignLeft | Qt::AlignVCenter, "测绘内外业辅助工具箱");
  return pm;
}

QIcon WindowIcon() {
  QPixmap pm = Blank(QSize(64, 64));
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 64, 64);
  g.setColorAt(0, kDeep);
  g.setColorAt(1, kSea);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  Theodolite(p, QPointF(32, 10), 44, Qt::white);
  return QIcon(pm);
}

}  // namespace varnoth::pictures
