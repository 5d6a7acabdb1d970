#pragma once

// The quality-check window MAPcheck ("CASS地形图质量检查"): eight buttons
// in three rows, the label 处理进度: and the progress bar under them. Each
// button runs its registered procedure "MAPcheck.CommandN_Click" through
// the session; the window only shows the bar that Command1 drives.

#include <QDialog>
#include <QElapsedTimer>

#include "qc/map_checks.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace varnoth {
class Session;
}

namespace varnoth::qc {

class MAPcheck : public QDialog, public ProgressBar {
 public:
  explicit MAPcheck(Session &session, QWidget *parent = nullptr);

  QPushButton *Command(int n) const { return commands_[n - 1]; }
  QProgressBar *Bar() const { return ProgressBar1; }

  // ProgressBar
  void SetRange(int minimum, int maximum) override;
  void SetValue(int value) override;
  void Clear() override;
  void BringToFront() override;

 private:
  void Run(int n);
  void Repaint(bool now);

  Session &session_;
  QPushButton *commands_[8] = {};
  QLabel *Label1 = nullptr;
  QProgressBar *ProgressBar1 = nullptr;
  QElapsedTimer painted_;
  bool running_ = false;
};

}  // namespace varnoth::qc
