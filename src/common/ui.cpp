#include "common/ui.h"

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

std::string FolderFault(const std::filesystem::path &folder, std::filesystem::file_status status,
                        std::error_code error) {
  namespace fs = std::filesystem;
  if (fs::is_directory(status)) return {};
  if (fs::exists(status)) return "不是目录：" + folder.string();
  // Absent, or a part of the path is a file: nothing of that name is there.
  if (!error || status.type() == fs::file_type::not_found) return "目录不存在：" + folder.string();
  using std::errc;
  const std::string why = error == errc::permission_denied || error == errc::operation_not_permitted
                              ? "没有权限"
                          : error == errc::too_many_symbolic_link_levels ? "链接绕成了一个圈"
                          : error == errc::filename_too_long             ? "路径太长"
                                                                         : error.message();
  return "无法读取目录（" + why + "）：" + folder.string();
}

bool FolderOrSay(UiServices &ui, const std::filesystem::path &folder) {
  std::error_code ec;
  const auto status = std::filesystem::status(folder, ec);
  const std::string fault = FolderFault(folder, status, ec);
  if (fault.empty()) return true;
  ui.messageBox(fault, "错误", MsgIcon::Stop);
  return false;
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
