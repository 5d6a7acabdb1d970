#pragma once

// The projection window HDcal (launcher item "投影计算..."): forward and
// inverse projection, zone change, sheet numbers around a point, a DXF file's
// zone change and the map-history book. Its menu opens MAPtool.

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>

#include "geodesy/drawing_commands.h"

namespace varnoth {
class CommandRegistry;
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

  // What the procedures on the drawing read of the window: the zone line
  // (展点), the zone change of the current drawing, the frame of sheet
  // label `index` (展绘坐标; false when nothing was drawn).
  HdcalDrawInput DrawInput() const;
  DxfZoneRequest ZoneRequest() const;
  bool DrawSheetFrameOf(int index);

 private:
  void Hints(QLineEdit *changed);
  Session &session_;
  UiServices &ui_;
};

// The buttons that work on the open drawing, run as registered procedures
// over the window whose button was pressed: the pick (拾取坐标), the zone line
// (展点), the frame of a sheet label in the way 展绘坐标 (index: the label),
// and the zone change of the current drawing after DXF文件换带 was answered
// with Yes. The window asks its questions and writes the corner lists
// itself: those work without a drawing.
inline constexpr const char *kHdcalPickProcedure = "HDcal.Command2_Click";
inline constexpr const char *kHdcalDrawProcedure = "HDcal.Command4_Click";
inline constexpr const char *kHdcalSheetFrameProcedure = "HDcal.Label11_Click";
inline constexpr const char *kHdcalZoneChangeProcedure = "HDcal.Command7_Click";
void RegisterHdcalProcedures(CommandRegistry &registry);

}  // namespace varnoth::geodesy
