#pragma once

// The spreadsheet as the program runs it: its window opens from the drawing
// window's 视图 menu ("表格窗口") and when a command needs the spreadsheet,
// with the workbook used last (or a new one), and is the session's excelApp
// while it is open.

#include <QObject>

#include <memory>
#include <string_view>

#include "cad/automation/session.h"

namespace varnoth {

namespace office {
class Application;
class SheetWindow;
}  // namespace office

// The settings key of the workbook opened or saved last.
inline constexpr std::string_view kLastWorkbookKey = "最近工作簿=";

class EmbeddedSheets : public QObject, public SheetWindowHost {
  Q_OBJECT

 public:
  // Becomes the session's sheet window host.
  explicit EmbeddedSheets(Session &session);
  ~EmbeddedSheets() override;

  // SheetWindowHost
  office::Application *startExcel() override;

  // The window while it is open (null otherwise).
  office::SheetWindow *window() const { return window_.get(); }
  // As the program ends: each changed workbook is offered for saving; false
  // when the person cancelled.
  bool closeSheets();

 private:
  void closed();

  Session &session_;
  std::unique_ptr<office::Application> app_;
  std::unique_ptr<office::SheetWindow> window_;
};

}  // namespace varnoth
