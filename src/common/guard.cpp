/*
 * Runs each step under one catch-all and turns whatever it throws into a StepFailure: RunCaught
 * calls the probe, then the step, and on any exception asks CurrentFailure to sort it by type.
 */
#include "common/guard.h"

#include <exception>
#include <utility>

#include "common/textfile.h"
#include "common/vberror.h"

namespace varnoth {

namespace {

std::function<void()> &Probe() {
  static std::function<void()> probe;
  return probe;
}

}  // namespace

void SetStepProbe(std::function<void()> probe) { Probe() = std::move(probe); }

StepFailure CurrentFailure() {
  try {
    // Rethrowing the exception in flight lets the handlers below sort it; a VbError gets a place
    // only when it names a file.
    throw;
  } catch (const VbError &e) {
    return StepFailure{e.what(), e.number, e.file.empty() ? "" : FailurePlace(e.file, e.line)};
  } catch (const FileError &e) {
    return StepFailure{e.what(), FileErrorNumber(e), ""};  // its text names the file
  } catch (const std::exception &e) {
    return StepFailure{e.what(), 0, ""};
  } catch (...) {
    return StepFailure{"未知错误", 0, ""};
  }
}

std::optional<StepFailure> RunCaught(const std::function<void()> &step) {
  try {
    if (Probe()) Probe()();
    step();
    return std::nullopt;
  } catch (...) {
    return CurrentFailure();
  }
}

std::string StepFailureText(const std::string &name, const StepFailure &failure) {
  return "“" + name + "”出错而中止：" + failure.what +
         (failure.place.empty() ? "" : "\r\n" + failure.place);
}

}  // namespace varnoth
