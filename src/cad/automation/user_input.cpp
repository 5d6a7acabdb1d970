/*
 * Implements the scan for out-of-range numbers in a typed answer, the InputAnswer constructors,
 * and the scripted input. The scripted input records each prompt and command-line text, hands out
 * queued answers in order, and turns lines of the runner's answers file into answers. Only the
 * shape of an answer is checked here. Parsing numbers, matching keywords and snapping are left to
 * the host's prompts.
 */
#include "cad/automation/user_input.h"

#include <sstream>

#include "cad/commands/command_line.h"
#include "cad/model/record.h"
#include "common/vberror.h"

namespace varnoth::cad {

// Each maximal run of number characters is handed whole to TryReadNumber, and only a thrown
// VbError counts. For "@1e999<0", '@' is skipped, the run "1e999" throws and the result is true.
// For "1e5,2", the runs "1e5" and "2" both read, so the result is false.
bool AnswerBeyondRange(std::string_view answer) {
  auto inNumber = [](char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E' ||
           c == 'd' || c == 'D';
  };
  size_t i = 0;
  while (i < answer.size()) {
    if (!inNumber(answer[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < answer.size() && inNumber(answer[j])) ++j;
    try {
      (void)TryReadNumber(answer.substr(i, j - i));
    } catch (const VbError &) {
      return true;  // overflow: a number beyond the double range
    }
    i = j;
  }
  return false;
}

// Every value answer starts from Of(Kind::Value); the other fields keep their defaults.
InputAnswer InputAnswer::Text(std::string t) {
  InputAnswer a = Of(Kind::Value);
  a.text = std::move(t);
  return a;
}

InputAnswer InputAnswer::AtPoint(const Point3 &p, bool typed) {
  InputAnswer a = Of(Kind::Value);
  a.point = p;
  a.typed = typed;
  return a;
}

InputAnswer InputAnswer::Pick(std::uint64_t handle, std::optional<Point3> at) {
  InputAnswer a = Of(Kind::Value);
  a.handle = handle;
  a.point = at;
  return a;
}

InputAnswer InputAnswer::Selection(std::vector<std::uint64_t> handles) {
  InputAnswer a = Of(Kind::Value);
  a.handles = std::move(handles);
  return a;
}

// A selection step is a selection that also sets step, which keeps the selection prompt going, and
// remove.
InputAnswer InputAnswer::SelectionStep(std::vector<std::uint64_t> handles, bool remove) {
  InputAnswer a = Selection(std::move(handles));
  a.step = true;
  a.remove = remove;
  return a;
}

// The prompt is recorded before the queue is checked, so a prompt answered by Esc from an empty
// queue still shows in the transcript.
InputAnswer ScriptedInput::Ask(const InputRequest &request) {
  prompts.push_back(request.prompt);
  if (log) log("prompt: " + request.prompt);
  if (answers.empty()) return InputAnswer::Esc();
  InputAnswer a = std::move(answers.front());
  answers.pop_front();
  return a;
}

void ScriptedInput::CommandLine(const std::string &text) {
  commandLine.push_back(text);
  if (log) log("cmdline: " + text);
}

// Trailing CR and LF are stripped, so lines read with either ending parse alike. The line splits
// at its first blank into the word and the rest.
std::optional<InputAnswer> ScriptedInput::Parse(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  size_t sp = line.find(' ');
  std::string_view word = line.substr(0, sp);
  std::string_view rest = sp == std::string_view::npos ? std::string_view{} : line.substr(sp + 1);
  if (word == "enter") return InputAnswer::Enter();
  if (word == "esc") return InputAnswer::Esc();
  if (word == "string" || word == "real" || word == "int" || word == "keyword") {
    // "string" may carry empty text. "real", "int" and "keyword" need some text, which is not
    // checked as a number here.
    if (word != "string" && rest.empty()) return std::nullopt;
    return InputAnswer::Text(std::string(rest));
  }
  if (word == "point" || word == "pick") {
    auto p = ParsePointText(rest);
    if (!p) return std::nullopt;
    // "point" is a typed point and is never snapped. "pick" is a click, left for the prompt to
    // snap.
    return InputAnswer::AtPoint(*p, word == "point");
  }
  std::istringstream in{std::string(rest)};
  std::string tok;
  if (word == "entity") {
    if (!(in >> tok)) return std::nullopt;
    std::uint64_t h = parseHandle(tok);
    std::optional<Point3> at;
    // A second token must be a point; a bad one rejects the whole line.
    if (in >> tok) {
      at = ParsePointText(tok);
      if (!at) return std::nullopt;
    }
    return InputAnswer::Pick(h, at);
  }
  if (word == "select") {
    std::vector<std::uint64_t> hs;
    while (in >> tok) hs.push_back(parseHandle(tok));
    return InputAnswer::Selection(std::move(hs));
  }
  return std::nullopt;
}

}  // namespace varnoth::cad
