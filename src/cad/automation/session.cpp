#include "cad/automation/session.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "cad/automation/acad_link.h"
#include "cad/automation/command_runs.h"
#include "cad/automation/host.h"
#include "cad/commands/command_line.h"
#include "cad/model/drawing.h"
#include "common/guard.h"
#include "common/settings.h"

namespace varnoth {

// ---------------------------------------------------------------------------
// FileDialogState

FileDialogRequest FileDialogState::apply(const FileDialogRequest &request) {
  if (!request.filter.empty()) filter = request.filter;
  if (request.filterIndex > 0) filterIndex = request.filterIndex;
  if (!request.initialDir.empty()) initialDir = request.initialDir;
  if (!request.fileName.empty() || request.clearFileName) fileName = request.fileName;
  if (!request.defaultExt.empty()) defaultExt = request.defaultExt;
  FileDialogRequest shown = request;
  // The title is each dialog's own, never the one of the dialog before: a
  // dialog that gives none shows the standard title of its kind.
  if (shown.title.empty()) shown.title = shown.save ? "另存为" : "打开";
  shown.filter = filter;
  shown.filterIndex = filterIndex;
  shown.initialDir = initialDir;
  shown.fileName = fileName;
  shown.defaultExt = defaultExt;
  return shown;
}

void FileDialogState::chosen(const std::vector<std::string> &paths) {
  if (paths.empty()) return;
  fileName = paths.front();
  std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
  if (!folder.empty()) initialDir = folder.string();
}

// ---------------------------------------------------------------------------
// RecordingLauncher

bool RecordingLauncher::startProgram(const std::string &program,
                                     const std::vector<std::string> &args) {
  std::string line = "program " + program;
  for (const auto &a : args) line += " " + a;
  calls.push_back(line);
  return result;
}

bool RecordingLauncher::openInEditor(const std::string &path, ShownFile) {
  calls.push_back("editor " + path);
  return result;
}

bool RecordingLauncher::openWithDesktop(const std::string &pathOrUrl) {
  calls.push_back("desktop " + pathOrUrl);
  return result;
}

bool RecordingLauncher::startCalculator() {
  calls.push_back("calculator");
  return result;
}

bool RecordingLauncher::openHelp() {
  calls.push_back("help");
  return result;
}

// ---------------------------------------------------------------------------
// CommandRegistry

void CommandRegistry::add(const std::string &name, CommandFn fn, CommandNeeds needs) {
  if (fn)
    fns_[name] = Entry{std::move(fn), needs};
  else
    fns_.erase(name);
}

bool CommandRegistry::contains(const std::string &name) const { return fns_.count(name) != 0; }

const CommandFn *CommandRegistry::find(const std::string &name) const {
  auto it = fns_.find(name);
  return it == fns_.end() ? nullptr : &it->second.fn;
}

CommandNeeds CommandRegistry::needs(const std::string &name) const {
  auto it = fns_.find(name);
  return it == fns_.end() ? CommandNeeds::Nothing : it->second.needs;
}

std::vector<std::string> CommandRegistry::names() const {
  std::vector<std::string> out;
  out.reserve(fns_.size());
  for (const auto &[name, entry] : fns_) out.push_back(name);
  return out;
}

void CommandRegistry::describe(const std::string &name, int index, const std::string &caption) {
  captions_.emplace(std::make_pair(name, index), caption);
}

std::string CommandRegistry::captionOf(const std::string &name, int index) const {
  auto it = captions_.find({name, index});
  if (it == captions_.end()) it = captions_.find({name, -1});
  if (it == captions_.end()) return name;
  return StripAccessMarker(it->second);
}

namespace {

// The drawing's undo journal, recording from here on (as when the command
// line first works on a drawing); null when the drawing is no longer open.
cad::UndoJournal *JournalOf(Session &session, cad::Document *doc) {
  cad::Application *app = session.acadApp;
  if (!doc || !app) return nullptr;
  for (const auto &open : app->documents())
    if (open.get() == doc) return &app->Interpreter().state(*doc).undo;
  return nullptr;
}

// One command run is one undo step: the step opens on the drawing that is
// active when the command starts; a drawing that became active during the
// command (the host was started, another drawing opened) gets what the
// command changed there as a step of its own. When the command ends, the
// host's window shows what it drew, and comes forward when the command drew
// into the drawing.
// How many numbers beyond range had been written when a command was last
// taken back for one.
thread_local std::uint64_t beyondSettled = 0;

class CommandStep {
 public:
  explicit CommandStep(Session &session)
      : session_(session), first_(cad::ActiveDocumentIfAny(session)) {
    session_.CommandRunStarts();
    if (cad::Application *app = session_.acadApp; app && app->input) app->input->CommandStarts();
    if (first_) {
      revision_ = first_->drawing().revision();
      changes_ = first_->drawing().changeCount();
    }
    if (cad::UndoJournal *j = JournalOf(session_, first_)) {
      j->beginStep();
      mark_ = j->rollbackPoint();
    }
  }
  // Takes back what the command changed in the drawing it started on; false
  // when that cannot be done.
  bool rollback() {
    cad::UndoJournal *j = JournalOf(session_, first_);
    return j && j->rollback(mark_);
  }
  // Whether the command gave the drawing it started on a number beyond a
  // double's range (written as 0 where it stands), itself or through a
  // command it sent.
  bool wroteBeyondRange() const {
    return cad::nonFiniteReals() != std::max(beyond_, beyondSettled) &&
           JournalOf(session_, first_) && first_->drawing().changeCount() != changes_;
  }
  // Takes the command back for a number beyond range, said by it alone: a
  // command around it (whose window's button ran it) looks only at the
  // numbers written after.
  bool rollbackBeyondRange() {
    if (!rollback()) return false;
    beyondSettled = cad::nonFiniteReals();
    return true;
  }
  ~CommandStep() {
    session_.CommandRunEnds();
    cad::Document *last = cad::ActiveDocumentIfAny(session_);
    if (cad::UndoJournal *j = JournalOf(session_, first_)) j->endStep();
    if (last != first_)
      if (cad::UndoJournal *j = JournalOf(session_, last)) j->endStep();
    if (cad::Application *app = session_.acadApp; app && app->input) app->input->ShowDrawing();
    const bool drew = last && (last != first_ || last->drawing().revision() != revision_);
    if (drew && session_.hostWindow) session_.hostWindow->bringHostToFront(false);
  }
  CommandStep(const CommandStep &) = delete;
  CommandStep &operator=(const CommandStep &) = delete;

