// The commands of the host's command line that change what is drawn: MOVE,
// COPY, ROTATE, ERASE, OOPS, EXPLODE, OFFSET, TRIM, BREAK, PEDIT and
// DRAWORDER, and UNDO and U, which take changes back.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "cad/automation/drawing_copy.h"
#include "cad/commands/command_line.h"
#include "cad/commands/command_prompts.h"
#include "cad/commands/host_commands.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/geometry/hatch_follow.h"
#include "cad/model/draw_order.h"
#include "common/numfmt.h"
#include "common/vberror.h"

namespace varnoth::cad {

namespace {

using geom::kPi;
using hostcmd::CurveOf;

// ---- MOVE, COPY -----------------------------------------------------------------

// The objects MOVE and COPY take, and their base point or displacement
// (AskBaseOrDisplacement); false when none are chosen or after Esc.
bool AskObjectsAndBase(CommandContext &ctx, std::optional<std::vector<std::uint64_t>> &sel,
                       std::optional<Point3> &base, bool &displacement) {
  sel = ctx.SelectObjects();
  if (!sel || sel->empty()) return false;
  displacement = false;
  base = AskBaseOrDisplacement(ctx, displacement);
  return base.has_value();
}

void MoveCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  std::optional<std::vector<std::uint64_t>> sel;
  std::optional<Point3> base;
  bool displacement = false;
  if (!AskObjectsAndBase(ctx, sel, base, displacement)) return;
  Point3 from = *base, dest;
  if (displacement) {
    from = Point3{};
    dest = *base;
  } else {
    ctx.DragWithCursor(*sel);
    auto to = ctx.GetPoint("指定第二个点或 <使用第一个点作为位移>:", std::nullopt, base);
    if (to) {
      dest = *to;
    } else {
      if (ctx.cancelled()) return;
      dest = {from.x * 2, from.y * 2, from.z * 2};  // the first point as the displacement
    }
  }
  std::vector<Entity *> moved;
  for (auto h : *sel)
    if (Entity *e = EntityOf(d, h); e && moveEntity(*e, G(from), G(dest))) moved.push_back(e);
  followTransformed(d, moved);
}

void CopyCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  std::optional<std::vector<std::uint64_t>> sel;
  std::optional<Point3> base;
  bool displacement = false;
  if (!AskObjectsAndBase(ctx, sel, base, displacement)) return;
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

// ---- ROTATE ---------------------------------------------------------------------

std::optional<double> AngleAnswer(const std::string &text) {
  auto n = TryReadNumber(TrimS(text));
  if (!n) return std::nullopt;
  return *n * kPi / 180;
}

// The angle an answer gives: a point picked (the direction from `base` to
// it), a number of degrees, or a point typed; nullopt for none of them.
std::optional<double> AngleOf(CommandContext &ctx, const CmdAnswer &a, const Point3 &base) {
  if (a.kind == CmdAnswer::Kind::Input && a.input.point)
    return Utility::AngleFromXAxis(base, *a.input.point);
  if (auto v = a.isText() ? AngleAnswer(a.text) : std::nullopt) return v;
  if (auto p = ctx.PointOf(a, base)) return Utility::AngleFromXAxis(base, *p);
  return std::nullopt;
}

void RotateCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  auto sel = ctx.SelectObjects();
  if (!sel || sel->empty()) return;
  auto base = ctx.GetPoint("指定基点:");
  if (!base) return;
  // The angle last given is offered (in degrees, as given); 复制(C) turns
  // copies and leaves the objects chosen.
  double &last = ctx.interpreter().state(ctx.doc()).rotateDegrees;
  double angle = last * kPi / 180;
  bool copy = false;
  while (true) {
    // The objects turn with the cursor about the base point while the angle
    // is asked for.
    ctx.DragWithCursor(*sel, true);
    CmdAnswer a =
        ctx.Ask(CmdPrompt{InputKind::Angle,
                          "指定旋转角度，或 [复制(C)/参照(R)] <" + PlainNumber(last) + ">:",
                          false,
                          base,
                          {"Copy", "Reference"}});
    ctx.DragWithCursor({});
    if (a.isEsc()) return;
    if (a.isEnter()) break;
    if (a.isText() && IsKeyword(a.text, "Copy")) {
      copy = true;
      ctx.Message("旋转一组选定对象。");
      continue;
    }
    if (a.isText() && IsKeyword(a.text, "Reference")) {
      // The reference angle: a number or two points.
      double ref = 0;
      CmdAnswer r = ctx.Ask(InputKind::Angle, "指定参照角 <0>:");
      if (r.isEsc()) return;
      std::optional<Point3> r1;
      if (r.kind == CmdAnswer::Kind::Input && r.input.point) r1 = r.input.point;
      if (r.isText()) {
        if (auto p = ctx.PointOf(r)) {
          r1 = p;
        } else if (auto v = AngleAnswer(r.text)) {
          ref = *v;
        }
      }
      if (r1) {
        auto r2 = ctx.GetPoint("指定第二点:", std::nullopt, r1);
        if (!r2) return;
        ref = Utility::AngleFromXAxis(*r1, *r2);
      }
      // The new angle: a number, a point (from the base point) or, with
      // 点(P), the angle from a first point to a second.
      double target = 0;
      while (true) {
        CmdAnswer n = ctx.Ask(
            CmdPrompt{InputKind::Angle, "指定新角度或 [点(P)] <0>:", false, base, {"Points"}});
        if (n.isEsc()) return;
        if (n.isEnter()) break;
        if (n.isText() && IsKeyword(n.text, "Points")) {
          auto p1 = ctx.GetPoint("指定第一点:");
          if (!p1) return;
          auto p2 = ctx.GetPoint("指定第二点:", std::nullopt, p1);
          if (!p2) return;
          target = Utility::AngleFromXAxis(*p1, *p2);
          break;
        }
        if (auto v = AngleOf(ctx, n, *base)) {
          target = *v;
          break;
        }
        ctx.Message("需要角度、第二点或选项关键字。");
      }
      angle = target - ref;
      break;
    }
    if (auto v = AngleOf(ctx, a, *base)) {
      angle = *v;
      break;
    }
    ctx.Message("需要角度或选项关键字。");
  }
  last = angle * 180 / kPi;
  if (copy) {
    std::vector<const Entity *> originals;
    for (auto h : *sel)
      if (const Entity *e = EntityOf(d, h)) originals.push_back(e);
    followTransformed(d,
                      CopyInPlace(d, originals, geom::Affine::rotation({base->x, base->y}, angle)));
    return;
  }
  std::vector<Entity *> turned;
  for (auto h : *sel)
    if (Entity *e = EntityOf(d, h); e && rotateEntity(*e, G(*base), angle)) turned.push_back(e);
  followTransformed(d, turned);
}

