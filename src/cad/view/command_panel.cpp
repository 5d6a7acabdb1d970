#include "cad/view/command_panel.h"
#include "common/guarded_connect.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace varnoth::cad {

CommandPanel::CommandPanel(QWidget *parent) : QWidget(parent) {
  log_ = new QPlainTextEdit(this);
  log_->setReadOnly(true);
  log_->setFocusPolicy(Qt::NoFocus);
  log_->setMaximumBlockCount(kHistoryLines);
  log_->setObjectName("commandHistory");
  // No margin above or below the lines: a pane scrolled into a listing
  // shows its lines whole, no sliver of the next.
  log_->document()->setDocumentMargin(0);
  // Its lines wrap at its width, a word too long broken anywhere: it never
  // scrolls sideways. (The editor may keep the width of lines laid out at a
  // greater width a moment after it narrows, and would show a bar for it
  // that takes a line of the four.)
  log_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  log_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Lines wrapped again at another width, or a pane of another height,
  // leave the end in view.
  log_->installEventFilter(this);
  GuardedConnect(log_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int most) {
    if (atEnd_) log_->verticalScrollBar()->setValue(most);
  });
  prompt_ = new QLabel(QString::fromUtf8(kCommandPrompt), this);
  prompt_->setObjectName("commandPrompt");
  // A long prompt (TEXT's justifications, ZOOM's options) breaks onto more
  // lines instead of widening the window past the screen; the panel grows
  // by them, under the history's lines.
  prompt_->setWordWrap(true);
  edit_ = new QLineEdit(this);
  edit_->setObjectName("commandLine");
  edit_->installEventFilter(this);
  line_ = new QHBoxLayout;
  line_->setContentsMargins(0, 0, 0, 0);
  line_->addWidget(prompt_);
  // Typing goes on after the prompt's last line.
  line_->addWidget(edit_, 1, Qt::AlignBottom);
  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(2, 2, 2, 2);
  box->setSpacing(2);
  box->addWidget(log_, 1);
  box->addLayout(line_);
  // Of fixed pitch, a Chinese character two columns wide: listings line up.
  QFont fixed = font();
  fixed.setFamilies({QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Sarasa Mono SC"),
                     QStringLiteral("WenQuanYi Zen Hei Mono"), QStringLiteral("monospace")});
  fixed.setStyleHint(QFont::TypeWriter);
  setFont(fixed);
  fitHistory();
}

void CommandPanel::fitHistory() {
  // A line as the history lays it out, in the history's font as it stands,
  // and the frame above and below: the pane shows kShownLines whole lines,
  // no part of the next.
  QTextLayout sample(QStringLiteral("命令: 0"), log_->document()->defaultFont());
  sample.beginLayout();
  QTextLine first = sample.createLine();
  first.setLineWidth(1e6);
  const qreal line = first.height();
  sample.endLayout();
  // The editor counts a line shown when a pixel is left below it.
  log_->setMinimumHeight(static_cast<int>(std::ceil(kShownLines * line)) + 1 +
                         2 * log_->frameWidth());
  fitPrompt();
}

int CommandPanel::typingWidth() const {
  // Room to type an answer beside the prompt, whatever its length.
  return std::max(QFontMetrics(prompt_->font()).horizontalAdvance(QLatin1Char('0')) * 16,
                  edit_->minimumSizeHint().width());
}

int CommandPanel::leastPromptWidth() const {
  return QFontMetrics(prompt_->font()).horizontalAdvance(QString::fromUtf8(kCommandPrompt)) +
         2 * prompt_->margin() + 4;
}

int CommandPanel::widthWithPrompt(int prompt) const {
  const QMargins margins = layout()->contentsMargins();
  return margins.left() + margins.right() + line_->spacing() + prompt + typingWidth();
}

QSize CommandPanel::minimumSizeHint() const {
  // The prompt's label stands at the width the panel gave it; at any less
  // the panel gives it less (fitPrompt), down to the idle prompt's width.
  return {widthWithPrompt(leastPromptWidth()), QWidget::minimumSizeHint().height()};
}

QSize CommandPanel::sizeHint() const {
  return {minimumSizeHint().width(), QWidget::sizeHint().height()};
}

