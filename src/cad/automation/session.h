#pragma once

// The session: the program-wide state that every command procedure works in.
// The application creates one at start-up and passes it to every command;
// a test builds its own with a scripted UI, a temporary settings file and,
// where it needs one, a scripted drawing host.
//
// Also here: the command registry (procedure name -> function) through which
// the menus, the launcher panel, the single keys and the floating bar run
// every command, and the small services a command may need of the program's
// windows and of the desktop (launching the text editor, the calculator, the
// help).

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/paths.h"
#include "common/ui.h"

namespace varnoth {

class CsSet;

namespace cad {
class Application;  // the drawing host; see the host interface
}
namespace office {
class Application;  // the spreadsheet; see office/workbook.h
namespace word {
class RunningWord;  // the word processor; see office/word_session.h
}
}  // namespace office

// The shared file dialog (CommonDialog1). A command sets what it needs; what
// it leaves unset keeps the value that the previous user of the dialog gave,
// but for the title, which is each dialog's own.
struct FileDialogState {
  std::string filter;  // "文本文件(*.txt)|*.txt|所有文件(*.*)|*.*"
  int filterIndex = 1;
  std::string initialDir;
  std::string fileName;  // the file chosen last (full path)
  std::string defaultExt;

  // Takes the non-empty fields of `request` into the state and returns the
  // request as the dialog is to be shown (every field filled from the state).
  FileDialogRequest apply(const FileDialogRequest &request);
  // Records the outcome: the first chosen file becomes the file name and its
  // folder the initial folder. Nothing changes on cancel (empty list).
  void chosen(const std::vector<std::string> &paths);
};

// Programs of the desktop: the text editor, the browser, the calculator, the
// help. Every program is started with an argument list, never through a
// shell. Each call returns whether the program could be started.
class Launcher {
 public:
  virtual ~Launcher() = default;
  virtual bool startProgram(const std::string &program, const std::vector<std::string> &args) = 0;
  // `shown` tells what the file is to the command: where the desktop
  // cannot show it, the person is told where it was written or where it is.
  virtual bool openInEditor(const std::string &path, ShownFile shown = ShownFile::Written) = 0;
  virtual bool openWithDesktop(const std::string &pathOrUrl) = 0;
  virtual bool startCalculator() = 0;
  virtual bool openHelp() = 0;
};

// A launcher that starts nothing and records each request as one line:
// "program <p> <arg>...", "editor <path>", "desktop <what>", "calculator",
// "help". Used by tests, and as the default of a session.
class RecordingLauncher : public Launcher {
 public:
  std::vector<std::string> calls;
  bool result = true;
  bool startProgram(const std::string &program, const std::vector<std::string> &args) override;
  bool openInEditor(const std::string &path, ShownFile shown = ShownFile::Written) override;
  bool openWithDesktop(const std::string &pathOrUrl) override;
  bool startCalculator() override;
  bool openHelp() override;
};

// What a command may ask of the main window (form1).
class ShellWindow {
 public:
  virtual ~ShellWindow() = default;
  virtual void showMainWindow() = 0;
  virtual void hideMainWindow() = 0;
  // The hint panel Picture11, shown while a long command works.
  virtual void showHintPanel(bool visible) = 0;
  // The window's title; long commands show their progress there.
  virtual std::string caption() const = 0;
  virtual void setCaption(const std::string &caption) = 0;
  virtual void bringToFront() = 0;
  // Pops up one of the menus at the mouse ("south", "tools", "CASSbiantu", ...).
  virtual void popupMenu(const std::string &menuControl) = 0;
  // Shows the run-time captions again (Session::captions, the common file).
  virtual void refreshCaptions() = 0;
};

// What a command may ask of the drawing host's window. The program opens it
// at start-up beside the main window; there is none where no window can be
// shown, nor in tests that run without a host.
class HostWindow {
 public:
  virtual ~HostWindow() = default;
  // Starts the host when it is not running (the window opens with a drawing),
  // otherwise shows its window; sets the session's acadApp and returns the
  // host. Null when no host can be started (the program is ending).
  virtual cad::Application *startHost() = 0;
  // Shows the window in front of the program's other windows, maximised when
  // asked.
  virtual void bringHostToFront(bool maximised) = 0;
  // Closes the window for good as the program ends: each changed drawing is
  // offered for saving first (Cancel keeps everything open and returns
  // false). acadApp is released.
  virtual bool closeHost() = 0;
};

// What a command may ask of the spreadsheet's window (the running Excel).
// There is none where no window can be shown.
class SheetWindowHost {
 public:
  virtual ~SheetWindowHost() = default;
  // Opens the window when it is not open (with the workbook used last, or a
  // new one), otherwise shows it; sets the session's excelApp and returns
  // it. Null when it cannot be opened.
  virtual office::Application *startExcel() = 0;
};

class Session;

// A command procedure: the session and, for the items of a control array,
// the item's index (0 for all others).
using CommandFn = std::function<void(Session &, int index)>;

// What a command works on, declared as it is registered.
enum class CommandNeeds {
  Nothing,  // files, windows and settings alone; runs whether a drawing is open or not
  Drawing,  // the drawing open in the host: with the host running and no drawing
            // open, the registry says so once and the command does not run
};

// Maps procedure names ("arealiangshan_Click") and window names ("CASSDJ")
// to their functions. A name without a function is a command whose part of
// the program is not built yet: running it shows one message naming the
// command.
class CommandRegistry {
 public:
  // Registers (or replaces) the function of `name`, with what it needs.
  void add(const std::string &name, CommandFn fn, CommandNeeds needs = CommandNeeds::Nothing);
  bool contains(const std::string &name) const;
  const CommandFn *find(const std::string &name) const;
  std::vector<std::string> names() const;
  // What a registered command needs (Nothing for a name not registered).
  CommandNeeds needs(const std::string &name) const;

