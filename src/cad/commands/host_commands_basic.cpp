// The everyday commands a person types at the drawing window's command line:
// LINE, CIRCLE, ARC, COPY, EXPLODE, DIST, ID, LIST, QSAVE, SAVE, SAVEAS,
// OPEN and NEW.
//
// Coordinates on the command line are the drawing's own: X east, Y north,
// angles counter-clockwise from east.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "cad/automation/drawing_copy.h"
#include "cad/commands/command_line.h"
#include "cad/commands/command_prompts.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/geometry/hatch_follow.h"
#include "cad/geometry/snap.h"
#include "common/numfmt.h"
#include "common/vberror.h"

namespace varnoth::cad {

namespace {

using geom::kPi;

// A number with n decimals, as the drawing's unit precision shows it.
std::string Fixed(double v, long long n) {
  n = std::clamp<long long>(n, 0, 8);
  std::string s = NumberPattern(v, n == 0 ? std::string("0") : "0." + std::string(n, '0'));
  if (s.size() > 1 && s[0] == '-' && s.find_first_of("123456789") == std::string::npos)
    s.erase(0, 1);
  return s;
}

struct Precision {
  long long linear, angular;
};
Precision PrecisionOf(const Drawing &d) {
  return {d.intVariable("LUPREC", 4), d.intVariable("AUPREC", 0)};
}

// Degrees in [0, 360) of a direction in the plane.
double Degrees(double dx, double dy) {
  double a = std::atan2(dy, dx) * 180 / kPi;
  if (a < 0) a += 360;
  return a;
}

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

// ---- LINE ------------------------------------------------------------------------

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

// ---- CIRCLE, ARC -------------------------------------------------------------------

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
      auto p1 = ctx.GetPoint("指定圆上的第一个点:");
      if (!p1) return;
      auto p2 = ctx.GetPoint("指定圆上的第二个点:", std::nullopt, p1);
      if (!p2) return;
      auto p3 = ctx.GetPoint("指定圆上的第三个点:", std::nullopt, p2);
      if (!p3) return;
      auto c = CircleThrough(*p1, *p2, *p3);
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
  auto p1 = ctx.GetPoint("指定圆弧的起点:");
  if (!p1) return;
  auto p2 = ctx.GetPoint("指定圆弧的第二个点:", std::nullopt, p1);
  if (!p2) return;
  auto p3 = ctx.GetPoint("指定圆弧的端点:", std::nullopt, p2);
  if (!p3) return;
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

// ---- COPY, EXPLODE -----------------------------------------------------------------

void CopyCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  auto sel = ctx.SelectObjects();
  if (!sel || sel->empty()) return;
  bool displacement = false;
  auto base = AskBaseOrDisplacement(ctx, displacement);
  if (!base) return;
  Point3 from = displacement ? Point3{} : *base;
  auto copyTo = [&](const Point3 &to) {
    std::vector<const Entity *> originals;
    for (auto h : *sel)
      if (const Entity *e = EntityOf(d, h)) originals.push_back(e);
    followTransformed(d, CopyInPlace(d, originals, geom::Affine::translation(G(to) - G(from))));
  };
  if (displacement) {
    copyTo(*base);
    return;
  }
  ctx.DragWithCursor(*sel);
  auto to = ctx.GetPoint("指定第二个点或 <使用第一个点作为位移>:", std::nullopt, from);
  if (!to) {
    // Enter: the first point is the displacement.
    if (!ctx.cancelled()) {
      Point3 dest{from.x * 2, from.y * 2, from.z * 2};
      copyTo(dest);
    }
    return;
  }
  copyTo(*to);
  // Copy after copy until Enter, Esc or 退出(E).
  const CmdPrompt again{
      InputKind::Point, "指定第二个点或 [退出(E)] <退出>:", false, from, {"Exit"}};
  while (true) {
    const CmdAnswer a = ctx.Ask(again);
    if (a.isEsc() || a.isEnter() || (a.isText() && IsKeyword(a.text, "Exit"))) return;
    if (auto next = ctx.PointOf(a, from)) {
      copyTo(*next);
    } else {
      ctx.Message("需要点或选项关键字。");
    }
  }
}

void ExplodeCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  auto sel = ctx.SelectObjects();
  if (!sel || sel->empty()) return;
  int failed = 0;
  for (auto h : *sel) {
    Entity *e = EntityOf(d, h);
    if (!e) continue;
    if (explodeEntity(d, *e).empty()) {
      ++failed;
      continue;
    }
    d.erase(*e);
  }
  if (failed > 0) ctx.Message(std::to_string(failed) + " 个对象无法分解。");
}

