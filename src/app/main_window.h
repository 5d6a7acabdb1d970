#pragma once

// The main window form1: the menu bar built from the command table, the launcher
// panel (banner, seven tiles, five icons with their hover frame), the hint
// panel Picture11, the status bar and the single keys.

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>

#include <array>
#include <map>
#include <string>
#include <utility>

#include "cad/automation/session.h"

class QFrame;
class QTimer;

namespace varnoth {

// Twips to pixels (15 twips a pixel at 96 dots an inch).
constexpr int Px(int twips) { return (twips + 7) / 15; }

class form1 : public QMainWindow, public ShellWindow {
  Q_OBJECT

 public:
  form1(Session &session, const CommandRegistry &registry, QWidget *parent = nullptr);
  ~form1() override;

  // The menu of a control name ("file", ..., "CASSbiantu"); null if none.
  QMenu *menu(const std::string &control) const;
  // The action of a command item.
  QAction *action(const std::string &procedure, int index = -1) const;

  // The single keys (what a key press on the window does).
  void Form_KeyPress(char typed);
  // A launcher tile's caption, a double click on a tile, an icon.
  void Lab1_Click(int index);
  void Picture1_DblClick(int index);
  void Image1_Click(int index);
  // Hover states.
  void Image1_MouseMove(int index);
  void Form_MouseMove();
  void Label1_MouseMove();
  void Label1_Click();

  // Controls, for the program's other windows and for tests.
  QLabel *Picture11() const { return picture11_; }
  QLabel *Label2() const { return label2_; }
  QLabel *Lab1(int i) const { return lab1_[i]; }
  QLabel *Picture1(int i) const { return picture1_[i]; }
  QLabel *Image1(int i) const { return image1_[i]; }
  QLabel *Label3(int i) const { return label3_[i]; }
  QFrame *Shape1() const { return shape1_; }
  QLabel *statusPanel(int i) const { return status_[i]; }
  int hoveredIcon() const { return hovered_; }

  // ShellWindow
  void showMainWindow() override;
  void hideMainWindow() override;
  void showHintPanel(bool visible) override;
  std::string caption() const override;
  void setCaption(const std::string &caption) override;
  void bringToFront() override;
  void popupMenu(const std::string &menuControl) override;
  void refreshCaptions() override;

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 signals:
  void closed();

 private:
  void buildMenus();
  void buildPanel();
  void buildStatusBar();
  void updateClock();
  void run(const std::string &procedure, int index = 0);
  void placeHintPanel();

  Session &session_;
  const CommandRegistry &registry_;
  std::map<std::string, QMenu *> menus_;
  std::map<std::pair<std::string, int>, QAction *> actions_;
  std::map<QAction *, std::string> captionControls_;  // actions whose caption changes

  QWidget *panel_ = nullptr;  // the launcher panel
  int panelWidth_ = 0;
  QLabel *picture3_ = nullptr;  // banner
  QLabel *label1_ = nullptr;    // link area
  std::array<QLabel *, 7> picture1_{};
  std::array<QLabel *, 7> lab1_{};
  std::array<QLabel *, 5> image1_{};
  std::array<QLabel *, 5> label3_{};
  std::array<QPixmap, 5> iconNormal_, iconHot_;
  QFrame *shape1_ = nullptr;
  QLabel *picture11_ = nullptr;
  QLabel *label2_ = nullptr;
  std::array<QLabel *, 4> status_{};
  QTimer *clock_ = nullptr;
  int hovered_ = -1;
};

}  // namespace varnoth
