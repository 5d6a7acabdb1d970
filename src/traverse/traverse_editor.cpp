#include "traverse/traverse_editor.h"

#include "common/guarded_connect.h"
#include "traverse/adjustment.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace varnoth::traverse {

namespace {

constexpr int kGridSize = 500;
constexpr int kDeleteKey = 46;  // the key code of Delete

QString Q(const std::string &s) { return QString::fromStdString(s); }

// 删除 and the Delete key: every selected block is emptied, nothing else.
void DeleteSelected(TableGrid &grid) {
  for (const GridBlock &b : grid.selectedBlocks()) DeleteBlock(grid, b);
}

// The grids' cell editor, as a spreadsheet's: Esc ends the editing and keeps
// what was typed (and never reaches the window to close it); Tab and
// Shift+Tab keep it too and move to the next or previous cell without
// opening its editor, so that arrows with Shift then select cells and
// Delete empties them.
class KeepTypedDelegate : public QStyledItemDelegate {
 public:
  explicit KeepTypedDelegate(QTableWidget *table) : QStyledItemDelegate(table), table_(table) {}

 protected:
  bool eventFilter(QObject *object, QEvent *event) override {
    auto *editor = qobject_cast<QWidget *>(object);
    const bool press = event->type() == QEvent::KeyPress;
    if (!editor || (!press && event->type() != QEvent::ShortcutOverride))
      return QStyledItemDelegate::eventFilter(object, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Escape && key != Qt::Key_Tab && key != Qt::Key_Backtab)
      return QStyledItemDelegate::eventFilter(object, event);
    event->accept();
    if (!press) return true;  // the key is the editor's, not a shortcut's
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (key != Qt::Key_Escape) {
      const int step = key == Qt::Key_Tab ? 1 : -1;
      const int col = std::clamp(table_->currentColumn() + step, 0, table_->columnCount() - 1);
      table_->setCurrentCell(table_->currentRow(), col);
    }
    return true;
  }

 private:
  QTableWidget *table_;
};

// Height of a grid that shows its column header, `rows` rows and the
// horizontal scroll bar.
int GridHeightForRows(QTableWidget *t, int rows) {
  return t->horizontalHeader()->sizeHint().height() +
         rows * t->verticalHeader()->defaultSectionSize() +
         t->horizontalScrollBar()->sizeHint().height() + 2 * t->frameWidth();
}

// The column header carries each column's number and its caption, so that
// the captions stay in sight when the grid scrolls down.
void CaptionHeader(QTableWidget *t, const char *const captions[9]) {
  for (int c = 0; c < 9; ++c)
    t->setHorizontalHeaderItem(c,
                               new QTableWidgetItem(QString("%1\n%2").arg(c + 1).arg(captions[c])));
}

}  // namespace

std::string TableGrid::text(int col, int row) const {
  QTableWidgetItem *it = table_->item(row - 1, col - 1);
  return it ? it->text().toStdString() : std::string();
}

void TableGrid::setText(int col, int row, const std::string &text) {
  if (row < 1 || col < 1 || col > table_->columnCount()) return;
  if (row > table_->rowCount()) {
    if (text.empty()) return;
    // The grid grows to hold every row written, in steps of its first size.
    table_->setRowCount((row + kGridSize - 1) / kGridSize * kGridSize);
  }
  QTableWidgetItem *it = table_->item(row - 1, col - 1);
  if (!it) {
    if (text.empty()) return;
    it = new QTableWidgetItem;
    table_->setItem(row - 1, col - 1, it);
  }
  it->setText(Q(text));
}

int TableGrid::lastDataRow() const {
  for (int r = table_->rowCount(); r >= 1; --r)
    for (int c = 0; c < table_->columnCount(); ++c)
      if (QTableWidgetItem *it = table_->item(r - 1, c); it && !it->text().isEmpty()) return r;
  return 1;
}

int TableGrid::rowCount() const { return table_->rowCount(); }
int TableGrid::columnCount() const { return table_->columnCount(); }

GridBlock TableGrid::selectedBlock() const {
  auto ranges = table_->selectedRanges();
  if (!ranges.isEmpty()) {
    const auto &r = ranges.first();
    return {r.leftColumn() + 1, r.rightColumn() + 1, r.topRow() + 1, r.bottomRow() + 1};
  }
  int c = std::max(table_->currentColumn(), 0) + 1, r = std::max(table_->currentRow(), 0) + 1;
  return {c, c, r, r};
}

