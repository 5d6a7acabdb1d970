// Plots read back with the tools people use on PDF files (poppler): the
// texts are text, nothing is an image, and each page renders with the
// drawing where the plot's answers put it.

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cad/commands/host_plot.h"
#include "common/textfile.h"
#include "ezdxf_check.h"
#include "host_fixture.h"
#include "test_support.h"
#include "view/clipped_points.h"
#include "view/linetype_entry.h"
#include "view/picture.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

bool HavePoppler() {
  return fs::exists("/usr/bin/pdftoppm") && fs::exists("/usr/bin/pdftotext") &&
         fs::exists("/usr/bin/pdfimages");
}

// A page rendered in grey at 100 pixels an inch, rows from the top.
struct Page {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  static constexpr double kMm = 100 / 25.4;
  // Whether anything is drawn within about a millimetre of (x, y), in
  // millimetres from the paper's lower-left corner.
  bool dark(double xmm, double ymm) const {
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx) {
        int x = int(std::lround(xmm * kMm)) + dx, y = h - 1 - int(std::lround(ymm * kMm)) + dy;
        if (x >= 0 && x < w && y >= 0 && y < h && px[size_t(y * w + x)] < 160) return true;
      }
    return false;
  }
  // Whether nothing is drawn in the band of rows between the two heights.
  bool blankBetween(double y0mm, double y1mm) const {
    for (int y = h - 1 - int(y1mm * kMm); y <= h - 1 - int(y0mm * kMm); ++y)
      for (int x = 0; x < w; ++x)
        if (px[size_t(y * w + x)] < 160) return false;
    return true;
  }
};

Page Render(const fs::path &pdf, const fs::path &dir, bool colour = false) {
  const fs::path stem = dir / "page";
  test::commandOutput("/usr/bin/pdftoppm -r 100 -singlefile " +
                      std::string(colour ? "" : "-gray ") + "'" + pdf.string() + "' '" +
                      stem.string() + "' 2>&1");
  const fs::path file = stem.string() + (colour ? ".ppm" : ".pgm");
  std::ifstream in(file, std::ios::binary);
  Page p;
  std::string magic;
  int maxval = 0;
  in >> magic >> p.w >> p.h >> maxval;
  in.get();
  std::vector<unsigned char> raw((std::istreambuf_iterator<char>(in)), {});
  if (!colour) {
    p.px = raw;
  } else {
    // Kept as the darkest channel; the red channel is read through redAt.
    p.px.resize(raw.size() / 3);
    for (size_t i = 0; i < p.px.size(); ++i)
      p.px[i] = std::min({raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]});
  }
  return p;
}

