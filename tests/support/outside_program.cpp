/*
 * Runs outside programs with QProcess, each in a process group of its own, and watches the
 * processor time of the program and everything it started through a ProgressWatch, killing the
 * group once the watch judges it hung. RunShell and RunSoffice only build their argument lists and
 * go through RunProgram; RunSoffice also gives each call a fresh profile folder and removes it
 * afterwards.
 */
#include "outside_program.h"

#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>

#include <atomic>
#include <system_error>

#include "progress_watch.h"

namespace varnoth::test {

ProgramRun RunProgram(const std::string &program, const std::vector<std::string> &args, int seconds,
                      const std::filesystem::path &dir) {
  QStringList a;
  for (const std::string &arg : args) a << QString::fromStdString(arg);
  QProcess p;
  if (!dir.empty()) p.setWorkingDirectory(QString::fromStdString(dir.string()));
  // A process group of its own, so that what the program started goes with it.
  p.setChildProcessModifier([] { ::setpgid(0, 0); });
  p.start(QString::fromStdString(program), a);
  ProgramRun r;
  if (!p.waitForStarted(-1)) return r;
  const pid_t pid = pid_t(p.processId());
  ProgressWatch watch(pid, kProgramIdle, seconds, true);
  // Polls once a second, so each call to hung() is past its 200 ms spacing and takes a fresh
  // sample.
  while (!p.waitForFinished(1000)) {
    if (p.state() == QProcess::NotRunning) break;
    if (!watch.hung()) continue;
    ::kill(-pid, SIGTERM);
    if (!p.waitForFinished(10000)) ::kill(-pid, SIGKILL);
    p.waitForFinished(-1);
    r.timedOut = true;
    r.err = "hung: " + watch.why() + "\n";
    break;
  }
  // A hung run or one ended by a signal keeps exit code -1, so ok() is false for it.
  if (!r.timedOut && p.exitStatus() == QProcess::NormalExit) r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput().toStdString();
  r.err += p.readAllStandardError().toStdString();
  return r;
}

ProgramRun RunShell(const std::string &command, int seconds) {
  return RunProgram("/bin/sh", {"-c", command}, seconds);
}

// LibreOffice starting with a new profile takes a minute of processor time.
constexpr int kSofficeSeconds = 600;

ProgramRun RunSoffice(const std::vector<std::string> &args, const std::filesystem::path &dir) {
  // The atomic counter gives each call, even from parallel threads, a profile folder name of its
  // own.
  static std::atomic<int> runs{0};
  const std::filesystem::path profile =
      std::filesystem::absolute(dir) / ("lo_profile_" + std::to_string(runs++));
  std::error_code ec;
  std::filesystem::remove_all(profile, ec);
  std::vector<std::string> all{"--headless", "--norestore",
                               "-env:UserInstallation=file://" + profile.string()};
  all.insert(all.end(), args.begin(), args.end());
  ProgramRun r = RunProgram("soffice", all, kSofficeSeconds, dir);
  std::filesystem::remove_all(profile, ec);
  return r;
}

}  // namespace varnoth::test