std::vector<GridBlock> TableGrid::selectedBlocks() const {
  std::vector<GridBlock> blocks;
  for (const auto &r : table_->selectedRanges())
    blocks.push_back({r.leftColumn() + 1, r.rightColumn() + 1, r.topRow() + 1, r.bottomRow() + 1});
  if (blocks.empty()) blocks.push_back(selectedBlock());
  return blocks;
}

void TableGrid::setColumnWidthChars(int col, int chars) {
  QFontMetrics fm(table_->font());
  table_->setColumnWidth(col - 1, chars * fm.averageCharWidth() + 8);
}

DxJs::DxJs(TraverseContext &ctx, QWidget *parent) : QDialog(parent), ctx_(ctx) {
  setObjectName("DxJs");
  setWindowTitle("导线分析工具");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
  auto *layout = new QVBoxLayout(this);
  auto *menuBar = new QMenuBar(this);
  layout->setMenuBar(menuBar);

  auto *label0 = new QLabel("已知数据：");
  auto *label1 = new QLabel("观测数据：");
  Label1_2 = new QLabel;
  BIAOGE1 = new QTableWidget(kGridSize, kGridSize);
  BIAOGE2 = new QTableWidget(kGridSize, kGridSize);
  Combo1 = new QComboBox;
  Combo1->setEditable(true);
  Combo2 = new QComboBox;
  Combo2->setEditable(true);
  Command4 = new QPushButton("平差计算");
  Command4->setMinimumHeight(495 / 15);
  Command4->setAutoDefault(false);

  layout->addWidget(label0);
  layout->addWidget(BIAOGE1, 1);
  auto *obsHead = new QHBoxLayout;
  obsHead->addWidget(label1);
  obsHead->addWidget(Label1_2);
  obsHead->addStretch();
  layout->addLayout(obsHead);
  layout->addWidget(BIAOGE2, 3);
  auto *bottom = new QHBoxLayout;
  auto *boxes = new QVBoxLayout;
  boxes->addWidget(Combo1);
  boxes->addWidget(Combo2);
  bottom->addLayout(boxes);
  bottom->addStretch();
  bottom->addWidget(Command4, 0, Qt::AlignBottom);
  layout->addLayout(bottom);
  grid1_ = TableGrid(BIAOGE1);
  grid2_ = TableGrid(BIAOGE2);

  // Load step: captions, widths, the boxes' lists, hidden pop-ups.
  WriteCaptions(grid1_, grid2_);
  const std::pair<int, int> widths2[] = {{1, 7}, {2, 9}, {4, 9}, {7, 9},
                                         {5, 8}, {6, 7}, {8, 8}, {9, 7}};
  for (auto [c, w] : widths2) grid2_.setColumnWidthChars(c, w);
  const std::pair<int, int> widths1[] = {{1, 7}, {2, 11}, {3, 10}, {5, 7}, {6, 11}, {7, 10}};
  for (auto [c, w] : widths1) grid1_.setColumnWidthChars(c, w);
  Combo1->addItems({"8秒导线", "一级图根", "二级图根", "自定义"});
  Combo2->addItems({"0.5", "1.0"});
  Combo1->setCurrentIndex(-1);
  Combo1->setEditText(Q(std::string(kGradePrompt)));
  Combo2->setCurrentIndex(-1);
  Combo2->setEditText(Q(std::string(kContourPrompt)));
  buildMenus();

  for (QTableWidget *t : {BIAOGE1, BIAOGE2}) {
    t->installEventFilter(this);
    t->viewport()->installEventFilter(this);
    t->setContextMenuPolicy(Qt::PreventContextMenu);
    t->setItemDelegate(new KeepTypedDelegate(t));
    // The cell a Shift+arrow selection starts from: wherever the cursor went
    // last (by a click, an arrow, Tab or Enter after typing).
    GuardedConnect(t, &QTableWidget::currentCellChanged, this, [this, t](int row, int col) {
      if (!extending_) anchor_[t == BIAOGE2] = {row, col};
    });
  }
  CaptionHeader(BIAOGE1, kKnownCaptions);
  CaptionHeader(BIAOGE2, kObservationCaptions);
  // The known-data grid shows its caption row and both known rows (start and
  // end of a connecting traverse) at the least.
  BIAOGE1->setMinimumHeight(GridHeightForRows(BIAOGE1, 3));
  BIAOGE2->setMinimumHeight(GridHeightForRows(BIAOGE2, 4));
  // Wide enough for the nine columns of the traverse where the screen has
  // the room.
  int wide = 0;
  for (QTableWidget *t : {BIAOGE1, BIAOGE2}) {
    int w = t->verticalHeader()->sizeHint().width() + t->verticalScrollBar()->sizeHint().width() +
            2 * t->frameWidth();
    for (int c = 0; c < 9; ++c) w += t->columnWidth(c);
    wide = std::max(wide, w);
  }
  const QMargins m = layout->contentsMargins();
  QSize size(std::max(9015 / 15, wide + m.left() + m.right()), 560);
  if (QScreen *screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 80));
  resize(size);
  GuardedConnect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(ctx_, *this); });
}

