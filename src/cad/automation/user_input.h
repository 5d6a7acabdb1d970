#pragma once

// The person at the drawing: the abstract input that the host's Utility
// object asks (the drawing window's command line and picks in the program,
// ScriptedInput in tests and the headless runner). Every request ends in one
// of three outcomes: a value, Enter alone, or Esc. The host interprets the
// raw answer (parses numbers, matches keywords, checks picks); the input only
// shows the prompt and returns what the person did.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/model/entity.h"

namespace varnoth::cad {

enum class InputKind { Point, Entity, Selection, String, Real, Integer, Keyword, Angle };

// A prompt at which the person moves the view by dragging in the window
// until the prompt is answered (Enter, Esc): PAN's and ZOOM's real time.
enum class ViewDrag { None, Pan, Zoom };

struct InputRequest {
  InputKind kind = InputKind::String;
  std::string prompt;
  std::optional<Point3> base;         // rubber-band base point of a point or angle prompt
  bool allowBlanks = false;           // a string answer may hold blanks (else a blank ends it)
  std::vector<std::string> keywords;  // from InitializeUserInput
  bool rectangle = false;             // a point prompt's rubber band is a box from the base
  // Entities shown following the cursor from the base point (MOVE, COPY),
  // or turning about it (ROTATE).
  std::vector<std::uint64_t> drag;
  bool dragTurns = false;
  // Entities shown as selected while the person answers (the set that a
  // selection prompt has built so far).
  std::vector<std::uint64_t> highlight;
  // At a point or entity prompt: the one-shot snap override typed and
  // waiting (an OsnapBits value, kSnapOff for NON), which the next pick
  // snaps with instead of the running snaps; 0 when none waits.
  int snapOverride = 0;
  // A number prompt that also takes a point picked (the host measures a
  // distance or an angle from it): picked as at a point prompt, the rubber
  // band from `base`.
  bool takesPoints = false;
  // The view is dragged while the prompt waits (ViewDrag).
  ViewDrag viewDrag = ViewDrag::None;
  // The points a command has taken so far (a polyline's, a clip outline's),
  // shown joined while the next point is asked for.
  std::vector<Point3> placed{};
};

// Whether a blank typed or sent for `kind` belongs to the answer, as a CAD
// program reads its command line: only a text asked with blanks allowed (the
// contents of a text, a file name, a block or layer name) runs to Enter; a
// keyword, a number, a point or a pick ends at a blank as at Enter.
inline bool TakesBlanks(InputKind kind, bool allowBlanks) {
  return allowBlanks && (kind == InputKind::String || kind == InputKind::Keyword);
}

// Whether a prompt of `kind` reads its typed answer as numbers (a real, an
// integer, an angle, a point's coordinates): an answer that holds a number
// beyond the range of numbers is refused there and the prompt asked again
// (AnswerBeyondRange).
inline bool ReadsNumbers(InputKind kind) {
  return kind == InputKind::Point || kind == InputKind::Angle || kind == InputKind::Real ||
         kind == InputKind::Integer;
}

// Whether a typed answer holds a number beyond the range of numbers: a run of
// digits, point, sign and exponent that reads as a number too large for a
// double ("1e999", "-1e400", the "1e999" of "1e999,0", "@1e999<0" or
// "1e999X"). A spelled-out "inf" or "nan" is no number at all, and is refused
// by each prompt as it refuses any other text.
bool AnswerBeyondRange(std::string_view answer);

// What a prompt that reads numbers says when it refuses such an answer.
inline constexpr const char *kNumberBeyondRangeText = "数值超出范围。";

struct InputAnswer {
  enum class Kind { Value, Enter, Esc };
  Kind kind = Kind::Esc;
  // A value is any of these, as the person gave it:
  std::optional<Point3> point;         // a picked or typed point; an entity pick's point
  std::uint64_t handle = 0;            // the entity picked (0: nothing under the pick)
  std::vector<std::uint64_t> handles;  // an on-screen selection
  // typed text (numbers, keywords, strings); at a selection prompt `handles`
  // holds what was picked before the text was typed
  std::string text;
  bool typed = false;  // the point was typed, not picked (never snapped)
  // A picked point that is the snap the prompt asked already (the window's
  // pick on an entity with an override, an answer the point reader has
  // read): taken as it is. A point pick of the window is snapped again by
  // the reader, which gives it the height of what it snaps to.
  bool snapped = false;
  // The snap aperture of a picked point in drawing units (0: the host's
  // default, a hundredth of the document's view height).
  double aperture = 0;
  // At a selection prompt: one pick or window made on the screen, counted at
  // once, the prompt going on (without it an on-screen selection ends the
  // prompt); `remove`: the step takes its entities out (Shift held).
  bool step = false;
  bool remove = false;

  static InputAnswer Enter() { return Of(Kind::Enter); }
  static InputAnswer Esc() { return Of(Kind::Esc); }
  static InputAnswer Of(Kind k) {
    InputAnswer a;
    a.kind = k;
    return a;
  }
  static InputAnswer Text(std::string t);
  static InputAnswer AtPoint(const Point3 &p, bool typed = true);
  static InputAnswer Pick(std::uint64_t handle, std::optional<Point3> at = std::nullopt);
  static InputAnswer Selection(std::vector<std::uint64_t> handles);
  static InputAnswer SelectionStep(std::vector<std::uint64_t> handles, bool remove = false);
};

class UserInput {
 public:
  virtual ~UserInput() = default;
  // Shows the prompt and waits for the answer.
  virtual InputAnswer Ask(const InputRequest &request) = 0;
  // Text written on the command line (Utility.Prompt, messages of the host).
  virtual void CommandLine(const std::string &text) = 0;
  // The drawing has changed and is to be shown as it stands (a command
  // ended, Update, Regen). Cheap: a window takes the changes once, when it
  // next draws, however often this is called.
  virtual void ShowDrawing() {}
  // A command starts from a menu or the floating bar, not from the command
  // line: a word half typed there is dropped, as Esc drops it, and is never
  // taken as the answer to the command's first prompt.
  virtual void CommandStarts() {}
};

// Answers from a queue; records every prompt and command-line text. An
// exhausted queue answers Esc. `log`, when set, receives "prompt: …" and
// "cmdline: …" lines as they happen (the runner's transcript).
class ScriptedInput : public UserInput {
 public:
  std::deque<InputAnswer> answers;
  std::vector<std::string> prompts;
  std::vector<std::string> commandLine;
  std::function<void(const std::string &)> log;

  InputAnswer Ask(const InputRequest &request) override;
  void CommandLine(const std::string &text) override;

  // One answer line of the runner's answers file: "point X,Y[,Z]" (typed),
  // "pick X,Y[,Z]" (a click there, snapped as the window snaps one),
  // "entity HANDLE [X,Y]", "select HANDLE …", "string TEXT", "real N",
  // "int N", "keyword K", "enter", "esc". nullopt for any other line.
  static std::optional<InputAnswer> Parse(std::string_view line);
};

}  // namespace varnoth::cad
