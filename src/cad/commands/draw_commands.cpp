// The drawing commands of the host's command line: LINE, CIRCLE, ARC,
// PLINE, RECTANG, TEXT, WIPEOUT and BOUNDARY.
//
// Coordinates on the command line are the drawing's own: X east, Y north,
// angles counter-clockwise from east.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cad/automation/filter.h"
#include "cad/commands/command_line.h"
#include "cad/commands/command_prompts.h"
#include "cad/commands/host_commands.h"
#include "cad/geometry/entity_geometry.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/vberror.h"

namespace varnoth::cad {

namespace {

using geom::kPi;

// ---- LINE -----------------------------------------------------------------------

// The answer at a prompt that takes a point or a keyword.
struct PointOrWord {
  enum class Kind { Point, Word, Enter, Esc } kind = Kind::Esc;
  Point3 point;
  std::string word;
};

PointOrWord AskPointOrWord(CommandContext &ctx, const std::string &prompt,
                           std::optional<Point3> base) {
  while (true) {
    CmdAnswer a = ctx.Ask(CmdPrompt{InputKind::Point, prompt, false, base, {}});
    PointOrWord r;
    if (a.isEsc()) return r;
    if (a.isEnter()) {
      r.kind = PointOrWord::Kind::Enter;
      return r;
    }
    if (auto p = ctx.PointOf(a, base)) {
      r.kind = PointOrWord::Kind::Point;
      r.point = *p;
      return r;
    }
    if (a.kind == CmdAnswer::Kind::Input) continue;
    r.kind = PointOrWord::Kind::Word;
    r.word = a.text;
    return r;
  }
}

void LineCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  // Enter at the first point goes on from the end of the last line or arc drawn.
  std::optional<Point3> &lastEnd = ctx.interpreter().state(ctx.doc()).lineEnd;
  std::optional<Point3> first;
  while (!first) {
    first = ctx.GetPoint("指定第一点:");
    if (ctx.cancelled() || (!first && !ctx.enter())) return;
    if (!first && lastEnd) first = lastEnd;
    if (!first) ctx.Message("没有可以继续的直线或圆弧。");
  }
  ctx.doc().lastPoint = *first;
  std::vector<Point3> pts{*first};
  std::vector<std::uint64_t> segments;
  while (true) {
    const std::string prompt =
        segments.size() >= 2 ? "指定下一点或 [闭合(C)/放弃(U)]:" : "指定下一点或 [放弃(U)]:";
    PointOrWord a = AskPointOrWord(ctx, prompt, pts.back());
    if (a.kind == PointOrWord::Kind::Esc || a.kind == PointOrWord::Kind::Enter) return;
    if (a.kind == PointOrWord::Kind::Word) {
      if (IsKeyword(a.word, "Undo")) {
        if (segments.empty()) {
          ctx.Message("所有线段已被放弃。");
          return;
        }
        if (Entity *e = EntityOf(d, segments.back())) d.erase(*e);
        segments.pop_back();
        pts.pop_back();
        if (!segments.empty()) lastEnd = pts.back();
        continue;
      }
      if (segments.size() >= 2 && IsKeyword(a.word, "Close")) {
        auto &l = d.add<Line>("LINE");
        l.setStart(pts.back());
        l.setEnd(pts.front());
        lastEnd = pts.front();
        return;
      }
      ctx.Message("需要点或选项关键字。");
      continue;
    }
    auto &l = d.add<Line>("LINE");
    l.setStart(pts.back());
    l.setEnd(a.point);
    segments.push_back(l.handle());
    pts.push_back(a.point);
    lastEnd = a.point;
  }
}

// ---- CIRCLE, ARC ----------------------------------------------------------------

// The circle through three points in the plane; nullopt when they lie on a line.
std::optional<geom::Circle> CircleThrough(const Point3 &a, const Point3 &b, const Point3 &c) {
  const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
  const double den = 2 * (bx * cy - by * cx);
  const double scale = std::max({std::abs(bx), std::abs(by), std::abs(cx), std::abs(cy), 1e-300});
  if (std::abs(den) <= 1e-12 * scale * scale) return std::nullopt;
  const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  const double ux = (cy * b2 - by * c2) / den, uy = (bx * c2 - cx * b2) / den;
  geom::Circle out;
  out.center = {a.x + ux, a.y + uy, a.z};
  out.radius = std::hypot(ux, uy);
  return out;
}

// Three points one after another, each asked from the one before (CIRCLE's
// 三点(3P), ARC); nullopt after Esc.
std::optional<std::array<Point3, 3>> AskThreePoints(CommandContext &ctx, const std::string &first,
                                                    const std::string &second,
                                                    const std::string &third) {
  const auto p1 = ctx.GetPoint(first);
  if (!p1) return std::nullopt;
  const auto p2 = ctx.GetPoint(second, std::nullopt, p1);
  if (!p2) return std::nullopt;
  const auto p3 = ctx.GetPoint(third, std::nullopt, p2);
  if (!p3) return std::nullopt;
  return std::array{*p1, *p2, *p3};
}

void AddCircle(Drawing &d, const Point3 &center, double radius) {
  auto &c = d.add<Circle>("CIRCLE");
  c.setCenter(center);
  c.setRadius(radius);
}

void CircleCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  std::optional<Point3> center;
  while (!center) {
    PointOrWord a = AskPointOrWord(ctx, "指定圆的圆心或 [三点(3P)/两点(2P)]:", std::nullopt);
    if (a.kind == PointOrWord::Kind::Esc || a.kind == PointOrWord::Kind::Enter) return;
    if (a.kind == PointOrWord::Kind::Point) {
      center = a.point;
    } else if (IsKeyword(a.word, "3P")) {
      const auto p =
          AskThreePoints(ctx, "指定圆上的第一个点:", "指定圆上的第二个点:", "指定圆上的第三个点:");
      if (!p) return;
      auto c = CircleThrough((*p)[0], (*p)[1], (*p)[2]);
      if (!c) {
        ctx.Message("三点共线，无法画圆。");
        return;
      }
      AddCircle(d, {c->center.x, c->center.y, c->center.z}, c->radius);
      return;
    } else if (IsKeyword(a.word, "2P")) {
      auto p1 = ctx.GetPoint("指定圆直径的第一个端点:");
      if (!p1) return;
      auto p2 = ctx.GetPoint("指定圆直径的第二个端点:", std::nullopt, p1);
      if (!p2) return;
      double r = Distance(*p1, *p2) / 2;
      if (r <= 0) {
        ctx.Message("需要非零值。");
        return;
      }
      AddCircle(d, {(p1->x + p2->x) / 2, (p1->y + p2->y) / 2, (p1->z + p2->z) / 2}, r);
      return;
    } else {
      ctx.Message("需要点或选项关键字。");
    }
  }
  // The radius last drawn is offered (its diameter at the diameter prompt),
  // as long as the drawing stays open.
  double &last = ctx.interpreter().state(ctx.doc()).circleRadius;
  bool diameter = false;
  while (true) {
    std::string prompt = diameter ? "指定圆的直径" : "指定圆的半径或 [直径(D)]";
    if (last > 0) prompt += " <" + PlainNumber(diameter ? 2 * last : last) + ">";
    PointOrWord a = AskPointOrWord(ctx, prompt + ":", center);
    if (a.kind == PointOrWord::Kind::Esc) return;
    if (a.kind == PointOrWord::Kind::Enter && !(last > 0)) return;
    double v = 0;
    if (a.kind == PointOrWord::Kind::Enter) {
      v = diameter ? 2 * last : last;
    } else if (a.kind == PointOrWord::Kind::Point) {
      v = std::hypot(a.point.x - center->x, a.point.y - center->y);
    } else if (!diameter && IsKeyword(a.word, "Diameter")) {
      diameter = true;
      continue;
    } else if (auto n = TryReadNumber(a.word)) {
      v = *n;
    } else {
      ctx.Message("需要数值距离、第二点或选项关键字。");
      continue;
    }
    if (v <= 0) {
      ctx.Message("需要非零正值。");
      continue;
    }
    last = diameter ? v / 2 : v;
    AddCircle(d, *center, last);
    return;
  }
}

