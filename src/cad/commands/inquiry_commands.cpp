// The commands of the host's command line that tell what is drawn, changing
// nothing: DIST, ID and LIST.
//
// Coordinates on the command line are the drawing's own: X east, Y north,
// angles counter-clockwise from east.

#include <algorithm>
#include <cmath>
#include <string>

#include "cad/commands/command_line.h"
#include "cad/commands/command_prompts.h"
#include "cad/geometry/entity_geometry.h"
#include "common/numfmt.h"

namespace varnoth::cad {

namespace {

using geom::kPi;

// ---- numbers as the drawing shows them ------------------------------------------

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

// ---- DIST, ID -------------------------------------------------------------------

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

// ---- LIST -----------------------------------------------------------------------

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

}  // namespace

void RegisterInquiryCommands(CommandInterpreter &interp) {
  interp.RegisterQuery("DIST", DistCommand);
  interp.RegisterQuery("ID", IdCommand);
  interp.RegisterQuery("LIST", ListCommand);
}

}  // namespace varnoth::cad