class Plots : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftoppm, pdftotext, pdfimages) missing";
  }
  Drawing &d() { return doc->drawing(); }
  LwPolyline &Box(double x0, double y0, double x1, double y1) {
    auto &lw = d().add<LwPolyline>("LWPOLYLINE");
    lw.setVertices({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    lw.setClosed(true);
    return lw;
  }
  varnoth::test::TempDir tmp{"varnoth-plot"};
  fs::path dir = tmp.path;
};

// A page of the boundary-point table (105 × 148.5 units) fitted on A4 with
// the script's offset 0,10: all of it on the paper, its notes searchable,
// no picture inside.
TEST_F(Plots, TablePageLandsWholeAsTextAndPaths) {
  Box(0, 0, 105, 148.5);
  doc->GetModelSpace().AddText("界址点坐标成果表", {20, 135, 0}, 5);
  doc->GetModelSpace().AddText("宗地号 12-3", {20, 20, 0}, 3);
  doc->GetModelSpace().AddText("J41", {20, 40, 0}, 3);  // digits after a letter
  PlotSettings s;
  s.area.add(geom::Point2{0, 0});
  s.area.add(geom::Point2{105, 148.5});
  s.offset = geom::Point2{0, 10};
  const double k = PlotScale(s);
  EXPECT_NEAR(k, 277 / 148.5, 1e-12);  // what the offset leaves of the height
  const fs::path pdf = dir / "page.pdf";
  std::string error;
  ASSERT_TRUE(PlotToPdf(d(), s, pdf, &error)) << error;

  const std::string text =
      test::commandOutput("/usr/bin/pdftotext -enc UTF-8 '" + pdf.string() + "' - 2>&1");
  EXPECT_NE(text.find("界址点坐标成果表"), std::string::npos) << text;
  EXPECT_NE(text.find("宗地号 12-3"), std::string::npos) << text;
  EXPECT_NE(text.find("J41"), std::string::npos) << text;
  const std::string images =
      test::commandOutput("/usr/bin/pdfimages -list '" + pdf.string() + "' 2>&1");
  // The header and its rule only: no image rows.
  EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << images;
  const std::string fonts = test::commandOutput("/usr/bin/pdffonts '" + pdf.string() + "' 2>&1");
  EXPECT_NE(fonts.find(" yes "), std::string::npos) << fonts;  // embedded

  Page p = Render(pdf, dir);
  ASSERT_NEAR(p.w, 827, 1);
  ASSERT_NEAR(p.h, 1169, 1);
  const double right = 5 + 105 * k, top = 15 + 148.5 * k;
  for (double y : {50.0, 150.0, 250.0}) {
    EXPECT_TRUE(p.dark(5, y)) << y;
    EXPECT_TRUE(p.dark(right, y)) << y;
  }
  for (double x : {30.0, 100.0, 180.0}) {
    EXPECT_TRUE(p.dark(x, 15)) << x;
    EXPECT_TRUE(p.dark(x, top)) << x;  // the top edge on the paper
  }
  EXPECT_TRUE(p.blankBetween(0, 13));
  EXPECT_TRUE(p.blankBetween(top + 1.5, 297));
}

// A print frame of an A3 sheet at 1:500 (200 × 142.5 units) plotted on A3
// landscape at 2 mm a unit, centred, and again upside down: its four edges
// on the paper, its dashed boundary in dashes, black in a monochrome plot
// and red in a colour one.
TEST_F(Plots, RotatedFrameLandsWholeWithItsLinetypesAndColours) {
  Box(0, 0, 200, 142.5);
  varnoth::test::addLinetype(d(), "JZX", {5, -5});
  auto &red = d().add<Line>("LINE");
  red.setStart({20, 70, 0});
  red.setEnd({180, 70, 0});
  red.setColor(1);
  red.setLinetype("JZX");
  for (bool upsideDown : {false, true})
    for (bool mono : {true, false}) {
      SCOPED_TRACE(std::string(upsideDown ? "upside down" : "upright") + (mono ? ", mono" : ""));
      PlotSettings s;
      s.paperWidth = 297;
      s.paperHeight = 420;
      s.landscape = true;
      s.upsideDown = upsideDown;
      s.monochrome = mono;
      s.scale = 2;
      s.area.add(geom::Point2{0, 0});
      s.area.add(geom::Point2{200, 142.5});
      const fs::path pdf = dir / "frame.pdf";
      std::string error;
      ASSERT_TRUE(PlotToPdf(d(), s, pdf, &error)) << error;
      Page p = Render(pdf, dir);
      ASSERT_NEAR(p.w, 1654, 1);  // landscape: 420 mm wide
      const double x0 = 10, y0 = 6, x1 = 410, y1 = 291;
      for (double t : {0.2, 0.5, 0.8}) {
        EXPECT_TRUE(p.dark(x0, y0 + (y1 - y0) * t));
        EXPECT_TRUE(p.dark(x1, y0 + (y1 - y0) * t));
        EXPECT_TRUE(p.dark(x0 + (x1 - x0) * t, y0));
        EXPECT_TRUE(p.dark(x0 + (x1 - x0) * t, y1));
      }
      // The dashed line at y = 70 units (146 mm up; upside down 151 mm):
      // dashes of 10 mm from x = 50 mm, gaps between.
      const double y = upsideDown ? 297 - 146 : 146;
      const double along = upsideDown ? -1 : 1, start = upsideDown ? 420 - 50 : 50;
      EXPECT_TRUE(p.dark(start + along * 5, y));
      EXPECT_FALSE(p.dark(start + along * 15, y));
      EXPECT_TRUE(p.dark(start + along * 25, y));
      Render(pdf, dir, true);
      std::ifstream in(dir / "page.ppm", std::ios::binary);
      std::string magic;
      int w, h, mx;
      in >> magic >> w >> h >> mx;
      in.get();
      std::vector<unsigned char> rgb((std::istreambuf_iterator<char>(in)), {});
      const int px = int(std::lround((start + along * 5) * Page::kMm));
      const int py = h - 1 - int(std::lround(y * Page::kMm));
      bool redSeen = false, blackSeen = false;
      for (int dy = -3; dy <= 3; ++dy) {
        const size_t i = size_t(((py + dy) * w + px) * 3);
        if (rgb[i] > 180 && rgb[i + 1] < 100 && rgb[i + 2] < 100) redSeen = true;
        if (rgb[i] < 90 && rgb[i + 1] < 90 && rgb[i + 2] < 90) blackSeen = true;
      }
      EXPECT_EQ(redSeen, !mono);
      EXPECT_EQ(blackSeen, mono);
    }
}

// Leaders, tapered widths and shapes on paper as on screen (leaders.dxf and tapered_widths.dxf,
// made by make_leaders_widths_notes.py; the drawings of make_shapes.py: multileaders' blocks,
// arrow blocks and spline leaders, widths in a block scaled unevenly, a closed spline kept as
// its fit points and corners where the width jumps): each place plotted at 4 mm a unit in the
// middle of A4 (ink looked for within a quarter of a unit).
TEST_F(Plots, LeaderArrowheadsAndTaperedCornersLandAsDrawn) {
  struct Case {
    const char *what, *file;
    geom::Point2 p;
    bool ink;
  };
  const Case cases[] = {
      {"the closed filled arrowhead beside the line", "leaders.dxf", {1.77, 2.47}, true},
      {"the _DOT arrowhead behind the tip", "leaders.dxf", {29.3, 0}, true},
      {"a user's arrow block", "leaders.dxf", {124.2, 0}, true},
      {"the hook line under the text", "leaders.dxf", {20, -30}, true},
      {"no step at the tapered corner", "tapered_widths.dxf", {10.6, -0.6}, true},
      {"the arrow's head starts square", "tapered_widths.dxf", {34.6, 1.2}, false},
      {"a multileader's block at its scale", "mleader_blocks.dxf", {24, 10}, true},
      {"a multileader's own arrow block", "mleader_blocks.dxf", {103.58, -4.38}, true},
      {"a spline leader leaves its straight chord", "mleader_blocks.dxf", {50, 4.5}, false},
      {"a width under the block's scale (1, 3)", "wide_scaled.dxf", {5, 1.3}, true},
      {"a closed spline's smooth loop", "closed_fit_spline.dxf", {-1.875, 5}, true},
      {"no closing chord", "closed_fit_spline.dxf", {0, 5}, false},
      {"the mitred corner where the width jumps", "width_jumps.dxf", {11, -0.3}, true},
      {"the 4's mitred corner", "width_jumps.dxf", {23.2, -0.2}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto drawing = Drawing::read(varnoth::test::fixture(std::string("cad/") + c.file));
    ASSERT_TRUE(drawing);
    PlotSettings s;
    s.scale = 4;
    s.area.add(c.p - geom::Point2{20, 20});
    s.area.add(c.p + geom::Point2{20, 20});
    const fs::path pdf = dir / "leaders.pdf";
    std::string error;
    ASSERT_TRUE(PlotToPdf(*drawing, s, pdf, &error)) << error;
    EXPECT_EQ(Render(pdf, dir).dark(105, 148.5), c.ink);
  }
}

// An image whose file was cut short after it was attached, and one whose
// file is gone: the plot is made without them and says so, once each.
TEST_F(Plots, ImagesThatCannotBeReadAreNamedAsLeftOut) {
  QImage noise(120, 80, QImage::Format_RGB32);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, qRgb(x * 2, y * 3, x ^ y));
  const fs::path cut = dir / "plot_cut.png", gone = dir / "plot_gone.png";
  for (const fs::path &f : {cut, gone}) {
    ASSERT_TRUE(noise.save(QString::fromStdString(f.string())));
    doc->SendCommand("-image\rA\r" + f.string() + "\r0,0\r100\r0\r");
  }
  const std::string bytes = ReadBytes(cut);
  WriteBytes(cut, bytes.substr(0, bytes.size() / 3));
  fs::remove(gone);
  Box(0, 0, 100, 80);
  PlotSettings s;
  s.extents = true;
  std::string error;
  std::vector<std::string> notes;
  const fs::path pdf = dir / "images.pdf";
  ASSERT_TRUE(PlotToPdf(d(), s, pdf, &error, &notes)) << error;
  EXPECT_EQ(notes,
            (std::vector<std::string>{"图像“" + cut.string() + "”未打印：图像数据不完整或已损坏。",
                                      "图像“" + gone.string() + "”未打印：找不到图像文件。"}));
  EXPECT_EQ(ReadBytes(pdf).substr(0, 5), "%PDF-");
}

// A plot at 2 mm a unit from (x0, y0), 5 mm in from the paper's corner: where a world point
// lands on the page, and the page.
struct PlotAt {
  double x0, y0;
  Page page;
  PlotAt(const Drawing &d, double x0, double y0, double x1, double y1, const fs::path &pdf)
      : x0(x0), y0(y0) {
    PlotSettings s;
    s.scale = 2;
    s.offset = geom::Point2{0, 0};
    s.area.add(geom::Point2{x0, y0});
    s.area.add(geom::Point2{x1, y1});
    std::string error;
    EXPECT_TRUE(PlotToPdf(d, s, pdf, &error)) << error;
    page = Render(pdf, pdf.parent_path());
  }
  // Whether anything is drawn within a millimetre of the point (a thin line falling between
  // two pixels greys both).
  bool dark(double x, double y) const {
    const double xmm = 5 + 2 * (x - x0), ymm = 5 + 2 * (y - y0);
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx) {
        const int px = int(std::lround(xmm * Page::kMm)) + dx;
        const int py = page.h - 1 - int(std::lround(ymm * Page::kMm)) + dy;
        if (px >= 0 && px < page.w && py >= 0 && py < page.h &&
            page.px[size_t(py * page.w + px)] < 224)
          return true;
      }
    return false;
  }
  // The box (world units) of what is drawn within the world box given.
  struct Box {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  };
  Box inkIn(double bx0, double by0, double bx1, double by1) const {
    Box b;
    for (int py = 0; py < page.h; ++py)
      for (int px = 0; px < page.w; ++px) {
        if (page.px[size_t(py * page.w + px)] >= 160) continue;
        const double x = x0 + ((px + 0.5) / Page::kMm - 5) / 2;
        const double y = y0 + ((page.h - 1 - py + 0.5) / Page::kMm - 5) / 2;
        if (x < bx0 || x > bx1 || y < by0 || y > by1) continue;
        b.x0 = std::min(b.x0, x);
        b.x1 = std::max(b.x1, x);
        b.y0 = std::min(b.y0, y);
        b.y1 = std::max(b.y1, y);
      }
    return b;
  }
};

