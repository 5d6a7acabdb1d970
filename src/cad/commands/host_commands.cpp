// The registration of every command of the host's command line. The
// commands live by family: draw_commands.cpp, modify_commands.cpp,
// view_commands.cpp, inquiry_commands.cpp, layer_property_commands.cpp,
// block_commands.cpp, file_commands.cpp, host_image.cpp and host_plot.cpp;
// the prompts they share are in command_prompts.h.

#include <string>
#include <vector>

#include "cad/commands/command_line.h"
#include "cad/commands/host_plot.h"

namespace varnoth::cad {

namespace {

// A command of another program (CASS): reported unknown, its answers taken.
HostCommandFn Foreign(const std::string &name, std::vector<bool> answers) {
  return [name, answers](CommandContext &ctx) {
    ctx.Message("未知命令“" + name + "”。按 F1 查看帮助。");
    for (bool blanks : answers) {
      CmdAnswer a = ctx.Ask(InputKind::String, "", blanks);
      if (a.isEsc()) return;
    }
  };
}

}  // namespace

void RegisterHostCommands(CommandInterpreter &interp) {
  RegisterDrawCommands(interp);
  RegisterModifyCommands(interp);
  RegisterViewCommands(interp);
  RegisterInquiryCommands(interp);
  RegisterLayerPropertyCommands(interp);
  RegisterBlockCommands(interp);
  RegisterFileCommands(interp);
  RegisterPlotCommand(interp);
  RegisterImageCommand(interp);
  // CASS's own commands and the answers each takes (true: a text answer with blanks).
  interp.Register("LASTTOCENTER", Foreign("LASTTOCENTER", {}));
  interp.Register("GBBLC1", Foreign("GBBLC1", {}));
  interp.Register("BMSB", Foreign("BMSB", {}));
  interp.Register("LINEWIDTH", Foreign("LINEWIDTH", {false, false, false}));
  interp.Register("DD", Foreign("DD", {false, false, false, true}));
}

}  // namespace varnoth::cad