// ---- ERASE, OOPS ----------------------------------------------------------------

void EraseCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  auto sel = ctx.SelectObjects();
  if (!sel || sel->empty()) return;
  std::vector<const Entity *> erased;
  for (auto h : *sel)
    if (Entity *e = EntityOf(d, h)) erased.push_back(e);
  auto &st = ctx.interpreter().state(ctx.doc());
  d.journal().keepDropped();
  d.erase(erased);
  st.oops = d.journal().takeDropped();
}

void OopsCommand(CommandContext &ctx) {
  auto &st = ctx.interpreter().state(ctx.doc());
  // Kept after: what OOPS put back it takes again once U undoes OOPS.
  if (st.oops) ctx.drawing().journal().putBackDropped(*st.oops);
}

// ---- EXPLODE --------------------------------------------------------------------

void ExplodeCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  auto sel = ctx.SelectObjects();
  if (!sel || sel->empty()) return;
  int failed = 0, unplaced = 0;
  // The entities exploded leave the drawing together at the end, in one pass
  // over their lists, not a search and a shift of the list each.
  std::vector<const Entity *> exploded;
  std::unordered_set<std::uint64_t> taken;
  for (auto h : *sel) {
    Entity *e = EntityOf(d, h);
    if (!e || !taken.insert(h).second) continue;
    if (explodeEntity(d, *e, &unplaced).empty()) {
      ++failed;
      continue;
    }
    exploded.push_back(e);
  }
  d.erase(exploded);
  if (failed > 0) ctx.Message(std::to_string(failed) + " 个对象无法分解。");
  if (unplaced > 0)
    ctx.Message(std::to_string(unplaced) + " 个块中对象无法随块参照放置，保留在块中的位置。");
}

