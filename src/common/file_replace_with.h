#pragma once

// Replacing a file by bytes made while they are written, too many to hold at
// once (a drawing of hundreds of megabytes rewritten as it is read): the same
// safe replacement as ReplaceFile (common/file_replace.h), the bytes going to
// a temporary file beside the file as they come.

#include <filesystem>
#include <functional>
#include <string_view>

#include "common/file_replace.h"

namespace varnoth {

// `make` is called once with a function that writes the next piece. When
// `make` throws, nothing is replaced or left behind (a device excepted, which
// has taken what came before) and the exception goes on to the caller.
using PieceWriter = std::function<void(std::string_view)>;
[[nodiscard]] FileReplace ReplaceFileWith(const std::filesystem::path &path,
                                          const std::function<void(const PieceWriter &)> &make,
                                          bool sync = true);

// WriteBytes (common/textfile.h) for bytes made while they are written:
// FileError when the file cannot be written; an exception from `make`
// leaves the file as it was.
void WriteBytesWith(const std::filesystem::path &path,
                    const std::function<void(const PieceWriter &)> &make);

}  // namespace varnoth
