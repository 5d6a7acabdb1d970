/*
 * Shows the Application's active workbook with one QTableView tab per worksheet, each backed by a
 * SheetModel that reads cells, looks and shown values from the Worksheet and writes typed entries
 * back through Range::Enter. rebuild discards every tab and makes them again from the workbook
 * whenever the workbook, a width or a height changes. The rebuilding_ flag keeps the signals fired
 * meanwhile from writing to the sheet or switching its active sheet. Selection changes are copied
 * into the sheet by takeSelection, tool-bar actions apply to every selected area, and writes made
 * elsewhere reach the grid through the Application's cellWritten callback, which the destructor
 * clears.
 */
#include "office/sheet_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cmath>

#include "common/guarded_connect.h"
#include "common/numfmt.h"
#include "common/ui.h"
#include "office/cell_format.h"
#include "office/formula.h"

namespace varnoth::office {

namespace {

// Points to pixels at 0.75 points a pixel, rounded to the nearest: 15 pt gives 20 px, 10 pt gives
// 13.33, so 13 px, and a resize writes back size * 0.75, here 9.75 pt.
int ToPixels(double points) { return int(std::lround(points / 0.75)); }

// The cell's own font comes first, then fallbacks able to show Chinese text; a size of 0 or less
// falls back to 11 points.
QFont CellFont(const CellLook &look) {
  QFont f;
  QStringList families;
  if (!look.fontName.empty()) families << QString::fromStdString(look.fontName);
  families << "SimSun"
           << "NSimSun"
           << "Noto Sans CJK SC"
           << "WenQuanYi Micro Hei";
  f.setFamilies(families);
  f.setPointSizeF(look.fontSize > 0 ? look.fontSize : 11);
  return f;
}

// Draws each cell's own borders over the grid.
class BorderDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The default painting goes first so the borders lie over it; a model other than SheetModel gets
  // no borders.
  void paint(QPainter *p, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    QStyledItemDelegate::paint(p, option, index);
    auto *model = qobject_cast<const SheetModel *>(index.model());
    if (!model) return;
    const Worksheet &sheet = model->sheet();
    // Model indexes count from 0, the sheet's rows and columns from 1.
    int row = index.row() + 1, col = index.column() + 1;
    const CellLook &look = sheet.look(row, col);
    // Shrinking by one pixel keeps the right and bottom lines inside the cell's own rectangle.
    const QRect r = option.rect.adjusted(0, 0, -1, -1);
    // Edge i is drawn with style look.borders[i]: left, top, bottom, right in that order.
    const QLine edges[4] = {{r.topLeft(), r.bottomLeft()},
                            {r.topLeft(), r.topRight()},
                            {r.bottomLeft(), r.bottomRight()},
                            {r.topRight(), r.bottomRight()}};
    // save and restore keep this pen from reaching the items painted after this one.
    p->save();
    for (int i = 0; i < 4; ++i) {
      const int style = look.borders[i];
      if (style == kLineNone) continue;
      QPen pen(Qt::black, style == kLineDouble ? 1 : 1);
      // Dash and dot map to Qt's styles; every other style that is not none is drawn solid.
      pen.setStyle(style == kLineDash  ? Qt::DashLine
                   : style == kLineDot ? Qt::DotLine
                                       : Qt::SolidLine);
      p->setPen(pen);
      p->drawLine(edges[i]);
    }
    p->restore();
  }
};

// The grid: Enter ends an entry and moves to the cell below, as in a
// spreadsheet program.
class SheetView : public QTableView {
 protected:
  // Only SubmitModelCache, the hint an Enter commit gives, moves down; below the last row the
  // index is invalid and the current cell stays.
  void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override {
    QTableView::closeEditor(editor, hint);
    if (hint != QAbstractItemDelegate::SubmitModelCache) return;
    const QModelIndex below = model()->index(currentIndex().row() + 1, currentIndex().column());
    if (below.isValid()) setCurrentIndex(below);
  }
};

}  // namespace

// ---- model ----------------------------------------------------------------------

SheetModel::SheetModel(Worksheet &sheet, QObject *parent)
    : QAbstractTableModel(parent), sheet_(sheet) {
  // At least 1000 rows and 26 columns, else 100 rows and 10 columns past the used area, capped at
  // kMaxRows and kMaxCols: a used area ending at row 950, column 30 gives 1050 rows and 40
  // columns.
  const Range used = sheet.UsedRange();
  rows_ = std::min(kMaxRows, std::max(used.area().row2 + 100, 1000));
  cols_ = std::min(kMaxCols, std::max(used.area().col2 + 10, 26));
}

