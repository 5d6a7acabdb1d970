#pragma once

// The embedded host's command line: the interpreter of command strings
// (Document::SendCommand, script files, what the person types in the drawing
// window).
//
// Input is read as AutoCAD's command line reads it:
//   - CR, LF and CR LF each end an answer (Enter); a blank ends it too, except
//     at a prompt that takes blanks (the text of TEXT, file names);
//   - an answer that starts with "(" runs to its closing parenthesis, so that
//     (handent "1F") is one answer; a double-quoted answer keeps its blanks;
//   - the escape character (27) cancels the running command;
//   - at the command prompt, Enter alone does nothing (no repeat);
//   - command names are taken without case, with any "_", "-", "." or "'"
//     prefix dropped;
//   - a name that is no command nor system variable is looked up as an
//     alias (command_aliases.h) and runs the command it stands for.
// Every command runs to its end before Run returns. When the string ends
// while a command still asks, the rest is asked of the person through the
// application's UserInput (MOVE's points, WBLOCK's objects); without one the
// command ends as if cancelled.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cad/automation/host.h"
#include "cad/automation/select_prompt.h"
#include "cad/automation/user_input.h"
#include "cad/commands/command_aliases.h"
#include "cad/model/undo.h"

namespace varnoth::cad {

class CommandInterpreter;
namespace hostcmd {
class CurveIndex;
}

// One answer at a prompt.
struct CmdAnswer {
  enum class Kind { Text, Enter, Esc, Input };
  Kind kind = Kind::Esc;
  std::string text;   // Text: the answer as typed
  InputAnswer input;  // Input: a pick, a picked point or an on-screen selection
  // Given by the person (through the application's UserInput), not read
  // from a command string or script.
  bool byPerson = false;
  bool isText() const { return kind == Kind::Text; }
  bool isEnter() const { return kind == Kind::Enter; }
  bool isEsc() const { return kind == Kind::Esc; }
};

// How a number prompt takes a point picked, as CAD's distance and angle
// prompts do: the distance, or the angle in degrees from the X axis, from the
// prompt's base point to the point picked; without a base point the point
// picked is a first point, and the second is asked for ("指定第二点:").
// Corner takes the point picked as the opposite corner of a box from the
// base point, answered as the point itself (the box's sides are the
// numbers, as CAD's scale prompts take them).
enum class Measure { None, Distance, Angle, Corner };

// What a prompt asks for (how the person is asked when the string has ended).
struct CmdPrompt {
  InputKind kind = InputKind::String;
  std::string prompt;
  bool blanks = false;  // a blank belongs to the answer
  std::optional<Point3> base;
  std::vector<std::string> keywords;
  bool rectangle = false;                  // a corner: the rubber band is a box from `base`
  std::vector<std::uint64_t> drag{};       // entities that follow the cursor from `base`
  bool dragTurns = false;                  // they turn about `base` instead
  std::vector<std::uint64_t> highlight{};  // entities shown as selected
  int snapOverride = 0;                    // the snap override waiting (InputRequest)
  bool selecting = false;                  // a corner of a selection's window: never snapped
  bool unsnapped = false;  // a point taken where it is picked (an internal point): never snapped
  // A number prompt that takes points picked: the answer is then the
  // number measured, as if typed.
  Measure measure = Measure::None;
  ViewDrag viewDrag = ViewDrag::None;  // the view is dragged while it waits (InputRequest)
  // The points the command has taken so far (PLINE's, WIPEOUT's), shown
  // joined while the next is asked for (InputRequest).
  std::vector<Point3> placed{};

  // A number prompt (InputKind::Real) measuring as `m` says from `base`.
  static CmdPrompt Measuring(Measure m, std::string prompt, std::optional<Point3> base = {}) {
    CmdPrompt p{InputKind::Real, std::move(prompt), false, base, {}};
    p.measure = m;
    return p;
  }
};

// The context of one command: the document, its input and the command line.
class CommandContext {
 public:
  CommandContext(CommandInterpreter &interp, Document &doc) : interp_(interp), doc_(doc) {}
  Document &doc() { return doc_; }
  Drawing &drawing() { return doc_.drawing(); }
  CommandInterpreter &interpreter() { return interp_; }

  // The next answer: from the pending input, else from the person.
  CmdAnswer Ask(const CmdPrompt &prompt);
  CmdAnswer Ask(InputKind kind, const std::string &prompt, bool blanks = false) {
    return Ask(CmdPrompt{kind, prompt, blanks, std::nullopt, {}});
  }
  // Puts an answer back in front of the pending input.
  void PushBack(const CmdAnswer &a);
  // A line on the command line.
  void Message(const std::string &text);

