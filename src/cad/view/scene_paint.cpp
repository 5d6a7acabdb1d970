// Painting a scene's pieces the same way on screen and on paper: point marks, texts with the
// fonts of their styles, the texts of complex linetypes and images at the level of detail the
// view needs.

#include "cad/view/scene_paint.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include "cad/commands/image_file.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/view/aci.h"
#include "cad/view/mtext_format.h"
#include "cad/view/text_fonts.h"

namespace varnoth::cad {

void drawPointMark(QPainter &g, QPointF c, int mode, double sizePx, std::uint32_t rgb,
                   double penPx) {
  QPen pen(qcolor(rgb), penPx);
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

// The family drawing a style's font files ("font|big font").
const QString &TextPainter::familyOf(const QString &fontFiles) {
  if (fontFiles.isEmpty()) return family;
  auto it = families_.find(fontFiles);
  if (it == families_.end()) it = families_.emplace(fontFiles, FontFamilyForFiles(fontFiles)).first;
  return it->second;
}

const QFont &TextPainter::fontOf(const QString &face, int px) {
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

const FontScale &TextPainter::scaleOf(const QString &face) {
  const QString &f = face.isEmpty() ? family : face;
  auto it = scales_.find(f);
  if (it == scales_.end()) it = scales_.emplace(f, FontScaleOf(f)).first;
  return it->second;
}

namespace {

int PixelSize(double px) { return std::clamp(static_cast<int>(std::lround(px)), 1, 4000); }

}  // namespace

const QFont &TextPainter::pieceFont(const QString &face, double hpx, bool wide) {
  const FontScale &k = scaleOf(face);
  return fontOf(face, PixelSize(hpx * (wide ? k.wide : k.narrow)));
}

double TextPainter::pieceAdvance(const QFont &font, const QString &piece) {
  constexpr std::size_t kKept = 8192;
  PieceKey key{&font, piece};
  if (auto it = advances_.find(key); it != advances_.end()) return it->second;
  const double a = QFontMetricsF(font).horizontalAdvance(piece);
  if (advances_.size() < kKept) advances_.emplace(std::move(key), a);
  return a;
}

double TextPainter::advance(const QString &face, double hpx, const QString &text) {
  double w = 0;
  ForEachScalePiece(text, [&](qsizetype from, qsizetype n, bool wide) {
    w += pieceAdvance(pieceFont(face, hpx, wide), text.mid(from, n));
  });
  return w;
}

void TextPainter::drawLine(QPainter &g, QPointF at, const QString &face, double hpx,
                           const QString &text) {
  ForEachScalePiece(text, [&](qsizetype from, qsizetype n, bool wide) {
    const QFont &font = pieceFont(face, hpx, wide);
    g.setFont(font);
    if (from == 0 && n == text.size()) {
      g.drawText(at, text);
      return;
    }
    const QString piece = text.mid(from, n);
    g.drawText(at, piece);
    at.rx() += pieceAdvance(font, piece);
  });
}

// The text at its place in the view, in the colour given.
void TextPainter::drawWithin(QPainter &g, const SceneText &t, const QColor &color,
                             const ViewTransform &view,
                             const std::vector<std::vector<geom::Point2>> *outline) {
  if (!outline) {
    draw(g, t, color, view);
    return;
  }
  QPainterPath clip;
  clip.setFillRule(Qt::OddEvenFill);
  for (const std::vector<geom::Point2> &ring : *outline) {
    QPolygonF poly;
    for (const geom::Point2 &q : ring) poly.push_back(view.toScreen(q.x, q.y));
    clip.addPolygon(poly);
    clip.closeSubpath();
  }
  g.save();
  g.setClipPath(clip, Qt::IntersectClip);
  draw(g, t, color, view);
  g.restore();
}

void TextPainter::draw(QPainter &g, const SceneText &t, const QColor &color,
                       const ViewTransform &view) {
  const double s = view.scale;
  const double hpx = t.height * s;
  // The text height is the height of capitals (FontScaleOf).
  const QString &face = familyOf(t.fontFiles);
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
  if (t.fitLength > 0) {
    double adv = advance(face, hpx, t.text);
    if (adv > 0) {
      sx = t.fitLength * s / adv;
      if (t.fitHeight) scaleH = sx;
    }
  }
  tr.scale(sx, scaleH);
  g.setTransform(tr * base);
  if (t.runs) {
    drawRuns(g, t, color, sx, s);
  } else if (t.multiLine) {
    // Each line at its baseline, aligned at the anchor by its own width.
    const QStringList lines = t.text.split(QLatin1Char('\n'));
    const std::vector<double> baselines =
        mtextBaselines(std::vector<double>(static_cast<std::size_t>(lines.size()), hpx), hpx,
                       {t.lineSpacing, t.exactSpacing});
    const double total = baselines.back();
    const double top = t.vAlign == 3 ? 0 : t.vAlign == 2 ? -total / 2 : -total;
    for (qsizetype k = 0; k < lines.size(); ++k) {
      const double adv = t.hAlign == 0 ? 0 : advance(face, hpx, lines[k]);
      const double x = t.hAlign == 0 ? 0 : t.hAlign == 1 ? -adv / 2 : -adv;
      drawLine(g, QPointF(x, top + baselines[std::size_t(k)]), face, hpx, lines[k]);
    }
  } else {
    double x = 0;
    if (t.hAlign != 0 && t.fitLength <= 0) {
      double adv = advance(face, hpx, t.text);
      x = t.hAlign == 1 ? -adv / 2 : -adv;
    }
    double y = t.vAlign == 0 ? 0 : t.vAlign == 1 ? -hpx / 3 : t.vAlign == 2 ? hpx / 2 : hpx;
    drawLine(g, QPointF(x, y), face, hpx, t.text);
  }
  g.setTransform(base);
}

QColor TextPainter::runColor(const MTextRun &r, const QColor &own) const {
  if (monochrome) return own;
  if (r.trueColor) return QColor::fromRgb(r.rgb);
  if (r.aci < 0) return own;
  if (paper && r.aci == 7) return Qt::black;
  return QColor::fromRgb(aciScreenRgb(r.aci));
}

namespace {

// The properties a stacked fraction keeps in its character format.
enum StackProperty {
  kStackTop = QTextFormat::UserProperty + 1,
  kStackBottom,
  kStackKind,
  kStackHeight,  // the text height in layout pixels
  kRunHeight,    // the run's height in layout pixels
};
constexpr int kStackObject = QTextFormat::UserObject + 1;

// A stacked fraction as CAD draws it, its parts at 0.7 of the text height: "/" the
// numerator over a horizontal bar over the denominator, "#" the two apart by a slash, "^" a
// tolerance, the upper part over the lower without a line.
class StackObject : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &f) override {
    const Parts p = partsOf(f);
    // Standing on the baseline, as tall as the run's characters.
    return {p.width, QFontMetricsF(f.toCharFormat().font()).ascent()};
  }

  void drawObject(QPainter *g, const QRectF &rect, QTextDocument *, int,
                  const QTextFormat &f) override {
    const Parts p = partsOf(f);
    const double baseline = rect.bottom(), h = p.h;
    g->save();
    g->setFont(p.font);
    const QFontMetricsF pm(p.font);
    if (p.kind == '#') {
      const double slash = 0.45 * h;
      g->drawText(QPointF(rect.left(), baseline - 0.45 * h), p.top);
      const double x = rect.left() + pm.horizontalAdvance(p.top);
      g->drawLine(QPointF(x + 0.05 * h, baseline + 0.1 * h),
                  QPointF(x + slash - 0.05 * h, baseline - 1.1 * h));
      g->drawText(QPointF(x + slash, baseline), p.bottom);
    } else {
      const double wt = pm.horizontalAdvance(p.top), wb = pm.horizontalAdvance(p.bottom);
      const double pad = 0.1 * h, inner = p.width - 2 * pad;
      // A tolerance's parts stand at its left, a fraction's in its middle.
      const double xt = rect.left() + pad + (p.kind == '^' ? 0 : (inner - wt) / 2);
      const double xb = rect.left() + pad + (p.kind == '^' ? 0 : (inner - wb) / 2);
      const double bar = baseline - 0.5 * h;
      g->drawText(QPointF(xt, bar - 0.15 * h), p.top);
      g->drawText(QPointF(xb, bar + 0.15 * h + 0.7 * h), p.bottom);
      if (p.kind == '/') {
        QPen pen = g->pen();
        pen.setWidthF(0.06 * h);
        g->setPen(pen);
        g->drawLine(QPointF(rect.left() + pad / 2, bar), QPointF(rect.right() - pad / 2, bar));
      }
    }
    g->restore();
  }

 private:
  struct Parts {
    QString top, bottom;
    char kind = '/';
    double h = 0;  // the text height in pixels
    QFont font;    // the parts'
    double width = 0;
  };

  static Parts partsOf(const QTextFormat &f) {
    Parts p;
    p.top = f.stringProperty(kStackTop);
    p.bottom = f.stringProperty(kStackBottom);
    p.kind = static_cast<char>(f.intProperty(kStackKind));
    p.h = f.doubleProperty(kStackHeight);
    p.font = f.toCharFormat().font();
    // The parts are 0.7 of the text's height: the run's font at 0.7 of its size.
    p.font.setPixelSize(std::max(1, static_cast<int>(std::lround(p.font.pixelSize() * 0.7))));
    const QFontMetricsF pm(p.font);
    const double wt = pm.horizontalAdvance(p.top), wb = pm.horizontalAdvance(p.bottom);
    p.width = p.kind == '#' ? wt + 0.45 * p.h + wb : std::max(wt, wb) + 0.2 * p.h;
    return p;
  }
};

Qt::Alignment AlignmentOf(char align, int hAlign) {
  switch (align) {
    case 'l':
      return Qt::AlignLeft;
    case 'c':
      return Qt::AlignHCenter;
    case 'r':
      return Qt::AlignRight;
    case 'j':
      return Qt::AlignJustify;
    case 'd':  // set from the left, its characters spread when drawn (DrawDistributed)
      return Qt::AlignLeft;
    default:
      return hAlign == 0 ? Qt::AlignLeft : hAlign == 1 ? Qt::AlignHCenter : Qt::AlignRight;
  }
}

// Where a distributed paragraph's line is set: the block's alignment, kept as a property.
constexpr int kDistributed = QTextFormat::UserProperty + 10;
// A paragraph's own line spacing (MTextRun::lineSpacing), kept as a property of its block.
constexpr int kLineSpacing = QTextFormat::UserProperty + 11;

// A line of a distributed paragraph drawn at `at` (as QTextLine::draw draws it): its characters
// spread over the whole width of the line, the last line's too, each character moved on by an
// equal share of the room the line leaves, in its run's colour and font. False where the line
// holds a stacked fraction (drawn as laid out).
bool DrawDistributed(QPainter &g, const QTextBlock &b, const QTextLine &line, QPointF at) {
  const int from = line.textStart(), to = from + line.textLength();
  const QString text = b.text();
  int last = to;  // the line's characters less the blanks at its end
  while (last > from && text[last - 1].isSpace()) --last;
  if (text.mid(from, to - from).contains(QChar::ObjectReplacementCharacter)) return false;
  // The glyphs in order along the line, with the format of their fragment.
  struct Piece {
    QGlyphRun run;
    QTextCharFormat format;
  };
  std::vector<Piece> pieces;
  std::size_t glyphs = 0;
  for (auto it = b.begin(); !it.atEnd(); ++it) {
    const QTextFragment f = it.fragment();
    const int start = std::max(from, f.position() - b.position());
    const int end = std::min(last, f.position() - b.position() + f.length());
    if (start >= end) continue;
    for (const QGlyphRun &run : line.glyphRuns(start, end - start)) {
      glyphs += static_cast<std::size_t>(run.glyphIndexes().size());
      pieces.push_back({run, f.charFormat()});
    }
  }
  const double room = line.width() - line.naturalTextWidth();
  const double step = glyphs > 1 && room > 0 ? room / static_cast<double>(glyphs - 1) : 0;
  // The glyphs' places along the line, in order, each moved by its share.
  std::vector<double> xs;
  for (const Piece &p : pieces)
    for (const QPointF &q : p.run.positions()) xs.push_back(q.x());
  std::sort(xs.begin(), xs.end());
  g.save();
  for (Piece &p : pieces) {
    QList<QPointF> positions = p.run.positions();
    for (QPointF &q : positions) {
      const auto k = std::lower_bound(xs.begin(), xs.end(), q.x()) - xs.begin();
      q.rx() += step * static_cast<double>(k);
    }
    p.run.setPositions(positions);
    g.setPen(p.format.foreground().color());
    g.drawGlyphRun(at, p.run);
  }
  g.restore();
  return true;
}

// The tab stops a paragraph's line is laid out and drawn with (the layout reads them then).
void SetTabs(QTextLayout &layout, const QList<QTextOption::Tab> &tabs) {
  QTextOption option = layout.textOption();
  option.setTabs(tabs);
  layout.setTextOption(option);
}

// A paragraph laid out again with the tab stops of its lines after the first counted from
// their own start (`later`; the first line's, `first`): a paragraph whose first line starts
// elsewhere than the others. The lines keep their places and widths.
void TabLaterLines(QTextLayout &layout, const QList<QTextOption::Tab> &first,
                   const QList<QTextOption::Tab> &later) {
  if (layout.lineCount() < 2) return;
  const QPointF firstAt = layout.lineAt(0).position(), laterAt = layout.lineAt(1).position();
  const double firstWidth = layout.lineAt(0).width(), laterWidth = layout.lineAt(1).width();
  layout.beginLayout();
  double y = firstAt.y();
  for (int i = 0;; ++i) {
    SetTabs(layout, i == 0 ? first : later);
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(i == 0 ? firstWidth : laterWidth);
    line.setPosition(QPointF(i == 0 ? firstAt.x() : laterAt.x(), y));
    y += line.height();
  }
  layout.endLayout();
}

}  // namespace

// A formatted text: its runs laid out as a document, wrapped at the
// reference width, placed by the attachment point.
void TextPainter::drawRuns(QPainter &g, const SceneText &t, const QColor &color, double sx,
                           double s) {
  // Laid out with the fonts at one size and scaled to the view: the lines are the same at
  // every zoom.
  if (!(t.height > 0)) return;
  const double hpx = kLayoutPx;
  const double layoutScale = hpx / t.height;  // pixels a drawing unit while laid out
  g.scale(s / layoutScale, s / layoutScale);
  QTextDocument doc;
  doc.setDocumentMargin(0);
  doc.setUndoRedoEnabled(false);
  StackObject stacks;
  doc.documentLayout()->registerHandler(kStackObject, &stacks);
  QTextOption wrap = doc.defaultTextOption();
  wrap.setWrapMode(QTextOption::WordWrap);
  doc.setDefaultTextOption(wrap);
  QTextCursor cur(&doc);
  const std::vector<MTextRun> &runs = *t.runs;
  // Each paragraph's look from its last run (a \p code anywhere in it sets it).
  const double unit = hpx / sx;  // layout pixels a text height along the lines
  std::vector<std::optional<QList<QTextOption::Tab>>> laterTabs;  // by block
  auto blockOf = [&](const MTextRun &r) {
    QTextBlockFormat block;
    block.setAlignment(AlignmentOf(r.align, t.hAlign));
    if (r.align == 'd') block.setProperty(kDistributed, true);
    if (r.lineSpacing > 0) block.setProperty(kLineSpacing, double(r.lineSpacing));
    block.setLeftMargin(std::max(0.0, double(r.left)) * unit);
    block.setRightMargin(std::max(0.0, double(r.right)) * unit);
    block.setTextIndent(r.indent * unit);
    // Tab stops from the left of the box; the layout counts them from each line's start, the
    // first line's (set with the block) and the others' (laterTabs, where they start elsewhere).
    auto tabsFrom = [&](float start) {
      QList<QTextOption::Tab> tabs;
      for (float at : r.tabs)
        if (at > start) tabs.append(QTextOption::Tab((at - start) * unit, QTextOption::LeftTab));
      return tabs;
    };
    const float left = std::max(0.0f, r.left);
    const QList<QTextOption::Tab> tabs = tabsFrom(left + r.indent);
    if (!tabs.isEmpty()) block.setTabPositions(tabs);
    laterTabs.push_back(r.indent != 0 && !r.tabs.empty()
                            ? std::optional<QList<QTextOption::Tab>>(tabsFrom(left))
                            : std::nullopt);
    return block;
  };
  std::size_t end = 0;  // the last run of the paragraph being written
  auto paragraphFrom = [&](std::size_t k) {
    end = k;
    while (end + 1 < runs.size() && !runs[end].paragraphEnd) ++end;
    return blockOf(runs[end]);
  };
  cur.setBlockFormat(paragraphFrom(0));
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const MTextRun &r = runs[k];
    const QString &face = familyOf(r.font.empty() ? t.fontFiles : QString::fromStdString(r.font));
    const double h = hpx * r.heightFactor;
    auto formatOf = [&](bool wide) {
      QTextCharFormat f;
      QFont font = pieceFont(face, h, wide);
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
      f.setProperty(kRunHeight, h);
      return f;
    };
    if (r.stack) {
      QTextCharFormat f = formatOf(false);
      f.setObjectType(kStackObject);
      f.setProperty(kStackTop, r.top);
      f.setProperty(kStackBottom, r.bottom);
      f.setProperty(kStackKind, int(r.stack));
      f.setProperty(kStackHeight, h);
      cur.insertText(QString(QChar::ObjectReplacementCharacter), f);
    } else {
      ForEachScalePiece(r.text, [&](qsizetype from, qsizetype n, bool wide) {
        cur.insertText(r.text.mid(from, n), formatOf(wide));
      });
    }
    if (r.paragraphEnd && k + 1 < runs.size()) cur.insertBlock(paragraphFrom(k + 1));
  }
  if (t.boxWidth > 0) doc.setTextWidth(t.boxWidth * layoutScale / sx);
  doc.size();  // laid out
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    if (const auto n = static_cast<std::size_t>(b.blockNumber());
        n < laterTabs.size() && laterTabs[n] && b.layout())
      TabLaterLines(*b.layout(), b.blockFormat().tabPositions(), *laterTabs[n]);
  const double w = t.boxWidth > 0 ? doc.textWidth() : doc.idealWidth();
  const double x = t.hAlign == 0 ? 0 : t.hAlign == 1 ? -w / 2 : -w;
  // The lines as the document wraps them, each with its tallest text, set at the baselines the
  // extents count.
  struct Row {
    QTextLine line;
    QPointF at;  // its paragraph's place in the document
    QTextBlock block;
  };
  std::vector<Row> rows;
  std::vector<double> heights;
  std::vector<float> factors;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const QTextLayout *layout = b.layout();
    for (int i = 0; layout && i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      const int from = line.textStart(), to = from + std::max(1, line.textLength());
      double most = 0;
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const int start = f.position() - b.position();
        if (start < to && start + f.length() > from)
          most = std::max(most, f.charFormat().doubleProperty(kRunHeight));
      }
      heights.push_back(most > 0 ? most : hpx);
      factors.push_back(static_cast<float>(b.blockFormat().doubleProperty(kLineSpacing)));
      rows.push_back({line, layout->position(), b});
    }
  }
  if (rows.empty()) return;
  const std::vector<double> baselines =
      mtextBaselines(heights, hpx, {t.lineSpacing, t.exactSpacing}, factors);
  const double total = baselines.back();
  const double top = t.vAlign == 3 ? 0 : t.vAlign == 2 ? -total / 2 : -total;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const QTextLine &line = rows[k].line;
    const QPointF at(x + rows[k].at.x(), top + baselines[k] - line.y() - line.ascent());
    const auto n = static_cast<std::size_t>(rows[k].block.blockNumber());
    if (n < laterTabs.size() && laterTabs[n])
      SetTabs(*rows[k].block.layout(),
              line.lineNumber() == 0 ? rows[k].block.blockFormat().tabPositions() : *laterTabs[n]);
    if (!rows[k].block.blockFormat().boolProperty(kDistributed) ||
        !DrawDistributed(g, rows[k].block, line, at))
      line.draw(&g, at);
  }
}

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

namespace {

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
    QImage img = ReadImageFile(file);
    img = ShrinkImage(img, kMaxRasterSide);
    if (!img.isNull()) img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    found = cache.emplace(file, std::move(img)).first;
  }
  return &found->second;
}

}  // namespace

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

}  // namespace varnoth::cad

#include "scene_paint.moc"
