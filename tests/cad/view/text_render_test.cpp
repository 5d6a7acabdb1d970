// Texts as their styles and formatting draw them: the font table, width
// factors and mirrored texts read back by pixel, multi-line text formatting
// read into runs, word wrap and attachment.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cad/automation/selection.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/model/drawing.h"
#include "cad/view/drawing_view.h"
#include "cad/view/mtext_format.h"
#include "cad/view/text_fonts.h"
#include "linetype_entry.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

using varnoth::test::setGroup;

// The box of the lit pixels of the drawing painted at 10 pixels a unit,
// the world origin at pixel (200, 150); in world units.
struct Ink {
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
};

// The drawing painted at `scale` pixels a unit about the point (cx, cy) at the pixel (200, 150)
// on a 400 × 300 image.
QImage Painted(const Drawing &d, double scale, double cx, double cy,
               ViewTransform *view = nullptr) {
  DrawingScene scene;
  scene.build(&d);
  ViewTransform v;
  v.width = 400;
  v.height = 300;
  v.scale = scale;
  v.cx = cx;
  v.cy = cy;
  QImage img(400, 300, QImage::Format_RGB32);
  RenderOptions o;
  o.background = 0;
  renderScene(img, scene, v, o);
  if (view) *view = v;
  return img;
}

// The lit pixels of the drawing painted about (cx, cy) within the world box, and their colours.
struct InkBox {
  Ink ink;
  std::set<QRgb> colors;
};
InkBox InkAbout(const Drawing &d, double scale, double cx, double cy, double x0, double y0,
                double x1, double y1) {
  ViewTransform v;
  const QImage img = Painted(d, scale, cx, cy, &v);
  InkBox out;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) & 0xFFFFFF) {
        const geom::Point2 w = v.toWorld(QPointF(x + 0.5, y + 0.5));
        if (w.x < x0 || w.x > x1 || w.y < y0 || w.y > y1) continue;
        out.ink.x0 = std::min(out.ink.x0, w.x);
        out.ink.x1 = std::max(out.ink.x1, w.x);
        out.ink.y0 = std::min(out.ink.y0, w.y);
        out.ink.y1 = std::max(out.ink.y1, w.y);
        out.colors.insert(img.pixel(x, y) & 0xFFFFFF);
      }
  return out;
}

// The same about the point (cx, cy) at the pixel (200, 150), only the pixels of world x from
// x0 to x1.
Ink InkOf(const Drawing &d, double scale, double cx, double cy, double x0 = -1e9, double x1 = 1e9) {
  return InkAbout(d, scale, cx, cy, x0, -1e18, x1, 1e18).ink;
}

// The same within the world box, painted about its middle.
InkBox InkIn(const Drawing &d, double scale, double x0, double y0, double x1, double y1) {
  return InkAbout(d, scale, (x0 + x1) / 2, (y0 + y1) / 2, x0, y0, x1, y1);
}

Ink InkOf(const Drawing &d, double scale = 10) { return InkOf(d, scale, 0, 0); }

Text &AddText(Drawing &d, const std::string &s, const std::string &style = "STANDARD") {
  auto &t = d.add<Text>("TEXT");
  t.setText(s);
  t.setHeight(2);
  t.setPosition({0, 0, 0});
  t.setStyleName(style);
  return t;
}

TEST(TextStyles, WidthFactorsAndMirroringShowOnScreen) {
  Drawing plain;
  AddText(plain, "测试文字AB");
  const Ink normal = InkOf(plain);
  ASSERT_GT(normal.width(), 8);
  EXPECT_GT(normal.x0, -0.3);  // from the insertion point to the right

  // The text's own width factor; without one (no group 41) 1, as CAD and
  // the text's box take it, whatever its style's (a default for new texts).
  Drawing narrow;
  TableEntry &style = narrow.addTableEntry("STYLE", "NARROW");
  setGroup(style, 41, "0.5");
  setGroup(style, 3, "hztxt.shx");
  AddText(narrow, "测试文字AB", "NARROW");
  EXPECT_NEAR(InkOf(narrow).width(), normal.width(), normal.width() * 0.1);
  setGroup(*narrow.modelSpace().back(), 41, "0.5");
  const Ink half = InkOf(narrow);
  EXPECT_NEAR(half.width(), normal.width() / 2, normal.width() * 0.1);

  // Backwards (flag 2) runs to the left; upside down (4) hangs below.
  Drawing mirrored;
  setGroup(AddText(mirrored, "测试文字AB"), 71, "2");
  const Ink back = InkOf(mirrored);
  EXPECT_LT(back.x1, 0.3);
  EXPECT_NEAR(back.width(), normal.width(), normal.width() * 0.1);
  setGroup(*mirrored.modelSpace().back(), 71, "4");
  const Ink down = InkOf(mirrored);
  EXPECT_LT(down.y1, 0.3);
  EXPECT_GT(down.x0, -0.3);
}