  // Typed helpers. Each returns nullopt on Esc (and sets cancelled()).
  // A point: "x,y", "x,y,z" or a picked point. Enter gives the default
  // (nullopt with enter() set when there is none).
  std::optional<Point3> GetPoint(const std::string &prompt, std::optional<Point3> def = {},
                                 std::optional<Point3> base = {});
  // The opposite corner of a box (a window, a rectangle) from `first`, as
  // GetPoint asks a point, the box following the cursor.
  std::optional<Point3> GetCorner(const std::string &prompt, const Point3 &first,
                                  std::optional<Point3> def = {});
  // A number; with `m`, also a distance or an angle (degrees) measured from
  // points picked (Measure).
  std::optional<double> GetReal(const std::string &prompt, std::optional<double> def = {},
                                Measure m = Measure::None, std::optional<Point3> base = {});
  // The point an answer at a point prompt gives: a picked point, or a typed
  // one (ParsePointInput, relative to `base`, else to the last point
  // entered). It becomes the last point entered. nullopt for any other answer.
  std::optional<Point3> PointOf(const CmdAnswer &a, std::optional<Point3> base = {});
  // Entity handles chosen at a "Select objects:" prompt until Enter (the
  // keywords of SelectAtPrompt), in the order chosen. Esc gives nullopt.
  // `use` says what the command does with them (ChosenFor: entities on
  // locked layers are left out of what it edits); unsaid, a command
  // registered as a query reads them and any other edits them, so that a
  // new editing command leaves them out without a word of its own.
  std::optional<std::vector<std::uint64_t>> SelectObjects(const std::string &prompt = "选择对象:",
                                                          std::optional<ChosenFor> use = {});
  // One entity: (handent "H") or a pick; `at`, when given, receives the
  // pick's point (nullopt for a handle). A pick on nothing, or a text that
  // names no entity nor any of `keywords`, says so and asks again, and so
  // does an entity on a locked layer picked to be edited (`use` as for
  // SelectObjects). Enter, Esc and a keyword give nullopt; the keyword
  // matched is keyword(). With `misses`, a pick on nothing gives nullopt
  // too, `at` the point picked (TRIM's crossing begins there).
  std::optional<std::uint64_t> GetEntity(const std::string &prompt,
                                         const std::vector<std::string> &keywords = {},
                                         std::optional<Point3> *at = nullptr, bool misses = false,
                                         std::optional<ChosenFor> use = {});
  bool cancelled() const { return cancelled_; }
  bool enter() const { return enter_; }
  // The keyword that ended the last GetEntity ("" when none did).
  const std::string &keyword() const { return keyword_; }
  // From now on, the prompts with a base point show these entities following
  // the cursor (moved from the base point, or turned about it).
  void DragWithCursor(std::vector<std::uint64_t> handles, bool turns = false) {
    drag_ = std::move(handles);
    dragTurns_ = turns;
  }

 private:
  // The answer of a measuring prompt at which a point was picked: the
  // number measured, as text (Measure). Esc at the second point: Esc.
  CmdAnswer Measured(const CmdPrompt &prompt, const Point3 &picked);

  std::vector<std::uint64_t> drag_;
  bool dragTurns_ = false;
  CommandInterpreter &interp_;
  Document &doc_;
  bool cancelled_ = false;
  bool enter_ = false;
  std::string keyword_;
};

using HostCommandFn = std::function<void(CommandContext &)>;

// The command-line texts that name entities and points in command strings.
// "(handent \"1F\")"
std::string HandentText(std::string_view handle);
// The handle of a (handent "H") text; nullopt for any other text.
std::optional<std::uint64_t> ParseHandent(std::string_view text);
// "x,y" or "x,y,z" (blanks around the numbers allowed); nullopt otherwise.
std::optional<Point3> ParsePointText(std::string_view text);
// A point typed at a point prompt:
//   "x,y", "x,y,z"            the point;
//   "d<a"                     polar: at distance d from the origin, angle a;
//   "@dx,dy", "@dx,dy,dz"     relative to `from`;
//   "@d<a"                    relative polar: at distance d from `from`, angle a;
//   "@"                       `from` itself.
// Angles are in degrees, counter-clockwise from the X axis. `from` is the
// prompt's base point, else the last point entered. nullopt for other texts.
std::optional<Point3> ParsePointInput(std::string_view text, const Point3 &from);
// Whether `answer` (without case) is the keyword `keyword`, whose capitals
// give the shortest abbreviation ("LAyer": "la", "lay", "layer").
bool IsKeyword(std::string_view answer, std::string_view keyword);
// The command name of a typed word: without prefixes, upper case.
std::string CommandName(std::string_view word);
// The command name of a typed word with a "-" kept where it was typed among
// its prefixes ("-pan", "_-PAN": "-PAN"): the name of a command's
// command-line form, and of the aliases for it ("-P").
std::string DashedName(std::string_view word);
// A name typed at the command line without the double quotes around it, if
// it has them ("\"a b.dxf\"" gives "a b.dxf").
std::string Unquoted(std::string_view text);

class CommandInterpreter : public CommandLine {
 public:
  // With the host's commands registered.
  CommandInterpreter();
  ~CommandInterpreter() override;

