#pragma once

// The game's level editor frmEditor with its level chooser frmEditLevel
// ("关卡编辑"): the field painted with the two mouse buttons' tiles, the
// palette, and the levels' files.

#include <QDialog>
#include <array>

#include "game/frmgametable_window.h"
#include "game/levels.h"

class QCloseEvent;
class QLabel;
class QListWidget;
class QPushButton;

namespace varnoth {
class Session;
}

namespace varnoth::game {

// The level chooser "关卡编辑": sets CurrentLevelIndex on OK.
class frmEditLevel : public QDialog {
 public:
  frmEditLevel(LevelStore &store, QWidget *parent = nullptr);
  QListWidget *lstLevels = nullptr;
  QPushButton *cmdOK = nullptr;
  QPushButton *cmdCancel = nullptr;
  void cmdOK_Click();

 private:
  LevelStore &store_;
};

class EditorField;

class frmEditor : public QDialog {
 public:
  frmEditor(Session &session, GameContext &context, QWidget *parent = nullptr);

  void DrawEditorField();
  void SetEditorTitle();
  // Writes every level to its file; says which files could not be written.
  void SaveLevel();
  void PaintTile(int button);
  void mnuFileNewLevel_Click();
  void mnuFileLoadLevel_Click();
  void mnuFileExit_Click();
  // The palette: a button released over picture i.
  void selectTile(int button, int tile);

  int Mouse1Tile = 1;
  int Mouse2Tile = 2;
  bool MouseIsUp = true;
  EditorField *picPlayingField = nullptr;
  QLabel *imgMouse1 = nullptr;
  QLabel *imgMouse2 = nullptr;
  std::array<QLabel *, 9> imgSprite{};
  QLabel *shpTileSelect = nullptr;

 protected:
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  friend class EditorField;
  Session &session_;
  GameContext &context_;
  bool saved_ = false;
};

}  // namespace varnoth::game