// Zoomed to the scene's extents, a lone text is drawn whole: no glyph
// reaches the edge of the window, the descent of Chinese characters and
// of g, j, p, q, y included, whatever its alignment, slant or mirroring.
TEST(TextStyles, ExtentsHoldTheGlyphsAsDrawn) {
  if (!QFontDatabase::families().contains("Noto Sans CJK SC"))
    GTEST_SKIP() << "the Noto CJK fonts are not installed";
  struct Case {
    const char *text;
    int hm = 0, vm = 0;
    double rotation = 0, oblique = 0;
    int flags = 0;
  } const cases[] = {
      {"测绘宗地"},
      {"界址点坐标"},
      {"gjpqy"},
      {"管径Ø100 坡度45°"},
      {"平潭", 1, 2},
      {"路", 2, 3},
      {"站3", 4, 0},
      {"测量队", 0, 1},
      {"斜体字", 0, 0, 0, 0.26},
      {"竖排注记", 0, 0, 1.5708},
      {"倒置", 0, 0, 0, 0, 4},
      {"反向", 2, 0, 0, 0, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Drawing d;
    auto &t = d.add<Text>("TEXT");
    t.setText(c.text);
    t.setHeight(5);
    t.setPosition({100, 50, 0});
    if (c.hm || c.vm) {
      setGroup(t, 72, std::to_string(c.hm));
      setGroup(t, 73, std::to_string(c.vm));
      t.setAlignmentPoint({100, 50, 0});
    }
    if (c.rotation) t.setRotation(c.rotation);
    if (c.oblique) t.setOblique(c.oblique);
    if (c.flags) setGroup(t, 71, std::to_string(c.flags));
    DrawingScene scene;
    scene.build(&d);
    QImage image(400, 300, QImage::Format_RGB32);
    const ViewTransform view = ViewTransform::fit(scene.extents(), 400, 300);
    RenderOptions o;
    o.background = 0;
    renderScene(image, scene, view, o);
    int lit = 0, edge = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        if ((image.pixel(x, y) & 0xFFFFFF) == 0) continue;
        ++lit;
        if (x < 2 || y < 2 || x >= image.width() - 2 || y >= image.height() - 2) ++edge;
      }
    EXPECT_GT(lit, 100);
    EXPECT_EQ(edge, 0);
  }
}

// The glyphs' boxes are measured once for the process and shared by the
// threads that build a large drawing in parts: each text keeps the box of
// its own style's font, built in parts or whole, again and again.
TEST(TextStyles, GlyphBoxesBuiltInPartsAreThoseOfEachFont) {
  const QStringList have = QFontDatabase::families();
  if (!have.contains("Noto Sans CJK SC") || !have.contains("Noto Serif CJK SC"))
    GTEST_SKIP() << "the Noto CJK fonts are not installed";
  Drawing d;
  setGroup(d.addTableEntry("STYLE", "SANS"), 3, "txt.shx");
  setGroup(d.addTableEntry("STYLE", "SANS"), 4, "gbcbig.shx");
  setGroup(d.addTableEntry("STYLE", "SERIF"), 3, "hzfs.shx");
  for (int i = 0; i < 64; ++i) {
    Text &t = AddText(d, i % 4 < 2 ? "gjpqy" : "测绘", i % 2 ? "SERIF" : "SANS");
    t.setPosition({10.0 * i, 0, 0});
  }
  const auto boxes = [&](std::size_t parts) {
    DrawingScene scene;
    scene.build(&d, parts);
    std::vector<std::vector<double>> out;
    for (const SceneItem &it : scene.items())
      out.push_back({it.box.min.x, it.box.min.y, it.box.max.x, it.box.max.y});
    return out;
  };
  const auto whole = boxes(1);
  ASSERT_EQ(whole.size(), 64u);
  // The same text in the other font has other ink.
  EXPECT_NE(whole[0][1], whole[1][1]);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(boxes(8), whole);
  }
}

TEST(TextStyles, FontTableMapsShxAndTrueTypeNames) {
  const QStringList have = QFontDatabase::families();
  if (!have.contains("Noto Sans CJK SC") || !have.contains("Noto Serif CJK SC"))
    GTEST_SKIP() << "the Noto CJK fonts are not installed";
  struct Case {
    const char *font, *bigFont, *family;
  };
  const Case cases[] = {
      {"txt.shx", "gbcbig.shx", "Noto Sans CJK SC"},
      {"romans.shx", "hztxt.shx", "Noto Sans CJK SC"},
      {"hzfs.shx", "", "Noto Serif CJK SC"},
      {"C:\\WINDOWS\\Fonts\\simsun.ttc", "", "Noto Serif CJK SC"},
      {"仿宋_GB2312", "", "Noto Serif CJK SC"},
      {"simhei.ttf", "", "Noto Sans CJK SC"},
      {"nosuchfont.shx", "", ""},
      {"", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.font);
    const QString want = *c.family ? QString::fromUtf8(c.family) : drawingFontFamily();
    EXPECT_EQ(FontFamilyForStyle(c.font, c.bigFont), want);
  }
}