// ---- OFFSET ---------------------------------------------------------------------

void OffsetCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  // The distance last used is offered (through, at first), as long as the
  // drawing stays open.
  std::optional<double> &last = ctx.interpreter().state(ctx.doc()).offsetDistance;
  std::optional<double> dist;
  while (true) {
    const std::string offered = last ? PlainNumber(*last) : "通过";
    auto a = AskText(ctx, CmdPrompt::Measuring(Measure::Distance,
                                               "指定偏移距离或 [通过(T)] <" + offered + ">:"));
    if (!a) return;
    if (a->empty()) {
      dist = last;
      break;
    }
    if (IsKeyword(*a, "Through")) break;
    auto n = TryReadNumber(TrimS(*a));
    if (n && *n > 0) {
      dist = *n;
      break;
    }
    ctx.Message("需要正数或选项关键字。");
  }
  last = dist;
  // Each offset made, for 放弃(U).
  CommandEdits offsets(d);
  // The copy of `e` to the side of `p` (through `p`); false when none can be made.
  auto offset = [&](const Entity &e, const Point3 &p, Entity **made) {
    const size_t mark = offsets.begin();
    const std::vector<Entity *> copies = dist
                                             ? offsetEntity(d, e, *dist * offsetSide(e, {p.x, p.y}))
                                             : offsetEntityThrough(d, e, {p.x, p.y});
    if (copies.empty()) {
      ctx.Message("无法偏移该对象。");
      return false;
    }
    offsets.done(mark);
    if (made) *made = copies.front();
    return true;
  };
  const std::string side = dist ? "指定要偏移的那一侧上的点" : "指定通过点";
  while (true) {
    // The object offset stays as it is: one on a locked layer is offset too.
    auto h = ctx.GetEntity("选择要偏移的对象，或 [退出(E)/放弃(U)] <退出>:", {"Exit", "Undo"},
                           nullptr, false, ChosenFor::Reading);
    if (ctx.keyword() == "Undo") {
      offsets.undo(ctx);
      continue;
    }
    if (!h) return;
    const std::uint64_t chosen = *h;
    // The side: the copy is made; 多个(M) makes copies one after another,
    // each from the copy before, until Enter.
    bool multiple = false;
    std::vector<std::uint64_t> from{chosen};  // 多个(M): the copies made, each from the last
    while (true) {
      const CmdPrompt asked{InputKind::Point,
                            multiple ? side + "，或 [退出(E)/放弃(U)] <下一个对象>:"
                                     : side + "，或 [退出(E)/多个(M)/放弃(U)] <退出>:",
                            false, std::nullopt,
                            multiple ? std::vector<std::string>{"Exit", "Undo"}
                                     : std::vector<std::string>{"Exit", "Multiple", "Undo"}};
      const CmdAnswer a = ctx.Ask(asked);
      if (a.isEsc()) return;
      if (a.isEnter()) {
        if (multiple) break;
        return;
      }
      if (a.isText() && IsKeyword(a.text, "Exit")) return;
      if (a.isText() && IsKeyword(a.text, "Undo")) {
        if (offsets.undo(ctx)) {
          d.settleChanges();
          if (from.size() > 1) from.pop_back();
        }
        continue;
      }
      if (!multiple && a.isText() && IsKeyword(a.text, "Multiple")) {
        multiple = true;
        continue;
      }
      const auto p = ctx.PointOf(a);
      if (!p) {
        ctx.Message("需要点或选项关键字。");
        continue;
      }
      const Entity *e = EntityOf(d, from.back());
      if (!e) break;
      Entity *made = nullptr;
      if (offset(*e, *p, &made) && multiple && dist) from.push_back(made->handle());
      if (!multiple) break;
    }
  }
}

// ---- TRIM, BREAK ----------------------------------------------------------------

void TrimCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  // The cutting edges are only read: edges on locked layers cut too.
  auto edges = ctx.SelectObjects("选择剪切边... 选择对象或 <全部选择>:", ChosenFor::Reading);
  if (!edges) return;
  // Each trim that changed the drawing, for 放弃(U).
  CommandEdits trims(d);
  auto trim = [&](const std::vector<geom::Point2> &fence) {
    const size_t mark = trims.begin();
    if (hostcmd::TrimByFence(d, *edges, fence, &ctx.doc().modelIndex()) > 0) trims.done(mark);
  };
  // A crossing from its first corner: what crosses its outline is trimmed.
  auto crossing = [&](const Point3 &p1) {
    const auto p2 = ctx.GetCorner("指定对角点:", p1);
    if (!p2) return false;
    trim({{p1.x, p1.y}, {p2->x, p1.y}, {p2->x, p2->y}, {p1.x, p2->y}, {p1.x, p1.y}});
    return true;
  };
  while (true) {
    // The part to trim is picked on its curve; 栏选 and 窗交 trim what they
    // cross, and a pick on nothing begins a crossing there.
    std::optional<Point3> at;
    auto h = ctx.GetEntity("选择要修剪的对象，或 [栏选(F)/窗交(C)/放弃(U)]:",
                           {"Fence", "Crossing", "Undo"}, &at, true);
    if (!h && ctx.keyword().empty() && at) {
      if (!crossing(*at)) return;
      continue;
    }
    if (!h && ctx.keyword().empty()) return;
    if (ctx.keyword() == "Undo") {
      trims.undo(ctx);
      continue;
    }
    if (ctx.keyword() == "Fence") {
      const auto pts =
          AskPoints(ctx, "指定第一个栏选点:", "指定下一个栏选点或 [放弃(U)]:", nullptr);
      if (!pts) return;
      std::vector<geom::Point2> fence;
      for (const Point3 &p : *pts) fence.push_back({p.x, p.y});
      trim(fence);
      continue;
    }
    if (ctx.keyword() == "Crossing") {
      auto p1 = ctx.GetPoint("指定第一个角点:");
      if (!p1 || !crossing(*p1)) return;
      continue;
    }
    if (h && at) {
      // A pick: a short fence across the curve at the picked point.
      Entity *e = EntityOf(d, *h);
      auto c = e ? CurveOf(*e) : std::nullopt;
      if (!c) continue;
      double s = hostcmd::ParamOf(c->path, {at->x, at->y});
      geom::Point3 on = hostcmd::PointAtParam(c->path, s);
      geom::Point3 ahead =
          hostcmd::PointAtParam(c->path, std::min(s + 1e-3, double(c->path.size())));
      geom::Point2 dir = ahead.xy() - on.xy();
      double n = geom::norm(dir);
      if (n == 0) continue;
      geom::Point2 perp{-dir.y / n * 1e-6, dir.x / n * 1e-6};
      trim({on.xy() - perp, on.xy() + perp});
      continue;
    }
    ctx.Message("无效选择。");
  }
}

void BreakCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  // The point the object is picked at is the first break point.
  std::optional<Point3> p1, p2;
  auto h = ctx.GetEntity("选择对象:", {}, &p1);
  if (!h) return;
  Entity *e = EntityOf(d, *h);
  if (!e || !CurveOf(*e)) {
    ctx.Message("无法打断该对象。");
    return;
  }
  if (p1) ctx.doc().lastPoint = *p1;
  const CmdPrompt second{
      InputKind::Point, "指定第二个打断点 或 [第一点(F)]:", false, std::nullopt, {"First"}};
  CmdAnswer a = ctx.Ask(second);
  // Picked: the answer is the second point (Enter: the first again).
  while (p1 && !a.isEsc() && !a.isEnter() && !(a.isText() && IsKeyword(a.text, "First"))) {
    if ((p2 = ctx.PointOf(a))) break;
    ctx.Message("需要点或选项关键字。");
    a = ctx.Ask(second);
  }
  if (a.isEsc()) return;
  if (a.isText() && IsKeyword(a.text, "First")) {
    p1 = ctx.GetPoint("指定第一个打断点:");
    if (!p1) return;
    p2 = ctx.GetPoint("指定第二个打断点:");
  } else if (p1) {
    if (!p2) p2 = p1;
  } else {
    // Selected without a pick point (a handle): the first answer is the first point.
    ctx.PushBack(a);
    p1 = ctx.GetPoint("指定第一个打断点:");
    if (!p1) return;
    p2 = ctx.GetPoint("指定第二个打断点:");
  }
  if (!p2) {
    if (ctx.cancelled()) return;
    p2 = p1;
  }
  if (hostcmd::BreakCurve(d, *e, G(*p1), G(*p2))) {
    if (Entity *kept = EntityOf(d, *h)) followBoundary(d, *kept);
  }
}