// A flat table: an index with a valid parent has no children.
int SheetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : rows_; }
int SheetModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : cols_;
}

// Each role reads the sheet at the 1-based cell; a missing cell shows nothing.
QVariant SheetModel::data(const QModelIndex &index, int role) const {
  const int row = index.row() + 1, col = index.column() + 1;
  const std::optional<Cell> c = sheet_.cell(row, col);
  switch (role) {
    case Qt::DisplayRole: {
      if (!c) return QVariant();
      // A formula without a stored result shows what the spreadsheet computes,
      // or its text when it is not computed here.
      const std::optional<CellValue> shown = ShownValue(sheet_, row, col);
      // No shown value: the formula's own text after "=" is displayed instead.
      if (!shown) return QString::fromStdString("=" + c->formula);
      return QString::fromStdString(DisplayText(*shown, sheet_.look(row, col).numberFormat));
    }
    case Qt::EditRole: {
      if (!c) return QString();
      // A formula of a single space is not offered for editing as a formula; the stored value is.
      if (!c->formula.empty() && c->formula != " ") return QString::fromStdString("=" + c->formula);
      const CellValue &v = c->value;
      switch (v.kind) {
        case CellValue::Kind::Number:
          return QString::fromStdString(PlainNumber(v.number));
        case CellValue::Kind::Text:
          // Text that would read as a number, or that starts with ', gets a leading ' so entering
          // it again keeps it text: text "12" edits as "'12".
          return QString::fromStdString(
              ReadsAsNumber(v.text) || v.text.starts_with("'") ? "'" + v.text : v.text);
        case CellValue::Kind::Boolean:
          return QString(v.boolean ? "TRUE" : "FALSE");
        case CellValue::Kind::Error:
          return QString::fromStdString(v.text);
        default:
          return QString();
      }
    }
    case Qt::TextAlignmentRole: {
      const int a = sheet_.look(row, col).horizontalAlignment;
      // General alignment right-aligns numbers and formulas without a stored value, centres
      // booleans and errors, and leaves everything else left-aligned; vertical centring is always
      // added.
      Qt::Alignment h = Qt::AlignLeft;
      if (a == kAlignCenter)
        h = Qt::AlignHCenter;
      else if (a == kAlignRight)
        h = Qt::AlignRight;
      else if (a == kAlignGeneral && c &&
               (c->value.kind == CellValue::Kind::Number ||
                (c->value.isEmpty() && !c->formula.empty())))
        h = Qt::AlignRight;
      else if (a == kAlignGeneral && c &&
               (c->value.kind == CellValue::Kind::Boolean ||
                c->value.kind == CellValue::Kind::Error))
        h = Qt::AlignHCenter;
      return int(h | Qt::AlignVCenter);
    }
    case Qt::FontRole:
      return CellFont(sheet_.look(row, col));
    default:
      return {};
  }
}

// Enter parses the typed text; when it refuses, false leaves the cell and view as they were.
bool SheetModel::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  Range cell = sheet_.Cells(index.row() + 1, index.column() + 1);
  const std::string typed = value.toString().toStdString();
  const CellValue before = cell.Value();
  if (!cell.Enter(typed)) return false;
  // When Enter left the value as it was, the view is told here that the cell changed; a lone "'"
  // is left out.
  if (before == cell.Value() && typed != "'") emit dataChanged(index, index);
  return true;
}

Qt::ItemFlags SheetModel::flags(const QModelIndex &index) const {
  return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

// Columns are named by ColumnName from 1; rows are numbered from 1.
QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return QString::fromStdString(ColumnName(section + 1));
  return section + 1;
}

// A write beyond the table grows it to 100 rows or 10 columns past that cell, capped: with 1000
// rows, a write to row 1200 inserts rows to make 1300. The begin and end calls must enclose the
// change to rows_ and cols_.
void SheetModel::cellChanged(int row, int col) {
  if (row > rows_) {
    beginInsertRows({}, rows_, std::min(kMaxRows, row + 100) - 1);
    rows_ = std::min(kMaxRows, row + 100);
    endInsertRows();
  }
  if (col > cols_) {
    beginInsertColumns({}, cols_, std::min(kMaxCols, col + 10) - 1);
    cols_ = std::min(kMaxCols, col + 10);
    endInsertColumns();
  }
  const QModelIndex i = index(row - 1, col - 1);
  emit dataChanged(i, i);
}