void ArcCommand(CommandContext &ctx) {
  const auto p = AskThreePoints(ctx, "指定圆弧的起点:", "指定圆弧的第二个点:", "指定圆弧的端点:");
  if (!p) return;
  const Point3 *p1 = &(*p)[0], *p2 = &(*p)[1], *p3 = &(*p)[2];
  auto c = CircleThrough(*p1, *p2, *p3);
  if (!c) {
    ctx.Message("三点共线，无法画圆弧。");
    return;
  }
  ctx.interpreter().state(ctx.doc()).lineEnd = *p3;
  // Arcs run counter-clockwise: a clockwise pick order swaps the ends.
  const bool ccw = (p2->x - p1->x) * (p3->y - p2->y) - (p2->y - p1->y) * (p3->x - p2->x) > 0;
  const Point3 &from = ccw ? *p1 : *p3;
  const Point3 &to = ccw ? *p3 : *p1;
  auto &a = ctx.drawing().add<Arc>("ARC");
  a.setCenter({c->center.x, c->center.y, c->center.z});
  a.setRadius(c->radius);
  a.setStartAngle(std::atan2(from.y - c->center.y, from.x - c->center.x));
  a.setEndAngle(std::atan2(to.y - c->center.y, to.x - c->center.x));
}

// ---- PLINE, RECTANG -------------------------------------------------------------

