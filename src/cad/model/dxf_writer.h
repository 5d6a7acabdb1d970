#pragma once

// Writing a Drawing as ASCII DXF in its version and code page. Every record
// is written with all its groups in stored order.

#include <filesystem>
#include <string>
#include <vector>

#include "cad/model/drawing.h"

namespace varnoth::cad {

// The DXF text of the drawing.
std::string writeDxf(const Drawing &d);
// The same text in pieces, one after another (a large drawing's entities are
// written in parts, which are not copied together).
std::vector<std::string> writeDxfPieces(const Drawing &d);
// The text of groups as the drawing's writer writes them.
std::string writeDxfGroups(const Drawing &d, const Pairs &pairs);
// The same into `text`, whose room is used again.
void writeDxfGroups(const Drawing &d, const Pairs &pairs, std::string &text);
// Writes the drawing to a temporary file beside `path` and renames it into
// place. A symbolic link is written through to its target; an existing file
// keeps its permissions. A read-only file or a folder of that name is
// refused. Throws DxfError saying why (and that the old file is unchanged),
// leaving any existing file untouched.
void saveDxf(const Drawing &d, const std::filesystem::path &path);

}  // namespace varnoth::cad
