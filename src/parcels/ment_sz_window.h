#pragma once

// The four-boundaries window Ment_sz (批量修改四至), modeless: the walk over
// the parcels selected and their four boxes 东至, 南至, 西至 and 北至.

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "parcels/parcel_commands.h"
#include "parcels/parcel_widgets.h"

namespace varnoth {
class Session;
}

namespace varnoth::parcels {

class Ment_sz : public QWidget {
 public:
  Ment_sz(Session &session, std::shared_ptr<BoundaryWalkState> state, QWidget *parent = nullptr);
  QPushButton *Command1, *Command2;
  std::array<QLineEdit *, 4> Text;
  std::array<PickLabel *, 4> Label;
  void press(const std::string &procedure);
  void refresh();

 private:
  Session &session_;
  std::shared_ptr<BoundaryWalkState> state_;
};

}  // namespace varnoth::parcels
