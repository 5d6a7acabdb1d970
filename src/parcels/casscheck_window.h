#pragma once

// The parcel-check window CASSCHECK ("CASS制图-宗地检查"), modeless: the
// checks, the attribute outputs and the operations on the parcels, each
// button running its registered procedure over the window's state.

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "parcels/parcel_commands.h"

namespace varnoth {
class Session;
}

namespace varnoth::parcels {

class CASSCHECK : public QWidget {
 public:
  CASSCHECK(Session &session, std::shared_ptr<CheckWindowState> state, QWidget *parent = nullptr);
  std::map<std::string, QPushButton *> buttons;
  QLineEdit *Text1;
  std::vector<QRadioButton *> Option1;
  void press(const std::string &button);

 private:
  Session &session_;
  std::shared_ptr<CheckWindowState> state_;
};

}  // namespace varnoth::parcels
