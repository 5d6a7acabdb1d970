#include "cad/view/drawing_window.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <filesystem>

#include "cad/automation/host_menu.h"
#include "cad/commands/command_line.h"
#include "cad/view/command_panel.h"
#include "cad/view/drawing_view.h"
#include "cad/view/window_input.h"
#include "common/guarded_connect.h"
#include "common/numfmt.h"
#include "common/ui.h"

namespace varnoth::cad {

namespace {

const char *kDxfFilter = "DXF 图形文件(*.dxf)|*.dxf;*.DXF|所有文件(*.*)|*.*";

bool sameView(const View &a, const View &b) {
  return a.min.x == b.min.x && a.min.y == b.min.y && a.max.x == b.max.x && a.max.y == b.max.y;
}

}  // namespace

DrawingWindow::DrawingWindow(Application &app, UiServices *ui, QWidget *parent)
    : QMainWindow(parent), app_(app), ui_(ui) {
  view_ = new DrawingView;
  panel_ = new CommandPanel;
  auto *split = new QSplitter(Qt::Vertical);
  split->addWidget(view_);
  split->addWidget(panel_);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 0);
  // The command pane takes the least height that shows its four lines of
  // history and the typing line; the drawing takes the rest, and what the
  // window gains or loses.
  split->setCollapsible(1, false);
  split->setSizes({QWIDGETSIZE_MAX / 2, panel_->minimumSizeHint().height()});
  setCentralWidget(split);
  // A prompt of more lines takes them from the drawing, and gives them back
  // when it goes: the history's four lines and the whole prompt always show,
  // and what the person gave the pane beyond that stays.
  GuardedConnect(panel_, &CommandPanel::neededHeightChanged, this, [split](int before, int after) {
    const QList<int> sizes = split->sizes();
    if (sizes.size() != 2) return;
    const int pane = std::max(after, sizes[1] - before + after);
    split->setSizes({sizes[0] + sizes[1] - pane, pane});
  });
  input_ = new WindowInput(*view_, *panel_, this);
  input_->beforeAsk = [this] { refreshDrawing(); };
  input_->onShowDrawing = [this] { refreshSoon(); };

  fileMenu_ = menuBar()->addMenu(QStringLiteral("文件(&F)"));
  auto add = [this](QMenu *menu, const QString &text, std::function<void()> fn,
                    const QKeySequence &keys = {}) {
    QAction *a = menu->addAction(text);
    a->setShortcut(keys);
    GuardedConnect(a, &QAction::triggered, this, [fn] { fn(); });
    return a;
  };
  add(
      fileMenu_, QStringLiteral("新建(&N)"), [this] { newDrawing(); }, QKeySequence::New);
  add(
      fileMenu_, QStringLiteral("打开(&O)..."), [this] { openDialog(); }, QKeySequence::Open);
  add(
      fileMenu_, QStringLiteral("保存(&S)"), [this] { save(); }, QKeySequence::Save);
  add(fileMenu_, QStringLiteral("另存为(&A)..."), [this] { saveAsDialog(); });
  fileMenu_->addSeparator();
  add(fileMenu_, QStringLiteral("关闭(&C)"), [this] { closeDrawing(); });

  // 编辑: 放弃 takes back the last command, as U typed does (Ctrl+Z, as in CAD).
  QMenu *editMenu = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
  add(
      editMenu, QStringLiteral("放弃(&U)"),
      [this] {
        if (!running_ && !panel_->prompting()) panel_->runCommand(QStringLiteral("U"));
      },
      QKeySequence::Undo);

  // F3 turns the running snaps off and on, their modes kept (OSMODE 16384).
  auto *osnap = new QAction(this);
  osnap->setShortcut(Qt::Key_F3);
  addAction(osnap);
  GuardedConnect(osnap, &QAction::triggered, this, [this] {
    Document *doc = app_.ActiveDocument();
    if (!doc) return;
    const long modes = doc->drawing().runningSnaps() ^ kSnapOff;
    doc->SetVariable("OSMODE", modes);
    input_->CommandLine(modes & kSnapOff ? "<对象捕捉 关>" : "<对象捕捉 开>");
    view_->setSnapOverride(view_->snapOverride());  // the mark as the snaps now stand
  });