// Texts print as the window draws them (text_look.dxf, made by make_text_look.py): capitals
// as tall as the text's height; paragraphs centred, right-set, justified and indented as a
// bullet list within their width of 60; a stacked fraction over a horizontal bar.
TEST_F(Plots, TextsPrintAtTheirHeightWithTheirParagraphsAndFractions) {
  auto drawing = Drawing::read(varnoth::test::fixture("cad/text_look.dxf"));
  ASSERT_TRUE(drawing);
  const PlotAt caps(*drawing, -5, -65, 95, 15, dir / "caps.pdf");
  const PlotAt::Box h = caps.inkIn(-2, -5, 75, 15);
  EXPECT_NEAR(h.y0, 0, 0.3);
  EXPECT_NEAR(h.y1, 10, 0.3);
  const PlotAt::Box centred = caps.inkIn(-5, -25, 70, -19);
  EXPECT_NEAR((centred.x0 + centred.x1) / 2, 30, 0.8);
  EXPECT_NEAR(caps.inkIn(-5, -35, 70, -29).x1, 60, 0.8);
  const PlotAt::Box justified = caps.inkIn(-5, -42.8, 70, -39);
  EXPECT_NEAR(justified.x0, 0, 0.8);
  EXPECT_NEAR(justified.x1, 60, 0.8);
  EXPECT_NEAR(caps.inkIn(5, -58, 70, -54).x0, 8, 0.6);
  EXPECT_NEAR(caps.inkIn(-5, -61.5, 70, -58.5).x0, 8, 0.6);
  // The fraction's bar: dark across its width at its middle, the 1 above and the 2 below.
  const PlotAt fraction(*drawing, 95, -45, 125, -10, dir / "fraction.pdf");
  const PlotAt::Box f = fraction.inkIn(98, -40, 115, -15);
  ASSERT_GT(f.x1, f.x0);
  EXPECT_GT(f.y1 - f.y0, f.x1 - f.x0);
  const double bar = [&] {
    // The row (0.1 apart) most of whose width is dark.
    for (double y = f.y0; y < f.y1; y += 0.1) {
      const PlotAt::Box row = fraction.inkIn(f.x0, y - 0.05, f.x1, y + 0.05);
      if (row.x1 - row.x0 > 0.9 * (f.x1 - f.x0) &&
          fraction.dark(f.x0 + 0.5 * (f.x1 - f.x0) - 0.3, y) &&
          fraction.dark(f.x0 + 0.25 * (f.x1 - f.x0), y) &&
          fraction.dark(f.x0 + 0.75 * (f.x1 - f.x0), y))
        return y;
    }
    return 0.0;
  }();
  EXPECT_LT(bar, -20);
  EXPECT_GT(bar, -35);
}

