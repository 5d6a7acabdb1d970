#pragma once

// How a command writes its files. Every write goes through ReplaceFile
// (common/file_replace.h); when it fails the person is told at once, in the
// command's own words followed by why the file could not be written, and the
// command gets false back so that it ends there: no message of success can
// come after a write that failed.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/file_replace.h"
#include "common/ui.h"

namespace varnoth {

// The box a command shows when its file cannot be written. An empty text
// stands for "无法写入文件：" and the file.
struct WriteFailureBox {
  std::string text;
  std::string title = "错误";
  MsgIcon icon = MsgIcon::Stop;
};

// A failed write as the box says it: the command's words, a line naming the
// file (left out when the words name it already), and the reason:
//   "Err:75 路径/文件访问错误\n文件：/w/a.DAT\n磁盘已满"
//   "无法写入文件：/w/watch.txt\n文件是只读的"
std::string WriteFailureText(std::string_view words, const std::filesystem::path &path,
                             std::string_view reason);

// Writes `bytes` to `path`; false after the box when the file could not be
// written (the file is then as it was).
[[nodiscard]] bool WriteOrSay(UiServices &ui, const std::filesystem::path &path,
                              std::string_view bytes, const WriteFailureBox &box = {});
// The same for text lines, written as the program writes its text files
// (GBK, CR LF). A line holding a character GBK lacks ("²", "䶮") is a failure
// too, said with the first such line: the program's own data must come back
// as written.
[[nodiscard]] bool WriteOrSay(UiServices &ui, const std::filesystem::path &path,
                              const std::vector<std::string> &lines,
                              const WriteFailureBox &box = {});
// The same for lines made while they are written, too many to hold at once
// (the points of a drawing of hundreds of megabytes): `make` is called once
// with a function that takes the next line, and the lines go to the file's
// temporary copy as they come (ReplaceFileWith). When `make` throws, or a
// line holds a character GBK lacks, no file is left: the old one stays as it
// was and no temporary copy remains. Whatever `make` throws goes on to the
// caller. The lines are made even when the file cannot be written, so that a
// fault in them is told before the file's, as when they were made first.
using LineSink = std::function<void(std::string_view)>;
[[nodiscard]] bool WriteLinesOrSay(UiServices &ui, const std::filesystem::path &path,
                                   const std::function<void(const LineSink &)> &make,
                                   const WriteFailureBox &box = {});
// The same for bytes made while they are written (a drawing rewritten as it
// is read): `make` is called once with a function that takes the next
// piece, and the pieces go to the file's temporary copy as they come. When
// `make` throws, no file is left and the exception goes on to the caller;
// it is called even when the file cannot be written, so that a fault in
// what it makes is told before the file's.
[[nodiscard]] bool WritePiecesOrSay(UiServices &ui, const std::filesystem::path &path,
                                    const std::function<void(const PieceWriter &)> &make,
                                    const WriteFailureBox &box = {});
// The writer of every file that holds text copied from a drawing (its notes,
// names and codes): as WriteOrSay, but a character GBK lacks is written as
// "?", as a code-page write of the old Basic did, and the rest kept, so that
// one note such as "25.2²" never costs the whole file.
[[nodiscard]] bool WriteDrawingTextOrSay(UiServices &ui, const std::filesystem::path &path,
                                         const std::vector<std::string> &lines,
                                         const WriteFailureBox &box = {});

// Several files that belong together (a set of level files, a report with
// its scratch files): either all are replaced or, when one cannot be
// written, none of them changes and the box names the one that failed.
// `files` pairs each path with its bytes.
[[nodiscard]] bool WriteAllOrSay(
    UiServices &ui, const std::vector<std::pair<std::filesystem::path, std::string>> &files,
    const WriteFailureBox &box = {});

// The lines as the program writes a text file: GBK with CR LF. Throws
// ConversionError for a character GBK lacks.
std::string GbkFileBytes(const std::vector<std::string> &lines);

// The text in GBK, each character GBK lacks written as "?" (the text is
// UTF-8, as every text inside the program is; bytes that are no UTF-8 are a
// "?" too), in one pass over the text. `questionMarks`, when given, receives
// how many characters were written as "?".
std::string Utf8ToGbkOrQuestion(std::string_view utf8, std::size_t *questionMarks = nullptr);

}  // namespace varnoth
