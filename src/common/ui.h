#pragma once

// User-interface services: everything a command or a library function needs
// of the person at the screen. The program supplies a Qt implementation;
// tests and the headless command runner supply a scripted one (ScriptedUi).

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace varnoth {

enum class MsgIcon { None, Stop, Question, Exclamation, Information };
enum class MsgButtons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class MsgResult { Ok, Cancel, Abort, Retry, Ignore, Yes, No };
// The button of a message box that Enter presses, counted in the box's own
// order (Yes, No, Cancel; Abort, Retry, Ignore; Ok, Cancel; ...). A number
// past the box's last button means the first.
enum class MsgDefault { First, Second, Third };

// A file a command shows the person: one it wrote (a result, a report) or
// one it only read (the person's own file, shown as it stands).
enum class ShownFile { Written, Read };

// A file dialog request. Fields left empty keep the value of the previous
// user of the shared dialog (see FileDialogState in the application), but
// for the title: without one the dialog shows the standard title of its kind.
struct FileDialogRequest {
  std::string title;
  std::string filter;   // "文本文件(*.txt)|*.txt|所有文件(*.*)|*.*"
  int filterIndex = 0;  // 1-based as the filter lists; 0 keeps the previous
  std::string initialDir;
  std::string fileName;        // proposed name
  bool clearFileName = false;  // start with an empty name, not the previous one
  std::string defaultExt;
  bool save = false;             // save dialog instead of open
  bool confirmOverwrite = true;  // a save dialog asks before an existing file is replaced
  bool multiSelect = false;
  // False for a window's own dialog (the drawing window's open and save
  // dialogs): shown as the request gives it, it neither takes the shared
  // dialog's settings nor leaves its folder and file name to the next user.
  bool shared = true;
};

class UiServices {
 public:
  virtual ~UiServices() = default;

  // A message box; returns the button pressed.
  virtual MsgResult messageBox(const std::string &text, const std::string &title,
                               MsgIcon icon = MsgIcon::None, MsgButtons buttons = MsgButtons::Ok,
                               MsgDefault defaultButton = MsgDefault::First) = 0;

  // An input box; nullopt when cancelled.
  virtual std::optional<std::string> inputBox(const std::string &prompt, const std::string &title,
                                              const std::string &defaultText = {}) = 0;

  // A file dialog; the chosen paths, each as ChosenPath gives it (empty when
  // cancelled or when no answer names anything but blanks and tabs).
  std::vector<std::string> fileDialog(const FileDialogRequest &request);

  // The folder picker; the chosen folder as ChosenPath gives it, or the empty
  // text on cancel or an answer of blanks and tabs only.
  std::string pickFolder(const std::string &prompt);

  // Opens a text file for the person to read (the result file, a report;
  // with ShownFile::Read a file the command only read).
  virtual void openInEditor(const std::string &path, ShownFile shown = ShownFile::Written) = 0;

  // Opens a document or address with the desktop's own program.
  virtual void openWithDesktop(const std::string &pathOrUrl) = 0;

  // Polls the Esc key: true when Esc was pressed since the last poll.
  virtual bool keyIsDown() = 0;

  // Forgets an Esc pressed before now: each command starts with no Esc
  // waiting, so that an Esc that ended something else cannot stop it.
  virtual void forgetEsc() {}

  // Lets pending window events be processed during a long command.
  virtual void processEvents() {}

 protected:
  // The dialogs themselves: the answers as given, which fileDialog and
  // pickFolder pass on through ChosenPath.
  virtual std::vector<std::string> showFileDialog(const FileDialogRequest &request) = 0;
  virtual std::string showFolderPicker(const std::string &prompt) = 0;
};

// A UI that answers from queued answers and records everything it is asked.
// Used by tests and by the headless command runner.
class ScriptedUi : public UiServices {
 public:
  struct Message {
    std::string text;
    std::string title;
    MsgIcon icon;
    MsgButtons buttons;
    MsgDefault defaultButton = MsgDefault::First;
  };

  std::deque<MsgResult> msgAnswers;                     // default: Ok / Yes
  std::deque<std::optional<std::string>> inputAnswers;  // default: cancel
  std::deque<std::vector<std::string>> fileAnswers;     // default: cancel
  std::deque<std::string> folderAnswers;                // default: cancel
  int escAfterPolls = -1;   // keyIsDown turns true after this many polls (-1 never)
  bool escWaiting = false;  // an Esc pressed earlier, not yet polled nor forgotten

  std::vector<Message> messages;
  std::vector<std::string> inputPrompts;
  std::vector<FileDialogRequest> fileRequests;
  std::vector<std::string> folderPrompts;
  std::vector<std::string> opened;  // files shown in the editor or desktop
  std::vector<ShownFile> openedAs;  // for each of `opened`: written or only read

  MsgResult messageBox(const std::string &text, const std::string &title,
                       MsgIcon icon = MsgIcon::None, MsgButtons buttons = MsgButtons::Ok,
                       MsgDefault defaultButton = MsgDefault::First) override;
  std::optional<std::string> inputBox(const std::string &prompt, const std::string &title,
                                      const std::string &defaultText) override;
  void openInEditor(const std::string &path, ShownFile shown = ShownFile::Written) override;
  void openWithDesktop(const std::string &pathOrUrl) override;
  bool keyIsDown() override;
  void forgetEsc() override { escWaiting = false; }

 protected:
  std::vector<std::string> showFileDialog(const FileDialogRequest &request) override;
  std::string showFolderPicker(const std::string &prompt) override;

 private:
  int polls_ = 0;
};

}  // namespace varnoth
