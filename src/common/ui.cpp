#include "common/ui.h"

#include <filesystem>

#include "common/chosen_path.h"
#include "common/fields.h"

namespace varnoth {

std::string ChosenPath(const std::string &answer) {
  const std::string trimmed = TrimBlanks(answer);
  if (trimmed.empty() || trimmed.size() == answer.size()) return trimmed;
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::path(answer), ec)) return answer;
  return trimmed;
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

std::vector<std::string> ScriptedUi::fileDialog(const FileDialogRequest &request) {
  fileRequests.push_back(request);
  if (fileAnswers.empty()) return {};
  auto r = fileAnswers.front();
  fileAnswers.pop_front();
  return r;
}

std::string ScriptedUi::pickFolder(const std::string &prompt) {
  folderPrompts.push_back(prompt);
  if (folderAnswers.empty()) return {};
  auto r = folderAnswers.front();
  folderAnswers.pop_front();
  return r;
}

void ScriptedUi::openInEditor(const std::string &path) { opened.push_back(path); }

void ScriptedUi::openWithDesktop(const std::string &pathOrUrl) { opened.push_back(pathOrUrl); }

bool ScriptedUi::keyIsDown() {
  ++polls_;
  if (escWaiting) {
    escWaiting = false;
    return true;
  }
  return escAfterPolls >= 0 && polls_ > escAfterPolls;
}

}  // namespace varnoth