  viewMenu_ = menuBar()->addMenu(QStringLiteral("视图(&V)"));
  QMenu *viewMenu = viewMenu_;
  add(viewMenu, QStringLiteral("范围缩放(&E)"), [this] {
    view_->zoomExtents();
    storeView(true);
  });
  add(viewMenu, QStringLiteral("窗口缩放(&W)"), [this] { view_->beginZoomWindow(); });
  // F2: the whole command history in a window of its own, as CAD's text window.
  add(
      viewMenu, QStringLiteral("文本窗口(&T)"), [this] { panel_->toggleTextWindow(); },
      QKeySequence(Qt::Key_F2));

  // 窗口: the open drawings; the active one is checked.
  windowMenu_ = menuBar()->addMenu(QStringLiteral("窗口(&D)"));
  GuardedConnect(windowMenu_, &QMenu::aboutToShow, this, [this] { fillWindowMenu(); });
  fillWindowMenu();
  QMenu *helpMenu = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
  add(
      helpMenu, QStringLiteral("帮助(&H)"),
      [this] {
        if (onHelp)
          onHelp();
        else
          panel_->appendHistory(QStringLiteral("没有可用的帮助。"));
      },
      QKeySequence::HelpContents);

  // The host's pop-ups follow the window's own menus, and change with them.
  QPointer<DrawingWindow> self(this);
  app_.MenuGroups().observers.push_back([self] {
    if (self) self->rebuildHostMenus();
  });
  rebuildHostMenus();

  coords_ = new QLabel;
  statusBar()->addWidget(coords_);
  GuardedConnect(view_, &DrawingView::cursorMoved, this, [this](double x, double y) {
    coords_->setText(QString::fromStdString(FormatDec(x, 4) + ", " + FormatDec(y, 4)));
  });
  GuardedConnect(view_, &DrawingView::viewChanged, this, [this] { storeView(); });
  GuardedConnect(view_, &DrawingView::viewChosen, this, [this] { storeView(true); });
  GuardedConnect(view_, &DrawingView::sceneMessage, panel_, &CommandPanel::appendHistory);
  panel_->commandHook = [this](const std::string &text) { runTyped(text); };

  timer_ = new QTimer(this);
  GuardedConnect(timer_, &QTimer::timeout, this, [this] { sync(); });
  timer_->start(300);

  app_.input = input_;
  // QSAVE and SAVE name a new drawing through the File menu's Save As; SAVEAS,
  // OPEN and NEW are the File menu's own.
  app_.Interpreter().saveAs = [this](Document &) { return saveAsDialog(); };
  app_.Interpreter().openDrawing = [this] { openDialog(); };
  app_.Interpreter().newDrawing = [this] { newDrawing(); };
  app_.Start();
  resize(1000, 640);
  updateTitle();
}

DrawingWindow::~DrawingWindow() {
  input_->cancel();
  if (app_.input == input_) app_.input = nullptr;
}

void DrawingWindow::setEscHook(std::function<void()> hook) { input_->onEsc = std::move(hook); }

void DrawingWindow::startWith(const std::string &lastDrawing) {
  if (!app_.ActiveDocument()) {
    if (lastDrawing.empty() || !openFile(lastDrawing)) app_.GetDocuments().Add();
  }
  app_.Visible = true;
  refreshDrawing();
  show();
}

void DrawingWindow::sync() {
  Document *doc = app_.ActiveDocument();
  if (doc) {
    view_->setFrames(doc->FrameSetting("WIPEOUTFRAME"), doc->FrameSetting("IMAGEFRAME"));
  }
  if (doc != shown_) {
    // The view the new drawing starts from is not the drawing's own: none
    // is kept until it stands.
    shown_ = nullptr;
    view_->setPathMapping(app_.pathMapping);
    view_->setDrawing(doc ? &doc->drawing() : nullptr);
    shown_ = doc;
    if (doc) {
      // A drawing shown before comes back as it was left (centre and
      // scale); one shown for the first time shows the view it was saved
      // with where that shows something of it, else its extents.
      if (doc->viewShown && !doc->view.extents)
        view_->zoomWindow(doc->view.min, doc->view.max, true);
      else if (!doc->viewShown)
        if (const auto saved = ViewTransform::saved(doc->drawing(), view_->scene().extents(),
                                                    view_->width(), view_->height()))
          view_->setView(*saved);
      doc->viewShown = true;
      storeView();
      settled_ = doc->view;
    }
    updateTitle();
    return;
  }
  updateTitle();  // changes made through the automation interface
  // The changes first: the extents a command zoomed to are those of what it
  // drew, and the view shown is the one kept for the save.
  if (view_->behind()) view_->refresh();
  if (doc && (doc->view.extents || !sameView(doc->view, lastView_))) {
    lastView_ = doc->view;
    const bool shownBefore = std::any_of(shownViews_.begin(), shownViews_.end(),
                                         [&](const View &v) { return sameView(v, doc->view); });
    // The extents as drawn: a text's glyphs reach past the box its height gives.
    if (doc->view.extents)
      view_->zoomExtents();
    else
      view_->zoomWindow(doc->view.min, doc->view.max, shownBefore);
    settled_ = doc->view;
  }
}

