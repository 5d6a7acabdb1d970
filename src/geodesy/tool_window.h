#pragma once

// The calculator window tool (launcher item "常用计算"): height difference,
// azimuth from coordinates, plotting a named point, radians and packed
// angles. Its menu opens Iangle.

#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <array>

namespace varnoth {
class CommandRegistry;
class UiServices;
class Session;
}  // namespace varnoth

namespace varnoth::geodesy {

class tool : public QDialog {
  Q_OBJECT
 public:
  explicit tool(Session &session, QWidget *parent = nullptr);
  std::array<QLineEdit *, 4> Text15, Text9;
  QRadioButton *Option2, *Option3;
  QLineEdit *Text10, *Text1, *Text2;
  void Command3_Click();
  void Command2_Click();
  void Command6_Click();
  void Command16_Click();
  void Command1_Click();

 protected:
  void mousePressEvent(QMouseEvent *event) override;

 private:
  Session &session_;
  UiServices &ui_;
};

// 展点 plots the point of Text10 into the open drawing: a registered
// procedure over the window whose button was pressed.
inline constexpr const char *kToolPlotProcedure = "tool.Command1_Click";
void RegisterToolProcedures(CommandRegistry &registry);

}  // namespace varnoth::geodesy