TEST(MTextFormat, CodesBecomeRuns) {
  auto runs =
      ParseMText("第一段\\P{\\H2x;大\\C1;红}小\\fSimHei|b1|i0;黑\\S1/2;\\S3^ 4;\\Lu\\l\\{x\\}", 2);
  ASSERT_EQ(runs.size(), 9u);
  EXPECT_EQ(runs[0].text, QStringLiteral("第一段"));
  EXPECT_TRUE(runs[0].paragraphEnd);
  EXPECT_EQ(runs[1].text, QStringLiteral("大"));
  EXPECT_DOUBLE_EQ(runs[1].heightFactor, 2);
  EXPECT_EQ(runs[2].text, QStringLiteral("红"));
  EXPECT_EQ(runs[2].aci, 1);
  EXPECT_DOUBLE_EQ(runs[2].heightFactor, 2);
  // The group's changes end with it.
  EXPECT_EQ(runs[3].text, QStringLiteral("小"));
  EXPECT_DOUBLE_EQ(runs[3].heightFactor, 1);
  EXPECT_EQ(runs[3].aci, -1);
  EXPECT_EQ(runs[4].font, "SimHei");
  EXPECT_TRUE(runs[4].bold);
  EXPECT_EQ(runs[5].stack, '/');
  EXPECT_EQ(runs[5].top, QStringLiteral("1"));
  EXPECT_EQ(runs[5].bottom, QStringLiteral("2"));
  EXPECT_EQ(runs[6].stack, '^');  // the escaped caret's blank left out
  EXPECT_EQ(runs[6].bottom, QStringLiteral("4"));
  EXPECT_TRUE(runs[7].underline);
  EXPECT_EQ(runs[8].text, QStringLiteral("{x}"));
  EXPECT_FALSE(runs[8].underline);

  // An absolute height, a width factor; no formatting at all.
  runs = ParseMText("\\H5;\\W0.8;a\\U+5B97c", 2.5);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, QStringLiteral("a宗c"));
  EXPECT_DOUBLE_EQ(runs[0].heightFactor, 2);
  EXPECT_DOUBLE_EQ(runs[0].widthFactor, 0.8);
  EXPECT_FALSE(MTextHasFormatting("plain\\Ptext"));
  EXPECT_TRUE(MTextHasFormatting("{\\C1;x}"));
}

MText &AddMText(Drawing &d, const std::string &s, double width, int attachment) {
  auto &m = d.add<MText>("MTEXT");
  m.setText(s);
  m.setHeight(2);
  m.setPosition({0, 0, 0});
  setGroup(m, 41, std::to_string(width));
  setGroup(m, 71, std::to_string(attachment));
  return m;
}

