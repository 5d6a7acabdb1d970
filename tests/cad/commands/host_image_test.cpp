// IMAGE Attach: a picture file put into the drawing as a definition and an
// image, clipped by the command string the image tools send, and both
// written to the file and read back.

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "cad/automation/host.h"
#include "cad/view/drawing_view.h"
#include "common/textfile.h"
#include "ezdxf_check.h"
#include "host_fixture.h"
#include "test_support.h"
#include "view/picture.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

class HostImage : public ImageHostFixture {
 protected:
  HostImage() : ImageHostFixture("varnoth-image") {}
  std::vector<Entity *> Images() {
    std::vector<Entity *> out;
    for (const auto &e : d().modelSpace())
      if (e->kind() == EntityKind::Image) out.push_back(e.get());
    return out;
  }
  Record *DefOf(const Entity &image) { return d().handleToObject(image.str(340)); }
};

// A PNG file claiming a size and a kind of pixel (bit depth and colour type
// as PNG gives them) that its data, a few bytes, cannot hold.
std::string ClaimingPng(std::uint32_t width, std::uint32_t height, char depth, char colour) {
  const auto be32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  const auto crc = [](const std::string &bytes) {
    std::uint32_t c = 0xFFFFFFFF;
    for (const unsigned char b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320 ^ (c >> 1) : c >> 1;
    }
    return ~c;
  };
  const auto chunk = [&](const std::string &type, const std::string &data) {
    return be32(std::uint32_t(data.size())) + type + data + be32(crc(type + data));
  };
  const std::string header = be32(width) + be32(height) + depth + colour + std::string(3, '\0');
  // The rest (a short IDAT, IEND) as the file of 100 000 × 100 000 pixels has it.
  const std::string tail =
      ReadBytes(varnoth::test::fixture("cad/host/claims_100000_square.png")).substr(33);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + tail;
}

TEST_F(HostImage, AttachPlacesThePixelsAtPointScaleAndRotation) {
  // A Windows name in another letter case; Enter takes Attach.
  doc->SendCommand("-image\r\rD:\\TINY.PNG\r10,20\r8\r90\r");
  ASSERT_EQ(Images().size(), 1u);
  Entity &im = *Images()[0];
  EXPECT_EQ(as<Image>(&im)->position(), (Point3{10, 20, 0}));
  // 8 units wide over 4 pixels, turned a quarter: a pixel is 2 up, 2 left.
  EXPECT_NEAR(im.real(11), 0, 1e-12);
  EXPECT_NEAR(im.real(21), 2, 1e-12);
  EXPECT_NEAR(im.real(12), -2, 1e-12);
  EXPECT_NEAR(im.real(22), 0, 1e-12);
  EXPECT_EQ(im.real(13), 4);
  EXPECT_EQ(im.real(23), 2);
  Record *def = DefOf(im);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->type(), "IMAGEDEF");
  EXPECT_EQ(fs::path(def->str(1)), fs::absolute(dir / "work" / "tiny.png"));
  EXPECT_EQ(def->real(10), 4);
  EXPECT_EQ(def->real(20), 2);
  Record *reactor = d().handleToObject(im.str(360));
  ASSERT_NE(reactor, nullptr);
  EXPECT_EQ(reactor->type(), "IMAGEDEF_REACTOR");
  EXPECT_EQ(reactor->ownerHandle(), im.handle());
  const auto watchers = def->reactors();
  EXPECT_NE(std::find(watchers.begin(), watchers.end(), reactor->handle()), watchers.end());

  // The same file again shares the definition; "?" lists it once.
  doc->SendCommand("-image\rA\rd:/tiny.png\r\r\r\r");
  ASSERT_EQ(Images().size(), 2u);
  EXPECT_EQ(DefOf(*Images()[1]), def);
  EXPECT_EQ(as<Image>(Images()[1])->position(), (Point3{0, 0, 0}));
  EXPECT_NEAR(Images()[1]->real(11), 0.25, 1e-12);
  // U takes the second image back; the definition stays with the first.
  doc->SendCommand("u ");
  ASSERT_EQ(Images().size(), 1u);
  EXPECT_EQ(DefOf(*Images()[0]), def);
  EXPECT_EQ(def->reactors().size(), 2u) << "the image dictionary and the first image's reactor";

  // ? asks which images it lists (Enter: every one).
  doc->SendCommand("-image\r?\r\r");
  EXPECT_NE(input.commandLine.back().find("图像数: 1"), std::string::npos);

  // Detach takes the definition and every image of it.
  doc->SendCommand("-image\rd\rtiny\r");
  EXPECT_TRUE(Images().empty());
  EXPECT_EQ(d().handleToObject(def->handle()), nullptr);
}

