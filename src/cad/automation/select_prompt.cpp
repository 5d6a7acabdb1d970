#include "cad/automation/select_prompt.h"

#include <algorithm>
#include <unordered_set>

#include "cad/automation/host.h"
#include "cad/automation/selection.h"
#include "cad/commands/command_line.h"

namespace varnoth::cad {

namespace {

// The set being built: its members in the order they came, and each step
// (what it added and what it took out) for U.
class Building {
 public:
  const std::vector<std::uint64_t> &members() const { return members_; }

  void apply(const std::vector<std::uint64_t> &found, bool removing) {
    Step s;
    for (std::uint64_t h : found) {
      if (removing) {
        if (has_.erase(h)) s.removed.push_back(h);
      } else if (has_.insert(h).second) {
        members_.push_back(h);
        s.added.push_back(h);
      }
    }
    if (!s.removed.empty())
      std::erase_if(members_, [&](std::uint64_t h) { return has_.count(h) == 0; });
    steps_.push_back(std::move(s));
  }

  // Takes back the last step; false when there is none.
  bool undo() {
    if (steps_.empty()) return false;
    Step s = std::move(steps_.back());
    steps_.pop_back();
    for (std::uint64_t h : s.added) has_.erase(h);
    std::erase_if(members_, [&](std::uint64_t h) { return has_.count(h) == 0; });
    for (std::uint64_t h : s.removed)
      if (has_.insert(h).second) members_.push_back(h);
    return true;
  }

 private:
  struct Step {
    std::vector<std::uint64_t> added, removed;
  };
  std::vector<std::uint64_t> members_;
  std::unordered_set<std::uint64_t> has_;
  std::vector<Step> steps_;
};

}  // namespace

std::optional<std::vector<std::uint64_t>> SelectAtPrompt(Document &doc, const std::string &prompt,
                                                         const Filter &filter,
                                                         const SelectionAsker &io,
                                                         bool wholeGroups) {
  Drawing &d = doc.drawing();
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
  // Picked entities: the filter and PICKSTYLE's groups applied, in the
  // order of the picks.
  auto picked = [&](const std::vector<std::uint64_t> &handles) {
    set.apply(FilterHandles(d, handles, filter, wholeGroups), removing);
  };
  auto select = [&](SelectMode mode, const std::vector<geom::Point2> &points) {
    set.apply(SelectEntities(d, mode, points, filter, &doc.modelIndex()), removing);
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
    if (!handles.empty()) picked(handles);
    const std::string &t = a.text;
    if (t.empty()) break;  // an on-screen selection, ended by the person
    if (auto h = ParseHandent(t)) {
      picked({*h});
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
      picked(doc.previousSelection);
    } else if (IsKeyword(t, "Remove")) {
      removing = true;
    } else if (IsKeyword(t, "Add")) {
      removing = false;
    } else if (IsKeyword(t, "Undo")) {
      if (!set.undo()) say("已放弃所有选择。");
    } else {
      say("*无效选择*");
    }
  }
  if (cancelled) return std::nullopt;
  doc.previousSelection = set.members();
  return set.members();
}

}  // namespace varnoth::cad
