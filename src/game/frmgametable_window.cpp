/*
 * Runs the cat-and-mouse game in a modal dialog that serves as the engine's GameView. The engine
 * paints cells, lives, score and status through the overrides near the end, and it starts and
 * stops the two QTimers whose timeouts call CatTick and DieTick. Arrow keys reach the engine as
 * codes 37 to 40 through Form_KeyDown, while menu items drive new games, pausing, level choice,
 * speed and the editor. GameContext outlives each window: its Game is pointed at the window while
 * one exists and back at the idle view afterwards. youxishou_Click prepares the level files,
 * builds the window and shows it only if the levels loaded.
 */
#include "game/frmgametable_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

#include "cad/automation/session.h"
#include "common/command_write.h"
#include "common/guarded_connect.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/vberror.h"
#include "game/frmeditor_window.h"
#include "game/frmhighscores_window.h"
#include "game/game_widgets.h"
#include "game/pictures.h"

namespace varnoth::game {

namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }

// The game's fonts where installed, else a CJK face.
QFont GameFont(const QString &family, int points) {
  // Each listed family is tried in turn, so a system without the named game font still draws the
  // Chinese text.
  QFont f;
  f.setFamilies({family, "Noto Sans CJK SC", "Noto Serif CJK SC", "WenQuanYi Micro Hei"});
  f.setPointSize(points);
  f.setBold(true);
  return f;
}

// Key codes of the arrow keys as the rules count them.
int ArrowCode(int qtKey) {
  // 0 means the key is not an arrow; callers test the result as a condition, so only arrow keys
  // are handled.
  switch (qtKey) {
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    default:
      return 0;
  }
}

// Cat timer intervals in milliseconds, matched by index to the captions. Index 1 (1000 ms) is both
// the constructor's interval and the item checked at start.
constexpr int kSpeeds[6] = {1200, 1000, 650, 500, 200, 50};
constexpr const char *kSpeedCaptions[6] = {"最慢", "缓慢", "中速", "快速", "加快", "最快"};

// No level files at all: the folder is missing; a damaged level file: where
// and what is wrong.
std::string LevelLoadMessage(const LevelLoadError &e) {
  std::string text = e.reason.empty()
                         ? "在程序目录下无法找到关卡目录（levels）！\r\n游戏无法使用。\r\n"
                         : "关卡文件有误，游戏无法使用。\r\n";
  text += e.file.string();
  if (e.line > 0) text += "，第 " + std::to_string(e.line) + " 行";
  if (!e.reason.empty()) text += "\r\n" + e.reason;
  return text;
}

}  // namespace

// The clock seeds the generator, so wave placement differs from run to run. The engine's random
// source draws uniform values in [0, 1) from that same generator.
GameContext::GameContext()
    : rng(static_cast<std::mt19937::result_type>(
          std::chrono::steady_clock::now().time_since_epoch().count())),
      game(store, idle, [this] { return std::uniform_real_distribution<double>(0, 1)(rng); }) {}

// ---- the board ---------------------------------------------------------------

GameBoard::GameBoard(QWidget *parent) : QWidget(parent), image_(368, 368, QImage::Format_RGB32) {
  // The background picture is drawn once here; clear() replaces it with the window colour.
  setFixedSize(368, 368);
  showBackground();
}

void GameBoard::clear() {
  image_.fill(palette().color(QPalette::Window));
  update();
}

void GameBoard::showBackground() {
  QPainter p(&image_);
  p.drawPixmap(0, 0, BoardBackground());
  update();
}

// Scales the picture into its 16 x 16 cell and repaints only that cell.
void GameBoard::paintCell(int row, int column, const QPixmap &picture) {
  QPainter p(&image_);
  p.drawPixmap(QRect(16 * column, 16 * row, 16, 16), picture);
  update(QRect(16 * column, 16 * row, 16, 16));
}

void GameBoard::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.drawImage(0, 0, image_);
}

// ---- the game window ---------------------------------------------------------

