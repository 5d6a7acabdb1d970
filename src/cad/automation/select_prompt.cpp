#include "cad/automation/select_prompt.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "cad/automation/host.h"
#include "cad/automation/selection.h"
#include "cad/commands/command_line.h"
#include "common/handle_map.h"

namespace varnoth::cad {

namespace {

// The set being built: its members in the order they came, and each step
// (what it added and what it took out) for U.
class Building {
 public:
  const std::vector<std::uint64_t> &members() const { return members_; }

  // What a step found (met the filter) and of that what it added or took out.
  struct Count {
    std::size_t found = 0, changed = 0;
  };

  Count apply(const std::vector<std::uint64_t> &found, bool removing) {
    Step s;
    for (std::uint64_t h : found) {
      if (removing) {
        if (has_.erase(h)) s.removed.push_back(h);
      } else if (has_.insert(h)) {
        members_.push_back(h);
        s.added.push_back(h);
      }
    }
    if (!s.removed.empty())
      std::erase_if(members_, [&](std::uint64_t h) { return !has_.contains(h); });
    const Count c{found.size(), removing ? s.removed.size() : s.added.size()};
    steps_.push_back(std::move(s));
    return c;
  }

  // Takes back the last step: what it had added goes, what it had taken out
  // comes back; nullopt when there is no step.
  std::optional<std::pair<std::size_t, std::size_t>> undo() {
    if (steps_.empty()) return std::nullopt;
    Step s = std::move(steps_.back());
    steps_.pop_back();
    for (std::uint64_t h : s.added) has_.erase(h);
    std::erase_if(members_, [&](std::uint64_t h) { return !has_.contains(h); });
    for (std::uint64_t h : s.removed)
      if (has_.insert(h)) members_.push_back(h);
    return std::pair{s.added.size(), s.removed.size()};
  }

