#pragma once

// The commands of the window hello over Hello's result files: coordinate
// table, height-adjustment input, orientation-point rename, traverse list,
// precision statistics and print files. They read the window's boxes through
// HelloBoxes; the window and the command runner both drive them.

#include <string>

#include "traverse/traverse_editor_commands.h"

namespace varnoth::traverse {

// The boxes of the window the commands read.
struct HelloBoxes {
  std::string planePath;   // Text2(0)
  std::string heightPath;  // Text2(1)
  std::string height1;     // Text7
  std::string height2;     // Text8
  std::string knownFile;   // Text25
};

// The one file chosen in an open dialog, trimmed; empty when cancelled.
std::string ChooseFile(TraverseContext &ctx, const std::string &title, const std::string &filter);

void hello_Command8_Click(TraverseContext &ctx, HelloBoxes &boxes);
void hello_Command7_Click(TraverseContext &ctx, HelloBoxes &boxes);
void hello_Command60_Click(TraverseContext &ctx, HelloBoxes &boxes);
void hello_Command19_Click(TraverseContext &ctx);
void hello_Command14_Click(TraverseContext &ctx);
void hello_Command15_Click(TraverseContext &ctx);

}  // namespace varnoth::traverse