frmGameTable::frmGameTable(Session &session, GameContext &context, QWidget *parent)
    : QDialog(parent), session_(session), context_(context), game_(context.game) {
  setObjectName("frmGameTable");
  setModal(true);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 0, 2, 2);
  outer->setSpacing(2);
  // buildMenus puts the menu bar on layout(), so it must run after outer is attached to the
  // dialog.
  buildMenus();

  auto *top = new QHBoxLayout;
  top->setContentsMargins(8, 6, 8, 0);
  for (int i = 0; i < 3; ++i) {
    imgLife[i] = PictureLabel(LifePicture(), this);
    top->addWidget(imgLife[i]);
  }
  top->addStretch();
  lblScore = new QLabel("Score: 0", this);
  top->addWidget(lblScore);
  outer->addLayout(top);

  auto *row = new QHBoxLayout;
  row->setSpacing(10);
  picGameTable = new GameBoard(this);
  row->addWidget(picGameTable, 0, Qt::AlignTop);
  // The debug pane stays hidden until F12 fills it.
  Text1 = new QPlainTextEdit(this);
  Text1->setFixedSize(165, 370);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSize(9);
  Text1->setFont(mono);
  Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Text1->setPlainText("01234567890123456789012\n");
  Text1->hide();
  row->addWidget(Text1, 0, Qt::AlignTop);
  outer->addLayout(row);

  // Both labels are children of the board, so they sit over the play area at fixed positions.
  lblTitle = new QLabel("猫捉老鼠", picGameTable);
  lblTitle->setFont(GameFont("Comic Sans MS", 36));
  lblTitle->setAlignment(Qt::AlignCenter);
  lblTitle->setStyleSheet("color: #603000;");
  lblTitle->setGeometry(34, 112, 300, 136);
  lblStatus = new QLabel("暂停", picGameTable);
  lblStatus->setFont(GameFont("仿宋_GB2312", 36));
  lblStatus->setAlignment(Qt::AlignCenter);
  lblStatus->setStyleSheet("color: red;");
  lblStatus->setToolTip("Paused");
  lblStatus->setGeometry(74, 64, 219, 184);
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  tmrCatTimer.setInterval(1000);
  tmrDieAnimation.setInterval(150);
  // Each timeout drives one engine step. The engine itself starts and stops these timers through
  // setCatTimer and setDieTimer.
  GuardedConnect(&tmrCatTimer, &QTimer::timeout, this, [this] { game_.CatTick(); });
  GuardedConnect(&tmrDieAnimation, &QTimer::timeout, this, [this] { game_.DieTick(); });

  // Arrow keys are the window's whatever has the focus.
  for (QWidget *w : findChildren<QWidget *>()) w->installEventFilter(this);
  // From here on, the engine's painting and timer calls reach this window.
  game_.SetView(*this);
  // The tick count and the death frame belong to the window: each new
  // window starts them at 0, whatever an earlier window left.
  game_.TickCount = 0;
  game_.DieFrame = 0;
  Form_Load();
}

// Pointing the game back at the idle view means engine calls made after this window is gone do not
// reach a destroyed widget.
frmGameTable::~frmGameTable() {
  tmrCatTimer.stop();
  tmrDieAnimation.stop();
  game_.SetView(context_.idle);
}

void frmGameTable::buildMenus() {
  auto *bar = new QMenuBar(this);
  layout()->setMenuBar(bar);
  QMenu *mnuGame = bar->addMenu("游戏");
  QAction *newGame = AddGuardedAction(mnuGame, "新游戏", this, [this] { mnuGameNewGame_Click(); });
  newGame->setShortcut(Qt::Key_F2);
  mnuGamePause = AddGuardedAction(mnuGame, "暂停", this, [this] { mnuGamePause_Click(); });
  mnuGamePause->setShortcut(Qt::Key_F3);
  mnuGamePause->setCheckable(true);
  // Pause stays disabled until a game starts, and gameOver disables it again.
  mnuGamePause->setEnabled(false);
  AddGuardedAction(mnuGame, "得分", this, [this] { mnuGameHighScores_Click(); });
  mnuGame->addSeparator();
  AddGuardedAction(mnuGame, "投降", this, [this] { mnuSurrender_Click(); });
  mnuGame->addSeparator();
  AddGuardedAction(mnuGame, "退出", this, [this] { mnuGameExit_Click(); });

  QMenu *mnuDebug = bar->addMenu("&Debug");
  QAction *debug = AddGuardedAction(mnuDebug, "Debug CurrentLevel Array", this,
                                    [this] { mnuDebugCurrentLevelArray_Click(); });
  debug->setShortcut(Qt::Key_F12);
  addAction(debug);  // the menu is hidden, its key still works
  mnuDebug->menuAction()->setVisible(false);

  QMenu *mnuOptions = bar->addMenu("选项");
  AddGuardedAction(mnuOptions, "选择关卡", this, [this] { mnuOptionsLevel_Click(); });
  mnuOptions->addSeparator();
  QMenu *speed = mnuOptions->addMenu("速度");
  auto *group = new QActionGroup(this);
  // The action group makes the six speeds exclusive; mnuSpeed_Click also checks one by hand.
  for (int i = 0; i < 6; ++i) {
    mnuSpeed[i] =
        AddGuardedAction(speed, kSpeedCaptions[i], this, [this, i] { mnuSpeed_Click(i); });
    mnuSpeed[i]->setCheckable(true);
    group->addAction(mnuSpeed[i]);
  }
  mnuSpeed[1]->setChecked(true);
  mnuOptions->addSeparator();
  AddGuardedAction(mnuOptions, "关卡编辑", this, [this] { mnuLevelEditor_Click(); });
  // Both bar items open the same about box; the argument is ignored.
  AddGuardedAction(bar, "-", this, [this] { guanyu_Click(0); });
  AddGuardedAction(bar, "关于", this, [this] { guanyu_Click(1); });
}

