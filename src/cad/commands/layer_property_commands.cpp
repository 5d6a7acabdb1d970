// The commands of the host's command line that set layers, properties and
// drafting settings: LAYER, CHANGE and -OSNAP.

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cad/automation/filter.h"
#include "cad/commands/command_line.h"
#include "cad/commands/command_prompts.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/geometry/snap.h"
#include "cad/model/name_fold.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/vberror.h"

namespace varnoth::cad {

namespace {

using geom::kPi;

// ---- LAYER ----------------------------------------------------------------------

std::vector<Layer *> MatchingLayers(Drawing &d, const std::string &names) {
  std::vector<Layer *> out;
  for (Layer *l : d.layers()) {
    if (WcMatch(d, l->name(), names)) out.push_back(l);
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
    if (SameName(ctx.drawing(), l->name(), current)) state += " 当前";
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
        auto h = ctx.GetEntity("选择将使其图层成为当前图层的对象:", {}, nullptr, false,
                               ChosenFor::Reading);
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
      bool isCurrent = SameName(d, l->name(), current);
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

// ---- CHANGE ---------------------------------------------------------------------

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

// A light polyline in the world's plane, whose elevation is its height.
LwPolyline *LevelLw(Entity &e) {
  auto *lw = as<LwPolyline>(&e);
  return lw && geom::is_world_normal(extrusionOf(*lw)) ? lw : nullptr;
}

// The world's height of an entity whose points all lie at one height (a
// level polyline's own); nullopt where they do not.
std::optional<double> ElevationOf(Entity &e) {
  if (const auto *lw = LevelLw(e)) return lw->elevation();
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
      if (auto *lw = LevelLw(*level[i])) {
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

// ---- -OSNAP ---------------------------------------------------------------------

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

}  // namespace

void RegisterLayerPropertyCommands(CommandInterpreter &interp) {
  interp.Register("LAYER", LayerCommand);
  interp.Register("CHANGE", ChangeCommand);
  interp.RegisterQuery("OSNAP", OsnapCommand);
}

}  // namespace varnoth::cad
