// The scene builder's texts: TEXT, MTEXT, attributes, attribute definitions and the text
// and leader lines of multileaders.

#include "cad/view/scene_builder.h"

#include <QString>

#include <algorithm>
#include <array>

#include "cad/geometry/entity_geometry.h"
#include "common/fields.h"

namespace varnoth::cad {

namespace {
constexpr double kPi = geom::kPi;
}  // namespace

const SceneBuilder::StyleLook &SceneBuilder::styleOf(const std::string &name) {
  std::string key = UpperAscii(name);
  if (auto it = styles.find(key); it != styles.end()) return it->second;
  StyleLook look;
  const TableEntry *e = d.tableEntry("STYLE", name);
  if (e) {
    look.fontFiles = QString::fromStdString(e->str(3) + "|" + e->str(4));
    look.width = e->real(41, 1) > 0 ? e->real(41, 1) : 1;
    look.oblique = e->real(50) * kPi / 180;
    look.flags = static_cast<int>(e->integer(71));
  }
  return styles.emplace(key, look).first->second;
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
  st.widthFactor = t.has(41) && t.widthFactor() > 0 ? t.widthFactor() : style.width;
  st.oblique = t.has(51) ? t.oblique() : style.oblique;
  st.estWidth = geom::text_width(raw, st.height, st.widthFactor);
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
  if (t.real(230, 1) < 0) {
    st.x = -st.x;
    st.rotation = kPi - st.rotation;
  }
  text(ctx, t, std::move(st));
}

void SceneBuilder::mtextOf(const Ctx &ctx, const MText &t) {
  SceneText st;
  const std::string contents = MTextSymbols(QString::fromStdString(t.text())).toStdString();
  std::string plain = mtextPlain(contents);
  st.text = QString::fromStdString(plain);
  st.multiLine = true;
  st.height = t.height() > 0 ? t.height() : 2.5;
  const StyleLook &style = styleOf(t.styleName());
  st.fontFiles = style.fontFiles;
  st.widthFactor = style.width;
  st.oblique = style.oblique;
  if (MTextHasFormatting(contents))
    st.runs = std::make_shared<const std::vector<MTextRun>>(ParseMText(contents, st.height));
  st.rotation = t.rotation();
  st.boxWidth = t.width();
  Point3 p = t.position();
  st.x = p.x;
  st.y = p.y;
  int a = std::clamp(t.attachment(), 1, 9);
  st.hAlign = (a - 1) % 3;
  int row = (a - 1) / 3;  // 0 top, 1 middle, 2 bottom
  st.vAlign = row == 0 ? 3 : row == 1 ? 2 : 1;
  // Each paragraph's largest height (formatted texts), for the box.
  std::vector<double> tallest{1};
  if (st.runs)
    for (const MTextRun &r : *st.runs) {
      tallest.back() = std::max(tallest.back(), r.heightFactor);
      if (r.paragraphEnd) tallest.push_back(1);
    }
  // Lines: the paragraphs, each wrapped at the reference width as the text is drawn.
  double lines = 0;
  double longest = 0;
  std::size_t paragraph = 0;
  for (const QString &text : st.text.split(QLatin1Char('\n'))) {
    const double factor = paragraph < tallest.size() ? tallest[paragraph] : 1;
    // The font is drawn at 1.2 times the text height.
    auto measure = [&](const QString &piece) {
      return 1.2 * factor * geom::text_width(piece.toStdString(), st.height, st.widthFactor);
    };
    const std::vector<QString> wrapped =
        st.boxWidth > 0 ? WrapMTextParagraph(text, st.boxWidth, measure) : std::vector{text};
    for (const QString &line : wrapped) longest = std::max(longest, measure(line));
    lines += factor * static_cast<double>(wrapped.size());
    ++paragraph;
  }
  st.lines = std::max(1, static_cast<int>(std::ceil(lines)));
  st.estWidth = st.boxWidth > 0 ? std::min(longest, st.boxWidth) : longest;
  text(ctx, t, std::move(st));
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

// A multileader: each leader line from its vertices to its landing
// point, and its text content at the text's place.
void SceneBuilder::multileader(const Ctx &ctx, const Entity &e) {
  const MultileaderLook look = multileaderLook(e);
  for (const auto &line : look.lines) stroke(ctx, e, line, false);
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
  st.lines = static_cast<int>(std::count(plain.begin(), plain.end(), '\n')) + 1;
  if (MTextHasFormatting(look.content))
    st.runs = std::make_shared<const std::vector<MTextRun>>(ParseMText(look.content, st.height));
  text(ctx, e, std::move(st));
}

}  // namespace varnoth::cad