void DrawingWindow::refreshSoon() {
  if (refreshQueued_) return;
  refreshQueued_ = true;
  GuardedSingleShot(0, this, [this] {
    refreshQueued_ = false;
    refreshDrawing();
  });
}

void DrawingWindow::refreshDrawing() {
  const Document *before = shown_;
  sync();
  if (shown_ && shown_ == before) view_->refresh();
  updateTitle();
}

void DrawingWindow::storeView(bool chosen) {
  Document *doc = app_.ActiveDocument();
  if (!doc || doc != shown_) return;
  geom::Box2 r = view_->view().worldRect();
  doc->view = View{r.min, r.max};
  if (r.max.y > r.min.y) doc->viewAspect = (r.max.x - r.min.x) / (r.max.y - r.min.y);
  if (chosen) {
    doc->viewChosen = true;
    if (!sameView(settled_, doc->view)) doc->KeepViewBefore(settled_);
    settled_ = doc->view;
  }
  lastView_ = doc->view;
  shownViews_.push_back(doc->view);
  if (shownViews_.size() > 32) shownViews_.pop_front();
}

void DrawingWindow::updateTitle() {
  Document *doc = app_.ActiveDocument();
  QString name = doc ? QString::fromStdString(doc->Name()) : QString();
  // A drawing with changes not yet saved is marked, as editors do.
  if (!name.isEmpty() && !doc->Saved()) name += "*";
  const QString title =
      name.isEmpty() ? QStringLiteral("绘图窗口") : QStringLiteral("绘图窗口 - [%1]").arg(name);
  if (title != windowTitle()) setWindowTitle(title);
}

void DrawingWindow::fillWindowMenu() {
  windowMenu_->clear();
  Document *active = app_.ActiveDocument();
  int i = 0;
  for (const auto &doc : app_.documents()) {
    Document *d = doc.get();
    QString text = QStringLiteral("&%1 %2").arg(++i).arg(QString::fromStdString(d->Name()));
    if (!d->Saved()) text += "*";
    QAction *a = windowMenu_->addAction(text);
    a->setCheckable(true);
    a->setChecked(d == active);
    GuardedConnect(a, &QAction::triggered, this, [this, d] {
      for (const auto &open : app_.documents())
        if (open.get() == d) {
          if (input_->waiting()) input_->cancel();
          app_.SetActiveDocument(d);
          refreshDrawing();
        }
    });
  }
  if (i == 0) windowMenu_->addAction(QStringLiteral("(没有打开的图形)"))->setEnabled(false);
}

void DrawingWindow::message(const QString &text) {
  panel_->appendHistory(text);
  if (ui_)
    ui_->messageBox(text.toStdString(), "绘图窗口", MsgIcon::Exclamation);
  else if (isVisible())
    QMessageBox::warning(this, QStringLiteral("绘图窗口"), text);
}

bool DrawingWindow::openFile(const std::string &path) {
  Document *before = app_.ActiveDocument();
  const QString beforeName = before ? QString::fromStdString(before->Name()) : QString();
  if (Document *open = app_.GetDocuments().Find(path)) {
    // Open already: it comes forward as it stands, and the person is told.
    if (input_->waiting() && open != before) input_->cancel();
    app_.SetActiveDocument(open);
    refreshDrawing();
    message(QStringLiteral("图形“%1”已经打开。").arg(QString::fromStdString(open->Name())));
    return true;
  }
  auto r = app_.GetDocuments().Open(path);
  if (!r.ok()) {
    // The reader's own words name the file and the line where it failed.
    QString text = QStringLiteral("无法打开图形文件：%1").arg(QString::fromStdString(path));
    if (!r.message.empty()) text += QStringLiteral("\n") + QString::fromStdString(r.message);
    message(text);
    return false;
  }
  refreshDrawing();
  if (before && app_.ActiveDocument() != before) {
    // The window shows one drawing at a time: say where the other went.
    const QString text = QStringLiteral("图形 %1 仍然打开，可从“窗口”菜单切换。").arg(beforeName);
    panel_->appendHistory(text);
    statusBar()->showMessage(text, 10000);
  }
  if (onDrawingFile) onDrawingFile(path);
  return true;
}

