#include "outside_program.h"

#include <QProcess>
#include <QStringList>

#include <atomic>
#include <system_error>

namespace varnoth::test {

ProgramRun RunProgram(const std::string &program, const std::vector<std::string> &args, int seconds,
                      const std::filesystem::path &dir) {
  // timeout(1) puts the program in a process group of its own and signals
  // the whole group, so that what the program started goes with it.
  QStringList a{"-k", "10", QString::number(seconds), QString::fromStdString(program)};
  for (const std::string &arg : args) a << QString::fromStdString(arg);
  QProcess p;
  if (!dir.empty()) p.setWorkingDirectory(QString::fromStdString(dir.string()));
  p.start(std::filesystem::exists("/usr/bin/timeout") ? "/usr/bin/timeout" : "timeout", a);
  ProgramRun r;
  if (!p.waitForStarted(60000)) return r;
  // timeout ends it; this wait only guards against timeout itself hanging.
  if (!p.waitForFinished((seconds + 60) * 1000)) {
    p.kill();
    p.waitForFinished(10000);
    r.timedOut = true;
  } else if (p.exitStatus() == QProcess::NormalExit) {
    r.exitCode = p.exitCode();
    // 124: stopped by SIGTERM; 137: it had to be killed.
    r.timedOut = r.exitCode == 124 || r.exitCode == 137;
  } else {
    // timeout goes with the group it kills
    r.timedOut = true;
  }
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

ProgramRun RunShell(const std::string &command, int seconds) {
  return RunProgram("/bin/sh", {"-c", command}, seconds);
}

// LibreOffice starting with a new profile on a loaded machine takes minutes.
constexpr int kSofficeSeconds = 600;

ProgramRun RunSoffice(const std::vector<std::string> &args, const std::filesystem::path &dir) {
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
