#include "app/qt_ui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSpacerItem>
#include <QSplitter>
#include <QStandardPaths>
#include <QStringList>
#include <QTranslator>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <vector>

#include "common/guarded_connect.h"
#include "common/settings.h"

namespace varnoth {
namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }
std::string S(const QString &s) { return s.toStdString(); }

constexpr const char *kProgramTitle = "Varnoth";

std::vector<std::string> SplitBar(const std::string &text) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : text) {
    if (c == '|') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

// "*.txt;*.dat" -> "*.txt *.TXT *.dat *.DAT"; "*.*" -> "*".
std::string QtPatterns(const std::string &patterns) {
  QStringList out;
  for (QString p : Q(patterns).split(QRegularExpression("[;, ]+"), Qt::SkipEmptyParts)) {
    if (p == "*.*" || p == "*") {
      out << "*";
      continue;
    }
    for (const QString &v : {p, p.toLower(), p.toUpper()})
      if (!out.contains(v)) out << v;
  }
  if (out.isEmpty()) out << "*";
  return S(out.join(' '));
}

}  // namespace

std::string QtFilterFrom(const std::string &filter) {
  if (filter.empty()) return {};
  auto parts = SplitBar(filter);
  QStringList filters;
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    std::string label = parts[i];
    std::string patterns;
    if (i + 1 < parts.size()) {
      patterns = parts[i + 1];
    } else {
      // A label without its pattern ("数据文件(*.txt)"): the pattern in its
      // parentheses, or every file.
      auto open = label.rfind('(');
      auto close = label.rfind(')');
      if (open != std::string::npos && close != std::string::npos && close > open)
        patterns = label.substr(open + 1, close - open - 1);
    }
    // Qt reads the patterns from the last parentheses of the text, so the
    // label's own parentheses are kept apart from them.
    filters << Q(label + " (" + QtPatterns(patterns) + ")");
  }
  return S(filters.join(";;"));
}

std::string FolderResult(const std::string &chosen) {
  if (chosen.empty()) return {};
  std::string out = QDir::cleanPath(Q(chosen)).toStdString();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

QString DisplayText(const std::string &text) {
  QString t = Q(text);
  t.replace("\r\n", "\n");
  t.replace('\r', '\n');
  return t;
}

std::string NotShownText(const std::string &path, ShownFile shown) {
  return std::string("桌面上没有能打开此文件的程序，文件") +
         (shown == ShownFile::Read ? "在：\n" : "已写到：\n") + path;
}

const std::vector<std::string> &CalculatorPrograms() {
  static const std::vector<std::string> names = {"gnome-calculator", "kcalc",         "galculator",
                                                 "mate-calc",        "qalculate-gtk", "xcalc"};
  return names;
}

std::string NoCalculatorText(const std::string &found) {
  if (!found.empty()) return "计算器程序无法启动：\n" + found;
  std::string names;
  for (const std::string &name : CalculatorPrograms()) names += (names.empty() ? "" : "、") + name;
  return "没有找到计算器程序，已查找：\n" + names;
}

namespace {

// The texts of Qt's file dialogs that Qt's own Chinese catalogue leaves in
// English (the file type column names folders and drives).
class QtChineseGaps : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char *context, const char *sourceText, const char * = nullptr,
                    int = -1) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0 &&
        qstrcmp(context, "QFileIconProvider") != 0)
      return {};
    static const struct {
      const char *english, *chinese;
    } kTexts[] = {{"Folder", "文件夹"},
                  {"File Folder", "文件夹"},
                  {"Drive", "驱动器"},
                  {"Shortcut", "快捷方式"},
                  {"Unknown", "未知"}};
    for (const auto &t : kTexts)
      if (qstrcmp(sourceText, t.english) == 0) return QString::fromUtf8(t.chinese);
    return {};
  }
};

}  // namespace

QTranslator *LoadQtChinese(QCoreApplication &app) {
  // Dates and file types in the dialogs follow the program's language too.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  QCoreApplication::installTranslator(new QtChineseGaps(&app));
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto *translator = new QTranslator(&app);
  // Qt's widgets' catalogue; the catalogue of all of Qt where it is not
  // installed on its own.
  if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_", folder) &&
      !translator->load(QLocale(QLocale::Chinese, QLocale::China), "qt", "_", folder)) {
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(translator);
  return translator;
}

// ---------------------------------------------------------------------------
// EscLatch

EscLatch::EscLatch(QObject *parent) : QObject(parent) {}

