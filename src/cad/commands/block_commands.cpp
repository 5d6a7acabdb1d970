// The commands of the host's command line that bring blocks in and write
// them out: INSERT and WBLOCK.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cad/automation/selection.h"
#include "cad/commands/command_line.h"
#include "cad/commands/command_prompts.h"
#include "cad/geometry/entity_geometry.h"
#include "common/vberror.h"

namespace varnoth::cad {

namespace {

using geom::kPi;

// ---- INSERT ---------------------------------------------------------------------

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

// ---- WBLOCK ---------------------------------------------------------------------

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

}  // namespace

void RegisterBlockCommands(CommandInterpreter &interp) {
  interp.Register("INSERT", InsertCommand);
  interp.Register("WBLOCK", WblockCommand);
}

}  // namespace varnoth::cad
