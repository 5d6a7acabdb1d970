#pragma once

// The program's commands over a test session: every procedure registered
// under its name and described with its menu caption, and a hidden
// spreadsheet for the procedures that write to one.

#include <string>

#include "app/command_table.h"
#include "app/shell_commands.h"
#include "office/workbook.h"
#include "session_host.h"

namespace varnoth::test {

struct ProgramHost : SessionHost {
  CommandRegistry registry;
  office::Application excel;
  explicit ProgramHost(const std::string &prefix, bool running = true)
      : SessionHost(prefix, running) {
    DescribeTableCommands(registry);
    RegisterAllCommands(registry, [] {});
    session.commands = &registry;
    excel.AddWorkbook();
    excel.Visible = false;
    session.excelApp = &excel;
  }
};

}  // namespace varnoth::test