bool EscLatch::poll() {
  polling_ = true;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  polling_ = false;
  bool was = pressed_;
  pressed_ = false;
  return was;
}

bool EscLatch::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto *key = static_cast<QKeyEvent *>(event);
      if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) pressed_ = true;
      if (polling_) return true;
      break;
    }
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
      if (polling_) return true;
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// WindowInUse

WindowInUse::WindowInUse(QObject *parent) : QObject(parent) {
  if (QCoreApplication *app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool WindowInUse::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
    auto *w = static_cast<QWidget *>(watched);
    if (w->isWindow()) {
      // A dialog stands for the window it stands over: it is gone (its
      // object too) by the time the message that follows it appears.
      while ((w->windowType() == Qt::Dialog || w->windowType() == Qt::Sheet) && w->parentWidget())
        w = w->parentWidget()->window();
      if (w->windowType() != Qt::SplashScreen && w->windowType() != Qt::ToolTip &&
          w->windowType() != Qt::Popup)
        last_ = w;
    }
  }
  return QObject::eventFilter(watched, event);
}

QWidget *WindowInUse::window() const {
  return last_ && last_->isVisible() && !last_->isMinimized() ? last_.data() : nullptr;
}

// ---------------------------------------------------------------------------
// DesktopLauncher

DesktopLauncher::DesktopLauncher(CsSet *settings, std::function<std::string()> helpPage)
    : settings_(settings), helpPage_(std::move(helpPage)) {}

bool DesktopLauncher::startProgram(const std::string &program,
                                   const std::vector<std::string> &args) {
  QStringList list;
  for (const auto &a : args) list << Q(a);
  return QProcess::startDetached(Q(program), list);
}

bool DesktopLauncher::openInEditor(const std::string &path, ShownFile shown) {
  if (settings_) {
    std::string editor;
    try {
      editor = settings_->GetCsSet("文本编辑器=");
    } catch (const std::exception &) {
      editor.clear();
    }
    QString trimmed = Q(editor).trimmed();
    if (!trimmed.isEmpty()) {
      if (startProgram(S(trimmed), {path})) return true;
      return notShown(QUrl::fromLocalFile(Q(path)), shown);
    }
  }
  return openUrl(QUrl::fromLocalFile(Q(path)), shown);
}

bool DesktopLauncher::openWithDesktop(const std::string &pathOrUrl) {
  return openUrl(QUrl::fromUserInput(Q(pathOrUrl), QDir::currentPath(), QUrl::AssumeLocalFile));
}

bool DesktopLauncher::openUrl(const QUrl &url, ShownFile shown) {
  // xdg-open tells by its exit status whether the desktop had a program for
  // the file; it is waited for in the background.
  const QString opener = QStandardPaths::findExecutable("xdg-open");
  if (opener.isEmpty()) return QDesktopServices::openUrl(url) || notShown(url, shown);
  auto *process = new QProcess(QCoreApplication::instance());
  GuardedConnect(process, &QProcess::finished, process,
                 [this, process, url, shown](int code, QProcess::ExitStatus status) {
                   if (code != 0 || status != QProcess::NormalExit) notShown(url, shown);
                   process->deleteLater();
                 });
  GuardedConnect(process, &QProcess::errorOccurred, process,
                 [this, process, url, shown](QProcess::ProcessError error) {
                   if (error != QProcess::FailedToStart) return;
                   notShown(url, shown);
                   process->deleteLater();
                 });
  process->start(opener, {url.isLocalFile() ? url.toLocalFile() : url.toString()});
  return true;
}

bool DesktopLauncher::notShown(const QUrl &url, ShownFile shown) {
  // Only a file is worth pointing at; an address the person gave is not
  // somewhere in the file system.
  if (url.isLocalFile() && onNotShown) onNotShown(S(url.toLocalFile()), shown);
  return false;
}

bool DesktopLauncher::startCalculator() {
  // The first calculator installed; the person is told when none starts.
  std::string found;
  for (const std::string &name : CalculatorPrograms()) {
    const QString exe = QStandardPaths::findExecutable(Q(name));
    if (exe.isEmpty()) continue;
    if (QProcess::startDetached(exe, {})) return true;
    found = S(exe);
    break;
  }
  if (onNoCalculator) onNoCalculator(NoCalculatorText(found));
  return false;
}

bool DesktopLauncher::openHelp() {
  if (!helpPage_) return false;
  std::string page = helpPage_();
  if (page.empty()) return false;
  return openUrl(QUrl::fromLocalFile(Q(page)));
}

