// The commands of the host's command line that change the view: ZOOM, PAN
// and -PAN (which also run inside another command, typed with a leading
// apostrophe), and REGEN and REGENALL.

#include <cmath>
#include <optional>
#include <string>

#include "cad/commands/command_line.h"
#include "cad/commands/command_prompts.h"
#include "cad/geometry/entity_geometry.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/vberror.h"

namespace varnoth::cad {

namespace {

// ---- PAN, -PAN ------------------------------------------------------------------

// The prompt of a real-time pan or zoom: the person drags in the window
// until Enter or Esc (any answer) ends it. The view the drag leaves is the
// command's, taken back by U as a zoom's is.
void DragTheView(CommandContext &ctx, ViewDrag drag) {
  CmdPrompt p{InputKind::Keyword, "按 Esc 或 Enter 键退出。", false, std::nullopt, {}};
  p.viewDrag = drag;
  ctx.Ask(p);
}

// PAN: the view dragged in the window (real time); -PAN: moved by a
// displacement, from a base point to a second point (Enter at the second:
// the first is the displacement).
void PanCommand(CommandContext &ctx) { DragTheView(ctx, ViewDrag::Pan); }

void PanByPointsCommand(CommandContext &ctx) {
  const std::optional<Point3> base = ctx.GetPoint("指定基点或位移:");
  if (!base) return;
  const std::optional<Point3> second = ctx.GetPoint("指定第二点:", std::nullopt, base);
  if (ctx.cancelled()) return;
  const geom::Point2 by = second ? geom::Point2{second->x - base->x, second->y - base->y}
                                 : geom::Point2{base->x, base->y};
  View &v = ctx.doc().view;
  const geom::Point2 lo = v.min - by, hi = v.max - by;
  if (!std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(hi.x) ||
      !std::isfinite(hi.y) || !(hi.x > lo.x) || !(hi.y > lo.y)) {
    ctx.Message(kNumberBeyondRangeText);
    return;
  }
  v = ViewOf(lo, hi, v);
}

// ---- ZOOM -----------------------------------------------------------------------

// The view a zoom by the factor `f` shows: `size` (the view's own, or the
// drawing's limits') divided by it, about the view's centre. None for a
// factor no view can take: one not above 0, one that makes the view's size
// too large for a number, or the view so small that its corners can no
// longer be told apart.
std::optional<View> ZoomedView(const View &v, double f, geom::Point2 size) {
  if (!(f > 0)) return std::nullopt;
  const geom::Point2 c = geom::midway(v.min, v.max);
  const geom::Point2 half{size.x * 0.5 / f, size.y * 0.5 / f};
  if (!std::isfinite(half.x) || !std::isfinite(half.y)) return std::nullopt;
  const geom::Point2 lo = c - half, hi = c + half;
  if (!(hi.x > lo.x) || !(hi.y > lo.y)) return std::nullopt;
  return ViewOf(lo, hi, v);
}

// The size of the drawing's limits ($LIMMIN to $LIMMAX), those of a new
// drawing where the header holds none that enclose anything.
geom::Point2 LimitsSize(const Drawing &d) {
  if (d.variable("$LIMMIN") && d.variable("$LIMMAX")) {
    const Point3 lo = d.pointVariable("$LIMMIN"), hi = d.pointVariable("$LIMMAX");
    const geom::Point2 size{hi.x - lo.x, hi.y - lo.y};
    if (size.x > 0 && size.y > 0 && std::isfinite(size.x) && std::isfinite(size.y)) return size;
  }
  return geom::boxSize({View{}.min, View{}.max});
}

// A zoom factor typed: "nX" (or "nXP") of the view shown, a bare "n" of
// the drawing's limits; the view it gives, about the view's centre, or
// nullopt with the refusal said.
std::optional<View> FactorView(CommandContext &ctx, const std::string &text) {
  const View &shown = ctx.doc().view;
  std::string t = UpperAscii(TrimS(text));
  const bool ofView = t.ends_with("X") || t.ends_with("XP");
  if (ofView) t.resize(t.size() - (t.ends_with("XP") ? 2 : 1));
  const std::optional<double> f = ReadNumberOrNone(t);
  const geom::Point2 size =
      ofView ? geom::boxSize({shown.min, shown.max}) : LimitsSize(ctx.drawing());
  if (!f) {
    ctx.Message("需要点或选项关键字。");
  } else if (!(*f > 0)) {
    ctx.Message("需要非零正值。");
  } else if (const auto v = ZoomedView(shown, *f, size)) {
    return v;
  } else {
    ctx.Message(kNumberBeyondRangeText);
  }
  return std::nullopt;
}

// ZOOM 中心(C): the view about a centre, as high as a height typed or the
// view shown by a factor nX; Enter keeps the height shown. False after Esc.
bool ZoomCenter(CommandContext &ctx) {
  View &v = ctx.doc().view;
  const geom::Point2 size = geom::boxSize({v.min, v.max});
  const auto c = ctx.GetPoint("指定中心点:");
  if (!c) return !ctx.cancelled();
  while (true) {
    CmdAnswer a = ctx.Ask(CmdPrompt::Measuring(Measure::Distance,
                                               "输入比例或高度 <" + PlainNumber(size.y) + ">:", c));
    if (a.isEsc()) return false;
    double height = size.y;
    if (a.isText()) {
      std::string t = UpperAscii(TrimS(a.text));
      const bool ofView = t.ends_with("X") || t.ends_with("XP");
      if (ofView) t.resize(t.size() - (t.ends_with("XP") ? 2 : 1));
      const std::optional<double> n = ReadNumberOrNone(t);
      if (!n || !(*n > 0)) {
        ctx.Message("需要非零正值。");
        continue;
      }
      height = ofView ? size.y / *n : *n;
    }
    const double width = height * size.x / size.y;
    const geom::Point2 half{width / 2, height / 2}, at{c->x, c->y};
    const geom::Point2 lo = at - half, hi = at + half;
    if (!std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(hi.x) ||
        !std::isfinite(hi.y) || !(hi.x > lo.x) || !(hi.y > lo.y)) {
      ctx.Message(kNumberBeyondRangeText);
      continue;
    }
    v = ViewOf(lo, hi, v);
    return true;
  }
}

// ZOOM 对象(O): the view that shows the objects chosen whole.
void ZoomObjects(CommandContext &ctx) {
  const auto sel = ctx.SelectObjects("选择对象:", ChosenFor::Reading);
  if (!sel || sel->empty()) return;
  geom::Box3 box;
  for (const auto h : *sel)
    if (const Entity *e = EntityOf(ctx.drawing(), h))
      if (const auto b = boundingBox(*e)) {
        box.add(b->min);
        box.add(b->max);
      }
  if (box.empty()) return;
  View &v = ctx.doc().view;
  v = ViewOf(box.min.xy(), box.max.xy(), v);
}

void ZoomCommand(CommandContext &ctx) {
  Document &doc = ctx.doc();
  // The other corner of a window: a box follows the cursor from the first.
  auto corner = [&](const Point3 &first) {
    if (const auto q = ctx.GetCorner("指定对角点:", first))
      doc.view = ViewOf({first.x, first.y}, {q->x, q->y}, doc.view);
  };
  // The first prompt takes a point (a window's first corner, picked or
  // typed), a keyword or a factor; what is none of them is refused and the
  // prompt asked again.
  const CmdPrompt first{InputKind::Point,
                        "指定窗口的角点，输入比例因子 (nX 或 nXP)，或者 "
                        "[全部(A)/中心(C)/范围(E)/上一个(P)/比例(S)/窗口(W)/对象(O)] <实时>:",
                        false,
                        std::nullopt,
                        {"All", "Center", "Extents", "Previous", "Scale", "Window", "Object"}};
  while (true) {
    CmdAnswer a = ctx.Ask(first);
    if (a.isEsc()) return;
    if (a.isEnter()) {
      DragTheView(ctx, ViewDrag::Zoom);
      return;
    }
    const auto keyword = [&](const char *k) { return a.isText() && IsKeyword(a.text, k); };
    if (keyword("All") || keyword("Extents")) {
      const geom::Box3 all = modelSpaceExtents(ctx.drawing());
      if (!all.empty()) doc.view = ViewOf(all.min.xy(), all.max.xy(), doc.view, true);
      return;
    }
    if (keyword("Previous")) {
      if (const auto v = doc.TakeViewBefore())
        doc.view = *v;
      else
        ctx.Message("没有上一个视图。");
      return;
    }
    if (keyword("Center")) {
      ZoomCenter(ctx);
      return;
    }
    if (keyword("Object")) {
      ZoomObjects(ctx);
      return;
    }
    if (keyword("Scale")) {
      while (true) {
        const auto f = AskText(ctx, "输入比例因子 (nX 或 nXP):", false, InputKind::Real);
        if (!f || f->empty()) return;
        if (const auto v = FactorView(ctx, *f)) {
          doc.view = *v;
          return;
        }
      }
    }
    if (keyword("Window")) {
      auto p1 = ctx.GetPoint("指定第一个角点:");
      if (p1) corner(*p1);
      return;
    }
    if (auto p = ctx.PointOf(a)) {
      corner(*p);
      return;
    }
    if (const auto v = FactorView(ctx, a.text)) {
      doc.view = *v;
      return;
    }
  }
}

// ---- REGEN ----------------------------------------------------------------------

// REGEN, REGENALL: the drawing drawn again from what it holds. The window
// shows one view, so both come to the same.
void RegenCommand(CommandContext &ctx) {
  ctx.Message("正在重生成模型。");
  ctx.doc().Regen();
}

}  // namespace

void RegisterViewCommands(CommandInterpreter &interp) {
  interp.RegisterTransparent("ZOOM", ZoomCommand);
  interp.RegisterTransparent("PAN", PanCommand);
  interp.RegisterTransparent("-PAN", PanByPointsCommand);
  interp.RegisterQuery("REGEN", RegenCommand);
  interp.RegisterQuery("REGENALL", RegenCommand);
}

}  // namespace varnoth::cad
