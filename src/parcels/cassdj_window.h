#pragma once

// The parcel entry window CASSDJ ("CASS7.1地籍数据录入"), modeless: the
// parcel's fields in tab order, the captions that pick their value in the
// drawing, and 确定 and 取消. 确定 runs its registered procedure over the
// window's state; while it runs, the window's buttons are disabled.

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QWidget>
#include <vector>

#include "parcels/entry.h"

namespace varnoth {
class Session;
}

namespace varnoth::parcels {

class CASSDJ : public QWidget {
 public:
  CASSDJ(Session &session, QWidget *parent = nullptr);
  // Loads from the drawing (before the window is first shown).
  void Load();
  // The widget of each field, in tab order.
  std::vector<QWidget *> fields;
  QPushButton *Command1, *Command2;  // 确定, 取消
  QLabel *Label_diff;
  QStatusBar *StatusBar1;
  EntryState state;

  void Command1_Click();
  void Command2_Click();
  void Pick(int field);
  QString fieldText(int f) const;
  void setFieldText(int f, const QString &text);

 private:
  void show_state();
  void notesEdited();
  void take_state();
  void enterExtra(QWidget *from);
  void setBusy(bool busy);
  Session &session_;
  bool loading_ = false;
};

}  // namespace varnoth::parcels