// ---------------------------------------------------------------------------
// QtUi

QtUi::QtUi(Launcher &launcher) : launcher_(launcher) {}

QtUi::Over::Over(UiServices &ui, QWidget *window) : ui_(dynamic_cast<QtUi *>(&ui)) {
  if (!ui_) return;
  previous_ = ui_->over_;
  ui_->over_ = window;
}

QtUi::Over::~Over() {
  if (ui_) ui_->over_ = previous_;
}

QWidget *QtUi::owner() const {
  // Every box, input box and file dialog stands over the window the person
  // works in and leaves the order of the windows as it was: an open dialog
  // first, then the window the message is about, then the active window.
  // Between a dialog closing and the window manager giving the focus back
  // no window is active: the window used last, or the one the closed dialog
  // stood over (a message after the drawing window's Open dialog). The main
  // window only when none of them shows: a box owned by it brings it in
  // front of the window the person uses.
  if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
  if (over_ && over_->isVisible()) return over_;
  if (QWidget *active = QApplication::activeWindow();
      active && active->isVisible() && !(active->windowType() == Qt::SplashScreen))
    return active;
  if (QWidget *used = inUse_.window()) return used;
  if (owner_ && owner_->isVisible()) return owner_;
  return nullptr;
}

// A splash screen stays above every window; while a message is open it
// steps aside so that the message can be seen and answered.
class SplashAside {
 public:
  SplashAside() {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowType() == Qt::SplashScreen) {
        w->hide();
        hidden_.push_back(w);
      }
  }
  ~SplashAside() {
    for (const QPointer<QWidget> &w : hidden_)
      if (w) w->show();
  }

 private:
  std::vector<QPointer<QWidget>> hidden_;
};

