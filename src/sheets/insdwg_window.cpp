/*
 * Builds the modal batch-insertion dialog and keeps its path list in step with a DrawingList
 * value. Each list-editing button reads the widget into a DrawingList with list(), edits that
 * copy, and redraws the widget with showList. The merge and script buttons do not act themselves:
 * they press procedure names through PressButton, which depend on RegisterInsdwgProcedures having
 * registered them. The merge procedure then finds the pressing window with PressingWindow<insdwg>
 * and reads its list and explode box.
 */
#include "sheets/insdwg_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "cad/automation/session.h"
#include "cad/view/window_button.h"
#include "common/chosen_path.h"
#include "common/guarded_connect.h"
#include "sheets/frame_commands.h"

namespace varnoth::sheets {

insdwg::insdwg(Session &session, QWidget *parent) : QDialog(parent), session_(session) {
  setWindowTitle("批量插入文件");
  setModal(true);
  auto *v = new QVBoxLayout(this);
  Label1 = new QLabel("路径文件");
  v->addWidget(Label1);
  List1 = new QListWidget;
  List1->setMinimumSize(520, 260);
  v->addWidget(List1, 1);

  const char *captions[5] = {"选择目录下文件", "合并图块", "", "", "去除"};
  // The two arrow buttons get empty captions here and their glyphs just below, so every array slot
  // holds a button before the connections are made.
  for (int i = 0; i < 5; ++i) Command1[i] = new QPushButton(QString::fromUtf8(captions[i]));
  // The arrows are set as the window loads.
  Command1[2]->setText(QString::fromUtf8("▲"));
  Command1[3]->setText(QString::fromUtf8("▼"));
  Command1[2]->setToolTip("上移");
  Command1[3]->setToolTip("下移");
  Check1 = new QCheckBox("解块(Explode)");
  Command2 = new QPushButton("全选");
  Command3 = new QPushButton("直接选择文件");

  auto *below = new QHBoxLayout;
  auto *left = new QVBoxLayout;
  left->addWidget(Check1);
  auto *row = new QHBoxLayout;
  row->addWidget(Command1[2]);
  row->addWidget(Command1[3]);
  row->addWidget(Command2);
  row->addWidget(Command1[4]);
  left->addLayout(row);
  below->addLayout(left);
  below->addStretch(1);
  auto *right = new QGridLayout;
  right->addWidget(Command1[0], 0, 0);
  right->addWidget(Command1[1], 0, 1);
  right->addWidget(Command3, 1, 0, 1, 2);
  below->addLayout(right);
  v->addLayout(below);

  // Each of the five buttons passes its own array index, and Command1_Click switches on that
  // index: 0 lists a folder, 1 merges, 2 and 3 move, 4 removes.
  for (int i = 0; i < 5; ++i)
    GuardedConnect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
  GuardedConnect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  GuardedConnect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
  GuardedConnect(List1, &QListWidget::itemClicked, this, [this] { List1_Click(); });
}

// Rebuilds the list from the widget on every call, so it always reflects what the user sees, marks
// included.
DrawingList insdwg::list() const {
  DrawingList l;
  for (int i = 0; i < List1->count(); ++i) {
    const QListWidgetItem *item = List1->item(i);
    l.append(item->text().toStdString(), item->checkState() == Qt::Checked);
  }
  // QListWidget gives -1 here when no row is current.
  l.current = List1->currentRow();
  return l;
}

void insdwg::showList(const DrawingList &l) {
  // The widget is emptied and refilled, so whatever l holds fully replaces the shown list.
  List1->clear();
  for (size_t i = 0; i < l.entries.size(); ++i) {
    auto *item = new QListWidgetItem(QString::fromStdString(l.entries[i]));
    // Every entry is made checkable, so its mark can be toggled by hand after any rebuild.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(l.marked[i] ? Qt::Checked : Qt::Unchecked);
    List1->addItem(item);
  }
  // Puts back the current row stored in l, so the selection survives the rebuild.
  List1->setCurrentRow(l.current);
}

void insdwg::Command1_Click(int index) {
  // Works on a copy: nothing reaches the widget until showList at the end, and the early returns
  // leave the list untouched.
  DrawingList l = list();
  switch (index) {
    case 0: {
      const std::string folder = getpath(session_, "请选择要操作的目录");
      // An empty folder, which covers a cancelled pick, keeps the old list.
      if (folder.empty()) return;
      const std::optional<FolderEntries> entries = ListFolderOrSay(session_.ui, folder);
      if (!entries) return;
      // A new folder replaces the list rather than adding to it, and each drawing found starts
      // marked.
      l.clear();
      for (const std::string &p : FolderDrawings(folder, *entries)) l.append(p, true);
      break;
    }
    case 1:
      // Merging does not change the list, so it returns before the redraw.
      PressButton(this, session_, kMergeProcedure, index);
      return;
    case 2:
      l.moveUp();
      break;
    case 3:
      l.moveDown();
      break;
    case 4:
      l.removeCurrent();
      break;
    default:
      return;
  }
  showList(l);
}

void insdwg::Command2_Click() {
  // Only the marks change; the current row is left as it was.
  for (int i = 0; i < List1->count(); ++i) List1->item(i)->setCheckState(Qt::Checked);
}

void insdwg::Command3_Click() { PressButton(this, session_, kScriptProcedure); }

void insdwg::List1_Click() {
  // The tip is set on the whole widget from the clicked entry's text; with no current item the
  // previous tip stays.
  if (const QListWidgetItem *item = List1->currentItem())
    List1->setToolTip(QString::fromStdString(EntryTip(item->text().toStdString())));
}

void insertdwg_Click(Session &session, QWidget *parent) {
  // The dialog lives on the stack and exec blocks until it closes, so every call starts with a
  // fresh, empty list.
  insdwg dialog(session, parent);
  dialog.exec();
}

void RegisterInsdwgProcedures(CommandRegistry &registry) {
  RegisterCommand(
      registry, kMergeProcedure,
      [](Session &s, int index) {
        // Only index 1 merges, so pressing this name with any other index does nothing.
        if (index != 1) return;
        // With no pressing insdwg window, nothing is merged.
        if (insdwg *w = PressingWindow<insdwg>())
          MergeDrawings(s, w->list(), w->Check1->isChecked());
      },
      CommandNeeds::Drawing);
  RegisterCommand(
      registry, kScriptProcedure, [](Session &s, int) { InsertByScript(s); },
      CommandNeeds::Drawing);
}

}  // namespace varnoth::sheets
