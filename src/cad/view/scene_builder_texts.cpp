// The scene builder's texts: TEXT, MTEXT, attributes, attribute definitions and the text
// and leader lines of multileaders.

#include "cad/view/scene_builder.h"

#include <QFontMetricsF>
#include <QString>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "cad/geometry/entity_geometry.h"
#include "cad/view/text_fonts.h"
#include "common/fields.h"

namespace varnoth::cad {

namespace {
constexpr double kPi = geom::kPi;
}  // namespace

const SceneBuilder::StyleLook &SceneBuilder::styleOf(const std::string &name) {
  std::string key = FoldedName(d, name);
  if (auto it = styles.find(key); it != styles.end()) return it->second;
  StyleLook look;
  const TableEntry *e = d.tableEntry("STYLE", name);
  if (e) {
    look.fontFilesUtf8 = e->str(3) + "|" + e->str(4);
    look.fontFiles = QString::fromStdString(look.fontFilesUtf8);
    look.width = e->real(41, 1) > 0 ? e->real(41, 1) : 1;
    look.oblique = e->real(50) * kPi / 180;
    look.flags = static_cast<int>(e->integer(71));
  }
  return styles.emplace(key, look).first->second;
}

namespace {

// The ink of short texts measured on any thread, kept for the process: a large drawing is built
// in parts on threads started for the build, each of which loads its fonts anew, so that a text
// measured once would be measured again at every build and by every part. The texts are kept
// in shards of their own lock, so that the threads of a build seldom meet at one: a survey
// drawing's point numbers are tens of thousands of distinct texts, each looked for and measured
// once. Once as many are kept as the bound, none is added (nor any lock taken to add it).
class KnownInk {
 public:
  static KnownInk &instance() {
    static KnownInk *k = new KnownInk;  // outlives the threads that may still read it at exit
    return *k;
  }

  std::optional<SceneBuilder::GlyphInk> find(const QString &fontFiles, const QString &text) {
    Shard &s = shardOf(fontFiles, text);
    const std::lock_guard hold(s.lock);
    const auto it = s.byFontAndText.find(Key{fontFiles, text});
    if (it == s.byFontAndText.end()) return std::nullopt;
    return it->second;
  }

  void keep(const QString &fontFiles, const QString &text, const SceneBuilder::GlyphInk &ink) {
    if (kept_.load(std::memory_order_relaxed) >= kKept) return;
    Shard &s = shardOf(fontFiles, text);
    const std::lock_guard hold(s.lock);
    if (s.byFontAndText.emplace(Key{fontFiles, text}, ink).second)
      kept_.fetch_add(1, std::memory_order_relaxed);
  }

 private:
  static constexpr std::size_t kShards = 64, kKept = 32768;
  struct Key {
    QString fontFiles, text;
    bool operator==(const Key &) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key &k) const noexcept {
      return qHash(k.text, qHash(k.fontFiles));
    }
  };
  struct alignas(64) Shard {
    std::mutex lock;
    std::unordered_map<Key, SceneBuilder::GlyphInk, KeyHash> byFontAndText;
  };

  Shard &shardOf(const QString &fontFiles, const QString &text) {
    // The map takes the hash's low bits: the shard its high ones.
    const std::size_t h = KeyHash()(Key{fontFiles, text});
    return shards_[(h >> 48) % kShards];
  }

  std::array<Shard, kShards> shards_;
  std::atomic<std::size_t> kept_{0};
};

}  // namespace

