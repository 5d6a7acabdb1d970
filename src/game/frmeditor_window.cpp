/*
 * Edits the game's levels in place. EditorField keeps an off-screen picture of the board, and each
 * press or drag with the left or right button stamps that button's tile into the picture and,
 * through PaintTile, into the current level's grid in the shared LevelStore. The palette labels,
 * watched by frmEditor's event filter, choose which tile each button lays down. SetEditorTitle
 * copies the current level from the store onto the field and into the game's CurrentLevel. New
 * levels are copied from the template file, and every level is written back when the dialog
 * closes.
 */
#include "game/frmeditor_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "cad/automation/session.h"
#include "common/command_write.h"
#include "common/guarded_connect.h"
#include "game/game_widgets.h"
#include "game/pictures.h"

namespace varnoth::game {

namespace fs = std::filesystem;

namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }

}  // namespace

// The editor's field: 370 x 370 pixels of 16-pixel cells, with the stamp
// that marks the cell under the pointer.
class EditorField : public QWidget {
 public:
  // The image starts black, and the constructor's DrawEditorField and SetEditorTitle paint the
  // board over it. Mouse tracking is on so the stamp follows the pointer even when no button is
  // held.
  EditorField(frmEditor &editor, QWidget *parent)
      : QWidget(parent), editor_(editor), image_(370, 370, QImage::Format_RGB32) {
    setFixedSize(370, 370);
    setMouseTracking(true);
    setCursor(EditorPointer());
    image_.fill(Qt::black);
  }
  void clear() {
    image_.fill(Qt::black);
    update();
  }
  // Draws into the stored image, not onto the screen; update() schedules paintEvent, which copies
  // the image and then outlines the stamp.
  void draw(int x, int y, const QPixmap &pm) {
    QPainter p(&image_);
    p.drawPixmap(x, y, pm);
    update();
  }
  QPoint stamp() const { return stamp_; }
  const QImage &image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.drawImage(0, 0, image_);
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(stamp_.x(), stamp_.y(), 16, 16);  // 17 x 17 outline
  }
  // Snaps the pointer to its cell's corner: x = 37 gives 37 / 16 * 16 = 32. While a button is held
  // the drag keeps painting. buttons() is a mask, so holding left and right together gives 3,
  // which paints nothing. Moving over the field also hides the palette's red frame.
  void mouseMoveEvent(QMouseEvent *e) override {
    stamp_ = {static_cast<int>(std::lround(e->position().x())) / 16 * 16,
              static_cast<int>(std::lround(e->position().y())) / 16 * 16};
    update();
    if (!editor_.MouseIsUp) paintWith(static_cast<int>(e->buttons() & 7));
    editor_.shpTileSelect->hide();
  }
  // Marks a button as held so that later moves paint, then paints the pressed cell at once, using
  // the stamp the last move set.
  void mousePressEvent(QMouseEvent *e) override {
    editor_.MouseIsUp = false;
    paintWith(static_cast<int>(e->button()));
  }
  void mouseReleaseEvent(QMouseEvent *) override { editor_.MouseIsUp = true; }

 private:
  // Button 1 is the left button and 2 the right; any other value draws nothing, and PaintTile
  // ignores it as well. The picture is drawn before PaintTile's range checks, so a stamp past the
  // board's edge changes only the picture.
  void paintWith(int button) {
    if (button == 1)
      draw(stamp_.x(), stamp_.y(), TilePicture(editor_.Mouse1Tile, true));
    else if (button == 2)
      draw(stamp_.x(), stamp_.y(), TilePicture(editor_.Mouse2Tile, true));
    editor_.PaintTile(button);
  }
  frmEditor &editor_;
  QImage image_;
  QPoint stamp_{0, 0};
};