// ---- window ---------------------------------------------------------------------

SheetWindow::SheetWindow(Application &app, UiServices &ui, QWidget *parent)
    : QMainWindow(parent), app_(app), ui_(ui) {
  setWindowTitle(QStringLiteral("表格窗口"));
  tabs_ = new QTabWidget(this);
  tabs_->setTabPosition(QTabWidget::South);
  setCentralWidget(tabs_);
  // Tab i shows sheet i + 1; removing and adding tabs during rebuild fires this too, so it is
  // ignored then.
  GuardedConnect(tabs_, &QTabWidget::currentChanged, this, [this](int i) {
    if (rebuilding_ || !app_.ActiveWorkbook()) return;
    app_.ActiveWorkbook()->Activate(app_.ActiveWorkbook()->Sheet(i + 1));
  });

  QMenu *file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
  AddGuardedAction(file, QStringLiteral("新建(&N)"), this, [this] {
    newWorkbook();
  })->setShortcut(QKeySequence::New);
  AddGuardedAction(file, QStringLiteral("打开(&O)..."), this, [this] {
    openDialog();
  })->setShortcut(QKeySequence::Open);
  AddGuardedAction(file, QStringLiteral("保存(&S)"), this, [this] {
    save();
  })->setShortcut(QKeySequence::Save);
  AddGuardedAction(file, QStringLiteral("另存为(&A)..."), this, [this] { saveAsDialog(); });
  file->addSeparator();
  AddGuardedAction(file, QStringLiteral("关闭(&C)"), this, [this] { closeWorkbook(); });
  QMenu *windows = menuBar()->addMenu(QStringLiteral("窗口(&W)"));
  // The menu is filled anew each time it opens, one checkable entry per workbook, the active one
  // checked.
  GuardedConnect(windows, &QMenu::aboutToShow, this, [this, windows] {
    windows->clear();
    for (int i = 1; i <= app_.WorkbookCount(); ++i) {
      Workbook *b = app_.WorkbookAt(i);
      QAction *a = AddGuardedAction(windows, QString::fromStdString(b->Name()), this, [this, b] {
        app_.Activate(b);
        showWorkbook();
      });
      a->setCheckable(true);
      a->setChecked(b == app_.ActiveWorkbook());
    }
  });

  QToolBar *bar = addToolBar(QStringLiteral("格式"));
  bar->setMovable(false);
  fontSize_ = new QSpinBox(bar);
  fontSize_->setRange(1, 409);
  fontSize_->setValue(11);
  fontSize_->setPrefix(QStringLiteral("字号 "));
  bar->addWidget(fontSize_);
  // editingFinished applies the size once the entry ends, not at each step of the spin box.
  GuardedConnect(fontSize_, &QSpinBox::editingFinished, this,
                 [this] { setFontSize(fontSize_->value()); });
  AddGuardedAction(bar, QStringLiteral("左对齐"), this, [this] { setAlignment(kAlignLeft); });
  AddGuardedAction(bar, QStringLiteral("居中"), this, [this] { setAlignment(kAlignCenter); });
  AddGuardedAction(bar, QStringLiteral("右对齐"), this, [this] { setAlignment(kAlignRight); });
  AddGuardedAction(bar, QStringLiteral("常规对齐"), this, [this] { setAlignment(kAlignGeneral); });
  bar->addSeparator();
  AddGuardedAction(bar, QStringLiteral("所有框线"), this, [this] { setBorders(kLineContinuous); });
  AddGuardedAction(bar, QStringLiteral("无框线"), this, [this] { setBorders(kLineNone); });
  bar->addSeparator();
  // The dialog starts at the active column's width, allows 0 to 1000 points with two decimals and
  // applies it only on OK.
  AddGuardedAction(bar, QStringLiteral("列宽..."), this, [this] {
    Worksheet *s = currentSheet();
    if (!s) return;
    bool ok = false;
    const double w =
        QInputDialog::getDouble(this, QStringLiteral("列宽"), QStringLiteral("列宽(磅):"),
                                s->columnWidthPoints(s->activeCell().col), 0, 1000, 2, &ok);
    if (ok) setColumnWidth(w);
  });
  AddGuardedAction(bar, QStringLiteral("行高..."), this, [this] {
    Worksheet *s = currentSheet();
    if (!s) return;
    bool ok = false;
    // Row heights are bounded to 0 to 409 points, the same upper bound as the font size box.
    const double h =
        QInputDialog::getDouble(this, QStringLiteral("行高"), QStringLiteral("行高(磅):"),
                                s->rowHeightPoints(s->activeCell().row), 0, 409, 2, &ok);
    if (ok) setRowHeight(h);
  });

  // Every tab whose model shows the written sheet is told, and the title is updated since the
  // write may mark the workbook changed.
  app_.cellWritten = [this](const Worksheet &sheet, int row, int col) {
    for (int i = 0; i < tabs_->count(); ++i) {
      auto *view = qobject_cast<QTableView *>(tabs_->widget(i));
      auto *model = view ? qobject_cast<SheetModel *>(view->model()) : nullptr;
      if (model && &model->sheet() == &sheet) model->cellChanged(row, col);
    }
    updateTitle();
  };
  resize(900, 600);
  showWorkbook();
}

