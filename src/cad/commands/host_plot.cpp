#include "cad/commands/host_plot.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <system_error>
#include <vector>

#include "cad/commands/command_line.h"
#include "cad/commands/command_prompts.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/view/drawing_view.h"
#include "common/fields.h"
#include "common/file_replace.h"
#include "common/numfmt.h"
#include "common/paths.h"
#include "common/vberror.h"

namespace varnoth::cad {

namespace {

// Paper width and height as placed (landscape swaps them).
std::pair<double, double> PaperOnTable(const PlotSettings &s) {
  return s.landscape ? std::pair{s.paperHeight, s.paperWidth}
                     : std::pair{s.paperWidth, s.paperHeight};
}

}  // namespace

double PlotScale(const PlotSettings &s) {
  if (s.scale) return *s.scale;
  const auto [pw, ph] = PaperOnTable(s);
  const double w = s.area.max.x - s.area.min.x, h = s.area.max.y - s.area.min.y;
  // Fitted into the printable area; with an offset, into what is left of
  // it beyond the offset, so that the whole area lands on the paper.
  double aw = pw - 2 * kPlotMarginMm, ah = ph - 2 * kPlotMarginMm;
  if (s.offset) {
    aw -= std::max(0.0, s.offset->x);
    ah -= std::max(0.0, s.offset->y);
  }
  if (!(w > 0) || !(h > 0) || !(aw > 0) || !(ah > 0)) return 1;
  return std::min(aw / w, ah / h);
}

bool PlotToPdf(const Drawing &d, const PlotSettings &asked, const std::filesystem::path &file,
               std::string *error, std::vector<std::string> *notes) {
  auto fail = [&](const std::string &why) {
    if (error) *error = why;
    return false;
  };
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    return fail("没有图形界面，无法打印。");
  DrawingScene scene;
  scene.setPathMapping(asked.pathMapping);
  scene.build(&d);
  PlotSettings s = asked;
  // Everything drawn, as the scene draws it (multi-line texts whole).
  if (s.extents) s.area.add(scene.extents());
  if (s.area.empty()) return fail("打印区域为空。");

  const auto [pw, ph] = PaperOnTable(s);
  const double k = PlotScale(s);  // mm per unit
  const double aw = (s.area.max.x - s.area.min.x) * k, ah = (s.area.max.y - s.area.min.y) * k;
  // The area on the paper, millimetres from the paper's lower-left corner.
  double x0 = kPlotMarginMm, y0 = kPlotMarginMm;
  if (s.offset) {
    x0 += s.offset->x;
    y0 += s.offset->y;
  } else {
    x0 = (pw - aw) / 2;
    y0 = (ph - ah) / 2;
  }
  const double dpmm = s.dpi / 25.4;  // device pixels per millimetre
  // The PDF is made in memory and checked; only then does it replace the file.
  QBuffer made;
  made.open(QIODevice::WriteOnly);
  {
    QPdfWriter pdf(&made);
    pdf.setResolution(s.dpi);
    pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(pw, ph), QPageSize::Millimeter),
                                  QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                  QPageLayout::Millimeter));
    pdf.setTitle(QString::fromStdString(file.stem().string()));
    pdf.setCreator(QStringLiteral("Varnoth"));
    QPainter g;
    if (!g.begin(&pdf)) return fail("无法生成PDF。");
    // Painter coordinates: device pixels from the paper's top-left corner;
    // upside down turns the sheet about its middle.
    const double W = pw * dpmm, H = ph * dpmm;
    if (s.upsideDown) {
      g.translate(W, H);
      g.rotate(180);
    }
    // Only the plot area is drawn, with a little more on each side so that
    // lines on the window's edges show whole.
    const double pad = 0.5;
    g.setClipRect(QRectF((x0 - pad) * dpmm, (ph - y0 - ah - pad) * dpmm, (aw + 2 * pad) * dpmm,
                         (ah + 2 * pad) * dpmm));
    ViewTransform view;
    view.width = std::max(1, static_cast<int>(std::lround(W)));
    view.height = std::max(1, static_cast<int>(std::lround(H)));
    view.scale = k * dpmm;
    view.cx = s.area.min.x + (view.width / 2.0 - x0 * dpmm) / view.scale;
    view.cy = s.area.min.y + ((ph - y0) * dpmm - view.height / 2.0) / view.scale;
    PaperOptions options;
    options.pixelsPerMm = dpmm;
    options.monochrome = s.monochrome;
    options.lineweights = s.lineweights;
    options.window = s.area;
    options.imageFrame = s.imageFrame;
    options.wipeoutFrame = s.wipeoutFrame;
    std::vector<std::string> leftOut = paintScene(g, scene, view, options);
    if (notes) {
      *notes = scene.takeMessages();
      notes->insert(notes->end(), leftOut.begin(), leftOut.end());
    }
    if (!g.end()) return fail("无法生成PDF。");
  }
  // A whole PDF ends with its end-of-file mark.
  const QByteArray &bytes = made.data();
  if (!bytes.startsWith("%PDF-") || !bytes.trimmed().endsWith("%%EOF"))
    return fail("生成的PDF不完整。");
  const FileReplace r = ReplaceFile(
      file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!r.ok())
    return fail("无法写入文件“" + file.string() + "”：" + ReplaceFailureReason(r) + "。" +
                (r.existed ? "原文件未改动。" : ""));
  return true;
}

