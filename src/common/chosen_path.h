#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace varnoth {

class UiServices;

// A path a file dialog or the folder picker gave back, as commands use it:
// the path as chosen when something of that name exists (a folder
// "sheets " is not the folder "sheets"), else the answer without blanks and
// tabs at either end (a typed answer). An answer of blanks and tabs only names
// nothing and gives "", as a cancel does. UiServices passes every answer of
// its dialogs through it.
std::string ChosenPath(const std::string &answer);

// Whether the folder a folder job was given is a folder; when it is not, says
// so naming it (FolderFault), and the job does nothing.
bool FolderOrSay(UiServices &ui, const std::filesystem::path &folder);
// What FolderOrSay says of a folder, from what std::filesystem::status gave
// for it: "目录不存在：…", "不是目录：…", or, when the program may not look
// (a parent it may not read), "无法读取目录（没有权限）：…"; empty for a folder.
std::string FolderFault(const std::filesystem::path &folder, std::filesystem::file_status status,
                        std::error_code error);

}  // namespace varnoth