// The callback captured this window, so it is cleared before the window goes.
SheetWindow::~SheetWindow() { app_.cellWritten = nullptr; }

QTableView *SheetWindow::currentView() const {
  return qobject_cast<QTableView *>(tabs_->currentWidget());
}

Worksheet *SheetWindow::currentSheet() const {
  QTableView *v = currentView();
  auto *m = v ? qobject_cast<SheetModel *>(v->model()) : nullptr;
  return m ? &m->sheet() : nullptr;
}

void SheetWindow::showWorkbook() { rebuild(); }

// Setting rebuilding_ first silences the tab, selection and resize handlers while tabs are removed
// and added.
void SheetWindow::rebuild() {
  rebuilding_ = true;
  while (tabs_->count() > 0) {
    QWidget *w = tabs_->widget(0);
    tabs_->removeTab(0);
    // deleteLater defers each view's deletion to the event loop, so a view whose own signal led
    // here is not deleted while that signal runs.
    w->deleteLater();
  }
  Workbook *book = app_.ActiveWorkbook();
  updateTitle();
  if (!book) {
    rebuilding_ = false;
    return;
  }
  for (int i = 1; i <= book->SheetCount(); ++i) {
    Worksheet *sheet = book->Sheet(i);
    auto *view = new SheetView;
    auto *model = new SheetModel(*sheet, view);
    view->setModel(model);
    view->setItemDelegate(new BorderDelegate(view));
    view->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                          QAbstractItemView::EditKeyPressed);
    view->horizontalHeader()->setDefaultSectionSize(ToPixels(sheet->columnWidthPoints(0x7fffffff)));
    view->verticalHeader()->setDefaultSectionSize(ToPixels(sheet->defaultRowHeight));
    view->verticalHeader()->setMinimumSectionSize(1);
    view->horizontalHeader()->setMinimumSectionSize(1);
    // Only columns and rows within the model's count get their stored size; the rest keep the
    // default.
    for (const auto &[col, chars] : sheet->columnWidths())
      if (col <= model->columnCount())
        view->setColumnWidth(col - 1, ToPixels(sheet->columnWidthPoints(col)));
    for (const auto &[row, pt] : sheet->rowHeights())
      if (row <= model->rowCount()) view->setRowHeight(row - 1, ToPixels(pt));
    // Merged areas become spans, converted from 1-based inclusive corners to a start and a count.
    for (const Area &m : sheet->merges())
      view->setSpan(m.row1 - 1, m.col1 - 1, m.row2 - m.row1 + 1, m.col2 - m.col1 + 1);
    // The stored selection and active cell.
    QItemSelection sel;
    for (const Area &a : sheet->selection())
      sel.select(model->index(a.row1 - 1, a.col1 - 1), model->index(a.row2 - 1, a.col2 - 1));
    const CellRef active = sheet->activeCell();
    // The current index is set with NoUpdate so it does not alter the selection; ClearAndSelect
    // then puts the stored areas in place.
    view->selectionModel()->setCurrentIndex(model->index(active.row - 1, active.col - 1),
                                            QItemSelectionModel::NoUpdate);
    view->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    // The grid starts at A1 and shows the active cell once it has its size.
    view->horizontalScrollBar()->setValue(0);
    view->verticalScrollBar()->setValue(0);
    GuardedSingleShot(0, view, [view] { view->scrollTo(view->currentIndex()); });
    GuardedConnect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                   [this] { takeSelection(); });
    GuardedConnect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                   [this] { takeSelection(); });
    // A size changed by dragging a header is stored in points; the rebuilding_ check keeps sizes
    // set while building from being written back.
    GuardedConnect(view->horizontalHeader(), &QHeaderView::sectionResized, this,
                   [sheet, this](int i, int, int size) {
                     if (rebuilding_) return;
                     sheet->setColumnWidthPoints(i + 1, size * 0.75);
                     updateTitle();
                   });
    GuardedConnect(view->verticalHeader(), &QHeaderView::sectionResized, this,
                   [sheet, this](int i, int, int size) {
                     if (rebuilding_) return;
                     sheet->setRowHeightPoints(i + 1, size * 0.75);
                     updateTitle();
                   });
    tabs_->addTab(view, QString::fromStdString(sheet->Name()));
  }
  // Selecting the active tab fires currentChanged, which rebuilding_ still ignores.
  tabs_->setCurrentIndex(book->activeSheetIndex());
  if (QTableView *v = currentView()) v->setFocus();
  rebuilding_ = false;
}

