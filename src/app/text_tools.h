#pragma once

// Text-file tools: the duplicate finder, line numbering, the folder file
// list and the file merge. The functions here work on lines and files only;
// the menu commands that ask the user and show the results are declared at
// the end of this header.
//
// Lines handled here are the files' own bytes (GBK in practice): the tools
// copy lines unchanged, so they never convert them. A line never holds its
// line end.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/chosen_path.h"

namespace varnoth {

class Session;

// ---------------------------------------------------------------------------
// Duplicate finder

enum class DuplicateKeyMode {
  WholeLine,    // the whole line, trailing blanks ignored
  FirstColumn,  // the first blank-separated field of the trimmed line, cut to 30 characters
};

// Width of a key in the report: shorter keys are filled up with blanks.
inline constexpr int kDuplicateKeyWidth = 30;

// The comparison key of one line (GBK bytes).
std::string DuplicateKey(std::string_view line, DuplicateKeyMode mode);

struct DuplicateReport {
  // One line per key found on more than one line, in the order of the key's
  // first line: the key filled to 30 characters, "数据重复" and the numbers
  // of its lines, "A1                            数据重复 第1、3、4行" (GBK).
  // The report grows with the input, not with the pairs of equal lines.
  std::vector<std::string> lines;
  // The pairs of equal lines: a key found k times counts k(k-1)/2.
  std::int64_t count = 0;
};

DuplicateReport FindDuplicates(const std::vector<std::string> &lines, DuplicateKeyMode mode);

// ---------------------------------------------------------------------------
// Line numbering: the line number filled to 5 characters, three blanks, the line.

std::vector<std::string> NumberLines(const std::vector<std::string> &lines);

// ---------------------------------------------------------------------------
// Folder file list

// True when `path` ends with `ending`, both compared upper-cased after the
// ending is trimmed. "*.*" and an empty ending match every path.
bool EndingMatches(std::string_view path, std::string_view ending);

// The folder prefix of the list: the folder with one trailing separator.
std::string FolderPrefix(const std::string &folder);

// The ordinary files of `folder` from its listing (no sub-folders, no hidden
// files, not recursive) whose path ends with `ending`, each as prefix + name,
// sorted by name. The entries whose path ends so but that are no files
// (PlainFileNames) go into `leftOut`, when given, each named by its path.
std::vector<std::string> ListFolderFiles(const std::string &folder, const FolderEntries &entries,
                                         std::string_view ending,
                                         std::vector<LeftOutFile> *leftOut = nullptr);

// ---------------------------------------------------------------------------
// Merge

struct MergeResult {
  std::vector<std::string> lines;             // every line of every file read, in order
  std::vector<std::filesystem::path> unread;  // files that could not be read
};

// Reads the lines of each file in order. An empty file adds nothing. A file
// that cannot be read is listed in `unread`; with stopAtFailure the merge
// ends there, otherwise it goes on with the next file.
MergeResult MergeFiles(const std::vector<std::filesystem::path> &files, bool stopAtFailure = false);

// The lines of a file as bytes; throws FileError when it cannot be read.
std::vector<std::string> ReadByteLines(const std::filesystem::path &path);
// Writes lines as they are, each ended by CR LF, replacing the file atomically.
void WriteByteLines(const std::filesystem::path &path, const std::vector<std::string> &lines);

// ---------------------------------------------------------------------------
// The menu commands. Each ends silently on Cancel or an empty file name.

// 文件 > 打开文本文件: a chosen text file in the editor.
void opentextfile_Click(Session &session);
// 文件 > 新建文本文件: a new, empty text file in the work folder, in the editor.
void newfiles_Click(Session &session);
// 工具 > 查重复数据: duplicate lines of a data file into the result file watch.txt.
void checkshu_Click(Session &session);
// 工具 > 注记行序号: the lines of a file numbered into the result file watch.txt.
void setnumber_Click(Session &session);
// 工具 > 生成文件路径列表 [选择目录]: a folder's files listed into the result file.
void shengchengfilespath_Click(Session &session);
// 工具 > 文件合并(批量): chosen files merged into the result file.
void addfilepl_Click(Session &session);

class CommandRegistry;
// Registers the six commands above under their procedure names.
void RegisterTextTools(CommandRegistry &registry);

}  // namespace varnoth
