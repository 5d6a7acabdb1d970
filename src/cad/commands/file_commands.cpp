// The commands of the host's command line that open, make and save
// drawings and run scripts: QSAVE, SAVE, SAVEAS, OPEN, NEW and SCRIPT.

#include <string>

#include "cad/commands/command_line.h"
#include "cad/commands/command_prompts.h"

namespace varnoth::cad {

namespace {

// ---- QSAVE, SAVE, SAVEAS --------------------------------------------------------

// Saves the drawing under the file name typed on the command line (Enter:
// `name`).
void SaveUnderTypedName(CommandContext &ctx, const std::string &name) {
  CmdAnswer a = ctx.Ask(InputKind::String, "输入文件名 <" + name + ">:", true);
  if (a.isEsc()) return;
  std::string path = Unquoted(a.isEnter() ? name : a.text);
  Status s = path.empty() ? Fail(kHrCannotOpen) : ctx.doc().SaveAs(path);
  if (!s.ok()) ctx.Message(s.message.empty() ? "无法保存图形文件“" + path + "”。" : s.message);
}

void SaveCommand(CommandContext &ctx) {
  Document &doc = ctx.doc();
  if (!doc.FullName().empty()) {
    if (Status s = doc.Save(); !s.ok())
      ctx.Message(s.message.empty() ? "无法保存图形文件“" + doc.FullName() + "”。" : s.message);
    return;
  }
  // A new drawing: named through the window's Save As, else on the command line.
  if (auto &hook = ctx.interpreter().saveAs) {
    hook(doc);
    return;
  }
  SaveUnderTypedName(ctx, doc.Name());
}

// SAVEAS: the window's Save As, else the file name on the command line.
void SaveAsCommand(CommandContext &ctx) {
  Document &doc = ctx.doc();
  if (auto &hook = ctx.interpreter().saveAs) {
    hook(doc);
    return;
  }
  SaveUnderTypedName(ctx, doc.FullName().empty() ? doc.Name() : doc.FullName());
}

// ---- OPEN, NEW ------------------------------------------------------------------

// OPEN: the window's open dialog, else the file name on the command line.
void OpenCommand(CommandContext &ctx) {
  if (auto &hook = ctx.interpreter().openDrawing) {
    hook();
    return;
  }
  CmdAnswer a = ctx.Ask(InputKind::String, "输入要打开的图形文件名:", true);
  if (!a.isText()) return;
  std::string path = ctx.doc().application().FileToRead(Unquoted(a.text));
  // A failure is already on the command line.
  (void)ctx.doc().application().GetDocuments().Open(path);
}

// NEW: the window's new drawing, else a new empty drawing made active.
void NewCommand(CommandContext &ctx) {
  if (auto &hook = ctx.interpreter().newDrawing) {
    hook();
    return;
  }
  (void)ctx.doc().application().GetDocuments().Add();
}

// ---- SCRIPT ---------------------------------------------------------------------

void ScriptCommand(CommandContext &ctx) {
  auto file = AskText(ctx, "输入脚本文件名:", true);
  if (!file) return;
  std::string path = ctx.doc().application().FileToRead(Unquoted(TrimS(*file)));
  if (path.empty()) return;
  ctx.interpreter().RunScript(ctx.doc(), path);
}

}  // namespace

void RegisterFileCommands(CommandInterpreter &interp) {
  interp.RegisterQuery("QSAVE", SaveCommand);
  interp.RegisterQuery("SAVE", SaveCommand);
  interp.RegisterQuery("SAVEAS", SaveAsCommand);
  interp.RegisterQuery("OPEN", OpenCommand);
  interp.RegisterQuery("NEW", NewCommand);
  interp.Register("SCRIPT", ScriptCommand);
}

}  // namespace varnoth::cad
