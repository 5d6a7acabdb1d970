#pragma once

// The stake-out window zbfy (launcher item "角度计算"): the station, the
// orientation and the stake-out point, typed or picked in the drawing.

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <string>

namespace varnoth {
class CommandRegistry;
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
  // 拾取: runs the registered procedure kStakeOutPickProcedure, which puts
  // the point picked into this window's boxes.
  void Command22_Click(int index);
  // The boxes of pick `index` take the X and Y picked.
  void TakePick(int index, const std::array<std::string, 2> &xy);

 private:
  Session &session_;
  UiServices &ui_;
};

// The procedure of the 拾取 buttons (index 0 to 2: station, orientation,
// stake-out point): works on the open drawing, and fills the boxes of the
// window whose button was pressed.
inline constexpr const char *kStakeOutPickProcedure = "zbfy.Command22_Click";
void RegisterStakeOutProcedures(CommandRegistry &registry);

}  // namespace varnoth::geodesy
