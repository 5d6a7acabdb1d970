#include "app/sheet_host.h"

#include <QTimer>

#include <filesystem>

#include "common/guard.h"
#include "common/guarded_connect.h"
#include "common/settings.h"
#include "common/ui.h"
#include "office/sheet_window.h"
#include "office/workbook.h"

namespace varnoth {

EmbeddedSheets::EmbeddedSheets(Session &session)
    : session_(session), app_(std::make_unique<office::Application>()) {
  session_.sheetWindow = this;
}

EmbeddedSheets::~EmbeddedSheets() {
  if (session_.sheetWindow == this) session_.sheetWindow = nullptr;
  if (window_) session_.excelApp = nullptr;
  window_.reset();
}

office::Application *EmbeddedSheets::startExcel() {
  if (!window_) {
    const std::string last = session_.settings.GetCsSet(kLastWorkbookKey);
    std::error_code ec;
    if (app_->WorkbookCount() == 0 && !last.empty() && std::filesystem::is_regular_file(last, ec))
      // The workbook used last, refused (a sheet that cannot be read, say),
      // is told once: the window opens on a new workbook instead.
      if (auto r = app_->OpenWorkbook(last); !r)
        session_.ui.messageBox(r.error, "表格窗口", MsgIcon::Stop);
    if (app_->WorkbookCount() == 0) app_->AddWorkbook();
    window_ = std::make_unique<office::SheetWindow>(*app_, session_.ui);
    // The workbook opened or saved is remembered for the next start; a
    // settings file that cannot be written costs only that, and says so.
    window_->workbookUsed = [this](const std::string &path) {
      if (const auto failure = RunCaught([&] {
            if (session_.settings.GetCsSet(kLastWorkbookKey) != path)
              session_.settings.SaveCsSet(kLastWorkbookKey, path);
          }))
        session_.ui.messageBox("工作簿“" + path + "”无法记入设置文件：" + failure->what, "提示",
                               MsgIcon::Exclamation);
    };
    GuardedConnect(window_.get(), &office::SheetWindow::closed, this, [this] { closed(); });
  } else {
    window_->showWorkbook();
  }
  app_->Visible = true;
  window_->show();
  window_->raise();
  window_->activateWindow();
  session_.excelApp = app_.get();
  return app_.get();
}

void EmbeddedSheets::closed() {
  session_.excelApp = nullptr;
  // The window goes once its close event is over.
  office::SheetWindow *w = window_.release();
  GuardedSingleShot(0, w, [w] { delete w; });
}

bool EmbeddedSheets::closeSheets() {
  if (!window_) return true;
  if (!window_->closeAll()) return false;
  window_->hide();
  session_.excelApp = nullptr;
  window_.reset();
  return true;
}

}  // namespace varnoth