void CommandPanel::fitPrompt() {
  const QMargins margins = layout()->contentsMargins();
  const QFontMetrics metrics(prompt_->font());
  // The prompt on one line, a few pixels over for the rounding of the
  // label's own layout; else the width the panel leaves it beside the room
  // to type, on as many lines as it takes.
  const int whole = metrics.horizontalAdvance(prompt_->text()) + 2 * prompt_->margin() + 4;
  const int room = width() - widthWithPrompt(0);
  const int width = std::max(std::min(whole, leastPromptWidth()), std::min(whole, room));
  prompt_->setFixedWidth(width);
  // A prompt of one line stands as high whatever its letters (a Latin
  // letter may come from a font a pixel higher than the Chinese ones): the
  // drawing keeps its height from one such prompt to the next.
  const QMargins frame = prompt_->contentsMargins();
  const int oneLine = metrics
                          .boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::TextWordWrap,
                                        QStringLiteral("命令: [放弃(U)] <0>"))
                          .height() +
                      frame.top() + frame.bottom() + 2 * prompt_->margin();
  const int rows = std::max({prompt_->heightForWidth(width), edit_->sizeHint().height(), oneLine});
  const int needed =
      margins.top() + margins.bottom() + log_->minimumHeight() + layout()->spacing() + rows;
  setMinimumHeight(needed);
  if (needed == needed_) return;
  const int before = std::exchange(needed_, needed);
  emit neededHeightChanged(before, needed);
}

void CommandPanel::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // At another width the prompt may take more lines or fewer; the panel's
  // holder is asked for the height once it has laid out its widgets.
  if (event->oldSize().width() == event->size().width() || fitQueued_) return;
  fitQueued_ = true;
  GuardedSingleShot(0, this, [this] {
    fitQueued_ = false;
    fitPrompt();
  });
}

void CommandPanel::changeEvent(QEvent *event) {
  if (event->type() == QEvent::FontChange) fitHistory();
  QWidget::changeEvent(event);
}

void CommandPanel::showEvent(QShowEvent *event) {
  fitHistory();
  QWidget::showEvent(event);
}

void CommandPanel::setPrompt(const QString &prompt) {
  // A prompt of several lines: the earlier ones go to the history, the last
  // stands beside the typing line.
  QString t = prompt;
  t.replace("\r\n", "\n");
  t.replace('\r', '\n');
  if (const qsizetype cut = t.lastIndexOf('\n'); cut >= 0) {
    if (!t.left(cut).trimmed().isEmpty()) appendHistory(t.left(cut));
    t = t.mid(cut + 1);
  }
  prompt_->setText(t);
  fitPrompt();
}
QString CommandPanel::prompt() const { return prompt_->text(); }

void CommandPanel::setPrompting(bool on) {
  prompting_ = on;
  if (!on) {
    prompt_->setText(QString::fromUtf8(kCommandPrompt));
    fitPrompt();
    blankEnds_ = true;
  }
}

void CommandPanel::appendHistory(const QString &line) {
  QString t = line;
  t.replace("\r\n", "\n");
  t.replace('\r', '\n');
  if (t.endsWith('\n')) t.chop(1);
  // Lines are gathered and shown together once control returns to the
  // window: a command writing a progress line per item (hundreds of
  // thousands of them) must not pay for a layout of the history each time.
  // The history keeps its last kHistoryLines lines, so no more are kept
  // waiting.
  pending_.append(t);
  if (pending_.size() > kHistoryLines) pending_.remove(0, pending_.size() - kHistoryLines);
  if (!flushQueued_) {
    flushQueued_ = true;
    GuardedSingleShot(0, this, [this] { flushHistory(); });
  }
}

namespace {

// Shows the end of a history after new lines, as CAD's command line does.
void AppendAtEnd(QPlainTextEdit *log, const QString &lines) {
  log->appendPlainText(lines);
  log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
}

}  // namespace

void CommandPanel::flushHistory() const {
  flushQueued_ = false;
  if (pending_.isEmpty()) return;
  const QString lines = pending_.join('\n');
  pending_.clear();
  atEnd_ = true;
  AppendAtEnd(log_, lines);
  if (textWindow_ && textWindow_->isVisible()) AppendAtEnd(textWindowLog_, lines);
}