// Paragraphs print as the window draws them (text_paragraphs.dxf, made by
// make_text_paragraphs.py): a distributed line spread over its width of 60, a second line
// twice the single spacing below the first, and a tab on a list's wrapped line stopping 8
// heights (16) from the box's left.
TEST_F(Plots, ParagraphsPrintSpreadSpacedAndTabbedAsDrawn) {
  auto drawing = Drawing::read(varnoth::test::fixture("cad/text_paragraphs.dxf"));
  ASSERT_TRUE(drawing);
  const PlotAt plot(*drawing, -5, -65, 75, -15, dir / "paragraphs.pdf");
  const PlotAt::Box spread = plot.inkIn(-5, -25, 70, -19);
  EXPECT_NEAR(spread.x0, 0, 0.8);
  EXPECT_NEAR(spread.x1, 60, 0.8);
  const PlotAt::Box second = plot.inkIn(-5, -45, 70, -33);
  EXPECT_NEAR(second.y1, -30 - 20.0 / 3, 0.4);
  EXPECT_NEAR(plot.inkIn(11, -60, 30, -56.5).x0, 16, 0.6);
}

// Lines on layers that print and on layers that do not (plot flag off, DEFPOINTS), by
// themselves and through block references (a block's layer-0 line on its reference's layer,
// a line on DEFPOINTS in a block placed on a printed layer): the window shows them all, the
// paper only those on printed layers.
TEST_F(Plots, LayersThatDoNotPrintAreLeftOffThePaper) {
  auto drawing = Drawing::read(varnoth::test::fixture("cad/plotting/not_plotted.dxf"));
  ASSERT_TRUE(drawing);
  struct Row {
    const char *what;
    double y;
    bool printed;
  } const rows[] = {
      {"a line on a printed layer", 10, true},
      {"a line on a layer not printed", 20, false},
      {"a line on DEFPOINTS", 30, false},
      {"a block's layer-0 line, referenced on a layer not printed", 40, false},
      {"a block's layer-0 line, referenced on a printed layer", 50, true},
      {"a block's line on DEFPOINTS, referenced on a printed layer", 60, false},
  };
  const varnoth::test::Picture window(*drawing, {}, {}, 4, std::pair{10.0, 35.0});
  const PlotAt plot(*drawing, -5, 0, 25, 70, dir / "layers.pdf");
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_TRUE(window.lit(10, r.y));
    EXPECT_EQ(plot.dark(10, r.y), r.printed);
  }
}

// Block references clipped by XCLIP print only what lies within their clip
// (cad/view/clipped_points.h), as the window draws them.
TEST_F(Plots, ClippedReferencesPrintWithinTheirClip) {
  auto drawing = Drawing::read(varnoth::test::fixture("cad/plotting/clipped.dxf"));
  ASSERT_TRUE(drawing);
  const PlotAt plot(*drawing, 95, -5, 185, 80, dir / "clipped.pdf");
  for (const varnoth::test::ClippedPoint &c : varnoth::test::kClippedPoints)
    EXPECT_EQ(plot.dark(c.x, c.y), c.drawn) << c.what;
}

}  // namespace
}  // namespace varnoth::cad
