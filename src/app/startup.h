#pragma once

// Start-up: the splash, the single-instance check, the main window.

#include <QLockFile>
#include <QString>

#include <string>

namespace varnoth {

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

// The whole program: returns the exit code.
int RunVarnoth(int argc, char **argv);

}  // namespace varnoth