SceneBuilder::GlyphInk SceneBuilder::glyphInk(const QString &fontFiles, const QString &text) {
  constexpr qsizetype kShort = 15;
  constexpr std::size_t kKept = 8192;
  GlyphFont &f = glyphFonts[fontFiles];
  const bool isShort = text.size() <= kShort;
  if (isShort) {
    if (auto k = f.known.find(text); k != f.known.end()) return k->second;
    if (const std::optional<GlyphInk> ink = KnownInk::instance().find(fontFiles, text)) {
      if (f.known.size() < kKept) f.known.emplace(text, *ink);
      return *ink;
    }
  }
  // The pieces of one scale: a text of several (a number with its Chinese unit) is put together
  // from its pieces' inks, which repeat over a drawing far more than the texts do.
  QVarLengthArray<std::pair<qsizetype, qsizetype>, 4> pieces;
  bool wide = false;
  ForEachScalePiece(text, [&](qsizetype from, qsizetype n, bool w) {
    pieces.append({from, n});
    wide = w;
  });
  GlyphInk ink;
  if (pieces.size() > 1) {
    double x = 0;
    for (qsizetype k = 0; k < pieces.size(); ++k) {
      const GlyphInk p = glyphInk(fontFiles, text.mid(pieces[k].first, pieces[k].second));
      ink.left = k == 0 ? x + p.left : std::min(ink.left, x + p.left);
      ink.right = k == 0 ? x + p.right : std::max(ink.right, x + p.right);
      ink.above = k == 0 ? p.above : std::max(ink.above, p.above);
      ink.below = k == 0 ? p.below : std::max(ink.below, p.below);
      x += p.advance;
    }
    ink.advance = x;
  } else {
    std::optional<QFont> &font = f.fonts[wide ? 1 : 0];
    if (!font) {
      const QString family = FontFamilyForFiles(fontFiles);
      const QString face = family.isEmpty() ? drawingFontFamily() : family;
      // Measured at a height of 100, at the piece's scale, as the view draws.
      const FontScale &scale = FontScaleOf(face);
      font.emplace(face);
      font->setPixelSize(static_cast<int>(std::lround(100 * (wide ? scale.wide : scale.narrow))));
      font->setHintingPreference(QFont::PreferNoHinting);
    }
    const QFontMetricsF fm(*font);
    const QRectF box = fm.tightBoundingRect(text);
    ink = {fm.horizontalAdvance(text) / 100, box.left() / 100, box.right() / 100, -box.top() / 100,
           box.bottom() / 100};
  }
  if (isShort) {
    if (f.known.size() < kKept) f.known.emplace(text, ink);
    KnownInk::instance().keep(fontFiles, text, ink);
  }
  return ink;
}

QString SceneBuilder::shownText(const std::string &raw) {
  constexpr std::size_t kShort = 15, kKept = 8192;
  if (raw.size() <= kShort)
    if (auto it = shownTexts.find(raw); it != shownTexts.end()) return it->second;
  QString text = QString::fromStdString(raw);
  text.replace(QLatin1String("%%d"), QStringLiteral("°"), Qt::CaseInsensitive);
  text.replace(QLatin1String("%%c"), QStringLiteral("Ø"), Qt::CaseInsensitive);
  text.replace(QLatin1String("%%p"), QStringLiteral("±"), Qt::CaseInsensitive);
  text.replace(QLatin1String("%%u"), QString(), Qt::CaseInsensitive);
  text.replace(QLatin1String("%%o"), QString(), Qt::CaseInsensitive);
  text.replace(QLatin1String("%%%"), QStringLiteral("%"));
  if (raw.size() <= kShort && shownTexts.size() < kKept) shownTexts.emplace(raw, text);
  return text;
}