void DxJs::buildMenus() {
  auto *bar = findChild<QMenuBar *>();
  auto add = [this](QMenu *m, const char *caption, auto fn) {
    QAction *a = m->addAction(caption);
    GuardedConnect(a, &QAction::triggered, this, fn);
    return a;
  };
  QMenu *files = bar->addMenu("文件");
  files->setObjectName("Dxjs_files");
  add(files, "新建...", [this] { dxjs_newfiles_Click(ctx_, *this); });
  add(files, "打开...", [this] { dxjs_openfiles_Click(ctx_, *this); });
  add(files, "另存为...", [this] { Dxjs_files_saveas_Click(ctx_, *this); });
  files->addSeparator();
  add(files, "打开临时", [this] { dxjs_opendxfiles_Click(ctx_, *this); });
  add(files, "保存临时", [this] { Dxjs_files_savetempfile_Click(ctx_, *this); });
  add(files, "打开控制精灵文件", [this] { dxjs_openkzjlfile_Click(ctx_, *this); });
  files->addSeparator();
  add(files, "退出", [this] { hide(); });
  QMenu *ops = bar->addMenu("操作");
  ops->setObjectName("dxjs_chaozhuao");
  add(ops, "清空数据", [this] { dxjs_chaozhuao_qingkong_Click(ctx_, *this); });
  ops->addAction("调入已知数据");  // no command
  QMenu *analysis = bar->addMenu("分析");
  analysis->setObjectName("dxjs_fenxi");
  add(analysis, "距离估算", [this] { dxjs_fenxi_jlgs_Click(ctx_, *this); });
  add(analysis, "角度估算", [this] { dxjs_fenxi_jdgs_Click(ctx_, *this); });
  add(analysis, "正反计算", [this] { dxjs_fenxi_zhengfanjishuang_Click(ctx_, *this); });

  // The grids' pop-up menus, never shown in the menu bar.
  Biaogebianjichidan_1 = new QMenu("编辑菜单", this);
  add(Biaogebianjichidan_1, "删除", [this] { BIAOGE1_KeyDown(kDeleteKey); });
  Biaogebianjichidan_2 = new QMenu("编辑菜单", this);
  add(Biaogebianjichidan_2, "删除", [this] { BIAOGE2_KeyDown(kDeleteKey); });
  Biaogebianjichidan_ADDnumber = add(Biaogebianjichidan_2, "加一常数", [this] {
    AddConstantCommand(ctx_, grid2_, grid2_.selectedBlock());
  });
  Biaogebianjichidan_ADDnumber->setVisible(false);
}

QAction *DxJs::action(const QString &caption) const {
  for (QAction *a : findChildren<QAction *>())
    if (a->text() == caption) return a;
  for (QMenu *m : findChildren<QMenu *>())
    for (QAction *a : m->actions())
      if (a->text() == caption) return a;
  return nullptr;
}

std::string DxJs::gradeText() const { return Combo1->currentText().toStdString(); }
std::string DxJs::contourText() const { return Combo2->currentText().toStdString(); }
std::string DxJs::stationCountText() const { return Label1_2->text().toStdString(); }
void DxJs::setStationCountText(const std::string &text) { Label1_2->setText(Q(text)); }

void DxJs::BIAOGE1_MouseUp(int button, const QPoint &globalPos) {
  if (button == 2) Biaogebianjichidan_1->popup(globalPos);
}

void DxJs::BIAOGE2_MouseUp(int button, const QPoint &globalPos) {
  Biaogebianjichidan_ADDnumber->setVisible(false);
  if (button != 2) return;
  GridBlock b = grid2_.selectedBlock();
  if (b.col1 == b.col2 && b.row1 != b.row2) Biaogebianjichidan_ADDnumber->setVisible(true);
  Biaogebianjichidan_2->popup(globalPos);
}

