#pragma once

// The spreadsheet's window (the running Excel of the area commands): the
// active workbook with a tab per sheet; the grid shows each cell's displayed
// text with its alignment, font size and borders, at the sheet's column
// widths and row heights. Clicks set the active cell and the selection,
// typing enters values (a leading ' keeps a text), the tool bar sets font
// size, alignment, borders, widths and heights; 文件 has 新建, 打开…, 保存,
// 另存为… and 关闭; closing asks to save each changed workbook.

#include <QAbstractTableModel>
#include <QMainWindow>

#include <functional>
#include <string>

#include "office/workbook.h"

class QTabWidget;
class QTableView;
class QSpinBox;

namespace varnoth {

class UiServices;

namespace office {

// One sheet as a table model.
class SheetModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit SheetModel(Worksheet &sheet, QObject *parent = nullptr);
  Worksheet &sheet() const { return sheet_; }
  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role) override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // A cell changed outside the grid.
  void cellChanged(int row, int col);

 private:
  Worksheet &sheet_;
  int rows_, cols_;
};

class SheetWindow : public QMainWindow {
  Q_OBJECT

 public:
  SheetWindow(Application &app, UiServices &ui, QWidget *parent = nullptr);
  ~SheetWindow() override;

  Application &application() { return app_; }
  // Shows the active workbook (after a command changed which one).
  void showWorkbook();
  QTableView *currentView() const;
  QTabWidget *tabs() const { return tabs_; }

  void newWorkbook();
  bool openWorkbook(const std::string &path);
  void openDialog();
  bool save();
  bool saveAsDialog();
  bool saveAs(const std::string &path);
  // Closes the active workbook, asking to save it when changed (false: the
  // person cancelled).
  bool closeWorkbook();
  // Asks to save every changed workbook; false when the person cancelled.
  bool closeAll();

  // Tool-bar actions on the selection.
  void setFontSize(double size);
  void setAlignment(int alignment);
  void setBorders(int lineStyle);
  void setColumnWidth(double points);
  void setRowHeight(double points);

  // Told of the workbook file opened or saved last.
  std::function<void(const std::string &path)> workbookUsed;

 signals:
  void closed();

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  void rebuild();
  void takeSelection();
  void refreshCurrent();
  // "<name>* - 表格窗口" while the workbook has unsaved changes.
  void updateTitle();
  bool askToSave(Workbook *book);
  Worksheet *currentSheet() const;

  Application &app_;
  UiServices &ui_;
  QTabWidget *tabs_;
  QSpinBox *fontSize_;
  bool rebuilding_ = false;
};

}  // namespace office
}  // namespace varnoth