  // Runs the whole string.
  Status Run(Document &doc, const std::string &text) override;
  // Runs a script file's lines as input (read as every text file is, any line
  // ends). A script started by a script runs one level deeper; past
  // kMaxScriptDepth levels (a script that starts itself) it is refused, and
  // the scripts above it go on. One run of input starts at most
  // kMaxScriptStarts scripts in all (scripts that start themselves more than
  // once would otherwise run without end); those after are refused. Each
  // limit is said once a run, however many starts it refuses.
  Status RunScript(Document &doc, const std::string &path);
  static constexpr int kMaxScriptDepth = 16;
  static constexpr int kMaxScriptStarts = 1000;

  // Registers (or replaces) a command under its name (upper case, no prefix).
  void Register(const std::string &name, HostCommandFn fn);
  // A command that may also be typed with "'" at any prompt of another
  // (ZOOM, PAN): it runs there, and the prompt is asked again, the other
  // command's state kept.
  void RegisterTransparent(const std::string &name, HostCommandFn fn);
  // A command that leaves the drawing as it is (DIST, LIST, QSAVE): it makes
  // no undo step and does not mark the drawing modified.
  void RegisterQuery(const std::string &name, HostCommandFn fn);
  bool Knows(const std::string &name) const;
  // What the running command does with the objects it asks for, unless it
  // says: a query reads them, any other command edits them.
  ChosenFor ObjectsChosenFor() const {
    return queries_.count(running_) ? ChosenFor::Reading : ChosenFor::Editing;
  }

  // Everything written on the command line, in order (also sent to the
  // application's UserInput).
  std::vector<std::string> transcript;
  // Command names run, in order (for the drawing window's history).
  std::vector<std::string> commandsRun;
  // How QSAVE and SAVE name a drawing that has no file yet, and how SAVEAS
  // names any drawing (the drawing window's Save As dialog); true when it
  // was saved. Without it the file
  // name is asked on the command line.
  std::function<bool(Document &)> saveAs;
  // How OPEN and NEW open a drawing in the drawing window (its File menu's
  // open dialog and new drawing). Without them OPEN asks the file name on
  // the command line and NEW makes an empty drawing active.
  std::function<void()> openDrawing;
  std::function<void()> newDrawing;
  // Where the alias file is; asked at each lookup, so that a changed setting
  // counts at once. Unset, or an empty path: the host's own aliases.
  std::function<std::filesystem::path()> aliasFile;
  // The command that `name` (as CommandName gives it) stands for as an
  // alias; "" when it is none.
  std::string ExpandAlias(const std::string &name);

  // Per-document state kept between commands.
  //
  // Undo is the drawing's journal (undo.h), turned on when the command line
  // first works on the document: one step per command (a whole script's
  // commands are one step), the changes made through the automation
  // interface between commands one step more. It keeps at most kUndoDepth
  // steps and kUndoBytes of saved records, or as much as a larger drawing
  // holds itself (Drawing::ownBytes).
  // Where TEXT placed its last line and how: the next line goes one line
  // below it in its style, height, angle and justification (`style` empty:
  // the current style).
  struct TextPlace {
    Point3 at, end;  // the point the line is placed by; Align and Fit: the baseline's ends
    double height = 0;
    double degrees = 0;
    TextAlignment alignment = TextAlignment::Left;
    std::string style;
  };
  struct DocState {
    explicit DocState(UndoJournal &journal) : undo(journal) {}
    UndoJournal &undo;                            // the drawing's journal
    double textAngle = 0;                         // TEXT's last angle, degrees as given
    std::optional<TextPlace> lastText;            // below TEXT's last line
    std::optional<double> offsetDistance;         // OFFSET's last distance (none: through)
    double circleRadius = 0;                      // CIRCLE's last radius (0: none yet)
    double rotateDegrees = 0;                     // ROTATE's last angle
    std::optional<Point3> lineEnd;                // where the last line or arc drawn ends
    std::string insertName;                       // INSERT's last block or file
    std::shared_ptr<UndoJournal::Dropped> oops;   // what WBLOCK or ERASE last removed
    std::shared_ptr<hostcmd::CurveIndex> curves;  // BOUNDARY's curves by place
  };
  DocState &state(Document &doc);
  // Drops the state of a closed document.
  void Forget(const Document *doc);
  // The documents whose state is kept.
  size_t documentsKept() const { return states_.size(); }