// A column break ends a paragraph as a line end does, and every paragraph, empty or not,
// holds a line, as the layout counts them; but a column continued in a later MTEXT (files
// before 2018 end each such column with the line end or column break of its last paragraph)
// holds no line for the empty paragraph that end opens.
TEST(MTextFormat, ColumnBreaksEndParagraphsAsTheLayoutCountsThem) {
  struct Case {
    const char *contents;
    bool continued;
    std::vector<const char *> paragraphs;
  };
  const Case cases[] = {
      {"\\N\\PLine 3\\N\\PLine 4", false, {"", "", "Line 3", "", "Line 4"}},
      {"Line 1\\PLine 2\\N", false, {"Line 1", "Line 2", ""}},
      {"Line 1\\PLine 2\\N", true, {"Line 1", "Line 2"}},
      {"\\PLine 3\\P", true, {"", "Line 3"}},
      {"\\N", true, {""}},
      {"", true, {""}},
      {"A\\NB", false, {"A", "B"}},
      {"A\\P\\N\\N\\PB", false, {"A", "", "", "", "B"}},
      {"A\\P\\PB", false, {"A", "", "B"}},
      {"A\\P", false, {"A", ""}},
      {"{\\C1;A\\P}", true, {"A"}},
      {"{\\C1;A}\\N{\\C2;}\\P\\S1/2;", false, {"A", "", "1/2"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.contents << (c.continued ? " continued" : ""));
    std::vector<std::string> paragraphs{""};
    for (const MTextRun &r : ParseMText(c.contents, 2.5, c.continued)) {
      paragraphs.back() += (r.stack ? r.top + "/" + r.bottom : r.text).toStdString();
      if (r.paragraphEnd) paragraphs.emplace_back();
    }
    EXPECT_EQ(paragraphs, std::vector<std::string>(c.paragraphs.begin(), c.paragraphs.end()));
    // Drawn plain, the layout's lines are the same; a continued column names a later one.
    Drawing d;
    MText &m = AddMText(d, c.contents, 0, 1);
    if (c.continued) {
      MText &later = AddMText(d, "", 0, 1);
      m.setXData("ACAD", Pairs{{1000, "ACAD_MTEXT_COLUMNS_BEGIN"},
                               {1070, "47"},
                               {1070, "2"},
                               {1005, later.handleText()},
                               {1000, "ACAD_MTEXT_COLUMNS_END"}});
    }
    std::vector<std::string> lines;
    for (const MTextLine &l : mtextLayout(m).lines) lines.push_back(l.text);
    EXPECT_EQ(lines, std::vector<std::string>(c.paragraphs.begin(), c.paragraphs.end()));
  }
}

TEST(MTextFormat, WrapsAtTheReferenceWidthAndHangsFromItsAttachment) {
  const std::string words = "{\\C1;宗地} 界址 点号 面积 权属 四至 用途 等级";
  Drawing one, wrapped;
  AddMText(one, words, 0, 1);
  AddMText(wrapped, words, 8, 1);
  const Ink line = InkOf(one), block = InkOf(wrapped);
  EXPECT_LT(line.height(), 3.5);
  EXPECT_GT(block.height(), 6);
  EXPECT_LT(block.width(), 8.5);
  // Top left (1): below and right of the point; bottom right (9): above
  // and left.
  EXPECT_LT(line.y1, 0.3);
  EXPECT_GT(line.x0, -0.3);
  Drawing other;
  AddMText(other, words, 0, 9);
  const Ink br = InkOf(other);
  EXPECT_GT(br.y0, -0.3);
  EXPECT_LT(br.x1, 0.3);
}

// The codes %%d, %%c, %%p and %%% in a multi-line text show their signs, as in a one-line text.
TEST(MTextFormat, SymbolCodesShowTheirSigns) {
  const std::pair<const char *, QString> cases[] = {
      {"45%%D", QStringLiteral("45°")},         {"%%c20", QStringLiteral("Ø20")},
      {"%%P0.05", QStringLiteral("±0.05")},     {"100%%%", QStringLiteral("100%")},
      {"5%的坡度", QStringLiteral("5%的坡度")}, {"\\Pa%%db", QStringLiteral("\\Pa°b")},
  };
  for (const auto &[contents, shown] : cases)
    EXPECT_EQ(MTextSymbols(QString::fromUtf8(contents)), shown) << contents;
  Drawing d;
  AddMText(d, "坡度 45%%D\\P%%c20", 0, 1);
  DrawingScene scene;
  scene.build(&d);
  ASSERT_EQ(scene.texts().size(), 1u);
  EXPECT_EQ(scene.texts()[0].text, QStringLiteral("坡度 45°\nØ20"));
  EXPECT_EQ(scene.texts()[0].lines, 2);
}

// A paragraph wraps at spaces and between Chinese characters, never inside another word;
// closing marks stay on the line before. Each character measured one unit.
TEST(MTextFormat, WrapsAtSpacesAndBetweenChineseCharacters) {
  struct Case {
    const char *text;
    double width;
    std::vector<const char *> lines;
  };
  const Case cases[] = {
      {"5,98", 2, {"5,98"}},
      {"长 5,98 宽 3,20", 5, {"长", "5,98", "宽", "3,20"}},
      {"长 5,98 宽 3,20", 9, {"长 5,98 宽", "3,20"}},
      {"界址点号", 2, {"界址", "点号"}},
      {"面积，权属", 2, {"面", "积，", "权属"}},
      {"宗地J1号", 3, {"宗地", "J1号"}},
      {"ab cd ef", 5, {"ab cd", "ef"}},
      {"Parcel", 2, {"Parcel"}},
      {"", 3, {""}},
  };
  const auto measure = [](const QString &s) { return double(s.toStdU32String().size()); };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<QString> want;
    for (const char *l : c.lines) want.push_back(QString::fromUtf8(l));
    EXPECT_EQ(WrapMTextParagraph(QString::fromUtf8(c.text), c.width, measure), want);
  }
}

// The lines of a wrapped text are laid out in drawing units: the same at every zoom, for a
// plain and a formatted text.
TEST(MTextFormat, WrappedLinesAreTheSameAtEveryZoom) {
  for (const char *contents : {"长 5,98 宽 3,20 高 2,75", "{\\C1;长} 5,98 宽 3,20 高 2,75"}) {
    SCOPED_TRACE(contents);
    Drawing d;
    AddMText(d, contents, 9, 7);  // bottom left at the origin, all in view at each zoom
    const Ink near = InkOf(d, 7.5), mid = InkOf(d, 5.5), far = InkOf(d, 3.5);
    EXPECT_GT(mid.height(), 4);  // wrapped
    EXPECT_NEAR(near.height(), mid.height(), 1.2);
    EXPECT_NEAR(far.height(), mid.height(), 1.2);
    EXPECT_NEAR(near.width(), mid.width(), 1.2);
  }
}

