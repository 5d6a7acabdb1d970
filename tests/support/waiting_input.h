#pragma once

// The person's answers while a prompt of the drawing waits, with what the
// person does meanwhile in the program's other windows (a menu item picked,
// a button pressed): for the tests of starts while a command waits.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "cad/automation/command_runs.h"
#include "cad/automation/user_input.h"

namespace varnoth::test {

// A prompt that waits for the drawing: a pick, a point or a selection.
inline bool OnTheDrawing(const cad::InputRequest &r) {
  return r.kind == cad::InputKind::Entity || r.kind == cad::InputKind::Point ||
         r.kind == cad::InputKind::Selection;
}

// The answers from a list, as the window gives them (none left: the prompt
// is cancelled); while each prompt waits, `meanwhile` is what the person
// does in the other windows.
struct WaitingInput : cad::ScriptedInput {
  std::function<void(const cad::InputRequest &)> meanwhile;
  cad::InputAnswer Ask(const cad::InputRequest &request) override {
    if (meanwhile) {
      const cad::UnderWay waits(cad::UnderWay::PromptWaits);
      meanwhile(request);
    }
    return ScriptedInput::Ask(request);
  }
};

// Makes the person start the procedure `name` again at each of its first
// `times` prompts on the drawing (counted in `starts`): each such start must
// be refused with the one message `refusal`, asking and changing nothing.
// `h` is a test host with `waiting` as its input, `ui`, `doc`, `registry`
// and `session`.
template <class Host>
void StartAgainWhileWaiting(Host &h, const std::string &name, const std::string &refusal, int times,
                            int &starts) {
  h.waiting.meanwhile = [&h, name, refusal, times, &starts](const cad::InputRequest &r) {
    if (!OnTheDrawing(r) || starts >= times) return;
    ++starts;
    const size_t prompts = h.waiting.prompts.size(), boxes = h.ui.messages.size();
    const std::uint64_t changes = h.doc->drawing().changeCount();
    EXPECT_TRUE(h.registry.run(h.session, name));
    EXPECT_EQ(h.waiting.prompts.size(), prompts);
    EXPECT_EQ(h.doc->drawing().changeCount(), changes);
    ASSERT_EQ(h.ui.messages.size(), boxes + 1);
    EXPECT_EQ(h.ui.messages.back().text, refusal);
  };
}

}  // namespace varnoth::test
