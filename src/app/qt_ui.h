#pragma once

// The Qt face of the UI services: message boxes, input boxes, the shared
// file dialog, the folder picker, the Esc latch and the desktop launcher.

#include <QCoreApplication>
#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QTranslator>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "cad/automation/session.h"
#include "common/ui.h"

namespace varnoth {

class CsSet;

// Turns a filter written "标签(*.txt)|*.txt|所有文件(*.*)|*.*" into Qt's form:
// one "label (patterns)" per pair, joined by ";;". "*.*" becomes "*", and
// each extension pattern is given in lower and upper case, since the files of
// a survey office come with either.
std::string QtFilterFrom(const std::string &filter);

// The folder as the picker returns it: the root keeps its separator, any
// other folder has none at its end.
std::string FolderResult(const std::string &chosen);

// What the person is told when the desktop has no program to show a file:
// where it was written, or where it is when the command only read it.
std::string NotShownText(const std::string &path, ShownFile shown = ShownFile::Written);

// The calculators looked for on the path, in the order tried.
const std::vector<std::string> &CalculatorPrograms();

// What the person is told when no calculator starts: `found` is the program
// that was found and failed to start, empty when none of CalculatorPrograms()
// is installed (the text then names those looked for).
std::string NoCalculatorText(const std::string &found = {});

// Loads Qt's own Chinese texts (the standard buttons, the file and folder
// dialogs, the context menus). Null when the translation is not installed.
QTranslator *LoadQtChinese(QCoreApplication &app);

// Records Esc presses anywhere in the application. While a command polls
// (poll()), other keyboard and mouse input is held back so that a long
// command cannot be re-entered; the poll lets pending events through once.
class EscLatch : public QObject {
 public:
  explicit EscLatch(QObject *parent = nullptr);
  // True when Esc was pressed since the previous poll.
  bool poll();
  // Whether an Esc press is waiting (does not clear it).
  bool pending() const { return pressed_; }
  // Records an Esc press that reached the program some other way (an Esc
  // that ends a prompt of the drawing window).
  void press() { pressed_ = true; }
  // Forgets a waiting Esc press (a command starts).
  void clear() { pressed_ = false; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  bool pressed_ = false;
  bool polling_ = false;
};

// Remembers the window the person last worked in: each window of the program
// as it becomes the active one, a dialog counting as the window it stands
// over.
class WindowInUse : public QObject {
 public:
  explicit WindowInUse(QObject *parent = nullptr);
  // That window; null when it no longer shows.
  QWidget *window() const;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QPointer<QWidget> last_;
};

// Starts the desktop's programs, always with an argument list.
class DesktopLauncher : public Launcher {
 public:
  // `settings` may be null; with settings, "文本编辑器=" names the editor to use
  // instead of the desktop's own. `helpPage` writes the help page and returns
  // its path.
  DesktopLauncher(CsSet *settings, std::function<std::string()> helpPage);
  bool startProgram(const std::string &program, const std::vector<std::string> &args) override;
  bool openInEditor(const std::string &path, ShownFile shown = ShownFile::Written) override;
  bool openWithDesktop(const std::string &pathOrUrl) override;
  bool startCalculator() override;
  bool openHelp() override;
  // Called with the path of a file the desktop could not show (no program
  // for it) and what it is to the command, to tell the person where it is.
  std::function<void(const std::string &, ShownFile)> onNotShown;
  // Called with what to tell the person when no calculator could be started.
  std::function<void(const std::string &)> onNoCalculator;

 private:
  bool openUrl(const QUrl &url, ShownFile shown = ShownFile::Written);
  bool notShown(const QUrl &url, ShownFile shown);
  CsSet *settings_;
  std::function<std::string()> helpPage_;
};

class QtUi : public UiServices {
 public:
  // `launcher` opens files in the editor or on the desktop.
  explicit QtUi(Launcher &launcher);

  // The shared file dialog state (the session's CommonDialog1); until it is
  // set the UI keeps a state of its own.
  void setDialogState(FileDialogState *state) { dialog_ = state ? state : &ownDialog_; }
  // The window that owns the dialogs while none of the program's windows has
  // been used yet (the main window once it exists).
  void setOwner(QWidget *owner) { owner_ = owner; }
  // While it lives, the messages of the UI given (when it is this Qt UI)
  // stand over `window`, the window they are about, whichever is active.
  class Over {
   public:
    Over(UiServices &ui, QWidget *window);
    ~Over();
    Over(const Over &) = delete;
    Over &operator=(const Over &) = delete;

   private:
    QtUi *ui_;
    QPointer<QWidget> previous_;
  };
  EscLatch &escLatch() { return latch_; }

  MsgResult messageBox(const std::string &text, const std::string &title,
                       MsgIcon icon = MsgIcon::None, MsgButtons buttons = MsgButtons::Ok,
                       MsgDefault defaultButton = MsgDefault::First) override;
  std::optional<std::string> inputBox(const std::string &prompt, const std::string &title,
                                      const std::string &defaultText) override;
  void openInEditor(const std::string &path, ShownFile shown = ShownFile::Written) override;
  void openWithDesktop(const std::string &pathOrUrl) override;
  bool keyIsDown() override;
  void forgetEsc() override { latch_.clear(); }
  void processEvents() override;

 protected:
  std::vector<std::string> showFileDialog(const FileDialogRequest &request) override;
  std::string showFolderPicker(const std::string &prompt) override;

 private:
  QWidget *owner() const;
  FileDialogState ownDialog_;
  FileDialogState *dialog_ = &ownDialog_;
  Launcher &launcher_;
  QPointer<QWidget> owner_;
  QPointer<QWidget> over_;  // set by Over
  WindowInUse inUse_;
  EscLatch latch_;
};

// Sizes a file or folder dialog so that its places and its columns show,
// and writes its dates in the program's language.
void SizeFileDialog(QFileDialog &dialog);

// Brings a window of the program to the front (restored when minimised);
// returns whether it is the active window afterwards.
bool ForceForeground(QWidget *window);

// A message's line breaks for display: CR LF and a lone CR become LF.
QString DisplayText(const std::string &text);

}  // namespace varnoth