// The lines are drawn where the extents count them: the first line's capitals at the top, the
// last baseline at the bottom, for each line spacing factor and style, plain and formatted.
TEST(MTextFormat, DrawnLinesFillTheExtents) {
  struct Case {
    const char *text;
    double factor;
    int style;
  };
  const Case cases[] = {
      {"EFH\\PEFH\\PEFH", 1, 1},
      {"EFH\\PEFH\\PEFH", 2, 1},
      {"EFH\\P{\\H2x;EFH}\\PEFH", 1, 1},
      {"EFH\\P{\\H2x;EFH}\\PEFH", 1.5, 2},
      // Column breaks in a text of one column, formatted: the empty paragraphs beside them
      // hold lines.
      {"EFH\\N\\P{\\C1;EFH}\\N\\PEFH", 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " factor " << c.factor << " style " << c.style);
    Drawing d;
    MText &m = AddMText(d, c.text, 0, 4);  // middle left at the origin
    setGroup(m, 44, std::to_string(c.factor));
    setGroup(m, 73, std::to_string(c.style));
    const auto box = boundingBox(m);
    ASSERT_TRUE(box);
    const Ink ink = InkOf(d, 8);
    EXPECT_NEAR(ink.y1, box->max.y, 0.5);
    EXPECT_NEAR(ink.y0, box->min.y, 0.3);
    EXPECT_NEAR(ink.x0, box->min.x, 0.5);
  }
}

// Notes of 60 lines 2.5 high seen from afar (1.25 pixels a line), as long_notes.dxf (made by
// make_leaders_widths_notes.py) holds them: plain, formatted, and standing on their bottom
// right corner. Each line stands as a line of its own, so that the paragraph keeps its block
// from its first line to its last.
TEST(MTextFormat, NotesTooSmallToReadKeepTheirBlock) {
  auto d = Drawing::read(varnoth::test::fixture("cad/long_notes.dxf"));
  ASSERT_TRUE(d);
  ASSERT_EQ(d->modelSpace().size(), 3u);
  for (const auto &e : d->modelSpace()) {
    SCOPED_TRACE(e->handle());
    const auto box = boundingBox(*e);
    ASSERT_TRUE(box);
    ASSERT_GT(box->max.y - box->min.y, 200);
    const Ink ink = InkOf(*d, 0.5, (box->min.x + box->max.x) / 2, (box->min.y + box->max.y) / 2,
                          box->min.x - 1, box->max.x + 1);
    EXPECT_NEAR(ink.y1, box->max.y, 4);
    EXPECT_NEAR(ink.y0, box->min.y, 4);
    EXPECT_NEAR(ink.x0, box->min.x, 4);
    EXPECT_NEAR(ink.x1, box->max.x, 4);
  }
}

std::unique_ptr<Drawing> TextLook() {
  // Made by make_text_look.py: texts 10 high on y = 0, paragraphs 2 high in a width of 60
  // hanging from y = -20, -30, -40 and -55, stacked fractions 10 high hanging from (100, -20),
  // (130, -20) and (160, -20), a note in three colours hanging from (100, -60).
  return Drawing::read(varnoth::test::fixture("cad/text_look.dxf"));
}

// A text's height is the height of its capitals, whatever face draws it; Chinese characters
// keep their proportion to it (they stand on the height as a big font's do).
TEST(TextLook, CapitalsStandAtTheTextHeight) {
  const auto d = TextLook();
  ASSERT_TRUE(d);
  const Ink caps = InkIn(*d, 8, -2, -5, 75, 15).ink;
  EXPECT_NEAR(caps.y0, 0, 0.25);
  EXPECT_NEAR(caps.y1, 10, 0.25);
  const Ink chinese = InkIn(*d, 8, 78, -5, 110, 15).ink;
  EXPECT_NEAR(chinese.height(), 10, 1.2);
}

