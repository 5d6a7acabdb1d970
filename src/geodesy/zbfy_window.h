#pragma once

// The stake-out window zbfy (launcher item "角度计算"): the station, the
// orientation and the stake-out point, typed or picked in the drawing.

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <array>

namespace varnoth {
class UiServices;
class Session;
}  // namespace varnoth

namespace varnoth::geodesy {

class zbfy : public QDialog {
  Q_OBJECT
 public:
  explicit zbfy(Session &session, QWidget *parent = nullptr);
  std::array<QLineEdit *, 10> Text22{};
  std::array<QPushButton *, 3> Command22;  // pick station, orientation, stake-out point
  QPushButton *Command13;
  void Command13_Click();
  void Command22_Click(int index);

 private:
  Session &session_;
  UiServices &ui_;
};

}  // namespace varnoth::geodesy