frmEditor::frmEditor(Session &session, GameContext &context, QWidget *parent)
    : QDialog(parent), session_(session), context_(context) {
  setObjectName("frmEditor");
  setModal(true);
  setWindowTitle("猫捉老鼠 - [Untitled]");
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 0, 4, 4);
  auto *bar = new QMenuBar(this);
  outer->setMenuBar(bar);
  QMenu *mnuFile = bar->addMenu("文件");
  AddGuardedAction(mnuFile, "新关卡", this, [this] { mnuFileNewLevel_Click(); });
  AddGuardedAction(mnuFile, "编辑已有关卡", this, [this] { mnuFileLoadLevel_Click(); });
  mnuFile->addSeparator();
  AddGuardedAction(mnuFile, "关闭", this, [this] { mnuFileExit_Click(); });
  outer->addWidget(Rule(this));

  picPlayingField = new EditorField(*this, this);
  outer->addWidget(picPlayingField, 1, Qt::AlignCenter);

  auto *fraTiles = new QGroupBox(this);
  fraTiles->setTitle(QString("Tiles %1x%2, Map %3x%4").arg(16).arg(16).arg(22).arg(22));
  auto *tiles = new QHBoxLayout(fraTiles);
  tiles->setSpacing(7);
  for (int i = 0; i < 9; ++i) {
    imgSprite[i] = PictureLabel(TilePicture(i, true), fraTiles);
    imgSprite[i]->setMouseTracking(true);
    imgSprite[i]->installEventFilter(this);
    tiles->addWidget(imgSprite[i]);
  }
  tiles->addStretch();
  auto *mice = new QGridLayout;
  mice->addWidget(new QLabel("Mouse 1:", fraTiles), 0, 0);
  imgMouse1 = PictureLabel(TilePicture(1, true), fraTiles);
  mice->addWidget(imgMouse1, 0, 1);
  mice->addWidget(new QLabel("Mouse 2:", fraTiles), 1, 0);
  imgMouse2 = PictureLabel(TilePicture(2, true), fraTiles);
  mice->addWidget(imgMouse2, 1, 1);
  tiles->addLayout(mice);
  shpTileSelect = new QLabel(fraTiles);
  shpTileSelect->setFixedSize(17, 17);
  shpTileSelect->setStyleSheet("border: 1px solid red; background: transparent;");
  shpTileSelect->setAttribute(Qt::WA_TransparentForMouseEvents);
  shpTileSelect->hide();
  outer->addWidget(fraTiles);

  MouseIsUp = true;
  DrawEditorField();
  SetEditorTitle();
}

