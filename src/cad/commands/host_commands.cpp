// The commands of the host's command line that edit the drawing (LAYER,
// CHANGE, OFFSET, TRIM, BREAK, PEDIT, BOUNDARY, ROTATE, MOVE, ERASE, INSERT,
// WBLOCK, OOPS, UNDO), order and view it (DRAWORDER, ZOOM, REGEN) and run scripts
// (SCRIPT), and the registration of every host command.

#include "cad/commands/host_commands.h"
#include "cad/commands/command_prompts.h"
#include "common/fields.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "cad/automation/drawing_copy.h"
#include "cad/automation/selection.h"
#include "cad/commands/command_line.h"
#include "cad/commands/host_plot.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/geometry/hatch_follow.h"
#include "cad/model/draw_order.h"
#include "common/numfmt.h"
#include "common/vberror.h"

namespace varnoth::cad {

namespace {

using hostcmd::CurveOf;

using geom::kPi;

// ---- LAYER -----------------------------------------------------------------------

std::vector<Layer *> MatchingLayers(Drawing &d, const std::string &names) {
  std::vector<Layer *> out;
  for (Layer *l : d.layers()) {
    if (WcMatch(l->name(), names)) out.push_back(l);
  }
  return out;
}

// LAYER ?: each matching layer with its state, colour and line type.
void ListLayers(CommandContext &ctx, const std::string &names) {
  Document &doc = ctx.doc();
  const std::string current = doc.ActiveLayer().value;
  ctx.Message(Column("图层名", 24) + Column("状态", 16) + Column("颜色", 6) + "线型");
  for (Layer *l : MatchingLayers(ctx.drawing(), names)) {
    std::string state = l->isOn() ? "开" : "关";
    state += l->frozen() ? " 冻结" : "";
    state += l->locked() ? " 锁定" : "";
    if (equalsNoCase(l->name(), current)) state += " 当前";
    ctx.Message(Column(l->name(), 24) + Column(state, 16) + Column(PlainNumber(l->color()), 6) +
                l->linetype());
  }
}

void LayerCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  Document &doc = ctx.doc();
  while (true) {
    auto opt = AskText(
        ctx,
        "输入选项 "
        "[?/生成(M)/设置(S)/新建(N)/开(ON)/关(OFF)/颜色(C)/冻结(F)/解冻(T)/锁定(LO)/解锁(U)]:");
    if (!opt || opt->empty()) return;
    const std::string &o = *opt;
    if (TrimS(o) == "?") {
      auto names = AskText(ctx, "输入要列出的图层名 <*>:");
      if (!names) return;
      ListLayers(ctx, TrimS(*names).empty() ? "*" : TrimS(*names));
      continue;
    }
    if (IsKeyword(o, "Make") || IsKeyword(o, "Set") || IsKeyword(o, "New")) {
      bool make = IsKeyword(o, "Make"), set = IsKeyword(o, "Set");
      auto name = AskText(ctx, set ? "输入要置为当前的图层名或 <选择对象>:" : "输入图层名:", true);
      if (!name) return;
      std::string n = TrimS(*name);
      if (n.empty() && set) {
        // The default: the layer of an object picked becomes current.
        auto h = ctx.GetEntity("选择将使其图层成为当前图层的对象:");
        if (ctx.cancelled()) return;
        const Entity *e = h ? EntityOf(d, *h) : nullptr;
        if (!e) continue;
        n = e->layer();
      }
      if (n.empty()) continue;
      if (set) {
        if (!doc.SetActiveLayer(n).ok()) ctx.Message("未找到图层“" + n + "”。");
        continue;
      }
      if (!doc.GetLayers().Add(n).ok()) {
        ctx.Message("无效的图层名“" + n + "”。");
        continue;
      }
      if (make) doc.SetActiveLayer(n);
      continue;
    }
    bool on = IsKeyword(o, "ON"), off = IsKeyword(o, "OFF");
    bool freeze = IsKeyword(o, "Freeze"), thaw = IsKeyword(o, "Thaw");
    bool lock = IsKeyword(o, "LOck"), unlock = IsKeyword(o, "Unlock");
    bool color = IsKeyword(o, "Color");
    if (!(on || off || freeze || thaw || lock || unlock || color)) {
      ctx.Message("无效选项。");
      continue;
    }
    int aci = 7;
    if (color) {
      auto c = AskText(ctx, "输入颜色名或颜色号 (1-255):", false, InputKind::Integer);
      if (!c) return;
      auto n = TryReadNumber(TrimS(*c));
      if (!n || *n < 1 || *n > 255) {
        ctx.Message("无效颜色。");
        continue;
      }
      aci = static_cast<int>(*n);
    }
    auto names = AskText(ctx, "输入图层名列表:");
    if (!names) return;
    if (names->empty()) continue;
    std::string current = doc.ActiveLayer().value;
    for (Layer *l : MatchingLayers(d, *names)) {
      bool isCurrent = UpperAscii(l->name()) == UpperAscii(current);
      if (off) {
        if (isCurrent) {
          auto yes = AskText(ctx, "确实要关闭当前图层吗? <N>:");
          if (!yes) return;
          if (!IsKeyword(*yes, "Yes")) continue;
        }
        l->setOn(false);
      } else if (on) {
        l->setOn(true);
      } else if (freeze) {
        if (isCurrent) {
          ctx.Message("不能冻结当前图层。");
          continue;
        }
        l->setFrozen(true);
      } else if (thaw) {
        l->setFrozen(false);
      } else if (lock || unlock) {
        l->setLocked(lock);
      } else if (color) {
        bool wasOn = l->isOn();
        l->setColor(aci);
        l->setOn(wasOn);
      }
    }
  }
}

// ---- CHANGE ----------------------------------------------------------------------

std::optional<int> ColorAnswer(const std::string &text) {
  static const std::pair<const char *, int> kNames[] = {
      {"BYLAYER", 256}, {"BYBLOCK", 0}, {"随层", 256}, {"随块", 0},    {"RED", 1},  {"YELLOW", 2},
      {"GREEN", 3},     {"CYAN", 4},    {"BLUE", 5},   {"MAGENTA", 6}, {"WHITE", 7}};
  std::string u = UpperAscii(TrimS(text));
  for (auto &[n, c] : kNames) {
    if (u == n) return c;
  }
  auto n = TryReadNumber(u);
  if (n && *n >= 0 && *n <= 256 && *n == std::floor(*n)) return static_cast<int>(*n);
  return std::nullopt;
}

// A text or attribute definition placed at the change point, then its
// style, height, angle and contents asked, the present ones offered. False
// after Esc.
bool ChangeText(CommandContext &ctx, TextBase &t, std::optional<Point3> to) {
  Drawing &d = ctx.drawing();
  const TextAlignment align = t.alignment();
  const bool twoEnds = align == TextAlignment::Aligned || align == TextAlignment::Fit;
  // The point the text is placed by: its alignment point once justified.
  auto anchor = [&] {
    return G(align == TextAlignment::Left || twoEnds ? t.position() : t.alignmentPoint());
  };
  if (!to) {
    // Without a change point, the text's own is asked; Enter keeps it.
    to = ctx.GetPoint("指定新文字插入点 <不修改>:");
    if (ctx.cancelled()) return false;
  }
  if (to) moveEntity(t, anchor(), G(*to));
  const geom::Point3 at = anchor();
  const Point3 from{at.x, at.y, at.z};
  bool reflow = false;
  while (true) {
    auto name = AskText(ctx, "输入新文字样式 <" + t.styleName() + ">:", true);
    if (!name) return false;
    const std::string typed = TrimS(*name);
    if (typed.empty()) break;
    const TableEntry *st = d.tableEntry("STYLE", typed);
    if (st && !st->name().empty() && (st->flags() & 1) == 0) {
      t.setStyleName(st->name());
      reflow = true;
      break;
    }
    ctx.Message("未找到文字样式“" + typed + "”。");
  }
  const double height = t.height();
  auto h = AskPositive(ctx, "指定新高度 <" + PlainNumber(height) + ">:", height, Measure::Distance,
                       from);
  if (!h) return false;
  if (*h != height) {
    t.setHeight(*h);
    reflow = true;
  }
  if (!twoEnds) {
    const double degrees = t.real(50);
    auto r = ctx.GetReal("指定新的旋转角度 <" + PlainNumber(degrees) + ">:", degrees,
                         Measure::Angle, from);
    if (!r) return false;
    if (*r != degrees) {
      rotateEntity(t, anchor(), (*r - degrees) * kPi / 180);
      t.setRotationDegrees(*r);
    }
  }
  auto text = AskText(ctx, "输入新文字 <" + t.text() + ">:", true);
  if (!text) return false;
  if (!text->empty() && *text != t.text()) {
    t.setText(*text);
    reflow = true;
  }
  // A justified text starts its baseline where its justification puts it.
  if (reflow && align != TextAlignment::Left && !twoEnds) {
    const geom::Point3 start = textBaselineStart(t);
    t.setPosition({start.x, start.y, start.z});
  }
  return true;
}

// CHANGE's change point: the end of each line nearest to it moves there,
// each circle passes through it, each text and block is placed there and
// asked the rest. Without a change point (Enter) lines stay, each circle is
// asked its radius and each text and block its place, Enter keeping each.
// False after Esc.
bool ChangeToPoint(CommandContext &ctx, const std::vector<std::uint64_t> &sel,
                   std::optional<Point3> p) {
  Drawing &d = ctx.drawing();
  for (auto h : sel) {
    d.settleChanges();
    Entity *e = EntityOf(d, h);
    if (auto *l = as<Line>(e)) {
      if (!p) continue;
      auto away = [&](const Point3 &q) { return std::hypot(q.x - p->x, q.y - p->y, q.z - p->z); };
      away(l->start()) <= away(l->end()) ? l->setStart(*p) : l->setEnd(*p);
    } else if (auto *c = as<Circle>(e)) {
      if (p) {
        const double r = std::hypot(p->x - c->center().x, p->y - c->center().y);
        if (r > 0 && std::isfinite(r)) c->setRadius(r);
        continue;
      }
      const double radius = c->radius();
      auto r = AskPositive(ctx, "指定新的圆半径 <不修改>:", radius, Measure::Distance, c->center());
      if (!r) return false;
      if (*r != radius) c->setRadius(*r);
    } else if (auto *t = as<TextBase>(e); t && !as<Attrib>(e)) {
      if (!ChangeText(ctx, *t, p)) return false;
    } else if (auto *in = as<Insert>(e)) {
      std::optional<Point3> to = p;
      if (!to) {
        to = ctx.GetPoint("指定块的新位置 <不修改>:");
        if (ctx.cancelled()) return false;
      }
      if (to) moveEntity(*in, G(in->position()), G(*to));
      const double degrees = in->real(50);
      auto r = ctx.GetReal("指定新的块旋转角度 <" + PlainNumber(degrees) + ">:", degrees,
                           Measure::Angle, in->position());
      if (!r) return !ctx.cancelled();
      if (*r != degrees) rotateEntity(*in, G(in->position()), (*r - degrees) * kPi / 180);
    }
  }
  return true;
}

// The elevation of an entity whose points all lie at one height (a
// polyline's own); nullopt where they do not.
std::optional<double> ElevationOf(const Entity &e) {
  if (const auto *lw = as<LwPolyline>(&e)) return lw->elevation();
  const auto box = boundingBox(e);
  if (!box || box->min.z != box->max.z) return std::nullopt;
  return box->min.z;
}

// The subclass an entity keeps its thickness (group 39) in; empty for the
// kinds that have none.
std::string_view ThicknessSubclass(const Entity &e) {
  switch (e.kind()) {
    case EntityKind::Line:
      return "AcDbLine";
    case EntityKind::Arc:
    case EntityKind::Circle:
      return "AcDbCircle";
    case EntityKind::Text:
    case EntityKind::AttDef:
      return "AcDbText";
    case EntityKind::LwPolyline:
      return "AcDbPolyline";
    case EntityKind::Point:
      return "AcDbPoint";
    case EntityKind::Solid:
      return "AcDbTrace";
    default:
      return {};
  }
}

// A number property asked for the entities chosen, the one they share
// offered ("多种" where they differ): the number, nullopt for Enter (each
// keeps its own), and `esc` set for Esc. `valid` refuses what it will not
// take, with the message it gives.
std::optional<double> AskProperty(CommandContext &ctx, const std::string &prompt,
                                  const std::vector<double> &current, bool &esc,
                                  const std::function<std::string(double)> &refused) {
  esc = false;
  std::string offered = current.empty() ? "" : PlainNumber(current.front());
  for (double v : current)
    if (v != current.front()) offered = "多种";
  while (true) {
    auto v = ctx.GetReal(prompt + (offered.empty() ? "" : " <" + offered + ">") + ":", std::nullopt,
                         Measure::Distance);
    if (!v) {
      esc = ctx.cancelled();
      return std::nullopt;
    }
    const std::string why = refused(*v);
    if (why.empty()) return v;
    ctx.Message(why);
  }
}

// A lineweight typed in millimetres: the nearest of CAD's lineweights, in
// hundredths of a millimetre; ByLayer, ByBlock and Default by name.
std::optional<int> LineweightAnswer(const std::string &text) {
  static const int kWeights[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                 53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
  const std::string t = TrimS(text);
  if (IsKeyword(t, "BYLayer")) return -1;
  if (IsKeyword(t, "BYBlock")) return -2;
  if (IsKeyword(t, "Default")) return -3;
  const auto mm = TryReadNumber(t);
  if (!mm || !(*mm >= 0) || *mm > 2.11) return std::nullopt;
  int best = 0;
  for (int w : kWeights)
    if (std::abs(w - *mm * 100) < std::abs(best - *mm * 100)) best = w;
  return best;
}

std::string LineweightName(long long w) {
  switch (w) {
    case -1:
      return "ByLayer";
    case -2:
      return "ByBlock";
    case -3:
      return "Default";
    default:
      return PlainNumber(static_cast<double>(w) / 100) + " 毫米";
  }
}

// CHANGE's 标高(E), 线型比例(S), 线宽(LW) and 厚度(T) over the entities
// chosen; false after Esc.
bool ChangeNumberProperty(CommandContext &ctx, const std::vector<std::uint64_t> &sel,
                          const std::string &option) {
  Drawing &d = ctx.drawing();
  std::vector<Entity *> chosen;
  for (auto h : sel) {
    d.settleChanges();
    if (Entity *e = EntityOf(d, h)) chosen.push_back(e);
  }
  // R12 keeps no linetype scale nor lineweight of an entity.
  if ((option == "ltScale" || option == "LWeight") && d.version() <= "AC1009") {
    ctx.Message("此图形的版本不能保存该特性。");
    return true;
  }
  bool esc = false;
  std::vector<double> current;
  if (option == "Elev") {
    std::vector<Entity *> level;
    for (Entity *e : chosen)
      if (auto z = ElevationOf(*e)) {
        level.push_back(e);
        current.push_back(*z);
      }
    auto z = AskProperty(ctx, "指定新标高", current, esc, [](double) { return std::string(); });
    if (!z) return !esc;
    // An entity whose points lie at different heights keeps them, as in CAD.
    if (level.size() < chosen.size()) ctx.Message("不能修改各点标高不同的对象的标高。");
    for (size_t i = 0; i < level.size(); ++i) {
      if (current[i] == *z) continue;
      if (auto *lw = as<LwPolyline>(level[i])) {
        lw->setElevation(*z);
      } else {
        moveEntity(*level[i], {0, 0, current[i]}, {0, 0, *z});
      }
    }
    return true;
  }
  if (option == "ltScale") {
    for (Entity *e : chosen) current.push_back(e->real(48, 1));
    auto v = AskProperty(ctx, "指定新线型比例", current, esc, [](double x) {
      return x > 0 && std::isfinite(x) ? std::string() : std::string("需要非零正值。");
    });
    if (!v) return !esc;
    for (Entity *e : chosen) e->setReal(48, *v, "AcDbEntity");
    return true;
  }
  if (option == "Thickness") {
    std::vector<Entity *> thick;
    for (Entity *e : chosen)
      if (!ThicknessSubclass(*e).empty()) {
        thick.push_back(e);
        current.push_back(e->real(39));
      }
    auto v = AskProperty(ctx, "指定新厚度", current, esc, [](double x) {
      return std::isfinite(x) ? std::string() : std::string(kNumberBeyondRangeText);
    });
    if (!v) return !esc;
    for (Entity *e : thick) e->setReal(39, *v, ThicknessSubclass(*e));
    return true;
  }
  // 线宽(LW)
  std::string offered;
  for (Entity *e : chosen) {
    const std::string name = LineweightName(e->integer(370, -1));
    offered = offered.empty() || offered == name ? name : "多种";
  }
  while (true) {
    auto a = AskText(ctx, "输入新线宽 <" + (offered.empty() ? "ByLayer" : offered) + ">:");
    if (!a) return false;
    if (a->empty()) return true;
    if (auto w = LineweightAnswer(*a)) {
      for (Entity *e : chosen) e->setInt(370, *w, "AcDbEntity");
      return true;
    }
    ctx.Message("线宽无效。");
  }
}

void ChangeCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  auto sel = ctx.SelectObjects();
  if (!sel || sel->empty()) return;
  const CmdPrompt what{
      InputKind::Point, "指定修改点或 [特性(P)]:", false, std::nullopt, {"Properties"}};
  while (true) {
    CmdAnswer a = ctx.Ask(what);
    if (a.isEsc()) return;
    if (a.isEnter()) {
      ChangeToPoint(ctx, *sel, std::nullopt);
      return;
    }
    if (a.isText() && IsKeyword(a.text, "Properties")) break;
    if (auto p = ctx.PointOf(a)) {
      ChangeToPoint(ctx, *sel, *p);
      return;
    }
    ctx.Message("需要点或选项关键字。");
  }
  // What the objects chosen have of a property, as its prompt offers it:
  // the one they share, or 多种 where they differ; Enter keeps each its own.
  auto offered = [&](const std::function<std::string(const Entity &)> &of) {
    std::string shared;
    for (auto h : *sel) {
      d.settleChanges();
      const Entity *e = EntityOf(d, h);
      if (!e) continue;
      const std::string v = of(*e);
      if (shared.empty()) shared = v;
      if (v != shared) return std::string("多种");
    }
    return shared;
  };
  // ByLayer and ByBlock as the colour and linetype prompts name them.
  auto byName = [](const std::string &name) {
    const std::string u = UpperAscii(name);
    return u == "BYLAYER" ? std::string("随层") : u == "BYBLOCK" ? std::string("随块") : name;
  };
  while (true) {
    auto prop = AskText(
        ctx, "输入要更改的特性 [颜色(C)/标高(E)/图层(LA)/线型(LT)/线型比例(S)/线宽(LW)/厚度(T)]:");
    if (!prop || prop->empty()) return;
    if (IsKeyword(*prop, "LAyer")) {
      const std::string present = offered([](const Entity &e) { return e.layer(); });
      auto name = AskText(ctx, "输入新图层名 <" + present + ">:", true);
      if (!name) return;
      std::string n = TrimS(*name);
      if (n.empty()) continue;
      // A missing layer is made.
      if (!ctx.doc().GetLayers().Add(n).ok()) {
        ctx.Message("无效的图层名“" + n + "”。");
        continue;
      }
      std::string stored = d.layer(n) ? d.layer(n)->name() : n;
      for (auto h : *sel) {
        d.settleChanges();
        if (Entity *e = EntityOf(d, h)) e->setLayer(stored);
      }
    } else if (IsKeyword(*prop, "Color")) {
      const std::string present = offered([&](const Entity &e) {
        return e.color() == 256 ? "随层" : e.color() == 0 ? "随块" : std::to_string(e.color());
      });
      auto c = AskText(ctx, "输入新颜色 <" + present + ">:", false, InputKind::Integer);
      if (!c) return;
      if (c->empty()) continue;
      auto aci = ColorAnswer(*c);
      if (!aci) {
        ctx.Message("无效颜色。");
        continue;
      }
      for (auto h : *sel) {
        d.settleChanges();
        if (Entity *e = EntityOf(d, h)) e->setColor(*aci);
      }
    } else if (IsKeyword(*prop, "LType")) {
      const std::string present = offered([&](const Entity &e) { return byName(e.linetype()); });
      auto lt = AskText(ctx, "输入新线型名 <" + present + ">:");
      if (!lt) return;
      if (lt->empty()) continue;
      if (!d.tableEntry("LTYPE", *lt) && UpperAscii(*lt) != "BYLAYER" &&
          UpperAscii(*lt) != "BYBLOCK") {
        ctx.Message("未加载线型“" + *lt + "”。");
        continue;
      }
      for (auto h : *sel) {
        d.settleChanges();
        if (Entity *e = EntityOf(d, h)) e->setLinetype(*lt);
      }
    } else if (IsKeyword(*prop, "Elev") || IsKeyword(*prop, "ltScale") ||
               IsKeyword(*prop, "LWeight") || IsKeyword(*prop, "Thickness")) {
      const std::string option = IsKeyword(*prop, "Elev")        ? "Elev"
                                 : IsKeyword(*prop, "ltScale")   ? "ltScale"
                                 : IsKeyword(*prop, "Thickness") ? "Thickness"
                                                                 : "LWeight";
      if (!ChangeNumberProperty(ctx, *sel, option)) return;
    } else {
      ctx.Message("无效选项。");
    }
  }
}

// ---- OFFSET ----------------------------------------------------------------------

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
    auto h = ctx.GetEntity("选择要偏移的对象，或 [退出(E)/放弃(U)] <退出>:", {"Exit", "Undo"});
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

// ---- TRIM, BREAK -------------------------------------------------------------------

void TrimCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  auto edges = ctx.SelectObjects("选择剪切边... 选择对象或 <全部选择>:");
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

// ---- PEDIT -----------------------------------------------------------------------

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

// ---- BOUNDARY --------------------------------------------------------------------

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
    auto loops = hostcmd::BoundaryLoops(d, {p->x, p->y}, *curves);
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
    }
    ctx.Message("BOUNDARY 已创建 " + std::to_string(loops.size()) + " 个多段线");
  }
}