void SheetWindow::updateTitle() {
  Workbook *book = app_.ActiveWorkbook();
  QString title = QStringLiteral("表格窗口");
  // A workbook with changes not yet saved is marked, as the drawing window
  // marks a drawing (a new workbook nothing was done to is not).
  if (book) {
    // Unsaved with a file name, or any sheet reporting a change: a new workbook with no file name
    // and no changed sheet gets no star. The loop stops at once when the workbook counts as saved.
    bool changed = !book->Saved() && !book->FullName().empty();
    for (int i = 1; i <= book->SheetCount() && !book->Saved(); ++i)
      changed = changed || book->Sheet(i)->changed();
    title = QString::fromStdString(book->Name() + (changed ? "*" : "")) + " - " + title;
  }
  // The title is only set when it differs from the one shown.
  if (title != windowTitle()) setWindowTitle(title);
}

// Copies the view's selection into the sheet as 1-based areas and keeps the sheet's active cell
// when the view has no current index.
void SheetWindow::takeSelection() {
  if (rebuilding_) return;
  QTableView *view = currentView();
  Worksheet *sheet = currentSheet();
  if (!view || !sheet) return;
  std::vector<Area> areas;
  for (const QItemSelectionRange &r : view->selectionModel()->selection())
    areas.push_back({r.top() + 1, r.left() + 1, r.bottom() + 1, r.right() + 1});
  const QModelIndex cur = view->selectionModel()->currentIndex();
  const CellRef active =
      cur.isValid() ? CellRef{cur.row() + 1, cur.column() + 1} : sheet->activeCell();
  sheet->setSelection(areas, active);
  // Signals are blocked so showing the active cell's size is not taken as a new size.
  fontSize_->blockSignals(true);
  fontSize_->setValue(int(std::lround(sheet->look(active.row, active.col).fontSize)));
  fontSize_->blockSignals(false);
}

void SheetWindow::refreshCurrent() {
  if (QTableView *v = currentView()) v->viewport()->update();
  updateTitle();
}

namespace {

// Every selected area of the sheet (the active cell when none).
std::vector<Range> SelectedRanges(Worksheet &s) {
  std::vector<Range> out;
  for (const Area &a : s.selection()) out.emplace_back(&s, a);
  if (out.empty()) out.push_back(s.Cells(s.activeCell().row, s.activeCell().col));
  return out;
}

}  // namespace

void SheetWindow::setFontSize(double size) {
  if (Worksheet *s = currentSheet())
    for (const Range &r : SelectedRanges(*s)) r.SetFontSize(size);
  refreshCurrent();
}

void SheetWindow::setAlignment(int alignment) {
  if (Worksheet *s = currentSheet())
    for (const Range &r : SelectedRanges(*s)) r.SetHorizontalAlignment(alignment);
  refreshCurrent();
}

// All four edges of every cell are set, so inner lines are drawn too, not only the outline.
void SheetWindow::setBorders(int lineStyle) {
  if (Worksheet *s = currentSheet())
    for (const Range &r : SelectedRanges(*s))
      for (const Range &c : r.CellsInOrder())
        for (int edge = kEdgeLeft; edge <= kEdgeRight; ++edge)
          c.SetBorderLineStyle(edge, lineStyle);
  refreshCurrent();
}

void SheetWindow::setColumnWidth(double points) {
  Worksheet *s = currentSheet();
  if (!s) return;
  for (const Range &r : SelectedRanges(*s))
    for (int c = r.area().col1; c <= r.area().col2; ++c) s->setColumnWidthPoints(c, points);
  // Column widths reach the view only in rebuild, so the tabs are built again.
  rebuild();
}