  // The caption that names a command in the "not built" message; set by the
  // menu table for every item (index -1 = any index).
  void describe(const std::string &name, int index, const std::string &caption);
  std::string captionOf(const std::string &name, int index) const;

  // Runs `name` with `index`: its function, or the "not built" message.
  // A command that needs a drawing, run while the host runs without one,
  // only tells the person so (kNoDrawingText): nothing is asked, read or
  // written. Returns whether the name has a function.
  bool run(Session &session, const std::string &name, int index = 0) const;

 private:
  struct Entry {
    CommandFn fn;
    CommandNeeds needs = CommandNeeds::Nothing;
  };
  std::map<std::string, Entry> fns_;
  std::map<std::pair<std::string, int>, std::string> captions_;
};

// The registration call that each part of the program makes at start-up.
inline void RegisterCommand(CommandRegistry &registry, const std::string &name, CommandFn fn,
                            CommandNeeds needs = CommandNeeds::Nothing) {
  registry.add(name, std::move(fn), needs);
}

// A caption without its access-key marker: "退出(&X)" -> "退出(X)", "&&" -> "&".
std::string StripAccessMarker(std::string_view caption);
// The message of a command that is not built yet: "该功能尚未完成：" + caption.
std::string NotBuiltText(std::string_view caption);
inline constexpr std::string_view kNotBuiltTitle = "提示";

// The caption of the item `publicfiles` when no common file is chosen.
inline constexpr std::string_view kNoPublicFile = "通用文件名为空";

class Session {
 public:
  Session(UiServices &ui, CsSet &settings, Paths paths);
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  UiServices &ui;
  CsSet &settings;
  Paths paths;
  Launcher *launcher;            // the desktop's programs (default: records only)
  ShellWindow *shell = nullptr;  // the main window, once it exists
  const CommandRegistry *commands = nullptr;
  cad::Application *acadApp = nullptr;      // the drawing host, when attached
  HostWindow *hostWindow = nullptr;         // the host's window, when the program runs one
  office::Application *excelApp = nullptr;  // the spreadsheet, while its window is open
  SheetWindowHost *sheetWindow = nullptr;   // opens the spreadsheet's window
  // The word processor, started on first use by RunningWordOf
  // (office/word_session.h).
  std::shared_ptr<office::word::RunningWord> word;

  // The floating bar's first pop-up: "0" CASS开发, "1" 工程内业, "2" 工具.
  std::string FloatMenuSelector = "0";
  // The shared file dialog.
  FileDialogState CommonDialog1;
  // The common file chosen under "|输 出" (the publicfiles item); empty when
  // none is chosen. The menu item's caption only shows it.
  std::string publicFileName;
  // Captions changed at run time, by item control name ("entitybianzhou").
  std::map<std::string, std::string> captions;

  // WinDir: the folder of the result file, without a trailing separator.
  std::string WinDir() const { return paths.GetWinDir(); }
  // The caption of the publicfiles item: the common file, or "通用文件名为空".
  std::string publicFilesCaption() const;
  // Runs another command through the registry (a "not built" message when
  // there is no registry or no function).
  void run(const std::string &name, int index = 0);
  // Runs the procedure of a window's button as the person's own action,
  // though the command that opened the window still runs (a modal window):
  // the press is told that no drawing is open as a run of its own, and that
  // command goes on as it was.
  void press(const std::string &name, int index = 0);

  // The command runner marks where a command run starts and ends; a command
  // run from another belongs to the outer run.
  void CommandRunStarts();
  void CommandRunEnds();
  // Whether the person is to be told that no drawing is open: the first
  // time in a command run, and every time outside one.
  bool TellNoDrawing();
  // Inside a command run: the host's window shown or hidden, and in the
  // state, that it had as the run started.
  void PutHostWindowBack();

 private:
  RecordingLauncher ownLauncher_;
  int commandRuns_ = 0;  // command runs under way, the outer one and those it runs
  bool noDrawingTold_ = false;
  bool hostVisibleAtStart_ = false;  // the host's window as the outer run started
  int hostStateAtStart_ = 1;
};

// The command-alias file of the CASS installation: the setting "casspath="
// followed by "\system\acad.pgp", found without regard to letter case. An
// empty setting names the root of the current drive.
std::filesystem::path AcadPgpPath(const Session &session);

// The folder picker of the main window: the chosen folder, "" on cancel.
inline std::string getpath(Session &session, const std::string &prompt) {
  return session.ui.pickFolder(prompt);
}

// Starts the drawing host when none runs and shows its window: the host, or
// null when none can be started (no window can be shown).
inline cad::Application *StartAcad(Session &session) {
  return session.hostWindow ? session.hostWindow->startHost() : nullptr;
}

// The running spreadsheet, its window opened when it is not open; null
// where no window can be shown.
inline office::Application *StartExcel(Session &session) {
  if (session.excelApp) return session.excelApp;
  return session.sheetWindow ? session.sheetWindow->startExcel() : nullptr;
}

// Whether Esc has been pressed since the previous poll (vk 27 is the only key
// that commands poll).
inline bool KeyIsDown(Session &session, int vk = 27) { return vk == 27 && session.ui.keyIsDown(); }

}  // namespace varnoth
