// IMAGE: raster images put into the drawing from their files (Attach), the
// images listed, detached and their files named anew; IMAGECLIP and
// TRANSPARENCY: their clipping boundaries and transparency.

#include <QSize>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cad/automation/filter.h"
#include "cad/automation/host.h"
#include "cad/commands/command_line.h"
#include "cad/commands/command_prompts.h"
#include "cad/commands/host_image.h"
#include "cad/commands/image_file.h"
#include "cad/geometry/geom.h"
#include "cad/model/name_fold.h"
#include "common/fields.h"
#include "common/numfmt.h"

namespace varnoth::cad {

namespace {

// Key of the named dictionary under the root dictionary that holds the image definitions;
// ImageDefs only reads it, while DefinitionFor creates it through namedDictionary when it is
// absent.
constexpr const char *kImageDict = "ACAD_IMAGE_DICT";

// The image definitions of the drawing by name.
std::vector<std::pair<std::string, Record *>> ImageDefs(Drawing &d) {
  // Empty when the drawing has no root dictionary or no image dictionary; entries whose handle
  // does not resolve, or resolves to something other than an IMAGEDEF, are skipped.
  std::vector<std::pair<std::string, Record *>> out;
  const Dictionary *root = d.rootDictionary();
  if (!root) return out;
  if (const Dictionary *dict = d.dictionary(root->get(kImageDict)))
    for (const auto &[name, h] : dict->entries())
      if (Record *r = d.handleToObject(h); r && r->type() == "IMAGEDEF") out.emplace_back(name, r);
  return out;
}

// The definition named (without regard to letter case), or null.
Record *ImageDefNamed(Drawing &d, const std::string &name) {
  // A linear scan in dictionary order; the first entry that SameName accepts wins.
  for (const auto &[n, r] : ImageDefs(d))
    if (SameName(d, n, name)) return r;
  return nullptr;
}

}  // namespace

// An existing definition is reused only when its group 1 text equals file.string() exactly, so the
// same file spelled another way gets a second definition.
Record &DefinitionFor(Drawing &d, const std::filesystem::path &file, QSize size) {
  for (const auto &[n, r] : ImageDefs(d))
    if (r->str(1) == file.string()) return *r;
  Dictionary &images = d.namedDictionary(kImageDict);
  // A path with no stem is keyed "IMAGE".
  const std::string key = file.stem().string().empty() ? "IMAGE" : file.stem().string();
  std::string name = key;
  // The suffix is always built from the bare key: with "logo" and "logo_1" taken, the loop tries
  // "logo_1" and then settles on "logo_2".
  for (int n = 1; ImageDefNamed(d, name); ++n) name = key + "_" + std::to_string(n);
  // Group 1 holds the path and groups 10/20 the pixel width and height; the new object is owned by
  // the image dictionary.
  Record &def = d.addObject({{0, "IMAGEDEF"},
                             {5, "0"},
                             {330, "0"},
                             {100, "AcDbRasterImageDef"},
                             {90, "0"},
                             {1, file.string()},
                             {10, std::to_string(size.width())},
                             {20, std::to_string(size.height())},
                             {11, "1"},
                             {21, "1"},
                             {280, "1"},
                             {281, "0"}},
                            images.handle());
  // The dictionary entry needs the handle that addObject has just given the definition, and the
  // definition in turn lists the dictionary as a reactor.
  images.set(name, def.handle());
  def.addReactor(images.handle());
  return def;
}

Entity &AddImage(Drawing &d, Record &def, const Point3 &at, double scale, double angle, QSize size,
                 EntityList *where) {
  // The size of one pixel in drawing units. For a 200×100 image at scale 2 this is 0.01, so the
  // image is 2 units wide and 1 high.
  const double px = scale / size.width();
  // The u vector (c, s) runs along a pixel row and the v vector (-s, c) is u turned a quarter turn
  // counterclockwise; both are one pixel long.
  const double c = std::cos(angle) * px, s = std::sin(angle) * px;
  const double w = size.width(), h = size.height();
  // The default clip boundary is a rectangle with two corners, from (-0.5, -0.5) to (w-0.5,
  // h-0.5), that covers every pixel. It uses the same half-pixel offset as toPixel in
  // ImageClipCommand. Group 360 is a placeholder until the reactor exists.
  Pairs pairs = {{0, "IMAGE"},
                 {5, "0"},
                 {100, "AcDbEntity"},
                 {8, "0"},
                 {100, "AcDbRasterImage"},
                 {90, "0"},
                 {10, dxfReal(at.x)},
                 {20, dxfReal(at.y)},
                 {30, dxfReal(at.z)},
                 {11, dxfReal(c)},
                 {21, dxfReal(s)},
                 {31, "0"},
                 {12, dxfReal(-s)},
                 {22, dxfReal(c)},
                 {32, "0"},
                 {13, dxfReal(w)},
                 {23, dxfReal(h)},
                 {340, def.handleText()},
                 {70, "7"},
                 {280, "0"},
                 {281, "50"},
                 {282, "50"},
                 {283, "0"},
                 {360, "0"},
                 {71, "1"},
                 {91, "2"},
                 {14, "-0.5"},
                 {24, "-0.5"},
                 {14, dxfReal(w - 0.5)},
                 {24, dxfReal(h - 0.5)}};
  std::unique_ptr<Entity> e(
      dynamic_cast<Entity *>(makeRecord(std::move(pairs), RecordPlace::Entity).release()));
  // The current properties are applied before the entity is appended.
  d.applyCurrentProperties(*e);
  Entity &image = d.append(std::move(e), where);
  // The reactor can only be made after append, because it needs the image's handle both as its
  // owner and in its group 330.
  Record &reactor = d.addObject({{0, "IMAGEDEF_REACTOR"},
                                 {5, "0"},
                                 {330, "0"},
                                 {100, "AcDbRasterImageDefReactor"},
                                 {90, "2"},
                                 {330, image.handleText()}},
                                image.handle());
  // Group 360 now replaces the "0" placeholder with the reactor's handle. The definition also
  // lists the reactor, which links image, reactor and definition both ways.
  image.set(360, reactor.handleText(), "AcDbRasterImage");
  def.addReactor(reactor.handle());
  return image;
}

namespace {

// A name typed with blanks allowed; empty for Enter and Esc.
std::string Typed(CommandContext &ctx, const std::string &prompt) {
  CmdAnswer a = ctx.Ask(InputKind::String, prompt, true);
  // Esc and Enter both give an empty string, so callers treat an empty result as a cancel.
  return a.isEsc() || a.isEnter() ? std::string() : Unquoted(TrimBlanks(a.text));
}

void Attach(CommandContext &ctx) {
  Document &doc = ctx.doc();
  Drawing &d = ctx.drawing();
  const std::string typed = Typed(ctx, "输入要附着的图像文件名:");
  if (typed.empty()) return;
  // The version codes are compared as strings, and drawings at or below this code are refused.
  if (d.version() <= "AC1009") {
    ctx.Message("此图形的版本不能保存图像。");
    return;
  }
  const std::filesystem::path file = doc.application().FileToRead(typed);
  std::error_code ec;
  // Passing an error_code keeps filesystem failures from throwing; an error counts as "not a
  // regular file".
  if (!std::filesystem::is_regular_file(file, ec)) {
    ctx.Message("找不到图像文件“" + typed + "”。");
    return;
  }
  // Every pixel decodes, within the bound; the drawing reads them again when
  // it shows the image.
  std::string why;
  // An empty size means the decode failed, and `why` then holds the reason shown to the user.
  const QSize size = ReadImageFile(std::filesystem::absolute(file, ec), &why).size();
  if (size.isEmpty()) {
    ctx.Message("“" + typed + "”不是可读的图像文件：" + why + "。");
    return;
  }
  auto at = ctx.GetPoint("指定插入点 <0,0>:", Point3{0, 0, 0});
  if (!at) return;
  // The base size is one unit wide, so the height is the ratio height/width; 200×100 pixels prints
  // 0.5.
  const double h = static_cast<double>(size.height()) / size.width();
  ctx.Message("基本图像大小: 宽: " + NumberPattern(1, "0.000000") +
              ", 高: " + NumberPattern(h, "0.000000") + ", 无单位");
  const std::optional<double> scale =
      AskPositive(ctx, "指定缩放比例因子 <1>:", 1.0, Measure::Distance, at);
  if (!scale) return;
  // The angle comes back in degrees; the call below converts it to the radians that AddImage
  // takes.
  auto angle = ctx.GetReal("指定旋转角度 <0>:", 0.0, Measure::Angle, at);
  if (!angle) return;
  // The image classes are declared before any IMAGEDEF or IMAGE record is created.
  d.declareImageClasses();
  // The absolute path is what gets stored and what later Attach calls compare against for reuse.
  Record &def = DefinitionFor(d, std::filesystem::absolute(file, ec), size);
  AddImage(d, def, *at, *scale, *angle * geom::kPi / 180, size);
}

// ?: the images whose names match the patterns asked for (all at Enter).
void List(CommandContext &ctx) {
  const auto a = AskText(ctx, "输入要列出的图像 <*>:", true);
  if (!a) return;
  // Enter lists everything. The count is printed even when no name matches.
  const std::string patterns = a->empty() ? "*" : Unquoted(TrimBlanks(*a));
  size_t count = 0;
  ctx.Message("图像名                  路径");
  for (const auto &[name, r] : ImageDefs(ctx.drawing()))
    if (WcMatch(ctx.drawing(), name, patterns)) {
      ctx.Message(PadRightW(name, 24) + r->str(1));
      ++count;
    }
  ctx.Message("图像数: " + std::to_string(count));
}

// The images of a definition, in model space, paper space and the blocks.
std::vector<Entity *> ImagesOf(Drawing &d, const Record &def) {
  std::vector<Entity *> out;
  // Only the top-level list of each space and block is scanned, and a match means the image's
  // definition handle equals def's handle.
  auto scan = [&](const EntityList &l) {
    for (const auto &e : l)
      if (const auto *image = as<Image>(e.get()); image && image->imageDef() == def.handle())
        out.push_back(e.get());
  };
  scan(d.modelSpace());
  scan(d.paperSpace());
  for (const auto &b : d.blocks()) scan(b->entities);
  return out;
}

// The definition named at the prompt; null (said when the name is not there)
// for none.
Record *AskImageDef(CommandContext &ctx, const std::string &prompt) {
  const std::string name = Typed(ctx, prompt);
  if (name.empty()) return nullptr;
  Record *def = ImageDefNamed(ctx.drawing(), name);
  if (!def) ctx.Message("未找到图像“" + name + "”。");
  return def;
}

void Detach(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  Record *def = AskImageDef(ctx, "输入要拆离的图像名:");
  if (!def) return;
  // All images are collected before any is erased, and they go before the definition so that no
  // image is left pointing at an erased definition.
  for (const Entity *e : ImagesOf(d, *def)) d.erase(*e);
  d.eraseObject(def->handle());
}

void NewPath(CommandContext &ctx) {
  Record *def = AskImageDef(ctx, "输入要修改路径的图像名:");
  if (!def) return;
  ctx.Message("旧路径: " + def->str(1));
  const std::string typed = Typed(ctx, "输入新路径:");
  if (typed.empty()) return;
  const std::filesystem::path file = ctx.doc().application().FileToRead(typed);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    ctx.Message("找不到图像文件“" + typed + "”。");
    return;
  }
  // The new file is only checked to be a regular file and is not decoded; groups 10/20 keep the
  // old pixel size.
  def->set(1, std::filesystem::absolute(file, ec).string(), "AcDbRasterImageDef");
  // Its images are drawn again from the new file.
  for (Entity *e : ImagesOf(ctx.drawing(), *def)) e->touch();
}

void ImageCommand(CommandContext &ctx) {
  CmdAnswer a = ctx.Ask(InputKind::Keyword, "输入图像选项 [?/拆离(D)/路径(P)/附着(A)] <附着>:");
  if (a.isEsc()) return;
  const std::string opt = a.isEnter() ? std::string() : TrimBlanks(a.text);
  // Enter selects Attach. "?" must match exactly, while the other options go through IsKeyword.
  if (opt.empty() || IsKeyword(opt, "Attach")) return Attach(ctx);
  if (opt == "?") return List(ctx);
  if (IsKeyword(opt, "Detach")) return Detach(ctx);
  if (IsKeyword(opt, "Path")) return NewPath(ctx);
  ctx.Message("无效选项。");
}

std::vector<Entity *> SelectImages(CommandContext &ctx) {
  std::vector<Entity *> out;
  auto sel = ctx.SelectObjects("选择图像:");
  if (!sel) return out;
  // Selected objects that are not images are dropped silently, and a cancelled selection gives an
  // empty list.
  for (auto h : *sel) {
    Entity *e = EntityOf(ctx.drawing(), h);
    if (e && e->kind() == EntityKind::Image) out.push_back(e);
  }
  return out;
}

void ImageClipCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  auto h = ctx.GetEntity("选择要剪裁的图像:");
  if (!h) return;
  auto *img = as<Image>(EntityOf(d, *h));
  if (!img) {
    ctx.Message("所选对象不是图像。");
    return;
  }
  auto opt = AskText(ctx, "输入图像剪裁选项 [开(ON)/关(OFF)/删除(D)/新建边界(N)] <新建边界>:");
  if (!opt) return;
  // ON/OFF sets group 280 and bit 4 of the group 70 flags together.
  if (IsKeyword(*opt, "ON") || IsKeyword(*opt, "OFF")) {
    bool on = IsKeyword(*opt, "ON");
    img->setInt(280, on ? 1 : 0, "AcDbRasterImage");
    long long f = img->integer(70);
    img->setInt(70, on ? (f | 4) : (f & ~4LL), "AcDbRasterImage");
    return;
  }
  if (IsKeyword(*opt, "Delete")) {
    // Removes every boundary vertex and turns clipping off.
    img->erase(14);
    img->erase(24);
    img->setInt(71, 1, "AcDbRasterImage");
    img->setInt(280, 0, "AcDbRasterImage");
    return;
  }
  // Any unrecognised answer ends the command silently; Enter means New.
  if (!opt->empty() && !IsKeyword(*opt, "New")) return;
  auto kind = AskText(ctx, "输入剪裁类型 [多边形(P)/矩形(R)] <矩形>:");
  if (!kind) return;
  std::vector<Point3> pts;
  if (IsKeyword(*kind, "Polygonal")) {
    auto taken = AskPoints(ctx, "指定第一点:", "指定下一点或 [放弃(U)]:", nullptr);
    if (!taken || taken->size() < 3) return;
    pts = std::move(*taken);
    // A closing point that repeats the first is dropped, because the closing vertex is appended
    // again below.
    if (pts.front() == pts.back()) pts.pop_back();
  } else {
    auto p1 = ctx.GetPoint("指定第一个角点:");
    if (!p1) return;
    auto p2 = ctx.GetCorner("指定对角点:", *p1);
    if (!p2) return;
    pts = {*p1, *p2};
  }
  // World points to pixel coordinates of the image.
  Point3 o = img->position(), u = img->uVector(), v = img->vVector();
  // Zero when u and v are parallel or zero, in which case world points cannot be mapped to pixels.
  double det = u.x * v.y - u.y * v.x;
  if (det == 0) return;
  img->erase(14);
  img->erase(24);
  auto toPixel = [&](const Point3 &p) {
    double dx = p.x - o.x, dy = p.y - o.y;
    // Solves d = a·u + b·v for a and b by Cramer's rule, which gives the pixel offsets along the
    // row and column directions.
    double a = (dx * v.y - dy * v.x) / det, b = (u.x * dy - u.y * dx) / det;
    // Rows are counted down from the top, so b is flipped against the height. For example,
    // u=(0.01,0), v=(0,0.01), height 100 and the point (1, 0.25) from the origin give a=100 and
    // b=25, which becomes (99.5, 74.5).
    return std::pair<double, double>{a - 0.5, img->heightPixels() - b - 0.5};
  };
  // Type 1 is a two-corner rectangle. Type 2 is a polygon whose vertex count includes the closing
  // repeat, so four points give 91=5.
  img->setInt(71, pts.size() == 2 ? 1 : 2, "AcDbRasterImage");
  img->setInt(91, static_cast<long long>(pts.size() == 2 ? 2 : pts.size() + 1), "AcDbRasterImage");
  auto &pairs = img->pairs();
  // The vertices go in before any extended data so they stay among the entity's own groups.
  size_t at = static_cast<size_t>(img->xdataStart());
  Pairs add;
  for (auto &p : pts) {
    auto [px, py] = toPixel(p);
    add.push_back({14, dxfReal(px)});
    add.push_back({24, dxfReal(py)});
  }
  if (pts.size() > 2) {
    auto [px, py] = toPixel(pts.front());
    add.push_back({14, dxfReal(px)});
    add.push_back({24, dxfReal(py)});
  }
  pairs.insert(pairs.begin() + static_cast<long>(at), add.begin(), add.end());
  img->setInt(280, 1, "AcDbRasterImage");
  img->setInt(70, img->integer(70) | 4, "AcDbRasterImage");
}

void TransparencyCommand(CommandContext &ctx) {
  auto imgs = SelectImages(ctx);
  if (imgs.empty()) return;
  auto mode = AskText(ctx, "输入透明模式 [开(ON)/关(OFF)] <OFF>:");
  if (!mode) return;
  // Any answer but ON, including the default at Enter, clears bit 8 of each selected image's
  // flags.
  bool on = IsKeyword(*mode, "ON");
  for (Entity *e : imgs) {
    long long f = e->integer(70);
    e->setInt(70, on ? (f | 8) : (f & ~8LL), "AcDbRasterImage");
  }
}

}  // namespace

// Connects the three command names to their handlers.
void RegisterImageCommand(CommandInterpreter &interp) {
  interp.Register("IMAGE", ImageCommand);
  interp.Register("IMAGECLIP", ImageClipCommand);
  interp.Register("TRANSPARENCY", TransparencyCommand);
}

}  // namespace varnoth::cad
