#pragma once

// The prompts and small pieces the host's commands share (the files
// *_commands.cpp, host_image.cpp): how a command asks for points, texts,
// numbers and a base point, and how it reads what was typed. Not for use
// outside the host's commands.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/automation/host_internal.h"
#include "cad/commands/command_line.h"
#include "cad/model/drawing.h"

namespace varnoth::cad {

inline Entity *EntityOf(Drawing &d, std::uint64_t h) {
  return dynamic_cast<Entity *>(d.handleToObject(h));
}

// A typed answer without the blanks and tabs around it.
inline std::string TrimS(const std::string &s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

inline double Distance(const Point3 &a, const Point3 &b) {
  return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) +
                   (b.z - a.z) * (b.z - a.z));
}

// A keyword answer or, with `blanks`, a free text that runs to Enter (a
// text's contents, a file or block name); "" for Enter, nullopt for Esc.
// `kind` is Real or Integer where the answer is read as a number unless it is
// a keyword (a distance, a count, a colour number).
inline std::optional<std::string> AskText(CommandContext &ctx, const CmdPrompt &prompt) {
  CmdAnswer a = ctx.Ask(prompt);
  if (a.isEsc()) return std::nullopt;
  if (a.isEnter()) return std::string();
  return a.text;
}
inline std::optional<std::string> AskText(CommandContext &ctx, const std::string &prompt,
                                          bool blanks = false,
                                          InputKind kind = InputKind::Keyword) {
  return AskText(ctx, CmdPrompt{kind, prompt, blanks, std::nullopt, {}});
}

// A number above zero (a height, a scale): Enter gives `def`; zero, a
// negative number or one beyond the range of numbers is refused with CAD's
// words and asked again. nullopt for Esc (or Enter with no default).
std::optional<double> AskPositive(CommandContext &ctx, const std::string &prompt,
                                  std::optional<double> def, Measure m = Measure::None,
                                  std::optional<Point3> base = {});

// The edits of a running command that its 放弃(U) takes back one by one
// (TRIM's trims, PEDIT's edits): each is where its changes begin in the
// command's undo step. A command that a program's command sends as part of
// its own step takes no U and keeps no places.
class CommandEdits {
 public:
  explicit CommandEdits(Drawing &d)
      : journal_(d.journal()), undoable_(journal_.recording() && journal_.nesting() <= 1) {}
  // Where the next edit begins.
  size_t begin() { return undoable_ ? journal_.rollbackPoint() : 0; }
  // The edit begun at `mark` changed the drawing.
  void done(size_t mark) {
    if (undoable_) marks_.push_back(mark);
  }
  // Takes back the last edit, said on the command line when none is left or
  // it cannot be; false when none was taken back.
  bool undo(CommandContext &ctx) {
    if (marks_.empty()) {
      ctx.Message("命令已完全放弃。");
      return false;
    }
    const bool back = journal_.rollback(marks_.back());
    marks_.pop_back();
    if (!back) ctx.Message("无法放弃。");
    return back;
  }

 private:
  UndoJournal &journal_;
  bool undoable_;
  std::vector<size_t> marks_;
};

// The columns a UTF-8 text takes on the command line, whose font gives each
// Chinese (wide) character two columns.
int TextColumns(std::string_view text);
// `text` filled with blanks to `width` columns, with one blank at least.
std::string Column(const std::string &text, int width);

// Points one after another, `first` and then `next` (from the point before,
// the points taken so far shown joined), until Enter; with `close`, the
// keyword Close after two points ends them and sets it. Esc gives nullopt:
// the command makes nothing of the points, save where `keptAtEsc` says that
// those taken are finished work (PLINE's segments), given then as at Enter.
std::optional<std::vector<Point3>> AskPoints(CommandContext &ctx, const std::string &first,
                                             const std::string &next, bool *close,
                                             bool keptAtEsc = false);

// The base point of MOVE and COPY, or their displacement: Enter or 位移(D)
// asks "指定位移 <0,0,0>:" and gives the displacement, with `displacement`
// set. nullopt after Esc.
std::optional<Point3> AskBaseOrDisplacement(CommandContext &ctx, bool &displacement);

}  // namespace varnoth::cad
