#pragma once

// The sheet-number tool MAPtool (HDcal's menu 图号转换): new sheet numbers to
// old and old to new.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <array>

namespace varnoth {
class UiServices;
}  // namespace varnoth

namespace varnoth::geodesy {

class MAPtool : public QDialog {
  Q_OBJECT
 public:
  explicit MAPtool(UiServices &ui, QWidget *parent = nullptr);
  std::array<QLineEdit *, 4> Text1;
  std::array<QRadioButton *, 4> Option1;
  QLabel *Label1_4;
  void NewToOld();
  void OldToNew();

 private:
  UiServices &ui_;
};

}  // namespace varnoth::geodesy
