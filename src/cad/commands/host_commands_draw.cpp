// The drawing commands of the host's command line: PLINE, RECTANG, TEXT
// and WIPEOUT.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cad/commands/command_line.h"
#include "cad/commands/host_commands_internal.h"
#include "common/numfmt.h"

namespace varnoth::cad {

// Runs the interactive drawing commands PLINE, RECTANG, TEXT and WIPEOUT, and binds them to the
// command interpreter. Each command asks for input through the CommandContext and returns without
// drawing anything on Esc, on an empty answer or when an answer cannot be read. PLINE and WIPEOUT
// both collect their vertices through AskPoints. PLINE, RECTANG and TEXT create typed entities.
// WIPEOUT instead builds a raw group-code record, which makeRecord turns into an entity before it
// is appended.
std::vector<Point3> AskPoints(CommandContext &ctx, const std::string &first,
                              const std::string &next, bool *close) {
  std::vector<Point3> pts;
  // Reset first, so a caller sees false on every exit except the Close keyword.
  if (close) *close = false;
  while (true) {
    // Every prompt after the first passes the last accepted point as its base, so the reply can be
    // read relative to that point.
    CmdAnswer a = ctx.Ask(CmdPrompt{InputKind::Point,
                                    pts.empty() ? first : next,
                                    false,
                                    pts.empty() ? std::nullopt : std::optional(pts.back()),
                                    {}});
    // Esc and Enter both end input and return the points gathered so far; each caller decides how
    // many points are enough.
    if (a.isEsc() || a.isEnter()) break;
    // Close is accepted only when the caller passed a flag and at least two points exist, and it
    // ends input without adding a point.
    if (close && pts.size() >= 2 && a.isText() && IsKeyword(a.text, "Close")) {
      *close = true;
      break;
    }
    if (auto p = ctx.PointOf(a, pts.empty() ? std::nullopt : std::optional(pts.back()))) {
      pts.push_back(*p);
      continue;
    }
    ctx.Message("需要点。");
  }
  return pts;
}

namespace {

using geom::kPi;

void PlineCommand(CommandContext &ctx) {
  bool close = false;
  auto pts = AskPoints(ctx, "指定起点:", "指定下一个点或 [闭合(C)/放弃(U)]:", &close);
  if (ctx.cancelled() && pts.size() < 2) return;
  // Fewer than two points make no polyline, whether input was cancelled or ended with Enter.
  if (pts.size() < 2) return;
  auto &lw = ctx.drawing().add<LwPolyline>("LWPOLYLINE");
  std::vector<LwVertex> v;
  // Only x and y go into each vertex, and the last field (the bulge) is zero, so every segment is
  // straight.
  for (auto &p : pts) v.push_back({p.x, p.y, 0, 0, 0});
  lw.setVertices(v);
  lw.setClosed(close);
  // The polyline's elevation comes only from the first point's z; the z values of the later points
  // are dropped.
  if (pts.front().z != 0) lw.setElevation(pts.front().z);
}

void RectangCommand(CommandContext &ctx) {
  auto p1 = ctx.GetPoint("指定第一个角点:");
  if (!p1) return;
  CmdPrompt corner;
  corner.kind = InputKind::Point;
  corner.prompt = "指定另一个角点:";
  corner.base = p1;
  corner.rectangle = true;
  std::optional<Point3> p2;
  while (!p2) {
    CmdAnswer a = ctx.Ask(corner);
    if (a.isEsc() || a.isEnter()) return;
    // An Input answer that carries no point ends the command instead of asking again.
    if (a.kind == CmdAnswer::Kind::Input && !a.input.point) return;
    p2 = ctx.PointOf(a, p1);
    if (!p2) ctx.Message("需要点。");
  }
  auto &lw = ctx.drawing().add<LwPolyline>("LWPOLYLINE");
  // The corners run p1, (p2.x, p1.y), p2, (p1.x, p2.y); for example, p1 (0,0) and p2 (4,3) give
  // (0,0), (4,0), (4,3), (0,3). The z values are dropped.
  lw.setVertices({{p1->x, p1->y, 0, 0, 0},
                  {p2->x, p1->y, 0, 0, 0},
                  {p2->x, p2->y, 0, 0, 0},
                  {p1->x, p2->y, 0, 0, 0}});
  lw.setClosed(true);
}

void TextCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  Document &doc = ctx.doc();
  auto start = ctx.GetPoint("指定文字的起点或 [对正(J)/样式(S)]:");
  if (!start) return;
  // 2.5 is used when TEXTSIZE is unset; it is also the default offered at the height prompt.
  double height = d.realVariable("TEXTSIZE", 2.5);
  double fixed = 0;
  // A nonzero group 40 in the current text style fixes the height, and then the height prompt is
  // skipped.
  if (const TableEntry *st = d.currentTextStyle()) fixed = st->real(40);
  if (fixed == 0) {
    auto h = ctx.GetReal("指定高度 <" + PlainNumber(height) + ">:", height);
    if (!h) return;
    height = *h;
  } else {
    height = fixed;
  }
  // The angle is read in degrees; it is converted to radians at setRotation, so 90 becomes π/2.
  auto r = ctx.GetReal("指定文字的旋转角度 <0>:", 0.0);
  if (!r) return;
  auto text = AskText(ctx, "输入文字:", true);
  // Empty text ends the command without adding an entity.
  if (!text || text->empty()) return;
  auto res = doc.GetModelSpace().AddText(*text, *start, height);
  if (!res.ok()) return;
  if (Entity *e = res.value.get()) {
    auto &t = dynamic_cast<TextBase &>(*e);
    t.setRotation(*r * kPi / 180);
    // The new text is in the current style; the command names it in the
    // text, Standard too.
    t.setStyleName(t.styleName());
    // TEXTSIZE changes only after an entity was made, so the next TEXT offers this height as its
    // default.
    d.setRealVariable("TEXTSIZE", height);
  }
}

void WipeoutCommand(CommandContext &ctx) {
  // The first answer is read raw so that the Frames keyword and Enter can be told apart from a
  // point.
  CmdAnswer first = ctx.Ask(InputKind::Point, "指定第一点或 [边框(F)/多段线(P)] <多段线>:");
  if (first.isEsc()) return;
  if (first.isText() && IsKeyword(first.text, "Frames")) {
    auto v = AskText(ctx, "输入模式 [开(ON)/关(OFF)] <ON>:");
    if (!v) return;
    // Any reply other than OFF, including ON, sets the frame variable to 1.
    ctx.doc().SetVariable("WIPEOUTFRAME", IsKeyword(*v, "OFF") ? 0L : 1L);
    return;
  }
  if (first.isEnter()) {
    ctx.Message("请指定点。");
    return;
  }
  // The first answer is pushed back so that AskPoints reads it as its first point.
  ctx.PushBack(first);
  auto pts = AskPoints(ctx, "指定第一点:", "指定下一点或 [放弃(U)]:", nullptr);
  if (pts.size() < 3) return;
  // The outline's box holds the image; the clip polygon is in its unit square.
  geom::Box2 box;
  for (auto &p : pts) box.add(geom::Point2{p.x, p.y});
  // Each side has a floor of 1e-9, and the larger side is used for both axes, so the image square
  // covers the whole outline.
  double w = std::max(box.max.x - box.min.x, 1e-9), h = std::max(box.max.y - box.min.y, 1e-9);
  double size = std::max(w, h);
  Drawing &d = ctx.drawing();
  // These are the DXF WIPEOUT group codes. 10/20 place the image at the box minimum, 11 and 22
  // give the U and V vectors of length size, 13/23 set a 1×1 pixel image, 71 = 2 selects a
  // polygonal clip, and 91 counts the clip vertices including the closing one.
  Pairs pairs = {{0, "WIPEOUT"},
                 {5, "0"},
                 {100, "AcDbEntity"},
                 {8, d.stringVariable("CLAYER", "0")},
                 {100, "AcDbWipeout"},
                 {90, "0"},
                 {10, dxfReal(box.min.x)},
                 {20, dxfReal(box.min.y)},
                 {30, "0"},
                 {11, dxfReal(size)},
                 {21, "0"},
                 {31, "0"},
                 {12, "0"},
                 {22, dxfReal(size)},
                 {32, "0"},
                 {13, "1"},
                 {23, "1"},
                 {340, "0"},
                 {70, "7"},
                 {280, "1"},
                 {281, "50"},
                 {282, "50"},
                 {283, "0"},
                 {360, "0"},
                 {71, "2"},
                 {91, std::to_string(pts.size() + 1)}};
  auto add = [&](const Point3 &p) {
    // Clip vertices in image pixels, the image's first pixel centred on (0, 0).
    pairs.push_back({14, dxfReal((p.x - box.min.x) / size - 0.5)});
    pairs.push_back({24, dxfReal(0.5 - (p.y - box.min.y) / size)});
  };
  for (auto &p : pts) add(p);
  // Repeating the first point closes the clip polygon, which is why group 91 is pts.size() + 1.
  add(pts.front());
  std::unique_ptr<Entity> e(
      dynamic_cast<Entity *>(makeRecord(pairs, RecordPlace::Entity).release()));
  if (!e) return;
  // The current layer and other current properties are applied before the entity joins the
  // drawing.
  d.applyCurrentProperties(*e);
  d.append(std::move(e));
}

}  // namespace

void RegisterDrawCommands(CommandInterpreter &interp) {
  // DTEXT and RECTANGLE are aliases that run the same functions as TEXT and RECTANG.
  interp.Register("WIPEOUT", WipeoutCommand);
  interp.Register("PLINE", PlineCommand);
  interp.Register("TEXT", TextCommand);
  interp.Register("DTEXT", TextCommand);
  interp.Register("RECTANG", RectangCommand);
  interp.Register("RECTANGLE", RectangCommand);
}

}  // namespace varnoth::cad
