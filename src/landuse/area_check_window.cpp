/*
 * Keeps at most one area-analysis window, a top-level widget that stays on top. It shows two lists
 * held in a shared AreaCheckState and forwards its buttons and double-clicks as registered
 * procedures on the drawing. The tolerance box writes straight back into the state, and
 * state_->changed refills both lists from it. ShowAreaCheck creates the window only when none is
 * alive and hides the main window; closing the window shows the main window again, and deleting it
 * resets the state.
 */
#include "landuse/area_check_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "cad/automation/session.h"
#include "cad/view/window_button.h"
#include "common/guarded_connect.h"
#include "common/ui.h"
#include "landuse/area_commands.h"

namespace varnoth::landuse {

namespace {
// A QPointer turns null once the dialog is deleted, which WA_DeleteOnClose does on close, so the
// next ShowAreaCheck builds a new one.
QPointer<AreaCheck> theDialog;
}

AreaCheck::AreaCheck(Session &session, std::shared_ptr<AreaCheckState> state, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      session_(session),
      state_(std::move(state)) {
  // Deletion on close runs the destructor, which resets the shared state.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("面积分析"));
  List1 = new QListWidget(this);
  List2 = new QListWidget(this);
  Text1 = new QLineEdit(QString::fromStdString(state_->Text1), this);
  Text1->setMaximumWidth(80);
  Command1 = new QPushButton(QStringLiteral("获取多义线"), this);
  Command3 = new QPushButton(QStringLiteral("标注引线"), this);
  // The record fields line up in a fixed-pitch font.
  QFont fixed = List1->font();
  fixed.setFamilies(
      {"NSimSun", "SimSun", "Noto Sans Mono CJK SC", "Noto Sans CJK SC", "monospace"});
  List1->setFont(fixed);
  List2->setFont(fixed);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("全部面积："), this));
  layout->addWidget(List1, 3);
  auto *middle = new QHBoxLayout;
  middle->addWidget(new QLabel(QStringLiteral("有相似面积："), this));
  middle->addStretch(1);
  middle->addWidget(new QLabel(QStringLiteral("相似面积限差(平方)："), this));
  middle->addWidget(Text1);
  layout->addLayout(middle);
  layout->addWidget(List2, 2);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Command3);
  buttons->addWidget(Command1);
  layout->addLayout(buttons);
  resize(420, 560);
  // At the screen's left edge from the start: placed before it is shown,
  // the window manager keeps the place instead of choosing its own.
  if (QScreen *screen = QGuiApplication::primaryScreen()) {
    const QRect avail = screen->availableGeometry();
    move(avail.x(), avail.y() + std::max(0, (avail.height() - height()) / 2));
  }

  GuardedConnect(Text1, &QLineEdit::textChanged, this,
                 [this](const QString &t) { state_->Text1 = t.toStdString(); });
  GuardedConnect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  GuardedConnect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
  GuardedConnect(List1, &QListWidget::itemDoubleClicked, this,
                 [this](QListWidgetItem *item) { List_DblClick(1, List1->row(item)); });
  GuardedConnect(List2, &QListWidget::itemDoubleClicked, this,
                 [this](QListWidgetItem *item) { List_DblClick(2, List2->row(item)); });
  // The destructor assigns a fresh state, which replaces this callback along with the lists.
  state_->changed = [this] { showLists(); };
  showLists();
}

AreaCheck::~AreaCheck() {
  // A new dialog starts afresh.
  *state_ = AreaCheckState{};
}

void AreaCheck::showLists() {
  List1->clear();
  List2->clear();
  for (const std::string &line : state_->List1) List1->addItem(QString::fromStdString(line));
  for (const std::string &line : state_->List2) List2->addItem(QString::fromStdString(line));
}

void AreaCheck::Command1_Click() {
  // Back from the drawing to the program after the procedure; the main
  // window stays hidden while the dialog is open.
  QPointer<AreaCheck> self(this);
  PressButton(this, session_, kAreaCheckListProcedure);
  if (!self) return;
  raise();
  activateWindow();
}

void AreaCheck::Command3_Click() { PressButton(this, session_, kAreaCheckLeaderProcedure); }

void AreaCheck::List_DblClick(int list, int row) {
  // The row becomes the procedure's index; any list number other than 2 counts as List1.
  PressButton(this, session_, list == 2 ? kAreaCheckList2Procedure : kAreaCheckList1Procedure, row);
}

void AreaCheck::closeEvent(QCloseEvent *event) {
  // With no shell there is no main window to restore.
  if (session_.shell) session_.shell->showMainWindow();
  event->accept();
}

AreaCheck *ShowAreaCheck(Session &session, std::shared_ptr<AreaCheckState> state) {
  // A window that is still alive keeps its own state, and a state passed in then goes unused; a
  // null state gets a fresh one.
  if (!theDialog)
    theDialog =
        new AreaCheck(session, state ? std::move(state) : std::make_shared<AreaCheckState>());
  theDialog->show();
  theDialog->raise();
  if (session.shell) session.shell->hideMainWindow();
  return theDialog;
}

}  // namespace varnoth::landuse