void frmGameTable::Form_Load() {
  setWindowTitle("游戏");
  // The message names the file and line. loaded_ set to false makes youxishou_Click return without
  // showing the window.
  if (auto error = LoadLevels(context_.levelFolder, context_.store)) {
    // The game cannot be played; the rest of the program goes on.
    session_.ui.messageBox(LevelLoadMessage(*error), kGameMessageTitle, MsgIcon::Stop);
    loaded_ = false;
    return;
  }
  game_.GameRunning = false;
  lblStatus->hide();
  loaded_ = true;
}

void frmGameTable::Form_KeyDown(int keyCode) {
  // Arrows are ignored when no game is running. GameRunning stays true during a pause, so the
  // engine still receives them then.
  if (game_.GameRunning && keyCode >= 37 && keyCode <= 40) game_.MoveMouse(keyCode);
}

bool frmGameTable::eventFilter(QObject *watched, QEvent *event) {
  // Arrow presses on any child are taken here and never reach the child, so neither the menus nor
  // the debug pane can use them; all other keys go on.
  if (event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (int code = ArrowCode(key->key())) {
      RunAction(this, nullptr, [&] { Form_KeyDown(code); });
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Arrow presses that reach the dialog itself take the same path as those caught by the filter.
void frmGameTable::keyPressEvent(QKeyEvent *event) {
  if (int code = ArrowCode(event->key())) {
    RunAction(this, nullptr, [&] { Form_KeyDown(code); });
    return;
  }
  if (event->key() == Qt::Key_Escape) return;  // the game window has no cancel key
  QDialog::keyPressEvent(event);
}

void frmGameTable::closeEvent(QCloseEvent *event) {
  // A game in progress ends without a high-score check.
  tmrCatTimer.stop();
  tmrDieAnimation.stop();
  // Clearing the running, death and frame state leaves the shared Game idle for the next window.
  game_.GameRunning = false;
  game_.MouseDead = false;
  game_.DieFrame = 0;
  QDialog::closeEvent(event);
}

void frmGameTable::showStatus(const QString &text) {
  lblStatus->setText(text);
  lblStatus->setToolTip("");
  lblStatus->show();
  lblStatus->raise();
}

// Any death animation left from the last game is stopped before StartLevel resets the score.
// GameRunning is set only after the cat timer has started.
void frmGameTable::mnuGameNewGame_Click() {
  tmrDieAnimation.stop();
  game_.DieFrame = 0;
  lblTitle->hide();
  lblStatus->hide();
  mnuGamePause->setChecked(false);
  lblScore->setText("Score: 0");
  game_.StartLevel(context_.store.CurrentLevelIndex, true);
  game_.DrawLevel();
  tmrCatTimer.start();
  game_.GameRunning = true;
  mnuGamePause->setEnabled(true);
}

void frmGameTable::mnuGamePause_Click() {
  if (!mnuGamePause->isEnabled()) return;
  // The status label's visibility is the pause state, and hidden means playing. The enabled check
  // above keeps a game-over label from being taken for a pause.
  if (lblStatus->isHidden()) {
    game_.GamePaused = true;
    tmrCatTimer.stop();
    showStatus("暂停\nF3继续");
    mnuGamePause->setChecked(true);
  } else {
    lblStatus->hide();
    mnuGamePause->setChecked(false);
    game_.GamePaused = false;
    // While the mouse dies the death timer runs alone; it starts the cats.
    if (!game_.MouseDead) tmrCatTimer.start();
  }
}

void frmGameTable::mnuGameHighScores_Click() {
  frmHighScores scores(session_, this);
  scores.exec();
}

void frmGameTable::mnuSurrender_Click() {
  if (!game_.GameRunning) return;
  auto answer =
      session_.ui.messageBox("结束当前游戏?", kGameMessageTitle, MsgIcon::None, MsgButtons::YesNo);
  // The answer is kept because mnuLevelEditor_Click reads it after this returns.
  SurrenderConfirmed = answer == MsgResult::Yes;
  if (!SurrenderConfirmed) return;
  game_.Lives = 1;
  game_.KillMouse();
}

void frmGameTable::mnuGameExit_Click() { close(); }

void frmGameTable::mnuOptionsLevel_Click() {
  // With five levels the prompt reads "(1-5)". A reply of 2.6 rounds to 3 and picks index 2, while
  // 0 or 6 get the wrong-number message.
  int count = context_.store.LastLevelIndex() + 1;
  auto answer = session_.ui.inputBox("请输入关卡:    (1-" + std::to_string(count) + ")", "编辑");
  if (!answer || answer->empty()) return;
  double number = 0;
  try {
    number = std::nearbyint(LeadingNumber(*answer));
  } catch (const std::exception &) {
    number = -1;  // too large to be a level number
  }
  if (number < 1 || number > count) {
    session_.ui.messageBox("Wrong level number!", kGameMessageTitle);
    return;
  }
  context_.store.CurrentLevelIndex = static_cast<int>(number) - 1;
  mnuGameNewGame_Click();
}

void frmGameTable::mnuSpeed_Click(int index) {
  tmrCatTimer.setInterval(kSpeeds[index]);
  for (int i = 0; i < 6; ++i) mnuSpeed[i]->setChecked(i == index);
}

void frmGameTable::mnuLevelEditor_Click() {
  mnuSurrender_Click();
  // With no game running, the surrender returns at once and the editor opens. If the player
  // declines, the game goes on and the editor stays closed. A confirmed surrender opens it
  // whatever GameRunning says.
  if (!SurrenderConfirmed && game_.GameRunning) return;
  frmEditor editor(session_, context_, this);
  editor.exec();
}

void frmGameTable::mnuDebugCurrentLevelArray_Click() {
  // Each tile code is written as its digits, with one board row per line.
  Text1->clear();
  Text1->show();
  QString text;
  for (int r = 0; r < kBoardSize; ++r) {
    for (int c = 0; c < kBoardSize; ++c) text += QString::number(game_.CurrentLevel[r][c]);
    text += "\n";
  }
  Text1->setPlainText(text);
}

void frmGameTable::guanyu_Click(int) {
  session_.ui.messageBox("猫捉老鼠是随本程序附带的一个小游戏，供工作之余放松片刻。", "说明",
                         MsgIcon::Exclamation);
}

void frmGameTable::clearBoard() { picGameTable->clear(); }

// Death frames and tiles come from separate picture sets, and the kind picks which.
void frmGameTable::paint(int row, int column, Picture picture) {
  picGameTable->paintCell(row, column,
                          picture.kind == Picture::kDieFrame ? DieFramePicture(picture.index)
                                                             : TilePicture(picture.index));
}

void frmGameTable::setCaption(const std::string &caption) { setWindowTitle(Q(caption)); }

void frmGameTable::showLife(int index, bool visible) {
  // Indexes outside the three life pictures are ignored.
  if (index >= 0 && index < 3) imgLife[index]->setVisible(visible);
}

void frmGameTable::setScoreText(const std::string &text) { lblScore->setText(Q(text)); }

void frmGameTable::setCatTimer(bool running) {
  if (running)
    tmrCatTimer.start();
  else
    tmrCatTimer.stop();
}

void frmGameTable::setDieTimer(bool running) {
  if (running)
    tmrDieAnimation.start();
  else
    tmrDieAnimation.stop();
}

// The engine's text uses \r\n breaks, but the label gets \n. The high-score check receives the
// level number counted from 1.
void frmGameTable::gameOver(const std::string &statusText, int score) {
  showStatus(Q(statusText).replace("\r\n", "\n"));
  mnuGamePause->setChecked(false);
  mnuGamePause->setEnabled(false);
  check_if_high_score(session_, score, context_.store.CurrentLevelIndex + 1, this);
}

// ---- the entry ---------------------------------------------------------------

void youxishou_Click(Session &session, GameContext &context, QWidget *parent) {
  // The level files are created before the window exists, and if that fails nothing is shown. A
  // window whose levels did not load has already shown its message and is dropped without exec.
  context.levelFolder = LevelFolder(session.paths.dataDir());
  if (auto failed = CreateGameLevels(context.levelFolder)) {
    session.ui.messageBox(WriteFailureText("无法写入游戏关卡：" + failed->file.string(),
                                           failed->file, failed->reason),
                          kGameMessageTitle, MsgIcon::Stop);
    return;
  }
  frmGameTable window(session, context, parent);
  if (!window.loaded()) return;
  window.exec();
}

}  // namespace varnoth::game