namespace {

// The room a window manager's title bar takes beside its title: its icon
// and its buttons (minimise, maximise, close) with their spacing.
constexpr int kTitleBarRoom = 140;

// A message box sizes itself by its text and its buttons, while the window
// manager writes the title in its own bolder font between its icon and its
// buttons: over a short message the title was cut to its first letter. The
// box is made wide enough for the whole title.
void FitTitle(QMessageBox &box) {
  auto *grid = qobject_cast<QGridLayout *>(box.layout());
  if (!grid) return;
  QFont font = box.font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.2);
  const int need = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + kTitleBarRoom;
  grid->addItem(new QSpacerItem(need, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

MsgResult QtUi::messageBox(const std::string &text, const std::string &title, MsgIcon icon,
                           MsgButtons buttons, MsgDefault defaultButton) {
  SplashAside aside;
  QMessageBox box(owner());
  box.setWindowTitle(title.empty() ? QString(kProgramTitle) : Q(title));
  box.setText(DisplayText(text));
  switch (icon) {
    case MsgIcon::None:
      box.setIcon(QMessageBox::NoIcon);
      break;
    case MsgIcon::Stop:
      box.setIcon(QMessageBox::Critical);
      break;
    case MsgIcon::Question:
      box.setIcon(QMessageBox::Question);
      break;
    case MsgIcon::Exclamation:
      box.setIcon(QMessageBox::Warning);
      break;
    case MsgIcon::Information:
      box.setIcon(QMessageBox::Information);
      break;
  }
  // The buttons in the box's own order (the order the default counts in).
  std::vector<QMessageBox::StandardButton> order;
  QMessageBox::StandardButton escape = QMessageBox::NoButton;
  switch (buttons) {
    case MsgButtons::Ok:
      order = {QMessageBox::Ok};
      escape = QMessageBox::Ok;
      break;
    case MsgButtons::OkCancel:
      order = {QMessageBox::Ok, QMessageBox::Cancel};
      escape = QMessageBox::Cancel;
      break;
    case MsgButtons::AbortRetryIgnore:
      order = {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
      break;
    case MsgButtons::YesNoCancel:
      order = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
      escape = QMessageBox::Cancel;
      break;
    case MsgButtons::YesNo:
      order = {QMessageBox::Yes, QMessageBox::No};
      break;
    case MsgButtons::RetryCancel:
      order = {QMessageBox::Retry, QMessageBox::Cancel};
      escape = QMessageBox::Cancel;
      break;
  }
  QMessageBox::StandardButtons set;
  for (auto b : order) set |= b;
  box.setStandardButtons(set);
  if (escape != QMessageBox::NoButton) box.setEscapeButton(escape);
  const size_t index = static_cast<size_t>(defaultButton);
  box.setDefaultButton(order[index < order.size() ? index : 0]);
  FitTitle(box);
  box.exec();
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Cancel:
      return MsgResult::Cancel;
    case QMessageBox::Abort:
      return MsgResult::Abort;
    case QMessageBox::Retry:
      return MsgResult::Retry;
    case QMessageBox::Ignore:
      return MsgResult::Ignore;
    case QMessageBox::Yes:
      return MsgResult::Yes;
    case QMessageBox::No:
      return MsgResult::No;
    default:
      return MsgResult::Ok;
  }
}

std::optional<std::string> QtUi::inputBox(const std::string &prompt, const std::string &title,
                                          const std::string &defaultText) {
  bool ok = false;
  QString text = QInputDialog::getText(owner(), title.empty() ? QString(kProgramTitle) : Q(title),
                                       DisplayText(prompt), QLineEdit::Normal, Q(defaultText), &ok);
  if (!ok) return std::nullopt;
  return S(text);
}

namespace {

// The file list's dates in the program's language (the list writes them in
// the system's, which is often English).
class ChineseFileDates : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex &index, int role) const override {
    if (role == Qt::DisplayRole && index.column() == 3)
      if (auto *files = qobject_cast<QFileSystemModel *>(sourceModel()))
        return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
    return QIdentityProxyModel::data(index, role);
  }
};

}  // namespace

void SizeFileDialog(QFileDialog &dialog) {
  // Wide enough for the places, the names and the size, type and date
  // columns; never larger than the screen.
  QSize size(860, 520);
  if (QScreen *screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 80));
  dialog.resize(size);
  if (auto *split = dialog.findChild<QSplitter *>("splitter"))
    split->setSizes({170, std::max(200, size.width() - 170)});
  if (auto *list = dialog.findChild<QTreeView *>("treeView")) {
    dialog.setProxyModel(new ChineseFileDates(&dialog));
    QHeaderView *header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
}

std::vector<std::string> QtUi::showFileDialog(const FileDialogRequest &request) {
  FileDialogRequest shown =
      request.shared ? dialog_->apply(request) : FileDialogState().apply(request);
  QFileDialog dlg(owner(), Q(shown.title));
  SizeFileDialog(dlg);
  dlg.setAcceptMode(shown.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg.setOption(QFileDialog::DontConfirmOverwrite, !shown.confirmOverwrite);
  dlg.setFileMode(shown.save          ? QFileDialog::AnyFile
                  : shown.multiSelect ? QFileDialog::ExistingFiles
                                      : QFileDialog::ExistingFile);
  QString filter = Q(QtFilterFrom(shown.filter));
  QStringList filters = filter.isEmpty() ? QStringList{} : filter.split(";;");
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    int i = std::clamp(shown.filterIndex, 1, static_cast<int>(filters.size())) - 1;
    dlg.selectNameFilter(filters[i]);
  }
  if (!shown.defaultExt.empty()) dlg.setDefaultSuffix(Q(shown.defaultExt));
  if (!shown.initialDir.empty()) dlg.setDirectory(Q(shown.initialDir));
  if (!shown.fileName.empty()) {
    QFileInfo info(Q(shown.fileName));
    if (info.isAbsolute()) dlg.setDirectory(info.absolutePath());
    dlg.selectFile(info.fileName());
  }
  std::vector<std::string> out;
  if (dlg.exec() == QDialog::Accepted) {
    for (const QString &f : dlg.selectedFiles()) out.push_back(S(f));
  }
  if (request.shared) dialog_->chosen(out);
  return out;
}

std::string QtUi::showFolderPicker(const std::string &prompt) {
  QFileDialog dlg(owner(), Q(prompt), QDir::homePath());
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setOption(QFileDialog::ShowDirsOnly, true);
  SizeFileDialog(dlg);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return FolderResult(S(dlg.selectedFiles().front()));
}

void QtUi::openInEditor(const std::string &path, ShownFile shown) {
  launcher_.openInEditor(path, shown);
}

void QtUi::openWithDesktop(const std::string &pathOrUrl) { launcher_.openWithDesktop(pathOrUrl); }

bool QtUi::keyIsDown() { return latch_.poll(); }

void QtUi::processEvents() { QCoreApplication::processEvents(); }

// ---------------------------------------------------------------------------

bool ForceForeground(QWidget *window) {
  if (!window) return false;
  if (window->isActiveWindow()) return true;
  if (window->isMinimized())
    window->showNormal();
  else
    window->show();
  window->raise();
  window->activateWindow();
  return window->isActiveWindow();
}

}  // namespace varnoth