std::filesystem::path NextPlotFile(const std::filesystem::path &folder, const std::string &stem) {
  for (int n = 1;; ++n) {
    std::filesystem::path p = folder / (stem + "-" + std::to_string(n) + ".pdf");
    std::error_code ec;
    if (!std::filesystem::exists(p, ec) && !ec) return p;
  }
}

std::filesystem::path PlotFolder(Document &doc) {
  std::filesystem::path folder = doc.application().plotFolder;
  try {
    if (folder.empty()) folder = Paths::FromEnvironment().workDir() / "plot";
  } catch (const std::exception &) {
    return {};
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return {};
  return folder;
}

// ---- the command ---------------------------------------------------------------

namespace {

// A choice among keywords, asked again after an answer that is none of
// them. The index of the keyword (Enter: `def`); nullopt on Esc.
std::optional<int> AskChoice(CommandContext &ctx, const std::string &prompt,
                             const std::vector<std::string> &keywords, int def) {
  while (true) {
    CmdAnswer a = ctx.Ask(CmdPrompt{InputKind::Keyword, prompt, false, std::nullopt, keywords});
    if (a.isEsc()) return std::nullopt;
    if (a.isEnter()) return def;
    if (a.isText()) {
      for (size_t i = 0; i < keywords.size(); ++i) {
        if (IsKeyword(a.text, keywords[i])) return static_cast<int>(i);
      }
    }
    ctx.Message("需要选项关键字。");
  }
}

std::optional<bool> AskYesNo(CommandContext &ctx, const std::string &prompt, bool def) {
  auto c = AskChoice(ctx, prompt, {"Yes", "No"}, def ? 0 : 1);
  if (!c) return std::nullopt;
  return *c == 0;
}

// A free text answer (Enter: empty); nullopt on Esc.
std::optional<std::string> AskWord(CommandContext &ctx, const std::string &prompt,
                                   bool blanks = false) {
  CmdAnswer a = ctx.Ask(InputKind::String, prompt, blanks);
  if (a.isEsc()) return std::nullopt;
  if (a.isEnter()) return std::string();
  return TrimS(a.text);
}

bool AskLayout(CommandContext &ctx) {
  while (true) {
    auto a = AskWord(ctx, "输入布局名或 [?] <模型>:");
    if (!a) return false;
    if (a->empty() || UpperAscii(*a) == "MODEL" || *a == "模型") return true;
    if (*a == "?") {
      ctx.Message("布局: 模型");
      continue;
    }
    ctx.Message("布局“" + *a + "”不存在。");
  }
}

bool AskDevice(CommandContext &ctx) {
  while (true) {
    auto a = AskWord(ctx, std::string("输入输出设备的名称或 [?] <") + kPlotDevice + ">:", true);
    if (!a) return false;
    if (a->empty() || UpperAscii(*a) == kPlotDevice) return true;
    if (*a == "?") {
      ctx.Message(std::string("打印设备: ") + kPlotDevice);
      continue;
    }
    ctx.Message("找不到打印设备“" + *a + "”。");
  }
}

const PaperSize *AskPaper(CommandContext &ctx) {
  while (true) {
    auto a = AskWord(ctx, std::string("输入图纸尺寸或 [?] <") + kPaperSizes[0].name + ">:", true);
    if (!a) return nullptr;
    if (a->empty()) return &kPaperSizes[0];
    for (const PaperSize &p : kPaperSizes) {
      if (UpperAscii(*a) == p.name) return &p;
    }
    if (*a == "?") {
      std::string list = "图纸尺寸:";
      for (const PaperSize &p : kPaperSizes) list += std::string(" ") + p.name;
      ctx.Message(list);
      continue;
    }
    ctx.Message("找不到图纸尺寸“" + *a + "”。");
  }
}

// "a=b" (a plotted units for b drawing units), "a:b" or a plain factor.
std::optional<double> ScaleAnswer(const std::string &text) {
  size_t sep = text.find_first_of("=:");
  if (sep == std::string::npos) {
    auto n = TryReadNumber(TrimS(text));
    if (n && *n > 0) return n;
    return std::nullopt;
  }
  auto a = TryReadNumber(TrimS(text.substr(0, sep)));
  auto b = TryReadNumber(TrimS(text.substr(sep + 1)));
  if (a && b && *a > 0 && *b > 0) return *a / *b;
  return std::nullopt;
}

// The box of every entity of model space.
geom::Box2 Extents(const Drawing &d) { return modelSpaceExtents(d).xy(); }

void PlotCommand(CommandContext &ctx) {
  Document &doc = ctx.doc();
  PlotSettings s;
  s.area.add(doc.view.min);
  s.area.add(doc.view.max);
  bool toFile = false;
  std::string fileName;

  auto detailed = AskYesNo(ctx, "是否需要详细打印配置? [是(Y)/否(N)] <否>:", false);
  if (!detailed) return;
  if (!AskLayout(ctx)) return;
  if (*detailed) {
    if (!AskDevice(ctx)) return;
    const PaperSize *paper = AskPaper(ctx);
    if (!paper) return;
    s.paperWidth = paper->width;
    s.paperHeight = paper->height;
    auto units =
        AskChoice(ctx, "输入图纸单位 [英寸(I)/毫米(M)] <毫米>:", {"Inches", "Millimeters"}, 1);
    if (!units) return;
    const double unitMm = *units == 0 ? 25.4 : 1;
    auto orient =
        AskChoice(ctx, "输入图形方向 [纵向(P)/横向(L)] <纵向>:", {"Portrait", "Landscape"}, 0);
    if (!orient) return;
    s.landscape = *orient == 1;
    auto upside = AskYesNo(ctx, "是否反向打印? [是(Y)/否(N)] <否>:", false);
    if (!upside) return;
    s.upsideDown = *upside;
    auto area = AskChoice(ctx, "输入打印区域 [显示(D)/范围(E)/图形界限(L)/视图(V)/窗口(W)] <显示>:",
                          {"Display", "Extents", "Limits", "View", "Window"}, 0);
    if (!area) return;
    if (*area == 1 || *area == 2) {
      s.area = Extents(ctx.drawing());
      s.extents = true;
    } else if (*area == 3) {
      if (!AskWord(ctx, "输入视图名:", true)) return;  // the current view is plotted
    } else if (*area == 4) {
      auto p1 = ctx.GetPoint("输入窗口的左下角 <0,0>:", Point3{0, 0, 0});
      if (!p1) return;
      auto p2 = ctx.GetCorner("输入窗口的右上角 <0,0>:", *p1, Point3{0, 0, 0});
      if (!p2) return;
      s.area = geom::Box2{};
      s.area.add(geom::Point2{p1->x, p1->y});
      s.area.add(geom::Point2{p2->x, p2->y});
    }
    // Plot scale: plotted units = drawing units, or Fit.
    while (true) {
      CmdAnswer a = ctx.Ask(
          CmdPrompt{InputKind::Real,
                    *units == 0 ? "输入打印比例 (打印的 英寸=图形单位) 或 [布满(F)] <布满>:"
                                : "输入打印比例 (打印的 毫米=图形单位) 或 [布满(F)] <布满>:",
                    false,
                    std::nullopt,
                    {"Fit"}});
      if (a.isEsc()) return;
      if (a.isEnter() || (a.isText() && IsKeyword(a.text, "Fit"))) break;
      if (a.isText()) {
        if (auto k = ScaleAnswer(a.text)) {
          s.scale = *k * unitMm;
          break;
        }
      }
      ctx.Message("需要比例或选项关键字。");
    }
    // Plot offset: x,y in paper units, or Center.
    while (true) {
      CmdAnswer a = ctx.Ask(CmdPrompt{InputKind::Keyword,
                                      "输入打印偏移 (x,y) 或 [居中打印(C)] <0.00,0.00>:",
                                      false,
                                      std::nullopt,
                                      {"Center"}});
      if (a.isEsc()) return;
      if (a.isEnter()) {
        s.offset = geom::Point2{0, 0};
        break;
      }
      if (a.isText() && IsKeyword(a.text, "Center")) break;  // centred: no offset
      if (a.isText()) {
        if (auto p = ParsePointText(a.text)) {
          s.offset = geom::Point2{p->x * unitMm, p->y * unitMm};
          break;
        }
      }
      ctx.Message("需要二维点或选项关键字。");
    }
    auto byStyle = AskYesNo(ctx, "是否按样式打印? [是(Y)/否(N)] <是>:", true);
    if (!byStyle) return;
    auto styleName = AskWord(ctx, "输入打印样式表名称或 [?] (输入 . 表示无) <>:", true);
    if (!styleName) return;
    // A monochrome plot style prints every colour black.
    const std::string style = UpperAscii(Unquoted(*styleName));
    s.monochrome = *byStyle && (style.find("MONOCHROME") != std::string::npos ||
                                style.find("GRAYSCALE") != std::string::npos);
    auto weights = AskYesNo(ctx, "是否打印线宽? [是(Y)/否(N)] <是>:", true);
    if (!weights) return;
    s.lineweights = *weights;
    if (!AskChoice(ctx, "输入着色打印设置 [按显示(A)/线框(W)/消隐(H)/渲染(R)] <按显示>:",
                   {"As", "Wireframe", "Hidden", "Rendered"}, 0))
      return;
  } else {
    if (!AskWord(ctx, "输入页面设置名 <>:", true)) return;
    if (!AskDevice(ctx)) return;
    s.offset.reset();  // the display, fitted and centred
  }
  auto file = AskYesNo(ctx, "是否将打印输出到文件? [是(Y)/否(N)] <否>:", false);
  if (!file) return;
  toFile = *file;
  if (toFile) {
    auto name = AskWord(ctx, "输入文件名 <" + doc.Name() + ">:", true);
    if (!name) return;
    fileName = Unquoted(*name);
  }
  if (!AskYesNo(ctx, "是否保存对页面设置的修改 [是(Y)/否(N)]? <否>", false)) return;
  auto go = AskYesNo(ctx, "是否继续打印? [是(Y)/否(N)] <是>:", true);
  if (!go || !*go) return;

  // The device writes a PDF file: the name given, else the next free
  // "<drawing>-<n>.pdf" in the plot folder.
  std::filesystem::path folder = PlotFolder(doc);
  std::filesystem::path out;
  if (!fileName.empty()) {
    out = std::filesystem::path(fileName);
    if (out.is_relative()) out = folder / out;
    if (UpperAscii(out.extension().string()) != ".PDF") out += ".pdf";
  } else {
    if (folder.empty()) {
      ctx.Message("无法创建打印文件夹。");
      return;
    }
    std::string stem = std::filesystem::path(doc.Name()).stem().string();
    if (stem.empty()) stem = "Drawing";
    out = NextPlotFile(folder, stem);
  }
  std::string error;
  std::vector<std::string> notes;
  s.pathMapping = ctx.doc().application().pathMapping;
  s.imageFrame = ctx.doc().FrameSetting("IMAGEFRAME");
  s.wipeoutFrame = ctx.doc().FrameSetting("WIPEOUTFRAME");
  const bool plotted = PlotToPdf(ctx.drawing(), s, out, &error, &notes);
  for (const std::string &note : notes) ctx.Message(note);
  if (!plotted) {
    ctx.Message("打印失败: " + error);
    return;
  }
  ctx.Message("打印已写入文件“" + out.string() + "”。");
}

}  // namespace

void RegisterPlotCommand(CommandInterpreter &interp) { interp.Register("PLOT", PlotCommand); }

}  // namespace varnoth::cad
