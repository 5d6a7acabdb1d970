#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace varnoth {

class UiServices;

// A path a file dialog or the folder picker gave back, as commands use it:
// the path as chosen when something of that name exists (a folder
// "sheets " is not the folder "sheets"), else the answer without blanks and
// tabs at either end (a typed answer). An answer of blanks and tabs only names
// nothing and gives "", as a cancel does. UiServices passes every answer of
// its dialogs through it.
std::string ChosenPath(const std::string &answer);

// A folder's entries as the system lists them ("." and ".." left out).
using FolderEntries = std::vector<std::filesystem::directory_entry>;

// The one listing of a folder job's folder: its entries; nullopt, with
// `fault` what is said of it, when it is no folder (FolderFault) or cannot be
// listed whole, because opening it or a later step of the listing fails:
// "无法读取目录（没有权限）：…", or the system's reason when it is not
// permission. A folder listed in part gives nothing, never a part.
std::optional<FolderEntries> ListFolder(const std::filesystem::path &folder, std::string &fault);
// ListFolder for a folder job: a fault is said in a message box (title
// "错误", stop icon) and gives nullopt; the job then does nothing.
std::optional<FolderEntries> ListFolderOrSay(UiServices &ui, const std::filesystem::path &folder);
// ListFolderOrSay for a job that takes nothing from the listing (its files
// are written there, or read by name): whether the job goes on.
bool FolderOrSay(UiServices &ui, const std::filesystem::path &folder);
// Called, when set, by ListFolder before it opens the listing (`listed` 0)
// and after each entry it takes (`listed` entries so far); an error it gives
// is taken as the listing's own failure at that step. Lets a test fail a
// listing whoever runs it (root reads every folder).
inline std::error_code (*g_listFolderHook)(const std::filesystem::path &folder,
                                           std::size_t listed) = nullptr;
// A file of a folder's listing that a job leaves out of its list, and why
// (FileFault), as the job's message names it.
struct LeftOutFile {
  std::string name;
  std::string why;
  bool operator==(const LeftOutFile &) const = default;
};
// The names of the plain files among `entries` (links followed), hidden
// files (names beginning with ".") left out, sorted. Folders (and links to
// them) are passed over, as hidden files are; every other entry is no file
// a job can take, and goes into `leftOut`, when given, with why, sorted by
// name: a link to nothing, a link loop, one the program may not look at
// (a link into a folder it may not read), a pipe or a device.
std::vector<std::string> PlainFileNames(const FolderEntries &entries,
                                        std::vector<LeftOutFile> *leftOut = nullptr);
// Why an entry of a listing is no plain file, from what std::filesystem::status
// gave for it and whether the entry is a link: "链接指向的文件不存在",
// "文件不存在" (gone since it was listed), "是设备或管道，不是普通文件", or
// the reason FolderFault gives ("没有权限", "链接绕成了一个圈", …); empty
// for a plain file or a folder.
std::string FileFault(std::filesystem::file_status status, std::error_code error, bool link);
// What ListFolder says of a folder, from what std::filesystem::status gave
// for it (or from the error of a listing that failed): "目录不存在：…",
// "不是目录：…", or, when the program may not look (a parent it may not
// read, a folder it may not list), "无法读取目录（没有权限）：…"; empty for a
// folder.
std::string FolderFault(const std::filesystem::path &folder, std::filesystem::file_status status,
                        std::error_code error);

}  // namespace varnoth
