// Images as the renderer paints them: the pixels of the file their
// definition names, inside the clip outline, the frame by IMAGEFRAME; a
// file not found shows its frame.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cad/model/drawing.h"
#include "linetype_entry.h"
#include "picture.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

using test::Picture;

constexpr QRgb kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// A drawing beside a 4 × 2 picture, red on the left half and blue on the
// right, its bottom right pixel clear, shown over (5, 5) … (25, 15).
struct ImageDrawing {
  // One folder a process and a test: CTest runs the tests side by side.
  test::TempDir tmp;
  const std::filesystem::path &dir = tmp.path;
  Drawing d;
  Image *image = nullptr;
  static inline int count = 0;
  explicit ImageDrawing(const std::string &file)
      : tmp("varnoth_image_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(++count) + "_" + file) {
    QImage px(4, 2, QImage::Format_ARGB32);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) px.setPixel(x, y, 0xFF000000u | (x < 2 ? kRed : kBlue));
    px.setPixel(3, 1, 0);
    EXPECT_TRUE(px.save(QString::fromStdString((dir / "tiny.png").string())));
    d.setPath(dir / "map.dxf");
    Record &def = d.addObject({{0, "IMAGEDEF"}, {100, "AcDbRasterImageDef"}, {1, file}}, 0);
    image = &place(d.add<Image>("IMAGE"), def.handleText());
  }
  // The picture's 4 × 2 pixels over (5, 5) … (25, 15).
  static Image &place(Image &im, const std::string &def) {
    test::setGroups(im, {{10, "5"},
                         {20, "5"},
                         {11, "5"},
                         {21, "0"},
                         {12, "0"},
                         {22, "5"},
                         {13, "4"},
                         {23, "2"},
                         {340, def}});
    return im;
  }
};

// The colour at the world point, on the pixel or one beside it.
bool colourNear(const Picture &pic, double x, double y, QRgb c) {
  const QPoint p = pic.view.toScreen(x, y).toPoint();
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if ((pic.image.pixel(p.x() + dx, p.y() + dy) & 0xFFFFFF) == c) return true;
  return false;
}

TEST(Images, PixelsFromTheFileInsideTheClipFrameByImageframe) {
  {
    SCOPED_TRACE("whole, the file beside the drawing");
    ImageDrawing img("tiny.png");
    Picture pic(img.d);
    EXPECT_TRUE(colourNear(pic, 10, 10, kRed));
    EXPECT_TRUE(colourNear(pic, 20, 10, kBlue));
    EXPECT_FALSE(pic.lit(3, 10));
    EXPECT_TRUE(colourNear(pic, 10, 15, kWhite)) << "the frame";
  }
  {
    SCOPED_TRACE("clipped to the left half, a Windows path, no frame");
    ImageDrawing img("D:\\scans\\tiny.png");
    test::setGroups(*img.image,
                    {{70, "7"}, {280, "1"}, {71, "1"}, {91, "2"}, {14, "-0.5"}, {24, "-0.5"}});
    img.image->pairs().push_back({14, "1.5"});
    img.image->pairs().push_back({24, "1.5"});
    RenderOptions o;
    o.imageFrame = 0;
    Picture pic(img.d, o);
    EXPECT_TRUE(colourNear(pic, 10, 10, kRed));
    EXPECT_FALSE(pic.lit(20, 10)) << "drawn outside the clip";
    EXPECT_FALSE(colourNear(pic, 10, 15, kWhite)) << "the frame with IMAGEFRAME 0";
  }
  {
    SCOPED_TRACE("a file not there");
    ImageDrawing img("gone.png");
    RenderOptions o;
    o.imageFrame = 0;
    Picture pic(img.d, o);
    EXPECT_FALSE(colourNear(pic, 10, 10, kRed));
    EXPECT_TRUE(colourNear(pic, 15, 15, kWhite)) << "the frame of a missing file";
    EXPECT_GT(pic.ink(6, 6, 24, 14), 0) << "the file's name";
  }
}

