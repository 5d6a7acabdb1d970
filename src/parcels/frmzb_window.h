// The boundary-point form frmzb (处理线坐标): the numbering and label settings,
// the symbol block, the six buttons and the two lists of sides.

#pragma once

#include <QDialog>

#include "cad/automation/session.h"
#include "parcels/boundary_points.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace varnoth::parcels {

class Frmzb : public QDialog {
 public:
  Frmzb(Session &session, QWidget *parent);

  // The settings as the boxes hold them now.
  FrmzbValues values() const;
  void setValues(const FrmzbValues &v);

  void Check1_Click(int index);
  void Command2_Click();
  void Command2_MouseDown(Qt::MouseButton button);
  void ListDblClick(QListWidget *list);
  // Runs the procedure of a button over the form's settings.
  void RunButton(const std::string &procedure);

  QLineEdit *Text1[4]{};
  QCheckBox *Check1[4]{};
  QPushButton *Command[7]{};  // Command1 … Command6 at their numbers
  QLineEdit *Text2 = nullptr;
  QLineEdit *Text3[2]{};
  QListWidget *List1 = nullptr, *List2 = nullptr;

 private:
  Session &session_;
};

// The form's procedures on the drawing besides its six buttons: the pick of
// the symbol block, and the zoom to the point of a row of List1 or List2
// (index: the row). Run over the form whose control was used.
inline constexpr const char *kFrmzbBlockPickProcedure = "frmzb.Command2_Click";
inline constexpr const char *kFrmzbList1Procedure = "frmzb.List1_DblClick";
inline constexpr const char *kFrmzbList2Procedure = "frmzb.List2_DblClick";

// Registers the form (frmzb, zb_xxxx_Click) and the procedures above.
void RegisterFrmzb(CommandRegistry &registry);

}  // namespace varnoth::parcels
