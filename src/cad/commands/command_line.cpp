#include "cad/commands/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>
#include <sstream>
#include <utility>

#include "cad/automation/command_runs.h"
#include "cad/automation/select_prompt.h"
#include "cad/automation/selection.h"
#include "cad/geometry/snap.h"
#include "common/fields.h"
#include "common/textfile.h"
#include "common/vberror.h"

namespace varnoth::cad {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

constexpr char kEsc = 27;

bool IsEnd(char c, bool blanks) {
  return c == '\r' || c == '\n' || c == kEsc || (!blanks && (c == ' ' || c == '\t'));
}

}  // namespace

std::string Unquoted(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  return std::string(text);
}

std::string HandentText(std::string_view handle) {
  return "(handent \"" + std::string(handle) + "\")";
}

std::optional<std::uint64_t> ParseHandent(std::string_view text) {
  text = Trim(text);
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return std::nullopt;
  text = Trim(text.substr(1, text.size() - 2));
  if (UpperAscii(text.substr(0, 7)) != "HANDENT") return std::nullopt;
  text = Trim(text.substr(7));
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  text = text.substr(1, text.size() - 2);
  std::uint64_t h = parseHandle(text);
  if (h == 0) return std::nullopt;
  return h;
}

std::optional<Point3> ParsePointText(std::string_view text) {
  std::vector<double> v;
  size_t start = 0;
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  while (true) {
    size_t comma = text.find(',', start);
    std::string_view part = Trim(text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    auto n = ReadNumberOrNone(part);
    if (!n || part.empty()) return std::nullopt;
    v.push_back(*n);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (v.size() < 2 || v.size() > 3) return std::nullopt;
  return Point3{v[0], v[1], v.size() == 3 ? v[2] : 0};
}

std::optional<Point3> ParsePointInput(std::string_view text, const Point3 &from) {
  text = Trim(text);
  const bool relative = !text.empty() && text.front() == '@';
  if (relative) {
    text.remove_prefix(1);
    if (Trim(text).empty()) return from;
  }
  const Point3 origin = relative ? from : Point3{};
  if (size_t lt = text.find('<'); lt != std::string_view::npos) {
    auto d = ReadNumberOrNone(Trim(text.substr(0, lt)));
    auto deg = ReadNumberOrNone(Trim(text.substr(lt + 1)));
    if (!d || !deg) return std::nullopt;
    const double a = *deg * geom::kPi / 180;
    return Point3{origin.x + *d * std::cos(a), origin.y + *d * std::sin(a), origin.z};
  }
  auto p = ParsePointText(text);
  if (!p) return std::nullopt;
  return Point3{origin.x + p->x, origin.y + p->y, origin.z + p->z};
}

bool IsKeyword(std::string_view answer, std::string_view keyword) {
  answer = Trim(answer);
  if (answer.empty()) return false;
  std::string a = UpperAscii(answer);
  std::string k = UpperAscii(keyword);
  if (a == k) return true;
  std::string caps;
  size_t leading = 0;
  bool inLeading = true;
  for (char c : keyword) {
    bool up = std::isupper(static_cast<unsigned char>(c)) != 0;
    if (up) caps += c;
    if (inLeading && up) {
      ++leading;
    } else {
      inLeading = false;
    }
  }
  if (!caps.empty() && a == caps) return true;
  size_t need = std::max<size_t>(leading, 1);
  return a.size() >= need && a.size() <= k.size() && k.compare(0, a.size(), a) == 0 &&
         (leading > 0 || caps.empty());
}

std::string CommandName(std::string_view word) {
  word = Trim(word);
  while (!word.empty() && (word.front() == '_' || word.front() == '-' || word.front() == '.' ||
                           word.front() == '\'')) {
    word.remove_prefix(1);
  }
  return UpperAscii(word);
}

namespace {

// Whether a command word is typed with "-" among its prefixes ("-PAN",
// "_-PAN"): the form of a command that asks on the command line where the
// plain one does otherwise.
bool Dashed(std::string_view word) {
  word = Trim(word);
  for (char c : word) {
    if (c == '-') return true;
    if (c != '_' && c != '.' && c != '\'') return false;
  }
  return false;
}

}  // namespace

std::string DashedName(std::string_view word) {
  return (Dashed(word) ? "-" : "") + CommandName(word);
}

// ---- context ------------------------------------------------------------------

CmdAnswer CommandContext::Ask(const CmdPrompt &prompt) {
  enter_ = false;
  CmdPrompt asked = prompt;
  if (prompt.base && !drag_.empty() && prompt.drag.empty()) {
    asked.drag = drag_;
    asked.dragTurns = dragTurns_;
  }
  // A point or entity prompt reads its answers through the document's point
  // reader, as the automation's prompts do: an override typed (and no
  // keyword of the prompt) waits, shown with the pick, and the prompt is
  // asked again; the pick that ends it is snapped with it.
  const bool snaps = !prompt.selecting && !prompt.unsnapped &&
                     (prompt.kind == InputKind::Point || prompt.kind == InputKind::Angle ||
                      prompt.kind == InputKind::Entity || prompt.measure != Measure::None);
  Utility &reader = doc_.GetUtility();
  CmdAnswer a;
  while (true) {
    // A point taken unsnapped is picked as with NON, the window showing no snap.
    asked.snapOverride = snaps ? reader.PendingSnap() : prompt.unsnapped ? kSnapOff : 0;
    a = interp_.NextAnswer(doc_, asked);
    if (snaps && prompt.kind != InputKind::Entity && a.kind == CmdAnswer::Kind::Input &&
        a.input.point) {
      // A pick where the override waiting finds nothing is asked again.
      const std::optional<Point3> p = reader.PointOf(a.input, prompt.base);
      if (!p) continue;
      a.input.point = p;
      a.input.snapped = true;
    }
    if (!a.isText()) break;
    // A command typed with "'" (ZOOM, PAN) runs inside this one, and the
    // prompt is asked again; a text that takes blanks takes it as typed.
    if (!TakesBlanks(prompt.kind, prompt.blanks) && Trim(a.text).starts_with('\'') &&
        CommandName(a.text) != "") {
      if (snaps) reader.DropOverride();
      interp_.RunTransparent(doc_, std::string(Trim(a.text)));
      continue;
    }
    const bool keyword = std::any_of(prompt.keywords.begin(), prompt.keywords.end(),
                                     [&](const std::string &k) { return IsKeyword(a.text, k); });
    if (keyword) break;
    // A number beyond the range of numbers is no answer a prompt can use:
    // refused, and the prompt asked again, whoever gave it.
    if (ReadsNumbers(prompt.kind) && AnswerBeyondRange(a.text)) {
      Message(kNumberBeyondRangeText);
      continue;
    }
    if (!snaps || !reader.TakeOverride(a.text)) break;
  }
  if (snaps && prompt.kind == InputKind::Entity && a.kind == CmdAnswer::Kind::Input &&
      a.input.point && !a.input.snapped) {
    if (const auto *e = dynamic_cast<const Entity *>(drawing().handleToObject(a.input.handle))) {
      a.input.point = reader.PointOn(*e, *a.input.point);
      a.input.snapped = true;
    }
  }
  if (snaps) reader.DropOverride();
  if (a.isEsc()) cancelled_ = true;
  if (a.isEnter()) enter_ = true;
  if (prompt.measure != Measure::None && prompt.measure != Measure::Corner &&
      a.kind == CmdAnswer::Kind::Input && a.input.point)
    return Measured(prompt, *a.input.point);
  return a;
}

CmdAnswer CommandContext::Measured(const CmdPrompt &prompt, const Point3 &picked) {
  Point3 from = picked, to = picked;
  if (prompt.base) {
    from = *prompt.base;
  } else {
    // The second point, the rubber band from the first.
    while (true) {
      const CmdAnswer b = Ask(CmdPrompt{InputKind::Point, "指定第二点:", false, picked, {}});
      if (b.isEsc()) return b;
      if (auto p = PointOf(b, picked)) {
        to = *p;
        break;
      }
      Message("需要点。");
    }
  }
  const double value = prompt.measure == Measure::Angle
                           ? Utility::AngleFromXAxis(from, to) * 180 / geom::kPi
                           : std::hypot(to.x - from.x, to.y - from.y, to.z - from.z);
  // The number as the shortest text that reads back as it: the prompt's
  // reader takes it as typed.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return CmdAnswer{CmdAnswer::Kind::Text, std::string(text, end), {}, true};
}

void CommandContext::PushBack(const CmdAnswer &a) { interp_.PushBack(a); }

void CommandContext::Message(const std::string &text) { interp_.Message(doc_, text); }

std::optional<Point3> CommandContext::PointOf(const CmdAnswer &a, std::optional<Point3> base) {
  std::optional<Point3> p;
  if (a.kind == CmdAnswer::Kind::Input) {
    p = a.input.point;
  } else if (a.isText()) {
    p = ParsePointInput(a.text, base ? *base : doc_.lastPoint);
  }
  if (p) doc_.lastPoint = *p;
  return p;
}

std::optional<Point3> CommandContext::GetPoint(const std::string &prompt, std::optional<Point3> def,
                                               std::optional<Point3> base) {
  while (true) {
    CmdAnswer a = Ask(CmdPrompt{InputKind::Point, prompt, false, base, {}});
    if (a.isEsc()) return std::nullopt;
    if (a.isEnter()) {
      if (def) return def;
      return std::nullopt;
    }
    if (auto p = PointOf(a, base)) return p;
    Message("需要点。");
    if (a.kind == CmdAnswer::Kind::Input) return std::nullopt;
  }
}

std::optional<Point3> CommandContext::GetCorner(const std::string &prompt, const Point3 &first,
                                                std::optional<Point3> def) {
  CmdPrompt asked{InputKind::Point, prompt, false, first, {}};
  asked.rectangle = true;
  while (true) {
    CmdAnswer a = Ask(asked);
    if (a.isEsc()) return std::nullopt;
    if (a.isEnter()) return def;
    if (auto p = PointOf(a, first)) return p;
    Message("需要点。");
    if (a.kind == CmdAnswer::Kind::Input) return std::nullopt;
  }
}

std::optional<double> CommandContext::GetReal(const std::string &prompt, std::optional<double> def,
                                              Measure m, std::optional<Point3> base) {
  while (true) {
    CmdAnswer a = Ask(CmdPrompt::Measuring(m, prompt, base));
    if (a.isEsc()) return std::nullopt;
    if (a.isEnter()) {
      if (def) return def;
      return std::nullopt;
    }
    if (a.isText()) {
      if (auto n = TryReadNumber(Trim(a.text))) return n;
    }
    Message("需要数值。");
    if (a.kind == CmdAnswer::Kind::Input) return std::nullopt;
  }
}

std::optional<std::uint64_t> CommandContext::GetEntity(const std::string &prompt,
                                                       const std::vector<std::string> &keywords,
                                                       std::optional<Point3> *at, bool misses,
                                                       std::optional<ChosenFor> use) {
  keyword_.clear();
  const CmdPrompt asked{InputKind::Entity, prompt, false, std::nullopt, keywords};
  const bool editing = use.value_or(interp_.ObjectsChosenFor()) == ChosenFor::Editing;
  // An entity on a locked layer is not edited: said, and asked again.
  auto taken = [&](std::uint64_t h) {
    const auto *e = dynamic_cast<const Entity *>(drawing().handleToObject(h));
    if (!editing || !e || EditableTest(drawing())(*e)) return true;
    Message("对象位于锁定的图层上。");
    return false;
  };
  while (true) {
    CmdAnswer a = Ask(asked);
    if (a.isEsc() || a.isEnter()) return std::nullopt;
    if (at) at->reset();
    if (a.kind == CmdAnswer::Kind::Input) {
      if (at) *at = a.input.point;
      std::uint64_t h = a.input.handle;
      if (!h && !a.input.handles.empty()) h = a.input.handles.front();
      if (h) {
        if (taken(h)) return h;
        continue;
      }
      if (misses && at && *at) return std::nullopt;
    } else if (auto h = ParseHandent(a.text)) {
      if (drawing().handleToObject(*h)) {
        if (taken(*h)) return h;
        continue;
      }
    } else {
      for (const std::string &k : keywords) {
        if (IsKeyword(a.text, k)) {
          keyword_ = k;
          return std::nullopt;
        }
      }
    }
    // A pick on nothing, as a text that names nothing: said, and asked again.
    Message("未选择对象。");
  }
}

std::optional<std::vector<std::uint64_t>> CommandContext::SelectObjects(
    const std::string &prompt, std::optional<ChosenFor> use) {
  SelectionAsker io;
  io.ask = [this](const InputRequest &r) {
    CmdPrompt p{r.kind, r.prompt, false, r.base, r.keywords, r.rectangle};
    p.highlight = r.highlight;
    p.selecting = true;
    const CmdAnswer a = Ask(p);
    switch (a.kind) {
      case CmdAnswer::Kind::Esc:
        return InputAnswer::Esc();
      case CmdAnswer::Kind::Enter:
        return InputAnswer::Enter();
      case CmdAnswer::Kind::Text:
        return InputAnswer::Text(a.text);
      case CmdAnswer::Kind::Input:
        break;
    }
    return a.input;
  };
  io.say = [this](const std::string &text) { Message(text); };
  auto chosen =
      SelectAtPrompt(doc_, prompt, {}, io, false, use.value_or(interp_.ObjectsChosenFor()));
  if (!chosen) cancelled_ = true;
  return chosen;
}

// ---- interpreter ---------------------------------------------------------------

CommandInterpreter::CommandInterpreter() { RegisterHostCommands(*this); }
CommandInterpreter::~CommandInterpreter() = default;

void CommandInterpreter::Register(const std::string &name, HostCommandFn fn) {
  commands_[(Dashed(name) ? "-" : "") + CommandName(name)] = std::move(fn);
}

void CommandInterpreter::RegisterQuery(const std::string &name, HostCommandFn fn) {
  Register(name, std::move(fn));
  queries_.insert(CommandName(name));
}

void CommandInterpreter::RegisterTransparent(const std::string &name, HostCommandFn fn) {
  Register(name, std::move(fn));
  transparent_.insert(DashedName(name));
}

bool CommandInterpreter::Knows(const std::string &name) const {
  return commands_.count(CommandName(name)) > 0;
}

CommandInterpreter::DocState &CommandInterpreter::state(Document &doc) {
  auto it = states_.find(&doc);
  if (it == states_.end()) {
    UndoJournal &j = doc.drawing().journal();
    j.setLimits(kUndoDepth, kUndoBytes, true);
    j.setRecording(true);
    j.setNotice([this, &doc](const std::string &text) { Message(doc, text); });
    it = states_.try_emplace(&doc, j).first;
  }
  return it->second;
}

void CommandInterpreter::Forget(const Document *doc) { states_.erase(doc); }

void CommandInterpreter::Message(Document &doc, const std::string &text) {
  transcript.push_back(text);
  if (UserInput *in = doc.application().input) in->CommandLine(text);
}

void CommandInterpreter::PushBack(const CmdAnswer &a) { pushed_.push_back(a); }

void CommandInterpreter::InsertInput(const std::string &text) {
  if (InScript() && pos_ <= scriptEnd_) scriptEnd_ += text.size();
  // The scripts' texts move with the insertion; those read to their end are
  // dropped.
  std::erase_if(scripts_, [&](const ScriptText &t) { return t.end < pos_; });
  for (ScriptText &t : scripts_) {
    if (t.begin >= pos_) t.begin += text.size();
    t.end += text.size();
  }
  pending_.insert(pos_, text);
}

std::optional<CmdAnswer> CommandInterpreter::ReadPending(bool blanks) {
  if (!pushed_.empty()) {
    CmdAnswer a = pushed_.back();
    pushed_.pop_back();
    return a;
  }
  if (pos_ >= pending_.size()) return std::nullopt;
  const std::string &s = pending_;
  auto endDelimiter = [&]() {
    // Consumes the delimiter after an answer: CR LF counts once.
    if (pos_ >= s.size()) return;
    char c = s[pos_];
    if (c == '\r') {
      ++pos_;
      if (pos_ < s.size() && s[pos_] == '\n') ++pos_;
    } else if (c == '\n' || c == ' ' || c == '\t') {
      ++pos_;
    }
  };
  char c = s[pos_];
  if (c == kEsc) {
    ++pos_;
    return CmdAnswer{CmdAnswer::Kind::Esc, {}, {}};
  }
  if (c == '\r' || c == '\n' || (!blanks && (c == ' ' || c == '\t'))) {
    endDelimiter();
    return CmdAnswer{CmdAnswer::Kind::Enter, {}, {}};
  }
  std::string text;
  if (c == '(' && !blanks) {
    // An expression runs to its closing parenthesis, blanks and quotes included.
    int level = 0;
    bool quoted = false;
    size_t i = pos_;
    for (; i < s.size(); ++i) {
      char ch = s[i];
      if (quoted) {
        if (ch == '"') quoted = false;
        continue;
      }
      if (ch == '"') quoted = true;
      if (ch == '(') ++level;
      if (ch == ')' && --level == 0) {
        ++i;
        break;
      }
      if (ch == '\r' || ch == '\n' || ch == kEsc) break;
    }
    text = s.substr(pos_, i - pos_);
    pos_ = i;
    while (pos_ < s.size() && !IsEnd(s[pos_], false)) text += s[pos_++];
  } else if (c == '"' && !blanks) {
    // A quoted answer keeps its blanks.
    size_t close = s.find('"', pos_ + 1);
    size_t lineEnd = s.find_first_of("\r\n", pos_ + 1);
    if (close != std::string::npos && (lineEnd == std::string::npos || close < lineEnd)) {
      text = s.substr(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
    } else {
      size_t e = pos_;
      while (e < s.size() && !IsEnd(s[e], false)) ++e;
      text = s.substr(pos_, e - pos_);
      pos_ = e;
    }
  } else {
    size_t e = pos_;
    while (e < s.size() && !IsEnd(s[e], blanks)) ++e;
    text = s.substr(pos_, e - pos_);
    pos_ = e;
  }
  endDelimiter();
  return CmdAnswer{CmdAnswer::Kind::Text, text, {}};
}

CmdAnswer CommandInterpreter::NextAnswer(Document &doc, const CmdPrompt &prompt) {
  if (auto a = ReadPending(TakesBlanks(prompt.kind, prompt.blanks))) return *a;
  UserInput *in = doc.application().input;
  if (!in) return CmdAnswer{CmdAnswer::Kind::Esc, {}, {}};
  InputRequest req;
  req.kind = prompt.kind;
  req.prompt = promptPrefix_ + prompt.prompt;
  req.placed = prompt.placed;
  req.base = prompt.base;
  req.allowBlanks = prompt.blanks;
  req.keywords = prompt.keywords;
  req.rectangle = prompt.rectangle;
  req.drag = prompt.drag;
  req.dragTurns = prompt.dragTurns;
  req.highlight = prompt.highlight;
  req.snapOverride = prompt.snapOverride;
  req.takesPoints = prompt.measure != Measure::None;
  req.viewDrag = prompt.viewDrag;
  InputAnswer ans = in->Ask(req);
  switch (ans.kind) {
    case InputAnswer::Kind::Enter:
      return CmdAnswer{CmdAnswer::Kind::Enter, {}, {}, true};
    case InputAnswer::Kind::Esc:
      return CmdAnswer{CmdAnswer::Kind::Esc, {}, {}, true};
    case InputAnswer::Kind::Value:
      break;
  }
  // A window or crossing that caught nothing is a step of the selection
  // all the same, never Enter.
  if (!ans.point && ans.handle == 0 && ans.handles.empty() && !ans.step) {
    if (ans.text.empty()) return CmdAnswer{CmdAnswer::Kind::Enter, {}, {}, true};
    return CmdAnswer{CmdAnswer::Kind::Text, ans.text, {}, true};
  }
  return CmdAnswer{CmdAnswer::Kind::Input, ans.text, ans, true};
}

std::string CommandInterpreter::ExpandAlias(const std::string &name) {
  std::filesystem::path file;
  if (aliasFile) {
    try {
      file = aliasFile();
    } catch (const std::exception &) {
      file.clear();  // an unreadable setting: as if there were no file
    }
  }
  if (const AliasMap *fromFile = file.empty() ? nullptr : aliases_.of(file)) {
    auto it = fromFile->find(name);
    return it == fromFile->end() ? std::string() : it->second;
  }
  auto it = DefaultAliases().find(name);
  return it != DefaultAliases().end() &&
                 (commands_.count(it->second) || commands_.count(CommandName(it->second)))
             ? it->second
             : std::string();
}

std::map<std::string, HostCommandFn>::iterator CommandInterpreter::Find(Document &doc,
                                                                        const std::string &word,
                                                                        std::string &name) {
  name = CommandName(word);
  // A command with a form of its own for "-" typed before it (-PAN) runs that form.
  const std::string dashed = DashedName(word);
  auto it = commands_.find(dashed);
  if (it == commands_.end()) it = commands_.find(name);
  if (it == commands_.end() && !doc.GetVariable(name).ok()) {
    // An alias, "-" typed before it naming the dashed one's command (-P: -PAN).
    std::string command = ExpandAlias(dashed);
    if (command.empty() && dashed != name) command = ExpandAlias(name);
    if (!command.empty()) {
      name = command;
      it = commands_.find(command);
      if (it == commands_.end()) it = commands_.find(CommandName(command));
    }
  }
  if (it != commands_.end()) name = it->first;
  return it;
}

namespace {

// What a command's view was before it ran: a view it moved is chosen, and
// the one it replaced is kept for ZOOM 上一个(P) unless it was kept already
// (a pan in the window while it waited).
struct ViewBefore {
  explicit ViewBefore(const Document &doc)
      : view(doc.view), chosen(doc.viewChosen), kept(doc.viewsBeforeChanges) {}
  // Whether the command moved the view.
  bool moved(Document &doc) const {
    if (doc.view.min == view.min && doc.view.max == view.max) return false;
    doc.viewChosen = true;
    if (doc.viewsBeforeChanges == kept) doc.KeepViewBefore(view);
    return true;
  }
  View view;
  bool chosen;
  std::uint64_t kept;
};

}  // namespace

void CommandInterpreter::RunTransparent(Document &doc, const std::string &word) {
  std::string name;
  auto it = Find(doc, word, name);
  if (it == commands_.end() || !transparent_.count(it->first)) {
    Message(doc, it == commands_.end()
                     ? "未知命令“" + UpperAscii(Trim(word)) + "”。按 F1 查看帮助。"
                     : "** 该命令不能透明使用 **");
    return;
  }
  if (!promptPrefix_.empty()) {
    Message(doc, "** 不允许嵌套执行透明命令 **");
    return;
  }
  const std::string outer = running_;
  promptPrefix_ = ">>";
  CommandContext ctx(*this, doc);
  const ViewBefore before(doc);
  try {
    it->second(ctx);
  } catch (const std::exception &e) {
    Message(doc, name + " 命令出错: " + e.what());
  }
  before.moved(doc);
  promptPrefix_.clear();
  if (!outer.empty()) Message(doc, "正在恢复执行 " + outer + " 命令。");
}

void CommandInterpreter::RunCommand(Document &doc, const std::string &word) {
  if (CommandName(word).empty()) return;
  std::string name;
  auto it = Find(doc, word, name);
  CommandContext ctx(*this, doc);
  // An unknown command is named as typed, its prefix ("-", "_", …) kept, or
  // as the alias typed names it.
  const std::string typed = name != CommandName(word) ? name : UpperAscii(Trim(word));
  if (it == commands_.end()) {
    if (doc.GetVariable(name).ok()) {
      // A system variable: its new value.
      Result<Variant> cur = doc.GetVariable(name);
      const bool number =
          std::holds_alternative<long>(cur.value) || std::holds_alternative<double>(cur.value);
      CmdAnswer a = ctx.Ask(number ? InputKind::Real : InputKind::String,
                            "输入 " + name + " 的新值 <" + VariantText(cur.value) + ">:");
      if (a.isText()) {
        Variant v = a.text;
        if (auto n = TryReadNumber(Trim(a.text))) {
          if (std::holds_alternative<long>(cur.value)) {
            v = static_cast<long>(*n);
          } else {
            v = *n;
          }
        }
        if (!doc.SetVariable(name, v).ok()) Message(doc, "无效值。");
      }
      commandsRun.push_back(name);
      return;
    }
    Message(doc, "未知命令“" + typed + "”。按 F1 查看帮助。");
    return;
  }
  commandsRun.push_back(name);
  const bool undo = name == "UNDO" || name == "U";
  // SCRIPT's commands and PLOT leave the drawing as it was.
  const bool undoable = !undo && name != "SCRIPT" && name != "PLOT" && !queries_.count(name);
  // UNDO in a script ends the script's step first.
  if (undo) EndScriptStep(doc);
  const bool ownStep = undoable && !InScript();
  if (ownStep) BeginStep(doc, name);
  const ViewBefore viewBefore(doc);
  const std::uint64_t changesBefore = doc.drawing().changeCount();
  // A command whose result is a number beyond a double's range (a move by
  // more than the range, a rotation about a point at its edge) changes
  // nothing: the records it wrote go back as they were.
  UndoJournal &journal = state(doc).undo;
  const bool guarded = undoable && journal.recording();
  const size_t mark = guarded ? journal.rollbackPoint() : 0;
  const std::uint64_t beyondBefore = nonFiniteReals();
  running_ = name;
  try {
    it->second(ctx);
  } catch (const std::exception &e) {
    Message(doc, name + " 命令出错: " + e.what());
  }
  running_.clear();
  if (guarded && nonFiniteReals() != beyondBefore && doc.drawing().changeCount() != changesBefore &&
      journal.rollback(mark)) {
    // A procedure that sent the command is taken back whole, and says so itself.
    if (!UnderWay::any(UnderWay::ProcedureRuns)) Message(doc, kNumberBeyondRangeText);
    if (ownStep) EndStep(doc);
    return;
  }
  // A command that moved the view (ZOOM) chose it, and takes it back when
  // it is undone; U moving it back chooses nothing.
  if (!undo && viewBefore.moved(doc) && undoable) {
    Document *d = &doc;
    state(doc).undo.onUndo([d, view = viewBefore.view, chosen = viewBefore.chosen] {
      d->view = view;
      d->viewChosen = chosen;
    });
  }
  // Only a change marks the drawing changed: a listing, a cancelled command
  // or a zoom leaves it as it was.
  if (doc.drawing().changeCount() != changesBefore) doc.MarkModified();
  if (ownStep) EndStep(doc);
}

void CommandInterpreter::BeginStep(Document &doc, std::string name) {
  state(doc).undo.beginStep(std::move(name));
}

void CommandInterpreter::EndStep(Document &doc) { state(doc).undo.endStep(); }

void CommandInterpreter::EndScriptStep(Document &doc) {
  if (!InScript()) return;
  scriptEnd_ = std::string::npos;
  EndStep(doc);
}

Status CommandInterpreter::Run(Document &doc, const std::string &text) {
  return RunText(doc, text, 0);
}

Status CommandInterpreter::RunText(Document &doc, const std::string &text, int scriptDepth) {
  const bool script = scriptDepth > 0;
  if (depth_ > 0) {
    // A command string sent while a command runs: its input comes next. A
    // script's commands make one undo step.
    const bool opens = script && !InScript();
    InsertInput(text);
    if (script) scripts_.push_back({pos_, pos_ + text.size(), scriptDepth});
    if (opens) {
      BeginStep(doc, "SCRIPT");
      scriptEnd_ = pos_ + text.size();
    }
    return {};
  }
  pending_ = text;
  pos_ = 0;
  pushed_.clear();
  depth_ = 1;
  scriptEnd_ = std::string::npos;
  scripts_.clear();
  if (script) {
    scripts_.push_back({0, text.size(), scriptDepth});
    BeginStep(doc, "SCRIPT");
    scriptEnd_ = text.size();
  }
  while (true) {
    if (InScript() && pos_ >= scriptEnd_) EndScriptStep(doc);
    auto a = ReadPending(false);
    if (!a) break;
    if (a->isText()) RunCommand(doc, a->text);
  }
  EndScriptStep(doc);
  depth_ = 0;
  pending_.clear();
  scripts_.clear();
  pos_ = 0;
  scriptStarts_ = 0;
  depthSaid_ = startsSaid_ = false;
  return {};
}

Status CommandInterpreter::RunScript(Document &doc, const std::string &path) {
  // A script started from a script runs one deeper than the one whose text is
  // being read (read to its end included: a script's last line may start the
  // next one).
  int depth = 1;
  for (const ScriptText &t : scripts_)
    if (t.begin <= pos_ && pos_ <= t.end) depth = std::max(depth, t.depth + 1);
  if (depth > kMaxScriptDepth) {
    if (!std::exchange(depthSaid_, true))
      Message(doc, "脚本嵌套超过" + std::to_string(kMaxScriptDepth) +
                       "层（脚本在调用自己？），脚本“" + path + "”未运行。");
    return Fail(kHrCannotOpen);
  }
  if (scriptStarts_ >= kMaxScriptStarts) {
    if (!std::exchange(startsSaid_, true))
      Message(doc, "脚本已启动" + std::to_string(kMaxScriptStarts) +
                       "次（脚本在调用自己？），脚本“" + path + "”及其后的脚本未运行。");
    return Fail(kHrCannotOpen);
  }
  std::string text;
  try {
    text = ReadText(path);
  } catch (const FileError &e) {
    Message(doc, "无法打开脚本文件“" + path + "”：" + e.detail() +
                     (e.line() > 0 ? "（第" + std::to_string(e.line()) + "行）" : "") + "。");
    return Fail(kHrCannotOpen);
  }
  ++scriptStarts_;
  return RunText(doc, text, depth);
}

}  // namespace varnoth::cad
