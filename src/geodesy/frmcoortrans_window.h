#pragma once

// The coordinate transformation window frmCoorTrans (menu 转换 > "坐标转换"):
// the plane and the spatial similarity transformations forward and back, and
// the plane parameters estimated from a file of control points.

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace varnoth {
class CommandRegistry;
class UiServices;
class Session;
}  // namespace varnoth

namespace varnoth::geodesy {

class frmCoorTrans : public QDialog {
  Q_OBJECT
 public:
  explicit frmCoorTrans(Session &session, QWidget *parent = nullptr);
  QLineEdit *txtK2, *txtE2, *txtdX2, *txtdY2, *txtX2, *txtY2, *txtXx2, *txtYy2;
  QLineEdit *txtK3, *txtEx, *txtEy, *txtEz, *txtdX3, *txtdY3, *txtDz3;
  QLineEdit *txtX3, *txtY3, *txtZ3, *txtXx3, *txtYy3, *txtZz3;
  QCheckBox *Check1;
  QWidget *Frame7;
  QLineEdit *txtFileName;
  QPushButton *Label4, *Label5;  // "x=" and "y=": pick the plane point
  void cmdCalc2_Click();
  void cmdconCalc2_Click();
  void cmdCalc3_Click();
  void cmdconCalc3_Click();
  void cmdCalc_Click();
  void cmdBrowFile_Click();
  void Label4_Click();
  void Label5_Click() { Label4_Click(); }

 private:
  // The four transformations proper; a box beyond the range of a number
  // raises a run-time error, which the handlers above catch.
  void cmdCalc2_ClickBody();
  void cmdconCalc2_ClickBody();
  void cmdCalc3_ClickBody();
  void cmdconCalc3_ClickBody();
  Session &session_;
  UiServices &ui_;
};

// The pick of the plane point ("x=" and "y=" alike): a registered procedure
// on the open drawing, which fills the boxes of the window whose label was
// clicked.
inline constexpr const char *kPlanePickProcedure = "frmCoorTrans.Label4_Click";
void RegisterCoorTransProcedures(CommandRegistry &registry);

}  // namespace varnoth::geodesy