void SceneBuilder::textOf(const Ctx &ctx, const TextBase &t, const std::string *shown) {
  SceneText st;
  const StyleLook &style = styleOf(t.styleName());
  st.fontFiles = style.fontFiles;
  const int flags = t.has(71) ? static_cast<int>(t.integer(71)) : style.flags;
  st.backwards = (flags & 2) != 0;
  st.upsideDown = (flags & 4) != 0;
  const std::string raw = shown ? *shown : t.text();
  st.text = shownText(raw);
  st.height = t.height() > 0 ? t.height() : 2.5;
  st.rotation = t.rotation();
  // A text without its own width factor is as wide as 1 makes it, as CAD
  // and its box (textCorners) take it; the style's is a default for new texts.
  st.widthFactor = !t.has(41) ? 1 : t.widthFactor() > 0 ? t.widthFactor() : style.width;
  st.oblique = t.has(51) ? t.oblique() : style.oblique;
  // As wide as its face sets it, as its box in the drawing counts it (textCorners).
  st.estWidth = geom::text_advance_units(raw, style.fontFilesUtf8) * st.height * st.widthFactor;
  int hm = t.horizontalMode(), vm = t.verticalMode();
  Point3 ins = t.position(), al = t.alignmentPoint();
  if (hm == 0 && vm == 0) {
    st.x = ins.x;
    st.y = ins.y;
  } else if (hm == 3 || hm == 5) {  // aligned, fit: between the two points
    st.x = ins.x;
    st.y = ins.y;
    double dx = al.x - ins.x, dy = al.y - ins.y;
    st.fitLength = std::hypot(dx, dy);
    if (st.fitLength > 0) st.rotation = std::atan2(dy, dx);
    st.fitHeight = hm == 3;
  } else {
    st.x = al.x;
    st.y = al.y;
    st.hAlign = hm == 4 ? 1 : std::clamp(hm, 0, 2);
    st.vAlign = hm == 4 ? 2 : std::clamp(vm, 0, 3);
  }
  text(ctx, t, std::move(st));
}

void SceneBuilder::mtextOf(const Ctx &ctx, const MText &t) {
  // In a plane other than the world's the text is laid out from its point along its direction
  // in that plane, and placed there in plan (turned over where the plane is seen from below);
  // inside a reference standing tilted, placed in space with its heights (a plane standing
  // upright in its block).
  if (ctx.lifts) {
    SpaceFrame f;
    f.x = mtextDirection(t);
    f.z = geom::ocs_axes(extrusionOf(t)).z;
    f.y = geom::cross(f.z, f.x);
    f.o = {t.position().x, t.position().y, t.position().z};
    f.identity = false;
    return mtextAt(placedIn(ctx, f), t, {}, 0);
  }
  if (const std::optional<geom::Affine> frame = mtextPlane(t)) {
    Ctx placed = ctx;
    placed.m = ctx.identity ? *frame : ctx.m * *frame;
    placed.identity = false;
    return mtextAt(placed, t, {}, 0);
  }
  mtextAt(ctx, t, t.position(), t.rotation());
}

// The lines from..to of a multi-line text's layout as the lines that stand for them where the
// text is too small to read, along from `origin` (where the text is anchored on its lines).
std::vector<SceneBuilder::TextDash> SceneBuilder::lineDashes(const MTextLayout &lay,
                                                             std::size_t from, std::size_t to,
                                                             const SceneText &t, double origin) {
  std::vector<TextDash> out;
  for (std::size_t k = from; k < to; ++k) {
    const MTextLine &l = lay.lines[k];
    const double x = l.x - origin - (t.hAlign == 0 ? 0 : t.hAlign == 1 ? l.width / 2 : l.width);
    out.push_back({x, l.width, l.baseline - (l.height > 0 ? l.height : t.height) / 2});
  }
  return out;
}

namespace {

// The colour a run draws in as a scene keeps it: 0 the text's own.
std::uint32_t RunColor(const MTextRun &r) {
  if (r.trueColor) return kTrueColorBit | (r.rgb & 0xFFFFFF);
  return r.aci >= 1 && r.aci <= 255 ? static_cast<std::uint32_t>(r.aci) : 0;
}

}  // namespace

