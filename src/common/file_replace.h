#pragma once

// Replacing a file's contents safely. The bytes go to a temporary file beside
// the file that is replaced, are flushed to the disk, take the old file's
// permissions and are renamed into place, so a failure never leaves half a
// file where the user's file was. A read-only file is refused (its owner made
// it so, whoever runs the program), a symbolic link is written through to the
// file it names and stays a link (links in a loop are refused and stay), a
// folder of that name is refused, a character device (/dev/null) is written
// into as it is, and anything else (a pipe, a socket, a block device) is
// refused without waiting for it.

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnoth {

struct FileReplace {
  enum class Outcome { Replaced, Folder, ReadOnly, Failed };
  Outcome outcome = Outcome::Replaced;
  // The error number of the first step that failed (Failed only).
  int error = 0;
  // Whether there was a file before: when the replacement fails it is unchanged.
  bool existed = false;
  bool ok() const { return outcome == Outcome::Replaced; }
};

// Replaces the file `path` names by `bytes`. `sync` false leaves flushing to
// the disk to the caller (many small files in a row, see SyncFileSystem).
[[nodiscard]] FileReplace ReplaceFile(const std::filesystem::path &path, std::string_view bytes,
                                      bool sync = true);
// The same for bytes made in pieces, written one after another.
[[nodiscard]] FileReplace ReplaceFile(const std::filesystem::path &path,
                                      std::span<const std::string_view> pieces, bool sync = true);
// The same for bytes made while they are written, too many to hold at once (a
// drawing of hundreds of megabytes rewritten as it is read): `make` is called
// once with a function that writes the next piece, and the pieces go to the
// temporary file as they come. When `make` throws, nothing is replaced or
// left behind (a device excepted, which has taken what came before) and the
// exception goes on to the caller.
using PieceWriter = std::function<void(std::string_view)>;
[[nodiscard]] FileReplace ReplaceFileWith(const std::filesystem::path &path,
                                          const std::function<void(const PieceWriter &)> &make,
                                          bool sync = true);

// Replaces several files that belong together: every file's bytes are
// written beside it first, and only when all of them are on the disk are they
// renamed into place, so a failure (a full disk, a read-only file) changes
// none of them. The outcome of the first file that failed, its index in
// `*failed`.
[[nodiscard]] FileReplace ReplaceFiles(
    const std::vector<std::pair<std::filesystem::path, std::string>> &files,
    std::size_t *failed = nullptr);

// The file a path names after following its symbolic links (the path itself
// when it is no link). Links that lead round in a circle, or on for more
// than forty links, name no file: `*error` is then ELOOP (else 0).
std::filesystem::path LinkTarget(const std::filesystem::path &path, int *error = nullptr);

// Why a file could not be written, in words ("磁盘已满", "没有写入权限", ...).
std::string WriteFailureReason(int error);
// Why a replacement failed, in words: "文件是只读的" for a file its owner made
// read-only, else the reason of its error number.
std::string ReplaceFailureReason(const FileReplace &r);

}  // namespace varnoth