// Entering or moving over a palette label puts the 17 x 17 red frame one pixel up and left of its
// 16-pixel picture. Releasing a button over a label makes that tile the button's tile. Every event
// still goes on to QDialog's filter, so none is swallowed.
bool frmEditor::eventFilter(QObject *watched, QEvent *event) {
  for (int i = 0; i < 9; ++i) {
    if (watched != imgSprite[i]) continue;
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
      shpTileSelect->move(imgSprite[i]->pos() - QPoint(1, 1));
      shpTileSelect->show();
      shpTileSelect->raise();
    } else if (event->type() == QEvent::MouseButtonRelease) {
      RunAction(this, nullptr, [&] {
        selectTile(static_cast<int>(static_cast<QMouseEvent *>(event)->button()), i);
      });
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Buttons other than left (1) and right (2) leave both choices as they were.
void frmEditor::selectTile(int button, int tile) {
  if (button == 1) {
    Mouse1Tile = tile;
    imgMouse1->setPixmap(TilePicture(tile, true));
  } else if (button == 2) {
    Mouse2Tile = tile;
    imgMouse2->setPixmap(TilePicture(tile, true));
  }
}

// Paints only the picture: floor everywhere, then wall along the rows and columns at pixel 0 and
// 352. The store's grids are not touched, and both buttons go back to tiles 1 and 2.
void frmEditor::DrawEditorField() {
  for (int r = 0; r < kBoardSize; ++r)
    for (int c = 0; c < kBoardSize; ++c) picPlayingField->draw(16 * c, 16 * r, TilePicture(kFloor));
  for (int i = 0; i < kBoardSize; ++i) {
    picPlayingField->draw(16 * i, 0, TilePicture(kWall));
    picPlayingField->draw(16 * i, 352, TilePicture(kWall));
  }
  for (int i = 0; i < kBoardSize; ++i) {
    picPlayingField->draw(0, 16 * i, TilePicture(kWall));
    picPlayingField->draw(352, 16 * i, TilePicture(kWall));
  }
  Mouse1Tile = 1;
  Mouse2Tile = 2;
  imgMouse1->setPixmap(TilePicture(1, true));
  imgMouse2->setPixmap(TilePicture(2, true));
}

// An index outside the stored levels leaves the field and the title as they were. Otherwise the
// field is redrawn cell by cell from the store, so edits already written there show.
void frmEditor::SetEditorTitle() {
  LevelStore &store = context_.store;
  int n = store.CurrentLevelIndex;
  if (n < 0 || n > store.LastLevelIndex()) return;
  context_.game.CurrentLevel = store.LevelGrids[n];
  picPlayingField->clear();
  for (int r = 0; r < kBoardSize; ++r)
    for (int c = 0; c < kBoardSize; ++c)
      picPlayingField->draw(16 * c, 16 * r, TilePicture(store.LevelGrids[n][r][c], true));
  setWindowTitle(Q("猫捉老鼠 - [" + store.LevelTitles[n] + "]"));
}

// Column and row come from the stamp's pixel corner: (48, 80) gives column 3, row 5. The write
// goes straight into the store's grid and reaches disk only through SaveLevel.
void frmEditor::PaintTile(int button) {
  int column = picPlayingField->stamp().x() / 16;
  int row = picPlayingField->stamp().y() / 16;
  if (row < 0 || row >= kBoardSize || column < 0 || column >= kBoardSize) return;
  LevelStore &store = context_.store;
  if (store.CurrentLevelIndex < 0 || store.CurrentLevelIndex > store.LastLevelIndex()) return;
  if (button == 1) store.LevelGrids[store.CurrentLevelIndex][row][column] = Mouse1Tile;
  if (button == 2) store.LevelGrids[store.CurrentLevelIndex][row][column] = Mouse2Tile;
}

void frmEditor::SaveLevel() {
  auto failed = SaveLevels(context_.levelFolder, context_.store);
  if (!failed) return;
  session_.ui.messageBox(WriteFailureText("以下关卡文件未能写入：", failed->file, failed->reason),
                         kGameMessageTitle, MsgIcon::Exclamation);
}

// Saving comes first so that in-memory edits are on disk before LoadLevels reads the folder back
// into the store. The new file takes the number after the last level and overwrites any file
// already there. Each failure shows a message and redraws the level the editor had.
void frmEditor::mnuFileNewLevel_Click() {
  const fs::path &folder = context_.levelFolder;
  LevelStore &store = context_.store;
  auto fail = [&](const std::string &text = "操作错误！") {
    session_.ui.messageBox(text, "退出", MsgIcon::Stop);
    SetEditorTitle();  // the editor stays on the level it showed
  };
  DrawEditorField();
  if (auto failed = SaveLevels(folder, store))
    return fail(WriteFailureText("操作错误！", failed->file, failed->reason));
  fs::path added = LevelFilePath(folder, store.LastLevelIndex() + 1);
  std::error_code ec;
  fs::copy_file(LevelTemplatePath(folder), added, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail();
  if (LoadLevels(folder, store)) {
    fs::remove(added, ec);  // a template that does not read leaves no level behind
    return fail();
  }
  // The levels read again: no game runs, and the game window's status text goes.
  context_.game.GameRunning = false;
  if (auto *table = dynamic_cast<frmGameTable *>(parentWidget())) table->lblStatus->hide();
  // After the reload the new level is the last one; a cancelled title box gives an empty title.
  store.CurrentLevelIndex = store.LastLevelIndex();
  auto title = session_.ui.inputBox("输入关卡: ", kGameMessageTitle);
  store.LevelTitles[store.CurrentLevelIndex] = StoredTitle(title.value_or(""));
  SetEditorTitle();
}

void frmEditor::mnuFileLoadLevel_Click() {
  frmEditLevel chooser(context_.store, this);
  if (chooser.exec() == QDialog::Accepted) SetEditorTitle();
}

void frmEditor::mnuFileExit_Click() { close(); }

// saved_ keeps a second close event on the same dialog from writing the levels again. Every close
// saves, whether or not anything was edited.
void frmEditor::closeEvent(QCloseEvent *event) {
  if (!saved_) {
    saved_ = true;
    SaveLevel();
  }
  event->accept();
  QDialog::closeEvent(event);
}

// List row n is level n, shown as n + 1 followed by its title. OK stays disabled until an item is
// clicked; a double-click goes straight to cmdOK_Click.
frmEditLevel::frmEditLevel(LevelStore &store, QWidget *parent) : QDialog(parent), store_(store) {
  setWindowTitle("关卡编辑");
  setModal(true);
  auto *outer = new QVBoxLayout(this);
  outer->addWidget(new QLabel("选择你所要编辑的关卡", this));
  outer->addWidget(new QLabel("Levels:", this));
  lstLevels = new QListWidget(this);
  lstLevels->setMinimumSize(310, 173);
  for (int n = 1; n <= store.LastLevelIndex() + 1; ++n)
    lstLevels->addItem(QString::number(n) + " - " + Q(store.LevelTitles[n - 1]));
  outer->addWidget(lstLevels);
  outer->addWidget(Rule(this));
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  cmdOK = new QPushButton("OK", this);
  cmdCancel = new QPushButton("Cancel", this);
  cmdOK->setDefault(true);
  cmdOK->setEnabled(false);
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  outer->addLayout(buttons);
  GuardedConnect(lstLevels, &QListWidget::itemClicked, this, [this] { cmdOK->setEnabled(true); });
  GuardedConnect(lstLevels, &QListWidget::itemDoubleClicked, this, [this] { cmdOK_Click(); });
  GuardedConnect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
  GuardedConnect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// With no selected current item the dialog stays open and the index is kept.
void frmEditLevel::cmdOK_Click() {
  int row = lstLevels->currentRow();
  if (row < 0 || !lstLevels->currentItem() || !lstLevels->currentItem()->isSelected()) return;
  store_.CurrentLevelIndex = row;
  accept();
}

}  // namespace varnoth::game
