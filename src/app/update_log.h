#pragma once

// The update log RIZHI "更新日志": a fixed list of dated changes.

#include <QDialog>

#include <array>
#include <string_view>

class QStatusBar;
class QTreeWidget;

namespace varnoth {

class Session;
class CommandRegistry;

struct UpdateLogRow {
  std::string_view date;
  std::string_view change;
};
extern const std::array<UpdateLogRow, 9> UpdateLog;

class RIZHI : public QDialog {
  Q_OBJECT

 public:
  explicit RIZHI(QWidget *parent = nullptr);

  QTreeWidget *list() const { return list_; }
  QStatusBar *statusBar() const { return statusBar_; }

 private:
  QTreeWidget *list_ = nullptr;
  QStatusBar *statusBar_ = nullptr;
};

// 关于 > 更新日志: the update log, modal.
void updatariji_Click(Session &session);
void RegisterUpdateLog(CommandRegistry &registry);

}  // namespace varnoth