// An image named with a drive is found through the program's path mapping
// (the work folder standing for "d:\\"), not only beside the drawing.
TEST(Images, AWindowsPathFindsTheFileThroughThePathMapping) {
  ImageDrawing img("d:\\scans\\moved.png");
  const std::filesystem::path work = img.dir / "work";
  std::filesystem::create_directories(work / "SCANS");
  std::filesystem::rename(img.dir / "tiny.png", work / "SCANS" / "Moved.PNG");
  EXPECT_FALSE(colourNear(Picture(img.d), 10, 10, kRed)) << "found without the mapping";
  Picture pic(img.d, {}, Paths(img.dir / "data", work, img.dir / "config"));
  EXPECT_TRUE(colourNear(pic, 10, 10, kRed));
  EXPECT_TRUE(colourNear(pic, 20, 10, kBlue));
}

// The images of a block are drawn with their pixels at each reference, as
// the reference places them.
TEST(Images, InsideABlockAtEachReference) {
  ImageDrawing img("tiny.png");
  Block &b = img.d.addBlock("SCAN");
  ImageDrawing::place(img.d.add<Image>("IMAGE", &b.entities), img.image->str(340));
  ASSERT_TRUE(img.d.erase(*img.image));
  test::setGroups(img.d.add<Insert>("INSERT"), {{2, "SCAN"}});
  test::setGroups(img.d.add<Insert>("INSERT"), {{2, "SCAN"}, {10, "30"}, {41, "0.5"}, {42, "0.5"}});
  Picture pic(img.d);
  EXPECT_TRUE(colourNear(pic, 10, 10, kRed));
  EXPECT_TRUE(colourNear(pic, 20, 12, kBlue));
  // The second at half size: (32.5, 2.5) … (42.5, 7.5).
  EXPECT_TRUE(colourNear(pic, 35, 6.5, kRed));
  EXPECT_TRUE(colourNear(pic, 40, 6.5, kBlue));
  EXPECT_FALSE(pic.lit(45, 5));
}

// A line under the image shows through its clear pixels only where the
// image's transparency is on.
TEST(Images, ClearPixelsShowWhatLiesUnderOnlyWithTransparency) {
  for (bool transparent : {false, true}) {
    SCOPED_TRACE(transparent);
    ImageDrawing img("tiny.png");
    auto &l = img.d.add<Line>("LINE");
    l.setStart({0, 7.5, 0});
    l.setEnd({30, 7.5, 0});
    // The line is drawn first: the image lies over it.
    ASSERT_TRUE(img.d.reorder(img.d.modelSpace(), {l.handle()}, Drawing::OrderPlace::Back));
    test::setGroup(*img.image, 70, transparent ? "15" : "7");
    Picture pic(img.d);
    EXPECT_TRUE(pic.lit(2, 7.5));
    EXPECT_TRUE(colourNear(pic, 12, 7.5, kRed)) << "the line over the image's pixels";
    EXPECT_EQ(pic.lit(22.5, 7.5), transparent);
  }
}

// On paper the image prints its pixels inside its clip, as on screen.
TEST(Images, PrintedWithTheirPixels) {
  ImageDrawing img("tiny.png");
  test::setGroups(*img.image,
                  {{70, "7"}, {280, "1"}, {71, "1"}, {91, "2"}, {14, "-0.5"}, {24, "-0.5"}});
  img.image->pairs().push_back({14, "1.5"});
  img.image->pairs().push_back({24, "1.5"});
  DrawingScene scene;
  scene.build(&img.d);
  QImage paper(300, 200, QImage::Format_RGB32);
  paper.fill(Qt::white);
  ViewTransform view;
  view.width = 300;
  view.height = 200;
  view.scale = 10;
  view.cx = 15;
  view.cy = 10;
  PaperOptions o;
  o.monochrome = false;
  o.imageFrame = 0;
  {
    QPainter g(&paper);
    paintScene(g, scene, view, o);
  }
  auto at = [&](double x, double y) {
    return paper.pixel(view.toScreen(x, y).toPoint()) & 0xFFFFFF;
  };
  EXPECT_EQ(at(10, 10), kRed);
  EXPECT_EQ(at(20, 10), kWhite) << "printed outside the clip";
}

}  // namespace
}  // namespace varnoth::cad
