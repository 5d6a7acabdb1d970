#pragma once

// Reading ASCII DXF files (R12 to R2018) into a Drawing. Binary DXF and DWG
// files are refused with a message naming the file; a damaged file gives a
// message with the line number. Errors are thrown as DxfError.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "cad/model/drawing.h"

namespace varnoth::cad {

std::unique_ptr<Drawing> readDxf(const std::filesystem::path &path);
std::unique_ptr<Drawing> readDxf(std::string_view bytes, const std::string &name);

}  // namespace varnoth::cad