// Paragraphs as their codes set them within the reference width of 60: centred, right-set,
// justified (the first line filling the width), and a bullet list's hanging indent and tab
// (\pxi-3,l4t4 in text heights: the bullet at 2, its text at the tab and the lines after at 8).
TEST(TextLook, ParagraphsAlignAndIndentAsTheirCodesSay) {
  const auto d = TextLook();
  ASSERT_TRUE(d);
  const Ink centred = InkIn(*d, 6, -5, -25, 70, -19).ink;
  EXPECT_NEAR((centred.x0 + centred.x1) / 2, 30, 0.8);
  const Ink right = InkIn(*d, 6, -5, -35, 70, -29).ink;
  EXPECT_NEAR(right.x1, 60, 0.8);
  const Ink justified = InkIn(*d, 6, -5, -42.8, 70, -39).ink;  // the first line
  EXPECT_NEAR(justified.x0, 0, 0.8);
  EXPECT_NEAR(justified.x1, 60, 0.8);
  const Ink bullet = InkIn(*d, 6, -5, -58, 5, -54).ink;  // its line starts at 2
  EXPECT_GT(bullet.x0, 1.8);
  EXPECT_LT(bullet.x0, 4);
  const Ink first = InkIn(*d, 6, 5, -58, 70, -54).ink;
  EXPECT_NEAR(first.x0, 8, 0.6);
  const Ink second = InkIn(*d, 6, -5, -61.5, 70, -58.5).ink;  // the first item's second line
  EXPECT_NEAR(second.x0, 8, 0.6);
}

// Stacked fractions: "/" the numerator over a horizontal bar over the denominator, "#" the two
// beside a slash, "^" one over the other without a line.
TEST(TextLook, StackedFractionsAreDrawnByTheirKind) {
  const auto d = TextLook();
  ASSERT_TRUE(d);
  struct Row {
    const char *what;
    double x;
    bool bar, overEachOther;
  } const rows[] = {
      {"1/2", 100, true, true}, {"1#2", 130, false, false}, {"1^2", 160, false, true}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    ViewTransform v;
    const QImage img = Painted(*d, 8, r.x + 10, -25, &v);
    const QPoint a = v.toScreen(r.x - 2, -8).toPoint(), b = v.toScreen(r.x + 25, -40).toPoint();
    // The ink's rows and columns, and the widest row of lit pixels in the middle tenth of its
    // height (between a tolerance's parts), against its width.
    int left = b.x(), right = a.x(), top = b.y(), bottom = a.y();
    for (int y = a.y(); y <= b.y(); ++y)
      for (int x = a.x(); x <= b.x(); ++x)
        if (img.pixel(x, y) & 0xFFFFFF) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    ASSERT_GT(right, left);
    int widest = 0;
    for (int y = top + (bottom - top) * 9 / 20; y <= top + (bottom - top) * 11 / 20; ++y) {
      int n = 0;
      for (int x = left; x <= right; ++x) n += (img.pixel(x, y) & 0xFFFFFF) != 0;
      widest = std::max(widest, n);
    }
    EXPECT_EQ(widest >= 0.8 * (right - left), r.bar) << widest << " of " << right - left;
    // One over the other: taller than wide; beside each other: wider than tall.
    EXPECT_EQ(bottom - top > right - left, r.overEachOther) << bottom - top << " " << right - left;
  }
}

// A note too small to read is drawn as a line a line of text: each piece of one colour keeps
// its colour (red and green on the first line, blue on the second).
TEST(TextLook, NotesTooSmallToReadKeepTheirColours) {
  const auto d = TextLook();
  ASSERT_TRUE(d);
  const InkBox small = InkIn(*d, 1.2, 98, -70, 160, -58);
  EXPECT_TRUE(small.colors.count(0xFF0000)) << small.colors.size();
  EXPECT_TRUE(small.colors.count(0x00FF00));
  EXPECT_TRUE(small.colors.count(0x0000FF));
  EXPECT_FALSE(small.colors.count(0xFFFFFF));
  // Read at a larger scale the runs show in the same colours.
  EXPECT_TRUE(InkIn(*d, 8, 98, -70, 160, -58).colors.count(0x0000FF));
}

// Notes wrap by the advances of the face that draws them: long_notes.dxf's lines of about 56
// characters 2.5 high fit their width of 100 (each note one line, as CAD and ezdxf draw them),
// the block is as tall as its 60 lines, and each line is drawn as long as its layout counts.
TEST(TextLook, NotesWrapByTheFaceDrawn) {
  auto d = Drawing::read(varnoth::test::fixture("cad/long_notes.dxf"));
  ASSERT_TRUE(d);
  const auto *first = dynamic_cast<const MText *>(d->modelSpace().begin()->get());
  ASSERT_TRUE(first);
  const MTextLayout lay = mtextLayout(*first);
  EXPECT_EQ(lay.lines.size(), 60u);
  EXPECT_LT(lay.height, 270);
  EXPECT_LE(lay.width, 100);
  EXPECT_GT(lay.width, 80);
  // The first line drawn as long as laid out.
  Drawing one;
  AddMText(one, lay.lines[0].text, 0, 1).setHeight(2.5);
  const MTextLayout alone = mtextLayout(static_cast<const MText &>(*one.modelSpace().back()));
  const Ink ink = InkIn(one, 3.5, -5, -10, 110, 5).ink;
  EXPECT_NEAR(ink.x1, alone.width, 1.5);
}

