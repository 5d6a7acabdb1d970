#pragma once

// The windows of the geodetic tools. Each is shown modal by its opener:
//   HDcal(session).exec()          launcher item "投影计算..."
//   zbfy(session).exec()           launcher item "角度计算"
//   tool(session).exec()           launcher item "常用计算"
//   frmCoorTrans(session).exec()   menu 转换 > "坐标转换"
// MAPtool and Iangle are opened from HDcal's and tool's menus.
// A window that picks a point in the drawing hides itself while the person
// picks (which ends a modal exec()), then shows itself again, modeless from
// then on; its opener keeps it alive (see RunGeodesyWindow).

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>

namespace varnoth {
class UiServices;
class Session;
}  // namespace varnoth

namespace varnoth::geodesy {

class HDcal : public QDialog {
  Q_OBJECT
 public:
  explicit HDcal(Session &session, QWidget *parent = nullptr);
  std::array<QRadioButton *, 3> Option2;  // forward, inverse, zone change
  QLabel *Label2, *Label3, *Label5, *Label6, *Label4;
  QLineEdit *Text2, *Text3, *Text5, *Text6, *Text7, *Text8;
  QComboBox *Combo1;
  std::array<QRadioButton *, 2> Option1;  // without / with 500 km
  std::array<QRadioButton *, 2> Option3;  // draw / list corners
  std::array<QPushButton *, 7> Label11;   // sheet numbers
  QPushButton *Command1, *Command2, *Command3, *Command4, *Command5, *Command7;
  QLineEdit *Text1;       // the sheet of the map-history book
  QPushButton *Command6;  // 填写图历簿

  void ModeChanged();
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  void Command4_Click();
  void Label11_Click(int index);
  void Command7_Click();
  void Command5_Click();
  void Command6_Click();
  void OpenMapTool();

 private:
  void Hints(QLineEdit *changed);
  Session &session_;
  UiServices &ui_;
};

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

class Iangle : public QDialog {
  Q_OBJECT
 public:
  explicit Iangle(UiServices &ui, QWidget *parent = nullptr);
  std::array<QLineEdit *, 22> Text1;
  std::array<QLineEdit *, 2> Text2;
  QLabel *DeltaLine, *ILine;
  void Clear();
  void Compute();

 private:
  UiServices &ui_;
};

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

// Shows a window modal and keeps it alive when a pick has turned it
// modeless (it is then deleted when closed).
void RunGeodesyWindow(QDialog *window);

// Shows a window again after a pick: modeless, in front.
void ShowAgainModeless(QDialog *window);

}  // namespace varnoth::geodesy
