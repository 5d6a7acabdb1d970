#pragma once

// The outside programs the tests run (python3, LibreOffice, poppler, the
// command runner): each run is watched for progress (progress_watch.h), and a
// program judged hung is killed with every process it started, so that a
// program that hangs fails its own test instead of holding up the suite,
// while one that is only slow on a busy machine runs to its end.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace varnoth::test {

// The processor seconds one run may use: far more than any takes.
inline constexpr int kProgramSeconds = 300;
// How long a run may use no processor time (it and what it started).
inline constexpr std::chrono::seconds kProgramIdle{120};

struct ProgramRun {
  int exitCode = -1;      // -1: it did not start, or did not end by itself
  bool timedOut = false;  // stopped at its time limit
  std::string out, err;   // what it wrote on its output and its errors
  bool ok() const { return exitCode == 0; }
};

// Runs `program` with `args` (in `dir` when given) in a process group of its
// own: once it has used no processor time for kProgramIdle, or more than
// `seconds` of it, the whole group gets SIGTERM, and SIGKILL ten seconds later
// (timedOut).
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
