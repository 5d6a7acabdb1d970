#pragma once

// The level's i-angle window Iangle (tool's menu 工具 > "I角计算"): the
// sixteen staff readings, their means, height differences and the i angle.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <array>

namespace varnoth {
class UiServices;
}  // namespace varnoth

namespace varnoth::geodesy {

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

}  // namespace varnoth::geodesy