// The lines that stand for a formatted text too small to read where its runs have colours of
// their own: each line of the layout cut into its pieces of one colour, by their characters;
// none where every run keeps the text's colour.
std::vector<SceneBuilder::TextDash> SceneBuilder::coloredDashes(
    const MTextLayout &lay, const std::vector<MTextRun> &runs, const SceneText &t,
    std::vector<std::uint32_t> &colors) {
  if (std::none_of(runs.begin(), runs.end(), [](const MTextRun &r) { return RunColor(r) != 0; }))
    return {};
  // Each paragraph's characters and their colours.
  std::vector<QString> texts(1);
  std::vector<std::vector<std::uint32_t>> colorsOf(1);
  for (const MTextRun &r : runs) {
    const QString piece = r.stack ? r.top + QLatin1Char('/') + r.bottom : r.text;
    texts.back() += piece;
    colorsOf.back().insert(colorsOf.back().end(), static_cast<std::size_t>(piece.size()),
                           RunColor(r));
    if (r.paragraphEnd) {
      texts.emplace_back();
      colorsOf.emplace_back();
    }
  }
  const std::vector<TextDash> lines = lineDashes(lay, 0, lay.lines.size(), t);
  std::vector<TextDash> out;
  std::size_t para = 0;
  qsizetype at = 0;
  bool given = false;  // the paragraph has given a line
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const qsizetype n = QString::fromStdString(lay.lines[k].text).size();
    auto skipSpaces = [&] {
      while (at < texts[para].size() && texts[para][at] == QLatin1Char(' ')) ++at;
    };
    skipSpaces();
    if (given && at >= texts[para].size() && para + 1 < texts.size()) {
      ++para;
      at = 0;
      skipSpaces();
    }
    given = true;
    const std::vector<std::uint32_t> &c = colorsOf[para];
    const TextDash &line = lines[k];
    if (n == 0) {
      out.push_back(line);
      colors.push_back(at < qsizetype(c.size()) ? c[std::size_t(at)] : 0);
      continue;
    }
    for (qsizetype i = 0; i < n;) {
      auto colorAt = [&](qsizetype j) {
        const qsizetype q = std::min(at + j, qsizetype(c.size()) - 1);
        return q >= 0 ? c[std::size_t(q)] : 0u;
      };
      qsizetype j = i + 1;
      while (j < n && colorAt(j) == colorAt(i)) ++j;
      out.push_back({line.x + line.width * double(i) / double(n),
                     line.width * double(j - i) / double(n), line.down});
      colors.push_back(colorAt(i));
      i = j;
    }
    at += n;
  }
  return out;
}

void SceneBuilder::mtextAt(const Ctx &ctx, const MText &t, Point3 p, double rotation) {
  SceneText st;
  const std::string contents = MTextSymbols(QString::fromStdString(t.text())).toStdString();
  st.multiLine = true;
  st.height = t.height() > 0 ? t.height() : 2.5;
  const StyleLook &style = styleOf(t.styleName());
  st.fontFiles = style.fontFiles;
  st.widthFactor = style.width;
  st.oblique = style.oblique;
  const MTextSpacing spacing = mtextSpacing(t);
  st.lineSpacing = static_cast<float>(spacing.factor);
  st.exactSpacing = spacing.exact;
  st.rotation = rotation;
  // Lines, columns and baselines as the extents count them.
  const MTextLayout lay = mtextLayout(t);
  const int a = std::clamp(t.attachment(), 1, 9);
  st.hAlign = static_cast<std::int8_t>((a - 1) % 3);
  const int row = (a - 1) / 3;  // 0 top, 1 middle, 2 bottom
  const bool columns = !lay.lines.empty() && lay.lines.back().column > 0;
  if (MTextHasFormatting(contents, false) && !columns) {
    // Formatted: the runs laid out where the text is drawn, wrapped at the layout's width.
    st.text = QString::fromStdString(mtextPlain(contents));
    st.runs = std::make_shared<const std::vector<MTextRun>>(
        ParseMText(contents, st.height, lay.continued));
    st.boxWidth = lay.wrapWidth;
    st.x = p.x;
    st.y = p.y;
    st.vAlign = static_cast<std::int8_t>(row == 0 ? 3 : row == 1 ? 2 : 1);
    st.blockHeight = static_cast<float>(lay.height);
    st.estWidth = lay.width;
    st.lines = static_cast<int>(lay.lines.size());
    std::vector<std::uint32_t> colors;
    std::vector<TextDash> dashes = coloredDashes(lay, *st.runs, st, colors);
    if (!dashes.empty())
      st.dashColors = std::make_shared<const std::vector<std::uint32_t>>(std::move(colors));
    else if (lay.lines.size() > 1)
      dashes = lineDashes(lay, 0, lay.lines.size(), st);
    text(ctx, t, std::move(st), &dashes);
    return;
  }
  // Plain: each column its lines as laid out, hanging from the block's top.
  const double top = row == 0 ? 0 : row == 1 ? lay.height / 2 : lay.height;
  const double c = std::cos(st.rotation), sn = std::sin(st.rotation);
  st.vAlign = 3;
  for (std::size_t k = 0; k < lay.lines.size();) {
    SceneText col = st;
    QStringList lines;
    double widest = 0, lowest = 0;
    const MTextLine &first = lay.lines[k];
    const std::size_t from = k;
    for (; k < lay.lines.size() && lay.lines[k].column == first.column; ++k) {
      lines << MTextSymbols(QString::fromStdString(lay.lines[k].text));
      widest = std::max(widest, lay.lines[k].width);
      lowest = lay.lines[k].baseline;
    }
    col.text = lines.join(QLatin1Char('\n'));
    col.x = p.x + first.x * c - top * sn;
    col.y = p.y + first.x * sn + top * c;
    col.blockHeight = static_cast<float>(lowest);
    col.estWidth = widest;
    col.lines = static_cast<int>(lines.size());
    const std::vector<TextDash> dashes =
        k - from > 1 ? lineDashes(lay, from, k, col, first.x) : std::vector<TextDash>{};
    text(ctx, t, std::move(col), &dashes);
  }
}

