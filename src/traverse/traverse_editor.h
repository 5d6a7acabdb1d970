#pragma once

// The traverse editor window DxJs: the known-data grid BIAOGE1, the observation
// grid BIAOGE2, the grade and contour-interval boxes, the menus 文件, 操作 and
// 分析, the grids' pop-up menus and the button 平差计算. The commands
// themselves live in traverse_editor_commands.h; this class only shows and wires them.

#include <QDialog>

#include <array>
#include <utility>
#include <vector>

#include "traverse/traverse_editor_commands.h"

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QTableWidget;

namespace varnoth::traverse {

// A QTableWidget seen as a TextGrid (row and column 1 are the table's first).
class TableGrid : public TextGrid {
 public:
  explicit TableGrid(QTableWidget *table) : table_(table) {}
  std::string text(int col, int row) const override;
  void setText(int col, int row, const std::string &text) override;
  int lastDataRow() const override;
  int rowCount() const override;
  int columnCount() const override;
  // The selected block (the current cell when nothing is selected).
  GridBlock selectedBlock() const;
  // Every selected block (the current cell when nothing is selected).
  std::vector<GridBlock> selectedBlocks() const;
  // Column width in characters of the grid's font.
  void setColumnWidthChars(int col, int chars);

 private:
  QTableWidget *table_;
};

class DxJs : public QDialog, public TraverseEditor {
  Q_OBJECT
 public:
  DxJs(TraverseContext &ctx, QWidget *parent = nullptr);

  TextGrid &known() override { return grid1_; }
  TextGrid &observations() override { return grid2_; }
  std::string gradeText() const override;
  std::string contourText() const override;
  std::string stationCountText() const override;
  void setStationCountText(const std::string &text) override;

  // The controls, named as the window names them (tests reach them here).
  QTableWidget *BIAOGE1 = nullptr;
  QTableWidget *BIAOGE2 = nullptr;
  QComboBox *Combo1 = nullptr;
  QComboBox *Combo2 = nullptr;
  QPushButton *Command4 = nullptr;
  QLabel *Label1_2 = nullptr;
  QMenu *Biaogebianjichidan_1 = nullptr;
  QMenu *Biaogebianjichidan_2 = nullptr;
  QAction *Biaogebianjichidan_ADDnumber = nullptr;
  // Every menu item by its caption, for the shell and tests.
  QAction *action(const QString &caption) const;

  // Grid events, as the window receives them.
  void BIAOGE1_MouseUp(int button, const QPoint &globalPos);
  void BIAOGE2_MouseUp(int button, const QPoint &globalPos);
  void BIAOGE1_KeyDown(int keyCode);
  void BIAOGE2_KeyDown(int keyCode);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

 private:
  // Shift with an arrow key selects from the anchor of its grid (0 known, 1
  // observations) to the moved cursor.
  bool ExtendSelection(QTableWidget *t, int key);
  TraverseContext &ctx_;
  TableGrid grid1_{nullptr}, grid2_{nullptr};
  std::array<std::pair<int, int>, 2> anchor_{};
  bool extending_ = false;
  void buildMenus();
};

// Shows the traverse editor modally: the window that an earlier 退出 hid comes
// back as it was; after its close box a new one is made. parent: the main window.
void ShowTraverseEditor(TraverseContext &ctx, QWidget *parent);
// The editor that ShowTraverseEditor shows again under `parent`; null when
// there is none.
DxJs *FindTraverseEditor(QWidget *parent);
// 导线 > 导线分析工具.
inline void DX_diaoxianfenxi_Click(TraverseContext &ctx, QWidget *parent) {
  ShowTraverseEditor(ctx, parent);
}
// The click of the 导线 menu title itself: nothing to do.
inline void dx_Click() {}

}  // namespace varnoth::traverse