// ---- PEDIT ----------------------------------------------------------------------

void PeditCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  auto h = ctx.GetEntity("选择多段线:");
  if (!h) return;
  Entity *e = EntityOf(d, *h);
  if (!e) return;
  if (e->kind() == EntityKind::Line || e->kind() == EntityKind::Arc) {
    auto yes = AskText(ctx, "选定的对象不是多段线。是否将其转换为多段线? <Y>:");
    if (!yes) return;
    if (!yes->empty() && IsKeyword(*yes, "No")) return;
    if (!yes->empty() && !IsKeyword(*yes, "Yes"))
      ctx.PushBack(CmdAnswer{CmdAnswer::Kind::Text, *yes, {}});
    e = hostcmd::ToPolyline(d, *e);
    if (!e) return;
  }
  if (e->kind() != EntityKind::LwPolyline && e->kind() != EntityKind::Polyline) {
    ctx.Message("该对象不是多段线。");
    return;
  }
  // Each edit, and the polyline edited before it, for 放弃(U).
  CommandEdits edits(d);
  std::vector<std::uint64_t> before;
  while (true) {
    // 闭合(C) is offered for an open polyline, 打开(O) for a closed one.
    const auto *light = as<LwPolyline>(e);
    const auto *heavy = as<Polyline>(e);
    const bool closed = light ? light->closed() : heavy && heavy->closed();
    auto opt = AskText(ctx, std::string("输入选项 [") + (closed ? "打开(O)" : "闭合(C)") +
                                "/合并(J)/拟合(F)/样条曲线(S)/非曲线化(D)/放弃(U)]:");
    if (!opt || opt->empty()) return;
    const std::string &o = *opt;
    if (IsKeyword(o, "Undo")) {
      if (edits.undo(ctx)) {
        d.settleChanges();
        e = EntityOf(d, before.back());
        before.pop_back();
        if (!e) return;
      }
      continue;
    }
    const std::uint64_t edited = e->handle();
    const size_t mark = edits.begin();
    if (IsKeyword(o, "Join")) {
      auto sel = ctx.SelectObjects();
      if (!sel) return;
      int n = hostcmd::JoinPolyline(d, *e, *sel);
      ctx.Message(std::to_string(n) + " 条线段已添加到多段线");
    } else if (IsKeyword(o, "Fit")) {
      hostcmd::FitPolyline(*e);
    } else if (IsKeyword(o, "Spline")) {
      if (Entity *fitted =
              hostcmd::SplinePolyline(d, *e, static_cast<int>(d.intVariable("$SPLINESEGS", 8)),
                                      static_cast<int>(d.intVariable("$SPLINETYPE", 6))))
        e = fitted;
    } else if (IsKeyword(o, "Decurve")) {
      hostcmd::DecurvePolyline(*e);
    } else if (IsKeyword(o, "Close") || IsKeyword(o, "Open")) {
      bool c = IsKeyword(o, "Close");
      if (auto *lw = as<LwPolyline>(e)) lw->setClosed(c);
      if (auto *pl = as<Polyline>(e)) pl->setClosed(c);
    } else {
      ctx.Message("无效选项。");
      continue;
    }
    followBoundary(d, *e);
    edits.done(mark);
    before.push_back(edited);
  }
}

// ---- DRAWORDER ------------------------------------------------------------------

void DrawOrderCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  auto sel = ctx.SelectObjects();
  if (!sel || sel->empty()) return;
  auto opt = AskText(ctx, "输入对象排序选项 [对象上(A)/对象下(U)/最前(F)/最后(B)] <最后>:");
  if (!opt) return;
  using Place = Drawing::OrderPlace;
  Place place = Place::Back;
  if (IsKeyword(*opt, "Front")) {
    place = Place::Front;
  } else if (IsKeyword(*opt, "Above objects")) {
    place = Place::Above;
  } else if (IsKeyword(*opt, "Under objects")) {
    place = Place::Under;
  } else if (!opt->empty() && !IsKeyword(*opt, "Back")) {
    ctx.Message("无效选项。");
    return;
  }
  std::vector<std::uint64_t> reference;
  if (place == Place::Above || place == Place::Under) {
    auto ref = ctx.SelectObjects("选择参照对象:", ChosenFor::Reading);
    if (!ref || ref->empty()) return;
    reference = *ref;
  }
  // Each list the chosen entities are in is reordered on its own.
  std::vector<EntityList *> lists;
  for (auto h : *sel) {
    Entity *e = EntityOf(d, h);
    EntityList *l = e ? d.listOf(*e) : nullptr;
    if (l && std::find(lists.begin(), lists.end(), l) == lists.end()) lists.push_back(l);
  }
  // A list drawn by its draw-order table is first put in the order it shows.
  for (EntityList *l : lists) {
    TakeDrawOrderIntoList(d, *l);
    d.reorder(*l, *sel, place, reference);
  }
}

// ---- UNDO, U --------------------------------------------------------------------

// What an undo took back, on the command line.
void SayUndone(CommandContext &ctx, const UndoJournal &journal) {
  std::string names;
  for (const std::string &name : journal.undoneNames())
    names += (names.empty() ? "" : " ") + (name.empty() ? std::string("程序修改") : name);
  if (!names.empty()) ctx.Message("放弃: " + names);
}

void UndoCommand(CommandContext &ctx, bool askCount) {
  auto &journal = ctx.interpreter().state(ctx.doc()).undo;
  long n = 1;
  if (askCount) {
    auto a = AskText(ctx, "输入要放弃的操作数目或 [开始(BE)/结束(E)/标记(M)/后退(B)] <1>:", false,
                     InputKind::Integer);
    if (!a) return;
    const std::string t = TrimS(*a);
    if (IsKeyword(t, "BEgin")) {
      journal.beginGroup();
      return;
    }
    if (IsKeyword(t, "End")) {
      journal.endGroup();
      return;
    }
    if (IsKeyword(t, "Mark")) {
      journal.mark();
      return;
    }
    if (IsKeyword(t, "Back")) {
      if (!journal.hasMark()) {
        auto yes = AskText(ctx, "这将放弃所有操作。确定吗? <Y>:");
        if (!yes) return;
        if (!TrimS(*yes).empty() && !IsKeyword(TrimS(*yes), "Yes")) return;
      }
      journal.undoToMark();
      SayUndone(ctx, journal);
      if (journal.empty()) ctx.Message("所有操作都已放弃。");
      return;
    }
    if (!t.empty()) {
      auto v = TryReadNumber(t);
      if (!v || *v < 1) {
        ctx.Message("需要正整数或选项关键字。");
        return;
      }
      n = static_cast<long>(*v);
    }
  }
  // Changes made outside the command line since the last command are one step.
  const size_t done = journal.undo(static_cast<size_t>(n));
  SayUndone(ctx, journal);
  if (done < static_cast<size_t>(n)) ctx.Message("没有可放弃的操作。");
}

}  // namespace

void RegisterModifyCommands(CommandInterpreter &interp) {
  interp.Register("MOVE", MoveCommand);
  interp.Register("COPY", CopyCommand);
  interp.Register("ROTATE", RotateCommand);
  interp.Register("ERASE", EraseCommand);
  interp.Register("OOPS", OopsCommand);
  interp.Register("EXPLODE", ExplodeCommand);
  interp.Register("OFFSET", OffsetCommand);
  interp.Register("TRIM", TrimCommand);
  interp.Register("BREAK", BreakCommand);
  interp.Register("PEDIT", PeditCommand);
  interp.Register("DRAWORDER", DrawOrderCommand);
  interp.Register("UNDO", [](CommandContext &ctx) { UndoCommand(ctx, true); });
  interp.Register("U", [](CommandContext &ctx) { UndoCommand(ctx, false); });
}

}  // namespace varnoth::cad