void SceneBuilder::attrib(const Ctx &ctx, const Attrib &a) {
  if (a.attributeFlags() & 1) return;  // invisible
  textOf(ctx, a);
}

// A definition outside a block shows its tag.
void SceneBuilder::attdef(const Ctx &ctx, const AttDef &a) {
  std::string tag = a.tag();
  textOf(ctx, a, &tag);
}

// A multileader: each leader line from its vertices to its landing point with its arrowhead,
// and its content: its block with its attributes as a reference shows them, or its text at the
// text's place.
void SceneBuilder::multileader(const Ctx &outer, const Entity &e) {
  const MultileaderLook look = multileaderLook(e);
  const std::optional<SpaceFrame> plane = lookPlane(e);
  const Ctx ctx = plane ? placedIn(outer, *plane) : outer;
  for (const auto &line : look.lines) stroke(ctx, e, line, false);
  for (const auto &l : look.landings) stroke(ctx, e, {l[0], l[1]}, false);
  for (const auto &a : look.arrows) arrowhead(ctx, e, a);
  if (look.block) {
    insert(ctx, e, look.block->name, look.block->place);
    const Ctx inBlock = referenceCtx(ctx, e, look.block->inBlock);
    for (const auto &a : look.block->attributes) textOf(inBlock, *a);
    styledEntity = nullptr;  // the attributes' copies go with the look
  }
  if (look.content.empty()) return;
  SceneText st;
  const std::string plain = mtextPlain(look.content);
  st.text = QString::fromStdString(plain);
  st.multiLine = true;
  st.height = look.height;
  st.x = look.textAt.x;
  st.y = look.textAt.y;
  st.vAlign = 3;
  st.rotation = std::atan2(look.direction.y, look.direction.x);
  // A text plane turned over shows its lines turned over about their baseline.
  st.upsideDown = look.mirrored;
  st.fontFiles = styleOf("STANDARD").fontFiles;
  const std::array<geom::Point3, 4> box = multileaderTextCorners(look);
  st.estWidth = geom::distance(box[0].xy(), box[1].xy());
  st.blockHeight = static_cast<float>(geom::distance(box[0].xy(), box[3].xy()));
  st.lines = static_cast<int>(std::count(plain.begin(), plain.end(), '\n')) + 1;
  if (MTextHasFormatting(look.content))
    st.runs = std::make_shared<const std::vector<MTextRun>>(ParseMText(look.content, st.height));
  text(ctx, e, std::move(st));
}

}  // namespace varnoth::cad