// ---- DIST, ID, LIST ----------------------------------------------------------------

std::string XYZ(const Point3 &p, long long prec) {
  return "X = " + Fixed(p.x, prec) + "     Y = " + Fixed(p.y, prec) +
         "     Z = " + Fixed(p.z, prec);
}

void DistCommand(CommandContext &ctx) {
  auto p1 = ctx.GetPoint("指定第一点:");
  if (!p1) return;
  auto p2 = ctx.GetPoint("指定第二个点:", std::nullopt, p1);
  if (!p2) return;
  const Precision pr = PrecisionOf(ctx.drawing());
  const double dx = p2->x - p1->x, dy = p2->y - p1->y, dz = p2->z - p1->z;
  const double plan = std::hypot(dx, dy);
  double fromPlane = std::atan2(dz, plan) * 180 / kPi;
  ctx.Message("距离 = " + Fixed(Distance(*p1, *p2), pr.linear) +
              "，XY 平面中的倾角 = " + Fixed(Degrees(dx, dy), pr.angular) +
              "，与 XY 平面的夹角 = " + Fixed(fromPlane, pr.angular));
  ctx.Message("X 增量 = " + Fixed(dx, pr.linear) + "，Y 增量 = " + Fixed(dy, pr.linear) +
              "，Z 增量 = " + Fixed(dz, pr.linear));
}

void IdCommand(CommandContext &ctx) {
  auto p = ctx.GetPoint("指定点:");
  if (!p) return;
  ctx.Message(XYZ(*p, PrecisionOf(ctx.drawing()).linear));
}

std::string Pt(const Point3 &p, long long prec) {
  return "X=" + Fixed(p.x, prec) + "  Y=" + Fixed(p.y, prec) + "  Z=" + Fixed(p.z, prec);
}

