#pragma once

// The command line of the drawing window: the history of prompts, answers
// and messages above one line where the person types. While a prompt waits,
// Enter hands the typed text over (Enter alone and Esc have their own
// signals); with no prompt waiting, what is typed is a command and goes to
// the command hook.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace varnoth::cad {

class CommandPanel : public QWidget {
  Q_OBJECT
 public:
  explicit CommandPanel(QWidget *parent = nullptr);

  // The prompt shown before the typing line ("命令:" when none waits); of a
  // prompt of several lines the last, the earlier written in the history.
  void setPrompt(const QString &prompt);
  QString prompt() const;
  // Whether a prompt waits for an answer (else typed text is a command).
  void setPrompting(bool on);
  bool prompting() const { return prompting_; }
  // Whether a blank ends the answer like Enter (all prompts but text
  // prompts that take blanks, whose answer is the line as typed).
  void setBlankEnds(bool on) { blankEnds_ = on; }

  // A line of the history (messages, echoed answers).
  void appendHistory(const QString &line);
  QStringList history() const;
  // Text typed elsewhere (the drawing view) continues on the typing line.
  void typeText(const QString &text);
  QLineEdit *lineEdit() const { return edit_; }
  // Ends the typing line as Enter does.
  void submitLine() { submit(); }
  // Runs `command` at the command prompt, named in the history as if typed.
  void runCommand(const QString &command);
  // Drops what is typed on the typing line, as Esc does, without ending a
  // waiting prompt (a command starts from a menu); nothing when nothing is
  // typed.
  void dropTyped();

  // Scrolls the history by what the pane shows: up for a negative count
  // (Page Up, in the typing line or the drawing), down for a positive one.
  void scrollHistory(int pages);

  // The text window (F2): the whole history in a window of its own, whose
  // text can be selected and copied; it keeps up with new lines while open.
  // Opens it, or closes it when open.
  void toggleTextWindow();
  // The text window when open; nullptr when closed.
  QWidget *textWindow() const;

  // The least width takes no account of the prompt's length: a long prompt
  // wraps into the width the panel has and never widens the window.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

  // Runs a typed command; set by the command interpreter. Without it the
  // panel answers that the command is unknown.
  std::function<void(const std::string &)> commandHook;

 signals:
  // The needed height changed (a prompt of more or fewer lines, another
  // width): the panel's holder gives it the height, the drawing the rest.
  void neededHeightChanged(int before, int after);
  void submitted(const QString &text);
  void enterPressed();
  void escapePressed();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void changeEvent(QEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void submit();
  void cancel();
  // Clears the typing line, the history noting "*取消*" after the prompt.
  void dropLine();
  // Shows the lines gathered since the last call.
  void flushHistory() const;

  // Sets the history's least height to kShownLines lines of its font.
  void fitHistory();
  // The room kept to type an answer beside the prompt, and the least width
  // a prompt is given (that of the idle prompt).
  int typingWidth() const;
  int leastPromptWidth() const;
  // The width the panel's widgets take with the prompt at `prompt` pixels.
  int widthWithPrompt(int prompt) const;
  // Gives the prompt the width it takes on one line where the panel has it,
  // room to type kept beside it, else the lines it wraps onto; sets the
  // needed height.
  void fitPrompt();

  static constexpr int kHistoryLines = 2000;
  // The lines the history pane shows, as CAD's command window.
  static constexpr int kShownLines = 4;

  QPlainTextEdit *log_;
  QWidget *textWindow_ = nullptr;  // made when first opened
  QPlainTextEdit *textWindowLog_ = nullptr;
  QLabel *prompt_;
  QLineEdit *edit_;
  QHBoxLayout *line_;
  // The least height that shows the history's four lines and, below them,
  // the whole prompt beside the typing line at the panel's width.
  int needed_ = 0;
  bool fitQueued_ = false;
  bool prompting_ = false;
  bool blankEnds_ = true;
  QStringList typed_;  // commands and answers typed, for the arrow keys
  int recall_ = -1;
  QString lastCommand_;
  mutable QStringList pending_;  // history lines not shown yet
  mutable bool flushQueued_ = false;
  // The history shows its end after each new line and each change of its
  // size (the window restored, the prompt taking a line more), until the
  // person pages through it.
  mutable bool atEnd_ = true;
};

// The idle prompt.
inline constexpr const char *kCommandPrompt = "命令:";

}  // namespace varnoth::cad
