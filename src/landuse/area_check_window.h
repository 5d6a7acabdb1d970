#pragma once

// The area analysis dialog AreaCheck (面积分析): every selected polyline by
// area, largest first, and the neighbouring pairs of similar area; a
// double-click zooms the drawing to a listed polyline; 标注引线 draws leaders
// under texts. Modeless and on top, at the screen's left edge; the main
// window is hidden while it is open.

#include <QPointer>
#include <QWidget>

#include <memory>

#include "landuse/area_commands.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace varnoth {

class Session;

namespace landuse {

class AreaCheck : public QWidget {
  Q_OBJECT

 public:
  // The dialog shows `state` and its buttons run the procedures over it.
  AreaCheck(Session &session, std::shared_ptr<AreaCheckState> state, QWidget *parent = nullptr);
  ~AreaCheck() override;

  QListWidget *List1 = nullptr;
  QListWidget *List2 = nullptr;
  QLineEdit *Text1 = nullptr;
  QPushButton *Command1 = nullptr;
  QPushButton *Command3 = nullptr;

  // The buttons and the double-click on row `row` of List1 (list 1) or
  // List2 (list 2), each pressing its registered procedure.
  void Command1_Click();
  void Command3_Click();
  void List_DblClick(int list, int row);
  // The values the procedures read and set while this dialog presses them.
  AreaCheckState &state() { return *state_; }

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  void showLists();
  Session &session_;
  std::shared_ptr<AreaCheckState> state_;
};

// Opens the dialog (made over `state` when it does not exist; a state of its
// own when none is given) and hides the main window.
AreaCheck *ShowAreaCheck(Session &session, std::shared_ptr<AreaCheckState> state = nullptr);

}  // namespace landuse
}  // namespace varnoth
