#pragma once

// Start-up: the splash, the single-instance check, the main window.

#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace varnoth {

class CommandRegistry;
class EmbeddedHost;
class EmbeddedSheets;
class QtUi;
class Session;
class UiServices;
class WindowPlacer;
class form1;

// The program's file name without its extension.
std::string ProgramName();
// "[" + name + "]应用程序已在运行中！！！"
std::string AlreadyRunningText(const std::string &programName);
// The lock file that marks a running copy (in the user's runtime folder).
QString InstanceLockPath();

// Takes the lock of the running copy. When another copy holds it, shows
// the refusal (titled "程序处理结果", exclamation icon) and returns false.
bool CheckSingleInstance(QLockFile &lock, UiServices &ui, const std::string &programName);

// Starts the drawing host after the main window: its window opens beside
// `mainWindow` with the drawing opened last or a new one, and the host
// becomes the session's acadApp. Null where no window can be shown (drawing
// commands then say the host is not running). Esc at a prompt calls
// `escHook`.
std::unique_ptr<EmbeddedHost> StartDrawingHost(Session &session, QWidget *mainWindow,
                                               std::function<void()> escHook = {});

// The program's windows once the splash has gone: the main window, the
// drawing host beside it and the spreadsheet's window, which opens on demand.
struct ProgramWindows {
  ProgramWindows();
  ~ProgramWindows();
  ProgramWindows(const ProgramWindows &) = delete;
  ProgramWindows &operator=(const ProgramWindows &) = delete;

  // Shows the main window and starts the drawing host beside it; the main
  // window owns the dialogs of `ui`.
  void open(Session &session, const CommandRegistry &registry, QtUi &ui);
  // As the program ends: the spreadsheet offers its changed workbooks for
  // saving (false when the person cancelled).
  bool closeSheets();
  // Closes the windows, the spreadsheet's first.
  void close();

  Session *session = nullptr;
  // Places each window as it opens (installed on the application).
  std::unique_ptr<WindowPlacer> placer;
  std::unique_ptr<form1> main;
  std::unique_ptr<EmbeddedHost> host;
  std::unique_ptr<EmbeddedSheets> sheets;
};

// The whole program: returns the exit code.
int RunVarnoth(int argc, char **argv);

}  // namespace varnoth
