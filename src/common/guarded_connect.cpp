/*
 * Runs a window's actions under the guard and reports their failures: RunAction runs the step
 * through RunCaught and names it by its sender's caption. Tell then uses the nearest words set on
 * the window or an ancestor, else a message box through the UI set by SetActionFailureUi, else
 * standard error.
 */
#include "common/guarded_connect.h"

#include <QTimer>
#include <QVariant>

#include <cstdio>

#include "common/ui.h"

namespace varnoth {

namespace {

// The words of one window, kept as a child of it so that they go with it.
class ActionWordsHolder : public QObject {
 public:
  ActionWordsHolder(QObject *window, ActionFailureWords words)
      : QObject(window), words_(std::move(words)) {}
  const ActionFailureWords &words() const { return words_; }

 private:
  ActionFailureWords words_;
};

UiServices *&FailureUi() {
  static UiServices *ui = nullptr;
  return ui;
}

// Searches the children of the context, then those of each ancestor in turn, so words set on a
// window reach every widget inside it; the first holder found wins.
const ActionWordsHolder *WordsOf(const QObject *context) {
  for (const QObject *o = context; o; o = o->parent())
    for (const QObject *child : o->children())
      if (auto *h = dynamic_cast<const ActionWordsHolder *>(child)) return h;
  return nullptr;
}

// The caption of a button or menu item, its access marker taken out.
std::string ActionName(const QObject *sender) {
  if (!sender) return {};
  QString text = sender->property("text").toString();
  // A doubled && stands for a literal ampersand: it is parked as character 1 while single markers
  // are removed, so "Save && &Quit" becomes "Save & Quit".
  text.replace("&&", QChar(1)).remove('&').replace(QChar(1), '&');
  return text.trimmed().toStdString();
}

void Tell(const QObject *context, const std::string &action, const StepFailure &failure) {
  if (const ActionWordsHolder *h = WordsOf(context)) return h->words()(action, failure);
  const std::string text = action.empty()
                               ? "操作出错而中止：" + failure.what +
                                     (failure.place.empty() ? "" : "\r\n" + failure.place)
                               : StepFailureText(action, failure);
  if (UiServices *ui = FailureUi()) {
    ui->messageBox(text, "错误", MsgIcon::Stop);
    return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace

void SetActionFailureWords(QObject *window, ActionFailureWords words) {
  // Deleting any earlier holder first keeps one set of words per window.
  for (QObject *child : window->children())
    if (auto *h = dynamic_cast<ActionWordsHolder *>(child)) delete h;
  new ActionWordsHolder(window, std::move(words));
}

void SetActionFailureUi(UiServices *ui) { FailureUi() = ui; }

bool RunAction(QObject *context, const QObject *sender, const std::function<void()> &step) {
  const auto failure = RunCaught(step);
  if (!failure) return true;
  const std::string action = ActionName(sender);
  // Telling it is itself guarded: a message box that cannot be shown ends
  // nothing either.
  try {
    Tell(context, action, *failure);
  } catch (...) {
    std::fprintf(stderr, "%s\n%s\n", StepFailureText(action, *failure).c_str(),
                 CurrentFailure().what.c_str());
  }
  return false;
}

void GuardedSingleShot(int ms, QObject *context, std::function<void()> step) {
  QTimer::singleShot(ms, context,
                     [context, step = std::move(step)] { RunAction(context, nullptr, step); });
}

}  // namespace varnoth