void DxJs::BIAOGE1_KeyDown(int keyCode) {
  if (keyCode == kDeleteKey) DeleteSelected(grid1_);
}

void DxJs::BIAOGE2_KeyDown(int keyCode) {
  if (keyCode == kDeleteKey) DeleteSelected(grid2_);
}

bool DxJs::ExtendSelection(QTableWidget *t, int key) {
  const int row = t->currentRow(), col = t->currentColumn();
  if (row < 0 || col < 0) return false;
  int r = row, c = col;
  switch (key) {
    case Qt::Key_Left:
      c = std::max(0, c - 1);
      break;
    case Qt::Key_Right:
      c = std::min(t->columnCount() - 1, c + 1);
      break;
    case Qt::Key_Up:
      r = std::max(0, r - 1);
      break;
    case Qt::Key_Down:
      r = std::min(t->rowCount() - 1, r + 1);
      break;
    default:
      return false;
  }
  const auto [ar, ac] = anchor_[t == BIAOGE2];
  extending_ = true;
  t->setCurrentCell(r, c, QItemSelectionModel::NoUpdate);
  extending_ = false;
  t->clearSelection();
  t->setRangeSelected(QTableWidgetSelectionRange(std::min(ar, r), std::min(ac, c), std::max(ar, r),
                                                 std::max(ac, c)),
                      true);
  t->scrollTo(t->model()->index(r, c));
  return true;
}

bool DxJs::eventFilter(QObject *watched, QEvent *event) {
  bool grid1 = watched == BIAOGE1 || watched == BIAOGE1->viewport();
  bool grid2 = watched == BIAOGE2 || watched == BIAOGE2->viewport();
  if ((grid1 || grid2) && event->type() == QEvent::MouseButtonRelease) {
    auto *me = static_cast<QMouseEvent *>(event);
    int button = me->button() == Qt::LeftButton ? 1 : me->button() == Qt::RightButton ? 2 : 4;
    QPoint pos = me->globalPosition().toPoint();
    RunAction(this, nullptr,
              [&] { grid1 ? BIAOGE1_MouseUp(button, pos) : BIAOGE2_MouseUp(button, pos); });
  } else if ((watched == BIAOGE1 || watched == BIAOGE2) && event->type() == QEvent::KeyPress) {
    auto *ke = static_cast<QKeyEvent *>(event);
    QTableWidget *t = static_cast<QTableWidget *>(watched);
    if (ke->key() == Qt::Key_Delete) {
      RunAction(this, nullptr,
                [&] { t == BIAOGE1 ? BIAOGE1_KeyDown(kDeleteKey) : BIAOGE2_KeyDown(kDeleteKey); });
      return true;
    }
    // Enter in a grid goes down a row, as in a spreadsheet; it never
    // presses 平差计算.
    if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) &&
        !t->indexWidget(t->currentIndex())) {
      t->setCurrentCell(std::min(t->currentRow() + 1, t->rowCount() - 1),
                        std::max(t->currentColumn(), 0));
      return true;
    }
    // Shift with an arrow selects from the cell the cursor was last moved
    // to, whichever way it got there (the view's own anchor stays where the
    // last click was when the cursor moved by Tab after typing).
    if ((ke->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier &&
        ExtendSelection(t, ke->key()))
      return true;
  }
  return QDialog::eventFilter(watched, event);
}

void DxJs::closeEvent(QCloseEvent *event) {
  // The close box ends this window; 退出 only hides it.
  setAttribute(Qt::WA_DeleteOnClose);
  QDialog::closeEvent(event);
}

DxJs *FindTraverseEditor(QWidget *parent) {
  DxJs *editor = nullptr;
  if (parent) {
    // A window closed by its close box is on its way out.
    for (DxJs *w : parent->findChildren<DxJs *>("DxJs", Qt::FindDirectChildrenOnly))
      if (!w->testAttribute(Qt::WA_DeleteOnClose)) editor = w;
  }
  return editor;
}

void ShowTraverseEditor(TraverseContext &ctx, QWidget *parent) {
  DxJs *editor = FindTraverseEditor(parent);
  if (!editor) editor = new DxJs(ctx, parent);
  editor->setWindowModality(Qt::ApplicationModal);
  editor->exec();
  if (!parent && !editor->testAttribute(Qt::WA_DeleteOnClose))
    delete editor;  // nobody keeps a window without owner
}

}  // namespace varnoth::traverse