void ListEntity(CommandContext &ctx, const Entity &e) {
  const Precision pr = PrecisionOf(ctx.drawing());
  const long long n = pr.linear;
  const std::string ind = "                  ";
  ctx.Message(e.type() + "    图层: \"" + e.layer() + "\"");
  ctx.Message(ind + (e.inPaperSpace() ? "空间: 图纸空间" : "空间: 模型空间"));
  ctx.Message(ind + "句柄 = " + handleText(e.handle()));
  auto deg = [&](double rad) {
    double a = rad * 180 / kPi;
    a = std::fmod(a, 360.0);
    if (a < 0) a += 360;
    return Fixed(a, pr.angular);
  };
  // A point of the entity where it stands in the world.
  auto at = [&](const Point3 &p) {
    const geom::Point3 w = objectToWorld(e, {p.x, p.y, p.z});
    return Pt({w.x, w.y, w.z}, n);
  };
  switch (e.kind()) {
    case EntityKind::Line: {
      const auto &l = static_cast<const Line &>(e);
      Point3 a = l.start(), b = l.end();
      ctx.Message(ind + "自 点, " + Pt(a, n));
      ctx.Message(ind + "到 点, " + Pt(b, n));
      ctx.Message(ind + "长度 = " + Fixed(Distance(a, b), n) +
                  "，在 XY 平面中的角度 = " + Fixed(Degrees(b.x - a.x, b.y - a.y), pr.angular));
      ctx.Message(ind + "增量 X = " + Fixed(b.x - a.x, n) + "，增量 Y = " + Fixed(b.y - a.y, n) +
                  "，增量 Z = " + Fixed(b.z - a.z, n));
      return;
    }
    case EntityKind::Circle: {
      const auto &c = static_cast<const Circle &>(e);
      ctx.Message(ind + "圆心 点, " + at(c.center()));
      ctx.Message(ind + "半径 " + Fixed(c.radius(), n));
      ctx.Message(ind + "周长 " + Fixed(2 * kPi * c.radius(), n));
      ctx.Message(ind + "面积 " + Fixed(kPi * c.radius() * c.radius(), n));
      return;
    }
    case EntityKind::Arc: {
      const auto &a = static_cast<const Arc &>(e);
      ctx.Message(ind + "圆心 点, " + at(a.center()));
      ctx.Message(ind + "半径 " + Fixed(a.radius(), n));
      ctx.Message(ind + "起点 角度 " + deg(a.startAngle()));
      ctx.Message(ind + "端点 角度 " + deg(a.endAngle()));
      if (auto len = entityLength(e)) ctx.Message(ind + "长度 " + Fixed(*len, n));
      return;
    }
    case EntityKind::LwPolyline:
    case EntityKind::Polyline: {
      bool closed = e.kind() == EntityKind::LwPolyline ? static_cast<const LwPolyline &>(e).closed()
                                                       : static_cast<const Polyline &>(e).closed();
      ctx.Message(ind + (closed ? "闭合" : "打开"));
      if (auto area = entityArea(e)) ctx.Message(ind + "面积 " + Fixed(*area, n));
      if (auto len = entityLength(e))
        ctx.Message(ind + (closed ? "周长 " : "长度 ") + Fixed(*len, n));
      for (const geom::Point3 &v : worldVerticesOf(e))
        ctx.Message(ind + "于端点 " + Pt({v.x, v.y, v.z}, n));
      return;
    }
    case EntityKind::Point: {
      ctx.Message(ind + "于点, " + Pt(static_cast<const PointEntity &>(e).position(), n));
      return;
    }
    case EntityKind::Text:
    case EntityKind::Attrib:
    case EntityKind::AttDef: {
      const auto &t = static_cast<const TextBase &>(e);
      ctx.Message(ind + "样式 = \"" + t.styleName() + "\"");
      ctx.Message(ind + "起点 点, " + at(t.position()));
      ctx.Message(ind + "高度 " + Fixed(t.height(), n));
      ctx.Message(ind + "文字 " + t.text());
      ctx.Message(ind + "旋转角度 " + deg(t.rotation()));
      return;
    }
    case EntityKind::Insert: {
      ctx.Message(ind + "块名: \"" + e.str(2) + "\"");
      ctx.Message(ind + "于点, " + at({e.real(10), e.real(20), e.real(30)}));
      ctx.Message(ind + "X 比例因子: " + Fixed(e.real(41, 1), n) +
                  "  Y 比例因子: " + Fixed(e.real(42, 1), n));
      ctx.Message(ind + "旋转角度: " + Fixed(e.real(50), pr.angular));
      return;
    }
    default:
      if (auto b = boundingBox(e)) {
        ctx.Message(ind + "范围 自 " + Pt({b->min.x, b->min.y, b->min.z}, n));
        ctx.Message(ind + "     到 " + Pt({b->max.x, b->max.y, b->max.z}, n));
      }
      return;
  }
}

void ListCommand(CommandContext &ctx) {
  auto sel = ctx.SelectObjects();
  if (!sel || sel->empty()) return;
  for (auto h : *sel)
    if (Entity *e = EntityOf(ctx.drawing(), h)) ListEntity(ctx, *e);
}

// ---- QSAVE, SAVE, SAVEAS -------------------------------------------------------------------

// Saves the drawing under the file name typed on the command line (Enter:
// `name`).
void SaveUnderTypedName(CommandContext &ctx, const std::string &name) {
  CmdAnswer a = ctx.Ask(InputKind::String, "输入文件名 <" + name + ">:", true);
  if (a.isEsc()) return;
  std::string path = Unquoted(a.isEnter() ? name : a.text);
  Status s = path.empty() ? Fail(kHrCannotOpen) : ctx.doc().SaveAs(path);
  if (!s.ok()) ctx.Message(s.message.empty() ? "无法保存图形文件“" + path + "”。" : s.message);
}