  // Used by the context.
  CmdAnswer NextAnswer(Document &doc, const CmdPrompt &prompt);
  void PushBack(const CmdAnswer &a);
  void Message(Document &doc, const std::string &text);
  // Inserts text in front of the pending input (SCRIPT).
  void InsertInput(const std::string &text);
  // Runs `word` ("'ZOOM", "'P") as typed at a prompt of the running command:
  // a transparent command runs and returns; any other is refused, said.
  void RunTransparent(Document &doc, const std::string &word);

  // Undo steps kept per document and the bytes their saved records take at
  // most (more for a larger drawing: as much as it holds).
  static constexpr size_t kUndoDepth = UndoJournal::kDefaultDepth;
  static constexpr size_t kUndoBytes = UndoJournal::kDefaultBytes;

 private:
  void RunCommand(Document &doc, const std::string &word);
  // The command that `word` names, its dashed form or an alias resolved;
  // `name` becomes its name (for an unknown one, as typed).
  std::map<std::string, HostCommandFn>::iterator Find(Document &doc, const std::string &word,
                                                      std::string &name);
  std::optional<CmdAnswer> ReadPending(bool blanks);
  // `scriptDepth` 0: typed or sent input; else the text of a script at that depth.
  Status RunText(Document &doc, const std::string &text, int scriptDepth);
  // Undo recording around a step (a command, or a whole script).
  void BeginStep(Document &doc, std::string name = {});
  void EndStep(Document &doc);
  bool InScript() const { return scriptEnd_ != std::string::npos; }
  void EndScriptStep(Document &doc);

  std::map<std::string, HostCommandFn> commands_;
  AliasFile aliases_;
  std::set<std::string> queries_;
  std::set<std::string> transparent_;
  // The command running and the prefix of the prompts of a transparent
  // command running inside it (">>").
  std::string running_;
  std::string promptPrefix_;
  std::map<const Document *, DocState> states_;
  std::string pending_;
  size_t pos_ = 0;
  std::vector<CmdAnswer> pushed_;
  int depth_ = 0;
  // Where the pending input of the running script ends (npos: no script):
  // its commands are one undo step.
  size_t scriptEnd_ = std::string::npos;
  // The scripts whose text is in the pending input: where it lies and how
  // deep each runs.
  struct ScriptText {
    size_t begin, end;
    int depth;
  };
  std::vector<ScriptText> scripts_;
  // The scripts started in this run, and whether each limit has been said.
  int scriptStarts_ = 0;
  bool depthSaid_ = false, startsSaid_ = false;
};

// Registers the host's commands (host_commands.cpp).
void RegisterHostCommands(CommandInterpreter &interp);
// LINE, CIRCLE, ARC, PLINE, RECTANG, TEXT, WIPEOUT, BOUNDARY (draw_commands.cpp).
void RegisterDrawCommands(CommandInterpreter &interp);
// MOVE, COPY, ROTATE, ERASE, OOPS, EXPLODE, OFFSET, TRIM, BREAK, PEDIT,
// DRAWORDER, UNDO, U (modify_commands.cpp).
void RegisterModifyCommands(CommandInterpreter &interp);
// ZOOM, PAN, -PAN, REGEN, REGENALL (view_commands.cpp).
void RegisterViewCommands(CommandInterpreter &interp);
// DIST, ID, LIST (inquiry_commands.cpp).
void RegisterInquiryCommands(CommandInterpreter &interp);
// LAYER, CHANGE, -OSNAP (layer_property_commands.cpp).
void RegisterLayerPropertyCommands(CommandInterpreter &interp);
// INSERT, WBLOCK (block_commands.cpp).
void RegisterBlockCommands(CommandInterpreter &interp);
// QSAVE, SAVE, SAVEAS, OPEN, NEW, SCRIPT (file_commands.cpp).
void RegisterFileCommands(CommandInterpreter &interp);
// IMAGE: Attach (a PNG, JPEG or TIFF file at a point, scale and rotation),
// ?, Detach and Path; IMAGECLIP and TRANSPARENCY (host_image.cpp).
void RegisterImageCommand(CommandInterpreter &interp);

}  // namespace varnoth::cad