std::unique_ptr<Drawing> TextParagraphs() {
  // Made by make_text_paragraphs.py: paragraphs 2 high in a width of 60 hanging from (0, -20),
  // (0, -30) and (0, -50); one-line texts 10 high on y = -80 and -100 from x = 0 and on -120
  // centred on x = 100.
  return Drawing::read(varnoth::test::fixture("cad/text_paragraphs.dxf"));
}

// A distributed paragraph spreads the characters of every line over the whole width, its last
// (here its only) line included; a paragraph of twice the single line spacing sets its second
// baseline twice the pitch below its first (5/3 of the height, once: 2 + 6.67 below the top),
// and the extents hold it; a tab on a list's wrapped line stops where the stops stand from the
// box's left (8 heights: 16), not from the first line's start.
TEST(TextLook, ParagraphsSpreadSpaceAndTabAsTheirCodesSay) {
  const auto d = TextParagraphs();
  ASSERT_TRUE(d);
  const Ink spread = InkIn(*d, 6, -5, -25, 70, -19).ink;
  EXPECT_NEAR(spread.x0, 0, 0.8);
  EXPECT_NEAR(spread.x1, 60, 0.8);
  const Ink second = InkIn(*d, 6, -5, -45, 70, -33).ink;
  EXPECT_NEAR(second.y0, -30 - 2 - 20.0 / 3, 0.4);
  EXPECT_NEAR(second.y1, -30 - 20.0 / 3, 0.4);
  const auto *spaced = dynamic_cast<const MText *>(&d->modelSpace().at(1));
  ASSERT_TRUE(spaced);
  const auto box = boundingBox(*spaced);
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->min.y, -30 - 2 - 20.0 / 3, 0.1);
  // The list's last line (the bullet and its tab one line, the word too long for the width
  // the next): X from 4 heights (8), Y at the stop of 8 heights (16).
  const Ink y = InkIn(*d, 6, 11, -60, 30, -56.5).ink;
  EXPECT_NEAR(y.x0, 16, 0.6);
}

// A one-line text's box (its extents, which ZOOM E fits and a window pick takes) is as wide as
// the face draws it: wide letters and narrow ones, from its start and centred.
TEST(TextLook, OneLineBoxesAreAsWideAsDrawn) {
  const auto d = TextParagraphs();
  ASSERT_TRUE(d);
  struct Row {
    const char *what;
    std::size_t entity;
    double y;
  } const rows[] = {{"wide", 3, -80}, {"narrow", 4, -100}, {"centred", 5, -120}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    const auto box = boundingBox(d->modelSpace().at(r.entity));
    ASSERT_TRUE(box);
    // The box holds the characters' advances, the ink lies within by the letters' side
    // bearings and the pairs the face draws closer.
    const Ink ink = InkIn(*d, 2, -10, r.y - 3, 160, r.y + 12).ink;
    EXPECT_NEAR(box->min.x, ink.x0, 2.5);
    EXPECT_NEAR(box->max.x, ink.x1, 2.5);
  }
}