// Names the file not saved, and why where the writer said so (what an R12
// file cannot hold).
void DrawingWindow::saveFailed(const std::string &path, const Status &s) {
  QString text = QStringLiteral("无法保存图形文件：%1").arg(QString::fromStdString(path));
  if (!s.message.empty()) text += QStringLiteral("\n") + QString::fromStdString(s.message);
  message(text);
}

bool DrawingWindow::save() {
  Document *doc = app_.ActiveDocument();
  if (!doc) return false;
  if (doc->FullName().empty()) {
    return saveAsDialog();
  }
  if (const Status s = doc->Save(); !s.ok()) {
    saveFailed(doc->FullName(), s);
    return false;
  }
  if (onDrawingFile) onDrawingFile(doc->FullName());
  updateTitle();
  return true;
}

bool DrawingWindow::saveAs(const std::string &path) {
  Document *doc = app_.ActiveDocument();
  if (!doc) return false;
  if (const Status s = doc->SaveAs(path); !s.ok()) {
    saveFailed(path, s);
    return false;
  }
  if (onDrawingFile) onDrawingFile(doc->FullName());
  updateTitle();
  return true;
}

std::string DrawingWindow::dialogFolder() const {
  if (Document *doc = app_.ActiveDocument(); doc && !doc->FullName().empty())
    return std::filesystem::path(doc->FullName()).parent_path().string();
  return drawingFolder;
}

std::string DrawingWindow::askFile(const FileDialogRequest &r) {
  if (ui_) {
    // The window's dialogs are its own: the commands' shared dialog keeps
    // its folder and file name.
    FileDialogRequest own = r;
    own.shared = false;
    std::vector<std::string> paths = ui_->fileDialog(own);
    return paths.empty() ? std::string() : paths.front();
  }
  const QString title = QString::fromStdString(r.title);
  if (r.save) {
    return QFileDialog::getSaveFileName(
               this, title, QString::fromStdString(r.fileName),
               QStringLiteral("DXF 图形文件 (*.dxf)"), nullptr,
               r.confirmOverwrite ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite)
        .toStdString();
  }
  return QFileDialog::getOpenFileName(this, title, QString::fromStdString(r.initialDir),
                                      QStringLiteral("DXF 图形文件 (*.dxf *.DXF)"))
      .toStdString();
}

void DrawingWindow::openDialog() {
  FileDialogRequest r;
  r.title = "打开图形";
  r.filter = kDxfFilter;
  r.filterIndex = 1;
  r.initialDir = dialogFolder();
  std::string path = askFile(r);
  if (!path.empty()) openFile(path);
}

bool DrawingWindow::saveAsDialog() {
  Document *doc = app_.ActiveDocument();
  if (!doc) return false;
  FileDialogRequest r;
  r.title = "图形另存为";
  r.filter = kDxfFilter;
  r.filterIndex = 1;
  r.fileName = doc->FullName().empty() ? doc->Name() : doc->FullName();
  r.initialDir = dialogFolder();
  if (doc->FullName().empty() && !r.initialDir.empty())
    r.fileName = (std::filesystem::path(r.initialDir) / doc->Name()).string();
  r.defaultExt = "dxf";
  r.save = true;
  // The file chosen is judged here, as WBLOCK judges it: an open drawing's
  // file is refused before any question, and only a file that may be
  // replaced is asked about, once, in the program's words.
  r.confirmOverwrite = false;
  std::string path = askFile(r);
  if (path.empty()) return false;
  const Document::WriteTarget target = doc->TargetOfWrite(path, false);
  if (!target.refusal.empty()) {
    saveFailed(path, Status{kHrCannotOpen, target.refusal});
    return false;
  }
  if (target.replaces && !askReplace(WithDrawingExtension(path).string())) return false;
  return saveAs(path);
}