void SheetWindow::setRowHeight(double points) {
  Worksheet *s = currentSheet();
  if (!s) return;
  for (const Range &r : SelectedRanges(*s))
    for (int row = r.area().row1; row <= r.area().row2; ++row) s->setRowHeightPoints(row, points);
  // Row heights too reach the view only through rebuild.
  rebuild();
}

void SheetWindow::newWorkbook() {
  app_.AddWorkbook();
  rebuild();
}

// A failure's message is shown and false returned, leaving the tabs as they were.
bool SheetWindow::openWorkbook(const std::string &path) {
  auto r = app_.OpenWorkbook(path);
  if (!r) {
    ui_.messageBox(r.error, "表格窗口", MsgIcon::Stop);
    return false;
  }
  if (workbookUsed) workbookUsed(path);
  rebuild();
  return true;
}

void SheetWindow::openDialog() {
  FileDialogRequest req;
  req.title = "打开工作簿";
  req.filter = "Excel 工作簿(*.xlsx)|*.xlsx|所有文件(*.*)|*.*";
  req.filterIndex = 1;
  const auto files = ui_.fileDialog(req);
  if (!files.empty()) openWorkbook(files.front());
}

// Without ".xlsx" or ".XLSX" at the end, ".xlsx" is appended: "book" becomes "book.xlsx", and
// "a.Xlsx" becomes "a.Xlsx.xlsx".
bool SheetWindow::saveAs(const std::string &path) {
  Workbook *book = app_.ActiveWorkbook();
  if (!book) return false;
  std::string target = path;
  if (!target.ends_with(".xlsx") && !target.ends_with(".XLSX")) target += ".xlsx";
  if (Status s = book->SaveAs(target); !s) {
    ui_.messageBox(s.error, "表格窗口", MsgIcon::Stop);
    return false;
  }
  if (workbookUsed) workbookUsed(target);
  updateTitle();
  return true;
}

bool SheetWindow::saveAsDialog() {
  Workbook *book = app_.ActiveWorkbook();
  if (!book) return false;
  FileDialogRequest req;
  req.title = "另存为";
  req.filter = "Excel 工作簿(*.xlsx)|*.xlsx";
  req.filterIndex = 1;
  req.save = true;
  req.defaultExt = "xlsx";
  // A workbook never saved is offered its name plus ".xlsx"; otherwise its full path.
  req.fileName = book->FullName().empty() ? book->Name() + ".xlsx" : book->FullName();
  const auto files = ui_.fileDialog(req);
  return !files.empty() && saveAs(files.front());
}

bool SheetWindow::save() {
  Workbook *book = app_.ActiveWorkbook();
  if (!book) return false;
  // A workbook with no file yet is saved through the dialog.
  if (book->FullName().empty()) return saveAsDialog();
  return saveAs(book->FullName());
}

// The workbook is made active so the question and a following save concern it; a save that fails
// or is cancelled returns false and stops the close.
bool SheetWindow::askToSave(Workbook *book) {
  if (book->Saved()) return true;
  app_.Activate(book);
  const MsgResult r = ui_.messageBox("是否保存对“" + book->Name() + "”的更改？", "表格窗口",
                                     MsgIcon::Exclamation, MsgButtons::YesNoCancel);
  if (r == MsgResult::Cancel) return false;
  if (r == MsgResult::Yes) return save();
  return true;
}

bool SheetWindow::closeWorkbook() {
  Workbook *book = app_.ActiveWorkbook();
  if (!book) return true;
  if (!askToSave(book)) return false;
  // The person has already answered, so closing discards whatever is left unsaved.
  app_.CloseWorkbook(book, Workbook::CloseMode::DiscardChanges);
  rebuild();
  return true;
}

// Keeps closing the active workbook until none is active; a cancel rebuilds, since askToSave may
// have changed which workbook is active.
bool SheetWindow::closeAll() {
  while (Workbook *book = app_.ActiveWorkbook()) {
    if (!askToSave(book)) {
      rebuild();
      return false;
    }
    app_.CloseWorkbook(book, Workbook::CloseMode::DiscardChanges);
  }
  rebuild();
  return true;
}

// Cancelling any question keeps the window open; closed is emitted only once every workbook has
// closed.
void SheetWindow::closeEvent(QCloseEvent *event) {
  if (!closeAll()) {
    event->ignore();
    return;
  }
  event->accept();
  emit closed();
}

}  // namespace varnoth::office
