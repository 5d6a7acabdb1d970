#pragma once

// The window hello: the file choices of Hello's result files with their
// blinking prompts, the known heights, the slope-reduction display, the
// height-difference calculator, the orientation-point rename and the three
// list buttons. The commands live in hello_commands.h; this class shows them.

#include <QDialog>

#include <array>

#include "traverse/hello_commands.h"
#include "traverse/traverse_editor_commands.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace varnoth::traverse {

class hello : public QDialog {
  Q_OBJECT
 public:
  hello(TraverseContext &ctx, QWidget *parent = nullptr);

  // The boxes the commands read, as they stand now.
  HelloBoxes boxes() const;

  // The controls, named as the window names them (tests reach them here).
  std::array<QLabel *, 2> Label2{};
  std::array<QLineEdit *, 6> Text2{};
  QLineEdit *Text3 = nullptr, *Text4 = nullptr, *Text6 = nullptr;
  QLineEdit *Text7 = nullptr, *Text8 = nullptr, *Text25 = nullptr;
  QPushButton *Command1 = nullptr, *Command7 = nullptr, *Command8 = nullptr;
  QPushButton *Command14 = nullptr, *Command15 = nullptr, *Command19 = nullptr;
  QPushButton *Command60 = nullptr;
  QTimer *Timer2 = nullptr;

  void hello_Label2_Click(int index);
  void hello_Timer2_Timer();
  void hello_Command1_Click();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void runBoxCommand(void (*command)(TraverseContext &, HelloBoxes &));
  void recomputeDisplay();

  TraverseContext &ctx_;
};

// Opens the window modal; a fresh one each time (nothing typed is kept).
void ShowHelloWindow(TraverseContext &ctx, QWidget *parent);

}  // namespace varnoth::traverse
