/*
 * Drives the spreadsheet window against a live workbook. Cells set through the Worksheet API show
 * in the view's model, and text typed into the model lands in the worksheet. Selection changes in
 * the view become the sheet's active cell and selection, and the window's formatting calls apply
 * to that selection. ScriptedUi answers the message and file dialogs from queues, so closing,
 * saving and reopening run without a person. The second test covers how formulas are shown, how
 * typed text is read as dates, times, percents and numbers, and the '*' unsaved mark in the window
 * title.
 */
#include "office/sheet_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QTabWidget>
#include <QTableView>

#include <filesystem>

#include "common/ui.h"
#include "test_support.h"

namespace varnoth::office {
namespace {

namespace fs = std::filesystem;

// The model's indexes are zero-based and the sheet's are one-based: model index (4, 2) is sheet
// cell C5, row 5 column 3.
TEST(SheetWindow, TypingSelectingFormattingAndClosing) {
  test::TempDir dir("sheet_window");
  Application app;
  Workbook *book = app.AddWorkbook();
  Worksheet *s = book->ActiveSheet();
  s->GetRange("C5").SetValue(CellValue::Text("011"));
  s->GetRange("D5").SetValue(CellValue::Text("1.1500"));
  s->GetRange("A1").SetValue(CellValue::Text("土地利用现状面积汇总表"));
  s->GetRange("A1:E1").Merge();
  s->GetRange("A1").SetHorizontalAlignment(kAlignCenter);
  s->GetRange("A1").SetFontSize(14);
  // 24 points at 96 pixels per inch is 24 * 96 / 72 = 32 pixels, the height row 0 is expected to
  // have.
  s->setRowHeightPoints(1, 24);
  s->setColumnWidthChars(3, 13);
  ScriptedUi ui;
  SheetWindow w(app, ui);
  w.resize(1000, 640);
  w.show();
  QApplication::processEvents();
  QTableView *view = w.currentView();
  ASSERT_TRUE(view);
  QAbstractItemModel *m = view->model();
  EXPECT_EQ(m->data(m->index(4, 2)).toString(), "011");
  // Column 3 was set to 13 characters and shows as 91 pixels; column 1 was left alone and shows as
  // 64.
  EXPECT_EQ(view->columnWidth(2), 91);
  EXPECT_EQ(view->columnWidth(0), 64);
  EXPECT_EQ(view->rowHeight(0), 32);
  // The merge of A1:E1 reaches the view as a span of five columns starting at (0, 0).
  EXPECT_EQ(view->columnSpan(0, 0), 5);

  // Typing: a number, and a number kept as text by its leading '.
  m->setData(m->index(5, 2), "12", Qt::EditRole);
  // A leading apostrophe keeps "012" as text, so the zero survives. The edit role gives the
  // apostrophe back, so editing again keeps the value as text.
  m->setData(m->index(6, 2), "'012", Qt::EditRole);
  EXPECT_EQ(s->GetRange("C6").Value(), CellValue::Number(12));
  EXPECT_EQ(s->GetRange("C7").Value(), CellValue::Text("012"));
  EXPECT_EQ(m->data(m->index(6, 2), Qt::EditRole).toString(), "'012");
  // A number typed into C6 is shown aligned right without any explicit alignment being set.
  EXPECT_EQ(m->data(m->index(5, 2), Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
            Qt::AlignRight);

  // Clicks set the active cell and the selection; the tool bar formats them.
  view->selectionModel()->select(QItemSelection(m->index(4, 2), m->index(5, 3)),
                                 QItemSelectionModel::ClearAndSelect);
  // NoUpdate moves only the current index, so the selection just made is kept. The current index
  // (4, 2) becomes active cell C5.
  view->selectionModel()->setCurrentIndex(m->index(4, 2), QItemSelectionModel::NoUpdate);
  EXPECT_EQ(s->activeCell(), (CellRef{5, 3}));
  ASSERT_EQ(s->selection().size(), 1u);
  // The model range (4, 2)-(5, 3) becomes one sheet area from row 5 column 3 to row 6 column 4,
  // that is C5:D6.
  EXPECT_EQ(s->selection()[0], (Area{5, 3, 6, 4}));
  // The three tool bar calls act on C5:D6. D6 is its bottom right corner, so it gets a right
  // border.
  w.setBorders(kLineContinuous);
  w.setFontSize(12);
  w.setAlignment(kAlignCenter);
  EXPECT_EQ(s->GetRange("D6").BorderLineStyle(kEdgeRight), kLineContinuous);
  EXPECT_DOUBLE_EQ(s->GetRange("C5").FontSize(), 12);
  EXPECT_EQ(app.Selection().HorizontalAlignment(), kAlignCenter);
  QApplication::processEvents();
  // Writes a picture of the window into the system temp directory; nothing in the test reads it.
  w.grab().save(QString::fromStdString((fs::temp_directory_path() / "sheet_window.png").string()));

  // Closing asks to save: Cancel keeps everything, Yes saves through the dialog.
  ui.msgAnswers.push_back(MsgResult::Cancel);
  // Each dialog takes the next queued answer. Cancel makes close() fail and leaves the workbook
  // open.
  EXPECT_FALSE(w.close());
  EXPECT_EQ(app.WorkbookCount(), 1);
  const std::string path = (dir.path / "表.xlsx").string();
  // Yes, then a file path from the file dialog: the close saves there, reports the path through
  // workbookUsed and removes the workbook.
  ui.msgAnswers.push_back(MsgResult::Yes);
  ui.fileAnswers.push_back({path});
  std::string used;
  w.workbookUsed = [&](const std::string &p) { used = p; };
  EXPECT_TRUE(w.close());
  EXPECT_EQ(used, path);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(app.WorkbookCount(), 0);

  // Opened again in a new window: what was typed is there.
  Application app2;
  SheetWindow w2(app2, ui);
  EXPECT_TRUE(w2.openWorkbook(path));
  EXPECT_EQ(app2.ActiveSheet()->GetRange("C7").Text(), "012");
  // The active cell C5 comes back from the file as well as the typed text.
  EXPECT_EQ(app2.ActiveSheet()->activeCell(), (CellRef{5, 3}));
  // Opening a file that does not exist fails, and the message shown names the file.
  EXPECT_FALSE(w2.openWorkbook((dir.path / "无.xls").string()));
  EXPECT_NE(ui.messages.back().text.find("无.xls"), std::string::npos);
}

// Formulas written without cached results: C2 is ROUND(1000 * 0.0015, 2) = 1.5, C3 is 3, and C4
// sums them to 4.5. The expected display of D4 is the formula text itself, not a value.
TEST(SheetWindow, FormulasTypedDatesAndTheUnsavedMark) {
  test::TempDir dir("sheet_window_formulas");
  Application app;
  Workbook *book = app.AddWorkbook();
  Worksheet *s = book->ActiveSheet();
  // As another program writes an area table: formulas without results.
  s->GetRange("B2").SetValue(CellValue::Number(1000));
  s->GetRange("B3").SetValue(CellValue::Number(2000));
  // The cellMap keys are {row, column}, so {2, 3} is C2.
  s->cellMap()[{2, 3}].formula = "ROUND(B2*0.0015,2)";
  s->cellMap()[{3, 3}].formula = "ROUND(B3*0.0015,2)";
  s->cellMap()[{4, 3}].formula = "SUM(C2:C3)";
  s->cellMap()[{4, 4}].formula = "SUMPRODUCT(B2:B3,C2:C3)";
  ASSERT_TRUE(book->SaveAs((dir.path / "亩.xlsx").string()).ok());
  ScriptedUi ui;
  SheetWindow w(app, ui);
  QAbstractItemModel *m = w.currentView()->model();
  EXPECT_EQ(m->data(m->index(1, 2)).toString(), "1.5");
  EXPECT_EQ(m->data(m->index(3, 2)).toString(), "4.5");
  EXPECT_EQ(m->data(m->index(3, 3)).toString(), "=SUMPRODUCT(B2:B3,C2:C3)");
  EXPECT_EQ(m->data(m->index(3, 2), Qt::EditRole).toString(), "=SUM(C2:C3)");
  // The window title carries the file name; an asterisk is added after it while there are unsaved
  // changes.
  EXPECT_EQ(w.windowTitle(), "亩.xlsx - 表格窗口");

  // Typed entries read as the spreadsheet reads them.
  struct Case {
    const char *typed;
    CellValue value;
    const char *shown;
  };
  // Each case gives the value stored and the text shown. 45418 is the spreadsheet serial day of
  // 2024-05-06. 12:30 is 12.5 / 24 of a day. "1,2" does not group digits in thousands and
  // "2024-13-01" has no month 13, so both stay text.
  const Case cases[] = {
      {"2024-05-06", CellValue::Number(45418), "2024/5/6"},
      {"2024/5/6", CellValue::Number(45418), "2024/5/6"},
      {"12:30", CellValue::Number(0.5208333333333334), "12:30"},
      {"50%", CellValue::Number(0.5), "50%"},
      {"1,234.5", CellValue::Number(1234.5), "1234.5"},
      {"1,2", CellValue::Text("1,2"), "1,2"},
      {"2024-13-01", CellValue::Text("2024-13-01"), "2024-13-01"},
  };
  int row = 10;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    // Row 10 onward in column A; the model row is row - 1.
    ASSERT_TRUE(m->setData(m->index(row - 1, 0), QString::fromUtf8(c.typed), Qt::EditRole));
    const CellValue v = s->Cells(row, 1).Value();
    EXPECT_EQ(v.kind, c.value.kind);
    EXPECT_NEAR(v.number, c.value.number, 1e-12);
    EXPECT_EQ(m->data(m->index(row - 1, 0)).toString().toStdString(), c.shown);
    ++row;
  }
  // The typed cases marked the workbook unsaved, and a save clears the mark.
  EXPECT_EQ(w.windowTitle(), "亩.xlsx* - 表格窗口");
  EXPECT_TRUE(w.save());
  EXPECT_EQ(w.windowTitle(), "亩.xlsx - 表格窗口");
  // A new workbook is marked once something is done to it.
  w.newWorkbook();
  // A new workbook is named in sequence after the first, and its title has no mark until it is
  // edited.
  EXPECT_EQ(w.windowTitle(), "工作簿2 - 表格窗口");
  w.currentView()->model()->setData(w.currentView()->model()->index(0, 0), "1", Qt::EditRole);
  EXPECT_EQ(w.windowTitle(), "工作簿2* - 表格窗口");
}

}  // namespace
}  // namespace varnoth::office
