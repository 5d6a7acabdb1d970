#pragma once

// The parcel windows, all modeless: the entry window CASSDJ, the
// parcel-check window CASSCHECK and the four-boundaries window Ment_sz. The
// buttons that work on the drawing run registered procedures over the
// windows' state objects; while one runs, the window's buttons are disabled.

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "parcels/entry.h"
#include "parcels/parcel_commands.h"

namespace varnoth {
class Session;
}

namespace varnoth::parcels {

// Enter in a text box or list moves the focus on as Tab does (the key still
// reaches a box of several lines). `extra`, when set, runs after the move
// with the widget that had the focus.
class EnterAsTab : public QObject {
 public:
  explicit EnterAsTab(QObject *parent, std::function<void(QWidget *)> extra = {})
      : QObject(parent), extra_(std::move(extra)) {}
  void watch(QWidget *w);
  bool eventFilter(QObject *o, QEvent *e) override;

 private:
  std::function<void(QWidget *)> extra_;
};

// A caption that runs its action when clicked.
class PickLabel : public QLabel {
 public:
  PickLabel(const QString &text, std::function<void()> action, QWidget *parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent *e) override;

 private:
  std::function<void()> action_;
};

class CASSDJ : public QWidget {
 public:
  CASSDJ(Session &session, QWidget *parent = nullptr);
  // Loads from the drawing (before the window is first shown).
  void Load();
  // The widget of each field, in tab order.
  std::vector<QWidget *> fields;
  QPushButton *Command1, *Command2;  // 确定, 取消
  QLabel *Label_diff;
  QStatusBar *StatusBar1;
  EntryState state;

  void Command1_Click();
  void Command2_Click();
  void Pick(int field);
  QString fieldText(int f) const;
  void setFieldText(int f, const QString &text);

 private:
  void show_state();
  void notesEdited();
  void take_state();
  void enterExtra(QWidget *from);
  void setBusy(bool busy);
  Session &session_;
  bool loading_ = false;
};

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

// Registers the menu commands, the windows and their buttons' procedures.
void RegisterParcelsCommands(CommandRegistry &registry);

}  // namespace varnoth::parcels