// The scale and the angle taken from points picked, from the insertion point.
// Pictures whose names differ only by a letter's case beyond ASCII (Σ and σ
// are one name in a drawing of ANSI_936) get definitions of two names, and
// "?" with "σ*" lists both.
TEST_F(HostImage, DefinitionNamesAreFoldedAsTheDrawingFoldsThem) {
  fs::create_directories(dir / "work" / "b");
  fs::copy_file(dir / "work" / "tiny.png", dir / "work" / "Σ.png");
  fs::copy_file(dir / "work" / "tiny.png", dir / "work" / "b" / "σ.png");
  doc->SendCommand("-image\rA\r" + (dir / "work" / "Σ.png").string() + "\r0,0\r1\r0\r");
  doc->SendCommand("-image\rA\r" + (dir / "work" / "b" / "σ.png").string() + "\r0,0\r1\r0\r");
  ASSERT_EQ(Images().size(), 2u);
  std::vector<std::string> names;
  for (const Entity *im : Images()) {
    const Dictionary *dict = d().dictionary(d().rootDictionary()->get("ACAD_IMAGE_DICT"));
    ASSERT_NE(dict, nullptr);
    for (const auto &[name, h] : dict->entries())
      if (h == DefOf(*im)->handle()) names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Σ", "σ_1"}));
  input.commandLine.clear();
  doc->SendCommand("-image\r?\rσ*\r");
  EXPECT_NE(std::find(input.commandLine.begin(), input.commandLine.end(), "图像数: 2"),
            input.commandLine.end());
}

TEST_F(HostImage, AttachTakesTheScaleAndTheAngleFromPointsPicked) {
  input.answers = {InputAnswer::AtPoint({18, 20, 0}, false),
                   InputAnswer::AtPoint({10, 27, 0}, false)};
  doc->SendCommand("-image\r\rD:\\TINY.PNG\r10,20\r");
  ASSERT_EQ(Images().size(), 1u);
  const Entity &im = *Images()[0];
  // 8 units wide over 4 pixels, turned a quarter: a pixel is 2 up, 2 left.
  EXPECT_NEAR(im.real(11), 0, 1e-12);
  EXPECT_NEAR(im.real(21), 2, 1e-12);
  EXPECT_NEAR(im.real(12), -2, 1e-12);
  EXPECT_NEAR(im.real(22), 0, 1e-12);
}

TEST_F(HostImage, JpegAndTiffGiveTheirPixelSize) {
  for (const char *ext : {"jpg", "tif"}) {
    SCOPED_TRACE(ext);
    const fs::path file = dir / "work" / (std::string("scan.") + ext);
    if (!QImage(6, 3, QImage::Format_RGB32).save(QString::fromStdString(file.string()))) {
      ADD_FAILURE() << "no image plugin for " << ext << " (qt6-image-formats-plugins)";
      continue;
    }
    const size_t before = Images().size();
    doc->SendCommand("-image\rA\rd:\\scan." + std::string(ext) + "\r0,0\r1\r0\r");
    ASSERT_EQ(Images().size(), before + 1);
    EXPECT_EQ(Images().back()->real(13), 6);
    EXPECT_EQ(Images().back()->real(23), 3);
  }
}

TEST_F(HostImage, NoFileOrNoPictureAddsNothing) {
  WriteLines(dir / "work" / "notes.txt", {"not a picture"});
  for (const char *name : {"d:\\gone.png", "d:\\notes.txt"}) {
    SCOPED_TRACE(name);
    doc->SendCommand(std::string("-image\rA\r") + name + "\r0,0\r1\r0\r");
    EXPECT_TRUE(Images().empty());
    EXPECT_TRUE(d().objects().end() ==
                std::find_if(d().objects().begin(), d().objects().end(),
                             [](const auto &o) { return o->type() == "IMAGEDEF"; }));
  }
  auto said = [&](const std::string &what) {
    return std::any_of(input.commandLine.begin(), input.commandLine.end(),
                       [&](const std::string &l) { return l.find(what) != std::string::npos; });
  };
  EXPECT_TRUE(said("找不到图像文件“d:\\gone.png”"));
  EXPECT_TRUE(said("“d:\\notes.txt”不是可读的图像文件"));
}

// A picture whose pixels do not all decode, or whose header claims more
// pixels than an image may have, is refused at once with the reason.
TEST_F(HostImage, AttachRefusesWhatDoesNotDecodeWithinTheBound) {
  QImage noise(200, 150, QImage::Format_RGB32);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x)
      noise.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
  for (const char *ext : {"png", "tif"}) {
    const fs::path whole = dir / (std::string("whole.") + ext);
    ASSERT_TRUE(noise.save(QString::fromStdString(whole.string())));
    const std::string bytes = ReadBytes(whole);
    WriteBytes(dir / "work" / (std::string("cut.") + ext), bytes.substr(0, bytes.size() / 2));
  }
  fs::copy_file(varnoth::test::fixture("cad/host/claims_100000_square.png"),
                dir / "work" / "huge.png");
  // 20 000 × 20 000 pixels: in colours 1.6 GB, past the bound; one bit a
  // pixel 50 MB, within it (this one then fails for its missing data).
  WriteBytes(dir / "work" / "rgb.png", ClaimingPng(20000, 20000, 8, 2));
  WriteBytes(dir / "work" / "mono.png", ClaimingPng(20000, 20000, 1, 0));
  WriteBytes(dir / "work" / "mono30000.png", ClaimingPng(30000, 30000, 1, 0));
  // (A TIFF file keeps its directory at its end: cut, it has no header.)
  const struct {
    const char *name;
    const char *says;  // the start of what is said
  } cases[] = {
      {"d:\\cut.png", "“d:\\cut.png”不是可读的图像文件：图像数据不完整或已损坏。"},
      {"d:\\cut.tif", "“d:\\cut.tif”不是可读的图像文件："},
      {"d:\\huge.png",
       "“d:\\huge.png”不是可读的图像文件：图像过大（100000 × 100000 像素，需 37.3 GB "
       "内存，上限 1 GB）。"},
      {"d:\\rgb.png",
       "“d:\\rgb.png”不是可读的图像文件：图像过大（20000 × 20000 像素，需 1.5 GB 内存，上限 1 "
       "GB）。"},
      {"d:\\mono.png", "“d:\\mono.png”不是可读的图像文件：图像数据不完整或已损坏。"},
      {"d:\\mono30000.png",
       "“d:\\mono30000.png”不是可读的图像文件：图像过大（30000 × 30000 像素，上限 4 亿像素）。"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    doc->SendCommand(std::string("-image\rA\r") + c.name + "\r0,0\r1\r0\r");
    EXPECT_TRUE(Images().empty());
    EXPECT_TRUE(std::any_of(input.commandLine.begin(), input.commandLine.end(),
                            [&](const std::string &l) { return l.rfind(c.says, 0) == 0; }));
  }
  // The sound picture is attached.
  doc->SendCommand("-image\rA\rd:\\tiny.png\r0,0\r1\r0\r");
  EXPECT_EQ(Images().size(), 1u);
}

// A one-bit scan of the largest size an image may have takes 50 MB as it
// is, 1.6 GB in colours: it is attached, and drawn shrunk to the screen.
TEST_F(HostImage, AOneBitScanOfTheBoundIsAttachedAndDrawn) {
  {
    QImage scan(20000, 20000, QImage::Format_Mono);
    scan.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    scan.fill(0);
    for (int y = 0; y < scan.height(); ++y) std::memset(scan.scanLine(y) + 1250, 0xFF, 1250);
    ASSERT_TRUE(scan.save(QString::fromStdString((dir / "work" / "scan.png").string())));
  }
  doc->SendCommand("-image\rA\rd:\\scan.png\r0,0\r10\r0\r");
  ASSERT_EQ(Images().size(), 1u) << input.commandLine.back();
  EXPECT_EQ(Images()[0]->real(13), 20000);
  EXPECT_EQ(Images()[0]->real(23), 20000);
  // Red on the left half of (0, 0) … (10, 10), blue on the right.
  const varnoth::test::Picture pic(d());
  auto at = [&](double x, double y) { return pic.image.pixel(pic.view.toScreen(x, y).toPoint()); };
  EXPECT_EQ(at(2.5, 5) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(at(7.5, 5) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(HostImage, ClippedImageSurvivesTheFile) {
  doc->SendCommand("-image\rA\rd:\\tiny.png\r100,200\r40\r0\r");
  ASSERT_EQ(Images().size(), 1u);
  const std::string h = HandentText(Images()[0]->handleText());
  // The clip string of the image tools: a closed four-vertex polyline's
  // five lines and an empty one.
  doc->SendCommand("_imageclip\r" + h +
                   "\rNEW\rP\r105,202\r130,202\r130,215\r105,215\r105,202\r\r");
  const fs::path file = dir / "clipped.dxf";
  d().save(file);

  auto back = Drawing::read(file);
  ASSERT_NE(back, nullptr);
  const Entity *im = nullptr;
  for (const auto &e : back->modelSpace())
    if (e->kind() == EntityKind::Image) im = e.get();
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->integer(71), 2);
  EXPECT_EQ(im->integer(91), 5);
  EXPECT_EQ(im->integer(280), 1);
  // The vertices in pixels (10 units a pixel), rows counted from the top,
  // (0, 0) the centre of the first pixel; the whole-frame corners are gone.
  std::vector<double> clip;
  for (const Pair &p : im->pairs())
    if (p.code == 14 || p.code == 24) clip.push_back(parseReal(p.value));
  ASSERT_EQ(clip.size(), 10u);
  EXPECT_NEAR(clip[0], 0, 1e-9);
  EXPECT_NEAR(clip[1], 1.3, 1e-9);
  EXPECT_NEAR(clip[2], 2.5, 1e-9);
  EXPECT_NEAR(clip[8], clip[0], 1e-9);
  const Record *def = back->handleToObject(im->str(340));
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->type(), "IMAGEDEF");
  ASSERT_NE(back->handleToObject(im->str(360)), nullptr);

  auto audit = test::ezdxfAudit(file);
  if (!audit.available) GTEST_SKIP() << "python3-ezdxf is not installed";
  EXPECT_TRUE(audit.ok) << audit.output;
  const std::string script =
      "import sys, ezdxf\n"
      "doc = ezdxf.readfile(sys.argv[1])\n"
      "im = doc.modelspace().query('IMAGE')[0]\n"
      "print(im.image_def.dxf.filename)\n"
      "print(len(im.boundary_path), im.dxf.clipping_boundary_type)\n";
  const std::string out =
      test::commandOutput(test::python() + " -c \"" + script + "\" '" + file.string() + "' 2>&1");
  EXPECT_NE(out.find("tiny.png"), std::string::npos) << out;
  EXPECT_NE(out.find("5 2"), std::string::npos) << out;
}

// Path names the definition's file anew; the window draws the images from it.
TEST_F(HostImage, PathNamesAnotherFileForTheImages) {
  doc->SendCommand("-image\rA\rd:\\tiny.png\r0,0\r1\r0\r");
  ASSERT_EQ(Images().size(), 1u);
  const std::uint64_t h = Images()[0]->handle();
  DrawingScene scene;
  scene.setPathMapping(app.pathMapping);
  scene.build(&d());
  ASSERT_NE(scene.raster(h), nullptr);
  EXPECT_EQ(fs::path(scene.raster(h)->file).filename(), "tiny.png");

  fs::copy_file(dir / "work" / "tiny.png", dir / "work" / "other.png");
  doc->SendCommand("-image\rp\rTINY\rd:\\other.png\r");
  EXPECT_EQ(fs::path(DefOf(*Images()[0])->str(1)).filename(), "other.png");
  scene.update(&d());
  ASSERT_NE(scene.raster(h), nullptr);
  EXPECT_EQ(fs::path(scene.raster(h)->file).filename(), "other.png");
}

// The CLASSES section of a saved file.
std::string ClassesOf(const std::string &text) {
  const size_t from = text.find("CLASSES");
  if (from == std::string::npos) return {};
  return text.substr(from, text.find("ENDSEC", from) - from);
}

// An image written out with -WBLOCK takes its definition and the classes
// along, and comes back with them by the exploded insert.
TEST_F(HostImage, WblockCarriesTheImageAndItsDefinition) {
  doc->SendCommand("-image\rA\rd:\\tiny.png\r5,5\r4\r0\r");
  ASSERT_EQ(Images().size(), 1u);
  input.answers = {InputAnswer::Selection({Images()[0]->handle()})};
  doc->SendCommand("-wblock d:\\part.dwg\r\r0,0\r");
  EXPECT_TRUE(Images().empty());
  const std::string part = ReadBytes(dir / "work" / "part.dxf");
  EXPECT_NE(ClassesOf(part).find("IMAGEDEF_REACTOR"), std::string::npos);
  EXPECT_NE(part.find("tiny.png"), std::string::npos);
  doc->SendCommand("-insert *d:/part.dwg\r0,0\r1\r\r");
  ASSERT_EQ(Images().size(), 1u);
  const Record *def = DefOf(*Images()[0]);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(fs::path(def->str(1)).filename(), "tiny.png");
}

// The file declares the image classes, also where its class list was kept
// as read (written in a form of its own).
TEST_F(HostImage, TheFileDeclaresTheImageClasses) {
  const fs::path plain = dir / "plain.dxf", with = dir / "with.dxf";
  d().save(plain);
  std::string text = ReadBytes(plain);
  const std::string nl = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  const std::string head = "CLASSES" + nl;
  const size_t at = text.find(head);
  ASSERT_NE(at, std::string::npos);
  std::string own;
  for (const char *line : {"0", "CLASS", "1", "SURVEYMARK", "2", "AcDbSurveyMark", "3", "ours",
                           "90", "0", "280", "0", "281", "1"})
    own += std::string(line) + nl;
  text.insert(at + head.size(), own);
  WriteBytes(plain, text);
  auto opened = app.GetDocuments().Open(plain.string());
  ASSERT_TRUE(opened.ok());
  opened.value->SendCommand("-image\rA\rd:\\tiny.png\r0,0\r1\r0\r");
  opened.value->drawing().save(with);
  const std::string written = ReadBytes(with);
  const std::string classes = ClassesOf(written);
  for (const char *name : {"SURVEYMARK", "IMAGE", "IMAGEDEF", "IMAGEDEF_REACTOR"})
    EXPECT_NE(classes.find(nl + name + nl), std::string::npos) << name;
}

}  // namespace
}  // namespace varnoth::cad
