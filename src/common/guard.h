#pragma once

// The one guard every step of the program runs under: a command run by name,
// a window's button, menu item, key or timer. What a step throws is caught
// and told; it never leaves the step, so the program stays.

#include <functional>
#include <optional>
#include <string>

namespace varnoth {

// A step that failed, as the messages tell it.
struct StepFailure {
  std::string what;   // the failure's own text ("Overflow", a file failure's text)
  int number = 0;     // its run-time error number; 0 when it has none
  std::string place;  // the file and line it names ("文件：/a/b.ou，第3行"); may be empty
};

// Runs `step`. Returns the failure when it threw, nullopt when it ran
// through; nothing it throws leaves.
std::optional<StepFailure> RunCaught(const std::function<void()> &step);

// The exception being handled as a failure; only inside a catch block.
StepFailure CurrentFailure();

// A check run first in every guarded step: what it throws fails the step as
// the step's own failure would. Tests set it to make every action fail.
void SetStepProbe(std::function<void()> probe);

// "“NAME”出错而中止：WHAT", the place on a line of its own when there is one.
std::string StepFailureText(const std::string &name, const StepFailure &failure);

}  // namespace varnoth
