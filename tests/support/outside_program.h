#pragma once

// The outside programs the tests run (python3, LibreOffice, poppler, the
// command runner): each run is bounded in time, and a program that overruns
// is killed with every process it started, so that a program that hangs
// fails its own test instead of holding up the suite.

#include <filesystem>
#include <string>
#include <vector>

namespace varnoth::test {

// How long one run may take: generous for a loaded two-core machine.
inline constexpr int kProgramSeconds = 300;

struct ProgramRun {
  int exitCode = -1;      // -1: it did not start, or did not end by itself
  bool timedOut = false;  // stopped at its time limit
  std::string out, err;   // what it wrote on its output and its errors
  bool ok() const { return exitCode == 0; }
};

// Runs `program` with `args` (in `dir` when given) under timeout(1): once
// `seconds` have passed its whole process group gets SIGTERM, and SIGKILL
// ten seconds later.
ProgramRun RunProgram(const std::string &program, const std::vector<std::string> &args,
                      int seconds = kProgramSeconds, const std::filesystem::path &dir = {});
// A command line of the shell (sh -c), run the same way.
ProgramRun RunShell(const std::string &command, int seconds = kProgramSeconds);
// LibreOffice without a window (soffice --headless) in `dir`, with a profile
// of its own made fresh for the run and removed after it, as the program
// runs it: never the user's profile, which another LibreOffice running at
// the time would hold.
ProgramRun RunSoffice(const std::vector<std::string> &args, const std::filesystem::path &dir);

}  // namespace varnoth::test
