#include "common/ui.h"

#include <algorithm>
#include <filesystem>

#include "common/chosen_path.h"

namespace varnoth {

std::string ChosenPath(const std::string &answer) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = answer.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  const std::string trimmed = answer.substr(first, answer.find_last_not_of(kSpace) - first + 1);
  if (trimmed.size() == answer.size()) return trimmed;
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::path(answer), ec)) return answer;
  return trimmed;
}

namespace {

// Why the system would not look at a path, as the listing's words say it.
std::string AccessFault(std::error_code error) {
  using std::errc;
  return error == errc::permission_denied || error == errc::operation_not_permitted ? "没有权限"
         : error == errc::too_many_symbolic_link_levels ? "链接绕成了一个圈"
         : error == errc::filename_too_long             ? "路径太长"
                                                        : error.message();
}

}  // namespace

std::string FolderFault(const std::filesystem::path &folder, std::filesystem::file_status status,
                        std::error_code error) {
  namespace fs = std::filesystem;
  if (fs::is_directory(status)) return {};
  if (fs::exists(status)) return "不是目录：" + folder.string();
  // Absent, or a part of the path is a file: nothing of that name is there.
  if (!error || status.type() == fs::file_type::not_found) return "目录不存在：" + folder.string();
  return "无法读取目录（" + AccessFault(error) + "）：" + folder.string();
}

std::string FileFault(std::filesystem::file_status status, std::error_code error, bool link) {
  namespace fs = std::filesystem;
  if (fs::is_regular_file(status) || fs::is_directory(status)) return {};
  if (status.type() == fs::file_type::not_found)
    return link ? "链接指向的文件不存在" : "文件不存在";
  if (error) return AccessFault(error);
  return "是设备或管道，不是普通文件";
}

std::optional<FolderEntries> ListFolder(const std::filesystem::path &folder, std::string &fault) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto status = fs::status(folder, ec);
  fault = FolderFault(folder, status, ec);
  if (!fault.empty()) return std::nullopt;
  FolderEntries entries;
  if (g_listFolderHook) ec = g_listFolderHook(folder, 0);
  if (!ec) {
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      entries.push_back(*it);
      if (g_listFolderHook && (ec = g_listFolderHook(folder, entries.size()))) break;
    }
  }
  if (!ec) return entries;
  // Gone or replaced since it was looked at: said as status would say it.
  const bool gone = ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
  fault = FolderFault(folder,
                      fs::file_status(gone ? fs::file_type::not_found : fs::file_type::none), ec);
  return std::nullopt;
}

std::optional<FolderEntries> ListFolderOrSay(UiServices &ui, const std::filesystem::path &folder) {
  std::string fault;
  std::optional<FolderEntries> entries = ListFolder(folder, fault);
  if (!entries) ui.messageBox(fault, "错误", MsgIcon::Stop);
  return entries;
}

bool FolderOrSay(UiServices &ui, const std::filesystem::path &folder) {
  return ListFolderOrSay(ui, folder).has_value();
}

std::vector<std::string> PlainFileNames(const FolderEntries &entries,
                                        std::vector<LeftOutFile> *leftOut) {
  std::vector<std::string> names;
  const std::size_t leftBefore = leftOut ? leftOut->size() : 0;
  for (const auto &entry : entries) {
    std::string name = entry.path().filename().string();
    if (name.empty() || name.front() == '.') continue;  // hidden files
    std::error_code ec;
    if (entry.is_regular_file(ec)) {  // as the listing gave it, or its link's file
      names.push_back(std::move(name));
      continue;
    }
    const std::filesystem::file_status status = entry.status(ec);
    std::error_code linkError;
    std::string why = FileFault(status, ec, entry.is_symlink(linkError));
    if (leftOut && !why.empty()) leftOut->push_back({std::move(name), std::move(why)});
  }
  std::sort(names.begin(), names.end());
  if (leftOut)
    std::sort(leftOut->begin() + static_cast<std::ptrdiff_t>(leftBefore), leftOut->end(),
              [](const LeftOutFile &a, const LeftOutFile &b) { return a.name < b.name; });
  return names;
}

std::vector<std::string> UiServices::fileDialog(const FileDialogRequest &request) {
  std::vector<std::string> chosen;
  for (const std::string &answer : showFileDialog(request))
    if (std::string path = ChosenPath(answer); !path.empty()) chosen.push_back(std::move(path));
  return chosen;
}

std::string UiServices::pickFolder(const std::string &prompt) {
  return ChosenPath(showFolderPicker(prompt));
}

MsgResult ScriptedUi::messageBox(const std::string &text, const std::string &title, MsgIcon icon,
                                 MsgButtons buttons, MsgDefault defaultButton) {
  messages.push_back({text, title, icon, buttons, defaultButton});
  if (!msgAnswers.empty()) {
    MsgResult r = msgAnswers.front();
    msgAnswers.pop_front();
    return r;
  }
  switch (buttons) {
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
      return MsgResult::Yes;
    case MsgButtons::AbortRetryIgnore:
      return MsgResult::Abort;
    case MsgButtons::RetryCancel:
      return MsgResult::Retry;
    default:
      return MsgResult::Ok;
  }
}

std::optional<std::string> ScriptedUi::inputBox(const std::string &prompt, const std::string &,
                                                const std::string &) {
  inputPrompts.push_back(prompt);
  if (inputAnswers.empty()) return std::nullopt;
  auto r = inputAnswers.front();
  inputAnswers.pop_front();
  return r;
}

std::vector<std::string> ScriptedUi::showFileDialog(const FileDialogRequest &request) {
  fileRequests.push_back(request);
  if (fileAnswers.empty()) return {};
  auto r = fileAnswers.front();
  fileAnswers.pop_front();
  return r;
}

std::string ScriptedUi::showFolderPicker(const std::string &prompt) {
  folderPrompts.push_back(prompt);
  if (folderAnswers.empty()) return {};
  auto r = folderAnswers.front();
  folderAnswers.pop_front();
  return r;
}

void ScriptedUi::openInEditor(const std::string &path, ShownFile shown) {
  opened.push_back(path);
  openedAs.push_back(shown);
}

void ScriptedUi::openWithDesktop(const std::string &pathOrUrl) {
  opened.push_back(pathOrUrl);
  openedAs.push_back(ShownFile::Written);
}

bool ScriptedUi::keyIsDown() {
  ++polls_;
  if (escWaiting) {
    escWaiting = false;
    return true;
  }
  return escAfterPolls >= 0 && polls_ > escAfterPolls;
}

}  // namespace varnoth