 private:
  Session &session_;
  cad::Document *first_;
  std::uint64_t revision_ = 0;  // of the first drawing as the command started
  std::uint64_t changes_ = 0;   // its changes counted by then
  std::uint64_t beyond_ = cad::nonFiniteReals();
  cad::UnderWay running_{cad::UnderWay::ProcedureRuns};
  size_t mark_ = 0;
};

// Why a command started while a prompt waits does not run.
constexpr const char *kPromptWaitsText =
    "绘图窗口中的命令正在等待输入，请先完成它或按 Esc 取消，再运行。";

}  // namespace

bool CommandRegistry::run(Session &session, const std::string &name, int index) const {
  const CommandFn *fn = find(name);
  if (!fn) {
    session.ui.messageBox(NotBuiltText(captionOf(name, index)), std::string(kNotBuiltTitle),
                          MsgIcon::Information);
    return false;
  }
  // A command started while a prompt of the drawing waits never runs inside
  // the command that asked: it is refused, said, and the one that waits
  // goes on (Esc ends only that one).
  if (cad::UnderWay::any(cad::UnderWay::PromptWaits)) {
    session.ui.messageBox("“" + captionOf(name, index) + "”没有运行：" + kPromptWaitsText,
                          std::string(kNotBuiltTitle), MsgIcon::Information);
    return true;
  }
  // An Esc counts only while the command that polls it runs.
  session.ui.forgetEsc();
  CommandStep step(session);
  // A command on the drawing finds out first that there is none: told
  // once, it asks, reads and writes nothing. Where no host runs, the
  // command goes its own way (the host's own message, or starting it).
  if (needs(name) == CommandNeeds::Drawing && cad::HostRunning(session) &&
      !cad::ActiveDocument(session))
    return true;
  // No command ends the program: what one throws is told, and what it
  // changed in the drawing is taken back.
  const auto failure = RunCaught([&] { (*fn)(session, index); });
  if (!failure) {
    // A result beyond the range of numbers is never written as 0: the whole
    // command is taken back, and that said once.
    if (step.wroteBeyondRange() && step.rollbackBeyondRange())
      if (cad::Document *doc = cad::ActiveDocumentIfAny(session))
        session.acadApp->Interpreter().Message(*doc, cad::kNumberBeyondRangeText);
    return true;
  }
  const bool undone = step.rollback();
  const std::string caption = captionOf(name, index);
  const std::string named = caption == name ? name : caption + "（" + name + "）";
  session.ui.messageBox(
      "命令" + StepFailureText(named, *failure) + (undone ? "\r\n它对图形所作的改动已撤回。" : ""),
      "错误", MsgIcon::Stop);
  return true;
}

// ---------------------------------------------------------------------------

std::string StripAccessMarker(std::string_view caption) {
  std::string out;
  out.reserve(caption.size());
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

std::string NotBuiltText(std::string_view caption) {
  return "该功能尚未完成：" + StripAccessMarker(caption);
}

// ---------------------------------------------------------------------------
// Session

Session::Session(UiServices &ui_, CsSet &settings_, Paths paths_)
    : ui(ui_), settings(settings_), paths(std::move(paths_)), launcher(&ownLauncher_) {}

void Session::CommandRunStarts() {
  if (commandRuns_++ > 0) return;
  noDrawingTold_ = false;
  if (acadApp) {
    hostVisibleAtStart_ = acadApp->Visible;
    hostStateAtStart_ = acadApp->WindowState;
  }
}

void Session::CommandRunEnds() {
  // A command that found no drawing leaves no empty window up, whatever it
  // asked of the window after.
  if (commandRuns_ == 1 && noDrawingTold_) PutHostWindowBack();
  if (commandRuns_ > 0) --commandRuns_;
}

bool Session::TellNoDrawing() {
  if (commandRuns_ == 0) return true;
  if (noDrawingTold_) return false;
  noDrawingTold_ = true;
  return true;
}

void Session::PutHostWindowBack() {
  if (commandRuns_ == 0 || !acadApp) return;
  acadApp->Visible = hostVisibleAtStart_;
  acadApp->WindowState = hostStateAtStart_;
}

std::string Session::publicFilesCaption() const {
  return publicFileName.empty() ? std::string(kNoPublicFile) : publicFileName;
}

void Session::run(const std::string &name, int index) {
  if (commands) {
    commands->run(*this, name, index);
    return;
  }
  ui.messageBox(NotBuiltText(name), std::string(kNotBuiltTitle), MsgIcon::Information);
}

void Session::press(const std::string &name, int index) {
  struct Kept {
    Session &s;
    int runs;
    bool told, visible;
    int state;
    ~Kept() {
      s.commandRuns_ = runs;
      s.noDrawingTold_ = told;
      s.hostVisibleAtStart_ = visible;
      s.hostStateAtStart_ = state;
    }
  } kept{*this, commandRuns_, noDrawingTold_, hostVisibleAtStart_, hostStateAtStart_};
  commandRuns_ = 0;
  run(name, index);
}

std::filesystem::path AcadPgpPath(const Session &session) {
  return session.paths.MapExistingPath(
      CassSystemFile(session.settings.GetCsSet("casspath="), "acad.pgp"));
}

}  // namespace varnoth