// ---- ROTATE, MOVE ----------------------------------------------------------------

std::optional<double> AngleAnswer(const std::string &text) {
  auto n = TryReadNumber(TrimS(text));
  if (!n) return std::nullopt;
  return *n * kPi / 180;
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
    if (a.kind == CmdAnswer::Kind::Input && a.input.point) {
      angle = Utility::AngleFromXAxis(*base, *a.input.point);
      break;
    }
    if (IsKeyword(a.text, "Reference")) {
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
        if (n.kind == CmdAnswer::Kind::Input && n.input.point) {
          target = Utility::AngleFromXAxis(*base, *n.input.point);
          break;
        }
        if (auto v = n.isText() ? AngleAnswer(n.text) : std::nullopt) {
          target = *v;
          break;
        }
        if (auto p = ctx.PointOf(n, base)) {
          target = Utility::AngleFromXAxis(*base, *p);
          break;
        }
        ctx.Message("需要角度、第二点或选项关键字。");
      }
      angle = target - ref;
      break;
    }
    if (auto v = AngleAnswer(a.text)) {
      angle = *v;
      break;
    }
    if (auto p = ctx.PointOf(a, base)) {
      angle = Utility::AngleFromXAxis(*base, *p);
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

void MoveCommand(CommandContext &ctx) {
  Drawing &d = ctx.drawing();
  auto sel = ctx.SelectObjects();
  if (!sel || sel->empty()) return;
  bool displacement = false;
  auto base = AskBaseOrDisplacement(ctx, displacement);
  if (!base) return;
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

// ---- INSERT, WBLOCK, OOPS ----------------------------------------------------------

void InsertCommand(CommandContext &ctx) {
  Document &doc = ctx.doc();
  Drawing &d = ctx.drawing();
  // The block or file last inserted is offered, and Enter takes it.
  std::string &last = ctx.interpreter().state(doc).insertName;
  auto name = AskText(ctx, "输入块名或 [?]" + (last.empty() ? "" : " <" + last + ">") + ":", true);
  if (!name) return;
  std::string n = Unquoted(TrimS(*name));
  if (n.empty()) n = last;
  if (n.empty()) return;
  const std::string typed = n;
  if (n == "?") {
    // The drawing's named blocks (not the spaces nor the anonymous ones).
    ctx.Message("已定义的块:");
    int count = 0;
    for (const auto &b : d.blocks()) {
      const std::string bn = b->name();
      if (bn.empty() || bn.front() == '*') continue;
      ctx.Message("  " + bn);
      ++count;
    }
    ctx.Message("块数: " + std::to_string(count));
    return;
  }
  bool exploded = n.front() == '*';
  if (exploded) n = doc.application().FileToRead(TrimS(n.substr(1)));
  // A drawing that cannot be inserted whatever the point and scales (one
  // the reader refuses, one that would make a block insert itself) is
  // refused at its name.
  if (const Status s = exploded ? doc.ImportRefusal(n) : doc.GetModelSpace().InsertBlockRefusal(n);
      !s.ok()) {
    ctx.Message(s.message.empty() ? "无法插入“" + n + "”。" : s.message);
    return;
  }
  last = typed;
  auto p = ctx.GetPoint("指定插入点:");
  if (!p) return;
  // A scale factor typed, or measured from the insertion point; 0 is
  // refused and asked again.
  auto nonZero = [&](const std::string &prompt, double def) -> std::optional<double> {
    while (true) {
      auto s = ctx.GetReal(prompt, def, Measure::Distance, p);
      if (!s || *s != 0) return s;
      ctx.Message("需要非零值。");
    }
  };
  double sx = 1, sy = 1, rot = 0;
  if (exploded) {
    auto s = nonZero("指定比例因子 <1>:", 1.0);
    if (!s) return;
    sx = sy = *s;
  } else {
    // The X scale, or a point picked: the opposite corner of a unit box from
    // the insertion point, whose sides are the X and Y scales.
    std::optional<double> y;
    while (true) {
      CmdPrompt asked = CmdPrompt::Measuring(Measure::Corner, "输入 X 比例因子 <1>:", p);
      asked.rectangle = true;
      const CmdAnswer a = ctx.Ask(asked);
      if (a.isEsc()) return;
      std::optional<double> x;
      if (a.isEnter()) {
        x = 1.0;
      } else if (a.kind == CmdAnswer::Kind::Input && a.input.point) {
        x = a.input.point->x - p->x;
        y = a.input.point->y - p->y;
      } else if (a.isText()) {
        x = TryReadNumber(TrimS(a.text));
      }
      if (!x) {
        ctx.Message("需要数值。");
        if (a.kind == CmdAnswer::Kind::Input) return;
        continue;
      }
      if (*x != 0 && y.value_or(1) != 0) {
        sx = *x;
        break;
      }
      y.reset();
      ctx.Message("需要非零值。");
    }
    if (y) {
      sy = *y;
    } else {
      auto s2 = nonZero("输入 Y 比例因子 <使用 X 比例因子>:", sx);
      if (!s2) return;
      sy = *s2;
    }
  }
  auto r = ctx.GetReal("指定旋转角度 <0>:", 0.0, Measure::Angle, p);
  if (!r) return;
  rot = *r * kPi / 180;
  if (exploded) {
    size_t before = d.modelSpace().size();
    if (Status s = doc.Import(n, *p, sx); !s.ok()) {
      ctx.Message(s.message.empty() ? "无法插入“" + n + "”。" : s.message);
      return;
    }
    if (rot != 0) {
      std::vector<Entity *> added;
      for (size_t i = before; i < d.modelSpace().size(); ++i)
        added.push_back(&d.modelSpace().at(i));
      for (Entity *e : added) rotateEntity(*e, G(*p), rot);
    }
    return;
  }
  if (const Status s = doc.GetModelSpace().InsertBlock(*p, n, sx, sy, sx, rot); !s.ok())
    ctx.Message(s.message.empty() ? "未找到块“" + n + "”。" : s.message);
}

void WblockCommand(CommandContext &ctx) {
  Document &doc = ctx.doc();
  Drawing &d = ctx.drawing();
  auto file = AskText(ctx, "输入文件名:", true);
  if (!file) return;
  std::string path = doc.application().FileToWrite(Unquoted(TrimS(*file)));
  if (path.empty()) return;
  // An open drawing's file is refused before anything is asked.
  const Document::WriteTarget target = doc.TargetOfWrite(path, true);
  if (!target.refusal.empty()) {
    ctx.Message(target.refusal);
    return;
  }
  if (target.replaces) {
    auto yes = AskText(ctx, "具有该名称的图形已存在。是否替换? <N>:");
    if (!yes || !IsKeyword(*yes, "Yes")) return;
  }
  // Writes the entities; false, said with the writer's reason, on failure.
  auto write = [&](const std::vector<std::uint64_t> &entities) {
    SelectionSet set(&doc, "$WBLOCK");
    std::vector<EntityRef> refs;
    for (auto h : entities) refs.emplace_back(&doc, h);
    set.AddItems(refs);
    const Status s = doc.Wblock(path, set);
    if (!s.ok()) ctx.Message(s.message.empty() ? "无法写入“" + path + "”。" : s.message);
    return s.ok();
  };
  auto block = AskText(ctx, "输入现有块名或 [块=输出文件(=)/整个图形(*)] <定义新图形>:", true);
  if (!block) return;
  const std::string named = TrimS(*block);
  std::vector<std::uint64_t> handles;
  bool removeAfter = false;
  if (named == "*") {
    handles = SelectEntities(d, SelectMode::All, {}, {});
  } else if (!named.empty()) {
    // A block's entities, its base point at the origin; "=": the block
    // named as the file.
    const std::string name =
        named == "=" ? std::filesystem::path(path).stem().string() : Unquoted(named);
    const Block *b = d.block(name);
    if (!b || name.empty() || name.front() == '*') {
      ctx.Message("未找到块“" + name + "”。");
      return;
    }
    for (size_t i = 0; i < b->entities.size(); ++i) handles.push_back(b->entities.at(i).handle());
    const Point3 base = b->basePoint();
    const bool moved = base.x != 0 || base.y != 0 || base.z != 0;
    if (moved)
      for (auto h : handles)
        if (Entity *e = EntityOf(d, h)) moveEntity(*e, G(base), {0, 0, 0});
    write(handles);
    if (moved)
      for (auto h : handles)
        if (Entity *e = EntityOf(d, h)) moveEntity(*e, {0, 0, 0}, G(base));
    return;
  } else {
    auto base = ctx.GetPoint("指定插入基点:");
    if (!base) return;
    auto sel = ctx.SelectObjects();
    if (!sel || sel->empty()) return;
    handles = *sel;
    removeAfter = true;
    // The base point: the entities are written moved so that it lies at the origin.
    if (base->x != 0 || base->y != 0 || base->z != 0) {
      for (auto h : handles) {
        if (Entity *e = EntityOf(d, h)) moveEntity(*e, G(*base), {0, 0, 0});
      }
    }
    const bool written = write(handles);
    if (base->x != 0 || base->y != 0 || base->z != 0) {
      for (auto h : handles) {
        if (Entity *e = EntityOf(d, h)) moveEntity(*e, {0, 0, 0}, G(*base));
      }
    }
    if (!written) return;
  }
  if (!removeAfter) {
    write(handles);
    return;
  }
  // The objects written leave the drawing; OOPS brings them back.
  std::vector<const Entity *> erased;
  for (auto h : handles)
    if (Entity *e = EntityOf(d, h)) erased.push_back(e);
  d.journal().keepDropped();
  d.erase(erased);
  ctx.interpreter().state(doc).oops = d.journal().takeDropped();
}

void OopsCommand(CommandContext &ctx) {
  auto &st = ctx.interpreter().state(ctx.doc());
  // Kept after: what OOPS put back it takes again once U undoes OOPS.
  if (st.oops) ctx.drawing().journal().putBackDropped(*st.oops);
}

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

// ---- order, view, script ----------------------------------------------------------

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
    auto ref = ctx.SelectObjects("选择参照对象:");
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
  const auto sel = ctx.SelectObjects();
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

// REGEN, REGENALL: the drawing drawn again from what it holds. The window
// shows one view, so both come to the same.
void RegenCommand(CommandContext &ctx) {
  ctx.Message("正在重生成模型。");
  ctx.doc().Regen();
}

void ScriptCommand(CommandContext &ctx) {
  auto file = AskText(ctx, "输入脚本文件名:", true);
  if (!file) return;
  std::string path = ctx.doc().application().FileToRead(Unquoted(TrimS(*file)));
  if (path.empty()) return;
  ctx.interpreter().RunScript(ctx.doc(), path);
}

// A command of another program (CASS): reported unknown, its answers taken.
HostCommandFn Foreign(const std::string &name, std::vector<bool> answers) {
  return [name, answers](CommandContext &ctx) {
    ctx.Message("未知命令“" + name + "”。按 F1 查看帮助。");
    for (bool blanks : answers) {
      CmdAnswer a = ctx.Ask(InputKind::String, "", blanks);
      if (a.isEsc()) return;
    }
  };
}

}  // namespace

void RegisterHostCommands(CommandInterpreter &interp) {
  interp.Register("LAYER", LayerCommand);
  interp.Register("CHANGE", ChangeCommand);
  interp.Register("OFFSET", OffsetCommand);
  interp.Register("TRIM", TrimCommand);
  interp.Register("BREAK", BreakCommand);
  interp.Register("PEDIT", PeditCommand);
  interp.Register("BOUNDARY", BoundaryCommand);
  interp.Register("ROTATE", RotateCommand);
  interp.Register("MOVE", MoveCommand);
  interp.Register("ERASE", EraseCommand);
  interp.Register("INSERT", InsertCommand);
  interp.Register("WBLOCK", WblockCommand);
  interp.Register("OOPS", OopsCommand);
  interp.Register("UNDO", [](CommandContext &ctx) { UndoCommand(ctx, true); });
  interp.Register("U", [](CommandContext &ctx) { UndoCommand(ctx, false); });
  RegisterDrawCommands(interp);
  interp.Register("DRAWORDER", DrawOrderCommand);
  interp.RegisterTransparent("ZOOM", ZoomCommand);
  interp.RegisterTransparent("PAN", PanCommand);
  interp.RegisterTransparent("-PAN", PanByPointsCommand);
  interp.RegisterQuery("REGEN", RegenCommand);
  interp.RegisterQuery("REGENALL", RegenCommand);
  interp.Register("SCRIPT", ScriptCommand);
  RegisterPlotCommand(interp);
  RegisterImageCommand(interp);
  RegisterBasicCommands(interp);
  // CASS's own commands and the answers each takes (true: a text answer with blanks).
  interp.Register("LASTTOCENTER", Foreign("LASTTOCENTER", {}));
  interp.Register("GBBLC1", Foreign("GBBLC1", {}));
  interp.Register("BMSB", Foreign("BMSB", {}));
  interp.Register("LINEWIDTH", Foreign("LINEWIDTH", {false, false, false}));
  interp.Register("DD", Foreign("DD", {false, false, false, true}));
}

}  // namespace varnoth::cad