bool DrawingWindow::askReplace(const std::string &path) {
  const QString text =
      QStringLiteral("图形“%1”已存在。\n是否替换？").arg(QString::fromStdString(path));
  if (ui_)
    return ui_->messageBox(text.toStdString(), "图形另存为", MsgIcon::Question, MsgButtons::YesNo,
                           MsgDefault::Second) == MsgResult::Yes;
  return QMessageBox::question(this, QStringLiteral("图形另存为"), text,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

void DrawingWindow::newDrawing() {
  app_.GetDocuments().Add();
  refreshDrawing();
}

void DrawingWindow::closeDrawing() {
  Document *doc = app_.ActiveDocument();
  if (!doc) return;
  if (input_->waiting()) input_->cancel();
  if (!doc->Saved()) {
    MsgResult answer = MsgResult::No;
    QString text = QStringLiteral("是否将改动保存到 %1？").arg(QString::fromStdString(doc->Name()));
    if (ui_) {
      answer = ui_->messageBox(text.toStdString(), "绘图窗口", MsgIcon::Question,
                               MsgButtons::YesNoCancel);
    } else {
      auto b = QMessageBox::question(this, QStringLiteral("绘图窗口"), text,
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      answer = b == QMessageBox::Yes  ? MsgResult::Yes
               : b == QMessageBox::No ? MsgResult::No
                                      : MsgResult::Cancel;
    }
    if (answer == MsgResult::Cancel) return;
    if (answer == MsgResult::Yes && !save()) return;
  }
  discardDrawing(*doc);
}

void DrawingWindow::discardDrawing(Document &doc) {
  if (&doc == shown_) {
    view_->setDrawing(nullptr);
    shown_ = nullptr;
  }
  doc.Close(false);
  refreshDrawing();
}

void DrawingWindow::runTyped(const std::string &text) {
  Document *doc = app_.ActiveDocument();
  if (running_) return;
  if (!doc) {
    panel_->appendHistory(QStringLiteral("没有打开的图形。"));
    return;
  }
  running_ = true;
  if (ui_) ui_->forgetEsc();
  doc->SendCommand(text + "\n");
  running_ = false;
  refreshDrawing();
}

void DrawingWindow::rebuildHostMenus() {
  // The old menus go later: one of their actions may be the one running.
  for (QMenu *m : hostMenus_) {
    menuBar()->removeAction(m->menuAction());
    m->deleteLater();
  }
  hostMenus_.clear();
  for (const PopupMenu *popup : app_.MenuGroups().MenuBar()) {
    auto *m = new QMenu(QString::fromStdString(popup->Name()), this);
    const auto &items = popup->Items();
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].kind == PopupMenuItem::Kind::Separator) {
        m->addSeparator();
        continue;
      }
      QAction *a = m->addAction(QString::fromStdString(items[i].label));
      const long index = static_cast<long>(i);
      GuardedConnect(a, &QAction::triggered, this,
                     [this, popup, index] { runMenuItem(popup, index); });
    }
    menuBar()->addMenu(m);
    hostMenus_.push_back(m);
  }
}

void DrawingWindow::runMenuItem(const PopupMenu *menu, long item) {
  if (!menu || item < 0 || item >= menu->Count()) return;
  const PopupMenuItem &it = menu->Items()[static_cast<size_t>(item)];
  if (it.kind != PopupMenuItem::Kind::Item) return;
  pendingMacro_ = it.macro;
  pendingTries_ = 20;
  if (running_ || input_->waiting()) {
    // The macro's escape characters cancel what runs; it starts once the
    // running command has ended.
    input_->cancel();
    GuardedSingleShot(0, this, [this] { runPendingMacro(); });
    return;
  }
  runPendingMacro();
}

void DrawingWindow::runPendingMacro() {
  if (pendingMacro_.empty()) return;
  if (running_ || input_->waiting()) {
    if (--pendingTries_ <= 0) {
      pendingMacro_.clear();
      return;
    }
    input_->cancel();
    GuardedSingleShot(10, this, [this] { runPendingMacro(); });
    return;
  }
  const std::string macro = std::move(pendingMacro_);
  pendingMacro_.clear();
  Document *doc = app_.ActiveDocument();
  if (!doc) {
    panel_->appendHistory(QStringLiteral("没有打开的图形。"));
    return;
  }
  // The item's command takes nothing typed before it.
  input_->CommandStarts();
  // The command line shows what the item typed.
  std::string shown;
  for (char c : macro)
    if (c != 27) shown += c;
  while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\n' || shown.back() == '\r'))
    shown.pop_back();
  if (!shown.empty())
    panel_->appendHistory(QStringLiteral("命令: %1").arg(QString::fromStdString(shown)));
  running_ = true;
  if (ui_) ui_->forgetEsc();
  HostMenus::RunMacro(*doc, macro);
  running_ = false;
  refreshDrawing();
}

void DrawingWindow::closeEvent(QCloseEvent *event) {
  // The window stays with the program: closing it hides it, and a waiting
  // prompt ends as with Esc.
  input_->cancel();
  app_.Visible = false;
  hide();
  event->ignore();
}

}  // namespace varnoth::cad