void PlineCommand(CommandContext &ctx) {
  bool close = false;
  // Esc keeps the segments placed, as Enter does.
  const auto taken = AskPoints(ctx, "指定起点:", "指定下一个点或 [闭合(C)/放弃(U)]:", &close, true);
  if (!taken || taken->size() < 2) return;
  const std::vector<Point3> &pts = *taken;
  auto &lw = ctx.drawing().add<LwPolyline>("LWPOLYLINE");
  std::vector<LwVertex> v;
  for (auto &p : pts) v.push_back({p.x, p.y, 0, 0, 0});
  lw.setVertices(v);
  lw.setClosed(close);
  if (pts.front().z != 0) lw.setElevation(pts.front().z);
}

void RectangCommand(CommandContext &ctx) {
  auto p1 = ctx.GetPoint("指定第一个角点:");
  if (!p1) return;
  const auto p2 = ctx.GetCorner("指定另一个角点:", *p1);
  if (!p2) return;
  auto &lw = ctx.drawing().add<LwPolyline>("LWPOLYLINE");
  lw.setVertices({{p1->x, p1->y, 0, 0, 0},
                  {p2->x, p1->y, 0, 0, 0},
                  {p2->x, p2->y, 0, 0, 0},
                  {p1->x, p2->y, 0, 0, 0}});
  lw.setClosed(true);
}

// ---- TEXT -----------------------------------------------------------------------

// TEXT's justifications: the keyword, the alignment and the prompt for the
// point it places the text by (Align and Fit ask the two ends of the
// baseline instead).
struct Justification {
  const char *keyword;
  TextAlignment alignment;
  const char *prompt;
};
constexpr Justification kJustifications[] = {
    {"TL", TextAlignment::TopLeft, "指定文字的左上点:"},
    {"TC", TextAlignment::TopCenter, "指定文字的中上点:"},
    {"TR", TextAlignment::TopRight, "指定文字的右上点:"},
    {"ML", TextAlignment::MiddleLeft, "指定文字的左中点:"},
    {"MC", TextAlignment::MiddleCenter, "指定文字的中间点:"},
    {"MR", TextAlignment::MiddleRight, "指定文字的右中点:"},
    {"BL", TextAlignment::BottomLeft, "指定文字的左下点:"},
    {"BC", TextAlignment::BottomCenter, "指定文字的中下点:"},
    {"BR", TextAlignment::BottomRight, "指定文字的右下点:"},
    {"Left", TextAlignment::Left, "指定文字的起点:"},
    {"Center", TextAlignment::Center, "指定文字的中心点:"},
    {"Right", TextAlignment::Right, "指定文字基线的右端点:"},
    {"Align", TextAlignment::Aligned, nullptr},
    {"Middle", TextAlignment::Middle, "指定文字的中间点:"},
    {"Fit", TextAlignment::Fit, nullptr},
};