void CommandPanel::toggleTextWindow() {
  if (textWindow_ && textWindow_->isVisible()) {
    textWindow_->close();
    activateWindow();
    edit_->setFocus();
    return;
  }
  if (!textWindow_) {
    textWindow_ = new QWidget(this, Qt::Window);
    textWindow_->setObjectName("textWindow");
    textWindow_->setWindowTitle(QStringLiteral("文本窗口"));
    textWindowLog_ = new QPlainTextEdit(textWindow_);
    textWindowLog_->setObjectName("textWindowHistory");
    textWindowLog_->setReadOnly(true);
    textWindowLog_->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                            Qt::TextSelectableByKeyboard);
    textWindowLog_->setMaximumBlockCount(kHistoryLines);
    textWindowLog_->setFont(font());
    auto *box = new QVBoxLayout(textWindow_);
    box->setContentsMargins(2, 2, 2, 2);
    box->addWidget(textWindowLog_);
    // F2 closes it again, from the text window too.
    auto *f2 = new QShortcut(QKeySequence(Qt::Key_F2), textWindow_);
    GuardedConnect(f2, &QShortcut::activated, this, [this] { toggleTextWindow(); });
    textWindow_->resize(760, 480);
  }
  flushHistory();
  textWindowLog_->setPlainText(log_->toPlainText());
  textWindow_->show();
  textWindow_->raise();
  textWindow_->activateWindow();
  textWindowLog_->setFocus();
  textWindowLog_->verticalScrollBar()->setValue(textWindowLog_->verticalScrollBar()->maximum());
}

void CommandPanel::scrollHistory(int pages) {
  flushHistory();
  // A long listing is read a pane at a time: the history's scroll bar counts
  // lines, and a page is the lines the pane shows whole (the editor's own
  // paging goes by the pane's height in pixels, a line too far).
  QScrollBar *bar = log_->verticalScrollBar();
  bar->setValue(bar->value() + pages * bar->pageStep());
  atEnd_ = bar->value() == bar->maximum();
}

QWidget *CommandPanel::textWindow() const {
  return textWindow_ && textWindow_->isVisible() ? textWindow_ : nullptr;
}

QStringList CommandPanel::history() const {
  flushHistory();
  return log_->toPlainText().split('\n');
}

void CommandPanel::typeText(const QString &text) {
  edit_->setFocus();
  if (text == " " && blankEnds_) {
    submit();
    return;
  }
  edit_->insert(text);
}

bool CommandPanel::eventFilter(QObject *watched, QEvent *event) {
  if (watched == log_ && event->type() == QEvent::Resize) {
    // The editor keeps its first line shown as it lays the lines out again;
    // the end is shown once it has.
    atEnd_ = true;
    GuardedSingleShot(0, this, [this] {
      if (atEnd_) log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
    });
    return false;
  }
  // An empty command line leaves Ctrl+Z to the window (放弃), as in CAD; with
  // text typed it takes back typing.
  if (watched == edit_ && event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent *>(event)->matches(QKeySequence::Undo) && edit_->text().isEmpty()) {
    event->ignore();
    return true;
  }
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        submit();
        return true;
      case Qt::Key_Space:
        if (blankEnds_) {
          submit();
          return true;
        }
        break;
      case Qt::Key_Escape:
        cancel();
        return true;
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
        scrollHistory(key->key() == Qt::Key_PageUp ? -1 : 1);
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
        if (!typed_.isEmpty()) {
          if (recall_ < 0) recall_ = static_cast<int>(typed_.size());
          recall_ += key->key() == Qt::Key_Up ? -1 : 1;
          recall_ = std::clamp(recall_, 0, static_cast<int>(typed_.size()) - 1);
          edit_->setText(typed_.at(recall_));
        }
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CommandPanel::submit() {
  // At a prompt that takes blanks the answer is the line as typed (a text
  // " 坡度 45°" keeps its blanks); a line of blanks only is Enter.
  QString text = edit_->text();
  if (blankEnds_ || text.trimmed().isEmpty()) text = text.trimmed();
  edit_->clear();
  recall_ = -1;
  if (!text.isEmpty()) typed_.push_back(text);
  // No prompt waits: a command; Enter alone repeats the last one.
  if (!prompting_) {
    if (!text.isEmpty()) lastCommand_ = text;
    runCommand(lastCommand_);
    return;
  }
  appendHistory(prompt_->text() + " " + text);
  if (text.isEmpty())
    emit enterPressed();
  else
    emit submitted(text);
}

void CommandPanel::runCommand(const QString &command) {
  appendHistory(prompt_->text() + " " + command);
  if (command.isEmpty()) return;
  if (commandHook)
    commandHook(command.toStdString());
  else
    appendHistory(QStringLiteral("未知命令“%1”。").arg(command.toUpper()));
}

void CommandPanel::dropLine() {
  edit_->clear();
  recall_ = -1;
  appendHistory(prompt_->text() + QStringLiteral(" *取消*"));
}

void CommandPanel::cancel() {
  dropLine();
  emit escapePressed();
}

void CommandPanel::dropTyped() {
  if (edit_->text().trimmed().isEmpty())
    edit_->clear();
  else
    dropLine();
}

}  // namespace varnoth::cad
