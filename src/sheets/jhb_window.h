#pragma once

// The junction-table dialog jhb ("注记南方格式的分幅图接合表"): the frame
// option, the two digit-count boxes (shown only), the batch box and the two
// run buttons. Shown modal by addjiehebiaozb_Click; closing it discards its
// choices, so it opens again with its start values.

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>

#include "sheets/sheet_commands.h"

namespace varnoth {
class CommandRegistry;
class Session;
}

namespace varnoth::sheets {

class jhb : public QDialog {
  Q_OBJECT

 public:
  explicit jhb(Session &session, QWidget *parent = nullptr);

  QLabel *Label2;
  std::array<QRadioButton *, 2> Option1;  // "50-40图框", "50-50图框"
  std::array<QLabel *, 2> Label1;
  std::array<QLineEdit *, 2> Text1;  // "X坐标整数位数" 7, "Y坐标整数位数" 6
  QCheckBox *Check1;                 // "批量处理图幅"
  QPushButton *Command1, *Command2;

  FrameOption frame() const;
  // 选择文件执行: the chosen-files run with the batch box set, else the
  // active-drawing run.
  void Command1_Click();
  // 选择文件名列表执行: the folder run.
  void Command2_Click();

 private:
  Session &session_;
  QButtonGroup *frames_;
};

// The dialog's three runs by name, the index giving the frame option (0
// "50-40图框", 1 "50-50图框"): the run on the open drawing, which the
// dialog's 选择文件执行 presses with the batch box clear, "jhbpiliang" (the
// chosen files) and "jhb_Command2_Click" (the folder run).
inline constexpr const char *kJhbCurrentProcedure = "jhbdangqian";
void RegisterJhbProcedures(CommandRegistry &registry);

// 添加图幅接合表数据: shows a new jhb modally over `parent`.
void addjiehebiaozb_Click(Session &session, QWidget *parent);

}  // namespace varnoth::sheets