const Justification *JustificationOf(const std::string &answer) {
  const std::string t = TrimBlanks(answer);
  for (const Justification &j : kJustifications)
    if (IsKeyword(t, j.keyword)) return &j;
  return nullptr;
}

// The text styles whose names match `names` (a wildcard list), as the
// table spells them; the entries of shape files (no name) are none.
std::vector<const TableEntry *> TextStyles(const Drawing &d, const std::string &names) {
  std::vector<const TableEntry *> out;
  if (const Table *t = d.table("STYLE"))
    for (const auto &e : t->entries)
      if (!e->name().empty() && (e->flags() & 1) == 0 && WcMatch(d, e->name(), names))
        out.push_back(e.get());
  return out;
}

void ListTextStyles(CommandContext &ctx, const std::string &names) {
  ctx.Message(Column("样式名", 24) + Column("字体", 20) + Column("高度", 10) + "宽度因子");
  for (const TableEntry *st : TextStyles(ctx.drawing(), names))
    ctx.Message(Column(st->name(), 24) + Column(st->str(3), 20) +
                Column(PlainNumber(st->real(40)), 10) + PlainNumber(st->real(41, 1)));
}

// TEXT's 样式(S): a style of the table by name becomes the current one; "?"
// lists the styles, and a name the table lacks is refused with the list.
// False after Esc.
bool AskTextStyle(CommandContext &ctx) {
  Document &doc = ctx.doc();
  while (true) {
    const TableEntry *current = ctx.drawing().currentTextStyle();
    const std::string name = current ? current->name() : "Standard";
    auto answer = AskText(ctx, "输入样式名或 [?] <" + name + ">:", true);
    if (!answer) return false;
    const std::string typed = TrimBlanks(*answer);
    if (typed.empty()) return true;
    if (typed == "?") {
      auto names = AskText(ctx, "输入要列出的文字样式 <*>:");
      if (!names) return false;
      ListTextStyles(ctx, TrimBlanks(*names).empty() ? "*" : TrimBlanks(*names));
      continue;
    }
    const TableEntry *st = ctx.drawing().tableEntry("STYLE", typed);
    if (st && !st->name().empty() && (st->flags() & 1) == 0 &&
        doc.SetVariable("TEXTSTYLE", st->name()).ok())
      return true;
    ctx.Message("未找到文字样式“" + typed + "”。");
    ListTextStyles(ctx, "*");
  }
}

// The ends of the baseline of an Align or Fit text; false after Esc. Ends
// that meet, or lie so far apart that the length is beyond the range of
// numbers, are refused and the second asked again.
bool AskBaseline(CommandContext &ctx, Point3 &first, Point3 &second) {
  const auto p1 = ctx.GetPoint("指定文字基线的第一个端点:");
  if (!p1) return false;
  while (true) {
    const auto p2 = ctx.GetPoint("指定文字基线的第二个端点:", {}, p1);
    if (!p2) return false;
    const double length = std::hypot(p2->x - p1->x, p2->y - p1->y);
    if (!std::isfinite(length)) {
      ctx.Message("基线长度超出数的范围。");
    } else if (length > 0) {
      first = *p1;
      second = *p2;
      return true;
    } else {
      ctx.Message("两个端点不能重合。");
    }
  }
}