 private:
  struct Step {
    std::vector<std::uint64_t> added, removed;
  };
  std::vector<std::uint64_t> members_;
  HandleSet has_;  // the members, by handle
  std::vector<Step> steps_;
};

std::string Pieces(std::size_t n) { return std::to_string(n) + " 个"; }

}  // namespace

std::optional<std::vector<std::uint64_t>> SelectAtPrompt(Document &doc, const std::string &prompt,
                                                         const Filter &filter,
                                                         const SelectionAsker &io, bool wholeGroups,
                                                         ChosenFor use) {
  Drawing &d = doc.drawing();
  const EditableTest editable(d);
  Building set;
  bool removing = false;
  bool cancelled = false;

  auto say = [&](const std::string &text) {
    if (io.say) io.say(text);
  };
  auto ask = [&](InputKind kind, const std::string &p, std::optional<Point3> base = {},
                 bool rectangle = false) {
    InputRequest r;
    r.kind = kind;
    r.prompt = p;
    r.base = base;
    r.rectangle = rectangle;
    r.highlight = set.members();
    return io.ask(r);
  };
  // Each step answers at once what it found, as CAD does: "找到 2 个", then
  // "找到 1 个，总计 3 个" once the set held some, the repeats named,
  // "找到 1 个，删除 1 个，总计 2 个" where it took out. Only what meets the
  // filter is found; for editing, what was found on locked layers is named
  // on a line of its own and left out.
  auto take = [&](std::vector<std::uint64_t> found, bool out) {
    const std::size_t locked = use == ChosenFor::Editing && !out ? editable.leaveOut(found) : 0;
    const std::size_t before = set.members().size();
    const Building::Count c = set.apply(found, out);
    const std::size_t all = c.found + locked;
    const std::string total = "，总计 " + Pieces(set.members().size());
    if (out) {
      say("找到 " + Pieces(c.found) + (c.found ? "，删除 " + Pieces(c.changed) + total : ""));
    } else if (c.found == 0 || (before == 0 && c.changed == c.found)) {
      say("找到 " + Pieces(all));
    } else {
      const std::size_t repeats = c.found - c.changed;
      say("找到 " + Pieces(all) + (repeats ? " (" + Pieces(repeats) + "重复)" : "") + total);
    }
    if (locked) say(Pieces(locked) + "在锁定的图层上。");
  };
  // Picked entities: the filter and PICKSTYLE's groups applied, in the
  // order of the picks.
  auto picked = [&](const std::vector<std::uint64_t> &handles, bool out) {
    take(FilterHandles(d, handles, filter, wholeGroups), out);
  };
  auto select = [&](SelectMode mode, const std::vector<geom::Point2> &points) {
    take(SelectEntities(d, mode, points, filter, &doc.modelIndex()), removing);
  };
  // A point, picked or typed; nullopt on Enter, and on Esc (cancelled).
  auto point = [&](const std::string &p, std::optional<Point3> base = {},
                   bool rectangle = false) -> std::optional<Point3> {
    while (true) {
      InputAnswer a = ask(InputKind::Point, p, base, rectangle);
      if (a.kind == InputAnswer::Kind::Esc) cancelled = true;
      if (a.kind != InputAnswer::Kind::Value) return std::nullopt;
      if (a.point) return a.point;
      if (auto q = ParsePointText(a.text)) return q;
      say("需要点。");
    }
  };
  // A window or crossing from the first corner: the mode given, or (BOX, a
  // typed point) window when the second corner lies to the right.
  auto box = [&](const Point3 &first, std::optional<SelectMode> mode) {
    auto second = point("指定对角点:", first, true);
    if (!second) return;
    const SelectMode m =
        mode ? *mode : (second->x < first.x ? SelectMode::Crossing : SelectMode::Window);
    select(m, {{first.x, first.y}, {second->x, second->y}});
  };
  auto corners = [&](std::optional<SelectMode> mode) {
    if (auto first = point("第一个角点:")) box(*first, mode);
  };
  auto polygon = [&](SelectMode mode) {
    std::vector<geom::Point2> pts;
    std::optional<Point3> last;
    const std::string first = mode == SelectMode::Fence ? "第一栏选点:" : "第一圈围点:";
    while (auto p = point(pts.empty() ? first : "指定直线的端点:", last)) {
      pts.push_back({p->x, p->y});
      last = p;
    }
    if (!cancelled && pts.size() >= (mode == SelectMode::Fence ? 2u : 3u)) select(mode, pts);
  };

  while (!cancelled) {
    InputAnswer a = ask(InputKind::Selection, removing ? "删除对象:" : prompt);
    if (a.kind == InputAnswer::Kind::Esc) return std::nullopt;
    if (a.kind == InputAnswer::Kind::Enter) break;
    // What was picked in the window before a keyword was typed comes first.
    std::vector<std::uint64_t> handles = a.handles;
    if (a.handle) handles.push_back(a.handle);
    if (!handles.empty() || a.step) picked(handles, removing || a.remove);
    const std::string &t = a.text;
    if (a.step && t.empty()) continue;
    if (t.empty()) break;  // an on-screen selection, ended by the person
    if (auto h = ParseHandent(t)) {
      picked({*h}, removing);
    } else if (auto p = ParsePointText(t)) {
      box(*p, std::nullopt);
    } else if (IsKeyword(t, "ALL")) {
      select(SelectMode::All, {});
    } else if (IsKeyword(t, "WPolygon")) {
      polygon(SelectMode::WindowPolygon);
    } else if (IsKeyword(t, "CPolygon")) {
      polygon(SelectMode::CrossingPolygon);
    } else if (IsKeyword(t, "Window")) {
      corners(SelectMode::Window);
    } else if (IsKeyword(t, "Crossing")) {
      corners(SelectMode::Crossing);
    } else if (IsKeyword(t, "BOX")) {
      corners(std::nullopt);
    } else if (IsKeyword(t, "Fence")) {
      polygon(SelectMode::Fence);
    } else if (IsKeyword(t, "Last")) {
      select(SelectMode::Last, {});
    } else if (IsKeyword(t, "Previous")) {
      picked(doc.previousSelection, removing);
    } else if (IsKeyword(t, "Remove")) {
      removing = true;
    } else if (IsKeyword(t, "Add")) {
      removing = false;
    } else if (IsKeyword(t, "Undo")) {
      if (auto back = set.undo()) {
        const std::string total = "，总计 " + Pieces(set.members().size());
        say(back->first || !back->second ? "删除 " + Pieces(back->first) + total
                                         : "找到 " + Pieces(back->second) + total);
      } else {
        say("已放弃所有选择。");
      }
    } else {
      say("*无效选择*");
    }
  }
  if (cancelled) return std::nullopt;
  doc.previousSelection = set.members();
  return set.members();
}

}  // namespace varnoth::cad