// A three-column MTEXT with column breaks as files before 2018 write it (an MTEXT a column,
// the later ones linked from the first's extended data) and as one MTEXT: each column's lines
// are drawn at the same places in both, inside the extents of the entity that draws them, which
// ZOOM E takes whole and a crossing window over them picks.
TEST(MTextColumns, LinkedColumnsAreDrawnAsTheSingleEntity) {
  const double step = 23.1 + 5.5;  // the columns' width and gutter
  struct Column {
    Ink ink;
    std::optional<geom::Box3> box;  // of the entity drawing it
  };
  auto columns = [&](const char *file, const std::vector<std::string> &handles) {
    SCOPED_TRACE(file);
    auto d = Drawing::read(varnoth::test::fixture(file));
    std::vector<Column> out;
    const geom::Box3 all = modelSpaceExtents(*d);
    DrawingScene scene;
    scene.build(d.get());
    for (int c = 0; c < 3; ++c) {
      const double left = 100 + c * step;
      Column col;
      col.ink = InkOf(*d, 10, left + 9, 97, left - 0.1, left + 23.2);
      // The entity drawing the column: its own, or the one MTEXT.
      const std::string &handle =
          handles[std::min<std::size_t>(std::size_t(c), handles.size() - 1)];
      const auto *e = dynamic_cast<const Entity *>(d->handleToObject(handle));
      if (e) col.box = boundingBox(*e);
      if (col.ink.x1 > col.ink.x0) {
        // The drawn lines lie inside the extents, ZOOM E's and the window's.
        // (Lower-case letters stand a little above the capitals, at the top.)
        EXPECT_GE(col.ink.y0, all.min.y - 0.1);
        EXPECT_LE(col.ink.y1, all.max.y + 0.2);
        EXPECT_GE(col.ink.y0, scene.extents().min.y - 0.1);
        if (col.box) {
          EXPECT_GE(col.ink.y0, col.box->min.y - 0.1);
          EXPECT_LE(col.ink.y1, col.box->max.y + 0.2);
          EXPECT_GE(col.ink.x0, col.box->min.x - 0.2);
          EXPECT_LE(col.ink.x1, col.box->max.x + 0.2);
        }
        // A crossing window over the lowest drawn line picks the entity drawing it.
        const std::vector<std::uint64_t> picked = SelectEntities(
            *d, SelectMode::Crossing,
            {{col.ink.x0 + 0.5, col.ink.y0 + 0.3}, {col.ink.x0 + 1.5, col.ink.y0 + 0.8}}, {});
        EXPECT_EQ(picked, std::vector<std::uint64_t>{parseHandle(handle)});
      }
      out.push_back(col);
    }
    return out;
  };
  const std::vector<Column> linked = columns("cad/mtext_columns_r2007.dxf", {"2A0", "2A1", "2A2"});
  const std::vector<Column> single = columns("cad/mtext_columns_r2018.dxf", {"2A0"});
  ASSERT_EQ(linked.size(), 3u);
  for (std::size_t c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    EXPECT_NEAR(linked[c].ink.x0, single[c].ink.x0, 0.1);
    EXPECT_NEAR(linked[c].ink.x1, single[c].ink.x1, 0.1);
    EXPECT_NEAR(linked[c].ink.y0, single[c].ink.y0, 0.1);
    EXPECT_NEAR(linked[c].ink.y1, single[c].ink.y1, 0.1);
  }
  // Line 1 and Line 2 in the first column, an empty line in the second; in the third two
  // empty lines, Line 3, an empty line and Line 4: from the capitals of the first line at the
  // top (106.12) down to its baseline, 2.5 + 2 × 5/3 × 2.5 below, and to the fifth baseline.
  const double pitch = 2.5 * 5 / 3;
  EXPECT_LT(single[1].ink.x1, single[1].ink.x0);
  EXPECT_NEAR(single[0].ink.y1, 106.12, 0.5);
  EXPECT_NEAR(single[0].ink.y0, 106.12 - 2.5 - pitch, 0.3);
  EXPECT_NEAR(single[2].ink.y1, 106.12 - 2 * pitch, 0.5);
  EXPECT_NEAR(single[2].ink.y0, 106.12 - 2.5 - 4 * pitch, 0.3);
  ASSERT_TRUE(linked[2].box);
  EXPECT_NEAR(linked[2].box->min.y, 106.12 - 2.5 - 4 * pitch, 1e-9);
  EXPECT_NEAR(linked[2].box->max.y, 106.12, 1e-9);
}

// The other texts written in both forms (make_mtext_columns.py) are drawn alike: the same ink
// in both, inside ZOOM E's extents (which end at the lowest baseline: a g hangs below), and
// (the words of the last overlapping their columns) side by side on one line.
TEST(MTextColumns, BothFormsAreDrawnAlike) {
  const double pitch = 2.5 * 5 / 3;
  struct Case {
    const char *name;
    int lines;       // in the fullest column
    double descent;  // of the lowest line's letters below its baseline
  };
  for (const Case &c : {Case{"_static", 2, 0}, Case{"_auto", 3, 0}, Case{"_manual", 3, 0},
                        Case{"_empty", 2, 0}, Case{"_overlap", 1, 0.3 * 2.5}}) {
    SCOPED_TRACE(c.name);
    Ink ink[2];
    for (int form = 0; form < 2; ++form) {
      auto d = Drawing::read(varnoth::test::fixture(std::string("cad/mtext_columns") + c.name +
                                                    (form ? "_r2018.dxf" : "_r2007.dxf")));
      ASSERT_TRUE(d);
      ink[form] = InkOf(*d, 5, 135, 90);
      const geom::Box3 all = modelSpaceExtents(*d);
      EXPECT_GE(ink[form].x0, all.min.x - 0.3);
      EXPECT_LE(ink[form].x1, all.max.x + 0.3);
      EXPECT_GE(ink[form].y0, all.min.y - c.descent - 0.3);
      EXPECT_LE(ink[form].y1, all.max.y + 0.3);
    }
    EXPECT_NEAR(ink[0].x0, ink[1].x0, 0.25);
    EXPECT_NEAR(ink[0].x1, ink[1].x1, 0.25);
    EXPECT_NEAR(ink[0].y0, ink[1].y0, 0.25);
    EXPECT_NEAR(ink[0].y1, ink[1].y1, 0.25);
    EXPECT_NEAR(ink[1].y1, 106.12, 0.5);
    EXPECT_NEAR(ink[1].y0, 106.12 - 2.5 - (c.lines - 1) * pitch - c.descent, 0.4);
  }
}

}  // namespace
}  // namespace varnoth::cad