// TEXT's lines, asked one after another until Enter alone, from the place
// of the first. Each next line stands one line pitch below the one before,
// placed by its point moved down across the baseline (Align and Fit: by the
// baseline moved so); each is the drawing's last text, which the next TEXT
// goes on below at Enter. Answers from a command string or a script give one
// line, as CAD's macros do.
using TextPlace = CommandInterpreter::TextPlace;

void TextLines(CommandContext &ctx, TextPlace place) {
  Drawing &d = ctx.drawing();
  Document &doc = ctx.doc();
  CommandInterpreter::DocState &state = ctx.interpreter().state(doc);
  const TextAlignment align = place.alignment;
  const bool twoEnds = align == TextAlignment::Aligned || align == TextAlignment::Fit;
  const TableEntry *style =
      place.style.empty() ? d.currentTextStyle() : d.tableEntry("STYLE", place.style);
  const double rotation = place.degrees * kPi / 180;
  while (true) {
    const CmdAnswer line = ctx.Ask(InputKind::Keyword, "输入文字:", true);
    if (!line.isText() || line.text.empty()) return;
    const std::string &text = line.text;
    if (align == TextAlignment::Aligned) {
      // The height that makes the text as long as its baseline.
      const double length = std::hypot(place.end.x - place.at.x, place.end.y - place.at.y);
      const double run = geom::text_width(text, 1, style ? style->real(41, 1) : 1);
      if (run > 0) place.height = length / run;
    }
    auto res = doc.GetModelSpace().AddText(text, place.at, place.height);
    if (!res.ok()) return;
    if (Entity *e = res.value.get()) {
      auto &t = dynamic_cast<TextBase &>(*e);
      t.setRotationDegrees(place.degrees);
      // The text is in the current style, or the last text's; the command
      // names it in the text, Standard too.
      if (place.style.empty()) place.style = t.styleName();
      t.setStyleName(place.style);
      t.takeStyleWidth(d.tableEntry("STYLE", place.style));
      if (align != TextAlignment::Left) {
        t.setAlignment(align);
        t.setAlignmentPoint(twoEnds ? place.end : place.at);
        // The insertion point at the start of the baseline, where the
        // justification puts it.
        if (!twoEnds) {
          const geom::Point3 start = textBaselineStart(t);
          t.setPosition({start.x, start.y, start.z});
        }
      }
    }
    if (align != TextAlignment::Aligned) d.setRealVariable("TEXTSIZE", place.height);
    const double pitch = mtextLinePitch(place.height, 1);
    const Point3 down{pitch * std::sin(rotation), -pitch * std::cos(rotation), 0};
    place.at = {place.at.x + down.x, place.at.y + down.y, place.at.z};
    place.end = {place.end.x + down.x, place.end.y + down.y, place.end.z};
    state.lastText = place;
    if (!line.byPerson) return;
  }
}

void TextCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  Document &doc = ctx.doc();
  CommandInterpreter::DocState &state = ctx.interpreter().state(doc);
  const Justification *just = JustificationOf("Left");
  std::optional<Point3> first;
  while (!first) {
    CmdAnswer a = ctx.Ask(InputKind::Point, "指定文字的起点或 [对正(J)/样式(S)]:");
    if (a.isEsc()) return;
    if (a.isEnter()) {
      // Enter: the text goes on below the last text drawn, as it was drawn.
      if (state.lastText) {
        TextLines(ctx, *state.lastText);
        return;
      }
      continue;
    }
    if (auto p = ctx.PointOf(a)) {
      first = p;
      break;
    }
    if (a.isText() && IsKeyword(TrimBlanks(a.text), "Style")) {
      if (!AskTextStyle(ctx)) return;
      continue;
    }
    if (a.isText() && IsKeyword(TrimBlanks(a.text), "Justify")) {
      while (true) {
        auto o = AskText(ctx,
                         "输入选项 "
                         "[左(L)/居中(C)/右(R)/对齐(A)/中间(M)/布满(F)/左上(TL)/中上(TC)/右上(TR)/"
                         "左中(ML)/正中(MC)/右中(MR)/左下(BL)/中下(BC)/右下(BR)]:");
        if (!o) return;
        if ((just = JustificationOf(*o))) break;
        ctx.Message("无效选项。");
      }
      break;
    }
    // A justification typed at the first prompt is taken as well.
    if (const Justification *j = a.isText() ? JustificationOf(a.text) : nullptr) {
      just = j;
      break;
    }
    ctx.Message("需要点或选项关键字。");
    if (a.kind == CmdAnswer::Kind::Input) return;
  }
  const TextAlignment align = just->alignment;
  const bool twoEnds = align == TextAlignment::Aligned || align == TextAlignment::Fit;
  Point3 at, end;  // the point the text is placed by; Align and Fit: the baseline's ends
  if (twoEnds) {
    if (!AskBaseline(ctx, at, end)) return;
  } else if (first) {
    at = *first;
  } else {
    first = ctx.GetPoint(just->prompt);
    if (!first) return;
    at = *first;
  }
  const TableEntry *style = d.currentTextStyle();
  double height = d.realVariable("TEXTSIZE", 2.5);
  const double fixed = style ? style->real(40) : 0;
  if (align != TextAlignment::Aligned) {
    if (fixed == 0) {
      auto h = AskPositive(ctx, "指定高度 <" + PlainNumber(height) + ">:", height,
                           Measure::Distance, at);
      if (!h) return;
      height = *h;
    } else {
      height = fixed;
    }
  }
  // The angle in degrees as given, so that a typed 30 is kept as 30; the
  // next TEXT offers it.
  double degrees = state.textAngle;
  if (twoEnds) {
    degrees = std::atan2(end.y - at.y, end.x - at.x) * 180 / kPi;
  } else {
    auto r = ctx.GetReal("指定文字的旋转角度 <" + PlainNumber(degrees) + ">:", degrees,
                         Measure::Angle, at);
    if (!r) return;
    degrees = *r;
  }
  state.textAngle = degrees;
  TextLines(ctx, TextPlace{at, end, height, degrees, align, {}});
}

// ---- WIPEOUT --------------------------------------------------------------------

// The outline of a closed polyline of straight segments picked for a
// wipeout, and the polyline in `erase` when it is to go; nullopt after Enter
// or Esc.
std::optional<std::vector<Point3>> WipeoutPolyline(CommandContext &ctx,
                                                   std::optional<std::uint64_t> &erase) {
  while (true) {
    auto h = ctx.GetEntity("选择闭合多段线:");
    if (!h) return std::nullopt;
    const Entity *e = EntityOf(ctx.drawing(), *h);
    const auto bp = e ? worldPolylineOf(*e) : std::nullopt;
    const bool straight = bp && std::all_of(bp->vertices.begin(), bp->vertices.end(),
                                            [](const geom::PolyVertex &v) { return v.bulge == 0; });
    if (!bp || !bp->closed || bp->is3d || !straight || bp->vertices.size() < 3) {
      ctx.Message("多段线必须闭合，且只由直线段组成。");
      continue;
    }
    auto yes = AskText(ctx, "是否要删除多段线? [是(Y)/否(N)] <否>:");
    if (!yes) return std::nullopt;
    if (IsKeyword(*yes, "Yes")) erase = h;
    std::vector<Point3> pts;
    for (const geom::PolyVertex &v : bp->vertices) pts.push_back({v.p.x, v.p.y, bp->elevation});
    return pts;
  }
}

