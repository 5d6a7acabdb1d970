#pragma once

// Start-up: the splash, the single-instance check, the main window.

#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace varnoth {

class EmbeddedHost;
class Session;
class UiServices;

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

// The whole program: returns the exit code.
int RunVarnoth(int argc, char **argv);

}  // namespace varnoth
