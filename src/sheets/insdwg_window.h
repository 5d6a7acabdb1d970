#pragma once

// The batch insertion window insdwg ("批量插入文件"): the list of drawings
// with its marks and current entry, the explode box, the buttons of the
// array Command1 (listing, merge, up, down, remove), 全选 and 直接选择文件.
// Shown modal by insertdwg_Click and the launcher; every opening starts
// with an empty list.

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <array>

#include "sheets/frames.h"

namespace varnoth {
class CommandRegistry;
class Session;
}  // namespace varnoth

namespace varnoth::sheets {

class insdwg : public QDialog {
  Q_OBJECT

 public:
  explicit insdwg(Session &session, QWidget *parent = nullptr);

  QLabel *Label1;
  QListWidget *List1;
  QCheckBox *Check1;                      // "解块(Explode)"
  std::array<QPushButton *, 5> Command1;  // 选择目录下文件, 合并图块, ▲, ▼, 去除
  QPushButton *Command2, *Command3;       // 全选, 直接选择文件

  // The list as the commands see it (texts, marks, current entry).
  DrawingList list() const;
  void Command1_Click(int index);
  void Command2_Click();
  void Command3_Click();
  void List1_Click();

 private:
  // Shows `l` in the list widget.
  void showList(const DrawingList &l);
  Session &session_;
};

// 批量插入文件 and the launcher's 批量插入CAD文件: shows a new insdwg modally.
void insertdwg_Click(Session &session, QWidget *parent);

// The two ways into the open drawing, registered procedures: 合并图块 (the
// array's index 1; the other buttons of the array edit the list) over the
// list and the explode box of the window whose button was pressed, and
// 直接选择文件 (the script way).
inline constexpr const char *kMergeProcedure = "insdwg.Command1_Click";
inline constexpr const char *kScriptProcedure = "insdwg.Command3_Click";
void RegisterInsdwgProcedures(CommandRegistry &registry);

}  // namespace varnoth::sheets