void WipeoutCommand(CommandContext &ctx) {
  const CmdPrompt firstPrompt{InputKind::Point,
                              "指定第一点或 [边框(F)/多段线(P)] <多段线>:",
                              false,
                              std::nullopt,
                              {"Frames", "Polyline"}};
  CmdAnswer first = ctx.Ask(firstPrompt);
  if (first.isEsc()) return;
  if (first.isText() && IsKeyword(first.text, "Frames")) {
    auto v = AskText(ctx, "输入模式 [开(ON)/关(OFF)] <ON>:");
    if (!v) return;
    ctx.doc().SetVariable("WIPEOUTFRAME", IsKeyword(*v, "OFF") ? 0L : 1L);
    return;
  }
  std::vector<Point3> pts;
  std::optional<std::uint64_t> outline;
  if (first.isEnter() || (first.isText() && IsKeyword(first.text, "Polyline"))) {
    // The default: the outline of a closed polyline.
    auto from = WipeoutPolyline(ctx, outline);
    if (!from) return;
    pts = std::move(*from);
  } else {
    ctx.PushBack(first);
    auto taken = AskPoints(ctx, "指定第一点:", "指定下一点或 [放弃(U)]:", nullptr);
    if (!taken) return;
    pts = std::move(*taken);
  }
  if (pts.size() < 3) return;
  // The outline's box holds the image; the clip polygon is in its unit square.
  geom::Box2 box;
  for (auto &p : pts) box.add(geom::Point2{p.x, p.y});
  double w = std::max(box.max.x - box.min.x, 1e-9), h = std::max(box.max.y - box.min.y, 1e-9);
  double size = std::max(w, h);
  Drawing &d = ctx.drawing();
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
  add(pts.front());
  std::unique_ptr<Entity> e(
      dynamic_cast<Entity *>(makeRecord(pairs, RecordPlace::Entity).release()));
  if (!e) return;
  d.applyCurrentProperties(*e);
  d.append(std::move(e));
  if (outline) {
    if (Entity *polyline = EntityOf(d, *outline)) d.erase(*polyline);
  }
}

// ---- BOUNDARY -------------------------------------------------------------------

void BoundaryCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  // The internal point is taken where it is picked: no snap pulls it onto a curve.
  CmdPrompt internal{InputKind::Point, "拾取内部点:", false, std::nullopt, {}};
  internal.unsnapped = true;
  while (true) {
    const CmdAnswer a = ctx.Ask(internal);
    if (a.isEsc() || a.isEnter()) return;
    const auto p = ctx.PointOf(a);
    if (!p) {
      ctx.Message("需要点。");
      continue;
    }
    auto &curves = ctx.interpreter().state(ctx.doc()).curves;
    if (!curves) curves = std::make_shared<hostcmd::CurveIndex>();
    geom::Point3 normal;
    auto loops = hostcmd::BoundaryLoops(d, {p->x, p->y}, *curves, &normal);
    if (loops.empty()) {
      ctx.Message("未找到有效的边界。");
      continue;
    }
    for (const auto &bp : loops) {
      auto &lw = d.add<LwPolyline>("LWPOLYLINE");
      std::vector<LwVertex> v;
      for (const auto &x : bp.vertices) v.push_back({x.p.x, x.p.y, 0, 0, x.bulge});
      lw.setVertices(v);
      lw.setClosed(true);
      // A loop of a tilted plane stands in that plane.
      if (!geom::is_world_normal(normal)) {
        lw.setElevation(bp.elevation);
        lw.setReal(210, normal.x, "AcDbPolyline");
        lw.setReal(220, normal.y, "AcDbPolyline");
        lw.setReal(230, normal.z, "AcDbPolyline");
      }
    }
    ctx.Message("BOUNDARY 已创建 " + std::to_string(loops.size()) + " 个多段线");
  }
}

}  // namespace

void RegisterDrawCommands(CommandInterpreter &interp) {
  interp.Register("LINE", LineCommand);
  interp.Register("CIRCLE", CircleCommand);
  interp.Register("ARC", ArcCommand);
  interp.Register("PLINE", PlineCommand);
  interp.Register("RECTANG", RectangCommand);
  interp.Register("RECTANGLE", RectangCommand);
  interp.Register("TEXT", TextCommand);
  interp.Register("DTEXT", TextCommand);
  interp.Register("WIPEOUT", WipeoutCommand);
  interp.Register("BOUNDARY", BoundaryCommand);
}

}  // namespace varnoth::cad