void SaveCommand(CommandContext &ctx) {
  Document &doc = ctx.doc();
  if (!doc.FullName().empty()) {
    if (Status s = doc.Save(); !s.ok())
      ctx.Message(s.message.empty() ? "无法保存图形文件“" + doc.FullName() + "”。" : s.message);
    return;
  }
  // A new drawing: named through the window's Save As, else on the command line.
  if (auto &hook = ctx.interpreter().saveAs) {
    hook(doc);
    return;
  }
  SaveUnderTypedName(ctx, doc.Name());
}

// SAVEAS: the window's Save As, else the file name on the command line.
void SaveAsCommand(CommandContext &ctx) {
  Document &doc = ctx.doc();
  if (auto &hook = ctx.interpreter().saveAs) {
    hook(doc);
    return;
  }
  SaveUnderTypedName(ctx, doc.FullName().empty() ? doc.Name() : doc.FullName());
}

// ---- OPEN, NEW ----------------------------------------------------------------------

// OPEN: the window's open dialog, else the file name on the command line.
void OpenCommand(CommandContext &ctx) {
  if (auto &hook = ctx.interpreter().openDrawing) {
    hook();
    return;
  }
  CmdAnswer a = ctx.Ask(InputKind::String, "输入要打开的图形文件名:", true);
  if (!a.isText()) return;
  std::string path = ctx.doc().application().FileToRead(Unquoted(a.text));
  // A failure is already on the command line.
  (void)ctx.doc().application().GetDocuments().Open(path);
}

// NEW: the window's new drawing, else a new empty drawing made active.
void NewCommand(CommandContext &ctx) {
  if (auto &hook = ctx.interpreter().newDrawing) {
    hook();
    return;
  }
  (void)ctx.doc().application().GetDocuments().Add();
}

}  // namespace

// ---- -OSNAP -----------------------------------------------------------------------

// The running snaps by their names, as CAD's -OSNAP sets them; OSNAP typed
// does the same. The modes are no change of the drawing (OSMODE).
void OsnapCommand(CommandContext &ctx) {
  const int current = ctx.drawing().runningSnaps();
  ctx.Message("当前对象捕捉模式: " + snapModeNames(current & ~kSnapOff) +
              (current & kSnapOff ? "（已关闭）" : ""));
  // Modes CAD keeps on that no pick here snaps to are named as such.
  if (const int unsnapped = current & kSnapsNotSnapped)
    ctx.Message("其中“" + snapModeNames(unsnapped) + "”本程序不能捕捉。");
  while (true) {
    CmdAnswer a = ctx.Ask(InputKind::Keyword, "输入对象捕捉模式列表:");
    if (!a.isText()) return;
    const SnapModeList list = parseSnapModes(a.text, current);
    if (list.modes) {
      ctx.doc().SetVariable("OSMODE", long{*list.modes});
      return;
    }
    const std::string known =
        "可用的模式: END, MID, CEN, NOD, QUA, INT, INS, PER, NEA, NONE（无）, OFF。";
    ctx.Message(list.unsupported ? "本程序不能捕捉“" + list.refused + "”。" + known
                                 : "“" + list.refused + "”不是对象捕捉模式。" + known);
  }
}

void RegisterBasicCommands(CommandInterpreter &interp) {
  interp.Register("LINE", LineCommand);
  interp.Register("CIRCLE", CircleCommand);
  interp.Register("ARC", ArcCommand);
  interp.Register("COPY", CopyCommand);
  interp.Register("EXPLODE", ExplodeCommand);
  interp.RegisterQuery("DIST", DistCommand);
  interp.RegisterQuery("ID", IdCommand);
  interp.RegisterQuery("LIST", ListCommand);
  interp.RegisterQuery("QSAVE", SaveCommand);
  interp.RegisterQuery("SAVE", SaveCommand);
  interp.RegisterQuery("SAVEAS", SaveAsCommand);
  interp.RegisterQuery("OPEN", OpenCommand);
  interp.RegisterQuery("NEW", NewCommand);
  interp.RegisterQuery("OSNAP", OsnapCommand);
}

}  // namespace varnoth::cad
